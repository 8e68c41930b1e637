// The key queue: a key let go early is held its least hold of machine time, keys pressed during
// a hold wait their turn with a tick let go between, the host's repeats press again without a
// release, and a key variable someone else set is not let go by the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frontend/Face.h"
#include "frontend/KeyHold.h"
#include "machine/IoSystem.h"
#include "machine/Keyboard.h"
#include "support/DeviceFixture.h"

namespace ravo {
namespace {

class KeyHold : public test::DeviceFixture {
  protected:
    void TearDown() override {
        DropKeys(KeySource::Pointer);
        DropKeys(KeySource::Keyboard);
        HostKeyHoldMs = 0;
        DeviceFixture::TearDown();
    }
    // The variable before each of count ticks of 10 ms: what each tick's steps see.
    static std::vector<int> Ticks(const int& variable, int count) {
        std::vector<int> seen;
        for (int i = 0; i < count; ++i) {
            seen.push_back(variable);
            AdvanceKeyHolds(10);
        }
        return seen;
    }
};

// Key 20 pressed by the pointer and let go after 0 to 80 ms: held 50 ms at least, and as long
// as the pointer held it beyond that.
TEST_F(KeyHold, APointerKeyIsHeldAtLeastTheLeastHold) {
    for (const int heldMs : {0, 1, 20, 50, 80}) {
        SCOPED_TRACE(heldMs);
        KeyPlace place{};
        ASSERT_EQ(PressKeyAt(600, 120, place), 20);
        const std::vector<int> before = Ticks(MouseKey, heldMs / 10);
        LetGoOfKey(-1, -1, place);
        EXPECT_EQ(PointerKey, 0);
        std::vector<int> seen = before;
        for (int k : Ticks(MouseKey, 12)) seen.push_back(k);
        const int ticks = static_cast<int>(std::count(seen.begin(), seen.end(), 20));
        EXPECT_EQ(ticks, std::max(5, heldMs / 10));
        EXPECT_EQ(MouseKey, 0);
    }
}

TEST_F(KeyHold, KeysPressedDuringAHoldWaitWithATickLetGoBetween) {
    KeyPlace place{};
    PressKeyAt(600, 120, place); // 20
    LetGoOfKey(-1, -1, place);
    PressKeyAt(600, 120, place); // 20 again
    LetGoOfKey(-1, -1, place);
    PressKeyAt(526, 134, place); // 26, still held
    EXPECT_EQ(Ticks(MouseKey, 17),
              (std::vector<int>{20, 20, 20, 20, 20, 0, 20, 20, 20, 20, 20, 0, 26, 26, 26, 26, 26}));
    EXPECT_EQ(Ticks(MouseKey, 3), (std::vector<int>{26, 26, 26})) << "26 is held yet";
    EXPECT_TRUE(KeysPending(KeySource::Pointer));
    LetGoOfKey(-1, -1, place);
    EXPECT_EQ(MouseKey, 0) << "held beyond its least hold: up at once";
    EXPECT_FALSE(KeysPending(KeySource::Pointer));
}

// The window lets a host key go the moment the host does (as two keys held together, the later
// wins and any release lets go); the page holds it the least hold too.
TEST_F(KeyHold, HostKeysHoldAsTheFrontEndAsks) {
    HostKeyDown(VkLeft);
    HostKeyDown(VkUp);
    EXPECT_EQ(KeyboardKey, 50);
    HostKeyUp();
    EXPECT_EQ(KeyboardKey, 0);

    HostKeyHoldMs = MinKeyHoldMs;
    HostKeyDown(VkLeft);
    HostKeyUp();
    EXPECT_EQ(Ticks(KeyboardKey, 6), (std::vector<int>{51, 51, 51, 51, 51, 0}));
}

TEST_F(KeyHold, ARepeatOfTheHeldKeyPressesAgainWithoutARelease) {
    HostKeyDown(VkLeft);
    IrqC8 = false;
    HostKeyDown(VkLeft);
    EXPECT_TRUE(IrqC8) << "the machine hears the repeat";
    EXPECT_EQ(KeyboardKey, 51);
}

// Keys let go at start-up or a state loaded set the variable: the queue does not let that go.
TEST_F(KeyHold, AVariableSetElsewhereIsNotLetGoByTheQueue) {
    KeyPlace place{};
    PressKeyAt(600, 120, place);
    LetGoOfKey(-1, -1, place);
    MouseKey = 33; // a state loaded with key 33 held
    Ticks(MouseKey, 10);
    EXPECT_EQ(MouseKey, 33);
}

} // namespace
} // namespace ravo
