#include "frontend/Driver.h"

#include <algorithm>

#include "debugger/History.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Rewind.h"
#include "debugger/Symbols.h"
#include "frontend/DriverSteps.h"
#include "frontend/Face.h"
#include "machine/Keyboard.h"
#include "machine/Past.h"
#include "machine/Smp.h"

namespace ravo {

namespace {

HostDateTime FixedTime;
HostDateTime FixedHostTime() { return FixedTime; }

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening and closing

void UseRunFolder(const std::string& folder) { WorkDir = folder; }

void OpenMachine(bool alignSecond) {
    PrepareMachine();
    StartMachine(alignSecond);
}

void PrepareMachine() {
    TickStepsLeft = 0;
    SessionLoad();
}

void StartMachine(bool alignSecond) {
    SessionStart();
    if (alignSecond) AlignSecondTimer(SystemMsIntoSecond());
}

void OpenMachine(const SessionState& state) {
    TickStepsLeft = 0;
    SessionLoad();
    SessionStartFromState(state);
}

void PressReset(bool alignSecond) {
    MachineReset();
    // The clock was set from the host's time again: its seconds follow the host's again.
    if (alignSecond) AlignSecondTimer(SystemMsIntoSecond());
    BeginPast();
}

void StopRun() { RunStopped = true; }

void CloseMachine() { SessionClose(); }

// ---------------------------------------------------------------------------------------------
// Arming a run

RunScope::RunScope()
    : host_(Host), saveFiles_(SaveFiles), holdImageWrites_(HoldImageWrites), historyOn_(HistoryOn),
      namesShown_(NamesShown()), keepPast_(KeepPast), romImageFile_(RomImageFile),
      tickStep_(TickStep), stepObserver_(StepObserver), stepBudget_(StepBudget),
      breakpoints_(Breakpoints), watchpoints_(Watchpoints) {}

RunScope::~RunScope() {
    DisarmRecording();
    // The stops as they were; any stop under way ends with the run.
    ClearStops();
    Breakpoints = breakpoints_;
    Watchpoints = watchpoints_;
    StopsChanged();
    Host = host_;
    SaveFiles = saveFiles_;
    HoldImageWrites = holdImageWrites_;
    HistoryOn = historyOn_;
    ShowNames(namesShown_);
    KeepPast = keepPast_;
    RomImageFile = romImageFile_;
    TickStep = tickStep_;
    StepObserver = stepObserver_;
    StepBudget = stepBudget_;
}

void ArmMessages(MessageProc warning, MessageProc error) {
    Host.Warning = warning;
    Host.Error = error;
}

void ArmDebugger(void (*show)()) { Host.ShowDebugger = show ? show : &StopRun; }

void ArmRomSaveDialog(std::optional<std::string> (*ask)()) {
    Host.AskRomFileName = ask ? ask : [] { return std::optional<std::string>(); };
}

void ArmRomImage(const std::string& path) { RomImageFile = path; }

void ArmClock(const HostDateTime& fixed) {
    FixedTime = fixed;
    Host.LocalTime = &FixedHostTime;
}

void ArmSaveFiles(bool save) { SaveFiles = save; }

void ArmHistory(bool on) { HistoryOn = on; }

void ArmNames(bool on) { ShowNames(on); }

void ArmPast(bool keep, bool holdImageWrites) {
    // Turned off, the kept past goes at once, with the memory it holds.
    if (!keep) PastClear();
    const bool begins = keep && !KeepPast;
    KeepPast = keep;
    HoldImageWrites = keep && holdImageWrites && SaveFiles;
    if (begins) BeginPast();
}

bool ArmStops(const std::vector<Word>& breakpoints, const std::vector<Watchpoint>& watchpoints) {
    ClearStops();
    for (Word a : breakpoints)
        if (!BreakpointAt(a)) ToggleBreakpoint(a);
    for (const Watchpoint& w : watchpoints) AddWatchpoint(w);
    LastStop = {};
    return StopsArmed;
}

// ---------------------------------------------------------------------------------------------
// Running

std::vector<KeyMoment> TypedKeyMoments(const std::vector<InputKey>& keys, std::uint64_t start,
                                       std::uint32_t keyMs) {
    std::vector<KeyMoment> moments;
    std::uint64_t when = start;
    for (const InputKey& key : keys) {
        moments.push_back({when, true, key});
        moments.push_back({when + keyMs, false, key});
        when += 2 * std::uint64_t{keyMs};
    }
    return moments;
}

std::uint64_t RunFor(std::uint64_t ms, const std::vector<KeyMoment>& keys,
                     std::optional<std::uint64_t> steps) {
    // With steps, a step budget ends the run at its last step, wherever that falls. A run tick
    // that a budget cut short before is finished first, at the moment it was cut.
    if (steps) StepBudget = static_cast<std::int64_t>(*steps);
    const auto spent = [] { return StepBudget == 0; };
    const auto stopped = [] { return LastStop.kind != StopKind::None; };
    if (!spent()) FinishRunTick();
    std::uint64_t now = 0;
    // A stop ends the run here too: no key goes down, no time passes after it.
    for (const KeyMoment& key : keys) {
        if (key.when > ms || spent() || stopped()) break;
        AdvanceTimers(key.when - now);
        now = key.when;
        if (spent() || stopped()) break;
        if (key.press)
            PressInputKey(key.key);
        else
            HostKeyUp();
    }
    if (StopsArmed) {
        // A run tick at a time, so that the run ends at the first stop.
        while (now < ms && !stopped() && !spent()) {
            const std::uint64_t slice = std::min<std::uint64_t>(10, ms - now);
            AdvanceTimers(slice);
            now += slice;
        }
        if (!stopped() && !spent()) FireDueTimers();
    } else {
        if (!spent()) AdvanceTimers(ms - now);
        if (!spent()) FireDueTimers();
        now = ms;
    }
    StepBudget = NoStepBudget;
    return now;
}

void PassTime(std::uint64_t ms) { AdvanceTimers(ms); }

void FireDue() { FireDueTimers(); }

void Pause(bool paused) { SessionPaused = paused; }

bool Paused() { return SessionPaused; }

// ---------------------------------------------------------------------------------------------
// Going back

bool StepBackBy(std::uint64_t k) {
    PastRunInfo info;
    if (!StepBackSteps(k, false, &info)) return false;
    ApplyPastRunInfo(info);
    EndHeldWrites(true);
    return true;
}

std::uint64_t KeptSteps() { return MachineSteps - PastOldestStep(); }

void EndHeldWrites(bool write) {
    if (write)
        SmpWriteHeld();
    else
        SaveFiles = false; // the copies go with the slots; the clock image is not written either
    HoldImageWrites = false;
}

// ---------------------------------------------------------------------------------------------
// Saved states

bool ReadState(const std::string& path, SessionState& state, std::string& error) {
    return ReadStateFile(path, state, error);
}

bool SaveState(const std::string& path, std::string& error) { return SaveStateFile(path, error); }

bool LoadState(const std::string& path, std::string& error) { return LoadStateFile(path, error); }

bool StateBody(std::vector<Byte>& body, std::string& error) {
    SessionState s;
    if (!GatherState(s, error)) return false;
    body = EncodeStateBody(s);
    return true;
}

bool LoadStateBody(const Byte* body, std::size_t size, std::string& error) {
    SessionState s;
    if (!DecodeStateBody(body, size, s, error)) return false;
    ApplyState(s);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Memory and registers

Byte ReadByte(Word address) { return PeekByte(address); }

Word ReadWord(Word address) { return PeekWord(address); }

namespace {

// The byte ReadByte shows: RAM where the processor may read it, ROM where the map shows it;
// nothing elsewhere (a device register, an address with nothing behind it).
Byte* WritableByte(Word address) {
    if (CanRead(address)) return InRam(address) ? &Ram[address] : nullptr;
    if (RomVisible(address) && InRom(address)) {
        RomModified = true;
        return &Rom[address - RomBase];
    }
    return nullptr;
}

} // namespace

void WriteByte(Word address, Byte value) {
    if (Byte* cell = WritableByte(address)) {
        *cell = value;
        if (PastRecording) PastNoteEdit();
    }
}

void WriteWord(Word address, Word value) {
    // The two bytes ReadWord reads, even at an odd address.
    Byte* low = WritableByte(address);
    Byte* high = WritableByte(static_cast<Word>(address + 1));
    if (low) *low = static_cast<Byte>(value);
    if (high) *high = static_cast<Byte>(value >> 8);
    if ((low || high) && PastRecording) PastNoteEdit();
}

Word ReadRegister(unsigned r) {
    if (r == PswRegister) return static_cast<Word>(PSW);
    return r < 8 ? static_cast<Word>(Regs[r]) : Word{0};
}

void WriteRegister(unsigned r, Word value) {
    if (r == PswRegister)
        PSW = value;
    else if (r >= SP && r < 8)
        Regs[r] = static_cast<Word>(value & 0xFFFE);
    else if (r < SP)
        Regs[r] = value;
    else
        return;
    if (PastRecording) PastNoteEdit();
}

} // namespace ravo
