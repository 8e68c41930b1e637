/*
 * Finds which instructions call, jump to, read or write an address by walking code in memory as
 * loaded, not as the live map shows it. InstructionReferences decodes one instruction through its
 * InstrTable format and turns each operand field into at most one Reference. FollowedReferences
 * walks breadth-first from a list of entries, queuing each jump and call target and each
 * fall-through address, and marks each word it visits so every instruction is decoded once.
 * MachineEntries supplies the entries, ReferenceLines formats the hits by kind, and ReferencesTo
 * joins them, redoing the whole walk on each call.
 */
#include "debugger/Xrefs.h"

#include <algorithm>
#include <cstdio>
#include <deque>

#include "debugger/Pdp11dis.h"
#include "debugger/Symbols.h"
#include "machine/Def.h"
#include "processor/InstrTable.h"

namespace ravo {

namespace {

// How an operand is used; Target marks a JMP's or JSR's destination, which becomes a Call or a
// Jump reference instead of a Read or Write.
enum class Role { Read, Write, Target };

// Memory as loaded, whatever the memory map shows: RAM below the ROM, the ROM image from RomBase
// to FEFF, the map deciding only where both lie; the I/O page reads FF.
Byte LoadedByte(Word a) {
    // The I/O page is never read here; every address from FF00 up gives FF.
    if (a >= 0xFF00) return 0xFF;
    const bool ram = InRam(a), rom = InRom(a);
    // Only where RAM and ROM both claim the address does PeekByte's read decide which one the map
    // shows.
    if (ram && rom) return PeekByte(a);
    return ram ? Ram[a] : Rom[a - RomBase];
}

Word LoadedWord(Word a) {
    // Little-endian: the byte at a is the low half. a + 1 wraps to 0000 at FFFF, but FFFF lies in
    // the I/O page and reads FF anyway.
    return static_cast<Word>(LoadedByte(a) | LoadedByte(static_cast<Word>(a + 1)) << 8);
}

// The reference of one operand field (mode and register) whose extension word, if it takes one,
// is words[k]; k moves past it.
void Operand(Word a, unsigned field, Role role, bool call, const std::array<Word, 3>& words,
             std::size_t& k, std::vector<Reference>& out) {
    // The 6-bit field holds the mode in its high three bits and the register in its low three:
    // field 37 octal (0x1F) is mode 3 on register 7, the absolute @#A.
    const unsigned mode = field >> 3 & 7, reg = field & 7;
    // Modes 6 and 7 (index and index deferred) always take an extension word; on the PC, modes 2
    // and 3 (immediate and absolute) take one too.
    const bool extension = mode >= 6 || (reg == 7 && (mode == 2 || mode == 3));
    if (!extension) return;
    // words holds the instruction word and two more, so a third extension is never read.
    if (k >= words.size()) return;
    // k advances even when no reference comes of the word, so the destination operand still finds
    // its own extension word.
    const Word word = words[k++];
    if (reg != 7 || mode == 2) return; // an index on a register, or an immediate
    // The PC once this extension word is fetched; k has already moved past it. Source in mode 6 on
    // the PC at 1000 with word 0010: k is 2, after is 1004, target 1014.
    const Word after = static_cast<Word>(a + 2 * k);
    // Mode 3 holds the address itself; modes 6 and 7 are relative to the PC after the word.
    const Word target = mode == 3 ? word : static_cast<Word>(after + word);
    RefKind kind = role == Role::Read ? RefKind::Read : RefKind::Write;
    if (role == Role::Target) kind = call ? RefKind::Call : RefKind::Jump;
    // @A reads the pointer at A; where it leads is not known here.
    if (mode == 7) kind = RefKind::Read;
    out.push_back({a, target, kind});
}

// What an instruction does with its destination.
Role DestinationRole(std::string_view name) {
    // Only these names leave the destination unchanged; every other name counts as a write.
    for (const std::string_view read : {"cmp", "bit", "tst", "mtps", "mtpi", "mtpd"})
        if (name == read) return Role::Read;
    return Role::Write;
}

} // namespace

std::vector<Reference> InstructionReferences(Word a, const std::array<Word, 3>& words) {
    std::vector<Reference> refs;
    const Word w = words[0];
    const InstrRow& row = InstrTable[static_cast<std::size_t>(LookupOpcode(w))];
    // words[0] is the instruction word, so the first extension word is words[1].
    std::size_t k = 1;
    switch (row.Format) {
    case FmtBranch:
        // The low byte is a signed word offset from a + 2: FF gives a + 2 - 2 = a, a branch to
        // itself.
        refs.push_back({a, static_cast<Word>(a + 2 + 2 * SignExtendByte(static_cast<Byte>(w & 0xFFu))), RefKind::Jump});
        break;
    case FmtSob:
        // SOB's 6-bit offset only counts back from a + 2: 1 gives a, 3 gives a - 4.
        refs.push_back({a, static_cast<Word>(a + 2 - 2 * (w & 0x3Fu)), RefKind::Jump});
        break;
    case FmtDouble:
    case FmtAddSub:
        // The source comes first because its extension word precedes the destination's.
        Operand(a, w >> 6 & 0x3F, Role::Read, false, words, k, refs);
        Operand(a, w & 0x3F, DestinationRole(row.Name), false, words, k, refs);
        break;
    case FmtSingle:
    case FmtSingleWord:
        if (row.Name == "jmp")
            Operand(a, w & 0x3F, Role::Target, false, words, k, refs);
        else
            Operand(a, w & 0x3F, DestinationRole(row.Name), false, words, k, refs);
        break;
    case FmtRegDst:
        // call is true for every instruction of this format, but it only turns into Call when the
        // role is Target, which only jsr gets.
        Operand(a, w & 0x3F, row.Name == "jsr" ? Role::Target : Role::Write, true, words, k, refs);
        break;
    case FmtSrcReg:
        Operand(a, w & 0x3F, Role::Read, false, words, k, refs);
        break;
    // Other formats name no address.
    default:
        break;
    }
    return refs;
}

std::vector<Reference> FollowedReferences(const std::vector<Word>& entries) {
    // One flag per even address: a >> 1 runs from 0 to 7FFF.
    std::vector<bool> seen(0x8000, false); // by word
    std::deque<Word> work(entries.begin(), entries.end());
    std::vector<Reference> refs;
    while (!work.empty()) {
        const Word a = work.front();
        work.pop_front();
        // An odd address cannot start an instruction; a visited one is skipped so loops end.
        if ((a & 1) || seen[a >> 1]) continue;
        seen[a >> 1] = true;
        // Three words are always read, so any instruction's length fits.
        const std::array<Word, 3> words = {LoadedWord(a), LoadedWord(static_cast<Word>(a + 2)),
                                           LoadedWord(static_cast<Word>(a + 4))};
        const InstrRow& row = InstrTable[static_cast<std::size_t>(LookupOpcode(words[0]))];
        // An illegal word ends this path: no references and no fall-through.
        if (row.Format == FmtIllegal) continue;
        // The disassembly is used only for the instruction's length.
        const Disassembly d = DisassembleWords(a, words);
        for (const Reference& r : InstructionReferences(a, words)) {
            refs.push_back(r);
            // Data references are recorded but not followed. A JMP @A gives a Read, so its target
            // is not followed.
            if (r.kind == RefKind::Call || r.kind == RefKind::Jump) work.push_back(r.to);
        }
        const std::string_view name = row.Name;
        // Only these names end the path; conditional branches, SOB and JSR also continue to the
        // next instruction.
        const bool falls = !(name == "br" || name == "jmp" || name == "rts" || name == "rti" ||
                             name == "rtt" || name == "halt");
        // The Word cast wraps the next address at FFFF.
        if (falls) work.push_back(static_cast<Word>(a + 2 * d.Length));
    }
    // Duplicates are kept: an instruction whose source and destination name the same address gives
    // two entries.
    std::sort(refs.begin(), refs.end(), [](const Reference& x, const Reference& y) {
        return x.to != y.to ? x.to < y.to : x.from < y.from;
    });
    return refs;
}

std::vector<Word> MachineEntries() {
    std::vector<Word> entries = {0xF600};
    // A vector holding 0 or FFFF counts as unset and adds no entry.
    for (const Word v : {0x04, 0x08, 0x0C, 0x10, 0x18, 0x1C, 0x40, 0xC0, 0xC4, 0xC8}) {
        const Word handler = LoadedWord(v);
        if (handler != 0 && handler != 0xFFFF) entries.push_back(handler);
    }
    for (const Symbol& s : Names.All())
        if (s.Code()) entries.push_back(s.address);
    return entries;
}

std::vector<std::string> ReferenceLines(const std::vector<Reference>& refs) {
    static constexpr struct {
        RefKind kind;
        const char* words;
    } Kinds[] = {{RefKind::Call, "; called from "},
                 {RefKind::Jump, "; jumped to from "},
                 {RefKind::Read, "; read at "},
                 {RefKind::Write, "; written at "}};
    std::vector<std::string> lines;
    // The table's order is the order of the lines.
    for (const auto& [kind, words] : Kinds) {
        std::vector<Word> from;
        for (const Reference& r : refs)
            if (r.kind == kind) from.push_back(r.from);
        std::sort(from.begin(), from.end());
        // An instruction that refers to the address twice in the same way is listed once.
        from.erase(std::unique(from.begin(), from.end()), from.end());
        // A kind with no references gives no line, so an empty refs gives no lines.
        if (from.empty()) continue;
        std::string line = words;
        for (std::size_t i = 0; i < from.size(); ++i) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%04X", from[i]);
            line += (i ? ", " : "") + std::string(hex);
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ReferencesTo(Word a) {
    std::vector<Reference> refs;
    // The whole walk is redone for every query, and only references with target a are kept.
    for (const Reference& r : FollowedReferences(MachineEntries()))
        if (r.to == a) refs.push_back(r);
    std::vector<std::string> lines = ReferenceLines(refs);
    if (lines.empty()) {
        char line[32];
        std::snprintf(line, sizeof line, "no references to %04X", a);
        lines.push_back(line);
    }
    return lines;
}

} // namespace ravo
