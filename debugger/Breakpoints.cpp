/*
 * Keeps the lists of breakpoints and watchpoints, their text and file forms, and the run stops
 * (step over, step out, wait end, run to) that end a run after a step. Every change to a list or
 * to the pending run stop goes through StopsChanged, which rebuilds what the bus and the run loop
 * look at: the watched ranges, the BreakMap bitmap, RunStopPending, StopsArmed and whether the
 * step observer is chained in. While step out, a wait or call tracking needs them, SeeStepOut
 * stands in front of any other step observer and records the step's interrupt, trap or wait.
 * StopAfterStepCheck then consumes that record once per step. The cursor and margin of the
 * disassembly list are also worked out here, walking instruction lengths from ListTop.
 */
#include "debugger/Breakpoints.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "debugger/CallStack.h"
#include "debugger/Coverage.h"
#include "debugger/Numbers.h"
#include "debugger/Panels.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Symbols.h"
#include "machine/Def.h"
#include "machine/Host.h"
#include "machine/HostFile.h"
#include "processor/cpu.h"

namespace ravo {

namespace {

// A step over, step out or run to here under way.
struct RunStop {
    // None means no run stop is under way; OtherStop then only looks at breakpoints.
    StopKind kind = StopKind::None;
    Word target = 0; // step over, run to: the PC to reach
    Word sp = 0;     // step over: at this SP or above
    // Kept as a signed count so that a return closing a level that was open before the step out
    // began drives it below zero, which is what ends it.
    int levels = 0;  // step out: calls and entries opened since it started, less those closed
    // A step over on a waiting processor: it stops when the handler of the interrupt that
    // follows the wait has returned, levels counting from that entry on.
    bool waitOver = false;
    // Only read when waitOver is set: false while the processor still waits, true from the
    // interrupt entry on.
    bool entered = false; // the interrupt has come
} Pending;

// Step out hears of interrupt and trap entries from the processor: while one is under way its
// observer stands in front of the one that was set (the trace's), which it passes them on to.
struct {
    // Set by each step event and cleared by whoever reads it, so one event is counted once; the
    // latest event of a step overwrites any earlier one.
    bool told;
    StepEvent event;
    Word vector;
} StepOutSeen;
// The observer displaced by SeeStepOut, put back when observing ends; events keep reaching it in
// the meantime.
StepObserverProc ObserverBehind;

// Records the event for the after-step check, then passes it on so the displaced observer misses
// nothing.
void SeeStepOut(StepEvent event, Word vector) {
    StepOutSeen = {true, event, vector};
    if (ObserverBehind) ObserverBehind(event, vector);
}

// Does nothing when already in the wanted state, so repeated calls from StopsChanged do not chain
// SeeStepOut behind itself. Clearing told on entry drops any event left from before.
void ObserveForStepOut(bool on) {
    const bool observing = StepObserver == &SeeStepOut;
    if (on && !observing) {
        ObserverBehind = StepObserver;
        StepObserver = &SeeStepOut;
        StepOutSeen.told = false;
    } else if (!on && observing) {
        StepObserver = ObserverBehind;
        ObserverBehind = nullptr;
    }
}

} // namespace

// While SeeStepOut is in front, a new observer goes behind it; replacing StepObserver directly
// would cut step out off from its events.
void SetRunObserver(StepObserverProc observer) {
    if (StepObserver == &SeeStepOut)
        ObserverBehind = observer;
    else
        StepObserver = observer;
}

namespace {

// JSR is 004RDD in octal; the mask keeps the opcode and drops the register and destination.
// Example: 0x09F7 & 0xFE00 = 0x0800. IsReturn takes RTS with any register (0x0080 to 0x0087), RTI
// (0x0002) and RTT (0x0006).
bool IsJsr(Word w) { return (w & 0xFE00) == 0x0800; }
// RTS, RTI, RTT.
bool IsReturn(Word w) { return (w & 0xFFF8) == 0x0080 || w == 0x0002 || w == 0x0006; }

// The levels the step just taken opened and closed; true when it closed one that stood when the
// step out started. A step enters an interrupt in place of an instruction, or runs one, which
// may end in a trap; a JSR through a register traps without calling.
bool LevelClosed(const decltype(StepOutSeen)& seen) {
    // A step spent waiting runs no instruction, so Opcode still holds an older one and must not be
    // counted.
    if (seen.told && seen.event == StepEvent::Waited) return false;
    // An interrupt entry takes the place of an instruction: it opens a level (its handler's return
    // closes it) and Opcode is not looked at.
    if (seen.told && seen.event == StepEvent::Interrupt) {
        ++Pending.levels;
        return false;
    }
    const bool trapped = seen.told && seen.event == StepEvent::Trap;
    // The instruction the step ran, whether or not it ended in a trap.
    const Word instruction = static_cast<Word>(Opcode);
    // A JSR that trapped through VecIllegal made no call, so it opens no level of its own; the
    // trap below opens one instead.
    if (IsJsr(instruction) && !(trapped && seen.vector == VecIllegal)) ++Pending.levels;
    // Example: step out started inside a subroutine, levels 0; a JSR makes it 1, its RTS 0, the
    // next RTS -1, and the stop comes.
    if (IsReturn(instruction) && --Pending.levels < 0) return true;
    // Counted after the return test, so a trap taken by the instruction opens a level for its
    // handler, whose RTI later closes it.
    if (trapped) ++Pending.levels;
    return false;
}

// Reads and clears in one go, so the same event never counts twice.
bool StepOutReturned() {
    const auto seen = StepOutSeen;
    StepOutSeen.told = false;
    return LevelClosed(seen);
}

// Whether the step just taken entered an interrupt.
bool InterruptEntered() {
    // Used by the wait-end stop; a trap or wait event is cleared without stopping.
    const auto seen = StepOutSeen;
    StepOutSeen.told = false;
    return seen.told && seen.event == StepEvent::Interrupt;
}

// A step over on a waiting processor: the wait ends with an interrupt (at once, or once the
// program lets the held-back request in), whose handler then runs until it returns.
bool WaitOverReturned() {
    const auto seen = StepOutSeen;
    StepOutSeen.told = false;
    // First phase: the interrupt entry is only noted and not counted, so levels counts from the
    // handler's start; its RTI takes levels to -1 and ends the step over.
    if (!Pending.entered) {
        Pending.entered = seen.told && seen.event == StepEvent::Interrupt;
        return false;
    }
    return LevelClosed(seen);
}

// The run hears of interrupt entries from the processor.
bool Observing(const RunStop& stop) {
    // Step out, wait end and a step over of a wait need SeeStepOut in place; the other stops work
    // from PC and SP alone.
    return stop.kind == StopKind::StepOut || stop.kind == StopKind::WaitEnd || stop.waitOver;
}

// Always four upper-case hex digits, whatever the debugger's radix; the buffer holds them with
// room to spare.
std::string Hex4(Word w) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(w));
    return text;
}

// Two digits for a byte access, four for a word.
std::string HexValue(Word w, bool word) {
    char text[8];
    std::snprintf(text, sizeof text, word ? "%04X" : "%02X", static_cast<unsigned>(w));
    return text;
}

// Reads three words through PeekWord, enough for an instruction with two operand words, and takes
// the length in words that the disassembler counts.
int InstructionLength(Word a) {
    const std::array<Word, 3> words = {PeekWord(a), PeekWord(static_cast<Word>(a + 2)),
                                       PeekWord(static_cast<Word>(a + 4))};
    return DisassembleWords(a, words).Length;
}

bool AnyEnabled() {
    return std::any_of(Breakpoints.begin(), Breakpoints.end(),
                       [](const Breakpoint& b) { return b.enabled; });
}

// Linear search that gives a mutable pointer, so Fires can count hits in the breakpoint's own
// action.
Breakpoint* FindBreakpoint(Word address) {
    for (Breakpoint& b : Breakpoints)
        if (b.address == address) return &b;
    return nullptr;
}

// A set LogLineSink takes every line and LogLines stays untouched; otherwise the oldest line is
// dropped once LogLinesMax is reached.
void EmitLog(const std::string& text) {
    const std::string line = "log: " + ExpandLogText(text);
    if (LogLineSink) {
        LogLineSink(line);
        return;
    }
    if (LogLines.size() >= LogLinesMax) LogLines.erase(LogLines.begin());
    LogLines.push_back(line);
}

// A hit of a stop with action: whether it stops the run. A condition that cannot be evaluated
// (a division by zero) stops it, so that the person sees why.
bool Fires(StopAction& action) {
    // Only a condition that evaluates to zero holds the stop back; one whose evaluation fails
    // falls through and may stop.
    if (action.condition) {
        Word value = 0;
        if (action.condition->Evaluate(value) && value == 0) return false;
    }
    // Hits are counted only past the condition and only when count exceeds 1. Example: count 3
    // returns false on hits 1 and 2; the third reaches 3, resets hits to 0 and fires. Count 0 or 1
    // fires on every hit.
    if (action.count > 1 && ++action.hits < action.count) return false;
    action.hits = 0;
    // A log action writes its line and lets the run go on; it never stops.
    if (action.log) {
        EmitLog(*action.log);
        return false;
    }
    return true;
}

// The watchpoints the access of hit meets (by range and access; by range alone when none
// matches the access, as a write noted in place of a read of the same step); true when one of
// them stops the run.
bool WatchFires(const WatchHit& hit) {
    // A word access covers address and address + 1. Example: a word write at 0x6000 meets a watch
    // of 0x6001 only, since last is 0x6001.
    const unsigned last = hit.address + (hit.word ? 1u : 0u);
    const auto meets = [&](const Watchpoint& w, bool byAccess) {
        if (!w.enabled || hit.address > w.high || last < w.low) return false;
        return !byAccess || (hit.write ? w.access != WatchAccess::Read
                                       : w.access != WatchAccess::Write);
    };
    // When no enabled watchpoint matches the access kind, the ones meeting by range alone count
    // instead, so the step still stops.
    bool any = false;
    for (const Watchpoint& w : Watchpoints) any = any || meets(w, true);
    bool stops = false;
    // No early exit: every met watchpoint runs Fires, so the counts and logs of all of them move
    // on, not only the first.
    for (Watchpoint& w : Watchpoints)
        if (meets(w, any) && Fires(w.action)) stops = true;
    return stops;
}

std::optional<WatchAccess> ParseAccess(std::string_view text) {
    if (text == "r") return WatchAccess::Read;
    if (text == "w") return WatchAccess::Write;
    if (text == "rw") return WatchAccess::ReadWrite;
    return std::nullopt;
}

} // namespace

// Drops a trailing carriage return too, so lines of a file with CRLF endings compare as expected.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The views point into line, so they last only as long as the text line refers to.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// ---------------------------------------------------------------------------------------------
// The lists

bool ToggleBreakpoint(Word address) {
    // Breakpoints is kept sorted by address, and the insertion at lower_bound keeps it so. Returns
    // true when the breakpoint was added, false when it was removed.
    const auto at = std::lower_bound(Breakpoints.begin(), Breakpoints.end(), address,
                                     [](const Breakpoint& b, Word a) { return b.address < a; });
    const bool present = at != Breakpoints.end() && at->address == address;
    if (present)
        Breakpoints.erase(at);
    else
        Breakpoints.insert(at, Breakpoint{address, true});
    // Every mutator ends here so BreakMap and the armed flags never lag behind the lists.
    StopsChanged();
    return !present;
}

// An index out of range is ignored, as in each of the index-taking functions below.
void RemoveBreakpoint(std::size_t index) {
    if (index >= Breakpoints.size()) return;
    Breakpoints.erase(Breakpoints.begin() + static_cast<std::ptrdiff_t>(index));
    StopsChanged();
}

void EnableBreakpoint(std::size_t index, bool enabled) {
    if (index >= Breakpoints.size()) return;
    Breakpoints[index].enabled = enabled;
    StopsChanged();
}

// ToggleBreakpoint only adds here, since it runs just when no breakpoint stands at address;
// afterwards FindBreakpoint cannot return null. An existing breakpoint keeps its place and gets
// the new action, enabled.
void SetBreakpoint(Word address, StopAction action) {
    if (!BreakpointAt(address)) ToggleBreakpoint(address);
    Breakpoint* b = FindBreakpoint(address);
    b->action = std::move(action);
    b->enabled = true;
    StopsChanged();
}

const Breakpoint* BreakpointAt(Word address) {
    for (const Breakpoint& b : Breakpoints)
        if (b.address == address) return &b;
    return nullptr;
}

// A watchpoint with the same range and access is reused: enabled and given the new action, rather
// than a duplicate added. Returns false only when the list already holds MaxWatches.
bool AddWatchpoint(const Watchpoint& w) {
    for (Watchpoint& old : Watchpoints) {
        if (old.low == w.low && old.high == w.high && old.access == w.access) {
            old.enabled = true;
            old.action = w.action;
            StopsChanged();
            return true;
        }
    }
    if (Watchpoints.size() >= static_cast<std::size_t>(MaxWatches)) return false;
    Watchpoints.push_back(w);
    StopsChanged();
    return true;
}

void RemoveWatchpoint(std::size_t index) {
    if (index >= Watchpoints.size()) return;
    Watchpoints.erase(Watchpoints.begin() + static_cast<std::ptrdiff_t>(index));
    StopsChanged();
}

void EnableWatchpoint(std::size_t index, bool enabled) {
    if (index >= Watchpoints.size()) return;
    Watchpoints[index].enabled = enabled;
    StopsChanged();
}

// Also drops a pending run stop, so a step over or run to under way ends with the lists.
void ClearStops() {
    Breakpoints.clear();
    Watchpoints.clear();
    Pending = {};
    StopsChanged();
}

void StopsChanged() {
    // Only enabled watchpoints reach the bus. A Read watch sets the read flag only, Write the
    // write flag only, ReadWrite both. The count test guards the fixed array.
    WatchRange ranges[MaxWatches];
    int count = 0;
    for (const Watchpoint& w : Watchpoints) {
        if (!w.enabled || count == MaxWatches) continue;
        ranges[count++] = {w.low, w.high, w.access != WatchAccess::Write,
                           w.access != WatchAccess::Read};
    }
    SetBusWatches(ranges, count);
    // One bit per address, eight addresses per byte. Example: 0x1003 sets bit 3 of
    // BreakMap[0x200].
    std::fill(std::begin(BreakMap), std::end(BreakMap), std::uint8_t{0});
    for (const Breakpoint& b : Breakpoints)
        if (b.enabled) BreakMap[b.address >> 3] |= static_cast<std::uint8_t>(1u << (b.address & 7));
    // Call tracking needs the after-step check even with no run stop under way.
    RunStopPending = Pending.kind != StopKind::None || CallsTracked();
    ObserveForStepOut(Observing(Pending) || CallsTracked());
    // False only when nothing at all could stop a run, letting the run loop skip the checks.
    StopsArmed = AnyEnabled() || count > 0 || RunStopPending;
}

// ---------------------------------------------------------------------------------------------
// Text forms

std::optional<Word> ParseHexAddress(std::string_view text) {
    // One to four hex digits, always hex whatever the radix. Example: "F600" gives 0xF600, while
    // "" and "10000" are refused.
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        const int d = DigitValue(c);
        if (d >= 16) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<Word>(value);
}

// Reads "LOW[-HIGH][:ACCESS]", e.g. "2000-200F:w"; without an access the Watchpoint's default
// stays. With names set, each address may also be a symbol.
std::optional<Watchpoint> ParseWatch(std::string_view text, bool names) {
    const auto address = [names](std::string_view t) {
        return names ? AddressOrName(t) : ParseHexAddress(t);
    };
    Watchpoint w;
    // The access is split off first so the range parse never sees the colon.
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        const auto access = ParseAccess(text.substr(colon + 1));
        if (!access) return std::nullopt;
        w.access = *access;
        text = text.substr(0, colon);
    }
    // Without a dash, substr with npos takes the whole text as the single address.
    const std::size_t dash = text.find('-');
    const auto low = address(text.substr(0, dash));
    if (!low) return std::nullopt;
    w.low = w.high = *low;
    if (dash != std::string_view::npos) {
        const auto high = address(text.substr(dash + 1));
        // A range whose high end lies below its low end is refused, not swapped.
        if (!high || *high < *low) return std::nullopt;
        w.high = *high;
    }
    return w;
}

// Here the access comes as its own word and must be given; the addresses follow the current radix
// or name a symbol. The result is enabled.
std::optional<Watchpoint> ParseWatchInRadix(std::string_view text, std::string_view access) {
    const auto a = ParseAccess(access);
    const std::size_t dash = text.find('-');
    const auto low = RadixAddressOrName(text.substr(0, dash));
    if (!a || !low) return std::nullopt;
    Watchpoint w{*low, *low, *a, true};
    if (dash != std::string_view::npos) {
        const auto high = RadixAddressOrName(text.substr(dash + 1));
        if (!high || *high < *low) return std::nullopt;
        w.high = *high;
    }
    return w;
}

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// At most ten digits, so the 64-bit sum cannot overflow before the range test (1 to 1000000000).
std::optional<std::uint32_t> ActionCount(std::string_view text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n < 1 || n > 1000000000) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

// The expression is only parsed here; it is evaluated at each hit by Fires.
bool SetCondition(std::string_view text, StopAction& action, std::string& error) {
    std::string why;
    auto e = Expr::Parse(text, why);
    if (!e) {
        error = "condition \"" + std::string(text) + "\": " + why;
        return false;
    }
    action.condition = std::move(e);
    return true;
}

bool SetCount(std::string_view text, StopAction& action, std::string& error) {
    const auto n = ActionCount(text);
    if (!n) {
        error = "not a count from 1 to 1000000000: \"" + std::string(text) + "\"";
        return false;
    }
    action.count = *n;
    return true;
}

// Every {expression} in the text must parse now, so a hit never meets an unparsable one.
bool SetLog(std::string_view text, StopAction& action, std::string& error) {
    if (!CheckLogText(text, error)) return false;
    action.log = std::string(text);
    return true;
}

} // namespace

// Reads "if EXPR", "count N" and "log \"TEXT\"" in any order, each at most once. It builds into a
// copy, so on an error the caller's action is left as it was; empty text gives a plain action.
bool ParseStopAction(std::string_view text, StopAction& action, std::string& error) {
    StopAction a;
    std::size_t i = 0;
    bool seenIf = false, seenCount = false, seenLog = false;
    while (true) {
        while (i < text.size() && Blank(text[i])) ++i;
        if (i >= text.size()) break;
        std::size_t end = i;
        while (end < text.size() && !Blank(text[end])) ++end;
        const std::string_view word = text.substr(i, end - i);
        i = end;
        while (i < text.size() && Blank(text[i])) ++i;
        bool* seen = word == "if" ? &seenIf : word == "count" ? &seenCount : word == "log" ? &seenLog : nullptr;
        if (!seen) {
            error = "\"" + std::string(word) + "\" where if, count or log belongs";
            return false;
        }
        if (*seen) {
            error = std::string(word) + " given twice";
            return false;
        }
        *seen = true;
        // A keyword at the end of the text, with nothing after it.
        if (i >= text.size()) {
            error = std::string(word) + " needs " +
                    (word == "if" ? "an expression" : word == "count" ? "a number" : "a quoted text");
            return false;
        }
        // Inside the quotes a backslash escapes only a quote or a backslash; any other backslash
        // is kept as it stands. Example: log "a \"b\" c\\d" gives the text a "b" c\d.
        if (word == "log") {
            if (text[i] != '"') {
                error = "log needs a text in quotes";
                return false;
            }
            std::string log;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const char c = text[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c == '\\' && i < text.size() && (text[i] == '"' || text[i] == '\\')) {
                    log += text[i++];
                    continue;
                }
                log += c;
            }
            if (!closed) {
                error = "log text without its closing quote";
                return false;
            }
            // Text straight after the closing quote would leave the next word unclear, so a blank
            // or the end must follow.
            if (i < text.size() && !Blank(text[i])) {
                error = "a blank belongs after the log text";
                return false;
            }
            if (!SetLog(log, a, error)) return false;
            continue;
        }
        // An expression in parentheses may hold blanks; otherwise a word is the argument.
        std::size_t argEnd = i;
        // Runs to the matching close parenthesis and then on to the next blank. Example: "if (r0
        // == 2) count 3" takes "(r0 == 2)" as the condition. With no matching parenthesis the
        // condition runs to the end of the text.
        if (word == "if" && text[i] == '(') {
            int depth = 0;
            for (; argEnd < text.size(); ++argEnd) {
                if (text[argEnd] == '(') ++depth;
                if (text[argEnd] == ')' && --depth == 0) {
                    ++argEnd;
                    break;
                }
            }
        }
        while (argEnd < text.size() && !Blank(text[argEnd])) ++argEnd;
        const std::string_view arg = text.substr(i, argEnd - i);
        i = argEnd;
        if (word == "if" ? !SetCondition(arg, a, error) : !SetCount(arg, a, error)) return false;
    }
    action = std::move(a);
    return true;
}

// Reads the option form "ADDR,if=E,count=N,log=TEXT": text is cut back to the address part, and
// without a comma the action is left alone. log= must come last, as it takes the rest, commas
// included; a repeated if= or count= is refused.
bool ParseOptionAction(std::string_view& text, StopAction& action, std::string& error) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return true;
    std::string_view rest = text.substr(comma + 1);
    text = text.substr(0, comma);
    StopAction a;
    bool seenIf = false, seenCount = false;
    while (true) {
        if (rest.substr(0, 4) == "log=") {
            if (!SetLog(rest.substr(4), a, error)) return false;
            break;
        }
        const std::size_t next = rest.find(',');
        const std::string_view part = rest.substr(0, next);
        if (part.substr(0, 3) == "if=" && !seenIf) {
            seenIf = true;
            if (!SetCondition(part.substr(3), a, error)) return false;
        } else if (part.substr(0, 6) == "count=" && !seenCount) {
            seenCount = true;
            if (!SetCount(part.substr(6), a, error)) return false;
        } else {
            error = "\"" + std::string(part) + "\" where if=EXPR, count=N or log=TEXT belongs";
            return false;
        }
        if (next == std::string_view::npos) break;
        rest = rest.substr(next + 1);
    }
    action = std::move(a);
    return true;
}

// An absent field gives empty text; a count of 0 or 1 shows as empty, as it stops on every hit.
std::string StopFieldText(const StopAction& action, StopField field) {
    switch (field) {
    case StopField::Condition:
        return action.condition ? action.condition->Text() : std::string();
    case StopField::Count:
        return action.count > 1 ? std::to_string(action.count) : std::string();
    case StopField::Log:
        return action.log.value_or(std::string());
    }
    return {};
}

// Works on a copy, so a field that does not parse leaves the action unchanged; empty text clears
// the field. The hit count restarts, whatever was changed.
bool SetStopField(StopAction& action, StopField field, std::string_view text, std::string& error) {
    // A log text keeps its blanks; the others are words.
    const std::string_view word = Trim(text);
    StopAction a = action;
    switch (field) {
    case StopField::Condition:
        if (word.empty())
            a.condition.reset();
        else if (!SetCondition(word, a, error))
            return false;
        break;
    case StopField::Count:
        if (word.empty())
            a.count = 0;
        else if (!SetCount(word, a, error))
            return false;
        break;
    case StopField::Log:
        // The emptiness test uses the trimmed word, so a log of blanks alone is cleared, while a
        // log with content keeps its blanks.
        if (word.empty())
            a.log.reset();
        else if (!SetLog(text, a, error))
            return false;
        break;
    }
    a.hits = 0;
    action = std::move(a);
    return true;
}

// Each "{" must have a later "}" and the text between must parse; a "}" without "{" is plain text.
// Positions in errors count from 1.
bool CheckLogText(std::string_view text, std::string& error) {
    std::size_t i = 0;
    while ((i = text.find('{', i)) != std::string_view::npos) {
        const std::size_t close = text.find('}', i);
        if (close == std::string_view::npos) {
            error = "log text: \"{\" without \"}\" at character " + std::to_string(i + 1);
            return false;
        }
        std::string why;
        if (!Expr::Parse(text.substr(i + 1, close - i - 1), why)) {
            error = "log text: {" + std::string(text.substr(i + 1, close - i - 1)) + "}: " + why;
            return false;
        }
        i = close + 1;
    }
    return true;
}

std::string ExpandLogText(std::string_view text) {
    std::string line;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find('{', i);
        const std::size_t close =
            open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) {
            line += text.substr(i);
            break;
        }
        line += text.substr(i, open - i);
        std::string why;
        const auto value = EvaluateExpr(text.substr(open + 1, close - open - 1), why);
        line += value ? Hex4(*value) : "????";
        i = close + 1;
    }
    return line;
}

// Writes the action in the form ParseStopAction reads back, each part starting with a blank; a
// plain action gives empty text.
std::string StopActionText(const StopAction& action) {
    std::string text;
    if (action.condition) {
        const std::string& e = action.condition->Text();
        // Text with blanks goes in parentheses, unless it stands in a pair already.
        bool enclosed = !e.empty() && e.front() == '(';
        int depth = 0;
        for (std::size_t i = 0; enclosed && i < e.size(); ++i) {
            depth += e[i] == '(' ? 1 : e[i] == ')' ? -1 : 0;
            if (depth == 0 && i + 1 < e.size()) enclosed = false;
        }
        const bool blanks = e.find_first_of(" \t") != std::string::npos;
        text += " if " + (blanks && !enclosed ? "(" + e + ")" : e);
    }
    // Counts of 0 or 1 are left out, as ParseStopAction refuses 0 and 1 means every hit.
    if (action.count > 1) text += " count " + std::to_string(action.count);
    if (action.log) {
        text += " log \"";
        // Escapes exactly the two characters ParseStopAction unescapes, so the text reads back the
        // same.
        for (char c : *action.log) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text;
}

// Write, and any value outside the named three, gives "w".
const char* AccessText(WatchAccess access) {
    switch (access) {
    case WatchAccess::Read:
        return "r";
    case WatchAccess::ReadWrite:
        return "rw";
    case WatchAccess::Write:
        break;
    }
    return "w";
}

// Always hex, as ParseBreakpointsText reads it. Example: "2000-200F rw", or "2000 w" for one
// address.
std::string WatchText(const Watchpoint& w) {
    std::string text = Hex4(w.low);
    if (w.high != w.low) text += "-" + Hex4(w.high);
    return text + " " + AccessText(w.access);
}

// ---------------------------------------------------------------------------------------------
// The file

std::string BreakpointsText() {
    // Version 2 heads the file only when some stop has an action, so a file of plain stops keeps
    // the version-1 header.
    const bool actions =
        std::any_of(Breakpoints.begin(), Breakpoints.end(),
                    [](const Breakpoint& b) { return !b.action.Plain(); }) ||
        std::any_of(Watchpoints.begin(), Watchpoints.end(),
                    [](const Watchpoint& w) { return !w.action.Plain(); });
    std::string text = actions ? "ravo-breakpoints 2\n" : "ravo-breakpoints 1\n";
    for (const Breakpoint& b : Breakpoints)
        text += "break " + Hex4(b.address) + (b.enabled ? "" : " off") +
                StopActionText(b.action) + "\n";
    for (const Watchpoint& w : Watchpoints)
        text += "watch " + WatchText(w) + (w.enabled ? "" : " off") +
                StopActionText(w.action) + "\n";
    return text;
}

// The first line must be the header, even a blank one fails; after it blank lines and lines
// starting with "#" are skipped. The result is built apart and handed over only on success, so a
// bad file leaves the caller's lists as they were.
bool ParseBreakpointsText(std::string_view text, std::vector<Breakpoint>& breakpoints,
                          std::vector<Watchpoint>& watchpoints, std::string& error) {
    std::vector<Breakpoint> bs;
    std::vector<Watchpoint> ws;
    int number = 0;
    bool headed = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        const auto fail = [&](const char* why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (!headed) {
            if (line != "ravo-breakpoints 1" && line != "ravo-breakpoints 2")
                return fail("the first line is not \"ravo-breakpoints 1\" or \"ravo-breakpoints 2\"");
            headed = true;
            continue;
        }
        if (line.empty() || line.front() == '#') continue;
        // The leading words (kind, address or range, access, "off"); the action is the rest.
        const auto words = Words(line);
        // A trimmed line that is neither empty nor a comment has a first word, so words[0] exists.
        // Watch lines carry range and access, break lines the address alone.
        const std::size_t fixed = words[0] == "watch" ? 3 : 2;
        std::size_t used = std::min(fixed, words.size());
        bool enabled = true;
        if (words.size() > used && words[used] == "off") {
            enabled = false;
            ++used;
        }
        // The action is the line from the first word after the fixed ones and "off", found by
        // pointer offset so blanks inside a quoted log survive.
        const std::string_view rest =
            used < words.size() ? line.substr(static_cast<std::size_t>(words[used].data() - line.data()))
                                : std::string_view();
        StopAction action;
        std::string why;
        // A line too short for its kind skips the action and fails with the message below.
        if (words.size() >= fixed && !ParseStopAction(rest, action, why))
            return fail(why.c_str());
        if (words[0] == "break" && words.size() >= 2) {
            const auto a = ParseHexAddress(words[1]);
            if (!a) return fail("not an address");
            // A repeated break address keeps the first line's breakpoint.
            if (std::none_of(bs.begin(), bs.end(),
                             [&](const Breakpoint& b) { return b.address == *a; }))
                bs.push_back({*a, enabled, std::move(action)});
        } else if (words[0] == "watch" && words.size() >= 3) {
            // Range and access are joined back into ParseWatch's "RANGE:ACCESS" form.
            auto w = ParseWatch(std::string(words[1]) + ":" + std::string(words[2]));
            if (!w) return fail("not a watched range and access");
            if (ws.size() >= static_cast<std::size_t>(MaxWatches))
                return fail("too many watchpoints");
            w->enabled = enabled;
            w->action = std::move(action);
            ws.push_back(std::move(*w));
        } else {
            return fail("neither \"break ADDR\" nor \"watch ADDR[-ADDR] r|w|rw\"");
        }
    }
    // Empty text never reaches the header check inside the loop.
    if (!headed) {
        error = "line 1: the file is empty";
        return false;
    }
    // Sorted so ToggleBreakpoint's binary search holds for loaded lists.
    std::sort(bs.begin(), bs.end(),
              [](const Breakpoint& a, const Breakpoint& b) { return a.address < b.address; });
    breakpoints = std::move(bs);
    watchpoints = std::move(ws);
    return true;
}

// The lists are cleared first, and a file that fails leaves them empty. A missing file is no
// fault: no warning, false returned. An unreadable or malformed one warns and is marked kept.
bool LoadBreakpointsFile() {
    const std::string path = WorkPath(BreakpointsFileName);
    Breakpoints.clear();
    Watchpoints.clear();
    BreakpointsFileKept = false;
    std::string text, error;
    FileFault fault;
    bool loaded = ReadWholeFile(path, BreakpointsFileMax, text, error, &fault);
    if (!loaded && fault == FileFault::Missing) {
        StopsChanged();
        return false;
    }
    if (!loaded) {
        Host.Warning(std::string("Cannot read the file ") + BreakpointsFileName + ": " + error +
                         "; it is kept as it is",
                     path);
    } else {
        loaded = ParseBreakpointsText(text, Breakpoints, Watchpoints, error);
        if (!loaded)
            Host.Warning(std::string("The file ") + BreakpointsFileName +
                             " is not a list of "
                             "breakpoints (" +
                             error + "); it is kept as it is",
                         path);
    }
    // A file that could not be read whole is a person's: the next change must not replace it
    // with the few stops set since.
    BreakpointsFileKept = !loaded;
    StopsChanged();
    return loaded;
}

// While a kept file is still there (lstat succeeds), saving is refused rather than writing over
// it; once it is gone the mark is dropped and saving goes on.
bool SaveBreakpointsFile(std::string& error) {
    const std::string path = WorkPath(BreakpointsFileName);
    if (BreakpointsFileKept) {
        // Removing the file is how a person lets it go.
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            error = "it could not be read and is kept as it is (mend or remove it)";
            return false;
        }
        BreakpointsFileKept = false;
    }
    const std::string text = BreakpointsText();
    // ReplaceFile takes the whole text; a failure leaves its reason in error.
    return ReplaceFile(path, reinterpret_cast<const Byte*>(text.data()), text.size(), error);
}

// ---------------------------------------------------------------------------------------------
// Running to a stop

std::string StopText(const StopReport& stop) {
    // Example for a watchpoint: "watchpoint 2000 write 0012->0034 at PC 1006", with two digits per
    // value for a byte access.
    switch (stop.kind) {
    case StopKind::Breakpoint:
        return "breakpoint " + AddressWithName(stop.address);
    case StopKind::Watchpoint: {
        const WatchHit& h = stop.watch;
        std::string text = "watchpoint " + Hex4(h.address);
        if (h.write)
            text +=
                " write " + HexValue(h.oldValue, h.word) + "->" + HexValue(stop.newValue, h.word);
        else
            text += " read";
        // A nonzero entryVector means the access came from an interrupt entry, not from the
        // instruction at PC.
        if (h.entryVector != 0) text += " by the interrupt through " + Hex4(h.entryVector);
        return text + " at PC " + Hex4(h.pc);
    }
    case StopKind::StepOver:
        return "step over";
    case StopKind::StepOut:
        return "step out";
    case StopKind::RunTo:
        return "run to " + Hex4(stop.address);
    case StopKind::WaitEnd:
        return "wait ended";
    case StopKind::TimeLimit:
        return "time limit";
    case StopKind::None:
        break;
    }
    return "";
}

// Mask 0xFE00 takes JSR (0x0800 to 0x09FF) and both EMT and TRAP (0x8800 to 0x89FF). The others
// are IOT, BPT and WAIT exactly; any other instruction returns false, so the caller takes a plain
// single step.
bool StepsOver(Word w) {
    return (w & 0xFE00) == 0x0800                        // JSR
           || (w & 0xFE00) == 0x8800                     // EMT, TRAP
           || w == 0x0004 || w == 0x0003 || w == 0x0001; // IOT, BPT, WAIT
}

// Stops at the word after the instruction with SP at or above its present value, so a recursive
// call passing the same address deeper down does not end it. Example: JSR PC,@#2000 at 0x1000 is
// two words long, so the target is 0x1004.
bool StartStepOver() {
    const Word pc = Regs[PC];
    // A WAIT, or a processor waiting after one: the wait ends with an interrupt, whose handler
    // returns after the WAIT (or after the instructions that let a held-back request in).
    if (WaitFlag || PeekWord(pc) == 0x0001) {
        // In order: kind, target, sp, levels, waitOver; entered starts false. The target is not
        // what ends this stop: WaitOverReturned decides.
        Pending = {StopKind::StepOver, pc, static_cast<Word>(Regs[SP]), 0, true};
        StopsChanged();
        return true;
    }
    // False leaves nothing pending; the caller then single steps instead.
    if (!StepsOver(PeekWord(pc))) return false;
    Pending = {StopKind::StepOver, static_cast<Word>(pc + 2 * InstructionLength(pc)),
               static_cast<Word>(Regs[SP])};
    StopsChanged();
    return true;
}

void StartStepOut() {
    // levels starts at 0, so the first return that outnumbers the calls made since ends it.
    Pending = {StopKind::StepOut, 0, 0, 0};
    StopsChanged();
}

void StartWaitEnd() {
    Pending = {StopKind::WaitEnd, 0, 0};
    StopsChanged();
}

void StartRunTo(Word address) {
    Pending = {StopKind::RunTo, address, 0};
    StopsChanged();
}

void CancelRunStops() {
    // Nothing pending means nothing to rebuild, so StopsChanged is skipped.
    if (Pending.kind == StopKind::None) return;
    Pending = {};
    StopsChanged();
}

namespace {

// The stops other than a watchpoint's after the step to pc, in the order they are looked for.
bool OtherStop(Word pc, StopReport& stop) {
    // A pending run stop is looked at first; a breakpoint at pc is only tried when no run stop is
    // met, so its condition and count advance only then.
    if (Pending.kind == StopKind::StepOver &&
               (Pending.waitOver ? WaitOverReturned()
                                 : pc == Pending.target && Regs[SP] >= Pending.sp)) {
        stop.kind = StopKind::StepOver;
        stop.address = pc;
    } else if (Pending.kind == StopKind::StepOut && StepOutReturned()) {
        stop.kind = StopKind::StepOut;
        stop.address = pc;
    } else if (Pending.kind == StopKind::WaitEnd && InterruptEntered()) {
        stop.kind = StopKind::WaitEnd;
        stop.address = pc;
    } else if (Pending.kind == StopKind::RunTo && pc == Pending.target) {
        stop.kind = StopKind::RunTo;
        stop.address = pc;
    } else if (Breakpoint* b = FindBreakpoint(pc); b && b->enabled && Fires(b->action)) {
        stop.kind = StopKind::Breakpoint;
        stop.address = pc;
    } else {
        return false;
    }
    return true;
}

} // namespace

// Called after each step of a run: call tracking first, then a watch hit, then the other stops. On
// a stop, LastStop holds it and any run stop under way ends, so a breakpoint hit during a step
// over ends the step over too.
bool StopAfterStepCheck() {
    StopReport stop;
    const Word pc = static_cast<Word>(Regs[PC]);
    if (CallsTracked()) {
        SeeCallStep(WatchStepPc, StepOutSeen.told, StepOutSeen.event, StepOutSeen.vector);
        // What the step told is used up here unless a stop under way reads it below.
        if (!Observing(Pending)) StepOutSeen.told = false;
    }
    // The hit is cleared whether or not it fires, so the next step starts without it.
    if (LastWatchHit.hit) {
        const WatchHit hit = LastWatchHit;
        const Word newValue = WatchNewValue();
        LastWatchHit.hit = false;
        if (WatchFires(hit)) {
            stop.kind = StopKind::Watchpoint;
            stop.watch = hit;
            stop.address = hit.address;
            stop.newValue = newValue;
        }
    }
    // A watchpoint stop takes precedence; OtherStop is not consulted then, so no breakpoint count
    // moves on that step.
    if (stop.kind == StopKind::None && !OtherStop(pc, stop)) return false;
    LastStop = stop;
    CancelRunStops();
    return true;
}

// A single step taken from the window: only watchpoints can stop it, breakpoints and run stops are
// not looked at. Returns true when a watchpoint fires, with LastStop filled.
bool SingleStepWatched() {
    BeforeStep();
    {
        // The block confines WatchArming's lifetime to DebugStep alone.
        WatchArming armed;
        DebugStep();
    }
    // The call stack follows the window's single steps as it follows a run's.
    if (CallsTracked()) {
        SeeCallStep(WatchStepPc, StepOutSeen.told, StepOutSeen.event, StepOutSeen.vector);
        if (!Observing(Pending)) StepOutSeen.told = false;
    }
    if (!LastWatchHit.hit) return false;
    const WatchHit hit = LastWatchHit;
    const Word newValue = WatchNewValue();
    LastWatchHit.hit = false;
    if (!WatchFires(hit)) return false;
    // In order: kind, address, the hit and the new value.
    LastStop = {StopKind::Watchpoint, hit.address, hit, newValue};
    return true;
}

// ---------------------------------------------------------------------------------------------
// The cursor row and the margin

std::optional<Word> ListRowAddress(int row) {
    // Walks from ListTop by instruction lengths, so each call costs as many disassemblies as rows.
    // Summing in unsigned keeps a walk past 0xFFFF from wrapping below ListHigh.
    unsigned next = ListTop;
    for (int r = 0; r < row; ++r) {
        next += 2u * static_cast<unsigned>(InstructionLength(static_cast<Word>(next)));
        if (next > ListHigh) return std::nullopt;
    }
    if (next > ListHigh) return std::nullopt;
    return static_cast<Word>(next);
}

// Only the first rows rows are searched, so an address off the page gives nothing.
std::optional<int> ListRowOf(Word address, int rows) {
    for (int r = 0; r < rows; ++r) {
        const auto a = ListRowAddress(r);
        if (!a) break;
        if (*a == address) return r;
    }
    return std::nullopt;
}

// Row 0 when PC is not on the page shown.
void CursorToPc(int rows) { CursorRow = ListRowOf(static_cast<Word>(Regs[PC]), rows).value_or(0); }

// Above the top the list scrolls back by one word, as instruction lengths cannot be walked
// backward. Below the last row it scrolls by the first row's instruction, and only when a row past
// the page exists; the cursor stays within the page.
void MoveCursor(int delta, int rows) {
    const int wanted = CursorRow + delta;
    if (wanted < 0) {
        if (ListTop > ListLow) ListTop = static_cast<Word>(ListTop - 2);
        CursorRow = 0;
    } else if (wanted >= rows || !ListRowAddress(wanted)) {
        const auto second = ListRowAddress(1);
        if (wanted >= rows && second && ListRowAddress(rows)) ListTop = *second;
        CursorRow = std::min(CursorRow, rows - 1);
    } else {
        CursorRow = wanted;
    }
}

// A click outside the page or on a row past ListHigh does nothing and returns false. Any click
// moves the cursor; with Control held it also toggles a breakpoint there.
bool MarginClick(int row, bool control, int rows) {
    if (row < 0 || row >= rows) return false;
    const auto a = ListRowAddress(row);
    if (!a) return false;
    CursorRow = row;
    if (control) ToggleBreakpoint(*a);
    return true;
}

// Only rows with something to show get a mark: a breakpoint, the cursor, PC or coverage.
std::vector<MarginMark> MarginMarks(int rows) {
    std::vector<MarginMark> marks;
    for (int r = 0; r < rows; ++r) {
        const auto a = ListRowAddress(r);
        if (!a) break;
        const Breakpoint* b = BreakpointAt(*a);
        const bool pc = *a == Regs[PC];
        const bool covered = CoverageOn && Covered(*a);
        if (b || r == CursorRow || pc || covered)
            marks.push_back({r, r == CursorRow, b != nullptr, b && b->enabled, pc, covered});
    }
    return marks;
}

// In address order, with the address in the current radix, its shown name, and the instruction
// found there read through PeekWord.
std::vector<std::string> BreakpointRows() {
    std::vector<std::string> rows;
    for (const Breakpoint& b : Breakpoints) {
        const Disassembly d = DisassembleWords(
            b.address, {PeekWord(b.address), PeekWord(static_cast<Word>(b.address + 2)),
                        PeekWord(static_cast<Word>(b.address + 4))});
        std::string row = WordToText(b.address, '0');
        if (const Symbol* s = ShownName(b.address)) row += " " + s->name;
        row += "  " + d.Mnemonic + " " + d.Operands;
        rows.push_back(row);
    }
    return rows;
}

// In list order, low address and name, then the high end when the range is wider than one address,
// then the access.
std::vector<std::string> WatchpointRows() {
    std::vector<std::string> rows;
    for (const Watchpoint& w : Watchpoints) {
        std::string row = WordToText(w.low, '0');
        if (const Symbol* s = ShownName(w.low)) row += " " + s->name;
        if (w.high != w.low) row += "-" + WordToText(w.high, '0');
        rows.push_back(row + " " + AccessText(w.access));
    }
    return rows;
}

} // namespace ravo
