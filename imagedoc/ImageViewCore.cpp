#include "imagedoc/ImageViewCore.h"

#include "imagedoc/ImageDocumentData.h"
#include "imaging/image/ImageWindows.h"

namespace {
ImageViewCore* g_currentViewCore = nullptr;
} // namespace

ImageViewCore* GetCurrentViewCore() { return g_currentViewCore; }
void SetCurrentViewCore(ImageViewCore* core) { g_currentViewCore = core; }

void UpdateAllImageViews(ImageWindowRecord* window)
{
    if (window == nullptr || window->image == nullptr || window->image->documentData == nullptr)
        return;
    // The owner is the document data that adopted the image (it stores
    // itself there).
    static_cast<ImageDocumentData*>(window->image->documentData)->UpdateAllViews(0);
}

void ViewGeometryChangedHook(ImageWindowRecord*) {}
