// An EPS image larger than the tiled memory's budget: a 4000 x 3000 RGB
// image written as hexadecimal EPS and read back with 16 MB of tiled
// memory. The pixels survive and the process's peak resident size grows by
// less than the image: the writer encodes band by band, one channel row at
// a time, and the reader reads per band.
#include "formats/tests/EpsTestSupport.h"

#include <fstream>

namespace {

using vl::test::TestImage;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kEpsPeakMeaningful = false;
#else
constexpr bool kEpsPeakMeaningful = true;
#endif

constexpr int kEpsLargeWidth = 4000;
constexpr int kEpsLargeHeight = 3000;
constexpr int kEpsLargeBand = 50;

void EpsLargeBand(std::vector<uint8_t>* band, int top)
{
    band->resize(static_cast<size_t>(kEpsLargeWidth) * kEpsLargeBand * 3);
    uint8_t* p = band->data();
    for (int y = top; y < top + kEpsLargeBand; ++y)
        for (int x = 0; x < kEpsLargeWidth; ++x) {
            *p++ = static_cast<uint8_t>(x / 3 + y * 5);
            *p++ = static_cast<uint8_t>((x * y) >> 7);
            *p++ = static_cast<uint8_t>(x ^ y);
        }
}

long EpsStatusKB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key) + 1);
    return -1;
}

class EpsLargeTest : public vl::test::EpsEngineTest {
protected:
    // 16 MB of tiled memory in pages of 48 KB.
    EpsLargeTest() : EpsEngineTest(16 * 1024 / 48) {}
};

TEST_F(EpsLargeTest, AnImageLargerThanTheBudgetGoesThroughWithoutAWholeImageInMemory)
{
    TestImage source(MakeFilledImage(24, kImageTypeRgb, kEpsLargeWidth, kEpsLargeHeight, 0));
    ASSERT_TRUE(source);
    source->planes[0].rowBytes = kEpsLargeWidth * 3;
    std::vector<uint8_t> band;
    for (int top = 0; top < kEpsLargeHeight; top += kEpsLargeBand) {
        EpsLargeBand(&band, top);
        ASSERT_GE(TmmSelectImage(source->planes[0].tmmImage), 0);
        ASSERT_GE(TmmPutPixelRect(band.data(), top, 0, kEpsLargeBand, kEpsLargeWidth, 0x07), 0);
    }
    const long imageKB = static_cast<long>(kEpsLargeWidth) * kEpsLargeHeight * 3 / 1024;
    std::ofstream("/proc/self/clear_refs") << "5"; // a new peak from here
    const long before = EpsStatusKB("VmRSS:");
    const std::string path = Path("large.eps");
    int16_t status = 0;
    std::snprintf(source->path, sizeof source->path, "%s", path.c_str());
    const HFILE out = _lcreat(path.c_str(), 0);
    ASSERT_NE(out, HFILE_ERROR);
    source->fileType = kFileTypeEps;
    source->formatOptions = 0;
    source->codecHandle = out;
    ASSERT_EQ(SaveImageByType(source.get(), nullptr, kSaveImageAsIs), 0);
    _lclose(out);
    TestImage back = vl::test::ReadImageFile(path, &status, kFileTypeEps);
    ASSERT_EQ(status, 0);
    const long grown = EpsStatusKB("VmHWM:") - before;
    if (kEpsPeakMeaningful && before > 0) {
        EXPECT_LT(grown, imageKB) << "the peak grew by " << grown << " KB";
    }
    ASSERT_EQ(back->planes[0].width, kEpsLargeWidth);
    ASSERT_EQ(back->planes[0].height, kEpsLargeHeight);
    std::vector<uint8_t> read(band.size());
    for (int top = 0; top < kEpsLargeHeight; top += kEpsLargeBand) {
        EpsLargeBand(&band, top);
        ASSERT_GE(TmmSelectImage(back->planes[0].tmmImage), 0);
        ASSERT_GE(TmmGetPixelRect(read.data(), top, 0, kEpsLargeBand, kEpsLargeWidth, 0x07), 0);
        ASSERT_TRUE(read == band) << "band at " << top;
    }
}

} // namespace
