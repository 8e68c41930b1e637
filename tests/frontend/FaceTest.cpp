// The face without a window: which key lies under a point, where each key is drawn, what a press
// and a release do to the key state, and the host keyboard's two maps.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "frontend/Face.h"
#include "frontend/KeyHold.h"
#include "machine/IoSystem.h"
#include "machine/Keyboard.h"
#include "support/DeviceFixture.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

// One hit-test probe: a point in window coordinates, the key code KeyAt should return there (0
// where no key lies), and a note printed when the case fails.
struct HitCase {
    int x, y;
    int key;
    const char* why;
};

// The probes sit on key corners and one pixel past them. Key 3 runs from (526, 35) to (552, 56),
// and (553, 56) already gives 0. Where a block's grid has a slot without a key, the point is not
// claimed by that block: (526, 134) gives key 26 and (500, 103) gives key 17. The wide key covers
// (631, 258), a grid slot that has no key of its own.
const HitCase HitCases[] = {
    {500, 40, 1, "the close key"},
    {500, 75, 2, "the reset key"},
    {526, 35, 3, "block 1's first key, top-left pixel"},
    {552, 56, 3, "its bottom-right pixel (a taller key)"},
    {553, 56, 0, "one pixel right of it"},
    {600, 120, 20, "block 2, column 3, row 0"},
    {518, 103, 0, "the gap between two keys of block 2"},
    {500, 121, 0, "the gap between two rows of block 2"},
    {526, 134, 26, "block 1's grid reaches here, but it has no 22nd key"},
    {500, 103, 17, "block 0's grid reaches here, but it has no third key"},
    {650, 270, 60, "the wide key"},
    {631, 258, 60, "the wide key over the grid place without a key"},
    {658, 258, 0, "right of the wide key"},
    {666, 258, 61, "block 5"},
    {762, 275, 63, "the last key's last pixel"},
    {763, 103, 0, "right of block 2"},
    {-1, -1, 0, "off the window"},
    {100, 100, 0, "on the display"},
};

// Each probe checks the code that KeyAt returns. For a hit, it also checks that OnKey agrees the
// point lies on the place KeyAt filled in.
TEST(FaceKeys, HitTest) {
    for (const HitCase& c : HitCases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << "): " << c.why);
        // The place starts as all -1. If a hit left it unfilled, OnKey would be tested against a
        // place that cannot exist.
        KeyPlace place{-1, -1, -1};
        EXPECT_EQ(KeyAt(c.x, c.y, place), c.key);
        if (c.key) {
            EXPECT_TRUE(OnKey(place, c.x, c.y));
        }
    }
}

// Every key is hit over exactly its own rectangle, as PlaceOfKey reports it, and sits in the
// column of the key grid that its code names.
TEST(FaceKeys, EveryKeyIsHitWhereItIsDrawn) {
    // Key codes run from 1 to FaceKeys. Each block owns a contiguous run, from FirstKeyOf(block)
    // through FirstKeyOf(block) + keys - 1, which the two bounds checks below enforce.
    for (int key = 1; key <= FaceKeys; ++key) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        const KeyPlace place = PlaceOfKey(key);
        const KeyBlock& b = KeyBlocks[place.block];
        EXPECT_GE(key, FirstKeyOf(place.block));
        EXPECT_LT(key, FirstKeyOf(place.block) + b.keys);
        // The four corners of the key's rectangle take their size from its block. Each corner must
        // hit this key and report the same block and origin. One pixel to the right or one pixel
        // below must not hit it.
        const int corners[4][2] = {{place.x, place.y},
                                   {place.x + b.width - 1, place.y},
                                   {place.x, place.y + b.height - 1},
                                   {place.x + b.width - 1, place.y + b.height - 1}};
        for (const auto& p : corners) {
            KeyPlace hit{};
            ASSERT_EQ(KeyAt(p[0], p[1], hit), key) << p[0] << ", " << p[1];
            EXPECT_EQ(hit.block, place.block);
            EXPECT_EQ(hit.x, place.x);
            EXPECT_EQ(hit.y, place.y);
        }
        KeyPlace hit{};
        EXPECT_NE(KeyAt(place.x + b.width, place.y, hit), key);
        EXPECT_NE(KeyAt(place.x, place.y + b.height, hit), key);
        // For keys above ResetKey, the column in KeyCodeTable (the bits from 5 up) matches the
        // drawn x. Example: key 20 starts at x = 596, and (596 - 491) / 35 = 3, which is "block 2,
        // column 3" in the hit cases.
        if (key > ResetKey) {
            EXPECT_EQ((place.x - 491) / 35, KeyCodeTable[key] >> 5) << "its grid column";
        }
    }
}

// Letting go of any pointer key at teardown keeps a held or queued key from reaching the next
// test.
class FacePointer : public test::DeviceFixture {
  protected:
    void TearDown() override {
        DropKeys(KeySource::Pointer);
        DeviceFixture::TearDown();
    }
};

// MouseKey takes the pressed code even for the close key (1), the reset key (2) and a gap (0).
// Only keys 20 and 60 raise IrqC8 and clear bit 2 of SerialStatusBits.
TEST_F(FacePointer, PressesSetTheKeyAndOnlyMachineKeysReachTheMachine) {
    const struct {
        int x, y;
        int key;
        bool heard;
    } cases[] = {{600, 120, 20, true},
                 {500, 40, 1, false},
                 {500, 75, 2, false},
                 {518, 103, 0, false},
                 {650, 270, 60, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        // Each case starts with no interrupt and all status bits set, so a cleared bit 2 or a
        // raised IrqC8 can only come from this press.
        DropKeys(KeySource::Pointer); // nothing held or waiting before
        IrqC8 = false;
        SerialStatusBits = 0xFFFF;
        KeyPlace place{};
        EXPECT_EQ(PressKeyAt(c.x, c.y, place), c.key);
        EXPECT_EQ(MouseKey, c.key);
        EXPECT_EQ(IrqC8, c.heard);
        EXPECT_EQ((SerialStatusBits & 4) == 0, c.heard);
    }
}

// LetGoOfKey returns false while the pointer is still on the key, at (596, 103) through column
// 622, and true at 623. PointerKey clears at once, but MouseKey stays until AdvanceKeyHolds has
// covered MinKeyHoldMs. The released place is the key's own place, not the pointer's.
TEST_F(FacePointer, AKeyLetsGoOnlyWhenThePointerLeavesIt) {
    KeyPlace place{};
    ASSERT_EQ(PressKeyAt(600, 120, place), 20);
    KeyPlace released{};
    EXPECT_FALSE(LetGoOfKey(596, 103, released)) << "the key's top-left pixel";
    EXPECT_FALSE(LetGoOfKey(622, 120, released)) << "its last column";
    EXPECT_EQ(MouseKey, 20);
    EXPECT_TRUE(LetGoOfKey(623, 120, released));
    EXPECT_EQ(PointerKey, 0);
    EXPECT_EQ(MouseKey, 20) << "the machine sees it its least hold";
    AdvanceKeyHolds(MinKeyHoldMs);
    EXPECT_EQ(MouseKey, 0);
    EXPECT_EQ(released.block, 2);
    EXPECT_EQ(released.x, 596);
    EXPECT_EQ(released.y, 103);
    EXPECT_FALSE(LetGoOfKey(-1, -1, released)) << "nothing is held any more";

    // For the wide key, the released place is block 4 with x = 596. This origin lies left of the
    // probe at 631 in the hit cases.
    ASSERT_EQ(PressKeyAt(650, 270, place), 60);
    EXPECT_TRUE(LetGoOfKey(-1, -1, released));
    EXPECT_EQ(released.block, 4);
    EXPECT_EQ(released.x, 596);
}

// ---------------------------------------------------------------------------------------------
// Host keyboard

class FaceHostKeys : public test::DeviceFixture {};

// TypeKeyChar rewrites ch in place, upper-casing only a to z, and then looks it up. A mapped
// character sets KeyboardKey and raises IrqC8. An unmapped one, such as '+', a space, or any
// character outside ASCII, leaves both alone.
TEST_F(FaceHostKeys, TypedCharacters) {
    const struct {
        char32_t typed;
        char32_t travels; // the character after upper-casing
        int key;
    } cases[] = {
        {'a', 'A', 17},      {'A', 'A', 17},   {'q', 'Q', 48},      {'w', 'W', 19}, {'1', '1', 3},
        {'-', '-', 16},      {'.', '.', 53},   {',', ',', 52},      {':', ':', 8},  {'^', '^', 40},
        {'@', '@', 47},      {'\\', '\\', 46}, {'_', '_', 45},      {'[', '[', 41}, {'z', 'Z', 24},
        {'+', '+', 0},       {' ', ' ', 0},    {0x0430, 0x0430, 0}, // Cyrillic а: not in the map
        {0x00E4, 0x00E4, 0},                                        // only a to z are upper-cased
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.typed));
        // Starting KeyboardKey at 5, a code no case expects, shows whether the call touched it.
        KeyboardKey = 5;
        IrqC8 = false;
        char32_t ch = c.typed;
        TypeKeyChar(ch);
        EXPECT_EQ(ch, c.travels);
        EXPECT_EQ(KeyboardKey, c.key ? c.key : 5) << "a character not in the map changes nothing";
        EXPECT_EQ(IrqC8, c.key != 0);
    }
}

// HostKeyDown reports what a host virtual key does. Only MachineKey actions change KeyboardKey,
// from the starting 5, and raise IrqC8. SwapOverlay (F2) and ShowDebugger (F3) leave the key
// alone, and unmapped codes give None.
TEST_F(FaceHostKeys, VirtualKeys) {
    const struct {
        int code;
        HostKeyAction action;
        int key; // KeyboardKey afterwards; it was 5
    } cases[] = {
        {VkBack, HostKeyAction::MachineKey, 55},
        {VkReturn, HostKeyAction::MachineKey, 56},
        {VkSpace, HostKeyAction::MachineKey, 60},
        {VkPrior, HostKeyAction::MachineKey, 61},
        {VkNext, HostKeyAction::MachineKey, 59},
        {VkLeft, HostKeyAction::MachineKey, 51},
        {VkUp, HostKeyAction::MachineKey, 50},
        {VkRight, HostKeyAction::MachineKey, 54},
        {VkDown, HostKeyAction::MachineKey, 58},
        {VkF6, HostKeyAction::MachineKey, 49},
        {VkF7, HostKeyAction::MachineKey, 57},
        {VkF8, HostKeyAction::MachineKey, 62},
        {VkF9, HostKeyAction::MachineKey, 63},
        {VkF2, HostKeyAction::SwapOverlay, 5},
        {VkF3, HostKeyAction::ShowDebugger, 5},
        {36, HostKeyAction::None, 5}, // Home
        {35, HostKeyAction::None, 5},
        {'A', HostKeyAction::None, 5},
        {0, HostKeyAction::None, 5},
        {16, HostKeyAction::None, 5}, // Shift
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "virtual key " << c.code);
        KeyboardKey = 5;
        IrqC8 = false;
        EXPECT_EQ(HostKeyDown(c.code), c.action);
        EXPECT_EQ(KeyboardKey, c.key);
        EXPECT_EQ(IrqC8, c.action == HostKeyAction::MachineKey);
    }
    // A single HostKeyUp after the loop clears KeyboardKey, which the last case left at 5.
    HostKeyUp();
    EXPECT_EQ(KeyboardKey, 0);
}

// Each machine key has exactly one host key: a character of the map or a virtual key.
TEST(FaceHostKeyMaps, EveryMachineKeyHasOneHostKey) {
    // Counts, for each machine key, the host routes that reach it.
    std::map<int, int> ways;
    // KeyCharMap ends at a zero byte. A character that UpperCaseKeyChar would change is skipped,
    // because TypeKeyChar upper-cases before the lookup and so can never look it up.
    for (int i = 0; KeyCharMap[i]; ++i) {
        char32_t c = static_cast<unsigned char>(KeyCharMap[i]);
        if (UpperCaseKeyChar(c) != c) continue; // can never be typed
        ++ways[KeyOfChar(c)];
    }
    for (const VirtualKey& v : VirtualKeyTable)
        if (v.action == HostKeyAction::MachineKey) ++ways[v.key];
    // Keys 3 through FaceKeys each need exactly one route. The map then holds FaceKeys - 2
    // entries, so the size check fails if any other code, such as 0, 1 or 2, was reached as well.
    for (int key = 3; key <= FaceKeys; ++key) EXPECT_EQ(ways[key], 1) << "key " << key;
    EXPECT_EQ(ways.size(), static_cast<std::size_t>(FaceKeys - 2));
}

// A bitmap file is whole when it holds the pixel rows its header promises: rows of width x bits,
// padded to four bytes, from the pixel offset on. A file cut short counts as unreadable; what
// the header cannot measure is left to the picture reader.
TEST(SkinFiles, ABitmapIsWholeWhenItHoldsItsRows) {
    // A header of 54 bytes; the pixels follow it unless offset says otherwise.
    const auto bitmap = [](std::int32_t width, std::int32_t height, int bits, int compression,
                           std::size_t pixelBytes, std::uint32_t offset = 54) {
        // The helper builds a little-endian header: "BM", the pixel offset at 10, an info header
        // size of 40 at 14, width at 18, height at 22, one plane at 26, bits at 28 and compression
        // at 30. It is followed by pixelBytes zero bytes.
        std::vector<unsigned char> b(54 + pixelBytes, 0);
        const auto put = [&](std::size_t at, std::uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        b[0] = 'B';
        b[1] = 'M';
        put(10, offset, 4);
        put(14, 40, 4);
        put(18, static_cast<std::uint32_t>(width), 4);
        put(22, static_cast<std::uint32_t>(height), 4);
        put(26, 1, 2);
        put(28, static_cast<std::uint32_t>(bits), 2);
        put(30, static_cast<std::uint32_t>(compression), 4);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool whole;
    };
    // Rows are width × bits, padded to 4 bytes. A 3 × 2 image at 24 bits has 9-byte rows padded to
    // 12, so it needs 24 bytes, and 23 is short. A negative height (top-down) is measured the same
    // way. The masked case needs 2 × 2 × 4 = 16 bytes from offset 66, and 54 + 28 = 82 is exactly
    // that. Run-length compression and a file not starting with "BM" pass, because the header
    // cannot measure them.
    const Case cases[] = {
        {"3 x 2, 24 bits: rows of 12 bytes", bitmap(3, 2, 24, 0, 24), true},
        {"a byte short", bitmap(3, 2, 24, 0, 23), false},
        {"top down", bitmap(3, -2, 24, 0, 24), true},
        {"top down, a byte short", bitmap(3, -2, 24, 0, 23), false},
        {"1 bit: rows of 4 bytes", bitmap(33, 3, 1, 0, 24), true},
        {"32 bits with masks, pixels further on", bitmap(2, 2, 32, 3, 28, 66), true},
        {"the pixel offset beyond the end", bitmap(1, 1, 24, 0, 4, 1000), false},
        {"the header alone", bitmap(790, 312, 24, 0, 0), false},
        {"the largest claim", bitmap(0x7FFFFFFF, INT32_MIN, 32, 0, 16), false},
        {"no width", bitmap(0, 2, 24, 0, 24), false},
        {"run-length coded: left to the reader", bitmap(100, 100, 8, 1, 10), true},
        {"cut inside the header", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"not a bitmap at all", {0x89, 'P', 'N', 'G'}, true},
    };
    // Each case overwrites the same face.bmp, so every check reads only that case's bytes.
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("face.bmp", c.bytes);
        EXPECT_EQ(BitmapComplete(dir.File("face.bmp")), c.whole);
    }
}

} // namespace
} // namespace ravo
