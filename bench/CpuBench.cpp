// CpuStep throughput on endless loops: registers only, memory operands in RAM, and the I/O page.
// Each loop runs from RAM, from the always-present ROM window at 0xF600, and from the ROM that
// MapCtl maps in at 0x8000; "items per second" is instructions per second.
//
// Still to come: the machine's own firmware idling and running (when the firmware is there).
#include <benchmark/benchmark.h>

#include "BenchMachine.h"

namespace ravo::bench {
namespace {

// The registers-only loop of the side-by-side comparison, made endless: 6 instructions per inner
// pass.
Word PlaceRegisterLoop(Word at) {
    return PlaceProgram(at, {
                                "outer: mov #ffff,r1",
                                "inner: add r2,r3",
                                "mov r3,r4",
                                "bic #1,r4",
                                "inc r5",
                                "cmp r4,r5",
                                "sob r1,inner",
                                "br outer",
                            });
}

// Every addressing mode that reaches memory, in word and byte form, on data in RAM: a walk
// through 0x2000.. and a table of pointers at 0x3000 into 0x4000.. (R0 and R4 move on by 2 a
// pass).
Word PlaceMemoryLoop(Word at) {
    for (Word i = 0; i < 0x50; ++i)
        PutWord(&Ram[0x3000 + 2 * i], static_cast<Word>(0x4000 + 2 * i));
    return PlaceProgram(at, {
                                "start: mov #2000,r0",
                                "mov #3000,r4",
                                "mov #40,r5",
                                "pass: mov (r0)+,r1", // autoincrement, word
                                "movb (r0)+,r2",      // autoincrement, byte
                                "movb (r0)+,r3",
                                "add 4(r0),r1",     // index, word
                                "bisb fffd(r0),r3", // index, byte
                                "mov @(r4)+,r2",    // autoincrement deferred, word
                                "incb @2(r4)",      // index deferred, byte
                                "cmp -(r0),r1",     // autodecrement, word
                                "mov r1,@r0",       // register deferred, word
                                "add @#2000,r2",    // absolute, word
                                "sob r5,pass",
                                "br start",
                            });
}

// Reads and writes of device registers: the display controller, the serial interface's status
// and control registers (no transfer runs, so their actions do nothing) and the clock's general
// storage. The writes commit through PostHook after their instruction.
Word PlaceIoLoop(Word at) {
    return PlaceProgram(at, {
                                "start: mov #40,r5",
                                "pass: mov @#e800,r1", // display start (read)
                                "mov r1,@#e802",       // the display's free register (write)
                                "tst @#e812",          // serial status
                                "bis #10,@#e814",      // serial control: keyboard interrupt masked
                                "mov @#ea20,r2",       // clock storage register 16
                                "inc @#ea22",          // clock storage register 17
                                "add r2,r3",
                                "sob r5,pass",
                                "br start",
                            });
}

// Each places its loop at the address given and returns the address after it.
using PlaceProc = Word (*)(Word);

// Where the loop runs, by the benchmark's argument.
enum Place { InRam = 0, InRomWindow = 1, InMappedRom = 2 };
constexpr const char* PlaceNames[] = {"ram", "rom-window", "rom-mapped"};

void RunLoop(benchmark::State& state, PlaceProc place) {
    ResetBenchMachine();
    state.SetLabel(PlaceNames[state.range(0)]);
    Word start = 0x1000;
    if (state.range(0) == InRomWindow) start = 0xF600;
    if (state.range(0) == InMappedRom) {
        start = 0x8000;
        MapCtl = 0x0800; // reads: RAM up to 0x7FFF, ROM from 0x8000
        CloseFastPath();
    }
    const Word end = place(start);
    Regs[PC] = start;
    Regs[SP] = 0x7F00;

    constexpr int Batch = 1000;
    for (auto _ : state)
        for (int i = 0; i < Batch; ++i) CpuStep();
    state.SetItemsProcessed(state.iterations() * Batch);
    // A loop that trapped or ran away measured something else.
    if (Regs[PC] < start || Regs[PC] >= end) state.SkipWithError("the loop left its code");
}

void BM_CpuStepRegisters(benchmark::State& state) { RunLoop(state, &PlaceRegisterLoop); }
void BM_CpuStepMemoryOperands(benchmark::State& state) { RunLoop(state, &PlaceMemoryLoop); }
void BM_CpuStepIoPage(benchmark::State& state) { RunLoop(state, &PlaceIoLoop); }

void Places(benchmark::internal::Benchmark* b) {
    b->Arg(InRam)->Arg(InRomWindow)->Arg(InMappedRom);
}

BENCHMARK(BM_CpuStepRegisters)->Apply(Places);
BENCHMARK(BM_CpuStepMemoryOperands)->Apply(Places);
BENCHMARK(BM_CpuStepIoPage)->Apply(Places);

} // namespace
} // namespace ravo::bench
