// The disassembler: texts and lengths of instructions read through the bus, the same from a
// caller's words, the mnemonic of every one of the 65536 words, and the debugger's fetch and
// store.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "DebuggerFixture.h"

namespace ravo {
namespace {

using DisassemblerTest = test::DebuggerFixture;

// One instruction laid in RAM at `addr`, with its expected operand text in base 16 and base 8. In
// base 8, addresses and index words take six digits.
struct Case {
    Word addr;
    std::vector<Word> words;
    const char* mnemonic; // with the byte suffix, a space, where the row has a byte form
    const char* operands16;
    const char* operands8;
    int length; // bytes
};

// For example, `br` 0180 at 0: the offset byte 80 is −128, so the target is 0 + 2 − 256, which
// wraps to FF02. `jmp` 0077 at 2000 is PC-relative: 2004 + 10 = 2014. `sob` 7E42 at 1000 is r1
// with offset 2 words back from 1002, giving 0FFE.
const Case Cases[] = {
    {0x1000, {0x0000}, "halt", "", "", 2},
    {0x1000, {0x0007}, "illop", "", "", 2},
    {0x1000, {0x0009}, "go", "", "", 2},
    {0x1000, {0x0018}, "rsel", "", "", 2},
    {0x1000, {0x00A0}, "nop", "", "", 2},
    {0x1000, {0x15C0, 0x0012}, "mov ", "#12,r0", "#22,r0", 4},
    {0x1000, {0x8A00}, "clrb", "r0", "r0", 2},
    {0x1000, {0x01FF}, "br", "1000", "010000", 2},
    {0x0000, {0x0180}, "br", "FF02", "177402", 2}, // a target below 0 wraps
    {0x2000, {0x0077, 0x0010}, "jmp", "2014", "020024", 4},
    {0x1000, {0x7E42}, "sob", "r1,0FFE", "r1,007776", 2},
    {0x1000, {0x0D05}, "mark", "5", "5", 2},
    {0x1000, {0x89FF}, "trap", "FF", "377", 2},
    {0x1000, {0x009B}, "spl", "3", "3", 2},
    {0x1000, {0x0087}, "rts", "pc", "pc", 2},
    {0x1000, {0x09DF, 0x8000}, "jsr", "pc,@#8000", "pc,@#100000", 4},
    {0x1000, {0x1666}, "mov ", "@(r1)+,-(sp)", "@(r1)+,-(sp)", 2},
    {0x1000, {0x146A}, "mov ", "(r1)+,@-(r2)", "(r1)+,@-(r2)", 2},
    {0x1000, {0x1DF1, 0x0004, 0x0006}, "mov ", "1008,0006(r1)", "010010,000006(r1)", 6},
    {0x1000, {0x1E7F, 0x0010, 0x0006}, "mov ", "@0010(r1),@100C", "@000020(r1),@010014", 6},
    {0x1000, {0x15C0, 0x0000}, "mov ", "#0,r0", "#0,r0", 4},
    {0x1000, {0x0C4E, 0x0100}, "rol ", "(sp)", "(sp)", 2},
    {0x1000, {0x7257, 0x00FF}, "div", "#FF,r1", "#377,r1", 4},
    {0x1000, {0x749F, 0x0100}, "ash", "@#100,r2", "@#400,r2", 4},
    {0x1000, {0x8600}, "bcc", "1002", "010002", 2},
    {0x1000, {0x7A00}, "fadd", "r0", "r0", 2},
    {0x1000, {0x0D40}, "mfpi", "r0", "r0", 2},
    {0x1000, {0xFFFF}, "illop", "", "", 2},
    {0x1000, {0x00A2}, "clear", "v", "v", 2},
    {0x1000, {0x00AF}, "clear", "cvzn", "cvzn", 2}, // bit order, not flag order
    {0x1000, {0x00B0}, "set", "", "", 2},
};

// Three paths must agree in both radixes: the panel's step-by-step calls through the bus,
// `DisassembleWords` on an array, and `DisassembleNext`.
TEST_F(DisassemblerTest, InstructionsThroughTheBusAndFromWords) {
    for (const int radix : {16, 8}) {
        SetRadix(radix);
        for (const Case& c : Cases) {
            SCOPED_TRACE(testing::Message() << "radix " << radix << std::hex << " at 0x" << c.addr
                                            << " word 0x" << c.words[0]);
            // Unused slots hold FFFF, so any text that drew on a word past the instruction's
            // length would differ from the expected.
            std::array<Word, 3> words{0xFFFF, 0xFFFF, 0xFFFF};
            for (std::size_t i = 0; i < c.words.size(); ++i) {
                words[i] = c.words[i];
                PutRam(static_cast<Word>(c.addr + 2 * i), c.words[i]);
            }
            const std::string operands = radix == 16 ? c.operands16 : c.operands8;

            // The order in which the disassembly panel calls it.
            BusAddr = c.addr;
            // `FetchWord` advances `BusAddr` by 2. `OperandText` must come after it, because it
            // fetches the extension words through the bus; this is why `BusAddr` ends at `addr`
            // plus the length.
            const Word w = FetchWord();
            const int row = LookupOpcode(w);
            EXPECT_EQ(MnemonicText(row, ByteSuffix(w)), c.mnemonic);
            EXPECT_EQ(OperandText(row, w), operands);
            EXPECT_EQ(BusAddr, c.addr + c.length);

            // `Length` is counted in words, and the cases count in bytes.
            const Disassembly fromWords = DisassembleWords(c.addr, words);
            EXPECT_EQ(fromWords.Mnemonic, c.mnemonic);
            EXPECT_EQ(fromWords.Operands, operands);
            EXPECT_EQ(fromWords.Length * 2, c.length);

            BusAddr = c.addr;
            const Disassembly next = DisassembleNext();
            EXPECT_EQ(next.Operands, operands);
            EXPECT_EQ(next.Length * 2, c.length);
            EXPECT_EQ(BusAddr, c.addr + c.length);
        }
    }
}

// `DisassembleWords` uses only its arguments; `BusAddr` stays where it was. For the source
// operand, 1004 (after the index word) + 4 = 1008.
TEST_F(DisassemblerTest, DisassemblingWordsLeavesTheBusAlone) {
    BusAddr = 0x1234;
    const Disassembly d = DisassembleWords(0x1000, {0x1DF1, 0x0004, 0x0006});
    EXPECT_EQ(d.Operands, "1008,0006(r1)");
    EXPECT_EQ(BusAddr, 0x1234);
}

// A namer that names every address whose low byte is 0x40, some with names longer than the
// caller's buffer holds, so that the cut shows.
const char* TestNames(Word a) {
    // Static, so the returned pointer stays valid after return. Each call overwrites it, so a name
    // holds only until the next call.
    static std::string name;
    if ((a & 0xFF) != 0x40) return nullptr;
    // Addresses with bit 8 set get a 300-character name, longer than the buffer.
    name = (a & 0x100) ? std::string(300, 'n') : "name_" + std::to_string(a);
    return name.c_str();
}

// The trace's form writes into the caller's buffers what the string form gives, for every
// instruction word, in both radixes, with and without names (cut only past the buffer's size).
TEST_F(DisassemblerTest, BufferFormWritesWhatTheStringFormGives) {
    // The global namer is saved and restored at 734, so later tests see it unchanged.
    const AddressNamer namer = DisNameOf;
    int failures = 0;
    for (const int radix : {16, 8})
        for (const bool names : {false, true}) {
            SetRadix(radix);
            DisNameOf = names ? &TestNames : nullptr;
            // Every word is tried as the first word. The second and third words and the address
            // vary with it, so index words, immediates and relative targets fall on both named and
            // unnamed addresses.
            for (unsigned w = 0; w < 0x10000; ++w) {
                const std::array<Word, 3> words{static_cast<Word>(w),
                                                static_cast<Word>(0x0040 + (w & 0x3F) * 0x80),
                                                static_cast<Word>(0xFF40 - w)};
                const Word addr = static_cast<Word>(0x1000 + (w & 0xFF) * 0x20);
                const Disassembly d = DisassembleWords(addr, words);
                DisassemblyText t;
                DisassembleWords(addr, words, t);
                // `substr` with a count past the end keeps the whole string, so short operands are
                // compared uncut.
                const std::string cut = d.Operands.substr(0, sizeof t.Operands);
                // Over 2 × 2 × 65536 runs, only the first ten mismatches are reported, to keep the
                // output readable. The rest are still counted.
                if ((t.MnemonicView() != d.Mnemonic || t.OperandsView() != cut ||
                     t.Length != d.Length) &&
                    ++failures <= 10)
                    ADD_FAILURE() << std::hex << "word 0x" << w << " radix " << std::dec << radix
                                  << (names ? " names" : "") << ": " << t.MnemonicView() << " "
                                  << t.OperandsView() << ", expected " << d.Mnemonic << " "
                                  << d.Operands;
            }
        }
    DisNameOf = namer;
    SetRadix(16);
    EXPECT_EQ(failures, 0);
}

// A word peeked is its two bytes peeked, under every read map and at the RAM's smallest and
// largest sizes (the word at the RAM's top, at the read limit and at 0xFFFF straddles two
// regions).
TEST_F(DisassemblerTest, PeekWordIsItsTwoBytes) {
    // Byte patterns make neighbouring bytes differ, so a swapped or misplaced byte in a word would
    // show.
    for (unsigned i = 0; i < std::size(Ram); ++i) Ram[i] = static_cast<Byte>(i * 13 + (i >> 8));
    for (unsigned i = 0; i < RomLength; ++i) Rom[i] = static_cast<Byte>(i * 7 + 3);
    int failures = 0;
    for (const Word size : {Word{0x4000}, Word{0x8000}})
        for (unsigned select = 0; select < 8; ++select) {
            SetRamSize(size);
            // The read map's select value occupies bits 11 to 13 of `MapCtl`.
            MapCtl = static_cast<Word>(select << 11);
            for (unsigned a = 0; a < 0x10000; ++a) {
                const Word w = static_cast<Word>(a);
                // The high byte comes from w + 1. At FFFF this wraps to 0, which is the straddling
                // case.
                const Word bytes =
                    static_cast<Word>(PeekByte(w) | PeekByte(static_cast<Word>(w + 1)) << 8);
                if (PeekWord(w) != bytes && ++failures <= 10)
                    ADD_FAILURE() << std::hex << "0x" << a << " map " << select << " RAM 0x"
                                  << size;
            }
        }
    EXPECT_EQ(failures, 0);
}

// Where each mnemonic starts in the opcode space; it runs up to the next start. Byte forms carry
// their "b".
struct NameStart {
    Word first;
    const char* name;
};

const NameStart OpcodeMap[] = {
    {0x0000, "halt"},  {0x0001, "wait"},  {0x0002, "rti"},   {0x0003, "bpt"},   {0x0004, "iot"},
    {0x0005, "reset"}, {0x0006, "rtt"},   {0x0007, "illop"}, {0x0008, "go"},    {0x000C, "step"},
    {0x0010, "rsel"},  {0x0011, "mfus"},  {0x0012, "rcpc"},  {0x0014, "rcps"},  {0x0018, "rsel"},
    {0x0019, "mtus"},  {0x001A, "wcpc"},  {0x001C, "wcps"},  {0x0020, "illop"}, {0x0040, "jmp"},
    {0x0080, "rts"},   {0x0088, "illop"}, {0x0098, "spl"},   {0x00A0, "nop"},   {0x00A1, "clc"},
    {0x00A2, "clear"}, {0x00B0, "set"},   {0x00B1, "sec"},   {0x00B2, "set"},   {0x00C0, "swab"},
    {0x0100, "br"},    {0x0200, "bne"},   {0x0300, "beq"},   {0x0400, "bge"},   {0x0500, "blt"},
    {0x0600, "bgt"},   {0x0700, "ble"},   {0x0800, "jsr"},   {0x0A00, "clr"},   {0x0A40, "com"},
    {0x0A80, "inc"},   {0x0AC0, "dec"},   {0x0B00, "neg"},   {0x0B40, "adc"},   {0x0B80, "sbc"},
    {0x0BC0, "tst"},   {0x0C00, "ror"},   {0x0C40, "rol"},   {0x0C80, "asr"},   {0x0CC0, "asl"},
    {0x0D00, "mark"},  {0x0D40, "mfpi"},  {0x0D80, "mtpi"},  {0x0DC0, "sxt"},   {0x0E00, "illop"},
    {0x1000, "mov"},   {0x2000, "cmp"},   {0x3000, "bit"},   {0x4000, "bic"},   {0x5000, "bis"},
    {0x6000, "add"},   {0x7000, "mul"},   {0x7200, "div"},   {0x7400, "ash"},   {0x7600, "ashc"},
    {0x7800, "xor"},   {0x7A00, "fadd"},  {0x7A08, "fsub"},  {0x7A10, "fmul"},  {0x7A18, "fdiv"},
    {0x7A20, "illop"}, {0x7E00, "sob"},   {0x8000, "bpl"},   {0x8100, "bmi"},   {0x8200, "bhi"},
    {0x8300, "blos"},  {0x8400, "bvc"},   {0x8500, "bvs"},   {0x8600, "bcc"},   {0x8700, "bcs"},
    {0x8800, "emt"},   {0x8900, "trap"},  {0x8A00, "clrb"},  {0x8A40, "comb"},  {0x8A80, "incb"},
    {0x8AC0, "decb"},  {0x8B00, "negb"},  {0x8B40, "adcb"},  {0x8B80, "sbcb"},  {0x8BC0, "tstb"},
    {0x8C00, "rorb"},  {0x8C40, "rolb"},  {0x8C80, "asrb"},  {0x8CC0, "aslb"},  {0x8D00, "mtps"},
    {0x8D40, "mfpd"},  {0x8D80, "mtpd"},  {0x8DC0, "mfps"},  {0x8E00, "illop"}, {0x9000, "movb"},
    {0xA000, "cmpb"},  {0xB000, "bitb"},  {0xC000, "bicb"},  {0xD000, "bisb"},  {0xE000, "sub"},
    {0xF000, "illop"},
};

TEST_F(DisassemblerTest, EveryWordHasTheMnemonicOfTheOpcodeMap) {
    int failures = 0;
    for (std::size_t i = 0; i < std::size(OpcodeMap); ++i) {
        // The last entry runs to 10000, which is why `end` and `w` are `unsigned`, not `Word`.
        const unsigned end = i + 1 < std::size(OpcodeMap) ? OpcodeMap[i + 1].first : 0x10000;
        for (unsigned w = OpcodeMap[i].first; w < end; ++w) {
            std::string name = MnemonicText(LookupOpcode(static_cast<Word>(w)), ByteSuffix(w));
            // A mnemonic with a byte form comes with a trailing space, which the map does not
            // have.
            if (!name.empty() && name.back() == ' ') name.pop_back();
            if (name != OpcodeMap[i].name && ++failures <= 10)
                ADD_FAILURE() << std::hex << "word 0x" << w << ": " << name << ", expected "
                              << OpcodeMap[i].name;
        }
    }
    EXPECT_EQ(failures, 0);
}

// Reading empty space gives FFFF, and the address wraps from FFFE to 0.
TEST_F(DisassemblerTest, FetchWordReadsThroughTheBusAndWrapsAtTheTop) {
    PutRam(0x0000, 0x1234);
    BusAddr = 0xFFFE; // nothing there
    EXPECT_EQ(FetchWord(), 0xFFFF);
    EXPECT_EQ(BusAddr, 0x0000);
    EXPECT_EQ(FetchWord(), 0x1234);
    EXPECT_EQ(BusAddr, 0x0002);
}

TEST_F(DisassemblerTest, StoreWordReachesRamAndVisibleRomOnly) {
    struct StoreCase {
        const char* what;
        Word addr;
        bool stored;
    };
    const StoreCase cases[] = {
        {"RAM", 0x1000, true},
        {"RAM top", 0x3FFE, true},
        {"ROM where it is visible", 0xF600, true},
        {"ROM where it is mapped out", 0x8000, false},
        {"RAM beyond RamSize", 0x5000, false},
        {"configuration registers (write-only)", 0xE818, false},
        {"empty I/O page", 0xE804, false},
        {"nothing", 0xFFFE, false},
    };
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The machine is reset for each case, so a store in one case cannot change the map or
        // memory seen by the next.
        test::ResetMachineState();
        const Word before = BusReadWord(c.addr);
        // Copies of RAM and ROM, to show that a refused store changed neither.
        const std::vector<Byte> ram(std::begin(Ram), std::end(Ram));
        const std::vector<Byte> rom(std::begin(Rom), std::end(Rom));
        BusAddr = c.addr;
        StoreWord(0xA55A);
        EXPECT_EQ(BusAddr, static_cast<Word>(c.addr + 2)); // in every case
        // A store to empty space must not change what unmapped reads return.
        EXPECT_EQ(UnmappedCell, 0xFFFF);
        EXPECT_EQ(BusReadWord(c.addr), c.stored ? 0xA55A : before);
        if (!c.stored) {
            EXPECT_TRUE(std::equal(ram.begin(), ram.end(), std::begin(Ram)));
            EXPECT_TRUE(std::equal(rom.begin(), rom.end(), std::begin(Rom)));
        }
        // Even the write to the configuration registers at E818 leaves the mapping and ROM control
        // at 0.
        EXPECT_EQ(MapCtl, 0);
        EXPECT_EQ(RomCtl, 0);
    }
}

} // namespace
} // namespace ravo
