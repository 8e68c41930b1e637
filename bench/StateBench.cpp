// Saving and loading a machine state: the firmware booted on a 32 KiB machine with an 8 KiB
// cartridge in slot 0, and (second argument 1) a 16 MiB read-only image in slot 1, whose CRC-32
// every save and load computes. A save gathers the machine, compresses it and writes a new file
// renamed over the old one; a load reads, checks, decompresses and puts it back, opening the
// cartridge images anew. "state_bytes" is the file's size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/Session.h"
#include "frontend/StateFile.h"
#include "machine/Host.h"

namespace ravo::bench {
namespace {

namespace fs = std::filesystem;

HostDateTime BenchTime() { return {2026, 12, 15, 2, 9, 30, 0}; }

// The firmware booted in a folder of its own, 2 s of virtual time in.
fs::path BootFirmware(bool largeImage) {
    std::string pattern = (fs::temp_directory_path() / "ravo-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    const fs::path dir = pattern;
    fs::copy_file(RAVO_ROM_IMAGE, dir / "rom.bin");
    std::ofstream(dir / "smp0.bin", std::ios::binary) << std::string(8192, '\xFF');
    if (largeImage) std::ofstream(dir / "smp1.bin", std::ios::binary) << std::string(16 << 20, 'x');
    std::ofstream(dir / "ravo.ini") << "[Settings]\nRamSize=32768\n";
    WorkDir = dir.string();
    Host.LocalTime = &BenchTime;
    SessionOpen();
    AdvanceTimers(2000);
    return dir;
}

void CloseFirmware(const fs::path& dir) {
    SessionClose();
    ResetRunControl();
    ResetHostSeams();
    WorkDir.clear();
    fs::remove_all(dir);
}

void BM_SaveState(benchmark::State& state) {
    const fs::path dir = BootFirmware(state.range(0) != 0);
    if (dir.empty()) return state.SkipWithError("cannot make a working folder");
    const std::string path = (dir / "ravo.state").string();
    std::string error;
    for (auto _ : state) {
        if (!SaveStateFile(path, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["state_bytes"] = static_cast<double>(fs::file_size(path));
    CloseFirmware(dir);
}
BENCHMARK(BM_SaveState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadState(benchmark::State& state) {
    const fs::path dir = BootFirmware(state.range(0) != 0);
    if (dir.empty()) return state.SkipWithError("cannot make a working folder");
    const std::string path = (dir / "ravo.state").string();
    std::string error;
    if (!SaveStateFile(path, error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        if (!LoadStateFile(path, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    state.counters["state_bytes"] = static_cast<double>(fs::file_size(path));
    CloseFirmware(dir);
}
BENCHMARK(BM_LoadState)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ravo::bench
