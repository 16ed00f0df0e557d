// The outlines that picture frames draw around their pictures, by line
// style, for rectangle and ellipse frames: the area an outline covers, the
// mat inset, the outline itself, the clips a frame draws through and the
// outline shown while it is dragged.
#pragma once

#include <cstdint>

#include "services/Geometry.h"
#include "templates/ShapeStyle.h"

class RenderViewBase;

// The frame shapes, as the item kinds name them.
enum FrameShape : int32_t {
    kFrameRectangle = 1,
    kFrameEllipse = 2,
};

// Corner marks: bars 36 pixels long, 1 thick, 3 away from the frame.
constexpr int16_t kCornerMarkLength = 36;
constexpr int16_t kCornerMarkThickness = 1;
constexpr int16_t kCornerMarkGap = 3;
// The band of a double mat.
constexpr int kDoubleMatBand = 5;
// A double mat on a rectangle needs at least this inset; less draws a mat.
constexpr int kDoubleMatMinimumInset = 8;

// The area repainted for the frame: its rectangle (grown by 3 when
// selected) with room for the outline of its line style.
ShortRect FrameDisplayBounds(FrameShape shape, const ShortRect& rect, const ShapeStyle& style, int selected);

// How far the mat's inner edge lies inside the frame.
int FrameMatInset(FrameShape shape, const ShapeStyle& style);
// The mat's inner rectangle: the frame shrunk by the inset, or when that
// leaves nothing by half the smaller side (less 2 from 3 on).
ShortRect FrameMatInner(FrameShape shape, const ShortRect& rect, const ShapeStyle& style);

// Draws the frame's outline after its picture. `placed` is where the
// picture lies on the page (null without a picture); a rectangle frame's
// mat does not cover it.
void DrawFrameOutline(RenderViewBase* view, FrameShape shape, const ShortRect& rect, const ShapeStyle& style,
                      int holdsPicture, const ShortRect* placed);

// Clips to the frame with room for its outline.
void ClipFrameToDecoratedArea(RenderViewBase* view, FrameShape shape, const ShortRect& rect,
                              const ShapeStyle& style);
// Clips to the inside of the frame, where its picture shows.
void ClipFrameToInside(RenderViewBase* view, FrameShape shape, const ShortRect& rect, const ShapeStyle& style);
// Ends a frame's clip: the whole page is drawable again.
void EndFrameClip(RenderViewBase* view);
// The outline shown while the frame is dragged, in feedback mode.
void DrawFrameFeedback(RenderViewBase* view, FrameShape shape, const ShortRect& rect, const ShapeStyle& style);
