// The reduction palette's working forms: the web cube and its map, the
// palettes images bring of their own, and the web-palette test.
#include "model/ReductionPalette.h"

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/image/ImageDescriptor.h"

namespace {

ImagePalette CubePaletteRecord(bool backward)
{
    ImagePalette palette;
    palette.count = 256;
    int index = 0;
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b, ++index) {
                uint8_t* e = palette.entries[backward ? 255 - index : index];
                e[0] = static_cast<uint8_t>(r * 51);
                e[1] = static_cast<uint8_t>(g * 51);
                e[2] = static_cast<uint8_t>(b * 51);
            }
    return palette;
}

TEST(ReductionPalette, TheChosenPaletteIsTheWebCubeWithItsNearestColourMap)
{
    ASSERT_EQ(ChooseReductionPalette(nullptr, 0x400), 0);
    const uint8_t* palette = GetReductionPalette();
    const uint8_t* map = GetReductionInverseMap();
    ASSERT_NE(palette, nullptr);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(GetReductionPaletteSize(), 216);
    EXPECT_EQ(palette[180 * 4], 255); // red level 5
    EXPECT_EQ(palette[180 * 4 + 1], 0);
    EXPECT_EQ(palette[215 * 4 + 2], 255);
    auto cell = [](int r, int g, int b) { return (r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3); };
    EXPECT_EQ(map[cell(255, 0, 0)], 180);
    EXPECT_EQ(map[cell(250, 5, 40)], 181); // blue 44 is nearer 51 than 0
    EXPECT_EQ(map[cell(0, 0, 0)], 0);
    EXPECT_EQ(FreeReductionPalette(), 0);
    EXPECT_EQ(GetReductionPalette(), nullptr);
    EXPECT_EQ(GetReductionInverseMap(), nullptr);
    EXPECT_EQ(GetReductionPaletteSize(), 0);
}

TEST(ReductionPalette, ImagesBringTheirOwnPalettes)
{
    ImageDescriptorRecord image;
    image.type = kImageTypeIndexed;
    image.palette.count = 3;
    image.palette.entries[2][0] = 77;
    ASSERT_EQ(PrepareReductionPalette(&image, 3, 0), 0);
    EXPECT_EQ(GetReductionPaletteSize(), 3);
    EXPECT_EQ(GetReductionPalette()[2 * 4], 77);
    EXPECT_EQ(GetReductionInverseMap(), nullptr);
    FreeReductionPalette();

    image.type = kImageTypeGrey;
    ASSERT_EQ(PrepareReductionPalette(&image, 256, 0), 0);
    EXPECT_EQ(GetReductionPaletteSize(), 256);
    EXPECT_EQ(GetReductionPalette()[200 * 4 + 1], 200);
    FreeReductionPalette();

    image.type = kImageTypeBitmap;
    ASSERT_EQ(PrepareReductionPalette(&image, 2, 0), 0);
    EXPECT_EQ(GetReductionPalette(), nullptr);
}

TEST(ReductionPalette, TheWebPaletteIsRecognisedInEitherOrder)
{
    const ImagePalette forward = CubePaletteRecord(false);
    const ImagePalette backward = CubePaletteRecord(true);
    EXPECT_EQ(IsWebPalette(&forward), 1);
    EXPECT_EQ(IsWebPalette(&backward), 1);
    ImagePalette grey;
    grey.count = 256;
    for (int i = 0; i < 256; ++i)
        std::memset(grey.entries[i], i, 3);
    EXPECT_EQ(IsWebPalette(&grey), 0);
    ImagePalette shifted = forward;
    shifted.entries[1][2] = 50;  // the forward steps fail
    shifted.entries[41][0] = 52; // and so does a sample entry
    EXPECT_EQ(IsWebPalette(&shifted), 0);
    EXPECT_EQ(IsWebPalette(nullptr), 0);
}

} // namespace
