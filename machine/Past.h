// The kept past: snapshots of the whole machine taken as it runs, and a journal of everything
// that reached it from outside since the oldest of them (timer events, the keys, the debugger's
// edits) with the step at which it came, plus the bytes the machine wrote to its cartridge
// images. Any step of that past can be had again: the last snapshot before it, then the steps
// replayed with the journal fed in where it came. Each source of outside input makes one call
// here when it happens; the processor step itself is never touched.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "machine/Types.h"

namespace ravo {

// The switch (the debug window's "Keep past"; ravo-run turns it on for --back).
inline bool KeepPast = true;

// Whether the sources note what comes in: the switch is on, a timeline has begun and no replay
// is under way. Every source tests this flag and nothing else.
inline bool PastRecording;

// While the past is replayed: the cartridge writes are noted again (with where they fall), the
// other sources stay quiet.
inline bool PastReplaying;

// Processor steps since the timeline began. The run tick adds its steps once a tick; the
// debugger and the runner add theirs. A step is one call of the processor's step, waiting steps
// included.
inline std::uint64_t MachineSteps;

// What the kept past may hold in memory, whatever the speed.
inline constexpr std::size_t PastBudgetBytes = std::size_t{64} << 20;

// Steps between two snapshots (the session sets it from the speed): about a second of machine
// time, but not so few that copying the machine costs a slow machine much of its running time,
// and never so many that a replay from one snapshot to the next takes long.
inline std::uint64_t PastSnapshotSteps = 100000;
inline std::uint64_t PastMinSnapshotSteps = 100000; // tests lower it to make many snapshots
inline constexpr std::uint64_t PastMaxSnapshotSteps = 2000000;

// What the session keeps beside the machine for a run of steps: the timers' intervals and
// phases, and how many steps the run tick meant to take. Opaque here.
struct PastRunInfo {
    std::array<std::uint32_t, 8> timers{};
    std::int32_t plannedSteps = 0;
    std::uint64_t atStep = 0; // the step count when the run began (set here)
};

// A new timeline from the machine as it is now (a reset, a loaded state, the switch turned on):
// the old past is dropped, the step count starts at 0 and the first snapshot is taken. With the
// switch off only the past is dropped.
void PastBegin(const PastRunInfo& info);

// Drops the kept past and stops recording.
void PastClear();

// --- The sources (call only while PastRecording) -------------------------------------------

// Steps are about to run from the moment: the held keys and RunStopped as they take them, and
// the session's run info (null: as the last run had it). Takes a snapshot when one is due.
void PastNoteRun(const PastRunInfo* info);

enum class PastEvent : Byte { RtcPeriodic, RtcSecond, KeyEvent };
// A device procedure driven from outside is about to run (it reads RunStopped and, for a key,
// the held keys, which are kept with it).
void PastNoteEvent(PastEvent event);

// The debugger changed the machine (a register, memory, an assembled instruction).
void PastNoteEdit();

// The machine writes value over old at offset of a cartridge image (while recording or
// replaying).
void PastNoteCartridgeWrite(unsigned slot, std::uint32_t offset, Byte old, Byte value);

// --- Going back ----------------------------------------------------------------------------

// A moment of the timeline: after step, with the journal's entries before entry applied.
struct PastMoment {
    std::uint64_t step = 0;
    std::uint64_t entry = 0;
};

// The timeline's end, with everything that came in so far (where the machine stands unless a
// search replayed an earlier moment).
PastMoment PastNow();
// The moment right after step: before anything that came in after it (false when it is not in
// the kept past), or after everything that came in before the next step.
bool PastMomentAt(std::uint64_t step, bool withLaterInput, PastMoment& moment);
// The earliest step the kept past reaches (MachineSteps when nothing is kept).
std::uint64_t PastOldestStep();

// The step the replay runs in place of the processor's step; null: CpuStep. It returns the
// steps it took: 1, or more when it took the waiting steps up to PastStretchEnd at once
// (OnlyWaiting: nothing but the journal's next entry can end such a wait). It may look at
// MachineSteps, which counts the steps after it returns.
using PastStepProc = int (*)();

// While a replay runs: the step count at which its current stretch ends (the journal's next
// entry, or the moment).
inline std::uint64_t PastStretchEnd;

// Puts the machine at the moment, which must lie in the kept past, and makes it the present: the
// journal past it is dropped (the old future), the cartridge images hold what they held then.
// RunStopped stays as it is. The session info of the last run before the moment is in info.
bool PastGoTo(const PastMoment& moment, PastStepProc step, PastRunInfo* info);

// For a search: the number of snapshots, the moment of one, and a replay from snapshot k to a
// moment (which must not lie before it) that leaves the timeline whole. A search ends with
// PastGoTo.
std::size_t PastSnapshotCount();
PastMoment PastSnapshotMoment(std::size_t k);
void PastReplay(std::size_t k, const PastMoment& moment, PastStepProc step);

// Memory the kept past uses now, in bytes.
std::size_t PastBytes();

} // namespace ravo
