/*
 * Scales and turns a rectangle of one image into another, block by block, in integer arithmetic.
 * TiledTransformRegion checks the request, starts the engine, then for each destination block
 * reads the present pixels, lets the engine overwrite those the source reaches and writes the
 * block back. Inside the engine a block is cut into tiles; each tile is mapped back to source
 * bounds, fetched through FetchSource, shrunk when the reduction is strong, and sampled. Set-up
 * lives in the globals g_engine and g_driver, so one transform runs at a time and BeginRotation
 * must succeed before RotateRectangle, with EndRotation last.
 */
#include "operations/geometry/TiledTransform.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/image/FlipRotateRegion.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/tmm/Tmm.h"
#include "services/FixedMath.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

// clang-format off
const uint8_t TransformWeightTable[8][8][4] = {
    {{255, 0, 0, 1}, {224, 32, 0, 0}, {192, 64, 0, 0}, {160, 96, 0, 0},
     {128, 128, 0, 0}, {96, 160, 0, 0}, {64, 192, 0, 0}, {32, 224, 0, 0}},
    {{224, 0, 32, 0}, {181, 25, 25, 25}, {155, 51, 25, 25}, {130, 76, 25, 25},
     {104, 102, 25, 25}, {78, 128, 25, 25}, {53, 153, 25, 25}, {27, 179, 25, 25}},
    {{192, 0, 64, 0}, {155, 25, 51, 25}, {130, 42, 42, 42}, {108, 64, 42, 42},
     {87, 85, 42, 42}, {66, 106, 42, 42}, {44, 128, 42, 42}, {27, 153, 25, 51}},
    {{160, 0, 96, 0}, {130, 25, 76, 25}, {108, 42, 64, 42}, {94, 54, 54, 54},
     {75, 73, 54, 54}, {57, 91, 54, 54}, {44, 106, 42, 64}, {27, 128, 25, 76}},
    {{128, 0, 128, 0}, {104, 25, 102, 25}, {87, 42, 85, 42}, {75, 54, 73, 54},
     {64, 64, 64, 64}, {56, 73, 54, 73}, {44, 85, 42, 85}, {27, 102, 25, 102}},
    {{96, 0, 160, 0}, {78, 25, 128, 25}, {66, 42, 106, 42}, {57, 54, 91, 54},
     {56, 54, 73, 73}, {57, 54, 54, 91}, {44, 64, 42, 106}, {27, 76, 25, 128}},
    {{64, 0, 192, 0}, {53, 25, 153, 25}, {44, 42, 128, 42}, {44, 42, 106, 64},
     {44, 42, 85, 85}, {44, 42, 64, 106}, {44, 42, 42, 128}, {27, 51, 25, 153}},
    {{32, 0, 224, 0}, {27, 25, 179, 25}, {27, 25, 153, 51}, {27, 25, 128, 76},
     {27, 25, 102, 102}, {27, 25, 76, 128}, {27, 25, 51, 153}, {27, 25, 25, 179}},
};
// clang-format on

namespace {

// ---- Engine state ------------------------------------------------------------

constexpr int kTile = 64;
// The work buffer starts at 64 KB, enough for the source of a 64 x 64 tile
// of five channels at 1:1 or turned; tiles of stronger reductions grow it.
constexpr size_t kWorkBytes = 65536;

// The set-up BeginRotation computes once and the sampling code then reads for every pixel. The
// initial values describe an unturned 1:1 mapping.
struct Engine {
    // Source rectangle in pixels.
    int left = 0, top = 0, right = 0, bottom = 0;
    int64_t sourceCentreX = 0, sourceCentreY = 0; // 1/8 units
    int64_t destinationCentreX = 0, destinationCentreY = 0;
    int angle = 0;
    int sineSign = 0, cosineSign = 1;
    // Held apart from the signs so that an axis-aligned turn can use the signs alone and lose
    // nothing to rounding.
    int sine = 0, cosine = 256; // magnitudes, 0 to 256
    bool axisAligned = true;
    // Inverse scales in 8.8, held in 32 bits: a scale of 1 gives 65536.
    int64_t inverseX = 256, inverseY = 256;
    // Whole part of the inverse scales. It is 0 for an enlargement (inverse 128 gives 128 >> 8 =
    // 0), so code that uses a step as a divisor or a margin must test it first.
    int stepX = 1, stepY = 1;
    int channels = 1;
    int sampling = 2;
    RotationSourceRows fetch = nullptr;
    // Holds one fetched source tile, which the reductions then shrink in place. It grows on demand
    // and is released by EndRotation.
    std::vector<uint8_t> work;
    std::vector<uint8_t> reduced;
    // True only between a successful BeginRotation and the next EndRotation or failed
    // BeginRotation; RotateRectangle refuses to run without it.
    bool active = false;
};
Engine g_engine;

// A position in eighths of a pixel: x >> 3 is the pixel and x & 7 the fraction. The shift rounds
// down for negative values too, so -1 is pixel -1 with fraction 7.
struct EighthPoint {
    int64_t x, y;
};

// A destination point (1/8 units) to its source point, with the engine's
// centres, turn and inverse scales.
inline EighthPoint MapPoint(const Engine& e, int64_t x, int64_t y)
{
    const int64_t dx = x - e.destinationCentreX;
    const int64_t dy = y - e.destinationCentreY;
    int64_t u = dx, v = dy;
    if (e.angle != 0) {
        // For straight turns the signs are 0, 1 or -1, so the offsets are only swapped or negated
        // and stay exact.
        if (e.axisAligned) {
            u = dx * e.cosineSign - dy * e.sineSign;
            v = dy * e.cosineSign + dx * e.sineSign;
        } else {
            // Sine and cosine are in 1/256, so the sum of products is shifted back by 8 to
            // eighths.
            u = (dx * e.cosineSign * e.cosine - dy * e.sineSign * e.sine) >> 8;
            v = (dx * e.sineSign * e.sine + dy * e.cosineSign * e.cosine) >> 8;
        }
    }
    // The inverse scales act after the turn and so along the source's axes. With an inverse of 512
    // (half size), an offset of 24 eighths, 3 pixels, becomes 48 eighths, 6 source pixels.
    return {((u * e.inverseX) >> 8) + e.sourceCentreX, ((v * e.inverseY) >> 8) + e.sourceCentreY};
}

struct Bounds {
    int64_t left, top, right, bottom;
};

// The source pixels the corners of the destination block [x0, x1) x [y0, y1)
// map to: the mapping is affine, so the corners hold its extremes.
Bounds SourceBounds(const Engine& e, int x0, int y0, int x1, int y1)
{
    const EighthPoint corners[4] = {
        MapPoint(e, int64_t{x0} * 8, int64_t{y0} * 8),
        MapPoint(e, int64_t{x1 - 1} * 8, int64_t{y0} * 8),
        MapPoint(e, int64_t{x1 - 1} * 8, int64_t{y1 - 1} * 8),
        MapPoint(e, int64_t{x0} * 8, int64_t{y1 - 1} * 8),
    };
    int64_t minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const EighthPoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // Rounds down to whole pixels and makes right and bottom exclusive: x from -1 to 40 eighths
    // gives left -1 and right 6. The neighbours that interpolation needs are not included;
    // RotateRectangle adds them.
    return {minX >> 3, minY >> 3, (maxX >> 3) + 1, (maxY >> 3) + 1};
}

// ---- Pre-reduction -------------------------------------------------------------

// Every group of n pixels of each row becomes one pixel; the rows shrink to
// ceil(width / n) pixels, packed in place.
void ReduceAcross(uint8_t* tile, int width, int rows, int channels, int n, bool interpolated)
{
    // Rounds up, so a leftover group at the end of the row still gives a pixel: 10 pixels in
    // groups of 4 give 3, the last one made from 2.
    const int outWidth = (width + n - 1) / n;
    const size_t inRow = static_cast<size_t>(width) * channels;
    const size_t outRow = static_cast<size_t>(outWidth) * channels;
    const bool centreWeighted = channels >= 3;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = tile + y * inRow;
        uint8_t* out = tile + y * outRow; // never ahead of the row being read
        for (int g = 0; g < outWidth; ++g) {
            const int first = g * n;
            const int count = std::min(n, width - first);
            for (int k = 0; k < channels; ++k) {
                const uint8_t* p = in + static_cast<size_t>(first) * channels + k;
                // Without interpolation the first pixel of the group stands for it, so no value
                // appears that the source did not hold. Indexed images depend on that.
                int value = p[0];
                if (interpolated) {
                    int sum = 0;
                    for (int i = 0; i < count; ++i)
                        sum += p[static_cast<size_t>(i) * channels];
                    const int mean = sum / count;
                    value = mean;
                    // Full groups lean three to one towards their middle pixel, which keeps more
                    // detail than a plain mean. For 10, 20, 30, 40 the mean is 25 and the middle
                    // 30, giving (25 + 90) >> 2 = 28. A short last group may have no pixel at n /
                    // 2, so it keeps the mean.
                    if (centreWeighted && count == n)
                        value = (mean + 3 * p[static_cast<size_t>(n / 2) * channels]) >> 2;
                }
                out[static_cast<size_t>(g) * channels + k] = static_cast<uint8_t>(value);
            }
        }
    }
}

// Every group of n rows becomes one row; rows of rowBytes bytes, in place.
void ReduceDown(uint8_t* tile, int rows, size_t rowBytes, int n, bool interpolated)
{
    const int outRows = (rows + n - 1) / n;
    for (int g = 0; g < outRows; ++g) {
        const int first = g * n;
        const int count = std::min(n, rows - first);
        const uint8_t* in = tile + static_cast<size_t>(first) * rowBytes;
        // Output row g is never below input row g * n, and each byte column is summed before its
        // result is stored, so working in place destroys nothing still to be read.
        uint8_t* out = tile + static_cast<size_t>(g) * rowBytes;
        for (size_t b = 0; b < rowBytes; ++b) {
            int value = in[b];
            if (interpolated) {
                int sum = 0;
                for (int i = 0; i < count; ++i)
                    sum += in[static_cast<size_t>(i) * rowBytes + b];
                const int mean = sum / count;
                // The same three-to-one weighting as in ReduceAcross, but here for every channel
                // count. Short last groups again take the plain mean.
                value = count == n ? (mean + 3 * in[static_cast<size_t>(n / 2) * rowBytes + b]) >> 2 : mean;
            }
            out[b] = static_cast<uint8_t>(value);
        }
    }
}

// ---- Sampling ---------------------------------------------------------------------

template <int kChannels>
void SampleTile(const Engine& e, const uint8_t* tile, int tileWidth, int tileHeight, int64_t tileLeft,
                int64_t tileTop, uint8_t* pixels, size_t blockRowBytes, int x0, int y0, int x1, int y1,
                int blockLeft, int blockTop, int runtimeChannels)
{
    // A channel count fixed at compile time lets the inner loops unroll; the instance for 0 takes
    // the count from the caller instead.
    const int n = kChannels > 0 ? kChannels : runtimeChannels;
    const size_t tileRow = static_cast<size_t>(tileWidth) * n;
    const bool turned = e.angle != 0;
    const bool interpolated = e.sampling == 2;
    const int64_t lastColumn = e.right - 1, lastRow = e.bottom - 1;
    for (int y = y0; y < y1; ++y) {
        uint8_t* d = pixels + static_cast<size_t>(y - blockTop) * blockRowBytes +
                     static_cast<size_t>(x0 - blockLeft) * n;
        for (int x = x0; x < x1; ++x, d += n) {
            const EighthPoint s = MapPoint(e, int64_t{x} * 8, int64_t{y} * 8);
            const int64_t px = s.x >> 3, py = s.y >> 3;
            // A turned block has corners the source does not reach. Skipping them leaves the bytes
            // already in the block, which is why the caller must fill it beforehand.
            if (turned && (px < e.left || px >= e.right || py < e.top || py >= e.bottom))
                continue;
            int64_t column, row;
            int h, v;
            if (e.stepX < 2) {
                column = px - tileLeft;
                // On the last source column the fraction is dropped, so the pixel just outside the
                // source rectangle is not blended in. The row fraction is treated the same way
                // below.
                h = px == lastColumn ? 0 : static_cast<int>(s.x & 7);
            } else {
                // The tile has been shrunk, so the position is taken relative to the tile and
                // divided by the step, giving eighths of a reduced pixel. With tile left 10, step
                // 4 and s.x 133: (133 - 80) / 4 = 13, so column 1 and fraction 5.
                const int64_t q = (s.x - tileLeft * 8) / e.stepX;
                column = q >> 3;
                h = static_cast<int>(q & 7);
            }
            if (e.stepY < 2) {
                row = py - tileTop;
                v = py == lastRow ? 0 : static_cast<int>(s.y & 7);
            } else {
                const int64_t q = (s.y - tileTop * 8) / e.stepY;
                row = q >> 3;
                v = static_cast<int>(q & 7);
            }
            // The tile's bounds come from the same mapping, so these hold;
            // the clamps only guard the buffer.
            column = std::clamp<int64_t>(column, 0, tileWidth - 1);
            row = std::clamp<int64_t>(row, 0, tileHeight - 1);
            const uint8_t* p = tile + static_cast<size_t>(row) * tileRow + static_cast<size_t>(column) * n;
            // A point exactly on a pixel is copied, so an unturned 1:1 mapping returns the source
            // bytes unchanged.
            if (!interpolated || (h == 0 && v == 0)) {
                for (int k = 0; k < n; ++k)
                    d[k] = p[k];
                continue;
            }
            // At the tile's last column or row the neighbour offset becomes 0, so the pixel is
            // blended with itself instead of reading past the buffer.
            const size_t right = column + 1 < tileWidth ? n : 0;
            const size_t below = row + 1 < tileHeight ? tileRow : 0;
            const uint8_t* w = TransformWeightTable[v][h];
            for (int k = 0; k < n; ++k) {
                const int P = p[k], R = p[right + k], B = p[below + k], D = p[below + right + k];
                // Averages the nearest pixel with the weighted mean of the four, which is sharper
                // than the weighted mean alone. With both fractions 4 the weights are 64 each; P
                // 100 and the others 200 give 175, and (100 + 175) >> 1 = 137.
                d[k] = static_cast<uint8_t>((P + (w[0] * P + w[1] * R + w[2] * B + w[3] * D) / 256) >> 1);
            }
        }
    }
}

using SampleFunction = void (*)(const Engine&, const uint8_t*, int, int, int64_t, int64_t, uint8_t*, size_t, int,
                                int, int, int, int, int, int);

// Picks the sampler once per block, outside the pixel loops. Two and five channels use the general
// instance.
SampleFunction SamplerFor(int channels)
{
    switch (channels) {
    case 1:
        return SampleTile<1>;
    case 3:
        return SampleTile<3>;
    case 4:
        return SampleTile<4>;
    default:
        return SampleTile<0>;
    }
}

} // namespace

// ---- Engine entry points ---------------------------------------------------------

int BeginRotation(ShortRect* destinationRect, const ShortRect& sourceRect, int xScale, int yScale, int angle,
                  int channels, int sampling, RotationSourceRows fetch)
{
    Engine& e = g_engine;
    // Cleared before any check, so a refused request cannot leave the engine running on an earlier
    // set-up.
    e.active = false;
    const int width = sourceRect.right - sourceRect.left, height = sourceRect.bottom - sourceRect.top;
    if (xScale < 1 || yScale < 1 || channels < 1 || channels > 5 || width <= 0 || height <= 0)
        return -1;
    try {
        e.work.resize(kWorkBytes);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    e.left = sourceRect.left;
    e.top = sourceRect.top;
    e.right = sourceRect.right;
    e.bottom = sourceRect.bottom;
    e.channels = channels;
    e.sampling = sampling == 2 ? 2 : 1;
    e.fetch = fetch;
    e.angle = static_cast<int16_t>(angle);
    const int32_t s = FixedSinCos(static_cast<int16_t>(angle), 0);
    const int32_t c = FixedSinCos(static_cast<int16_t>(angle), 1);
    // Rounds to the nearest 1/256: a magnitude of 127 becomes 0 and 128 becomes 1. Angles very
    // close to a quarter turn therefore count as axis-aligned.
    e.sine = (std::abs(s) + 128) >> 8;
    e.cosine = (std::abs(c) + 128) >> 8;
    // A magnitude that rounds to 0 carries no sign, so that the signs-only
    // mapping of an almost-straight angle stays a plain copy.
    e.sineSign = e.sine == 0 ? 0 : (s < 0 ? -1 : 1);
    e.cosineSign = e.cosine == 0 ? 0 : (c < 0 ? -1 : 1);
    e.axisAligned = e.sine == 0 || e.cosine == 0;
    e.sourceCentreX = (2 * int64_t{sourceRect.left} + width) * 4;
    e.sourceCentreY = (2 * int64_t{sourceRect.top} + height) * 4;

    // The destination size: the bounds of the scaled block under the turn
    // alone (unit scales, centres at the origin).
    const int64_t scaledWidth = std::max<int64_t>(1, (int64_t{xScale} * width) >> 8);
    // At least one pixel, so a strong reduction of a small source does not vanish: 10 pixels at
    // scale 16 give 160 >> 8 = 0, raised to 1.
    const int64_t scaledHeight = std::max<int64_t>(1, (int64_t{yScale} * height) >> 8);
    // Neutral scales and centres let SourceBounds measure the turned block. A 100 x 50 block under
    // a quarter turn comes out 50 x 100. The real values must be set again afterwards.
    e.inverseX = e.inverseY = 256;
    e.stepX = e.stepY = 1;
    e.sourceCentreX = e.sourceCentreY = 0;
    e.destinationCentreX = e.destinationCentreY = 0;
    const Bounds b = SourceBounds(e, 0, 0, static_cast<int>(std::min<int64_t>(scaledWidth, INT32_MAX / 16)),
                                  static_cast<int>(std::min<int64_t>(scaledHeight, INT32_MAX / 16)));
    const int64_t outWidth = b.right - b.left, outHeight = b.bottom - b.top;
    *destinationRect = ShortRect(0, 0, static_cast<int16_t>(std::min<int64_t>(outWidth, INT16_MAX)),
                                 static_cast<int16_t>(std::min<int64_t>(outHeight, INT16_MAX)));

    // The reciprocal in 8.8, rounded: scale 128 gives (64 + 65536) / 128 = 512, two source pixels
    // for each destination pixel. Scale 100 gives 655, so the step is 2 and the sampler covers the
    // remaining fraction.
    e.inverseX = (xScale / 2 + 65536) / xScale;
    e.inverseY = (yScale / 2 + 65536) / yScale;
    e.stepX = static_cast<int>(e.inverseX >> 8);
    e.stepY = static_cast<int>(e.inverseY >> 8);
    // Twice the centre times four is the centre in eighths, which keeps half pixels exact: left 10
    // and width 5 give 25 * 4 = 100, or 12.5 pixels.
    e.sourceCentreX = (2 * int64_t{sourceRect.left} + width) * 4;
    e.sourceCentreY = (2 * int64_t{sourceRect.top} + height) * 4;
    e.destinationCentreX = outWidth * 4;
    e.destinationCentreY = outHeight * 4;
    e.active = true;
    return 0;
}

// Reads the last set-up, which EndRotation leaves in place. The answer is 0 when the image is
// enlarged.
int RotationShrinkStep(int vertical) { return vertical ? g_engine.stepY : g_engine.stepX; }

int RotateRectangle(uint8_t* pixels, const ShortRect& blockRect)
{
    Engine& e = g_engine;
    if (!e.active || e.fetch == nullptr)
        return -2;
    const int blockWidth = blockRect.right - blockRect.left;
    if (blockWidth <= 0 || blockRect.bottom <= blockRect.top)
        return 0;
    const size_t blockRowBytes = static_cast<size_t>(blockWidth) * e.channels;
    const bool interpolated = e.sampling == 2;
    const SampleFunction sample = SamplerFor(e.channels);
    // Small tiles bound the source area held at once. A failure part way returns -2 with earlier
    // tiles already in the block, so the caller should discard the whole block.
    for (int ty = blockRect.top; ty < blockRect.bottom; ty += kTile) {
        const int ty1 = std::min<int>(ty + kTile, blockRect.bottom);
        for (int tx = blockRect.left; tx < blockRect.right; tx += kTile) {
            const int tx1 = std::min<int>(tx + kTile, blockRect.right);
            Bounds b = SourceBounds(e, tx, ty, tx1, ty1);
            if (interpolated) {
                // Adds the right and lower neighbours of the last sample. After a reduction one
                // neighbour is a whole group of step pixels; an enlargement has step 0 and still
                // needs one pixel.
                b.right += e.stepX > 0 ? e.stepX : 1;
                b.bottom += e.stepY > 0 ? e.stepY : 1;
            }
            if (b.right <= b.left || b.bottom <= b.top)
                continue;
            const int64_t width = b.right - b.left, height = b.bottom - b.top;
            // The fetch takes its rectangle in 16-bit coordinates, so bounds that do not fit are
            // refused before the narrowing below could wrap them.
            if (width > INT16_MAX || height > INT16_MAX || b.left < INT16_MIN || b.top < INT16_MIN ||
                b.right > INT16_MAX || b.bottom > INT16_MAX)
                return -2;
            const size_t bytes = static_cast<size_t>(width) * height * e.channels;
            if (e.work.size() < bytes) {
                try {
                    e.work.resize(bytes);
                } catch (const std::bad_alloc&) {
                    return -2;
                }
            }
            const ShortRect source(static_cast<int16_t>(b.left), static_cast<int16_t>(b.top),
                                   static_cast<int16_t>(b.right), static_cast<int16_t>(b.bottom));
            if (e.fetch(e.work.data(), source) != 0)
                return -2;
            int tileWidth = static_cast<int>(width), tileHeight = static_cast<int>(height);
            if (e.stepX > 1) {
                ReduceAcross(e.work.data(), tileWidth, tileHeight, e.channels, e.stepX, interpolated);
                // Must round up exactly as ReduceAcross does, because ReduceDown and the sampler
                // take the row length from it.
                tileWidth = (tileWidth + e.stepX - 1) / e.stepX;
            }
            if (e.stepY > 1) {
                ReduceDown(e.work.data(), tileHeight, static_cast<size_t>(tileWidth) * e.channels, e.stepY,
                           interpolated);
                tileHeight = (tileHeight + e.stepY - 1) / e.stepY;
            }
            sample(e, e.work.data(), tileWidth, tileHeight, b.left, b.top, pixels, blockRowBytes, tx, ty, tx1, ty1,
                   blockRect.left, blockRect.top, e.channels);
        }
    }
    return 0;
}

void EndRotation()
{
    Engine& e = g_engine;
    e.active = false;
    e.fetch = nullptr;
    // Swapping with an empty vector gives the memory back; clearing it would keep the capacity.
    std::vector<uint8_t>().swap(e.work);
}

// ---- Driver ---------------------------------------------------------------------------

namespace {

// Only 2 selects interpolation; the driver treats every other value as nearest.
int g_sampling = 2;
int g_callbackCount = 1;
TransformCallback g_callbacks[2] = {nullptr, nullptr};

// The request in hand, for the source fetch (one transform at a time).
struct Driver {
    int16_t source = 0;
    uint8_t layout = 0;
    int channels = 1;
    int imageWidth = 0, imageHeight = 0;
    bool turned = false;
    std::vector<uint8_t> row;
};
// Filled before the engine starts, because FetchSource receives only a buffer and a rectangle and
// takes everything else from here.
Driver g_driver;

// One byte per pixel for each bit set in the layout: 0x07 gives 3 and 0x87 gives 4.
int Channels(uint8_t layout) { return std::popcount(static_cast<unsigned>(layout)); }

int16_t ReadPixels(int16_t handle, uint8_t layout, uint8_t* out, int row, int column, int rows, int columns)
{
    // Source and destination accesses alternate and the tile calls work on the current image, so
    // the image is selected again before each access.
    const int16_t status = TmmSelectImage(handle);
    if (status < 0)
        return status;
    return Channels(layout) == 1 ? TmmGetPlaneRect(out, row, column, rows, columns)
                                 : TmmGetPixelRect(out, row, column, rows, columns, layout);
}

int16_t WritePixels(int16_t handle, uint8_t layout, const uint8_t* in, int row, int column, int rows, int columns)
{
    const int16_t status = TmmSelectImage(handle);
    if (status < 0)
        return status;
    return Channels(layout) == 1 ? TmmPutPlaneRect(in, row, column, rows, columns)
                                 : TmmPutPixelRect(in, row, column, rows, columns, layout);
}

// The engine's fetch: the source pixels of a tile rectangle. Parts outside
// the image are white for turned requests and the nearest edge pixels for
// unturned ones.
int FetchSource(uint8_t* pixels, const ShortRect& rect)
{
    Driver& d = g_driver;
    const int n = d.channels;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return 0;
    const size_t rowBytes = static_cast<size_t>(width) * n;
    // A rectangle wholly inside the image is read in one call. Only rectangles that cross an edge
    // take the slower path row by row.
    if (rect.left >= 0 && rect.top >= 0 && rect.right <= d.imageWidth && rect.bottom <= d.imageHeight)
        return ReadPixels(d.source, d.layout, pixels, rect.top, rect.left, height, width) < 0 ? -1 : 0;
    const int inLeft = std::max<int>(rect.left, 0), inRight = std::min<int>(rect.right, d.imageWidth);
    for (int y = 0; y < height; ++y) {
        uint8_t* out = pixels + y * rowBytes;
        // White first, so in a turned request whatever the image does not cover is already done
        // and the loop can move on.
        std::memset(out, 255, rowBytes);
        int imageRow = rect.top + y;
        if (imageRow < 0 || imageRow >= d.imageHeight) {
            if (d.turned)
                continue;
            // Rows above or below the image repeat its first or last row.
            imageRow = std::clamp(imageRow, 0, d.imageHeight - 1);
        }
        if (inRight <= inLeft) {
            if (d.turned)
                continue;
            // The tile lies wholly beside the image: its nearest column.
            const int column = rect.right <= 0 ? 0 : d.imageWidth - 1;
            // One pixel of up to five channels, the most BeginRotation accepts.
            uint8_t edge[5];
            if (ReadPixels(d.source, d.layout, edge, imageRow, column, 1, 1) < 0)
                return -1;
            for (int x = 0; x < width; ++x)
                std::memcpy(out + static_cast<size_t>(x) * n, edge, n);
            continue;
        }
        uint8_t* inside = out + static_cast<size_t>(inLeft - rect.left) * n;
        if (ReadPixels(d.source, d.layout, inside, imageRow, inLeft, 1, inRight - inLeft) < 0)
            return -1;
        if (d.turned)
            continue;
        // The pixels beside the image repeat the first and last pixels just read for this row, so
        // interpolation at the edge blends like with like.
        for (int x = 0; x < inLeft - rect.left; ++x)
            std::memcpy(out + static_cast<size_t>(x) * n, inside, n);
        const uint8_t* last = out + static_cast<size_t>(inRight - 1 - rect.left) * n;
        for (int x = inRight - rect.left; x < width; ++x)
            std::memcpy(out + static_cast<size_t>(x) * n, last, n);
    }
    return 0;
}

} // namespace

int SetTransformSampling(int mode)
{
    g_sampling = mode;
    return mode;
}

int TransformSampling() { return g_sampling; }

void SetTransformCallbacks(int count, TransformCallback first, TransformCallback second)
{
    g_callbackCount = std::max(count, 1);
    g_callbacks[0] = first;
    g_callbacks[1] = second;
}

int TransformCallbackCount() { return g_callbackCount; }

int16_t TiledTransformRegion(int16_t sourceHandle, uint8_t sourceLayout, int16_t destinationHandle,
                             uint8_t destinationLayout, const ShortRect& sourceRect, ShortRect* destinationRect,
                             const ShortRect* clipRect, EighthsPoint centre, int xScale, int yScale, int angle,
                             int computeOnly)
{
    if (destinationRect == nullptr || xScale < 1 || yScale < 1)
        return kTransformBadRequest;
    Driver& d = g_driver;
    int destinationWidth = 0, destinationHeight = 0;
    // A measuring request may pass layout 0, but the engine refuses a channel count below 1.
    int channels = std::max(Channels(sourceLayout), 1);
    if (!computeOnly) {
        if (!LayoutCoversImage(sourceHandle, sourceLayout, &d.imageWidth, &d.imageHeight) ||
            !LayoutCoversImage(destinationHandle, destinationLayout, &destinationWidth, &destinationHeight) ||
            Channels(sourceLayout) != Channels(destinationLayout) || channels > 5)
            return kTransformBadRequest;
    }
    d.source = sourceHandle;
    d.layout = sourceLayout;
    d.channels = channels;
    d.turned = angle != 0;

    // Unturned requests are taken one step up so that the last pixels are
    // covered; callers clip.
    if (angle == 0) {
        ++xScale;
        ++yScale;
    }
    ShortRect size;
    if (StartRotationEngine(&size, sourceRect, xScale, yScale, angle, channels, g_sampling == 2 ? 2 : 1,
                            FetchSource) != 0) {
        // Every way out after this start attempt stops the engine, so its work memory is not held
        // on to.
        StopRotationEngine();
        return kTransformBadRequest;
    }
    if (angle == 0 && clipRect != nullptr) {
        size.right = std::min(size.right, clipRect->right);
        size.bottom = std::min(size.bottom, clipRect->bottom);
    }
    *destinationRect = size;
    if (computeOnly) {
        StopRotationEngine();
        return 0;
    }
    const int width = std::max(size.right - size.left, 0);
    const int height = std::max(size.bottom - size.top, 0);
    // The region's top-left corner, from its centre in eighths. One that would start left of or
    // above the image is moved to 0 rather than cut: centre 80 with width 40 gives 10 - 20 = -10,
    // so 0.
    const int ox = std::max<int>(centre.x / 8 - width / 2, 0);
    const int oy = std::max<int>(centre.y / 8 - height / 2, 0);

    int block = 64;
    // Shrinks the block with the scale so that its source area stays near 64 pixels across: scale
    // 129 gives 129 * 64 >> 8 = 32. Turned blocks are halved as their source bounds are wider, and
    // very small scales would reach 0, hence the minimum of 1.
    if (xScale < 256 || yScale < 256)
        block = (std::min(xScale, yScale) * 64) >> 8;
    if (angle != 0)
        block /= 2;
    block = std::max(block, 1);

    // The destination buffer holds a whole block of every channel count,
    // five-channel planes with their mask included.
    std::vector<uint8_t> pixels;
    try {
        pixels.resize(static_cast<size_t>(block) * block * channels);
    } catch (const std::bad_alloc&) {
        StopRotationEngine();
        return kTransformNoBuffers;
    }

    // Only the part of the region that lies in the destination image is
    // walked; the engine's coordinates are the region's.
    const int walkRight = std::min(width, destinationWidth - ox);
    const int walkBottom = std::min(height, destinationHeight - oy);
    // Rounded up to count partial blocks. When nothing overlaps the image the total is 0, but then
    // the loop body does not run and the percentage is never divided by it.
    const int across = walkRight > 0 ? (walkRight + block - 1) / block : 0;
    const int down = walkBottom > 0 ? (walkBottom + block - 1) / block : 0;
    const int64_t total = int64_t{across} * down;
    // Reading and writing change the current image, so the caller's is noted here and selected
    // again at the end.
    const int16_t saved = TmmGetCurrentImage();
    UpdateProgress(kProgressBegin, 0);
    int16_t status = 0;
    int64_t done = 0;
    int shown = -1;
    for (int by = 0; by < walkBottom && status == 0; by += block) {
        const int rows = std::min(block, walkBottom - by);
        for (int bx = 0; bx < walkRight && status == 0; bx += block) {
            const int columns = std::min(block, walkRight - bx);
            // The block starts with the destination's own pixels, because the engine skips those a
            // turn leaves uncovered and the whole block is written back.
            if (ReadPixels(destinationHandle, destinationLayout, pixels.data(), oy + by, ox + bx, rows, columns) < 0) {
                status = kTransformBlockFailed;
                break;
            }
            const ShortRect rect(static_cast<int16_t>(bx), static_cast<int16_t>(by),
                                 static_cast<int16_t>(bx + columns), static_cast<int16_t>(by + rows));
            if (RunRotationEngine(pixels.data(), rect) != 0 ||
                WritePixels(destinationHandle, destinationLayout, pixels.data(), oy + by, ox + bx, rows, columns) <
                    0) {
                status = kTransformBlockFailed;
                break;
            }
            ++done;
            const int percent = static_cast<int>(done * 100 / total);
            // Progress is reported only when the whole percentage changes. Cancelling is noticed
            // at the same point, after the current block is written, and the status then ends both
            // loops.
            if (percent != shown) {
                shown = percent;
                if (UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(percent)) ==
                    kStatusAlreadyReported)
                    status = kStatusAlreadyReported;
            }
        }
    }
    StopRotationEngine();
    if (saved > 0)
        TmmSelectImage(saved);
    return status;
}

namespace {

int ServicesSetInterpolation(int mode) { return SetTransformSampling(mode); }

int16_t ServicesTransform(int16_t sourceHandle, uint8_t sourceMask, int16_t targetHandle, uint8_t targetMask, int,
                          const ShortRect* sourceRect, const ShortRect* targetRect, const ShortRect* bounds,
                          EighthsPoint centre, int xScale, int yScale, int angle, int computeOnly)
{
    if (sourceRect == nullptr)
        return kTransformBadRequest;
    // The computed size goes into a local copy, so the caller's targetRect is not changed.
    ShortRect size = targetRect != nullptr ? *targetRect : ShortRect();
    return TiledTransformRegion(sourceHandle, sourceMask, targetHandle, targetMask, *sourceRect, &size, bounds,
                                centre, xScale, yScale, angle, computeOnly);
}

} // namespace

// Makes this engine and driver the ones in use. The service table starts from the defaults, so
// only the two entries set here differ from them.
void InstallTiledTransform()
{
    SetTiledRotationEngine(RotationEngineCalls{BeginRotation, RotateRectangle, EndRotation});
    ImageOperationServices services = DefaultImageOperationServices();
    services.setTransformInterpolation = ServicesSetInterpolation;
    services.transformTmmRegion = ServicesTransform;
    SetImageOperationServices(&services);
}
