// The debugger's assembler language: the disassembler, which turns machine words into lower-case
// PDP-11 assembler text in Radix, and the line assembler, which turns such a line back into
// words. Both directions take the names and operand forms of the instruction table. Also the
// debugger's two memory operations, which go through the bus like the processor's accesses.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "machine/Def.h"
#include "machine/SysCon.h"
#include "machine/Types.h"
#include "processor/InstrTable.h"

namespace ravo {

// ---------------------------------------------------------------------------------------------
// Tables: the instructions' names and operand forms are in InstrTable (processor/InstrTable.h).

struct RegisterRow {
    std::string_view Name;
    Byte Number;
};

// The register names the disassembler writes (rows 0-7), then further names the assembler takes.
inline constexpr std::array<RegisterRow, 10> RegisterTable = {{
    {"r0", 0},
    {"r1", 1},
    {"r2", 2},
    {"r3", 3},
    {"r4", 4},
    {"r5", 5},
    {"sp", 6},
    {"pc", 7},
    {"r6", 6},
    {"r7", 7},
}};

// ---------------------------------------------------------------------------------------------
// The debugger's memory operations

// The word the bus reads at BusAddr (with the device's read side effects); BusAddr moves on by 2.
Word FetchWord();

// Stores w where a read at BusAddr lands, if that is RAM, ROM or a device cell (so ROM changes
// where it is visible), never into the unmapped cell; BusAddr moves on by 2 in every case.
void StoreWord(Word w);

// What a processor read at a would see, taken from storage without a bus access, so that no
// device notices: device registers show as 0xFF bytes. The history and the trace read the words
// after an instruction this way.
Byte PeekByte(Word a);
Word PeekWordAnywhere(Word a);
// Both bytes in RAM that the processor may read (CanRead and InRam hold for a when they hold for
// a + 1) are read straight; anything else byte by byte.
inline Word PeekWord(Word a) {
    const unsigned r = ReadSelect(MapCtl);
    const unsigned high = a + 1u;
    if (r < 4 && high <= ReadLimit[r] && high <= RamTop)
        return static_cast<Word>(Ram[a] | Ram[high] << 8);
    return PeekWordAnywhere(a);
}

// ---------------------------------------------------------------------------------------------
// Disassembler

// LookupOpcode (InstrTable.h) gives a word's row.

// The row's name, followed by suffix for the rows with a byte form.
std::string MnemonicText(int row, char suffix);

// The byte-form suffix of an instruction word: "b" when bit 15 is set, otherwise a space.
constexpr char ByteSuffix(Word w) { return (w & 0x8000) ? 'b' : ' '; }

// The operands of w by the row's format. Extension words come from FetchWord; branch and
// PC-relative targets count from BusAddr.
std::string OperandText(int row, Word w);

// One operand of a 6-bit specifier (mode in bits 3-5, register in 0-2), fetching its extension
// word where the mode has one.
std::string SpecText(Word specifier);

// The name of register r & 7.
std::string_view RegisterName(unsigned r);

// "c", "v", "z", "n" for bits 0 to 3, in that order.
std::string ConditionLetters(Word bits);

// One disassembled instruction.
struct Disassembly {
    std::string Mnemonic; // as MnemonicText writes it, byte suffix included
    std::string Operands;
    int Length; // in words, 1 to 3
};

// A hook for names: when set, an operand that is an address (a branch or jump target, a
// PC-relative operand, an absolute "@#" one) shows the name it returns instead of the number,
// unless it returns null. Immediates and index words stay numbers. Null by default, so that the
// text is the plain one; Symbols.h sets it while the names switch is on.
using AddressNamer = const char* (*)(Word address);
inline AddressNamer DisNameOf = nullptr;

// How the disassembler writes the numbers of operands (immediates, index words, addresses
// without a name, mark and trap numbers), when set; unset, WordToText in Radix. A tool that
// writes source for an assembler gives its own style.
using NumberWriter = std::string (*)(Word value);
inline NumberWriter DisNumberText = nullptr;

// The instruction at BusAddr, read through the bus; BusAddr is left at the next instruction.
Disassembly DisassembleNext();

// The instruction held in words (instruction word first, then up to two extension words) as if
// it stood at addr. Touches neither the bus nor BusAddr, for listings and traces that must not
// disturb the devices; words it does not need are not looked at.
Disassembly DisassembleWords(Word addr, const std::array<Word, 3>& words);

// The same text written into the caller's buffers, without allocating (unless DisNumberText
// does): for the trace, which writes a line a step. Operands longer than the buffer (long names)
// are cut at its size.
struct DisassemblyText {
    char Mnemonic[8];
    char Operands[192];
    std::size_t MnemonicSize;
    std::size_t OperandsSize;
    int Length; // in words, 1 to 3

    std::string_view MnemonicView() const { return {Mnemonic, MnemonicSize}; }
    std::string_view OperandsView() const { return {Operands, OperandsSize}; }
};
void DisassembleWords(Word addr, const std::array<Word, 3>& words, DisassemblyText& text);

// ---------------------------------------------------------------------------------------------
// Line assembler
//
// Assemble reads AsmText as if its words were to be stored at BusAddr (which it leaves as it
// is). Afterwards AsmPos is 0 on success, with AsmCount words in AsmWords; otherwise it is the
// 1-based position of the character that was not accepted (length + 1 when the line ended too
// early), and the words must not be stored.

inline constexpr std::size_t AsmTextMax = 64;

inline std::string AsmText;
inline int AsmPos;                   // 1-based position of the next character to examine
inline std::array<Word, 3> AsmWords; // the instruction word, then its extension words
inline int AsmCount; // while parsing, the slot of the next extension word; then the word count

// AsmText = line, cut to AsmTextMax characters.
void SetAsmText(std::string_view line);

void Assemble();

// The steps of Assemble, for tools that read more than one line. Each works on AsmText at
// AsmPos and advances AsmPos only over what it accepts.

// Skips spaces; true if there was at least one.
bool SkipSpaces();

// Accepts c exactly.
bool MatchChar(char c);

// Spaces, a comma, spaces.
bool MatchComma();

// Accepts name if the text goes on with it, compared in lower case.
bool MatchName(std::string_view name);

// The first row of table (InstrTable, RegisterTable) whose name MatchName accepts, or -1.
template <class Row, std::size_t N>
int FindName(const std::array<Row, N>& table) {
    for (std::size_t row = 0; row < N; ++row)
        if (MatchName(table[row].Name)) return static_cast<int>(row);
    return -1;
}

// Reads digits of Radix into AsmWords[AsmCount] (modulo 65536; 0 when there are none) and
// returns how many there were.
int ParseDigits();

// One operand: its 6-bit specifier, or -1. Index, immediate and PC-relative words go into
// AsmWords[AsmCount] and are counted.
int ParseOperand();

// Two hooks for a tool that reads a richer language through these steps (the file assembler,
// with its expressions and symbols). The debugger leaves both empty and reads exactly its own
// syntax.
//
// AsmReadNumber, when set, reads every number the steps ask for in place of the digits of
// Radix: it puts the value into AsmWords[AsmCount], moves AsmPos past what it read and returns
// false when no number stands at AsmPos. outOfRange tells that the value lies outside
// 0..0xFFFF, which fails the small operands (priority, mark and trap numbers). With the hook
// set, a "-" or "(" that does not open a register form ("-(r)", "(r)") is read as the start of
// a number, so that "-2(r5)" and "(a+b)(r1)" are index forms.
//
// AsmNameEnds, when set, is asked after a register name has been matched, with AsmPos just past
// it, whether the name ends there; when it does not, the name is no register ("spin" is a
// symbol, not "sp" followed by "in").
using AsmNumberReader = bool (*)(bool& outOfRange);
using AsmNameEndTest = bool (*)();
inline AsmNumberReader AsmReadNumber = nullptr;
inline AsmNameEndTest AsmNameEnds = nullptr;

// AsmReadName, when set (and AsmReadNumber is not), is asked first wherever the debugger's line
// assembler reads a number: when a name it knows starts text, it gives the name's value and
// length and the name stands for the number. Symbols.h sets it while the names switch is on.
using AsmNameReader = bool (*)(std::string_view text, Word& value, std::size_t& length);
inline AsmNameReader AsmReadName = nullptr;

} // namespace ravo
