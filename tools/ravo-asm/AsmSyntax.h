// The small words of the file assembler's language: names, number literals, quoted text and
// comments. Positions are 0-based indexes into a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ravo {

constexpr bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsNameStart(char c) { return IsLetter(c) || c == '_'; }
constexpr bool IsNameChar(char c) { return IsNameStart(c) || IsDecimalDigit(c); }

// The length of the run of name characters (letters, digits, "_") at pos.
std::size_t WordLength(std::string_view text, std::size_t pos);

// Names are compared without regard to case, like mnemonics and register names.
std::string LowerName(std::string_view name);

// A register name of the line assembler (r0..r7, sp, pc), in any case.
bool IsRegisterName(std::string_view name);

// Only the characters 0-9 and a-f in either case: a word that reads as a number in base 16,
// and so in every base a source may use. Such a word can never name a label or symbol.
bool ReadsAsNumber(std::string_view word);

// The position of the ";" that starts the line's comment, or npos. A ";" inside quoted text or
// a character constant belongs to it.
std::size_t CommentStart(std::string_view line);

// A word at pos (text[pos] a letter, digit or "_") and what it is. A word that begins with a
// digit is a number: its digits in radix, or in decimal when a "." follows it at once. A word
// that begins with a letter is a number when all its characters are digits of radix, otherwise
// a name. Numbers must fit in 16 bits.
struct Token {
    enum Kind { Number, Name, Bad } kind = Bad;
    std::int64_t value = 0; // Number
    std::size_t length = 0; // characters taken, with a decimal point
    std::string error;      // Bad
};
Token ReadToken(std::string_view text, std::size_t pos, int radix);

// Quoted text at pos, where text[pos] is quote (a double quote for strings, a single one for
// character constants), up to the closing quote, with the escapes \n \r \t \0 \\ \" \'.
struct Quoted {
    bool ok = false;
    std::string bytes;   // the characters, escapes resolved
    std::size_t end = 0; // just past the closing quote (ok), or where the fault is
    std::string error;
};
Quoted ReadQuoted(std::string_view text, std::size_t pos);

} // namespace ravo
