#include "machine/SysCon.h"

#include "machine/StateArchive.h"

namespace ravo {

void SysConReset() {
    MapCtl = 0;
    RomCtl = 0;
}

void SysConClose() {}

void SysConState(StateArchive& a) { a.U16s("SysConRegs", SysConRegs, 4); }

} // namespace ravo
