// The settings reader and the RAM size rule.
#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "frontend/Session.h"
#include "machine/IniFile.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

// Each text goes through ParseInteger, and a case marked ok must give exactly its value. So
// "0xFFFFFFFF" reads as the 32-bit pattern and comes back as -1, and "-$10" negates hex 10 to give
// -16.
TEST(ParseInteger, AcceptsDecimalAndThreeHexForms) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    const Case cases[] = {
        {"400", true, 400},
        {"-1", true, -1},
        {"+17", true, 17},
        {"0x4000", true, 0x4000},
        {"0X7ff0", true, 0x7FF0},
        {"$8000", true, 0x8000},
        {"-$10", true, -16},
        {"0xFFFFFFFF", true, -1},
        {"0x00000000010", true, 16}, // leading zeros do not count against the width
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},  // does not fit
        {"0x100000000", false, 0}, // more than 32 bits
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"-", false, 0},
        {"0x", false, 0},
        {"$", false, 0},
        {"12abc", false, 0},
        {"1 2", false, 0},
        {"0x1G", false, 0},
        {"1e3", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The value starts at 12345 and is checked only when the parse succeeds, so what a failed
        // parse leaves in it is not pinned down here.
        std::int32_t value = 12345;
        EXPECT_EQ(ParseInteger(c.text, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// Section and key names match whatever their case. Spaces around key and value are dropped, quotes
// around a value are removed, and lines ending in CRLF or LF are both read.
TEST(IniInteger, FindsKeysAsWindowsIniFilesDo) {
    const std::string text = "; comment line\r\n"
                             "[settings]\r\n"
                             "  cpuspeed =  1000 \r\n"
                             "CpuSpeed=2000\r\n" // a repeated key: the first one counts
                             "RamSize=\"0x6000\"\r\n"
                             "Broken=12 ; a comment here is part of the value\r\n"
                             "[Debugger]\n"
                             "SaveRom=1\n"
                             "NoEquals\n"
                             "[Other]\n"
                             "CpuSpeed=3000\n";
    // The indented "cpuspeed" line comes before "CpuSpeed=2000", so 1000 wins, and the 3000 under
    // [Other] is never seen from Settings.
    EXPECT_EQ(IniInteger(text, "Settings", "CpuSpeed", 400), 1000);
    EXPECT_EQ(IniInteger(text, "Settings", "RamSize", 0), 0x6000);
    // The text after 12 makes the whole value fail to parse, so the fallback 7 comes back, not 12.
    EXPECT_EQ(IniInteger(text, "Settings", "Broken", 7), 7);
    EXPECT_EQ(IniInteger(text, "DEBUGGER", "saverom", 0), 1);
    EXPECT_EQ(IniInteger(text, "Debugger", "Radix", 16), 16);
    // [Other] comes after the NoEquals line, so a line without "=" is passed over without ending
    // the parse.
    EXPECT_EQ(IniInteger(text, "Other", "CpuSpeed", 0), 3000);
    EXPECT_EQ(IniInteger(text, "Missing", "CpuSpeed", 5), 5);
    // An editor's UTF-8 byte-order mark does not hide the first section; elsewhere it is text.
    EXPECT_EQ(IniInteger("\xEF\xBB\xBF[Settings]\nCpuSpeed=9\n", "Settings", "CpuSpeed", 0), 9);
    // With a newline first, the mark sits mid-text and the section is not found, so the fallback 0
    // comes back.
    EXPECT_EQ(IniInteger("\n\xEF\xBB\xBF[Settings]\nCpuSpeed=9\n", "Settings", "CpuSpeed", 0), 0);
}

TEST(IniInteger, GarbageGivesTheFallback) {
    using namespace std::string_literals;
    std::string binary;
    // 4096 bytes in which each run of 256 holds every byte value once, so newlines, brackets and
    // "=" all turn up among control bytes.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
    EXPECT_EQ(IniInteger(binary, "Settings", "CpuSpeed", 400), 400);
    // A header missing its closing bracket opens no section, so the CpuSpeed line below it belongs
    // to none.
    EXPECT_EQ(IniInteger("[Settings\nCpuSpeed=5", "Settings", "CpuSpeed", 400), 400);
    EXPECT_EQ(IniInteger("CpuSpeed=5", "Settings", "CpuSpeed", 400), 400); // outside any section
}

// AdjustRamSize keeps the size between 0x4000 and 0x8000 and rounds it up to a multiple of 16. For
// example, 20001 becomes 1251 × 16 = 20016, 0x7FF1 rounds up to 0x8000 and 0x3FFF is raised to
// 0x4000.
TEST(AdjustRamSize, ClampsAndRoundsUpToSixteen) {
    struct Case {
        std::int32_t setting;
        Word size;
    };
    // Settings above 16 bits wrap before the rule applies. 70000 keeps 4464 and is raised to
    // 16384, 100000 keeps 34464 and is cut to 0x8000, 0x10000 keeps 0 and gets 0x4000, and -1
    // becomes 0xFFFF and gets 0x8000.
    const Case cases[] = {
        {20000, 20000},   {20001, 20016},   {0x7001, 0x7010},  {70000, 16384},
        {100000, 0x8000}, {-1, 0x8000},     {0x10000, 0x4000}, {0, 0x4000},
        {0x3FFF, 0x4000}, {0x8000, 0x8000}, {0x7FF1, 0x8000},  {16384, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // The setting is held as a Word: its low 16 bits.
        EXPECT_EQ(AdjustRamSize(static_cast<Word>(static_cast<std::uint32_t>(c.setting))), c.size);
    }
}

// Points WorkDir at a fresh temporary directory, so SessionLoad reads ravo.ini only from there.
class LoadSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WorkDir = dir.Path().string();
        Host.Warning = [](const std::string&, const std::string&) {}; // no rom.bin here
    }
    // CpuSpeed, SaveRom and the RAM size are process-wide, so they go back to their defaults here
    // for the tests that follow.
    void TearDown() override {
        WorkDir.clear();
        ResetHostSeams();
        CpuSpeed = DefaultCpuSpeed;
        SaveRom = 0;
        SetRamSize(0x4000);
    }
    test::TempDir dir;
};

TEST_F(LoadSettingsTest, MissingFileGivesDefaults) {
    // Both start away from their defaults, so the test shows the load writes the defaults rather
    // than leaving what was there.
    CpuSpeed = 1;
    SaveRom = 1;
    SessionLoad();
    EXPECT_EQ(CpuSpeed, 400);
    EXPECT_EQ(SaveRom, 0);
    EXPECT_EQ(RamSize, 0x4000);
    // RamTop is one below the size: 0x4000 gives 0x3FFF.
    EXPECT_EQ(RamTop, 0x3FFF);
}

TEST_F(LoadSettingsTest, ReadsTheThreeKeysAndFixesRamSize) {
    // CpuSpeed is in the $ hex form, 0x100 = 256. RamSize 20001 goes through the rounding rule to
    // 20016, so RamTop is 20015. SaveRom comes from [Debugger].
    dir.Write("ravo.ini", "[Settings]\nCpuSpeed=$100\nRamSize=20001\n[Debugger]\nSaveRom=1\n");
    SessionLoad();
    EXPECT_EQ(CpuSpeed, 256);
    EXPECT_EQ(SaveRom, 1);
    EXPECT_EQ(RamSize, 20016);
    EXPECT_EQ(RamTop, 20015);
}

// A settings file that is there but cannot be read gives the defaults, and says why: a person
// who asked for 32 KiB of RAM should not get 16 without a word.
TEST_F(LoadSettingsTest, AFileThatCannotBeReadGivesDefaultsAndSaysWhy) {
    // It is static so the lambda below can fill it without a capture. Only warnings naming
    // ravo.ini are kept, which leaves out the one about rom.bin.
    static std::vector<std::string> warnings;
    Host.Warning = [](const std::string& text, const std::string&) {
        if (text.find("ravo.ini") != std::string::npos) warnings.push_back(text);
    };
    struct Case {
        const char* name;
        void (*make)(const test::TempDir&);
        const char* reason;
    };
    const Case cases[] = {
        {"a folder",
         [](const test::TempDir& d) { std::filesystem::create_directory(d.Path() / "ravo.ini"); },
         "it is a folder, not a regular file"},
        {"a pipe",
         [](const test::TempDir& d) { ASSERT_EQ(::mkfifo(d.File("ravo.ini").c_str(), 0600), 0); },
         "it is a pipe, not a regular file"},
        {"unreadable",
         [](const test::TempDir& d) {
             // On Linux, reading this link's target at offset 0 fails with EIO, so the file is
             // there but cannot be read.
             std::filesystem::create_symlink("/proc/self/mem", d.File("ravo.ini"));
         },
         "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, so the folder, pipe or link of one case is never seen
        // by the next.
        test::TempDir here;
        WorkDir = here.Path().string();
        c.make(here);
        warnings.clear();
        // Set away from 400, so each case shows the defaults were put in place rather than left
        // over.
        CpuSpeed = 1;
        SessionLoad();
        EXPECT_EQ(CpuSpeed, 400);
        EXPECT_EQ(RamSize, 0x4000);
        EXPECT_EQ(warnings, std::vector<std::string>{std::string("Cannot read the file ravo.ini: ") +
                                                     c.reason + "; the settings are the defaults"});
    }
}

// Whatever "ravo.ini" holds, start-up goes on without a message: a key takes its value where
// the file has one that reads as an integer, its default otherwise. Only the first MiB of a file
// is read, so a huge one costs nothing.
TEST_F(LoadSettingsTest, OddFilesGiveDefaultsWhereTheyHaveNoValue) {
    using namespace std::string_literals;
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
    // 2 << 20 bytes is 2 MiB of comment characters. They push the CpuSpeed line after them past
    // the first MiB, so it gives 400, while the RamSize line before them still counts.
    const std::string comments(2 << 20, ';');
    struct Case {
        const char* name;
        std::string text;
        std::int32_t cpuSpeed;
        Word ramSize;
        std::int32_t saveRom;
    };
    // In "too large", none of the three values fits in 32 bits, so each falls back. In "the
    // largest numbers", RamSize 0xFFFFFFFF parses as -1, whose low 16 bits 0xFFFF clamp to 0x8000.
    // In the duplicates case the first CpuSpeed and SaveRom win, yet RamSize, found only in the
    // second [Settings], is still taken.
    const Case cases[] = {
        {"binary", binary, 400, 0x4000, 0},
        {"binary around good lines",
         "\0\xFF\x01junk\n[Settings]\nCpuSpeed=1000\n\xFE\0=\0\n[Debugger]\nSaveRom=1"s, 1000,
         0x4000, 1},
        {"too large for 32 bits",
         "[Settings]\nCpuSpeed=99999999999999999999\nRamSize=4294967296\n"
         "[Debugger]\nSaveRom=0x100000000\n",
         400, 0x4000, 0},
        {"the largest numbers",
         "[Settings]\nCpuSpeed=2147483647\nRamSize=0xFFFFFFFF\n[Debugger]\nSaveRom=-2147483648\n",
         INT_MAX, 0x8000, INT_MIN},
        {"duplicate keys and sections",
         "[Settings]\nCpuSpeed=100\nCpuSpeed=200\n[Debugger]\nSaveRom=1\n"
         "[Settings]\nCpuSpeed=300\nRamSize=0x6000\n[Debugger]\nSaveRom=0\n",
         100, 0x6000, 1},
        {"the key beyond the first MiB",
         "[Settings]\nRamSize=20000\n" + comments + "\nCpuSpeed=5\n", 400, 20000, 0},
        {"no line end after the last value", "[Settings]\r\nCpuSpeed=777", 777, 0x4000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file is overwritten for each case, and every key takes either the file's value
        // or its default, so nothing carries over between cases.
        dir.Write("ravo.ini", c.text);
        SessionLoad();
        EXPECT_EQ(CpuSpeed, c.cpuSpeed);
        EXPECT_EQ(RamSize, c.ramSize);
        EXPECT_EQ(SaveRom, c.saveRom);
    }

    // A sparse file of 5 GiB, settings at its start: only its first MiB is read.
    const int fd = ::open(dir.File("ravo.ini").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    const std::string text = "[Settings]\nCpuSpeed=9\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // Extends the file to 5 GiB without writing the rest. Writing the count as off_t{5} keeps the
    // shift from overflowing an int.
    ASSERT_EQ(::ftruncate(fd, off_t{5} << 30), 0);
    ::close(fd);
    SessionLoad();
    // CpuSpeed=9 sits at the very start, inside the first MiB, so it is read.
    EXPECT_EQ(CpuSpeed, 9);
}

} // namespace
} // namespace ravo
