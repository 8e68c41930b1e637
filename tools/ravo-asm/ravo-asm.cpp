// ravo-asm: the file assembler. Builds the firmware and serves people who write programs for
// the machine.
#include <iostream>
#include <string>
#include <vector>

#include "tools/ravo-asm/AsmTool.h"

int main(int argc, char** argv) {
    return ravo::AsmToolMain(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
