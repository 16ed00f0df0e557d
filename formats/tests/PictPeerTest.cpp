// PICT files of other programs: ImageMagick's direct, grey, indexed and
// narrow indexed pictures and ppmtopict's pictures read to the pixels
// ImageMagick decodes from the same files; and ImageMagick reads the
// pictures we write, in every form, to the pixels we wrote.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/codec/FormatOptionBits.h"
#include "formats/codec/PictCodec.h"
#include "formats/testsupport/CodecTestSupport.h"

#include <cstdlib>

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

// Called by name: another `convert` may come first on the path.
constexpr const char* kPictMagick = "convert-im6.q16";

bool HavePictMagick() { return RunCommand(std::string("command -v ") + kPictMagick); }

class PictPeerTest : public vl::test::CodecEngineTest {
protected:
    // A PPM of the size with flat areas (so rows pack into runs) and noise.
    std::string PictSourcePicture(int width, int height)
    {
        std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        const CodecBytes noise = vl::test::PatternBytes(static_cast<size_t>(width) * height * 3, 31);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = (static_cast<size_t>(y) * width + x) * 3;
                const bool flat = (x / 5 + y / 2) % 3 == 0;
                ppm += static_cast<char>(flat ? 30 : noise[i]);
                ppm += static_cast<char>(flat ? 220 : (x * 255) / width);
                ppm += static_cast<char>(flat ? 120 : noise[i + 2]);
            }
        return temp_->Write("source" + std::to_string(width) + ".ppm", ppm);
    }

    CodecBytes MagickRgb(const std::string& path)
    {
        const std::string ppm = path + ".ppm";
        EXPECT_TRUE(RunCommand(std::string(kPictMagick) + " " + Quote(path) + " -depth 8 " + Quote("ppm:" + ppm)))
            << path;
        return vl::test::ParsePnm(vl::test::ReadBytes(ppm)).rgb;
    }

    // The reference is ImageMagick's reading of the file, or, when given,
    // the PPM of the same conversion (this ImageMagick misreads its own
    // indexed pictures and its own narrow rows).
    void ExpectReadsAsMagick(const std::string& path, int depth, const std::string& what,
                             const std::string& convertedPpm = {})
    {
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(path, &status, kFileTypePict);
        ASSERT_EQ(status, 0) << what;
        ASSERT_TRUE(image) << what;
        EXPECT_EQ(image->planes[0].depth, depth) << what;
        const CodecBytes reference = convertedPpm.empty()
                                         ? MagickRgb(path)
                                         : vl::test::ParsePnm(vl::test::ReadBytes(convertedPpm)).rgb;
        // Colour tables hold 16-bit components, read by their high byte;
        // ImageMagick's tables are not always whole multiples of 257, so
        // its colours may differ from the converted PPM by one.
        const CodecBytes ours = vl::test::ImageAsRgb(*image);
        ASSERT_EQ(ours.size(), reference.size()) << what;
        const int tolerance = convertedPpm.empty() ? 0 : 1;
        size_t differing = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            differing += std::abs(ours[i] - reference[i]) > tolerance;
        EXPECT_EQ(differing, 0u) << what << ": pixels differ";
    }
};

TEST_F(PictPeerTest, ImageMagickPicturesReadToItsPixels)
{
    if (!HavePictMagick())
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        const char* name;
        int width;
        const char* options;
        int depth;
    } cases[] = {
        {"rgb", 37, "", 24},
        {"rgb-narrow", 1, "", 24}, // packed and counted, which this ImageMagick misreads
        {"grey", 37, "-colorspace Gray -type Grayscale", 24},
        {"indexed", 300, "-colors 12 -type Palette", 8},
        {"indexed-narrow", 5, "-colors 5 -type Palette", 8},
        // Rows of 201 to 250 bytes, which ImageMagick counts in two bytes.
        {"indexed-word-counts", 220, "-colors 12 -type Palette", 8},
        {"rgb-word-counts", 55, "", 24},
    };
    for (const Case& c : cases) {
        const std::string source = PictSourcePicture(c.width, 150); // more than two bands
        const std::string pict = Path(std::string(c.name) + ".pct");
        ASSERT_TRUE(RunCommand(std::string(kPictMagick) + " " + Quote(source) + " " + c.options + " " +
                               Quote("PICT:" + pict)))
            << c.name;
        std::string converted;
        if (c.depth == 8 || c.width == 1) {
            converted = pict + ".converted.ppm";
            ASSERT_TRUE(RunCommand(std::string(kPictMagick) + " " + Quote(source) + " " + c.options + " -depth 8 " +
                                   Quote("ppm:" + converted)));
        }
        ExpectReadsAsMagick(pict, c.depth, c.name, converted);
    }
}

TEST_F(PictPeerTest, PpmtopictPicturesReadToImageMagicksPixels)
{
    if (!HavePictMagick() || !RunCommand("command -v ppmtopict"))
        GTEST_SKIP() << "ImageMagick or ppmtopict is not installed";
    // ppmtopict writes indexed pictures of at most 256 colours; rows of 201
    // to 250 bytes get two-byte counts.
    for (int width : {41, 220}) {
        const std::string source = Path("few" + std::to_string(width) + ".ppm");
        ASSERT_TRUE(RunCommand(std::string(kPictMagick) + " " + Quote(PictSourcePicture(width, 20)) +
                               " -colors 40 " + Quote("ppm:" + source)));
        const std::string pict = Path("ppmtopict" + std::to_string(width) + ".pct");
        // Its progress notes go to stderr, which must stay out of the picture.
        ASSERT_TRUE(RunCommand("(ppmtopict " + Quote(source) + " 2>/dev/null) > " + Quote(pict)));
        ExpectReadsAsMagick(pict, 8, "ppmtopict " + std::to_string(width), source);
    }
}

TEST_F(PictPeerTest, ImageMagickReadsOurPicturesToOurPixels)
{
    if (!HavePictMagick())
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        const char* name;
        int depth;
        int type;
        int width;
        uint32_t options;
        int16_t code;
    } cases[] = {
        {"rgb", 24, kImageTypeRgb, 37, 0, kFileTypePict},
        {"rgb-wide", 24, kImageTypeRgb, 300, 0, kFileTypePict},
        {"grey", 8, kImageTypeGrey, 37, 0, kFileTypePict},
        {"bitmap", 1, kImageTypeBitmap, 70, 0, kFileTypePict},
        {"indexed", 8, kImageTypeIndexed, 37, 0, kFileTypePict},
        {"grey16", 8, kImageTypeGrey16, 37, 0, kFileTypePict},
        {"rgb-five", 24, kImageTypeRgbFive, 37, 0, kFileTypePict},
        {"reduced", 24, kImageTypeRgb, 37, 0x1000, kFileTypePict},
        {"thumbnail", 24, kImageTypeRgb, 37, kPictOptionThumbnail, kFileTypePict},
        {"code12-grey16", 8, kImageTypeGrey16, 37, 0, kFileTypePictSecondWriter},
        {"code12-rgb-five", 24, kImageTypeRgbFive, 37, 0, kFileTypePictSecondWriter},
    };
    for (const Case& c : cases) {
        const int height = 150; // more than two bands
        CodecBytes pixels = vl::test::PatternBytes(
            static_cast<size_t>(c.width) * height * vl::test::BytesOfDepth(c.depth), 5);
        for (size_t i = 0; i < pixels.size(); ++i) {
            uint8_t& p = pixels[i];
            if (i / 3 % 9 < 5) // flat stretches that pack into runs
                p = static_cast<uint8_t>(i / 300 * 40);
            if (c.depth == 1)
                p = (p & 1) ? 255 : 0;
            else if (c.type == kImageTypeGrey16)
                p = static_cast<uint8_t>(p / 16 * 17);
            else if (c.type == kImageTypeRgbFive)
                p = static_cast<uint8_t>((p & 0xF8) | (p >> 5));
            else if (c.type == kImageTypeIndexed)
                p = static_cast<uint8_t>(p % 50);
            else if (c.options & 0x1000) // six levels on the 5-5-5 grid: the adaptive palette holds them
                p = static_cast<uint8_t>((p / 51 * 51 >> 3 << 3) | (p / 51 * 51 >> 5));
        }
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, c.width, height, pixels));
        ASSERT_TRUE(image) << c.name;
        if (c.type == kImageTypeIndexed) {
            image->palette.count = 50;
            for (int i = 0; i < 50; ++i)
                for (int k = 0; k < 3; ++k)
                    image->palette.entries[i][k] = static_cast<uint8_t>(i * (k + 3) * 7);
        }
        const std::string pict = Path(std::string("ours-") + c.name + ".pct");
        int16_t status = 0;
        vl::test::SaveImageFile(image.get(), pict, c.options, &status, c.code);
        ASSERT_EQ(status, 0) << c.name;
        // Ours and ImageMagick's reading agree, and for the forms that
        // hold the image exactly, ours is the image.
        TestImage back = vl::test::ReadImageFile(pict, &status, kFileTypePict);
        ASSERT_EQ(status, 0) << c.name;
        const CodecBytes ours = vl::test::ImageAsRgb(*back);
        if (!(c.options & kPictOptionThumbnail)) {
            EXPECT_TRUE(ours == vl::test::ImageAsRgb(*image)) << c.name;
        }
        const CodecBytes magick = MagickRgb(pict);
        ASSERT_EQ(magick.size(), ours.size()) << c.name;
        // ImageMagick widens the five bits of 16-bit pixels by a shift
        // alone (white is 248), so there the five bits must agree.
        const bool fiveBits = c.type == kImageTypeRgbFive && c.code == kFileTypePict;
        const uint8_t significant = fiveBits ? 0xF8 : 0xFF;
        size_t differing = 0;
        for (size_t i = 0; i < ours.size(); ++i)
            differing += (ours[i] & significant) != magick[i];
        EXPECT_EQ(differing, 0u) << c.name << ": ImageMagick reads other pixels";
    }
}

} // namespace
