// The window's comforts that need no toolkit: screenshot names, the zoom, where the debug window
// goes. The window asks these and draws.
#pragma once

#include <string>

#include "machine/Host.h"

namespace ravo {

// The free name for a screenshot taken at t in folder (empty: the working directory):
// "ravo-YYYYMMDD-HHMMSS.png", or with "-1", "-2", ... before ".png" when taken within a second.
// Returns the path.
std::string ScreenshotPath(const std::string& folder, const HostDateTime& t);

// Fast-forward runs the machine in slices of this much host time; between them the front end
// sees its events.
inline constexpr int FastSliceMs = 15;

inline constexpr int MinZoom = 1;
inline constexpr int MaxZoom = 4;

// The zoom nearest to wanted, 1 to 4, at which a face of faceWidth x faceHeight fits a screen
// of screenWidth x screenHeight (1 even when none fits).
int FitZoom(int wanted, int faceWidth, int faceHeight, int screenWidth, int screenHeight);

struct Box {
    int x, y, width, height;
};

// Where a window of width x height goes beside the main window on the screen: right of it,
// else left, else below, else above, whichever fits first, its top (or left) edge lined up
// with the main window's and kept on the screen; when none fits, the side with the most room,
// pushed onto the screen. The top-left corner.
struct Corner {
    int x, y;
};
Corner PlaceBeside(const Box& main, int width, int height, const Box& screen);

} // namespace ravo
