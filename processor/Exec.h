// Instruction handlers. Each works on the processor state, reaches its operands through the
// addressing procedures and returns 0, or the vector of the trap the step is to enter. The
// handlers live by family: ExecData (moves, arithmetic, logic, shifts), ExecFlow (branches, jumps,
// subroutines, traps, returns), ExecExtended (MUL, DIV, ASH, ASHC, XOR, floating group) and
// ExecControl (HALT, WAIT, RESET, condition codes, PSW moves, halt-mode instructions).
#pragma once

#include <cstdint>

#include "machine/Def.h"
#include "processor/Srcdst.h"

namespace ravo {

// Trap vectors handlers return.
inline constexpr Word VecIllegal = 0x0004;  // JMP or JSR to a register (octal 004)
inline constexpr Word VecReserved = 0x0008; // reserved instruction (octal 010)
inline constexpr Word VecTrace = 0x000C;    // trace trap and BPT (octal 014)
inline constexpr Word VecIot = 0x0010;      // IOT (octal 020)
inline constexpr Word VecEmt = 0x0018;      // EMT (octal 030)
inline constexpr Word VecTrap = 0x001C;     // TRAP (octal 034)

inline constexpr Word PswNZVC = PswN | PswZ | PswV | PswC;

// ---------------------------------------------------------------------------------------------
// Condition codes, shared by every family

// Handlers work out the codes they define and change PSW in one store where they can: the next
// instruction's codes wait for that store, so a chain of small updates would slow every step.

// A code when the condition holds, else nothing; without a branch.
constexpr Word CodeIf(Word code, bool condition) { return condition ? code : Word{0}; }

// N for a negative value, Z for zero. Word and byte results come in sign-extended, so N is their
// sign bit and Z means all their bits are 0.
constexpr Word NZCodes(std::int32_t value) {
    return static_cast<Word>(CodeIf(PswN, value < 0) | CodeIf(PswZ, value == 0));
}

// The codes in `defined` become `codes`; the others stay.
inline void SetCodes(Word defined, Word codes) { PSW.Put((PSW & ~WideWord{defined}) | codes); }

// Sets N for a negative value, or Z for zero; never clears.
inline void SetNZ(std::int32_t value) { PSW |= NZCodes(value); }

// Sets V when N and C differ as they stand (shifts and rotates); never clears.
inline void SetVFromNC() { PSW |= static_cast<Word>((((PSW >> 3) ^ PSW) & 1u) << 1); }

inline void ClearCodes(Word codes) { PSW &= static_cast<Word>(~codes); }
inline void SetCodeIf(Word code, bool condition) { PSW |= CodeIf(code, condition); }
inline bool CarrySet() { return PSW & PswC; }

// ---------------------------------------------------------------------------------------------
// Operand widths: what a word and a byte instruction differ in

struct WordOp {
    using T = Word;
    static constexpr Word Mask = 0xFFFE; // SizeMask
    static constexpr unsigned SignBit = 15;
    static constexpr unsigned Sign = 1u << SignBit;
    static T Get(const Byte* cell) { return GetWord(cell); }
    static void Put(Byte* cell, T v) { PutWord(cell, v); }
    static std::int32_t Signed(unsigned v) { return SignExtendWord(static_cast<Word>(v)); }
    // A register as an operand, and a value (of this width) stored into one.
    static unsigned OfRegister(unsigned r) { return Regs[r]; }
    static void IntoRegister(unsigned r, unsigned v) { Regs[r].Put(v); }
};

struct ByteOp {
    using T = Byte;
    static constexpr Word Mask = 0xFFFF;
    static constexpr unsigned SignBit = 7;
    static constexpr unsigned Sign = 1u << SignBit;
    static T Get(const Byte* cell) { return *cell; }
    static void Put(Byte* cell, T v) { *cell = v; } // a register keeps its high byte
    static std::int32_t Signed(unsigned v) { return SignExtendByte(static_cast<Byte>(v)); }
    // A register's low byte as an operand; a byte stored into a register keeps its high byte.
    static unsigned OfRegister(unsigned r) { return Regs[r] & 0xFFu; }
    static void IntoRegister(unsigned r, unsigned v) { Regs[r].Put((Regs[r] & 0xFF00u) | v); }
};

// N and Z of a result of the operand's width (no bits above it): the sign bit moved to N's place.
template <class S>
constexpr Word NZCodesOf(unsigned result) {
    return static_cast<Word>(((result >> (S::SignBit - 3)) & PswN) | CodeIf(PswZ, result == 0));
}

// C and V of a + b and of a - b, from the result computed on full unsigned ints: the bit above
// the operand's width is the carry (borrow) out; the signed overflow is a result whose sign
// differs from both operands' (add), or from a's where b's differs too (subtract).
template <class S>
constexpr Word AddCodes(unsigned a, unsigned b, unsigned sum) {
    const unsigned r = sum & (S::Sign * 2 - 1);
    const unsigned v = (((a ^ r) & (b ^ r)) >> S::SignBit) & 1u;
    return static_cast<Word>(((sum >> (S::SignBit + 1)) & 1u) | v << 1);
}

template <class S>
constexpr Word SubCodes(unsigned a, unsigned b, unsigned difference) {
    const unsigned r = difference & (S::Sign * 2 - 1);
    const unsigned v = (((a ^ b) & (a ^ r)) >> S::SignBit) & 1u;
    return static_cast<Word>(((difference >> (S::SignBit + 1)) & 1u) | v << 1);
}

// ---------------------------------------------------------------------------------------------
// Handlers, named as the instruction table places them

using Handler = Word (*)();

// Shared by every reserved or unimplemented opcode: changes nothing.
Word Reserved();

// Double-operand group, word and byte.
Word Mov();
Word Cmp();
Word Bit();
Word Bic();
Word Bis();
Word Add();
Word Sub();
Word Movb();
Word Cmpb();
Word Bitb();
Word Bicb();
Word Bisb();

// Single-operand group, word and byte.
Word Clr();
Word Com();
Word Inc();
Word Dec();
Word Neg();
Word Adc();
Word Sbc();
Word Tst();
Word Ror();
Word Rol();
Word Asr();
Word Asl();
Word Swab();
Word Sxt();
Word Clrb();
Word Comb();
Word Incb();
Word Decb();
Word Negb();
Word Adcb();
Word Sbcb();
Word Tstb();
Word Rorb();
Word Rolb();
Word Asrb();
Word Aslb();

// Program control.
Word Br();
Word Bne();
Word Beq();
Word Bge();
Word Blt();
Word Bgt();
Word Ble();
Word Bpl();
Word Bmi();
Word Bhi();
Word Blos();
Word Bvc();
Word Bvs();
Word Bcc();
Word Bcs();
Word Sob();
Word Jmp();
Word Jsr();
Word Rts();
Word Mark();
Word Emt();
Word Trap();
Word Bpt();
Word Iot();
Word Rti();
Word Rtt();

// The moves, arithmetic, logic, shifts and rotates above take a shortcut without calls when all
// their operands are registers, and jump to their full path otherwise: MovFull for Mov, and so on,
// for operands in any mode. The shortcut must do what the full path does; the instruction table
// pairs the two for the tests.
Word MovFull();
Word CmpFull();
Word BitFull();
Word BicFull();
Word BisFull();
Word AddFull();
Word SubFull();
Word MovbFull();
Word CmpbFull();
Word BitbFull();
Word BicbFull();
Word BisbFull();
Word ClrFull();
Word ComFull();
Word IncFull();
Word DecFull();
Word NegFull();
Word AdcFull();
Word SbcFull();
Word TstFull();
Word RorFull();
Word RolFull();
Word AsrFull();
Word AslFull();
Word SwabFull();
Word ClrbFull();
Word CombFull();
Word IncbFull();
Word DecbFull();
Word NegbFull();
Word AdcbFull();
Word SbcbFull();
Word TstbFull();
Word RorbFull();
Word RolbFull();
Word AsrbFull();
Word AslbFull();

// Extended instructions.
Word Mul();
Word Div();
Word Ash();
Word Ashc();
Word Xor();
Word Floating();

// Processor control and halt mode.
Word Halt();
Word Wait();
Word ResetInstr();
Word ClearCodesInstr();
Word SetCodesInstr();
Word Mtps();
Word Mfps();
Word Go();
Word Step();
Word Rsel();
Word Mfus();
Word Rcpc();
Word Rcps();
Word Mtus();
Word Wcpc();
Word Wcps();

} // namespace ravo
