// The display path's converters: rows of an image into the screen's format.
#include "imaging/display/DisplayRowConverters.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imaging/convert/DitherStages.h"
#include "imaging/display/ScreenPalettes.h"
#include "services/CpuFeatures.h"

namespace {

// ---- Blit converters ----------------------------------------------------------

#if defined(__x86_64__)
// Four pixels at a time: red, green, blue to blue, green, red, 0 with one
// byte shuffle. The 16-byte loads read one pixel ahead, so the loop stops
// while that pixel still lies in the row; the row's last four pixels then
// come from the 16 bytes that end the row (writing again, with the same
// values, pixels the loop wrote). Answers the pixels done: the row's
// width, less one when the loop stopped five short, or 0 for rows too
// short for a whole load.
__attribute__((target("ssse3"))) int SwapRgb24Ssse3(const uint8_t* s, uint8_t* d, int n)
{
    // Five pixels are 15 bytes, so six (18 bytes) is the shortest row that holds a whole 16-byte
    // load; shorter rows are left to the caller's scalar loop.
    if (3 * n < 16)
        return 0;
    // A selector of -1 has its top bit set, which makes the shuffle write 0; that gives the fourth
    // byte of the pixel.
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    int i = 0;
    // The loop leaves two to five pixels. With n = 10 it runs at i = 0 and 4 and stops at 8, with
    // two left; with n = 9 it stops at 4, with five left.
    for (; 3 * i + 16 <= 3 * n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_shuffle_epi8(v, order));
    }
    if (i == n)
        return n;
    // The last 16 bytes begin four bytes before the last four pixels, so the selectors are those
    // of the loop moved up by 4: the first pixel's blue is at byte 6, not 2.
    const __m128i lastOrder = _mm_setr_epi8(6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, -1);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * n - 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * (n - 4)), _mm_shuffle_epi8(v, lastOrder));
    // At most five were left: one of them may lie before the last four.
    if (n - i > 4) {
        // With n = 9 the loop wrote pixels 0 to 3 and the tail load 5 to 8, so pixel 4 is written
        // here by hand.
        d[4 * i] = s[3 * i + 2];
        d[4 * i + 1] = s[3 * i + 1];
        d[4 * i + 2] = s[3 * i];
        d[4 * i + 3] = 0;
    }
    return n;
}

// Four pixels of mask, red, green, blue to blue, green, red, 0.
__attribute__((target("ssse3"))) int SwapRgb32Ssse3(const uint8_t* s, uint8_t* d, int n)
{
    // Byte 0 of a source pixel is the mask and is selected nowhere; blue comes from byte 3, green
    // from 2, red from 1.
    const __m128i order = _mm_setr_epi8(3, 2, 1, -1, 7, 6, 5, -1, 11, 10, 9, -1, 15, 14, 13, -1);
    int i = 0;
    // Four source pixels fill a load exactly, so nothing is read past the row. Up to three pixels
    // remain, and the count answered tells the caller where to go on.
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_shuffle_epi8(v, order));
    }
    return i;
}

bool HaveSsse3() { return CpuHasSsse3(); }
#endif

// Takes its arguments in the order the bytes lie in a 32-bit DIB pixel, so callers pass blue
// first.
inline void PutBgr(uint8_t* d, uint8_t b, uint8_t g, uint8_t r)
{
    d[0] = b;
    d[1] = g;
    d[2] = r;
    d[3] = 0;
}

// Sends each channel through the display gamma table. The mask byte s[0] is not looked at: pixels
// outside the mask are drawn like the others.
void Blit32To32(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* g = DisplayGammaTable();
    for (int i = 0; i < n; ++i, s += 4, d += kTilePixelBytes)
        PutBgr(d, g[s[3]], g[s[2]], g[s[1]]);
}

// Chosen when the gamma table changes nothing, so the lookups are left out and the bytes can be
// shuffled four pixels at a time.
void Blit32To32Identity(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    int i = 0;
#if defined(__x86_64__)
    if (HaveSsse3())
        i = SwapRgb32Ssse3(s, d, n);
#endif
    // i counts the pixels already done: the scalar loop finishes the vector code's remainder, or
    // does the whole row when SSSE3 is lacking and i is still 0.
    s += 4 * i;
    d += kTilePixelBytes * i;
    for (; i < n; ++i, s += 4, d += kTilePixelBytes)
        PutBgr(d, s[3], s[2], s[1]);
}

void Blit24To32(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* g = DisplayGammaTable();
    for (int i = 0; i < n; ++i, s += 3, d += kTilePixelBytes)
        PutBgr(d, g[s[2]], g[s[1]], g[s[0]]);
}

// The 24-bit twin of Blit32To32Identity. The vector routine answers 0 for rows under six pixels,
// which the scalar loop then converts in full.
void Blit24To32Identity(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    int i = 0;
#if defined(__x86_64__)
    if (HaveSsse3())
        i = SwapRgb24Ssse3(s, d, n);
#endif
    s += 3 * i;
    d += kTilePixelBytes * i;
    for (; i < n; ++i, s += 3, d += kTilePixelBytes)
        PutBgr(d, s[2], s[1], s[0]);
}

// Keeps the top five bits of each channel, red highest: (255, 255, 0) gives 0x7C00 | 0x03E0 =
// 0x7FE0. Inputs must lie in 0 to 255, since blue is shifted without a mask.
inline uint16_t Pack555(int r, int g, int b) { return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3)); }

// Writes the low byte first, one byte at a time, so the destination needs no 16-bit alignment.
inline void Put16(uint8_t* d, uint16_t v)
{
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
}

void Blit32To16(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, s += 4, d += 2)
        Put16(d, Pack555(s[1], s[2], s[3]));
}

void Blit24To16(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, s += 3, d += 2)
        Put16(d, Pack555(s[0], s[1], s[2]));
}

// These rows already hold screen pixels, so the count is turned into bytes and nothing is
// converted.
void Copy16(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    std::memcpy(d, s, static_cast<size_t>(n) * 2);
}

void Copy8(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    std::memcpy(d, s, static_cast<size_t>(n));
}

// Two pixels share a byte and an odd last one takes a byte of its own: five pixels copy three
// bytes.
void Copy4(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    std::memcpy(d, s, static_cast<size_t>(n + 1) / 2);
}

// Rounds up to whole bytes: nine pixels copy two, the second with one pixel in its top bit.
void Copy1(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    std::memcpy(d, s, static_cast<size_t>(n + 7) / 8);
}

// The whole byte is the index, marker included, so greyMap needs entries for marked levels in its
// upper half, 128 to 255.
void BlitMarkedGreyTo8(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* map = GetScreenMaps().greyMap;
    for (int i = 0; i < n; ++i)
        d[i] = map[s[i]];
}

// Plain grey is halved to the 7-bit level the map is indexed by: 200 looks up entry 100. The
// halving also keeps bit 7 clear, so a bright grey is not taken for a marked one.
void BlitGreyTo8(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* map = GetScreenMaps().greyMap;
    for (int i = 0; i < n; ++i)
        d[i] = map[s[i] >> 1];
}

void BlitGreyIndexTo8(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* map = GetScreenMaps().greyIndexMap;
    for (int i = 0; i < n; ++i)
        d[i] = map[s[i]];
}

// 1057 is 1024 + 32 + 1, so multiplying puts the same 5-bit level into all three channels: 255 / 8
// = 31, and 31 * 1057 = 0x7FFF, white.
void BlitGreyTo16(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, d += 2)
        Put16(d, static_cast<uint16_t>((s[i] / 8) * 1057));
}

void BlitMarkedGreyTo16(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, d += 2) {
        int v = s[i];
        // A marked pixel of the highest level (255) is shown yellow. Others drop the marker and
        // double the level back to grey: 228 is level 100, grey 200, 5-bit level 25.
        Put16(d, v == 255 ? Pack555(255, 255, 0) : static_cast<uint16_t>(((v & 127) * 2 / 8) * 1057));
    }
}

// The colours come from the context, not from the rows, so context.palette must be set before this
// runs.
void BlitIndexedTo16(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n)
{
    const auto& e = c.palette->entries;
    for (int i = 0; i < n; ++i, d += 2)
        Put16(d, Pack555(e[s[i]][0], e[s[i]][1], e[s[i]][2]));
}

void BlitGreyTo32(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* g = DisplayGammaTable();
    for (int i = 0; i < n; ++i, d += kTilePixelBytes)
        PutBgr(d, g[s[i]], g[s[i]], g[s[i]]);
}

// Expands 1-bit pixels, most significant bit first, to Depth bits. On 8-bit screens black and
// white are the grey map's entries for the lowest and highest level, 0 and 127.
template <int Depth> void BlitBitsTo(const ConverterContext&, const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* map = GetScreenMaps().greyMap;
    for (int i = 0; i < n; ++i) {
        // Pixel 10 is in byte 10 >> 3 = 1, at bit 7 - 2 = 5.
        bool on = (s[i >> 3] >> (7 - (i & 7))) & 1;
        if constexpr (Depth == 8) {
            d[i] = on ? map[127] : map[0];
        } else if constexpr (Depth == 16) {
            Put16(d + 2 * i, on ? 0x7FFF : 0);
        } else {
            const uint8_t v = on ? 255 : 0;
            PutBgr(d + kTilePixelBytes * i, v, v, v);
        }
    }
}

// ---- Row converters -----------------------------------------------------------

constexpr uint8_t kMonoThresholds[16] = {8, 68, 23, 83, 98, 38, 113, 53, 30, 90, 15, 75, 120, 60, 105, 45};

// Ordered 4 x 4 dither of RGB pixels (`step` bytes apart, red first) to
// device indices. Greys (r = g = b) are never dithered: they take the grey
// map entry of their 7-bit level.
void DitherRgbTo8(const ConverterContext& c, const uint8_t* rgb, uint8_t* d, int n, int step, int ditherRow,
                  int ditherColumn)
{
    // Both screen kinds treat greys apart from colours, but this map serves the palette screen;
    // the 16-colour branch below looks its greys up elsewhere.
    const uint8_t* grey = GetScreenMaps().greyMap;
    if (!IsSixteenColorScreen()) {
        // The kernel's cube index from the three parts of the pixel's
        // matrix cell.
        const uint8_t(*const cells)[3][256] = c.cubeParts + (ditherRow & 3) * 4;
        // The phase comes from the caller's row and column and repeats after four, so a row drawn
        // in pieces joins up if each piece passes its own starting column.
        for (int i = 0; i < n; ++i, rgb += step) {
            const uint8_t r = rgb[0], g = rgb[1], b = rgb[2];
            if (r == g && g == b) {
                d[i] = grey[r >> 1];
            } else {
                const uint8_t(&parts)[3][256] = cells[(ditherColumn + i) & 3];
                // The parts already hold the dithered level times the channel's weight. On a
                // six-level screen levels 2, 1 and 0 give 72 + 6 + 0 = 78, which cubeRemap turns
                // into a device index.
                d[i] = c.cubeRemap[static_cast<uint8_t>(parts[0][r] + parts[1][g] + parts[2][b])];
            }
        }
        return;
    }
    const int levels = GetScreenMaps().levels;
    // The kernel takes its width and phase from this shared state rather than from arguments, so
    // the state is saved, set for this row and put back for its other users.
    DitherState saved = g_ditherState;
    g_ditherState.width = static_cast<int16_t>(n);
    g_ditherState.rowCounter = ditherRow;
    g_ditherState.columnPhase = ditherColumn;
    OrderedRowToCube(rgb, d, c.levelTable, levels == 6 ? kSixLevelCubeFlags : kFiveLevelCubeFlags, step);
    g_ditherState = saved;
    // The 16-colour screen's grey map is no map of colours: its greys take
    // the four grey levels of the colour table instead.
    const uint8_t* m = kCubeDitherMatrix + (ditherRow & 3) * 4;
    const uint8_t* map = GetScreenMaps().sixteenColorMap;
    // Second pass over the same pixels: d now holds cube indices, and each is replaced in place.
    // The source is read again here, so d must not overlap it.
    for (int i = 0; i < n; ++i, rgb += step) {
        if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
            // The high nibble is the level and the low one the remainder to dither. Grey 200 is
            // level 100, entry 38 = 0x26: level 2, raised to 3 in the matrix cells of 6 or less.
            int e = c.sixteenTable[rgb[0] >> 1];
            d[i] = map[((e >> 4) + ((e & 15) >= m[(ditherColumn + i) & 3] ? 1 : 0)) & 15];
        } else {
            d[i] = c.cubeRemap[d[i]];
        }
    }
}

// The first pixel goes into the high nibble: indices 3 and 12 give 0x3C. An odd last pixel leaves
// the low nibble 0. Bits above the fourth are dropped from both.
void PackNibbles(const uint8_t* indices, uint8_t* d, int n)
{
    for (int i = 0; i + 1 < n; i += 2)
        *d++ = static_cast<uint8_t>((indices[i] << 4) | (indices[i + 1] & 15));
    if (n & 1)
        *d = static_cast<uint8_t>(indices[n - 1] << 4);
}

void Rgb24To8(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    DitherRgbTo8(c, s, d, n, 3, row, col);
}

void Rgb32To8(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    // Starts at s + 1 to pass the mask byte, so that red comes first as DitherRgbTo8 expects.
    DitherRgbTo8(c, s + 1, d, n, 4, row, col);
}

void Rgb24To16Colors(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    // The dither makes one byte a pixel, twice what the destination row holds, so it goes to the
    // scratch buffer and is packed from there.
    DitherRgbTo8(c, s, c.scratch, n, 3, row, col);
    PackNibbles(c.scratch, d, n);
}

void Rgb32To16Colors(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    DitherRgbTo8(c, s + 1, c.scratch, n, 4, row, col);
    PackNibbles(c.scratch, d, n);
}

// Palette entries as 32-bit pixels (inside the mask).
void PaletteTo32(const ImagePalette& palette, const uint8_t* s, uint8_t* d, int n)
{
    const auto& e = palette.entries;
    for (int i = 0; i < n; ++i, d += 4) {
        // 255 means inside the mask; a 0 here would make ToMarkedGrey32 set the marker on the
        // pixel.
        d[0] = 255;
        d[1] = e[s[i]][0];
        d[2] = e[s[i]][1];
        d[3] = e[s[i]][2];
    }
}

// Undoes the halving, so level 100 becomes grey 200, and shows 255 as yellow like the 16-bit
// converter. The 32-bit blit converters that follow ignore the mask byte, so its 0 has no effect
// there.
void MarkedGreyTo32(const ConverterContext&, const uint8_t* s, uint8_t* d, int n, int, int)
{
    for (int i = 0; i < n; ++i, d += 4) {
        d[0] = 0;
        if (s[i] == 255) {
            d[1] = d[2] = 255;
            d[3] = 0;
        } else {
            d[1] = d[2] = d[3] = static_cast<uint8_t>((s[i] & 127) * 2);
        }
    }
}

void IndexedTo32(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int, int)
{
    PaletteTo32(*c.palette, s, d, n);
}

// Grey levels of 32-bit (marker where the mask byte is 0) or 24-bit pixels.
void ToMarkedGrey32(const uint8_t* s, uint8_t* d, int n)
{
    // The weights add up to 256, so a shift by 8 would give the grey and 9 gives its 7-bit level:
    // white is 65280 >> 9 = 127. That leaves bit 7 free for the marker. Pixel i is read before
    // byte i is written, which lets callers convert in place.
    for (int i = 0; i < n; ++i, s += 4)
        d[i] = static_cast<uint8_t>(((77 * s[1] + 150 * s[2] + 29 * s[3]) >> 9) | (s[0] == 0 ? 0x80 : 0));
}

// The same weights without a mask byte to read, so bit 7 stays clear and these pixels are not
// inverted later.
void ToMarkedGrey24(const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, s += 3)
        d[i] = static_cast<uint8_t>((77 * s[0] + 150 * s[1] + 29 * s[2]) >> 9);
}

// Makes one bit a pixel from marked-grey levels; the other monochrome converters bring their rows
// into that form and end here.
void DitherToMonochrome(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    const uint8_t* m = kMonoThresholds + (row & 3) * 4;
    const bool markerView = c.markerView;
    uint8_t byte = 0;
    int bit = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t v = s[i];
        // The thresholds run from 8 to 120, so level 0 stays black and 127 white throughout. Level
        // 60 exceeds seven of the sixteen, so seven pixels in each 4 x 4 cell turn white.
        int on = m[(col + i) & 3] < (v & 127) ? 1 : 0;
        // Marked pixels are shown inverted, after the threshold test, so their dither pattern is
        // the negative of the unmarked one.
        if (markerView && (v & 0x80))
            on ^= 1;
        byte = static_cast<uint8_t>(byte | (on << (7 - bit)));
        if (++bit == 8) {
            *d++ = byte;
            byte = 0;
            bit = 0;
        }
    }
    // A width that is no multiple of eight leaves a part byte, written with its unused low bits 0.
    if (bit)
        *d = byte;
}

// Halving gives the 7-bit level and clears bit 7, so a grey of 128 or more is not inverted as
// marked.
void GreyToMonochrome(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    uint8_t* levels = c.scratch;
    for (int i = 0; i < n; ++i)
        levels[i] = s[i] >> 1;
    DitherToMonochrome(c, levels, d, n, row, col);
}

void IndexedToMonochrome(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    PaletteTo32(*c.palette, s, c.scratch, n);
    ToMarkedGrey32(c.scratch, c.scratch, n); // in place: pixel i reads bytes 4i.., writes byte i
    DitherToMonochrome(c, c.scratch, d, n, row, col);
}

// Pixels outside the mask (mask byte 0) get the marker here and so come out inverted when
// markerView is set.
void Rgb32ToMonochrome(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    ToMarkedGrey32(s, c.scratch, n);
    DitherToMonochrome(c, c.scratch, d, n, row, col);
}

void Rgb24ToMonochrome(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    ToMarkedGrey24(s, c.scratch, n);
    DitherToMonochrome(c, c.scratch, d, n, row, col);
}

void ConvertMarkedGreyTo16Colours(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    const uint8_t* m = kCubeDitherMatrix + (row & 3) * 4;
    const uint8_t* map = GetScreenMaps().sixteenColorMap;
    const bool markerView = c.markerView;
    const uint8_t* table = c.sixteenTable;
    uint8_t* indices = c.scratch;
    for (int i = 0; i < n; ++i) {
        uint8_t v = s[i];
        // With markerView the marked half of the table (128 to 255) is used, which has a flatter
        // scale; otherwise the marker is stripped and marked pixels look like the rest.
        int e = table[markerView ? v : (v & 127)];
        int level = (e >> 4) + ((e & 15) >= m[(col + i) & 3] ? 1 : 0);
        // Moves marked pixels to the map entries from 4 on. Value 228 has entry 17 = 0x11, level 1
        // with remainder 1, so it takes map entry 5, or 6 where the matrix cell is 1 or less.
        if (markerView && (v & 0x80))
            level += 4;
        indices[i] = map[level & 15];
    }
    PackNibbles(indices, d, n);
}

void GreyTo16Colours(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    // Plain grey values become levels without the marker first.
    uint8_t* levels = c.scratch + n;
    for (int i = 0; i < n; ++i)
        levels[i] = s[i] >> 1;
    ConvertMarkedGreyTo16Colours(c, levels, d, n, row, col);
}

void IndexedTo16Colours(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    // The pixels lie behind the first n bytes, which receive the indices. DitherRgbTo8 reads its
    // source twice on this screen, so indices written over the pixels would spoil the second pass.
    uint8_t* pixels = c.scratch + n;
    PaletteTo32(*c.palette, s, pixels, n);
    DitherRgbTo8(c, pixels + 1, c.scratch, n, 4, row, col);
    PackNibbles(c.scratch, d, n);
}

void MarkedGreyTo8(const ConverterContext&, const uint8_t* s, uint8_t* d, int n, int, int)
{
    const ScreenMaps& maps = GetScreenMaps();
    // The preview palette has 16 greys from cube index 216 on, just after the 6 x 6 x 6 cube, and
    // 16 marked shades from 232. Value 228 is marked, level 100, so 232 + (100 >> 3) = 244.
    if (GetScreenPaletteKind() == kPaletteKindPreview) {
        for (int i = 0; i < n; ++i)
            d[i] = maps.cubeMap[((s[i] & 0x80) ? 232 : 216) + ((s[i] & 127) >> 3)];
        return;
    }
    for (int i = 0; i < n; ++i)
        d[i] = maps.greyMap[s[i]];
}

void IndexedTo8(const ConverterContext& c, const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    // When the realised preview palette carries this palette's tag, indices translate one to one
    // without dithering. Any other palette is expanded to RGB and dithered into the cube.
    if (GetScreenPaletteKind() == kPaletteKindPreview && c.palette->tag == GetScreenPaletteTag()) {
        BlitGreyIndexTo8(c, s, d, n);
        return;
    }
    uint8_t* pixels = c.scratch;
    PaletteTo32(*c.palette, s, pixels, n);
    DitherRgbTo8(c, pixels + 1, d, n, 4, row, col);
}

} // namespace

// ---- Choice of converters -------------------------------------------------------

BlitConverter ChooseBlitConverter(const DisplayRows& rows, int screen, bool converting)
{
    // Rows that need dithering must have passed through the row converter first; combinations not
    // listed fall through to the 1-bit copy at the end.
    const int depth = rows.depth;
    if (screen == 32) {
        bool identity = DisplayGammaIsIdentity();
        if (depth == 32)
            return identity ? Blit32To32Identity : Blit32To32;
        if (depth == 24)
            return identity ? Blit24To32Identity : Blit24To32;
        if (depth == 8)
            return BlitGreyTo32;
        if (depth == 1)
            return BlitBitsTo<32>;
    } else if (screen == 16) {
        if (depth == 32)
            return Blit32To16;
        if (depth == 24)
            return Blit24To16;
        if (depth == 16)
            return Copy16;
        if (depth == 8)
            return rows.palette ? BlitIndexedTo16 : rows.markedGrey == 1 ? BlitMarkedGreyTo16 : BlitGreyTo16;
        if (depth == 1)
            return BlitBitsTo<16>;
    } else if (screen == 8) {
        if (depth == 8) {
            // Tested before `converting`, so a converted chunk must come with markedGrey 0, or its
            // device indices would go through the grey map a second time.
            if (rows.markedGrey == 1)
                return BlitMarkedGreyTo8;
            // Plain grey straight from the image still needs the grey map; converted rows already
            // hold device indices and are copied.
            return rows.palette == nullptr && !converting ? BlitGreyTo8 : Copy8;
        }
        if (depth == 1)
            return BlitBitsTo<8>;
    } else if (screen == 4 && depth == 4) {
        return Copy4;
    }
    return Copy1;
}

RowConverter ChooseRowConverter(const DisplayRows& rows, int screen)
{
    const int depth = rows.depth;
    const bool marked = rows.markedGrey == 1;
    const bool indexed = rows.palette != nullptr;
    if (depth == 8) {
        if (screen == 32)
            return marked ? MarkedGreyTo32 : IndexedTo32;
        if (screen == 4)
            return marked ? ConvertMarkedGreyTo16Colours : indexed ? IndexedTo16Colours : GreyTo16Colours;
        if (screen == 1)
            return marked ? DitherToMonochrome : indexed ? IndexedToMonochrome : GreyToMonochrome;
        if (screen == 8)
            return marked ? MarkedGreyTo8 : IndexedTo8;
    } else if (depth == 32 || depth == 24) {
        if (screen == 8)
            return depth == 32 ? Rgb32To8 : Rgb24To8;
        if (screen == 4)
            return depth == 32 ? Rgb32To16Colors : Rgb24To16Colors;
        if (screen == 1)
            return depth == 32 ? Rgb32ToMonochrome : Rgb24ToMonochrome;
    }
    // Reached for 16-bit screens and for 1-bit and 16-bit rows, which the blit converter handles
    // alone.
    return nullptr;
}

// ---- Tables ---------------------------------------------------------------------

void BuildLevelTable(ConverterContext& c, int levels)
{
    // The starting value 0 matches no real level count, so the first call builds the tables.
    if (c.levelTableLevels == levels)
        return;
    // The divisors make 255 land exactly on the top level with remainder 0: 65280 / 809 = 80 =
    // 0x50, level 5 of a six-level screen.
    int divisor = levels == 2 ? 3855 : levels == 4 ? 1337 : levels == 5 ? 1008 : 809;
    for (int v = 0; v < 256; ++v)
        c.levelTable[v] = static_cast<uint8_t>(v * 256 / divisor);
    // The weights of the kernel's addressing: 6 x 6 x 6 on a six-level
    // screen, 5 x 5 x 5 otherwise.
    const int weights[3] = {levels == 6 ? 36 : 25, levels == 6 ? 6 : 5, 1};
    for (int cell = 0; cell < 16; ++cell)
        for (int v = 0; v < 256; ++v) {
            // Applies the dither in advance. For six levels value 100 has entry 31 = 0x1F: level
            // 1, raised to 2 in cells of 15 or less, where its red part is 2 * 36 = 72.
            const int e = c.levelTable[v];
            const int level = (e >> 4) + ((e & 15) >= kCubeDitherMatrix[cell] ? 1 : 0);
            for (int channel = 0; channel < 3; ++channel)
                c.cubeParts[cell][channel][v] = static_cast<uint8_t>(weights[channel] * level);
        }
    c.levelTableLevels = levels;
}

// Has no check for an earlier build, because cubeMap can change with the palette while the level
// count stays the same.
void BuildCubeRemap(ConverterContext& c, int levels)
{
    const ScreenMaps& maps = GetScreenMaps();
    if (levels == 6 || levels == 5) {
        std::memcpy(c.cubeRemap, maps.cubeMap, 256);
        return;
    }
    // With two levels the kernel still addresses by 25, 5 and 1 while cubeMap is packed by 4, 2
    // and 1: red and blue on is index 26 and takes cubeMap[5]. Indices outside the eight corners
    // stay 0.
    std::memset(c.cubeRemap, 0, sizeof c.cubeRemap);
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b)
                c.cubeRemap[25 * r + 5 * g + b] = maps.cubeMap[4 * r + 2 * g + b];
}

// Builds level and remainder nibbles for unmarked values below 128 and marked ones above. The kind
// starts at -1, so the first call builds, and later ones do so when the screen kind changes.
void BuildSixteenColorTable(ConverterContext& c)
{
    int kind = IsSixteenColorScreen() ? 1 : 0;
    if (c.sixteenTableKind == kind)
        return;
    for (int v = 0; v < 256; ++v) {
        // On the 16-colour screen level 127 gives 32512 / 668 = 48 = 0x30, level 3, so the
        // unmarked greys spread over four levels.
        if (v < 128)
            c.sixteenTable[v] = static_cast<uint8_t>(v * 256 / (kind ? 668 : 289));
        else
            c.sixteenTable[v] = static_cast<uint8_t>((v - 128) * 256 / (kind ? 1927 : 992) + 4);
    }
    c.sixteenTableKind = kind;
}
