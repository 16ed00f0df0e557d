// Converting an image's colour mode in place: every depth gives the RGB
// pixels of the pixel transfer, the old plane and its versions go; the
// conversions a save asks for give the pixels of their mode and can be
// undone; the conversions not built yet are refused after a report.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmReservations.h"
#include "model/ImageModeConversion.h"
#include "model/UndoStore.h"
#include "model/WindowPixelLayout.h"
#include "platform/testsupport/PpmPeer.h"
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

    // A registered RGB image of the size holding the pixels (3 bytes each).
    static ImageDescriptorRecord* MakeRgb(int width, int height, const std::vector<uint8_t>& pixels)
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, 3, width, height, 0);
        EXPECT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        EXPECT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, height, width, 0x07), kTmmOk);
        return image;
    }
    // The base plane's bytes, one channel or three.
    static std::vector<uint8_t> Plane(const ImageDescriptorRecord* image)
    {
        const ImagePlaneDescriptor& plane = image->planes[0];
        const int channels = plane.depth == 24 ? 3 : 1;
        std::vector<uint8_t> bytes(static_cast<size_t>(plane.width) * plane.height * channels);
        EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
        EXPECT_EQ(TmmGetPixelRect(bytes.data(), 0, 0, plane.height, plane.width, channels == 3 ? 0x07 : 0x01),
                  kTmmOk);
        return bytes;
    }
    // The colours an indexed image's pixels name, 3 bytes each.
    static std::vector<uint8_t> PaletteColours(const ImageDescriptorRecord* image)
    {
        std::vector<uint8_t> rgb;
        for (uint8_t index : Plane(image)) {
            EXPECT_LT(index, image->palette.count);
            rgb.insert(rgb.end(), image->palette.entries[index], image->palette.entries[index] + 3);
        }
        return rgb;
    }
    // Runs a shell command with the RGB pixels as a PPM file in `input` and
    // answers its standard output; empty when the tool is missing.
    std::string Peer(const std::vector<uint8_t>& rgb, int width, int height, const std::string& command)
    {
        return vl::test::PeerOutputOnPpm(temp_.Path("peer.ppm"), rgb, width, height, command);
    }

    vl::test::TempFolder temp_{"vl-convert."};
    std::unique_ptr<ScopedEngineMemory> engine_;
};

// Many colours: every red and green step of 4 against a blue that runs the
// other way.
std::vector<uint8_t> ColourField(int width, int height)
{
    std::vector<uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgb.push_back(static_cast<uint8_t>(x * 4));
            rgb.push_back(static_cast<uint8_t>(y * 4));
            rgb.push_back(static_cast<uint8_t>(255 - (x + y) * 2));
        }
    return rgb;
}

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

TEST_F(ImageModeConversionTest, ConversionsToTheImagesOwnTypeAndOtherCodesChangeNothing)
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

    // Codes between and beside the conversions convert nothing.
    for (int16_t code : {5249, 5257, 5262, 5263, 5264, 5266, 5268}) {
        EXPECT_EQ(ConvertImageMode(nullptr, rgb, code), 0) << code;
        EXPECT_EQ(rgb->planes[0].tmmImage, handle) << code;
    }
    EXPECT_TRUE(g_reported.empty());
    EXPECT_EQ(rgb->depth, 24);
    FreeImage(rgb);
    EXPECT_EQ(ConvertImageMode(nullptr, nullptr, kConvertToRgb), kStatusAlreadyReported);
}

TEST_F(ImageModeConversionTest, AFloatingLayerIsMergedBeforeTheConversion)
{
    // The floating plane is a copy of the grey base plane; the stand-in
    // merge copies its pixels where its mask is set.
    ImageDescriptorRecord* image = MakeImage(8, 1, {10, 20, 30, 40});
    ImagePlaneDescriptor floating = image->planes[0];
    floating.tmmImage = 0;
    ASSERT_GT(AllocateImagePixels(&floating, 1, image->serial), 0);
    ASSERT_GE(TmmSelectImage(floating.tmmImage), 0);
    const uint8_t lifted[8] = {255, 200, 255, 200, 0, 0, 0, 0};
    ASSERT_EQ(TmmPutPixelRect(lifted, 0, 0, 2, 2, 0x81), kTmmOk);
    image->planes[1] = floating;
    image->currentPlane = 2;
    image->layerFlags = 0x100;

    ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToRgb), 0);
    EXPECT_EQ(image->currentPlane, 1);
    EXPECT_EQ(image->depth, 24);
    EXPECT_EQ(Rgb(image), (std::vector<uint8_t>{200, 200, 200, 200, 200, 200, 30, 30, 30, 40, 40, 40}));
    FreeImage(image);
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
        ImageWindowRecord window;
        window.image = image;
        ASSERT_EQ(ConvertImageMode(&window, image, c.code), 0);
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

TEST_F(ImageModeConversionTest, GreyWeighsRedGreenAndBlueAsThePeersDo)
{
    // Red, green, blue and white, then a field of many colours.
    std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const std::vector<uint8_t> field = ColourField(64, 63);
    rgb.resize(64 * 3, 128);
    rgb.insert(rgb.end(), field.begin(), field.end());
    ImageDescriptorRecord* image = MakeRgb(64, 64, rgb);
    ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToGrey), 0);
    const std::vector<uint8_t> grey = Plane(image);
    const int luminance[4] = {76, 149, 29, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(grey[i], luminance[i], 1) << i;

    struct PeerCase {
        const char* name;
        std::string command;
    };
    const PeerCase peers[] = {
        {"ImageMagick", "convert \"$INPUT\" -grayscale Rec601Luma -depth 8 gray:-"},
        {"Pillow", "/usr/bin/python3 -c \"import sys; from PIL import Image; "
                   "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('L').tobytes())\" \"$INPUT\""},
    };
    for (const PeerCase& peer : peers) {
        SCOPED_TRACE(peer.name);
        const std::string theirs = Peer(rgb, 64, 64, peer.command);
        if (theirs.empty()) {
            ADD_FAILURE() << peer.name << " did not run (scripts/deps.sh installs it)";
            continue;
        }
        ASSERT_EQ(theirs.size(), grey.size());
        int worst = 0;
        for (size_t i = 0; i < grey.size(); ++i)
            worst = std::max(worst, std::abs(grey[i] - static_cast<uint8_t>(theirs[i])));
        EXPECT_LE(worst, 1);
    }
    FreeImage(image);
}

TEST_F(ImageModeConversionTest, GreyLevelsAndBlackAndWhiteFollowTheLuminanceOfEachColour)
{
    // Blocks of 16 x 16 pixels of red, green, blue and white side by side.
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    const int luminance[4] = {76, 149, 29, 255};
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            rgb.insert(rgb.end(), colours[x / 16], colours[x / 16] + 3);

    ImageDescriptorRecord* levels = MakeRgb(64, 16, rgb);
    ASSERT_EQ(ConvertImageMode(nullptr, levels, kConvertToGreyLevels), 0);
    const std::vector<uint8_t> stepped = Plane(levels);
    for (int block = 0; block < 4; ++block)
        EXPECT_EQ(stepped[block * 16 + 5], luminance[block] / 16 * 17) << block;
    FreeImage(levels);

    ImageDescriptorRecord* bilevel = MakeRgb(64, 16, rgb);
    ASSERT_EQ(ConvertImageMode(nullptr, bilevel, kConvertToBitmap), 0);
    const std::vector<uint8_t> dots = Plane(bilevel);
    for (int block = 0; block < 4; ++block) {
        int white = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = block * 16; x < block * 16 + 16; ++x)
                white += dots[y * 64 + x] != 0 ? 1 : 0;
        // The share of white dots is the block's luminance.
        EXPECT_NEAR(white / 256.0, luminance[block] / 255.0, 0.07) << block;
    }
    FreeImage(bilevel);
}

TEST_F(ImageModeConversionTest, IndexedImagesGiveTheirPaletteColoursBackAsRgb)
{
    for (int16_t method : {1, 2}) {
        SCOPED_TRACE(method);
        ImageDescriptorRecord* image = MakeRgb(64, 64, ColourField(64, 64));
        SetIndexedConversionOptions(256, method);
        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToIndexed), 0);
        ASSERT_EQ(image->type, kImageTypeIndexed);
        const std::vector<uint8_t> named = PaletteColours(image);
        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToRgb), 0);
        EXPECT_EQ(Plane(image), named);
        FreeImage(image);
    }
}

TEST_F(ImageModeConversionTest, ColoursOfThePaletteStayPureAndOwnPaletteIsThePicturesOwn)
{
    // Quadrants of white, black, web red and a field of many colours.
    std::vector<uint8_t> quadrants;
    const std::vector<uint8_t> field = ColourField(32, 32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int q = (y / 32) * 2 + x / 32;
            static const uint8_t kPure[3][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}};
            if (q < 3)
                quadrants.insert(quadrants.end(), kPure[q], kPure[q] + 3);
            else
                quadrants.insert(quadrants.end(), field.begin() + ((y - 32) * 32 + x - 32) * 3,
                                 field.begin() + ((y - 32) * 32 + x - 31) * 3);
        }
    for (int16_t method : {1, 2}) {
        SCOPED_TRACE(method);
        ImageDescriptorRecord* image = MakeRgb(64, 64, quadrants);
        SetIndexedConversionOptions(256, method);
        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToIndexed), 0);
        // The uniform palette holds the three colours, which stay exact; a
        // palette cut for the picture's colours gives each of them one
        // entry near it, the same for every pixel (no dots).
        const std::vector<uint8_t> named = PaletteColours(image);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                if ((y / 32) * 2 + x / 32 == 3)
                    continue;
                const size_t at = static_cast<size_t>(y * 64 + x) * 3, corner = static_cast<size_t>(y / 32 * 32 * 64 + x / 32 * 32) * 3;
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(named[at + k], named[corner + k]) << x << "," << y;
                    ASSERT_NEAR(named[at + k], quadrants[at + k], method == 1 ? 0 : 8) << x << "," << y;
                }
            }
        EXPECT_EQ(image->palette.tag == 1, method == 1);
        FreeImage(image);
    }

    // Pictures of a few colours that are no web colours: their palette has
    // one entry per 5-5-5 cell, the cell's value (c << 3) | (c >> 2), in
    // increasing cell order; two colours of one cell share an entry.
    const uint8_t few[2][5][3] = {{{200, 100, 50}, {20, 100, 200}, {13, 250, 77}, {90, 90, 91}, {255, 254, 1}},
                                  {{200, 100, 50}, {201, 100, 50}, {13, 250, 77}, {90, 90, 91}, {255, 254, 1}}};
    for (int set = 0; set < 2; ++set) {
        std::vector<uint8_t> rgb;
        for (int i = 0; i < 40 * 30; ++i)
            rgb.insert(rgb.end(), few[set][(i / 7 + i % 5) % 5], few[set][(i / 7 + i % 5) % 5] + 3);
        ImageDescriptorRecord* image = MakeRgb(40, 30, rgb);
        SetIndexedConversionOptions(256, 2);
        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToIndexed), 0);
        EXPECT_EQ(image->palette.count, set == 0 ? 5 : 4);
        EXPECT_NE(image->palette.tag, 1);
        std::vector<uint8_t> cells = rgb;
        for (uint8_t& v : cells)
            v = static_cast<uint8_t>(((v >> 3) << 3) | (v >> 5));
        EXPECT_EQ(PaletteColours(image), cells) << set;
        for (int i = 1; i < image->palette.count; ++i) {
            const uint8_t* a = image->palette.entries[i - 1];
            const uint8_t* b = image->palette.entries[i];
            EXPECT_LT((a[0] >> 3) * 1024 + (a[1] >> 3) * 32 + (a[2] >> 3), (b[0] >> 3) * 1024 + (b[1] >> 3) * 32 + (b[2] >> 3));
        }
        FreeImage(image);
    }

    // Many colours: a median cut of 256 colours, not the web palette.
    ImageDescriptorRecord* many = MakeRgb(64, 64, ColourField(64, 64));
    ASSERT_EQ(ConvertImageMode(nullptr, many, kConvertToIndexed), 0);
    EXPECT_EQ(many->palette.count, 256);
    EXPECT_NE(many->palette.tag, 1);
    FreeImage(many);
}

TEST_F(ImageModeConversionTest, ConversionsFromAWindowMarkTheImageChangedAndCanBeUndone)
{
    struct Case {
        const char* name;
        int depth, type;
        int16_t code;
    };
    const Case cases[] = {
        {"grey to RGB", 8, kImageTypeGrey, kConvertToRgb},
        {"indexed to RGB", 8, kImageTypeIndexed, kConvertToRgb},
        {"bitmap to RGB", 1, kImageTypeBitmap, kConvertToRgb},
        {"RGB to grey", 24, kImageTypeRgb, kConvertToGrey},
        {"RGB to bitmap", 24, kImageTypeRgb, kConvertToBitmap},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* image = MakeFilledImage(c.depth, c.type, 8, 6, 200);
        image->palette.count = 256;
        image->palette.entries[200][0] = 10;
        ImageWindowRecord window;
        window.image = image;
        window.zoomNumerator = 1;
        window.zoomDenominator = 2;
        // An earlier step the conversion must not throw away.
        ASSERT_EQ(SaveUndoRegion(image, 5045, 0x81, 1), 0);
        const std::vector<uint8_t> before = Plane(image);
        image->changed = 0;

        ASSERT_EQ(ConvertImageMode(&window, image, c.code), 0);
        EXPECT_EQ(image->changed, 1);
        EXPECT_EQ(window.zoomedWidth, 4);
        EXPECT_EQ(window.zoomedHeight, 3);
        ShortRect area;
        ASSERT_TRUE(CanUndo(image));
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        EXPECT_EQ(image->depth, c.depth);
        EXPECT_EQ(image->type, c.type);
        EXPECT_EQ(Plane(image), before);
        EXPECT_TRUE(CanUndo(image)); // the earlier step is still there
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

// Cancel in the progress of a conversion from a window: the picture stays
// as it was, in its mode and unchanged, the step before the conversion is
// still the one undo takes back, and no redo step brings back the blank
// plane the conversion had started.
int CancelTransferAtOnce() { return kStatusAlreadyReported; }

TEST_F(ImageModeConversionTest, CancelLeavesThePictureAsItWasWithNoRedoStep)
{
    const int16_t codes[] = {kConvertToBilevelThreshold, kConvertToBitmap, kConvertToBilevelPattern,
                             kConvertToGrey, kConvertToIndexed, kConvertToCmyk};
    for (const int16_t code : codes) {
        SCOPED_TRACE(code);
        ImageDescriptorRecord* image = MakeRgb(9, 5, ColourField(9, 5));
        ImageWindowRecord window;
        window.image = image;
        window.zoomNumerator = 1;
        window.zoomDenominator = 1;
        // An earlier step the cancelled conversion must leave in place.
        ASSERT_EQ(SaveUndoRegion(image, 5045, 0x81, 1), 0);
        const int16_t current = image->planes[0].tmmImage;
        const std::vector<uint8_t> before = Plane(image);
        image->changed = 0;
        SetIndexedConversionOptions(256, 2);
        TransferProgress cancel;
        cancel.pump = CancelTransferAtOnce;
        SetTransferProgress(cancel);
        EXPECT_EQ(ConvertImageMode(&window, image, code), kStatusAlreadyReported);
        SetTransferProgress(TransferProgress{});

        EXPECT_EQ(image->changed, 0);
        EXPECT_EQ(image->type, kImageTypeRgb);
        EXPECT_EQ(image->depth, 24);
        EXPECT_EQ(image->planes[0].depth, 24);
        EXPECT_EQ(image->planes[0].tmmImage, current);
        EXPECT_EQ(Plane(image), before);
        EXPECT_FALSE(CanRedo(image));
        ShortRect area;
        EXPECT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), -1);
        EXPECT_EQ(Plane(image), before);
        EXPECT_TRUE(CanUndo(image));
        FreeImage(image);
    }
}


// ---- The conversion table ----------------------------------------------------

TEST_F(ImageModeConversionTest, EveryCommandBuildsItsDestinationPlane)
{
    // A 10 x 7 plane at 300 x 200 dots per inch whose mask keeps a high bit.
    ImagePlaneDescriptor base;
    base.type = kImageTypeRgb;
    base.depth = 24;
    base.width = 10;
    base.height = 7;
    base.xResolution = 300;
    base.yResolution = 200;
    base.planeMask = 0x87;
    base.rowBytes = 30;
    base.tmmImage = 5;
    struct Case {
        int16_t command;
        int16_t type, depth;
        uint8_t mask;
        uint32_t method;
        int16_t width, height;
        int32_t rowBytes;
        uint16_t xResolution, yResolution;
    };
    const Case cases[] = {
        {5250, 0, 1, 0x81, 0x4, 10, 7, 2, 300, 200},      {5253, 0, 1, 0x81, 0x10, 10, 7, 2, 300, 200},
        {5254, 0, 1, 0x81, 0x8, 10, 7, 2, 300, 200},      {5251, 1, 8, 0x81, 0x1, 10, 7, 10, 300, 200},
        {5261, 8, 8, 0x81, 0x1, 10, 7, 10, 300, 200},     {5255, 1, 8, 0x81, 0x0, 2, 1, 2, 75, 50},
        {5252, 3, 24, 0x87, 0x0, 10, 7, 30, 300, 200},    {5267, 3, 24, 0x87, 0x0, 10, 7, 30, 300, 200},
        {5265, 9, 24, 0x87, 0x0, 10, 7, 30, 300, 200},    {5256, 4, 32, 0x8F, 0x0, 10, 7, 40, 300, 200},
        {5258, 2, 8, 0x81, 0x2400, 10, 7, 10, 300, 200},  {5259, 2, 8, 0x81, 0x2800, 10, 7, 10, 300, 200},
        {5260, 2, 8, 0x81, 0x3000, 10, 7, 10, 300, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ImagePlaneDescriptor plane;
        uint32_t method = 99;
        ASSERT_EQ(BuildModeConversionPlane(base, c.command, &plane, &method), 1);
        EXPECT_EQ(plane.type, c.type);
        EXPECT_EQ(plane.depth, c.depth);
        EXPECT_EQ(plane.planeMask, c.mask);
        EXPECT_EQ(method, c.method);
        EXPECT_EQ(plane.width, c.width);
        EXPECT_EQ(plane.height, c.height);
        EXPECT_EQ(plane.rowBytes, c.rowBytes);
        EXPECT_EQ(plane.xResolution, c.xResolution);
        EXPECT_EQ(plane.yResolution, c.yResolution);
        EXPECT_EQ(plane.tmmImage, 0);
    }
    ImagePlaneDescriptor untouched;
    untouched.width = 3;
    for (int16_t code : {5249, 5257, 5262, 5263, 5264, 5266, 5268})
        EXPECT_EQ(BuildModeConversionPlane(base, code, &untouched, nullptr), 0) << code;
    EXPECT_EQ(untouched.width, 3);
}

TEST_F(ImageModeConversionTest, IndexedImagesWithTheUniformPaletteAreLeftAsTheyAre)
{
    for (int16_t method : {1, 2}) {
        SCOPED_TRACE(method);
        ImageDescriptorRecord* image = MakeRgb(16, 16, ColourField(16, 16));
        SetIndexedConversionOptions(256, 1);
        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToIndexedNearest), 0);
        ASSERT_EQ(image->palette.tag, 1);
        const int16_t handle = image->planes[0].tmmImage;
        const std::vector<uint8_t> indexes = Plane(image);
        SetIndexedConversionOptions(256, method);
        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToIndexedNearest), 0);
        EXPECT_EQ(image->planes[0].tmmImage, handle);
        EXPECT_EQ(image->palette.tag, 1);
        EXPECT_EQ(Plane(image), indexes);
        FreeImage(image);
    }
    // An indexed image with a palette of its own takes the uniform palette
    // when asked for it.
    ImageDescriptorRecord* own = MakeRgb(16, 16, ColourField(16, 16));
    SetIndexedConversionOptions(256, 2);
    ASSERT_EQ(ConvertImageMode(nullptr, own, kConvertToIndexedNearest), 0);
    ASSERT_NE(own->palette.tag, 1);
    SetIndexedConversionOptions(256, 1);
    ASSERT_EQ(ConvertImageMode(nullptr, own, kConvertToIndexedNearest), 0);
    EXPECT_EQ(own->palette.tag, 1);
    EXPECT_EQ(own->palette.count, 226);
    FreeImage(own);
}

TEST_F(ImageModeConversionTest, DiffusionOntoTheUniformPaletteLooksColoursUp)
{
    const std::vector<uint8_t> field = ColourField(32, 24);
    SetIndexedConversionOptions(256, 1);
    ImageDescriptorRecord* diffused = MakeRgb(32, 24, field);
    ImageDescriptorRecord* nearest = MakeRgb(32, 24, field);
    ImageDescriptorRecord* ordered = MakeRgb(32, 24, field);
    ASSERT_EQ(ConvertImageMode(nullptr, diffused, kConvertToIndexed), 0);
    ASSERT_EQ(ConvertImageMode(nullptr, nearest, kConvertToIndexedNearest), 0);
    ASSERT_EQ(ConvertImageMode(nullptr, ordered, kConvertToIndexedOrdered), 0);
    EXPECT_EQ(diffused->palette.count, 226);
    EXPECT_EQ(Plane(diffused), Plane(nearest));
    // The ordered dither places dots: it differs from the nearest colours,
    // and every index names a colour of the 6 x 6 x 6 cube.
    EXPECT_NE(Plane(ordered), Plane(nearest));
    for (uint8_t index : Plane(ordered))
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ordered->palette.entries[index][k] % 51, 0) << int{index};
    FreeImage(diffused);
    FreeImage(nearest);
    FreeImage(ordered);
}

// The ordered dither writes indexes of the 6 x 6 x 6 cube, so whatever
// colour count or palette the options name, the image gets the uniform
// palette those indexes address (a 27-colour cube under them left most of
// a picture black).
TEST_F(ImageModeConversionTest, TheOrderedDitherAlwaysGetsTheCubeItsIndexesAddress)
{
    const std::vector<uint8_t> field = ColourField(32, 24);
    SetIndexedConversionOptions(256, 1);
    ImageDescriptorRecord* reference = MakeRgb(32, 24, field);
    ASSERT_EQ(ConvertImageMode(nullptr, reference, kConvertToIndexedOrdered), 0);
    ASSERT_EQ(reference->palette.count, 226);
    const struct {
        int16_t size, method;
    } cases[] = {{32, 1}, {8, 1}, {128, 1}, {256, 2}, {64, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " colours, method " << c.method);
        SetIndexedConversionOptions(c.size, c.method);
        ImageDescriptorRecord* image = MakeRgb(32, 24, field);
        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToIndexedOrdered), 0);
        EXPECT_EQ(image->palette.count, 226);
        EXPECT_EQ(image->palette.tag, 1);
        EXPECT_EQ(image->paletteMethod, 1);
        EXPECT_EQ(Plane(image), Plane(reference));
        // Every pixel names a palette entry, and its colour lies within one
        // cube step of the pixel's own.
        const std::vector<uint8_t> colours = PaletteColours(image);
        for (size_t i = 0; i < field.size(); ++i)
            ASSERT_LE(std::abs(int{colours[i]} - int{field[i]}), 51) << i;
        FreeImage(image);
    }
    FreeImage(reference);
}

// A grey image diffused onto a palette chosen for it keeps its greys: the
// palette is the 256 greys, so every pixel names its own value.
TEST_F(ImageModeConversionTest, AGreyImageDiffusedOntoItsOwnPaletteGetsTheGreys)
{
    std::vector<uint8_t> levels;
    for (int i = 0; i < 16 * 16; ++i)
        levels.push_back(static_cast<uint8_t>(i));
    ImageDescriptorRecord* image = MakeFilledImage(8, kImageTypeGrey, 16, 16, 0);
    ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    ASSERT_EQ(TmmPutPixelRect(levels.data(), 0, 0, 16, 16, 0x01), kTmmOk);
    SetIndexedConversionOptions(256, 2);
    ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToIndexed), 0);
    EXPECT_EQ(image->type, kImageTypeIndexed);
    ASSERT_EQ(image->palette.count, 256);
    EXPECT_NE(image->palette.tag, 1);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(image->palette.entries[i][k], i) << i;
    // Diffusion keeps the mean of the greys.
    const std::vector<uint8_t> indexes = Plane(image);
    long sum = 0, want = 0;
    for (size_t i = 0; i < indexes.size(); ++i) {
        sum += indexes[i];
        want += levels[i];
    }
    EXPECT_NEAR(static_cast<double>(sum) / 256, static_cast<double>(want) / 256, 2.0);
    FreeImage(image);
    SetIndexedConversionOptions(256, 1);
}

// A CMYK picture asked for a palette of its own colours gets one: its
// colours are counted as the RGB they show, as an RGB picture's are, and
// no failure is reported.
TEST_F(ImageModeConversionTest, ACmykImageGetsAPaletteOfItsOwnColours)
{
    static const uint8_t kColours[4][3] = {{200, 100, 50}, {20, 100, 200}, {240, 240, 240}, {30, 160, 60}};
    // Wide enough that the colours are counted in several bands of rows.
    constexpr int kWidth = 400, kHeight = 120;
    std::vector<uint8_t> rgb;
    for (int i = 0; i < kWidth * kHeight; ++i)
        rgb.insert(rgb.end(), kColours[(i / 5 + i / kWidth) % 4], kColours[(i / 5 + i / kWidth) % 4] + 3);
    for (int16_t command : {kConvertToIndexedNearest, kConvertToIndexed}) {
        SCOPED_TRACE(command);
        // The colours the CMYK picture shows, as its conversion back to RGB
        // gives them.
        ImageDescriptorRecord* shown = MakeRgb(kWidth, kHeight, rgb);
        ASSERT_EQ(ConvertImageMode(nullptr, shown, kConvertToCmyk), 0);
        ASSERT_EQ(ConvertImageMode(nullptr, shown, kConvertToRgb), 0);
        const std::vector<uint8_t> want = Plane(shown);
        FreeImage(shown);

        ImageDescriptorRecord* image = MakeRgb(kWidth, kHeight, rgb);
        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToCmyk), 0);
        ASSERT_EQ(image->type, kImageTypeFourChannel);
        g_reported.clear();
        SetIndexedConversionOptions(256, 2);
        EXPECT_EQ(ConvertImageMode(nullptr, image, command), 0);
        EXPECT_TRUE(g_reported.empty());
        ASSERT_EQ(image->type, kImageTypeIndexed);
        EXPECT_NE(image->palette.tag, 1);
        std::set<int> cells;
        for (size_t i = 0; i < want.size(); i += 3)
            cells.insert((want[i] >> 3) * 1024 + (want[i + 1] >> 3) * 32 + (want[i + 2] >> 3));
        EXPECT_EQ(image->palette.count, static_cast<int>(cells.size()));
        // Each pixel names the entry of its own cell.
        const std::vector<uint8_t> named = PaletteColours(image);
        ASSERT_EQ(named.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(named[i] >> 3, want[i] >> 3) << i;
        FreeImage(image);
    }
    SetIndexedConversionOptions(256, 1);
}

// A bilevel image of the size whose pixels are white where `white` says.
ImageDescriptorRecord* MakeBilevel(int width, int height, bool (*white)(int x, int y))
{
    ImageDescriptorRecord* image = MakeFilledImage(1, kImageTypeBitmap, width, height, 0);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(white(x, y) ? 255 : 0);
    EXPECT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
    EXPECT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, height, width, 0x01), kTmmOk);
    return image;
}

TEST_F(ImageModeConversionTest, BilevelBecomesGreyAtAQuarterOfItsSize)
{
    struct Case {
        const char* name;
        int width, height;
        bool (*white)(int, int);
        std::vector<uint8_t> grey;
    };
    const Case cases[] = {
        // The last three rows give nothing; the windows of the two columns
        // are pixels 0-7 and 4-9 (the two beyond the row count as black).
        {"10 x 7 white", 10, 7, [](int, int) { return true; }, {255, 191}},
        {"10 x 7, rows 4-6 white", 10, 7, [](int, int y) { return y >= 4; }, {0, 0}},
        // 9 wide: the second window holds pixels 4-8 only.
        {"9 x 4 white", 9, 4, [](int, int) { return true; }, {255, 159}},
        {"9 x 8, left half white", 9, 8, [](int x, int) { return x < 4; }, {127, 0, 127, 0}},
        {"12 x 4, one pixel", 12, 4, [](int x, int y) { return x == 5 && y == 2; }, {7, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDescriptorRecord* image = MakeBilevel(c.width, c.height, c.white);
        image->xResolution = image->planes[0].xResolution = 300;
        image->yResolution = image->planes[0].yResolution = 100;
        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToQuarterGrey), 0);
        EXPECT_EQ(image->type, kImageTypeGrey);
        EXPECT_EQ(image->depth, 8);
        EXPECT_EQ(image->width, c.width / 4);
        EXPECT_EQ(image->height, c.height / 4);
        EXPECT_EQ(image->planes[0].rowBytes, c.width / 4);
        EXPECT_EQ(image->xResolution, 75);
        EXPECT_EQ(image->yResolution, 25);
        EXPECT_EQ(image->widthTwips, c.width / 4 * 1440 / 75);
        const ShortRect& whole = image->planes[0].selection;
        EXPECT_EQ(std::vector<int>({whole.left, whole.top, whole.right, whole.bottom}),
                  std::vector<int>({0, 0, c.width / 4, c.height / 4}));
        EXPECT_EQ(Plane(image), c.grey);
        FreeImage(image);
    }
    // Too small for one output pixel: refused after a report.
    ImageDescriptorRecord* tiny = MakeBilevel(3, 9, [](int, int) { return true; });
    EXPECT_EQ(ConvertImageMode(nullptr, tiny, kConvertToQuarterGrey), kStatusAlreadyReported);
    EXPECT_EQ(tiny->depth, 1);
    FreeImage(tiny);
}

TEST_F(ImageModeConversionTest, WithoutAWindowNothingUndoesTheConversion)
{
    ImageDescriptorRecord* image = MakeRgb(8, 6, ColourField(8, 6));
    // An earlier step goes with the old plane too.
    ASSERT_EQ(SaveUndoRegion(image, 5045, 0x87, 1), 0);
    ASSERT_TRUE(CanUndo(image));
    ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToGrey), 0);
    EXPECT_EQ(image->depth, 8);
    EXPECT_FALSE(CanUndo(image));
    ShortRect area;
    EXPECT_LT(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->depth, 8);
    EXPECT_EQ(TmmGetCloneSource(image->planes[0].tmmImage), 0);
    EXPECT_EQ(image->changed, 0);
    FreeImage(image);
}

TEST_F(ImageModeConversionTest, TheWindowAndTheOtherWindowsOfTheImageFollowTheConversion)
{
    ImageDescriptorRecord* image = MakeRgb(8, 6, ColourField(8, 6));
    ImageDescriptorRecord* other = MakeRgb(4, 4, ColourField(4, 4));
    ImageWindowRecord* window = AllocateImageWindowRecord();
    ImageWindowRecord* second = AllocateImageWindowRecord();
    ImageWindowRecord* elsewhere = AllocateImageWindowRecord();
    ASSERT_TRUE(window && second && elsewhere);
    window->image = second->image = image;
    elsewhere->image = other;
    window->viewMask = second->viewMask = elsewhere->viewMask = 135;
    second->viewMask |= kViewAveraging;
    window->zoomNumerator = 3;
    window->zoomDenominator = 2;
    image->changed = 0;

    ASSERT_EQ(ConvertImageMode(window, image, kConvertToCmyk), 0);
    EXPECT_EQ(image->depth, 32);
    EXPECT_EQ(window->viewMask, 143);
    EXPECT_EQ(WindowLayoutMatchesImage(image, window), 1);
    EXPECT_EQ(second->viewMask, 143 | kViewAveraging);
    EXPECT_EQ(WindowLayoutMatchesImage(image, second), 1);
    EXPECT_EQ(elsewhere->viewMask, 135);
    EXPECT_EQ(window->zoomedWidth, 12);
    EXPECT_EQ(window->zoomedHeight, 9);
    EXPECT_EQ(image->changed, 1);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(image->depth, 24);
    EXPECT_EQ(Plane(image), ColourField(8, 6));

    FreeImageWindowRecord(elsewhere);
    FreeImageWindowRecord(second);
    FreeImageWindowRecord(window);
    FreeImage(other);
    FreeImage(image);
}

// The user's selection goes through a change of mode: the mask converts
// with the picture and the selection keeps its bounds; the pixels are
// those of the same conversion of the picture wholly selected. Undo gives
// back the picture with its mask and bounds.
TEST_F(ImageModeConversionTest, AConversionFromAWindowKeepsTheSelectionAndItsMask)
{
    constexpr int kWidth = 8, kHeight = 6;
    // A disc of 13 pixels around (4, 3), bounded by (2, 1)-(7, 6).
    std::vector<uint8_t> disc;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            disc.push_back((x - 4) * (x - 4) + (y - 3) * (y - 3) <= 4 ? 255 : 0);
    const ShortRect bounds(2, 1, 7, 6);
    const auto readMask = [](const ImagePlaneDescriptor& plane) {
        std::vector<uint8_t> mask(static_cast<size_t>(plane.width) * plane.height);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        EXPECT_EQ(TmmGetPlaneRect(mask.data(), 0, 0, plane.height, plane.width), kTmmOk);
        return mask;
    };
    struct Case {
        const char* name;
        int depth, type;
        int16_t code;
        int16_t method;
    };
    const Case cases[] = {
        {"RGB to grey", 24, kImageTypeRgb, kConvertToGrey, 0},
        {"RGB to grey levels", 24, kImageTypeRgb, kConvertToGreyLevels, 0},
        {"RGB to black and white by threshold", 24, kImageTypeRgb, kConvertToBilevelThreshold, 0},
        {"RGB to black and white by pattern", 24, kImageTypeRgb, kConvertToBilevelPattern, 0},
        {"RGB to black and white by diffusion", 24, kImageTypeRgb, kConvertToBitmap, 0},
        {"RGB to the web palette", 24, kImageTypeRgb, kConvertToIndexed, 1},
        {"RGB to a palette of its own", 24, kImageTypeRgb, kConvertToIndexed, 2},
        {"RGB ordered onto the cube", 24, kImageTypeRgb, kConvertToIndexedOrdered, 1},
        {"RGB to five bits", 24, kImageTypeRgb, kConvertToRgbLevels, 0},
        {"RGB to CMYK", 24, kImageTypeRgb, kConvertToCmyk, 0},
        {"grey to RGB", 8, kImageTypeGrey, kConvertToRgb, 0},
        {"grey to black and white", 8, kImageTypeGrey, kConvertToBilevelThreshold, 0},
        {"indexed to RGB", 8, kImageTypeIndexed, kConvertToRgb, 0},
        {"black and white to grey", 1, kImageTypeBitmap, kConvertToGrey, 0},
        {"CMYK to RGB", 32, kImageTypeFourChannel, kConvertToRgb, 0},
    };
    // The picture of the case: every channel byte its own value (0 or 255
    // for black and white), the mask as given.
    const auto make = [&](const Case& c, const std::vector<uint8_t>& mask, const ShortRect& selection) {
        ImageDescriptorRecord* image = MakeFilledImage(c.depth, c.type, kWidth, kHeight, 0);
        const ImagePlaneDescriptor& plane = image->planes[0];
        const int channels = std::popcount(static_cast<unsigned>(PlaneColourChannels(plane)));
        std::vector<uint8_t> bytes;
        for (int i = 0; i < kWidth * kHeight; ++i)
            for (int k = 0; k < channels; ++k)
                bytes.push_back(c.depth == 1 ? (i % 3 == 0 ? 255 : 0) : static_cast<uint8_t>(i * 37 + k * 91));
        WritePlanePixels(plane, bytes);
        EXPECT_GE(TmmSelectImage(MaskPlaneHandle(&plane)), 0);
        EXPECT_EQ(TmmPutPlaneRect(mask.data(), 0, 0, kHeight, kWidth), kTmmOk);
        image->planes[0].selection = selection;
        image->palette.count = 256;
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k)
                image->palette.entries[i][k] = static_cast<uint8_t>(i * (k + 1));
        return image;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageWindowRecord window;
        window.zoomNumerator = window.zoomDenominator = 1;
        const auto convert = [&](ImageDescriptorRecord* image) {
            window.image = image;
            if (c.method != 0)
                SetIndexedConversionOptions(256, c.method);
            ASSERT_EQ(ConvertImageMode(&window, image, c.code), 0);
        };
        ImageDescriptorRecord* whole =
            make(c, std::vector<uint8_t>(kWidth * kHeight, 255), ShortRect(0, 0, kWidth, kHeight));
        convert(whole);
        ImageDescriptorRecord* image = make(c, disc, bounds);
        const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
        convert(image);

        ASSERT_EQ(image->type, FindModeConversionTarget(c.code)->type);
        ASSERT_TRUE(CanUndo(image));
        const ShortRect& kept = image->planes[0].selection;
        EXPECT_EQ(std::vector<int>({kept.left, kept.top, kept.right, kept.bottom}),
                  std::vector<int>({bounds.left, bounds.top, bounds.right, bounds.bottom}));
        EXPECT_EQ(readMask(image->planes[0]), disc);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), ReadPlanePixels(whole->planes[0]));

        ShortRect area;
        ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
        EXPECT_EQ(image->type, c.type);
        const ShortRect& back = image->planes[0].selection;
        EXPECT_EQ(std::vector<int>({back.left, back.top, back.right, back.bottom}),
                  std::vector<int>({bounds.left, bounds.top, bounds.right, bounds.bottom}));
        EXPECT_EQ(readMask(image->planes[0]), disc);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
        FreeImage(image);
        FreeImage(whole);
    }
}

// At a quarter of the size the selection's bounds are those of the output
// pixels its source pixels count in: a column counts the 8 source columns
// from 4 x its own, a row the 4 source rows from 4 x its own.
TEST_F(ImageModeConversionTest, AQuarterSizeConversionFromAWindowBoundsTheSelectionItKeeps)
{
    // 16 x 8 white, the block (5, 1)-(11, 6) selected.
    ImageDescriptorRecord* image = MakeBilevel(16, 8, [](int, int) { return true; });
    ImagePlaneDescriptor& base = image->planes[0];
    std::vector<uint8_t> mask;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            mask.push_back(x >= 5 && x < 11 && y >= 1 && y < 6 ? 255 : 0);
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&base)), 0);
    ASSERT_EQ(TmmPutPlaneRect(mask.data(), 0, 0, 8, 16), kTmmOk);
    base.selection = ShortRect(5, 1, 11, 6);
    ImageWindowRecord window;
    window.image = image;
    window.zoomNumerator = window.zoomDenominator = 1;

    ASSERT_EQ(ConvertImageMode(&window, image, kConvertToQuarterGrey), 0);
    const ImagePlaneDescriptor& grey = image->planes[0];
    ASSERT_EQ(grey.width, 4);
    ASSERT_EQ(grey.height, 2);
    EXPECT_EQ(std::vector<int>({grey.selection.left, grey.selection.top, grey.selection.right, grey.selection.bottom}),
              std::vector<int>({0, 0, 3, 2}));
    std::vector<uint8_t> kept(8);
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&grey)), 0);
    ASSERT_EQ(TmmGetPlaneRect(kept.data(), 0, 0, 2, 4), kTmmOk);
    EXPECT_EQ(kept, (std::vector<uint8_t>{255, 255, 255, 0, 255, 255, 255, 0}));
    FreeImage(image);
}

} // namespace
