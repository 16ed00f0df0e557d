// Inside the print layer: the page a printer DC draws on and the job it runs.
#pragma once

#include "platform/win/CommonDialogs.h"

#include <string>

namespace vl::platform::print {

// The page raster of a printer and device mode: resolution (at most 300 dpi,
// lower for paper too large for the raster bound), size in pixels and in
// tenths of a millimetre (orientation applied), and the copies asked for.
struct PageGeometry {
    int dpiX = 300;
    int dpiY = 300;
    int widthPx = 0;
    int heightPx = 0;
    int widthMm10 = 0;
    int heightMm10 = 0;
    bool landscape = false;
    int copies = 1;
    bool collate = false;
    std::string media; // the paper's name for CUPS; empty: the queue's own
};
PageGeometry GeometryOf(const PrinterDevice& printer, const DEVMODE* mode);

// Asks CUPS for its queues again, unless a test fixed the list: a dialog
// that shows the printers calls it, so queues added meanwhile appear.
void RefreshPrinterList();

// Makes a DC a printer DC that runs jobs; DeleteDC aborts a job still open.
void AttachJob(HDC dc, const PrinterDevice& printer, const PageGeometry& geometry);

// Puts a finished job's spool file in the place the job is written to;
// false when it could not (the file there, if any, is then as it was).
bool MoveJobFile(const std::string& from, const std::string& to);

} // namespace vl::platform::print

namespace vl::platform::gdi {
// Called at the start of each DIB drawing call (StretchDIBits,
// SetDIBitsToDevice) with its DC: the print layer asks a printing DC's abort
// procedure there, between the drawing calls of a page.
using DrawingHook = void (*)(HDC dc);
void SetDibDrawingHook(DrawingHook hook);
} // namespace vl::platform::gdi
