// scripts/build.sh with stand-ins for cmake, emcmake and nproc that only write down how they were
// called: every build it starts runs at most one job per core.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RavoRun.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

// Fixture that puts stub cmake, emcmake and nproc ahead of the real ones on PATH for each test,
// and puts the old PATH back afterwards.
class BuildScript : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directory(tools.Path() / "bin");
        Tool("cmake", "echo \"cmake $*\" >>" + Log());
        Tool("emcmake", "echo \"emcmake $*\" >>" + Log());
        // The stub nproc reports 3 cores, so every build must be started with --parallel 3.
        Tool("nproc", "echo 3");
        // If PATH is unset, an empty string is kept and set again in TearDown.
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        ::setenv("PATH", ((tools.Path() / "bin").string() + ":" + oldPath_).c_str(), 1);
    }
    void TearDown() override { ::setenv("PATH", oldPath_.c_str(), 1); }

    std::string Log() const { return tools.File("calls.txt"); }
    void Tool(const std::string& name, const std::string& body) const {
        const fs::path file = tools.Path() / "bin" / name;
        // Each stub is a shell script; giving the owner every permission makes it executable.
        std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(file, fs::perms::owner_all);
    }
    // The calls of one run of the script, one a line.
    std::vector<std::string> Calls(const std::string& config) const {
        // The stubs append to the log with >>, so it is removed first to keep one run's calls from
        // mixing with another's.
        fs::remove(Log());
        const test::RunOutcome o =
            test::RunTool("/bin/bash", tools.Path(),
                          {std::string(RAVO_SOURCE_DIR) + "/scripts/build.sh", config});
        EXPECT_EQ(o.status, 0) << o.err;
        std::ifstream in(Log());
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    test::TempDir tools;

  private:
    std::string oldPath_;
};

TEST_F(BuildScript, EveryBuildRunsAtMostOneJobPerCore) {
    for (const char* config : {"release", "run", "web"}) {
        SCOPED_TRACE(config);
        int builds = 0;
        for (const std::string& call : Calls(config)) {
            // Only build calls are checked; configure calls have no --build and are skipped.
            if (call.find(" --build ") == std::string::npos) continue;
            ++builds;
            EXPECT_NE(call.find(" --parallel 3"), std::string::npos) << call;
        }
        // The web configuration builds twice, and the others build once.
        EXPECT_EQ(builds, std::string(config) == "web" ? 2 : 1);
    }
}

} // namespace
} // namespace ravo
