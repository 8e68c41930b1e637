// The command line of ravo-asm: arguments, messages and the files it writes.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tools/ravo-asm/FileAsm.h"

namespace ravo {

struct AsmToolOptions {
    std::string source;
    std::string image;   // empty: no image
    std::string listing; // empty: no listing; "-": standard output
    std::string depfile; // empty: none; needs an image
    std::string symbols; // empty: no symbol file
    std::optional<AsmRange> range;
    bool version = false; // --version: print the version, assemble nothing
};

// Parses the arguments (without the program name). On failure returns nothing and sets error;
// "-h" or "--help" sets help instead; "--version" returns options with version set alone.
std::optional<AsmToolOptions> ParseAsmArgs(const std::vector<std::string>& args, std::string& error,
                                           bool& help);

// "FIRST:LAST", two hexadecimal addresses of up to four digits, FIRST not above LAST.
std::optional<AsmRange> ParseRange(const std::string& text);

std::string AsmUsageText();

// A dependency file in the form make and ninja read: "target: file file ...", with the
// characters those tools treat specially escaped.
std::string DepfileText(const std::string& target, const std::vector<std::string>& files);

// The whole program: returns the exit status, 0 on success, 1 when the source has errors or a
// file cannot be read or written, 2 for bad arguments. Errors go to err; on any error no output
// file is written, and one that exists is left as it was.
int AsmToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace ravo
