// Keys pressed by a person reach the machine's key variables through here, so that no press is
// lost however short it was: each key stays down at least its least hold of machine time, and the
// keys that come while one is still held wait their turn instead of cutting it short. The window
// and the page press the face's keys by the pointer, and the host keyboard's, through this one
// queue; a character that takes more than one key (a Cyrillic letter after the alphabet key, a
// sign after the sign key) is a row of presses on it.
#pragma once

#include <cstdint>

namespace ravo {

// The least time a key pressed on the face stays down, in machine time: a touchpad tap or a
// finger lifted at once still reaches a program that reads the key a few ms after its interrupt.
inline constexpr std::uint32_t MinKeyHoldMs = 50;

// Which key variable a press sets: MouseKey (the pointer, also touch) or KeyboardKey (the host
// keyboard, paste and typed text).
enum class KeySource { Pointer, Keyboard };

// One press of a row.
struct KeyStroke {
    int key;                // 1..63; keys 1 and 2 (close and reset) are never told to the machine
    std::uint32_t holdMs;   // the least time it stays down
    bool tap = false;       // it goes up by itself once held holdMs; else when let go
    bool returning = false; // it takes the keyboard back after the row (see DropWaitingReturn)
};

// The key goes down: at once when the source holds nothing, or holds a key that has had its least
// hold and nothing waits (the later press wins); else after the keys before it. The key held
// before counts as let go. A repeat of the key held, with nothing waiting, tells the machine again.
void PressKey(KeySource source, int key, std::uint32_t holdMs);

// A row of presses, one after another, each after the one before went up. The key held before
// counts as let go.
void PressKeys(KeySource source, const KeyStroke* strokes, int count);

// The person let go: the key held and every key of the source still waiting go up once each has
// had its least hold (at once, when it has). A key the variable holds that the queue did not
// press (a state loaded with a key held) goes up at once.
void LetGoKey(KeySource source);

// Machine time passed by ms (the run tick): keys that have had their hold go up, and the next key
// waiting goes down at the next call after that, so that a program sees it let go in between. A
// key that waited is held at least MinKeyHoldMs, whatever its own hold.
void AdvanceKeyHolds(std::uint32_t ms);

// The last key waiting, when it is a returning stroke of this key that has not gone down yet, is
// dropped: a row that would undo it at once can leave both out. Whether it was.
bool DropWaitingReturn(KeySource source, int key);

// Nothing held or waiting any more, and the source's key variable 0.
void DropKeys(KeySource source);

// Whether a key of the source is down or waiting through this queue.
bool KeysPending(KeySource source);

// The least hold of host keyboard keys pressed one by one (HostKeyDown, TypeKeyChar): 0 in the
// window, where a key goes up the moment the host's does; the page holds them MinKeyHoldMs, as
// the browser may hand it a press and its release at the same moment of machine time.
inline std::uint32_t HostKeyHoldMs = 0;

} // namespace ravo
