// The histogram base of the table adjustments (counts checked against
// Pillow, the composite that follows the channel tables, the automatic
// range, the scale of the chart), the levels curve and dialog 287 driven
// headless on the program's own template, automatic contrast on the real
// tiled memory, and the background analysis of the automatic fixes.
#include "operations/adjustments/LevelsOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "formats/testsupport/CodecTestSupport.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imaging/image/ImagePlanes.h"
#include "model/ImagingAppServices.h"
#include "model/UndoStore.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "operations/adjustments/AutoContrastOperation.h"
#include "operations/adjustments/AutoFixAnalysis.h"
#include "operations/adjustments/HistogramCommand.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DialogKit.h"
#include "services/SliderItems.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

using vl::test::CodecBytes;
using Table = std::array<uint8_t, 256>;

// Arguments come in the order of a LevelsRecord: black, mid, white, output black, output white.
// The dialog tests use it as their reference, so they check which records were applied and in what
// order, while the curve itself is pinned down in LevelsCurveTest.
Table Curve(int inLow, int mid, int inHigh, int outLow, int outHigh)
{
    Table t{};
    LevelsOperation::BuildLevelsCurve(t.data(), inLow, mid, inHigh, outLow, outHigh);
    return t;
}

Table Identity()
{
    Table t{};
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return t;
}

// The services the adjustments ask for the histogram command.
class HistogramServices : public ImagingAppServices {
public:
    // Answers for one id only. The pointer leads to the member below, so it is good only as long
    // as this services object lives.
    ImageOperation* FindCommandObject(int32_t id, int* second) override
    {
        if (second != nullptr)
            *second = 0;
        return id == 32902 ? &histogram : nullptr;
    }
    HistogramCommand histogram;
};

// A linear congruential generator: the same seed gives the same bytes in each run, and the
// unsigned arithmetic is meant to wrap. The top byte of the state is taken because the low bits of
// such a generator repeat after short cycles.
CodecBytes LevelsNoise(size_t count, unsigned seed)
{
    CodecBytes bytes(count);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

// Adds a dialog host, the histogram services and scripted dialog answers to the codec engine
// fixture. The engine comes up first and goes down last. Tests either drive the histogram base by
// hand with BeginPreview, CollectHistograms and EndPreview, or call RunOnPlane and let a queued
// turn work the dialog.
class LevelsTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        host_ = std::make_unique<vl::test::ProgramDialogHost>(600, 400);
        ASSERT_NE(host_->Resources(), nullptr);
        services_ = std::make_unique<HistogramServices>();
        // RunOnPlane does not return while its dialog is open, so the test's steps run from here,
        // inside that call. The turn has to be queued before RunOnPlane.
        ui_.SetResponder([this](HWND modal) {
            turns_.AnswerNext(modal);
            return true;
        });
    }
    void TearDown() override
    {
        // Both must be empty: a failure of the driver, or a turn whose dialog did not open, fails
        // the test even when its own checks passed.
        EXPECT_TRUE(ui_.Failures().empty());
        EXPECT_TRUE(turns_.Empty());
        services_.reset();
        host_.reset();
        CodecEngineTest::TearDown();
    }

    static vl::test::TestImage Image(int depth, int type, int w, int h, const CodecBytes& pixels)
    {
        vl::test::TestImage image(vl::test::MakeImageWithPixels(depth, type, w, h, pixels));
        // The selection is set to the whole plane, right and bottom excluded. A test that wants
        // less narrows it afterwards or writes the mask.
        image->planes[0].selection = ShortRect(0, 0, static_cast<int16_t>(w), static_cast<int16_t>(h));
        return image;
    }
    // Writes one value into the selection mask over a rectangle; 0 takes those pixels out of the
    // selection. The selection rectangle of the plane is not touched.
    static void SetMask(const ImageDescriptorRecord& image, const ShortRect& rect, uint8_t value)
    {
        const int w = rect.right - rect.left, h = rect.bottom - rect.top;
        std::vector<uint8_t> bytes(static_cast<size_t>(w) * h, value);
        // The write that follows names no plane: it goes to the one selected here, so the mask
        // must be selected first.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image.planes[0])), 0);
        ASSERT_GE(TmmPutPlaneRect(bytes.data(), rect.top, rect.left, h, w), 0);
    }
    static CodecBytes Pixels(const ImageDescriptorRecord& image) { return vl::test::PlanePixels(image.planes[0]); }

    // Drags a thumb of a kit-drawn slider of the dialog from one level to
    // another (one pixel per level).
    static void DragThumb(vl::platform::test::UiDriver& ui, HWND dialog, int16_t slider, int from, int to)
    {
        // Level 0 lies kSliderTrackInset pixels inside the slider item, and each level is one
        // pixel further. `from` has to be the level where the thumb stands now. For 0 to 30 the
        // mouse goes down at left, passes left + 15 and is released at left + 30.
        const WindowRef ref = FindDialogByWindow(dialog);
        ShortRect rect;
        ASSERT_NE(GetDialogItemRect(ref, slider, &rect), 0);
        const int left = rect.left + kSliderTrackInset;
        const int y = (rect.top + rect.bottom) / 2;
        ui.MouseDown(dialog, left + from, y);
        // Pumped after each mouse step so that the dialog handles the press before the first move
        // and the moves before the release.
        ui.PumpUntilIdle();
        ui.MoveMouse(dialog, left + (from + to) / 2, y);
        ui.PumpUntilIdle();
        ui.MoveMouse(dialog, left + to, y);
        ui.PumpUntilIdle();
        ui.MouseUp(dialog, left + to, y);
        ui.PumpUntilIdle();
    }
    static void ChooseChannel(HWND dialog, int index)
    {
        HWND combo = GetDlgItem(dialog, kLevelsChannelItem);
        // CB_SETCURSEL changes the choice without telling the parent, so the notice that a user's
        // choice would cause is sent separately.
        SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kLevelsChannelItem, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }
    static void Press(HWND dialog, int id)
    {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }

    vl::platform::test::UiDriver ui_;
    vl::test::DialogTurns turns_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    std::unique_ptr<HistogramServices> services_;
};

// ---- The histogram base ---------------------------------------------------------------

TEST_F(LevelsTest, ChannelCountsOfASelectionMatchPillowsHistogram)
{
    // The expected counts come from Pillow, so without it there is nothing to compare with and the
    // test is skipped instead of failed.
    if (!vl::test::HavePillow())
        GTEST_SKIP() << "Pillow is missing (scripts/deps.sh installs it)";
    const int w = 150, h = 90; // more than one tile each way
    const CodecBytes rgb = LevelsNoise(static_cast<size_t>(w) * h * 3, 7);
    vl::test::TestImage image = Image(24, 3, w, h, rgb);
    // Starts off the corner and ends short of the far edges: 135 x 77 = 10395 pixels. Counting the
    // whole image, or mixing up left and top, would give other counts.
    const ShortRect selection(5, 4, 140, 81);
    image->planes[0].selection = selection;

    LevelsOperation levels;
    levels.destImage = image.get();
    ASSERT_EQ(levels.BeginPreview(kTableKindRgb), 0);
    ASSERT_EQ(levels.CollectHistograms(3), 0);

    const std::string raw = Path("pixels.rgb");
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before Python opens it.
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()),
                                               static_cast<std::streamsize>(rgb.size()));
    std::string output;
    // The size and the crop box repeat w, h and `selection` as literals and have to be changed
    // together with them. The script prints 768 counts: 256 for red, then green, then blue.
    ASSERT_TRUE(vl::test::RunPillow("import sys\nfrom PIL import Image\n"
                                    "data = open(sys.argv[1], 'rb').read()\n"
                                    "im = Image.frombytes('RGB', (150, 90), data).crop((5, 4, 140, 81))\n"
                                    "print(' '.join(str(c) for c in im.histogram()))\n",
                                    {raw}, &output));
    std::istringstream counts(output);
    // Channel outside and level inside, matching the order in which Pillow prints the counts.
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            uint32_t theirs = 0;
            ASSERT_TRUE(counts >> theirs);
            ASSERT_EQ(levels.channelHistograms[c][i], theirs) << "channel " << c + 1 << " level " << i;
        }
    }
    // With identity tables the composite is the rounded mean of the three.
    for (int i = 0; i < 256; ++i) {
        // Adding 1 before dividing by 3 rounds to the nearest whole: a sum of 4 gives 5 / 3 = 1, a
        // sum of 5 gives 6 / 3 = 2.
        const uint32_t sum =
            levels.channelHistograms[0][i] + levels.channelHistograms[1][i] + levels.channelHistograms[2][i];
        ASSERT_EQ(levels.compositeHistogram[i], (sum + 1) / 3) << i;
    }
    levels.EndPreview(true);
}

// Collecting with 3 keeps a histogram per channel and derives the composite from them through the
// channel tables. Collecting with 1 leaves a composite that was counted directly, and selecting
// channel 0 must then not replace it.
TEST_F(LevelsTest, TheCompositeFollowsTheChannelTablesAndModeOneKeepsWhatWasCollected)
{
    const CodecBytes rgb = LevelsNoise(40 * 30 * 3, 3);
    vl::test::TestImage image = Image(24, 3, 40, 30, rgb);
    LevelsOperation levels;
    levels.destImage = image.get();
    ASSERT_EQ(levels.BeginPreview(kTableKindRgb), 0);
    ASSERT_EQ(levels.CollectHistograms(3), 0);
    // Red turned over: its counts land on the mirrored levels.
    for (int i = 0; i < 256; ++i)
        levels.channelTables[0][i] = static_cast<uint8_t>(255 - i);
    // The composite is read after a round trip through channel 2 back to channel 0, so that it is
    // selected anew with the changed red table in place.
    levels.SelectHistogramChannel(2);
    levels.SelectHistogramChannel(0);
    // Both sides are addresses: the current histogram has to be the composite itself and not just
    // hold equal counts.
    EXPECT_EQ(levels.currentHistogram, levels.compositeHistogram);
    for (int i = 0; i < 256; ++i) {
        // Level i receives the red pixels that stood on 255 - i; level 55, for example, takes
        // red's count of level 200. Green and blue still have identity tables and stay in place.
        const uint32_t sum =
            levels.channelHistograms[0][255 - i] + levels.channelHistograms[1][i] + levels.channelHistograms[2][i];
        ASSERT_EQ(levels.compositeHistogram[i], (sum + 1) / 3) << i;
    }

    // Mode 1: the collector's composite (the luminance) stays as it is.
    ASSERT_EQ(levels.CollectHistograms(1), 0);
    std::array<uint32_t, 256> luminance{};
    // The weights add up to 77 + 150 + 29 = 256, so the shift by 8 keeps the result within 0..255.
    // A pixel of 200, 50, 120 gives 26380 >> 8 = 103.
    for (size_t p = 0; p + 2 < rgb.size(); p += 3)
        ++luminance[static_cast<size_t>((77 * rgb[p] + 150 * rgb[p + 1] + 29 * rgb[p + 2]) >> 8)];
    levels.SelectHistogramChannel(0);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(levels.compositeHistogram[i], luminance[static_cast<size_t>(i)]) << i;
    levels.EndPreview(true);
}

// The end count is shared: a channel's low point depends on the black pixels of red, not only on
// its own. A picture of 100 pixels keeps the sums small enough to follow by hand.
TEST_F(LevelsTest, TheAutomaticRangeFollowsTheLargestEndCountOfAllChannels)
{
    // 100 pixels: red black for 60 of them, green 50..149, blue all 100.
    CodecBytes rgb(300);
    for (int p = 0; p < 100; ++p) {
        rgb[static_cast<size_t>(p) * 3] = static_cast<uint8_t>(p < 60 ? 0 : 200);
        rgb[static_cast<size_t>(p) * 3 + 1] = static_cast<uint8_t>(50 + p);
        rgb[static_cast<size_t>(p) * 3 + 2] = 100;
    }
    vl::test::TestImage image = Image(24, 3, 10, 10, rgb);
    LevelsOperation levels;
    levels.destImage = image.get();
    ASSERT_EQ(levels.BeginPreview(kTableKindRgb), 0);
    ASSERT_EQ(levels.CollectHistograms(3), 0);
    struct Case {
        int16_t channel, low, high;
    };
    // The low point of each channel is where its running sum passes the 60
    // black pixels of red.
    const Case cases[] = {{1, 0, 255}, {2, 109, 255}, {3, 100, 255}, {0, 0, 255}, {4, 0, 255}};
    // Red has its 60 pixels on level 0. Green has one pixel per level from 50, so the sum reaches
    // 60 on level 50 + 59 = 109. Blue has all 100 pixels on level 100 and gets there in one go.
    for (const Case& c : cases) {
        // Set to -1, which is no level, so a result that was not written shows up.
        int16_t low = -1, high = -1;
        levels.FindAutoRange(c.channel, &low, &high);
        EXPECT_EQ(low, c.low) << c.channel;
        EXPECT_EQ(high, c.high) << c.channel;
    }
    levels.EndPreview(true);
}

// The selection rectangle still covers the whole image; only the mask is zero. The collection
// succeeds with no counts at all, and what follows has to cope with a sum of 0.
TEST_F(LevelsTest, AnEmptySelectionGivesTheFullRangeAndLeavesTheBars)
{
    vl::test::TestImage image = Image(8, 1, 8, 8, CodecBytes(64, 90));
    SetMask(*image, ShortRect(0, 0, 8, 8), 0);
    LevelsOperation levels;
    levels.destImage = image.get();
    ASSERT_EQ(levels.BeginPreview(kTableKindOne), 0);
    ASSERT_EQ(levels.CollectHistograms(1), 0);
    EXPECT_EQ(levels.SumHistogram(0, 255), 0u);
    int16_t low = -1, high = -1;
    levels.FindAutoRange(1, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
    // A recognisable pattern, since there is no count to scale the bars to. Redrawing must return
    // with the bars as they were.
    for (int i = 0; i < 256; ++i)
        levels.bars[i] = static_cast<uint8_t>(i / 2);
    levels.RedrawHistogram();
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(levels.bars[i], i / 2) << i;
    levels.EndPreview(true);
}

// Scaling a chart to its largest count would flatten the rest whenever a few levels stand far
// above the others. The robust peak therefore takes a lower rank when more levels are in use,
// while the plain maximum is checked beside it.
TEST(HistogramPeakTest, TheRobustPeakPassesOverUpToTenSpikes)
{
    struct Case {
        const char* what;
        int used;       // levels 0..used-1 hold counts 1000 + level
        uint32_t peak;
    };
    // The ranks fit used / 25, held between 1 and 10: 24 levels give the largest, 1000 + 23; 50
    // give rank 2, 1048; 250 give rank 10, 1249 - 9 = 1240. With 256 levels the rank is still 10,
    // 1255 - 9 = 1246.
    const Case cases[] = {
        {"one level", 1, 1000},
        {"24 levels: the largest", 24, 1023},
        {"50 levels: the second largest", 50, 1048},
        {"250 levels: the tenth largest", 250, 1240},
        {"256 levels: still the tenth", 256, 1246},
    };
    for (const Case& c : cases) {
        uint32_t counts[256] = {};
        for (int i = 0; i < c.used; ++i)
            counts[i] = 1000u + static_cast<uint32_t>(i);
        EXPECT_EQ(HistogramRemapOperation::RobustHistogramPeak(counts, 0, 255), c.peak) << c.what;
        // Counts rise with the level, so the largest is on level used - 1: 1000 + used - 1.
        EXPECT_EQ(HistogramRemapOperation::HistogramMaximum(counts, 0, 255), 999u + c.used) << c.what;
    }
    // Equal counts take a place each.
    uint32_t equal[256] = {};
    // Three levels hold 500 and 97 hold 7, so 100 levels are in use and the rank is 4.
    for (int i = 0; i < 100; ++i)
        equal[i] = i < 3 ? 500 : 7;
    // 100 used levels: the fourth largest, here the first 7.
    EXPECT_EQ(HistogramRemapOperation::RobustHistogramPeak(equal, 0, 255), 7u);
    // Level 3 was already in use, so the rank stays 4. Now four equal counts fill the first four
    // places and the fourth of them is 500.
    equal[3] = 500;
    EXPECT_EQ(HistogramRemapOperation::RobustHistogramPeak(equal, 0, 255), 500u);
}

// ---- The levels curve ---------------------------------------------------------------

TEST(LevelsCurveTest, CurvesOfRecords)
{
    // Points as entered; the curve moves an end point onto a mid point
    // outside them.
    // The record a dialog starts from changes nothing.
    EXPECT_EQ(Curve(0, 128, 255, 0, 255), Identity());
    // Any other record keeps the halved mid output.
    const Table nearly = Curve(0, 128, 254, 0, 255);
    EXPECT_EQ(nearly[0], 0);
    // The mid output is (0 + 255) / 2 = 127 in whole numbers, one less than the identity has at
    // 128. Moving white by a single level is thus enough to leave the exact identity.
    EXPECT_EQ(nearly[128], 127);
    EXPECT_EQ(nearly[254], 255);

    // Mid below black: black moves to the mid point.
    EXPECT_EQ(Curve(100, 60, 200, 0, 255), Curve(60, 60, 200, 0, 255));
    // Mid above white: white moves to it.
    EXPECT_EQ(Curve(10, 240, 200, 0, 255), Curve(10, 240, 240, 0, 255));

    // All three at v: a step from outLow to outHigh at v.
    const Table step = Curve(90, 90, 90, 20, 230);
    // The step belongs to the upper side: 89 still gives 20, 90 itself already gives 230.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(step[static_cast<size_t>(i)], i < 90 ? 20 : 230) << i;

    // Black 50, white 150, output 10..250: flat ends, rising between.
    const Table t = Curve(50, 100, 150, 10, 250);
    for (int i = 0; i <= 50; ++i)
        ASSERT_EQ(t[static_cast<size_t>(i)], 10) << i;
    for (int i = 150; i < 256; ++i)
        ASSERT_EQ(t[static_cast<size_t>(i)], 250) << i;
    // The mid point is mapped to the middle of the output range: (10 + 250) / 2 = 130.
    EXPECT_EQ(t[100], 130);
    for (int i = 51; i <= 150; ++i)
        ASSERT_GE(t[static_cast<size_t>(i)], t[static_cast<size_t>(i - 1)]) << i;
    // Halfway between black and mid lies (10 + 130) / 2 = 70, halfway between mid and white (130 +
    // 250) / 2 = 190. One level is allowed for rounding.
    EXPECT_NEAR(t[75], 70, 1);
    EXPECT_NEAR(t[125], 190, 1);
}

// The ratio is kept in hundredths, and the figures fit 100 x (mid - low) / (high + 1 - mid), cut
// to a whole number. For 0, 128, 255 that is 12800 / 128 = 100, for 0, 64, 255 it is 6400 / 192 =
// 33, and for 20, 200, 210 it is 18000 / 11 = 1636.
TEST(LevelsCurveTest, TheMidToneRatioAndItsInverse)
{
    struct Case {
        LevelsRecord record;
        int32_t ratio;
    };
    const Case cases[] = {
        {{0, 128, 255, 0, 255}, 100},
        {{0, 64, 255, 0, 255}, 33},
        {{20, 200, 210, 0, 255}, 1636},
        {{0, 0, 255, 0, 255}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LevelsMidRatio(c.record), c.ratio) << c.record.mid;
    const LevelsRecord plain{};
    // The inverse fits (ratio x (high + 1) + low x 100) / (ratio + 100): a ratio of 300 gives
    // 76800 / 400 = 192, and 25500 gives 255, the white point itself.
    EXPECT_EQ(LevelsMidFromRatio(plain, 100), 128);
    EXPECT_EQ(LevelsMidFromRatio(plain, 0), 0);
    EXPECT_EQ(LevelsMidFromRatio(plain, 300), 192);
    EXPECT_EQ(LevelsMidFromRatio(plain, 25500), 255);
}

// ---- Dialog 287 -----------------------------------------------------------------------

TEST_F(LevelsTest, TheDialogAppliesTheFoldedTablesOnOkAndNothingOnCancel)
{
    const int w = 40, h = 30;
    const CodecBytes rgb = LevelsNoise(static_cast<size_t>(w) * h * 3, 11);
    // Both rounds make the same changes in the dialog and differ only in the last button, so any
    // difference in the pixels comes from OK or Cancel.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        vl::test::TestImage image = Image(24, 3, w, h, rgb);
        // Filled from inside the dialog and checked after it has closed. The turn holds them by
        // reference, which works because RunOnPlane below returns only after the turn is done.
        std::vector<LevelsRecord> seen;
        std::string channelText;
        bool ratioShown = false;
        turns_.Push([&](HWND dialog) {
            const WindowRef ref = FindDialogByWindow(dialog);
            EXPECT_EQ(*static_cast<const int32_t*>(GetDialogItemValue(ref, kLevelsRatioItem)), 100);
            // Composite: black point to 30.
            DragThumb(ui_, dialog, kLevelsInputSlider, 0, 30);
            // Red: white point to 200, output white typed as 220.
            ChooseChannel(dialog, 1);
            EXPECT_EQ(GetOpenLevelsChannel(), 1);
            DragThumb(ui_, dialog, kLevelsInputSlider, 255, 200);
            SetWindowText(GetDlgItem(dialog, kLevelsOutHighItem), "220");
            ui_.PumpUntilIdle();
            // Back to the composite: its controls show its record again.
            ChooseChannel(dialog, 0);
            char text[16] = "";
            GetDlgItemText(dialog, kLevelsInLowItem, text, sizeof text);
            channelText = text;
            // Moving black to 30 leaves the mid point at 128, so the shown ratio drops from 100 to
            // 9800 / 128 = 76.
            ratioShown = *static_cast<const int32_t*>(GetDialogItemValue(ref, kLevelsRatioItem)) ==
                         LevelsMidRatio(LevelsRecord{30, 128, 255, 0, 255});
            // Copied while the dialog is open; with no dialog open GetOpenLevelsRecords can return
            // null. Record 0 is the composite, and red, green and blue follow as 1 to 3.
            const LevelsRecord* records = GetOpenLevelsRecords();
            seen.assign(records, records + 5);
            Press(dialog, ok ? IDOK : IDCANCEL);
        });
        LevelsOperation levels;
        levels.destImage = image.get();
        const int16_t status = levels.RunOnPlane(&image->planes[0], nullptr);
        // OK answers 0 and Cancel 1, both as the return value and in OperationDialogResult.
        EXPECT_EQ(status, ok ? 0 : 1);
        EXPECT_EQ(OperationDialogResult, ok ? 0 : 1);
        ASSERT_EQ(seen.size(), 5u);
        EXPECT_EQ(seen[0].inLow, 30);
        EXPECT_EQ(seen[0].inHigh, 255);
        EXPECT_EQ(seen[0].mid, 128);
        EXPECT_EQ(seen[0].outLow, 0);
        EXPECT_EQ(seen[0].outHigh, 255);
        // Red's record has only the two values that were changed while red was chosen. The
        // composite above kept its white at 255, so the changes did not leak from one record into
        // the other.
        EXPECT_EQ(seen[1].inLow, 0);
        EXPECT_EQ(seen[1].mid, 128);
        EXPECT_EQ(seen[1].outLow, 0);
        EXPECT_EQ(seen[1].inHigh, 200);
        EXPECT_EQ(seen[1].outHigh, 220);
        EXPECT_EQ(seen[2].inLow, 0);
        EXPECT_EQ(channelText, "30");
        EXPECT_TRUE(ratioShown);

        const CodecBytes after = Pixels(*image);
        if (!ok) {
            EXPECT_EQ(after, rgb);
            // A cancelled run must not leave tables behind in the operation either.
            EXPECT_EQ(levels.tables, nullptr);
            continue;
        }
        const Table master = Curve(30, 128, 255, 0, 255);
        const Table red = Curve(0, 128, 200, 0, 220);
        // Untouched channel records leave the composite curve as it is.
        for (size_t p = 0; p < rgb.size(); ++p) {
            const uint8_t v = rgb[p];
            // The channel table comes first and the composite is applied to its result. A red
            // value of 200 becomes 220 in red's table and then master[220]; in the other order it
            // would be red[master[200]], another number. Green and blue go through the master
            // table alone.
            const uint8_t expected = p % 3 == 0 ? master[red[v]] : master[v];
            ASSERT_EQ(after[p], expected) << p;
        }
        // The next run asks again.
        EXPECT_NE(levels.flags & kOperationShowDialogNow, 0);
    }
}

TEST_F(LevelsTest, AutomaticLevelsLeaveAChannelWhosePointsMeetAsItIs)
{
    // A channel whose black point would land on or above its white point
    // has no range to stretch: a step there would turn the whole channel
    // on (a picture without green came out solid green) or off.
    struct Case {
        const char* what;
        int w, h;
        // Gets the column only, so all rows of a picture are alike and the counts per level are
        // multiples of the height.
        std::function<void(int x, uint8_t* rgb)> pixel;
        // The ranges of red, green and blue after the automatic levels.
        int16_t ranges[3][2];
    };
    const Case cases[] = {
        {"red to blue, no green", 256, 4,
         [](int x, uint8_t* p) {
             p[0] = static_cast<uint8_t>(255 - x);
             p[1] = 0;
             p[2] = static_cast<uint8_t>(x);
         },
         {{0, 255}, {0, 255}, {0, 255}}},
        {"one colour", 50, 50,
         [](int, uint8_t* p) {
             p[0] = 200;
             p[1] = 100;
             p[2] = 50;
         },
         {{0, 255}, {0, 255}, {0, 255}}},
        // Points that stay apart are taken as found.
        {"grey 40..199", 160, 20,
         [](int x, uint8_t* p) { p[0] = p[1] = p[2] = static_cast<uint8_t>(40 + x); },
         {{40, 199}, {40, 199}, {40, 199}}},
    };
    // Each picture is built, then the dialog is opened, Auto and OK are pressed, and the records
    // are read between the two. The pixels are checked against curves made from the expected
    // ranges, not from the records seen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodecBytes rgb(static_cast<size_t>(c.w) * c.h * 3);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                c.pixel(x, &rgb[(static_cast<size_t>(y) * c.w + x) * 3]);
        vl::test::TestImage image = Image(24, 3, c.w, c.h, rgb);
        std::vector<LevelsRecord> seen;
        turns_.Push([&](HWND dialog) {
            Press(dialog, kLevelsAutoItem);
            const LevelsRecord* records = GetOpenLevelsRecords();
            seen.assign(records, records + 5);
            Press(dialog, IDOK);
        });
        LevelsOperation levels;
        levels.destImage = image.get();
        EXPECT_EQ(levels.RunOnPlane(&image->planes[0], nullptr), 0);
        ASSERT_EQ(seen.size(), 5u);
        Table curves[3];
        for (int k = 0; k < 3; ++k) {
            const int16_t low = c.ranges[k][0], high = c.ranges[k][1];
            EXPECT_EQ(seen[k + 1].inLow, low) << k;
            EXPECT_EQ(seen[k + 1].inHigh, high) << k;
            // The automatic levels put the mid point halfway, in whole numbers: 127 for 0..255 and
            // 119 for 40..199.
            curves[k] = Curve(low, (low + high) / 2, high, 0, 255);
        }
        // With a mid point of 127 instead of 128 this is not the record that counts as unchanged,
        // so the composite curve has to be part of the expected pixels even where the range is
        // full.
        const Table master = Curve(0, 127, 255, 0, 255);
        const CodecBytes after = Pixels(*image);
        ASSERT_EQ(after.size(), rgb.size());
        size_t wrong = 0;
        // Stops at the first byte that differs, so a failure reports its position. Reaching the
        // end means that all bytes agree; the bound is tested first so that nothing is read past
        // it.
        while (wrong < rgb.size() && after[wrong] == master[curves[wrong % 3][rgb[wrong]]])
            ++wrong;
        EXPECT_EQ(wrong, rgb.size()) << "first wrong byte";
    }
}

// With one channel there is nothing to choose, so the channel box is disabled and the automatic
// levels may write only record 0. The other four must equal a default record.
TEST_F(LevelsTest, AutomaticLevelsOnGreyChangeOnlyTheCompositeRecord)
{
    CodecBytes grey(100);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(60 + i); // 60..159
    vl::test::TestImage image = Image(8, 1, 10, 10, grey);
    std::vector<LevelsRecord> seen;
    // Starts as true, so the check below fails if the turn did not run.
    bool comboEnabled = true;
    turns_.Push([&](HWND dialog) {
        comboEnabled = IsWindowEnabled(GetDlgItem(dialog, kLevelsChannelItem)) != FALSE;
        // Something to undo first: the automatic levels replace it.
        DragThumb(ui_, dialog, kLevelsOutputSlider, 0, 40);
        Press(dialog, kLevelsAutoItem);
        const LevelsRecord* records = GetOpenLevelsRecords();
        seen.assign(records, records + 5);
        Press(dialog, IDOK);
    });
    LevelsOperation levels;
    levels.destImage = image.get();
    EXPECT_EQ(levels.RunOnPlane(&image->planes[0], nullptr), 0);
    EXPECT_FALSE(comboEnabled);
    ASSERT_EQ(seen.size(), 5u);
    // Output black is 0 again although it was dragged to 40. The mid point moved from 128 to 127,
    // the middle that the automatic levels compute for 0..255.
    const LevelsRecord expected[5] = {{0, 127, 255, 0, 255}, {}, {}, {}, {}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].inLow, expected[i].inLow) << i;
        EXPECT_EQ(seen[i].mid, expected[i].mid) << i;
        EXPECT_EQ(seen[i].inHigh, expected[i].inHigh) << i;
        EXPECT_EQ(seen[i].outLow, expected[i].outLow) << i;
        EXPECT_EQ(seen[i].outHigh, expected[i].outHigh) << i;
    }
    const Table t = Curve(0, 127, 255, 0, 255);
    const CodecBytes after = Pixels(*image);
    for (size_t i = 0; i < grey.size(); ++i)
        ASSERT_EQ(after[i], t[grey[i]]) << i;
}

namespace {

// Which of the watched chart columns of dialog 287 are drawn black near
// the chart's foot. (Colour charts scale to the tallest channel: the
// composite's averaged columns stand a third as high as a channel's.)
std::vector<int> BlackColumns(HWND dialog, const std::vector<int>& watched)
{
    const WindowRef ref = FindDialogByWindow(dialog);
    ShortRect chart;
    // A fatal assertion is not possible in a function that returns a value, so a missing chart
    // item is only reported here.
    EXPECT_NE(GetDialogItemRect(ref, kLevelsChartItem, &chart), 0);
    HDC dc = GetDC(dialog);
    std::vector<int> black;
    // Level 0 is drawn one pixel inside the left edge of the chart. The colour is read from the
    // window itself, so the chart must have been painted before this is called.
    for (int level : watched)
        if (GetPixel(dc, chart.left + 1 + level, chart.top + 1 + 120) == RGB(0, 0, 0))
            black.push_back(level);
    // Each GetDC on the window needs its own ReleaseDC.
    ReleaseDC(dialog, dc);
    return black;
}

} // namespace

TEST_F(LevelsTest, TheChartShowsTheChosenChannelAndTheCompositeFollowsTheTables)
{
    // Red 200, green 50, blue 120 everywhere.
    CodecBytes rgb(30 * 20 * 3);
    // One colour throughout gives each channel a single column with all 600 pixels. The chart then
    // shows at a glance which channels it was built from.
    for (size_t p = 0; p < rgb.size(); p += 3) {
        rgb[p] = 200;
        rgb[p + 1] = 50;
        rgb[p + 2] = 120;
    }
    vl::test::TestImage image = Image(24, 3, 30, 20, rgb);
    // The three levels of the colour and both ends. Level 255 is empty at first and is where red
    // must turn up later.
    const std::vector<int> watched = {0, 50, 120, 200, 255};
    std::vector<std::vector<int>> seen;
    turns_.Push([&](HWND dialog) {
        // Lets the dialog paint itself before the first look at its pixels.
        ui_.PumpUntilIdle();
        seen.push_back(BlackColumns(dialog, watched));
        ChooseChannel(dialog, 1);
        seen.push_back(BlackColumns(dialog, watched));
        // Red's white point on 200: red lands on 255 in the composite.
        DragThumb(ui_, dialog, kLevelsInputSlider, 255, 200);
        ChooseChannel(dialog, 0);
        seen.push_back(BlackColumns(dialog, watched));
        Press(dialog, IDCANCEL);
    });
    LevelsOperation levels;
    levels.destImage = image.get();
    EXPECT_EQ(levels.RunOnPlane(&image->planes[0], nullptr), 1);
    // In turn: the composite with one column per channel, red alone, and the composite again after
    // red's white point went to 200. Red's table now sends 200 to 255, so that column moves while
    // 50 and 120 stay.
    const std::vector<std::vector<int>> expected = {{50, 120, 200}, {200}, {50, 120, 255}};
    EXPECT_EQ(seen, expected);
    // Cancel drops the changed red table, so the picture keeps its colour although the chart had
    // already followed the change.
    EXPECT_EQ(Pixels(*image), rgb);
}

TEST_F(LevelsTest, TypedValuesMoveTheThumbsAndTheRatioSetsTheMidPoint)
{
    vl::test::TestImage image = Image(8, 1, 8, 8, LevelsNoise(64, 4));
    std::string ratioText;
    LevelsRecord typed;
    int16_t midThumb = 0, blackThumb = 0;
    turns_.Push([&](HWND dialog) {
        const WindowRef ref = FindDialogByWindow(dialog);
        char text[16] = "";
        GetDlgItemText(dialog, kLevelsRatioItem, text, sizeof text);
        ratioText = text;
        // The black point is typed before the ratio because the mid point is computed from both. A
        // ratio of 3.00 with black still at 0 would give 76800 / 400 = 192 and not 202.
        SetWindowText(GetDlgItem(dialog, kLevelsInLowItem), "40");
        ui_.PumpUntilIdle();
        // Ratio 3: mid = (300 x 256 + 40 x 100) / 400.
        SetWindowText(GetDlgItem(dialog, kLevelsRatioItem), "3.00");
        ui_.PumpUntilIdle();
        typed = GetOpenLevelsRecords()[0];
        // Read from the sliders and not from the records, to show that typing moves the thumbs
        // too.
        midThumb = GetSliderValue(ref, kLevelsInputSlider, kSliderMiddleThumb);
        blackThumb = GetSliderValue(ref, kLevelsInputSlider, kSliderLowThumb);
        Press(dialog, IDCANCEL);
    });
    LevelsOperation levels;
    levels.destImage = image.get();
    EXPECT_EQ(levels.RunOnPlane(&image->planes[0], nullptr), 1);
    // The field shows hundredths with two decimals, so the starting ratio of 100 reads 1.00.
    EXPECT_EQ(ratioText, "1.00");
    EXPECT_EQ(typed.inLow, 40);
    EXPECT_EQ(typed.mid, 202);
    EXPECT_EQ(blackThumb, 40);
    EXPECT_EQ(midThumb, 202);
}

// A black point typed and typed back, or Reset after a change, leaves every
// record as the dialog opened: OK then changes no pixel, grey or colour.
TEST_F(LevelsTest, SettingsPutBackToTheStartChangeNoPixelOnOk)
{
    CodecBytes ramp(256 * 4 * 3);
    // Green and blue are shifted by 85 and 170 and wrap around at 256: green in column 200 is 285
    // - 256 = 29. Each channel thus runs through all 256 levels, and a table that differs from the
    // identity in one place changes a pixel.
    for (size_t p = 0; p < ramp.size(); ++p)
        ramp[p] = static_cast<uint8_t>((p / 3 % 256) + 85 * (p % 3));
    CodecBytes grey(256 * 4);
    for (size_t p = 0; p < grey.size(); ++p)
        grey[p] = static_cast<uint8_t>(p % 256);
    struct Case {
        int depth, type;
        const CodecBytes* pixels;
        bool reset;
    };
    // Typing back is tried on colour and on grey, Reset on colour.
    const Case cases[] = {{24, 3, &ramp, false}, {24, 3, &ramp, true}, {8, 1, &grey, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << (c.reset ? " reset" : " typed back"));
        vl::test::TestImage image = Image(c.depth, c.type, 256, 4, *c.pixels);
        turns_.Push([&](HWND dialog) {
            SetWindowText(GetDlgItem(dialog, kLevelsInLowItem), "10");
            ui_.PumpUntilIdle();
            SetWindowText(GetDlgItem(dialog, kLevelsOutHighItem), "200");
            ui_.PumpUntilIdle();
            if (c.reset) {
                Press(dialog, kLevelsResetItem);
            } else {
                SetWindowText(GetDlgItem(dialog, kLevelsInLowItem), "0");
                ui_.PumpUntilIdle();
                SetWindowText(GetDlgItem(dialog, kLevelsOutHighItem), "255");
                ui_.PumpUntilIdle();
            }
            // Black and output white are back at their start. The mid point must be too: only the
            // exact starting record gives the identity, as CurvesOfRecords shows with its white
            // point of 254.
            const LevelsRecord& composite = GetOpenLevelsRecords()[0];
            EXPECT_EQ(composite.inLow, 0);
            EXPECT_EQ(composite.outHigh, 255);
            Press(dialog, IDOK);
        });
        LevelsOperation levels;
        levels.destImage = image.get();
        EXPECT_EQ(levels.RunOnPlane(&image->planes[0], nullptr), 0);
        EXPECT_EQ(Pixels(*image), *c.pixels);
    }
}

// Uses up the dialog records so that the levels dialog cannot get one. The run must then end like
// a cancelled one, with status 1, no open records and the pixels unchanged. No turn is queued,
// because no dialog should appear.
TEST_F(LevelsTest, ADialogThatCannotBeShownCountsAsCancel)
{
    const CodecBytes rgb = LevelsNoise(16 * 3, 5);
    vl::test::TestImage image = Image(24, 3, 4, 4, rgb);
    // Every record of the dialog kit taken.
    std::vector<WindowRef> taken;
    for (WindowRef ref; (ref = OpenDialogRecord(0, 1, nullptr)) != kNoWindowRef;)
        taken.push_back(ref);
    LevelsOperation levels;
    levels.destImage = image.get();
    EXPECT_EQ(levels.RunOnPlane(&image->planes[0], nullptr), 1);
    EXPECT_EQ(OperationDialogResult, 1);
    EXPECT_EQ(GetOpenLevelsRecords(), nullptr);
    // The records are given back, otherwise later dialogs in this process would find none left.
    for (WindowRef ref : taken)
        CloseDialogRecord(ref);
    EXPECT_EQ(Pixels(*image), rgb);
}

// A parameter block stands in for the dialog: two bytes of kind and one table of 256. No turn is
// queued, so the test does not expect any dialog to open.
TEST_F(LevelsTest, WithABlockTheTableIsAppliedWithoutTheDialog)
{
    CodecBytes grey(64);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i * 4);
    vl::test::TestImage image = Image(8, 1, 8, 8, grey);
    std::array<uint8_t, 258> block{};
    const int16_t kind = kTableKindOne;
    std::memcpy(block.data(), &kind, sizeof kind);
    LevelsOperation::BuildLevelsCurve(block.data() + 2, 40, 100, 200, 0, 255);
    LevelsOperation levels;
    // Hands over a pointer into the test's own array, which stays alive until after the run and
    // then serves as the reference for the pixels.
    levels.SetParameters(block.data());
    EXPECT_EQ(levels.RunOnPlane(&image->planes[0], nullptr), 0);
    const CodecBytes after = Pixels(*image);
    for (size_t i = 0; i < grey.size(); ++i)
        ASSERT_EQ(after[i], block[2 + grey[i]]) << i;
    // The dialog is armed again for the next run.
    EXPECT_NE(levels.flags & kOperationShowDialogNow, 0);
}

// ---- Automatic contrast ------------------------------------------------------------------

TEST(AutoContrastTablesTest, ClipPointsAndStretches)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, uint32_t>> counts;
        int16_t low, high;
    };
    // A clip point is where the count from that end reaches 2.5 % of the total. Of 200 pixels that
    // is 5, just met by the 5 on level 10 and the 5 on level 200. Of 39 pixels it is less than
    // one, and the full range is kept.
    const Case cases[] = {
        {"one value", {{77, 200}}, 77, 77},
        {"spanning, ends full", {{0, 10}, {128, 180}, {255, 10}}, 0, 255},
        {"under 40 pixels", {{100, 20}, {150, 19}}, 0, 255},
        {"2.5 % from each end", {{10, 5}, {20, 190}, {200, 5}}, 10, 200},
        {"the low end lands on 255", {{255, 100}}, 0, 255},
    };
    for (const Case& c : cases) {
        // Cleared for each case, with the total added up alongside, since ClipPoints is handed
        // both.
        uint32_t counts[256] = {};
        int64_t total = 0;
        for (const auto& [level, n] : c.counts) {
            counts[level] += n;
            total += n;
        }
        int16_t low = -1, high = -1;
        AutoContrastOperation::ClipPoints(counts, total, &low, &high);
        EXPECT_EQ(low, c.low) << c.what;
        EXPECT_EQ(high, c.high) << c.what;
    }

    // One value: the clip points meet and there is nothing to stretch; a
    // step there would turn the value itself black.
    Table t = Identity();
    AutoContrastOperation::StretchTable(t.data(), 77, 77);
    EXPECT_EQ(t, Identity());
    t = Identity();
    AutoContrastOperation::StretchTable(t.data(), 0, 255);
    EXPECT_EQ(t, Identity());
    t = Identity();
    // 16384 is 256 x 64. Cut to a whole number, 16384 / 200 is 81, which puts level 220 at 81 x
    // 200 / 64 = 253. The jump to 255 comes one level later.
    AutoContrastOperation::StretchTable(t.data(), 20, 220);
    // The ramp climbs in 1/64 steps of 16384 / 200: its top falls just
    // short of white, the level above it is white.
    EXPECT_EQ(t[20], 0);
    EXPECT_GE(t[220], 250);
    EXPECT_EQ(t[221], 255);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[255], 255);
    // Level 120 is 100 above the low point: 81 x 100 / 64 = 126, within the allowed 2 of the ideal
    // 128.
    EXPECT_NEAR(t[120], 128, 2);
    for (int i = 1; i < 256; ++i)
        ASSERT_GE(t[static_cast<size_t>(i)], t[static_cast<size_t>(i - 1)]) << i;
}

// Two bytes of kind, then the red, green and blue tables of 256 bytes each: 2 + 768 = 770. With
// these tables a run that does not stretch anything leaves the pixels as they are.
std::array<uint8_t, 770> IdentityBlock()
{
    std::array<uint8_t, 770> block{};
    const int16_t kind = kTableKindRgb;
    std::memcpy(block.data(), &kind, sizeof kind);
    for (int c = 0; c < 3; ++c)
        FillIdentityRamp(block.data() + 2 + c * 256, 0, 255);
    return block;
}

// 200 pixels: red 10..109 twice each, green all 77, blue 0 for ten, 255 for
// ten and 10..189 between.
CodecBytes ContrastPixels()
{
    CodecBytes rgb(600);
    for (int p = 0; p < 200; ++p) {
        rgb[static_cast<size_t>(p) * 3] = static_cast<uint8_t>(10 + p % 100);
        rgb[static_cast<size_t>(p) * 3 + 1] = 77;
        // Ten pixels on each end are more than the 5 that 2.5 % of 200 pixels ask for, so blue's
        // clip points are already 0 and 255.
        rgb[static_cast<size_t>(p) * 3 + 2] = static_cast<uint8_t>(p < 10 ? 0 : (p >= 190 ? 255 : p));
    }
    return rgb;
}

// The block is both input and output: it goes in with identity tables and comes back with the
// stretched ones, and the pixels must have gone through exactly these. Each channel shows another
// outcome: stretched, met at one level, already full.
TEST_F(LevelsTest, AutomaticContrastStretchesEachChannelIntoTheCallersBlock)
{
    const CodecBytes rgb = ContrastPixels();
    vl::test::TestImage image = Image(24, 3, 20, 10, rgb);
    std::array<uint8_t, 770> block = IdentityBlock();
    AutoContrastOperation contrast;
    contrast.SetParameters(block.data());
    contrast.destImage = image.get();
    EXPECT_EQ(contrast.RunOnPlane(&image->planes[0], nullptr), 0);

    const uint8_t* red = block.data() + 2;
    const uint8_t* green = red + 256;
    const uint8_t* blue = green + 256;
    // Red: 5 pixels (2.5 %) reached at 12 from below and 107 from above.
    for (int i = 0; i <= 12; ++i)
        ASSERT_EQ(red[i], 0) << i;
    // Red has two pixels per level, so three levels from either end hold 6 and pass the 5 needed.
    // The range is 95 wide and the step 16384 / 95 = 172, which already brings level 107 to 172 x
    // 95 / 64 = 255.
    for (int i = 107; i < 256; ++i)
        ASSERT_EQ(red[i], 255) << i;
    EXPECT_NEAR(red[60], 128, 2);
    // Green: one value, its clip points meet; it keeps its table.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(green[i], i) << i;
    // Blue: already spanning with full ends.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(blue[i], i) << i;
    const CodecBytes after = Pixels(*image);
    // A byte's channel is p % 3, and its table starts 2 + channel x 256 bytes into the block.
    for (size_t p = 0; p < rgb.size(); ++p)
        ASSERT_EQ(after[p], block[2 + (p % 3) * 256 + rgb[p]]) << p;
    EXPECT_EQ(contrast.currentHistogram, nullptr); // the histograms went with the run
}

TEST_F(LevelsTest, AutomaticContrastKeepsAChannelWhoseClipPointsMeet)
{
    // More than 95 % of a channel on one level puts both clip points on
    // it. Such a channel is left as it is; the others are still stretched.
    struct Case {
        const char* what;
        std::function<void(int p, uint8_t* rgb)> pixel;
        // In the order red, green, blue; false means that not one pixel of the channel may change.
        bool stretched[3];
    };
    const Case cases[] = {
        {"one colour",
         [](int, uint8_t* rgb) {
             rgb[0] = 200;
             rgb[1] = 50;
             rgb[2] = 50;
         },
         {false, false, false}},
        {"flat background, four marks",
         [](int p, uint8_t* rgb) {
             // True for pixels 7, 57, 107 and 157. Four marks of 200 are 2 %, below the 5 pixels
             // that a clip point needs, so from both ends it lands on the background level.
             const bool mark = p % 50 == 7;
             rgb[0] = mark ? 10 : 100;
             rgb[1] = mark ? 240 : 120;
             rgb[2] = mark ? 30 : 140;
         },
         {false, false, false}},
        {"flat green, red and blue spread",
         [](int p, uint8_t* rgb) {
             rgb[0] = static_cast<uint8_t>(10 + p % 100);
             rgb[1] = 77;
             rgb[2] = static_cast<uint8_t>(60 + p / 2);
         },
         {true, false, true}},
    };
    for (const Case& c : cases) {
        CodecBytes rgb(600);
        for (int p = 0; p < 200; ++p)
            c.pixel(p, &rgb[static_cast<size_t>(p) * 3]);
        vl::test::TestImage image = Image(24, 3, 20, 10, rgb);
        std::array<uint8_t, 770> block = IdentityBlock();
        AutoContrastOperation contrast;
        contrast.SetParameters(block.data());
        contrast.destImage = image.get();
        EXPECT_EQ(contrast.RunOnPlane(&image->planes[0], nullptr), 0) << c.what;
        const CodecBytes after = Pixels(*image);
        for (int k = 0; k < 3; ++k) {
            // One changed pixel is enough to clear this, so a channel expected to be stretched has
            // to differ somewhere, not everywhere.
            bool same = true;
            for (size_t p = static_cast<size_t>(k); p < rgb.size(); p += 3)
                same = same && after[p] == rgb[p];
            EXPECT_EQ(same, !c.stretched[k]) << c.what << ", channel " << k;
        }
    }
}

// Two ways of changing nothing. Grey and four-channel images are turned down with status 1. The 36
// RGB pixels are accepted with status 0, but 2.5 % of 36 is less than one pixel, so the tables
// stay at the identity.
TEST_F(LevelsTest, AutomaticContrastLeavesGreyFourChannelAndTinyImagesAlone)
{
    struct Case {
        const char* what;
        int depth, type, w, h;
        int16_t status;
    };
    const Case cases[] = {
        {"grey", 8, 1, 20, 10, 1},
        {"four channels", 32, 4, 20, 10, 1},
        {"36 RGB pixels", 24, 3, 6, 6, 0},
    };
    for (const Case& c : cases) {
        const CodecBytes pixels = LevelsNoise(static_cast<size_t>(c.w) * c.h * (c.depth / 8), 9);
        vl::test::TestImage image = Image(c.depth, c.type, c.w, c.h, pixels);
        std::array<uint8_t, 770> block = IdentityBlock();
        AutoContrastOperation contrast;
        contrast.SetParameters(block.data());
        contrast.destImage = image.get();
        EXPECT_EQ(contrast.RunOnPlane(&image->planes[0], nullptr), c.status) << c.what;
        // The caller's tables must survive a refusal, since the caller may go on using them.
        EXPECT_EQ(block, IdentityBlock()) << c.what;
        EXPECT_EQ(Pixels(*image), pixels) << c.what;
        // Only an applied stretch leaves a step to undo.
        EXPECT_EQ(CanUndo(image.get()), c.status == 0) << c.what;
    }
}

// An operation without a block has to begin each run with identity tables. If it kept those of the
// first picture, the second would be stretched on top of them and no longer match the run that was
// given a fresh block.
TEST_F(LevelsTest, AutomaticContrastWithoutABlockStretchesFreshIdentityTables)
{
    // Two runs without a block on different pictures: each is stretched as
    // a run with a block of identity tables stretches it.
    for (unsigned seed : {1u, 2u}) {
        CodecBytes rgb = ContrastPixels();
        // Moves red from 10..109 to 110..209, with no overflow. The second picture therefore needs
        // a different red table, and one left over from the first would show.
        if (seed == 2)
            for (size_t p = 0; p < rgb.size(); p += 3)
                rgb[p] = static_cast<uint8_t>(100 + rgb[p]);
        vl::test::TestImage mine = Image(24, 3, 20, 10, rgb);
        vl::test::TestImage theirs = Image(24, 3, 20, 10, rgb);
        static AutoContrastOperation registered; // lives across runs, as the registered object does
        registered.destImage = mine.get();
        EXPECT_EQ(registered.RunOnPlane(&mine->planes[0], nullptr), 0) << seed;
        std::array<uint8_t, 770> block = IdentityBlock();
        AutoContrastOperation given;
        given.SetParameters(block.data());
        given.destImage = theirs.get();
        EXPECT_EQ(given.RunOnPlane(&theirs->planes[0], nullptr), 0) << seed;
        EXPECT_EQ(Pixels(*mine), Pixels(*theirs)) << seed;
        // Makes sure that the stretch took place; two runs that did nothing would also agree.
        EXPECT_NE(Pixels(*mine), rgb) << seed;
    }
}

// ---- The background analysis of the automatic fixes ---------------------------------------

int16_t g_threshold = 0;
// Counted here because the scan's callback captures nothing and has no other place to leave its
// result.
int g_marked = 0;

// Plays the part of a fix: it is called by the analysis with the plane and the threshold, notes
// the threshold and scans with it. What the scan answers is passed back, and the analysis is
// expected to answer 0 in the test.
int16_t KeepThreshold(const ImagePlaneDescriptor* plane, int16_t threshold)
{
    g_threshold = threshold;
    // The scan object is not passed on below; it has to stay in scope while ScanMarkedPixels runs
    // so that its callback gets the marked pixels.
    MarkedPixelScan scan([](void*, int, int) { ++g_marked; }, nullptr);
    return ScanMarkedPixels(plane, threshold);
}

// The analysis finds the paper level, derives the threshold and calls the given routine. The
// thresholds found lie 32 below the paper: 255 gives 223 and 230 gives 198. Where no paper is
// found, the routine is still called, with 222.
TEST_F(LevelsTest, TheBackgroundAnalysisHandsItsThresholdToTheRoutine)
{
    struct Case {
        const char* what;
        int depth;
        int16_t type; // 1 grey, 2 indexed, 3 RGB, 4 CMYK, 8 sixteen grey levels
        uint8_t paper;
        uint8_t mark;
        bool unselected;
        int16_t threshold;
        // With paper at 120 and marks at 20 the whole picture lies below 222, hence 100. With
        // nothing selected the count is 0, although the same marks are there.
        int marked;
    };
    const Case cases[] = {
        {"white paper, dark marks", 8, 1, 255, 30, false, 223, 5},
        {"white paper, colour", 24, 3, 255, 30, false, 223, 5},
        {"light grey paper", 8, 1, 230, 20, false, 198, 5},
        {"nothing from 193 up", 8, 1, 120, 20, false, 222, 100},
        {"nothing counted", 8, 1, 255, 30, true, 222, 0},
        // Paper without ink is white, and heavy ink stands out of it.
        {"CMYK paper, dark marks", 32, 4, 0, 200, false, 223, 5},
        // Indexed values stand for their palette colours: entry 3 is white,
        // entry 200 dark. Sixteen grey levels are multiples of 17.
        {"indexed, white entry 3", 8, 2, 3, 200, false, 223, 5},
        {"sixteen grey levels", 8, 8, 255, 34, false, 223, 5},
    };
    for (const Case& c : cases) {
        const int bytes = c.depth / 8;
        CodecBytes pixels(static_cast<size_t>(100) * bytes, c.paper);
        // Five marks on pixels 0, 17, 34, 51 and 68, so no two of them touch in the 10 x 10
        // picture. For CMYK each mark sets all four bytes.
        for (int p = 0; p < 5; ++p)
            std::fill_n(pixels.begin() + p * 17 * bytes, bytes, c.mark);
        vl::test::TestImage image = Image(c.depth, c.depth == 32 ? 4 : (c.depth == 24 ? 3 : 1), 10, 10, pixels);
        // The image is created as one of the plain types with the same depth and then relabelled.
        // Image and plane have to carry the same type.
        image->type = image->planes[0].type = c.type;
        if (c.type == 2) {
            // A palette of warm colours, white only at entry 3.
            image->palette.count = 256;
            // Entry 200, the mark, is 140, 70, 10 and therefore dark, and no other entry than 3
            // has a part above 167. The high index 200 itself says nothing about brightness.
            for (int e = 0; e < 256; ++e) {
                const bool white = e == 3;
                const uint8_t entry[3] = {static_cast<uint8_t>(white ? 255 : 40 + e / 2),
                                          static_cast<uint8_t>(white ? 255 : 20 + e / 4),
                                          static_cast<uint8_t>(white ? 255 : 10)};
                std::memcpy(image->palette.entries[e], entry, 3);
            }
        }
        if (c.unselected)
            SetMask(*image, ShortRect(0, 0, 10, 10), 0);
        // Reset for each case. A threshold of -1 left afterwards would mean that the routine was
        // not called.
        g_threshold = -1;
        g_marked = 0;
        EXPECT_EQ(AnalyseAutoFixImage(image.get(), KeepThreshold), 0) << c.what;
        EXPECT_EQ(g_threshold, c.threshold) << c.what;
        EXPECT_EQ(g_marked, c.marked) << c.what;
        uint32_t counts[256];
        // Success is 1 here, unlike the 0 of the analysis above.
        EXPECT_EQ(ComputeSelectionHistogram(image.get(), counts), 1) << c.what;
        uint32_t total = 0;
        for (uint32_t n : counts)
            total += n;
        // The histogram counts pixels and not bytes, so it comes to 100 for one, three and four
        // channels alike, and to 0 when the mask leaves nothing selected.
        EXPECT_EQ(total, c.unselected ? 0u : 100u) << c.what;
    }
}

} // namespace
