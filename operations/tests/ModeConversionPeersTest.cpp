// Mode conversions with the image operations' row reducer installed, pixel
// for pixel beside netpbm: RGB to grey by luminance, and black and white by
// the threshold at 128.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageModeConversion.h"
#include "operations/modes/ColorReduction.h"
#include "platform/testsupport/PpmPeer.h"
#include "platform/testsupport/TempFolder.h"

namespace {

class ModeConversionPeersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.Made());
        engine_ = std::make_unique<ScopedEngineMemory>(temp_.Root(), 128);
        ASSERT_TRUE(engine_->Started());
        InstallColorReduction();
    }
    void TearDown() override { engine_.reset(); }

    static ImageDescriptorRecord* MakeRgb(int width, int height, const std::vector<uint8_t>& pixels)
    {
        ImageDescriptorRecord* image = MakeFilledImage(24, 3, width, height, 0);
        EXPECT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        EXPECT_EQ(TmmPutPixelRect(pixels.data(), 0, 0, height, width, 0x07), kTmmOk);
        return image;
    }
    static std::vector<uint8_t> Plane(const ImageDescriptorRecord* image)
    {
        const ImagePlaneDescriptor& plane = image->planes[0];
        std::vector<uint8_t> bytes(static_cast<size_t>(plane.width) * plane.height);
        EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
        EXPECT_EQ(TmmGetPixelRect(bytes.data(), 0, 0, plane.height, plane.width, 0x01), kTmmOk);
        return bytes;
    }
    // The standard output of the shell command run on a PPM of the pixels
    // (named by $INPUT); empty when the tool is missing.
    std::string Peer(const std::vector<uint8_t>& rgb, int width, int height, const std::string& command)
    {
        return vl::test::PeerOutputOnPpm(temp_.Path("peer.ppm"), rgb, width, height, command);
    }

    vl::test::TempFolder temp_{"vl-mode-peers."};
    std::unique_ptr<ScopedEngineMemory> engine_;
};

// Every grey level, then every red and green step of 4 against a blue that
// runs the other way.
std::vector<uint8_t> ModePeersPicture(int width, int height)
{
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 256; ++i)
        rgb.insert(rgb.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    for (int y = 4; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rgb.insert(rgb.end(), {static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 4),
                                   static_cast<uint8_t>(255 - (x + y) * 2)});
    return rgb;
}

TEST_F(ModeConversionPeersTest, GreyIsTheLuminanceOnEveryPixelAndWithinOneOfPpmtopgm)
{
    const int width = 64, height = 64;
    const std::vector<uint8_t> rgb = ModePeersPicture(width, height);
    ImageDescriptorRecord* grey = MakeRgb(width, height, rgb);
    ASSERT_EQ(ConvertImageMode(nullptr, grey, kConvertToGrey), 0);
    const std::vector<uint8_t> levels = Plane(grey);
    ASSERT_EQ(levels.size(), rgb.size() / 3);
    for (size_t i = 0; i < levels.size(); ++i)
        ASSERT_EQ(levels[i], (77 * rgb[i * 3] + 150 * rgb[i * 3 + 1] + 29 * rgb[i * 3 + 2]) >> 8) << i;
    const std::string theirs =
        Peer(rgb, width, height, "ppmtopgm \"$INPUT\" | tail -c " + std::to_string(width * height));
    ASSERT_EQ(theirs.size(), levels.size()) << "ppmtopgm did not run (scripts/deps.sh installs netpbm)";
    for (size_t i = 0; i < levels.size(); ++i)
        ASSERT_NEAR(levels[i], static_cast<uint8_t>(theirs[i]), 1) << i;
    FreeImage(grey);
}

// The threshold works on the luminance of each pixel: pamditherbw, given
// the grey of the same picture, places the same dots.
TEST_F(ModeConversionPeersTest, ThresholdToBlackAndWhiteEqualsPamditherbw)
{
    const int width = 64, height = 64;
    const std::vector<uint8_t> rgb = ModePeersPicture(width, height);
    ImageDescriptorRecord* grey = MakeRgb(width, height, rgb);
    ASSERT_EQ(ConvertImageMode(nullptr, grey, kConvertToGrey), 0);
    const std::vector<uint8_t> levels = Plane(grey);
    FreeImage(grey);
    ImageDescriptorRecord* bilevel = MakeRgb(width, height, rgb);
    ASSERT_EQ(ConvertImageMode(nullptr, bilevel, kConvertToBilevelThreshold), 0);
    EXPECT_EQ(bilevel->type, 0);
    EXPECT_EQ(bilevel->depth, 1);
    const std::vector<uint8_t> dots = Plane(bilevel);
    FreeImage(bilevel);

    // The grey as the three equal channels of a PPM.
    std::vector<uint8_t> greyRgb;
    for (uint8_t v : levels)
        greyRgb.insert(greyRgb.end(), {v, v, v});
    const std::string theirs = Peer(
        greyRgb, width, height,
        "ppmtopgm \"$INPUT\" | pamditherbw -threshold -value 0.5 | pnmtoplainpnm | tail -n +3 | tr -d ' \\n'");
    ASSERT_EQ(theirs.size(), dots.size()) << "pamditherbw did not run (scripts/deps.sh installs netpbm)";
    int white = 0;
    for (size_t i = 0; i < dots.size(); ++i) {
        ASSERT_EQ(dots[i] != 0, theirs[i] == '0') << i << " grey " << int{levels[i]}; // in a PBM 1 is black
        white += dots[i] != 0 ? 1 : 0;
    }
    // 127 is black and 128 white.
    EXPECT_EQ(dots[127], 0);
    EXPECT_NE(dots[128], 0);
    EXPECT_GT(white, 0);
}

} // namespace
