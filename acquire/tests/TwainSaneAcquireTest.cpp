// Acquire from SANE's test device in a private configuration: the new image
// holds exactly the picture scanimage gives with the same settings.
#include "TwainTestEnvironment.h"

#include <cstdio>
#include <cstdlib>

#include "platform/testsupport/SaneTestConfig.h"
#include "platform/win/Controls.h"
#include "platform/win/TwainSourceManager.h"

using namespace vl::test;

namespace {

class TwainSaneAcquireTest : public TwainTest {
protected:
    TwainSaneAcquireTest() : TwainTest({}) {}

    // Acquires from the SANE test device with no dialog: the one picture
    // delivered, or null (with a failure) when there is not exactly one.
    const DeliveredImage* AcquireOne()
    {
        vl::platform::twain::SetSourceProvidersForTests(nullptr);
        EXPECT_EQ(CheckTwainInstalled(), 1);
        services.images.clear();
        TwainReports().clear();
        SetOptions(0, 0, 0);
        EXPECT_EQ(RunTwainAcquire(0, nullptr), 1);
        Pump();
        EXPECT_TRUE(TwainReports().empty());
        EXPECT_EQ(IsTwainManagerOpen(), 0);
        EXPECT_EQ(services.images.size(), 1u);
        return services.images.size() == 1 ? &services.images[0] : nullptr;
    }

    // Checks that the one picture acquired is an RGB picture equal to
    // scanimage's.
    void AcquireExpecting(const ScanimagePnm& expected)
    {
        const DeliveredImage* acquired = AcquireOne();
        ASSERT_NE(acquired, nullptr);
        const DeliveredImage& image = *acquired;
        EXPECT_EQ(image.type, kImageTypeRgb);
        EXPECT_EQ(image.depth, 24);
        EXPECT_EQ(image.width, expected.width);
        EXPECT_EQ(image.height, expected.height);
        EXPECT_EQ(image.xResolution, 75);
        ASSERT_EQ(image.pixels.size(), expected.data.size());
        EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(),
                               reinterpret_cast<const uint8_t*>(expected.data.data())));
    }
};

TEST_F(TwainSaneAcquireTest, AcquireGivesTheTestDevicesPictureAsScanimageDoes)
{
    SaneTestConfig sane({{"test-picture", "\"Color pattern\""}, {"mode", "Color"}, {"resolution", "75.0"}});
    if (const std::string missing = ScanimageComparisonMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    ScanimagePnm expected;
    ASSERT_TRUE(ScanimagePicture("--mode Color --resolution 75", &expected));
    // The scanner backend in place of the scripted one.
    AcquireExpecting(expected);
}

// A three-pass scanner sends red, green and blue as three frames, in the
// order it scans them: the picture is the one scanimage puts together.
TEST_F(TwainSaneAcquireTest, ThreePassColourGivesTheSamePictureAsScanimageInEveryFrameOrder)
{
    for (const char* order : {"RGB", "BGR", "GRB"}) {
        SCOPED_TRACE(order);
        SaneTestConfig sane({{"test-picture", "\"Color pattern\""}, {"mode", "Color"}, {"resolution", "75.0"},
                             {"three-pass", "true"}, {"three-pass-order", order}});
        if (const std::string missing = ScanimageComparisonMissing(); !missing.empty())
            GTEST_SKIP() << missing;
        ScanimagePnm expected;
        ASSERT_TRUE(ScanimagePicture("--mode Color --depth 8 --resolution 75", &expected));
        AcquireExpecting(expected);
        if (HasFatalFailure())
            return;
    }
}

} // namespace

namespace {

class TwainSaneAcquireAgainTest : public TwainTest {
protected:
    TwainSaneAcquireAgainTest() : TwainTest({}) {}
};

// While the scanner's dialog is up, Acquire from the menu or the side panel
// again must not take the open session apart: the dialog still scans and
// closes.
TEST_F(TwainSaneAcquireAgainTest, AcquireWhileTheDialogIsUpLeavesTheSessionWorking)
{
    SaneTestConfig sane({{"test-picture", "\"Color pattern\""}, {"mode", "Color"}});
    if (!SaneTestConfig::LibraryPresent())
        GTEST_SKIP() << "libsane is not installed";
    vl::platform::twain::SetSourceProvidersForTests(nullptr);
    ASSERT_EQ(CheckTwainInstalled(), 1);
    SetOptions(0, 1, 0);
    ASSERT_EQ(RunTwainAcquire(0, nullptr), 1);
    Pump();
    ASSERT_EQ(IsTwainSourceEnabled(), 1);
    HWND dialog = vl::platform::twain::SourceDialogWindow();
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(RunTwainAcquire(0, nullptr), 0);
    EXPECT_EQ(RunTwainAcquire(0, "frontend-tester"), 0);
    Pump();
    EXPECT_TRUE(TwainReports().empty());
    EXPECT_EQ(IsTwainSourceEnabled(), 1);
    EXPECT_EQ(vl::platform::twain::SourceDialogWindow(), dialog);

    SendMessage(GetDlgItem(dialog, vl::platform::twain::kSourceScanButton), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(services.images.size(), 1u);
    SendMessage(GetDlgItem(dialog, vl::platform::twain::kSourceCloseButton), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(IsTwainSourceEnabled(), 0);
    EXPECT_EQ(IsTwainManagerOpen(), 0);
    EXPECT_EQ(vl::platform::twain::SourceDialogWindow(), nullptr);
}

} // namespace

namespace {

class TwainSaneModesTest : public TwainSaneAcquireTest {};

// scanimage's PNM bytes as the channels of the delivered image: a bilevel
// P4 row (1 is black) as 0 or 255 a pixel, 16-bit samples (big-endian in
// the PNM) as their high byte, 8-bit samples as they are.
std::vector<uint8_t> PnmAsDelivered(const ScanimagePnm& pnm, int depth, int channels)
{
    std::vector<uint8_t> out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(pnm.data.data());
    if (depth == 1) {
        const size_t rowBytes = (static_cast<size_t>(pnm.width) + 7) / 8;
        for (int y = 0; y < pnm.height; ++y)
            for (int x = 0; x < pnm.width; ++x) {
                const uint8_t byte = bytes[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) / 8];
                out.push_back(((byte >> (7 - x % 8)) & 1) != 0 ? 0 : 255);
            }
        return out;
    }
    const size_t samples = static_cast<size_t>(pnm.width) * static_cast<size_t>(pnm.height) * channels;
    for (size_t k = 0; k < samples && k * (depth / 8) < pnm.data.size(); ++k)
        out.push_back(bytes[k * (depth / 8)]);
    return out;
}

// Every mode and depth SANE's test device scans, and pictures of one pixel
// and of one very wide row: the new picture holds what scanimage gives,
// 16-bit samples as 8-bit ones.
TEST_F(TwainSaneModesTest, EveryModeAndDepthGivesScanimagesPicture)
{
    struct Case {
        const char* mode;
        const char* depth;
        const char* right;
        const char* bottom;
        int16_t type;
        int16_t imageDepth;
    };
    const Case cases[] = {
        {"Gray", "8", "80.0", "100.0", kImageTypeGrey, 8},
        {"Gray", "1", "80.0", "100.0", kImageTypeBitmap, 1},
        {"Gray", "16", "80.0", "100.0", kImageTypeGrey, 8},
        {"Color", "8", "80.0", "100.0", kImageTypeRgb, 24},
        {"Color", "16", "80.0", "100.0", kImageTypeRgb, 24},
        {"Gray", "1", "0.4", "0.4", kImageTypeBitmap, 1},
        {"Gray", "16", "0.4", "0.4", kImageTypeGrey, 8},
        {"Color", "16", "200.0", "1.0", kImageTypeRgb, 24},
    };
    if (const std::string missing = ScanimageComparisonMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    for (const Case& c : cases) {
        const std::string args = std::string("--mode ") + c.mode + " --depth " + c.depth + " --resolution 75 -x " +
                                 c.right + " -y " + c.bottom;
        SCOPED_TRACE(args);
        SaneTestConfig sane({{"test-picture", "\"Color pattern\""}, {"mode", c.mode}, {"depth", c.depth},
                             {"resolution", "75.0"}, {"br_x", c.right}, {"br_y", c.bottom}});
        ScanimagePnm expected;
        ASSERT_TRUE(ScanimagePicture(args, &expected));
        const DeliveredImage* acquired = AcquireOne();
        ASSERT_NE(acquired, nullptr);
        const DeliveredImage& image = *acquired;
        EXPECT_EQ(image.type, c.type);
        EXPECT_EQ(image.depth, c.imageDepth);
        EXPECT_EQ(image.width, expected.width);
        EXPECT_EQ(image.height, expected.height);
        EXPECT_EQ(image.changed, 1);
        const int channels = c.type == kImageTypeRgb ? 3 : 1;
        EXPECT_EQ(image.pixels, PnmAsDelivered(expected, std::atoi(c.depth), channels));
    }
}

} // namespace
