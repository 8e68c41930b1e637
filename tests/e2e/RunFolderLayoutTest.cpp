// The build's laying out of the run folder (scripts/LayOutRunFolder.cmake): a file the build
// produces is refreshed only while it is what the build last wrote there, so that a ROM saved
// over rom.bin from the debugger survives the next build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/RavoRun.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

const std::string Script = std::string(RAVO_SOURCE_DIR) + "/scripts/LayOutRunFolder.cmake";

class RunFolderLayout : public ::testing::Test {
  protected:
    test::TempDir built, dir;
    std::string Run() const { return dir.File("run"); }
    std::string RunFile(const std::string& name) const { return Run() + "/" + name; }

    // One build's laying out, as the build's run-folder target does it; its messages.
    std::string LayOut() const {
        const test::RunOutcome o =
            test::RunTool(RAVO_CMAKE, dir.Path(),
                          {"-DRUN_DIR=" + Run(),
                           "-DPRODUCED=" + built.File("rom.bin") + "|" + built.File("rom.sym"),
                           "-DSEEDS=" + built.File("default.ini") + "=ravo.ini",
                           "-DBLANKS=smp0.bin=16", "-P", Script});
        EXPECT_EQ(o.status, 0) << o.err;
        return o.out + o.err;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
};

TEST_F(RunFolderLayout, RefreshesWhatItWroteKeepsWhatThePersonChanged) {
    built.Write("rom.bin", "build 1");
    built.Write("rom.sym", "names 1");
    built.Write("default.ini", "[Settings]\n");
    EXPECT_EQ(LayOut(), "");
    EXPECT_EQ(Read(RunFile("rom.bin")), "build 1");
    EXPECT_EQ(Read(RunFile("smp0.bin")), std::string(16, '\0'));

    // The build's own file follows the build.
    built.Write("rom.bin", "build 2");
    EXPECT_EQ(LayOut(), "");
    EXPECT_EQ(Read(RunFile("rom.bin")), "build 2");

    // A ROM saved over it stays, through every later build, with one line each time.
    Write(RunFile("rom.bin"), "saved from the debugger");
    built.Write("rom.bin", "build 3");
    built.Write("rom.sym", "names 3");
    for (int build = 0; build < 2; ++build) {
        const std::string said = LayOut();
        EXPECT_EQ(said, "Kept " + RunFile("rom.bin") +
                            ": it was changed since the build wrote it (remove it to get the "
                            "build's)\n");
        EXPECT_EQ(Read(RunFile("rom.bin")), "saved from the debugger");
        EXPECT_EQ(Read(RunFile("rom.sym")), "names 3") << "the file beside it is the build's still";
    }

    // Removed, it is the build's again, and follows the build from then on.
    std::filesystem::remove(RunFile("rom.bin"));
    EXPECT_EQ(LayOut(), "");
    EXPECT_EQ(Read(RunFile("rom.bin")), "build 3");
    built.Write("rom.bin", "build 4");
    EXPECT_EQ(LayOut(), "");
    EXPECT_EQ(Read(RunFile("rom.bin")), "build 4");

    // A person's file that happens to equal the build's is the build's.
    Write(RunFile("rom.bin"), "build 5");
    built.Write("rom.bin", "build 5");
    EXPECT_EQ(LayOut(), "");
    built.Write("rom.bin", "build 6");
    EXPECT_EQ(LayOut(), "");
    EXPECT_EQ(Read(RunFile("rom.bin")), "build 6");
}

TEST_F(RunFolderLayout, WithNoRecordYetRefreshesOnceAndStartsTheRecord) {
    // A folder laid out before there was a record.
    std::filesystem::create_directories(Run());
    Write(RunFile("rom.bin"), "an older build's");
    Write(RunFile("ravo.ini"), "[Settings]\nCpuSpeed=7\n");
    built.Write("rom.bin", "build 1");
    built.Write("rom.sym", "names 1");
    built.Write("default.ini", "[Settings]\n");
    EXPECT_EQ(LayOut(), "");
    EXPECT_EQ(Read(RunFile("rom.bin")), "build 1");
    EXPECT_EQ(Read(RunFile("ravo.ini")), "[Settings]\nCpuSpeed=7\n")
        << "settings are never replaced";

    Write(RunFile("rom.bin"), "mine");
    EXPECT_NE(LayOut(), "");
    EXPECT_EQ(Read(RunFile("rom.bin")), "mine");
}

} // namespace
} // namespace ravo
