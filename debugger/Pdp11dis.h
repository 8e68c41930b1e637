// The debugger's assembler language: the disassembler, which turns machine words into lower-case
// PDP-11 assembler text in Radix, and the line assembler, which turns such a line back into
// words. One table of mnemonics drives both directions. Also the debugger's two memory
// operations, which go through the bus like the processor's accesses.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "machine/Types.h"

namespace ravo {

// ---------------------------------------------------------------------------------------------
// Tables

// How the operands of a table row are written and read.
enum OperandFormat : Byte {
    FmtIllegal = 0,     // "illop": no operands; never assembled
    FmtNone = 1,        // no operands
    FmtReg = 2,         // register in bits 0-2
    FmtDouble = 3,      // src,dst (bits 6-11, 0-5), with byte form
    FmtAddSub = 4,      // src,dst, word only
    FmtSingle = 5,      // dst, with byte form
    FmtSingleWord = 6,  // dst, word only
    FmtRegDst = 7,      // register (bits 6-8),dst
    FmtSrcReg = 8,      // src,register (bits 6-8)
    FmtBranch = 9,      // branch target: signed word offset in bits 0-7
    FmtSob = 10,        // register,loop target: backward word offset in bits 0-5
    FmtPriority = 11,   // 0..7 in bits 0-2, written as one digit in every base
    FmtMark = 12,       // 0..63 in bits 0-5
    FmtTrap = 13,       // 0..255 in bits 0-7
    FmtConditions = 14, // condition letters of bits 0-3
    FmtWord = 15,       // a number that replaces the whole word; only assembled
};

// A word w belongs to a row when (w & Mask) == Value. In RegisterTable, Value is the register
// number and Mask and Format are unused.
struct OpcodeRow {
    Word Mask;
    Word Value;
    std::string_view Name;
    OperandFormat Format;
};

// The disassembler takes the first row a word matches, the assembler the first row whose name
// begins the text; so the order matters:
// - the single- and double-operand rows leave bit 15 out of the mask, so one row covers the word
//   and the byte instruction;
// - "go" and "step" name several words, and their exact-word rows come first so that the
//   assembler writes 0x000A and 0x000E; "bhis" and "blo" share their words with "bcc" and
//   "bcs", which the disassembler shows;
// - "ashc", "bhis" and "blos" stand before "ash", "bhi" and "blo", their prefixes;
// - the "illop" rows catch what an instruction range leaves undefined, and row 88 matches every
//   word that no earlier row takes; ".word" can never match and is there for the assembler.
// Opcodes in the comments are octal.
inline constexpr std::array<OpcodeRow, 90> MnemonicTable = {{
    {0xFFFF, 0x0000, "halt", FmtNone},        // 000000
    {0xFFFF, 0x0001, "wait", FmtNone},        // 000001
    {0xFFFF, 0x0002, "rti", FmtNone},         // 000002
    {0xFFFF, 0x0003, "bpt", FmtNone},         // 000003
    {0xFFFF, 0x0004, "iot", FmtNone},         // 000004
    {0xFFFF, 0x0005, "reset", FmtNone},       // 000005
    {0xFFFF, 0x0006, "rtt", FmtNone},         // 000006
    {0xFFFF, 0x000A, "go", FmtNone},          // 000012
    {0xFFFC, 0x0008, "go", FmtNone},          // 000010-000013
    {0xFFFF, 0x000E, "step", FmtNone},        // 000016
    {0xFFFC, 0x000C, "step", FmtNone},        // 000014-000017
    {0xFFF7, 0x0010, "rsel", FmtNone},        // 000020, 000030
    {0xFFFF, 0x0011, "mfus", FmtNone},        // 000021
    {0xFFFE, 0x0012, "rcpc", FmtNone},        // 000022-000023
    {0xFFFC, 0x0014, "rcps", FmtNone},        // 000024-000027
    {0xFFFF, 0x0019, "mtus", FmtNone},        // 000031
    {0xFFFE, 0x001A, "wcpc", FmtNone},        // 000032-000033
    {0xFFFC, 0x001C, "wcps", FmtNone},        // 000034-000037
    {0xFFE0, 0x0000, "illop", FmtIllegal},    // 000000-000037
    {0xFFC0, 0x0040, "jmp", FmtSingleWord},   // 0001DD
    {0xFFF8, 0x0080, "rts", FmtReg},          // 00020R
    {0xFFF0, 0x0088, "illop", FmtIllegal},    // 000210-000217
    {0xFFF8, 0x0098, "spl", FmtPriority},     // 00023N
    {0xFFFF, 0x00A0, "nop", FmtNone},         // 000240
    {0xFFFF, 0x00A1, "clc", FmtNone},         // 000241
    {0xFFF0, 0x00A0, "clear", FmtConditions}, // 000240-000257
    {0xFFFF, 0x00B1, "sec", FmtNone},         // 000261
    {0xFFF0, 0x00B0, "set", FmtConditions},   // 000260-000277
    {0xFFC0, 0x00C0, "swab", FmtSingleWord},  // 0003DD
    {0xFF00, 0x0100, "br", FmtBranch},        // 000400
    {0xFF00, 0x0200, "bne", FmtBranch},       // 001000
    {0xFF00, 0x0300, "beq", FmtBranch},       // 001400
    {0xFF00, 0x0400, "bge", FmtBranch},       // 002000
    {0xFF00, 0x0500, "blt", FmtBranch},       // 002400
    {0xFF00, 0x0600, "bgt", FmtBranch},       // 003000
    {0xFF00, 0x0700, "ble", FmtBranch},       // 003400
    {0xFE00, 0x0800, "jsr", FmtRegDst},       // 004RDD
    {0x7FC0, 0x0A00, "clr", FmtSingle},       // 0050DD, 1050DD
    {0x7FC0, 0x0A40, "com", FmtSingle},       // 0051DD
    {0x7FC0, 0x0A80, "inc", FmtSingle},       // 0052DD
    {0x7FC0, 0x0AC0, "dec", FmtSingle},       // 0053DD
    {0x7FC0, 0x0B00, "neg", FmtSingle},       // 0054DD
    {0x7FC0, 0x0B40, "adc", FmtSingle},       // 0055DD
    {0x7FC0, 0x0B80, "sbc", FmtSingle},       // 0056DD
    {0x7FC0, 0x0BC0, "tst", FmtSingle},       // 0057DD
    {0x7FC0, 0x0C00, "ror", FmtSingle},       // 0060DD
    {0x7FC0, 0x0C40, "rol", FmtSingle},       // 0061DD
    {0x7FC0, 0x0C80, "asr", FmtSingle},       // 0062DD
    {0x7FC0, 0x0CC0, "asl", FmtSingle},       // 0063DD
    {0xFFC0, 0x0D00, "mark", FmtMark},        // 0064NN
    {0xFFC0, 0x0D40, "mfpi", FmtSingleWord},  // 0065SS
    {0xFFC0, 0x0D80, "mtpi", FmtSingleWord},  // 0066DD
    {0xFFC0, 0x0DC0, "sxt", FmtSingleWord},   // 0067DD
    {0xFE00, 0x0E00, "illop", FmtIllegal},    // 007000-007777
    {0x7000, 0x1000, "mov", FmtDouble},       // 01SSDD, 11SSDD
    {0x7000, 0x2000, "cmp", FmtDouble},       // 02SSDD
    {0x7000, 0x3000, "bit", FmtDouble},       // 03SSDD
    {0x7000, 0x4000, "bic", FmtDouble},       // 04SSDD
    {0x7000, 0x5000, "bis", FmtDouble},       // 05SSDD
    {0xF000, 0x6000, "add", FmtAddSub},       // 06SSDD
    {0xF000, 0xE000, "sub", FmtAddSub},       // 16SSDD
    {0xFE00, 0x7000, "mul", FmtSrcReg},       // 070RSS
    {0xFE00, 0x7200, "div", FmtSrcReg},       // 071RSS
    {0xFE00, 0x7600, "ashc", FmtSrcReg},      // 073RSS
    {0xFE00, 0x7400, "ash", FmtSrcReg},       // 072RSS
    {0xFE00, 0x7800, "xor", FmtRegDst},       // 074RDD
    {0xFFF8, 0x7A00, "fadd", FmtReg},         // 07500R
    {0xFFF8, 0x7A08, "fsub", FmtReg},         // 07501R
    {0xFFF8, 0x7A10, "fmul", FmtReg},         // 07502R
    {0xFFF8, 0x7A18, "fdiv", FmtReg},         // 07503R
    {0xFE00, 0x7E00, "sob", FmtSob},          // 077RNN
    {0xF800, 0x7800, "illop", FmtIllegal},    // 074000-077777
    {0xFF00, 0x8000, "bpl", FmtBranch},       // 100000
    {0xFF00, 0x8100, "bmi", FmtBranch},       // 100400
    {0xFF00, 0x8600, "bcc", FmtBranch},       // 103000
    {0xFF00, 0x8600, "bhis", FmtBranch},      // 103000
    {0xFF00, 0x8200, "bhi", FmtBranch},       // 101000
    {0xFF00, 0x8300, "blos", FmtBranch},      // 101400
    {0xFF00, 0x8400, "bvc", FmtBranch},       // 102000
    {0xFF00, 0x8500, "bvs", FmtBranch},       // 102400
    {0xFF00, 0x8700, "bcs", FmtBranch},       // 103400
    {0xFF00, 0x8700, "blo", FmtBranch},       // 103400
    {0xFF00, 0x8800, "emt", FmtTrap},         // 104000
    {0xFF00, 0x8900, "trap", FmtTrap},        // 104400
    {0xFFC0, 0x8D00, "mtps", FmtSingleWord},  // 1064SS
    {0xFFC0, 0x8D40, "mfpd", FmtSingleWord},  // 1065SS
    {0xFFC0, 0x8D80, "mtpd", FmtSingleWord},  // 1066DD
    {0xFFC0, 0x8DC0, "mfps", FmtSingleWord},  // 1067DD
    {0x0000, 0x0000, "illop", FmtIllegal},    // everything else
    {0x0000, 0xFFFF, ".word", FmtWord},       // never matches
}};

// The register names the disassembler writes (rows 0-7), then further names the assembler takes.
inline constexpr std::array<OpcodeRow, 10> RegisterTable = {{
    {0xFFFF, 0, "r0", FmtNone},
    {0xFFFF, 1, "r1", FmtNone},
    {0xFFFF, 2, "r2", FmtNone},
    {0xFFFF, 3, "r3", FmtNone},
    {0xFFFF, 4, "r4", FmtNone},
    {0xFFFF, 5, "r5", FmtNone},
    {0xFFFF, 6, "sp", FmtNone},
    {0xFFFF, 7, "pc", FmtNone},
    {0xFFFF, 6, "r6", FmtNone},
    {0xFFFF, 7, "r7", FmtNone},
}};

// ---------------------------------------------------------------------------------------------
// The debugger's memory operations

// The word the bus reads at BusAddr (with the device's read side effects); BusAddr moves on by 2.
Word FetchWord();

// Stores w where a read at BusAddr lands, if that is RAM, ROM or a device cell (so ROM changes
// where it is visible), never into the unmapped cell; BusAddr moves on by 2 in every case.
void StoreWord(Word w);

// ---------------------------------------------------------------------------------------------
// Disassembler

// The first MnemonicTable row that w matches, 0..88.
int LookupOpcode(Word w);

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

// The instruction at BusAddr, read through the bus; BusAddr is left at the next instruction.
Disassembly DisassembleNext();

// The instruction held in words (instruction word first, then up to two extension words) as if
// it stood at addr. Touches neither the bus nor BusAddr, for listings and traces that must not
// disturb the devices; words it does not need are not looked at.
Disassembly DisassembleWords(Word addr, const std::array<Word, 3>& words);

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

// The first of table rows 0..last whose name MatchName accepts, or -1.
int FindName(std::span<const OpcodeRow> table, int last);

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

} // namespace ravo
