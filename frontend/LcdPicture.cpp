/*
 * Paints the LCD picture from display memory. DisplayByte reads each byte at DisplayStart.
 * PaintLcd compares it with ChangeBuffer and draws only the bytes that differ, each as eight dot
 * squares through PaintDots, and stores the new byte. PrimeLcdPicture and ForgetPaintedLcd fill
 * ChangeBuffer with complements, so every byte differs at the next PaintLcd. LcdText reads the
 * painted picture back at one pixel per dot.
 */
#include "frontend/LcdPicture.h"

#include <cstring>

#include "machine/Def.h"
#include "machine/Lcd.h"

namespace ravo {

namespace {

constexpr int BytesPerRow = LcdDotColumns / 8; // 15
constexpr int HalfRows = LcdDotRows / 2;       // 32
// Top-half rows use even offsets and bottom-half rows odd ones; for example half 1, row 2, k 3
// gives j = 1 + 60 + 6 = 67, drawn at y = 3 * (32 + 2) = 102 and x = 8 * 3 * 3 = 72.
constexpr int RowStride = 2 * BytesPerRow;     // the two halves' rows interleave byte by byte
constexpr Word PrimeAddress = 0x200;

void PaintDots(LcdPixels& picture, int x, int y, Byte b) {
    for (int i = 0; i < 8; ++i) {
        // i = 0 tests 0x80, so bit 7 becomes the leftmost dot, and a set bit is dark.
        const Byte shade = (b & (0x80u >> i)) ? DarkPixel : LightPixel;
        for (int dy = 0; dy < LcdDotSize; ++dy)
            std::memset(&picture.pixels[y + dy][x + LcdDotSize * i], shade, LcdDotSize);
    }
}

} // namespace

LcdPixels::LcdPixels() { std::memset(pixels, DarkPixel, sizeof pixels); }

Byte DisplayByte(int offset) {
    const Word a = static_cast<Word>(DisplayStart() + offset);
    // Addresses outside RAM read as 0xFF, which PaintDots draws as eight dark dots.
    return InRam(a) ? Ram[a] : Byte{0xFF};
}

void PrimeLcdPicture() {
    // A complement never equals its byte, so each of the 960 bytes from 0x200 is painted at the
    // first PaintLcd.
    for (int i = 0; i < LcdBytes; ++i) ChangeBuffer[i] = static_cast<Byte>(~Ram[PrimeAddress + i]);
}

void ForgetPaintedLcd() {
    for (int j = 0; j < LcdBytes; ++j) ChangeBuffer[j] = static_cast<Byte>(~DisplayByte(j));
}

void PaintLcd(LcdPixels& picture) {
    // ChangeBuffer is in the order of display memory, so while all of it lies in RAM one
    // comparison finds an unchanged screen (a moved display start compares other bytes).
    const Word start = DisplayStart();
    // The single comparison is only valid when the whole range lies in RAM; otherwise each byte
    // goes through DisplayByte below.
    if (start + LcdBytes - 1 <= RamTop && std::memcmp(&Ram[start], ChangeBuffer, LcdBytes) == 0)
        return;
    for (int half = 0; half < 2; ++half) {
        for (int row = 0; row < HalfRows; ++row) {
            const int y = LcdDotSize * (HalfRows * half + row);
            for (int k = 0; k < BytesPerRow; ++k) {
                const int j = half + RowStride * row + 2 * k;
                const Byte b = DisplayByte(j);
                if (b == ChangeBuffer[j]) continue;
                LcdChanged = true;
                ChangeBuffer[j] = b;
                PaintDots(picture, 8 * LcdDotSize * k, y, b);
            }
        }
    }
}

std::string LcdText(const LcdPixels& picture) {
    std::string text;
    text.reserve(LcdDotRows * (LcdDotColumns + 1));
    for (int r = 0; r < LcdDotRows; ++r) {
        for (int c = 0; c < LcdDotColumns; ++c)
            text += picture.Dark(LcdDotSize * c, LcdDotSize * r) ? '#' : '.';
        text += '\n';
    }
    return text;
}

} // namespace ravo
