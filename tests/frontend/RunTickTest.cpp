// The run tick: CpuSpeed steps per tick, the stop flag, the delay after the debugger, the trace
// count and the breakpoint; and the machine reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "debugger/Breakpoints.h"
#include "debugger/History.h"
#include "frontend/Session.h"
#include "machine/SysCon.h"
#include "processor/cpu.h"

namespace ravo {
namespace {

int DebuggerShown;

// Every step executes the reserved opcode at 0x1000, which traps through 0x08 back to 0x1000 and
// pushes two words: the steps taken can be read off the stack pointer.
class RunTickTest : public ::testing::Test {
  protected:
    static constexpr Word Loop = 0x1000;
    static constexpr Word StackTop = 0x3000;

    void SetUp() override {
        std::fill(std::begin(Ram), std::end(Ram), Byte{0});
        PutWord(&Ram[0x08], Loop);
        PutWord(&Ram[0x0A], 0x00E0);
        PutWord(&Ram[Loop], 0x0007);
        CpuReset();
        Regs[PC] = Loop;
        Regs[SP] = StackTop;
        ResetRunControl();
        DebuggerShown = 0;
        Host.ShowDebugger = [] {
            ++DebuggerShown;
            RunStopped = true;
        };
        CpuSpeed = 400;
    }
    void TearDown() override {
        ResetHostSeams();
        ResetRunControl();
        CpuSpeed = DefaultCpuSpeed;
    }
    static int StepsTaken() { return (StackTop - Regs[SP]) / 4; }
};

TEST_F(RunTickTest, ATickRunsCpuSpeedSteps) {
    CpuSpeed = 7;
    OnRunTimer();
    EXPECT_EQ(StepsTaken(), 7);
    OnRunTimer();
    EXPECT_EQ(StepsTaken(), 14);
    EXPECT_EQ(DebuggerShown, 0);
}

TEST_F(RunTickTest, NothingRunsWhenStoppedOrAtSpeedZeroOrBelow) {
    for (int speed : {0, -5}) {
        CpuSpeed = speed;
        OnRunTimer();
    }
    CpuSpeed = 400;
    RunStopped = true;
    OnRunTimer();
    EXPECT_EQ(StepsTaken(), 0);
}

TEST_F(RunTickTest, TheDelaySkipsWholeTicks) {
    RunDelay = 2;
    OnRunTimer();
    OnRunTimer();
    EXPECT_EQ(StepsTaken(), 0);
    EXPECT_EQ(RunDelay, 0);
    OnRunTimer();
    EXPECT_EQ(StepsTaken(), 400);
}

TEST_F(RunTickTest, ATraceCountEndsInTheMiddleOfATick) {
    StepCount = 5;
    OnRunTimer();
    EXPECT_EQ(StepsTaken(), 5);
    EXPECT_EQ(DebuggerShown, 1);
    OnRunTimer(); // stopped by the debugger
    EXPECT_EQ(StepsTaken(), 5);
}

TEST_F(RunTickTest, ATraceCountRunsOnAcrossTicks) {
    StepCount = 450;
    OnRunTimer();
    EXPECT_EQ(StepsTaken(), 400);
    EXPECT_EQ(DebuggerShown, 0);
    OnRunTimer();
    EXPECT_EQ(StepsTaken(), 450);
    EXPECT_EQ(DebuggerShown, 1);
}

TEST_F(RunTickTest, TheBreakpointIsTestedAfterEachStep) {
    // PC already stands at the breakpoint: the instruction there runs first, and the step that
    // brings PC back to it stops the run.
    BreakPoint = Loop;
    OnRunTimer();
    EXPECT_EQ(StepsTaken(), 1);
    EXPECT_EQ(DebuggerShown, 1);
}

TEST_F(RunTickTest, BreakpointsThatNeverMatch) {
    for (int address : {0x2000, 0x10000 + Loop}) {
        SCOPED_TRACE(address);
        BreakPoint = address;
        OnRunTimer();
    }
    EXPECT_EQ(StepsTaken(), 800);
    EXPECT_EQ(DebuggerShown, 0);
}

// A tick that a step budget cut short, finished later, steps as an uncut tick does: with the
// history on, it keeps the same entries.
TEST_F(RunTickTest, ATickFinishedLaterKeepsTheHistoryOfAnUncutOne) {
    const bool historyWas = HistoryOn;
    HistoryOn = true;
    ClearHistory();
    OnRunTimer();
    const std::vector<HistoryEntry> uncut = HistoryEntries();
    ASSERT_EQ(uncut.size(), 400u);

    SetUp();
    ClearHistory();
    StepBudget = 150;
    OnRunTimer();
    StepBudget = NoStepBudget;
    EXPECT_EQ(TickStepsLeft, 250);
    FinishRunTick();
    EXPECT_EQ(StepsTaken(), 400);
    const std::vector<HistoryEntry> finished = HistoryEntries();
    ASSERT_EQ(finished.size(), uncut.size());
    for (std::size_t i = 0; i < uncut.size(); ++i) {
        EXPECT_EQ(finished[i].address, uncut[i].address) << i;
        EXPECT_EQ(finished[i].words, uncut[i].words) << i;
    }
    HistoryOn = historyWas;
    TickStepsLeft = 0;
}

TEST(MachineReset, ResetsTheMapAndTheProcessorButNotRam) {
    Ram[0x100] = 0x42;
    MapCtl = 0x2E00;
    RomCtl = 0x2200;
    SysConRegs[0] = 0x1234;
    CloseFastPath();
    Regs[0] = 0x5555;
    Regs[PC] = 0x1235;
    PSW = 0x0010;
    Irq40 = true;
    WaitFlag = true;
    MachineReset();
    EXPECT_EQ(MapCtl, 0);
    EXPECT_EQ(RomCtl, 0);
    EXPECT_EQ(SysConRegs[0], 0x1234);
    EXPECT_EQ(Regs[0], 0x5555);
    EXPECT_EQ(Regs[PC], 0xF600);
    EXPECT_EQ(PSW, 0x00E0);
    EXPECT_FALSE(Irq40);
    EXPECT_FALSE(WaitFlag);
    EXPECT_EQ(Ram[0x100], 0x42);
    SysConRegs[0] = 0;
    CloseFastPath();
    Ram[0x100] = 0;
}

TEST_F(RunTickTest, TheDebuggersStopsEndTheTickAndShowTheWindow) {
    struct Case {
        const char* what;
        void (*set)();
        int steps;
        const char* stop;
    };
    const Case cases[] = {
        // Each step's trap entry pushes PSW and PC: the fourth step's PC push lands at 0x2FF0.
        {"watchpoint",
         [] {
             AddWatchpoint({0x2FF0, 0x2FF0});
         },
         4, "watchpoint 2FF0 write 0000->1002 by the interrupt through 0008 at PC 1000"},
        {"breakpoint", [] { ToggleBreakpoint(Loop); }, 1, "breakpoint 1000"},
        {"run to", [] { StartRunTo(Loop); }, 1, "run to 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ClearStops();
        c.set();
        OnRunTimer();
        EXPECT_EQ(DebuggerShown, 1);
        EXPECT_EQ(StepsTaken(), c.steps);
        EXPECT_EQ(StopText(LastStop), c.stop);
        ClearStops();
    }
    // None left: the whole tick runs.
    SetUp();
    OnRunTimer();
    EXPECT_EQ(StepsTaken(), CpuSpeed);
    EXPECT_EQ(DebuggerShown, 0);
}

} // namespace
} // namespace ravo
