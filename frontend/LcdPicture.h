// The LCD picture: 120 x 64 dots, each a square of 3 x 3 pixels, painted from the 960 bytes of
// display memory at DisplayStart. Painting is incremental: only bytes that differ from what was
// painted last are drawn. The window shows this picture on the face; the headless runner writes
// it out as text or PNG.
#pragma once

#include <string>

#include "machine/Types.h"

namespace ravo {

inline constexpr int LcdBytes = 960;
inline constexpr int LcdDotColumns = 120;
inline constexpr int LcdDotRows = 64;
inline constexpr int LcdDotSize = 3;
inline constexpr int LcdWidth = LcdDotColumns * LcdDotSize; // 360
inline constexpr int LcdHeight = LcdDotRows * LcdDotSize;   // 192
inline constexpr int LcdLeft = 62;                          // where the picture sits on the face
inline constexpr int LcdTop = 55;

inline constexpr Byte DarkPixel = 0x00;
inline constexpr Byte LightPixel = 0xFF;

// The picture's pixels, one grey byte each (DarkPixel or LightPixel), row by row. It starts
// dark, which is what the start-up priming of ChangeBuffer claims was painted while RAM is
// still clear.
struct LcdPixels {
    Byte pixels[LcdHeight][LcdWidth];

    LcdPixels();
    bool Dark(int x, int y) const { return pixels[y][x] == DarkPixel; }
};

// Each byte of display memory as it was last painted, by offset.
inline Byte ChangeBuffer[LcdBytes];
// Something was painted since the picture was last put on the window.
inline bool LcdChanged;

// The byte at offset j of display memory: straight from Ram, without a bus access, and all dark
// where the address (which wraps at 0x10000) lies above RamTop.
Byte DisplayByte(int offset);

// Start-up: ChangeBuffer holds the complement of Ram at 0x200.., so that every byte of a display
// there is painted at the first refresh. (While RAM is clear that claims an all-dark picture,
// which is what LcdPixels starts as.)
void PrimeLcdPicture();

// The next PaintLcd paints all 960 bytes, whatever was painted before.
void ForgetPaintedLcd();

// Paints the bytes that changed since the last paint into picture (the top half from the even
// offsets, the bottom half from the odd ones, bit 7 the leftmost dot) and remembers them; sets
// LcdChanged when it painted anything.
void PaintLcd(LcdPixels& picture);

// The picture as 64 lines of 120 characters, '#' a dark dot, '.' a light one.
std::string LcdText(const LcdPixels& picture);

} // namespace ravo
