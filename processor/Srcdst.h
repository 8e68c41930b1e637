// Operand addressing: the eight modes on the eight registers as 64 small procedures, and the
// cells that instructions read from and write to.
#pragma once

#include <array>

#include "machine/Def.h"

namespace ravo {

// 0xFFFE for a word operation, 0xFFFF for a byte operation. ANDed into computed addresses,
// added to a register for autodecrement, subtracted for autoincrement.
inline WordSlot SizeMask = 0xFFFE;
// What every step sets SizeMask to before its instruction.
inline constexpr Word SizeMaskAtStepStart = 0xFFFE;

using ModeProc = void (*)();

namespace modes {

// The word at address a, read through the bus, for a mode that then leaves its operand's
// address in BusAddr: BusAddr holds a only where a device or the full decode may look at it.
[[gnu::always_inline]] inline Word BusWord(WideWord a) {
    if (static_cast<std::int32_t>(a) <= ReadTop) [[likely]]
        return GetWord(Ram + a);
    BusAddr.Put(a);
    return GetWord(ReadCellBeyondRam(a));
}

// R0..R5 mask their addresses with the operand size; SP and PC always step by 2 and are used
// unmasked, so an odd SP gives an odd word address.
template <unsigned R>
inline constexpr bool Stack = R >= 6;

template <unsigned R>
void Mode0() {
    BusAddr = 0;
}

template <unsigned R>
void Mode1() {
    BusAddr = Stack<R> ? WideWord{Regs[R]} : Regs[R] & SizeMask;
}

template <unsigned R>
void Mode2() {
    if constexpr (Stack<R>) {
        BusAddr = Regs[R];
        Regs[R] = static_cast<Word>(Regs[R] + 2);
    } else {
        BusAddr = static_cast<Word>(Regs[R] & SizeMask);
        Regs[R] = static_cast<Word>(Regs[R] - SizeMask);
    }
}

template <unsigned R>
void Mode3() {
    const Word pointer = Stack<R> ? WideWord{Regs[R]} : Regs[R] & 0xFFFEu;
    Regs[R] = static_cast<Word>(Regs[R] + 2);
    BusAddr = static_cast<Word>(BusWord(pointer) & SizeMask);
}

template <unsigned R>
void Mode4() {
    if constexpr (Stack<R>) {
        Regs[R] = static_cast<Word>(Regs[R] - 2);
        BusAddr = Regs[R];
    } else {
        Regs[R] = static_cast<Word>(Regs[R] + SizeMask);
        BusAddr = static_cast<Word>(Regs[R] & SizeMask);
    }
}

template <unsigned R>
void Mode5() {
    Regs[R] = static_cast<Word>(Regs[R] - 2);
    const Word pointer = Stack<R> ? WideWord{Regs[R]} : Regs[R] & 0xFFFEu;
    BusAddr = static_cast<Word>(BusWord(pointer) & SizeMask);
}

// The index word follows the instruction; for PC the value added is PC after stepping past it.
[[gnu::always_inline]] inline Word IndexWord() {
    const WideWord pc = Regs[PC];
    Regs[PC] = static_cast<Word>(pc + 2);
    return BusWord(pc);
}

template <unsigned R>
void Mode6() {
    const Word index = IndexWord();
    BusAddr = static_cast<Word>((index + Regs[R]) & SizeMask);
}

template <unsigned R>
void Mode7() {
    const Word index = IndexWord();
    const Word pointer = static_cast<Word>((index + Regs[R]) & 0xFFFE);
    BusAddr = static_cast<Word>(BusWord(pointer) & SizeMask);
}

// The eight modes of one register, in mode order.
template <unsigned R>
inline constexpr ModeProc ModesOf[8] = {&Mode0<R>, &Mode1<R>, &Mode2<R>, &Mode3<R>,
                                        &Mode4<R>, &Mode5<R>, &Mode6<R>, &Mode7<R>};

template <std::size_t... Spec>
constexpr std::array<ModeProc, sizeof...(Spec)> MakeTable(std::index_sequence<Spec...>) {
    return {ModesOf<Spec & 7>[Spec >> 3]...};
}

} // namespace modes

// One procedure per spec (mode x 8 + register), in spec order: each leaves the operand's address
// in BusAddr and updates the register as the mode demands, without touching the operand.
inline constexpr std::array<ModeProc, 64> ModeTable =
    modes::MakeTable(std::make_index_sequence<64>{});

inline void EffAddr(unsigned spec) { ModeTable[spec](); }

// The cell an instruction reads its operand from; in mode 0 the register itself.
inline Byte* SrcCell(unsigned spec) {
    if (spec < 8) return CellOf(Regs[spec]);
    EffAddr(spec);
    return ReadCell();
}

// The cell an instruction writes its operand to; in mode 0 the register itself.
inline Byte* DstCell(unsigned spec) {
    if (spec < 8) return CellOf(Regs[spec]);
    EffAddr(spec);
    return WriteCell();
}

// Instruction fields.
inline unsigned SrcSpec() { return (Opcode >> 6) & 0x3Fu; }
inline unsigned DstSpec() { return Opcode & 0x3Fu; }

} // namespace ravo
