// An idle window sleeps: while the processor waits and only the clock could end the wait, the run
// tick only looks now and then and the refresh and the clock's idle tick stop; input, or a look
// that finds a key pressed, wakes them with the ticks slept through taken, and pause keeps them
// standing.
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "frontend/KeyHold.h"
#include "frontend/RunSleep.h"
#include "frontend/Session.h"
#include "machine/Keyboard.h"
#include "machine/Past.h"
#include "machine/Rtc.h"
#include "window/Main.h"

namespace ravo {
namespace {

class IdleWindow : public test::WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // F600: mov #40,@#EA14 (no periodic rate); tst @#EA00 (commits it); wait; br to the wait.
        QByteArray rom(0x7F00, '\xFF');
        const unsigned char code[] = {0xDF, 0x15, 0x40, 0x00, 0x14, 0xEA, 0xDF, 0x0B,
                                      0x00, 0xEA, 0x01, 0x00, 0xFE, 0x01};
        rom.replace(0xF600 - 0x8000, sizeof code, reinterpret_cast<const char*>(code), sizeof code);
        Write("rom.bin", rom);
        WriteIni("[Settings]\nCpuSpeed=400\n");
        CopyBuiltSkin();
        Host.LocalTime = [] { return HostDateTime{2026, 5, 4, 1, 12, 30, 15}; };
    }
    static bool Asleep(TMainForm& form) {
        return form.RunTimerAsleep() && form.RunTimer.interval() == 500 &&
               !form.RefreshTimer.isActive() && !form.RtcTimer.isEnabled() &&
               form.SecTimer.isActive();
    }
    static bool Awake(TMainForm& form) {
        return !form.RunTimerAsleep() && form.RunTimer.isEnabled() &&
               form.RunTimer.interval() <= 10 && form.RefreshTimer.isActive() &&
               form.RtcTimer.isEnabled();
    }
};

TEST_F(IdleWindow, SleepsWhileWaitingAndWakesForInput) {
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Asleep(form); }, 10000));
    EXPECT_TRUE(WaitFlag);
    EXPECT_EQ(RtcRate(), 0);

    // A pointer's move over the face wakes it: the ticks slept through are taken, whole ticks.
    const std::uint64_t before = MachineSteps;
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), form.mapToGlobal(QPointF(5, 5)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &move);
    EXPECT_TRUE(Awake(form));
    EXPECT_EQ((MachineSteps - before) % 400, 0u);
    // Nothing changed: it goes back to sleep at the next tick.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Asleep(form); }, 10000));

    // Paused, every timer stands, none asleep; let go, they run and sleep again.
    form.SetPaused(true);
    EXPECT_FALSE(form.RunTimerAsleep());
    EXPECT_FALSE(form.RunTimer.isEnabled() || form.RtcTimer.isEnabled() ||
                 form.SecTimer.isActive() || form.RefreshTimer.isActive());
    const std::uint64_t paused = MachineSteps;
    QTest::qWait(30);
    EXPECT_EQ(MachineSteps, paused);
    form.SetPaused(false);
    EXPECT_TRUE(Awake(form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Asleep(form); }, 10000));

    // A key pressed where no input event tells the window (a script's timer) is seen at the
    // sleep's next look (its request then stays pending: the program never takes it).
    PressKey(KeySource::Keyboard, 17, MinKeyHoldMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Awake(form); }, 10000));

    // Closed, every timer stands and nothing sleeps.
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.RunTimerAsleep());
    EXPECT_FALSE(form.RunTimer.isEnabled() || form.RtcTimer.isEnabled() ||
                 form.SecTimer.isActive() || form.RefreshTimer.isActive());
}

} // namespace
} // namespace ravo
