// The CRC-32 for the web build, where zlib is not to be had: the same polynomial (reflected
// 0xEDB88320) and the same pre- and post-inversion as zlib's crc32, a byte at a time from a table.
#include <array>

#include "machine/Crc32.h"

namespace ravo {

namespace {

constexpr std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> Table = MakeTable();

} // namespace

std::uint32_t Crc32(std::uint32_t crc, const Byte* data, std::size_t n) {
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

} // namespace ravo
