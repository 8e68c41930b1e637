// The firmware, end to end through ravo-run on a fixed clock: the boot screen, a typed line, the
// line saved to the cartridge image and shown again at the next boot. Screens are compared with
// golden text pictures in tests/e2e/golden (see support/Golden.h for rebaselining them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/Golden.h"
#include "support/RavoRun.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

const std::string GoldenDir = std::string(RAVO_SOURCE_DIR) + "/tests/e2e/golden/";

using Args = std::vector<std::string>;

void ExpectScreen(const std::string& screen, const std::string& golden) {
    test::ExpectGolden(screen, GoldenDir + golden);
}

class Firmware : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::copy_file(RAVO_ROM_IMAGE, dir.File("rom.bin"));
        dir.Write("smp0.bin", std::vector<unsigned char>(8192, 0));
    }
    std::string Screen(Args args) {
        args.insert(args.begin(), "--lcd-text");
        const test::RunOutcome o = test::RunRavoRun(dir.Path(), args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        return o.out;
    }
    test::TempDir dir;
};

TEST_F(Firmware, BootsToTheClockOnANewCartridge) {
    ExpectScreen(Screen({"--time", "2024-03-15T13:45:30", "--ms", "1500"}), "boot.txt");
}

TEST_F(Firmware, TheClockTicksOverMidnightAndTheYear) {
    ExpectScreen(Screen({"--time", "2024-12-31T23:59:58", "--ms", "2500"}), "new-year.txt");
}

TEST_F(Firmware, TypesEditsAndSavesALineThatTheNextBootShows) {
    // Latin with a character typed and deleted, then Cyrillic letters (W is the Cyrillic V on
    // this keyboard) with one put in two places back; Latin again, the cursor to the end (F8), and
    // Enter saves.
    ExpectScreen(Screen({"--time", "2024-03-15T13:45:30",
                         "--ms",   "4000",
                         "--type", "Hello 12:30, x",
                         "--key",  "backspace",
                         "--key",  "pageup",
                         "--type", "priet",
                         "--key",  "left",
                         "--key",  "left",
                         "--type", "w",
                         "--key",  "pagedown",
                         "--key",  "f8",
                         "--type", ".\\n"}),
                 "typed.txt");
    const auto image = dir.Read("smp0.bin");
    ASSERT_EQ(image.size(), 8192u);
    const std::string text = "HELLO 12:30, \x70\x72\x69\x77\x65\x74.";
    ASSERT_GE(image.size(), 3 + text.size());
    EXPECT_EQ(image[0], 'R');
    EXPECT_EQ(image[1], 'V');
    EXPECT_EQ(image[2], text.size());
    EXPECT_EQ(std::string(image.begin() + 3, image.begin() + 3 + text.size()), text);
    EXPECT_EQ(std::count(image.begin() + 3 + text.size(), image.end(), 0),
              static_cast<long>(image.size() - 3 - text.size()));

    ExpectScreen(Screen({"--time", "2024-03-16T08:00:00", "--ms", "1500"}), "reboot.txt");
}

TEST_F(Firmware, SaysSoWhenThereIsNoCartridge) {
    std::filesystem::remove(dir.File("smp0.bin"));
    ExpectScreen(Screen({"--time", "2024-03-15T13:45:30", "--ms", "2500", "--type", "NO\\n"}),
                 "no-cartridge.txt");
    EXPECT_FALSE(std::filesystem::exists(dir.File("smp0.bin")));
}

// Cartridges the firmware cannot write: an empty image, which it takes for no cartridge, and
// images of 64 KiB and of 16 MiB (sparse, the largest a slot takes), which are read-only. Saving a line says so
// and leaves each image exactly as it was.
TEST_F(Firmware, SavingToACartridgeItCannotWriteChangesNothing) {
    const struct {
        std::uintmax_t size;
        const char* golden;
    } cases[] = {{0, "no-cartridge.txt"}, {0x10000, "read-only.txt"}, {0x1000000, "read-only.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<unsigned char> start(std::min<std::uintmax_t>(c.size, 0x10000));
        for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<unsigned char>(i);
        dir.Write("smp0.bin", start);
        std::filesystem::resize_file(dir.File("smp0.bin"), c.size);
        ExpectScreen(Screen({"--time", "2024-03-15T13:45:30", "--ms", "2500", "--type", "NO\\n"}),
                     c.golden);
        EXPECT_EQ(std::filesystem::file_size(dir.File("smp0.bin")), c.size);
        auto now = dir.Read("smp0.bin");
        now.resize(start.size());
        EXPECT_EQ(now, start);
    }
}

// An 8-byte cartridge holds "RV", the length and five characters. A longer line is not saved
// and the image stays as it was, so the next start shows a new cartridge, not a cut line.
TEST_F(Firmware, ALineSavedOnlyWhenItFitsTheCartridge) {
    const std::vector<unsigned char> blank(8, 0);
    const struct {
        const char* text;
        const char* golden;
        std::vector<unsigned char> image; // after the save
    } cases[] = {
        {"abcde", "small-cartridge-fits.txt", {'R', 'V', 5, 'A', 'B', 'C', 'D', 'E'}},
        {"abcdef", "small-cartridge-one-over.txt", blank},
        {"abcdefghij", "small-cartridge-full.txt", blank},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dir.Write("smp0.bin", blank);
        ExpectScreen(Screen({"--time", "2024-03-15T13:45:30", "--ms", "3500", "--type", c.text,
                             "--key", "enter"}),
                     c.golden);
        EXPECT_EQ(dir.Read("smp0.bin"), c.image);
    }
    ExpectScreen(Screen({"--time", "2024-03-15T13:45:30", "--ms", "1500"}), "boot.txt");
}

// What an earlier firmware left on an 8-byte cartridge: a length of 10 with five characters.
TEST_F(Firmware, AStoredLineThatRunsPastTheImageIsNotShown) {
    dir.Write("smp0.bin", std::string("RV\x0a"
                                      "ABCDE"));
    ExpectScreen(Screen({"--time", "2024-03-15T13:45:30", "--ms", "1500"}), "damaged-line.txt");
    EXPECT_EQ(dir.Read("smp0.bin").size(), 8u);
}

// F9 (the machine's fourth function key) before each key with a sign above it types the sign;
// before a key without one (A) it is dropped and the key types as usual; twice it cancels
// itself. Enter saves the line, and a last F9 waits, shown in the title row.
TEST_F(Firmware, TheSignShiftTypesTheSignAboveTheNextKey) {
    Args args = {"--time", "2024-03-15T13:45:30", "--ms", "6500"};
    for (const char* key :
         {"1", "2", "3", "4", "5", ":", ";", "6", "7", "8", "9", "/", "-", ",", ".", "a"})
        args.insert(args.end(), {"--key", "f9", "--type", key});
    args.insert(args.end(),
                {"--key", "f9", "--key", "f9", "--type", "2", "--key", "enter", "--key", "f9"});
    ExpectScreen(Screen(args), "sign-shift.txt");
    const std::string line = "!\"#\x24%*+&'()?=<>A2";
    const auto image = dir.Read("smp0.bin");
    ASSERT_GE(image.size(), 3 + line.size());
    EXPECT_EQ(image[2], line.size());
    EXPECT_EQ(std::string(image.begin() + 3, image.begin() + 3 + line.size()), line);
}

TEST_F(Firmware, SameInputsGiveTheSameTrace) {
    const Args args = {"--time", "2024-03-15T13:45:30", "--ms", "1200", "--type", "AB", "--trace"};
    for (const char* trace : {"one.txt", "two.txt"}) {
        dir.Write("smp0.bin", std::vector<unsigned char>(8192, 0));
        Args traced = args;
        traced.push_back(trace);
        ASSERT_EQ(test::RunRavoRun(dir.Path(), traced).status, 0);
    }
    const auto bytes = dir.Read("one.txt");
    const std::string one(bytes.begin(), bytes.end());
    EXPECT_GT(one.size(), 10000u);
    EXPECT_EQ(bytes, dir.Read("two.txt"));
    EXPECT_EQ(one.substr(0, 26), "F600  mov   #A00,@#E81A   ");
    EXPECT_NE(one.find("interrupt through 00C8"), std::string::npos) << "the key interrupts";
}

TEST_F(Firmware, AnInterruptEntryIsNamedInTheStopAndKeptInTheHistory) {
    // The clock's interrupt reads its vector at the first tick, and the run stops after that
    // entry, which the trace writes last.
    const test::RunOutcome o =
        test::RunRavoRun(dir.Path(), {"--time", "2024-03-15T13:45:30", "--ms", "1500", "--no-save",
                                      "--watch", "00C0:r", "--history", "3", "--trace", "t.txt"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::ifstream file(dir.File("t.txt"));
    std::vector<std::string> trace;
    for (std::string line; std::getline(file, line);) trace.push_back(line);
    ASSERT_GE(trace.size(), 3u);
    const std::string entry = trace.back();
    ASSERT_TRUE(entry.ends_with("  interrupt through 00C0")) << entry;
    const std::string pc = entry.substr(0, 4); // where it came in

    // The stop line names it; the history ends as the trace does, with the entry's line.
    const std::string stop =
        "stopped: watchpoint 00C0 read by the interrupt through 00C0 at PC " + pc + "\n";
    EXPECT_TRUE(o.out.starts_with(stop)) << o.out;
    std::string history;
    for (std::size_t i = trace.size() - 3; i < trace.size(); ++i) history += trace[i] + "\n";
    EXPECT_EQ(o.out.substr(o.out.find('\n') + 1), history);
}

// The narrowing search as a person uses it to find where the firmware counts the seconds: three
// looks a second or more apart, each keeping the bytes that moved the right way, leave one.
TEST_F(Firmware, TheNarrowingSearchFindsTheSecondsCounterInThreeSteps) {
    dir.Write("find.txt", "snap\ngo 1000\nkeep changed\ngo 1000\nkeep increased\n"
                          "go 10000\nkeep increased\nkept\n");
    const test::RunOutcome o = test::RunRavoRun(
        dir.Path(), {"--no-save", "--time", "2024-03-15T13:45:00", "--ms", "1500", "--commands",
                     "find.txt"});
    EXPECT_EQ(o.status, 0) << o.err;
    // Seconds since start-up: 1 at the snap, 13 at the end.
    EXPECT_NE(o.out.find("> keep increased\nkeep: 1 kept\n> kept\n0660: 0D\n1 kept\n"),
              std::string::npos)
        << o.out;
}

TEST(FirmwareImage, AssemblesTheSameEveryTime) {
    test::TempDir dir;
    const std::string source = std::string(RAVO_SOURCE_DIR) + "/firmware/ravo.s";
    for (const char* name : {"a.bin", "b.bin"}) {
        const std::string command = std::string("'" RAVO_ASM_EXE "' '") + source + "' -o '" +
                                    dir.File(name) + "' --range 8000:FEFF";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    const auto a = dir.Read("a.bin");
    EXPECT_EQ(a.size(), 0x7F00u);
    EXPECT_EQ(a, dir.Read("b.bin"));
    std::ifstream built(RAVO_ROM_IMAGE, std::ios::binary);
    EXPECT_EQ(a, std::vector<unsigned char>(std::istreambuf_iterator<char>(built), {}));
}

} // namespace
} // namespace ravo
