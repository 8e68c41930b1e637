// Cross references: what each kind of instruction refers to, and the code followed from the
// machine's entries.
#include <gtest/gtest.h>

#include "debugger/Symbols.h"
#include "debugger/Xrefs.h"
#include "DebuggerFixture.h"

namespace ravo {
namespace {

using K = RefKind;

// Each case puts one instruction at 8000, and refs lists what it refers to, in the order
// InstructionReferences must return them.
struct Case {
    const char* text; // what the words are
    // The instruction word, then up to two operand words; words the instruction does not use are
    // 0.
    std::array<Word, 3> words;
    std::vector<Reference> refs; // of the instruction at 8000
};

// Relative targets count from the word after the offset: jsr pc,8140 with 013C gives 8004 + 013C =
// 8140, and br with offset FE (-2 words) gives 8002 - 4 = 7FFE.
TEST(Xrefs, EachInstructionNamesWhatItCallsJumpsToReadsOrWrites) {
    const Case cases[] = {
        {"jsr pc,@#8140", {0x09DF, 0x8140, 0}, {{0x8000, 0x8140, K::Call}}},
        {"jsr pc,8140 (relative)", {0x09F7, 0x013C, 0}, {{0x8000, 0x8140, K::Call}}},
        {"jmp @#8000", {0x005F, 0x8000, 0}, {{0x8000, 0x8000, K::Jump}}},
        {"br .-2", {0x01FE, 0, 0}, {{0x8000, 0x7FFE, K::Jump}}},
        {"beq .+8", {0x0303, 0, 0}, {{0x8000, 0x8008, K::Jump}}},
        {"sob r0,.", {0x7E01, 0, 0}, {{0x8000, 0x8000, K::Jump}}},
        {"mov @#E800,@#0200", {0x17DF, 0xE800, 0x0200}, {{0x8000, 0xE800, K::Read}, {0x8000, 0x0200, K::Write}}},
        {"mov #5,@#0200: the immediate is no address", {0x15DF, 0x0005, 0x0200}, {{0x8000, 0x0200, K::Write}}},
        {"cmp 10(r1),@#0300: the index is no address", {0x2C5F, 0x0010, 0x0300}, {{0x8000, 0x0300, K::Read}}},
        {"inc @#0200: read and written back", {0x0A9F, 0x0200, 0}, {{0x8000, 0x0200, K::Write}}},
        {"incb @#0201", {0x8A9F, 0x0201, 0}, {{0x8000, 0x0201, K::Write}}},
        {"tst 0100 (relative)", {0x0BF7, static_cast<Word>(0x0100 - 0x8004), 0}, {{0x8000, 0x0100, K::Read}}},
        {"clr @0100: the pointer is read", {0x0A3F, static_cast<Word>(0x0100 - 0x8004), 0}, {{0x8000, 0x0100, K::Read}}},
        {"jmp @0100: the pointer is read", {0x007F, static_cast<Word>(0x0100 - 0x8004), 0}, {{0x8000, 0x0100, K::Read}}},
        {"mtps @#0200", {0x8D1F, 0x0200, 0}, {{0x8000, 0x0200, K::Read}}},
        {"xor r0,@#0200", {0x781F, 0x0200, 0}, {{0x8000, 0x0200, K::Write}}},
        {"mul @#0200,r0", {0x701F, 0x0200, 0}, {{0x8000, 0x0200, K::Read}}},
        {"add r0,r1", {0x6001, 0, 0}, {}},
        {"jmp (r1)", {0x0049, 0, 0}, {}},
    };
    // The whole vector is compared, so an extra, missing or reordered reference fails; the text
    // names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(InstructionReferences(0x8000, c.words), c.refs) << c.text;
}

TEST(Xrefs, LinesGroupTheSourcesByKind) {
    // The call from 8123 appears twice and is listed once, and sources come out in ascending
    // order.
    const std::vector<Reference> refs = {{0x8456, 0x9000, K::Call},
                                         {0x8123, 0x9000, K::Call},
                                         {0x8200, 0x9000, K::Write},
                                         {0x8123, 0x9000, K::Call},
                                         {0x8300, 0x9000, K::Jump}};
    // Lines follow a fixed kind order (called, jumped to, written), not the order of the input.
    EXPECT_EQ(ReferenceLines(refs),
              (std::vector<std::string>{"; called from 8123, 8456", "; jumped to from 8300",
                                        "; written at 8200"}));
    // No references give no lines at all.
    EXPECT_TRUE(ReferenceLines({}).empty());
}

class FollowTest : public test::DebuggerFixture {
  protected:
    // The test adds a name with Names.Add, so it is cleared here before the fixture's own
    // teardown.
    void TearDown() override {
        Names.Clear();
        DebuggerFixture::TearDown();
    }
};

// F600 jmp @#8000; 8000 jsr pc,@#8010, then inc @#0200 and br back to 8004; 8010 rts pc. The
// words past the br at 800C and the routine at 8020 are reached only by its name.
TEST_F(FollowTest, FollowsFromTheResetAddressAndTheCodeNames) {
    const std::pair<Word, Word> words[] = {
        {0xF600, 0x005F}, {0xF602, 0x8000},                  // jmp @#8000
        {0x8000, 0x09DF}, {0x8002, 0x8010},                  // jsr pc,@#8010
        {0x8004, 0x0A9F}, {0x8006, 0x0200},                  // inc @#0200
        {0x8008, 0x0BDF}, {0x800A, 0x0200},                  // tst @#0200
        {0x800C, 0x01FB},                                    // br 8004
        {0x800E, 0x0A9F}, {0x8010, 0x0087},                  // never reached; 8010 rts pc
        {0x8020, 0x09DF}, {0x8022, 0x8010}, {0x8024, 0x0087}, // jsr pc,@#8010; rts pc
    };
    // The words go into ROM so that following starts from the machine's entries, here the jmp at
    // F600.
    for (const auto& [a, w] : words) PutRom(a, w);

    // FollowedReferences runs on every call, so a name added later in the test changes the next
    // result.
    const auto refsTo = [](Word to) {
        std::vector<Reference> r;
        for (const Reference& x : FollowedReferences(MachineEntries()))
            if (x.to == to) r.push_back(x);
        return ReferenceLines(r);
    };
    EXPECT_EQ(refsTo(0x8010), (std::vector<std::string>{"; called from 8000"}));
    // The read at 8008 comes before the write at 8004 because lines are grouped by kind, not
    // sorted by address.
    EXPECT_EQ(refsTo(0x0200), (std::vector<std::string>{"; read at 8008", "; written at 8004"}));
    // The br at 800C has offset FB (-5 words), so 800E - 10 = 8004.
    EXPECT_EQ(refsTo(0x8004), (std::vector<std::string>{"; jumped to from 800C"}));

    // Naming 8020 as code makes it followed, so its jsr now adds 8020 as a caller of 8010.
    Names.Add({"Other", 0x8020, SymbolKind::Code});
    EXPECT_EQ(refsTo(0x8010), (std::vector<std::string>{"; called from 8000, 8020"}));
}

} // namespace
} // namespace ravo
