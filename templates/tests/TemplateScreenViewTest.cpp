// The screen views: the page painted zoomed to fit, feedback and small
// shapes drawn straight onto the window, handles, and the GDI objects each
// drawing makes and gives back.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/System.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "templates/TemplateScreenView.h"
#include "templates/tests/TemplateTestSupport.h"

namespace {

using namespace template_test;

// The page colour, chosen in the page's own type; kGreenShown is the same colour as GetPixel
// reports it.
constexpr Rgb kScreenGreen{0, 160, 0};

// Show puts a view of a page into a real window, Paint draws it, and the pixel helpers read back
// what the window shows. A test may call Show again only after dropping view_ and destroying
// window_, since both are overwritten.
class ScreenViewTest : public TemplateTest {
protected:
    void TearDown() override
    {
        // The view goes before the window it draws on. A test that never called Show has no
        // window, hence the check.
        view_.reset();
        if (window_ != nullptr)
            DestroyWindow(window_);
        TemplateTest::TearDown();
    }

    // A screen view of a green page of the size, shown in a window of the
    // size given.
    TemplateScreenView& Show(int16_t pageWidth, int16_t pageHeight, int windowWidth, int windowHeight)
    {
        // A popup without a border has a client area as large as the window, so page and window
        // pixels line up from 0,0. It must be visible for GetPixel to read from it.
        window_ = CreateWindowEx(0, vl::test::TestWindowClass(), "", WS_POPUP | WS_VISIBLE, 10, 10, windowWidth,
                                 windowHeight, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(window_, nullptr);
        view_ = std::make_unique<PhotoPageScreenView>(72, 72);
        page_ = new TestPage(pageWidth, pageHeight);
        page_->background = kScreenGreen;
        page_->SetRenderView(view_.get());
        view_->SetTemplateDatabase(page_);
        // Hands the page over to the view, which is why no delete for it appears here; page_ must
        // not be used once view_ is reset.
        view_->SetOwnsDatabase(1);
        view_->SetWindow(window_);
        view_->SetWindowSize(static_cast<int16_t>(windowWidth), static_cast<int16_t>(windowHeight));
        return *view_;
    }

    void Paint()
    {
        const ShortRect all(0, 0, view_->GetWindowWidth(), view_->GetWindowHeight());
        EXPECT_EQ(view_->Update(&all), 1);
    }

    // Reads the window itself. PixelAt reads the page image behind the view, and the two differ
    // when something is drawn on one of them only.
    COLORREF WindowPixel(int x, int y) const
    {
        HDC dc = GetDC(window_);
        const COLORREF colour = GetPixel(dc, x, y);
        ReleaseDC(window_, dc);
        return colour;
    }

    // Row by row from the top left, so two calls can be compared pixel for pixel.
    std::vector<COLORREF> WindowPixels() const
    {
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(window_);
        for (int y = 0; y < view_->GetWindowHeight(); ++y)
            for (int x = 0; x < view_->GetWindowWidth(); ++x)
                pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(window_, dc);
        return pixels;
    }

    // Counts for the whole process, so one pen, brush or region not given back shows as a higher
    // number.
    static DWORD GdiObjects() { return GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS); }

    HWND window_ = nullptr;
    std::unique_ptr<TemplateScreenView> view_;
};

const COLORREF kGreenShown = RGB(0, 160, 0);

TEST_F(ScreenViewTest, PageIsShownWholeAndNeverEnlarged)
{
    struct Case {
        int16_t pageWidth, pageHeight;
        int windowWidth, windowHeight;
        int16_t numerator, denominator;
        int shownWidth, shownHeight;
    };
    // 400 by 200 in a 200 by 200 window is limited by its width: 200 / 400 gives 1:2 and a picture
    // of 200 by 100. 120 by 80 would have room to grow in 200 by 150 but stays at 1:1.
    const Case cases[] = {
        {400, 200, 200, 200, 1, 2, 200, 100}, // twice as wide as the window: 1:2
        {120, 80, 200, 150, 1, 1, 120, 80},   // smaller: 1:1 in the top-left corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageWidth);
        TemplateScreenView& view = Show(c.pageWidth, c.pageHeight, c.windowWidth, c.windowHeight);
        Paint();
        const ImageWindowRecord* work = view.GetWorkWindow();
        ASSERT_NE(work, nullptr);
        // Multiplied crosswise so that an unreduced ratio such as 2:4 still counts as 1:2.
        EXPECT_EQ(work->zoomNumerator * c.denominator, work->zoomDenominator * c.numerator);
        EXPECT_EQ(work->window, window_);
        EXPECT_EQ(WindowPixel(0, 0), kGreenShown);
        EXPECT_EQ(WindowPixel(c.shownWidth - 1, c.shownHeight - 1), kGreenShown);
        if (c.shownHeight < c.windowHeight) {
            EXPECT_NE(WindowPixel(1, c.shownHeight + 2), kGreenShown);
        }
        if (c.shownWidth < c.windowWidth) {
            EXPECT_NE(WindowPixel(c.shownWidth + 2, 1), kGreenShown);
        }
        // The next case calls Show again, which would lose this window.
        view_.reset();
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

TEST_F(ScreenViewTest, FeedbackDrawnTwiceLeavesTheWindowAsItWas)
{
    TemplateScreenView& view = Show(200, 150, 200, 150);
    Paint();
    const std::vector<COLORREF> before = WindowPixels();
    ShapeStyle style;
    style.fillMode = kFillSolid;
    // A solid fill and a wide line are asked for so that the checks below can show that feedback
    // uses neither.
    style.lineWidth = 5 * 256;
    const ShortPoint corners[] = {{10, 10}, {60, 20}, {40, 70}};
    // Feedback inverts what is there, so drawing the same shapes again restores it. Green 0,160,0
    // turns into 255 - 0, 255 - 160, 255 - 0, which is the 255,95,255 expected on the rectangle's
    // left edge.
    for (int pass = 0; pass < 2; ++pass) {
        view.DrawRectangle(ShortRect(20, 20, 120, 90), kDrawFeedback, &style);
        view.DrawEllipse(ShortRect(30, 40, 150, 130), kDrawFeedback, &style);
        view.DrawLine(ShortPoint(5, 140), ShortPoint(190, 3), kDrawFeedback, &style);
        view.DrawPolygon(corners, 3, kDrawFeedback, &style);
        if (pass == 0) {
            // Inverted along the outline only, with a thin pen and no fill.
            EXPECT_EQ(WindowPixel(20, 50), RGB(255, 95, 255));
            EXPECT_EQ(WindowPixel(22, 50), kGreenShown);
            EXPECT_EQ(WindowPixel(70, 30), kGreenShown);
        }
    }
    EXPECT_EQ(WindowPixels(), before);
}

TEST_F(ScreenViewTest, NarrowStyledRectanglesGoToTheWindowWiderOnesIntoThePage)
{
    ShapeStyle style;
    style.fillMode = kFillSolid;
    style.fillColour[0] = 255;
    style.fillColour[1] = style.fillColour[2] = 0;
    struct Case {
        int16_t width;
        bool onWindow;
    };
    // The limit lies between these two widths: 9 is drawn straight onto the window, 10 into the
    // page image. The point 24,40 is inside both rectangles. For the wide one the window stays
    // green, since nothing has painted it again.
    for (const Case c : {Case{9, true}, Case{10, false}}) {
        SCOPED_TRACE(c.width);
        TemplateScreenView& view = Show(100, 100, 100, 100);
        Paint();
        view.DrawRectangle(ShortRect(20, 20, static_cast<int16_t>(20 + c.width), 60), kDrawNormal, &style);
        const bool windowRed = WindowPixel(24, 40) == RGB(255, 0, 0);
        const bool pageRed = PixelAt(view, 24, 40) == Rgb{255, 0, 0};
        EXPECT_EQ(windowRed, c.onWindow);
        EXPECT_EQ(pageRed, !c.onWindow);
        view_.reset();
        DestroyWindow(window_);
        window_ = nullptr;
    }
}

TEST_F(ScreenViewTest, FillModeTwoIsAForwardDiagonalHatch)
{
    TemplateScreenView& view = Show(100, 100, 100, 100);
    Paint();
    ShapeStyle style;
    style.fillMode = 2;
    style.fillColour[0] = 255;
    style.fillColour[1] = style.fillColour[2] = 0;
    // Nine wide, so it goes straight to the window, where the hatch can be read.
    view.DrawRectangle(ShortRect(10, 10, 19, 60), kDrawNormal, &style);
    int red = 0;
    int other = 0;
    // Stays clear of the outline, and the neighbour one step down and right of each point is still
    // inside the rectangle.
    for (int y = 12; y < 56; ++y)
        for (int x = 12; x < 16; ++x) {
            if (WindowPixel(x, y) != RGB(255, 0, 0)) {
                ++other;
                continue;
            }
            ++red;
            // The hatch runs down to the right.
            EXPECT_EQ(WindowPixel(x + 1, y + 1), RGB(255, 0, 0)) << x << "," << y;
        }
    EXPECT_GT(red, 0);
    // Some red, but less than half, rules out both an empty and a solid fill.
    EXPECT_GT(other, red);
}

TEST_F(ScreenViewTest, HandleIsAHollowBlueSquareOfSix)
{
    TemplateScreenView& view = Show(100, 100, 100, 100);
    Paint();
    view.DrawHandle(ShortPoint(50, 50));
    for (int y = 45; y < 56; ++y)
        for (int x = 45; x < 56; ++x) {
            // Six pixels from 47 to 52, that is from 3 before the point to 2 after it. The loops
            // reach further out and also cover the inside, so a filled or larger square would
            // fail.
            const bool edge = (x >= 47 && x <= 52 && y >= 47 && y <= 52) && (x == 47 || x == 52 || y == 47 || y == 52);
            EXPECT_EQ(WindowPixel(x, y), edge ? RGB(0, 0, 255) : kGreenShown) << x << "," << y;
        }
}

TEST_F(ScreenViewTest, EveryDrawingGivesBackTheObjectsItMade)
{
    TemplateScreenView& view = Show(100, 100, 100, 100);
    Paint();
    ShapeStyle solid;
    solid.fillMode = kFillSolid;
    ShapeStyle hatched;
    hatched.fillMode = 3;
    const ShortPoint corners[] = {{10, 10}, {60, 20}, {40, 70}};
    for (int32_t clip : {kClipNone, kClipRect, kClipEllipse}) {
        view.SetClipKind(clip);
        // Taken after the clip kind is set, so only what the drawing calls leave behind can change
        // the count.
        const DWORD before = GdiObjects();
        // Seven wide, so the normal rectangles are drawn on the window with objects made for them.
        view.DrawRectangle(ShortRect(5, 5, 12, 40), kDrawNormal, &solid);
        view.DrawRectangle(ShortRect(5, 5, 12, 40), kDrawNormal, &hatched);
        view.DrawRectangle(ShortRect(5, 5, 80, 40), kDrawFeedback, &solid);
        view.DrawEllipse(ShortRect(5, 5, 80, 40), kDrawFeedback, nullptr);
        view.DrawLine(ShortPoint(1, 1), ShortPoint(50, 50), kDrawNormal, &hatched);
        view.DrawPolygon(corners, 3, kDrawFeedback, &solid);
        view.DrawHandle(ShortPoint(30, 30));
        EXPECT_EQ(GdiObjects(), before) << "clip kind " << clip;
    }
}

TEST_F(ScreenViewTest, NotificationsReachTheViewsFrameOnlyWithACore)
{
    // Static so that the lambda can use it without a capture; only a lambda without captures
    // converts to a plain function pointer. It outlives the test and is therefore emptied first.
    static std::vector<int> told;
    told.clear();
    // Packs both numbers into one: 103 is kind 1 with value 3, and 204 is kind 2 with value 4.
    SetScreenViewNotifier([](PhotoPageViewCore*, int which, int32_t value) { told.push_back(which * 100 + value); });
    PhotoPageScreenView view(72, 72);
    view.NotifyA(1);
    // Only has to be other than null, as this notifier never looks at the core. The NotifyA(1)
    // before it had no core and is missing from the result.
    view.SetViewCore(reinterpret_cast<PhotoPageViewCore*>(&view));
    view.NotifyA(2);
    view.NotifyB(3);
    view.NotifyC(4);
    // The notifier is not tied to one view, so it is removed before other tests make theirs.
    SetScreenViewNotifier(nullptr);
    EXPECT_EQ(told, (std::vector<int>{2, 103, 204}));
}

} // namespace
