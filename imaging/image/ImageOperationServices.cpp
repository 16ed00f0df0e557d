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
    bool active = false;
    uint32_t flags = 0;
    int depth = 8;
    int width = 0;
    bool diffusion = false;
    std::vector<int> error;          // two rows of errors per channel, with a pixel of margin each side
    uint8_t inverse[32768];
    const uint8_t* inversePalette = nullptr;
    uint8_t palette[256][3];
};
Reduction g_reduction;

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
        const size_t cells = static_cast<size_t>(r.width + 2) * (r.depth == 24 ? 3 : 1);
        try {
            r.error.assign(cells, 0);
        } catch (const std::bad_alloc&) {
            r.active = false;
            return kStatusOutOfMemory;
        }
    }
    return 0;
}

inline uint8_t Clamp(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

void ReduceGreyRow(uint8_t* row, int width, int rowNumber, int withMask)
{
    Reduction& r = g_reduction;
    const int step = withMask ? 2 : 1;
    uint8_t* p = row + (withMask ? 1 : 0);
    if (!r.diffusion) {
        const uint8_t* pattern = kBayer[rowNumber & 3];
        for (int x = 0; x < width; ++x, p += step)
            *p = *p > pattern[x & 3] * 16 + 7 ? 255 : 0;
        return;
    }
    // Floyd-Steinberg, left to right; error[x + 1] holds what row below gets.
    int* err = r.error.data();
    int carry = 0, below = 0, belowLeft = 0;
    for (int x = 0; x < width; ++x, p += step) {
        const int want = *p + carry + err[x + 1];
        const int out = want >= 128 ? 255 : 0;
        const int e = want - out;
        *p = static_cast<uint8_t>(out);
        carry = e * 7 / 16;
        err[x] = belowLeft + e * 3 / 16;
        belowLeft = below + e * 5 / 16;
        below = e / 16;
    }
    err[width] = belowLeft;
    err[width + 1] = below;
}

void PreparePalette(const uint8_t* palette)
{
    Reduction& r = g_reduction;
    if (r.inversePalette == palette && palette)
        return;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c)
            r.palette[i][c] = palette ? palette[i * 4 + c] : static_cast<uint8_t>(i);
    BuildInverseColorMap(r.inverse, 5, &r.palette[0][0], 256);
    r.inversePalette = palette;
}

inline int Cell(int red, int green, int blue) { return (red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3); }

void ReduceRgbRow(uint8_t* row, int width, int rowNumber, int withMask)
{
    Reduction& r = g_reduction;
    const int in = withMask ? 4 : 3;
    const int out = withMask ? 2 : 1;
    const uint8_t* s = row;
    uint8_t* d = row;
    if (!r.diffusion) {
        const uint8_t* pattern = kBayer[rowNumber & 3];
        for (int x = 0; x < width; ++x, s += in, d += out) {
            const int offset = (pattern[x & 3] * 2 - 15) * 3; // about half a level of a 6-level cube
            const uint8_t mask = withMask ? s[0] : 0;
            const uint8_t* c = s + (withMask ? 1 : 0);
            const uint8_t index = r.inverse[Cell(Clamp(c[0] + offset), Clamp(c[1] + offset), Clamp(c[2] + offset))];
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
        for (int k = 0; k < 3; ++k)
            want[k] = Clamp(c[k] + carry[k] + err[(x + 1) * 3 + k]);
        const uint8_t index = r.inverse[Cell(want[0], want[1], want[2])];
        for (int k = 0; k < 3; ++k) {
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

int InterimReduceColorsRows(uint8_t* rows, int rowCount, int width, int firstRow, int withMask, void*,
                            const uint8_t* palette)
{
    Reduction& r = g_reduction;
    if (!r.active || width <= 0)
        return 1;
    if (r.diffusion && width > r.width) {
        r.error.resize(static_cast<size_t>(width + 2) * (r.depth == 24 ? 3 : 1), 0);
        r.width = width;
    }
    const size_t inRow = static_cast<size_t>(width) * ((r.depth == 24 ? 3 : 1) + (withMask ? 1 : 0));
    const size_t outRow = static_cast<size_t>(width) * (withMask ? 2 : 1);
    if (r.depth == 24)
        PreparePalette(palette);
    for (int y = 0; y < rowCount; ++y) {
        uint8_t* source = rows + inRow * y;
        uint8_t* target = rows + outRow * y;
        if (r.depth == 24) {
            ReduceRgbRow(source, width, firstRow + y, withMask);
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
        int carry = 0;
        uint8_t* p = row.data();
        for (int x = 0; x < width; x += cellSize) {
            const int n = std::min(cellSize, width - x);
            int sum = carry;
            for (int i = 0; i < n; ++i)
                sum += p[x + i];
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

int InterimSetTransformInterpolation(int mode)
{
    g_interpolation = mode;
    return mode;
}

int16_t ReadRow(int16_t image, uint8_t mask, uint8_t* out, int row, int left, int columns)
{
    int16_t status = TmmSelectImage(image);
    return status < 0 ? status : TmmGetPixelRect(out, row, left, 1, columns, mask);
}

int16_t InterimTransformTmmRegion(int16_t sourceHandle, uint8_t sourceMask, int16_t targetHandle,
                                  uint8_t targetMask, int, const ShortRect* sourceRect,
                                  const ShortRect* targetRect, const ShortRect* bounds, ShortPoint, int xScale,
                                  int yScale, int angle, int)
{
    if (!sourceRect || !targetRect || angle % 3600 != 0 || xScale <= 0 || yScale <= 0)
        return kBadTransform;
    const int bpp = std::popcount(static_cast<unsigned>(sourceMask));
    if (bpp == 0 || bpp != std::popcount(static_cast<unsigned>(targetMask)))
        return kBadTransform;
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
    if (tw <= 0 || th <= 0)
        return 0;
    std::vector<uint8_t> rowA, rowB, line;
    std::vector<int> x0, fx;
    try {
        rowA.resize(static_cast<size_t>(sw) * bpp);
        rowB.resize(static_cast<size_t>(sw) * bpp);
        line.resize(static_cast<size_t>(tw) * bpp);
        x0.resize(static_cast<size_t>(tw));
        fx.resize(static_cast<size_t>(tw));
    } catch (const std::bad_alloc&) {
        return kNoRegionMemory;
    }
    const bool nearest = g_interpolation == 1;
    // Source positions in 1/256 pixel of the centres of the target pixels.
    const int64_t xStep = (int64_t{256} * 256) / xScale, yStep = (int64_t{256} * 256) / yScale;
    for (int x = 0; x < tw; ++x) {
        int64_t pos = (out.left - targetRect->left + x) * xStep + xStep / 2 - 128;
        if (nearest)
            pos += 128;
        if (pos < 0)
            pos = 0;
        int ix = static_cast<int>(pos >> 8);
        int f = static_cast<int>(pos & 255);
        if (ix >= sw - 1) {
            ix = sw - 1;
            f = 0;
        }
        x0[x] = ix;
        fx[x] = nearest ? 0 : f;
    }
    int rowAIndex = -1, rowBIndex = -1;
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
        if (rowAIndex != iy) {
            if (rowBIndex == iy) {
                std::swap(rowA, rowB);
                std::swap(rowAIndex, rowBIndex);
            } else {
                int16_t status = ReadRow(source, sourceMask, rowA.data(), sourceRect->top + iy, sourceRect->left, sw);
                if (status < 0)
                    return status;
                rowAIndex = iy;
            }
        }
        if (fy != 0 && rowBIndex != iy + 1) {
            int16_t status = ReadRow(source, sourceMask, rowB.data(), sourceRect->top + iy + 1, sourceRect->left, sw);
            if (status < 0)
                return status;
            rowBIndex = iy + 1;
        }
        const uint8_t* a = rowA.data();
        const uint8_t* b = rowB.data();
        uint8_t* d = line.data();
        for (int x = 0; x < tw; ++x) {
            const uint8_t* pa = a + static_cast<size_t>(x0[x]) * bpp;
            const uint8_t* pb = b + static_cast<size_t>(x0[x]) * bpp;
            const int f = fx[x];
            for (int k = 0; k < bpp; ++k, ++d) {
                int top = pa[k];
                if (f)
                    top = (pa[k] * (256 - f) + pa[k + bpp] * f + 128) >> 8;
                if (fy) {
                    int bottom = pb[k];
                    if (f)
                        bottom = (pb[k] * (256 - f) + pb[k + bpp] * f + 128) >> 8;
                    top = (top * (256 - fy) + bottom * fy + 128) >> 8;
                }
                *d = static_cast<uint8_t>(top);
            }
        }
        int16_t status = TmmSelectImage(target);
        if (status >= 0)
            status = TmmPutPixelRect(line.data(), out.top + y, out.left, 1, tw, targetMask);
        if (status < 0)
            return status;
    }
    return 0;
}

int16_t InterimMeasureTransformRegion(const ShortRect* sourceRect, ShortPoint centre, int xScale, int yScale,
                                      int angle, ShortRect* landing)
{
    if (!sourceRect || !landing || xScale <= 0 || yScale <= 0)
        return kBadTransform;
    const int64_t scaledWidth = int64_t{sourceRect->right - sourceRect->left} * xScale / 256;
    const int64_t scaledHeight = int64_t{sourceRect->bottom - sourceRect->top} * yScale / 256;
    int64_t width = scaledWidth, height = scaledHeight;
    const int turned = ((angle % 3600) + 3600) % 3600;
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
    const int64_t left = floorDiv8(centre.x + 4 - 4 * width);
    const int64_t top = floorDiv8(centre.y + 4 - 4 * height);
    *landing = ShortRect(static_cast<int16_t>(left), static_cast<int16_t>(top), static_cast<int16_t>(left + width),
                         static_cast<int16_t>(top + height));
    return 0;
}

const ImageOperationServices kInterim = {
    InterimBeginColorReduction, InterimReduceColorsRows,         InterimEndColorReduction,
    InterimBeginAdaptiveBitmap, InterimAdaptiveBitmapPass,       InterimSetTransformInterpolation,
    InterimTransformTmmRegion,  InterimMeasureTransformRegion,
};
ImageOperationServices g_services = kInterim;

} // namespace

void SetImageOperationServices(const ImageOperationServices* services) { g_services = services ? *services : kInterim; }
const ImageOperationServices& DefaultImageOperationServices() { return kInterim; }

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
int AdaptiveBitmapCellSize() { return g_cellSize; }
int16_t AdaptiveBitmapPass(int16_t image, int cellSize, int toneFlag, int top, int left, int bottom, int right)
{
    return g_services.adaptiveBitmapPass(image, cellSize, toneFlag, top, left, bottom, right);
}
int SetTransformInterpolation(int mode) { return g_services.setTransformInterpolation(mode); }
int16_t TransformTmmRegion(int16_t sourceHandle, uint8_t sourceMask, int16_t targetHandle, uint8_t targetMask,
                           int mode, const ShortRect* sourceRect, const ShortRect* targetRect,
                           const ShortRect* bounds, ShortPoint centre, int xScale, int yScale, int angle,
                           int alternate)
{
    return g_services.transformTmmRegion(sourceHandle, sourceMask, targetHandle, targetMask, mode, sourceRect,
                                         targetRect, bounds, centre, xScale, yScale, angle, alternate);
}

int16_t MeasureTransformTmmRegion(const ShortRect* sourceRect, ShortPoint centre, int xScale, int yScale, int angle,
                                  ShortRect* landing)
{
    return g_services.measureTransformRegion(sourceRect, centre, xScale, yScale, angle, landing);
}

void BuildInverseColorMap(uint8_t* table, int, const uint8_t* colours, int count)
{
    for (int cell = 0; cell < 32768; ++cell) {
        const int c0 = ((cell >> 10) << 3) + 4, c1 = (((cell >> 5) & 31) << 3) + 4, c2 = ((cell & 31) << 3) + 4;
        int best = 0;
        int bestDistance = 1 << 30;
        for (int i = 0; i < count; ++i) {
            const uint8_t* c = colours + i * 3;
            const int d0 = c[0] - c0, d1 = c[1] - c1, d2 = c[2] - c2;
            const int distance = d0 * d0 + d1 * d1 + d2 * d2;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        table[cell] = static_cast<uint8_t>(best);
    }
}
