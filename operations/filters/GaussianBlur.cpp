#include "operations/filters/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "imaging/image/ImageDescriptor.h"
#include "model/MaskBounds.h"
#include "model/SelectionOutline.h"
#include "operations/filters/SeparableFilter.h"
#include "platform/win/Memory.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

// s(n) for n = 0 .. 64; entries 0 and 1 are never used.
constexpr int16_t kSpread[kGaussianMaxRadius + 1] = {
    1,   1,   1,   2,   4,   5,   8,   10,  13,  16,  20,  23,  28,  32,  37,  42,  48,  53,  60,  66,  73,  80,
    88,  95,  104, 112, 121, 130, 140, 149, 160, 170, 181, 192, 204, 215, 228, 240, 253, 266, 280, 293, 308, 322,
    337, 352, 368, 383, 400, 416, 433, 450, 468, 485, 504, 522, 541, 560, 580, 599, 620, 640, 661, 682, 704};

GaussianTables g_tables;
// The exact quotient of a kernel sum by T as a widening 32-bit multiply and a
// shift. A sum is at most 255 x T, and with 2^shift at least 255 x T^2 the
// reciprocal's excess over 2^shift / T (below 1) stays too small to lift any
// such sum over the next multiple of T; the reciprocal then stays below
// 2^24.
uint32_t g_reciprocal = 0;
int g_reciprocalShift = 0;

#if defined(__x86_64__)
// The quotients of four 32-bit sums, two lanes at a time through 64-bit
// products.
inline __m128i DivideByNormaliser(__m128i sums, __m128i reciprocal, __m128i shift)
{
    const __m128i even = _mm_srl_epi64(_mm_mul_epu32(sums, reciprocal), shift);
    const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(sums, 32), reciprocal), shift);
    return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
}

// Sixteen bytes at a time in the vector registers: the sums stay in four
// registers of 32-bit lanes over all the weights, and two weights are taken
// at once by multiplying interleaved 16-bit neighbour sums (each at most
// 510, so every product and pair fits) with a pair of weights. The sums and
// quotients are exactly those of the plain loop below. Answers the bytes
// done, a multiple of 16.
template <typename Before, typename After>
int GaussianSumsWide(uint8_t* destination, const uint8_t* centre, int bytes, Before before, After after)
{
    const int n = g_tables.radius;
    const uint8_t* w = g_tables.weights;
    // Weights j and j + 1 as one pair per 32-bit lane; an odd last weight
    // is paired with 0.
    __m128i pairs[(kGaussianMaxRadius + 1) / 2];
    for (int j = 1; j <= n; j += 2) {
        const int second = j + 1 <= n ? w[j + 1] : 0;
        pairs[j / 2] = _mm_set1_epi32(static_cast<int>(w[j]) | (second << 16));
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128i reciprocal = _mm_set1_epi32(static_cast<int>(g_reciprocal));
    const __m128i shift = _mm_cvtsi32_si128(g_reciprocalShift);
    auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    int i = 0;
    for (; i + 16 <= bytes; i += 16) {
        const __m128i c = load(centre + i);
        const __m128i cLow = _mm_slli_epi16(_mm_unpacklo_epi8(c, zero), 6);
        const __m128i cHigh = _mm_slli_epi16(_mm_unpackhi_epi8(c, zero), 6);
        __m128i sum0 = _mm_unpacklo_epi16(cLow, zero);
        __m128i sum1 = _mm_unpackhi_epi16(cLow, zero);
        __m128i sum2 = _mm_unpacklo_epi16(cHigh, zero);
        __m128i sum3 = _mm_unpackhi_epi16(cHigh, zero);
        for (int j = 1; j <= n; j += 2) {
            const int k = j + 1 <= n ? j + 1 : j;
            const __m128i a1 = load(after(j) + i), b1 = load(before(j) + i);
            const __m128i a2 = load(after(k) + i), b2 = load(before(k) + i);
            const __m128i first0 = _mm_add_epi16(_mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(b1, zero));
            const __m128i first1 = _mm_add_epi16(_mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(b1, zero));
            const __m128i second0 = _mm_add_epi16(_mm_unpacklo_epi8(a2, zero), _mm_unpacklo_epi8(b2, zero));
            const __m128i second1 = _mm_add_epi16(_mm_unpackhi_epi8(a2, zero), _mm_unpackhi_epi8(b2, zero));
            const __m128i pair = pairs[j / 2];
            sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(_mm_unpacklo_epi16(first0, second0), pair));
            sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(_mm_unpackhi_epi16(first0, second0), pair));
            sum2 = _mm_add_epi32(sum2, _mm_madd_epi16(_mm_unpacklo_epi16(first1, second1), pair));
            sum3 = _mm_add_epi32(sum3, _mm_madd_epi16(_mm_unpackhi_epi16(first1, second1), pair));
        }
        const __m128i low = _mm_packs_epi32(DivideByNormaliser(sum0, reciprocal, shift),
                                            DivideByNormaliser(sum1, reciprocal, shift));
        const __m128i high = _mm_packs_epi32(DivideByNormaliser(sum2, reciprocal, shift),
                                             DivideByNormaliser(sum3, reciprocal, shift));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), _mm_packus_epi16(low, high));
    }
    return i;
}
#endif

// The kernel over `bytes` bytes whose neighbours j away (j = 1 .. n) lie at
// before(j) and after(j); rows and columns of interleaved pixels differ only
// in where the neighbours are. Without vector registers (and for the last
// bytes) sums are gathered for a block of bytes at a time with the weight
// loop outside, which keeps the inner loops straight runs over bytes.
template <typename Before, typename After>
void GaussianSums(uint8_t* destination, const uint8_t* centre, int bytes, Before before, After after)
{
    const int n = g_tables.radius;
    const uint8_t* w = g_tables.weights;
    const uint32_t reciprocal = g_reciprocal;
    const int shift = g_reciprocalShift;
    int first = 0;
#if defined(__x86_64__)
    first = GaussianSumsWide(destination, centre, bytes, before, after);
#endif
    constexpr int kBlock = 256;
    uint32_t sums[kBlock];
    for (int start = first; start < bytes; start += kBlock) {
        const int length = std::min(kBlock, bytes - start);
        const uint8_t* c = centre + start;
        for (int i = 0; i < length; ++i)
            sums[i] = 64u * c[i];
        for (int j = 1; j <= n; ++j) {
            const uint16_t weight = w[j];
            const uint8_t* a = after(j) + start;
            const uint8_t* b = before(j) + start;
            for (int i = 0; i < length; ++i)
                sums[i] += static_cast<uint16_t>(weight * static_cast<uint16_t>(a[i] + b[i]));
        }
        uint8_t* out = destination + start;
        for (int i = 0; i < length; ++i)
            out[i] = static_cast<uint8_t>((static_cast<uint64_t>(sums[i]) * reciprocal) >> shift);
    }
}

// One line of interleaved pixels: every channel byte is weighed with the
// bytes of the same channel `bpp` apart, so one loop serves all four
// channel counts.
void GaussianRow(uint8_t* destination, const uint8_t* centre, int count, int bpp)
{
    GaussianSums(
        destination, centre, count * bpp, [centre, bpp](int j) { return centre - j * bpp; },
        [centre, bpp](int j) { return centre + j * bpp; });
}

SeparableRowFunction RowFunctionFor(int bytesPerPixel)
{
    static constexpr SeparableRowFunction kRows[5] = {nullptr, GaussianRow1, GaussianRow2, GaussianRow3,
                                                      GaussianRow4};
    return bytesPerPixel >= 1 && bytesPerPixel <= 4 ? kRows[bytesPerPixel] : nullptr;
}

} // namespace

int16_t GaussianSpread(int radius) { return radius >= 0 && radius <= kGaussianMaxRadius ? kSpread[radius] : 1; }

uint8_t GaussianWeight(int j, int spread)
{
    return static_cast<uint8_t>(64.0 * std::pow(2.0, -static_cast<double>(j * j) / spread));
}

int ClampGaussianRadius(int radius) { return std::clamp(radius, kGaussianMinRadius, kGaussianMaxRadius); }

int16_t BuildGaussianTables(int radius)
{
    const int n = ClampGaussianRadius(radius);
    const int s = GaussianSpread(n);
    FreeGaussianTables();
    g_tables.radius = static_cast<int16_t>(n);
    uint32_t sum = 0;
    for (int j = 1; j <= n; ++j) {
        g_tables.weights[j] = GaussianWeight(j, s);
        sum += g_tables.weights[j];
    }
    g_tables.normaliser = static_cast<uint16_t>(64 + 2 * sum);
    const uint64_t largestSum = 255u * g_tables.normaliser;
    int shift = 0;
    while ((uint64_t{1} << shift) < largestSum * g_tables.normaliser)
        ++shift;
    g_reciprocalShift = shift;
    g_reciprocal = static_cast<uint32_t>(((uint64_t{1} << shift) + g_tables.normaliser - 1) / g_tables.normaliser);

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
    g_tables.products = block;
    return 0;
}

const GaussianTables& GetGaussianTables() { return g_tables; }

void FreeGaussianTables()
{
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

void GaussianColumns(uint8_t* destination, const uint8_t* const* rows, int bytes)
{
    GaussianSums(
        destination, rows[0], bytes, [rows](int j) { return rows[-j]; }, [rows](int j) { return rows[j]; });
}

int16_t GaussianBlurArea(const ImagePlaneDescriptor* plane, uint16_t layout, const ShortRect& rect, int radius)
{
    const int n = ClampGaussianRadius(radius);
    int16_t status = BuildGaussianTables(n);
    if (status != 0)
        return status;
    const SeparableRowFunction row = RowFunctionFor(FilterLayoutBytesPerPixel(layout));
    if (row != nullptr)
        status = RunSeparableFilter(plane, layout, rect, n, n, n, n, row, GaussianColumns);
    FreeGaussianTables();
    return status;
}

ImagePlaneDescriptor* CurrentFilterPlane(ImageDescriptorRecord* image)
{
    const int index = image->currentPlane >= 1 && image->currentPlane <= 3 ? image->currentPlane - 1 : 0;
    return &image->planes[index];
}

ShortRect FilterRectangle(const ImagePlaneDescriptor& plane, uint16_t layout, int radius)
{
    ShortRect rect = plane.selection;
    if (layout != kMaskLayout)
        return rect;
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
    SetProgressTextById(kFeatherProgressText);
    return BlurPlaneSelection(image, layout, radius);
}
