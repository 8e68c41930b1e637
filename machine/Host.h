// What the machine and its session ask of the host they run on: messages for a person, the local
// date and time, the folder the files live in, the debug window and a file name for the ROM save.
// The window answers with boxes and dialogs; the headless runner, the tests and the fuzzers with
// procedures of their own.
#pragma once

#include <optional>
#include <string>

namespace ravo {

// The host's local date and time, as the clock is set from it at every machine reset.
struct HostDateTime {
    int year;      // full year
    int month;     // 1..12
    int day;       // 1..31
    int dayOfWeek; // Monday 1 .. Sunday 7
    int hour;      // 0..23
    int minute;
    int second;
};

// The system's local time (a leap second shows as second 59).
HostDateTime SystemLocalTime();

struct HostSeams {
    // The warning box with one OK button ("Failed to load the file rom.bin").
    void (*Warning)(const std::string& text);
    // The toolkit's own error box, for a file that exists but cannot be read or written.
    void (*Error)(const std::string& text);
    // Where the clock's reset asks for the date and time.
    HostDateTime (*LocalTime)();
    // Shows the debug window (which stops the run).
    void (*ShowDebugger)();
    // The save dialog for the modified ROM image: the chosen file, or nothing when cancelled.
    std::optional<std::string> (*AskRomFileName)();
};

// The defaults print to stderr, read the system's clock, stop the run in place of a debug window
// and save nothing.
extern HostSeams Host;
void ResetHostSeams();

// The folder the emulator reads and writes its files in; empty means the current directory.
// Tests and tools point it elsewhere instead of changing the process's directory.
inline std::string WorkDir;

// False: the machine reads the folder's files but writes none of them back. Cartridge writes go
// to a copy of the image in memory (later reads see them), and neither the clock image nor a ROM
// image is saved. The headless runner's --no-save.
inline bool SaveFiles = true;

// The path of a file of the working folder.
std::string WorkPath(const std::string& name);

} // namespace ravo
