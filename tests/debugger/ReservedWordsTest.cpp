// What the disassembler shows as no instruction ("illop") is exactly what dispatch treats as
// reserved: the handler returns the reserved-instruction vector and changes nothing, in halt mode
// and out of it. The only words shown with a name and yet reserved are those of the names this
// processor does not run, named below.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

#include "DebuggerFixture.h"
#include "processor/Decoder.h"
#include "support/HandlerState.h"

namespace ravo {
namespace {

constexpr std::array<std::string_view, 5> NamedButReserved = {"spl", "mfpi", "mtpi", "mfpd",
                                                              "mtpd"};

constexpr Word Window = test::HandlerWindow;
using MachineState = test::HandlerState;
constexpr auto Capture = &test::CaptureHandlerState;

// R0, Cpc, Cps and PC all differ, so that every halt-mode instruction changes something.
void Prepare(Word opcode, Word psw) {
    for (unsigned a = 0; a < Window; a += 2)
        PutWord(&Ram[a], static_cast<Word>(0x0100 + (a & 0xFF)));
    for (unsigned r = 0; r < 8; ++r) Regs[r] = static_cast<Word>(0x0102 + 2 * r);
    PSW = psw;
    Cpc = 0x0200;
    Cps = 0x0000;
    BusAddr = 0;
    WaitFlag = false;
    SizeMask = 0xFFFE;
    Opcode = opcode;
}

bool TreatedAsReserved(Word opcode) {
    for (const Word psw : {Word{0x0000}, Word{PswHalt}}) {
        Prepare(opcode, psw);
        const MachineState before = Capture();
        if (Dispatch() != VecReserved || !(Capture() == before)) return false;
    }
    return true;
}

using ReservedWordsTest = test::DebuggerFixture;

TEST_F(ReservedWordsTest, NoInstructionIsExactlyWhatDispatchReserves) {
    int failures = 0;
    for (unsigned w = 0; w <= 0xFFFF; ++w) {
        const Word word = static_cast<Word>(w);
        std::string name = DisassembleWords(0x1000, {word, 0, 0}).Mnemonic;
        if (!name.empty() && name.back() == ' ') name.pop_back();
        const bool named = std::find(NamedButReserved.begin(), NamedButReserved.end(), name) !=
                           NamedButReserved.end();
        const bool shownAsNone = name == "illop";
        if (TreatedAsReserved(word) != (shownAsNone || named) && ++failures <= 10)
            ADD_FAILURE() << std::hex << "word 0x" << w << " (" << name << ") is"
                          << (shownAsNone || named ? " not" : "") << " reserved";
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace ravo
