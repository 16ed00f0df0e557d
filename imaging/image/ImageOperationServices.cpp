/*
 * Reduces pixel rows to two greys or palette indices, thresholds grey images in small cells,
 * scales image regions and measures where a scaled or turned region lands. Callers use the free
 * functions near the end, which forward to the table in g_services; it starts as a copy of
 * kInterim, whose entries are the Interim functions here. Colour reduction is a session: begin
 * sets up g_reduction, row calls carry errors from row to row in it, and end releases the buffer.
 * Interpolation mode and cell size are also globals, set before the calls they govern.
 * BuildInverseColorMap is called directly, outside the table.
 */
#include "imaging/image/ImageOperationServices.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/tmm/Tmm.h"
#include "services/Status.h"

namespace {

constexpr int16_t kBadTransform = -19;
constexpr int16_t kNoRegionMemory = -11;

// 4 x 4 ordered pattern, thresholds 0 .. 15.
constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// ---- Colour reduction ------------------------------------------------------

struct Reduction {
    // While this is false the row calls return 1 and leave the pixels as they are.
    bool active = false;
    uint32_t flags = 0;
    int depth = 8;
    int width = 0;
    bool diffusion = false;
    // Cell x + 1 holds what the row above left for pixel x, so the first and last cells catch the
    // shares that fall off the edges. A row reads and refills the same cells: cell x + 1 is read
    // at pixel x and rewritten no earlier than at pixel x + 1. With three channels the values of a
    // cell lie side by side.
    std::vector<int> error;          // two rows of errors per channel, with a pixel of margin each side
    uint8_t inverse[32768];
    // Key of the cached map: the palette pointer from which inverse and palette were last filled.
    // Null forces the next row call to build them again.
    const uint8_t* inversePalette = nullptr;
    uint8_t palette[256][3];
};
// One session exists at a time; a new begin replaces the settings and errors of the one before.
Reduction g_reduction;

// A depth other than 24 is handled as 8-bit grey. The flag bit that asks for error diffusion
// differs by depth: 0x10 for grey, 0x1000 for RGB. Without it no error buffer is needed and the
// rows are dithered by pattern or looked up.
int16_t InterimBeginColorReduction(uint32_t flags, int depth, int width)
{
    Reduction& r = g_reduction;
    r.active = true;
    r.flags = flags;
    r.depth = depth == 24 ? 24 : 8;
    r.width = width < 0 ? 0 : width;
    r.diffusion = r.depth == 8 ? (flags & 0x10) != 0 : (flags & 0x1000) != 0;
    r.inversePalette = nullptr;
    r.error.clear();
    if (r.diffusion) {
        // Two cells of margin are added to the width: 100 RGB pixels take 102 * 3 = 306 integers.
        const size_t cells = static_cast<size_t>(r.width + 2) * (r.depth == 24 ? 3 : 1);
        try {
            r.error.assign(cells, 0);
        } catch (const std::bad_alloc&) {
            // Closes the session again, so that row calls after a failed begin do not index an
            // empty error buffer.
            r.active = false;
            return kStatusOutOfMemory;
        }
    }
    return 0;
}

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// Turns one grey row into 0 and 255 in place. With a mask the pixels are byte pairs and only the
// second byte is changed. The pattern form needs the row number alone, while diffusion needs the
// rows in order, since it takes up the errors the previous row left.
void ReduceGreyRow(uint8_t* row, int width, int rowNumber, int withMask)
{
    Reduction& r = g_reduction;
    const int step = withMask ? 2 : 1;
    uint8_t* p = row + (withMask ? 1 : 0);
    if (!r.diffusion) {
        // The thresholds run from 7 to 247 in steps of 16, so 0 stays black and 255 white at each
        // position. Grey 128 exceeds the eight thresholds up to 119 and turns half of a 4 x 4
        // block white.
        const uint8_t* pattern = kBayer[rowNumber & 3];
        for (int x = 0; x < width; ++x, p += step)
            *p = *p > pattern[x & 3] * 16 + 7 ? 255 : 0;
        return;
    }
    // Floyd-Steinberg, left to right; error[x + 1] holds what row below gets.
    int* err = r.error.data();
    int carry = 0, below = 0, belowLeft = 0;
    for (int x = 0; x < width; ++x, p += step) {
        // Grey 100 with no errors pending gives out 0 and e 100. Then 43 goes to the right, 18
        // below left, 31 below and 6 below right; the integer divisions drop the remaining 2.
        const int want = *p + carry + err[x + 1];
        const int out = want >= 128 ? 255 : 0;
        const int e = want - out;
        *p = static_cast<uint8_t>(out);
        carry = e * 7 / 16;
        // Cell x belongs to column x - 1 of the next row, and this pixel is the last to add to it.
        // The two variables then move on by one column: belowLeft gathers the sum for column x,
        // below starts the one for column x + 1. Assigning below before belowLeft would lose a
        // share.
        err[x] = belowLeft + e * 3 / 16;
        belowLeft = below + e * 5 / 16;
        below = e / 16;
    }
    // The last real column and the right margin are still held in the variables when the loop
    // ends.
    err[width] = belowLeft;
    err[width + 1] = below;
}

// Fills the session's copy of the palette and its nearest-colour map. Entries are four bytes apart
// and the first three count; a null palette stands for a grey ramp in which entry i is (i, i, i).
void PreparePalette(const uint8_t* palette)
{
    Reduction& r = g_reduction;
    // Building the map compares 32768 cells with 256 colours, so it is kept while the pointer
    // stays the same. The contents are not compared: a palette changed in place takes effect only
    // after a new begin or an end. The null palette is rebuilt on each call.
    if (r.inversePalette == palette && palette)
        return;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            r.palette[i][c] = palette ? palette[i * 4 + c] : static_cast<uint8_t>(i);
    BuildInverseColorMap(r.inverse, 5, &r.palette[0][0], 256);
    r.inversePalette = palette;
}

// Packs the top five bits of each component into 15 bits, the layout BuildInverseColorMap fills.
// (255, 128, 0) gives 31 * 1024 + 16 * 32 + 0 = 32256.
inline int Cell(int red, int green, int blue) { return (red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3); }

// The colour dither matrix, thresholds 1 .. 16.
constexpr uint8_t kColourDither[4][4] = {{1, 9, 3, 11}, {13, 5, 15, 7}, {4, 12, 2, 10}, {16, 8, 14, 6}};

// Turns one RGB row into one index byte per pixel, in place. The output step is shorter than the
// input step, so the write position does not overtake the read position, and a pixel's components
// are read before its index is stored. A leading mask byte is carried over unchanged. Diffusion
// takes precedence over the ordered pattern when both flags are set.
void ReduceRgbRow(uint8_t* row, int width, int rowNumber, int withMask, const uint8_t* inverse)
{
    Reduction& r = g_reduction;
    const int in = withMask ? 4 : 3;
    const int out = withMask ? 2 : 1;
    const uint8_t* s = row;
    uint8_t* d = row;
    if (!r.diffusion && (r.flags & 0x800)) {
        // Ordered dither onto the uniform cube: each component's level
        // steps up where its remainder reaches the matrix value.
        const int levels = (r.flags & 0x2000) ? 6 : 5;
        // The quotient counts sixteenths of a level. With divisor 809 and six levels, 255 gives
        // 80, which is level 5 with remainder 0; 128 gives 40, level 2 with remainder 8, and steps
        // up to 3 at the eight positions whose threshold is at most 8. Divisor 1008 takes 255 to
        // 64, the top of five levels.
        const int divisor = (r.flags & 0x4000) ? 1008 : 809;
        const uint8_t* pattern = kColourDither[rowNumber & 3];
        for (int x = 0; x < width; ++x, s += in, d += out) {
            const uint8_t mask = withMask ? s[0] : 0;
            const uint8_t* c = s + (withMask ? 1 : 0);
            int level[3];
            for (int k = 0; k < 3; ++k) {
                const int t = c[k] * 256 / divisor;
                // The minimum holds the level inside the cube when five levels meet the smaller
                // divisor, where 255 would otherwise reach level 5.
                level[k] = std::min(levels - 1, (t >> 4) + ((t & 15) >= pattern[x & 3] ? 1 : 0));
            }
            if (withMask)
                d[0] = mask;
            // The index is the position in the cube, not the result of a palette search: with six
            // levels, (5, 2, 0) gives (5 * 6 + 2) * 6 + 0 = 192. The target palette must therefore
            // hold its colours in this order.
            d[out - 1] = static_cast<uint8_t>((level[0] * levels + level[1]) * levels + level[2]);
        }
        return;
    }
    if (!r.diffusion) {
        // Plain look-up: every colour takes the entry its cell names.
        for (int x = 0; x < width; ++x, s += in, d += out) {
            const uint8_t mask = withMask ? s[0] : 0;
            const uint8_t* c = s + (withMask ? 1 : 0);
            const uint8_t index = inverse[Cell(c[0], c[1], c[2])];
            if (withMask)
                d[0] = mask;
            d[out - 1] = index;
        }
        return;
    }
    int* err = r.error.data();
    int carry[3] = {0, 0, 0};
    int belowLeft[3] = {0, 0, 0}, below[3] = {0, 0, 0};
    for (int x = 0; x < width; ++x, s += in, d += out) {
        const uint8_t mask = withMask ? s[0] : 0;
        const uint8_t* c = s + (withMask ? 1 : 0);
        int want[3];
        // Clamping keeps the cell inside the 32768 entries and discards error that no palette
        // colour could make up for.
        for (int k = 0; k < 3; ++k)
            want[k] = Clamp(c[k] + carry[k] + err[(x + 1) * 3 + k]);
        const uint8_t index = inverse[Cell(want[0], want[1], want[2])];
        for (int k = 0; k < 3; ++k) {
            // The error is measured against the session's palette, even when the index came from
            // the caller's own map. That map must therefore number the entries of the same
            // palette.
            const int e = want[k] - r.palette[index][k];
            carry[k] = e * 7 / 16;
            err[x * 3 + k] = belowLeft[k] + e * 3 / 16;
            belowLeft[k] = below[k] + e * 5 / 16;
            below[k] = e / 16;
        }
        if (withMask)
            d[0] = mask;
        d[out - 1] = index;
    }
    for (int k = 0; k < 3; ++k) {
        err[width * 3 + k] = belowLeft[k];
        err[(width + 1) * 3 + k] = below[k];
    }
}

// Reduces a strip of tightly packed rows and closes the gaps, so the result is packed as well.
// firstRow keeps the dither pattern continuous when an image arrives in several strips; with
// diffusion the strips must come from top to bottom.
int InterimReduceColorsRows(uint8_t* rows, int rowCount, int width, int firstRow, int withMask, void* inverseMap,
                            const uint8_t* palette)
{
    Reduction& r = g_reduction;
    if (!r.active || width <= 0)
        return 1;
    if (r.diffusion && width > r.width) {
        // A strip wider than begin announced enlarges the error row. Errors already held keep
        // their cells and the new ones start at 0.
        r.error.resize(static_cast<size_t>(width + 2) * (r.depth == 24 ? 3 : 1), 0);
        r.width = width;
    }
    const size_t inRow = static_cast<size_t>(width) * ((r.depth == 24 ? 3 : 1) + (withMask ? 1 : 0));
    const size_t outRow = static_cast<size_t>(width) * (withMask ? 2 : 1);
    if (r.depth == 24)
        PreparePalette(palette);
    for (int y = 0; y < rowCount; ++y) {
        uint8_t* source = rows + inRow * y;
        // A reduced RGB row is shorter than its source, so it moves up: at 100 pixels without
        // mask, row 1 goes from byte 300 to byte 100. Working downwards means a move overwrites
        // only rows already reduced. Grey rows keep their length and stay in place.
        uint8_t* target = rows + outRow * y;
        if (r.depth == 24) {
            // The caller's inverse map belongs to its palette; without one
            // the nearest-colour map of the palette's 256 entries serves.
            ReduceRgbRow(source, width, firstRow + y, withMask,
                         inverseMap != nullptr ? static_cast<const uint8_t*>(inverseMap) : r.inverse);
        } else {
            ReduceGreyRow(source, width, firstRow + y, withMask);
        }
        if (target != source)
            std::memmove(target, source, outRow);
    }
    return 1;
}

int16_t InterimEndColorReduction()
{
    g_reduction.active = false;
    g_reduction.error.clear();
    g_reduction.error.shrink_to_fit();
    // Forgets the palette pointer, since another palette may later lie at the same address.
    g_reduction.inversePalette = nullptr;
    return 0;
}

// ---- Adaptive bitmap -------------------------------------------------------

int g_cellSize = 7;

int InterimBeginAdaptiveBitmap(uint32_t flags)
{
    g_cellSize = (flags & 0x40000) ? 19 : ((flags & 0x20000) ? 11 : 7);
    return 1;
}

// Replaces grey by 0 and 255 one row at a time, in place in the image. The cell size comes from
// the argument, not from g_cellSize; zero or less means 7. An empty rectangle answers 0, and a
// failing row ends the pass with the rows above it already converted.
int16_t InterimAdaptiveBitmapPass(int16_t image, int cellSize, int, int top, int left, int bottom, int right)
{
    const int width = right - left;
    if (width <= 0 || bottom <= top)
        return 0;
    if (cellSize <= 0)
        cellSize = 7;
    std::vector<uint8_t> row(static_cast<size_t>(width));
    for (int y = top; y < bottom; ++y) {
        int16_t status = TmmSelectImage(image);
        if (status >= 0)
            status = TmmGetPlaneRect(row.data(), y, left, 1, width);
        if (status < 0)
            return status;
        // The rounding rest starts afresh on each row, so no row depends on another.
        int carry = 0;
        uint8_t* p = row.data();
        for (int x = 0; x < width; x += cellSize) {
            const int n = std::min(cellSize, width - x);
            int sum = carry;
            for (int i = 0; i < n; ++i)
                sum += p[x + i];
            // A cell receives as many white pixels as its total brightness is worth, rounded, and
            // these stand at its left. Seven pixels of 100 sum to 700, give 3 whites and carry
            // -65; the next such cell has 635, gives 2 and carries 125. The carry stays within
            // -127 .. 127, so the count cannot turn negative.
            const int whites = std::min(n, (sum + 127) / 255);
            carry = sum - whites * 255;
            for (int i = 0; i < n; ++i)
                p[x + i] = i < whites ? 255 : 0;
        }
        status = TmmSelectImage(image);
        if (status >= 0)
            status = TmmPutPlaneRect(row.data(), y, left, 1, width);
        if (status < 0)
            return status;
    }
    return 0;
}

// ---- Region transform --------------------------------------------------------

int g_interpolation = 2;

// Mode 1 selects the nearest pixel and other values interpolate. The mode holds for later
// transforms until it is set again.
int InterimSetTransformInterpolation(int mode)
{
    g_interpolation = mode;
    return mode;
}

// Source rows read per call of the tiled memory, and target rows written.
constexpr int kTransformBandRows = 16;

int16_t ReadRows(int16_t image, uint8_t mask, uint8_t* out, int row, int left, int rows, int columns)
{
    int16_t status = TmmSelectImage(image);
    return status < 0 ? status : TmmGetPixelRect(out, row, left, rows, columns, mask);
}

// One source row taken across to the target's columns: each target pixel
// from the source pixel at its position and the next one, weighted by the
// position's fraction (the next pixel is the same one at the row's end,
// where the fraction is 0). Target columns whose positions step by exactly
// two pixels with a fraction of one half, as halving gives, are the mean of
// the two with the same rounding.
// The 2 x 2 mean's row half, for a pixel size known when compiled (0: `bpp`).
template <int kBytes>
void HalveRowAcross(const uint8_t* pair, int columns, int bpp, uint8_t* out)
{
    // With a positive kBytes the inner loop has a constant length that the compiler can unroll; 0
    // falls back to the size given at run time.
    const int n = kBytes > 0 ? kBytes : bpp;
    for (int i = 0; i < columns; ++i, pair += 2 * n, out += n)
        for (int k = 0; k < n; ++k)
            out[k] = static_cast<uint8_t>((pair[k] + pair[n + k] + 1) >> 1);
}

void ResampleRowAcross(const uint8_t* source, int sourceWidth, const int* x0, const int* fx, int boxColumns,
                       int boxFirst, int targetWidth, int bpp, uint8_t* out)
{
    // The halved columns come first and are contiguous in the source, so one running pointer
    // serves them. Their fraction is 128, which the caller never leaves on the last source pixel,
    // so the second pixel of a pair lies within the row.
    const uint8_t* pair = source + static_cast<size_t>(boxFirst) * bpp;
    switch (bpp) {
    case 1: HalveRowAcross<1>(pair, boxColumns, bpp, out); break;
    case 3: HalveRowAcross<3>(pair, boxColumns, bpp, out); break;
    case 4: HalveRowAcross<4>(pair, boxColumns, bpp, out); break;
    default: HalveRowAcross<0>(pair, boxColumns, bpp, out); break;
    }
    for (int x = boxColumns; x < targetWidth; ++x) {
        const uint8_t* pa = source + static_cast<size_t>(x0[x]) * bpp;
        const uint8_t* pn = x0[x] + 1 < sourceWidth ? pa + bpp : pa;
        const int f = fx[x];
        uint8_t* d = out + static_cast<size_t>(x) * bpp;
        for (int k = 0; k < bpp; ++k)
            d[k] = static_cast<uint8_t>((pa[k] * (256 - f) + pn[k] * f + 128) >> 8);
    }
}

// Scales by walking the target rows and mixing two source rows already resampled to the target
// width. Scales are in 1/256, so 256 keeps the size, and angles other than whole turns of 3600 are
// refused. The place comes from targetRect; the unnamed arguments have no effect. Rows already
// written stay written when a later transfer fails.
int16_t InterimTransformTmmRegion(int16_t sourceHandle, uint8_t sourceMask, int16_t targetHandle,
                                  uint8_t targetMask, int, const ShortRect* sourceRect,
                                  const ShortRect* targetRect, const ShortRect* bounds, EighthsPoint, int xScale,
                                  int yScale, int angle, int)
{
    if (!sourceRect || !targetRect || angle % 3600 != 0 || xScale <= 0 || yScale <= 0)
        return kBadTransform;
    // The count of planes in the mask is the number of bytes per pixel. The two masks may name
    // different planes, but equally many.
    const int bpp = std::popcount(static_cast<unsigned>(sourceMask));
    if (bpp == 0 || bpp != std::popcount(static_cast<unsigned>(targetMask)))
        return kBadTransform;
    // The low three bits of a handle number a plane within its image; the transfers select the
    // image itself and name the planes by mask.
    const int16_t source = static_cast<int16_t>(sourceHandle & ~7);
    const int16_t target = static_cast<int16_t>(targetHandle & ~7);
    const int sw = sourceRect->right - sourceRect->left, sh = sourceRect->bottom - sourceRect->top;
    if (sw <= 0 || sh <= 0)
        return kBadTransform;
    ShortRect out = *targetRect;
    if (bounds) {
        out.left = std::max(out.left, bounds->left);
        out.top = std::max(out.top, bounds->top);
        out.right = std::min(out.right, bounds->right);
        out.bottom = std::min(out.bottom, bounds->bottom);
    }
    const int tw = out.right - out.left, th = out.bottom - out.top;
    // Nothing of the target lies inside the bounds, which is no error.
    if (tw <= 0 || th <= 0)
        return 0;
    const size_t sourceRowBytes = static_cast<size_t>(sw) * bpp, targetRowBytes = static_cast<size_t>(tw) * bpp;
    // A band of source rows as read, the two source rows in use taken across
    // to the target's width, and a band of target rows to write.
    const int readRows = std::min(kTransformBandRows, sh);
    const int writeRows = std::min(kTransformBandRows, th);
    std::vector<uint8_t> band, acrossA, acrossB, lines;
    std::vector<int> x0, fx;
    try {
        band.resize(sourceRowBytes * readRows);
        acrossA.resize(targetRowBytes);
        acrossB.resize(targetRowBytes);
        lines.resize(targetRowBytes * writeRows);
        x0.resize(static_cast<size_t>(tw));
        fx.resize(static_cast<size_t>(tw));
    } catch (const std::bad_alloc&) {
        return kNoRegionMemory;
    }
    const bool nearest = g_interpolation == 1;
    // Source positions in 1/256 pixel of the centres of the target pixels.
    const int64_t xStep = (int64_t{256} * 256) / xScale, yStep = (int64_t{256} * 256) / yScale;
    for (int x = 0; x < tw; ++x) {
        // Counting starts at targetRect, not at the clipped edge, so clipping does not shift the
        // picture. At scale 128 the step is 512 and column x lands on 512x + 128: source pixel 2x,
        // fraction one half. At scale 512 the step is 128, and the first columns land on -64, 64
        // and 192, the first being raised to 0. Nearest mode leaves out the half-pixel shift and
        // takes the pixel that contains the centre.
        int64_t pos = (out.left - targetRect->left + x) * xStep + xStep / 2 - 128;
        if (nearest)
            pos += 128;
        if (pos < 0)
            pos = 0;
        int ix = static_cast<int>(pos >> 8);
        int f = static_cast<int>(pos & 255);
        // Past the last source pixel there is no neighbour to mix with, so that pixel is taken
        // whole.
        if (ix >= sw - 1) {
            ix = sw - 1;
            f = 0;
        }
        x0[x] = ix;
        fx[x] = nearest ? 0 : f;
    }
    // The leading target columns that halving serves: each the mean of two
    // neighbouring source pixels, two pixels on from the one before.
    int boxColumns = 0;
    while (boxColumns < tw && fx[boxColumns] == 128 && x0[boxColumns] == x0[0] + 2 * boxColumns)
        ++boxColumns;

    // Rows of the rectangle that lie in the source image: a band reaches no
    // further, so that only rows the resampling uses can fail to be read.
    int imageRows = sh;
    if (const TmmImageRecord* record = TmmGetImageRecord(source))
        imageRows = std::clamp(record->rows - sourceRect->top, 0, sh);
    int bandTop = -1, bandRows = 0; // source rows (within the rectangle) in the band
    int acrossAIndex = -1, acrossBIndex = -1;
    // Reads a band from row iy that holds rows iy .. last, unless the band in
    // hand does.
    auto haveRows = [&](int iy, int last) -> int16_t {
        if (bandTop >= 0 && iy >= bandTop && last < bandTop + bandRows)
            return 0;
        bandTop = iy;
        // Reads ahead up to 16 rows but not beyond the image, while the rows asked for are
        // requested in any case, so that a missing one shows up as a failed read. At most two rows
        // are asked for, and two only when the rectangle has two, so the band buffer suffices.
        bandRows = std::max(std::min(readRows, imageRows - iy), last - iy + 1);
        return ReadRows(source, sourceMask, band.data(), sourceRect->top + iy, sourceRect->left, bandRows, sw);
    };
    auto across = [&](int iy, uint8_t* to) {
        ResampleRowAcross(band.data() + static_cast<size_t>(iy - bandTop) * sourceRowBytes, sw, x0.data(), fx.data(),
                          boxColumns, x0[0], tw, bpp, to);
    };
    int linesHeld = 0;
    for (int y = 0; y < th; ++y) {
        int64_t pos = (out.top - targetRect->top + y) * yStep + yStep / 2 - 128;
        if (nearest)
            pos += 128;
        if (pos < 0)
            pos = 0;
        int iy = static_cast<int>(pos >> 8);
        int fy = nearest ? 0 : static_cast<int>(pos & 255);
        if (iy >= sh - 1) {
            iy = sh - 1;
            fy = 0;
        }
        // Source rows do not go backwards as y grows. When enlarging, iy often repeats, and when
        // it moves on by one the lower row becomes the upper one, so swapping the buffers saves
        // resampling it again.
        if (acrossAIndex != iy) {
            if (acrossBIndex == iy) {
                std::swap(acrossA, acrossB);
                std::swap(acrossAIndex, acrossBIndex);
            } else {
                // Asks for both rows at once when the lower one will be needed, so a band boundary
                // does not fall between them and cause a second read.
                int16_t status = haveRows(iy, fy != 0 ? iy + 1 : iy);
                if (status < 0)
                    return status;
                across(iy, acrossA.data());
                acrossAIndex = iy;
            }
        }
        if (fy != 0 && acrossBIndex != iy + 1) {
            int16_t status = haveRows(iy + 1, iy + 1);
            if (status < 0)
                return status;
            across(iy + 1, acrossB.data());
            acrossBIndex = iy + 1;
        }
        const uint8_t* a = acrossA.data();
        const uint8_t* b = acrossB.data();
        uint8_t* d = lines.data() + static_cast<size_t>(linesHeld) * targetRowBytes;
        const size_t count = targetRowBytes;
        // The first two cases give the same bytes as the general formula, with less work: fraction
        // 0 reduces to a, and 128 to (a + b + 1) / 2.
        if (fy == 0)
            std::memcpy(d, a, count);
        else if (fy == 128)
            for (size_t i = 0; i < count; ++i)
                d[i] = static_cast<uint8_t>((a[i] + b[i] + 1) >> 1);
        else
            for (size_t i = 0; i < count; ++i)
                d[i] = static_cast<uint8_t>((a[i] * (256 - fy) + b[i] * fy + 128) >> 8);
        // Writes when the band is full or the target ends. With 20 target rows the first write
        // happens at y 15 for rows 0 .. 15, the second at y 19 with 4 rows held, starting at row
        // 16.
        if (++linesHeld == writeRows || y == th - 1) {
            int16_t status = TmmSelectImage(target);
            if (status >= 0)
                status = TmmPutPixelRect(lines.data(), out.top + y + 1 - linesHeld, out.left, linesHeld, tw, targetMask);
            if (status < 0)
                return status;
            linesHeld = 0;
        }
    }
    return 0;
}

// Works from the size, centre, scales and angle alone and touches no image. Unlike the transform
// above it accepts any angle, in tenths of a degree. Scaled sizes are rounded down.
int16_t InterimMeasureTransformRegion(const ShortRect* sourceRect, EighthsPoint centre, int xScale, int yScale,
                                      int angle, ShortRect* landing)
{
    if (!sourceRect || !landing || xScale <= 0 || yScale <= 0)
        return kBadTransform;
    const int64_t scaledWidth = int64_t{sourceRect->right - sourceRect->left} * xScale / 256;
    const int64_t scaledHeight = int64_t{sourceRect->bottom - sourceRect->top} * yScale / 256;
    int64_t width = scaledWidth, height = scaledHeight;
    // Brings negative angles into 0 .. 3599: -900 becomes 2700.
    const int turned = ((angle % 3600) + 3600) % 3600;
    // Quarter turns swap the sides exactly; sine and cosine would add rounding noise to them.
    if (turned == 900 || turned == 2700) {
        width = scaledHeight;
        height = scaledWidth;
    } else if (turned != 0 && turned != 1800) {
        // The bounding box of the turned rectangle; a hair below a whole
        // pixel still counts as that pixel.
        const double radians = turned * 3.14159265358979323846 / 1800.0;
        const double c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
        width = static_cast<int64_t>(std::ceil(scaledWidth * c + scaledHeight * s - 1e-6));
        height = static_cast<int64_t>(std::ceil(scaledWidth * s + scaledHeight * c - 1e-6));
    }
    // The centre is 8 x centre - 4: the top-left lies half the size before
    // the centre, rounded down.
    const auto floorDiv8 = [](int64_t v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); };
    // With centre 10 the value is 76; at width 5 this gives (76 + 4 - 20) / 8 = 7, so the landing
    // runs from 7 to 12. With centre 2 it gives -4 / 8, hence -1 to 4.
    const int64_t left = floorDiv8(centre.x + 4 - 4 * width);
    const int64_t top = floorDiv8(centre.y + 4 - 4 * height);
    *landing = ShortRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + width),
                         static_cast<int16_t>(top + height));
    return 0;
}

// The entries are matched by position, so their order must follow the fields of
// ImageOperationServices.
const ImageOperationServices kInterim = {
    InterimBeginColorReduction, InterimReduceColorsRows,         InterimEndColorReduction,
    InterimBeginAdaptiveBitmap, InterimAdaptiveBitmapPass,       InterimSetTransformInterpolation,
    InterimTransformTmmRegion,  InterimMeasureTransformRegion,
};
ImageOperationServices g_services = kInterim;

} // namespace

// The table is copied, so the caller's need not outlive the call. The forwarding functions do not
// test entries for null, so a table must fill those that will be called; copying the current table
// and changing some entries does that.
void SetImageOperationServices(const ImageOperationServices* services) { g_services = services ? *services : kInterim; }
const ImageOperationServices& DefaultImageOperationServices() { return kInterim; }
const ImageOperationServices& CurrentImageOperationServices() { return g_services; }

int16_t BeginColorReduction(uint32_t flags, int targetDepth, int width)
{
    return g_services.beginColorReduction(flags, targetDepth, width);
}
int ReduceColorsRows(uint8_t* rows, int rowCount, int width, int firstRow, int withMask, void* data,
                     const uint8_t* palette)
{
    return g_services.reduceColorsRows(rows, rowCount, width, firstRow, withMask, data, palette);
}
int16_t EndColorReduction() { return g_services.endColorReduction(); }
int BeginAdaptiveBitmap(uint32_t flags) { return g_services.beginAdaptiveBitmap(flags); }
// Reads the global directly instead of asking the table; here only the default beginAdaptiveBitmap
// sets it.
int AdaptiveBitmapCellSize() { return g_cellSize; }
int16_t AdaptiveBitmapPass(int16_t image, int cellSize, int toneFlag, int top, int left, int bottom, int right)
{
    return g_services.adaptiveBitmapPass(image, cellSize, toneFlag, top, left, bottom, right);
}
int SetTransformInterpolation(int mode) { return g_services.setTransformInterpolation(mode); }
int16_t TransformTmmRegion(int16_t sourceHandle, uint8_t sourceMask, int16_t targetHandle, uint8_t targetMask,
                           int mode, const ShortRect* sourceRect, const ShortRect* targetRect,
                           const ShortRect* bounds, EighthsPoint centre, int xScale, int yScale, int angle,
                           int alternate)
{
    return g_services.transformTmmRegion(sourceHandle, sourceMask, targetHandle, targetMask, mode, sourceRect,
                                         targetRect, bounds, centre, xScale, yScale, angle, alternate);
}

int16_t MeasureTransformTmmRegion(const ShortRect* sourceRect, EighthsPoint centre, int xScale, int yScale, int angle,
                                  ShortRect* landing)
{
    return g_services.measureTransformRegion(sourceRect, centre, xScale, yScale, angle, landing);
}

// Tries every colour for every cell. The second argument is ignored, since the grid is fixed at 32
// steps per component.
void BuildInverseColorMap(uint8_t* table, int, const uint8_t* colours, int count)
{
    if (table == nullptr || colours == nullptr || count <= 0)
        return;
    // The table stores indices in a byte, and the work arrays hold 256 entries.
    count = std::min(count, 256);
    // Per red and green line the partial distances of every colour; then
    // per blue cell the first colour of the smallest whole distance.
    int32_t blue[256];
    int32_t partial[256];
    int32_t distance[256];
    for (int i = 0; i < count; ++i)
        blue[i] = colours[i * 3 + 2];
    for (int r = 0; r < 32; ++r) {
        const int c0 = r * 8 + 4;
        for (int g = 0; g < 32; ++g) {
            const int c1 = g * 8 + 4;
            // Red and green distances stay the same along a line of 32 blue cells, so they are
            // summed once here.
            for (int i = 0; i < count; ++i) {
                const int32_t d0 = colours[i * 3] - c0, d1 = colours[i * 3 + 1] - c1;
                partial[i] = d0 * d0 + d1 * d1;
            }
            uint8_t* line = table + r * 1024 + g * 32;
            for (int b = 0; b < 32; ++b) {
                const int32_t c2 = b * 8 + 4;
                int32_t smallest = INT32_MAX;
                for (int i = 0; i < count; ++i) {
                    const int32_t d2 = blue[i] - c2;
                    distance[i] = partial[i] + d2 * d2;
                    smallest = std::min(smallest, distance[i]);
                }
                int best = 0;
                // The search ends because smallest is one of the distances. Cell 0 has its centre
                // at (4, 4, 4), so (0, 0, 0) and (8, 8, 8) are both at 48, and the lower index is
                // taken.
                while (distance[best] != smallest)
                    ++best;
                line[b] = static_cast<uint8_t>(best);
            }
        }
    }
}
