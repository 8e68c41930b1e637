// The debugger's numbers: text in its one number base, Radix, and back. Every address, word,
// byte, target and operand number that the debugger shows or reads passes through here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "machine/Types.h"

namespace ravo {

// Output uses the first 16 (digits above 9 are always upper case); input also takes the
// lower-case letters.
inline constexpr std::string_view DigitChars = "0123456789ABCDEFabcdef";

// The debugger's number base, 8 to 16, and the digit counts of 255 and 65535 in it, which size
// every column and edit field. Change them only together, through SetRadix.
inline int Radix = 16;
inline int ByteDigits = 2;
inline int WordDigits = 4;

// Sets Radix and the two digit counts. A base outside 8..16 gives 16.
void SetRadix(int radix);

// value in base (2..16), right-aligned in exactly 11 characters, the rest filled with pad
// ('0' or a space). Eleven places hold every 32-bit value in base 8 and above.
std::string NumToText(std::uint32_t value, int base, char pad);

// A word in Radix: with pad '0' exactly WordDigits digits, with a space no leading zeros.
std::string WordToText(Word value, char pad);

// The same written at out without allocating: the count of characters (at most 16).
std::size_t PutWordText(char* out, Word value, char pad);

// The same at ByteDigits; a value above 255 shows only its last ByteDigits digits.
std::string ByteToText(Word value, char pad);

// 0..15 for "0".."9", "A".."F" and "a".."f"; 16, a digit in no base, for anything else.
int DigitValue(char c);

// The number at the start of text after any spaces, read in base (2..16) up to the first
// character that is no digit of it; 0 when there is none. No sign; 32-bit wrap-around.
std::int32_t TextToNum(std::string_view text, int base);

} // namespace ravo
