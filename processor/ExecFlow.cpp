// Branches, SOB, jumps and subroutines, the trap instructions and the returns from traps. None of
// them changes a condition code, except RTI and RTT, which load the whole PSW.
#include "processor/Exec.h"

namespace ravo {

namespace {

constexpr unsigned PopSpec = 0x16;  // (SP)+
constexpr unsigned PushSpec = 0x26; // -(SP)

// Whether a branch is taken, by its high byte and the condition codes.
constexpr bool Taken(unsigned highByte, bool n, bool z, bool v, bool c) {
    switch (highByte) {
    case 0x01:
        return true; // BR
    case 0x02:
        return !z; // BNE
    case 0x03:
        return z; // BEQ
    case 0x04:
        return n == v; // BGE
    case 0x05:
        return n != v; // BLT
    case 0x06:
        return !z && n == v; // BGT
    case 0x07:
        return z || n != v; // BLE
    case 0x80:
        return !n; // BPL
    case 0x81:
        return n; // BMI
    case 0x82:
        return !c && !z; // BHI
    case 0x83:
        return c || z; // BLOS
    case 0x84:
        return !v; // BVC
    case 0x85:
        return v; // BVS
    case 0x86:
        return !c; // BCC (BHIS)
    case 0x87:
        return c; // BCS (BLO)
    default:
        return false;
    }
}

// One bit per combination of the condition codes (PSW bits 3..0 as the index).
constexpr Word TakenMask(unsigned highByte) {
    Word mask = 0;
    for (unsigned codes = 0; codes < 16; ++codes)
        if (Taken(highByte, codes & PswN, codes & PswZ, codes & PswV, codes & PswC))
            mask = static_cast<Word>(mask | (1u << codes));
    return mask;
}

// PC, already at the next instruction, moves by twice the signed 8-bit offset.
template <unsigned HighByte>
WideWord Branch() {
    constexpr Word mask = TakenMask(HighByte);
    if ((mask >> (PSW & PswNZVC)) & 1u)
        Regs[PC] = static_cast<Word>(Regs[PC] + 2 * SignExtendByte(static_cast<Byte>(Opcode)));
    return 0;
}

Word Pop() { return GetWord(SrcCell(PopSpec)); }

unsigned LinkRegister() { return (Opcode >> 6) & 7u; }

} // namespace

WideWord Reserved() { return VecReserved; }

WideWord Br() { return Branch<0x01>(); }
WideWord Bne() { return Branch<0x02>(); }
WideWord Beq() { return Branch<0x03>(); }
WideWord Bge() { return Branch<0x04>(); }
WideWord Blt() { return Branch<0x05>(); }
WideWord Bgt() { return Branch<0x06>(); }
WideWord Ble() { return Branch<0x07>(); }
WideWord Bpl() { return Branch<0x80>(); }
WideWord Bmi() { return Branch<0x81>(); }
WideWord Bhi() { return Branch<0x82>(); }
WideWord Blos() { return Branch<0x83>(); }
WideWord Bvc() { return Branch<0x84>(); }
WideWord Bvs() { return Branch<0x85>(); }
WideWord Bcc() { return Branch<0x86>(); }
WideWord Bcs() { return Branch<0x87>(); }

WideWord Sob() {
    WordSlot& r = Regs[LinkRegister()];
    r = static_cast<Word>(r - 1);
    if (r != 0) Regs[PC] = static_cast<Word>(Regs[PC] - 2 * (Opcode & 0x3Fu));
    return 0;
}

// A register has no address to jump to.
WideWord Jmp() {
    const unsigned spec = DstSpec();
    if (spec < 8) return VecIllegal;
    SizeMask = WordOp::Mask;
    EffAddr(spec);
    Regs[PC] = BusAddr;
    return 0;
}

// The destination's address (and its register update) comes first, then the push of the link
// register, which then receives the return address.
WideWord Jsr() {
    const unsigned spec = DstSpec();
    if (spec < 8) return VecIllegal;
    SizeMask = WordOp::Mask;
    EffAddr(spec);
    const Word target = static_cast<Word>(BusAddr & 0xFFFE);
    const unsigned link = LinkRegister();
    EffAddr(PushSpec);
    PutWord(WriteCell(), Regs[link]);
    Regs[link] = Regs[PC];
    Regs[PC] = target;
    return 0;
}

WideWord Rts() {
    SizeMask = WordOp::Mask;
    const unsigned r = Opcode & 7u;
    Regs[PC] = static_cast<Word>(Regs[r] & 0xFFFE);
    Regs[r] = Pop();
    return 0;
}

WideWord Mark() {
    SizeMask = WordOp::Mask;
    Regs[SP] = static_cast<Word>(Regs[PC] + 2 * (Opcode & 0x3Fu));
    Regs[PC] = static_cast<Word>(Regs[5] & 0xFFFE);
    Regs[5] = Pop();
    return 0;
}

// The low byte of EMT and TRAP is left to the trap handler.
WideWord Emt() { return VecEmt; }
WideWord Trap() { return VecTrap; }
WideWord Bpt() { return VecTrace; }
WideWord Iot() { return VecIot; }

// Returning into the top 8 KiB (the console ROM's area) enters halt mode.
WideWord Rti() {
    SizeMask = WordOp::Mask;
    Regs[PC] = static_cast<Word>(Pop() & 0xFFFE);
    PSW = Pop();
    if (Regs[PC] >= 0xE000) PSW |= PswHalt;
    return 0;
}

// As RTI, but a restored T bit traps only after the next instruction.
WideWord Rtt() {
    TraceInhibit = true;
    return Rti();
}

} // namespace ravo
