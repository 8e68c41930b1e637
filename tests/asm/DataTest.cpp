// What the directives lay down, and the values of expressions: numbers in each radix, names
// defined before and after their use, ".", signs, parentheses and character constants.
#include <gtest/gtest.h>

#include <vector>

#include "AsmFixture.h"

namespace ravo {
namespace {

using DataTest = test::AsmFixture;

struct DataCase {
    const char* source;
    Word origin;
    std::vector<Byte> bytes; // the whole image, from origin
};

TEST_F(DataTest, DirectivesLayDownTheirBytes) {
    const DataCase cases[] = {
        {".org 100\n.word 1234, -1, 0, -8000\n", 0x100,
         Bytes({0x34, 0x12, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80})},
        {".org 100\n.byte 1, ff, -1, -80\n", 0x100, Bytes({0x01, 0xFF, 0xFF, 0x80})},
        {".org 100\n.ascii \"a;b\\n\\\\\\\"\\0\\t\\r\\'\" ; comment\n", 0x100,
         Bytes({'a', ';', 'b', '\n', '\\', '"', 0, '\t', '\r', '\''})},
        {".org 100\n.asciz \"hi\"\n.asciz \"\"\n", 0x100, Bytes({'h', 'i', 0, 0})},
        // .even skips a byte only at an odd address; the skipped byte stays unused.
        {".org 100\n.byte 1\n.even\n.byte 2\n.even\n.even\n.byte 3\n", 0x100,
         Bytes({1, 0xFF, 2, 0xFF, 3})},
        {".org 100\n.byte 9\n.blkb 2\n.byte 1\n.blkw 1\n.byte 2\n.blkw 0\n.byte 3\n", 0x100,
         Bytes({9, 0xFF, 0xFF, 1, 0xFF, 0xFF, 2, 3})},
        // The image starts at the lowest byte, wherever it stands in the source.
        {".org 102\n.byte 2\n.org 100\n.byte 1\n", 0x100, Bytes({1, 0xFF, 2})},
        {".org 0FFFE\n.word 0BEEF\n", 0xFFFE, Bytes({0xEF, 0xBE})},
        // The radix applies from the next line on; a trailing point means decimal in any.
        {".org 100\n.radix 8\n.word 100, 10.\n.radix 10\n.word 100\n.radix 16\n.word 100, 0ff, "
         "ff\n",
         0x100, Bytes({0x40, 0, 10, 0, 100, 0, 0, 1, 0xFF, 0, 0xFF, 0})},
        {".org 100\n.byte 'a', '\\'', ';', '\"', '\\0' ; ';'\n", 0x100,
         Bytes({'a', '\'', ';', '"', 0})},
        // Directives, like mnemonics, in any case; tabs and carriage returns are spaces.
        {"\t.ORG\t100\r\n\t.Byte\t7\r\n", 0x100, Bytes({7})},
        {"; nothing but a comment\n\n", 0, {}},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.source);
        const AsmResult r = Assemble(c.source);
        ASSERT_EQ(Errors(r), "");
        EXPECT_EQ(r.origin, c.origin);
        EXPECT_EQ(r.image, c.bytes);
    }
}

struct ExprCase {
    const char* expression; // in ".word", on a line at 1000 labelled "here"
    Word value;
    const char* more = ""; // lines after it
};

TEST_F(DataTest, ExpressionValues) {
    const ExprCase cases[] = {
        {"1+2-3+10", 0x10},
        {" 1 + 2 ", 3},
        {"-1", 0xFFFF},
        {"-(2+3)", 0xFFFB},
        {"- -5", 5},
        {"+5", 5},
        {"((1+(2))-(3-4))", 4},
        {".", 0x1000},
        {".+2-here", 2},
        {"'A'+1", 0x42},
        {"'\\n'", 0x0A},
        {"10.+0ff", 0x109},
        {"ffff-ffff", 0},
        {"0-8000", 0x8000},
        // Labels and symbols before and after their use, through each other, in any case.
        {"HERE", 0x1000},
        {"there-here", 2, "there:"},
        {"size", 4, ".word 0\nend:\nsize = end - here"},
        {"twice", 6, "twice = once + once\nonce = 3"},
        {"at", 0x1004, ".word 0\nat = ."}, // "." in a definition is the address of its line
        {"r0x + spin + pcount", 6, "r0x = 1\nspin = 2\npcount = 3"},
        {"the_end-1", 0x1003, ".byte 0,0\nthe_end:"},
    };
    for (const ExprCase& c : cases) {
        SCOPED_TRACE(c.expression);
        const AsmResult r =
            Assemble(std::string(".org 1000\nhere: .word ") + c.expression + "\n" + c.more + "\n");
        ASSERT_EQ(Errors(r), "");
        EXPECT_EQ(WordAt(r, 0x1000), c.value);
    }
}

// A source starts in base 16; an included file starts in the base of the line that includes it
// and does not change the base of the file that includes it.
TEST_F(DataTest, IncludedFileKeepsItsRadixToItself) {
    dir.Write("defs.s", ".word 10\n.radix 16\n.word 10\nten = 10.\n");
    const AsmResult r =
        Assemble(".org 0\n.word 10\n.radix 8\n.include \"defs.s\"\n.word 10, ten\n");
    ASSERT_EQ(Errors(r), "");
    EXPECT_EQ(r.image, Bytes({0x10, 0, 8, 0, 0x10, 0, 8, 0, 10, 0}));
}

} // namespace
} // namespace ravo
