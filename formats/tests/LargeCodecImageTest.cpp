// Images larger than the tiled memory's budget: a 4000 x 3000 RGB image
// written and read as PSD, PICT, EPS and FlashPix with 16 MB of tiled
// memory. The pixels survive (FlashPix within what JPEG keeps) and the
// process's peak resident size grows by less than the image: the PSD writer
// seeks to each plane per band, the PICT writer packs row by row, the EPS
// writer encodes one channel row at a time, the FlashPix writer builds its
// levels from one row of tiles each, and every reader reads per band.
#include "formats/tests/EpsTestSupport.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/image/CurrentFilePath.h"
#include "platform/testsupport/PeakMemory.h"

namespace {

using vl::test::TestImage;

constexpr int kLargeWidth = 4000;
constexpr int kLargeHeight = 3000;
constexpr int kLargeBand = 50;

// Busy pixels for the lossless formats; smooth ones for JPEG tiles, which
// keep them within a few levels.
using LargePattern = void (*)(std::vector<uint8_t>* band, int top);

void BusyLargeBand(std::vector<uint8_t>* band, int top)
{
    band->resize(static_cast<size_t>(kLargeWidth) * kLargeBand * 3);
    uint8_t* p = band->data();
    for (int y = top; y < top + kLargeBand; ++y)
        for (int x = 0; x < kLargeWidth; ++x) {
            *p++ = static_cast<uint8_t>(x / 3 + y * 5);
            *p++ = static_cast<uint8_t>((x * y) >> 7);
            *p++ = static_cast<uint8_t>(x ^ y);
        }
}

void SmoothLargeBand(std::vector<uint8_t>* band, int top)
{
    band->resize(static_cast<size_t>(kLargeWidth) * kLargeBand * 3);
    uint8_t* p = band->data();
    for (int y = top; y < top + kLargeBand; ++y)
        for (int x = 0; x < kLargeWidth; ++x) {
            *p++ = static_cast<uint8_t>(x / 16);
            *p++ = static_cast<uint8_t>(y / 12);
            *p++ = static_cast<uint8_t>((x + y) / 28);
        }
}

// With the program's resources, which the EPS writer takes its texts from.
class LargeCodecImageTest : public vl::test::EpsEngineTest {
protected:
    // 16 MB of tiled memory in pages of 48 KB.
    LargeCodecImageTest() : EpsEngineTest(16 * 1024 / 48) {}

    void RoundTrip(int16_t fileType, const std::string& name, LargePattern pattern = BusyLargeBand,
                   int tolerance = 0)
    {
        TestImage source(MakeFilledImage(24, kImageTypeRgb, kLargeWidth, kLargeHeight, 0));
        ASSERT_TRUE(source);
        source->planes[0].rowBytes = kLargeWidth * 3;
        std::vector<uint8_t> band;
        for (int top = 0; top < kLargeHeight; top += kLargeBand) {
            pattern(&band, top);
            ASSERT_GE(TmmSelectImage(source->planes[0].tmmImage), 0);
            ASSERT_GE(TmmPutPixelRect(band.data(), top, 0, kLargeBand, kLargeWidth, 0x07), 0);
        }
        const long imageKB = static_cast<long>(kLargeWidth) * kLargeHeight * 3 / 1024;
        const vl::test::PeakGrowth growth;
        const std::string path = Path(name);
        // Writers that title the file or write beside it take its path.
        std::snprintf(source->path, sizeof source->path, "%s", path.c_str());
        const HFILE out = _lcreat(path.c_str(), 0);
        ASSERT_NE(out, HFILE_ERROR);
        source->fileType = fileType;
        source->formatOptions = 0;
        source->codecHandle = out;
        ASSERT_EQ(SaveImageByType(source.get(), nullptr, kSaveImageAsIs), 0);
        _lclose(out);
        int16_t status = 0;
        SetCurrentFilePath(path.c_str());
        TestImage back = vl::test::ReadImageFile(path, &status, fileType);
        ASSERT_EQ(status, 0);
        if (vl::test::kPeakMemoryMeaningful && growth.Measuring()) {
            EXPECT_LT(growth.GrownKB(), imageKB) << "the peak grew by " << growth.GrownKB() << " KB";
        }
        ASSERT_EQ(back->planes[0].width, kLargeWidth);
        ASSERT_EQ(back->planes[0].height, kLargeHeight);
        std::vector<uint8_t> read(band.size());
        for (int top = 0; top < kLargeHeight; top += kLargeBand) {
            pattern(&band, top);
            ASSERT_GE(TmmSelectImage(back->planes[0].tmmImage), 0);
            ASSERT_GE(TmmGetPixelRect(read.data(), top, 0, kLargeBand, kLargeWidth, 0x07), 0);
            int largest = 0;
            for (size_t i = 0; i < read.size(); ++i)
                largest = std::max(largest, std::abs(read[i] - band[i]));
            ASSERT_LE(largest, tolerance) << "band at " << top;
        }
    }
};

TEST_F(LargeCodecImageTest, APsdLargerThanTheBudgetGoesThroughWithoutAWholeImageInMemory)
{
    RoundTrip(kFileTypePsd, "large.psd");
}

TEST_F(LargeCodecImageTest, APictLargerThanTheBudgetGoesThroughWithoutAWholeImageInMemory)
{
    RoundTrip(kFileTypePict, "large.pct");
}

TEST_F(LargeCodecImageTest, AnEpsLargerThanTheBudgetGoesThroughWithoutAWholeImageInMemory)
{
    RoundTrip(kFileTypeEps, "large.eps");
}

TEST_F(LargeCodecImageTest, AFlashPixLargerThanTheBudgetGoesThroughWithoutAWholeImageInMemory)
{
    RoundTrip(kFileTypeFlashPix, "large.fpx", SmoothLargeBand, 8);
}

} // namespace
