/*
 * RunTicksIdle decides when SleepRunTicks may mark RunTickSleep asleep with the next tick's due
 * time. CatchUpRunTicks then fires each overdue tick through FireTimer, in order, and WakeRunTicks
 * does the same and then ends the sleep.
 */
#include "frontend/RunSleep.h"

#include "debugger/Breakpoints.h"
#include "frontend/KeyHold.h"
#include "frontend/Session.h"
#include "frontend/Typing.h"
#include "machine/RunControl.h"

namespace ravo {

namespace {

std::uint32_t TickMs() { return SessionTimers[RunTimerId].intervalMs; }

} // namespace

bool RunTicksIdle() {
    if (SessionPaused || RunDelay > 0) return false;
    // A stopped machine's ticks do nothing at all: no steps, no paste, no key holds.
    if (RunStopped) return true;
    if (TickStepsLeft > 0 || StepCount > 0 || BreakPoint >= 0 || StopsArmed ||
        StepBudget >= 0)
        return false;
    if (Pasting() || KeysPending(KeySource::Pointer) || KeysPending(KeySource::Keyboard))
        return false;
    return OnlyWaitsLeft();
}

void SleepRunTicks(std::uint64_t nowMs) {
    RunTickSleep.asleep = true;
    RunTickSleep.nextTickMs = nowMs + TickMs();
}

std::uint32_t CatchUpRunTicks(std::uint64_t nowMs) {
    if (!RunTickSleep.asleep) return 0;
    // The comparison is strict, so a tick due exactly at nowMs is left for later. For example,
    // with next 100, now 125 and interval 10, it fires the ticks at 100, 110 and 120 and returns
    // 5.
    for (; RunTickSleep.nextTickMs < nowMs; RunTickSleep.nextTickMs += TickMs())
        FireTimer(RunTimerId);
    return static_cast<std::uint32_t>(RunTickSleep.nextTickMs - nowMs);
}

std::uint32_t WakeRunTicks(std::uint64_t nowMs) {
    const std::uint32_t left = CatchUpRunTicks(nowMs);
    RunTickSleep.asleep = false;
    return left;
}

} // namespace ravo
