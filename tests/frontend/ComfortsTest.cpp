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

TEST(PlaceBeside, TheFirstSideWithRoomAndNeverOverTheFace) {
    const Box screen{0, 0, 1920, 1080};
    const struct {
        const char* what;
        Box main;
        int x, y;
    } cases[] = {
        {"right", {100, 200, 790, 312}, 898, 200},
        {"left", {1100, 200, 790, 312}, 467, 200},
        {"below, the face spanning the screen", {0, 100, 1900, 312}, 0, 420},
        {"above", {0, 700, 1900, 312}, 0, 319},
        {"right, pulled up onto the screen", {100, 900, 790, 150}, 898, 707},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Corner at = PlaceBeside(c.main, 625, 373, screen);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

TEST(PlaceBeside, NoRoomAnywhereTakesTheWidestSideOnTheScreen) {
    // 292 pixels left of the face, less on every other side.
    const Corner at = PlaceBeside({300, 100, 790, 312}, 625, 373, {0, 0, 1280, 500});
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 100);
}

} // namespace
} // namespace ravo
