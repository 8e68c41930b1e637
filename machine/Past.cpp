#include "machine/Past.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/IoSystem.h"
#include "machine/Keyboard.h"
#include "machine/MachineState.h"
#include "machine/Rtc.h"
#include "machine/RunControl.h"
#include "machine/Smp.h"
#include "processor/cpu.h"

namespace ravo {

namespace {

enum class Kind : Byte { Snapshot, Run, Event, Edit };

// One thing that came in, at the step count when it came. The keys and RunStopped are the ones
// it met; a run of equal events at one step is one entry with a count (the clock's periodic
// tick goes on while the debugger holds the machine).
struct Entry {
    std::uint64_t step;
    Kind kind;
    PastEvent event;
    bool stopped;
    Byte mouseKey, keyboardKey;
    std::uint32_t count;
    PastRunInfo info; // of a run
};

using RomCopy = std::vector<Byte>; // the machine's firmware sections (the ROM)

// The machine after the entries before entry; the entry itself is the snapshot's marker, so
// that nothing noted later shares its index. The machine's sections are copied but for the ROM,
// which is copied only when the debugger may have changed it: snapshots share one copy until
// then.
struct Snapshot {
    std::uint64_t step;
    std::uint64_t entry;
    PastRunInfo info;       // of the last run before it
    std::vector<Byte> body; // the other sections, RAM among them
    std::shared_ptr<const RomCopy> rom;
};

constexpr StateKinds Copied = KindBit(StateKind::Core) | KindBit(StateKind::Memory);
constexpr StateKinds Shared = KindBit(StateKind::Firmware);

// A byte written to an image, after the entries before at.
struct CartridgeWrite {
    std::uint64_t at;
    std::uint32_t offset;
    Byte slot, old, value;
};

std::deque<Entry> Entries;
std::uint64_t Base; // the index of Entries.front() since the timeline began
std::deque<Snapshot> Snapshots;
std::map<std::uint64_t, std::unique_ptr<MachineState>> Edits; // by the index of their entry
std::deque<CartridgeWrite> Writes;
PastRunInfo LastInfo;
std::shared_ptr<const RomCopy> LastRom; // the ROM as the last snapshot copied it; null: changed
std::vector<Byte> Spare;                // a dropped snapshot's body, for the next one
std::size_t SnapshotBytes;              // what the snapshots hold, ROM copies once each
std::size_t EditBytes;                  // what the edits hold
std::uint64_t ReplayAt;                 // during a replay: the entries applied so far
// After a replay for a search the machine stands at an earlier moment than the timeline's end,
// whose step count is kept here until PastGoTo settles on a moment.
bool Displaced;
std::uint64_t PresentSteps;

std::uint64_t Present() { return Displaced ? PresentSteps : MachineSteps; }

std::uint64_t End() { return Base + Entries.size(); }
Entry& At(std::uint64_t index) { return Entries[static_cast<std::size_t>(index - Base)]; }

Entry& Append(Kind kind) {
    Entries.push_back(Entry{MachineSteps,
                            kind,
                            PastEvent::RtcPeriodic,
                            RunStopped,
                            static_cast<Byte>(MouseKey),
                            static_cast<Byte>(KeyboardKey),
                            1,
                            {}});
    return Entries.back();
}

std::unique_ptr<MachineState> Gather() {
    auto m = std::make_unique<MachineState>();
    std::string error;
    return GatherMachine(*m, error, false) ? std::move(m) : nullptr;
}

// A snapshot about to go: what it held leaves the count, its ROM copy with the last snapshot
// that shares it.
void Release(Snapshot& s) {
    const long holders = s.rom.use_count() - (s.rom == LastRom ? 1 : 0);
    SnapshotBytes -= sizeof(Snapshot) + s.body.capacity() + (holders == 1 ? s.rom->size() : 0);
    Spare = std::move(s.body);
}

std::size_t EditSize(const MachineState& m) { return sizeof(MachineState) + m.body.capacity(); }

// Drops the edits from first on to last.
void DropEdits(std::map<std::uint64_t, std::unique_ptr<MachineState>>::iterator first,
               std::map<std::uint64_t, std::unique_ptr<MachineState>>::iterator last) {
    for (auto it = first; it != last; ++it) EditBytes -= EditSize(*it->second);
    Edits.erase(first, last);
}

void DropOldest() {
    Release(Snapshots.front());
    Snapshots.pop_front();
    const std::uint64_t from = Snapshots.front().entry;
    while (Base < from) {
        Entries.pop_front();
        ++Base;
    }
    DropEdits(Edits.begin(), Edits.lower_bound(from));
    while (!Writes.empty() && Writes.front().at <= from) Writes.pop_front();
}

void Trim() {
    while (PastBytes() > PastBudgetBytes && Snapshots.size() > 1) DropOldest();
}

void TakeSnapshot() {
    Snapshot s{MachineSteps, End(), LastInfo, std::move(Spare), LastRom};
    Spare = {};
    s.body.clear();
    s.body.reserve(RamSize + 1u + StateCoreBytes); // as it grows, a vector may double
    std::string error;
    if (!SaveSections(MachineSections, s.body, error, false, Copied)) {
        Spare = std::move(s.body);
        return; // a device hook waits: the next run tries again
    }
    if (!s.rom) {
        auto rom = std::make_shared<RomCopy>();
        rom->reserve(RomLength + 8);
        SaveSections(MachineSections, *rom, error, false, Shared);
        s.rom = LastRom = std::move(rom);
    }
    Snapshots.push_back(std::move(s));
    // A ROM copy of its own counts here; one shared with older snapshots counted there (and here
    // once they are gone).
    SnapshotBytes +=
        sizeof(Snapshot) + Snapshots.back().body.capacity() +
        (Snapshots.size() == 1 || Snapshots[Snapshots.size() - 2].rom != LastRom ? LastRom->size()
                                                                                 : 0);
    Append(Kind::Snapshot);
    Trim();
}

void RestoreSnapshot(const Snapshot& s) {
    StateArchive a(StateWalk::Restore);
    WalkSections(MachineSections, s.body.data(), s.body.size(), a);
    WalkSections(MachineSections, s.rom->data(), s.rom->size(), a);
}

void Apply(std::uint64_t index) {
    const Entry& e = At(index);
    if (e.kind == Kind::Snapshot) return;
    if (e.kind == Kind::Edit) {
        RestoreMachine(*Edits.at(index));
        return;
    }
    RunStopped = e.stopped;
    MouseKey = e.mouseKey;
    KeyboardKey = e.keyboardKey;
    if (e.kind != Kind::Event) return;
    for (std::uint32_t n = 0; n < e.count; ++n) {
        switch (e.event) {
        case PastEvent::RtcPeriodic:
            RtcPeriodic();
            break;
        case PastEvent::RtcSecond:
            RtcSecond();
            break;
        case PastEvent::KeyEvent:
            KeyEvent();
            break;
        }
    }
}

// The last snapshot from which the moment can be reached, or Snapshots.size().
std::size_t SnapshotFor(const PastMoment& m) {
    for (std::size_t k = Snapshots.size(); k-- > 0;)
        if (Snapshots[k].step <= m.step && Snapshots[k].entry <= m.entry) return k;
    return Snapshots.size();
}

} // namespace

void PastClear() {
    PastRecording = false;
    Displaced = false;
    Entries.clear();
    Base = 0;
    Snapshots.clear();
    Edits.clear();
    EditBytes = 0;
    Writes.clear();
    Spare = {};
    LastRom.reset();
    SnapshotBytes = 0;
}

void PastBegin(const PastRunInfo& info) {
    PastClear();
    MachineSteps = 0;
    if (!KeepPast) return;
    LastInfo = info;
    TakeSnapshot();
    PastRecording = !Snapshots.empty();
}

void PastNoteRun(const PastRunInfo* info) {
    if (info) LastInfo = *info;
    LastInfo.atStep = MachineSteps;
    if (MachineSteps - Snapshots.back().step >= PastSnapshotSteps || PastBytes() > PastBudgetBytes)
        TakeSnapshot();
    // A run that took no step is replaced by the next one.
    if (!Entries.empty() && Entries.back().kind == Kind::Run && Entries.back().step == MachineSteps)
        Entries.pop_back();
    Append(Kind::Run).info = LastInfo;
}

void PastNoteEvent(PastEvent event) {
    if (!Entries.empty()) {
        Entry& b = Entries.back();
        if (b.kind == Kind::Event && b.event == event && b.step == MachineSteps &&
            b.stopped == RunStopped && b.mouseKey == MouseKey && b.keyboardKey == KeyboardKey) {
            ++b.count;
            return;
        }
    }
    Append(Kind::Event).event = event;
}

void PastNoteEdit() {
    LastRom.reset(); // it may have been assembled into
    std::unique_ptr<MachineState> m = Gather();
    if (!m) {
        // What cannot be kept cannot be replayed: the timeline starts again here.
        PastBegin(LastInfo);
        return;
    }
    EditBytes += EditSize(*m);
    Edits[End()] = std::move(m);
    Append(Kind::Edit);
    Trim();
}

void PastNoteCartridgeWrite(unsigned slot, std::uint32_t offset, Byte old, Byte value) {
    Writes.push_back(
        {PastReplaying ? ReplayAt : End(), offset, static_cast<Byte>(slot), old, value});
}

PastMoment PastNow() { return {Present(), End()}; }

bool PastMomentAt(std::uint64_t step, bool withLaterInput, PastMoment& moment) {
    if (!PastRecording || step > Present()) return false;
    const auto it =
        withLaterInput
            ? std::upper_bound(Entries.begin(), Entries.end(), step,
                               [](std::uint64_t s, const Entry& e) { return s < e.step; })
            : std::lower_bound(Entries.begin(), Entries.end(), step,
                               [](const Entry& e, std::uint64_t s) { return e.step < s; });
    moment = {step, Base + static_cast<std::uint64_t>(it - Entries.begin())};
    return SnapshotFor(moment) < Snapshots.size();
}

std::uint64_t PastOldestStep() { return PastRecording ? Snapshots.front().step : Present(); }

std::size_t PastSnapshotCount() { return PastRecording ? Snapshots.size() : 0; }

PastMoment PastSnapshotMoment(std::size_t k) { return {Snapshots[k].step, Snapshots[k].entry}; }

void PastReplay(std::size_t k, const PastMoment& moment, PastStepProc step) {
    const Snapshot& s = Snapshots[k];
    // The images go back to the snapshot's moment, newest write first; the replay writes again
    // what was written up to the moment.
    while (!Writes.empty() && Writes.back().at > s.entry) {
        const CartridgeWrite& w = Writes.back();
        SmpPutBack(w.slot, w.offset, w.old);
        Writes.pop_back();
    }
    if (!Displaced) {
        PresentSteps = MachineSteps;
        Displaced = true;
    }
    const bool stopped = RunStopped;
    RestoreSnapshot(s);
    PastRecording = false;
    PastReplaying = true;
    MachineSteps = s.step;
    std::uint64_t i = s.entry;
    for (;;) {
        while (i < moment.entry && At(i).step <= MachineSteps) Apply(i++);
        ReplayAt = i;
        if (MachineSteps >= moment.step) break;
        const std::uint64_t next =
            i < moment.entry ? std::min(At(i).step, moment.step) : moment.step;
        PastStretchEnd = next;
        if (step) {
            while (MachineSteps < next) MachineSteps += static_cast<unsigned>(step());
        } else {
            // The journal holds everything that came in from outside, so once the processor
            // only waits, nothing before the next entry can end the wait.
            while (MachineSteps < next) {
                CpuStep();
                ++MachineSteps;
                if (WaitFlag && OnlyWaiting()) MachineSteps = next;
            }
        }
    }
    PastReplaying = false;
    PastRecording = true;
    RunStopped = stopped;
}

bool PastGoTo(const PastMoment& moment, PastStepProc step, PastRunInfo* info) {
    if (!PastRecording || moment.step > Present() || moment.entry > End()) return false;
    const std::size_t k = SnapshotFor(moment);
    if (k == Snapshots.size()) return false;
    PastReplay(k, moment, step);
    Displaced = false;

    // The moment becomes the present: what came after it is the old future.
    while (End() > moment.entry) Entries.pop_back();
    DropEdits(Edits.lower_bound(moment.entry), Edits.end());
    while (Snapshots.back().entry > moment.entry) {
        Release(Snapshots.back());
        Snapshots.pop_back();
    }
    LastRom.reset(); // the ROM of the moment is copied afresh by the next snapshot
    if (Snapshots.back().entry == End()) {
        // Its marker went with the future; it comes back, so that what is noted next follows it.
        Entries.push_back(Entry{Snapshots.back().step,
                                Kind::Snapshot,
                                PastEvent::RtcPeriodic,
                                RunStopped,
                                0,
                                0,
                                1,
                                {}});
    }
    LastInfo = Snapshots.front().info;
    for (std::uint64_t i = moment.entry; i-- > Base;) {
        if (At(i).kind == Kind::Run) {
            LastInfo = At(i).info;
            break;
        }
        if (At(i).kind == Kind::Snapshot && i == Snapshots[k].entry) {
            LastInfo = Snapshots[k].info;
            break;
        }
    }
    if (info) *info = LastInfo;
    return true;
}

std::size_t PastBytes() {
    return SnapshotBytes + EditBytes + Entries.size() * sizeof(Entry) +
           Writes.size() * sizeof(CartridgeWrite);
}

} // namespace ravo
