// The debugger's console without a window: a table of commands run one after another on a small
// ROM program with a clock interrupt and an idle loop, each with the lines it must print; the
// checks that name a bad line; a step, a step over and a step back on a waiting processor; and
// the history of lines typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "debugger/Breakpoints.h"
#include "debugger/Coverage.h"
#include "debugger/Rewind.h"
#include "frontend/Console.h"
#include "frontend/Driver.h"
#include "frontend/Session.h"
#include "machine/Past.h"
#include "machine/Rtc.h"
#include "support/DeviceFixture.h"
#include "support/RomImage.h"

namespace ravo {
namespace {

void Quiet(const std::string&, const std::string&) {}

// The ROM program (from the reset address):
//   F600 mov #3000,sp   F604 mov #F700,@#40   F60A clr @#42   F60E mtps #0
//   F612 jsr pc,@#F680  F616 wait   F618 inc r1   F61A br F616
//   F680 inc r2         F682 rts pc
//   F700 inc r0         F702 rti    (the clock's periodic interrupt, every 500 ms)
class ConsoleTest : public test::DeviceFixture {
  protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        test::RomImage rom;
        rom.Put(0xF600, {0x15C6, 0x3000, 0x15DF, 0xF700, 0x0040, 0x0A1F, 0x0042, 0x8D17, 0x0000,
                         0x09DF, 0xF680, 0x0001, 0x0A81, 0x01FD});
        rom.Put(0xF680, {0x0A82, 0x0087});
        rom.Put(0xF700, {0x0A80, 0x0002});
        dir.Write("rom.bin", rom.bytes);
        scope = std::make_unique<RunScope>();
        ArmMessages(&Quiet, &Quiet);
        ArmSaveFiles(false);
        ArmClock({2024, 3, 15, 5, 12, 0, 0});
        ArmPast(true);
        ArmNames(false);
        ArmStops({}, {});
        OpenMachine();
        // The clock's periodic interrupt on, and the kept past from there.
        RtcRegs[RtcB] |= RtcPeriodicIrq40;
        BeginPast();
    }
    void TearDown() override {
        CloseMachine();
        scope.reset();
        PastClear();
        LastStop = {};
        DeviceFixture::TearDown();
    }
    std::unique_ptr<RunScope> scope;
};

TEST_F(ConsoleTest, ATableOfCommandsAndTheLinesTheyPrint) {
    struct Case {
        const char* command;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"step 4", {"at F612  jsr   pc,@#F680"}},
        {"over", {"stopped: step over", "at F616  wait"}},
        {"regs", {"R0=0000 R1=0000 R2=0001 R3=0000 R4=0000 R5=0000 SP=3000 PC=F616 PSW=0000"}},
        // The WAIT runs; then a step waits for the clock and stops in its handler.
        {"step", {"at F618  inc   r1 (waiting)"}},
        {"step", {"at F700  inc   r0"}},
        // Back one instruction: the interrupt's entry; then the WAIT, not a waiting step.
        {"back", {"at F618  inc   r1 (waiting)"}},
        {"back", {"at F616  wait"}},
        {"back 2", {"at F680  inc   r2"}},
        {"back 100", {"back: the kept past does not reach 100 instructions back"}},
        // Over the WAIT: the handler runs and returns after it.
        {"step 2", {"at F616  wait"}},
        {"over", {"stopped: step over", "at F618  inc   r1"}},
        {"break F700", {"breakpoint F700"}},
        {"go", {"stopped: breakpoint F700", "at F700  inc   r0"}},
        {"out", {"stopped: step out", "at F618  inc   r1"}},
        {"delete F700", {"deleted F700"}},
        {"delete F700", {"no breakpoint or watchpoint at F700"}},
        {"watch 0200-0201 w", {"watchpoint 0200-0201 w"}},
        {"delete 200", {"deleted 0200"}},
        {"go 10", {"at F618  inc   r1 (waiting)"}},
        {"mem 40 4", {"0040: 00 F7 00 00"}},
        {"set 0200 1234", {"0200: 1234"}},
        {"mem 01FE 20",
         {"01FE: 00 00 34 12 00 00 00 00 00 00 00 00 00 00 00 00", "020E: 00 00 00 00"}},
        {"dis F612 3", {"F612  jsr   pc,@#F680", "F616  wait", "F618  inc   r1"}},
        {"set r3 BEEF",
         {"R0=0002 R1=0002 R2=0001 R3=BEEF R4=0000 R5=0000 SP=3000 PC=F618 PSW=0100"}},
        {"names off", {"names off"}},
        {"frob 1", {"unknown command \"frob\" (help lists them)"}},
        // mem, dis and set take expressions, where c is the carry and twelve is 0C; one with
        // blanks stands in parentheses.
        {"mem r3-BEEF+40 4", {"0040: 00 F7 00 00"}},
        {"dis (pc - 6) 1", {"F612  jsr   pc,@#F680"}},
        {"set r4 c+0C",
         {"R0=0002 R1=0002 R2=0001 R3=BEEF R4=000C R5=0000 SP=3000 PC=F618 PSW=0100"}},
        {"set (w[200] & FFF0) r4*2", {"1230: 0018"}},
        {"set c 1", {"set: a flag is set through PSW: \"c\""}},
        {"mem 40/(r5)", {"mem: \"40/(r5)\": at character 3: division by zero"}},
        {"mem zz", {"mem: \"zz\": at character 1: \"zz\" is no known name"}},
        {"step 0", {"step: not a number from 1 to 1000000: \"0\""}},
        {"watch 0200 x", {"watch: not r, w or rw: \"x\""}},
        {"set pc", {"set: too few arguments"}},
        {"# a comment", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(RunConsole(c.command), c.lines);
    }
}

TEST_F(ConsoleTest, RunsAreBoundedAndEndWithTheTimeLimit) {
    // The clock's interrupt turned off: the wait never ends.
    RunConsole("step 8"); // to the WAIT, which runs
    ASSERT_TRUE(WaitFlag);
    RtcRegs[RtcB] &= static_cast<Byte>(~RtcPeriodicIrq40);
    const std::uint64_t before = MachineSteps;
    EXPECT_EQ(RunConsole("step"),
              (std::vector<std::string>{"stopped: time limit", "at F618  inc   r1 (waiting)"}));
    EXPECT_EQ(RunConsole("over"),
              (std::vector<std::string>{"stopped: time limit", "at F618  inc   r1 (waiting)"}));
    EXPECT_EQ(RunConsole("go"),
              (std::vector<std::string>{"stopped: time limit", "at F618  inc   r1 (waiting)"}));
    // Each ran its 60 s of machine time, 400 steps every 10 ms, and no stop is left armed.
    EXPECT_EQ(MachineSteps - before, 3u * 6000u * 400u);
    EXPECT_FALSE(StopsArmed);
}

TEST_F(ConsoleTest, AWaitingStepBackGoesBackAnInstructionNotAWaitingStep) {
    RunConsole("step 8"); // to the WAIT, which runs
    RunConsole("go 200"); // many waiting steps since the last WAIT ran
    ASSERT_TRUE(WaitFlag);
    ASSERT_GT(MachineSteps, 1000u);
    ASSERT_TRUE(StepBack());
    EXPECT_EQ(ReadRegister(PC), 0xF616);
    EXPECT_FALSE(WaitFlag);
}

// An idle loop that waits with requests held back, so that none comes between its test and the
// WAIT: the request that ends the wait is taken only after the next instruction lets it in.
TEST_F(ConsoleTest, AWaitWithTheRequestHeldBackStepsToTheHandlerAndOverItsReturn) {
    RunConsole("step 4"); // the stack, the vector and the priority set up
    // 1000 mtps #80   1004 wait   1006 mtps #0   100A br 1000
    for (const char* line : {"set 1000 8D17", "set 1002 0080", "set 1004 0001", "set 1006 8D17",
                             "set 1008 0000", "set 100A 01FA", "set pc 1000"})
        RunConsole(line);
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"step 2", {"at 1006  mtps  #0 (waiting)"}},
        {"step", {"at F700  inc   r0"}},
        {"back", {"at 100A  br    1000"}},
        {"back", {"at 1006  mtps  #0 (waiting)"}},
        {"over", {"stopped: step over", "at 100A  br    1000"}},
        {"step 2", {"at 1004  wait"}},
        {"over", {"stopped: step over", "at 100A  br    1000"}},
    };
    for (const auto& [command, lines] : cases) {
        SCOPED_TRACE(command);
        EXPECT_EQ(RunConsole(command), lines);
    }
}

TEST_F(ConsoleTest, ChecksNameTheCommandAndEveryCommandHasHelp) {
    EXPECT_EQ(CheckConsoleLine("go"), "");
    EXPECT_EQ(CheckConsoleLine("  # note"), "");
    EXPECT_EQ(CheckConsoleLine("go fast"), "go: not a number from 1 to 3600000: \"fast\"");
    EXPECT_EQ(CheckConsoleLine("state keep x"), "state: needs save FILE or load FILE");
    EXPECT_EQ(CheckConsoleLine("type ~"), "type: no key types \"~\"");
    EXPECT_EQ(CheckConsoleLine("key f12"), "key: no key is named \"f12\"");
    EXPECT_EQ(CheckConsoleLine("regs now"), "regs: too many arguments");
    const std::vector<std::string> help = RunConsole("help");
    ASSERT_EQ(help.size(), ConsoleCommands().size() + 1);
    for (std::size_t i = 0; i < ConsoleCommands().size(); ++i)
        EXPECT_EQ(help[i].substr(0, help[i].find(' ')), ConsoleCommands()[i].name);
}

// The clock's handler at F700 counts its interrupts in r0: a condition stops at the third, a
// counted log point prints every second one and goes on, and a bad action names the fault.
TEST_F(ConsoleTest, ConditionsCountsAndLogPoints) {
    EXPECT_EQ(RunConsole("break F700 if r0==2"), std::vector<std::string>{"breakpoint F700 if r0==2"});
    EXPECT_EQ(RunConsole("go"),
              (std::vector<std::string>{"stopped: breakpoint F700", "at F700  inc   r0"}));
    EXPECT_EQ(RunConsole("regs")[0].substr(0, 7), "R0=0002");
    EXPECT_EQ(RunConsole("break F700 count 2 log \"tick {r0} {r0*2}\""),
              std::vector<std::string>{"breakpoint F700 count 2 log \"tick {r0} {r0*2}\""});
    const std::vector<std::string> lines = RunConsole("go 2200");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "log: tick 0004 0008");
    EXPECT_EQ(lines[1], "log: tick 0006 000C");
    EXPECT_EQ(RunConsole("watch 0200 w if (b[200] != 0) count 3"),
              std::vector<std::string>{"watchpoint 0200 w if (b[200] != 0) count 3"});
    EXPECT_EQ(CheckConsoleLine("break F700 if"), "break: if needs an expression");
    EXPECT_EQ(CheckConsoleLine("watch 200 w if (r0 ="),
              "watch: condition \"(r0 =\": at character 5: \")\" missing");
    EXPECT_EQ(CheckConsoleLine("break F700 count x"),
              "break: not a count from 1 to 1000000000: \"x\"");
}

TEST_F(ConsoleTest, AStateSavedAndLoadedComesBackWhereItWas) {
    RunConsole("step 4");
    const std::string file = dir.File("a.state");
    EXPECT_EQ(RunConsole("state save " + file), (std::vector<std::string>{"saved " + file}));
    RunConsole("step 3");
    EXPECT_EQ(RunConsole("state load " + file),
              (std::vector<std::string>{"at F612  jsr   pc,@#F680"}));
}

// Each instruction of the program counted where it runs: the start once, the loop and the
// handler once an interrupt, the wait once more; the waiting steps and the entries apart.
TEST_F(ConsoleTest, CoverageAndProfileCountWhatTheRunsExecute) {
    EXPECT_EQ(RunConsole("coverage on"),
              (std::vector<std::string>{"coverage on, 0 addresses executed"}));
    EXPECT_EQ(RunConsole("profile on"),
              (std::vector<std::string>{"profile on", "; ravo profile: 0 steps"}));
    const std::uint64_t before = MachineSteps;
    RunConsole("go 1200");
    const std::uint64_t entries = ProfileEntries;
    ASSERT_GE(entries, 2u);
    const std::pair<Word, std::uint64_t> counts[] = {
        {0xF600, 1},       {0xF604, 1},       {0xF60A, 1},       {0xF60E, 1},
        {0xF612, 1},       {0xF680, 1},       {0xF682, 1},       {0xF616, entries + 1},
        {0xF618, entries}, {0xF61A, entries}, {0xF700, entries}, {0xF702, entries},
    };
    std::vector<Word> covered;
    std::uint64_t total = ProfileWaits + ProfileEntries;
    for (const auto& [a, n] : counts) {
        EXPECT_EQ(ProfileCounts[a >> 1], n) << std::hex << a;
        covered.push_back(a);
        total += n;
    }
    std::sort(covered.begin(), covered.end());
    EXPECT_EQ(CoveredAddresses(), covered);
    EXPECT_EQ(total, MachineSteps - before);
    const std::vector<std::string> shown = RunConsole("profile");
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[1], "; ravo profile: " + std::to_string(total) + " steps");
    EXPECT_EQ(shown[2].substr(shown[2].find('%') + 3), "(waiting)");
    EXPECT_EQ(RunConsole("coverage off"),
              (std::vector<std::string>{"coverage off, 12 addresses executed"}));
    // Off, a run counts nothing more.
    RunConsole("profile off");
    RunConsole("go 600");
    EXPECT_EQ(ProfileCounts[0xF616 >> 1], entries + 1);
}

// The code followed from the reset address and, once the program has set it, the clock's
// vector.
TEST_F(ConsoleTest, RefsNamesTheInstructionsThatReferToAnAddress) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"refs F680", {"; called from F612"}},
        {"refs F616", {"; jumped to from F61A"}},
        {"refs 0040", {"; written at F604"}},
        {"refs 0042", {"; written at F60A"}},
        {"refs 1234", {"no references to 1234"}},
    };
    for (const auto& [line, said] : cases) EXPECT_EQ(RunConsole(line), said) << line;
    EXPECT_EQ(CheckConsoleLine("refs"), "refs: too few arguments");
}

TEST(ConsoleHistory, UpAndDownWalkTheLinesTyped) {
    ConsoleHistory h;
    EXPECT_FALSE(h.Up());
    h.Add("regs");
    h.Add("step");
    h.Add("step"); // a repeat is kept once
    h.Add("");
    EXPECT_EQ(h.Up(), "step");
    EXPECT_EQ(h.Up(), "regs");
    EXPECT_FALSE(h.Up());
    EXPECT_EQ(h.Down(), "step");
    EXPECT_EQ(h.Down(), "");
    EXPECT_FALSE(h.Down());
}

} // namespace
} // namespace ravo
