/*
 * Toolkit-free helpers for the window: a free screenshot name, the state file's ending, a clamped
 * zoom, and a position for the debug window. Apart from the file checks in ScreenshotPath,
 * PathTaken and StateFileToLoad, each function computes its result from its arguments alone.
 * PlaceDebugWindow tries the four sides of the face in turn and, when none has room, picks
 * whichever of two overlapping spots covers less of the LCD.
 */
#include "frontend/Comforts.h"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include "machine/HostFile.h"

namespace ravo {

std::string ScreenshotPath(const std::string& folder, const HostDateTime& t) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "ravo-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    // An empty folder gives a bare name; a slash is added only when the folder lacks one.
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    std::string path = prefix + stem + ".png";
    // Counts up from 1 until FileExists finds nothing, so a second shot in the same second becomes
    // ...-1.png.
    for (int n = 1; FileExists(path); ++n) path = prefix + stem + "-" + std::to_string(n) + ".png";
    return path;
}

bool PathTaken(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link still counts as taken.
    return ::lstat(path.c_str(), &st) == 0;
}

namespace {

bool HasEnding(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Only the last component is tested: "saves.v2/mine" has no ending.
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    // A leading dot makes a hidden name, not an ending.
    return dot != std::string::npos && dot > 0 && dot + 1 < name.size();
}

} // namespace

std::string StateFileWithEnding(const std::string& path) {
    // An empty path or one ending in a slash names a folder and is left unchanged.
    if (path.empty() || path.back() == '/' || HasEnding(path)) return path;
    return path + ".state";
}

std::string StateFileToLoad(const std::string& path) {
    if (PathTaken(path) || HasEnding(path)) return path;
    const std::string withEnding = StateFileWithEnding(path);
    // When neither exists, the name as typed is returned, so the load's error names that name.
    return PathTaken(withEnding) ? withEnding : path;
}

int FitZoom(int wanted, int faceWidth, int faceHeight, int screenWidth, int screenHeight) {
    // Integer division rounds down: a 600x400 face on a 1920x1080 screen fits at min(3, 2) = 2.
    const int fits = std::min(screenWidth / faceWidth, screenHeight / faceHeight);
    // Wanted 3 there gives min(3, 4, 2) = 2; MinZoom wins when even zoom 1 does not fit.
    return std::max(MinZoom, std::min({wanted, MaxZoom, fits}));
}

namespace {

// start kept so that length fits from low to low + room, where it can.
int KeepOn(int start, int length, int low, int room) {
    // Start 900, length 300, on a 1080-long screen from 0: min(900, 780) = 780. When length
    // exceeds room, low wins and the far end runs over.
    return std::max(low, std::min(start, low + room - length));
}

// The area two boxes share.
long Shared(const Box& a, const Box& b) {
    const long w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    // Boxes that do not overlap share 0; long holds the product.
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

Box PlaceDebugWindow(const Box& face, const Box& lcd, int width, int height, const Box& screen) {
    constexpr int Gap = 8;
    width = std::min(width, screen.width);
    height = std::min(height, screen.height);
    // The free room on each side beyond the gap; negative when the face runs past the screen's
    // edge.
    const int right = screen.x + screen.width - (face.x + face.width + Gap);
    const int left = face.x - Gap - screen.x;
    const int below = screen.y + screen.height - (face.y + face.height + Gap);
    const int above = face.y - Gap - screen.y;
    // The default cross position: lined up with the face's top edge (y) or left edge (x), pushed
    // onto the screen.
    const int y = KeepOn(face.y, height, screen.y, screen.height);
    const int x = KeepOn(face.x, width, screen.x, screen.width);
    const auto at = [&](int ax, int ay) {
        return Box{KeepOn(ax, width, screen.x, screen.width),
                   KeepOn(ay, height, screen.y, screen.height), width, height};
    };
    if (right >= width) return at(face.x + face.width + Gap, y);
    if (left >= width) return at(face.x - Gap - width, y);
    if (below >= height) return at(x, face.y + face.height + Gap);
    if (above >= height) return at(x, face.y - Gap - height);
    // No side has room: over the face, from the side with the most, pushed onto the screen, at
    // the face's end that covers less of the LCD.
    const int most = std::max({right, left, below, above});
    const auto clearer = [&](const Box& a, const Box& b) {
        // On equal overlap the first box, at the face's left or top end, is kept.
        return Shared(b, lcd) < Shared(a, lcd) ? b : a;
    };
    // Positions that line the window's right or bottom edge up with the face's.
    const int rightEnd = face.x + face.width - width, bottomEnd = face.y + face.height - height;
    // When a vertical side ties with a horizontal one, the vertical side is used, and below goes
    // before above.
    if (most == below || most == above) {
        const int ay = most == below ? face.y + face.height + Gap : face.y - Gap - height;
        return clearer(at(x, ay), at(rightEnd, ay));
    }
    const int ax = most == right ? face.x + face.width + Gap : face.x - Gap - width;
    return clearer(at(ax, y), at(ax, bottomEnd));
}

} // namespace ravo
