// The engine's shape codes 80 to 86: one tracker (ShapeHelpers.h,
// RoundRectHelper.h, CurveHelper.h) made at the first press of a code and
// fed the window's mouse events until it reports that it is done. At most
// one tracker lives in the whole program.
#pragma once

#include <cstdint>

struct ImageWindowRecord;
class ToolHelperRoot;

// The view mouse dispatch's handler of codes 80 to 86 (message and key bits
// as in ViewMouseDispatch.h).
void DispatchToolMouseMessage(ImageWindowRecord* window, int16_t code, int16_t cursor, uint16_t message,
                              uint16_t keys, int16_t x, int16_t y);
// The tracker of a code, newly made for the window; null for other codes.
ToolHelperRoot* MakeShapeTracker(int16_t code, ImageWindowRecord* window);
// The engine codes of the rounded-rectangle and curve trackers.
constexpr int16_t kRoundRectTrackerCode = 80;
constexpr int16_t kCurveTrackerCode = 84;
// Makes the engine shape code the image windows' tool: a pending tracker
// is finished, no registered tool stays current, and the code is selected.
// Its settings (width and outline of word 135's low bits for the rounded
// rectangle, the width in word 131's low byte for the curve) start at two
// pixels, outlined, while they are still all 0.
void SelectShapeTrackerCode(int16_t code);
// The live tracker (null when none), for the tests.
ToolHelperRoot* GetToolHelper();
// Draws the live tracker's feedback once more around a repaint; 0 without one.
int DrawShapeTrackerFeedback();
// Makes the handler the view mouse dispatch's and the feedback call the
// display renderer's; the engine start calls it.
void InstallShapeHelperDispatch();
