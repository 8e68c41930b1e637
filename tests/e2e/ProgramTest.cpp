// A ROM program that exercises every instruction family, run by ravo-run from its reset address,
// with its registers and RAM checked at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "machine/Types.h"
#include "support/RavoRun.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

constexpr Word RomStart = 0xF600; // the reset address: rom.bin offset 0x7600

constexpr unsigned M(unsigned mode, unsigned reg) { return mode << 3 | reg; }
constexpr unsigned Imm = M(2, 7), Abs = M(3, 7), PC = 7, SP = 6;

// Words placed from the reset address on, with labels patched once they are known.
class Program {
  public:
    Word Here() const { return static_cast<Word>(RomStart + 2 * words_.size()); }
    Program& operator()(std::initializer_list<Word> ws) {
        words_.insert(words_.end(), ws);
        return *this;
    }
    Word Dbl(Word op, unsigned src, unsigned dst) { return static_cast<Word>(op | src << 6 | dst); }
    Word Sgl(Word op, unsigned dst) { return static_cast<Word>(op | dst); }
    Word Reg(Word op, unsigned r, unsigned spec) { return static_cast<Word>(op | r << 6 | spec); }
    // A branch at the current address to target.
    Word Branch(Word op, Word target) {
        const int offset = (target - (Here() + 2)) / 2;
        return static_cast<Word>(op | (offset & 0xFF));
    }
    std::size_t Mark() const { return words_.size(); }
    void Patch(std::size_t at, Word w) { words_[at] = w; }

    std::vector<unsigned char> Image() const {
        std::vector<unsigned char> image(0x7600, 0xFF);
        for (Word w : words_) {
            image.push_back(static_cast<unsigned char>(w));
            image.push_back(static_cast<unsigned char>(w >> 8));
        }
        return image;
    }

  private:
    std::vector<Word> words_;
};

TEST(RomProgram, EveryInstructionFamilyRuns) {
    constexpr Word MOV = 0x1000, ADD = 0x6000, CLR = 0x0A00, INC = 0x0A80, MFPS = 0x8DC0;
    constexpr Word SOB = 0x7E00, JSR = 0x0800, RTS = 0x0080, EMT = 0x8800, RTI = 0x0002;
    constexpr Word BR = 0x0100, MUL = 0x7000, DIV = 0x7200, ASH = 0x7400, XOR = 0x7800;
    constexpr Word ASHC = 0x7600, CMP = 0x2000, BNE = 0x0200;

    Program p;
    p({p.Dbl(MOV, Imm, SP), 0x1000});
    const std::size_t emtVector = p.Mark() + 1;
    p({p.Dbl(MOV, Imm, Abs), 0, 0x0018}); // EMT handler address, patched below
    p({p.Dbl(MOV, Imm, Abs), 0x00E0, 0x001A});
    // Data: an overflowing ADD, its condition codes stored by MFPS.
    p({p.Dbl(MOV, Imm, 0), 0x7FFF});
    p({p.Dbl(ADD, Imm, 0), 1});      // R0 = 0x8000, N and V
    p({p.Sgl(MFPS, Abs), 0x2000});   // 0xEA: priority bits and N, V
    p({p.Dbl(MOV, 0, Abs), 0x2002}); // 0x8000
    // Flow: sum 10 + 9 + ... + 1 with SOB.
    p({p.Sgl(CLR, 1)});
    p({p.Dbl(MOV, Imm, 2), 10});
    const Word loop = p.Here();
    p({p.Dbl(ADD, 2, 1)});
    p({static_cast<Word>(p.Reg(SOB, 2, 0) | ((p.Here() + 2 - loop) / 2))});
    p({p.Dbl(MOV, 1, Abs), 0x2004}); // 55
    // Extended: 1000 x 1000, divided by 100, shifted, XORed.
    p({p.Dbl(MOV, Imm, 4), 1000});
    p({p.Reg(MUL, 4, Imm), 1000}); // R4:R5 = 0x000F4240
    p({p.Dbl(MOV, 4, Abs), 0x2006});
    p({p.Dbl(MOV, 5, Abs), 0x2008});
    p({p.Reg(DIV, 4, Imm), 100}); // R4 = 10000, R5 = 0
    p({p.Dbl(MOV, 4, Abs), 0x200A});
    p({p.Reg(ASH, 4, Imm), 0x3C});   // R4 = 10000 >> 4 = 625
    p({p.Reg(XOR, 4, Abs), 0x200A}); // 0x2710 ^ 0x0271 = 0x2561
    p({p.Dbl(MOV, Imm, 2), 0x1234});
    p({p.Reg(ASHC, 3, Imm), 0x38}); // R3 = 0: ASHC on an odd register rotates
    p({p.Dbl(MOV, Imm, 3), 0x1234});
    p({p.Reg(ASHC, 3, Imm), 0x38}); // R3 = 0x3412
    // Subroutine and trap.
    const std::size_t jsr = p.Mark();
    p({0, 0}); // JSR PC,sub, patched below
    p({static_cast<Word>(EMT | 5)});
    p({p.Dbl(CMP, Imm, Abs), 0xBEEF, 0x200E});
    const std::size_t bne = p.Mark();
    p({0}); // BNE fail, patched below
    p({p.Dbl(MOV, Imm, Abs), 0x600D, 0x2010});
    const Word done = p.Here();
    p({p.Branch(BR, done)});
    const Word fail = p.Here();
    p({p.Dbl(MOV, Imm, Abs), 0xBAD0, 0x2010});
    p({p.Branch(BR, fail + 6)});
    const Word sub = p.Here();
    p({p.Sgl(INC, Abs), 0x200C});
    p({static_cast<Word>(RTS | PC)});
    const Word emtHandler = p.Here();
    p({p.Dbl(MOV, Imm, Abs), 0xBEEF, 0x200E});
    p({RTI});

    p.Patch(emtVector, emtHandler);
    p.Patch(jsr, p.Reg(JSR, PC, M(6, 7)));
    p.Patch(jsr + 1, static_cast<Word>(sub - (RomStart + 2 * (jsr + 2))));
    const Word bneAt = static_cast<Word>(RomStart + 2 * bne);
    p.Patch(bne, static_cast<Word>(BNE | (((fail - (bneAt + 2)) / 2) & 0xFF)));

    test::TempDir dir;
    dir.Write("rom.bin", p.Image());
    const test::RunOutcome o =
        test::RunRavoRun(dir.Path(), {"--steps", "500", "--regs", "--dump-ram", "ram.bin"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    // The RTI from the EMT handler returned to an address above 0xE000, which enters halt mode;
    // the last MOV left N, Z and V clear.
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "R0=8000 R1=0037 R2=1234 R3=3412 R4=0271 R5=0000 SP=1000 PC=%04X PSW=01E0\n",
                  done);
    EXPECT_EQ(o.out, expected);

    const auto ram = dir.Read("ram.bin");
    ASSERT_EQ(ram.size(), 0x4000u);
    const auto word = [&](unsigned a) { return static_cast<Word>(ram[a] | ram[a + 1] << 8); };
    EXPECT_EQ(word(0x2000), 0x00EA);
    EXPECT_EQ(word(0x2002), 0x8000);
    EXPECT_EQ(word(0x2004), 55);
    EXPECT_EQ(word(0x2006), 0x000F);
    EXPECT_EQ(word(0x2008), 0x4240);
    EXPECT_EQ(word(0x200A), 0x2561);
    EXPECT_EQ(word(0x200C), 1);
    EXPECT_EQ(word(0x200E), 0xBEEF);
    EXPECT_EQ(word(0x2010), 0x600D);
    // The EMT pushed PSW and PC below the stack top; RTI took them off again.
    EXPECT_EQ(word(0x0FFE), 0x00E0);
}

// The serial interface from a program: a word "RAVO" written into cartridge 0 at 0x0010 and read
// back, then the keyboard's code (no key is held, so 0).
TEST(RomProgram, KeyboardAndCartridgeThroughTheSerialInterface) {
    constexpr Word MOV = 0x1000, BR = 0x0100;
    constexpr Word Data = 0xE810, Control = 0xE814, Transfer = 0xE816;

    Program p;
    p({p.Dbl(MOV, Imm, SP), 0x1000});
    // Send to cartridge 0: load the address 0x0010, then write up from there.
    p({p.Dbl(MOV, Imm, Abs), 0x0008, Control});  // device 8: cartridge 0, send
    p({p.Dbl(MOV, Imm, Abs), 0x00A0, Transfer}); // command: load address
    p({p.Dbl(MOV, Imm, Abs), 0x0000, Data});
    p({p.Dbl(MOV, Imm, Abs), 0x0010, Data});
    p({p.Dbl(MOV, Imm, Abs), 0x00C0, Transfer}); // command: write, stepping up
    for (char c : {'R', 'A', 'V', 'O'}) p({p.Dbl(MOV, Imm, Abs), static_cast<Word>(c), Data});
    // Receive: the address again, a read command, then device 0 while the transfer is active.
    p({p.Dbl(MOV, Imm, Abs), 0x00A0, Transfer});
    p({p.Dbl(MOV, Imm, Abs), 0x0000, Data});
    p({p.Dbl(MOV, Imm, Abs), 0x0010, Data});
    p({p.Dbl(MOV, Imm, Abs), 0x00D0, Transfer}); // command: read, stepping up
    p({p.Dbl(MOV, Imm, Abs), 0x0000, Control});  // device 0 fetches the first byte
    p({p.Dbl(MOV, Abs, 1), Data});               // 'R', and fetches the next
    p({p.Dbl(MOV, Abs, 2), Data});               // 'A'
    p({p.Dbl(MOV, Abs, 3), Transfer});           // 'V', and ends the transfer
    // The keyboard: device 2, a transfer fetches the held key's code.
    p({p.Dbl(MOV, Imm, Abs), 0x0002, Control});
    p({p.Dbl(MOV, Imm, Abs), 0x0000, Transfer});
    p({p.Dbl(MOV, Imm, 4), 0x1234});
    p({p.Dbl(MOV, Abs, 4), Data});
    const Word done = p.Here();
    p({p.Branch(BR, done)});

    test::TempDir dir;
    dir.Write("rom.bin", p.Image());
    dir.Write("smp0.bin", std::vector<unsigned char>(64, 0));
    const test::RunOutcome o = test::RunRavoRun(dir.Path(), {"--steps", "100", "--regs"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "R0=0000 R1=0052 R2=0041 R3=0056 R4=0000 R5=0000 SP=1000 PC=%04X PSW=00E4\n",
                  done);
    EXPECT_EQ(o.out, expected);
    const auto image = dir.Read("smp0.bin");
    ASSERT_EQ(image.size(), 64u);
    EXPECT_EQ(std::string(image.begin() + 0x10, image.begin() + 0x14), "RAVO");
    EXPECT_EQ(std::count(image.begin(), image.end(), 0), 60);
}

} // namespace
} // namespace ravo
