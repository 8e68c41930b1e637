// The debugger's command line: one command a line (break, watch, go, step, over, out, back, regs,
// mem, dis, set, type, key, state, names, help), run against the machine through the driver,
// each giving its output as lines of text. The debug window shows it, ravo-run runs a file of
// them (--commands), and anything else that drives the machine can hand it lines. Toolkit-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

// A command: its name, its arguments as help shows them, and what it does in one line.
struct ConsoleCommand {
    const char* name;
    const char* arguments;
    const char* help;
};

// Every command, in the order help lists them.
const std::vector<ConsoleCommand>& ConsoleCommands();

// Whether the line is a command the console runs: empty when it is (or when the line is blank
// or a comment starting with "#"), otherwise one line saying what is wrong with it, naming the
// command ("unknown command \"foo\"", "mem: not an address or a known name: \"zz\"").
std::string CheckConsoleLine(std::string_view line);

// Whether the line has a command at all (neither blank nor a comment).
bool IsConsoleCommand(std::string_view line);

// Runs one line, appending its output to out (a line that does not check gives its error). A
// blank line or a comment does nothing.
void RunConsoleLine(std::string_view line, std::vector<std::string>& out);

// The same, the output returned.
std::vector<std::string> RunConsole(std::string_view line);

// The longest a run lasts when no time is given (go, over, out, and a step on a waiting
// processor), in milliseconds of machine time; past it the run stops with "time limit".
inline constexpr std::uint64_t ConsoleRunLimitMs = 60000;

// A step into (F11, step): one instruction; on a waiting processor, the run (with the timers,
// bounded) until the wait ends, at the first instruction of the handler. LastStop says why a run
// stopped (WaitEnd when it simply arrived).
void ConsoleStepInto();
// A step over (F10, over): through a call or trap to the next instruction; on a waiting
// processor until the wait has ended and the handler has returned; otherwise a step into.
void ConsoleStepOver();

// What a run leaves: "stopped: WHY" when it stopped for a reason other than arriving, then
// "at XXXX  INSTRUCTION", with " (waiting)" while the processor waits. LastStop is used up.
void StopLines(std::vector<std::string>& out);

// "at XXXX  INSTRUCTION" for PC, as above.
std::string AtLine();

// The lines typed before, for Up and Down: Up gives the one before the one shown, Down the one
// after (and an empty line past the newest).
class ConsoleHistory {
  public:
    void Add(const std::string& line);
    std::optional<std::string> Up();
    std::optional<std::string> Down();

  private:
    std::vector<std::string> lines_;
    std::size_t at_ = 0; // lines_.size(): the new line being typed
};

} // namespace ravo
