// Moves, arithmetic, logic, shifts and rotates, in word and byte forms. Every operand follows one
// of four patterns, source first: read (CMP, BIT, TST), written only (MOV, CLR, SXT: no bus read
// of the destination), or read, changed and written (the rest: the address is computed once, so
// an autoincrement happens once).
#include "processor/Exec.h"

namespace ravo {

namespace {

// How a handler reaches its operands. AnyMode: a register in mode 0 (the operand is then the
// register's number), anything else through the addressing procedures and the bus.
// RegisterMode: every operand is a register, for an instruction whose operands are all in mode 0;
// the same values as AnyMode's, without the test and without calls, so that such a handler needs
// no stack frame. Each public handler below picks one by the opcode's mode bits. Registers are
// read and written as values (WordOp::OfRegister and the others), each access of its full width.
struct AnyMode {
    static constexpr bool AllRegisters = false;
};

struct RegisterMode {
    static constexpr bool AllRegisters = true;
};

// The operand size in SizeMask: every step begins with the word size, so only the byte forms
// set theirs.
template <class S>
[[gnu::always_inline]] inline void OperandSize() {
    if constexpr (S::Mask != SizeMaskAtStepStart) SizeMask = S::Mask;
}

template <class P>
bool IsRegister(unsigned operand) {
    return P::AllRegisters || operand < 8;
}

// Source mode (bits 11-9) and destination mode (bits 5-3) both 0, or the destination mode 0.
// Otherwise is the handler's full path (MovFull and the others below), a function of its own
// reached by a jump: taken into the handler, its saved registers would be saved on the register
// path too.
template <Handler OnRegisters, Handler Otherwise>
WideWord Double() {
    return (Opcode & 0x0E38u) == 0 ? OnRegisters() : Otherwise();
}

template <Handler OnRegister, Handler Otherwise>
WideWord Single() {
    return (Opcode & 0x0038u) == 0 ? OnRegister() : Otherwise();
}

// An operand that is only read.
template <class S, class P>
[[gnu::always_inline]] inline unsigned Read(unsigned operand) {
    if (IsRegister<P>(operand)) return S::OfRegister(operand);
    EffAddr(operand);
    return S::ReadAt(BusAddr);
}

// A destination that is only written: no bus read.
template <class S, class P>
[[gnu::always_inline]] inline void Write(unsigned operand, unsigned value) {
    if (IsRegister<P>(operand)) return S::IntoRegister(operand, value);
    EffAddr(operand);
    S::WriteAt(BusAddr, value);
}

// A destination that is read, changed and written back: change takes the old value, sets the
// condition codes and returns the new one. The written value always goes out, also where it
// equals the old one. A memory destination is written at the address the read left in BusAddr.
// The register and the memory path part at once, so that the memory path keeps nothing but the
// address across its calls.
template <class S, class P, class F>
[[gnu::always_inline]] inline void Modify(unsigned operand, F change) {
    if (IsRegister<P>(operand)) return S::IntoRegister(operand, change(S::OfRegister(operand)));
    EffAddr(operand);
    const unsigned r = change(S::ReadAt(BusAddr));
    S::WriteAt(BusAddr, r);
}

template <class S, class P>
[[gnu::always_inline]] inline unsigned Source() {
    return Read<S, P>(SrcSpec());
}

// --- double operand ---

template <class S, class P>
WideWord MovT() {
    OperandSize<S>();
    const unsigned src = Source<S, P>();
    const unsigned operand = DstSpec();
    // MOVB into a register extends the sign through the whole register.
    if (sizeof(typename S::T) == 1 && IsRegister<P>(operand))
        Regs[operand] = static_cast<Word>(S::Signed(src));
    else
        Write<S, P>(operand, src);
    SetCodes(PswN | PswZ | PswV, NZCodesOf<S>(src));
    return 0;
}

template <class S, class P>
WideWord CmpT() {
    OperandSize<S>();
    const unsigned src = Source<S, P>();
    const unsigned dst = Read<S, P>(DstSpec());
    const unsigned difference = src - dst;
    const unsigned r = difference & (S::Sign * 2 - 1);
    SetCodes(PswNZVC, NZCodesOf<S>(r) | SubCodes<S>(src, dst, difference));
    return 0;
}

template <class S, class P>
WideWord BitT() {
    OperandSize<S>();
    const unsigned src = Source<S, P>();
    const unsigned r = src & Read<S, P>(DstSpec());
    SetCodes(PswN | PswZ | PswV, NZCodesOf<S>(r));
    return 0;
}

template <class S, class P, bool Set>
WideWord LogicT() {
    OperandSize<S>();
    const unsigned src = Source<S, P>();
    Modify<S, P>(DstSpec(), [src](unsigned old) {
        const unsigned r = Set ? (old | src) : (old & ~src);
        SetCodes(PswN | PswZ | PswV, NZCodesOf<S>(r));
        return r;
    });
    return 0;
}

template <class P, bool Subtract>
WideWord AddSubT() {
    const unsigned src = Source<WordOp, P>();
    Modify<WordOp, P>(DstSpec(), [src](unsigned a) {
        const unsigned full = Subtract ? a - src : a + src;
        const unsigned r = full & 0xFFFFu;
        const WideWord cv =
            Subtract ? SubCodes<WordOp>(a, src, full) : AddCodes<WordOp>(a, src, full);
        SetCodes(PswNZVC, NZCodesOf<WordOp>(r) | cv);
        return r;
    });
    return 0;
}

// --- single operand ---

// The new value of a read-changed-written operand; sets the condition codes from the old value
// and C before.
template <class S>
using Change = unsigned (*)(unsigned old);

template <class S, class P, Change<S> F>
WideWord ModifyT() {
    OperandSize<S>();
    Modify<S, P>(DstSpec(), F);
    return 0;
}

template <class S>
constexpr unsigned Ones = S::Sign * 2 - 1;

template <class S>
[[gnu::always_inline]] inline unsigned ComF(unsigned old) {
    const unsigned r = ~old & Ones<S>;
    SetCodes(PswNZVC, NZCodesOf<S>(r) | PswC);
    return r;
}

template <class S>
[[gnu::always_inline]] inline unsigned IncF(unsigned old) {
    const unsigned r = (old + 1) & Ones<S>;
    SetCodes(PswN | PswZ | PswV, NZCodesOf<S>(r) | CodeIf(PswV, r == S::Sign));
    return r;
}

template <class S>
[[gnu::always_inline]] inline unsigned DecF(unsigned old) {
    const unsigned r = (old - 1) & Ones<S>;
    SetCodes(PswN | PswZ | PswV, NZCodesOf<S>(r) | CodeIf(PswV, r == S::Sign - 1));
    return r;
}

template <class S>
[[gnu::always_inline]] inline unsigned NegF(unsigned old) {
    const unsigned r = (0u - old) & Ones<S>;
    SetCodes(PswNZVC, NZCodesOf<S>(r) | CodeIf(PswV, old == S::Sign) | CodeIf(PswC, r != 0));
    return r;
}

template <class S>
[[gnu::always_inline]] inline unsigned AdcF(unsigned old) {
    const bool c = CarrySet();
    const unsigned r = (old + c) & Ones<S>;
    SetCodes(PswNZVC, NZCodesOf<S>(r) | CodeIf(PswV, c && old == S::Sign - 1) |
                          CodeIf(PswC, c && old == Ones<S>));
    return r;
}

template <class S>
[[gnu::always_inline]] inline unsigned SbcF(unsigned old) {
    const bool c = CarrySet();
    const unsigned r = (old - c) & Ones<S>;
    SetCodes(PswNZVC,
             NZCodesOf<S>(r) | CodeIf(PswV, c && old == S::Sign) | CodeIf(PswC, c && old == 0));
    return r;
}

// Shifts and rotates: C is the bit shifted out, then V is N XOR C.
template <class S>
[[gnu::always_inline]] inline unsigned ShiftResult(unsigned r, bool carry) {
    SetCodes(PswNZVC, NZCodesOf<S>(r) | CodeIf(PswC, carry));
    SetVFromNC();
    return r;
}

template <class S>
[[gnu::always_inline]] inline unsigned RorF(unsigned old) {
    return ShiftResult<S>((old >> 1) | (CarrySet() ? S::Sign : 0u), old & 1u);
}

template <class S>
[[gnu::always_inline]] inline unsigned RolF(unsigned old) {
    return ShiftResult<S>(((old << 1) | (CarrySet() ? 1u : 0u)) & Ones<S>, old & S::Sign);
}

template <class S>
[[gnu::always_inline]] inline unsigned AsrF(unsigned old) {
    return ShiftResult<S>((old >> 1) | (old & S::Sign), old & 1u);
}

template <class S>
[[gnu::always_inline]] inline unsigned AslF(unsigned old) {
    return ShiftResult<S>((old << 1) & Ones<S>, old & S::Sign);
}

[[gnu::always_inline]] inline unsigned SwabF(unsigned old) {
    const unsigned r = ((old >> 8) | (old << 8)) & 0xFFFFu;
    // N and Z come from the new low byte.
    SetCodes(PswNZVC, NZCodesOf<ByteOp>(r & 0xFFu));
    return r;
}

template <class S, class P>
WideWord ClrT() {
    OperandSize<S>();
    Write<S, P>(DstSpec(), 0);
    SetCodes(PswNZVC, PswZ);
    return 0;
}

template <class S, class P>
WideWord TstT() {
    OperandSize<S>();
    SetCodes(PswNZVC, NZCodesOf<S>(Read<S, P>(DstSpec())));
    return 0;
}

} // namespace

// Each handler after its full path, which it takes unless all its operands are registers.

[[gnu::noinline]] WideWord MovFull() { return MovT<WordOp, AnyMode>(); }
WideWord Mov() { return Double<MovT<WordOp, RegisterMode>, MovFull>(); }
[[gnu::noinline]] WideWord CmpFull() { return CmpT<WordOp, AnyMode>(); }
WideWord Cmp() { return Double<CmpT<WordOp, RegisterMode>, CmpFull>(); }
[[gnu::noinline]] WideWord BitFull() { return BitT<WordOp, AnyMode>(); }
WideWord Bit() { return Double<BitT<WordOp, RegisterMode>, BitFull>(); }
[[gnu::noinline]] WideWord BicFull() { return LogicT<WordOp, AnyMode, false>(); }
WideWord Bic() { return Double<LogicT<WordOp, RegisterMode, false>, BicFull>(); }
[[gnu::noinline]] WideWord BisFull() { return LogicT<WordOp, AnyMode, true>(); }
WideWord Bis() { return Double<LogicT<WordOp, RegisterMode, true>, BisFull>(); }
[[gnu::noinline]] WideWord AddFull() { return AddSubT<AnyMode, false>(); }
WideWord Add() { return Double<AddSubT<RegisterMode, false>, AddFull>(); }
[[gnu::noinline]] WideWord SubFull() { return AddSubT<AnyMode, true>(); }
WideWord Sub() { return Double<AddSubT<RegisterMode, true>, SubFull>(); }

[[gnu::noinline]] WideWord MovbFull() { return MovT<ByteOp, AnyMode>(); }
WideWord Movb() { return Double<MovT<ByteOp, RegisterMode>, MovbFull>(); }
[[gnu::noinline]] WideWord CmpbFull() { return CmpT<ByteOp, AnyMode>(); }
WideWord Cmpb() { return Double<CmpT<ByteOp, RegisterMode>, CmpbFull>(); }
[[gnu::noinline]] WideWord BitbFull() { return BitT<ByteOp, AnyMode>(); }
WideWord Bitb() { return Double<BitT<ByteOp, RegisterMode>, BitbFull>(); }
[[gnu::noinline]] WideWord BicbFull() { return LogicT<ByteOp, AnyMode, false>(); }
WideWord Bicb() { return Double<LogicT<ByteOp, RegisterMode, false>, BicbFull>(); }
[[gnu::noinline]] WideWord BisbFull() { return LogicT<ByteOp, AnyMode, true>(); }
WideWord Bisb() { return Double<LogicT<ByteOp, RegisterMode, true>, BisbFull>(); }

[[gnu::noinline]] WideWord ClrFull() { return ClrT<WordOp, AnyMode>(); }
WideWord Clr() { return Single<ClrT<WordOp, RegisterMode>, ClrFull>(); }
[[gnu::noinline]] WideWord ComFull() { return ModifyT<WordOp, AnyMode, ComF<WordOp>>(); }
WideWord Com() { return Single<ModifyT<WordOp, RegisterMode, ComF<WordOp>>, ComFull>(); }
[[gnu::noinline]] WideWord IncFull() { return ModifyT<WordOp, AnyMode, IncF<WordOp>>(); }
WideWord Inc() { return Single<ModifyT<WordOp, RegisterMode, IncF<WordOp>>, IncFull>(); }
[[gnu::noinline]] WideWord DecFull() { return ModifyT<WordOp, AnyMode, DecF<WordOp>>(); }
WideWord Dec() { return Single<ModifyT<WordOp, RegisterMode, DecF<WordOp>>, DecFull>(); }
[[gnu::noinline]] WideWord NegFull() { return ModifyT<WordOp, AnyMode, NegF<WordOp>>(); }
WideWord Neg() { return Single<ModifyT<WordOp, RegisterMode, NegF<WordOp>>, NegFull>(); }
[[gnu::noinline]] WideWord AdcFull() { return ModifyT<WordOp, AnyMode, AdcF<WordOp>>(); }
WideWord Adc() { return Single<ModifyT<WordOp, RegisterMode, AdcF<WordOp>>, AdcFull>(); }
[[gnu::noinline]] WideWord SbcFull() { return ModifyT<WordOp, AnyMode, SbcF<WordOp>>(); }
WideWord Sbc() { return Single<ModifyT<WordOp, RegisterMode, SbcF<WordOp>>, SbcFull>(); }
[[gnu::noinline]] WideWord TstFull() { return TstT<WordOp, AnyMode>(); }
WideWord Tst() { return Single<TstT<WordOp, RegisterMode>, TstFull>(); }
[[gnu::noinline]] WideWord RorFull() { return ModifyT<WordOp, AnyMode, RorF<WordOp>>(); }
WideWord Ror() { return Single<ModifyT<WordOp, RegisterMode, RorF<WordOp>>, RorFull>(); }
[[gnu::noinline]] WideWord RolFull() { return ModifyT<WordOp, AnyMode, RolF<WordOp>>(); }
WideWord Rol() { return Single<ModifyT<WordOp, RegisterMode, RolF<WordOp>>, RolFull>(); }
[[gnu::noinline]] WideWord AsrFull() { return ModifyT<WordOp, AnyMode, AsrF<WordOp>>(); }
WideWord Asr() { return Single<ModifyT<WordOp, RegisterMode, AsrF<WordOp>>, AsrFull>(); }
[[gnu::noinline]] WideWord AslFull() { return ModifyT<WordOp, AnyMode, AslF<WordOp>>(); }
WideWord Asl() { return Single<ModifyT<WordOp, RegisterMode, AslF<WordOp>>, AslFull>(); }
[[gnu::noinline]] WideWord SwabFull() { return ModifyT<WordOp, AnyMode, SwabF>(); }
WideWord Swab() { return Single<ModifyT<WordOp, RegisterMode, SwabF>, SwabFull>(); }

[[gnu::noinline]] WideWord ClrbFull() { return ClrT<ByteOp, AnyMode>(); }
WideWord Clrb() { return Single<ClrT<ByteOp, RegisterMode>, ClrbFull>(); }
[[gnu::noinline]] WideWord CombFull() { return ModifyT<ByteOp, AnyMode, ComF<ByteOp>>(); }
WideWord Comb() { return Single<ModifyT<ByteOp, RegisterMode, ComF<ByteOp>>, CombFull>(); }
[[gnu::noinline]] WideWord IncbFull() { return ModifyT<ByteOp, AnyMode, IncF<ByteOp>>(); }
WideWord Incb() { return Single<ModifyT<ByteOp, RegisterMode, IncF<ByteOp>>, IncbFull>(); }
[[gnu::noinline]] WideWord DecbFull() { return ModifyT<ByteOp, AnyMode, DecF<ByteOp>>(); }
WideWord Decb() { return Single<ModifyT<ByteOp, RegisterMode, DecF<ByteOp>>, DecbFull>(); }
[[gnu::noinline]] WideWord NegbFull() { return ModifyT<ByteOp, AnyMode, NegF<ByteOp>>(); }
WideWord Negb() { return Single<ModifyT<ByteOp, RegisterMode, NegF<ByteOp>>, NegbFull>(); }
[[gnu::noinline]] WideWord AdcbFull() { return ModifyT<ByteOp, AnyMode, AdcF<ByteOp>>(); }
WideWord Adcb() { return Single<ModifyT<ByteOp, RegisterMode, AdcF<ByteOp>>, AdcbFull>(); }
[[gnu::noinline]] WideWord SbcbFull() { return ModifyT<ByteOp, AnyMode, SbcF<ByteOp>>(); }
WideWord Sbcb() { return Single<ModifyT<ByteOp, RegisterMode, SbcF<ByteOp>>, SbcbFull>(); }
[[gnu::noinline]] WideWord TstbFull() { return TstT<ByteOp, AnyMode>(); }
WideWord Tstb() { return Single<TstT<ByteOp, RegisterMode>, TstbFull>(); }
[[gnu::noinline]] WideWord RorbFull() { return ModifyT<ByteOp, AnyMode, RorF<ByteOp>>(); }
WideWord Rorb() { return Single<ModifyT<ByteOp, RegisterMode, RorF<ByteOp>>, RorbFull>(); }
[[gnu::noinline]] WideWord RolbFull() { return ModifyT<ByteOp, AnyMode, RolF<ByteOp>>(); }
WideWord Rolb() { return Single<ModifyT<ByteOp, RegisterMode, RolF<ByteOp>>, RolbFull>(); }
[[gnu::noinline]] WideWord AsrbFull() { return ModifyT<ByteOp, AnyMode, AsrF<ByteOp>>(); }
WideWord Asrb() { return Single<ModifyT<ByteOp, RegisterMode, AsrF<ByteOp>>, AsrbFull>(); }
[[gnu::noinline]] WideWord AslbFull() { return ModifyT<ByteOp, AnyMode, AslF<ByteOp>>(); }
WideWord Aslb() { return Single<ModifyT<ByteOp, RegisterMode, AslF<ByteOp>>, AslbFull>(); }

// SXT writes without reading: 0xFFFF when N is set, else 0; Z is the opposite of N.
WideWord Sxt() {
    SizeMask = WordOp::Mask;
    const bool negative = PSW & PswN;
    PutWord(DstCell(DstSpec()), negative ? 0xFFFF : 0);
    SetCodes(PswZ | PswV, CodeIf(PswZ, !negative));
    return 0;
}

} // namespace ravo
