// Text typed through the machine's keyboard: which key types a character, and the paste queue
// that presses and lets go of them one after another as machine time passes. The headless
// runner's --type and the window's paste share the character map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ravo {

// One key of typed input: a character of the host keyboard's map, or a virtual key (Enter,
// Backspace, Space, the arrows, Page Up and Down, F6 to F9).
struct InputKey {
    char32_t character = 0; // 0: a virtual key
    int virtualKey = 0;
};

// The key that types c: Enter for a newline, the space bar for a space, else the key of the
// host keyboard's map (letters in either case). False when no key types it.
bool KeyOfTyped(char32_t c, InputKey& key);

// Presses the key as the window's key handlers do: KeyboardKey and the machine hears of it.
void PressInputKey(const InputKey& key);

// Each pasted key is held this long, and as long passes before the next.
inline constexpr std::uint32_t PasteKeyMs = 50;

struct PastedText {
    std::vector<InputKey> keys;
    int skipped = 0; // characters no key types
};

// The keys that type text (UTF-8); a line break ("\n", "\r\n" or "\r") is one Enter.
PastedText PasteKeys(const std::string& text);

// The character that starts at text[i] (UTF-8) and its length; a byte that starts no character
// is taken alone, as 0xFFFD.
char32_t DecodeUtf8(const std::string& text, std::size_t i, std::size_t& length);

// Starts typing keys, dropping a paste still running. The first key goes down at the next
// AdvancePaste.
void StartPaste(std::vector<InputKey> keys);

// Ends the paste; a key it holds is let go.
void StopPaste();

bool Pasting();

// Machine time passes by ms: the paste presses and lets go of its keys as they fall due.
void AdvancePaste(std::uint32_t ms);

// The keys a typed text presses (ravo-run's --type, the console's type): a newline or the two
// characters "\n" are Enter, "\b" is Backspace, a space is the space bar, "\\" a backslash;
// every other character must be in the host keyboard's map (letters in either case). False with
// error set, starting with option, for a character that is not.
bool TypedKeys(const std::string& text, std::vector<InputKey>& keys, std::string& error,
               const std::string& option = "--type");

// The virtual key a name presses (--key NAME, the console's key): enter, backspace, space, up,
// down, left, right, pageup, pagedown, f6, f7, f8, f9 (in any case); 0 for another name.
int NamedKey(const std::string& name);

} // namespace ravo
