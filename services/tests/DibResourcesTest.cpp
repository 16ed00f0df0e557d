// DIB resources: loading, expanding to 4-byte pixels, drawing, and masked
// bitmaps drawn transparent and disabled. The bitmaps come from a resource
// module built from tests/data/DibResources.rc, loaded like the resource
// library.
#include "services/DibResources.h"
#include "services/MaskedBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/tests/GdiTestUtil.h"
#include "platform/win/Folders.h"
#include "platform/win/Memory.h"
#include "platform/win/Resources.h"
#include "platform/win/User.h"

using gditest::Canvas;

namespace {

// Gives a test the resource module it reads from. The loaders take a bare id or name and no
// module, so SetUp registers the module for them. TearDown undoes this in the reverse order.
class DibResources : public ::testing::Test {
protected:
    HMODULE module = nullptr;
    void SetUp() override
    {
        // The module is looked for in the program's own folder, so it must be built next to the
        // test. If it is missing, the fatal check leaves SetUp before anything is registered; the
        // test body is skipped but TearDown still runs, which is why that one checks the handle
        // for null.
        module = LoadLibrary((vl::platform::ProgramFolder() + "vl_dib_resources.so").c_str());
        ASSERT_NE(module, nullptr);
        SetBitmapResourceInstance(module);
    }
    void TearDown() override
    {
        // The registration goes before the module does, so the loaders are not left with the
        // handle of an unloaded library.
        SetBitmapResourceInstance(nullptr);
        if (module)
            FreeLibrary(module);
    }
};

// Copies the first bytes of a global block and frees the block, so the caller hands over ownership
// and must not use the handle again. A null block gives an empty vector, which makes a comparison
// fail instead of crashing. The block must hold at least the bytes asked for; its size is not
// looked at.
std::vector<uint8_t> TakeBlock(HGLOBAL block, size_t bytes)
{
    std::vector<uint8_t> out;
    if (!block)
        return out;
    auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    out.assign(p, p + bytes);
    GlobalUnlock(block);
    GlobalFree(block);
    return out;
}

TEST_F(DibResources, TwoByTwoRgbComesOutTopRowFirstAsFourBytePixels)
{
    int32_t w = 0, h = 0;
    std::vector<uint8_t> px = TakeBlock(LoadDibResourceAsRgb(140, &w, &h), 16);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 2);
    // A pixel is a byte of 255 followed by red, green and blue, so 255, 0, 255, 0 is green. Rows
    // follow each other without padding: 2 x 2 x 4 = 16 bytes.
    const std::vector<uint8_t> expected = {
        255, 0, 255, 0,   255, 255, 255, 255, // green, white
        255, 0, 0, 255,   255, 255, 0, 0,     // blue, red
    };
    EXPECT_EQ(px, expected);
}

// Checks the palette expansion against an independent decoder. Resource 141 and the file
// palette8.bmp must hold the same picture, or the comparison means nothing.
TEST_F(DibResources, EightBitPictureMatchesImageMagicksReading)
{
    int32_t w = 0, h = 0;
    HGLOBAL block = LoadDibResourceAsRgb(141, &w, &h);
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(w, 5);
    ASSERT_EQ(h, 4);
    // Taken before the check for ImageMagick, so the block is freed even when the test is skipped.
    std::vector<uint8_t> ours = TakeBlock(block, static_cast<size_t>(w * h * 4));
    // The fixture in the source tree (VL_SOURCE_DIR under CTest).
    const char* root = std::getenv("VL_SOURCE_DIR");
    // Without the variable the path comes from __FILE__. That works if the path given to the
    // compiler still resolves from the current folder, hence the existence check with its hint.
    std::filesystem::path bmp = root ? std::filesystem::path(root) / "services" / "tests" / "data" / "palette8.bmp"
                                     : std::filesystem::path(__FILE__).parent_path() / "data" / "palette8.bmp";
    ASSERT_TRUE(std::filesystem::exists(bmp)) << bmp << " (set VL_SOURCE_DIR to the source folder)";
    if (std::system("convert -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick is not available";
    // Asks for raw red, green and blue bytes with no header, 5 x 4 x 3 = 60 of them. The single
    // quotes keep a path with spaces in one piece.
    std::string command = "convert '" + bmp.string() + "' -depth 8 rgb:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<uint8_t> theirs(static_cast<size_t>(w * h * 3));
    // A failing converter shows up here as a short count. The count is checked after pclose, so
    // the pipe is closed on that path too.
    size_t got = fread(theirs.data(), 1, theirs.size(), pipe);
    pclose(pipe);
    ASSERT_EQ(got, theirs.size());
    // The two layouts differ by the leading 255: pixel i starts at 4i here and at 3i there. Red of
    // pixel 7 is byte 29 of ours and byte 21 of theirs.
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(ours[static_cast<size_t>(4 * i)], 255);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(ours[static_cast<size_t>(4 * i + 1 + c)], theirs[static_cast<size_t>(3 * i + c)]) << i << " " << c;
    }
    // The picture was made from pixels (53 i, 97 i + 11, 255 - 13 i).
    EXPECT_EQ(ours[4 * 7 + 1], (7 * 53) % 256);
    // Pixel 7 is column 2 of the second row, since a row has 5. Its green is 7 x 97 + 11 = 690,
    // which wraps to 178 in a byte.
    EXPECT_EQ(ours[4 * 7 + 2], (7 * 97 + 11) % 256);
}

TEST_F(DibResources, ShortColourTableIsHonouredAndBadResourcesGiveNothing)
{
    int32_t w = 0, h = 0;
    std::vector<uint8_t> px = TakeBlock(LoadDibResourceAsRgb(145, &w, &h), 12);
    ASSERT_EQ(w, 3);
    const std::vector<uint8_t> expected = {255, 16, 32, 48, 255, 160, 176, 192, 255, 160, 176, 192};
    EXPECT_EQ(px, expected);
    EXPECT_EQ(LoadDibResourceAsRgb(144, &w, &h), nullptr); // pixels promised but missing
    // The same resource does become a bitmap through CreateBitmapFromResource in the test of
    // colour tables below; it is the expansion to four bytes that refuses it.
    EXPECT_EQ(LoadDibResourceAsRgb(142, &w, &h), nullptr); // 4 bits: not expanded
    EXPECT_EQ(LoadDibResourceAsRgb(999, &w, &h), nullptr);
    EXPECT_EQ(LoadBitmapResource(999), nullptr);
    EXPECT_NE(LoadBitmapResource(140), nullptr);

    // A failed load gives -1 and leaves no block in the slot, a good one gives 0 and fills in
    // block and size. The slot does not free its block, so the test does so at the end.
    ImageBufferRecord slots[3];
    EXPECT_EQ(LoadDibResourceIntoSlot(999, slots, 1), -1);
    EXPECT_EQ(slots[1].block, nullptr);
    EXPECT_EQ(LoadDibResourceIntoSlot(140, slots, 1), 0);
    EXPECT_NE(slots[1].block, nullptr);
    EXPECT_EQ(slots[1].width, 2);
    EXPECT_EQ(slots[1].height, 2);
    EXPECT_EQ(slots[1].reserved0, 0);
    GlobalFree(slots[1].block);
}

// Needs no resource module, because the bitmaps are built in memory. One layout that parses is the
// base, and a case spoils one thing about it.
TEST(DibLayout, HeadersThatDoNotFitAreRefused)
{
    // A packed bitmap as it lies in a resource: 40 bytes of header, 16 of colours, then the
    // pixels, with no gaps between. The picture needs 8 of the 16 pixel bytes.
    struct Dib {
        BITMAPINFOHEADER h;
        RGBQUAD colours[4];
        uint8_t bits[16];
    };
    auto make = [] {
        Dib d{};
        // 3 by 2 pixels of 8 bits with 4 colours in use. The image size may be 0 for an
        // uncompressed bitmap, so the parser has to work out the pixel bytes itself.
        d.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, 2, 1, 8, BI_RGB, 0, 0, 0, 4, 0};
        return d;
    };
    DibLayout layout;
    Dib good = make();
    ASSERT_TRUE(ParseDib(&good, sizeof good, &layout));
    // Three bytes a row are rounded up to a multiple of four, and the colour count is the 4 of the
    // header, not the 256 that 8 bits could address.
    EXPECT_EQ(layout.stride, 4);
    EXPECT_EQ(layout.colorCount, 4);
    EXPECT_EQ(layout.Row(0), good.bits + 4); // bottom-up: the top row is stored last
    struct Case {
        const char* what;
        void (*spoil)(Dib&);
        size_t size;
    };
    // The first case is one byte short: 40 + 16 + 7 = 63, where two rows of 4 need 64. With the
    // huge height, stride times height no longer fits in 32 bits, so the size check must not wrap
    // round and pass.
    const Case cases[] = {
        {"short of the pixels", [](Dib&) {}, sizeof(BITMAPINFOHEADER) + 16 + 7},
        {"shorter than a header", [](Dib&) {}, 20},
        {"header size past the end", [](Dib& d) { d.h.biSize = 4000; }, sizeof(Dib)},
        {"too many colours", [](Dib& d) { d.h.biClrUsed = 257; }, sizeof(Dib)},
        {"zero width", [](Dib& d) { d.h.biWidth = 0; }, sizeof(Dib)},
        {"huge height", [](Dib& d) { d.h.biHeight = 0x7FFFFFFF; }, sizeof(Dib)},
        {"compressed", [](Dib& d) { d.h.biCompression = BI_RLE8; }, sizeof(Dib)},
        {"odd depth", [](Dib& d) { d.h.biBitCount = 7; }, sizeof(Dib)},
    };
    for (const Case& c : cases) {
        // A fresh copy for the case, so that one spoiled field does not make the next case fail
        // for the wrong reason.
        Dib d = make();
        c.spoil(d);
        EXPECT_FALSE(ParseDib(&d, c.size, &layout)) << c.what;
    }
}

// The pixels start right after the colour table, so a table taken for longer than it is would
// shift the whole picture. The two bitmaps are copied to one row each of the canvas and compared
// there.
TEST_F(DibResources, FourBitColourTablesFollowColoursUsed)
{
    Canvas canvas(8, 2);
    HBITMAP all16 = CreateBitmapFromResource(canvas.dc, MAKEINTRESOURCE(142));
    HBITMAP five = CreateBitmapFromResource(canvas.dc, MAKEINTRESOURCE(143));
    ASSERT_NE(all16, nullptr);
    ASSERT_NE(five, nullptr);
    HDC memory = CreateCompatibleDC(canvas.dc);
    HGDIOBJ old = SelectObject(memory, all16);
    BitBlt(canvas.dc, 0, 0, 2, 1, memory, 0, 0, SRCCOPY);
    SelectObject(memory, five);
    BitBlt(canvas.dc, 0, 1, 2, 1, memory, 0, 0, SRCCOPY);
    // Puts the first bitmap of the context back, since a bitmap that is still selected must not be
    // deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(all16);
    DeleteObject(five);
    EXPECT_EQ(canvas.At(0, 0), RGB(128, 128, 0));
    EXPECT_EQ(canvas.At(1, 0), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(0, 1), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(1, 1), RGB(255, 255, 255));
    EXPECT_EQ(CreateBitmapFromResource(canvas.dc, MAKEINTRESOURCE(144)), nullptr);
}

TEST_F(DibResources, BlitsAndPartsOfDibsDrawnDirectly)
{
    Canvas canvas(10, 6);
    // Draws in the bitmap's own size with its corner at (3, 2), so it covers columns 3 and 4, and
    // column 5 keeps the white of the canvas.
    BlitResourceBitmap(canvas.dc, 140, 3, 2);
    EXPECT_EQ(canvas.At(3, 2), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(4, 2), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(3, 3), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(4, 3), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(5, 3), RGB(255, 255, 255));

    // Columns 1 and 2 of the top row of picture 147: blue and grey.
    HGLOBAL dib = LoadBitmapResource(147);
    ASSERT_NE(dib, nullptr);
    // The numbers are target corner (0, 5), size 2 by 1 and source corner (1, 0).
    DrawDibResource(canvas.dc, dib, 0, 5, 2, 1, 1, 0);
    EXPECT_EQ(canvas.At(0, 5), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(1, 5), RGB(128, 128, 128));
    // The whole picture: source y counts from the top.
    DrawDibResource(canvas.dc, dib, 6, 0, 4, 2, 0, 0);
    EXPECT_EQ(canvas.At(6, 0), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(9, 1), RGB(255, 0, 0));
    EXPECT_EQ(canvas.At(9, 0), RGB(255, 255, 255));
    // A handle that names no loaded bitmap draws nothing.
    Canvas untouched(4, 4);
    DrawDibResource(untouched.dc, reinterpret_cast<HGLOBAL>(static_cast<intptr_t>(12345)), 0, 0, 4, 4, 0, 0);
    EXPECT_EQ(untouched.Picture(), "....\n....\n....\n....\n");
}

// The colour treated as transparent. Passed to Picture(), it is the colour marked '#'; white is
// '.', and other colours are '?'.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// One object loads three bitmaps of 4 by 3, 6 by 5 and 2 by 2 in turn, so a size or mask kept from
// the bitmap before would show in the next drawing.
TEST_F(DibResources, MaskedBitmapDrawsTransparentAndMeasuresEachBitmapItLoads)
{
    MaskedBitmap bitmap;
    EXPECT_FALSE(bitmap.LoadBitmap(999));
    ASSERT_TRUE(bitmap.LoadBitmapByName("masked"));
    EXPECT_EQ(bitmap.GetWidth(), 4);
    EXPECT_EQ(bitmap.GetHeight(), 3);
    Canvas canvas(6, 5);
    RECT all{0, 0, 6, 5};
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(canvas.dc, &all, green);
    DeleteObject(green);
    // Drawn at (1, 1), so the ink in column 1 of the top row lands at (2, 1). The green ground
    // stays visible as '?' where the bitmap is magenta.
    bitmap.DrawTransparent(canvas.dc, 1, 1, kMagenta);
    ASSERT_NE(bitmap.GetMask(), nullptr);
    EXPECT_EQ(canvas.Picture(), "??????\n??#???\n?##???\n????#?\n??????\n");
    EXPECT_EQ(canvas.At(1, 1), RGB(0, 200, 0));

    // A bitmap all in the transparent colour leaves the screen as it was.
    // Reloading a larger bitmap measures it again, so it is drawn whole.
    ASSERT_TRUE(bitmap.LoadBitmapByName("plain"));
    // Loading drops the old mask, which was made for a picture of another size. The drawing call
    // above shows that a mask is there again after DrawTransparent.
    EXPECT_EQ(bitmap.GetMask(), nullptr);
    EXPECT_EQ(bitmap.GetWidth(), 6);
    EXPECT_EQ(bitmap.GetHeight(), 5);
    Canvas before(6, 5);
    bitmap.DrawTransparent(before.dc, 0, 0, kMagenta);
    EXPECT_EQ(before.Picture(), "......\n......\n......\n......\n......\n");
    Canvas whole(8, 7);
    bitmap.Draw(whole.dc, 1, 1, SRCCOPY);
    EXPECT_EQ(whole.Picture(kMagenta), "........\n.######.\n.######.\n.######.\n.######.\n.######.\n........\n");

    // A smaller one afterwards covers only its own pixels.
    ASSERT_TRUE(bitmap.LoadBitmap(140));
    EXPECT_EQ(bitmap.GetWidth(), 2);
    EXPECT_EQ(bitmap.GetHeight(), 2);
    Canvas small(8, 7);
    bitmap.Draw(small.dc, 1, 1, SRCCOPY);
    EXPECT_EQ(small.Picture(), "........\n.?......\n.??.....\n........\n........\n........\n........\n");
}

TEST_F(DibResources, MaskedBitmapDrawsAnEtchedDisabledLook)
{
    MaskedBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmapByName("masked"));
    Canvas canvas(4, 3);
    bitmap.DrawDisabled(canvas.dc, 0, 0, RGB(0, 0, 0));
    const COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW),
                   highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    // Ink (K) of the bitmap:      Expected:
    //   . K . .                     H S F H
    //   K K . .                     S S H H
    //   . . . K                     H H H F
    // S: ink whose lower-right neighbour is clear; H: clear pixels whose
    // lower-right neighbour is inked, and clear pixels of the last row and
    // column; F: the face colour elsewhere.
    const char* expected[3] = {"HSFH", "SSHH", "HHHF"};
    // Three pixels traced: the ink at (1, 0) has clear (2, 1) to its lower right and gives S.
    // Clear (2, 0) has clear (3, 1) there and keeps the face. The ink at (3, 2) sits in the corner
    // with no such neighbour and gives F.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            char e = expected[y][x];
            COLORREF want = e == 'H' ? highlight : e == 'S' ? shadow : face;
            EXPECT_EQ(canvas.At(x, y), want) << x << "," << y;
        }
}

} // namespace
