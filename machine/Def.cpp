#include "machine/Def.h"

#include <algorithm>

namespace ravo {

std::string WorkPath(const std::string& name) {
    if (WorkDir.empty()) return name;
    std::string path = WorkDir;
    if (path.back() != '/') path += '/';
    return path + name;
}

void SetRamSize(Word size) {
    RamSize = size;
    RamTop = static_cast<Word>(size - 1);
    for (unsigned r = 0; r < 8; ++r)
        RamReadTop[r] = r < 4 ? std::min<std::int32_t>(RamTop, ReadLimit[r]) : -1;
    for (unsigned w = 0; w < 4; ++w) RamWriteTop[w] = std::min<std::int32_t>(RamTop, WriteLimit[w]);
}

namespace {

Byte* Unmapped() {
    // Nothing may change what an unmapped read yields, whoever stored into the cell before.
    UnmappedCell = 0xFFFF;
    return CellOf(UnmappedCell);
}

} // namespace

Byte* DecodeRead(Word a) {
    if (CanRead(a)) {
        if (InRam(a)) return &Ram[a];
        // The display controller (0xE800..0xE803), the serial interface (0xE810..0xE817) and
        // the clock (0xEA00..0xEA7F) answer here once they exist; until then their windows
        // read like the rest of the I/O page. The configuration registers cannot be read.
        return Unmapped();
    }
    if (RomVisible(a) && InRom(a)) return &Rom[a - RomBase];
    return Unmapped();
}

Byte* DecodeWrite(Word a) {
    if (CanWrite(a)) {
        if (InRam(a)) return &Ram[a];
        if ((a & 0xFFF8) == SysConBase) return SysConWriteCell(static_cast<Word>(a - SysConBase));
        // The display controller, serial interface and clock windows join here with their
        // devices; until then their writes are swallowed like the rest of the I/O page.
    }
    return CellOf(SinkCell);
}

} // namespace ravo
