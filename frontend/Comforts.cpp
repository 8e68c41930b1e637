#include "frontend/Comforts.h"

#include <algorithm>
#include <cstdio>

#include "machine/HostFile.h"

namespace ravo {

std::string ScreenshotPath(const std::string& folder, const HostDateTime& t) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "ravo-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string path = prefix + stem + ".png";
    for (int n = 1; FileExists(path); ++n) path = prefix + stem + "-" + std::to_string(n) + ".png";
    return path;
}

int FitZoom(int wanted, int faceWidth, int faceHeight, int screenWidth, int screenHeight) {
    const int fits = std::min(screenWidth / faceWidth, screenHeight / faceHeight);
    return std::max(MinZoom, std::min({wanted, MaxZoom, fits}));
}

namespace {

// start kept so that length fits from low to low + room, where it can.
int KeepOn(int start, int length, int low, int room) {
    return std::max(low, std::min(start, low + room - length));
}

} // namespace

Corner PlaceBeside(const Box& main, int width, int height, const Box& screen) {
    constexpr int Gap = 8;
    const int right = screen.x + screen.width - (main.x + main.width + Gap);
    const int left = main.x - Gap - screen.x;
    const int below = screen.y + screen.height - (main.y + main.height + Gap);
    const int above = main.y - Gap - screen.y;
    const int y = KeepOn(main.y, height, screen.y, screen.height);
    const int x = KeepOn(main.x, width, screen.x, screen.width);
    if (right >= width) return {main.x + main.width + Gap, y};
    if (left >= width) return {main.x - Gap - width, y};
    if (below >= height) return {x, main.y + main.height + Gap};
    if (above >= height) return {x, main.y - Gap - height};
    // Nowhere whole: the widest side, the window pushed onto the screen.
    const int most = std::max({right, left, below, above});
    if (most == right) return {KeepOn(main.x + main.width + Gap, width, screen.x, screen.width), y};
    if (most == left) return {KeepOn(main.x - Gap - width, width, screen.x, screen.width), y};
    if (most == below)
        return {x, KeepOn(main.y + main.height + Gap, height, screen.y, screen.height)};
    return {x, KeepOn(main.y - Gap - height, height, screen.y, screen.height)};
}

} // namespace ravo
