/*
 * Reset clears MapCtl and RomCtl; the state section walks all four registers, closing the fast
 * path when they change.
 */
#include "machine/SysCon.h"

#include "machine/Def.h"
#include "machine/StateArchive.h"

namespace ravo {

void SysConReset() {
    MapCtl = 0;
    RomCtl = 0;
    CloseFastPath();
}

void SysConClose() {}

void SysConState(StateArchive& a) {
    a.U16s("SysConRegs", SysConRegs, 4);
    if (a.Putting()) CloseFastPath();
}

} // namespace ravo
