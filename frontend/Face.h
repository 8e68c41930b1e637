// The machine's face without the toolkit: the skin's files and geometry, which key lies under
// the pointer, the host keyboard's maps, and what pressing and letting go of a key does to the
// key state. The window draws what these decide; the skin drawer and the tests use the same
// tables.
#pragma once

#include <string>

#include "machine/Types.h"

namespace ravo {

// ---------------------------------------------------------------------------------------------
// Skin files

inline constexpr const char* FaceFileName = "face.bmp";
inline constexpr const char* KeysFileName = "keys.bmp";
inline constexpr const char* OverlayFileName = "overlay.bmp";

inline constexpr int FaceWidth = 790;
inline constexpr int FaceHeight = 312;
inline constexpr int KeysWidth = 124;
inline constexpr int KeysHeight = 40;
inline constexpr int OverlayWidth = 282;
inline constexpr int OverlayHeight = 72;

// Whether a file that starts as a Windows bitmap holds every pixel row its header promises. The
// toolkit's reader takes a bitmap cut off in the middle for a whole picture, with whatever its
// memory held in place of the missing rows; such a file counts as unreadable. Files of other
// formats, and compressed bitmaps, whose length the header does not tell, are left to the reader.
bool BitmapComplete(const std::string& path);

// Lime pixels of a key picture leave the face's own pixels (the key's label) showing.
inline constexpr Byte TransparentRed = 0, TransparentGreen = 255, TransparentBlue = 0;

// Eight label strips of the face run above the key rows; F2 swaps them with the eight bands of
// the overlay, stacked from its top.
inline constexpr int LabelStrips = 8;
inline constexpr int LabelStripX = 486;
inline constexpr int LabelStripWidth = 282;
inline constexpr int LabelStripHeight = 9;
inline constexpr int LabelStripY[LabelStrips] = {25, 58, 93, 124, 155, 186, 217, 248};

// ---------------------------------------------------------------------------------------------
// Key blocks

// A block of equal keys on the face, numbered row by row. The key pictures sit in "keys.bmp" at
// (sourceX, sourceY), pressed, and right beside it, raised.
struct KeyBlock {
    int x, y;           // the first key's top-left corner
    int width, height;  // of one key
    int pitchX, pitchY; // from one key to the next
    int columns;
    int keys;
    int sourceX, sourceY;
};

inline constexpr int KeyBlockCount = 6;
inline constexpr KeyBlock KeyBlocks[KeyBlockCount] = {
    {491, 37, 27, 18, 35, 33, 1, 2, 54, 18},   // 1-2: the emulator's close and reset keys
    {526, 35, 27, 22, 35, 33, 7, 14, 0, 18},   // 3-16: digits and punctuation
    {491, 103, 27, 18, 35, 31, 8, 40, 54, 18}, // 17-56: letters, arrows, Enter
    {491, 258, 27, 18, 35, 31, 3, 3, 54, 18},  // 57-59
    {596, 258, 62, 18, 70, 31, 1, 1, 0, 0},    // 60: the wide space key
    {666, 258, 27, 18, 35, 31, 3, 3, 54, 18},  // 61-63
};

inline constexpr int FaceKeys = 63;
inline constexpr int CloseKey = 1;
inline constexpr int ResetKey = 2;

// A key's block and the top-left corner of its picture.
struct KeyPlace {
    int block;
    int x, y;
};

// The number of the first key of block b.
int FirstKeyOf(int block);

// Where key 1..63 is drawn. A number beyond the last block's range counts as in the last block,
// so a stray number never reads past the table.
KeyPlace PlaceOfKey(int key);

// The key whose picture covers window point (x, y), 1..63, or 0 in a gap or off the keyboard;
// place tells where it is drawn.
int KeyAt(int x, int y, KeyPlace& place);

// The point lies on the key's picture.
bool OnKey(const KeyPlace& place, int x, int y);

// ---------------------------------------------------------------------------------------------
// Pointer

// The key the pointer holds as the person sees it (drawn pressed), 0 when none. The machine's
// MouseKey follows it through the key queue (KeyHold.h): a machine key stays down there at least
// MinKeyHoldMs of machine time, however short the press.
inline int PointerKey;

// A left-button press at (x, y), after the key held before has been let go: PointerKey becomes
// the key under the pointer, which goes down for the machine (MouseKey, and the machine hears of
// a machine key) at once or after the key before it has had its hold. Returns the key, 0 when
// the press missed every key (the window is then dragged).
int PressKeyAt(int x, int y, KeyPlace& place);

// The pointer moved to (x, y) or the button went up elsewhere ((-1, -1)): a key held by the
// pointer lets go unless the point still lies on it. Returns whether it let go (PointerKey is
// then 0; the machine's MouseKey follows once the key has had its hold) and where it is drawn.
bool LetGoOfKey(int x, int y, KeyPlace& place);

// ---------------------------------------------------------------------------------------------
// Host keyboard

// The character at position i selects key i + 3. The three "a"s never match a typed character,
// which is upper-cased first: keys 49 to 51 come from virtual keys only.
inline constexpr char KeyCharMap[] = "12345:;67890/-ABWGDEVZIJKLMNOPRSTUFHC^[]XY_\\@Qaaa,.";
inline constexpr int FirstCharKey = 3;

// Only a to z change.
constexpr char32_t UpperCaseKeyChar(char32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// The key the (upper-cased) character selects, 0 when none.
int KeyOfChar(char32_t c);

// A character typed on the host: upper-cased in place; when it is in the map, KeyboardKey
// becomes its key and the machine hears of the press (through the key queue, held at least
// HostKeyHoldMs).
void TypeKeyChar(char32_t& c);

// The host's virtual-key codes (those of Windows, where the machine's keyboard mapping was
// first laid out); the window translates its toolkit's keys into them.
inline constexpr int VkBack = 8, VkReturn = 13, VkSpace = 32, VkPrior = 33, VkNext = 34;
inline constexpr int VkLeft = 37, VkUp = 38, VkRight = 39, VkDown = 40;
inline constexpr int VkF2 = 113, VkF3 = 114, VkF6 = 117, VkF7 = 118, VkF8 = 119, VkF9 = 120;

enum class HostKeyAction {
    None,
    MachineKey,   // KeyboardKey holds the key
    SwapOverlay,  // F2
    ShowDebugger, // F3
};

struct VirtualKey {
    int code;
    HostKeyAction action;
    int key; // for MachineKey
};

inline constexpr VirtualKey VirtualKeyTable[] = {
    {VkBack, HostKeyAction::MachineKey, 55},  {VkReturn, HostKeyAction::MachineKey, 56},
    {VkSpace, HostKeyAction::MachineKey, 60}, {VkPrior, HostKeyAction::MachineKey, 61},
    {VkNext, HostKeyAction::MachineKey, 59},  {VkLeft, HostKeyAction::MachineKey, 51},
    {VkUp, HostKeyAction::MachineKey, 50},    {VkRight, HostKeyAction::MachineKey, 54},
    {VkDown, HostKeyAction::MachineKey, 58},  {VkF2, HostKeyAction::SwapOverlay, 0},
    {VkF3, HostKeyAction::ShowDebugger, 0},   {VkF6, HostKeyAction::MachineKey, 49},
    {VkF7, HostKeyAction::MachineKey, 57},    {VkF8, HostKeyAction::MachineKey, 62},
    {VkF9, HostKeyAction::MachineKey, 63},
};

// The host keys of the table by the names the browser gives them (KeyboardEvent.code); the page
// reads this map from tables.json, as the window reads its toolkit's keys into virtual keys.
struct HostKey {
    const char* code;
    int virtualKey;
};

inline constexpr HostKey HostKeys[] = {
    {"Backspace", VkBack}, {"Enter", VkReturn}, {"NumpadEnter", VkReturn},
    {"Space", VkSpace},    {"PageUp", VkPrior}, {"PageDown", VkNext},
    {"ArrowLeft", VkLeft}, {"ArrowUp", VkUp},   {"ArrowRight", VkRight},
    {"ArrowDown", VkDown}, {"F2", VkF2},        {"F3", VkF3},
    {"F6", VkF6},          {"F7", VkF7},        {"F8", VkF8},
    {"F9", VkF9},
};

// The row of VirtualKeyTable for a virtual key, null when it has none.
const VirtualKey* VirtualKeyRow(int virtualKey);

// A host key went down: a key of the table selects its machine key (KeyboardKey, and the machine
// hears of it, through the key queue); F2 and F3 are left to the window. Every other key does
// nothing.
HostKeyAction HostKeyDown(int virtualKey);

// Any host key went up: the key held, and any still waiting, go up once they have had their hold.
void HostKeyUp();

} // namespace ravo
