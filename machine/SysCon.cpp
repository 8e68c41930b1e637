#include "machine/SysCon.h"

namespace ravo {

void SysConReset() {
    MapCtl = 0;
    RomCtl = 0;
}

void SysConClose() {}

} // namespace ravo
