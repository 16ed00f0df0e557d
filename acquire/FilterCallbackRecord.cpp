/*
 * Builds a record in moveable local memory that gives an image operation its mode, colours,
 * rectangles and callbacks, and implements those callbacks. The callbacks take no record argument,
 * so they find their block, image and pixel buffers through the shared g_open, which describes the
 * last record made. Opening the regions copies pixels from the current plane into two interleaved
 * buffers, the operation works on those, and writing puts the destination buffer back. Opening
 * must therefore succeed before writing, and closing or freeing the record ends the life of both
 * buffers.
 */
#include "acquire/FilterCallbackRecord.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/RegionBuffer.h"
#include "platform/win/Memory.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

constexpr int16_t kStatusCancelledReport = -6023;

struct OpenRecord {
    HLOCAL block = nullptr;
    // Borrowed from the caller and not freed here, so the image must stay alive while callbacks
    // can still run.
    ImageDescriptorRecord* image = nullptr;
    // The record's sourceData and destinationData point into these two vectors. Resizing them
    // elsewhere would leave those pointers dangling.
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
    int16_t lastProgress = 0;
};
OpenRecord g_open;

// Answers null both when no record is open and when the lock fails, so callers need one test for
// the two cases.
FilterCallbackRecord* Locked()
{
    return g_open.block != nullptr ? static_cast<FilterCallbackRecord*>(LocalLock(g_open.block)) : nullptr;
}

void Unlocked()
{
    if (g_open.block != nullptr)
        LocalUnlock(g_open.block);
}

HLOCAL AllocateLocal(uint32_t bytes) { return LocalAlloc(LHND, bytes); }
void* LockLocal(HLOCAL block) { return block != nullptr ? LocalLock(block) : nullptr; }
void UnlockLocal(HLOCAL block)
{
    if (block != nullptr)
        LocalUnlock(block);
}
void FreeLocal(HLOCAL block)
{
    if (block != nullptr)
        LocalFree(block);
}

// A currentPlane of 2 picks planes[1]; any other value falls back to planes[0].
const ImagePlaneDescriptor& CurrentPlane(const ImageDescriptorRecord& image)
{
    return image.planes[image.currentPlane == 2 ? 1 : 0];
}

// Cuts a rectangle to the plane. On a plane 100 wide, left 90 and right 120 become 90 and 100,
// while 120 and 150 both become 100; that leaves no width, so the default rectangle is returned.
ShortRect Clipped(const ShortRect& r, const ImagePlaneDescriptor& plane)
{
    ShortRect c(std::clamp<int16_t>(r.left, 0, plane.width), std::clamp<int16_t>(r.top, 0, plane.height),
                std::clamp<int16_t>(r.right, 0, plane.width), std::clamp<int16_t>(r.bottom, 0, plane.height));
    if (c.right <= c.left || c.bottom <= c.top)
        return ShortRect();
    return c;
}

// Moves the part `part` (inside the plane) of a buffer that covers `whole`
// between the buffer and the plane, a row at a time.
int16_t MoveRows(const ImagePlaneDescriptor& plane, uint8_t mask, const ShortRect& whole, const ShortRect& part,
                 uint8_t* bytes, int bytesPerPixel, bool write)
{
    // An empty part counts as success, so a rectangle wholly outside the image is no error.
    if (part.right <= part.left || part.bottom <= part.top)
        return 0;
    const int width = part.right - part.left;
    // The region needs room for one row, with 16384 bytes as the floor: 100 pixels of 3 bytes
    // still get 16384, 8000 pixels get 24000.
    ScopedTmmRegionBuffer region(plane.tmmImage,
                                 std::max<uint32_t>(16384, static_cast<uint32_t>(width * bytesPerPixel)),
                                 kRegionStoredLayout);
    if (!region)
        return kStatusOutOfMemory;
    const size_t rowBytes = static_cast<size_t>(whole.right - whole.left) * bytesPerPixel;
    for (int y = part.top; y < part.bottom; ++y) {
        // The offset is taken from the corner of `whole`, which may lie outside the plane. With
        // whole.left at -10, part.left at 0 and 3 bytes per pixel, copying starts 30 bytes into
        // the row, and the cells before it are left alone.
        uint8_t* row = bytes + static_cast<size_t>(y - whole.top) * rowBytes +
                       static_cast<size_t>(part.left - whole.left) * bytesPerPixel;
        region->requestedPlanes = mask;
        SetTmmRegionRect(region.get(), part.left, y, part.right, y + 1);
        if (write) {
            std::memcpy(region->data, row, static_cast<size_t>(width) * bytesPerPixel);
            region->rows = 1;
            region->columns = static_cast<int16_t>(width);
            // A failure ends the loop at once; rows moved before it stay moved.
            if (WriteTmmRegion(region.get()) < 0)
                return kStatusOutOfMemory;
        } else {
            if (ReadTmmRegion(region.get()) < 0)
                return kStatusOutOfMemory;
            std::memcpy(row, region->data, static_cast<size_t>(width) * bytesPerPixel);
        }
    }
    return 0;
}

// Keeps the low four bits, one per channel: a code of 0x27 gives 0x07, which is three channels and
// so three bytes per pixel.
uint8_t ChannelMask(const FilterCallbackRecord& r) { return static_cast<uint8_t>(r.channelCode & 0x0F); }

// Fills both buffers from the current plane and publishes them in the record. The status is
// carried through the steps, so the record's pointers and row sizes are set and the block unlocked
// on failure too.
int16_t OpenRegions()
{
    FilterCallbackRecord* r = Locked();
    if (r == nullptr || g_open.image == nullptr)
        return kStatusOutOfMemory;
    const ImagePlaneDescriptor& plane = CurrentPlane(*g_open.image);
    const uint8_t mask = ChannelMask(*r);
    const int channels = std::popcount(static_cast<unsigned>(mask));
    // A mask without channels is refused here, which also keeps `fill` below from being empty when
    // its size is used as a divisor.
    int16_t status = channels == 0 ? kStatusOutOfMemory : 0;
    const ShortRect source = Clipped(r->source, plane);
    // The clipped source is stored back, so the operation sees the rectangle that sourceData
    // really covers. The destination rectangle is not clipped in the record; its buffer spans the
    // full rectangle, including cells off the image.
    r->source = source;
    const int64_t sourceRow = int64_t{source.right - source.left} * channels;
    const int64_t destinationRow = int64_t{std::max(r->destination.right - r->destination.left, 0)} * channels;
    const int64_t destinationRows = std::max(r->destination.bottom - r->destination.top, 0);
    if (status == 0) {
        g_open.source.assign(static_cast<size_t>(sourceRow * (source.bottom - source.top)), 0);
        status = MoveRows(plane, mask, source, source, g_open.source.data(), channels, false);
    }
    if (status == 0) {
        // Cells outside the image keep the background colour.
        g_open.destination.assign(static_cast<size_t>(destinationRow * destinationRows), 0);
        // Collects the background bytes of the chosen channels in bit order. A mask of 0x05 gives
        // background[0] and background[2], and because rows have no padding, repeating that pair
        // over the whole buffer keeps every pixel aligned.
        std::vector<uint8_t> fill;
        for (int bit = 0; bit < 4; ++bit)
            if (mask & (1 << bit))
                fill.push_back(r->background[bit]);
        for (size_t i = 0; i < g_open.destination.size(); ++i)
            g_open.destination[i] = fill[i % fill.size()];
        // Reading comes after the fill, so image pixels replace the background where the rectangle
        // meets the plane.
        status = MoveRows(plane, mask, r->destination, Clipped(r->destination, plane), g_open.destination.data(),
                          channels, false);
    }
    // Null pointers mark a failed opening; WriteDestination tests destinationData and refuses to
    // run on null.
    r->sourceData = status == 0 ? g_open.source.data() : nullptr;
    r->sourceRowBytes = static_cast<int32_t>(sourceRow);
    r->destinationData = status == 0 ? g_open.destination.data() : nullptr;
    r->destinationRowBytes = static_cast<int32_t>(destinationRow);
    Unlocked();
    return status;
}

int16_t WriteDestination()
{
    FilterCallbackRecord* r = Locked();
    if (r == nullptr || g_open.image == nullptr || r->destinationData == nullptr)
        return kStatusOutOfMemory;
    const ImagePlaneDescriptor& plane = CurrentPlane(*g_open.image);
    const int channels = std::popcount(static_cast<unsigned>(ChannelMask(*r)));
    const int16_t status = MoveRows(plane, ChannelMask(*r), r->destination, Clipped(r->destination, plane),
                                    g_open.destination.data(), channels, true);
    if (status == 0)
        g_open.image->changed = 1;
    Unlocked();
    return status;
}

// Clears the record's pointers before emptying the vectors they point into. It does no writing, so
// changes not yet passed to WriteDestination are dropped.
void CloseRegions()
{
    if (FilterCallbackRecord* r = Locked()) {
        r->sourceData = nullptr;
        r->destinationData = nullptr;
        Unlocked();
    }
    g_open.source.clear();
    g_open.destination.clear();
}

int16_t ReportError(int16_t status)
{
    if (status == 0)
        return 0;
    if (status == kStatusAlreadyReported) {
        ReportErrorCode(kStatusCancelledReport, 0);
        return kStatusCancelledReport;
    }
    // The original status survives as the detail of the report, while the caller gets the general
    // code.
    ReportErrorCode(kStatusOutOfMemory, status);
    return kStatusOutOfMemory;
}

int16_t LastProgress() { return g_open.lastProgress; }

int16_t Progress(int32_t done, int32_t total)
{
    // The product is formed in 64 bits because done * 100 would overflow 32 bits above about 21
    // million. 50 of 200 gives 25; a total of zero or less gives 0, and the result is held to 0 to
    // 100.
    const int64_t percent = total > 0 ? std::clamp<int64_t>(int64_t{done} * 100 / total, 0, 100) : 0;
    g_open.lastProgress = UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(percent));
    return g_open.lastProgress;
}

void SetColour(uint8_t out[4], const uint8_t rgb[4], const uint8_t cmyk[4], uint8_t index, int mode)
{
    // Grey and bitmap images carry one index, repeated in the first three bytes so that any of
    // those channels reads the same value. The fourth byte has a meaning of its own only in
    // four-channel mode.
    if (mode == kImageTypeGrey || mode == kImageTypeBitmap) {
        out[0] = out[1] = out[2] = index;
        out[3] = 0;
    } else if (mode == kImageTypeFourChannel) {
        std::memcpy(out, cmyk, 4);
    } else {
        std::memcpy(out, rgb, 3);
        out[3] = 0;
    }
}

} // namespace

HLOCAL MakeFilterCallbackRecord(ImageDescriptorRecord* image, uint8_t channelCode, const ShortRect& source,
                                const ShortRect& destination, int32_t first, int32_t second)
{
    if (image == nullptr)
        return nullptr;
    HLOCAL block = LocalAlloc(LHND, sizeof(FilterCallbackRecord));
    auto* r = block != nullptr ? static_cast<FilterCallbackRecord*>(LocalLock(block)) : nullptr;
    if (r == nullptr) {
        if (block != nullptr)
            LocalFree(block);
        return nullptr;
    }
    // Constructing in place gives the fields their declared defaults. LocalFree runs no
    // destructor, so the record should not gain members that own memory.
    new (r) FilterCallbackRecord();
    const ImagePlaneDescriptor& plane = CurrentPlane(*image);
    // The mode must be settled before the SetColour calls, which choose the colour form by this
    // translated value and not by the plane's type.
    r->imageMode = plane.type == 8 ? 1 : (plane.type == 9 ? 3 : plane.type);
    r->channelCode = channelCode;
    SetColour(r->foreground, GetForegroundColor(), GetForegroundCmyk(), GetForegroundIndex(), r->imageMode);
    SetColour(r->background, GetBackgroundColor(), GetBackgroundCmyk(), GetBackgroundIndex(), r->imageMode);
    r->source = source;
    r->destination = destination;
    r->callerValues[0] = first;
    r->callerValues[1] = second;
    r->allocate = AllocateLocal;
    r->lock = LockLocal;
    r->unlock = UnlockLocal;
    r->free = FreeLocal;
    r->openRegions = OpenRegions;
    r->writeDestination = WriteDestination;
    r->closeRegions = CloseRegions;
    r->reportError = ReportError;
    r->lastProgress = LastProgress;
    const ShortRect& selected = plane.selection;
    r->partialSelection = (selected.left == 0 && selected.top == 0 && selected.right == plane.width &&
                           selected.bottom == plane.height)
                              ? 0
                              : 1;
    r->progress = Progress;
    LocalUnlock(block);
    // The earlier record is released only once the new one is complete, so a failed allocation
    // leaves the earlier one open and usable. Its handle becomes invalid here, and whoever still
    // holds it must not free it again.
    if (g_open.block != nullptr)
        FreeFilterCallbackRecord(g_open.block);
    g_open = OpenRecord{};
    g_open.block = block;
    g_open.image = image;
    return block;
}

void FreeFilterCallbackRecord(HLOCAL record)
{
    if (record == nullptr)
        return;
    // Only the open record owns the shared buffers. CloseRegions locks the block, so it must run
    // before LocalFree, and g_open is reset so that no later callback locks a freed handle.
    if (record == g_open.block) {
        CloseRegions();
        g_open = OpenRecord{};
    }
    LocalFree(record);
}
