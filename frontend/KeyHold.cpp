#include "frontend/KeyHold.h"

#include <array>

#include "machine/IoSystem.h"
#include "machine/Keyboard.h"

namespace ravo {

namespace {

struct Waiting {
    KeyStroke stroke;
    bool letGo;
};

// More keys than a person presses within a hold, or while the machine stands still; a key
// beyond them is dropped.
constexpr int MostWaiting = 32;

struct Source {
    bool down = false; // now holds the key variable
    KeyStroke now{};
    bool letGo = false;
    std::uint32_t heldMs = 0;
    std::array<Waiting, MostWaiting> waiting{};
    int count = 0;
};

Source Sources[2];

Source& Of(KeySource s) { return Sources[static_cast<int>(s)]; }

int& VariableOf(KeySource s) { return s == KeySource::Pointer ? MouseKey : KeyboardKey; }

// Close and reset on the face are the emulator's, never the machine's.
bool MachineHears(KeySource s, int key) { return s == KeySource::Pointer ? key > 2 : key != 0; }

// Someone else set the variable (keys let go at start-up, a state loaded): the key is not ours
// to let go any more.
void Sync(KeySource s) {
    Source& src = Of(s);
    if (src.down && VariableOf(s) != src.now.key) src.down = false;
}

void Down(KeySource s, const KeyStroke& stroke, bool letGo) {
    Source& src = Of(s);
    VariableOf(s) = stroke.key;
    if (MachineHears(s, stroke.key)) KeyEvent();
    src.down = true;
    src.now = stroke;
    src.letGo = letGo;
    src.heldMs = 0;
}

void Up(KeySource s) {
    Source& src = Of(s);
    if (VariableOf(s) == src.now.key) VariableOf(s) = 0;
    src.down = false;
}

bool MayGoUp(const Source& src) { return src.heldMs >= src.now.holdMs; }

void Enqueue(KeySource s, const KeyStroke& stroke) {
    Source& src = Of(s);
    if (src.count < MostWaiting) src.waiting[static_cast<std::size_t>(src.count++)] = {stroke, false};
}

// A new press: the key held and those waiting count as let go.
void Supersede(Source& src) {
    src.letGo = true;
    for (int i = 0; i < src.count; ++i) src.waiting[static_cast<std::size_t>(i)].letGo = true;
}

// Whether the first of a new row can go down now, the key held (if any) going up first.
bool ClearForNow(KeySource s) {
    Source& src = Of(s);
    if (src.count > 0 || (src.down && !MayGoUp(src))) return false;
    if (src.down) Up(s);
    return true;
}

} // namespace

void PressKey(KeySource s, int key, std::uint32_t holdMs) {
    Sync(s);
    Source& src = Of(s);
    if (src.down && src.count == 0 && src.now.key == key && !src.letGo && !src.now.tap) {
        if (MachineHears(s, key)) KeyEvent(); // the host repeats a held key
        return;
    }
    Supersede(src);
    const KeyStroke stroke{key, holdMs};
    if (ClearForNow(s))
        Down(s, stroke, false);
    else
        Enqueue(s, stroke);
}

void PressKeys(KeySource s, const KeyStroke* strokes, int count) {
    if (count <= 0) return;
    Sync(s);
    Supersede(Of(s));
    int first = 0;
    if (ClearForNow(s)) Down(s, strokes[first++], false);
    for (int i = first; i < count; ++i) Enqueue(s, strokes[i]);
}

void LetGoKey(KeySource s) {
    Sync(s);
    Source& src = Of(s);
    for (int i = 0; i < src.count; ++i) src.waiting[static_cast<std::size_t>(i)].letGo = true;
    if (!src.down) {
        // A key set elsewhere (a state loaded with a key held) goes up as any held key does.
        if (src.count == 0) VariableOf(s) = 0;
        return;
    }
    src.letGo = true;
    if (MayGoUp(src)) Up(s);
}

void AdvanceKeyHolds(std::uint32_t ms) {
    for (const KeySource s : {KeySource::Pointer, KeySource::Keyboard}) {
        Sync(s);
        Source& src = Of(s);
        if (src.down) {
            src.heldMs += ms;
            if ((src.letGo || src.now.tap) && MayGoUp(src)) Up(s);
            continue; // the next key waits a call: the machine sees this one let go
        }
        if (src.count == 0) continue;
        const Waiting next = src.waiting[0];
        for (int i = 1; i < src.count; ++i)
            src.waiting[static_cast<std::size_t>(i - 1)] = src.waiting[static_cast<std::size_t>(i)];
        --src.count;
        // A key that had to wait is late already: it gets the whole least hold, whatever the
        // host's own hold for it.
        KeyStroke stroke = next.stroke;
        if (stroke.holdMs < MinKeyHoldMs) stroke.holdMs = MinKeyHoldMs;
        Down(s, stroke, next.letGo);
    }
}

bool DropWaitingReturn(KeySource s, int key) {
    Source& src = Of(s);
    if (src.count == 0) return false;
    const KeyStroke& last = src.waiting[static_cast<std::size_t>(src.count - 1)].stroke;
    if (!last.returning || last.key != key) return false;
    --src.count;
    return true;
}

void DropKeys(KeySource s) {
    Source& src = Of(s);
    src.count = 0;
    src.down = false;
    VariableOf(s) = 0;
}

bool KeysPending(KeySource s) {
    Sync(s);
    return Of(s).down || Of(s).count > 0;
}

} // namespace ravo
