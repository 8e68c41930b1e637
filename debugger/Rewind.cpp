#include "debugger/Rewind.h"

#include <algorithm>
#include <climits>

#include "debugger/Breakpoints.h"
#include "debugger/CallStack.h"
#include "debugger/History.h"
#include "processor/cpu.h"

#include <optional>
#include <vector>

namespace ravo {

namespace {

int HistoryReplayStep() { return HistoryStep(); }

// The replay's step for the window: the history is kept again from the snapshot on, so that it
// shows the instructions that led to the earlier machine.
PastStepProc ReplayStep() {
    if (!HistoryOn) return nullptr;
    ClearHistory();
    return &HistoryReplayStep;
}

bool GoTo(const PastMoment& moment, PastRunInfo* info) {
    ForgetCallFrames();
    return PastGoTo(moment, ReplayStep(), info);
}

// The search: the last step before SearchLimit after which a stop would have hit.
std::uint64_t SearchLimit;
std::uint64_t HitStep;
bool Hit;
StopReport HitStop;

int SearchStep() {
    BeforeStep();
    CpuStep();
    // MachineSteps counts this step once it returns.
    const std::uint64_t after = MachineSteps + 1;
    if (StopAfterStep() && after < SearchLimit) {
        Hit = true;
        HitStep = after;
        HitStop = LastStop;
    }
    // The waiting steps up to the stretch's end touch no memory and leave PC where it is: each
    // stops only if a breakpoint is there, so the last of them (before the limit) is the hit.
    if (!WaitFlag || !OnlyWaiting() || after >= PastStretchEnd) return 1;
    const std::uint64_t last = std::min(PastStretchEnd, SearchLimit - 1);
    if (last > after && StopAfterStep()) {
        Hit = true;
        HitStep = last;
        HitStop = LastStop;
    }
    return static_cast<int>(std::min<std::uint64_t>(PastStretchEnd - MachineSteps, INT_MAX));
}

// The count of instructions: the steps of a stretch that ran an instruction or entered an
// interrupt, by the moment before each (a step that starts and ends waiting ran nothing).
std::vector<std::uint64_t> RanFrom;

int CountingStep() {
    const bool waiting = WaitFlag;
    const std::uint64_t before = MachineSteps;
    CpuStep();
    if (!(waiting && WaitFlag) && before < SearchLimit) RanFrom.push_back(before);
    return 1;
}

} // namespace

bool StepBackInstructions(std::uint64_t n, PastRunInfo* info) {
    if (!PastRecording || n == 0) return n == 0;
    const PastMoment now = PastNow();
    SearchLimit = now.step;
    // Newest stretch first, until the stretches seen hold n instructions.
    std::optional<std::uint64_t> target;
    std::uint64_t wanted = n;
    PastMoment end = now;
    for (std::size_t k = PastSnapshotCount(); k-- > 0 && !target;) {
        const PastMoment from = PastSnapshotMoment(k);
        if (from.step > end.step || from.entry > end.entry) continue;
        RanFrom.clear();
        PastReplay(k, end, &CountingStep);
        if (RanFrom.size() >= wanted)
            target = RanFrom[RanFrom.size() - wanted];
        else
            wanted -= RanFrom.size();
        end = from;
    }
    RanFrom = {};
    PastMoment moment;
    if (target && PastMomentAt(*target, true, moment) && GoTo(moment, info)) return true;
    GoTo(now, nullptr); // back where it stood
    return false;
}

bool StepBackSteps(std::uint64_t k, bool withLaterInput, PastRunInfo* info) {
    const std::uint64_t now = PastNow().step;
    if (!PastRecording || k > now) return false;
    PastMoment moment;
    if (!PastMomentAt(now - k, withLaterInput, moment)) return false;
    return GoTo(moment, info);
}

RewindResult BackToBreakpoint() {
    if (!PastRecording) return RewindResult::NotKept;
    CancelRunStops();
    if (!StopsArmed) return RewindResult::NoStops;
    const PastMoment now = PastNow();
    SearchLimit = now.step;
    Hit = false;
    const StopReport lastStop = LastStop;
    // Newest stretch first: from each snapshot to the next one (the last to now), until one
    // holds a hit; its last hit is the one wanted.
    PastMoment end = now;
    for (std::size_t k = PastSnapshotCount(); k-- > 0 && !Hit;) {
        const PastMoment from = PastSnapshotMoment(k);
        if (from.step > end.step || from.entry > end.entry) continue;
        {
            const WatchArming armed;
            PastReplay(k, end, &SearchStep);
        }
        LastWatchHit.hit = false;
        end = from;
    }
    PastMoment moment;
    if (Hit && PastMomentAt(HitStep, false, moment) && GoTo(moment, nullptr)) {
        LastStop = HitStop;
        return RewindResult::Done;
    }
    GoTo(now, nullptr); // back where it stood
    LastStop = lastStop;
    return RewindResult::NoHit;
}

std::string RewindText(RewindResult result) {
    switch (result) {
    case RewindResult::Done:
        return "Back at: " + StopText(LastStop);
    case RewindResult::NotKept:
        return "No past is kept";
    case RewindResult::NoStops:
        return "No breakpoint or watchpoint is set";
    case RewindResult::NoHit:
        return "No breakpoint or watchpoint hit in the kept past";
    }
    return {};
}

} // namespace ravo
