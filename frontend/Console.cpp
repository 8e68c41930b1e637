/*
 * The debugger's console: a line is split into a command name and argument words, checked by its
 * row's check procedure and, only when that passes, run by its run procedure, which appends output
 * lines. Each run procedure relies on its check, reading parsed values without testing them again.
 * Commands that move the machine clear LastStop, run through RunWithTimers or the step calls, and
 * finish with StopLines, which reports the logs, the stop and the instruction at the PC.
 * ConsoleHistory stands apart and keeps the lines typed for recall.
 */
#include "frontend/Console.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "debugger/Breakpoints.h"
#include "debugger/CallStack.h"
#include "debugger/Coverage.h"
#include "debugger/Expr.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Rewind.h"
#include "debugger/Search.h"
#include "debugger/Symbols.h"
#include "debugger/Xrefs.h"
#include "frontend/Driver.h"
#include "frontend/Face.h"
#include "frontend/Session.h"
#include "frontend/Typing.h"
#include "machine/RunControl.h"
#include "processor/cpu.h"

namespace ravo {

namespace {

// A command line taken apart: its words after the command's name, and the text after the name
// as it was typed (for type and state, whose argument may hold blanks).
struct Args {
    // Each word is a view into rest; After relies on this, finding a word's offset inside rest.
    std::vector<std::string_view> words;
    std::string_view rest;
};

// What is wrong with the arguments (empty: nothing), and what the command does with them.
using CheckProc = std::string (*)(const Args&);
using RunProc = void (*)(const Args&, std::vector<std::string>&);

// The text is put between quotes as it is, with nothing escaped.
std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string Hex4(unsigned w) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", w & 0xFFFFu);
    return text;
}

std::optional<std::uint64_t> Count(std::string_view text) {
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // Empty text, a sign, trailing characters ("12x") and values beyond 64 bits are all rejected.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

// The registers set names: R0..R5, SP, PC and PSW, in any case.
std::optional<unsigned> RegisterNamed(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // The position in Names is returned as the register, so SP, PC and PSW give 6, 7 and 8.
    static constexpr const char* Names[] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC", "PSW"};
    for (unsigned r = 0; r < std::size(Names); ++r)
        if (upper == Names[r]) return r;
    if (upper == "R6") return SP;
    if (upper == "R7") return PC;
    return std::nullopt;
}

// The checks of single arguments: empty when the text is one.
std::string CheckAddress(std::string_view text) {
    return AddressOrName(text) ? "" : "not an address or a known name: " + Quoted(text);
}

// An expression argument (of mem, dis and set): read when the line is checked, evaluated when
// it runs.
std::string CheckExpression(std::string_view text) {
    std::string why;
    // Only parsed here; the value is taken when the command runs, since registers and memory
    // change in between.
    return Expr::Parse(text, why) ? "" : Quoted(text) + ": " + why;
}

// Its value now; none, with a line naming the command, when it cannot be had (a division by 0).
std::optional<Word> ValueNow(const char* command, std::string_view text,
                             std::vector<std::string>& out) {
    std::string why;
    const auto value = EvaluateExpr(text, why);
    if (!value) out.push_back(std::string(command) + ": " + Quoted(text) + ": " + why);
    return value;
}

// The words of the arguments, split at blanks but not inside parentheses, so that an expression
// with blanks in parentheses is one word: "mem (r0 + 2) 4".
std::vector<std::string_view> ArgumentWords(std::string_view text) {
    std::vector<std::string_view> words;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && blank(text[i])) ++i;
        if (i >= text.size()) break;
        std::size_t end = i;
        int depth = 0;
        for (; end < text.size() && (depth > 0 || !blank(text[end])); ++end) {
            if (text[end] == '(') ++depth;
            // A ')' with nothing open is kept as a plain character; an unclosed '(' takes the rest
            // of the line into one word.
            if (text[end] == ')' && depth > 0) --depth;
        }
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

std::string CheckCount(std::string_view text, std::uint64_t low, std::uint64_t high) {
    const auto n = Count(text);
    // Both bounds are inclusive.
    if (n && *n >= low && *n <= high) return "";
    return "not a number from " + std::to_string(low) + " to " + std::to_string(high) + ": " +
           Quoted(text);
}

// SIZE_MAX as high leaves the count open-ended.
std::string Arity(const Args& a, std::size_t low, std::size_t high) {
    if (a.words.size() < low) return "too few arguments";
    if (a.words.size() > high) return "too many arguments";
    return "";
}

// ---------------------------------------------------------------------------------------------
// Running the machine

// The machine runs with its timers for ms of machine time or to the first stop, whoever drives
// it: a stop ends the run here instead of showing the debug window, and the run controls are as
// they were afterwards (the window's stay stopped). A run that was bounded and met no stop ends
// with the time limit, and a stop set up for it is let go.
void RunWithTimers(std::uint64_t ms, bool bounded, const std::vector<KeyMoment>& keys = {}) {
    const bool stopped = RunStopped;
    const int delay = RunDelay;
    const auto show = Host.ShowDebugger;
    // RunStopped, RunDelay and Host.ShowDebugger are saved first and put back after the run, so
    // the console's run leaves the window's run controls as they were.
    RunStopped = false;
    RunDelay = 0;
    // A stop now calls StopRun instead of bringing up the debug window, which ends RunFor at that
    // stop.
    Host.ShowDebugger = &StopRun;
    RunFor(ms, keys);
    Host.ShowDebugger = show;
    RunStopped = stopped;
    RunDelay = delay;
    // Only a bounded run that met no stop reports the time limit; go with a count of ms ends
    // quietly.
    if (LastStop.kind == StopKind::None && bounded) LastStop.kind = StopKind::TimeLimit;
    // Stops set up for this run, such as a step-out's or a wait's end, are let go whether or not
    // they were reached.
    CancelRunStops();
}

void RunToStop() { RunWithTimers(ConsoleRunLimitMs, true); }

void OneStep() {
    // The steps alone, as the debug window's single step takes them; a watchpoint or breakpoint
    // they meet is told.
    RunSteps(1);
}

// ---------------------------------------------------------------------------------------------
// The commands

// The text after the first n words: a stop's action.
std::string_view After(const Args& a, std::size_t n) {
    if (a.words.size() <= n) return {};
    // The action is taken from rest, not from the words, so it keeps its blanks and quotes: in
    // "break 8000 if r0 == 1" it is "if r0 == 1".
    return a.rest.substr(static_cast<std::size_t>(a.words[n].data() - a.rest.data()));
}

std::string CheckBreak(const Args& a) {
    if (auto e = Arity(a, 1, SIZE_MAX); !e.empty()) return e;
    if (auto e = CheckAddress(a.words[0]); !e.empty()) return e;
    StopAction action;
    std::string error;
    return ParseStopAction(After(a, 1), action, error) ? "" : error;
}

void RunBreak(const Args& a, std::vector<std::string>& out) {
    // CheckBreak has passed, so the address is known to resolve.
    const Word address = *AddressOrName(a.words[0]);
    StopAction action;
    std::string error;
    ParseStopAction(After(a, 1), action, error);
    // The action's text is taken before the action is moved into the breakpoint.
    const std::string text = StopActionText(action);
    SetBreakpoint(address, std::move(action));
    out.push_back("breakpoint " + Hex4(address) + text);
}

void RunDelete(const Args& a, std::vector<std::string>& out) {
    const Word address = *AddressOrName(a.words[0]);
    bool found = false;
    // Counting down keeps the indices not yet visited valid after a removal. Watchpoints match by
    // their low address only.
    for (std::size_t i = Breakpoints.size(); i-- > 0;)
        if (Breakpoints[i].address == address) {
            RemoveBreakpoint(i);
            found = true;
        }
    for (std::size_t i = Watchpoints.size(); i-- > 0;)
        if (Watchpoints[i].low == address) {
            RemoveWatchpoint(i);
            found = true;
        }
    out.push_back(found ? "deleted " + Hex4(address)
                        : "no breakpoint or watchpoint at " + Hex4(address));
}

std::optional<Watchpoint> WatchOf(const Args& a) {
    // The address and mode are joined into ADDR:MODE text for ParseWatch.
    return ParseWatch(std::string(a.words[0]) + ":" + std::string(a.words[1]), true);
}

std::string CheckWatch(const Args& a) {
    if (auto e = Arity(a, 2, SIZE_MAX); !e.empty()) return e;
    // The mode is checked before the range, so a bad mode is the error reported even when the
    // range is bad too.
    if (a.words[1] != "r" && a.words[1] != "w" && a.words[1] != "rw")
        return "not r, w or rw: " + Quoted(a.words[1]);
    if (!WatchOf(a))
        return "not ADDR or ADDR-ADDR (hexadecimal or known names): " + Quoted(a.words[0]);
    StopAction action;
    std::string error;
    return ParseStopAction(After(a, 2), action, error) ? "" : error;
}

void RunWatch(const Args& a, std::vector<std::string>& out) {
    Watchpoint w = *WatchOf(a);
    std::string error;
    ParseStopAction(After(a, 2), w.action, error);
    out.push_back(AddWatchpoint(w) ? "watchpoint " + WatchText(w) + StopActionText(w.action)
                                   : std::string("no room for another watchpoint"));
}

std::string CheckGo(const Args& a) {
    if (auto e = Arity(a, 0, 1); !e.empty()) return e;
    // A count from 1 to 3600000 ms.
    return a.words.empty() ? "" : CheckCount(a.words[0], 1, 3600000);
}

void RunGo(const Args& a, std::vector<std::string>& out) {
    // Clearing LastStop first keeps an earlier stop from being reported again.
    LastStop = {};
    if (a.words.empty())
        RunToStop();
    else
        RunWithTimers(*Count(a.words[0]), false);
    StopLines(out);
}

std::string CheckOptionalCount(const Args& a) {
    if (auto e = Arity(a, 0, 1); !e.empty()) return e;
    return a.words.empty() ? "" : CheckCount(a.words[0], 1, 1000000);
}

// The check has passed, so a word present is a valid count.
std::uint64_t CountOr1(const Args& a) { return a.words.empty() ? 1 : *Count(a.words[0]); }

void RunStep(const Args& a, std::vector<std::string>& out) {
    LastStop = {};
    const std::uint64_t n = CountOr1(a);
    for (std::uint64_t i = 0; i < n; ++i) {
        ConsoleStepInto();
        // A stop other than the wait's end ends the steps there.
        if (LastStop.kind != StopKind::None && LastStop.kind != StopKind::WaitEnd) break;
    }
    StopLines(out);
}

std::string CheckNothing(const Args& a) { return Arity(a, 0, 0); }

void RunOver(const Args&, std::vector<std::string>& out) {
    LastStop = {};
    ConsoleStepOver();
    StopLines(out);
}

void RunOut(const Args&, std::vector<std::string>& out) {
    LastStop = {};
    // StartStepOut sets up the stop at the return; RunToStop then runs to it.
    StartStepOut();
    RunToStop();
    StopLines(out);
}

void RunBack(const Args& a, std::vector<std::string>& out) {
    const std::uint64_t n = CountOr1(a);
    if (!PastRecording) {
        out.push_back("back: no past is kept");
        return;
    }
    PastRunInfo info;
    // Fails when the kept past is shorter than n instructions.
    if (!StepBackInstructions(n, &info)) {
        out.push_back("back: the kept past does not reach " + std::to_string(n) +
                      " instructions back");
        return;
    }
    // The restored state's run information is applied, and LastStop is cleared so no stop is
    // reported for going back.
    ApplyPastRunInfo(info);
    LastStop = {};
    StopLines(out);
}

void RunRegs(const Args&, std::vector<std::string>& out) { out.push_back(RegsLine()); }

std::string CheckMemory(const Args& a) {
    if (auto e = Arity(a, 1, 2); !e.empty()) return e;
    if (auto e = CheckExpression(a.words[0]); !e.empty()) return e;
    // At most 65536, the whole address space.
    return a.words.size() < 2 ? "" : CheckCount(a.words[1], 1, 65536);
}

void RunMem(const Args& a, std::vector<std::string>& out) {
    const auto start = ValueNow("mem", a.words[0], out);
    if (!start) return;
    // Hex4 masks and ReadByte takes a Word, so a dump past FFFF carries on at 0000: mem FFF8 shows
    // FFF8 to 0007 on one line.
    unsigned address = *start;
    const std::uint64_t n = a.words.size() < 2 ? 16 : *Count(a.words[1]);
    for (std::uint64_t done = 0; done < n;) {
        std::string line = Hex4(address) + ":";
        // Sixteen bytes a line; the last line holds what remains.
        for (int i = 0; i < 16 && done < n; ++i, ++done) {
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02X", ReadByte(static_cast<Word>(address + i)));
            line += byte;
        }
        out.push_back(line);
        address += 16;
    }
}

// The instruction at a as the trace and the listing write it, without the blanks after it.
std::string InstructionAt(Word a) {
    // Memory as the live map shows it, unlike the cross references.
    std::string line = InstructionLine(
        a, {ReadWord(a), ReadWord(static_cast<Word>(a + 2)), ReadWord(static_cast<Word>(a + 4))});
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

void RunDis(const Args& a, std::vector<std::string>& out) {
    const auto start = ValueNow("dis", a.words[0], out);
    if (!start) return;
    Word address = *start;
    const std::uint64_t n = a.words.size() < 2 ? 8 : *Count(a.words[1]);
    for (std::uint64_t i = 0; i < n; ++i) {
        out.push_back(InstructionAt(address));
        // Disassembled once more for the instruction's length, so the next address follows it.
        const Disassembly d =
            DisassembleWords(address, {ReadWord(address), ReadWord(static_cast<Word>(address + 2)),
                                       ReadWord(static_cast<Word>(address + 4))});
        // The Word cast wraps the address at FFFF.
        address = static_cast<Word>(address + 2 * d.Length);
    }
}

std::string CheckDisCount(const Args& a) {
    if (auto e = Arity(a, 1, 2); !e.empty()) return e;
    if (auto e = CheckExpression(a.words[0]); !e.empty()) return e;
    // At most 10000 instructions.
    return a.words.size() < 2 ? "" : CheckCount(a.words[1], 1, 10000);
}

// The flags' words, which an expression reads as the flags: set reaches them through PSW.
bool FlagWord(std::string_view text) {
    // A single n, z, v or c in either case is a flag in an expression, so set refuses one as its
    // target.
    return text.size() == 1 && std::string_view("nzvcNZVC").find(text[0]) != std::string_view::npos;
}

std::string CheckSet(const Args& a) {
    if (auto e = Arity(a, 2, 2); !e.empty()) return e;
    if (FlagWord(a.words[0])) return "a flag is set through PSW: " + Quoted(a.words[0]);
    // A register name skips the expression check; any other target must parse as an address
    // expression.
    if (!RegisterNamed(a.words[0]))
        if (auto e = CheckExpression(a.words[0]); !e.empty()) return e;
    return CheckExpression(a.words[1]);
}

void RunSet(const Args& a, std::vector<std::string>& out) {
    // The value is taken first; when it fails nothing is written.
    const auto value = ValueNow("set", a.words[1], out);
    if (!value) return;
    if (const auto r = RegisterNamed(a.words[0])) {
        WriteRegister(*r, *value);
        out.push_back(RegsLine());
        return;
    }
    const auto target = ValueNow("set", a.words[0], out);
    if (!target) return;
    const Word address = *target;
    WriteWord(address, *value);
    // The word is read back, so the line shows what memory holds after the write.
    out.push_back(Hex4(address) + ": " + Hex4(ReadWord(address)));
}

std::string CheckType(const Args& a) {
    if (a.rest.empty()) return "needs the text to type";
    std::vector<InputKey> keys;
    std::string error;
    // Typing is only parsed here; the keys are pressed when the command runs.
    if (TypedKeys(std::string(a.rest), keys, error, "type")) return "";
    // The error names the command; Parse puts its name in front again.
    for (const std::string_view head : {"type: ", "type "})
        if (error.starts_with(head)) return error.substr(head.size());
    return error;
}

void TypeKeys(const std::vector<InputKey>& keys, std::vector<std::string>& out) {
    LastStop = {};
    // Each key is given 2 x PasteKeyMs of machine time, with its moments spaced PasteKeyMs apart
    // from time 0.
    RunWithTimers(2 * PasteKeyMs * keys.size(), false, TypedKeyMoments(keys, 0, PasteKeyMs));
    // A stop on the way is told; the keys after it were not pressed.
    if (LastStop.kind != StopKind::None) StopLines(out);
}

void RunType(const Args& a, std::vector<std::string>& out) {
    std::vector<InputKey> keys;
    std::string error;
    TypedKeys(std::string(a.rest), keys, error, "type");
    TypeKeys(keys, out);
}

std::string CheckKey(const Args& a) {
    if (auto e = Arity(a, 1, 1); !e.empty()) return e;
    return NamedKey(std::string(a.words[0])) ? "" : "no key is named " + Quoted(a.words[0]);
}

void RunKey(const Args& a, std::vector<std::string>& out) {
    TypeKeys({{0, NamedKey(std::string(a.words[0]))}}, out);
}

// "save FILE" or "load FILE": the file is the rest of the line.
std::string_view StateFileOf(const Args& a) { return Trim(a.rest.substr(a.words[0].size())); }

std::string CheckState(const Args& a) {
    // The first word picks the direction; the file is the rest of the line after it, blanks
    // included.
    if (a.words.empty() || (a.words[0] != "save" && a.words[0] != "load"))
        return "needs save FILE or load FILE";
    return StateFileOf(a).empty() ? "needs a file name" : "";
}

void RunState(const Args& a, std::vector<std::string>& out) {
    const std::string file(StateFileOf(a));
    std::string error;
    // A save neither moves the machine nor reports where it is.
    if (a.words[0] == "save") {
        out.push_back(SaveState(file, error) ? "saved " + file
                                             : "state save: cannot write " + file + ": " + error);
        return;
    }
    if (!LoadState(file, error)) {
        out.push_back("state load: cannot load " + file + ": " + error);
        return;
    }
    // After a load the console shows where the loaded machine stands.
    LastStop = {};
    StopLines(out);
}

std::string CheckNames(const Args& a) {
    if (auto e = Arity(a, 1, 1); !e.empty()) return e;
    return a.words[0] == "on" || a.words[0] == "off" ? "" : "not on or off: " + Quoted(a.words[0]);
}

void RunNames(const Args& a, std::vector<std::string>& out) {
    ArmNames(a.words[0] == "on");
    // The line reports NamesShown, the state after arming, not the word given.
    out.push_back(std::string("names ") + (NamesShown() ? "on" : "off"));
}

// find: the words of the line, a quoted text one word with its blanks; the last word a range
// FROM-TO when it has a dash outside quotes.
struct FindArgs {
    std::vector<std::string_view> pattern;
    // By default the whole range below the I/O page is searched.
    Word low = 0, high = 0xFEFF;
};

std::optional<FindArgs> FindArgsOf(const Args& a, std::string& error) {
    // PatternWords keeps a quoted text as one word.
    auto split = PatternWords(a.rest, error);
    if (!split) return std::nullopt;
    std::vector<std::string_view>& words = *split;
    FindArgs f;
    // A last word with a dash, not quoted, is the range: "A9 00 8000-8FFF" searches for A9 00
    // within 8000 to 8FFF.
    if (!words.empty() && words.back().front() != '"' &&
        words.back().find('-') != std::string_view::npos) {
        const std::string_view range = words.back();
        const std::size_t dash = range.find('-');
        const auto low = AddressOrName(range.substr(0, dash));
        const auto high = AddressOrName(range.substr(dash + 1));
        // An unknown end or a reversed range is an error.
        if (!low || !high || *high < *low) {
            error = "not a range FROM-TO: " + Quoted(range);
            return std::nullopt;
        }
        f.low = *low;
        f.high = *high;
        words.pop_back();
    }
    f.pattern = words;
    return f;
}

std::string CheckFind(const Args& a) {
    std::string error;
    const auto f = FindArgsOf(a, error);
    if (!f) return error;
    // Only the error is wanted; the pattern is parsed again when the command runs.
    ParsePattern(f->pattern, error);
    return error;
}

// Addresses eight a line, then how many there are.
void AddressLines(const std::vector<Word>& addresses, std::size_t count,
                  std::vector<std::string>& out) {
    for (std::size_t i = 0; i < addresses.size(); i += 8) {
        std::string line;
        for (std::size_t j = i; j < std::min(i + 8, addresses.size()); ++j)
            line += (j > i ? " " : "") + Hex4(addresses[j]);
        out.push_back(line);
    }
    // count may exceed the addresses given, and then the line says how many are shown.
    out.push_back(std::to_string(count) + " found" +
                  (count > addresses.size()
                       ? ", the first " + std::to_string(addresses.size()) + " shown"
                       : ""));
}

void RunFind(const Args& a, std::vector<std::string>& out) {
    std::string error;
    // The check has passed, so both parses are known to succeed.
    const FindArgs f = *FindArgsOf(a, error);
    const SearchResult r = FindPattern(*ParsePattern(f.pattern, error), f.low, f.high);
    AddressLines(r.addresses, r.count, out);
}

void RunSnap(const Args&, std::vector<std::string>& out) {
    SnapMemory();
    out.push_back("snap: " + std::to_string(KeptAddresses().size()) + " bytes of RAM kept");
}

std::optional<KeepTest> KeepTestNamed(std::string_view word) {
    static constexpr std::pair<const char*, KeepTest> Tests[] = {
        {"changed", KeepTest::Changed},     {"unchanged", KeepTest::Unchanged},
        {"increased", KeepTest::Increased}, {"decreased", KeepTest::Decreased},
        {"==", KeepTest::Equal}};
    for (const auto& [name, test] : Tests)
        if (word == name) return test;
    return std::nullopt;
}

std::string CheckKeep(const Args& a) {
    if (auto e = Arity(a, 1, 2); !e.empty()) return e;
    const auto test = KeepTestNamed(a.words[0]);
    if (!test) return "not changed, unchanged, increased, decreased or == V: " + Quoted(a.words[0]);
    // Only == takes a value: one hexadecimal byte, 00 to FF.
    if (*test == KeepTest::Equal) {
        if (a.words.size() < 2) return "== needs a value";
        const auto v = ParseHexAddress(a.words[1]);
        if (!v || *v > 0xFF) return "not a hexadecimal byte: " + Quoted(a.words[1]);
    } else if (a.words.size() > 1) {
        return "too many arguments";
    }
    return "";
}

void RunKeep(const Args& a, std::vector<std::string>& out) {
    // keep compares against a snap, so it needs one first.
    if (!SnapTaken()) {
        out.push_back("keep: no snap taken (snap takes one)");
        return;
    }
    const KeepTest test = *KeepTestNamed(a.words[0]);
    const Byte value =
        test == KeepTest::Equal ? static_cast<Byte>(*ParseHexAddress(a.words[1])) : Byte{0};
    out.push_back("keep: " + std::to_string(KeepMemory(test, value)) + " kept");
}

void RunKept(const Args&, std::vector<std::string>& out) {
    const auto& kept = KeptAddresses();
    // At most the first 100 are listed; the count line gives the total.
    const std::size_t shown = std::min<std::size_t>(kept.size(), 100);
    for (std::size_t i = 0; i < shown; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%04X: %02X", kept[i], *SearchedByte(kept[i]));
        out.push_back(line);
    }
    out.push_back(std::to_string(kept.size()) + " kept" +
                  (kept.size() > shown ? ", the first " + std::to_string(shown) + " shown" : ""));
}

std::string CheckBt(const Args& a) {
    if (auto e = Arity(a, 0, 1); !e.empty()) return e;
    // With no word, bt shows the stack; on or off switches its following.
    if (a.words.empty() || a.words[0] == "on" || a.words[0] == "off") return "";
    return "not on or off: " + Quoted(a.words[0]);
}

std::string CheckCoverage(const Args& a) {
    if (auto e = Arity(a, 1, 1); !e.empty()) return e;
    return a.words[0] == "on" || a.words[0] == "off" ? "" : "not on or off: " + Quoted(a.words[0]);
}

void RunCoverage(const Args& a, std::vector<std::string>& out) {
    // The profile's setting is passed through unchanged; only coverage changes.
    ArmCoverage(a.words[0] == "on", ProfileOn);
    out.push_back(std::string("coverage ") + (CoverageOn ? "on" : "off") + ", " +
                  std::to_string(CoveredAddresses().size()) + " addresses executed");
}

std::string CheckProfile(const Args& a) {
    if (auto e = Arity(a, 0, 1); !e.empty()) return e;
    if (a.words.empty() || a.words[0] == "on" || a.words[0] == "off") return "";
    return "not on or off: " + Quoted(a.words[0]);
}

void RunBt(const Args& a, std::vector<std::string>& out) {
    if (!a.words.empty()) {
        TrackCalls(a.words[0] == "on");
        out.push_back(std::string("call stack ") + (CallsTracked() ? "on" : "off"));
        return;
    }
    if (!CallsTracked()) {
        out.push_back("bt: the call stack is not followed (bt on follows it)");
        return;
    }
    const auto lines = CallStackLines();
    if (lines.empty()) out.push_back("no frames");
    out.insert(out.end(), lines.begin(), lines.end());
}

// The profile's head line and its first rows.
void RunProfile(const Args& a, std::vector<std::string>& out) {
    // Coverage's setting is kept; with no word the profile is shown without changing either.
    if (!a.words.empty()) ArmCoverage(CoverageOn, a.words[0] == "on");
    out.push_back(std::string("profile ") + (ProfileOn ? "on" : "off"));
    constexpr std::size_t Shown = 20;
    const std::vector<std::string> lines = ProfileLines();
    // i <= Shown keeps the head line and 20 rows; the rest are counted as lines.size() - 21.
    for (std::size_t i = 0; i < lines.size() && i <= Shown; ++i) out.push_back(lines[i]);
    if (lines.size() > Shown + 1)
        out.push_back("... " + std::to_string(lines.size() - Shown - 1) + " more routines");
}

// The code followed from the machine's entries, as the debugger sees memory, that refers to
// ADDR.
void RunRefs(const Args& a, std::vector<std::string>& out) {
    // ADDR has passed CheckBreak, so it resolves.
    const std::vector<std::string> lines = ReferencesTo(*AddressOrName(a.words[0]));
    out.insert(out.end(), lines.begin(), lines.end());
}

// Declared ahead, since Rows names it and it reads Rows.
void RunHelp(const Args&, std::vector<std::string>& out);

struct Row {
    ConsoleCommand command;
    CheckProc check;
    RunProc run;
};

// The one table of commands.
const Row Rows[] = {
    {{"break", "ADDR [if E] [count N] [log \"T\"]",
      "a breakpoint at ADDR: stops if E, on every Nth hit, or logs T"}, &CheckBreak, &RunBreak},
    {{"delete", "ADDR", "removes the breakpoint and the watchpoints at ADDR"},
     &CheckBreak,
     &RunDelete},
    {{"watch", "ADDR[-ADDR] r|w|rw [...]",
      "a watchpoint on reads, writes or both (if, count, log as for break)"},
     &CheckWatch,
     &RunWatch},
    {{"go", "[MS]", "runs to a stop, or for MS ms of machine time (at most 60000 without MS)"},
     &CheckGo,
     &RunGo},
    {{"step", "[N]", "N instructions (1); on a waiting processor, to the handler"},
     &CheckOptionalCount,
     &RunStep},
    {{"over", "", "steps over a call, trap or wait"}, &CheckNothing, &RunOver},
    {{"out", "", "runs until the routine or handler returns"}, &CheckNothing, &RunOut},
    {{"back", "[N]", "back N instructions (1) in the kept past"}, &CheckOptionalCount, &RunBack},
    {{"regs", "", "the registers"}, &CheckNothing, &RunRegs},
    {{"mem", "ADDR [N]", "N bytes (16) from ADDR (an expression)"}, &CheckMemory, &RunMem},
    {{"dis", "ADDR [N]", "N instructions (8) from ADDR (an expression)"}, &CheckDisCount,
     &RunDis},
    {{"set", "REG|ADDR VALUE", "a register (R0..R5, SP, PC, PSW) or the word at ADDR (both "
      "expressions)"},
     &CheckSet,
     &RunSet},
    {{"type", "TEXT", "types TEXT on the keyboard (\\n Enter, \\b Backspace)"},
     &CheckType,
     &RunType},
    {{"key", "NAME",
      "presses enter, backspace, space, up, down, left, right, pageup, pagedown, "
      "f6..f9"},
     &CheckKey,
     &RunKey},
    {{"state", "save|load FILE", "saves or loads the machine's state"}, &CheckState, &RunState},
    {{"names", "on|off", "names of the symbol files in listings"}, &CheckNames, &RunNames},
    {{"find", "BYTES|\"TEXT\"|wWORD [FROM-TO]", "where memory holds the bytes (RAM and ROM)"},
     &CheckFind,
     &RunFind},
    {{"snap", "", "a copy of RAM for keep; every RAM address kept"}, &CheckNothing, &RunSnap},
    {{"keep", "changed|unchanged|increased|decreased|== V",
      "keeps the addresses whose byte passes, against the last snap or keep"},
     &CheckKeep,
     &RunKeep},
    {{"kept", "", "the addresses kept, with their bytes now"}, &CheckNothing, &RunKept},
    {{"bt", "[on|off]", "the call stack, innermost first; on or off follows it or not"},
     &CheckBt,
     &RunBt},
    {{"coverage", "on|off", "keeps the addresses executed (marks in the listing's margin)"},
     &CheckCoverage, &RunCoverage},
    {{"profile", "[on|off]", "counts the steps per routine; shows the most"},
     &CheckProfile, &RunProfile},
    {{"refs", "ADDR", "the instructions that call, jump to, read or write ADDR"}, &CheckBreak,
     &RunRefs},
    {{"help", "", "this list"}, &CheckNothing, &RunHelp},
};

void RunHelp(const Args&, std::vector<std::string>& out) {
    for (const Row& r : Rows) {
        char line[160];
        // The name and arguments are padded to 8 and 19 columns; the buffer cuts longer lines at
        // 159 characters.
        std::snprintf(line, sizeof line, "%-8s %-19s %s", r.command.name, r.command.arguments,
                      r.command.help);
        out.push_back(line);
    }
    out.push_back("Addresses and values are hexadecimal; an address may be a name. In mem, dis and "
                  "set: expressions (twelve is 0C, c the carry).");
}

// The row of the line's command and its arguments, or the error.
const Row* Parse(std::string_view line, Args& args, std::string& error) {
    line = Trim(line);
    // The name ends at the first blank or tab; with neither, min turns npos into the whole line.
    const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
    const std::string_view name = line.substr(0, end);
    args.rest = Trim(line.substr(end));
    args.words = ArgumentWords(args.rest);
    for (const Row& r : Rows) {
        // The first row with that name is used; a failed check's error is prefixed with the
        // command's name.
        if (name != r.command.name) continue;
        error = r.check(args);
        if (!error.empty()) error = std::string(name) + ": " + error;
        return error.empty() ? &r : nullptr;
    }
    error = "unknown command " + Quoted(name) + " (help lists them)";
    return nullptr;
}

} // namespace

const std::vector<ConsoleCommand>& ConsoleCommands() {
    // The list is built once, on the first call, in the table's order.
    static const std::vector<ConsoleCommand> commands = [] {
        std::vector<ConsoleCommand> c;
        for (const Row& r : Rows) c.push_back(r.command);
        return c;
    }();
    return commands;
}

bool IsConsoleCommand(std::string_view line) {
    line = Trim(line);
    // Blank lines and lines starting with # are not commands and are skipped without output.
    return !line.empty() && line.front() != '#';
}

std::string CheckConsoleLine(std::string_view line) {
    // A line that is not a command always passes.
    if (!IsConsoleCommand(line)) return "";
    Args args;
    std::string error;
    Parse(line, args, error);
    return error;
}

void RunConsoleLine(std::string_view line, std::vector<std::string>& out) {
    if (!IsConsoleCommand(line)) return;
    Args args;
    std::string error;
    const Row* row = Parse(line, args, error);
    if (!row) {
        out.push_back(error);
        return;
    }
    row->run(args, out);
}

std::vector<std::string> RunConsole(std::string_view line) {
    std::vector<std::string> out;
    RunConsoleLine(line, out);
    return out;
}

void ConsoleStepInto() {
    // A running processor takes one step; a waiting one runs until the wait ends, into the
    // handler.
    if (!WaitFlag) return OneStep();
    StartWaitEnd();
    RunToStop();
}

void ConsoleStepOver() {
    // When StartStepOver has nothing to step over, this is a step into.
    if (!StartStepOver()) return ConsoleStepInto();
    RunToStop();
}

std::string AtLine() {
    const Word pc = ReadRegister(PC);
    return "at " + InstructionAt(pc) + (WaitFlag ? " (waiting)" : "");
}

void StopLines(std::vector<std::string>& out) {
    out.insert(out.end(), LogLines.begin(), LogLines.end());
    LogLines.clear();
    // A wait's end is not reported as a stop; LastStop is cleared after either way.
    if (LastStop.kind != StopKind::None && LastStop.kind != StopKind::WaitEnd)
        out.push_back("stopped: " + StopText(LastStop));
    LastStop = {};
    out.push_back(AtLine());
}

void ConsoleHistory::Add(const std::string& line) {
    // Empty lines and a repeat of the newest line are not added; either way the cursor goes past
    // the newest.
    if (!line.empty() && (lines_.empty() || lines_.back() != line)) lines_.push_back(line);
    at_ = lines_.size();
}

std::optional<std::string> ConsoleHistory::Up() {
    // At 0 nothing is older, and the cursor stays.
    if (at_ == 0) return std::nullopt;
    return lines_[--at_];
}

std::optional<std::string> ConsoleHistory::Down() {
    if (at_ >= lines_.size()) return std::nullopt;
    ++at_;
    // Moving down past the newest line gives an empty string, a fresh line; one more Down gives
    // nothing.
    return at_ == lines_.size() ? std::string() : lines_[at_];
}

} // namespace ravo
