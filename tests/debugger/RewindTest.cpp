// Going back in the kept past without the window: every step back lands on the machine exactly
// as it was, across snapshots, clock interrupts, key events and the debugger's edits; running on
// from an earlier moment makes a new future; Back to breakpoint finds the last breakpoint or
// watchpoint hit before now.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "DebuggerFixture.h"
#include "debugger/Breakpoints.h"
#include "debugger/History.h"
#include "debugger/Rewind.h"
#include "machine/IoSystem.h"
#include "machine/Keyboard.h"
#include "machine/MachineState.h"
#include "machine/Past.h"
#include "machine/Rtc.h"
#include "processor/cpu.h"
#include "support/DeviceFixture.h"

namespace ravo {
namespace {

// A loop in RAM and a clock interrupt handler:
//   1000 inc r0   1002 mov r0,@#0200   1006 add r1,r2   1008 br 1000
//   1300 inc r3   1302 rti             (vector 0x40)
class RewindTest : public test::DebuggerFixture {
  protected:
    void SetUp() override {
        DebuggerFixture::SetUp();
        Start();
    }
    // The program at its first step, a new timeline.
    void Start() {
        PastClear();
        exact.clear();
        later.clear();
        test::ResetMachineState();
        test::ResetDeviceState();
        ClearStops();
        Put(0x1000, {0x0A80, 0x101F, 0x0200, 0x6042, 0x01FB});
        Put(0x1300, {0x0A83, 0x0002});
        Put(0x0040, {0x1300, 0x0000});
        Put(0x00C8, {0x1300, 0x0000}); // the key's interrupt
        Regs[PC] = 0x1000;
        Regs[SP] = 0x3000;
        Regs[1] = 3;
        RtcRegs[RtcB] = RtcPeriodicIrq40;
        HistoryOn = false;
        PastSnapshotSteps = 7; // many snapshots in a short run
        KeepPast = true;
        PastBegin({});
        exact[0] = Now();
        Keep();
    }
    void TearDown() override {
        PastClear();
        MachineSteps = 0;
        PastSnapshotSteps = 100000;
        HistoryOn = true;
        ClearHistory();
        ClearStops();
        LastStop = {};
        test::ResetDeviceState();
        DebuggerFixture::TearDown();
    }
    static void Put(Word a, std::initializer_list<Word> words) {
        for (Word w : words) {
            PutRam(a, w);
            a = static_cast<Word>(a + 2);
        }
    }

    // The machine after each step, as it was right after it (exact) and after what came in
    // before the next step (later).
    std::map<std::uint64_t, std::unique_ptr<MachineState>> exact, later;

    static std::unique_ptr<MachineState> Now() {
        auto m = std::make_unique<MachineState>();
        std::string error;
        EXPECT_TRUE(GatherMachine(*m, error, false)) << error;
        return m;
    }
    void Keep() { later[MachineSteps] = Now(); }

    // A run of n steps, as run ticks of 5 steps take them.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) {
            if (i % 5 == 0 && PastRecording) PastNoteRun(nullptr);
            CpuStep();
            ++MachineSteps;
            exact[MachineSteps] = Now();
            Keep();
        }
    }
    // Input between two steps.
    void ClockTick() {
        RtcPeriodic();
        Keep();
    }
    void KeyDown(int key) {
        KeyboardKey = key;
        KeyEvent();
        Keep();
    }
    void EditR5(Word v) {
        Regs[5] = v;
        PastNoteEdit();
        Keep();
    }

    // The machine is at step, as it was there.
    void ExpectAt(std::uint64_t step, const MachineState& then) const {
        EXPECT_EQ(MachineSteps, step);
        EXPECT_TRUE(*Now() == then) << "PC " << std::hex << Regs[PC] << " R0 " << Regs[0];
    }

    // A run with input of every kind: 60 steps.
    void History() {
        Steps(10);
        ClockTick();
        ClockTick();
        Steps(9);
        EditR5(0x1234);
        Steps(11);
        KeyDown(5);
        Steps(6);
        ClockTick();
        Steps(24);
    }
};

TEST_F(RewindTest, EachStepBackLandsOnTheMachineAsItWas) {
    History();
    ASSERT_EQ(MachineSteps, 60u);
    // Back from the end to each earlier step, with and without what came in after it.
    for (const std::uint64_t k : {1u, 2u, 7u, 20u, 21u, 30u, 31u, 49u, 50u, 59u, 60u}) {
        for (const bool withLater : {false, true}) {
            SCOPED_TRACE("back " + std::to_string(k) + (withLater ? " with later input" : ""));
            Start();
            History();
            ASSERT_TRUE(StepBackSteps(k, withLater));
            ExpectAt(60 - k, withLater ? *later.at(60 - k) : *exact.at(60 - k));
        }
    }
}

TEST_F(RewindTest, StepBackOneByOneToTheStartAndNoFurther) {
    History();
    for (std::uint64_t s = 60; s-- > 0;) {
        ASSERT_TRUE(StepBack());
        ExpectAt(s, *later.at(s));
    }
    EXPECT_FALSE(StepBack());
    EXPECT_EQ(MachineSteps, 0u);
}

TEST_F(RewindTest, RunningOnFromAnEarlierMomentMakesANewFuture) {
    History();
    ASSERT_TRUE(StepBackSteps(25, true)); // step 35, before the key
    later.erase(later.upper_bound(35), later.end());
    exact.erase(exact.upper_bound(35), exact.end());
    Steps(4);
    EditR5(0x4321);
    Steps(8);
    ASSERT_EQ(MachineSteps, 47u);
    ASSERT_TRUE(StepBackSteps(5, false));
    ExpectAt(42, *exact.at(42));
    ASSERT_TRUE(StepBackSteps(12, true));
    ExpectAt(30, *later.at(30));
}

TEST_F(RewindTest, NothingIsKeptWithTheSwitchOff) {
    PastClear();
    KeepPast = false;
    PastBegin({});
    Steps(5);
    EXPECT_FALSE(PastRecording);
    EXPECT_FALSE(StepBack());
    EXPECT_EQ(BackToBreakpoint(), RewindResult::NotKept);
    EXPECT_EQ(PastBytes(), 0u);
}

TEST_F(RewindTest, BackToBreakpointFindsTheLastHitBeforeNow) {
    History();
    EXPECT_EQ(BackToBreakpoint(), RewindResult::NoStops);

    // A stop at 1006 comes after the store (and after an interrupt that returns there).
    ToggleBreakpoint(0x1006);
    std::uint64_t last = 0;
    for (const auto& [step, m] : exact)
        if (step < 60 && MachineValue(*m, Regs[PC]) == 0x1006) last = step;
    ASSERT_EQ(BackToBreakpoint(), RewindResult::Done);
    EXPECT_EQ(LastStop.kind, StopKind::Breakpoint);
    ExpectAt(last, *exact.at(last));
    // Again: the hit before that one.
    std::uint64_t before = 0;
    for (const auto& [step, m] : exact)
        if (step < last && MachineValue(*m, Regs[PC]) == 0x1006) before = step;
    ASSERT_EQ(BackToBreakpoint(), RewindResult::Done);
    ExpectAt(before, *exact.at(before));

    // A watchpoint on the store's word: the last store before now.
    ClearStops();
    AddWatchpoint({0x0200, 0x0201, WatchAccess::Write});
    std::uint64_t store = 0;
    for (const auto& [step, m] : exact)
        if (step < before && step > 1 && MachineValue(*exact.at(step - 1), Regs[PC]) == 0x1002 &&
            MachineValue(*m, Regs[PC]) == 0x1006)
            store = step;
    ASSERT_EQ(BackToBreakpoint(), RewindResult::Done);
    EXPECT_EQ(LastStop.kind, StopKind::Watchpoint);
    ExpectAt(store, *exact.at(store));

    // None before the first: the machine stays where it stood.
    ClearStops();
    ToggleBreakpoint(0x2000);
    const std::unique_ptr<MachineState> here = Now();
    EXPECT_EQ(BackToBreakpoint(), RewindResult::NoHit);
    ExpectAt(store, *here);
}

// A program that waits for the clock: the replay takes a wait's steps up to the next thing that
// came in at once, and lands where stepping each of them landed; Back to breakpoint on the
// waiting PC finds the last waiting step before now.
//   1000 wait   1002 inc r0   1004 br 1000
TEST_F(RewindTest, WaitsReplayAsSteppedAndABreakpointWhereItWaitsHitsTheLastWaitingStep) {
    const auto run = [&] {
        // The timeline starts anew with this program in place.
        Put(0x1000, {0x0001, 0x0A80, 0x01FD});
        PastClear();
        PastBegin({});
        exact.clear();
        later.clear();
        exact[0] = Now();
        Keep();
        Steps(13);
        ClockTick();
        Steps(22);
        KeyDown(5);
        Steps(9);
        ClockTick();
        Steps(16);
    };
    run();
    ASSERT_EQ(MachineSteps, 60u);
    ASSERT_TRUE(WaitFlag);
    for (std::uint64_t k = 1; k <= 60; ++k) {
        SCOPED_TRACE("back " + std::to_string(k));
        Start();
        run();
        ASSERT_TRUE(StepBackSteps(k, false));
        ExpectAt(60 - k, *exact.at(60 - k));
    }

    Start();
    run();
    ToggleBreakpoint(0x1002);
    std::uint64_t last = 0;
    for (const auto& [step, m] : exact)
        if (step < 60 && MachineValue(*m, Regs[PC]) == 0x1002) last = step;
    ASSERT_EQ(last, 59u);
    ASSERT_EQ(BackToBreakpoint(), RewindResult::Done);
    EXPECT_EQ(LastStop.kind, StopKind::Breakpoint);
    ExpectAt(last, *exact.at(last));
    // Before that wait: the steps of the earlier waits, each the last before the next.
    std::uint64_t before = 0;
    for (const auto& [step, m] : exact)
        if (step < last && MachineValue(*m, Regs[PC]) == 0x1002) before = step;
    ASSERT_EQ(BackToBreakpoint(), RewindResult::Done);
    ExpectAt(before, *exact.at(before));
}

TEST_F(RewindTest, TheHistoryShowsTheInstructionsThatLedToTheEarlierMachine) {
    HistoryOn = true;
    ClearHistory();
    Steps(40);
    ASSERT_TRUE(StepBackSteps(3, true));
    const std::vector<HistoryEntry> entries = HistoryEntries();
    ASSERT_FALSE(entries.empty());
    // The last instruction kept is the one of step 37: the one at PC of step 36.
    EXPECT_EQ(entries.back().address, MachineValue(*exact.at(36), Regs[PC]));
}

} // namespace
} // namespace ravo
