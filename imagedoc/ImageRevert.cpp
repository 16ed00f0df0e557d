#include "imagedoc/ImageRevert.h"

#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/ImageViewCore.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "model/TextObjectLayer.h"
#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "tools/PaintEngine.h"

namespace {

// The dialog open now; revert dialogs do not nest.
WindowRef g_revertDialog = kNoWindowRef;

void BindRevertItems()
{
    BindPushButton(g_revertDialog, IDOK, [] { CloseDialogRecord(g_revertDialog); });
    BindPushButton(g_revertDialog, IDCANCEL, [] { CloseDialogRecord(g_revertDialog); });
}

ImageDocumentData* OwnerDocument(const ImageDescriptorRecord* image)
{
    if (image == nullptr || !IsLiveImageDocumentData(image->documentData))
        return nullptr;
    return static_cast<ImageDocumentData*>(image->documentData);
}

int32_t Zoomed(int16_t side, int16_t numerator, int16_t denominator)
{
    return denominator != 0 ? static_cast<int32_t>(side) * numerator / denominator : side;
}

} // namespace

bool CanRevert(const ImageWindowRecord* window)
{
    const ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    return image != nullptr && image->changed != 0 && image->untitledNumber == 0;
}

void ShowRevertDialog(ImageWindowRecord* window)
{
    if (window == nullptr || g_revertDialog != kNoWindowRef)
        return;
    const WindowRef ref = OpenDialogRecord(0, kRevertDialogTemplate, BindRevertItems);
    if (ref == kNoWindowRef)
        return;
    g_revertDialog = ref;
    const int16_t answer = RunModalDialog(ref, kRevertDialogTemplate);
    if (answer == 0)
        CloseDialogRecord(ref); // the dialog could not be made; the box has been shown
    g_revertDialog = kNoWindowRef;
    if (answer != IDOK)
        return;
    // Text being typed is a change like any other: its box closes with the
    // text in the picture that is now thrown away, rather than staying open
    // to put the text into the picture read again.
    if (IsTextEditOpen(window) != 0)
        CommitTextEdit(window);
    PaintEngineHandleMessage(window, kPaintEngineWindowClosing, 0, 0, 0);
    // The document puts the image read into its window; the old record is
    // gone by then.
    ImageDocumentData* document = OwnerDocument(window->image);
    if (document != nullptr)
        document->RevertToFile();
    if (const ImageDescriptorRecord* image = document != nullptr ? document->GetImage() : window->image) {
        window->zoomedWidth = Zoomed(image->width, window->zoomNumerator, window->zoomDenominator);
        window->zoomedHeight = Zoomed(image->height, window->zoomNumerator, window->zoomDenominator);
    }
    UpdateAllImageViews(window);
}

int LoadStoredImageIntoAuxiliaryPlane(ImageDescriptorRecord* image)
{
    ImageDocumentData* document = OwnerDocument(image);
    ImageDescriptorRecord* copy = document != nullptr ? document->LoadStoredCopy() : nullptr;
    if (copy == nullptr)
        return 0;
    // A plane loaded before goes first, so that its pixels are not lost.
    if (image->sourceKept != 0 && image->sourcePlane.tmmImage > 0)
        FreeImagePixels(&image->sourcePlane, 1, image->sourceSerial);
    image->sourceKept = 1;
    image->sourceSerial = copy->serial;
    image->sourcePlane.Assign(copy->planes[0]);
    // The pixels now belong to the auxiliary plane: the copy's record goes
    // without them.
    copy->planes[0].tmmImage = 0;
    FreeImageDescriptor(copy);
    return 1;
}
