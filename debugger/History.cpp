/*
 * Records each executed instruction in the ring declared in the header and reads the ring back as
 * disassembled lines. HistorySlowStep takes the steps that HistoryStep sends out of line.
 * HistoryEntries unrolls the ring oldest first, and HistoryLines formats those entries.
 */
#include "debugger/History.h"

#include <algorithm>

#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Symbols.h"

namespace ravo {

// As the step decides: a request ends the wait; still waiting, nothing runs; a request taken
// enters its interrupt in place of an instruction.
int HistorySlowStep() {
    const bool requested = Irq40 || IrqC0 || IrqC4 || IrqC8;
    // No instruction runs while the processor waits with nothing requested, or when a request
    // meets a clear priority bit and is taken. A request arriving with the bit set ends a wait,
    // and an instruction runs.
    const bool instruction = !(WaitFlag && !requested) && !(requested && !(PSW & PswPriority));
    // This is read before CpuStep, which moves PC on.
    const WideWord pc = Regs[PC];
    CpuStep();
    if (instruction) HistoryRing[HistoryCount++ % HistorySize] = pc | WideWord{Opcode} << 16;
    return 1;
}

void ClearHistory() { HistoryCount = 0; }

std::vector<HistoryEntry> HistoryEntries() {
    const std::uint32_t kept = std::min<std::uint32_t>(HistoryCount, HistorySize);
    std::vector<HistoryEntry> entries;
    entries.reserve(kept);
    // Counting i up to HistoryCount with != and taking it modulo 1024 keeps the slots in order,
    // because 1024 divides 2^32.
    for (std::uint32_t i = HistoryCount - kept; i != HistoryCount; ++i) {
        const std::uint32_t e = HistoryRing[i % HistorySize];
        const Word a = static_cast<Word>(e);
        entries.push_back({a,
                           {static_cast<Word>(e >> 16), PeekWord(static_cast<Word>(a + 2)),
                            PeekWord(static_cast<Word>(a + 4))}});
    }
    return entries;
}

std::vector<std::string> HistoryLines() {
    std::vector<std::string> lines;
    for (const HistoryEntry& e : HistoryEntries()) {
        const Disassembly d = DisassembleWords(e.address, e.words);
        std::string line = AddressColumn(e.address) + " ";
        for (int i = 0; i < 3; ++i)
            line += i < d.Length ? WordToText(e.words[static_cast<std::size_t>(i)], '0') + " "
                                 : std::string(static_cast<std::size_t>(WordDigits) + 1, ' ');
        lines.push_back(line + " " + d.Mnemonic + " " + d.Operands);
    }
    return lines;
}

} // namespace ravo
