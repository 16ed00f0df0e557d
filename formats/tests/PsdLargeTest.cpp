// A PSD image larger than the tiled memory's budget: a 4000 x 3000 RGB
// image written and read with 16 MB of tiled memory. The pixels survive
// and the process's peak resident size grows by less than the image: the
// writer seeks to each plane per band and the reader reads per band.
#include "formats/tests/CodecFrameTestSupport.h"

#include <fstream>

namespace {

using vl::test::TestImage;

// The address sanitizer keeps freed memory in quarantine and adds shadow
// memory: resident sizes say nothing about the codec there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPsdPeakMeaningful = false;
#else
constexpr bool kPsdPeakMeaningful = true;
#endif

constexpr int kPsdWidth = 4000;
constexpr int kPsdHeight = 3000;
constexpr int kPsdBand = 50;

void PsdLargeBand(std::vector<uint8_t>* band, int top)
{
    band->resize(static_cast<size_t>(kPsdWidth) * kPsdBand * 3);
    uint8_t* p = band->data();
    for (int y = top; y < top + kPsdBand; ++y)
        for (int x = 0; x < kPsdWidth; ++x) {
            *p++ = static_cast<uint8_t>(x / 3 + y * 5);
            *p++ = static_cast<uint8_t>((x * y) >> 7);
            *p++ = static_cast<uint8_t>(x ^ y);
        }
}

long PsdStatusKB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key) + 1);
    return -1;
}

class PsdLargeTest : public vl::test::CodecEngineTest {
protected:
    // 16 MB of tiled memory in pages of 48 KB.
    PsdLargeTest() : CodecEngineTest(16 * 1024 / 48) {}
};

TEST_F(PsdLargeTest, AnImageLargerThanTheBudgetGoesThroughWithoutAWholeImageInMemory)
{
    TestImage source(MakeFilledImage(24, kImageTypeRgb, kPsdWidth, kPsdHeight, 0));
    ASSERT_TRUE(source);
    source->planes[0].rowBytes = kPsdWidth * 3;
    std::vector<uint8_t> band;
    for (int top = 0; top < kPsdHeight; top += kPsdBand) {
        PsdLargeBand(&band, top);
        ASSERT_GE(TmmSelectImage(source->planes[0].tmmImage), 0);
        ASSERT_GE(TmmPutPixelRect(band.data(), top, 0, kPsdBand, kPsdWidth, 0x07), 0);
    }
    const long imageKB = static_cast<long>(kPsdWidth) * kPsdHeight * 3 / 1024;
    std::ofstream("/proc/self/clear_refs") << "5"; // a new peak from here
    const long before = PsdStatusKB("VmRSS:");
    const std::string path = Path("large.psd");
    const HFILE out = _lcreat(path.c_str(), 0);
    ASSERT_NE(out, HFILE_ERROR);
    source->fileType = kFileTypePsd;
    source->formatOptions = 0;
    source->codecHandle = out;
    ASSERT_EQ(SaveImageByType(source.get(), nullptr, kSaveImageAsIs), 0);
    _lclose(out);
    int16_t status = 0;
    TestImage back = vl::test::ReadImageFile(path, &status, kFileTypePsd);
    ASSERT_EQ(status, 0);
    const long grown = PsdStatusKB("VmHWM:") - before;
    if (kPsdPeakMeaningful && before > 0) {
        EXPECT_LT(grown, imageKB) << "the peak grew by " << grown << " KB";
    }
    ASSERT_EQ(back->width, kPsdWidth);
    ASSERT_EQ(back->height, kPsdHeight);
    std::vector<uint8_t> read(band.size());
    for (int top = 0; top < kPsdHeight; top += kPsdBand) {
        PsdLargeBand(&band, top);
        ASSERT_GE(TmmSelectImage(back->planes[0].tmmImage), 0);
        ASSERT_GE(TmmGetPixelRect(read.data(), top, 0, kPsdBand, kPsdWidth, 0x07), 0);
        ASSERT_TRUE(read == band) << "band at " << top;
    }
}

} // namespace
