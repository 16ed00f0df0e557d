#include "operations/editdialog/BeforeAfterPanels.h"

#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImagingAppServices.h"
#include "operations/ImageOperation.h"
#include "operations/panels/EffectPanelBlocks.h"
#include "services/ProgressWindow.h"

namespace {

// Lays the two cells out at the larger size, then draws at the smaller, so
// that each thumbnail sits in a square a little larger than itself.
void LayOutTwoCells(OperationPanel& panel)
{
    panel.cellCount = 2;
    panel.cellSize = kBeforeAfterLayoutSize;
    panel.LayoutCells();
    panel.cellSize = kBeforeAfterCellSize;
}

// The plane's pixels are the starting version's for the call.
template <typename Call>
int WithBaseHandle(ImageDescriptorRecord* image, int16_t handle, Call call)
{
    const int16_t current = image->planes[0].tmmImage;
    image->planes[0].tmmImage = handle;
    const int result = call();
    image->planes[0].tmmImage = current;
    return result;
}

} // namespace

DeviceCorrectionPanel::DeviceCorrectionPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                             ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample), startHandle(image != nullptr ? image->planes[0].tmmImage : 0)
{
    LayOutTwoCells(*this);
}

int DeviceCorrectionPanel::RenderCells()
{
    if (hasWorkImage == 0) {
        hasWorkImage = CreateWorkImage(&workPlane);
        if (hasWorkImage == 0)
            return 0;
    }
    for (int i = 0; i < cellCount; ++i) {
        const bool made = RenderCellImage(i);
        // Cell 0 runs nothing and a correction that runs nothing leaves
        // its cell as the start: either way the cell shows its picture.
        cellRendered[i] = made;
        DrawCell(i);
        DrawCellFrame(i);
        if (made)
            TmmDeleteImage(cellPlane.tmmImage);
    }
    return 1;
}

int DeviceCorrectionPanel::CreateWorkImage(ImagePlaneDescriptor* out)
{
    if (image == nullptr)
        return 0;
    return WithBaseHandle(image, startHandle, [&] { return OperationPanel::CreateWorkImage(out); });
}

int16_t DeviceCorrectionPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                            const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                                            int index)
{
    if (index != 1 && applying == 0)
        return 0;
    if (GetDeviceCorrections(&correctionRecord) == 0)
        return 0;
    ImagingAppServices* services = GetAppServices();
    int second = 0;
    ImageOperation* device =
        services != nullptr ? services->FindCommandObject(kDeviceCorrectionCommand, &second) : nullptr;
    if (device == nullptr)
        return 0;
    SetDeviceCorrectionRecord(device, &correctionRecord);
    uint16_t values[8];
    const int count = DeviceCorrectionValues(correctionRecord.flags, values);
    // Applied to the image the corrections are one job, each of them an
    // equal part of it: on a large picture its window, with Cancel, comes
    // up once the job has run a while, and stays up from one correction
    // (and one step) to the next.
    const int16_t level = applying != 0 ? PushProgressStage(static_cast<int16_t>(count)) : 0;
    int16_t result = 0;
    for (int i = 0; i < count; ++i) {
        if (applying != 0)
            SetProgressStageDone(level, static_cast<int16_t>(i));
        const int16_t status =
            RunCommandVariation(destination, destRect, source, sourceRect, kDeviceCorrectionCommand, &values[i]);
        // Applied to the image, a correction that failed or was cancelled
        // ends the apply: the later ones do not run, and the status tells
        // the apply to take back what was done. (A correction that found
        // nothing to do does not end it; a preview goes on regardless.)
        if (applying != 0 && status != 0 && status != kOperationNotRun) {
            result = status;
            break;
        }
    }
    if (applying != 0) {
        SetProgressDepth(level);
        UpdateProgress(kProgressEnd, 0);
    }
    return result;
}

AutoContrastPanel::AutoContrastPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                     ImageDescriptorRecord* image, const ShortRect& sample)
    : OperationPanel(owner, dialog, item, image, sample),
      startPlane(image != nullptr ? image->planes[0] : ImagePlaneDescriptor{}), startHandle(startPlane.tmmImage)
{
    LayOutTwoCells(*this);
    renderOnCopy = 0;
}

int AutoContrastPanel::RenderCells()
{
    if (image == nullptr)
        return 0;
    if (WithBaseHandle(image, startHandle, [&] { return CreateWorkImage(&cellPlane); }) == 0)
        return 0;
    // The cells show pictures, not variations: both are drawn as made.
    cellRendered[0] = cellRendered[1] = true;
    workPlane.width = cellPlane.width;
    workPlane.height = cellPlane.height;
    DrawCell(0);
    DrawCellFrame(0);
    TmmDeleteImage(cellPlane.tmmImage);
    if (CreateWorkImage(&cellPlane) == 0)
        return 0;
    DrawCell(1);
    DrawCellFrame(1);
    TmmDeleteImage(cellPlane.tmmImage);
    return 1;
}

int16_t AutoContrastPanel::RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                                        const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int)
{
    if (applying == 0)
        return 0;
    LookupTableBlock block;
    block.kind = 3;
    for (auto& table : block.tables)
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>(i);
    return RunCommandVariation(destination, destRect, source, sourceRect, kAutoContrastCommand, &block);
}
