// Opcode dispatch: the shape of the three tables, and that every one of the 65536 opcodes reaches
// the handler its high byte, group bits or low byte select, which is the handler of its row in
// the instruction table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "processor/Decoder.h"
#include "processor/Exec.h"
#include "processor/InstrTable.h"
#include "support/HandlerState.h"
#include "support/MachineFixture.h"

namespace ravo {
namespace {

using test::MachineFixture;

// High bytes of the single-operand groups 0 to 7.
constexpr std::array<unsigned, 8> GroupHighBytes = {0x0A, 0x0B, 0x0C, 0x0D, 0x8A, 0x8B, 0x8C, 0x8D};

// The leaf handler the decoding rules pick for an opcode, straight from the three tables.
Handler LeafHandler(Word opcode) {
    const unsigned high = opcode >> 8;
    if (high == 0x00) return LowOpTable[opcode & 0xFFu];
    for (unsigned g = 0; g < GroupHighBytes.size(); ++g)
        if (high == GroupHighBytes[g]) return GroupTable[g * 4 + ((opcode >> 6) & 3u)];
    return OpTable[high];
}

std::array<Handler, 9> Dispatchers() {
    std::array<Handler, 9> d{OpTable[0x00]};
    for (unsigned g = 0; g < 8; ++g) d[g + 1] = OpTable[GroupHighBytes[g]];
    return d;
}

bool IsDispatcher(Handler h) {
    const auto d = Dispatchers();
    return std::find(d.begin(), d.end(), h) != d.end();
}

TEST(DispatchTables, SecondLevelSlotsAreDistinctDispatchersAndNoLeafIsOne) {
    const auto d = Dispatchers();
    for (std::size_t i = 0; i < d.size(); ++i) {
        EXPECT_NE(d[i], &Reserved) << "dispatcher " << i;
        for (std::size_t j = i + 1; j < d.size(); ++j) EXPECT_NE(d[i], d[j]) << i << " and " << j;
    }
    for (unsigned high = 0; high < 256; ++high) {
        const bool second = high == 0 || std::find(GroupHighBytes.begin(), GroupHighBytes.end(),
                                                   high) != GroupHighBytes.end();
        if (!second) {
            EXPECT_FALSE(IsDispatcher(OpTable[high])) << std::hex << "OpTable 0x" << high;
        }
    }
    for (unsigned i = 0; i < LowOpTable.size(); ++i)
        EXPECT_FALSE(IsDispatcher(LowOpTable[i])) << std::hex << "LowOpTable 0x" << i;
    for (unsigned i = 0; i < GroupTable.size(); ++i)
        EXPECT_FALSE(IsDispatcher(GroupTable[i])) << "GroupTable " << i;
}

// The tables are built from the first word of each place; every other word a place stands for
// must belong to a row with the same handler, or a row of the instruction table splits a place.
// And no row that a word can reach lacks its handler.
TEST(DispatchTables, EveryWordReachesTheHandlerOfItsRow) {
    int failures = 0;
    for (unsigned op = 0; op <= 0xFFFF; ++op) {
        const Word opcode = static_cast<Word>(op);
        ASSERT_NE(HandlerOf(opcode), nullptr) << std::hex << "opcode 0x" << op;
        if (LeafHandler(opcode) != HandlerOf(opcode) && ++failures <= 10)
            ADD_FAILURE() << std::hex << "opcode 0x" << op << ", row "
                          << InstrTable[static_cast<std::size_t>(LookupOpcode(opcode))].Name;
    }
    EXPECT_EQ(failures, 0);
}

constexpr Word Window = test::HandlerWindow;
using MachineState = test::HandlerState;
constexpr auto Capture = &test::CaptureHandlerState;

class DispatchTest : public MachineFixture {
  protected:
    static void Prepare(Word opcode) {
        for (unsigned a = 0; a < Window; a += 2)
            PutRam(static_cast<Word>(a), static_cast<Word>(0x0100 + (a & 0xFF)));
        for (unsigned r = 0; r < 8; ++r)
            Regs[r] = static_cast<Word>(0x0100 + 2 * r + 0x10 * (r == PC));
        PSW = 0x0000;
        Cpc = 0x0200;
        Cps = 0x0000;
        BusAddr = 0;
        WaitFlag = TraceInhibit = Irq40 = IrqC0 = IrqC4 = IrqC8 = false;
        std::fill(std::begin(SysConRegs), std::end(SysConRegs), Word{0});
        CloseFastPath();
        SizeMask = 0xFFFE;
        Opcode = opcode;
    }
};

// Dispatch must do exactly what the selected handler does on the same state; a reserved place
// returns 0x08 and changes nothing.
TEST_F(DispatchTest, EveryOpcodeReachesTheHandlerItsFieldsSelect) {
    for (unsigned op = 0; op <= 0xFFFF; ++op) {
        const Word opcode = static_cast<Word>(op);
        const Handler handler = LeafHandler(opcode);
        Prepare(opcode);
        const MachineState before = Capture();
        const Word got = Dispatch();
        const MachineState after = Capture();
        Prepare(opcode);
        const Word want = handler();
        ASSERT_EQ(got, want) << std::hex << "opcode 0x" << op;
        ASSERT_TRUE(after == Capture()) << std::hex << "opcode 0x" << op;
        if (handler == &Reserved) {
            ASSERT_EQ(got, VecReserved) << std::hex << "opcode 0x" << op;
            ASSERT_TRUE(after == before) << std::hex << "opcode 0x" << op;
        }
    }
}

} // namespace
} // namespace ravo
