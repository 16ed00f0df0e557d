// TIFF files of other programs read through the codec frame: pictures that
// Pillow makes (bilevel, grey, palette, RGB, RGBA, CMYK) and 4-bit files
// made here, passed through libtiff's tiffcp with every compression and
// layout it offers that the reader takes, read to the pixels Pillow and
// tiff2rgba find in them; what the reader does not take is refused.
#include "formats/tests/TiffTestSupport.h"

#include "formats/codec/TiffReader.h"
#include "formats/testsupport/CodecTestSupport.h"

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

// Makes a picture of a mode with Pillow: colours that change along both
// sides, so rows and columns out of place show.
constexpr const char* kTiffPeerMakeScript = R"(
import sys
from PIL import Image
mode, w, h, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
compression = sys.argv[5] if len(sys.argv) > 5 else None
im = Image.new('RGB', (w, h))
im.putdata([((x * 37 + y * 11) % 256, (x * 5 + y * 29) % 256, ((x ^ y) * 13) % 256)
            for y in range(h) for x in range(w)])
if mode == '1':
    im = im.convert('L').point(lambda v: 255 if v > 127 else 0).convert('1')
elif mode == 'P':
    im = im.convert('P', palette=Image.ADAPTIVE, colors=200)
elif mode == 'RGBA':
    im.putalpha(Image.new('L', (w, h), 77))
else:
    im = im.convert(mode)
if compression:
    im.save(out, compression=compression)
else:
    im.save(out)
)";

// Pillow's pixels of a file: converted to a mode, or as stored ("raw").
constexpr const char* kTiffPeerDumpScript = R"(
import sys
from PIL import Image
path, mode, out = sys.argv[1], sys.argv[2], sys.argv[3]
im = Image.open(path)
data = im.tobytes() if mode == 'raw' else im.convert(mode).tobytes()
open(out, 'wb').write(data)
)";

class TiffPeerTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        if (!vl::test::HaveTiffcp())
            GTEST_SKIP() << "tiffcp is not installed (libtiff-tools)";
        if (!vl::test::HavePillow())
            GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    }

    std::string MakePicture(const std::string& mode, int width, int height, const std::string& compression = "")
    {
        const std::string path = Path("source-" + mode + compression + ".tif");
        std::vector<std::string> arguments{mode, std::to_string(width), std::to_string(height), path};
        if (!compression.empty())
            arguments.push_back(compression);
        EXPECT_TRUE(vl::test::RunPillow(kTiffPeerMakeScript, arguments)) << mode;
        return path;
    }

    CodecBytes PillowPixels(const std::string& path, const std::string& mode)
    {
        const std::string out = path + ".pixels";
        EXPECT_TRUE(vl::test::RunPillow(kTiffPeerDumpScript, {path, mode, out})) << path;
        return vl::test::ReadBytes(out);
    }

    // tiff2rgba's pixels as RGB (its alpha dropped).
    CodecBytes Tiff2RgbaPixels(const std::string& path)
    {
        const std::string out = path + ".rgba.tif";
        EXPECT_TRUE(RunCommand("tiff2rgba -c none " + Quote(path) + " " + Quote(out))) << path;
        const vl::test::TiffStrips rgba = vl::test::ReadTiffStrips(vl::test::ReadBytes(out));
        const CodecBytes joined = rgba.Joined();
        CodecBytes rgb;
        for (size_t i = 0; i + 4 <= joined.size(); i += 4)
            rgb.insert(rgb.end(), joined.begin() + i, joined.begin() + i + 3);
        return rgb;
    }

    std::string Tiffcp(const std::string& source, const std::string& options, const std::string& name)
    {
        const std::string path = Path(name + ".tif");
        EXPECT_TRUE(RunCommand("tiffcp " + options + " " + Quote(source) + " " + Quote(path) + " 2>/dev/null"))
            << options;
        return path;
    }

    // Reads the file through the frame: its pixels as RGB (CMYK as stored).
    CodecBytes OurPixels(const std::string& path, bool cmyk, const std::string& what)
    {
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(path, &status, kFileTypeTiff);
        EXPECT_EQ(status, 0) << what;
        EXPECT_TRUE(vl::test::CodecReports().empty()) << what;
        if (!image)
            return {};
        if (cmyk) {
            EXPECT_EQ(image->planes[0].depth, 32) << what;
            return vl::test::PlanePixels(image->planes[0]);
        }
        return vl::test::ImageAsRgb(*image);
    }

    // A 4-bit file made here: grey (0, 17, ... 255) or indices into a
    // 16-colour map.
    std::string FourBitPicture(bool palette, int width, int height)
    {
        const size_t rowBytes = (static_cast<size_t>(width) + 1) / 2;
        CodecBytes pixels(rowBytes * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t v = static_cast<uint8_t>((x + 3 * y) % 16);
                pixels[y * rowBytes + x / 2] |= static_cast<uint8_t>(x % 2 ? v : v << 4);
            }
        vl::test::TiffTestFile tiff;
        const uint32_t strip = tiff.AddData(pixels);
        tiff.NewDirectory();
        vl::test::TiffImageTags(tiff, width, height, 1, 4, palette ? 3 : 1, strip,
                                static_cast<uint32_t>(pixels.size()));
        if (palette) {
            std::vector<uint32_t> map;
            for (int component = 0; component < 3; ++component)
                for (int i = 0; i < 16; ++i)
                    map.push_back(static_cast<uint32_t>(((i * 16 + component * 85) % 256) * 257));
            tiff.Short(kTiffTagColorMap, map);
        }
        return vl::test::WriteBytes(Path(palette ? "four-palette.tif" : "four-grey.tif"), tiff.Finish());
    }

    // A 1-bit file with a colour map of two colours, neither black nor
    // white: pixel (x, y) is (x + y) % 3 == 0.
    std::string OneBitPalettePicture(int width, int height)
    {
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        CodecBytes pixels(rowBytes * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((x + y) % 3 == 0)
                    pixels[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        vl::test::TiffTestFile tiff;
        const uint32_t strip = tiff.AddData(pixels);
        tiff.NewDirectory();
        vl::test::TiffImageTags(tiff, width, height, 1, 1, 3, strip, static_cast<uint32_t>(pixels.size()));
        tiff.Short(kTiffTagColorMap, {255 * 257, 20 * 257, 250 * 257, 30 * 257, 60 * 257, 220 * 257});
        return vl::test::WriteBytes(Path("one-palette.tif"), tiff.Finish());
    }
};

TEST_F(TiffPeerTest, TiffcpLayoutsOfEveryKindReadLikeThePeers)
{
    const int width = 37;
    const int height = 23;
    struct Source {
        std::string name;
        std::string path;
        bool cmyk;
    };
    std::vector<Source> sources;
    for (const char* mode : {"1", "L", "P", "RGB", "RGBA", "CMYK"})
        sources.push_back({mode, MakePicture(mode, width, height), std::string(mode) == "CMYK"});
    sources.push_back({"grey4", FourBitPicture(false, width, height), false});
    sources.push_back({"palette4", FourBitPicture(true, width, height), false});
    sources.push_back({"palette1", OneBitPalettePicture(width, height), false});

    // tiffcp keeps the pixels, so every copy reads as the source does in
    // Pillow and, where libtiff's RGBA interface gives the stored colours
    // (not with alpha, which it multiplies in), in tiff2rgba.
    const std::vector<std::string> layouts{"-c none",  "-c lzw",         "-c lzw:2",       "-c packbits",
                                           "-B -c lzw:2", "-f lsb2msb -c none", "-f lsb2msb -c lzw", "-r 1 -c lzw:2",
                                           "-r 5 -c packbits"};
    int index = 0;
    for (const Source& source : sources) {
        const CodecBytes reference = PillowPixels(source.path, source.cmyk ? "raw" : "RGB");
        ASSERT_FALSE(reference.empty()) << source.name;
        const bool alpha = source.name == "RGBA";
        if (!source.cmyk && !alpha) {
            EXPECT_TRUE(reference == Tiff2RgbaPixels(source.path)) << source.name << ": the peers disagree";
        }
        for (const std::string& layout : layouts) {
            // The predictor works on whole bytes only.
            if ((source.name == "1" || source.name == "palette1" || source.name.find('4') != std::string::npos) &&
                layout.find("lzw:2") != std::string::npos)
                continue;
            const std::string what = source.name + " with tiffcp " + layout;
            const std::string copy = Tiffcp(source.path, layout, "copy" + std::to_string(index++));
            vl::test::CodecReports().clear();
            EXPECT_TRUE(OurPixels(copy, source.cmyk, what) == reference) << what << ": pixels differ from the peers";
        }
    }
}

TEST_F(TiffPeerTest, FourBitFilesKeepTheirLevelsAndIndices)
{
    int16_t status = 0;
    TestImage grey = vl::test::ReadImageFile(FourBitPicture(false, 16, 2), &status, kFileTypeTiff);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(grey->planes[0].depth, 8);
    const CodecBytes levels = vl::test::PlanePixels(grey->planes[0]);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(levels[x], x * 17) << x;

    TestImage palette = vl::test::ReadImageFile(FourBitPicture(true, 16, 2), &status, kFileTypeTiff);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(palette->type, kImageTypeIndexed);
    EXPECT_EQ(palette->palette.count, 16);
    const CodecBytes indices = vl::test::PlanePixels(palette->planes[0]);
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(indices[x], x) << x;
}

// A 1-bit file with a colour map reads as indexed colour with its two
// colours (the layouts test compares its pixels with the peers').
TEST_F(TiffPeerTest, OneBitFilesWithAColourMapKeepTheirTwoColours)
{
    int16_t status = 0;
    TestImage image = vl::test::ReadImageFile(OneBitPalettePicture(11, 2), &status, kFileTypeTiff);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(image->type, kImageTypeIndexed);
    EXPECT_EQ(image->planes[0].depth, 8);
    ASSERT_EQ(image->palette.count, 2);
    EXPECT_EQ(image->palette.entries[0][0], 255);
    EXPECT_EQ(image->palette.entries[0][1], 250);
    EXPECT_EQ(image->palette.entries[1][2], 220);
    const CodecBytes indices = vl::test::PlanePixels(image->planes[0]);
    ASSERT_EQ(indices.size(), 22u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 11; ++x)
            EXPECT_EQ(indices[y * 11 + x], (x + y) % 3 == 0 ? 1 : 0) << x << "," << y;
}

TEST_F(TiffPeerTest, PillowFaxFilesRead)
{
    // Fax rows code exactly the image's width: widths that end inside a
    // byte read as well as whole bytes.
    for (int width : {40, 37, 1}) {
        const std::string path = MakePicture("1", width, 19, "tiff_ccitt");
        const CodecBytes ours = OurPixels(path, false, "Pillow tiff_ccitt");
        EXPECT_TRUE(ours == PillowPixels(path, "RGB")) << width;
        EXPECT_TRUE(ours == Tiff2RgbaPixels(path)) << width;
    }
}

TEST_F(TiffPeerTest, CompressionsTheReaderDoesNotTakeAreRefused)
{
    const std::string bilevel = MakePicture("1", 40, 8);
    const std::string rgb = MakePicture("RGB", 16, 16);
    for (const auto& [source, options] :
         {std::pair<std::string, std::string>{bilevel, "-c g3:1d"}, {bilevel, "-c g4"}, {rgb, "-c jpeg"}}) {
        const std::string copy = Tiffcp(source, options, "refused");
        vl::test::CodecReports().clear();
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(copy, &status, kFileTypeTiff);
        EXPECT_EQ(status, kStatusNotSupported) << options;
        EXPECT_EQ(image, nullptr) << options;
        EXPECT_TRUE(vl::test::CodecReports().empty()) << options << ": a failed open reports nothing itself";
    }
}

// Four-ink files as ImageMagick writes them (SHORT sizes, a PageNumber of
// 0, InkSet 1), and libtiff's copies of them, keep their inks byte for
// byte; its 16-bit and Deflate ones are refused by the open alone.
TEST_F(TiffPeerTest, ImageMagickCmykFilesKeepTheirInksAndDeepOrDeflatedOnesAreRefused)
{
    const std::string magick = "convert-im6.q16";
    if (!RunCommand("command -v " + magick + " >/dev/null"))
        GTEST_SKIP() << "ImageMagick is not installed (imagemagick)";
    const std::string source = Path("source.png");
    ASSERT_TRUE(RunCommand(magick + " -size 29x17 gradient:red-blue -swirl 90 -depth 8 " + Quote(source)));
    auto made = [&](const std::string& name, const std::string& options) {
        const std::string path = Path(name + ".tif");
        EXPECT_TRUE(RunCommand(magick + " " + Quote(source) + " -colorspace CMYK " + options + " " + Quote(path)))
            << options;
        return path;
    };
    const std::string plain = made("none", "-depth 8 -compress none");
    const std::vector<std::string> readable{plain, made("lzw", "-depth 8 -compress lzw"),
                                            Tiffcp(plain, "-c none -r 5", "tiffcp"),
                                            Tiffcp(plain, "-c lzw:2", "tiffcp-lzw"),
                                            Tiffcp(plain, "-c packbits -r 3", "tiffcp-packbits")};
    for (const std::string& path : readable) {
        const std::string inks = path + ".cmyk";
        ASSERT_TRUE(RunCommand(magick + " " + Quote(path) + " -depth 8 cmyk:" + Quote(inks))) << path;
        const CodecBytes reference = vl::test::ReadBytes(inks);
        ASSERT_EQ(reference.size(), 29u * 17u * 4u) << path;
        vl::test::CodecReports().clear();
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(path, &status, kFileTypeTiff);
        ASSERT_EQ(status, 0) << path;
        EXPECT_EQ(image->type, kImageTypeFourChannel) << path;
        EXPECT_TRUE(OurPixels(path, true, path) == reference) << path << ": inks differ from ImageMagick's";
        vl::test::TiffFileHandle file(path);
        ImagePlaneDescriptor info;
        ASSERT_EQ(ReadTiffImageInfo(file.get(), &info), 1) << path;
        EXPECT_EQ(info.depth, 32) << path;
        EXPECT_EQ(info.type, kImageTypeFourChannel) << path;
    }
    for (const std::string& path : {made("deep", "-depth 16 -compress none"), made("zip", "-depth 8 -compress zip")}) {
        vl::test::CodecReports().clear();
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(path, &status, kFileTypeTiff);
        EXPECT_EQ(status, kStatusNotSupported) << path;
        EXPECT_EQ(image, nullptr) << path;
        EXPECT_TRUE(vl::test::CodecReports().empty()) << path;
        vl::test::TiffFileHandle file(path);
        ImagePlaneDescriptor info;
        EXPECT_EQ(ReadTiffImageInfo(file.get(), &info), 0) << path;
    }
}

TEST_F(TiffPeerTest, TiffcpPagesAreChosenByNumber)
{
    std::vector<std::string> pages;
    for (const char* mode : {"L", "RGB", "P"})
        pages.push_back(MakePicture(mode, 12 + static_cast<int>(pages.size()), 9));
    const std::string joined = Path("pages.tif");
    ASSERT_TRUE(RunCommand("tiffcp -c lzw " + Quote(pages[0]) + " " + Quote(pages[1]) + " " + Quote(pages[2]) + " " +
                           Quote(joined)));
    {
        // Without subfile tags the file is one main image.
        vl::test::TiffFileHandle file(joined);
        EXPECT_EQ(CountTiffPages(file.get()), 1);
    }
    // Marked as pages 1 to 3 (as a scanner's multi-page files are).
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(RunCommand("tiffset -d " + std::to_string(i) + " -s 254 2 " + Quote(joined) + " && tiffset -d " +
                               std::to_string(i) + " -s 297 " + std::to_string(i + 1) + " 3 " + Quote(joined)));
    {
        vl::test::TiffFileHandle file(joined);
        EXPECT_EQ(CountTiffPages(file.get()), 3);
    }
    for (int page = 1; page <= 3; ++page) {
        SetTiffPage(1, static_cast<int16_t>(page));
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(joined, &status, kFileTypeTiff);
        ASSERT_EQ(status, 0) << page;
        EXPECT_EQ(image->width, 12 + page - 1);
        const std::string single = Tiffcp(joined + "," + std::to_string(page - 1), "-c none", "page");
        EXPECT_TRUE(vl::test::ImageAsRgb(*image) == PillowPixels(single, "RGB")) << page;
    }
    // The choice holds for one read: the next reads the first image again.
    int16_t status = 0;
    TestImage first = vl::test::ReadImageFile(joined, &status, kFileTypeTiff);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(first->width, 12);
}

} // namespace
