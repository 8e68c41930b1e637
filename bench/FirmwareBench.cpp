// The machine's own firmware under the headless runner: boot, a line typed and saved to the
// cartridge, the clock running, on virtual time. Once with the default CpuSpeed (400 steps per
// 10 ms tick) and once in turbo (CpuSpeed 100000, where the firmware mostly waits). Items are
// steps; "virtual_x" is virtual time run per second of wall time. Each run includes the start-up
// and shut-down file work (ROM images read, clock and cartridge images written).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "machine/Def.h"
#include "tools/ravo-run/Runner.h"

namespace ravo::bench {
namespace {

namespace fs = std::filesystem;

// A working folder with the firmware, a blank cartridge and the given CpuSpeed.
fs::path MakeFirmwareFolder(int cpuSpeed) {
    std::string pattern = (fs::temp_directory_path() / "ravo-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    const fs::path dir = pattern;
    fs::copy_file(RAVO_ROM_IMAGE, dir / "rom.bin");
    std::ofstream(dir / "smp0.bin", std::ios::binary) << std::string(8192, '\xFF');
    std::ofstream(dir / "ravo.ini") << "[Settings]\nCpuSpeed=" << cpuSpeed << "\n";
    return dir;
}

void BM_FirmwareTyping(benchmark::State& state) {
    const int cpuSpeed = static_cast<int>(state.range(0));
    const std::uint64_t ms = static_cast<std::uint64_t>(state.range(1));
    const fs::path dir = MakeFirmwareFolder(cpuSpeed);
    if (dir.empty()) return state.SkipWithError("cannot make a working folder");

    RunOptions options;
    options.ms = ms;
    options.time = HostDateTime{2026, 12, 15, 2, 9, 30, 0};
    options.typeDelayMs = 200;
    std::string error;
    if (!TypedKeys("HELLO FROM THE BENCH\n", options.input, error))
        return state.SkipWithError(error.c_str());

    WorkDir = dir.string();
    std::ostringstream out, err;
    for (auto _ : state) {
        if (RunHeadless(options, out, err) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
    WorkDir.clear();
    fs::remove_all(dir);

    const auto runs = static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<std::int64_t>(runs * static_cast<double>(ms / 10) * cpuSpeed));
    state.counters["virtual_x"] =
        benchmark::Counter(runs * static_cast<double>(ms) / 1000.0, benchmark::Counter::kIsRate);
}
// Default speed for 10 s of virtual time; turbo for 1 s.
BENCHMARK(BM_FirmwareTyping)->Args({400, 10000})->Args({100000, 1000})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ravo::bench
