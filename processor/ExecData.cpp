// Moves, arithmetic, logic, shifts and rotates, in word and byte forms. Every operand follows one
// of four patterns, source first: read (CMP, BIT, TST), written only (MOV, CLR, SXT: no bus read
// of the destination), or read, changed and written (the rest: the address is computed once, so
// an autoincrement happens once).
#include "processor/Exec.h"

#include <utility>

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

// The full path stays a function of its own, reached by a jump: taken into the handler, its saved
// registers would be saved on the register path too.
template <Handler H>
[[gnu::noinline]] Word OutOfLine() {
    return H();
}

// Source mode (bits 11-9) and destination mode (bits 5-3) both 0, or the destination mode 0.
template <Handler OnRegisters, Handler Otherwise>
Word Double() {
    return (Opcode & 0x0E38u) == 0 ? OnRegisters() : OutOfLine<Otherwise>();
}

template <Handler OnRegister, Handler Otherwise>
Word Single() {
    return (Opcode & 0x0038u) == 0 ? OnRegister() : OutOfLine<Otherwise>();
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

Word Mov() { return Double<MovT<WordOp, RegisterMode>, MovT<WordOp, AnyMode>>(); }
Word Cmp() { return Double<CmpT<WordOp, RegisterMode>, CmpT<WordOp, AnyMode>>(); }
Word Bit() { return Double<BitT<WordOp, RegisterMode>, BitT<WordOp, AnyMode>>(); }
Word Bic() { return Double<LogicT<WordOp, RegisterMode, false>, LogicT<WordOp, AnyMode, false>>(); }
Word Bis() { return Double<LogicT<WordOp, RegisterMode, true>, LogicT<WordOp, AnyMode, true>>(); }
Word Add() { return Double<AddSubT<RegisterMode, false>, AddSubT<AnyMode, false>>(); }
Word Sub() { return Double<AddSubT<RegisterMode, true>, AddSubT<AnyMode, true>>(); }
Word Movb() { return Double<MovT<ByteOp, RegisterMode>, MovT<ByteOp, AnyMode>>(); }
Word Cmpb() { return Double<CmpT<ByteOp, RegisterMode>, CmpT<ByteOp, AnyMode>>(); }
Word Bitb() { return Double<BitT<ByteOp, RegisterMode>, BitT<ByteOp, AnyMode>>(); }
Word Bicb() {
    return Double<LogicT<ByteOp, RegisterMode, false>, LogicT<ByteOp, AnyMode, false>>();
}
Word Bisb() { return Double<LogicT<ByteOp, RegisterMode, true>, LogicT<ByteOp, AnyMode, true>>(); }

Word Clr() { return Single<ClrT<WordOp, RegisterMode>, ClrT<WordOp, AnyMode>>(); }
Word Com() {
    return Single<ModifyT<WordOp, RegisterMode, ComF<WordOp>>,
                  ModifyT<WordOp, AnyMode, ComF<WordOp>>>();
}
Word Inc() {
    return Single<ModifyT<WordOp, RegisterMode, IncF<WordOp>>,
                  ModifyT<WordOp, AnyMode, IncF<WordOp>>>();
}
Word Dec() {
    return Single<ModifyT<WordOp, RegisterMode, DecF<WordOp>>,
                  ModifyT<WordOp, AnyMode, DecF<WordOp>>>();
}
Word Neg() {
    return Single<ModifyT<WordOp, RegisterMode, NegF<WordOp>>,
                  ModifyT<WordOp, AnyMode, NegF<WordOp>>>();
}
Word Adc() {
    return Single<ModifyT<WordOp, RegisterMode, AdcF<WordOp>>,
                  ModifyT<WordOp, AnyMode, AdcF<WordOp>>>();
}
Word Sbc() {
    return Single<ModifyT<WordOp, RegisterMode, SbcF<WordOp>>,
                  ModifyT<WordOp, AnyMode, SbcF<WordOp>>>();
}
Word Tst() { return Single<TstT<WordOp, RegisterMode>, TstT<WordOp, AnyMode>>(); }
Word Ror() {
    return Single<ModifyT<WordOp, RegisterMode, RorF<WordOp>>,
                  ModifyT<WordOp, AnyMode, RorF<WordOp>>>();
}
Word Rol() {
    return Single<ModifyT<WordOp, RegisterMode, RolF<WordOp>>,
                  ModifyT<WordOp, AnyMode, RolF<WordOp>>>();
}
Word Asr() {
    return Single<ModifyT<WordOp, RegisterMode, AsrF<WordOp>>,
                  ModifyT<WordOp, AnyMode, AsrF<WordOp>>>();
}
Word Asl() {
    return Single<ModifyT<WordOp, RegisterMode, AslF<WordOp>>,
                  ModifyT<WordOp, AnyMode, AslF<WordOp>>>();
}
Word Swab() {
    return Single<ModifyT<WordOp, RegisterMode, SwabF>, ModifyT<WordOp, AnyMode, SwabF>>();
}

Word Clrb() { return Single<ClrT<ByteOp, RegisterMode>, ClrT<ByteOp, AnyMode>>(); }
Word Comb() {
    return Single<ModifyT<ByteOp, RegisterMode, ComF<ByteOp>>,
                  ModifyT<ByteOp, AnyMode, ComF<ByteOp>>>();
}
Word Incb() {
    return Single<ModifyT<ByteOp, RegisterMode, IncF<ByteOp>>,
                  ModifyT<ByteOp, AnyMode, IncF<ByteOp>>>();
}
Word Decb() {
    return Single<ModifyT<ByteOp, RegisterMode, DecF<ByteOp>>,
                  ModifyT<ByteOp, AnyMode, DecF<ByteOp>>>();
}
Word Negb() {
    return Single<ModifyT<ByteOp, RegisterMode, NegF<ByteOp>>,
                  ModifyT<ByteOp, AnyMode, NegF<ByteOp>>>();
}
Word Adcb() {
    return Single<ModifyT<ByteOp, RegisterMode, AdcF<ByteOp>>,
                  ModifyT<ByteOp, AnyMode, AdcF<ByteOp>>>();
}
Word Sbcb() {
    return Single<ModifyT<ByteOp, RegisterMode, SbcF<ByteOp>>,
                  ModifyT<ByteOp, AnyMode, SbcF<ByteOp>>>();
}
Word Tstb() { return Single<TstT<ByteOp, RegisterMode>, TstT<ByteOp, AnyMode>>(); }
Word Rorb() {
    return Single<ModifyT<ByteOp, RegisterMode, RorF<ByteOp>>,
                  ModifyT<ByteOp, AnyMode, RorF<ByteOp>>>();
}
Word Rolb() {
    return Single<ModifyT<ByteOp, RegisterMode, RolF<ByteOp>>,
                  ModifyT<ByteOp, AnyMode, RolF<ByteOp>>>();
}
Word Asrb() {
    return Single<ModifyT<ByteOp, RegisterMode, AsrF<ByteOp>>,
                  ModifyT<ByteOp, AnyMode, AsrF<ByteOp>>>();
}
Word Aslb() {
    return Single<ModifyT<ByteOp, RegisterMode, AslF<ByteOp>>,
                  ModifyT<ByteOp, AnyMode, AslF<ByteOp>>>();
}

// SXT writes without reading: 0xFFFF when N is set, else 0; Z is the opposite of N.
Word Sxt() {
    SizeMask = WordOp::Mask;
    const bool negative = PSW & PswN;
    PutWord(DstCell(DstSpec()), negative ? 0xFFFF : 0);
    SetCodes(PswZ | PswV, CodeIf(PswZ, !negative));
    return 0;
}

Handler FullOperandPath(Handler handler) {
    static constexpr std::pair<Handler, Handler> Paths[] = {
        {&Mov, &MovT<WordOp, AnyMode>},
        {&Cmp, &CmpT<WordOp, AnyMode>},
        {&Bit, &BitT<WordOp, AnyMode>},
        {&Bic, &LogicT<WordOp, AnyMode, false>},
        {&Bis, &LogicT<WordOp, AnyMode, true>},
        {&Add, &AddSubT<AnyMode, false>},
        {&Sub, &AddSubT<AnyMode, true>},
        {&Movb, &MovT<ByteOp, AnyMode>},
        {&Cmpb, &CmpT<ByteOp, AnyMode>},
        {&Bitb, &BitT<ByteOp, AnyMode>},
        {&Bicb, &LogicT<ByteOp, AnyMode, false>},
        {&Bisb, &LogicT<ByteOp, AnyMode, true>},
        {&Clr, &ClrT<WordOp, AnyMode>},
        {&Com, &ModifyT<WordOp, AnyMode, ComF<WordOp>>},
        {&Inc, &ModifyT<WordOp, AnyMode, IncF<WordOp>>},
        {&Dec, &ModifyT<WordOp, AnyMode, DecF<WordOp>>},
        {&Neg, &ModifyT<WordOp, AnyMode, NegF<WordOp>>},
        {&Adc, &ModifyT<WordOp, AnyMode, AdcF<WordOp>>},
        {&Sbc, &ModifyT<WordOp, AnyMode, SbcF<WordOp>>},
        {&Tst, &TstT<WordOp, AnyMode>},
        {&Ror, &ModifyT<WordOp, AnyMode, RorF<WordOp>>},
        {&Rol, &ModifyT<WordOp, AnyMode, RolF<WordOp>>},
        {&Asr, &ModifyT<WordOp, AnyMode, AsrF<WordOp>>},
        {&Asl, &ModifyT<WordOp, AnyMode, AslF<WordOp>>},
        {&Swab, &ModifyT<WordOp, AnyMode, SwabF>},
        {&Clrb, &ClrT<ByteOp, AnyMode>},
        {&Comb, &ModifyT<ByteOp, AnyMode, ComF<ByteOp>>},
        {&Incb, &ModifyT<ByteOp, AnyMode, IncF<ByteOp>>},
        {&Decb, &ModifyT<ByteOp, AnyMode, DecF<ByteOp>>},
        {&Negb, &ModifyT<ByteOp, AnyMode, NegF<ByteOp>>},
        {&Adcb, &ModifyT<ByteOp, AnyMode, AdcF<ByteOp>>},
        {&Sbcb, &ModifyT<ByteOp, AnyMode, SbcF<ByteOp>>},
        {&Tstb, &TstT<ByteOp, AnyMode>},
        {&Rorb, &ModifyT<ByteOp, AnyMode, RorF<ByteOp>>},
        {&Rolb, &ModifyT<ByteOp, AnyMode, RolF<ByteOp>>},
        {&Asrb, &ModifyT<ByteOp, AnyMode, AsrF<ByteOp>>},
        {&Aslb, &ModifyT<ByteOp, AnyMode, AslF<ByteOp>>},
    };
    for (const auto& [shortcut, full] : Paths)
        if (shortcut == handler) return full;
    return nullptr;
}

} // namespace ravo
