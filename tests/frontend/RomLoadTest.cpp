// Loading the ROM images and saving a modified one.
#include <gtest/gtest.h>

#include <filesystem>

#include "frontend/MainCore.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

std::vector<std::string> Warnings, Errors;

class RomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WorkDir = dir.Path().string();
        Warnings.clear();
        Errors.clear();
        Host.Warning = [](const std::string& text) { Warnings.push_back(text); };
        Host.Error = [](const std::string& text) { Errors.push_back(text); };
    }
    void TearDown() override {
        WorkDir.clear();
        ResetHostSeams();
        SaveRom = 0;
        RomModified = false;
    }
    static std::vector<unsigned char> Pattern(std::size_t n, unsigned seed) {
        std::vector<unsigned char> bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 31 + seed);
        return bytes;
    }
    static Byte RomAt(unsigned address) { return Rom[address - RomBase]; }

    test::TempDir dir;
};

TEST_F(RomTest, ShortImagesFillTheirLengthAndLeaveTheRestErased) {
    dir.Write("romt.bin", Pattern(100, 1));
    dir.Write("rom.bin", Pattern(0x7600, 2));
    Rom[0x7000 - RomBase] = 0; // whatever was there before is erased first
    EXPECT_TRUE(LoadRoms());
    EXPECT_EQ(RomAt(0x7000), 0xFF);
    EXPECT_EQ(RomAt(0x4000), 1);
    EXPECT_EQ(RomAt(0x4063), static_cast<Byte>(99 * 31 + 1));
    EXPECT_EQ(RomAt(0x4064), 0xFF);
    EXPECT_EQ(RomAt(0x7FFF), 0xFF);
    EXPECT_EQ(RomAt(0x8000), 2);
    EXPECT_EQ(RomAt(0xF5FF), static_cast<Byte>(0x75FF * 31 + 2));
    EXPECT_EQ(RomAt(0xF600), 0xFF);
    EXPECT_EQ(RomAt(0xFEFF), 0xFF);
    EXPECT_TRUE(Warnings.empty());
    EXPECT_TRUE(Errors.empty());
}

TEST_F(RomTest, LongImagesAreCutAtTheirArea) {
    dir.Write("romt.bin", Pattern(0x5000, 3));
    dir.Write("rom.bin", Pattern(0x9000, 4));
    Rom[RomLength] = 0; // whatever other tests of this program left there
    EXPECT_TRUE(LoadRoms());
    EXPECT_EQ(RomAt(0x7FFF), static_cast<Byte>(0x3FFF * 31 + 3)); // romt.bin stops at 0x7FFF
    EXPECT_EQ(RomAt(0x8000), 4);                                  // rom.bin starts over
    EXPECT_EQ(RomAt(0xFEFF), static_cast<Byte>(0x7EFF * 31 + 4));
    EXPECT_EQ(Rom[RomLength], 0) << "the guard byte past the ROM stays untouched";
}

TEST_F(RomTest, MissingImages) {
    // Only a missing rom.bin is reported; a folder by that name counts as missing.
    std::filesystem::create_directory(dir.Path() / "rom.bin");
    EXPECT_TRUE(LoadRoms());
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_EQ(Warnings[0], "Failed to load the file rom.bin");
    EXPECT_EQ(RomAt(0x4000), 0xFF);
    EXPECT_EQ(RomAt(0xF600), 0xFF);
}

TEST_F(RomTest, AnUnreadableImageIsAnErrorThatEndsTheLoading) {
    // A link to a file that exists but whose first byte cannot be read.
    std::filesystem::create_symlink("/proc/self/mem", dir.Path() / "romt.bin");
    dir.Write("rom.bin", Pattern(16, 5));
    EXPECT_FALSE(LoadRoms());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_NE(Errors[0].find("romt.bin"), std::string::npos);
    EXPECT_EQ(RomAt(0x8000), 0xFF) << "rom.bin is not loaded after the error";
    EXPECT_TRUE(Warnings.empty());
}

TEST_F(RomTest, SavingWritesTheUpperImageOnly) {
    dir.Write("romt.bin", Pattern(0x4000, 6));
    dir.Write("rom.bin", Pattern(0x7F00, 7));
    ASSERT_TRUE(LoadRoms());
    Rom[0x9000 - RomBase] = 0x5A;

    static std::string chosen;
    chosen = dir.File("saved.bin");
    Host.AskRomFileName = []() -> std::optional<std::string> { return chosen; };

    SaveRom = 1;
    RomModified = false;
    SaveModifiedRom();
    EXPECT_FALSE(std::filesystem::exists(chosen)) << "nothing changed, nothing offered";

    SaveRom = 0;
    RomModified = true;
    SaveModifiedRom();
    EXPECT_FALSE(std::filesystem::exists(chosen)) << "saving is not enabled";

    SaveRom = 1;
    SaveModifiedRom();
    auto expected = Pattern(0x7F00, 7);
    expected[0x1000] = 0x5A;
    EXPECT_EQ(dir.Read("saved.bin"), expected);
    EXPECT_TRUE(Warnings.empty());
}

TEST_F(RomTest, AFailedSaveKeepsTheOldFileAndWarns) {
    // The chosen name is a folder: the write cannot replace it, and nothing else is left behind.
    static std::string chosen;
    chosen = dir.File("taken");
    std::filesystem::create_directory(chosen);
    Host.AskRomFileName = []() -> std::optional<std::string> { return chosen; };
    SaveRom = 1;
    RomModified = true;
    SaveModifiedRom();
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_EQ(Warnings[0], "Failed to save the file " + chosen);
    EXPECT_TRUE(std::filesystem::is_directory(chosen));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST_F(RomTest, ACancelledDialogSavesNothing) {
    SaveRom = 1;
    RomModified = true;
    Host.AskRomFileName = []() -> std::optional<std::string> { return std::nullopt; };
    SaveModifiedRom();
    EXPECT_TRUE(Warnings.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 0);
}

} // namespace
} // namespace ravo
