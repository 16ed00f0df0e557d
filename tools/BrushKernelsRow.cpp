#include "tools/BrushKernelsRow.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "imaging/convert/NoiseTable.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VL_BRUSH_ROW_X86 1
#endif

namespace brush_row {

constexpr int kNoiseSize = NoiseTable::kSize;
// The widest row chunk the vector paths take in one call.
constexpr int kPaddedMask = 256;

// Walks the bytes of a row from byte `from` on, a byte at a time: the
// mask's pixel and the channel are kept as counters, so no byte divides.
// `cursor` is the noise position, advanced as MaskedStep would.
template <bool Step>
void RowBytes(uint8_t* p, const uint8_t* t, const uint8_t* mask, int width, int bpp, int lead, int from,
              unsigned& cursor)
{
    const uint8_t* noise = NoiseTable::Bytes();
    const int count = width * bpp;
    int x = from / bpp, c = from % bpp;
    for (int k = from; k < count; ++k) {
        const int m = mask[x];
        if (m != 0 && c >= lead) {
            const int v = p[k], target = t[k];
            const int w = m + 1;
            if (Step) {
                const int diff = target > v ? target - v : v - target;
                if (diff != 0) {
                    const int prod = w * diff;
                    int step = prod >> 8;
                    if (step < diff) {
                        if (noise[cursor] <= (prod & 0xFF))
                            ++step;
                        if (++cursor >= kNoiseSize)
                            cursor = 0;
                    }
                    p[k] = static_cast<uint8_t>(target > v ? v + step : v - step);
                }
            } else {
                p[k] = static_cast<uint8_t>((v * (256 - w) + target * w) >> 8);
            }
        }
        if (++c == bpp) {
            c = 0;
            ++x;
        }
    }
}

#ifdef VL_BRUSH_ROW_X86

// Where the mask bytes of each 16-byte block of a row come from. A row of
// pixels of `bpp` bytes repeats its block pattern every lcm(16, bpp) bytes;
// block j of a period takes the mask bytes from base[j] on (relative to the
// period's first pixel), spread by shuffle[j] (0x80 clears a lead byte).
struct RowPattern {
    int blocks = 0;
    int pixelsPerPeriod = 0;
    int base[kBrushRowMaxPixelBytes] = {};
    alignas(16) uint8_t shuffle[kBrushRowMaxPixelBytes][16] = {};
};

RowPattern MakePattern(int bpp, int lead)
{
    RowPattern r;
    int period = 16;
    while (period % bpp != 0)
        period += 16;
    r.blocks = period / 16;
    r.pixelsPerPeriod = period / bpp;
    for (int j = 0; j < r.blocks; ++j) {
        r.base[j] = 16 * j / bpp;
        for (int i = 0; i < 16; ++i) {
            const int k = 16 * j + i;
            r.shuffle[j][i] = k % bpp < lead ? 0x80 : static_cast<uint8_t>(k / bpp - r.base[j]);
        }
    }
    return r;
}

const RowPattern& PatternOf(int bpp, int lead)
{
    static const struct Table {
        RowPattern p[kBrushRowMaxPixelBytes + 1][2];
        Table()
        {
            for (int b = 1; b <= kBrushRowMaxPixelBytes; ++b)
                for (int l = 0; l < 2 && l < b; ++l)
                    p[b][l] = MakePattern(b, l);
        }
    } table;
    return table.p[bpp][lead];
}

// The noise table laid out twice over, so that 16 bytes read from any
// cursor position run on without wrapping.
const uint8_t* RepeatedNoise()
{
    static const struct Table {
        uint8_t bytes[2 * kNoiseSize];
        Table()
        {
            for (int i = 0; i < 2 * kNoiseSize; ++i)
                bytes[i] = NoiseTable::Bytes()[i % kNoiseSize];
        }
    } table;
    return table.bytes;
}

// 16 channel bytes at a time in 16-bit lanes. The weights w = m + 1 (0
// under mask 0 and on lead bytes) come from the mask row by a shuffle; the
// products w x |t - v| and v (256 - w) + t w stay below 65536. The mask
// row must have 16 readable bytes past its end.
template <bool Step>
__attribute__((target("avx2"), always_inline)) inline int RowAvx2(uint8_t* p, const uint8_t* t, const uint8_t* mask,
                                                                  int count, const RowPattern& pat,
                                                                  const uint8_t* noise, unsigned& cursor)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i whole = _mm256_set1_epi16(256);
    const __m256i lowByte = _mm256_set1_epi16(0xFF);
    int k = 0, j = 0, periodPixel = 0;
    for (; k + 16 <= count; k += 16) {
        const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(pat.shuffle[j]));
        const __m128i m8 = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + periodPixel + pat.base[j])), shuffle);
        if (++j == pat.blocks) {
            j = 0;
            periodPixel += pat.pixelsPerPeriod;
        }
        if (_mm_testz_si128(m8, m8))
            continue;
        const __m256i m = _mm256_cvtepu8_epi16(m8);
        // w = m + 1 where m is not 0.
        const __m256i w = _mm256_sub_epi16(m, _mm256_cmpgt_epi16(m, zero));
        const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
        const __m256i tv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k)));
        __m256i r;
        if (Step) {
            const __m256i diff = _mm256_abs_epi16(_mm256_sub_epi16(tv, v));
            const __m256i prod = _mm256_mullo_epi16(w, diff);
            __m256i step = _mm256_srli_epi16(prod, 8);
            const __m256i frac = _mm256_and_si256(prod, lowByte);
            // A byte draws noise when its step is not whole: weight neither
            // 0 nor 256, and a difference to cover.
            const __m256i skip = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpeq_epi16(w, zero), _mm256_cmpeq_epi16(w, whole)), _mm256_cmpeq_epi16(diff, zero));
            const __m128i skip8 = _mm_packs_epi16(_mm256_castsi256_si128(skip), _mm256_extracti128_si256(skip, 1));
            const __m128i draw8 = _mm_add_epi8(skip8, _mm_set1_epi8(1));
            if (!_mm_testz_si128(draw8, draw8)) {
                // Each drawing byte takes the next noise byte: its index is
                // the count of drawing bytes before it.
                __m128i upTo = _mm_add_epi8(draw8, _mm_slli_si128(draw8, 1));
                upTo = _mm_add_epi8(upTo, _mm_slli_si128(upTo, 2));
                upTo = _mm_add_epi8(upTo, _mm_slli_si128(upTo, 4));
                upTo = _mm_add_epi8(upTo, _mm_slli_si128(upTo, 8));
                const __m128i before = _mm_sub_epi8(upTo, draw8);
                const __m128i drawn =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + cursor)), before);
                cursor += static_cast<unsigned>(_mm_extract_epi8(upTo, 15));
                if (cursor >= static_cast<unsigned>(kNoiseSize))
                    cursor -= kNoiseSize;
                const __m256i n = _mm256_cvtepu8_epi16(drawn);
                const __m256i above = _mm256_or_si256(_mm256_cmpgt_epi16(n, frac), skip);
                step = _mm256_add_epi16(step, _mm256_andnot_si256(above, one));
            }
            const __m256i rising = _mm256_cmpgt_epi16(tv, v);
            r = _mm256_blendv_epi8(_mm256_sub_epi16(v, step), _mm256_add_epi16(v, step), rising);
        } else {
            r = _mm256_srli_epi16(
                _mm256_add_epi16(_mm256_mullo_epi16(v, _mm256_sub_epi16(whole, w)), _mm256_mullo_epi16(tv, w)), 8);
        }
        const __m128i out = _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + k), out);
    }
    return k;
}

// A whole stamp: rows `stride` bytes apart in pixels and targets (a
// targets stride of 0 reuses one row), mask rows `maskStride` apart. Rows
// read their mask in place while 16 bytes of mask follow them, the last
// ones from a padded copy.
template <bool Step>
__attribute__((target("avx2"))) void StampAvx2(uint8_t* pixels, const uint8_t* targets, int targetStride,
                                               const uint8_t* mask, int maskStride, int width, int height, int stride,
                                               int bpp, int lead, unsigned& cursor)
{
    alignas(16) uint8_t padded[kPaddedMask + 16];
    const RowPattern& pat = PatternOf(bpp, lead);
    const uint8_t* noise = RepeatedNoise();
    const int count = width * bpp;
    for (int r = 0; r < height; ++r, mask += maskStride) {
        const uint8_t* m = mask;
        if (static_cast<int64_t>(height - 1 - r) * maskStride < 16) {
            std::memcpy(padded, mask, static_cast<size_t>(width));
            std::memset(padded + width, 0, 16);
            m = padded;
        }
        uint8_t* p = pixels + static_cast<ptrdiff_t>(r) * stride;
        const uint8_t* t = targets + static_cast<ptrdiff_t>(r) * targetStride;
        const int done = RowAvx2<Step>(p, t, m, count, pat, noise, cursor);
        if (done < count)
            RowBytes<Step>(p, t, mask, width, bpp, lead, done, cursor);
    }
}

bool HasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

#endif

template <bool Step>
void Row(uint8_t* p, const uint8_t* t, const uint8_t* mask, int width, int bpp, int lead, bool vectors)
{
    if (p == nullptr || t == nullptr || mask == nullptr || width <= 0 || bpp < 1 || bpp > kBrushRowMaxPixelBytes ||
        lead < 0 || lead >= bpp)
        return;
    unsigned cursor = g_noiseTable.cursor % kNoiseSize;
#ifdef VL_BRUSH_ROW_X86
    if (vectors && lead <= 1 && width <= kPaddedMask && HasAvx2())
        StampAvx2<Step>(p, t, 0, mask, width, width, 1, 0, bpp, lead, cursor);
    else
        RowBytes<Step>(p, t, mask, width, bpp, lead, 0, cursor);
#else
    (void)vectors;
    RowBytes<Step>(p, t, mask, width, bpp, lead, 0, cursor);
#endif
    g_noiseTable.cursor = static_cast<uint16_t>(cursor);
}

// Rows of any width: the whole stamp in one vector call when its rows fit
// the vector paths, else in chunks a row at a time.
template <bool Step>
void Stamp(uint8_t* pixels, const uint8_t* targets, int stride, const uint8_t* colour, const uint8_t* mask, int width,
           int height, int maskStride, int bpp, int lead)
{
    if (pixels == nullptr || mask == nullptr || width <= 0 || height <= 0 || maskStride < width || bpp < 1 ||
        bpp > kBrushRowMaxPixelBytes || lead < 0 || lead >= bpp || (targets == nullptr && colour == nullptr))
        return;
    const int chunk = std::min(width, kPaddedMask);
    uint8_t colourRow[kPaddedMask * kBrushRowMaxPixelBytes];
    if (targets == nullptr)
        SpreadColourRow(colourRow, colour, chunk, bpp, lead);
#ifdef VL_BRUSH_ROW_X86
    if (width <= kPaddedMask && lead <= 1 && HasAvx2()) {
        unsigned cursor = g_noiseTable.cursor % kNoiseSize;
        StampAvx2<Step>(pixels, targets != nullptr ? targets : colourRow, targets != nullptr ? stride : 0, mask,
                        maskStride, width, height, stride, bpp, lead, cursor);
        g_noiseTable.cursor = static_cast<uint16_t>(cursor);
        return;
    }
#endif
    for (int r = 0; r < height; ++r, mask += maskStride) {
        uint8_t* p = pixels + static_cast<ptrdiff_t>(r) * stride;
        const uint8_t* t = targets != nullptr ? targets + static_cast<ptrdiff_t>(r) * stride : nullptr;
        for (int x = 0; x < width; x += chunk) {
            const int n = std::min(chunk, width - x);
            Row<Step>(p + static_cast<ptrdiff_t>(x) * bpp, t != nullptr ? t + static_cast<ptrdiff_t>(x) * bpp : colourRow,
                      mask + x, n, bpp, lead, true);
        }
    }
}

} // namespace brush_row

void MaskedStepStamp(uint8_t* pixels, const uint8_t* targets, int stride, const uint8_t* colour, const uint8_t* mask,
                     int width, int height, int bytesPerPixel, int lead)
{
    brush_row::Stamp<true>(pixels, targets, stride, colour, mask, width, height, width, bytesPerPixel, lead);
}

void BlendTowardStamp(uint8_t* pixels, const uint8_t* targets, int stride, const uint8_t* colour, const uint8_t* mask,
                      int width, int height, int maskStride, int bytesPerPixel, int lead)
{
    brush_row::Stamp<false>(pixels, targets, stride, colour, mask, width, height, maskStride, bytesPerPixel, lead);
}

void SpreadColourRow(uint8_t* row, const uint8_t* colour, int width, int bytesPerPixel, int lead)
{
    if (width <= 0 || bytesPerPixel <= 0)
        return;
    // The first pixel, then the row doubled onto itself.
    for (int c = 0; c < bytesPerPixel; ++c)
        row[c] = c < lead ? 0 : colour[c - lead];
    const size_t total = static_cast<size_t>(width) * bytesPerPixel;
    for (size_t filled = static_cast<size_t>(bytesPerPixel); filled < total; filled *= 2)
        std::memcpy(row + filled, row, std::min(filled, total - filled));
}

namespace brush_row {

template <bool Sharpen>
void Targets(uint8_t* targets, const uint8_t* src, int count, int stride, int bpp)
{
    const uint8_t* above = src - stride;
    const uint8_t* below = src + stride;
    for (int k = 0; k < count; ++k) {
        const int sum = above[k - bpp] + above[k] + above[k + bpp] + src[k - bpp] + src[k + bpp] + below[k - bpp] +
                        below[k] + below[k + bpp];
        targets[k] = static_cast<uint8_t>(Sharpen ? std::clamp(2 * src[k] - (sum >> 3), 0, 255) : (sum >> 3));
    }
}

} // namespace brush_row

void NeighbourStepRow(uint8_t* pixels, const uint8_t* source, const uint8_t* mask, int width, int stride,
                      int bytesPerPixel, int lead, bool sharpen)
{
    if (pixels == nullptr || source == nullptr || mask == nullptr || width <= 0 || bytesPerPixel < 1 ||
        bytesPerPixel > kBrushRowMaxPixelBytes)
        return;
    int first = 0, last = width - 1;
    while (first < width && mask[first] == 0)
        ++first;
    while (last > first && mask[last] == 0)
        --last;
    const int bpp = bytesPerPixel;
    uint8_t targets[brush_row::kPaddedMask * kBrushRowMaxPixelBytes];
    for (int x = first; x <= last; x += brush_row::kPaddedMask) {
        const int n = std::min(brush_row::kPaddedMask, last + 1 - x);
        const size_t at = static_cast<size_t>(x) * bpp;
        if (sharpen)
            brush_row::Targets<true>(targets, source + at, n * bpp, stride, bpp);
        else
            brush_row::Targets<false>(targets, source + at, n * bpp, stride, bpp);
        MaskedStepRow(pixels + at, targets, mask + x, n, bpp, lead);
    }
}

void MaskedStepRow(uint8_t* pixels, const uint8_t* targets, const uint8_t* mask, int width, int bytesPerPixel,
                   int lead)
{
    brush_row::Row<true>(pixels, targets, mask, width, bytesPerPixel, lead, true);
}

void BlendTowardRow(uint8_t* pixels, const uint8_t* targets, const uint8_t* mask, int width, int bytesPerPixel,
                    int lead)
{
    brush_row::Row<false>(pixels, targets, mask, width, bytesPerPixel, lead, true);
}

void MaskedStepRowPlain(uint8_t* pixels, const uint8_t* targets, const uint8_t* mask, int width, int bytesPerPixel,
                        int lead)
{
    brush_row::Row<true>(pixels, targets, mask, width, bytesPerPixel, lead, false);
}

void BlendTowardRowPlain(uint8_t* pixels, const uint8_t* targets, const uint8_t* mask, int width, int bytesPerPixel,
                         int lead)
{
    brush_row::Row<false>(pixels, targets, mask, width, bytesPerPixel, lead, false);
}

bool BrushRowsUseVectors()
{
#ifdef VL_BRUSH_ROW_X86
    return brush_row::HasAvx2();
#else
    return false;
#endif
}
