// The CRC-32 (of zlib, PNG and Ethernet) that cartridge hashes and saved states carry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/Types.h"

namespace ravo {

// The CRC-32 of n bytes at data, going on from crc (0 to start).
std::uint32_t Crc32(std::uint32_t crc, const Byte* data, std::size_t n);

} // namespace ravo
