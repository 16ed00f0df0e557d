// Temporary feedback on image windows while the mouse moves: rubber-band
// lines, rectangles and ellipses, shaded shapes and the selection's marching
// ants. Drawn with R2_NOT (mode or flags 2) a figure is taken away again by
// drawing it a second time.
//
// Every call draws on the record's own drawing context, or, when the record
// holds none, on one taken from the record's window for that call alone.
// Coordinates are the window's.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageWindowRecord;

// Flags of the rectangle, rounded-rectangle and ellipse feedback.
constexpr int16_t kFeedbackInvert = 0x0002;      // R2_NOT: drawn twice leaves nothing
constexpr int16_t kFeedbackFillBlack = 0x0100;   // a black interior
constexpr int16_t kFeedbackHatchOnWhite = 0x0200; // diagonal black hatch on white, drawn over

// Shades of DrawShadedRect and DrawShadedEllipse; any other value outlines
// in black without filling.
constexpr int16_t kShadeBlack = 5353;
constexpr int16_t kShadeWhite = 5354;
constexpr int16_t kShadeLightGrey = 5355;

// Styles of DrawMarqueeRect.
constexpr int16_t kMarqueeOutline = 0;     // the current pen, inverted (mode 2 only)
constexpr int16_t kMarqueeMarchingAnts = 1; // the ants, one step on per call

// The ants' first phase.
constexpr uint16_t kMarchingAntsStart = 0xF0;

// The pen of DrawFeedbackLine: a style and width; width 0 (the start)
// means none, and the line takes a solid pen of the call's width.
void SetFeedbackPen(int16_t style, int16_t width);

void DrawFeedbackLine(const ImageWindowRecord* record, int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t mode,
                      int16_t width);
void DrawColorLine(const ImageWindowRecord* record, int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t red,
                   uint8_t green, uint8_t blue);
void DrawColorFrame(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                    uint8_t red, uint8_t green, uint8_t blue);
// A pen of `width` (none for 0 or less) round the rectangle.
void DrawFeedbackRect(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                      int16_t flags, int16_t width);
void DrawFeedbackRoundRect(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                           int16_t cornerWidth, int16_t cornerHeight, int16_t flags, int16_t width);
void DrawFeedbackEllipse(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                         int16_t flags, int16_t width);
void DrawShadedRect(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                    int16_t flags, int16_t shade);
void DrawShadedEllipse(const ImageWindowRecord* record, int16_t left, int16_t top, int16_t right, int16_t bottom,
                       int16_t flags, int16_t shade);
// Filled black with the drawing context's current pen.
void DrawFilledTriangle(const ImageWindowRecord* record, const ShortPoint points[3]);
// White.
void EraseShortRect(const ImageWindowRecord* record, const ShortRect& rect);
// Marks the rectangle for repainting without erasing it.
void InvalidateShortRect(HWND window, const ShortRect& rect);

// Mode 2 inverts; any other mode draws over.
void DrawMarqueeRect(const ImageWindowRecord* record, const ShortRect& rect, int16_t mode, int16_t style);
// White where the ants' pattern is set, black elsewhere, anchored to the
// window so that neighbouring lines line up.
void DrawDottedLine(const ImageWindowRecord* record, int16_t x1, int16_t y1, int16_t x2, int16_t y2);

// The phase moves one step (its low byte rotates right by one bit) and is
// answered.
uint16_t AdvanceMarchingAnts();
uint16_t GetMarchingAntsPhase();
// Puts the phase back to its start.
void ResetMarchingAnts();
// Eight rows of the ants' 8 x 8 pattern in the low bytes of 16-bit words:
// row 0 the phase, each further row the one before rotated right by one
// bit, so that the rows form diagonal stripes four pixels wide. With
// `advance` the phase steps first.
void MakeMarchingAntsPattern(uint16_t rows[8], int advance);
