#include "tools/ravo-run/Runner.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>

#include "debugger/Pdp11dis.h"
#include "frontend/Face.h"
#include "frontend/LcdPicture.h"
#include "frontend/MainCore.h"
#include "machine/HostFile.h"
#include "machine/Keyboard.h"
#include "machine/Rtc.h"
#include "machine/SysCon.h"
#include "processor/cpu.h"
#include "tools/ravo-run/Png.h"

namespace ravo {

namespace {

constexpr std::uint32_t RunTickMs = 10;

bool ParseCount(const std::string& text, std::uint64_t& value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end;
}

void PrintToStderr(const std::string& text) {
    std::fprintf(stderr, "ravo-run: %s\n", text.c_str());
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
           "                [--trace FILE]\n"
           "Starts the machine from the files of the current directory, runs it headless and\n"
           "shuts it down as the emulator's window does.\n"
           "  --steps N        exactly N processor steps after the machine reset, no timers\n"
           "  --ms N           N milliseconds of virtual time: a run tick every 10 ms and the\n"
           "                   other timers at their intervals\n"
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
           "Several --type and --key options are typed in the order given.\n";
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
        } else if (arg == "--steps" || arg == "--ms") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            std::uint64_t n;
            if (!ParseCount(*text, n)) {
                error = arg + " needs a whole number, not \"" + *text + "\"";
                return std::nullopt;
            }
            (arg == "--steps" ? options.steps : options.ms) = n;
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
    if (options.steps && options.ms) {
        error = "--steps and --ms cannot be used together";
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

std::size_t VirtualClock::Add(std::uint32_t intervalMs, Handler handler) {
    timers_.push_back({intervalMs, now_ + intervalMs, std::move(handler)});
    return timers_.size() - 1;
}

void VirtualClock::SetInterval(std::size_t timer, std::uint32_t intervalMs) {
    timers_[timer].interval = intervalMs;
}

void VirtualClock::At(std::uint64_t when, Handler handler) {
    const auto after = std::upper_bound(
        events_.begin(), events_.end(), when,
        [](std::uint64_t t, const std::pair<std::uint64_t, Handler>& e) { return t < e.first; });
    events_.insert(after, {when, std::move(handler)});
}

void VirtualClock::Advance(std::uint64_t ms) {
    const std::uint64_t end = now_ + ms;
    for (;;) {
        // The earliest due timer; the first added wins a tie.
        Timer* next = nullptr;
        for (Timer& t : timers_)
            if (t.due <= end && (!next || t.due < next->due)) next = &t;
        // A one-off event due no later goes first.
        if (!events_.empty() && events_.front().first <= end &&
            (!next || events_.front().first <= next->due)) {
            now_ = std::max(now_, events_.front().first);
            const Handler handler = std::move(events_.front().second);
            events_.erase(events_.begin());
            handler();
            continue;
        }
        if (!next) break;
        now_ = next->due;
        next->handler();
        next->due = now_ + (next->interval ? next->interval : 1);
    }
    now_ = end;
}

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
                error = std::string("--type does not know the escape \"\\") + e + "\"";
                return false;
            }
            c = e;
        }
        if (c == '\n') {
            keys.push_back({0, VkReturn});
        } else if (c == ' ') {
            keys.push_back({0, VkSpace});
        } else if (KeyOfChar(UpperCaseKeyChar(static_cast<unsigned char>(c))) != 0) {
            keys.push_back({static_cast<unsigned char>(c), 0});
        } else {
            error = std::string("--type: no key types \"") + c + "\"";
            return false;
        }
    }
    return true;
}

int NamedKey(const std::string& name) {
    static constexpr std::pair<const char*, int> Names[] = {
        {"enter", VkReturn}, {"backspace", VkBack}, {"space", VkSpace}, {"up", VkUp},
        {"down", VkDown},    {"left", VkLeft},      {"right", VkRight}, {"pageup", VkPrior},
        {"pagedown", VkNext}, {"f6", VkF6},         {"f7", VkF7},       {"f8", VkF8},
        {"f9", VkF9},
    };
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [n, vk] : Names)
        if (lower == n) return vk;
    return 0;
}

std::string TraceLine(Word pc, const std::array<Word, 3>& words) {
    const Disassembly d = DisassembleWords(pc, words);
    char head[64];
    std::snprintf(head, sizeof head, "%04X  %-6s%-24s ", pc, d.Mnemonic.c_str(), d.Operands.c_str());
    return head + RegsLine();
}

std::string InterruptTraceLine(Word pc, Word vector) {
    char line[64];
    std::snprintf(line, sizeof line, "%04X  interrupt through %04X", pc, vector);
    return line;
}

namespace {

// What a processor read at a would see, taken from the storage without a bus access, so that no
// device notices; device registers, which cannot be read without effects, show as 0xFFFF.
Byte PeekByte(Word a) {
    if (CanRead(a)) return InRam(a) ? Ram[a] : Byte{0xFF};
    if (RomVisible(a) && InRom(a)) return Rom[a - RomBase];
    return 0xFF;
}

Word PeekWord(Word a) {
    return static_cast<Word>(PeekByte(a) | PeekByte(static_cast<Word>(a + 1)) << 8);
}

// The step, with a line written for each instruction and interrupt entry it makes (a waiting
// step makes none). Which one it will be is read off the state as the step itself decides it.
int TracedStep(std::FILE* trace) {
    const bool requested = Irq40 || IrqC0 || IrqC4 || IrqC8;
    const Word pc = Regs[PC];
    if (requested && !(PSW & PswPriority)) {
        const Word vector = Irq40 ? 0x40 : IrqC0 ? 0xC0 : IrqC4 ? 0xC4 : 0xC8;
        CpuStep();
        std::fprintf(trace, "%s\n", InterruptTraceLine(pc, vector).c_str());
        return 1;
    }
    if (WaitFlag && !requested) return CpuStep();
    const std::array<Word, 3> words = {PeekWord(pc), PeekWord(static_cast<Word>(pc + 2)),
                                       PeekWord(static_cast<Word>(pc + 4))};
    CpuStep();
    std::fprintf(trace, "%s\n", TraceLine(pc, words).c_str());
    return 1;
}

// Steps in a loop of its own, which keeps the counter in a register.
[[gnu::noinline]] void RunSteps(std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) CpuStep();
}

// Presses one key of the typed input, as the window's key handlers do.
void PressKey(const InputKey& key) {
    if (key.character) {
        char32_t c = key.character;
        TypeKeyChar(c);
    } else {
        HostKeyDown(key.virtualKey);
    }
}

} // namespace

int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err) {
    std::FILE* trace = nullptr;
    if (!options.trace.empty() && !(trace = std::fopen(options.trace.c_str(), "w"))) {
        err << "ravo-run: cannot write " << options.trace << '\n';
        return 1;
    }
    Host.Warning = &PrintToStderr;
    Host.Error = &PrintToStderr;
    const HostTimeProc hostClock = HostLocalTime;
    if (options.time) {
        FixedTime = *options.time;
        HostLocalTime = &FixedHostTime;
    }

    // As the window: created, then shown.
    StartUp();
    ReleaseKeys();
    ResetRunControl();
    MachineReset();

    const auto step = [trace] { return trace ? TracedStep(trace) : CpuStep(); };

    if (options.steps) {
        if (trace)
            for (std::uint64_t i = 0; i < *options.steps; ++i) TracedStep(trace);
        else
            RunSteps(*options.steps);
    } else if (options.ms) {
        // The window's timers in the order it enables them, driving the machine as the
        // window's handlers do. The LCD refresh joins its timer with the picture.
        VirtualClock clock;
        std::size_t rtcTimer = 0;
        rtcTimer = clock.Add(RtcIdleInterval, [&] {
            const int interval = RtcTimerTick();
            if (static_cast<std::uint32_t>(interval) != clock.Interval(rtcTimer))
                clock.SetInterval(rtcTimer, static_cast<std::uint32_t>(interval));
        });
        clock.Add(1000, [] { RtcSecond(); }); // SecTimer
        clock.Add(RunTickMs, [&] { RunTick(step); });
        // The typed keys: each pressed, held, let go, and followed by a gap as long.
        std::uint64_t when = options.typeDelayMs;
        for (const InputKey& key : options.input) {
            clock.At(when, [key] { PressKey(key); });
            clock.At(when + options.keyMs, [] { HostKeyUp(); });
            when += 2 * std::uint64_t{options.keyMs};
        }
        clock.Add(32, [] {}); // RefreshTimer: the runner renders the picture whole at the end
        clock.Advance(*options.ms);
    }

    const bool traceFailed = trace && std::fclose(trace) != 0;

    // As the window closes.
    RunStopped = true;
    ShutDownDevices();
    SaveModifiedRom();
    HostLocalTime = hostClock;

    int status = 0;
    if (traceFailed) {
        err << "ravo-run: cannot write " << options.trace << '\n';
        status = 1;
    }
    if (!options.dumpRam.empty()) {
        std::string error;
        if (!ReplaceFile(options.dumpRam, Ram, RamSize, error)) {
            err << "ravo-run: cannot write " << options.dumpRam << ": " << error << '\n';
            status = 1;
        }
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
                err << "ravo-run: cannot write " << options.lcdPng << ": " << error << '\n';
                status = 1;
            }
        }
    }
    return status;
}

} // namespace ravo
