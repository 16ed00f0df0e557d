#include "tools/BrushKernelsRow.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "imaging/convert/NoiseTable.h"
#include "services/CpuFeatures.h"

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
// `p` and `mask` are the row's; `t` points at the target of byte `from`.
// `cursor` is the noise position, advanced as MaskedStep would.
template <bool Step>
__attribute__((always_inline)) inline void RowBytes(uint8_t* p, const uint8_t* t, const uint8_t* mask, int width, int bpp, int lead, int from,
              unsigned& cursor)
{
    const uint8_t* noise = NoiseTable::Bytes();
    const int count = width * bpp;
    int x = from / bpp, c = from % bpp;
    for (int k = from; k < count; ++k) {
        const int m = mask[x];
        if (m != 0 && c >= lead) {
            const int v = p[k], target = t[k - from];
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

// Where the mask bytes of each 32-byte block of a row come from. A row of
// pixels of `bpp` bytes repeats its block pattern every lcm(32, bpp) bytes;
// block j of a period covers at most 16 pixels, from base[j] on (relative
// to the period's first pixel), and spreads them by shuffle[j] (the same 16
// mask bytes in both 128-bit lanes; 0x80 clears a lead byte). lead[j] has
// 0xFF on the lead bytes, channels[j] on the others.
struct RowPattern {
    int blocks = 0;
    int pixelsPerPeriod = 0;
    int base[kBrushRowMaxPixelBytes] = {};
    alignas(32) uint8_t shuffle[kBrushRowMaxPixelBytes][32] = {};
    alignas(32) uint8_t lead[kBrushRowMaxPixelBytes][32] = {};
    alignas(32) uint8_t channels[kBrushRowMaxPixelBytes][32] = {};
    // Each byte's place in its pixel, to spread one pixel over the blocks.
    alignas(32) uint8_t pixelByte[kBrushRowMaxPixelBytes][32] = {};
};

// The bytes after which blocks of `block` bytes over pixels of `bpp` bytes
// repeat their pattern: lcm(block, bpp).
int PeriodOf(int block, int bpp)
{
    int period = block;
    while (period % bpp != 0)
        period += block;
    return period;
}

RowPattern MakePattern(int bpp, int lead)
{
    RowPattern r;
    const int period = PeriodOf(32, bpp);
    r.blocks = period / 32;
    r.pixelsPerPeriod = period / bpp;
    for (int j = 0; j < r.blocks; ++j) {
        r.base[j] = 32 * j / bpp;
        for (int i = 0; i < 32; ++i) {
            const int k = 32 * j + i;
            const bool isLead = k % bpp < lead;
            // One-byte pixels read 32 mask bytes directly; no shuffle.
            r.shuffle[j][i] = isLead ? 0x80 : static_cast<uint8_t>(bpp == 1 ? i % 16 : k / bpp - r.base[j]);
            r.lead[j][i] = isLead ? 0xFF : 0;
            r.channels[j][i] = isLead ? 0 : 0xFF;
            r.pixelByte[j][i] = static_cast<uint8_t>(k % bpp);
        }
    }
    return r;
}

// Each layout's block pattern (with and without a lead byte), made once.
template <class Pattern, Pattern (*Make)(int, int)>
const Pattern& PatternFor(int bpp, int lead)
{
    static const struct Table {
        Pattern p[kBrushRowMaxPixelBytes + 1][2];
        Table()
        {
            for (int b = 1; b <= kBrushRowMaxPixelBytes; ++b)
                for (int l = 0; l < 2 && l < b; ++l)
                    p[b][l] = Make(b, l);
        }
    } table;
    return table.p[bpp][lead];
}

const RowPattern& PatternOf(int bpp, int lead) { return PatternFor<RowPattern, MakePattern>(bpp, lead); }

// The noise table laid out over and over, so that the reads of a whole row
// (at most kPaddedMask pixels of the widest layout; a block reads up to 64
// bytes from the cursor) run on from any cursor position without wrapping.
constexpr int kNoiseRepeatBytes = kNoiseSize + kPaddedMask * kBrushRowMaxPixelBytes + 64;

const uint8_t* RepeatedNoise()
{
    static const struct Table {
        uint8_t bytes[kNoiseRepeatBytes];
        Table()
        {
            for (int i = 0; i < kNoiseRepeatBytes; ++i)
                bytes[i] = NoiseTable::Bytes()[i % kNoiseSize];
        }
    } table;
    return table.bytes;
}

#define VL_AVX2 __attribute__((target("avx2,popcnt")))

// 32 channel bytes at a time, widened to 16-bit lanes for the products.
// Under mask byte 255 (every channel byte of the block) a byte becomes its
// target for both rules. The step's w x |t - v| stays below 65536, its high
// byte the whole step and its low byte the fraction the noise byte is held
// against. `m` is the block's mask spread over its bytes (0 on lead bytes);
// Block `jb` of the pattern gives the lead and channel bytes, read only
// where pixels have a lead byte.
template <bool Step, int Lead>
VL_AVX2 __attribute__((always_inline)) inline void BlockAvx2(uint8_t* at, __m256i tv, __m256i m, const RowPattern& pat,
                                                              int jb, const uint8_t* noise, unsigned& cursor)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi8(-1);
    if (_mm256_testz_si256(m, m))
        return;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    __m256i r;
    if (Lead == 0 ? _mm256_testc_si256(m, ones)
                  : _mm256_testc_si256(m, _mm256_load_si256(reinterpret_cast<const __m256i*>(pat.channels[jb])))) {
        r = Lead == 0 ? tv
                      : _mm256_blendv_epi8(tv, v, _mm256_load_si256(reinterpret_cast<const __m256i*>(pat.lead[jb])));
    } else if (Step) {
        const __m256i one16 = _mm256_set1_epi16(1);
        const __m256i up = _mm256_subs_epu8(tv, v);
        const __m256i diff = _mm256_or_si256(up, _mm256_subs_epu8(v, tv));
        const __m256i prodLo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(diff, zero),
                                                  _mm256_add_epi16(_mm256_unpacklo_epi8(m, zero), one16));
        const __m256i prodHi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(diff, zero),
                                                  _mm256_add_epi16(_mm256_unpackhi_epi8(m, zero), one16));
        // Low and high bytes of the products gathered apart in each lane:
        // the fractions, then the whole steps.
        const __m256i lowsHighs = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8,
                                                   10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
        const __m256i splitLo = _mm256_shuffle_epi8(prodLo, lowsHighs);
        const __m256i splitHi = _mm256_shuffle_epi8(prodHi, lowsHighs);
        __m256i step = _mm256_unpackhi_epi64(splitLo, splitHi);
        // A byte draws noise when its step is not whole: mask neither 0 nor
        // 255, and a difference to cover.
        const __m256i skip = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(m, zero), _mm256_cmpeq_epi8(m, ones)),
                                             _mm256_cmpeq_epi8(diff, zero));
        const uint32_t draws = ~static_cast<uint32_t>(_mm256_movemask_epi8(skip));
        if (draws != 0) {
            const __m256i place = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4,
                                                   5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const __m256i frac = _mm256_unpacklo_epi64(splitLo, splitHi);
            // Each drawing byte takes the next noise byte: its index in its
            // lane is the count of drawing bytes before it there, its place
            // less the skipping bytes up to it (a running sum of the skip
            // bytes, each -1); the high lane reads on from where the low
            // lane stopped.
            __m256i skips = _mm256_add_epi8(skip, _mm256_bslli_epi128(skip, 1));
            skips = _mm256_add_epi8(skips, _mm256_bslli_epi128(skips, 2));
            skips = _mm256_add_epi8(skips, _mm256_bslli_epi128(skips, 4));
            skips = _mm256_add_epi8(skips, _mm256_bslli_epi128(skips, 8));
            const __m256i before = _mm256_add_epi8(skips, place);
            const unsigned lowDraws = static_cast<unsigned>(__builtin_popcount(draws & 0xFFFFu));
            const __m256i source = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + cursor))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + cursor + lowDraws)), 1);
            const __m256i drawn = _mm256_shuffle_epi8(source, before);
            // The cursor runs on along the repeated table; the row wraps it.
            cursor += static_cast<unsigned>(__builtin_popcount(draws));
            const __m256i atOrBelow = _mm256_cmpeq_epi8(_mm256_min_epu8(drawn, frac), drawn);
            step = _mm256_sub_epi8(step, _mm256_andnot_si256(skip, atOrBelow));
        }
        r = _mm256_blendv_epi8(_mm256_add_epi8(v, step), _mm256_sub_epi8(v, step), _mm256_cmpeq_epi8(up, zero));
    } else {
        // v (256 - w) + t w with w = m + 1 is (v - 128)(255 - m) +
        // (t - 128)(m + 1) + 32768: byte pairs of signed pixels against
        // unsigned weights, summed in one multiply-add that stays in range.
        // Mask byte 255 (whose m + 1 wraps) takes the target.
        const __m256i bias = _mm256_set1_epi8(-128);
        const __m256i vs = _mm256_xor_si256(v, bias), ts = _mm256_xor_si256(tv, bias);
        const __m256i keep = _mm256_xor_si256(m, ones), take = _mm256_sub_epi8(m, ones);
        const __m256i sLo = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(keep, take), _mm256_unpacklo_epi8(vs, ts));
        const __m256i sHi = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(keep, take), _mm256_unpackhi_epi8(vs, ts));
        r = _mm256_xor_si256(_mm256_packs_epi16(_mm256_srai_epi16(sLo, 8), _mm256_srai_epi16(sHi, 8)), bias);
        r = _mm256_blendv_epi8(r, tv, _mm256_cmpeq_epi8(m, ones));
        // Mask byte 0 (and lead bytes) keep their pixel.
        r = _mm256_blendv_epi8(r, v, _mm256_cmpeq_epi8(m, zero));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), r);
}

// A whole stamp: rows `stride` bytes apart in pixels and `targetStride`
// apart in targets, mask rows `maskStride` apart; with `colour` set the
// targets are the colour (one byte per channel) and `targets` is unused.
// The rows' whole blocks are taken with every per-stamp value (the block
// patterns, the colour's blocks, the constants) set up once; the rest of
// each row goes a byte at a time. Rows of wider pixels read up to 16 bytes
// past their mask: they read it in place while 32 bytes of mask follow
// them, the last ones from a padded copy.
template <bool Step, int Bpp, int Lead, bool Colour>
struct StampAvx2 {
    VL_AVX2 static void Run(uint8_t* pixels, const uint8_t* targets, int targetStride, const uint8_t* colour,
                            const uint8_t* mask, int maskStride, int width, int height, int stride,
                            unsigned& cursorInOut)
    {
        constexpr int blocks = Bpp == 3 ? 3 : Bpp == 5 ? 5 : 1;
        constexpr int periodPixels = 32 * blocks / Bpp;
        alignas(32) uint8_t padded[kPaddedMask + 64];
        alignas(32) uint8_t colourRow[32 * blocks];
        const RowPattern& pat = PatternOf(Bpp, Lead);
        const uint8_t* noise = RepeatedNoise();
        unsigned cursor = cursorInOut;
        const int count = width * Bpp;
        const int whole = count & ~31;
        // The colour's blocks: one pixel spread over a period by the pattern.
        __m256i tvs[blocks];
        if (Colour) {
            alignas(16) uint8_t pixel[16] = {};
            for (int c = Lead; c < Bpp; ++c)
                pixel[c] = colour[c - Lead];
            const __m256i one = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(pixel)));
            for (int jb = 0; jb < blocks; ++jb) {
                tvs[jb] = _mm256_shuffle_epi8(one, _mm256_load_si256(reinterpret_cast<const __m256i*>(pat.pixelByte[jb])));
                _mm256_store_si256(reinterpret_cast<__m256i*>(colourRow + 32 * jb), tvs[jb]);
            }
            targets = colourRow;
            targetStride = 0;
        }
        for (int r = 0; r < height; ++r, mask += maskStride) {
            const uint8_t* m = mask;
            // One-byte rows read no mask past their end.
            if (Bpp > 1 && static_cast<int64_t>(height - 1 - r) * maskStride < 32) {
                std::memcpy(padded, mask, static_cast<size_t>(width));
                std::memset(padded + width, 0, 64);
                m = padded;
            }
            uint8_t* p = pixels + static_cast<ptrdiff_t>(r) * stride;
            const uint8_t* t = targets + static_cast<ptrdiff_t>(r) * targetStride;
            if (Bpp == 1) {
                for (int k = 0; k < whole; k += 32)
                    BlockAvx2<Step, Lead>(p + k, Colour ? tvs[0] : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + k)),
                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + k)), pat, 0, noise,
                                          cursor);
            } else {
                // Whole periods, each block's pattern known as the loop unrolls.
                for (int k = 0, periodPixel = 0; k < whole; periodPixel += periodPixels) {
    #pragma GCC unroll 5
                    for (int jb = 0; jb < blocks; ++jb, k += 32) {
                        if (k >= whole)
                            break;
                        const __m256i window = _mm256_broadcastsi128_si256(
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + periodPixel + 32 * jb / Bpp)));
                        const __m256i mb = _mm256_shuffle_epi8(
                            window, _mm256_load_si256(reinterpret_cast<const __m256i*>(pat.shuffle[jb])));
                        BlockAvx2<Step, Lead>(
                            p + k, Colour ? tvs[jb] : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + k)), mb,
                            pat, jb, noise, cursor);
                    }
                }
            }
            if (Step)
                cursor %= kNoiseSize;
            if (whole < count)
                RowBytes<Step>(p, Colour ? colourRow + whole % (32 * blocks) : t + whole, mask, width, Bpp, Lead, whole,
                               cursor);
        }
        cursorInOut = cursor;
    }
};

// ---- Blocks of the AVX-512 path (byte permutes and byte expansion) ----
//
// The same rules as the 32-byte blocks, with the per-byte choices held in
// mask registers, a block's mask spread by one byte permute and its noise
// bytes handed out by one expansion, 64 bytes at a time. (The same
// instructions on 32-byte blocks, which more often fall wholly under mask
// 0 or 255 at a brush's edge, were slower here on every layout.)
//
// A row of `bpp`-byte pixels repeats its block pattern every lcm(N, bpp)
// bytes; block j of a period starts at pixel base[j] of the period and
// takes its mask bytes from there by the byte permute spread[j], channel
// bytes only (channels[j]; lead bytes get 0).
struct WidePattern {
    int base[kBrushRowMaxPixelBytes] = {};
    uint64_t channels[kBrushRowMaxPixelBytes] = {};
    alignas(64) uint8_t spread[kBrushRowMaxPixelBytes][64] = {};
    // Each byte's place in its pixel, to spread one pixel over the blocks.
    alignas(64) uint8_t pixelByte[kBrushRowMaxPixelBytes][64] = {};
};

WidePattern MakeWidePattern(int bpp, int lead)
{
    constexpr int n = 64;
    WidePattern r;
    for (int j = 0; j < PeriodOf(n, bpp) / n; ++j) {
        r.base[j] = n * j / bpp;
        for (int i = 0; i < n; ++i) {
            const int k = n * j + i;
            r.spread[j][i] = static_cast<uint8_t>(k / bpp - r.base[j]);
            r.pixelByte[j][i] = static_cast<uint8_t>(k % bpp);
            if (k % bpp >= lead)
                r.channels[j] |= uint64_t{1} << i;
        }
    }
    return r;
}

const WidePattern& WidePatternOf(int bpp, int lead) { return PatternFor<WidePattern, MakeWidePattern>(bpp, lead); }

// The products' high bytes (whole steps) back in byte order from the
// 16-bit products of the low and high unpacked halves: byte i of a 16-byte
// lane L is word i of the low half's lane L for i < 8, word i - 8 of the
// high half's (the permute's second source, from N on) for the rest. The
// low bytes (fractions) sit one before.
struct HighBytes {
    alignas(64) uint8_t index[64] = {};
    explicit HighBytes(int n)
    {
        for (int j = 0; j < n; ++j) {
            const int lane = j / 16, b = j % 16;
            index[j] = static_cast<uint8_t>(b < 8 ? lane * 16 + 2 * b + 1 : n + lane * 16 + 2 * (b - 8) + 1);
        }
    }
};

#define VL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,popcnt")))
#define VL_AVX512_INLINE VL_AVX512 __attribute__((always_inline)) static inline

// The first `n` bits set (all 64 from 64 on).
inline uint64_t FirstBits(int n)
{
    return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

// One block at `at`: `tv` its targets, `m` its mask spread over its bytes
// (0 on lead bytes and past the row's end); `live` the bytes of the row
// (all but in a row's last, short block, which reads and writes only
// those). A step's drawing bytes take the next noise bytes in memory order
// by one expansion of the bytes at the cursor, the cursor running on by
// their count. (The expansion from a register: its memory form is far
// slower on some processors, and the repeated table has the bytes to read.)
// With `Sort` blocks wholly under mask 0 or 255 are told apart and take the
// short ways; without, every block takes the general form, whose results
// are the same: a 64-pixel row of one-byte pixels is one block, and under a
// round brush nearly every such block is mixed, so the tests only cost.
template <bool Step, bool Short, bool HasLead, bool Sort>
VL_AVX512_INLINE void BlockAvx512(uint8_t* at, __m512i tv, __m512i m, __mmask64 channels, __mmask64 live,
                                  __m512i highs, const uint8_t* noise, unsigned& cursor)
{
    using V = __m512i;
    using K = __mmask64;
    const K set = _mm512_test_epi8_mask(m, m);
    if (Sort && set == 0)
        return;
    const V ones = _mm512_set1_epi8(-1);
    const K full = _mm512_cmpeq_epi8_mask(m, ones);
    // A block wholly under 255 takes its targets, past lead bytes.
    if (Sort && !HasLead && !Short && full == ~K{0}) {
        _mm512_storeu_si512(at, tv);
        return;
    }
    const V v = Short ? _mm512_maskz_loadu_epi8(live, at) : _mm512_loadu_si512(at);
    V r;
    if (Sort && full == (channels & live)) {
        r = _mm512_mask_mov_epi8(v, full, tv);
    } else if (Step) {
        const V zero = _mm512_setzero_si512(), one16 = _mm512_set1_epi16(1);
        const K up = _mm512_cmpgt_epu8_mask(tv, v);
        const V diff = _mm512_sub_epi8(_mm512_max_epu8(tv, v), _mm512_min_epu8(tv, v));
        const V prodLo = _mm512_mullo_epi16(_mm512_unpacklo_epi8(diff, zero),
                                            _mm512_add_epi16(_mm512_unpacklo_epi8(m, zero), one16));
        const V prodHi = _mm512_mullo_epi16(_mm512_unpackhi_epi8(diff, zero),
                                            _mm512_add_epi16(_mm512_unpackhi_epi8(m, zero), one16));
        V step = _mm512_permutex2var_epi8(prodLo, highs, prodHi);
        // A byte draws noise when its step is not whole: mask neither 0 nor
        // 255, and a difference to cover.
        const K draws = set & ~full & _mm512_test_epi8_mask(diff, diff);
        if (!Sort || draws != 0) {
            const V frac = _mm512_permutex2var_epi8(prodLo, _mm512_sub_epi8(highs, _mm512_set1_epi8(1)), prodHi);
            V bytes = _mm512_loadu_si512(noise + cursor);
            // Keeps the compiler from folding the load into the expansion.
            __asm__("" : "+v"(bytes));
            const V drawn = _mm512_maskz_expand_epi8(draws, bytes);
            cursor += static_cast<unsigned>(__builtin_popcountll(draws));
            step = _mm512_mask_sub_epi8(step, _mm512_mask_cmple_epu8_mask(draws, drawn, frac), step, ones);
        }
        r = _mm512_mask_add_epi8(_mm512_sub_epi8(v, step), up, v, step);
    } else {
        // The blend of the 32-byte blocks: byte pairs of signed pixels
        // against unsigned weights in one multiply-add each.
        const V bias = _mm512_set1_epi8(-128);
        const V vs = _mm512_xor_si512(v, bias), ts = _mm512_xor_si512(tv, bias);
        const V keep = _mm512_xor_si512(m, ones), take = _mm512_sub_epi8(m, ones);
        const V sLo = _mm512_maddubs_epi16(_mm512_unpacklo_epi8(keep, take), _mm512_unpacklo_epi8(vs, ts));
        const V sHi = _mm512_maddubs_epi16(_mm512_unpackhi_epi8(keep, take), _mm512_unpackhi_epi8(vs, ts));
        r = _mm512_xor_si512(_mm512_packs_epi16(_mm512_srai_epi16(sLo, 8), _mm512_srai_epi16(sHi, 8)), bias);
        r = _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(v, set, r), full, tv);
    }
    if (Short)
        _mm512_mask_storeu_epi8(at, live, r);
    else
        _mm512_storeu_si512(at, r);
}

// A whole stamp in 64-byte blocks, as StampAvx2 does in 32-byte ones. A row's
// whole blocks go first, whole periods at a time so each block's pattern
// is known as the loop unrolls; then its last, short block, which reads and
// writes only the row's bytes, so no byte goes one at a time. Mask bytes
// are read in place, a block's width at a time while that many follow in
// the mask rows, else only up to the row's last pixel (a masked load).
template <bool Step, int Bpp, int Lead, bool Colour>
struct StampAvx512 {
    using V = __m512i;
    using K = __mmask64;
    static constexpr int N = 64;
    static constexpr int kBlocks = Bpp == 3 ? 3 : Bpp == 5 ? 5 : 1;
    static constexpr int kPeriodPixels = N * kBlocks / Bpp;

    struct Consts {
        V tvs[kBlocks], spread[kBlocks], highs;
        K channels[kBlocks];
        int base[kBlocks];
    };

    // Block `jb` of a period, at byte `k` of the row, pixel `first` its
    // first; `live` the row's bytes in it when Short.
    template <bool Short, bool MaskInPlace>
    VL_AVX512_INLINE void Block(uint8_t* p, const uint8_t* t, const uint8_t* mask, int width, int k, int first, int jb,
                                const Consts& c, K live, const uint8_t* noise, unsigned& cursor)
    {
        V mb;
        if (Bpp == 1 && !Short) {
            mb = _mm512_loadu_si512(mask + k);
        } else {
            const V window = MaskInPlace ? _mm512_loadu_si512(mask + first)
                                         : _mm512_maskz_loadu_epi8(FirstBits(width - first), mask + first);
            mb = _mm512_maskz_permutexvar_epi8(Short ? c.channels[jb] & live : c.channels[jb], c.spread[jb], window);
        }
        const V tv = Colour ? c.tvs[jb] : Short ? _mm512_maskz_loadu_epi8(live, t + k) : _mm512_loadu_si512(t + k);
        BlockAvx512<Step, Short, (Lead > 0), (Bpp > 1)>(p + k, tv, mb, c.channels[jb], live, c.highs, noise, cursor);
    }

    template <bool MaskInPlace>
    VL_AVX512_INLINE void Row(uint8_t* p, const uint8_t* t, const uint8_t* mask, int width, const Consts& c,
                              const uint8_t* noise, unsigned& cursor)
    {
        const int count = width * Bpp;
        const int whole = count & ~(N - 1);
        for (int k = 0, periodPixel = 0; k < whole; periodPixel += kPeriodPixels) {
#pragma GCC unroll 5
            for (int jb = 0; jb < kBlocks; ++jb, k += N) {
                if (k >= whole)
                    break;
                Block<false, MaskInPlace>(p, t, mask, width, k, periodPixel + c.base[jb], jb, c, ~K{0}, noise,
                                          cursor);
            }
        }
        if (whole < count) {
            const int jb = (whole / N) % kBlocks;
            Block<true, false>(p, t, mask, width, whole, whole / (N * kBlocks) * kPeriodPixels + c.base[jb], jb, c,
                               FirstBits(count - whole), noise, cursor);
        }
    }

    VL_AVX512 static void Run(uint8_t* pixels, const uint8_t* targets, int targetStride, const uint8_t* colour,
                              const uint8_t* mask, int maskStride, int width, int height, int stride,
                              unsigned& cursorInOut)
    {
        static const HighBytes highBytes(N);
        const WidePattern& pat = WidePatternOf(Bpp, Lead);
        const uint8_t* noise = RepeatedNoise();
        unsigned cursor = cursorInOut;
        Consts c;
        c.highs = _mm512_load_si512(highBytes.index);
        alignas(16) uint8_t pixel[16] = {};
        if (Colour)
            for (int i = Lead; i < Bpp; ++i)
                pixel[i] = colour[i - Lead];
        // (Zeroing forms: the plain ones trip GCC 12's uninitialised-value warning.)
        const V one = _mm512_zextsi128_si512(_mm_load_si128(reinterpret_cast<const __m128i*>(pixel)));
        for (int jb = 0; jb < kBlocks; ++jb) {
            c.spread[jb] = _mm512_load_si512(pat.spread[jb]);
            c.channels[jb] = pat.channels[jb];
            c.base[jb] = pat.base[jb];
            if (Colour)
                c.tvs[jb] = _mm512_maskz_permutexvar_epi8(~K{0}, _mm512_load_si512(pat.pixelByte[jb]), one);
        }
        for (int r = 0; r < height; ++r, mask += maskStride) {
            uint8_t* p = pixels + static_cast<ptrdiff_t>(r) * stride;
            const uint8_t* t = targets + static_cast<ptrdiff_t>(r) * targetStride;
            // A block's width of mask bytes from any pixel of the row are
            // there while the rows below hold that many.
            if (static_cast<int64_t>(height - 1 - r) * maskStride >= N)
                Row<true>(p, t, mask, width, c, noise, cursor);
            else
                Row<false>(p, t, mask, width, c, noise, cursor);
            if (Step)
                cursor %= kNoiseSize;
        }
        cursorInOut = cursor;
    }
};

// A stamp on the path `Path` (StampAvx2, StampAvx512), its forms chosen by
// the layout, the lead byte and whether the targets are one colour.
template <template <bool, int, int, bool> class Path, bool Step, int Bpp>
void StampOnPathBpp(uint8_t* pixels, const uint8_t* targets, int targetStride, const uint8_t* colour,
                    const uint8_t* mask, int maskStride, int width, int height, int stride, int lead, unsigned& cursor)
{
    constexpr int kLead = Bpp > 1 ? 1 : 0;
    if (lead == 1 && colour != nullptr)
        Path<Step, Bpp, kLead, true>::Run(pixels, targets, targetStride, colour, mask, maskStride, width, height,
                                          stride, cursor);
    else if (lead == 1)
        Path<Step, Bpp, kLead, false>::Run(pixels, targets, targetStride, colour, mask, maskStride, width, height,
                                           stride, cursor);
    else if (colour != nullptr)
        Path<Step, Bpp, 0, true>::Run(pixels, targets, targetStride, colour, mask, maskStride, width, height, stride,
                                      cursor);
    else
        Path<Step, Bpp, 0, false>::Run(pixels, targets, targetStride, colour, mask, maskStride, width, height, stride,
                                       cursor);
}

// With `colour` set every pixel moves toward it and `targets` is unused.
template <template <bool, int, int, bool> class Path, bool Step>
void StampOnPath(uint8_t* pixels, const uint8_t* targets, int targetStride, const uint8_t* colour, const uint8_t* mask,
                 int maskStride, int width, int height, int stride, int bpp, int lead, unsigned& cursor)
{
    switch (bpp) {
    case 1: StampOnPathBpp<Path, Step, 1>(pixels, targets, targetStride, colour, mask, maskStride, width, height, stride, lead, cursor); break;
    case 2: StampOnPathBpp<Path, Step, 2>(pixels, targets, targetStride, colour, mask, maskStride, width, height, stride, lead, cursor); break;
    case 3: StampOnPathBpp<Path, Step, 3>(pixels, targets, targetStride, colour, mask, maskStride, width, height, stride, lead, cursor); break;
    case 4: StampOnPathBpp<Path, Step, 4>(pixels, targets, targetStride, colour, mask, maskStride, width, height, stride, lead, cursor); break;
    default: StampOnPathBpp<Path, Step, 5>(pixels, targets, targetStride, colour, mask, maskStride, width, height, stride, lead, cursor); break;
    }
}

// The paths: 0 none, 1 AVX2 (32-byte blocks), 2 AVX-512 (64-byte blocks).
constexpr int kWidestPath = 2;
int g_vectorCap = kWidestPath;

int VectorLevel()
{
    if (!CpuHasAvx2() || !CpuHasPopcnt())
        return 0;
    return CpuHasAvx512Bytes() ? 2 : 1;
}

int PathLevel() { return std::min(VectorLevel(), g_vectorCap); }

// The vector path's stamp, where there is one for these rows: rows of at
// most kPaddedMask pixels with at most one lead byte.
template <bool Step>
bool StampVectors(uint8_t* pixels, const uint8_t* targets, int targetStride, const uint8_t* colour,
                  const uint8_t* mask, int maskStride, int width, int height, int stride, int bpp, int lead,
                  unsigned& cursor)
{
    if (width > kPaddedMask || lead > 1)
        return false;
    switch (PathLevel()) {
    case 2:
        StampOnPath<StampAvx512, Step>(pixels, targets, targetStride, colour, mask, maskStride, width, height, stride,
                                       bpp, lead, cursor);
        return true;
    case 1:
        StampOnPath<StampAvx2, Step>(pixels, targets, targetStride, colour, mask, maskStride, width, height, stride,
                                     bpp, lead, cursor);
        return true;
    default: return false;
    }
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
    if (!vectors || !StampVectors<Step>(p, t, 0, nullptr, mask, width, width, 1, 0, bpp, lead, cursor))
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
#ifdef VL_BRUSH_ROW_X86
    unsigned cursor = g_noiseTable.cursor % kNoiseSize;
    if (StampVectors<Step>(pixels, targets, stride, targets != nullptr ? nullptr : colour, mask, maskStride, width,
                           height, stride, bpp, lead, cursor)) {
        g_noiseTable.cursor = static_cast<uint16_t>(cursor);
        return;
    }
#endif
    const int chunk = std::min(width, kPaddedMask);
    uint8_t colourRow[kPaddedMask * kBrushRowMaxPixelBytes];
    if (targets == nullptr)
        SpreadColourRow(colourRow, colour, chunk, bpp, lead);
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

namespace {

// Whether the path in use is `level` (1 AVX2, 2 AVX-512) or wider.
bool PathAtLeast(int level)
{
#ifdef VL_BRUSH_ROW_X86
    return brush_row::PathLevel() >= level;
#else
    (void)level;
    return false;
#endif
}

} // namespace

bool BrushRowsUseVectors() { return PathAtLeast(1); }

bool BrushRowsWriteShortBlocksMasked() { return PathAtLeast(2); }

int BrushRowVectorLevel()
{
#ifdef VL_BRUSH_ROW_X86
    return brush_row::VectorLevel();
#else
    return 0;
#endif
}

void SetBrushRowVectorCap(int level)
{
#ifdef VL_BRUSH_ROW_X86
    brush_row::g_vectorCap = std::clamp(level, 0, brush_row::kWidestPath);
#else
    (void)level;
#endif
}
