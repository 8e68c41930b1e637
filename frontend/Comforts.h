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

// The note F4 gives when the folder has no quick state.
inline constexpr const char* NoQuickStateText = "No quick state saved yet (F5 saves one)";

// Something (a file, a folder, anything) stands at path.
bool PathTaken(const std::string& path);

// The file a state is saved to when the name chosen is path: ".state" added when the name has
// no ending of its own ("mine" is "mine.state"; "mine.bak" and a folder's dots stay as they are).
std::string StateFileWithEnding(const std::string& path);

// The file a state is loaded from when the name chosen is path: path, unless nothing is there
// and the name has no ending while the name with ".state" is there.
std::string StateFileToLoad(const std::string& path);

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

// Where the debug window goes, its frame wholly on the screen: beside the face (right of it,
// else left), else below it, else above it, each lined up with the face's top (or left) edge
// where the screen allows; when no side has room, over the face from the side with the most
// room, lined up with the face's left or right edge, whichever leaves more of the LCD (lcd, on
// the screen) in sight. A window larger than the screen is made as small as the screen. width
// and height are the window's frame; so is the box returned.
Box PlaceDebugWindow(const Box& face, const Box& lcd, int width, int height, const Box& screen);

} // namespace ravo
