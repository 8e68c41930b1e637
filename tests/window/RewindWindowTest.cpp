// The debug window's way back as a person uses it: Ctrl+F11 undoes single steps one by one,
// Ctrl+F5 goes back to the last breakpoint hit, the panels list from the earlier PC, and the
// "Keep past" box lets the past go and starts a new one.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "debugger/Breakpoints.h"
#include "window/Debug.h"
#include "frontend/Session.h"
#include "machine/Past.h"
#include "machine/SysCon.h"

namespace ravo {
namespace {

class RewindWindow : public test::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        PSW = 0x00E0;
        SysConReset();
        ClearStops();
        // 1000 inc r0   1002 mov r0,@#0200   1006 br 1000
        const Word code[] = {0x0A80, 0x101F, 0x0200, 0x01FC};
        for (std::size_t i = 0; i < std::size(code); ++i) PutWord(&Ram[0x1000 + 2 * i], code[i]);
        Regs[PC] = 0x1000;
        Regs[SP] = 0x3000;
        KeepPast = true;
        BeginPast();
    }
    void TearDown() override {
        PastClear();
        KeepPast = true;
        ClearStops();
        WindowFixture::TearDown();
    }
};

TEST_F(RewindWindow, StepBackAndBackToBreakpointShowTheEarlierMachine) {
    for (int i = 0; i < 3; ++i) OnRunTimer(); // 1200 steps: 400 rounds of the loop
    TDebugForm form;
    ShowDebugForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    EXPECT_TRUE(form.KeepPastCheck->isChecked());
    EXPECT_EQ(form.PastLabel->text().left(18), "Past: 1200 steps, ");
    ASSERT_EQ(Regs[PC], 0x1000);
    ASSERT_EQ(Regs[0], 400);

    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    ASSERT_EQ(Regs[PC], 0x1006);
    ASSERT_EQ(GetWord(&Ram[0x200]), 401);
    QTest::keyClick(form.ListEdit, Qt::Key_F11, Qt::ControlModifier);
    EXPECT_EQ(Regs[PC], 0x1002);
    EXPECT_EQ(GetWord(&Ram[0x200]), 400) << "the store is undone";
    QTest::mouseClick(form.StepBackButton, Qt::LeftButton);
    EXPECT_EQ(Regs[PC], 0x1000);
    EXPECT_EQ(Regs[0], 400);
    EXPECT_EQ(MachineSteps, 1200u);

    // The last time the loop's store was next, before now: step 1198, before its store.
    ToggleBreakpoint(0x1002);
    QTest::keyClick(form.ListEdit, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(form.StopLabel->text(), "Back at: breakpoint 1002");
    EXPECT_EQ(MachineSteps, 1198u);
    EXPECT_EQ(Regs[PC], 0x1002);
    EXPECT_EQ(GetWord(&Ram[0x200]), 399);
    form.ListPaintBox->grab();
    EXPECT_EQ(ListTop, 0x1002) << "the listing follows PC";

    // Stepping forward from there goes on from the earlier machine.
    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    EXPECT_EQ(GetWord(&Ram[0x200]), 400);
    EXPECT_EQ(MachineSteps, 1199u);

    // Unticked: nothing kept, the commands off; ticked again: a new past from here.
    form.KeepPastCheck->setChecked(false);
    EXPECT_FALSE(PastRecording);
    EXPECT_FALSE(form.StepBackButton->isEnabled());
    form.KeepPastCheck->setChecked(true);
    EXPECT_TRUE(PastRecording);
    EXPECT_EQ(MachineSteps, 0u);
    QTest::keyClick(form.ListEdit, Qt::Key_F11, Qt::ControlModifier);
    EXPECT_EQ(form.StopLabel->text(), "The kept past reaches no further");
    EXPECT_EQ(Regs[PC], 0x1006);
    ClearStops();
}

} // namespace
} // namespace ravo
