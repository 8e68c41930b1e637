// Memory search: patterns found in RAM and in the ROM image as loaded, never in the I/O page;
// and the narrowing search from a snap, each test against the bytes
// of the look before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/Search.h"
#include "support/MachineFixture.h"

namespace ravo {
namespace {

class SearchTest : public test::MachineFixture {
  protected:
    void SetUp() override {
        MachineFixture::SetUp();
        SetRamSize(0x4000);
    }
    void TearDown() override {
        SetRamSize(0x4000);
        MachineFixture::TearDown();
    }
    [[gnu::noinline]] static void PutBytes(Word a, const std::vector<Byte>& bytes) {
        for (const Byte b : bytes) {
            if (a <= RamTop)
                Ram[a] = b;
            else
                Rom[a - RomBase] = b;
            ++a;
        }
    }
    static std::vector<Word> Find(std::vector<std::string_view> words, Word low = 0,
                                  Word high = 0xFEFF) {
        std::string error;
        const auto p = ParsePattern(words, error);
        EXPECT_TRUE(p) << error;
        return p ? FindPattern(*p, low, high).addresses : std::vector<Word>{};
    }
};

TEST_F(SearchTest, FindsBytesWordsAndTextWhereTheDebuggerSeesThem) {
    PutBytes(0x0101, {0x34, 0x12});       // a word at an odd address
    PutBytes(0x0200, {0x34, 0x12});       // and at an even one
    PutBytes(0x3FFF, {0x34});             // RAM's last byte
    PutBytes(0x4000, {0x12, 'H', 'I', '!'});
    PutBytes(0xFEFE, {0xAB, 0xCD});       // the ROM image's last word
    struct Case {
        std::vector<std::string_view> words;
        Word low, high;
        std::vector<Word> found;
    };
    const Case cases[] = {
        {{"3412"}, 0, 0xFEFF, {0x0101, 0x0200, 0x3FFF}}, // on from RAM into the ROM image
        {{"34", "12"}, 0, 0xFEFF, {0x0101, 0x0200, 0x3FFF}},
        {{"w1234"}, 0, 0xFEFF, {0x0200}},          // words only at even addresses
        {{"\"HI!\""}, 0, 0xFEFF, {0x4001}},
        {{"12", "\"HI\""}, 0, 0xFEFF, {0x4000}},
        {{"3412"}, 0x0102, 0x0300, {0x0200}},      // the range bounds where a match starts
        {{"3412"}, 0x0000, 0x0101, {0x0101}},
        {{"wCDAB"}, 0xF000, 0xFEFF, {0xFEFE}},     // up to FEFF, not into the I/O page
        {{"CDABFF"}, 0, 0xFEFF, {}},
        {{"FF"}, 0xFF00, 0xFFFF, {}},              // the I/O page is never read
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.words.front()));
        EXPECT_EQ(Find(c.words, c.low, c.high), c.found);
    }
    SetRamSize(0x8000);
    EXPECT_EQ(SearchedByte(0x4000), Ram[0x4000]) << "RAM over the ROM image's start";
    EXPECT_FALSE(SearchedByte(0xFF00));
}

TEST_F(SearchTest, CountsEveryMatchButListsAtMostTheLimit) {
    std::string error;
    const auto zero = ParsePattern({"00"}, error);
    ASSERT_TRUE(zero);
    const SearchResult r = FindPattern(*zero, 0, 0x3FFF, 100);
    EXPECT_EQ(r.count, 0x4000u);
    ASSERT_EQ(r.addresses.size(), 100u);
    EXPECT_EQ(r.addresses.back(), 99);
}

TEST_F(SearchTest, PatternsThatAreNotOnesAreRefused) {
    for (const std::vector<std::string_view>& words :
         std::vector<std::vector<std::string_view>>{
             {"123"}, {"1G"}, {"w12345"}, {"wXY"}, {"\"\""}, {}}) {
        std::string error;
        EXPECT_FALSE(ParsePattern(words, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(SearchTest, KeepNarrowsAgainstTheLookBefore) {
    SnapMemory();
    ASSERT_TRUE(SnapTaken());
    EXPECT_EQ(KeptAddresses().size(), 0x4000u);
    Ram[0x10] = 5;  // rises
    Ram[0x20] = 9;  // rises
    EXPECT_EQ(KeepMemory(KeepTest::Changed), 2u);
    Ram[0x10] = 6;  // rises again
    Ram[0x20] = 3;  // falls
    Ram[0x30] = 1;  // not kept any more: it stayed at the last keep
    EXPECT_EQ(KeepMemory(KeepTest::Increased), 1u);
    EXPECT_EQ(KeptAddresses(), std::vector<Word>{0x10});
    EXPECT_EQ(KeepMemory(KeepTest::Unchanged), 1u);
    EXPECT_EQ(KeepMemory(KeepTest::Equal, 7), 0u);

    SnapMemory();
    Ram[0x20] = 2;
    EXPECT_EQ(KeepMemory(KeepTest::Decreased), 1u);
    EXPECT_EQ(KeptAddresses(), std::vector<Word>{0x20});
    EXPECT_EQ(KeepMemory(KeepTest::Equal, 2), 1u);
    // A snap of another RAM size is no snap to narrow.
    SetRamSize(0x8000);
    EXPECT_FALSE(SnapTaken());
}

} // namespace
} // namespace ravo
