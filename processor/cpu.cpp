#include "processor/cpu.h"

#include "processor/Decoder.h"
#include "processor/Srcdst.h"

namespace ravo {

namespace {

constexpr Word ResetPc = 0xF600; // octal 173000
constexpr Word ResetPsw = 0x00E0;
constexpr unsigned FetchSpec = 0x17; // (PC)+
constexpr unsigned PushSpec = 0x26;  // -(SP)

// Pushes PSW and PC and loads both from the vector.
void EnterTrap(Word vector) {
    SizeMask = 0xFFFE;
    EffAddr(PushSpec);
    BusAddr &= 0xFFFE;
    PutWord(WriteCell(), PSW);
    EffAddr(PushSpec); // the second push keeps an odd SP's address as it is
    PutWord(WriteCell(), Regs[PC]);
    BusAddr = static_cast<Word>(vector & 0xFFFE);
    Regs[PC] = static_cast<Word>(GetWord(ReadCell()) & 0xFFFE);
    BusAddr = static_cast<Word>(BusAddr + 2);
    PSW = GetWord(ReadCell());
}

// Takes the first pending request in the fixed order, or returns 0.
Word TakeInterrupt() {
    if (Irq40) { Irq40 = false; return 0x40; }
    if (IrqC0) { IrqC0 = false; return 0xC0; }
    if (IrqC4) { IrqC4 = false; return 0xC4; }
    if (IrqC8) { IrqC8 = false; return 0xC8; }
    return 0;
}

} // namespace

void CpuReset() {
    PostHook = nullptr;
    TraceInhibit = false;
    WaitFlag = false;
    Irq40 = IrqC0 = IrqC4 = IrqC8 = false;
    Cpc &= 0xFFFE;
    Regs[PC] = ResetPc;
    PSW = ResetPsw;
}

int CpuStep() {
    const bool requested = Irq40 || IrqC0 || IrqC4 || IrqC8;
    if (requested) WaitFlag = false;
    if (WaitFlag) return 1;

    Word vector = 0;
    if (requested && !(PSW & PswPriority)) {
        // An interrupt replaces the instruction: no fetch, no hook, no trace test.
        vector = TakeInterrupt();
    } else {
        SizeMask = 0xFFFE;
        EffAddr(FetchSpec);
        Opcode = GetWord(ReadCell());
        vector = Dispatch();
        Regs[PC] &= 0xFFFE;
        if (PostHook) {
            // Emptied before it runs, so a hook that installs another does not lose it.
            const HookProc hook = PostHook;
            PostHook = nullptr;
            hook();
        }
        if ((PSW & PswT) && vector == 0 && !TraceInhibit) vector = VecTrace;
    }
    if (vector != 0) EnterTrap(vector);
    TraceInhibit = false;
    return 1;
}

} // namespace ravo
