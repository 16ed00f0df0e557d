// The image mouse modes that take the mouse over for a whole interaction:
// the crop frame (29), free resize (30) and free rotate (31) of the
// selection or the whole image, and the straighten line (257; 258 ignores
// the mouse). While a mode is set the view mouse dispatch hands every event
// of the image window to TrackImageMouse.
//
// The frame is four corners in image pixels, in the order top-left,
// top-right, bottom-right, bottom-left for an upright frame:
//
//     0 +-----------+ 1      handles: a square round each corner's window
//       |           |        point, 5 before to 6 after it (times the zoom
//       |  inside   |        factor when enlarged); a press within 5 image
//       |           |        pixels of a corner grabs it, the opposite
//     3 +-----------+ 2      corner is the anchor
//
// The frame, its handles and the straighten line are drawn inverting with
// a one-pixel pen, so drawing them a second time takes them off; the
// display renderer takes them off and puts them back around every repaint
// (RedrawFrameForRepaint).
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageWindowRecord;

// Window cursors the modes show.
constexpr int16_t kCursorCropHandle = 43;
constexpr int16_t kCursorCropInside = 44;
constexpr int16_t kCursorCropOutside = 45;
constexpr int16_t kCursorRotateHandle = 46;

// One mouse event of the image window (message word, window client point)
// for the mode set; 1 when a press was taken.
int16_t TrackImageMouse(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);
int16_t TrackCropFrame(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);
int16_t TrackFreeResize(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x, int16_t y);
int16_t TrackFreeRotate(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);
int16_t TrackStraighten(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y);

// Removes a pending crop frame (from the window when one is given) and
// repaints the image.
void RemoveCropFrame(ImageWindowRecord* window);
// Stage 1 begins an interaction, 0 ends it, 2 asks whether one may begin
// (0 with an alert beep when the image has no selection).
int RunFreeResizeStage(ImageWindowRecord* window, int stage);
int RunFreeRotateStage(ImageWindowRecord* window, int stage);
// The display renderer's call before (0) and after (1) it draws an area.
void RedrawModeFrame(ImageWindowRecord* window, int phase);
// Mode 0: the tool palette's action on leaving straighten.
void ResetImageMouseModeCallback(ImageWindowRecord* window);

// Fills the slots through which the views, the tool palette and the edit
// commands reach the modes (crop-frame removal, repaint hook, mouse
// handler, finish callbacks of codes 29, 30, 31 and 257).
void InstallImageMouseModes();

// ---- Geometry, open for tests -------------------------------------------------------------

// The angle of the line p -> q (window points) in tenths of a degree,
// measured clockwise-negative: right 0, down -900, left -1800, up -2700.
int16_t FrameAngle(const ImageWindowRecord* window, ShortPoint p, ShortPoint q);
// The straighten angle of a line of dx by dy image pixels.
int16_t StraightenAngle(int32_t dx, int32_t dy);
// The accumulated rotation plus a step, kept within -3599 to 3599.
int16_t AccumulateRotation(int16_t accumulated, int32_t step);
// A resize factor in 1/256 for an extent over a starting size: at least
// 10 in size, with the sign of the extent.
int32_t ResizeFactor(int32_t extent, int32_t startingSize);
// The four corners of the frame spanning a and b.
void FrameFromPoints(ShortPoint a, ShortPoint b, ShortPoint corners[4]);
// Corners rotated by an angle (tenths of a degree) about the centre of p0 and p1.
void RotateFrameCorners(ShortPoint p0, ShortPoint p1, int16_t angle, ShortPoint corners[4]);
// Strictly inside the frame (a point on an edge is outside).
bool IsPointInFrame(const ShortPoint corners[4], ShortPoint p);
// The first corner within 5 image pixels of p, or -1.
int HitFrameCorner(const ShortPoint corners[4], ShortPoint p);
// The handle square of a corner's window point at the window's zoom.
ShortRect FrameHandleRect(const ImageWindowRecord* window, ShortPoint imagePoint);
ShortPoint ModeImageToWindow(const ImageWindowRecord* window, ShortPoint imagePoint);
ShortPoint ModeWindowToImage(const ImageWindowRecord* window, int32_t x, int32_t y);

// The shared frame as it stands (tests).
struct ImageFrameSnapshot {
    ShortPoint corners[4];
    bool pressed = false;
    bool exists = false;
    bool handleDrag = false;
    bool transformed = false;
    bool resizeActive = false;
    bool rotateActive = false;
    bool wholeImage = false;
    int16_t accumulated = 0;
};
ImageFrameSnapshot GetImageFrameSnapshot();
// Back to the state at start (a new engine start, or a test).
void ResetImageMouseModes();
