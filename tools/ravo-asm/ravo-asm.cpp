// ravo-asm: the file assembler. Builds the firmware and serves people who write programs for
// the machine.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/ravo-asm/AsmTool.h"

int main(int argc, char** argv) {
    // Whatever escapes (memory running out) ends the tool with a message and an output
    // failure's status, never an abort.
    try {
        return ravo::AsmToolMain(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "ravo-asm: " << e.what() << "\n";
        return 1;
    }
}
