// The runner's LCD snapshots as PNG files, encoded by libpng.
#pragma once

#include <vector>

#include "machine/Types.h"

namespace ravo {

// The PNG file of a width x height 8-bit grey picture given row by row, one byte per pixel;
// empty when libpng could not encode it (it ran out of memory).
std::vector<Byte> EncodeGreyPng(const Byte* pixels, int width, int height);

} // namespace ravo
