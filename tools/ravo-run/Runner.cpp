/*
 * Runs the machine headless for ravo-run. ParseRunArgs turns the command line into RunOptions, and
 * checks every value, the commands file and the option conflicts before anything runs. RunHeadless
 * refuses a missing ROM or an unreadable state first, arms the shared run settings under a
 * RunScope, and then opens the machine. It runs it by steps or virtual milliseconds, runs the
 * console commands, may step back, and writes its outputs in a fixed order around CloseMachine.
 * PendingOutput holds the trace in a temporary file, so that a refused step back leaves the old
 * file as it was.
 */
#include "tools/ravo-run/Runner.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "debugger/Breakpoints.h"
#include "debugger/CallStack.h"
#include "debugger/Coverage.h"
#include "debugger/History.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Symbols.h"
#include "debugger/Rewind.h"
#include "frontend/Console.h"
#include "frontend/Face.h"
#include "frontend/LcdPicture.h"
#include "frontend/Driver.h"
#include "frontend/Session.h"
#include "frontend/StateFile.h"
#include "frontend/Typing.h"
#include "machine/HostFile.h"
#include "machine/Watch.h"
#include "tools/ravo-run/Png.h"

namespace ravo {

namespace {

// The whole text must be digits: a sign, blanks or trailing characters are refused, and so is a
// number too large for 64 bits, since from_chars then reports an error.
bool ParseCount(const std::string& text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// A file of the folder could not be opened, read or written: the run goes on, as the window's
// does, and the exit status tells a script.
bool FileErrorReported;

// ArmMessages routes both kinds of message here. A message starting with "Cannot " is taken as a
// folder file error, which later turns an exit status of 0 into 3.
void PrintToStderr(const std::string& text, const std::string& path) {
    std::fprintf(stderr, "ravo-run: %s\n", MessageLine(text, path).c_str());
    if (text.starts_with("Cannot ")) FileErrorReported = true;
}

// The digits of text[pos, pos + count) as a number, or -1 when one is not a digit.
int Digits(const std::string& text, std::size_t pos, std::size_t count) {
    // The caller keeps [pos, pos + count) inside text; ParseDateTime does this by checking the
    // length first. Example: Digits("2024", 0, 4) is 2024, and "20x4" gives -1.
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Example: 2024 and 2000 are leap years; 1900 is not, since it divides by 100 but not by 400.
bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1..12; ParseDateTime checks it before it calls this, thanks to the order of its ||
// chain.
int DaysIn(int year, int month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : Days[month - 1];
}

// Monday 1 .. Sunday 7, from the count of days since 1970-01-01 (a Thursday) in the
// proleptic Gregorian calendar.
int DayOfWeek(int year, int month, int day) {
    // January and February are counted as months 10 and 11 of the year before, so that a leap day
    // falls at the end of the counted year. Example: 1970-01-01 gives y 1969, era 4, yearOfEra
    // 369, dayOfYear 306, dayOfEra 135080, and days 584388 + 135080 - 719468 = 0.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long days = static_cast<long>(era) * 146097 + dayOfEra - 719468;
    // days can be negative before 1970, so the remainder is made positive before it is used.
    const long fromThursday = ((days % 7) + 7) % 7; // 0 on a Thursday
    // Thursday is 0 from Thursday, and (0 + 3) % 7 + 1 gives 4, Thursday's number with Monday as
    // 1.
    return static_cast<int>((fromThursday + 3) % 7) + 1;
}

// The time --time gives, for the clock's reset.

} // namespace

// Local date and time in exactly the form YYYY-MM-DDTHH:MM:SS; the day of the week is computed,
// not given.
std::optional<HostDateTime> ParseDateTime(const std::string& text) {
    static constexpr char Pattern[] = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != sizeof Pattern - 1) return std::nullopt;
    // Only the separators are compared here. A non-digit in a 'd' place makes Digits return -1,
    // which the range check below refuses.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Pattern[i] != 'd' && text[i] != Pattern[i]) return std::nullopt;
    HostDateTime t{};
    t.year = Digits(text, 0, 4);
    t.month = Digits(text, 5, 2);
    t.day = Digits(text, 8, 2);
    t.hour = Digits(text, 11, 2);
    t.minute = Digits(text, 14, 2);
    t.second = Digits(text, 17, 2);
    // The day is checked against the real month length. Example: 2023-02-29 is refused, while
    // 2024-02-29 is accepted.
    if (t.year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysIn(t.year, t.month) ||
        t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
        return std::nullopt;
    t.dayOfWeek = DayOfWeek(t.year, t.month, t.day);
    return t;
}

// The exit statuses listed at the end are those RunHeadless returns: 0, 1, 2, 3 and 4.
std::string UsageText() {
    return "usage: ravo-run [--steps N | --ms N] [--regs] [--dump-ram FILE]\n"
           "                [--time YYYY-MM-DDTHH:MM:SS] [--lcd-png FILE] [--lcd-text]\n"
           "                [--type TEXT | --key NAME]... [--type-delay MS] [--key-ms MS]\n"
           "                [--trace FILE] [--no-save] [--no-names]\n"
           "                [--break ADDR[,ACTION]]... [--watch ADDR[-ADDR][:r|w|rw][,ACTION]]...\n"
           "                [--history N] [--backtrace]\n"
           "                [--load-state FILE] [--save-state FILE] [--back K] [--rom FILE]\n"
           "                [--coverage FILE] [--profile FILE]\n"
           "       ravo-run --help | --version\n"
           "Starts the machine from the files of the current directory, runs it headless and\n"
           "shuts it down as the emulator's window does. Like the window, a run writes the\n"
           "cartridge images smp0.bin and smp1.bin as the machine writes to them, and rtc.bin\n"
           "at the end; --no-save leaves every file of the folder as it was.\n"
           "  --steps N        exactly N processor steps after the machine reset, no timers\n"
           "  --ms N           N milliseconds of virtual time: a run tick every 10 ms and the\n"
           "                   other timers at their intervals; with --steps N the run ends\n"
           "                   after exactly N steps (even inside a run tick) or at N ms,\n"
           "                   whichever comes first\n"
           "  --regs           print the registers at the end\n"
           "  --dump-ram FILE  write the RAM's bytes to FILE at the end\n"
           "  --time T         set the clock from this local date and time instead of the\n"
           "                   host's, e.g. 2024-03-15T13:45:30\n"
           "  --lcd-png FILE   write the 360 x 192 LCD picture to FILE as a PNG at the end\n"
           "  --lcd-text       print the LCD's 120 x 64 dots at the end, '#' dark, '.' light\n"
           "  --type TEXT      type TEXT on the host keyboard (with --ms); a newline or \\n is\n"
           "                   Enter, \\b Backspace, \\\\ a backslash\n"
           "  --key NAME       press a key that has no character: enter, backspace, space, up,\n"
           "                   down, left, right, pageup, pagedown, f6, f7, f8, f9 (with --ms)\n"
           "  --type-delay MS  virtual time before the first typed key (default 1000)\n"
           "  --key-ms MS      each key is held MS milliseconds, then MS pass before the next\n"
           "                   (default 50)\n"
           "  --trace FILE     write one line per executed instruction: its address, the\n"
           "                   instruction, then the registers and PSW as it left them\n"
           "  --no-save        write none of the folder's files: cartridge writes go to a copy\n"
           "                   in memory, no rtc.bin; only the files named above are written\n"
           "  --no-names       the trace and the history without the folder's names\n"
           "  --break ADDR     stop when PC reaches ADDR (hexadecimal, or a name of the\n"
           "                   folder's *.sym files) after a step\n"
           "  --watch RANGE    stop after an access to any byte of ADDR or ADDR-ADDR\n"
           "                   (each as for --break) that writes (:w, the default), reads (:r) or\n"
           "                   either (:rw); --break may be given many times, --watch up to 64\n"
           "                   times. The first hit ends the run with a line \"stopped: ...\"\n"
           "  ,ACTION          after ADDR or RANGE: ,if=EXPR stops only while EXPR is true;\n"
           "                   ,count=N on every Nth such hit; ,log=TEXT (last, commas and all)\n"
           "                   prints \"log: TEXT\" with each {EXPR} as its hexadecimal value and\n"
           "                   goes on instead of stopping\n"
           "  --history N      print the last N instructions executed and interrupt entries, as\n"
           "                   --trace writes them\n"
           "  --backtrace      follow the calls, interrupts and traps, and print the frames\n"
           "                   left at the end, innermost first, as lines \"frame N: ENTRY\n"
           "                   from ADDR  sp XXXX\" (not with --back)\n"
           "  --coverage FILE  write the ranges of the instructions executed, one XXXX-YYYY a\n"
           "                   line (hexadecimal, both ends inside)\n"
           "  --profile FILE   write the steps taken in each routine (a named code address up\n"
           "                   to the next one; an address alone where no name comes before),\n"
           "                   most first, with their percentages\n"
           "  --load-state FILE  start from the machine state saved in FILE in place of the\n"
           "                   machine reset (its RAM size replaces the settings'; not with\n"
           "                   --time: the clock is in the state)\n"
           "  --save-state FILE  write the machine state to FILE after the run\n"
           "  --back K         keep the machine's past during the run, then step back K steps:\n"
           "                   every output above comes from that earlier machine, and the\n"
           "                   cartridge images hold what they held then\n"
           "  --rom FILE       read the ROM image from FILE in place of the folder's rom.bin;\n"
           "                   without either nothing runs\n"
           "  --version        print the version and exit\n"
           "  --commands FILE  run the debugger's commands of FILE (- for standard input),\n"
           "                   one a line, after the run and before the outputs, each echoed\n"
           "                   as \"> COMMAND\" before its output; the file is checked whole\n"
           "                   first, and the past is kept from the start (see docs/debugger.md)\n"
           "Several --type and --key options are typed in the order given. Every *.sym file of\n"
           "the folder names addresses: --trace and --history then show \"NAME:\" in place of\n"
           "a named address, and operand addresses by name.\n"
           "Exit status: 0 done; 1 an output could not be written; 2 a bad argument, no ROM\n"
           "image, or a state that cannot be loaded (nothing runs, nothing is written); 3 a\n"
           "file of the folder could not be opened, read or written (the run still went on);\n"
           "4 --back reaches beyond the kept past (the run is taken back whole: no output,\n"
           "and every file of the folder as it was before).\n";
}

namespace {

// The largest file of commands read.
constexpr std::size_t CommandsFileMax = std::size_t{16} << 20;

// The console's lines of the file (standard input for "-"), each checked: an unknown command or
// a bad argument is named with its line, and nothing runs.
bool ReadCommands(const std::string& file, RunOptions& options, std::string& error) {
    // The check happens here, since an empty name would otherwise reach ReadWholeFile.
    if (file.empty()) {
        error = "--commands needs a file name";
        return false;
    }
    std::string text;
    // Standard input is read to its end with no size limit; a named file is capped at
    // CommandsFileMax.
    if (file == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else if (!ReadWholeFile(file, CommandsFileMax, text, error)) {
        error = "--commands cannot read " + file + ": " + error;
        return false;
    }
    // A later --commands replaces the file and the lines of an earlier one.
    options.commandsFile = file;
    options.commands.clear();
    std::size_t start = 0;
    // Lines are split at '\n' and numbered from 1. A final newline adds no empty line, because
    // start then reaches the end of the text.
    for (int number = 1; start < text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Every line is checked before any command runs, so one bad line refuses the whole run.
        if (const std::string why = CheckConsoleLine(line); !why.empty()) {
            error = "--commands " + file + " line " + std::to_string(number) + ": " + why;
            return false;
        }
        options.commands.push_back(std::move(line));
    }
    return true;
}

} // namespace

// It returns the options, or nothing with error set; on --help it returns nothing with help set
// and error untouched. Options may come in any order, because the conflicts are only checked after
// the loop.
std::optional<RunOptions> ParseRunArgs(const std::vector<std::string>& args, std::string& error,
                                       bool& help) {
    RunOptions options;
    help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // It consumes the next argument as the value by advancing i, or sets error when there is
        // none.
        const auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            help = true;
            return std::nullopt;
        } else if (arg == "--version") {
            // --version discards every other argument, even a bad one after it, and returns
            // options with only version set.
            RunOptions only;
            only.version = true;
            return only;
        } else if (arg == "--regs") {
            options.regs = true;
        } else if (arg == "--backtrace") {
            options.backtrace = true;
        } else if (arg == "--no-names") {
            options.noNames = true;
        } else if (arg == "--no-save") {
            options.noSave = true;
        } else if (arg == "--steps" || arg == "--ms" || arg == "--back") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            std::uint64_t n;
            // The count is stored in the matching optional, so 0 still counts as given.
            if (!ParseCount(*text, n)) {
                error = arg + " needs a whole number, not \"" + *text + "\"";
                return std::nullopt;
            }
            (arg == "--steps" ? options.steps : arg == "--ms" ? options.ms : options.back) = n;
        } else if (arg == "--lcd-text") {
            options.lcdText = true;
        } else if (arg == "--dump-ram" || arg == "--lcd-png") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (text->empty()) {
                error = arg + " needs a file name";
                return std::nullopt;
            }
            (arg == "--dump-ram" ? options.dumpRam : options.lcdPng) = *text;
        } else if (arg == "--type" || arg == "--key") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (arg == "--type") {
                // TypedKeys appends to options.input, so --type and --key are typed in the order
                // given.
                if (!TypedKeys(*text, options.input, error)) return std::nullopt;
            } else if (const int vk = NamedKey(*text)) {
                options.input.push_back({0, vk});
            } else {
                error = "--key does not know the key \"" + *text + "\"";
                return std::nullopt;
            }
        } else if (arg == "--type-delay" || arg == "--key-ms") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            std::uint64_t n;
            // The value must be a whole number of milliseconds up to 3600000. --key-ms of 0 is
            // refused, while --type-delay 0 is accepted.
            if (!ParseCount(*text, n) || n > 3600000 || (arg == "--key-ms" && n == 0)) {
                error = arg + " needs a number of milliseconds, not \"" + *text + "\"";
                return std::nullopt;
            }
            (arg == "--type-delay" ? options.typeDelayMs : options.keyMs) =
                static_cast<std::uint32_t>(n);
        } else if (arg == "--coverage" || arg == "--profile") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (text->empty()) {
                error = arg + " needs a file name";
                return std::nullopt;
            }
            (arg == "--coverage" ? options.coverage : options.profile) = *text;
        } else if (arg == "--trace") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (text->empty()) {
                error = "--trace needs a file name";
                return std::nullopt;
            }
            options.trace = *text;
        } else if (arg == "--break" || arg == "--watch" || arg == "--history") {
            // The debugger's stops and the history.
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (arg == "--break") {
                // The ",ACTION" part is split off target first, so only the address or name is
                // left to resolve.
                std::string_view target = *text;
                StopAction action;
                std::string why;
                if (!ParseOptionAction(target, action, why)) {
                    error = "--break " + *text + ": " + why;
                    return std::nullopt;
                }
                const auto a = AddressOrName(target);
                if (!a) {
                    error = "--break needs a hexadecimal address or a known name, not \"" +
                            std::string(target) + "\"";
                    return std::nullopt;
                }
                options.breaks.push_back(*a);
                options.breakActions.push_back(std::move(action));
            } else if (arg == "--watch") {
                std::string_view target = *text;
                StopAction action;
                std::string why;
                if (!ParseOptionAction(target, action, why)) {
                    error = "--watch " + *text + ": " + why;
                    return std::nullopt;
                }
                // Here only its form is checked; the text is kept whole and parsed again in
                // RunHeadless.
                if (!ParseWatch(target, true)) {
                    error = "--watch needs ADDR[-ADDR][:r|w|rw], each ADDR hexadecimal or a "
                            "known name, not \"" +
                            std::string(target) + "\"";
                    return std::nullopt;
                }
                // This is checked after the parse, so an unusable value is reported as such even
                // past the limit.
                if (options.watches.size() == static_cast<std::size_t>(MaxWatches)) {
                    error = "--watch may be given at most " + std::to_string(MaxWatches) +
                            " times, not more";
                    return std::nullopt;
                }
                options.watches.push_back(*text);
            } else if (!ParseCount(*text, options.history) || options.history > 1000000) {
                // ParseCount has already written options.history when it parsed, so only a bad
                // text or a count above 1000000 gets here.
                error =
                    "--history needs a number of instructions up to 1000000, not \"" + *text + "\"";
                return std::nullopt;
            }
        } else if (arg == "--rom") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (text->empty()) {
                error = "--rom needs a file name";
                return std::nullopt;
            }
            options.rom = *text;
        } else if (arg == "--load-state" || arg == "--save-state") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (text->empty()) {
                error = arg + " needs a file name";
                return std::nullopt;
            }
            (arg == "--load-state" ? options.loadState : options.saveState) = *text;
        } else if (arg == "--commands") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (!ReadCommands(*text, options, error)) return std::nullopt;
        } else if (arg == "--time") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            // The value is stored even when invalid, because the error below returns before it
            // could be used.
            options.time = ParseDateTime(*text);
            if (!options.time) {
                error =
                    "--time needs a date and time as YYYY-MM-DDTHH:MM:SS, not \"" + *text + "\"";
                return std::nullopt;
            }
        } else {
            error = "unknown argument \"" + arg + "\"";
            return std::nullopt;
        }
    }
    // The conflicts are checked after the loop, so the order of the arguments does not matter.
    if (!options.loadState.empty() && options.time) {
        error = "--time cannot be used with --load-state: the clock is in the state";
        return std::nullopt;
    }
    if (options.backtrace && options.back) {
        error = "--backtrace cannot be used with --back: the frames are not kept in the past";
        return std::nullopt;
    }
    // Keys are pressed at moments of virtual time, which only --ms gives.
    if (!options.input.empty() && !options.ms) {
        error = "--type and --key need --ms: keys are pressed in virtual time";
        return std::nullopt;
    }
    return options;
}

namespace {

// An output written as the run goes (the trace). Held, it goes to a new file beside its path,
// which becomes the file at Commit and is removed at Discard, so that a run that ends with no
// outputs leaves the old file as it was. A path that is not a regular file (a terminal, a pipe)
// is written directly: a stream cannot be taken back.
struct PendingOutput {
    // Null before Open, after a failed Open, and after Commit or Discard.
    std::FILE* file = nullptr;
    // temporary is set only while a held file is written aside; Commit and Discard clear it.
    std::string path, temporary;

    // It is held only for a target that does not exist yet or is a regular file, since only those
    // can be replaced by a rename. Anything else is opened directly.
    bool Open(const std::string& target, bool held) {
        path = target;
        struct stat st {};
        if (held && (::stat(target.c_str(), &st) != 0 || S_ISREG(st.st_mode))) {
            const std::filesystem::path p(target);
            // Example: "out/run.trace" gives "out/.run.trace.XXXXXX". Keeping it in the same
            // directory lets rename replace the target on one filesystem.
            std::string pattern = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX"))
                                      .string();
            // mkstemp fills in the X's, creates the file and returns its descriptor, or -1.
            const int fd = ::mkstemp(pattern.data());
            if (fd < 0) return false;
            temporary = pattern;
            // As fopen would make it: 0666 less the umask.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
            // If fdopen fails, the descriptor is closed, though the temporary file stays until
            // Discard removes it.
            file = ::fdopen(fd, "w");
            if (!file) ::close(fd);
        } else {
            // Opening with "w" truncates the target at once, so there is no going back for these.
            file = std::fopen(target.c_str(), "w");
        }
        return file != nullptr;
    }

    // Closes the file and, when held, puts it in place; false when a write failed.
    bool Commit() {
        // file must be open; RunHeadless calls this only when trace.file is set.
        bool ok = std::fclose(file) == 0;
        file = nullptr;
        if (!temporary.empty()) {
            // On a failed close or rename, the temporary file is removed and the target keeps its
            // old contents.
            ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
            if (!ok) ::unlink(temporary.c_str());
            temporary.clear();
        }
        return ok;
    }

    // It can be called more than once; the destructor calls it, so an early return removes the
    // temporary file.
    void Discard() {
        if (file) std::fclose(file);
        file = nullptr;
        if (!temporary.empty()) ::unlink(temporary.c_str());
        temporary.clear();
    }

    PendingOutput() = default;
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput() { Discard(); }
};

} // namespace

namespace {

// The stream PrintLogLine writes to, set by RunHeadless only for the length of a run, because
// LogLineSink takes a plain function pointer.
std::ostream* LogOut;
void PrintLogLine(const std::string& line) { *LogOut << line << '\n'; }

} // namespace

// Empty when a ROM image will be found, either the --rom file or rom.bin in the work folder.
std::string MissingRomText(const std::string& rom) {
    if (rom.empty() && !FileExists(WorkPath("rom.bin")))
        return "no ROM image: " + FullPath(WorkPath("rom.bin")) +
               " is missing (assemble one there or name one with --rom FILE)";
    if (!rom.empty() && !FileExists(rom))
        return "no ROM image: " + FullPath(rom) + " is missing or not a file";
    return "";
}

std::string StateLoadText(const std::string& path, const std::string& error) {
    return "cannot load the state " + FullPath(path) + ": " + error;
}

// The painter's memory of what it painted is dropped first, so every byte is painted and not only
// the changes.
void PaintWholeLcd(LcdPixels& picture) {
    ForgetPaintedLcd();
    PaintLcd(picture);
}

// The error is set in advance for the encoder's failure; ReplaceFile overwrites it when writing
// fails instead.
bool WriteLcdPng(const std::string& path, const LcdPixels& picture, std::string& error) {
    const std::vector<Byte> png = EncodeGreyPng(&picture.pixels[0][0], LcdWidth, LcdHeight);
    error = "the picture could not be encoded";
    if (png.empty() || !ReplaceFile(path, png.data(), png.size(), error)) {
        error = CannotWriteText(path, error);
        return false;
    }
    return true;
}

// Returns 2 before anything is armed, and 1 if the trace cannot be opened. Otherwise the run
// happens, followed by outputs in a fixed order: state, coverage and profile before CloseMachine;
// RAM, stop, history, frames, registers and LCD after it.
int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err) {
    // A machine without its ROM runs nothing a person means to run: refused before anything
    // starts, so that no file of the folder (not the clock image) is written.
    if (const std::string missing = MissingRomText(options.rom); !missing.empty()) {
        err << "ravo-run: " << missing << '\n';
        return 2;
    }
    // A state is read and checked whole before anything starts.
    SessionState start;
    if (!options.loadState.empty()) {
        std::string error;
        if (!ReadState(options.loadState, start, error)) {
            err << "ravo-run: " << StateLoadText(options.loadState, error) << '\n';
            return 2;
        }
    }
    // A run that may be taken back writes its trace beside the file, which it becomes only
    // when the step back succeeds: a refused one leaves no output behind.
    PendingOutput trace;
    // The trace is held only with --back, because only a failed step back takes a run's outputs
    // away.
    if (!options.trace.empty() && !trace.Open(options.trace, options.back.has_value())) {
        err << "ravo-run: cannot write " << options.trace << '\n';
        return 1;
    }

    // Everything armed here is put back when the run returns.
    const RunScope scope;
    // Cleared for each run, so a flag left over from an earlier run cannot change this exit
    // status.
    FileErrorReported = false;
    ArmMessages(&PrintToStderr, &PrintToStderr);
    ArmSaveFiles(!options.noSave);
    if (!options.rom.empty()) ArmRomImage(options.rom);
    if (options.time) ArmClock(*options.time);
    ArmTrace(trace.file);
    // The window's own history is of no use here: --history keeps a fuller one.
    ArmHistory(false);
    // With a count of 0 nothing is recorded, and RecordedLines below prints nothing.
    ArmRecord(options.history);
    ArmCoverage(!options.coverage.empty(), !options.profile.empty());
    // Each watch text was accepted by ParseRunArgs, which runs the same two parses, so the result
    // of ParseWatch is taken as present.
    std::vector<Watchpoint> watches;
    for (const std::string& text : options.watches) {
        std::string_view target = text;
        StopAction action;
        std::string why;
        ParseOptionAction(target, action, why);
        watches.push_back(*ParseWatch(target, true));
        watches.back().action = std::move(action);
    }
    // ArmStops sets every break; those with an action are set again so that the action applies.
    ArmStops(options.breaks, watches);
    for (std::size_t i = 0; i < options.breaks.size() && i < options.breakActions.size(); ++i)
        if (!options.breakActions[i].Plain()) SetBreakpoint(options.breaks[i], options.breakActions[i]);
    // Log points print as they happen, between whatever else the run prints.
    LogOut = &out;
    // Reset by logScope's destructor at every return, so no log line reaches a stream after the
    // run.
    LogLineSink = &PrintLogLine;
    struct LogScope {
        ~LogScope() {
            LogLineSink = nullptr;
            LogOut = nullptr;
        }
    } logScope;
    // Names are armed only when the folder has some and --no-names was not given.
    ArmNames(!options.noNames && !Names.Empty());
    // The call stack is followed from the start, and let go when the run returns.
    struct CallTracking {
        explicit CallTracking(bool on) { TrackCalls(on); }
        ~CallTracking() { TrackCalls(false); }
    } const calls(options.backtrace);
    // With --back the cartridge images get the bytes of the moment the run ends at. The console
    // may go back from the start on.
    ArmPast(options.back.has_value() || !options.commandsFile.empty(), options.back.has_value());

    // A loaded state takes the place of the machine reset.
    if (options.loadState.empty())
        OpenMachine();
    else
        OpenMachine(start);

    // --steps alone runs exactly that many steps without timers. With --ms, a step count only caps
    // the virtual-time run.
    if (options.steps && !options.ms)
        RunSteps(*options.steps);
    else if (options.ms)
        RunFor(*options.ms, TypedKeyMoments(options.input, options.typeDelayMs, options.keyMs),
               options.steps);

    // The commands run after the run and before the outputs, on the same machine.
    if (!options.commandsFile.empty()) {
        // The run's stop is told before the commands, each of which tells its own.
        if (LastStop.kind != StopKind::None) out << "stopped: " << StopText(LastStop) << '\n';
        // Cleared so that a stop reported here is not reported again at the end; it is cleared
        // again after the commands for the same reason.
        LastStop = {};
        for (const std::string& line : options.commands) {
            if (!IsConsoleCommand(line)) continue;
            out << "> " << Trim(line) << '\n';
            for (const std::string& said : RunConsole(line)) out << said << '\n';
        }
        LastStop = {};
    }

    // --back: the outputs come from the earlier machine, the timers and the tick as they were.
    if (options.back && !StepBackBy(*options.back)) {
        // Exit 4: the held writes, the clock image and the trace are all dropped before the
        // machine closes, so the folder stays as it was.
        err << "ravo-run: --back " << *options.back << " reaches beyond the kept past ("
            << KeptSteps() << " steps)\n";
        // Nothing of the run reaches the folder: not the cartridges' held writes, not the clock
        // image, not the trace.
        EndHeldWrites(false);
        CloseMachine();
        trace.Discard();
        return 4;
    }
    // Recording stops and the trace is detached before it is committed, so no step writes to a
    // closed file.
    ArmPast(false);
    ArmTrace(nullptr);
    // A failed commit is reported only after CloseMachine, with the other output failures.
    const bool traceFailed = trace.file && !trace.Commit();

    // The state as the run left it, before the shut-down commits what waits in the devices.
    int status = 0;
    // Saved before CloseMachine, so the state is the one the run left.
    if (!options.saveState.empty()) {
        std::string error;
        if (!SaveState(options.saveState, error)) {
            err << "ravo-run: " << CannotWriteText(options.saveState, error) << '\n';
            status = 1;
        }
    }

    // The frames as the run left them, named while the folder's names are.
    const std::vector<std::string> frames =
        options.backtrace ? CallStackLines() : std::vector<std::string>{};
    // Coverage and profile, while memory still holds the instructions they name.
    for (const auto& [path, lines] : {std::pair{&options.coverage, CoverageLines()},
                                      std::pair{&options.profile, ProfileLines()}}) {
        // An empty path means the option was not given; an output that fails sets status 1 but
        // does not stop the others.
        if (path->empty()) continue;
        std::string text;
        for (const std::string& line : lines) text += line + '\n';
        std::string error;
        if (!ReplaceFile(*path, reinterpret_cast<const Byte*>(text.data()), text.size(), error)) {
            err << "ravo-run: " << CannotWriteText(*path, error) << '\n';
            status = 1;
        }
    }

    // As the window closes.
    CloseMachine();

    if (traceFailed) {
        err << "ravo-run: cannot write " << options.trace << '\n';
        status = 1;
    }
    // Ram is still read after CloseMachine; RamSize bytes are written, whatever size the state
    // chose.
    if (!options.dumpRam.empty()) {
        std::string error;
        if (!ReplaceFile(options.dumpRam, Ram, RamSize, error)) {
            err << "ravo-run: " << CannotWriteText(options.dumpRam, error) << '\n';
            status = 1;
        }
    }
    // A stop that the console commands reported has been cleared, so this line is only printed for
    // a stop the run ended on itself.
    if (LastStop.kind != StopKind::None) out << "stopped: " << StopText(LastStop) << '\n';
    for (const std::string& line : RecordedLines(options.history)) out << line << '\n';
    for (const std::string& line : frames) out << line << '\n';
    if (options.regs) out << RegsLine() << '\n';
    if (options.lcdText || !options.lcdPng.empty()) {
        // The window's painter, made to paint every byte: the picture shows display memory as
        // it is at the end, not as the last refresh happened to see it.
        auto picture = std::make_unique<LcdPixels>();
        // A single picture serves both outputs.
        PaintWholeLcd(*picture);
        if (options.lcdText) out << LcdText(*picture);
        if (!options.lcdPng.empty()) {
            std::string error;
            if (!WriteLcdPng(options.lcdPng, *picture, error)) {
                err << "ravo-run: " << error << '\n';
                status = 1;
            }
        }
    }
    // Status 3 is given only when no output failed; an output failure (1) is the one reported.
    if (status == 0 && FileErrorReported) status = 3;
    return status;
}

} // namespace ravo
