#include "model/TextObjectLayer.h"

#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/Status.h"

#include "model/DisplayToolCalls.h"
#include "model/ViewToolCalls.h"

namespace {

// The text tool that places and selects text objects has not come yet: an
// image has none, none is ever selected, and deleting or rendering the
// selected one leaves the image as it is.
bool NoTextObjects(const ImageDescriptorRecord*) { return false; }
void DeleteNoTextObject(ImageDescriptorRecord*, int16_t) {}
int16_t RenderNoTextObject(ImageDescriptorRecord*, int) { return 0; }

// An image with no text-object block has nothing to draw (0); one that
// carries a block all the same is refused (-6015) rather than saved
// without its text.
int16_t RenderTextBlock(ImageDescriptorRecord* image, uint8_t, int)
{
    if (image == nullptr || image->textLayer == nullptr)
        return 0;
    ReportErrorCode(kStatusNotSupported, 0);
    return kStatusAlreadyReported;
}

void FreeTextBlock(ImageDescriptorRecord* image)
{
    if (image == nullptr || image->textLayer == nullptr)
        return;
    GlobalFree(image->textLayer);
    image->textLayer = nullptr;
    image->textLayerSize = 0;
}

constexpr TextObjectCalls kDefaults{
    NoTextObjects, NoTextObjects, DeleteNoTextObject, RenderNoTextObject, RenderTextBlock, FreeTextBlock,
};

TextObjectCalls g_calls = kDefaults;

} // namespace

void SetTextObjectCalls(const TextObjectCalls* calls) { g_calls = calls != nullptr ? *calls : kDefaults; }

const TextObjectCalls& DefaultTextObjectCalls() { return kDefaults; }

bool HasTextObjects(const ImageDescriptorRecord* image) { return g_calls.hasTextObjects(image); }

bool HasSelectedTextObject(const ImageDescriptorRecord* image) { return g_calls.hasSelectedTextObject(image); }

void DeleteSelectedTextObject(ImageDescriptorRecord* image, int16_t code)
{
    g_calls.deleteSelectedTextObject(image, code);
}

int16_t RenderSelectedTextObject(ImageDescriptorRecord* image, int undo)
{
    return g_calls.renderSelectedTextObject(image, undo);
}

int16_t RenderTextObjectsIntoImage(ImageDescriptorRecord* image, uint8_t planeMask, int undo)
{
    return g_calls.renderTextObjectsIntoImage(image, planeMask, undo);
}

void DeleteAllTextObjects(ImageDescriptorRecord* image) { g_calls.deleteAllTextObjects(image); }

void DrawTextObjects(ImageWindowRecord* window, const ShortRect* area, int first, int second, int third)
{
    GetDisplayToolCalls().drawTextObjects(window, area, first, second, third);
}

int IsTextEditOpen(const ImageWindowRecord* window) { return GetDisplayToolCalls().isTextEditOpen(window); }

void CommitTextEdit(ImageWindowRecord* window) { GetViewToolCalls().commitTextEdit(window); }

bool CopyTextLayerIn(ImageDescriptorRecord* image, const void* block)
{
    if (image == nullptr || block == nullptr)
        return false;
    if (image->textLayer == nullptr || GlobalSize(image->textLayer) < kTextObjectBlockBytes) {
        HGLOBAL made = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kTextObjectBlockBytes);
        if (made == nullptr)
            return false;
        if (image->textLayer != nullptr)
            GlobalFree(image->textLayer);
        image->textLayer = made;
    }
    void* to = GlobalLock(image->textLayer);
    if (to == nullptr)
        return false;
    std::memcpy(to, block, kTextObjectBlockBytes);
    GlobalUnlock(image->textLayer);
    image->textLayerSize = kTextObjectBlockBytes;
    return true;
}

bool CopyTextLayerOut(const ImageDescriptorRecord* image, void* buffer)
{
    if (image == nullptr || buffer == nullptr || image->textLayer == nullptr ||
        GlobalSize(image->textLayer) < kTextObjectBlockBytes)
        return false;
    const void* from = GlobalLock(image->textLayer);
    if (from == nullptr)
        return false;
    std::memcpy(buffer, from, kTextObjectBlockBytes);
    GlobalUnlock(image->textLayer);
    return true;
}

bool HasFloatImage(const ImageDescriptorRecord* image)
{
    return image != nullptr && image->type != kImageTypeRgbPlane2 && image->currentPlane > 1;
}
