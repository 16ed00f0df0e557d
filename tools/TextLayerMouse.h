// The mouse over an image's text objects while the text tool is current:
// a drag on empty image draws the frame of a new text box and the edit box
// opens there on release; a click on an object selects it; a drag on a
// corner handle of the selected object resizes it, a drag on its edge moves
// it, a click inside it opens the edit box on it, and the next click
// elsewhere ends the edit. Locked objects neither move nor resize.
//
//   TextLayerWndProc(window, WM_LBUTTONDOWN, 40, 40); // starts a new box
//   TextLayerWndProc(window, WM_LBUTTONUP, 40, 40);   // the edit box opens
//
// Points and rectangles named "window" are in the image window's client
// pixels; image rectangles are in image pixels. There is one drag for the
// whole program: a button goes down in one window at a time.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// The margin of the selected object's handles, in window pixels.
constexpr int16_t kTextHandleMargin = 6;
// A resized box keeps at least this size (window pixels while dragging,
// image pixels for its height).
constexpr int16_t kTextMinimumDrag = 12;

// Cursor shapes of the text layer.
constexpr int16_t kTextCursorEmpty = 36;
constexpr int16_t kTextCursorInside = 23;
constexpr int16_t kTextCursorDiagonalDown = 32; // top-left and bottom-right corners
constexpr int16_t kTextCursorDiagonalUp = 30;   // top-right and bottom-left corners
constexpr int16_t kTextCursorEdge = 35;
constexpr int16_t kTextCursorDrawing = 10;

// Status strings of the text layer.
constexpr unsigned kTextStatusLocked = 1686; // also the message of a locked drag
constexpr unsigned kTextStatusEmpty = 1687;
constexpr unsigned kTextStatusCorner = 1688;
constexpr unsigned kTextStatusEdge = 1689;
constexpr unsigned kTextStatusOther = 1690;
constexpr unsigned kTextStatusInside = 1691;

// Handle codes of HitTestTextHandles.
enum TextHandleCode : int {
    kTextHandleOutside = 0,
    kTextHandleInside = 1,
    kTextHandleTopLeft = 2,
    kTextHandleTopRight = 3,
    kTextHandleBottomRight = 4,
    kTextHandleBottomLeft = 5,
    kTextHandleEdge = 6,
};

// Mouse messages (0x200 move, 0x201 press, 0x202 release; others are
// ignored) in window coordinates. 1 when the layer took the message, 0 when
// the caller may treat it further; every message answers 0 when the image
// has no room for a layer block.
int16_t TextLayerWndProc(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);

// Where P lies against the window rectangle W: 1 inside, 0 outside the
// handle margin, 2 to 5 the corners from top-left clockwise, 6 an edge.
int HitTestTextHandles(ShortPoint point, const ShortRect& rect);

// The cursor over a window point while a text mode (48 or 54) is current;
// 1 when the layer set it, 0 when the caller should.
int SetTextLayerCursor(ImageWindowRecord* window, ShortPoint point);

// Moves an image rectangle so that its centre lies inside the image; 1 when
// it moved.
int ClampTextRectToImage(const ImageDescriptorRecord* image, ShortRect* rect);
// Limits the right edge to the image width and the bottom to its height; 1
// when it changed.
int ClampRectToImageEdges(const ImageDescriptorRecord* image, ShortRect* rect);

// The drag state, for tests.
struct TextLayerDragSnapshot {
    int tracking = 0, rubberBand = 0, moving = 0, resizing = 0, lockedDrag = 0, lockedMoved = 0;
    int editingExisting = 0, editingNew = 0, hitCode = 0, editingIndex = -1;
    ShortRect feedback; // window pixels
    ShortRect saved;    // image pixels of the box being edited
};
TextLayerDragSnapshot GetTextLayerDragState();
// Back to idle with nothing being edited (no drawing).
void ResetTextLayerDrag();

// Makes TextLayerWndProc the view dispatch's handler of the text codes; the
// engine start calls it.
void InstallTextLayerMouse();
