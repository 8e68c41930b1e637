#include "machine/Watch.h"

#include <algorithm>

#include "machine/Def.h"
#include "processor/Srcdst.h"

namespace ravo {

namespace {

// An access of size bytes at a touches a range when any of its bytes lies in it. The second
// byte of a word at 0xFFFF is at 0x0000.
bool Touches(const WatchRange& r, Word a, bool word) {
    if (a >= r.low && a <= r.high) return true;
    const Word second = static_cast<Word>(a + 1);
    return word && second >= r.low && second <= r.high;
}

bool WordAccess() { return SizeMask != 0xFFFF; }

const WatchRange* Find(Word a, bool word, bool write) {
    for (int i = 0; i < BusWatchCount; ++i) {
        const WatchRange& r = BusWatches[i];
        if ((write ? r.write : r.read) && Touches(r, a, word)) return &r;
    }
    return nullptr;
}

} // namespace

void SetBusWatches(const WatchRange* ranges, int count) {
    BusWatchCount = std::clamp(count, 0, MaxWatches);
    std::copy_n(ranges, BusWatchCount, BusWatches);
    // A word access reaches the byte after its address, so the fast path ends two bytes below
    // the lowest watched one; a read watch on ROM turns the ROM shortcut off altogether.
    std::int32_t readBelow = 0x10000;
    std::int32_t writeBelow = 0x10000;
    WatchRomReads = 0;
    for (int i = 0; i < BusWatchCount; ++i) {
        const WatchRange& r = BusWatches[i];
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
    if (!Find(a, word, false)) return;
    LastWatchHit = {true, false, word, a, 0, nullptr, WatchStepPc, WatchEntryVector};
}

void WatchWrite(Word a, const Byte* cell) {
    if (LastWatchHit.hit && LastWatchHit.write) return;
    const bool word = WordAccess();
    if (!Find(a, word, true)) return;
    const Word old = word ? GetWord(cell) : *cell;
    LastWatchHit = {true, true, word, a, old, cell, WatchStepPc, WatchEntryVector};
}

Word WatchNewValue() {
    const WatchHit& h = LastWatchHit;
    if (!h.cell) return 0;
    return h.word ? GetWord(h.cell) : *h.cell;
}

} // namespace ravo
