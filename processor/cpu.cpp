#include "processor/cpu.h"

#include "machine/Watch.h"
#include "processor/Decoder.h"
#include "processor/Srcdst.h"

namespace ravo {

namespace {

constexpr Word ResetPc = 0xF600; // octal 173000
constexpr Word ResetPsw = 0x00E0;
constexpr unsigned PushSpec = 0x26; // -(SP)

// The handlers return 4 and 8 for an error, C and above for BPT, IOT, EMT and TRAP.
constexpr bool TrapInstruction(Word vector) { return vector >= VecTrace; }

// Pushes PSW and PC and loads both from the vector. A watchpoint hit on the way is told it was
// the entry through entry, or with 0 the instruction's own (a trap instruction's entry is what
// the instruction does).
void EnterTrap(Word vector, Word entry) {
    WatchEntryVector = entry;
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
    WatchEntryVector = 0;
}

// The interrupt requests in the order they are taken.
struct Request {
    bool* flag;
    Word vector;
};
constexpr Request Requests[] = {{&Irq40, 0x40}, {&IrqC0, 0xC0}, {&IrqC4, 0xC4}, {&IrqC8, 0xC8}};

// Takes the first pending request, or returns 0.
Word TakeInterrupt() {
    for (const Request& r : Requests) {
        if (*r.flag) {
            *r.flag = false;
            return r.vector;
        }
    }
    return 0;
}

} // namespace

void CpuReset() {
    PostHook = nullptr;
    Attention = 0;
    TraceInhibit = false;
    WaitFlag = false;
    Irq40 = IrqC0 = IrqC4 = IrqC8 = false;
    Cpc &= 0xFFFE;
    Regs[PC] = ResetPc;
    PSW = ResetPsw;
}

namespace {

bool ServeRequestOrWait() {
    const bool requested = Irq40 || IrqC0 || IrqC4 || IrqC8;
    if (requested) WaitFlag = false;
    if (WaitFlag) {
        if (StepObserver) StepObserver(StepEvent::Waited, 0);
        return true;
    }
    if (!requested || (PSW & PswPriority)) return false;
    const Word vector = TakeInterrupt();
    EnterTrap(vector, vector);
    TraceInhibit = false;
    if (StepObserver) StepObserver(StepEvent::Interrupt, vector);
    return true;
}

} // namespace

bool BeginRareStep() {
    if (RequestOrWait() && ServeRequestOrWait()) return true;
    if (TraceInhibit) Attention = 1;
    return false;
}

void FinishStep(Word vector) {
    Attention = 0;
    Regs[PC] &= 0xFFFE;
    if (PostHook) {
        // Emptied before it runs, so a hook that installs another does not lose it.
        const HookProc hook = PostHook;
        PostHook = nullptr;
        hook();
    }
    Word entry = TrapInstruction(vector) ? 0 : vector;
    if ((PSW & PswT) && vector == 0 && !TraceInhibit) vector = entry = VecTrace;
    if (vector != 0) {
        EnterTrap(vector, entry);
        if (StepObserver) StepObserver(StepEvent::Trap, vector);
    }
    TraceInhibit = false;
}

} // namespace ravo
