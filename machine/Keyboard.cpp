#include "machine/Keyboard.h"

#include "machine/StateArchive.h"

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

constexpr StateRange Keys{.low = 0, .high = KeyCount - 1, .refusal = "a held key is out of range"};

void KeysState(StateArchive& a) {
    a.U8("MouseKey", MouseKey, &Keys);
    a.U8("KeyboardKey", KeyboardKey, &Keys);
}

} // namespace ravo
