// Slider items in a kit dialog: kit-drawn sliders (values on the pixel
// grid, stacked thumbs, drags with the pointer confined, keys, painting,
// enabling and showing) and trackbars (steps, ticks, callbacks), through
// real dialogs and queued input.
#include "services/SliderItems.h"

#include "platform/win/CommonControls.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/System.h"
#include "platform/win/gdi/Gdi.h"
#include "services/tests/DialogKitFixture.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Items are copied byte for byte when the item block grows.
static_assert(std::is_trivially_copyable_v<SliderItem>);

// Controls of template 310 (tests/data/DialogKitTemplates.rc).
constexpr int16_t kSliderWide = 400;
constexpr int16_t kSliderTrackbar = 401;
constexpr int16_t kSliderThree = 402;
constexpr int16_t kSliderNarrow = 403;
constexpr int16_t kSliderTemplate = 310;

// Placeholder 400 in the dialog's client area: (16, 16) to (298, 40); the
// slider inside it runs from row 17 to 39 and its track from x 29 to 285.
constexpr int kSliderTop = 17;
constexpr int kSliderTrackLeft = 29;
constexpr int kSliderTrackSpan = 256;

using SliderFinal = Slot<0>;
using SliderTracking = Slot<1>;

class SliderItemsTest : public DialogKitTest {
protected:
    void SetUp() override
    {
        DialogKitTest::SetUp();
        ShutdownDialogKit();
        SliderFinal::body = [this] { ++finals_; };
        SliderTracking::body = [this] { ++trackings_; };
    }
    void TearDown() override
    {
        DialogKitTest::TearDown();
        ClipCursor(nullptr);
        ShutdownDialogKit();
    }

    // Template 310 with a two-thumb slider of the style on placeholder 400.
    WindowRef OpenRange(int16_t minimum, int16_t maximum, int16_t low, int16_t high, int16_t style = 1)
    {
        return OpenShown(kSliderTemplate, [=](WindowRef r) {
            AddSliderItem(r, kSliderWide, minimum, maximum, low, high, style, SliderFinal::Call, SliderTracking::Call);
        });
    }

    static COLORREF Pixel(WindowRef ref, int x, int y)
    {
        HWND dialog = GetDialogWindow(ref);
        HDC dc = GetDC(dialog);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(dialog, dc);
        return colour;
    }

    // The pixels of the slider's area, row after row.
    static std::vector<COLORREF> Area(WindowRef ref)
    {
        HWND dialog = GetDialogWindow(ref);
        HDC dc = GetDC(dialog);
        std::vector<COLORREF> out;
        for (int y = 10; y < 50; ++y)
            for (int x = 10; x < 305; ++x)
                out.push_back(GetPixel(dc, x, y));
        ReleaseDC(dialog, dc);
        return out;
    }

    // The bottom row of a thumb at a position is black.
    static bool ThumbDrawnAt(WindowRef ref, int position)
    {
        return Pixel(ref, kSliderTrackLeft + position, kSliderTop + 13) == RGB(0, 0, 0);
    }

    static RECT ScreenClip()
    {
        RECT clip{};
        GetClipCursor(&clip);
        return clip;
    }

    POINT ToScreen(WindowRef ref, int x, int y) const
    {
        POINT point{x, y};
        ClientToScreen(GetDialogWindow(ref), &point);
        return point;
    }

    int finals_ = 0;
    int trackings_ = 0;
};

TEST_F(SliderItemsTest, ValuesAndPositionsMeetOnThePixelGrid)
{
    const WindowRef ref = OpenRange(0, 255, 0, 255);
    MultiThumbSlider* slider = GetSliderObject(ref, kSliderWide);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->trackLeft, kSliderTrackLeft);
    EXPECT_EQ(slider->trackRight - slider->trackLeft, kSliderTrackSpan);
    EXPECT_EQ(slider->top, kSliderTop);
    EXPECT_EQ(slider->thumbWidth, 13);
    EXPECT_EQ(slider->SetThumbValue(0, 128), 0);
    EXPECT_EQ(slider->positions[0], 128);
    EXPECT_EQ(slider->GetThumbValue(0), 128);
    // Values outside the range stop at its ends; a thumb the slider lacks
    // is refused.
    slider->SetThumbValue(1, 400);
    EXPECT_EQ(slider->GetThumbValue(1), 255);
    slider->SetThumbValue(1, -9);
    EXPECT_EQ(slider->GetThumbValue(1), 0);
    EXPECT_EQ(slider->SetThumbValue(2, 5), -1);
    EXPECT_EQ(slider->SetThumbValue(-1, 5), -1);
    // The placeholder is hidden: the kit draws the slider on the dialog.
    EXPECT_FALSE(IsWindowVisible(Control(ref, kSliderWide)));
}

TEST_F(SliderItemsTest, InitRefusesBadCountsAndSpacesMiddleThumbsEvenly)
{
    const WindowRef ref = OpenShown(kSliderTemplate);
    const ShortRect rect(16, 17, 298, 39);
    MultiThumbSlider slider{};
    for (uint16_t count : {0, 17}) {
        EXPECT_EQ(slider.Init(GetDialogWindow(ref), 0, 255, rect, count, nullptr, nullptr, nullptr, ref, 1, rect), 0)
            << count;
        EXPECT_EQ(slider.thumbCount, 0);
    }
    EXPECT_EQ(slider.Init(GetDialogWindow(ref), 0, 255, ShortRect(50, 17, 40, 39), 2, nullptr, nullptr, nullptr, ref,
                          1, rect),
              0);
    ASSERT_EQ(slider.Init(GetDialogWindow(ref), 0, 255, rect, 5, nullptr, nullptr, nullptr, ref, 11, rect), 1);
    const int16_t five[5] = {0, 64, 128, 192, 256};
    EXPECT_EQ(std::memcmp(slider.positions, five, sizeof five), 0);
    ASSERT_EQ(slider.Init(GetDialogWindow(ref), 0, 255, rect, 1, nullptr, nullptr, nullptr, ref, 11, rect), 1);
    EXPECT_EQ(slider.positions[0], 128);
}

TEST_F(SliderItemsTest, AnEmptyTrackOrAnUpsideDownRangeNeverDivides)
{
    // A placeholder 10 pixels wide leaves no track at all.
    const WindowRef ref = OpenShown(kSliderTemplate, [](WindowRef r) {
        AddSliderItem(r, kSliderNarrow, 0, 255, 100, 200, 1, nullptr, nullptr);
        AddSliderItem(r, kSliderWide, 0, 255, 100, 200, 1, nullptr, nullptr);
    });
    MultiThumbSlider* narrow = GetSliderObject(ref, kSliderNarrow);
    ASSERT_NE(narrow, nullptr);
    EXPECT_LE(narrow->trackRight - narrow->trackLeft, 0);
    EXPECT_EQ(narrow->positions[0], 0);
    EXPECT_EQ(narrow->positions[1], 0);
    EXPECT_EQ(GetSliderValue(ref, kSliderNarrow, kSliderLowThumb), 0);
    EXPECT_EQ(GetSliderValue(ref, kSliderNarrow, kSliderHighThumb), 0);
    narrow->SetThumbValue(1, 77);
    EXPECT_EQ(narrow->positions[1], 0);

    // A maximum below the minimum reads the minimum and puts thumbs at 0,
    // including a range one below (whose step count would be 0).
    for (int16_t maximum : {9, 5, -100}) {
        SCOPED_TRACE(maximum);
        SetSliderRange(ref, kSliderWide, 10, maximum, 7);
        EXPECT_EQ(GetSliderObject(ref, kSliderWide)->positions[0], 0);
        EXPECT_EQ(GetSliderValue(ref, kSliderWide, kSliderLowThumb), 10);
        EXPECT_EQ(GetSliderValue(ref, kSliderWide, kSliderHighThumb), 10);
    }
}

TEST_F(SliderItemsTest, StackedThumbsGiveThePressToTheOneWithRoom)
{
    struct Case {
        int16_t value;
        int position;
        int expected;
    };
    // At the start the second thumb has the whole track to its right; at
    // the end the first has it to its left.
    for (const Case& c : {Case{0, 0, 1}, Case{255, 255, 0}}) {
        SCOPED_TRACE(c.value);
        const WindowRef ref = OpenRange(0, 255, c.value, c.value);
        ASSERT_EQ(GetSliderObject(ref, kSliderWide)->positions[0], c.position);
        ui_.MouseDown(GetDialogWindow(ref), kSliderTrackLeft + c.position, kSliderTop + 8);
        ui_.PumpUntilIdle();
        EXPECT_EQ(GetDraggedSliderThumb(), c.expected);
        EXPECT_TRUE(GetSliderObject(ref, kSliderWide)->IsDragging());
        ui_.MouseUp(GetDialogWindow(ref), kSliderTrackLeft + c.position, kSliderTop + 8);
        ui_.PumpUntilIdle();
        EXPECT_EQ(GetDraggedSliderThumb(), -1);
        CloseDialogRecord(ref);
    }
}

TEST_F(SliderItemsTest, ADragKeepsThePointerBetweenTheNeighboursAndReportsEveryMove)
{
    const WindowRef ref = OpenRange(0, 255, 50, 150);
    HWND dialog = GetDialogWindow(ref);
    MultiThumbSlider* slider = GetSliderObject(ref, kSliderWide);
    ASSERT_EQ(slider->positions[0], 50);
    ASSERT_EQ(slider->positions[1], 150);
    RECT screen{};
    GetWindowRect(GetDesktopWindow(), &screen);

    ui_.MouseDown(dialog, kSliderTrackLeft + 50, kSliderTop + 8);
    ui_.PumpUntilIdle();
    ASSERT_EQ(GetDraggedSliderThumb(), 0);
    // From the track's start to the second thumb.
    const POINT from = ToScreen(ref, kSliderTrackLeft, kSliderTop);
    const POINT to = ToScreen(ref, kSliderTrackLeft + 150, kSliderTop + 22);
    const RECT band = ScreenClip();
    EXPECT_EQ(band.left, from.x);
    EXPECT_EQ(band.top, from.y);
    EXPECT_EQ(band.right, to.x);
    EXPECT_EQ(band.bottom, to.y);

    // Far right, far left, back into the middle: each move reaches the
    // tracking callback; the pointer never leaves the band.
    const int moves[3] = {600, -300, 80};
    for (int x : moves) {
        ui_.MoveMouse(dialog, kSliderTrackLeft + x, kSliderTop + 8);
        ui_.PumpUntilIdle();
        POINT cursor{};
        GetCursorPos(&cursor);
        EXPECT_GE(cursor.x, band.left);
        EXPECT_LT(cursor.x, band.right);
        EXPECT_GE(slider->positions[0], 0);
        EXPECT_LT(slider->positions[0], 150);
    }
    EXPECT_EQ(trackings_, 3);
    EXPECT_EQ(finals_, 0);
    EXPECT_EQ(slider->positions[0], 80);
    EXPECT_EQ(slider->positions[1], 150);

    ui_.MouseUp(dialog, kSliderTrackLeft + 80, kSliderTop + 8);
    ui_.PumpUntilIdle();
    EXPECT_EQ(finals_, 1);
    EXPECT_EQ(trackings_, 3);
    EXPECT_FALSE(slider->IsDragging());
    const RECT freed = ScreenClip();
    EXPECT_TRUE(EqualRect(&freed, &screen));
    EXPECT_EQ(GetSliderValue(ref, kSliderWide, kSliderLowThumb), 80);
    EXPECT_EQ(GetCapture(), nullptr);

    // The last thumb may go one pixel past the track's end.
    ui_.MouseDown(dialog, kSliderTrackLeft + 150, kSliderTop + 8);
    ui_.PumpUntilIdle();
    const POINT end = ToScreen(ref, kSliderTrackLeft + kSliderTrackSpan + 1, 0);
    EXPECT_EQ(ScreenClip().left, ToScreen(ref, kSliderTrackLeft + 80, 0).x);
    EXPECT_EQ(ScreenClip().right, end.x);
    ui_.MouseUp(dialog, kSliderTrackLeft + 150, kSliderTop + 8);
    ui_.PumpUntilIdle();
}

// A thumb taken off its centre moves with the pointer, but the pointer's
// band alone would let it pass its neighbour (or the track's end) by up to
// half a thumb: it stops there, drawn where its value is.
TEST_F(SliderItemsTest, AThumbTakenOffItsCentreStopsAtItsNeighboursAndTheTrackEnds)
{
    const WindowRef ref = OpenRange(0, 255, 50, 150);
    HWND dialog = GetDialogWindow(ref);
    MultiThumbSlider* slider = GetSliderObject(ref, kSliderWide);
    const int h = slider->thumbWidth / 2;
    ASSERT_GT(h, 1);
    struct Case {
        int thumb;
        int grab;   // offset from the thumb's centre
        int to;     // where the pointer goes, from the track's left
        int expected;
    };
    const Case cases[] = {
        {0, -(h - 1), 600, 150},  // low thumb to the right: stops on the high one
        {0, h - 1, -300, 0},      // low thumb to the left: the track's start
        {1, h - 1, -300, 0},      // high thumb to the left: stops on the low one
        {1, -(h - 1), 600, kSliderTrackSpan},  // and to the right: the track's end
    };
    int row = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thumb * 1000 + c.to);
        // Each press on another row, so that none makes a double click.
        row = row == 4 ? 16 : 4;
        const int start = slider->positions[c.thumb];
        ui_.MouseDown(dialog, kSliderTrackLeft + start + c.grab, kSliderTop + row);
        ui_.PumpUntilIdle();
        ASSERT_EQ(GetDraggedSliderThumb(), c.thumb);
        ui_.MoveMouse(dialog, kSliderTrackLeft + c.to, kSliderTop + row);
        ui_.PumpUntilIdle();
        EXPECT_EQ(slider->positions[c.thumb], c.expected);
        ui_.MouseUp(dialog, kSliderTrackLeft + c.to, kSliderTop + row);
        ui_.PumpUntilIdle();
        EXPECT_EQ(slider->positions[c.thumb], c.expected);
        EXPECT_LE(GetSliderValue(ref, kSliderWide, kSliderLowThumb),
                  GetSliderValue(ref, kSliderWide, kSliderHighThumb));
    }
    // The last case left the thumbs at 0 and the track's end, both drawn.
    EXPECT_TRUE(ThumbDrawnAt(ref, 0));
    EXPECT_TRUE(ThumbDrawnAt(ref, kSliderTrackSpan));
}

TEST_F(SliderItemsTest, ADragEndsAndFreesThePointerWhenTheCaptureOrTheDialogGoes)
{
    RECT screen{};
    GetWindowRect(GetDesktopWindow(), &screen);
    {
        const WindowRef ref = OpenRange(0, 255, 50, 150);
        ui_.MouseDown(GetDialogWindow(ref), kSliderTrackLeft + 150, kSliderTop + 8);
        ui_.PumpUntilIdle();
        ASSERT_EQ(GetDraggedSliderThumb(), 1);
        // Another window takes the mouse: the drag ends as if released.
        SetCapture(owner_);
        const RECT clip = ScreenClip();
        EXPECT_TRUE(EqualRect(&clip, &screen));
        EXPECT_EQ(GetDraggedSliderThumb(), -1);
        EXPECT_FALSE(GetSliderObject(ref, kSliderWide)->IsDragging());
        EXPECT_EQ(finals_, 1);
        ReleaseCapture();
        CloseDialogRecord(ref);
    }
    {
        // A slider disabled in the middle of a drag ignores the release,
        // but the pointer is freed.
        const WindowRef ref = OpenRange(0, 255, 50, 150);
        ui_.MouseDown(GetDialogWindow(ref), kSliderTrackLeft + 50, kSliderTop + 8);
        ui_.PumpUntilIdle();
        ASSERT_EQ(GetDraggedSliderThumb(), 0);
        EnableDialogItem(ref, kSliderWide, 0);
        ui_.MouseUp(GetDialogWindow(ref), kSliderTrackLeft + 50, kSliderTop + 8);
        ui_.PumpUntilIdle();
        const RECT clip = ScreenClip();
        EXPECT_TRUE(EqualRect(&clip, &screen));
        EXPECT_FALSE(GetSliderObject(ref, kSliderWide)->IsDragging());
        EXPECT_EQ(GetDraggedSliderThumb(), -1);
        CloseDialogRecord(ref);
    }
    {
        const WindowRef ref = OpenRange(0, 255, 50, 150);
        ui_.MouseDown(GetDialogWindow(ref), kSliderTrackLeft + 50, kSliderTop + 8);
        ui_.PumpUntilIdle();
        ASSERT_EQ(GetDraggedSliderThumb(), 0);
        CloseDialogRecord(ref);
        const RECT clip = ScreenClip();
        EXPECT_TRUE(EqualRect(&clip, &screen));
        EXPECT_EQ(GetDraggedSliderThumb(), -1);
        ui_.MouseUp(owner_, 5, 5);
        ui_.PumpUntilIdle();
    }
}

TEST_F(SliderItemsTest, KeysMoveTheSelectedThumbWithinItsNeighbours)
{
    const WindowRef ref = OpenRange(0, 255, 40, 200);
    MultiThumbSlider* slider = GetSliderObject(ref, kSliderWide);
    ASSERT_EQ(slider->positions[0], 40);
    // Room of the second thumb: from the first (40) to the track's end
    // (256); a page is (256 - 40 + 1) / 8 = 27.
    struct Case {
        UINT key;
        int from;
        int to;
    };
    const Case cases[] = {
        {VK_BACK, 200, 199},  {VK_LEFT, 200, 199},   {VK_UP, 200, 199},     {VK_SPACE, 200, 201},
        {VK_RIGHT, 200, 201}, {VK_DOWN, 200, 201},   {VK_PRIOR, 200, 173},  {VK_NEXT, 200, 227},
        {VK_HOME, 200, 40},   {VK_END, 200, 256},    {VK_NEXT, 250, 256},   {VK_PRIOR, 50, 40},
        {VK_LEFT, 40, 40},    {VK_RIGHT, 256, 256},
    };
    EXPECT_EQ(slider->MoveSelectedThumb(1, VK_LEFT), -1);  // nothing selected yet
    ASSERT_EQ(slider->SelectThumb(1), 1);
    EXPECT_TRUE(slider->IsKeyboardSelected());
    EXPECT_EQ(GetSelectedSliderThumb(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        slider->positions[1] = static_cast<int16_t>(c.from);
        EXPECT_EQ(slider->MoveSelectedThumb(1, c.key), 1);
        EXPECT_EQ(slider->positions[1], c.to);
    }
    slider->positions[1] = 200;
    EXPECT_EQ(slider->MoveSelectedThumb(1, 'A'), -1);
    EXPECT_EQ(slider->MoveSelectedThumb(0, VK_LEFT), -1);  // not the selected thumb
    EXPECT_EQ(slider->positions[1], 200);
    EXPECT_EQ(slider->SelectThumb(2), -1);
    EXPECT_EQ(slider->DeselectThumb(1), 1);
    EXPECT_EQ(slider->MoveSelectedThumb(1, VK_LEFT), -1);
    EXPECT_EQ(GetSelectedSliderThumb(), -1);
}

TEST_F(SliderItemsTest, TheDialogPaintsGrooveAndThumbsAndADisabledSliderShowsNone)
{
    const WindowRef ref = OpenRange(0, 255, 0, 200);
    HWND dialog = GetDialogWindow(ref);
    InvalidateRect(dialog, nullptr, TRUE);
    ui_.PumpUntilIdle();
    // The groove: a raised face with a black line across its middle from
    // half a thumb in on either side.
    EXPECT_EQ(Pixel(ref, 16, 16), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(ref, 297, 39), RGB(128, 128, 128));
    EXPECT_EQ(Pixel(ref, 100, 20), RGB(192, 192, 192));
    EXPECT_EQ(Pixel(ref, 16 + 6, 28), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(ref, 298 - 6 - 1, 28), RGB(0, 0, 0));
    EXPECT_EQ(Pixel(ref, 16 + 5, 28), RGB(192, 192, 192));
    // The thumbs: the black base and the lit left side.
    EXPECT_TRUE(ThumbDrawnAt(ref, 0));
    EXPECT_TRUE(ThumbDrawnAt(ref, 200));
    EXPECT_EQ(Pixel(ref, kSliderTrackLeft + 200 - 6, kSliderTop + 9), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(ref, kSliderTrackLeft + 200, kSliderTop), RGB(0, 0, 0));

    // Disabled: no thumbs, and a press does nothing.
    EXPECT_EQ(EnableDialogItem(ref, kSliderWide, 0), 1);
    EXPECT_FALSE(ThumbDrawnAt(ref, 200));
    InvalidateRect(dialog, nullptr, TRUE);
    ui_.PumpUntilIdle();
    EXPECT_FALSE(ThumbDrawnAt(ref, 0));
    EXPECT_FALSE(ThumbDrawnAt(ref, 200));
    ui_.Click(dialog, kSliderTrackLeft + 200, kSliderTop + 8);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetDraggedSliderThumb(), -1);
    EXPECT_EQ(finals_ + trackings_, 0);
    EXPECT_EQ(EnableDialogItem(ref, kSliderWide, 1), 1);
    EXPECT_TRUE(ThumbDrawnAt(ref, 200));
}

TEST_F(SliderItemsTest, AnOutlineDrawnTwiceLeavesThePicture)
{
    const WindowRef ref = OpenRange(0, 255, 60, 180);
    MultiThumbSlider* slider = GetSliderObject(ref, kSliderWide);
    const std::vector<COLORREF> before = Area(ref);
    slider->DrawThumbOutline(1);
    const std::vector<COLORREF> outlined = Area(ref);
    EXPECT_NE(outlined, before);
    slider->DrawThumbOutline(1);
    EXPECT_EQ(Area(ref), before);
}

TEST_F(SliderItemsTest, ShowingAKitDrawnSliderRepaintsAroundIt)
{
    const WindowRef ref = OpenRange(0, 255, 30, 220);
    HWND dialog = GetDialogWindow(ref);
    ValidateRect(dialog, nullptr);
    EXPECT_EQ(ShowDialogItem(ref, kSliderWide, 0), 1);
    RECT update{};
    GetUpdateRect(dialog, &update, FALSE);
    const RECT widened{16 - 10, 16 - 2, 298 + 10, 40 + 10};
    EXPECT_TRUE(EqualRect(&update, &widened));
    ui_.PumpUntilIdle();
    EXPECT_FALSE(ThumbDrawnAt(ref, 30));
    EXPECT_EQ(ShowDialogItem(ref, kSliderWide, 1), 1);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(ThumbDrawnAt(ref, 30));
    EXPECT_TRUE(ThumbDrawnAt(ref, 220));
    // Unbound ids answer 0.
    EXPECT_EQ(ShowDialogItem(ref, 999, 1), 0);
}

TEST_F(SliderItemsTest, SelectorsNameThumbsByStyle)
{
    const int16_t three[3] = {10, 20, 30};
    const WindowRef ref = OpenShown(kSliderTemplate, [&three](WindowRef r) {
        AddSliderItem(r, kSliderWide, 0, 255, 40, 90, 1, nullptr, nullptr);
        AddMultiThumbSliderItem(r, kSliderThree, 0, 255, 3, three, nullptr, nullptr);
    });
    EXPECT_EQ(GetSliderValue(ref, kSliderWide, kSliderLowThumb), 40);
    EXPECT_EQ(GetSliderValue(ref, kSliderWide, kSliderHighThumb), 90);
    EXPECT_EQ(GetSliderValue(ref, kSliderWide, kSliderMiddleThumb), 90);
    EXPECT_EQ(GetSliderValue(ref, kSliderThree, kSliderLowThumb), 10);
    EXPECT_EQ(GetSliderValue(ref, kSliderThree, kSliderHighThumb), 30);
    EXPECT_EQ(GetSliderValue(ref, kSliderThree, kSliderMiddleThumb), 20);
    EXPECT_EQ(SetSliderValue(ref, kSliderThree, kSliderMiddleThumb, 25), 1);
    EXPECT_EQ(GetSliderObject(ref, kSliderThree)->positions[1], 25);
    EXPECT_EQ(SetSliderValue(ref, kSliderWide, kSliderMiddleThumb, 70), 1);
    EXPECT_EQ(GetSliderValue(ref, kSliderWide, kSliderHighThumb), 70);

    EXPECT_EQ(SliderThumbOfSelector(1, kSliderLowThumb), 0);
    EXPECT_EQ(SliderThumbOfSelector(1, kSliderHighThumb), 1);
    EXPECT_EQ(SliderThumbOfSelector(1, kSliderMiddleThumb), 1);
    EXPECT_EQ(SliderThumbOfSelector(kSliderStyleMultiThumb, kSliderLowThumb), 0);
    EXPECT_EQ(SliderThumbOfSelector(kSliderStyleMultiThumb, kSliderHighThumb), 2);
    EXPECT_EQ(SliderThumbOfSelector(kSliderStyleMultiThumb, kSliderMiddleThumb), 1);

    // Unbound ids and references of other kinds.
    EXPECT_EQ(GetSliderValue(ref, 999, kSliderLowThumb), 0);
    EXPECT_EQ(SetSliderValue(ref, 999, kSliderLowThumb, 3), 0);
    EXPECT_EQ(GetSliderObject(ref, 999), nullptr);
    const WindowRef alias = (WindowRef{kRefKindDialogAlias} << 16) | WindowRefIndex(ref);
    EXPECT_EQ(GetSliderObject(alias, kSliderWide), nullptr);
    EXPECT_EQ(GetSliderValue(alias, kSliderWide, kSliderLowThumb), 0);
}

TEST_F(SliderItemsTest, TrackbarsGetPageStepsAndTicksFromTheirRange)
{
    struct Case {
        int16_t minimum;
        int16_t maximum;
        int page;
        int firstTick;
        int tickCount;
    };
    const Case cases[] = {
        {0, 100, 10, 10, 9},    // 10, 20, ..., 90
        {0, 255, 12, 12, 21},   // 12, 24, ..., 252
        {0, 256, 16, 16, 15},
        {-15, 15, 5, -10, 5},   // -10, -5, 0, 5, 10
        {0, 30, 5, 5, 5},
        {0, 50, 5, 5, 9},
        {0, 10, 2, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        const WindowRef ref = OpenShown(kSliderTemplate, [&c](WindowRef r) {
            AddSliderItem(r, kSliderTrackbar, c.minimum, c.maximum, c.minimum, 0, 2, nullptr, nullptr);
        });
        HWND bar = Control(ref, kSliderTrackbar);
        EXPECT_EQ(SliderPageStep(c.minimum, c.maximum), c.page);
        EXPECT_EQ(SendMessage(bar, TBM_GETPAGESIZE, 0, 0), c.page);
        EXPECT_EQ(SendMessage(bar, TBM_GETLINESIZE, 0, 0), 1);
        EXPECT_EQ(SendMessage(bar, TBM_GETRANGEMIN, 0, 0), c.minimum);
        EXPECT_EQ(SendMessage(bar, TBM_GETRANGEMAX, 0, 0), c.maximum);
        EXPECT_EQ(SendMessage(bar, TBM_GETNUMTICS, 0, 0), c.tickCount + 2);
        EXPECT_EQ(SendMessage(bar, TBM_GETTIC, 0, 0), c.firstTick);
        EXPECT_EQ(SendMessage(bar, TBM_GETTIC, static_cast<WPARAM>(c.tickCount - 1), 0),
                  c.firstTick + (c.tickCount - 1) * c.page);
        EXPECT_TRUE(IsWindowVisible(bar));
        CloseDialogRecord(ref);
    }
}

TEST_F(SliderItemsTest, TickStepsBelowOneSetNoTicks)
{
    const WindowRef ref = OpenShown(kSliderTemplate, [](WindowRef r) {
        AddSliderItem(r, kSliderTrackbar, 0, 100, 50, 0, 8, nullptr, nullptr);
    });
    HWND bar = Control(ref, kSliderTrackbar);
    for (int16_t step : {0, -3}) {
        SetSliderTicks(ref, kSliderTrackbar, step);
        EXPECT_EQ(SendMessage(bar, TBM_GETNUMTICS, 0, 0), 2) << step;
    }
    SetSliderTicks(ref, kSliderTrackbar, 25);
    EXPECT_EQ(SendMessage(bar, TBM_GETNUMTICS, 0, 0), 2 + 3);
}

TEST_F(SliderItemsTest, TrackbarsReportTheEndOfAScrollAsFinal)
{
    const WindowRef ref = OpenShown(kSliderTemplate, [](WindowRef r) {
        AddSliderItem(r, kSliderTrackbar, 0, 100, 50, 0, 9, SliderFinal::Call, SliderTracking::Call);
    });
    HWND dialog = GetDialogWindow(ref);
    HWND bar = Control(ref, kSliderTrackbar);
    for (WORD code = SB_LINEUP; code <= SB_ENDSCROLL; ++code) {
        SCOPED_TRACE(code);
        finals_ = trackings_ = 0;
        EXPECT_EQ(SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(bar)), 0);
        EXPECT_EQ(finals_, code == SB_ENDSCROLL ? 1 : 0);
        EXPECT_EQ(trackings_, code == SB_ENDSCROLL ? 0 : 1);
    }
    // The user's own keys: a step while the key is down, the end when it
    // comes up.
    finals_ = trackings_ = 0;
    SetFocus(bar);
    ui_.Press(VK_RIGHT);
    ui_.PumpUntilIdle();
    EXPECT_EQ(trackings_, 1);
    EXPECT_EQ(finals_, 1);
    EXPECT_EQ(GetSliderValue(ref, kSliderTrackbar, kSliderLowThumb), 51);
    EXPECT_EQ(SetSliderValue(ref, kSliderTrackbar, kSliderHighThumb, 500), 100);

    // A new range: the position is set again and the bar stays shown.
    SetSliderRange(ref, kSliderTrackbar, 10, 20, 15);
    EXPECT_EQ(GetSliderValue(ref, kSliderTrackbar, kSliderLowThumb), 15);
    EXPECT_EQ(SendMessage(bar, TBM_GETRANGEMAX, 0, 0), 20);
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_EQ(EnableDialogItem(ref, kSliderTrackbar, 0), 1);
    EXPECT_FALSE(IsWindowEnabled(bar));
    EXPECT_EQ(ShowDialogItem(ref, kSliderTrackbar, 0), 1);
    EXPECT_FALSE(IsWindowVisible(bar));
}

TEST_F(SliderItemsTest, StepsAndTicksLeaveKitDrawnSlidersAlone)
{
    const WindowRef ref = OpenRange(0, 100, 20, 80);
    const auto* item = reinterpret_cast<const SliderItem*>(FindDialogItem(ref, kSliderWide));
    ASSERT_NE(item, nullptr);
    SliderItem before{};
    std::memcpy(&before, item, sizeof before);
    SetSliderSteps(ref, kSliderWide, 3, 30);
    SetSliderTicks(ref, kSliderWide, 7);
    EXPECT_EQ(std::memcmp(&before, item, sizeof before), 0);
    EXPECT_EQ(item->trackbar, 0);
    EXPECT_EQ(item->visible, 1);
    EXPECT_EQ(item->enabled, 1);
}

TEST_F(SliderItemsTest, ClosingTheDialogGivesBackEveryDrawingObject)
{
    const int16_t four[4] = {1, 2, 3, 4};
    auto bind = [&four](WindowRef r) {
        AddSliderItem(r, kSliderWide, 0, 255, 10, 20, 3, nullptr, nullptr);
        AddMultiThumbSliderItem(r, kSliderThree, 0, 255, 4, four, nullptr, nullptr);
        AddSliderItem(r, kSliderTrackbar, 0, 10, 5, 0, 2, nullptr, nullptr);
    };
    // A first run lets the window system make what it keeps for good (the
    // caption font, ...).
    CloseDialogRecord(OpenShown(kSliderTemplate, bind));
    ui_.PumpUntilIdle();
    ShutdownDialogKit();
    const DWORD start = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);

    const WindowRef ref = OpenShown(kSliderTemplate, bind);
    const auto* item = reinterpret_cast<const SliderItem*>(FindDialogItem(ref, kSliderWide));
    ASSERT_NE(item->thumbBitmaps[0], nullptr);
    EXPECT_EQ(item->thumbBitmaps[0], item->thumbBitmaps[1]);
    EXPECT_NE(item->thumbBitmaps[2], item->thumbBitmaps[0]);
    EXPECT_EQ(GetObjectType(item->thumbBitmaps[2]), static_cast<DWORD>(OBJ_BITMAP));
    InvalidateRect(GetDialogWindow(ref), nullptr, TRUE);
    ui_.PumpUntilIdle();
    EXPECT_GT(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), start);
    CloseDialogRecord(ref);
    ui_.PumpUntilIdle();
    ShutdownDialogKit();  // the thumbs' shared region
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), start);
}

} // namespace
