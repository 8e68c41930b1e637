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
