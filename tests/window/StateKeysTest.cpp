// The window's state keys: F5 saves to the folder's quick slot and F4 loads it, Ctrl+S and Ctrl+O
// go through the file dialog; a load restarts each timer as far into its interval as the state
// says, keeps a held key held, and a bad file is one warning with the machine unchanged.
#include <QTest>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "window/Main.h"
#include "frontend/StateFile.h"
#include "machine/Keyboard.h"

namespace ravo {
namespace {

using test::HostMessages;

std::optional<std::string> DialogAnswer;
std::vector<bool> DialogAsks; // true for a save

std::optional<std::string> AnswerDialog(bool save) {
    DialogAsks.push_back(save);
    return DialogAnswer;
}

class StateKeys : public test::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // No step runs: the machine stays as the test leaves it while the timers go on.
        Write("rom.bin", QByteArray(0x7F00, '\x01'));
        WriteIni("[Settings]\nCpuSpeed=0\n");
        CopyBuiltSkin();
        AskStateFileName = &AnswerDialog;
        DialogAnswer.reset();
        DialogAsks.clear();
    }
    void TearDown() override {
        AskStateFileName = nullptr;
        WindowFixture::TearDown();
    }
};

TEST_F(StateKeys, F5SavesF4LoadsAndTheDialogKeysUseTheChosenFile) {
    TMainForm form;
    form.show();
    Regs[0] = 0x1111;
    QTest::keyClick(&form, Qt::Key_F5);
    ASSERT_TRUE(QFile::exists(Path("ravo.state")));
    Regs[0] = 0x2222;
    DialogAnswer = dir.File("other.state");
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QFile::exists(Path("other.state")));

    Regs[0] = 0x3333;
    QTest::keyClick(&form, Qt::Key_F4);
    EXPECT_EQ(Regs[0], 0x1111);
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Regs[0], 0x2222);
    EXPECT_EQ(DialogAsks, (std::vector<bool>{true, false}));

    DialogAnswer.reset(); // cancelled: nothing happens
    Regs[0] = 0x4444;
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Regs[0], 0x4444);
    EXPECT_TRUE(HostMessages.empty());
    form.close();
}

TEST_F(StateKeys, ALoadRestartsEachTimerFromItsPhaseAndKeepsAHeldKey) {
    TMainForm form;
    form.show();
    SessionState s;
    std::string error;
    ASSERT_TRUE(GatherState(s, error)) << error;
    const std::uint32_t interval[SessionTimerCount] = {500, 1000, 10, 32};
    const std::uint32_t elapsed[SessionTimerCount] = {100, 990, 4, 30};
    for (int t = 0; t < SessionTimerCount; ++t) {
        SetStateValue(s, TimerInterval[t], interval[t]);
        SetStateValue(s, TimerElapsed[t], elapsed[t]);
    }
    SetStateValue(s, KeyboardKey, 20);
    const std::vector<Byte> bytes = EncodeState(s);
    Write("ravo.state", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size())));

    QTest::keyClick(&form, Qt::Key_F4); // pressed and let go
    EXPECT_EQ(form.RtcTimer.interval(), 400);
    EXPECT_EQ(form.SecTimer.interval(), 10);
    EXPECT_EQ(form.RunTimer.interval(), 6);
    EXPECT_EQ(form.RefreshTimer.interval(), 2);
    EXPECT_EQ(KeyboardKey, 20) << "F4's own release lets go of nothing";
    EXPECT_EQ(KeyCode(), 0x6B);
    // Once fired, each runs at its own interval again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.SecTimer.interval() == 1000; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.RunTimer.interval() == 10; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.RefreshTimer.interval() == 32; }, 5000));
    EXPECT_TRUE(HostMessages.empty());

    // A save in the window records how far each running timer is.
    QTest::qWait(30);
    QTest::keyClick(&form, Qt::Key_F5);
    ASSERT_TRUE(ReadStateFile(Path("ravo.state").toStdString(), s, error)) << error;
    for (int t = 0; t < SessionTimerCount; ++t)
        EXPECT_LE(StateValue(s, TimerElapsed[t]), StateValue(s, TimerInterval[t]));
    EXPECT_GE(StateValue(s, TimerElapsed[SecTimerId]), 25u)
        << "30 ms have passed since the second fired";
    form.close();
}

TEST_F(StateKeys, ABadQuickSlotIsOneWarningAndChangesNothing) {
    Write("ravo.state", "not a state");
    TMainForm form;
    form.show();
    Regs[0] = 0x5555;
    QTest::keyClick(&form, Qt::Key_F4);
    EXPECT_EQ(Regs[0], 0x5555);
    ASSERT_EQ(HostMessages.size(), 1u);
    EXPECT_EQ(HostMessages[0], "warning: Failed to load the state: it is not a Ravo state");
    form.close();
}

} // namespace
} // namespace ravo
