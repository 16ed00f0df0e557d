// Image lists drawn through their masks: a mask colour, explicit masks,
// unmasked lists, and a list loaded from a bitmap resource.
#include "platform/win/CommonControls.h"
#include "platform/win/Folders.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Resources.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a 32 x 16 target bitmap selected into a memory DC, and a strip holding two 8 x 8
// images. The tests add the strip to an image list, fill the target with one colour, draw an image
// over it and read single pixels back, so a pixel that still has the fill colour shows that the
// draw left it alone.
class ImageListTest : public ::testing::Test {
protected:
    static constexpr COLORREF kRed = RGB(255, 0, 0);
    static constexpr COLORREF kBlue = RGB(0, 0, 255);
    static constexpr COLORREF kKey = RGB(255, 0, 255);
    static constexpr COLORREF kGreen = RGB(0, 128, 0);

    void SetUp() override
    {
        dc_ = CreateCompatibleDC(nullptr);
        target_ = CreateBitmap(32, 16, 1, 32, nullptr);
        // The previous bitmap is kept because TearDown has to put it back before target_ can be
        // deleted.
        old_ = SelectObject(dc_, target_);
        // A strip of two 8 x 8 images: red with a key-coloured left half, and blue.
        strip_ = CreateBitmap(16, 8, 1, 32, nullptr);
        HDC s = CreateCompatibleDC(nullptr);
        HGDIOBJ o = SelectObject(s, strip_);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                SetPixel(s, x, y, x >= 8 ? kBlue : x < 4 ? kKey : kRed);
        // A bitmap can be selected into only one DC at a time, so the strip is released here
        // before the image lists read it.
        SelectObject(s, o);
        DeleteDC(s);
    }
    void TearDown() override
    {
        // Order matters: a bitmap still selected into a DC cannot be deleted, so the old one goes
        // back in first.
        SelectObject(dc_, old_);
        DeleteObject(target_);
        DeleteObject(strip_);
        DeleteDC(dc_);
    }
    void Clear(COLORREF c)
    {
        HBRUSH b = CreateSolidBrush(c);
        RECT r{0, 0, 32, 16};
        FillRect(dc_, &r, b);
        DeleteObject(b);
    }
    HDC dc_ = nullptr;
    HBITMAP target_ = nullptr;
    HGDIOBJ old_ = nullptr;
    HBITMAP strip_ = nullptr;
};

TEST_F(ImageListTest, MaskColourDrawsTransparentAndOnTheBackgroundColour)
{
    // Room for two images and no growth, which is exactly what the strip needs.
    HIMAGELIST list = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 2, 0);
    ASSERT_NE(list, nullptr);
    // The return value is the index of the first image added. The strip is 16 pixels wide, so one
    // call adds 16 / 8 = 2 images.
    EXPECT_EQ(ImageList_AddMasked(list, strip_, kKey), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    // The background colour shows through the mask only with ILD_NORMAL and a real colour.
    // CLR_NONE makes ILD_NORMAL behave as transparent, and ILD_TRANSPARENT ignores a background
    // colour that is set.
    struct Case {
        UINT style;
        COLORREF bk;
        COLORREF keyPixel;  // where the image has the mask colour
    } cases[] = {
        {ILD_TRANSPARENT, CLR_NONE, kGreen},
        {ILD_NORMAL, CLR_NONE, kGreen},
        {ILD_NORMAL, RGB(192, 192, 192), RGB(192, 192, 192)},
        {ILD_TRANSPARENT, RGB(192, 192, 192), kGreen},
    };
    for (const Case& c : cases) {
        Clear(kGreen);
        ImageList_SetBkColor(list, c.bk);
        // Drawn at 4, 4 the image covers x 4 to 11. Target pixel 5, 6 is image pixel 1, 2 in the
        // key half, and 10, 6 is image pixel 6, 2 in the red half; x 3 and x 12 lie just outside
        // on either side.
        ASSERT_TRUE(ImageList_Draw(list, 0, dc_, 4, 4, c.style));
        EXPECT_EQ(GetPixel(dc_, 5, 6), c.keyPixel) << "style " << c.style;
        EXPECT_EQ(GetPixel(dc_, 10, 6), kRed) << "style " << c.style;
        EXPECT_EQ(GetPixel(dc_, 3, 6), kGreen) << "outside the image";
        EXPECT_EQ(GetPixel(dc_, 12, 6), kGreen) << "outside the image";
    }
    // The second image has no key colour at all.
    Clear(kGreen);
    ImageList_Draw(list, 1, dc_, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(dc_, 0, 0), kBlue);
    EXPECT_EQ(GetPixel(dc_, 7, 7), kBlue);
    // The mask alone: black where the image is, white where it is not.
    Clear(kGreen);
    ImageList_Draw(list, 0, dc_, 0, 0, ILD_MASK);
    EXPECT_EQ(GetPixel(dc_, 1, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc_, 6, 1), RGB(0, 0, 0));
    // Index 2 is one past the last image.
    EXPECT_FALSE(ImageList_Draw(list, 2, dc_, 0, 0, ILD_NORMAL));
    EXPECT_TRUE(ImageList_Destroy(list));
    // A destroyed handle has to be recognised as dead: destroying it again fails and its count
    // reads as zero.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
}

TEST_F(ImageListTest, UnmaskedListsAndExplicitMasks)
{
    // Created without ILC_MASK, so the key colour has nowhere to be recorded. Two images go into a
    // list with room for one, which also makes it grow.
    HIMAGELIST plain = ImageList_Create(8, 8, ILC_COLOR32, 1, 1);
    EXPECT_EQ(ImageList_AddMasked(plain, strip_, kKey), 0);
    Clear(kGreen);
    ImageList_Draw(plain, 0, dc_, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(dc_, 1, 1), kKey) << "no mask: drawn as it is";
    ImageList_Destroy(plain);

    // A monochrome mask whose 1 bits mark the bottom half transparent.
    BYTE bits[2 * 8] = {};  // rows of 16 bits, word aligned
    // Each row takes two bytes, so row 4 is bytes 8 and 9; setting both masks the lower half of
    // both images.
    for (int y = 4; y < 8; ++y)
        bits[y * 2] = bits[y * 2 + 1] = 0xFF;
    HBITMAP mask = CreateBitmap(16, 8, 1, 1, bits);
    HIMAGELIST masked = ImageList_Create(8, 8, ILC_COLOR32 | ILC_MASK, 2, 2);
    EXPECT_EQ(ImageList_Add(masked, strip_, mask), 0);
    // The second add appends after the first two images, so its first index is 2 and the list has
    // to grow.
    EXPECT_EQ(ImageList_Add(masked, strip_, mask), 2);
    EXPECT_EQ(ImageList_GetImageCount(masked), 4);
    Clear(kGreen);
    // Image 3 is the blue one from the second add. Row 2 is opaque, while row 6 is masked and
    // leaves the green fill.
    ImageList_Draw(masked, 3, dc_, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(GetPixel(dc_, 2, 2), kBlue);
    EXPECT_EQ(GetPixel(dc_, 2, 6), kGreen);
    EXPECT_TRUE(ImageList_Remove(masked, 0));
    EXPECT_EQ(ImageList_GetImageCount(masked), 3);
    // Index -1 removes every image, not just one.
    EXPECT_TRUE(ImageList_Remove(masked, -1));
    EXPECT_EQ(ImageList_GetImageCount(masked), 0);
    ImageList_Destroy(masked);
    DeleteObject(mask);
    // Sizes nobody could mean are refused.
    EXPECT_EQ(ImageList_Create(0, 8, ILC_MASK, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Create(8, 100000, ILC_MASK, 1, 1), nullptr);
}

TEST_F(ImageListTest, LoadedFromABitmapResource)
{
    HMODULE module = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
    ASSERT_NE(module, nullptr);
    // Bitmap 113 is 3 x 2 pixels: three images one pixel wide.
    HIMAGELIST list = ImageList_LoadBitmap(module, MAKEINTRESOURCE(113), 1, 0, RGB(192, 192, 192));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(list, &cx, &cy);
    EXPECT_EQ(cx, 1);
    EXPECT_EQ(cy, 2);
    ImageList_Destroy(list);
    EXPECT_EQ(ImageList_LoadBitmap(module, MAKEINTRESOURCE(9999), 1, 0, CLR_NONE), nullptr);
    // An image 4 pixels wide does not fit even once into a bitmap 3 pixels wide, so no list is
    // made.
    EXPECT_EQ(ImageList_LoadBitmap(module, MAKEINTRESOURCE(113), 4, 0, CLR_NONE), nullptr);
    FreeLibrary(module);
}

} // namespace
