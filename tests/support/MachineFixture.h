// A GoogleTest fixture that puts the whole machine into a known state before each test and back
// to the defaults after it: every variable a state section names at its power-on value (cleared
// processor state and hook, devices, configuration registers at 0, 16 KiB of RAM, word operand
// size), all of RAM zeroed and ROM filled with 0xFF.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "machine/Def.h"
#include "machine/MachineState.h"

namespace ravo::test {

inline void ResetMachineState() {
    ResetMachine();
    std::fill(std::begin(Ram), std::end(Ram), Byte{0});
    std::fill(std::begin(Rom), std::end(Rom), Byte{0xFF});
    UnmappedCell = 0xFFFF;
    SinkCell = 0;
}

class MachineFixture : public ::testing::Test {
  protected:
    void SetUp() override { ResetMachineState(); }
    void TearDown() override { ResetMachineState(); }

    // Storage seen directly, without the bus (a word may start at an odd address).
    static void PutRam(Word a, Word w) { PutWord(&Ram[a], w); }
    static Word RamWord(Word a) { return GetWord(&Ram[a]); }
    static void PutRom(Word a, Word w) { PutWord(&Rom[a - RomBase], w); }
    static Word RomWord(Word a) { return GetWord(&Rom[a - RomBase]); }

    // Accesses through the bus, as the processor makes them.
    static Word BusReadWord(Word a) {
        BusAddr = a;
        return GetWord(ReadCell());
    }
    static Byte BusReadByte(Word a) {
        BusAddr = a;
        return *ReadCell();
    }
    static void BusWriteWord(Word a, Word w) {
        BusAddr = a;
        PutWord(WriteCell(), w);
    }
    static void BusWriteByte(Word a, Byte b) {
        BusAddr = a;
        *WriteCell() = b;
    }
};

} // namespace ravo::test
