#include "tools/ravo-run/Png.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace ravo {

namespace {

constexpr std::array<std::uint32_t, 256> CrcTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

std::uint32_t Crc32(const Byte* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = CrcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Adler32(const std::vector<Byte>& data) {
    std::uint32_t a = 1, b = 0;
    for (Byte byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void PutBig32(std::vector<Byte>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<Byte>(v >> shift));
}

void PutChunk(std::vector<Byte>& out, std::string_view type, const std::vector<Byte>& data) {
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    PutBig32(out, Crc32(&out[start], out.size() - start));
}

// A zlib stream of stored deflate blocks.
std::vector<Byte> StoredZlib(const std::vector<Byte>& raw) {
    constexpr std::size_t MaxBlock = 0xFFFF;
    std::vector<Byte> out = {0x78, 0x01}; // deflate, 32 KiB window; no preset dictionary
    std::size_t pos = 0;
    do {
        const std::size_t size = std::min(MaxBlock, raw.size() - pos);
        const bool last = pos + size == raw.size();
        out.push_back(last ? 1 : 0); // BFINAL, BTYPE 00 (stored)
        out.push_back(static_cast<Byte>(size));
        out.push_back(static_cast<Byte>(size >> 8));
        out.push_back(static_cast<Byte>(~size));
        out.push_back(static_cast<Byte>(~size >> 8));
        out.insert(out.end(), raw.begin() + static_cast<long>(pos),
                   raw.begin() + static_cast<long>(pos + size));
        pos += size;
    } while (pos < raw.size());
    PutBig32(out, Adler32(raw));
    return out;
}

} // namespace

std::vector<Byte> EncodeGreyPng(const Byte* pixels, int width, int height) {
    std::vector<Byte> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<Byte> header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 0, 0, 0, 0}); // 8-bit grey, deflate, adaptive, no interlace
    PutChunk(png, "IHDR", header);

    // Each row starts with its filter type, 0 (none).
    std::vector<Byte> raw;
    raw.reserve(static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const Byte* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        raw.insert(raw.end(), row, row + width);
    }
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace ravo
