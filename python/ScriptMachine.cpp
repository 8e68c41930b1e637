/*
 * Holds the process's one machine for a script. It is either opened from a run folder with
 * ravo-run's arming, or attached to a machine a front end already has open. A file-wide flag stops
 * a second one from opening. Every public call first passes NeedOpen, which also lets an attached
 * machine's front end handle its events. Runs go through RunSlices, which runs an attached machine
 * in short slices with those events between them, feeds the queued keys against the machine time
 * in now_, and hands each stop to the caller's handler.
 */
#include "python/ScriptMachine.h"

#include <algorithm>
#include <cstdio>

#include "debugger/Rewind.h"
#include "debugger/Symbols.h"
#include "frontend/Console.h"
#include "frontend/LcdPicture.h"
#include "frontend/Typing.h"
#include "machine/HostFile.h"
#include "machine/MachineState.h"
#include "machine/RunControl.h"
#include "tools/ravo-run/Runner.h"

namespace ravo {

namespace {

// Process-wide and set by both constructors. An owned machine clears it in Close, but an attached
// one clears it only in Release, so a closed attached machine still blocks a new one.
bool MachineOpen = false;

void PrintToStderr(const std::string& text, const std::string& path) {
    std::fprintf(stderr, "ravo: %s\n", MessageLine(text, path).c_str());
}

// " if (COND) count N log \"TEXT\"" for ParseStopAction.
StopAction ActionOf(const std::string& what, const std::optional<std::string>& cond,
                    std::optional<std::uint32_t> count, const std::optional<std::string>& log) {
    std::string text;
    if (cond) text += " if (" + *cond + ")";
    if (count) text += " count " + std::to_string(*count);
    if (log) {
        text += " log \"";
        // Quotes and backslashes are escaped so the log stays one quoted string: a log of a"b is
        // written as log "a\"b".
        for (const char c : *log) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    StopAction action;
    std::string error;
    if (!ParseStopAction(text, action, error)) throw ScriptError(what + ": " + error);
    return action;
}

} // namespace

ScriptMachine::ScriptMachine(const ScriptOpenOptions& options) {
    if (MachineOpen)
        throw ScriptError("a machine is open already: the core holds one machine per process "
                          "(close it first, or use one process per machine)");
    // The time is checked before the run folder is touched, so a bad --time changes nothing.
    std::optional<HostDateTime> time;
    if (options.time) {
        time = ParseDateTime(*options.time);
        if (!time)
            throw ScriptError("--time needs a date and time as YYYY-MM-DDTHH:MM:SS, not \"" +
                              *options.time + "\"");
    }
    const std::string folder = options.folder == "." ? "" : options.folder;
    UseRunFolder(folder);
    // The run folder is set back to "" before the refusal, so the folder whose ROM is missing does
    // not stay in use.
    if (const std::string missing = MissingRomText(""); !missing.empty()) {
        UseRunFolder("");
        throw ScriptError(missing);
    }
    // The folder's names, as ravo-run reads them before anything else.
    std::vector<std::string> warnings;
    LoadSymbolFolder(folder.empty() ? "." : folder, warnings);
    for (const std::string& w : warnings) std::fprintf(stderr, "ravo: %s\n", w.c_str());

    scope_ = std::make_unique<RunScope>();
    ArmMessages(&PrintToStderr, &PrintToStderr);
    ArmSaveFiles(options.save);
    if (time) ArmClock(*time);
    ArmHistory(false);
    ArmStops({}, {});
    ArmNames(!Names.Empty());
    // back() may go back from the start on, as ravo-run's console may.
    ArmPast(true);
    // A machine opened after another in the same process starts as a new process's would.
    ResetMachine();
    OpenMachine();
    RunStopped = false;
    // Marked open only after every step above succeeded, so a throw earlier leaves MachineOpen
    // false.
    MachineOpen = open_ = true;
}

ScriptMachine::ScriptMachine(const AttachedMachine& attached) {
    if (MachineOpen)
        throw ScriptError("a machine is open already: the core holds one machine per process");
    // Nothing in the core is opened, reset or armed; the front end has already done that.
    attached_ = attached;
    MachineOpen = open_ = true;
}

ScriptMachine::~ScriptMachine() {
    if (attached_)
        Release();
    else
        Close();
}

void ScriptMachine::Release() {
    // A second call returns at once.
    if (!attached_ || !MachineOpen) return;
    open_ = MachineOpen = false;
    // With between cleared, NeedOpen and RunSlices no longer call into the front end.
    attached_->between = nullptr;
}

void ScriptMachine::Close() {
    if (!open_) return;
    if (attached_) {
        // The front end's machine stays open; a new one may not be opened in its process.
        open_ = false;
        return;
    }
    // Undoes the constructor's opening and clears the names, run folder, last stop and log lines,
    // so a machine opened next in this process starts without them.
    ArmPast(false);
    CloseMachine();
    scope_.reset();
    Names = {};
    UseRunFolder("");
    LastStop = {};
    LogLines.clear();
    open_ = MachineOpen = false;
}

void ScriptMachine::NeedOpen() const {
    if (!open_) throw ScriptError("the machine is closed");
    // Even const calls such as LcdText let the front end handle its events first, and between may
    // throw ScriptStopped.
    if (attached_ && attached_->between) attached_->between();
}

std::optional<std::string> ScriptMachine::Run(std::optional<std::uint64_t> ms,
                                              std::optional<std::uint64_t> steps,
                                              const StopHandler& onStop) {
    NeedOpen();
    if (!ms && !steps) throw ScriptError("run needs ms, steps or both");
    if (!attached_) return RunSlices(ms, steps, onStop, nullptr);
    // The front end's run ticks stand as they stood (the debug window open: stopped), and its
    // debugger shows nothing of the script's stops, whichever way the run ends. Between slices
    // the front end has them as they stand, and may change them (the debug window closed).
    struct Keep {
        // Keep puts back the front end's debugger hook and stopped flag on every way out of Run,
        // including a ScriptStopped thrown from between.
        void (*show)() = Host.ShowDebugger;
        bool stopped = RunStopped;
        void Restore() const {
            Host.ShowDebugger = show;
            RunStopped = stopped;
        }
        ~Keep() { Restore(); }
    } keep;
    ArmDebugger(nullptr);
    const std::function<void()> between = [&] {
        // The front end's own state is restored for its events. Whatever it changed there becomes
        // the state to restore later, and the debugger is disarmed again for the next slice.
        keep.Restore();
        attached_->between();
        keep.show = Host.ShowDebugger;
        keep.stopped = RunStopped;
        ArmDebugger(nullptr);
    };
    return RunSlices(ms, steps, onStop, between);
}

// An attached machine runs in slices with its front end's events between them; another in one go.
std::optional<std::string> ScriptMachine::RunSlices(std::optional<std::uint64_t> ms,
                                                    std::optional<std::uint64_t> steps,
                                                    const StopHandler& onStop,
                                                    const std::function<void()>& between) {
    // Only an attached machine still holding a between runs in slices. Any other machine spends
    // the whole budget in one pass, and loops again only after a stop the handler goes on from.
    const bool sliced = attached_ && attached_->between && between;
    for (;;) {
        LastStop = {};
        RunStopped = false;
        const std::uint64_t before = MachineSteps;
        if (ms) {
            // The queued keys at their moments from now on.
            std::vector<KeyMoment> keys;
            // Key moments are stored in now_'s count and handed over counted from this run's
            // start: with now_ at 100, a key at 350 is passed as 250.
            for (const KeyMoment& k : keys_) keys.push_back({k.when - now_, k.press, k.key});
            const std::uint64_t slice = sliced ? std::min(*ms, attached_->sliceMs) : *ms;
            const std::uint64_t passed = RunFor(slice, keys, steps);
            // The keys RunFor pressed and let go are done with; one due at the very moment a
            // stop or the step budget ended the run has not gone down yet.
            const bool cut = (steps && MachineSteps - before >= *steps) ||
                             LastStop.kind != StopKind::None;
            // A key before the time passed is done. One exactly at it is done only if nothing cut
            // the run short: with 10 ms passed, a key at now_+10 is dropped after a plain slice
            // but kept after a stop or the step budget ended the run there.
            std::erase_if(keys_, [&](const KeyMoment& k) {
                return k.when - now_ < passed || (!cut && k.when - now_ == passed);
            });
            now_ += passed;
            *ms -= passed;
        } else {
            RunSteps(sliced ? std::min(*steps, attached_->sliceSteps) : *steps);
        }
        // Clamped, so the step budget stops at 0 instead of wrapping.
        if (steps) *steps -= std::min(*steps, MachineSteps - before);
        if (LastStop.kind == StopKind::None) {
            // Only a sliced run with budget left goes on past its slice.
            if (sliced && (!ms || *ms > 0) && (!steps || *steps > 0)) {
                between();
                continue;
            }
            return std::nullopt;
        }
        const StopReport stop = LastStop;
        // No handler, or false from it, clears LastStop and ends the run with the stop's text.
        // True goes round the loop again with whatever budget is left.
        if (!onStop || !onStop(stop)) {
            LastStop = {};
            return StopText(stop);
        }
        // Gone on: the rest of the time and the steps, if any is left.
        if ((ms && *ms == 0) || (steps && *steps == 0)) return std::nullopt;
    }
}

void ScriptMachine::Type(const std::string& text) {
    NeedOpen();
    std::vector<InputKey> keys;
    std::string error;
    if (!TypedKeys(text, keys, error)) throw ScriptError(error);
    // An empty queue starts DefaultTypeDelayMs after now. Otherwise the new keys follow the last
    // queued moment by DefaultKeyMs, so two Type calls make one unbroken sequence.
    const std::uint64_t start =
        keys_.empty() ? now_ + DefaultTypeDelayMs : keys_.back().when + DefaultKeyMs;
    const auto moments = TypedKeyMoments(keys, start, DefaultKeyMs);
    keys_.insert(keys_.end(), moments.begin(), moments.end());
}

void ScriptMachine::Key(const std::string& name) {
    NeedOpen();
    const int vk = NamedKey(name);
    // NamedKey gives 0 for a name it does not know.
    if (!vk) throw ScriptError("--key does not know the key \"" + name + "\"");
    const std::uint64_t start =
        keys_.empty() ? now_ + DefaultTypeDelayMs : keys_.back().when + DefaultKeyMs;
    const auto moments = TypedKeyMoments({InputKey{0, vk}}, start, DefaultKeyMs);
    keys_.insert(keys_.end(), moments.begin(), moments.end());
}

unsigned ScriptMachine::RegisterNumber(const std::string& name) {
    std::string n = name;
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
    // The name is lower-cased first, so "R3" gives 3.
    if (n.size() == 2 && n[0] == 'r' && n[1] >= '0' && n[1] <= '7') return n[1] - '0';
    if (n == "sp") return SP;
    if (n == "pc") return PC;
    if (n == "psw") return PswRegister;
    throw ScriptError("not a register: \"" + name + "\" (r0..r7, sp, pc, psw)");
}

Word ScriptMachine::AddressOf(const std::string& name) {
    if (const auto a = AddressOrName(name)) return *a;
    throw ScriptError("not an address or a known name: \"" + name + "\"");
}

std::string ScriptMachine::LcdText() const {
    NeedOpen();
    auto picture = std::make_unique<LcdPixels>();
    PaintWholeLcd(*picture);
    return ravo::LcdText(*picture);
}

std::vector<std::vector<int>> ScriptMachine::LcdDots() const {
    NeedOpen();
    auto picture = std::make_unique<LcdPixels>();
    PaintWholeLcd(*picture);
    std::vector<std::vector<int>> rows(LcdDotRows, std::vector<int>(LcdDotColumns));
    // Each dot is read from the top-left pixel of its LcdDotSize square in the painted picture.
    for (int y = 0; y < LcdDotRows; ++y)
        for (int x = 0; x < LcdDotColumns; ++x)
            rows[y][x] = picture->Dark(x * LcdDotSize, y * LcdDotSize) ? 1 : 0;
    return rows;
}

void ScriptMachine::Screenshot(const std::string& path) const {
    NeedOpen();
    auto picture = std::make_unique<LcdPixels>();
    PaintWholeLcd(*picture);
    std::string error;
    if (!WriteLcdPng(path, *picture, error)) throw ScriptError(error);
}

void ScriptMachine::SaveState(const std::string& path) {
    NeedOpen();
    std::string error;
    if (!ravo::SaveState(path, error)) throw ScriptError(CannotWriteText(path, error));
}

void ScriptMachine::LoadState(const std::string& path) {
    NeedOpen();
    std::string error;
    if (!ravo::LoadState(path, error)) throw ScriptError(StateLoadText(path, error));
    // The keys queued belong to the time left behind.
    keys_.clear();
}

void ScriptMachine::Back(std::uint64_t n) {
    NeedOpen();
    if (!StepBackBy(n))
        throw ScriptError("--back " + std::to_string(n) + " reaches beyond the kept past (" +
                          std::to_string(KeptSteps()) + " steps)");
}

void ScriptMachine::BreakAt(Word address, const std::optional<std::string>& cond,
                            std::optional<std::uint32_t> count,
                            const std::optional<std::string>& log) {
    NeedOpen();
    SetBreakpoint(address, ActionOf("--break " + AddressWithName(address), cond, count, log));
}

Watchpoint ScriptMachine::Watch(const std::string& range, const std::optional<std::string>& cond,
                                std::optional<std::uint32_t> count,
                                const std::optional<std::string>& log) {
    NeedOpen();
    auto w = ParseWatch(range, true);
    if (!w)
        throw ScriptError("--watch needs ADDR[-ADDR][:r|w|rw], each ADDR hexadecimal or a known "
                          "name, not \"" +
                          range + "\"");
    // The action is set before AddWatchpoint, so the stored watchpoint carries it. The returned
    // copy is what the bindings match their callables against.
    w->action = ActionOf("--watch " + range, cond, count, log);
    if (!AddWatchpoint(*w))
        throw ScriptError("--watch may be given at most " + std::to_string(MaxWatches) +
                          " times, not more");
    return *w;
}

void ScriptMachine::ClearAllStops() {
    NeedOpen();
    ClearStops();
    StopsChanged();
}

std::vector<std::string> ScriptMachine::Console(const std::string& line) {
    NeedOpen();
    return RunConsole(line);
}

} // namespace ravo
