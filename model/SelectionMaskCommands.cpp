/*
 * Rewrites the base plane's mask in tiled memory, keeps its selection rectangle in step, tests
 * single points and holds the feather and border amounts. The commands work on planes[0], whereas
 * the point test follows currentPlane. Tiled-memory calls act on the selected image, so the mask's
 * handle is selected before a mask is read or filled.
 */
#include "model/SelectionMaskCommands.h"

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/MaskBounds.h"
#include "model/SelectionOutline.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// The layer flag of a text layer.
constexpr uint16_t kLayerText = 0x1000;

// Rows per band when a mask is read and written in bands of about 64 KB.
int BandRows(int width) { return width > 0 ? std::max(1, 65536 / width) : 1; }

// currentPlane counts from 1. Values outside 1 to 3 fall back to the base plane, which keeps the
// index inside planes.
const ImagePlaneDescriptor* CurrentPlane(const ImageDescriptorRecord* image)
{
    const int index = image->currentPlane >= 1 && image->currentPlane <= 3 ? image->currentPlane - 1 : 0;
    return &image->planes[index];
}

int16_t FillWholeMask(ImagePlaneDescriptor& plane, uint8_t value)
{
    int16_t status = TmmSelectImage(MaskPlaneHandle(&plane));
    if (status >= 0)
        status = TmmFillPlaneRectForDepth(value, 0, 0, plane.height, plane.width);
    return status < 0 ? status : 0;
}

} // namespace

void InvertSelectionMask(ImagePlaneDescriptor* plane)
{
    if (plane == nullptr || plane->width <= 0 || plane->height <= 0)
        return;
    const int width = plane->width;
    // A plane 1000 wide gets bands of 65536 / 1000 = 65 rows; a plane with fewer rows than that is
    // taken in one band.
    const int band = std::min<int>(BandRows(width), plane->height);
    std::unique_ptr<uint8_t[]> rows(new (std::nothrow) uint8_t[static_cast<size_t>(band) * width]);
    if (!rows)
        return;
    UpdateProgress(kProgressBegin, 0);
    for (int y = 0; y < plane->height; y += band) {
        // The last band may be shorter: 100 rows in bands of 65 are handled as 65 and then 35.
        const int count = std::min(band, plane->height - y);
        const size_t bytes = static_cast<size_t>(count) * width;
        if (TmmSelectImage(MaskPlaneHandle(plane)) < 0 || TmmGetPlaneRect(rows.get(), y, 0, count, width) < 0)
            break;
        uint8_t* p = rows.get();
        for (size_t i = 0; i < bytes; ++i)
            p[i] = static_cast<uint8_t>(255 - p[i]);
        if (TmmPutPlaneRect(rows.get(), y, 0, count, width) < 0)
            break;
        UpdateProgress(kProgressUpdate, static_cast<int16_t>((y + count) * 100 / plane->height));
    }
    UpdateProgress(kProgressEnd, 0);
}

void GetPlaneExtent(ShortRect* rect, const ImagePlaneDescriptor* plane)
{
    if (rect != nullptr && plane != nullptr)
        *rect = ShortRect(0, 0, plane->width, plane->height);
}

int16_t ApplySelectionMaskCommand(ImageDescriptorRecord* image, int, int command)
{
    if (image == nullptr)
        return 0;
    ImagePlaneDescriptor& plane = image->planes[0];
    ShortRect whole;
    GetPlaneExtent(&whole, &plane);
    int16_t status = 0;
    switch (command) {
    case kSelectAllCommand:
    case kSelectNoneCommand: {
        const bool all = command == kSelectAllCommand;
        UpdateProgress(kProgressBegin, 0);
        SetProgressTextById(all ? kSelectAllProgressText : kSelectNoneProgressText);
        status = FillWholeMask(plane, all ? 255 : 0);
        UpdateProgress(kProgressEnd, 0);
        // The rectangle is replaced only after a successful fill; after a failure it keeps its
        // earlier value.
        if (status == 0)
            plane.selection = all ? whole : ShortRect();
        return status;
    }
    case kInvertSelectionCommand:
        UpdateProgress(kProgressBegin, 0);
        SetProgressTextById(kInvertSelectionProgressText);
        InvertSelectionMask(&plane);
        // Has to follow the inversion, since the new rectangle is derived from the inverted mask
        // bytes.
        ComputeMaskBounds(&plane, whole);
        UpdateProgress(kProgressEnd, 0);
        ResetSelectionOutline(image);
        return 0;
    case kRecomputeSelectionBoundsCommand:
        ComputeMaskBounds(&plane, whole);
        ResetSelectionOutline(image);
        return 0;
    default:
        return 0;
    }
}

int IsPointSelected(const ImageDescriptorRecord* image, ShortPoint point)
{
    if (image == nullptr)
        return 0;
    const ImagePlaneDescriptor* plane = CurrentPlane(image);
    ShortRect area = plane->selection;
    // The stored rectangle is in plane coordinates, the point in image coordinates. With an origin
    // x of 10, a rectangle left of 5 becomes 15, and a point at x 15 reads mask column 5 below.
    area.Offset(plane->origin.x, plane->origin.y);
    if (point.x < area.left || point.x >= area.right || point.y < area.top || point.y >= area.bottom)
        return 0;
    // Answered before the mask is read: for a text layer the rectangle alone decides.
    if (image->currentPlane == 2 && (image->layerFlags & kLayerText) != 0)
        return 1;
    uint8_t value = 0;
    // The row is passed before the column. A failed read counts as not selected.
    if (TmmSelectImage(MaskPlaneHandle(plane)) < 0 ||
        TmmGetPlaneRect(&value, point.y - plane->origin.y, point.x - plane->origin.x, 1, 1) < 0)
        return 0;
    return value != 0 ? 1 : 0;
}

namespace {
int16_t g_featherAmount = 50;
}

int16_t GetFeatherAmount() { return g_featherAmount; }
void SetFeatherAmount(int16_t amount) { g_featherAmount = amount; }

int SettleFloatForColorSelection(ImageDescriptorRecord* image, uint16_t, ShortRect* area)
{
    if (image == nullptr || image->currentPlane < 2)
        return 0;
    const ImagePlaneDescriptor& floating = image->planes[1];
    // Copied before the merge, because `floating` refers to the image's own plane record and the
    // floating plane is discarded below.
    ShortRect covered = floating.selection;
    covered.Offset(floating.origin.x, floating.origin.y);
    MergeFloatImage(image);
    DiscardFloatImage(image);
    if (area != nullptr)
        *area = covered;
    return 0;
}

namespace {
int16_t g_borderAmount = 50;
}

int16_t GetBorderAmount() { return g_borderAmount; }
void SetBorderAmount(int16_t amount) { g_borderAmount = amount; }
