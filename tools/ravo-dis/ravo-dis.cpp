// ravo-dis: a memory image back to ravo-asm source.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/ravo-dis/Dis.h"

int main(int argc, char** argv) {
    // Whatever escapes (memory running out) ends the tool with a message and an output
    // failure's status, never an abort.
    try {
        return ravo::DisToolMain(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "ravo-dis: " << e.what() << "\n";
        return 1;
    }
}
