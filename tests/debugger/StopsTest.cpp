// The debugger's stops without the window: watchpoints on the bus, breakpoints, step over and
// out, run to here, the history ring, the breakpoints file, the cursor row and its margin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DebuggerFixture.h"
#include "debugger/Breakpoints.h"
#include "debugger/History.h"
#include "debugger/Panels.h"
#include "debugger/Symbols.h"
#include "machine/Host.h"
#include "machine/RunControl.h"
#include "processor/cpu.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

// A caller, a subroutine that calls another, a WAIT, a store and a loop, all in RAM:
//   1000 jsr pc,@#1100   1004 inc r0   1006 wait   1008 mov r1,@#0200   100C br 100C
//   1100 inc r2   1102 jsr pc,@#1200   1106 rts pc      1200 inc r3   1202 rts pc
//   1300 rti (the handler of vector 0x40)
class StopsTest : public test::DebuggerFixture {
  protected:
    static constexpr Word Stack = 0x3000;

    void SetUp() override {
        DebuggerFixture::SetUp();
        ClearStops();
        Put(0x1000, {0x09DF, 0x1100, 0x0A80, 0x0001, 0x105F, 0x0200, 0x01FF});
        Put(0x1100, {0x0A82, 0x09DF, 0x1200, 0x0087});
        Put(0x1200, {0x0A83, 0x0087});
        Put(0x1300, {0x0002});
        Put(0x0040, {0x1300, 0x0000});
        Regs[PC] = 0x1000;
        Regs[SP] = Stack;
    }
    void TearDown() override {
        ClearStops();
        ClearHistory();
        LastStop = {};
        DebuggerFixture::TearDown();
    }
    static void Put(Word a, std::initializer_list<Word> words) {
        for (Word w : words) {
            PutRam(a, w);
            a = static_cast<Word>(a + 2);
        }
    }
    // As the run tick's checked loop runs: true when a stop came within max steps.
    static bool Run(int max, int irqAtStep = -1) {
        const WatchArming armed;
        for (int i = 0; i < max; ++i) {
            if (i == irqAtStep) Irq40 = true;
            BeforeStep();
            CpuStep();
            if (StopAfterStep()) return true;
        }
        return false;
    }
};

TEST_F(StopsTest, StepOverRunsThroughCallsAndWaitsAtTheSameStack) {
    // JSR: both subroutines run, the stop is at the next instruction with SP back.
    ASSERT_TRUE(StartStepOver());
    ASSERT_TRUE(Run(100));
    EXPECT_EQ(LastStop.kind, StopKind::StepOver);
    EXPECT_EQ(Regs[PC], 0x1004u);
    EXPECT_EQ(Regs[SP], Stack);
    EXPECT_EQ(Regs[2], 1u);
    EXPECT_EQ(Regs[3], 1u);
    EXPECT_FALSE(StopsArmed) << "the stop is used up";

    // An ordinary instruction is left to the single step.
    EXPECT_FALSE(StartStepOver());

    // WAIT: the run goes on until the wait ends and the interrupt returns after it.
    Regs[PC] = 0x1006;
    ASSERT_TRUE(StartStepOver());
    ASSERT_TRUE(Run(100, 20));
    EXPECT_EQ(Regs[PC], 0x1008u);
    EXPECT_FALSE(WaitFlag);
}

TEST_F(StopsTest, StepOutStopsWhenTheSubroutineReturns) {
    // In the first subroutine, called from 1000: the inner call comes and goes.
    Regs[PC] = 0x1100;
    Regs[SP] = Stack - 2;
    PutRam(Stack - 2, 0x1004);
    StartStepOut();
    ASSERT_TRUE(Run(100));
    EXPECT_EQ(LastStop.kind, StopKind::StepOut);
    EXPECT_EQ(Regs[PC], 0x1004u);
    EXPECT_EQ(Regs[3], 1u);

    // F3 on the face shows the window, which ends a run under way.
    StartStepOut();
    EXPECT_TRUE(StopsArmed);
    DebugShowState();
    EXPECT_FALSE(StopsArmed);
    ResetRunControl();
}

// A routine that keeps R4 on the stack around a call and an EMT, and a handler for the EMT and
// for the interrupt of vector 0x40 that does the same:
//   1400 jsr pc,@#1500   1404 inc r5   1406 br 1406
//   1500 mov r4,-(sp)    1502 jsr pc,@#1200   1506 emt 0   1508 mov (sp)+,r4   150A rts pc
//   1600 mov r4,-(sp)    1602 jsr pc,@#1200   1606 mov (sp)+,r4   1608 rti
// A recursive routine that keeps R1 (R0 levels deep, adding each level's R0 to R2 on the way
// back), and its caller:
//   1700 jsr pc,@#2200   1704 br 1704
//   2200 mov r1,-(sp)   2202 mov r0,r1   2204 dec r0   2206 beq 220E   2208 jsr pc,@#2200
//   220C add r1,r2      220E mov (sp)+,r1   2210 rts pc
class StepOutTest : public StopsTest {
  protected:
    void SetUp() override {
        StopsTest::SetUp();
        Put(0x1400, {0x09DF, 0x1500, 0x0A85, 0x01FF});
        Put(0x1500, {0x1126, 0x09DF, 0x1200, 0x8800, 0x1584, 0x0087});
        Put(0x1600, {0x1126, 0x09DF, 0x1200, 0x1584, 0x0002});
        Put(0x0018, {0x1600, 0x0000});
        Put(0x0040, {0x1600, 0x0000});
        Put(0x1700, {0x09DF, 0x2200, 0x01FF});
        Put(0x2200, {0x1066, 0x1001, 0x0AC0, 0x0303, 0x09DF, 0x2200, 0x6042, 0x1581, 0x0087});
        PSW = 0;
    }
    // Runs from pc until the breakpoint at address is reached for the nth time; the interrupt
    // of 0x40 is requested before step irqAtStep of the way.
    static void RunToBreak(Word pc, Word address, int nth, int irqAtStep = -1) {
        Regs[PC] = pc;
        ToggleBreakpoint(address);
        for (int i = 0; i < nth; ++i) {
            ASSERT_TRUE(Run(100, i == 0 ? irqAtStep : -1));
            ASSERT_EQ(LastStop.kind, StopKind::Breakpoint);
        }
        ToggleBreakpoint(address);
    }
};

TEST_F(StepOutTest, StopsAfterTheReturnOfTheLevelItStartedIn) {
    struct Case {
        const char* what;
        Word from;        // where step out starts: the breakpoint's first arrival from 1400
        int irqToBreak;   // the interrupt requested on the way there (step; -1: none)
        int irqInStepOut; // and during the step out
        Word stopPc;
        Word stopSp;
        WideWord calls; // of 1200, counted in R3
    };
    const Case cases[] = {
        // The routine's saved R4 comes off the stack before its return: no stop there.
        {"routine", 0x1502, -1, -1, 0x1404, Stack, 2},
        {"routine, interrupted in its call", 0x1502, -1, 2, 0x1404, Stack, 3},
        {"EMT handler", 0x1602, -1, -1, 0x1508, Stack - 4, 2},
        {"interrupt handler", 0x1602, 0, -1, 0x1400, Stack, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Regs[SP] = Stack;
        Regs[3] = 0;
        PSW = 0;
        RunToBreak(0x1400, c.from, 1, c.irqToBreak);
        StartStepOut();
        ASSERT_TRUE(Run(100, c.irqInStepOut));
        EXPECT_EQ(LastStop.kind, StopKind::StepOut);
        EXPECT_EQ(Regs[PC], c.stopPc);
        EXPECT_EQ(Regs[SP], c.stopSp);
        EXPECT_EQ(Regs[3], c.calls);
        EXPECT_FALSE(StopsArmed) << "the stop is used up";
        EXPECT_EQ(StepObserver, nullptr) << "its observer is gone with it";
    }
}

TEST_F(StepOutTest, RecursionStopsInTheLevelItStartedFrom) {
    // Three levels deep from 1700; step out in the second returns into the first, after its
    // recursive call, when the third has added its R0 (2) on the way back.
    Regs[0] = 3;
    RunToBreak(0x1700, 0x2202, 2);
    const WideWord secondSp = Regs[SP];
    StartStepOut();
    ASSERT_TRUE(Run(100));
    EXPECT_EQ(LastStop.kind, StopKind::StepOut);
    EXPECT_EQ(Regs[PC], 0x220Cu);
    EXPECT_EQ(Regs[SP], secondSp + 4) << "the return address and the second level's R1 gone";
    EXPECT_EQ(Regs[2], 2u);

    // Step over the first level's recursive call: the deeper levels come back to the same
    // instruction first, with SP lower.
    Regs[0] = 3;
    Regs[2] = 0;
    Regs[SP] = Stack;
    RunToBreak(0x1700, 0x2208, 1);
    const WideWord firstSp = Regs[SP];
    ASSERT_TRUE(StartStepOver());
    ASSERT_TRUE(Run(100));
    EXPECT_EQ(LastStop.kind, StopKind::StepOver);
    EXPECT_EQ(Regs[PC], 0x220Cu);
    EXPECT_EQ(Regs[SP], firstSp);
    EXPECT_EQ(Regs[2], 2u) << "only the second level added on its way back";
}

TEST_F(StopsTest, RunToAndBreakpoints) {
    StartRunTo(0x1106);
    ASSERT_TRUE(Run(100));
    EXPECT_EQ(LastStop.kind, StopKind::RunTo);
    EXPECT_EQ(Regs[PC], 0x1106u);
    EXPECT_EQ(Regs[3], 1u);

    Regs[PC] = 0x1000;
    Regs[SP] = Stack;
    EXPECT_TRUE(ToggleBreakpoint(0x1200));
    EXPECT_TRUE(ToggleBreakpoint(0x1004));
    EnableBreakpoint(1, false); // 1200, the list is in address order
    ASSERT_TRUE(Run(100));
    EXPECT_EQ(StopText(LastStop), "breakpoint 1004") << "the disabled one at 1200 passed";
    EXPECT_FALSE(ToggleBreakpoint(0x1004));
    EnableBreakpoint(0, false);
    EXPECT_FALSE(StopsArmed) << "nothing enabled: the run tick's fast path";
}

TEST_F(StopsTest, WatchpointsReportTheAccessThatHit) {
    struct Case {
        const char* watch;
        std::vector<Word> program; // at 0x1000, after which the loop stands
        const char* stop;          // empty: no stop
    };
    const Case cases[] = {
        {"0200", {0x15DF, 0x1234, 0x0200}, "watchpoint 0200 write 0000->1234 at PC 1000"},
        {"0201", {0x15DF, 0x1234, 0x0200}, "watchpoint 0200 write 0000->1234 at PC 1000"},
        {"0201", {0x95DF, 0x0056, 0x0201}, "watchpoint 0201 write 00->56 at PC 1000"},
        {"0201", {0x95DF, 0x0056, 0x0200}, ""}, // a byte at 0200 misses 0201
        {"0202-02FF:rw", {0x17C0, 0x0200}, ""},
        {"0200-02FF:r", {0x17C0, 0x0200}, "watchpoint 0200 read at PC 1000"},
        {"0200:w", {0x17C0, 0x0200}, ""},
        // Read, then write: the write tells more.
        {"0200:rw", {0x0A9F, 0x0200}, "watchpoint 0200 write 0000->0001 at PC 1000"},
        // The fetch of the instruction and of its absolute address word do not count.
        {"1000-1003:r", {0x0A9F, 0x0200}, ""},
        // A trap's pushes count: BPT pushes PSW at 2FFE and PC at 2FFC.
        {"2FFC:w", {0x0003}, "watchpoint 2FFC write 0000->1002 at PC 1000"},
        // Its vector read too.
        {"000C:r", {0x0003}, "watchpoint 000C read at PC 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watch);
        ClearStops();
        std::fill(std::begin(Ram), std::begin(Ram) + 0x3000, Byte{0});
        Word a = 0x1000;
        for (Word w : c.program) {
            PutRam(a, w);
            a = static_cast<Word>(a + 2);
        }
        PutRam(a, 0x01FF);
        PutRam(0x000C, a); // BPT's vector leads to the loop as well
        Regs[PC] = 0x1000;
        Regs[SP] = Stack;
        const auto w = ParseWatch(c.watch);
        ASSERT_TRUE(w);
        ASSERT_TRUE(AddWatchpoint(*w));
        const bool stopped = Run(3);
        EXPECT_EQ(stopped ? StopText(LastStop) : "", c.stop);
        if (stopped) {
            EXPECT_EQ(Regs[PC], static_cast<WideWord>(a)) << "stopped after the step";
        }
    }
}

TEST_F(StopsTest, WatchpointHitsOfAnEntrySaySo) {
    struct Case {
        const char* watch;
        std::vector<Word> program; // at 0x1000, after which the loop stands
        bool interrupt;            // requested before the first step
        WideWord psw;
        const char* stop;
    };
    constexpr WideWord T = PswT;
    const Case cases[] = {
        // The interrupt enters in place of the instruction at 1000: its pushes and vector reads.
        {"0040:r",
         {0x0A80},
         true,
         0,
         "watchpoint 0040 read by the interrupt through 0040 at PC 1000"},
        {"2FFC:w",
         {0x0A80},
         true,
         0,
         "watchpoint 2FFC write 0000->1000 by the interrupt through 0040 at PC 1000"},
        // The trace trap after the instruction at 1000; the instruction's own write stays its own.
        {"2FFE:w",
         {0x0A80},
         false,
         T,
         "watchpoint 2FFE write 0000->0010 by the interrupt through 000C at PC 1000"},
        {"0200:w", {0x0A9F, 0x0200}, false, T, "watchpoint 0200 write 0000->0001 at PC 1000"},
        // An error's trap: JMP to a register.
        {"0004:r",
         {0x0043},
         false,
         0,
         "watchpoint 0004 read by the interrupt through 0004 at PC 1000"},
        // A trap instruction's entry is what it does.
        {"0018:r", {0x8800}, false, 0, "watchpoint 0018 read at PC 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stop);
        ClearStops();
        std::fill(std::begin(Ram), std::begin(Ram) + 0x3000, Byte{0});
        Word a = 0x1000;
        for (Word w : c.program) {
            PutRam(a, w);
            a = static_cast<Word>(a + 2);
        }
        PutRam(a, 0x01FF);
        for (Word vector : {0x04, 0x0C, 0x18, 0x40}) PutRam(vector, a); // each to the loop
        Regs[PC] = 0x1000;
        Regs[SP] = Stack;
        PSW = c.psw;
        Irq40 = c.interrupt;
        ASSERT_TRUE(AddWatchpoint(*ParseWatch(c.watch)));
        ASSERT_TRUE(Run(3));
        EXPECT_EQ(StopText(LastStop), c.stop);
        EXPECT_EQ(Regs[PC], static_cast<WideWord>(a)) << "stopped after the entry";
        // The single step of the debug window says the same.
        Regs[PC] = 0x1000;
        Regs[SP] = Stack;
        PSW = c.psw;
        Irq40 = c.interrupt;
        std::fill(std::begin(Ram) + 0x2FF0, std::begin(Ram) + 0x3000, Byte{0});
        PutRam(0x0200, 0);
        LastStop = {};
        EXPECT_TRUE(SingleStepWatched());
        EXPECT_EQ(StopText(LastStop), c.stop);
    }
}

TEST_F(StopsTest, WatchpointsLeaveTheDebuggersAccessesAndTheFastPathAlone) {
    const std::int32_t readTop = RamReadTop[0];
    const std::int32_t writeTop = RamWriteTop[0];
    AddWatchpoint({0x0200, 0x0201, WatchAccess::ReadWrite});
    EXPECT_EQ(RamReadTop[0], 0x01FE);
    EXPECT_EQ(RamWriteTop[0], 0x01FE);
    // Unarmed, as the panels and the disassembler read and the assembler stores.
    BusWriteWord(0x0200, 0x1111);
    EXPECT_EQ(BusReadWord(0x0200), 0x1111);
    EXPECT_FALSE(LastWatchHit.hit);
    {
        const WatchArming armed;
        BeforeStep();
        BusWriteWord(0x0200, 0x2222);
    }
    EXPECT_TRUE(LastWatchHit.hit);
    EXPECT_EQ(WatchNewValue(), 0x2222);
    EnableWatchpoint(0, false);
    EXPECT_EQ(RamReadTop[0], readTop) << "no watchpoint, no narrowing";
    EXPECT_EQ(RamWriteTop[0], writeTop);
    EXPECT_EQ(WatchRomReads, 0);
    AddWatchpoint({0xF600, 0xF601, WatchAccess::Read});
    EXPECT_EQ(WatchRomReads, RomCtlDisable) << "ROM reads leave the shortcut";
    ClearStops();
    EXPECT_EQ(WatchRomReads, 0);
}

TEST_F(StopsTest, HistoryKeepsInstructionsNotWaitsOrInterrupts) {
    ClearHistory();
    Regs[PC] = 0x1004;
    PSW = 0;
    for (int i = 0; i < 6; ++i) HistoryStep(); // inc, wait, then four waiting steps
    Irq40 = true;
    HistoryStep(); // the interrupt entry
    HistoryStep(); // rti
    HistoryStep(); // mov r1,@#0200
    const auto entries = HistoryEntries();
    ASSERT_EQ(entries.size(), 4u);
    const Word addresses[] = {0x1004, 0x1006, 0x1300, 0x1008};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(entries[i].address, addresses[i]);
    EXPECT_EQ(entries[3].words[0], 0x105F);
    EXPECT_EQ(entries[3].words[1], 0x0200);
    const auto lines = HistoryLines();
    EXPECT_EQ(lines[3], "1008: 105F 0200       mov  r1,@#200");

    // The ring keeps the last 1024, oldest first.
    for (int i = 0; i < 1100; ++i) HistoryStep(); // br 100C
    const auto kept = HistoryEntries();
    ASSERT_EQ(kept.size(), HistorySize);
    EXPECT_EQ(kept.back().address, 0x100C);
    EXPECT_EQ(kept.front().address, 0x100C);
}

TEST(BreakpointsText, ParsesWhatItWritesAndRefusesTheRest) {
    ClearStops();
    ToggleBreakpoint(0xF600);
    ToggleBreakpoint(0x8004);
    EnableBreakpoint(1, false);
    AddWatchpoint({0x0200, 0x020F, WatchAccess::ReadWrite});
    AddWatchpoint({0x1000, 0x1000, WatchAccess::Write, false});
    const std::string text = BreakpointsText();
    EXPECT_EQ(text, "ravo-breakpoints 1\nbreak 8004\nbreak F600 off\nwatch 0200-020F rw\n"
                    "watch 1000 w off\n");
    std::vector<Breakpoint> bs;
    std::vector<Watchpoint> ws;
    std::string error;
    ASSERT_TRUE(ParseBreakpointsText(text, bs, ws, error)) << error;
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_FALSE(bs[1].enabled);
    ASSERT_EQ(ws.size(), 2u);
    EXPECT_EQ(ws[0].high, 0x020F);
    EXPECT_EQ(ws[1].access, WatchAccess::Write);
    EXPECT_FALSE(ws[1].enabled);

    struct Bad {
        const char* text;
        const char* error;
    };
    const Bad bad[] = {
        {"", "line 1: the file is empty"},
        {"ravo-breakpoints 3\n",
         "line 1: the first line is not \"ravo-breakpoints 1\" or \"ravo-breakpoints 2\""},
        {"ravo-breakpoints 1\nbreak 12345\n", "line 2: not an address"},
        {"ravo-breakpoints 1\n\n# note\nwatch 0300-0200 w\n",
         "line 4: not a watched range and access"},
        {"ravo-breakpoints 1\nwatch 0300 x\n", "line 2: not a watched range and access"},
        {"ravo-breakpoints 1\nstop 0300\n",
         "line 2: neither \"break ADDR\" nor \"watch ADDR[-ADDR] r|w|rw\""},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        bs = {{1, true}};
        EXPECT_FALSE(ParseBreakpointsText(b.text, bs, ws, error));
        EXPECT_EQ(error, b.error);
        EXPECT_EQ(bs.size(), 1u) << "nothing changes on failure";
    }
    ClearStops();
}

// Conditions, counts and log texts make the file version 2, which reads back to the same text;
// a fault in an action names its line.
TEST(BreakpointsText, ActionsMakeVersionTwoAndComeBack) {
    ClearStops();
    std::string error;
    StopAction a;
    ASSERT_TRUE(ParseStopAction(" if (r0 == 3) count 4 log \"say \\\"hi\\\" \\\\ {w[200]+1}\"", a, error))
        << error;
    EXPECT_EQ(a.condition->Text(), "(r0 == 3)");
    EXPECT_EQ(a.count, 4u);
    EXPECT_EQ(*a.log, "say \"hi\" \\ {w[200]+1}");
    SetBreakpoint(0x8000, a);
    ToggleBreakpoint(0x9000);
    Watchpoint w{0x0200, 0x0201, WatchAccess::ReadWrite, false};
    ASSERT_TRUE(ParseStopAction("count 2 if b[200]>7F", w.action, error)) << error;
    AddWatchpoint(w);
    const std::string text = BreakpointsText();
    EXPECT_EQ(text, "ravo-breakpoints 2\n"
                    "break 8000 if (r0 == 3) count 4 log \"say \\\"hi\\\" \\\\ {w[200]+1}\"\n"
                    "break 9000\n"
                    "watch 0200-0201 rw off if b[200]>7F count 2\n");
    std::vector<Breakpoint> bs;
    std::vector<Watchpoint> ws;
    ASSERT_TRUE(ParseBreakpointsText(text, bs, ws, error)) << error;
    Breakpoints = bs;
    Watchpoints = ws;
    EXPECT_EQ(BreakpointsText(), text);
    EXPECT_FALSE(Watchpoints[0].enabled);

    const struct {
        const char* line;
        const char* error;
    } bad[] = {
        {"break 8000 if", "line 2: if needs an expression"},
        {"break 8000 if r0=", "line 2: condition \"r0=\": at character 3: \"=\" where an operator "
                              "or the end belongs"},
        {"break 8000 count 0", "line 2: not a count from 1 to 1000000000: \"0\""},
        {"break 8000 count 2 count 3", "line 2: count given twice"},
        {"break 8000 log \"open", "line 2: log text without its closing quote"},
        {"break 8000 log text", "line 2: log needs a text in quotes"},
        {"break 8000 log \"{r0\"", "line 2: log text: \"{\" without \"}\" at character 1"},
        {"watch 0200 w when 3", "line 2: \"when\" where if, count or log belongs"},
        {"break 8000 5", "line 2: \"5\" where if, count or log belongs"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(ParseBreakpointsText(std::string("ravo-breakpoints 2\n") + b.line, bs, ws, error))
            << b.line;
        EXPECT_EQ(error, b.error);
    }
    ClearStops();
}

TEST(BreakpointsText, TheFileComesBackAtTheNextStart) {
    test::TempDir dir;
    WorkDir = dir.Path().string();
    ClearStops();
    ToggleBreakpoint(0x8000);
    AddWatchpoint({0x0600, 0x0601, WatchAccess::Read});
    std::string error;
    ASSERT_TRUE(SaveBreakpointsFile(error)) << error;
    ClearStops();
    EXPECT_TRUE(LoadBreakpointsFile());
    EXPECT_EQ(BreakpointsText(), "ravo-breakpoints 1\nbreak 8000\nwatch 0600-0601 r\n");
    EXPECT_TRUE(StopsArmed);
    ClearStops();
    WorkDir.clear();
}

// A file longer than any fixed buffer is read whole: a stop past 64 KiB of comments counts, and
// CR LF line ends read as LF ones.
TEST(BreakpointsText, ALongFileIsReadWholeAndCrLfCounts) {
    test::TempDir dir;
    WorkDir = dir.Path().string();
    std::string text = "ravo-breakpoints 1\r\nbreak 1000\r\n";
    while (text.size() < 70000) text += "# a person's note, kept as written\r\n";
    text += "break 2000 off\r\nwatch 0300-0301 rw\r\n";
    dir.Write(BreakpointsFileName, text);
    ASSERT_TRUE(LoadBreakpointsFile());
    EXPECT_EQ(BreakpointsText(), "ravo-breakpoints 1\nbreak 1000\nbreak 2000 off\nwatch 0300-0301 rw\n");
    EXPECT_FALSE(BreakpointsFileKept);
    ClearStops();
    WorkDir.clear();
}

// A file that cannot be read whole (too large, damaged, not a file) is a person's: it is
// reported, and no breakpoint set afterwards replaces it, until the person removes it.
TEST(BreakpointsText, AFileThatCannotBeReadIsNeverWrittenOver) {
    struct Case {
        const char* what;
        void (*make)(const test::TempDir&);
        const char* warning; // the start of the one warning
    };
    const Case cases[] = {
        {"too large",
         [](const test::TempDir& d) {
             d.Write(BreakpointsFileName, "ravo-breakpoints 1\nbreak 1000\n");
             std::filesystem::resize_file(d.File(BreakpointsFileName), BreakpointsFileMax + 1);
         },
         "Cannot read the file ravo-breakpoints.txt: it is too large"},
        {"damaged",
         [](const test::TempDir& d) {
             d.Write(BreakpointsFileName, "ravo-breakpoints 1\nbreak 1000\nbreak 10000");
         },
         "The file ravo-breakpoints.txt is not a list of breakpoints (line 3: not an address)"},
        {"a folder",
         [](const test::TempDir& d) {
             std::filesystem::create_directory(d.File(BreakpointsFileName));
         },
         "Cannot read the file ravo-breakpoints.txt: it is a folder, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        WorkDir = dir.Path().string();
        c.make(dir);
        const auto before = std::filesystem::is_regular_file(dir.File(BreakpointsFileName))
                                ? dir.Read(BreakpointsFileName)
                                : std::vector<unsigned char>();
        static std::vector<std::string> warnings;
        warnings.clear();
        Host.Warning = [](const std::string& text, const std::string&) {
            warnings.push_back(text);
        };
        EXPECT_FALSE(LoadBreakpointsFile());
        ResetHostSeams();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].rfind(c.warning, 0), 0u) << warnings[0];
        EXPECT_TRUE(BreakpointsText() == "ravo-breakpoints 1\n");

        ToggleBreakpoint(0x4000);
        std::string error;
        EXPECT_FALSE(SaveBreakpointsFile(error));
        EXPECT_EQ(error, "it could not be read and is kept as it is (mend or remove it)");
        if (!before.empty()) {
            EXPECT_EQ(dir.Read(BreakpointsFileName), before);
        }

        // Removed: the person has let it go, and the next change is saved.
        std::filesystem::remove_all(dir.File(BreakpointsFileName));
        EXPECT_TRUE(SaveBreakpointsFile(error)) << error;
        EXPECT_TRUE(LoadBreakpointsFile());
        EXPECT_EQ(BreakpointsText(), "ravo-breakpoints 1\nbreak 4000\n");
        ClearStops();
        WorkDir.clear();
    }
}

TEST(WatchText, RangesAndAccesses) {
    struct Case {
        const char* text;
        bool ok;
        Word low, high;
        WatchAccess access;
    };
    const Case cases[] = {
        {"200", true, 0x200, 0x200, WatchAccess::Write},
        {"0200-020f:r", true, 0x200, 0x20F, WatchAccess::Read},
        {"FFFF:rw", true, 0xFFFF, 0xFFFF, WatchAccess::ReadWrite},
        {"0200:x", false, 0, 0, {}},
        {"10000", false, 0, 0, {}},
        {"0300-0200", false, 0, 0, {}},
        {"", false, 0, 0, {}},
        {"0200-", false, 0, 0, {}},
        {"g0", false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto w = ParseWatch(c.text);
        ASSERT_EQ(w.has_value(), c.ok);
        if (!w) continue;
        EXPECT_EQ(w->low, c.low);
        EXPECT_EQ(w->high, c.high);
        EXPECT_EQ(w->access, c.access);
    }
    SetRadix(8);
    const auto octal = ParseWatchInRadix("1000-1017", "rw");
    ASSERT_TRUE(octal);
    EXPECT_EQ(octal->low, 0x200);
    EXPECT_EQ(octal->high, 0x20F);
    EXPECT_FALSE(ParseWatchInRadix("1008", "w")) << "8 is no octal digit";
    SetRadix(16);
}

// With names shown, the lists and the stop line give the name after the address; the stop line
// without a name is as it always was.
TEST_F(StopsTest, ListsAndTheStopLineNameTheirAddresses) {
    Names.Add({"Loop", 0x1004, SymbolKind::Code});
    Names.Add({"Cursor", 0x0200, SymbolKind::Data});
    ShowNames(true);
    ToggleBreakpoint(0x1004);
    ToggleBreakpoint(0x1006);
    const auto w = ParseWatch("0200-0201:w");
    ASSERT_TRUE(w);
    ASSERT_TRUE(AddWatchpoint(*w));
    const auto breaks = BreakpointRows();
    ASSERT_EQ(breaks.size(), 2u);
    EXPECT_TRUE(breaks[0].starts_with("1004 Loop  ")) << breaks[0];
    EXPECT_TRUE(breaks[1].starts_with("1006  ")) << breaks[1];
    EXPECT_EQ(WatchpointRows(), std::vector<std::string>{"0200 Cursor-0201 w"});
    StopReport stop;
    stop.kind = StopKind::Breakpoint;
    stop.address = 0x1004;
    EXPECT_EQ(StopText(stop), "breakpoint 1004 (Loop)");
    stop.address = 0x1006;
    EXPECT_EQ(StopText(stop), "breakpoint 1006");
    ShowNames(false);
    stop.address = 0x1004;
    EXPECT_EQ(StopText(stop), "breakpoint 1004");
    EXPECT_TRUE(BreakpointRows()[0].starts_with("1004  "));
    Names.Clear();
    ClearStops();
}

TEST_F(StopsTest, TheCursorRowAndTheMargin) {
    SetListTop(0x1000);
    constexpr int Rows = 10;
    // Rows list 1000 (two words), 1004, 1006, 1008 (two), 100C, ...
    CursorToPc(Rows);
    EXPECT_EQ(CursorRow, 0);
    Regs[PC] = 0x1008;
    CursorToPc(Rows);
    EXPECT_EQ(CursorRow, 3);
    EXPECT_EQ(ListRowAddress(3), 0x1008);

    // Ctrl with a click toggles the breakpoint of the row; a plain click only moves the cursor.
    EXPECT_TRUE(MarginClick(1, true, Rows));
    EXPECT_TRUE(BreakpointAt(0x1004));
    EXPECT_TRUE(MarginClick(2, false, Rows));
    EXPECT_EQ(CursorRow, 2);
    // PC's row keeps its mark while the cursor is elsewhere.
    const auto marks = MarginMarks(Rows);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_TRUE(marks[0].breakpoint && marks[0].enabled && !marks[0].cursor && !marks[0].pc);
    EXPECT_EQ(marks[1].row, 2);
    EXPECT_TRUE(marks[1].cursor && !marks[1].breakpoint && !marks[1].pc);
    EXPECT_EQ(marks[2].row, 3);
    EXPECT_TRUE(marks[2].pc && !marks[2].cursor && !marks[2].breakpoint);

    // Ctrl+Up at the top scrolls the listing by a word; Ctrl+Down at the bottom by the first
    // instruction.
    CursorRow = 0;
    MoveCursor(-1, Rows);
    EXPECT_EQ(ListTop, 0x0FFE);
    EXPECT_EQ(CursorRow, 0);
    SetListTop(0x1000);
    CursorRow = Rows - 1;
    MoveCursor(1, Rows);
    EXPECT_EQ(ListTop, 0x1004);
    EXPECT_EQ(CursorRow, Rows - 1);
    MoveCursor(-1, Rows);
    EXPECT_EQ(CursorRow, Rows - 2);
}

} // namespace
} // namespace ravo
