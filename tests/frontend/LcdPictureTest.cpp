// The LCD picture's byte walk: where each byte of display memory lands, what lies above RAM,
// and that a refresh paints only what changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/LcdPicture.h"
#include "machine/Lcd.h"
#include "support/MachineFixture.h"

namespace ravo {
namespace {

using Dot = std::pair<int, int>; // column, row

class LcdPictureTest : public test::MachineFixture {
  protected:
    void SetUp() override {
        MachineFixture::SetUp();
        LcdRegs[0] = 0;
        LcdChanged = false;
        picture = std::make_unique<LcdPixels>();
    }
    void TearDown() override {
        LcdRegs[0] = 0;
        LcdChanged = false;
        MachineFixture::TearDown();
    }

    // Paints everything, as after start-up with a display of its own.
    void PaintWhole() {
        ForgetPaintedLcd();
        PaintLcd(*picture);
    }

    std::vector<Dot> DarkDots() const {
        std::vector<Dot> dots;
        for (int r = 0; r < LcdDotRows; ++r)
            for (int c = 0; c < LcdDotColumns; ++c)
                if (picture->Dark(3 * c, 3 * r)) dots.push_back({c, r});
        return dots;
    }

    // Every pixel of the dot's square has the dot's shade.
    bool SquareIs(Dot dot, Byte shade) const {
        for (int y = 3 * dot.second; y < 3 * dot.second + 3; ++y)
            for (int x = 3 * dot.first; x < 3 * dot.first + 3; ++x)
                if (picture->pixels[y][x] != shade) return false;
        return true;
    }

    std::unique_ptr<LcdPixels> picture;
};

struct PlaceCase {
    Word start;
    int offset; // from the display's start
    Byte value;
    std::vector<Dot> dark;
};

// Even offsets hold the top half, odd ones the bottom half; rows are 30 offsets apart; bit 7
// is the leftmost dot.
const PlaceCase PlaceCases[] = {
    {0x0200, 0, 0x80, {{0, 0}}},
    {0x0200, 0, 0x01, {{7, 0}}},
    {0x0200, 2, 0x80, {{8, 0}}},
    {0x0200, 1, 0x80, {{0, 32}}}, // the top of the bottom half
    {0x0200, 30, 0x80, {{0, 1}}}, // the next row
    {0x0200, 31, 0xC0, {{0, 33}, {1, 33}}},
    {0x0200, 28, 0x01, {{119, 0}}},              // the last byte of the first row
    {0x0200, 958, 0x01, {{119, 31}}},            // the last dot of the top half
    {0x0200, 959, 0x81, {{112, 63}, {119, 63}}}, // the last byte of all
    {0x0201, 0, 0x80, {{0, 0}}},                 // an odd start is not rounded:
    {0x0201, 1, 0x80, {{0, 32}}},                // the halves swap address parity
};

TEST_F(LcdPictureTest, EachByteLandsOnItsDots) {
    for (const PlaceCase& c : PlaceCases) {
        SCOPED_TRACE(testing::Message()
                     << "start 0x" << std::hex << c.start << " offset " << std::dec << c.offset
                     << " value 0x" << std::hex << int(c.value));
        std::fill(std::begin(Ram), std::end(Ram), Byte{0});
        LcdRegs[0] = c.start;
        Ram[c.start + c.offset] = c.value;
        PaintWhole();
        EXPECT_EQ(DarkDots(), c.dark);
        for (const Dot& dot : c.dark) EXPECT_TRUE(SquareIs(dot, DarkPixel));
        EXPECT_TRUE(SquareIs({1, 32}, LightPixel));
    }
}

// Display memory that runs past RamTop shows dark dots there, and wraps from 0xFFFF to 0.
TEST_F(LcdPictureTest, AboveRamTopIsDark) {
    struct Case {
        Word start;
        Word ramSize;
        int firstDarkOffset, darkBytes;
        std::vector<Dot> check; // dark (first) and light (second) dots
        std::vector<Dot> light;
    };
    const Case cases[] = {
        // 0x3E00..0x3FFF from RAM, the remaining 448 bytes above it.
        {0x3E00, 0x4000, 512, 448, {{8, 17}, {119, 31}, {8, 49}}, {{7, 17}, {0, 16}, {7, 49}}},
        // 0xFF00..0xFFFF above RAM, then 0x0000.. (Ram[0] = 0x80 shows at offset 256).
        {0xFF00, 0x8000, 0, 256, {{0, 0}, {63, 8}, {64, 8}, {63, 40}}, {{65, 8}, {64, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start 0x" << std::hex << c.start);
        std::fill(std::begin(Ram), std::end(Ram), Byte{0});
        Ram[0] = 0x80;
        SetRamSize(c.ramSize);
        LcdRegs[0] = c.start;
        PaintWhole();
        const std::size_t extra = c.start == 0xFF00 ? 1 : 0; // Ram[0]'s dot
        EXPECT_EQ(DarkDots().size(), 8u * static_cast<std::size_t>(c.darkBytes) + extra);
        for (const Dot& dot : c.check) EXPECT_TRUE(picture->Dark(3 * dot.first, 3 * dot.second));
        for (const Dot& dot : c.light) EXPECT_FALSE(picture->Dark(3 * dot.first, 3 * dot.second));
    }
}

// The dark rule reads RamTop, not what the bus would return there (ROM is visible at 0xF000).
TEST_F(LcdPictureTest, ReadsRamDirectlyAndNeverTheBus) {
    std::fill(std::begin(Rom), std::end(Rom), Byte{0x00});
    LcdRegs[0] = 0xF000;
    PaintWhole();
    EXPECT_EQ(DarkDots().size(), static_cast<std::size_t>(LcdDotColumns * LcdDotRows));
}

// Only bytes that differ from what was painted are drawn again: marks scribbled on the picture
// stay where nothing changed.
TEST_F(LcdPictureTest, ARefreshPaintsOnlyWhatChanged) {
    LcdRegs[0] = 0x0200;
    PaintWhole();
    EXPECT_TRUE(LcdChanged);
    const Byte scribble = 0x77;
    picture->pixels[0][0] = scribble;     // byte 0
    picture->pixels[191][359] = scribble; // byte 959

    LcdChanged = false;
    PaintLcd(*picture);
    EXPECT_FALSE(LcdChanged) << "nothing changed";
    EXPECT_EQ(picture->pixels[0][0], scribble);

    Ram[0x200 + 959] = 0x01;
    PaintLcd(*picture);
    EXPECT_TRUE(LcdChanged);
    EXPECT_EQ(picture->pixels[0][0], scribble) << "byte 0 did not change";
    EXPECT_EQ(picture->pixels[191][359], DarkPixel);
    EXPECT_EQ(picture->pixels[189][336], LightPixel) << "the byte's other dots are drawn too";

    // A byte that changes and changes back between two refreshes is never drawn.
    picture->pixels[189][336] = scribble;
    Ram[0x200 + 959] = 0x80;
    Ram[0x200 + 959] = 0x01;
    LcdChanged = false;
    PaintLcd(*picture);
    EXPECT_FALSE(LcdChanged);
    EXPECT_EQ(picture->pixels[189][336], scribble);
}

// Start-up primes the painter so that the first refresh of a display at 0x200 paints every
// byte of it onto the dark picture, 0xFF bytes among them.
TEST_F(LcdPictureTest, StartUpPrimingPaintsTheWholeDisplayAt0x200) {
    for (int i = 0; i < LcdBytes; ++i) Ram[0x200 + i] = static_cast<Byte>(i * 37);
    PrimeLcdPicture();
    LcdRegs[0] = 0x0200;
    picture->pixels[0][0] = 0x77;
    PaintLcd(*picture);
    EXPECT_TRUE(LcdChanged);

    const auto whole = std::make_unique<LcdPixels>();
    ForgetPaintedLcd();
    PaintLcd(*whole);
    EXPECT_TRUE(std::equal(&picture->pixels[0][0], &picture->pixels[0][0] + LcdWidth * LcdHeight,
                           &whole->pixels[0][0]));
}

TEST_F(LcdPictureTest, TextIsSixtyFourLinesOfOneHundredTwentyDots) {
    LcdRegs[0] = 0x0200;
    Ram[0x200 + 1] = 0xA0; // dots 0 and 2 of row 32
    PaintWhole();
    const std::string text = LcdText(*picture);
    ASSERT_EQ(text.size(), 64u * 121u);
    for (int r = 0; r < 64; ++r) {
        const std::string line = text.substr(121 * r, 121);
        ASSERT_EQ(line.back(), '\n') << "line " << r;
        const std::string expected =
            r == 32 ? "#.#" + std::string(117, '.') : std::string(120, '.');
        EXPECT_EQ(line.substr(0, 120), expected) << "line " << r;
    }
}

} // namespace
} // namespace ravo
