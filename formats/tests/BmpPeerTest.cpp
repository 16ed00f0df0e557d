// BMP files of other programs and ours in other programs: ImageMagick's
// and Pillow's files at every depth with odd widths read to the pixels
// netpbm's bmptopnm finds in them (also turned top-down), and the files we
// write read to our pixels in Pillow and ImageMagick.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/testsupport/CodecTestSupport.h"

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

// The shell's own "command -v" fails when the tool is not on the path, so RunCommand's answer
// doubles as the test for its presence.
bool HaveBmpPeerTool(const char* tool) { return RunCommand(std::string("command -v ") + tool); }

// Every test in this fixture needs bmptopnm, the one for our own files included, because the check
// sits in SetUp.
class BmpPeerTest : public vl::test::CodecEngineTest {
protected:
    // A skip in SetUp keeps the test body from running. The base class is set up first because the
    // tests use its temporary folder and its codecs.
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        if (!HaveBmpPeerTool("bmptopnm"))
            GTEST_SKIP() << "bmptopnm is not installed (netpbm)";
    }

    // What bmptopnm reads in the file, as RGB.
    vl::test::PnmPicture Netpbm(const std::string& bmp)
    {
        // The picture lands beside the BMP under a name derived from it, so files of different
        // cases do not overwrite each other.
        const std::string pnm = bmp + ".pnm";
        // Its notes on standard error stay out of the picture.
        EXPECT_TRUE(RunCommand("{ bmptopnm " + Quote(bmp) + " > " + Quote(pnm) + "; }")) << bmp;
        // If the tool failed, the picture may be unusable. ExpectLikeNetpbm therefore asserts the
        // width before it compares anything.
        return vl::test::ParsePnm(vl::test::ReadBytes(pnm));
    }

    // Reads the file through the frame and compares it with bmptopnm.
    void ExpectLikeNetpbm(const std::string& bmp, uint32_t bits, const std::string& what)
    {
        // The header is checked first, so that a peer writing another kind of file is told apart
        // from a fault in our reader.
        const CodecBytes file = vl::test::ReadBytes(bmp);
        // 54 bytes are the 14-byte file header and the 40-byte info header, and a file with pixels
        // must be longer. A failed ASSERT leaves this helper but not the calling test, so the
        // caller's later files are still compared.
        ASSERT_GT(file.size(), 54u) << what;
        // The two bytes at 28 hold the bits per pixel. Without this check a peer that chose 8 bits
        // for a 4-bit case would pass while the 4-bit path went untested.
        EXPECT_EQ(vl::test::LeAt(file, 28, 2), bits) << what << ": the peer wrote another depth";
        const vl::test::PnmPicture reference = Netpbm(bmp);
        ASSERT_GT(reference.width, 0) << what;
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(bmp, &status);
        // This must come before the image is used, since a refused file gives a null image.
        ASSERT_EQ(status, 0) << what;
        EXPECT_EQ(image->width, reference.width) << what;
        EXPECT_EQ(image->height, reference.height) << what;
        // Both sides are expanded to RGB, so palette order and depth do not matter. Comparing
        // inside EXPECT_TRUE prints the message on a mismatch instead of all the bytes.
        EXPECT_TRUE(vl::test::ImageAsRgb(*image) == reference.rgb) << what << ": pixels differ from bmptopnm";
    }

    // A picture of the size with colours, greys and a few flat areas, as PPM.
    std::string SourcePicture(int width, int height)
    {
        // A binary PPM is this short text header, with 255 as the highest sample, followed by raw
        // RGB bytes from the top row down.
        std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        const CodecBytes noise = vl::test::PatternBytes(static_cast<size_t>(width) * height * 3, 21);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The index is widened before the multiplication, so it is computed in size_t
                // rather than int.
                const size_t i = (static_cast<size_t>(y) * width + x) * 3;
                // Flat blocks are 4 pixels wide and 3 high and lie on diagonals. Pixel (5, 7)
                // gives 1 + 2 = 3, which divides by 3 and is flat; pixel (5, 0) gives 1 and is
                // not.
                const bool flat = (x / 4 + y / 3) % 3 == 0;
                ppm += static_cast<char>(flat ? 200 : noise[i]);
                // Green rises from left to right: with width 13, column 1 gets 255 / 13 = 19 and
                // column 12 gets 235. A mirrored or shifted row therefore shows up in the
                // comparison.
                ppm += static_cast<char>(flat ? 40 : (x * 255) / width);
                ppm += static_cast<char>(flat ? 90 : noise[i + 2]);
            }
        return temp_->Write("source.ppm", ppm);
    }
};

TEST_F(BmpPeerTest, ImageMagickFilesReadAsBmptopnmReadsThem)
{
    if (!HaveBmpPeerTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    // 13 pixels leave padding at every depth tested: 39 bytes grow to 40 at 24 bits, 13 to 16 at 8
    // bits, 7 to 8 at 4 bits and 2 to 4 at 1 bit.
    const std::string source = SourcePicture(13, 7);
    struct Case {
        const char* options;
        // The depth the file's header must state, which ties each set of options to the reader
        // path it is meant to exercise.
        uint32_t bits;
    } cases[] = {
        {"-type TrueColor", 24},
        {"-colors 40 -type Palette", 8},
        {"-colorspace Gray -type Palette", 8}, // a palette of greys
        {"-colors 12 -type Palette", 4},
        {"-monochrome", 1},
        {"-colors 2 -type Palette", 1}, // two colours, neither black nor white
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string bmp = Path("magick" + std::to_string(n++) + ".bmp");
        // The BMP3 prefix asks for the 40-byte info header that the fixed offsets rely on, and
        // compression is turned off because run-length files are refused.
        ASSERT_TRUE(RunCommand("convert " + Quote(source) + " " + c.options + " -compress None BMP3:" + Quote(bmp)))
            << c.options;
        ExpectLikeNetpbm(bmp, c.bits, c.options);
    }
}

TEST_F(BmpPeerTest, ImageMagicksRunLengthFilesAreRefused)
{
    if (!HaveBmpPeerTool("convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string source = SourcePicture(13, 7);
    for (const char* colours : {"-colors 40", "-colors 12"}) {
        // Both rounds use the same name, so the second file replaces the first.
        const std::string bmp = Path("rle.bmp");
        ASSERT_TRUE(RunCommand("convert " + Quote(source) + " " + colours + " -type Palette -compress RLE BMP3:" +
                               Quote(bmp)));
        // The four bytes at 30 hold the compression kind, where 0 means plain rows. If ImageMagick
        // wrote plain rows, the refusal below would prove nothing.
        ASSERT_NE(vl::test::LeAt(vl::test::ReadBytes(bmp), 30, 4), 0u) << colours << ": not compressed";
        int16_t status = 0;
        EXPECT_EQ(vl::test::ReadImageFile(bmp, &status), nullptr) << colours;
        EXPECT_EQ(status, -6015) << colours;
    }
    // The refusal reaches the caller as a status alone, and the frame raises no report of its own.
    EXPECT_TRUE(vl::test::CodecReports().empty());
}

TEST_F(BmpPeerTest, PillowFilesReadAsBmptopnmReadsThem)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    // 15 pixels again need padding: 45 bytes grow to 48 at 24 bits, 15 to 16 at 8 bits and 2 to 4
    // at 1 bit.
    const std::string source = SourcePicture(15, 9);
    // Mode L is 8-bit grey, quantize gives a palette image of at most 77 colours, and mode 1 is
    // bilevel. The script appends each ending to the prefix in its second argument.
    const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
out = sys.argv[2]
im.save(out + '24.bmp')
im.convert('L').save(out + 'grey.bmp')
im.quantize(77).save(out + 'palette.bmp')
im.convert('1').save(out + 'bilevel.bmp')
)";
    const std::string prefix = Path("pillow");
    ASSERT_TRUE(vl::test::RunPillow(script, {source, prefix}));
    ExpectLikeNetpbm(prefix + "24.bmp", 24, "Pillow RGB");
    // Pillow stores grey as 8-bit indices into a palette of greys, so this file goes through a
    // palette as well.
    ExpectLikeNetpbm(prefix + "grey.bmp", 8, "Pillow L");
    ExpectLikeNetpbm(prefix + "palette.bmp", 8, "Pillow P");
    ExpectLikeNetpbm(prefix + "bilevel.bmp", 1, "Pillow 1");
}

// Pillow and ImageMagick write bottom-up files; turned top-down (negative
// height, rows in order) they read the same.
TEST_F(BmpPeerTest, TopDownFilesReadUprightLikeTheirBottomUpOriginals)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    const std::string source = SourcePicture(11, 6);
    const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
im.save(sys.argv[2] + '24.bmp')
im.convert('L').save(sys.argv[2] + 'grey.bmp')
im.convert('1').save(sys.argv[2] + 'bilevel.bmp')
)";
    const std::string prefix = Path("upright");
    ASSERT_TRUE(vl::test::RunPillow(script, {source, prefix}));
    for (const char* kind : {"24", "grey", "bilevel"}) {
        const std::string original = prefix + kind + ".bmp";
        CodecBytes file = vl::test::ReadBytes(original);
        // The pixel rows start here, after the headers and any palette, whose length differs
        // between the three kinds.
        const uint32_t offset = vl::test::LeAt(file, 10, 4);
        const int32_t width = static_cast<int32_t>(vl::test::LeAt(file, 18, 4));
        const int32_t height = static_cast<int32_t>(vl::test::LeAt(file, 22, 4));
        const uint32_t bits = vl::test::LeAt(file, 28, 2);
        // Rows are padded to whole 32-bit words. 11 pixels at 24 bits are 264 bits, and (264 + 31)
        // / 32 * 4 gives 36 bytes; at 1 bit the same sum gives 4.
        const size_t stride = (static_cast<size_t>(bits) * width + 31) / 32 * 4;
        CodecBytes flipped(file.begin(), file.begin() + offset);
        // The last stored row is the top of the picture, so copying from the last to the first
        // puts the top row first. Each row moves with its padding, which keeps the stride valid.
        for (int32_t r = height - 1; r >= 0; --r)
            flipped.insert(flipped.end(), file.begin() + offset + r * stride, file.begin() + offset + (r + 1) * stride);
        // Height 6 becomes 0xFFFFFFFA, written below as FA FF FF FF, lowest byte first.
        const uint32_t negative = static_cast<uint32_t>(-height);
        for (int i = 0; i < 4; ++i)
            flipped[22 + i] = static_cast<uint8_t>(negative >> (8 * i));
        const std::string topDown = vl::test::WriteBytes(prefix + kind + "-topdown.bmp", flipped);
        // The reference comes from the untouched file, so the test does not depend on how bmptopnm
        // treats a negative height.
        const vl::test::PnmPicture reference = Netpbm(original);
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(topDown, &status);
        ASSERT_EQ(status, 0) << kind;
        EXPECT_TRUE(vl::test::ImageAsRgb(*image) == reference.rgb) << kind;
    }
}

TEST_F(BmpPeerTest, OurFilesReadInPillowAndImageMagickAsWeWroteThem)
{
    const bool pillow = vl::test::HavePillow();
    const bool magick = HaveBmpPeerTool("convert");
    // One of the two programs is enough, and each comparison below runs when its own program is
    // present.
    if (!pillow && !magick)
        GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
    struct Case {
        int depth;
        int type;
        int colours; // indexed: the palette's entry count
        const char* name;
    } cases[] = {
        {24, kImageTypeRgb, 0, "rgb"},   {8, kImageTypeGrey, 0, "grey"},   {8, kImageTypeIndexed, 256, "palette"},
        {8, kImageTypeIndexed, 16, "nibbles"}, {1, kImageTypeBitmap, 0, "bilevel"},
    };
    for (const Case& c : cases) {
        const int width = 13, height = 5;
        // In memory a pixel takes one byte at every depth below 24, bilevel included, so this
        // makes 65 bytes, or 195 for RGB.
        CodecBytes pixels = vl::test::PatternBytes(static_cast<size_t>(width) * height * (c.depth == 24 ? 3 : 1), 17);
        // The pattern is fitted to the image kind: bilevel pixels must be 0 or 255, and indices
        // into 16 colours must stay below 16.
        for (uint8_t& p : pixels) {
            if (c.depth == 1)
                p = p & 1 ? 255 : 0;
            else if (c.colours == 16)
                p &= 15;
        }
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, width, height, pixels));
        if (c.colours != 0) {
            image->palette.count = static_cast<uint16_t>(c.colours);
            for (int i = 0; i < 256; ++i) {
                // The products wrap at 256, so entry 20 is (4, 235, 103). The three channels
                // follow different rules, which makes swapped channels visible.
                image->palette.entries[i][0] = static_cast<uint8_t>(i * 13);
                image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
                image->palette.entries[i][2] = static_cast<uint8_t>(i * 5 + 3);
            }
        }
        const std::string bmp = Path(std::string("ours-") + c.name + ".bmp");
        int16_t status = 0;
        vl::test::SaveImageFile(image.get(), bmp, 0, &status);
        ASSERT_EQ(status, 0) << c.name;
        const CodecBytes expected = vl::test::ImageAsRgb(*image);
        if (pillow) {
            const std::string raw = bmp + ".pillow.rgb";
            ASSERT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                            "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\n",
                                            {bmp, raw}))
                << c.name;
            EXPECT_TRUE(vl::test::ReadBytes(raw) == expected) << c.name << " in Pillow";
        }
        if (magick) {
            const std::string raw = bmp + ".magick.rgb";
            // The rgb format has no header, and a depth of 8 gives one byte per sample, so the
            // file can be compared directly with our pixels.
            ASSERT_TRUE(RunCommand("convert " + Quote(bmp) + " -depth 8 rgb:" + Quote(raw))) << c.name;
            EXPECT_TRUE(vl::test::ReadBytes(raw) == expected) << c.name << " in ImageMagick";
        }
    }
}

} // namespace
