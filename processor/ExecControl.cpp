// HALT, WAIT, RESET, the condition-code operators, MTPS and MFPS, and the nine instructions that
// work only in halt mode on the saved copies of PC and PSW.
#include "processor/Exec.h"

namespace ravo {

namespace {

constexpr unsigned UsPopSpec = 0x15;  // (R5)+
constexpr unsigned UsPushSpec = 0x25; // -(R5)

Word VectorWord(Word address) {
    BusAddr = address;
    return GetWord(ReadCell());
}

bool InHaltMode() { return PSW & PswHalt; }

} // namespace

// Saves PC and PSW in Cpc and Cps and enters halt mode through the words at 0x0004 and 0x0006,
// without touching the stack.
WideWord Halt() {
    Cpc = Regs[PC];
    Cps = PSW;
    Regs[PC] = static_cast<Word>(VectorWord(0x0004) & 0xFFFE);
    PSW = static_cast<Word>(VectorWord(0x0006) | PswHalt);
    return 0;
}

WideWord Wait() {
    WaitFlag = true;
    return 0;
}

// The bus has nothing to reset: no processor, bus or device state changes.
WideWord ResetInstr() { return 0; }

// Bits 0..3 of the opcode select C, V, Z and N, as in the PSW.
WideWord ClearCodesInstr() {
    ClearCodes(Opcode & PswNZVC);
    return 0;
}

WideWord SetCodesInstr() {
    PSW |= Opcode & PswNZVC;
    return 0;
}

// The condition codes and the priority bits come from the byte; T and the high byte, halt mode
// among it, stay.
WideWord Mtps() {
    SizeMask = ByteOp::Mask;
    const Byte b = *SrcCell(DstSpec());
    PSW = static_cast<Word>((PSW & 0xFF10) | (b & 0x00EF));
    return 0;
}

// The destination is written only; a register receives the byte sign-extended.
WideWord Mfps() {
    const Byte b = static_cast<Byte>(PSW);
    SizeMask = ByteOp::Mask;
    const unsigned spec = DstSpec();
    if (spec < 8) {
        Regs[spec] = static_cast<Word>(SignExtendByte(b));
    } else {
        EffAddr(spec);
        *WriteCell() = b;
    }
    ClearCodes(PswN | PswZ | PswV);
    SetNZ(SignExtendByte(b));
    return 0;
}

// --- halt mode: outside it these trap like reserved instructions and change nothing ---

WideWord Go() {
    if (!InHaltMode()) return VecReserved;
    Regs[PC] = Cpc;
    PSW = static_cast<Word>(Cps & ~PswHalt);
    return 0;
}

WideWord Step() { return Go(); }

WideWord Rsel() {
    if (!InHaltMode()) return VecReserved;
    Regs[0] = 0;
    return 0;
}

WideWord Mfus() {
    if (!InHaltMode()) return VecReserved;
    SizeMask = WordOp::Mask;
    EffAddr(UsPopSpec);
    Regs[0] = GetWord(ReadCell());
    PSW = static_cast<Word>(Cps | PswHalt);
    return 0;
}

WideWord Rcpc() {
    if (!InHaltMode()) return VecReserved;
    Regs[0] = Cpc;
    return 0;
}

WideWord Rcps() {
    if (!InHaltMode()) return VecReserved;
    Regs[0] = Cps;
    return 0;
}

WideWord Mtus() {
    if (!InHaltMode()) return VecReserved;
    SizeMask = WordOp::Mask;
    EffAddr(UsPushSpec);
    PutWord(WriteCell(), Regs[0]);
    PSW = static_cast<Word>(Cps | PswHalt);
    return 0;
}

WideWord Wcpc() {
    if (!InHaltMode()) return VecReserved;
    Cpc = Regs[0];
    return 0;
}

WideWord Wcps() {
    if (!InHaltMode()) return VecReserved;
    Cps = Regs[0];
    return 0;
}

} // namespace ravo
