#include "machine/Lcd.h"

#include "machine/Def.h"
#include "machine/StateArchive.h"

namespace ravo {

namespace {

constexpr Word RegisterOf(Word offset) { return (offset >> 1) & 1u; }

} // namespace

Byte* LcdReadCell(Word offset) {
    LcdCell = LcdRegs[RegisterOf(offset)];
    return CellOf(LcdCell);
}

Byte* LcdWriteCell(Word offset) {
    LcdPending = RegisterOf(offset);
    SetPostHook(&LcdCommit);
    return CellOf(LcdCell);
}

// The whole cell is copied: after a byte write the high byte is whatever the cell held from
// this device's previous access.
void LcdCommit() {
    if (LcdPending <= 1) LcdRegs[LcdPending] = LcdCell;
    LcdPending = LcdNoPending;
}

void LcdReset() { LcdPending = LcdNoPending; }

void LcdClose() {}

constexpr StateRange LcdPendings = PendingRange(1);

void LcdState(StateArchive& a) {
    a.U16s("LcdRegs", LcdRegs, 2);
    a.U16("LcdCell", LcdCell);
    a.U16("LcdPending", LcdPending, &LcdPendings);
}

} // namespace ravo
