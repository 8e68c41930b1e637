#include "machine/Def.h"

#include <algorithm>

#include "machine/IoSystem.h"
#include "machine/Lcd.h"
#include "machine/Rtc.h"
#include "machine/Watch.h"

namespace ravo {

namespace {

std::int32_t FastReadBelow = 0x10000;
std::int32_t FastWriteBelow = 0x10000;

void SetFastPath() {
    const std::int32_t top = RamTop;
    for (unsigned r = 0; r < 8; ++r)
        RamReadTop[r] = r < 4 ? std::min({top, std::int32_t{ReadLimit[r]}, FastReadBelow}) : -1;
    for (unsigned w = 0; w < 4; ++w)
        RamWriteTop[w] = std::min({top, std::int32_t{WriteLimit[w]}, FastWriteBelow});
}

} // namespace

void SetRamSize(Word size) {
    RamSize = size;
    RamTop = static_cast<Word>(size - 1);
    SetFastPath();
}

void SetFastPathLimits(std::int32_t readBelow, std::int32_t writeBelow) {
    FastReadBelow = std::max(readBelow, std::int32_t{-1});
    FastWriteBelow = std::max(writeBelow, std::int32_t{-1});
    SetFastPath();
}

namespace {

Byte* Unmapped() {
    // Nothing may change what an unmapped read yields, whoever stored into the cell before.
    UnmappedCell = 0xFFFF;
    return CellOf(UnmappedCell);
}

} // namespace

Byte* DecodeRead(Word a) {
    if (WatchArmed) [[unlikely]]
        WatchRead(a);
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

namespace {

Byte* DecodeWriteCell(Word a) {
    if (CanWrite(a)) {
        if (InRam(a)) return &Ram[a];
        if ((a & 0xFFFC) == LcdBase) return LcdWriteCell(static_cast<Word>(a - LcdBase));
        if ((a & 0xFFF8) == SerialBase) return SerialWriteCell(static_cast<Word>(a - SerialBase));
        if ((a & 0xFFF8) == SysConBase) return SysConWriteCell(static_cast<Word>(a - SysConBase));
        if ((a & 0xFF80) == RtcBase) return RtcWriteCell(static_cast<Word>(a - RtcBase));
    }
    return CellOf(SinkCell);
}

} // namespace

Byte* DecodeWrite(Word a) {
    Byte* cell = DecodeWriteCell(a);
    if (WatchArmed) [[unlikely]]
        WatchWrite(a, cell);
    return cell;
}

} // namespace ravo
