// MUL, DIV, ASH, ASHC and XOR on a register or register pair (R high, R|1 low; for an odd R both
// are R), and the floating group, which is not computed but traps into halt mode.
#include "processor/Exec.h"

#include <algorithm>

namespace ravo {

namespace {

unsigned RegisterField() { return (Opcode >> 6) & 7u; }

// The pair's 32-bit value, and storing one back: high word first, so an odd register keeps the
// low word.
std::uint32_t PairValue(unsigned r) {
    return static_cast<std::uint32_t>(Regs[r]) << 16 | Regs[r | 1u];
}
void StorePair(unsigned r, std::uint32_t value) {
    Regs[r] = static_cast<Word>(value >> 16);
    Regs[r | 1u] = static_cast<Word>(value);
}

std::int32_t SourceWordSigned() { return SignExtendWord(GetWord(SrcCell(DstSpec()))); }

// The shift count: the low six bits of the source, a signed number.
unsigned ShiftCount() { return GetWord(SrcCell(DstSpec())) & 0x3Fu; }

// Bits from..to of value are all equal (all 0 or all 1).
bool BitsEqual(std::uint32_t value, unsigned from, unsigned to) {
    const std::uint32_t mask =
        static_cast<std::uint32_t>((std::uint64_t{2} << to) - (std::uint64_t{1} << from));
    const std::uint32_t bits = value & mask;
    return bits == 0 || bits == mask;
}

} // namespace

WideWord Mul() {
    SizeMask = WordOp::Mask;
    const std::int32_t src = SourceWordSigned();
    const unsigned r = RegisterField();
    const std::int32_t product = src * SignExtendWord(Regs[r]); // at most 2^30 in size
    ClearCodes(PswNZVC);
    SetNZ(product);
    SetCodeIf(PswC, product < -0x8000 || product > 0x7FFF);
    StorePair(r, static_cast<std::uint32_t>(product));
    return 0;
}

// The quotient is computed on 64 bits, so that -2^31 / -1 has its true value 2^31: like every
// quotient out of range it sets V, N and Z follow its true sign (positive, not zero), and the
// registers receive the low 16 bits of quotient and remainder, 0 and 0.
WideWord Div() {
    SizeMask = WordOp::Mask;
    const std::int64_t divisor = SourceWordSigned();
    ClearCodes(PswNZVC);
    if (divisor == 0) {
        PSW |= PswV | PswC;
        return 0;
    }
    const unsigned r = RegisterField();
    const std::int64_t dividend = static_cast<std::int32_t>(PairValue(r));
    const std::int64_t quotient = dividend / divisor; // truncates toward zero
    const std::int64_t remainder = dividend - quotient * divisor;
    Regs[r | 1u] = static_cast<Word>(remainder);
    Regs[r] = static_cast<Word>(quotient);
    SetCodeIf(PswN, quotient < 0);
    SetCodeIf(PswZ, quotient == 0);
    SetCodeIf(PswV, quotient < -0x8000 || quotient > 0x7FFF);
    return 0;
}

WideWord Ash() {
    SizeMask = WordOp::Mask;
    const unsigned r = RegisterField();
    const std::int32_t value = SignExtendWord(Regs[r]);
    const unsigned count = ShiftCount();
    ClearCodes(PswNZVC);
    std::int32_t result = value;
    if (count >= 0x20) {
        const unsigned n = std::min(64u - count, 16u);
        SetCodeIf(PswC, (value >> (n - 1)) & 1);
        result = value >> n; // arithmetic: the sign fills from the left
    } else if (count >= 0x10) {
        result = 0;
        SetCodeIf(PswV, value != 0);
        SetCodeIf(PswC, count == 0x10 && (value & 1));
    } else if (count > 0) {
        const std::uint32_t bits = static_cast<std::uint32_t>(value) & 0xFFFFu;
        SetCodeIf(PswC, (bits >> (16 - count)) & 1u);
        SetCodeIf(PswV, !BitsEqual(bits, 15 - count, 15));
        result = SignExtendWord(static_cast<Word>(bits << count));
    }
    Regs[r] = static_cast<Word>(result);
    SetNZ(SignExtendWord(Regs[r]));
    return 0;
}

WideWord Ashc() {
    SizeMask = WordOp::Mask;
    const unsigned r = RegisterField();
    const std::uint32_t value = PairValue(r);
    const unsigned count = ShiftCount();
    ClearCodes(PswNZVC);
    std::uint32_t result = value;
    if (count >= 0x20) {
        const unsigned n = 64u - count; // 1..32
        SetCodeIf(PswC, (value >> (n - 1)) & 1u);
        // On 64 bits, so that a shift by 32 is defined: all sign.
        result = static_cast<std::uint32_t>(
            static_cast<std::int64_t>(static_cast<std::int32_t>(value)) >> n);
    } else if (count > 0) {
        SetCodeIf(PswC, (value >> (32 - count)) & 1u);
        SetCodeIf(PswV, !BitsEqual(value, 31 - count, 31));
        result = value << count;
    }
    StorePair(r, result);
    SetNZ(static_cast<std::int32_t>(result));
    return 0;
}

// The destination is read, changed and written as in the data instructions; the register is
// read after the destination's address, so XOR R2,(R2)+ uses the incremented R2.
WideWord Xor() {
    SizeMask = WordOp::Mask;
    const unsigned spec = DstSpec();
    Byte* cell = SrcCell(spec);
    const Word result = static_cast<Word>(GetWord(cell) ^ Regs[RegisterField()]);
    if (spec >= 8) cell = WriteCell();
    PutWord(cell, result);
    ClearCodes(PswN | PswZ | PswV);
    SetNZ(SignExtendWord(result));
    return 0;
}

// FADD, FSUB, FMUL and FDIV (0x7A00..0x7A1F) enter halt mode through the reserved vector; the
// rest of 0x7A00..0x7AFF is reserved.
WideWord Floating() {
    if ((Opcode & 0xFFu) < 0x20) PSW |= PswHalt;
    return VecReserved;
}

} // namespace ravo
