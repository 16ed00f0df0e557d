/*
 * Writes an image as CMYK by converting its base plane in place as a new undo version, saving it,
 * then stepping back and dropping that version. Once the undo version exists, each exit has to
 * pass through ReturnToPreviousVersion, or the image would stay converted.
 */
#include "formats/save/SaveImageAsCmyk.h"

#include "formats/codec/CodecFrame.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "model/ImageModeConversion.h"
#include "model/ReductionPalette.h"
#include "model/UndoStore.h"
#include "services/Status.h"

namespace {

// Back to the version before the conversion; the CMYK one goes.
void ReturnToPreviousVersion(ImageDescriptorRecord* image)
{
    ShortRect area;
    SwitchUndoVersion(image, &area, kUndoToOlder);
    DiscardNewerVersions(&image->planes[0]);
}

} // namespace

int16_t SaveImageAsCmyk(ImageDescriptorRecord* image, const OutputSettings* output, int mode)
{
    if (image == nullptr || image->planes[0].tmmImage <= 0)
        return kStatusCannotActOnImage;
    ImagePlaneDescriptor destination;
    uint32_t method = 0;
    BuildModeConversionPlane(image->planes[0], kConvertToCmyk, &destination, &method);
    const int16_t saved = SaveUndoForNewSize(image, &destination);
    // Negative statuses pass through unchanged, while a positive answer is reported as out of
    // memory.
    if (saved != 0)
        return saved < 0 ? saved : kStatusOutOfMemory;
    destination.rowBytes = int32_t{destination.width} * 4;
    // An indexed image lends its palette to the conversion.
    const bool indexed = image->type == kImageTypeIndexed;
    if (indexed && PrepareReductionPalette(image, image->palette.count, 0) != 0) {
        // The new plane is installed even on failure, so the step back starts from the version
        // being abandoned.
        image->planes[0] = destination;
        ReturnToPreviousVersion(image);
        return kStatusOutOfMemory;
    }
    image->currentPlane = 1;
    const ImagePlaneDescriptor source = image->planes[0];
    const int16_t converted = ConvertPlanePixels(&source, &destination, method);
    // Freed before the result is tested, so a failed conversion releases the palette too.
    if (indexed)
        FreeReductionPalette();
    image->planes[0] = destination;
    if (converted < 0) {
        ReturnToPreviousVersion(image);
        return converted;
    }
    image->type = kImageTypeFourChannel;
    image->depth = 32;
    const int16_t status = SaveImageByType(image, output, mode);
    // The save's status is already held, so a failed write also returns the image to its earlier
    // version.
    ReturnToPreviousVersion(image);
    return status;
}
