/*
 * Reads the small words of an assembler source line. ReadToken sorts a word into a number, a name
 * or a bad word, and WordValue builds the number while capping it just above 16 bits. ReadQuoted
 * resolves escapes through EscapeValue. CommentStart steps over quoted text the same way, so a ";"
 * inside quotes does not start a comment.
 */
#include "tools/ravo-asm/AsmSyntax.h"

#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"

namespace ravo {

namespace {

constexpr std::int64_t WordLimit = 0xFFFF;

// The value of the escape character after a backslash, or -1.
int EscapeValue(char c) {
    switch (c) {
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case '0':
        return 0;
    case '\\':
    case '"':
    case '\'':
        return static_cast<unsigned char>(c);
    default:
        return -1;
    }
}

// The word as a number in base, or -1 when a character is no digit of it or it is too large.
std::int64_t WordValue(std::string_view word, int base, bool& tooLarge) {
    std::int64_t value = 0;
    tooLarge = false;
    for (const char c : word) {
        const int d = DigitValue(c);
        // A character whose digit value is not below base, such as 'g' in base 16, makes the whole
        // word -1 at once.
        if (d >= base) return -1;
        value = value * base + d;
        // Clamping to WordLimit + 1 means value never overflows, however many digits follow. For
        // example, hex "FFFFF" becomes 0x10000 after its fifth digit and stays flagged as too
        // large.
        if (value > WordLimit) { // keep it just above the limit, however long the number
            tooLarge = true;
            value = WordLimit + 1;
        }
    }
    return value;
}

} // namespace

std::size_t WordLength(std::string_view text, std::size_t pos) {
    std::size_t n = 0;
    while (pos + n < text.size() && IsNameChar(text[pos + n])) ++n;
    return n;
}

std::string LowerName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool IsRegisterName(std::string_view name) {
    const std::string lower = LowerName(name);
    for (const RegisterRow& row : RegisterTable)
        if (row.Name == lower) return true;
    return false;
}

bool ReadsAsNumber(std::string_view word) {
    for (const char c : word)
        if (DigitValue(c) >= 16) return false;
    return !word.empty();
}

std::size_t CommentStart(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ';') return i;
        if (c == '"') { // to the closing quote, over escaped characters
            ++i;
            while (i < line.size() && line[i] != '"') i += line[i] == '\\' ? 2 : 1;
            ++i;
        } else if (c == '\'') { // one character, perhaps escaped, and the closing quote
            // 'x' takes 2 characters to reach the closing quote and '\n' takes 3; the closing
            // quote is then taken only if it is really there.
            i += i + 1 < line.size() && line[i + 1] == '\\' ? 3 : 2;
            if (i < line.size() && line[i] == '\'') ++i;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

Token ReadToken(std::string_view text, std::size_t pos, int radix) {
    Token t;
    const std::size_t n = WordLength(text, pos);
    const std::string_view word = text.substr(pos, n);
    t.length = n;
    bool tooLarge = false;
    // A trailing point forces decimal whatever the radix. "10." is 10 with length 3, point
    // included.
    if (IsDecimalDigit(word[0]) && pos + n < text.size() && text[pos + n] == '.') {
        t.length = n + 1;
        t.value = WordValue(word, 10, tooLarge);
        if (t.value < 0) t.error = "'" + std::string(word) + ".' is not a decimal number";
    } else {
        t.value = WordValue(word, radix, tooLarge);
        // In radix 16 "beef" is the number 0xBEEF but "bx" is a name. A failed word that starts
        // with a digit, like "1x", is Bad instead.
        if (t.value < 0 && !IsDecimalDigit(word[0])) {
            t.kind = Token::Name;
            return t;
        }
        if (t.value < 0)
            t.error =
                "'" + std::string(word) + "' is not a number in base " + std::to_string(radix);
    }
    // The range error is given only when every digit was valid, so a bad digit's message wins.
    if (t.error.empty() && tooLarge)
        t.error =
            "the number '" + std::string(text.substr(pos, t.length)) + "' does not fit in 16 bits";
    t.kind = t.error.empty() ? Token::Number : Token::Bad;
    return t;
}

Quoted ReadQuoted(std::string_view text, std::size_t pos) {
    Quoted q;
    const char quote = text[pos];
    std::size_t i = pos + 1;
    while (i < text.size() && text[i] != quote) {
        if (text[i] != '\\') {
            q.bytes += text[i++];
            continue;
        }
        // A backslash as the last character counts as an unknown escape, and end is left on the
        // backslash.
        const int value = i + 1 < text.size() ? EscapeValue(text[i + 1]) : -1;
        if (value < 0) {
            q.end = i;
            q.error = "unknown escape (use \\n \\r \\t \\0 \\\\ \\\" \\')";
            return q;
        }
        q.bytes += static_cast<char>(value);
        i += 2;
    }
    if (i >= text.size()) {
        // Without a closing quote, end points back at the opening quote.
        q.end = pos;
        q.error = quote == '"' ? "text without its closing quote"
                               : "character constant without its closing quote";
        return q;
    }
    q.ok = true;
    q.end = i + 1;
    return q;
}

} // namespace ravo
