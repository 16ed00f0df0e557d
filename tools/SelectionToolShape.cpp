/*
 * Turns the points a selection tool has collected into a change of the base plane's mask.
 * ApplySelectionToolShape copies the shared points and passes them to the wand path, which grows a
 * region by colour, or to the polygon path, which cuts the outline to the plane and rasterizes it.
 * Both clear the mask first for a new selection, build the region in shared work state and end
 * that work before checking its status. They then bring the plane's selection rectangle and
 * outline into line with the mask. The build options are shared state too, set before rasterizing
 * and cleared at the end.
 */
#include "tools/SelectionToolShape.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/MaskBounds.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/MagicWand.h"
#include "tools/SelectionByColour.h"
#include "tools/SelectionPointList.h"
#include "tools/SelectionShapeRaster.h"
#include "tools/SelectionWorkMask.h"
#include "tools/ToolTypeOptions.h"

namespace {

// A corner in double precision, because cuts at the plane's edge fall between whole pixels;
// PlaneOutline rounds once all four sides are cut.
struct ShapeVertex {
    double x = 0;
    double y = 0;
};

// Right and bottom are exclusive, so equal edges already hold no pixel; reversed edges count as
// empty too.
bool IsEmpty(const ShortRect& r) { return r.right <= r.left || r.bottom <= r.top; }

ShortRect Union(const ShortRect& a, const ShortRect& b)
{
    // An empty rectangle must not add its position either: joining an empty (0,0,0,0) to
    // (40,40,60,60) gives the second one, not (0,0,60,60).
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
    // Rectangles that do not meet come out with reversed edges; they are replaced by the default
    // rectangle so that no caller gets a negative size.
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
    // The cut to the plane comes before the narrowing to 16 bits, since a right edge of 32768 fits
    // again only after it is held to plane.right.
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
    // Walks the edges from a to b, the last one leading back to the first corner. A corner inside
    // is kept, and an edge that changes sides adds its crossing point, so that leaving and coming
    // back are joined along the cutting line. An empty polygon skips the loop, so the modulo by
    // its size is not reached.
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
    // Called just for edges with one end on each side of the line, so b.x differs from a.x and the
    // division is defined. On a plane 100 wide, the edge from (90,10) to (110,30) meets x = 99 at
    // y = 10 + 20 * 9 / 20 = 19.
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
    // Each cut works on the result of the one before, so corners added at the left and right are
    // themselves cut at the top and bottom.
    clipSide([left](const ShapeVertex& v) { return v.x >= left; }, atX(left));
    clipSide([right](const ShapeVertex& v) { return v.x <= right; }, atX(right));
    clipSide([top](const ShapeVertex& v) { return v.y >= top; }, atY(top));
    clipSide([bottom](const ShapeVertex& v) { return v.y <= bottom; }, atY(bottom));
    return polygon;
}

// The polygon of the points cut to the plane, in whole pixels: where the
// shape runs beyond the plane its outline follows the plane's edge.
std::vector<ShortPoint> PlaneOutline(const std::vector<ShortPoint>& points, const ImagePlaneDescriptor& plane)
{
    std::vector<ShapeVertex> polygon;
    polygon.reserve(points.size());
    for (const ShortPoint& p : points)
        polygon.push_back(ShapeVertex{static_cast<double>(p.x), static_cast<double>(p.y)});
    // The limits are width - 1 and height - 1 because corners name pixels, not the lines between
    // them. After the cut the coordinates lie on the plane, so the rounded values fit in 16 bits.
    polygon = ClipPolygon(std::move(polygon), 0, 0, plane.width - 1, plane.height - 1);
    std::vector<ShortPoint> outline;
    outline.reserve(polygon.size());
    for (const ShapeVertex& v : polygon)
        outline.push_back(ShortPoint(static_cast<int16_t>(std::lround(v.x)), static_cast<int16_t>(std::lround(v.y))));
    return outline;
}

// An intersection keeps nothing outside the shape: the part of the old
// selection that lies beyond the shape's bounds is cleared as well.
int16_t ClearOutsideWork(ImagePlaneDescriptor& plane, const ShortRect& old, const ShortRect& work)
{
    const ShortRect area = Intersection(old, ShortRect(0, 0, plane.width, plane.height));
    if (IsEmpty(area))
        return 0;
    std::vector<ShortRect> bands;
    // Without a work area nothing of the old selection may stay, so all of it is one band.
    if (IsEmpty(work)) {
        bands.push_back(area);
    } else {
        // Four bands surround the work area: above and below at full width, then left and right
        // beside it. Old (10,10,50,50) with work (20,20,30,40) gives (10,10,50,20), (10,40,50,50),
        // (10,20,20,40) and (30,20,50,40). Where the work area reaches past the old one, a band
        // comes out reversed and is skipped below as empty.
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
    // The kinds that read an option record of their own; ReadEdgeOptions sends the others to the
    // trimmed shape's record.
    return kind == kToolTypeRectangle || kind == kToolTypeEllipse || kind == kToolTypePolygon ||
           kind == kToolTypeLasso;
}

// The progress text of a shape kind.
unsigned ShapeProgressText(int kind)
{
    // Kinds without a case, the rectangle and the trimmed shape among them, share the default
    // text.
    switch (kind) {
    case kToolTypeEllipse: return 5255;
    case kToolTypePolygon: return 5256;
    case kToolTypeLasso: return 5257;
    case kToolTypeWand: return 5258;
    default: return 5254;
    }
}

std::vector<ShortPoint> CopyPoints()
{
    // The points are copied so that the list is locked only for the copy. An empty result stands
    // both for a list that could not be locked and for one without points.
    std::vector<ShortPoint> points;
    SelectionPointList* list = LockSelectionPointList();
    if (list == nullptr)
        return points;
    // The stored count is held to the size of the array, so that the copy cannot run past it.
    const int count = std::clamp<int>(list->count, 0, kSelectionPointLimit);
    points.assign(list->points, list->points + count);
    UnlockSelectionPointList();
    return points;
}

// The smooth flag and feather amount a kind's option record holds (the
// trimmed shape's smooth and feather words for any kind but the drawn
// ones).
void ReadEdgeOptions(const ImageDescriptorRecord* image, int kind, int* smooth, int16_t* feather)
{
    const int type = IsDrawnShape(kind) ? kind : kToolTypeTrimmedShape;
    ToolTypeOptionRecord options;
    GetScaledToolTypeOptions(image, &options, type);
    *feather = std::max<int16_t>(0, options.words[FeatherWordOfToolType(type)]);
    *smooth = options.words[SmoothWordOfToolType(type)] != 0 ? 1 : 0;
}

int16_t ApplyWand(ImageDescriptorRecord* image, uint16_t channelCode, int mode, int kind,
                  const std::vector<ShortPoint>& points)
{
    ImagePlaneDescriptor& plane = image->planes[0];
    // The mode is switched before the test for a new selection, so that the mask is also cleared
    // and the later branches for a new selection apply.
    if (mode == kSelectionModeIntersect && !HasSelectionOutline(image))
        mode = kSelectionModeNew;
    int16_t status = 0;
    if (mode == kSelectionModeNew)
        status = ApplySelectionMaskCommand(image, 0, kSelectNoneCommand);
    if (status != 0)
        return status;
    // Taken after the clear, so a new selection sees the rectangle that command left, and the
    // other modes the one they combine with.
    const ShortRect old = plane.selection;
    ImagePlaneDescriptor work = plane;
    // Without its tables the wand stops here; the caller restores its undo
    // version.
    if (SetUpMagicWand(image, &work, channelCode, kind) != 0)
        return kStatusOutOfMemory;
    const bool selectSimilar = GetMagicWandOptions().selectSimilar != 0;
    for (const ShortPoint& p : points)
        AddWandSeedTolerance(p);
    bool filled = false;
    // All seeds have been added by now, because the region grows once, over the colours of all of
    // them. With an empty point list the growth starts at (0,0) although no seed was added.
    status = GrowWandRegion(points.empty() ? ShortPoint(0, 0) : points.back(), mode, &filled);
    // The rectangle is fetched before the wand ends, and the wand ends before the status is
    // checked, so that a failed growth ends it too.
    ShortRect rect = GetWorkRectangle();
    EndMagicWand();
    if (status != 0)
        return status;
    // What remains after adding or subtracting can lie anywhere in the old selection, so the area
    // searched for the new bounds must cover that as well as the new region.
    if (mode == kSelectionModeAdd || mode == kSelectionModeSubtract)
        rect = Union(rect, old);
    // When nothing was filled an empty work area is passed, which clears the whole old selection.
    if (mode == kSelectionModeIntersect) {
        status = ClearOutsideWork(plane, old, filled ? rect : ShortRect());
        if (status != 0)
            return status;
    }
    // With nothing filled, a new or intersected selection is empty and needs no search; an
    // addition or subtraction still has the old mask to measure.
    if (!filled && (mode == kSelectionModeNew || mode == kSelectionModeIntersect))
        plane.selection = ShortRect();
    else
        ComputeMaskBounds(&plane, rect);
    ResetSelectionOutline(image);
    // Similar colours are taken from the finished region, so this comes last and only when there
    // is a region.
    if (mode == kSelectionModeNew && selectSimilar && filled)
        status = SelectByOutlineColors(image, channelCode, kSelectSimilarCommand);
    return status;
}

int16_t ApplyDrawnShape(ImageDescriptorRecord* image, uint16_t channelCode, int mode, int kind, int trim,
                        const std::vector<ShortPoint>& points)
{
    ImagePlaneDescriptor& plane = image->planes[0];
    // A wand with trim set also comes here, and its points are then corners of a polygon instead
    // of seeds.
    const bool trimmed = kind == kToolTypeTrimmedShape || trim != 0;
    int smooth = 0;
    int16_t feather = 0;
    // A trimmed shape is rasterized with smooth and feather at 0; its real amounts are set further
    // down, just before the colour step.
    if (!trimmed)
        ReadEdgeOptions(image, kind, &smooth, &feather);
    SetSelectionBuildOptions(smooth, feather, trim);

    const std::vector<ShortPoint> outline = PlaneOutline(points, plane);
    const ShortRect bounds = PointBounds(outline, ShortRect(0, 0, plane.width, plane.height));
    int16_t status = 0;
    if (mode == kSelectionModeNew)
        status = ApplySelectionMaskCommand(image, 0, kSelectNoneCommand);
    if (status != 0)
        return status;
    const ShortRect old = plane.selection;
    ShortRect rect = bounds;
    // A shape wholly off the plane has no bounds and is not rasterized. rect then stays empty and
    // the steps below still settle each mode: an intersection clears the old selection, a
    // subtraction leaves it.
    if (!IsEmpty(bounds)) {
        ImagePlaneDescriptor work = plane;
        // SetUpSelectionWork takes its work rectangle from this field and overwrites the
        // descriptor with that of the scratch mask, so it is given a copy and not the image's own
        // plane.
        work.selection = bounds;
        if (SetUpSelectionWork(&work, channelCode, 255) != 0)
            return kStatusOutOfMemory;
        status = RasterizeSelectionShape(outline, mode);
        // The rectangle lives in the work state and must be fetched before that is released; the
        // work ends before the status check so that a failure releases it as well.
        rect = GetWorkRectangle();
        EndSelectionWork();
        if (status != 0)
            return status;
    }
    // An intersection keeps nothing of the old selection beyond the shape.
    if (mode == kSelectionModeIntersect) {
        status = ClearOutsideWork(plane, old, rect);
        if (status != 0)
            return status;
    }
    // A new selection takes the work rectangle and an addition joins it to the old one, neither
    // reading the mask. The other two modes can only shrink the selection, so its bounds are
    // searched within the old rectangle: taking (40,0,60,50) from (0,0,50,50) can leave
    // (0,0,40,50).
    if (mode == kSelectionModeNew)
        plane.selection = rect;
    else if (mode == kSelectionModeAdd)
        plane.selection = Union(rect, old);
    else if (IsEmpty(old))
        plane.selection = ShortRect();
    else
        ComputeMaskBounds(&plane, Intersection(old, ShortRect(0, 0, plane.width, plane.height)));

    // The edge amounts replace the zeros used for rasterizing, and the status of the colour step
    // becomes the result of the whole shape.
    if (trimmed) {
        ReadEdgeOptions(image, kind, &smooth, &feather);
        SetSelectionBuildOptions(smooth, feather, trim);
        return SelectByOutlineColors(image, channelCode, kSelectTrimCommand);
    }
    if (mode == kSelectionModeNew && kind == kToolTypeRectangle && feather == 0)
        MarkSelectionRectangular(image);
    else
        ResetSelectionOutline(image);
    return 0;
}

} // namespace

int16_t ApplySelectionToolShape(ImageDescriptorRecord* image, uint16_t channelCode, int mode, int kind, int trim)
{
    if (image == nullptr)
        return kStatusNotSupported;
    // Refused before the progress display begins, so that its begin and end stay paired.
    if (mode != kSelectionModeNew && mode != kSelectionModeAdd && mode != kSelectionModeSubtract &&
        mode != kSelectionModeIntersect)
        return kStatusNotSupported;
    const std::vector<ShortPoint> points = CopyPoints();
    UpdateProgress(kProgressBegin, 0);
    SetProgressTextById(ShapeProgressText(kind));
    const int16_t status = kind == kToolTypeWand && trim == 0
                               ? ApplyWand(image, channelCode, mode, kind, points)
                               : ApplyDrawnShape(image, channelCode, mode, kind, trim, points);
    // Reached whatever the status, so that the options of one shape do not carry over into the
    // next build.
    ClearSelectionBuildOptions();
    UpdateProgress(kProgressEnd, 0);
    return status;
}
