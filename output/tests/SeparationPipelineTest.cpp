// An RGB picture through the engine with the separation tables built: the
// CMYK mode conversion stores the model's inks, the four-channel view that
// image windows draw from gives the model's colours back, and a TIFF saved
// from it holds the same planes when Pillow reads it.
#include "output/OutputServices.h"
#include "output/SeparationTables.h"
#include "output/tests/SeparationReference.h"

#include "formats/codec/CodecFrame.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/FileTypeCodes.h"
#include "model/ImageModeConversion.h"
#include "platform/win/Files.h"
#include "services/EngineServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace separation_test {
namespace {

// Both must stay above 1, because the ramps divide by the size less one, and the width must be at
// least 5 to hold the fixed colours of the first row. The picture has 37 x 23 = 851 pixels: 2,553
// bytes of RGB, 3,404 of CMYK.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// Ramps of red across and green down, blue in steps, with pure white, black
// and the primaries in the first row.
std::string PipelinePicture()
{
    std::string rgb;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Dividing by the size less one brings the last column and row to exactly 255. At x
            // 18, y 11 red and green are both 127, and blue is (126 + 143) % 256 = 13.
            int r = x * 255 / (kWidth - 1), g = y * 255 / (kHeight - 1), b = (x * 7 + y * 13) % 256;
            if (y == 0 && x < 5) {
                static const int kFixed[5][3] = {{255, 255, 255}, {0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
                r = kFixed[x][0], g = kFixed[x][1], b = kFixed[x][2];
            }
            for (int v : {r, g, b})
                rgb += static_cast<char>(v);
        }
    return rgb;
}

void IgnoreReport(int16_t, int16_t) {}

class SeparationPipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.Made());
        // The engine spills into a folder inside temp_, so that folder has to exist first. temp_
        // is also declared before engine_ and so outlives it.
        engine_ = std::make_unique<ScopedEngineMemory>(temp_.Path("spill"), 256);
        ASSERT_TRUE(engine_->Started());
        SetReportErrorCodeHandler(IgnoreReport);
        InstallCodecFrame();
    }
    void TearDown() override
    {
        // Runs after a failed assertion too, so neither the tables nor the report handler, both
        // global, reach the next test.
        FreeSeparationTables();
        SetReportErrorCodeHandler(nullptr);
        engine_.reset();
    }

    vl::test::TempFolder temp_{"vlseppipe."};
    std::unique_ptr<ScopedEngineMemory> engine_;
};

} // namespace

TEST_F(SeparationPipelineTest, CmykModeWindowAndTiffCarryTheModelsInks)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs python3-pil)";
    const SeparationCase cases[] = {
        Case("level 2", 2, 100, 0, 0, kStandardInks),
        Case("ink set 3, maximum black, midtone chosen", 4, 100, 30, 1, kInkSet3),
    };
    const std::string rgb = PipelinePicture();
    for (const SeparationCase& c : cases) {
        SCOPED_TRACE(c.name);
        OutputSettings settings = SettingsOf(c);
        ASSERT_EQ(BuildSeparationTables(&settings), 0);
        std::string error;
        const std::string inks = RunReference("rgb2cmyk", c, rgb, &error);
        // The model returns an empty string when it fails, so the size check stops the pass here
        // and shows the script's error text.
        ASSERT_EQ(inks.size(), rgb.size() / 3 * 4) << error;
        // The colours expected on screen come from the inks and not from the first picture, since
        // a separation need not lead back to the same RGB values.
        const std::string shown = RunReference("cmyk2rgb", c, inks, &error);
        ASSERT_EQ(shown.size(), rgb.size()) << error;

        ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, kWidth, kHeight, 0);
        ASSERT_NE(image, nullptr);
        ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        // Pixels go in as interleaved bytes, with mask 0x07 for three planes; the read below uses
        // 0x0F for four. The rectangle ends with the bottom and then the right edge, while
        // SetTmmRegionRect takes the width before the height.
        ASSERT_EQ(TmmPutPixelRect(reinterpret_cast<const uint8_t*>(rgb.data()), 0, 0, kHeight, kWidth, 0x07), kTmmOk);

        ASSERT_EQ(ConvertImageMode(nullptr, image, kConvertToCmyk), 0);
        EXPECT_EQ(image->type, kImageTypeFourChannel);
        std::string stored(inks.size(), '\0');
        ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        ASSERT_EQ(TmmGetPixelRect(reinterpret_cast<uint8_t*>(stored.data()), 0, 0, kHeight, kWidth, 0x0F), kTmmOk);
        EXPECT_TRUE(stored == inks);

        {
            // The buffer asks for three bytes a pixel from a picture that now has four channels,
            // so ReadTmmRegion itself has to turn inks into colours.
            ScopedTmmRegionBuffer view(image->planes[0].tmmImage, kWidth * kHeight * 3, kRegionRgbView);
            ASSERT_TRUE(view);
            SetTmmRegionRect(view.get(), 0, 0, kWidth, kHeight);
            view->requestedPlanes = 0x07;
            ASSERT_EQ(ReadTmmRegion(view.get()), kTmmOk);
            EXPECT_TRUE(std::string(reinterpret_cast<const char*>(view->data), shown.size()) == shown);
        }

        const std::string tiff = temp_.Path("separated.tif");
        const HFILE file = _lcreat(tiff.c_str(), 0);
        ASSERT_NE(file, HFILE_ERROR);
        image->fileType = kFileTypeTiff;
        image->formatOptions = 0;
        image->codecHandle = file;
        // The save writes to the handle left in codecHandle, and the test closes it before Pillow
        // opens the file. An EXPECT lets the close happen even when the save fails.
        EXPECT_EQ(SaveImageByType(image, nullptr, kSaveImageAsIs), 0);
        _lclose(file);
        const std::string planes = temp_.Path("planes.bin");
        std::string output;
        ASSERT_TRUE(vl::test::RunPillow("import sys\n"
                                        "from PIL import Image\n"
                                        "im = Image.open(sys.argv[1])\n"
                                        "print(im.mode, im.size[0], im.size[1])\n"
                                        "open(sys.argv[2], 'wb').write(im.tobytes())\n",
                                        {tiff, planes}, &output))
            << output;
        EXPECT_EQ(output, "CMYK " + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n");
        EXPECT_TRUE(vl::test::ReadAll(planes) == inks);
        FreeImage(image);
    }
}

} // namespace separation_test
