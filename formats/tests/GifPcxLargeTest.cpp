// GIF and PCX images larger than the tiled memory's budget: a 4000 x 3000
// 8-bit image written and read plain and interlaced with 16 MB of tiled
// memory. The pixels survive and the process's peak resident size grows by
// less than the image: no codec holds a whole image.
#include "formats/tests/CodecFrameTestSupport.h"


#include "formats/codec/GifCodec.h"
#include "platform/testsupport/PeakMemory.h"

namespace {

using vl::test::TestImage;

// 12,000,000 bytes at one byte a pixel. The source and the copy read back are alive together and
// take twice that.
constexpr int kLargeWidth = 4000;
constexpr int kLargeHeight = 3000;
// Has to divide the height, as the loops take whole bands: 3000 / 50 = 60 bands of 200,000 bytes
// each.
constexpr int kLargeBand = 50;

// Depends on the position alone, so any band can be worked out again for the comparison without
// keeping the picture. The cast keeps the low 8 bits; (300, 10) gives 100 + 50 + 5 = 155.
uint8_t LargePixel(int x, int y) { return static_cast<uint8_t>(x / 3 + y * 5 + ((x * y) >> 9)); }

void LargeBand(std::vector<uint8_t>* band, int top)
{
    band->resize(static_cast<size_t>(kLargeWidth) * kLargeBand);
    for (int y = 0; y < kLargeBand; ++y)
        for (int x = 0; x < kLargeWidth; ++x)
            (*band)[static_cast<size_t>(y) * kLargeWidth + x] = LargePixel(x, top + y);
}

// The constructor's 16 * 1024 / 48 comes to 341 pages.
class GifPcxLargeTest : public vl::test::CodecEngineTest {
protected:
    // 16 MB of tiled memory in pages of 48 KB.
    GifPcxLargeTest() : CodecEngineTest(16 * 1024 / 48) {}
};

TEST_F(GifPcxLargeTest, ImagesLargerThanTheBudgetGoThroughWithoutAWholeImageInMemory)
{
    TestImage source(MakeFilledImage(8, kImageTypeGrey, kLargeWidth, kLargeHeight, 0));
    ASSERT_TRUE(source);
    source->planes[0].rowBytes = kLargeWidth;
    std::vector<uint8_t> band;
    for (int top = 0; top < kLargeHeight; top += kLargeBand) {
        LargeBand(&band, top);
        // The rectangle calls name no image and work on the selected one, so each is preceded by a
        // select.
        ASSERT_GE(TmmSelectImage(source->planes[0].tmmImage), 0);
        ASSERT_GE(TmmPutPixelRect(band.data(), top, 0, kLargeBand, kLargeWidth, 0x01), 0);
    }
    // 11718 KB, the limit for the growth of the peak.
    const long imageKB = static_cast<long>(kLargeWidth) * kLargeHeight / 1024;
    struct Case {
        const char* name;
        int16_t fileType;
        uint32_t options;
    } cases[] = {
        {"plain.gif", kFileTypeGif, 0},
        {"interlaced.gif", kFileTypeGif, kGifOptionInterlaced},
        {"plain.pcx", kFileTypePcx, 0},
    };
    std::vector<uint8_t> read(static_cast<size_t>(kLargeWidth) * kLargeBand);
    for (const Case& c : cases) {
        // Made afresh for each case and before the save, so it measures that case's write and read
        // together.
        const vl::test::PeakGrowth growth;
        const std::string path = Path(c.name);
        const HFILE out = _lcreat(path.c_str(), 0);
        ASSERT_NE(out, HFILE_ERROR);
        source->fileType = c.fileType;
        source->formatOptions = static_cast<int32_t>(c.options);
        source->codecHandle = out;
        ASSERT_EQ(SaveImageByType(source.get(), nullptr, kSaveImageAsIs), 0) << c.name;
        // Closed before the file is opened again by name for reading.
        _lclose(out);
        int16_t status = 0;
        TestImage back = vl::test::ReadImageFile(path, &status, c.fileType);
        ASSERT_EQ(status, 0) << c.name;
        // The limit is left out where the peak can't be measured; the pixels are compared all the
        // same.
        if (vl::test::kPeakMemoryMeaningful && growth.Measuring()) {
            EXPECT_LT(growth.GrownKB(), imageKB) << c.name << ": the peak grew by " << growth.GrownKB() << " KB";
        }
        ASSERT_EQ(back->width, kLargeWidth);
        ASSERT_EQ(back->height, kLargeHeight);
        for (int top = 0; top < kLargeHeight; top += kLargeBand) {
            LargeBand(&band, top);
            ASSERT_GE(TmmSelectImage(back->planes[0].tmmImage), 0);
            ASSERT_GE(TmmGetPixelRect(read.data(), top, 0, kLargeBand, kLargeWidth, 0x01), 0);
            ASSERT_TRUE(read == band) << c.name << " band at " << top;
        }
    }
}

} // namespace
