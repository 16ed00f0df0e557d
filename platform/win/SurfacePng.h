// Saving surfaces as PNG files, headless: for tests and for looking at what
// was drawn.
#pragma once

#include "platform/win/Surface.h"
#include "platform/win/WinTypes.h"

namespace vl::platform {

// Writes 8-bit RGB; indexed and 16-bit surfaces go through their colours.
bool WriteSurfacePng(const Surface& surface, const char* path);
// The pixels a DC draws on (the whole surface of a window DC's target).
bool WriteDcPng(HDC dc, const char* path);

} // namespace vl::platform
