// The ravo-asm command: its arguments, the image over a range, the listing and dependency file,
// and files left as they were when the source has faults.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "AsmFixture.h"
#include "machine/Crc32.h"
#include "tools/ravo-asm/AsmTool.h"

namespace ravo {
namespace {

// Test fixture that runs the tool in the scratch folder `dir` and keeps the tool's standard output
// and error in two string streams, so each test can compare them exactly.
class ToolTest : public test::AsmFixture {
  protected:
    // Empties both streams first, so that after each call `out` and `err` hold only that run's
    // text. Returns the exit status: 0 for success, 1 for faults in the source or outputs, 2 for
    // bad arguments, as the tests below expect.
    int Run(const std::vector<std::string>& args) {
        out.str("");
        err.str("");
        return AsmToolMain(args, out, err);
    }

    std::string ReadText(const std::string& name) const {
        const std::vector<unsigned char> bytes = dir.Read(name);
        return std::string(bytes.begin(), bytes.end());
    }

    // Sorted, because `directory_iterator` gives no set order. Tests compare the result against an
    // exact list, which proves that no temporary or partial file was left behind.
    std::vector<std::string> FolderContents() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::ostringstream out, err;
};

// Every case must fail with status 2 and a usage hint. In order, the cases are: no arguments; `-o`
// without a value; a second source; an unknown option; a range with no colon; a range whose start
// is past its end; an end beyond 16 bits (hex 10000); a digit that is not hex; `-o` twice; an
// empty output name; a depfile with no `-o` to name its target; an output that is the source; one
// file given for two outputs; symbols over the source; and `--symbols` twice.
TEST_F(ToolTest, BadArgumentsExitWithStatus2) {
    dir.Write("a.s", "nop\n");
    const std::string a = dir.File("a.s");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {a, "-o"},
        {a, "b.s"},
        {a, "-x"},
        {a, "--range", "8000"},
        {a, "--range", "9000:8000"},
        {a, "--range", "10000:FFFF"},
        {a, "--range", "80g0:9000"},
        {a, "-o", "x", "-o", "y"},
        {a, "-o", ""},
        {a, "--depfile", dir.File("d")},
        {a, "-o", a},
        {a, "-o", dir.File("x"), "-l", dir.File("x")},
        {a, "--symbols", a},
        {a, "--symbols", "x", "--symbols", "y"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(Run(args), 2);
        // `rfind` with position 0 only matches at the start, so this checks that the message
        // begins with the tool's name.
        EXPECT_EQ(err.str().rfind("ravo-asm: ", 0), 0u) << err.str();
        EXPECT_NE(err.str().find("usage: ravo-asm SOURCE"), std::string::npos);
    }
    // None of the refused invocations created any file, not even a partial one.
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"a.s"});

    // Help and version go to standard output with status 0. `RAVO_VERSION` is a string literal
    // joined at compile time.
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.str().find("usage: ravo-asm SOURCE"), std::string::npos);
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(out.str(), "ravo-asm " RAVO_VERSION "\n");
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"a.s"});
}

// The range is inclusive: 8000:8008 gives 9 bytes. The word 1234 at 8002 is stored low byte first
// (34 12) at offsets 2 and 3, and the byte at 8007 lands at offset 7; every other byte is FF.
TEST_F(ToolTest, ImageCoversTheRangeWithUnusedBytesAtFF) {
    dir.Write("rom.s", ".org 8002\n.word 1234\n.org 8007\n.byte 56\n");
    ASSERT_EQ(Run({dir.File("rom.s"), "-o", dir.File("rom.bin"), "--range", "8000:8008"}), 0)
        << err.str();
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(dir.Read("rom.bin"), Bytes({0xFF, 0xFF, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x56, 0xFF}));

    // The firmware's whole ROM, from a source that fills only its start.
    ASSERT_EQ(Run({dir.File("rom.s"), "-o", dir.File("rom.bin"), "--range", "8000:feff"}), 0);
    // An inclusive range of FEFF − 8000 + 1 = 7F00 bytes. This second run also overwrites the
    // image from the first.
    EXPECT_EQ(dir.Read("rom.bin").size(), 0x7F00u);
}

TEST_F(ToolTest, FaultsLeaveExistingOutputsAsTheyWere) {
    dir.Write("bad.s", "nop\nbr nowhere\n.word 10000\n");
    dir.Write("rom.bin", "old image");
    dir.Write("rom.lst", "old listing");
    EXPECT_EQ(Run({dir.File("bad.s"), "-o", dir.File("rom.bin"), "-l", dir.File("rom.lst"),
                   "--depfile", dir.File("rom.d")}),
              1);
    EXPECT_EQ(err.str(), dir.File("bad.s") + ":2:4: undefined symbol 'nowhere'\n" +
                             dir.File("bad.s") +
                             ":3:7: the number '10000' does not fit in 16 bits\n");
    EXPECT_EQ(ReadText("rom.bin"), "old image");
    EXPECT_EQ(ReadText("rom.lst"), "old listing");
    // No `rom.d` was created: a failed run writes no dependency file either.
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"bad.s", "rom.bin", "rom.lst"}));

    // A source that cannot be read at all.
    EXPECT_EQ(Run({dir.File("none.s"), "-o", dir.File("rom.bin")}), 1);
    EXPECT_EQ(err.str(), dir.File("none.s") + ": cannot read: no such file\n");
    EXPECT_EQ(ReadText("rom.bin"), "old image");
}

// The listing path is a folder, and the whole run is refused before writing. That is why `rom.bin`
// does not appear even though `-o` itself was valid.
TEST_F(ToolTest, OutputsAreCheckedBeforeAnyIsWritten) {
    dir.Write("ok.s", "nop\n");
    std::filesystem::create_directory(dir.Path() / "folder");
    EXPECT_EQ(Run({dir.File("ok.s"), "-o", dir.File("rom.bin"), "-l", dir.File("folder")}), 1);
    EXPECT_NE(err.str().find("is not a regular file"), std::string::npos);
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"folder", "ok.s"}));

    // A pipe, and as root a device node, of the scratch folder: each output refused by name.
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    std::vector<std::string> specials = {"pipe"};
    // Creating a character device needs root, so without root only the pipe is tried.
    if (::geteuid() == 0) {
        ASSERT_EQ(::mknod(dir.File("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)), 0);
        specials.push_back("null");
    }
    for (const std::string& name : specials) {
        for (const char* option : {"-o", "-l", "--symbols", "--depfile"}) {
            SCOPED_TRACE(std::string(option) + " " + name);
            err.str("");
            std::vector<std::string> args = {dir.File("ok.s"), option, dir.File(name)};
            // A depfile needs `-o` for its target, as the argument cases show. One is added so
            // that the refusal can only come from the special file.
            if (std::string(option) == "--depfile") {
                args.push_back("-o");
                args.push_back(dir.File("rom.bin"));
            }
            EXPECT_EQ(Run(args), 1);
            // The exact text: one line that names the path, and no other message.
            EXPECT_EQ(err.str(), "ravo-asm: " + dir.File(name) + " exists and is not a regular file\n");
        }
    }
    // The refused output was not replaced with a regular file.
    EXPECT_TRUE(std::filesystem::is_fifo(dir.File("pipe")));
    std::filesystem::remove(dir.File("pipe"));
    // `remove` just returns false when the file is missing, as `null` is when the test ran without
    // root.
    std::filesystem::remove(dir.File("null"));

    // A link to a file: the file gets the new content and the link stays.
    dir.Write("real.bin", "old");
    // A relative link target resolves against the link's own folder, so it points at `dir`'s
    // `real.bin`.
    std::filesystem::create_symlink("real.bin", dir.Path() / "link.bin");
    ASSERT_EQ(Run({dir.File("ok.s"), "-o", dir.File("link.bin")}), 0) << err.str();
    // The link itself survives, so the write went through it rather than replacing it with a new
    // file.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.Path() / "link.bin"));
    // `nop` is 00A0, written low byte first. With no `--range`, the image is only the assembled
    // bytes.
    EXPECT_EQ(dir.Read("real.bin"), Bytes({0xA0, 0x00}));
}

// Each listing line has a 4-digit address, up to three words or five bytes, and then the source
// text unchanged (tabs included). Overflow goes to continuation lines that carry their own
// address. The `br` at 1004 has offset (1000 − 1006)/2 = −3, giving 01FD. The six `.ascii` bytes
// split into five plus one at 1013. `.blkw 2` moves from 1014 to 1018. Symbols follow, sorted by
// name.
TEST_F(ToolTest, Listing) {
    dir.Write("prog.s", "; demo\n"
                        "        .org 1000\n"
                        "\n"
                        "start:  mov #12,r0      ; load\n"
                        "\tbr start\n"
                        "five    = 5\n"
                        "table:  .word 1, 2, 3, 4\n"
                        "text:   .ascii \"abcdef\"\n"
                        "        .even\n"
                        "        .blkw 2\n"
                        "end:\n");
    ASSERT_EQ(Run({dir.File("prog.s"), "-l", dir.File("prog.lst")}), 0) << err.str();
    EXPECT_EQ(ReadText("prog.lst"), "                      ; demo\n"
                                    "1000                          .org 1000\n"
                                    "\n"
                                    "1000  15C0 0012       start:  mov #12,r0      ; load\n"
                                    "1004  01FD            \tbr start\n"
                                    "      =0005           five    = 5\n"
                                    "1006  0001 0002 0003  table:  .word 1, 2, 3, 4\n"
                                    "100C  0004\n"
                                    "100E  61 62 63 64 65  text:   .ascii \"abcdef\"\n"
                                    "1013  66\n"
                                    "1014                          .even\n"
                                    "1014                          .blkw 2\n"
                                    "1018                  end:\n"
                                    "\n"
                                    "Symbols\n"
                                    "end             1018\n"
                                    "five            0005\n"
                                    "start           1000\n"
                                    "table           1006\n"
                                    "text            100E\n");
    // "-l -" prints it.
    ASSERT_EQ(Run({dir.File("prog.s"), "-l", "-"}), 0);
    // With `-` as the path, the listing goes to standard output, byte for byte as in the file.
    EXPECT_EQ(out.str(), ReadText("prog.lst"));
}

// Every label and symbol that is a 16-bit number, by number, with its kind: a label is code when
// an instruction stands at it, on its line or on a later one with nothing but labels and symbols
// between, else data; a symbol is data when an instruction reaches memory through it (absolute,
// relative, deferred, an index base), else a value, which a debugger never shows for an address.
// With -o the file carries the image's CRC-32.
TEST_F(ToolTest, SymbolFileNamesEveryLabelAndSymbolWithItsKind) {
    dir.Write("a.s", "Cursor = 200\n"
                     "Line = 210\n"
                     "Rel = 220\n"
                     "Ptr = 230\n"
                     "MsgRow = 4\n"
                     "CmdWrite = 0C0\n"
                     "Sum = 20\n"
                     "Big = 0FFFF+1\n"
                     "Minus = -1\n"
                     "        .org 8000\n"
                     "Start:  mov #Text,r0\n"
                     "Loop:\n"
                     "Count = 3\n"
                     "        sob r0,Loop\n"
                     "        mov #MsgRow+1,@#Cursor\n"
                     "        movb # CmdWrite,Line(r1)\n"
                     "        add Rel,@Ptr\n"
                     "        mov #Sum+Count,r2\n"
                     "        emt Sum\n"
                     "Text:   .ascii \"Hi\"\n"
                     "End:\n");
    // Addresses follow from the instruction lengths: 8000 `mov #` (4 bytes) to 8004 `Loop`, `sob`
    // to 8006, then three 6-byte instructions to 8018, `mov #` to 801C, `emt` to 801E `Text`, and
    // "Hi" to 8020 `End`. `Big` (10000) and `Minus` do not fit in 16 bits, so they are left out.
    // Entries are ordered by value.
    ASSERT_EQ(Run({dir.File("a.s"), "-o", dir.File("a.bin"), "--symbols", dir.File("a.sym")}), 0)
        << err.str();
    const auto image = dir.Read("a.bin");
    char crc[16];
    // The CRC-32 of the whole image file, starting from 0, as eight uppercase hex digits. The
    // 16-byte buffer holds those digits and the terminating NUL.
    std::snprintf(crc, sizeof crc, "%08X", Crc32(0, image.data(), image.size()));
    EXPECT_EQ(ReadText("a.sym"), "; ravo symbols 1\n"
                                 "; rom crc32 " + std::string(crc) + "\n"
                                 "Count 0003 value\n"
                                 "MsgRow 0004 value\n"
                                 "Sum 0020 value\n"
                                 "CmdWrite 00C0 value\n"
                                 "Cursor 0200 data\n"
                                 "Line 0210 data\n"
                                 "Rel 0220 data\n"
                                 "Ptr 0230 data\n"
                                 "Start 8000 code\n"
                                 "Loop 8004 code\n"
                                 "Text 801E data\n"
                                 "End 8020 data\n");
    // Without an image there is nothing to tie the names to.
    ASSERT_EQ(Run({dir.File("a.s"), "--symbols", dir.File("b.sym")}), 0) << err.str();
    // With no `-o`, there is no CRC line.
    EXPECT_EQ(ReadText("b.sym").find("; rom crc32"), std::string::npos);
}

// Two runs with identical arguments, including an included file, must give byte-identical image
// and listing.
TEST_F(ToolTest, SameSourceGivesTheSameFiles) {
    dir.Write("lib.s", "msg: .asciz \"ravo\"\n");
    dir.Write("prog.s", ".org 8000\nstart: jsr pc,sub\n br start\nsub: mov #msg,r0\n rts pc\n"
                        ".include \"lib.s\"\n");
    const std::vector<std::string> args = {dir.File("prog.s"), "-o",      dir.File("a.bin"), "-l",
                                           dir.File("a.lst"),  "--range", "8000:80FF"};
    ASSERT_EQ(Run(args), 0) << err.str();
    const auto image = dir.Read("a.bin");
    const auto listing = dir.Read("a.lst");
    ASSERT_EQ(Run(args), 0);
    EXPECT_EQ(dir.Read("a.bin"), image);
    EXPECT_EQ(dir.Read("a.lst"), listing);
}

TEST_F(ToolTest, DependencyFileNamesEveryFileRead) {
    dir.Write("my defs.s", "x1 = 1\n");
    dir.Write("prog.s", ".include \"my defs.s\"\n.word x1\n");
    ASSERT_EQ(Run({dir.File("prog.s"), "-o", dir.File("rom.bin"), "--depfile", dir.File("rom.d")}),
              0)
        << err.str();
    // Puts a backslash before each space. The search resumes at i + 2 to step past the inserted
    // backslash and the space it escapes.
    auto escaped = [](std::string path) {
        for (std::size_t i = path.find(' '); i != std::string::npos; i = path.find(' ', i + 2))
            path.insert(i, "\\");
        return path;
    };
    // A Make rule: the image is the target, and the source and every included file are its
    // prerequisites.
    EXPECT_EQ(ReadText("rom.d"), escaped(dir.File("rom.bin")) + ": " + escaped(dir.File("prog.s")) +
                                     " " + escaped(dir.File("my defs.s")) + "\n");
    // In the Make escaping, `$` is doubled and `#` gets a backslash. With no prerequisites, the
    // line ends at the colon.
    EXPECT_EQ(DepfileText("a$b#c", {}), "a$$b\\#c:\n");
}

} // namespace
} // namespace ravo
