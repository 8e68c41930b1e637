// The settings writer changes the value the reader reads and nothing else of the file.
#include <gtest/gtest.h>

#include "frontend/IniWriter.h"
#include "machine/IniFile.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

// Across the cases, only the value part of the line changes. The case, indentation, blanks and
// quotes of the line stay as they were. Section names match regardless of case, only the first
// occurrence of a key is edited, and a ';' line is not a key. A missing key goes after the last
// setting of the first matching section, ahead of a trailing comment or blank line. A missing
// section is appended after a blank line, in the file's own line ending, with an unfinished last
// line completed first.
TEST(SetIniValue, ChangesOnlyTheValueTheReaderReads) {
    const struct {
        const char* what;
        const char* text;
        const char* section;
        const char* key;
        const char* value;
        const char* want;
    } cases[] = {
        {"comments, unknown keys and order kept",
         "; mine\n[Settings]\n; speed\nCpuSpeed=400\nTurbo=yes\nRamSize=16384\n\n[Other]\nx=1\n",
         "Settings", "CpuSpeed", "800",
         "; mine\n[Settings]\n; speed\nCpuSpeed=800\nTurbo=yes\nRamSize=16384\n\n[Other]\nx=1\n"},
        {"case, blanks and quotes of the line kept", "[settings]\n  cpuspeed =  \"400\"  \n",
         "Settings", "CpuSpeed", "90", "[settings]\n  cpuspeed =  \"90\"  \n"},
        {"the first occurrence, as the reader takes it", "[Settings]\nCpuSpeed=1\nCpuSpeed=2\n",
         "Settings", "CpuSpeed", "3", "[Settings]\nCpuSpeed=3\nCpuSpeed=2\n"},
        {"the same key in another section untouched", "[A]\nCpuSpeed=1\n[Settings]\nCpuSpeed=2\n",
         "Settings", "CpuSpeed", "5", "[A]\nCpuSpeed=1\n[Settings]\nCpuSpeed=5\n"},
        {"a commented-out key is no key", "[Debugger]\n;SaveRom=1\nRadix=8\n\n[Next]\n", "Debugger",
         "SaveRom", "1", "[Debugger]\n;SaveRom=1\nRadix=8\nSaveRom=1\n\n[Next]\n"},
        {"a missing key after the first block's last setting",
         "[Settings]\nCpuSpeed=400\n; end\n[Settings]\nx=1\n", "Settings", "RamSize", "32768",
         "[Settings]\nCpuSpeed=400\nRamSize=32768\n; end\n[Settings]\nx=1\n"},
        {"a missing section at the end, CRLF kept, last line without its end",
         "\xEF\xBB\xBF[Settings]\r\nCpuSpeed=400", "Debugger", "SaveRom", "1",
         "\xEF\xBB\xBF[Settings]\r\nCpuSpeed=400\r\n\r\n[Debugger]\r\nSaveRom=1\r\n"},
        {"a key into an empty section at the end", "[Settings]", "Settings", "RamSize", "20000",
         "[Settings]\nRamSize=20000\n"},
        {"an empty file", "", "Settings", "CpuSpeed", "1", "[Settings]\nCpuSpeed=1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = SetIniValue(c.text, c.section, c.key, c.value);
        EXPECT_EQ(out, c.want);
        std::int32_t read = 0;
        // Every test value parses as an integer, so reading it back through IniInteger must return
        // it. The default of -99 would show the reader had not found the key.
        ASSERT_TRUE(ParseInteger(c.value, read));
        EXPECT_EQ(IniInteger(out, c.section, c.key, -99), read);
    }
}

// WriteIniValues applies the first count changes to the file in order. In the first write, the
// existing setting is edited and Mine=1 and the comment are kept, while [Debugger] is appended.
TEST(WriteIniValues, KeepsTheFileAroundTheChangesAndStartsAMissingOne) {
    test::TempDir dir;
    dir.Write("ravo.ini", "; my notes\n[Settings]\nCpuSpeed=400\nMine=1\n");
    const std::string path = (dir.Path() / "ravo.ini").string();
    const IniChange changes[] = {{"Settings", "CpuSpeed", "1200"}, {"Debugger", "SaveRom", "1"}};
    std::string error;
    ASSERT_TRUE(WriteIniValues(path, changes, 2, error)) << error;
    EXPECT_EQ(ReadIniText(path),
              "; my notes\n[Settings]\nCpuSpeed=1200\nMine=1\n\n[Debugger]\nSaveRom=1\n");

    // A file that does not exist yet is written from empty text. With a count of 1, only the
    // Settings change reaches it.
    const std::string fresh = (dir.Path() / "new.ini").string();
    ASSERT_TRUE(WriteIniValues(fresh, changes, 1, error)) << error;
    EXPECT_EQ(ReadIniText(fresh), "[Settings]\nCpuSpeed=1200\n");

    // A path naming a folder cannot be written as a file, so the call returns false and fills
    // error.
    const std::string folder = dir.Path().string();
    EXPECT_FALSE(WriteIniValues(folder, changes, 1, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace ravo
