// The bus decode alone: ReadCell and WriteCell over the regions of the address space, one access
// per item. Each benchmark walks the words of its region so that no address is fixed at compile
// time.
#include <benchmark/benchmark.h>

#include "BenchMachine.h"

namespace ravo::bench {
namespace {

struct Region {
    Word first;
    Word last; // inclusive
    Word mapCtl;
    Word romCtl;
};

// By the benchmark's argument.
constexpr Region Regions[] = {
    {0x0000, 0x7FFE, 0x0000, 0x0000}, // 0: RAM
    {0xEC00, 0xFDFE, 0x0000, 0x0000}, // 1: ROM, the always-present window
    {0x8000, 0xDFFE, 0x0800, 0x0000}, // 2: ROM mapped in by MapCtl
    {0xE000, 0xE7FE, 0x0000, 0x0200}, // 3: ROM in the low window RomCtl opens
    {0x8000, 0xDFFE, 0x0000, 0x0000}, // 4: nothing (reads 0xFFFF, writes dropped)
    {0xE800, 0xE802, 0x0000, 0x0000}, // 5: display controller registers
};

constexpr const char* RegionNames[] = {"ram",     "rom-window", "rom-mapped",
                                       "rom-low", "unmapped",   "display"};

template <bool Write>
void Access(benchmark::State& state) {
    ResetBenchMachine();
    const Region& region = Regions[state.range(0)];
    MapCtl = region.mapCtl;
    RomCtl = region.romCtl;
    CloseFastPath();
    state.SetLabel(RegionNames[state.range(0)]);

    Word a = region.first;
    for (auto _ : state) {
        BusAddr = a;
        if constexpr (Write)
            benchmark::DoNotOptimize(WriteCell());
        else
            benchmark::DoNotOptimize(ReadCell());
        a = a >= region.last ? region.first : static_cast<Word>(a + 2);
    }
    // Display writes leave a commit behind; it would run after an instruction.
    PostHook = nullptr;
    state.SetItemsProcessed(state.iterations());
}

void BM_ReadCell(benchmark::State& state) { Access<false>(state); }
void BM_WriteCell(benchmark::State& state) { Access<true>(state); }

BENCHMARK(BM_ReadCell)->DenseRange(0, 5);
BENCHMARK(BM_WriteCell)->DenseRange(0, 5);

} // namespace
} // namespace ravo::bench
