#include "frontend/Typing.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "frontend/Face.h"

namespace ravo {

namespace {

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
    const std::size_t n = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0xFFFD;
    char32_t c = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0xFFFD;
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    length = n;
    return c;
}

bool KeyOfTyped(char32_t c, InputKey& key) {
    if (c == '\n') {
        key = {0, VkReturn};
    } else if (c == ' ') {
        key = {0, VkSpace};
    } else if (KeyOfChar(UpperCaseKeyChar(c)) != 0) {
        key = {c, 0};
    } else {
        return false;
    }
    return true;
}

void PressInputKey(const InputKey& key) {
    if (key.character) {
        char32_t c = key.character;
        TypeKeyChar(c);
    } else {
        HostKeyDown(key.virtualKey);
    }
}

PastedText PasteKeys(const std::string& text) {
    PastedText pasted;
    for (std::size_t i = 0, length = 1; i < text.size(); i += length) {
        char32_t c = DecodeUtf8(text, i, length);
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') continue; // "\r\n": the "\n" counts
            c = '\n';
        }
        InputKey key;
        if (KeyOfTyped(c, key))
            pasted.keys.push_back(key);
        else
            ++pasted.skipped;
    }
    return pasted;
}

void StartPaste(std::vector<InputKey> keys) {
    StopPaste();
    Pasted.keys = std::move(keys);
}

void StopPaste() {
    if (Pasted.holding) HostKeyUp();
    Pasted = Paste();
}

bool Pasting() { return Pasted.next < Pasted.keys.size() || Pasted.holding; }

// A press or let-go happens at the moment of a call, and the time it was late is not carried
// over: a key is held at least PasteKeyMs, never less.
void AdvancePaste(std::uint32_t ms) {
    if (!Pasting()) return;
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

// The Cyrillic capitals in the order of their codes 0x60..0x7F, which are the codes of the Latin
// keys they share (@, A..Z, [, \, ], ^, _) plus 0x20.
constexpr char32_t CyrillicKeys[] = U"ЮАБЦДЕФГХИЙКЛМНОПЯРСТУЖВЬЫЗШЭЩЧЪ";

// The key of the host keyboard that types a Cyrillic letter after РУС, or 0 for another character.
char LatinKeyOf(char32_t c) {
    if (c >= U'а' && c <= U'я') c -= 0x20;
    for (int i = 0; CyrillicKeys[i]; ++i)
        if (CyrillicKeys[i] == c) return static_cast<char>(0x40 + i);
    return 0;
}

std::string NoKeyTypes(const std::string& option, const std::string& text, std::size_t i,
                       std::size_t length, char32_t c) {
    std::string shown = text.substr(i, length);
    if (c == 0xFFFD || c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i]));
        shown = hex;
    }
    std::string message = option + ": no key types \"" + shown + "\"";
    if (const char latin = LatinKeyOf(c)) {
        // The key that presses a named key: ravo-run's option, or the console's command.
        const std::string key = option.starts_with("--") ? "--key" : "key";
        message += "; Cyrillic letters are typed on the Latin keys after РУС: " + key + " pageup, "
                   "then \"";
        message.push_back(latin);
        message += "\" for ";
        message += shown;
        message += " (" + key + " pagedown goes back to Latin)";
    }
    return message;
}

} // namespace

bool TypedKeys(const std::string& text, std::vector<InputKey>& keys, std::string& error,
               const std::string& option) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            if (e == 'n') {
                keys.push_back({0, VkReturn});
                continue;
            }
            if (e == 'b') {
                keys.push_back({0, VkBack});
                continue;
            }
            if (e != '\\') {
                std::size_t length;
                const char32_t shown = DecodeUtf8(text, i, length);
                error = option + " does not know the escape \"\\" +
                        (shown == 0xFFFD ? std::string("?") : text.substr(i, length)) + "\"";
                return false;
            }
            c = e;
        }
        InputKey key;
        if (static_cast<unsigned char>(c) < 0x80 &&
            KeyOfTyped(static_cast<unsigned char>(c), key)) {
            keys.push_back(key);
        } else {
            std::size_t length;
            const char32_t full = DecodeUtf8(text, i, length);
            error = NoKeyTypes(option, text, i, length, full);
            return false;
        }
    }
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
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [n, vk] : Names)
        if (lower == n) return vk;
    return 0;
}

} // namespace ravo
