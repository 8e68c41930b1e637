// The data instructions' shortcut for register operands: for every such instruction whose
// operands are all registers (PC and SP among them), dispatching it and running its handler's
// full operand path must leave the same registers, condition codes and bus state, over operand
// values at the edges of both widths and every combination of the condition codes.
#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <utility>
#include <vector>

#include "processor/Decoder.h"
#include "processor/Exec.h"
#include "support/MachineFixture.h"

namespace ravo {
namespace {

using test::MachineFixture;

struct State {
    std::array<Word, 8> regs;
    Word psw, busAddr, sizeMask, vector;
    bool operator==(const State&) const = default;
};

State Capture(Word vector) {
    State s{};
    std::copy(std::begin(Regs), std::end(Regs), s.regs.begin());
    s.psw = PSW;
    s.busAddr = BusAddr;
    s.sizeMask = SizeMask;
    s.vector = vector;
    return s;
}

constexpr std::array<Word, 10> Values = {0x0000, 0x0001, 0x007F, 0x0080, 0x00FF,
                                         0x7FFF, 0x8000, 0x8001, 0xFFFF, 0x5A3C};

// Register r's value in round k: the edge values in a different mix for each register.
Word ValueFor(unsigned k, unsigned r) { return Values[(k * 7 + r * 3 + k / 10) % Values.size()]; }

class RegisterShortcut : public MachineFixture {
  protected:
    static void Prepare(Word opcode, unsigned k) {
        for (unsigned r = 0; r < 8; ++r) Regs[r] = ValueFor(k, r);
        PSW = static_cast<Word>(0x00E0 | (k % 16)); // every combination of N, Z, V, C
        BusAddr = 0x1234;
        SizeMask = 0xFFFE;
        Opcode = opcode;
    }
};

// The opcodes with all operands in registers: the double-operand instructions with both modes
// 0, the single-operand ones and SWAB with mode 0.
std::vector<std::pair<Word, Handler>> RegisterOpcodes() {
    std::vector<std::pair<Word, Handler>> list;
    const Handler doubles[] = {&Mov, &Cmp,  &Bit,  &Bic,  &Bis,  &Add,
                               &Sub, &Movb, &Cmpb, &Bitb, &Bicb, &Bisb};
    const Word doubleOps[] = {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000,
                              0xE000, 0x9000, 0xA000, 0xB000, 0xC000, 0xD000};
    for (std::size_t i = 0; i < std::size(doubles); ++i)
        for (unsigned src = 0; src < 8; ++src)
            for (unsigned dst = 0; dst < 8; ++dst)
                list.push_back({static_cast<Word>(doubleOps[i] | src << 6 | dst), doubles[i]});
    const Handler singles[] = {&Clr,  &Com,  &Inc,  &Dec,  &Neg,  &Adc,  &Sbc,  &Tst,  &Ror,
                               &Rol,  &Asr,  &Asl,  &Clrb, &Comb, &Incb, &Decb, &Negb, &Adcb,
                               &Sbcb, &Tstb, &Rorb, &Rolb, &Asrb, &Aslb, &Swab};
    const Word singleOps[] = {0x0A00, 0x0A40, 0x0A80, 0x0AC0, 0x0B00, 0x0B40, 0x0B80,
                              0x0BC0, 0x0C00, 0x0C40, 0x0C80, 0x0CC0, 0x8A00, 0x8A40,
                              0x8A80, 0x8AC0, 0x8B00, 0x8B40, 0x8B80, 0x8BC0, 0x8C00,
                              0x8C40, 0x8C80, 0x8CC0, 0x00C0};
    for (std::size_t i = 0; i < std::size(singles); ++i)
        for (unsigned dst = 0; dst < 8; ++dst)
            list.push_back({static_cast<Word>(singleOps[i] | dst), singles[i]});
    return list;
}

TEST_F(RegisterShortcut, MatchesTheFullOperandPath) {
    const auto opcodes = RegisterOpcodes();
    ASSERT_EQ(opcodes.size(), 12u * 64 + 25 * 8);
    int mismatches = 0;
    for (const auto& [opcode, handler] : opcodes) {
        const Handler full = FullOperandPath(handler);
        ASSERT_NE(full, nullptr) << std::hex << "opcode 0x" << opcode;
        for (unsigned k = 0; k < 160 && mismatches < 10; ++k) {
            // Through the dispatch tables, as the step runs it.
            Prepare(opcode, k);
            const State viaShortcut = Capture(Dispatch());
            Prepare(opcode, k);
            const State viaFullPath = Capture(full());
            if (!(viaShortcut == viaFullPath)) {
                ++mismatches;
                ADD_FAILURE() << std::hex << "opcode 0x" << opcode << ", round " << std::dec << k;
            }
        }
    }
}

} // namespace
} // namespace ravo
