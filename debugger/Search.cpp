/*
 * Reads memory through SearchedByte, which shows RAM up to RamTop and the ROM image from RomBase
 * up to SearchEnd, and builds two searches on it. A typed line goes through PatternWords into
 * words and ParsePattern into bytes, then FindPattern scans for them and FindNext wraps a scan
 * around. The narrowing search shares Looked and KeptList: SnapMemory must come first, then each
 * KeepMemory filters KeptList in place and refreshes Looked for the addresses it keeps.
 */
#include "debugger/Search.h"

#include <cctype>

#include "debugger/Breakpoints.h"
#include "machine/Def.h"

namespace ravo {

namespace {

// Both SearchedByte and FindPattern stop here, so a pattern of 3 bytes can start at FEFD at the
// latest.
constexpr Word SearchEnd = 0xFEFF; // the I/O page starts above

// Indexed by address. KeepMemory refreshes only kept addresses, so a dropped address keeps the
// byte it had when it was dropped.
std::vector<Byte> Looked;     // RAM at the last snap or keep
// Stays ascending: SnapMemory fills it in address order and KeepMemory only removes entries.
std::vector<Word> KeptList;   // the addresses kept since the snap

// Gives 0..15 for a hexadecimal digit in either case and -1 for anything else. The cast to
// unsigned char keeps toupper defined for chars above 127.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// An address in neither range gives none, so no match can run across it.
std::optional<Byte> SearchedByte(Word address) {
    if (address <= RamTop) return Ram[address];
    if (address >= RomBase && address <= SearchEnd) return Rom[address - RomBase];
    return std::nullopt;
}

// Words are taken in order and their bytes appended. For example, "w1234" then "AB" gives 34 12 AB
// with even set, while "AB" then "w1234" gives AB 34 12 with even left false, since only a word at
// the very start sets it.
std::optional<SearchPattern> ParsePattern(const std::vector<std::string_view>& words,
                                          std::string& error) {
    SearchPattern p;
    for (const std::string_view w : words) {
        if (w.size() >= 2 && w.front() == '"' && w.back() == '"') {
            if (w.size() == 2) {
                error = "empty text: " + std::string(w);
                return std::nullopt;
            }
            for (const char c : w.substr(1, w.size() - 2)) p.bytes.push_back(static_cast<Byte>(c));
            continue;
        }
        // A lone "w" is not taken here; it falls to the hexadecimal test below and fails there.
        if (w.size() >= 2 && (w.front() == 'w' || w.front() == 'W')) {
            const auto value = ParseHexAddress(w.substr(1));
            if (!value) {
                error = "not a word wXXXX: \"" + std::string(w) + "\"";
                return std::nullopt;
            }
            if (p.bytes.empty()) p.even = true;
            p.bytes.push_back(static_cast<Byte>(*value & 0xFF));
            p.bytes.push_back(static_cast<Byte>(*value >> 8));
            continue;
        }
        // An odd count such as "ABC" fails here, so no byte is ever made from a single digit.
        bool hex = !w.empty() && w.size() % 2 == 0;
        for (const char c : w) hex = hex && HexDigit(c) >= 0;
        if (!hex) {
            error = "not bytes (pairs of hexadecimal digits), wWORD or \"TEXT\": \"" +
                    std::string(w) + "\"";
            return std::nullopt;
        }
        // Each pair, e.g. "1F", becomes 1*16+15 = 31. The test above made both HexDigit calls
        // non-negative.
        for (std::size_t i = 0; i < w.size(); i += 2)
            p.bytes.push_back(static_cast<Byte>(HexDigit(w[i]) * 16 + HexDigit(w[i + 1])));
    }
    // Also reached when the word list is empty.
    if (p.bytes.empty()) {
        error = "nothing to find";
        return std::nullopt;
    }
    return p;
}

// Splits at spaces and tabs only. A word that starts with a quote runs to the next quote
// inclusive, so "A B"x gives "A B" (quotes kept) and then x as two words. The views point into
// text, which must outlive them.
std::optional<std::vector<std::string_view>> PatternWords(std::string_view text,
                                                          std::string& error) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        if (i >= text.size()) break;
        std::size_t end = i;
        if (text[i] == '"') {
            end = text.find('"', i + 1);
            if (end == std::string_view::npos) {
                error = "the text has no closing quote";
                return std::nullopt;
            }
            // Steps past the closing quote, so the quote stays in the word for ParsePattern to
            // recognise.
            ++end;
        } else {
            while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
        }
        words.push_back(text.substr(i, end - i));
        i = end;
    }
    return words;
}

// The second scan runs only when from..high finds nothing or from lies outside low..high. For
// example, from 10 in 0..FF with a single match at 5 returns 5.
std::optional<Word> FindNext(const SearchPattern& pattern, Word from, Word low, Word high) {
    if (from >= low && from <= high)
        if (const SearchResult r = FindPattern(pattern, from, high, 1); !r.addresses.empty())
            return r.addresses.front();
    const SearchResult r = FindPattern(pattern, low, high, 1);
    if (r.addresses.empty()) return std::nullopt;
    return r.addresses.front();
}

// Tries each start in turn, skips odd starts for an even pattern, and compares byte by byte
// through SearchedByte. A start whose last byte would pass SearchEnd is not tried. a is wider than
// Word, so a+n-1 never wraps to 0. Counting goes on after limit is reached, so count is the full
// total.
SearchResult FindPattern(const SearchPattern& pattern, Word low, Word high, std::size_t limit) {
    SearchResult r;
    const std::size_t n = pattern.bytes.size();
    // An empty pattern would match everywhere; it gives no match instead.
    if (n == 0) return r;
    for (unsigned a = low; a <= high && a + n - 1 <= SearchEnd; ++a) {
        if (pattern.even && (a & 1u)) continue;
        std::size_t i = 0;
        for (; i < n; ++i) {
            const auto b = SearchedByte(static_cast<Word>(a + i));
            if (!b || *b != pattern.bytes[i]) break;
        }
        if (i < n) continue;
        if (r.addresses.size() < limit) r.addresses.push_back(static_cast<Word>(a));
        ++r.count;
    }
    return r;
}

// Refills the kept list with every RAM address, so any earlier narrowing is thrown away.
void SnapMemory() {
    Looked.assign(Ram, Ram + RamTop + 1);
    KeptList.clear();
    for (unsigned a = 0; a <= RamTop; ++a) KeptList.push_back(static_cast<Word>(a));
}

bool SnapTaken() { return !Looked.empty() && Looked.size() == RamTop + 1u; }

// Compares each kept byte now with its byte in Looked as unsigned values, so a byte going from FF
// to 01 counts as Decreased. Passing addresses are moved to the front in the same pass, which
// keeps the list ascending. Without a snap nothing changes and 0 is returned.
std::size_t KeepMemory(KeepTest test, Byte value) {
    if (!SnapTaken()) return 0;
    std::size_t kept = 0;
    for (const Word a : KeptList) {
        const Byte was = Looked[a];
        const Byte now = Ram[a];
        bool pass = false;
        switch (test) {
        case KeepTest::Changed: pass = now != was; break;
        case KeepTest::Unchanged: pass = now == was; break;
        case KeepTest::Increased: pass = now > was; break;
        case KeepTest::Decreased: pass = now < was; break;
        // Equal looks only at the byte now, not at the earlier one.
        case KeepTest::Equal: pass = now == value; break;
        }
        if (pass) KeptList[kept++] = a;
    }
    KeptList.resize(kept);
    for (const Word a : KeptList) Looked[a] = Ram[a];
    return kept;
}

const std::vector<Word>& KeptAddresses() { return KeptList; }

} // namespace ravo
