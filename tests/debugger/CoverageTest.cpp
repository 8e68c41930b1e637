// Coverage ranges and the flat profile from what the step noted, over instructions of known
// lengths in RAM.
#include <gtest/gtest.h>

#include "debugger/Coverage.h"
#include "debugger/Symbols.h"
#include "DebuggerFixture.h"

namespace ravo {
namespace {

class CoverageTest : public test::DebuggerFixture {
  protected:
    void SetUp() override {
        DebuggerFixture::SetUp();
        ClearCoverage();
        CoverageOn = ProfileOn = true;
        // 1000 mov #1234,r0 (two words), 1004 inc r0, 1006 inc r0, 1008 br 1004,
        // 100A mov #5,r1 (two words), 1010 inc r1.
        const Word words[] = {0x15C0, 0x1234, 0x0A80, 0x0A80, 0x01FC, 0x15C1, 0x0005, 0xFFFF, 0x0A81};
        for (Word i = 0; i < std::size(words); ++i) PutRam(static_cast<Word>(0x1000 + 2 * i), words[i]);
    }
    void TearDown() override {
        ClearCoverage();
        CoverageOn = ProfileOn = false;
        Names.Clear();
        DebuggerFixture::TearDown();
    }
    static void Ran(Word a, int times = 1) {
        for (int i = 0; i < times; ++i) NoteStep(a, true);
    }
};

TEST_F(CoverageTest, RangesHoldEachInstructionsBytesJoinedWhereTheyTouch) {
    struct Case {
        std::vector<Word> ran;
        std::vector<std::string> ranges;
    };
    const Case cases[] = {
        {{}, {}},
        {{0x1000}, {"1000-1003"}},                     // both words of the instruction
        {{0x1000, 0x1004, 0x1006}, {"1000-1007"}},      // touching: one range
        {{0x1000, 0x1006}, {"1000-1003", "1006-1007"}}, // a gap of a word
        {{0x100A, 0x1010}, {"100A-100D", "1010-1011"}}, // the word between never ran
        {{0x1008, 0x100A}, {"1008-100D"}},
    };
    for (const Case& c : cases) {
        ClearCoverage();
        for (const Word a : c.ran) Ran(a);
        EXPECT_EQ(CoverageLines(), c.ranges) << ::testing::PrintToString(c.ran);
        EXPECT_EQ(CoveredAddresses(), c.ran);
    }
}

TEST_F(CoverageTest, OffNotesNothing) {
    CoverageOn = ProfileOn = false;
    Ran(0x1000);
    NoteStep(0x1004, false);
    EXPECT_TRUE(CoverageLines().empty());
    EXPECT_EQ(ProfileLines(), (std::vector<std::string>{"; ravo profile: 0 steps"}));
}

TEST_F(CoverageTest, ProfileCountsStepsPerNamedRoutineMostFirst) {
    Ran(0x1000, 1);
    Ran(0x1004, 3);
    Ran(0x1006, 3);
    Ran(0x1008, 3);
    Ran(0x100A, 2);
    Ran(0x1010, 2);
    WaitFlag = true; // a waiting step with no request
    NoteStep(0x1010, false);
    WaitFlag = false;
    IrqC0 = true; // an entry: a request the priority lets in
    NoteStep(0x1010, false);
    IrqC0 = false;

    // Without names each address is its own routine; equal counts by address.
    EXPECT_EQ(ProfileLines(), (std::vector<std::string>{
                                  "; ravo profile: 16 steps",
                                  "           3  18.75%  1004",
                                  "           3  18.75%  1006",
                                  "           3  18.75%  1008",
                                  "           2  12.50%  100A",
                                  "           2  12.50%  1010",
                                  "           1   6.25%  1000",
                                  "           1   6.25%  (waiting)",
                                  "           1   6.25%  (interrupt entries)",
                              }));

    // A code name runs to the next name; a data name ends it and starts none; what no code name
    // leads stays per address.
    Names.Add({"Loop", 0x1004, SymbolKind::Code});
    Names.Add({"Table", 0x1008, SymbolKind::Data});
    Names.Add({"Tail", 0x100A, SymbolKind::Code});
    EXPECT_EQ(ProfileLines(), (std::vector<std::string>{
                                  "; ravo profile: 16 steps",
                                  "           6  37.50%  Loop (1004)",
                                  "           4  25.00%  Tail (100A)",
                                  "           3  18.75%  1008",
                                  "           1   6.25%  1000",
                                  "           1   6.25%  (waiting)",
                                  "           1   6.25%  (interrupt entries)",
                              }));
}

} // namespace
} // namespace ravo
