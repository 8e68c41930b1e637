// What an instruction's operand accesses do on the bus, seen through a device whose reads and
// writes both have effects: the serial interface receiving from a cartridge fetches the next
// byte (and steps the cartridge's address) on every read of its data register and again in the
// commit of every write. So a destination that is only written steps the address once, one that
// is read, changed and written steps it twice.
#include <gtest/gtest.h>

#include "machine/IoSystem.h"
#include "machine/Smp.h"
#include "processor/cpu.h"
#include "support/DeviceFixture.h"

namespace ravo {
namespace {

constexpr Word Data = 0xE810; // the serial interface's data register
constexpr Word Code = 0x1000;

class OperandAccessTest : public test::DeviceFixture {
  protected:
    void SetUp() override {
        DeviceFixture::SetUp();
        dir.Write("smp0.bin", std::vector<unsigned char>(16, 0x5A));
        SmpOpen(0);
        SmpSetCommand(0, 0xD0); // read, stepping up
        SerialRegs[SerialControl] = DeviceReceive0 | SerialTransferMask;
        SerialTransferActive = true;
        Regs[SP] = 0x0800;
    }

    // The cartridge address after one instruction.
    std::uint32_t Run(std::initializer_list<Word> code) {
        Word a = Code;
        for (Word w : code) {
            PutRam(a, w);
            a = static_cast<Word>(a + 2);
        }
        Regs[PC] = Code;
        CpuStep();
        EXPECT_EQ(Regs[PC], a) << "the instruction ran to its end";
        return SmpSlots[0].address;
    }
};

TEST_F(OperandAccessTest, ReadsAndWritesOfEachOperandPattern) {
    struct Case {
        const char* name;
        std::initializer_list<Word> code;
        std::uint32_t accesses;
    };
    const Case cases[] = {
        {"MOV R0,@#data: written only", {0x101F, Data}, 1},
        {"MOVB R0,@#data: written only", {0x901F, Data}, 1},
        {"CLR @#data: written only", {0x0A1F, Data}, 1},
        {"SXT @#data: written only", {0x0DDF, Data}, 1},
        {"MFPS @#data: written only", {0x8DDF, Data}, 1},
        {"MOV @#data,R0: read only", {0x17C0, Data}, 1},
        {"TST @#data: read only", {0x0BDF, Data}, 1},
        {"CMP R0,@#data: read only", {0x201F, Data}, 1},
        {"INC @#data: read, then written", {0x0A9F, Data}, 2},
        {"BIS R0,@#data: read, then written", {0x501F, Data}, 2},
        {"XOR R0,@#data: read, then written", {0x781F, Data}, 2},
        {"ADC @#data: read, then written though unchanged", {0x0B5F, Data}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmpSlots[0].address = 0;
        EXPECT_EQ(Run(c.code), c.accesses);
    }
}

} // namespace
} // namespace ravo
