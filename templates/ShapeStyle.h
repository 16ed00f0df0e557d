// The line and fill of a template item, as the items keep it and hand it to
// the drawing operations of a render view.
#pragma once

#include <cstdint>

// Line styles of picture frames.
enum FrameLineStyle : int32_t {
    kLinePlain = 0,
    kLineDropShadow = 1,
    kLineMat = 2,
    kLineDoubleMat = 3,
    kLineDouble = 4,
    kLineCornerMarks = 5,
};

// Fill modes: other values are hatched fills, drawn on screen only.
constexpr int32_t kFillNone = 0;
constexpr int32_t kFillSolid = 1;

// Drawing modes of the render views: inverted feedback, or normal drawing
// (any other value).
constexpr int32_t kDrawFeedback = 1;
constexpr int32_t kDrawNormal = 0;

struct ShapeStyle {
    int16_t lineWidth = 256;             // 1/256 pixel
    uint8_t lineColour[3] = {0, 0, 128}; // red, green, blue
    int32_t fillMode = kFillNone;
    uint8_t fillColour[3] = {255, 255, 255};
    int32_t lineStyle = kLinePlain;
    int32_t locked = 0; // a locked item refuses to move
};

// The width a line is drawn with, in whole pixels (half a pixel rounds up).
inline int StyleDrawingWidth(int32_t lineWidth) { return (lineWidth + 128) / 256; }
inline int StyleDrawingWidth(const ShapeStyle& style) { return StyleDrawingWidth(style.lineWidth); }
