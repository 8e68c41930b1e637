// Text typed through the machine's keyboard: which keys type a character, and the paste queue
// that presses and lets go of them one after another as machine time passes. The headless
// runner's --type, the window's and the page's paste and a character typed on the host share the
// character map. The machine's keyboard has an alphabet key pair (РУС, host Page Up: the letter
// keys type Cyrillic letters; ЛАТ, Page Down: Latin again) and a sign key (Ф4, host F9: the next
// key types the sign printed above it); a Cyrillic letter or such a sign takes them first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/Face.h"

namespace ravo {

// One key of typed input: a character of the host keyboard's map, or a virtual key (Enter,
// Backspace, Space, the arrows, Page Up and Down, F6 to F9).
struct InputKey {
    char32_t character = 0; // 0: a virtual key
    int virtualKey = 0;
};

// The machine key a virtual key of the host keyboard's table selects, 0 for none.
constexpr int MachineKeyOf(int virtualKey) {
    for (const VirtualKey& v : VirtualKeyTable)
        if (v.code == virtualKey && v.action == HostKeyAction::MachineKey) return v.key;
    return 0;
}

// The machine's keys that switch the letter keys' alphabet, and the one-shot sign key.
inline constexpr int CyrillicKey = MachineKeyOf(VkPrior); // РУС
inline constexpr int LatinKey = MachineKeyOf(VkNext);     // ЛАТ
inline constexpr int SignKey = MachineKeyOf(VkF9);        // Ф4

// The key of the host keyboard's map that types a Cyrillic letter (either case; Ё as Е) after
// РУС: the Latin letter or sign that stands for it in KOI-7. 0 for any other character.
char LatinKeyOfCyrillic(char32_t c);

// The key of the host keyboard's map above which a sign is printed (! " # ¤ % & ' ( ) * + ? =
// < >): the sign key, then it, types the sign. 0 for any other character.
char KeyUnderSign(char32_t c);

// The keys that type c, appended to keys, in text typed from start to end: Enter for a newline,
// the space bar for a space, a key of the host keyboard's map (letters in either case), a
// Cyrillic letter after РУС, a sign after the sign key. cyrillic says whether the text has
// switched the letter keys to Cyrillic (it starts false): a Latin letter after Cyrillic ones
// takes ЛАТ first. False, and nothing appended, when no key types c.
bool AppendTypedKeys(char32_t c, bool& cyrillic, std::vector<InputKey>& keys);
// The end of the text: ЛАТ when it left the letter keys Cyrillic.
void EndTypedKeys(bool& cyrillic, std::vector<InputKey>& keys);

// A character typed on the host keyboard (in the window or on the page), as its key goes down:
// a character of the map presses its key (TypeKeyChar); a Cyrillic letter, from a Cyrillic host
// layout, is РУС, the letter's key held as long as the host's, then ЛАТ; a sign is the sign key,
// then the key held. Every key goes through the key queue (KeyHold.h). Other characters do
// nothing.
void TypeHostCharacter(char32_t c);

// Presses the key as the window's key handlers do: KeyboardKey and the machine hears of it.
void PressInputKey(const InputKey& key);

// Each pasted key is held this long, and as long passes before the next.
inline constexpr std::uint32_t PasteKeyMs = 50;

struct PastedText {
    std::vector<InputKey> keys;
    int skipped = 0; // characters no key types
};

// The keys that type text (UTF-8); a line break ("\n", "\r\n" or "\r") is one Enter; the
// letter keys are back to Latin at the end.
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
// every other character must be in the host keyboard's map (letters in either case), a Cyrillic
// letter (typed after РУС, with ЛАТ after the last of a run) or a sign printed above a key (typed
// after the sign key). False with error set, starting with option, for a character that is none
// of these.
bool TypedKeys(const std::string& text, std::vector<InputKey>& keys, std::string& error,
               const std::string& option = "--type");

// The virtual key a name presses (--key NAME, the console's key): enter, backspace, space, up,
// down, left, right, pageup, pagedown, f6, f7, f8, f9 (in any case); 0 for another name.
int NamedKey(const std::string& name);

} // namespace ravo
