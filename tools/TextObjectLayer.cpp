/*
 * Passes text drawing and editing requests to the installed tool calls, and copies the text-object
 * block between an image's global memory and plain buffers. Both copies move exactly
 * kTextObjectBlockBytes, so the caller's buffer must hold that many.
 */
#include "tools/TextObjectLayer.h"

#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Memory.h"

#include "tools/DisplayToolCalls.h"
#include "tools/ViewToolCalls.h"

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
    // A block that is large enough is reused. Otherwise the new one is allocated before the old is
    // freed, so a failed allocation leaves the image with the text layer it had.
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
    // A block shorter than the full size is refused, as the copy would read past its end.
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
    // Planes 0 and 1 do not count as floating, nor does any plane of the excluded image type.
    return image != nullptr && image->type != kImageTypeRgbPlane2 && image->currentPlane > 1;
}
