#include "tools/ravo-run/Runner.h"

#include <charconv>
#include <cstdio>
#include <iostream>

#include "frontend/MainCore.h"
#include "machine/HostFile.h"
#include "processor/cpu.h"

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

} // namespace

std::string UsageText() {
    return "usage: ravo-run [--steps N | --ms N] [--regs] [--dump-ram FILE]\n"
           "Starts the machine from the files of the current directory, runs it headless and\n"
           "shuts it down as the emulator's window does.\n"
           "  --steps N        exactly N processor steps after the machine reset, no timers\n"
           "  --ms N           N milliseconds of virtual time: a run tick every 10 ms and the\n"
           "                   other timers at their intervals\n"
           "  --regs           print the registers at the end\n"
           "  --dump-ram FILE  write the RAM's bytes to FILE at the end\n";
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
        } else if (arg == "--dump-ram") {
            const std::string* text = value();
            if (!text) return std::nullopt;
            if (text->empty()) {
                error = "--dump-ram needs a file name";
                return std::nullopt;
            }
            options.dumpRam = *text;
        } else {
            error = "unknown argument \"" + arg + "\"";
            return std::nullopt;
        }
    }
    if (options.steps && options.ms) {
        error = "--steps and --ms cannot be used together";
        return std::nullopt;
    }
    return options;
}

std::string RegsLine() {
    static constexpr const char* Names[8] = {"R0", "R1", "R2", "R3", "R4", "R5", "SP", "PC"};
    std::string line;
    char field[16];
    for (unsigned r = 0; r < 8; ++r) {
        std::snprintf(field, sizeof field, "%s=%04X ", Names[r], Regs[r]);
        line += field;
    }
    std::snprintf(field, sizeof field, "PSW=%04X", PSW);
    return line + field;
}

std::size_t VirtualClock::Add(std::uint32_t intervalMs, Handler handler) {
    timers_.push_back({intervalMs, now_ + intervalMs, std::move(handler)});
    return timers_.size() - 1;
}

void VirtualClock::SetInterval(std::size_t timer, std::uint32_t intervalMs) {
    timers_[timer].interval = intervalMs;
}

void VirtualClock::Advance(std::uint64_t ms) {
    const std::uint64_t end = now_ + ms;
    for (;;) {
        // The earliest due timer; the first added wins a tie.
        Timer* next = nullptr;
        for (Timer& t : timers_)
            if (t.due <= end && (!next || t.due < next->due)) next = &t;
        if (!next) break;
        now_ = next->due;
        next->handler();
        next->due = now_ + (next->interval ? next->interval : 1);
    }
    now_ = end;
}

int RunHeadless(const RunOptions& options, std::ostream& out, std::ostream& err) {
    Host.Warning = &PrintToStderr;
    Host.Error = &PrintToStderr;

    // As the window: created, then shown.
    StartUp();
    ResetRunControl();
    MachineReset();

    if (options.steps) {
        for (std::uint64_t i = 0; i < *options.steps; ++i) CpuStep();
    } else if (options.ms) {
        // The window's timers in the order it enables them. The clock's periodic and
        // once-a-second work and the LCD refresh join their timers with their devices.
        VirtualClock clock;
        clock.Add(31, [] {});   // RtcTimer
        clock.Add(1000, [] {}); // SecTimer
        clock.Add(RunTickMs, [] { OnRunTimer(); });
        clock.Add(32, [] {}); // RefreshTimer
        clock.Advance(*options.ms);
    }

    // As the window closes.
    RunStopped = true;
    ShutDownDevices();
    SaveModifiedRom();

    int status = 0;
    if (!options.dumpRam.empty()) {
        std::string error;
        if (!ReplaceFile(options.dumpRam, Ram, RamSize, error)) {
            err << "ravo-run: cannot write " << options.dumpRam << ": " << error << '\n';
            status = 1;
        }
    }
    if (options.regs) out << RegsLine() << '\n';
    return status;
}

} // namespace ravo
