// Zooming image windows: the menu's steps and the zoom tool's doubling,
// the range rule, presets and their menu states, centring on a point, the
// view commands, the zoom tool's clicks and the zoom dialog.
#include "imagedoc/ImageZoom.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "imagedoc/tests/DisplayToolRecorder.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/CommandUiState.h"
#include "model/SelectionOutline.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/DialogKitTable.h"
#include "tools/EngineToolHooks.h"

namespace {

constexpr int kZoomClientWidth = 100;
constexpr int kZoomClientHeight = 80;
constexpr int kZoomToolClick = 513;

struct ZoomRatio {
    int n;
    int d;
    bool operator==(const ZoomRatio&) const = default;
};

std::string RatioText(const ZoomRatio& r) { return std::to_string(r.n) + ":" + std::to_string(r.d); }

class ImageZoomTest : public imagedoc_test::ImageDocTest {
protected:
    void TearDown() override
    {
        for (ImageWindowRecord* window : windows_)
            FreeImageWindowRecord(window);
        windows_.clear();
        SetStoredZoomRatio(1, 1);
        ResetMarchingAntsUsers();
        ImageDocTest::TearDown();
    }

    // A window of 100 x 80 showing a new RGB image at n:d, scrolled to the
    // top left.
    ImageWindowRecord* ZoomWindow(int width, int height, int n = 1, int d = 1)
    {
        ImageWindowRecord* window = AllocateImageWindowRecord();
        EXPECT_NE(window, nullptr);
        windows_.push_back(window);
        window->image = MakeImage(24, kImageTypeRgb, width, height, 50);
        window->clientRect = ShortRect(0, 0, kZoomClientWidth, kZoomClientHeight);
        window->viewMask = kViewAllColorChannels;
        SetRatio(window, n, d);
        return window;
    }

    static void SetRatio(ImageWindowRecord* window, int n, int d)
    {
        window->zoomNumerator = static_cast<int16_t>(n);
        window->zoomDenominator = static_cast<int16_t>(d);
        window->zoomCode = ZoomCodeFor(n, d);
        window->zoomedWidth = window->image->planes[0].width * n / d;
        window->zoomedHeight = window->image->planes[0].height * n / d;
        window->visible = LongRect(0, 0, std::min(kZoomClientWidth, window->zoomedWidth),
                                   std::min(kZoomClientHeight, window->zoomedHeight));
    }

    static ZoomRatio RatioOf(const ImageWindowRecord* window)
    {
        return ZoomRatio{window->zoomNumerator, window->zoomDenominator};
    }

    std::vector<ImageWindowRecord*> windows_;
};

TEST_F(ImageZoomTest, MenuStepsGoThroughEveryWholeRatio)
{
    struct Case {
        ZoomRatio from;
        int16_t command;
        ZoomRatio to; // {0, 0}: refused
    };
    const Case cases[] = {
        {{3, 1}, kZoomOut, {2, 1}},      {{2, 1}, kZoomOut, {1, 1}},     {{1, 1}, kZoomOut, {1, 2}},
        {{1, 7}, kZoomOut, {1, 8}},      {{1, 8}, kZoomOut, {0, 0}},     {{1, 8}, kZoomIn, {1, 7}},
        {{1, 2}, kZoomIn, {1, 1}},       {{1, 1}, kZoomIn, {2, 1}},      {{7, 1}, kZoomIn, {8, 1}},
        {{8, 1}, kZoomIn, {0, 0}},       {{480, 1024}, kZoomIn, {1, 1}}, {{480, 1024}, kZoomOut, {1, 3}},
        {{5, 2}, kZoomIn, {3, 1}},       {{3, 1}, kZoomOneToOne, {1, 1}}, {{1, 1}, kZoomOneToOne, {0, 0}},
        {{1, 1}, 5999, {0, 0}},
        // Fits of a large picture below 1:8 step in to 1:8, the nearest
        // ratio in range, and not out.
        {{1, 9}, kZoomIn, {1, 8}},       {{1, 10}, kZoomIn, {1, 8}},     {{1, 16}, kZoomIn, {1, 8}},
        {{600, 8000}, kZoomIn, {1, 8}},  {{300, 2800}, kZoomIn, {1, 8}}, {{300, 2500}, kZoomIn, {1, 7}},
        {{1, 10}, kZoomOut, {0, 0}},     {{600, 8000}, kZoomOut, {0, 0}},
    };
    ImageWindowRecord* window = ZoomWindow(120, 90);
    for (const Case& c : cases) {
        SetRatio(window, c.from.n, c.from.d);
        int16_t n = -1, d = -1;
        const int changed = ComputeNextZoom(window, c.command, &n, &d, 0);
        const std::string what = RatioText(c.from) + " command " + std::to_string(c.command);
        if (c.to.n == 0) {
            EXPECT_EQ(changed, 0) << what;
            EXPECT_EQ(n, -1) << what;
        } else {
            EXPECT_EQ(changed, 1) << what;
            EXPECT_EQ((ZoomRatio{n, d}), c.to) << what << " gave " << n << ":" << d;
        }
    }
    // The stored ratio is refused when it is the window's.
    SetRatio(window, 1, 3);
    SetStoredZoomRatio(1, 3);
    EXPECT_EQ(ComputeNextZoom(window, kZoomStoredRatio, nullptr, nullptr, 0), 0);
    SetStoredZoomRatio(4, 1);
    int16_t n = 0, d = 0;
    EXPECT_EQ(ComputeNextZoom(window, kZoomStoredRatio, &n, &d, 0), 1);
    EXPECT_EQ((ZoomRatio{n, d}), (ZoomRatio{4, 1}));
}

TEST_F(ImageZoomTest, ZoomToolDoublesUpToEightToOneAndHalvesDownToOneToEight)
{
    ImageWindowRecord* window = ZoomWindow(120, 90);
    std::vector<ZoomRatio> seen;
    // Clicks in the middle of the client area, first plain, then with Control.
    for (int message : {kZoomToolClick, kZoomToolControlClick}) {
        while (ZoomAtPoint(window, message, 10, 10) == 1)
            seen.push_back(RatioOf(window));
        seen.push_back({0, 0}); // refused
    }
    const std::vector<ZoomRatio> expected = {
        {2, 1}, {4, 1}, {8, 1}, {0, 0}, {4, 1}, {2, 1}, {1, 1}, {1, 2}, {1, 4}, {1, 8}, {0, 0},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(seen[i], expected[i]) << i << ": " << RatioText(seen[i]);

    // Doubling from ratios that are not powers of two.
    struct Case {
        ZoomRatio from;
        int16_t command;
        ZoomRatio to;
    };
    for (const Case& c : {Case{{3, 1}, kZoomOut, {1, 1}}, Case{{3, 1}, kZoomIn, {6, 1}}, Case{{5, 1}, kZoomIn, {8, 1}},
                          Case{{1, 3}, kZoomIn, {1, 1}}, Case{{1, 3}, kZoomOut, {1, 6}},
                          Case{{1, 5}, kZoomOut, {1, 8}}}) {
        SetRatio(window, c.from.n, c.from.d);
        int16_t n = 0, d = 0;
        ASSERT_EQ(ComputeNextZoom(window, c.command, &n, &d, 1), 1) << RatioText(c.from);
        EXPECT_EQ((ZoomRatio{n, d}), c.to) << RatioText(c.from) << " command " << c.command;
    }
}

TEST_F(ImageZoomTest, WideImagesStopEnlargingBeforeTheyPass32767Pixels)
{
    ImageWindowRecord* wide = ZoomWindow(5000, 20);
    EXPECT_EQ(IsZoomOutOfRange(wide, 7, 1), 1);
    EXPECT_EQ(IsZoomOutOfRange(wide, 6, 1), 0);
    EXPECT_EQ(IsZoomOutOfRange(wide, 1, 8), 0);
    EXPECT_EQ(IsZoomOutOfRange(wide, 1, 9), 1);
    // The numerator alone is multiplied: enlargements are whole ratios.
    EXPECT_EQ(IsZoomOutOfRange(wide, 9, 2), 1);
    EXPECT_EQ(IsZoomOutOfRange(wide, 6, 5), 0);
    ImageWindowRecord* tall = ZoomWindow(20, 5000);
    EXPECT_EQ(IsZoomOutOfRange(tall, 7, 1), 1);
    ImageWindowRecord* small = ZoomWindow(20, 20);
    EXPECT_EQ(IsZoomOutOfRange(small, 8, 1), 0);
    EXPECT_EQ(IsZoomOutOfRange(small, 9, 1), 1);

    // Stepping refuses the ratio that would pass the limit.
    SetRatio(wide, 6, 1);
    EXPECT_EQ(ComputeNextZoom(wide, kZoomIn, nullptr, nullptr, 0), 0);
    EXPECT_EQ(ZoomAtPoint(wide, kZoomToolClick, 10, 10), 0);
    EXPECT_EQ(RatioOf(wide), (ZoomRatio{6, 1}));
    // The 6:1 preset is taken, 8:1 is not.
    SetRatio(wide, 1, 1);
    EXPECT_EQ(SetZoomPreset(wide, 11), 1);
    EXPECT_EQ(RatioOf(wide), (ZoomRatio{6, 1}));
    EXPECT_EQ(wide->zoomedWidth, 30000);
    EXPECT_EQ(SetZoomPreset(wide, 12), 0);
    EXPECT_EQ(RatioOf(wide), (ZoomRatio{6, 1}));
}

TEST_F(ImageZoomTest, PresetsBeyondTheRangeOrEqualToTheRatioAreRefused)
{
    ImageWindowRecord* window = ZoomWindow(120, 90);
    struct Case {
        int index;
        int result;
        ZoomRatio after;
    };
    // From 1:1 each time.
    for (const Case& c : {Case{0, 0, {1, 1}}, Case{1, 0, {1, 1}}, Case{2, 0, {1, 1}}, Case{3, 1, {1, 8}},
                          Case{4, 1, {1, 4}}, Case{5, 1, {1, 3}}, Case{6, 1, {1, 2}}, Case{7, 0, {1, 1}},
                          Case{8, 1, {2, 1}}, Case{9, 1, {3, 1}}, Case{10, 1, {4, 1}}, Case{11, 1, {6, 1}},
                          Case{12, 1, {8, 1}}, Case{13, 0, {1, 1}}, Case{14, 0, {1, 1}}, Case{15, 0, {1, 1}}}) {
        SetRatio(window, 1, 1);
        EXPECT_EQ(SetZoomPreset(window, c.index), c.result) << c.index;
        EXPECT_EQ(RatioOf(window), c.after) << c.index;
    }
    // A preset equal to the current ratio, away from 1:1.
    SetRatio(window, 1, 4);
    EXPECT_EQ(SetZoomPreset(window, 4), 0);
    // The refused preset still became the stored ratio.
    int16_t n = 0, d = 0;
    GetStoredZoomRatio(&n, &d);
    EXPECT_EQ((ZoomRatio{n, d}), (ZoomRatio{1, 4}));
}

TEST_F(ImageZoomTest, PresetStatesFollowTheRatioAndTheRange)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    ImageWindowRecord* wide = ZoomWindow(5000, 20, 2, 1);
    struct Expected {
        int enabled;
        int checked;
    };
    // At 2:1 on an image 5000 wide: enlargements up to 6:1 are in range,
    // reductions down to 1:8.
    const Expected atTwoToOne[] = {
        {0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, // 1:32 .. 1:1
        {1, 1}, {1, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}, // 2:1 .. 16:1
    };
    for (int index = 1; index <= kZoomPresetCount; ++index) {
        CommandUiState state;
        UpdateZoomPreset(wide, index, &state);
        EXPECT_EQ(state.enabled, atTwoToOne[index - 1].enabled) << index;
        EXPECT_EQ(state.checkState, atTwoToOne[index - 1].checked) << index;
    }
    for (int index : {0, 15}) {
        CommandUiState state;
        state.checkState = 1;
        UpdateZoomPreset(wide, index, &state);
        EXPECT_EQ(state.enabled, 1) << index;
        EXPECT_EQ(state.checkState, 0) << index;
    }
    // Reductions and 1:1 are checked by their own ratio.
    SetRatio(wide, 1, 4);
    for (int index = 1; index <= 7; ++index) {
        CommandUiState state;
        UpdateZoomPreset(wide, index, &state);
        EXPECT_EQ(state.checkState, index == 4 ? 1 : 0) << index;
    }
    SetRatio(wide, 3, 3);
    CommandUiState same;
    UpdateZoomPreset(wide, 7, &same);
    EXPECT_EQ(same.checkState, 1);
    // While a text box is being edited every preset is disabled.
    tools.log().textEditOpen = 1;
    for (int index = 0; index <= 15; ++index) {
        CommandUiState state;
        UpdateZoomPreset(wide, index, &state);
        EXPECT_EQ(state.enabled, 0) << index;
    }
}

TEST_F(ImageZoomTest, ApplyZoomCentresThePointOnTheNumeratorsGrid)
{
    // Image 400 x 300 in a 100 x 80 window.
    struct Case {
        ZoomRatio before;
        int cx;
        int cy;
        ZoomRatio ratio;
        LongRect visible;
        int16_t code;
    };
    const Case cases[] = {
        // Centred: 2 x 200 - 50 and 2 x 150 - 40.
        {{1, 1}, 200, 150, {2, 1}, LongRect(350, 260, 450, 340), 1},
        // Rounded down to a multiple of the numerator: 404 - 50 = 354 -> 352.
        {{1, 1}, 101, 75, {4, 1}, LongRect(352, 260, 452, 340), 2},
        // Never below 0.
        {{1, 1}, 10, 5, {2, 1}, LongRect(0, 0, 100, 80), 1},
        // Past the right and bottom: moved back by the overshoot, masked with
        // the old numerator 1 (no change).
        {{1, 1}, 395, 298, {2, 1}, LongRect(700, 520, 800, 600), 1},
        // The same from 4:1: the overshoot 42 is masked to 40, so the view
        // shows 98 columns; the bottom overshoot 36 stays 36.
        {{4, 1}, 396, 298, {2, 1}, LongRect(702, 520, 800, 600), 1},
        // Reductions: zoomed 133 x 100.
        {{1, 1}, 200, 150, {1, 3}, LongRect(16, 10, 116, 90), kZoomCodeOther},
        {{1, 1}, 200, 150, {1, 4}, LongRect(0, 0, 100, 75), 6},
        {{1, 1}, 200, 150, {1, 2}, LongRect(50, 35, 150, 115), 5},
    };
    ImageWindowRecord* window = ZoomWindow(400, 300);
    for (const Case& c : cases) {
        SetRatio(window, c.before.n, c.before.d);
        window->viewMask = kViewAllColorChannels | kViewFitBits;
        ApplyZoom(window, c.cx, c.cy, static_cast<int16_t>(c.ratio.n), static_cast<int16_t>(c.ratio.d));
        const std::string what = "(" + std::to_string(c.cx) + ", " + std::to_string(c.cy) + ") at " + RatioText(c.ratio);
        EXPECT_EQ(RatioOf(window), c.ratio) << what;
        EXPECT_EQ(window->zoomedWidth, 400 * c.ratio.n / c.ratio.d) << what;
        EXPECT_EQ(window->zoomedHeight, 300 * c.ratio.n / c.ratio.d) << what;
        EXPECT_EQ(window->visible.left, c.visible.left) << what;
        EXPECT_EQ(window->visible.top, c.visible.top) << what;
        EXPECT_EQ(window->visible.right, c.visible.right) << what;
        EXPECT_EQ(window->visible.bottom, c.visible.bottom) << what;
        EXPECT_EQ(window->zoomCode, c.code) << what;
        EXPECT_EQ(window->viewMask, kViewAllColorChannels) << what; // the fit bits are gone
    }
    // An image narrower than the window: the overshoot passes the origin,
    // which stays at 0.
    ImageWindowRecord* narrow = ZoomWindow(40, 30);
    ApplyZoom(narrow, 20, 15, 2, 1);
    EXPECT_EQ(narrow->visible.left, 0);
    EXPECT_EQ(narrow->visible.right, 80);
    EXPECT_EQ(narrow->visible.top, 0);
    EXPECT_EQ(narrow->visible.bottom, 60);
}

TEST_F(ImageZoomTest, ViewCommandsZoomAroundTheCentreAndTellTheViews)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    CVellunaMFCDoc* document = NewImageDocument();
    ASSERT_NE(document, nullptr);
    imagedoc_test::TestImageView* view = AttachView(document);
    ImageWindowRecord* window = view->core.GetImageWindow();
    // The document's image is 16 x 12; a window of 8 x 6 at 1:1 scrolled
    // to (4, 2): its centre is image point (8, 5).
    window->clientRect = ShortRect(0, 0, 8, 6);
    window->zoomNumerator = window->zoomDenominator = 1;
    window->zoomedWidth = 16;
    window->zoomedHeight = 12;
    window->visible = LongRect(4, 2, 12, 8);
    window->viewMask = kViewAllColorChannels | kViewFitInWindow;
    const int32_t ants = GetMarchingAntsUsers();

    EXPECT_EQ(ZoomViewCommand(window, kZoomIn), 1);
    EXPECT_EQ(RatioOf(window), (ZoomRatio{2, 1}));
    // 2 x 8 - 4 = 12, 2 x 5 - 3 = 7 -> 6 on the grid of 2.
    EXPECT_EQ(window->visible.left, 12);
    EXPECT_EQ(window->visible.top, 6);
    EXPECT_EQ(window->viewMask, kViewAllColorChannels);
    EXPECT_EQ(view->updates, 1);
    EXPECT_EQ(tools.log().outlineSyncs, 1);
    // No outline was reset for the new zoom, so the animation keeps its users.
    EXPECT_EQ(GetMarchingAntsUsers(), ants);

    // Actual pixels keeps the scroll origin.
    EXPECT_EQ(ZoomViewCommand(window, kZoomActualPixels), 1);
    EXPECT_EQ(RatioOf(window), (ZoomRatio{1, 1}));
    EXPECT_EQ(window->zoomedWidth, 16);
    EXPECT_EQ(window->zoomedHeight, 12);
    EXPECT_EQ(window->visible.left, 12);
    EXPECT_EQ(window->visible.top, 6);
    EXPECT_EQ(view->updates, 2);

    // A refused step changes and tells nothing.
    window->visible = LongRect(0, 0, 8, 6);
    SetStoredZoomRatio(1, 1);
    EXPECT_EQ(ZoomViewCommand(window, kZoomStoredRatio), 0);
    EXPECT_EQ(view->updates, 2);
    EXPECT_EQ(tools.log().outlineSyncs, 2);
    // A centre past the image (a visible part beyond the zoomed image) is
    // refused too.
    window->visible = LongRect(30, 0, 38, 6);
    EXPECT_EQ(ZoomViewCommand(window, kZoomIn), 0);
    EXPECT_EQ(RatioOf(window), (ZoomRatio{1, 1}));
    EXPECT_EQ(view->updates, 2);
    Close(document);
}

// A view that scrolls one way takes the whole area and so reaches past a
// wide picture downwards: its visible part (as painting leaves it) ends
// below the zoomed picture. The commands zoom around the middle of what
// shows of the picture instead of refusing a centre below it.
TEST_F(ImageZoomTest, AWidePictureInATallerViewZoomsAroundTheMiddleOfWhatShows)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    struct Case {
        const char* name;
        std::function<int(ImageWindowRecord*)> command;
        ZoomRatio to; // {0, 0}: refused
    };
    const Case cases[] = {
        {"zoom in", [](ImageWindowRecord* w) { return ZoomViewCommand(w, kZoomIn); }, {1, 7}},
        {"1:1", [](ImageWindowRecord* w) { return ZoomViewCommand(w, kZoomOneToOne); }, {1, 1}},
        {"1:4", [](ImageWindowRecord* w) { return SetZoomPreset(w, 4); }, {1, 4}},
        {"zoom out", [](ImageWindowRecord* w) { return ZoomViewCommand(w, kZoomOut); }, {0, 0}},
    };
    ImageWindowRecord* window = ZoomWindow(6000, 40, 1, 8);
    ASSERT_EQ(window->zoomedHeight, 5);
    for (const Case& c : cases) {
        SetRatio(window, 1, 8);
        // Scrolled to zoomed column 200; 80 rows of view over 5 of picture.
        window->visible = LongRect(200, 0, 200 + kZoomClientWidth, kZoomClientHeight);
        const int changed = c.command(window);
        if (c.to.n == 0) {
            EXPECT_EQ(changed, 0) << c.name;
            EXPECT_EQ(RatioOf(window), (ZoomRatio{1, 8})) << c.name;
            continue;
        }
        EXPECT_EQ(changed, 1) << c.name;
        EXPECT_EQ(RatioOf(window), c.to) << c.name;
        // Column 2000 stays in the middle, row 0 at the top.
        const int middle = (window->visible.left + window->visible.right) / 2 * c.to.d / c.to.n;
        EXPECT_LE(std::abs(middle - 2000), c.to.d) << c.name << ": " << middle;
        EXPECT_EQ(window->visible.top, 0) << c.name;
        EXPECT_EQ(window->visible.bottom, std::min(kZoomClientHeight, window->zoomedHeight)) << c.name;
    }
    // The same for a tall picture in a wider view: row 1920 stays in the
    // middle.
    ImageWindowRecord* tall = ZoomWindow(40, 6000, 1, 8);
    tall->visible = LongRect(0, 200, kZoomClientWidth, 200 + kZoomClientHeight);
    EXPECT_EQ(ZoomViewCommand(tall, kZoomIn), 1);
    EXPECT_EQ(RatioOf(tall), (ZoomRatio{1, 7}));
    EXPECT_LE(std::abs((tall->visible.top + tall->visible.bottom) / 2 * 7 - 1920), 7);
    EXPECT_EQ(tall->visible.left, 0);
    EXPECT_EQ(tall->visible.right, tall->zoomedWidth);
}

TEST_F(ImageZoomTest, ZoomToolClicksZoomAroundThePointUnlessOutsideTheImage)
{
    imagedoc_test::ScopedDisplayToolRecorder tools;
    ImageWindowRecord* window = ZoomWindow(400, 300, 2, 1);
    window->visible = LongRect(200, 100, 300, 180);

    // Middle click: 1:1 around image point (125, 70).
    EXPECT_EQ(ZoomAtPoint(window, kZoomToolMiddleClick, 50, 40), 1);
    EXPECT_EQ(RatioOf(window), (ZoomRatio{1, 1}));
    EXPECT_EQ(window->visible.left, 75);
    EXPECT_EQ(window->visible.top, 30);

    // Control-click zooms out around the point (ceil((75 + 51) / 1) = 126).
    EXPECT_EQ(ZoomAtPoint(window, kZoomToolControlClick, 51, 40), 1);
    EXPECT_EQ(RatioOf(window), (ZoomRatio{1, 2}));
    EXPECT_EQ(window->visible.left, 13);
    EXPECT_EQ(window->visible.top, 0);

    // A plain click zooms in.
    SetRatio(window, 1, 1);
    window->visible = LongRect(100, 100, 200, 180);
    EXPECT_EQ(ZoomAtPoint(window, kZoomToolClick, 50, 40), 1);
    EXPECT_EQ(RatioOf(window), (ZoomRatio{2, 1}));
    EXPECT_EQ(window->visible.left, 250);
    EXPECT_EQ(window->visible.top, 240);

    // Double click: actual pixels, the origin kept.
    window->visible = LongRect(250, 240, 350, 320);
    EXPECT_EQ(ZoomAtPoint(window, kZoomToolDoubleClick, 7, 7), 1);
    EXPECT_EQ(RatioOf(window), (ZoomRatio{1, 1}));
    EXPECT_EQ(window->zoomCode, 0);
    EXPECT_EQ(window->zoomedWidth, 400);
    EXPECT_EQ(window->visible.left, 250);
    EXPECT_EQ(window->visible.top, 240);
    EXPECT_EQ(tools.log().outlineSyncs, 4);

    // Outside the image nothing happens.
    SetRatio(window, 1, 1);
    window->visible = LongRect(350, 250, 450, 330);
    for (POINT p : {POINT{60, 10}, POINT{10, 60}}) {
        EXPECT_EQ(ZoomAtPoint(window, kZoomToolClick, p.x, p.y), 0) << p.x << "," << p.y;
        EXPECT_EQ(RatioOf(window), (ZoomRatio{1, 1}));
        EXPECT_EQ(window->visible.left, 350);
    }
    EXPECT_EQ(tools.log().outlineSyncs, 4);
}

// The zoom dialog, answered through the test driver.
class ImageZoomDialogTest : public ImageZoomTest {
protected:
    void SetUp() override
    {
        ImageZoomTest::SetUp();
        InitDialogKit(library_, "Velluna");
        owner_ = vl::test::MakeOwnerWindow("Main", 50, 50, 600, 450);
        SetEngineOwnerWindow(owner_);
        ui_.SetResponder([this](HWND modal) { return Answer(modal); });
    }
    void TearDown() override
    {
        SetEngineOwnerWindow(nullptr);
        InitDialogKit(nullptr, "");
        EXPECT_TRUE(ui_.Failures().empty());
        ImageZoomTest::TearDown();
    }

    // Notes the dialog's start, then acts as the test says (once per dialog).
    bool Answer(HWND modal)
    {
        if (answered_.count(modal) != 0)
            return false;
        answered_.insert(modal);
        Opened opened;
        opened.enlarge = IsDlgButtonChecked(modal, kZoomEnlargeButton) == BST_CHECKED;
        opened.reduce = IsDlgButtonChecked(modal, kZoomReduceButton) == BST_CHECKED;
        char text[16] = "";
        GetDlgItemText(modal, kZoomFactorField, text, sizeof text);
        opened.factor = text;
        opened_.push_back(opened);
        if (act_)
            act_(modal);
        return true;
    }

    struct Opened {
        bool enlarge = false;
        bool reduce = false;
        std::string factor;
    };
    vl::platform::test::UiDriver ui_;
    HWND owner_ = nullptr;
    std::set<HWND> answered_;
    std::vector<Opened> opened_;
    std::function<void(HWND)> act_;
};

TEST_F(ImageZoomDialogTest, StartsFromTheWindowsRatioOrOneToOneWhenFitted)
{
    struct Case {
        ZoomRatio ratio;
        uint16_t extraView;
        bool enlarge;
        const char* factor;
    };
    ImageWindowRecord* window = ZoomWindow(120, 90);
    act_ = [this](HWND modal) { ui_.Click(GetDlgItem(modal, IDCANCEL), 5, 5); };
    for (const Case& c : {Case{{1, 1}, 0, true, "1"}, Case{{3, 1}, 0, true, "3"}, Case{{1, 4}, 0, false, "4"},
                          Case{{1, 6}, kViewFitInWindow, true, "1"}}) {
        SetRatio(window, c.ratio.n, c.ratio.d);
        window->viewMask = static_cast<uint16_t>(kViewAllColorChannels | c.extraView);
        opened_.clear();
        EXPECT_EQ(RunZoomDialog(window), IDCANCEL) << RatioText(c.ratio);
        ASSERT_EQ(opened_.size(), 1u);
        EXPECT_EQ(opened_[0].enlarge, c.enlarge) << RatioText(c.ratio);
        EXPECT_EQ(opened_[0].reduce, !c.enlarge) << RatioText(c.ratio);
        EXPECT_EQ(opened_[0].factor, c.factor) << RatioText(c.ratio);
        // Cancel leaves the window as it was.
        EXPECT_EQ(RatioOf(window), c.ratio);
    }
    EXPECT_EQ(GetOpenDialogCount(), 0);
}

TEST_F(ImageZoomDialogTest, OkZoomsToTheChosenFactor)
{
    ImageWindowRecord* window = ZoomWindow(120, 90, 1, 6);
    window->viewMask = kViewAllColorChannels | kViewFitInWindow;
    act_ = [this](HWND modal) {
        ui_.Click(GetDlgItem(modal, kZoomReduceButton), 3, 3);
        SetDlgItemText(modal, kZoomFactorField, "3");
        ui_.Click(GetDlgItem(modal, IDOK), 5, 5);
    };
    EXPECT_EQ(RunZoomDialog(window), IDOK);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_TRUE(opened_[0].enlarge);
    EXPECT_EQ(opened_[0].factor, "1");
    EXPECT_EQ(RatioOf(window), (ZoomRatio{1, 3}));
    EXPECT_EQ(window->viewMask, kViewAllColorChannels);

    // Enlarge by 4 through the tool palette's zoom action.
    act_ = [this](HWND modal) {
        ui_.Click(GetDlgItem(modal, kZoomEnlargeButton), 3, 3);
        SetDlgItemText(modal, kZoomFactorField, "4");
        ui_.Click(GetDlgItem(modal, IDOK), 5, 5);
    };
    ZoomToolAction(window);
    EXPECT_EQ(RatioOf(window), (ZoomRatio{4, 1}));
    // Without a window the action opens nothing.
    ZoomToolAction(nullptr);
    EXPECT_EQ(opened_.size(), 2u);
    EXPECT_EQ(GetOpenDialogCount(), 0);
}

TEST_F(ImageZoomDialogTest, AFactorOutOfRangeKeepsTheDialogOpen)
{
    ImageWindowRecord* window = ZoomWindow(120, 90);
    int boxes = 0;
    act_ = [this](HWND modal) {
        SetDlgItemText(modal, kZoomFactorField, "9");
        ui_.Click(GetDlgItem(modal, IDOK), 5, 5);
    };
    // The range box comes up over the dialog: it is answered, then the
    // dialog is cancelled.
    ui_.SetResponder([&](HWND modal) {
        if (FindDialogByWindow(modal) == 0) {
            ++boxes;
            ui_.Click(ui_.FindByText("OK", modal), 5, 5);
            return true;
        }
        if (boxes == 0)
            return Answer(modal);
        ui_.Click(GetDlgItem(modal, IDCANCEL), 5, 5);
        return true;
    });
    EXPECT_EQ(RunZoomDialog(window), IDCANCEL);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(RatioOf(window), (ZoomRatio{1, 1}));
}

} // namespace
