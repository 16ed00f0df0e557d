// Icons made from a colour bitmap and a mask, and the icons a window is given.
#include "WindowTestSupport.h"

#include "platform/win/Icon.h"
#include "platform/win/gdi/Gdi.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

// A top-down DIB section of the given depth holding the given rows.
HBITMAP Dib(int width, int height, WORD bits, const std::vector<BYTE>& rows)
{
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[2];
    } info{};
    info.header = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), width, -height, 1, bits, BI_RGB, 0, 0, 0, 0, 0};
    info.colors[1] = RGBQUAD{255, 255, 255, 0};
    void* p = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &p, nullptr, 0);
    if (bm != nullptr)
        std::memcpy(p, rows.data(), rows.size());
    return bm;
}

TEST(Icon, PixelsComeFromTheColourBitmapAndTransparencyFromTheMask)
{
    // 2 x 2: blue, green / red, white; the mask's set bit makes the top-left
    // pixel transparent. 1-bit rows are padded to 4 bytes.
    HBITMAP colour = Dib(2, 2, 32, {255, 0, 0, 0, 0, 255, 0, 0, /**/ 0, 0, 255, 0, 255, 255, 255, 0});
    HBITMAP mask = Dib(2, 2, 1, {0x80, 0, 0, 0, /**/ 0x00, 0, 0, 0});
    ICONINFO info{TRUE, 0, 0, mask, colour};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    // The icon keeps its own copy.
    DeleteObject(colour);
    DeleteObject(mask);
    vl::platform::IconImage image;
    ASSERT_TRUE(vl::platform::GetIconImage(icon, &image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0x000000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}));
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(vl::platform::GetIconImage(icon, &image));
    EXPECT_FALSE(DestroyIcon(icon));

    // Without a colour bitmap nothing but a mask of two halves will do.
    ICONINFO none{TRUE, 0, 0, nullptr, nullptr};
    EXPECT_EQ(CreateIconIndirect(&none), nullptr);
}

TEST(Icon, AWindowAnswersTheIconsItWasGiven)
{
    UiDriver ui;
    HWND w = MakeTopLevel("Main", 10, 10, 200, 100);
    HBITMAP mask = Dib(1, 2, 1, {0x00, 0, 0, 0, 0x80, 0, 0, 0});
    ICONINFO info{TRUE, 0, 0, mask, nullptr};
    HICON big = CreateIconIndirect(&info);
    HICON small = CreateIconIndirect(&info);
    DeleteObject(mask);
    ASSERT_NE(big, nullptr);
    vl::platform::IconImage image;
    ASSERT_TRUE(vl::platform::GetIconImage(big, &image));
    EXPECT_EQ(image.pixels, std::vector<uint32_t>{0xFFFFFFFF});  // opaque white, from the lower half

    EXPECT_EQ(SendMessage(w, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(SendMessage(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
    EXPECT_EQ(SendMessage(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
    EXPECT_EQ(SendMessage(w, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
    EXPECT_EQ(SendMessage(w, WM_GETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small));
    EXPECT_EQ(SendMessage(w, WM_SETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
    DestroyWindow(w);
    DestroyIcon(big);
    DestroyIcon(small);
}

} // namespace
