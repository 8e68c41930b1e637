// Whether and how far the machine runs: set by the session, the debugger and the window, read by
// the run tick and by the devices (a stopped machine takes no interrupt requests).
#pragma once

namespace ravo {

inline bool RunStopped;     // while true, run ticks execute nothing
inline int RunDelay;        // run ticks still to be skipped
inline int StepCount = -1;  // steps left in a counted trace; -1 = none
inline int BreakPoint = -1; // address at which running stops; -1 = none
inline bool RomModified;    // the debugger has stored an assembled instruction into memory

// The run controls as the first showing of the window sets them.
inline void ResetRunControl() {
    RunStopped = false;
    RunDelay = 0;
    StepCount = -1;
    BreakPoint = -1;
}

} // namespace ravo
