// Names for addresses: the symbol files (.sym) that ravo-asm writes and a person adds to, the
// table the debugger, the runner and the disassembler look names up in, and the switch that
// puts names into the disassembly.
//
// A symbol file is text: the first line "; ravo symbols 1", then one "NAME ADDRESS [code]" a
// line, the address in hexadecimal, "code" marking a name that labels an instruction. Blank
// lines and everything after a ";" are comments. A file is checked whole before any of it is
// used, and written beside the old one and renamed over it.
#pragma once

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

struct Symbol {
    std::string name;
    Word address = 0;
    bool code = false; // labels an instruction
};

// A name a symbol file takes: a letter, "_", "." or "$", then also digits, at most
// SymbolNameMax characters.
bool IsSymbolName(std::string_view name);

// The symbols of a file's text, in file order. On a fault nothing, and error says
// "line N: what"; a name given twice in one file is a fault.
std::optional<std::vector<Symbol>> ParseSymbols(std::string_view text, std::string& error);

// The text of a symbol file with these symbols, in this order.
std::string SymbolsText(const std::vector<Symbol>& symbols);

// The symbols of the file at path; on failure nothing, with error saying why.
std::optional<std::vector<Symbol>> ReadSymbolFile(const std::string& path, std::string& error);

// Names by address and addresses by name. Names are compared without regard to case, as
// ravo-asm compares them. The first name added for an address is the one shown for it; a name
// stands for the first address it was added with, and a later symbol of that name is dropped.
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
void LoadSymbolFolder(const std::string& folder, std::vector<std::string>& warnings,
                      bool* unreadable = nullptr);

// Gives a the name in folder's user.sym (made when missing; a name already there for a, or
// the same name elsewhere, is replaced; comments and the other lines stay as they were), then
// reads the folder again. False, with error, when
// the name is no symbol name or user.sym cannot be read or written; a user.sym with a fault is
// never written over.
bool NameAddress(const std::string& folder, const std::string& name, Word a, bool code,
                 std::string& error);

// The address text stands for: text that reads as a hexadecimal number of up to four digits is
// that number, otherwise a name of Names. Nothing when it is neither.
std::optional<Word> AddressOrName(std::string_view text);

// The same for the debug window's fields, whose numbers are in Radix: text of digits of Radix
// (up to WordDigits of them, spaces around) is that number, otherwise a name of Names.
std::optional<Word> RadixAddressOrName(std::string_view text);

// The names switch: while on, the disassembler writes names for operand addresses and the
// listing, the history and the trace show a named instruction's name in place of its address.
// Off, their text is the plain one, with no name looked up.
void ShowNames(bool on);
bool NamesShown();

// The name shown for a while the switch is on; null while it is off or a has none.
const Symbol* ShownName(Word a);

// The address column of a listing row: "NAME:" for a named address while names are shown,
// otherwise the address in Radix and ":".
std::string AddressColumn(Word a);

} // namespace ravo
