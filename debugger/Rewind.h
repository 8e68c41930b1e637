// Going back in the kept past: a step, a number of steps, or to the last moment a breakpoint or
// watchpoint would have stopped the machine. Toolkit-free: the debug window and the headless
// runner both go through here.
#pragma once

#include <cstdint>
#include <string>

#include "machine/Past.h"

namespace ravo {

// The machine k steps back. withLaterInput: with what came in after that step and before the
// next one (the window's step back: the machine just before its next step); without: the
// moment right after the step, as a run that ended there left it (ravo-run --back). False, and
// nothing changes, when the kept past does not reach so far. The window's history is replayed
// with it. info: the session's run info at that moment.
bool StepBackSteps(std::uint64_t k, bool withLaterInput, PastRunInfo* info = nullptr);

// The machine just before the n-th last instruction that ran (an interrupt entry counts as one,
// a step spent waiting after WAIT does not), with what came in before it: back 1 lands on the
// previous instruction, however long the processor waited since. False, and nothing changes,
// when the kept past does not hold n of them. info as for StepBackSteps.
bool StepBackInstructions(std::uint64_t n, PastRunInfo* info = nullptr);

// The state just before the last instruction.
inline bool StepBack() { return StepBackInstructions(1); }

enum class RewindResult { Done, NotKept, NoStops, NoHit };

// Back to the last moment before now at which an enabled breakpoint or watchpoint would have
// stopped the machine (the moment right after that step); LastStop then says which. NoStops:
// none is set; NoHit: none would have stopped it in the kept past (the machine stays).
RewindResult BackToBreakpoint();

// A line for the window about what a step back did.
std::string RewindText(RewindResult result);

} // namespace ravo
