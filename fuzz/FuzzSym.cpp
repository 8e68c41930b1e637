// The symbol file reader on any text, as a ".sym" file:
// - a text that parses writes back (SymbolsText) to a text that parses to the same symbols and
//   ROM CRC, and writes back to itself;
// - the same text with CR LF line ends parses the same;
// - a refusal names a line of the text, and its message stays short whatever the text holds;
// - the file read from disk (capped, read whole) gives what the text gives.
//
// Input: the text of the file.
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "debugger/Symbols.h"

namespace ravo::fuzz {
namespace {

bool Same(const std::vector<Symbol>& a, const std::vector<Symbol>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].name != b[i].name || a[i].address != b[i].address || a[i].kind != b[i].kind)
            return false;
    return true;
}

} // namespace
} // namespace ravo::fuzz

using namespace ravo;
using namespace ravo::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder folder;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto symbols = ParseSymbols(text, error);
    if (!symbols) {
        if (!error.starts_with("line ")) Fail("a refusal without its line: %s", error.c_str());
        const int line = std::stoi(error.substr(5));
        std::size_t lines = 1;
        for (char c : text) lines += c == '\n';
        if (line < 1 || static_cast<std::size_t>(line) > lines)
            Fail("line %d of a text of %zu lines", line, lines);
        if (error.size() > 400) Fail("a message of %zu characters", error.size());
    } else {
        // The ROM's CRC line comes back with the symbols.
        std::string fileError;
        const auto file = ParseSymbolFile(text, fileError);
        if (!file || !Same(file->symbols, *symbols)) Fail("the file reads other symbols");
        const std::string written = SymbolsText(*symbols, file->romCrc);
        std::string again;
        const auto back = ParseSymbolFile(written, again);
        if (!back) Fail("the written text does not parse: %s", again.c_str());
        if (!Same(back->symbols, *symbols)) Fail("the written text parses to other symbols");
        if (back->romCrc != file->romCrc) Fail("the ROM's CRC does not come back");
        if (SymbolsText(back->symbols, back->romCrc) != written) Fail("writing back is not stable");
    }
    // A text holding CRs of its own would gain a second one before its line ends.
    if (text.find('\r') == std::string_view::npos) {
        std::string crlfError;
        const auto crlf = ParseSymbols(WithCrLf(text), crlfError);
        if (crlf.has_value() != symbols.has_value() || (crlf && !Same(*crlf, *symbols)))
            Fail("CR LF line ends read differently");
    }
    folder.Write("x.sym", text);
    std::string fileError;
    const auto fromFile = ReadSymbolFile(folder.File("x.sym"), fileError);
    if (fromFile.has_value() != symbols.has_value() || (fromFile && !Same(*fromFile, *symbols)))
        Fail("the file reads differently from its text");
    return 0;
}
