// The session's timers on virtual time: each at its own pace, the clock's periodic timer
// following the rate the machine selects, a timer due at the very end left for what happens at
// that moment, and the phases a saved machine would set.
#include <gtest/gtest.h>

#include "frontend/Session.h"
#include "support/DeviceFixture.h"

namespace ravo {
namespace {

HostDateTime Noon() { return {2024, 3, 15, 5, 12, 0, 0}; }

class SessionTimers : public test::DeviceFixture {
  protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        Host.LocalTime = &Noon;
        CpuSpeed = 0; // the run tick runs nothing: only the timers' own work shows
        MachineReset();
        StartTimers();
    }
    void TearDown() override {
        CpuSpeed = DefaultCpuSpeed;
        DeviceFixture::TearDown();
    }
    static void ExpectTimers(const std::uint32_t (&interval)[SessionTimerCount],
                             const std::uint32_t (&elapsed)[SessionTimerCount]) {
        for (int t = 0; t < SessionTimerCount; ++t) {
            SCOPED_TRACE(::ravo::SessionTimers[t].name);
            EXPECT_EQ(TimerInterval[t], interval[t]);
            EXPECT_EQ(TimerElapsed[t], elapsed[t]);
        }
    }
};

TEST_F(SessionTimers, EachKeepsItsPaceAndTheClockTimerFollowsTheRate) {
    // The clock's timer waits 31 ms until its first tick, which finds the 500 ms rate the reset
    // selected; the run tick fires at 10..60, the refresh at 32 and 64.
    AdvanceTimers(65);
    ExpectTimers({500, 1000, 10, 32}, {34, 65, 5, 1});
    EXPECT_EQ(RtcRegs[RtcSeconds], 0);

    AdvanceTimers(1000 - 65);
    ExpectTimers({500, 1000, 10, 32}, {469, 1000, 10, 8});
    EXPECT_EQ(RtcRegs[RtcSeconds], 0) << "due at the very end, not yet fired";
    FireDueTimers();
    ExpectTimers({500, 1000, 10, 32}, {469, 0, 0, 8});
    EXPECT_EQ(RtcRegs[RtcSeconds], 1);
}

TEST_F(SessionTimers, APhaseSetFromOutsideMovesTheNextFiring) {
    TimerElapsed[SecTimerId] = 998;
    AdvanceTimers(3);
    EXPECT_EQ(RtcRegs[RtcSeconds], 1) << "the second fell due 2 ms in";
    EXPECT_EQ(TimerElapsed[SecTimerId], 1u);
    EXPECT_EQ(TimerElapsed[RunTimerId], 3u);
}

} // namespace
} // namespace ravo

namespace ravo {
namespace {

// Pause and fast-forward on the same table: a pause freezes every timer's phase, fast-forward
// runs them all together in virtual time.
class SessionPace : public SessionTimers {
  protected:
    void TearDown() override {
        SessionPaused = false;
        SessionTimers::TearDown();
    }
    static inline std::uint64_t fakeNow = 0;
    static std::uint64_t FakeClock() { return fakeNow++; } // a millisecond a look
};

TEST_F(SessionPace, PausedNothingFiresAndResumingGoesOnFromThePhase) {
    AdvanceTimers(995);
    SessionPaused = true;
    AdvanceTimers(5000);
    FireTimer(SecTimerId);
    FireDueTimers();
    EXPECT_EQ(RtcRegs[RtcSeconds], 0);
    EXPECT_EQ(TimerElapsed[SecTimerId], 995u);
    EXPECT_EQ(RunFast(10, &FakeClock), 0u);
    SessionPaused = false;
    AdvanceTimers(6);
    EXPECT_EQ(RtcRegs[RtcSeconds], 1) << "5 ms after the pause, not a second later";
}

TEST_F(SessionPace, ARealTimerStoppedKeepsItsPhase) {
    const struct {
        int remaining;
        std::uint32_t elapsed;
    } cases[] = {{300, 700}, {0, 1000}, {1000, 0}, {5000, 0}, {-1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remaining);
        KeepTimerPhase(SecTimerId, c.remaining);
        EXPECT_EQ(TimerElapsed[SecTimerId], c.elapsed);
        EXPECT_EQ(TimerDueIn(SecTimerId), 1000 - c.elapsed);
    }
}

TEST_F(SessionPace, TheFirstSecondFallsOnTheHostsNextSecond) {
    AlignSecondTimer(640);
    EXPECT_EQ(TimerDueIn(SecTimerId), 360u);
    AdvanceTimers(361);
    EXPECT_EQ(RtcRegs[RtcSeconds], 1);
    EXPECT_EQ(TimerDueIn(SecTimerId), 999u) << "then a whole second each";
}

TEST_F(SessionPace, FastForwardRunsEveryTimerInTicksUntilTheBudgetIsSpent) {
    fakeNow = 0;
    // The fake clock moves 1 ms each look: the start, then one look after each tick.
    const std::uint64_t ran = RunFast(150, &FakeClock);
    EXPECT_EQ(ran, 1500u);
    EXPECT_EQ(RtcRegs[RtcSeconds], 1) << "the clock's second went by at the same pace";
    EXPECT_EQ(TimerElapsed[RunTimerId], 10u) << "the tick at 1500 left for the next slice";
    EXPECT_EQ(RunFast(0, &FakeClock), 10u) << "at least one tick";
}

} // namespace
} // namespace ravo
