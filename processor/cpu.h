// The processor's reset and its step: one unit of work per call (nothing while waiting, the entry
// into one interrupt, or one instruction with its trap). No cycles are counted.
#pragma once

#include "machine/Def.h"
#include "processor/Decoder.h"
#include "processor/Srcdst.h"

namespace ravo {

void CpuReset();

// What a step did besides its instruction, or in its place, for a trace or a debugger that
// follows the run: it only waited, it entered an interrupt in place of the instruction, or the
// instruction ended in a trap (a trap instruction, an error, the trace trap).
enum class StepEvent : std::uint8_t { Waited, Interrupt, Trap };

// Told of every such step, with the vector entered (0 for a waiting step). Called only on the
// step's rare paths, so an empty observer costs nothing.
using StepObserverProc = void (*)(StepEvent event, Word vector);
inline StepObserverProc StepObserver;

// The rare parts of a step, kept out of line so that the common path stays short.
// Before the instruction, when a request is pending, the processor waits or the trace inhibit is
// set: returns whether the step is done (still waiting, or an interrupt entered in place of the
// instruction: no fetch, no hook, no trace test); otherwise raises Attention, so that the end of
// the step clears the trace inhibit.
[[gnu::noinline]] bool BeginRareStep();
// After the instruction, when Attention is raised, PC is odd, T is set or a trap is due: PC made
// even, the device commit, the trace trap and the trap entry; Attention lowered and the trace
// inhibit cleared.
[[gnu::noinline]] void FinishStep(Word vector);

// The processor waits with no request pending and nobody hears of each step: until something
// outside the steps raises a request (a timer, a key), every step would change nothing, so a
// loop of steps may count the rest of its stretch in one move.
inline bool OnlyWaiting() {
    return WaitFlag && !(Irq40 || IrqC0 || IrqC4 || IrqC8) && StepObserver == nullptr;
}

// Always returns 1: every call counts as one step, whatever it did. Defined here so that the
// loops that run steps (the run tick, the headless runner) take it in without a call.
// The step's only tests are one before the instruction (requests, WAIT and the trace inhibit
// together) and one after it (Attention, an odd PC, T and a trap).
[[gnu::always_inline]] inline int CpuStep() {
    if (StepFlagsRaised()) [[unlikely]]
        if (BeginRareStep()) return 1;

    SizeMask = SizeMaskAtStepStart;
    // The fetch: (PC)+.
    const WideWord pc = Regs[PC];
    BusAddr = static_cast<Word>(pc);
    Regs[PC] = static_cast<Word>(pc + 2);
    Opcode = ReadWordAt(pc);
    const WideWord vector = Dispatch();
    // PC's bit 0 moved to T's place, so that one test takes both.
    static_assert(PswT == 1u << 4);
    if ((((Regs[PC] << 4) | PSW) & PswT) | vector | Attention) [[unlikely]]
        FinishStep(static_cast<Word>(vector));
    return 1;
}

} // namespace ravo
