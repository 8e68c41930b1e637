#include "processor/Decoder.h"

#include <utility>

#include "processor/InstrTable.h"

namespace ravo {

namespace {

// Second-level dispatchers: they return what the handler they call returns.
WideWord DispatchLow() { return LowOpTable[Opcode & 0xFFu](); }

template <unsigned Group>
WideWord DispatchGroup() {
    return GroupTable[Group * 4 + ((Opcode >> 6) & 3u)]();
}

// The high bytes of the single-operand groups 0 to 7 (octal 005000, 005400, 006000, 006400,
// 105000, 105400, 106000, 106400): their four members differ in bits 6-7.
constexpr std::array<Word, 8> GroupHighBytes = {0x0A, 0x0B, 0x0C, 0x0D, 0x8A, 0x8B, 0x8C, 0x8D};

// Every place takes the handler of the first word it stands for; the instruction table keeps the
// other words of a place in the same row.

template <std::size_t... Group>
constexpr std::array<Handler, 256> MakeOpTable(std::index_sequence<Group...>) {
    std::array<Handler, 256> t{};
    for (unsigned high = 0; high < t.size(); ++high)
        t[high] = HandlerOf(static_cast<Word>(high << 8));
    t[0x00] = &DispatchLow;
    ((t[GroupHighBytes[Group]] = &DispatchGroup<Group>), ...);
    return t;
}

constexpr std::array<Handler, 256> MakeLowOpTable() {
    std::array<Handler, 256> t{};
    for (unsigned low = 0; low < t.size(); ++low) t[low] = HandlerOf(static_cast<Word>(low));
    return t;
}

constexpr std::array<Handler, 32> MakeGroupTable() {
    std::array<Handler, 32> t{};
    for (unsigned i = 0; i < t.size(); ++i)
        t[i] = HandlerOf(static_cast<Word>(GroupHighBytes[i / 4] << 8 | (i % 4) << 6));
    return t;
}

} // namespace

constinit const std::array<Handler, 256> OpTable =
    MakeOpTable(std::make_index_sequence<GroupHighBytes.size()>{});
constinit const std::array<Handler, 256> LowOpTable = MakeLowOpTable();
constinit const std::array<Handler, 32> GroupTable = MakeGroupTable();

} // namespace ravo
