// The debugger's stops beyond the single breakpoint and the counted trace: any number of PC
// breakpoints, watchpoints on address ranges, step over, step out and run to an address, with
// the list kept in the folder's "ravo-breakpoints.txt". Toolkit-free: the debug window, the run
// tick and the headless runner all go through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/Expr.h"
#include "machine/Def.h"
#include "processor/cpu.h"
#include "machine/Types.h"
#include "machine/Watch.h"

namespace ravo {

// ---------------------------------------------------------------------------------------------
// The lists

// What a breakpoint or watchpoint does when it is hit, beyond stopping: a condition (it stops
// only while the condition is true), a count (it stops on every count-th hit that meets the
// condition, counting again from there) and a log text (it prints a line and goes on instead of
// stopping). All are looked at only when the stop's address is hit.
struct StopAction {
    std::optional<Expr> condition;
    std::uint32_t count = 0; // 0 and 1: every hit
    std::uint32_t hits = 0;  // the hits met since the last stop or log line
    std::optional<std::string> log;
    bool Plain() const { return !condition && count <= 1 && !log; }
};

struct Breakpoint {
    Word address;
    bool enabled = true;
    StopAction action{};
};

enum class WatchAccess { Read, Write, ReadWrite };

struct Watchpoint {
    Word low;
    Word high; // inclusive, not below low
    WatchAccess access = WatchAccess::Write;
    bool enabled = true;
    StopAction action{};
};

inline std::vector<Breakpoint> Breakpoints; // in ascending address order, one per address
inline std::vector<Watchpoint> Watchpoints; // in the order they were added

// True while the run tick must look at each step: an enabled breakpoint or watchpoint, or a
// step over, step out or run to here under way. False costs the run tick nothing.
inline bool StopsArmed;

// Adds a breakpoint at address, or removes the one there. Returns whether one is there now.
bool ToggleBreakpoint(Word address);
void RemoveBreakpoint(std::size_t index);
void EnableBreakpoint(std::size_t index, bool enabled);
// The breakpoint at address, or null.
const Breakpoint* BreakpointAt(Word address);

// Sets a breakpoint at address that does what action says (one there already takes action).
void SetBreakpoint(Word address, StopAction action);

// Adds a watchpoint (an existing one with the same range and access is not doubled, but takes the
// new one's action); false when
// MaxWatches are already set.
bool AddWatchpoint(const Watchpoint& w);
void RemoveWatchpoint(std::size_t index);
void EnableWatchpoint(std::size_t index, bool enabled);

// Removes every breakpoint and watchpoint and any stop under way.
void ClearStops();

// Hands the enabled watchpoints to the bus and recomputes StopsArmed; every change of the lists
// above ends here.
void StopsChanged();

// ---------------------------------------------------------------------------------------------
// Text forms (addresses in hexadecimal, upper case, whatever the Radix)

// "1234", "1234-12FF", with ":r", ":w" or ":rw" after it (":w" when nothing is given). With
// names, an end may also be a name of Names (text that reads as hexadecimal stays a number).
std::optional<Watchpoint> ParseWatch(std::string_view text, bool names = false);
std::optional<Word> ParseHexAddress(std::string_view text);

// The line without the blanks around it (a CR at its end too), and its blank-separated words:
// the small reading steps of this debugger's text files.
std::string_view Trim(std::string_view s);
std::vector<std::string_view> Words(std::string_view line);

// The strip's field: "ADDR" or "ADDR-ADDR" in the Radix, with the access "r", "w" or "rw"; an
// ADDR may be a name of Names where it is no number.
std::optional<Watchpoint> ParseWatchInRadix(std::string_view text, std::string_view access);

// Reads " if EXPR", " count N" and " log \"TEXT\"", each at most once and in any order, from
// text (the rest of a console line or of a line of the file): EXPR has no blanks or stands in
// parentheses; N is 1 to 1000000000; in TEXT, \" is a quote and \\ a backslash, and each {EXPR}
// is replaced by its value when the line is printed. False with error on a fault.
bool ParseStopAction(std::string_view text, StopAction& action, std::string& error);

// The same from the runner's ",if=EXPR,count=N,log=TEXT" after the address or range of --break
// or --watch: log= comes last and takes the rest, commas included. text is cut to what comes
// before the first comma.
bool ParseOptionAction(std::string_view& text, StopAction& action, std::string& error);

// Checks the {EXPR} parts of a log text.
bool CheckLogText(std::string_view text, std::string& error);

// The log text with each {EXPR} replaced by its value (four hexadecimal digits; "????" when it
// cannot be evaluated).
std::string ExpandLogText(std::string_view text);

// " if EXPR count N log \"TEXT\"" as ParseStopAction reads it back; empty for a plain stop.
std::string StopActionText(const StopAction& action);

// The three parts of an action as the strip's columns edit them, one at a time.
enum class StopField { Condition, Count, Log };

// A part as its column shows it: the condition's text, the count (empty for every hit), the log
// text (empty for none).
std::string StopFieldText(const StopAction& action, StopField field);

// Sets a part from what was typed in its column; empty text takes it away. The count of hits
// met starts again. False with error (the one message, pointing at the character for an
// expression) and the action untouched when the text is no such part.
bool SetStopField(StopAction& action, StopField field, std::string_view text, std::string& error);

// Log lines ("log: TEXT") go to LogLineSink when one is set, otherwise they collect in LogLines
// (the newest LogLinesMax of them) until someone takes them.
inline void (*LogLineSink)(const std::string& line);
inline std::vector<std::string> LogLines;
inline constexpr std::size_t LogLinesMax = 1000;

// "r", "w", "rw".
const char* AccessText(WatchAccess access);

// "1234" or "1234-12FF", then " w" and so on: a watchpoint as the strip and the file show it.
std::string WatchText(const Watchpoint& w);

// ---------------------------------------------------------------------------------------------
// The file "ravo-breakpoints.txt" of the working folder: a first line "ravo-breakpoints 2", then
// one stop a line: "break ADDR", "watch ADDR[-ADDR] r|w|rw", either followed by " off" when it
// is disabled and then by its action as StopActionText writes it. Blank lines and lines
// starting with "#" are skipped. Lists without any action are written as version 1 (the same
// lines, no actions), which older builds read; both versions are read.

inline constexpr const char* BreakpointsFileName = "ravo-breakpoints.txt";

// The file's text for the lists as they are.
std::string BreakpointsText();

// Parses a whole file's text into the lists given; nothing changes on failure, which says the
// line that failed in error.
bool ParseBreakpointsText(std::string_view text, std::vector<Breakpoint>& breakpoints,
                          std::vector<Watchpoint>& watchpoints, std::string& error);

// The largest file read (2 MiB): a breakpoint at every address, disabled, and every watchpoint,
// with room to spare. A larger file is refused whole, never read in part.
inline constexpr std::size_t BreakpointsFileMax = std::size_t{2} << 20;

// Set when the folder's file exists but could not be read whole (unreadable, too large, not a
// file, damaged): it is kept as it is, and no save replaces it until the person removes it.
inline bool BreakpointsFileKept = false;

// Loads the folder's file into the lists, if there is one; a file that cannot be read or does
// not parse leaves the lists empty, says why through the host's warning and is kept (see
// BreakpointsFileKept). Returns whether it loaded.
bool LoadBreakpointsFile();
// Writes the lists beside the old file and renames it over it; false with error on failure, and
// while a file that could not be read is kept.
bool SaveBreakpointsFile(std::string& error);

// ---------------------------------------------------------------------------------------------
// Running to a stop

// WaitEnd: the wait after a WAIT ended (a step on a waiting processor); TimeLimit: a bounded run
// used up its time without a stop.
enum class StopKind { None, Breakpoint, Watchpoint, StepOver, StepOut, RunTo, WaitEnd, TimeLimit };

struct StopReport {
    StopKind kind = StopKind::None;
    Word address = 0; // the breakpoint, the run-to address, the watched access's lowest address
    WatchHit watch{}; // for a watchpoint
    Word newValue = 0;
};

// Why the last run ended, for the window and the runner.
inline StopReport LastStop;

// "breakpoint 1234" ("breakpoint 1234 (NAME)" while names are shown and it has one),
// "watchpoint 0200 write 0012->0034 at PC F602", "watchpoint 0200 read at PC
// F602", "watchpoint 00C0 read by the interrupt through 00C0 at PC 8082" (an access of an
// interrupt or trap entry, PC where it came in), "step over", "step out", "run to 1234", "wait
// ended", "time limit": the runner prints it after "stopped: ".
std::string StopText(const StopReport& stop);

// Sets the processor's step observer for the run's own steps (the trace's, the record's). While
// step out or the call stack listens to the processor, theirs stays in front and passes each
// event on to this one.
void SetRunObserver(StepObserverProc observer);

// Whether the instruction word is one that step over runs through (JSR, EMT, TRAP, IOT, BPT and
// WAIT): it comes back to the instruction after it.
bool StepsOver(Word instruction);

// Step over the instruction at PC. True: a run is set up (the window hides and the run loop
// runs until PC reaches the next instruction at the same or a higher SP); false: the
// instruction is an ordinary one and the caller single-steps instead. On a waiting processor
// (PC already after the WAIT) the run goes on until the wait has ended and the handler of the
// interrupt that ended it has returned (after the WAIT, or after the instructions that let a
// held-back request in).
bool StartStepOver();
// A step on a waiting processor: runs until the wait has ended and the interrupt is entered, at
// the first instruction of its handler.
void StartWaitEnd();
// Step out: runs until the current subroutine or handler returns. From here on each JSR and
// each interrupt or trap entry opens a level and each RTS, RTI or RTT closes one; the run stops
// after the return that closes a level opened before, on the caller's next instruction.
void StartStepOut();
// Run to here: runs until PC reaches address.
void StartRunTo(Word address);
// The window was shown (F3 or a stop): no stop is under way any more.
void CancelRunStops();

// The enabled breakpoints as one bit per address, for the test after each step.
inline std::uint8_t BreakMap[0x10000 / 8];
// A step over, step out or run to here is under way, or the call stack is followed: every step
// goes to the full check.
inline bool RunStopPending;

// Called before each step while StopsArmed: notes where the step starts.
inline void BeforeStep() {
    WatchStepPc = static_cast<Word>(Regs[PC]);
    LastWatchHit.hit = false;
}

// What StopAfterStep does when something may have hit.
bool StopAfterStepCheck();

// Called after each step while StopsArmed: true when the run is to stop here; LastStop says why.
// Most steps hit nothing, which a look at two flags and a bit tells.
inline bool StopAfterStep() {
    const Word pc = static_cast<Word>(Regs[PC]);
    if (!LastWatchHit.hit && !RunStopPending && !(BreakMap[pc >> 3] & (1u << (pc & 7))))
        return false;
    return StopAfterStepCheck();
}

// One step of the debug window's single step, with watchpoints armed: true when one hit (then
// LastStop tells it).
bool SingleStepWatched();

// While it lives, watchpoints count the processor's accesses.
struct WatchArming {
    WatchArming() { WatchArmed = BusWatchCount > 0; }
    ~WatchArming() { WatchArmed = false; }
    WatchArming(const WatchArming&) = delete;
    WatchArming& operator=(const WatchArming&) = delete;
};

// ---------------------------------------------------------------------------------------------
// The debug window's cursor row and the margin beside the listing

inline int CursorRow = 0; // row of the disassembly listing

// The address listed in row (disassembling from ListTop as the panel does), or none below the
// listing's end.
std::optional<Word> ListRowAddress(int row);

// The row that lists address, if it is on the page of rows.
std::optional<int> ListRowOf(Word address, int rows);

// The window opens: the cursor on the row of PC (row 0 when PC is not on the page).
void CursorToPc(int rows);

// Ctrl+Up (-1) and Ctrl+Down (+1): the cursor moves a row, and the listing scrolls by a word at
// the top or by the first instruction at the bottom when it would leave the page.
void MoveCursor(int delta, int rows);

// A click in the margin at row: the cursor moves there; with Ctrl the breakpoint at its address
// is toggled as well. False when the row is below the listing.
bool MarginClick(int row, bool control, int rows);

// What the margin shows in each row.
struct MarginMark {
    int row;
    bool cursor;
    bool breakpoint;
    bool enabled; // of the breakpoint
    bool pc = false; // the row of the instruction that runs next
    bool covered = false; // executed while coverage is kept
};
std::vector<MarginMark> MarginMarks(int rows);

// The rows of the strip's lists: the address and what is there (the actions stand in columns
// of their own, StopFieldText).
std::vector<std::string> BreakpointRows();
std::vector<std::string> WatchpointRows();

} // namespace ravo
