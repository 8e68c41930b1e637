#include "machine/Crc32.h"

#include <algorithm>
#include <zlib.h>

namespace ravo {

std::uint32_t Crc32(std::uint32_t crc, const Byte* data, std::size_t n) {
    // zlib takes lengths in uInt: a larger block goes in pieces.
    uLong c = crc;
    while (n > 0) {
        const auto piece = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        c = crc32(c, data, piece);
        data += piece;
        n -= piece;
    }
    return static_cast<std::uint32_t>(c);
}

} // namespace ravo
