// The machine's address space, its storage and the processor state, and the bus decode through
// which every processor, debugger and device access passes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "machine/SysCon.h"
#include "machine/Types.h"

namespace ravo {

// ---------------------------------------------------------------------------------------------
// Storage

inline constexpr unsigned RamCapacity = 0x8000;
inline constexpr Word RomBase = 0x4000;
inline constexpr unsigned RomLength = 0xBF00; // 0x4000..0xFEFF

// One guard byte past each array: a word at an odd last address (only an odd SP or PC makes one)
// takes its high byte from there. With less than 32 KiB of RAM that byte is Ram[RamTop + 1],
// which no address reaches otherwise; with 32 KiB it is the guard, which behaves the same way:
// it starts at zero and keeps what such a word write leaves in it, and nothing else sees it.
inline Byte Ram[RamCapacity + 1];
inline Byte Rom[RomLength + 1];

inline Word RamSize = 0x4000;
inline Word RamTop = 0x3FFF;

inline WordSlot BusAddr;
inline Word UnmappedCell = 0xFFFF;
inline Word SinkCell;

// The one-slot post-access hook: a device leaves a commit here (through SetPostHook), the
// processor step runs it after the instruction.
using HookProc = void (*)();
inline HookProc PostHook;

// Raised by whatever leaves work for the end of the step beyond the instruction and its codes: a
// device commit waiting in PostHook, a trace inhibit found as the step began. The step tests it
// once, with an odd PC, the T bit and a trap vector, and the rare path that it leads to lowers
// it.
inline WideWord Attention;

inline void SetPostHook(HookProc hook) {
    PostHook = hook;
    Attention = 1;
}

// ---------------------------------------------------------------------------------------------
// Processor state

inline constexpr unsigned SP = 6;
inline constexpr unsigned PC = 7;

inline constexpr Word PswC = 0x0001;
inline constexpr Word PswV = 0x0002;
inline constexpr Word PswZ = 0x0004;
inline constexpr Word PswN = 0x0008;
inline constexpr Word PswT = 0x0010;
inline constexpr Word PswPriority = 0x0080;
inline constexpr Word PswHalt = 0x0100;

inline WordSlot Regs[8];
inline WordSlot PSW;
inline WordSlot Opcode;
inline Word Cpc;
inline Word Cps;

// The four interrupt requests, WAIT and the trace inhibit side by side, so that the step tests
// all six in one load; the other bytes stay 0.
inline bool StepFlags[8];
inline bool& Irq40 = StepFlags[0];
inline bool& IrqC0 = StepFlags[1];
inline bool& IrqC4 = StepFlags[2];
inline bool& IrqC8 = StepFlags[3];
inline bool& WaitFlag = StepFlags[4];
inline bool& TraceInhibit = StepFlags[5];

inline std::uint64_t StepFlagsWord() {
    std::uint64_t flags;
    std::memcpy(&flags, StepFlags, sizeof flags);
    return flags;
}

// Whether a request is pending or the processor waits.
inline bool RequestOrWait() { return (StepFlagsWord() & 0xFF'FFFF'FFFFu) != 0; }

// Whether a request is pending, the processor waits or the trace inhibit is set.
inline bool StepFlagsRaised() { return StepFlagsWord() != 0; }

// ---------------------------------------------------------------------------------------------
// Bus

inline bool InRam(Word a) { return a <= RamTop; }
inline bool InRom(Word a) { return a >= RomBase; }

// Sets RamSize (already adjusted: 0x4000..0x8000, a multiple of 16) and RamTop, and the limits
// of the decode's fast path that follow from them.
void SetRamSize(Word size);

// Keeps the fast path's RAM reads below readBelow and writes below writeBelow (0x10000: no
// limit beyond the map's), so that watched addresses reach the full decode.
void SetFastPathLimits(std::int32_t readBelow, std::int32_t writeBelow);

// RomCtlDisable while a read watch lies in ROM: the ROM shortcut is then left to the full decode.
inline Word WatchRomReads;

// The highest address at which a read (per read select) or a write (per write select) reaches
// Ram directly: the smaller of RamTop and the map's limit, or -1 where RAM cannot be read.
// Derived from RamTop by SetRamSize; the full decode below gives the same answer for them.
// The initial values are those of the default 16 KiB.
inline std::int32_t RamReadTop[8] = {0x3FFF, 0x3FFF, 0x3FFF, 0x1FFF, -1, -1, -1, -1};
inline std::int32_t RamWriteTop[4] = {0x3FFF, 0x3FFF, 0x3FFF, 0x1FFF};

// ROM that a read reaches without the full decode while RomCtl leaves ROM on: the window
// 0xEC00..0xFDFF in every setting, and below the I/O page from RomReadLow (per read select) up to
// 0xDFFF. Neither overlaps what CanRead lets through (the RAM read limit and the I/O page), so the
// full decode gives the same ROM cell there. The low window of RomCtl bit 9 is left to it.
inline constexpr Word RomWindowLow = 0xEC00;
inline constexpr Word RomWindowHigh = 0xFDFF;
inline constexpr Word RomBelowIoHigh = 0xDFFF;

constexpr std::array<Word, 8> MakeRomReadLow() {
    std::array<Word, 8> low{};
    for (unsigned r = 0; r < 8; ++r) low[r] = std::max(RomLowerBound[r], RomBase);
    return low;
}
inline constexpr std::array<Word, 8> RomReadLow = MakeRomReadLow();

constexpr bool RomFastPathStaysClearOfRam() {
    for (unsigned r = 0; r < 4; ++r)
        if (RomReadLow[r] <= RomBelowIoHigh && RomReadLow[r] <= ReadLimit[r]) return false;
    return true;
}
static_assert(RomFastPathStaysClearOfRam());
static_assert(RomWindowLow > 0xEBFF && RomBelowIoHigh < 0xE800); // outside the I/O page

// The fast path of the map in force, so that an access asks no configuration register: RAM is
// read up to ReadTop and written up to WriteTop (-1: not at all), ROM is read from
// RomWindowFrom to RomWindowHigh and from RomLowFrom to RomBelowIoHigh (0x10000: not at all).
// OpenFastPath sets them from RamTop, MapCtl, RomCtl and the watches. A write to a configuration
// register shuts them (CloseFastPath: every access to the full decode) before the value is
// stored; the next full decode opens them again for the new value, so that the new map holds
// from the very next access, as the register's own write does. Whatever changes MapCtl or RomCtl
// other than through the bus (a reset, a loaded state, a test) calls CloseFastPath.
inline std::int32_t ReadTop = 0x3FFF;
inline std::int32_t WriteTop = 0x3FFF;
inline WideWord RomWindowFrom = RomWindowLow;
inline WideWord RomLowFrom = 0x10000;
inline bool FastPathShut;

void OpenFastPath();
inline void CloseFastPath() {
    ReadTop = WriteTop = -1;
    RomWindowFrom = RomLowFrom = 0x10000;
    FastPathShut = true;
}

[[gnu::always_inline]] inline bool RomFastRead(WideWord a) {
    if (a >= RomWindowFrom) return a <= RomWindowHigh;
    return a >= RomLowFrom && a <= RomBelowIoHigh;
}

Byte* DecodeRead(Word a);
Byte* DecodeWrite(Word a);

// The state sections of the processor, RAM (with its size) and ROM (StateArchive.h).
class StateArchive;
void CpuState(StateArchive& a);
void RamState(StateArchive& a);
void RomState(StateArchive& a);

// Where a read beyond the RAM fast path lands: the usual ROM by range tests, the rest through
// the full decode.
[[gnu::always_inline]] inline Byte* ReadCellBeyondRam(WideWord a) {
    if (RomFastRead(a)) return &Rom[a - RomBase];
    return DecodeRead(a);
}

// The cell that a read at BusAddr sees. May have device side effects. RAM and the usual ROM are
// found by range tests here; the rest goes through the full decode.
[[gnu::always_inline]] inline Byte* ReadCell() {
    const WideWord a = BusAddr;
    if (static_cast<std::int32_t>(a) <= ReadTop) [[likely]]
        return &Ram[a];
    return ReadCellBeyondRam(a);
}

// The word and the byte that ReadCell's cell holds, for a = BusAddr: the same access, with RAM
// read where it stands rather than through a pointer chosen first.
[[gnu::always_inline]] inline Word ReadWordAt(WideWord a) {
    if (static_cast<std::int32_t>(a) <= ReadTop) [[likely]]
        return GetWord(Ram + a);
    return GetWord(ReadCellBeyondRam(a));
}

[[gnu::always_inline]] inline Byte ReadByteAt(WideWord a) {
    if (static_cast<std::int32_t>(a) <= ReadTop) [[likely]]
        return Ram[a];
    return *ReadCellBeyondRam(a);
}

// A write beyond the RAM fast path: the full decode's cell, and the value stored into it.
[[gnu::noinline]] void WriteWordBeyondRam(Word a, Word w);
[[gnu::noinline]] void WriteByteBeyondRam(Word a, Byte b);

// Stores w (b) where a write at a = BusAddr lands: what WriteCell and a store into its cell do.
[[gnu::always_inline]] inline void WriteWordAt(WideWord a, Word w) {
    if (static_cast<std::int32_t>(a) <= WriteTop) [[likely]]
        return PutWord(Ram + a, w);
    WriteWordBeyondRam(static_cast<Word>(a), w);
}

[[gnu::always_inline]] inline void WriteByteAt(WideWord a, Byte b) {
    if (static_cast<std::int32_t>(a) <= WriteTop) [[likely]] {
        Ram[a] = b;
        return;
    }
    WriteByteBeyondRam(static_cast<Word>(a), b);
}

// The cell into which a write at BusAddr is to be stored. Tells the device which register is
// addressed; the caller stores the value afterwards.
[[gnu::always_inline]] inline Byte* WriteCell() {
    const WideWord a = BusAddr;
    if (static_cast<std::int32_t>(a) <= WriteTop) [[likely]]
        return &Ram[a];
    return DecodeWrite(a);
}

} // namespace ravo
