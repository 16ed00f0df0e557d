/*
 * Draws and erases the marching ants of a selection. A paint builds edge cells from the mask if
 * the block is not marked built, then either draws a plain frame or renders the cells in view into
 * a bitmap and blits the tiles that hold bits. That bitmap is a single cache shared by all
 * windows, and its area, serial and zoom decide whether it can be used again. Erasing a
 * non-rectangular outline goes by the position and presence bytes the last paint left, so it needs
 * a paint before it.
 */
#include "tools/SelectionOutlineDisplay.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/DisplayToolCalls.h"
#include "model/SelectionOutline.h"
#include "model/ViewToolCalls.h"
#include "prefs/PreferencesBlock.h"
#include "services/FeedbackDrawing.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/DisplayBandPreparation.h"

namespace {

constexpr int kOutlineSwitch = 2;           // bit 1 of the selection display flags
constexpr uint16_t kTextLayerFlag = 0x1000; // the floating plane holds text
constexpr uint16_t kTextPlacedFlag = 0x800;

// Display pixels (n) per image pixels (d). 1:1 does not count as `In`, so it takes the path of the
// reduced views, with one cell per pixel.
struct Zoom {
    int n = 1;
    int d = 1;
    bool operator==(const Zoom&) const = default;
    bool In() const { return n > d; }
};

// An unusable or equal pair becomes 1:1, so later divisions by n or d never meet a zero. Other
// pairs are compared as they stand: 2:4 and 1:2 count as different zooms.
Zoom WindowZoom(const ImageWindowRecord* window)
{
    Zoom z{window->zoomNumerator, window->zoomDenominator};
    if (z.n <= 0 || z.d <= 0 || z.n == z.d)
        z = Zoom{};
    return z;
}

// Normalised in the same way as the window's zoom, so that the two can be compared directly.
Zoom BuildZoom()
{
    int16_t n = 1, d = 1;
    GetSelectionBuildZoom(&n, &d);
    Zoom z{n, d};
    if (z.n <= 0 || z.d <= 0 || z.n == z.d)
        z = Zoom{};
    return z;
}

bool SameRect(const ShortRect& a, const ShortRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Rounds up for a positive b: CeilDiv(7, 2) is 4 and CeilDiv(-7, 2) is -3. The negative case is
// split off because integer division already cuts towards zero there.
long CeilDiv(long a, long b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// Planes are numbered from 1; a number outside 1 to 3 falls back to the first plane.
const ImagePlaneDescriptor& CurrentPlane(const ImageDescriptorRecord* image)
{
    const int index = image->currentPlane >= 1 && image->currentPlane <= 3 ? image->currentPlane - 1 : 0;
    return image->planes[index];
}

// The selection rectangle in image coordinates.
ShortRect ImageSelection(const ImageDescriptorRecord* image)
{
    const ImagePlaneDescriptor& plane = CurrentPlane(image);
    ShortRect r = plane.selection;
    r.Offset(plane.origin.x, plane.origin.y);
    return r;
}

// ---- The tile bitmap ---------------------------------------------------------------

// One presence byte per tile in front of the bitmap; rows padded to 64
// pixels and the row count to 64.
struct TileBitmap {
    std::unique_ptr<uint8_t[]> block;
    int bytesPerRow = 0;
    int rows = 0;
    int tilesAcross = 0;
    int tilesDown = 0;
    ShortRect area;
    uint16_t serial = 0;
    Zoom zoom;
    int x = 0, y = 0;

    uint8_t* Presence() const { return block.get(); }
    // The bitmap starts straight after the presence bytes, in the same allocation.
    uint8_t* Bits() const { return block.get() + tilesAcross * tilesDown; }
};

TileBitmap g_tiles;
// Both stay null until SetOutlineWindowRenderer is called; without a renderer RepaintWindowRect
// returns at once.
OutlineWindowRenderer g_render = nullptr;
OutlineRedrawInterruptible g_interruptible = nullptr;

// Drops the cached bitmap first, so a failure leaves none behind. Sizes are padded up to multiples
// of 64: 100 by 20 pixels become 128 by 64, which makes 16 bytes a row, 4 tiles across and 8 down,
// hence 32 presence bytes and 1024 bitmap bytes.
bool AllocateTiles(int width, int height)
{
    g_tiles = TileBitmap{};
    const long paddedWidth = (static_cast<long>(width) + 63) / 64 * 64;
    const long paddedRows = (static_cast<long>(height) + 63) / 64 * 64;
    const long bytesPerRow = paddedWidth / 8;
    const long tiles = (bytesPerRow / 4) * (paddedRows / 8);
    const long bytes = tiles + bytesPerRow * paddedRows;
    if (bytes <= 0 || bytes > 64L * 1024 * 1024)
        return false;
    // The empty parentheses zero the block. Rendering only ORs bits in, so it depends on a cleared
    // start.
    g_tiles.block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
    if (!g_tiles.block)
        return false;
    g_tiles.bytesPerRow = static_cast<int>(bytesPerRow);
    g_tiles.rows = static_cast<int>(paddedRows);
    g_tiles.tilesAcross = static_cast<int>(bytesPerRow / 4);
    g_tiles.tilesDown = static_cast<int>(paddedRows / 8);
    return true;
}

// Sets a tile's byte when any pixel in its 4 bytes by 8 rows is set. It has to run after
// rendering, because blitting and erasing skip the tiles marked 0.
void MarkOutlineTiles()
{
    uint8_t* presence = g_tiles.Presence();
    const uint8_t* bits = g_tiles.Bits();
    for (int ty = 0; ty < g_tiles.tilesDown; ++ty)
        for (int tx = 0; tx < g_tiles.tilesAcross; ++tx) {
            uint8_t any = 0;
            for (int r = 0; r < 8; ++r) {
                const uint8_t* p = bits + static_cast<size_t>(ty * 8 + r) * g_tiles.bytesPerRow + tx * 4;
                any |= p[0] | p[1] | p[2] | p[3];
            }
            presence[ty * g_tiles.tilesAcross + tx] = any != 0 ? 1 : 0;
        }
}

// Gathers the tile's 8 rows of 4 bytes, which lie `bytesPerRow` apart in the bitmap, into 32
// consecutive bytes.
void CopyTile(int tx, int ty, uint8_t* tile)
{
    for (int r = 0; r < 8; ++r)
        std::memcpy(tile + r * 4, g_tiles.Bits() + static_cast<size_t>(ty * 8 + r) * g_tiles.bytesPerRow + tx * 4, 4);
}

void BlitTiles(ImageWindowRecord* window, int mode)
{
    // EndOutlineBlit is called only for a blit that did begin.
    if (BeginOutlineBlit(window, mode == kOutlinePaintInverted ? kMaskBlitInvert : kMaskBlitPattern) == 0)
        return;
    uint8_t tile[kOutlineTileBytes];
    for (int ty = 0; ty < g_tiles.tilesDown; ++ty)
        for (int tx = 0; tx < g_tiles.tilesAcross; ++tx) {
            if (g_tiles.Presence()[ty * g_tiles.tilesAcross + tx] == 0)
                continue;
            CopyTile(tx, ty, tile);
            BlitOutlineTile(tile, g_tiles.x + kOutlineTileWidth * tx, g_tiles.y + kOutlineTileRows * ty);
        }
    EndOutlineBlit();
}

// Sets the pixels from `from` up to but not including `to`, clipped to the row. The leftmost pixel
// is the highest bit, so 3 to 6 sets 0x1C in the first byte.
void SetBits(uint8_t* row, int bytesPerRow, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, bytesPerRow * 8);
    for (int x = from; x < to; ++x)
        row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
}

// ---- Building -------------------------------------------------------------------------

// The edge cells of one reduced row between its neighbours (each with a
// zero byte at index -1 and `width`).
bool AddOutlineRowCells(SelectionOutlineBlock& block, int rowIndex, const uint8_t* above, const uint8_t* row,
                        const uint8_t* below, int width)
{
    int runStart = -1;
    uint8_t runFlags = 0;
    // Stores the open run, if there is one, as a cell that stops before `end`. A refused cell
    // returns false, which ends the whole build.
    auto close = [&](int end) {
        if (runStart >= 0 && block.AddCell(rowIndex, runFlags, static_cast<uint16_t>(runStart),
                                           static_cast<uint16_t>(end)) == 0)
            return false;
        runStart = -1;
        return true;
    };
    for (int x = 0; x < width; ++x) {
        uint8_t flags = 0;
        // A pixel with a left or right edge always forms a cell of its own, as its neighbours
        // cannot share that flag within one run. Inner pixels have no flags and get no cell.
        if (row[x] != 0) {
            flags = static_cast<uint8_t>((row[x - 1] == 0 ? kOutlineEdgeLeft : 0) |
                                         (row[x + 1] == 0 ? kOutlineEdgeRight : 0) |
                                         (above[x] == 0 ? kOutlineEdgeTop : 0) | (below[x] == 0 ? kOutlineEdgeBottom : 0));
        }
        // A run ends as soon as the flags change. Four set pixels between blank rows give three
        // cells: 0 to 1 with left, top and bottom, 1 to 3 with top and bottom, and 3 to 4 with
        // right, top and bottom.
        if (runStart >= 0 && flags != runFlags && !close(x))
            return false;
        if (flags != 0 && runStart < 0) {
            runStart = x;
            runFlags = flags;
        }
    }
    return close(width);
}

struct BuildPlan {
    int left = 0, top = 0, right = 0, bottom = 0; // plane coordinates; right and bottom as read
    int columns = 0, rows = 0;
    Zoom zoom;
};

// The display column (or row) of a source offset, the last one taking
// whatever lies beyond.
int Reduced(int offset, const Zoom& z, int count)
{
    // Enlarged views keep one cell per source pixel. At 1:3 the offsets 0 to 2 give cell 0 and 3
    // to 5 cell 1; with a count of 2, offset 6 would give 2 and is held at 1.
    const long v = z.In() ? offset : static_cast<long>(offset) * z.n / z.d;
    return static_cast<int>(std::min<long>(v, count - 1));
}

// The frame of a rectangular selection in zoomed coordinates, cut to the
// part in view: where the selection goes on beyond the window, the frame
// runs along the window's edge. False when none of it is in view.
bool FrameInView(const ShortRect& sel, const Zoom& z, const LongRect& vis, LongRect* frame)
{
    const long n = z.n, d = z.d;
    LongRect r(sel.left * n / d, sel.top * n / d, sel.right * n / d, sel.bottom * n / d);
    // A selection narrower (lower) than one screen pixel of a reduced view
    // still shows as a line of ants, not as nothing at all.
    if (sel.right > sel.left && r.right <= r.left)
        r.right = r.left + 1;
    if (sel.bottom > sel.top && r.bottom <= r.top)
        r.bottom = r.top + 1;
    // Right and bottom are exclusive, so a frame that merely touches the edge of the view is out
    // of it.
    if (r.right <= vis.left || r.left >= vis.right || r.bottom <= vis.top || r.top >= vis.bottom)
        return false;
    r.left = std::max(r.left, vis.left);
    r.top = std::max(r.top, vis.top);
    r.right = std::min(r.right, vis.right);
    r.bottom = std::min(r.bottom, vis.bottom);
    *frame = r;
    return true;
}

} // namespace

// ---- Rendering a cell row ----------------------------------------------------------------

void RenderOutlineRow(const ImageDescriptorRecord* image, uint8_t* bitmapRow, int bytesPerRow, int cellRow,
                      int firstColumn, int endColumn, int enlargement)
{
    SelectionOutlineBlock block = LockSelectionOutline(image);
    if (!block.Valid() || cellRow < 0 || cellRow >= block.Rows())
        return;
    const int n = enlargement > 1 ? enlargement : 1;
    for (uint16_t number = block.RowHead(cellRow); number != 0;) {
        const OutlineCell cell = block.Cell(number);
        // Taken before the tests below, so that `continue` moves on to the next cell of the chain.
        // Number 0 ends the chain.
        number = cell.next;
        if (cell.end <= firstColumn)
            continue;
        // Stopping here relies on the chain running in ascending columns; the build adds the cells
        // of a row from left to right.
        if (cell.start >= endColumn)
            break;
        const int a = std::max<int>(cell.start, firstColumn) - firstColumn;
        const int b = std::min<int>(cell.end, endColumn) - firstColumn;
        // Without enlargement a cell is one pixel high, so it is set along its whole length
        // whatever edges it has.
        if (n == 1) {
            SetBits(bitmapRow, bytesPerRow, a, b);
            continue;
        }
        // Each cell column covers n pixels. At 3 with a first column of 10, a cell from 12 to 14
        // has a = 2 and b = 4: a top edge sets pixels 6 to 11 of the first row, a left edge pixel
        // 6 and a right edge pixel 11. The caller must provide n bitmap rows from `bitmapRow` on.
        uint8_t* first = bitmapRow;
        uint8_t* second = bitmapRow + bytesPerRow;
        uint8_t* last = bitmapRow + static_cast<size_t>(n - 1) * bytesPerRow;
        if (cell.edges & kOutlineEdgeTop)
            SetBits(first, bytesPerRow, a * n, b * n);
        if (cell.edges & kOutlineEdgeBottom)
            SetBits(last, bytesPerRow, a * n, b * n);
        // From n = 4 up, the second row holds side edges but no top or bottom edge, which lets it
        // serve as the pattern for the rows below it.
        for (uint8_t* row : {first, second, last}) {
            // A side edge shows only if the cell's real end lies in the range asked for. A cell
            // cut off by the range gets no edge at the cut.
            if ((cell.edges & kOutlineEdgeLeft) && cell.start >= firstColumn)
                SetBits(row, bytesPerRow, a * n, a * n + 1);
            if ((cell.edges & kOutlineEdgeRight) && cell.end <= endColumn)
                SetBits(row, bytesPerRow, b * n - 1, b * n);
        }
    }
    // The side edges run down the rows between the second and the last.
    for (int r = 2; r < n - 1; ++r)
        for (int i = 0; i < bytesPerRow; ++i)
            bitmapRow[static_cast<size_t>(r) * bytesPerRow + i] |= bitmapRow[static_cast<size_t>(bytesPerRow) + i];
}

// Lays out the block for the zoom, then slides three reduced mask rows down the selection and
// turns each middle row into cells. Success marks the block built and records the zoom. Failure
// only returns 0; PaintSelectionOutline and PrepareSelectionOutline are the ones that set the
// build-failed mark.
int BuildSelectionOutline(ImageDescriptorRecord* image)
{
    ImageWindowRecord* window = GetActiveImageWindow();
    if (image == nullptr || window == nullptr || window->image != image)
        return 0;
    const Zoom zoom = WindowZoom(window);
    SelectionOutlineBlock block = LockSelectionOutline(image);
    if (!block.Valid())
        return 0;
    block.SetEdgeSnapped(0);
    const ImagePlaneDescriptor& plane = CurrentPlane(image);
    BuildPlan p;
    p.zoom = zoom;
    p.left = plane.selection.left;
    p.top = plane.selection.top;
    p.right = plane.selection.right;
    p.bottom = plane.selection.bottom;
    if (p.right <= p.left || p.bottom <= p.top)
        return 0;
    const bool reduced = zoom.n < zoom.d;
    // A reduced view whose right (bottom) edge is the image's: the columns
    // beyond the last whole group fold into the last display column, which
    // the window shows, rather than into one past the image.
    int columnsRight = p.right, rowsBottom = p.bottom;
    // At 1:3 with a selection from 0 to 100 and a zoomed width of 33, 100 / 3 gives 33 and
    // matches. `columnsRight` becomes 99, which makes 33 columns instead of 34, and Reduced puts
    // source column 99 into column 32.
    if (reduced && static_cast<long>(plane.origin.x + p.right) * zoom.n / zoom.d == window->zoomedWidth) {
        // The cut must leave something: a selection from 99 to 100 would shrink to nothing, so it
        // keeps its right edge.
        if (zoom.n == 1 && p.right - p.right % zoom.d > p.left)
            columnsRight = p.right - p.right % zoom.d;
        block.SetEdgeSnapped(1);
    }
    if (reduced && static_cast<long>(plane.origin.y + p.bottom) * zoom.n / zoom.d == window->zoomedHeight) {
        if (zoom.n == 1 && p.bottom - p.bottom % zoom.d > p.top)
            rowsBottom = p.bottom - p.bottom % zoom.d;
        block.SetEdgeSnapped(1);
    }
    // Rounded up so that a partial group at the end still gets a cell: 10 pixels at 1:3 give 4
    // columns.
    p.columns = static_cast<int>(reduced ? CeilDiv(static_cast<long>(columnsRight - p.left) * zoom.n, zoom.d)
                                         : columnsRight - p.left);
    p.rows = static_cast<int>(reduced ? CeilDiv(static_cast<long>(rowsBottom - p.top) * zoom.n, zoom.d)
                                      : rowsBottom - p.top);
    // The counts are passed on as 16-bit values and would wrap beyond 65535.
    if (p.columns <= 0 || p.rows <= 0 || p.columns > 65535 || p.rows > 65535)
        return 0;
    // A build asked for by a repaint or an ants tick runs outside any
    // operation: it then begins and ends its own, or the clock its first
    // update starts would stay running and a later build would put up a
    // progress window that nothing takes down.
    const bool ownProgress = !IsProgressRunning();
    UpdateProgress(ownProgress ? kProgressBegin : kProgressUpdate, 0);
    // Each return between here and the end of the row loop has to call this first, or a progress
    // begun above would stay open.
    auto finishProgress = [ownProgress] {
        UpdateProgress(kProgressUpdate, 100);
        if (ownProgress)
            UpdateProgress(kProgressEnd, 0);
    };
    if (!block.LayOut(static_cast<uint16_t>(p.columns), static_cast<uint16_t>(p.rows))) {
        finishProgress();
        return 0;
    }
    // Holds until reduceRow meets a source pixel of 0. The test looks at source pixels because a
    // reduced cell is set by a single set pixel and would hide the blank ones beside it.
    block.SetRectangular(1);

    const int sourceWidth = p.right - p.left;
    // The scratch memory is four rows, one for reading and three for the sliding window. The two
    // extra bytes give each row a margin on both sides, so that index -1 and the index after the
    // last column can be read.
    const int scratchWidth = std::max(sourceWidth, p.columns) + 2;
    std::vector<uint8_t> scratch;
    try {
        scratch.assign(static_cast<size_t>(scratchWidth) * 4, 0);
    } catch (const std::bad_alloc&) {
        finishProgress();
        return 0;
    }
    uint8_t* read = scratch.data() + 1;
    uint8_t* rolling[3] = {scratch.data() + scratchWidth + 1, scratch.data() + 2 * scratchWidth + 1,
                           scratch.data() + 3 * scratchWidth + 1};
    const bool textLayer = image->currentPlane == 2 && (image->layerFlags & kTextLayerFlag) != 0 &&
                           (image->layerFlags & kTextPlacedFlag) == 0;
    const int16_t maskHandle = textLayer ? 0 : MaskPlaneHandle(&plane);
    if (!textLayer && maskHandle <= 0) {
        finishProgress();
        return 0;
    }

    // Reduces the source rows of display row `row` into `out` (zero margins
    // kept); false when a mask row cannot be read.
    int nextSource = p.top;
    bool ok = true;
    auto reduceRow = [&](int row, uint8_t* out) {
        std::memset(out - 1, 0, static_cast<size_t>(scratchWidth));
        // Such a layer is taken as fully selected without reading a mask, so its outline stays
        // rectangular.
        if (textLayer) {
            std::memset(out, 1, static_cast<size_t>(p.columns));
            return true;
        }
        // `nextSource` only moves forward, so the display rows must be asked for once each and in
        // ascending order. At 1:3, row 0 takes source rows 0 to 2 and stops at the one that
        // reduces to 1. A cell ends up set if any of its source pixels is.
        while (nextSource < p.bottom && Reduced(nextSource - p.top, zoom, p.rows) == row) {
            // TmmGetPlaneRect is given no handle, so the mask has to be selected before the read.
            if (TmmSelectImage(maskHandle) < 0 || TmmGetPlaneRect(read, nextSource, p.left, 1, sourceWidth) < 0)
                return false;
            for (int x = 0; x < sourceWidth; ++x) {
                if (read[x] == 0) {
                    block.SetRectangular(0);
                    continue;
                }
                out[Reduced(x, zoom, p.columns)] = 1;
            }
            ++nextSource;
        }
        return true;
    };

    // The blank row above the first, like the one put below the last, gives the outer rows of the
    // selection their top and bottom edges.
    std::memset(rolling[0] - 1, 0, static_cast<size_t>(scratchWidth));
    uint8_t* above = rolling[0];
    uint8_t* current = rolling[1];
    uint8_t* below = rolling[2];
    ok = reduceRow(0, current);
    for (int row = 0; ok && row < p.rows; ++row) {
        if (row + 1 < p.rows)
            ok = reduceRow(row + 1, below);
        else
            std::memset(below - 1, 0, static_cast<size_t>(scratchWidth));
        if (!ok)
            break;
        if (!AddOutlineRowCells(block, row, above, current, below, p.columns)) {
            ok = false;
            break;
        }
        // The buffers change places instead of being copied, so each mask row is read only once.
        // The row no longer needed becomes the space for the next one.
        uint8_t* spare = above;
        above = current;
        current = below;
        below = spare;
    }
    finishProgress();
    // LockSelectionOutline may have been asked for by the progress window's
    // repaint; the block is locked again to write the end state.
    block = LockSelectionOutline(image);
    if (!ok || !block.Valid())
        return 0;
    block.SetBuilt(1);
    SetSelectionBuildZoom(static_cast<int16_t>(zoom.n), static_cast<int16_t>(zoom.d));
    // The cached bitmap was rendered from the former cells, yet its area, serial and zoom could
    // still match. Dropping it makes the next paint render again.
    FreeOutlineTileBitmap();
    return 1;
}

// ---- Painting -----------------------------------------------------------------------------

int16_t PaintSelectionOutline(ImageWindowRecord* window, int mode)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    ImageDescriptorRecord* image = window->image;
    if ((window->viewMask & 0xFF) == 0x80 || !HasSelectionOutline(image))
        return 0;
    if (mode == kOutlinePaintAnimated && (GetSelectionDisplayFlags() & kOutlineSwitch) == 0)
        return 0;
    SelectionOutlineBlock block = LockSelectionOutline(image);
    if (!block.Valid() || (mode == kOutlinePaintAnimated && block.Visible() == 0))
        return 0;
    const Zoom zoom = WindowZoom(window);
    // Cells fit only the zoom they were built for. A rectangular outline is worked out from the
    // selection rectangle at each paint, so a change of zoom does not matter to it.
    if (!(zoom == BuildZoom()) && block.Rectangular() == 0)
        block.SetBuilt(0);
    if (block.Built() == 0) {
        // While this mark is set, a failed build is not repeated at each further paint.
        if (block.BuildFailed() != 0)
            return 0;
        if (BuildSelectionOutline(image) == 0) {
            block = LockSelectionOutline(image);
            if (block.Valid())
                block.SetBuildFailed(1);
            return 0;
        }
        // The build locks and writes the block itself, so it is locked afresh before its flags are
        // read below.
        block = LockSelectionOutline(image);
        if (!block.Valid())
            return 0;
    }
    const ShortRect sel = ImageSelection(image);
    const LongRect& vis = window->visible;
    const long n = zoom.n, d = zoom.d;

    if (block.Rectangular() != 0) {
        LongRect r;
        if (!FrameInView(sel, zoom, vis, &r))
            return 0;
        // The frame has been cut to the view, so these differences are no larger than the view
        // itself.
        const ShortRect onWindow(static_cast<int16_t>(r.left - vis.left), static_cast<int16_t>(r.top - vis.top),
                                 static_cast<int16_t>(r.right - vis.left), static_cast<int16_t>(r.bottom - vis.top));
        if (mode == kOutlinePaintInverted)
            DrawMarqueeRect(window, onWindow, 2, kMarqueeOutline);
        else
            DrawMarqueeRect(window, onWindow, 0, kMarqueeMarchingAnts);
        return 0;
    }

    // The visible part of the selection in image pixels, two columns wider
    // on the right so that a right edge cell at the border is kept.
    const long visRight = std::min<long>(vis.right, window->zoomedWidth);
    const long visBottom = std::min<long>(vis.bottom, window->zoomedHeight);
    // Turns zoomed coordinates back into image pixels, rounding outwards. At 2:1 a view from 101
    // to 301 covers the image pixels 50 to 151. The result is then limited to the selection.
    long left = std::max<long>(vis.left * d / n, sel.left);
    long top = std::max<long>(vis.top * d / n, sel.top);
    long right = std::min<long>(CeilDiv(visRight * d, n), sel.right);
    long bottom = std::min<long>(CeilDiv(visBottom * d, n), sel.bottom);
    if (right <= left || bottom <= top)
        return 0;
    right += 2;
    // In display pixels, with one to spare. An image area from 50 to 153 at 2:1 gives 103 * 2 + 1
    // = 207, which AllocateTiles pads to 256.
    const long width = CeilDiv((right - left) * n, d) + 1;
    const long height = CeilDiv((bottom - top) * n, d) + 1;
    if (width <= 0 || height < 1)
        return 0;
    const ShortRect area(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                         static_cast<int16_t>(bottom));
    // As long as the whole selection stays in view, scrolling leaves the area unchanged, so the
    // same bitmap is merely placed elsewhere.
    const bool reuse = g_tiles.block && SameRect(g_tiles.area, area) && g_tiles.serial == image->serial &&
                       g_tiles.zoom == zoom;
    if (!reuse) {
        FreeOutlineTileBitmap();
        // The extra n rows make room for a last enlarged cell row that starts inside the height
        // and runs past it.
        if (!AllocateTiles(static_cast<int>(width), static_cast<int>(height + n)))
            return kStatusOutOfMemory;
        g_tiles.area = area;
        g_tiles.serial = image->serial;
        g_tiles.zoom = zoom;
        uint8_t* bits = g_tiles.Bits();
        const int stride = g_tiles.bytesPerRow;
        if (!zoom.In()) {
            // Cells are counted from the selection's edge in display pixels. At 1:3, with the
            // selection from 10 and the area from 40, the first column is 30 / 3 = 10.
            const int firstRow = static_cast<int>((top - sel.top) * n / d);
            const int first = static_cast<int>((left - sel.left) * n / d);
            const int end = static_cast<int>(CeilDiv((right - sel.left) * n, d) + 1);
            // The height has a row to spare; RenderOutlineRow leaves a row blank when its number
            // lies past the last cell row.
            for (int i = 0; i < height; ++i)
                RenderOutlineRow(image, bits + static_cast<size_t>(i) * stride, stride, firstRow + i, first, end, 1);
        } else {
            const int firstRow = static_cast<int>((top - sel.top) / d);
            const int first = static_cast<int>((left - sel.left) / d);
            const int end = static_cast<int>(CeilDiv(right - sel.left, d));
            // Each cell row fills n bitmap rows, and the second condition keeps the last of them
            // inside the allocation.
            for (int i = 0; i * n < height && (i + 1) * n <= g_tiles.rows; ++i)
                RenderOutlineRow(image, bits + static_cast<size_t>(i) * n * stride, stride, firstRow + i, first, end,
                                 static_cast<int>(n));
        }
        MarkOutlineTiles();
    }
    // The position follows the scroll position even when the bitmap is the
    // one of the last paint. Reduced, the bitmap starts at the cell column
    // (row) of the area's left (top) edge, counted from the selection's
    // edge: it goes where that cell shows with the whole selection in view.
    // Rounding the area's edge on its own would put it a pixel off once the
    // selection's edge is scrolled away, and the ants would jump.
    if (!zoom.In()) {
        // At 1:3 with the selection from 11, the view from 13 and the area from 39, this gives 3 +
        // 9 - 13 = -1, while rounding 39 / 3 on its own would give 0.
        g_tiles.x = static_cast<int>(sel.left * n / d + (left - sel.left) * n / d - vis.left);
        g_tiles.y = static_cast<int>(sel.top * n / d + (top - sel.top) * n / d - vis.top);
    } else {
        g_tiles.x = static_cast<int>(left * n / d - vis.left);
        g_tiles.y = static_cast<int>(top * n / d - vis.top);
    }
    block.SetBuilt(1);
    BlitTiles(window, mode);
    return 0;
}

// Unlike an animated paint, this ignores the outline switch and the block's visibility, as
// kOutlinePaintInverted also draws without them.
int PrepareSelectionOutline(ImageWindowRecord* window)
{
    if (window == nullptr || window->image == nullptr || !HasSelectionOutline(window->image))
        return 0;
    ImageDescriptorRecord* image = window->image;
    SelectionOutlineBlock block = LockSelectionOutline(image);
    if (!block.Valid())
        return 0;
    if (block.Rectangular() != 0 || (block.Built() != 0 && WindowZoom(window) == BuildZoom()))
        return 1;
    if (block.BuildFailed() != 0)
        return 0;
    if (BuildSelectionOutline(image) != 0)
        return 1;
    block = LockSelectionOutline(image);
    if (block.Valid())
        block.SetBuildFailed(1);
    return 0;
}

void DrawSelectionOutlineInWindow(ImageWindowRecord* window)
{
    if (IsFloatDragActive() != 0)
        return;
    PaintSelectionOutline(window, kOutlinePaintAnimated);
}

// ---- Erasing ------------------------------------------------------------------------------

void SetOutlineWindowRenderer(OutlineWindowRenderer render, OutlineRedrawInterruptible interruptible)
{
    g_render = render;
    g_interruptible = interruptible;
}

// The outline must be hidden while the renderer runs, or the ants could be drawn again over the
// fresh image. What the two switches returned at the start is handed back to them afterwards, in
// reverse order.
void RepaintWindowRect(ImageWindowRecord* window, const ShortRect& rect)
{
    if (window == nullptr || g_render == nullptr || rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    const int shown = ShowSelectionOutline(window->image, 0);
    const int32_t interruptible = g_interruptible != nullptr ? g_interruptible(0) : 1;
    // The renderer takes a pointer it could write through, so it gets a copy of the caller's
    // rectangle.
    ShortRect area = rect;
    g_render(window, &area);
    if (g_interruptible != nullptr)
        g_interruptible(interruptible);
    ShowSelectionOutline(window->image, shown);
}

void EraseSelectionOutlineInWindow(ImageWindowRecord* window)
{
    if (window == nullptr || window->image == nullptr || !HasSelectionOutline(window->image) ||
        (GetSelectionDisplayFlags() & kOutlineSwitch) == 0)
        return;
    ImageDescriptorRecord* image = window->image;
    SelectionOutlineBlock block = LockSelectionOutline(image);
    if (!block.Valid())
        return;
    const Zoom zoom = WindowZoom(window);
    const bool rectangular = block.Rectangular() != 0;
    // Cells built for another zoom do not tell where ants stand in this window, so nothing is
    // repainted from them.
    if ((!(zoom == BuildZoom()) && !rectangular) || block.BuildFailed() != 0)
        return;
    const ShortRect sel = ImageSelection(image);
    const LongRect& vis = window->visible;
    auto rect = [](int l, int t, int r, int b) {
        return ShortRect(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                         static_cast<int16_t>(b));
    };
    if (rectangular) {
        // The frame was drawn around the part of the selection in view, on
        // the window's edges where the selection goes on beyond them: the
        // strips follow that frame, or ants drawn on an edge would stay.
        LongRect r;
        if (!FrameInView(sel, zoom, vis, &r))
            return;
        const int left = static_cast<int>(r.left - vis.left);
        const int top = static_cast<int>(r.top - vis.top);
        // One pixel beyond the exclusive edge. For a frame from 10 to 50 this is 51, and the strip
        // from `right - 2` to `right` covers the columns 49 and 50, on either side of that edge.
        const int right = static_cast<int>(r.right + 1 - vis.left);
        const int bottom = static_cast<int>(r.bottom + 1 - vis.top);
        RepaintWindowRect(window, rect(left, top, right, top + 1));
        RepaintWindowRect(window, rect(left, bottom - 2, right, bottom));
        RepaintWindowRect(window, rect(left, top, left + 1, bottom));
        RepaintWindowRect(window, rect(right - 2, top, right, bottom));
        return;
    }
    // The bitmap is the only record of where the ants were drawn. Once a build has freed it,
    // nothing is erased here.
    if (!g_tiles.block || g_tiles.serial != image->serial)
        return;
    // The repaints may rebuild nothing, but copy the presence bytes first:
    // a paint in between could replace the bitmap.
    const int across = g_tiles.tilesAcross, down = g_tiles.tilesDown, x = g_tiles.x, y = g_tiles.y;
    const std::vector<uint8_t> presence(g_tiles.Presence(), g_tiles.Presence() + across * down);
    for (int ty = 0; ty < down; ++ty)
        for (int tx = 0; tx < across; ++tx)
            if (presence[static_cast<size_t>(ty * across + tx)] != 0)
                RepaintWindowRect(window, rect(x + tx * kOutlineTileWidth, y + ty * kOutlineTileRows,
                                               x + (tx + 1) * kOutlineTileWidth, y + (ty + 1) * kOutlineTileRows));
}

// ---- The cache and the installation ---------------------------------------------------------

OutlineTileInfo GetOutlineTileInfo()
{
    OutlineTileInfo info;
    // Without a bitmap the defaults go back, with `present` false and all counts zero.
    if (!g_tiles.block)
        return info;
    info.present = true;
    info.area = g_tiles.area;
    info.x = g_tiles.x;
    info.y = g_tiles.y;
    info.tilesAcross = g_tiles.tilesAcross;
    info.tilesDown = g_tiles.tilesDown;
    info.bytesPerRow = g_tiles.bytesPerRow;
    for (int i = 0; i < g_tiles.tilesAcross * g_tiles.tilesDown; ++i)
        info.presentTiles += g_tiles.Presence()[i] != 0 ? 1 : 0;
    return info;
}

bool OutlineTileBit(int x, int y)
{
    if (!g_tiles.block || x < 0 || y < 0 || x >= g_tiles.bytesPerRow * 8 || y >= g_tiles.rows)
        return false;
    // Reads with the bit order SetBits writes: x = 10 tests 0x20 in the second byte of the row.
    return (g_tiles.Bits()[static_cast<size_t>(y) * g_tiles.bytesPerRow + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

// Assigning an empty bitmap releases the memory and resets area, serial and zoom along with it.
void FreeOutlineTileBitmap() { g_tiles = TileBitmap{}; }

// Copies the tables in force and replaces only the entries below, so whatever was installed
// earlier in the others is kept. The copies are static so that the addresses handed over remain
// valid after the return.
void InstallSelectionDisplay()
{
    static DisplayToolCalls display;
    display = GetDisplayToolCalls();
    display.drawSelectionOutline = DrawSelectionOutlineInWindow;
    display.prepareDisplayBands = PrepareSelectionDisplayBands;
    display.fillDisplayBand = FillSelectionDisplayBand;
    display.releaseDisplayBands = ReleaseSelectionDisplayBands;
    SetDisplayToolCalls(&display);
    static ViewToolCalls view;
    view = GetViewToolCalls();
    view.eraseSelectionOutline = EraseSelectionOutlineInWindow;
    SetViewToolCalls(&view);
}
