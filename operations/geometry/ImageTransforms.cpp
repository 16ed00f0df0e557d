/*
 * Mirrors, turns, scales and crops image pixels together with their masks, and keeps size,
 * resolution, selection, overlaid text objects and the journal in step with them. The edits rest
 * on an undo save made first: the saved pixels, found through TmmGetCloneSource, are the source,
 * and the newest plane is the target. Base pixels are in planes[0] and a floating selection in
 * planes[1], which is the working plane while currentPlane is 2. Quarter turns and mirrors at full
 * scale go to FlipRotateRegion, other geometry to TransformTmmRegion. Operations that save for
 * themselves go back through RestoreSavedVersion when a later step fails, while
 * FlipImageOrSelection leaves that to its caller.
 */
#include "operations/geometry/ImageTransforms.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "imaging/image/FlipRotateRegion.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageDocumentCalls.h"
#include "model/ImageToolCalls.h"
#include "model/ImageViewCoreWindow.h"
#include "model/JournalOperationRecord.h"
#include "model/SelectionMaskCommands.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

constexpr int16_t kTransformCommand = 5161;
constexpr unsigned kOrthogonalProgressText = 5162;
constexpr unsigned kQuarterTurnProgressText = 5203;
// In a code byte the top bit stands for the mask and the low seven bits for colour channels. So
// 135 is 0x87, three channels plus mask, and masking with 0x7F leaves the channels alone.
constexpr uint8_t kMaskCode = 0x80;
constexpr uint16_t kFloatingFormatBase = 256;

// These three codes take the colour channels and the mask in one pass. Other codes name a single
// channel, which gets an 8-bit floating plane and separate passes for mask and channel.
bool IsFullFormat(uint8_t code) { return code == 129 || code == 135 || code == 143; }

// Rounds up to whole bytes and adds no further padding: 10 pixels at depth 1 give 17 / 8 = 2
// bytes, and 10 pixels at depth 24 give 30.
int32_t RowBytesFor(int depth, int width) { return (static_cast<int32_t>(depth) * width + 7) / 8; }

// Picks the code that copies a plane of this depth whole, mask included. Depths other than 24 and
// 32 count as one channel.
uint8_t CopyCodeFor(int depth) { return depth == 24 ? 135 : (depth == 32 ? 143 : 129); }

// Gives the centre in eighths of a pixel, measured between pixel centres, hence the 4 (half a
// pixel) taken off. A span from 0 to 10 gives 10 * 4 - 4 = 36, or 4.5, the middle of pixels 0 to
// 9.
EighthsPoint CentreEighthsOf(const ShortRect& r)
{
    return EighthsPoint((r.left + r.right) * 4 - 4, (r.top + r.bottom) * 4 - 4);
}

// Derives the printed size from pixels and resolution at 1440 twips to the inch. It must run again
// after each change of width, height or resolution; `plane` may be null when only the image record
// needs the result.
void SetPhysicalSize(ImageDescriptorRecord* image, ImagePlaneDescriptor* plane)
{
    // A missing resolution counts as 72, which also keeps the divisions below from dividing by
    // zero. At 72, 720 pixels give 720 * 1440 / 72 = 14400 twips, ten inches.
    const int32_t xRes = image->xResolution > 0 ? image->xResolution : 72;
    const int32_t yRes = image->yResolution > 0 ? image->yResolution : 72;
    image->widthTwips = int32_t{image->width} * 1440 / xRes;
    image->heightTwips = int32_t{image->height} * 1440 / yRes;
    if (plane != nullptr) {
        plane->widthTwips = image->widthTwips;
        plane->heightTwips = image->heightTwips;
    }
}

// Back to the version saved before the change, throwing away the newer one.
int16_t RestoreSavedVersion(ImageDescriptorRecord* image, int16_t status)
{
    image->changed = 0;
    ShortRect area;
    SwitchUndoVersion(image, &area, kUndoToOlder);
    // The working plane is looked up after the switch, so it follows currentPlane as the switch
    // leaves it.
    ImagePlaneDescriptor& plane = image->planes[image->currentPlane == 2 ? 1 : 0];
    DiscardNewerVersions(&plane);
    // With a floating plane current, the base has a version of its own to discard. The test keeps
    // the base from being handled twice when it is itself the working plane.
    if (&plane != &image->planes[0])
        DiscardNewerVersions(&image->planes[0]);
    // The result is nonzero even when called with 0, so callers can return it directly as their
    // failure.
    return status != 0 ? status : kStatusOutOfMemory;
}

// Stores the low 16 bits, low byte first, and moves the caller's cursor on: 0x1234 is written as
// 34 12. Higher bits are dropped, so values that may exceed a word go through PutLong.
void PutWord(uint8_t*& at, int32_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at += 2;
}
void PutLong(uint8_t*& at, int32_t v)
{
    // Shifting the unsigned form gives the same bytes for negative values whatever the platform's
    // signed shift does.
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
    at += 4;
}
int16_t GetWord(const uint8_t*& at)
{
    // The cast brings back the sign: bytes FF FF read as -1.
    const int16_t v = static_cast<int16_t>(at[0] | (at[1] << 8));
    at += 2;
    return v;
}
int32_t GetLong(const uint8_t*& at)
{
    // The top byte is widened before its shift, because a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    const uint32_t v = at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
    at += 4;
    return static_cast<int32_t>(v);
}

// Clamps instead of wrapping, so a coordinate of 40000 becomes 32767 and not a negative number.
int16_t Narrow(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

} // namespace

// Translates an orientation to the code FlipRotateRegion takes. The half turn's 3 combines the two
// mirror codes 1 and 2. An unknown orientation gives -1, which callers must test for before using
// the result.
int OrientationEngineCode(int16_t orientation)
{
    switch (orientation) {
    case kOrientMirrorLeftRight:
        return 2;
    case kOrientMirrorTopBottom:
        return 1;
    case kOrientTurnClockwise:
        return 6;
    case kOrientHalfTurn:
        return 3;
    case kOrientTurnAnticlockwise:
        return 5;
    default:
        return -1;
    }
}

// Finds where a rectangle lies after the image has been oriented. `plane` must already have its
// new size: for a quarter turn its width is the old height. A 100 by 60 image turned clockwise has
// W = 60, so (10, 5, 30, 20) becomes (60 - 20, 10, 60 - 5, 30) = (40, 10, 55, 30).
void RectForOrientation(ShortRect* result, const ShortRect& rect, const ImagePlaneDescriptor& plane,
                        int16_t orientation)
{
    const int16_t W = plane.width, H = plane.height;
    // The edges are copied out before anything is written, so `result` may be the same object as
    // `rect`, or lie inside `plane`.
    const int16_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    switch (orientation) {
    case kOrientMirrorLeftRight:
        *result = ShortRect(W - r, t, W - l, b);
        break;
    case kOrientMirrorTopBottom:
        *result = ShortRect(l, H - b, r, H - t);
        break;
    case kOrientTurnClockwise:
        *result = ShortRect(W - b, l, W - t, r);
        break;
    case kOrientHalfTurn:
        *result = ShortRect(W - r, H - b, W - l, H - t);
        break;
    case kOrientTurnAnticlockwise:
        *result = ShortRect(t, H - r, b, H - l);
        break;
    default:
        *result = rect;
        break;
    }
}

// Prepares a plane before pixels are copied into it, so that parts the copy doesn't reach hold
// `colour` and a known mask: 0 when `transparent` is set, otherwise 255. The fills work on the
// currently selected image, so each needs its TmmSelectImage first.
int16_t FillPlaneAndMask(const ImagePlaneDescriptor& plane, uint32_t colour, int transparent)
{
    int16_t status = TmmSelectImage(MaskPlaneHandle(&plane));
    if (status >= 0)
        status = TmmFillPlaneRectForDepth(transparent ? 0 : 255, 0, 0, plane.height, plane.width);
    if (status >= 0)
        status = TmmSelectImage(plane.tmmImage);
    if (status >= 0) {
        // One bit for each colour channel of the depth: three at 24, four at 32, one otherwise.
        const uint8_t channels = plane.depth == 24 ? 0x07 : (plane.depth == 32 ? 0x0F : 0x01);
        status = TmmFillPixelRectForDepth(colour, 0, 0, plane.height, plane.width, channels);
    }
    // Nonnegative results are folded to 0, since callers compare with 0 instead of testing the
    // sign.
    return status < 0 ? status : 0;
}

// Copies a mirrored or turned region so that it lands at the top left of `destinationRect`, with
// its own progress text and begin and end calls. Unlike TransformPlaneRegion it takes the engine
// code directly and measures no landing place.
int16_t CopyRegionOrthogonal(int16_t sourceHandle, uint8_t sourceCode, int16_t destinationHandle,
                             uint8_t destinationCode, const ShortRect& sourceRect, const ShortRect& destinationRect,
                             int engineCode, int progressBase, int progressScale)
{
    SetProgressTextById(kOrthogonalProgressText);
    UpdateProgress(kProgressBegin, 0);
    const int16_t status = FlipRotateRegion(sourceHandle, sourceCode, destinationHandle, destinationCode, sourceRect,
                                            destinationRect, ShortPoint(destinationRect.left, destinationRect.top),
                                            engineCode, progressBase, progressScale);
    // An error the user has already been told about is passed on without a second message; the
    // caller still gets the status.
    if (status != 0 && status != kStatusAlreadyReported)
        ReportErrorCode(kStatusTransformFailed, status);
    UpdateProgress(kProgressEnd, 0);
    return status;
}

// Places `sourceRect` about a centre in the destination with scale and angle. A scale of 256 is
// full size and angles are tenths of a degree, so 900 is a quarter turn. Steps that need no
// resampling take the orthogonal copy, the rest the general transform.
int16_t TransformPlaneRegion(int16_t sourceHandle, uint8_t sourceCode, int16_t destinationHandle,
                             uint8_t destinationCode, const ShortRect& sourceRect, const ShortRect& destinationRect,
                             EighthsPoint centreEighths, int xScale, int yScale, int angle, int progressBase,
                             int progressScale)
{
    int engineCode = -1;
    if (xScale == 256 && yScale == 256) {
        // Positive and negative names of the same turn share a code: 900 and -2700 both give 6.
        // Angles outside these cases, 3600 among them, leave -1 and take the general path.
        switch (angle) {
        case 0:
            engineCode = 0;
            break;
        case 1800:
        case -1800:
            engineCode = 3;
            break;
        case 900:
        case -2700:
            engineCode = 6;
            break;
        case 2700:
        case -900:
            engineCode = 5;
            break;
        default:
            break;
        }
    }
    UpdateProgress(kProgressUpdate, 0);
    int16_t status = 0;
    if (engineCode >= 0) {
        // The orthogonal copy wants a top left corner and not a centre, so the corner is measured
        // from the same centre, scale and angle.
        ShortRect landing;
        status = MeasureTransformTmmRegion(&sourceRect, centreEighths, xScale, yScale, angle, &landing);
        if (status == 0)
            status = FlipRotateRegion(sourceHandle, sourceCode, destinationHandle, destinationCode, sourceRect,
                                      destinationRect, ShortPoint(landing.left, landing.top), engineCode,
                                      progressBase, progressScale);
    } else {
        status = TransformTmmRegion(sourceHandle, sourceCode, destinationHandle, destinationCode, kMaskCode,
                                    &sourceRect, &destinationRect, &destinationRect, centreEighths, xScale, yScale,
                                    angle, 0);
    }
    UpdateProgress(kProgressEnd, 0);
    if (status != 0 && status != kStatusAlreadyReported)
        ReportErrorCode(kStatusTransformFailed, status);
    return status;
}

// Applies a request in one of three ways. With no outline the whole picture takes a new size. With
// an outline on the base, the selection is lifted into a new floating plane. With a floating plane
// current, that plane is rebuilt at its new size. In each case the saved older pixels are read and
// the fresh ones written, and a failure after the save goes back to the saved version.
int16_t TransformImagePlane(ImageDescriptorRecord* image, uint8_t code, const TransformRequest& request,
                            uint32_t background)
{
    if (image == nullptr)
        return kStatusOutOfMemory;
    const bool floatingCurrent = image->currentPlane == 2;
    // A copy and not a reference, because the undo save and the lifting below change the planes in
    // place.
    const ImagePlaneDescriptor before = image->planes[floatingCurrent ? 1 : 0];
    SetTransformInterpolation(image->type == 2 ? 1 : 2);

    ImagePlaneDescriptor next = before;
    // The new plane reaches from 0 to the destination's right and bottom edges, so these two must
    // be positive. A destination that starts above 0 leaves a margin showing the fill.
    next.width = request.destination.right;
    next.height = request.destination.bottom;
    next.selection = request.destination;
    next.rowBytes = RowBytesFor(next.depth, next.width);
    const bool outline = HasSelectionOutline(image);
    // Keeps the result centred where the selection was: the origin is the centre less half the new
    // size. A centre of 100 and a destination from 0 to 40 put the left edge at 100 + (0 - 40) / 2
    // = 80.
    next.origin = outline ? ShortPoint(static_cast<int16_t>(request.centre.x + (request.destination.left -
                                                                                request.destination.right) / 2),
                                       static_cast<int16_t>(request.centre.y + (request.destination.top -
                                                                                request.destination.bottom) / 2))
                          : ShortPoint(0, 0);

    if (!outline) {
        // The save works on `next` before the image takes it over, so a failure here can return
        // without restoring.
        int16_t status = SaveUndoForNewSize(image, &next);
        if (status != 0)
            return status;
        image->changed = 1;
        image->planes[0] = next;
        // The pixels as saved. Source and target must differ, since a turn written over its own
        // source would read pixels already replaced.
        const int16_t older = TmmGetCloneSource(next.tmmImage);
        // The whole picture takes its new size: every channel and the mask
        // turn with it, whichever channel the window shows.
        const uint8_t whole = CopyCodeFor(next.depth);
        // Filled before the transform, because a turn by an odd angle leaves corners the source
        // does not cover. These get the background colour and stay selected.
        status = FillPlaneAndMask(next, background, 0);
        if (status == 0)
            status = TransformPlaneRegion(older, whole, next.tmmImage, whole, request.source, request.destination,
                                          request.centreEighths, request.xScale, request.yScale, request.angle, 0,
                                          256);
        if (status != 0)
            return RestoreSavedVersion(image, status);
        // Kept before the height is overwritten below; the text objects are moved with reference
        // to the old height.
        const int16_t oldHeight = image->height;
        // Turned a quarter (or three), its columns are where its rows were:
        // the two resolutions change places with the sides, so the picture
        // keeps its printed shape.
        const bool quarter = request.angle % 900 == 0 && request.angle % 1800 != 0;
        if (quarter)
            std::swap(image->xResolution, image->yResolution);
        // The quarter test is needed for a square picture: its sides stay equal, but its two
        // resolutions may have changed places, which alters the printed size.
        if (next.width != image->width || next.height != image->height || quarter) {
            image->width = next.width;
            image->height = next.height;
            SetPhysicalSize(image, &image->planes[0]);
        }
        // The text objects over the picture go where the picture went.
        if (!floatingCurrent) {
            TextObjectMove move;
            // Pairs the middle of the source with the middle of the result. The target centre is
            // converted back from eighths by undoing the half pixel: 36 gives (36 + 4) / 8 = 5,
            // the middle of a span from 0 to 10.
            move.fromX = (request.source.left + request.source.right) / 2.0;
            move.fromY = (request.source.top + request.source.bottom) / 2.0;
            move.toX = (request.centreEighths.x + 4) / 8.0;
            move.toY = (request.centreEighths.y + 4) / 8.0;
            // The text mover takes plain factors, so 256 becomes 1.0 and 128 becomes 0.5.
            move.xScale = request.xScale / 256.0;
            move.yScale = request.yScale / 256.0;
            move.angle = request.angle;
            MoveTextObjectsWithImage(image, oldHeight, move);
        }
        return 0;
    }

    // The base keeps its size on this path and the next; what changes size is the floating plane.
    int16_t status = SaveUndoRegion(image, kTransformCommand, code, 1);
    if (status < 0)
        return status;
    image->changed = 1;
    if (!floatingCurrent) {
        // A single channel needs one stage more, as its mask and its pixels are transformed in
        // separate passes. The returned depth must be handed back to SetProgressDepth on success
        // and failure alike.
        const int16_t depth = PushProgressStage(IsFullFormat(code) ? 4 : 5);
        // Cuts the selection out of the base, leaving the background colour there. The floating
        // plane made by this step has the untransformed size and is replaced below.
        status = FloatSelection(image, code, kFloatSelectionCut, background);
        if (status == 0)
            status = ApplySelectionMaskCommand(image, code, kSelectAllCommand);
        ImagePlaneDescriptor& floating = image->planes[1];
        if (status == 0) {
            FreeImagePixels(&floating, 1, image->serial);
            floating = next;
            // `next` was copied from the base and still carries the base's pixel handle. Without
            // this reset, the cleanup after a failed allocation could free the base's own pixels.
            floating.tmmImage = 0;
            // A single lifted channel is held at one byte a pixel, so a row takes as many bytes as
            // the plane is wide.
            if (!IsFullFormat(code)) {
                floating.depth = 8;
                floating.type = 1;
                floating.rowBytes = floating.width;
            }
            if (AllocateImagePixels(&floating, 1, image->serial) <= 0)
                status = kStatusOutOfMemory;
        }
        // The mask starts at 0, so the area around the transformed shape stays unselected until
        // the mask copy marks the shape itself.
        if (status == 0)
            status = FillPlaneAndMask(floating, background, 1);
        // The base now has a hole where the selection was; its saved version still has the pixels
        // to transform.
        const int16_t older = TmmGetCloneSource(image->planes[0].tmmImage);
        if (status == 0) {
            if (IsFullFormat(code)) {
                status = TransformPlaneRegion(older, code, floating.tmmImage, code, request.source,
                                              request.destination, request.centreEighths, request.xScale,
                                              request.yScale, request.angle, 0, 256);
            } else {
                // The two passes share one progress run, each at scale 128, half of 256, with the
                // second starting at 50. The mask has a plane of its own, reached by an offset
                // from the image handle.
                status = TransformPlaneRegion(older + kTmmMaskPlaneIndex, kMaskCode,
                                              MaskPlaneHandle(&floating), kMaskCode, request.source,
                                              request.destination, request.centreEighths, request.xScale,
                                              request.yScale, request.angle, 0, 128);
                // The channel is picked from the source by its plane index but lands in the sole
                // channel of the 8-bit plane, hence the target code 0x01.
                if (status == 0)
                    status = TransformPlaneRegion(static_cast<int16_t>(older + PlaneIndexFromMask(code)),
                                                  static_cast<uint8_t>(code & 0x7F), floating.tmmImage, 0x01,
                                                  request.source, request.destination, request.centreEighths,
                                                  request.xScale, request.yScale, request.angle, 50, 128);
            }
        }
        SetProgressDepth(depth);
        if (status != 0) {
            // The saved version knows nothing of the floating plane made here.
            if (floating.tmmImage > 0)
                FreeImagePixels(&floating, 1, image->serial);
            return RestoreSavedVersion(image, status);
        }
        // The floating plane becomes current once its pixels are complete, so a failure above
        // leaves currentPlane as the earlier calls set it. The flags record which code was lifted:
        // code 129 gives 256 + 129 = 385.
        image->currentPlane = 2;
        image->layerFlags = static_cast<uint16_t>(kFloatingFormatBase + code);
        TmmJoinGroup(image->planes[0].tmmImage, floating.tmmImage);
        ResetSelectionOutline(image);
        return 0;
    }

    ImagePlaneDescriptor& floating = image->planes[1];
    // Must be asked for before the handle is freed on the next line, since the saved pixels are
    // found through it.
    const int16_t older = TmmGetCloneSource(floating.tmmImage);
    FreeImagePixels(&floating, 1, image->serial);
    floating = next;
    // Clears the handle just freed, which `next` copied earlier, so that the cleanup below cannot
    // free it a second time.
    floating.tmmImage = 0;
    if (AllocateImagePixels(&floating, 1, image->serial) <= 0)
        status = kStatusOutOfMemory;
    if (status == 0) {
        TmmJoinGroup(image->planes[0].tmmImage, floating.tmmImage);
        status = FillPlaneAndMask(floating, background, 1);
    }
    // The floating plane turns as a whole, its mask with it: one lifted
    // while a single channel was shown holds that channel alone.
    const uint8_t own = CopyCodeFor(floating.depth);
    if (status == 0)
        status = TransformPlaneRegion(older, own, floating.tmmImage, own, request.source, request.destination,
                                      request.centreEighths, request.xScale, request.yScale, request.angle, 0, 256);
    if (status != 0) {
        // The version switch below brings back the floating plane as saved.
        if (floating.tmmImage > 0)
            FreeImagePixels(&floating, 1, image->serial);
        return RestoreSavedVersion(image, status);
    }
    ResetSelectionOutline(image);
    return 0;
}

// Writes nine words and seven longs, 46 bytes, low byte first, in an order ReplayTransformRecord
// must match. Coordinates are stored relative to the image's width and height, so a replay follows
// the size of the image it runs on. It must be called before the transform, which may change that
// size.
void BuildTransformRecord(const ImageDescriptorRecord* image, const TransformRequest& request, uint32_t background,
                          uint8_t record[kTransformRecordBytes])
{
    const int32_t w = image->width, h = image->height;
    uint8_t* at = record;
    PutWord(at, ToJournalUnits(request.source.left, w));
    PutWord(at, ToJournalUnits(request.source.top, h));
    PutWord(at, ToJournalUnits(request.source.right, w));
    PutWord(at, ToJournalUnits(request.source.bottom, h));
    PutWord(at, ToJournalUnits(request.centre.x, w));
    PutWord(at, ToJournalUnits(request.centre.y, h));
    // The destination and its centre get longs, since scaling can carry them far past the image
    // and out of a word's range.
    PutLong(at, ToJournalUnits(request.destination.left, w));
    PutLong(at, ToJournalUnits(request.destination.top, h));
    PutLong(at, ToJournalUnits(request.destination.right, w));
    PutLong(at, ToJournalUnits(request.destination.bottom, h));
    // Eighths divided by 4 are half pixels, and the replay multiplies by 4 again. Centres from
    // CentreEighthsOf are multiples of 4 and lose nothing in this division: 36 is passed on as 9.
    PutLong(at, ToJournalUnits(request.centreEighths.x / 4, w));
    PutLong(at, ToJournalUnits(request.centreEighths.y / 4, h));
    PutWord(at, request.xScale);
    PutWord(at, request.yScale);
    PutWord(at, request.angle);
    PutLong(at, static_cast<int32_t>(background));
}

// Rebuilds the request from a journal record and runs it through TransformImagePlane, without
// adding a new journal entry. A null argument or a record of the wrong length is refused with
// kStatusOutOfMemory before any byte is read.
int16_t ReplayTransformRecord(ImageDescriptorRecord* image, uint8_t code, const uint8_t* payload, uint16_t size)
{
    if (image == nullptr || payload == nullptr || size != kTransformRecordBytes)
        return kStatusOutOfMemory;
    const int32_t w = image->width, h = image->height;
    const uint8_t* at = payload;
    TransformRequest request;
    // Each read moves the cursor, so these statements must keep the writing order of
    // BuildTransformRecord.
    request.source.left = Narrow(FromJournalUnits(GetWord(at), w));
    request.source.top = Narrow(FromJournalUnits(GetWord(at), h));
    request.source.right = Narrow(FromJournalUnits(GetWord(at), w));
    request.source.bottom = Narrow(FromJournalUnits(GetWord(at), h));
    request.centre.x = Narrow(FromJournalUnits(GetWord(at), w));
    request.centre.y = Narrow(FromJournalUnits(GetWord(at), h));
    request.destination.left = Narrow(FromJournalUnits(GetLong(at), w));
    request.destination.top = Narrow(FromJournalUnits(GetLong(at), h));
    request.destination.right = Narrow(FromJournalUnits(GetLong(at), w));
    request.destination.bottom = Narrow(FromJournalUnits(GetLong(at), h));
    // Multiplied in 64 bits, as four times a large 32-bit value could overflow before the clamp is
    // reached.
    const int64_t centreX = int64_t{FromJournalUnits(GetLong(at), w)} * 4;
    const int64_t centreY = int64_t{FromJournalUnits(GetLong(at), h)} * 4;
    // Stopping at half the 32-bit range leaves room for later sums, such as the 4 added when the
    // text objects are moved.
    request.centreEighths = EighthsPoint(static_cast<int32_t>(std::clamp<int64_t>(centreX, INT32_MIN / 2, INT32_MAX / 2)),
                                         static_cast<int32_t>(std::clamp<int64_t>(centreY, INT32_MIN / 2, INT32_MAX / 2)));
    request.xScale = GetWord(at);
    request.yScale = GetWord(at);
    request.angle = GetWord(at);
    const uint32_t background = static_cast<uint32_t>(GetLong(at));
    // A destination that cannot be an image is refused before any undo save.
    if (request.destination.right <= 0 || request.destination.bottom <= 0)
        return kStatusTransformFailed;
    return TransformImagePlane(image, code, request, background);
}

// Having no journal, or one that is not recording, counts as success. TransformImageArea can
// therefore call this after each successful edit.
int16_t AddTransformRecord(ImageDescriptorRecord* image, uint8_t code, const uint8_t* payload)
{
    auto* journal = image != nullptr ? static_cast<JournalOperationRecord*>(image->journal) : nullptr;
    if (journal == nullptr || !journal->IsRecording())
        return 0;
    return journal->AddOperation(code, kJournalTransform, 3, kTransformRecordBytes, payload);
}

// Runs a request for a window: notes the old size, builds the record, transforms, journals and
// repaints. The record comes first because its units depend on the size before the edit.
// Repainting follows a failure too, since the planes may have been switched back.
int16_t TransformImageArea(ImageWindowRecord* window, const TransformRequest& request)
{
    if (window == nullptr || window->image == nullptr)
        return kStatusOutOfMemory;
    ImageDescriptorRecord* image = window->image;
    const int16_t width = image->width, height = image->height;
    const uint32_t background = GetPaintColorForImage(image, window->viewMask, 0);
    uint8_t record[kTransformRecordBytes];
    BuildTransformRecord(image, request, background, record);
    int16_t status = TransformImagePlane(image, static_cast<uint8_t>(window->viewMask & 0xFF), request, background);
    // Journalled after success alone, so a replay does not meet an edit that was undone. A failure
    // to add the record is returned, but the pixels stay transformed.
    if (status == 0)
        status = AddTransformRecord(image, static_cast<uint8_t>(window->viewMask & 0xFF), record);
    // With an unchanged size a repaint is enough. Otherwise the zoomed size has to be worked out
    // again before the views are updated.
    if (image->width == width && image->height == height) {
        RefreshImageArea(nullptr);
    } else {
        // A part of the zoom that is zero or negative counts as 1, which keeps the division valid.
        // At 1 to 3, a width of 100 gives 100 * 1 / 3 = 33.
        const int32_t numerator = window->zoomNumerator > 0 ? window->zoomNumerator : 1;
        const int32_t denominator = window->zoomDenominator > 0 ? window->zoomDenominator : 1;
        window->zoomedWidth = int32_t{image->width} * numerator / denominator;
        window->zoomedHeight = int32_t{image->height} * numerator / denominator;
        UpdateAllImageViews(window);
    }
    return status;
}

namespace {

// The crop proper. With `saveUndo` clear the caller has already saved the
// whole image at its old size (the base plane names the version it took):
// that version is replaced by one of the cropped size, so that undo still
// goes back to the whole image.
int16_t CropImage(ImageDescriptorRecord* image, const ShortRect* rect, bool saveUndo)
{
    if (image == nullptr)
        return kStatusOutOfMemory;
    // A reference into the planes: what the crop needs from it is copied into `crop` before the
    // floating plane is cleared further down.
    const ImagePlaneDescriptor& current = image->planes[image->currentPlane == 2 ? 1 : 0];
    // The selection of a floating plane is kept in the plane's own
    // coordinates; the crop is of the image, where the plane lies.
    ShortRect crop = rect != nullptr ? *rect : current.selection;
    if (rect == nullptr)
        crop.Offset(current.origin.x, current.origin.y);
    const int16_t w = static_cast<int16_t>(crop.right - crop.left), h = static_cast<int16_t>(crop.bottom - crop.top);
    // An empty or inverted rectangle is refused before any version is saved or replaced.
    if (w <= 0 || h <= 0)
        return kStatusOutOfMemory;
    // Built from the base even while a floating plane is current, because the crop works on the
    // image and drops the floating plane.
    ImagePlaneDescriptor next = image->planes[0];
    next.width = w;
    next.height = h;
    next.selection = ShortRect(0, 0, w, h);
    next.origin = ShortPoint(0, 0);
    next.rowBytes = RowBytesFor(next.depth, w);
    const uint8_t code = CopyCodeFor(next.depth);
    int16_t status = 0;
    if (saveUndo) {
        status = SaveUndoForNewSize(image, &next);
        if (status != 0)
            return status;
    } else {
        // Without a version of the caller's to go back to, the crop would
        // have no older pixels to copy from and nothing to restore.
        status = ReplaceNewestVersion(image, &next);
        // A positive result returns without touching the versions; a negative one goes back to the
        // version the caller saved.
        if (status > 0)
            return kStatusOutOfMemory;
        if (status < 0)
            return RestoreSavedVersion(image, kStatusOutOfMemory);
    }
    // The floating plane does not survive the crop: its pixels are freed, its descriptor emptied
    // so the old handle cannot be used again, and the base made current. Clearing the low 13 bits
    // of the flags removes the format code stored there when a selection was lifted.
    if (image->currentPlane == 2) {
        FreeImagePixels(&image->planes[1], 1, image->serial);
        image->planes[1] = ImagePlaneDescriptor{};
        image->currentPlane = 1;
        image->layerFlags = static_cast<uint16_t>(image->layerFlags & ~0x1FFF);
    }
    image->outlineShown = 0;
    const int16_t older = TmmGetCloneSource(next.tmmImage);
    // Full scale and angle 0 select engine code 0, so this is an unscaled copy of the cropped
    // part, mask included.
    status = TransformPlaneRegion(older, code, next.tmmImage, code, crop, ShortRect(0, 0, w, h),
                                  ShortPoint(static_cast<int16_t>(w * 4 - 4), static_cast<int16_t>(h * 4 - 4)), 256,
                                  256, 0, 0, 256);
    image->planes[0] = next;
    image->width = w;
    image->height = h;
    SetPhysicalSize(image, &image->planes[0]);
    image->changed = 1;
    if (status != 0)
        return RestoreSavedVersion(image, status);
    return 0;
}

} // namespace

// Saves its own undo version. The channel code is ignored, as a crop cuts the whole depth of the
// base; a null `rect` means the current selection.
int16_t CropImageToSelection(ImageDescriptorRecord* image, uint8_t, const ShortRect* rect)
{
    return CropImage(image, rect, true);
}

// For callers that have already saved the image at its old size. It crops to the current selection
// and replaces the newest version, so one undo step covers both the caller's change and the crop.
int16_t CropImageForTrim(ImageDescriptorRecord* image, uint8_t)
{
    return CropImage(image, nullptr, false);
}

// Turns the working plane's selection by building a request for TransformImageArea, which also
// journals and repaints. The outline is hidden for the duration and put back as it was, whether or
// not the turn succeeds.
int16_t RotateImageQuarterTurns(ImageWindowRecord* window, int16_t angle)
{
    if (window == nullptr || window->image == nullptr)
        return kStatusOutOfMemory;
    ImageDescriptorRecord* image = window->image;
    const int visible = ShowSelectionOutline(image, 0);
    SetProgressTextById(kQuarterTurnProgressText);
    const ImagePlaneDescriptor& plane = image->planes[image->currentPlane == 2 ? 1 : 0];
    TransformRequest request;
    request.source = plane.selection;
    const int16_t sw = static_cast<int16_t>(request.source.right - request.source.left);
    const int16_t sh = static_cast<int16_t>(request.source.bottom - request.source.top);
    // An angle of exactly 1800 keeps the sides; other values exchange them, so a 30 by 20
    // selection turned by 900 gets a 20 by 30 destination.
    request.destination = angle == 1800 ? ShortRect(0, 0, sw, sh) : ShortRect(0, 0, sh, sw);
    request.centreEighths = CentreEighthsOf(request.destination);
    // Given in image coordinates by adding the plane's origin, as TransformImagePlane places the
    // new floating plane from it. A selection from 10 to 40 at origin 0 has centre 25, and a new
    // width of 20 puts its left edge at 15.
    request.centre = ShortPoint(static_cast<int16_t>(plane.origin.x + (request.source.left + request.source.right) / 2),
                                static_cast<int16_t>(plane.origin.y + (request.source.top + request.source.bottom) / 2));
    request.angle = angle;
    const int16_t status = TransformImageArea(window, request);
    ShowSelectionOutline(image, visible);
    return status;
}

// Orients a region from one plane into another, channels first and then the mask, stopping at the
// first failure. The two planes need separate pixels. It saves no undo version, so going back is
// up to the caller.
int16_t OrientPlaneRegion(const ImagePlaneDescriptor& destination, const ShortRect& destinationRect,
                          const ImagePlaneDescriptor& source, const ShortRect& sourceRect, uint8_t code,
                          int16_t orientation)
{
    const int engine = OrientationEngineCode(orientation);
    if (engine < 0)
        return kStatusOutOfMemory;
    const uint8_t channels = static_cast<uint8_t>(code & 0x7F);
    const int16_t sourceChannels = PlaneHandleFromMask(&source, channels);
    const int16_t destinationChannels = PlaneHandleFromMask(&destination, channels);
    const int16_t sourceMask = MaskPlaneHandle(&source);
    const int16_t destinationMask = MaskPlaneHandle(&destination);
    // Mirrors and the half turn keep the sides, so the source region can go straight into the
    // destination rectangle.
    if (engine == 1 || engine == 2 || engine == 3) {
        int16_t status = CopyRegionOrthogonal(sourceChannels, channels, destinationChannels, channels, sourceRect,
                                              destinationRect, engine, 0, 256);
        if (status == 0)
            status = CopyRegionOrthogonal(sourceMask, kMaskCode, destinationMask, kMaskCode, sourceRect,
                                          destinationRect, engine, 0, 256);
        return status;
    }
    const int angle = engine == 6 ? 900 : 2700;
    const int sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
    const int dw = destinationRect.right - destinationRect.left, dh = destinationRect.bottom - destinationRect.top;
    // A quarter turn fits exactly when the destination has the source's sides exchanged, as it
    // does when OrientImage turns a whole picture.
    if (dh == sw && dw == sh) {
        const EighthsPoint centre = CentreEighthsOf(destinationRect);
        int16_t status = TransformPlaneRegion(sourceChannels, channels, destinationChannels, channels, sourceRect,
                                              destinationRect, centre, 256, 256, angle, 0, 256);
        if (status == 0)
            status = TransformPlaneRegion(sourceMask, kMaskCode, destinationMask, kMaskCode, sourceRect,
                                          destinationRect, centre, 256, 256, angle, 0, 256);
        return status;
    }
    // Only the largest square centred on the source fits both ways; the
    // rest of the destination is white and selected.
    const int side = 2 * std::min(sw / 2, sh / 2);
    // The side is rounded down to an even number. A 31 by 21 source gives 2 * min(15, 10) = 20,
    // inset by (31 - 20) / 2 = 5 on the left and by 0 at the top.
    const ShortRect square(static_cast<int16_t>(sourceRect.left + (sw - side) / 2),
                           static_cast<int16_t>(sourceRect.top + (sh - side) / 2),
                           static_cast<int16_t>(sourceRect.left + (sw - side) / 2 + side),
                           static_cast<int16_t>(sourceRect.top + (sh - side) / 2 + side));
    const ShortRect target(static_cast<int16_t>(destinationRect.left + (dw - side) / 2),
                           static_cast<int16_t>(destinationRect.top + (dh - side) / 2),
                           static_cast<int16_t>(destinationRect.left + (dw - side) / 2 + side),
                           static_cast<int16_t>(destinationRect.top + (dh - side) / 2 + side));
    // Both fills come before the copies, which cover just the square and would otherwise be wiped
    // out. At depth 32 white is 0, at other depths all bits set.
    int16_t status = TmmSelectImage(destinationChannels);
    if (status >= 0)
        status = TmmFillPixelRectForDepth(destination.depth == 32 ? 0 : 0xFFFFFFFFu, destinationRect.top,
                                          destinationRect.left, dh, dw, channels);
    if (status >= 0)
        status = TmmSelectImage(destinationMask);
    if (status >= 0)
        status = TmmFillPlaneRectForDepth(255, destinationRect.top, destinationRect.left, dh, dw);
    if (status < 0)
        return status;
    const EighthsPoint centre = CentreEighthsOf(target);
    status = TransformPlaneRegion(sourceChannels, channels, destinationChannels, channels, square, target, centre, 256,
                                  256, angle, 0, 256);
    if (status == 0)
        status = TransformPlaneRegion(sourceMask, kMaskCode, destinationMask, kMaskCode, square, target, centre, 256,
                                      256, angle, 0, 256);
    return status;
}

// Mirrors or turns the whole base picture with its mask, selection and text objects, saving its
// own undo version. A null image, a current floating plane or an unknown orientation does nothing
// and returns 0, so success does not prove that something was turned.
int16_t OrientImage(ImageDescriptorRecord* image, uint8_t code, int refresh, int16_t orientation)
{
    if (image == nullptr || image->currentPlane == 2 || OrientationEngineCode(orientation) < 0)
        return 0;
    code = GetOperationChannelCode(image, code);
    const ImagePlaneDescriptor before = image->planes[0];
    const bool quarter = orientation == kOrientTurnClockwise || orientation == kOrientTurnAnticlockwise;
    int16_t status = 0;
    // A quarter turn exchanges width and height and needs a save that allocates the new size.
    // Mirrors and the half turn keep the size and save a region instead.
    if (quarter) {
        ImagePlaneDescriptor next = before;
        next.width = before.height;
        next.height = before.width;
        next.selection = ShortRect(0, 0, next.width, next.height);
        status = SaveUndoForNewSize(image, &next);
        if (status != 0)
            return status;
        image->planes[0] = next;
        image->width = next.width;
        image->height = next.height;
        // The resolutions change places with the sides, as above.
        std::swap(image->xResolution, image->yResolution);
        SetPhysicalSize(image, &image->planes[0]);
    } else {
        status = SaveUndoRegion(image, orientation, code, 1);
        if (status < 0)
            return status;
    }
    // Pairs the old geometry with the handle of the saved pixels, because the channel and mask
    // handles are looked up through a descriptor.
    ImagePlaneDescriptor older = before;
    older.tmmImage = TmmGetCloneSource(image->planes[0].tmmImage);
    const ImagePlaneDescriptor& plane = image->planes[0];
    // A quarter turn gives the picture a new size: every channel turns,
    // whichever one the code names.
    status = OrientPlaneRegion(plane, ShortRect(0, 0, plane.width, plane.height), older,
                               ShortRect(0, 0, before.width, before.height), quarter ? CopyCodeFor(before.depth) : code,
                               orientation);
    if (status != 0)
        return RestoreSavedVersion(image, status);
    image->changed = 1;
    // The text objects over the picture turn or mirror with it.
    TextObjectMove move;
    // The picture's centre goes to the new centre: a 100 by 60 picture turned a quarter moves its
    // text from (50, 30) to (30, 50).
    move.fromX = before.width / 2.0;
    move.fromY = before.height / 2.0;
    move.toX = plane.width / 2.0;
    move.toY = plane.height / 2.0;
    if (orientation == kOrientMirrorLeftRight)
        move.xScale = -1;
    else if (orientation == kOrientMirrorTopBottom)
        move.yScale = -1;
    else
        move.angle = orientation == kOrientTurnClockwise ? 900 : (orientation == kOrientHalfTurn ? 1800 : -900);
    MoveTextObjectsWithImage(image, before.height, move);
    // Works from the selection kept in `before`, since a quarter turn has set the plane's own to
    // the whole picture. The plane already has its new size, as RectForOrientation requires.
    RectForOrientation(&image->planes[0].selection, before.selection, image->planes[0], orientation);
    if (HasSelectionOutline(image))
        ResetSelectionOutline(image);
    if (refresh)
        RefreshImageArea(nullptr);
    return 0;
}

// Mirrors the picture, the selection or the floating plane; `flip` is an engine code, 1 for top to
// bottom and 2 for left to right. The caller must have saved an undo version first, because the
// pixels are read from the saved clone, and must switch back to it on failure.
int16_t FlipImageOrSelection(ImageDescriptorRecord* image, uint8_t code, int flip, uint32_t colour)
{
    if (image == nullptr || (flip != 1 && flip != 2))
        return kStatusOutOfMemory;
    int16_t status = 0;
    if (!HasSelectionOutline(image)) {
        ImagePlaneDescriptor& plane = image->planes[image->currentPlane == 2 ? 1 : 0];
        const int16_t older = TmmGetCloneSource(plane.tmmImage);
        const uint8_t channels = CopyCodeFor(plane.depth);
        status = CopyRegionOrthogonal(older, channels, plane.tmmImage, channels, plane.selection, plane.selection,
                                      flip, 0, 256);
        // A mirrored floating plane shows its outline again. A whole picture
        // with nothing selected stays so: an outline switched on here would
        // make the next turn or command work on the whole picture as a
        // selection (a quarter turn would cut a square out of its middle).
        if (status == 0 && image->currentPlane == 2)
            ResetSelectionOutline(image);
        // A mirrored picture (not a floating plane) takes its text objects.
        if (status == 0 && image->currentPlane != 2) {
            TextObjectMove move;
            // Source and target centres are the same point, so text is mirrored in place about the
            // middle of the flipped area.
            move.fromX = move.toX = (plane.selection.left + plane.selection.right) / 2.0;
            move.fromY = move.toY = (plane.selection.top + plane.selection.bottom) / 2.0;
            (flip == 2 ? move.xScale : move.yScale) = -1;
            MoveTextObjectsWithImage(image, image->height, move);
        }
        UpdateProgress(kProgressEnd, 0);
        return status;
    }
    const int16_t depth = PushProgressStage(8);
    if (image->currentPlane != 2) {
        ImagePlaneDescriptor& base = image->planes[0];
        // The area and the saved handle are taken before the cut, which together with the
        // select-all command may change the base's selection.
        const ShortRect area = base.selection;
        const int16_t older = TmmGetCloneSource(base.tmmImage);
        status = FloatSelection(image, code, kFloatSelectionCut, colour);
        if (status == 0)
            status = ApplySelectionMaskCommand(image, code, kSelectAllCommand);
        ImagePlaneDescriptor& floating = image->planes[1];
        if (status == 0) {
            // Keeps the size and position FloatSelection gave, since a mirror alters neither. The
            // pixels are allocated anew because a single channel needs an 8-bit plane.
            ImagePlaneDescriptor next = floating;
            FreeImagePixels(&floating, 1, image->serial);
            // Forgets the handle just freed, so a failed allocation does not lead the cleanup
            // below to free it again.
            next.tmmImage = 0;
            if (!IsFullFormat(code)) {
                next.depth = 8;
                next.type = 1;
                next.rowBytes = next.width;
            }
            floating = next;
            if (AllocateImagePixels(&floating, 1, image->serial) <= 0)
                status = kStatusOutOfMemory;
        }
        if (status == 0)
            status = FillPlaneAndMask(floating, colour, 1);
        const ShortRect whole(0, 0, floating.width, floating.height);
        const uint8_t channels = IsFullFormat(code) ? static_cast<uint8_t>(code & 0x7F) : 0x01;
        // A full code reads from the image handle itself; a single channel is reached by adding
        // its plane index to the handle.
        const int16_t sourceChannels =
            static_cast<int16_t>(older + (IsFullFormat(code) ? 0 : PlaneIndexFromMask(static_cast<uint8_t>(code & 0x7F))));
        // The mask takes the first half of the progress and the pixels the second, from 50 on. The
        // selection's area in the base maps to the whole floating plane, which starts at 0.
        if (status == 0)
            status = CopyRegionOrthogonal(static_cast<int16_t>(older + kTmmMaskPlaneIndex), kMaskCode,
                                          MaskPlaneHandle(&floating), kMaskCode, area, whole, flip, 0, 128);
        if (status == 0)
            status = CopyRegionOrthogonal(sourceChannels, IsFullFormat(code) ? channels : static_cast<uint8_t>(code & 0x7F),
                                          floating.tmmImage, channels, area, whole, flip, 50, 128);
        if (status == 0) {
            image->currentPlane = 2;
            // 384 is the base of 256 plus the mask bit 128, so code 129 gives 384 + 1 = 385, the
            // value TransformImagePlane stores for it.
            image->layerFlags = static_cast<uint16_t>(384 + (code & 0x7F));
            TmmJoinGroup(base.tmmImage, floating.tmmImage);
            ResetSelectionOutline(image);
        } else {
            // The caller switches back to its saved version; the floating
            // plane made here is no part of it.
            if (floating.tmmImage > 0)
                FreeImagePixels(&floating, 1, image->serial);
            floating = ImagePlaneDescriptor{};
            image->currentPlane = 1;
            image->layerFlags = static_cast<uint16_t>(image->layerFlags & ~0x1FFF);
        }
    } else {
        // An existing floating plane keeps its size and pixels' handle; its selection is mirrored
        // from the saved version back into the same place.
        ImagePlaneDescriptor& floating = image->planes[1];
        const int16_t older = TmmGetCloneSource(floating.tmmImage);
        const uint8_t channels = CopyCodeFor(floating.depth);
        status = CopyRegionOrthogonal(older, channels, floating.tmmImage, channels, floating.selection,
                                      floating.selection, flip, 50, 128);
    }
    // Reached on success and failure alike, so the depth pushed above does not stay in force after
    // the return.
    SetProgressDepth(depth);
    UpdateProgress(kProgressEnd, 0);
    return status;
}
