// The TIFF writer through the codec frame: every depth with every lossless
// compression read back by our reader and by libtiff and Pillow, the
// directory values other readers rely on, the extra pages, and saves that
// fail part-way.
#include "formats/tests/TiffTestSupport.h"

#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include "formats/codec/FormatOptionBits.h"
#include "formats/codec/TiffReader.h"
#include "formats/codec/TiffWriter.h"
#include "formats/testsupport/CodecTestSupport.h"
#include "services/EngineServices.h"

namespace {

using vl::test::CodecBytes;
using vl::test::Quote;
using vl::test::RunCommand;
using vl::test::TestImage;

constexpr uint32_t kTiffWriteLzwPlain = kTiffOptionLzw | kTiffOptionLzwPlain;
constexpr uint32_t kTiffWriteLzwPredictor = kTiffOptionLzw | kTiffOptionLzwPredictor;

// Pillow's bytes of a file, as stored ("raw") or converted to a mode.
constexpr const char* kTiffWriterDumpScript = R"(
import sys
from PIL import Image
path, mode, out = sys.argv[1], sys.argv[2], sys.argv[3]
im = Image.open(path)
data = im.tobytes() if mode == 'raw' else im.convert(mode).tobytes()
open(out, 'wb').write(data)
)";

struct TiffWriterDepth {
    const char* name;
    int depth;
    int type;
};
constexpr TiffWriterDepth kTiffWriterDepths[] = {
    {"bilevel", 1, kImageTypeBitmap}, {"4-bit", 8, 8},
    {"grey", 8, kImageTypeGrey},      {"indexed", 8, kImageTypeIndexed},
    {"rgb", 24, kImageTypeRgb},       {"cmyk", 32, kImageTypeFourChannel},
};

class TiffWriterTest : public vl::test::CodecEngineTest {
protected:
    // An image of the depth whose pixels the depth can hold; indexed images get a palette that tells the
    // three components apart.
    TestImage MakeImage(const TiffWriterDepth& d, int width, int height, CodecBytes* pixels)
    {
        *pixels = vl::test::PatternBytes(static_cast<size_t>(width) * height * vl::test::BytesOfDepth(d.depth), 17);
        // Sixteen-level grey is kept as 8-bit levels of multiples of 17.
        for (uint8_t& p : *pixels) {
            if (d.depth == 1)
                p = p & 1 ? 255 : 0;
            else if (d.type == 8)
                p = static_cast<uint8_t>(p / 16 * 17);
        }
        TestImage image(vl::test::MakeImageWithPixels(d.depth, d.type, width, height, *pixels, 150));
        if (d.type == kImageTypeIndexed) {
            image->palette.count = 256;
            for (int i = 0; i < 256; ++i) {
                image->palette.entries[i][0] = static_cast<uint8_t>(i);
                image->palette.entries[i][1] = static_cast<uint8_t>(255 - i);
                image->palette.entries[i][2] = static_cast<uint8_t>(i * 7);
            }
        }
        return image;
    }
    CodecBytes Save(ImageDescriptorRecord* image, const std::string& name, uint32_t options, int16_t* status)
    {
        return vl::test::SaveImageFile(image, Path(name), options, status, kFileTypeTiff);
    }
    // The directory's entry for the tag in the file at `name`.
    bool Entry(const std::string& name, uint32_t kind, uint16_t tag, TiffEntry* entry, int16_t key = 0)
    {
        const HFILE file = _lopen(Path(name).c_str(), OF_READ);
        if (file == HFILE_ERROR)
            return false;
        const bool found = FindTiffTagInDirectory(file, kind, tag, entry, key) == 1;
        _lclose(file);
        return found;
    }
    uint32_t Value(const std::string& name, uint32_t kind, uint16_t tag, int16_t key = 0)
    {
        TiffEntry entry;
        return Entry(name, kind, tag, &entry, key) ? entry.Value() : 0xFFFFFFFFu;
    }
};

// What Pillow stores for our pixels: bilevel packed a bit a pixel, 1 for
// white; everything else as it is.
CodecBytes TiffWriterPillowExpectation(const TiffWriterDepth& d, const CodecBytes& pixels, int width, int height)
{
    if (d.depth == 1) {
        const int rowBytes = (width + 7) / 8;
        CodecBytes packed(static_cast<size_t>(rowBytes) * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixels[static_cast<size_t>(y) * width + x])
                    packed[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        return packed;
    }
    return pixels;
}

TEST_F(TiffWriterTest, EveryDepthAndLosslessCompressionReadsBackHereAndInLibtiffAndPillow)
{
    const bool peers = vl::test::HaveTiffcp() && vl::test::HavePillow();
    struct Compression {
        const char* name;
        uint32_t options;
        uint32_t code;
    } compressions[] = {
        {"none", 0, 1},
        {"lzw", kTiffWriteLzwPlain, 5},
        {"lzw+predictor", kTiffWriteLzwPredictor, 5},
        {"packbits", kTiffOptionPackBits, 32773},
        {"ccitt", kTiffOptionCcittHuffman, 2},
    };
    // Tall enough for several strips at 8 bits and more.
    const int width = 64, height = 700;
    for (const TiffWriterDepth& d : kTiffWriterDepths) {
        for (const Compression& k : compressions) {
            if (k.code == 2 && d.depth != 1)
                continue;
            SCOPED_TRACE(std::string(d.name) + " " + k.name);
            // Samples of fewer than 8 bits are never differenced.
            const bool packedPredictor = k.options == kTiffWriteLzwPredictor && (d.depth == 1 || d.type == 8);
            CodecBytes pixels;
            TestImage image = MakeImage(d, width, height, &pixels);
            int16_t status = 0;
            Save(image.get(), "out.tif", k.options, &status);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(Value("out.tif", kTiffKindMain, kTiffTagCompression), k.code);

            TestImage back = vl::test::ReadImageFile(Path("out.tif"), &status, kFileTypeTiff);
            ASSERT_EQ(status, 0);
            EXPECT_EQ(back->depth, d.depth);
            EXPECT_EQ(back->type, d.type);
            EXPECT_EQ(back->xResolution, 150);
            EXPECT_EQ(vl::test::PlanePixels(back->planes[0]), pixels);
            EXPECT_EQ(static_cast<uint32_t>(back->formatOptions) & (kTiffOptionLzw | kTiffOptionLzwPredictor |
                                                                   kTiffOptionLzwPlain | kTiffOptionPackBits |
                                                                   kTiffOptionCcittHuffman),
                      packedPredictor ? kTiffWriteLzwPlain : k.options);
            if (d.type == kImageTypeIndexed)
                EXPECT_EQ(std::memcmp(back->palette.entries, image->palette.entries, 768), 0);

            if (!peers)
                continue;
            std::string info;
            EXPECT_TRUE(RunCommand("tiffinfo -D " + Quote(Path("out.tif")) + " 2>&1", &info)) << info;
            EXPECT_EQ(info.find("Error"), std::string::npos) << info;
            ASSERT_TRUE(vl::test::RunPillow(kTiffWriterDumpScript, {Path("out.tif"), "raw", Path("pillow.raw")}));
            EXPECT_EQ(vl::test::ReadBytes(Path("pillow.raw")),
                      TiffWriterPillowExpectation(d, pixels, width, height));
            if (d.depth == 32)
                continue; // tiff2rgba's CMYK conversion is its own
            // tiff2rgba decodes through libtiff's RGBA interface: every
            // pixel as the colour it stands for.
            ASSERT_TRUE(RunCommand("tiff2rgba -c none " + Quote(Path("out.tif")) + " " + Quote(Path("rgba.tif"))));
            ASSERT_TRUE(vl::test::RunPillow(kTiffWriterDumpScript, {Path("rgba.tif"), "RGB", Path("rgba.raw")}));
            CodecBytes colours;
            for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
                if (d.depth == 24) {
                    colours.insert(colours.end(), pixels.begin() + 3 * i, pixels.begin() + 3 * i + 3);
                } else if (d.type == kImageTypeIndexed) {
                    colours.insert(colours.end(), image->palette.entries[pixels[i]], image->palette.entries[pixels[i]] + 3);
                } else {
                    colours.insert(colours.end(), {pixels[i], pixels[i], pixels[i]});
                }
            }
            EXPECT_EQ(vl::test::ReadBytes(Path("rgba.raw")), colours);
        }
    }
}

} // namespace
