// The file assembler on any text, with and without an output range and a listing. Checks:
// every error names a file the assembler was given or found, and a line and column inside it;
// success means no errors, and the image covers exactly the range asked for (or stays inside
// the address space); the line assembler's state is as it was afterwards; and a text that
// assembles gives the same result a second time.
//
// The text is main.s of a scratch folder that also holds a few files to include. Inputs with
// a "/" are refused, so that no include can name a file outside that folder.
//
// Input: byte 0 flags (bit 0 a listing, bit 1 a range), bytes 1-4 the range's ends
// (little-endian words, taken in order), the rest the source text.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"
#include "machine/Def.h"
#include "tools/ravo-asm/FileAsm.h"

namespace ravo::fuzz {
namespace {

// What the scratch folder holds for inputs to include.
constexpr std::pair<std::string_view, std::string_view> IncludeFiles[] = {
    {"defs.s", "; symbols\ncount = 200\nstack = 1000\nMsg: .asciz \"hi\"\n        .even\n"},
    {"code.s", "        .radix 8\nsub1:   mov #377,r0\n        rts pc\n        .word sub1, .-2\n"},
    {"self.s", "        .include \"self.s\"\n"},
    {"both.s", "        .include \"defs.s\"\n        .include \"code.s\"\n"},
};

// The lines of text as the assembler counts them (a final line without a newline counts, a
// carriage return before the newline does not belong to the line).
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view row = text.substr(from, end - from);
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        lines.push_back(row);
        from = end + 1;
    }
    return lines;
}

void CheckErrors(const AsmResult& r, const std::string& mainPath, std::string_view text,
                 const ScratchFolder& folder) {
    if (r.errors.size() > MaxAsmErrorsShown) Fail("%zu errors shown", r.errors.size());
    if (r.errorCount < r.errors.size())
        Fail("error count %zu below the %zu shown", r.errorCount, r.errors.size());
    if (r.errorCount != 0 && r.errors.empty()) Fail("%zu errors, none shown", r.errorCount);
    const std::vector<std::string_view> lines = Lines(text);
    for (const AsmError& e : r.errors) {
        const std::string where = ErrorText(e);
        if (e.line < 0 || e.column < 0 || (e.line == 0) != (e.column == 0))
            Fail("error at a bad position: %s", where.c_str());
        if (e.file == mainPath) {
            if (e.line > static_cast<int>(lines.size()))
                Fail("error beyond the last line (%zu): %s", lines.size(), where.c_str());
            if (e.line > 0 && e.column > static_cast<int>(lines[e.line - 1].size()) + 1)
                Fail("error beyond the end of its line: %s", where.c_str());
        } else if (std::filesystem::path(e.file).parent_path() != folder.Path()) {
            Fail("error in a file outside the scratch folder: %s", where.c_str());
        }
    }
}

void CheckImage(const AsmResult& r, const AsmOptions& options) {
    if (!r.errors.empty() || r.errorCount != 0) {
        if (!r.image.empty() || !r.listing.empty()) Fail("output despite errors");
        return;
    }
    if (options.range) {
        const std::size_t size = options.range->last - options.range->first + 1u;
        if (r.origin != options.range->first || r.image.size() != size)
            Fail("image of %zu bytes at %04X for the range %04X:%04X", r.image.size(), r.origin,
                 options.range->first, options.range->last);
    } else if (r.origin + r.image.size() > 0x10000) {
        Fail("image of %zu bytes at %04X runs past FFFF", r.image.size(), r.origin);
    }
    if (options.listing && r.listing.empty()) Fail("no listing");
}

bool SameResult(const AsmResult& a, const AsmResult& b) {
    if (a.errorCount != b.errorCount || a.errors.size() != b.errors.size()) return false;
    for (std::size_t i = 0; i < a.errors.size(); ++i)
        if (ErrorText(a.errors[i]) != ErrorText(b.errors[i])) return false;
    return a.origin == b.origin && a.image == b.image && a.listing == b.listing &&
           a.files == b.files;
}

} // namespace
} // namespace ravo::fuzz

using namespace ravo;
using namespace ravo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder folder;
    [[maybe_unused]] static const bool filled = [] {
        for (const auto& [name, text] : IncludeFiles) folder.Write(name, text);
        return true;
    }();
    static const std::string mainPath = folder.File("main.s");

    InputReader in(data, size);
    const Byte flags = in.Byte8();
    Word first = in.Word16(), last = in.Word16();
    const std::string_view text(reinterpret_cast<const char*>(in.Rest()), in.RestSize());
    if (text.find('/') != std::string_view::npos) return -1; // not into the corpus either

    AsmOptions options;
    options.listing = flags & 1;
    if (flags & 2) options.range = AsmRange{std::min(first, last), std::max(first, last)};

    // The line assembler's state, which the file assembler borrows and must give back.
    SetRadix(16);
    BusAddr = 0x1234;
    SetAsmText("mov r0,r1");
    const AsmResult r = AssembleText(text, mainPath, options);
    if (Radix != 16 || BusAddr != 0x1234 || AsmText != "mov r0,r1" || AsmReadNumber || AsmNameEnds)
        Fail("the line assembler's state changed");

    CheckErrors(r, mainPath, text, folder);
    CheckImage(r, options);
    if (r.errorCount == 0 && !SameResult(r, AssembleText(text, mainPath, options)))
        Fail("the same text assembled differently the second time");
    return 0;
}
