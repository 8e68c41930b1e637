/*
 * Reads back the coverage bits and profile counts that NoteStep keeps and turns them into
 * addresses, joined byte ranges and profile rows. CoverageLines disassembles each covered address
 * from memory as it is now, to learn how far the instruction reaches. ProfileRows files each
 * counted word under the nearest name in Names at or below it, but only when that name is code.
 * ProfileLines formats those rows with each one's share of all counted steps.
 */
#include "debugger/Coverage.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "debugger/Pdp11dis.h"
#include "debugger/Symbols.h"

namespace ravo {

namespace {

std::string Hex(Word a) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", a);
    return text;
}

} // namespace

void ClearCoverage() {
    std::fill(std::begin(CoverageBits), std::end(CoverageBits), 0);
    std::fill(std::begin(ProfileCounts), std::end(ProfileCounts), 0);
    ProfileWaits = 0;
    ProfileEntries = 0;
}

// One 64-bit entry covers 64 words, which is 128 bytes. For a = 0102, a >> 7 = 2 and (a >> 1) & 63
// = 1, so the answer is bit 1 of CoverageBits[2]; an odd a reads the bit of its word.
bool Covered(Word a) { return CoverageBits[a >> 7] >> ((a >> 1) & 63) & 1; }

std::vector<Word> CoveredAddresses() {
    std::vector<Word> addresses;
    // Here w counts words, so w >> 6 and w & 63 pick the same bit that Covered picks. The
    // addresses come out even and ascending.
    for (unsigned w = 0; w < CoverageWords; ++w)
        if (CoverageBits[w >> 6] >> (w & 63) & 1) addresses.push_back(static_cast<Word>(w * 2));
    return addresses;
}

std::vector<std::string> CoverageLines() {
    std::vector<std::string> lines;
    bool open = false;
    unsigned first = 0, end = 0; // the range being joined: first byte, and one past the last
    for (const Word a : CoveredAddresses()) {
        const Word at = static_cast<Word>(a & ~1u);
        // Three words are read so that an instruction with two operand words can be sized; at + 2
        // and at + 4 wrap past FFFF.
        const Disassembly d = DisassembleWords(
            at, {PeekWord(at), PeekWord(static_cast<Word>(at + 2)), PeekWord(static_cast<Word>(at + 4))});
        // The last instruction of memory ends at the top, not past it.
        const unsigned stop = std::min(unsigned{at} + 2u * static_cast<unsigned>(d.Length), 0x10000u);
        // Addresses arrive ascending, so a start at or before the current end joins the range. For
        // example, a two-word instruction at 1000 ends at 1004, and one at 1004 extends the range,
        // which prints as 1000-1005.
        if (open && at <= end) {
            end = std::max(end, stop);
            continue;
        }
        if (open) lines.push_back(Hex(static_cast<Word>(first)) + "-" + Hex(static_cast<Word>(end - 1)));
        open = true;
        first = at;
        end = stop;
    }
    // The last range is still open after the loop; with nothing covered, no line is made.
    if (open) lines.push_back(Hex(static_cast<Word>(first)) + "-" + Hex(static_cast<Word>(end - 1)));
    return lines;
}

std::vector<ProfileRow> ProfileRows() {
    // The named addresses, in order: a code name starts a routine, a data name ends the one
    // before it (so that the last routine of a ROM does not run on into RAM).
    std::vector<Word> starts;
    for (const Symbol& s : Names.All())
        if (s.kind != SymbolKind::Value) starts.push_back(s.address);
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

    std::vector<ProfileRow> rows;
    std::vector<std::uint64_t> perStart(starts.size(), 0);
    for (unsigned w = 0; w < CoverageWords; ++w) {
        const std::uint64_t n = ProfileCounts[w];
        if (n == 0) continue;
        const Word a = static_cast<Word>(w * 2);
        // upper_bound finds the first name above a, so the one before it is the nearest at or
        // below. With names at 1000 and 1040, a count at 1020 goes to 1000. A word below every
        // name, or under a data name, gets a row of its own.
        const auto after = std::upper_bound(starts.begin(), starts.end(), a);
        const Symbol* s = after == starts.begin() ? nullptr : Names.At(*(after - 1));
        if (s && s->Code())
            perStart[static_cast<std::size_t>(after - starts.begin() - 1)] += n;
        else
            rows.push_back({Hex(a), a, n});
    }
    for (std::size_t i = 0; i < starts.size(); ++i) {
        if (perStart[i] == 0) continue;
        // perStart grows only where Names.At gave a code symbol, so At finds a symbol here.
        rows.push_back({Names.At(starts[i])->name + " (" + Hex(starts[i]) + ")", starts[i],
                        perStart[i]});
    }
    std::sort(rows.begin(), rows.end(), [](const ProfileRow& x, const ProfileRow& y) {
        return x.steps != y.steps ? x.steps > y.steps : x.start < y.start;
    });
    // The waits and entries are added after the first sort, and the stable sort then places them
    // by steps. Among equal steps they stay after the routine rows, which keep their address
    // order.
    if (ProfileWaits) rows.push_back({"(waiting)", 0, ProfileWaits});
    if (ProfileEntries) rows.push_back({"(interrupt entries)", 0, ProfileEntries});
    std::stable_sort(rows.begin(), rows.end(), [](const ProfileRow& x, const ProfileRow& y) {
        return x.steps > y.steps;
    });
    return rows;
}

std::vector<std::string> ProfileLines() {
    const std::vector<ProfileRow> rows = ProfileRows();
    std::uint64_t total = 0;
    // The total includes the waits and entries, so 250 steps of 1000 prints as 25.00%.
    for (const ProfileRow& r : rows) total += r.steps;
    std::vector<std::string> lines;
    lines.push_back("; ravo profile: " + std::to_string(total) + " steps");
    for (const ProfileRow& r : rows) {
        char line[160];
        std::snprintf(line, sizeof line, "%12llu %6.2f%%  %s",
                      static_cast<unsigned long long>(r.steps),
                      total ? 100.0 * static_cast<double>(r.steps) / static_cast<double>(total) : 0.0,
                      r.routine.c_str());
        lines.push_back(line);
    }
    return lines;
}

} // namespace ravo
