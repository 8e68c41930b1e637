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
#include "processor/InstrTable.h"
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

// The opcodes of the instructions with a register shortcut whose operands are all registers: the
// double-operand ones with both modes 0, the single-operand ones with mode 0.
std::vector<std::pair<Word, Handler>> RegisterOpcodes() {
    std::vector<std::pair<Word, Handler>> list;
    for (unsigned op = 0; op <= 0xFFFF; ++op) {
        const Word opcode = static_cast<Word>(op);
        const Handler handler = HandlerOf(opcode);
        if (FullOperandPath(handler) == nullptr) continue;
        const OperandFormat format =
            InstrTable[static_cast<std::size_t>(LookupOpcode(opcode))].Format;
        const bool twoOperands = format == FmtDouble || format == FmtAddSub;
        if ((opcode & (twoOperands ? 0x0E38u : 0x0038u)) == 0) list.push_back({opcode, handler});
    }
    return list;
}

TEST_F(RegisterShortcut, MatchesTheFullOperandPath) {
    const auto opcodes = RegisterOpcodes();
    // 12 double-operand instructions, 24 single-operand ones and SWAB: a row that lost its full
    // path would drop out here.
    ASSERT_EQ(opcodes.size(), 12u * 64 + 25 * 8);
    int mismatches = 0;
    for (const auto& [opcode, handler] : opcodes) {
        const Handler full = FullOperandPath(handler);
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
