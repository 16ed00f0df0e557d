// Device-independent bitmaps: reading BITMAPINFO, drawing DIB rows to DCs and
// moving them in and out of bitmaps.
#include "platform/win/gdi/GdiDibFormat.h"

#include <algorithm>
#include <cstring>

#include "platform/win/Limits.h"

using namespace vl::platform;
using namespace vl::platform::gdi;

namespace vl::platform {

// Checks a DIB header and turns it into a layout. It reads masks without knowing how large the
// caller's block is; ReadPackedDib makes those checks first. A rejected bit-field format returns
// false after `out` has already been reset and partly filled.
bool ReadDibLayout(const BITMAPINFO* info, DibLayout& out)
{
    if (!info)
        return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > 1024 || h.biPlanes != 1)
        return false;
    // Bounding the height first makes the negation below safe from overflow. The sign gives the
    // row order: -480 means 480 rows stored top-down.
    if (h.biWidth <= 0 || h.biWidth > 65535 || h.biHeight == 0 || h.biHeight < -65535 || h.biHeight > 65535)
        return false;
    int bits = h.biBitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    out = DibLayout();
    out.width = h.biWidth;
    out.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    out.bottomUp = h.biHeight > 0;
    out.bits = bits;
    out.stride = Surface::StrideFor(out.width, bits);
    const BYTE* after = reinterpret_cast<const BYTE*>(info) + h.biSize;
    if (h.biCompression == BI_BITFIELDS) {
        // The masks follow a plain header; longer headers carry them inside.
        bool inside = h.biSize >= sizeof(BITMAPINFOHEADER) + 12;
        const BYTE* at = inside ? reinterpret_cast<const BYTE*>(info) + sizeof(BITMAPINFOHEADER) : after;
        // The masks are copied out because the header may sit at any alignment. Only 5-6-5 and
        // 5-5-5 at 16 bits and 8-8-8 at 32 bits are accepted.
        DWORD m[3];
        std::memcpy(m, at, sizeof m);
        if (bits == 16 && m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F)
            out.bitfields565 = true;
        else if (bits == 16 && m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F)
            out.bitfields565 = false;
        else if (!(bits == 32 && m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF))
            return false;
        // Masks after the header push the colour table back by 12 bytes; masks inside it are
        // already covered by biSize.
        if (!inside)
            after += sizeof m;
    } else if (h.biCompression != BI_RGB) {
        return false;
    }
    // A count of 0 means a full table. For 8 bits, 0 gives 256 entries, 16 gives 16 and 1000 is
    // cut to 256. The table pointer refers to the caller's memory, which must outlive the layout.
    if (bits <= 8) {
        int maxColors = 1 << bits;
        out.colorCount = h.biClrUsed == 0 ? maxColors : static_cast<int>(std::min<DWORD>(h.biClrUsed, maxColors));
        out.table = after;
    }
    return true;
}

// Reads a DIB held in one block: header, optional masks, colour table, then pixels. Each part is
// checked against the block's size, and `out` is written only on success. Its header, table and
// pixel pointers lead into the caller's block.
bool ReadPackedDib(const void* data, size_t size, DibLayout& out)
{
    if (!data || size < sizeof(BITMAPINFOHEADER))
        return false;
    const auto* base = static_cast<const BYTE*>(data);
    const auto* info = static_cast<const BITMAPINFO*>(data);
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // The masks that follow a plain header must be inside before the header
    // is read.
    const size_t masks = h.biCompression == BI_BITFIELDS && h.biSize < sizeof(BITMAPINFOHEADER) + 12 ? 12 : 0;
    if (!RangeFits(h.biSize, masks, size))
        return false;
    DibLayout dib;
    if (!ReadDibLayout(info, dib))
        return false;
    const size_t tableAt = h.biSize + masks;
    // Above 8 bits a table is optional and unused for drawing, but its entries still have to be
    // stepped over to reach the pixels.
    const size_t entries = dib.bits <= 8 ? static_cast<size_t>(dib.colorCount) : std::min<DWORD>(h.biClrUsed, 256);
    size_t pixelBytes = 0;
    // The checks run in storage order, and the pixel size is multiplied with an overflow check. A
    // 40-byte header with 16 colours puts the pixels at 40 + 16 * 4 = 104.
    if (!RangeFits(tableAt, entries * sizeof(RGBQUAD), size) ||
        !CheckedMul(dib.stride, dib.height, &pixelBytes) ||
        !RangeFits(tableAt + entries * sizeof(RGBQUAD), pixelBytes, size))
        return false;
    dib.header = &h;
    dib.pixels = base + tableAt + entries * sizeof(RGBQUAD);
    out = dib;
    return true;
}

} // namespace vl::platform

namespace vl::platform::gdi {

// Describes the DIB's pixels for a RowConverter. The colours depend on the target DC, because
// palette indices and the background colour are resolved through it.
SourceFormat DibSourceFormat(const DibLayout& dib, UINT usage, DcObject& dst)
{
    SourceFormat f;
    f.bits = dib.bits;
    f.bitfields565 = dib.bitfields565;
    f.byNearest = true;
    f.bkColor = ResolveColor(dst, dst.st.bkColor);
    for (int i = 0; i < dib.colorCount; ++i) {
        // With DIB_PAL_COLORS the table holds 2-byte palette indices; otherwise it holds 4-byte
        // entries stored blue, green, red, hence the reversed order of q below.
        if (usage == DIB_PAL_COLORS) {
            WORD idx;
            std::memcpy(&idx, dib.table + 2 * i, 2);
            f.colors.push_back(ResolveColor(dst, PALETTEINDEX(idx)));
        } else {
            const BYTE* q = dib.table + 4 * i;
            f.colors.push_back(RGB(q[2], q[1], q[0]));
        }
    }
    // Missing entries of a short table read as black.
    if (dib.bits <= 8)
        f.colors.resize(size_t{1} << dib.bits, 0);
    return f;
}

BitmapObject* NewBitmap(int width, int height, int bits)
{
    auto* bm = new BitmapObject();
    bm->surface.Resize(width, height, bits);
    // Indexed bitmaps start with the standard colours; callers that need another table overwrite
    // it afterwards.
    FillStandardTable(bm->surface);
    Register(bm);
    return bm;
}

} // namespace vl::platform::gdi

namespace {

HBITMAP H(BitmapObject* bm) { return static_cast<HBITMAP>(static_cast<HGDIOBJ>(bm)); }

// A converter whose palette-index entries go straight to device indices.
struct DibConverter {
    // Members are initialised in declaration order, and conv is built from fmt, so fmt must stay
    // first.
    SourceFormat fmt;
    RowConverter conv;
    DibConverter(const DibLayout& dib, const void* /*bits*/, UINT usage, DcObject& dst)
        : fmt(DibSourceFormat(dib, usage, dst)), conv(fmt, dst)
    {
        // The first converter works from colours. This one replaces it so that each index keeps
        // its own device entry, even where two palette entries have the same colour.
        if (usage == DIB_PAL_COLORS && dib.bits <= 8 && IsPaletteDevice(dst)) {
            // On a palette device the indices name logical palette entries,
            // which go to the device indices realising gave them.
            SourceFormat direct = fmt;
            for (int i = 0; i < dib.colorCount; ++i) {
                WORD idx;
                std::memcpy(&idx, dib.table + 2 * i, 2);
                direct.devicePixels.push_back(DcColorToPixel(dst, PALETTEINDEX(idx)));
            }
            conv = RowConverter(direct, dst);
        }
    }
};

} // namespace

// Copies DIB pixels one to one onto the DC. The bits may hold just a band of scans, from startScan
// for `lines` rows, so a large image can be sent in pieces. After valid input it returns `lines`,
// even when the requested part misses the band.
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* info, UINT usage)
{
    DcObject* dc = GetDc(hdc);
    DibLayout dib;
    // Limiting w and h to 65535 keeps the later casts to int in range.
    if (!dc || !dc->surface || !bits || !ReadDibLayout(info, dib) || w > 65535 || h > 65535)
        return 0;
    if (lines == 0 || w == 0 || h == 0)
        return 0;
    long long first = startScan, last = static_cast<long long>(startScan) + lines; // scans present in bits
    last = std::min<long long>(last, dib.height);
    if (first >= last)
        return 0;
    // Source columns inside the DIB.
    int x0 = std::max(0, xSrc), x1 = std::min<int>(dib.width, xSrc + static_cast<int>(w));
    if (x1 <= x0)
        return static_cast<int>(lines);
    int W = static_cast<int>(w), Hh = static_cast<int>(h);
    // Destination row j shows scan ySrc + Hh - 1 - j (bottom-up) or ySrc + j (top-down).
    long long j0, j1;
    RowSource src;
    src.width = dib.width;
    src.height = Hh;
    auto* base = static_cast<const BYTE*>(bits);
    // Row j must map to a scan within [first, last), which bounds j on both sides. With 10
    // bottom-up rows, ySrc 0, h 10 and the first 4 scans supplied, j runs from 6 to 9: the bottom
    // four rows.
    if (dib.bottomUp) {
        j0 = std::max<long long>(0, static_cast<long long>(ySrc) + Hh - last);
        j1 = std::min<long long>(Hh, static_cast<long long>(ySrc) + Hh - first);
        // The base is where destination row 0 would lie, counted from the first scan supplied. In
        // the example above that is 9 strides in, and stepping back 6 rows reaches scan 3. The
        // base may lie outside the supplied bits, so rows outside j0 to j1 must not be read.
        src.base = base + (static_cast<long long>(ySrc) + Hh - 1 - static_cast<long long>(startScan)) * dib.stride;
        src.step = -dib.stride;
    } else {
        j0 = std::max<long long>(0, first - ySrc);
        j1 = std::min<long long>(Hh, last - ySrc);
        // Top-down rows run forward. With startScan 4 and ySrc 0 the base lies 4 strides before
        // the bits, and j0 = 4 brings it back to their start.
        src.base = base + (static_cast<long long>(ySrc) - static_cast<long long>(startScan)) * dib.stride;
        src.step = dib.stride;
    }
    if (j0 >= j1)
        return static_cast<int>(lines);
    DibConverter dc2(dib, bits, usage, *dc);
    POINT d = ToDevice(*dc, xDest, yDest);
    // Only the corner goes through the mapping mode; the size stays in pixels. The rectangle
    // shrinks by the columns and rows cut off above, and x0 and j0 start the source at the same
    // place.
    RECT drect{d.x + (x0 - xSrc), d.y + static_cast<int>(j0), d.x + (x1 - xSrc), d.y + static_cast<int>(j1)};
    (void)W;
    BlitRows(*dc, drect, src, dc2.conv, x0, static_cast<int>(j0), nullptr, nullptr, SRCCOPY);
    return static_cast<int>(lines);
}

namespace vl::platform {

// Grants direct access only when no conversion, scaling or clipping would be needed for any pixel
// of the rectangle. Callers need another drawing path for when it returns false.
bool GetDirectRows(HDC hdc, int x, int y, int width, int height, DirectRows* rows)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || !dc->surface || !rows || width <= 0 || height <= 0)
        return false;
    const int bits = dc->surface->bitsPerPixel;
    // Outside MM_TEXT a logical width need not equal the same number of pixels.
    if ((bits != 32 && !(bits == 8 && IsPaletteDevice(*dc))) || dc->st.mapMode != MM_TEXT)
        return false;
    const POINT d = ToDevice(*dc, x, y);
    // The far edges are computed in 64 bits so that a huge width cannot wrap and pass the bounds
    // test.
    const long long right = static_cast<long long>(d.x) + width, bottom = static_cast<long long>(d.y) + height;
    if (d.x < 0 || d.y < 0 || right > dc->surface->width || bottom > dc->surface->height)
        return false;
    // The clip's rectangles do not overlap: the rectangle lies inside when
    // their parts within it add up to all of it.
    const RECT r{d.x, d.y, static_cast<int>(right), static_cast<int>(bottom)};
    // A 10 x 10 rectangle split between clip parts of 10 x 6 and 10 x 4 adds up to 60 + 40 = 100
    // and passes; one hidden pixel makes the sum fall short.
    long long covered = 0;
    for (const RECT& c : EffectiveClip(*dc).rects) {
        const long long w = std::min(c.right, r.right) - std::max(c.left, r.left);
        const long long h = std::min(c.bottom, r.bottom) - std::max(c.top, r.top);
        if (w > 0 && h > 0)
            covered += w * h;
    }
    if (covered != static_cast<long long>(width) * height)
        return false;
    Surface& s = *dc->surface;
    // The caller writes there next.
    NoteScreenDamage(&s, r);
    rows->first = s.Row(r.top) + static_cast<size_t>(r.left) * (bits / 8);
    rows->bitsPerPixel = bits;
    // Taking the difference of two row addresses gives the right sign for whichever order the
    // surface stores its rows in. A single row may have no next row to measure, so the stride
    // stands in.
    rows->step = height > 1 ? static_cast<long>(s.Row(r.top + 1) - s.Row(r.top)) : static_cast<long>(s.stride);
    return true;
}

} // namespace vl::platform

int StretchDIBits(HDC hdc, int xd, int yd, int dw, int dh, int xs, int ys, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop)
{
    DcObject* dc = GetDc(hdc);
    DibLayout dib;
    if (!dc || !dc->surface || !bits || !ReadDibLayout(info, dib))
        return 0;
    // The source is presented top row first whatever its storage order, so StretchRows needs no
    // case for bottom-up DIBs.
    RowSource src;
    src.width = dib.width;
    src.height = dib.height;
    auto* base = static_cast<const BYTE*>(bits);
    int top, ext = sh;
    // For bottom-up data the base is the last stored row and the step is negative. The start row
    // is flipped as well: with 100 rows, ys 10 and sh 20, it becomes 100 - 10 - 20 = 70. A
    // negative sh, which mirrors, starts from the other edge.
    if (dib.bottomUp) {
        src.base = base + static_cast<long long>(dib.height - 1) * dib.stride;
        src.step = -dib.stride;
        // Bottom-up coordinates count rows from the bottom.
        top = sh > 0 ? dib.height - ys - sh : dib.height - ys;
    } else {
        src.base = base;
        src.step = dib.stride;
        top = ys;
    }
    DibConverter conv(dib, bits, usage, *dc);
    StretchRows(*dc, xd, yd, dw, dh, src, conv.conv, xs, top, sw, ext, rop);
    return std::abs(dh);
}

// ---- Bitmaps ----

HBITMAP CreateBitmap(int w, int h, UINT planes, UINT bpp, const void* bits)
{
    if (w < 0 || h < 0 || w > 65535 || h > 65535 || planes != 1)
        return nullptr;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    // An empty size is not an error: it yields a 1 x 1 monochrome bitmap.
    if (w == 0 || h == 0) {
        w = h = 1;
        bpp = 1;
    }
    BitmapObject* bm = NewBitmap(w, h, static_cast<int>(bpp));
    bm->monochrome = bpp == 1;
    // On a palette screen the pixels of an 8-bit bitmap are device indices rather than indices
    // into a table of its own.
    bm->deviceIndices = bpp == 8 && ScreenHasPalette();
    if (bits) {
        // The caller's rows are padded to 16 bits: 17 pixels at 1 bit take (17 + 15) / 16 * 2 = 4
        // bytes.
        int ddbStride = ((w * static_cast<int>(bpp) + 15) / 16) * 2;
        SetBitmapBits(H(bm), static_cast<DWORD>(ddbStride * h), bits);
    }
    return H(bm);
}

HBITMAP CreateBitmapIndirect(const BITMAP* b)
{
    // The row size in bmWidthBytes is not consulted; CreateBitmap works it out from width and
    // depth.
    return b ? CreateBitmap(b->bmWidth, b->bmHeight, b->bmPlanes, b->bmBitsPixel, b->bmBits) : nullptr;
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int w, int h)
{
    DcObject* dc = GetDc(hdc);
    if (!dc || w < 0 || h < 0)
        return nullptr;
    if (w == 0 || h == 0)
        return CreateBitmap(1, 1, 1, 1, nullptr);
    // A memory DC makes bitmaps like the one selected into it (monochrome for a new DC).
    if (dc->kind == DcKind::Memory && IsMonoDc(*dc))
        return CreateBitmap(w, h, 1, 1, nullptr);
    // A memory DC passes on the depth of its selected bitmap, other DCs that of their surface, and
    // the screen's depth serves when there is no surface.
    int bits = dc->kind == DcKind::Memory && dc->surface ? dc->surface->bitsPerPixel : ScreenSurface().bitsPerPixel;
    if (dc->kind != DcKind::Memory && dc->surface)
        bits = dc->surface->bitsPerPixel;
    BitmapObject* bm = NewBitmap(w, h, bits);
    bm->deviceIndices = bits == 8 && ScreenHasPalette();
    // Copying the table makes equal indices mean equal colours on both sides. Bitmaps of device
    // indices are left out, as their values refer to the device's palette.
    if (bits <= 8 && dc->surface && !bm->deviceIndices)
        bm->surface.colors = dc->surface->colors;
    return H(bm);
}

HBITMAP CreateDiscardableBitmap(HDC dc, int w, int h) { return CreateCompatibleBitmap(dc, w, h); }

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD)
{
    DibLayout dib;
    // Cleared first, so that every failure below leaves the caller with null.
    if (bits)
        *bits = nullptr;
    // Sections backed by a caller's file mapping and 5-6-5 pixels are not supported.
    if (section || !ReadDibLayout(info, dib) || (dib.bits == 16 && dib.bitfields565))
        return nullptr;
    DcObject* dc = GetDc(hdc);
    // Palette indices can be resolved only through a DC; with plain RGB colours the DC may be
    // null.
    if (usage == DIB_PAL_COLORS && !dc)
        return nullptr;
    BitmapObject* bm = NewBitmap(dib.width, dib.height, dib.bits);
    bm->dibSection = true;
    // The caller writes rows in the DIB's own order, so the surface has to address them the same
    // way.
    bm->surface.bottomUp = dib.bottomUp;
    if (dib.bits <= 8) {
        for (int i = 0; i < dib.colorCount; ++i) {
            COLORREF c;
            if (usage == DIB_PAL_COLORS) {
                WORD idx;
                std::memcpy(&idx, dib.table + 2 * i, 2);
                c = ResolveColor(*dc, PALETTEINDEX(idx));
            } else {
                const BYTE* q = dib.table + 4 * i;
                c = RGB(q[2], q[1], q[0]);
            }
            bm->surface.colors[static_cast<size_t>(i)] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
        }
        // NewBitmap filled in standard colours, so entries beyond a short table are blacked out
        // here.
        for (size_t i = static_cast<size_t>(dib.colorCount); i < bm->surface.colors.size(); ++i)
            bm->surface.colors[i] = RGBQUAD{0, 0, 0, 0};
    }
    // The caller gets a pointer into the bitmap's own pixel storage. It must not be freed and is
    // good only while the bitmap lives.
    if (bits)
        *bits = bm->surface.pixels.data();
    return H(bm);
}

namespace {

// Device bitmap rows are word aligned.
int DdbStride(const Surface& s) { return ((s.width * s.bitsPerPixel + 15) / 16) * 2; }

} // namespace

LONG SetBitmapBits(HBITMAP hbm, DWORD bytes, const void* bits)
{
    auto* bm = Get<BitmapObject>(hbm, OBJ_BITMAP);
    // Stock bitmaps are shared, so writing to them is refused.
    if (!bm || !bits || bm->stock)
        return 0;
    Surface& s = bm->surface;
    int stride = DdbStride(s);
    // Rows advance by the padded stride, but only real pixel bytes are copied. Three pixels at 24
    // bits use 9 bytes of a 10-byte row.
    int rowBytes = (s.width * s.bitsPerPixel + 7) / 8;
    auto* p = static_cast<const BYTE*>(bits);
    LONG done = 0;
    // The input may end in the middle of a row. With 10-byte rows holding 9 pixel bytes, 25 bytes
    // copy 9, 9 and 5, and the result is 25 because padding counts as consumed.
    for (int y = 0; y < s.height && static_cast<DWORD>(done) < bytes; ++y) {
        int n = std::min<long long>(rowBytes, static_cast<long long>(bytes) - done);
        std::memcpy(s.Row(y), p + done, static_cast<size_t>(n));
        done += std::min<long long>(stride, static_cast<long long>(bytes) - done);
    }
    return done;
}

LONG GetBitmapBits(HBITMAP hbm, LONG bytes, LPVOID bits)
{
    auto* bm = Get<BitmapObject>(hbm, OBJ_BITMAP);
    if (!bm || bytes < 0)
        return 0;
    Surface& s = bm->surface;
    int stride = DdbStride(s);
    // A null buffer asks for the size needed.
    if (!bits)
        return stride * s.height;
    int rowBytes = (s.width * s.bitsPerPixel + 7) / 8;
    auto* p = static_cast<BYTE*>(bits);
    LONG done = 0;
    for (int y = 0; y < s.height && done < bytes; ++y) {
        int n = std::min<LONG>(stride, bytes - done);
        // Clearing the row first gives the padding bytes a defined value.
        std::memset(p + done, 0, static_cast<size_t>(n));
        std::memcpy(p + done, s.Row(y), static_cast<size_t>(std::min(n, rowBytes)));
        done += n;
    }
    return done;
}

// Writes DIB scans into a bitmap by pointing a temporary memory DC at its surface and reusing
// SetDIBitsToDevice. The bitmap need not be selected anywhere; hdc supplies palette and colours
// and may be null unless the table holds palette indices.
int SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage)
{
    auto* bm = Get<BitmapObject>(hbm, OBJ_BITMAP);
    DcObject* dc = GetDc(hdc);
    if (!bm || bm->stock || (usage == DIB_PAL_COLORS && !dc))
        return 0;
    // Draw through a private memory DC that shares the caller's palette and colours.
    HDC mem = CreateCompatibleDC(nullptr);
    DcObject* m = GetDc(mem);
    // The fields are swapped directly, without touching reference counts, so the originals are
    // kept for putting back.
    Surface* saved = m->surface;
    m->surface = &bm->surface;
    BitmapObject* hold = Get<BitmapObject>(m->bitmap, OBJ_BITMAP);
    m->bitmap = hbm; // for the monochrome and palette checks
    if (dc) {
        m->st.palette = dc->st.palette;
        m->st.textColor = dc->st.textColor;
        m->st.bkColor = dc->st.bkColor;
    }
    // Everything but the palette is plain data here, so the references stay as they were.
    DibLayout dib;
    int result = 0;
    if (ReadDibLayout(info, dib))
        result = SetDIBitsToDevice(mem, 0, 0, static_cast<DWORD>(dib.width), static_cast<DWORD>(dib.height), 0, 0,
                                   start, lines, bits, info, usage);
    // These must be restored before DeleteDC. The destructor releases whatever bitmap and palette
    // the DC holds, and would otherwise drop references that were never taken on the caller's
    // objects.
    m->bitmap = H(hold);
    m->surface = saved;
    m->st.palette = static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
    DeleteDC(mem);
    return result;
}

namespace {

// The colour table GetDIBits hands out for an indexed depth.
std::vector<RGBQUAD> TableFor(const BitmapObject& bm, int bits)
{
    const Surface& s = bm.surface;
    // At equal depth the pixels are copied unconverted, so they need the bitmap's own table.
    if (s.bitsPerPixel == bits)
        return s.colors;
    // This one-pixel surface exists only to obtain the standard table for the depth.
    Surface probe(1, 1, bits);
    FillStandardTable(probe);
    // Blue changes fastest, then green, then red, in steps of 51. Index 8 gives blue 2 * 51 = 102,
    // green 51 and red 0; index 215 is white. The 40 greys then run from 0 at index 216 to 255 at
    // index 255.
    if (bits == 8 && !ScreenHasPalette()) {
        // A 6 x 6 x 6 colour cube, then greys.
        for (int i = 0; i < 216; ++i)
            probe.colors[static_cast<size_t>(i)] =
                RGBQUAD{static_cast<BYTE>((i % 6) * 51), static_cast<BYTE>((i / 6 % 6) * 51), static_cast<BYTE>((i / 36) * 51), 0};
        for (int i = 216; i < 256; ++i) {
            BYTE g = static_cast<BYTE>((i - 216) * 255 / 39);
            probe.colors[static_cast<size_t>(i)] = RGBQUAD{g, g, g, 0};
        }
    }
    return probe.colors;
}

} // namespace

// Works in three stages: a bit count of 0 asks for the format alone, null bits ask for header and
// colour table, and otherwise scans are converted too. The header is rewritten along the way, so
// callers should read it back.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage)
{
    auto* bm = Get<BitmapObject>(hbm, OBJ_BITMAP);
    DcObject* dc = GetDc(hdc);
    if (!bm || !dc || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
        return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // The table has to match the device's current colours before pixels or entries are read
    // through it.
    if (bm->deviceIndices)
        SyncDeviceTable(bm->surface);
    const Surface& s = bm->surface;
    if (h.biBitCount == 0) {
        // Asked only for the format.
        h.biWidth = s.width;
        h.biHeight = s.height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(s.bitsPerPixel);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(Surface::StrideFor(s.width, s.bitsPerPixel) * s.height);
        h.biClrUsed = 0;
        return s.height;
    }
    int bitsOut = h.biBitCount;
    if (bitsOut != 1 && bitsOut != 4 && bitsOut != 8 && bitsOut != 16 && bitsOut != 24 && bitsOut != 32)
        return 0;
    // The width always becomes the bitmap's own, so the buffer must be sized from the resulting
    // stride, not from the width passed in. From the height only the sign is used, for the row
    // order.
    if (h.biWidth != s.width || h.biHeight == 0)
        h.biWidth = s.width;
    bool bottomUp = h.biHeight > 0;
    int height = s.height;
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    int stride = Surface::StrideFor(s.width, bitsOut);
    h.biSizeImage = static_cast<DWORD>(stride * height);
    std::vector<RGBQUAD> table;
    if (bitsOut <= 8) {
        table = TableFor(*bm, bitsOut);
        h.biClrUsed = 0;
        // The table goes directly after the header, and the caller must have left room: 256
        // entries take 1024 bytes, or 512 as palette indices.
        auto* out = reinterpret_cast<BYTE*>(info) + h.biSize;
        for (size_t i = 0; i < table.size(); ++i) {
            // Palette usage gets the identity table 0, 1, 2 and so on, in place of colours.
            if (usage == DIB_PAL_COLORS) {
                WORD idx = static_cast<WORD>(i);
                std::memcpy(out + 2 * i, &idx, 2);
            } else {
                std::memcpy(out + 4 * i, &table[i], 4);
            }
        }
    }
    if (!bits)
        return height;
    // Ruling out a start beyond the end keeps the unsigned subtraction below from wrapping. With
    // 100 rows, start 90 and 20 lines, 10 are returned.
    if (start >= static_cast<UINT>(height))
        return 0;
    UINT count = std::min<UINT>(lines, static_cast<UINT>(height) - start);
    // Convert each bitmap row into the requested format through a scratch surface.
    Surface row(s.width, 1, bitsOut);
    // ColorToPixel looks colours up in this surface, so it must carry the same table the caller
    // was given.
    if (bitsOut <= 8)
        row.colors = table;
    std::vector<uint32_t> buf(static_cast<size_t>(s.width));
    bool same = bitsOut == s.bitsPerPixel;
    auto* out = static_cast<BYTE*>(bits);
    for (UINT k = 0; k < count; ++k) {
        UINT scan = start + k;
        // Scan 0 of a bottom-up DIB is the lowest row: with 100 rows, scan 90 is row 9.
        int y = bottomUp ? height - 1 - static_cast<int>(scan) : static_cast<int>(scan);
        UnpackRow(s, y, 0, s.width, buf.data());
        // At equal depth pixel values pass through untouched, which preserves indices even when
        // the table has duplicate colours.
        if (!same) {
            for (auto& v : buf) {
                COLORREF c = PixelToColor(s, v);
                v = ColorToPixel(row, c);
            }
        }
        PackRow(row, 0, 0, s.width, buf.data());
        // The output is indexed by k, not by scan, so the first requested scan lands at the start
        // of the buffer.
        std::memcpy(out + static_cast<size_t>(k) * static_cast<size_t>(stride), row.Row(0), static_cast<size_t>(stride));
    }
    return static_cast<int>(count);
}

UINT GetDIBColorTable(HDC hdc, UINT start, UINT count, RGBQUAD* colors)
{
    DcObject* dc = GetDc(hdc);
    auto* bm = dc ? Get<BitmapObject>(dc->bitmap, OBJ_BITMAP) : nullptr;
    // Only a DIB section selected into the DC has a table to hand out; other bitmaps give 0.
    if (!bm || !bm->dibSection || !colors)
        return 0;
    auto& t = bm->surface.colors;
    if (start >= t.size())
        return 0;
    // The count is cut to the entries left after start, and the result tells how many were copied.
    UINT n = std::min<UINT>(count, static_cast<UINT>(t.size()) - start);
    std::memcpy(colors, t.data() + start, n * sizeof(RGBQUAD));
    return n;
}

UINT SetDIBColorTable(HDC hdc, UINT start, UINT count, const RGBQUAD* colors)
{
    DcObject* dc = GetDc(hdc);
    auto* bm = dc ? Get<BitmapObject>(dc->bitmap, OBJ_BITMAP) : nullptr;
    if (!bm || !bm->dibSection || !colors)
        return 0;
    auto& t = bm->surface.colors;
    if (start >= t.size())
        return 0;
    UINT n = std::min<UINT>(count, static_cast<UINT>(t.size()) - start);
    // Only the table changes. Pixels keep their indices and so take on the new colours.
    std::memcpy(t.data() + start, colors, n * sizeof(RGBQUAD));
    return n;
}

// The header supplies just the size, and info describes the initial bits. The new bitmap takes its
// depth from the DC, not from the header's bit count.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage)
{
    if (!header || header->biWidth <= 0 || header->biWidth > 65535 || header->biHeight == 0 ||
        header->biHeight > 65535 || header->biHeight < -65535)
        return nullptr;
    HDC use = hdc;
    HDC temp = nullptr;
    // Without a DC, a temporary screen information context supplies the format.
    if (!use) {
        temp = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
        use = temp;
    }
    int h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    HBITMAP bm = CreateCompatibleBitmap(use, header->biWidth, h);
    if (bm && (init & CBM_INIT) && bits && info) {
        // If no scans could be set, the bitmap is deleted so that the caller does not receive an
        // unfilled one.
        if (SetDIBits(use, bm, 0, static_cast<UINT>(h), bits, info, usage) == 0) {
            DeleteObject(bm);
            bm = nullptr;
        }
    }
    // Only the context made here is deleted; the caller's DC stays open.
    if (temp)
        DeleteDC(temp);
    return bm;
}
