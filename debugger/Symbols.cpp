/*
 * Reads, checks, writes and looks up the names of addresses. A symbol file's text goes through
 * ParseSymbolFile, which refuses the whole file at its first fault. LoadSymbolFolder runs it over
 * each .sym file of a folder, checks any ROM CRC line against RomImageCrcs, and adds what passes
 * to the shared table Names. NameAddress rewrites user.sym and then reloads the folder, so a new
 * name reaches Names only through that reload. ShowNames sets NamesOn together with the
 * disassembler and assembler hooks, and ShownName answers nothing while the switch is off.
 */
#include "debugger/Symbols.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugger/Breakpoints.h"
#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"
#include "machine/Crc32.h"
#include "machine/HostFile.h"

namespace ravo {

namespace {

// Letters are ASCII only. A digit may follow but never start a name.
bool IsNameStartChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '$';
}

bool IsNameChar(char c) { return IsNameStartChar(c) || (c >= '0' && c <= '9'); }

// Lowers ASCII letters only, so case-blind lookups do not depend on the locale that std::tolower
// would consult.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// An empty folder means the current directory.
std::string FolderPath(const std::string& folder, std::string_view name) {
    return (std::filesystem::path(folder.empty() ? "." : folder) / name).string();
}

// Set only through ShowNames, which changes the two hooks along with it.
bool NamesOn = false;

// Read whole or not at all; a read that failed says why, in the file reader's words.
bool ReadText(const std::string& path, std::string& text, std::string& error) {
    // Reads at most SymbolFileMax bytes. Only a missing or failed read gets the prefix; other
    // faults keep the reader's words alone.
    FileFault fault;
    if (ReadWholeFile(path, SymbolFileMax, text, error, &fault)) return true;
    if (fault == FileFault::Missing || fault == FileFault::Failed) error = "cannot read it: " + error;
    return false;
}

// A word of a faulty line as a message quotes it: a line of a million characters is not
// repeated whole.
std::string Quoted(std::string_view text) {
    // A word of 100 characters is shown as its first 40, then ...", then (100 characters).
    constexpr std::size_t Shown = 40;
    if (text.size() <= Shown) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(text.substr(0, Shown)) + "...\" (" + std::to_string(text.size()) +
           " characters)";
}

// Case-blind, so "CODE" and "Code" both give Code. Any other word gives none, which the parser
// turns into a fault.
std::optional<SymbolKind> KindOf(std::string_view word) {
    const std::string lower = Lower(word);
    if (lower == "code") return SymbolKind::Code;
    if (lower == "data") return SymbolKind::Data;
    if (lower == "value") return SymbolKind::Value;
    return std::nullopt;
}

// Data is also the answer for any value outside the three. Each text is one that KindOf reads
// back.
std::string_view KindText(SymbolKind kind) {
    switch (kind) {
    case SymbolKind::Code:
        return "code";
    case SymbolKind::Value:
        return "value";
    case SymbolKind::Data:
        break;
    }
    return "data";
}

// "; rom crc32 XXXXXXXX", eight hexadecimal digits; anything else is a comment like any other.
std::optional<std::uint32_t> RomCrcLine(std::string_view line) {
    // The prefix must match exactly, lower case with single spaces. Blanks around the digits are
    // trimmed.
    if (!line.starts_with(SymbolsRomCrcPrefix)) return std::nullopt;
    const std::string_view digits = Trim(line.substr(SymbolsRomCrcPrefix.size()));
    if (digits.size() != 8) return std::nullopt;
    std::uint32_t crc = 0;
    for (char c : digits) {
        const int d = DigitValue(c);
        // A value of 16 or more is refused, so only hexadecimal digits pass.
        if (d >= 16) return std::nullopt;
        // The most significant digit comes first: "0000001F" builds 0x1F.
        crc = crc << 4 | static_cast<std::uint32_t>(d);
    }
    return crc;
}

// Fills from the right, four bits a digit, so 0x1F gives "0000001F", the form RomCrcLine reads
// back.
std::string Hex8(std::uint32_t v) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4) text[static_cast<std::size_t>(i)] = Digits[v & 15];
    return text;
}

// A name of Names at the start of text for the line assembler; text that reads whole as digits
// of Radix stays a number ("face" in hexadecimal).
bool NameForAssembly(std::string_view text, Word& value, std::size_t& length) {
    // Takes the longest run of name characters, e.g. "loop+2" gives "loop" with length 4.
    if (text.empty() || !IsNameStartChar(text[0])) return false;
    std::size_t n = 1;
    while (n < text.size() && IsNameChar(text[n])) ++n;
    const std::string_view name = text.substr(0, n);
    // With Radix 16, "face" is all digits and stays a number; with a Radix of 10 or less it is
    // looked up as a name.
    if (std::all_of(name.begin(), name.end(), [](char c) { return DigitValue(c) < Radix; }))
        return false;
    const Symbol* s = Names.Find(name);
    if (!s) return false;
    value = s->address;
    length = n;
    return true;
}

// Installed as DisNameOf by ShowNames. The returned pointer lives in Names and lasts only until
// Names next changes.
const char* NameForDisassembly(Word a) {
    const Symbol* s = Names.At(a);
    return s ? s->name.c_str() : nullptr;
}

} // namespace

// Compared in lower case, so "SP" and "Pc" are reserved too.
bool IsReservedName(std::string_view name) {
    static constexpr std::string_view Reserved[] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7",
                                                    "sp", "pc", "psw", "n", "z", "v", "c"};
    const std::string lower = Lower(name);
    return std::find(std::begin(Reserved), std::end(Reserved), lower) != std::end(Reserved);
}

// The checks run in this order, so a long name with a bad character is reported as no name, not as
// too long.
std::string NameFault(std::string_view name) {
    if (name.empty() || !IsNameStartChar(name[0]) ||
        !std::all_of(name.begin(), name.end(), IsNameChar))
        return Quoted(name) + " is no name (a letter, _, . or $ first, then also digits)";
    if (name.size() > SymbolNameMax)
        return Quoted(name) + " is too long for a name (at most " +
               std::to_string(SymbolNameMax) + " characters)";
    if (IsReservedName(name))
        return Quoted(name) + " is no name: it already stands for a register or a flag";
    return {};
}

bool IsSymbolName(std::string_view name) { return NameFault(name).empty(); }

// Drops the ROM CRC and any warnings. A file with reserved-name lines is still accepted without
// them.
std::optional<std::vector<Symbol>> ParseSymbols(std::string_view text, std::string& error) {
    auto file = ParseSymbolFile(text, error);
    if (!file) return std::nullopt;
    return std::move(file->symbols);
}

std::optional<SymbolFile> ParseSymbolFile(std::string_view text, std::string& error,
                                          std::vector<std::string>* warnings) {
    constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
    SymbolFile file;
    std::vector<Symbol>& symbols = file.symbols;
    std::unordered_map<std::string, int> seen; // lower-case name -> line
    int number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Moves past the newline. After a last line without one, pos lands past the end and the
        // loop stops.
        pos = end + 1;
        ++number;
        // Lines ending in CR LF read the same as lines ending in LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Sets error and returns an empty optional, so every fault ends the whole parse.
        const auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(number) + ": " + what;
            return std::nullopt;
        };
        if (number == 1) {
            // The header must match exactly, with no trailing blanks or comment.
            if (line != SymbolsHeader)
                return fail("not a symbol file (the first line must be \"" +
                            std::string(SymbolsHeader) + "\")");
            continue;
        }
        // Tested before comments are stripped, since a CRC line is itself a comment. Repeating the
        // same CRC is allowed.
        if (const auto crc = RomCrcLine(line)) {
            if (file.romCrc && *file.romCrc != *crc)
                return fail("a second ROM CRC, which differs from the first");
            file.romCrc = crc;
            continue;
        }
        // Drops everything from the first ';'. When there is none, find gives npos and the whole
        // line stays.
        const auto fields = Words(line.substr(0, std::min(line.find(';'), line.size())));
        if (fields.empty()) continue;
        if (fields.size() < 2 || fields.size() > 3)
            return fail("expected NAME NUMBER [code, data or value]");
        // Tested before NameFault, which would otherwise make a reserved name a fault of the whole
        // file.
        if (IsReservedName(fields[0])) {
            if (warnings)
                warnings->push_back("line " + std::to_string(number) + ": " +
                                    NameFault(fields[0]) + "; the line is left out");
            continue;
        }
        if (const std::string fault = NameFault(fields[0]); !fault.empty()) return fail(fault);
        const auto address = ParseHexAddress(fields[1]);
        if (!address) return fail(Quoted(fields[1]) + " is no hexadecimal number");
        // Without a third field the kind is Data.
        const auto kind = fields.size() == 3 ? KindOf(fields[2]) : SymbolKind::Data;
        if (!kind) return fail(Quoted(fields[2]) + " where only code, data or value may stand");
        // Duplicates are found in lower case, so "Loop" after "loop" fails and names the first
        // line.
        const auto [it, added] = seen.emplace(Lower(fields[0]), number);
        if (!added)
            return fail(Quoted(fields[0]) + " is already named on line " +
                        std::to_string(it->second));
        symbols.push_back({std::string(fields[0]), *address, *kind});
    }
    if (number == 0) {
        error = "line 1: not a symbol file (it is empty)";
        return std::nullopt;
    }
    return file;
}

std::string SymbolsText(const std::vector<Symbol>& symbols, std::optional<std::uint32_t> romCrc) {
    std::string text(SymbolsHeader);
    text += '\n';
    if (romCrc) text += std::string(SymbolsRomCrcPrefix) + Hex8(*romCrc) + '\n';
    for (const Symbol& s : symbols) {
        // Every symbol gets its kind written, Data included, so the text reads back with the same
        // kinds.
        text += s.name + ' ' + NumToText(s.address, 16, '0').substr(7) + ' ';
        text += KindText(s.kind);
        text += '\n';
    }
    return text;
}

// Fails on either the read or the parse, and error holds that step's words. Reserved-name lines
// are dropped without a word.
std::optional<std::vector<Symbol>> ReadSymbolFile(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadText(path, text, error)) return std::nullopt;
    return ParseSymbols(text, error);
}

// ---------------------------------------------------------------------------------------------

void SymbolTable::Clear() {
    // All three are cleared together, since both maps hold indexes into symbols_.
    symbols_.clear();
    byAddress_.clear();
    byName_.clear();
}

void SymbolTable::Add(const Symbol& s) {
    // A name stands for one address: a name already taken adds nothing, not even a name for its
    // own address, which would show a name that stands for another.
    const std::size_t index = symbols_.size();
    if (!byName_.emplace(Lower(s.name), index).second) return;
    symbols_.push_back(s);
    // A value gets only a name entry, so At never returns one. For an address already named,
    // emplace keeps the first name.
    if (s.kind != SymbolKind::Value) byAddress_.emplace(s.address, index);
}

const Symbol* SymbolTable::At(Word a) const {
    const auto it = byAddress_.find(a);
    return it == byAddress_.end() ? nullptr : &symbols_[it->second];
}

const Symbol* SymbolTable::Find(std::string_view name) const {
    // The query is lowered to match the lower-case keys of byName_.
    const auto it = byName_.find(Lower(name));
    return it == byName_.end() ? nullptr : &symbols_[it->second];
}

// ---------------------------------------------------------------------------------------------

void LoadSymbolFolder(const std::string& folder, std::vector<std::string>& warnings,
                      bool* unreadable) {
    if (unreadable) *unreadable = false;
    Names.Clear();
    std::vector<std::string> files;
    // With the error_code overload, a folder that cannot be opened gives no entries instead of an
    // exception, so Names stays empty.
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string name = entry.path().filename().string();
        // A folder, pipe or device by such a name is reported, never read.
        if (name.size() > 4 && name.ends_with(".sym")) files.push_back(name);
    }
    // False sorts below true, so b.sym, user.sym, a.sym become user.sym, a.sym, b.sym.
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        // user.sym first, the others by name.
        return std::make_pair(a != UserSymbolsFile, a) < std::make_pair(b != UserSymbolsFile, b);
    });
    std::optional<std::vector<std::uint32_t>> romCrcs; // read when a file first asks
    for (const std::string& name : files) {
        std::string error;
        std::string text;
        const std::string path = FolderPath(folder, name);
        // An unreadable file is skipped, and the other files are still read.
        if (!ReadText(path, text, error)) {
            if (unreadable) *unreadable = true;
            warnings.push_back(name + ": " + error);
            continue;
        }
        std::vector<std::string> lineWarnings;
        const auto file = ParseSymbolFile(text, error, &lineWarnings);
        if (!file) {
            warnings.push_back(name + ": " + error);
            continue;
        }
        // A file for another ROM is left out whole, its line warnings included.
        if (file->romCrc) {
            if (!romCrcs) romCrcs = RomImageCrcs(folder);
            if (std::find(romCrcs->begin(), romCrcs->end(), *file->romCrc) == romCrcs->end()) {
                warnings.push_back(name + ": made for another ROM (CRC-32 " +
                                   Hex8(*file->romCrc) + "), its names are left out");
                continue;
            }
        }
        // Line warnings are reported only for files whose names are used.
        for (const std::string& w : lineWarnings) warnings.push_back(name + ": " + w);
        // Add keeps the first, so files earlier in the sort, and lines earlier in a file, win on a
        // shared name or address.
        for (const Symbol& s : file->symbols) Names.Add(s);
    }
}

// Images that are missing or cannot be read are skipped. When none is left, every file with a CRC
// line is left out.
std::vector<std::uint32_t> RomImageCrcs(const std::string& folder) {
    std::vector<std::uint32_t> crcs;
    for (std::string_view image : RomImageFiles) {
        const std::string path = FolderPath(folder, image);
        if (!FileExists(path)) continue;
        std::string bytes, error;
        // No image is larger than the address space; a larger file matches no CRC.
        if (!ReadWholeFile(path, std::size_t{1} << 16, bytes, error)) continue;
        // Seeded with 0 over the file's bytes as read from disk.
        crcs.push_back(Crc32(0, reinterpret_cast<const Byte*>(bytes.data()), bytes.size()));
    }
    return crcs;
}

bool NameAddress(const std::string& folder, const std::string& name, Word a, bool code,
                 std::string& error) {
    // NameFault sets error here; it is empty when the name is valid.
    if (error = NameFault(name); !error.empty()) return false;
    const std::string path = FolderPath(folder, UserSymbolsFile);
    // The file is a person's: their comments and order stay, only the lines of this name or
    // this address go, and the new line comes last.
    std::string text = std::string(SymbolsHeader) + "\n";
    // Without a user.sym the text is only the header and the new line.
    if (FileExists(path)) {
        // A user.sym that fails to parse stops here, before anything is written.
        if (!ReadText(path, text, error) || !ParseSymbols(text, error)) {
            error = std::string(UserSymbolsFile) + ": " + error;
            return false;
        }
        if (!text.ends_with('\n')) text += '\n';
        std::string kept;
        std::istringstream lines(text);
        // Lines are kept exactly as read. Only those whose first word equals name in any case, or
        // whose second word is the address a, are dropped, along with their comments. The header
        // and comment-only lines strip to no words and stay.
        for (std::string line; std::getline(lines, line);) {
            // A line end of CR LF leaves its CR on the address, which would then match nothing.
            std::string_view bare(line);
            if (bare.ends_with('\r')) bare.remove_suffix(1);
            const auto words = Words(bare.substr(0, std::min(bare.find(';'), bare.size())));
            if (words.size() >= 2 && (Lower(words[0]) == Lower(name) ||
                                      ParseHexAddress(words[1]) == std::optional<Word>(a)))
                continue;
            kept += line + "\n";
        }
        text = kept;
    }
    // Written as data unless code is set; the value kind is never written here.
    text += name + " " + NumToText(a, 16, '0').substr(7) + (code ? " code" : " data") + "\n";
    if (!ReplaceFile(path, reinterpret_cast<const Byte*>(text.data()), text.size(), error)) {
        error = std::string(UserSymbolsFile) + ": " + error;
        return false;
    }
    std::vector<std::string> warnings;
    // The reload's warnings are dropped, and the result is true once the file is written.
    LoadSymbolFolder(folder, warnings);
    return true;
}

std::optional<Word> AddressOrName(std::string_view text) {
    // Text that ParseHexAddress accepts is never looked up as a name.
    if (const auto a = ParseHexAddress(text)) return a;
    if (const Symbol* s = Names.Find(text)) return s->address;
    return std::nullopt;
}

std::optional<Word> RadixAddressOrName(std::string_view text) {
    text = Trim(text);
    // Checked before any name lookup, so in hexadecimal "beef" is a number. More than WordDigits
    // digits fall through to the lookup.
    if (!text.empty() && text.size() <= static_cast<std::size_t>(WordDigits) &&
        std::all_of(text.begin(), text.end(), [](char c) { return DigitValue(c) < Radix; })) {
        const std::int32_t v = TextToNum(text, Radix);
        // A number of Radix digits beyond FFFF gives nothing rather than a name.
        if (v >= 0 && v <= 0xFFFF) return static_cast<Word>(v);
        return std::nullopt;
    }
    if (const Symbol* s = Names.Find(text)) return s->address;
    return std::nullopt;
}

void ShowNames(bool on) {
    NamesOn = on;
    // The hooks change with the flag, so the disassembler and the line assembler take names
    // exactly while NamesOn is set.
    DisNameOf = on ? &NameForDisassembly : nullptr;
    AsmReadName = on ? &NameForAssembly : nullptr;
}

bool NamesShown() { return NamesOn; }

const Symbol* ShownName(Word a) { return NamesOn ? Names.At(a) : nullptr; }

std::string AddressColumn(Word a) {
    std::string text = WordToText(a, '0') + ":";
    // The name follows its own colon after the address column, and only while names are shown.
    if (const Symbol* s = ShownName(a)) text += " " + s->name + ":";
    return text;
}

std::string AddressWithName(Word a) {
    // Always hexadecimal, whatever Radix the window uses.
    std::string text = NumToText(a, 16, '0').substr(7);
    if (const Symbol* s = ShownName(a)) text += " (" + s->name + ")";
    return text;
}

} // namespace ravo
