#include "operations/geometry/LayerOperations.h"

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/ImageToolCalls.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "operations/geometry/ImageTransforms.h"
#include "services/Status.h"

namespace {

int16_t ClearSelection(ImageDescriptorRecord* image, uint16_t viewCode)
{
    const int16_t saved = SaveUndoRegion(image, kLayerClearSelection, static_cast<uint8_t>(viewCode | 0x80), 1);
    if (saved < 0)
        return saved;
    // Lifting with the cut mode fills what it leaves behind through the
    // mask; dropping the lifted copy leaves exactly the cleared base plane.
    // The windows show the cleared pixels at once: nothing else asks for the
    // area to be drawn again.
    const ImagePlaneDescriptor& base = image->planes[0];
    ShortRect cleared = base.selection;
    cleared.IntersectWith(ShortRect(0, 0, base.width, base.height));
    const uint32_t background = GetPaintColorForImage(image, viewCode, 0);
    const int16_t status = FloatSelection(image, viewCode, kFloatSelectionCut, background);
    if (status != 0) {
        if (saved == 0) {
            ShortRect area;
            SwitchUndoVersion(image, &area, kUndoToOlder);
        }
        return status;
    }
    DiscardFloatImage(image);
    RefreshImageArea(&cleared);
    return 0;
}

} // namespace

int16_t ApplyOperationToLayer(ImageDescriptorRecord* image, uint16_t viewCode, int16_t code)
{
    if (image == nullptr)
        return kStatusNotSupported;
    switch (code) {
    case kLayerClearSelection: return ClearSelection(image, viewCode);
    case kLayerCropToSelection: return CropImageToSelection(image, static_cast<uint8_t>(viewCode), nullptr);
    default: return kStatusNotSupported;
    }
}
