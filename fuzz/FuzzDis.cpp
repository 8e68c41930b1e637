// ravo-dis on any image, with any entry points and names. Checks: the source assembles, over
// the image's range, to exactly the image; it never needs the last resort of writing the whole
// image as data; the debugger's base and the disassembler's name and number hooks are as they
// were.
//
// Input: bytes 0-1 the origin (little-endian), byte 2 the number of entries (taken modulo 17)
// and two bytes for each, then a byte with the number of names (modulo 9) and three bytes for
// each (address, then a byte whose bit 0 marks it code and whose upper bits pick the name from
// a list of awkward ones), the rest the image, cut where it would pass FFFF.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "debugger/Numbers.h"
#include "debugger/Pdp11dis.h"
#include "tools/ravo-asm/FileAsm.h"
#include "tools/ravo-dis/Dis.h"

namespace ravo::fuzz {
namespace {

// Names ravo-asm takes and names it does not: registers, words that read as numbers,
// mnemonics, characters of symbol files only, a generated label's form.
constexpr const char* NameChoices[] = {"Start", "r3", "face", "mov",  "a.b", "$x",
                                       "L8000", "_",  "sp",   "Loop", "br",  "add1x",
                                       ".end",  "PC", "x$y",  "L0"};

} // namespace
} // namespace ravo::fuzz

using namespace ravo;
using namespace ravo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader in(data, size);
    DisOptions options;
    options.org = in.Word16();
    for (int n = in.Byte8() % 17; n > 0; --n) options.entries.push_back(in.Word16());
    for (int n = in.Byte8() % 9; n > 0; --n) {
        const Word address = in.Word16();
        const Byte pick = in.Byte8();
        options.symbols.push_back(
            {NameChoices[(pick >> 1) % std::size(NameChoices)], address,
             (pick & 1) != 0 ? SymbolKind::Code : SymbolKind::Data});
    }
    std::vector<Byte> image(in.Rest(), in.Rest() + in.RestSize());
    if (image.size() > 0x10000u - options.org) image.resize(0x10000u - options.org);
    if (image.empty()) return -1;

    SetRadix(10);
    const std::string source = DisassembleImage(image, options);
    if (Radix != 10 || DisNameOf || DisNumberText)
        Fail("the debugger's base, the name hook or the number style changed");
    SetRadix(16);
    // The note's own line: the image's text may well hold the same words in an .ascii line.
    if (source.find("\n; the image is written as data:") != std::string::npos)
        Fail("the code did not assemble back and all was written as data");

    AsmOptions check;
    check.range = AsmRange{options.org, static_cast<Word>(options.org + image.size() - 1)};
    const AsmResult r = AssembleText(source, "dis.s", check);
    if (r.errorCount != 0)
        Fail("the source does not assemble: %s", ErrorText(r.errors.front()).c_str());
    if (r.image != image) Fail("the source assembles to other bytes");
    return 0;
}
