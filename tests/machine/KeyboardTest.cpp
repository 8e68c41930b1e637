// The key code table and which of the two key sources the machine hears.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "machine/Keyboard.h"

namespace ravo {
namespace {

// Every machine key sits at its own grid place, the keys run through the grid row by row
// (left to right within a row), and exactly the three places without a machine key are free.
TEST(KeyCodeTable, OneGridPlacePerMachineKeyInRowOrder) {
    for (int key = 0; key <= 2; ++key) EXPECT_EQ(KeyCodeTable[key], 0) << "key " << key;
    std::set<std::pair<int, int>> free;
    for (int column = 0; column < 8; ++column)
        for (int row = 0; row < 8; ++row) free.insert({row, column});
    std::pair<int, int> previous{-1, -1};
    for (int key = 3; key < KeyCount; ++key) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        const Word code = KeyCodeTable[key];
        ASSERT_EQ(code & 3, 3);
        ASSERT_LT(code, 0x100);
        const std::pair<int, int> place{(code >> 2) & 7, code >> 5}; // row, column
        EXPECT_EQ(free.erase(place), 1u) << "place taken twice";
        EXPECT_LT(previous, place);
        previous = place;
    }
    const std::set<std::pair<int, int>> expectedFree = {{0, 0}, {1, 0}, {7, 4}};
    EXPECT_EQ(free, expectedFree);
}

struct SourceCase {
    int mouseKey, keyboardKey;
    Word code;
};

const SourceCase SourceCases[] = {
    {0, 0, 0x00},  {20, 3, 0x6B}, // the pointer's machine key wins
    {2, 3, 0x23},  {1, 63, 0xFF}, // the emulator's keys leave the host keyboard's key
    {0, 60, 0x7F}, {3, 0, 0x23},  {1, 0, 0x00},  {0, 2, 0x00},
    {64, 5, 0x00}, {-1, 4, 0x43}, {0, 99, 0x00}, {0, -7, 0x00}, // numbers outside the table
};

TEST(KeyCode, PointerKeyWinsOverHostKey) {
    for (const SourceCase& c : SourceCases) {
        SCOPED_TRACE(testing::Message() << "pointer " << c.mouseKey << ", host " << c.keyboardKey);
        MouseKey = c.mouseKey;
        KeyboardKey = c.keyboardKey;
        EXPECT_EQ(KeyCode(), c.code);
    }
    ReleaseKeys();
    EXPECT_EQ(KeyCode(), 0);
}

} // namespace
} // namespace ravo
