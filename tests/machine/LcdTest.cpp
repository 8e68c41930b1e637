// The display controller: which register an access reaches, that a write lands only after the
// instruction, what a byte write leaves in the high byte, and what a reset keeps.
#include <gtest/gtest.h>

#include "support/DeviceFixture.h"

namespace ravo {
namespace {

using test::DeviceFixture;

class LcdTest : public DeviceFixture {};

TEST_F(LcdTest, AWriteLandsAfterTheInstruction) {
    LcdRegs[0] = 0x0100;
    BusWriteWord(0xE800, 0x2345);
    EXPECT_EQ(DisplayStart(), 0x0100) << "the instruction is still running";
    EndInstruction();
    EXPECT_EQ(DisplayStart(), 0x2345);
    EXPECT_EQ(LcdPending, LcdNoPending);
    EXPECT_EQ(ReadWord(0xE800), 0x2345);
}

struct AccessCase {
    Word address;
    bool byte;
    Word reg0, reg1; // after the write, with 0x1111 and 0x2222 before
};

// Bit 1 of the address picks the register. The cell last held register 1 (a read of 0xE802
// ran first), so a byte write carries 0x22 into the high byte of whichever register it reaches.
const AccessCase AccessCases[] = {
    {0xE800, false, 0xABCD, 0x2222}, {0xE802, false, 0x1111, 0xABCD},
    {0xE801, false, 0xABCD, 0x2222}, {0xE803, false, 0x1111, 0xABCD},
    {0xE800, true, 0x22CD, 0x2222},  {0xE801, true, 0x22CD, 0x2222},
    {0xE802, true, 0x1111, 0x22CD},  {0xE803, true, 0x1111, 0x22CD},
};

TEST_F(LcdTest, AddressesRegistersAndByteWrites) {
    for (const AccessCase& c : AccessCases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << (c.byte ? "byte" : "word") << " at 0x" << c.address);
        LcdRegs[0] = 0x1111;
        LcdRegs[1] = 0x2222;
        EXPECT_EQ(ReadWord(0xE802), 0x2222);
        if (c.byte)
            WriteByte(c.address, 0xCD);
        else
            WriteWord(c.address, 0xABCD);
        EXPECT_EQ(LcdRegs[0], c.reg0);
        EXPECT_EQ(LcdRegs[1], c.reg1);
        EXPECT_EQ(ReadWord(c.address & 0xFFFE), (c.address & 2) ? c.reg1 : c.reg0);
        EXPECT_EQ(BusReadByte(c.address | 1), (c.address & 2) ? c.reg1 & 0xFF : c.reg0 & 0xFF);
    }
}

TEST_F(LcdTest, AResetKeepsTheRegistersAndDropsAWaitingWrite) {
    WriteWord(0xE800, 0x0400);
    WriteWord(0xE802, 0x0055);
    BusWriteWord(0xE800, 0x9999); // the reset comes before the hook runs
    LcdReset();
    LcdCommit();
    EXPECT_EQ(DisplayStart(), 0x0400);
    EXPECT_EQ(LcdRegs[1], 0x0055);
}

} // namespace
} // namespace ravo
