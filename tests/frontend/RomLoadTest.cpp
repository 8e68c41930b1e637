// Loading the ROM images and saving a modified one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "frontend/Session.h"
#include "support/FileSizeLimit.h"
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
        Host.Warning = [](const std::string& text, const std::string&) {
            Warnings.push_back(text);
        };
        Host.Error = [](const std::string& text, const std::string&) { Errors.push_back(text); };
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

// Whatever stands under an image's name, loading ends and the machine starts: what is not a
// regular file counts as missing, an empty file loads nothing, and of a huge file only the
// area's bytes are read.
TEST_F(RomTest, ImagesOfOddShapes) {
    struct Case {
        const char* name;
        void (*make)(const test::TempDir& dir);
        Byte at4000, at8000, atFEFF;
        const char* warned; // the image in "Failed to load the file NAME", or none
    };
    const Case cases[] = {
        {"empty files",
         [](const test::TempDir& d) {
             d.Write("romt.bin", "");
             d.Write("rom.bin", "");
         },
         0xFF, 0xFF, 0xFF, nullptr},
        {"a folder named romt.bin",
         [](const test::TempDir& d) {
             std::filesystem::create_directory(d.Path() / "romt.bin");
             d.Write("rom.bin", Pattern(16, 1));
         },
         0xFF, 1, 0xFF, "romt.bin"},
        {"a link to a device",
         [](const test::TempDir& d) {
             std::filesystem::create_symlink("/dev/zero", d.Path() / "rom.bin");
         },
         0xFF, 0xFF, 0xFF, "rom.bin"},
        {"a sparse rom.bin of 5 GiB",
         [](const test::TempDir& d) {
             const int fd = ::open(d.File("rom.bin").c_str(), O_CREAT | O_WRONLY, 0644);
             ASSERT_GE(fd, 0);
             const Byte first = 0x11, last = 0x22, beyond = 0x33;
             EXPECT_EQ(::pwrite(fd, &first, 1, 0), 1);
             EXPECT_EQ(::pwrite(fd, &last, 1, 0x7EFF), 1);
             EXPECT_EQ(::pwrite(fd, &beyond, 1, 0x7F00), 1);
             EXPECT_EQ(::ftruncate(fd, off_t{5} << 30), 0);
             ::close(fd);
         },
         0xFF, 0x11, 0x22, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"romt.bin", "rom.bin"})
            std::filesystem::remove_all(dir.File(name));
        Warnings.clear();
        c.make(dir);
        std::fill_n(Rom, RomLength, Byte{0});
        EXPECT_TRUE(LoadRoms());
        EXPECT_EQ(RomAt(0x4000), c.at4000);
        EXPECT_EQ(RomAt(0x7FFF), 0xFF);
        EXPECT_EQ(RomAt(0x8000), c.at8000);
        EXPECT_EQ(RomAt(0xFEFF), c.atFEFF);
        EXPECT_EQ(Warnings, c.warned ? std::vector<std::string>{std::string(
                                           "Failed to load the file ") + c.warned}
                                     : std::vector<std::string>{});
        EXPECT_TRUE(Errors.empty());
    }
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

// A save that cannot finish: the disk fills up half way through the image, or the folder takes
// no new files. The warning names the file; a file that stood there keeps every byte, and no
// part-written file is left anywhere. Once the disk has room again, the same save goes through.
TEST_F(RomTest, ASaveThatCannotFinishLeavesTheOldFileWhole) {
    struct Case {
        const char* name;
        std::string chosen;
        bool oldFile;     // an image stood under the chosen name before
        rlim_t sizeLimit; // 0: none
    };
    const Case cases[] = {
        {"the disk full half way, over an old image", dir.File("saved.bin"), true, 0x4000},
        {"the disk full half way, a new name", dir.File("saved.bin"), false, 0x4000},
        {"the disk full before the first byte", dir.File("saved.bin"), true, 0},
        {"a folder that takes no new files", "/proc/saved.bin", false, RLIM_INFINITY},
    };
    dir.Write("rom.bin", Pattern(0x7F00, 8));
    ASSERT_TRUE(LoadRoms());
    Rom[0x8123 - RomBase] ^= 0xFF;
    static std::string chosen;
    Host.AskRomFileName = []() -> std::optional<std::string> { return chosen; };
    SaveRom = 1;
    RomModified = true;
    const auto old = Pattern(0x7F00, 9);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Warnings.clear();
        chosen = c.chosen;
        std::filesystem::remove(dir.File("saved.bin"));
        if (c.oldFile) dir.Write("saved.bin", old);
        const auto before = std::distance(std::filesystem::directory_iterator(dir.Path()), {});
        {
            test::FileSizeLimit limit(c.sizeLimit);
            ASSERT_TRUE(limit.Active());
            SaveModifiedRom();
        }
        EXPECT_EQ(Warnings, std::vector<std::string>{"Failed to save the file " + chosen});
        if (c.oldFile) {
            EXPECT_EQ(dir.Read("saved.bin"), old);
        } else {
            EXPECT_FALSE(std::filesystem::exists(chosen));
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), before)
            << "a part-written file was left behind";
    }

    chosen = dir.File("saved.bin");
    Warnings.clear();
    SaveModifiedRom();
    EXPECT_TRUE(Warnings.empty());
    EXPECT_EQ(dir.Read("saved.bin"),
              std::vector<unsigned char>(&Rom[0x8000 - RomBase], &Rom[0xFF00 - RomBase]));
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
