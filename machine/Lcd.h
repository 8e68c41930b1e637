// The display controller's two registers at 0xE800..0xE803 (octal 164000..164003): the address
// at which display memory starts, and a second register that only reads back what was written.
#pragma once

#include "machine/Types.h"

namespace ravo {

inline constexpr Word LcdBase = 0xE800;
inline constexpr Word LcdNoPending = 0xFFFF;

inline Word LcdRegs[2];                // 0: display start, 1: free
inline Word LcdCell;                   // what the bus reads and writes
inline Word LcdPending = LcdNoPending; // the register a write waits to reach

// Bit 1 of the offset picks the register; 0xE801 is register 0 like 0xE800.
Byte* LcdReadCell(Word offset);
// The write reaches the register after the instruction, through PostHook.
Byte* LcdWriteCell(Word offset);
void LcdCommit();

void LcdReset();
void LcdClose();

// Its state section (StateArchive.h).
class StateArchive;
void LcdState(StateArchive& a);

// Where the 960 bytes of display memory begin.
inline Word DisplayStart() { return LcdRegs[0]; }

} // namespace ravo
