// The example programs of examples/, each assembled with the README's command and run by ravo-run
// on a fixed clock, their screens compared with golden text pictures in tests/e2e/golden
// (RAVO_REBASELINE=1 in the environment rewrites them from the current run instead). And the
// assembler of the README and of docs/programming.md: every ```asm block there is a whole
// example or lines of one, so that no program in the documents can go stale unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <sys/wait.h>

#include "support/TempDir.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;

const std::string SourceDir = RAVO_SOURCE_DIR;
const std::string ExampleDir = SourceDir + "/examples/";
const std::string GoldenDir = SourceDir + "/tests/e2e/golden/";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// command run in dir; its stdout, and its exit status in status.
std::string RunIn(const test::TempDir& dir, const std::string& command, int& status) {
    const std::string line =
        "cd '" + dir.Path().string() + "' && " + command + " 2>'" + dir.File("stderr.txt") + "'";
    std::string out;
    FILE* pipe = ::popen(line.c_str(), "r");
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    const int raw = pipe ? ::pclose(pipe) : -1;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

void ExpectScreen(const std::string& screen, const std::string& golden) {
    const std::string path = GoldenDir + golden;
    if (const char* rebase = std::getenv("RAVO_REBASELINE"); rebase && *rebase == '1') {
        std::ofstream(path, std::ios::binary) << screen;
        return;
    }
    EXPECT_EQ(screen, ReadText(path)) << "the screen differs from " << path;
}

std::string Keys(const char* name, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i) keys += std::string(" --key ") + name;
    return keys;
}

struct Example {
    std::string name;
    std::string args; // ravo-run's, besides --lcd-text
    int runs;         // one after another in the same folder, the screen of the last compared
};

// Every program of examples/, with what shows it at work.
const std::vector<Example> Examples = {
    {"count", "--ms 1000", 1},
    {"hello", "--ms 500", 1},
    // A held at 0.5 s for 0.6 s, B at 1.7 s, still held at the end.
    {"keys", "--ms 2000 --type-delay 500 --key-ms 600 --type AB", 1},
    {"clock", "--time 2024-12-31T23:59:58 --ms 2500", 1},
    // The second start counts 2.
    {"cartridge", "--ms 500", 2},
    // Right and down with the pen down, then left with the pen lifted and down again.
    {"sketch",
     "--ms 3000 --type-delay 500 --key-ms 20" + Keys("right", 10) + Keys("down", 8) +
         " --key space" + Keys("left", 5) + " --key space" + Keys("left", 5),
     1},
};

TEST(Examples, EachAssemblesAsTheReadmeSaysAndShowsItsScreen) {
    for (const Example& e : Examples) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        dir.Write("smp0.bin", std::vector<unsigned char>(8192, 0));
        int status = -1;
        RunIn(dir,
              "'" RAVO_ASM_EXE "' '" + ExampleDir + e.name + ".s' -o rom.bin --range 8000:FEFF",
              status);
        ASSERT_EQ(status, 0) << ReadText(dir.File("stderr.txt"));
        std::string screen;
        for (int run = 0; run < e.runs; ++run) {
            screen = RunIn(
                dir, "'" RAVO_RUN_EXE "' --time 2024-03-15T13:45:30 --lcd-text " + e.args, status);
            ASSERT_EQ(status, 0) << ReadText(dir.File("stderr.txt"));
            EXPECT_EQ(ReadText(dir.File("stderr.txt")), "");
        }
        ExpectScreen(screen, "example-" + e.name + ".txt");
    }
}

TEST(Examples, EveryProgramInTheFolderIsRunHere) {
    for (const auto& entry : fs::directory_iterator(ExampleDir)) {
        if (entry.path().extension() != ".s") continue;
        const std::string name = entry.path().stem().string();
        EXPECT_TRUE(std::any_of(Examples.begin(), Examples.end(),
                                [&](const Example& e) { return e.name == name; }))
            << name << ".s has no row in Examples";
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The ```asm blocks of a Markdown file.
std::vector<std::vector<std::string>> AsmBlocks(const std::string& path) {
    std::vector<std::vector<std::string>> blocks;
    bool inBlock = false;
    for (const std::string& line : Lines(ReadText(path))) {
        if (!inBlock && line == "```asm") {
            inBlock = true;
            blocks.emplace_back();
        } else if (inBlock && line.rfind("```", 0) == 0) {
            inBlock = false;
        } else if (inBlock) {
            blocks.back().push_back(line);
        }
    }
    return blocks;
}

// A block that starts with "; NAME.s" is that example whole; any other is a run of lines of one
// of the examples or of what they include.
TEST(Examples, TheProgramsInTheDocumentsAreTheExamples) {
    const std::regex WholeExample("^; ([a-z/]+\\.s)(:|$)");
    std::map<std::string, std::vector<std::string>> sources;
    for (const std::string& folder : {ExampleDir, ExampleDir + "lib/"})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".s")
                sources[entry.path().lexically_relative(ExampleDir).string()] =
                    Lines(ReadText(entry.path().string()));

    int blocks = 0;
    for (const std::string document : {"README.md", "docs/programming.md"}) {
        for (const auto& block : AsmBlocks(SourceDir + "/" + document)) {
            ++blocks;
            ASSERT_FALSE(block.empty()) << document;
            SCOPED_TRACE(document + ": the block beginning \"" + block.front() + "\"");
            if (std::smatch m; std::regex_search(block.front(), m, WholeExample)) {
                const std::string name = m[1];
                ASSERT_TRUE(sources.count(name)) << "no examples/" << name;
                EXPECT_EQ(block, sources[name]) << "differs from examples/" << name;
                continue;
            }
            const bool found = std::any_of(sources.begin(), sources.end(), [&](const auto& s) {
                return std::search(s.second.begin(), s.second.end(), block.begin(), block.end()) !=
                       s.second.end();
            });
            EXPECT_TRUE(found) << "these lines are in no example";
        }
    }
    EXPECT_GT(blocks, 1) << "no ```asm blocks found: has the fence changed?";
}

} // namespace
} // namespace ravo
