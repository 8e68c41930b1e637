// ravo-tables: writes tables.json, the C++ tables the web page reads at start (the face, its
// keys, the host key map, the commands), to FILE or to standard output.
//
//   ravo-tables [FILE]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "frontend/PageTables.h"

int main(int argc, char** argv) {
    const std::string text = ravo::PageTablesJson();
    if (argc == 1) {
        std::cout << text;
        return std::cout ? 0 : 1;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::cerr << "usage: ravo-tables [FILE]\n";
        return 2;
    }
    // Written beside the file and renamed over it: a build stopped midway leaves no half table.
    const std::string path = argv[1];
    const std::string temporary = path + ".new";
    std::ofstream out(temporary, std::ios::binary);
    out << text;
    out.close();
    if (!out || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::cerr << "ravo-tables: cannot write " << path << '\n';
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
