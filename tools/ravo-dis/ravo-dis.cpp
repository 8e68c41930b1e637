// ravo-dis: a memory image back to ravo-asm source.
#include <iostream>
#include <string>
#include <vector>

#include "tools/ravo-dis/Dis.h"

int main(int argc, char** argv) {
    return ravo::DisToolMain(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
