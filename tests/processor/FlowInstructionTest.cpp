// Branches, SOB, jumps and subroutines, the trap instructions and the returns from traps.
#include "InstructionFixture.h"

namespace ravo {
namespace {

using namespace test;

// The high byte picks the condition and the low byte is a signed word offset from the address
// after the branch.
constexpr Word BR = 0x0100, BNE = 0x0200, BEQ = 0x0300, BGE = 0x0400, BLT = 0x0500, BGT = 0x0600,
               BLE = 0x0700;
constexpr Word BPL = 0x8000, BMI = 0x8100, BHI = 0x8200, BLOS = 0x8300, BVC = 0x8400, BVS = 0x8500,
               BCC = 0x8600, BCS = 0x8700;
// SOB carries its register in bits 6 to 8 and a six-bit backward word count, so RegOp(SOB, 2, 3)
// branches to after - 6.
constexpr Word SOB = 0x7E00, JMP = 0x0040, JSR = 0x0800, RTS = 0x0080, MARK = 0x0D00;
// EMT and TRAP ignore their low byte when choosing the vector (0x18 and 0x1C). BPT uses 0x0C and
// IOT uses 0x10.
constexpr Word EMT = 0x8800, TRAP = 0x8900, BPT = 0x0003, IOT = 0x0004, RTI = 0x0002, RTT = 0x0006;
constexpr Word NOP = 0x00A0;

class FlowInstructions : public InstructionFixture {};

// Every branch is built with offset 0x10, so a taken branch lands at next + 0x20 (the offset
// counts words). The expected PSW equals the starting one, so no branch may change the condition
// codes.
TEST_F(FlowInstructions, BranchConditions) {
    struct Case {
        Word op;
        Word psw;
        bool taken;
    };
    // The pairs test each condition on both sides. BGE is taken on N|V because N equals V. BGT
    // fails on Z alone and on N alone. BHI fails on either C or Z, and BLOS is taken on either.
    const Case cases[] = {
        {BR, 0, true},          {BR, N | Z | V | C, true}, {BNE, 0, true},         {BNE, Z, false},
        {BEQ, Z, true},         {BEQ, N | V | C, false},   {BGE, N | V, true},     {BGE, N, false},
        {BLT, V, true},         {BLT, N | V, false},       {BGT, N | V, true},     {BGT, Z, false},
        {BGT, N, false},        {BLE, Z | N | V, true},    {BLE, V, true},         {BLE, 0, false},
        {BPL, Z | V | C, true}, {BPL, N, false},           {BMI, N, true},         {BMI, 0, false},
        {BHI, 0, true},         {BHI, Z, false},           {BHI, C, false},        {BLOS, Z, true},
        {BLOS, C, true},        {BLOS, N | V, false},      {BVC, 0, true},         {BVC, V, false},
        {BVS, V, true},         {BVS, N | Z | C, false},   {BCC, N | Z | V, true}, {BCC, C, false},
        {BCS, C, true},         {BCS, 0, false},
    };
    for (const Case& c : cases) {
        // These cases have no names, so the trace shows the opcode and PSW in hex.
        SCOPED_TRACE(::testing::Message() << std::hex << "opcode 0x" << c.op << " PSW 0x" << c.psw);
        ResetMachineState();
        const Word next = CodeAt + 2;
        RunAndCheck({.name = "branch",
                     .code = {static_cast<Word>(c.op | 0x10)},
                     .psw = c.psw,
                     .outRegs = {{PC, static_cast<Word>(c.taken ? next + 0x20 : next)}},
                     .outPsw = c.psw});
    }
}

// Worked targets: BR 0xFF adds -2 bytes to after and lands on CodeAt, and BR 0x80 goes back 256
// bytes. SOB on 0 wraps to 0xFFFF, which is nonzero, so it branches. A register-mode JMP or JSR
// traps through 4 with PSW and registers untouched. For MARK 2, SP becomes the updated PC plus 2 ×
// 2 = CodeAt + 6. R5 is then popped from there, leaving SP at CodeAt + 8, and PC takes R5's old
// value 0x2000.
TEST_F(FlowInstructions, ProgramControl) {
    const Word after = CodeAt + 2;
    // In the JSR PC,@(SP)+ case the target 0x2000 is popped before the return address is pushed,
    // so the same stack word ends up holding after and SP is unchanged. RTS R5 sets PC from R5
    // with bit 0 dropped and then pops R5.
    const InstrCase cases[] = {
        {.name = "BR .: offset -1 lands on itself", .code = {BR | 0xFF}, .outRegs = {{PC, CodeAt}}},
        {.name = "BR back 128 words", .code = {BR | 0x80}, .outRegs = {{PC, after - 256}}},
        {.name = "SOB on 1 falls through",
         .code = {RegOp(SOB, 2, 3)},
         .regs = {{2, 1}},
         .outRegs = {{2, 0}}},
        {.name = "SOB on 0 wraps and branches back",
         .code = {RegOp(SOB, 2, 3)},
         .regs = {{2, 0}},
         .psw = Z,
         .outRegs = {{2, 0xFFFF}, {PC, after - 6}},
         .outPsw = Z},
        {.name = "JMP (R3)",
         .code = {Sgl(JMP, M(1, 3))},
         .regs = {{3, 0x2000}},
         .outRegs = {{PC, 0x2000}}},
        {.name = "JMP to an odd address runs from the even one below",
         .code = {Sgl(JMP, M(3, 7)), 0x2001},
         .outRegs = {{PC, 0x2000}}},
        {.name = "JMP R3 traps through 4 changing nothing first",
         .code = {Sgl(JMP, 3)},
         .regs = {{3, 0x2000}},
         .psw = N,
         .trap = {.vector = 0x04, .pushedPsw = N, .pushedPc = after}},
        {.name = "JSR R5,R3 traps through 4",
         .code = {RegOp(JSR, 5, 3)},
         .regs = {{5, 0x5555}},
         .trap = {.vector = 0x04, .pushedPc = after}},
        {.name = "JSR R5,@#2000 pushes R5 and links it",
         .code = {RegOp(JSR, 5, M(3, 7)), 0x2000},
         .regs = {{5, 0x5555}},
         .outRegs = {{5, CodeAt + 4}, {PC, 0x2000}, {SP, StackAt - 2}},
         .outMem = {{StackAt - 2, 0x5555}}},
        {.name = "JSR PC,@(SP)+ takes the target from the stack and pushes into the same word",
         .code = {RegOp(JSR, 7, M(3, 6))},
         .regs = {{SP, 0x07FE}},
         .mem = {{0x07FE, 0x2000}},
         .outRegs = {{PC, 0x2000}, {SP, 0x07FE}},
         .outMem = {{0x07FE, after}}},
        {.name = "RTS R5",
         .code = {RTS | 5},
         .regs = {{5, 0x2001}, {SP, 0x07FE}},
         .mem = {{0x07FE, 0x4444}},
         .outRegs = {{PC, 0x2000}, {5, 0x4444}, {SP, 0x0800}}},
        {.name = "RTS PC pops into PC",
         .code = {RTS | 7},
         .regs = {{SP, 0x07FE}},
         .mem = {{0x07FE, 0x2468}},
         .outRegs = {{PC, 0x2468}, {SP, 0x0800}}},
        {.name = "MARK 2",
         .code = {MARK | 2},
         .regs = {{5, 0x2000}},
         .mem = {{CodeAt + 6, 0x1357}},
         .outRegs = {{SP, CodeAt + 8}, {PC, 0x2000}, {5, 0x1357}}},
    };
    for (const InstrCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMachineState();
        RunAndCheck(c);
    }
}

// Each trap case expects the pushed PSW and PC at the given sp, then the handler entered with
// HandlerPsw, which has no T. That is why EMT with T set shows only the 0x18 entry. RTI drops bit
// 0 of the popped PC and takes all 16 popped PSW bits.
TEST_F(FlowInstructions, TrapsAndReturns) {
    const Word after = CodeAt + 2;
    // A popped PC of 0xE000 or above sets PswHalt even when the popped PSW is 0. With T popped,
    // RTI traps through 0x0C before running anything (pushed PC 0x2000, SP back at 0x0800). RTT
    // first runs the NOP at 0x2000, which is why it needs two steps, and then pushes 0x2002.
    const InstrCase cases[] = {
        {.name = "EMT 0x12",
         .code = {EMT | 0x12},
         .psw = V,
         .trap = {.vector = 0x18, .pushedPsw = V, .pushedPc = after}},
        {.name = "EMT 0x34, the same",
         .code = {EMT | 0x34},
         .psw = V,
         .trap = {.vector = 0x18, .pushedPsw = V, .pushedPc = after}},
        {.name = "TRAP", .code = {TRAP | 0x01}, .trap = {.vector = 0x1C, .pushedPc = after}},
        {.name = "BPT", .code = {BPT}, .trap = {.vector = 0x0C, .pushedPc = after}},
        {.name = "IOT", .code = {IOT}, .trap = {.vector = 0x10, .pushedPc = after}},
        {.name = "EMT with T traps through 0x18 only",
         .code = {EMT},
         .psw = T,
         .trap = {.vector = 0x18, .pushedPsw = T, .pushedPc = after}},
        {.name = "RTI restores all 16 bits",
         .code = {RTI},
         .regs = {{SP, 0x07FC}},
         .mem = {{0x07FC, 0x2001}, {0x07FE, 0xFE6F}},
         .outRegs = {{PC, 0x2000}, {SP, 0x0800}},
         .outPsw = 0xFE6F},
        {.name = "RTI to 0xE000 or above enters halt mode",
         .code = {RTI},
         .regs = {{SP, 0x07FC}},
         .mem = {{0x07FC, 0xE000}, {0x07FE, 0x0000}},
         .outRegs = {{PC, 0xE000}, {SP, 0x0800}},
         .outPsw = PswHalt},
        {.name = "RTI below 0xE000 keeps halt mode as popped",
         .code = {RTI},
         .regs = {{SP, 0x07FC}},
         .mem = {{0x07FC, 0xDFFE}, {0x07FE, PswHalt}},
         .outRegs = {{PC, 0xDFFE}, {SP, 0x0800}},
         .outPsw = PswHalt},
        {.name = "RTI popping T traps at once",
         .code = {RTI},
         .regs = {{SP, 0x07FC}},
         .mem = {{0x07FC, 0x2000}, {0x07FE, T | C}},
         .trap = {.vector = 0x0C, .pushedPsw = T | C, .pushedPc = 0x2000, .sp = 0x0800}},
        {.name = "RTT popping T runs one instruction first",
         .code = {RTT},
         .regs = {{SP, 0x07FC}},
         .mem = {{0x07FC, 0x2000}, {0x07FE, T | C}, {0x2000, NOP}},
         .steps = 2,
         .trap = {.vector = 0x0C, .pushedPsw = T | C, .pushedPc = 0x2002, .sp = 0x0800}},
        {.name = "RTT without T",
         .code = {RTT},
         .regs = {{SP, 0x07FC}},
         .mem = {{0x07FC, 0x2000}, {0x07FE, N}},
         .outRegs = {{PC, 0x2000}, {SP, 0x0800}},
         .outPsw = N},
    };
    for (const InstrCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMachineState();
        RunAndCheck(c);
    }
}

// Only one step runs, so the second NOP never executes. The trace trap follows the first NOP and
// pushes its PSW with T and the address CodeAt + 2.
TEST_F(FlowInstructions, TraceTrapFollowsEveryInstruction) {
    // Two NOPs with T set: the first traps to the handler, whose PSW (0x00E0) has T clear.
    RunAndCheck({.name = "NOP with T",
                 .code = {NOP, NOP},
                 .psw = T | N,
                 .trap = {.vector = 0x0C, .pushedPsw = T | N, .pushedPc = CodeAt + 2}});
}

} // namespace
} // namespace ravo
