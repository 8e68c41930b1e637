// The run tick asleep: a driver of real timers (the window) need not wake a hundred times a
// second for run ticks that change nothing. While the machine only waits for a timer, the run
// timer stops; the ticks that fall due meanwhile are taken later, all at once and each as it
// would have been, before anything can see the machine: another timer's handler, a key, the
// pointer, a command, a save.
#pragma once

#include <cstdint>

namespace ravo {

// Every run tick from now on would leave the machine as it stands but for its count of steps
// (and the kept past's note of each tick) until another timer fires or the host acts: the
// machine is stopped, or the processor waits with no request pending, the tick's step is CpuStep
// or the history's, and no trace count, breakpoint, stop, step budget, delay, paste or key is
// under way. Never while paused.
bool RunTicksIdle();

struct RunSleep {
    bool asleep = false;
    std::uint64_t nextTickMs = 0; // when the first tick not yet taken falls due
};
inline RunSleep RunTickSleep;

// A run tick has just ended at nowMs and the ticks are idle: the run timer sleeps from here,
// its next tick due a run tick's interval later.
void SleepRunTicks(std::uint64_t nowMs);

// Takes every run tick that fell due before nowMs while asleep, in order, each through the run
// timer's own handler (FireTimer), so that steps, key holds and the kept past come out as if
// the timer had ticked; a tick due at nowMs itself comes after what happens at that moment, as
// a key pressed then goes before the timers due then. The sleep goes on. Returns how long until
// the next tick is due (0: now), or 0 when not asleep.
std::uint32_t CatchUpRunTicks(std::uint64_t nowMs);

// Catches up and ends the sleep. Returns the run timer's interval to start again with: the time
// until the next tick falls due (0: now). Call it only while asleep.
std::uint32_t WakeRunTicks(std::uint64_t nowMs);

} // namespace ravo
