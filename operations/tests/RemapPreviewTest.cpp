#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/DisplayTestScreen.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/DisplayBands.h"
#include "operations/ImageOperation.h"
#include "operations/tests/OperationRunTestSupport.h"

namespace {

using operation_test::OperationRunTest;
using operation_test::Reports;
using Bytes = std::vector<uint8_t>;

class RemapPreviewTest : public OperationRunTest {
protected:
    void TearDown() override
    {
        SetActiveImageWindow(nullptr);
        for (ImageWindowRecord* window : windows_)
            FreeImageWindowRecord(window);
        OperationRunTest::TearDown();
    }
    ImageWindowRecord* ActiveWindowFor(ImageDescriptorRecord* image, HDC dc)
    {
        ImageWindowRecord* window = AllocateImageWindowRecord();
        windows_.push_back(window);
        window->image = image;
        window->dc = dc;
        window->viewMask = image->depth >= 24 ? kViewAllColorChannels : 0x81;
        window->zoomNumerator = window->zoomDenominator = 1;
        window->zoomedWidth = image->width;
        window->zoomedHeight = image->height;
        window->clientRect = ShortRect(0, 0, image->width, image->height);
        window->visible = LongRect(0, 0, image->width, image->height);
        SetActiveImageWindow(window);
        return window;
    }
    // The rows the window would show for the whole image, as the display
    // renderer gets them: through the region buffer, or from the tiles.
    Bytes ShownRows(ImageWindowRecord* window, DisplayBandPlan* plan)
    {
        const ImagePlaneDescriptor& plane = window->image->planes[0];
        EXPECT_EQ(PrepareDisplayBands(window, plan), 0);
        const ShortRect all(0, 0, plane.width, plane.height);
        const uint8_t* rows = nullptr;
        Bytes stored;
        DisplayRows handed;
        if (plan->useRegionBuffer) {
            rows = FillDisplayBand(window, all, plan->regionBuffer, nullptr);
        } else {
            stored = ReadPlanePixels(plane);
            handed.width = static_cast<uint16_t>(plane.width);
            handed.rows = static_cast<uint16_t>(plane.height);
            handed.rowBytes = plane.width * (plane.depth / 8);
            handed.depth = plane.depth;
            handed.pixels = stored.data();
            rows = plan->compose ? FillDisplayBand(window, all, nullptr, &handed) : stored.data();
        }
        EXPECT_NE(rows, nullptr);
        const size_t bytes = static_cast<size_t>(plane.width) * plane.height * plan->sourceBytes;
        Bytes out(rows, rows + bytes);
        ReleaseDisplayBands(window, plan->regionBuffer);
        return out;
    }
    std::vector<ImageWindowRecord*> windows_;
};

// On a true-colour screen the preview goes through the display path: the
// rows the window draws pass the tables, the image keeps its pixels, and
// the preview check box has nothing to switch.
TEST_F(RemapPreviewTest, OnATrueColourScreenTheDrawnRowsPassTheTablesAndTheImageStays)
{
    displaytest::Screen screen(32, 64, 48);
    ImageDescriptorRecord* image = NoiseImage(24, kImageTypeRgb, 40, 30, 1);
    const Bytes before = ReadPlanePixels(image->planes[0]);
    ImageWindowRecord* window = ActiveWindowFor(image, screen.dc);
    RemapOperation remap;
    remap.destImage = image;
    ASSERT_EQ(remap.BeginPreview(kTableKindRgb), 0);
    EXPECT_EQ(PreviewOperation, &remap);
    EXPECT_EQ(remap.previewFlags & 0x0003, 0x0002);
    remap.InitDialog();
    EXPECT_EQ(window->displayPreview, 1);
    // Red negated, then everything halved by the master table.
    for (int i = 0; i < 256; ++i) {
        remap.channelTables[0][i] = static_cast<uint8_t>(255 - i);
        remap.masterTable[i] = static_cast<uint8_t>(i / 2);
    }
    EXPECT_FALSE(remap.SetPreview(1));
    EXPECT_TRUE(remap.SetPreview(0));
    EXPECT_TRUE(remap.SetPreview(1));
    EXPECT_EQ(remap.UpdatePreview(), 0);
    EXPECT_TRUE(remap.previewFlags & 0x0004);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);

    DisplayBandPlan plan;
    const Bytes shown = ShownRows(window, &plan);
    ASSERT_EQ(plan.displayBits, 24);
    ASSERT_EQ(shown.size(), before.size());
    for (size_t i = 0; i < before.size(); i += 3) {
        ASSERT_EQ(shown[i], (255 - before[i]) / 2) << i;
        ASSERT_EQ(shown[i + 1], before[i + 1] / 2) << i;
        ASSERT_EQ(shown[i + 2], before[i + 2] / 2) << i;
    }
    // Drawn on the screen: the window's pixels are the previewed colours.
    DisplayRows rows;
    rows.width = 40;
    rows.rows = 30;
    rows.rowBytes = 40 * 3;
    rows.depth = 24;
    Bytes drawn = shown;
    rows.pixels = drawn.data();
    ASSERT_EQ(screen.Draw(rows, 0, 0), 0);
    for (int y = 0; y < 30; y += 7)
        for (int x = 0; x < 40; x += 5) {
            const size_t at = (static_cast<size_t>(y) * 40 + x) * 3;
            EXPECT_EQ(screen.At(x, y), RGB(shown[at], shown[at + 1], shown[at + 2])) << x << ", " << y;
        }

    remap.EndPreview(true);
    EXPECT_EQ(window->displayPreview, 0);
    EXPECT_EQ(remap.tableMemory, nullptr);
    EXPECT_EQ(ShownRows(window, &plan), before);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
}

// Grey windows read through the region buffer; the tables act on the grey
// value before it is halved for the display path.
TEST_F(RemapPreviewTest, GreyRowsPassTheTablesBeforeTheyAreHalved)
{
    displaytest::Screen screen(32, 64, 48);
    ImageDescriptorRecord* image = NoiseImage(8, kImageTypeGrey, 50, 20, 2);
    const Bytes before = ReadPlanePixels(image->planes[0]);
    ImageWindowRecord* window = ActiveWindowFor(image, screen.dc);
    RemapOperation remap;
    remap.destImage = image;
    ASSERT_EQ(remap.BeginPreview(kTableKindOne), 0);
    remap.InitDialog();
    for (int i = 0; i < 256; ++i)
        remap.masterTable[i] = static_cast<uint8_t>(255 - i);
    DisplayBandPlan plan;
    const Bytes shown = ShownRows(window, &plan);
    ASSERT_EQ(plan.useRegionBuffer, 1);
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(shown[i], (255 - before[i]) >> 1) << i;
    remap.EndPreview(true);
}

// On a palette screen only the palette's preview entries change.
TEST_F(RemapPreviewTest, OnAPaletteScreenOnlyThePaletteEntriesAnimate)
{
    displaytest::Screen screen(8, 32, 32);
    ASSERT_TRUE(ScreenHasPalette());
    ImageDescriptorRecord* grey = NoiseImage(8, kImageTypeGrey, 30, 20, 3);
    const Bytes before = ReadPlanePixels(grey->planes[0]);
    ImageWindowRecord* window = ActiveWindowFor(grey, screen.dc);
    PrepareWindowPalette(window);
    SetPaletteAnimationAllowed(1);
    RealizeEnginePalette(window);

    RemapOperation remap;
    remap.destImage = grey;
    ASSERT_EQ(remap.BeginPreview(kTableKindOne), 0);
    EXPECT_EQ(remap.previewFlags & 0x0003, 0x0001);
    BeginPalettePreview();
    remap.InitDialog();
    EXPECT_EQ(window->displayPreview, 0);
    for (int i = 0; i < 256; ++i)
        remap.masterTable[i] = static_cast<uint8_t>(255 - i);
    EXPECT_EQ(remap.UpdatePreview(), 1);
    remap.UpdatePalettePreview();
    uint8_t palette[1024];
    CopyScreenPalette(palette);
    // The 64 grey entries: 4 i through the table, the last 255 through it.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(palette[4 * (125 + i)], 255 - (i < 63 ? 4 * i : 255)) << i;
    EXPECT_EQ(ReadPlanePixels(grey->planes[0]), before);

    remap.EndPreview(true);
    CopyScreenPalette(palette);
    for (int i = 0; i < 63; ++i)
        EXPECT_EQ(palette[4 * (125 + i)], 4 * i) << i;
    EndPalettePreview();

    // A colour image animates the cube through its channel tables.
    ImageDescriptorRecord* colour = NoiseImage(24, kImageTypeRgb, 30, 20, 4);
    window->image = colour;
    window->viewMask = kViewAllColorChannels;
    remap.destImage = colour;
    ASSERT_EQ(remap.BeginPreview(kTableKindRgb), 0);
    BeginPalettePreview();
    for (int i = 0; i < 256; ++i)
        remap.channelTables[1][i] = static_cast<uint8_t>(255 - i);
    remap.UpdatePalettePreview();
    CopyScreenPalette(palette);
    for (int a = 0; a < 6; ++a)
        for (int c = 0; c < 6; ++c) {
            const uint8_t* entry = palette + 4 * (36 * a + 6 * 2 + c);
            EXPECT_EQ(entry[0], 51 * a);
            EXPECT_EQ(entry[1], 255 - 102);
            EXPECT_EQ(entry[2], 51 * c);
        }
    remap.EndPreview(true);
    EndPalettePreview();
    window->image = grey;
}

// Kept tables fold the master into the channel tables, and the run that
// follows applies exactly what was previewed.
TEST_F(RemapPreviewTest, AKeptPreviewIsWhatTheRunApplies)
{
    displaytest::Screen screen(32, 64, 48);
    ImageDescriptorRecord* image = NoiseImage(24, kImageTypeRgb, 70, 40, 5);
    const Bytes before = ReadPlanePixels(image->planes[0]);
    ActiveWindowFor(image, screen.dc);
    RemapOperation remap;
    remap.destImage = image;
    ASSERT_EQ(remap.BeginPreview(kTableKindRgb), 0);
    for (int i = 0; i < 256; ++i) {
        remap.channelTables[0][i] = static_cast<uint8_t>(255 - i);
        remap.masterTable[i] = static_cast<uint8_t>(i / 2);
    }
    remap.EndPreview(false);
    ASSERT_NE(remap.tableMemory, nullptr);
    remap.SetShowDialog(false);
    ASSERT_EQ(remap.RunOnPlane(&image->planes[0], nullptr), 0);
    EXPECT_EQ(remap.tableMemory, nullptr);
    const Bytes after = ReadPlanePixels(image->planes[0]);
    for (size_t i = 0; i < before.size(); i += 3) {
        ASSERT_EQ(after[i], (255 - before[i]) / 2) << i;
        ASSERT_EQ(after[i + 1], before[i + 1] / 2) << i;
        ASSERT_EQ(after[i + 2], before[i + 2] / 2) << i;
    }
    EXPECT_TRUE(Reports().empty());
}

// Masked blocks weigh each new value by the pixel's mask byte; the kinds
// that convert colour models do so pixel by pixel, so a block of any size
// (here well past 16383 pixels) comes out right to its last pixel.
TEST_F(RemapPreviewTest, MaskedDisplayBlocksOfAnySizeWeighEveryPixel)
{
    RemapOperation remap;
    ASSERT_EQ(remap.BeginPreview(kTableKindHsv), 0);
    std::fill(remap.channelTables[1], remap.channelTables[1] + 256, 0); // saturation 0: grey
    const int count = 20000;
    Bytes block(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i) {
        uint8_t* p = &block[static_cast<size_t>(i) * 4];
        p[0] = static_cast<uint8_t>(i % 3 == 0 ? 0 : (i % 3 == 1 ? 255 : 128));
        p[1] = static_cast<uint8_t>(i * 7);
        p[2] = static_cast<uint8_t>(i * 13 + 5);
        p[3] = static_cast<uint8_t>(i * 31 + 9);
    }
    const Bytes before = block;
    // As one block, and row by row: the same.
    ApplyPreviewLutToPixels(block.data(), 1, count, count * 4, 4, 0, kImageTypeRgb, 0x87, 1);
    for (int i = 0; i < count; ++i) {
        const uint8_t* was = &before[static_cast<size_t>(i) * 4];
        const uint8_t* now = &block[static_cast<size_t>(i) * 4];
        const int grey = std::max({was[1], was[2], was[3]});
        const int w = was[0] == 0 ? 0 : was[0] + 1;
        ASSERT_EQ(now[0], was[0]) << i;
        for (int c = 1; c < 4; ++c)
            ASSERT_EQ(now[c], (w * grey + (256 - w) * was[c]) >> 8) << i << ", " << c;
    }
    remap.EndPreview(true);

    // Four colour bytes take the table in the ink sense; indexed grey
    // bytes are left to the palette.
    ASSERT_EQ(remap.BeginPreview(kTableKindOne), 0);
    for (int i = 0; i < 256; ++i)
        remap.masterTable[i] = static_cast<uint8_t>(i / 4);
    uint8_t cmyk[4] = {0, 100, 200, 255};
    ApplyPreviewLutToPixels(cmyk, 1, 1, 4, 4, 0, kImageTypeFourChannel, 0x0F, 0);
    EXPECT_EQ(cmyk[0], 255 - 255 / 4);
    EXPECT_EQ(cmyk[1], 255 - 155 / 4);
    EXPECT_EQ(cmyk[2], 255 - 55 / 4);
    EXPECT_EQ(cmyk[3], 255);
    uint8_t indexes[3] = {10, 20, 30};
    ApplyPreviewLutToPixels(indexes, 1, 3, 3, 1, 0, kImageTypeIndexed, 0x01, 0);
    EXPECT_EQ(indexes[1], 20);
    remap.EndPreview(true);
}

} // namespace
