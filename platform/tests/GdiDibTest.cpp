/*
 * Checks how device-independent bitmaps reach drawing surfaces and come back: sent to a DC,
 * stretched, turned into device bitmaps, or mapped as sections. Many cases build a header and rows
 * in memory, pass them to a GDI call and compare pixels with values worked out from the same
 * pattern. Others give ReadPackedDib a buffer that may be too short, or compare bytes written
 * through GetDirectRows with those a blit leaves. Row order matters in much of this: a positive
 * height stores the bottom row first, a negative one the top row. The direct-row case changes the
 * shared screen format, so it releases its DC before each change.
 */
#include "GdiTestUtil.h"
#include "platform/win/gdi/DibLayout.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace gditest;

namespace {

// Channels are only 0 or 255, so cutting them to five bits for 16-bit rows still leaves plain
// black, red, green and white to compare. The first two also serve as the 1-bit table.
const COLORREF kColors[4] = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 255)};

// A DIB of the given depth and row order whose pixel (x, y), counted from the
// top, is kColors[(x + y) % n].
struct TestDib {
    std::vector<BYTE> info;
    std::vector<BYTE> bits;
    int w, h, bpp, n;
    TestDib(int width, int height, int bitCount, bool bottomUp) : w(width), h(height), bpp(bitCount)
    {
        // One bit can index only two colours; the deeper formats use all four.
        n = bitCount == 1 ? 2 : 4;
        // Header and colour table share one zeroed buffer because a BITMAPINFO has its table
        // directly behind the header. There is room for 256 entries, although at most four are
        // filled.
        info.assign(sizeof(BITMAPINFOHEADER) + 256 * 4, 0);
        auto* hd = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
        hd->biSize = sizeof(BITMAPINFOHEADER);
        hd->biWidth = width;
        // The sign of the height is what tells GDI the row order, so it must agree with the row
        // placement in the loop below.
        hd->biHeight = bottomUp ? height : -height;
        hd->biPlanes = 1;
        hd->biBitCount = static_cast<WORD>(bitCount);
        if (bitCount <= 8) {
            hd->biClrUsed = static_cast<DWORD>(n);
            auto* q = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
            for (int i = 0; i < n; ++i)
                q[i] = RGBQUAD{GetBValue(kColors[i]), GetGValue(kColors[i]), GetRValue(kColors[i]), 0};
        }
        int stride = vl::platform::Surface::StrideFor(width, bitCount);
        bits.assign(static_cast<size_t>(stride * height), 0);
        for (int y = 0; y < height; ++y) {
            // Bottom-up storage mirrors the rows: with height 3, picture row 0 goes to memory row
            // 2 and picture row 2 to memory row 0.
            BYTE* row = bits.data() + static_cast<size_t>((bottomUp ? height - 1 - y : y) * stride);
            for (int x = 0; x < width; ++x) {
                int i = (x + y) % n;
                COLORREF c = kColors[i];
                switch (bitCount) {
                // The leftmost pixel is the highest bit: x = 0 shifts by 7, x = 7 by 0. OR-ing
                // works because the rows start zeroed.
                case 1: row[x / 8] |= static_cast<BYTE>(i << (7 - x % 8)); break;
                // Two pixels share a byte, the even x in the high half and the odd x in the low
                // half.
                case 4: row[x / 2] |= static_cast<BYTE>(i << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = static_cast<BYTE>(i); break;
                case 16: {
                    // Packs 5-5-5 with red on top: red 255 becomes 31 << 10 = 0x7C00. The next two
                    // lines store the low byte first.
                    WORD v = static_cast<WORD>(((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) | (GetBValue(c) >> 3));
                    row[2 * x] = static_cast<BYTE>(v);
                    row[2 * x + 1] = static_cast<BYTE>(v >> 8);
                    break;
                }
                // Handles 24 and 32 bits, both in blue, green, red order. At 32 bits the fourth
                // byte keeps its zero.
                default: {
                    int b = bitCount / 8;
                    row[b * x] = GetBValue(c);
                    row[b * x + 1] = GetGValue(c);
                    row[b * x + 2] = GetRValue(c);
                    break;
                }
                }
            }
        }
    }
    const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
    COLORREF Expect(int x, int y) const { return kColors[(x + y) % n]; }
};

TEST(GdiDib, SetDIBitsToDeviceEveryDepthBothRowOrders)
{
    for (int bpp : {1, 4, 8, 16, 24, 32}) {
        for (bool bottomUp : {true, false}) {
            TestDib dib(5, 3, bpp, bottomUp);
            Canvas c(7, 5);
            // The result is the number of scan lines set. Placing the 5 x 3 picture at (1, 1) on a
            // 7 x 5 canvas leaves a one-pixel border that must stay white.
            EXPECT_EQ(SetDIBitsToDevice(c.dc, 1, 1, 5, 3, 0, 0, 0, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS), 3);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    EXPECT_EQ(c.At(x + 1, y + 1), dib.Expect(x, y)) << bpp << (bottomUp ? " up " : " down ") << x << "," << y;
            EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255));
            // Part of the DIB, on a 16-bit and an 8-bit destination as well.
            Canvas part(2, 2);
            // The source y counts from the bottom for a bottom-up DIB and from the top for a
            // top-down one. Hence 0 in the first case and 1 in the second both select picture rows
            // 1 and 2, and the source x of 3 selects columns 3 and 4.
            SetDIBitsToDevice(part.dc, 0, 0, 2, 2, 3, bottomUp ? 0 : 1, 0, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
            EXPECT_EQ(part.At(0, 0), dib.Expect(3, 1)) << bpp;
            EXPECT_EQ(part.At(1, 1), dib.Expect(4, 2)) << bpp;
        }
    }
}

TEST(GdiDib, BandsStretchAndConversionsBack)
{
    // Two bands of a bottom-up DIB: scans 0-1 (the bottom rows), then scan 2.
    TestDib dib(4, 3, 24, true);
    Canvas c(4, 3);
    int stride = vl::platform::Surface::StrideFor(4, 24);
    // The rectangle describes the whole picture while the last two numbers before the bits
    // describe the band: start at scan 0, two scans. Scan 0 lands on canvas row 2 and scan 1 on
    // row 1.
    SetDIBitsToDevice(c.dc, 0, 0, 4, 3, 0, 0, 0, 2, dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
    EXPECT_EQ(c.At(0, 2), dib.Expect(0, 2));
    EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255)); // top row not yet sent
    // The bits pointer must address the first scan of the band, not of the DIB, so it moves on by
    // two strides to match start scan 2.
    SetDIBitsToDevice(c.dc, 0, 0, 4, 3, 0, 0, 2, 1, dib.bits.data() + 2 * stride, dib.Info(), DIB_RGB_COLORS);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(c.At(x, 0), dib.Expect(x, 0));

    Canvas big(8, 6);
    // An exact doubling, so each source pixel becomes a 2 x 2 block: canvas (5, 3) comes from
    // source (2, 1). The expected result counts the 6 destination rows, not the 3 source rows.
    EXPECT_EQ(StretchDIBits(big.dc, 0, 0, 8, 6, 0, 0, 4, 3, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(big.At(x, y), dib.Expect(x / 2, y / 2)) << x << "," << y;

    // A device bitmap made from the DIB, read back as an 8-bit bottom-up DIB with a table.
    HDC screen = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    HBITMAP bm = CreateDIBitmap(screen, &dib.Info()->bmiHeader, CBM_INIT, dib.bits.data(), dib.Info(), DIB_RGB_COLORS);
    ASSERT_NE(bm, nullptr);
    // GetDIBits writes the colour table right behind the header, so both sit in one struct with
    // space for a full 8-bit table.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[256];
    } out{};
    out.h.biSize = sizeof(BITMAPINFOHEADER);
    // With no bits buffer and a bit count of 0, the call only fills in the header. The second call
    // relies on the width and planes written here.
    EXPECT_EQ(GetDIBits(screen, bm, 0, 3, nullptr, reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 3);
    EXPECT_EQ(out.h.biBitCount, 32); // the bitmap's own depth
    // Asks for a conversion to 8 bits; the positive height asks for bottom-up rows.
    out.h.biBitCount = 8;
    out.h.biHeight = 3;
    std::vector<BYTE> px(static_cast<size_t>(vl::platform::Surface::StrideFor(4, 8) * 3));
    EXPECT_EQ(GetDIBits(screen, bm, 0, 3, px.data(), reinterpret_cast<BITMAPINFO*>(&out), DIB_RGB_COLORS), 3);
    const int st8 = vl::platform::Surface::StrideFor(4, 8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            // Picture row 0 is the last row in memory, at offset 2 * 4 = 8. Going through the
            // returned table keeps the check independent of the order in which the colours were
            // put there.
            RGBQUAD q = out.c[px[static_cast<size_t>((2 - y) * st8 + x)]];
            EXPECT_EQ(RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), dib.Expect(x, y)) << x << "," << y;
        }
    // Device bitmap bits: rows word aligned, top-down.
    std::vector<BYTE> raw(static_cast<size_t>(GetBitmapBits(bm, 0, nullptr)));
    EXPECT_EQ(raw.size(), 4u * 4u * 3u);
    GetBitmapBits(bm, static_cast<LONG>(raw.size()), raw.data());
    EXPECT_EQ(raw[2], 0);   // (0,0) black
    EXPECT_EQ(raw[6], 255); // (1,0) red: B, G, R, X
    // Byte 0 is the blue of pixel (0, 0), so after writing the bits back that black pixel must
    // read RGB(0, 0, 7).
    raw[0] = 7;
    EXPECT_EQ(SetBitmapBits(bm, static_cast<DWORD>(raw.size()), raw.data()), static_cast<LONG>(raw.size()));
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, bm);
    EXPECT_EQ(GetPixel(mem, 0, 0), RGB(0, 0, 7));
    // The bitmap has to leave the memory DC before it is deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
    DeleteDC(screen);
}

TEST(GdiDib, SectionsKeepTheCallersRowOrderAndRejectBadHeaders)
{
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bi{};
    bi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    // On success the call hands out a pointer to the section's own pixels, so a write through it
    // shows up in drawing without another call.
    HBITMAP bm = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bm, nullptr);
    // Bottom-up: the first row in memory is the bottom one.
    static_cast<DWORD*>(bits)[0] = 0x00FF0000;
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
    // The rest of the section was never written and is expected to read as black.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0));
    DIBSECTION ds{};
    // Asking for a full DIBSECTION works because the bitmap is a section. It must report the same
    // pixel address and the positive height it was made with.
    EXPECT_EQ(GetObject(bm, sizeof ds, &ds), static_cast<int>(sizeof ds));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    SelectObject(dc, old);
    // This also ends the life of the pixel memory; the pointer still holds the old address when
    // the loop below starts.
    DeleteObject(bm);

    struct Bad {
        LONG w, h;
        WORD bpp;
        DWORD compression, size;
    } bad[] = {
        {2, 2, 7, BI_RGB, sizeof(BITMAPINFOHEADER)},   // no such depth
        {0, 2, 8, BI_RGB, sizeof(BITMAPINFOHEADER)},   // empty
        {2, 0, 8, BI_RGB, sizeof(BITMAPINFOHEADER)},   // empty
        {1 << 20, 2, 8, BI_RGB, sizeof(BITMAPINFOHEADER)}, // absurd width
        {2, 2, 8, BI_RLE8, sizeof(BITMAPINFOHEADER)},  // compressed
        {2, 2, 8, BI_RGB, 12},                         // short header
    };
    // Each entry breaks one rule and is otherwise valid, so a refusal can be tied to that rule.
    for (auto& b : bad) {
        bi.h.biWidth = b.w;
        bi.h.biHeight = b.h;
        bi.h.biBitCount = b.bpp;
        bi.h.biCompression = b.compression;
        bi.h.biSize = b.size;
        EXPECT_EQ(CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
        // A failed call must clear the pointer. The first round proves it, as the pointer still
        // holds the deleted section's address at that point.
        EXPECT_EQ(bits, nullptr);
        BYTE px[64] = {};
        // The drawing path must refuse the same headers, reporting 0 scan lines.
        EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, 2, 2, 0, 0, 0, 2, px, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS), 0);
    }
    // A colour count beyond the depth is held to the depth.
    bi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 1, 1, 1, BI_RGB, 0, 0, 0, 0xFFFFFFFF, 0};
    bi.c[1] = RGBQUAD{0, 0, 255, 0};
    Canvas c(2, 1);
    // 0x40 is 01 in its top two bits: pixel 0 takes entry 0 and pixel 1 takes entry 1, the red
    // one. The other three bytes pad the row to four.
    BYTE px[4] = {0x40, 0, 0, 0};
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 2, 1, 0, 0, 0, 1, px, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS), 1);
    EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));
    DeleteDC(dc);
}

} // namespace

namespace {

TEST(GdiDib, BitfieldRowsWithShortAndLongHeaders)
{
    // 16-bit 5-6-5 rows: masks after a plain header, or inside a longer one.
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
        BYTE rest[64];
    } shortInfo{}, longInfo{};
    shortInfo.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
    shortInfo.masks[0] = 0xF800;
    shortInfo.masks[1] = 0x07E0;
    shortInfo.masks[2] = 0x001F;
    // The masks sit at offset 40 in both forms, so one copy serves both; only the header size
    // differs.
    longInfo = shortInfo;
    // The size becomes 40 + 68 = 108 bytes, covering the masks and 56 of the 64 spare bytes, so
    // the masks now count as part of the header.
    longInfo.h.biSize = sizeof(BITMAPINFOHEADER) + 68; // a version-5 sized header
    // Each value fills one mask completely: five red bits or six green ones must widen to 255. Two
    // words make exactly one four-byte row.
    WORD px[2] = {0xF800, 0x07E0};                    // red, green
    for (auto* info : {&shortInfo, &longInfo}) {
        Canvas c(2, 1);
        ASSERT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 2, 1, 0, 0, 0, 1, px, reinterpret_cast<BITMAPINFO*>(info), DIB_RGB_COLORS), 1);
        EXPECT_EQ(c.At(0, 0), RGB(255, 0, 0));
        EXPECT_EQ(c.At(1, 0), RGB(0, 255, 0));
    }
    shortInfo.masks[0] = 0x1234; // masks of no known layout are refused
    Canvas c(2, 1);
    EXPECT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 2, 1, 0, 0, 0, 1, px, reinterpret_cast<BITMAPINFO*>(&shortInfo), DIB_RGB_COLORS), 0);
}

} // namespace

namespace {

TEST(GdiDib, DibColoursOnAMonochromeBitmapTakeTheNearerOfBlackAndWhite)
{
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } bi{};
    bi.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, -1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Nine bytes of pixels and three zero bytes that pad the row to twelve.
    BYTE px[12] = {200, 200, 200, 40, 40, 40, 250, 250, 250}; // light, dark, light
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(3, 1, 1, 1, nullptr);
    // A colour to monochrome blit would set just the pixels equal to the background, here the
    // middle one, giving 0x40. SetDIBits must ignore this colour.
    SetBkColor(dc, RGB(40, 40, 40)); // the background rule is for blits only
    EXPECT_EQ(SetDIBits(dc, mono, 0, 1, px, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS), 1);
    BYTE bits[2] = {};
    GetBitmapBits(mono, 2, bits);
    // 200 and 250 are nearer to white and 40 to black, so the bits are 101, or 0xA0. The mask
    // drops the five bits beyond the three pixels.
    EXPECT_EQ(bits[0] & 0xE0, 0xA0);
    DeleteObject(mono);
    DeleteDC(dc);
}

} // namespace

namespace {

// A packed DIB: header, then `tableBytes` of masks or colours, then the rows.
std::vector<BYTE> PackedDib(LONG width, LONG height, WORD bits, DWORD compression, DWORD colorsUsed, size_t tableBytes)
{
    const size_t stride = static_cast<size_t>(vl::platform::Surface::StrideFor(width, bits));
    // `tableBytes` is taken as given, so callers must keep it in step with `colorsUsed`, four
    // bytes for each colour.
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + tableBytes + stride * static_cast<size_t>(height < 0 ? -height : height));
    const BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), width, height, 1, bits, compression, 0, 0, 0, colorsUsed, 0};
    std::memcpy(dib.data(), &h, sizeof h);
    // Needs `tableBytes` of at least 12; with less, the masks would run on into the rows.
    if (compression == BI_BITFIELDS) {
        const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(dib.data() + sizeof h, masks, sizeof masks);
    }
    return dib;
}

TEST(GdiDib, PackedDibsAreCheckedAgainstTheirSize)
{
    using vl::platform::DibLayout;
    using vl::platform::ReadPackedDib;
    // A DIB, how much of its end to hide, and what the reader should find in the remainder.
    struct Case {
        const char* what;
        std::vector<BYTE> dib;
        size_t cut;         // bytes taken off the end
        bool fits;
        size_t pixelsAt;    // offset of the rows when it fits
        int colorCount;
    };
    // The first case has a 40-byte header, 16 bytes of table and two 4-byte rows: rows start at 56
    // and the total is 64, so hiding one byte makes it fail. A colour count of 0 at 1 bit means
    // the full two entries, hence 48. The cut-off masks leave 56 - 9 = 47 bytes, only 7 of the 12
    // mask bytes.
    const Case cases[] = {
        {"8 bits, 4 colours", PackedDib(3, 2, 8, BI_RGB, 4, 16), 0, true, 56, 4},
        {"8 bits, one byte short of the rows", PackedDib(3, 2, 8, BI_RGB, 4, 16), 1, false, 0, 0},
        {"1 bit, full table", PackedDib(9, 1, 1, BI_RGB, 0, 8), 0, true, 48, 2},
        {"24 bits with a table that is skipped", PackedDib(2, 2, 24, BI_RGB, 3, 12), 0, true, 52, 0},
        {"masks after a plain header", PackedDib(2, -1, 16, BI_BITFIELDS, 0, 12), 0, true, 52, 0},
        {"masks cut off", PackedDib(2, -1, 16, BI_BITFIELDS, 0, 12), 4 + 5, false, 0, 0},
        {"header only", PackedDib(2, 2, 24, BI_RGB, 0, 0), 16, false, 0, 0},
        {"shorter than a header", PackedDib(1, 1, 8, BI_RGB, 1, 4), 10, false, 0, 0},
    };
    for (const Case& c : cases) {
        DibLayout dib;
        // Only the stated size shrinks; the buffer stays whole, so the reader has to go by the
        // size it is given.
        const size_t size = c.dib.size() - c.cut;
        ASSERT_EQ(ReadPackedDib(c.dib.data(), size, dib), c.fits) << c.what;
        if (!c.fits)
            continue;
        EXPECT_EQ(dib.pixels - c.dib.data(), static_cast<ptrdiff_t>(c.pixelsAt)) << c.what;
        EXPECT_EQ(dib.colorCount, c.colorCount) << c.what;
        // The layout points into the caller's buffer, so that buffer must outlive it.
        EXPECT_EQ(reinterpret_cast<const BYTE*>(dib.header), c.dib.data()) << c.what;
        // Row 0 is the top of the picture: the last row in memory when bottom-up, the first
        // otherwise.
        EXPECT_EQ(dib.Row(0), dib.bottomUp ? dib.pixels + dib.stride * (dib.height - 1) : dib.pixels) << c.what;
    }

    std::vector<BYTE> longHeader = PackedDib(1, 1, 8, BI_RGB, 1, 4);
    // The DIB is 48 bytes long and its header now claims 49, which must be refused before anything
    // behind the header is looked for.
    reinterpret_cast<BITMAPINFOHEADER*>(longHeader.data())->biSize = static_cast<DWORD>(longHeader.size() + 1);
    DibLayout dib;
    EXPECT_FALSE(ReadPackedDib(longHeader.data(), longHeader.size(), dib));
    EXPECT_FALSE(ReadPackedDib(nullptr, 100, dib));
}

// Pixels written through GetDirectRows land where the blit they stand for
// puts them: a 32-bit DIB through SetDIBitsToDevice on the 32-bit screen,
// device indices of a compatible bitmap through BitBlt on the 8-bit one,
// with the window's origin in the screen and its visible region applied.
TEST(GdiDib, DirectRowsTakeTheBytesTheBlitWouldLeave)
{
    constexpr int kW = 4, kH = 3;
    for (int bits : {32, 8}) {
        ASSERT_TRUE(vl::platform::SetScreenFormat(16, 12, bits));
        vl::platform::Surface& screen = vl::platform::ScreenSurface();
        // The region is in surface coordinates, while drawing through the DC counts from the
        // origin (2, 1).
        HRGN visible = CreateRectRgn(2, 1, 12, 9);
        HDC dc = vl::platform::CreateSurfaceDC(&screen, POINT{2, 1}, visible);
        DeleteObject(visible);
        const int bytes = bits / 8;
        std::vector<BYTE> pattern(static_cast<size_t>(kW * kH * bytes));
        // Bytes run from 7 to 19 in a repeating pattern, for example 7 + 15 % 13 = 9 at index 5.
        // At 32 bits the fourth byte of each pixel is 0, as it carries no colour.
        for (size_t i = 0; i < pattern.size(); ++i)
            pattern[i] = bits == 32 && i % 4 == 3 ? 0 : static_cast<BYTE>(7 + 3 * i % 13);
        // A known filler everywhere makes a stray write outside the rectangle show up when the
        // whole surface is compared.
        std::fill(screen.pixels.begin(), screen.pixels.end(), BYTE{0x55});

        if (bits == 32) {
            BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            SetDIBitsToDevice(dc, 1, 2, kW, kH, 0, 0, 0, kH, pattern.data(), reinterpret_cast<BITMAPINFO*>(&header),
                              DIB_RGB_COLORS);
        } else {
            HDC memory = CreateCompatibleDC(dc);
            HBITMAP bitmap = CreateCompatibleBitmap(dc, kW, kH);
            HGDIOBJ old = SelectObject(memory, bitmap);
            // Puts raw palette indices into the bitmap. Its rows are 4 bytes wide, already an even
            // number, so the tightly packed pattern fits without padding.
            SetBitmapBits(bitmap, static_cast<DWORD>(pattern.size()), pattern.data());
            BitBlt(dc, 1, 2, kW, kH, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
        }
        // A copy of the whole screen, taken before the surface is filled again for the direct way.
        const std::vector<BYTE> blitted = screen.pixels;

        std::fill(screen.pixels.begin(), screen.pixels.end(), BYTE{0x55});
        vl::platform::DirectRows rows;
        // DC point (1, 2) is surface point (3, 3), and 4 x 3 pixels from there lie inside the
        // visible region.
        ASSERT_TRUE(vl::platform::GetDirectRows(dc, 1, 2, kW, kH, &rows)) << bits;
        EXPECT_EQ(rows.bitsPerPixel, bits);
        // Rows are reached by `step` bytes, which is the surface's row distance and not the width
        // of the rectangle.
        for (int y = 0; y < kH; ++y)
            std::memcpy(rows.first + y * rows.step, pattern.data() + y * kW * bytes, static_cast<size_t>(kW * bytes));
        EXPECT_EQ(screen.pixels, blitted) << bits;

        // Any part outside the visible region, the screen or the DC's clip
        // gives no rows, and the record is left alone.
        vl::platform::DirectRows none;
        // Starts at surface x = 2 + 7 = 9 and would end at 13, past the region's right edge of 12.
        EXPECT_FALSE(vl::platform::GetDirectRows(dc, 7, 2, kW, kH, &none)) << bits;  // past the visible right
        EXPECT_FALSE(vl::platform::GetDirectRows(dc, -3, 0, kW, kH, &none)) << bits; // left of the screen
        EXPECT_FALSE(vl::platform::GetDirectRows(dc, 1, 2, 0, kH, &none)) << bits;
        // The clip ends at DC x = 3. Four pixels from x = 1 would reach 5 and are refused, while
        // two end exactly at 3 and are granted.
        IntersectClipRect(dc, 0, 0, 3, 10);
        EXPECT_FALSE(vl::platform::GetDirectRows(dc, 1, 2, kW, kH, &none)) << bits;
        EXPECT_TRUE(vl::platform::GetDirectRows(dc, 1, 2, 2, kH, &none)) << bits;
        EXPECT_EQ(none.first, rows.first);
        vl::platform::ReleaseSurfaceDC(dc);
    }
    // Sets the 32-bit screen that the checks below are measured against, once the last DC on the
    // small screen has been released.
    ASSERT_TRUE(vl::platform::SetScreenFormat(1024, 768, 32));

    // Bitmaps whose bytes a blit would convert give none: 24-bit, and 8-bit
    // without the screen's palette.
    for (int bits : {24, 8}) {
        Canvas canvas(4, 4, bits);
        vl::platform::DirectRows none;
        EXPECT_FALSE(vl::platform::GetDirectRows(canvas.dc, 0, 0, 2, 2, &none)) << bits;
        // A refusal leaves the record as it was built, with a null first row.
        EXPECT_EQ(none.first, nullptr);
    }
}

} // namespace
