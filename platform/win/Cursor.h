// Cursor shapes known to the layer, for the presenters.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>
#include <vector>

namespace vl::platform {

// The system shape of a cursor (IDC_ARROW's 32512, ...), or 0 for a cursor
// loaded from a module's resources.
uintptr_t CursorShapeId(HCURSOR cursor);
// A module cursor's picture for a presenter: rows top-down, each pixel
// 0xAARRGGBB (transparent where the cursor's mask lets the screen show;
// pixels that would invert the screen are shown black), and its hot spot.
// False for the system shapes, which a presenter takes from the display,
// and for a cursor whose resource cannot be read.
struct CursorImage {
    int width = 0;
    int height = 0;
    POINT hotSpot{0, 0};
    std::vector<uint32_t> pixels;
};
bool GetCursorImage(HCURSOR cursor, CursorImage* image);
// Number of ShowCursor(TRUE) minus ShowCursor(FALSE); the cursor shows at 0 and above.
int CursorShowCount();

} // namespace vl::platform
