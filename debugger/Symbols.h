// Names for addresses: the symbol files (.sym) that ravo-asm writes and a person adds to, the
// table the debugger, the runner and the disassembler look names up in, and the switch that
// puts names into the disassembly.
//
// A symbol file is text: the first line "; ravo symbols 1", then one "NAME NUMBER [KIND]" a
// line, the number in hexadecimal. The kind, in any case, is "code" (the name labels an
// instruction), "data" (it labels something else in memory, and so does a line without a kind)
// or "value" (a constant: typed wherever a number is, never shown in place of an address).
// Blank lines and everything after a ";" are comments, except a line "; rom crc32 XXXXXXXX",
// which ties the file to the ROM image it was made with. A byte-order mark before the first line
// is skipped. A file is checked whole before any of it is used, and written beside the old one
// and renamed over it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "machine/Types.h"

namespace ravo {

inline constexpr std::string_view SymbolsHeader = "; ravo symbols 1";
inline constexpr std::size_t SymbolNameMax = 64;
// The largest symbol file read (8 MiB): room for a line with a name of the longest kind at every
// one of the 65536 addresses, and as much again for comments. A larger file is refused before a
// byte of it is read.
inline constexpr std::size_t SymbolFileMax = std::size_t{8} << 20;
// The file a person's own names go to, which wins over every other file of the folder.
inline constexpr std::string_view UserSymbolsFile = "user.sym";

// The files ravo-asm writes with the image they belong to carry that image's CRC-32 on this line.
inline constexpr std::string_view SymbolsRomCrcPrefix = "; rom crc32 ";
// The ROM images of the run folder whose CRC-32 a symbol file's line is compared with.
inline constexpr std::string_view RomImageFiles[] = {"rom.bin", "romt.bin"};

enum class SymbolKind : std::uint8_t { Data, Code, Value };

struct Symbol {
    std::string name;
    Word address = 0; // the number the name stands for: an address unless kind is Value
    SymbolKind kind = SymbolKind::Data;
    bool Code() const { return kind == SymbolKind::Code; }
};

// A name a symbol file takes: a letter, "_", "." or "$", then also digits, at most
// SymbolNameMax characters, and no word the debugger's fields read otherwise (IsReservedName).
bool IsSymbolName(std::string_view name);
// The words that already mean something where a name is typed, in any case: the registers r0 to
// r7, sp and pc, and psw, n, z, v and c. A name of one of them would be read as the word.
bool IsReservedName(std::string_view name);
// Why name is no symbol name, in words a person can act on; empty when it is one.
std::string NameFault(std::string_view name);

// A symbol file's content: its symbols in file order and the CRC-32 of the ROM image it was
// made with, when it says one.
struct SymbolFile {
    std::vector<Symbol> symbols;
    std::optional<std::uint32_t> romCrc;
};

// The symbols of a file's text. On a fault nothing, and error says "line N: what"; a name given
// twice in one file is a fault. A line whose name is a reserved word is left out with a warning
// ("line N: what") added to warnings, when given; the rest of the file is read.
std::optional<SymbolFile> ParseSymbolFile(std::string_view text, std::string& error,
                                          std::vector<std::string>* warnings = nullptr);
// The same, the symbols alone.
std::optional<std::vector<Symbol>> ParseSymbols(std::string_view text, std::string& error);

// The text of a symbol file with these symbols, in this order, and the ROM's CRC-32 line when
// given.
std::string SymbolsText(const std::vector<Symbol>& symbols,
                        std::optional<std::uint32_t> romCrc = std::nullopt);

// The symbols of the file at path; on failure nothing, with error saying why.
std::optional<std::vector<Symbol>> ReadSymbolFile(const std::string& path, std::string& error);

// Names by address and addresses by name. Names are compared without regard to case, as
// ravo-asm compares them. The first name added for an address is the one shown for it; a name
// stands for the first address it was added with, and a later symbol of that name is dropped.
// A value is found by its name but never shown for an address.
class SymbolTable {
  public:
    void Clear();
    void Add(const Symbol& s);
    bool Empty() const { return symbols_.empty(); }
    // The name shown for a, or null.
    const Symbol* At(Word a) const;
    // The symbol a name stands for, or null.
    const Symbol* Find(std::string_view name) const;
    // Every symbol kept, in the order added.
    const std::vector<Symbol>& All() const { return symbols_; }

  private:
    std::vector<Symbol> symbols_;
    std::unordered_map<Word, std::size_t> byAddress_;
    std::unordered_map<std::string, std::size_t> byName_; // lower case
};

// The names the debugger, the runner and their disassembly use.
inline SymbolTable Names;

// Clears Names and reads every "*.sym" file of folder into it: user.sym first, then the others
// in the order of their names, so that on a shared address user.sym wins, then the first file
// read. A file with a fault is left out whole; one line a fault is added to warnings
// ("file: line N: what", or "file: " and why it could not be read, which also sets *unreadable).
// A file with a ROM CRC line is read only when the folder's rom.bin or romt.bin has that CRC-32
// (as the files are, never the ROM after the debugger's stores); otherwise one warning says so.
// A line with a reserved name is one warning ("file: line N: what") and the rest is read.
void LoadSymbolFolder(const std::string& folder, std::vector<std::string>& warnings,
                      bool* unreadable = nullptr);

// The CRC-32 of each ROM image of folder that can be read, as the session reads them at start.
std::vector<std::uint32_t> RomImageCrcs(const std::string& folder);

// Gives a the name in folder's user.sym (made when missing; a name already there for a, or
// the same name elsewhere, is replaced; comments and the other lines stay as they were), then
// reads the folder again. False, with error, when
// the name is no symbol name or user.sym cannot be read or written; a user.sym with a fault is
// never written over.
bool NameAddress(const std::string& folder, const std::string& name, Word a, bool code,
                 std::string& error);

// The number text stands for: text that reads as a hexadecimal number of up to four digits is
// that number, otherwise a name of Names (of any kind). Nothing when it is neither.
std::optional<Word> AddressOrName(std::string_view text);

// The same for the debug window's fields, whose numbers are in Radix: text of digits of Radix
// (up to WordDigits of them, spaces around) is that number, otherwise a name of Names.
std::optional<Word> RadixAddressOrName(std::string_view text);

// The names switch: while on, the disassembler writes names for operand addresses and the
// listing, the history and the trace show a named instruction's name after its address.
// Off, their text is the plain one, with no name looked up.
void ShowNames(bool on);
bool NamesShown();

// The name shown for a while the switch is on; null while it is off or a has none.
const Symbol* ShownName(Word a);

// The address column of a listing row: the address in Radix and ":", then " NAME:" for a named
// address while names are shown. The history, the trace and the listing all take it.
std::string AddressColumn(Word a);

// An address as the breakpoint and watchpoint lists and the stop line give it: the address in
// hexadecimal, then " (NAME)" while names are shown and a has one.
std::string AddressWithName(Word a);

} // namespace ravo
