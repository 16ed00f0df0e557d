// Pixel values of each surface format, and colours as a DC resolves them.
#include "platform/win/gdi/GdiBlitCore.h"

#include <cstring>

namespace vl::platform::gdi {

// Least squared RGB distance, the lowest index winning a tie. An exact match ends the search
// early, as nothing can beat it. An empty table also answers 0, so the caller must know whether
// index 0 exists.
int NearestIndex(const RGBQUAD* table, int count, COLORREF rgb)
{
    int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    int best = 0;
    int bestDist = 1 << 30;
    for (int i = 0; i < count; ++i) {
        int dr = table[i].rgbRed - r, dg = table[i].rgbGreen - g, db = table[i].rgbBlue - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return best;
}

// The bits of a pixel value that carry colour. 16-bit pixels are 5-5-5, so their top bit is left
// out, and 32-bit pixels leave out their top byte.
uint32_t PixelMask(const Surface& s)
{
    switch (s.bitsPerPixel) {
    case 1: return 1;
    case 4: return 0xF;
    case 8: return 0xFF;
    case 16: return 0x7FFF;
    default: return 0xFFFFFF;
    }
}

// A COLORREF keeps red in its low byte while pixels keep blue there, so the channels swap places.
// In 16 bits, RGB(255, 128, 0) gives 31, 16 and 0, which pack to 0x7E00. Surfaces of 8 bits or
// fewer search their colour table, and an empty table gives 0.
uint32_t ColorToPixel(const Surface& s, COLORREF c)
{
    BYTE r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
    switch (s.bitsPerPixel) {
    case 16: return (static_cast<uint32_t>(r >> 3) << 10) | (static_cast<uint32_t>(g >> 3) << 5) | (b >> 3);
    case 24:
    case 32: return b | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(r) << 16);
    default:
        if (s.colors.empty())
            return 0;
        return static_cast<uint32_t>(NearestIndex(s.colors.data(), static_cast<int>(s.colors.size()), c & 0xFFFFFF));
    }
}

COLORREF PixelToColor(const Surface& s, uint32_t v)
{
    switch (s.bitsPerPixel) {
    case 16: {
        BYTE r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        // The top bits of each five-bit channel are repeated in the low ones so that the full
        // range is reached: 31 becomes 248 | 7 = 255, where a plain shift would stop at 248.
        return RGB(static_cast<BYTE>((r << 3) | (r >> 2)), static_cast<BYTE>((g << 3) | (g >> 2)),
                   static_cast<BYTE>((b << 3) | (b >> 2)));
    }
    case 24:
    case 32: return RGB(static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v));
    default:
        // An index beyond the colour table reads as black.
        if (v >= s.colors.size())
            return 0;
        return RGB(s.colors[v].rgbRed, s.colors[v].rgbGreen, s.colors[v].rgbBlue);
    }
}

// There is no bounds check, so x and y must lie on the surface. Unused high bits are masked off,
// which lets callers compare values from here with those of ColorToPixel.
uint32_t ReadPixel(const Surface& s, int x, int y)
{
    const BYTE* row = s.Row(y);
    switch (s.bitsPerPixel) {
    // The leftmost pixel sits in the highest bit: x = 10 is byte 1, shifted right by 5. In the
    // 4-bit case even x takes the high half of the byte.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? (row[x >> 1] & 0xF) : (row[x >> 1] >> 4);
    case 8: return row[x];
    case 16: return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8)) & 0x7FFF;
    case 24: return row[3 * x] | (static_cast<uint32_t>(row[3 * x + 1]) << 8) | (static_cast<uint32_t>(row[3 * x + 2]) << 16);
    default: {
        uint32_t v;
        // Copied rather than read through a cast pointer, so the row needs no particular
        // alignment.
        std::memcpy(&v, row + 4 * x, 4);
        return v & 0xFFFFFF;
    }
    }
}

// The counterpart of ReadPixel, with the same lack of bounds checks. At 1 and 4 bits a byte holds
// several pixels, so the neighbours' bits are read and put back.
void WritePixel(Surface& s, int x, int y, uint32_t v)
{
    BYTE* row = s.Row(y);
    switch (s.bitsPerPixel) {
    case 1: {
        BYTE bit = static_cast<BYTE>(0x80 >> (x & 7));
        row[x >> 3] = (v & 1) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit);
        break;
    }
    case 4:
        if (x & 1)
            row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0xF0) | (v & 0xF));
        else
            row[x >> 1] = static_cast<BYTE>((row[x >> 1] & 0x0F) | ((v & 0xF) << 4));
        break;
    case 8: row[x] = static_cast<BYTE>(v); break;
    case 16:
        row[2 * x] = static_cast<BYTE>(v);
        // The spare top bit of a 5-5-5 pixel is stored as zero, as PackRow does too.
        row[2 * x + 1] = static_cast<BYTE>((v >> 8) & 0x7F);
        break;
    case 24:
        row[3 * x] = static_cast<BYTE>(v);
        row[3 * x + 1] = static_cast<BYTE>(v >> 8);
        row[3 * x + 2] = static_cast<BYTE>(v >> 16);
        break;
    default: {
        uint32_t w = v & 0xFFFFFF;
        std::memcpy(row + 4 * x, &w, 4);
        break;
    }
    }
}

// Expands n pixels into one 32-bit value each, equal to what ReadPixel gives. Choosing the format
// once per row keeps the switch out of the loops for 8 bits and up; 1 and 4 bits go pixel by
// pixel. The caller clips: x to x + n must lie within the row.
void UnpackRow(const Surface& s, int y, int x, int n, uint32_t* out)
{
    const BYTE* row = s.Row(y);
    switch (s.bitsPerPixel) {
    case 32: {
        const BYTE* p = row + 4 * x;
        for (int i = 0; i < n; ++i, p += 4)
            out[i] = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
        break;
    }
    case 24: {
        const BYTE* p = row + 3 * x;
        for (int i = 0; i < n; ++i, p += 3)
            out[i] = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
        break;
    }
    case 16: {
        const BYTE* p = row + 2 * x;
        for (int i = 0; i < n; ++i, p += 2)
            out[i] = (p[0] | (static_cast<uint32_t>(p[1]) << 8)) & 0x7FFF;
        break;
    }
    case 8:
        for (int i = 0; i < n; ++i)
            out[i] = row[x + i];
        break;
    default:
        for (int i = 0; i < n; ++i)
            out[i] = ReadPixel(s, x + i, y);
        break;
    }
}

// The reverse of UnpackRow, under the same rule that the caller has clipped. Bits of the input
// that the format has no room for are dropped.
void PackRow(Surface& s, int y, int x, int n, const uint32_t* in)
{
    BYTE* row = s.Row(y);
    switch (s.bitsPerPixel) {
    case 32: {
        BYTE* p = row + 4 * x;
        for (int i = 0; i < n; ++i, p += 4) {
            p[0] = static_cast<BYTE>(in[i]);
            p[1] = static_cast<BYTE>(in[i] >> 8);
            p[2] = static_cast<BYTE>(in[i] >> 16);
            // The unused byte is cleared, not preserved, to match WritePixel.
            p[3] = 0;
        }
        break;
    }
    case 24: {
        BYTE* p = row + 3 * x;
        for (int i = 0; i < n; ++i, p += 3) {
            p[0] = static_cast<BYTE>(in[i]);
            p[1] = static_cast<BYTE>(in[i] >> 8);
            p[2] = static_cast<BYTE>(in[i] >> 16);
        }
        break;
    }
    case 16: {
        BYTE* p = row + 2 * x;
        for (int i = 0; i < n; ++i, p += 2) {
            p[0] = static_cast<BYTE>(in[i]);
            p[1] = static_cast<BYTE>((in[i] >> 8) & 0x7F);
        }
        break;
    }
    case 8:
        for (int i = 0; i < n; ++i)
            row[x + i] = static_cast<BYTE>(in[i]);
        break;
    default:
        for (int i = 0; i < n; ++i)
            WritePixel(s, x + i, y, in[i]);
        break;
    }
}

namespace {

// Falls back to the default palette when the DC's handle does not yield one. The result can still
// be null, so callers test it.
PaletteObject* SelectedPalette(DcObject& dc)
{
    auto* p = Get<PaletteObject>(dc.st.palette, OBJ_PAL);
    return p ? p : Get<PaletteObject>(DefaultPalette(), OBJ_PAL);
}

} // namespace

// Tells whether pixel values are indices into the system palette rather than into the surface's
// own colour table. An 8-bit memory DC qualifies only when its bitmap is marked as holding device
// indices.
bool IsPaletteDevice(DcObject& dc)
{
    if (!dc.surface || dc.surface->bitsPerPixel != 8 || !ScreenHasPalette())
        return false;
    if (dc.kind == DcKind::Memory) {
        auto* bm = Get<BitmapObject>(dc.bitmap, OBJ_BITMAP);
        return bm && bm->deviceIndices;
    }
    return true;
}

namespace {

// Answers 0 for an empty palette, where no entry 0 exists, so callers check for entries first.
int NearestPaletteEntry(const PaletteObject& p, COLORREF rgb)
{
    int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
    int best = 0, bestDist = 1 << 30;
    for (size_t i = 0; i < p.entries.size(); ++i) {
        int dr = p.entries[i][0] - r, dg = p.entries[i][1] - g, db = p.entries[i][2] - b;
        int d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The device index of a logical palette entry: where realising put it, else
// the nearest colour of the system palette.
uint32_t DeviceIndexOf(const PaletteObject& p, int i)
{
    // A negative mapping means the entry has not been realised; the search below then covers all
    // 256 system entries, claimed or not. i must be a valid entry, since that path reads its
    // colour.
    if (i >= 0 && static_cast<size_t>(i) < p.mapping.size() && p.mapping[i] >= 0)
        return static_cast<uint32_t>(p.mapping[i]);
    auto& sys = SystemPal();
    COLORREF c = RGB(p.entries[i][0], p.entries[i][1], p.entries[i][2]);
    RGBQUAD table[256];
    for (int k = 0; k < 256; ++k)
        table[k] = RGBQUAD{sys.entries[k][2], sys.entries[k][1], sys.entries[k][0], 0};
    return static_cast<uint32_t>(NearestIndex(table, 256, c));
}

} // namespace

// Turns a COLORREF into plain RGB according to its top byte. With 1 the low 16 bits are an entry
// number, so 0x01000005 is entry 5 of the selected palette. With 2 the colour snaps to the nearest
// palette entry, but only on a palette device; elsewhere it is used as it stands.
COLORREF ResolveColor(DcObject& dc, COLORREF color)
{
    DWORD flags = color >> 24;
    if (flags == 1) {
        PaletteObject* p = SelectedPalette(dc);
        int i = static_cast<int>(color & 0xFFFF);
        // An entry number past the end falls back to entry 0, or to black when there is no entry
        // at all. DcColorToPixel makes the same substitution.
        if (!p || static_cast<size_t>(i) >= p->entries.size())
            return p && !p->entries.empty() ? RGB(p->entries[0][0], p->entries[0][1], p->entries[0][2]) : 0;
        return RGB(p->entries[i][0], p->entries[i][1], p->entries[i][2]);
    }
    if (flags == 2 && IsPaletteDevice(dc)) {
        PaletteObject* p = SelectedPalette(dc);
        if (p && !p->entries.empty()) {
            int i = NearestPaletteEntry(*p, color & 0xFFFFFF);
            return RGB(p->entries[i][0], p->entries[i][1], p->entries[i][2]);
        }
    }
    return color & 0xFFFFFF;
}

// On a palette device the logical entry leads straight to its slot through DeviceIndexOf; going by
// way of RGB could land on another slot of the same colour. Other surfaces resolve to RGB first
// and then encode.
uint32_t DcColorToPixel(DcObject& dc, COLORREF color)
{
    if (!dc.surface)
        return 0;
    DWORD flags = color >> 24;
    if (IsPaletteDevice(dc)) {
        PaletteObject* p = SelectedPalette(dc);
        if (flags == 1 && p && !p->entries.empty()) {
            int i = static_cast<int>(color & 0xFFFF);
            if (static_cast<size_t>(i) >= p->entries.size())
                i = 0;
            return DeviceIndexOf(*p, i);
        }
        if (flags == 2 && p && !p->entries.empty())
            return DeviceIndexOf(*p, NearestPaletteEntry(*p, color & 0xFFFFFF));
        // Plain colours on a palette device take the nearest static colour.
        auto& sys = SystemPal();
        RGBQUAD table[20];
        int idx[20];
        for (int k = 0; k < 20; ++k) {
            // Packs the two fixed ranges into 20 places: 0 to 9 stay as they are and 10 to 19
            // become 246 to 255. idx turns the search result back into a slot, so place 12 yields
            // pixel value 248.
            idx[k] = k < 10 ? k : 236 + k;
            table[k] = RGBQUAD{sys.entries[idx[k]][2], sys.entries[idx[k]][1], sys.entries[idx[k]][0], 0};
        }
        return static_cast<uint32_t>(idx[NearestIndex(table, 20, color & 0xFFFFFF)]);
    }
    return ColorToPixel(*dc.surface, ResolveColor(dc, color));
}

} // namespace vl::platform::gdi
