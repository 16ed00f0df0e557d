/*
 * Keeps an image's text objects in one memory block: checks it, copies it in and out, clips it to
 * a rectangle and moves it along with the image. The block starts with two shorts, the object
 * count and the selected index (-1 for none), followed by up to eight objects of 1104 bytes that
 * are addressed by byte offsets. Each object's font height is meaningful only together with its
 * reference height, so code that changes one has to consider the other. Questions about objects,
 * their deletion and their rendering go through a replaceable call table; drawing and editing go
 * to the display and view tables.
 */
#include "model/TextObjectLayer.h"

#include <algorithm>
#include <cmath>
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

// Filled by position, so the entries must stay in the order of the members of TextObjectCalls.
constexpr TextObjectCalls kDefaults{
    NoTextObjects, NoTextObjects, DeleteNoTextObject, RenderNoTextObject, RenderTextBlock, FreeTextBlock,
};

TextObjectCalls g_calls = kDefaults;

} // namespace

// The table is copied, so the caller's need not outlive this call. Every entry must be set,
// because the functions below call through the table without checking for null.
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

namespace {

constexpr int kLayerObjects = 8;
constexpr size_t kLayerObjectBytes = 1104;
constexpr size_t kLayerFirstObject = 4;
// Offsets inside an object: the last byte of its description, of its
// font's face and of its text, which must each end their string.
constexpr size_t kDescriptionEnd = 2 + 79;
// The font record starts at 82 and its face 28 bytes further on; the 32nd byte of the face is
// therefore at 141.
constexpr size_t kFaceEnd = 82 + 28 + 31;
// 592 + 511 = 1103, which is also the last byte of the 1104-byte object.
constexpr size_t kTextEnd = 592 + 511;
constexpr size_t kFontHeightAt = 82;
constexpr size_t kReferenceAt = 562;

// Reads the low byte first. The cast restores the sign, so the bytes FF FF give -1, the mark for
// no selection.
int16_t LayerShort(const uint8_t* at) { return static_cast<int16_t>(at[0] | (at[1] << 8)); }

// Keeps the text at the same share of the picture's height. With reference 600, font height -24
// and a new image height of 300, the result is -24 * 300 / 600 = -12; the sign survives. Without a
// positive reference or image height the font height is left alone.
void PlainRescale(void* object, int16_t imageHeight)
{
    auto* o = static_cast<uint8_t*>(object);
    const int16_t reference = LayerShort(o + kReferenceAt);
    if (reference > 0 && imageHeight > 0) {
        const int32_t height = static_cast<int32_t>(static_cast<uint32_t>(o[kFontHeightAt]) |
                                                    (static_cast<uint32_t>(o[kFontHeightAt + 1]) << 8) |
                                                    (static_cast<uint32_t>(o[kFontHeightAt + 2]) << 16) |
                                                    (static_cast<uint32_t>(o[kFontHeightAt + 3]) << 24));
        // Clamped before the cast, because converting a double outside the integer's range is
        // undefined.
        const auto scaled = static_cast<uint32_t>(static_cast<int32_t>(
            std::clamp(static_cast<double>(imageHeight) / reference * height, -2147483647.0, 2147483647.0)));
        for (int k = 0; k < 4; ++k)
            o[kFontHeightAt + k] = static_cast<uint8_t>(scaled >> (8 * k));
    }
    // Written even when nothing was scaled. A repeated call with the same height then has a factor
    // of 1 and changes nothing.
    o[kReferenceAt] = static_cast<uint8_t>(imageHeight & 0xFF);
    o[kReferenceAt + 1] = static_cast<uint8_t>((imageHeight >> 8) & 0xFF);
}

TextObjectRescaleCall g_rescale = PlainRescale;

} // namespace

// The call receives the start of one object inside the locked block and the image height; null
// restores the plain rescale.
void SetTextObjectRescaleCall(TextObjectRescaleCall call) { g_rescale = call != nullptr ? call : PlainRescale; }

bool IsValidTextLayerBlock(const void* block)
{
    if (block == nullptr)
        return false;
    const auto* b = static_cast<const uint8_t*>(block);
    const int count = LayerShort(b);
    const int selected = LayerShort(b + 2);
    // With a count of 0 only -1 passes as the selected index, since 0 would already be >= count.
    if (count < 0 || count > kLayerObjects || selected < -1 || selected >= count)
        return false;
    for (int i = 0; i < count; ++i) {
        const uint8_t* object = b + kLayerFirstObject + kLayerObjectBytes * static_cast<size_t>(i);
        // A zero in the last byte of each field makes sure its string ends inside the field, even
        // if the text fills the rest.
        if (object[kDescriptionEnd] != 0 || object[kFaceEnd] != 0 || object[kTextEnd] != 0)
            return false;
    }
    return true;
}

bool CopyTextLayerIn(ImageDescriptorRecord* image, const void* block, int rescale)
{
    if (image == nullptr || block == nullptr || !IsValidTextLayerBlock(block))
        return false;
    if (image->textLayer == nullptr || GlobalSize(image->textLayer) < kTextObjectBlockBytes) {
        // A block that is missing or too small is replaced. The old one is freed only once the new
        // one exists, so a failed allocation leaves the image's text as it was.
        HGLOBAL made = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kTextObjectBlockBytes);
        if (made == nullptr)
            return false;
        if (image->textLayer != nullptr)
            GlobalFree(image->textLayer);
        image->textLayer = made;
    }
    auto* to = static_cast<uint8_t*>(GlobalLock(image->textLayer));
    if (to == nullptr)
        return false;
    // Copies the full block size whatever the object count, so `block` must be at least that long.
    std::memcpy(to, block, kTextObjectBlockBytes);
    if (rescale != 0) {
        const int count = LayerShort(to);
        for (int i = 0; i < count; ++i) {
            uint8_t* object = to + kLayerFirstObject + kLayerObjectBytes * static_cast<size_t>(i);
            // A reference height of 0 means the image the text was made on.
            if (LayerShort(object + kReferenceAt) <= 0) {
                // With the image's own height as reference, the plain rescale has a factor of 1
                // and the font height stays as it came.
                object[kReferenceAt] = static_cast<uint8_t>(image->height & 0xFF);
                object[kReferenceAt + 1] = static_cast<uint8_t>((image->height >> 8) & 0xFF);
            }
            g_rescale(object, image->height);
        }
    }
    GlobalUnlock(image->textLayer);
    image->textLayerSize = kTextObjectBlockBytes;
    return true;
}

bool CopyTextLayerOut(const ImageDescriptorRecord* image, void* buffer)
{
    // A smaller block is refused, because the copy takes the full size; `buffer` must have room
    // for all of it.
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

// These describe the same layout as the kLayer constants above, so both sets have to change
// together.
constexpr int kTextObjectLimit = 8;
constexpr size_t kTextObjectBytes = 1104;
constexpr size_t kFirstTextObject = 4;
// Four shorts, left, top, right and bottom, fill bytes 584 to 591, directly before the text at
// 592.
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
    // Clamped because this block is not validated here; the loop must not run past the eighth
    // object.
    int count = std::clamp<int>(ReadShort(block), 0, kTextObjectLimit);
    int selected = ReadShort(block + 2);
    // Runs from the last object to the first, so removing one shifts only objects that have
    // already been handled.
    for (int i = count - 1; i >= 0; --i) {
        uint8_t* object = block + kFirstTextObject + kTextObjectBytes * static_cast<size_t>(i);
        uint8_t* box = object + kBoxOffset;
        ShortRect r(ReadShort(box), ReadShort(box + 2), ReadShort(box + 4), ReadShort(box + 6));
        if (r.IntersectWith(rect)) {
            // Coordinates become relative to the rectangle's corner: for a rectangle starting at x
            // 100, a box left of 130 becomes 30.
            r.Offset(static_cast<int16_t>(-rect.left), static_cast<int16_t>(-rect.top));
            WriteShort(box, r.left);
            WriteShort(box + 2, r.top);
            WriteShort(box + 4, r.right);
            WriteShort(box + 6, r.bottom);
            // The font height itself stays the same; only its reference follows, and it is read
            // from the image, so image->height must already be the height after the clip.
            WriteShort(object + kReferenceHeightOffset, image->height);
            continue;
        }
        // Outside: the later objects move down and the selection follows.
        std::memmove(object, object + kTextObjectBytes, kTextObjectBytes * static_cast<size_t>(count - 1 - i));
        --count;
        // With three objects and i = 1, object 2 moves into slot 1: a selected index of 2 becomes
        // 1, an index of 1 becomes -1, and 0 stays.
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

// Each box's centre is taken relative to the from point, scaled, turned and set down relative to
// the to point. The box is scaled but stays upright, since only its centre is turned.
// image->height must already be the new height; the earlier one comes in as oldHeight.
void MoveTextObjectsWithImage(ImageDescriptorRecord* image, int16_t oldHeight, const TextObjectMove& move)
{
    if (image == nullptr || image->textLayer == nullptr || GlobalSize(image->textLayer) < kTextObjectBlockBytes)
        return;
    auto* block = static_cast<uint8_t*>(GlobalLock(image->textLayer));
    if (block == nullptr)
        return;
    // The angle is in tenths of a degree: 900 gives pi / 2.
    const double radians = move.angle * 3.14159265358979323846 / 1800.0;
    // Quarter and half turns are exact.
    double cosine = std::cos(radians), sine = std::sin(radians);
    // The cosine of pi / 2 comes out as a tiny nonzero value; rounding makes it exactly 0, so
    // quarter turns add no drift.
    if (move.angle % 900 == 0) {
        cosine = std::round(cosine);
        sine = std::round(sine);
    }
    // Rounds and then limits to the range of a short, so that a far-off box sticks at the edge
    // instead of wrapping round.
    const auto narrow = [](double v) { return static_cast<int16_t>(std::clamp(std::round(v), -32768.0, 32767.0)); };
    const int16_t newHeight = image->height;
    const int count = std::clamp<int>(ReadShort(block), 0, kTextObjectLimit);
    for (int i = 0; i < count; ++i) {
        uint8_t* object = block + kFirstTextObject + kTextObjectBytes * static_cast<size_t>(i);
        uint8_t* box = object + kBoxOffset;
        const double left = ReadShort(box), top = ReadShort(box + 2);
        const double right = ReadShort(box + 4), bottom = ReadShort(box + 6);
        const double dx = ((left + right) / 2 - move.fromX) * move.xScale;
        const double dy = ((top + bottom) / 2 - move.fromY) * move.yScale;
        // At 900 with scale 1, a centre 10 to the right of the from point has dx 10 and dy 0 and
        // lands at (toX, toY + 10).
        const double cx = move.toX + cosine * dx - sine * dy;
        const double cy = move.toY + sine * dx + cosine * dy;
        // The absolute value matters for mirroring: a negative scale flips the centre's position
        // but must not swap left and right.
        const double halfWidth = (right - left) / 2 * std::fabs(move.xScale);
        const double halfHeight = (bottom - top) / 2 * std::fabs(move.yScale);
        WriteShort(box, narrow(cx - halfWidth));
        WriteShort(box + 2, narrow(cy - halfHeight));
        WriteShort(box + 4, narrow(cx + halfWidth));
        WriteShort(box + 6, narrow(cy + halfHeight));

        // The font height is in pixels of a picture `reference` high (0:
        // the picture it is on); it is set again in pixels of the new
        // height, and the metrics follow.
        int16_t reference = ReadShort(object + kReferenceHeightOffset);
        if (reference <= 0)
            reference = oldHeight;
        if (reference > 0 && oldHeight > 0 && newHeight > 0) {
            uint8_t* at = object + kFontHeightAt;
            const auto height = static_cast<int32_t>(static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                                                     (static_cast<uint32_t>(at[2]) << 16) |
                                                     (static_cast<uint32_t>(at[3]) << 24));
            // With height -24, reference 600, oldHeight 300 and a y scale of 0.5, the text stood
            // at -12 in the old picture and becomes -6.
            const double wanted = static_cast<double>(height) * oldHeight * std::fabs(move.yScale) / reference;
            const auto scaled = static_cast<uint32_t>(
                static_cast<int32_t>(std::clamp(std::round(wanted), -2147483647.0, 2147483647.0)));
            for (int k = 0; k < 4; ++k)
                at[k] = static_cast<uint8_t>(scaled >> (8 * k));
            // Set before the rescale call: the height is already in new pixels, so the plain
            // rescale sees a factor of 1 and does not scale it twice.
            WriteShort(object + kReferenceHeightOffset, newHeight);
            g_rescale(object, newHeight);
        }
    }
    GlobalUnlock(image->textLayer);
    image->changed = 1;
}

bool HasFloatImage(const ImageDescriptorRecord* image)
{
    // Images of type kImageTypeRgbPlane2 answer false whichever plane is current; for other types
    // a current plane above 1 means a floating image.
    return image != nullptr && image->type != kImageTypeRgbPlane2 && image->currentPlane > 1;
}
