/*
 * Builds image copies that can be changed and freed without touching their source. Both ways of
 * copying start from a record with the source's fields but none of its owned blocks, and reserve
 * pixels under a fresh serial. The duplicate then clones the source's planes and flattens a
 * floating one into its base, while the resampled copy draws into a newly allocated plane through
 * a fill function. The text layer and side block are copied last, once nothing can fail any more.
 * File-level state holds the installed floating-plane services, the cached display flags and the
 * position of the band writer.
 */
#include "imaging/image/ImageCopies.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/convert/PixelTransfer.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "platform/win/Memory.h"
#include "prefs/PreferencesBlock.h"
#include "services/ProgressWindow.h"

namespace {

// The low three bits of a handle pick a plane of the tiled image, so clearing them makes handles
// of one image compare equal: 43 becomes 40, and 40 + 7 is that image's mask plane.
int16_t SlotOf(int16_t handle) { return static_cast<int16_t>(handle & ~7); }

// ---- Working floating-plane services -------------------------------------------

void CopyFloatOverBase(ImageDescriptorRecord* image)
{
    ImagePlaneDescriptor& base = image->planes[0];
    ImagePlaneDescriptor& floating = image->planes[1];
    if (floating.tmmImage <= 0 || base.tmmImage <= 0)
        return;
    // The overlap of the two planes in base coordinates. A floating plane 50 wide at x = -10 over
    // a base 30 wide gives left 0 and right 30, and reading then starts at its own column 10.
    const int left = std::max<int>(0, floating.origin.x), top = std::max<int>(0, floating.origin.y);
    const int right = std::min<int>(base.width, floating.origin.x + floating.width);
    const int bottom = std::min<int>(base.height, floating.origin.y + floating.height);
    if (right <= left || bottom <= top)
        return;
    const uint8_t channels = base.planeMask & 0x0F;
    // One byte per channel and pixel: channel mask 7 gives 3 bytes.
    const int bytes = std::popcount(static_cast<unsigned>(channels));
    const int width = right - left;
    std::vector<uint8_t> under(static_cast<size_t>(width) * bytes), over(static_cast<size_t>(width) * bytes),
        mask(static_cast<size_t>(width));
    const int16_t maskHandle = static_cast<int16_t>(SlotOf(floating.tmmImage) + 7);
    // The mask counts only when the descriptor claims one and the tiled memory really holds its
    // plane.
    const bool hasMask = (floating.planeMask & 0x80) && TmmGetImageRecord(maskHandle);
    for (int y = top; y < bottom; ++y) {
        const int fy = y - floating.origin.y, fx = left - floating.origin.x;
        // The pixel calls take no handle and work on the selected image, so each switch between
        // floating plane, mask and base needs its own select first.
        if (TmmSelectImage(SlotOf(floating.tmmImage)) < 0 ||
            TmmGetPixelRect(over.data(), fy, fx, 1, width, channels) < 0)
            return;
        if (hasMask) {
            if (TmmSelectImage(maskHandle) < 0 || TmmGetPlaneRect(mask.data(), fy, fx, 1, width) < 0)
                return;
        } else {
            // Without a mask the whole floating rectangle is opaque.
            std::memset(mask.data(), 255, mask.size());
        }
        if (TmmSelectImage(SlotOf(base.tmmImage)) < 0 ||
            TmmGetPixelRect(under.data(), y, left, 1, width, channels) < 0)
            return;
        for (int x = 0; x < width; ++x) {
            const int m = mask[x];
            for (int k = 0; k < bytes; ++k) {
                uint8_t& u = under[static_cast<size_t>(x) * bytes + k];
                // Weighted mean with 127 added to round to nearest: 100 under 200 at mask 128
                // gives (12700 + 25600 + 127) / 255 = 150. Mask 0 leaves the base value as it was
                // and 255 replaces it exactly.
                u = static_cast<uint8_t>((u * (255 - m) + over[static_cast<size_t>(x) * bytes + k] * m + 127) / 255);
            }
        }
        if (TmmSelectImage(SlotOf(base.tmmImage)) < 0 || TmmPutPixelRect(under.data(), y, left, 1, width, channels) < 0)
            return;
    }
}

uint16_t g_cachedDisplayFlags = 0;

// A floating plane that came from a paste (layer flags 0x200 or 0x400) is
// current.
bool IsPastedPlaneCurrent(const ImageDescriptorRecord* image)
{
    return image != nullptr && image->currentPlane == 2 && (image->layerFlags & 0x600) != 0;
}

// The built-in discard, used while no service is installed. Returns 1 for a pasted plane when bit
// 0 of the cached flags is clear, otherwise 0.
int FreeFloatPlane(ImageDescriptorRecord* image)
{
    // Worked out first, because the resets below clear the very fields this test reads.
    const int pasted = IsPastedPlaneCurrent(image) && (g_cachedDisplayFlags & 1) == 0 ? 1 : 0;
    if (image->planes[1].tmmImage > 0)
        FreeImagePixels(&image->planes[1], 1, image->serial);
    // An empty descriptor leaves no handle behind that could be freed a second time.
    image->planes[1] = ImagePlaneDescriptor{};
    image->currentPlane = 1;
    // Clears the low 13 bits, among them the floating flag 0x100 and the paste flags 0x200 and
    // 0x400; the top three bits survive, so 0x2300 becomes 0x2000.
    image->layerFlags = static_cast<uint16_t>(image->layerFlags & ~0x1FFF);
    return pasted;
}

FloatImageServices g_float;

// ---- Band writer of ResampleToBitmap ---------------------------------------------

struct BandWriter {
    int16_t destination = 0;
    int16_t left = 0;
    // Top row of the next band; it moves on by each band's row count, so bands must arrive in
    // order from the top.
    int16_t nextRow = 0;
    int16_t right = 0;
};
// Kept at file level because the band callback receives only the buffer. It serves one transfer at
// a time and is set anew before each.
BandWriter g_writer;

// Borrows the transfer's buffer for the destination image: it swaps in the destination's rectangle
// and image, writes the band, then puts the former rectangle and image back so that the transfer
// can go on with them. Returns 1 when written, -1 on failure.
int WriteBandToImage(TmmRegionBuffer* buffer)
{
    const int16_t savedLeft = buffer->left, savedTop = buffer->top, savedRight = buffer->right,
                  savedBottom = buffer->bottom;
    const int16_t savedImage = buffer->image;
    const int16_t rows = buffer->rows;
    buffer->left = g_writer.left;
    buffer->right = g_writer.right;
    buffer->top = g_writer.nextRow;
    // The bottom is exclusive: 32 rows at nextRow 64 cover 64 to 95, and the next band starts at
    // 96.
    buffer->bottom = static_cast<int16_t>(g_writer.nextRow + rows);
    g_writer.nextRow = static_cast<int16_t>(g_writer.nextRow + rows);
    if (RebindTmmRegionBuffer(buffer, g_writer.destination) < 0 || WriteTmmRegion(buffer) < 0)
        return -1;
    buffer->left = savedLeft;
    buffer->top = savedTop;
    buffer->right = savedRight;
    buffer->bottom = savedBottom;
    RebindTmmRegionBuffer(buffer, savedImage);
    return 1;
}

// Moveable copies of the source's text layer and side block; none of either
// when it cannot be had.
void CopyTextLayer(ImageDescriptorRecord* copy, const ImageDescriptorRecord* source)
{
    copy->textLayer = CopyMoveableBlock(source->textLayer, source->textLayerSize);
    copy->sideBlock = CopyMoveableBlock(source->sideBlock, source->sideBlockSize);
    // The text layer's size came over with the record, but this size was zeroed there and is set
    // again only if the block was really copied.
    copy->sideBlockSize = copy->sideBlock != nullptr ? source->sideBlockSize : 0;
}

// A fresh record holding every field of the source, with nothing of the
// source's side blocks that freeing it could release.
ImageDescriptorRecord* NewCopyRecord(const ImageDescriptorRecord* source)
{
    ImageDescriptorRecord* copy = AllocateImageDescriptor();
    if (!copy)
        return nullptr;
    copy->Assign(*source);
    // Must follow Assign, which brings over the source's handles. CopyTextLayer later supplies
    // blocks of the copy's own.
    copy->textLayer = nullptr;
    copy->sideBlock = nullptr;
    copy->sideBlockSize = 0;
    copy->outline = nullptr;
    return copy;
}

// Gives up an unfinished copy. Pixels already allocated must be freed by the caller beforehand, as
// only the record goes here.
void DropCopyRecord(ImageDescriptorRecord* copy)
{
    copy->textLayer = nullptr;
    copy->sideBlock = nullptr;
    FreeImageDescriptor(copy);
}

// The versions newer than the image (the steps Redo brings back), oldest
// first, taken off the image: a clone of the image would delete them. The
// first is cut from the image on both sides; the rest stay linked to it.
std::vector<int16_t> SetNewerVersionsAside(int16_t image)
{
    std::vector<int16_t> chain;
    // Follows the clone links from each version to the next newer one; the limit of 256 also ends
    // the walk if the links ever form a loop.
    for (int16_t v = TmmGetClone(image); v > 0 && chain.size() < 256; v = TmmGetClone(v))
        chain.push_back(v);
    if (!chain.empty()) {
        if (TmmImageRecord* record = TmmGetImageRecord(chain.front()))
            record->cloneSource = 0;
        if (TmmImageRecord* record = TmmGetImageRecord(image))
            record->clone = 0;
    }
    return chain;
}

// Links the versions set aside to the image again. Making the clone may
// have purged some of them (a purge relinks the rest among themselves); the
// first one left, which then has no older version, follows the image.
void PutNewerVersionsBack(int16_t image, const std::vector<int16_t>& chain, int16_t clone)
{
    for (const int16_t v : chain) {
        // A purged version's slot may have been reused for the new clone, which must not be linked
        // back as a version.
        if (SlotOf(v) == SlotOf(clone))
            continue;
        TmmImageRecord* record = TmmGetImageRecord(v);
        // A version that still has an older one hangs on another survivor already. With versions
        // 80, 88 and 96, if 80 was purged, 88 has no source left and follows the image, while 96
        // stays behind 88.
        if (record == nullptr || record->cloneSource != 0)
            continue;
        if (TmmImageRecord* own = TmmGetImageRecord(image)) {
            own->clone = v;
            record->cloneSource = image;
        }
        return;
    }
}

// Gives `plane` (a copy of the source's plane) a clone of the source plane's
// tiled image, its space reserved under the serial. False on failure, with
// nothing left behind.
bool ClonePlane(ImagePlaneDescriptor* plane, const ImagePlaneDescriptor& sourcePlane, int second, uint16_t serial)
{
    // Called for the reservation under the serial; the tiled image it makes is deleted below and
    // the clone takes its place.
    const int16_t made = AllocateImagePixels(plane, second, serial);
    if (made <= 0) {
        // The descriptor started as a copy of the source's, so its handle is cleared before
        // freeing to keep the source's pixels out of it.
        plane->tmmImage = 0;
        FreeImagePixels(plane, second, serial);
        return false;
    }
    TmmDeleteImage(made);
    const int16_t sourceSlot = SlotOf(sourcePlane.tmmImage);
    // Has to come before the clone call, which would otherwise delete these versions.
    const std::vector<int16_t> newer = SetNewerVersionsAside(sourceSlot);
    const int16_t clone = TmmCloneImage(sourceSlot);
    // The copy is no version of the source: both links go at once (the
    // setters check the links and would refuse a half-cut pair).
    if (clone > 0) {
        if (TmmImageRecord* record = TmmGetImageRecord(clone))
            record->cloneSource = 0;
        if (TmmImageRecord* record = TmmGetImageRecord(sourceSlot))
            record->clone = 0;
    }
    // Runs after a failed clone too, so the source gets its redo steps back either way. It must
    // follow the unlinking above, which zeroes the same link in the source's record.
    PutNewerVersionsBack(sourceSlot, newer, clone);
    if (clone <= 0) {
        plane->tmmImage = 0;
        FreeImagePixels(plane, second, serial);
        return false;
    }
    plane->tmmImage = clone;
    return true;
}

void SetTwips(ImageDescriptorRecord* copy)
{
    // There are 1440 twips to an inch: 300 pixels at 72 per inch are 6000 twips. A resolution of 0
    // gives size 0 instead of a division by zero.
    copy->widthTwips = copy->xResolution ? static_cast<int32_t>(int64_t{copy->width} * 1440 / copy->xResolution) : 0;
    copy->heightTwips = copy->yResolution ? static_cast<int32_t>(int64_t{copy->height} * 1440 / copy->yResolution) : 0;
}

// Gives the plane its new size with the whole area selected. The depth must be final before the
// call, since the row length is derived from it.
void ScalePlane(ImagePlaneDescriptor* plane, int width, int height, uint16_t resolution)
{
    plane->width = static_cast<int16_t>(width);
    plane->height = static_cast<int16_t>(height);
    // Bits rounded up to whole bytes: 100 pixels at 1 bit take 13 bytes, 10 pixels at 24 bits take
    // 30.
    plane->rowBytes = (plane->depth * width + 7) / 8;
    plane->xResolution = plane->yResolution = resolution;
    plane->origin = ShortPoint(0, 0);
    plane->selection = ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
}

// The pixels of a resampled copy: the source's base plane drawn into the
// copy's new plane, which is `scale` times its size. Negative on failure.
using ResampleFill = int16_t (*)(const ImageDescriptorRecord* source, ImagePlaneDescriptor* plane, double scale);

int16_t TransformIntoPlane(const ImageDescriptorRecord* source, ImagePlaneDescriptor* plane, double scale)
{
    const ShortRect from(0, 0, source->planes[0].width, source->planes[0].height);
    const ShortRect to(0, 0, plane->width, plane->height);
    // In eighths of a pixel, so four times the width is its middle: 100 pixels give 400 eighths,
    // which is pixel 50.
    const EighthsPoint centre(plane->width * 4, plane->height * 4);
    // Keeps the four colour channels and the mask plane's bit.
    const uint8_t mask = source->planes[0].planeMask & 0x8F;
    // The scale as a fixed-point number with 256 for 1.0: half size is 128, one and a half times
    // is 384.
    const int fixed = static_cast<int>(scale * 256);
    // The sampling is the last transform's choice: an indexed picture takes
    // whole pixels (a mean of two indexes names an unrelated colour), any
    // other is interpolated.
    SetTransformInterpolation(source->type == kImageTypeIndexed ? 1 : 2);
    UpdateProgress(kProgressBegin, 0);
    const int16_t status = TransformTmmRegion(source->planes[0].tmmImage, mask, plane->tmmImage, mask, 0, &from, &to,
                                              &to, centre, fixed, fixed, 0, 0);
    UpdateProgress(kProgressEnd, 0);
    return status;
}

// Takes no use of the scale, as the new plane already has its final size. The transfer hands its
// result band by band to WriteBandToImage.
int16_t DiffuseIntoPlane(const ImageDescriptorRecord* source, ImagePlaneDescriptor* plane, double)
{
    // Starts the writer at row 0 of the new plane; it has to be in place before the transfer
    // delivers its first band.
    g_writer = BandWriter{plane->tmmImage, 0, 0, plane->width};
    const ImagePlaneDescriptor& from = source->planes[0];
    const ShortRect whole(0, 0, from.width, from.height);
    const uint8_t mask = from.depth == 24 ? 7 : (from.depth == 32 ? 15 : 1);
    // Four bytes an entry with the fourth left 0, so entry 2 fills bytes 8 to 10.
    uint8_t palette[1024] = {};
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            palette[i * 4 + k] = source->palette.entries[i][k];
    return TransferPixels(&from, &whole, plane, kTransferDiffuseToBitmap, mask, 1, WriteBandToImage, nullptr, palette,
                          nullptr);
}

// A copy of the source at target->width (1-bit when `bilevel`), its pixels
// made by `fill`. Null on failure, with nothing left behind.
ImageDescriptorRecord* MakeResampledCopy(const ImageDescriptorRecord* source, const ResampleTarget* target,
                                         bool bilevel, ResampleFill fill)
{
    if (source->width <= 0 || target->width <= 0)
        return nullptr;
    const double s = static_cast<double>(target->width) / source->width;
    ImageDescriptorRecord* copy = NewCopyRecord(source);
    if (!copy)
        return nullptr;
    // Both sizes are cut down to whole pixels: 1000 x 333 at width 250 gives 250 x 83. A side that
    // falls to 0 or exceeds the 16-bit size fields is refused.
    const int width = static_cast<int>(source->width * s), height = static_cast<int>(source->height * s);
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        DropCopyRecord(copy);
        return nullptr;
    }
    ImagePlaneDescriptor& plane = copy->planes[0];
    // Set before ScalePlane, which computes the row length from the depth.
    if (bilevel) {
        plane.depth = 1;
        plane.type = 0;
    }
    ScalePlane(&plane, width, height, target->resolution);
    const uint16_t serial = NextImageSerial();
    if (AllocateImagePixels(&plane, 0, serial) <= 0) {
        // Still the source's handle here, so it is cleared before the reservation is released.
        plane.tmmImage = 0;
        FreeImagePixels(&plane, 0, serial);
        DropCopyRecord(copy);
        return nullptr;
    }
    if (fill(source, &plane, s) < 0) {
        // By now the plane holds its own pixels, so they are freed together with the reservation.
        FreeImagePixels(&plane, 0, serial);
        DropCopyRecord(copy);
        return nullptr;
    }
    // Until here the copy's record bore the source's serial, which is why the failure paths above
    // pass the new one explicitly.
    copy->serial = serial;
    copy->xResolution = copy->yResolution = target->resolution;
    copy->width = plane.width;
    copy->height = plane.height;
    if (bilevel) {
        copy->depth = 1;
        copy->type = 0;
    }
    // Needs the new pixel size and resolution, both set just above.
    SetTwips(copy);
    CopyTextLayer(copy, source);
    copy->outline = nullptr;
    return copy;
}

} // namespace

// A null pointer brings back the built-in merge and discard.
void SetFloatImageServices(const FloatImageServices* services) { g_float = services ? *services : FloatImageServices{}; }

void MergeFloatImage(ImageDescriptorRecord* image)
{
    if (g_float.merge)
        g_float.merge(image);
    else
        CopyFloatOverBase(image);
}

int DiscardFloatImage(ImageDescriptorRecord* image)
{
    return g_float.discard ? g_float.discard(image) : FreeFloatPlane(image);
}

void SetCachedDisplayFlags(uint16_t flags) { g_cachedDisplayFlags = flags; }

uint16_t GetCachedDisplayFlags() { return g_cachedDisplayFlags; }

ImageDescriptorRecord* DuplicateImage(const ImageDescriptorRecord* source)
{
    if (!source)
        return nullptr;
    const ImagePlaneDescriptor base = source->planes[0];
    const ImagePlaneDescriptor floating = source->planes[1];
    ImageDescriptorRecord* copy = NewCopyRecord(source);
    if (!copy)
        return nullptr;
    // The copy's own serial, which both of its planes are reserved under.
    const uint16_t serial = NextImageSerial();
    ImagePlaneDescriptor plane = base;
    if (!ClonePlane(&plane, base, 0, serial)) {
        DropCopyRecord(copy);
        return nullptr;
    }
    copy->serial = serial;
    copy->planes[0] = plane;
    if (source->currentPlane > 1) {
        ImagePlaneDescriptor second = floating;
        if (!ClonePlane(&second, floating, 1, serial)) {
            // The base plane is already cloned and reserved, so it has to be released along with
            // the record.
            FreeImagePixels(&copy->planes[0], 0, serial);
            DropCopyRecord(copy);
            return nullptr;
        }
        second.selection = floating.selection;
        copy->planes[1] = second;
        // Works on the copy's clones, so the source keeps its floating plane. The merge must come
        // before the discard, which frees the pixels it reads.
        MergeFloatImage(copy);
        DiscardFloatImage(copy);
    }
    CopyTextLayer(copy, source);
    copy->outline = nullptr;
    return copy;
}

ImageDescriptorRecord* ResampleImage(const ImageDescriptorRecord* source, const ResampleTarget* target, int mode)
{
    if (!source || source->currentPlane > 1)
        return nullptr;
    // A source that is already 1-bit passes on to the ordinary path, where it is duplicated or
    // resized.
    if (mode == 1 && source->depth != 1)
        return target ? ResampleToBitmap(source, target) : nullptr;
    // The duplicate keeps the source's resolution, even when the target names another one.
    if (!target || target->width == source->width)
        return DuplicateImage(source);
    return MakeResampledCopy(source, target, false, TransformIntoPlane);
}

// Draws a new 1-bit plane even when the width stays the same, since the depth changes.
ImageDescriptorRecord* ResampleToBitmap(const ImageDescriptorRecord* source, const ResampleTarget* target)
{
    if (!source || !target)
        return nullptr;
    return MakeResampledCopy(source, target, true, DiffuseIntoPlane);
}

void FreeImage(ImageDescriptorRecord* image)
{
    if (!image)
        return;
    // The pixels go first, because their plane and serial are read from the record that is freed
    // next.
    FreeImagePixels(&image->planes[0], 0, image->serial);
    FreeImageDescriptor(image);
}
