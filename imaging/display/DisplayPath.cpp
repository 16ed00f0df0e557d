// The display path: row converters to the screen's format and the tile blit.
#include "imaging/display/DisplayPath.h"

#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "imaging/convert/DitherStages.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/display/ScreenPalettes.h"
#include "platform/win/User.h"

namespace {

// ---- Blit state (made once at start-up) -------------------------------------

using BlitConverter = void (*)(const uint8_t* source, uint8_t* destination, int count);

struct TileHeader {
    BITMAPINFOHEADER header;
    RGBQUAD colors[16];
};

struct BlitState {
    bool ready = false;
    int screenDepth = 32;
    int tileRowBytes = kDisplayTileSize * 4;
    bool dibTiles = true; // 32-bit and 16-colour screens: SetDIBitsToDevice from a bottom-up buffer
    HDC memoryDc = nullptr;
    HBITMAP tileBitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    TileHeader dib{};
    uint8_t* tile = nullptr;
    BlitConverter converter = nullptr;
    int rowDepth = 0;
    bool releaseDc = false;
    int32_t tileCount = 0;
};

BlitState g_blit;

// The 16-colour screen's colour table (blue, green, red, 0).
constexpr RGBQUAD kSixteenColors[16] = {
    {0, 0, 0, 0},       {255, 255, 255, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},
    {255, 255, 255, 0}, {128, 128, 128, 0}, {192, 192, 192, 0}, {0, 0, 0, 0},
    {0, 0, 0, 0},       {0, 0, 0, 0},       {0, 0, 0, 0},       {0, 0, 0, 0},
};

// Context the converters read (set by BeginImageDisplay and BeginBlit).
const ImagePalette* g_rowPalette = nullptr;
bool g_markerView = false;
uint8_t g_cubeRemap[256]; // cube index of the dither kernel -> device index
uint8_t g_levelTable[256];
int g_levelTableLevels = 0;
uint8_t* g_scratch = nullptr; // one slice of 4-byte pixels
uint8_t g_sixteenTable[256];
int g_sixteenTableKind = -1; // 1 built for the 16-colour screen, 0 for others

// ---- Blit converters ----------------------------------------------------------

// On 32-bit screens the tiles go out as 32-bit DIB rows (blue, green, red,
// 0), the screen's own layout, so the device copies them without another
// conversion.
constexpr int kTilePixelBytes = 4;

#if defined(__x86_64__)
// Four pixels at a time: red, green, blue to blue, green, red, 0 with one
// byte shuffle. The 16-byte loads read one pixel ahead, so the loop stops
// while that pixel still lies in the row.
__attribute__((target("ssse3"))) int SwapRgb24Ssse3(const uint8_t* s, uint8_t* d, int n)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    int i = 0;
    for (; 3 * i + 16 <= 3 * n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_shuffle_epi8(v, order));
    }
    return i;
}

// Four pixels of mask, red, green, blue to blue, green, red, 0.
__attribute__((target("ssse3"))) int SwapRgb32Ssse3(const uint8_t* s, uint8_t* d, int n)
{
    const __m128i order = _mm_setr_epi8(3, 2, 1, -1, 7, 6, 5, -1, 11, 10, 9, -1, 15, 14, 13, -1);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_shuffle_epi8(v, order));
    }
    return i;
}

bool HaveSsse3()
{
    static const bool have = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return have;
}
#endif

inline void PutBgr(uint8_t* d, uint8_t b, uint8_t g, uint8_t r)
{
    d[0] = b;
    d[1] = g;
    d[2] = r;
    d[3] = 0;
}

void Blit32To32(const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* g = DisplayGammaTable();
    for (int i = 0; i < n; ++i, s += 4, d += kTilePixelBytes)
        PutBgr(d, g[s[3]], g[s[2]], g[s[1]]);
}

void Blit32To32Identity(const uint8_t* s, uint8_t* d, int n)
{
    int i = 0;
#if defined(__x86_64__)
    if (HaveSsse3())
        i = SwapRgb32Ssse3(s, d, n);
#endif
    s += 4 * i;
    d += kTilePixelBytes * i;
    for (; i < n; ++i, s += 4, d += kTilePixelBytes)
        PutBgr(d, s[3], s[2], s[1]);
}

void Blit24To32(const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* g = DisplayGammaTable();
    for (int i = 0; i < n; ++i, s += 3, d += kTilePixelBytes)
        PutBgr(d, g[s[2]], g[s[1]], g[s[0]]);
}

void Blit24To32Identity(const uint8_t* s, uint8_t* d, int n)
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

inline uint16_t Pack555(int r, int g, int b) { return static_cast<uint16_t>(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3)); }

inline void Put16(uint8_t* d, uint16_t v)
{
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
}

void Blit32To16(const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, s += 4, d += 2)
        Put16(d, Pack555(s[1], s[2], s[3]));
}

void Blit24To16(const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, s += 3, d += 2)
        Put16(d, Pack555(s[0], s[1], s[2]));
}

void Copy16(const uint8_t* s, uint8_t* d, int n) { std::memcpy(d, s, static_cast<size_t>(n) * 2); }
void Copy8(const uint8_t* s, uint8_t* d, int n) { std::memcpy(d, s, static_cast<size_t>(n)); }
void Copy4(const uint8_t* s, uint8_t* d, int n) { std::memcpy(d, s, static_cast<size_t>(n + 1) / 2); }
void Copy1(const uint8_t* s, uint8_t* d, int n) { std::memcpy(d, s, static_cast<size_t>(n + 7) / 8); }

void BlitMarkedGreyTo8(const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* map = GetScreenMaps().greyMap;
    for (int i = 0; i < n; ++i)
        d[i] = map[s[i]];
}

void BlitGreyTo8(const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* map = GetScreenMaps().greyMap;
    for (int i = 0; i < n; ++i)
        d[i] = map[s[i] >> 1];
}

void BlitGreyIndexTo8(const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* map = GetScreenMaps().greyIndexMap;
    for (int i = 0; i < n; ++i)
        d[i] = map[s[i]];
}

void BlitGreyTo16(const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, d += 2)
        Put16(d, static_cast<uint16_t>((s[i] / 8) * 1057));
}

void BlitMarkedGreyTo16(const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, d += 2) {
        int v = s[i];
        Put16(d, v == 255 ? Pack555(255, 255, 0) : static_cast<uint16_t>(((v & 127) * 2 / 8) * 1057));
    }
}

void BlitIndexedTo16(const uint8_t* s, uint8_t* d, int n)
{
    const auto& e = g_rowPalette->entries;
    for (int i = 0; i < n; ++i, d += 2)
        Put16(d, Pack555(e[s[i]][0], e[s[i]][1], e[s[i]][2]));
}

void BlitGreyTo32(const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* g = DisplayGammaTable();
    for (int i = 0; i < n; ++i, d += kTilePixelBytes)
        PutBgr(d, g[s[i]], g[s[i]], g[s[i]]);
}

template <int Depth> void BlitBitsTo(const uint8_t* s, uint8_t* d, int n)
{
    const uint8_t* map = GetScreenMaps().greyMap;
    for (int i = 0; i < n; ++i) {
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

using RowConverter = void (*)(const uint8_t* source, uint8_t* destination, int count, int ditherRow, int ditherColumn);

constexpr uint8_t kMonoThresholds[16] = {8, 68, 23, 83, 98, 38, 113, 53, 30, 90, 15, 75, 120, 60, 105, 45};

void BuildLevelTable(int levels)
{
    if (g_levelTableLevels == levels)
        return;
    int divisor = levels == 2 ? 3855 : levels == 4 ? 1337 : levels == 5 ? 1008 : 809;
    for (int v = 0; v < 256; ++v)
        g_levelTable[v] = static_cast<uint8_t>(v * 256 / divisor);
    g_levelTableLevels = levels;
}

// The cube index the ordered kernel produces (5- or 6-level addressing)
// translated to a device index.
void BuildCubeRemap(int levels)
{
    const ScreenMaps& maps = GetScreenMaps();
    if (levels == 6 || levels == 5) {
        std::memcpy(g_cubeRemap, maps.cubeMap, 256);
        return;
    }
    std::memset(g_cubeRemap, 0, sizeof g_cubeRemap);
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b)
                g_cubeRemap[25 * r + 5 * g + b] = maps.cubeMap[4 * r + 2 * g + b];
}

// Ordered 4 x 4 dither of RGB pixels (`step` bytes apart, red first) to
// device indices. Greys (r = g = b) are never dithered: they take the grey
// map entry of their 7-bit level.
void DitherRgbTo8(const uint8_t* rgb, uint8_t* d, int n, int step, int ditherRow, int ditherColumn)
{
    const int levels = GetScreenMaps().levels;
    DitherState saved = g_ditherState;
    g_ditherState.width = static_cast<int16_t>(n);
    g_ditherState.rowCounter = ditherRow;
    g_ditherState.columnPhase = ditherColumn;
    OrderedRowToCube(rgb, d, g_levelTable, levels == 6 ? kSixLevelCubeFlags : kFiveLevelCubeFlags, step);
    g_ditherState = saved;
    const uint8_t* grey = GetScreenMaps().greyMap;
    if (IsSixteenColorScreen()) {
        // The 16-colour screen's grey map is no map of colours: its greys
        // take the four grey levels of the colour table instead.
        const uint8_t* m = kCubeDitherMatrix + (ditherRow & 3) * 4;
        const uint8_t* map = GetScreenMaps().sixteenColorMap;
        for (int i = 0; i < n; ++i, rgb += step) {
            if (rgb[0] == rgb[1] && rgb[1] == rgb[2]) {
                int e = g_sixteenTable[rgb[0] >> 1];
                d[i] = map[((e >> 4) + ((e & 15) >= m[(ditherColumn + i) & 3] ? 1 : 0)) & 15];
            } else {
                d[i] = g_cubeRemap[d[i]];
            }
        }
        return;
    }
    for (int i = 0; i < n; ++i, rgb += step) {
        if (rgb[0] == rgb[1] && rgb[1] == rgb[2])
            d[i] = grey[rgb[0] >> 1];
        else
            d[i] = g_cubeRemap[d[i]];
    }
}

void PackNibbles(const uint8_t* indices, uint8_t* d, int n)
{
    for (int i = 0; i + 1 < n; i += 2)
        *d++ = static_cast<uint8_t>((indices[i] << 4) | (indices[i + 1] & 15));
    if (n & 1)
        *d = static_cast<uint8_t>(indices[n - 1] << 4);
}

void Rgb24To8(const uint8_t* s, uint8_t* d, int n, int row, int col) { DitherRgbTo8(s, d, n, 3, row, col); }
void Rgb32To8(const uint8_t* s, uint8_t* d, int n, int row, int col) { DitherRgbTo8(s + 1, d, n, 4, row, col); }

void Rgb24To16Colors(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    DitherRgbTo8(s, g_scratch, n, 3, row, col);
    PackNibbles(g_scratch, d, n);
}

void Rgb32To16Colors(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    DitherRgbTo8(s + 1, g_scratch, n, 4, row, col);
    PackNibbles(g_scratch, d, n);
}

// Palette entries as 32-bit pixels (inside the mask).
void PaletteTo32(const uint8_t* s, uint8_t* d, int n)
{
    const auto& e = g_rowPalette->entries;
    for (int i = 0; i < n; ++i, d += 4) {
        d[0] = 255;
        d[1] = e[s[i]][0];
        d[2] = e[s[i]][1];
        d[3] = e[s[i]][2];
    }
}

void MarkedGreyTo32(const uint8_t* s, uint8_t* d, int n, int, int)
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

void IndexedTo32(const uint8_t* s, uint8_t* d, int n, int, int) { PaletteTo32(s, d, n); }

// Grey levels of 32-bit (marker where the mask byte is 0) or 24-bit pixels.
void ToMarkedGrey32(const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, s += 4)
        d[i] = static_cast<uint8_t>(((77 * s[1] + 150 * s[2] + 29 * s[3]) >> 9) | (s[0] == 0 ? 0x80 : 0));
}

void ToMarkedGrey24(const uint8_t* s, uint8_t* d, int n)
{
    for (int i = 0; i < n; ++i, s += 3)
        d[i] = static_cast<uint8_t>((77 * s[0] + 150 * s[1] + 29 * s[2]) >> 9);
}

void DitherToMonochrome(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    const uint8_t* m = kMonoThresholds + (row & 3) * 4;
    const bool markerView = g_markerView;
    uint8_t byte = 0;
    int bit = 0;
    for (int i = 0; i < n; ++i) {
        uint8_t v = s[i];
        int on = m[(col + i) & 3] < (v & 127) ? 1 : 0;
        if (markerView && (v & 0x80))
            on ^= 1;
        byte = static_cast<uint8_t>(byte | (on << (7 - bit)));
        if (++bit == 8) {
            *d++ = byte;
            byte = 0;
            bit = 0;
        }
    }
    if (bit)
        *d = byte;
}

void GreyToMonochrome(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    for (int i = 0; i < n; ++i)
        g_scratch[i] = s[i] >> 1;
    DitherToMonochrome(g_scratch, d, n, row, col);
}

void IndexedToMonochrome(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    PaletteTo32(s, g_scratch, n);
    ToMarkedGrey32(g_scratch, g_scratch, n); // in place: pixel i reads bytes 4i.., writes byte i
    DitherToMonochrome(g_scratch, d, n, row, col);
}

void Rgb32ToMonochrome(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    ToMarkedGrey32(s, g_scratch, n);
    DitherToMonochrome(g_scratch, d, n, row, col);
}

void Rgb24ToMonochrome(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    ToMarkedGrey24(s, g_scratch, n);
    DitherToMonochrome(g_scratch, d, n, row, col);
}


void BuildSixteenColorTable()
{
    int kind = IsSixteenColorScreen() ? 1 : 0;
    if (g_sixteenTableKind == kind)
        return;
    for (int v = 0; v < 256; ++v) {
        if (v < 128)
            g_sixteenTable[v] = static_cast<uint8_t>(v * 256 / (kind ? 668 : 289));
        else
            g_sixteenTable[v] = static_cast<uint8_t>((v - 128) * 256 / (kind ? 1927 : 992) + 4);
    }
    g_sixteenTableKind = kind;
}

void ConvertMarkedGreyTo16Colours(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    const uint8_t* m = kCubeDitherMatrix + (row & 3) * 4;
    const uint8_t* map = GetScreenMaps().sixteenColorMap;
    const bool markerView = g_markerView;
    for (int i = 0; i < n; ++i) {
        uint8_t v = s[i];
        int e = g_sixteenTable[markerView ? v : (v & 127)];
        int level = (e >> 4) + ((e & 15) >= m[(col + i) & 3] ? 1 : 0);
        if (markerView && (v & 0x80))
            level += 4;
        g_scratch[i] = map[level & 15];
    }
    PackNibbles(g_scratch, d, n);
}

void GreyTo16Colours(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    // Plain grey values become levels without the marker first.
    uint8_t* levels = g_scratch + n;
    for (int i = 0; i < n; ++i)
        levels[i] = s[i] >> 1;
    ConvertMarkedGreyTo16Colours(levels, d, n, row, col);
}

void IndexedTo16Colours(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    uint8_t* pixels = g_scratch + n;
    PaletteTo32(s, pixels, n);
    DitherRgbTo8(pixels + 1, g_scratch, n, 4, row, col);
    PackNibbles(g_scratch, d, n);
}

void MarkedGreyTo8(const uint8_t* s, uint8_t* d, int n, int, int)
{
    const ScreenMaps& maps = GetScreenMaps();
    if (GetScreenPaletteKind() == kPaletteKindPreview) {
        for (int i = 0; i < n; ++i)
            d[i] = maps.cubeMap[((s[i] & 0x80) ? 232 : 216) + ((s[i] & 127) >> 3)];
        return;
    }
    for (int i = 0; i < n; ++i)
        d[i] = maps.greyMap[s[i]];
}

void IndexedTo8(const uint8_t* s, uint8_t* d, int n, int row, int col)
{
    if (GetScreenPaletteKind() == kPaletteKindPreview && g_rowPalette->tag == GetScreenPaletteTag()) {
        BlitGreyIndexTo8(s, d, n);
        return;
    }
    uint8_t* pixels = g_scratch;
    PaletteTo32(s, pixels, n);
    DitherRgbTo8(pixels + 1, d, n, 4, row, col);
}

// ---- Display state --------------------------------------------------------------

struct DisplayState {
    bool converting = false;
    DisplayRows screen;
    RowConverter converter = nullptr;
    uint8_t* chunk = nullptr;
    int32_t chunkBytes = 0;
    int sliceWidth = 0; // columns converted at a time (the whole row unless it overflows the chunk)
    int rowsPerChunk = 0;
    int sourceDepth = 0;
    std::unique_ptr<uint8_t[]> scratch;
};

DisplayState g_display;

int32_t ScreenRowBytes(int width, int depth)
{
    int32_t bytes = (static_cast<int32_t>(width) * depth + 7) / 8;
    return bytes + (bytes & 1);
}

// ---- Blit core ----------------------------------------------------------------

BlitConverter ChooseBlitConverter(const DisplayRows& rows, int screen)
{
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
            if (rows.markedGrey == 1)
                return BlitMarkedGreyTo8;
            if (rows.markedGrey == 2)
                return BlitGreyIndexTo8;
            return rows.palette == nullptr && !g_display.converting ? BlitGreyTo8 : Copy8;
        }
        if (depth == 1)
            return BlitBitsTo<8>;
    } else if (screen == 4 && depth == 4) {
        return Copy4;
    }
    return Copy1;
}

void BeginBlit(ImageWindowRecord* window, const DisplayRows& rows, int erase)
{
    BlitState& b = g_blit;
    b.releaseDc = false;
    if (!window->dc) {
        window->dc = GetDC(window->window);
        b.releaseDc = true;
    }
    if (GetScreenDepth() == 8) {
        if (GetScreenPaletteKind() < 0)
            SelectScreenPaletteForImage(window);
        RealizeEnginePalette(window);
    }
    if (erase && window->dc) {
        RECT r{window->clientRect.left, window->clientRect.top, window->clientRect.right, window->clientRect.bottom};
        FillRect(window->dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    b.converter = ChooseBlitConverter(rows, b.screenDepth);
    b.rowDepth = rows.depth;
    // 1-bit rows on the 16-colour screen go out as a 1-bit DIB.
    b.tileRowBytes = b.screenDepth == 32 ? kDisplayTileSize * kTilePixelBytes
                                         : kDisplayTileSize * (b.screenDepth == 4 && rows.depth == 1 ? 1 : b.screenDepth) / 8;
    if (b.screenDepth == 4) {
        b.dib.colors[11] = RGBQUAD{0, 0, 0, 0};
        uint32_t c = window->color;
        b.dib.colors[12] = RGBQUAD{static_cast<BYTE>((c >> 16) & 0xFF ? 255 : 0),
                                   static_cast<BYTE>((c >> 8) & 0xFF ? 255 : 0), static_cast<BYTE>(c & 0xFF ? 255 : 0), 0};
    }
}

void BlitRows(ImageWindowRecord* window, const DisplayRows& rows, int x, int y)
{
    BlitState& b = g_blit;
    HDC dc = window->dc;
    if (!b.ready || !dc || !rows.pixels)
        return;
    const int width = rows.width, height = rows.rows, depth = rows.depth;
    const int32_t rowBytes = rows.rowBytes;
    const int tileRowBytes = b.tileRowBytes;
    const BlitConverter convert = b.converter;
    if (b.dibTiles) {
        b.dib.header.biBitCount = static_cast<WORD>(b.screenDepth == 32 ? kTilePixelBytes * 8 : (depth == 1 ? 1 : 4));
        b.dib.header.biClrUsed = 0;
    }
    for (int y0 = 0; y0 < height; y0 += kDisplayTileSize) {
        const int bandRows = height - y0 < kDisplayTileSize ? height - y0 : kDisplayTileSize;
        const uint8_t* bandSource = rows.pixels + static_cast<intptr_t>(y0) * rowBytes;
        for (int x0 = 0; x0 < width; x0 += kDisplayTileSize) {
            const int run = width - x0 < kDisplayTileSize ? width - x0 : kDisplayTileSize;
            const uint8_t* source = bandSource + static_cast<intptr_t>(x0) * depth / 8;
            const int runBytes = (run * depth + 7) / 8;
            for (int r = 0; r < bandRows; ++r) {
                uint8_t* out = b.tile + static_cast<intptr_t>(b.dibTiles ? bandRows - 1 - r : r) * tileRowBytes;
                const uint8_t* row = source + static_cast<intptr_t>(r) * rowBytes;
                // A tile's rows lie a whole image row apart, too far for the
                // hardware to guess: ask for the row after next in advance.
                if (r + 2 < bandRows)
                    for (int k = 0; k < runBytes; k += 64)
                        __builtin_prefetch(row + 2 * static_cast<intptr_t>(rowBytes) + k);
                convert(row, out, run);
            }
            if (b.dibTiles) {
                b.dib.header.biWidth = kDisplayTileSize;
                b.dib.header.biHeight = bandRows;
                SetDIBitsToDevice(dc, x + x0, y + y0, static_cast<DWORD>(run), static_cast<DWORD>(bandRows), 0, 0, 0,
                                  static_cast<UINT>(bandRows), b.tile, reinterpret_cast<const BITMAPINFO*>(&b.dib),
                                  DIB_RGB_COLORS);
            } else {
                SetBitmapBits(b.tileBitmap, static_cast<DWORD>(bandRows * tileRowBytes), b.tile);
                BitBlt(dc, x + x0, y + y0, run, bandRows, b.memoryDc, 0, 0, SRCCOPY);
            }
            ++b.tileCount;
        }
    }
}

void EndBlit(ImageWindowRecord* window)
{
    if (g_blit.releaseDc && window->dc)
        ReleaseDC(window->window, window->dc);
    g_blit.releaseDc = false;
    window->dc = nullptr;
}

// Row converter for rows of `depth` on the screen; null when the blit converts.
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
    return nullptr;
}

bool IsDirect(const DisplayRows& rows, int screen)
{
    const int depth = rows.depth;
    if ((depth == 24 || depth == 32) && (screen == 32 || screen == 16))
        return true;
    if (depth == 16 && screen == 16)
        return true;
    if (depth == 8 && screen == 16)
        return true;
    // Plain grey rows go straight to the grey map's entries; indexed rows
    // are converted from their palette.
    if (depth == 8 && screen == 8 && rows.markedGrey == 0 && rows.palette == nullptr)
        return true;
    if (depth == 8 && screen == 32 && rows.markedGrey == 0 && rows.palette == nullptr)
        return true;
    return depth == 1;
}

} // namespace

// ---- Start-up and shut-down -------------------------------------------------

void InitDisplayBlit()
{
    EndDisplayBlit();
    BlitState& b = g_blit;
    b.screenDepth = GetScreenDepth();
    b.dibTiles = b.screenDepth == 32 || b.screenDepth == 4;
    b.tileRowBytes = b.screenDepth == 32 ? kDisplayTileSize * kTilePixelBytes : kDisplayTileSize * b.screenDepth / 8;
    b.tile = new (std::nothrow) uint8_t[static_cast<size_t>(b.tileRowBytes) * kDisplayTileSize];
    if (!b.tile)
        return;
    if (b.dibTiles) {
        b.dib.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kDisplayTileSize, kDisplayTileSize, 1, 24, BI_RGB,
                                        0, 0, 0, 0, 0};
        std::memcpy(b.dib.colors, kSixteenColors, sizeof kSixteenColors);
    } else {
        HDC screen = GetDC(nullptr);
        b.memoryDc = CreateCompatibleDC(screen);
        b.tileBitmap = b.screenDepth == 1 ? CreateBitmap(kDisplayTileSize, kDisplayTileSize, 1, 1, nullptr)
                                          : CreateCompatibleBitmap(screen, kDisplayTileSize, kDisplayTileSize);
        ReleaseDC(nullptr, screen);
        if (!b.memoryDc || !b.tileBitmap) {
            EndDisplayBlit();
            return;
        }
        b.oldBitmap = SelectObject(b.memoryDc, b.tileBitmap);
    }
    b.ready = true;
}

void EndDisplayBlit()
{
    BlitState& b = g_blit;
    if (b.memoryDc) {
        if (b.oldBitmap)
            SelectObject(b.memoryDc, b.oldBitmap);
        DeleteDC(b.memoryDc);
    }
    if (b.tileBitmap)
        DeleteObject(b.tileBitmap);
    delete[] b.tile;
    int32_t count = b.tileCount;
    b = BlitState();
    b.tileCount = count;
}

int32_t GetDisplayTileCount() { return g_blit.tileCount; }
void ResetDisplayTileCount() { g_blit.tileCount = 0; }

// ---- Begin, display, end ------------------------------------------------------

int16_t BeginImageDisplay(ImageWindowRecord* window, DisplayRows* rows, int erase)
{
    DisplayState& s = g_display;
    const int screen = GetScreenDepth();
    if (!g_blit.ready || g_blit.screenDepth != screen)
        InitDisplayBlit();
    s.converting = false;
    s.converter = nullptr;
    s.sourceDepth = rows->depth;
    g_rowPalette = rows->palette;
    g_markerView = (window->viewMask & kViewMaskOverlay) != 0;
    if (IsDirect(*rows, screen)) {
        BeginBlit(window, *rows, erase);
        if (rows->depth == 8)
            rows->markedGrey = 0;
        return 0;
    }
    s.converter = ChooseRowConverter(*rows, screen);
    if (!s.converter) {
        // Rows of a depth the screen cannot take are drawn as they are.
        BeginBlit(window, *rows, erase);
        return 0;
    }
    if (rows->depth == 8)
        rows->markedGrey = 0;
    int levels = GetScreenMaps().levels;
    BuildLevelTable(levels);
    BuildSixteenColorTable();

    s.chunkBytes = 0;
    for (int32_t size : {16384, 8192, 4096}) {
        s.chunk = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
        if (s.chunk) {
            s.chunkBytes = size;
            break;
        }
    }
    if (!s.chunk)
        return -7001;
    // A row wider than the chunk is converted in slices of whole tiles.
    const int width = rows->width;
    s.sliceWidth = width;
    if (ScreenRowBytes(width, screen) > s.chunkBytes / (IsSixteenColorScreen() ? 2 : 1)) {
        int fit = (s.chunkBytes / (IsSixteenColorScreen() ? 2 : 1)) * 8 / screen;
        s.sliceWidth = fit / kDisplayTileSize * kDisplayTileSize;
    }
    // Later blocks may be wider than the first: at least a tile at a time.
    if (s.sliceWidth < kDisplayTileSize)
        s.sliceWidth = kDisplayTileSize;
    s.scratch.reset(new (std::nothrow) uint8_t[static_cast<size_t>(s.sliceWidth) * 5 + 16]);
    if (!s.scratch) {
        delete[] s.chunk;
        s.chunk = nullptr;
        return -7001;
    }
    g_scratch = s.scratch.get();
    s.screen = DisplayRows{};
    s.screen.width = static_cast<uint16_t>(s.sliceWidth);
    s.screen.depth = static_cast<int16_t>(screen);
    s.screen.rowBytes = ScreenRowBytes(s.sliceWidth, screen);
    s.converting = true;
    BeginBlit(window, s.screen, erase);
    // After the blit realised the palette: the maps now hold device indices.
    levels = GetScreenMaps().levels;
    BuildLevelTable(levels);
    BuildCubeRemap(levels);
    return 0;
}

void DisplayImageRows(ImageWindowRecord* window, DisplayRows* rows, int x, int y)
{
    if (!window || !rows || !rows->pixels)
        return;
    if (window->offsetByClient == 1) {
        x += window->clientRect.left;
        y += window->clientRect.top;
    }
    DisplayState& s = g_display;
    if (!s.converting) {
        BlitRows(window, *rows, x, y);
        return;
    }
    if (!s.chunk)
        return;
    const int screen = GetScreenDepth();
    const int width = rows->width;
    const int sourceDepth = rows->depth;
    const int ditherColumn = static_cast<int>(window->visible.left) + x;
    int ditherRow = static_cast<int>(window->visible.top) + y;
    for (int sx = 0; sx < width; sx += s.sliceWidth) {
        const int slice = width - sx < s.sliceWidth ? width - sx : s.sliceWidth;
        DisplayRows& out = s.screen;
        out.width = static_cast<uint16_t>(slice);
        out.rowBytes = ScreenRowBytes(slice, screen);
        int perChunk = s.chunkBytes / (IsSixteenColorScreen() ? 2 * out.rowBytes : out.rowBytes);
        if (sourceDepth == 8 && screen == 8)
            perChunk -= 3;
        if (perChunk < 1)
            perChunk = 1;
        s.rowsPerChunk = perChunk;
        const uint8_t* source = rows->pixels + static_cast<intptr_t>(sx) * sourceDepth / 8;
        int top = y, row = ditherRow;
        for (int done = 0; done < rows->rows; done += perChunk) {
            const int count = rows->rows - done < perChunk ? rows->rows - done : perChunk;
            uint8_t* d = s.chunk;
            for (int r = 0; r < count; ++r, source += rows->rowBytes, d += out.rowBytes)
                s.converter(source, d, slice, row + r, ditherColumn + sx);
            out.rows = static_cast<uint16_t>(count);
            out.pixels = s.chunk;
            BlitRows(window, out, x + sx, top);
            top += count;
            row += count;
        }
    }
}

void EndImageDisplay(ImageWindowRecord* window)
{
    DisplayState& s = g_display;
    delete[] s.chunk;
    s.chunk = nullptr;
    s.scratch.reset();
    g_scratch = nullptr;
    s.converting = false;
    if (window)
        EndBlit(window);
}
