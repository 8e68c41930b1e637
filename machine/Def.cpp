#include "machine/Def.h"

#include <algorithm>
#include <cstdio>

#include "machine/Crc32.h"
#include "machine/Host.h"
#include "machine/IoSystem.h"
#include "machine/Lcd.h"
#include "machine/Rtc.h"
#include "machine/RunControl.h"
#include "machine/StateArchive.h"
#include "machine/Watch.h"
#include "processor/Srcdst.h"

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
    OpenFastPath();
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

void OpenFastPath() {
    FastPathShut = false;
    ReadTop = RamReadTop[ReadSelect(MapCtl)];
    WriteTop = RamWriteTop[WriteSelect(MapCtl)];
    const bool romOff = (RomCtl | WatchRomReads) & RomCtlDisable;
    RomWindowFrom = romOff ? 0x10000 : RomWindowLow;
    RomLowFrom = romOff ? 0x10000 : RomReadLow[ReadSelect(MapCtl)];
}

namespace {

Byte* Unmapped() {
    // Nothing may change what an unmapped read yields, whoever stored into the cell before.
    UnmappedCell = 0xFFFF;
    return CellOf(UnmappedCell);
}

} // namespace

Byte* DecodeRead(Word a) {
    if (FastPathShut) [[unlikely]]
        OpenFastPath();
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
        if ((a & 0xFFF8) == SysConBase) {
            // The map may change with the value the caller stores next.
            CloseFastPath();
            return SysConWriteCell(static_cast<Word>(a - SysConBase));
        }
        if ((a & 0xFF80) == RtcBase) return RtcWriteCell(static_cast<Word>(a - RtcBase));
    }
    return CellOf(SinkCell);
}

} // namespace

Byte* DecodeWrite(Word a) {
    if (FastPathShut) [[unlikely]]
        OpenFastPath();
    Byte* cell = DecodeWriteCell(a);
    if (WatchArmed) [[unlikely]]
        WatchWrite(a, cell);
    return cell;
}

void WriteWordBeyondRam(Word a, Word w) { PutWord(DecodeWrite(a), w); }
void WriteByteBeyondRam(Word a, Byte b) { *DecodeWrite(a) = b; }

// The procedures that may wait in PostHook between two steps, by a number that a file can hold.
constexpr std::array<HookProc, 5> Hooks = {nullptr, &LcdCommit, &SerialCommit, &RtcClearC,
                                           &RtcSetD};
constexpr std::array<const char*, 5> HookWords = {"none", "`LcdCommit`", "`SerialCommit`",
                                                  "`RtcClearC`", "`RtcSetD`"};
constexpr StateRange OperandSizes{
    .low = 0xFFFE, .high = 0xFFFF, .refusal = "its operand size is unknown"};
constexpr StateRange RamSizes{.low = 0x4000,
                              .high = RamCapacity,
                              .step = 16,
                              .refusal =
                                  "its RAM size {} is not a multiple of 16 from 16384 to 32768"};

void CpuState(StateArchive& a) {
    a.U16s("Regs", Regs, 8);
    a.U16("PSW", PSW);
    a.U16("Opcode", Opcode);
    a.U16("Cpc", Cpc);
    a.U16("Cps", Cps);
    a.U16("BusAddr", BusAddr);
    a.U16("SizeMask", SizeMask, &OperandSizes);
    a.Flag("TraceInhibit", TraceInhibit);
    a.Flag("WaitFlag", WaitFlag);
    a.Flag("Irq40", Irq40);
    a.Flag("IrqC0", IrqC0);
    a.Flag("IrqC4", IrqC4);
    a.Flag("IrqC8", IrqC8);
    a.Coded("PostHook", PostHook, Hooks, HookWords, "it names an unknown device hook",
            "a device hook waits that a state cannot hold");
    if (a.Putting()) Attention = PostHook != nullptr;
}

// The byte just above the size counts: the high byte of a word at an odd RamTop goes there.
void RamState(StateArchive& a) {
    const Word size = a.U16("RamSize", RamSize, &RamSizes);
    if (a.Putting()) SetRamSize(size);
    a.Block("Ram", Ram, size + 1u, "`RamSize` + 1");
    a.Note("from address 0 to `RamSize` itself");
}

// A ROM other than the one in place (the debugger's assembler wrote into one of them) is a
// modified ROM, which the exit offers to save.
void RomState(StateArchive& a) {
    if (a.Putting()) {
        const Byte* saved = a.Upcoming(RomLength);
        if (saved && !std::equal(saved, saved + RomLength, Rom)) {
            RomModified = true;
            // The ROM travels in the state: a state saved with other ROM images brings its own,
            // which a person should hear of as of a changed cartridge.
            if (a.FromFile()) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "The ROM in the state differs from the one in use (CRC-32 %08X "
                              "then, CRC-32 %08X now): the machine runs the state's ROM",
                              static_cast<unsigned>(Crc32(0, saved, RomLength)),
                              static_cast<unsigned>(Crc32(0, Rom, RomLength)));
                a.Warn(text, WorkPath("rom.bin"));
            }
        }
    }
    a.Block("Rom", Rom, RomLength);
    a.Note("0x4000 to 0xFEFF");
}

} // namespace ravo
