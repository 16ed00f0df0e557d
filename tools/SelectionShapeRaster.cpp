#include "tools/SelectionShapeRaster.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/raster/LineRasterizer.h"
#include "operations/filters/GaussianBlur.h"
#include "operations/filters/NeighbourhoodFilter.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/SelectionWorkMask.h"

namespace {

// Work-mask values while a shape is built: 255 inside (the set-up fill),
// the edge marker, 0 outside once the outside is flooded; the edges are then
// redrawn with the line value.
constexpr uint8_t kEdgeMarker = 2;
constexpr uint8_t kLineValue = 254;
// The outside flood: bit 0 set is inside (255, not the marker 2).
constexpr uint8_t kFloodInside = 1;
constexpr uint8_t kFloodFilled = 0;

// The work rectangle while the edges are drawn: plotters and readers see
// only its pixels.
ShortRect g_edgeRect;
bool g_rowFailed = false;

bool InEdgeRect(int x, int y)
{
    return x >= g_edgeRect.left && x < g_edgeRect.right && y >= g_edgeRect.top && y < g_edgeRect.bottom;
}

uint8_t ReadWorkPixel(int x, int y)
{
    if (!InEdgeRect(x, y))
        return 0;
    const uint8_t* row = ReadSelectionWorkRow(y);
    if (row == nullptr) {
        g_rowFailed = true;
        return 0;
    }
    return row[x];
}

void WriteWorkPixel(int x, int y, uint8_t value)
{
    uint8_t* row = ReadSelectionWorkRow(y);
    if (row == nullptr || (row[x] = value, WriteSelectionWorkRow()) != 0)
        g_rowFailed = true;
}

int PlotShapeEdge(int x, int y, uint8_t value)
{
    if (InEdgeRect(x, y))
        WriteWorkPixel(x, y, value);
    return 0;
}

// A redrawn edge pixel takes the line's value, or keeps a lower value an
// earlier line gave it; where all four neighbours are set the pixel lies
// inside the region and is fully selected.
int PlotSmoothedEdge(int x, int y, uint8_t value)
{
    if (!InEdgeRect(x, y))
        return 0;
    const uint8_t c = ReadWorkPixel(x, y);
    const bool ring = x - 1 < g_edgeRect.left || x + 1 >= g_edgeRect.right || y - 1 < g_edgeRect.top ||
                      y + 1 >= g_edgeRect.bottom;
    if (!ring) {
        const uint8_t above = ReadWorkPixel(x, y - 1), below = ReadWorkPixel(x, y + 1);
        const uint8_t left = ReadWorkPixel(x - 1, y), right = ReadWorkPixel(x + 1, y);
        if ((above & below & left & right) != 0) {
            WriteWorkPixel(x, y, 255);
            return 0;
        }
    }
    WriteWorkPixel(x, y, c == kEdgeMarker ? value : std::min(value, c));
    return 0;
}

void DrawSegments(const std::vector<ShortPoint>& points, bool straightOnly, int antialias, int mode)
{
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const ShortPoint& a = points[i];
        const ShortPoint& b = points[(i + 1) % n];
        if (straightOnly && a.x != b.x && a.y != b.y)
            continue;
        DrawAntialiasedLine(a.x, a.y, b.x, b.y, antialias, mode);
    }
}

// The outside flood runs in plane coordinates over the work rectangle with a
// ring of one pixel around it. Ring pixels inside the plane are work pixels
// the shape never draws on (still 255); the margin bytes of the work rows
// stand for the columns left and right of the plane, with their state kept
// in the row flags; rows above and below the plane are held here.
struct ShapeFlood {
    ShortRect rect;
    int planeWidth = 0;
    int planeHeight = 0;
    std::unique_ptr<uint8_t[]> above, below; // plane width + 2 bytes each
    uint8_t* flags = nullptr;
    int currentRow = 0;
    uint8_t* current = nullptr;
};

constexpr uint8_t kRowVisited = 1;
constexpr uint8_t kLeftMarginFilled = 2;
constexpr uint8_t kRightMarginFilled = 4;

uint8_t* ReadShapeRow(int row, void* context)
{
    auto* flood = static_cast<ShapeFlood*>(context);
    flood->currentRow = row;
    if (row < 0)
        return flood->current = flood->above.get() + 1;
    if (row >= flood->planeHeight)
        return flood->current = flood->below.get() + 1;
    uint8_t* p = ReadSelectionWorkRow(row);
    if (p == nullptr)
        return flood->current = nullptr;
    uint8_t& flag = flood->flags[row + 1];
    flag |= kRowVisited;
    p[-1] = (flag & kLeftMarginFilled) != 0 ? kFloodFilled : kFloodInside;
    p[flood->planeWidth] = (flag & kRightMarginFilled) != 0 ? kFloodFilled : kFloodInside;
    return flood->current = p;
}

int16_t WriteShapeRow(void* context)
{
    auto* flood = static_cast<ShapeFlood*>(context);
    const int row = flood->currentRow;
    if (row < 0 || row >= flood->planeHeight)
        return 0;
    uint8_t& flag = flood->flags[row + 1];
    if ((flood->current[-1] & kFloodInside) == 0)
        flag |= kLeftMarginFilled;
    if ((flood->current[flood->planeWidth] & kFloodInside) == 0)
        flag |= kRightMarginFilled;
    return WriteSelectionWorkRow();
}

int16_t FloodShapeOutside(const ShortRect& rect)
{
    ShapeFlood flood;
    flood.rect = rect;
    flood.flags = SelectionRowFlags();
    if (flood.flags == nullptr)
        return kStatusOutOfMemory;
    flood.planeHeight = GetSelectionWorkPlaneHeight();
    flood.planeWidth = GetSelectionWorkPlaneWidth();
    const size_t bytes = static_cast<size_t>(flood.planeWidth) + 2;
    flood.above.reset(new (std::nothrow) uint8_t[bytes]);
    flood.below.reset(new (std::nothrow) uint8_t[bytes]);
    if (!flood.above || !flood.below)
        return kStatusOutOfMemory;
    std::memset(flood.above.get(), kFloodInside, bytes);
    std::memset(flood.below.get(), kFloodInside, bytes);
    const ShortRect window(static_cast<int16_t>(rect.left - 1), static_cast<int16_t>(rect.top - 1),
                           static_cast<int16_t>(rect.right + 1), static_cast<int16_t>(rect.bottom + 1));
    return SeedFillSpans(ReadShapeRow, WriteShapeRow, &flood, ShortPoint(window.left, window.top), window,
                         kFloodInside, kFloodFilled);
}

// Clears the strips between the work rectangle and the grown rectangle.
int16_t ClearAround(const ShortRect& inner, const ShortRect& outer)
{
    for (int y = outer.top; y < outer.bottom; ++y) {
        uint8_t* row = ReadSelectionWorkRow(y);
        if (row == nullptr)
            return kStatusOutOfMemory;
        if (y < inner.top || y >= inner.bottom) {
            std::memset(row + outer.left, 0, static_cast<size_t>(outer.right - outer.left));
        } else {
            std::memset(row + outer.left, 0, static_cast<size_t>(inner.left - outer.left));
            std::memset(row + inner.right, 0, static_cast<size_t>(outer.right - inner.right));
        }
        if (WriteSelectionWorkRow() != 0)
            return kStatusOutOfMemory;
    }
    return 0;
}

void FourNeighbourPrepare(uint8_t*, int) {}

} // namespace

int16_t BlurSelectionWork(const ShortRect& rect, int radius)
{
    const ImagePlaneDescriptor* plane = GetSelectionWorkPlane();
    if (plane == nullptr || SyncSelectionWorkRows() != 0)
        return kStatusOutOfMemory;
    // Layout 1: the work mask's one channel.
    const int16_t status = GaussianBlurArea(plane, 1, rect, radius);
    return status != 0 ? status : SyncSelectionWorkRows();
}

void CombineFourNeighbourSmoothing(uint8_t* output, const uint8_t* previous, const uint8_t* current,
                                   const uint8_t* next, int width)
{
    for (int x = 1; x <= width; ++x) {
        const unsigned sum = previous[x] + next[x] + current[x - 1] + current[x + 1];
        output[x - 1] = static_cast<uint8_t>(current[x] & (sum >> 2));
    }
}

int16_t SmoothSelectionMask(const ImagePlaneDescriptor* plane)
{
    if (plane == nullptr)
        return 0;
    const ShortRect& s = plane->selection;
    const ShortRect rect(std::max<int16_t>(0, static_cast<int16_t>(s.left - 1)),
                         std::max<int16_t>(0, static_cast<int16_t>(s.top - 1)),
                         std::min<int16_t>(plane->width, static_cast<int16_t>(s.right + 1)),
                         std::min<int16_t>(plane->height, static_cast<int16_t>(s.bottom + 1)));
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return 0;
    // Edge value 1: the pixels at the plane's edge are repeated beyond it.
    return RunNeighbourhoodFilter(MaskPlaneHandle(plane), rect, 1, FourNeighbourPrepare,
                                  CombineFourNeighbourSmoothing);
}

int16_t RasterizeSelectionShape(const std::vector<ShortPoint>& points, int mode)
{
    const ShortRect rect = GetWorkRectangle();
    if (points.empty() || rect.right <= rect.left || rect.bottom <= rect.top)
        return 0;
    g_edgeRect = rect;
    g_rowFailed = false;

    // The edges, plain.
    SetLinePlotters(PlotShapeEdge, ReadWorkPixel, kEdgeMarker);
    DrawSegments(points, false, 0, 0);
    SetLinePlotters(nullptr, nullptr, 0);
    if (g_rowFailed)
        return kStatusOutOfMemory;

    int16_t status = FloodShapeOutside(rect);
    if (status != 0)
        return status;

    // The edges again with their final values: straight sides first, so
    // that the sloping sides' softening meets them.
    const int smooth = GetSelectionBuildSmooth() != 0 ? 1 : 0;
    SetLinePlotters(PlotSmoothedEdge, ReadWorkPixel, kLineValue);
    DrawSegments(points, true, 0, 1);
    DrawSegments(points, false, smooth, 1);
    SetLinePlotters(nullptr, nullptr, 0);
    if (g_rowFailed)
        return kStatusOutOfMemory;

    const int feather = GetSelectionBuildFeather();
    if (feather > 0) {
        const ShortRect grown(static_cast<int16_t>(std::max(0, rect.left - feather)),
                              static_cast<int16_t>(std::max(0, rect.top - feather)),
                              static_cast<int16_t>(std::min(GetSelectionWorkPlaneWidth(), rect.right + feather)),
                              static_cast<int16_t>(std::min(GetSelectionWorkPlaneHeight(), rect.bottom + feather)));
        status = ClearAround(rect, grown);
        if (status != 0)
            return status;
        SetWorkRectangle(grown);
        SetProgressTextById(kFeatherProgressText);
        status = BlurSelectionWork(grown, feather);
        if (status != 0)
            return status;
    }
    return CombineWorkMask(mode);
}
