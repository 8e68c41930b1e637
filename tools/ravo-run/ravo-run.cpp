// ravo-run: the emulator without its window, for tests, benchmarks and automation.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "debugger/Symbols.h"
#include "tools/ravo-run/Runner.h"

int main(int argc, char** argv) {
    // Whatever escapes (memory running out) ends the tool with a message and an output
    // failure's status, never an abort.
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        // The folder's names first: --break and --watch may use them.
        std::vector<std::string> warnings;
        bool unreadable = false;
        ravo::LoadSymbolFolder(".", warnings, &unreadable);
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
        if (options->version) {
            std::cout << "ravo-run " RAVO_VERSION "\n";
            return 0;
        }
        const int status = ravo::RunHeadless(*options, std::cout, std::cerr);
        // A symbol file that could not be read is a file of the folder like any other.
        return status == 0 && unreadable ? 3 : status;
    } catch (const std::exception& e) {
        std::cerr << "ravo-run: " << e.what() << "\n";
        return 1;
    }
}
