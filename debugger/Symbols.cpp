#include "debugger/Symbols.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "debugger/Breakpoints.h"
#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"
#include "machine/HostFile.h"

namespace ravo {

namespace {

bool IsNameStartChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '$';
}

bool IsNameChar(char c) { return IsNameStartChar(c) || (c >= '0' && c <= '9'); }

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string FolderPath(const std::string& folder, std::string_view name) {
    return (std::filesystem::path(folder.empty() ? "." : folder) / name).string();
}

bool NamesOn = false;

// Read whole or not at all; a read that failed says why, in the file reader's words.
bool ReadText(const std::string& path, std::string& text, std::string& error) {
    FileFault fault;
    if (ReadWholeFile(path, SymbolFileMax, text, error, &fault)) return true;
    if (fault == FileFault::Missing || fault == FileFault::Failed) error = "cannot read it: " + error;
    return false;
}

// A word of a faulty line as a message quotes it: a line of a million characters is not
// repeated whole.
std::string Quoted(std::string_view text) {
    constexpr std::size_t Shown = 40;
    if (text.size() <= Shown) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(text.substr(0, Shown)) + "...\" (" + std::to_string(text.size()) +
           " characters)";
}

const char* NameForDisassembly(Word a) {
    const Symbol* s = Names.At(a);
    return s ? s->name.c_str() : nullptr;
}

} // namespace

bool IsSymbolName(std::string_view name) {
    if (name.empty() || name.size() > SymbolNameMax || !IsNameStartChar(name[0])) return false;
    return std::all_of(name.begin(), name.end(), IsNameChar);
}

std::optional<std::vector<Symbol>> ParseSymbols(std::string_view text, std::string& error) {
    std::vector<Symbol> symbols;
    std::unordered_map<std::string, int> seen; // lower-case name -> line
    int number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(number) + ": " + what;
            return std::nullopt;
        };
        if (number == 1) {
            if (line != SymbolsHeader)
                return fail("not a symbol file (the first line must be \"" +
                            std::string(SymbolsHeader) + "\")");
            continue;
        }
        const auto fields = Words(line.substr(0, std::min(line.find(';'), line.size())));
        if (fields.empty()) continue;
        if (fields.size() < 2 || fields.size() > 3) return fail("expected NAME ADDRESS [code]");
        if (!IsSymbolName(fields[0])) return fail(Quoted(fields[0]) + " is no name");
        const auto address = ParseHexAddress(fields[1]);
        if (!address) return fail(Quoted(fields[1]) + " is no hexadecimal address");
        if (fields.size() == 3 && fields[2] != "code")
            return fail(Quoted(fields[2]) + " where only \"code\" may stand");
        const auto [it, added] = seen.emplace(Lower(fields[0]), number);
        if (!added)
            return fail(Quoted(fields[0]) + " is already named on line " +
                        std::to_string(it->second));
        symbols.push_back({std::string(fields[0]), *address, fields.size() == 3});
    }
    if (number == 0) {
        error = "line 1: not a symbol file (it is empty)";
        return std::nullopt;
    }
    return symbols;
}

std::string SymbolsText(const std::vector<Symbol>& symbols) {
    std::string text(SymbolsHeader);
    text += '\n';
    for (const Symbol& s : symbols) {
        text += s.name + ' ' + NumToText(s.address, 16, '0').substr(7);
        if (s.code) text += " code";
        text += '\n';
    }
    return text;
}

std::optional<std::vector<Symbol>> ReadSymbolFile(const std::string& path, std::string& error) {
    std::string text;
    if (!ReadText(path, text, error)) return std::nullopt;
    return ParseSymbols(text, error);
}

// ---------------------------------------------------------------------------------------------

void SymbolTable::Clear() {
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
    byAddress_.emplace(s.address, index);
}

const Symbol* SymbolTable::At(Word a) const {
    const auto it = byAddress_.find(a);
    return it == byAddress_.end() ? nullptr : &symbols_[it->second];
}

const Symbol* SymbolTable::Find(std::string_view name) const {
    const auto it = byName_.find(Lower(name));
    return it == byName_.end() ? nullptr : &symbols_[it->second];
}

// ---------------------------------------------------------------------------------------------

void LoadSymbolFolder(const std::string& folder, std::vector<std::string>& warnings,
                      bool* unreadable) {
    if (unreadable) *unreadable = false;
    Names.Clear();
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
        const std::string name = entry.path().filename().string();
        // A folder, pipe or device by such a name is reported, never read.
        if (name.size() > 4 && name.ends_with(".sym")) files.push_back(name);
    }
    std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        // user.sym first, the others by name.
        return std::make_pair(a != UserSymbolsFile, a) < std::make_pair(b != UserSymbolsFile, b);
    });
    for (const std::string& name : files) {
        std::string error;
        std::string text;
        const std::string path = FolderPath(folder, name);
        if (!ReadText(path, text, error)) {
            if (unreadable) *unreadable = true;
            warnings.push_back(name + ": " + error);
            continue;
        }
        const auto symbols = ParseSymbols(text, error);
        if (!symbols) {
            warnings.push_back(name + ": " + error);
            continue;
        }
        for (const Symbol& s : *symbols) Names.Add(s);
    }
}

bool NameAddress(const std::string& folder, const std::string& name, Word a, bool code,
                 std::string& error) {
    if (!IsSymbolName(name)) {
        error = Quoted(name) + " is no name (a letter, _, . or $ first, then also digits)";
        return false;
    }
    const std::string path = FolderPath(folder, UserSymbolsFile);
    // The file is a person's: their comments and order stay, only the lines of this name or
    // this address go, and the new line comes last.
    std::string text = std::string(SymbolsHeader) + "\n";
    if (FileExists(path)) {
        if (!ReadText(path, text, error) || !ParseSymbols(text, error)) {
            error = std::string(UserSymbolsFile) + ": " + error;
            return false;
        }
        if (!text.ends_with('\n')) text += '\n';
        std::string kept;
        std::istringstream lines(text);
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
    text += name + " " + NumToText(a, 16, '0').substr(7) + (code ? " code" : "") + "\n";
    if (!ReplaceFile(path, reinterpret_cast<const Byte*>(text.data()), text.size(), error)) {
        error = std::string(UserSymbolsFile) + ": " + error;
        return false;
    }
    std::vector<std::string> warnings;
    LoadSymbolFolder(folder, warnings);
    return true;
}

std::optional<Word> AddressOrName(std::string_view text) {
    if (const auto a = ParseHexAddress(text)) return a;
    if (const Symbol* s = Names.Find(text)) return s->address;
    return std::nullopt;
}

std::optional<Word> RadixAddressOrName(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.size() <= static_cast<std::size_t>(WordDigits) &&
        std::all_of(text.begin(), text.end(), [](char c) { return DigitValue(c) < Radix; })) {
        const std::int32_t v = TextToNum(text, Radix);
        if (v >= 0 && v <= 0xFFFF) return static_cast<Word>(v);
        return std::nullopt;
    }
    if (const Symbol* s = Names.Find(text)) return s->address;
    return std::nullopt;
}

void ShowNames(bool on) {
    NamesOn = on;
    DisNameOf = on ? &NameForDisassembly : nullptr;
}

bool NamesShown() { return NamesOn; }

const Symbol* ShownName(Word a) { return NamesOn ? Names.At(a) : nullptr; }

std::string AddressColumn(Word a) {
    if (const Symbol* s = ShownName(a)) return s->name + ":";
    return WordToText(a, '0') + ":";
}

} // namespace ravo
