// PSD files of other programs and ours in other programs: ImageMagick's
// raw and packed files of every mode we read (an alpha channel left out)
// read to ImageMagick's own pixels, and the files we write decode to our pixels in ImageMagick and Pillow.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/codec/PsdCodec.h"
#include "formats/testsupport/CodecTestSupport.h"

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

// Called by name: another `convert` may come first on the path.
constexpr const char* kPsdMagick = "convert-im6.q16";

bool HavePsdMagick() { return RunCommand(std::string("command -v ") + kPsdMagick); }

class PsdPeerTest : public vl::test::CodecEngineTest {
protected:
    // A PPM of the size with flat areas and noise.
    std::string PsdSourcePicture(int width, int height)
    {
        std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        const CodecBytes noise = vl::test::PatternBytes(static_cast<size_t>(width) * height * 3, 57);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = (static_cast<size_t>(y) * width + x) * 3;
                const bool flat = (x / 4 + y / 3) % 3 == 0;
                ppm += static_cast<char>(flat ? 200 : noise[i]);
                ppm += static_cast<char>(flat ? 40 : (x * 255) / width);
                ppm += static_cast<char>(flat ? 90 : noise[i + 2]);
            }
        return temp_->Write("source.ppm", ppm);
    }

    // What ImageMagick decodes from a file, as RGB.
    CodecBytes MagickRgb(const std::string& path)
    {
        const std::string ppm = path + ".ppm";
        EXPECT_TRUE(RunCommand(std::string(kPsdMagick) + " " + Quote(path) + " -depth 8 " + Quote("ppm:" + ppm)))
            << path;
        return vl::test::ParsePnm(vl::test::ReadBytes(ppm)).rgb;
    }

    CodecBytes PillowRgb(const std::string& path)
    {
        const std::string raw = path + ".pillow.rgb";
        EXPECT_TRUE(vl::test::RunPillow(
            "import sys\nfrom PIL import Image\n"
            "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\n", {path, raw}))
            << path;
        return vl::test::ReadBytes(raw);
    }
};

TEST_F(PsdPeerTest, ImageMagickFilesReadToItsPixels)
{
    if (!HavePsdMagick())
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string source = PsdSourcePicture(37, 150); // more than two bands
    struct Case {
        const char* name;
        const char* options;
        int depth;
        int type;
    } cases[] = {
        {"rgb", "", 24, kImageTypeRgb},
        {"grey", "-colorspace Gray", 8, kImageTypeGrey},
        {"bitmap", "-monochrome -depth 1", 1, kImageTypeBitmap},
        {"indexed", "-colors 12 -type Palette", 8, kImageTypeIndexed},
        {"rgba", "-alpha set -channel A -evaluate set 40% +channel", 24, kImageTypeRgb},
    };
    for (const Case& c : cases)
        for (const char* compression : {"None", "RLE"}) {
            const std::string what = std::string(c.name) + " " + compression;
            const std::string psd = Path(std::string(c.name) + compression + ".psd");
            ASSERT_TRUE(RunCommand(std::string(kPsdMagick) + " " + Quote(source) + " -depth 8 " + c.options +
                                   " -compress " + compression + " " + Quote(psd)))
                << what;
            int16_t status = 0;
            TestImage image = vl::test::ReadImageFile(psd, &status, kFileTypePsd);
            ASSERT_EQ(status, 0) << what;
            EXPECT_EQ(image->depth, c.depth) << what;
            EXPECT_EQ(image->type, c.type) << what;
            // ImageMagick's reading of its file is the reference, but this
            // ImageMagick cannot read indexed PSD files back, and it blends
            // the alpha channel into the colours it reads; for those the
            // reference is the same conversion written as PPM.
            const bool converted = c.type == kImageTypeIndexed || std::string(c.name) == "rgba";
            const std::string ppm = psd + ".ppm";
            const std::string reference =
                converted ? Quote(source) + " -depth 8 " + (c.type == kImageTypeIndexed ? c.options : "")
                          : Quote(psd) + " -alpha off -depth 8";
            ASSERT_TRUE(RunCommand(std::string(kPsdMagick) + " " + reference + " " + Quote("ppm:" + ppm))) << what;
            EXPECT_TRUE(vl::test::ImageAsRgb(*image) == vl::test::ParsePnm(vl::test::ReadBytes(ppm)).rgb)
                << what << ": pixels differ";
        }
}

TEST_F(PsdPeerTest, OurFilesReadToOurPixelsInImageMagickAndPillow)
{
    const bool magick = HavePsdMagick();
    const bool pillow = vl::test::HavePillow();
    if (!magick && !pillow)
        GTEST_SKIP() << "neither ImageMagick nor Pillow is installed";
    const int width = 29;
    const int height = 71;
    struct Case {
        int depth;
        int type;
    } cases[] = {{1, kImageTypeBitmap}, {8, kImageTypeGrey}, {8, kImageTypeIndexed}, {24, kImageTypeRgb}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth * 10 + c.type);
        CodecBytes pixels = vl::test::PatternBytes(static_cast<size_t>(width) * height * (c.depth == 24 ? 3 : 1), 5);
        if (c.depth == 1)
            for (uint8_t& p : pixels)
                p = p & 1 ? 255 : 0;
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, width, height, pixels));
        ASSERT_TRUE(image);
        if (c.type == kImageTypeIndexed) {
            image->palette.count = 256;
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 3; ++k)
                    image->palette.entries[i][k] = static_cast<uint8_t>(i * (k + 3) + 11);
        }
        const std::string path = Path("ours.psd");
        int16_t status = 0;
        vl::test::SaveImageFile(image.get(), path, 0, &status, kFileTypePsd);
        ASSERT_EQ(status, 0);
        const CodecBytes expected = vl::test::ImageAsRgb(*image);
        // This ImageMagick refuses indexed PSD files, its own too; Pillow
        // reads bitmap PSD files with black and white swapped.
        if (magick && c.type != kImageTypeIndexed) {
            EXPECT_TRUE(MagickRgb(path) == expected) << "ImageMagick";
        }
        if (pillow && c.type != kImageTypeBitmap) {
            EXPECT_TRUE(PillowRgb(path) == expected) << "Pillow";
        }
    }
}

} // namespace
