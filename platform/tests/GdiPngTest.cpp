/*
 * Draws one pixel on a 5 x 3 surface at 1, 4, 8, 16 and 32 bits, writes the surface to a PNG file
 * through a DC and decodes that file with libpng to compare RGB bytes. Two last calls cover writes
 * that must report failure.
 */
#include "GdiTestUtil.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/SurfacePng.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

using namespace gditest;

namespace {

TEST(GdiPng, SurfacesOfEveryDepthReadBackThroughLibpng)
{
    vl::test::TempFolder temp("vl-png-");
    ASSERT_TRUE(temp.Made());
    std::filesystem::path dir(temp.Folder());
    for (int bits : {1, 4, 8, 16, 32}) {
        vl::platform::Surface s(5, 3, bits);
        // The 1-bit case has no red, so white is drawn instead and the green byte is expected to
        // be 255 there.
        if (bits == 1) {
            s.colors[1] = RGBQUAD{255, 255, 255, 0};
        } else if (bits <= 8) {
            s.colors[1] = RGBQUAD{0, 0, 255, 0}; // red
            s.colors[2] = RGBQUAD{0, 255, 0, 0};
        }
        HDC dc = vl::platform::CreateSurfaceDC(&s, POINT{0, 0}, nullptr);
        SetPixel(dc, 1, 1, bits == 1 ? RGB(255, 255, 255) : RGB(255, 0, 0));
        std::string path = (dir / ("s" + std::to_string(bits) + ".png")).string();
        ASSERT_TRUE(vl::platform::WriteDcPng(dc, path.c_str()));
        vl::platform::ReleaseSurfaceDC(dc);

        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
        image.format = PNG_FORMAT_RGB;
        std::vector<png_byte> px(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
        EXPECT_EQ(image.width, 5u);
        EXPECT_EQ(image.height, 3u);
        // Rows are packed, as the stride given to the read was 0, so pixel (1, 1) starts at byte
        // 18.
        size_t at = (1 * 5 + 1) * 3;
        EXPECT_EQ(px[at], 255) << bits;
        EXPECT_EQ(px[at + 1], bits == 1 ? 255 : 0) << bits;
        EXPECT_EQ(px[0], 0) << bits;
    }
    EXPECT_FALSE(vl::platform::WriteSurfacePng(vl::platform::Surface(), (dir / "empty.png").c_str()));
    EXPECT_FALSE(vl::platform::WriteSurfacePng(vl::platform::Surface(2, 2, 32), (dir / "no/such/dir.png").c_str()));
}

} // namespace
