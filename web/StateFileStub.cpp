// The console's "state save" and "state load" in the page. The desktop's versions compress
// through zlib, which the page leaves out (it compresses with the browser's streams, out of reach
// of a console command that must finish at once): the page's console says where its states are.
#include <string>

#include "frontend/StateFile.h"

namespace ravo {
namespace {

constexpr const char* InThePage =
    "the page's console keeps no state files: F5 and F4 save and load a state in the browser, "
    "Ctrl+S and Ctrl+O as a file";

} // namespace

bool SaveStateFile(const std::string&, std::string& error) {
    error = InThePage;
    return false;
}

bool LoadStateFile(const std::string&, std::string& error) {
    error = InThePage;
    return false;
}

} // namespace ravo
