// Generated instruction cases checked against an outside model: simh/cases.txt holds what SIMH's
// PDP-11 did with each (simh/make-cases.py made it once), for every data instruction in word and
// byte form on every addressing mode, with C both ways, MTPS, MFPS, XOR, RTI and RTT with T both
// ways, and traced instructions whose codes the trace trap pushes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "processor/cpu.h"
#include "support/MachineFixture.h"

#ifndef RAVO_SIMH_CASES
// Relative path, so it is looked up from the test's working directory; a build can define another
// path in its place.
#define RAVO_SIMH_CASES "tests/processor/simh/cases.txt"
#endif

namespace ravo {
namespace {

using test::ResetMachineState;
using Words = std::vector<std::pair<Word, Word>>;

// before and after hold R0..R7 in slots 0..7 and the PSW in slot 8; memAfter lists only the words
// checked after the run, not all of RAM.
struct SimhCase {
    std::string name;
    int steps = 0;
    Word before[9] = {}; // R0..R7, PSW
    Words memBefore;
    Word after[9] = {};
    Words memAfter;
};

std::vector<std::string> Split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::stringstream s(line);
    std::string part;
    while (std::getline(s, part, sep)) parts.push_back(part);
    return parts;
}

// std::stoul throws on text with no hex digits, which ends the test with an exception rather than
// a wrong value.
Word Hex(const std::string& text) { return static_cast<Word>(std::stoul(text, nullptr, 16)); }

Words Pairs(const std::string& text) {
    Words out;
    std::stringstream s(text);
    std::string item;
    while (s >> item) out.emplace_back(Hex(item.substr(0, 4)), Hex(item.substr(5)));
    return out;
}

// Reads whitespace-separated hex words in order: R0..R7, then PSW.
void Registers(const std::string& text, Word (&into)[9]) {
    std::stringstream s(text);
    std::string item;
    for (Word& w : into) {
        s >> item;
        w = Hex(item);
    }
}

struct CaseFile {
    Words frame;
    std::vector<SimhCase> cases;
};

// Blank and '#' lines are skipped; a "frame" line sets memory laid under every case, and a later
// one replaces it; every other line needs six '|' fields. A file that cannot be opened yields no
// cases.
CaseFile ReadCases() {
    CaseFile file;
    std::ifstream in(RAVO_SIMH_CASES);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.rfind("frame ", 0) == 0) {
            file.frame = Pairs(line.substr(6));
            continue;
        }
        const std::vector<std::string> f = Split(line, '|');
        // A malformed line is reported but reading goes on, so one bad line does not hide the
        // rest.
        if (f.size() != 6) {
            ADD_FAILURE() << "unreadable line: " << line;
            continue;
        }
        SimhCase c;
        c.name = f[0];
        c.steps = std::stoi(f[1]);
        Registers(f[2], c.before);
        c.memBefore = Pairs(f[3]);
        Registers(f[4], c.after);
        c.memAfter = Pairs(f[5]);
        file.cases.push_back(std::move(c));
    }
    return file;
}

std::string Hex4(Word w) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(w));
    return text;
}

TEST(SimhCases, EveryCaseEndsAsSimhEndedIt) {
    const CaseFile file = ReadCases();
    // Guards against a missing or cut-short file, which would otherwise pass with nothing checked.
    ASSERT_GT(file.cases.size(), 2000u) << "cases from " << RAVO_SIMH_CASES;
    int failed = 0;
    for (const SimhCase& c : file.cases) {
        ResetMachineState();
        // The frame is written before the case's own memory, so a case's words win where both name
        // an address.
        for (const auto& [a, w] : file.frame) PutWord(&Ram[a], w);
        for (const auto& [a, w] : c.memBefore) PutWord(&Ram[a], w);
        for (unsigned r = 0; r < 8; ++r) Regs[r] = c.before[r];
        PSW = c.before[8];
        for (int i = 0; i < c.steps; ++i) CpuStep();

        std::string wrong;
        for (unsigned r = 0; r < 8; ++r)
            if (Regs[r] != c.after[r])
                wrong += " R" + std::to_string(r) + "=" + Hex4(Regs[r]) + " (" + Hex4(c.after[r]) + ")";
        if (PSW != c.after[8]) wrong += " PSW=" + Hex4(PSW) + " (" + Hex4(c.after[8]) + ")";
        for (const auto& [a, w] : c.memAfter)
            if (GetWord(&Ram[a]) != w)
                wrong += " [" + Hex4(a) + "]=" + Hex4(GetWord(&Ram[a])) + " (" + Hex4(w) + ")";
        // Every differing case is counted, but only the first 40 are printed, keeping the report
        // readable.
        if (!wrong.empty() && ++failed <= 40) ADD_FAILURE() << c.name << ":" << wrong;
    }
    EXPECT_EQ(failed, 0) << "cases that differ from SIMH (expected in parentheses)";
    // Leaves the machine at its defaults for the tests that follow.
    ResetMachineState();
}

} // namespace
} // namespace ravo
