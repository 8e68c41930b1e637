#include "tools/ravo-run/Runner.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>

#include "debugger/Breakpoints.h"
#include "debugger/History.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Symbols.h"
#include "debugger/Rewind.h"
#include "frontend/Face.h"
#include "frontend/LcdPicture.h"
#include "frontend/Session.h"
#include "frontend/StateFile.h"
#include "frontend/Typing.h"
#include "machine/Host.h"
#include "machine/HostFile.h"
#include "machine/Keyboard.h"
#include "machine/Rtc.h"
#include "machine/SysCon.h"
#include "processor/cpu.h"
#include "tools/ravo-run/Png.h"

namespace ravo {

namespace {

bool ParseCount(const std::string& text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// A file of the folder could not be opened, read or written: the run goes on, as the window's
// does, and the exit status tells a script.
bool FileErrorReported;

void PrintToStderr(const std::string& text, const std::string& path) {
    std::fprintf(stderr, "ravo-run: %s\n", MessageLine(text, path).c_str());
    if (text.starts_with("Cannot ")) FileErrorReported = true;
}

// The digits of text[pos, pos + count) as a number, or -1 when one is not a digit.
int Digits(const std::string& text, std::size_t pos, std::size_t count) {
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool LeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysIn(int year, int month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : Days[month - 1];
}

// Monday 1 .. Sunday 7, from the count of days since 1970-01-01 (a Thursday) in the
// proleptic Gregorian calendar.
int DayOfWeek(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long days = static_cast<long>(era) * 146097 + dayOfEra - 719468;
    const long fromThursday = ((days % 7) + 7) % 7; // 0 on a Thursday
    return static_cast<int>((fromThursday + 3) % 7) + 1;
}

// The time --time gives, for the clock's reset.
HostDateTime FixedTime;
HostDateTime FixedHostTime() { return FixedTime; }

} // namespace

std::optional<HostDateTime> ParseDateTime(const std::string& text) {
    static constexpr char Pattern[] = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != sizeof Pattern - 1) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (Pattern[i] != 'd' && text[i] != Pattern[i]) return std::nullopt;
    HostDateTime t{};
    t.year = Digits(text, 0, 4);
    t.month = Digits(text, 5, 2);
    t.day = Digits(text, 8, 2);
    t.hour = Digits(text, 11, 2);
    t.minute = Digits(text, 14, 2);
    t.second = Digits(text, 17, 2);
    if (t.year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysIn(t.year, t.month) ||
        t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 59)
        return std::nullopt;
    t.dayOfWeek = DayOfWeek(t.year, t.month, t.day);
    return t;
}

std::string UsageText() {
    return "usage: ravo-run [--steps N | --ms N] [--regs] [--dump-ram FILE]\n"
           "                [--time YYYY-MM-DDTHH:MM:SS] [--lcd-png FILE] [--lcd-text]\n"
           "                [--type TEXT | --key NAME]... [--type-delay MS] [--key-ms MS]\n"
           "                [--trace FILE] [--no-save] [--no-names]\n"
           "                [--break ADDR]... [--watch ADDR[-ADDR][:r|w|rw]]... [--history N]\n"
           "                [--load-state FILE] [--save-state FILE] [--back K]\n"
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
           "                   either (:rw); --break and --watch may be given many times. The\n"
           "                   first hit ends the run with a line \"stopped: ...\"\n"
           "  --history N      print the last N instructions executed, as --trace writes them\n"
           "  --load-state FILE  start from the machine state saved in FILE in place of the\n"
           "                   machine reset (its RAM size replaces the settings'; not with\n"
           "                   --time: the clock is in the state)\n"
           "  --save-state FILE  write the machine state to FILE after the run\n"
           "  --back K         keep the machine's past during the run, then step back K steps:\n"
           "                   every output above comes from that earlier machine, and the\n"
           "                   cartridge images hold what they held then\n"
           "Several --type and --key options are typed in the order given. Every *.sym file of\n"
           "the folder names addresses: --trace and --history then show \"NAME:\" in place of\n"
           "a named address, and operand addresses by name.\n"
           "Exit status: 0 done; 1 an output could not be written; 2 a bad argument or a state\n"
           "that cannot be loaded; 3 a file of the folder could not be opened, read or written\n"
           "(the run still went on); 4 --back reaches beyond the kept past (no output).\n";
}

std::optional<RunOptions> ParseRunArgs(const std::vector<std::string>& args, std::string& error,
                                       bool& help) {
    RunOptions options;
    help = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        } else if (arg == "--regs") {
            options.regs = true;
        } else if (arg == "--no-names") {
            options.noNames = true;
        } else if (arg == "--no-save") {
            options.noSave = true;
        } else if (arg == "--steps" || arg == "--ms" || arg == "--back") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            std::uint64_t n;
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
            if (!ParseCount(*text, n) || n > 3600000 || (arg == "--key-ms" && n == 0)) {
                error = arg + " needs a number of milliseconds, not \"" + *text + "\"";
                return std::nullopt;
            }
            (arg == "--type-delay" ? options.typeDelayMs : options.keyMs) =
                static_cast<std::uint32_t>(n);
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
                const auto a = AddressOrName(*text);
                if (!a) {
                    error = "--break needs a hexadecimal address or a known name, not \"" + *text +
                            "\"";
                    return std::nullopt;
                }
                options.breaks.push_back(*a);
            } else if (arg == "--watch") {
                if (!ParseWatch(*text, true)) {
                    error = "--watch needs ADDR[-ADDR][:r|w|rw], each ADDR hexadecimal or a "
                            "known name, not \"" +
                            *text + "\"";
                    return std::nullopt;
                }
                options.watches.push_back(*text);
            } else if (!ParseCount(*text, options.history) || options.history > 1000000) {
                error =
                    "--history needs a number of instructions up to 1000000, not \"" + *text + "\"";
                return std::nullopt;
            }
        } else if (arg == "--load-state" || arg == "--save-state") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (text->empty()) {
                error = arg + " needs a file name";
                return std::nullopt;
            }
            (arg == "--load-state" ? options.loadState : options.saveState) = *text;
        } else if (arg == "--time") {
            const std::string* text = value();
            if (!text) return std::nullopt;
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
    if (!options.loadState.empty() && options.time) {
        error = "--time cannot be used with --load-state: the clock is in the state";
        return std::nullopt;
    }
    if (!options.input.empty() && !options.ms) {
        error = "--type and --key need --ms: keys are pressed in virtual time";
        return std::nullopt;
    }
    return options;
}

std::string RegsLine() {
    static constexpr const char* Names[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC"};
    std::string line;
    char field[16];
    for (unsigned r = 0; r < 8; ++r) {
        std::snprintf(field, sizeof field, "%s=%04X ", Names[r], WideWord{Regs[r]});
        line += field;
    }
    std::snprintf(field, sizeof field, "PSW=%04X", WideWord{PSW});
    return line + field;
}

namespace {

// The Cyrillic capitals in the order of their codes 0x60..0x7F, which are the codes of the Latin
// keys they share (@, A..Z, [, \, ], ^, _) plus 0x20.
constexpr char32_t CyrillicKeys[] = U"ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ";

// The key of the host keyboard that types a Cyrillic letter after РУС, or 0 for another character.
char LatinKeyOf(char32_t c) {
    if (c >= U'а' && c <= U'я') c -= 0x20;
    for (int i = 0; CyrillicKeys[i]; ++i)
        if (CyrillicKeys[i] == c) return static_cast<char>(0x40 + i);
    return 0;
}

std::string NoKeyTypes(const std::string& text, std::size_t i, std::size_t length, char32_t c) {
    std::string shown = text.substr(i, length);
    if (c == 0xFFFD || c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
        shown = hex;
    }
    std::string message = "--type: no key types \"" + shown + "\"";
    if (const char latin = LatinKeyOf(c)) {
        message += "; Cyrillic letters are typed on the Latin keys after РУС: --key pageup, "
                   "then \"";
        message.push_back(latin);
        message += "\" for ";
        message += shown;
        message += " (--key pagedown goes back to Latin)";
    }
    return message;
}

} // namespace

bool TypedKeys(const std::string& text, std::vector<InputKey>& keys, std::string& error) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            if (e == 'n') {
                keys.push_back({0, VkReturn});
                continue;
            }
            if (e == 'b') {
                keys.push_back({0, VkBack});
                continue;
            }
            if (e != '\\') {
                std::size_t length;
                const char32_t shown = DecodeUtf8(text, i, length);
                error = "--type does not know the escape \"\\" +
                        (shown == 0xFFFD ? std::string("?") : text.substr(i, length)) + "\"";
                return false;
            }
            c = e;
        }
        InputKey key;
        if (static_cast<unsigned char>(c) < 0x80 &&
            KeyOfTyped(static_cast<unsigned char>(c), key)) {
            keys.push_back(key);
        } else {
            std::size_t length;
            const char32_t full = DecodeUtf8(text, i, length);
            error = NoKeyTypes(text, i, length, full);
            return false;
        }
    }
    return true;
}

int NamedKey(const std::string& name) {
    static constexpr std::pair<const char*, int> Names[] = {
        {"enter", VkReturn},  {"backspace", VkBack}, {"space", VkSpace}, {"up", VkUp},
        {"down", VkDown},     {"left", VkLeft},      {"right", VkRight}, {"pageup", VkPrior},
        {"pagedown", VkNext}, {"f6", VkF6},          {"f7", VkF7},       {"f8", VkF8},
        {"f9", VkF9},
    };
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [n, vk] : Names)
        if (lower == n) return vk;
    return 0;
}

std::string TraceAddress(Word pc) {
    if (const Symbol* s = ShownName(pc)) return s->name + ":";
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", pc);
    return hex;
}

std::string TraceLine(Word pc, const std::array<Word, 3>& words) {
    const Disassembly d = DisassembleWords(pc, words);
    char head[64];
    std::snprintf(head, sizeof head, "  %-6s%-24s ", d.Mnemonic.c_str(), d.Operands.c_str());
    return TraceAddress(pc) + head + RegsLine();
}

std::string InterruptTraceLine(Word pc, Word vector) {
    char line[64];
    std::snprintf(line, sizeof line, "%04X  interrupt through %04X", pc, vector);
    return line;
}

namespace {

// What the step just taken told its observer.
struct {
    bool told;
    StepEvent event;
    Word vector;
} Seen;

void SeeStep(StepEvent event, Word vector) { Seen = {true, event, vector}; }

std::FILE* TraceFile;

// The step, with a line written for each instruction and interrupt entry it makes (a waiting
// step makes none). The step itself tells which it was.
int TracedStep() {
    const Word pc = Regs[PC];
    const std::array<Word, 3> words = {PeekWord(pc), PeekWord(static_cast<Word>(pc + 2)),
                                       PeekWord(static_cast<Word>(pc + 4))};
    Seen.told = false;
    CpuStep();
    if (Seen.told && Seen.event == StepEvent::Interrupt)
        std::fprintf(TraceFile, "%s\n", InterruptTraceLine(pc, Seen.vector).c_str());
    else if (!Seen.told || Seen.event != StepEvent::Waited)
        std::fprintf(TraceFile, "%s\n", TraceLine(pc, words).c_str());
    return 1;
}

// --- The debugger's stops and --history -------------------------------------------------------

// One instruction of --history: where it was, its instruction word, and the registers it left.
// The words after the instruction word are read when the line is printed.
struct HistoryRecord {
    Word pc;
    Word opcode;
    Word psw;
    WordSlot regs[8]; // R0..PC, copied whole
};

std::vector<HistoryRecord> HistoryKept; // a ring of a power of two records, at least N
std::uint64_t HistoryWritten;
// The ring's storage and its size less one, kept apart from the vector so that the step reads
// two plain globals.
HistoryRecord* HistoryData;
std::uint64_t HistoryMask;

[[gnu::always_inline]] inline void KeepHistory(Word pc) {
    HistoryRecord& r = HistoryData[HistoryWritten++ & HistoryMask];
    r.pc = pc;
    r.opcode = static_cast<Word>(Opcode);
    std::copy(std::begin(Regs), std::end(Regs), r.regs);
    r.psw = static_cast<Word>(PSW);
}

// A step that traces, waits or takes a request: the rare case, out of line. A waiting step and
// an interrupt entry execute no instruction and leave no record, as the step decides.
[[gnu::noinline]] int HistoryRecordedSlowStep(Word pc) {
    const bool requested = Irq40 || IrqC0 || IrqC4 || IrqC8;
    const bool instruction = !(WaitFlag && !requested) && !(requested && !(PSW & PswPriority));
    if (TraceFile)
        TracedStep();
    else
        CpuStep();
    if (instruction) KeepHistory(pc);
    return 1;
}

// The step with its --history record (and its trace line, with --trace); taken into the loop
// that runs it.
[[gnu::always_inline]] inline int HistoryRecordedStep() {
    const Word pc = static_cast<Word>(Regs[PC]);
    if (TraceFile || RequestOrWait()) [[unlikely]]
        return HistoryRecordedSlowStep(pc);
    CpuStep();
    KeepHistory(pc);
    return 1;
}

std::string HistoryLine(const HistoryRecord& r) {
    const Disassembly d = DisassembleWords(r.pc, {r.opcode, PeekWord(static_cast<Word>(r.pc + 2)),
                                                  PeekWord(static_cast<Word>(r.pc + 4))});
    static constexpr const char* Names[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC"};
    char line[160];
    int n = std::snprintf(line, sizeof line, "%s  %-6s%-24s ", TraceAddress(r.pc).c_str(),
                          d.Mnemonic.c_str(), d.Operands.c_str());
    for (unsigned i = 0; i < 8 && n > 0; ++i)
        n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "%s=%04X ",
                           Names[i], static_cast<unsigned>(r.regs[i] & 0xFFFFu));
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "PSW=%04X", r.psw);
    return line;
}

// Sets the --break and --watch stops; true when there is one.
bool SetRunStops(const RunOptions& options) {
    ClearStops();
    for (Word a : options.breaks)
        if (!BreakpointAt(a)) ToggleBreakpoint(a);
    for (const std::string& text : options.watches) AddWatchpoint(*ParseWatch(text, true));
    LastStop = {};
    return StopsArmed;
}

// --steps with stops or --history: each step watched, the run ending at the first hit. One loop
// for each kind of step, so that the loop tests nothing but the stops.
template <int (*Step)()>
[[gnu::noinline]] std::uint64_t RunWatchedStepsOf(std::uint64_t count) {
    const WatchArming armed;
    if (!StopsArmed) {
        for (std::uint64_t i = 0; i < count; ++i) Step();
        return count;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        BeforeStep();
        Step();
        if (StopAfterStep()) return i + 1;
    }
    return count;
}

int PlainStep() { return CpuStep(); }

std::uint64_t RunWatchedSteps(std::uint64_t count, bool history) {
    if (history) return RunWatchedStepsOf<&HistoryRecordedStep>(count);
    if (TraceFile) return RunWatchedStepsOf<&TracedStep>(count);
    return RunWatchedStepsOf<&PlainStep>(count);
}

// Steps in a loop of its own, which keeps the counter in a register.
[[gnu::noinline]] void RunSteps(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) CpuStep();
}

// --steps without --ms: the steps taken. While the past is kept, in stretches of the snapshot
// spacing, each noted as a run, so that a step back replays little.
std::uint64_t RunCountedSteps(std::uint64_t count, bool watched, bool history) {
    std::uint64_t taken = 0;
    while (taken < count) {
        const std::uint64_t stretch =
            PastRecording ? std::min(count - taken, PastSnapshotSteps) : count - taken;
        if (PastRecording) PastNoteRun(nullptr);
        std::uint64_t done = stretch;
        if (watched)
            done = RunWatchedSteps(stretch, history);
        else if (TraceFile)
            for (std::uint64_t i = 0; i < stretch; ++i) TracedStep();
        else
            RunSteps(stretch);
        MachineSteps += done;
        taken += done;
        if (done < stretch) break; // a stop
    }
    return taken;
}

// One moment of the typed input: a key pressed, or the held key let go.
struct KeyEventAt {
    std::uint64_t when;
    bool press;
    InputKey key;
};

} // namespace

int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err) {
    // A state is read and checked whole before anything starts.
    SessionState start;
    if (!options.loadState.empty()) {
        std::string error;
        if (!ReadStateFile(options.loadState, start, error)) {
            err << "ravo-run: cannot load the state " << FullPath(options.loadState) << ": "
                << error << '\n';
            return 2;
        }
    }
    std::FILE* trace = nullptr;
    if (!options.trace.empty() && !(trace = std::fopen(options.trace.c_str(), "w"))) {
        err << "ravo-run: cannot write " << options.trace << '\n';
        return 1;
    }
    Host.Warning = &PrintToStderr;
    Host.Error = &PrintToStderr;
    FileErrorReported = false;
    SaveFiles = !options.noSave;
    const auto hostClock = Host.LocalTime;
    if (options.time) {
        FixedTime = *options.time;
        Host.LocalTime = &FixedHostTime;
    }
    if (trace) {
        TraceFile = trace;
        TickStep = &TracedStep;
        StepObserver = &SeeStep;
    }
    // The window's own history is of no use here: --history keeps a fuller one.
    const bool historyWas = HistoryOn;
    HistoryOn = false;
    const bool history = options.history > 0;
    if (history) {
        HistoryKept.assign(std::bit_ceil(options.history), HistoryRecord{});
        HistoryWritten = 0;
        HistoryData = HistoryKept.data();
        HistoryMask = HistoryKept.size() - 1;
        TickStep = &HistoryRecordedStep;
    }
    const bool stops = SetRunStops(options);
    const bool namesWere = NamesShown();
    ShowNames(!options.noNames && !Names.Empty());
    const bool keepPast = KeepPast;
    KeepPast = options.back.has_value();

    TickStepsLeft = 0;
    if (options.loadState.empty()) {
        SessionOpen();
    } else {
        SessionLoad();
        SessionStartFromState(start);
    }

    if (options.steps && !options.ms) {
        RunCountedSteps(*options.steps, stops || history, history);
    } else if (options.ms) {
        // The session's timers on virtual time, and the typed keys between them: each pressed,
        // held, let go, and followed by a gap as long. A key goes before the timers that fall
        // due at the same moment.
        std::vector<KeyEventAt> keys;
        std::uint64_t when = options.typeDelayMs;
        for (const InputKey& key : options.input) {
            keys.push_back({when, true, key});
            keys.push_back({when + options.keyMs, false, key});
            when += 2 * std::uint64_t{options.keyMs};
        }
        // With --steps, a step budget ends the run at its last step, wherever that falls. A run
        // tick that a budget cut short before is finished first, at the moment it was cut.
        if (options.steps) StepBudget = static_cast<std::int64_t>(*options.steps);
        const auto spent = [] { return StepBudget == 0; };
        if (!spent()) FinishRunTick();
        std::uint64_t now = 0;
        for (const KeyEventAt& key : keys) {
            if (key.when > *options.ms || spent()) break;
            AdvanceTimers(key.when - now);
            now = key.when;
            if (spent()) break;
            if (key.press)
                PressInputKey(key.key);
            else
                HostKeyUp();
        }
        if (stops) {
            // A run tick at a time, so that the run ends at the first hit.
            while (now < *options.ms && LastStop.kind == StopKind::None && !spent()) {
                const std::uint64_t slice = std::min<std::uint64_t>(10, *options.ms - now);
                AdvanceTimers(slice);
                now += slice;
            }
            if (LastStop.kind == StopKind::None && !spent()) FireDueTimers();
        } else {
            if (!spent()) AdvanceTimers(*options.ms - now);
            if (!spent()) FireDueTimers();
        }
        StepBudget = NoStepBudget;
    }

    // --back: the outputs come from the earlier machine, the timers and the tick as they were.
    bool backFailed = false;
    if (options.back) {
        PastRunInfo info;
        if (StepBackSteps(*options.back, false, &info)) {
            ApplyPastRunInfo(info);
        } else {
            err << "ravo-run: --back " << *options.back << " reaches beyond the kept past ("
                << MachineSteps - PastOldestStep() << " steps)\n";
            backFailed = true;
        }
    }
    PastClear();
    KeepPast = keepPast;

    const bool traceFailed = trace && std::fclose(trace) != 0;
    HistoryOn = historyWas;
    ClearStops();
    TickStep = nullptr;
    StepObserver = nullptr;
    TraceFile = nullptr;

    if (backFailed) {
        SessionClose();
        Host.LocalTime = hostClock;
        SaveFiles = true;
        if (history) HistoryKept = {};
        LastStop = {};
        return 4;
    }

    // The state as the run left it, before the shut-down commits what waits in the devices.
    int status = 0;
    if (!options.saveState.empty()) {
        std::string error;
        if (!SaveStateFile(options.saveState, error)) {
            err << "ravo-run: " << CannotWriteText(options.saveState, error) << '\n';
            status = 1;
        }
    }

    // As the window closes.
    SessionClose();
    Host.LocalTime = hostClock;
    SaveFiles = true;

    if (traceFailed) {
        err << "ravo-run: cannot write " << options.trace << '\n';
        status = 1;
    }
    if (!options.dumpRam.empty()) {
        std::string error;
        if (!ReplaceFile(options.dumpRam, Ram, RamSize, error)) {
            err << "ravo-run: " << CannotWriteText(options.dumpRam, error) << '\n';
            status = 1;
        }
    }
    if (LastStop.kind != StopKind::None) out << "stopped: " << StopText(LastStop) << '\n';
    if (history) {
        const std::uint64_t kept = std::min<std::uint64_t>(HistoryWritten, options.history);
        for (std::uint64_t i = HistoryWritten - kept; i < HistoryWritten; ++i)
            out << HistoryLine(HistoryKept[i & (HistoryKept.size() - 1)]) << '\n';
        HistoryKept = {};
    }
    if (options.regs) out << RegsLine() << '\n';
    if (options.lcdText || !options.lcdPng.empty()) {
        // The window's painter, made to paint every byte: the picture shows display memory as
        // it is at the end, not as the last refresh happened to see it.
        auto picture = std::make_unique<LcdPixels>();
        ForgetPaintedLcd();
        PaintLcd(*picture);
        if (options.lcdText) out << LcdText(*picture);
        if (!options.lcdPng.empty()) {
            const std::vector<Byte> png =
                EncodeGreyPng(&picture->pixels[0][0], LcdWidth, LcdHeight);
            std::string error = "the picture could not be encoded";
            if (png.empty() || !ReplaceFile(options.lcdPng, png.data(), png.size(), error)) {
                err << "ravo-run: " << CannotWriteText(options.lcdPng, error) << '\n';
                status = 1;
            }
        }
    }
    ShowNames(namesWere);
    if (status == 0 && FileErrorReported) status = 3;
    return status;
}

} // namespace ravo
