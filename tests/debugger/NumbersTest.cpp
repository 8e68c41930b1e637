// Numbers in the debugger's base: fixed-width text, digit counts per base, digit values and
// reading text back, with 32-bit wrap-around.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "DebuggerFixture.h"

namespace ravo {
namespace {

using NumbersTest = test::DebuggerFixture;

// Eleven places hold the widest 32-bit value in octal, 37777777777. Smaller values are padded on
// the left with the given character, and bases above 10 use upper-case letters.
TEST_F(NumbersTest, NumToTextIsElevenCharactersRightAligned) {
    struct Case {
        std::uint32_t value;
        int base;
        char pad;
        const char* text;
    };
    // 65535 in base 12 is 3·20736 + 1·1728 + 11·144 + 1·12 + 3, which gives "31B13" after six pad
    // blanks.
    const Case cases[] = {
        {0, 16, ' ', "          0"},
        {0, 8, '0', "00000000000"},
        {0xFFFFFFFF, 8, '0', "37777777777"}, // every place used: no pad left
        {0xFFFFFFFF, 16, ' ', "   FFFFFFFF"},
        {0xABCDEF, 16, '0', "00000ABCDEF"}, // letters always upper case
        {255, 10, '0', "00000000255"},
        {65535, 12, ' ', "      31B13"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " base " << c.base);
        EXPECT_EQ(NumToText(c.value, c.base, c.pad), c.text);
    }
}

// ByteDigits and WordDigits are the digit counts of 255 and 65535 in the radix; base 9 gives 313
// and 108806, so 3 and 6. Any base outside 8 to 16 becomes 16, with 2 and 4.
TEST_F(NumbersTest, SetRadixSetsTheDigitCountsAndReplacesBadBasesBy16) {
    struct Case {
        int radix;
        int expectRadix, byteDigits, wordDigits;
    };
    const Case cases[] = {
        {8, 8, 3, 6},   {9, 9, 3, 6},   {10, 10, 3, 5}, {12, 12, 3, 5},
        {15, 15, 3, 5}, {16, 16, 2, 4}, {7, 16, 2, 4},  {17, 16, 2, 4},
        {2, 16, 2, 4},  {20, 16, 2, 4}, {0, 16, 2, 4},  {-8, 16, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SetRadix(" << c.radix << ")");
        // Setting 8 before each case gives digit counts of 3 and 6, which differ from base 16's; a
        // bad base that left the old state unchanged would then show up.
        SetRadix(8); // a different state first, so that nothing is left from before
        SetRadix(c.radix);
        EXPECT_EQ(Radix, c.expectRadix);
        EXPECT_EQ(ByteDigits, c.byteDigits);
        EXPECT_EQ(WordDigits, c.wordDigits);
    }
}

// A '0' pad fills the radix's full digit count, while a blank pad yields just the significant
// digits. A byte wider than its digit count keeps only the last ByteDigits digits, so 0x1AB gives
// "AB".
TEST_F(NumbersTest, WordAndByteTextInTheRadix) {
    enum Width { W, B };
    struct Case {
        int radix;
        Width width;
        Word value;
        char pad;
        const char* text;
    };
    const Case cases[] = {
        {16, W, 0x00FF, '0', "00FF"},  {16, W, 0x00FF, ' ', "FF"},   {16, W, 0, ' ', "0"},
        {16, W, 0xFFFF, ' ', "FFFF"},  {16, B, 5, '0', "05"},        {16, B, 0, ' ', "0"},
        {16, B, 0x1AB, '0', "AB"}, // only the last ByteDigits digits
        {8, W, 0x1234, '0', "011064"}, {8, B, 255, '0', "377"},      {8, W, 0xFFFF, '0', "177777"},
        {10, W, 65535, '0', "65535"},  {10, W, 7, '0', "00007"},     {10, W, 7, ' ', "7"},
        {10, B, 255, '0', "255"},      {9, W, 65535, '0', "108806"}, {9, B, 255, '0', "313"},
        {12, W, 0x1234, '0', "02844"}, {12, B, 255, ' ', "193"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "radix " << c.radix << " value " << c.value << " pad '" << c.pad << "'");
        SetRadix(c.radix);
        EXPECT_EQ(c.width == W ? WordToText(c.value, c.pad) : ByteToText(c.value, c.pad), c.text);
    }
}

// Digits and letters of either case map to 0 to 35 here only up to F. Any character that is not a
// digit of base 16 gives 16, including the neighbours of '0' to '9' and of 'A' and 'a' and a byte
// above 0x7F.
TEST_F(NumbersTest, DigitValue) {
    struct Case {
        char c;
        int value;
    };
    const Case cases[] = {
        {'0', 0},  {'9', 9},   {'A', 10}, {'F', 15},
        {'a', 10}, {'f', 15},  {'G', 16}, {'g', 16},
        {' ', 16}, {'\0', 16}, {'/', 16}, {':', 16},
        {'@', 16}, {'`', 16},  {'-', 16}, {static_cast<char>(0xE9), 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << static_cast<int>(c.c));
        EXPECT_EQ(DigitValue(c.c), c.value);
    }
}

// TextToNum skips leading blanks, then stops at the first character whose DigitValue is not below
// the base. Nothing is read as a sign, and the sum wraps modulo 2^32 into a signed result.
TEST_F(NumbersTest, TextToNumReadsDigitsAfterSpacesAndWrapsAt32Bits) {
    struct Case {
        const char* text;
        int base;
        std::int32_t value;
    };
    // "100000005" in hex is 0x1_00000005, whose top digit falls off to leave 5. "4294967297" is
    // 2^32 + 1 and wraps to 1, and "FFFFFFFF" reads back as -1.
    const Case cases[] = {
        {"  1f", 16, 31},
        {"19", 8, 1},     // stops at the 9
        {"12G4", 16, 18}, // stops at the G
        {"", 16, 0},
        {"    ", 16, 0},
        {"-5", 10, 0},  // no sign
        {"\t5", 10, 0}, // only spaces are skipped
        {"7 7", 10, 7},
        {"177777", 8, 65535},
        {"7FFFFFFF", 16, 0x7FFFFFFF},
        {"FFFFFFFF", 16, -1},
        {"100000005", 16, 5},
        {"4294967297", 10, 1},
        {"99999999999999999999", 10, 0x630FFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" base " << c.base);
        EXPECT_EQ(TextToNum(c.text, c.base), c.value);
    }
}

} // namespace
} // namespace ravo
