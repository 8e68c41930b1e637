#include "machine/Watch.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "machine/Def.h"
#include "processor/Srcdst.h"

namespace ravo {

namespace {

// One bit per byte of the address space for reads and one for writes: a watched byte's bit is
// set. An access is then checked in the same few instructions however many ranges are watched.
std::uint64_t ReadWatched[0x10000 / 64];
std::uint64_t WriteWatched[0x10000 / 64];

bool Marked(const std::uint64_t* bits, Word a) { return (bits[a >> 6] >> (a & 63)) & 1u; }

void Mark(std::uint64_t* bits, Word low, Word high) {
    for (unsigned a = low; a <= high; ++a) bits[a >> 6] |= std::uint64_t{1} << (a & 63);
}

bool WordAccess() { return SizeMask != 0xFFFF; }

// An access touches a watched byte when any of its bytes is one. The second byte of a word at
// 0xFFFF is at 0x0000.
bool Watched(const std::uint64_t* bits, Word a, bool word) {
    return Marked(bits, a) || (word && Marked(bits, static_cast<Word>(a + 1)));
}

} // namespace

void SetBusWatches(const WatchRange* ranges, int count) {
    BusWatchCount = std::clamp(count, 0, MaxWatches);
    std::copy_n(ranges, BusWatchCount, BusWatches);
    std::fill(std::begin(ReadWatched), std::end(ReadWatched), 0);
    std::fill(std::begin(WriteWatched), std::end(WriteWatched), 0);
    // A word access reaches the byte after its address, so the fast path ends two bytes below
    // the lowest watched one; a read watch on ROM turns the ROM shortcut off altogether.
    std::int32_t readBelow = 0x10000;
    std::int32_t writeBelow = 0x10000;
    WatchRomReads = 0;
    for (int i = 0; i < BusWatchCount; ++i) {
        const WatchRange& r = BusWatches[i];
        if (r.read) Mark(ReadWatched, r.low, r.high);
        if (r.write) Mark(WriteWatched, r.low, r.high);
        if (r.read) readBelow = std::min<std::int32_t>(readBelow, r.low);
        if (r.write) writeBelow = std::min<std::int32_t>(writeBelow, r.low);
        if (r.read && r.high >= RomBase) WatchRomReads = RomCtlDisable;
    }
    SetFastPathLimits(readBelow - 2, writeBelow - 2);
}

void WatchRead(Word a) {
    // The words the step takes from the instruction stream (the instruction, its immediate,
    // absolute and index words) are fetched at the address PC has just stepped over.
    if (static_cast<Word>(a + 2) == Regs[PC]) return;
    if (LastWatchHit.hit) return;
    const bool word = WordAccess();
    if (!Watched(ReadWatched, a, word)) return;
    LastWatchHit = {true, false, word, a, 0, nullptr, WatchStepPc, WatchEntryVector};
}

void WatchWrite(Word a, const Byte* cell) {
    if (LastWatchHit.hit && LastWatchHit.write) return;
    const bool word = WordAccess();
    if (!Watched(WriteWatched, a, word)) return;
    const Word old = word ? GetWord(cell) : *cell;
    LastWatchHit = {true, true, word, a, old, cell, WatchStepPc, WatchEntryVector};
}

Word WatchNewValue() {
    const WatchHit& h = LastWatchHit;
    if (!h.cell) return 0;
    return h.word ? GetWord(h.cell) : *h.cell;
}

} // namespace ravo
