// GIF and PCX files of other programs and ours in other programs: Pillow's
// and ImageMagick's GIFs of 2 to 256 colours, interlaced or not, read to
// Pillow's pixels; netpbm's and ImageMagick's PCX files at every depth and
// ImageMagick's DCX pages read to pcxtoppm's and ImageMagick's pixels; and
// the files we write decode to our pixels in Pillow and pcxtoppm.
#include "formats/tests/CodecFrameTestSupport.h"

#include "formats/codec/GifCodec.h"
#include "formats/testsupport/CodecTestSupport.h"

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

// Looks the tool up through the shell without running it, so that a missing peer skips a test and
// doesn't fail it.
bool HaveGifPcxPeer(const char* tool) { return RunCommand(std::string("command -v ") + tool); }

// ImageMagick 6's convert under its versioned name, used both to probe for the program and to run
// it.
constexpr const char* kMagick = "convert-im6.q16";

// The peers' files and ours are compared as RGB bytes, so it doesn't matter how either side orders
// its palette or packs its pixels.
class GifPcxPeerTest : public vl::test::CodecEngineTest {
protected:
    // A PPM of the size with flat areas and noise.
    std::string SourcePicture(int width, int height, const std::string& name = "source.ppm")
    {
        std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
        // Three bytes a pixel, of which the middle one goes unused, because green is a ramp.
        const CodecBytes noise = vl::test::PatternBytes(static_cast<size_t>(width) * height * 3, 31);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const size_t i = (static_cast<size_t>(y) * width + x) * 3;
                // Tiles of 5 x 3 pixels, every third one flat along a row or a column. The tile at
                // (0, 0) is flat, the one at (5, 0) isn't, and (5, 6) is again, as 1 + 2 = 3.
                const bool flat = (x / 5 + y / 3) % 3 == 0;
                // The flat colour 220, 30, 90 is #DC1E5A, which the ImageMagick test names as its
                // transparent colour. The two have to be changed together.
                ppm += static_cast<char>(flat ? 220 : noise[i]);
                // Rises from left to right and stays below 255: in a picture 19 wide the last
                // column has 18 * 255 / 19 = 241.
                ppm += static_cast<char>(flat ? 30 : (x * 255) / width);
                ppm += static_cast<char>(flat ? 90 : noise[i + 2]);
            }
        return temp_->Write(name, ppm);
    }

    // What Pillow decodes from a file, as RGB.
    CodecBytes PillowRgb(const std::string& path)
    {
        // The name is made from the input's, so the results for several files don't overwrite each
        // other.
        const std::string raw = path + ".pillow.rgb";
        EXPECT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                        "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGB').tobytes())\n",
                                        {path, raw}))
            << path;
        return vl::test::ReadBytes(raw);
    }

    CodecBytes PcxtoppmRgb(const std::string& path)
    {
        // pcxtoppm writes a PNM file with a header, unlike the raw bytes from Pillow, so it goes
        // through ParsePnm before the comparison.
        const std::string pnm = path + ".ppm";
        EXPECT_TRUE(RunCommand("{ pcxtoppm " + Quote(path) + " > " + Quote(pnm) + "; }")) << path;
        return vl::test::ParsePnm(vl::test::ReadBytes(pnm)).rgb;
    }

    // Reads a file with our codec and compares it with the peer's pixels. An expectedDepth of 0
    // leaves the depth unchecked. A fatal failure in here ends this helper only, and the calling
    // test goes on with its next file.
    void ExpectReadsAs(const std::string& path, int16_t fileType, const CodecBytes& reference, const std::string& what,
                       int expectedDepth = 0)
    {
        // The peer helpers don't stop when the tool fails, so an empty reference is caught here
        // and not taken for a difference in pixels.
        ASSERT_FALSE(reference.empty()) << what;
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(path, &status, fileType);
        ASSERT_EQ(status, 0) << what;
        if (expectedDepth != 0) {
            EXPECT_EQ(image->depth, expectedDepth) << what;
        }
        EXPECT_TRUE(vl::test::ImageAsRgb(*image) == reference) << what << ": pixels differ from the peer's";
    }
};

TEST_F(GifPcxPeerTest, PillowGifsOfTwoToManyColoursReadToPillowsPixels)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    const std::string source = SourcePicture(19, 11);
    const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
out = sys.argv[2]
for interlace in (0, 1):
    tag = 'i' if interlace else 'p'
    for colours in (2, 4, 16, 256):
        im.quantize(colours).save(out + tag + str(colours) + '.gif', interlace=interlace)
    im.convert('1').save(out + tag + 'bilevel.gif', interlace=interlace)
    im.convert('L').save(out + tag + 'grey.gif', interlace=interlace)
)";
    // The script and the loop below build the same names from prefix, tag and kind, such as
    // pillowp16.gif or pillowibilevel.gif. A kind added to one has to be added to the other.
    const std::string prefix = Path("pillow");
    ASSERT_TRUE(vl::test::RunPillow(script, {source, prefix}));
    for (const char* tag : {"p", "i"})
        for (const char* kind : {"2", "4", "16", "256", "bilevel", "grey"}) {
            const std::string gif = prefix + tag + kind + ".gif";
            // Pillow writes its bilevel images with a table of 256 greys.
            ExpectReadsAs(gif, kFileTypeGif, PillowRgb(gif), std::string(tag) + kind, 8);
        }
}

TEST_F(GifPcxPeerTest, ImageMagickGifsInterlacedAndTransparentReadToPillowsPixels)
{
    if (!vl::test::HavePillow() || !HaveGifPcxPeer(kMagick))
        GTEST_SKIP() << "Pillow or ImageMagick is not installed";
    const std::string source = SourcePicture(23, 17);
    struct Case {
        const char* options;
        // Only a lower limit: the read may set other bits as well, since the test doesn't fix
        // which extensions ImageMagick writes.
        uint32_t bits; // options bits the read must set
        int depth;
    } cases[] = {
        {"-colors 64", 0, 8},
        {"-colors 64 -interlace GIF", kGifOptionInterlaced, 8},
        {"-transparent '#DC1E5A' -colors 7", kGifOptionTransparent, 8},
        {"-colorspace Gray -colors 5", 0, 8},
        {"-colorspace Gray -colors 5 -interlace GIF", kGifOptionInterlaced, 8}, // greys remapped row by row
        {"-monochrome", 0, 1},
        {"-monochrome -interlace GIF", kGifOptionInterlaced, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string gif = Path("magick" + std::to_string(n++) + ".gif");
        ASSERT_TRUE(RunCommand(std::string(kMagick) + " " + Quote(source) + " " + c.options + " " + Quote(gif))) << c.options;
        ExpectReadsAs(gif, kFileTypeGif, PillowRgb(gif), c.options, c.depth);
        // Read a second time, because ExpectReadsAs keeps its image to itself and the options are
        // needed here.
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(gif, &status, kFileTypeGif);
        ASSERT_EQ(status, 0);
        // The mask drops the transparent index and other findings, so a case with 0 bits holds for
        // any options word.
        EXPECT_EQ(static_cast<uint32_t>(image->formatOptions) & c.bits, c.bits) << c.options;
    }
}

TEST_F(GifPcxPeerTest, OurGifsDecodeInPillowToOurPixels)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    const int width = 21, height = 9;
    // The 7 in the low byte is the transparent index.
    for (uint32_t options : {0u, kGifOptionInterlaced, kGifOptionTransparent | 7u}) {
        // Kind 0 is bilevel, 1 grey and 2 indexed.
        for (int kind = 0; kind < 3; ++kind) {
            const int depth = kind == 0 ? 1 : 8;
            const int type = kind == 0 ? kImageTypeBitmap : (kind == 1 ? kImageTypeGrey : kImageTypeIndexed);
            // 21 pixels: a bilevel row ends inside its last byte.
            const int w = width;
            CodecBytes pixels = vl::test::PatternBytes(static_cast<size_t>(w) * height, 41);
            if (depth == 1)
                for (uint8_t& p : pixels)
                    p = p & 1 ? 255 : 0;
            TestImage image(vl::test::MakeImageWithPixels(depth, type, w, height, pixels));
            if (type == kImageTypeIndexed) {
                // All 256 entries are set, as the pattern may use any index. Green falls by one
                // from entry to entry, so no two are equal and a wrong index shows; red and blue
                // wrap at 256, which makes entry 40 24, 215, 121.
                image->palette.count = 256;
                for (int i = 0; i < 256; ++i) {
                    image->palette.entries[i][0] = static_cast<uint8_t>(i * 7);
                    image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
                    image->palette.entries[i][2] = static_cast<uint8_t>(i * 3 + 1);
                }
            }
            // Kind and options are both in the name, so a failing file isn't overwritten by a
            // later case.
            const std::string gif = Path("ours" + std::to_string(kind) + "-" + std::to_string(options) + ".gif");
            int16_t status = 0;
            vl::test::SaveImageFile(image.get(), gif, options, &status, kFileTypeGif);
            ASSERT_EQ(status, 0);
            // Pillow's conversion to RGB keeps the table colour of transparent pixels, so index 7
            // needs no exception here.
            EXPECT_TRUE(PillowRgb(gif) == vl::test::ImageAsRgb(*image)) << "kind " << kind << " options " << options;
        }
    }
}

TEST_F(GifPcxPeerTest, NetpbmAndImageMagickPcxFilesReadToPcxtoppmsPixels)
{
    if (!HaveGifPcxPeer("ppmtopcx") || !HaveGifPcxPeer("pcxtoppm") || !HaveGifPcxPeer(kMagick))
        GTEST_SKIP() << "netpbm or ImageMagick is not installed";
    // 13 pixels, so neither the 1-bit nor the 4-bit rows end on a whole byte.
    const std::string source = SourcePicture(13, 7);
    const std::string magick = kMagick;
    // Inputs: a bilevel, a 16-colour and the full-colour picture.
    const std::string pbm = Path("source.pbm");
    const std::string sixteen = Path("sixteen.ppm");
    ASSERT_TRUE(RunCommand(magick + " " + Quote(source) + " -monochrome " + Quote(pbm)));
    ASSERT_TRUE(RunCommand(magick + " " + Quote(source) + " -colors 16 " + Quote(sixteen)));
    // Bits and planes are what the file's header has to say, and depth is what our reader makes of
    // it: 4 bits in one plane become 8, and 8 bits in three planes become 24.
    struct Case {
        std::string command;
        int bits;
        int planes;
        int depth;
    } cases[] = {
        {"ppmtopcx " + Quote(pbm), 1, 1, 1},
        {"ppmtopcx -packed " + Quote(sixteen), 4, 1, 8},
        {"ppmtopcx -8bit " + Quote(source), 8, 1, 8},
        {"ppmtopcx -24bit " + Quote(source), 8, 3, 24},
        {magick + " " + Quote(source) + " -colors 40 -type Palette PCX:-", 8, 1, 8},
        {magick + " " + Quote(source) + " -type TrueColor PCX:-", 8, 3, 24},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string pcx = Path("peer" + std::to_string(n++) + ".pcx");
        ASSERT_TRUE(RunCommand("{ " + c.command + " > " + Quote(pcx) + "; }")) << c.command;
        const CodecBytes file = vl::test::ReadBytes(pcx);
        // The PCX header is 128 bytes long. The check comes before the header bytes are indexed,
        // and a longer file has at least some image data.
        ASSERT_GT(file.size(), 128u);
        // Byte 3 holds the bits per pixel of a plane and byte 65 the number of planes. They show
        // that the peer really wrote the layout meant by the case; otherwise a layout could go
        // untested without notice.
        EXPECT_EQ(file[3], c.bits) << c.command;
        EXPECT_EQ(file[65], c.planes) << c.command;
        ExpectReadsAs(pcx, kFileTypePcx, PcxtoppmRgb(pcx), c.command, c.depth);
    }
}

TEST_F(GifPcxPeerTest, ImageMagickDcxPagesReadWithTheirOwnPalettes)
{
    if (!HaveGifPcxPeer(kMagick))
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string magick = kMagick;
    // Three pages of different sizes and colours, so that a wrong page or another page's palette
    // can't give the right pixels.
    const std::string a = SourcePicture(9, 5, "a.ppm");
    const std::string b = Path("b.ppm");
    const std::string c = Path("c.ppm");
    ASSERT_TRUE(RunCommand(magick + " -size 6x4 gradient:red-blue " + Quote(b)));
    ASSERT_TRUE(RunCommand(magick + " -size 7x3 gradient:yellow-green " + Quote(c)));
    const std::string dcx = Path("pages.dcx");
    ASSERT_TRUE(RunCommand(magick + " " + Quote(a) + " " + Quote(b) + " " + Quote(c) + " -colors 12 -type Palette DCX:" +
                           Quote(dcx)));
    for (int page = 0; page < 3; ++page) {
        const std::string raw = Path("page" + std::to_string(page) + ".rgb");
        // ImageMagick counts the pages in brackets from 0, as the loop does, and writes bare RGB
        // bytes without a header.
        ASSERT_TRUE(RunCommand(magick + " " + Quote(dcx + "[" + std::to_string(page) + "]") + " -depth 8 rgb:" + Quote(raw)));
        int16_t status = 0;
        const HFILE file = _lopen(dcx.c_str(), OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        TestImage image(AllocateImageDescriptor());
        image->fileType = kFileTypePcx;
        image->codecHandle = file;
        // Carries the page number to the codec, so it has to be set before the open.
        image->untitledNumber = static_cast<int16_t>(page);
        status = OpenImageAndAllocate(image.get());
        // The rows are read only after a successful open, and a failed open's status is kept for
        // the check below.
        if (status >= 0)
            status = ReadOpenedImage(image.get());
        // Closed ahead of the assertions on the status, so a failing page doesn't leave the file
        // open.
        _lclose(file);
        ASSERT_EQ(status, 0) << page;
        EXPECT_EQ(image->depth, 8) << page;
        EXPECT_TRUE(vl::test::ImageAsRgb(*image) == vl::test::ReadBytes(raw)) << "page " << page;
    }
}

TEST_F(GifPcxPeerTest, OurPcxFilesReadInPcxtoppmPillowAndImageMagickAsWeWroteThem)
{
    if (!HaveGifPcxPeer("pcxtoppm") || !vl::test::HavePillow() || !HaveGifPcxPeer(kMagick))
        GTEST_SKIP() << "netpbm, Pillow or ImageMagick is not installed";
    struct Case {
        int depth;
        int type;
        const char* name;
    } cases[] = {{1, kImageTypeBitmap, "bilevel"}, {8, kImageTypeGrey, "grey"}, {8, kImageTypeIndexed, "palette"},
                 {24, kImageTypeRgb, "rgb"}};
    for (const Case& c : cases) {
        // The PCX format asks for an even number of bytes in each plane's line. A width of 15
        // therefore differs from the stored line at 8 bits, and the decoders have to go by the
        // picture's width.
        const int width = 15, height = 6;
        // Three bytes a pixel for the colour image, one for the others, the bilevel one included.
        CodecBytes pixels = vl::test::PatternBytes(static_cast<size_t>(width) * height * (c.depth == 24 ? 3 : 1), 51);
        if (c.depth == 1)
            for (uint8_t& p : pixels)
                p = p & 1 ? 255 : 0;
        TestImage image(vl::test::MakeImageWithPixels(c.depth, c.type, width, height, pixels));
        if (c.type == kImageTypeIndexed) {
            // Red falls by one per entry, which keeps all 256 apart. Green wraps at 256: entry 30
            // is 225, 74, 15.
            image->palette.count = 256;
            for (int i = 0; i < 256; ++i) {
                image->palette.entries[i][0] = static_cast<uint8_t>(255 - i);
                image->palette.entries[i][1] = static_cast<uint8_t>(i * 11);
                image->palette.entries[i][2] = static_cast<uint8_t>(i / 2);
            }
        }
        const std::string pcx = Path(std::string("ours-") + c.name + ".pcx");
        int16_t status = 0;
        vl::test::SaveImageFile(image.get(), pcx, 0, &status, kFileTypePcx);
        ASSERT_EQ(status, 0) << c.name;
        // Taken from the image in memory after the save, and used for all three decoders.
        const CodecBytes expected = vl::test::ImageAsRgb(*image);
        EXPECT_TRUE(PcxtoppmRgb(pcx) == expected) << c.name << " in pcxtoppm";
        EXPECT_TRUE(PillowRgb(pcx) == expected) << c.name << " in Pillow";
        // ImageMagick 6 reads 1-bit PCX files inverted, netpbm's own too.
        if (c.depth == 1)
            continue;
        const std::string raw = pcx + ".magick.rgb";
        ASSERT_TRUE(RunCommand(std::string(kMagick) + " " + Quote(pcx) + " -depth 8 rgb:" + Quote(raw))) << c.name;
        EXPECT_TRUE(vl::test::ReadBytes(raw) == expected) << c.name << " in ImageMagick";
    }
}

} // namespace
