// Operand addressing: the address each mode computes on each kind of register, the register
// update it leaves, and the cells that SrcCell and DstCell hand out.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "processor/Srcdst.h"
#include "support/MachineFixture.h"

namespace ravo {
namespace {

using test::MachineFixture;

constexpr Word Sentinel = 0x5A5A; // every register the mode does not name
constexpr Word IndexAt = 0x1002;  // PC unless the case sets it: the word after an instruction

constexpr unsigned Field(unsigned mode, unsigned reg) { return mode * 8 + reg; }

struct ModeCase {
    const char* what;
    unsigned field; // the operand field: mode x 8 + register
    bool byte;
    Word reg; // the named register before (PC itself when it is named)
    std::vector<std::pair<Word, Word>> memory; // words, at any address, in this order
    Word busAddr;
    Word regAfter;
    Word pcAfter;
    Word operand; // the word, or the byte, read through SrcCell
};

// clang-format off
const ModeCase ModeCases[] = {
    {"word (R0)+ at an odd address", Field(2, 0), false, 0x1001, {{0x1000, 0xBEEF}}, 0x1000, 0x1003, IndexAt, 0xBEEF},
    {"byte (R0)+ at an odd address", Field(2, 0), true, 0x1001, {{0x1000, 0xBEEF}}, 0x1001, 0x1002, IndexAt, 0xBE},
    {"byte (R0)+ wraps to 0", Field(2, 0), true, 0xFFFF, {}, 0xFFFF, 0x0000, IndexAt, 0xFF},
    {"word (R0)+ wraps", Field(2, 0), false, 0xFFFF, {}, 0xFFFE, 0x0001, IndexAt, 0xFFFF},
    {"word (R0) clears bit 0", Field(1, 0), false, 0x0FFF, {{0x0FFE, 0x5678}}, 0x0FFE, 0x0FFF, IndexAt, 0x5678},
    {"byte (R0) keeps bit 0", Field(1, 0), true, 0x0FFF, {{0x0FFE, 0x5678}}, 0x0FFF, 0x0FFF, IndexAt, 0x56},
    {"word (SP) at an odd address", Field(1, 6), false, 0x0FFF, {{0x0FFF, 0x1234}}, 0x0FFF, 0x0FFF, IndexAt, 0x1234},
    {"byte -(R1)", Field(4, 1), true, 0x2000, {{0x1FFE, 0x3412}}, 0x1FFF, 0x1FFF, IndexAt, 0x34},
    {"word -(R1)", Field(4, 1), false, 0x2000, {{0x1FFE, 0x3412}}, 0x1FFE, 0x1FFE, IndexAt, 0x3412},
    {"word -(R0) wraps below 0", Field(4, 0), false, 0x0000, {}, 0xFFFE, 0xFFFE, IndexAt, 0xFFFF},
    {"byte (SP)+ steps by 2", Field(2, 6), true, 0x0800, {{0x0800, 0x2211}}, 0x0800, 0x0802, IndexAt, 0x11},
    {"byte -(SP) steps by 2", Field(4, 6), true, 0x0800, {{0x07FE, 0x2211}}, 0x07FE, 0x07FE, IndexAt, 0x11},
    {"word -(SP) at an odd address", Field(4, 6), false, 0x1001, {{0x0FFF, 0x1234}}, 0x0FFF, 0x0FFF, IndexAt, 0x1234},
    {"word @(R2)+ pointer at an odd address", Field(3, 2), false, 0x3001, {{0x3000, 0x2345}, {0x2344, 0x6789}}, 0x2344, 0x3003, IndexAt, 0x6789},
    {"byte @(R2)+ steps by 2, odd pointer", Field(3, 2), true, 0x3000, {{0x3000, 0x2345}, {0x2344, 0x6789}}, 0x2345, 0x3002, IndexAt, 0x67},
    {"word @(SP)+ pointer at an odd address", Field(3, 6), false, 0x1001, {{0x1001, 0x2345}, {0x2344, 0xAAAA}}, 0x2344, 0x1003, IndexAt, 0xAAAA},
    {"word @(R3)+ pointer unmapped", Field(3, 3), false, 0x8000, {}, 0xFFFE, 0x8002, IndexAt, 0xFFFF},
    {"byte @(R3)+ pointer unmapped", Field(3, 3), true, 0x8000, {}, 0xFFFF, 0x8002, IndexAt, 0xFF},
    {"word @-(R4) pointer at an odd address", Field(5, 4), false, 0x3003, {{0x3000, 0x2223}, {0x2222, 0x9988}}, 0x2222, 0x3001, IndexAt, 0x9988},
    {"byte @-(R4) steps by 2, odd pointer", Field(5, 4), true, 0x3002, {{0x3000, 0x2223}, {0x2222, 0x9988}}, 0x2223, 0x3000, IndexAt, 0x99},
    {"word @-(SP) pointer at an odd address", Field(5, 6), false, 0x1003, {{0x1001, 0x2345}, {0x2344, 0xAAAA}}, 0x2344, 0x1001, IndexAt, 0xAAAA},
    {"byte X(R3)", Field(6, 3), true, 0x2000, {{0x1002, 0x0001}, {0x2000, 0xCDAB}}, 0x2001, 0x2000, 0x1004, 0xCD},
    {"word X(R3) clears bit 0", Field(6, 3), false, 0x2000, {{0x1002, 0x0001}, {0x2000, 0xCDAB}}, 0x2000, 0x2000, 0x1004, 0xCDAB},
    {"word X(R0) wraps", Field(6, 0), false, 0x0003, {{0x1002, 0xFFFF}, {0x0002, 0x0A0B}}, 0x0002, 0x0003, 0x1004, 0x0A0B},
    {"word @X(R5)", Field(7, 5), false, 0x2001, {{0x1002, 0x0002}, {0x2002, 0x3335}, {0x3334, 0x4455}}, 0x3334, 0x2001, 0x1004, 0x4455},
    {"byte @X(R5) odd pointer", Field(7, 5), true, 0x2001, {{0x1002, 0x0002}, {0x2002, 0x3335}, {0x3334, 0x4455}}, 0x3335, 0x2001, 0x1004, 0x44},
    {"immediate #n", Field(2, 7), false, 0x1002, {{0x1002, 0x4321}}, 0x1002, 0x1004, 0x1004, 0x4321},
    {"byte immediate steps PC by 2", Field(2, 7), true, 0x1002, {{0x1002, 0x4321}}, 0x1002, 0x1004, 0x1004, 0x21},
    {"word absolute @#a", Field(3, 7), false, 0x1002, {{0x1002, 0x2001}, {0x2000, 0x7788}}, 0x2000, 0x1004, 0x1004, 0x7788},
    {"byte absolute @#a", Field(3, 7), true, 0x1002, {{0x1002, 0x2001}, {0x2000, 0x7788}}, 0x2001, 0x1004, 0x1004, 0x77},
    {"relative X(PC) from past the index", Field(6, 7), false, 0x1002, {{0x1002, 0x0010}, {0x1014, 0x4242}}, 0x1014, 0x1004, 0x1004, 0x4242},
    {"relative deferred @X(PC)", Field(7, 7), false, 0x1002, {{0x1002, 0x0100}, {0x1104, 0x2468}, {0x2468, 0x1357}}, 0x2468, 0x1004, 0x1004, 0x1357},
};
// clang-format on

class AddressingTest : public MachineFixture {
  protected:
    // Registers and memory as the case has them before the operand is addressed.
    static void Prepare(const ModeCase& c) {
        test::ResetMachineState();
        std::fill(std::begin(Regs), std::end(Regs), Sentinel);
        Regs[PC] = IndexAt;
        Regs[c.field & 7] = c.reg;
        for (const auto& [address, word] : c.memory) PutRam(address, word);
        SizeMask = c.byte ? 0xFFFF : 0xFFFE;
        BusAddr = 0x7777;
    }

    static void ExpectRegisters(const ModeCase& c) {
        const unsigned r = c.field & 7;
        EXPECT_EQ(BusAddr, c.busAddr);
        EXPECT_EQ(Regs[r], c.regAfter);
        EXPECT_EQ(Regs[PC], c.pcAfter);
        for (unsigned i = 0; i < PC; ++i)
            if (i != r) {
                EXPECT_EQ(Regs[i], Sentinel) << "R" << i;
            }
    }
};

TEST_F(AddressingTest, EffAddrComputesTheAddressAndUpdatesTheRegister) {
    for (const ModeCase& c : ModeCases) {
        SCOPED_TRACE(c.what);
        Prepare(c);
        const std::vector<Byte> ram(std::begin(Ram), std::end(Ram));
        EffAddr(c.field);
        ExpectRegisters(c);
        EXPECT_TRUE(std::equal(ram.begin(), ram.end(), std::begin(Ram))) << "memory changed";
    }
}

TEST_F(AddressingTest, SrcCellYieldsTheOperand) {
    for (const ModeCase& c : ModeCases) {
        SCOPED_TRACE(c.what);
        Prepare(c);
        const Byte* cell = SrcCell(c.field);
        ExpectRegisters(c);
        EXPECT_EQ(c.byte ? Word{*cell} : GetWord(cell), c.operand);
    }
}

TEST_F(AddressingTest, DstCellStoresAtTheComputedAddress) {
    for (const ModeCase& c : ModeCases) {
        SCOPED_TRACE(c.what);
        Prepare(c);
        std::vector<Byte> want(std::begin(Ram), std::end(Ram));
        if (c.busAddr <= RamTop) {
            want[c.busAddr] = 0x3C;
            if (!c.byte) want[c.busAddr + 1u] = 0xC3;
        }
        Byte* cell = DstCell(c.field);
        ExpectRegisters(c);
        if (c.byte)
            *cell = 0x3C;
        else
            PutWord(cell, 0xC33C);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), std::begin(Ram))) << "store misplaced";
    }
}

// Register mode never reaches the bus: the cell is the register, whose low byte a byte access
// reaches.
TEST_F(AddressingTest, RegisterModeHandsOutTheRegisterItself) {
    for (unsigned r = 0; r < 8; ++r) {
        SCOPED_TRACE(testing::Message() << "R" << r);
        std::fill(std::begin(Regs), std::end(Regs), Sentinel);
        BusAddr = 0x7777;
        EXPECT_EQ(SrcCell(r), CellOf(Regs[r]));
        Byte* cell = DstCell(r);
        EXPECT_EQ(cell, CellOf(Regs[r]));
        EXPECT_EQ(BusAddr, 0x7777);
        *cell = 0x01;
        EXPECT_EQ(Regs[r], 0x5A01);
        EffAddr(r); // never reached by handlers; it only clears BusAddr
        EXPECT_EQ(BusAddr, 0);
        EXPECT_EQ(Regs[r], 0x5A01);
    }
}

// Operand cells come from the bus: ROM is read where it is visible, but a store there is dropped.
TEST_F(AddressingTest, OperandCellsGoThroughTheBus) {
    PutRom(0xF600, 0x1357);
    Regs[0] = 0xF600;
    EXPECT_EQ(GetWord(SrcCell(0x08)), 0x1357);
    PutWord(DstCell(0x08), 0x0000);
    EXPECT_EQ(RomWord(0xF600), 0x1357);
    EXPECT_EQ(GetWord(SrcCell(0x08)), 0x1357);

    // The index word after an instruction in ROM is read from ROM too.
    PutRom(0xF602, 0x0010);
    PutRam(0x0110, 0x2468);
    Regs[PC] = 0xF602;
    Regs[1] = 0x0100;
    EXPECT_EQ(GetWord(SrcCell(0x31)), 0x2468); // X(R1)
    EXPECT_EQ(Regs[PC], 0xF604);
}

} // namespace
} // namespace ravo
