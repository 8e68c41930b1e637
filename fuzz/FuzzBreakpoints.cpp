// The breakpoints file "ravo-breakpoints.txt" on any text:
// - a text that parses writes back (BreakpointsText) to a text that parses to the same lists,
//   and writes back to itself;
// - the same text with CR LF line ends parses the same;
// - a refused text leaves the lists given as they were, and says which line;
// - from disk: a file that parses loads; one that does not is reported, kept, and no save
//   replaces it until it is removed.
//
// Input: the text of the file.
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "debugger/Breakpoints.h"
#include "machine/Host.h"

namespace ravo::fuzz {
namespace {

bool Same(const std::vector<Breakpoint>& a, const std::vector<Breakpoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].address != b[i].address || a[i].enabled != b[i].enabled) return false;
    return true;
}

bool Same(const std::vector<Watchpoint>& a, const std::vector<Watchpoint>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].low != b[i].low || a[i].high != b[i].high || a[i].access != b[i].access ||
            a[i].enabled != b[i].enabled)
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
    const std::vector<Breakpoint> marker = {{0x1234, false}};
    std::vector<Breakpoint> bs = marker;
    std::vector<Watchpoint> ws;
    std::string error;
    const bool parsed = ParseBreakpointsText(text, bs, ws, error);
    if (!parsed) {
        if (!Same(bs, marker) || !ws.empty()) Fail("a refused text changed the lists");
        if (!error.starts_with("line ")) Fail("a refusal without its line: %s", error.c_str());
    } else {
        ClearStops();
        Breakpoints = bs;
        Watchpoints = ws;
        const std::string written = BreakpointsText();
        std::vector<Breakpoint> bs2;
        std::vector<Watchpoint> ws2;
        if (!ParseBreakpointsText(written, bs2, ws2, error))
            Fail("the written text does not parse: %s", error.c_str());
        if (!Same(bs2, bs) || !Same(ws2, ws)) Fail("the written text parses to other lists");
        Breakpoints = bs2;
        Watchpoints = ws2;
        if (BreakpointsText() != written) Fail("writing back is not stable");
    }
    if (text.find('\r') == std::string_view::npos) {
        std::vector<Breakpoint> bs3;
        std::vector<Watchpoint> ws3;
        std::string crlfError;
        const bool crlf = ParseBreakpointsText(WithCrLf(text), bs3, ws3, crlfError);
        if (crlf != parsed || (crlf && (!Same(bs3, bs) || !Same(ws3, ws))))
            Fail("CR LF line ends read differently");
    }

    // From the folder, as the debugger opens: a file that cannot be read is kept.
    WorkDir = folder.Path().string();
    Host.Warning = Host.Error = &Quiet;
    folder.Write(BreakpointsFileName, text);
    if (LoadBreakpointsFile() != parsed) Fail("the file loads differently from its text");
    ToggleBreakpoint(0x0100);
    std::string saveError;
    const bool saved = SaveBreakpointsFile(saveError);
    if (saved == !parsed) Fail(parsed ? "a loaded file was not saved" : "a kept file was replaced");
    if (!parsed && folder.Read(BreakpointsFileName) != std::vector<Byte>(text.begin(), text.end()))
        Fail("a kept file changed");
    ClearStops();
    BreakpointsFileKept = false;
    return 0;
}
