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

// Sets N for a negative value, or Z for zero; never clears. Word and byte results come in
// sign-extended, so N is their sign bit and Z means all their bits are 0.
inline void SetNZ(std::int32_t value) {
    if (value < 0)
        PSW |= PswN;
    else if (value == 0)
        PSW |= PswZ;
}

// Sets V when N and C differ as they stand (shifts and rotates); never clears.
inline void SetVFromNC() {
    if (((PSW >> 3) ^ PSW) & 1u) PSW |= PswV;
}

inline void ClearCodes(Word codes) { PSW &= static_cast<Word>(~codes); }
inline void SetCodeIf(Word code, bool condition) {
    if (condition) PSW |= code;
}
inline bool CarrySet() { return PSW & PswC; }

// Carry of a + b = r and borrow of a - b = r, one bit per bit position. The top bit of the
// vector is the carry (borrow) out; it differing from the bit below is the signed overflow.
constexpr unsigned CarryVector(unsigned a, unsigned b, unsigned r) {
    return (a & b) | ((a | b) & ~r);
}
constexpr unsigned BorrowVector(unsigned a, unsigned b, unsigned r) {
    return (~a & (b | r)) | (b & r);
}

// ---------------------------------------------------------------------------------------------
// Operand widths: what a word and a byte instruction differ in

struct WordOp {
    using T = Word;
    static constexpr Word Mask = 0xFFFE; // SizeMask
    static constexpr unsigned Sign = 0x8000;
    static T Get(const Byte* cell) { return GetWord(cell); }
    static void Put(Byte* cell, T v) { PutWord(cell, v); }
    static std::int32_t Signed(unsigned v) { return SignExtendWord(static_cast<Word>(v)); }
};

struct ByteOp {
    using T = Byte;
    static constexpr Word Mask = 0xFFFF;
    static constexpr unsigned Sign = 0x80;
    static T Get(const Byte* cell) { return *cell; }
    static void Put(Byte* cell, T v) { *cell = v; } // a register keeps its high byte
    static std::int32_t Signed(unsigned v) { return SignExtendByte(static_cast<Byte>(v)); }
};

// Sets C from the vector's top bit and V when its two top bits differ.
template <class S>
inline void SetCVFromVector(unsigned vector) {
    const bool top = vector & S::Sign, next = vector & (S::Sign >> 1);
    SetCodeIf(PswC, top);
    SetCodeIf(PswV, top != next);
}

// ---------------------------------------------------------------------------------------------
// Handlers, named as the dispatch tables place them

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
