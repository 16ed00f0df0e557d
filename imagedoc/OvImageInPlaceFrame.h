// The image document's in-place frame: the frame an embedded image is
// edited in inside another document. Nothing embeds images here, so none is
// ever made; the application's idle processing still passes over any it
// meets, as such a frame idles through its container.
#pragma once

#include "platform/framework/Frame.h"

class OvImageInPlaceFrame : public CFrameWnd {
    VL_RUNTIME_CLASS(OvImageInPlaceFrame, CFrameWnd)
public:
    OvImageInPlaceFrame() = default;
};
