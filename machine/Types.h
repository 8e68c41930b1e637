// The machine's two data widths and the byte-cell access that the bus, the processor and the
// devices share.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ravo {

using Word = std::uint16_t;
using Byte = std::uint8_t;

// A Word kept in a full unsigned int, for state that one procedure stores and the next reads
// back at once on every step (the opcode, the operand size): a 16-bit store that is read back
// zero-extended waits several cycles on some processors, where a 32-bit store and load pass
// straight through. Only Word values are ever stored in one.
using WideWord = std::uint32_t;

// Device registers are Words handed out as byte cells: their first byte must be the low one.
static_assert(std::endian::native == std::endian::little, "Ravo needs a little-endian host");

// A cell is a pointer to its first byte; a word is that byte (low) and the next one (high).
inline Word GetWord(const Byte* cell) {
    Word w;
    std::memcpy(&w, cell, sizeof w);
    return w;
}

inline void PutWord(Byte* cell, Word w) { std::memcpy(cell, &w, sizeof w); }

// The byte cell of a Word variable (a register, a device register).
inline Byte* CellOf(Word& w) { return reinterpret_cast<Byte*>(&w); }

// Sign extension of the two operand widths, without implementation-defined conversions.
constexpr std::int32_t SignExtendWord(Word w) {
    return static_cast<std::int32_t>(w ^ 0x8000u) - 0x8000;
}
constexpr std::int32_t SignExtendByte(Byte b) {
    return static_cast<std::int32_t>(b ^ 0x80u) - 0x80;
}

} // namespace ravo
