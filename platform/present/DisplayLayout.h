// How the emulated screen sits in the display's window, without the display
// itself: the scale from logical pixels (the screen, 96 per inch) to display
// pixels, the screen's size for a window size, where the screen is drawn in
// the window and where a window point lands on the screen. The SDL2
// presenter follows these; they are apart so they can be checked alone.
#pragma once

#include "platform/win/WinTypes.h"

namespace vl::platform {

// The screen never shrinks below this, in logical pixels: the program's
// layouts are made for it.
constexpr int kMinScreenWidth = 1024;
constexpr int kMinScreenHeight = 768;
// Space left around a new display window, in display pixels on each side.
constexpr int kDisplayMargin = 32;

// Logical pixels to display pixels: `requested` (VELLUNA_SCALE) when it
// names 1, 2 or 3; otherwise one step per 96 dpi of the display (a step
// counts once three quarters of it are reached), lowered until the smallest
// screen fits the usable area. 1 when the display's dpi is unknown (0).
int ChooseDisplayScale(const char* requested, float dpi, int usableWidth, int usableHeight);

// The screen's size at start, in logical pixels: the size remembered from
// the last run when there is one (width and height above 0), else the
// usable area less the margin; either way no larger than the usable area
// and no smaller than the smallest screen.
SIZE InitialScreenSize(int usableWidth, int usableHeight, int scale, int rememberedWidth, int rememberedHeight);

// The screen's size for a display window of the given size.
SIZE ScreenSizeForWindow(int windowWidth, int windowHeight, int scale);

// Where the screen is drawn in a window of the given size: at the top-left,
// `scale` display pixels per logical pixel; in a window too small for that,
// shrunk to fit with its proportions kept.
RECT ScreenPlacement(int windowWidth, int windowHeight, int screenWidth, int screenHeight, int scale);

// The screen point under a window point, kept on the screen.
POINT WindowToScreen(POINT window, const RECT& placement, int screenWidth, int screenHeight);

// The screen size remembered from the last run ("display.ini" in the
// configuration folder); false when none is.
bool RememberedScreenSize(int* width, int* height);
void RememberScreenSize(int width, int height);

} // namespace vl::platform
