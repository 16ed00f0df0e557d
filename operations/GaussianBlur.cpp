/*
 * Blurs a rectangle of an image plane with a separable bell-shaped kernel, either as a picture
 * blur or to feather the selection mask. The plane and rectangle are chosen first, then the kernel
 * is built into file-wide tables, the separable filter runs one row function for the pixel size,
 * and the tables are freed. The row functions read those shared tables, so they give meaningful
 * results only between building and freeing.
 */
#include "operations/GaussianBlur.h"

#include <algorithm>
#include <cmath>

#include "imaging/image/ImageDescriptor.h"
#include "operations/SeparableFilter.h"
#include "platform/win/Memory.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"
#include "tools/MaskBounds.h"
#include "tools/SelectionOutline.h"

namespace {

// s(n) for n = 0 .. 64; entries 0 and 1 are never used.
constexpr int16_t kSpread[kGaussianMaxRadius + 1] = {
    1,   1,   1,   2,   4,   5,   8,   10,  13,  16,  20,  23,  28,  32,  37,  42,  48,  53,  60,  66,  73,  80,
    88,  95,  104, 112, 121, 130, 140, 149, 160, 170, 181, 192, 204, 215, 228, 240, 253, 266, 280, 293, 308, 322,
    337, 352, 368, 383, 400, 416, 433, 450, 468, 485, 504, 522, 541, 560, 580, 599, 620, 640, 661, 682, 704};

// One kernel at a time: building another while a filter runs would change the weights under its
// row function.
GaussianTables g_tables;
// The exact quotient of a kernel sum by T as a multiply and a shift: with
// sums below 2^22 (255 x T for T at most 8256) and a shift of 40 the
// rounding error of the reciprocal stays below 1 / T.
uint64_t g_reciprocal = 0;
constexpr int kReciprocalShift = 40;

// One line of interleaved pixels: every channel byte is weighed with the
// bytes of the same channel `bpp` apart, so one loop serves all four
// channel counts. Sums are gathered for a block of bytes at a time with the
// weight loop outside, which keeps the inner loop a straight run.
void GaussianRow(uint8_t* destination, const uint8_t* centre, int count, int bpp)
{
    const int n = g_tables.radius;
    const uint8_t* w = g_tables.weights;
    const uint64_t reciprocal = g_reciprocal;
    constexpr int kBlock = 256;
    uint32_t sums[kBlock];
    const int total = count * bpp;
    // Blocks are counted in bytes, not pixels, so a 3-byte pixel may straddle two of them; that is
    // harmless because each byte finds its neighbours by its own offset.
    for (int start = 0; start < total; start += kBlock) {
        const int length = std::min(kBlock, total - start);
        const uint8_t* c = centre + start;
        // Assigning rather than adding starts the block's sums afresh with the centre weight.
        for (int i = 0; i < length; ++i)
            sums[i] = 64u * c[i];
        // Reads reach radius x bpp bytes to either side of the line, so the caller must supply
        // that margin. The destination must not be the source line, or later blocks would read
        // bytes already blurred.
        for (int j = 1; j <= n; ++j) {
            const uint32_t weight = w[j];
            const uint8_t* after = c + j * bpp;
            const uint8_t* before = c - j * bpp;
            for (int i = 0; i < length; ++i)
                sums[i] += weight * (static_cast<uint32_t>(after[i]) + before[i]);
        }
        uint8_t* out = destination + start;
        for (int i = 0; i < length; ++i)
            out[i] = static_cast<uint8_t>((sums[i] * reciprocal) >> kReciprocalShift);
    }
}

SeparableRowFunction RowFunctionFor(int bytesPerPixel)
{
    static constexpr SeparableRowFunction kRows[5] = {nullptr, GaussianRow1, GaussianRow2, GaussianRow3,
                                                      GaussianRow4};
    // The table is indexed by bytes per pixel, hence the empty slot 0; other sizes give null.
    return bytesPerPixel >= 1 && bytesPerPixel <= 4 ? kRows[bytesPerPixel] : nullptr;
}

} // namespace

// The fallback of 1 keeps the divisor in GaussianWeight from being zero.
int16_t GaussianSpread(int radius) { return radius >= 0 && radius <= kGaussianMaxRadius ? kSpread[radius] : 1; }

uint8_t GaussianWeight(int j, int spread)
{
    // The cast truncates. Radius 3 has spread 2, so the weights for j = 1, 2, 3 are 45, 16 and 2.
    return static_cast<uint8_t>(64.0 * std::pow(2.0, -static_cast<double>(j * j) / spread));
}

int ClampGaussianRadius(int radius) { return std::clamp(radius, kGaussianMinRadius, kGaussianMaxRadius); }

int16_t BuildGaussianTables(int radius)
{
    const int n = ClampGaussianRadius(radius);
    const int s = GaussianSpread(n);
    // Releases the previous block first, since its handle is overwritten below.
    FreeGaussianTables();
    g_tables.radius = static_cast<int16_t>(n);
    uint32_t sum = 0;
    for (int j = 1; j <= n; ++j) {
        g_tables.weights[j] = GaussianWeight(j, s);
        sum += g_tables.weights[j];
    }
    // The centre counts once and each weight twice, for both sides: radius 3 gives 64 + 2 x 63 =
    // 190.
    g_tables.normaliser = static_cast<uint16_t>(64 + 2 * sum);
    // Rounded up, so that an even area keeps its value: with a truncated reciprocal, 255 x 190
    // would come out as 254.
    g_reciprocal = ((uint64_t{1} << kReciprocalShift) + g_tables.normaliser - 1) / g_tables.normaliser;

    // One row of 256 products for each distance, starting at j = 1; the largest, below 255 x 64 =
    // 16320, fits an int16_t.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(n) * 256 * sizeof(int16_t));
    auto* products = block != nullptr ? static_cast<int16_t*>(GlobalLock(block)) : nullptr;
    if (products == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return kStatusOutOfMemory;
    }
    for (int j = 1; j <= n; ++j) {
        for (int k = 0; k < 256; ++k)
            products[(j - 1) * 256 + k] = static_cast<int16_t>(k * g_tables.weights[j]);
    }
    // Stored only once filled, and left locked until FreeGaussianTables unlocks it.
    g_tables.products = block;
    return 0;
}

const GaussianTables& GetGaussianTables() { return g_tables; }

void FreeGaussianTables()
{
    // A null handle means there is nothing to release, so repeated calls are harmless. Radius,
    // weights and normaliser keep their last values.
    if (g_tables.products == nullptr)
        return;
    GlobalUnlock(g_tables.products);
    GlobalFree(g_tables.products);
    g_tables.products = nullptr;
}

void GaussianRow1(uint8_t* destination, const uint8_t* sourceCentre, int count)
{
    GaussianRow(destination, sourceCentre, count, 1);
}
void GaussianRow2(uint8_t* destination, const uint8_t* sourceCentre, int count)
{
    GaussianRow(destination, sourceCentre, count, 2);
}
void GaussianRow3(uint8_t* destination, const uint8_t* sourceCentre, int count)
{
    GaussianRow(destination, sourceCentre, count, 3);
}
void GaussianRow4(uint8_t* destination, const uint8_t* sourceCentre, int count)
{
    GaussianRow(destination, sourceCentre, count, 4);
}

int16_t GaussianBlurArea(const ImagePlaneDescriptor* plane, uint16_t layout, const ShortRect& rect, int radius)
{
    const int n = ClampGaussianRadius(radius);
    int16_t status = BuildGaussianTables(n);
    if (status != 0)
        return status;
    const SeparableRowFunction row = RowFunctionFor(FilterLayoutBytesPerPixel(layout));
    // A layout without a row function leaves the plane unfiltered and the status 0; the tables are
    // freed either way.
    if (row != nullptr)
        status = RunSeparableFilter(plane, layout, rect, n, n, n, n, row);
    FreeGaussianTables();
    return status;
}

ImagePlaneDescriptor* CurrentFilterPlane(ImageDescriptorRecord* image)
{
    // Planes 1 to 3 map to indices 0 to 2; every other value, such as 0 or 4, falls back to the
    // first plane.
    const int index = image->currentPlane >= 1 && image->currentPlane <= 3 ? image->currentPlane - 1 : 0;
    return &image->planes[index];
}

ShortRect FilterRectangle(const ImagePlaneDescriptor& plane, uint16_t layout, int radius)
{
    ShortRect rect = plane.selection;
    if (layout != kMaskLayout)
        return rect;
    // The same clamp as in GaussianBlurArea, so the margin equals the kernel's reach. Feathering
    // spreads the mask that far beyond the selection: with radius 16, a left edge at 10 stops at 0
    // and a right edge at 100 moves to 116 if the plane is that wide.
    const int n = ClampGaussianRadius(radius);
    rect.left = static_cast<int16_t>(std::max(0, rect.left - n));
    rect.top = static_cast<int16_t>(std::max(0, rect.top - n));
    rect.right = static_cast<int16_t>(std::min<int>(plane.width, rect.right + n));
    rect.bottom = static_cast<int16_t>(std::min<int>(plane.height, rect.bottom + n));
    return rect;
}

int16_t BlurPlaneSelection(ImageDescriptorRecord* image, uint16_t layout, int radius)
{
    ImagePlaneDescriptor* plane = CurrentFilterPlane(image);
    const ShortRect rect = FilterRectangle(*plane, layout, radius);
    const int16_t status = GaussianBlurArea(plane, layout, rect, radius);
    if (status == 0 && layout == kMaskLayout) {
        // The blur can change mask bytes anywhere in the widened rectangle, so that one is passed
        // on, not the old selection. After a failed blur, bounds and outline are left alone.
        ComputeMaskBounds(plane, rect);
        ResetSelectionOutline(image);
    }
    return status;
}

int16_t BlurCurrentPlane(ImageDescriptorRecord* image, uint16_t layout, int radius)
{
    SetProgressTextById(kBlurProgressText);
    return BlurPlaneSelection(image, layout, radius);
}

int16_t FeatherSelectionMask(ImageDescriptorRecord* image, uint16_t layout, int radius)
{
    // Only the progress text differs from BlurCurrentPlane; it is the layout that decides whether
    // the mask is treated.
    SetProgressTextById(kFeatherProgressText);
    return BlurPlaneSelection(image, layout, radius);
}
