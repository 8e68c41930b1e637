// Which instructions ran and how often: coverage keeps a bit for each word of the address space
// (set at the address of every instruction executed), the profile a count for each word, plus
// the steps that waited and the interrupt entries. Both are kept by the step a run takes while
// they are on (the driver's CoveredStep); while both are off nothing in the step looks at them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/Def.h"
#include "processor/cpu.h"

namespace ravo {

inline constexpr unsigned CoverageWords = 0x8000; // words of the 64 KiB address space

inline bool CoverageOn;
inline bool ProfileOn;
inline std::uint64_t CoverageBits[CoverageWords / 64];
inline std::uint64_t ProfileCounts[CoverageWords];
inline std::uint64_t ProfileWaits;   // steps in which the processor waited
inline std::uint64_t ProfileEntries; // steps that entered an interrupt in place of an instruction

// Whether the coming step executes an instruction: not when the processor waits with no
// request, not when it takes a request its priority allows.
inline bool StepExecutesInstruction() {
    if (!RequestOrWait()) return true;
    const bool requested = Irq40 || IrqC0 || IrqC4 || IrqC8;
    return !(WaitFlag && !requested) && !(requested && !(PSW & PswPriority));
}

// Notes the coming step (before it is taken): the instruction at pc, a wait, or an entry.
inline void NoteStep(Word pc, bool instruction) {
    if (instruction) {
        if (CoverageOn) CoverageBits[pc >> 7] |= std::uint64_t{1} << ((pc >> 1) & 63);
        if (ProfileOn) ++ProfileCounts[pc >> 1];
    } else if (ProfileOn) {
        ++(WaitFlag && !(Irq40 || IrqC0 || IrqC4 || IrqC8) ? ProfileWaits : ProfileEntries);
    }
}

// Empties the coverage and the profile (their switches stay as they are).
void ClearCoverage();

bool Covered(Word a);
// The addresses of the instructions executed, in order.
std::vector<Word> CoveredAddresses();

// The executed ranges, one "XXXX-YYYY" each (hexadecimal, both ends inside): each executed
// instruction's bytes as memory holds them now, with touching and overlapping ones joined.
std::vector<std::string> CoverageLines();

// One routine of the profile: a named code address up to the next named address (a data name
// ends a routine too), or, where no code name leads, one address alone; and the two rows that are no routine, the waits and the
// interrupt entries.
struct ProfileRow {
    std::string routine; // "NAME (XXXX)", "XXXX", "(waiting)" or "(interrupt entries)"
    Word start = 0;
    std::uint64_t steps = 0;
};

// The rows with steps, most first (equal ones by address), from the names of Names.
std::vector<ProfileRow> ProfileRows();
// The profile as text: a head line with the steps counted, then one line a row: the steps, the
// percentage of all of them, and the routine.
std::vector<std::string> ProfileLines();

} // namespace ravo
