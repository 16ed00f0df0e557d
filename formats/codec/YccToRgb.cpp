#include "formats/codec/YccToRgb.h"

#include "services/CpuFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VL_YCC_SSSE3 1
#endif

namespace {

inline uint8_t LimitSample(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

#if VL_YCC_SSSE3

// With the chroma samples centred (c = Cr - 128, d = Cb - 128) and 1024 Y a
// whole multiple of 1024, the three results are
//   R = Y + floor((1436 c + 512) / 1024)
//   G = Y + floor((-731 c - 352 d + 512) / 1024)
//   B = Y + floor((1815 d + 512) / 1024)
// pmulhrsw rounds a product as floor((a b + 2^14) / 2^15), so R and B come
// out exactly from a = 4c and b = 1436 x 8, and from a = 4d and b = 1815 x 8.
// G's two products must be added before they are rounded: pmaddwd adds them
// in 32 bits. The saturating pack limits each sum to 0..255.

// pshufb masks picking every third byte of 48 bytes held in three
// registers: entry k of the mask for register r takes byte 3k + s - 16 r.
struct Shuffles {
    __m128i gather[3][3];  // [sample][register]
    __m128i scatter[3][3]; // [register][sample]: the inverse placement
};

Shuffles MakeShuffles()
{
    Shuffles s{};
    alignas(16) int8_t bytes[16];
    for (int sample = 0; sample < 3; ++sample) {
        for (int reg = 0; reg < 3; ++reg) {
            for (int k = 0; k < 16; ++k) {
                const int at = 3 * k + sample - 16 * reg;
                bytes[k] = static_cast<int8_t>(at >= 0 && at < 16 ? at : -128);
            }
            s.gather[sample][reg] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
        }
    }
    for (int reg = 0; reg < 3; ++reg) {
        for (int sample = 0; sample < 3; ++sample) {
            for (int b = 0; b < 16; ++b) {
                const int at = 16 * reg + b; // byte of the 48 written
                bytes[b] = static_cast<int8_t>(at % 3 == sample ? at / 3 : -128);
            }
            s.scatter[reg][sample] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes));
        }
    }
    return s;
}

__attribute__((target("ssse3"))) inline __m128i Gather(const __m128i* mask, __m128i a, __m128i b, __m128i c)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, mask[0]), _mm_shuffle_epi8(b, mask[1])),
                        _mm_shuffle_epi8(c, mask[2]));
}

__attribute__((target("ssse3"))) inline __m128i Scatter(const __m128i* mask, __m128i r, __m128i g, __m128i b)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, mask[0]), _mm_shuffle_epi8(g, mask[1])),
                        _mm_shuffle_epi8(b, mask[2]));
}

// Eight pixels: y, c (Cr - 128) and d (Cb - 128) as 16-bit lanes; the
// results as 16-bit lanes, not yet limited.
__attribute__((target("ssse3"))) inline void ConvertEight(__m128i y, __m128i c, __m128i d, __m128i* r, __m128i* g,
                                                          __m128i* b)
{
    const __m128i redFactor = _mm_set1_epi16(1436 * 8);
    const __m128i blueFactor = _mm_set1_epi16(1815 * 8);
    const __m128i greenFactors = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(-352) << 16) |
                                                                     static_cast<uint16_t>(-731)));
    const __m128i half = _mm_set1_epi32(512);
    *r = _mm_add_epi16(y, _mm_mulhrs_epi16(_mm_slli_epi16(c, 2), redFactor));
    *b = _mm_add_epi16(y, _mm_mulhrs_epi16(_mm_slli_epi16(d, 2), blueFactor));
    const __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(c, d), greenFactors), half), 10);
    const __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(c, d), greenFactors), half), 10);
    *g = _mm_add_epi16(y, _mm_packs_epi32(low, high));
}

// Sixteen pixels of Y, Cb and Cr bytes become 48 bytes of R, G, B at `out`.
__attribute__((target("ssse3"))) inline void StoreSixteen(const Shuffles& s, __m128i ys, __m128i cbs, __m128i crs,
                                                          uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    __m128i r0, g0, b0, r1, g1, b1;
    ConvertEight(_mm_unpacklo_epi8(ys, zero), _mm_sub_epi16(_mm_unpacklo_epi8(crs, zero), centre),
                 _mm_sub_epi16(_mm_unpacklo_epi8(cbs, zero), centre), &r0, &g0, &b0);
    ConvertEight(_mm_unpackhi_epi8(ys, zero), _mm_sub_epi16(_mm_unpackhi_epi8(crs, zero), centre),
                 _mm_sub_epi16(_mm_unpackhi_epi8(cbs, zero), centre), &r1, &g1, &b1);
    const __m128i reds = _mm_packus_epi16(r0, r1);
    const __m128i greens = _mm_packus_epi16(g0, g1);
    const __m128i blues = _mm_packus_epi16(b0, b1);
    auto* p = reinterpret_cast<__m128i*>(out);
    for (int k = 0; k < 3; ++k)
        _mm_storeu_si128(p + k, Scatter(s.scatter[k], reds, greens, blues));
}

__attribute__((target("ssse3"))) int ConvertSsse3(uint8_t* row, int width)
{
    static const Shuffles s = MakeShuffles();
    int x = 0;
    for (; x + 16 <= width; x += 16, row += 48) {
        const auto* p = reinterpret_cast<const __m128i*>(row);
        const __m128i a = _mm_loadu_si128(p);
        const __m128i b = _mm_loadu_si128(p + 1);
        const __m128i c = _mm_loadu_si128(p + 2);
        StoreSixteen(s, Gather(s.gather[0], a, b, c), Gather(s.gather[1], a, b, c), Gather(s.gather[2], a, b, c), row);
    }
    return x;
}

// The same steps from three planes of samples: no gathering.
__attribute__((target("ssse3"))) int PlanesSsse3(const uint8_t* ys, const uint8_t* cbs, const uint8_t* crs,
                                                 uint8_t* rgb, int width)
{
    static const Shuffles s = MakeShuffles();
    int x = 0;
    for (; x + 16 <= width; x += 16, rgb += 48)
        StoreSixteen(s, _mm_loadu_si128(reinterpret_cast<const __m128i*>(ys + x)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(cbs + x)),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(crs + x)), rgb);
    return x;
}

// Thirty-two pixels a step: sixteen in each 128-bit lane, so that every
// step of the sixteen-pixel path (whose shuffles and packs work within a
// lane) runs on both halves at once and gives the same bytes.
__attribute__((target("avx2"))) inline __m256i Lanes(const __m128i& low, const __m128i& high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

__attribute__((target("avx2"))) inline __m256i Gather2(const __m256i* mask, __m256i a, __m256i b, __m256i c)
{
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, mask[0]), _mm256_shuffle_epi8(b, mask[1])),
                           _mm256_shuffle_epi8(c, mask[2]));
}

__attribute__((target("avx2"))) inline void ConvertSixteen(__m256i y, __m256i c, __m256i d, __m256i* r, __m256i* g,
                                                           __m256i* b)
{
    const __m256i redFactor = _mm256_set1_epi16(1436 * 8);
    const __m256i blueFactor = _mm256_set1_epi16(1815 * 8);
    const __m256i greenFactors = _mm256_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(-352) << 16) |
                                                                        static_cast<uint16_t>(-731)));
    const __m256i half = _mm256_set1_epi32(512);
    *r = _mm256_add_epi16(y, _mm256_mulhrs_epi16(_mm256_slli_epi16(c, 2), redFactor));
    *b = _mm256_add_epi16(y, _mm256_mulhrs_epi16(_mm256_slli_epi16(d, 2), blueFactor));
    const __m256i low =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(c, d), greenFactors), half), 10);
    const __m256i high =
        _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(c, d), greenFactors), half), 10);
    *g = _mm256_add_epi16(y, _mm256_packs_epi32(low, high));
}

// Both lanes' masks of the sixteen-pixel path.
struct WideShuffles {
    __m256i gather[3][3];
    __m256i scatter[3][3];
};

__attribute__((target("avx2"))) WideShuffles MakeWideShuffles()
{
    const Shuffles s = MakeShuffles();
    WideShuffles w;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            w.gather[i][k] = Lanes(s.gather[i][k], s.gather[i][k]);
            w.scatter[i][k] = Lanes(s.scatter[i][k], s.scatter[i][k]);
        }
    return w;
}

// Thirty-two pixels of Y, Cb and Cr bytes (the first sixteen in the low
// lanes) become 96 bytes of R, G, B at `out`.
__attribute__((target("avx2"))) inline void StoreThirtyTwo(const WideShuffles& s, __m256i ys, __m256i cbs,
                                                           __m256i crs, uint8_t* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i centre = _mm256_set1_epi16(128);
    __m256i r0, g0, b0, r1, g1, b1;
    ConvertSixteen(_mm256_unpacklo_epi8(ys, zero), _mm256_sub_epi16(_mm256_unpacklo_epi8(crs, zero), centre),
                   _mm256_sub_epi16(_mm256_unpacklo_epi8(cbs, zero), centre), &r0, &g0, &b0);
    ConvertSixteen(_mm256_unpackhi_epi8(ys, zero), _mm256_sub_epi16(_mm256_unpackhi_epi8(crs, zero), centre),
                   _mm256_sub_epi16(_mm256_unpackhi_epi8(cbs, zero), centre), &r1, &g1, &b1);
    const __m256i reds = _mm256_packus_epi16(r0, r1);
    const __m256i greens = _mm256_packus_epi16(g0, g1);
    const __m256i blues = _mm256_packus_epi16(b0, b1);
    auto* p = reinterpret_cast<__m128i*>(out);
    for (int k = 0; k < 3; ++k) {
        const __m256i bytes = Gather2(s.scatter[k], reds, greens, blues);
        _mm_storeu_si128(p + k, _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(p + 3 + k, _mm256_extracti128_si256(bytes, 1));
    }
}

__attribute__((target("avx2"))) int ConvertAvx2(uint8_t* row, int width)
{
    static const WideShuffles s = MakeWideShuffles();
    int x = 0;
    for (; x + 32 <= width; x += 32, row += 96) {
        // The two halves of 48 bytes, one in each lane.
        const auto* p = reinterpret_cast<const __m128i*>(row);
        const __m256i a = Lanes(_mm_loadu_si128(p), _mm_loadu_si128(p + 3));
        const __m256i b = Lanes(_mm_loadu_si128(p + 1), _mm_loadu_si128(p + 4));
        const __m256i c = Lanes(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 5));
        StoreThirtyTwo(s, Gather2(s.gather[0], a, b, c), Gather2(s.gather[1], a, b, c), Gather2(s.gather[2], a, b, c),
                       row);
    }
    return x;
}

__attribute__((target("avx2"))) int PlanesAvx2(const uint8_t* ys, const uint8_t* cbs, const uint8_t* crs,
                                               uint8_t* rgb, int width)
{
    static const WideShuffles s = MakeWideShuffles();
    int x = 0;
    // A 256-bit load puts the first sixteen pixels in the low lane.
    for (; x + 32 <= width; x += 32, rgb += 96)
        StoreThirtyTwo(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ys + x)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cbs + x)),
                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(crs + x)), rgb);
    return x;
}

bool HasSsse3() { return CpuHasSsse3(); }
bool HasAvx2() { return CpuHasAvx2(); }

#endif

} // namespace

void YccToRgbInPlaceScalar(uint8_t* row, int width)
{
    for (int x = 0; x < width; ++x, row += 3) {
        const int y = row[0] << 10;
        const int cb = row[1];
        const int cr = row[2];
        // A shift in place of the division rounds negative values down
        // rather than towards zero, which the limit to 0 makes the same.
        row[0] = LimitSample((y + 512 + 1436 * cr - 183808) >> 10);
        row[1] = LimitSample((y + 512 - 731 * cr - 352 * cb + 138624) >> 10);
        row[2] = LimitSample((y + 512 + 1815 * cb - 232320) >> 10);
    }
}

bool YccToRgbPathAvailable(YccToRgbPath path)
{
    switch (path) {
    case YccToRgbPath::Plain:
        return true;
#if VL_YCC_SSSE3
    case YccToRgbPath::Ssse3:
        return HasSsse3();
    case YccToRgbPath::Avx2:
        return HasAvx2() && HasSsse3();
#endif
    default:
        return false;
    }
}

void YccToRgbInPlaceBy(YccToRgbPath path, uint8_t* row, int width)
{
    int done = 0;
#if VL_YCC_SSSE3
    if (path == YccToRgbPath::Avx2 && YccToRgbPathAvailable(path))
        done = ConvertAvx2(row, width);
    if (path != YccToRgbPath::Plain && HasSsse3())
        done += ConvertSsse3(row + 3 * done, width - done);
#endif
    YccToRgbInPlaceScalar(row + 3 * done, width - done);
}

void YccPlanesToRgbBy(YccToRgbPath path, const uint8_t* ys, const uint8_t* cbs, const uint8_t* crs, uint8_t* rgb,
                      int width)
{
    int done = 0;
#if VL_YCC_SSSE3
    if (path == YccToRgbPath::Avx2 && YccToRgbPathAvailable(path))
        done = PlanesAvx2(ys, cbs, crs, rgb, width);
    if (path != YccToRgbPath::Plain && HasSsse3())
        done += PlanesSsse3(ys + done, cbs + done, crs + done, rgb + 3 * done, width - done);
#endif
    for (int x = done; x < width; ++x) {
        uint8_t* out = rgb + 3 * x;
        out[0] = ys[x];
        out[1] = cbs[x];
        out[2] = crs[x];
    }
    YccToRgbInPlaceScalar(rgb + 3 * done, width - done);
}

namespace {

YccToRgbPath BestYccPath()
{
    static const YccToRgbPath best = YccToRgbPathAvailable(YccToRgbPath::Avx2)
                                         ? YccToRgbPath::Avx2
                                         : (YccToRgbPathAvailable(YccToRgbPath::Ssse3) ? YccToRgbPath::Ssse3
                                                                                       : YccToRgbPath::Plain);
    return best;
}

} // namespace

void YccPlanesToRgb(const uint8_t* ys, const uint8_t* cbs, const uint8_t* crs, uint8_t* rgb, int width)
{
    YccPlanesToRgbBy(BestYccPath(), ys, cbs, crs, rgb, width);
}

void YccToRgbInPlace(uint8_t* row, int width) { YccToRgbInPlaceBy(BestYccPath(), row, width); }
