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
constexpr WideWord CodeIf(Word code, bool condition) { return condition ? code : WideWord{0}; }

// N for a negative value, Z for zero. Word and byte results come in sign-extended, so N is their
// sign bit and Z means all their bits are 0.
constexpr WideWord NZCodes(std::int32_t value) {
    return CodeIf(PswN, value < 0) | CodeIf(PswZ, value == 0);
}

// The codes in `defined` become `codes`; the others stay.
inline void SetCodes(Word defined, WideWord codes) { PSW.Put((PSW & ~WideWord{defined}) | codes); }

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
    static void WriteAt(WideWord a, unsigned v) { WriteWordAt(a, static_cast<Word>(v)); }
    static T ReadAt(WideWord a) { return ReadWordAt(a); }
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
    static void WriteAt(WideWord a, unsigned v) { WriteByteAt(a, static_cast<Byte>(v)); }
    static T ReadAt(WideWord a) { return ReadByteAt(a); }
    static void Put(Byte* cell, T v) { *cell = v; } // a register keeps its high byte
    static std::int32_t Signed(unsigned v) { return SignExtendByte(static_cast<Byte>(v)); }
    // A register's low byte as an operand; a byte stored into a register keeps its high byte.
    static unsigned OfRegister(unsigned r) { return Regs[r] & 0xFFu; }
    static void IntoRegister(unsigned r, unsigned v) { Regs[r].Put((Regs[r] & 0xFF00u) | v); }
};

// N and Z of a result of the operand's width (no bits above it): the sign bit moved to N's place,
// and Z from result - 1, whose top bits are set only where the result is 0.
template <class S>
constexpr WideWord NZCodesOf(unsigned result) {
    return ((result >> (S::SignBit - 3)) & PswN) | (((result - 1) >> 29) & PswZ);
}

// C and V of a + b and of a - b for a and b of the operand's width, from the result computed on
// full unsigned ints: the carry out is the one bit a sum can have above the width, the borrow a
// difference that wrapped below 0 (its top bit); the signed overflow is a result whose sign
// differs from both operands' (add), or from a's where b's differs too (subtract), the sign bit
// moved to V's place.
template <class S>
constexpr WideWord AddCodes(unsigned a, unsigned b, unsigned sum) {
    const unsigned r = sum & (S::Sign * 2 - 1);
    return (sum >> (S::SignBit + 1)) | ((((a ^ r) & (b ^ r)) >> (S::SignBit - 1)) & PswV);
}

template <class S>
constexpr WideWord SubCodes(unsigned a, unsigned b, unsigned difference) {
    const unsigned r = difference & (S::Sign * 2 - 1);
    return (difference >> 31) | ((((a ^ b) & (a ^ r)) >> (S::SignBit - 1)) & PswV);
}

// ---------------------------------------------------------------------------------------------
// Handlers, named as the instruction table places them

// The vector comes back in a full WideWord, which the step tests as it is.
using Handler = WideWord (*)();

// Shared by every reserved or unimplemented opcode: changes nothing.
WideWord Reserved();

// Double-operand group, word and byte.
WideWord Mov();
WideWord Cmp();
WideWord Bit();
WideWord Bic();
WideWord Bis();
WideWord Add();
WideWord Sub();
WideWord Movb();
WideWord Cmpb();
WideWord Bitb();
WideWord Bicb();
WideWord Bisb();

// Single-operand group, word and byte.
WideWord Clr();
WideWord Com();
WideWord Inc();
WideWord Dec();
WideWord Neg();
WideWord Adc();
WideWord Sbc();
WideWord Tst();
WideWord Ror();
WideWord Rol();
WideWord Asr();
WideWord Asl();
WideWord Swab();
WideWord Sxt();
WideWord Clrb();
WideWord Comb();
WideWord Incb();
WideWord Decb();
WideWord Negb();
WideWord Adcb();
WideWord Sbcb();
WideWord Tstb();
WideWord Rorb();
WideWord Rolb();
WideWord Asrb();
WideWord Aslb();

// Program control.
WideWord Br();
WideWord Bne();
WideWord Beq();
WideWord Bge();
WideWord Blt();
WideWord Bgt();
WideWord Ble();
WideWord Bpl();
WideWord Bmi();
WideWord Bhi();
WideWord Blos();
WideWord Bvc();
WideWord Bvs();
WideWord Bcc();
WideWord Bcs();
WideWord Sob();
WideWord Jmp();
WideWord Jsr();
WideWord Rts();
WideWord Mark();
WideWord Emt();
WideWord Trap();
WideWord Bpt();
WideWord Iot();
WideWord Rti();
WideWord Rtt();

// The moves, arithmetic, logic, shifts and rotates above take a shortcut without calls when all
// their operands are registers, and jump to their full path otherwise: MovFull for Mov, and so on,
// for operands in any mode. The shortcut must do what the full path does; the instruction table
// pairs the two for the tests.
WideWord MovFull();
WideWord CmpFull();
WideWord BitFull();
WideWord BicFull();
WideWord BisFull();
WideWord AddFull();
WideWord SubFull();
WideWord MovbFull();
WideWord CmpbFull();
WideWord BitbFull();
WideWord BicbFull();
WideWord BisbFull();
WideWord ClrFull();
WideWord ComFull();
WideWord IncFull();
WideWord DecFull();
WideWord NegFull();
WideWord AdcFull();
WideWord SbcFull();
WideWord TstFull();
WideWord RorFull();
WideWord RolFull();
WideWord AsrFull();
WideWord AslFull();
WideWord SwabFull();
WideWord ClrbFull();
WideWord CombFull();
WideWord IncbFull();
WideWord DecbFull();
WideWord NegbFull();
WideWord AdcbFull();
WideWord SbcbFull();
WideWord TstbFull();
WideWord RorbFull();
WideWord RolbFull();
WideWord AsrbFull();
WideWord AslbFull();

// Extended instructions.
WideWord Mul();
WideWord Div();
WideWord Ash();
WideWord Ashc();
WideWord Xor();
WideWord Floating();

// Processor control and halt mode.
WideWord Halt();
WideWord Wait();
WideWord ResetInstr();
WideWord ClearCodesInstr();
WideWord SetCodesInstr();
WideWord Mtps();
WideWord Mfps();
WideWord Go();
WideWord Step();
WideWord Rsel();
WideWord Mfus();
WideWord Rcpc();
WideWord Rcps();
WideWord Mtus();
WideWord Wcpc();
WideWord Wcps();

} // namespace ravo
