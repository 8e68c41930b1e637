// Opcode dispatch: the shape of the three tables, and that every one of the 65536 opcodes reaches
// the handler its high byte, group bits or low byte select.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

#include "processor/Decoder.h"
#include "processor/Exec.h"
#include "support/MachineFixture.h"

namespace ravo {
namespace {

using test::MachineFixture;

// High bytes of the single-operand groups 0 to 7.
constexpr std::array<unsigned, 8> GroupHighBytes = {0x0A, 0x0B, 0x0C, 0x0D, 0x8A, 0x8B, 0x8C, 0x8D};

// The leaf handler the decoding rules pick for an opcode, straight from the three tables.
Handler ExpectedHandler(Word opcode) {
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

using Range = std::pair<unsigned, unsigned>;

template <std::size_t N>
void ExpectAll(const std::array<Handler, N>& table, const char* name,
               std::initializer_list<Range> ranges, Handler want) {
    for (const auto& [first, last] : ranges)
        for (unsigned i = first; i <= last; ++i)
            EXPECT_EQ(table[i], want) << std::hex << name << " 0x" << i;
}

TEST(DispatchTables, ReservedPlacesHoldTheReservedHandler) {
    ExpectAll(OpTable, "OpTable", {{0x0E, 0x0F}, {0x7B, 0x7D}, {0x8E, 0x8F}, {0xF0, 0xFF}},
              &Reserved);
    ExpectAll(LowOpTable, "LowOpTable", {{0x07, 0x07}, {0x20, 0x3F}, {0x88, 0x9F}}, &Reserved);
    // MFPI, MTPI (group 3) and MFPD, MTPD (group 7) do not exist here.
    ExpectAll(GroupTable, "GroupTable", {{13, 14}, {29, 30}}, &Reserved);
}

// Every opcode range of one instruction has one handler in every slot it covers.
TEST(DispatchTables, EachInstructionHasOneHandlerOverItsRange) {
    const std::initializer_list<Range> high[] = {
        {{0x08, 0x09}}, {{0x10, 0x1F}}, {{0x20, 0x2F}}, {{0x30, 0x3F}}, {{0x40, 0x4F}},
        {{0x50, 0x5F}}, {{0x60, 0x6F}}, {{0x70, 0x71}}, {{0x72, 0x73}}, {{0x74, 0x75}},
        {{0x76, 0x77}}, {{0x78, 0x79}}, {{0x7E, 0x7F}}, {{0x90, 0x9F}}, {{0xA0, 0xAF}},
        {{0xB0, 0xBF}}, {{0xC0, 0xCF}}, {{0xD0, 0xDF}}, {{0xE0, 0xEF}},
    };
    for (const auto& ranges : high)
        ExpectAll(OpTable, "OpTable", ranges, OpTable[ranges.begin()->first]);
    const std::initializer_list<Range> low[] = {
        {{0x08, 0x0B}}, {{0x0C, 0x0F}}, {{0x10, 0x10}, {0x18, 0x18}}, // GO, STEP, RSEL twice
        {{0x12, 0x13}}, {{0x14, 0x17}}, {{0x1A, 0x1B}},
        {{0x1C, 0x1F}}, {{0x40, 0x7F}}, {{0x80, 0x87}},
        {{0xA0, 0xAF}}, {{0xB0, 0xBF}}, {{0xC0, 0xFF}},
    };
    for (const auto& ranges : low)
        ExpectAll(LowOpTable, "LowOpTable", ranges, LowOpTable[ranges.begin()->first]);
}

// Every place outside the reserved ranges holds an instruction's own handler.
TEST(DispatchTables, OnlyReservedPlacesHoldTheReservedHandler) {
    const auto reserved = [](std::initializer_list<Range> ranges, unsigned i) {
        return std::any_of(ranges.begin(), ranges.end(),
                           [i](const Range& r) { return i >= r.first && i <= r.second; });
    };
    for (unsigned i = 0; i < OpTable.size(); ++i)
        if (!reserved({{0x0E, 0x0F}, {0x7B, 0x7D}, {0x8E, 0x8F}, {0xF0, 0xFF}}, i)) {
            EXPECT_NE(OpTable[i], &Reserved) << std::hex << "OpTable 0x" << i;
        }
    for (unsigned i = 0; i < LowOpTable.size(); ++i)
        if (!reserved({{0x07, 0x07}, {0x20, 0x3F}, {0x88, 0x9F}}, i)) {
            EXPECT_NE(LowOpTable[i], &Reserved) << std::hex << "LowOpTable 0x" << i;
        }
    for (unsigned i = 0; i < GroupTable.size(); ++i)
        if (!reserved({{13, 14}, {29, 30}}, i)) {
            EXPECT_NE(GroupTable[i], &Reserved) << "GroupTable " << i;
        }
}

TEST(DispatchTables, NeighbouringOpcodesReachTheirOwnHandlers) {
    const std::pair<Word, Handler> cases[] = {
        {0x0A3F, &Clr},
        {0x0A40, &Com},
        {0x0DC0, &Sxt},
        {0x0D00, &Mark},
        {0x8D00, &Mtps},
        {0x8DC0, &Mfps},
        {0x0010, &Rsel},
        {0x0018, &Rsel},
        {0x0011, &Mfus},
        {0x0019, &Mtus},
        {0x00A0, &ClearCodesInstr},
        {0x00BF, &SetCodesInstr},
        {0x00C0, &Swab},
        {0x0087, &Rts},
        {0x0040, &Jmp},
        {0x0900, &Jsr},
        {0x7A00, &Floating},
        {0x7FFF, &Sob},
        {0x8700, &Bcs},
        {0x8800, &Emt},
        {0x8900, &Trap},
        {0x9000, &Movb},
        {0xEFFF, &Sub},
        {0x8BC0, &Tstb},
        {0x8CC0, &Aslb},
    };
    for (const auto& [opcode, handler] : cases)
        EXPECT_EQ(ExpectedHandler(opcode), handler) << std::hex << "opcode 0x" << opcode;
}

// What a handler can change, kept inside a small RAM window: every register points into it, and
// every index word and pointer there points back into it.
constexpr Word Window = 0x0400;

struct MachineState {
    std::array<Word, 8> regs;
    Word psw, cpc, cps, busAddr;
    bool waitFlag, traceInhibit, irq40, irqC0, irqC4, irqC8;
    std::array<Word, 4> sysCon;
    std::array<Byte, Window> ram;
    bool operator==(const MachineState&) const = default;
};

MachineState Capture() {
    MachineState s{};
    std::copy(std::begin(Regs), std::end(Regs), s.regs.begin());
    s.psw = PSW;
    s.cpc = Cpc;
    s.cps = Cps;
    s.busAddr = BusAddr;
    s.waitFlag = WaitFlag;
    s.traceInhibit = TraceInhibit;
    s.irq40 = Irq40;
    s.irqC0 = IrqC0;
    s.irqC4 = IrqC4;
    s.irqC8 = IrqC8;
    std::copy(std::begin(SysConRegs), std::end(SysConRegs), s.sysCon.begin());
    std::copy(Ram, Ram + Window, s.ram.begin());
    return s;
}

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
        SizeMask = 0xFFFE;
        Opcode = opcode;
    }
};

// Dispatch must do exactly what the selected handler does on the same state; a reserved place
// returns 0x08 and changes nothing.
TEST_F(DispatchTest, EveryOpcodeReachesTheHandlerItsFieldsSelect) {
    for (unsigned op = 0; op <= 0xFFFF; ++op) {
        const Word opcode = static_cast<Word>(op);
        const Handler handler = ExpectedHandler(opcode);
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
