/*
 * Converts between 32-bit values and digit text in bases 2 to 16. The word and byte forms are
 * sized by the digit counts that SetRadix keeps beside Radix.
 */
#include "debugger/Numbers.h"

#include <cassert>

namespace ravo {

namespace {

constexpr std::size_t NumWidth = 11;

// The last digits characters of NumToText, without the pad spaces in front.
std::string LastDigits(std::uint32_t value, int digits, char pad) {
    const std::string full = NumToText(value, Radix, pad);
    // Only pad spaces are skipped, and the skip stops at the last character so that zero keeps its
    // '0'. With Radix 16 and 4 digits, 0x1A gives "1A" with a space pad and "001A" with a '0' pad.
    std::size_t first = NumWidth - static_cast<std::size_t>(digits);
    while (first < NumWidth - 1 && static_cast<unsigned char>(full[first]) <= ' ') ++first;
    return full.substr(first);
}

int DigitCount(std::uint32_t value, int base) {
    const std::string full = NumToText(value, base, ' ');
    // The count runs from the first non-space to the end: 0xFFFF in base 10 is "65535", so 5.
    return static_cast<int>(NumWidth - full.find_first_not_of(' '));
}

} // namespace

void SetRadix(int radix) {
    Radix = radix >= 8 && radix <= 16 ? radix : 16;
    ByteDigits = DigitCount(0xFF, Radix);
    WordDigits = DigitCount(0xFFFF, Radix);
}

std::string NumToText(std::uint32_t value, int base, char pad) {
    assert(base >= 2 && base <= 16);
    const auto b = static_cast<std::uint32_t>(base);
    std::string text(NumWidth, pad);
    // Digits go in from the right, and the loop stops when the value runs out, so 0 still writes
    // one '0'.
    for (std::size_t i = NumWidth; i-- > 0;) {
        text[i] = DigitChars[value % b];
        value /= b;
        if (value == 0) break;
    }
    return text;
}

std::string WordToText(Word value, char pad) { return LastDigits(value, WordDigits, pad); }

std::size_t PutWordText(char* out, Word value, char pad) {
    const auto b = static_cast<unsigned>(Radix);
    char digits[16];
    std::size_t n = 0;
    unsigned v = value;
    do {
        // Digits come out lowest first and are copied back in reverse. With Radix 16 and pad '0',
        // 0x2A becomes "002A" with size 4.
        digits[n++] = DigitChars[v % b];
        v /= b;
    } while (v != 0);
    // A word has at most WordDigits digits in Radix; '0' fills up to them, a space not at all.
    std::size_t size = 0;
    if (pad != ' ')
        for (std::size_t i = n; i < static_cast<std::size_t>(WordDigits); ++i) out[size++] = pad;
    while (n > 0) out[size++] = digits[--n];
    return size;
}

std::string ByteToText(Word value, char pad) { return LastDigits(value, ByteDigits, pad); }

int DigitValue(char c) {
    const std::size_t i = DigitChars.find(c);
    if (i == std::string_view::npos) return 16;
    // The lower-case letters sit at 16..21 in DigitChars, so 'c' at index 18 gives 12.
    return static_cast<int>(i < 16 ? i : i - 6);
}

std::int32_t TextToNum(std::string_view text, int base) {
    assert(base >= 2 && base <= 16);
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::uint32_t value = 0; // unsigned, so that a long text wraps instead of overflowing
    for (; i < text.size(); ++i) {
        const int d = DigitValue(text[i]);
        // A non-digit gives 16, which stops the reading in every base.
        if (d >= base) break;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(value);
}

} // namespace ravo
