// .include: files are found beside the file that includes them, faults in them are placed in
// them, and cycles and runaway nesting are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AsmFixture.h"

namespace ravo {
namespace {

using IncludeTest = test::AsmFixture;

TEST_F(IncludeTest, NamesAreRelativeToTheIncludingFile) {
    std::filesystem::create_directory(dir.Path() / "sub");
    dir.Write("sub/a.s", ".word 1\n.include \"b.s\"\n");
    dir.Write("sub/b.s", ".word 2\n");
    dir.Write("b.s", ".word 99\n"); // beside the main file, and not meant
    const AsmResult r = Assemble(".org 0\n.include \"sub/a.s\"\n.include \"sub/b.s\"\n");
    ASSERT_EQ(Errors(r), "");
    EXPECT_EQ(r.image, Bytes({1, 0, 2, 0, 2, 0}));
    const std::string main = dir.File("main.s");
    const std::string sub = (std::filesystem::path(main).parent_path() / "sub").string();
    EXPECT_EQ(r.files, (std::vector<std::string>{main, sub + "/a.s", sub + "/b.s"}));
}

TEST_F(IncludeTest, FaultsInAnIncludedFileArePlacedThere) {
    dir.Write("defs.s", "\n\n  bogus\n");
    const AsmResult r = Assemble(".include \"defs.s\"\nalso bad\n");
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(ErrorText(r.errors[0]), dir.File("main.s").substr(0, dir.File("main.s").size() - 6) +
                                          "defs.s:3:3: unknown instruction 'bogus'");
    EXPECT_EQ(r.errors[1].file, dir.File("main.s"));
    EXPECT_EQ(r.errors[1].line, 2);
}

// A stray byte before an include leaves every instruction of the included file at an odd
// address: one fault, placed at the byte, naming the first instruction it misplaces.
TEST_F(IncludeTest, AnOddAddressIsOneFaultWhereItBecameOdd) {
    std::string lib;
    for (int i = 0; i < 50; ++i) lib += "        mov r0, r1\n        .word 1\n";
    dir.Write("lib.s", "; what the program includes\n" + lib);
    const AsmResult r = Assemble(".org 8000\nnop\n        .byte 0\n.include \"lib.s\"\nnop\n");
    EXPECT_EQ(r.errorCount, 1u) << Errors(r);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(ErrorText(r.errors[0]),
              dir.File("main.s") +
                  ":3:9: the address is odd after this line (8003), but the instruction at " +
                  (dir.Path() / "lib.s").string() +
                  ":2 must start at an even one (put .even after this line)");
}

// The names a missing file would define are undefined wherever they are used before it: the
// missing file is the first error, not the last.
TEST_F(IncludeTest, AFileThatCannotBeIncludedIsTheFirstFault) {
    const AsmResult r = Assemble("        jsr pc, DrawChar\n        mov #Font, r0\n        bogus\n"
                                 "        .include \"font.s\"\n");
    EXPECT_EQ(Errors(r), "4:18: cannot include '" + (dir.Path() / "font.s").string() +
                             "': no such file\n"
                             "1:17: undefined symbol 'DrawChar'\n"
                             "2:14: undefined symbol 'Font'\n"
                             "3:9: unknown instruction 'bogus'\n");
}

TEST_F(IncludeTest, CyclesAreRefused) {
    dir.Write("a.s", "nop\n.include \"main.s\"\n");
    AsmResult r = Assemble(".include \"a.s\"\n");
    ASSERT_EQ(r.errors.size(), 1u) << Errors(r);
    EXPECT_EQ(r.errors[0].file,
              dir.File("main.s").substr(0, dir.File("main.s").size() - 6) + "a.s");
    EXPECT_EQ(r.errors[0].line, 2);
    EXPECT_NE(r.errors[0].message.find("include cycle"), std::string::npos);

    r = Assemble("nop\n.include \"./main.s\"\n");
    ASSERT_EQ(r.errors.size(), 1u) << Errors(r);
    EXPECT_NE(r.errors[0].message.find("include cycle"), std::string::npos);
}

TEST_F(IncludeTest, NestingIsBounded) {
    // Each file includes the next, deeper than any source needs.
    for (int i = 1; i < 30; ++i)
        dir.Write("f" + std::to_string(i) + ".s",
                  ".include \"f" + std::to_string(i + 1) + ".s\"\n");
    dir.Write("f30.s", "nop\n");
    const AsmResult r = Assemble(".include \"f1.s\"\n");
    ASSERT_EQ(r.errors.size(), 1u) << Errors(r);
    EXPECT_NE(r.errors[0].message.find("nested too deeply"), std::string::npos);
    EXPECT_NE(r.errors[0].file.find("f15.s"), std::string::npos);
}

TEST_F(IncludeTest, OnlyRegularFilesAreRead) {
    std::filesystem::create_directory(dir.Path() / "folder");
    const AsmResult r = Assemble(".include \"folder\"\n.include \"\"\n");
    EXPECT_EQ(Errors(r), "1:10: cannot include '" + dir.File("folder") +
                             "': not a regular file\n2:10: empty file name\n");

    const AsmResult missing = AssembleFile(dir.File("absent.s"), {});
    ASSERT_EQ(missing.errors.size(), 1u);
    EXPECT_EQ(ErrorText(missing.errors[0]), dir.File("absent.s") + ": cannot read: no such file");
}

} // namespace
} // namespace ravo
