/*
 * Moves a rectangle of pixels out of one image in bands of rows, changing size, depth and colour
 * on the way, and hands each finished band to a callback. TransferPixels settles masks, scales and
 * the kind of conversion in a TransferContext, RunTransfer sizes the row buffer and brackets any
 * colour reduction, and ProcessTransferBands reads, composites, converts and delivers. Same-size
 * transfers read the source directly, while scaled and adaptive ones go through a scratch image
 * first. Conversions share one buffer and work in place, so those that widen pixels run backwards
 * and those that narrow them run forwards. The progress callbacks and background colour are
 * program-wide and apply to whichever transfer runs next.
 */
#include "imaging/convert/PixelTransfer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "services/ProgressWindow.h"

namespace {

// The weights add up to 256, so equal channels come out unchanged and white stays 255. Pure red
// gives 77 x 255 >> 8 = 76.
inline uint8_t Grey(int r, int g, int b) { return static_cast<uint8_t>((77 * r + 150 * g + 29 * b) >> 8); }

// Each threshold from 1 to 16 occurs once, so a level of n turns n of the 16 cells white: grey 128
// is level 8 and lights half of them.
constexpr uint8_t kDither[4][4] = {{1, 9, 3, 11}, {13, 5, 15, 7}, {4, 12, 2, 10}, {16, 8, 14, 6}};

// The matrix runs from 1 to 16 while grey >> 4 stops at 15, so white takes
// the top level of its own: it must stay white at every cell (a bitmap sent
// through a 1-bit transfer would gain black dots otherwise). Black stays
// below the lowest threshold and every level between keeps its pattern.
inline int DitherLevel(uint8_t grey) { return grey == 255 ? 16 : grey >> 4; }

TransferProgress g_progress;
uint8_t g_background[3] = {255, 255, 255};

// Without a pump callback the answer is 0, which lets the transfer go on.
int Pump() { return g_progress.pump ? g_progress.pump() : 0; }
void Progress(int mode, int percent)
{
    if (g_progress.update)
        g_progress.update(mode, percent);
}

// The working state of one transfer. Most of it is fixed by TransferPixels, but the tops of
// sourceRect and destinationRect move down as bands are finished and so record how far the
// transfer has come.
struct TransferContext {
    int sourceWidth = 0, sourceHeight = 0;
    ShortRect sourceRect;
    int sourceDepth = 0;
    int destinationWidth = 0, destinationHeight = 0;
    ShortRect destinationRect;
    int destinationDepth = 0;
    int16_t sourceImage = 0, destinationImage = 0;
    int16_t scratchImage = 0;
    bool scaling = false;
    bool converting = false;
    uint32_t flags = 0;
    // 8.8 fixed point: 256 leaves the size as it is, 128 halves it.
    int xScale = 256, yScale = 256;
    uint8_t sourceMask = 0, destinationMask = 0;
    TmmRegionBuffer* buffer = nullptr;
    TransferRowCallback callback = nullptr;
    bool reductionActive = false;
    bool keepAspect = false;
    void* reductionData = nullptr;
    const uint8_t* sourcePalette = nullptr;
    const uint8_t* destinationPalette = nullptr;
    bool adaptive = false;
    bool sourceIndexed = false, destinationIndexed = false;
    int destinationKind = 0;
    int budget = 0; // band budget in pixels
    // Applies just to bands read with the source mask; other reads use the stored layout.
    uint8_t readView = kRegionStoredLayout;
};

// Converters that want a palette get a grey ramp when none was given.
const uint8_t* GreyRamp()
{
    // Four bytes per entry, as in the palettes passed in; the fourth stays 0. Entry 100 occupies
    // bytes 400 to 403.
    static uint8_t ramp[1024];
    static bool made = false;
    if (!made) {
        for (int i = 0; i < 256; ++i)
            ramp[i * 4] = ramp[i * 4 + 1] = ramp[i * 4 + 2] = static_cast<uint8_t>(i);
        made = true;
    }
    return ramp;
}
const uint8_t* PaletteOr(const uint8_t* palette) { return palette ? palette : GreyRamp(); }

// Beside other planes, 0x40 asks for a first row of 255 and is no plane to
// read; alone it is the third separate plane.
constexpr uint8_t kFillFirstRow = 0x40;
// 0x47 means three planes plus a filled first row, while 0x40 alone is an ordinary plane.
bool FillsFirstRow(uint8_t mask) { return (mask & kFillFirstRow) && mask != kFillFirstRow; }
uint8_t PlanesToRead(uint8_t mask) { return FillsFirstRow(mask) ? static_cast<uint8_t>(mask & ~kFillFirstRow) : mask; }

// Runs rowCount rows through the buffer, as many bands as the budget demands. Answers 0, or a
// negative status from the first step that fails; bands already delivered to the callback stay
// delivered.
int16_t ProcessTransferBands(TransferContext& c, int16_t image, int startRow, int rowCount)
{
    // This pass covers the whole image, so it has to finish before the first band is read. The
    // height is rounded up to whole tiles: 200 rows become 256.
    if (c.adaptive) {
        const int16_t status = AdaptiveBitmapPass(image, AdaptiveBitmapCellSize(), (c.flags & 0x200) ? 1 : 0, 0, 0,
                                                  (c.destinationHeight + 127) / 128 * 128, c.destinationWidth);
        if (status < 0)
            return status;
    }
    TmmRegionBuffer* b = c.buffer;
    const int width = c.destinationWidth;
    // A row wider than the budget still makes a band of one row, otherwise the loop would never
    // advance.
    const int rowsPerBand = std::max(1, c.budget / std::max(1, width));
    // With scaling alone the pixels are read in the destination's layout; a conversion needs them
    // in the source's.
    const uint8_t layout = (c.scaling && !c.converting) ? c.destinationMask : c.sourceMask;
    const bool withMask = (c.destinationMask & 0x80) != 0;
    const bool composite = (c.flags & kTransferCompositeMask) != 0;
    for (int done = 0; done < rowCount;) {
        const int rows = std::min(rowsPerBand, rowCount - done);
        // When scaling, the image is the scratch image, whose rows and columns count from 0, so
        // startRow and the source's left edge do not apply.
        const int top = c.scaling ? done : startRow + done;
        b->left = static_cast<int16_t>(c.scaling ? 0 : c.sourceRect.left);
        b->right = static_cast<int16_t>(b->left + width);
        b->top = static_cast<int16_t>(top);
        b->bottom = static_cast<int16_t>(top + rows);
        b->requestedPlanes = PlanesToRead(layout);
        b->layout = layout == c.sourceMask ? c.readView : kRegionStoredLayout;
        if (RebindTmmRegionBuffer(b, image) < 0)
            return -1;
        if (FillsFirstRow(c.destinationMask))
            std::memset(b->data, 255, static_cast<size_t>(width));
        if (ReadTmmRegion(b) < 0)
            return -1;
        uint8_t* data = b->data;
        const int count = rows * width;
        // Compositing comes before the conversions because it consumes the mask byte and packs the
        // pixels closer. The indexed case is tested first: such a source is 8 bits deep too, but
        // its values are palette positions and cannot be blended as grey.
        if (composite) {
            if (c.sourceIndexed)
                CompositeIndexedOverBackground(data, count, g_background, PaletteOr(c.sourcePalette));
            else if (c.sourceDepth >= 24)
                CompositeRgbOverBackground(data, count, g_background);
            else
                CompositeGreyOverBackground(data, count, g_background);
        }
        if (c.scaling) {
            // The transform leaves the first row and column softer than the
            // rest: repeat their neighbours.
            const int bpp = RegionBytesPerPixel(b) - (composite ? 1 : 0);
            const size_t rowBytes = static_cast<size_t>(width) * bpp;
            // The row is repaired before the column, so the top left pixel ends up as a copy of
            // the one at row 1, column 1. Just the first band holds the image's first row, and a
            // band of one row has no neighbour to copy.
            if (done == 0 && rows > 1)
                std::memcpy(data, data + rowBytes, rowBytes);
            if (width > 1)
                for (int y = 0; y < rows; ++y)
                    std::memcpy(data + rowBytes * y, data + rowBytes * y + bpp, static_cast<size_t>(bpp));
        }
        // The output row also sets the phase of the dither patterns, so a pattern runs on across
        // band borders.
        const int destinationRow = c.destinationRect.top;
        const int sd = c.sourceDepth, dd = c.destinationDepth;
        const uint8_t* sp = PaletteOr(c.sourcePalette);
        if (c.converting && c.reductionActive) {
            // Any of these flags makes the reducer work on RGB: indices are looked up, grey is
            // repeated three times, and deeper sources already arrive as triples. Without them it
            // is fed grey.
            if (c.flags & (0x400 | 0x800 | 0x1000)) {
                if (c.sourceIndexed)
                    ConvertIndexedToRgbInPlace(data, count, withMask, sp);
                else if (sd <= 8)
                    ExpandGreyToRgbInPlace(data, count, withMask);
            } else {
                if (sd >= 24)
                    ConvertRgbToGreyInPlace(data, count, withMask); // four-channel rows are read as RGB
                else if (c.sourceIndexed)
                    ConvertIndexedToGreyInPlace(data, count, withMask, sp);
            }
            const int answer = ReduceColorsRows(data, rows, width, destinationRow, withMask ? 1 : 0,
                                                c.reductionData, c.destinationPalette);
            // An answer of 0 also counts as failure and becomes -1; negative answers are passed on
            // as they are.
            if (answer < 1)
                return static_cast<int16_t>(answer < 0 ? answer : -1);
        } else if (c.converting) {
            // The depth pair picks the converter, and a pair without a branch leaves the bytes
            // alone. 1-bit sources occupy one byte per pixel here, so they take the same route as
            // grey.
            if ((sd == 24 || sd == 32) && dd == 8)
                ConvertRgbToGreyInPlace(data, count, withMask);
            else if (sd == 8 && dd == 24)
                c.sourceIndexed ? ConvertIndexedToRgbInPlace(data, count, withMask, sp)
                                : ExpandGreyToRgbInPlace(data, count, withMask);
            else if (sd == 1 && dd == 24)
                ExpandGreyToRgbInPlace(data, count, withMask);
            else if (sd == 24 && dd == 32)
                ConvertRgbToCmykInPlace(data, count, withMask);
            else if (sd == 8 && dd == 8) {
                // Indices bound for another indexed image stay as they are; they are looked up
                // just when the destination is plain grey.
                if (c.sourceIndexed && !c.destinationIndexed)
                    ConvertIndexedToGreyInPlace(data, count, withMask, sp);
            } else if (sd == 8 && dd == 32)
                c.sourceIndexed ? ConvertIndexedToCmykInPlace(data, count, withMask, sp)
                                : ConvertGreyToCmykInPlace(data, count, withMask);
            else if (sd == 1 && dd == 32)
                ConvertGreyToCmykInPlace(data, count, withMask);
        } else if (dd == 1) {
            // An 8-bit source can arrive here too: for one channel without flags TransferPixels
            // sets its depth to the destination's 1. sourceIndexed was taken from the descriptor
            // before that, so it still tells indices from grey.
            if (c.reductionActive) {
                const int answer = ReduceColorsRows(data, rows, width, destinationRow, withMask ? 1 : 0,
                                                    c.reductionData, c.destinationPalette);
                if (answer < 1)
                    return static_cast<int16_t>(answer < 0 ? answer : -1);
            } else if (c.sourceIndexed)
                DitherIndexedToBitmap(data, width, rows, destinationRow, withMask, sp);
            else
                DitherGreyToBitmap(data, width, rows, destinationRow, withMask);
        }
        // These destination kinds restrict the values, not the layout, so they are applied last,
        // on pixels already in the destination's format.
        if (c.destinationKind == 8)
            PosterizeGreyTo16Levels(data, count, withMask);
        else if (c.destinationKind == 9)
            QuantizeRgbTo5Bits(data, count, dd == 32 ? 4 : (dd == 24 ? 3 : 1), withMask);

        // From here the buffer describes the band in destination coordinates, which is what the
        // callback needs to place it.
        b->left = 0;
        b->right = static_cast<int16_t>(width);
        b->top = static_cast<int16_t>(destinationRow);
        b->bottom = static_cast<int16_t>(destinationRow + rows);
        b->rows = static_cast<int16_t>(rows);
        b->columns = static_cast<int16_t>(width);
        b->requestedPlanes = PlanesToRead(c.destinationMask);
        // Kept in the context rather than in a local, because RunTransfer calls this method once
        // per source band and the output has to continue where the last call stopped.
        c.destinationRect.top = static_cast<int16_t>(destinationRow + rows);
        // Without a callback the converted band is dropped; a negative answer stops the transfer.
        if (c.callback) {
            const int answer = c.callback(b);
            if (answer < 0)
                return static_cast<int16_t>(answer);
        }
        done += rows;
    }
    return 0;
}

// The transform's scales are 8.8 fixed point held in 16 bits, so one pass
// enlarges at most this much (128 times, with the transform's own step up
// of unturned scales).
constexpr int kLargestTransformScale = INT16_MAX;

// A picture a few pixels small drawn large (a 1 x 1 image filling a
// 128-pixel preview) asks for 128 times and more, which one transform
// cannot take. The source is first enlarged a whole number of times, each
// pixel repeated, into a second scratch image that the transform then
// takes the rest of the way. 0 with `from`, `source`, `xScale` and `yScale`
// set for the final pass, or the failure.
int16_t EnlargeTinySource(TransferContext& c, uint8_t mask, int16_t* from, ShortRect* source, int* xScale,
                          int* yScale, int16_t* step)
{
    // The factor is rounded up so that the remainder fits the limit. One pixel drawn 128 wide has
    // scale 32768, which gives kx = 2 and leaves 16384 for the final pass; an axis already within
    // the limit gets factor 1.
    const int kx = (c.xScale + kLargestTransformScale - 1) / kLargestTransformScale;
    const int ky = (c.yScale + kLargestTransformScale - 1) / kLargestTransformScale;
    const int width = c.sourceWidth * kx, height = c.sourceHeight * ky;
    *step = CreateScratchTmmImage(static_cast<int16_t>(width), static_cast<int16_t>(height), c.sourceDepth, true);
    if (*step <= 0)
        return kStatusOutOfMemory;
    const ShortRect whole(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    SetTransformInterpolation(1);
    // The centre is given in eighths of a pixel, so half the width is width x 4. The scales here
    // are whole multiples of 256.
    const int16_t status = TransformTmmRegion(c.sourceImage, mask, *step, mask, 0, &c.sourceRect, &whole, &whole,
                                              EighthsPoint(width * 4, height * 4), kx * 256, ky * 256, 0, 0);
    if (status < 0)
        return status;
    *from = *step;
    *source = whole;
    *xScale = c.xScale / kx;
    *yScale = c.yScale / ky;
    return 0;
}

// Draws the source at its new size into the scratch image, then sends that image through the bands
// from row 0.
int16_t ScaleThroughTransform(TransferContext& c)
{
    const ShortRect target(0, 0, static_cast<int16_t>(c.destinationWidth), static_cast<int16_t>(c.destinationHeight));
    const EighthsPoint centre(c.destinationWidth * 4, c.destinationHeight * 4);
    uint8_t mask = c.sourceMask;
    // The scratch image has all four channels, so the transform must fill all of them even though
    // the bands will later read the pixels as RGB. Mask 0x87 becomes 0x8F, with the upper bits
    // kept.
    if (c.sourceDepth == 32 && (mask & 0x0F) == 0x07)
        mask = static_cast<uint8_t>((mask & ~0x0F) | 0x0F);
    Progress(1, 0);
    int16_t from = c.sourceImage;
    ShortRect source = c.sourceRect;
    int xScale = c.xScale, yScale = c.yScale;
    int16_t step = 0;
    int16_t status = 0;
    if (xScale > kLargestTransformScale || yScale > kLargestTransformScale)
        status = EnlargeTinySource(c, mask, &from, &source, &xScale, &yScale, &step);
    if (status >= 0) {
        // Indices must not be averaged: the mean of two palette positions names an unrelated
        // colour. They therefore use mode 1, the one that repeats pixels, and other sources use
        // mode 2.
        SetTransformInterpolation(c.sourceIndexed ? 1 : 2);
        status = TransformTmmRegion(from, mask, c.scratchImage, mask, 0, &source, &target, &target, centre, xScale,
                                    yScale, 0, 0);
    }
    // The intermediate image is dropped whether or not the transform succeeded. It is not positive
    // when it was not needed or could not be created.
    if (step > 0)
        TmmDeleteImage(step);
    // A failed or cancelled pass is never reported as a finished transfer.
    if (status < 0)
        return status;
    const int16_t bands = ProcessTransferBands(c, c.scratchImage, 0, c.destinationHeight);
    return bands < 0 ? bands : 0;
}

uint8_t MaskForDepth(int depth) { return depth == 24 ? 0x07 : (depth == 32 ? 0x0F : 0x01); }

// Sizes the buffer, starts the optional passes and runs the bands along the scaled or the direct
// path. Once a reduction has begun, failures leave the loop instead of returning, so that the
// closing steps at the end still run.
int16_t RunTransfer(TransferContext& c, uint32_t flags, uint8_t channelMask)
{
    const bool eitherBilevel = c.sourceDepth == 1 || c.destinationDepth == 1;
    int bytesPerPixel = std::popcount(static_cast<unsigned>(PlanesToRead(channelMask)));
    // The widest form a pixel takes during the conversion: four channels and a mask make 5 bytes,
    // three channels and a mask make 4.
    if (c.converting && (c.sourceDepth == 32 || c.destinationDepth == 32))
        bytesPerPixel = 5;
    else if (c.converting && (c.sourceDepth == 24 || c.destinationDepth == 24))
        bytesPerPixel = 4;
    // The mask plane is read for compositing even if the channel mask does not ask for it.
    if (flags & kTransferCompositeMask)
        ++bytesPerPixel;
    // An empty channel mask would otherwise lead to a division by zero below.
    bytesPerPixel = std::max(bytesPerPixel, 1);
    uint32_t memory = eitherBilevel ? 65535u / 2 : 65535u;
    // Rows are converted in place at the widest layout, so the buffer holds
    // at least one whole row of it (a wide 1-bit image made RGB).
    const uint32_t widestRow = static_cast<uint32_t>(std::max({c.sourceWidth, c.destinationWidth, 1})) *
                               static_cast<uint32_t>(bytesPerPixel);
    // At 4 bytes per pixel, 65535 bytes hold 16383 pixels, or 16 rows of a 1000-pixel image. A row
    // of 20000 pixels needs 80000 bytes, so the buffer grows to hold it.
    memory = std::max(memory, widestRow);
    c.budget = static_cast<int>(memory / bytesPerPixel);

    ScopedTmmRegionBuffer buffer(c.sourceImage, memory, kRegionStoredLayout);
    if (!buffer)
        return kStatusOutOfMemory;
    c.buffer = buffer.get();
    int16_t status = 0;
    bool reductionStarted = false;
    if (flags & kTransferReductionFlags) {
        status = BeginColorReduction(flags, (flags & kTransferReduceTo24) ? 24 : 8, c.destinationWidth);
        if (status != 0)
            return status;
        // Set after a successful start, so the end call below is made just when there is a
        // reduction to end.
        reductionStarted = true;
        c.reductionActive = true;
    }
    if (c.adaptive)
        BeginAdaptiveBitmap(flags);

    if (c.scaling || c.adaptive) {
        status = ScaleThroughTransform(c);
    } else {
        int rowsPerBand = c.budget / std::max(1, c.sourceWidth);
        // Shorter bands for shallow sources going to a palette. The division can give 0, which the
        // next step lifts back to one row.
        if (c.sourceDepth <= 8 && c.destinationIndexed)
            rowsPerBand /= 3;
        rowsPerBand = std::max(rowsPerBand, 1);
        int lastPercent = -1;
        for (int done = 0; done < c.sourceHeight && status >= 0;) {
            // Messages are pumped before each band, so a cancel takes effect between bands and
            // never in the middle of one.
            if (Pump() == kStatusAlreadyReported) {
                status = kStatusAlreadyReported;
                break;
            }
            const int rows = std::min(rowsPerBand, c.sourceHeight - done);
            status = ProcessTransferBands(c, c.sourceImage, c.sourceRect.top, rows);
            if (status < 0)
                break;
            done += rows;
            const int percent = static_cast<int>(static_cast<int64_t>(done) * 100 / c.sourceHeight);
            // Progress is reported when the whole percentage changes, not for each band of a tall
            // image.
            if (percent != lastPercent) {
                Progress(2, percent);
                lastPercent = percent;
            }
            // The next call takes its start row from here, so this must move on by exactly the
            // rows just processed.
            c.sourceRect.top = static_cast<int16_t>(c.sourceRect.top + rows);
        }
    }
    Progress(2, 100);
    // The context outlives the buffer, so its pointer is cleared as soon as the buffer is closed.
    buffer.Close();
    c.buffer = nullptr;
    if (reductionStarted)
        EndColorReduction();
    return status;
}

} // namespace

// Translates the progress window's answer of 1 into the status RunTransfer looks for when it stops
// between bands.
int PumpTransferMessages() { return PumpProgressMessages() == 1 ? kStatusAlreadyReported : 0; }

void ReportTransferProgress(int mode, int percent)
{
    UpdateProgress(static_cast<int16_t>(mode), static_cast<int16_t>(percent));
}

void SetTransferProgress(const TransferProgress& progress) { g_progress = progress; }

// Answers a copy, so a caller can keep it, install other callbacks and put the old ones back
// later.
TransferProgress GetTransferProgress() { return g_progress; }
void SetTransferBackgroundColor(uint8_t red, uint8_t green, uint8_t blue)
{
    g_background[0] = red;
    g_background[1] = green;
    g_background[2] = blue;
}

// Checks the input, fills the context and runs the transfer. The finished pixels leave through the
// callback alone: nothing here writes to the destination image. Missing arguments or an empty size
// answer -1.
int16_t TransferPixels(const ImagePlaneDescriptor* source, const ShortRect* sourceRect,
                       const ImagePlaneDescriptor* destination, uint32_t flags, uint8_t channelMask, int keepAspect,
                       TransferRowCallback callback, void* reductionData, const uint8_t* sourcePalette,
                       const uint8_t* destinationPalette)
{
    if (!source || !sourceRect || !destination)
        return -1;
    // Allocated without exceptions, so lack of memory comes back as a status like the other
    // failures.
    std::unique_ptr<TransferContext> context(new (std::nothrow) TransferContext);
    if (!context)
        return kStatusOutOfMemory;
    TransferContext& c = *context;
    c.sourceRect = *sourceRect;
    c.sourceWidth = sourceRect->right - sourceRect->left;
    c.sourceHeight = sourceRect->bottom - sourceRect->top;
    if (c.sourceWidth <= 0 || c.sourceHeight <= 0 || destination->width <= 0 || destination->height <= 0)
        return -1;
    c.sourceDepth = source->depth;
    c.destinationDepth = destination->depth;
    c.destinationWidth = destination->width;
    c.destinationHeight = destination->height;
    // Of this rectangle the bands use just the top, as the next output row, so it starts at 0.
    c.destinationRect = ShortRect(0, 0, destination->width, 0);
    c.sourceImage = source->tmmImage;
    c.destinationImage = destination->tmmImage;
    c.flags = flags;
    c.callback = callback;
    c.keepAspect = keepAspect != 0;
    c.reductionData = reductionData;
    // Taken from the descriptors now, because the depth in the context may be replaced below.
    c.sourceIndexed = source->type == 2 && source->depth == 8;
    c.destinationIndexed = destination->type == 2 && destination->depth == 8;
    c.sourcePalette = sourcePalette;
    c.destinationPalette = destinationPalette;
    // Either palette stands in for a missing one on the other side. With neither, the source side
    // falls back to the grey ramp.
    if (c.sourceIndexed && !c.sourcePalette)
        c.sourcePalette = destinationPalette;
    if (c.destinationIndexed && !c.destinationPalette)
        c.destinationPalette = sourcePalette;
    c.destinationKind = (destination->type == 8 || destination->type == 9) ? destination->type : 0;
    c.adaptive = (flags & kTransferAdaptiveBitmap) != 0;

    // One plane alone, a colour channel or one of the separate planes (a
    // separate plane saved as a grey page), moves as it is stored.
    const bool singleChannel = std::popcount(static_cast<unsigned>(channelMask & 0x7F)) == 1;
    // Making the depths equal is what switches conversion off. Channel 0x02 of a 24-bit image sent
    // to an 8-bit grey one is then treated as an 8-bit source, and its bytes move unchanged.
    if ((singleChannel && flags == 0) || c.sourceDepth == c.destinationDepth) {
        c.sourceMask = c.destinationMask = channelMask;
        c.sourceDepth = c.destinationDepth;
    } else {
        const uint8_t maskBit = channelMask & 0x80;
        c.sourceMask = static_cast<uint8_t>(MaskForDepth(c.sourceDepth) | maskBit);
        c.destinationMask = static_cast<uint8_t>(MaskForDepth(c.destinationDepth) | maskBit);
    }
    // The mask has to be read to composite with it, whether or not the destination keeps one.
    if (flags & kTransferCompositeMask)
        c.sourceMask |= 0x80;
    // Four-channel pixels reach the converters as RGB.
    if (c.sourceDepth == 32 && c.destinationDepth != 32) {
        // Mask 0x8F becomes 0x87: the four channel bits shrink to three and the mask bit survives.
        c.sourceMask = static_cast<uint8_t>((c.sourceMask & ~0x0F) | 0x07);
        c.readView = kRegionRgbView;
    }

    c.scaling = c.destinationWidth != c.sourceWidth || c.destinationHeight != c.sourceHeight;
    // Equal depths of 8 can still need a conversion, since a byte may be a grey value on one side
    // and a palette index on the other.
    c.converting = c.sourceDepth != c.destinationDepth ||
                   (c.sourceDepth == 8 && c.destinationDepth == 8 && (c.sourceIndexed || c.destinationIndexed));
    // The division truncates: 300 columns drawn at 150 give 128, drawn at 100 they give 85.
    c.xScale = c.destinationWidth * 256 / c.sourceWidth;
    c.yScale = c.destinationHeight * 256 / c.sourceHeight;
    // The smaller scale is used for both axes so the picture fits. A 200 x 100 source in a 100 x
    // 100 target has scales 128 and 256 and is drawn at 128, filling 100 x 50.
    if (c.keepAspect)
        c.xScale = c.yScale = std::min(c.xScale, c.yScale);

    if (c.scaling || c.adaptive) {
        int16_t width = static_cast<int16_t>(c.destinationWidth), height = static_cast<int16_t>(c.destinationHeight);
        if (c.adaptive) {
            // Whole 128-pixel tiles for the adaptive pass.
            width = static_cast<int16_t>((c.destinationWidth + 127) / 128 * 128);
            height = static_cast<int16_t>((c.destinationHeight + 127) / 128 * 128);
        }
        c.scratchImage = CreateScratchTmmImage(width, height, c.sourceDepth, true);
        if (c.scratchImage <= 0)
            return kStatusOutOfMemory;
    }
    const int16_t status = RunTransfer(c, flags, channelMask);
    // The scratch image is finished with once the bands have run, so it is deleted whatever the
    // status.
    if (c.scratchImage > 0)
        TmmDeleteImage(c.scratchImage);
    return status;
}


// ---- Band converters -----------------------------------------------------------

void ConvertRgbToGreyInPlace(uint8_t* data, int count, bool withMask)
{
    // The output is narrower, so walking forwards never overwrites a pixel not yet read. Within a
    // pixel the inputs are loaded before anything is stored, because the first pixels overlap
    // their own output.
    const int in = withMask ? 4 : 3, out = withMask ? 2 : 1;
    const uint8_t* s = data;
    uint8_t* d = data;
    for (int i = 0; i < count; ++i, s += in, d += out) {
        if (withMask) {
            const uint8_t m = s[0];
            const uint8_t g = Grey(s[1], s[2], s[3]);
            d[0] = m;
            d[1] = g;
        } else {
            d[0] = Grey(s[0], s[1], s[2]);
        }
    }
}

void ExpandGreyToRgbInPlace(uint8_t* data, int count, bool withMask)
{
    const int in = withMask ? 2 : 1, out = withMask ? 4 : 3;
    // From the last pixel down, since the output is wider. Two pixels without mask: pixel 1 moves
    // from byte 1 to bytes 3 to 5, then pixel 0 fills bytes 0 to 2; forwards, pixel 0 would have
    // destroyed pixel 1.
    for (int i = count - 1; i >= 0; --i) {
        const uint8_t* s = data + static_cast<size_t>(i) * in;
        uint8_t* d = data + static_cast<size_t>(i) * out;
        const uint8_t m = withMask ? s[0] : 0;
        const uint8_t g = s[in - 1];
        d[out - 1] = d[out - 2] = d[out - 3] = g;
        if (withMask)
            d[0] = m;
    }
}

void ConvertIndexedToGreyInPlace(uint8_t* data, int count, bool withMask, const uint8_t* palette)
{
    palette = PaletteOr(palette);
    // Both forms are one byte per pixel, so the lookup happens on the spot and mask bytes are
    // stepped over.
    const int step = withMask ? 2 : 1;
    uint8_t* p = data + (withMask ? 1 : 0);
    for (int i = 0; i < count; ++i, p += step) {
        const uint8_t* e = palette + *p * 4;
        *p = Grey(e[0], e[1], e[2]);
    }
}

void ConvertIndexedToRgbInPlace(uint8_t* data, int count, bool withMask, const uint8_t* palette)
{
    palette = PaletteOr(palette);
    const int in = withMask ? 2 : 1, out = withMask ? 4 : 3;
    // Backwards for the same reason as the grey expansion: three bytes replace each index.
    for (int i = count - 1; i >= 0; --i) {
        const uint8_t* s = data + static_cast<size_t>(i) * in;
        uint8_t* d = data + static_cast<size_t>(i) * out;
        const uint8_t m = withMask ? s[0] : 0;
        const uint8_t* e = palette + s[in - 1] * 4;
        const uint8_t r = e[0], g = e[1], b = e[2];
        d[out - 3] = r;
        d[out - 2] = g;
        d[out - 1] = b;
        if (withMask)
            d[0] = m;
    }
}

void ConvertRgbToCmykInPlace(uint8_t* data, int count, bool withMask)
{
    // Without the mask the run goes in one call, backwards so that no wider
    // pixel lands on one not yet read.
    if (!withMask) {
        if (count > 0)
            ConvertRgbPixelsToCmyk(data + static_cast<size_t>(count - 1) * 3, -3,
                                   data + static_cast<size_t>(count - 1) * 4, -4, count);
        return;
    }
    const int in = withMask ? 4 : 3, out = withMask ? 5 : 4, lead = withMask ? 1 : 0;
    for (int i = count - 1; i >= 0; --i) {
        const uint8_t* s = data + static_cast<size_t>(i) * in;
        uint8_t* d = data + static_cast<size_t>(i) * out;
        // With masks the output is not a plain run of four-byte pixels, so each one is converted
        // on its own. The colour is copied out first because the pixels near the start are written
        // over their own input.
        const uint8_t rgb[3] = {s[lead], s[lead + 1], s[lead + 2]};
        const uint8_t m = s[0];
        ConvertRgbPixelsToCmyk(rgb, 3, d + lead, 4, 1);
        if (withMask)
            d[0] = m;
    }
}

void ConvertGreyToCmykInPlace(uint8_t* data, int count, bool withMask)
{
    const int in = withMask ? 2 : 1, out = withMask ? 5 : 4, lead = withMask ? 1 : 0;
    for (int i = count - 1; i >= 0; --i) {
        const uint8_t* s = data + static_cast<size_t>(i) * in;
        uint8_t* d = data + static_cast<size_t>(i) * out;
        const uint8_t m = s[0], g = s[lead];
        // Grey goes through the RGB converter as an equal triple, so it gets the same inks as that
        // grey in an RGB image.
        const uint8_t rgb[3] = {g, g, g};
        ConvertRgbPixelsToCmyk(rgb, 3, d + lead, 4, 1);
        if (withMask)
            d[0] = m;
    }
}

void ConvertIndexedToCmykInPlace(uint8_t* data, int count, bool withMask, const uint8_t* palette)
{
    palette = PaletteOr(palette);
    const int in = withMask ? 2 : 1, out = withMask ? 5 : 4, lead = withMask ? 1 : 0;
    for (int i = count - 1; i >= 0; --i) {
        const uint8_t* s = data + static_cast<size_t>(i) * in;
        uint8_t* d = data + static_cast<size_t>(i) * out;
        const uint8_t m = s[0];
        // Each index becomes its palette colour first and then takes the RGB route to four inks.
        const uint8_t* e = palette + s[lead] * 4;
        const uint8_t rgb[3] = {e[0], e[1], e[2]};
        ConvertRgbPixelsToCmyk(rgb, 3, d + lead, 4, 1);
        if (withMask)
            d[0] = m;
    }
}

void ThresholdRgbToBitmap(uint8_t* data, int count, bool withMask)
{
    const int in = withMask ? 4 : 3, out = withMask ? 2 : 1;
    const uint8_t* s = data;
    uint8_t* d = data;
    for (int i = 0; i < count; ++i, s += in, d += out) {
        const uint8_t m = s[0];
        // Counting back from the end of the pixel finds the colour with or without a mask in
        // front. A grey of 127 turns black, 128 white.
        const uint8_t v = Grey(s[in - 3], s[in - 2], s[in - 1]) >= 128 ? 255 : 0;
        if (withMask)
            d[0] = m;
        d[out - 1] = v;
    }
}

void ThresholdIndexedToBitmap(uint8_t* data, int count, bool withMask, const uint8_t* palette)
{
    palette = PaletteOr(palette);
    const int step = withMask ? 2 : 1;
    uint8_t* p = data + (withMask ? 1 : 0);
    for (int i = 0; i < count; ++i, p += step) {
        const uint8_t* e = palette + *p * 4;
        *p = Grey(e[0], e[1], e[2]) >= 128 ? 255 : 0;
    }
}

void ThresholdGreyToBitmap(uint8_t* data, int count, bool withMask)
{
    const int step = withMask ? 2 : 1;
    uint8_t* p = data + (withMask ? 1 : 0);
    for (int i = 0; i < count; ++i, p += step)
        *p = *p > 128 ? 255 : 0;
}

void DitherRgbToBitmap(uint8_t* data, int width, int rows, int firstRow, bool withMask)
{
    // Leaves packed grey at the front of the buffer, which is the layout the second step expects.
    ConvertRgbToGreyInPlace(data, width * rows, withMask);
    DitherGreyToBitmap(data, width, rows, firstRow, withMask);
}

void DitherIndexedToBitmap(uint8_t* data, int width, int rows, int firstRow, bool withMask, const uint8_t* palette)
{
    ConvertIndexedToGreyInPlace(data, width * rows, withMask, palette);
    DitherGreyToBitmap(data, width, rows, firstRow, withMask);
}

void DitherGreyToBitmap(uint8_t* data, int width, int rows, int firstRow, bool withMask)
{
    const int step = withMask ? 2 : 1;
    uint8_t* p = data + (withMask ? 1 : 0);
    for (int y = 0; y < rows; ++y) {
        // The matrix row follows the image row, so separate bands join without a seam: a band
        // starting at row 5 begins with matrix row 1. In matrix row 0, grey 100 is level 6 and
        // gives white, black, white, black against 1, 9, 3, 11.
        const uint8_t* d = kDither[(firstRow + y) & 3];
        // The pointer runs on from row to row, so the rows must be packed without padding.
        for (int x = 0; x < width; ++x, p += step)
            *p = DitherLevel(*p) >= d[x & 3] ? 255 : 0;
    }
}

void KeepBandAsIs(uint8_t*, int, bool) {}

void PosterizeGreyTo16Levels(uint8_t* data, int count, bool withMask)
{
    const int step = withMask ? 2 : 1;
    uint8_t* p = data + (withMask ? 1 : 0);
    // Multiplying the 16 steps by 17 spreads them over the full range: 200 becomes 12 x 17 = 204,
    // and 0 and 255 stay put.
    for (int i = 0; i < count; ++i, p += step)
        *p = static_cast<uint8_t>(*p / 16 * 17);
}

void QuantizeRgbTo5Bits(uint8_t* data, int count, int channels, bool withMask)
{
    const int step = channels + (withMask ? 1 : 0);
    uint8_t* p = data + (withMask ? 1 : 0);
    // The top three bits are repeated in the freed low bits so that the range still ends at 255:
    // 200 becomes 200 | 6 = 206.
    for (int i = 0; i < count; ++i, p += step)
        for (int k = 0; k < channels; ++k)
            p[k] = static_cast<uint8_t>((p[k] & 0xF8) | (p[k] >> 5));
}

void CompositeRgbOverBackground(uint8_t* data, int count, const uint8_t background[3])
{
    const uint8_t* s = data;
    uint8_t* d = data;
    for (int i = 0; i < count; ++i, s += 4, d += 3) {
        // Four bytes shrink to three, going forwards. Mask and colours are loaded first because
        // the output of the first pixel lands on its own input. With mask 128, a value of 100 over
        // a background of 200 gives 150.
        const int m = s[0];
        const uint8_t r = s[1], g = s[2], b = s[3];
        d[0] = static_cast<uint8_t>(((256 - m) * background[0] + m * r) >> 8);
        d[1] = static_cast<uint8_t>(((256 - m) * background[1] + m * g) >> 8);
        d[2] = static_cast<uint8_t>(((256 - m) * background[2] + m * b) >> 8);
    }
}

void CompositeGreyOverBackground(uint8_t* data, int count, const uint8_t background[3])
{
    // The background is reduced to grey once, and each pixel is blended with that single value.
    const int grey = Grey(background[0], background[1], background[2]);
    const uint8_t* s = data;
    for (int i = 0; i < count; ++i, s += 2) {
        const int m = s[0];
        data[i] = static_cast<uint8_t>(((256 - m) * grey + m * s[1]) >> 8);
    }
}

void CompositeIndexedOverBackground(uint8_t* data, int count, const uint8_t background[3], const uint8_t* palette)
{
    palette = PaletteOr(palette);
    // Indices cannot be blended, so the palette entry closest to the background stands in for it.
    // Among equally close entries the lowest index wins, and an exact match ends the search.
    int nearest = 0;
    int best = 1 << 30;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* e = palette + i * 4;
        const int dr = e[0] - background[0], dg = e[1] - background[1], db = e[2] - background[2];
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < best) {
            best = distance;
            nearest = i;
            if (distance == 0)
                break;
        }
    }
    const uint8_t* s = data;
    // A pixel keeps its index just at full mask 255; any partial mask turns it into background.
    for (int i = 0; i < count; ++i, s += 2)
        data[i] = s[0] == 255 ? s[1] : static_cast<uint8_t>(nearest);
}

// ---- Row converters -----------------------------------------------------------------

void ConvertRgbRowToGrey(uint8_t* dest, const uint8_t* source, int n)
{
    // Groups of eight, then the rest one by one with the same formula: 19 pixels are two groups
    // and three singles. Going forwards lets dest be the source row.
    int i = 0;
    for (; i + 8 <= n; i += 8, source += 24, dest += 8)
        for (int k = 0; k < 8; ++k)
            dest[k] = Grey(source[k * 3], source[k * 3 + 1], source[k * 3 + 2]);
    for (; i < n; ++i, source += 3)
        *dest++ = Grey(source[0], source[1], source[2]);
}

void ConvertGreyRowToRgb(uint8_t* dest, const uint8_t* source, int n)
{
    // From the end backwards, so that a grey row can widen in its own place.
    for (int i = n - 1; i >= 0; --i) {
        const uint8_t g = source[i];
        dest[i * 3] = dest[i * 3 + 1] = dest[i * 3 + 2] = g;
    }
}

void ConvertCmykRowToGrey(uint8_t* dest, uint8_t* source, int n)
{
    // Four bytes in, three out, walking forwards: the row becomes RGB in place.
    for (int i = 0; i < n; ++i) {
        // Copied out first, since the first pixel's RGB is written over its own inks. The source
        // row is used up by this and holds RGB afterwards.
        const uint8_t cmyk[4] = {source[i * 4], source[i * 4 + 1], source[i * 4 + 2], source[i * 4 + 3]};
        ConvertCmykPixelsToRgb(cmyk, 4, source + i * 3, 3, 1);
    }
    ConvertRgbRowToGrey(dest, source, n);
}

void ConvertGreyRowToCmyk(uint8_t* dest, const uint8_t* source, int n)
{
    // Goes through RGB within dest, which needs room for 4 x n bytes. The second call widens those
    // triples in place.
    ConvertGreyRowToRgb(dest, source, n);
    ConvertRgbRowToCmyk(dest, dest, n);
}

void ConvertCmykRowToRgb(uint8_t* dest, const uint8_t* source, int n)
{
    ConvertCmykPixelsToRgb(source, 4, dest, 3, n);
}

void ConvertRgbRowToCmyk(uint8_t* dest, const uint8_t* source, int n)
{
    // Backwards: the row may widen in place.
    if (n > 0)
        ConvertRgbPixelsToCmyk(source + static_cast<size_t>(n - 1) * 3, -3, dest + static_cast<size_t>(n - 1) * 4, -4,
                               n);
}

void InvertRow(uint8_t* row, int n)
{
    // The complement equals 255 minus the value, so inverting a row twice restores it.
    int i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            row[i + k] = static_cast<uint8_t>(~row[i + k]);
    for (; i < n; ++i)
        row[i] = static_cast<uint8_t>(~row[i]);
}
