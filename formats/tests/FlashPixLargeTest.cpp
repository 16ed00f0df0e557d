// A FlashPix image larger than the tiled memory's budget: a 4000 x 3000
// RGB image written and read with 16 MB of tiled memory. The pixels come
// back as JPEG keeps them and the process's peak resident size grows by
// less than the image: the writer builds its levels from one row of tiles
// each, the reader decodes one row of tiles at a time.
#include "formats/tests/CodecFrameTestSupport.h"

#include <fstream>

#include "imaging/image/CurrentFilePath.h"

namespace {

using vl::test::TestImage;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFpxPeakMeaningful = false;
#else
constexpr bool kFpxPeakMeaningful = true;
#endif

constexpr int kFpxWidth = 4000;
constexpr int kFpxHeight = 3000;
constexpr int kFpxBand = 50;

void FpxLargeBand(std::vector<uint8_t>* band, int top)
{
    band->resize(static_cast<size_t>(kFpxWidth) * kFpxBand * 3);
    uint8_t* p = band->data();
    for (int y = top; y < top + kFpxBand; ++y)
        for (int x = 0; x < kFpxWidth; ++x) {
            *p++ = static_cast<uint8_t>(x / 16);
            *p++ = static_cast<uint8_t>(y / 12);
            *p++ = static_cast<uint8_t>((x + y) / 28);
        }
}

long FpxStatusKB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key) + 1);
    return -1;
}

class FlashPixLargeTest : public vl::test::CodecEngineTest {
protected:
    // 16 MB of tiled memory in pages of 48 KB.
    FlashPixLargeTest() : CodecEngineTest(16 * 1024 / 48) {}
};

TEST_F(FlashPixLargeTest, AnImageLargerThanTheBudgetGoesThroughWithoutAWholeImageInMemory)
{
    TestImage source(MakeFilledImage(24, kImageTypeRgb, kFpxWidth, kFpxHeight, 0));
    ASSERT_TRUE(source);
    source->planes[0].rowBytes = kFpxWidth * 3;
    std::vector<uint8_t> band;
    for (int top = 0; top < kFpxHeight; top += kFpxBand) {
        FpxLargeBand(&band, top);
        ASSERT_GE(TmmSelectImage(source->planes[0].tmmImage), 0);
        ASSERT_GE(TmmPutPixelRect(band.data(), top, 0, kFpxBand, kFpxWidth, 0x07), 0);
    }
    const long imageKB = static_cast<long>(kFpxWidth) * kFpxHeight * 3 / 1024;
    std::ofstream("/proc/self/clear_refs") << "5"; // a new peak from here
    const long before = FpxStatusKB("VmRSS:");
    const std::string path = Path("large.fpx");
    std::strncpy(source->path, path.c_str(), sizeof source->path - 1);
    const HFILE out = _lcreat(path.c_str(), 0);
    ASSERT_NE(out, HFILE_ERROR);
    source->fileType = kFileTypeFlashPix;
    source->formatOptions = 0;
    source->codecHandle = out;
    ASSERT_EQ(SaveImageByType(source.get(), nullptr, kSaveImageAsIs), 0);
    _lclose(out);
    int16_t status = 0;
    SetCurrentFilePath(path.c_str());
    TestImage back = vl::test::ReadImageFile(path, &status, kFileTypeFlashPix);
    ASSERT_EQ(status, 0);
    const long grown = FpxStatusKB("VmHWM:") - before;
    if (kFpxPeakMeaningful && before > 0) {
        EXPECT_LT(grown, imageKB) << "the peak grew by " << grown << " KB";
    }
    ASSERT_EQ(back->width, kFpxWidth);
    ASSERT_EQ(back->height, kFpxHeight);
    std::vector<uint8_t> read(band.size());
    for (int top = 0; top < kFpxHeight; top += kFpxBand) {
        FpxLargeBand(&band, top);
        ASSERT_GE(TmmSelectImage(back->planes[0].tmmImage), 0);
        ASSERT_GE(TmmGetPixelRect(read.data(), top, 0, kFpxBand, kFpxWidth, 0x07), 0);
        int largest = 0;
        for (size_t i = 0; i < read.size(); ++i)
            largest = std::max(largest, std::abs(read[i] - band[i]));
        ASSERT_LE(largest, 8) << "band at " << top;
    }
}

} // namespace
