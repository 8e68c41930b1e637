// The machine's two data widths and the byte-cell access that the bus, the processor and the
// devices share.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace ravo {

using Word = std::uint16_t;
using Byte = std::uint8_t;

// A Word's value in a full unsigned int: a 16-bit store that is read back waits several cycles
// on some processors, where a 32-bit store and load pass straight through.
using WideWord = std::uint32_t;

// A Word variable held in a WideWord, for the processor state that every step stores and reads
// back (the registers, PSW, BusAddr, the opcode, the operand size). Stores take a Word, so the
// bits above it stay 0; reads give the whole WideWord, so that every access is of the same width
// and a read straight after a store passes through. Its byte cell is its low byte, as for a Word.
class WordSlot {
  public:
    constexpr WordSlot(Word w = 0) : value_(w) {}
    // The empty asm hands the compiler the whole WideWord as an opaque value: without it, a read
    // whose low bits alone are used can be narrowed to a 16-bit load of the 32-bit store.
    // The test after it tells the compiler what every store keeps true: the bits above the Word
    // are 0, so that no read needs to clear them again.
    operator WideWord() const {
        WideWord v = value_;
        asm("" : "+r"(v));
        if (v > 0xFFFF) __builtin_unreachable();
        return v;
    }
    constexpr WordSlot& operator=(Word w) {
        value_ = w;
        return *this;
    }
    constexpr WordSlot& operator|=(Word w) {
        value_ |= w;
        return *this;
    }
    constexpr WordSlot& operator&=(WideWord mask) {
        value_ &= mask;
        return *this;
    }
    // Stores a value that is already a Word, as it is: where only part of a read-back value would
    // be used otherwise, the compiler could read back fewer bytes than were stored.
    constexpr void Put(WideWord w) { value_ = w; }
    Byte* Cell() { return reinterpret_cast<Byte*>(&value_); }

  private:
    WideWord value_;
};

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
inline Byte* CellOf(WordSlot& w) { return w.Cell(); }

// Sign extension of the two operand widths, without implementation-defined conversions.
constexpr std::int32_t SignExtendWord(Word w) {
    return static_cast<std::int32_t>(w ^ 0x8000u) - 0x8000;
}
constexpr std::int32_t SignExtendByte(Byte b) {
    return static_cast<std::int32_t>(b ^ 0x80u) - 0x80;
}

} // namespace ravo
