#include "frontend/Commands.h"

namespace ravo {

namespace {

// The named keys a command may have, and the punctuation with the browser's name for it.
constexpr const char* NamedKeys[] = {"Tab", "Pause", "Enter", "F1",  "F2",  "F3", "F4", "F5",
                                     "F6",  "F7",    "F8",    "F9",  "F10", "F11", "F12"};
constexpr struct {
    const char* key;
    const char* code;
} Punctuation[] = {{"=", "Equal"}, {"-", "Minus"}};

bool IsLetter(std::string_view k) { return k.size() == 1 && k[0] >= 'A' && k[0] <= 'Z'; }
bool IsDigit(std::string_view k) { return k.size() == 1 && k[0] >= '0' && k[0] <= '9'; }

bool KnownKey(std::string_view k) {
    if (IsLetter(k) || IsDigit(k)) return true;
    for (const char* n : NamedKeys)
        if (k == n) return true;
    for (const auto& p : Punctuation)
        if (k == p.key) return true;
    return false;
}

} // namespace

// The modifiers come first, each once, then the key; "Ctrl+-" ends in its key, not a separator.
bool ParseCommandKey(std::string_view text, KeyChord& chord) {
    chord = KeyChord{};
    for (;;) {
        const std::size_t plus = text.find('+', 1);
        if (plus == std::string_view::npos) break;
        const std::string_view modifier = text.substr(0, plus);
        bool* flag = modifier == "Ctrl"    ? &chord.ctrl
                     : modifier == "Alt"   ? &chord.alt
                     : modifier == "Shift" ? &chord.shift
                                           : nullptr;
        if (!flag || *flag) return false;
        *flag = true;
        text.remove_prefix(plus + 1);
    }
    if (!KnownKey(text)) return false;
    chord.key = text;
    return true;
}

// The page tells only Ctrl apart (Alt goes to the browser's menus), so a chord with Alt or
// Shift has no name there.
std::string BrowserKeyName(std::string_view text) {
    KeyChord chord;
    if (!ParseCommandKey(text, chord) || chord.alt || chord.shift) return "";
    std::string code = chord.key;
    if (IsLetter(chord.key)) code = "Key" + chord.key;
    if (IsDigit(chord.key)) code = "Digit" + chord.key;
    for (const auto& p : Punctuation)
        if (chord.key == p.key) code = p.code;
    return chord.ctrl ? "Ctrl+" + code : code;
}

std::string NumberedKey(const Command& c, int n) {
    const std::string key = c.key;
    if (c.count == 0) return key;
    if (key.empty() || n < c.first || n >= c.first + c.count) return "";
    // The last character is the first number's digit; the numbers stay single digits.
    std::string out = key;
    out.back() = static_cast<char>(out.back() + (n - c.first));
    return out;
}

} // namespace ravo
