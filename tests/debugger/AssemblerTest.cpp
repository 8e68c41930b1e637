// The line assembler: the words of accepted lines, the position at which a line is turned away,
// and the line's length limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DebuggerFixture.h"

namespace ravo {
namespace {

using AssemblerTest = test::DebuggerFixture;

struct Case {
    const char* line;
    std::vector<Word> words; // empty with failAt 0: success without words
    int failAt = 0;          // AsmPos after a failure
    Word addr = 0x1000;
    int radix = 16;
};

const Case Cases[] = {
    {"mov #12,r0", {0x15C0, 0x0012}},
    {"MOV R0,R1", {0x1001}},
    {"mov  r0 , r1", {0x1001}},
    {"movb r1,(r2)+", {0x9052}},
    {"MOVB R1,(R2)+", {0x9052}},
    {"clrb (r0)+", {0x8A10}},
    {"clr @(r1)", {0x0A39, 0x0000}}, // taken as @0(r1)
    {"clr @r1", {0x0A09}},
    {"mov 1008,6(r1)", {0x1DF1, 0x0004, 0x0006}},
    {"mov @#0,@1000", {0x17FF, 0x0000, 0xFFFA}},
    {"mov -(sp),@-(r5)", {0x19AD}},
    {"jmp 2014", {0x0077, 0x0010}, 0, 0x2000},
    {"jmp 1000", {0x0077, 0x0FFE}, 0, 0xFFFE}, // PC-relative across the top
    {"jsr pc,@#8000", {0x09DF, 0x8000}},
    {"rts pc", {0x0087}},
    {"rts r7", {0x0087}},
    {"mul r2,r3", {0x70C2}},
    {"xor r1,(r2)", {0x784A}},
    {"ashc r0,r2", {0x7680}},
    {"ash #3,r1", {0x7457, 0x0003}},
    {"br 1000", {0x01FF}},
    {"br 1100", {0x017F}},
    {"br 1001", {0x01FF}}, // an odd distance loses its low bit, rounding down
    {"br 1003", {0x0100}},
    {"br 0", {0x0100}, 0, 0xFFFE}, // addresses wrap
    {"bhis 1000", {0x86FF}},
    {"blo 1000", {0x87FF}},
    {"blos 1000", {0x83FF}},
    {"bhi 1000", {0x82FF}},
    {"sob r1,ffe", {0x7E42}},
    {"sob r1,1002", {0x7E40}},
    {"spl 3", {0x009B}},
    {"emt ff", {0x88FF}},
    {"emt 00000ff", {0x88FF}},
    {"mark 5", {0x0D05}},
    {"clear cv", {0x00A3}},
    {"set ", {0x00B0}},
    {"halt", {0x0000}},
    {"go", {0x000A}},
    {"step", {0x000E}},
    {"rsel", {0x0010}},
    {"  nop  ", {0x00A0}},
    {".word 1234", {0x1234}},
    {".WORD ffff", {0xFFFF}},
    {"mov #10012,r0", {0x15C0, 0x0012}}, // a word keeps the low 16 bits of the number
    {"", {}},
    {"     ", {}},

    {"br 1102", {}, 8},      // offset 128
    {"br f00", {}, 7},       // offset -129
    {"sob r1,1004", {}, 12}, // SOB cannot branch forwards
    {"sob r1,f80", {}, 11},  // offset 65
    {"spl 8", {}, 6},
    {"spl 10003", {}, 10}, // above the limit, whatever its low 16 bits
    {"emt 100", {}, 8},
    {"mark 40", {}, 8},
    {"trap 10000", {}, 11},
    {"clear CV", {}, 7},
    {"clear vc", {}, 8}, // letters only in the order c, v, z, n
    {"set", {}, 4},
    {"illop", {}, 6},
    {"swabb r0", {}, 5},
    {"addb r0,r1", {}, 4},
    {"mov r10,r1", {}, 7},
    {"mov #,r0", {}, 6},
    {"mov r0,", {}, 8},
    {"mov r0 r1", {}, 8},
    {"clr ", {}, 5},
    {"mov r0,r1 x", {}, 11},
    {"mov r0,r1 ; note", {}, 11},
    {"haltx", {}, 5},
    {"rts", {}, 4},
    {"rts r8", {}, 5},
    {"jmp label", {}, 5},
    {"clr -r0", {}, 6},
    {"clr -(r0", {}, 9},
    {"clr @-(r1", {}, 10},
    {"clr (r0", {}, 8},
    {"clr (r9)", {}, 6},
    {"clr 5(r0", {}, 9},
    {"clr #1(r0)", {}, 7},
    {"bogus r0", {}, 1},
    {"  bogus", {}, 3},
    {"mov r0,r\xE9", {}, 8},
    {"\xC9mov r0,r1", {}, 1},

    {"mov #22,r0", {0x15C0, 0x0012}, 0, 0x1000, 8},
    {"br 10000", {0x01FF}, 0, 0x1000, 8},
    {"trap 377", {0x89FF}, 0, 0x1000, 8},
    {"spl 8", {}, 5, 0x1000, 8}, // 8 is no digit in base 8
    {"mov #18,r0", {0x15C0, 0x0012}, 0, 0x1000, 10},
    {"br 4096", {0x01FF}, 0, 0x1000, 10},
    {"trap 255", {0x89FF}, 0, 0x1000, 10},
    {"trap 256", {}, 9, 0x1000, 10},
    {"trap ff", {}, 6, 0x1000, 10},
};

TEST_F(AssemblerTest, Lines) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(testing::Message()
                     << '"' << c.line << "\" radix " << c.radix << std::hex << " at 0x" << c.addr);
        SetRadix(c.radix);
        SetAsmText(c.line);
        BusAddr = c.addr;
        Assemble();
        EXPECT_EQ(BusAddr, c.addr);
        EXPECT_EQ(AsmPos, c.failAt);
        if (c.failAt != 0) continue;
        ASSERT_EQ(AsmCount, static_cast<int>(c.words.size()));
        for (std::size_t i = 0; i < c.words.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "word " << i);
            EXPECT_EQ(AsmWords[i], c.words[i]);
        }
    }
}

TEST_F(AssemblerTest, LineIsCutTo64Characters) {
    const std::string line = "mov r0,r1" + std::string(55, ' ') + "junk";
    SetAsmText(line);
    EXPECT_EQ(AsmText.size(), 64u);
    Assemble();
    EXPECT_EQ(AsmPos, 0);
    EXPECT_EQ(AsmWords[0], 0x1001);

    SetAsmText("mov r0,r1" + std::string(54, ' ') + "junk");
    Assemble();
    EXPECT_EQ(AsmPos, 64);
}

// Whatever bytes the edit field hands over (control characters, bytes above 127, a letter of
// another alphabet cut in two by the length limit), the line is turned away at the first one
// that is not understood; nothing is read beyond the line.
TEST_F(AssemblerTest, AnyByteIsTurnedAwayWhereItStands) {
    for (int b = 0; b < 256; ++b) {
        if (b == ' ') continue;
        SCOPED_TRACE(b);
        const char c = static_cast<char>(b);
        SetAsmText(std::string(1, c));
        Assemble();
        EXPECT_EQ(AsmPos, 1);
        SetAsmText("mov r0,r1" + std::string(1, c));
        Assemble();
        EXPECT_EQ(AsmPos, 10);
        SetAsmText(std::string("clr (") + c);
        Assemble();
        EXPECT_EQ(AsmPos, 6);
    }
    std::string cyrillic;
    for (int i = 0; i < 40; ++i) cyrillic += "\xD0\x96"; // 80 bytes, cut after 64
    SetAsmText("mov " + cyrillic);
    EXPECT_EQ(AsmText.size(), 64u);
    Assemble();
    EXPECT_EQ(AsmPos, 5);
}

} // namespace
} // namespace ravo
