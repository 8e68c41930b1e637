// The debug window on a waiting processor and its console, as a person uses them: F11 runs
// until the wait ends and stops in the handler, F10 until the handler has returned, Ctrl+F11
// goes back an instruction rather than a waiting step, a run with no interrupt to end the wait
// stops at the time limit, the strip says while the processor waits, and the console runs a
// typed command and brings it back with Up.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "debugger/Breakpoints.h"
#include "frontend/Session.h"
#include "machine/Past.h"
#include "machine/Rtc.h"
#include "machine/SysCon.h"
#include "window/Debug.h"

namespace ravo {
namespace {

// 1000 wait   1002 inc r1   1004 br 1000      1100 inc r0   1102 rti   (the clock's interrupt)
class ConsoleWindow : public test::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        SysConReset();
        ClearStops();
        const Word code[] = {0x0001, 0x0A81, 0x01FD};
        for (std::size_t i = 0; i < std::size(code); ++i) PutWord(&Ram[0x1000 + 2 * i], code[i]);
        PutWord(&Ram[0x1100], 0x0A80);
        PutWord(&Ram[0x1102], 0x0002);
        PutWord(&Ram[0x0040], 0x1100);
        PutWord(&Ram[0x0042], 0x0000);
        Regs[PC] = 0x1000;
        Regs[SP] = 0x3000;
        PSW = 0;
        RtcRegs[RtcA] = 0x0F; // the periodic tick every 500 ms, as after a reset
        RtcRegs[RtcB] = RtcPeriodicIrq40;
        StartTimers();
        KeepPast = true;
        BeginPast();
    }
    void TearDown() override {
        PastClear();
        ClearStops();
        WindowFixture::TearDown();
    }
};

TEST_F(ConsoleWindow, StepsOnAWaitingProcessorAndTheConsole) {
    TDebugForm form;
    ShowDebugForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QApplication::processEvents();
    EXPECT_FALSE(form.WaitLabel->isVisible());

    // F11 runs the WAIT; the strip says the processor waits.
    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    ASSERT_TRUE(WaitFlag);
    EXPECT_EQ(Regs[PC], 0x1002);
    EXPECT_TRUE(form.WaitLabel->isVisible());
    EXPECT_EQ(form.WaitLabel->text(), "Waiting for an interrupt");

    // F11 again: on to the first instruction of the handler.
    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    EXPECT_EQ(Regs[PC], 0x1100);
    EXPECT_FALSE(WaitFlag);
    EXPECT_FALSE(form.WaitLabel->isVisible());
    EXPECT_EQ(form.StopLabel->text(), "");

    // Ctrl+F11: back over the interrupt's entry, then over the WAIT, not a waiting step.
    QTest::keyClick(form.ListEdit, Qt::Key_F11, Qt::ControlModifier);
    EXPECT_EQ(Regs[PC], 0x1002);
    EXPECT_TRUE(WaitFlag);
    QTest::keyClick(form.ListEdit, Qt::Key_F11, Qt::ControlModifier);
    EXPECT_EQ(Regs[PC], 0x1000);
    EXPECT_FALSE(WaitFlag);

    // F10 while waiting: the handler runs and returns after the WAIT, the window stays.
    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    ASSERT_TRUE(WaitFlag);
    QTest::keyClick(form.ListEdit, Qt::Key_F10);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(Regs[PC], 0x1002);
    EXPECT_EQ(Regs[SP], 0x3000);
    EXPECT_EQ(Regs[0], 1);
    EXPECT_FALSE(WaitFlag);
    EXPECT_EQ(form.StopLabel->text(), "Stopped: step over");

    // With no interrupt to come, the wait ends at the time limit.
    RtcRegs[RtcB] = 0;
    for (int i = 0; i < 3; ++i) QTest::keyClick(form.ListEdit, Qt::Key_F11);
    ASSERT_TRUE(WaitFlag);
    QTest::keyClick(form.ListEdit, Qt::Key_F11);
    EXPECT_TRUE(WaitFlag);
    EXPECT_EQ(form.StopLabel->text(), "Stopped: time limit");

    // The console: a command typed and run, its echo and output shown; Up brings it back.
    QTest::keyClicks(form.ConsoleInput, "regs");
    QTest::keyClick(form.ConsoleInput, Qt::Key_Return);
    EXPECT_EQ(form.ConsoleOutput->toPlainText().toStdString(),
              "> regs\nR0=0001 R1=0001 R2=0000 R3=0000 R4=0000 R5=0000 SP=3000 PC=1002 "
              "PSW=0000");
    EXPECT_EQ(form.ConsoleInput->text(), "");
    QTest::keyClick(form.ConsoleInput, Qt::Key_Up);
    EXPECT_EQ(form.ConsoleInput->text(), "regs");

    // A breakpoint set there shows in the strip's list.
    form.ConsoleInput->clear();
    QTest::keyClicks(form.ConsoleInput, "break 1100");
    QTest::keyClick(form.ConsoleInput, Qt::Key_Return);
    ASSERT_EQ(form.BreakList->rowCount(), 1);
    EXPECT_EQ(form.BreakList->item(0, 0)->text().left(4), "1100");
    ClearStops();
}

} // namespace
} // namespace ravo
