// A TIFF image larger than the tiled memory's budget: a 4000 x 3000 RGB
// LZW file (36 MB of pixels) read with 16 MB of memory spills pages to disk
// and never holds the image whole, so the process grows by less than the
// image; written back, it goes out a strip at a time. The 25-megapixel
// files other programs write, whatever the size of their strips, are read
// the same way.
#include "formats/tests/JpegTestSupport.h"
#include "formats/tests/TiffTestSupport.h"

#include <sstream>

#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/tmm/TmmTypes.h"
#include "platform/testsupport/PeakMemory.h"

namespace {

using vl::test::CodecBytes;
using vl::test::TestImage;

constexpr const char* kTiffLargeMakeScript = R"(
import sys
from PIL import Image
w, h, out, rows = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
r = Image.linear_gradient('L').resize((w, h))
g = Image.radial_gradient('L').resize((w, h))
b = Image.effect_noise((w, h), 40)
im = Image.merge('RGB', (r, g, b))
im.save(out, compression='tiff_lzw')
with open(rows, 'wb') as f:
    for y in (0, 1234, h - 1):
        f.write(im.crop((0, y, w, y + 1)).tobytes())
)";

class TiffLargeImageTest : public vl::test::CodecEngineTest {
protected:
    // 16 MB of tiled memory.
    TiffLargeImageTest() : CodecEngineTest(16 * 1024 / kTmmPageKB) {}
};

TEST_F(TiffLargeImageTest, AnImageLargerThanMemorySpillsAndIsNeverHeldWhole)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    const int width = 4000;
    const int height = 3000;
    const std::string path = Path("large.tif");
    const std::string rowsPath = Path("rows.bin");
    ASSERT_TRUE(vl::test::RunPillow(kTiffLargeMakeScript,
                                    {std::to_string(width), std::to_string(height), path, rowsPath}));
    const CodecBytes expected = vl::test::ReadBytes(rowsPath);
    ASSERT_EQ(expected.size(), static_cast<size_t>(width) * 3 * 3);

    const vl::test::PeakGrowth growth;
    if (!growth.Measuring())
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    int16_t status = 0;
    TestImage image = vl::test::ReadImageFile(path, &status, kFileTypeTiff);
    const long grown = growth.GrownKB();
    ASSERT_EQ(status, 0);
    EXPECT_GT(TmmGetStatusBlock()->spillSlotsUsed[0], 0) << "the pages went to the spill file";
    const long imageKB = static_cast<long>(width) * height * 3 / 1024;
    RecordProperty("growthKB", std::to_string(grown));
    if (vl::test::kPeakMemoryMeaningful) {
        EXPECT_LT(grown, imageKB) << "grew by " << grown << " KB for an image of " << imageKB << " KB";
    }

    CodecBytes row(static_cast<size_t>(width) * 3);
    int i = 0;
    for (int y : {0, 1234, height - 1}) {
        ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        ASSERT_GE(TmmGetPixelRect(row.data(), static_cast<int16_t>(y), 0, 1, static_cast<int16_t>(width), 0x07), 0);
        EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.begin() + i * row.size())) << "row " << y;
        ++i;
    }
}

// Pillow's rows 0, 1234 and the last of a file.
constexpr const char* kTiffLargeRowsScript = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
with open(sys.argv[2], 'wb') as f:
    for y in (0, 1234, im.height - 1):
        f.write(im.crop((0, y, im.width, y + 1)).tobytes())
)";

TEST_F(TiffLargeImageTest, AnImageLargerThanMemoryIsWrittenAStripAtATime)
{
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is not installed for /usr/bin/python3 (python3-pil)";
    const int width = 4000;
    const int height = 3000;
    ASSERT_TRUE(vl::test::RunPillow(kTiffLargeMakeScript,
                                    {std::to_string(width), std::to_string(height), Path("large.tif"),
                                     Path("rows.bin")}));
    int16_t status = 0;
    TestImage image = vl::test::ReadImageFile(Path("large.tif"), &status, kFileTypeTiff);
    ASSERT_EQ(status, 0);

    const vl::test::PeakGrowth growth;
    if (!growth.Measuring())
        GTEST_SKIP() << "the peak resident size cannot be reset here";
    // Only the save is measured: reading the file back would count its bytes.
    status = vl::test::SaveImageToFile(image.get(), Path("written.tif"), 0x140, kFileTypeTiff); // LZW
    const long grown = growth.GrownKB();
    ASSERT_EQ(status, 0);
    RecordProperty("writeGrowthKB", std::to_string(grown));
    if (vl::test::kPeakMemoryMeaningful) {
        const long imageKB = static_cast<long>(width) * height * 3 / 1024;
        EXPECT_LT(grown, imageKB) << "grew by " << grown << " KB for an image of " << imageKB << " KB";
    }
    ASSERT_TRUE(vl::test::RunPillow(kTiffLargeRowsScript, {Path("written.tif"), Path("written-rows.bin")}));
    EXPECT_EQ(vl::test::ReadBytes(Path("written-rows.bin")), vl::test::ReadBytes(Path("rows.bin")));
}

// The 25-megapixel picture of the peer files: gradients with a fine
// pattern, so that the coders meet both.
CodecBytes PeerPicture(int width, int height)
{
    CodecBytes pixels(static_cast<size_t>(width) * height * 3);
    uint8_t* p = pixels.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 3) {
            p[0] = static_cast<uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<uint8_t>((y * 255 / (height - 1)) ^ ((x ^ y) & 7));
            p[2] = static_cast<uint8_t>(((x * 7 + y * 3) / 40) % 256);
        }
    }
    return pixels;
}

TEST_F(TiffLargeImageTest, PeerFilesWithStripsOfAnySizeAreReadRowsAtATime)
{
    // ImageMagick's LZW strips of 16 rows (295 KB), ppm2tiff's one LZW strip
    // of the whole picture (75 MB), PackBits strips of 1000 rows and one
    // uncompressed strip: read with 16 MB of tiled memory, the process grows
    // by less than the picture, so no strip was held whole.
    const int width = 6144;
    const int height = 4096;
    const CodecBytes pixels = PeerPicture(width, height);
    const std::string ppm = vl::test::WritePnm(Path("picture.ppm"), width, height, 3, pixels);
    struct Case {
        const char* tool;
        std::string command;
    };
    const std::string out = Path("peer.tif");
    const Case cases[] = {
        {"ImageMagick, LZW", "convert " + vl::test::Quote(ppm) + " -compress LZW " + vl::test::Quote(out)},
        {"ppm2tiff, LZW", "ppm2tiff -c lzw " + vl::test::Quote(ppm) + " " + vl::test::Quote(out)},
        {"ppm2tiff, PackBits", "ppm2tiff -c packbits -r 1000 " + vl::test::Quote(ppm) + " " + vl::test::Quote(out)},
        {"ppm2tiff, uncompressed", "ppm2tiff -c none -r 4096 " + vl::test::Quote(ppm) + " " + vl::test::Quote(out)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        if (!vl::test::RunCommand(c.command))
            GTEST_SKIP() << c.tool << " is not installed (imagemagick, libtiff-tools)";
        const vl::test::PeakGrowth growth;
        int16_t status = 0;
        TestImage image = vl::test::ReadImageFile(out, &status, kFileTypeTiff);
        const long grown = growth.GrownKB();
        ASSERT_EQ(status, 0);
        ASSERT_EQ(image->width, width);
        ASSERT_EQ(image->height, height);
        if (vl::test::kPeakMemoryMeaningful && growth.Measuring()) {
            const long pictureKB = static_cast<long>(pixels.size() / 1024);
            EXPECT_LT(grown, pictureKB / 2) << "grew by " << grown << " KB for a picture of " << pictureKB << " KB";
        }
        CodecBytes row(static_cast<size_t>(width) * 3);
        for (int y = 0; y < height; y += 97) {
            ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
            ASSERT_GE(TmmGetPixelRect(row.data(), static_cast<int16_t>(y), 0, 1, static_cast<int16_t>(width), 0x07),
                      0);
            ASSERT_TRUE(std::equal(row.begin(), row.end(), pixels.begin() + static_cast<size_t>(y) * row.size()))
                << "row " << y;
        }
    }
}

} // namespace
