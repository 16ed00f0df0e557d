/*
 * Turns blocks of grey rows into black and white, or of 24-bit rows into palette indexes, in
 * place; a separate part halftones tiled grey images. BeginReduction picks a method from the flags
 * and allocates what it needs in g_state, ReduceRows runs the optional tone curve and sends each
 * row to the kernel for that method, and EndReduction frees the buffers. Settings reach the
 * kernels through the shared g_ditherState, so one reduction runs at a time, and rows must come
 * top to bottom for the carried errors to fit. The halftone keeps just its cluster length and
 * curve between calls.
 */
#include "operations/modes/ColorReduction.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/convert/DitherStages.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/tmm/Tmm.h"
#include "model/ToneCurveTable.h"
#include "platform/win/Memory.h"
#include "services/Status.h"

using namespace color_reduction;

namespace {

// Diffusion lies outside 0 to 4 because GreyMethod uses those numbers for the grey kernels; 3 and
// 4 have the meanings below only at depth 24.
constexpr int kMethodDiffusion = -1;
constexpr int kMethodOrdered = 3;
constexpr int kMethodLookUp = 4;

// The one reduction in progress. Both blocks stay locked from allocation to release, so the raw
// pointers beside the handles hold until FreeErrors or FreeScale clears them.
struct ReductionState {
    uint32_t flags = 0;
    int depth = 8;
    int width = 0;
    int method = kMethodLookUp;
    int32_t currentRow = 0;
    HGLOBAL errorBlock = nullptr;
    uint8_t* errors = nullptr;
    int errorWidth = 0; // pixels the error rows were made for
    HLOCAL scaleBlock = nullptr;
    uint8_t* scale = nullptr;
    std::vector<uint8_t> masks; // a row's mask bytes while its indexes overwrite them
};
ReductionState g_state;

// May be called twice or without a block: the handle is tested first and cleared afterwards.
void FreeErrors()
{
    if (g_state.errorBlock != nullptr) {
        GlobalUnlock(g_state.errorBlock);
        GlobalFree(g_state.errorBlock);
    }
    g_state.errorBlock = nullptr;
    g_state.errors = nullptr;
    g_state.errorWidth = 0;
}

void FreeScale()
{
    if (g_state.scaleBlock != nullptr) {
        LocalUnlock(g_state.scaleBlock);
        LocalFree(g_state.scaleBlock);
    }
    g_state.scaleBlock = nullptr;
    g_state.scale = nullptr;
}

// Error rows for `width` pixels: grey two rows of width + 2 words, colour
// two rows of width + 2 RGB cells. False without memory.
bool MakeErrors(int width)
{
    FreeErrors();
    const bool grey = g_state.depth == 8;
    // Each row has a spare cell at either end, beside the first and the last pixel: 100 pixels
    // take 408 bytes in grey and 612 in colour.
    const size_t bytes = grey ? 4 * static_cast<size_t>(width) + 8 : 6 * static_cast<size_t>(width) + 12;
    g_state.errorBlock = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (g_state.errorBlock == nullptr)
        return false;
    g_state.errors = static_cast<uint8_t*>(GlobalLock(g_state.errorBlock));
    if (g_state.errors == nullptr) {
        FreeErrors();
        return false;
    }
    // The errors are unsigned with an offset, so a fresh row is filled with the bias, or with 128
    // for colour bytes, and not with zeros.
    if (grey) {
        auto* words = reinterpret_cast<uint16_t*>(g_state.errors);
        std::fill(words, words + bytes / 2, kGreyErrorBias);
    } else {
        std::memset(g_state.errors, 128, bytes);
    }
    g_state.errorWidth = width;
    return true;
}

// The tests run in order of precedence: flags with both 0x20 and 0x40 give 0. The answer goes to
// OrderedRowBilevel unchanged.
int GreyMethod(uint32_t flags)
{
    if (flags & 0x20)
        return 0;
    if (flags & 0x40)
        return 1;
    if (flags & 0x80)
        return 2;
    if (flags & 0x08)
        return 3;
    return 4;
}

// The tone curve over the colour bytes of a block, mask bytes left alone.
void ApplyToneCurveToBlock(uint8_t* rows, int count, int width, bool withMask)
{
    const int channels = g_state.depth == 24 ? 3 : 1;
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(count);
    if (!withMask) {
        uint8_t* p = rows;
        for (size_t left = pixels * channels; left > 0;) {
            // The table call takes a 32-bit count, so a large block goes through in parts of at
            // most 0x40000000 bytes.
            const auto part = static_cast<uint32_t>(std::min<size_t>(left, 0x40000000u));
            ApplyToneCurveTable(p, part);
            p += part;
            left -= part;
        }
        return;
    }
    // A pixel with its mask is 2 bytes in grey and 4 in colour; the curve gets the bytes after the
    // first.
    const int step = channels + 1;
    for (size_t i = 0; i < pixels; ++i)
        ApplyToneCurveTable(rows + i * step + 1, static_cast<uint32_t>(channels));
}

void ReverseGreyRow(uint8_t* row, int width, bool withMask)
{
    if (!withMask) {
        std::reverse(row, row + width);
        return;
    }
    // Pixels move as pairs so that each value keeps its mask; the middle pixel of an odd width
    // stays put.
    for (int i = 0, j = width - 1; i < j; ++i, --j) {
        std::swap(row[2 * i], row[2 * j]);
        std::swap(row[2 * i + 1], row[2 * j + 1]);
    }
}

void DiffuseGreyRow(uint8_t* row, int width, bool withMask)
{
    DitherState& state = g_ditherState;
    state.width = static_cast<int16_t>(width);
    state.serpentine = 1;
    state.thresholdPercent = 50;
    state.noiseAmount = 50;
    auto* words = reinterpret_cast<uint16_t*>(g_state.errors);
    state.currentWords = words + 1;
    // The second row is found by the width the block was made for, since narrower rows reuse the
    // same block: made for 100 pixels, that row starts at word 102 and its first pixel is at 103.
    state.nextWords = words + g_state.errorWidth + 3;
    DiffuseGreyRowInPlace(row + (withMask ? 1 : 0), withMask ? 2 : 1);
}

// Floyd-Steinberg of one colour row against the palette, left to right.
void DiffuseColourRow(const uint8_t* in, uint8_t* out, int width, bool withMask, const uint8_t* inverseMap,
                      const uint8_t* triples, int colourCount)
{
    DitherState& state = g_ditherState;
    state.width = static_cast<int16_t>(width);
    state.serpentine = 0;
    state.thresholdPercent = 50;
    state.noiseAmount = 50;
    uint8_t* current = g_state.errors + 3;
    // The layout of the grey rows in 3-byte cells: for 100 pixels the first pixel of the second
    // row is at byte 3 x 102 + 3 = 309.
    uint8_t* next = g_state.errors + 3 * g_state.errorWidth + 9;
    state.currentBytes = current;
    state.nextBytes = next;
    const int inStep = withMask ? 4 : 3;
    uint8_t* masks = g_state.masks.data();
    for (int i = 0; i < width; ++i, in += inStep) {
        const uint8_t* rgb = in + (withMask ? 1 : 0);
        if (withMask)
            masks[i] = in[0];
        for (int c = 0; c < 3; ++c) {
            // Adds the error carried down to this pixel, 128 standing for none: 200 with 138 gives
            // 210, while 250 with 138 is held at 255. The sums go to `current`, so the whole input
            // row has been read before an index is written over it.
            const int v = rgb[c] + next[3 * i + c] - 128;
            current[3 * i + c] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
    }
    // The carried errors are spent now. The reset has to come before the kernel runs, which
    // collects the errors for the following row here.
    std::memset(next, 128, 3 * static_cast<size_t>(width));
    DiffuseRowToPalette(current, out + (withMask ? 1 : 0), inverseMap, triples, colourCount, withMask ? 2 : 1);
    if (withMask)
        for (int i = 0; i < width; ++i)
            out[2 * i] = masks[i];
}

void LookUpColourRow(uint8_t* in, uint8_t* out, int width, bool withMask, const uint8_t* inverseMap)
{
    g_ditherState.width = static_cast<int16_t>(width);
    const int skip = withMask ? 1 : 0;
    if (inverseMap != nullptr) {
        NearestRowToPalette(in + skip, out + skip, inverseMap, withMask ? 4 : 3, withMask ? 2 : 1, withMask);
        return;
    }
    // No map: the red value stands for the index.
    for (int i = 0; i < width; ++i, in += 3 + skip, out += 1 + skip) {
        // Both bytes are read before either is written, because the output shares the block with
        // the input.
        const uint8_t mask = in[0];
        const uint8_t red = in[skip];
        if (withMask)
            out[0] = mask;
        out[skip] = red;
    }
}

} // namespace

int16_t BeginReduction(uint32_t flags, int depth, int width)
{
    // Releases the buffers of a reduction that was not ended, which would otherwise leak when the
    // handles are replaced.
    EndReduction();
    g_state.flags = flags;
    g_state.depth = depth == 24 ? 24 : 8;
    // The kernels take the width as a 16-bit number, hence the upper limit.
    g_state.width = std::clamp(width, 0, 32767);
    g_state.currentRow = 0;
    if (g_state.depth == 8) {
        if (flags & kGreyDiffusion) {
            g_state.method = kMethodDiffusion;
            return MakeErrors(g_state.width) ? int16_t{0} : kStatusOutOfMemory;
        }
        g_state.method = GreyMethod(flags);
        return 0;
    }
    // Diffusion wins when the ordered flag is set as well.
    if (flags & kColourDiffusion) {
        g_state.method = kMethodDiffusion;
        return MakeErrors(g_state.width) ? int16_t{0} : kStatusOutOfMemory;
    }
    g_state.method = (flags & kOrderedDither) ? kMethodOrdered : kMethodLookUp;
    g_state.scaleBlock = LocalAlloc(LMEM_MOVEABLE, 256);
    g_state.scale = g_state.scaleBlock != nullptr ? static_cast<uint8_t*>(LocalLock(g_state.scaleBlock)) : nullptr;
    if (g_state.scale == nullptr) {
        FreeScale();
        return -1;
    }
    const int divisor = (flags & kDivisor1008) ? 1008 : 809;
    // The division truncates: 255 becomes 80 with 809 and 64 with 1008. ReduceRows hands the table
    // to OrderedRowToCube.
    for (int i = 0; i < 256; ++i)
        g_state.scale[i] = static_cast<uint8_t>(i * 256 / divisor);
    return 0;
}

// The tone curve passes over the whole block before the first row is reduced, because the packed
// output then begins to overwrite the input. Null rows, an empty block or no memory for the error
// rows leave the bytes as they were, and the answer is 1 then too.
int ReduceRows(uint8_t* rows, int count, int width, int firstRow, int withMask, const uint8_t* inverseMap,
               const uint8_t* palette)
{
    if (rows == nullptr || count <= 0 || width <= 0)
        return 1;
    const bool mask = withMask != 0;
    const bool colour = g_state.depth == 24;
    // Rows wider than the reduction was made for get error rows of their
    // own width (the carried errors start afresh).
    if (g_state.method == kMethodDiffusion && (g_state.errors == nullptr || width > g_state.errorWidth) &&
        !MakeErrors(width))
        return 1;
    // This buffer only grows and is kept from one reduction to the next.
    if (colour && mask && g_state.masks.size() < static_cast<size_t>(width))
        g_state.masks.resize(static_cast<size_t>(width));
    // The row number goes to the ordered kernels, so their pattern runs on across blocks when
    // firstRow continues from the block before.
    g_state.currentRow = firstRow;
    if (g_state.flags & kToneCurve)
        ApplyToneCurveToBlock(rows, count, width, mask);

    uint8_t triples[256 * 3] = {};
    int colourCount = 0;
    if (colour && g_state.method == kMethodDiffusion && palette != nullptr) {
        // Packs the 4-byte palette entries into triples for the diffusion kernel, dropping the
        // fourth byte.
        for (int i = 0; i < 256; ++i)
            std::memcpy(triples + 3 * i, palette + 4 * i, 3);
        colourCount = 256;
    }
    // Colour rows shrink: 100 pixels with masks are read as 400 bytes and written as 200, so row 3
    // goes from offset 1200 to 600. Going upward from row 0, the output never overtakes rows still
    // to be read. In grey both sizes agree and each row stays where it is.
    const size_t inRow = static_cast<size_t>(width) * ((colour ? 3 : 1) + (mask ? 1 : 0));
    const size_t outRow = static_cast<size_t>(width) * (mask ? 2 : 1);
    const int step = mask ? 2 : 1;
    for (int r = 0; r < count; ++r, ++g_state.currentRow) {
        uint8_t* in = rows + inRow * r;
        uint8_t* out = rows + outRow * r;
        if (!colour) {
            // The reversal comes before the dithering, so the pattern and the errors are laid over
            // the mirrored row.
            if (g_state.flags & kReverseRows)
                ReverseGreyRow(in, width, mask);
            if (g_state.method == kMethodDiffusion) {
                DiffuseGreyRow(in, width, mask);
            } else {
                g_ditherState.width = static_cast<int16_t>(width);
                g_ditherState.rowCounter = g_state.currentRow;
                OrderedRowBilevel(in + (mask ? 1 : 0), g_state.method, step);
            }
            continue;
        }
        switch (g_state.method) {
        case kMethodDiffusion:
            DiffuseColourRow(in, out, width, mask, inverseMap, palette != nullptr ? triples : nullptr, colourCount);
            break;
        case kMethodOrdered: {
            g_ditherState.width = static_cast<int16_t>(width);
            g_ditherState.rowCounter = g_state.currentRow;
            g_ditherState.columnPhase = 0;
            const uint32_t cube = kCubeDither | ((g_state.flags & kSixLevels) ? kCubeSixLevels : 0);
            OrderedRowToCube(in + (mask ? 1 : 0), out + (mask ? 1 : 0), g_state.scale, cube, mask ? 4 : 3, step,
                             mask);
            break;
        }
        default:
            LookUpColourRow(in, out, width, mask, inverseMap);
            break;
        }
    }
    return 1;
}

// Does no harm without a reduction in progress, so BeginReduction can open with it. The flags, the
// method and the mask buffer are left as they are.
int16_t EndReduction()
{
    FreeErrors();
    FreeScale();
    return 0;
}

// ---- Clustered halftone ----------------------------------------------------------

namespace {

constexpr int kTile = 128;
constexpr int kTilePixels = kTile * kTile;
// Holds 6 until SetHalftoneClusterLength is first called. HalftoneGreyBand does not read it but
// takes its length as an argument.
int16_t g_clusterLength = 6;

// Gives the tile offset for each position along the curve. Neighbours on the curve touch in the
// tile, so a cluster is a compact patch and not a long line. The largest offset, 16383, fits the
// 16-bit entries.
struct CurveOrder {
    uint16_t offsets[kTilePixels];
    CurveOrder()
    {
        // The Hilbert curve of order 7, distance to (column, row).
        for (int d = 0; d < kTilePixels; ++d) {
            int x = 0, y = 0, t = d;
            // Each pass takes two bits of the distance, lowest first, as a quadrant; the part
            // built so far is turned or mirrored and then moved there. The walk begins at offsets
            // 0, 128, 129 and 1.
            for (int s = 1; s < kTile; s *= 2) {
                const int rx = 1 & (t / 2);
                const int ry = 1 & (t ^ rx);
                if (ry == 0) {
                    if (rx == 1) {
                        x = s - 1 - x;
                        y = s - 1 - y;
                    }
                    std::swap(x, y);
                }
                x += s * rx;
                y += s * ry;
                t /= 4;
            }
            offsets[d] = static_cast<uint16_t>(y * kTile + x);
        }
    }
};

const CurveOrder& Curve()
{
    // Built at the first call and shared from then on.
    static const CurveOrder order;
    return order;
}

// The carry starts at 0 in each tile, so the result of a tile does not depend on its neighbours.
void HalftoneTile(uint8_t* tile, int clusterLength)
{
    const uint16_t* curve = Curve().offsets;
    if (clusterLength < 1)
        clusterLength = 1;
    int32_t carry = 0;
    for (int p = 0; p < kTilePixels;) {
        // The last cluster may be shorter: with length 7, the 16384 pixels leave 4 over.
        const int length = std::min(clusterLength, kTilePixels - p);
        const uint16_t* cluster = curve + p;
        int32_t sum = carry;
        int brightest = -1, darkest = 256, brightAt = 0, darkAt = 0;
        // Walking backwards with >= and <= lets the earliest pixel on the curve win among equals.
        for (int i = length - 1; i >= 0; --i) {
            const int v = tile[cluster[i]];
            sum += v;
            if (v >= brightest) {
                brightest = v;
                brightAt = i;
            }
            if (v <= darkest) {
                darkest = v;
                darkAt = i;
            }
        }
        // Rounds to the nearest number of white pixels and carries the rest, between -128 and 126:
        // seven pixels of 100 sum to 700, give 3 white and carry -65; seven more then sum to 635,
        // give 2 and carry 125. These bounds keep k within 0 to length.
        const int32_t k = (sum + 128) / 255;
        carry = sum - 255 * k;
        const int contrast = brightest - darkest;
        const int32_t mean = sum / length;
        int runStart = 0, runLength = 0;
        uint8_t run = 255, rest = 0;
        // Solid clusters, flat ones and midtones of modest contrast put their white run at the
        // start of the cluster, without regard to the brightest pixel. With k at 0 or at length
        // the cluster comes out all black or all white.
        if (k <= 0 || k >= length || contrast <= 10 ||
            (contrast <= 40 && length - k >= 2 && k != 1 && mean >= 30 && mean <= 230)) {
            runLength = std::clamp<int32_t>(k, 0, length);
        } else if (k <= length / 2) {
            // At most half white: the run is centred on the brightest pixel and shifted to fit, so
            // 3 white pixels with the brightest at 0 start at 0 and not at -1.
            runLength = k;
            runStart = std::clamp<int>(brightAt - runLength / 2, 0, length - runLength);
        } else {
            // Mostly white: a black run goes around the darkest pixel instead. The last start that
            // fits equals k: with length 7, k 5 and the darkest at 6, pixels 5 and 6 turn black.
            runLength = length - k;
            runStart = std::clamp<int>(darkAt - runLength / 2, 0, static_cast<int>(k));
            run = 0;
            rest = 255;
        }
        for (int i = 0; i < length; ++i)
            tile[cluster[i]] = i >= runStart && i < runStart + runLength ? run : rest;
        p += length;
    }
}

} // namespace

int SetHalftoneClusterLength(uint32_t flags)
{
    g_clusterLength = static_cast<int16_t>((flags & 0x40000) ? 19 : ((flags & 0x20000) ? 11 : 7));
    return 1;
}

int HalftoneClusterLength() { return g_clusterLength; }

const uint16_t* HalftoneCurveOrder() { return Curve().offsets; }

// Each tile is written back before the next is read, so a failure part way leaves the earlier
// tiles halftoned.
int16_t HalftoneGreyBand(int16_t image, int clusterLength, int toneCurve, int top, int left, int bottom, int right)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, kTilePixels);
    uint8_t* tile = block != nullptr ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (tile == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return -20;
    }
    int16_t status = 0;
    // The steps are whole tiles even at the far edges: a band of rows 0 to 200 asks for tiles at 0
    // and 128. A break leaves the column loop, and the negative status then ends this one.
    for (int row = top; row < bottom && status >= 0; row += kTile)
        for (int column = left; column < right; column += kTile) {
            status = TmmSelectImage(image);
            if (status >= 0)
                status = TmmGetPlaneRect(tile, row, column, kTile, kTile);
            if (status < 0)
                break;
            if (toneCurve)
                ApplyToneCurveTable(tile, kTilePixels);
            HalftoneTile(tile, clusterLength);
            status = TmmSelectImage(image);
            if (status >= 0)
                status = TmmPutPlaneRect(tile, row, column, kTile, kTile);
            if (status < 0)
                break;
        }
    GlobalUnlock(block);
    GlobalFree(block);
    // A positive status counts as success and comes back as 0.
    return status < 0 ? status : int16_t{0};
}

// ---- Installation ----------------------------------------------------------------

namespace {

int16_t ServicesBegin(uint32_t flags, int depth, int width) { return BeginReduction(flags, depth, width); }

int ServicesReduce(uint8_t* rows, int count, int width, int firstRow, int withMask, void* inverseMap,
                   const uint8_t* palette)
{
    return ReduceRows(rows, count, width, firstRow, withMask, static_cast<const uint8_t*>(inverseMap), palette);
}

int16_t ServicesEnd() { return EndReduction(); }

int16_t ServicesHalftone(int16_t image, int, int toneFlag, int top, int left, int bottom, int right)
{
    // The transfer asks with the cluster length of its own working form;
    // the one set from its flags is this one.
    return HalftoneGreyBand(image, g_clusterLength, toneFlag, top, left, bottom, right);
}

} // namespace

void InstallColorReduction()
{
    // Starts from the table now installed, so the entries not set here keep their values.
    ImageOperationServices services = CurrentImageOperationServices();
    services.beginColorReduction = ServicesBegin;
    services.reduceColorsRows = ServicesReduce;
    services.endColorReduction = ServicesEnd;
    services.beginAdaptiveBitmap = SetHalftoneClusterLength;
    services.adaptiveBitmapPass = ServicesHalftone;
    SetImageOperationServices(&services);
}
