// Faults of the source: each is found, placed at its line and column, and stops the output; a
// source with several faults reports all of them in order.
#include <gtest/gtest.h>

#include <vector>

#include "AsmFixture.h"

namespace ravo {
namespace {

using ErrorTest = test::AsmFixture;

// One fault the test expects; line and column count from 1, as "movx" at 1:1 shows.
struct Expected {
    int line;
    int column;
    // Matched as a substring, so messages can carry file paths and addresses the case does not
    // spell out.
    const char* says; // part of the message
};

struct ErrorCase {
    const char* source;
    std::vector<Expected> errors;
    // Left default except in the two output-range cases at the end of the table.
    AsmOptions options = {};
};

TEST_F(ErrorTest, FaultsArePlaced) {
    AsmOptions range;
    // The range runs from 1000 to 1003 inclusive: ".word 1, 2" at 1000 fits, ".byte 3" lands at
    // 1004 and is refused, and ".org 0ffe" puts the first word at 0FFE, outside.
    range.range = AsmRange{0x1000, 0x1003};
    const ErrorCase cases[] = {
        // Instructions
        {".org 1000\n        br far\n.org 2000\nfar: nop\n",
         {{2, 12, "branch target 2000 out of reach"}}},
        {"br .-100\n", {{1, 4, "out of reach"}}},
        {".org 1000\nsob r1,later\nnop\nlater:\n", {{2, 8, "loop target 1004 out of reach"}}},
        {"br .+3\n", {{1, 4, "branch target at an odd address"}}},
        {"mov #nowhere,r0\n", {{1, 6, "undefined symbol 'nowhere'"}}},
        {"movx r0,r1\n", {{1, 1, "unknown instruction 'movx'"}}},
        {"  swabb r0\n", {{1, 3, "unknown instruction 'swabb'"}}},
        {"illop\n", {{1, 1, "no instruction"}}},
        {"mov r0 r1\n", {{1, 8, "expected ','"}}},
        {"halt x\n", {{1, 6, "unexpected text 'x'"}}},
        {"mov r0,r1,r2\n", {{1, 10, "unexpected text ',r2'"}}},
        {"rts r8\n", {{1, 5, "operand fits no form: 'rts' takes REG"}}},
        {"clr\n", {{1, 4, "missing operands: 'clr' takes DST"}}},
        {"mov r0,\n", {{1, 8, "missing operand"}}},
        {"mov@r0,r1\n", {{1, 4, "expected a space after 'mov'"}}},
        {"clear vc\n", {{1, 8, "condition letters"}}},
        {"emt 100\n", {{1, 5, "value out of range: 'emt' takes a number 0 to 255"}}},
        {"spl -1\n", {{1, 5, "out of range"}}},
        {"mark 40\n", {{1, 6, "out of range"}}},
        {"mov #1+,r0\n", {{1, 8, "expected a value"}}},
        {"mov #(1,r0\n", {{1, 8, "expected ')'"}}},
        {"mov #r1,r0\n", {{1, 6, "register 'r1' where a value belongs"}}},
        {"mov #ffff+1,r0\n", {{1, 6, "value 10000 does not fit in 16 bits"}}},
        {"mov #12345,r0\n", {{1, 6, "'12345' does not fit in 16 bits"}}},
        // An odd address is placed where it became odd, once for all that follows.
        {".byte 1\nnop\n", {{1, 1, "odd after this line (0001), but the instruction at "}}},
        {".org 8001\nx: nop\nnop\n.word 1\n.even\nnop\n",
         {{1, 1, "odd after this line (8001), but the instruction at "}}},
        // Data
        {".byte 1\n.word 1\n", {{1, 1, "but the words at "}}},
        {".byte 1\n.even\n.byte 2\nnop\n.even\n.byte 3\n.word 4\n",
         {{3, 1, "but the instruction at "}, {6, 1, "but the words at "}}},
        {".word ffff+1, -8001\n",
         {{1, 7, "does not fit in a word"}, {1, 15, "does not fit in a word"}}},
        {".byte 100, -81\n", {{1, 7, "does not fit in a byte"}, {1, 12, "does not fit in a byte"}}},
        {".radix 8\n.word 19\n", {{2, 7, "'19' is not a number in base 8"}}},
        {".word 1f.\n", {{1, 7, "not a decimal number"}}},
        {".word\n", {{1, 6, "expected a value"}}},
        {".ascii \"abc\n", {{1, 8, "closing quote"}}},
        {".ascii \"a\\qb\"\n", {{1, 10, "unknown escape"}}},
        {".ascii abc\n", {{1, 8, "expected text in double quotes"}}},
        {".word 'ab'\n", {{1, 7, "one character"}}},
        {".word 1 2\n", {{1, 9, "unexpected text '2'"}}},
        // Names
        {"x1: nop\nx1: nop\n", {{2, 1, "'x1' is already defined (at "}}},
        {"y1 = 5\nY1: nop\n", {{2, 1, "already defined"}}},
        {"sp: nop\n", {{1, 1, "'sp' is a register"}}},
        {"beef = 1\n", {{1, 1, "'beef' reads as a number"}}},
        {"1x: nop\n", {{1, 1, "no name for a label"}}},
        {"p1 = p2\np2 = p1 + 1\n.word p1\n", {{1, 6, "'p2' is defined through itself"}}},
        {"n1 = n1\n", {{1, 6, "'n1' is defined through itself"}}},
        {"n1 = 5 junk\n", {{1, 8, "unexpected text 'junk'"}}},
        {"n1 = nothing\n.word n1\n", {{1, 6, "undefined symbol 'nothing'"}}},
        // Layout
        {".org later\nlater:\n", {{1, 6, "must be known here, but 'later' is not defined above"}}},
        {".org ffff+1\n", {{1, 1, "address 10000 is outside 0000 to FFFF"}}},
        {".org 10000\n", {{1, 6, "'10000' does not fit in 16 bits"}}},
        {".blkw -1\n", {{1, 1, "cannot reserve"}}},
        {".org 0fffe\n.word 1, 2\n", {{2, 1, "past the end of the address space"}}},
        {".org 100\n.word 1\n.org 100\n.byte 2\n",
         {{4, 1, "overlaps bytes already assembled by "}}},
        {".radix 7\n", {{1, 8, "decimal number from 8 to 16"}}},
        {".even 2\n", {{1, 7, "unexpected text"}}},
        {".fill 3\n", {{1, 1, "unknown directive '.fill'"}}},
        {".include \"none.s\"\n", {{1, 10, "cannot include"}}},
        {".include none.s\n", {{1, 10, "expected a file name in double quotes"}}},
        {".org 1000\n.word 1, 2\n.byte 3\n", {{3, 1, "outside the output range 1000:1003"}}, range},
        {".org 0ffe\n.word 1, 2\n", {{2, 1, "outside the output range"}}, range},
    };
    // ASSERT_EQ on the count guards the indexed loop below, but when it fails it ends the whole
    // test and skips the remaining cases.
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.source);
        const AsmResult r = Assemble(c.source, c.options);
        // Any fault, even one, leaves no image at all.
        EXPECT_TRUE(r.image.empty());
        // Both counts are checked: below the shown limit, errorCount and the kept errors agree.
        EXPECT_EQ(r.errorCount, c.errors.size()) << Errors(r);
        ASSERT_EQ(r.errors.size(), c.errors.size()) << Errors(r);
        for (std::size_t i = 0; i < c.errors.size(); ++i) {
            EXPECT_EQ(r.errors[i].line, c.errors[i].line) << Errors(r);
            EXPECT_EQ(r.errors[i].column, c.errors[i].column) << Errors(r);
            EXPECT_NE(r.errors[i].message.find(c.errors[i].says), std::string::npos) << Errors(r);
        }
    }
}

TEST_F(ErrorTest, AllFaultsAreReportedInSourceOrder) {
    const AsmResult r = Assemble(".org later\n"
                                 "start: mov r0 r1\n"
                                 "       br missing\n"
                                 "start: nop\n"
                                 "       .word 1, 2, x\n"
                                 "later:\n");
    // Column 15 is where r1 stands in place of a comma; the duplicate 'start' names the first
    // definition as file:line; 5:20 points at x itself, past "1, 2,".
    EXPECT_EQ(Errors(r), "1:6: the value of .org must be known here, but 'later' is not defined "
                         "above this line\n"
                         "2:15: expected ','\n"
                         "3:11: undefined symbol 'missing'\n"
                         "4:1: 'start' is already defined (at " +
                             dir.File("main.s") +
                             ":2)\n"
                             "5:20: undefined symbol 'x'\n");
    // ErrorText puts the file path in front, joined by colons, as compilers print their errors.
    EXPECT_EQ(ErrorText(r.errors[1]), dir.File("main.s") + ":2:15: expected ','");
}

TEST_F(ErrorTest, ManyFaultsAreCountedButNotAllShown) {
    std::string source;
    for (int i = 0; i < 150; ++i) source += "bogus\n";
    const AsmResult r = Assemble(source);
    // Every one of the 150 faults is counted.
    EXPECT_EQ(r.errorCount, 150u);
    EXPECT_EQ(r.errors.size(), MaxAsmErrorsShown);
    // One fault per line, so the last kept error standing at line MaxAsmErrorsShown shows that the
    // first faults are kept and the later ones dropped.
    EXPECT_EQ(r.errors.back().line, static_cast<int>(MaxAsmErrorsShown));
}

} // namespace
} // namespace ravo
