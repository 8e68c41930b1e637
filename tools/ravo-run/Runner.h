// The headless runner: the window's session on a deterministic virtual clock, driven through
// frontend/Driver.h, with the results printed or written to files instead of shown. (Its trace
// and register lines are the driver's: RegsLine, TraceLine.)
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "frontend/Driver.h"
#include "frontend/LcdPicture.h"
#include "frontend/Typing.h"
#include "machine/Host.h"
#include "machine/Types.h"

namespace ravo {

inline constexpr std::uint32_t DefaultTypeDelayMs = 1000;
inline constexpr std::uint32_t DefaultKeyMs = 50;

struct RunOptions {
    std::optional<std::uint64_t> steps; // exactly this many CpuStep calls (alone: no timers)
    std::optional<std::uint64_t> ms;    // this much virtual time, with the window's timers; with
                                        // steps, the run ends at whichever comes first
    bool regs = false;                  // print the register line at the end
    std::string dumpRam;                // write the RamSize bytes of Ram here at the end
    std::optional<HostDateTime> time;   // the host's local time the clock is set from
    std::string lcdPng;                 // write the LCD picture here as a PNG at the end
    bool lcdText = false;               // print the LCD picture as text at the end
    std::vector<InputKey> input;        // --type and --key, in order
    std::uint32_t typeDelayMs = DefaultTypeDelayMs; // virtual time before the first key
    std::uint32_t keyMs = DefaultKeyMs;             // each key held this long, then as long a gap
    std::string trace;                              // one line per executed instruction goes here
    bool noSave = false;                            // read the folder's files, write none back
    bool noNames = false; // the trace and the history without the folder's names
    // The debugger's stops: the run ends at the first hit with a "stopped: " line.
    std::vector<Word> breaks;         // --break: PC breakpoints
    std::vector<StopAction> breakActions; // what each of them does when hit
    std::vector<std::string> watches; // --watch: ADDR[-ADDR][:r|w|rw], checked when parsed
    std::uint64_t history = 0;        // --history N: the last N instructions, printed at the end
    bool backtrace = false;           // --backtrace: the call stack followed, printed at the end
    std::string coverage; // --coverage FILE: the executed ranges, "XXXX-YYYY" a line, at the end
    std::string profile;  // --profile FILE: steps per routine, most first, at the end
    // Saved states: start from one in place of the machine reset; write one after the run.
    std::string loadState;
    std::string saveState;
    std::optional<std::uint64_t> back; // --back K: the outputs from K steps before the end
    std::string rom;                   // --rom: the ROM image, in place of the folder's rom.bin
    bool version = false;              // --version: print the version, run nothing
    // --commands FILE ("-": standard input): the debugger's console lines, checked whole when
    // parsed, run after the run and before the outputs.
    std::string commandsFile;
    std::vector<std::string> commands;
};

// Parses the arguments (without the program name). --break and --watch take names of Names,
// so the folder's symbol files are read first. On failure returns nothing and sets error;
// "--help" sets help instead; "--version" returns options with version set and nothing else.
std::optional<RunOptions> ParseRunArgs(const std::vector<std::string>& args, std::string& error,
                                       bool& help);

std::string UsageText();

// "YYYY-MM-DDTHH:MM:SS", a real date of the Gregorian calendar (years 0000 to 9999) and time of
// day; the day of the week follows from the date.
std::optional<HostDateTime> ParseDateTime(const std::string& text);

// What ravo-run and the Python module share of opening a run (the texts after "ravo-run: "):
// empty when a ROM image is there (rom, or the folder's rom.bin when rom is empty), else the
// message that nothing runs without one.
std::string MissingRomText(const std::string& rom);
// The message for a state file that ReadState refused with error.
std::string StateLoadText(const std::string& path, const std::string& error);
// Every dot of the LCD as display memory holds it now, whatever the refresh last painted.
void PaintWholeLcd(LcdPixels& picture);
// Writes picture as a grey PNG to path; false with error (as "Cannot write ...") on failure.
bool WriteLcdPng(const std::string& path, const LcdPixels& picture, std::string& error);

// Start-up from the working folder's files, the run, the shut-down, then the requested outputs.
// Returns the process's exit status: 0; 1 when an output could not be written; 2 when there is
// no ROM image (no rom.bin in the folder and no --rom) or the state to start from cannot be
// loaded (nothing runs then, nothing is written); else 3 when a file of the folder could not
// be opened, read or written (the "Cannot ..." messages); 4 when --back reaches beyond the kept
// past (no output is produced then).
int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err);

} // namespace ravo
