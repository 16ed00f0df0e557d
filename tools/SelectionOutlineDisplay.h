// Showing the selection in image windows as marching ants: the outline is
// built from the selection mask at the window's zoom into edge cells (runs
// of pixels with the same edge flags, kept in the image's outline block),
// rendered into a 1-bit tile bitmap of the visible part and blitted tile by
// tile; a selection that fills its rectangle is drawn as a dotted frame and
// needs no cells. Erasing repaints the image under the outline with the
// outline hidden.
#pragma once

#include <cstdint>

#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// Paint modes: the animated ants (only with the outline switched on and the
// block visible), and the inverted outline a drag draws twice.
constexpr int kOutlinePaintAnimated = 1;
constexpr int kOutlinePaintInverted = 2;

// Draws the window's outline (mode above): 0, or -7001 when the tile bitmap
// cannot be had.
int16_t PaintSelectionOutline(ImageWindowRecord* window, int mode);
// Builds the cells of the image's outline for the active window's zoom: 1
// built, 0 failed (the image is not the active window's, too many cells, a
// mask row unreadable or memory short).
int BuildSelectionOutline(ImageDescriptorRecord* image);
// One cell row rendered into `rows` bitmap rows of `bytesPerRow` bytes (the
// zoom's numerator rows when enlarged, else one): the cells between the
// first column (inclusive) and the end column (exclusive), at
// `enlargement` display pixels a cell (1 at 1:1 and reduced).
void RenderOutlineRow(const ImageDescriptorRecord* image, uint8_t* bitmapRow, int bytesPerRow, int cellRow,
                      int firstColumn, int endColumn, int enlargement);

// Builds the outline for the window's zoom unless it is built for it (or
// rectangular) or its build failed: before the planes change under a drag,
// whose outline is the one of the selection as it is now. 1 when the
// outline is ready to draw.
int PrepareSelectionOutline(ImageWindowRecord* window);

// The ants for a timer tick or after a band-wise repaint; nothing while a
// floating layer is dragged.
void DrawSelectionOutlineInWindow(ImageWindowRecord* window);
// Repaints the image under the window's outline with the outline hidden.
void EraseSelectionOutlineInWindow(ImageWindowRecord* window);
// Repaints a rectangle of the window (client coordinates) completely, with
// the outline hidden, through the renderer installed below.
void RepaintWindowRect(ImageWindowRecord* window, const ShortRect& rect);

// The image view's renderer and its interruptible switch, which live above
// the tools; installed at engine start. Without them erasing repaints
// nothing.
using OutlineWindowRenderer = int (*)(ImageWindowRecord* window, ShortRect* rect);
using OutlineRedrawInterruptible = int32_t (*)(int32_t flag);
void SetOutlineWindowRenderer(OutlineWindowRenderer render, OutlineRedrawInterruptible interruptible);

// The cached tile bitmap: whether one exists, the image area it covers and
// the window position of its first tile; and its presence bytes and rows,
// for tests.
struct OutlineTileInfo {
    bool present = false;
    ShortRect area;
    int x = 0, y = 0;
    int tilesAcross = 0, tilesDown = 0;
    int bytesPerRow = 0;
    int presentTiles = 0;
};
OutlineTileInfo GetOutlineTileInfo();
// Whether bit (x, y) of the tile bitmap is set.
bool OutlineTileBit(int x, int y);
// Frees the tile bitmap (a new build, another area, shut-down).
void FreeOutlineTileBitmap();

// Installs the outline's drawing, zoom sync and erasing in the display and
// view call tables, and the display band preparation.
void InstallSelectionDisplay();
