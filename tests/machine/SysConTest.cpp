// The write-only configuration registers: which register a write in their window reaches, that
// reads there yield nothing, that a write changes the memory map at once, and their reset.
#include <gtest/gtest.h>

#include <array>

#include "processor/cpu.h"
#include "support/MachineFixture.h"

namespace ravo {
namespace {

using test::MachineFixture;
using Regs4 = std::array<Word, 4>;

class SysConTest : public MachineFixture {
  protected:
    static Regs4 Registers() {
        return {SysConRegs[0], SysConRegs[1], SysConRegs[2], SysConRegs[3]};
    }
    static void SetRegisters(const Regs4& r) {
        std::copy(r.begin(), r.end(), SysConRegs);
        CloseFastPath();
    }
};

constexpr Regs4 Before = {0x1111, 0x2222, 0x3333, 0x4444};

struct WriteCase {
    Word address;
    bool byte;
    Regs4 after; // a word write stores 0xABCD, a byte write 0x08
};

// A byte write reaches the low byte whatever bit 0 of the address is; a word write at an odd
// address (an odd stack pointer makes one) stores the whole register.
const WriteCase WriteCases[] = {
    {0xE818, false, {0xABCD, 0x2222, 0x3333, 0x4444}},
    {0xE81A, false, {0x1111, 0xABCD, 0x3333, 0x4444}},
    {0xE81C, false, {0x1111, 0x2222, 0xABCD, 0x4444}},
    {0xE81E, false, {0x1111, 0x2222, 0x3333, 0xABCD}},
    {0xE81B, false, {0x1111, 0xABCD, 0x3333, 0x4444}},
    {0xE81F, false, {0x1111, 0x2222, 0x3333, 0xABCD}},
    {0xE819, true, {0x1108, 0x2222, 0x3333, 0x4444}},
    {0xE81A, true, {0x1111, 0x2208, 0x3333, 0x4444}},
    {0xE81B, true, {0x1111, 0x2208, 0x3333, 0x4444}},
    {0xE81D, true, {0x1111, 0x2222, 0x3308, 0x4444}},
    {0xE81E, true, {0x1111, 0x2222, 0x3333, 0x4408}},
};

TEST_F(SysConTest, WriteReachesTheAddressedRegisterAtOnce) {
    for (const WriteCase& c : WriteCases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << (c.byte ? "byte" : "word") << " at 0x" << c.address);
        SetRegisters(Before);
        if (c.byte)
            BusWriteByte(c.address, 0x08);
        else
            BusWriteWord(c.address, 0xABCD);
        EXPECT_EQ(Registers(), c.after);
        EXPECT_EQ(PostHook, nullptr); // nothing left to commit later
    }
}

TEST_F(SysConTest, WindowReadsAllOnesAndLeavesTheRegistersAlone) {
    for (Word a = 0xE818; a <= 0xE81F; ++a) BusWriteByte(a, 0x00);
    BusWriteWord(0xE81A, 0x0000);
    SetRegisters({0x0000, 0x0000, 0x0000, 0x1234});
    for (Word a = 0xE818; a <= 0xE81F; ++a) {
        SCOPED_TRACE(testing::Message() << std::hex << "at 0x" << a);
        EXPECT_EQ(BusReadWord(a), 0xFFFF);
        EXPECT_EQ(BusReadByte(a), 0xFF);
    }
    EXPECT_EQ(Registers(), (Regs4{0x0000, 0x0000, 0x0000, 0x1234}));
}

TEST_F(SysConTest, MapChangesForTheNextAccess) {
    PutRam(0x0100, 0x1234);
    BusWriteWord(0xE81A, 0x2000); // no RAM reads
    EXPECT_EQ(BusReadWord(0x0100), 0xFFFF);
    BusWriteWord(0x0100, 0x5678); // writes still reach RAM
    BusWriteByte(0xE81B, 0x00);   // the low byte only: RAM stays unreadable
    EXPECT_EQ(MapCtl, 0x2000);
    EXPECT_EQ(BusReadWord(0x0100), 0xFFFF);
    BusWriteWord(0xE81A, 0x0000);
    EXPECT_EQ(BusReadWord(0x0100), 0x5678);
}

// A trap entry whose stack lies on the configuration window: the pushed PC lands in MapCtl and
// turns RAM reads off before the vector is read, so the vector reads as nothing.
TEST_F(SysConTest, PushIntoMapCtlTakesEffectWithinTheSameTrapEntry) {
    PutRam(0x2000, 0xF000); // reserved: traps through 0x08
    PutRam(0x0008, 0x3000);
    PutRam(0x000A, 0x0000);
    Regs[PC] = 0x2000;
    Regs[SP] = 0xE81E;
    PSW = 0x0005;
    CpuStep();
    EXPECT_EQ(RomCtl, 0x0005); // first push: PSW at 0xE81C
    EXPECT_EQ(MapCtl, 0x2002); // second push: PC at 0xE81A, read select 4
    EXPECT_EQ(Regs[PC], 0xFFFE);
    EXPECT_EQ(PSW, 0xFFFF);
}

TEST_F(SysConTest, RomDisableHidesEvenTheInstructionFetch) {
    PutRom(0xF600, 0x0000);
    PutRam(0x0008, 0x3000);
    PutRam(0x000A, 0x0000);
    Regs[PC] = 0xF600;
    Regs[SP] = 0x1000;
    RomCtl = 0x2000;
    CloseFastPath();
    CpuStep();
    EXPECT_EQ(Opcode, 0xFFFF);
    EXPECT_EQ(RamWord(0x0FFC), 0xF602);
    EXPECT_EQ(Regs[PC], 0x3000);
}

TEST_F(SysConTest, ResetClearsMapAndRomControlOnly) {
    SetRegisters(Before);
    SysConReset();
    EXPECT_EQ(Registers(), (Regs4{0x1111, 0x0000, 0x0000, 0x4444}));
}

} // namespace
} // namespace ravo
