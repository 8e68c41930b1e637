#include "frontend/Session.h"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <vector>
#include <sys/stat.h>

#include "debugger/CallStack.h"
#include "debugger/History.h"
#include "frontend/KeyHold.h"
#include "frontend/Typing.h"
#include "machine/HostFile.h"
#include "machine/IniFile.h"
#include "machine/IoSystem.h"
#include "machine/Keyboard.h"
#include "machine/Lcd.h"
#include "machine/Rtc.h"
#include "machine/StateArchive.h"
#include "machine/SysCon.h"
#include "processor/cpu.h"

namespace ravo {

namespace {

struct RomImage {
    const char* name;
    Word address;
    std::size_t maxBytes;
    bool warnWhenMissing;
};

constexpr RomImage RomImages[] = {
    {"romt.bin", 0x4000, 0x4000, false},
    {"rom.bin", 0x8000, 0x7F00, true},
};

constexpr Word SavedRomAddress = 0x8000;
constexpr std::size_t SavedRomBytes = 0x7F00;

constexpr std::uint32_t RunTickMs = 10;
constexpr std::uint32_t SecondMs = 1000;
constexpr std::uint32_t RefreshMs = 32;

std::uint32_t RtcTimerHandler() { return static_cast<std::uint32_t>(RtcTimerTick()); }

std::uint32_t SecTimerHandler() {
    RtcSecond();
    return SecondMs;
}

// Set while the run timer's handler runs: the timer then starts its next interval as the tick
// ends, which is how a moment inside the tick sees it.
bool InRunTimer;

std::uint32_t RunTimerHandler() {
    // A paste and a key's least hold wait while the machine stands still, so that no key is lost.
    const bool runs = !RunStopped && RunDelay == 0;
    if (runs) AdvancePaste(RunTickMs);
    InRunTimer = true;
    OnRunTimer();
    InRunTimer = false;
    // After the tick's steps: a key that went down before them has been seen for the whole tick.
    if (runs) AdvanceKeyHolds(RunTickMs);
    return RunTickMs;
}

static_assert(2 * SessionTimerCount <= std::tuple_size_v<decltype(PastRunInfo::timers)>);

PastRunInfo SessionRunInfo(int plannedSteps) {
    PastRunInfo info;
    for (int t = 0; t < SessionTimerCount; ++t) {
        info.timers[static_cast<std::size_t>(t)] = TimerInterval[t];
        info.timers[static_cast<std::size_t>(SessionTimerCount + t)] = TimerElapsed[t];
    }
    if (InRunTimer) {
        info.timers[RunTimerId] = RunTickMs;
        info.timers[SessionTimerCount + RunTimerId] = 0;
    }
    info.plannedSteps = plannedSteps;
    return info;
}

std::uint32_t RefreshTimerHandler() {
    PaintLcd(SessionLcd);
    return RefreshMs;
}

// The messages of a machine reset, held until the reset is whole: a message box runs an event
// loop of its own, in which the timers would run the machine half reset.
struct HeldMessage {
    bool error;
    std::string text, path;
};
std::vector<HeldMessage> Held;

void HoldWarning(const std::string& text, const std::string& path) {
    Held.push_back({false, text, path});
}
void HoldError(const std::string& text, const std::string& path) {
    Held.push_back({true, text, path});
}

// The interval a timer waits for before it fires again: never none, so that virtual time moves.
std::uint32_t Remaining(int t) {
    const std::uint32_t interval = std::max<std::uint32_t>(TimerInterval[t], 1);
    return TimerElapsed[t] >= interval ? 0 : interval - TimerElapsed[t];
}

} // namespace

const SessionTimer SessionTimers[SessionTimerCount] = {
    {"RtcTimer", RtcIdleInterval, &RtcTimerHandler},
    {"SecTimer", SecondMs, &SecTimerHandler},
    {"RunTimer", RunTickMs, &RunTimerHandler},
    {"RefreshTimer", RefreshMs, &RefreshTimerHandler},
};

LcdPixels SessionLcd;

namespace {

constexpr StateRange RunControlRange(std::int64_t lowest) {
    return {.low = lowest, .refusal = "its run controls are out of range"};
}
constexpr StateRange Delays = RunControlRange(0), Counts = RunControlRange(-1);
constexpr std::uint32_t MaxTimerInterval = 3600000;

} // namespace

// The run controls that decide what the machine does next, and the steps left of a run tick
// that a step budget cut short: a load finishes that tick before time goes on.
void RunState(StateArchive& a) {
    a.I32("RunDelay", RunDelay, &Delays);
    a.I32("StepCount", StepCount, &Counts);
    a.I32("BreakPoint", BreakPoint, &Counts);
    a.I32("TickStepsLeft", TickStepsLeft, &Delays);
}

// Each timer's interval and how far it is into it. A timer a driver left overdue is saved as due
// now.
void TimeState(StateArchive& a) {
    a.Each("per timer (RtcTimer, SecTimer, RunTimer, RefreshTimer)", SessionTimerCount,
           [&](unsigned t) {
               const std::uint32_t interval = a.U32("TimerInterval", TimerInterval[t]);
               const auto phase = [&] {
                   return std::string("the phase of ") + SessionTimers[t].name + " is out of range";
               };
               a.Require(interval >= 1 && interval <= MaxTimerInterval, "1 to 3600000 ms", phase);
               const std::uint32_t elapsed =
                   a.U32("TimerElapsed", TimerElapsed[t], nullptr, TimerInterval[t]);
               a.Require(elapsed <= interval, "at most the interval", phase);
           });
}

Word AdjustRamSize(Word value) {
    unsigned size = value;
    if (size < 0x4000) size = 0x4000;
    if (size > 0x8000) size = 0x8000;
    return static_cast<Word>((size + 15) & ~15u);
}

void LoadSettings() {
    const std::string path = WorkPath(SettingsFileName);
    std::string error;
    const std::string text = ReadIniText(path, &error);
    // The defaults stand in, but a person whose settings were not read should hear why.
    if (!error.empty())
        Host.Warning(std::string("Cannot read the file ") + SettingsFileName + ": " + error +
                         "; the settings are the defaults",
                     path);
    CpuSpeed = IniInteger(text, "Settings", "CpuSpeed", DefaultCpuSpeed);
    RamSize = static_cast<Word>(
        static_cast<std::uint32_t>(IniInteger(text, "Settings", "RamSize", DefaultRamSize)));
    SaveRom = IniInteger(text, "Debugger", "SaveRom", 0);
}

bool LoadRoms() {
    std::fill_n(Rom, RomLength, Byte{0xFF});
    for (const RomImage& image : RomImages) {
        const bool replaced = image.warnWhenMissing && !RomImageFile.empty();
        const std::string path = replaced ? RomImageFile : WorkPath(image.name);
        const std::string name = replaced ? path : std::string(image.name);
        if (!FileExists(path)) {
            // A folder, pipe or device by the name is never read, but it is no missing image.
            struct stat st {};
            if (image.warnWhenMissing || ::stat(path.c_str(), &st) == 0)
                Host.Warning("Failed to load the file " + name, path);
            continue;
        }
        std::string error;
        if (ReadFilePrefix(path, &Rom[image.address - RomBase], image.maxBytes, error) < 0) {
            Host.Error("Cannot read the file " + name + ": " + error, path);
            return false;
        }
    }
    return true;
}

void SessionLoad() {
    LoadSettings();
    SetRamSize(AdjustRamSize(RamSize));
    LoadRoms();
}

void SessionStart() {
    DropKeys(KeySource::Pointer);
    DropKeys(KeySource::Keyboard);
    ReleaseKeys();
    ResetRunControl();
    TickStepsLeft = 0;
    SessionLcd = LcdPixels();
    PrimeLcdPicture();
    MachineReset();
    StartTimers();
    BeginPast();
}

void NotePastRun(int n) {
    const PastRunInfo info = SessionRunInfo(CpuSpeed - n);
    PastNoteRun(&info);
}

void BeginPast() {
    const std::uint64_t second =
        static_cast<std::uint64_t>(std::max(CpuSpeed, 1)) * 1000 / RunTickMs;
    PastSnapshotSteps = std::clamp(second, std::min(PastMinSnapshotSteps, PastMaxSnapshotSteps),
                                   PastMaxSnapshotSteps);
    // A loaded state may hold a run tick cut short: the timeline's first moment owes its steps,
    // so that going back to it gives them back too.
    PastBegin(SessionRunInfo(TickStepsLeft));
}

void ApplyPastRunInfo(const PastRunInfo& info) {
    for (int t = 0; t < SessionTimerCount; ++t) {
        TimerInterval[t] = info.timers[static_cast<std::size_t>(t)];
        TimerElapsed[t] = info.timers[static_cast<std::size_t>(SessionTimerCount + t)];
    }
    const std::uint64_t end =
        info.atStep + static_cast<std::uint64_t>(std::max(info.plannedSteps, 0));
    TickStepsLeft = end > MachineSteps ? static_cast<int>(end - MachineSteps) : 0;
}

void SessionOpen() {
    SessionLoad();
    SessionStart();
}

void MachineReset() {
    ForgetCallFrames();
    const HostSeams host = Host;
    Host.Warning = &HoldWarning;
    Host.Error = &HoldError;
    LcdReset();
    SerialReset(); // opens the cartridge images again
    SysConReset();
    RtcReset(); // from the host's date and time
    CpuReset();
    Host.Warning = host.Warning;
    Host.Error = host.Error;
    std::vector<HeldMessage> messages;
    messages.swap(Held);
    for (const HeldMessage& m : messages) (m.error ? Host.Error : Host.Warning)(m.text, m.path);
}

namespace {

// Runs run with the step a run tick takes: the driver's own (TickStep), the one that keeps the
// history, or CpuStep. Every part of a tick chooses here, so that a tick cut short and finished
// later steps as an uncut one does.
template <class Run>
void WithTickStep(Run run) {
    if (TickStep)
        run(TickStep);
    else if (HistoryOn)
        run([] { return HistoryStep(); });
    else
        run([] { return CpuStep(); });
}

} // namespace

void OnRunTimer() {
    WithTickStep([](auto step) { RunTick(step); });
}

void FinishRunTick() {
    if (TickStepsLeft <= 0) return;
    const int n = CpuSpeed - std::min(TickStepsLeft, CpuSpeed);
    TickStepsLeft = 0;
    WithTickStep([n](auto step) { RunTickSteps(step, n); });
}

void StartTimers() {
    for (int t = 0; t < SessionTimerCount; ++t) {
        TimerInterval[t] = SessionTimers[t].intervalMs;
        TimerElapsed[t] = 0;
    }
}

std::uint32_t FireTimer(int timer) {
    if (SessionPaused) return TimerInterval[timer];
    TimerInterval[timer] = SessionTimers[timer].handler();
    TimerElapsed[timer] = 0;
    return TimerInterval[timer];
}

void AdvanceTimers(std::uint64_t ms) {
    if (SessionPaused) return;
    for (;;) {
        // The first timer to fall due; the table's first wins a tie.
        int next = 0;
        for (int t = 1; t < SessionTimerCount; ++t)
            if (Remaining(t) < Remaining(next)) next = t;
        const std::uint32_t wait = Remaining(next);
        if (wait >= ms) break;
        for (std::uint32_t& elapsed : TimerElapsed) elapsed += wait;
        ms -= wait;
        FireTimer(next);
        // A run with a step budget ends at the moment its last step was taken.
        if (StepBudget == 0) return;
    }
    for (std::uint32_t& elapsed : TimerElapsed) elapsed += static_cast<std::uint32_t>(ms);
}

void FireDueTimers() {
    for (int t = 0; t < SessionTimerCount; ++t)
        if (Remaining(t) == 0) FireTimer(t);
}

std::uint32_t TimerDueIn(int timer) { return Remaining(timer); }

void KeepTimerPhase(int timer, int remainingMs) {
    const std::uint32_t interval = TimerInterval[timer];
    const auto left = static_cast<std::uint32_t>(remainingMs);
    TimerElapsed[timer] = remainingMs < 0 || left >= interval ? 0 : interval - left;
}

void AlignSecondTimer(int msIntoSecond) {
    TimerElapsed[SecTimerId] = static_cast<std::uint32_t>(std::clamp(msIntoSecond, 0, 999));
}

int SystemMsIntoSecond() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() %
                            1000);
}

std::uint64_t RunFast(std::uint32_t budgetMs, std::uint64_t (*hostMs)()) {
    if (SessionPaused) return 0;
    const std::uint64_t start = hostMs();
    std::uint64_t ran = 0;
    do {
        AdvanceTimers(RunTickMs);
        ran += RunTickMs;
    } while (hostMs() - start < budgetMs);
    return ran;
}

std::uint64_t SteadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

void ShutDownDevices() {
    LcdClose();
    SysConClose();
    SerialClose(); // closes the cartridge images
    RtcSave();     // writes "rtc.bin"
}

bool WriteRomImage(const std::string& path, std::string& error) {
    return ReplaceFile(path, &Rom[SavedRomAddress - RomBase], SavedRomBytes, error);
}

void SaveModifiedRom() {
    if (SaveRom == 0 || !RomModified || !SaveFiles) return;
    const std::optional<std::string> path = Host.AskRomFileName();
    if (!path) return;
    std::string error;
    if (!WriteRomImage(*path, error)) Host.Warning("Failed to save the file " + *path, *path);
}

void SessionClose() {
    RunStopped = true;
    ShutDownDevices();
    SaveModifiedRom();
}

} // namespace ravo
