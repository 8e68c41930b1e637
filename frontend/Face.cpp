/*
 * Maps window points to face keys and keys back to where they are drawn, checks that a bitmap file
 * holds all its rows, and passes pointer and host-keyboard presses to the key queue. Keys are
 * numbered from 1 through the blocks in table order, so FirstKeyOf, PlaceOfKey and KeyAt all count
 * through KeyBlocks the same way. PressKeyAt sets PointerKey, and LetGoOfKey reads it later to
 * decide whether the pointer has left that key. Host keys go through KeyOfChar or VirtualKeyTable
 * to PressKey, and HostKeyUp lets go of whatever the keyboard holds.
 */
#include "frontend/Face.h"

#include <cstdint>
#include <sys/stat.h>

#include "frontend/KeyHold.h"
#include "machine/HostFile.h"

namespace ravo {

namespace {

// A little-endian number of count bytes.
std::uint32_t LittleEndian(const Byte* p, int count) {
    std::uint32_t value = 0;
    // Counts down from the last byte, shifting each earlier byte in below it: the bytes 0x34, 0x12
    // give 0x1234.
    for (int i = count; i-- > 0;) value = value << 8 | p[i];
    return value;
}

KeyPlace PlaceIn(int block, int index) {
    const KeyBlock& b = KeyBlocks[block];
    // With block 2 (at 491,103, pitch 35 by 31, 8 columns), index 9 is column 1, row 1, which
    // gives (526, 134).
    return {block, b.x + (index % b.columns) * b.pitchX, b.y + (index / b.columns) * b.pitchY};
}

} // namespace

bool BitmapComplete(const std::string& path) {
    // The file header (14 bytes) and the start of the info header, up to its compression.
    Byte h[34];
    std::string error;
    const long got = ReadFilePrefix(path, h, sizeof h, error);
    if (got < 2 || h[0] != 'B' || h[1] != 'M') return true;
    // The file starts with "BM" but is too short to hold the fields below, so it counts as cut
    // off.
    if (got < static_cast<long>(sizeof h)) return false;
    if (LittleEndian(h + 14, 4) < 40) return true; // the old short info header
    const auto width = static_cast<std::int32_t>(LittleEndian(h + 18, 4));
    const auto height = static_cast<std::int32_t>(LittleEndian(h + 22, 4)); // < 0: top down
    const std::uint32_t bits = LittleEndian(h + 28, 2);
    const std::uint32_t compression = LittleEndian(h + 30, 4);
    // Only plain rows (also with bit-field masks) have a length that follows from the header.
    if (compression != 0 && compression != 3 && compression != 6) return true;
    if (width <= 0 || height == 0 || bits == 0) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    const std::uint64_t pixels = LittleEndian(h + 10, 4);
    // A negative height means the rows run top down; its size is taken through int64 so that
    // negating the smallest int32 cannot overflow.
    const std::uint64_t rows =
        height < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(height))
                   : static_cast<std::uint64_t>(height);
    // Each row is padded to a whole number of 32-bit words: width 10 at 24 bits is 240 bits,
    // (240+31)/32*4 = 28 bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    // Dividing instead of multiplying stride by rows avoids overflow. The subtraction runs only
    // after pixels <= size has passed, and rows is never 0 because height 0 has already returned.
    return pixels <= size && stride <= (size - pixels) / rows;
}

int FirstKeyOf(int block) {
    int first = 1;
    // FirstKeyOf(2) = 1 + 2 + 14 = 17.
    for (int b = 0; b < block; ++b) first += KeyBlocks[b].keys;
    return first;
}

KeyPlace PlaceOfKey(int key) {
    int block = 0;
    int first = 1;
    // For key 17: 17 >= 1+2 moves to block 1 with first 3, 17 >= 3+14 moves to block 2 with first
    // 17, and 17 < 17+40 stops there, so the index is 0.
    while (block < KeyBlockCount - 1 && key >= first + KeyBlocks[block].keys)
        first += KeyBlocks[block++].keys;
    return PlaceIn(block, key - first);
}

// The blocks are tested in order, and a point must fall on one of a block's existing keys: the
// grid of block 1 reaches down into block 2, where it has no keys.
int KeyAt(int x, int y, KeyPlace& place) {
    int key = 1;
    for (int block = 0; block < KeyBlockCount; ++block) {
        const KeyBlock& b = KeyBlocks[block];
        // x is bounded by the columns, but y has no upper bound here; the index check below ends
        // the grid downward.
        if (x >= b.x && x < b.x + b.pitchX * b.columns && (x - b.x) % b.pitchX < b.width &&
            y >= b.y && (y - b.y) % b.pitchY < b.height) {
            const int index = (x - b.x) / b.pitchX + (y - b.y) / b.pitchY * b.columns;
            if (index < b.keys) {
                place = PlaceIn(block, index);
                return key + index;
            }
        }
        key += b.keys;
    }
    return 0;
}

bool OnKey(const KeyPlace& place, int x, int y) {
    const KeyBlock& b = KeyBlocks[place.block];
    return x >= place.x && x < place.x + b.width && y >= place.y && y < place.y + b.height;
}

int PressKeyAt(int x, int y, KeyPlace& place) {
    PointerKey = KeyAt(x, y, place);
    // Machine keys (above reset) are held at least MinKeyHoldMs, while close and reset get no
    // least hold.
    if (PointerKey) PressKey(KeySource::Pointer, PointerKey, PointerKey > ResetKey ? MinKeyHoldMs : 0);
    return PointerKey;
}

bool LetGoOfKey(int x, int y, KeyPlace& place) {
    if (PointerKey == 0) return false;
    // place is set from the held key so that the caller can redraw it raised.
    place = PlaceOfKey(PointerKey);
    if (OnKey(place, x, y)) return false;
    PointerKey = 0;
    LetGoKey(KeySource::Pointer);
    return true;
}

int KeyOfChar(char32_t c) {
    // The cast compares the map's bytes as 0..255, and the loop stops at the closing NUL. For
    // example, '1' at index 0 gives key 3.
    for (int i = 0; KeyCharMap[i]; ++i)
        if (static_cast<unsigned char>(KeyCharMap[i]) == c) return i + FirstCharKey;
    return 0;
}

void TypeKeyChar(char32_t& c) {
    c = UpperCaseKeyChar(c);
    if (const int key = KeyOfChar(c)) PressKey(KeySource::Keyboard, key, HostKeyHoldMs);
}

const VirtualKey* VirtualKeyRow(int virtualKey) {
    for (const VirtualKey& v : VirtualKeyTable)
        if (v.code == virtualKey) return &v;
    return nullptr;
}

HostKeyAction HostKeyDown(int virtualKey) {
    const VirtualKey* v = VirtualKeyRow(virtualKey);
    if (!v) return HostKeyAction::None;
    // Only MachineKey rows press a key; F2 and F3 just return their action.
    if (v->action == HostKeyAction::MachineKey) PressKey(KeySource::Keyboard, v->key, HostKeyHoldMs);
    return v->action;
}

void HostKeyUp() { LetGoKey(KeySource::Keyboard); }

} // namespace ravo
