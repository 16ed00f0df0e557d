#include "model/SelectionMaskCommands.h"

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "services/Status.h"

#include <vector>

namespace {

// Every mask byte becomes its complement, row by row; the selection
// rectangle becomes the whole plane (its outline is rebuilt from the mask).
int16_t InvertMask(ImagePlaneDescriptor& plane)
{
    std::vector<uint8_t> row(static_cast<size_t>(plane.width > 0 ? plane.width : 0));
    for (int y = 0; y < plane.height; ++y) {
        int16_t status = TmmSelectImage(MaskPlaneHandle(&plane));
        if (status >= 0)
            status = TmmGetPlaneRect(row.data(), y, 0, 1, plane.width);
        for (uint8_t& b : row)
            b = static_cast<uint8_t>(255 - b);
        if (status >= 0)
            status = TmmPutPlaneRect(row.data(), y, 0, 1, plane.width);
        if (status < 0)
            return status;
    }
    plane.selection = ShortRect(0, 0, plane.width, plane.height);
    return 0;
}

} // namespace

int16_t ApplySelectionMaskCommand(ImageDescriptorRecord* image, int, int command)
{
    if (image == nullptr)
        return 0;
    ImagePlaneDescriptor& plane = image->planes[0];
    if (command == kInvertSelectionCommand)
        return InvertMask(plane);
    if (command != kSelectAllCommand && command != kSelectNoneCommand)
        return 0;
    const bool all = command == kSelectAllCommand;
    int16_t status = TmmSelectImage(MaskPlaneHandle(&plane));
    if (status >= 0)
        status = TmmFillPlaneRectForDepth(all ? 255 : 0, 0, 0, plane.height, plane.width);
    if (status < 0)
        return status;
    plane.selection = all ? ShortRect(0, 0, plane.width, plane.height) : ShortRect();
    return 0;
}

namespace {
int16_t g_featherAmount = 10;
}

int16_t GetFeatherAmount() { return g_featherAmount; }
void SetFeatherAmount(int16_t amount) { g_featherAmount = amount; }

int16_t SelectByOutlineColors(ImageDescriptorRecord*, uint16_t, int16_t) { return kStatusNotSupported; }

int SettleFloatForColorSelection(ImageDescriptorRecord* image, uint16_t, ShortRect* area)
{
    if (image == nullptr || image->currentPlane < 2)
        return 0;
    const ImagePlaneDescriptor& floating = image->planes[1];
    ShortRect covered = floating.selection;
    covered.Offset(floating.origin.x, floating.origin.y);
    MergeFloatImage(image);
    DiscardFloatImage(image);
    if (area != nullptr)
        *area = covered;
    return 0;
}

namespace {
int16_t g_borderAmount = 8;
}

int16_t GetBorderAmount() { return g_borderAmount; }
void SetBorderAmount(int16_t amount) { g_borderAmount = amount; }

int16_t MakeSelectionBorder(ImageDescriptorRecord*, uint16_t, int) { return kStatusNotSupported; }
