// Runs instructions placed at a fixed address and compares the whole outcome: all registers, the
// PSW and every byte of RAM, so that a stray write or register change shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "processor/cpu.h"
#include "support/MachineFixture.h"

namespace ravo::test {

inline constexpr Word CodeAt = 0x1000;
inline constexpr Word StackAt = 0x0800;
inline constexpr Word HandlerBase = 0x3000; // the vector at V sends PC to HandlerBase + V
inline constexpr Word HandlerPsw = 0x00E0;

inline constexpr Word N = PswN, Z = PswZ, V = PswV, C = PswC, T = PswT;

// An operand spec: mode x 8 + register.
constexpr unsigned M(unsigned mode, unsigned reg) { return mode << 3 | reg; }
constexpr Word Dbl(Word op, unsigned src, unsigned dst) {
    return static_cast<Word>(op | src << 6 | dst);
}
constexpr Word Sgl(Word op, unsigned dst) { return static_cast<Word>(op | dst); }
constexpr Word RegOp(Word op, unsigned r, unsigned spec) {
    return static_cast<Word>(op | r << 6 | spec);
}

using RegList = std::vector<std::pair<unsigned, Word>>;
using MemList = std::vector<std::pair<Word, Word>>; // word address, word

struct Trapped {
    Word vector = 0; // 0: no trap expected
    Word pushedPsw = 0;
    Word pushedPc = 0;
    Word sp = StackAt; // SP before the trap entry's pushes
};

struct InstrCase {
    const char* name;
    std::vector<Word> code; // at CodeAt
    RegList regs = {};      // before (PC is CodeAt, SP is StackAt unless given)
    Word psw = 0;
    MemList mem = {};
    int steps = 1;
    RegList outRegs = {}; // changed registers; PC defaults to the word after the code
    Word outPsw = 0;
    MemList outMem = {}; // the words that change; all other RAM must stay as it was
    Trapped trap = {};
};

inline void PrintTo(const InstrCase& c, std::ostream* os) { *os << c.name; }

class InstructionFixture : public MachineFixture {
  protected:
    static void Load(const InstrCase& c) {
        for (Word v = 0x04; v < 0x20; v = static_cast<Word>(v + 4)) {
            PutRam(v, static_cast<Word>(HandlerBase + v));
            PutRam(static_cast<Word>(v + 2), HandlerPsw);
        }
        Word a = CodeAt;
        for (Word w : c.code) {
            PutRam(a, w);
            a = static_cast<Word>(a + 2);
        }
        for (const auto& [address, w] : c.mem) PutRam(address, w);
        Regs[PC] = CodeAt;
        Regs[SP] = StackAt;
        for (const auto& [r, w] : c.regs) Regs[r] = w;
        PSW = c.psw;
    }

    static void RunAndCheck(const InstrCase& c) {
        Load(c);
        std::vector<Byte> ram(std::begin(Ram), std::end(Ram));
        Word regs[8];
        std::copy(std::begin(Regs), std::end(Regs), regs);
        regs[PC] = static_cast<Word>(CodeAt + 2 * c.code.size());
        for (const auto& [r, w] : c.outRegs) regs[r] = w;
        Word psw = c.outPsw;
        for (const auto& [address, w] : c.outMem) PutWord(&ram[address], w);
        if (c.trap.vector) {
            const Word top = c.trap.sp;
            PutWord(&ram[static_cast<Word>(top - 2)], c.trap.pushedPsw);
            PutWord(&ram[static_cast<Word>(top - 4)], c.trap.pushedPc);
            regs[SP] = static_cast<Word>(top - 4);
            regs[PC] = static_cast<Word>(HandlerBase + c.trap.vector);
            psw = HandlerPsw;
        }

        for (int i = 0; i < c.steps; ++i) CpuStep();

        for (unsigned r = 0; r < 8; ++r) EXPECT_EQ(Regs[r], regs[r]) << "R" << r;
        EXPECT_EQ(PSW, psw) << "PSW";
        for (std::size_t a = 0; a < ram.size(); ++a) {
            if (Ram[a] != ram[a]) {
                ADD_FAILURE() << "RAM byte at 0x" << std::hex << a << " is 0x" << unsigned(Ram[a])
                              << ", expected 0x" << unsigned(ram[a]);
                break;
            }
        }
    }
};

} // namespace ravo::test
