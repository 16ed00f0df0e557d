#include "operations/ImageOperation.h"

#include "imaging/image/ImageWindows.h"
#include "model/ImageViewCoreWindow.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "services/DialogKitTable.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// The image the view's window shows; null when the view has no window or
// the window no image.
ImageDescriptorRecord* ViewImage(ImageViewCore* view)
{
    ImageWindowRecord* window = view != nullptr ? GetViewCoreImageWindow(view) : nullptr;
    return window != nullptr ? window->image : nullptr;
}

} // namespace

void ImageOperation::SetParameters(const void*) {}

int16_t ImageOperation::RunOnView(ImageViewCore* view, const ShortRect*)
{
    if (ImageDescriptorRecord* image = ViewImage(view)) {
        destView = view;
        destImage = image;
    }
    return 1;
}

int16_t ImageOperation::RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor*,
                                    const ShortRect*)
{
    return 1;
}

bool ImageOperation::IsApplicable(ImageViewCore* view)
{
    const ImageDescriptorRecord* image = ViewImage(view);
    return image != nullptr && (image->depth >= 24 || image->type == kImageTypeGrey);
}

int32_t CurrentOperationDialog = 0;
int16_t OperationDialogResult = 1;

void CancelOperationDialog()
{
    OperationDialogResult = 1;
    CloseDialogRecord(static_cast<WindowRef>(CurrentOperationDialog));
}

int16_t ImageOperation::OptionsDialog() { return 1; }

int16_t ImageOperation::Run()
{
    if ((flags & kOperationHasDialog) && (flags & kOperationShowDialogNow)) {
        if (const int16_t answer = OptionsDialog(); answer != 0)
            return answer;
    }
    if (flags & kOperationShowProgress)
        SetProgressTextById(static_cast<unsigned>(progressTextId));
    if (const int16_t prepared = Prepare(); prepared != 0)
        return prepared;
    const int16_t status = Execute();
    if (status != 0 && status != 2 && lastStatus != kStatusAlreadyReported)
        ReportErrorCode(kStatusOutOfMemory, lastStatus);
    Finish();
    if (status == 2 && destImage != nullptr) {
        ShortRect changed;
        SwitchUndoVersion(destImage, &changed, kUndoToOlder);
    }
    return status;
}

int16_t ImageOperation::Prepare()
{
    flags = static_cast<uint16_t>(flags & ~kOperationCancelled);
    lastStatus = 0;
    if ((flags & kOperationSaveUndo) && destImage != nullptr && destPlane != nullptr) {
        const uint8_t planeCode = destPlane->depth == 32 ? 0x8F : (destPlane->depth > 8 ? 0x87 : 0x81);
        if (const int16_t saved = SaveUndoRegion(destImage, progressTextId, planeCode, 1); saved != 0) {
            Finish();
            return saved;
        }
    }
    return 0;
}

int16_t ImageOperation::Execute() { return 1; }

void ImageOperation::Finish()
{
    if (flags & kOperationShowProgress)
        UpdateProgress(kProgressEnd, 0);
    if ((flags & kOperationRefreshWhenDone) && destPlane != nullptr) {
        ShortRect area = destRect;
        area.left = static_cast<int16_t>(area.left + destPlane->origin.x);
        area.right = static_cast<int16_t>(area.right + destPlane->origin.x);
        area.top = static_cast<int16_t>(area.top + destPlane->origin.y);
        area.bottom = static_cast<int16_t>(area.bottom + destPlane->origin.y);
        RefreshImageArea(&area);
    }
    if (flags & kOperationHasDialog)
        flags |= kOperationShowDialogNow;
}

EffectController* CurrentEffectController = nullptr;
ImageDescriptorRecord* EffectPreviewImage = nullptr;
