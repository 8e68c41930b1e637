// Watched address ranges on the bus: an access by the processor to a watched byte is noted, so
// that the run loop can stop after the step that made it. While no range is watched the bus runs
// as it always does; with ranges set, the decode's fast path is narrowed so that the watched
// addresses reach the full decode, where they are checked.
#pragma once

#include "machine/Types.h"

namespace ravo {

struct WatchRange {
    Word low;
    Word high; // inclusive
    bool read;
    bool write;
};

inline constexpr int MaxWatches = 64;

// The ranges the bus checks (the enabled watchpoints); set through SetBusWatches.
inline WatchRange BusWatches[MaxWatches];
inline int BusWatchCount;

// Accesses count only while this is set: the run loop and the single step set it around the
// processor's steps, so that the debugger's own reads and writes never hit.
inline bool WatchArmed;

// The instruction (or interrupt) that the current step runs, for the report.
inline Word WatchStepPc;

// While the processor enters an interrupt or a trap (other than a trap instruction's), its
// vector: a hit then is the entry's, not an instruction's. 0 the rest of the time.
inline Word WatchEntryVector;

// The first hit of the current step. A write replaces a read hit of the same step, as it tells
// more (an increment in memory reads, then writes).
struct WatchHit {
    bool hit;
    bool write;
    bool word;    // a word access, else a byte
    Word address; // the lowest address of the access
    Word oldValue;
    const Byte* cell; // where the new value can be read after the step
    Word pc;
    Word entryVector; // the entry that made the access (0: the instruction)
};
inline WatchHit LastWatchHit;

// Replaces the watched ranges (at most MaxWatches) and narrows or restores the fast path.
void SetBusWatches(const WatchRange* ranges, int count);

// The value an access noted in LastWatchHit left in its cell.
Word WatchNewValue();

// Called by the full decode for every access while WatchArmed is set.
void WatchRead(Word a);
void WatchWrite(Word a, const Byte* cell);

} // namespace ravo
