#include "machine/Keyboard.h"

namespace ravo {

namespace {

// A number outside the table is no key rather than a read past its end.
Word CodeOf(int key) { return key >= 0 && key < KeyCount ? KeyCodeTable[key] : 0; }

} // namespace

Word KeyCode() { return MouseKey > 2 ? CodeOf(MouseKey) : CodeOf(KeyboardKey); }

void ReleaseKeys() {
    MouseKey = 0;
    KeyboardKey = 0;
}

} // namespace ravo
