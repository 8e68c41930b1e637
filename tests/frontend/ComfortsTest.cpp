// The window's comforts without a window: screenshot names, the zoom that fits the screen, and
// where the debug window goes beside the face.
#include <gtest/gtest.h>

#include "frontend/Comforts.h"
#include "support/TempDir.h"

namespace ravo {
namespace {

TEST(ScreenshotPath, TakenWithinASecondGetsANumber) {
    test::TempDir dir;
    const HostDateTime t{2026, 1, 2, 5, 3, 4, 5};
    const std::string folder = dir.Path().string();
    EXPECT_EQ(ScreenshotPath(folder, t), folder + "/ravo-20260102-030405.png");
    dir.Write("ravo-20260102-030405.png", "x");
    EXPECT_EQ(ScreenshotPath(folder, t), folder + "/ravo-20260102-030405-1.png");
    dir.Write("ravo-20260102-030405-1.png", "x");
    EXPECT_EQ(ScreenshotPath(folder + "/", t), folder + "/ravo-20260102-030405-2.png");
    EXPECT_EQ(ScreenshotPath(folder, {2026, 1, 2, 5, 3, 4, 6}),
              folder + "/ravo-20260102-030406.png");
}

TEST(FitZoom, WholeFactorsThatFitTheScreen) {
    const struct {
        int wanted, screenWidth, screenHeight, zoom;
    } cases[] = {
        {1, 1920, 1080, 1}, {3, 1920, 1080, 2}, {4, 3840, 2160, 4}, {9, 9999, 9999, 4},
        {0, 1920, 1080, 1}, {2, 1580, 623, 1},  {2, 640, 480, 1},   {3, 3000, 936, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.wanted << " on " << c.screenWidth << "x" << c.screenHeight);
        EXPECT_EQ(FitZoom(c.wanted, 790, 312, c.screenWidth, c.screenHeight), c.zoom);
    }
}

// The debug window's frame as a window manager with a title bar gives it.
constexpr int DebugWidth = 625, DebugHeight = 589 + 30;

// The LCD's place on the screen for a face at that place and zoom.
Box LcdOf(const Box& face, int zoom) {
    return {face.x + 62 * zoom, face.y + 55 * zoom, 360 * zoom, 192 * zoom};
}

bool Inside(const Box& b, const Box& screen) {
    return b.x >= screen.x && b.y >= screen.y && b.x + b.width <= screen.x + screen.width &&
           b.y + b.height <= screen.y + screen.height;
}

bool Overlap(const Box& a, const Box& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

TEST(PlaceDebugWindow, TheFirstSideWithRoomLinedUpWithTheFace) {
    const Box screen{0, 0, 1920, 1080}, small{0, 0, 1600, 1000};
    const struct {
        const char* what;
        Box screen, face, at;
        Box lcd = {0, 0, 0, 0}; // where the LCD is when it matters, else none
    } cases[] = {
        {"right", screen, {100, 200, 790, 312}, {898, 200, 625, DebugHeight}},
        {"left", screen, {1100, 200, 790, 312}, {467, 200, 625, DebugHeight}},
        {"below, the face spanning the screen",
         screen,
         {0, 100, 1900, 312},
         {0, 420, 625, DebugHeight}},
        {"above", screen, {0, 700, 1900, 312}, {0, 73, 625, DebugHeight}},
        {"right, pulled up onto the screen",
         screen,
         {100, 900, 790, 150},
         {898, 461, 625, DebugHeight}},
        // 2x on 1600x1000: no side has room; the most is below, the window's frame ends at the
        // screen's edge, not past it, and at the face's right end, clear of the LCD.
        {"over, from below",
         small,
         {10, 188, 1580, 624},
         {965, 381, 625, DebugHeight},
         LcdOf({10, 188, 1580, 624}, 2)},
        {"over, from above",
         small,
         {10, 300, 1580, 624},
         {965, 0, 625, DebugHeight},
         LcdOf({10, 300, 1580, 624}, 2)},
        {"over, from the right",
         screen,
         {0, 0, 1500, 1000},
         {1295, 0, 625, DebugHeight},
         {100, 100, 700, 400}},
        {"over, from the right, at the bottom clear of the LCD",
         screen,
         {0, 0, 1500, 1000},
         {1295, 381, 625, DebugHeight},
         {1300, 50, 150, 200}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Box at = PlaceDebugWindow(c.face, c.lcd, DebugWidth, DebugHeight, c.screen);
        EXPECT_EQ(at.x, c.at.x);
        EXPECT_EQ(at.y, c.at.y);
        EXPECT_EQ(at.width, c.at.width);
        EXPECT_EQ(at.height, c.at.height);
    }
}

// At every zoom, on small and large screens (one with a panel along its top), the face centred
// as the window starts: the debug window lies wholly on the screen, and beside or below the
// face whenever the screen has room for it there.
TEST(PlaceDebugWindow, WhollyOnTheScreenAtEveryZoom) {
    const Box screens[] = {{0, 0, 1024, 600},  {0, 0, 1366, 768},     {0, 40, 1600, 960},
                           {0, 0, 1920, 1080}, {1920, 0, 2560, 1440}, {0, 0, 3840, 2160}};
    for (const Box& screen : screens) {
        for (int wanted = MinZoom; wanted <= MaxZoom; ++wanted) {
            const int zoom = FitZoom(wanted, 790, 312, screen.width, screen.height);
            const Box face{screen.x + (screen.width - 790 * zoom) / 2,
                           screen.y + (screen.height - 312 * zoom) / 2, 790 * zoom, 312 * zoom};
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " on " << screen.width << "x"
                                            << screen.height << "+" << screen.x << "+" << screen.y);
            const Box at =
                PlaceDebugWindow(face, LcdOf(face, zoom), DebugWidth, DebugHeight, screen);
            EXPECT_TRUE(Inside(at, screen));
            EXPECT_EQ(at.width, std::min(DebugWidth, screen.width));
            EXPECT_EQ(at.height, std::min(DebugHeight, screen.height));
            // The face is centred: the wider of its two margins, less the gap.
            const int sideRoom = screen.width - face.width - (screen.width - face.width) / 2 - 8;
            const int endRoom = screen.height - face.height - (screen.height - face.height) / 2 - 8;
            const bool room = sideRoom >= DebugWidth || endRoom >= DebugHeight;
            EXPECT_EQ(Overlap(at, face), !room);
        }
    }
}

TEST(PlaceDebugWindow, LargerThanTheScreenShrinksToIt) {
    const Box screen{0, 24, 800, 576};
    const Box at =
        PlaceDebugWindow({0, 100, 790, 312}, {62, 155, 360, 192}, DebugWidth, DebugHeight, screen);
    EXPECT_EQ(at.height, 576);
    EXPECT_EQ(at.y, 24);
    EXPECT_TRUE(Inside(at, screen));
}

} // namespace
} // namespace ravo
