// The page background: plain and gradient fills into the work image, the
// background picture that replaces them, and the background dialog.
#include <functional>
#include <set>

#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "services/DialogKitTable.h"
#include "templates/PageGradientDialog.h"
#include "templates/tests/PageTestSupport.h"
#include "tools/ColorPicker.h"

namespace template_test {
namespace {

// A page whose width can drop to 0 after its view made the work image.
class ShrinkingPage : public TemplateDatabase {
public:
    ShrinkingPage(RenderViewBase* view, int16_t width, int16_t height) : TemplateDatabase(view, width, height) {}
    // Only the width is overridden; the height stays as constructed.
    int16_t GetPageWidth() const override { return zeroWidth ? 0 : TemplateDatabase::GetPageWidth(); }
    // To be set after SetTemplateDatabase, when the view has its work image at the full size.
    bool zeroWidth = false;
};

class PageBackgroundTest : public PageTest {};

TEST_F(PageBackgroundTest, FillsFollowTheKindTheColoursAndTheRectangle)
{
    // Each case paints twice: the whole page in a known grey, then the fill under test over all or
    // part of it.
    struct Case {
        const char* name;
        int16_t width, height;
        int32_t kind;
        Rgb colour1, colour2;
        ShortRect area; // empty: the whole page
        // Pixels expected afterwards: x, y, colour.
        std::vector<std::tuple<int, int, Rgb>> pixels;
    };
    // Where a pixel still has this colour afterwards, the second fill did not touch it.
    const Rgb kFirst{9, 9, 9};
    // Kind 1 changes from row to row, kind 2 from column to column. A pixel is the first colour in
    // 16.16 fixed point plus its position times the step, cut to a whole number. Blue in the last
    // case steps by (-20 x 65536 + 32768) / 100 = -12779, so row 99 holds 3276800 - 1265121 =
    // 2011679, which is 30. The second colour itself need not be reached: white ends at 254.
    // Positions count from the page's edge, not the rectangle's, and the right and bottom sides
    // are exclusive.
    const std::vector<Case> cases = {
        {"plain", 20, 10, 0, {10, 200, 30}, {0, 0, 0}, {}, {{0, 0, {10, 200, 30}}, {19, 9, {10, 200, 30}}}},
        // (255 x 65536 + 32768) / 256 = 65408 per row: row 1 is still 0, the
        // last row 254.
        {"vertical black to white",
         4,
         256,
         1,
         {0, 0, 0},
         {255, 255, 255},
         {},
         {{0, 0, {0, 0, 0}}, {3, 1, {0, 0, 0}}, {0, 2, {1, 1, 1}}, {2, 128, {127, 127, 127}}, {0, 255, {254, 254, 254}}}},
        // Drawn from x = 100: its left edge has page column 100's colour;
        // what lies left of the rectangle keeps the fill before.
        {"horizontal from x 100",
         256,
         4,
         2,
         {0, 0, 0},
         {255, 255, 255},
         ShortRect(100, 1, 150, 3),
         {{100, 1, {99, 99, 99}}, {149, 2, {148, 148, 148}}, {99, 1, kFirst}, {100, 0, kFirst}, {100, 3, kFirst}}},
        // Darker second colour: step ((10 - 200) x 65536 + 32768) / 100 =
        // -124190 (truncated toward zero) per row in red, -52101 in green.
        {"vertical darkening",
         2,
         100,
         1,
         {200, 100, 50},
         {10, 20, 30},
         {},
         {{0, 0, {200, 100, 50}}, {1, 1, {198, 99, 49}}, {0, 99, {12, 21, 30}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenPage s = MakeScreenPage(c.width, c.height);
        s.page->SetPageColor1(kFirst.data());
        s.page->SetGradientKind(0);
        // The pixels left outside a partial fill can only be judged if this first fill worked.
        ASSERT_EQ(s.page->RenderPageBackground(s.view.get(), nullptr), 1);
        s.page->SetPageColor1(c.colour1.data());
        s.page->SetPageColor2(c.colour2.data());
        s.page->SetGradientKind(c.kind);
        // A null rectangle stands for the whole page, so an empty one in the table is turned into
        // null.
        const ShortRect* area = c.area.IsEmpty() ? nullptr : &c.area;
        EXPECT_EQ(s.page->RenderPageBackground(s.view.get(), area), 1);
        for (const auto& [x, y, colour] : c.pixels)
            EXPECT_EQ(PixelAt(*s.view, x, y), colour) << x << "," << y;
    }
}

TEST_F(PageBackgroundTest, AZeroWidePageIsDrawnInItsFirstColour)
{
    ITmplRenderView view(72, 72);
    ShrinkingPage page(&view, 8, 6);
    view.SetTemplateDatabase(&page);
    // The view must have been set up at 8 x 6 before the width drops, or there would be no pixels
    // to check.
    ASSERT_EQ(view.GetStatus(), 0);
    const Rgb first{40, 50, 60}, second{200, 0, 0};
    page.SetPageColor1(first.data());
    page.SetPageColor2(second.data());
    page.zeroWidth = true;
    // The horizontal step divides by the page width, the vertical one by the height. Both kinds
    // have to cope with a width of 0 and fall back to a plain fill.
    for (int32_t kind : {1, 2}) {
        page.SetGradientKind(kind);
        // Given explicitly, because the page can no longer report its own width.
        const ShortRect all(0, 0, 8, 6);
        EXPECT_EQ(page.RenderPageBackground(&view, &all), 1);
        // The corner farthest from the start, where a gradient would have moved away from the
        // first colour.
        EXPECT_EQ(PixelAt(view, 7, 5), first);
    }
}

TEST_F(PageBackgroundTest, ABackgroundPictureIsDrawnInsteadOfTheFillAndNullBringsTheFillBack)
{
    ScreenPage s = MakeScreenPage(40, 20);
    const Rgb green{20, 200, 40}, red{220, 10, 10};
    s.page->SetPageColor1(red.data());
    // A horizontal gradient from red lies underneath, so green at all three columns means that the
    // picture covers the page's full width.
    s.page->SetGradientKind(2);
    // Both halves are the same green, which makes the picture one plain colour.
    std::unique_ptr<ITmplImage> picture = MakePicture(40, 20, Halves(green, green, 40));
    // release() gives up the test's ownership, so the picture must not be freed here afterwards.
    EXPECT_EQ(s.page->SetBackgroundPicture(picture.release()), 0);
    ASSERT_EQ(s.page->HasBackgroundPicture(), 1);
    // The whole page is marked for repainting, then Update draws what was marked.
    s.view->Invalidate(ShortRect(0, 0, 40, 20));
    EXPECT_EQ(s.view->Update(nullptr), 1);
    for (int x : {0, 20, 39})
        EXPECT_EQ(PixelAt(*s.view, x, 10), green) << x;
    EXPECT_EQ(s.page->DrawBackgroundItem(nullptr), 1);

    // Without the picture the page shows its gradient again, starting at
    // colour 1.
    EXPECT_EQ(s.page->SetBackgroundPicture(nullptr), 0);
    EXPECT_EQ(s.page->HasBackgroundPicture(), 0);
    EXPECT_EQ(s.page->GetBackgroundItem(), nullptr);
    // There is no Invalidate before this one: taking the picture away has to mark the page for
    // repainting by itself.
    s.view->Update(nullptr);
    EXPECT_EQ(PixelAt(*s.view, 0, 10), red);
    // Column 39 has to differ from column 0, which tells the gradient from a plain red fill.
    EXPECT_NE(PixelAt(*s.view, 39, 10), red);
    // The undo state is dropped while the page still exists.
    ClearTemplateUndo();
}

// ---- Dialog 338 ----

Rgb ControlCentreOnScreen(HWND dialog, int id)
{
    // Reads the painted screen and not the dialog's data, so callers pump pending messages first.
    // The surface stores blue, green, red and a fourth byte.
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    const vl::platform::Surface& screen = vl::platform::ScreenSurface();
    const BYTE* p = screen.Row((r.top + r.bottom) / 2) + static_cast<size_t>((r.left + r.right) / 2) * 4;
    return {p[2], p[1], p[0]};
}

// Set by a test's script before it clicks a swatch.
Rgb g_pick{0, 0, 0};

// Stands in for the colour picker: replaces the colour by g_pick, tells the caller through the
// callback if there is one, and returns 1 for a choice made.
int16_t PickColour(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback, int32_t, HWND)
{
    for (int i = 0; i < 3; ++i)
        rgb[i] = g_pick[i];
    if (callback != nullptr)
        callback(rgb, cmyk);
    return 1;
}

// Runs the page's gradient dialog with a script. The responder notes the checked button and then
// calls act, which has to end the dialog with OK or Cancel.
class GradientDialogTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        SetColorPickerForTests(PickColour);
        StartDialogHost();
        // A window gets one answer; false leaves it to itself.
        ui_.SetResponder([this](HWND modal) {
            if (answered_.count(modal) != 0)
                return false;
            // Noted before act, whose pumping may bring the same window round again.
            answered_.insert(modal);
            checked = 0;
            for (int id : {kGradientPlainButton, kGradientHorizontalButton, kGradientVerticalButton})
                if (IsDlgButtonChecked(modal, id) == BST_CHECKED)
                    checked = id;
            // Called without a test for empty, so a test must set act before it opens the dialog.
            act(modal);
            return true;
        });
    }
    void TearDown() override
    {
        SetColorPickerForTests(nullptr);
        StopDialogHost();
        // Turns trouble the driver met during the dialog into a failure of this test.
        EXPECT_TRUE(ui_.Failures().empty());
        PageTest::TearDown();
    }
    void Click(HWND dialog, int id) { ui_.Click(GetDlgItem(dialog, id), 3, 3); }

    int checked = 0;
    std::function<void(HWND)> act;
    vl::platform::test::UiDriver ui_;
    std::set<HWND> answered_;
};

TEST_F(GradientDialogTest, RadioButtonsMapToKindsSwatchesRepaintAndCancelLeavesThePage)
{
    // Kind shown by which button, and the kind each button stores.
    const std::vector<std::pair<int32_t, int>> mapping = {
        {0, kGradientPlainButton}, {1, kGradientVerticalButton}, {2, kGradientHorizontalButton}};
    for (const auto& [kind, button] : mapping) {
        SCOPED_TRACE(kind);
        ScreenPage s = MakeScreenPage(10, 10);
        s.page->SetGradientKind(kind);
        // OK alone: the kind has to survive being shown as a button and read back.
        act = [&](HWND dialog) { Click(dialog, IDOK); };
        EXPECT_EQ(s.page->EditPageGradient(), 1);
        EXPECT_EQ(checked, button);
        EXPECT_EQ(s.page->GetGradientKind(), kind);
        // The other way: clicking the button stores its kind.
        s.page->SetGradientKind(kind == 0 ? 1 : 0);
        // The button is copied into b because a structured binding cannot be captured by name in
        // C++17. The page was first set to another kind, so the click has to change something.
        act = [&, b = button](HWND dialog) {
            Click(dialog, b);
            ui_.PumpUntilIdle();
            Click(dialog, IDOK);
        };
        EXPECT_EQ(s.page->EditPageGradient(), 1);
        EXPECT_EQ(s.page->GetGradientKind(), kind);
    }

    ScreenPage s = MakeScreenPage(10, 10);
    // Six different values, so a swapped channel or swatch would be seen.
    const Rgb c1{1, 2, 3}, c2{4, 5, 6};
    s.page->SetPageColor1(c1.data());
    s.page->SetPageColor2(c2.data());
    s.page->SetGradientKind(0);
    Rgb shown1{}, shown2{}, after1{}, after2{};
    act = [&](HWND dialog) {
        shown1 = ControlCentreOnScreen(dialog, kGradientColour1Swatch);
        shown2 = ControlCentreOnScreen(dialog, kGradientColour2Swatch);
        g_pick = {250, 100, 0};
        Click(dialog, kGradientColour1Swatch);
        // Lets the first pick finish before g_pick is changed for the second.
        ui_.PumpUntilIdle();
        g_pick = {0, 90, 250};
        Click(dialog, kGradientColour2Swatch);
        ui_.PumpUntilIdle();
        Click(dialog, kGradientVerticalButton);
        ui_.PumpUntilIdle();
        // Read after the button click as well, so the picks must outlast the repaint it causes.
        after1 = ControlCentreOnScreen(dialog, kGradientColour1Swatch);
        after2 = ControlCentreOnScreen(dialog, kGradientColour2Swatch);
        Click(dialog, IDCANCEL);
    };
    // Cancel returns 0, and the colours and kind checked below are the page's own, untouched by
    // the two picks and the click on the vertical button.
    EXPECT_EQ(s.page->EditPageGradient(), 0);
    EXPECT_EQ(shown1, c1);
    EXPECT_EQ(shown2, c2);
    EXPECT_EQ(after1, (Rgb{250, 100, 0}));
    EXPECT_EQ(after2, (Rgb{0, 90, 250}));
    EXPECT_EQ(Rgb({s.page->GetPageColour1()[0], s.page->GetPageColour1()[1], s.page->GetPageColour1()[2]}), c1);
    EXPECT_EQ(Rgb({s.page->GetPageColour2()[0], s.page->GetPageColour2()[1], s.page->GetPageColour2()[2]}), c2);
    EXPECT_EQ(s.page->GetGradientKind(), 0);

    // The same picks kept with OK, the option box too.
    act = [&](HWND dialog) {
        g_pick = {250, 100, 0};
        Click(dialog, kGradientColour1Swatch);
        ui_.PumpUntilIdle();
        Click(dialog, kGradientOptionBox);
        ui_.PumpUntilIdle();
        Click(dialog, IDOK);
    };
    EXPECT_EQ(s.page->EditPageGradient(), 1);
    EXPECT_EQ(Rgb({s.page->GetPageColour1()[0], s.page->GetPageColour1()[1], s.page->GetPageColour1()[2]}),
              (Rgb{250, 100, 0}));
    EXPECT_EQ(s.page->GetGradientOption(), 1);
}

} // namespace
} // namespace template_test
