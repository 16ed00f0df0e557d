// Converting an image's colour mode in place: every depth gives the RGB
// pixels of the pixel transfer, the old plane and its versions go; the
// conversions a save asks for give the pixels of their mode and can be
// undone; the conversions not built yet are refused after a report.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <memory>
#include <vector>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmReservations.h"
#include "model/ImageModeConversion.h"
#include "model/UndoStore.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Clock.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/tests/ProgramDialogHost.h"
#include "imaging/convert/PixelTransfer.h"

namespace {

std::vector<int16_t> g_reported;

class ImageModeConversionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.Made());
        engine_ = std::make_unique<ScopedEngineMemory>(temp_.Root(), 128);
        ASSERT_TRUE(engine_->Started());
        g_reported.clear();
        SetReportErrorCodeHandler([](int16_t code, int16_t) { g_reported.push_back(code); });
    }
    void TearDown() override
    {
        SetReportErrorCodeHandler(nullptr);
        engine_.reset();
    }
    // A registered 2 x 2 image of the depth and type holding the pixels.
    static ImageDescriptorRecord* MakeImage(int depth, int type, const std::vector<uint8_t>& pixels)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, 2, 2, 0);
        EXPECT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        const uint8_t channels = depth == 24 ? 0x07 : (depth == 32 ? 0x0F : 0x01);
        EXPECT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, 2, 2, channels), kTmmOk);
        return image;
    }
    static std::vector<uint8_t> Rgb(const ImageDescriptorRecord* image)
    {
        std::vector<uint8_t> bytes(2 * 2 * 3);
        EXPECT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        EXPECT_EQ(TmmGetPixelRect(bytes.data(), 0, 0, 2, 2, 0x07), kTmmOk);
        return bytes;
    }

    vl::test::TempFolder temp_{"vl-convert."};
    std::unique_ptr<ScopedEngineMemory> engine_;
};

struct ConversionCase {
    const char* name;
    int depth, type;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> rgb;
};

TEST_F(ImageModeConversionTest, EveryDepthBecomesRgb)
{
    const std::vector<ConversionCase> cases = {
        {"grey", 8, 1, {0, 100, 200, 255}, {0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255}},
        {"indexed", 8, 2, {0, 1, 2, 3}, {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128}},
        {"bitmap", 1, 0, {0, 255, 255, 0}, {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}},
        {"four channels", 32, 4, {0, 255, 255, 0, 255, 0, 255, 0, 255, 255, 0, 0, 127, 127, 127, 0},
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128}},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* image = MakeImage(c.depth, c.type, c.pixels);
        const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 128, 128}};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                image->palette.entries[i][k] = colours[i][k];
        image->palette.count = 4;
        const uint16_t oldSerial = image->serial;
        const int reservations = CountTmmReservations();

        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToRgb), 0);
        EXPECT_EQ(image->depth, 24);
        EXPECT_EQ(image->type, 3);
        EXPECT_EQ(image->planes[0].depth, 24);
        EXPECT_EQ(image->planes[0].rowBytes, 6);
        EXPECT_EQ(Rgb(image), c.rgb);
        // The image's space is reserved under its new serial only.
        EXPECT_NE(image->serial, oldSerial);
        EXPECT_EQ(CountTmmReservations(), reservations);
        EXPECT_TRUE(g_reported.empty());
        FreeImage(image);
    }
}

TEST_F(ImageModeConversionTest, RgbAndCmykStayAsTheyAreAndOtherConversionsAreRefused)
{
    ImageDescriptorRecord* rgb = MakeImage(24, 3, std::vector<uint8_t>(12, 7));
    const int16_t handle = rgb->planes[0].tmmImage;
    EXPECT_EQ(ConvertImageMode(nullptr, rgb, kConvertToRgb), 0);
    EXPECT_EQ(rgb->planes[0].tmmImage, handle);
    ImageDescriptorRecord* cmyk = MakeImage(32, 4, std::vector<uint8_t>(16, 9));
    const int16_t inks = cmyk->planes[0].tmmImage;
    EXPECT_EQ(ConvertImageMode(nullptr, cmyk, kConvertToCmyk), 0);
    EXPECT_EQ(cmyk->planes[0].tmmImage, inks);
    FreeImage(cmyk);

    // The other methods of the mode-conversion commands are not there yet.
    for (int16_t code : {5250, 5254, 5255, 5258, 5259}) {
        g_reported.clear();
        EXPECT_EQ(ConvertImageMode(nullptr, rgb, code), kStatusAlreadyReported) << code;
        EXPECT_EQ(g_reported, std::vector<int16_t>{kStatusNotSupported});
    }
    EXPECT_EQ(rgb->depth, 24);
    FreeImage(rgb);

    // An image with a floating selection is refused, and so is none.
    ImageDescriptorRecord* floating = MakeImage(8, 1, {1, 2, 3, 4});
    floating->currentPlane = 2;
    g_reported.clear();
    EXPECT_EQ(ConvertImageMode(nullptr, floating, kConvertToRgb), kStatusAlreadyReported);
    EXPECT_EQ(g_reported, std::vector<int16_t>{kStatusCannotActOnImage});
    EXPECT_EQ(floating->depth, 8);
    floating->currentPlane = 1;
    FreeImage(floating);
    EXPECT_EQ(ConvertImageMode(nullptr, nullptr, kConvertToRgb), kStatusAlreadyReported);
}

TEST_F(ImageModeConversionTest, SaveConversionsGiveTheirModeAndUndoBringsTheImageBack)
{
    // Red, white, black and a mid grey.
    const std::vector<uint8_t> rgb = {255, 0, 0, 255, 255, 255, 0, 0, 0, 100, 100, 100};
    struct Case {
        int16_t code;
        int16_t method;
        int16_t depth;
        int16_t type;
    };
    for (const Case& c : {Case{kConvertToGrey, 0, 8, 1}, Case{kConvertToGreyLevels, 0, 8, 8},
                          Case{kConvertToBitmap, 0, 1, 0}, Case{kConvertToIndexed, 1, 8, 2},
                          Case{kConvertToRgbLevels, 0, 24, 9}, Case{kConvertToCmyk, 0, 32, 4}}) {
        SCOPED_TRACE(c.code);
        ImageDescriptorRecord* image = MakeImage(24, 3, rgb);
        const int16_t before = image->planes[0].tmmImage;
        if (c.method != 0)
            SetIndexedConversionOptions(256, c.method);
        ASSERT_EQ(ConvertImageMode(nullptr, image, c.code), 0);
        EXPECT_TRUE(g_reported.empty());
        EXPECT_EQ(image->depth, c.depth);
        EXPECT_EQ(image->type, c.type);
        EXPECT_EQ(image->planes[0].depth, c.depth);
        EXPECT_EQ(image->planes[0].rowBytes, (c.depth * 2 + 7) / 8);
        const int channels = c.depth == 32 ? 4 : (c.depth == 24 ? 3 : 1);
        std::vector<uint8_t> pixels(4 * channels);
        ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        ASSERT_EQ(TmmGetPixelRect(pixels.data(), 0, 0, 2, 2, static_cast<uint8_t>((1 << channels) - 1)), kTmmOk);
        if (c.code == kConvertToCmyk) {
            // Through the engine's separation (here the plain complement).
            std::vector<uint8_t> inks(16);
            ConvertRgbPixelsToCmyk(rgb.data(), 3, inks.data(), 4, 4);
            EXPECT_EQ(pixels, inks);
        } else if (c.code == kConvertToGrey) {
            EXPECT_EQ(pixels[1], 255);
            EXPECT_EQ(pixels[2], 0);
            EXPECT_EQ(pixels[3], 100);
        } else if (c.code == kConvertToBitmap) {
            EXPECT_NE(pixels[1], 0);
            EXPECT_EQ(pixels[2], 0);
        } else if (c.code == kConvertToIndexed) {
            // Method 1 is the web palette; every pixel names a colour near its own.
            EXPECT_EQ(image->palette.tag, 1);
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 3; ++k)
                    EXPECT_LE(std::abs(image->palette.entries[pixels[i]][k] - rgb[i * 3 + k]), 51) << i;
        }

        ShortRect area;
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        EXPECT_EQ(image->planes[0].tmmImage, before);
        EXPECT_EQ(image->depth, 24);
        EXPECT_EQ(image->type, 3);
        EXPECT_EQ(Rgb(image), rgb);
        FreeImage(image);
    }
}

// Long conversions: every step of the pixel transfer takes four seconds of
// the hand-driven clock, so the progress window comes up (no status bar
// shows the progress); once a conversion is over, done or refused, neither
// the window nor the wait cursor is left behind.
bool g_windowSeen = false;
void SlowTransferUpdate(int mode, int percent)
{
    vl::platform::AdvanceClock(4000);
    UpdateProgress(static_cast<int16_t>(mode), static_cast<int16_t>(percent));
    g_windowSeen = g_windowSeen || GetProgressWindow() != nullptr;
}

TEST_F(ImageModeConversionTest, NoConversionLeavesItsProgressWindowBehind)
{
    vl::test::ProgramDialogHost host;
    ASSERT_NE(host.Resources(), nullptr);
    vl::platform::UseManualClock(1000);
    ResetProgress();
    TransferProgress slow;
    slow.update = SlowTransferUpdate;
    SetTransferProgress(slow);
    const std::vector<uint8_t> rgb = {255, 0, 0, 255, 255, 255, 0, 0, 0, 100, 100, 100};
    struct Case {
        int16_t code;
        int depth, type;
    };
    for (const Case& c : {Case{kConvertToIndexed, 24, 3}, Case{kConvertToRgb, 8, 2}, Case{kConvertToGrey, 24, 3},
                          Case{kConvertToGreyLevels, 24, 3}, Case{kConvertToBitmap, 24, 3},
                          Case{kConvertToRgbLevels, 24, 3}, Case{5250, 24, 3}}) {
        SCOPED_TRACE(c.code);
        g_windowSeen = false;
        ImageDescriptorRecord* image = MakeImage(24, 3, rgb);
        if (c.depth != 24) {
            ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToIndexed), 0);
        }
        g_windowSeen = false;
        vl::platform::AdvanceClock(3500);
        ConvertImageMode(nullptr, image, c.code);
        EXPECT_EQ(GetProgressWindow(), nullptr);
        EXPECT_EQ(GetCursorShape(), kCursorArrow);
        if (c.code != 5250) {
            EXPECT_TRUE(g_windowSeen) << "the slow conversion showed no progress window";
        }
        FreeImage(image);
    }
    SetTransferProgress(TransferProgress{});
    ResetProgress();
}

} // namespace
