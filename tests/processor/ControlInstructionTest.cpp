// HALT, WAIT, RESET, the condition-code operators, MTPS, MFPS and halt mode.
#include "InstructionFixture.h"

namespace ravo {
namespace {

using namespace test;

constexpr Word HALT = 0x0000, WAIT = 0x0001, RESET = 0x0005;
// The halt-mode cases also run codes a few above these, such as STEP + 3, RCPC + 1 and WCPS + 3,
// and expect the same effect as the base code.
constexpr Word GO = 0x0008, STEP = 0x000C, RSEL = 0x0010, MFUS = 0x0011, RCPC = 0x0012,
               RCPS = 0x0014, RSEL2 = 0x0018, MTUS = 0x0019, WCPC = 0x001A, WCPS = 0x001C;
constexpr Word MTPS = 0x8D00, MFPS = 0x8DC0;
constexpr Word H = PswHalt;

class ControlInstructions : public InstructionFixture {};

TEST_F(ControlInstructions, Instructions) {
    // MTPS never sets T (0x10) from its byte: 0x0011 gives only C, and with R2 = 0x2001 the byte
    // read is 0x1F, the high byte of 0x1F00, which becomes 0x0F, N|Z|V|C. A T or high byte already
    // in the PSW survives: 0xFF with H|T gives H|T|0x00EF. MFPS into a register sign-extends 0x81
    // to 0xFF81 and sets N.
    const InstrCase cases[] = {
        {.name = "WAIT, then steps do nothing",
         .code = {WAIT, 0x0A80},
         .psw = N,
         .steps = 3,
         .outRegs = {{PC, CodeAt + 2}},
         .outPsw = N},
        {.name = "RESET changes nothing",
         .code = {RESET},
         .regs = {{0, 1}},
         .psw = 0x00EF,
         .outPsw = 0x00EF},
        {.name = "CCC clears the four codes only",
         .code = {0x00AF},
         .psw = 0xFFEF,
         .outPsw = 0xFFE0},
        {.name = "CLV", .code = {0x00A2}, .psw = N | V | C, .outPsw = N | C},
        {.name = "0x00B0 changes nothing", .code = {0x00B0}, .psw = 0x0F00, .outPsw = 0x0F00},
        {.name = "SEN SEZ", .code = {0x00BC}, .psw = C, .outPsw = N | Z | C},
        {.name = "MTPS 0xFF keeps T (which traps) and the high byte",
         .code = {Sgl(MTPS, 0)},
         .regs = {{0, 0x12FF}},
         .psw = H | T,
         .trap = {.vector = 0x0C, .pushedPsw = H | T | 0x00EF, .pushedPc = CodeAt + 2}},
        {.name = "MTPS of a byte with T set cannot set T",
         .code = {Sgl(MTPS, 0)},
         .regs = {{0, 0x0011}},
         .outPsw = C},
        {.name = "MTPS of a byte with T set from memory cannot set T",
         .code = {Sgl(MTPS, M(1, 2))},
         .regs = {{2, 0x2001}},
         .psw = N | V,
         .mem = {{0x2000, 0x1F00}},
         .outPsw = N | Z | V | C},
        {.name = "MTPS from memory",
         .code = {Sgl(MTPS, M(3, 7)), 0x2001},
         .psw = 0x00EF,
         .mem = {{0x2000, 0x81FF}},
         .outPsw = 0x0081},
        {.name = "MFPS into a register extends the sign",
         .code = {Sgl(MFPS, 3)},
         .regs = {{3, 0x1234}},
         .psw = 0x0080 | C,
         .outRegs = {{3, 0xFF81}},
         .outPsw = 0x0080 | N | C},
        {.name = "MFPS into memory writes one byte",
         .code = {Sgl(MFPS, M(3, 7)), 0x2001},
         .psw = 0x0004,
         .mem = {{0x2000, 0xAAAA}},
         .outPsw = 0x0000,
         .outMem = {{0x2000, 0x04AA}}},
    };
    // Each case starts from a fresh machine, so no register, PSW or memory carries over from the
    // previous case.
    for (const InstrCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMachineState();
        RunAndCheck(c);
    }
}

// The halt vector at 0x0004 holds PC 0x2001 and PSW 0x00E3; the new PC comes out as 0x2000 with
// bit 0 cleared, and H is added to the loaded PSW.
TEST_F(ControlInstructions, HaltSavesPcAndPswAndLoadsTheHaltVector) {
    RunAndCheck({.name = "HALT",
                 .code = {HALT},
                 .psw = N | C,
                 .mem = {{0x0004, 0x2001}, {0x0006, 0x00E3}},
                 .outRegs = {{PC, 0x2000}},
                 .outPsw = 0x00E3 | H});
    // Cpc and Cps keep where the program stopped and the PSW it had then.
    EXPECT_EQ(Cpc, CodeAt + 2);
    EXPECT_EQ(Cps, N | C);
}

// Cps 0x0110 comes back as 0x0010, keeping only the low byte. Its T bit makes the first step trap
// through 0x0C, pushing Cpc.
TEST_F(ControlInstructions, GoWithTInTheSavedPswTracesRightAfter) {
    Cpc = 0x2000;
    Cps = 0x0110;
    RunAndCheck({.name = "GO",
                 .code = {GO},
                 .psw = H,
                 .trap = {.vector = 0x0C, .pushedPsw = 0x0010, .pushedPc = 0x2000}});
}

TEST_F(ControlInstructions, HaltThenGoResumes) {
    // HALT in a program, then GO from the halt handler at 0x2000: back after the HALT with the
    // PSW from before, halt mode left.
    ResetMachineState();
    Load({.name = "halt and go", .code = {HALT, 0x00B1 /* SEC */}, .psw = N});
    PutRam(0x0004, 0x2000);
    PutRam(0x0006, 0x00E0);
    PutRam(0x2000, GO);
    // Step one runs HALT, step two runs GO from the handler at 0x2000, and step three runs the SEC
    // left after HALT.
    CpuStep();
    EXPECT_EQ(PSW, 0x00E0 | PswHalt);
    CpuStep();
    EXPECT_EQ(Regs[PC], CodeAt + 2);
    EXPECT_EQ(PSW, N);
    CpuStep();
    EXPECT_EQ(PSW, N | C);
}

// R5 = 0x2002 with 0xBEEF there and 0x1234 at 0x2000. So MFUS reads through (R5)+, leaving R5 at
// 0x2004, and MTUS stores R0 through -(R5) at 0x2000.
TEST_F(ControlInstructions, HaltModeInstructions) {
    struct Case {
        Word op;
        // These are the expected values after the instruction runs.
        Word r0, r5, cpc, cps; // after
        Word psw;              // after
        MemList mem = {};
    };
    // In halt mode, from R0 = 0x1111, R5 = 0x2002, Cpc = 0x3000, Cps = 0x000F.
    const Case cases[] = {
        {GO, 0x1111, 0x2002, 0x3000, 0x000F, 0x000F},
        {STEP + 3, 0x1111, 0x2002, 0x3000, 0x000F, 0x000F},
        {RSEL, 0, 0x2002, 0x3000, 0x000F, H},
        {RSEL2, 0, 0x2002, 0x3000, 0x000F, H},
        {MFUS, 0xBEEF, 0x2004, 0x3000, 0x000F, H | 0x000F},
        {RCPC + 1, 0x3000, 0x2002, 0x3000, 0x000F, H},
        {RCPS + 3, 0x000F, 0x2002, 0x3000, 0x000F, H},
        {MTUS, 0x1111, 0x2000, 0x3000, 0x000F, H | 0x000F, {{0x2000, 0x1111}}},
        {WCPC + 1, 0x1111, 0x2002, 0x1111, 0x000F, H},
        {WCPS + 3, 0x1111, 0x2002, 0x3000, 0x1111, H},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "opcode 0x" << std::hex << c.op);
        ResetMachineState();
        Cpc = 0x3000;
        Cps = 0x000F;
        // Masking with 0xFFF8 groups 0x0008 to 0x000F, so STEP + 3 = 0x000F also jumps to Cpc
        // (0x3000) instead of going on to CodeAt + 2.
        const bool jumps = (c.op & 0xFFF8) == GO;
        RunAndCheck({.name = "halt mode",
                     .code = {c.op},
                     .regs = {{0, 0x1111}, {5, 0x2002}},
                     .psw = H,
                     .mem = {{0x2000, 0x1234}, {0x2002, 0xBEEF}},
                     .outRegs = {{0, c.r0}, {5, c.r5}, {PC, jumps ? 0x3000 : CodeAt + 2}},
                     .outPsw = c.psw,
                     .outMem = c.mem});
        // WCPC and WCPS copy R0 into Cpc or Cps; every other code leaves both as they were set.
        EXPECT_EQ(Cpc, c.cpc);
        EXPECT_EQ(Cps, c.cps);
    }
}

// All 24 codes from 0x0008 to 0x001F trap through 0x08 when H is clear. They leave Cpc and Cps
// untouched.
TEST_F(ControlInstructions, HaltModeInstructionsTrapOutsideHaltMode) {
    for (Word op = 0x0008; op <= 0x001F; ++op) {
        SCOPED_TRACE(::testing::Message() << "opcode 0x" << std::hex << op);
        ResetMachineState();
        Cpc = 0x3000;
        Cps = 0x000F;
        RunAndCheck({.name = "outside halt mode",
                     .code = {op},
                     .regs = {{0, 0x1111}, {5, 0x2002}},
                     .psw = N,
                     .trap = {.vector = 0x08, .pushedPsw = N, .pushedPc = CodeAt + 2}});
        EXPECT_EQ(Cpc, 0x3000);
        EXPECT_EQ(Cps, 0x000F);
    }
}

} // namespace
} // namespace ravo
