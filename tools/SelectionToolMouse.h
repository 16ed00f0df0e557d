// The mouse of the selection tools on an image window. While a selection
// tool is current the view's editing core hands it the window's mouse
// messages (window coordinates); the gesture collects the outline's points
// in image pixels into the SelectionPointList and draws inverted feedback
// (lines, rubber band, rectangle or ellipse) as it goes. The editing core
// then erases the feedback (EraseSelectionToolFeedback) and applies the
// shape, or deselects when the gesture was a mere click.
//
// Tools by effective engine code: 1 the point tool, 2 the rectangle, 14 the
// ellipse, 40 the rounded shape (the three drag tools), 3 the polygon, and
// the freehand tools: 15 the lasso, 13 the wand, 4 the trimmed shape.
//
// One gesture runs at a time for the whole program.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageWindowRecord;

constexpr uint16_t kSelMouseMove = 512;
constexpr uint16_t kSelLeftDown = 513;
constexpr uint16_t kSelLeftUp = 514;
constexpr uint16_t kSelLeftDoubleClick = 515;
constexpr uint16_t kSelRightDown = 516;
constexpr uint16_t kSelRightUp = 517;
constexpr uint16_t kSelRightDoubleClick = 518;

// Steps of the drag tools' scrolling when the pointer leaves the window.
constexpr int16_t kSelectionAutoScrollStep = 10;

// Handles one message of the current selection tool: 0 while the gesture
// runs or when it produced a shape, 1 when it ended without one (a click, a
// degenerate drag, a double click outside the image), negative when it
// could not start (-1: the point list cannot be had; -7001 is reported).
int16_t SelectionToolWindowProc(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);
// The name the editing core's selection objects use.
inline int16_t SelectionShapeTracker(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    return SelectionToolWindowProc(window, message, x, y);
}

// The handlers, for the tool given (PolygonToolMouse also serves tool 1).
int16_t PolygonToolMouse(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y, int16_t tool);
int16_t FreehandToolMouse(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y, int16_t tool);
int16_t DragShapeToolMouse(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y, int16_t tool);

// The constrained polygon's pointer: held to the nearest of eight
// directions (horizontal, vertical, diagonal) from the last vertex.
ShortPoint SnapToEightDirections(ShortPoint last, ShortPoint pointer);

// A button is held, or a polygon is being built.
bool IsSelectionToolBusy();
// Takes the last completed gesture's feedback off the window.
void EraseSelectionToolFeedback(ImageWindowRecord* window);
inline void FinishSelectionShape(ImageWindowRecord* window) { EraseSelectionToolFeedback(window); }
// Gives up a gesture in progress: its feedback is taken off the window
// (when one is given) and the point list is let go.
void CancelPendingSelectionShape(ImageWindowRecord* window = nullptr);

// The last gesture's bounds in image pixels; after completion right and
// bottom are exclusive.
ShortRect GetSelectionGestureBounds();
// The kind (tool) of the last completed gesture, 0 before any.
int16_t GetLastSelectionGestureKind();

// Scrolls the image window by (dx, dy) zoomed pixels. The image view
// installs its own at engine start; until then the window's visible
// rectangle moves alone.
using ImageWindowScroller = int (*)(ImageWindowRecord* window, int16_t dx, int16_t dy);
void SetImageWindowScroller(ImageWindowScroller scroller);

// Back to no gesture and no completed kind (a new engine start, or a test).
void ResetSelectionToolMouse();

// The drag tools' scrolling for other drags of the selection: whether the
// pointer (window coordinates) lies beyond the visible part where the image
// goes on, and one scroll step toward it.
bool SelectionDragNeedsAutoScroll(const ImageWindowRecord* window, ShortPoint point);
void SelectionDragAutoScroll(ImageWindowRecord* window, ShortPoint point);
