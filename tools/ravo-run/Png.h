// A small PNG writer for the runner's LCD snapshots: 8-bit grey, no filtering, and the image
// data in stored (uncompressed) deflate blocks, which every PNG reader takes.
#pragma once

#include <vector>

#include "machine/Types.h"

namespace ravo {

// The PNG file of a width x height grey picture given row by row, one byte per pixel.
std::vector<Byte> EncodeGreyPng(const Byte* pixels, int width, int height);

} // namespace ravo
