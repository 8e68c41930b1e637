// ravo-run: the emulator without its window, for tests, benchmarks and automation.
#include <iostream>
#include <string>
#include <vector>

#include "tools/ravo-run/Runner.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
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
