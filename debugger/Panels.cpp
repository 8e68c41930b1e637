/*
 * Turns the registers and memory into text cells for the debug window's three panels, and turns
 * the window's clicks and keys into edits of them. A click on an editable spot sets EditMode and
 * EditTarget and returns where the field opens. The panel's EditKey then handles Enter, Escape or
 * a scroll key for that mode: it writes the register or memory, notes the edit while the past is
 * recorded, and tells the window to close, repaint or move the caret. Each Paint refreshes its
 * ScrollState, and each EditKey recomputes the position first, so keys that arrive between paints
 * scroll from the current place. The Debug procedures set the run state when the window is
 * created, shown, hidden or stepped.
 */
#include "debugger/Panels.h"

#include <algorithm>

#include "debugger/Breakpoints.h"
#include "debugger/History.h"
#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"
#include "debugger/Symbols.h"
#include "machine/Def.h"
#include "machine/Host.h"
#include "machine/IniFile.h"
#include "machine/Past.h"
#include "machine/RunControl.h"
#include "processor/cpu.h"

namespace ravo {

std::optional<int> ScrollKey(PanelKey key, const ScrollState& bar) {
    int asked = bar.position;
    switch (key) {
    case PanelKey::PageUp:
        asked -= bar.largeStep;
        break;
    case PanelKey::PageDown:
        asked += bar.largeStep;
        break;
    case PanelKey::End:
        asked = bar.maximum;
        break;
    case PanelKey::Home:
        asked = bar.minimum;
        break;
    case PanelKey::Up:
        asked -= bar.smallStep;
        break;
    case PanelKey::Down:
        asked += bar.smallStep;
        break;
    default:
        break;
    }
    // The max keeps an inverted range, such as a binary editor taller than RAM, at minimum. Enter,
    // Escape and Other leave asked at position, so they return nothing.
    asked = std::clamp(asked, bar.minimum, std::max(bar.minimum, bar.maximum));
    if (asked == bar.position) return std::nullopt;
    return asked;
}

void FilterDigits(EditText& field, int base) {
    int caret = field.caret;
    int selection = field.selection;
    std::string kept;
    int position = 0; // 1-based position of the character looked at, in the text as it shrinks
    for (char c : field.text) {
        ++position;
        if (DigitValue(c) < base) {
            kept += c;
            continue;
        }
        // Each removed character also lowers position, so position, caret and selection all keep
        // counting in the text that stays. For example, "1x2" with caret 3 gives "12" with caret
        // 2; with caret 0 and selection 3 it gives selection 2.
        if (position <= caret)
            --caret;
        else if (position <= caret + selection)
            --selection;
        --position;
    }
    field.text = kept;
    field.caret = caret;
    field.selection = selection;
}

bool KeyTaken(PanelKey key, const KeyOutcome& outcome) {
    return outcome.result != KeyResult::Nothing || key == PanelKey::Enter ||
           key == PanelKey::Escape;
}

// ---------------------------------------------------------------------------------------------
// Window

void LoadDebugRadix() {
    // A missing or out-of-range Radix ends up as 16, through the default here or through SetRadix.
    SetRadix(IniInteger(ReadIniText(WorkPath(SettingsFileName)), "Debugger", "Radix", 16));
}

// The width is 8 * (CharColumn() + 16), covering the address, the 16 value cells and the 16
// characters of a binary-editor row. With Radix 16 this is 8 * 70 + 65 = 625.
int DebugWindowWidth() { return 8 * (WordDigits + 16 * ByteDigits + 34) + 65; }

void DebugCreateState() {
    EditMode = EditNone;
    RegTop = 0;
    BinTop = 0;
    SetListTop(RomRegionLow);
    LoadDebugRadix();
}

void DebugShowState() {
    RunStopped = true;
    // -1 is the value TraceRun and BreakpointRun give to the other of the pair when one kind of
    // run is chosen; here both are cleared.
    StepCount = -1;
    BreakPoint = -1;
    CancelRunStops();
    SetListTop(Regs[PC]);
}

void DebugHideState() {
    EditMode = EditNone;
    RunDelay = 30;
    RunStopped = false;
}

void DebugStep() {
    // The run is noted before the step, while the machine is still as it was.
    if (PastRecording) PastNoteRun(nullptr);
    ++MachineSteps;
    if (HistoryOn)
        HistoryStep();
    else
        CpuStep();
    SetListTop(Regs[PC]);
}

bool TraceRun(std::string_view text) {
    // The count is always decimal, whatever Radix is. Text with no digits reads as 0 and is
    // refused, as is a count that wraps negative.
    const std::int32_t n = TextToNum(text, 10);
    if (n <= 0) return false;
    BreakPoint = -1;
    StepCount = n;
    return true;
}

void BreakpointRun(std::string_view text) {
    // The address is read in Radix, and text with no digits gives 0. Setting StepCount to -1
    // clears any trace count.
    BreakPoint = TextToNum(text, Radix);
    StepCount = -1;
}

// ---------------------------------------------------------------------------------------------
// Disassembly

void SetListTop(Word a) {
    a &= 0xFFFE;
    ListTop = a;
    if (InRom(a)) {
        ListLow = RomRegionLow;
        ListHigh = RomRegionHigh;
    } else {
        ListLow = 0;
        ListHigh = RamTop;
    }
}

int ListTextColumn() {
    // The address, then " NAME:" on a named row.
    int width = WordDigits;
    if (NamesShown())
        for (const Symbol& sym : Names.All())
            if (sym.kind != SymbolKind::Value)
                width = std::max(width, WordDigits + 2 +
                                            std::min(static_cast<int>(sym.name.size()), ListNameMax));
    return width + 2;
}

std::vector<Cell> ListPaint(int rows) {
    const int column = ListTextColumn();
    std::vector<Cell> cells;
    // BusAddr wraps past 0xFFFF; a listing never reaches beyond ListHigh, so count in int.
    unsigned next = ListTop;
    for (int r = 0; r < rows; ++r) {
        if (next > ListHigh) break;
        const Word a = static_cast<Word>(next);
        // DisassembleNext decodes at BusAddr, so each row sets BusAddr to its own address first.
        BusAddr = a;
        const Disassembly d = DisassembleNext();
        next = a + 2u * static_cast<unsigned>(d.Length);
        std::string head = AddressColumn(a);
        // A head wider than the address column is cut to column - 1 characters ending in "~:",
        // which leaves one blank before the mnemonic.
        if (static_cast<int>(head.size()) > column - 1) head = head.substr(0, column - 3) + "~:";
        cells.push_back({0, r, head});
        cells.push_back({column, r, d.Mnemonic});
        cells.push_back({column + 6, r, d.Operands});
    }
    // The scroll bar counts words from ListLow, so ListTop 0x4010 in the ROM region is position 8.
    ListScroll.position = (ListTop - ListLow) / 2;
    ListScroll.minimum = 0;
    ListScroll.maximum = (ListHigh - ListLow) / 2;
    // largeStep becomes the number of words on screen only when every row was filled before
    // ListHigh. Otherwise it keeps its last value.
    if (next < ListHigh) ListScroll.largeStep = static_cast<int>(next - ListTop) / 2;
    return cells;
}

std::optional<FieldPlace> ListMouseDown(int column, int row, int columns, int rows) {
    if (row >= rows) return std::nullopt;
    // Only the address digits of row 0 open the listing-address field.
    if (row == 0 && column < WordDigits) {
        EditMode = EditListAddr;
        EditTarget = ListTop;
        return FieldPlace{0, 0, WordDigits, true};
    }
    const int text = ListTextColumn();
    if (column < text || column >= columns) return std::nullopt;
    unsigned next = ListTop;
    // This walks the same disassembly that ListPaint does to find the address of the clicked row's
    // instruction. A row past ListHigh has no instruction.
    for (int r = 0; r < row; ++r) {
        BusAddr = static_cast<Word>(next);
        next += 2u * static_cast<unsigned>(DisassembleNext().Length);
        if (next > ListHigh) return std::nullopt;
    }
    EditTarget = static_cast<Word>(next);
    EditMode = EditListInstr;
    return FieldPlace{text, row, columns - text, false};
}

KeyOutcome ListEditKey(PanelKey key, const std::string& text) {
    if (EditMode == EditNone) {
        // Keys may come faster than repaints: scroll from where the listing is now.
        ListScroll.position = (ListTop - ListLow) / 2;
        ListScroll.maximum = (ListHigh - ListLow) / 2;
        if (const auto p = ScrollKey(key, ListScroll)) {
            // Positions are words, so position 8 puts ListTop at ListLow + 16.
            ListTop = static_cast<Word>(ListLow + 2 * *p);
            return {KeyResult::Repaint};
        }
    }
    if (key == PanelKey::Enter) {
        if (EditMode == EditListAddr) {
            SetListTop(static_cast<Word>(TextToNum(text, Radix)));
            return {KeyResult::Close};
        }
        if (EditMode == EditListInstr) {
            BusAddr = EditTarget;
            SetAsmText(text);
            Assemble();
            // A nonzero AsmPos ends the edit with nothing stored. The caret goes to that 1-based
            // position, made 0-based.
            if (AsmPos != 0) return {KeyResult::MoveCaret, AsmPos - 1};
            BusAddr = EditTarget;
            for (int i = 0; i < AsmCount; ++i) StoreWord(AsmWords[static_cast<std::size_t>(i)]);
            RomModified = true;
            if (PastRecording) PastNoteEdit();
            return {KeyResult::Close};
        }
        return {};
    }
    if (key == PanelKey::Escape) return {KeyResult::Close};
    return {};
}

void ListBoxScroll(int position) { ListTop = static_cast<Word>(ListLow + 2 * position); }

bool ListFiltered() { return EditMode == EditListAddr; }

// ---------------------------------------------------------------------------------------------
// Registers

namespace {

constexpr const char* RegLabels[9] = {
    "R0:", "R1:", "R2:", "R3:", "R4:", "R5:", "SP:", "PC:", "PSW:"};
constexpr char FlagLetters[] = "TNZVC";
// The rows are the nine registers of RegLabels plus the flag row below them.
constexpr int RegRowsMax = 10;

int RegShown(int rows) { return std::min(rows, RegRowsMax); }

Word RegValue(int index) { return index == 8 ? PSW : Regs[index]; }

} // namespace

std::vector<Cell> RegPaint(int rows) {
    std::vector<Cell> cells;
    const int shown = RegShown(rows);
    if (shown < 1) return cells;
    std::string flags;
    // FlagLetters runs from bit 0x10 down to bit 0x01, so PSW 0x0A shows "-N-V-".
    for (int i = 0; i < 5; ++i) flags += (PSW & (0x10 >> i)) ? FlagLetters[i] : '-';
    // A waiting processor changes nothing at a step: say so beside the flags.
    if (WaitFlag) flags += " WAIT";
    // The flags take the last shown row; the rows above it show registers starting at RegTop.
    cells.push_back({0, shown - 1, flags});
    for (int b = 0; b <= shown - 2; ++b) {
        const int index = RegTop + b;
        if (index > 8) break;
        cells.push_back({0, b, RegLabels[index]});
        cells.push_back({4, b, WordToText(RegValue(index), '0')});
    }
    RegScroll.position = RegTop;
    RegScroll.minimum = 0;
    // With 6 rows there are five register rows and a maximum of 4, so RegTop 4 shows indices 4..8,
    // R4 to PSW.
    RegScroll.maximum = RegRowsMax - shown;
    RegScroll.largeStep = shown - 1;
    return cells;
}

std::optional<FieldPlace> RegMouseDown(int column, int row, int rows) {
    const int shown = RegShown(rows);
    // Clicks count only on the value digits, and never on the flag row.
    if (column < 4 || column >= 4 + WordDigits || row >= shown - 1) return std::nullopt;
    if (RegTop + row > 8) return std::nullopt;
    EditMode = EditRegister;
    EditTarget = static_cast<Word>(RegTop + row);
    return FieldPlace{4, row, WordDigits, true};
}

KeyOutcome RegEditKey(PanelKey key, const std::string& text) {
    if (EditMode == EditNone) {
        RegScroll.position = RegTop;
        if (const auto p = ScrollKey(key, RegScroll)) {
            RegTop = *p;
            return {KeyResult::Repaint};
        }
    }
    if (key == PanelKey::Enter && EditMode == EditRegister) {
        const Word v = static_cast<Word>(TextToNum(text, Radix));
        // Index 8 is PSW. Indices from SP up to below 8 have bit 0 cleared, and the rest take the
        // value as typed.
        if (EditTarget == 8)
            PSW = v;
        else if (EditTarget >= SP)
            Regs[EditTarget] = v & 0xFFFE;
        else
            Regs[EditTarget] = v;
        if (PastRecording) PastNoteEdit();
        return {KeyResult::Close};
    }
    if (key == PanelKey::Escape) return {KeyResult::Close};
    return {};
}

void RegBoxScroll(int position) { RegTop = position; }

// ---------------------------------------------------------------------------------------------
// Binary editor

namespace {

// This is the address, its colon and a blank (WordDigits + 2), then 16 cells of ByteDigits + 1
// each.
int CharColumn() { return WordDigits + 16 * ByteDigits + 18; }

} // namespace

std::vector<Cell> BinPaint(int rows) {
    std::vector<Cell> cells;
    unsigned a = BinTop;
    for (int r = 0; r < rows; ++r) {
        if (a > RamTop) break;
        cells.push_back({0, r, WordToText(static_cast<Word>(a), '0') + ":"});
        for (unsigned e = 0; e < 16; e += static_cast<unsigned>(BinUnit)) {
            // A word's cell sits where its first byte's cell would. With Radix 16, e = 3 lands at
            // column 4 + 2 + 3 * 3 = 15.
            const int column = WordDigits + 2 + static_cast<int>(e) * (ByteDigits + 1);
            // Ram has a byte beyond RamTop for a word that ends there.
            const std::string value =
                BinUnit == 2 ? WordToText(static_cast<Word>(Ram[a + e] | Ram[a + e + 1] << 8), '0')
                             : ByteToText(Ram[a + e], '0');
            cells.push_back({column, r, value});
        }
        std::string chars;
        for (unsigned j = 0; j < 16; ++j) {
            const Byte c = Ram[a + j];
            // Printable ASCII shows as itself; any other byte shows as '.'.
            chars += (c >= 32 && c <= 126) ? static_cast<char>(c) : '.';
        }
        cells.push_back({CharColumn(), r, chars});
        a += 16;
    }
    BinScroll.position = BinTop / 16;
    BinScroll.minimum = 0;
    // The scroll bar counts rows of 16 bytes. The maximum goes below 0 when rows exceed RAM, and
    // ScrollKey then clamps it to 0.
    BinScroll.maximum = RamSize / 16 - rows;
    BinScroll.largeStep = rows;
    return cells;
}

std::optional<FieldPlace> BinMouseDown(int column, int row, int rows) {
    if (row >= rows) return std::nullopt;
    const int length = BinUnit == 2 ? WordDigits : ByteDigits;
    const int pitch = (ByteDigits + 1) * BinUnit;
    const int c0 = CharColumn();
    if (row == 0 && column < WordDigits) {
        EditMode = EditBinAddr;
        EditTarget = 0;
        return FieldPlace{0, 0, WordDigits, true};
    }
    // pitch is one cell plus its blank, and a column inside the blank fails the remainder test.
    // With Radix 16 in bytes, column 15 gives offset 9, 9 % 3 = 0, so cell 3. In words, 9 % 6 = 3
    // < 4, so cell 1 at BinTop + 16 * row + 2.
    if (column >= WordDigits + 2 && column < c0 && (column - WordDigits - 2) % pitch < length) {
        const int k = (column - WordDigits - 2) / pitch;
        const unsigned a =
            BinTop + 16u * static_cast<unsigned>(row) + static_cast<unsigned>(BinUnit * k);
        if (a > RamTop) return std::nullopt;
        EditMode = EditBinValue;
        EditTarget = static_cast<Word>(a);
        return FieldPlace{WordDigits + 2 + k * pitch, row, length, true};
    }
    if (column >= c0 && column < c0 + 16) {
        const unsigned a =
            BinTop + 16u * static_cast<unsigned>(row) + static_cast<unsigned>(column - c0);
        if (a > RamTop) return std::nullopt;
        EditMode = EditBinChar;
        EditTarget = static_cast<Word>(a);
        return FieldPlace{column, row, 1, false};
    }
    return std::nullopt;
}

KeyOutcome BinEditKey(PanelKey key, const std::string& text, int rows) {
    if (EditMode == EditNone) {
        BinScroll.position = BinTop / 16;
        BinScroll.maximum = RamSize / 16 - rows;
        if (const auto p = ScrollKey(key, BinScroll)) {
            BinTop = static_cast<Word>(16 * *p);
            return {KeyResult::Repaint};
        }
    }
    if (key == PanelKey::Enter) {
        switch (EditMode) {
        case EditBinAddr: {
            // The address is aligned down to a 16-byte row, so 0x1234 becomes 0x1230.
            const unsigned a = static_cast<unsigned>(TextToNum(text, Radix)) & 0xFFF0u;
            // The page's last byte must be RAM: the same last page the scroll bar reaches.
            if (a + 16u * static_cast<unsigned>(rows) - 1u <= RamTop) BinTop = static_cast<Word>(a);
            return {KeyResult::Close};
        }
        case EditBinValue: {
            const auto v = static_cast<std::uint32_t>(TextToNum(text, Radix));
            // In words, the low byte goes at EditTarget and the high byte after it, the order
            // BinPaint reads them in.
            Ram[EditTarget] = static_cast<Byte>(v);
            if (BinUnit == 2) Ram[EditTarget + 1] = static_cast<Byte>(v >> 8);
            if (PastRecording) PastNoteEdit();
            return {KeyResult::Close};
        }
        case EditBinChar:
            // An empty field changes no byte, but the edit is still noted.
            if (!text.empty()) Ram[EditTarget] = static_cast<Byte>(text[0]);
            if (PastRecording) PastNoteEdit();
            return {KeyResult::Close};
        default:
            return {};
        }
    }
    if (key == PanelKey::Escape) return {KeyResult::Close};
    return {};
}

void BinBoxScroll(int position) { BinTop = static_cast<Word>(16 * position); }

bool BinFiltered() { return EditMode == EditBinAddr || EditMode == EditBinValue; }

bool BinGoTo(Word a, int length, int rows) {
    if (a > RamTop) return false;
    // A page is at least one row. BinTop goes to a's row, or to the last place where a full page
    // stays in RAM. With 20 rows a page is 320 bytes, so BinTop is at most RamSize - 320.
    const unsigned page = 16u * static_cast<unsigned>(std::max(rows, 1));
    const unsigned last = RamSize > page ? RamSize - page : 0u;
    BinTop = static_cast<Word>(std::min<unsigned>(a & 0xFFF0u, last));
    BinMarkLow = a;
    BinMarkLength = length;
    return true;
}

std::vector<FieldPlace> BinMarkPlaces(int rows) {
    std::vector<FieldPlace> values, characters;
    const unsigned end = BinTop + 16u * static_cast<unsigned>(std::max(rows, 0));
    for (int i = 0; i < BinMarkLength; ++i) {
        // Only marked bytes that are on the page and in RAM give places. The mark may start above
        // the page or run past it.
        const unsigned a = BinMarkLow + static_cast<unsigned>(i);
        if (a < BinTop || a >= end || a > RamTop) continue;
        const int row = static_cast<int>((a - BinTop) / 16);
        const int e = static_cast<int>((a - BinTop) % 16);
        // In words, a byte's value cell is the cell of its even address, so both bytes of a word
        // map to the same cell.
        const int cell = BinUnit == 2 ? e & ~1 : e;
        const FieldPlace value{WordDigits + 2 + cell * (ByteDigits + 1), row,
                               BinUnit == 2 ? WordDigits : ByteDigits, false};
        // A word's cell once, though both its bytes are marked.
        if (values.empty() || values.back().column != value.column || values.back().row != row)
            values.push_back(value);
        characters.push_back({CharColumn() + e, row, 1, false});
    }
    // Value cells come first, then one character cell for each byte.
    values.insert(values.end(), characters.begin(), characters.end());
    return values;
}

} // namespace ravo
