/*
 * Redraws part of a zoomed image in its window. ImageDisplayRenderer turns the window rectangle
 * into zoomed coordinates, cuts it to what is visible and to the image, and carries everything
 * about the call in one Draw. Render sets up the band plan and the zoom, then either fills bands
 * of display rows through the region buffer or walks the image's tiles; Release afterwards undoes
 * whatever was begun. When waiting input stops the drawing, the renderer answers 1 and leaves the
 * part still to be drawn in the caller's rectangle.
 */
#include "imagedoc/ImageDisplayRenderer.h"

#include <cstring>

#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/display/ZoomedDisplay.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "model/DisplayBands.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/ToolRepaint.h"
#include "operations/geometry/ImageEngineHooks.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Memory.h"
#include "platform/win/System.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/Limits.h"

namespace {

// Display rows per band of the band path.
constexpr int kBandRows = 16;
// Display columns a column chunk of an enlargement covers per unit of the
// numerator, and source pixels a chunk of an averaging reduction reads per
// row.
constexpr int kEnlargedChunkColumns = 64;
constexpr int kAveragedChunkPixels = 4096;
constexpr int kMinimumChunkColumns = 16;
// Bytes of zoomed rows one chunk of an enlarged tile may produce.
constexpr int32_t kTileChunkBytes = 32768;

// Holds for one renderer call only: InterruptibleAgain sets it back to 1 on each way out, the
// early returns included.
int32_t g_interruptible = 1;
DrawingInterruptCheck g_interruptCheck = nullptr;

// One call of the renderer.
struct Draw {
    ImageWindowRecord* window = nullptr;
    ImageDescriptorRecord* image = nullptr;
    LONG scrollX = 0;
    LONG scrollY = 0;
    LongRect area;       // zoomed coordinates, within the zoomed image
    ShortRect imageRect; // the image pixels under it
    int numerator = 1;
    int denominator = 1;
    bool live = false;   // a tool is painting: the tile walk does not stop for input
    DisplayBandPlan plan;
    // This flag and the next two are set once their step has succeeded, so that Release undoes
    // just the steps that were reached.
    bool prepared = false;
    bool zoomBegun = false;
    bool displayBegun = false;
    HGLOBAL bandBlock = nullptr;
    bool failed = false;
    bool interrupted = false;
    // The zoomed row an interrupted draw has to go on from; it becomes the top of the rectangle
    // handed back to the caller.
    LONG resumeTop = 0;
    bool pieceStarted = false;
};

// With no check installed, input never counts as waiting and the drawing runs to its end.
bool InputWaits() { return g_interruptCheck != nullptr && g_interruptCheck() != 0; }

// One bit per channel from the lowest up: four for 32-bit planes, three for 24-bit ones and a
// single one for anything shallower.
uint8_t ImageChannels(int depth) { return depth >= 32 ? 0x0F : depth >= 24 ? 0x07 : 0x01; }

// 8-bit rows of an indexed image whose palette the screen shows are its own
// palette indexes (palette mode 2); other 8-bit rows are grey levels.
void DescribeRows(const Draw& d, DisplayRows* rows)
{
    // The depth must be filled in before this is called, because it alone decides whether a
    // palette or the grey mark applies.
    rows->palette = nullptr;
    rows->markedGrey = 0;
    if (rows->depth != 8)
        return;
    // The tag comparison matters: if the screen shows the palette of another image, the indexes
    // would pick wrong colours, so such rows go out marked as grey.
    if (d.image->type == kImageTypeIndexed && GetScreenPaletteKind() == kPaletteKindPreview &&
        d.image->palette.tag == GetScreenPaletteTag())
        rows->palette = &d.image->palette;
    else
        rows->markedGrey = 1;
}

bool BeginDisplayOnce(Draw& d, DisplayRows* rows)
{
    // The display is opened by the first rows that really have something to show and stays open
    // for the chunks after them, until EndDisplay.
    if (d.displayBegun)
        return true;
    if (BeginImageDisplay(d.window, rows, 0) != 0)
        return false;
    d.displayBegun = true;
    return true;
}

void EndDisplay(Draw& d)
{
    if (!d.displayBegun)
        return;
    EndImageDisplay(d.window);
    d.displayBegun = false;
}

// Shows zoomed rows whose top-left pixel is at (x, y) of the zoomed image,
// cut at the zoomed image's right and bottom.
bool ShowZoomed(Draw& d, DisplayRows* rows, LONG x, LONG y)
{
    // At x = 990 in a zoomed image 1000 wide, 64 columns are cut to 10. Rows wholly outside become
    // 0 wide, which counts as success with nothing shown. The caller's descriptor is changed in
    // place.
    if (x + rows->width > d.window->zoomedWidth)
        rows->width = static_cast<uint16_t>(d.window->zoomedWidth > x ? d.window->zoomedWidth - x : 0);
    if (y + rows->rows > d.window->zoomedHeight)
        rows->rows = static_cast<uint16_t>(d.window->zoomedHeight > y ? d.window->zoomedHeight - y : 0);
    if (rows->width == 0 || rows->rows == 0)
        return true;
    if (!BeginDisplayOnce(d, rows))
        return false;
    DisplayImageRows(d.window, rows, static_cast<int>(x - d.scrollX), static_cast<int>(y - d.scrollY));
    return true;
}

// After each chunk of the tile walk: whether waiting input stops the draw.
bool TileChunkStops(Draw& d)
{
    if (d.live || !g_interruptible || !InputWaits())
        return false;
    d.interrupted = true;
    return true;
}

// One tile piece of the walk (image coordinates); non-zero stops the walk.
int DrawTilePiece(uint8_t* piece, const ShortRect& rect, int rowBytes, void* user)
{
    Draw& d = *static_cast<Draw*>(user);
    ShortRect area = rect;
    // Tiles reach past the wanted pixels. A piece with nothing in common answers 0, so the walk
    // goes on to the next one.
    if (!area.IntersectWith(d.imageRect))
        return 0;
    // A depth below 8 would divide to 0, so at least one byte per pixel is assumed.
    const int tileBytes = d.image->planes[0].depth / 8 > 0 ? d.image->planes[0].depth / 8 : 1;
    const uint8_t* pixels = piece + static_cast<intptr_t>(area.top - rect.top) * rowBytes +
                            static_cast<intptr_t>(area.left - rect.left) * tileBytes;
    int32_t stride = rowBytes;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (d.plan.compose) {
        DisplayRows handed;
        handed.width = static_cast<uint16_t>(width);
        handed.rows = static_cast<uint16_t>(height);
        handed.rowBytes = rowBytes;
        handed.depth = static_cast<int16_t>(tileBytes * 8);
        handed.pixels = const_cast<uint8_t*>(pixels);
        // When the plan composes, the tile's own pixels are handed in and the composed rows come
        // back. Those are packed to the cut width, so the stride has to change from the tile's to
        // width times the plan's source bytes.
        pixels = FillDisplayBand(d.window, area, nullptr, &handed);
        if (pixels == nullptr) {
            d.failed = true;
            return 1;
        }
        stride = width * d.plan.sourceBytes;
    }
    const int bytes = d.plan.displayBits / 8;
    DisplayRows source;
    source.width = static_cast<uint16_t>(width);
    source.rows = static_cast<uint16_t>(height);
    source.rowBytes = stride;
    source.depth = d.plan.displayBits;
    source.pixels = const_cast<uint8_t*>(pixels);
    DescribeRows(d, &source);

    d.pieceStarted = false;
    auto shown = [&d](LONG top) {
        // Only the first chunk of a piece sets the resume row. A stop in a later chunk therefore
        // repeats the piece from its top, and no column to the right of the stop is left undrawn.
        if (!d.pieceStarted) {
            d.resumeTop = top;
            d.pieceStarted = true;
        }
    };
    // At 1:1 image and zoomed coordinates are the same, so the piece is shown without going
    // through ZoomBand.
    if (d.numerator == d.denominator) {
        shown(area.top);
        if (!ShowZoomed(d, &source, area.left, area.top)) {
            d.failed = true;
            return 1;
        }
        return TileChunkStops(d) ? 1 : 0;
    }
    // Reductions zoom the whole piece at once; enlargements in chunks whose
    // zoomed rows stay within 32 KB.
    int chunkRows = height;
    int chunkColumns = width;
    if (d.numerator > d.denominator) {
        // Both sides grow by the numerator, hence the two divisions. With 3 bytes a pixel, zoom 4
        // and a width of 256: 32768 / 3 / 4 = 2730, and 2730 / 256 / 4 = 2 rows, which zoom to
        // 24576 bytes.
        const int perChunk = kTileChunkBytes / bytes / d.numerator;
        chunkRows = perChunk / width / d.numerator;
        // Not even one full row fits, so the row is split into columns. At zoom 16 in the same
        // example perChunk is 682, giving chunks of 42 columns and 32256 bytes. The floor of 1
        // keeps the column loop advancing.
        if (chunkRows == 0) {
            chunkRows = 1;
            chunkColumns = perChunk / d.numerator;
            if (chunkColumns < 1)
                chunkColumns = 1;
        }
    }
    for (int top = 0; top < height; top += chunkRows) {
        const int rows = height - top < chunkRows ? height - top : chunkRows;
        for (int left = 0; left < width; left += chunkColumns) {
            const int columns = width - left < chunkColumns ? width - left : chunkColumns;
            // The copy keeps stride and depth of the whole piece; only the size and the first
            // pixel differ.
            DisplayRows chunk = source;
            chunk.width = static_cast<uint16_t>(columns);
            chunk.rows = static_cast<uint16_t>(rows);
            chunk.pixels = source.pixels + static_cast<intptr_t>(top) * stride + static_cast<intptr_t>(left) * bytes;
            const ShortRect chunkRect(static_cast<int16_t>(area.left + left), static_cast<int16_t>(area.top + top),
                                      static_cast<int16_t>(area.left + left + columns),
                                      static_cast<int16_t>(area.top + top + rows));
            DisplayRows zoomed;
            LongRect view;
            // ZoomBand also reports where the zoomed rows lie in the zoomed image, and that
            // position, not the image one, is used for showing them and for the resume row.
            ZoomBand(&chunk, &zoomed, &chunkRect, &view);
            shown(view.top);
            DescribeRows(d, &zoomed);
            if (!ShowZoomed(d, &zoomed, view.left, view.top)) {
                d.failed = true;
                return 1;
            }
            if (TileChunkStops(d))
                return 1;
        }
    }
    return 0;
}

void WalkTiles(Draw& d)
{
    const ImagePlaneDescriptor& plane = d.image->planes[0];
    const int16_t status = ForEachImageTile(&plane, d.imageRect, 0, kRegionStoredLayout, ImageChannels(plane.depth),
                                            DrawTilePiece, &d);
    // Only a negative status is taken as a failure here; DrawTilePiece records its own failures
    // and interruptions in the Draw.
    if (status < 0)
        d.failed = true;
    EndDisplay(d);
}

// The band path: bands of 16 display rows, filled slice by slice and chunk
// by chunk through the region buffer, shown when full.
void DrawBands(Draw& d, int sourceStep)
{
    const int bits = d.plan.displayBits;
    const int bytes = bits / 8;
    const LONG width = d.area.right - d.area.left;
    uint64_t rowBytes = 0, bandBytes = 0;
    // The sizes are checked in 64 bits before anything is allocated, and the limit keeps the row
    // length within its 32-bit field. Rows are padded to 4 bytes: 101 pixels of 3 bytes take 304,
    // and a band of 16 such rows 4864.
    if (!CheckedMul(static_cast<uint64_t>(width), static_cast<uint64_t>(bytes), &rowBytes) ||
        !CheckedMul((rowBytes + 3) & ~uint64_t{3}, kBandRows, &bandBytes) || bandBytes > 0x7FFFFFFF) {
        d.failed = true;
        return;
    }
    rowBytes = (rowBytes + 3) & ~uint64_t{3};
    DisplayRows band;
    band.width = static_cast<uint16_t>(width);
    band.rows = kBandRows;
    band.rowBytes = static_cast<int32_t>(rowBytes);
    band.depth = static_cast<int16_t>(bits);
    DescribeRows(d, &band);
    if (!BeginDisplayOnce(d, &band)) {
        d.failed = true;
        return;
    }
    // The handle is kept in the Draw, so Release frees the block whichever way this function
    // returns.
    d.bandBlock = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(bandBytes));
    uint8_t* buffer = d.bandBlock != nullptr ? static_cast<uint8_t*>(GlobalLock(d.bandBlock)) : nullptr;
    if (buffer == nullptr) {
        d.failed = true;
        return;
    }
    band.pixels = buffer;

    // Enlargements and 1:1 fill whole bands with chunks of 64 image columns;
    // reductions fill one display row at a time, averaging ones in chunks
    // of about 4096 source pixels a row.
    int sliceRows = kBandRows;
    LONG chunkColumns = width;
    if (d.denominator == 1) {
        // A chunk is a whole number of image pixels wide: at 3:1 it covers 192 display columns,
        // which come from 64 image columns.
        chunkColumns = static_cast<LONG>(d.numerator) * kEnlargedChunkColumns;
    } else {
        sliceRows = 1;
        if (d.window->viewMask & kViewAveraging) {
            const int k = sourceStep > 0 ? sourceStep : 1;
            // Each display pixel averages about k by k source pixels, hence the two divisions: k =
            // 4 gives 256 columns, while k = 20 gives 10, which is raised to 16.
            chunkColumns = (kAveragedChunkPixels / k) / k;
            if (chunkColumns < kMinimumChunkColumns)
                chunkColumns = kMinimumChunkColumns;
        }
    }
    if (chunkColumns > width)
        chunkColumns = width;

    const ImagePlaneDescriptor& plane = d.image->planes[0];
    // Last row of the newest band on the screen, or the area's top before the first band.
    LONG lastRowDrawn = d.area.top;
    for (LONG bandTop = d.area.top; bandTop < d.area.bottom; bandTop += kBandRows) {
        const int rowsInBand = static_cast<int>(d.area.bottom - bandTop < kBandRows ? d.area.bottom - bandTop : kBandRows);
        for (int slice = 0; slice < rowsInBand; slice += sliceRows) {
            const int sliceHeight = rowsInBand - slice < sliceRows ? rowsInBand - slice : sliceRows;
            const LONG sliceTop = bandTop + slice;
            for (LONG left = d.area.left; left < d.area.right; left += chunkColumns) {
                const LONG columns = d.area.right - left < chunkColumns ? d.area.right - left : chunkColumns;
                LongRect view(left, sliceTop, left + columns, sliceTop + sliceHeight);
                ShortRect source;
                MapViewRectToImage(&view, &source);
                // The mapped rectangle may reach past the plane, so it is cut before pixels are
                // asked for.
                if (source.right > plane.width)
                    source.right = plane.width;
                if (source.bottom > plane.height)
                    source.bottom = plane.height;
                if (source.right <= source.left || source.bottom <= source.top)
                    continue;
                const uint8_t* rows = FillDisplayBand(d.window, source, d.plan.regionBuffer, nullptr);
                if (rows == nullptr) {
                    d.failed = true;
                    return;
                }
                const int sourceWidth = source.right - source.left;
                // The source rows are packed, so their stride is the chunk's own width. The
                // destination is offset by the slice and by the distance from the area's left
                // edge, which makes neighbouring chunks join up in the band.
                ZoomRows(rows, sourceWidth * bytes, sourceWidth, source.bottom - source.top,
                         buffer + static_cast<intptr_t>(slice) * band.rowBytes +
                             static_cast<intptr_t>(left - d.area.left) * bytes,
                         band.rowBytes, static_cast<int>(columns), sliceHeight, bits, static_cast<int32_t>(left),
                         static_cast<int32_t>(sliceTop));
            }
            // Asked after each slice, so a stop can fall inside a band; that band is dropped
            // unshown. With an area from row 100 and one band shown, drawing resumes at row 115,
            // repeating that row. Release closes the display.
            if (g_interruptible && InputWaits()) {
                d.interrupted = true;
                d.resumeTop = lastRowDrawn;
                return;
            }
        }
        // The last band may be shorter: an area of 40 rows is shown as 16, 16 and 8.
        band.rows = static_cast<uint16_t>(rowsInBand);
        DisplayBandHook(&band);
        DisplayImageRows(d.window, &band, static_cast<int>(d.area.left - d.scrollX),
                         static_cast<int>(bandTop - d.scrollY));
        lastRowDrawn = bandTop + rowsInBand - 1;
    }
    EndDisplay(d);
}

// The selection outline goes over the drawn area when the window is the
// active one and its image's selection meets that area.
void DrawOutlineOverArea(const Draw& d)
{
    if (d.window != GetActiveImageWindow())
        return;
    ShortRect bounds;
    if (!GetSelectionBounds(d.image, &bounds))
        return;
    // Zoomed edges go back to image pixels, left and top rounded down, right and bottom up, so
    // that partly covered pixels count. At 3:1, columns 10 to 20 become 3 to 7. The products are
    // formed in 64 bits.
    const int64_t n = d.numerator, m = d.denominator;
    const LongRect& a = d.area;
    const int64_t left = a.left * m / n, top = a.top * m / n;
    const int64_t right = (a.right * m + n - 1) / n, bottom = (a.bottom * m + n - 1) / n;
    if (bounds.left < right && left < bounds.right && bounds.top < bottom && top < bounds.bottom &&
        bounds.left < bounds.right && bounds.top < bounds.bottom)
        DrawSelectionOutline(d.window);
}

void Render(Draw& d)
{
    if (PrepareDisplayBands(d.window, &d.plan) < 0)
        return;
    d.prepared = true;
    LongRect view = d.area;
    int sourceStep = 1;
    // Fills in the image rectangle under the area, which the tile walk cuts its pieces to, and the
    // source step that sizes the averaging chunks.
    BeginZoomedDisplay(d.window, &view, &d.imageRect, &sourceStep);
    d.zoomBegun = true;
    // The zoom already counts as begun here, so Release ends it even though nothing is drawn.
    if (GetZoomState().rowBuffer == nullptr) {
        d.failed = true;
        return;
    }
    if (d.plan.useRegionBuffer) {
        DrawBands(d, sourceStep);
        if (!d.failed && !d.interrupted)
            DrawOutlineOverArea(d);
    } else {
        WalkTiles(d);
        if (!d.failed)
            DrawOutlineOverArea(d);
    }
}

// Can be called after any partial run, even when Render was never reached: each step has its own
// guard, and EndDisplay does nothing the second time.
void Release(Draw& d)
{
    if (d.zoomBegun)
        EndZoomedDisplay();
    if (d.bandBlock != nullptr) {
        GlobalUnlock(d.bandBlock);
        GlobalFree(d.bandBlock);
        d.bandBlock = nullptr;
    }
    EndDisplay(d);
    if (d.prepared)
        ReleaseDisplayBands(d.window, d.plan.regionBuffer);
}

// The renderer's answer is always given with the setting back at 1.
struct InterruptibleAgain {
    ~InterruptibleAgain() { g_interruptible = 1; }
};

} // namespace

int32_t SetRedrawInterruptible(int32_t flag)
{
    // The earlier value is returned, but a caller has no need to restore it after a draw, since
    // the renderer sets 1 again itself.
    const int32_t previous = g_interruptible;
    g_interruptible = flag;
    return previous;
}

void SetDrawingInterruptCheck(DrawingInterruptCheck check) { g_interruptCheck = check; }

DrawingInterruptCheck GetDrawingInterruptCheck() { return g_interruptCheck; }

int ImageDisplayRenderer(ImageWindowRecord* window, ShortRect* rect)
{
    const InterruptibleAgain again;
    if (window == nullptr || rect == nullptr || rect->left == rect->right || rect->top == rect->bottom)
        return 0;
    RedrawFrameForRepaint(window, 0);
    DrawToolHelperFeedback();

    Draw d;
    d.window = window;
    d.image = window->image;
    d.scrollX = window->visible.left;
    d.scrollY = window->visible.top;
    // Window to zoomed coordinates: with a scroll of 200, window columns 10 to 50 are zoomed
    // columns 210 to 250.
    d.area = LongRect(rect->left + d.scrollX, rect->top + d.scrollY, rect->right + d.scrollX, rect->bottom + d.scrollY);
    if (!d.area.IntersectWith(window->visible))
        return 0;
    d.live = GetToolPaintingFlag() != 0;
    // Stopped only after the early returns, and matched by one start on both ways out below. A new
    // return in between would have to start the timer too.
    if (!d.live)
        StopMarchingAntsTimer();

    if (d.image != nullptr && d.area.left < window->zoomedWidth && d.area.top < window->zoomedHeight) {
        if (d.area.right > window->zoomedWidth)
            d.area.right = window->zoomedWidth;
        if (d.area.bottom > window->zoomedHeight)
            d.area.bottom = window->zoomedHeight;
        if (d.area.left < 0)
            d.area.left = 0;
        if (d.area.top < 0)
            d.area.top = 0;
        // Both factors are used as divisors, so a zero or negative one is replaced by 1.
        d.numerator = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
        d.denominator = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
        d.resumeTop = d.area.top;
        Render(d);
    }
    Release(d);
    RedrawFrameForRepaint(window, 1);
    DrawToolHelperFeedback();
    // The rest goes back in window coordinates over the full width of the area: a resume row of
    // 615 with a vertical scroll of 500 gives a top of 115.
    if (d.interrupted) {
        *rect = ShortRect(static_cast<int16_t>(d.area.left - d.scrollX), static_cast<int16_t>(d.resumeTop - d.scrollY),
                          static_cast<int16_t>(d.area.right - d.scrollX),
                          static_cast<int16_t>(d.area.bottom - d.scrollY));
        // The outline's animation gets its user back here too: an
        // interrupted draw that kept it would stop the ants for good, since
        // the draw that finishes the area releases one of its own.
        if (!d.live)
            StartMarchingAntsTimer();
        return 1;
    }
    const ShortRect visible(static_cast<int16_t>(window->visible.left), static_cast<int16_t>(window->visible.top),
                            static_cast<int16_t>(window->visible.right), static_cast<int16_t>(window->visible.bottom));
    // Text objects are drawn only when the draw was not interrupted. The emptied rectangle then
    // tells the caller that nothing is left to redraw.
    DrawTextObjects(window, &visible, 0, 0, 1);
    *rect = ShortRect();
    if (!d.live)
        StartMarchingAntsTimer();
    return 0;
}

int CheckDrawingInterrupt()
{
    const DWORD version = GetVersion();
    // GetVersion gives the major number in the lowest byte and the minor in the next; swapping
    // them makes versions comparable, 3.10 becoming 0x030A.
    const unsigned majorMinor = ((version & 0xFF) << 8) | ((version >> 8) & 0xFF);
    const HWND mainWindow = vl::platform::GetMainWindow();
    MSG msg {};
    if (majorMinor > 0x0309) {
        // Mouse moves, timers and paint messages are not in this mask, so they do not stop a draw.
        if (GetQueueStatus(QS_SENDMESSAGE | QS_POSTMESSAGE | QS_MOUSEBUTTON | QS_KEY) == 0)
            return 0;
        // Keys typed ahead for the main window do not stop the drawing.
        if (PeekMessage(&msg, mainWindow, WM_KEYDOWN, 264, PM_NOREMOVE))
            return 0;
        return 1;
    }
    // Here any message would count, so waiting timer messages of the main window and mouse moves
    // are taken out and discarded first. Whatever is still queued then stops the drawing and stays
    // in the queue for its normal handling.
    while (PeekMessage(&msg, mainWindow, WM_TIMER, WM_TIMER, PM_REMOVE)) {
    }
    while (PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    return PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) ? 1 : 0;
}
