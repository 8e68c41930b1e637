/*
 * Turns host text into machine key presses and feeds them to the keyboard as time passes.
 * AppendTypedKeys is the one character map: PasteKeys and TypedKeys decode UTF-8, pass each
 * character to it with a cyrillic flag carried from one character to the next, and close with
 * EndTypedKeys so the letter keys end up Latin. A paste lives in the single Pasted queue:
 * StartPaste fills it, AdvancePaste presses and lets go of one key after another as milliseconds
 * add up, and StopPaste lets go of a held key and empties it. TypeHostCharacter bypasses the queue
 * and hands keys straight to the key-hold queue.
 */
#include "frontend/Typing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "frontend/Face.h"
#include "frontend/KeyHold.h"

namespace ravo {

namespace {

// The only paste in progress; next indexes keys, and holding with wait alternates a held phase and
// a released phase.
struct Paste {
    std::vector<InputKey> keys;
    std::size_t next = 0;
    bool holding = false;   // a key of the paste is down
    std::uint32_t wait = 0; // ms until the next press or let-go
};
Paste Pasted;

} // namespace

char32_t DecodeUtf8(const std::string& text, std::size_t i, std::size_t& length) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    length = 1;
    if (b < 0x80) return b;
    // The lead byte sets the length: 0xC0..0xDF gives 2, 0xE0..0xEF gives 3, 0xF0..0xF7 gives 4; a
    // continuation byte (0x80..0xBF) or 0xF8 and above gives 0 and is taken alone.
    const std::size_t n = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0xFFFD;
    // The mask keeps the lead byte's payload bits; for "Ж" (D0 96) it keeps 0x10 of D0, and 0x10
    // << 6 | 0x16 gives 0x416.
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        // length is still 1 here, so a bad continuation byte is consumed alone and the next call
        // starts at it.
        if ((byte(i + k) & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    length = n;
    return c;
}

namespace {

// The Cyrillic capitals in the order of their codes 0x60..0x7F, which are the codes of the keys
// they share (@, A..Z, [, \, ], ^, _) plus 0x20.
constexpr char32_t CyrillicLetters[] = U"ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ";

// The signs printed above the keys, and the keys.
constexpr struct {
    char32_t sign;
    char key;
} Signs[] = {
    {U'!', '1'}, {U'"', '2'}, {U'#', '3'}, {U'¤', '4'}, {U'%', '5'},  {U'&', '6'},
    {U'\'', '7'}, {U'(', '8'}, {U')', '9'}, {U'*', ':'}, {U'?', '/'}, {U'+', ';'},
    {U'=', '-'}, {U'<', ','}, {U'>', '.'},
};

// A key of the map that types a letter: its Cyrillic twin after РУС.
bool LetterKey(char32_t c) { return c >= '@' && c <= '_'; }

} // namespace

char LatinKeyOfCyrillic(char32_t c) {
    // Ё lies outside а..я, so it folds to Е first; the lower-case а..я sit 0x20 above А..Я, so the
    // subtraction gives the capital.
    if (c == U'Ё' || c == U'ё') c = U'Е';
    if (c >= U'а' && c <= U'я') c -= 0x20;
    // The index gives the key: Ю at 0 is '@', А at 1 is 'A', Д at 4 is 'D'; the loop stops at the
    // literal's terminating null.
    for (int i = 0; CyrillicLetters[i]; ++i)
        if (CyrillicLetters[i] == c) return static_cast<char>('@' + i);
    return 0;
}

char KeyUnderSign(char32_t c) {
    for (const auto& s : Signs)
        if (s.sign == c) return s.key;
    return 0;
}

// The branch order matters: Enter and Space come first, then characters the map types directly,
// then Cyrillic letters, then signs.
bool AppendTypedKeys(char32_t c, bool& cyrillic, std::vector<InputKey>& keys) {
    if (c == '\n') {
        keys.push_back({0, VkReturn});
    } else if (c == ' ') {
        keys.push_back({0, VkSpace});
    } else if (const char32_t upper = UpperCaseKeyChar(c); KeyOfChar(upper) != 0) {
        // Only a letter key switches back to ЛАТ; a digit or punctuation key types the same under
        // either alphabet, so a Cyrillic run stays open across it.
        if (cyrillic && LetterKey(upper)) {
            keys.push_back({0, VkNext});
            cyrillic = false;
        }
        keys.push_back({c, 0});
    } else if (const char latin = LatinKeyOfCyrillic(c)) {
        // РУС goes once per run, so Cyrillic "Да", when the map has no key for it, gives РУС, 'D',
        // 'A', and EndTypedKeys adds ЛАТ.
        if (!cyrillic) {
            keys.push_back({0, VkPrior});
            cyrillic = true;
        }
        keys.push_back({static_cast<char32_t>(latin), 0});
    } else if (const char key = KeyUnderSign(c)) {
        // The sign key acts on the next key only, so it precedes every sign.
        keys.push_back({0, VkF9});
        keys.push_back({static_cast<char32_t>(key), 0});
    } else {
        return false;
    }
    return true;
}

void EndTypedKeys(bool& cyrillic, std::vector<InputKey>& keys) {
    if (cyrillic) keys.push_back({0, VkNext});
    cyrillic = false;
}

void TypeHostCharacter(char32_t c) {
    if (KeyOfChar(UpperCaseKeyChar(c)) != 0) {
        TypeKeyChar(c);
        return;
    }
    if (const char latin = LatinKeyOfCyrillic(c)) {
        const int key = KeyOfChar(static_cast<unsigned char>(latin));
        // A Cyrillic letter typed right after another leaves out the ЛАТ still waiting and the
        // РУС that would undo it.
        const KeyStroke row[] = {{CyrillicKey, MinKeyHoldMs, true},
                                 {key, MinKeyHoldMs},
                                 {LatinKey, MinKeyHoldMs, true, true}};
        // When this succeeds, the preceding letter's ЛАТ is gone and the letter keys are still
        // Cyrillic.
        if (DropWaitingReturn(KeySource::Keyboard, LatinKey))
            PressKeys(KeySource::Keyboard, row + 1, 2);
        else
            PressKeys(KeySource::Keyboard, row, 3);
    } else if (const char under = KeyUnderSign(c)) {
        const KeyStroke row[] = {{SignKey, MinKeyHoldMs, true},
                                 {KeyOfChar(static_cast<unsigned char>(under)), MinKeyHoldMs}};
        PressKeys(KeySource::Keyboard, row, 2);
    }
}

void PressInputKey(const InputKey& key) {
    if (key.character) {
        char32_t c = key.character;
        // Either way, AdvancePaste later lets the key go with HostKeyUp.
        TypeKeyChar(c);
    } else {
        HostKeyDown(key.virtualKey);
    }
}

PastedText PasteKeys(const std::string& text) {
    PastedText pasted;
    bool cyrillic = false;
    for (std::size_t i = 0, length = 1; i < text.size(); i += length) {
        char32_t c = DecodeUtf8(text, i, length);
        // A lone "\r" becomes one Enter; in "a\r\nb" the "\r" yields nothing and the "\n" yields
        // the single Enter.
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue; // "\r\n": the "\n" counts
            c = '\n';
        }
        // skipped counts characters, not bytes, since length steps over a whole UTF-8 sequence.
        if (!AppendTypedKeys(c, cyrillic, pasted.keys)) ++pasted.skipped;
    }
    EndTypedKeys(cyrillic, pasted.keys);
    return pasted;
}

void StartPaste(std::vector<InputKey> keys) {
    // StopPaste first lets go of a key the old paste holds; it also resets wait to 0, so the very
    // next AdvancePaste, even with 0 ms, presses the first key.
    StopPaste();
    DropKeys(KeySource::Keyboard); // a typed key still held or waiting goes: the paste takes over
    Pasted.keys = std::move(keys);
}

void StopPaste() {
    if (Pasted.holding) HostKeyUp();
    Pasted = Paste();
}

// Stays true while the last key is held, so its let-go still comes.
bool Pasting() { return Pasted.next < Pasted.keys.size() || Pasted.holding; }

// A press or let-go happens at the moment of a call, and the time it was late is not carried
// over: a key is held at least PasteKeyMs, never less.
void AdvancePaste(std::uint32_t ms) {
    if (!Pasting()) return;
    // Subtracting at most wait keeps the unsigned count from wrapping; with calls of 30 ms, a key
    // pressed at one call is let go two calls later, as 50 falls to 20 and then 0.
    Pasted.wait -= std::min(ms, Pasted.wait);
    if (Pasted.wait > 0) return;
    if (Pasted.holding) {
        HostKeyUp();
        Pasted.holding = false;
    } else if (Pasted.next < Pasted.keys.size()) {
        PressInputKey(Pasted.keys[Pasted.next++]);
        Pasted.holding = true;
    }
    Pasted.wait = PasteKeyMs;
}

namespace {

std::string NoKeyTypes(const std::string& option, const std::string& text, std::size_t i,
                       std::size_t length, char32_t c) {
    std::string shown = text.substr(i, length);
    // The replacement character, control characters and DEL are shown by their first byte, so a
    // tab reads "--type: no key types "\x09"".
    if (c == 0xFFFD || c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
        shown = hex;
    }
    return option + ": no key types \"" + shown + "\"";
}

} // namespace

bool TypedKeys(const std::string& text, std::vector<InputKey>& keys, std::string& error,
               const std::string& option) {
    bool cyrillic = false;
    for (std::size_t i = 0, length = 1; i < text.size(); i += length) {
        char32_t c = DecodeUtf8(text, i, length);
        // A backslash at the very end is typed as itself.
        if (c == '\\' && i + 1 < text.size()) {
            // i now points at the escape letter; setting length to 1 makes the loop step over it.
            const char e = text[++i];
            if (e == 'n' || e == 'b') {
                keys.push_back({0, e == 'n' ? VkReturn : VkBack});
                length = 1;
                continue;
            }
            // For "\\", c is still the backslash and length is still 1, so the second backslash is
            // consumed and one backslash is typed.
            if (e != '\\') {
                // The whole character after the backslash is decoded so the message shows it
                // intact.
                const char32_t shown = DecodeUtf8(text, i, length);
                error = option + " does not know the escape \"\\" +
                        (shown == 0xFFFD ? std::string("?") : text.substr(i, length)) + "\"";
                return false;
            }
        }
        if (!AppendTypedKeys(c, cyrillic, keys)) {
            error = NoKeyTypes(option, text, i, length, c);
            return false;
        }
    }
    EndTypedKeys(cyrillic, keys);
    return true;
}

int NamedKey(const std::string& name) {
    static constexpr std::pair<const char*, int> Names[] = {
        {"enter", VkReturn},  {"backspace", VkBack}, {"space", VkSpace}, {"up", VkUp},
        {"down", VkDown},     {"left", VkLeft},      {"right", VkRight}, {"pageup", VkPrior},
        {"pagedown", VkNext}, {"f6", VkF6},          {"f7", VkF7},       {"f8", VkF8},
        {"f9", VkF9},
    };
    std::string lower = name;
    // Folds ASCII letters only; each byte goes through unsigned char so std::tolower gets a valid
    // argument.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [n, vk] : Names)
        if (lower == n) return vk;
    return 0;
}

} // namespace ravo
