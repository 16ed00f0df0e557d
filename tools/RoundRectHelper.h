// Rounded rectangles (engine shape code 80): the rectangle tracker's drag,
// an inverting feedback with a 28 x 28 corner, and on release the rounded
// rectangle drawn into the image under undo.
#pragma once

#include "tools/ShapeHelpers.h"

// The corner ellipse of the feedback, in window pixels.
constexpr int16_t kRoundRectFeedbackCorner = 28;

class RoundRectHelper : public RectangleShapeHelper {
public:
    using RectangleShapeHelper::RectangleShapeHelper;
    ~RoundRectHelper() override { TakeFeedbackOff(); }
    // Always 1.
    int TrackUp(int constrain, int alternate, int16_t x, int16_t y) override;
    void DrawFeedback() override;
};

// The corner size of the record for a resolution: 2016 / r rounded (28 at
// 72 dpi, 7 at 300 dpi); a resolution of 0 counts as 72.
int16_t RoundRectCornerSize(uint16_t resolution);
