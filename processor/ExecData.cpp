// Moves, arithmetic, logic, shifts and rotates, in word and byte forms. Every operand follows one
// of four patterns, source first: read (CMP, BIT, TST), written only (MOV, CLR, SXT: no bus read
// of the destination), or read, changed and written (the rest: the address is computed once, so
// an autoincrement happens once).
#include "processor/Exec.h"

namespace ravo {

namespace {

// A destination that is read, changed and written back.
template <class S>
struct Modify {
    unsigned spec;
    Byte* cell;
    typename S::T old;

    explicit Modify(unsigned dstSpec) : spec(dstSpec), cell(SrcCell(dstSpec)), old(S::Get(cell)) {}

    // The written value always goes out, also where it equals the old one. A memory destination
    // is written through WriteCell at the address the read left in BusAddr.
    void Store(unsigned value) {
        if (spec >= 8) cell = WriteCell();
        S::Put(cell, static_cast<typename S::T>(value));
    }
};

template <class S>
typename S::T Source() {
    return S::Get(SrcCell(SrcSpec()));
}

// N and Z of a result, after clearing the codes the instruction defines.
template <class S>
void NZ(unsigned result, Word cleared) {
    ClearCodes(cleared);
    SetNZ(S::Signed(result));
}

// --- double operand ---

template <class S>
Word MovT() {
    SizeMask = S::Mask;
    const unsigned src = Source<S>();
    const unsigned spec = DstSpec();
    if constexpr (sizeof(typename S::T) == 1) {
        // MOVB into a register extends the sign through the whole register.
        if (spec < 8)
            Regs[spec] = static_cast<Word>(S::Signed(src));
        else {
            EffAddr(spec);
            S::Put(WriteCell(), static_cast<Byte>(src));
        }
    } else {
        S::Put(DstCell(spec), static_cast<Word>(src));
    }
    NZ<S>(src, PswN | PswZ | PswV);
    return 0;
}

template <class S>
Word CmpT() {
    SizeMask = S::Mask;
    const unsigned src = Source<S>();
    const unsigned dst = S::Get(SrcCell(DstSpec()));
    const unsigned r = (src - dst) & (S::Sign * 2 - 1);
    NZ<S>(r, PswNZVC);
    SetCVFromVector<S>(BorrowVector(src, dst, r));
    return 0;
}

template <class S>
Word BitT() {
    SizeMask = S::Mask;
    const unsigned src = Source<S>();
    const unsigned r = src & S::Get(SrcCell(DstSpec()));
    NZ<S>(r, PswN | PswZ | PswV);
    return 0;
}

template <class S, bool Set>
Word LogicT() {
    SizeMask = S::Mask;
    const unsigned src = Source<S>();
    Modify<S> dst(DstSpec());
    const unsigned r = Set ? (dst.old | src) : (dst.old & ~src);
    dst.Store(r);
    NZ<S>(r, PswN | PswZ | PswV);
    return 0;
}

template <bool Subtract>
Word AddSubT() {
    SizeMask = WordOp::Mask;
    const unsigned src = Source<WordOp>();
    Modify<WordOp> dst(DstSpec());
    const unsigned a = dst.old;
    const unsigned r = (Subtract ? a - src : a + src) & 0xFFFFu;
    dst.Store(r);
    NZ<WordOp>(r, PswNZVC);
    SetCVFromVector<WordOp>(Subtract ? BorrowVector(a, src, r) : CarryVector(a, src, r));
    return 0;
}

// --- single operand ---

// The new value of a read-changed-written operand; sets the condition codes from the old value
// and C before.
template <class S>
using Change = unsigned (*)(unsigned old);

template <class S, Change<S> F>
Word ModifyT() {
    SizeMask = S::Mask;
    Modify<S> dst(DstSpec());
    dst.Store(F(dst.old));
    return 0;
}

template <class S>
constexpr unsigned Ones = S::Sign * 2 - 1;

template <class S>
unsigned ComF(unsigned old) {
    const unsigned r = ~old & Ones<S>;
    NZ<S>(r, PswNZVC);
    PSW |= PswC;
    return r;
}

template <class S>
unsigned IncF(unsigned old) {
    const unsigned r = (old + 1) & Ones<S>;
    NZ<S>(r, PswN | PswZ | PswV);
    SetCodeIf(PswV, r == S::Sign);
    return r;
}

template <class S>
unsigned DecF(unsigned old) {
    const unsigned r = (old - 1) & Ones<S>;
    NZ<S>(r, PswN | PswZ | PswV);
    SetCodeIf(PswV, r == S::Sign - 1);
    return r;
}

template <class S>
unsigned NegF(unsigned old) {
    const unsigned r = (0u - old) & Ones<S>;
    NZ<S>(r, PswNZVC);
    SetCodeIf(PswV, old == S::Sign);
    SetCodeIf(PswC, r != 0);
    return r;
}

template <class S>
unsigned AdcF(unsigned old) {
    const bool c = CarrySet();
    const unsigned r = (old + c) & Ones<S>;
    NZ<S>(r, PswNZVC);
    SetCodeIf(PswV, c && old == S::Sign - 1);
    SetCodeIf(PswC, c && old == Ones<S>);
    return r;
}

template <class S>
unsigned SbcF(unsigned old) {
    const bool c = CarrySet();
    const unsigned r = (old - c) & Ones<S>;
    NZ<S>(r, PswNZVC);
    SetCodeIf(PswV, c && old == S::Sign);
    SetCodeIf(PswC, c && old == 0);
    return r;
}

// Shifts and rotates: C is the bit shifted out, then V is N XOR C.
template <class S>
unsigned ShiftResult(unsigned r, bool carry) {
    NZ<S>(r, PswNZVC);
    SetCodeIf(PswC, carry);
    SetVFromNC();
    return r;
}

template <class S>
unsigned RorF(unsigned old) {
    return ShiftResult<S>((old >> 1) | (CarrySet() ? S::Sign : 0u), old & 1u);
}

template <class S>
unsigned RolF(unsigned old) {
    return ShiftResult<S>(((old << 1) | (CarrySet() ? 1u : 0u)) & Ones<S>, old & S::Sign);
}

template <class S>
unsigned AsrF(unsigned old) {
    return ShiftResult<S>((old >> 1) | (old & S::Sign), old & 1u);
}

template <class S>
unsigned AslF(unsigned old) {
    return ShiftResult<S>((old << 1) & Ones<S>, old & S::Sign);
}

unsigned SwabF(unsigned old) {
    const unsigned r = ((old >> 8) | (old << 8)) & 0xFFFFu;
    // N and Z come from the new low byte.
    NZ<ByteOp>(r & 0xFFu, PswNZVC);
    return r;
}

template <class S>
Word ClrT() {
    SizeMask = S::Mask;
    S::Put(DstCell(DstSpec()), 0);
    ClearCodes(PswNZVC);
    PSW |= PswZ;
    return 0;
}

template <class S>
Word TstT() {
    SizeMask = S::Mask;
    NZ<S>(S::Get(SrcCell(DstSpec())), PswNZVC);
    return 0;
}

} // namespace

Word Mov() { return MovT<WordOp>(); }
Word Cmp() { return CmpT<WordOp>(); }
Word Bit() { return BitT<WordOp>(); }
Word Bic() { return LogicT<WordOp, false>(); }
Word Bis() { return LogicT<WordOp, true>(); }
Word Add() { return AddSubT<false>(); }
Word Sub() { return AddSubT<true>(); }
Word Movb() { return MovT<ByteOp>(); }
Word Cmpb() { return CmpT<ByteOp>(); }
Word Bitb() { return BitT<ByteOp>(); }
Word Bicb() { return LogicT<ByteOp, false>(); }
Word Bisb() { return LogicT<ByteOp, true>(); }

Word Clr() { return ClrT<WordOp>(); }
Word Com() { return ModifyT<WordOp, ComF<WordOp>>(); }
Word Inc() { return ModifyT<WordOp, IncF<WordOp>>(); }
Word Dec() { return ModifyT<WordOp, DecF<WordOp>>(); }
Word Neg() { return ModifyT<WordOp, NegF<WordOp>>(); }
Word Adc() { return ModifyT<WordOp, AdcF<WordOp>>(); }
Word Sbc() { return ModifyT<WordOp, SbcF<WordOp>>(); }
Word Tst() { return TstT<WordOp>(); }
Word Ror() { return ModifyT<WordOp, RorF<WordOp>>(); }
Word Rol() { return ModifyT<WordOp, RolF<WordOp>>(); }
Word Asr() { return ModifyT<WordOp, AsrF<WordOp>>(); }
Word Asl() { return ModifyT<WordOp, AslF<WordOp>>(); }
Word Swab() { return ModifyT<WordOp, SwabF>(); }

Word Clrb() { return ClrT<ByteOp>(); }
Word Comb() { return ModifyT<ByteOp, ComF<ByteOp>>(); }
Word Incb() { return ModifyT<ByteOp, IncF<ByteOp>>(); }
Word Decb() { return ModifyT<ByteOp, DecF<ByteOp>>(); }
Word Negb() { return ModifyT<ByteOp, NegF<ByteOp>>(); }
Word Adcb() { return ModifyT<ByteOp, AdcF<ByteOp>>(); }
Word Sbcb() { return ModifyT<ByteOp, SbcF<ByteOp>>(); }
Word Tstb() { return TstT<ByteOp>(); }
Word Rorb() { return ModifyT<ByteOp, RorF<ByteOp>>(); }
Word Rolb() { return ModifyT<ByteOp, RolF<ByteOp>>(); }
Word Asrb() { return ModifyT<ByteOp, AsrF<ByteOp>>(); }
Word Aslb() { return ModifyT<ByteOp, AslF<ByteOp>>(); }

// SXT writes without reading: 0xFFFF when N is set, else 0; Z is the opposite of N.
Word Sxt() {
    SizeMask = WordOp::Mask;
    const bool negative = PSW & PswN;
    PutWord(DstCell(DstSpec()), negative ? 0xFFFF : 0);
    ClearCodes(PswZ | PswV);
    SetCodeIf(PswZ, !negative);
    return 0;
}

} // namespace ravo
