// The one way a front end drives the machine. The window, ravo-run, the page and scripts open
// the machine on a run folder, arm what a run needs inside a scope that puts everything back
// when it ends, run for a time or a number of steps, save and load states, step back, and read
// and write memory and registers, all through here; none of them sets the core's globals itself.
// Toolkit-free.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "debugger/Breakpoints.h"
#include "frontend/Session.h"
#include "frontend/StateFile.h"
#include "frontend/Typing.h"
#include "machine/Host.h"
#include "processor/cpu.h"

namespace ravo {

// ---------------------------------------------------------------------------------------------
// Opening and closing

// The folder the machine's files are read from and written to (empty: the working directory).
void UseRunFolder(const std::string& folder);

// The session from the folder's files: settings, ROM images, the machine reset, every timer at
// the start of its interval, a new kept past. The window does it in two halves: the files when
// it is made (PrepareMachine), the rest when it is first shown (StartMachine).
// With alignSecond the clock's first second ends when the host's does, so that the seconds shown
// change with the host's (a front end on the host's real clock).
void OpenMachine(bool alignSecond = false);
void PrepareMachine();
void StartMachine(bool alignSecond = false);
// The same with the machine, the run controls and the timers of a state read whole before
// (ReadState), in place of the reset.
void OpenMachine(const SessionState& state);
// The reset key: the devices and the processor reset, RAM kept; the kept past starts again.
void PressReset(bool alignSecond = false);
// The run ticks run nothing until the debugger lets the machine go on (a stop with no debug
// window to show, a window closing).
void StopRun();
// The machine stops and its devices shut down (the clock image written unless files are not
// saved); a modified ROM is offered for saving.
void CloseMachine();

// ---------------------------------------------------------------------------------------------
// Arming a run

// Remembers everything the Arm procedures below set (and the host's seams, whether files are
// saved, the step the run tick takes, the stops) and puts it all back as it was when it ends,
// whichever way the run ends. A run of a few calls (ravo-run, a script's run) arms inside one; a
// front end whose one run lasts as long as it does (the window, the page) arms once at its start.
class RunScope {
  public:
    RunScope();
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

  private:
    HostSeams host_;
    bool saveFiles_, holdImageWrites_, historyOn_, namesShown_, keepPast_;
    std::string romImageFile_;
    int (*tickStep_)();
    StepObserverProc stepObserver_;
    std::int64_t stepBudget_;
    std::vector<Breakpoint> breakpoints_;
    std::vector<Watchpoint> watchpoints_;
};

using MessageProc = void (*)(const std::string& text, const std::string& path);
// Where warnings and errors about files go.
void ArmMessages(MessageProc warning, MessageProc error);
// What a stop shows (the debug window; none: the run just stops), and the dialog that asks where
// a modified ROM is saved (none: it is not saved).
void ArmDebugger(void (*show)());
void ArmRomSaveDialog(std::optional<std::string> (*ask)());
// The clock is set from this date and time at every machine reset, in place of the host's.
void ArmClock(const HostDateTime& fixed);
// The ROM image for 0x8000..0xFEFF is read from path in place of the folder's rom.bin.
void ArmRomImage(const std::string& path);
// False: the folder's files are read but none is written (cartridge writes stay in memory).
void ArmSaveFiles(bool save);
// The window's history of the last instructions.
void ArmHistory(bool on);
// Names of the folder's symbol files in listings, traces and histories.
void ArmNames(bool on);
// Keeps the machine's past, so that the run can be stepped back: turned on, from now on (and
// from every OpenMachine and PressReset); off, the kept past is dropped at once. With
// holdImageWrites (and files saved), the machine's cartridge writes wait in memory until
// StepBackBy or EndHeldWrites decides which bytes the images get, so that nothing reaches the
// folder if the run is not ended that way.
void ArmPast(bool keep, bool holdImageWrites = false);
// The run stops at the first breakpoint or watchpoint hit (LastStop says which). True when any
// is set.
bool ArmStops(const std::vector<Word>& breakpoints, const std::vector<Watchpoint>& watchpoints);
// A line for each instruction and interrupt entry the run executes goes to file (null: none).
void ArmTrace(std::FILE* file);
// The last count instructions with the registers each left, and interrupt entries (0: none
// kept), for RecordedLines.
void ArmRecord(std::uint64_t count);
// Coverage (the address of each instruction executed) and the profile (steps per word, waits,
// interrupt entries) kept from now on, for CoverageLines and ProfileLines; one switched on
// starts empty, one switched off keeps what it has. Off, the step is the one it would be without them.
void ArmCoverage(bool coverage, bool profile);

// ---------------------------------------------------------------------------------------------
// Running

// Steps alone, without the timers: up to n, ending at the first stop. The steps taken.
std::uint64_t RunSteps(std::uint64_t n);

// A key of the machine's keyboard going down, or the held key let go, at a moment of machine
// time counted from the start of a RunFor.
struct KeyMoment {
    std::uint64_t when;
    bool press;
    InputKey key;
};

// The moments of keys typed one after another from start on: each held keyMs, then as long a gap.
std::vector<KeyMoment> TypedKeyMoments(const std::vector<InputKey>& keys, std::uint64_t start,
                                       std::uint32_t keyMs);

// Machine time passes by ms with the session's timers, the keys going down and up at their
// moments (before the timers due at the same moment), and the timers due at the end fired. With
// steps, the run ends at the step that spends the last of them (a run tick it cuts short is owed
// to the next run, and a saved state keeps it); a tick owed from before is finished first. With
// stops armed, the run ends at the first stop. Returns the machine time that passed: ms, or with
// stops armed up to the end of the run tick that stopped.
std::uint64_t RunFor(std::uint64_t ms, const std::vector<KeyMoment>& keys = {},
            std::optional<std::uint64_t> steps = std::nullopt);

// Time passes by ms as a front end's clock sees it: every timer that falls due before the end
// fires; one due exactly at the end waits for the next call or FireDue.
void PassTime(std::uint64_t ms);
void FireDue();

// Paused, nothing runs: time passes for no timer, and letting go resumes exactly where it stood.
void Pause(bool paused);
bool Paused();

// ---------------------------------------------------------------------------------------------
// Going back

// The machine as it was k steps before now (right after that step), with the timers and the run
// tick as they were; held cartridge writes are then written as they were at that moment. False,
// and nothing changes, when the kept past does not reach so far.
bool StepBackBy(std::uint64_t k);
// How many steps the kept past reaches back.
std::uint64_t KeptSteps();
// A run that keeps the past ends without going back: held cartridge writes are written as they
// stand (write) or dropped with the files left as they were (!write).
void EndHeldWrites(bool write);

// ---------------------------------------------------------------------------------------------
// Saved states (docs/state-format.md)

// Reads and checks a whole state file without changing anything.
bool ReadState(const std::string& path, SessionState& state, std::string& error);
// Saves the session as it stands: a new file beside path, renamed over it.
bool SaveState(const std::string& path, std::string& error);
// Reads, checks and puts a state into the running session; nothing changes when it is refused.
bool LoadState(const std::string& path, std::string& error);

// The same for a front end that keeps and compresses the file by its own means (the page): the
// session as a body of uncompressed sections (false with error when the machine holds something
// a state cannot), and a body decoded, checked and put into the session (nothing changes when
// it is refused). WrapStateBody and CheckStateFile (StateFile.h) make and take the file around it.
bool StateBody(std::vector<Byte>& body, std::string& error);
bool LoadStateBody(const Byte* body, std::size_t size, std::string& error);

// ---------------------------------------------------------------------------------------------
// Memory and registers, as the debugger sees them

// A byte or word (its two bytes from address on, at any address) as the processor would read
// it, without any device noticing: a device register reads as 0xFF.
Byte ReadByte(Word address);
Word ReadWord(Word address);
// Writes RAM, or the ROM image where the memory map shows it (the ROM then counts as modified);
// elsewhere nothing. The kept past notes the edit.
void WriteByte(Word address, Byte value);
void WriteWord(Word address, Word value);
// R0..R5, SP, PC as 0..7, and the PSW as 8. SP and PC stay even.
Word ReadRegister(unsigned r);
void WriteRegister(unsigned r, Word value);
inline constexpr unsigned PswRegister = 8;

// ---------------------------------------------------------------------------------------------
// Lines for people

// "R0=xxxx R1=xxxx R2=xxxx R3=xxxx R4=xxxx R5=xxxx SP=xxxx PC=xxxx PSW=xxxx"
std::string RegsLine();

// Where a trace or history line's instruction is: "NAME:" while names are shown and pc has
// one, otherwise four hexadecimal digits.
std::string TraceAddress(Word pc);

// The instruction at pc, held in words, as a trace line starts: its address and the
// instruction (padded to the registers' column).
std::string InstructionLine(Word pc, const std::array<Word, 3>& words);

// One trace line: the instruction at pc, held in words, and the registers and PSW as it left
// them; or, for an interrupt entry, its vector.
std::string TraceLine(Word pc, const std::array<Word, 3>& words);
std::string InterruptTraceLine(Word pc, Word vector);

// The instructions and interrupt entries ArmRecord kept, oldest first, at most count of the
// last ones, as the trace writes them: address, disassembly and the registers each left, or
// the interrupt's line.
std::vector<std::string> RecordedLines(std::uint64_t count);

} // namespace ravo
