// The debugger's line assembler and disassembler, both ways round, in every base and at every
// address:
// - any text: Assemble never fails to report (AsmPos 0, or a position inside the line or just
//   past it) and leaves BusAddr alone; what it accepts disassembles into a line that assembles
//   back to the same words;
// - any three words: their disassembly, unless the table calls them undefined, assembles back
//   to the same words.
// Words that several names of the table stand for ("go" for 0x0008..0x000B, ...) come back as
// the word the name assembles to.
//
// Input: byte 0 the base (8 + byte mod 9), bytes 1-2 the address, bytes 3-8 three words
// (little-endian), the rest the line of text.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"
#include "machine/Def.h"

namespace ravo::fuzz {
namespace {

// The word the assembler writes for the name the disassembler shows for w: names without
// operands assemble to the value of their first row, everything else to itself.
Word AssembledWord(Word w) {
    const InstrRow& row = InstrTable[static_cast<std::size_t>(LookupOpcode(w))];
    if (row.Format != FmtNone) return w;
    const auto first = std::find_if(InstrTable.begin(), InstrTable.end(),
                                    [&](const InstrRow& r) { return r.Name == row.Name; });
    return first->Value;
}

// The line as the disassembly panel shows it: the mnemonic in a field of six, the operands.
std::string PanelLine(const Disassembly& d) {
    std::string line = d.Mnemonic;
    line.resize(std::max<std::size_t>(line.size() + 1, 6), ' ');
    return line + d.Operands;
}

std::string Hex(const std::array<Word, 3>& words, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, " %04X", words[static_cast<std::size_t>(i)]);
        text += buffer;
    }
    return text;
}

// Assembles line at addr; checks what Assemble promises of any line.
bool AssembleAt(std::string_view line, Word addr) {
    SetAsmText(line);
    BusAddr = addr;
    Assemble();
    if (BusAddr != addr) Fail("\"%s\": Assemble moved BusAddr", AsmText.c_str());
    if (AsmText.size() > AsmTextMax) Fail("the line was not cut to %zu characters", AsmTextMax);
    if (AsmPos < 0 || AsmPos > static_cast<int>(AsmText.size()) + 1)
        Fail("\"%s\": AsmPos %d lies outside the line", AsmText.c_str(), AsmPos);
    if (AsmPos == 0 && (AsmCount < 0 || AsmCount > 3))
        Fail("\"%s\": AsmCount %d", AsmText.c_str(), AsmCount);
    return AsmPos == 0;
}

// words (as if stored at addr) disassemble into a line that assembles back to them. `from`
// says where the words came from, for the message.
void CheckRoundTrip(const std::array<Word, 3>& words, Word addr, const char* from) {
    const Disassembly d = DisassembleWords(addr, words);
    const OperandFormat format = InstrTable[LookupOpcode(words[0])].Format;
    if (format == FmtIllegal) return;
    if (d.Length < 1 || d.Length > 3)
        Fail("%s:%s: disassembly of %d words", from, Hex(words, 3).c_str(), d.Length);
    const std::string line = PanelLine(d);
    if (!AssembleAt(line, addr))
        Fail("%s:%s at %04X in base %d: \"%s\" does not assemble (AsmPos %d)", from,
             Hex(words, d.Length).c_str(), addr, Radix, line.c_str(), AsmPos);
    std::array<Word, 3> expected = words;
    expected[0] = AssembledWord(words[0]);
    bool same = AsmCount == d.Length;
    for (int i = 0; same && i < AsmCount; ++i)
        same = AsmWords[static_cast<std::size_t>(i)] == expected[static_cast<std::size_t>(i)];
    if (!same)
        Fail("%s:%s at %04X in base %d: \"%s\" assembles to%s", from,
             Hex(expected, d.Length).c_str(), addr, Radix, line.c_str(),
             Hex(AsmWords, AsmCount).c_str());
}

} // namespace
} // namespace ravo::fuzz

using namespace ravo;
using namespace ravo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in(data, size);
    SetRadix(8 + in.Byte8() % 9);
    const Word addr = in.Word16();
    std::array<Word, 3> words;
    for (Word& w : words) w = in.Word16();
    const std::string_view text(reinterpret_cast<const char*>(in.Rest()), in.RestSize());

    CheckRoundTrip(words, addr, "words");

    if (AssembleAt(text, addr) && AsmCount > 0) {
        // Words the line did not give (a .word of an instruction with operands) come from the
        // input's words.
        std::array<Word, 3> assembled = words;
        std::copy_n(AsmWords.begin(), AsmCount, assembled.begin());
        CheckRoundTrip(assembled, addr, "text");
    }
    return 0;
}
