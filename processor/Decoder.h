// Opcode decoding: constant tables of handlers indexed by bit fields of the opcode, built at
// compile time from the instruction table (InstrTable.h). At most three look-ups per instruction
// and no comparisons.
#pragma once

#include <array>

#include "machine/Def.h"
#include "processor/Exec.h"

namespace ravo {

// OpTable by the high byte; LowOpTable by the whole opcode for 0x0000..0x00FF; GroupTable by
// group x 4 + bits 6-7 for the single-operand groups at high bytes 0x0A..0x0D and 0x8A..0x8D.
extern const std::array<Handler, 256> OpTable;
extern const std::array<Handler, 256> LowOpTable;
extern const std::array<Handler, 32> GroupTable;

// Runs the handler for Opcode and returns its trap vector, or 0.
inline WideWord Dispatch() { return OpTable[Opcode >> 8](); }

} // namespace ravo
