// The desktop commands' decisions: where a dropped image goes, the recent folders, and images put
// into the run folder without losing the one that stood there.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "frontend/Desktop.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(GuessImagePlace, ByNameFirstThenBySize) {
    const struct {
        const char* name;
        std::uint64_t size;
        ImagePlace place;
    } cases[] = {
        {"/x/rom.bin", 8, ImagePlace::Rom},
        {"ROMT.BIN", 16384, ImagePlace::Rom},
        {"smp1.bin", 32512, ImagePlace::Slot1},
        {"/a/Slot1-game.bin", 8192, ImagePlace::Slot1},
        {"smp0-20260101.bin", 8192, ImagePlace::Slot0},
        {"game.bin", 32512, ImagePlace::Rom},
        {"game.bin", 8192, ImagePlace::Slot0},
        {"big.bin", 1 << 20, ImagePlace::Slot0},
        {"/romdir/game.bin", 100, ImagePlace::Slot0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GuessImagePlace(c.name, c.size), c.place);
    }
}

TEST(RememberFolder, NewestFirstOnceAndAtMostMax) {
    std::vector<std::string> list;
    for (const char* f : {"/a", "/b", "/c", "/a"}) list = RememberFolder(list, f, 3);
    EXPECT_EQ(list, (std::vector<std::string>{"/a", "/c", "/b"}));
    list = RememberFolder(list, "/d", 3);
    EXPECT_EQ(list, (std::vector<std::string>{"/d", "/a", "/c"}));
}

TEST(PutImage, TheOldImageIsMovedAsideNeverLost) {
    test::TempDir dir;
    const HostDateTime t{2026, 12, 16, 3, 2, 3, 4};
    dir.Write("smp0.bin", "old cartridge");
    dir.Write("game.bin", "new game");
    const std::string target = (dir.Path() / "smp0.bin").string();
    std::string moved, error;
    ASSERT_TRUE(PutImage((dir.Path() / "game.bin").string(), 0, target, t, moved, error)) << error;
    EXPECT_EQ(moved, (dir.Path() / "smp0-20261216-020304.bin").string());
    EXPECT_EQ(Read(moved), "old cartridge");
    EXPECT_EQ(Read(target), "new game");

    // A blank within the same second: the second old image gets a number.
    ASSERT_TRUE(PutImage("", 8192, target, t, moved, error)) << error;
    EXPECT_EQ(moved, (dir.Path() / "smp0-20261216-020304-1.bin").string());
    EXPECT_EQ(Read(moved), "new game");
    EXPECT_EQ(Read(target), std::string(8192, '\0'));

    // Eject: moved aside, nothing in its place; nothing there, nothing moved.
    ASSERT_TRUE(MoveAside(target, t, moved, error)) << error;
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(MoveAside(target, t, moved, error)) << error;
    EXPECT_EQ(moved, "");

    // An image that cannot be read changes nothing.
    dir.Write("smp1.bin", "slot 1");
    const std::string one = (dir.Path() / "smp1.bin").string();
    EXPECT_FALSE(PutImage((dir.Path() / "missing.bin").string(), 0, one, t, moved, error));
    EXPECT_EQ(Read(one), "slot 1");
    EXPECT_EQ(moved, "");
}

} // namespace
} // namespace ravo
