// What the debug window's panels show and what their clicks and keys do, without the toolkit:
// the disassembly, the registers and the binary editor, the shared edit state, keyboard
// scrolling, digit filtering and the run controls. The window only draws the cells these
// procedures hand it and moves its fields where they say.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Types.h"

namespace ravo {

// ---------------------------------------------------------------------------------------------
// Shared edit state

enum EditModes {
    EditNone,
    EditListAddr,
    EditListInstr,
    EditRegister,
    EditBinAddr,
    EditBinValue,
    EditBinChar
};

inline EditModes EditMode = EditNone;
inline Word EditTarget; // the address or register index the open field will change

// Where a field opens over a panel's character grid.
struct FieldPlace {
    int column;
    int row;
    int length;
    bool upperCase;
};

// One text of a panel at a character cell.
struct Cell {
    int column;
    int row;
    std::string text;
};

// A scroll bar as the panels see it. The panels set it when they paint; the window copies it.
struct ScrollState {
    int position = 0;
    int minimum = 0;
    int maximum = 0;
    int smallStep = 1;
    int largeStep = 1;
};

enum class PanelKey { Enter, Escape, PageUp, PageDown, End, Home, Up, Down, Other };

// The position a navigation key asks of bar, limited to its range; none when that is where it
// already stands.
std::optional<int> ScrollKey(PanelKey key, const ScrollState& bar);

// An edit field's text with its caret (characters before it) and selection length.
struct EditText {
    std::string text;
    int caret = 0;
    int selection = 0;
};

// Removes every character that is no digit of base; the caret and the selection keep their
// place among the characters that stay.
void FilterDigits(EditText& field, int base);

// What a key in an in-place field asks of the window.
enum class KeyResult { Nothing, Repaint, Close, MoveCaret };
struct KeyOutcome {
    KeyResult result = KeyResult::Nothing;
    int caret = 0; // for MoveCaret: 0-based caret position
};

// Whether a field keeps the key from its line editor: a key its panel acted on, and Enter and
// Escape always, which are never text.
bool KeyTaken(PanelKey key, const KeyOutcome& outcome);

// ---------------------------------------------------------------------------------------------
// Window

// Reads Radix from the settings file, default 16.
void LoadDebugRadix();

// The window's width: wide enough for a row of the binary editor at 8 pixels a character.
int DebugWindowWidth();

// The debug window's creation, showing and hiding, as far as the machine sees them.
void DebugCreateState();
void DebugShowState();
void DebugHideState();

// Single step: one CpuStep, the listing at the new PC.
void DebugStep();

// The trace button: true when the count is above 0 and the window is to hide.
bool TraceRun(std::string_view text);

// The breakpoint button: the window always hides.
void BreakpointRun(std::string_view text);

// ---------------------------------------------------------------------------------------------
// Disassembly

inline constexpr Word RomRegionLow = 0x4000;
inline constexpr Word RomRegionHigh = 0xFEFF;

inline Word ListTop = RomRegionLow;
inline Word ListLow = RomRegionLow;
inline Word ListHigh = RomRegionHigh;
inline ScrollState ListScroll;

// The column of the mnemonics. While names are shown the address column is as wide as the
// longest name, up to ListNameMax characters (a longer one is cut and ends in "~"), so that the
// instructions stay in one column.
inline constexpr int ListNameMax = 12;
int ListTextColumn();

// Moves the listing to a (made even) and picks the RAM or ROM region by it.
void SetListTop(Word a);

std::vector<Cell> ListPaint(int rows);
std::optional<FieldPlace> ListMouseDown(int column, int row, int columns, int rows);
KeyOutcome ListEditKey(PanelKey key, const std::string& text);
void ListBoxScroll(int position);
// The instruction field is not filtered.
bool ListFiltered();

// ---------------------------------------------------------------------------------------------
// Registers

inline int RegTop = 0;
inline ScrollState RegScroll;

std::vector<Cell> RegPaint(int rows);
std::optional<FieldPlace> RegMouseDown(int column, int row, int rows);
KeyOutcome RegEditKey(PanelKey key, const std::string& text);
void RegBoxScroll(int position);

// ---------------------------------------------------------------------------------------------
// Binary editor

inline Word BinTop = 0;
inline int BinUnit = 1; // 1 bytes, 2 words
inline ScrollState BinScroll;

std::vector<Cell> BinPaint(int rows);
std::optional<FieldPlace> BinMouseDown(int column, int row, int rows);
KeyOutcome BinEditKey(PanelKey key, const std::string& text, int rows);
void BinBoxScroll(int position);
// The character field takes any character.
bool BinFiltered();
// The bytes the editor marks (a match of Ctrl+F, an address the narrowing search went to):
// BinMarkLength of them from BinMarkLow; none while the length is 0.
inline Word BinMarkLow = 0;
inline int BinMarkLength = 0;
// Moves the editor so that a's row is its first, or the page stays within RAM, and marks length
// bytes from a. False (nothing changes) when a is beyond RAM.
bool BinGoTo(Word a, int length, int rows);
// Where the marked bytes show on the page: their value cells (a word's, in words) and their
// characters.
std::vector<FieldPlace> BinMarkPlaces(int rows);

} // namespace ravo
