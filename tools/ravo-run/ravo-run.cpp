// ravo-run: the emulator without its window, for tests, benchmarks and automation.
#include <iostream>
#include <string>
#include <vector>

#include "debugger/Symbols.h"
#include "tools/ravo-run/Runner.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The folder's names first: --break and --watch may use them.
    std::vector<std::string> warnings;
    ravo::LoadSymbolFolder(".", warnings);
    for (const std::string& w : warnings) std::cerr << "ravo-run: " << w << '\n';
    std::string error;
    bool help = false;
    const auto options = ravo::ParseRunArgs(args, error, help);
    if (help) {
        std::cout << ravo::UsageText();
        return 0;
    }
    if (!options) {
        std::cerr << "ravo-run: " << error << " (see ravo-run --help)\n";
        return 2;
    }
    return ravo::RunHeadless(*options, std::cout, std::cerr);
}
