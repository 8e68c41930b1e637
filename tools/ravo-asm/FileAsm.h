// The file assembler: source files in the debugger's assembler language, plus labels, symbols,
// expressions and directives, turned into a raw memory image and an optional listing.
//
// Each line is [labels] [statement] [; comment]. A label is "name:", a symbol "name = expression";
// the statement is a directive (.radix .org .word .byte .ascii .asciz .even .blkb .blkw
// .include) or an instruction, which the debugger's line assembler reads with its own tables
// and operand forms, every number of it standing for an expression. Two passes: the first lays
// out the addresses, the second, with every label known, produces the bytes.
//
// The line assembler keeps its state in module-level variables (AsmText, BusAddr, ...), and so
// does this assembler while it works: one assembly at a time. Those variables are as they were
// when it returns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debugger/Symbols.h"
#include "machine/Types.h"

namespace ravo {

// An address range, both ends included.
struct AsmRange {
    Word first;
    Word last;
};

struct AsmOptions {
    // The image covers exactly this range, and a byte assembled outside it is an error. Without
    // a range the image runs from the lowest to the highest byte assembled.
    std::optional<AsmRange> range;
    bool listing = false; // make a listing
    bool symbols = false; // list the labels and symbols
};

// One fault of the source. line and column are 1-based; line 0 means the file as a whole.
struct AsmError {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;
};

struct AsmResult {
    // In source order, at most MaxAsmErrorsShown of them; errorCount tells how many there were
    // (up to a limit). Empty on success.
    std::vector<AsmError> errors;
    std::size_t errorCount = 0;
    // On success: the bytes from origin on, 0xFF where nothing was assembled.
    Word origin = 0;
    std::vector<Byte> image;
    std::string listing; // on success, when asked for
    // On success, when asked for: every label and symbol whose value is 0..FFFF, by value and
    // then in source order; labels that an instruction follows are code, other labels data;
    // a symbol is data when an instruction uses it as a memory operand, else a value.
    std::vector<Symbol> symbols;
    // Every file read, as named, the source first, each once: what the result depends on.
    std::vector<std::string> files;
};

inline constexpr std::size_t MaxAsmErrorsShown = 100;

// Assembles the file at path. Included files are found relative to the folder of the file that
// includes them.
AsmResult AssembleFile(const std::string& path, const AsmOptions& options);

// Assembles text as if it were the content of a file called name (which need not exist; files
// it includes are found relative to name's folder).
AsmResult AssembleText(std::string_view text, const std::string& name, const AsmOptions& options);

// "file:line:column: message", or "file: message" for the file as a whole.
std::string ErrorText(const AsmError& error);

} // namespace ravo
