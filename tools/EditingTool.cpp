/*
 * Supplies the plain behaviour of an editing tool: colours are ignored when set and read as four
 * zero bytes, and the target view is remembered.
 */
#include "tools/EditingTool.h"

#include <cstring>

int EditingTool::SetForegroundColor(const uint8_t*) { return 0; }

int EditingTool::SetBackgroundColor(const uint8_t*) { return 0; }

uint8_t* EditingTool::GetForegroundColor(uint8_t out[4])
{
    std::memset(out, 0, 4);
    return out;
}

uint8_t* EditingTool::GetBackgroundColor(uint8_t out[4])
{
    std::memset(out, 0, 4);
    return out;
}

int32_t EditingTool::UpdateCursor(ImageViewCore*, uint16_t) { return 0; }

void EditingTool::Activate(ImageViewCore* view) { targetView_ = view; }

void EditingTool::Deactivate() {}

void EditingTool::SetView(ImageViewCore* view) { targetView_ = view; }

void EditingTool::OnViewDeactivated(ImageViewCore*) {}

void EditingTool::DetachView(ImageViewCore* view)
{
    // Detaching some other view leaves the target in place.
    if (targetView_ == view)
        targetView_ = nullptr;
}

void EditingTool::ApplyOptionsToSettings(int32_t)
{
    uint8_t color[4];
    // Each colour is read and handed to its own setter. One buffer is enough because the
    // foreground is finished with before the background is read.
    SetForegroundColor(GetForegroundColor(color));
    SetBackgroundColor(GetBackgroundColor(color));
}
