// The last instructions the processor executed: a ring of 1024 entries, each the instruction's
// address and its instruction word, kept by the step the run tick runs while the history is on.
// A waiting step and an interrupt entry execute no instruction and leave no entry.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/Def.h"
#include "processor/cpu.h"

namespace ravo {

inline constexpr unsigned HistorySize = 1024;

inline bool HistoryOn = true;

// Address in the low half, instruction word in the high half: one store a step.
inline std::uint32_t HistoryRing[HistorySize];
inline std::uint32_t HistoryCount; // entries written since the last clear; the ring wraps

// A step that waits or takes an interrupt request: the rare case, out of line.
int HistorySlowStep();

// CpuStep, keeping the history. The common case adds one store and a count to the step.
[[gnu::always_inline]] inline int HistoryStep() {
    if (RequestOrWait()) [[unlikely]]
        return HistorySlowStep();
    const WideWord pc = Regs[PC];
    CpuStep();
    HistoryRing[HistoryCount++ % HistorySize] = pc | WideWord{Opcode} << 16;
    return 1;
}

void ClearHistory();

struct HistoryEntry {
    Word address;
    std::array<Word, 3> words; // the instruction word as executed, then the words after it
};

// The entries kept, oldest first. The instruction word is the one executed; the extension
// words are what memory holds after it now (read without a device noticing).
std::vector<HistoryEntry> HistoryEntries();

// One line an entry: address, words and the disassembly, in the Radix.
std::vector<std::string> HistoryLines();

} // namespace ravo
