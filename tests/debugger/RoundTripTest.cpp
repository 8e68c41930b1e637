// Disassembling and assembling again: for every instruction word that the assembler can write,
// in each base, the text the disassembler shows assembles at the same address to the same words.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

#include "DebuggerFixture.h"

namespace ravo {
namespace {

// Words that share their name with a lower word, or (go, step) with an exact-word row of the
// table, assemble to that word.
Word AssembledWord(Word w) {
    switch (w) {
    case 0x0008:
    case 0x0009:
    case 0x000B:
        return 0x000A; // go
    case 0x000C:
    case 0x000D:
    case 0x000F:
        return 0x000E; // step
    case 0x0018:
        return 0x0010; // rsel
    case 0x0013:
        return 0x0012; // rcpc
    case 0x0015:
    case 0x0016:
    case 0x0017:
        return 0x0014; // rcps
    case 0x001B:
        return 0x001A; // wcpc
    case 0x001D:
    case 0x001E:
    case 0x001F:
        return 0x001C; // wcps
    default:
        return w;
    }
}

// Extension words: the edges of a word and a spread of others, varying from word to word so
// that every operand form meets each of them.
Word ExtensionWord(unsigned w, unsigned k) {
    constexpr std::array<Word, 6> Edges = {0x0000, 0x0001, 0x00FF, 0x7FFF, 0x8000, 0xFFFF};
    const unsigned n = w * 3 + k;
    if (n % 4 != 0) return Edges[(n / 4) % Edges.size()];
    return static_cast<Word>((w * 0x9E37u + k * 0x7F4Bu) ^ (w >> 5));
}

// The row as the disassembly panel lays it out: the mnemonic in a field of six, then the operands.
std::string PanelLine(const Disassembly& d) {
    std::string line = d.Mnemonic;
    line.resize(6, ' ');
    return line + d.Operands;
}

class RoundTripTest : public test::DebuggerFixture, public testing::WithParamInterface<int> {};

TEST_P(RoundTripTest, EveryAssemblableWordComesBack) {
    SetRadix(GetParam());
    int checked = 0;
    int failures = 0;
    auto fail = [&](unsigned w, Word addr, const std::string& line, const std::string& why) {
        if (++failures <= 20)
            ADD_FAILURE() << std::hex << "word 0x" << w << " at 0x" << addr << ": \"" << line
                          << "\": " << why << std::dec << " (AsmPos " << AsmPos << ", AsmCount "
                          << AsmCount << ")";
    };

    for (unsigned w = 0; w <= 0xFFFF; ++w) {
        const Word word = static_cast<Word>(w);
        const OperandFormat format = InstrTable[LookupOpcode(word)].Format;
        if (format == FmtIllegal || format == FmtWord) continue;
        ++checked;

        const std::array<Word, 3> words = {word, ExtensionWord(w, 1), ExtensionWord(w, 2)};
        // Any even address, the top ones included, where targets wrap.
        const Word addr = static_cast<Word>((w * 0x9E3Bu) & 0xFFFE);
        const Disassembly d = DisassembleWords(addr, words);
        const std::string line = PanelLine(d);

        SetAsmText(line);
        BusAddr = addr;
        Assemble();
        if (AsmPos != 0) {
            fail(w, addr, line, "not accepted");
            continue;
        }
        bool same = AsmCount == d.Length && AsmWords[0] == AssembledWord(word);
        for (int i = 1; same && i < AsmCount; ++i) same = AsmWords[i] == words[i];
        if (!same) {
            std::ostringstream got;
            got << std::hex << "gave";
            for (int i = 0; i < AsmCount; ++i) got << " 0x" << AsmWords[i];
            got << ", disassembled from " << d.Length << " word(s)";
            fail(w, addr, line, got.str());
        }

        // The bus gives the same text, from RAM.
        const Word ramAddr = static_cast<Word>(addr & 0x1FFE);
        for (int i = 0; i < 3; ++i) PutRam(static_cast<Word>(ramAddr + 2 * i), words[i]);
        BusAddr = ramAddr;
        const Disassembly viaBus = DisassembleNext();
        const Disassembly fromWords = DisassembleWords(ramAddr, words);
        if (viaBus.Mnemonic != fromWords.Mnemonic || viaBus.Operands != fromWords.Operands ||
            viaBus.Length != fromWords.Length)
            fail(w, ramAddr, PanelLine(viaBus),
                 "through the bus, but \"" + PanelLine(fromWords) + "\" from the words");
    }
    EXPECT_EQ(failures, 0);
    // Every word but the 6161 undefined ones ("illop").
    EXPECT_EQ(checked, 0x10000 - 6161);
}

INSTANTIATE_TEST_SUITE_P(Radixes, RoundTripTest, testing::Values(8, 10, 16),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Radix" + std::to_string(info.param);
                         });

} // namespace
} // namespace ravo
