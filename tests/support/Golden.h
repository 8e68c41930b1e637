// Comparison with golden files kept in the source tree, and their rebaselining on purpose.
//
// With RAVO_REBASELINE=1 in the environment, ExpectGolden writes what the test produced over a
// golden file that differs, and every golden check fails all the same, naming the file it
// rewrote (or saying it already matched); at the end the program lists the files rewritten. So a
// rebaselining run is never green: look at the difference (git diff), then run again without
// the variable. Any other value of it fails the checks without writing anything.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace ravo::test {

inline std::vector<std::string> RewrittenGoldenFiles;

// Lists the rewritten files once the tests have run, after GoogleTest's own report of failures.
class GoldenReport : public ::testing::Environment {
  public:
    void TearDown() override {
        if (RewrittenGoldenFiles.empty()) return;
        std::cout << "RAVO_REBASELINE=1: golden files rewritten (" << RewrittenGoldenFiles.size()
                  << "):\n";
        for (const std::string& path : RewrittenGoldenFiles) std::cout << "  " << path << '\n';
        std::cout << "Review the difference, then run the tests again without RAVO_REBASELINE.\n";
    }
};

inline const ::testing::Environment* const GoldenReportRegistered =
    ::testing::AddGlobalTestEnvironment(new GoldenReport);

inline std::string ReadGoldenFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Expects actual to be the content of the golden file at path.
inline void ExpectGolden(const std::string& actual, const std::string& path) {
    const std::string golden = ReadGoldenFile(path);
    const char* rebaseline = std::getenv("RAVO_REBASELINE");
    if (!rebaseline || !*rebaseline) {
        EXPECT_EQ(actual, golden) << "differs from the golden file " << path
                                  << " (RAVO_REBASELINE=1 rewrites it on purpose)";
        return;
    }
    if (std::string(rebaseline) != "1") {
        ADD_FAILURE() << "RAVO_REBASELINE=" << rebaseline
                      << " is set but is not 1: nothing rewritten; unset it";
        return;
    }
    if (actual == golden) {
        ADD_FAILURE() << "RAVO_REBASELINE=1: " << path
                      << " already matched; a run with the variable set never passes";
        return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << actual;
    out.close();
    if (!out) {
        ADD_FAILURE() << "RAVO_REBASELINE=1: cannot write " << path;
        return;
    }
    RewrittenGoldenFiles.push_back(path);
    ADD_FAILURE() << "RAVO_REBASELINE=1: rewrote " << path;
}

} // namespace ravo::test
