#include "model/UndoStore.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmReservations.h"
#include "platform/win/Memory.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

// The reservation purposes of the two save forms: a check of the pages the
// change will write, and a stored reservation for a plane of a new size.
constexpr int kReserveCheckOnly = 2;
constexpr int kReserveNewSize = 8;

// How a version's state sits in the attached data of its tiled image: this
// header, the image record, the text-object block, the owner's undo data.
// The record is copied as it is (the struct is plain data and the copy never
// leaves the running program); the header says how long each part is, so no
// part can run into the next. A version whose state was never stored reads
// back as zeros: a record length of 0 marks it.
struct VersionHeader {
    uint32_t recordBytes = 0;
    uint16_t textLength = 0;
    uint16_t ownerLength = 0;
};
constexpr uint32_t kRecordOffset = sizeof(VersionHeader);
constexpr uint32_t kTextOffset = kRecordOffset + sizeof(ImageDescriptorRecord);
// Clearing the first page with a fill, rather than writing zeros, keeps a
// version's state to the pages really written.
constexpr uint32_t kClearedBytes = kTmmPageSize;
static_assert(kTextOffset < kClearedBytes, "the record fits in the first attached page");

int16_t g_pinned = 0;
UndoChangeCallback g_changeCallback = nullptr;
UndoCloneFunction g_clone = TmmCloneImage;

int16_t SlotOf(int16_t handle) { return static_cast<int16_t>(handle & ~7); }

bool IsPinned(int16_t handle) { return g_pinned != 0 && SlotOf(g_pinned) == SlotOf(handle); }

UndoOwnerCalls g_ownerCalls;

// The owner of the image's undo data, as the store asks it: null while the
// image has none or no owner calls are installed.
class UndoOwner {
public:
    explicit UndoOwner(void* owner) : owner_(g_ownerCalls.getUndoData != nullptr ? owner : nullptr) {}
    explicit operator bool() const { return owner_ != nullptr; }
    const BYTE* GetUndoData(uint16_t* length) const { return g_ownerCalls.getUndoData(owner_, length); }
    void SetUndoData(BYTE* data, uint16_t length) const { g_ownerCalls.setUndoData(owner_, data, length); }
    void OnBeforeUndo(const BYTE* data, uint16_t length) const { g_ownerCalls.onBeforeUndo(owner_, data, length); }
    void OnAfterRedo(const BYTE* data, uint16_t length) const { g_ownerCalls.onAfterRedo(owner_, data, length); }
    void OnVersionPurged(const BYTE* data, uint16_t length) const
    {
        g_ownerCalls.onVersionPurged(owner_, data, length);
    }

private:
    void* owner_;
};

UndoOwner OwnerOf(const ImageDescriptorRecord* image) { return UndoOwner(image->documentData); }

ShortRect WholePlane(const ImagePlaneDescriptor& plane) { return ShortRect(0, 0, plane.width, plane.height); }

// The version just before the pinned one is the undo step the pinned
// version's editor gives back on cancel: it has to survive the edit.
bool StepBeforePinned(int16_t handle)
{
    if (g_pinned == 0)
        return false;
    const int16_t newer = TmmGetClone(handle);
    return newer > 0 && IsPinned(newer);
}

// Puts a version back on the purgeable list at its newest end, unless it is
// the pinned one or the step before it: an image already listed is taken
// off first.
void RequeuePurgeable(int16_t handle)
{
    if (handle <= 0)
        return;
    TmmUnmarkPurgeable(handle);
    if (!IsPinned(handle) && !StepBeforePinned(handle))
        TmmMarkPurgeable(handle);
}

// Deletes a version with the images of its purge group (the floating plane
// taken with it), each off the purgeable list first.
void DeleteVersionWithGroup(int16_t slot)
{
    TmmUnmarkPurgeable(slot);
    for (int guard = 0; guard <= kTmmMaximumHandle / 8; ++guard) {
        const int16_t next = TmmGetGroupNext(slot);
        if (next < 0 || SlotOf(next) == slot)
            break;
        TmmUnmarkPurgeable(next);
        if (TmmDeleteImage(next) < 0)
            break;
    }
    TmmDeleteImage(slot);
}

// The oldest version of the chain the image belongs to; the image itself
// when it has no older one.
int16_t OldestVersion(int16_t handle)
{
    int16_t oldest = SlotOf(handle);
    for (int guard = 0; guard <= kTmmMaximumHandle / 8; ++guard) {
        const int16_t older = TmmGetCloneSource(oldest);
        if (older <= 0)
            break;
        oldest = older;
    }
    return oldest;
}

// A newer version of the image; while the tiled memory has no room for one,
// the oldest versions go one by one. -1 after -7001 when none is left.
int16_t CloneDeletingOldest(int16_t handle)
{
    for (;;) {
        const int16_t clone = g_clone(handle);
        if (clone > 0)
            return clone;
        const int16_t oldest = OldestVersion(handle);
        if (oldest == SlotOf(handle)) {
            ReportErrorCode(kStatusOutOfMemory, clone);
            return -1;
        }
        DeleteVersionWithGroup(oldest);
        if (OldestVersion(handle) == oldest) {
            // The tiled memory refused to delete it: nothing more to give.
            ReportErrorCode(kStatusOutOfMemory, clone);
            return -1;
        }
    }
}

// Writes the image's state into the attached data of `handle`: -1 when a
// write fails, 0 when the state holds no owner data, 1 when it does (the
// caller clears the owner's data once the step it belongs to has gone
// through, so that a failed save leaves the owner as it was).
int16_t StoreVersionState(ImageDescriptorRecord* image, int16_t handle)
{
    if (TmmSelectImage(SlotOf(handle)) < 0 || TmmFillAttachedData(0, 0, kClearedBytes) < 0)
        return -1;
    VersionHeader header;
    header.recordBytes = sizeof(ImageDescriptorRecord);
    const BYTE* text = nullptr;
    if (image->textLayer != nullptr && image->textLayerSize != 0 &&
        GlobalSize(image->textLayer) >= image->textLayerSize) {
        text = static_cast<const BYTE*>(GlobalLock(image->textLayer));
        if (text != nullptr)
            header.textLength = image->textLayerSize;
    }
    const UndoOwner owner = OwnerOf(image);
    const BYTE* ownerData = owner ? owner.GetUndoData(&header.ownerLength) : nullptr;
    if (ownerData == nullptr)
        header.ownerLength = 0;
    const uint32_t ownerOffset = kTextOffset + header.textLength;
    int16_t status = TmmWriteAttachedData(&header, 0, sizeof header);
    if (status >= 0)
        status = TmmWriteAttachedData(image, kRecordOffset, sizeof(ImageDescriptorRecord));
    if (status >= 0 && header.textLength != 0)
        status = TmmWriteAttachedData(text, kTextOffset, header.textLength);
    if (status >= 0 && header.ownerLength != 0)
        status = TmmWriteAttachedData(ownerData, ownerOffset, header.ownerLength);
    if (text != nullptr)
        GlobalUnlock(image->textLayer);
    if (status < 0)
        return -1;
    return header.ownerLength != 0 ? 1 : 0;
}

// The owner's undo data now lives in a version: the owner keeps none.
void ClearOwnerData(ImageDescriptorRecord* image)
{
    if (const UndoOwner owner = OwnerOf(image))
        owner.SetUndoData(nullptr, 0);
}

bool ReadHeader(int16_t handle, VersionHeader* header)
{
    return TmmSelectImage(SlotOf(handle)) >= 0 && TmmReadAttachedData(header, 0, sizeof *header) >= 0 &&
           header->recordBytes == sizeof(ImageDescriptorRecord);
}

// A copy of the owner data stored in the version, null when there is none.
std::unique_ptr<BYTE[]> ReadOwnerData(int16_t handle, const VersionHeader& header)
{
    if (header.ownerLength == 0)
        return nullptr;
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[header.ownerLength]);
    if (!data || TmmSelectImage(SlotOf(handle)) < 0 ||
        TmmReadAttachedData(data.get(), kTextOffset + header.textLength, header.ownerLength) < 0)
        return nullptr;
    return data;
}

// Brings back the record, text objects and owner data stored in `handle`.
// The links that belong to the image rather than to one of its states (the
// selection outline, the journal, the owning document, the picture being
// edited and the count of windows showing it) stay as they are. A failed read leaves the part it concerns as it
// was.
void RestoreVersionState(ImageDescriptorRecord* image, int16_t handle)
{
    VersionHeader header;
    if (!ReadHeader(handle, &header))
        return;
    ImageDescriptorRecord stored;
    if (TmmReadAttachedData(&stored, kRecordOffset, sizeof stored) < 0)
        return;
    stored.outline = image->outline;
    stored.journal = image->journal;
    // The side block came with the file and stays the image's own.
    stored.sideBlock = image->sideBlock;
    stored.sideBlockSize = image->sideBlockSize;
    // The windows showing the image count now, not as they did then.
    stored.useCount = image->useCount;
    stored.documentData = image->documentData;
    stored.pictureEdit = image->pictureEdit;
    stored.textLayer = nullptr;
    stored.textLayerSize = 0;
    stored.textLayerRef = 0;
    if (header.textLength != 0) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, header.textLength);
        void* bytes = block != nullptr ? GlobalLock(block) : nullptr;
        const bool read = bytes != nullptr && TmmReadAttachedData(bytes, kTextOffset, header.textLength) >= 0;
        if (bytes != nullptr)
            GlobalUnlock(block);
        if (read) {
            stored.textLayer = block;
            stored.textLayerSize = header.textLength;
        } else if (block != nullptr) {
            GlobalFree(block);
        }
    }
    *image = stored;
    const UndoOwner owner = OwnerOf(image);
    if (owner && header.ownerLength != 0) {
        if (std::unique_ptr<BYTE[]> data = ReadOwnerData(handle, header))
            owner.SetUndoData(data.release(), header.ownerLength);
    }
}

// The text-object block stored in a version, null when it has none or it
// cannot be read.
std::unique_ptr<BYTE[]> ReadStoredText(int16_t handle)
{
    VersionHeader header;
    if (!ReadHeader(handle, &header) || header.textLength == 0)
        return nullptr;
    std::unique_ptr<BYTE[]> text(new (std::nothrow) BYTE[header.textLength]);
    if (!text || TmmReadAttachedData(text.get(), kTextOffset, header.textLength) < 0)
        return nullptr;
    return text;
}

// Whether two text-object blocks (none, or length bytes) hold different objects.
bool TextBlocksDiffer(const BYTE* a, uint16_t aLength, const BYTE* b, uint16_t bLength)
{
    if (a == nullptr || b == nullptr)
        return a != b;
    return aLength != bLength || std::memcmp(a, b, aLength) != 0;
}

// The bounding box of the tiles that differ between the two versions, from
// the first plane of the mask that differs; false when none does. Tile
// columns of 1-bit images count bytes.
bool FindChangedTiles(int16_t entered, int16_t left, const ImagePlaneDescriptor& base, ShortRect* area)
{
    for (int bit = 0; bit < 8; ++bit) {
        const uint8_t planeBit = static_cast<uint8_t>(1u << bit);
        if (!(base.planeMask & planeBit))
            continue;
        const int index = PlaneIndexFromMask(planeBit);
        if (TmmSelectImage(static_cast<int16_t>(SlotOf(left) + index)) < 0)
            continue;
        int16_t row = 0, column = 0, rows = 0, columns = 0;
        if (TmmFindChangedArea(static_cast<int16_t>(SlotOf(entered) + index), &row, &column, &rows, &columns) >= 0)
            continue;
        int left0 = column, right = column + columns;
        if (base.depth == 1) {
            left0 *= 8;
            right *= 8;
        }
        *area = ShortRect(static_cast<int16_t>(left0), row, static_cast<int16_t>(right),
                          static_cast<int16_t>(row + rows));
        return true;
    }
    return false;
}

ShortRect PlacedExtent(const ImagePlaneDescriptor& plane)
{
    ShortRect extent = WholePlane(plane);
    extent.Offset(plane.origin.x, plane.origin.y);
    return extent;
}

int16_t SaveForRect(ImageDescriptorRecord* image, const ShortRect& rect, uint8_t planeCode, uint16_t planes,
                    int warn)
{
    const int16_t reserved =
        ReserveTmmImageSpace(image->serial, rect, image->depth, planeCode, planes, kReserveCheckOnly, warn);
    if (reserved < 0)
        return reserved;
    if (reserved > 0) {
        DiscardOlderVersions(&image->planes[0]);
        return reserved;
    }
    return TakeUndoVersion(image, &image->planes[0]);
}

bool SideWithinLimit(const ImagePlaneDescriptor& plane)
{
    const int limit = plane.depth == 1 ? kUndoBilevelSideLimit : kUndoSideLimit;
    return plane.width < limit && plane.height < limit;
}

} // namespace

int16_t SaveUndoRegion(ImageDescriptorRecord* image, int16_t, uint8_t planeCode, int warn)
{
    const int current = image->currentPlane >= 1 && image->currentPlane <= 3 ? image->currentPlane : 1;
    const uint16_t planes = image->currentPlane >= 2 ? 2 : 1;
    return SaveForRect(image, image->planes[current - 1].selection, planeCode, planes, warn);
}

int16_t SaveUndoWholeImage(ImageDescriptorRecord* image, int16_t, uint8_t planeCode, int warn)
{
    return SaveForRect(image, WholePlane(image->planes[0]), planeCode, 1, warn);
}

int16_t SaveUndoSnapshot(ImageDescriptorRecord* image) { return TakeUndoVersion(image, &image->planes[0]); }

int16_t SaveUndoForNewSize(ImageDescriptorRecord* image, ImagePlaneDescriptor* newPlane)
{
    if (!SideWithinLimit(*newPlane)) {
        ReportErrorCode(kStatusImageSideTooLarge, 0);
        return -1;
    }
    const uint8_t mask = newPlane->depth == 24 ? 135 : (newPlane->depth == 32 ? 143 : 129);
    const int16_t reserved = ReserveTmmImageSpace(image->serial, WholePlane(*newPlane), newPlane->depth, mask,
                                                  kReserveFirstPlane, kReserveNewSize, 1);
    if (reserved != 0)
        return reserved;
    const int16_t status = TakeUndoVersion(image, newPlane);
    if (status == 0)
        newPlane->rowBytes = (static_cast<int32_t>(newPlane->depth) * newPlane->width + 7) / 8;
    return status;
}

int16_t ReplaceNewestVersion(ImageDescriptorRecord* image, ImagePlaneDescriptor* newPlane)
{
    const int16_t newest = SlotOf(image->planes[0].tmmImage);
    const int16_t older = newest > 0 ? TmmGetCloneSource(newest) : 0;
    if (older <= 0 || TmmGetClone(newest) > 0)
        return 1;
    ShortRect written;
    if (FindChangedTiles(newest, older, image->planes[0], &written))
        return 1;
    if (!SideWithinLimit(*newPlane)) {
        ReportErrorCode(kStatusImageSideTooLarge, 0);
        return -1;
    }
    ImagePlaneDescriptor made = *newPlane;
    const int16_t version = AllocateImagePixelsUnreserved(&made, 0, image->serial);
    if (version < 0)
        return -1; // the allocation has reported why
    if (TmmSelectImage(MaskPlaneHandle(&made)) >= 0)
        TmmFillPlaneRectForDepth(255, 0, 0, made.height, made.width);
    for (int guard = 0; guard <= kTmmMaximumHandle / 8; ++guard) {
        const int16_t member = TmmGetGroupNext(newest);
        if (member < 0 || SlotOf(member) == newest)
            break;
        if (TmmLeaveGroup(member) < 0)
            break;
        TmmJoinGroup(version, member);
    }
    // The replaced version shares its pages with the older one and holds
    // nothing of its own yet; deleting it unlinks it from the chain.
    TmmUnmarkPurgeable(newest);
    TmmDeleteImage(newest);
    TmmSetClone(older, version);
    TmmSetCloneSource(version, older);
    newPlane->tmmImage = version;
    newPlane->rowBytes = (static_cast<int32_t>(newPlane->depth) * newPlane->width + 7) / 8;
    TmmSelectImage(version);
    return 0;
}

int16_t TakeUndoVersion(ImageDescriptorRecord* image, ImagePlaneDescriptor* target)
{
    ImagePlaneDescriptor& base = image->planes[0];
    const int16_t current = base.tmmImage;
    const int16_t stored = StoreVersionState(image, current);
    if (stored < 0) {
        ReportErrorCode(kStatusOutOfMemory, 0);
        return -1;
    }

    // The image left behind becomes the step back: it must stay, while every
    // older version may go when memory runs short.
    TmmUnmarkPurgeable(current);
    RequeuePurgeable(TmmGetCloneSource(current));
    // A change after an undo ends the redo steps.
    DiscardNewerVersions(&base);

    int16_t version = 0;
    const bool sameShape =
        target->width == base.width && target->height == base.height && target->depth == base.depth;
    if (sameShape) {
        version = CloneDeletingOldest(current);
        if (version < 0)
            return -1;
    } else {
        version = AllocateImagePixelsUnreserved(target, 0, image->serial);
        if (version < 0) {
            // The allocation has reported why.
            target->tmmImage = 0;
            return -1;
        }
        // A new plane starts wholly selected.
        if (TmmSelectImage(MaskPlaneHandle(target)) >= 0)
            TmmFillPlaneRectForDepth(255, 0, 0, target->height, target->width);
        TmmSetClone(current, version);
        TmmSetCloneSource(version, current);
    }

    if (image->currentPlane == 2) {
        ImagePlaneDescriptor& floating = image->planes[1];
        const int16_t floatVersion = CloneDeletingOldest(floating.tmmImage);
        if (floatVersion < 0) {
            // Without the floating plane's step there is no step at all:
            // the image stays as it was, on the image it had.
            TmmDeleteImage(version);
            if (!sameShape)
                target->tmmImage = 0;
            TmmSelectImage(current);
            return -1;
        }
        floating.tmmImage = floatVersion;
        TmmJoinGroup(version, floatVersion);
    }
    target->tmmImage = version;
    if (stored > 0)
        ClearOwnerData(image);
    TmmSelectImage(version);
    return 0;
}

int16_t SwitchUndoVersion(ImageDescriptorRecord* image, ShortRect* area, int16_t mode)
{
    *area = ShortRect();
    const bool undo = mode == kUndoToOlder;
    const int16_t left = image->planes[0].tmmImage;
    const int16_t target = undo ? TmmGetCloneSource(left) : TmmGetClone(left);
    if (target <= 0)
        return -1;
    const UndoOwner owner = OwnerOf(image);
    if (undo && owner) {
        uint16_t length = 0;
        if (const BYTE* data = owner.GetUndoData(&length))
            owner.OnBeforeUndo(data, length);
    }
    // Redo has to find this state as it is now.
    const int16_t stored = StoreVersionState(image, left);
    if (stored < 0) {
        ReportErrorCode(kStatusOutOfMemory, 0);
        return -1;
    }
    if (stored > 0)
        ClearOwnerData(image);
    image->planes[0].tmmImage = target;
    TmmUnmarkPurgeable(target);

    const ImagePlaneDescriptor baseBefore = image->planes[0];
    ShortRect changed;
    const bool pixelsDiffer = FindChangedTiles(target, left, baseBefore, &changed);
    const int16_t planeBefore = image->currentPlane;
    const ImagePlaneDescriptor floatBefore = image->planes[1];
    const uint16_t leftTextLength = image->textLayerSize;
    if (image->textLayer != nullptr)
        GlobalFree(image->textLayer);
    image->textLayer = nullptr;
    image->textLayerSize = 0;

    RestoreVersionState(image, target);

    const ImagePlaneDescriptor& base = image->planes[0];
    if (pixelsDiffer) {
        *area = changed;
        if (base.width != baseBefore.width || base.height != baseBefore.height || base.depth != baseBefore.depth)
            *area = WholePlane(base);
        else
            area->IntersectWith(WholePlane(base));
    }
    bool whole = false;
    bool placed = false;
    if (image->currentPlane != planeBefore) {
        *area = WholePlane(base);
        whole = true;
    } else if (image->currentPlane == 2) {
        // The floating selection at both its places, and the picture under
        // it where the step changed it: a command run on the picture while
        // a selection floats over it (Remove Moire does so) is taken back
        // on the screen too, not only under the floating selection. The
        // area holds the changed tiles here, or nothing.
        area->UnionWith(PlacedExtent(floatBefore));
        area->UnionWith(PlacedExtent(image->planes[1]));
        placed = true;
    }
    if (!whole && g_changeCallback != nullptr) {
        std::unique_ptr<BYTE[]> leftText = leftTextLength != 0 ? ReadStoredText(left) : nullptr;
        const BYTE* entered =
            image->textLayer != nullptr ? static_cast<const BYTE*>(GlobalLock(image->textLayer)) : nullptr;
        if (!pixelsDiffer && !placed) {
            g_changeCallback(leftText.get(), entered, area);
        } else if (TextBlocksDiffer(leftText.get(), leftTextLength, entered, image->textLayerSize)) {
            // Pixels and text objects changed together (text rendered into
            // the picture), or text objects changed while a floating
            // selection lies over the picture: the objects' old places,
            // handles and all, are redrawn too, not only the tiles or the
            // floating selection's extent.
            ShortRect text;
            g_changeCallback(leftText.get(), entered, &text);
            if (text.IntersectWith(WholePlane(base)) != 0)
                area->UnionWith(text);
        }
        if (entered != nullptr)
            GlobalUnlock(image->textLayer);
    }

    // The version beyond the one left becomes the newest purgeable one: the
    // steps on either side of the current image stay.
    RequeuePurgeable(undo ? TmmGetClone(left) : TmmGetCloneSource(left));
    if (area->IsEmpty())
        *area = WholePlane(base);
    if (!undo && owner) {
        uint16_t length = 0;
        if (const BYTE* data = owner.GetUndoData(&length))
            owner.OnAfterRedo(data, length);
    }
    TmmSelectImage(base.tmmImage);
    return 0;
}

int16_t RollBackToSavedVersion(ImageDescriptorRecord* image, ShortRect* area)
{
    ShortRect ignored;
    const int16_t status = SwitchUndoVersion(image, area != nullptr ? area : &ignored, kUndoToOlder);
    if (status == 0)
        DiscardNewerVersions(&image->planes[0]);
    return status;
}

// The rows of a changed area are compared in bands of about this many bytes.
constexpr int kCompareBandBytes = 65536;

bool SamePixelsAsOlderVersion(const ImageDescriptorRecord* image, int16_t older)
{
    if (image == nullptr || older <= 0)
        return false;
    const ImagePlaneDescriptor& base = image->planes[0];
    const int16_t newer = SlotOf(base.tmmImage);
    if (newer <= 0 || newer == SlotOf(older) || TmmGetClone(newer) > 0)
        return false;
    int16_t at = newer;
    for (int guard = 0; guard <= kTmmMaximumHandle / 8 && at > 0 && at != SlotOf(older); ++guard)
        at = TmmGetCloneSource(at);
    if (at != SlotOf(older))
        return false;
    const int16_t current = TmmGetCurrentImage();
    bool same = true;
    for (int bit = 0; bit < 8 && same; ++bit) {
        const uint8_t planeBit = static_cast<uint8_t>(1u << bit);
        if (!(base.planeMask & planeBit))
            continue;
        const int index = PlaneIndexFromMask(planeBit);
        const auto olderPlane = static_cast<int16_t>(SlotOf(older) + index);
        const auto newerPlane = static_cast<int16_t>(newer + index);
        int16_t row = 0, column = 0, rows = 0, columns = 0;
        if (TmmSelectImage(newerPlane) < 0) {
            same = false;
            break;
        }
        const int16_t found = TmmFindChangedArea(olderPlane, &row, &column, &rows, &columns);
        if (found == 0)
            continue; // every tile shared
        if (found != -1 || columns <= 0 || rows <= 0) {
            same = false;
            break;
        }
        // The tiles the run wrote may hold what they held before: compared
        // a band of rows at a time.
        const int band = std::max(1, std::min<int>(rows, kCompareBandBytes / columns));
        const size_t bytes = static_cast<size_t>(band) * columns;
        std::unique_ptr<uint8_t[]> was(new (std::nothrow) uint8_t[bytes]);
        std::unique_ptr<uint8_t[]> now(new (std::nothrow) uint8_t[bytes]);
        same = was && now;
        for (int top = row; top < row + rows && same; top += band) {
            const int n = std::min(band, row + rows - top);
            same = TmmSelectImage(olderPlane) >= 0 && TmmGetPlaneRect8(was.get(), top, column, n, columns, 1) >= 0 &&
                   TmmSelectImage(newerPlane) >= 0 && TmmGetPlaneRect8(now.get(), top, column, n, columns, 1) >= 0 &&
                   std::memcmp(was.get(), now.get(), static_cast<size_t>(n) * columns) == 0;
        }
    }
    if (current > 0)
        TmmSelectImage(current);
    return same;
}

bool JoinVersionsSince(ImageDescriptorRecord* image, int16_t older)
{
    if (image == nullptr || older <= 0 || image->planes[0].tmmImage <= 0 || image->currentPlane == 2)
        return false;
    const int16_t current = SlotOf(image->planes[0].tmmImage);
    const int16_t oldest = SlotOf(older);
    if (current == oldest)
        return true;
    std::vector<int16_t> between;
    int16_t v = TmmGetCloneSource(current);
    for (int guard = 0; v > 0 && SlotOf(v) != oldest && guard <= kTmmMaximumHandle / 8; ++guard) {
        between.push_back(SlotOf(v));
        v = TmmGetCloneSource(v);
    }
    if (v <= 0 || SlotOf(v) != oldest)
        return false;
    for (int16_t slot : between)
        DeleteVersionWithGroup(slot);
    TmmSetCloneSource(current, oldest);
    TmmSetClone(oldest, current);
    // The one step back has to stay; the versions older than it may go.
    TmmUnmarkPurgeable(oldest);
    RequeuePurgeable(TmmGetCloneSource(oldest));
    TmmSelectImage(image->planes[0].tmmImage);
    return true;
}

bool CanUndo(const ImageDescriptorRecord* image)
{
    return image != nullptr && image->planes[0].tmmImage > 0 && TmmGetCloneSource(image->planes[0].tmmImage) > 0;
}

bool CanRedo(const ImageDescriptorRecord* image)
{
    return image != nullptr && image->planes[0].tmmImage > 0 && TmmGetClone(image->planes[0].tmmImage) > 0;
}

void SetPinnedUndoImage(int16_t id) { g_pinned = id; }
int16_t GetPinnedUndoImage() { return g_pinned; }
void SetUndoChangeCallback(UndoChangeCallback callback) { g_changeCallback = callback; }

void SetUndoOwnerCalls(const UndoOwnerCalls* calls) { g_ownerCalls = calls != nullptr ? *calls : UndoOwnerCalls{}; }
void SetUndoCloneFunction(UndoCloneFunction clone) { g_clone = clone != nullptr ? clone : TmmCloneImage; }

void NotifyVersionPurged(int16_t version)
{
    // The hook runs inside the tiled memory's own deletions and purges, which
    // go on with the image that was current.
    const int16_t current = TmmGetCurrentImage();
    VersionHeader header;
    if (ReadHeader(version, &header) && header.ownerLength != 0) {
        void* owner = nullptr;
        if (TmmReadAttachedData(&owner, kRecordOffset + offsetof(ImageDescriptorRecord, documentData),
                                sizeof owner) >= 0 &&
            g_ownerCalls.isLive != nullptr && g_ownerCalls.isLive(owner)) {
            if (std::unique_ptr<BYTE[]> data = ReadOwnerData(version, header))
                UndoOwner(owner).OnVersionPurged(data.get(), header.ownerLength);
        }
    }
    if (current > 0)
        TmmSelectImage(current);
}
