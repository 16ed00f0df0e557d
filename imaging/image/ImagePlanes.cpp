/*
 * Creates, frees and copies the tiled-memory images behind plane descriptors. Regular allocation
 * checks for free slots, reserves space under an owner number, creates the image with a plane mask
 * derived from the depth, and then sets number and selection. An image's handle is a multiple of
 * eight, and adding a plane index to it names a single plane; the mask helpers and copies build on
 * this. Freeing cancels the reservation and, for a first plane, also removes the clones, clone
 * sources and group members linked to the image.
 */
#include "imaging/image/ImagePlanes.h"

#include <bit>
#include <vector>

#include "imaging/image/EngineMessages.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmReservations.h"

namespace {

// One process-wide running number for allocated planes.
int16_t g_planeCounter = 0;

// Bit 0x80 is present in each result, and the low bits stand for the channels: 135 has three, 143
// four, 131 two and 129 one. Depth is tested before type, so type 6 matters only at other depths
// than 24 and 32.
uint8_t PlaneMaskFor(const ImagePlaneDescriptor* plane, bool allowTwoChannels)
{
    if (plane->depth == 24)
        return 135;
    if (plane->depth == 32)
        return 143;
    if (allowTwoChannels && plane->type == 6)
        return 131;
    return 129;
}

ShortRect WholePlane(const ImagePlaneDescriptor* plane) { return ShortRect(0, 0, plane->width, plane->height); }

int16_t SlotOf(int16_t handle) { return static_cast<int16_t>(handle & ~7); }

// Deletes the other members of the image's group ring, each taken off the
// purgeable list first, until the image is alone or a deletion fails. The
// walk is bounded by the number of slots, so a broken ring cannot loop it.
void DeleteGroupMembers(int16_t slot)
{
    for (int guard = 0; guard <= kTmmMaximumHandle / 8; ++guard) {
        int16_t next = TmmGetGroupNext(slot);
        // A negative answer means the link could not be followed; the image's own slot means it is
        // alone in its ring.
        if (next < 0 || next == slot)
            break;
        TmmUnmarkPurgeable(next);
        if (TmmDeleteImage(next) < 0)
            break;
    }
}

// Deletes an image after the other members of its group ring.
void DeleteWithGroup(int16_t slot)
{
    // The group goes first, because its other members are found through this image's links.
    TmmUnmarkPurgeable(slot);
    DeleteGroupMembers(slot);
    TmmDeleteImage(slot);
}

// Deletes, with their groups, the versions that `link` (the clone or the
// clone source) leads to from the image, one after the other: each deletion
// makes the next one along the chain the image's link.
void DiscardVersions(int16_t slot, int16_t (*link)(int16_t))
{
    for (int guard = 0; guard <= kTmmMaximumHandle / 8; ++guard) {
        int16_t version = link(slot);
        if (version <= 0)
            return;
        DeleteWithGroup(version);
        if (link(slot) == version)
            return; // could not be deleted
    }
}

void DiscardNewer(int16_t slot) { DiscardVersions(slot, TmmGetClone); }
void DiscardOlder(int16_t slot) { DiscardVersions(slot, TmmGetCloneSource); }

// Gives the plane its tiled image with the plane mask, the next plane number
// and the whole plane as its selection: the handle, or -1 after the failure
// was reported for the owner.
int16_t CreateNumberedPlane(ImagePlaneDescriptor* plane, uint8_t mask, uint16_t owner)
{
    // Must be set before the creation, which takes the planes to make from this field.
    plane->planeMask = mask;
    int16_t handle = CreatePlaneImage(plane);
    if (handle < 0) {
        ReportImageAllocationFailure(handle, owner);
        return -1;
    }
    // A number is used up only when the creation succeeded.
    plane->number = g_planeCounter++;
    plane->selection = WholePlane(plane);
    return handle;
}

} // namespace

// Tells two causes apart: every reservation entry belongs to this owner, or anything else. One
// entry of another owner settles it and ends the scan; a missing table counts as the general
// failure.
void ReportImageAllocationFailure(int16_t detail, uint16_t owner)
{
    const uint8_t* table = TmmGetImageHandleTable();
    bool allOwner = table != nullptr;
    for (int i = 0; table && i < kTmmReservationEntries && allOwner; ++i)
        allOwner = reinterpret_cast<const TmmReservation*>(table)[i].owner == owner;
    ReportErrorCode(allOwner ? kStatusPlaneAllocationOwnerFull : kStatusPlaneAllocationFailed, detail);
}

// Makes the image and stores its handle in the plane, which stays unchanged on failure. Depths of
// 8 and more use 8 bits per plane, as the channels lie in separate planes.
int16_t CreatePlaneImage(ImagePlaneDescriptor* plane)
{
    const int bits = plane->depth < 8 ? plane->depth : 8;
    // One-bit images count columns in bytes, rounded up: a width of 10 takes 2.
    const int columns = bits == 1 ? (plane->width + 7) / 8 : plane->width;
    const uint8_t fill = plane->depth == 32 ? 0 : 255;
    int16_t handle = TmmCreateImage(plane->height, static_cast<int16_t>(columns), fill, kTmmPageSize, bits,
                                    plane->planeMask);
    if (handle < 0)
        return handle;
    if (plane->depth == 32) {
        // Four-channel images start with 0 in their channels, but the planes from index 4 up need
        // 255. With mask 143 that is index 7 alone. If the fill fails the new image is deleted, so
        // the caller is left with nothing to free.
        for (int index = 4; index < 8; ++index) {
            if (!(plane->planeMask & (1u << index)))
                continue;
            int16_t status = TmmSelectImage(static_cast<int16_t>(handle + index));
            if (status >= 0)
                status = TmmFillPlaneRectForDepth(255, 0, 0, plane->height, columns);
            if (status < 0) {
                TmmDeleteImage(handle);
                return status;
            }
        }
        // The loop left a single plane selected; this goes back to the image's first.
        TmmSelectImage(handle);
    }
    plane->tmmImage = handle;
    return handle;
}

int16_t AllocateImagePixels(ImagePlaneDescriptor* plane, int secondPlane, uint16_t owner)
{
    const TmmStatusBlock* status = TmmGetStatusBlock();
    // Unused handles come eight to an image, and purgeable or purged images count as obtainable
    // slots. Eight unused handles and one purgeable image make 2, enough for a first plane but not
    // for a second, which asks for 4.
    const int available = status->unusedHandleSlots / 8 + status->purgeableImages + status->purgedImages;
    if (available < (secondPlane ? 4 : 2)) {
        ReportImageAllocationFailure(-1, owner);
        return -1;
    }
    const uint8_t mask = PlaneMaskFor(plane, true);
    uint16_t kind = secondPlane ? kReserveSecondPlane : kReserveFirstPlane;
    // Owner 0 means none in the reservations, so such planes are booked under 1. A real image can
    // also have serial 1, and the separate kind keeps the two apart; FreeImagePixels makes the
    // same translation.
    if (owner == 0) {
        owner = 1;
        kind = kReserveNoSerial;
    }
    if (ReserveTmmImageSpace(owner, WholePlane(plane), plane->depth, mask, kind, 1, 1) != 0)
        return -1;
    return CreateNumberedPlane(plane, mask, owner);
}

// Skips the slot check and the reservation, so a shortage shows only when the creation itself
// fails.
int16_t AllocateImagePixelsUnreserved(ImagePlaneDescriptor* plane, int, uint16_t owner)
{
    return CreateNumberedPlane(plane, PlaneMaskFor(plane, true), owner);
}

// Answers a bare handle that belongs to no descriptor, so the caller has to delete the image. A
// fresh serial owns the reservation for the moment of creation, and it is cleared whether or not
// the image came into being. The two-channel type is not considered, as the temporary plane has
// type 0.
int16_t CreateScratchTmmImage(int16_t width, int16_t height, int depth, bool withMaskPlane)
{
    const uint16_t serial = NextImageSerial();
    ImagePlaneDescriptor plane;
    plane.width = width;
    plane.height = height;
    plane.depth = static_cast<int16_t>(depth);
    uint8_t mask = PlaneMaskFor(&plane, false);
    if (!withMaskPlane)
        mask &= static_cast<uint8_t>(~kTmmMaskPlaneBit);
    if (ReserveTmmImageSpace(serial, WholePlane(&plane), depth, mask, kReserveScratch, 1, 1) != 0)
        return -1;
    const int bits = depth < 2 ? depth : 8;
    // 1-bit images count their columns in bytes.
    const int columns = bits == 1 ? (width + 7) / 8 : width;
    const int16_t handle = TmmCreateImage(height, static_cast<int16_t>(columns), 255, 0, bits, mask);
    ClearTmmReservation(serial);
    return handle;
}

// Answers 0 when the tiled memory is not running and then changes nothing, otherwise 1, also for a
// plane without pixels. The reservation is cancelled before the handle is looked at, so a plane
// that was reserved but not created gives its space back too.
int FreeImagePixels(ImagePlaneDescriptor* plane, int secondPlane, uint16_t owner)
{
    if (!TmmIsRunning())
        return 0;
    if (owner == 0)
        ClearTmmReservationOfKind(1, kReserveNoSerial);
    else
        ClearTmmReservationOfKind(owner, secondPlane ? kReserveSecondPlane : kReserveFirstPlane);
    const int16_t slot = SlotOf(plane->tmmImage);
    if (plane->tmmImage <= 0)
        return 1;
    // Versions and group members are reached from this image, so they go before it. A second plane
    // removes just its own image.
    if (!secondPlane) {
        DiscardNewer(slot);
        DiscardOlder(slot);
        DeleteGroupMembers(slot);
    }
    TmmDeleteImage(slot);
    // The handle names nothing now; a later image may take the slot.
    plane->tmmImage = 0;
    return 1;
}

int DiscardOlderVersions(ImagePlaneDescriptor* plane)
{
    if (plane->tmmImage > 0)
        DiscardOlder(SlotOf(plane->tmmImage));
    return 1;
}

int DiscardNewerVersions(ImagePlaneDescriptor* plane)
{
    if (plane->tmmImage > 0)
        DiscardNewer(SlotOf(plane->tmmImage));
    return 1;
}

// The reservation stays in place under the new serial, which the caller uses as owner from then
// on. 0 can signal failure because no image is given that serial.
uint16_t ReserveSpaceForNewOwner(const ImagePlaneDescriptor* plane)
{
    const uint16_t serial = NextImageSerial();
    const uint8_t mask = PlaneMaskFor(plane, false);
    if (ReserveTmmImageSpace(serial, WholePlane(plane), plane->depth, mask, kReserveFirstPlane, 1, 1) != 0)
        return 0;
    return serial;
}

// Finds the index of the lowest plane named, looking at the channel bits before the separate ones.
// A separate bit 0x80 is shifted down to 8, whose lowest set bit is 3, and gives 4 + 3 = 7. A mask
// without either kind answers 0, like the first channel.
int PlaneIndexFromMask(uint8_t mask)
{
    if (mask & kTmmChannelBits)
        return std::countr_zero(static_cast<unsigned>(mask & kTmmChannelBits));
    if (mask & kTmmSeparateBits)
        return 4 + std::countr_zero(static_cast<unsigned>((mask & kTmmSeparateBits) >> 4));
    return 0;
}

int16_t PlaneHandleFromMask(const ImagePlaneDescriptor* plane, uint8_t mask)
{
    return static_cast<int16_t>(plane->tmmImage + PlaneIndexFromMask(mask));
}

int16_t MaskPlaneHandle(const ImagePlaneDescriptor* plane)
{
    return static_cast<int16_t>(plane->tmmImage + kTmmMaskPlaneIndex);
}

int GetMaskPlaneIndex() { return kTmmMaskPlaneIndex; }

// Copies a rectangle so that its top-left lands at position, cut to both images. Each mask must
// include the planes its handle's record lists, and both must name equally many. When nothing is
// left after cutting, the answer is success.
int16_t CopyTmmPlaneRegion(int16_t sourceHandle, uint8_t sourceMask, int16_t targetHandle, uint8_t targetMask,
                           const ShortRect& sourceRect, ShortPoint position)
{
    const TmmImageRecord* source = TmmGetImageRecord(sourceHandle);
    const TmmImageRecord* target = TmmGetImageRecord(targetHandle);
    if (!source || !target)
        return kTmmInvalidHandle;
    if ((sourceMask & source->planeBits) != source->planeBits || (targetMask & target->planeBits) != target->planeBits ||
        std::popcount(static_cast<unsigned>(sourceMask)) != std::popcount(static_cast<unsigned>(targetMask)))
        return kRegionCopyBadMasks;
    const int unit = source->depth == 1 ? 8 : 1;
    const int sourceWidth = source->columns * unit;
    const int targetWidth = target->columns * (target->depth == 1 ? 8 : 1);
    // The source rectangle cut to the source image, then the part that lands
    // inside the target.
    int left = sourceRect.left < 0 ? 0 : sourceRect.left;
    int top = sourceRect.top < 0 ? 0 : sourceRect.top;
    int right = sourceRect.right > sourceWidth ? sourceWidth : sourceRect.right;
    int bottom = sourceRect.bottom > source->rows ? source->rows : sourceRect.bottom;
    // What the cut removed at the left or top moves the landing point by as much: a rectangle
    // starting at -5 and placed at 10 is read from 0 and written at 15.
    int x = position.x + (left - sourceRect.left);
    int y = position.y + (top - sourceRect.top);
    // A landing point before the target's edge drops source columns instead: with x at -3 reading
    // starts 3 columns later and writing at 0.
    if (x < 0) {
        left -= x;
        x = 0;
    }
    if (y < 0) {
        top -= y;
        y = 0;
    }
    if (right - left > targetWidth - x)
        right = left + targetWidth - x;
    if (bottom - top > target->rows - y)
        bottom = top + target->rows - y;
    if (right <= left || bottom <= top)
        return kTmmOk;
    // The copy goes in squares of at most 64 pixels, so the buffer size depends on the plane count
    // and not on the rectangle.
    constexpr int kBlock = 64;
    const int bytes = std::popcount(static_cast<unsigned>(sourceMask));
    std::vector<uint8_t> block(static_cast<size_t>(kBlock) * kBlock * bytes);
    const int16_t saved = TmmGetCurrentImage();
    int16_t status = kTmmOk;
    for (int row = top; row < bottom && status >= 0; row += kBlock) {
        const int rows = bottom - row < kBlock ? bottom - row : kBlock;
        for (int column = left; column < right && status >= 0; column += kBlock) {
            const int columns = right - column < kBlock ? right - column : kBlock;
            const int targetRow = y + row - top;
            const int targetColumn = x + column - left;
            status = TmmSelectImage(sourceHandle);
            if (status >= 0)
                status = bytes == 1 ? TmmGetPlaneRect(block.data(), row, column, rows, columns)
                                    : TmmGetPixelRect(block.data(), row, column, rows, columns, sourceMask);
            if (status >= 0)
                status = TmmSelectImage(targetHandle);
            if (status >= 0)
                status = bytes == 1 ? TmmPutPlaneRect(block.data(), targetRow, targetColumn, rows, columns)
                                    : TmmPutPixelRect(block.data(), targetRow, targetColumn, rows, columns, targetMask);
        }
    }
    // Reached after a failure as well, since an error ends the loops instead of returning; the
    // caller's selection is thus put back in both cases.
    if (saved > 0)
        TmmSelectImage(saved);
    return status < 0 ? status : kTmmOk;
}

// Places the source's selection in the target plane and gives the rest of that plane the fill
// byte. A target selection starting at 10 and a source origin of 5 put the first selected column
// at 15.
int16_t FillAndCopyPlane(ImagePlaneDescriptor* target, uint8_t targetMask, const ImagePlaneDescriptor* source,
                         uint8_t sourceMask, uint8_t fillByte)
{
    const int16_t sourceHandle = PlaneHandleFromMask(source, sourceMask);
    const int16_t targetHandle = PlaneHandleFromMask(target, targetMask);
    const ShortRect sourceRect = source->selection;
    const ShortPoint position(static_cast<int16_t>(target->selection.left + source->origin.x),
                              static_cast<int16_t>(target->selection.top + source->origin.y));
    int16_t status = TmmSelectImage(targetHandle);
    if (status < 0)
        return status;
    const TmmImageRecord* record = TmmGetImageRecord(targetHandle);
    const int columns = record->depth == 1 ? record->columns * 8 : record->columns;
    // The fill covers the whole plane and must come before the copy, which it would otherwise
    // erase.
    status = TmmFillPlaneRectForDepth(fillByte, 0, 0, record->rows, columns);
    if (status < 0)
        return status;
    return CopyTmmPlaneRegion(sourceHandle, sourceMask, targetHandle, targetMask, sourceRect, position);
}
