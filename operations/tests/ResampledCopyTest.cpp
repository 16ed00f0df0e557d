// Resampled copies of images through the program's own scale transform:
// indexed pictures keep their palette's colours, deeper ones are smoothed.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "imaging/image/EngineMessages.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/RotationEngine.h"
#include "imaging/tests/EngineTestSupport.h"
#include "imaging/tests/TmmTestSupport.h"
#include "operations/geometry/TiledTransform.h"

namespace {

class ResampledCopyTest : public TmmTest {
protected:
    void SetUp() override
    {
        TmmTest::SetUp();
        StartEngineMemory(256, 1024);
        if (HasFatalFailure())
            return;
        SetReportErrorCodeHandler([](int16_t, int16_t) {});
        InitImageRegistry();
        InstallTiledTransform();
    }
    void TearDown() override
    {
        SetImageOperationServices(nullptr);
        SetTiledRotationEngine(RotationEngineCalls{});
        SetReportErrorCodeHandler(nullptr);
        FreeImageRegistry();
        StopTiledMemoryWithRegions();
        TmmTest::TearDown();
    }
};

// Whatever sampling the last transform chose, an indexed picture is
// resampled pixel for pixel: its copy holds only indexes the picture holds
// (a mean of two indexes names an unrelated colour), with the same palette.
// A grey picture resampled afterwards is smoothed again.
TEST_F(ResampledCopyTest, IndexedPicturesKeepTheirIndexesAndGreyOnesAreSmoothed)
{
    constexpr int kWidth = 90, kHeight = 60;
    std::vector<uint8_t> stripes(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            stripes[static_cast<size_t>(y) * kWidth + x] = (x / 3 + y / 3) % 2 ? 200 : 10;
    const ResampleTarget target{96, 61};

    ImageDescriptorRecord* indexed = MakeFilledImage(8, kImageTypeIndexed, kWidth, kHeight, 0);
    ASSERT_NE(indexed, nullptr);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            indexed->palette.entries[i][k] = static_cast<uint8_t>(255 - i);
    indexed->palette.count = 256;
    WritePlanePixels(indexed->planes[0], stripes);
    for (int before : {2, 1}) {
        SCOPED_TRACE(before);
        SetTransformInterpolation(before);
        ImageDescriptorRecord* copy = ResampleImage(indexed, &target, 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->width, 61);
        EXPECT_EQ(copy->height, 40);
        EXPECT_EQ(copy->type, kImageTypeIndexed);
        EXPECT_EQ(std::memcmp(&copy->palette, &indexed->palette, sizeof(indexed->palette)), 0);
        const std::vector<uint8_t> pixels = ReadPlanePixels(copy->planes[0]);
        EXPECT_EQ(std::set<uint8_t>(pixels.begin(), pixels.end()), (std::set<uint8_t>{10, 200}));
        FreeImage(copy);
    }

    ImageDescriptorRecord* grey = MakeFilledImage(8, kImageTypeGrey, kWidth, kHeight, 0);
    ASSERT_NE(grey, nullptr);
    WritePlanePixels(grey->planes[0], stripes);
    ImageDescriptorRecord* smoothed = ResampleImage(grey, &target, 0);
    ASSERT_NE(smoothed, nullptr);
    const std::vector<uint8_t> pixels = ReadPlanePixels(smoothed->planes[0]);
    EXPECT_GT(std::set<uint8_t>(pixels.begin(), pixels.end()).size(), 2u);
    FreeImage(smoothed);
    FreeImage(grey);
    FreeImage(indexed);
}

} // namespace
