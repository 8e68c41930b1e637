// The instruction table: one row per mnemonic with its opcode bits, how its operands are written
// and the handlers that run it. The dispatch tables (Decoder.cpp) are built from it at compile
// time; the disassembler and the line assembler (debugger/Pdp11dis) read their names and operand
// forms from it. A new instruction is its row and its handler.
#pragma once

#include <array>
#include <string_view>

#include "machine/Types.h"
#include "processor/Exec.h"

namespace ravo {

// How the operands of a row are written and read.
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

// A row with a byte form covers both: bit 15 set is the byte instruction, written with a "b".
constexpr bool HasByteForm(OperandFormat f) { return f == FmtDouble || f == FmtSingle; }

// The largest number of the formats that take one in the low bits of the word.
constexpr Word NumberLimit(OperandFormat f) {
    return f == FmtPriority ? 7 : f == FmtMark ? 63 : 255;
}

// A word w belongs to a row when (w & Mask) == Value; it runs Exec, or ByteExec where the row
// has a byte form and bit 15 is set. Full and ByteFull are their full operand paths (MovFull and
// the others) where they have a register shortcut.
struct InstrRow {
    Word Mask;
    Word Value;
    std::string_view Name;
    OperandFormat Format;
    Handler Exec = nullptr;
    Handler ByteExec = nullptr;
    Handler Full = nullptr;
    Handler ByteFull = nullptr;
};

// A word's row is the first it matches; the assembler takes the first row whose name begins the
// text. So the order matters:
// - the single- and double-operand rows leave bit 15 out of the mask, so one row covers the word
//   and the byte instruction;
// - "go" and "step" name several words, and their exact-word rows come first so that the
//   assembler writes 0x000A and 0x000E; "bhis" and "blo" share their words with "bcc" and
//   "bcs", which the disassembler shows;
// - "ashc", "bhis" and "blos" stand before "ash", "bhi" and "blo", their prefixes;
// - the "illop" rows catch what an instruction range leaves undefined, and CatchAllRow matches
//   every word that no earlier row takes; ".word" can never match and is there for the assembler.
// The dispatch tables give each of their places the handler of its first word, so the rows must
// not split a place (a high byte, a low byte of 0x00xx, a member of a single-operand group):
// the rest of 0x7A00..0x7AFF is no instruction but goes to the floating handler, which turns it
// away. Names this processor does not run (spl, mfpi, mtpi, mfpd, mtpd) are shown and assembled,
// but run as reserved instructions. Opcodes in the comments are octal.
inline constexpr std::array<InstrRow, 91> InstrTable = {{
    {0xFFFF, 0x0000, "halt", FmtNone, &Halt},                             // 000000
    {0xFFFF, 0x0001, "wait", FmtNone, &Wait},                             // 000001
    {0xFFFF, 0x0002, "rti", FmtNone, &Rti},                               // 000002
    {0xFFFF, 0x0003, "bpt", FmtNone, &Bpt},                               // 000003
    {0xFFFF, 0x0004, "iot", FmtNone, &Iot},                               // 000004
    {0xFFFF, 0x0005, "reset", FmtNone, &ResetInstr},                      // 000005
    {0xFFFF, 0x0006, "rtt", FmtNone, &Rtt},                               // 000006
    {0xFFFF, 0x000A, "go", FmtNone, &Go},                                 // 000012
    {0xFFFC, 0x0008, "go", FmtNone, &Go},                                 // 000010-000013
    {0xFFFF, 0x000E, "step", FmtNone, &Step},                             // 000016
    {0xFFFC, 0x000C, "step", FmtNone, &Step},                             // 000014-000017
    {0xFFF7, 0x0010, "rsel", FmtNone, &Rsel},                             // 000020, 000030
    {0xFFFF, 0x0011, "mfus", FmtNone, &Mfus},                             // 000021
    {0xFFFE, 0x0012, "rcpc", FmtNone, &Rcpc},                             // 000022-000023
    {0xFFFC, 0x0014, "rcps", FmtNone, &Rcps},                             // 000024-000027
    {0xFFFF, 0x0019, "mtus", FmtNone, &Mtus},                             // 000031
    {0xFFFE, 0x001A, "wcpc", FmtNone, &Wcpc},                             // 000032-000033
    {0xFFFC, 0x001C, "wcps", FmtNone, &Wcps},                             // 000034-000037
    {0xFFE0, 0x0000, "illop", FmtIllegal, &Reserved},                     // 000000-000037
    {0xFFC0, 0x0040, "jmp", FmtSingleWord, &Jmp},                         // 0001DD
    {0xFFF8, 0x0080, "rts", FmtReg, &Rts},                                // 00020R
    {0xFFF0, 0x0088, "illop", FmtIllegal, &Reserved},                     // 000210-000217
    {0xFFF8, 0x0098, "spl", FmtPriority, &Reserved},                      // 00023N
    {0xFFFF, 0x00A0, "nop", FmtNone, &ClearCodesInstr},                   // 000240
    {0xFFFF, 0x00A1, "clc", FmtNone, &ClearCodesInstr},                   // 000241
    {0xFFF0, 0x00A0, "clear", FmtConditions, &ClearCodesInstr},           // 000240-000257
    {0xFFFF, 0x00B1, "sec", FmtNone, &SetCodesInstr},                     // 000261
    {0xFFF0, 0x00B0, "set", FmtConditions, &SetCodesInstr},               // 000260-000277
    {0xFFC0, 0x00C0, "swab", FmtSingleWord, &Swab, nullptr, &SwabFull},   // 0003DD
    {0xFF00, 0x0100, "br", FmtBranch, &Br},                               // 000400
    {0xFF00, 0x0200, "bne", FmtBranch, &Bne},                             // 001000
    {0xFF00, 0x0300, "beq", FmtBranch, &Beq},                             // 001400
    {0xFF00, 0x0400, "bge", FmtBranch, &Bge},                             // 002000
    {0xFF00, 0x0500, "blt", FmtBranch, &Blt},                             // 002400
    {0xFF00, 0x0600, "bgt", FmtBranch, &Bgt},                             // 003000
    {0xFF00, 0x0700, "ble", FmtBranch, &Ble},                             // 003400
    {0xFE00, 0x0800, "jsr", FmtRegDst, &Jsr},                             // 004RDD
    {0x7FC0, 0x0A00, "clr", FmtSingle, &Clr, &Clrb, &ClrFull, &ClrbFull}, // 0050DD, 1050DD
    {0x7FC0, 0x0A40, "com", FmtSingle, &Com, &Comb, &ComFull, &CombFull}, // 0051DD
    {0x7FC0, 0x0A80, "inc", FmtSingle, &Inc, &Incb, &IncFull, &IncbFull}, // 0052DD
    {0x7FC0, 0x0AC0, "dec", FmtSingle, &Dec, &Decb, &DecFull, &DecbFull}, // 0053DD
    {0x7FC0, 0x0B00, "neg", FmtSingle, &Neg, &Negb, &NegFull, &NegbFull}, // 0054DD
    {0x7FC0, 0x0B40, "adc", FmtSingle, &Adc, &Adcb, &AdcFull, &AdcbFull}, // 0055DD
    {0x7FC0, 0x0B80, "sbc", FmtSingle, &Sbc, &Sbcb, &SbcFull, &SbcbFull}, // 0056DD
    {0x7FC0, 0x0BC0, "tst", FmtSingle, &Tst, &Tstb, &TstFull, &TstbFull}, // 0057DD
    {0x7FC0, 0x0C00, "ror", FmtSingle, &Ror, &Rorb, &RorFull, &RorbFull}, // 0060DD
    {0x7FC0, 0x0C40, "rol", FmtSingle, &Rol, &Rolb, &RolFull, &RolbFull}, // 0061DD
    {0x7FC0, 0x0C80, "asr", FmtSingle, &Asr, &Asrb, &AsrFull, &AsrbFull}, // 0062DD
    {0x7FC0, 0x0CC0, "asl", FmtSingle, &Asl, &Aslb, &AslFull, &AslbFull}, // 0063DD
    {0xFFC0, 0x0D00, "mark", FmtMark, &Mark},                             // 0064NN
    {0xFFC0, 0x0D40, "mfpi", FmtSingleWord, &Reserved},                   // 0065SS
    {0xFFC0, 0x0D80, "mtpi", FmtSingleWord, &Reserved},                   // 0066DD
    {0xFFC0, 0x0DC0, "sxt", FmtSingleWord, &Sxt},                         // 0067DD
    {0xFE00, 0x0E00, "illop", FmtIllegal, &Reserved},                     // 007000-007777
    {0x7000, 0x1000, "mov", FmtDouble, &Mov, &Movb, &MovFull, &MovbFull}, // 01SSDD, 11SSDD
    {0x7000, 0x2000, "cmp", FmtDouble, &Cmp, &Cmpb, &CmpFull, &CmpbFull}, // 02SSDD
    {0x7000, 0x3000, "bit", FmtDouble, &Bit, &Bitb, &BitFull, &BitbFull}, // 03SSDD
    {0x7000, 0x4000, "bic", FmtDouble, &Bic, &Bicb, &BicFull, &BicbFull}, // 04SSDD
    {0x7000, 0x5000, "bis", FmtDouble, &Bis, &Bisb, &BisFull, &BisbFull}, // 05SSDD
    {0xF000, 0x6000, "add", FmtAddSub, &Add, nullptr, &AddFull},          // 06SSDD
    {0xF000, 0xE000, "sub", FmtAddSub, &Sub, nullptr, &SubFull},          // 16SSDD
    {0xFE00, 0x7000, "mul", FmtSrcReg, &Mul},                             // 070RSS
    {0xFE00, 0x7200, "div", FmtSrcReg, &Div},                             // 071RSS
    {0xFE00, 0x7600, "ashc", FmtSrcReg, &Ashc},                           // 073RSS
    {0xFE00, 0x7400, "ash", FmtSrcReg, &Ash},                             // 072RSS
    {0xFE00, 0x7800, "xor", FmtRegDst, &Xor},                             // 074RDD
    {0xFFF8, 0x7A00, "fadd", FmtReg, &Floating},                          // 07500R
    {0xFFF8, 0x7A08, "fsub", FmtReg, &Floating},                          // 07501R
    {0xFFF8, 0x7A10, "fmul", FmtReg, &Floating},                          // 07502R
    {0xFFF8, 0x7A18, "fdiv", FmtReg, &Floating},                          // 07503R
    {0xFF00, 0x7A00, "illop", FmtIllegal, &Floating},                     // 075040-075377
    {0xFE00, 0x7E00, "sob", FmtSob, &Sob},                                // 077RNN
    {0xF800, 0x7800, "illop", FmtIllegal, &Reserved},                     // 074000-077777
    {0xFF00, 0x8000, "bpl", FmtBranch, &Bpl},                             // 100000
    {0xFF00, 0x8100, "bmi", FmtBranch, &Bmi},                             // 100400
    {0xFF00, 0x8600, "bcc", FmtBranch, &Bcc},                             // 103000
    {0xFF00, 0x8600, "bhis", FmtBranch, &Bcc},                            // 103000
    {0xFF00, 0x8200, "bhi", FmtBranch, &Bhi},                             // 101000
    {0xFF00, 0x8300, "blos", FmtBranch, &Blos},                           // 101400
    {0xFF00, 0x8400, "bvc", FmtBranch, &Bvc},                             // 102000
    {0xFF00, 0x8500, "bvs", FmtBranch, &Bvs},                             // 102400
    {0xFF00, 0x8700, "bcs", FmtBranch, &Bcs},                             // 103400
    {0xFF00, 0x8700, "blo", FmtBranch, &Bcs},                             // 103400
    {0xFF00, 0x8800, "emt", FmtTrap, &Emt},                               // 104000
    {0xFF00, 0x8900, "trap", FmtTrap, &Trap},                             // 104400
    {0xFFC0, 0x8D00, "mtps", FmtSingleWord, &Mtps},                       // 1064SS
    {0xFFC0, 0x8D40, "mfpd", FmtSingleWord, &Reserved},                   // 1065SS
    {0xFFC0, 0x8D80, "mtpd", FmtSingleWord, &Reserved},                   // 1066DD
    {0xFFC0, 0x8DC0, "mfps", FmtSingleWord, &Mfps},                       // 1067DD
    {0x0000, 0x0000, "illop", FmtIllegal, &Reserved},                     // everything else
    {0x0000, 0xFFFF, ".word", FmtWord},                                   // never matches
}};

inline constexpr int CatchAllRow = static_cast<int>(InstrTable.size()) - 2;
static_assert(InstrTable[CatchAllRow].Mask == 0 && InstrTable[CatchAllRow].Value == 0,
              "the lookup stops at the row that takes every word");

// The row of w: the first it matches.
constexpr int LookupOpcode(Word w) {
    int row = 0;
    while ((w & InstrTable[static_cast<std::size_t>(row)].Mask) !=
           InstrTable[static_cast<std::size_t>(row)].Value)
        ++row;
    return row;
}

// The handler that runs w.
constexpr Handler HandlerOf(Word w) {
    const InstrRow& row = InstrTable[static_cast<std::size_t>(LookupOpcode(w))];
    // By the format, not by testing ByteExec: a function's address is no constant to compare with
    // nullptr where the sanitizers are on.
    return (w & 0x8000) && HasByteForm(row.Format) ? row.ByteExec : row.Exec;
}

// The full operand path of a handler with a register shortcut, or nullptr.
constexpr Handler FullOperandPath(Handler handler) {
    for (const InstrRow& row : InstrTable) {
        if (row.Full && row.Exec == handler) return row.Full;
        if (row.ByteFull && row.ByteExec == handler) return row.ByteFull;
    }
    return nullptr;
}

} // namespace ravo
