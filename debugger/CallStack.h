// The call stack: a frame opened at each JSR and each interrupt or trap entry, closed by the
// RTS, RTI or RTT that returns from it. It is followed only while it is switched on (the debug
// window open, or asked for); then the run looks at each step the way it does for the stops, and
// off it costs the run nothing. A program that moves SP by hand leaves frames whose stack is gone:
// every frame whose SP lies below SP now is dropped, so the frames never claim stack that a
// program has given up. Toolkit-free.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "machine/Def.h"
#include "processor/cpu.h"

namespace ravo {

struct CallFrame {
    Word entry; // where the routine or handler starts (PC after the call or entry)
    Word from;  // the JSR's address, or where the interrupted program stood
    Word sp;    // SP just after the call or entry pushed its return
    Word vector; // the interrupt's or trap's vector, 0 for a JSR
};

// The deepest the stack is kept; a deeper call drops the outermost frame.
inline constexpr std::size_t MaxCallFrames = 256;

// Whether the call stack is followed; switching it on starts an empty stack, off drops it (on
// while on keeps the frames).
void TrackCalls(bool on);
bool CallsTracked();

// The machine was reset, loaded or taken back: the frames no longer stand, and none is kept
// until the next call.
void ForgetCallFrames();

// The frames, innermost first.
std::vector<CallFrame> CallFrames();

// "NAME+OFFSET  from ADDR  sp XXXX" for a frame: the entry by the nearest name at or before it
// while names are shown (just NAME on the name itself), otherwise four hexadecimal digits.
std::string CallFrameText(const CallFrame& frame);
// "frame N: ..." for each frame, innermost first (frame 0).
std::vector<std::string> CallStackLines();

// For the stops: the step just taken, which started at pc with the given SP; told, event and
// vector are what the processor's step observer heard during it.
void SeeCallStep(Word pc, bool told, StepEvent event, Word vector);

} // namespace ravo
