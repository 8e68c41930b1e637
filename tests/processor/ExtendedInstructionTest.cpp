// MUL, DIV, ASH, ASHC, XOR and the floating group.
#include "InstructionFixture.h"

namespace ravo {
namespace {

using namespace test;

// Opcode bases for the register-and-operand format: RegOp ORs the register into bits 6 to 8 and
// the operand spec into bits 0 to 5, so RegOp(MUL, 0, Imm) is 0x7000 | 0x17 = 0x7017.
constexpr Word MUL = 0x7000, DIV = 0x7200, ASH = 0x7400, ASHC = 0x7600, XOR = 0x7800;
// Mode 2 on PC takes the operand from the word after the instruction and steps past it, so a
// case's second code word is the operand, and the default expected PC, CodeAt + 2 * code.size(),
// still holds.
constexpr unsigned Imm = M(2, 7);

// Adds nothing; every case goes through InstructionFixture's Load and RunAndCheck, which also
// require all RAM the case does not name in outMem to stay unchanged.
class ExtendedInstructions : public InstructionFixture {};

// An even register takes the 32-bit product as high word then low word in the next register: 0x100
// × 0x100 = 0x00010000 gives R0 = 1, R1 = 0, with C expected because the product needs two words.
// An odd register keeps the low word only, so 0xFFFF × 2 leaves 0xFFFE.
TEST_F(ExtendedInstructions, MultiplyAndDivide) {
    // DIV divides the pair (even register high, next low) and leaves the quotient in the even
    // register and the remainder in the next one. For 7 by -2 the quotient is -3 (0xFFFD) and the
    // remainder 1; for -7 (0xFFFF,0xFFF9) by 2 the quotient is again -3 and the remainder -1, so
    // the quotient rounds toward zero. Overflow sets V and still writes the registers, while a
    // zero divisor sets V and C and keeps both registers.
    const InstrCase cases[] = {
        {.name = "MUL 0x100 by 0x100 needs two words",
         .code = {RegOp(MUL, 0, Imm), 0x0100},
         .regs = {{0, 0x0100}, {1, 0x5555}},
         .psw = N | Z | V,
         .outRegs = {{0, 0x0001}, {1, 0x0000}},
         .outPsw = C},
        {.name = "MUL odd register keeps the low word",
         .code = {RegOp(MUL, 1, Imm), 2},
         .regs = {{1, 0xFFFF}},
         .outRegs = {{1, 0xFFFE}},
         .outPsw = N},
        {.name = "MUL by zero",
         .code = {RegOp(MUL, 2, 4)},
         .regs = {{2, 0x1234}, {4, 0}},
         .psw = C,
         .outRegs = {{2, 0}, {3, 0}},
         .outPsw = Z},
        {.name = "MUL -0x8000 by -0x8000",
         .code = {RegOp(MUL, 2, 4)},
         .regs = {{2, 0x8000}, {4, 0x8000}},
         .outRegs = {{2, 0x4000}, {3, 0x0000}},
         .outPsw = C},
        {.name = "DIV 7 by 2",
         .code = {RegOp(DIV, 0, Imm), 2},
         .regs = {{0, 0}, {1, 7}},
         .outRegs = {{0, 3}, {1, 1}}},
        {.name = "DIV 7 by -2",
         .code = {RegOp(DIV, 0, Imm), 0xFFFE},
         .regs = {{0, 0}, {1, 7}},
         .outRegs = {{0, 0xFFFD}, {1, 1}},
         .outPsw = N},
        {.name = "DIV -7 by 2: the remainder takes the dividend's sign",
         .code = {RegOp(DIV, 0, Imm), 2},
         .regs = {{0, 0xFFFF}, {1, 0xFFF9}},
         .outRegs = {{0, 0xFFFD}, {1, 0xFFFF}},
         .outPsw = N},
        {.name = "DIV by zero changes no register",
         .code = {RegOp(DIV, 0, 4)},
         .regs = {{0, 0x1234}, {1, 0x5678}},
         .psw = N | Z,
         .outPsw = V | C},
        {.name = "DIV 65536 by 1 overflows, registers written",
         .code = {RegOp(DIV, 0, Imm), 1},
         .regs = {{0, 1}, {1, 0}},
         .outRegs = {{0, 0}, {1, 0}},
         .outPsw = V},
        {.name = "DIV -2^31 by -1 overflows without a fault",
         .code = {RegOp(DIV, 2, Imm), 0xFFFF},
         .regs = {{2, 0x8000}, {3, 0x0000}},
         .outRegs = {{2, 0}, {3, 0}},
         .outPsw = V},
        {.name = "DIV odd register: both halves are the register",
         .code = {RegOp(DIV, 1, Imm), 0x0002},
         .regs = {{1, 0x0002}},
         .outRegs = {{1, 0x0001}},
         .outPsw = V}, // 0x00020002 / 2 = 0x10001
    };
    // SCOPED_TRACE names the failing case. ResetMachineState runs first so that registers and
    // memory a case leaves unnamed start from the fixture's reset state rather than from what the
    // previous case left.
    for (const InstrCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMachineState();
        RunAndCheck(c);
    }
}

// The count is the low six bits taken as signed, so 0x3F is -1 (one place right), 0x31 is -15,
// 0x30 is -16 and 0x20 is -32. C holds the last bit shifted out: 0x8001 shifted right once gives
// 0xC000 with C set. A count of -32 acts as -16 and fills the word with the sign, so 0x8000
// becomes 0xFFFF. The 0x40 case shows that higher bits are ignored: a count of 0 clears the
// incoming V and C and sets N from the value.
TEST_F(ExtendedInstructions, ArithmeticShifts) {
    // Every count class: right by 1..15, right by 16 or more (limited), left by 16..31,
    // left by 1..15, and 0.
    const InstrCase cases[] = {
        {.name = "ASH -1 on 0x8001",
         .code = {RegOp(ASH, 0, Imm), 0x3F},
         .regs = {{0, 0x8001}},
         .outRegs = {{0, 0xC000}},
         .outPsw = N | C},
        {.name = "ASH -15 on 0x4000",
         .code = {RegOp(ASH, 0, Imm), 0x31},
         .regs = {{0, 0x4000}},
         .outRegs = {{0, 0}},
         .outPsw = Z | C},
        {.name = "ASH -32 on 0x8000 is limited to 16",
         .code = {RegOp(ASH, 0, Imm), 0x20},
         .regs = {{0, 0x8000}},
         .outRegs = {{0, 0xFFFF}},
         .outPsw = N | C},
        {.name = "ASH -16 on 0x7FFF",
         .code = {RegOp(ASH, 0, Imm), 0x30},
         .regs = {{0, 0x7FFF}},
         .outRegs = {{0, 0}},
         .outPsw = Z},
        {.name = "ASH 16 on 1",
         .code = {RegOp(ASH, 0, Imm), 0x10},
         .regs = {{0, 1}},
         .outRegs = {{0, 0}},
         .outPsw = Z | V | C},
        {.name = "ASH 17 on 1",
         .code = {RegOp(ASH, 0, Imm), 0x11},
         .regs = {{0, 1}},
         .outRegs = {{0, 0}},
         .outPsw = Z | V},
        {.name = "ASH 31 on 0",
         .code = {RegOp(ASH, 0, Imm), 0x1F},
         .outRegs = {{0, 0}},
         .outPsw = Z},
        {.name = "ASH 1 on 0x4000 changes the sign",
         .code = {RegOp(ASH, 0, Imm), 0x01},
         .regs = {{0, 0x4000}},
         .outRegs = {{0, 0x8000}},
         .outPsw = N | V},
        {.name = "ASH 4 on 0xF123 keeps the sign",
         .code = {RegOp(ASH, 0, Imm), 0x04},
         .regs = {{0, 0xF123}},
         .outRegs = {{0, 0x1230}},
         .outPsw = V | C},
        {.name = "ASH 3 on 0xF800",
         .code = {RegOp(ASH, 0, Imm), 0x03},
         .regs = {{0, 0xF800}},
         .outRegs = {{0, 0xC000}},
         .outPsw = N | C},
        {.name = "ASH 0 on 0x8000",
         .code = {RegOp(ASH, 0, Imm), 0x40}, // bits above 5 ignored
         .regs = {{0, 0x8000}},
         .psw = V | C,
         .outRegs = {{0, 0x8000}},
         .outPsw = N},
        {.name = "ASHC -32 on 0x7FFF,0xFFFF",
         .code = {RegOp(ASHC, 0, Imm), 0x20},
         .regs = {{0, 0x7FFF}, {1, 0xFFFF}},
         .outRegs = {{0, 0}, {1, 0}},
         .outPsw = Z},
        {.name = "ASHC -32 on 0x8000,0x0000",
         .code = {RegOp(ASHC, 0, Imm), 0x20},
         .regs = {{0, 0x8000}, {1, 0}},
         .outRegs = {{0, 0xFFFF}, {1, 0xFFFF}},
         .outPsw = N | C},
        {.name = "ASHC -1 moves a bit between the words",
         .code = {RegOp(ASHC, 0, Imm), 0x3F},
         .regs = {{0, 0x0001}, {1, 0x0001}},
         .outRegs = {{0, 0}, {1, 0x8000}},
         .outPsw = C},
        {.name = "ASHC -8 on an odd register rotates it",
         .code = {RegOp(ASHC, 3, Imm), 0x38},
         .regs = {{3, 0x1234}},
         .outRegs = {{3, 0x3412}}},
        {.name = "ASHC 1 on 0x4000,0x0000",
         .code = {RegOp(ASHC, 0, Imm), 0x01},
         .regs = {{0, 0x4000}, {1, 0}},
         .outRegs = {{0, 0x8000}, {1, 0}},
         .outPsw = N | V},
        {.name = "ASHC 31 on 0,1",
         .code = {RegOp(ASHC, 0, Imm), 0x1F},
         .regs = {{0, 0}, {1, 1}},
         .outRegs = {{0, 0x8000}, {1, 0}},
         .outPsw = N | V},
        {.name = "ASHC 16 moves the low word up",
         .code = {RegOp(ASHC, 0, Imm), 0x10},
         .regs = {{0, 0x0001}, {1, 0x2345}},
         .outRegs = {{0, 0x2345}, {1, 0}},
         .outPsw = V | C},
        {.name = "ASHC 0",
         .code = {RegOp(ASHC, 0, Imm), 0},
         .regs = {{0, 0}, {1, 0}},
         .psw = C,
         .outPsw = Z},
    };
    // Same per-case reset and run as the multiply cases. ASHC shifts the register pair as one
    // 32-bit value, and an odd register shifts into itself, so -8 on 0x1234 gives 0x3412.
    for (const InstrCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMachineState();
        RunAndCheck(c);
    }
}

// XOR takes the register field as the source and the spec as the destination. It keeps the
// incoming C and clears V. With (R2)+ the source is read after the increment, so 0x2002 XOR 0x2002
// writes 0 and sets Z. 0x7A03 and 0x7A1F trap through 0x08 with PswHalt added to the pushed PSW;
// 0x7A20 traps through 0x08 with the PSW pushed as it was.
TEST_F(ExtendedInstructions, ExclusiveOrAndFloating) {
    // The pushed PC for these one-word instructions is the address just past them.
    const Word after = CodeAt + 2;
    const InstrCase cases[] = {
        {.name = "XOR R0,R1 keeps C",
         .code = {RegOp(XOR, 0, 1)},
         .regs = {{0, 0xFF00}, {1, 0x0FF0}},
         .psw = V | C,
         .outRegs = {{1, 0xF0F0}},
         .outPsw = N | C},
        {.name = "XOR R2,(R2)+ uses the incremented register",
         .code = {RegOp(XOR, 2, M(2, 2))},
         .regs = {{2, 0x2000}},
         .mem = {{0x2000, 0x2002}},
         .outRegs = {{2, 0x2002}},
         .outPsw = Z,
         .outMem = {{0x2000, 0x0000}}},
        {.name = "FADD traps into halt mode",
         .code = {0x7A03},
         .psw = C,
         .trap = {.vector = 0x08, .pushedPsw = C | PswHalt, .pushedPc = after}},
        {.name = "FDIV",
         .code = {0x7A1F},
         .trap = {.vector = 0x08, .pushedPsw = PswHalt, .pushedPc = after}},
        {.name = "0x7A20 is only reserved",
         .code = {0x7A20},
         .trap = {.vector = 0x08, .pushedPsw = 0, .pushedPc = after}},
    };
    for (const InstrCase& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMachineState();
        RunAndCheck(c);
    }
}

} // namespace
} // namespace ravo
