// The framed panes of the control panel's effect pages: one shows the whole
// picture, on which the user drags a square (at least 96 pixels of the
// image) to choose the area to work on; the other shows that area enlarged.
// The whole-picture pane fits its dialog item to the picture and both draw
// the thumbnail frame with its drop shadow.
#pragma once

#include <cstdint>

#include "operations/panels/PreviewPane.h"

constexpr int kEffectSampleMinimum = 96;

class EffectPreviewPane : public PreviewPane {
public:
    EffectPreviewPane(PreviewPaneOwner* owner, WindowRef dialog, int16_t item, const ImagePlaneDescriptor& plane,
                      bool showsSample, bool interactive);

    void LayoutImageRect() override;
    void BeginDrag(ShortPoint point) override;
    void Drag(ShortPoint point) override;
    void EndDrag(ShortPoint point) override;
    void DrawFrame() override;

    // Stores the sample (image pixels) without drawing.
    void SetEffectSample(const ShortRect& rect) { SetSampleRect(rect); }
    // The starting square of a plane: a centred 96-pixel square, or the
    // partial selection made square and at least 96 pixels where the plane
    // allows.
    static ShortRect InitialSample(const ImagePlaneDescriptor& plane);

    // Up-left, up-right, down-left, down-right from the drag's start.
    int16_t dragReach[4] = {};
    uint16_t paneFlags = 0;
};
