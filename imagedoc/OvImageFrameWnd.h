// The document frame of an image window: an MDI child on the document-frame
// base, with the strip shown above the view and a press on the strip handed
// to the frame (the image drag) instead of the base's own drag. Idle time
// goes to the view's core, so an interrupted redraw finishes while the user
// waits. OvVellunaImageFrameWnd is the product's image frame.
#pragma once

#include "app/OvToolbarFrameWnd.h"

class OvImageFrameWnd : public OvToolbarFrameWnd {
    VL_RUNTIME_CLASS(OvImageFrameWnd, OvToolbarFrameWnd)
public:
    OvImageFrameWnd();

    // The active image view's core gets the idle call.
    void FrameIdle(LONG count) override;
};

class OvVellunaImageFrameWnd : public OvImageFrameWnd {
    VL_RUNTIME_CLASS(OvVellunaImageFrameWnd, OvImageFrameWnd)
public:
    OvVellunaImageFrameWnd() = default;

    // The strip's height as last painted; -1 before the first paint.
    int32_t PaintedStripHeight() const { return paintedStripHeight_; }

private:
    int32_t paintedStripHeight_ = -1;
};
