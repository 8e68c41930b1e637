// The keyboard as the machine sees it: the code of the one key held down, by the pointer on the
// face or on the host keyboard. There is no matrix to scan.
#pragma once

#include "machine/Types.h"

namespace ravo {

// Key numbers: 0 none, 1 and 2 the emulator's own close and reset keys on the face (code 0, the
// machine never sees them), 3..63 the machine's 61 keys.
inline constexpr int KeyCount = 64;

// A machine key's code is column * 32 + row * 4 + 3 for its place in the 8 x 8 grid (column 0 is
// the face's leftmost key column, row 0 its top key row). Three places have no machine key:
// (0, 0) and (0, 1) hold the emulator's keys, (4, 7) lies under the wide space key.
inline constexpr Word KeyCodeTable[KeyCount] = {
    0x00, 0x00, 0x00,                               // none, close, reset
    0x23, 0x43, 0x63, 0x83, 0xA3, 0xC3, 0xE3,       // 3..9: 1 2 3 4 5 : ;
    0x27, 0x47, 0x67, 0x87, 0xA7, 0xC7, 0xE7,       // 10..16: 6 7 8 9 0 / -
    0x0B, 0x2B, 0x4B, 0x6B, 0x8B, 0xAB, 0xCB, 0xEB, // 17..24: row 2
    0x0F, 0x2F, 0x4F, 0x6F, 0x8F, 0xAF, 0xCF, 0xEF, // 25..32: row 3
    0x13, 0x33, 0x53, 0x73, 0x93, 0xB3, 0xD3, 0xF3, // 33..40: row 4
    0x17, 0x37, 0x57, 0x77, 0x97, 0xB7, 0xD7, 0xF7, // 41..48: row 5
    0x1B, 0x3B, 0x5B, 0x7B, 0x9B, 0xBB, 0xDB, 0xFB, // 49..56: row 6
    0x1F, 0x3F, 0x5F, 0x7F, 0xBF, 0xDF, 0xFF,       // 57..63: row 7, 60 the wide space key
};

inline int MouseKey;    // the key held by the pointer, 0 when none
inline int KeyboardKey; // the key held on the host keyboard, 0 when none

// The held key's code: the pointer's machine key wins; while the pointer holds nothing or one
// of the emulator's keys, the host keyboard's key counts.
Word KeyCode();

// Both sources let go (the window is shown or loses the focus).
void ReleaseKeys();

// Its state section (StateArchive.h).
class StateArchive;
void KeysState(StateArchive& a);

} // namespace ravo
