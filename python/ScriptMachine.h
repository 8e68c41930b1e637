// The machine as a script holds it: a run folder opened as ravo-run opens it, then run, stopped,
// read and changed call by call until it is closed. Every call goes through the driver
// (frontend/Driver.h) and the console, with ravo-run's own checks and messages. No Python here:
// the module's bindings (Bindings.cpp) wrap it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "debugger/Breakpoints.h"
#include "frontend/Driver.h"
#include "machine/Host.h"
#include "machine/Types.h"

namespace ravo {

// A call refused, with the message ravo-run would print for it (without "ravo-run: ").
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Thrown between the slices of a run (or at any call) when the one who started the script
// stops it; the bindings raise it in Python as KeyboardInterrupt.
struct ScriptStopped : std::runtime_error {
    ScriptStopped() : std::runtime_error("the script was stopped") {}
};

// The machine a front end has open already (the window's), held by a script while it runs.
struct AttachedMachine {
    // Called between the slices of a run and at each call: the front end's events; it may throw
    // ScriptStopped.
    std::function<void()> between;
    std::uint64_t sliceMs = 10;        // machine time per slice of a run(ms=...)
    std::uint64_t sliceSteps = 20000;  // steps per slice of a run(steps=...) alone
};

struct ScriptOpenOptions {
    std::string folder;                // the run folder ("" or "."): the working directory
    bool save = true;                  // false: --no-save
    std::optional<std::string> time;   // --time, "YYYY-MM-DDTHH:MM:SS"
};

// The core holds one machine per process, so at most one of these is open at a time.
class ScriptMachine {
  public:
    explicit ScriptMachine(const ScriptOpenOptions& options);
    // Binds to the machine the front end has open: nothing is opened, reset or armed, and
    // closing only lets go of it. Another machine cannot be opened while it is held.
    explicit ScriptMachine(const AttachedMachine& attached);
    ~ScriptMachine();
    ScriptMachine(const ScriptMachine&) = delete;
    ScriptMachine& operator=(const ScriptMachine&) = delete;

    // Shuts the machine down as ravo-run does at its end; nothing more may be asked after it.
    // An attached machine is only refused from then on; Release lets go of it for good.
    void Close();
    void Release();
    bool IsOpen() const { return open_; }
    // Refuses a call on a closed machine (and lets an attached one's front end have its events).
    void NeedOpen() const;

    // What a stop left: its kind and text; true from the handler goes on with the run.
    using StopHandler = std::function<bool(const StopReport& stop)>;

    // ravo-run's --ms (with the timers and the queued keys) and --steps (alone: no timers;
    // with ms: a budget). At a stop, onStop decides whether the run goes on (true) or ends; the
    // stop's text is returned when it ends there.
    std::optional<std::string> Run(std::optional<std::uint64_t> ms,
                                   std::optional<std::uint64_t> steps,
                                   const StopHandler& onStop);

    // Keys queued as --type and --key queue them: the first of a queue after DefaultTypeDelayMs
    // of machine time, each held DefaultKeyMs with as long a gap, behind keys queued before.
    void Type(const std::string& text);
    void Key(const std::string& name);

    // R0..R5, SP, PC as 0..7, the PSW as 8, by the names r0..r7, sp, pc, psw (any case).
    static unsigned RegisterNumber(const std::string& name);

    // An address: a number 0..FFFF, or a name of the folder's symbol files.
    static Word AddressOf(const std::string& name);

    std::string LcdText() const;
    // 64 rows of 120 dots, 1 dark and 0 light.
    std::vector<std::vector<int>> LcdDots() const;
    void Screenshot(const std::string& path) const;

    void SaveState(const std::string& path);
    void LoadState(const std::string& path);
    void Back(std::uint64_t n);

    // The stops, with their action (cond: an expression of the console's; count; log text).
    void BreakAt(Word address, const std::optional<std::string>& cond,
                 std::optional<std::uint32_t> count, const std::optional<std::string>& log);
    // The watchpoint set, as it stands in Watchpoints.
    Watchpoint Watch(const std::string& range, const std::optional<std::string>& cond,
                     std::optional<std::uint32_t> count, const std::optional<std::string>& log);
    void ClearAllStops();

    // A console line's output, one string per line.
    std::vector<std::string> Console(const std::string& line);

    // Machine time since the machine was opened, as runs passed it.
    std::uint64_t Now() const { return now_; }

  private:
    std::optional<std::string> RunSlices(std::optional<std::uint64_t> ms,
                                         std::optional<std::uint64_t> steps,
                                         const StopHandler& onStop,
                                         const std::function<void()>& between);

    std::optional<AttachedMachine> attached_;
    std::unique_ptr<RunScope> scope_;
    bool open_ = false;
    std::uint64_t now_ = 0;            // machine time passed, in ms
    std::vector<KeyMoment> keys_;      // queued, at moments of now_'s count
};

} // namespace ravo
