// Searching memory as the debugger sees it: RAM from 0 to RamTop, then the ROM image as loaded
// up to FEFF, whatever the memory map shows; never the I/O page, whose reads have side effects.
// A pattern of bytes is looked for in it, and a narrowing search keeps the RAM addresses whose
// byte changed, stayed, rose, fell or equals a value from one look to the next. Toolkit-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Types.h"

namespace ravo {

// The byte at address as the search sees it: RAM up to RamTop, the ROM image above; none in the
// I/O page (FF00..FFFF).
std::optional<Byte> SearchedByte(Word address);

// What find looks for: bytes, and whether a match must start at an even address (a pattern that
// starts with a word).
struct SearchPattern {
    std::vector<Byte> bytes;
    bool even = false;
};

// A pattern from its words: hexadecimal bytes ("12", "12AB34": pairs of digits), words
// ("w1234": low byte first) and quoted text ("\"HELLO\"", whose blanks the caller keeps in one
// word). Empty with error when a word is none of these.
std::optional<SearchPattern> ParsePattern(const std::vector<std::string_view>& words,
                                          std::string& error);

// The words of a line as find takes them: split at blanks, a quoted text one word with its
// blanks. Empty with error when a quote is not closed.
std::optional<std::vector<std::string_view>> PatternWords(std::string_view text,
                                                          std::string& error);

// The addresses from low to high (inclusive) where the pattern starts, in ascending order; every
// byte of a match lies in what the search sees. Stops counting at limit matches: then count says
// how many there are in all.
struct SearchResult {
    std::vector<Word> addresses; // at most the limit
    std::size_t count = 0;       // every match
};
SearchResult FindPattern(const SearchPattern& pattern, Word low = 0, Word high = 0xFEFF,
                         std::size_t limit = 100);

// A search that goes on: the first match starting at from or above, up to high; past the last
// one it starts again at low. None when the pattern is nowhere in low..high.
std::optional<Word> FindNext(const SearchPattern& pattern, Word from, Word low, Word high);

// The narrowing search.
enum class KeepTest : std::uint8_t { Changed, Unchanged, Increased, Decreased, Equal };

// Takes a copy of RAM; every RAM address is kept.
void SnapMemory();
// Whether a snap has been taken (and its copy is still the size of RAM).
bool SnapTaken();
// Keeps the kept addresses whose byte now passes the test against the byte at the last snap or
// keep (Equal: against value); then the bytes now are the ones the next keep compares with.
// Returns how many are kept.
std::size_t KeepMemory(KeepTest test, Byte value = 0);
// The addresses kept, ascending.
const std::vector<Word>& KeptAddresses();

} // namespace ravo
