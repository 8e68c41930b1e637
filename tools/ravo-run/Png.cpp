/*
 * Encodes an 8-bit grey picture as PNG bytes in memory. Encode sets up libpng with Append as its
 * write callback, which grows the caller's vector, and with a setjmp target that tears libpng down
 * on any error. EncodeGreyPng turns such a failure into an empty result.
 */
#include "tools/ravo-run/Png.h"

#include <csetjmp>
#include <cstddef>
#include <new>

#include <png.h>

namespace ravo {

namespace {

// A bad_alloc becomes png_error, which long-jumps to Encode's setjmp instead of letting a C++
// exception unwind through libpng.
void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<Byte>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + size);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

// Nothing is buffered outside the vector, so a flush has nothing to do.
void Flush(png_structp) {}

// libpng reports its errors by a long jump back here, so this frame holds nothing that needs
// destroying: the output lives in the caller.
bool Encode(std::vector<Byte>* out, const Byte* pixels, int width, int height) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, &Append, &Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::vector<Byte> EncodeGreyPng(const Byte* pixels, int width, int height) {
    std::vector<Byte> png;
    // A failure can leave a partly written stream in png; it is cleared, so a caller sees either a
    // whole file or nothing.
    if (!Encode(&png, pixels, width, height)) png.clear();
    return png;
}

} // namespace ravo
