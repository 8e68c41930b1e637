// The kept past: what keeping it costs the running machine, and how long a step back takes.
// The firmware runs on virtual time at the default CpuSpeed (400) and in turbo (100000), a line
// typed and saved to the cartridge at the start.
//   BM_RunKeepingPast/speed/past: one second of virtual time an iteration, the past kept (1) or
//     not (0); items are steps. The two rates side by side are the cost.
//   BM_StepBack/speed/busy: after 70 s of virtual time, the replay from each snapshot up to the
//     step before the next one, the longest a step back replays; with the firmware (mostly
//     waiting) and with a busy loop in its place (busy 1: every step an instruction, a store
//     among them). "past_s" is the virtual time the kept past reaches back, "past_MiB" what it
//     holds, "deepest_ms" one step back to the step before the second oldest snapshot.
//   BM_SearchBack: Back to breakpoint through 70 s of a busy loop at the default speed with no
//     hit; items are steps searched.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "debugger/Breakpoints.h"
#include "debugger/Rewind.h"
#include "frontend/Session.h"
#include "frontend/Typing.h"
#include "machine/Host.h"
#include "machine/Past.h"

namespace ravo::bench {
namespace {

namespace fs = std::filesystem;

HostDateTime PastBenchTime() { return {2026, 12, 15, 2, 9, 30, 0}; }

// The firmware (or a busy loop at the reset address) started in a folder of its own, a line
// being typed.
fs::path StartFirmware(int cpuSpeed, bool keepPast, bool busy = false) {
    std::string pattern = (fs::temp_directory_path() / "ravo-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return {};
    const fs::path dir = pattern;
    if (busy) {
        // F600: inc r0; mov r0,@#0200; add r1,r2; br F600
        std::string rom(0x7F00, '\xFF');
        const unsigned char loop[] = {0x80, 0x0A, 0x1F, 0x10, 0x00, 0x02, 0x42, 0x60, 0xFB, 0x01};
        rom.replace(0xF600 - 0x8000, sizeof loop, reinterpret_cast<const char*>(loop), sizeof loop);
        std::ofstream(dir / "rom.bin", std::ios::binary) << rom;
    } else {
        fs::copy_file(RAVO_ROM_IMAGE, dir / "rom.bin");
    }
    std::ofstream(dir / "smp0.bin", std::ios::binary) << std::string(8192, '\xFF');
    std::ofstream(dir / "ravo.ini") << "[Settings]\nCpuSpeed=" << cpuSpeed << "\n";
    WorkDir = dir.string();
    Host.LocalTime = &PastBenchTime;
    KeepPast = keepPast;
    SessionOpen();
    StartPaste(PasteKeys("HELLO FROM THE PAST\n").keys);
    return dir;
}

void StopFirmware(const fs::path& dir) {
    SessionClose();
    PastClear();
    KeepPast = true;
    StopPaste();
    ResetRunControl();
    ResetHostSeams();
    WorkDir.clear();
    fs::remove_all(dir);
}

void BM_RunKeepingPast(benchmark::State& state) {
    const int cpuSpeed = static_cast<int>(state.range(0));
    const fs::path dir = StartFirmware(cpuSpeed, state.range(1) != 0);
    if (dir.empty()) return state.SkipWithError("cannot make a working folder");
    for (auto _ : state) AdvanceTimers(1000);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 100 * cpuSpeed);
    state.counters["past_MiB"] = static_cast<double>(PastBytes()) / (1 << 20);
    StopFirmware(dir);
}
BENCHMARK(BM_RunKeepingPast)
    ->Args({400, 0})
    ->Args({400, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_StepBack(benchmark::State& state) {
    const int cpuSpeed = static_cast<int>(state.range(0));
    const fs::path dir = StartFirmware(cpuSpeed, true, state.range(1) != 0);
    if (dir.empty()) return state.SkipWithError("cannot make a working folder");
    AdvanceTimers(70000);
    const std::size_t snapshots = PastSnapshotCount();
    if (snapshots < 2) return state.SkipWithError("fewer than two snapshots kept");
    const PastMoment now = PastNow();
    std::size_t k = 0;
    for (auto _ : state) {
        const std::size_t from = k++ % (snapshots - 1);
        PastMoment end;
        if (!PastMomentAt(PastSnapshotMoment(from + 1).step - 1, true, end)) {
            state.SkipWithError("no moment before a snapshot");
            break;
        }
        PastReplay(from, end, nullptr);
    }
    const double tick = 10.0 / 1000.0 / cpuSpeed; // seconds of virtual time a step
    state.counters["past_s"] = static_cast<double>(now.step - PastOldestStep()) * tick;
    state.counters["past_MiB"] = static_cast<double>(PastBytes()) / (1 << 20);
    state.counters["snapshots"] = static_cast<double>(snapshots);
    // Back to the present, then once to the far end of the kept past.
    PastGoTo(now, nullptr, nullptr);
    const auto start = std::chrono::steady_clock::now();
    const bool back = StepBackSteps(now.step - (PastSnapshotMoment(1).step - 1), false);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!back) state.SkipWithError("the oldest step is out of reach");
    state.counters["deepest_ms"] = took.count();
    StopFirmware(dir);
}
BENCHMARK(BM_StepBack)
    ->Args({400, 0})
    ->Args({100000, 0})
    ->Args({400, 1})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);

// Back to breakpoint with a breakpoint that never hits: the whole kept past replayed, every step
// checked, and the machine put back where it stood. Items are steps searched.
void BM_SearchBack(benchmark::State& state) {
    const fs::path dir = StartFirmware(400, true, true);
    if (dir.empty()) return state.SkipWithError("cannot make a working folder");
    AdvanceTimers(70000);
    ToggleBreakpoint(0x2000);
    const std::uint64_t searched = PastNow().step - PastOldestStep();
    for (auto _ : state)
        if (BackToBreakpoint() != RewindResult::NoHit) state.SkipWithError("a hit");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * searched));
    ClearStops();
    StopFirmware(dir);
}
BENCHMARK(BM_SearchBack)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace ravo::bench
