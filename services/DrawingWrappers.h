// The engine draws into its dialogs (and into the default image window)
// through thin drawing calls addressed by a WindowRef instead of a device
// context. The owner of a dialog brackets its drawing:
//
//   BeginDialogDrawing(ref);                          // the engine palette is realised
//   FillColorRect(ref, ShortRect(10, 10, 60, 30), kRed);
//   SelectDialogFont(ref, kDialogFontSans);
//   DrawDialogText(ref, "Preview", ShortRect(10, 40, 90, 56), kTextCentred, 0);
//   EndDialogDrawing(ref);                            // the font goes too
//
// The kit's own item painting gives the dialog's record a context for the
// length of a paint in the same way. A reference of a kind that has no
// context (an image window other than the default one, or a dialog outside
// a bracket) draws nothing.
//
// Coordinates are the window's client coordinates; a ShortRect has its
// right and bottom edges outside unless a call says otherwise. Colours are
// three bytes, red, green, blue.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

struct RgbColor {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// ---- The drawing bracket ------------------------------------------------------

// Takes the dialog window's context into its record, selects and realises
// the engine's screen palette in it and answers whether that changed
// entries. Kinds 1 and 6 with an open record only; anything else does
// nothing and answers 0.
int BeginDialogDrawing(WindowRef ref);
// Puts back the font the kit replaced (deleting the kit's), gives the
// context back and clears it from the record.
void EndDialogDrawing(WindowRef ref);

// The context a reference draws into: a dialog's kept context (kind 1), or
// for the default image window a context of its window (of the screen while
// it has none), which ReleaseDrawDC gives back. Null for every other
// reference.
HDC GetDrawDC(WindowRef ref);
void ReleaseDrawDC(WindowRef ref, HDC dc);

// ---- Shapes, pens and brushes ---------------------------------------------------

// An outline of the colour and pen width with nothing inside; right and
// bottom are inside here, so the outline is one pixel larger.
void FrameColorRect(WindowRef ref, const ShortRect& rect, const RgbColor& color, int16_t penWidth);
// Filled and outlined in the colour.
void FillColorRect(WindowRef ref, const ShortRect& rect, const RgbColor& color);
// The same into a context of any window.
void FillColorRectInWindow(HWND window, const ShortRect& rect, const RgbColor& color);
void FrameRectBlack(WindowRef ref, const RECT& rect);
void FrameRectWhite(WindowRef ref, const RECT& rect);
// A two-pixel bevel: light along top and left, dark along bottom and right;
// the reverse when sunken.
void Draw3DFrame(WindowRef ref, const ShortRect& rect, int32_t sunken);
// With the pen and brush selected now.
void DrawPenRectangle(WindowRef ref, int16_t left, int16_t top, int16_t right, int16_t bottom);
void DrawPenEllipse(WindowRef ref, int16_t left, int16_t top, int16_t right, int16_t bottom);
void DrawFocusFrame(WindowRef ref, const RECT& rect);
// Fills with the button-face colour and no outline, and leaves the light
// grey stock brush selected.
void EraseToFaceColor(WindowRef ref, int16_t left, int16_t top, int16_t right, int16_t bottom);
// The same on a context the caller holds.
void EraseRectToFaceColor(HDC dc, int left, int top, int right, int bottom);
void MovePenTo(WindowRef ref, int16_t x, int16_t y);
// With the pen selected now; the end point is not drawn.
void DrawLineToPoint(WindowRef ref, int16_t x, int16_t y);
// With a one-pixel pen of the colour; the end point is not drawn.
void DrawColorLineTo(WindowRef ref, int16_t x, int16_t y, const RgbColor& color);

// Mode 2 inverts (R2_NOT); every other mode copies the pen.
constexpr int16_t kDrawModeInvert = 2;
void SetDrawMode(WindowRef ref, int16_t mode);
// 0 null pen, 1 black, 2 white; other codes change nothing.
void SelectStockPen(WindowRef ref, int16_t code);
// 0 hollow, 1 black, 2 white, 3 light grey; other codes change nothing.
void SelectStockBrush(WindowRef ref, int16_t code);
// 3 transparent, 4 opaque; other codes change nothing.
constexpr int16_t kBackgroundTransparent = 3;
constexpr int16_t kBackgroundOpaque = 4;
void SetBackgroundMode(WindowRef ref, int16_t code);

// A rectangular clipping region, selected; the caller deletes it.
HRGN SelectClipRect(WindowRef ref, const RECT& rect);
HGDIOBJ SelectDrawObject(WindowRef ref, HGDIOBJ object);
void DeleteGdiObject(HGDIOBJ object);
// Scrolls the dialog's pixels inside the rectangle, then paints what was
// uncovered at once (update set) or marks the rectangle as painted.
void ScrollDialogArea(WindowRef ref, const RECT& rect, int16_t dx, int16_t dy, int32_t update);

// ---- Fonts ------------------------------------------------------------------

// Font codes of SelectDialogFont. Anything else gives "System".
constexpr int16_t kDialogFontSerif = 1;      // "Tms Rmn"
constexpr int16_t kDialogFontSans = 2;       // "MS Sans Serif"
constexpr int16_t kDialogFontFixed = 3;      // "Courier"
constexpr int16_t kDialogFontScript = 4;     // "Script"
constexpr int16_t kDialogFontSymbol = 5;     // "Symbol"
constexpr int16_t kDialogFontTrueType = 11;  // "Arial", TrueType only

// One process-wide font description behind the three calls: each makes a
// new font of it and selects it, keeping the font the kit's first one
// replaced for EndDialogDrawing, and deletes the kit's previous font.
// The height starts at 12 pixels and the weight at normal.
void SelectDialogFont(WindowRef ref, int16_t code);
// Height in pixels.
void SetDialogFontSize(WindowRef ref, int16_t size);
// Bit 0 bold, bit 1 italic.
void SetDialogFontStyle(WindowRef ref, int16_t flags);
// Restores the kept font in the context and deletes the kit's; nothing
// when the kit has none selected.
void RestoreDialogFont(HDC dc);

// ---- Pictures ------------------------------------------------------------------

// The picture of a picture item: for 512 a light grey box outlined with the
// pen selected now, for any other id the bitmap resource drawn in its own
// size at the rectangle's top-left corner (nothing when it is missing or
// damaged).
void DrawPictureItem(WindowRef ref, int16_t bitmapId, const ShortRect& rect);
// Bitmap 150 stretched over the whole window; loaded on first need. 0 when
// the library has no such bitmap.
constexpr int kWindowBackgroundBitmap = 150;
int32_t PaintWindowBackgroundBitmap(HWND window, HDC dc);

// ---- The off-screen drawing record ------------------------------------------------

// A record without a window whose drawing context is a memory context
// compatible with the screen, for drawing and measuring text where no dialog
// is shown. One at a time; kNoWindowRef when the record, its work block or
// its context cannot be had.
WindowRef OpenOffscreenDrawing(int16_t word);
// Puts the kit's font back, frees the work block and the context and closes
// the record (which ends no window).
void CloseOffscreenDrawing(WindowRef ref);
// The reference of the open off-screen record, kNoWindowRef when none.
WindowRef GetOffscreenDrawingRef();
