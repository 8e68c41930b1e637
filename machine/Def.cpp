#include "machine/Def.h"

#include <algorithm>

#include "machine/IoSystem.h"
#include "machine/Lcd.h"
#include "machine/Rtc.h"

namespace ravo {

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
        if ((a & 0xFFFC) == LcdBase) return LcdReadCell(static_cast<Word>(a - LcdBase));
        if ((a & 0xFFF8) == SerialBase) return SerialReadCell(static_cast<Word>(a - SerialBase));
        if ((a & 0xFF80) == RtcBase) return RtcReadCell(static_cast<Word>(a - RtcBase));
        // The configuration registers cannot be read.
        return Unmapped();
    }
    if (RomVisible(a) && InRom(a)) return &Rom[a - RomBase];
    return Unmapped();
}

Byte* DecodeWrite(Word a) {
    if (CanWrite(a)) {
        if (InRam(a)) return &Ram[a];
        if ((a & 0xFFFC) == LcdBase) return LcdWriteCell(static_cast<Word>(a - LcdBase));
        if ((a & 0xFFF8) == SerialBase) return SerialWriteCell(static_cast<Word>(a - SerialBase));
        if ((a & 0xFFF8) == SysConBase) return SysConWriteCell(static_cast<Word>(a - SysConBase));
        if ((a & 0xFF80) == RtcBase) return RtcWriteCell(static_cast<Word>(a - RtcBase));
    }
    return CellOf(SinkCell);
}

} // namespace ravo
