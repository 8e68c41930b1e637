/*
 * Reads integer settings from INI text. ReadIniText loads at most the first 1 MiB of a file.
 * IniInteger skips a UTF-8 byte-order mark, finds the key in the named section, and parses it,
 * returning the fallback on any miss. Names match without regard to ASCII case, blanks are
 * trimmed, and lines starting with ';' are comments.
 */
#include "machine/IniFile.h"

#include <sys/stat.h>

#include <optional>

#include "machine/HostFile.h"

namespace ravo {

namespace {

// ReadIniText reads this many bytes at most; a longer file is cut short, not refused.
constexpr std::size_t MaxIniBytes = 1 << 20;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = Lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Each header switches inSection on or off, so a section repeated later is searched again, and the
// first matching key in the text wins.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key) {
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = IniTrim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            // A header without ']' ends the current section rather than being skipped.
            inSection = close != std::string_view::npos &&
                        IniSameName(IniTrim(line.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos || !IniSameName(IniTrim(line.substr(0, eq)), key))
            continue;
        std::string_view value = IniTrim(line.substr(eq + 1));
        // A value loses its quotes only when it starts and ends with the same one: 'x' gives x,
        // but 'x" stays as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

} // namespace

bool IniBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view IniTrim(std::string_view s) {
    while (!s.empty() && IniBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IniBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool IniSameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool ParseInteger(std::string_view s, std::int32_t& value) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    std::uint32_t magnitude = 0;
    if (s.starts_with("0x") || s.starts_with("0X") || s.starts_with("$")) {
        s.remove_prefix(s.front() == '$' ? 1 : 2);
        if (s.empty()) return false;
        for (char c : s) {
            const int d = HexDigit(c);
            // The check before each shift refuses a ninth significant digit, so 0xFFFFFFFF is the
            // largest and reads as -1 after the cast below.
            if (d < 0 || magnitude > 0x0FFFFFFFu) return false;
            magnitude = magnitude << 4 | static_cast<std::uint32_t>(d);
        }
    } else {
        if (s.empty()) return false;
        // Negatives may reach one further, so -2147483648 parses; v stays at most the limit before
        // each multiply, so 64 bits cannot overflow.
        const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
        std::uint64_t v = 0;
        for (char c : s) {
            if (c < '0' || c > '9') return false;
            v = v * 10 + static_cast<std::uint64_t>(c - '0');
            if (v > limit) return false;
        }
        magnitude = static_cast<std::uint32_t>(v);
    }
    // Unsigned negation followed by the cast gives the signed value: -0x10 becomes 0xFFFFFFF0,
    // which reads -16.
    if (negative) magnitude = 0u - magnitude;
    // Two's complement reinterpretation, well defined since C++20.
    value = static_cast<std::int32_t>(magnitude);
    return true;
}

std::int32_t IniInteger(std::string_view text, std::string_view section, std::string_view key,
                        std::int32_t fallback) {
    // Editors that save UTF-8 may start the file with a byte-order mark; it is no part of the
    // first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const auto found = FindValue(text, section, key);
    std::int32_t value;
    return found && ParseInteger(*found, value) ? value : fallback;
}

std::string ReadIniText(const std::string& path, std::string* error) {
    std::string text(MaxIniBytes, '\0');
    std::string why;
    // Nothing there (or a dangling link) is no file to complain of: the defaults, silently.
    struct stat st {};
    // A special file at path makes ReadFilePrefix fail, and its reason reaches error when one is
    // given.
    const bool there = ::stat(path.c_str(), &st) == 0;
    const long n =
        there ? ReadFilePrefix(path, reinterpret_cast<Byte*>(text.data()), text.size(), why) : 0;
    if (n < 0 && error) *error = why;
    // A failed read leaves empty text, for which IniInteger returns every fallback.
    text.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return text;
}

} // namespace ravo
