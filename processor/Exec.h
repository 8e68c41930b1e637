// Instruction handlers. Each works on the processor state, reaches its operands through the
// addressing procedures and returns 0, or the vector of the trap the step is to enter.
#pragma once

#include "machine/Def.h"

namespace ravo {

inline constexpr Word VecReserved = 0x0008; // reserved instruction (octal 010)
inline constexpr Word VecTrace = 0x000C;    // trace trap and BPT (octal 014)

// Shared by every reserved or unimplemented opcode: changes nothing.
Word Reserved();

} // namespace ravo
