// The debug window's panels without the window: what each click opens, what Enter, Escape and the
// scroll keys do to the machine and to the panels, what the panels show, and the run controls.
// The window's own tests only check that it hands its clicks and keys to these.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DebuggerFixture.h"
#include "debugger/Panels.h"
#include "machine/RunControl.h"
#include "machine/SysCon.h"
#include "processor/cpu.h"

namespace ravo {
namespace {

// Only characters that are digits of the base survive. The caret becomes the count of kept
// characters before it and the selection the count of kept characters inside it: "1892" in base 8
// with caret 2 and selection 2 keeps "1" before and "2" inside, giving 1 and 1.
TEST(FilterDigits, KeepsCaretAndSelectionAmongTheKeptCharacters) {
    struct Case {
        const char* text;
        int caret, selection, base;
        const char* kept;
        int keptCaret, keptSelection;
    };
    const Case cases[] = {
        {"12x3", 3, 0, 10, "123", 2, 0}, // typed x removed, caret back where it was
        {"x123", 4, 0, 10, "123", 3, 0}, // before the caret
        {"12x3", 1, 3, 10, "123", 1, 2}, // inside the selection
        {"12x3", 1, 1, 10, "123", 1, 1}, // after the selection
        {"g9G8", 4, 0, 16, "98", 2, 0},  // not digits of 16
        {"1892", 2, 2, 8, "12", 1, 1},   // 8 before the caret, 9 inside the selection
        {"abcdef", 6, 0, 16, "abcdef", 6, 0}, {"xx", 1, 1, 10, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EditText field{c.text, c.caret, c.selection};
        FilterDigits(field, c.base);
        EXPECT_EQ(field.text, c.kept);
        EXPECT_EQ(field.caret, c.keptCaret);
        EXPECT_EQ(field.selection, c.keptSelection);
    }
}

// The bar used here has position 5, range 0 to 20, a step of 1 and a page of 8. A key asks for the
// clamped new position: PageDown from 15 asks 20, not 23. The result is empty when that equals the
// current position or the key does not scroll.
TEST(ScrollKey, AsksWithinTheRangeAndNothingWhereItStands) {
    const ScrollState bar{5, 0, 20, 1, 8};
    struct Case {
        PanelKey key;
        int position;
        std::optional<int> asked;
    };
    const Case cases[] = {
        {PanelKey::PageUp, 5, 0},
        {PanelKey::PageUp, 0, std::nullopt},
        {PanelKey::PageDown, 5, 13},
        {PanelKey::PageDown, 15, 20},
        {PanelKey::End, 5, 20},
        {PanelKey::End, 20, std::nullopt},
        {PanelKey::Home, 5, 0},
        {PanelKey::Up, 5, 4},
        {PanelKey::Down, 20, std::nullopt},
        {PanelKey::Other, 5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        ScrollState b = bar;
        b.position = c.position;
        EXPECT_EQ(ScrollKey(c.key, b), c.asked);
    }
}

// ---------------------------------------------------------------------------------------------
// The panels on a machine in its known state, with the memory map of a reset (ROM visible).

constexpr int Rows = 10;    // every panel shows ten rows in the window
// Listing rows have the address in columns 0 to 3, then a colon and a blank, then the instruction
// from column 6 up to Columns.
constexpr int Columns = 34; // the disassembly's width in characters
// Left in EditTarget before each click; a click that opens nothing must leave it there.
constexpr Word NoTarget = 0xDEAD;

// Fixture on a reset memory map with the ROM visible and all panel state reset, so the listing's
// regions and bars start from known values.
class Panels : public test::DebuggerFixture {
  protected:
    void SetUp() override {
        DebuggerFixture::SetUp();
        SysConReset();
        ResetPanels();
    }
    void TearDown() override {
        ResetPanels();
        DebuggerFixture::TearDown();
    }

    // Panel state lives in shared globals. Resetting it both before and after each test keeps an
    // open field, a scrolled panel or a run setting from reaching the next test.
    static void ResetPanels() {
        EditMode = EditNone;
        EditTarget = NoTarget;
        ListTop = ListLow = RomRegionLow;
        ListHigh = RomRegionHigh;
        RegTop = 0;
        BinTop = 0;
        BinUnit = 1;
        ListScroll = RegScroll = BinScroll = {};
        RomModified = false;
        ResetRunControl();
    }

    // A painted row as the window shows it: each cell's text at its column, without the
    // blanks at the end.
    static std::string Line(const std::vector<Cell>& cells, int row) {
        // Cells are overlaid at their columns, with blanks padding any gap. When the row is empty
        // or all blank, find_last_not_of gives npos, and npos + 1 wraps to 0, so the line becomes
        // "".
        std::string line;
        for (const Cell& c : cells) {
            if (c.row != row) continue;
            const auto column = static_cast<std::size_t>(c.column);
            if (line.size() < column) line.resize(column, ' ');
            line.replace(column, c.text.size(), c.text);
        }
        line.erase(line.find_last_not_of(' ') + 1);
        return line;
    }
};

// What a click opened: the field's mode, target and place, or nothing at all.
struct Opened {
    // Mode and target of the opened field; place stays empty when the click opened nothing.
    EditModes mode;
    Word target;
    std::optional<FieldPlace> place;
};

// Mode and whether a place came back are always compared; target and place are compared only when
// both sides have one.
void ExpectOpened(const std::optional<FieldPlace>& place, const Opened& expected) {
    EXPECT_EQ(EditMode, expected.mode);
    EXPECT_EQ(place.has_value(), expected.place.has_value());
    if (!place || !expected.place) return;
    EXPECT_EQ(EditTarget, expected.target);
    EXPECT_EQ(place->column, expected.place->column);
    EXPECT_EQ(place->row, expected.place->row);
    EXPECT_EQ(place->length, expected.place->length);
    EXPECT_EQ(place->upperCase, expected.place->upperCase);
}

// ---------------------------------------------------------------------------------------------
// Disassembly

// At 0x1000 "mov #1,r0" (two words), then halts of one word each.
void PutTwoWordInstruction() {
    // Word 0x15C0 then immediate 0x0001, so the instruction takes 0x1000 to 0x1003 and the zero
    // words after it list as halts.
    Ram[0x1000] = 0xC0;
    Ram[0x1001] = 0x15;
    Ram[0x1002] = 0x01;
}

// Row 1 lands on 0x1004 because row 0 holds the four-byte instruction, and row 9 on 0x1004 + 8·2 =
// 0x1014. A row past the end of RAM or of the ROM region (top 0xFEFF) opens nothing.
TEST_F(Panels, ListClicksOpenTheAddressOrTheInstructionUnderThem) {
    PutTwoWordInstruction();
    struct Case {
        Word top;
        int column, row;
        Opened opened;
    };
    const Case cases[] = {
        {0x1000, 0, 0, {EditListAddr, 0x1000, FieldPlace{0, 0, 4, true}}},
        {0x1000, 3, 0, {EditListAddr, 0x1000, FieldPlace{0, 0, 4, true}}},
        {0x1000, 4, 0, {EditNone, NoTarget, {}}}, // the colon and the blank after it
        {0x1000, 0, 1, {EditNone, NoTarget, {}}}, // only the first address moves the listing
        {0x1000, 6, 0, {EditListInstr, 0x1000, FieldPlace{6, 0, Columns - 6, false}}},
        {0x1000, 20, 1, {EditListInstr, 0x1004, FieldPlace{6, 1, Columns - 6, false}}},
        {0x1000, 33, 9, {EditListInstr, 0x1014, FieldPlace{6, 9, Columns - 6, false}}},
        {0x1000, Columns, 0, {EditNone, NoTarget, {}}},
        {0x1000, 6, Rows, {EditNone, NoTarget, {}}},
        {0x3FFE, 6, 0, {EditListInstr, 0x3FFE, FieldPlace{6, 0, Columns - 6, false}}},
        {0x3FFE, 6, 1, {EditNone, NoTarget, {}}}, // below the end of RAM
        {0xFEFE, 6, 0, {EditListInstr, 0xFEFE, FieldPlace{6, 0, Columns - 6, false}}},
        {0xFEFE, 6, 1, {EditNone, NoTarget, {}}}, // below the end of the ROM region
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.top << std::dec << " (" << c.column << ", " << c.row << ")");
        // Mode and target are reset every case, so a case that opens nothing is checked against
        // NoTarget and not against the previous case's field.
        SetListTop(c.top);
        EditMode = EditNone;
        EditTarget = NoTarget;
        ExpectOpened(ListMouseDown(c.column, c.row, Columns, Rows), c.opened);
    }
}

// The address field picks RAM or the ROM region from the typed value; 3FFF in RAM lists from 3FFE,
// while F00A in the ROM region stays as typed. When an instruction will not assemble, the field
// stays open with the caret on the fault: "mov r1,q0" puts it at index 7, the q, and "illop" puts
// it at 5, its end.
TEST_F(Panels, ListEnterMovesTheListingOrStoresTheInstruction) {
    struct Case {
        const char* name;
        EditModes mode;
        Word target;
        const char* text;
        KeyResult result;
        int caret;
        Word top, low, high;           // the listing afterwards
        Word at = 0;                   // where the words below are expected
        std::vector<Word> stored = {}; // empty: nothing stored
    };
    const Case cases[] = {
        {"to ROM", EditListAddr, 0x1000, "5000", KeyResult::Close, 0, 0x5000, 0x4000, 0xFEFF},
        {"to RAM, made even", EditListAddr, 0x1000, "3FFF", KeyResult::Close, 0, 0x3FFE, 0, 0x3FFF},
        {"lower case", EditListAddr, 0x1000, "f00a", KeyResult::Close, 0, 0xF00A, 0x4000, 0xFEFF},
        {"empty: address 0", EditListAddr, 0x1000, "", KeyResult::Close, 0, 0, 0, 0x3FFF},
        {"into RAM",
         EditListInstr,
         0x1000,
         "mov #1,r0",
         KeyResult::Close,
         0,
         0x1000,
         0,
         0x3FFF,
         0x1000,
         {0x15C0, 0x0001}},
        {"into ROM",
         EditListInstr,
         0xF000,
         "nop",
         KeyResult::Close,
         0,
         0x1000,
         0,
         0x3FFF,
         0xF000,
         {0x00A0}},
        {"not assembled", EditListInstr, 0x1000, "mov r1,q0", KeyResult::MoveCaret, 7, 0x1000, 0,
         0x3FFF},
        {"unknown mnemonic", EditListInstr, 0x1000, "illop", KeyResult::MoveCaret, 5, 0x1000, 0,
         0x3FFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // RAM is zeroed and the ROM word set to 0xFFFF before each case, so the empty-store check
        // after it can tell that nothing was written.
        SetListTop(0x1000);
        PutWord(&Ram[0x1000], 0);
        PutWord(&Ram[0x1002], 0);
        PutWord(&Rom[0xF000 - RomBase], 0xFFFF);
        RomModified = false;
        EditMode = c.mode;
        EditTarget = c.target;
        const KeyOutcome outcome = ListEditKey(PanelKey::Enter, c.text);
        EXPECT_EQ(outcome.result, c.result);
        if (c.result == KeyResult::MoveCaret) {
            EXPECT_EQ(outcome.caret, c.caret);
        }
        EXPECT_EQ(ListTop, c.top);
        EXPECT_EQ(ListLow, c.low);
        EXPECT_EQ(ListHigh, c.high);
        EXPECT_EQ(RomModified, !c.stored.empty());
        for (std::size_t i = 0; i < c.stored.size(); ++i) {
            // Words are read back through the bus cell at each address, so the same loop checks a
            // store into RAM and one into the ROM image.
            BusAddr = static_cast<Word>(c.at + 2 * i);
            EXPECT_EQ(GetWord(ReadCell()), c.stored[i]) << "word " << i;
        }
        if (c.stored.empty()) {
            EXPECT_EQ(GetWord(&Ram[0x1000]), 0);
            EXPECT_EQ(GetWord(&Rom[0xF000 - RomBase]), 0xFFFF);
        }
    }
}

TEST_F(Panels, EscapeClosesEveryFieldAndChangesNothing) {
    struct Case {
        EditModes mode;
        KeyOutcome (*key)(const std::string&);
    };
    const Case cases[] = {
        {EditListAddr, [](const std::string& t) { return ListEditKey(PanelKey::Escape, t); }},
        {EditListInstr, [](const std::string& t) { return ListEditKey(PanelKey::Escape, t); }},
        {EditRegister, [](const std::string& t) { return RegEditKey(PanelKey::Escape, t); }},
        {EditBinAddr, [](const std::string& t) { return BinEditKey(PanelKey::Escape, t, Rows); }},
        {EditBinValue, [](const std::string& t) { return BinEditKey(PanelKey::Escape, t, Rows); }},
        {EditBinChar, [](const std::string& t) { return BinEditKey(PanelKey::Escape, t, Rows); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetListTop(0x1000);
        EditMode = c.mode;
        // Target 2 aims every field at register 2 or address 2; those stay 0 only if Escape stored
        // nothing.
        EditTarget = 2;
        EXPECT_EQ(c.key("1234").result, KeyResult::Close);
        EXPECT_EQ(ListTop, 0x1000);
        EXPECT_EQ(BinTop, 0);
        EXPECT_EQ(static_cast<Word>(Regs[2]), 0);
        EXPECT_EQ(Ram[2], 0);
        EXPECT_FALSE(RomModified);
    }
}

// The scroll keys move a panel only while no field is open; at the end of its range a key does
// nothing, and the window then lets the line editor have it.
TEST_F(Panels, ListScrollKeys) {
    // In RAM a line is one two-byte halt: Down moves 2 and a page of ten rows moves 0x14. Home and
    // End go to the bounds of the region the listing is in: 0 and 0x3FFE, or 0x4000 and 0xFEFE.
    struct Case {
        Word top;
        PanelKey key;
        Word scrolled; // the same top: nothing
    };
    const Case cases[] = {
        {0x1000, PanelKey::Down, 0x1002},     {0x1000, PanelKey::Up, 0x0FFE},
        {0x1000, PanelKey::PageDown, 0x1014}, {0x1000, PanelKey::PageUp, 0x0FEC},
        {0x1000, PanelKey::Home, 0x0000},     {0x1000, PanelKey::End, 0x3FFE},
        {0x0000, PanelKey::Up, 0x0000},       {0x3FFE, PanelKey::Down, 0x3FFE},
        {0x5000, PanelKey::Home, 0x4000},     {0x5000, PanelKey::End, 0xFEFE},
        {0x1000, PanelKey::Other, 0x1000},    {0x1000, PanelKey::Enter, 0x1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.top << " key " << int(c.key));
        SetListTop(c.top);
        // Painting first sets ListScroll's range and page from the rows shown; the scroll keys
        // read them from there.
        ListPaint(Rows); // a page of ten one-word halts
        EditMode = EditNone;
        const KeyOutcome outcome = ListEditKey(c.key, "");
        EXPECT_EQ(ListTop, c.scrolled);
        EXPECT_EQ(outcome.result, c.scrolled != c.top ? KeyResult::Repaint : KeyResult::Nothing);
        // Enter counts as taken even though it scrolls nothing; any other key is taken only when
        // it moved the listing.
        EXPECT_EQ(KeyTaken(c.key, outcome), c.scrolled != c.top || c.key == PanelKey::Enter);

        // With an instruction field open, the same keys must leave the listing where it is. Enter
        // is skipped, because it would act on the field.
        SetListTop(c.top);
        EditMode = EditListInstr;
        EditTarget = c.top;
        if (c.key != PanelKey::Enter) {
            EXPECT_EQ(ListEditKey(c.key, "").result, KeyResult::Nothing) << "a field is open";
            EXPECT_EQ(ListTop, c.top);
        }
    }
}

// The bar counts in words: top 0x1000 is position 0x800, and the page of three rows covers the 2 +
// 1 + 1 words painted. In the ROM region, positions are taken from 0x4000.
TEST_F(Panels, ListPaintShowsAPageAndSetsTheBar) {
    PutTwoWordInstruction();
    SetListTop(0x1000);
    const std::vector<Cell> cells = ListPaint(3);
    EXPECT_EQ(Line(cells, 0), "1000: mov   #1,r0");
    EXPECT_EQ(Line(cells, 1), "1004: halt");
    EXPECT_EQ(Line(cells, 2), "1006: halt");
    EXPECT_EQ(ListScroll.position, 0x800);
    EXPECT_EQ(ListScroll.maximum, 0x3FFF / 2);
    EXPECT_EQ(ListScroll.largeStep, 4) << "the page's words";

    // From 0x3FFC only 0x3FFC and 0x3FFE lie in RAM, so row 2 stays blank.
    SetListTop(0x3FFC); // the listing stops at the end of RAM
    EXPECT_EQ(Line(ListPaint(Rows), 2), "");
    SetListTop(0xFEFC);
    const std::vector<Cell> rom = ListPaint(Rows);
    EXPECT_EQ(Line(rom, 1).substr(0, 5), "FEFE:");
    EXPECT_EQ(Line(rom, 2), "");
    EXPECT_EQ(ListScroll.position, (0xFEFC - 0x4000) / 2);
    EXPECT_EQ(ListScroll.maximum, (0xFEFF - 0x4000) / 2);
}

// ---------------------------------------------------------------------------------------------
// Registers

TEST_F(Panels, RegisterClicksOpenTheValueUnderThem) {
    // The value sits in columns 4 to 7. With ten rows, rows 0 to 7 are the registers, 8 is PSW and
    // 9 is the flags. Scrolled, row r shows entry top + r, except that the last row shown is
    // always the flags: top 5 with four rows puts R7 on row 2 and the flags on row 3.
    struct Case {
        int top, rows, column, row;
        Opened opened;
    };
    const Case cases[] = {
        {0, Rows, 4, 0, {EditRegister, 0, FieldPlace{4, 0, 4, true}}},
        {0, Rows, 7, 7, {EditRegister, 7, FieldPlace{4, 7, 4, true}}},
        {0, Rows, 4, 8, {EditRegister, 8, FieldPlace{4, 8, 4, true}}}, // PSW
        {0, Rows, 3, 0, {EditNone, NoTarget, {}}},                     // the label
        {0, Rows, 8, 0, {EditNone, NoTarget, {}}},                     // right of the value
        {0, Rows, 4, 9, {EditNone, NoTarget, {}}},                     // the flags
        {5, 4, 4, 2, {EditRegister, 7, FieldPlace{4, 2, 4, true}}},    // scrolled
        {6, 4, 4, 2, {EditRegister, 8, FieldPlace{4, 2, 4, true}}},
        {7, 4, 4, 2, {EditNone, NoTarget, {}}}, // past PSW
        {5, 4, 4, 3, {EditNone, NoTarget, {}}}, // the flags, on the last row shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "top " << c.top << " rows " << c.rows << " (" << c.column
                                        << ", " << c.row << ")");
        RegTop = c.top;
        EditMode = EditNone;
        EditTarget = NoTarget;
        ExpectOpened(RegMouseDown(c.column, c.row, c.rows), c.opened);
    }
}

// Text is read in the radix up to the first non-digit and cut to 16 bits: "12G4" gives 0x12 and
// "12345" gives 0x2345. SP and PC drop bit 0: FFFF becomes FFFE, and decimal 1235 (0x4D3) becomes
// 0x4D2. PSW keeps every bit.
TEST_F(Panels, RegisterEnterStoresTheValue) {
    struct Case {
        Word index; // 8: PSW
        const char* text;
        int radix;
        Word stored;
    };
    const Case cases[] = {
        {1, "1235", 16, 0x1235}, {0, "", 16, 0},           {2, "ffff", 16, 0xFFFF},
        {5, "12G4", 16, 0x0012}, {3, "12345", 16, 0x2345}, {4, "177777", 8, 0xFFFF},
        {6, "FFFF", 16, 0xFFFE}, {7, "1235", 16, 0x1234},  {7, "1235", 10, 0x04D2},
        {8, "FFFF", 16, 0xFFFF}, {8, "1", 16, 0x0001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " \"" << c.text << "\" radix " << c.radix);
        SetRadix(c.radix);
        // Every register and PSW start at 0x5555, so any store other than the target's would show.
        for (int i = 0; i < 8; ++i) Regs[i] = 0x5555;
        PSW = 0x5555;
        EditMode = EditRegister;
        EditTarget = c.index;
        EXPECT_EQ(RegEditKey(PanelKey::Enter, c.text).result, KeyResult::Close);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(static_cast<Word>(Regs[i]), i == c.index ? c.stored : 0x5555) << i;
        EXPECT_EQ(static_cast<Word>(PSW), c.index == 8 ? c.stored : 0x5555);
    }
}

TEST_F(Panels, RegisterScrollKeys) {
    struct Case {
        int rows, top;
        PanelKey key;
        int scrolled;
    };
    // Nine entries (R0 to R7 and PSW) share the rows above the flags row. Four rows leave three,
    // so the top stops at 9 - 3 = 6 and a page moves 3; ten rows show everything, and Down does
    // nothing.
    const Case cases[] = {
        {Rows, 0, PanelKey::Down, 0}, // all ten rows show
        {4, 0, PanelKey::Down, 1},    {4, 0, PanelKey::PageDown, 3}, {4, 0, PanelKey::End, 6},
        {4, 6, PanelKey::Down, 6},    {4, 6, PanelKey::PageUp, 3},   {4, 6, PanelKey::Home, 0},
        {4, 2, PanelKey::Up, 1},      {4, 2, PanelKey::Other, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.rows << " rows from " << c.top << " key " << int(c.key));
        RegTop = c.top;
        RegPaint(c.rows);
        EditMode = EditNone;
        const KeyOutcome outcome = RegEditKey(c.key, "");
        EXPECT_EQ(RegTop, c.scrolled);
        EXPECT_EQ(outcome.result, c.scrolled != c.top ? KeyResult::Repaint : KeyResult::Nothing);
    }
    RegTop = 2;
    EditMode = EditRegister;
    EXPECT_EQ(RegEditKey(PanelKey::Down, "").result, KeyResult::Nothing) << "a field is open";
    EXPECT_EQ(RegTop, 2);
}

// PSW 0x19 shows as "TN--C": the letters stand for bits 4, 3, 2, 1 and 0, with a dash for each
// clear bit.
TEST_F(Panels, RegisterPaintShowsValuesAndFlags) {
    for (int i = 0; i < 8; ++i) Regs[i] = static_cast<Word>(0x1111 * i);
    PSW = 0x0019;
    const std::vector<Cell> cells = RegPaint(Rows);
    EXPECT_EQ(Line(cells, 0), "R0: 0000");
    EXPECT_EQ(Line(cells, 5), "R5: 5555");
    EXPECT_EQ(Line(cells, 6), "SP: 6666");
    EXPECT_EQ(Line(cells, 7), "PC: 7777");
    EXPECT_EQ(Line(cells, 8), "PSW:0019");
    EXPECT_EQ(Line(cells, 9), "TN--C");
    // With all ten rows visible there is nothing to scroll, so the maximum is 0.
    EXPECT_EQ(RegScroll.maximum, 0);

    RegTop = 6;
    PSW = 0x0006;
    const std::vector<Cell> scrolled = RegPaint(4);
    EXPECT_EQ(Line(scrolled, 0), "SP: 6666");
    EXPECT_EQ(Line(scrolled, 2), "PSW:0006");
    EXPECT_EQ(Line(scrolled, 3), "--ZV-") << "the flags stay on the last row";
    EXPECT_EQ(RegScroll.maximum, 6);
    EXPECT_EQ(RegScroll.largeStep, 3);

    // A waiting processor: a single step changes nothing, and the flag row says why.
    WaitFlag = true;
    EXPECT_EQ(Line(RegPaint(4), 3), "--ZV- WAIT");
    WaitFlag = false;
}

// ---------------------------------------------------------------------------------------------
// Binary editor

TEST_F(Panels, BinaryClicksOpenTheAddressValueOrCharacterUnderThem) {
    // In bytes, row r's value i sits at column 6 + 3i and its character at 54 + i, for address top
    // + 16r + i. Column 69 on row 9 is therefore 0x100 + 0x90 + 0xF = 0x19F. In words, value i
    // spans 6 + 6i to 9 + 6i at top + 16r + 2i. The address field's target is 0.
    struct Case {
        int unit;
        Word top;
        int column, row;
        Opened opened;
    };
    const Case cases[] = {
        {1, 0x100, 0, 0, {EditBinAddr, 0, FieldPlace{0, 0, 4, true}}},
        {1, 0x100, 3, 0, {EditBinAddr, 0, FieldPlace{0, 0, 4, true}}},
        {1, 0x100, 0, 1, {EditNone, NoTarget, {}}},
        {1, 0x100, 5, 0, {EditNone, NoTarget, {}}},
        {1, 0x100, 6, 0, {EditBinValue, 0x100, FieldPlace{6, 0, 2, true}}},
        {1, 0x100, 7, 2, {EditBinValue, 0x120, FieldPlace{6, 2, 2, true}}},
        {1, 0x100, 8, 0, {EditNone, NoTarget, {}}}, // the blank after a value
        {1, 0x100, 9, 0, {EditBinValue, 0x101, FieldPlace{9, 0, 2, true}}},
        {1, 0x100, 52, 0, {EditBinValue, 0x10F, FieldPlace{51, 0, 2, true}}},
        {1, 0x100, 53, 0, {EditNone, NoTarget, {}}},
        {1, 0x100, 54, 0, {EditBinChar, 0x100, FieldPlace{54, 0, 1, false}}},
        {1, 0x100, 69, 9, {EditBinChar, 0x19F, FieldPlace{69, 9, 1, false}}},
        {1, 0x100, 70, 0, {EditNone, NoTarget, {}}},
        {1, 0x100, 6, Rows, {EditNone, NoTarget, {}}},
        {2, 0x100, 6, 0, {EditBinValue, 0x100, FieldPlace{6, 0, 4, true}}},
        {2, 0x100, 9, 0, {EditBinValue, 0x100, FieldPlace{6, 0, 4, true}}},
        {2, 0x100, 10, 0, {EditNone, NoTarget, {}}},
        {2, 0x100, 12, 1, {EditBinValue, 0x112, FieldPlace{12, 1, 4, true}}},
        {2, 0x100, 54, 0, {EditBinChar, 0x100, FieldPlace{54, 0, 1, false}}},
        {1, 0x3FF0, 6, 0, {EditBinValue, 0x3FF0, FieldPlace{6, 0, 2, true}}},
        {1, 0x3FF0, 6, 1, {EditNone, NoTarget, {}}}, // beyond RAM
        {1, 0x3FF0, 55, 1, {EditNone, NoTarget, {}}},
        {2, 0x3FF0, 48, 0, {EditBinValue, 0x3FFE, FieldPlace{48, 0, 4, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " top " << std::hex << c.top
                                        << std::dec << " (" << c.column << ", " << c.row << ")");
        // Unit, top and edit state are set every case, so no case depends on the field or page
        // left by the one before.
        BinUnit = c.unit;
        BinTop = c.top;
        EditMode = EditNone;
        EditTarget = NoTarget;
        ExpectOpened(BinMouseDown(c.column, c.row, Rows), c.opened);
    }
}

TEST_F(Panels, BinaryEnterMovesThePageOrStoresTheValue) {
    struct Case {
        const char* name;
        EditModes mode;
        int unit;
        const char* text;
        Word top;   // BinTop afterwards, from 0x200
        Byte at100; // Ram[0x100] and [0x101] afterwards, from 0x11 and 0x22
        Byte at101;
    };
    // The address is rounded down to its 16-byte row, and a page of ten rows must end inside RAM.
    // The last such top is 0x4000 - 0xA0 = 0x3F60, and a higher address leaves the page where it
    // was. A byte keeps the low 8 bits, a word is stored little-endian, and a character field
    // stores its first byte; empty text stores nothing.
    const Case cases[] = {
        {"page", EditBinAddr, 1, "105", 0x100, 0x11, 0x22},
        {"last whole page", EditBinAddr, 1, "3F6F", 0x3F60, 0x11, 0x22},
        {"a page beyond RAM", EditBinAddr, 1, "3F70", 0x200, 0x11, 0x22},
        {"far beyond", EditBinAddr, 1, "FFFF", 0x200, 0x11, 0x22},
        {"empty: 0", EditBinAddr, 1, "", 0x000, 0x11, 0x22},
        {"byte", EditBinValue, 1, "7f", 0x200, 0x7F, 0x22},
        {"byte, too long", EditBinValue, 1, "1ff", 0x200, 0xFF, 0x22},
        {"byte, empty", EditBinValue, 1, "", 0x200, 0x00, 0x22},
        {"word", EditBinValue, 2, "1ff", 0x200, 0xFF, 0x01},
        {"character", EditBinChar, 1, "z", 0x200, 'z', 0x22},
        {"character, no text", EditBinChar, 1, "", 0x200, 0x11, 0x22},
        {"character, not ASCII", EditBinChar, 1, "\xE9", 0x200, 0xE9, 0x22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinTop = 0x200;
        BinUnit = c.unit;
        Ram[0x100] = 0x11;
        Ram[0x101] = 0x22;
        EditMode = c.mode;
        EditTarget = 0x100;
        EXPECT_EQ(BinEditKey(PanelKey::Enter, c.text, Rows).result, KeyResult::Close);
        EXPECT_EQ(BinTop, c.top);
        EXPECT_EQ(Ram[0x100], c.at100);
        EXPECT_EQ(Ram[0x101], c.at101);
    }
    // With 32 KiB of RAM, the last whole page moves with it to 0x8000 - 0xA0 = 0x7F60.
    SetRamSize(0x8000);
    BinTop = 0;
    EditMode = EditBinAddr;
    BinEditKey(PanelKey::Enter, "7F60", Rows);
    EXPECT_EQ(BinTop, 0x7F60) << "the last page of 32 KiB";
}

TEST_F(Panels, BinaryScrollKeys) {
    struct Case {
        Word top;
        PanelKey key;
        Word scrolled;
    };
    // The top of the last full page of ten 16-byte rows in 16 KiB of RAM: 0x3F60.
    constexpr Word Last = 0x4000 - Rows * 16;
    // Down moves one 16-byte row and a page moves ten (0xA0); from Last - 0x10, PageDown is
    // clamped to Last.
    const Case cases[] = {
        {0x100, PanelKey::Down, 0x110},
        {0x100, PanelKey::Up, 0x0F0},
        {0x100, PanelKey::PageDown, 0x1A0},
        {0x100, PanelKey::PageUp, 0x060},
        {0x100, PanelKey::Home, 0x000},
        {0x100, PanelKey::End, Last},
        {0x000, PanelKey::Up, 0x000},
        {Last, PanelKey::Down, Last},
        {Last - 0x10, PanelKey::PageDown, Last},
        {0x100, PanelKey::Other, 0x100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.top << " key " << int(c.key));
        BinTop = c.top;
        BinPaint(Rows);
        EditMode = EditNone;
        const KeyOutcome outcome = BinEditKey(c.key, "", Rows);
        EXPECT_EQ(BinTop, c.scrolled);
        EXPECT_EQ(outcome.result, c.scrolled != c.top ? KeyResult::Repaint : KeyResult::Nothing);
    }
    BinTop = 0x100;
    EditMode = EditBinValue;
    EXPECT_EQ(BinEditKey(PanelKey::End, "", Rows).result, KeyResult::Nothing) << "a field is open";
    EXPECT_EQ(BinTop, 0x100);
}

// Bytes outside the printable range, such as 0x7F and 0x1F, show as dots in the character column.
// The bar counts 16-byte rows: 0x100 is row 0x10, and 0x400 rows less a page of 2 is the maximum.
TEST_F(Panels, BinaryPaintShowsBytesWordsAndCharacters) {
    const char text[] = "AB\x7F z~\x1F";
    for (std::size_t i = 0; i + 1 < sizeof text; ++i) Ram[0x100 + i] = static_cast<Byte>(text[i]);
    Ram[0x3FFF] = 0x12;
    BinTop = 0x100;
    const std::vector<Cell> bytes = BinPaint(2);
    EXPECT_EQ(Line(bytes, 0),
              "0100: 41 42 7F 20 7A 7E 1F 00 00 00 00 00 00 00 00 00 AB. z~..........");
    EXPECT_EQ(Line(bytes, 1).substr(0, 9), "0110: 00 ");
    EXPECT_EQ(BinScroll.position, 0x10);
    EXPECT_EQ(BinScroll.maximum, 0x400 - 2);
    EXPECT_EQ(BinScroll.largeStep, 2);

    BinUnit = 2;
    EXPECT_EQ(Line(BinPaint(1), 0), "0100: 4241  207F  7E7A  001F  0000  0000  0000  0000  "
                                    "AB. z~..........");
    BinTop = 0x3FF0;
    const std::vector<Cell> last = BinPaint(Rows);
    EXPECT_EQ(Line(last, 0).substr(0, 48), "3FF0: 0000  0000  0000  0000  0000  0000  0000  ");
    // The word at 0x3FFE is the bytes 00 and 12, read little-endian as 1200.
    EXPECT_EQ(Line(last, 0).substr(48, 4), "1200");
    EXPECT_EQ(Line(last, 1), "") << "nothing beyond RAM";
}

// In base 8 a word takes six digits and a byte three: every column and field moves and widens.
TEST_F(Panels, InBaseEightTheColumnsWiden) {
    // Octal needs six digits for an address or a word and three for a byte. Byte values then sit
    // at 8 + 4i, words at 8 + 7i, and characters start at 8 + 16·4 = 72.
    SetRadix(8);
    Ram[0x100] = 0x41;
    struct Case {
        const char* panel;
        int unit, column;
        Opened opened;
    };
    const Case cases[] = {
        {"list", 1, 5, {EditListAddr, 0x1000, FieldPlace{0, 0, 6, true}}},
        {"list", 1, 7, {EditNone, NoTarget, {}}},
        {"list", 1, 8, {EditListInstr, 0x1000, FieldPlace{8, 0, Columns - 8, false}}},
        {"reg", 1, 9, {EditRegister, 0, FieldPlace{4, 0, 6, true}}},
        {"reg", 1, 10, {EditNone, NoTarget, {}}},
        {"bin", 1, 5, {EditBinAddr, 0, FieldPlace{0, 0, 6, true}}},
        {"bin", 1, 10, {EditBinValue, 0x100, FieldPlace{8, 0, 3, true}}},
        {"bin", 1, 11, {EditNone, NoTarget, {}}},
        {"bin", 1, 12, {EditBinValue, 0x101, FieldPlace{12, 0, 3, true}}},
        {"bin", 2, 13, {EditBinValue, 0x100, FieldPlace{8, 0, 6, true}}},
        {"bin", 2, 14, {EditNone, NoTarget, {}}},
        {"bin", 2, 16, {EditBinValue, 0x102, FieldPlace{16, 0, 6, true}}},
        {"bin", 1, 71, {EditNone, NoTarget, {}}},
        {"bin", 1, 72, {EditBinChar, 0x100, FieldPlace{72, 0, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.panel << " unit " << c.unit << " column " << c.column);
        SetListTop(0x1000);
        BinTop = 0x100;
        BinUnit = c.unit;
        EditMode = EditNone;
        EditTarget = NoTarget;
        const std::string panel = c.panel;
        ExpectOpened(panel == "list"  ? ListMouseDown(c.column, 0, Columns, Rows)
                     : panel == "reg" ? RegMouseDown(c.column, 0, Rows)
                                      : BinMouseDown(c.column, 0, Rows),
                     c.opened);
    }
    BinUnit = 1;
    // 0x100 is 000400 in six octal digits, and the byte 0x41 is 101.
    EXPECT_EQ(Line(BinPaint(1), 0).substr(0, 20), "000400: 101 000 000 ");
    EXPECT_EQ(Line(RegPaint(Rows), 0), "R0: 000000");
}

// ---------------------------------------------------------------------------------------------
// The window's showing and hiding, and the run controls

TEST_F(Panels, ShowingStopsTheMachineAndHidingLetsItRunAfterADelay) {
    // Showing the window must stop the machine, clear any trace count and breakpoint, and list
    // from PC made even: 0x5001 lists from 0x5000 in the ROM region.
    StepCount = 5;
    BreakPoint = 0x100;
    Regs[PC] = 0x5001;
    DebugShowState();
    EXPECT_TRUE(RunStopped);
    EXPECT_EQ(StepCount, -1);
    EXPECT_EQ(BreakPoint, -1);
    EXPECT_EQ(ListTop, 0x5000);
    EXPECT_EQ(ListLow, RomRegionLow);

    // Hiding closes any open field and lets the machine run again, with a delay of 30 before it
    // does.
    EditMode = EditRegister;
    DebugHideState();
    EXPECT_EQ(EditMode, EditNone);
    EXPECT_FALSE(RunStopped);
    EXPECT_EQ(RunDelay, 30);
}

// A single step executes the two-word mov: r0 becomes 1, PC moves past both words to 0x1004, and
// the listing follows PC.
TEST_F(Panels, SingleStepRunsOneInstructionAndListsFromTheNewPc) {
    PutTwoWordInstruction();
    Regs[PC] = 0x1000;
    DebugStep();
    EXPECT_EQ(static_cast<Word>(Regs[0]), 1);
    EXPECT_EQ(static_cast<Word>(Regs[PC]), 0x1004);
    EXPECT_EQ(ListTop, 0x1004);
}

TEST_F(Panels, TraceAndBreakpointFields) {
    struct Case {
        const char* text;
        bool runs;
        std::int32_t steps;
    };
    // Only a count above zero starts a trace, and starting one clears the breakpoint. Zero, empty
    // or non-digit text leaves both the breakpoint and the -1 count as they were.
    const Case traces[] = {{"12", true, 12}, {"1", true, 1},   {"0", false, -1},
                           {"", false, -1},  {"x", false, -1}, {"999999", true, 999999}};
    for (const Case& c : traces) {
        SCOPED_TRACE(c.text);
        ResetRunControl();
        BreakPoint = 0x100;
        EXPECT_EQ(TraceRun(c.text), c.runs);
        EXPECT_EQ(StepCount, c.steps);
        EXPECT_EQ(BreakPoint, c.runs ? -1 : 0x100);
    }
    struct Break {
        const char* text;
        int radix;
        std::int32_t at;
    };
    // The address is read in the radix up to the first non-digit: "777" in base 8 is 0x1FF, "F6G"
    // stops at G for 0xF6, and empty text sets 0. A breakpoint run clears the trace count to -1.
    const Break breaks[] = {
        {"1008", 16, 0x1008}, {"", 16, 0}, {"777", 8, 0x1FF}, {"F6G", 16, 0xF6}};
    for (const Break& b : breaks) {
        SCOPED_TRACE(b.text);
        SetRadix(b.radix);
        StepCount = 7;
        BreakpointRun(b.text);
        EXPECT_EQ(BreakPoint, b.at);
        EXPECT_EQ(StepCount, -1);
    }
}

} // namespace
} // namespace ravo
