// Cross references: which instructions jump to, call, read or write a fixed address. An
// instruction refers to an address when it names it itself: a branch's or SOB's target, a JMP's
// or JSR's absolute or PC-relative target, an absolute (@#A) or PC-relative (A) operand, and the
// pointer a PC-relative deferred operand (@A) reads. What a register holds is not followed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machine/Types.h"

namespace ravo {

enum class RefKind : std::uint8_t { Call, Jump, Read, Write };

struct Reference {
    Word from; // the instruction's address
    Word to;
    RefKind kind;
    bool operator==(const Reference&) const = default;
};

// The references of the instruction at a whose words are words (the instruction word, then the
// words after it). An operand that is read and written back (INC, ADD's destination) is written.
std::vector<Reference> InstructionReferences(Word a, const std::array<Word, 3>& words);

// Follows code in memory as loaded (RAM, and the ROM image from 4000 to FEFF whatever the
// memory map shows; the map decides only where RAM and ROM overlap) from entries, through every branch, jump
// and call whose target the instruction names, stopping at returns, halts and illegal words,
// and gives the references of every instruction reached, ordered by target, then source.
std::vector<Reference> FollowedReferences(const std::vector<Word>& entries);

// Where code starts in the machine, memory read as above: the reset address F600, each
// vector's handler (vectors 4 to C8 that hold something other than 0 or FFFF) and each name of
// Names marked code.
std::vector<Word> MachineEntries();

// The comment lines for the references to one address (all of refs with that target), one per
// kind in the order called, jumped to, read, written: "; called from 8123, 8456".
std::vector<std::string> ReferenceLines(const std::vector<Reference>& refs);

// The lines for the references to a in the code followed from MachineEntries, or
// "no references to XXXX": what the console's refs and the listing's menu show.
std::vector<std::string> ReferencesTo(Word a);

} // namespace ravo
