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

// Ranges in hexadecimal; the octal forms the machine's documentation uses are in the comments.

constexpr std::array<Handler, 256> MakeOpTable() {
    std::array<Handler, 256> t{};
    t.fill(&Reserved); // 007000-007777, 075400-076777, 107000-107777, 170000-177777 stay so
    t[0x00] = &DispatchLow;
    t[0x01] = &Br;               // 000400
    t[0x02] = &Bne;              // 001000
    t[0x03] = &Beq;              // 001400
    t[0x04] = &Bge;              // 002000
    t[0x05] = &Blt;              // 002400
    t[0x06] = &Bgt;              // 003000
    t[0x07] = &Ble;              // 003400
    Fill(t, 0x08, 0x09, &Jsr);   // 004000
    t[0x0A] = &DispatchGroup<0>; // 005000: CLR COM INC DEC
    t[0x0B] = &DispatchGroup<1>; // 005400: NEG ADC SBC TST
    t[0x0C] = &DispatchGroup<2>; // 006000: ROR ROL ASR ASL
    t[0x0D] = &DispatchGroup<3>; // 006400: MARK, -, -, SXT
    Fill(t, 0x10, 0x1F, &Mov);   // 010000
    Fill(t, 0x20, 0x2F, &Cmp);   // 020000
    Fill(t, 0x30, 0x3F, &Bit);   // 030000
    Fill(t, 0x40, 0x4F, &Bic);   // 040000
    Fill(t, 0x50, 0x5F, &Bis);   // 050000
    Fill(t, 0x60, 0x6F, &Add);   // 060000
    Fill(t, 0x70, 0x71, &Mul);   // 070000
    Fill(t, 0x72, 0x73, &Div);   // 071000
    Fill(t, 0x74, 0x75, &Ash);   // 072000
    Fill(t, 0x76, 0x77, &Ashc);  // 073000
    Fill(t, 0x78, 0x79, &Xor);   // 074000
    t[0x7A] = &Floating;         // 075000
    Fill(t, 0x7E, 0x7F, &Sob);   // 077000
    t[0x80] = &Bpl;              // 100000
    t[0x81] = &Bmi;              // 100400
    t[0x82] = &Bhi;              // 101000
    t[0x83] = &Blos;             // 101400
    t[0x84] = &Bvc;              // 102000
    t[0x85] = &Bvs;              // 102400
    t[0x86] = &Bcc;              // 103000
    t[0x87] = &Bcs;              // 103400
    t[0x88] = &Emt;              // 104000
    t[0x89] = &Trap;             // 104400
    t[0x8A] = &DispatchGroup<4>; // 105000: CLRB COMB INCB DECB
    t[0x8B] = &DispatchGroup<5>; // 105400: NEGB ADCB SBCB TSTB
    t[0x8C] = &DispatchGroup<6>; // 106000: RORB ROLB ASRB ASLB
    t[0x8D] = &DispatchGroup<7>; // 106400: MTPS, -, -, MFPS
    Fill(t, 0x90, 0x9F, &Movb);  // 110000
    Fill(t, 0xA0, 0xAF, &Cmpb);  // 120000
    Fill(t, 0xB0, 0xBF, &Bitb);  // 130000
    Fill(t, 0xC0, 0xCF, &Bicb);  // 140000
    Fill(t, 0xD0, 0xDF, &Bisb);  // 150000
    Fill(t, 0xE0, 0xEF, &Sub);   // 160000
    return t;
}

constexpr std::array<Handler, 256> MakeLowOpTable() {
    std::array<Handler, 256> t{};
    t.fill(&Reserved); // 000007, 000040-000077, 000210-000237 (SPL among them) stay so
    t[0x00] = &Halt;
    t[0x01] = &Wait;
    t[0x02] = &Rti;
    t[0x03] = &Bpt;
    t[0x04] = &Iot;
    t[0x05] = &ResetInstr;
    t[0x06] = &Rtt;
    Fill(t, 0x08, 0x0B, &Go);              // 000010
    Fill(t, 0x0C, 0x0F, &Step);            // 000014
    t[0x10] = &Rsel;                       // 000020
    t[0x11] = &Mfus;                       // 000021
    Fill(t, 0x12, 0x13, &Rcpc);            // 000022
    Fill(t, 0x14, 0x17, &Rcps);            // 000024
    t[0x18] = &Rsel;                       // 000030
    t[0x19] = &Mtus;                       // 000031
    Fill(t, 0x1A, 0x1B, &Wcpc);            // 000032
    Fill(t, 0x1C, 0x1F, &Wcps);            // 000034
    Fill(t, 0x40, 0x7F, &Jmp);             // 000100
    Fill(t, 0x80, 0x87, &Rts);             // 000200
    Fill(t, 0xA0, 0xAF, &ClearCodesInstr); // 000240 (000240 itself is NOP)
    Fill(t, 0xB0, 0xBF, &SetCodesInstr);   // 000260
    Fill(t, 0xC0, 0xFF, &Swab);            // 000300
    return t;
}

} // namespace

constinit const std::array<Handler, 256> OpTable = MakeOpTable();
constinit const std::array<Handler, 256> LowOpTable = MakeLowOpTable();
// Group g, member m at g x 4 + m; the places of MFPI, MTPI (group 3) and MFPD, MTPD (group 7)
// are reserved.
constinit const std::array<Handler, 32> GroupTable = {
    &Clr,  &Com,      &Inc,      &Dec,  // 0: 005000
    &Neg,  &Adc,      &Sbc,      &Tst,  // 1: 005400
    &Ror,  &Rol,      &Asr,      &Asl,  // 2: 006000
    &Mark, &Reserved, &Reserved, &Sxt,  // 3: 006400
    &Clrb, &Comb,     &Incb,     &Decb, // 4: 105000
    &Negb, &Adcb,     &Sbcb,     &Tstb, // 5: 105400
    &Rorb, &Rolb,     &Asrb,     &Aslb, // 6: 106000
    &Mtps, &Reserved, &Reserved, &Mfps, // 7: 106400
};

} // namespace ravo
