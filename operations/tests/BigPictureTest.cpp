// A picture near the side limit with the tiled memory's default budget (its
// whole page range): a 12000 x 12000 RGB picture turns a quarter and a half,
// flips, goes to grey, indexed colour and back to RGB, and is saved as a
// TIFF file and read back; every step reports progress and stops at once,
// leaving the picture as it was, when cancelled; the process never grows
// past the budget and 64 MB.
#include "formats/tests/CodecFrameTestSupport.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/ImageWindowSetup.h"
#include "model/UndoStore.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/TmmTypes.h"
#include "model/ImageModeConversion.h"
#include "operations/geometry/ImageTransforms.h"
#include "platform/testsupport/PeakMemory.h"
#include "platform/win/User.h"
#include "services/CursorShape.h"
#include "services/ProgressWindow.h"

namespace {

using vl::test::TestImage;

constexpr int kSide = 12000;
// Every page the tiled memory can index, as the program's default budget
// gives on any machine with more than 2 GB.
constexpr uint32_t kBudgetPages = kTmmMaxPageIndex;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// The picture: red across, green down, blue stripes.
Rgb Picture(int x, int y)
{
    return {static_cast<uint8_t>(x * 255 / (kSide - 1)), static_cast<uint8_t>(y * 255 / (kSide - 1)),
            static_cast<uint8_t>((x / 50) % 2 * 200)};
}

std::vector<int16_t> g_progress;
void RecordProgress(int16_t value) { g_progress.push_back(value); }

class BigPictureTest : public vl::test::CodecEngineTest {
protected:
    BigPictureTest() : CodecEngineTest(kBudgetPages) {}

    void SetUp() override
    {
        // 432 MB of pixels through every step: the sanitizer build would
        // take minutes over what the release build checks in seconds, and
        // its own tests cover the same code on small pictures.
        CodecEngineTest::SetUp();
        if (!vl::test::kPeakMemoryMeaningful)
            GTEST_SKIP() << "a release-build test: the picture is too large for the sanitizer build";
    }

    void TearDown() override
    {
        SetProgressCallback(nullptr);
        ResetProgress();
        if (window_ != nullptr)
            FreeImageWindowRecord(window_);
        image_.reset();
        CodecEngineTest::TearDown();
    }

    void MakePicture()
    {
        ImageDescriptorRecord* image = AllocateImageDescriptor();
        image->depth = 24;
        image->type = kImageTypeRgb;
        image->width = image->height = kSide;
        image->xResolution = image->yResolution = 300;
        ASSERT_EQ(AllocateNewImagePlanes(image), 0);
        image_.reset(image);
        constexpr int kBand = 64;
        std::vector<uint8_t> band(static_cast<size_t>(kSide) * 3 * kBand);
        for (int top = 0; top < kSide; top += kBand) {
            const int rows = kSide - top < kBand ? kSide - top : kBand;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const Rgb p = Picture(x, top + y);
                    uint8_t* at = &band[(static_cast<size_t>(y) * kSide + x) * 3];
                    at[0] = p.r;
                    at[1] = p.g;
                    at[2] = p.b;
                }
            ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
            ASSERT_GE(TmmPutPixelRect(band.data(), static_cast<int16_t>(top), 0, rows, kSide, 0x07), 0);
        }
        window_ = AllocateImageWindowRecord();
        window_->image = image;
        window_->zoomNumerator = 1;
        window_->zoomDenominator = 8;
        window_->zoomedWidth = window_->zoomedHeight = kSide / 8;
        window_->viewMask = 0x87;
    }

    // The pixel of the base plane, one byte a channel (grey repeated).
    Rgb At(int x, int y) const
    {
        const ImagePlaneDescriptor& plane = image_->planes[0];
        uint8_t bytes[3] = {};
        EXPECT_GE(TmmSelectImage(plane.tmmImage), 0);
        const uint8_t mask = plane.depth == 24 ? 0x07 : 0x01;
        EXPECT_GE(TmmGetPixelRect(bytes, static_cast<int16_t>(y), static_cast<int16_t>(x), 1, 1, mask), 0);
        if (plane.depth == 24)
            return {bytes[0], bytes[1], bytes[2]};
        if (image_->type == kImageTypeIndexed) {
            const auto& entry = image_->palette.entries[bytes[0]];
            return {entry[0], entry[1], entry[2]};
        }
        return {bytes[0], bytes[0], bytes[0]};
    }

    // Pixels spread over the picture, corners included.
    static std::vector<std::pair<int, int>> Samples()
    {
        std::vector<std::pair<int, int>> points;
        for (int y : {0, 1, 5000, kSide - 2, kSide - 1})
            for (int x : {0, 3, 7777, kSide - 1})
                points.emplace_back(x, y);
        return points;
    }

    // The mean of each channel over the 16 x 16 pixels from (x, y), or up
    // to the picture's edge.
    std::array<int, 3> MeanFrom(int x, int y) const
    {
        std::array<int, 3> sum = {0, 0, 0};
        int count = 0;
        for (int v = y; v < y + 16 && v < kSide; ++v)
            for (int u = x; u < x + 16 && u < kSide; ++u) {
                const Rgb p = At(u, v);
                sum[0] += p.r;
                sum[1] += p.g;
                sum[2] += p.b;
                ++count;
            }
        for (int& channel : sum)
            channel /= count;
        return sum;
    }

    std::vector<std::array<int, 3>> SampledMeans() const
    {
        std::vector<std::array<int, 3>> values;
        for (auto [x, y] : Samples())
            values.push_back(MeanFrom(x, y));
        return values;
    }

    std::vector<Rgb> Sampled() const
    {
        std::vector<Rgb> values;
        for (auto [x, y] : Samples())
            values.push_back(At(x, y));
        return values;
    }

    TestImage image_;
    ImageWindowRecord* window_ = nullptr;
};

struct Step {
    const char* name;
    std::function<int16_t(ImageWindowRecord*, ImageDescriptorRecord*)> run;
    // Where pixel (x, y) after the step came from before it.
    std::function<std::pair<int, int>(int x, int y)> from;
    int depth; // of the picture after the step
};

std::pair<int, int> Same(int x, int y) { return {x, y}; }

const std::vector<Step>& Steps()
{
    static const std::vector<Step> steps = {
        {"quarter turn left", [](ImageWindowRecord* w, ImageDescriptorRecord*) { return RotateImageQuarterTurns(w, -900); },
         [](int x, int y) { return std::pair{kSide - 1 - y, x}; }, 24},
        {"half turn", [](ImageWindowRecord* w, ImageDescriptorRecord*) { return RotateImageQuarterTurns(w, 1800); },
         [](int x, int y) { return std::pair{kSide - 1 - x, kSide - 1 - y}; }, 24},
        {"quarter turn right", [](ImageWindowRecord* w, ImageDescriptorRecord*) { return RotateImageQuarterTurns(w, 900); },
         [](int x, int y) { return std::pair{y, kSide - 1 - x}; }, 24},
        {"flip left to right",
         [](ImageWindowRecord*, ImageDescriptorRecord* image) {
             return OrientImage(image, 135, 0, kOrientMirrorLeftRight);
         },
         [](int x, int y) { return std::pair{kSide - 1 - x, y}; }, 24},
        {"greyscale", [](ImageWindowRecord* w, ImageDescriptorRecord* image) { return ConvertImageMode(w, image, kConvertToGrey); },
         Same, 8},
        {"grey back to RGB", [](ImageWindowRecord* w, ImageDescriptorRecord* image) { return ConvertImageMode(w, image, kConvertToRgb); },
         Same, 24},
        {"indexed colour",
         [](ImageWindowRecord* w, ImageDescriptorRecord* image) {
             SetIndexedConversionOptions(256, 2);
             return ConvertImageMode(w, image, kConvertToIndexed);
         },
         Same, 8},
        {"back to RGB", [](ImageWindowRecord* w, ImageDescriptorRecord* image) { return ConvertImageMode(w, image, kConvertToRgb); },
         Same, 24},
    };
    return steps;
}

TEST_F(BigPictureTest, TurnsFlipsConversionsAndTheSaveRunWithinTheBudget)
{
    const vl::test::PeakGrowth growth;
    MakePicture();
    ASSERT_NE(window_, nullptr);
    SetProgressCallback(RecordProgress);
    for (const Step& step : Steps()) {
        SCOPED_TRACE(step.name);
        const std::vector<Rgb> before = Sampled();
        const std::vector<std::pair<int, int>> points = Samples();
        std::vector<Rgb> expected;
        for (auto [x, y] : points) {
            const auto [fx, fy] = step.from(x, y);
            size_t i = 0;
            while (i < points.size() && points[i] != std::pair{fx, fy})
                ++i;
            expected.push_back(i < points.size() ? before[i] : At(fx, fy));
        }
        const bool reduces = std::string(step.name) == "indexed colour";
        const std::vector<std::array<int, 3>> meansBefore = reduces ? SampledMeans() : std::vector<std::array<int, 3>>{};
        g_progress.clear();
        image_->changed = 0;
        ASSERT_EQ(step.run(window_, image_.get()), 0);
        EXPECT_EQ(image_->changed, 1) << "the change is not marked";
        EXPECT_EQ(window_->viewMask & 0xFF, image_->depth == 24 ? 135 : 129) << "the window shows another layout";
        EXPECT_TRUE(vl::test::CodecReports().empty()) << vl::test::CodecReports()[0].first;
        ASSERT_EQ(image_->depth, step.depth);
        ASSERT_EQ(image_->width, kSide);
        ASSERT_EQ(image_->height, kSide);
        EXPECT_FALSE(g_progress.empty()) << "no progress shown";
        // The step ended its progress display: the wait cursor is gone.
        EXPECT_EQ(GetCursorShape(), kCursorArrow) << "the progress display was left open";
        const std::vector<Rgb> after = Sampled();
        for (size_t i = 0; i < points.size(); ++i) {
            const Rgb e = expected[i];
            const Rgb a = after[i];
            if (image_->type == kImageTypeGrey && step.depth == 8) {
                // Grey from RGB: a weighted mean of the channels.
                const int mean = (e.r * 30 + e.g * 59 + e.b * 11) / 100;
                EXPECT_NEAR(a.r, mean, 2) << points[i].first << ", " << points[i].second;
            } else if (reduces) {
                // Reduced onto the palette (the 6 x 6 x 6 cube): the colour of
                // an area stays within half a step of the cube.
                const std::array<int, 3> mean = MeanFrom(points[i].first, points[i].second);
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(mean[k], meansBefore[i][k], 26) << points[i].first << ", " << points[i].second;
            } else {
                EXPECT_EQ(a, e) << points[i].first << ", " << points[i].second;
            }
        }
    }
    SetProgressCallback(nullptr);

    // Saved as TIFF (LZW) and read back.
    const std::vector<Rgb> saved = Sampled();
    const std::string path = Path("big.tif");
    ASSERT_EQ(vl::test::SaveImageToFile(image_.get(), path, 0x140, kFileTypeTiff), 0);
    int16_t status = 0;
    TestImage back = vl::test::ReadImageFile(path, &status, kFileTypeTiff);
    ASSERT_EQ(status, 0);
    image_.swap(back);
    EXPECT_EQ(Sampled(), saved);
    image_.swap(back);

    const long grown = growth.GrownKB();
    RecordProperty("growthKB", std::to_string(grown));
    if (vl::test::kPeakMemoryMeaningful && growth.Measuring()) {
        const long limitKB = static_cast<long>(kBudgetPages) * kTmmPageKB + 64 * 1024;
        EXPECT_LT(grown, limitKB) << "grew by " << grown << " KB";
    }
}

TEST_F(BigPictureTest, EveryStepStopsWhenCancelledAndLeavesThePictureAsItWas)
{
    MakePicture();
    ASSERT_NE(window_, nullptr);
    const std::vector<Rgb> picture = Sampled();
    for (const Step& step : Steps()) {
        SCOPED_TRACE(step.name);
        if (std::string(step.name).find("back") != std::string::npos)
            continue; // the steps from RGB; the ways back are the same code
        // Escape waits for the step's first look at the keyboard.
        PostMessage(nullptr, WM_KEYDOWN, VK_ESCAPE, 0);
        const int16_t status = step.run(window_, image_.get());
        EXPECT_EQ(status, kStatusAlreadyReported);
        EXPECT_EQ(image_->depth, 24);
        EXPECT_EQ(Sampled(), picture);
        // The progress display ended with the step.
        EXPECT_STREQ(GetProgressStatusText(), "");
        EXPECT_EQ(IsProgressCancelled(), 0);
        MSG left;
        EXPECT_FALSE(PeekMessage(&left, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) << "Escape was not seen";
    }
}

} // namespace
