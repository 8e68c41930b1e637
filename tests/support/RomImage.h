// A "rom.bin" for a test's run folder: erased (0xFF) from 0x8000 to 0xFEFF, with words put at
// addresses of that range, low byte first.
#pragma once

#include <initializer_list>
#include <vector>

namespace ravo::test {

class RomImage {
  public:
    RomImage& Put(unsigned address, std::initializer_list<unsigned> words) {
        for (unsigned w : words) {
            bytes[address - 0x8000] = static_cast<unsigned char>(w);
            bytes[address - 0x8000 + 1] = static_cast<unsigned char>(w >> 8);
            address += 2;
        }
        return *this;
    }
    std::vector<unsigned char> bytes = std::vector<unsigned char>(0x7F00, 0xFF);
};

} // namespace ravo::test
