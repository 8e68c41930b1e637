// Moves, arithmetic, logic, shifts and rotates, in word and byte forms. Every operand follows one
// of four patterns, source first: read (CMP, BIT, TST), written only (MOV, CLR, SXT: no bus read
// of the destination), or read, changed and written (the rest: the address is computed once, so
// an autoincrement happens once).
#include "processor/Exec.h"

namespace ravo {

namespace {

// How a handler reaches its operands. AnyMode: a register in mode 0 (the spec is then the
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

template <class P>
bool IsRegister(unsigned spec) {
    return P::AllRegisters || spec < 8;
}

// Source mode (bits 11-9) and destination mode (bits 5-3) both 0, or the destination mode 0.
// Otherwise is the handler's full path (MovFull and the others below), a function of its own
// reached by a jump: taken into the handler, its saved registers would be saved on the register
// path too.
template <Handler OnRegisters, Handler Otherwise>
Word Double() {
    return (Opcode & 0x0E38u) == 0 ? OnRegisters() : Otherwise();
}

template <Handler OnRegister, Handler Otherwise>
Word Single() {
    return (Opcode & 0x0038u) == 0 ? OnRegister() : Otherwise();
}

// An operand that is only read.
template <class S, class P>
[[gnu::always_inline]] inline unsigned Read(unsigned spec) {
    if (IsRegister<P>(spec)) return S::OfRegister(spec);
    EffAddr(spec);
    return S::Get(ReadCell());
}

// A destination that is only written: no bus read.
template <class S, class P>
[[gnu::always_inline]] inline void Write(unsigned spec, unsigned value) {
    if (IsRegister<P>(spec)) return S::IntoRegister(spec, value);
    EffAddr(spec);
    S::Put(WriteCell(), static_cast<typename S::T>(value));
}

// A destination that is read, changed and written back.
template <class S, class P>
struct Modify {
    unsigned spec;
    unsigned old;

    explicit Modify(unsigned dstSpec) : spec(dstSpec), old(Read<S, P>(dstSpec)) {}

    // The written value always goes out, also where it equals the old one. A memory destination
    // is written through WriteCell at the address the read left in BusAddr.
    void Store(unsigned value) {
        if (IsRegister<P>(spec)) return S::IntoRegister(spec, value);
        S::Put(WriteCell(), static_cast<typename S::T>(value));
    }
};

template <class S, class P>
unsigned Source() {
    return Read<S, P>(SrcSpec());
}

// --- double operand ---

template <class S, class P>
Word MovT() {
    SizeMask = S::Mask;
    const unsigned src = Source<S, P>();
    const unsigned spec = DstSpec();
    // MOVB into a register extends the sign through the whole register.
    if (sizeof(typename S::T) == 1 && IsRegister<P>(spec))
        Regs[spec] = static_cast<Word>(S::Signed(src));
    else
        Write<S, P>(spec, src);
    SetCodes(PswN | PswZ | PswV, NZCodesOf<S>(src));
    return 0;
}

template <class S, class P>
Word CmpT() {
    SizeMask = S::Mask;
    const unsigned src = Source<S, P>();
    const unsigned dst = Read<S, P>(DstSpec());
    const unsigned difference = src - dst;
    const unsigned r = difference & (S::Sign * 2 - 1);
    SetCodes(PswNZVC, NZCodesOf<S>(r) | SubCodes<S>(src, dst, difference));
    return 0;
}

template <class S, class P>
Word BitT() {
    SizeMask = S::Mask;
    const unsigned src = Source<S, P>();
    const unsigned r = src & Read<S, P>(DstSpec());
    SetCodes(PswN | PswZ | PswV, NZCodesOf<S>(r));
    return 0;
}

template <class S, class P, bool Set>
Word LogicT() {
    SizeMask = S::Mask;
    const unsigned src = Source<S, P>();
    Modify<S, P> dst(DstSpec());
    const unsigned r = Set ? (dst.old | src) : (dst.old & ~src);
    dst.Store(r);
    SetCodes(PswN | PswZ | PswV, NZCodesOf<S>(r));
    return 0;
}

template <class P, bool Subtract>
Word AddSubT() {
    SizeMask = WordOp::Mask;
    const unsigned src = Source<WordOp, P>();
    Modify<WordOp, P> dst(DstSpec());
    const unsigned a = dst.old;
    const unsigned full = Subtract ? a - src : a + src;
    const unsigned r = full & 0xFFFFu;
    dst.Store(r);
    const Word cv = Subtract ? SubCodes<WordOp>(a, src, full) : AddCodes<WordOp>(a, src, full);
    SetCodes(PswNZVC, NZCodesOf<WordOp>(r) | cv);
    return 0;
}

// --- single operand ---

// The new value of a read-changed-written operand; sets the condition codes from the old value
// and C before.
template <class S>
using Change = unsigned (*)(unsigned old);

template <class S, class P, Change<S> F>
Word ModifyT() {
    SizeMask = S::Mask;
    Modify<S, P> dst(DstSpec());
    dst.Store(F(dst.old));
    return 0;
}

template <class S>
constexpr unsigned Ones = S::Sign * 2 - 1;

template <class S>
unsigned ComF(unsigned old) {
    const unsigned r = ~old & Ones<S>;
    SetCodes(PswNZVC, NZCodesOf<S>(r) | PswC);
    return r;
}

template <class S>
unsigned IncF(unsigned old) {
    const unsigned r = (old + 1) & Ones<S>;
    SetCodes(PswN | PswZ | PswV, NZCodesOf<S>(r) | CodeIf(PswV, r == S::Sign));
    return r;
}

template <class S>
unsigned DecF(unsigned old) {
    const unsigned r = (old - 1) & Ones<S>;
    SetCodes(PswN | PswZ | PswV, NZCodesOf<S>(r) | CodeIf(PswV, r == S::Sign - 1));
    return r;
}

template <class S>
unsigned NegF(unsigned old) {
    const unsigned r = (0u - old) & Ones<S>;
    SetCodes(PswNZVC, NZCodesOf<S>(r) | CodeIf(PswV, old == S::Sign) | CodeIf(PswC, r != 0));
    return r;
}

template <class S>
unsigned AdcF(unsigned old) {
    const bool c = CarrySet();
    const unsigned r = (old + c) & Ones<S>;
    SetCodes(PswNZVC, NZCodesOf<S>(r) | CodeIf(PswV, c && old == S::Sign - 1) |
                          CodeIf(PswC, c && old == Ones<S>));
    return r;
}

template <class S>
unsigned SbcF(unsigned old) {
    const bool c = CarrySet();
    const unsigned r = (old - c) & Ones<S>;
    SetCodes(PswNZVC,
             NZCodesOf<S>(r) | CodeIf(PswV, c && old == S::Sign) | CodeIf(PswC, c && old == 0));
    return r;
}

// Shifts and rotates: C is the bit shifted out, then V is N XOR C.
template <class S>
unsigned ShiftResult(unsigned r, bool carry) {
    SetCodes(PswNZVC, NZCodesOf<S>(r) | CodeIf(PswC, carry));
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
    SetCodes(PswNZVC, NZCodesOf<ByteOp>(r & 0xFFu));
    return r;
}

template <class S, class P>
Word ClrT() {
    SizeMask = S::Mask;
    Write<S, P>(DstSpec(), 0);
    SetCodes(PswNZVC, PswZ);
    return 0;
}

template <class S, class P>
Word TstT() {
    SizeMask = S::Mask;
    SetCodes(PswNZVC, NZCodesOf<S>(Read<S, P>(DstSpec())));
    return 0;
}

} // namespace

// Each handler after its full path, which it takes unless all its operands are registers.

[[gnu::noinline]] Word MovFull() { return MovT<WordOp, AnyMode>(); }
Word Mov() { return Double<MovT<WordOp, RegisterMode>, MovFull>(); }
[[gnu::noinline]] Word CmpFull() { return CmpT<WordOp, AnyMode>(); }
Word Cmp() { return Double<CmpT<WordOp, RegisterMode>, CmpFull>(); }
[[gnu::noinline]] Word BitFull() { return BitT<WordOp, AnyMode>(); }
Word Bit() { return Double<BitT<WordOp, RegisterMode>, BitFull>(); }
[[gnu::noinline]] Word BicFull() { return LogicT<WordOp, AnyMode, false>(); }
Word Bic() { return Double<LogicT<WordOp, RegisterMode, false>, BicFull>(); }
[[gnu::noinline]] Word BisFull() { return LogicT<WordOp, AnyMode, true>(); }
Word Bis() { return Double<LogicT<WordOp, RegisterMode, true>, BisFull>(); }
[[gnu::noinline]] Word AddFull() { return AddSubT<AnyMode, false>(); }
Word Add() { return Double<AddSubT<RegisterMode, false>, AddFull>(); }
[[gnu::noinline]] Word SubFull() { return AddSubT<AnyMode, true>(); }
Word Sub() { return Double<AddSubT<RegisterMode, true>, SubFull>(); }

[[gnu::noinline]] Word MovbFull() { return MovT<ByteOp, AnyMode>(); }
Word Movb() { return Double<MovT<ByteOp, RegisterMode>, MovbFull>(); }
[[gnu::noinline]] Word CmpbFull() { return CmpT<ByteOp, AnyMode>(); }
Word Cmpb() { return Double<CmpT<ByteOp, RegisterMode>, CmpbFull>(); }
[[gnu::noinline]] Word BitbFull() { return BitT<ByteOp, AnyMode>(); }
Word Bitb() { return Double<BitT<ByteOp, RegisterMode>, BitbFull>(); }
[[gnu::noinline]] Word BicbFull() { return LogicT<ByteOp, AnyMode, false>(); }
Word Bicb() { return Double<LogicT<ByteOp, RegisterMode, false>, BicbFull>(); }
[[gnu::noinline]] Word BisbFull() { return LogicT<ByteOp, AnyMode, true>(); }
Word Bisb() { return Double<LogicT<ByteOp, RegisterMode, true>, BisbFull>(); }

[[gnu::noinline]] Word ClrFull() { return ClrT<WordOp, AnyMode>(); }
Word Clr() { return Single<ClrT<WordOp, RegisterMode>, ClrFull>(); }
[[gnu::noinline]] Word ComFull() { return ModifyT<WordOp, AnyMode, ComF<WordOp>>(); }
Word Com() { return Single<ModifyT<WordOp, RegisterMode, ComF<WordOp>>, ComFull>(); }
[[gnu::noinline]] Word IncFull() { return ModifyT<WordOp, AnyMode, IncF<WordOp>>(); }
Word Inc() { return Single<ModifyT<WordOp, RegisterMode, IncF<WordOp>>, IncFull>(); }
[[gnu::noinline]] Word DecFull() { return ModifyT<WordOp, AnyMode, DecF<WordOp>>(); }
Word Dec() { return Single<ModifyT<WordOp, RegisterMode, DecF<WordOp>>, DecFull>(); }
[[gnu::noinline]] Word NegFull() { return ModifyT<WordOp, AnyMode, NegF<WordOp>>(); }
Word Neg() { return Single<ModifyT<WordOp, RegisterMode, NegF<WordOp>>, NegFull>(); }
[[gnu::noinline]] Word AdcFull() { return ModifyT<WordOp, AnyMode, AdcF<WordOp>>(); }
Word Adc() { return Single<ModifyT<WordOp, RegisterMode, AdcF<WordOp>>, AdcFull>(); }
[[gnu::noinline]] Word SbcFull() { return ModifyT<WordOp, AnyMode, SbcF<WordOp>>(); }
Word Sbc() { return Single<ModifyT<WordOp, RegisterMode, SbcF<WordOp>>, SbcFull>(); }
[[gnu::noinline]] Word TstFull() { return TstT<WordOp, AnyMode>(); }
Word Tst() { return Single<TstT<WordOp, RegisterMode>, TstFull>(); }
[[gnu::noinline]] Word RorFull() { return ModifyT<WordOp, AnyMode, RorF<WordOp>>(); }
Word Ror() { return Single<ModifyT<WordOp, RegisterMode, RorF<WordOp>>, RorFull>(); }
[[gnu::noinline]] Word RolFull() { return ModifyT<WordOp, AnyMode, RolF<WordOp>>(); }
Word Rol() { return Single<ModifyT<WordOp, RegisterMode, RolF<WordOp>>, RolFull>(); }
[[gnu::noinline]] Word AsrFull() { return ModifyT<WordOp, AnyMode, AsrF<WordOp>>(); }
Word Asr() { return Single<ModifyT<WordOp, RegisterMode, AsrF<WordOp>>, AsrFull>(); }
[[gnu::noinline]] Word AslFull() { return ModifyT<WordOp, AnyMode, AslF<WordOp>>(); }
Word Asl() { return Single<ModifyT<WordOp, RegisterMode, AslF<WordOp>>, AslFull>(); }
[[gnu::noinline]] Word SwabFull() { return ModifyT<WordOp, AnyMode, SwabF>(); }
Word Swab() { return Single<ModifyT<WordOp, RegisterMode, SwabF>, SwabFull>(); }

[[gnu::noinline]] Word ClrbFull() { return ClrT<ByteOp, AnyMode>(); }
Word Clrb() { return Single<ClrT<ByteOp, RegisterMode>, ClrbFull>(); }
[[gnu::noinline]] Word CombFull() { return ModifyT<ByteOp, AnyMode, ComF<ByteOp>>(); }
Word Comb() { return Single<ModifyT<ByteOp, RegisterMode, ComF<ByteOp>>, CombFull>(); }
[[gnu::noinline]] Word IncbFull() { return ModifyT<ByteOp, AnyMode, IncF<ByteOp>>(); }
Word Incb() { return Single<ModifyT<ByteOp, RegisterMode, IncF<ByteOp>>, IncbFull>(); }
[[gnu::noinline]] Word DecbFull() { return ModifyT<ByteOp, AnyMode, DecF<ByteOp>>(); }
Word Decb() { return Single<ModifyT<ByteOp, RegisterMode, DecF<ByteOp>>, DecbFull>(); }
[[gnu::noinline]] Word NegbFull() { return ModifyT<ByteOp, AnyMode, NegF<ByteOp>>(); }
Word Negb() { return Single<ModifyT<ByteOp, RegisterMode, NegF<ByteOp>>, NegbFull>(); }
[[gnu::noinline]] Word AdcbFull() { return ModifyT<ByteOp, AnyMode, AdcF<ByteOp>>(); }
Word Adcb() { return Single<ModifyT<ByteOp, RegisterMode, AdcF<ByteOp>>, AdcbFull>(); }
[[gnu::noinline]] Word SbcbFull() { return ModifyT<ByteOp, AnyMode, SbcF<ByteOp>>(); }
Word Sbcb() { return Single<ModifyT<ByteOp, RegisterMode, SbcF<ByteOp>>, SbcbFull>(); }
[[gnu::noinline]] Word TstbFull() { return TstT<ByteOp, AnyMode>(); }
Word Tstb() { return Single<TstT<ByteOp, RegisterMode>, TstbFull>(); }
[[gnu::noinline]] Word RorbFull() { return ModifyT<ByteOp, AnyMode, RorF<ByteOp>>(); }
Word Rorb() { return Single<ModifyT<ByteOp, RegisterMode, RorF<ByteOp>>, RorbFull>(); }
[[gnu::noinline]] Word RolbFull() { return ModifyT<ByteOp, AnyMode, RolF<ByteOp>>(); }
Word Rolb() { return Single<ModifyT<ByteOp, RegisterMode, RolF<ByteOp>>, RolbFull>(); }
[[gnu::noinline]] Word AsrbFull() { return ModifyT<ByteOp, AnyMode, AsrF<ByteOp>>(); }
Word Asrb() { return Single<ModifyT<ByteOp, RegisterMode, AsrF<ByteOp>>, AsrbFull>(); }
[[gnu::noinline]] Word AslbFull() { return ModifyT<ByteOp, AnyMode, AslF<ByteOp>>(); }
Word Aslb() { return Single<ModifyT<ByteOp, RegisterMode, AslF<ByteOp>>, AslbFull>(); }

// SXT writes without reading: 0xFFFF when N is set, else 0; Z is the opposite of N.
Word Sxt() {
    SizeMask = WordOp::Mask;
    const bool negative = PSW & PswN;
    PutWord(DstCell(DstSpec()), negative ? 0xFFFF : 0);
    SetCodes(PswZ | PswV, CodeIf(PswZ, !negative));
    return 0;
}

} // namespace ravo
