#include "tools/SelectionToolShape.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/raster/LineRasterizer.h"
#include "imaging/raster/ShapeFill.h"
#include "imaging/raster/ShapeMask.h"
#include "imaging/tmm/Tmm.h"
#include "model/MaskBounds.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "services/Status.h"
#include "tools/SelectionPointList.h"
#include "tools/ToolTypeOptions.h"

namespace {

struct ShapeVertex {
    double x = 0;
    double y = 0;
};

bool IsEmpty(const ShortRect& r) { return r.right <= r.left || r.bottom <= r.top; }

ShortRect Union(const ShortRect& a, const ShortRect& b)
{
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return ShortRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom));
}

ShortRect Intersection(const ShortRect& a, const ShortRect& b)
{
    ShortRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
    return IsEmpty(r) ? ShortRect() : r;
}

// The points' bounds (right and bottom exclusive), in 32 bits so that a
// point at 32767 does not wrap.
ShortRect PointBounds(const std::vector<ShortPoint>& points, const ShortRect& plane)
{
    if (points.empty())
        return ShortRect();
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (const ShortPoint& p : points) {
        left = std::min<int32_t>(left, p.x);
        top = std::min<int32_t>(top, p.y);
        right = std::max<int32_t>(right, p.x + 1);
        bottom = std::max<int32_t>(bottom, p.y + 1);
    }
    left = std::max<int32_t>(left, plane.left);
    top = std::max<int32_t>(top, plane.top);
    right = std::min<int32_t>(right, plane.right);
    bottom = std::min<int32_t>(bottom, plane.bottom);
    if (right <= left || bottom <= top)
        return ShortRect();
    return ShortRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(right),
                     static_cast<int16_t>(bottom));
}

// Cuts the closed polygon to the rectangle [left, right] x [top, bottom]
// (inclusive pixel lines) one side at a time. Where the polygon runs outside,
// the cut follows the rectangle's side, so that a shape reaching beyond the
// image stays closed along the image's edge.
std::vector<ShapeVertex> ClipPolygon(std::vector<ShapeVertex> polygon, double left, double top, double right,
                                     double bottom)
{
    auto clipSide = [&polygon](auto inside, auto cross) {
        std::vector<ShapeVertex> out;
        out.reserve(polygon.size() + 4);
        for (size_t i = 0; i < polygon.size(); ++i) {
            const ShapeVertex& a = polygon[i];
            const ShapeVertex& b = polygon[(i + 1) % polygon.size()];
            const bool aIn = inside(a), bIn = inside(b);
            if (aIn)
                out.push_back(a);
            if (aIn != bIn)
                out.push_back(cross(a, b));
        }
        polygon.swap(out);
    };
    auto atX = [](double x) {
        return [x](const ShapeVertex& a, const ShapeVertex& b) {
            return ShapeVertex{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
        };
    };
    auto atY = [](double y) {
        return [y](const ShapeVertex& a, const ShapeVertex& b) {
            return ShapeVertex{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
        };
    };
    clipSide([left](const ShapeVertex& v) { return v.x >= left; }, atX(left));
    clipSide([right](const ShapeVertex& v) { return v.x <= right; }, atX(right));
    clipSide([top](const ShapeVertex& v) { return v.y >= top; }, atY(top));
    clipSide([bottom](const ShapeVertex& v) { return v.y <= bottom; }, atY(bottom));
    return polygon;
}

// The line drawer's target while a shape's outline is drawn: a window on the
// work mask.
ShapeMaskWindow* g_shapeWindow = nullptr;
int g_shapeWidth = 0;
int g_shapeHeight = 0;

int PlotShapeOutline(int x, int y, uint8_t value)
{
    if (g_shapeWindow == nullptr || x < 0 || y < 0 || x >= g_shapeWidth || y >= g_shapeHeight)
        return 0;
    if (!g_shapeWindow->Contains(x, y))
        g_shapeWindow->MoveAround(x, y);
    g_shapeWindow->Set(x, y, value);
    return 0;
}

uint8_t ProbeNothing(int, int) { return 0; }

// Builds the shape's region over `work` (inside the plane) in a work mask
// with one pixel of margin all round: the outline is drawn, then everything
// the margin reaches without crossing it is cleared. What stays set is the
// region. The mask lives in the tiled memory and is read a row at a time.
int16_t CombineShape(ImagePlaneDescriptor& plane, const std::vector<ShortPoint>& points, const ShortRect& work,
                     int mode)
{
    const int width = work.right - work.left, height = work.bottom - work.top;
    ShapeMaskImage mask(width + 2, height + 2, kFillInside);
    if (!mask.Made())
        return kStatusOutOfMemory;
    // Mask coordinates: the work rectangle's top-left is (1, 1).
    const double dx = 1.0 - work.left, dy = 1.0 - work.top;
    std::vector<ShapeVertex> polygon;
    polygon.reserve(points.size());
    for (const ShortPoint& p : points)
        polygon.push_back(ShapeVertex{p.x + dx, p.y + dy});
    polygon = ClipPolygon(std::move(polygon), 0, 0, width + 1, height + 1);
    {
        ShapeMaskWindow window(mask);
        g_shapeWindow = &window;
        g_shapeWidth = width + 2;
        g_shapeHeight = height + 2;
        SetLinePlotters(PlotShapeOutline, ProbeNothing, kFillOutline);
        auto pixel = [](double v) { return static_cast<int16_t>(v < 0 ? 0 : v + 0.5); };
        for (size_t i = 0; i < polygon.size(); ++i) {
            const ShapeVertex& a = polygon[i];
            const ShapeVertex& b = polygon[(i + 1) % polygon.size()];
            DrawLineWithCallback(pixel(a.x), pixel(a.y), pixel(b.x), pixel(b.y));
        }
        SetLinePlotters(nullptr, nullptr, 0);
        g_shapeWindow = nullptr;
    }
    ClearShapeFillExterior(mask, ShortRect(0, 0, static_cast<int16_t>(width + 2), static_cast<int16_t>(height + 2)));

    std::vector<uint8_t> region(static_cast<size_t>(width));
    std::vector<uint8_t> selected(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        if (mask.Get(region.data(), y + 1, 1, 1, width) != 0)
            return kStatusOutOfMemory;
        const int row = work.top + y;
        if (TmmSelectImage(MaskPlaneHandle(&plane)) < 0 ||
            TmmGetPlaneRect(selected.data(), row, work.left, 1, width) < 0)
            return kStatusOutOfMemory;
        for (int x = 0; x < width; ++x) {
            const uint8_t r = region[static_cast<size_t>(x)] != kFillOutside ? 255 : 0;
            uint8_t& m = selected[static_cast<size_t>(x)];
            switch (mode) {
            case kSelectionModeAdd: m = std::max(m, r); break;
            case kSelectionModeSubtract: m = std::min<uint8_t>(m, static_cast<uint8_t>(255 - r)); break;
            case kSelectionModeIntersect: m = std::min(m, r); break;
            default: m = r; break;
            }
        }
        if (TmmSelectImage(MaskPlaneHandle(&plane)) < 0 ||
            TmmPutPlaneRect(selected.data(), row, work.left, 1, width) < 0)
            return kStatusOutOfMemory;
    }
    return 0;
}

// An intersection keeps nothing outside the shape: the part of the old
// selection that lies beyond the shape's bounds is cleared as well.
int16_t ClearOutsideWork(ImagePlaneDescriptor& plane, const ShortRect& old, const ShortRect& work)
{
    const ShortRect area = Intersection(old, ShortRect(0, 0, plane.width, plane.height));
    if (IsEmpty(area))
        return 0;
    std::vector<ShortRect> bands;
    if (IsEmpty(work)) {
        bands.push_back(area);
    } else {
        bands.push_back(ShortRect(area.left, area.top, area.right, std::min(area.bottom, work.top)));
        bands.push_back(ShortRect(area.left, std::max(area.top, work.bottom), area.right, area.bottom));
        const int16_t top = std::max(area.top, work.top), bottom = std::min(area.bottom, work.bottom);
        bands.push_back(ShortRect(area.left, top, std::min(area.right, work.left), bottom));
        bands.push_back(ShortRect(std::max(area.left, work.right), top, area.right, bottom));
    }
    for (const ShortRect& band : bands) {
        if (IsEmpty(band))
            continue;
        if (TmmSelectImage(MaskPlaneHandle(&plane)) < 0 ||
            TmmFillPlaneRectForDepth(0, band.top, band.left, band.bottom - band.top, band.right - band.left) < 0)
            return kStatusOutOfMemory;
    }
    return 0;
}

bool IsDrawnShape(int kind)
{
    return kind == kToolTypeRectangle || kind == kToolTypeEllipse || kind == kToolTypePolygon ||
           kind == kToolTypeLasso;
}

} // namespace

int16_t ApplySelectionToolShape(ImageDescriptorRecord* image, uint16_t, int mode, int kind, int trim)
{
    if (image == nullptr)
        return kStatusNotSupported;
    // The magic wand, the trimmed shape (a shape cut back by the colours on
    // its edge) and the smoothed or feathered edge come with the selection
    // tools; until then they answer "not supported" and the caller rolls its
    // undo version back.
    if (kind == kToolTypeWand || kind == kToolTypeTrimmedShape || trim != 0)
        return kStatusNotSupported;
    if (mode != kSelectionModeNew && mode != kSelectionModeAdd && mode != kSelectionModeSubtract &&
        mode != kSelectionModeIntersect)
        return kStatusNotSupported;
    if (IsDrawnShape(kind)) {
        ToolTypeOptionRecord options;
        GetScaledToolTypeOptions(image, &options, kind);
        if (options.words[FeatherWordOfToolType(kind)] != 0 || options.words[SmoothWordOfToolType(kind)] != 0)
            return kStatusNotSupported;
    }

    std::vector<ShortPoint> points;
    {
        SelectionPointList* list = LockSelectionPointList();
        if (list == nullptr)
            return kStatusOutOfMemory;
        const int count = std::clamp<int>(list->count, 0, kSelectionPointLimit);
        points.assign(list->points, list->points + count);
        UnlockSelectionPointList();
    }

    ImagePlaneDescriptor& plane = image->planes[0];
    const ShortRect old = plane.selection;
    const ShortRect work = PointBounds(points, ShortRect(0, 0, plane.width, plane.height));
    int16_t status = 0;
    if (mode == kSelectionModeNew)
        status = ApplySelectionMaskCommand(image, 0, kSelectNoneCommand);
    if (status == 0 && !IsEmpty(work))
        status = CombineShape(plane, points, work, mode);
    if (status == 0 && mode == kSelectionModeIntersect)
        status = ClearOutsideWork(plane, old, work);
    if (status != 0)
        return status;

    if (mode == kSelectionModeNew)
        plane.selection = work;
    else if (mode == kSelectionModeAdd)
        plane.selection = Union(work, old);
    else
        ComputeMaskBounds(&plane, Intersection(old, ShortRect(0, 0, plane.width, plane.height)));
    ResetSelectionOutline(image);
    return 0;
}
