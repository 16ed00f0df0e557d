/*
 * Runs filters that rewrite an image area in place, one row at a time. Prepare checks the span and
 * sets up one-row regions, ExecuteMode1 chooses between a single run and a pass per channel, and
 * ProcessRows reads each row, hands it to the filter's ApplyToTile and writes it back. Finish
 * releases the buffers. The zigzag, motion blur and texturize filters add their own checks in
 * Prepare and do their pixel work in ApplyToTile. They rely on workRect, bytesPerPixel and
 * rowBytes, so Prepare must succeed before rows are processed.
 */
#include "operations/filters/AreaFilterOperation.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/convert/PixelTransfer.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/RegionBuffer.h"
#include "operations/panels/EffectPanelBlocks.h"
#include "platform/win/Dialogs.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogRunner.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

// The span typed into the dialog that is open.
int16_t DialogSpan = 1;

void SpanOk()
{
    const auto ref = static_cast<WindowRef>(CurrentOperationDialog);
    const auto* value = static_cast<const int32_t*>(GetDialogItemValue(ref, kAreaFilterSpanItem));
    const int32_t typed = value != nullptr ? *value : 0;
    // A span of 0 or less cannot be run: the dialog stays open for another.
    if (typed <= 0)
        return;
    // The limit is applied while the value still has 32 bits, so a large number cannot wrap when
    // it is narrowed.
    DialogSpan = static_cast<int16_t>(std::min<int32_t>(typed, kAreaFilterMaxSpan));
    CloseDialogRecord(ref);
    // OptionsDialog sets the result to 1 beforehand, and this 0 is what tells it that the span was
    // accepted.
    OperationDialogResult = 0;
}

void BindSpan()
{
    const auto ref = static_cast<WindowRef>(CurrentOperationDialog);
    BindEditInteger(ref, kAreaFilterSpanItem, 1, kAreaFilterMaxSpan, DialogSpan, 1, 0, 0, 0, nullptr, 0);
    BindPushButton(ref, IDOK, SpanOk);
    BindPushButton(ref, IDCANCEL, CancelOperationDialog);
}

// The holder owns the memory and frees what it held before. A request for 0 bytes becomes 1, and a
// failed allocation gives null instead of an exception. The bytes are not initialised.
uint8_t* Allocate(size_t bytes, std::unique_ptr<uint8_t[]>& holder)
{
    holder.reset(new (std::nothrow) uint8_t[std::max<size_t>(bytes, 1)]);
    return holder.get();
}

} // namespace

// ---- Rows --------------------------------------------------------------------------------

AreaFilterOperation::AreaFilterOperation()
{
    executeMode = 1;
    // The filters change the pixels they find in the destination row, so the destination has to be
    // read before each call.
    flags = static_cast<uint16_t>((flags & ~kOperationSeparateSource) | kOperationReadDestination);
}

AreaFilterOperation::~AreaFilterOperation() = default;

// The block starts with the span, and null asks for the dialog instead. The value is not checked
// here: Prepare refuses a span below 1 or wider than the area.
void AreaFilterOperation::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    std::memcpy(&span, block, sizeof span);
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t AreaFilterOperation::OptionsDialog()
{
    // Whatever keeps the dialog from showing leaves it cancelled.
    OperationDialogResult = 1;
    DialogSpan = std::clamp<int16_t>(span, 1, kAreaFilterMaxSpan);
    const WindowRef ref = OpenDialogRecord(0, kAreaFilterDialog, BindSpan);
    if (ref == kNoWindowRef)
        return kOperationNotRun;
    // BindSpan and SpanOk find the dialog through this variable, so it must be set before the
    // modal loop runs.
    CurrentOperationDialog = static_cast<int32_t>(ref);
    if (RunModalDialog(ref, kAreaFilterDialog) == 0)
        CloseDialogRecord(ref);
    if (OperationDialogResult != 0)
        return kOperationNotRun;
    const int16_t value = DialogSpan;
    SetParameters(&value);
    return 0;
}

int16_t AreaFilterOperation::RowBytesPerPixel() const
{
    // As the root's preparation lays out the rows: every colour channel of
    // the plane when they go together, one byte otherwise.
    const int16_t type = ProcessedImageType(destPlane->type);
    if (!(flags & kOperationAllChannelsAtOnce) || type < 3 || type > 6)
        return 1;
    // The low four bits stand for colour channels and are counted; bit 0x80 is left out. Depth 32
    // gives 0x0F and 4 bytes, depth 24 gives 0x07 and 3, and depth 8 gives 0x01 and 1.
    const uint16_t mask = destPlane->depth == 32 ? 0x8F : (destPlane->depth > 8 ? 0x87 : 0x81);
    return static_cast<int16_t>(std::popcount(static_cast<unsigned>(mask & 0x0F)));
}

int16_t AreaFilterOperation::Prepare()
{
    if (destPlane == nullptr)
        return kOperationNotRun;
    workRect = destRect;
    const int width = destRect.right - destRect.left;
    if (span <= 0 || span > width || destRect.bottom <= destRect.top)
        return kOperationNotRun;
    const ShortRect firstRow(destRect.left, destRect.top, destRect.right, static_cast<int16_t>(destRect.top + 1));
    destRegion.rect = firstRow;
    sourceRegion.rect = firstRow;
    bytesPerPixel = RowBytesPerPixel();
    rowBytes = static_cast<int32_t>(width) * bytesPerPixel;
    // Tells ProcessRows that rowBuffer does not hold a previous row yet.
    areaFlags |= kAreaFirstRowPending;
    // The flag must be set before this point by a filter that needs the previous row. Allocating
    // ahead of the base Prepare means that a shortage of memory ends the run before the base has
    // started its part.
    if (areaFlags & kAreaOwnRowBuffer) {
        rowBuffer = Allocate(static_cast<size_t>(rowBytes), rowMemory_);
        if (rowBuffer == nullptr)
            return kOperationNotRun;
    }
    return ImageOperation::Prepare();
}

void AreaFilterOperation::Finish()
{
    rowMemory_.reset();
    // rowBuffer only points into rowMemory_, so it must not outlive the reset above.
    rowBuffer = nullptr;
    ImageOperation::Finish();
}

// Types 3 and 4 are filtered one channel at a time unless the filter takes all channels together.
// The area is cut into strips of span rows, and each strip gets all its passes before the next
// begins: with span 10, 25 rows make strips of 10, 10 and 5. A filter that keeps the previous row
// must take all channels at once, as rowBuffer would otherwise carry one channel's row into the
// next pass.
int16_t AreaFilterOperation::ExecuteMode1()
{
    int16_t status = 0;
    const bool channelPasses = (imageType == 3 || imageType == 4) && !(flags & kOperationAllChannelsAtOnce) &&
                               (planeMask == 0x87 || planeMask == 0x8F);
    if (!channelPasses) {
        status = ProcessRows();
    } else {
        const ShortRect work = workRect, dest = destRect;
        const int passes = imageType == 4 && planeMask == 0x8F ? 4 : 3;
        const uint8_t maskBit = destRegion.channelMask & 0x80;
        const int strip = std::max<int>(span, 1);
        for (int top = work.top; top < work.bottom && status == 0; top += strip) {
            const int bottom = std::min<int>(top + strip, work.bottom);
            workRect.top = static_cast<int16_t>(top);
            workRect.bottom = static_cast<int16_t>(bottom);
            // destRect moves along with workRect because ProcessRows takes the difference of their
            // corners to find plane coordinates.
            destRect.top = static_cast<int16_t>(dest.top + (top - work.top));
            destRect.bottom = static_cast<int16_t>(dest.top + (bottom - work.top));
            for (int pass = 0; pass < passes && status == 0; ++pass) {
                // Passes 0 to 3 select the bits 1, 2, 4 and 8, and bit 0x80 is carried over from
                // the mask as it stood before the passes.
                destRegion.channelMask = static_cast<uint8_t>((1u << pass) | maskBit);
                sourceRegion.channelMask = destRegion.channelMask;
                status = ProcessRows();
            }
        }
        // Both rectangles are restored after a failed or cancelled pass too, since the loops end
        // here in each case.
        workRect = work;
        destRect = dest;
    }
    // A cancel comes back from ProcessRows as kOperationUndone and is passed on as a status that
    // was already reported.
    if (status == kOperationUndone)
        status = kStatusAlreadyReported;
    if (status != 0)
        lastStatus = status;
    return status;
}

int16_t AreaFilterOperation::ProcessRows()
{
    const bool down = (areaFlags & kAreaTopDown) != 0;
    const int rows = workRect.bottom - workRect.top;
    for (int i = 0; i < rows; ++i) {
        if (IsCancelled())
            return kOperationUndone;
        // Rows run from the bottom up unless kAreaTopDown is set: an area of rows 10 to 12 is
        // processed as 12, 11, 10. This decides which neighbour counts as the previous row.
        const int y = down ? workRect.top + i : workRect.bottom - 1 - i;
        destRegion.rect = ShortRect(workRect.left, static_cast<int16_t>(y), workRect.right, static_cast<int16_t>(y + 1));
        sourceRegion.rect = destRegion.rect;
        if (const int16_t status = ReadRegions(); status != 0)
            return status;
        const bool keep = (areaFlags & kAreaOwnRowBuffer) && rowBuffer != nullptr;
        // The first row has no predecessor, so the buffer is seeded with that row's own unfiltered
        // pixels.
        if (keep && (areaFlags & kAreaFirstRowPending)) {
            std::memcpy(rowBuffer, destPixels, static_cast<size_t>(rowBytes));
            areaFlags = static_cast<uint16_t>(areaFlags & ~kAreaFirstRowPending);
        }
        // The row in plane coordinates.
        ShortRect row = destRegion.rect;
        row.Offset(static_cast<int16_t>(destRect.left - workRect.left), static_cast<int16_t>(destRect.top - workRect.top));
        if (const int16_t status = ApplyToTile(destPixels, row, sourcePixels); status != 0)
            return status;
        // The filtered row is kept, not the original, so an effect that uses the previous row
        // builds up from row to row.
        if (keep)
            std::memcpy(rowBuffer, destPixels, static_cast<size_t>(rowBytes));
        if (const int16_t status = WriteRegion(); status != 0)
            return status;
        ++progressDone;
        StepProgress();
    }
    return 0;
}

// ---- Zigzag ------------------------------------------------------------------------------

ZigzagFilter::ZigzagFilter() { progressTextId = 5226; }

int16_t ZigzagFilter::Prepare()
{
    // A span of 1 shifts nothing: refused before the undo state is taken.
    if (span < 2)
        return kOperationNotRun;
    const int16_t prepared = AreaFilterOperation::Prepare();
    if (prepared != 0)
        return prepared;
    // Taken after the base Prepare, which sets workRect.
    rowWidth = static_cast<int16_t>(workRect.right - workRect.left);
    return 0;
}

// The shift falls and rises again over each group of span rows: with span 8, rows 0 to 7 move
// right by 4, 3, 2, 1, 0, 1, 2 and 3 pixels. It depends on the row's place in the plane, so
// separate channel passes shift a row equally. A shift as wide as the row leaves it unchanged.
int16_t ZigzagFilter::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t*)
{
    const int r = tile.top % span;
    const int shift = std::abs(r - span / 2);
    if (shift == 0 || shift >= rowWidth)
        return 0;
    // Pixel x takes pixel x - shift; the first `shift` pixels repeat the
    // row's first pixel.
    const size_t bpp = static_cast<size_t>(bytesPerPixel);
    const size_t moved = static_cast<size_t>(rowWidth - shift) * bpp;
    // Source and target overlap, hence memmove. Pixel 0 is not overwritten, so the loop below can
    // still copy it: with shift 3, ABCDEF first becomes ABCABC and then AAAABC.
    std::memmove(destination + static_cast<size_t>(shift) * bpp, destination, moved);
    for (int x = 1; x < shift; ++x)
        std::memcpy(destination + static_cast<size_t>(x) * bpp, destination, bpp);
    return 0;
}

// ---- Motion blur -------------------------------------------------------------------------

MotionBlurFilter::MotionBlurFilter()
{
    progressTextId = 5321;
    flags |= kOperationAllChannelsAtOnce;
}

void MotionBlurFilter::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    MotionBlurBlock values;
    std::memcpy(&values, block, sizeof values);
    // Past 26 the weight of the pixel itself turns negative.
    amount = static_cast<int16_t>(std::clamp<int>(values.level, 0, 26));
    // An invalid direction ends up as -1 or 8, which Prepare refuses, and does not turn into a
    // valid one. Clamping before the narrowing also keeps 65536 from wrapping to 0.
    direction = static_cast<int16_t>(std::clamp<int32_t>(values.cell, -1, 8));
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t MotionBlurFilter::OptionsDialog()
{
    ShowEngineMessage("Motion Blur Dialog Goes Here");
    return kOperationNotRun;
}

int16_t MotionBlurFilter::Prepare()
{
    if (direction < 0 || direction > 7 || destPlane == nullptr)
        return kOperationNotRun;
    // Set ahead of the base Prepare, which allocates the row buffer only when it sees this flag.
    areaFlags |= kAreaOwnRowBuffer;
    // The full width as span meets the base's span check for any area that is not empty.
    span = static_cast<int16_t>(destRect.right - destRect.left);
    const int16_t prepared = AreaFilterOperation::Prepare();
    if (prepared != 0)
        return prepared;
    // Directions 0 to 2 blend with the row below and so run from the bottom up; 5 to 7 blend with
    // the row above. Directions 3 and 4 stay within the row.
    if (direction >= 3)
        areaFlags |= kAreaTopDown;
    else
        areaFlags = static_cast<uint16_t>(areaFlags & ~kAreaTopDown);
    return 0;
}

// Blends each pixel with a neighbour that is already filtered, which draws colours out into a
// trail. The pixel weighs w and the neighbour 255 - w: amount 10 gives w = 32, so a pixel of 200
// beside a neighbour of 100 becomes (6400 + 22300) / 255 = 112. A higher amount gives the
// neighbour more weight.
int16_t MotionBlurFilter::ApplyToTile(uint8_t* destination, const ShortRect&, const uint8_t*)
{
    const int w = 52 - 2 * amount;
    const int bpp = bytesPerPixel;
    const int n = bpp > 0 ? rowBytes / bpp : 0;
    // The walk starts at the end the reference lies towards, so x + dx stays inside the row from
    // the second pixel on. In direction 3 (dx = 1) a row of 5 goes 4, 3, 2, 1, 0, and pixel 3
    // reads the finished pixel 4.
    const bool rightToLeft = direction == 0 || direction == 3 || direction == 5;
    const bool fromPrevious = direction != 3 && direction != 4;
    // The reference pixel's column against the pixel's own.
    static const int kReferenceDx[8] = {1, 0, -1, 1, -1, 1, 0, -1};
    const int dx = kReferenceDx[direction];
    const uint8_t* previous = rowBuffer;
    for (int i = 0; i < n; ++i) {
        const int x = rightToLeft ? n - 1 - i : i;
        const uint8_t* reference;
        if (i == 0) {
            // The first pixel of the walk: the previous row's pixel above or
            // below it, or, in this row, the pixel itself (left as it is).
            if (!fromPrevious || previous == nullptr)
                continue;
            reference = previous + static_cast<size_t>(x) * bpp;
        } else {
            reference = (fromPrevious ? previous : destination) + static_cast<size_t>(x + dx) * bpp;
        }
        uint8_t* pixel = destination + static_cast<size_t>(x) * bpp;
        for (int c = 0; c < bpp; ++c) {
            int out = (w * pixel[c] + (255 - w) * reference[c]) / 255;
            if (out == 5)
                out = 6;
            pixel[c] = static_cast<uint8_t>(out);
        }
    }
    return 0;
}

// ---- Texturize ---------------------------------------------------------------------------

TexturizeFilter::TexturizeFilter()
{
    progressTextId = 5315;
    flags |= kOperationAllChannelsAtOnce;
}

TexturizeFilter::~TexturizeFilter()
{
    // Covers an object destroyed without Finish; Finish clears the pointer, so the buffer is not
    // closed twice.
    if (textureBuffer != nullptr)
        CloseTmmRegionBuffer(textureBuffer);
}

void TexturizeFilter::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    TexturizeBlock values;
    std::memcpy(&values, block, sizeof values);
    // The texture is kept as a pointer and not copied, so it must live until Prepare has read its
    // plane.
    texture = values.texture;
    progressTextId = values.progressText;
    std::memcpy(offsets, values.relief, sizeof offsets);
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t TexturizeFilter::OptionsDialog()
{
    ShowEngineMessage("Texturize Dialog Goes Here");
    return kOperationNotRun;
}

int16_t TexturizeFilter::Prepare()
{
    // Checked before the undo state is taken: a run without a usable
    // texture changes nothing.
    if (texture == nullptr || destPlane == nullptr)
        return kOperationNotRun;
    const ImagePlaneDescriptor& plane = texture->planes[0];
    if (plane.width <= 0 || plane.height <= 0 || plane.tmmImage <= 0)
        return kOperationNotRun;
    // As in the motion blur, the width serves as span just to meet the base's check.
    span = static_cast<int16_t>(destRect.right - destRect.left);
    if (const int16_t prepared = AreaFilterOperation::Prepare(); prepared != 0)
        return prepared;
    int textureBytes = 1;
    // The layout codes are 0 for grey, 1 for RGB and 4 for CMYK, and ApplyToTile compares them
    // with the image's own.
    if (plane.depth < 24) {
        textureLayout = 0;
        textureChannelMask = 1;
    } else if (plane.depth == 32) {
        textureLayout = 4;
        textureChannelMask = 15;
        textureBytes = 4;
    } else {
        textureLayout = 1;
        textureChannelMask = 7;
        textureBytes = 3;
    }
    textureWidth = plane.width;
    textureHeight = plane.height;
    rowWidth = static_cast<int16_t>(workRect.right - workRect.left);
    textureBuffer = OpenTmmRegionBuffer(plane.tmmImage, static_cast<uint32_t>(textureWidth) * textureBytes,
                                        static_cast<uint8_t>(textureLayout));
    // The converted row needs the larger of the two pixel sizes: a grey texture 64 pixels wide on
    // an RGB image takes 64 * 3 = 192 bytes.
    const int imageBytes = std::max<int>(bytesPerPixel, textureBytes);
    if (textureBuffer == nullptr || textureBuffer->status < 0 ||
        Allocate(static_cast<size_t>(textureWidth) * imageBytes, convertedRow_) == nullptr) {
        // The base Prepare has already succeeded here, so its work has to be ended as well as this
        // filter's.
        Finish();
        return kOperationNotRun;
    }
    return 0;
}

void TexturizeFilter::Finish()
{
    if (textureBuffer != nullptr)
        CloseTmmRegionBuffer(textureBuffer);
    textureBuffer = nullptr;
    convertedRow_.reset();
    AreaFilterOperation::Finish();
}

// Lays the texture over the image as repeating tiles and uses each texture value as an index into
// offsets, whose entry is added to the image channel.
int16_t TexturizeFilter::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t*)
{
    if (textureBuffer == nullptr || convertedRow_ == nullptr)
        return kOperationNotRun;
    // The texture repeats downwards from the top of the plane: with a height of 64, row 130 uses
    // texture row 2.
    const int textureRow = tile.top >= 0 ? tile.top % textureHeight : 0;
    textureBuffer->requestedPlanes = textureChannelMask;
    SetTmmRegionRect(textureBuffer, 0, textureRow, textureWidth, textureRow + 1);
    if (const int16_t read = ReadTmmRegion(textureBuffer); read < 0)
        return read;
    // The texture row in the image's layout.
    const int imageKind = bytesPerPixel == 4 ? 4 : (bytesPerPixel == 3 ? 1 : 0);
    const uint8_t* values = textureBuffer->data;
    uint8_t* converted = convertedRow_.get();
    const int n = textureWidth;
    // A texture that already has the image's layout is used straight from the region buffer
    // without a copy.
    if (imageKind != textureLayout) {
        if (imageKind == 1)
            textureLayout == 0 ? ConvertGreyRowToRgb(converted, values, n) : ConvertCmykRowToRgb(converted, values, n);
        else if (imageKind == 4)
            textureLayout == 0 ? ConvertGreyRowToCmyk(converted, values, n) : ConvertRgbRowToCmyk(converted, values, n);
        else if (textureLayout == 4)
            ConvertCmykRowToGrey(converted, textureBuffer->data, n);
        else
            ConvertRgbRowToGrey(converted, values, n);
        values = converted;
    }
    const int channels = bytesPerPixel;
    const bool maskByte = (destRegion.channelMask & 0x80) != 0;
    // With bit 0x80 set, each pixel has one extra leading byte, which is stepped over and left
    // unchanged: three channels then give a stride of 4, with the colours in bytes 1 to 3.
    const int stride = channels + (maskByte ? 1 : 0);
    uint8_t* pixel = destination + (maskByte ? 1 : 0);
    for (int x = 0, t = 0; x < rowWidth; ++x, pixel += stride) {
        const uint8_t* sample = values + static_cast<size_t>(t) * channels;
        // The sum is limited to 0 to 255, since an offset may be negative or push it past a byte:
        // 250 + 20 stores 255.
        for (int c = 0; c < channels; ++c)
            pixel[c] = static_cast<uint8_t>(std::clamp(pixel[c] + offsets[sample[c]], 0, 255));
        // Across, the texture starts at the left edge of the work area and begins again after
        // textureWidth pixels.
        if (++t == textureWidth)
            t = 0;
    }
    return 0;
}
