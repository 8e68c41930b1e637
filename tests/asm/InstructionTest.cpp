// Instructions: the file assembler gives the line assembler's words for every form the debugger
// takes, and the same words when an expression stands where the debugger has a number; a small
// program comes back from the disassembler as written.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "AsmFixture.h"
#include "debugger/Pdp11dis.h"
#include "machine/Def.h"

namespace ravo {
namespace {

using InstructionTest = test::AsmFixture;

// The words that the debugger's line assembler makes of line at addr (in base 16).
std::vector<Word> LineAssembler(const std::string& line, Word addr) {
    // Sets the debugger's own global state; the fixture's TearDown sets the base back to 16 after
    // each test.
    SetRadix(16);
    SetAsmText(line);
    // The address the line is assembled at, so relative forms such as "br 1000" and "sob r1,ffe"
    // get their offsets from it.
    BusAddr = addr;
    Assemble();
    // Every line given here is expected to leave AsmPos at 0.
    EXPECT_EQ(AsmPos, 0) << line;
    // Only the first AsmCount entries of AsmWords belong to this line.
    return std::vector<Word>(AsmWords.begin(), AsmWords.begin() + AsmCount);
}

std::vector<Word> ImageWords(const AsmResult& r) {
    std::vector<Word> words;
    // Little-endian pairs, so bytes 34 12 become 1234; a trailing odd byte is left out by the i +
    // 1 < size test.
    for (std::size_t i = 0; i + 1 < r.image.size(); i += 2)
        words.push_back(static_cast<Word>(r.image[i] | r.image[i + 1] << 8));
    return words;
}

// Every operand format and addressing mode, both register-name sets, byte forms, synonyms,
// upper case and spaces around the comma.
constexpr const char* DebuggerLines[] = {
    "halt",
    "wait",
    "go",
    "step",
    "rsel",
    "nop",
    "clc",
    "sec",
    "rts pc",
    "rts r7",
    "fadd r1",
    "mov r1,r2",
    "MOVB R1,(R2)+",
    "mov  r0 , r1",
    "mov @(r1)+,-(sp)",
    "mov @-(r5),r6",
    "mov 12(r1),@34(r2)",
    "mov #12,@#1234",
    "mov 1234,@1234",
    "clr @(r3)",
    "clr @r3",
    "clrb (r0)+",
    "add r1,r2",
    "sub #1,r2",
    "jmp (r1)",
    "swab r3",
    "sxt r4",
    "mtps #0",
    "mfps r0",
    "jsr pc,@#2000",
    "jsr r5,12(r1)",
    "xor r1,(r2)",
    "mul #3,r2",
    "div r0,r2",
    "ashc r0,r2",
    "ash @#100,r2",
    "br 1000",
    "bne 1100",
    "bhis f82",
    "blo 1000",
    "blos 1000",
    "bhi 1000",
    "sob r1,ffe",
    "spl 3",
    "mark 5",
    "emt ff",
    "trap 0",
    "clear cv",
    "set zn",
    "set ",
    "jmp 2014",
    "mov pc,sp",
    "mov #ffff,@ffff",
};

TEST_F(InstructionTest, EveryDebuggerFormGivesTheLineAssemblersWords) {
    for (const char* line : DebuggerLines) {
        SCOPED_TRACE(line);
        // Both assemblers work at 1000, so the branch targets produce the same offsets.
        const AsmResult r = Assemble(std::string(".org 1000\n") + line + "\n");
        ASSERT_EQ(Errors(r), "");
        EXPECT_EQ(r.origin, 0x1000);
        EXPECT_EQ(ImageWords(r), LineAssembler(line, 0x1000));
    }
}

// An expression wherever the debugger takes a number, against the number it stands for.
struct ExprForm {
    // Source for the file assembler, using the symbols defined in the header below.
    const char* file;
    // The same instruction as the debugger writes it, in base 16, with each expression worked out:
    // "@-(base)(r1)" is -(10) = FFF0.
    const char* debugger;
};

TEST_F(InstructionTest, ExpressionsStandWhereNumbersDo) {
    const ExprForm forms[] = {
        {"mov #base+2,r0", "mov #12,r0"},
        {"mov #-1,r0", "mov #ffff,r0"},
        {"mov #.,r0", "mov #1000,r0"},
        {"mov #'A',r0", "mov #41,r0"},
        {"mov @#tab,r0", "mov @#200,r0"},
        {"mov tab,r0", "mov 200,r0"},
        {"mov (tab),r0", "mov 200,r0"},
        {"mov @tab+2,r0", "mov @202,r0"},
        {"mov tab-2(r1),r0", "mov 1fe(r1),r0"},
        {"mov -2(r1),r0", "mov fffe(r1),r0"},
        {"mov (base+2)(r1),r0", "mov 12(r1),r0"},
        {"mov @-(base)(r1),r0", "mov @fff0(r1),r0"},
        {"mov r0,spin", "mov r0,300"},
        {"mov sprite,sp", "mov 310,sp"},
        {"mov r1x(r1),r0", "mov 5(r1),r0"},
        {"jsr pc,sub", "jsr pc,2000"},
        {"br .+4", "br 1004"},
        {"br fwd", "br 1002"},
        {"sob r1,.-base", "sob r1,ff0"},
        {"spl base-9", "spl 7"},
        {"mark base+1", "mark 11"},
        {"emt 'A'", "emt 41"},
        {"trap tab-101", "trap ff"},
    };
    // Symbols are defined before .org and take no space, so each instruction starts at 1000.
    const std::string header = "base = 10\ntab = 200\nspin = 300\nsprite = 310\nr1x = 5\n"
                               "sub = 2000\n.org 1000\n";
    for (const ExprForm& f : forms) {
        SCOPED_TRACE(f.file);
        // fwd follows the instruction, so a one-word "br fwd" gets 1002, matching "br 1002".
        const AsmResult r = Assemble(header + f.file + "\nfwd:\n");
        ASSERT_EQ(Errors(r), "");
        EXPECT_EQ(ImageWords(r), LineAssembler(f.debugger, 0x1000));
    }
}

// The disassembler's text of each instruction, its mnemonic without the padding.
std::vector<std::string> Disassemble(const AsmResult& r, Word from, Word to) {
    std::vector<std::string> lines;
    Word addr = from;
    while (addr < to) {
        // Three words cover the longest instruction; words past the image end stay 0.
        std::array<Word, 3> words{};
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::size_t i = static_cast<std::size_t>(addr - r.origin) + 2 * k;
            if (i + 1 < r.image.size())
                words[k] = static_cast<Word>(r.image[i] | r.image[i + 1] << 8);
        }
        const Disassembly d = DisassembleWords(addr, words);
        std::string mnemonic = d.Mnemonic;
        // Removes the padding after the mnemonic; an all-space mnemonic wraps npos + 1 to 0 and is
        // emptied.
        mnemonic.erase(mnemonic.find_last_not_of(' ') + 1);
        lines.push_back(mnemonic + (d.Operands.empty() ? "" : " " + d.Operands));
        // Length counts words, so the address moves on by twice that in bytes.
        addr = static_cast<Word>(addr + 2 * d.Length);
    }
    return lines;
}

TEST_F(InstructionTest, ProgramComesBackFromTheDisassembler) {
    // Labels used before and after their definition; count = buffer - 2 = 3FE, and text follows
    // the last instruction at 8038.
    const AsmResult r = Assemble(R"(; copies a zero-terminated text and counts its bytes
        .org 8000
start:  mov #stack,sp
        mov #text,r1
        mov #buffer,r2
        clr r0
copy:   movb (r1)+,(r2)+        ; forward and backward references alike
        beq done
        inc r0
        br copy
done:   mov r0,@#count
        jsr pc,wait2
        bit #1,count
        bne odd
        mov #10,r3
again:  dec r3
        sob r3,again
odd:    jmp start
wait2:  mov -2(r5),r4
        rts pc
text:   .asciz "ravo"
stack   = 1000
buffer  = 0400
count   = buffer - 2
)");
    ASSERT_EQ(Errors(r), "");
    const std::vector<std::string> expected = {
        "mov #1000,sp", "mov #8038,r1",    "mov #400,r2", "clr r0",       "movb (r1)+,(r2)+",
        "beq 8016",     "inc r0",          "br 800E",     "mov r0,@#3FE", "jsr pc,8032",
        "bit #1,03FE",  "bne 802E",        "mov #10,r3",  "dec r3",       "sob r3,802A",
        "jmp 8000",     "mov FFFE(r5),r4", "rts pc",
    };
    // Stops at 8038 so the .asciz bytes are not read as instructions; "bit #1,03FE" is count in
    // the disassembler's own notation.
    EXPECT_EQ(Disassemble(r, 0x8000, 0x8038), expected);
}

} // namespace
} // namespace ravo
