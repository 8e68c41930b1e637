// The four write-only system configuration registers at 0xE818..0xE81F (octal 164030..164037)
// and the memory-map tests that the bus decode asks before every access.
#pragma once

#include "machine/Types.h"

namespace ravo {

// Register 0 and 3 only store what is written; 1 is MapCtl, 2 is RomCtl.
inline Word SysConRegs[4];
inline Word& MapCtl = SysConRegs[1];
inline Word& RomCtl = SysConRegs[2];

inline constexpr Word SysConBase = 0xE818;

// MapCtl bits 9-10 select the RAM write limit; bits 11-13 the RAM read limit and the ROM lower
// bound (a read select of 4 to 7 turns RAM reads off).
inline constexpr Word WriteLimit[4] = {0xDFFF, 0x7FFF, 0x3FFF, 0x1FFF};
inline constexpr Word ReadLimit[4] = {0xDFFF, 0x7FFF, 0x3FFF, 0x1FFF};
inline constexpr Word RomLowerBound[8] = {0xFFFF, 0x8000, 0x4000, 0x2000, 0, 0, 0, 0};

inline constexpr Word RomCtlLowWindow = 0x0200; // ROM also at 0xE000..0xE7FF
inline constexpr Word RomCtlDisable = 0x2000;   // no ROM anywhere

constexpr unsigned WriteSelect(Word mapCtl) { return (mapCtl >> 9) & 3u; }
constexpr unsigned ReadSelect(Word mapCtl) { return (mapCtl >> 11) & 7u; }

constexpr bool InIoPage(Word a) { return a >= 0xE800 && a <= 0xEBFF; }

inline bool CanWrite(Word a) { return a <= WriteLimit[WriteSelect(MapCtl)] || InIoPage(a); }

inline bool CanRead(Word a) {
    const unsigned r = ReadSelect(MapCtl);
    return (r < 4 && a <= ReadLimit[r]) || InIoPage(a);
}

inline bool RomVisible(Word a) {
    if (RomCtl & RomCtlDisable) return false;
    if (a >= RomLowerBound[ReadSelect(MapCtl)] && a <= 0xDFFF) return true;
    if ((RomCtl & RomCtlLowWindow) && a >= 0xE000 && a <= 0xE7FF) return true;
    return a >= 0xEC00 && a <= 0xFDFF;
}

// The register itself: a write takes effect at once, even for the next access of the same
// instruction. A byte write reaches the low byte, whatever bit 0 of the address.
inline Byte* SysConWriteCell(Word offset) { return CellOf(SysConRegs[(offset >> 1) & 3u]); }

void SysConReset();
void SysConClose();

// Its state section (StateArchive.h).
class StateArchive;
void SysConState(StateArchive& a);

} // namespace ravo
