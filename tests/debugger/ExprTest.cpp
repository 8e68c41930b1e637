// The expression language: a table of expressions and their values over a known machine, and
// a table of faults with the character each points at.
#include <gtest/gtest.h>

#include "DebuggerFixture.h"
#include "debugger/Expr.h"
#include "debugger/Symbols.h"
#include "machine/Def.h"
#include "machine/SysCon.h"
#include "machine/Watch.h"

namespace ravo::test {
namespace {

// Fixture that gives every case one known machine: registers, flags, a few RAM and ROM bytes and
// three symbols, each of which a case in the tables reads back.
class ExprTest : public DebuggerFixture {
  protected:
    void SetUp() override {
        DebuggerFixture::SetUp();
        // Registers r0 to r5 hold 0x10 to 0x60 (r = 0 gives 0x10, r = 5 gives 0x60), so " r1 + r2
        // " is 0x20 + 0x30 = 0x50.
        for (int r = 0; r < 6; ++r) Regs[r] = static_cast<Word>(0x10 * (r + 1)); // 10..60
        Regs[SP] = 0x1000;
        Regs[PC] = 0x8000;
        // The table expects psw to read 0x0009 and n and c to read 1, which is how these two flags
        // are meant to show.
        PSW = PswN | PswC; // n=1 z=0 v=0 c=1
        // Little-endian word 0x1234 at 0x200: w[200] reads 0x1234 and b[201] reads 0x12. w[201] is
        // expected to give the same word.
        Ram[0x0200] = 0x34;
        Ram[0x0201] = 0x12;
        Ram[0x3FFF] = 0x77;
        // The ROM image is indexed from RomBase, so these two bytes form the word 0xABCD that
        // w[main] reads at 0x8000.
        Rom[0x8000 - RomBase] = 0xCD;
        Rom[0x8001 - RomBase] = 0xAB;
        Rom[0xEC00 - RomBase] = 0x55;
        // The name table is cleared before adding, so a symbol from an earlier test cannot shadow
        // one of these three or make "b" or "add" resolve as a name instead of a hex number.
        Names.Clear();
        Names.Add({"count", 0x0200, SymbolKind::Data});
        Names.Add({"main", 0x8000, SymbolKind::Code});
        Names.Add({"ten", 0x000A, SymbolKind::Value});
    }
    void TearDown() override {
        Names.Clear();
        DebuggerFixture::TearDown();
    }
};

// Numbers are hex, so "10-4-2" is 0x10 - 4 - 2 = 0x0A and "1<<10" shifts by sixteen and wraps to 0
// in a 16-bit word. "b[w[200]-1034]" reads 0x1234 - 0x1034 = 0x200 and so gives 0x34.
TEST_F(ExprTest, Values) {
    const struct {
        const char* text;
        Word value;
    } cases[] = {
        // numbers, names, registers, flags
        {"1F", 0x1F}, {"ffff", 0xFFFF}, {"0C", 0x0C}, {"count", 0x0200}, {"MAIN", 0x8000},
        {"ten", 0x0A}, {"r0", 0x10}, {"R5", 0x60}, {"r6", 0x1000}, {"sp", 0x1000},
        {"r7", 0x8000}, {"pc", 0x8000}, {"psw", 0x0009}, {"n", 1}, {"z", 0}, {"v", 0}, {"c", 1},
        {"b", 0x0B}, {"add", 0x0ADD},
        // precedence and associativity as in C
        {"1+2*3", 7}, {"(1+2)*3", 9}, {"10-4-2", 0x0A}, {"100/10/2", 0x08}, {"7%4*2", 6},
        {"1<<4+1", 0x20}, {"1+1<<4", 0x20}, {"3&1==1", 1}, {"6|1^3", 6}, {"4|3&1", 5},
        {"1||0&&0", 1}, {"!0+1", 2}, {"-1", 0xFFFF}, {"~0F", 0xFFF0}, {"--5", 5}, {"+5", 5},
        {"2<3==1", 1}, {"3>=3", 1}, {"3<=2", 0}, {"8>>2", 2}, {"1<<10", 0}, {"FFFF+2", 1},
        {"-1>0", 1}, // unsigned
        {" r1 + r2 ", 0x50}, {"r0==10&&c", 1}, {"z||v", 0}, {"!n", 0},
        // memory: RAM, the ROM image whatever the map shows, the I/O page
        {"b[200]", 0x34}, {"w[200]", 0x1234}, {"w[201]", 0x1234}, {"b[count+1]", 0x12},
        {"w[count]+1", 0x1235}, {"b[3FFF]", 0x77}, {"w[main]", 0xABCD}, {"b[w[200]-1034]", 0x34},
        {"b[EC00]", 0x55}, {"b[E800]", 0xFF}, {"w[EBFE]", 0xFFFF}, {"w[FFFE]", 0xFFFF},
        // short circuits spare the other side
        {"0&&1/0", 0}, {"1||1/0", 1},
    };
    // With the ROM switched off in the map, w[main] must still give 0xABCD, which shows that the
    // debugger reads the image and not the bus.
    RomCtl = RomCtlDisable; // the map hides the ROM; the debugger still reads the image
    CloseFastPath();
    for (const auto& c : cases) {
        std::string error;
        // EvaluateExpr gives an empty result on failure and fills error. ASSERT stops at the first
        // failing text, so *v is never read when there is no value.
        const auto v = EvaluateExpr(c.text, error);
        ASSERT_TRUE(v) << c.text << ": " << error;
        EXPECT_EQ(*v, c.value) << c.text;
    }
}

// Positions count from 1. Each text must fail, and the message must name the exact character where
// parsing or evaluation stopped; for a division by zero that is the operator.
TEST_F(ExprTest, FaultsPointAtTheCharacter) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "at character 1: a value is missing at the end"},
        {"1+", "at character 3: a value is missing at the end"},
        {"(1+2", "at character 5: \")\" missing"},
        {"1+2)", "at character 4: \")\" where an operator or the end belongs"},
        {"r0 = 1", "at character 4: \"=\" where an operator or the end belongs"},
        {"b[200", "at character 6: \"]\" missing"},
        {"1+nothing", "at character 3: \"nothing\" is no known name"},
        {"12345", "at character 1: the number 12345 is above FFFF"},
        {"1*#", "at character 3: \"#\" where a value belongs"},
        {"2 3", "at character 3: \"3\" where an operator or the end belongs"},
        {"12g", "at character 1: \"12g\" is no hexadecimal number"},
        {"r0/(r1-10)", "at character 3: division by zero"},
        {"5%0", "at character 2: division by zero"},
    };
    // SetUp left r1 at 0x20; 0x10 makes "r1-10" zero, so "r0/(r1-10)" reaches a division by zero
    // at the slash, character 3.
    Regs[1] = 0x10;
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(EvaluateExpr(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    // A hundred nested parentheses must exceed the depth limit. Only the phrase is checked,
    // because the position the message reports is not pinned down.
    std::string deep(100, '(');
    std::string error;
    EXPECT_FALSE(EvaluateExpr(deep + "1" + std::string(100, ')'), error));
    EXPECT_NE(error.find("nested too deeply"), std::string::npos);
}

// A watch on both bytes, armed for reads and writes, must not fire on the debugger's own reads.
// 0x1234 + 0x12 = 0x1246 shows that both reads were made.
TEST_F(ExprTest, ReadingIsNoWatchedAccessAndChangesNothing) {
    WatchRange range{0x0200, 0x0201, true, true};
    SetBusWatches(&range, 1);
    WatchArmed = true;
    LastWatchHit = {};
    std::string error;
    EXPECT_EQ(EvaluateExpr("w[200]+b[201]", error), Word{0x1246});
    EXPECT_FALSE(LastWatchHit.hit);
    // Disarming and clearing the watch list keeps this watch from firing in later tests that share
    // the machine.
    WatchArmed = false;
    SetBusWatches(nullptr, 0);
    // The RAM byte and the flags are checked afterwards: evaluating must leave memory and PSW as
    // SetUp set them.
    EXPECT_EQ(Ram[0x0200], 0x34);
    EXPECT_EQ(static_cast<Word>(PSW), 0x0009);
}

} // namespace
} // namespace ravo::test
