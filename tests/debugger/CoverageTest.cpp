// Coverage ranges and the flat profile from what the step noted, over instructions of known
// lengths in ROM.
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
        // 8000 mov #1234,r0 (two words), 8004 inc r0, 8006 inc r0, 8008 br 8004,
        // 800A mov #5,r1 (two words), 8010 inc r1.
        const Word words[] = {0x15C0, 0x1234, 0x0A80, 0x0A80, 0x01FC, 0x15C1, 0x0005, 0xFFFF, 0x0A81};
        for (Word i = 0; i < std::size(words); ++i) PutRom(static_cast<Word>(0x8000 + 2 * i), words[i]);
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
        {{0x8000}, {"8000-8003"}},                     // both words of the instruction
        {{0x8000, 0x8004, 0x8006}, {"8000-8007"}},      // touching: one range
        {{0x8000, 0x8006}, {"8000-8003", "8006-8007"}}, // a gap of a word
        {{0x800A, 0x8010}, {"800A-800D", "8010-8011"}}, // the word between never ran
        {{0x8008, 0x800A}, {"8008-800D"}},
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
    Ran(0x8000);
    NoteStep(0x8004, false);
    EXPECT_TRUE(CoverageLines().empty());
    EXPECT_EQ(ProfileLines(), (std::vector<std::string>{"; ravo profile: 0 steps"}));
}

TEST_F(CoverageTest, ProfileCountsStepsPerNamedRoutineMostFirst) {
    Ran(0x8000, 1);
    Ran(0x8004, 3);
    Ran(0x8006, 3);
    Ran(0x8008, 3);
    Ran(0x800A, 2);
    Ran(0x8010, 2);
    WaitFlag = true; // a waiting step with no request
    NoteStep(0x8010, false);
    WaitFlag = false;
    IrqC0 = true; // an entry: a request the priority lets in
    NoteStep(0x8010, false);
    IrqC0 = false;

    // Without names each address is its own routine; equal counts by address.
    EXPECT_EQ(ProfileLines(), (std::vector<std::string>{
                                  "; ravo profile: 16 steps",
                                  "           3  18.75%  8004",
                                  "           3  18.75%  8006",
                                  "           3  18.75%  8008",
                                  "           2  12.50%  800A",
                                  "           2  12.50%  8010",
                                  "           1   6.25%  8000",
                                  "           1   6.25%  (waiting)",
                                  "           1   6.25%  (interrupt entries)",
                              }));

    // A code name runs to the next one; a data name starts no routine; what comes before the
    // first code name stays per address.
    Names.Add({"Loop", 0x8004, SymbolKind::Code});
    Names.Add({"Table", 0x8008, SymbolKind::Data});
    Names.Add({"Tail", 0x800A, SymbolKind::Code});
    EXPECT_EQ(ProfileLines(), (std::vector<std::string>{
                                  "; ravo profile: 16 steps",
                                  "           9  56.25%  Loop (8004)",
                                  "           4  25.00%  Tail (800A)",
                                  "           1   6.25%  8000",
                                  "           1   6.25%  (waiting)",
                                  "           1   6.25%  (interrupt entries)",
                              }));
}

} // namespace
} // namespace ravo
