// The processor step and reset: waiting, interrupt arbitration and the priority bit, the fetch,
// the post-access hook, trap entry (pushes and vector loads) and the trace inhibit.
//
// The instruction executed is a reserved one, which traps through 0x08, so the tests read what
// happened off the stack and the vectors.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "processor/cpu.h"
#include "support/MachineFixture.h"

namespace ravo {
namespace {

using test::MachineFixture;

constexpr Word Program = 0x2000; // the instruction executed first
constexpr Word StackTop = 0x1000;
constexpr Word ReservedOp = 0x0007;

// What the hook saw when it ran.
struct HookSeen {
    int runs;
    Word pc, sp, opcode;
};
HookSeen Seen;

void RecordingHook() {
    ++Seen.runs;
    Seen.pc = Regs[PC];
    Seen.sp = Regs[SP];
    Seen.opcode = Opcode;
}

class StepTest : public MachineFixture {
  protected:
    void SetUp() override {
        MachineFixture::SetUp();
        Seen = {};
        Regs[PC] = Program;
        Regs[SP] = StackTop;
        PutRam(Program, ReservedOp);
        SetVector(0x08, 0x3008, 0x0000);
        for (Word v : {Word{0x40}, Word{0xC0}, Word{0xC4}, Word{0xC8}}) {
            SetVector(v, static_cast<Word>(0x3000 + v), 0x0000);
            PutRam(static_cast<Word>(0x3000 + v), ReservedOp);
        }
        PutRam(0x3008, ReservedOp);
    }

    static void SetVector(Word vector, Word pc, Word psw) {
        PutRam(vector, pc);
        PutRam(static_cast<Word>(vector + 2), psw);
    }

    static void Step() { ASSERT_EQ(CpuStep(), 1); }

    // The two words a trap entry left on a stack that was at top.
    static void ExpectPushed(Word top, Word psw, Word pc) {
        EXPECT_EQ(RamWord(static_cast<Word>(top - 2)), psw) << "pushed PSW";
        EXPECT_EQ(RamWord(static_cast<Word>(top - 4)), pc) << "pushed PC";
    }
};

TEST_F(StepTest, ResetSetsTheStartStateAndTouchesNothingElse) {
    const std::array<Word, 6> low = {0x1100, 0x2200, 0x3300, 0x4400, 0x5500, StackTop};
    std::copy(low.begin(), low.end(), Regs);
    PSW = 0xFFFF;
    Opcode = 0x4321;
    Cpc = 0x1235;
    Cps = 0x4567;
    TraceInhibit = WaitFlag = Irq40 = IrqC0 = IrqC4 = IrqC8 = true;
    SetPostHook(RecordingHook);
    MapCtl = 0x0800;
    CloseFastPath();
    const std::vector<Byte> ram(std::begin(Ram), std::end(Ram));

    CpuReset();
    EXPECT_EQ(Regs[PC], 0xF600);
    EXPECT_EQ(PSW, 0x00E0);
    EXPECT_TRUE(std::equal(low.begin(), low.end(), Regs));
    EXPECT_EQ(Opcode, 0x4321);
    EXPECT_EQ(Cpc, 0x1234);
    EXPECT_EQ(Cps, 0x4567);
    EXPECT_FALSE(TraceInhibit || WaitFlag || Irq40 || IrqC0 || IrqC4 || IrqC8);
    EXPECT_EQ(PostHook, nullptr);
    EXPECT_EQ(MapCtl, 0x0800);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), std::begin(Ram)));
    EXPECT_EQ(Seen.runs, 0);

    // The first step fetches from the ROM at 0xF600 and pushes the PC past it.
    MapCtl = 0;
    CloseFastPath();
    PutRom(0xF600, 0xF000);
    Step();
    EXPECT_EQ(Opcode, 0xF000);
    ExpectPushed(StackTop, 0x00E0, 0xF602);
    EXPECT_EQ(Regs[PC], 0x3008);
}

// A reserved instruction changes nothing itself; the step enters 0x08, pushing the PSW and the PC
// after the instruction, and loads PC (bit 0 cleared) and all 16 bits of PSW from the vector.
// T gives no second trap when the instruction already returned one.
TEST_F(StepTest, ReservedInstructionTrapsThroughItsVectorOnly) {
    struct Case {
        Word opcode, psw;
    };
    for (const Case& c : {Case{0x0007, 0x0000}, Case{0x0D40, 0x001F}, Case{0xF000, 0xFFFF}}) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "opcode 0x" << c.opcode << " PSW 0x" << c.psw);
        SetUp();
        const std::array<Word, 6> low = {0x0101, 0x0202, 0x0303, 0x0404, 0x0505, StackTop};
        std::copy(low.begin(), low.end(), Regs);
        PutRam(Program, c.opcode);
        SetVector(0x08, 0x3009, 0xF1E3);
        PSW = c.psw;
        std::vector<Byte> want(std::begin(Ram), std::end(Ram));
        PutWord(&want[StackTop - 2], c.psw);
        PutWord(&want[StackTop - 4], Program + 2);

        Step();
        EXPECT_EQ(Opcode, c.opcode);
        EXPECT_EQ(Regs[SP], StackTop - 4);
        EXPECT_TRUE(std::equal(low.begin(), low.end() - 1, Regs));
        EXPECT_TRUE(std::equal(want.begin(), want.end(), std::begin(Ram))) << "memory";
        ExpectPushed(StackTop, c.psw, Program + 2);
        EXPECT_EQ(Regs[PC], 0x3008);
        EXPECT_EQ(PSW, 0xF1E3);
        EXPECT_FALSE(TraceInhibit || WaitFlag || Irq40 || IrqC0 || IrqC4 || IrqC8);
    }
}

// The first push clears bit 0 of the address, the second does not: with an odd SP the pushed PC
// overlaps the low byte of the pushed PSW.
TEST_F(StepTest, TrapEntryWithAnOddStackPointer) {
    Regs[SP] = 0x1001;
    PSW = 0x1234;
    Step();
    EXPECT_EQ(Regs[SP], 0x0FFD);
    EXPECT_EQ(Ram[0x0FFD], 0x02); // PC 0x2002, low byte
    EXPECT_EQ(Ram[0x0FFE], 0x20); // PC high byte over the PSW's low byte
    EXPECT_EQ(Ram[0x0FFF], 0x12); // PSW high byte
}

// A vector that reads as nothing gives PC 0xFFFE and PSW 0xFFFF.
TEST_F(StepTest, UnreadableVectorLoadsAllOnes) {
    MapCtl = 0x2000; // RAM can be written but not read
    CloseFastPath();
    PutRom(0xF600, 0xF000);
    Regs[PC] = 0xF600;
    PSW = 0x00E0;
    Step();
    EXPECT_EQ(Regs[PC], 0xFFFE);
    EXPECT_EQ(PSW, 0xFFFF);
    ExpectPushed(StackTop, 0x00E0, 0xF602);
}

// The fetch uses PC unmasked; bit 0 of PC is cleared after the instruction, before the hook.
TEST_F(StepTest, OddPcFetchesTheOddWordAndEndsEven) {
    Regs[PC] = 0x2001;
    Ram[0x2001] = 0x40;
    Ram[0x2002] = 0x0D; // 0x0D40, reserved
    SetPostHook(RecordingHook);
    Step();
    EXPECT_EQ(Opcode, 0x0D40);
    EXPECT_EQ(Seen.pc, 0x2002);
    ExpectPushed(StackTop, 0x0000, 0x2002);
}

// The hook runs once, after the fetched instruction and before its trap is entered, and the slot
// is empty afterwards.
TEST_F(StepTest, PostHookRunsOnceAfterTheInstruction) {
    SetPostHook(RecordingHook);
    Step();
    EXPECT_EQ(Seen.runs, 1);
    EXPECT_EQ(Seen.opcode, ReservedOp);
    EXPECT_EQ(Seen.pc, Program + 2);
    EXPECT_EQ(Seen.sp, StackTop); // nothing pushed yet
    EXPECT_EQ(PostHook, nullptr);
    Step();
    EXPECT_EQ(Seen.runs, 1);
}

// Steps that execute no instruction (waiting, interrupt entry) leave the hook for the next one.
TEST_F(StepTest, PostHookWaitsForAnExecutedInstruction) {
    SetPostHook(RecordingHook);
    WaitFlag = true;
    Step();
    Irq40 = true;
    Step();
    EXPECT_EQ(Regs[PC], 0x3040);
    EXPECT_EQ(Seen.runs, 0);
    EXPECT_EQ(PostHook, &RecordingHook);
    Step();
    EXPECT_EQ(Seen.runs, 1);
    EXPECT_EQ(Seen.opcode, ReservedOp);
    EXPECT_EQ(Seen.pc, 0x3042);
}

// Every set of requests is taken in the order 0x40, 0xC0, 0xC4, 0xC8, one per step and before
// any instruction, as long as the vectors leave the priority bit clear.
TEST_F(StepTest, RequestsAreTakenInFixedOrder) {
    constexpr std::array<Word, 4> Vectors = {0x40, 0xC0, 0xC4, 0xC8};
    constexpr std::array<bool*, 4> Flags = {&Irq40, &IrqC0, &IrqC4, &IrqC8};
    for (unsigned set = 1; set < 16; ++set) {
        SCOPED_TRACE(testing::Message() << "requests 0b" << (set >> 3 & 1) << (set >> 2 & 1)
                                        << (set >> 1 & 1) << (set & 1));
        SetUp();
        Opcode = 0xABCD;
        std::vector<Word> want;
        for (unsigned i = 0; i < 4; ++i)
            if (set >> i & 1) {
                *Flags[i] = true;
                want.push_back(Vectors[i]);
            }
        std::vector<Word> taken;
        for (std::size_t n = 0; n < want.size(); ++n) {
            const Word pc = Regs[PC], sp = Regs[SP];
            Step();
            taken.push_back(static_cast<Word>(Regs[PC] - 0x3000));
            ExpectPushed(sp, 0x0000, pc); // no fetch: the PC pushed is the one before the step
        }
        EXPECT_EQ(taken, want);
        EXPECT_EQ(Opcode, 0xABCD);
        EXPECT_FALSE(Irq40 || IrqC0 || IrqC4 || IrqC8);
    }
}

// Only the priority bit masks requests: T, bits 5 and 6, the halt bit and the high bits do not.
// A taken request gets no trace trap; a masked one stays pending while instructions run.
TEST_F(StepTest, OnlyThePriorityBitMasksRequests) {
    struct Case {
        Word psw;
        bool taken;
    };
    for (const Case& c :
         {Case{0x0000, true}, Case{0x0060, true}, Case{0x0100, true}, Case{0xFF7F, true},
          Case{0x0080, false}, Case{0x00E0, false}, Case{0xFFFF, false}}) {
        SCOPED_TRACE(testing::Message() << std::hex << "PSW 0x" << c.psw);
        SetUp();
        PSW = c.psw;
        IrqC4 = true;
        Step();
        EXPECT_EQ(Regs[SP], StackTop - 4);
        ExpectPushed(StackTop, c.psw, c.taken ? Program : Program + 2);
        EXPECT_EQ(Regs[PC], c.taken ? 0x30C4 : 0x3008);
        EXPECT_EQ(IrqC4, !c.taken);
    }
}

TEST_F(StepTest, MaskedRequestIsTakenOnceAVectorClearsPriority) {
    PSW = 0x00E0;
    Irq40 = IrqC8 = true;
    SetVector(0x40, 0x3040, 0x0080); // the handler of 0x40 runs masked
    Step(); // the instruction at Program; its trap vector clears the priority bit
    EXPECT_EQ(Opcode, ReservedOp);
    EXPECT_EQ(Regs[PC], 0x3008);
    EXPECT_TRUE(Irq40 && IrqC8);
    Step();
    EXPECT_EQ(Regs[PC], 0x3040);
    EXPECT_FALSE(Irq40);
    Step(); // masked again: the handler's first instruction runs, 0xC8 waits
    ExpectPushed(StackTop - 8, 0x0080, 0x3042);
    EXPECT_TRUE(IrqC8);
    Step();
    EXPECT_EQ(Regs[PC], 0x30C8);
    EXPECT_FALSE(IrqC8);
}

TEST_F(StepTest, WaitingWithoutRequestChangesNothing) {
    WaitFlag = true;
    TraceInhibit = true;
    PSW = 0x0010;
    Opcode = 0x1234;
    SetPostHook(RecordingHook);
    const std::vector<Byte> ram(std::begin(Ram), std::end(Ram));
    for (int i = 0; i < 3; ++i) Step();
    EXPECT_TRUE(WaitFlag);
    EXPECT_TRUE(TraceInhibit);
    EXPECT_EQ(Regs[PC], Program);
    EXPECT_EQ(Regs[SP], StackTop);
    EXPECT_EQ(PSW, 0x0010);
    EXPECT_EQ(Opcode, 0x1234);
    EXPECT_EQ(Seen.runs, 0);
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), std::begin(Ram)));
}

// Any request ends the wait: unmasked it is taken in the same step, masked the step executes the
// instruction after WAIT and the request stays pending.
TEST_F(StepTest, RequestEndsTheWait) {
    for (Word psw : {Word{0x0000}, Word{0x0080}}) {
        SCOPED_TRACE(testing::Message() << std::hex << "PSW 0x" << psw);
        SetUp();
        WaitFlag = true;
        PSW = psw;
        IrqC0 = true;
        Step();
        EXPECT_FALSE(WaitFlag);
        if (psw & PswPriority) {
            EXPECT_TRUE(IrqC0);
            EXPECT_EQ(Opcode, ReservedOp);
            ExpectPushed(StackTop, psw, Program + 2);
        } else {
            EXPECT_FALSE(IrqC0);
            EXPECT_EQ(Regs[PC], 0x30C0);
            ExpectPushed(StackTop, psw, Program);
        }
    }
}

// The trace inhibit covers one step, whatever that step did.
TEST_F(StepTest, TraceInhibitIsClearedByTheNextStep) {
    for (bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "interrupt entry" : "instruction");
        SetUp();
        TraceInhibit = true;
        Irq40 = interrupt;
        Step();
        EXPECT_FALSE(TraceInhibit);
        EXPECT_EQ(Regs[PC], interrupt ? 0x3040 : 0x3008);
    }
}

// The observer hears of each step that waited, entered an interrupt or ended in a trap, and of no
// other: a plain instruction, and one that wakes from a wait with the request masked, say nothing.
std::vector<std::pair<StepEvent, Word>> Told;
void Listen(StepEvent event, Word vector) { Told.push_back({event, vector}); }

TEST_F(StepTest, TheObserverHearsWaitsInterruptsAndTraps) {
    constexpr Word Mov = 0x1001; // mov r0,r1
    const struct {
        const char* what;
        Word opcode;
        bool wait;
        Word psw;
        bool request;
        std::vector<std::pair<StepEvent, Word>> told;
    } cases[] = {
        {"plain instruction", Mov, false, 0, false, {}},
        {"waiting", Mov, true, 0, false, {{StepEvent::Waited, 0}}},
        {"interrupt", Mov, false, 0, true, {{StepEvent::Interrupt, 0xC8}}},
        {"interrupt ends a wait", Mov, true, 0, true, {{StepEvent::Interrupt, 0xC8}}},
        {"masked request ends a wait", Mov, true, PswPriority, true, {}},
        {"reserved instruction", ReservedOp, false, 0, false, {{StepEvent::Trap, 0x08}}},
        {"trace trap", Mov, false, PswT, false, {{StepEvent::Trap, 0x0C}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        PutRam(Program, c.opcode);
        WaitFlag = c.wait;
        PSW = c.psw;
        IrqC8 = c.request;
        Told.clear();
        StepObserver = &Listen;
        Step();
        StepObserver = nullptr;
        EXPECT_EQ(Told, c.told);
    }
}

} // namespace
} // namespace ravo
