// The example programs of examples/, each assembled with the README's command and run by ravo-run
// on a fixed clock, their screens compared with golden text pictures in tests/e2e/golden (see
// support/Golden.h for rebaselining them). And the
// assembler of the README and of docs/programming.md: every ```asm block there is a whole
// example or lines of one, so that no program in the documents can go stale unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <cstdio>
#include <cstdint>
#include <sstream>
#include <utility>

#include "support/Golden.h"
#include "support/RavoRun.h"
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

using Args = std::vector<std::string>;

// args followed by key presses: each key name so many times.
Args Keys(Args args, std::initializer_list<std::pair<const char*, int>> presses) {
    for (const auto& [name, times] : presses)
        for (int i = 0; i < times; ++i) args.insert(args.end(), {"--key", name});
    return args;
}

struct Example {
    std::string name;
    Args args; // ravo-run's, besides --time and --lcd-text
    int runs;  // one after another in the same folder, the screen of the last compared
};

// Every program of examples/, with what shows it at work.
const std::vector<Example> Examples = {
    {"count", {"--ms", "1000"}, 1},
    {"hello", {"--ms", "500"}, 1},
    // A held at 0.5 s for 0.6 s, B at 1.7 s, still held at the end.
    {"keys", {"--ms", "2000", "--type-delay", "500", "--key-ms", "600", "--type", "AB"}, 1},
    // A later --time wins over the one every run is given.
    {"clock", {"--time", "2024-12-31T23:59:58", "--ms", "2500"}, 1},
    // The second start counts 2.
    {"cartridge", {"--ms", "500"}, 2},
    // Right and down with the pen down, then left with the pen lifted and down again.
    {"sketch",
     Keys({"--ms", "3000", "--type-delay", "500", "--key-ms", "20"},
          {{"right", 10}, {"down", 8}, {"space", 1}, {"left", 5}, {"space", 1}, {"left", 5}}),
     1},
};

// The folder copied anywhere, each program assembled in it with the README's command and no
// other option: nothing it includes lies outside it.
TEST(Examples, EachAssemblesAsTheReadmeSaysAndShowsItsScreen) {
    test::TempDir copy;
    fs::copy(ExampleDir, copy.Path() / "examples", fs::copy_options::recursive);
    for (const Example& e : Examples) {
        SCOPED_TRACE(e.name);
        test::TempDir dir;
        dir.Write("smp0.bin", std::vector<unsigned char>(8192, 0));
        const test::RunOutcome assembled = test::RunTool(
            RAVO_ASM_EXE, copy.Path() / "examples",
            {e.name + ".s", "-o", "rom.bin", "--range", "8000:FEFF", "-l", e.name + ".lst"});
        ASSERT_EQ(assembled.status, 0) << assembled.err;
        fs::rename(copy.Path() / "examples" / "rom.bin", dir.Path() / "rom.bin");
        Args args = {"--time", "2024-03-15T13:45:30", "--lcd-text"};
        args.insert(args.end(), e.args.begin(), e.args.end());
        std::string screen;
        for (int run = 0; run < e.runs; ++run) {
            const test::RunOutcome o = test::RunRavoRun(dir.Path(), args);
            ASSERT_EQ(o.status, 0) << o.err;
            EXPECT_EQ(o.err, "");
            screen = o.out;
        }
        test::ExpectGolden(screen, GoldenDir + "example-" + e.name + ".txt");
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

// The example a block's first line names as "; NAME.s" (NAME of a to z and /, then ':' or the
// line's end), or nothing.
std::string WholeExampleName(const std::string& line) {
    if (!line.starts_with("; ")) return {};
    std::size_t end = 2;
    while (end < line.size() && ((line[end] >= 'a' && line[end] <= 'z') || line[end] == '/')) ++end;
    if (end == 2 || line.compare(end, 2, ".s") != 0) return {};
    end += 2;
    if (end != line.size() && line[end] != ':') return {};
    return line.substr(2, end - 2);
}

// A block that starts with "; NAME.s" is that example whole; any other is a run of lines of one
// of the examples or of what they include.
TEST(Examples, TheProgramsInTheDocumentsAreTheExamples) {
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
            if (const std::string name = WholeExampleName(block.front()); !name.empty()) {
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


// The clock example (calls, a wait, the clock's interrupts) run once with a trace, a coverage
// and a profile: the coverage holds the traced addresses and nothing else, and the profile's
// steps per routine are the traced instructions counted by the names of its symbol file.
TEST(Examples, CoverageAndProfileAgreeWithTheTrace) {
    test::TempDir dir;
    const test::RunOutcome assembled =
        test::RunTool(RAVO_ASM_EXE, ExampleDir,
                      {"clock.s", "-o", (dir.Path() / "rom.bin").string(), "--range", "8000:FEFF",
                       "--symbols", (dir.Path() / "clock.sym").string()});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    const test::RunOutcome o = test::RunRavoRun(
        dir.Path(), {"--time", "2024-03-15T13:45:30", "--ms", "1500", "--no-save", "--no-names",
                     "--trace", "t", "--coverage", "c", "--profile", "p"});
    ASSERT_EQ(o.status, 0) << o.err;

    // The names of addresses (the first of an address wins), "code" or not: a code name starts
    // a routine, a data name ends one.
    std::map<unsigned, std::pair<std::string, bool>> named;
    for (const std::string& line : Lines(ReadText((dir.Path() / "clock.sym").string()))) {
        std::istringstream in(line);
        std::string name, number, kind;
        if (line.empty() || line[0] == ';' || !(in >> name >> number)) continue;
        in >> kind;
        if (kind != "value") named.emplace(std::stoul(number, nullptr, 16), std::pair{name, kind == "code"});
    }
    ASSERT_GT(named.size(), 3u);
    const auto routineOf = [&](unsigned a) {
        auto it = named.upper_bound(a);
        char hex[8];
        if (it == named.begin() || !std::prev(it)->second.second) {
            std::snprintf(hex, sizeof hex, "%04X", a);
            return std::string(hex);
        }
        --it;
        std::snprintf(hex, sizeof hex, "%04X", it->first);
        return it->second.first + " (" + hex + ")";
    };

    std::set<unsigned> traced;
    std::map<std::string, std::uint64_t> expected;
    std::uint64_t entries = 0;
    for (const std::string& line : Lines(ReadText((dir.Path() / "t").string()))) {
        if (line.find("interrupt through") != std::string::npos) {
            ++entries;
            continue;
        }
        const unsigned a = std::stoul(line.substr(0, 4), nullptr, 16);
        traced.insert(a);
        ++expected[routineOf(a)];
    }
    ASSERT_GT(entries, 0u);
    if (entries) expected["(interrupt entries)"] = entries;

    // Every traced address lies in a range, every range starts at one, and no two ranges touch.
    std::vector<std::pair<unsigned, unsigned>> ranges;
    for (const std::string& line : Lines(ReadText((dir.Path() / "c").string()))) {
        ASSERT_EQ(line.size(), 9u) << line;
        ASSERT_EQ(line[4], '-') << line;
        ranges.emplace_back(std::stoul(line.substr(0, 4), nullptr, 16),
                            std::stoul(line.substr(5), nullptr, 16));
    }
    ASSERT_FALSE(ranges.empty());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_TRUE(traced.count(ranges[i].first)) << std::hex << ranges[i].first;
        EXPECT_LE(ranges[i].first, ranges[i].second);
        if (i > 0) {
            EXPECT_GT(ranges[i].first, ranges[i - 1].second + 1);
        }
    }
    std::set<unsigned> covered; // the traced addresses a range holds
    for (const unsigned a : traced)
        for (const auto& [from, to] : ranges)
            if (a >= from && a <= to) covered.insert(a);
    EXPECT_EQ(covered, traced);

    // The profile: the head line, then "STEPS PERCENT%  ROUTINE", most first.
    const std::vector<std::string> profile = Lines(ReadText((dir.Path() / "p").string()));
    ASSERT_GE(profile.size(), 2u);
    std::map<std::string, std::uint64_t> counted;
    std::uint64_t total = 0, previous = UINT64_MAX, waits = 0;
    double percents = 0;
    for (std::size_t i = 1; i < profile.size(); ++i) {
        std::istringstream in(profile[i]);
        std::uint64_t steps;
        std::string percent, routine;
        in >> steps >> percent >> std::ws;
        std::getline(in, routine);
        EXPECT_LE(steps, previous) << profile[i];
        previous = steps;
        total += steps;
        percents += std::stod(percent);
        if (routine == "(waiting)")
            waits = steps;
        else
            counted[routine] = steps;
    }
    EXPECT_EQ(counted, expected);
    EXPECT_GT(waits, 0u);
    EXPECT_EQ(profile[0], "; ravo profile: " + std::to_string(total) + " steps");
    EXPECT_NEAR(percents, 100.0, 0.01 * static_cast<double>(profile.size()));
}

} // namespace
} // namespace ravo
