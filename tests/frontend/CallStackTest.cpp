// The call stack through the console on a small ROM program: frames over a recursion and its
// returns, an interrupt's entry and its RTI, and a routine that resets SP by hand deep inside.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "debugger/Breakpoints.h"
#include "debugger/CallStack.h"
#include "frontend/Console.h"
#include "frontend/Driver.h"
#include "machine/Rtc.h"
#include "support/DeviceFixture.h"
#include "support/RomImage.h"

namespace ravo {
namespace {

void Quiet(const std::string&, const std::string&) {}

// The ROM program (from the reset address):
//   F600 mov #3000,sp   F604 mov #F700,@#40   F60A clr @#42   F60E mtps #0
//   F612 mov #3,r0      F616 jsr pc,@#F680    F61A br F61A
//   F680 dec r0         F682 beq F688         F684 jsr pc,@#F680
//   F688 tst r1         F68A beq F692         F68C mov #3000,sp   F690 br F690
//   F692 rts pc
//   F700 inc r2         F702 rti    (the clock's periodic interrupt, every 500 ms)
// F680 calls itself until r0 reaches 0; with r1 not 0 the innermost call gives up the whole
// stack instead of returning.
class CallStackTest : public test::DeviceFixture {
  protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        test::RomImage rom;
        rom.Put(0xF600, {0x15C6, 0x3000, 0x15DF, 0xF700, 0x0040, 0x0A1F, 0x0042, 0x8D17, 0x0000,
                         0x15C0, 0x0003, 0x09DF, 0xF680, 0x01FF});
        rom.Put(0xF680, {0x0AC0, 0x0302, 0x09DF, 0xF680, 0x0BC1, 0x0303, 0x15C6, 0x3000, 0x01FF,
                         0x0087});
        rom.Put(0xF700, {0x0A82, 0x0002});
        dir.Write("rom.bin", rom.bytes);
        scope = std::make_unique<RunScope>();
        ArmMessages(&Quiet, &Quiet);
        ArmSaveFiles(false);
        ArmClock({2024, 3, 15, 5, 12, 0, 0});
        ArmNames(false);
        ArmStops({}, {});
        OpenMachine();
        RtcRegs[RtcB] |= RtcPeriodicIrq40;
    }
    void TearDown() override {
        TrackCalls(false);
        CloseMachine();
        scope.reset();
        LastStop = {};
        DeviceFixture::TearDown();
    }
    std::unique_ptr<RunScope> scope;
};

using Lines = std::vector<std::string>;

TEST_F(CallStackTest, FramesOverARecursionAnInterruptAndSpResetByHand) {
    struct Case {
        const char* command;
        Lines lines;
    };
    const Case cases[] = {
        {"bt", {"bt: the call stack is not followed (bt on follows it)"}},
        {"bt on", {"call stack on"}},
        {"break F688", {"breakpoint F688"}},
        // Three calls deep, the innermost first.
        {"go", {"stopped: breakpoint F688", "at F688  tst   r1"}},
        {"bt",
         {"frame 0: F680  from F684  sp 2FFA", "frame 1: F680  from F684  sp 2FFC",
          "frame 2: F680  from F616  sp 2FFE"}},
        // Each RTS closes one.
        {"go", {"stopped: breakpoint F688", "at F688  tst   r1"}},
        {"bt", {"frame 0: F680  from F684  sp 2FFC", "frame 1: F680  from F616  sp 2FFE"}},
        {"delete F688", {"deleted F688"}},
        // The interrupt comes in the loop after the calls have all returned.
        {"break F700", {"breakpoint F700"}},
        {"go", {"stopped: breakpoint F700", "at F700  inc   r2"}},
        {"bt", {"frame 0: F700  from F61A  sp 2FFC"}},
        {"step 2", {"at F61A  br    F61A"}},
        {"bt", {"no frames"}},
        {"delete F700", {"deleted F700"}},
        // Again with r1 set: the innermost call moves SP back to the top, leaving no frame.
        {"set r0 3", {"R0=0003 R1=0000 R2=0001 R3=0000 R4=0000 R5=0000 SP=3000 PC=F61A PSW=0104"}},
        {"set r1 1", {"R0=0003 R1=0001 R2=0001 R3=0000 R4=0000 R5=0000 SP=3000 PC=F61A PSW=0104"}},
        {"set pc F616", {"R0=0003 R1=0001 R2=0001 R3=0000 R4=0000 R5=0000 SP=3000 PC=F616 PSW=0104"}},
        {"break F68C", {"breakpoint F68C"}},
        {"go", {"stopped: breakpoint F68C", "at F68C  mov   #3000,sp"}},
        {"bt",
         {"frame 0: F680  from F684  sp 2FFA", "frame 1: F680  from F684  sp 2FFC",
          "frame 2: F680  from F616  sp 2FFE"}},
        {"step", {"at F690  br    F690"}},
        {"bt", {"no frames"}},
        {"bt on", {"call stack on"}},
        {"bt off", {"call stack off"}},
        {"bt x", {"bt: not on or off: \"x\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(RunConsole(c.command), c.lines);
    }
    // Off, the call stack leaves nothing armed for the run to look at.
    RunConsole("delete F68C");
    EXPECT_FALSE(StopsArmed);
}

// The history switched on or off while the call stack is followed (the debug window's History
// box) must leave the stack hearing of interrupt entries.
TEST_F(CallStackTest, TheHistoryArmedOrDisarmedKeepsTheInterruptFrames) {
    RunConsole("bt on");
    RunConsole("break F700");
    for (const std::uint64_t kept : {16u, 0u}) {
        SCOPED_TRACE(kept);
        ArmRecord(kept);
        EXPECT_EQ(RunConsole("go"), (Lines{"stopped: breakpoint F700", "at F700  inc   r2"}));
        EXPECT_EQ(RunConsole("bt"), Lines{"frame 0: F700  from F61A  sp 2FFC"});
        RunConsole("step 2");
        EXPECT_EQ(RunConsole("bt"), Lines{"no frames"});
    }
}

TEST_F(CallStackTest, AResetForgetsTheFrames) {
    RunConsole("bt on");
    RunConsole("break F688");
    RunConsole("go");
    ASSERT_EQ(CallFrames().size(), 3u);
    PressReset();
    EXPECT_EQ(RunConsole("bt"), Lines{"no frames"});
    EXPECT_TRUE(CallsTracked());
}

} // namespace
} // namespace ravo
