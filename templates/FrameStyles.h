// The line and fill that new picture frames start with, the width
// conversion of a style between resolutions, and the outline dialog that
// edits a style (line width, line style, colours, lock).
#pragma once

#include <cstdint>

#include "templates/ShapeStyle.h"

// The outline dialog and its items.
constexpr int16_t kOutlineDialogTemplate = 321;
constexpr int16_t kOutlineWidthField = 1555;
constexpr int16_t kOutlineLineSwatch = 1556;
constexpr int16_t kOutlineFillSwatch = 1557;
constexpr int16_t kOutlinePlainButton = 1561;
constexpr int16_t kOutlineShadowButton = 1562;
constexpr int16_t kOutlineMatButton = 1563;
constexpr int16_t kOutlineCornerMarksButton = 1564;
constexpr int16_t kOutlineDoubleMatButton = 1565;
constexpr int16_t kOutlineDoubleLineButton = 1566;
constexpr int16_t kOutlineLockedBox = 1178;
constexpr int32_t kOutlineWidthLimit = 10;

// Which default the dialog was opened on.
constexpr int32_t kOutlineRectDefault = 1;
constexpr int32_t kOutlineEllipseDefault = 2;

// The defaults of new rectangle and ellipse frames.
ShapeStyle& DefaultRectFrameStyle();
ShapeStyle& DefaultEllipseFrameStyle();
// Both defaults back to their start-up values.
void ResetFrameStyles();
// The line colour navy, the fill colour the application's background colour.
void RefreshFrameStyleColors(ShapeStyle* style);
// A new frame's style: the refreshed default, copied.
void InitRectFrameStyle(ShapeStyle* style);
void InitEllipseFrameStyle(ShapeStyle* style);

// The line width taken from one resolution to another (only the x
// resolutions count), rounded; a negative result becomes 0.
void ScaleStyleWidth(ShapeStyle* style, int16_t fromX, int16_t fromY, int16_t toX, int16_t toY);

// The dialog on the style: 1 when closed with OK (the style then holds
// what the dialog shows), 0 otherwise.
int RunOutlineDialog(ShapeStyle* style, int32_t mode);
int EditRectFrameStyle();
int EditEllipseFrameStyle();

// Radio buttons and line styles.
int16_t OutlineButtonForLineStyle(int32_t lineStyle);
int32_t LineStyleForOutlineButton(int16_t button);
