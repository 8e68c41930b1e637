// Where the emulator runs: the folder given, the working directory, or for an installed ravo
// started where no rom.bin lies, the user's data folder laid out from the installed files
// without overwriting anything.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "frontend/RunFolder.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

// Uses three temporary folders. root holds the installed tree, home holds the folder passed as the
// XDG data value, and work stands for the working directory.
class RunFolder : public ::testing::Test {
  protected:
    // An installed tree: <root>/bin and <root>/share/ravo with the files laid out from there.
    void SetUp() override {
        fs::create_directories(root.Path() / "bin");
        fs::create_directories(root.Path() / "share" / "ravo");
        // Each installed file holds "installed NAME", so a copy can be traced back to its source.
        for (const char* name : {"rom.bin", "face.bmp", "smp0.bin"})
            root.Write(std::string("share/ravo/") + name, std::string("installed ") + name);
    }
    std::string Bin() const { return (root.Path() / "bin").string(); }
    std::string Choose(const std::string& folder, const std::string& work, std::string& error) {
        return ChooseRunFolder(folder, work, Bin(), data.c_str(), "/nonexistent", error)
            .value_or("<none>");
    }

    test::TempDir root, home, work;
    // Must be declared after home, because it is built from home's path during construction.
    std::string data = (home.Path() / "data").string();
};

TEST_F(RunFolder, InstalledMeansShareRavoHoldsTheRom) {
    EXPECT_EQ(fs::path(InstalledDataDir(Bin())), root.Path() / "share" / "ravo");
    fs::remove(root.Path() / "share" / "ravo" / "rom.bin");
    EXPECT_EQ(InstalledDataDir(Bin()), "");
}

// Only an absolute XDG data value is used. An empty, null or relative one falls back to
// .local/share under home, and with neither the result is empty.
TEST(UserRunFolder, XdgDataHomeWhenAbsoluteElseHome) {
    EXPECT_EQ(UserRunFolder("/x/data", "/home/u"), "/x/data/ravo");
    EXPECT_EQ(UserRunFolder(nullptr, "/home/u"), "/home/u/.local/share/ravo");
    EXPECT_EQ(UserRunFolder("", "/home/u"), "/home/u/.local/share/ravo");
    EXPECT_EQ(UserRunFolder("relative", "/home/u"), "/home/u/.local/share/ravo");
    EXPECT_EQ(UserRunFolder(nullptr, nullptr), "");
}

// A given folder that exists is returned unchanged, even though it holds no rom.bin. A missing one
// gives no folder and an error naming it.
TEST_F(RunFolder, AFolderGivenIsUsedAsItIs) {
    std::string error;
    EXPECT_EQ(Choose(work.Path().string(), "/", error), work.Path().string());
    EXPECT_EQ(Choose((work.Path() / "missing").string(), "/", error), "<none>");
    EXPECT_NE(error.find("missing"), std::string::npos);
}

// Returns "", so the working directory is kept, and the user folder is not even created.
TEST_F(RunFolder, AWorkingDirectoryWithARomStays) {
    work.Write("rom.bin", "mine");
    std::string error;
    EXPECT_EQ(Choose("", work.Path().string(), error), "");
    EXPECT_FALSE(fs::exists(data));
}

TEST_F(RunFolder, NotInstalledStaysInTheWorkingDirectory) {
    fs::remove(root.Path() / "share" / "ravo" / "rom.bin");
    std::string error;
    EXPECT_EQ(Choose("", work.Path().string(), error), "");
}

// On the first start, every installed file is copied into data/ravo.
TEST_F(RunFolder, FirstStartLaysOutTheUserFolderAndNeverOverwrites) {
    std::string error;
    const std::string user = data + "/ravo";
    ASSERT_EQ(Choose("", work.Path().string(), error), user) << error;
    for (const char* name : {"rom.bin", "face.bmp", "smp0.bin"}) {
        std::ifstream in(user + "/" + name);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, std::string("installed ") + name);
    }
    // The machine wrote its cartridge and the user removed the face: the next start brings the
    // face back and leaves the cartridge as it is.
    std::ofstream(user + "/smp0.bin") << "written";
    fs::remove(user + "/face.bmp");
    ASSERT_EQ(Choose("", work.Path().string(), error), user) << error;
    std::ifstream in(user + "/smp0.bin");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "written");
    EXPECT_TRUE(fs::exists(user + "/face.bmp"));
    EXPECT_FALSE(fs::exists(user + "/smp0.bin.part"));
}

// A file stands where the data folder must go, so the user folder cannot be created and no folder
// is chosen.
TEST_F(RunFolder, AUserFolderThatCannotBeMadeIsAnError) {
    home.Write("data", "a file where the folder should go");
    std::string error;
    EXPECT_EQ(Choose("", work.Path().string(), error), "<none>");
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

// Missing files are listed in a fixed order: rom.bin, keys.bmp, overlay.bmp, face.bmp.
TEST_F(RunFolder, MissingFilesAreNamedWithTheirFolderAndAWayForward) {
    const std::string folder = work.Path().string();
    EXPECT_EQ(MissingRunFiles(folder),
              (std::vector<std::string>{"rom.bin", "keys.bmp", "overlay.bmp", "face.bmp"}));
    const std::string bare = MissingFilesText(MissingRunFiles(folder), folder, "");
    // rfind at position 0 tests that the text starts with this sentence. Without an install
    // folder, the text goes on to point at the run script.
    EXPECT_EQ(bare.rfind("Failed to load the file rom.bin. It is not in the folder " + folder +
                             ". Missing too: keys.bmp, overlay.bmp, face.bmp.",
                         0),
              0u)
        << bare;
    EXPECT_NE(bare.find("bash scripts/run.sh"), std::string::npos) << bare;

    work.Write("rom.bin", "x");
    work.Write("keys.bmp", "x");
    work.Write("overlay.bmp", "x");
    EXPECT_EQ(MissingRunFiles(folder), std::vector<std::string>{"face.bmp"});
    // With an install folder, the text ends instead with an offer to lay the folder out.
    const std::string offer = MissingFilesText({"face.bmp"}, folder, "/usr/share/ravo");
    EXPECT_EQ(offer, "Failed to load the file face.bmp. It is not in the folder " + folder +
                         ".\n\nRavo is installed: the folder can be laid out from its files in "
                         "/usr/share/ravo (files already in the folder are kept). Lay it out now?");
    work.Write("face.bmp", "x");
    EXPECT_TRUE(MissingRunFiles(folder).empty());
    // When nothing is missing, the text is empty.
    EXPECT_EQ(MissingFilesText({}, folder, ""), "");
}

// xdg is what xdg-user-dir printed, newline included. It is used when it is a full path other than
// home, with a trailing slash ignored. Otherwise the folder is Pictures under home, and with no
// full home path the result is empty.
TEST(PicturesFolder, XdgPicturesUnlessItIsHomeElseHomePictures) {
    const struct {
        const char* xdg;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/home/ann/Bilder\n", "/home/ann", "/home/ann/Bilder/ravo"},
        {"/home/ann\n", "/home/ann", "/home/ann/Pictures/ravo"},   // unset: it prints $HOME
        {"/home/ann/\n", "/home/ann", "/home/ann/Pictures/ravo"},
        {"", "/home/ann", "/home/ann/Pictures/ravo"},               // no xdg-user-dir
        {"Pictures\n", "/home/ann", "/home/ann/Pictures/ravo"},    // not a full path
        {"/srv/pics", nullptr, "/srv/pics/ravo"},
        {"", nullptr, ""},
        {"", "relative", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdg);
        EXPECT_EQ(PicturesFolder(c.xdg, c.home), c.folder);
    }
}

} // namespace
} // namespace ravo
