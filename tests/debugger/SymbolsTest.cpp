// Symbol files, the table of names, the folder's files and user.sym, and the names switch: the
// disassembly, the listing and the history with names, and exactly their plain text without.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "DebuggerFixture.h"
#include "debugger/Breakpoints.h"
#include "debugger/History.h"
#include "debugger/Panels.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Symbols.h"
#include "machine/Crc32.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

TEST(SymbolFile, ReadsWhatItWrites) {
    const std::string text = "; ravo symbols 1\n"
                             "; the firmware\n"
                             "\n"
                             "PutChar 8010 code   ; prints r0\n"
                             "Cursor\t200\r\n"
                             "$tmp 7 ; a comment ; and more\n";
    std::string error;
    const auto symbols = ParseSymbols(text, error);
    ASSERT_TRUE(symbols) << error;
    ASSERT_EQ(symbols->size(), 3u);
    EXPECT_EQ((*symbols)[0].name, "PutChar");
    EXPECT_EQ((*symbols)[0].address, 0x8010);
    EXPECT_TRUE((*symbols)[0].Code());
    EXPECT_EQ((*symbols)[1].address, 0x200);
    EXPECT_FALSE((*symbols)[1].Code());
    EXPECT_EQ((*symbols)[2].name, "$tmp");

    const std::string written = SymbolsText(*symbols);
    EXPECT_EQ(written,
              "; ravo symbols 1\nPutChar 8010 code\nCursor 0200 data\n$tmp 0007 data\n");
    const auto again = ParseSymbols(written, error);
    ASSERT_TRUE(again);
    EXPECT_EQ(SymbolsText(*again), written);
}

TEST(SymbolFile, RefusesAFaultAnywhereWithItsLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "line 1: not a symbol file (it is empty)"},
        {"PutChar 8010\n", "line 1: not a symbol file"},
        {"; ravo symbols 2\n", "line 1: not a symbol file"},
        {"; ravo symbols 1\nPutChar\n", "line 2: expected NAME NUMBER [code, data or value]"},
        {"; ravo symbols 1\nA 1 code x\n", "line 2: expected NAME NUMBER [code, data or value]"},
        {"; ravo symbols 1\n1st 8000\n", "line 2: \"1st\" is no name"},
        {"; ravo symbols 1\na-b 8000\n", "line 2: \"a-b\" is no name"},
        {"; ravo symbols 1\nA 10000\n", "line 2: \"10000\" is no hexadecimal number"},
        {"; ravo symbols 1\nA 80G0\n", "line 2: \"80G0\" is no hexadecimal number"},
        {"; ravo symbols 1\nA 8000 date\n", "line 2: \"date\" where only code, data or value"},
        {"; ravo symbols 1\n" + std::string(65, 'a') + " 8000\n",
         "line 2: \"" + std::string(40, 'a') +
             "...\" (65 characters) is too long for a name (at most 64 characters)"},
        {"; ravo symbols 1\n; rom crc32 12345678\n; rom crc32 12345679\n",
         "line 3: a second ROM CRC"},
        {"; ravo symbols 1\nA 1\n\nB 2\na 3\n", "line 5: \"a\" is already named on line 2"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        std::string error;
        EXPECT_FALSE(ParseSymbols(text, error));
        EXPECT_TRUE(error.starts_with(message)) << error;
    }
    EXPECT_FALSE(IsSymbolName(std::string(SymbolNameMax + 1, 'a')));
    EXPECT_TRUE(IsSymbolName(std::string(SymbolNameMax, 'a')));
}

// A name that is already a register or a flag word would be read as that word: the line is a
// warning with its file and number, and the rest of the file is read. Kinds come in any case;
// a byte-order mark before the first line is no fault.
TEST(SymbolFile, ReservedNamesAreLeftOutKindsInAnyCaseAndAMarkSkipped) {
    const std::string text = "\xEF\xBB\xBF; ravo symbols 1\n"
                             "r0 8000 code\n"
                             "Good 8002 CODE\n"
                             "SP 1\n"
                             "Psw 2 Value\n"
                             "Table 8100 Data\n"
                             "c 3\n"
                             "MsgRow 0004 value\n"
                             "R7x 9000\n";
    std::string error;
    std::vector<std::string> warnings;
    const auto file = ParseSymbolFile(text, error, &warnings);
    ASSERT_TRUE(file) << error;
    EXPECT_FALSE(file->romCrc);
    ASSERT_EQ(file->symbols.size(), 4u);
    EXPECT_EQ(file->symbols[0].name, "Good");
    EXPECT_EQ(file->symbols[0].kind, SymbolKind::Code);
    EXPECT_EQ(file->symbols[1].kind, SymbolKind::Data);
    EXPECT_EQ(file->symbols[2].kind, SymbolKind::Value);
    EXPECT_EQ(file->symbols[3].name, "R7x");
    EXPECT_EQ(warnings,
              (std::vector<std::string>{
                  "line 2: \"r0\" is no name: it already stands for a register or a flag; "
                  "the line is left out",
                  "line 4: \"SP\" is no name: it already stands for a register or a flag; "
                  "the line is left out",
                  "line 5: \"Psw\" is no name: it already stands for a register or a flag; "
                  "the line is left out",
                  "line 7: \"c\" is no name: it already stands for a register or a flag; "
                  "the line is left out"}));
    for (const char* word : {"r0", "R5", "r7", "sp", "PC", "psw", "N", "z", "V", "c"})
        EXPECT_FALSE(IsSymbolName(word)) << word;
    for (const char* word : {"r8", "r", "pcx", "nz", "sp1", "Cursor"})
        EXPECT_TRUE(IsSymbolName(word)) << word;
}

TEST(SymbolTable, FirstNameOfAnAddressShowsAndANameStandsForOneAddress) {
    SymbolTable t;
    t.Add({"Start", 0x8000, SymbolKind::Code});
    t.Add({"Reset", 0x8000, SymbolKind::Code});  // a second name for 8000: found, not shown
    t.Add({"start", 0x9000, SymbolKind::Data}); // the same name again: dropped
    ASSERT_NE(t.At(0x8000), nullptr);
    EXPECT_EQ(t.At(0x8000)->name, "Start");
    EXPECT_EQ(t.At(0x9000), nullptr);
    ASSERT_NE(t.Find("RESET"), nullptr);
    EXPECT_EQ(t.Find("RESET")->address, 0x8000);
    EXPECT_EQ(t.Find("START")->address, 0x8000);
    EXPECT_EQ(t.Find("Other"), nullptr);
    EXPECT_EQ(t.All().size(), 2u);
}

class SymbolFolder : public test::DebuggerFixture {
  protected:
    void TearDown() override {
        ShowNames(false);
        Names.Clear();
        test::DebuggerFixture::TearDown();
    }
    test::TempDir dir;
};

TEST_F(SymbolFolder, UserSymWinsThenTheFirstFileReadAndABadFileIsLeftOut) {
    dir.Write("rom.sym", std::string("; ravo symbols 1\nPutChar 8010 code\nMain 8000 code\n"));
    dir.Write("extra.sym", std::string("; ravo symbols 1\nPrint 8010\nOnly 9000\n"));
    dir.Write("user.sym", std::string("; ravo symbols 1\nEntry 8000\n"));
    dir.Write("broken.sym", std::string("; ravo symbols 1\nGood 1234\nbad line here too\n"));
    dir.Write("notes.txt", std::string("Other 1\n"));
    std::vector<std::string> warnings;
    LoadSymbolFolder(dir.Path().string(), warnings);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "broken.sym: line 3: expected NAME NUMBER [code, data or value]");
    EXPECT_EQ(Names.At(0x8000)->name, "Entry"); // user.sym
    EXPECT_EQ(Names.At(0x8010)->name, "Print"); // extra.sym is read before rom.sym
    EXPECT_EQ(Names.At(0x9000)->name, "Only");
    EXPECT_EQ(Names.Find("Main")->address, 0x8000); // still a name for 8000
    EXPECT_EQ(Names.Find("Good"), nullptr);         // nothing of the broken file

    // Addresses for the runner's and the strip's fields: hexadecimal first, then names.
    EXPECT_EQ(AddressOrName("main"), 0x8000);
    EXPECT_EQ(AddressOrName("Add"), 0x0ADD); // reads as a number
    EXPECT_EQ(AddressOrName("Nowhere"), std::nullopt);
    EXPECT_EQ(AddressOrName("12345"), std::nullopt);
    const auto w = ParseWatch("Main-Only:r", true);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->low, 0x8000);
    EXPECT_EQ(w->high, 0x9000);
    EXPECT_FALSE(ParseWatch("Main-Only:r")); // without names, numbers only
}

// A file with a ROM CRC line names that ROM's code only: on another program's code its names
// would mislead. The CRC is compared with rom.bin or romt.bin as the files are.
TEST_F(SymbolFolder, AFileForAnotherRomIsLeftOutWithOneWarning) {
    const std::string rom = "\x12\x34\x56";
    const std::string romt = "\x01\x02";
    dir.Write("rom.bin", rom);
    dir.Write("romt.bin", romt);
    const auto crcOf = [](const std::string& bytes) {
        char text[16];
        std::snprintf(text, sizeof text, "%08X",
                      Crc32(0, reinterpret_cast<const Byte*>(bytes.data()), bytes.size()));
        return std::string(text);
    };
    dir.Write("rom.sym", "; ravo symbols 1\n; rom crc32 " + crcOf(rom) + "\nMain 8000 code\n");
    dir.Write("test.sym", "; ravo symbols 1\n; rom crc32 " + crcOf(romt) + "\nProbe 4000 code\n");
    dir.Write("other.sym", "; ravo symbols 1\n; rom crc32 " + crcOf("other") +
                               "\nWrong 8000 code\nX 1\n");
    dir.Write("plain.sym", std::string("; ravo symbols 1\nMine 9000\nr1 2\n"));
    std::vector<std::string> warnings;
    LoadSymbolFolder(dir.Path().string(), warnings);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "other.sym: made for another ROM (CRC-32 " + crcOf("other") +
                                "), its names are left out",
                            "plain.sym: line 3: \"r1\" is no name: it already stands for a "
                            "register or a flag; the line is left out"}));
    EXPECT_EQ(Names.At(0x8000)->name, "Main");
    EXPECT_EQ(Names.Find("Probe")->address, 0x4000);
    EXPECT_EQ(Names.Find("Mine")->address, 0x9000);
    EXPECT_EQ(Names.Find("Wrong"), nullptr);
    EXPECT_EQ(Names.Find("X"), nullptr);
    // Without the ROM no file that asks for one is read.
    std::filesystem::remove(dir.File("rom.bin"));
    warnings.clear();
    LoadSymbolFolder(dir.Path().string(), warnings);
    EXPECT_EQ(Names.Find("Main"), nullptr);
    EXPECT_EQ(warnings.size(), 3u);
}

// A value is a number by its name, never an address: typed in a field or the instruction field
// it stands for its number, but the disassembly and the listing never show it.
TEST_F(SymbolFolder, AValueIsTypedByNameButNeverShownForAnAddress) {
    Names.Add({"MsgRow", 0x0004, SymbolKind::Value});
    Names.Add({"CmdWrite", 0x00C0, SymbolKind::Value});
    Names.Add({"Cursor", 0x0200, SymbolKind::Data});
    Names.Add({"PutChar", 0x1010, SymbolKind::Code});
    Names.Add({"Face", 0x2000, SymbolKind::Data});
    ShowNames(true);
    EXPECT_EQ(AddressOrName("MsgRow"), 0x0004);
    EXPECT_EQ(RadixAddressOrName("cmdwrite"), 0x00C0);
    EXPECT_EQ(ShownName(0x00C0), nullptr);
    EXPECT_EQ(AddressColumn(0x0004), "0004:");
    // mov #80EE,@#C0 is a write to the clock's vector, not to a command.
    const std::array<Word, 3> words = {0x15DF, 0x80EE, 0x00C0};
    EXPECT_EQ(DisassembleWords(0x1000, words).Operands, "#80EE,@#C0");

    // The instruction field: names where numbers go, as the listing shows them; text that reads
    // whole as a number stays one.
    const std::pair<const char*, std::vector<Word>> lines[] = {
        {"jsr pc,PutChar", {0x09F7, 0x000C}},          // relative from 1000
        {"mov #MsgRow,@#Cursor", {0x15DF, 0x0004, 0x0200}},
        {"movb Cursor(r1),r0", {0x9C40, 0x0200}},
        {"mov #Face,r0", {0x15C0, 0xFACE}},             // FACE is a number in hexadecimal
        {"mov #Faces,r0", {}},                          // no such name
    };
    for (const auto& [line, expected] : lines) {
        SCOPED_TRACE(line);
        BusAddr = 0x1000;
        SetAsmText(line);
        Assemble();
        if (expected.empty()) {
            EXPECT_NE(AsmPos, 0);
            continue;
        }
        ASSERT_EQ(AsmPos, 0);
        ASSERT_EQ(AsmCount, static_cast<int>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(AsmWords[i], expected[i]);
    }
    ShowNames(false);
    BusAddr = 0x1000;
    SetAsmText("jsr pc,PutChar");
    Assemble();
    EXPECT_NE(AsmPos, 0) << "names are read only while they are shown";
}

// Ctrl+N gives names through NameAddress: a register or flag word is refused, a name too long
// says how long a name may be.
TEST_F(SymbolFolder, NamingRefusesWordsAndSaysTheLimit) {
    std::string error;
    EXPECT_FALSE(NameAddress(dir.Path().string(), "R0", 0x8000, true, error));
    EXPECT_EQ(error, "\"R0\" is no name: it already stands for a register or a flag");
    EXPECT_FALSE(NameAddress(dir.Path().string(), "z", 0x8000, true, error));
    EXPECT_FALSE(NameAddress(dir.Path().string(), std::string(65, 'L'), 0x8000, true, error));
    EXPECT_NE(error.find("too long for a name (at most 64 characters)"), std::string::npos)
        << error;
    EXPECT_FALSE(std::filesystem::exists(dir.File("user.sym")));
}

TEST_F(SymbolFolder, NamingAnAddressKeepsUserSymAndRefusesToSpoilIt) {
    std::string error;
    ASSERT_TRUE(NameAddress(dir.Path().string(), "Loop", 0x8020, true, error)) << error;
    const auto made = dir.Read("user.sym");
    EXPECT_EQ(std::string(made.begin(), made.end()), "; ravo symbols 1\nLoop 8020 code\n");
    dir.Write("user.sym", std::string("; ravo symbols 1\nLoop 8020 code ; the main loop\n"
                                      "; my notes\nKeep 1000"));
    ASSERT_TRUE(NameAddress(dir.Path().string(), "Table", 0x0300, false, error)) << error;
    ASSERT_TRUE(NameAddress(dir.Path().string(), "Again", 0x8020, true, error)) << error;
    ASSERT_TRUE(NameAddress(dir.Path().string(), "Table", 0x0310, false, error)) << error;
    const auto read = dir.Read("user.sym");
    EXPECT_EQ(std::string(read.begin(), read.end()),
              "; ravo symbols 1\n; my notes\nKeep 1000\nAgain 8020 code\nTable 0310 data\n");
    EXPECT_EQ(Names.At(0x8020)->name, "Again"); // the table follows the file

    EXPECT_FALSE(NameAddress(dir.Path().string(), "no good", 0x8000, true, error));
    dir.Write("user.sym", std::string("; ravo symbols 1\nbroken\n"));
    EXPECT_FALSE(NameAddress(dir.Path().string(), "Fine", 0x8000, true, error));
    EXPECT_EQ(error, "user.sym: line 2: expected NAME NUMBER [code, data or value]");
    const auto kept = dir.Read("user.sym");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "; ravo symbols 1\nbroken\n");
}

// user.sym written by an editor with CR LF line ends: naming an address again replaces its line.
TEST_F(SymbolFolder, NamingInAFileOfCrLfLinesReplacesTheOldName) {
    dir.Write("user.sym", std::string("; ravo symbols 1\r\nLoop 8020 code\r\nKeep 1000\r\n"));
    std::string error;
    ASSERT_TRUE(NameAddress(dir.Path().string(), "Again", 0x8020, true, error)) << error;
    ASSERT_TRUE(NameAddress(dir.Path().string(), "keep", 0x1002, false, error)) << error;
    EXPECT_EQ(Names.At(0x8020)->name, "Again");
    EXPECT_EQ(Names.Find("Loop"), nullptr);
    EXPECT_EQ(Names.Find("Keep")->address, 0x1002);
    const auto read = dir.Read("user.sym");
    EXPECT_EQ(std::string(read.begin(), read.end()),
              "; ravo symbols 1\r\nAgain 8020 code\nkeep 1002 data\n");
}

// Symbol files that cannot be read whole are refused with their reason, before a byte is read:
// a pipe never waits, a huge file costs nothing, and a word a million characters long is not
// quoted whole.
TEST_F(SymbolFolder, FilesThatCannotBeReadSayWhy) {
    ASSERT_EQ(::mkfifo(dir.File("pipe.sym").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.sym"));
    std::filesystem::create_symlink("/dev/zero", dir.File("zero.sym"));
    dir.Write("huge.sym", std::string("; ravo symbols 1\n"));
    std::filesystem::resize_file(dir.File("huge.sym"), SymbolFileMax + 1);
    dir.Write("long.sym", "; ravo symbols 1\n" + std::string(1000000, 'x') + "- 1000\n");
    dir.Write("good.sym", std::string("; ravo symbols 1\nFine 1234\n"));
    const std::pair<const char*, std::string> cases[] = {
        {"pipe.sym", "it is a pipe, not a regular file"},
        {"folder.sym", "it is a folder, not a regular file"},
        {"zero.sym", "it is a device, not a regular file"},
        {"huge.sym", "it is too large (8388609 bytes, at most 8388608)"},
        {"none.sym", "cannot read it: No such file or directory"},
        {"long.sym", "line 2: \"" + std::string(40, 'x') +
                         "...\" (1000001 characters) is no name (a letter, _, . or $ first, "
                         "then also digits)"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(ReadSymbolFile(dir.File(name), error));
        EXPECT_EQ(error, message);
    }
    std::vector<std::string> warnings;
    bool unreadable = false;
    LoadSymbolFolder(dir.Path().string(), warnings, &unreadable);
    EXPECT_EQ(warnings.size(), 5u);
    EXPECT_TRUE(unreadable);
    EXPECT_EQ(Names.Find("Fine")->address, 0x1234);
    warnings.clear();
    for (const char* name : {"pipe.sym", "folder.sym", "zero.sym", "huge.sym"})
        std::filesystem::remove(dir.File(name));
    LoadSymbolFolder(dir.Path().string(), warnings, &unreadable);
    EXPECT_FALSE(unreadable) << "a file that reads but does not parse is no unreadable file";
}

// At 1000: jsr pc,1010; mov @#200,r0; mov #200,r1; br 1000; mov 200,r2 (PC-relative);
// mov 200(r3),r4 (an index stays a number).
void PutProgram() {
    const Word words[] = {0x09F7, 0x000C, 0x17C0, 0x0200, 0x15C1, 0x0200,
                          0x01F9, 0x1DC2, 0xF1EE, 0x1CC4, 0x0200};
    for (std::size_t i = 0; i < std::size(words); ++i) PutWord(&Ram[0x1000 + 2 * i], words[i]);
}

TEST_F(SymbolFolder, NamesChangeOnlyAddressesAndOnlyWhileShown) {
    PutProgram();
    Names.Add({"PutChar", 0x1010, SymbolKind::Code});
    Names.Add({"Cursor", 0x0200, SymbolKind::Data});
    Names.Add({"Main", 0x1000, SymbolKind::Code});
    const auto texts = [] {
        std::vector<std::string> out;
        for (Word a = 0x1000; a < 0x1016;) {
            BusAddr = a;
            const Disassembly d = DisassembleNext();
            out.push_back(AddressColumn(a) + " " + d.Mnemonic + " " + d.Operands);
            a = static_cast<Word>(a + 2 * d.Length);
        }
        return out;
    };
    const std::vector<std::string> plain = {
        "1000: jsr pc,1010", "1004: mov  @#200,r0", "1008: mov  #200,r1",
        "100C: br 1000",     "100E: mov  0200,r2",  "1012: mov  0200(r3),r4",
    };
    EXPECT_EQ(texts(), plain); // loaded but not shown: the plain text
    ShowNames(true);
    const std::vector<std::string> named = {
        "1000: Main: jsr pc,PutChar", "1004: mov  @#Cursor,r0", "1008: mov  #200,r1",
        "100C: br Main",              "100E: mov  Cursor,r2",   "1012: mov  0200(r3),r4",
    };
    EXPECT_EQ(texts(), named);
    ShowNames(false);
    EXPECT_EQ(texts(), plain);
}

TEST_F(SymbolFolder, ListingAndHistoryShowNamesAsTheSwitchSays) {
    PutProgram();
    Names.Add({"Main", 0x1000, SymbolKind::Code});
    Names.Add({"AVeryLongNameIndeed", 0x1004, SymbolKind::Code});
    SetListTop(0x1000);
    const auto row = [](const std::vector<Cell>& cells, int r) {
        std::string text;
        for (const Cell& c : cells)
            if (c.row == r) {
                text.resize(static_cast<std::size_t>(c.column), ' ');
                text += c.text;
            }
        return text;
    };
    EXPECT_EQ(row(ListPaint(3), 0), "1000: jsr   pc,1010");
    EXPECT_EQ(ListTextColumn(), 6);
    ShowNames(true);
    const auto cells = ListPaint(3);
    // A named row keeps its address: the listing is searched by address with names or without.
    const int column = WordDigits + 2 + ListNameMax + 2;
    EXPECT_EQ(ListTextColumn(), column);
    EXPECT_EQ(row(cells, 0), "1000: Main:         jsr   pc,1010");
    EXPECT_EQ(row(cells, 1), "1004: AVeryLongNa~: mov   @#200,r0");
    EXPECT_EQ(row(cells, 2), "1008:               mov   #200,r1");
    // A click on the instruction opens it where it is drawn.
    const auto place = ListMouseDown(column + 1, 1, 40, 3);
    ASSERT_TRUE(place);
    EXPECT_EQ(place->column, column);
    EXPECT_EQ(EditTarget, 0x1004);
    EditMode = EditNone;

    ClearHistory();
    Regs[PC] = 0x1004;
    HistoryStep();
    EXPECT_EQ(HistoryLines().back(), "1004: AVeryLongNameIndeed: 17C0 0200       mov  @#200,r0");
    ShowNames(false);
    EXPECT_EQ(HistoryLines().back(), "1004: 17C0 0200       mov  @#200,r0");
}

} // namespace
} // namespace ravo
