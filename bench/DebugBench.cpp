// The run tick with the debugger's aids: history off, history on, a watchpoint set (away from
// the loop's data) and a breakpoint set (away from its code), on the registers-only loop and the
// memory-operand loop in RAM. Items are steps.
#include <benchmark/benchmark.h>

#include "BenchMachine.h"
#include "debugger/Breakpoints.h"
#include "debugger/History.h"
#include "frontend/Session.h"

namespace ravo::bench {
namespace {

enum Aid { Plain = 0, History = 1, Watch = 2, Break = 3 };
constexpr const char* AidNames[] = {"history-off", "history-on", "watchpoint", "breakpoint"};

void RunTickWith(benchmark::State& state, bool memory) {
    ResetBenchMachine();
    ClearStops();
    const Word end = PlaceProgram(
        0x1000,
        memory ? std::initializer_list<std::string_view>{"start: mov #2000,r0", "mov #40,r5",
                                                         "pass: mov (r0)+,r1", "add 4(r0),r1",
                                                         "inc @#3000", "movb r1,-(r0)",
                                                         "add @#2000,r2", "tst (r0)+",
                                                         "sob r5,pass", "br start"}
               : std::initializer_list<std::string_view>{"outer: mov #ffff,r1", "inner: add r2,r3",
                                                         "mov r3,r4", "bic #1,r4", "inc r5",
                                                         "cmp r4,r5", "sob r1,inner", "br outer"});
    Regs[PC] = 0x1000;
    Regs[SP] = 0x7F00;
    const Aid aid = static_cast<Aid>(state.range(0));
    state.SetLabel(AidNames[aid]);
    HistoryOn = aid == History;
    if (aid == Watch) AddWatchpoint({0x6000, 0x6001, WatchAccess::ReadWrite});
    if (aid == Break) ToggleBreakpoint(0x7000);
    ResetRunControl();
    CpuSpeed = 1000;
    for (auto _ : state) OnRunTimer();
    state.SetItemsProcessed(state.iterations() * CpuSpeed);
    if (Regs[PC] < 0x1000 || Regs[PC] >= end) state.SkipWithError("the loop left its code");
    ClearStops();
    HistoryOn = true;
    CpuSpeed = DefaultCpuSpeed;
}

void BM_RunTickRegisters(benchmark::State& state) { RunTickWith(state, false); }
void BM_RunTickMemory(benchmark::State& state) { RunTickWith(state, true); }

BENCHMARK(BM_RunTickRegisters)->DenseRange(Plain, Break);
BENCHMARK(BM_RunTickMemory)->DenseRange(Plain, Break);

} // namespace
} // namespace ravo::bench
