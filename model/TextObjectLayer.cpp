#include "model/TextObjectLayer.h"

#include <algorithm>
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

void DeselectTextObject(ImageWindowRecord*) {}

void SetTextColorFromCurrent(ImageWindowRecord*, int) {}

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

namespace {

constexpr int kTextObjectLimit = 8;
constexpr size_t kTextObjectBytes = 1104;
constexpr size_t kFirstTextObject = 4;
constexpr size_t kBoxOffset = 584;
constexpr size_t kReferenceHeightOffset = 562;

int16_t ReadShort(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }
void WriteShort(uint8_t* at, int16_t value)
{
    at[0] = static_cast<uint8_t>(value & 0xFF);
    at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

} // namespace

void ClipTextObjectsToRect(ImageDescriptorRecord* image, const ShortRect& rect)
{
    if (image == nullptr || image->textLayer == nullptr || GlobalSize(image->textLayer) < kTextObjectBlockBytes)
        return;
    auto* block = static_cast<uint8_t*>(GlobalLock(image->textLayer));
    if (block == nullptr)
        return;
    int count = std::clamp<int>(ReadShort(block), 0, kTextObjectLimit);
    int selected = ReadShort(block + 2);
    for (int i = count - 1; i >= 0; --i) {
        uint8_t* object = block + kFirstTextObject + kTextObjectBytes * static_cast<size_t>(i);
        uint8_t* box = object + kBoxOffset;
        ShortRect r(ReadShort(box), ReadShort(box + 2), ReadShort(box + 4), ReadShort(box + 6));
        if (r.IntersectWith(rect)) {
            r.Offset(static_cast<int16_t>(-rect.left), static_cast<int16_t>(-rect.top));
            WriteShort(box, r.left);
            WriteShort(box + 2, r.top);
            WriteShort(box + 4, r.right);
            WriteShort(box + 6, r.bottom);
            WriteShort(object + kReferenceHeightOffset, image->height);
            continue;
        }
        // Outside: the later objects move down and the selection follows.
        std::memmove(object, object + kTextObjectBytes, kTextObjectBytes * static_cast<size_t>(count - 1 - i));
        --count;
        if (selected == i)
            selected = -1;
        else if (selected > i)
            --selected;
    }
    WriteShort(block, static_cast<int16_t>(count));
    WriteShort(block + 2, static_cast<int16_t>(selected));
    GlobalUnlock(image->textLayer);
    image->changed = 1;
}

bool HasFloatImage(const ImageDescriptorRecord* image)
{
    return image != nullptr && image->type != kImageTypeRgbPlane2 && image->currentPlane > 1;
}
