/*
 * Turns rows of source pixels into the destination's pixel values and writes them to a DC's
 * surface under a ternary raster operation. A source is described by its row layout and its pixel
 * format; the converter built from that format settles once, in its constructor, how pixels are
 * translated. BlitRows then clips the target, walks the visible rectangles row by row, and either
 * stores converted pixels directly for a plain copy or gathers source, pattern and destination
 * into row buffers, combines them in ApplyRop3 and packs the result. A converter keeps tables and
 * a pointer for one destination surface, so it must be built for the DC that is passed to
 * BlitRows, and that surface must outlive it.
 */
#include "platform/win/gdi/GdiBlitCore.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define VL_HAVE_SSSE3_PATH 1
#endif

namespace vl::platform::gdi {

namespace {

#ifdef VL_HAVE_SSSE3_PATH
// 24-bit B, G, R to 32-bit B, G, R, 0 with one byte shuffle per four pixels.
// Reads 16 bytes for every 12 it uses, so it stops while 6 pixels remain.
__attribute__((target("ssse3"))) int Bgr24ToX32Ssse3(const BYTE* p, uint32_t* out, int n)
{
    // An index of -1 makes the shuffle write a zero byte, which gives each output pixel a clear
    // top byte.
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int i = 0;
    // With n = 6 the one load covers bytes 0 to 15 of 18 and the function returns 4. With n = 5
    // there are only 15 bytes, so nothing is loaded and it returns 0.
    for (; i + 6 <= n; i += 4, p += 12) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(v, shuffle));
    }
    return i;
}
#endif

// Converts as many leading pixels as the fast path can; returns how many.
int Bgr24ToX32Fast(const BYTE* p, uint32_t* out, int n)
{
#ifdef VL_HAVE_SSSE3_PATH
    // The processor is asked once, on the first call. The SSSE3 function is compiled for that
    // instruction set on its own, so it must not be reached without this test.
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3)
        return Bgr24ToX32Ssse3(p, out, n);
#endif
    (void)p;
    (void)out;
    (void)n;
    // Zero leaves the whole row to the portable loops in Convert.
    return 0;
}

} // namespace

// A depth of one bit is not enough for a memory DC: its selected bitmap must also be flagged
// monochrome, otherwise its two indices are treated as ordinary palette colours. A DC without a
// surface counts as not monochrome.
bool IsMonoDc(DcObject& dc)
{
    if (!dc.surface || dc.surface->bitsPerPixel != 1)
        return false;
    if (dc.kind != DcKind::Memory)
        return true;
    auto* bm = Get<BitmapObject>(dc.bitmap, OBJ_BITMAP);
    return bm && bm->monochrome;
}

// The DC must have a surface, which is dereferenced unchecked. The background colour is resolved
// against the source DC. Fields for 5-6-5 rows, ready device pixels and same-format sources keep
// their defaults, so a caller that needs them sets them afterwards.
SourceFormat FormatOf(DcObject& dc)
{
    SourceFormat f;
    const Surface& s = *dc.surface;
    f.bits = s.bitsPerPixel;
    for (const RGBQUAD& q : s.colors)
        f.colors.push_back(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue));
    f.mono = IsMonoDc(dc);
    f.deviceIndices = IsPaletteDevice(dc);
    f.bkColor = ResolveColor(dc, dc.st.bkColor);
    return f;
}

// In a bottom-up surface row 1 lies stride bytes before row 0, hence the negative step. An empty
// surface yields a null base and zero step, so its rows must not be read.
RowSource SourceOf(const Surface& s)
{
    RowSource r;
    r.width = s.width;
    r.height = s.height;
    if (s.height > 0) {
        r.base = s.Row(0);
        r.step = s.bottomUp ? -static_cast<std::ptrdiff_t>(s.stride) : s.stride;
    }
    return r;
}

// The order of the tests matters: same-format sources first, then indexed ones through a table,
// then direct colour to monochrome through a key, and last direct colour to colour.
RowConverter::RowConverter(const SourceFormat& src, DcObject& dst)
    : srcBits_(src.bits), dstBits_(dst.surface->bitsPerPixel), src565_(src.bitfields565), dst_(dst.surface)
{
    bool dstMono = IsMonoDc(dst) && !src.byNearest;
    // An identity table still has to be filled, because stretches and other raster operations call
    // Convert even when the pixels need no change.
    if (src.sameAsDest) {
        raw_ = true;
        lutMode_ = srcBits_ <= 8;
        for (size_t i = 0; i < 256; ++i)
            lut_[i] = static_cast<uint32_t>(i);
        return;
    }
    if (srcBits_ <= 8) {
        lutMode_ = true;
        size_t n = size_t{1} << srcBits_;
        // Ready-made pixel values take precedence over colours. Indices beyond the supplied list
        // map to pixel 0.
        if (!src.devicePixels.empty()) {
            for (size_t i = 0; i < n; ++i)
                lut_[i] = i < src.devicePixels.size() ? src.devicePixels[i] : 0;
        } else if (src.mono && !dstMono) {
            // Both colours come from the destination DC, not from the source.
            lut_[0] = DcColorToPixel(dst, dst.st.textColor);
            lut_[1] = DcColorToPixel(dst, dst.st.bkColor);
        } else if (src.mono && dstMono) {
            // Between two monochrome sides the bits pass unchanged and no colour is consulted,
            // which also lets the test below mark the table as raw.
            lut_[0] = 0;
            lut_[1] = 1;
        } else if (dstMono) {
            // The source pixel equal to its background colour becomes white.
            std::vector<RGBQUAD> table;
            for (COLORREF c : src.colors)
                table.push_back(RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0});
            // The background need not be in the colour table: the nearest entry stands in for it.
            // Just that one index turns white, even if another entry has the same colour.
            int bk = table.empty() ? 0 : NearestIndex(table.data(), static_cast<int>(table.size()), src.bkColor);
            for (size_t i = 0; i < n; ++i)
                lut_[i] = static_cast<int>(i) == bk ? 1u : 0u;
        } else if (src.deviceIndices && IsPaletteDevice(dst) && srcBits_ == dstBits_) {
            // Both sides index the same system palette, so indices are kept instead of being
            // matched by colour.
            for (size_t i = 0; i < n; ++i)
                lut_[i] = static_cast<uint32_t>(i);
        } else {
            for (size_t i = 0; i < n; ++i)
                lut_[i] = i < src.colors.size() ? ColorToPixel(*dst.surface, src.colors[i]) : 0;
        }
        // Equal depth alone is not enough for a byte copy: a single index that maps to another
        // value, say 3 to 7, turns raw off.
        raw_ = srcBits_ == dstBits_;
        for (size_t i = 0; i < n && raw_; ++i)
            raw_ = lut_[i] == i;
        return;
    }
    if (dstMono) {
        toMono_ = true;
        COLORREF c = src.bkColor;
        // The key is packed like the source's own 16-bit pixels so that stored words can be
        // compared directly. Pure red gives 0xF800 for 5-6-5 rows and 0x7C00 for 5-5-5 rows;
        // deeper sources use 0xFF0000.
        if (srcBits_ == 16)
            monoKey_ = src565_ ? ((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3)
                               : ((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3);
        else
            monoKey_ = GetBValue(c) | (GetGValue(c) << 8) | (static_cast<uint32_t>(GetRValue(c)) << 16);
        return;
    }
    // 16-bit destinations are written as 5-5-5, so 5-6-5 rows must be repacked even though the
    // depth is equal.
    raw_ = (srcBits_ == dstBits_ && !src565_);
    // One slot for each 15-bit colour, with -1 meaning not looked up yet. Nearest indexes this
    // without a check, so it may run only for destinations of 8 bits or fewer.
    if (dstBits_ <= 8)
        cache_.assign(32768, -1);
}

// Colours that agree in the top five bits of each channel share a slot, and the first one seen
// decides for all. 0xFF8040 and 0xFF8147 both give key 0x7E08, so the second reuses the index
// found for the first.
uint32_t RowConverter::Nearest(uint32_t rgb)
{
    uint32_t key = ((rgb >> 9) & 0x7C00) | ((rgb >> 6) & 0x3E0) | ((rgb >> 3) & 0x1F);
    int16_t& slot = cache_[key];
    if (slot < 0) {
        COLORREF c = RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb));
        slot = static_cast<int16_t>(ColorToPixel(*dst_, c));
    }
    return static_cast<uint32_t>(slot);
}

// Both x and n count pixels, and out receives one 32-bit value per pixel whatever the destination
// depth. The caller ensures that the row holds pixels x to x + n - 1.
void RowConverter::Convert(const BYTE* row, int x, int n, uint32_t* out)
{
    if (lutMode_) {
        switch (srcBits_) {
        case 8:
            for (int i = 0; i < n; ++i)
                out[i] = lut_[row[x + i]];
            return;
        case 4:
            for (int i = 0; i < n; ++i) {
                int px = x + i;
                BYTE b = row[px >> 1];
                out[i] = lut_[(px & 1) ? (b & 0xF) : (b >> 4)];
            }
            return;
        default:
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
            for (int i = 0; i < n; ++i) {
                int px = x + i;
                out[i] = lut_[(row[px >> 3] >> (7 - (px & 7))) & 1];
            }
            return;
        }
    }
    // Direct colour sources: first as 0x00RRGGBB.
    auto rgbAt = [&](int i) -> uint32_t {
        int px = x + i;
        switch (srcBits_) {
        case 16: {
            uint32_t v = row[2 * px] | (static_cast<uint32_t>(row[2 * px + 1]) << 8);
            uint32_t r, g, b;
            // The top bits of each channel are repeated in the low ones so that full intensity
            // stays full: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
            if (src565_) {
                r = (v >> 11) & 31;
                g = (v >> 5) & 63;
                b = v & 31;
                return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
            }
            r = (v >> 10) & 31;
            g = (v >> 5) & 31;
            b = v & 31;
            return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
        }
        case 24: return row[3 * px] | (static_cast<uint32_t>(row[3 * px + 1]) << 8) | (static_cast<uint32_t>(row[3 * px + 2]) << 16);
        default: {
            uint32_t v;
            std::memcpy(&v, row + 4 * px, 4);
            return v & 0xFFFFFF;
        }
        }
    };
    if (toMono_) {
        for (int i = 0; i < n; ++i) {
            uint32_t v;
            int px = x + i;
            // The stored word is compared without expanding it to 24 bits, because the key was
            // packed the same way.
            if (srcBits_ == 16)
                v = row[2 * px] | (static_cast<uint32_t>(row[2 * px + 1]) << 8);
            else
                v = rgbAt(i);
            out[i] = v == monoKey_ ? 1u : 0u;
        }
        return;
    }
    if (dstBits_ == 32 || dstBits_ == 24) {
        if (srcBits_ == 24) {
            const BYTE* p = row + 3 * x;
            // The three loops share i and p. For n = 13 the fast path converts 8 pixels, the word
            // loop 4 and the last loop 1; without the fast path the word loop does 12.
            int i = Bgr24ToX32Fast(p, out, n);
            p += 3 * i;
            // Four pixels from three words at a time.
            for (; i + 4 <= n; i += 4, p += 12) {
                uint32_t w0, w1, w2;
                std::memcpy(&w0, p, 4);
                std::memcpy(&w1, p + 4, 4);
                std::memcpy(&w2, p + 8, 4);
                out[i] = w0 & 0xFFFFFF;
                // On a little-endian machine w0 holds B0 G0 R0 B1, w1 holds G1 R1 B2 G2 and w2
                // holds R2 B3 G3 R3, so the two middle pixels are each joined from two words.
                out[i + 1] = (w0 >> 24) | ((w1 & 0xFFFF) << 8);
                out[i + 2] = (w1 >> 16) | ((w2 & 0xFF) << 16);
                out[i + 3] = w2 >> 8;
            }
            for (; i < n; ++i, p += 3)
                out[i] = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
        } else if (srcBits_ == 32) {
            const BYTE* p = row + 4 * x;
            for (int i = 0; i < n; ++i, p += 4)
                out[i] = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
        } else {
            for (int i = 0; i < n; ++i)
                out[i] = rgbAt(i);
        }
        return;
    }
    if (dstBits_ == 16) {
        for (int i = 0; i < n; ++i) {
            uint32_t c = rgbAt(i);
            // The low three bits of each channel are dropped without rounding or dithering.
            out[i] = ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F);
        }
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = Nearest(rgbAt(i));
}

// Works in place on d. Bit k of the code gives the result where pattern, source and destination
// bits spell k = 4P + 2S + D. The direct cases read s or p unchecked, so a null pointer is allowed
// only for an operand the code does not use.
void ApplyRop3(int code, uint32_t* d, const uint32_t* s, const uint32_t* p, int n, uint32_t mask)
{
    switch (code) {
    case 0x00: std::fill(d, d + n, 0u); return;
    case 0xFF: std::fill(d, d + n, mask); return;
    case 0xCC: std::memcpy(d, s, sizeof(uint32_t) * static_cast<size_t>(n)); return;
    case 0x33: for (int i = 0; i < n; ++i) d[i] = ~s[i] & mask; return;
    // XOR, AND and OR of values within the mask cannot set a bit outside it; only the cases that
    // invert need masking.
    case 0x66: for (int i = 0; i < n; ++i) d[i] ^= s[i]; return;
    case 0x88: for (int i = 0; i < n; ++i) d[i] &= s[i]; return;
    case 0xEE: for (int i = 0; i < n; ++i) d[i] |= s[i]; return;
    case 0xBB: for (int i = 0; i < n; ++i) d[i] = (d[i] | ~s[i]) & mask; return;
    case 0x44: for (int i = 0; i < n; ++i) d[i] = s[i] & ~d[i] & mask; return;
    case 0x11: for (int i = 0; i < n; ++i) d[i] = ~(s[i] | d[i]) & mask; return;
    case 0xC0: for (int i = 0; i < n; ++i) d[i] = p[i] & s[i]; return;
    case 0xF0: std::memcpy(d, p, sizeof(uint32_t) * static_cast<size_t>(n)); return;
    case 0x5A: for (int i = 0; i < n; ++i) d[i] ^= p[i]; return;
    case 0x55: for (int i = 0; i < n; ++i) d[i] = ~d[i] & mask; return;
    case 0xB8: for (int i = 0; i < n; ++i) d[i] = ((p[i] ^ d[i]) & s[i]) ^ p[i]; return; // source set: dest, else pattern
    case 0xE2: for (int i = 0; i < n; ++i) d[i] = ((p[i] ^ d[i]) & s[i]) ^ d[i]; return; // source set: pattern, else dest
    default: break;
    }
    // Any other code: the OR of the minterms its truth table selects.
    int terms[8];
    int count = 0;
    // Code 0xCA selects k = 1, 3, 6 and 7: the first two give D where P is 0, the last two give S
    // where P is 1. The list is built once so the pixel loop skips unselected terms.
    for (int k = 0; k < 8; ++k)
        if (code & (1 << k))
            terms[count++] = k;
    for (int i = 0; i < n; ++i) {
        uint32_t P = p ? p[i] : 0, S = s ? s[i] : 0, D = d[i], r = 0;
        for (int t = 0; t < count; ++t) {
            int k = terms[t];
            r |= ((k & 4) ? P : ~P) & ((k & 2) ? S : ~S) & ((k & 1) ? D : ~D);
        }
        d[i] = r & mask;
    }
}

// The two maps are given together or not at all, since the stretching path reads ymap whenever
// xmap is set. Source coordinates are not checked against the source's size here; the caller must
// keep them inside.
void BlitRows(DcObject& dst, RECT dstRect, const RowSource& src, RowConverter& conv, int srcX, int srcY,
              const int* xmap, const int* ymap, DWORD rop)
{
    if (!dst.surface || dstRect.right <= dstRect.left || dstRect.bottom <= dstRect.top)
        return;
    Surface& ds = *dst.surface;
    int code = Rop3Code(rop);
    bool useS = UsesSource(code), useP = UsesPattern(code), useD = UsesDest(code);
    Paint pat;
    // A brush that yields no paint acts as a pattern of pixel value 0, so the operation still
    // runs.
    if (useP && !BrushPaint(dst, dst.st.brush, pat))
        pat = SolidPaint(0);
    pat.hasMask = false;
    uint32_t mask = PixelMask(ds);
    Region clipped = Region::Combine(Region(dstRect), EffectiveClip(dst), RGN_AND);
    NoteScreenDamage(dst.surface, clipped.Box());
    int width = dstRect.right - dstRect.left;
    // The clipped rectangles lie inside dstRect, so one row of its full width is enough for each
    // buffer.
    std::vector<uint32_t> sbuf(static_cast<size_t>(width)), dbuf(sbuf.size()), pbuf(sbuf.size()), rowbuf;
    int minX = 0, maxX = 0;
    if (xmap) {
        // A mirrored stretch has a descending map, so the source span is found by minimum and
        // maximum rather than from the two ends.
        minX = *std::min_element(xmap, xmap + width);
        maxX = *std::max_element(xmap, xmap + width);
        rowbuf.resize(static_cast<size_t>(maxX - minX + 1));
    }
    // Remembers which source row rowbuf holds, so a vertically repeated row is converted once. It
    // stays valid from one clip rectangle to the next because the whole span minX to maxX is
    // converted each time.
    int cachedRow = -1;
    int bpp = ds.bitsPerPixel;
    // Whole-number stretches (every k-th pixel, or each pixel twice) run
    // without reading the map per pixel.
    int step = 0;
    bool twice = false;
    if (xmap && width > 1) {
        // The map 3, 5, 7 gives step 2. The map 4, 4, 5, 5, 6 has k = 0 and passes the pair test
        // instead. Mirrored or uneven maps pass neither and are gathered pixel by pixel.
        int k = xmap[1] - xmap[0];
        bool arithmetic = k >= 1;
        for (int i = 2; i < width && arithmetic; ++i)
            arithmetic = xmap[i] - xmap[i - 1] == k;
        if (arithmetic) {
            step = k;
        } else {
            twice = true;
            for (int i = 0; i < width && twice; ++i)
                twice = xmap[i] == xmap[0] + i / 2;
        }
    }
    for (const RECT& r : clipped.rects) {
        int n = r.right - r.left;
        int off = r.left - dstRect.left;
        for (int y = r.top; y < r.bottom; ++y) {
            int sy = ymap ? ymap[y - dstRect.top] : srcY + (y - dstRect.top);
            BYTE* drow = ds.Row(y);
            if (useS) {
                const BYTE* srow = src.Row(sy);
                if (code == 0xCC && !xmap) {
                    int sx = srcX + off;
                    // Below 8 bits several pixels share a byte, so even raw rows go through
                    // PackRow, which takes a pixel position instead of a byte offset.
                    if (conv.Raw() && bpp >= 8) {
                        std::memcpy(drow + static_cast<size_t>(r.left) * (bpp / 8), srow + static_cast<size_t>(sx) * (bpp / 8),
                                    static_cast<size_t>(n) * (bpp / 8));
                        continue;
                    }
                    if (bpp == 32) {
                        conv.Convert(srow, sx, n, reinterpret_cast<uint32_t*>(drow) + r.left);
                        continue;
                    }
                    conv.Convert(srow, sx, n, sbuf.data());
                    PackRow(ds, y, r.left, n, sbuf.data());
                    continue;
                }
                if (xmap && code == 0xCC && bpp == 32 && conv.Raw()) {
                    // Stretching 32-bit pixels: a row repeated from the one above is
                    // copied from it, any other is gathered straight from the source.
                    uint32_t* d = reinterpret_cast<uint32_t*>(drow) + r.left;
                    // The row above can be reused only inside the same clip rectangle, where these
                    // columns have just been written; above r.top the surface may hold something
                    // else. With ymap 5, 5, 6 the second row is copied from the first.
                    if (y > r.top && ymap[y - 1 - dstRect.top] == sy) {
                        std::memcpy(d, reinterpret_cast<uint32_t*>(ds.Row(y - 1)) + r.left, sizeof(uint32_t) * static_cast<size_t>(n));
                        continue;
                    }
                    const uint32_t* s = reinterpret_cast<const uint32_t*>(srow);
                    const int* xm = xmap + off;
                    if (step == 1) {
                        std::memcpy(d, s + xm[0], sizeof(uint32_t) * static_cast<size_t>(n));
                    } else if (step > 1) {
                        const uint32_t* p = s + xm[0];
                        int i = 0;
#if defined(__SSE2__)
                        // Each round loads p[0] to p[7] but uses only the even ones. With n = 4
                        // the last pixel needed is p[6] and p[7] might lie past the row, so the
                        // strict comparison leaves those to the plain loop; with n = 5, p[8] is
                        // needed anyway.
                        if (step == 2) {
                            // Even pixels of eight at a time.
                            for (; i + 4 < n; i += 4, p += 8) { // never reads past the last pixel used
                                // The float loads and shuffle only move bits; no arithmetic
                                // touches the pixel values.
                                __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(p));
                                __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(p + 4));
                                _mm_storeu_ps(reinterpret_cast<float*>(d + i), _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
                            }
                        }
#endif
                        for (; i < n; ++i, p += step)
                            d[i] = *p;
                    } else if (twice) {
                        int i = 0;
                        // An odd offset starts on the second half of a pair, so that pixel is
                        // written alone. For map 4, 4, 5, 5, 6 with off = 1 and n = 4, the output
                        // is s[4], then s[5] twice, then s[6] from the tail.
                        if (off & 1)
                            d[i++] = s[xm[0]];
                        const uint32_t* p = s + xmap[0] + (off + i) / 2;
                        for (; i + 2 <= n; i += 2, ++p) {
                            d[i] = *p;
                            d[i + 1] = *p;
                        }
                        if (i < n)
                            d[i] = *p;
                    } else {
                        for (int i = 0; i < n; ++i)
                            d[i] = s[xm[i]];
                    }
                    continue;
                }
                if (xmap) {
                    // The full span is converted, not just this rectangle's part, so the map's
                    // columns are shifted by minX to index the buffer.
                    if (sy != cachedRow) {
                        conv.Convert(srow, minX, maxX - minX + 1, rowbuf.data());
                        cachedRow = sy;
                    }
                    for (int i = 0; i < n; ++i)
                        sbuf[static_cast<size_t>(i)] = rowbuf[static_cast<size_t>(xmap[off + i] - minX)];
                } else {
                    conv.Convert(srow, srcX + off, n, sbuf.data());
                }
                if (code == 0xCC) {
                    if (bpp == 32)
                        std::memcpy(reinterpret_cast<uint32_t*>(drow) + r.left, sbuf.data(), sizeof(uint32_t) * static_cast<size_t>(n));
                    else
                        PackRow(ds, y, r.left, n, sbuf.data());
                    continue;
                }
            }
            if (useP) {
                if (pat.solid) {
                    std::fill(pbuf.begin(), pbuf.begin() + n, pat.value);
                } else {
                    // The pattern repeats every 8 pixels from its origin. Masking with 7 also
                    // wraps negative distances: y = 2 with origin 5 gives -3 & 7 = 5.
                    const uint32_t* prow = pat.pattern[(y - pat.orgY) & 7];
                    for (int i = 0; i < n; ++i)
                        pbuf[static_cast<size_t>(i)] = prow[(r.left + i - pat.orgX) & 7];
                }
            }
            // Operands the code does not depend on are left stale in their buffers, which cannot
            // change the result. Skipping this read saves unpacking the row.
            if (useD)
                UnpackRow(ds, y, r.left, n, dbuf.data());
            ApplyRop3(code, dbuf.data(), sbuf.data(), pbuf.data(), n, mask);
            PackRow(ds, y, r.left, n, dbuf.data());
        }
    }
}

} // namespace vl::platform::gdi
