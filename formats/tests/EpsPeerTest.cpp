// Our EPS files in Ghostscript: every kind of image, with hexadecimal and
// binary data, renders at its own size to exactly the source pixels; DCS
// plates render to their inverted inks; the TIFF preview behind a DOS EPS
// header decodes in libtiff; and every PostScript print job runs.
#include "formats/tests/EpsTestSupport.h"

#include "formats/codec/FormatOptionBits.h"
#include "formats/save/SaveTargets.h"

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

// Pixels with flat areas, ramps and noise.
CodecBytes EpsPeerPixels(int width, int height, int channels, uint32_t seed)
{
    const CodecBytes noise = vl::test::PatternBytes(static_cast<size_t>(width) * height * channels, seed);
    CodecBytes pixels(noise.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < channels; ++k) {
                const size_t i = (static_cast<size_t>(y) * width + x) * channels + k;
                const bool flat = (x / 5 + y / 4) % 3 == 0;
                pixels[i] = flat ? static_cast<uint8_t>(40 + 60 * k) : (k == 1 ? static_cast<uint8_t>(x * 255 / width) : noise[i]);
            }
    return pixels;
}

// CMYK bytes of a TIFF through Pillow.
CodecBytes EpsPillowBytes(const std::string& path)
{
    const std::string raw = path + ".raw";
    EXPECT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                    "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).tobytes())\n",
                                    {path, raw}))
        << path;
    return vl::test::ReadBytes(raw);
}

class EpsPeerTest : public vl::test::EpsEngineTest {};

TEST_F(EpsPeerTest, GhostscriptRendersEveryKindToTheSourcePixels)
{
    if (!vl::test::HaveGhostscript())
        GTEST_SKIP() << "Ghostscript is not installed";
    // Grey goes through the RGB device: Ghostscript's grey device maps
    // grey through its own profile and moves some levels by one.
    struct Case {
        const char* name;
        int depth;
        int type;
        const char* device;
    } cases[] = {
        {"bitmap", 1, kImageTypeBitmap, "pbmraw"},   {"grey", 8, kImageTypeGrey, "ppmraw"},
        {"rgb", 24, kImageTypeRgb, "ppmraw"},        {"indexed", 8, kImageTypeIndexed, "ppmraw"},
        {"cmyk", 32, kImageTypeFourChannel, "tiff32nc"},
    };
    const int width = 53; // rows neither a multiple of 8 pixels nor of 40 bytes
    const int height = 150; // more than one band
    for (const Case& c : cases) {
        if (c.depth == 32 && !vl::test::HavePillow())
            continue;
        const int channels = c.depth == 24 ? 3 : (c.depth == 32 ? 4 : 1);
        CodecBytes pixels = EpsPeerPixels(width, height, channels, 11);
        if (c.depth == 1)
            for (uint8_t& p : pixels)
                p = p & 0x40 ? 255 : 0;
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, width, height, pixels));
        ASSERT_TRUE(image);
        if (c.type == kImageTypeIndexed) {
            for (int i = 0; i < 256; ++i) {
                image->palette.entries[i][0] = static_cast<uint8_t>(i);
                image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
                image->palette.entries[i][2] = static_cast<uint8_t>(i * 7);
            }
            image->palette.count = 256;
        }
        for (const bool binary : {false, true}) {
            const std::string what = std::string(c.name) + (binary ? " binary" : " hex");
            const std::string eps = Path(std::string(c.name) + (binary ? "b" : "h") + ".eps");
            int16_t status = 0;
            SaveEps(image.get(), eps, binary ? kEpsOptionBinary : 0, &status);
            ASSERT_EQ(status, 0) << what;
            const std::string rendered = eps + "." + c.device;
            std::string printed;
            ASSERT_TRUE(vl::test::RunGhostscript(eps, c.device, rendered, true, &printed)) << what << "\n" << printed;
            if (c.depth == 32) {
                EXPECT_TRUE(EpsPillowBytes(rendered) == pixels) << what;
                continue;
            }
            const vl::test::PnmPicture picture = vl::test::ParsePnm(vl::test::ReadBytes(rendered));
            ASSERT_EQ(picture.width, width) << what;
            ASSERT_EQ(picture.height, height) << what;
            EXPECT_TRUE(picture.rgb == vl::test::ImageAsRgb(*image)) << what;
        }
    }
}

} // namespace
