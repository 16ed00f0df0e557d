// Drawing an area of an image window. The renderer maps the window area to
// the zoomed image and to the image pixels under it, reads them from the
// tiled memory, zooms them and hands them to the display path, band by band
// or tile by tile. Between bands (or tile chunks) it looks whether user
// input waits; when it does, it stops and reports the part still to draw,
// which the view keeps as the window's pending redraw and finishes in idle
// time. A complete draw ends with the text objects and the selection
// outline over the image.
//
//   ShortRect area = updateRect;                     // client coordinates
//   if (ImageDisplayRenderer(window, &area) == 1)    // stopped for input
//       window->pendingRect = area, window->pendingRedraw = 1;
#pragma once

#include <cstdint>

struct ImageWindowRecord;
struct ShortRect;

// Draws `rect` (client coordinates; right and bottom exclusive) of the
// window and rewrites it: 0 with rect (0, 0, 0, 0) when the area was drawn;
// 1 when it stopped for waiting input, rect then being the part still to
// draw: from the last row drawn when reading in bands (that row is drawn
// twice), from the top of the tile piece under way when showing tiles; 0 with
// rect unchanged when rect is empty or lies outside the visible part of the
// zoomed image. Failures to prepare, to get buffers or to read the image end
// the draw quietly: 0 and rect cleared. The interruptible setting is 1 after
// every call.
int ImageDisplayRenderer(ImageWindowRecord* window, ShortRect* rect);

// Whether the renderer may stop for waiting input (1, the start value) or
// draws every area completely (0). Answers the previous setting.
int32_t SetRedrawInterruptible(int32_t flag);

// Asked between bands whether waiting input should stop the draw (non-zero:
// stop). The application installs its input test at engine start; without
// one, nothing stops a draw.
using DrawingInterruptCheck = int (*)();
void SetDrawingInterruptCheck(DrawingInterruptCheck check);

// 1 when waiting input should stop a redraw in bands: sent or posted
// messages or mouse buttons waiting, or keys when no key message for the
// main window (vl::platform::GetMainWindow) is among them. Keystrokes
// for the main window alone let the drawing go on: the check the program
// installs.
int CheckDrawingInterrupt();

DrawingInterruptCheck GetDrawingInterruptCheck();
