/*
 * Runs an image operation from binding to clean-up: planes and rectangles are bound, Prepare saves
 * undo and opens the region buffers, Execute calls the body a derived class supplies, and Finish
 * closes what was opened. The bodies move pixels with ReadRegions and WriteRegion, which follow
 * the two region requests, and record a press of Cancel through StepProgress. Free functions
 * beside the class undo runs afterwards by walking the chain of saved versions. The flag word
 * steers nearly every stage, and bindings survive from one run to the next until they are replaced
 * or Reset.
 */
#include "operations/ImageOperation.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageViewCoreWindow.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "services/DialogKitTable.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// The image the view's window shows; null when the view has no window or
// the window no image.
ImageDescriptorRecord* ViewImage(ImageViewCore* view)
{
    ImageWindowRecord* window = view != nullptr ? GetViewCoreImageWindow(view) : nullptr;
    return window != nullptr ? window->image : nullptr;
}

ImagePlaneDescriptor* CurrentPlaneOf(ImageDescriptorRecord* image)
{
    // The floating plane, current plane 2, sits at index 1; any other value selects the base
    // plane.
    return &image->planes[image->currentPlane == 2 ? 1 : 0];
}

// The mask byte counts as a channel too: 0x87 gives 4, three colours and the mask.
int ChannelCount(uint8_t channelMask) { return std::popcount(static_cast<unsigned>(channelMask)); }

int RectWidth(const ShortRect& r) { return r.right - r.left; }
int RectHeight(const ShortRect& r) { return r.bottom - r.top; }

bool Inside(const ShortRect& inner, const ShortRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// A region buffer for the request's tile; null when its size cannot be
// counted or the buffer cannot be had. Sizes are 32-bit: a band of a wide
// picture is far more than 32767 bytes.
TmmRegionBuffer* OpenRequestBuffer(int16_t handle, const RegionRequest& request)
{
    // The product is formed in 64 bits because it can pass the 32-bit limit: five bytes per pixel
    // over 32767 by 32767 pixels are 5,368,381,445 bytes. A reversed rectangle counts as empty.
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(ChannelCount(request.channelMask))} *
                           static_cast<uint32_t>(std::max(RectWidth(request.rect), 0)) *
                           static_cast<uint32_t>(std::max(RectHeight(request.rect), 0));
    if (bytes > UINT32_MAX)
        return nullptr;
    // An empty rectangle still asks for one byte, so the size is never zero.
    return OpenTmmRegionBuffer(handle, std::max<uint32_t>(static_cast<uint32_t>(bytes), 1), request.layoutKind);
}

// The pixels read for `clipped` spread over the whole `wanted` tile in
// place: rows missing above and below repeat the first and last row read,
// pixels missing left and right the first and last pixel of their row. The
// tile is laid out in full rows of wanted's width. Working from the last
// byte back, every pixel is taken from a place at or before its own, which
// nothing has overwritten yet.
void ExtendClippedRegion(uint8_t* pixels, int bytesPerPixel, const ShortRect& wanted, const ShortRect& clipped)
{
    // Both clipped sizes must be at least 1, since the clamps below need an upper bound that is
    // not under zero; ReadRegions turns empty reads away first. Example for one row: wanted
    // columns -2 to 3 and clipped 0 to 3 give dx = 2, and the pixels a b c become a a a b c.
    const int width = RectWidth(wanted), height = RectHeight(wanted);
    const int readWidth = RectWidth(clipped), readHeight = RectHeight(clipped);
    const int dx = clipped.left - wanted.left, dy = clipped.top - wanted.top;
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    for (int y = height - 1; y >= 0; --y) {
        const int readRow = std::clamp(y - dy, 0, readHeight - 1);
        // The read packed its rows at the clipped width, while the finished tile has rows of the
        // wanted width, so the two row offsets use different widths.
        const uint8_t* from = pixels + static_cast<size_t>(readRow) * readWidth * bpp;
        uint8_t* to = pixels + static_cast<size_t>(y) * width * bpp;
        for (int x = width - 1; x >= 0; --x) {
            const int readColumn = std::clamp(x - dx, 0, readWidth - 1);
            std::memmove(to + static_cast<size_t>(x) * bpp, from + static_cast<size_t>(readColumn) * bpp, bpp);
        }
    }
}

} // namespace

int16_t ProcessedImageType(int16_t type)
{
    if (type == kImageTypeGrey16)
        return kImageTypeGrey;
    if (type == kImageTypeRgbFive)
        return kImageTypeRgb;
    return type;
}

int32_t CurrentOperationDialog = 0;
int16_t OperationDialogResult = 1;

void CancelOperationDialog()
{
    OperationDialogResult = 1;
    CloseDialogRecord(static_cast<WindowRef>(CurrentOperationDialog));
}

// ---- Construction and binding ------------------------------------------------------------

ImageOperation::ImageOperation() { Reset(); }

ImageOperation::~ImageOperation()
{
    // A run always ends in Finish; a buffer still open here would be one
    // the tiled memory counts for ever.
    if (destBuffer != nullptr && destBuffer != sourceBuffer)
        CloseTmmRegionBuffer(destBuffer);
    if (sourceBuffer != nullptr)
        CloseTmmRegionBuffer(sourceBuffer);
}

void ImageOperation::Reset()
{
    // Only the pointers are dropped here; no buffer is closed. Call this when no run has its
    // buffers open. The rectangles, tile size and region requests keep their values.
    sourcePlane = destPlane = nullptr;
    destView = nullptr;
    destImage = nullptr;
    sourceBuffer = destBuffer = nullptr;
    sourcePixels = destPixels = nullptr;
    flags = kOperationDefaultFlags;
    executeMode = -1;
}

void ImageOperation::SetSource(ImageViewCore* view, const ShortRect* rect)
{
    if (ImageDescriptorRecord* image = ViewImage(view))
        SetSourcePlane(CurrentPlaneOf(image), rect);
}

void ImageOperation::SetDestination(ImageViewCore* view, const ShortRect* rect)
{
    if (ImageDescriptorRecord* image = ViewImage(view)) {
        destView = view;
        destImage = image;
        SetDestinationPlane(CurrentPlaneOf(image), rect);
    }
}

void ImageOperation::SetSourcePlane(const ImagePlaneDescriptor* plane, const ShortRect* rect)
{
    sourcePlane = plane;
    // The rectangle is copied at binding time, so a selection that changes later does not move the
    // run. A null plane leaves the old rectangle standing; PrepareBinding then takes plane and
    // rectangle from the destination.
    if (plane != nullptr)
        sourceRect = rect != nullptr ? *rect : plane->selection;
}

void ImageOperation::SetDestinationPlane(const ImagePlaneDescriptor* plane, const ShortRect* rect)
{
    destPlane = plane;
    if (plane != nullptr)
        destRect = rect != nullptr ? *rect : plane->selection;
}

bool ImageOperation::SetShowDialog(bool on)
{
    const bool was = (flags & kOperationShowDialogNow) != 0;
    flags = on ? static_cast<uint16_t>(flags | kOperationShowDialogNow)
               : static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
    return was;
}

ImageWindowRecord* ImageOperation::GetTargetWindow() const
{
    return destView != nullptr ? GetViewCoreImageWindow(destView) : GetActiveImageWindow();
}

void TakeBackCancelledRun(ImageDescriptorRecord* image, int16_t baseBefore)
{
    if (image == nullptr || baseBefore <= 0 || image->planes[0].tmmImage == baseBefore)
        return;
    // A run of several steps saved one version per step: every version
    // between the current one and the one before the run is the run's own.
    // A chain that does not lead back there is left alone.
    int steps = 0;
    // Each version names the one it was cloned from. With 40 before the run and 41 and 42 saved by
    // it, the walk goes 42, 41, 40 and counts two steps.
    int16_t at = image->planes[0].tmmImage;
    // The limit also ends the walk on a chain that never arrives; the check below then leaves the
    // image untouched.
    while (at > 0 && at != baseBefore && steps < kTakeBackStepLimit) {
        at = TmmGetCloneSource(at);
        ++steps;
    }
    if (at != baseBefore)
        return;
    ShortRect changed;
    int back = 0;
    // A refused switch ends the loop early, and only the versions newer than the one reached are
    // dropped.
    while (back < steps && SwitchUndoVersion(image, &changed, kUndoToOlder) == 0)
        ++back;
    if (back > 0)
        DiscardNewerVersions(&image->planes[0]);
}

bool PictureIsAsBefore(const ImageDescriptorRecord* image, const ImageDescriptorRecord& before)
{
    if (image == nullptr || image->currentPlane != 1 || before.currentPlane != 1)
        return false;
    const ImagePlaneDescriptor& base = image->planes[0];
    const ImagePlaneDescriptor& was = before.planes[0];
    // The same tiled image on both sides means that no version was saved, so there is nothing to
    // compare with or go back to.
    if (base.tmmImage == was.tmmImage || base.width != was.width || base.height != was.height ||
        base.depth != was.depth || base.planeMask != was.planeMask || image->type != before.type)
        return false;
    if (image->palette.count != before.palette.count ||
        std::memcmp(image->palette.entries, before.palette.entries, sizeof image->palette.entries) != 0)
        return false;
    // The pixel comparison comes last, after the plain field and palette checks have sorted out
    // the pictures that differ anyway.
    return SamePixelsAsOlderVersion(image, was.tmmImage);
}

bool TakeBackRunThatChangedNothing(ImageDescriptorRecord* image, const ImageDescriptorRecord& before)
{
    // The version before the run must be the direct clone source, because only one step is taken
    // back. With a chain 42, 41, 40 and 40 as the earlier image, this answers false even if the
    // pixels match.
    if (!PictureIsAsBefore(image, before) || TmmGetCloneSource(image->planes[0].tmmImage) != before.planes[0].tmmImage)
        return false;
    ShortRect changed;
    if (SwitchUndoVersion(image, &changed, kUndoToOlder) != 0)
        return false;
    DiscardNewerVersions(&image->planes[0]);
    return true;
}

// ---- The virtual operations ------------------------------------------------------------

void ImageOperation::SetParameters(const void*) {}

int16_t ImageOperation::Run()
{
    if ((flags & kOperationHasDialog) && (flags & kOperationShowDialogNow)) {
        // A non-zero answer leaves before Prepare, so no undo version has been saved and Finish is
        // not needed.
        if (const int16_t answer = OptionsDialog(); answer != 0)
            return answer;
    }
    if ((flags & kOperationShowProgress) && progressTextId != 0)
        SetProgressTextById(static_cast<unsigned>(progressTextId));
    // Prepare has already run Finish when it fails, so this returns without calling it again.
    if (const int16_t prepared = Prepare(); prepared != 0)
        return prepared;
    const int16_t status = Execute();
    if (status != 0 && status != kOperationUndone)
        ReportErrorCode(kStatusOutOfMemory, lastStatus);
    // Finish comes before the rollback so that the operation's region buffers are closed when the
    // version they wrote to is dropped.
    Finish();
    if (status == kOperationUndone && destImage != nullptr) {
        // Back to the version Prepare saved; the half-done one is dropped so
        // that Redo cannot bring it back.
        RollBackToSavedVersion(destImage);
    }
    return status;
}

int16_t ImageOperation::RunOnView(ImageViewCore* view, const ShortRect* rect)
{
    // A view without an image must not run the planes of an earlier run.
    if (ViewImage(view) == nullptr)
        return kOperationNotRun;
    SetSource(view, rect);
    SetDestination(view, rect);
    return Run();
}

int16_t ImageOperation::RunOnPlane(const ImagePlaneDescriptor* plane, const ShortRect* rect)
{
    return RunOnPlanes(plane, rect, plane, rect);
}

int16_t ImageOperation::RunOnPlanes(const ImagePlaneDescriptor* source, const ShortRect* sourceRectangle,
                                    const ImagePlaneDescriptor* destination, const ShortRect* destRectangle)
{
    if (destination == nullptr)
        return kOperationNotRun;
    // Plane and rectangle are replaced together: with a null source the caller's source rectangle
    // is ignored, and both sides cover the same area.
    SetSourcePlane(source != nullptr ? source : destination, source != nullptr ? sourceRectangle : destRectangle);
    SetDestinationPlane(destination, destRectangle);
    return Run();
}

bool ImageOperation::IsApplicable(ImageViewCore* view)
{
    const ImageDescriptorRecord* image = ViewImage(view);
    // A colour image of 24 or more bits qualifies by depth, an 8-bit grey one by type; an 8-bit
    // indexed image does neither.
    return image != nullptr && (image->depth >= 24 || image->type == kImageTypeGrey);
}

void ImageOperation::InitDialog() {}

int16_t ImageOperation::ShowOptions() { return OptionsDialog(); }

int16_t ImageOperation::OptionsDialog()
{
    ShowEngineMessage("Dialog Goes Here");
    return kOperationNotRun;
}

int16_t ImageOperation::ApplyToTile(uint8_t*, const ShortRect&, const uint8_t*) { return 0; }

int16_t ImageOperation::PrepareBinding()
{
    // Objects are run repeatedly, so a Cancel left from the last run must not stop this one.
    flags = static_cast<uint16_t>(flags & ~kOperationCancelled);
    if (destPlane == nullptr) {
        Finish();
        return kOperationNotRun;
    }
    if (sourcePlane == nullptr) {
        sourcePlane = destPlane;
        sourceRect = destRect;
    }
    // The source handle is taken before the undo save and the destination handle after it. The
    // save gives the destination plane a new tiled image, so when both sides are that plane, a
    // separate source goes on reading the untouched earlier version while tiles are written to the
    // new one. Swapping this order would let filters read pixels they had already changed.
    sourceHandle = sourcePlane->tmmImage;
    planeMask = destPlane->depth == 32 ? 0x8F : (destPlane->depth > 8 ? 0x87 : 0x81);
    if ((flags & kOperationSaveUndo) && destImage != nullptr) {
        if (const int16_t saved = SaveUndoRegion(destImage, progressTextId, static_cast<uint8_t>(planeMask), 1);
            saved != 0) {
            Finish();
            return saved;
        }
    }
    imageType = ProcessedImageType(destPlane->type);
    // Read only now, because the undo save may have replaced the plane's tiled image.
    destHandle = destPlane->tmmImage;
    workRect = destRect;
    sourceWidth = sourcePlane->width;
    sourceHeight = sourcePlane->height;
    lastStatus = 0;
    progressDone = 0;
    // Progress is counted in rows of the destination; a reversed rectangle gives 0, which
    // StepProgress takes as nothing to report.
    progressTotal = std::max(RectHeight(destRect), 0);
    return 0;
}

int16_t ImageOperation::Prepare()
{
    if (const int16_t bound = PrepareBinding(); bound != 0)
        return bound;

    uint8_t layout = 0;
    uint8_t channels = 0x01;
    // The types have passed through ProcessedImageType, so 8 and 9 arrive here as grey and RGB;
    // types outside 0 to 6 end in the refusal below.
    if (imageType >= 0 && imageType <= 2) {
        layout = 0;
    } else if (imageType >= 3 && imageType <= 6) {
        layout = imageType == 3 ? 1 : 4;
        if (flags & kOperationAllChannelsAtOnce) {
            // Only the colour bits are kept: 0x87 becomes 0x07 and 0x8F becomes 0x0F. The mask bit
            // is added below when the flags ask for it.
            channels = static_cast<uint8_t>(planeMask & 0x0F);
        } else if (planeMask == 0x87 || planeMask == 0x8F) {
            // One pass per channel: four only for four-channel images proper,
            // so the total is what the passes will count.
            const int passes = planeMask == 0x8F && imageType == 4 ? 4 : 3;
            // An RGB plane with 600 rows to do counts 1800 units, so the percentage climbs once
            // across the three passes and does not start again with each.
            progressTotal *= passes;
        }
    } else {
        Finish();
        return kOperationNotRun;
    }
    // Everything but the rectangles is set here. Those must already hold the first tile, since the
    // buffers are sized from them.
    for (RegionRequest* request : {&sourceRegion, &destRegion}) {
        request->layoutKind = layout;
        request->channelMask = channels;
        if (flags & kOperationWithMaskChannel)
            request->channelMask |= 0x80;
        request->bitsPerSample = 8;
        request->reserved = 0;
        request->columnScale = 256;
        request->rowScale = 256;
    }
    // Set after the loop so that only the destination gets the masked layout; the source is read
    // plainly.
    if (flags & kOperationMaskedWrite)
        destRegion.layoutKind |= 0x80;

    if (flags & kOperationSeparateSource) {
        sourceBuffer = OpenRequestBuffer(sourceHandle, sourceRegion);
        // A buffer can come back with an error status; it is already stored in the member, so
        // Finish closes it.
        if (sourceBuffer == nullptr || sourceBuffer->status < 0) {
            Finish();
            return -1;
        }
        sourcePixels = sourceBuffer->data;
    }
    // The destination tile is checked before its buffer is opened; a source buffer opened above is
    // closed by Finish.
    if (!Inside(destRegion.rect, workRect)) {
        Finish();
        return kOperationTileFailed;
    }
    destBuffer = OpenRequestBuffer(destHandle, destRegion);
    if (destBuffer == nullptr || destBuffer->status < 0) {
        Finish();
        return -1;
    }
    destPixels = destBuffer->data;
    // Without a separate source both pointers name the same memory, so a tile body works in place
    // on the pixels the destination read brought in.
    if (!(flags & kOperationSeparateSource))
        sourcePixels = destPixels;
    return 0;
}

int16_t ImageOperation::Execute()
{
    // The default of -1 falls through to the answer 1, so a class has to set its mode before a
    // body can run.
    switch (executeMode) {
    case 0: return ExecuteMode0();
    case 1: return ExecuteMode1();
    case 2: return ExecuteMode2();
    case 3: return ExecuteMode3();
    case 4: return ExecuteMode4();
    default: return kOperationNotRun;
    }
}

void ImageOperation::Finish()
{
    if (flags & kOperationShowProgress)
        UpdateProgress(kProgressEnd, 0);
    // This must come before the clean-up of the bindings' handles and also runs when Prepare
    // failed after a destination was bound.
    if ((flags & kOperationRefreshWhenDone) && destPlane != nullptr) {
        ShortRect area = destRect;
        // The rectangle moves from plane to image coordinates: left 10 on a plane whose origin.x
        // is 100 becomes 110. A copy is moved, so destRect stays valid for the next run.
        area.Offset(destPlane->origin.x, destPlane->origin.y);
        RefreshImageArea(&area);
    }
    // One buffer may serve both sides; the comparison keeps it from being closed twice.
    if (destBuffer != nullptr && destBuffer != sourceBuffer)
        CloseTmmRegionBuffer(destBuffer);
    if (sourceBuffer != nullptr)
        CloseTmmRegionBuffer(sourceBuffer);
    sourceHandle = destHandle = 0;
    // Cleared pointers let Finish run again, and the destructor after it, without closing a buffer
    // a second time.
    sourceBuffer = destBuffer = nullptr;
    sourcePixels = destPixels = nullptr;
    // A run that skipped its dialog does so once; the next run asks again unless the flag is
    // cleared before it.
    if (flags & kOperationHasDialog)
        flags |= kOperationShowDialogNow;
}

int16_t ImageOperation::ExecuteMode0() { return kOperationNotRun; }
int16_t ImageOperation::ExecuteMode1() { return kOperationNotRun; }
int16_t ImageOperation::ExecuteMode2() { return kOperationNotRun; }
int16_t ImageOperation::ExecuteMode3() { return kOperationNotRun; }
int16_t ImageOperation::ExecuteMode4() { return kOperationNotRun; }

// ---- Tiles in and out ------------------------------------------------------------------

int16_t ImageOperation::ReadRegions()
{
    if ((flags & kOperationSeparateSource) && sourceBuffer != nullptr) {
        const ShortRect wanted = sourceRegion.rect;
        ShortRect clipped = wanted;
        // Only the part on the plane is read. On a source 100 pixels wide, a tile from 96 to 128
        // is clipped to 96 to 100, and columns 100 to 127 are later filled with column 99.
        clipped.left = std::max<int16_t>(clipped.left, 0);
        clipped.top = std::max<int16_t>(clipped.top, 0);
        clipped.right = std::min(clipped.right, sourceWidth);
        clipped.bottom = std::min(clipped.bottom, sourceHeight);
        // A tile wholly beside the plane has no pixel to copy from.
        if (RectWidth(clipped) <= 0 || RectHeight(clipped) <= 0)
            return RectWidth(wanted) <= 0 || RectHeight(wanted) <= 0 ? 0 : kOperationTileFailed;
        sourceBuffer->requestedPlanes = sourceRegion.channelMask;
        sourceBuffer->columnScale = sourceRegion.columnScale;
        sourceBuffer->rowScale = sourceRegion.rowScale;
        SetTmmRegionRect(sourceBuffer, clipped.left, clipped.top, clipped.right, clipped.bottom);
        if (ReadTmmRegion(sourceBuffer) < 0)
            return kOperationTileFailed;
        // The spreading writes the whole wanted tile, so the buffer has to hold that and not just
        // the clipped part. Prepare sizes it from the unclipped rectangle, and later tiles must
        // not outgrow it.
        if (!clipped.Equals(wanted))
            ExtendClippedRegion(sourceBuffer->data, RegionBytesPerPixel(sourceBuffer), wanted, clipped);
    }
    if (flags & kOperationReadDestination) {
        if (!Inside(destRegion.rect, workRect) || destBuffer == nullptr)
            return kOperationTileFailed;
        ShortRect tile = destRegion.rect;
        // The request counts in workRect's coordinates and the plane in destRect's. With
        // destRect.left 50 and workRect.left 0, a tile at 8 is read at 58; while both rectangles
        // are equal, as Prepare leaves them, the offset is 0.
        tile.Offset(static_cast<int16_t>(destRect.left - workRect.left),
                    static_cast<int16_t>(destRect.top - workRect.top));
        destBuffer->requestedPlanes = destRegion.channelMask;
        SetTmmRegionRect(destBuffer, tile.left, tile.top, tile.right, tile.bottom);
        if (ReadTmmRegion(destBuffer) < 0)
            return kOperationTileFailed;
    }
    return 0;
}

int16_t ImageOperation::WriteRegion()
{
    if (destBuffer == nullptr)
        return kOperationTileFailed;
    ShortRect tile = destRegion.rect;
    tile.Offset(static_cast<int16_t>(destRect.left - workRect.left), static_cast<int16_t>(destRect.top - workRect.top));
    // Planes and rectangle are set again because ReadRegions leaves the destination buffer alone
    // when the operation does not read its destination. The offset must match the one used there,
    // or a tile would be written back to another place than it came from.
    destBuffer->requestedPlanes = destRegion.channelMask;
    SetTmmRegionRect(destBuffer, tile.left, tile.top, tile.right, tile.bottom);
    return WriteTmmRegion(destBuffer) < 0 ? kOperationTileFailed : 0;
}

void ImageOperation::StepProgress()
{
    // The zero test also guards the division below. Without a progress display no Cancel is
    // recorded here.
    if (!(flags & kOperationShowProgress) || progressTotal == 0)
        return;
    // The product needs 64 bits: 30,000,000 units times 100 is past the 32-bit range. With 450 of
    // 1800 units done the result is 25.
    const auto percent = static_cast<int16_t>(int64_t{progressDone} * 100 / progressTotal);
    // The flag follows the latest update, so a body has to test IsCancelled before it reports
    // progress again.
    if (UpdateProgress(kProgressUpdateCancellable, percent) == kStatusAlreadyReported)
        flags |= kOperationCancelled;
    else
        flags = static_cast<uint16_t>(flags & ~kOperationCancelled);
}

// ---- The rest of the family --------------------------------------------------------------

EffectController* CurrentEffectController = nullptr;
ImageDescriptorRecord* EffectPreviewImage = nullptr;
