#include "processor/Decoder.h"

namespace ravo {

namespace {

// Second-level dispatchers: they return what the handler they call returns.
Word DispatchLow() { return LowOpTable[Opcode & 0xFFu](); }

template <unsigned Group>
Word DispatchGroup() {
    return GroupTable[Group * 4 + ((Opcode >> 6) & 3u)]();
}

template <std::size_t N>
constexpr void Fill(std::array<Handler, N>& table, unsigned first, unsigned last, Handler h) {
    for (unsigned i = first; i <= last; ++i) table[i] = h;
}

// Instruction handlers take their slots here as they are written; every slot not yet given
// one, and every reserved opcode, holds the shared reserved-instruction handler.

constexpr std::array<Handler, 256> MakeOpTable() {
    std::array<Handler, 256> t{};
    t.fill(&Reserved);
    t[0x00] = &DispatchLow;
    t[0x0A] = &DispatchGroup<0>; // CLR COM INC DEC
    t[0x0B] = &DispatchGroup<1>; // NEG ADC SBC TST
    t[0x0C] = &DispatchGroup<2>; // ROR ROL ASR ASL
    t[0x0D] = &DispatchGroup<3>; // MARK, -, -, SXT
    t[0x8A] = &DispatchGroup<4>; // CLRB COMB INCB DECB
    t[0x8B] = &DispatchGroup<5>; // NEGB ADCB SBCB TSTB
    t[0x8C] = &DispatchGroup<6>; // RORB ROLB ASRB ASLB
    t[0x8D] = &DispatchGroup<7>; // MTPS, -, -, MFPS
    // 0x0E..0x0F (007000..007777), 0x7B..0x7D (075400..076777), 0x8E..0x8F (107000..107777)
    // and 0xF0..0xFF (170000..177777) are reserved.
    Fill(t, 0x0E, 0x0F, &Reserved);
    Fill(t, 0x7B, 0x7D, &Reserved);
    Fill(t, 0x8E, 0x8F, &Reserved);
    Fill(t, 0xF0, 0xFF, &Reserved);
    return t;
}

constexpr std::array<Handler, 256> MakeLowOpTable() {
    std::array<Handler, 256> t{};
    t.fill(&Reserved);
    // Reserved: 0x0007, 0x0020..0x003F, 0x0088..0x009F (the SPL codes among them).
    Fill(t, 0x0007, 0x0007, &Reserved);
    Fill(t, 0x0020, 0x003F, &Reserved);
    Fill(t, 0x0088, 0x009F, &Reserved);
    return t;
}

constexpr std::array<Handler, 32> MakeGroupTable() {
    std::array<Handler, 32> t{};
    t.fill(&Reserved);
    // The places of MFPI, MTPI (group 3) and MFPD, MTPD (group 7) stay reserved.
    t[3 * 4 + 1] = t[3 * 4 + 2] = &Reserved;
    t[7 * 4 + 1] = t[7 * 4 + 2] = &Reserved;
    return t;
}

} // namespace

constinit const std::array<Handler, 256> OpTable = MakeOpTable();
constinit const std::array<Handler, 256> LowOpTable = MakeLowOpTable();
constinit const std::array<Handler, 32> GroupTable = MakeGroupTable();

} // namespace ravo
