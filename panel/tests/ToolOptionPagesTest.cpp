// The option pages under the tool grid, made by the real panel from the
// templates of the resource library and driven through their controls, on
// the program's own tools.
#include "panel/ToolOptionPage.h"

#include <algorithm>
#include <memory>
#include <string>

#include "imagedoc/ImageZoom.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/image/ImageWindows.h"
#include "model/UndoStore.h"
#include "panel/EnhancePageController.h"
#include "panel/FiveStateButton.h"
#include "panel/PanelShellCalls.h"
#include "panel/ToolGridPane.h"
#include "panel/tests/SidePanelTestSupport.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/DataExchange.h"
#include "platform/framework/Frame.h"
#include "platform/win/Controls.h"
#include "platform/win/Menu.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "prefs/PreferencesBlock.h"
#include "services/DibResources.h"
#include "services/DynString.h"
#include "tools/BrushTools.h"
#include "tools/CurrentEngineTool.h"
#include "tools/ProductToolRegistry.h"
#include "tools/SelectionToolObjects.h"
#include "tools/ShapeTools.h"
#include "tools/TextLayer.h"
#include "tools/ToolOptionAccess.h"
#include "tools/ToolTypeOptions.h"
#include "tools/ViewDispatchTool.h"

namespace option_pages_test {

using imagedoc_test::ImageDocTest;

// Counts the commands it gets; Ctrl+S is its shortcut for command 57603.
class OptionPagesFrame : public CFrameWnd {
public:
    // The frame belongs to a unique_ptr in the fixture. An MFC frame deletes itself at this point,
    // and the reset that follows DestroyWindow would then free it a second time, so the base's
    // version must not run.
    void PostNcDestroy() override {}
    // The low word of wParam is the command id and the high word tells a shortcut from a menu
    // choice. The high word is ignored here, so a save counts whichever way it came, and the
    // command still goes on to the base.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (LOWORD(wParam) == kSaveCommand)
            ++saves;
        return CFrameWnd::OnCommand(wParam, lParam);
    }
    void UseSaveShortcut()
    {
        // FVIRTKEY makes 'S' a virtual key code, to be matched with the wParam of a WM_KEYDOWN
        // instead of a typed character. FCONTROL asks for Ctrl to be down at that moment.
        const ACCEL save{FVIRTKEY | FCONTROL, 'S', kSaveCommand};
        // The frame's own table member gets the handle, so the shortcut goes through the
        // framework's normal key translation and not through code of the test.
        m_hAccelTable = CreateAcceleratorTable(&save, 1);
    }
    static constexpr WORD kSaveCommand = 57603;
    int saves = 0;
};

// The grid's cells of the tools the pages serve.
constexpr int16_t kZoomCell = 0;
// These are positions in the grid, not tool ids. A cell can stand for several tools:
// kRectangleCell first gives 8193, and after a click on the page's ellipse button it gives 8194.
constexpr int16_t kLassoCell = 1;
constexpr int16_t kRectangleCell = 2;
constexpr int16_t kWandCell = 3;
constexpr int16_t kPaintCell = 5;
constexpr int16_t kBucketCell = 7;
constexpr int16_t kTextCell = 11;
constexpr int16_t kShapesCell = 12;
constexpr int16_t kLineCell = 13;

// The halves are cut to whole pixels: a rectangle from 0 to 129 has its centre at 64. The point is
// in the same coordinates as the rectangle passed in.
POINT OptionCentre(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// Builds the real panel on a populated tool registry for each test and puts the process-wide tool
// and panel state back before and after it. A test first makes a picture active with ActiveWindow,
// then opens a page with ChooseCell, works its controls through ClickControl or TypeInto, and
// reads the result from the tools found in the registry.
class ToolOptionPagesTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        // The templates and bitmaps of the pages come from the resource library, so its instance
        // is set before the panel is made. TearDown clears it after the windows are gone.
        SetBitmapResourceInstance(library_);
        vl::platform::RegisterControlClasses();
        ResetPanelControls();
        // Tool state, type options and the grid's variants outlive a test. Without these resets an
        // ellipse chosen in one test would make the rectangle cell open on 8194 in the next, and
        // the starting values the tests assert would depend on their order.
        ResetEngineToolState();
        ResetToolTypeOptions();
        MainToolGrid::ResetVariantToolIds();
        // The fourth call answers the kind of view in front. 1 stands for a picture, which lets
        // the zoom list work; the contact sheet test replaces these calls to answer 6.
        SetPanelShellCalls({nullptr, nullptr, nullptr, [] { return 1; }, [](bool) {}, [] {}});
        textlayer::DefaultTextStyle() = TextStyle();
        registry_ = std::make_unique<ProductToolRegistry>();
        // The tools are registered before the panel exists, so that a cell chosen later finds its
        // tool in the registry.
        registry_->PopulateToolRegistry();
        // A failure here ends SetUp and skips the test body, but GoogleTest still runs TearDown.
        // DestroyPanelWindows therefore has to cope with a frame or panel that was not made.
        ASSERT_TRUE(vl::test::MakePanelWindows(frame_, panel_));
        ui_.PumpUntilIdle();
    }
    void TearDown() override
    {
        // Undoes SetUp from the windows downwards: the pages hand values to tools when they lose
        // the focus, so the windows go while the registry still holds the tools.
        vl::test::DestroyPanelWindows(frame_, panel_);
        registry_.reset();
        // Comes after the windows are destroyed, so that no window of this test is left for the
        // simulated window system to carry into the next.
        vl::platform::test::ResetWindowSystem();
        SetPanelShellCalls({});
        ResetPanelControls();
        ResetEngineToolState();
        textlayer::DefaultTextStyle() = TextStyle();
        SetBitmapResourceInstance(nullptr);
        ImageDocTest::TearDown();
    }

    // An open RGB picture with a view, made the active picture.
    ImageWindowRecord* ActiveWindow(int width = 64, int height = 48)
    {
        CVellunaMFCDoc* document = Keep(OpenPreparedDocument(MakeImage(24, 3, width, height, 90)));
        // Failures come back as null, and the tests assert on the result before they open a page.
        if (document == nullptr)
            return nullptr;
        imagedoc_test::TestImageView* view = AttachView(document);
        ImageWindowRecord* window = view->core.GetImageWindow();
        // A ratio of 1:1 is the known start of the zoom tests: it is entry 4 of the zoom list.
        window->zoomNumerator = window->zoomDenominator = 1;
        window->clientRect = ShortRect(0, 0, 200, 150);
        // The text page and the zoom list work on the active window, so the tests call this helper
        // before ChooseCell.
        SetActiveImageWindow(window);
        return window;
    }
    // The fix tab's tools with the cell's tool chosen: its option page.
    ToolOptionPage* ChooseCell(int16_t cell)
    {
        // The tab is opened on the first call and its controller is kept. Later calls go straight
        // to the grid, so the state of the tab lasts from one chosen cell to the next.
        if (page_ == nullptr) {
            panel_->SelectPage(kEnhanceTab);
            ui_.PumpUntilIdle();
            page_ = dynamic_cast<EnhancePageController*>(panel_->PageOf(kEnhanceTab));
        }
        // Also catches a failed cast above, so a caller sees one null result for a missing tab,
        // host or grid.
        if (page_ == nullptr || page_->Host() == nullptr || page_->Host()->Grid() == nullptr)
            return nullptr;
        MainToolGrid* grid = page_->Host()->Grid();
        // The cell's rectangle is in the grid's client coordinates, which is what the mouse calls
        // below take.
        const POINT at = OptionCentre(grid->GetCellRect(cell));
        ui_.MoveMouse(grid->m_hWnd, at.x, at.y);
        ui_.Click(grid->m_hWnd, at.x, at.y);
        // The choice of the tool and the building of its page may go through posted messages. The
        // queue is emptied before the page is read, or the page of the previous cell could be
        // returned.
        ui_.PumpUntilIdle();
        // Callers take this pointer anew after each choice. Cells with the same template can share
        // one page, as the brush cells do, while another template needs another page, and a
        // pointer kept from before may then be stale.
        return page_->Host()->OptionPage();
    }
    // A click in the middle of a control of the page.
    void ClickControl(CWnd* page, int id)
    {
        CWnd* control = page->GetDlgItem(id);
        // A fatal assertion in a helper leaves the helper and not the test: the test goes on with
        // its own checks after the failure is recorded.
        ASSERT_NE(control, nullptr) << id;
        RECT rect{};
        // A client rectangle starts at 0, 0, so its centre is already a position inside the
        // control and needs no conversion.
        control->GetClientRect(&rect);
        const POINT at = OptionCentre(rect);
        ui_.MoveMouse(control->m_hWnd, at.x, at.y);
        ui_.Click(control->m_hWnd, at.x, at.y);
        ui_.PumpUntilIdle();
    }
    // Replaces an edit's text as one typed change.
    void TypeInto(CWnd& edit, const char* text)
    {
        // The focus is set before the text because a number box is checked again when it loses the
        // focus. A test can then trigger that check by moving the focus away.
        edit.SetFocus();
        // The whole text arrives in one change. Typed key by key, "12" would first pass through
        // "1", which is a valid width and would be stored.
        edit.SetWindowText(text);
        ui_.PumpUntilIdle();
    }
    int32_t CurrentId() const
    {
        EditingTool* tool = registry_->GetCurrentTool();
        // 0 stands for no current tool. No test expects it, so a missing tool shows up as a wrong
        // id instead of a crash.
        return tool != nullptr ? tool->GetToolId() : 0;
    }
    template <class Tool>
    Tool* Find(int32_t id)
    {
        // Gives the same tool under the interface a test needs, such as its brush or selection
        // settings. The result is null when the tool does not have that interface.
        return dynamic_cast<Tool*>(registry_->FindTool(id));
    }
    // A control that the current page did not create has no window handle and counts as not shown.
    // IsWindowVisible also looks at the parents, so a control on a hidden page is not shown
    // either.
    static bool Shown(CWnd& control) { return control.m_hWnd != nullptr && control.IsWindowVisible(); }
    // Valid once ChooseCell has succeeded, since that call has checked the host it goes through.
    MainToolGrid* Grid() const { return page_ != nullptr ? page_->Host()->Grid() : nullptr; }

    std::unique_ptr<ProductToolRegistry> registry_;
    std::unique_ptr<OptionPagesFrame> frame_;
    std::unique_ptr<CVellunaRemoteControl> panel_;
    // Not owned: the controller belongs to the panel and goes with it in TearDown. It starts null
    // for each test because GoogleTest makes a new fixture object each time.
    EnhancePageController* page_ = nullptr;
    vl::platform::test::UiDriver ui_;
};

// ---- Brush, wand, fill and selection pages ---------------------------------------------------

TEST_F(ToolOptionPagesTest, TheHostMakesThePageClassOfEachTemplate)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    // Three of these templates use the plain page class and three a class of their own, so both
    // ways through the host's choice are covered.
    const struct {
        int16_t cell;
        int32_t pageTemplate;
        const CRuntimeClass* kind;
    } cases[] = {
        {kPaintCell, 617, ToolOptionPage::ThisClass()},  {kWandCell, 641, ToolOptionPage::ThisClass()},
        {kShapesCell, 1656, ShapeOptionPage::ThisClass()}, {kLineCell, 1659, LineOptionPage::ThisClass()},
        {kZoomCell, 1652, ZoomOptionPage::ThisClass()},  {kTextCell, 1655, ToolOptionPage::ThisClass()},
    };
    for (const auto& c : cases) {
        ToolOptionPage* page = ChooseCell(c.cell);
        ASSERT_NE(page, nullptr) << c.pageTemplate;
        EXPECT_EQ(page->PageTemplate(), c.pageTemplate);
        // Compares the exact class. A test for "is a kind of" would let a ShapeOptionPage pass
        // where the plain ToolOptionPage is expected.
        EXPECT_EQ(page->GetRuntimeClass(), c.kind) << c.pageTemplate;
        EXPECT_TRUE(page->IsWindowVisible());
    }
}

// Sets the tool's tolerance directly to each end of the range and measures where the thumb lands,
// so it checks the reversed mapping without any dragging.
TEST_F(ToolOptionPagesTest, TheWandToleranceRunsFrom64AtTheLeftTo0AtTheRight)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    ToolOptionPage* page = ChooseCell(kWandCell);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(CurrentId(), 8197);
    CRemoteSlider& tolerance = page->FirstSlider();
    ASSERT_TRUE(Shown(tolerance));
    EXPECT_EQ(tolerance.GetDlgCtrlID(), optionitem::kToleranceSlider);
    EXPECT_TRUE(tolerance.Reversed());
    EXPECT_TRUE(Shown(page->SecondSlider()));
    EXPECT_EQ(page->SecondSlider().GetDlgCtrlID(), optionitem::kFeatherSlider);
    EXPECT_TRUE(Shown(page->FirstPlate()));
    EXPECT_TRUE(Shown(page->SecondPlate()));

    // The thumb stands at the left for 64 and at the right for 0.
    auto* wand = Find<SelectionToolAccess>(8197);
    ASSERT_NE(wand, nullptr);
    wand->SetAllTolerances(64);
    // The tool was changed behind the slider's back, so the slider has to read its value again
    // before the thumb is measured.
    tolerance.RefreshFromOwner();
    const int left = tolerance.ThumbRect().left;
    wand->SetAllTolerances(0);
    tolerance.RefreshFromOwner();
    const int right = tolerance.ThumbRect().left;
    EXPECT_LT(left, right);
    // Two pixels of play are allowed at either end. At the right end the thumb's right edge is
    // compared, because that is the edge that meets the end of the track.
    EXPECT_LE(left - tolerance.TrackRect().left, 2);
    EXPECT_LE(tolerance.TrackRect().right - tolerance.ThumbRect().right, 2);
}

TEST_F(ToolOptionPagesTest, TheFillSourceButtonsHideAndShowTheToleranceAndChooseTheFillTool)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    ToolOptionPage* page = ChooseCell(kBucketCell);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->PageTemplate(), 1651);
    ASSERT_TRUE(Shown(page->FirstSlider()));
    // Colour is the source a reset program starts with, so the tolerance slider is there before
    // the first click.
    EXPECT_EQ(page->CheckButton(optionitem::kColourFill)->State(), ButtonState::Selected);
    EXPECT_EQ(page->CheckButton(optionitem::kPatternFill)->State(), ButtonState::Up);

    ClickControl(page, optionitem::kPatternFill);
    EXPECT_FALSE(Shown(page->FirstSlider()));
    EXPECT_FALSE(Shown(page->FirstPlate()));
    EXPECT_NE(page_->GetFillSource(), 0);
    // Colour and pattern fill are two tools under one cell: 0x3001 fills with the colour and
    // 0x3000 with the pattern. The button changes the current tool as well as the look of the
    // page.
    EXPECT_EQ(CurrentId(), 0x3000);
    EXPECT_EQ(page->CheckButton(optionitem::kColourFill)->State(), ButtonState::Up);

    ClickControl(page, optionitem::kColourFill);
    EXPECT_TRUE(Shown(page->FirstSlider()));
    EXPECT_TRUE(Shown(page->FirstPlate()));
    EXPECT_EQ(page_->GetFillSource(), 0);
    EXPECT_EQ(CurrentId(), 0x3001);

    // Chosen again with the pattern source, the page starts without the slider.
    ClickControl(page, optionitem::kPatternFill);
    // Going through the paint cell makes the bucket page open afresh. The hidden slider and the
    // lit button must then come from the stored fill source and not from controls left over from
    // the click.
    page = ChooseCell(kPaintCell);
    page = ChooseCell(kBucketCell);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(Shown(page->FirstSlider()));
    EXPECT_EQ(page->CheckButton(optionitem::kPatternFill)->State(), ButtonState::Selected);
}

TEST_F(ToolOptionPagesTest, TheSelectionButtonsSwitchTheToolRememberItAndReloadTheFeather)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    // Each row names the cell's first tool and the one its second button switches to. For the
    // lasso cell the first tool is 8196 and the second 8195, so the ids do not follow the order of
    // the buttons.
    const struct {
        int16_t cell;
        int32_t pageTemplate;
        int firstButton;
        int32_t firstTool;
        int secondButton;
        int32_t secondTool;
    } cases[] = {{kRectangleCell, 1654, optionitem::kRectangleSelect, 8193, optionitem::kEllipseSelect, 8194},
                 {kLassoCell, 8535, optionitem::kLasso, 8196, optionitem::kPolygonSelect, 8195}};
    for (const auto& c : cases) {
        ToolOptionPage* page = ChooseCell(c.cell);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->PageTemplate(), c.pageTemplate);
        EXPECT_EQ(CurrentId(), c.firstTool);
        EXPECT_EQ(page->CheckButton(c.firstButton)->State(), ButtonState::Selected);
        ASSERT_TRUE(Shown(page->FirstSlider()));
        EXPECT_EQ(page->FirstSlider().GetDlgCtrlID(), optionitem::kFeatherSlider);
        // The second tool's feather shows once it is chosen.
        auto* second = Find<SelectionToolAccess>(c.secondTool);
        auto* first = Find<SelectionToolAccess>(c.firstTool);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(first, nullptr);
        // The two feathers are put at opposite ends, 0 and 100. A slider that kept showing the
        // first tool's value after the switch would leave the thumb where it was.
        first->SetFeather(0);
        second->SetFeather(100);
        // Brings the thumb to the first tool's 0, so that the position noted next is the left end.
        page->FirstSlider().RefreshFromOwner();
        const int before = page->FirstSlider().ThumbRect().left;

        ClickControl(page, c.secondButton);
        EXPECT_EQ(CurrentId(), c.secondTool);
        // The variant is looked up under the cell's first tool. After the ellipse button, asking
        // for 8193 answers 8194.
        EXPECT_EQ(Grid()->GetVariantToolId(c.firstTool), c.secondTool);
        EXPECT_EQ(page->CheckButton(c.secondButton)->State(), ButtonState::Selected);
        EXPECT_EQ(page->CheckButton(c.firstButton)->State(), ButtonState::Up);
        // The test does not refresh the slider here, so the thumb has moved because the page
        // itself reloaded it for the second tool.
        EXPECT_GT(page->FirstSlider().ThumbRect().left, before);

        // The grid's cell now stands for the second tool: the page opens on it.
        ChooseCell(kPaintCell);
        // The paint cell came in between, so the second tool can only be back through the variant
        // the grid remembered.
        page = ChooseCell(c.cell);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(CurrentId(), c.secondTool);
        EXPECT_EQ(page->CheckButton(c.secondButton)->State(), ButtonState::Selected);
    }
}

// Changes the brush from outside, builds the same page again and checks that the existing grid and
// slider are kept and brought up to date, not made or placed a second time.
TEST_F(ToolOptionPagesTest, ASecondBuildOfABrushPageOnlyLightsThePresetAndReloadsTheSlider)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    ToolOptionPage* page = ChooseCell(kPaintCell);
    ASSERT_NE(page, nullptr);
    BrushPresetGrid* presets = page->BrushGrid();
    ASSERT_NE(presets, nullptr);
    ASSERT_TRUE(Shown(page->FirstSlider()));
    EXPECT_EQ(page->FirstSlider().GetDlgCtrlID(), optionitem::kOpacitySlider);
    // Noted in screen coordinates before the second build. A layout run twice on the same controls
    // would show as a shift of this place.
    const RECT sliderPlace = [&] {
        RECT r{};
        page->FirstSlider().GetWindowRect(&r);
        return r;
    }();
    auto* brush = Find<BrushToolAccess>(4353);
    ASSERT_NE(brush, nullptr);
    brush->SetOpacity(5);
    // Puts the thumb at opacity 5, near the left end, so that the later move to 100 is plain to
    // measure.
    page->FirstSlider().RefreshFromOwner();
    const int atFive = page->FirstSlider().ThumbRect().left;
    // A preset is found by tip and size together; the opacity plays no part in it.
    const int16_t before = BrushPresetGrid::PresetIndex(brush->GetBrushTip(), brush->GetBrushSize());
    ASSERT_EQ(presets->Cell(before)->state, kCellSelected);
    // The tool changes elsewhere: a size of preset 4 and full opacity.
    brush->SetBrushTip(6);
    brush->SetBrushSize(12);
    brush->SetOpacity(100);

    // Called directly on the page that is already built, which is what happens when another brush
    // cell is chosen and the page is shared.
    page->BuildControls();
    ui_.PumpUntilIdle();
    // The same pointer shows that the preset grid was kept. The pointer is also used in the checks
    // below.
    EXPECT_EQ(page->BrushGrid(), presets);
    const int16_t lit = BrushPresetGrid::PresetIndex(6, 12);
    // If the brush had started with tip 6 and size 12, the same cell would have to be both lit and
    // unlit in the next two checks.
    ASSERT_NE(lit, before);
    EXPECT_EQ(presets->Cell(lit)->state, kCellSelected);
    EXPECT_EQ(presets->Cell(before)->state, kCellUp);
    EXPECT_GT(page->FirstSlider().ThumbRect().left, atFive);
    RECT after{};
    page->FirstSlider().GetWindowRect(&after);
    EXPECT_EQ(after.left, sliderPlace.left);
    EXPECT_EQ(after.top, sliderPlace.top);
}

// A slider hands its value to the current tool when it loses the focus. A
// tool chosen in the grid straight after a drag must not lose that value nor
// receive it: the dragged value belongs to the tool it was moved for.
TEST_F(ToolOptionPagesTest, ASliderDraggedJustBeforeAnotherToolIsChosenSetsTheToolItWasMovedFor)
{
    // Works through four hand-overs: brush page to smudge page, smudge page to brush page, brush
    // page to the same brush page, and a tool switched by a button within one page. In each the
    // value must reach the tool that was current during the drag.
    ASSERT_NE(ActiveWindow(), nullptr);
    constexpr int16_t kSprayCell = 6;
    constexpr int16_t kSmudgeCell = 8;
    auto* paint = Find<BrushToolAccess>(4353);
    auto* spray = Find<BrushToolAccess>(4609);
    auto* smudge = Find<BrushToolAccess>(6913);
    auto* wand = Find<SelectionToolAccess>(8197);
    ASSERT_TRUE(paint != nullptr && spray != nullptr && smudge != nullptr && wand != nullptr);
    // Presses on the first slider's thumb, drags to x (client coordinates,
    // past an end when outside 0..127) and releases; the focus stays put.
    auto dragFirstSlider = [&](ToolOptionPage* page, int x) {
        CRemoteSlider& slider = page->FirstSlider();
        // The press has to land on the thumb, whose place depends on the current value, so the
        // centre is worked out for each drag.
        const POINT thumb = OptionCentre(slider.ThumbRect());
        ui_.MouseDown(slider.m_hWnd, thumb.x, thumb.y);
        // The queue is emptied after each step, so that the slider has dealt with the press before
        // the move arrives, and with the move before the release.
        ui_.PumpUntilIdle();
        // Windows sends coordinates outside a control to the window that has captured the mouse.
        // The value stops at the end of the range: -20 gives the opacity its lowest value, 5, and
        // 200 its highest, 100.
        ui_.MoveMouse(slider.m_hWnd, x, thumb.y);
        ui_.PumpUntilIdle();
        ui_.MouseUp(slider.m_hWnd, x, thumb.y);
        ui_.PumpUntilIdle();
    };

    // The brush's opacity (90) to the left end, then the smudge tool: its
    // page has a strength slider on the same place.
    ToolOptionPage* page = ChooseCell(kPaintCell);
    ASSERT_NE(page, nullptr);
    // The drag to 5 is a visible change only because the opacity starts at 90.
    ASSERT_EQ(paint->GetOpacity(), 90);
    dragFirstSlider(page, -20);
    ASSERT_EQ(page->FirstSlider().GetPos(), 5);
    ASSERT_EQ(::GetFocus(), page->FirstSlider().m_hWnd) << "the press gives the slider the focus";
    page = ChooseCell(kSmudgeCell);
    ASSERT_NE(page, nullptr);
    // The value reached the paint brush, although the smudge tool has become current by now.
    EXPECT_EQ(paint->GetOpacity(), 5);
    // The smudge tool keeps its own opacity of 50 and strength of 75. Had the dragged 5 gone to
    // the new current tool, one of them would have changed.
    EXPECT_EQ(smudge->GetOpacity(), 50);
    EXPECT_EQ(smudge->GetStrength(), 75);
    EXPECT_EQ(page->FirstSlider().GetPos(), 75);

    // The smudge strength to the left end, then the spray can (a brush page
    // again): the strength is the smudge tool's, not the brushes'.
    dragFirstSlider(page, -20);
    page = ChooseCell(kSprayCell);
    ASSERT_NE(page, nullptr);
    // The strength of 5 stays with the smudge tool; the spray can and the paint brush still hold
    // their own 50 and 60.
    EXPECT_EQ(smudge->GetStrength(), 5);
    EXPECT_EQ(spray->GetStrength(), 50);
    EXPECT_EQ(paint->GetStrength(), 60);
    // The slider on the brush page shows an opacity again, here the spray can's 90.
    EXPECT_EQ(page->FirstSlider().GetPos(), 90);

    // The spray's opacity past the right end, then the paint brush: the same
    // page is rebuilt and shows the brush's 5 with the thumb at the left end.
    dragFirstSlider(page, 200);
    page = ChooseCell(kPaintCell);
    ASSERT_NE(page, nullptr);
    // Both cells use the same page and the same slider, so the 100 has to be handed over before
    // the slider is loaded with the paint brush's 5.
    EXPECT_EQ(spray->GetOpacity(), 100);
    EXPECT_EQ(paint->GetOpacity(), 5);
    ui_.PumpUntilIdle();
    EXPECT_EQ(page->FirstSlider().GetPos(), 5);
    EXPECT_EQ(page->FirstSlider().ThumbRect().left, 0);

    // The wand's reversed tolerance past the right end (0), then the brush.
    page = ChooseCell(kWandCell);
    ASSERT_NE(page, nullptr);
    // A tolerance of 32 lies inside the range, so a drag to 0 is a change.
    ASSERT_EQ(wand->GetTolerance(), 32);
    dragFirstSlider(page, 200);
    page = ChooseCell(kPaintCell);
    ASSERT_NE(page, nullptr);
    // The tolerance slider is reversed, so its right end is 0 where the opacity's right end is
    // 100.
    EXPECT_EQ(wand->GetTolerance(), 0);
    EXPECT_EQ(paint->GetOpacity(), 5);
    page = ChooseCell(kWandCell);
    ASSERT_NE(page, nullptr);
    ui_.PumpUntilIdle();
    // Opened again, the page shows the stored 0: the thumb touches the right end of the track.
    EXPECT_EQ(page->FirstSlider().ThumbRect().right, page->FirstSlider().TrackRect().right);

    // The rectangle's feather past the right end, then the page's ellipse
    // button: the feather is the rectangle's.
    auto* rectangle = Find<SelectionToolAccess>(8193);
    auto* ellipse = Find<SelectionToolAccess>(8194);
    ASSERT_TRUE(rectangle != nullptr && ellipse != nullptr);
    page = ChooseCell(kRectangleCell);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(CurrentId(), 8193);
    // Noted and not assumed, since what matters is that the ellipse's own feather stays as it was.
    const int16_t ellipseFeather = ellipse->GetFeather();
    dragFirstSlider(page, 200);
    // No cell is chosen here and the page stays. The click on the button takes the focus from the
    // slider while the rectangle is still to receive its feather.
    ClickControl(page, optionitem::kEllipseSelect);
    EXPECT_EQ(CurrentId(), 8194);
    EXPECT_EQ(rectangle->GetFeather(), 100);
    EXPECT_EQ(ellipse->GetFeather(), ellipseFeather);
}

TEST_F(ToolOptionPagesTest, PlaceControlAlignsInTheWidthAndAnswersTheYBelow)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    ToolOptionPage* page = ChooseCell(kWandCell);
    ASSERT_NE(page, nullptr);
    CRemoteControlText& plate = page->FirstPlate();
    RECT rect{};
    plate.GetWindowRect(&rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // Alignment 0 is left, 1 centred and 2 right within a width of 129. A plate 29 wide would be
    // placed at x 0, 50 and 100.
    for (const auto& [alignment, x] : {std::pair{0, 0}, std::pair{1, (129 - width) / 2}, std::pair{2, 129 - width}}) {
        // Hidden before each call, so that the visibility check at the end shows that PlaceControl
        // itself makes the control appear.
        plate.ShowWindow(SW_HIDE);
        // The answer is the first free y below the control, ready to be passed on as the top of
        // the next one: a control 20 high placed at 40 gives 60.
        EXPECT_EQ(page->PlaceControl(&plate, 40, 129, alignment), 40 + height);
        plate.GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates, while PlaceControl works in those of the page.
        page->ScreenToClient(&rect);
        EXPECT_EQ(rect.left, x) << alignment;
        EXPECT_EQ(rect.top, 40);
        EXPECT_EQ(rect.right - rect.left, width);
        EXPECT_TRUE(plate.IsWindowVisible());
    }
}

TEST_F(ToolOptionPagesTest, TheMainWindowsShortcutsWorkWhileAPageButtonHasTheFocus)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    frame_->UseSaveShortcut();
    ToolOptionPage* page = ChooseCell(kBucketCell);
    ASSERT_NE(page, nullptr);
    ClickControl(page, optionitem::kPatternFill);
    // The focus is put on the button explicitly, so the test does not rely on a click to move it.
    page->GetDlgItem(optionitem::kPatternFill)->SetFocus();
    ui_.PumpUntilIdle();
    ASSERT_EQ(::GetFocus(), page->GetDlgItem(optionitem::kPatternFill)->m_hWnd);
    // The key goes the way the program's message loop sends it.
    ui_.KeyDown(VK_CONTROL);
    // Ctrl stays held until the translation below is done, because the shortcut is matched with
    // the state of the keys and not with the message alone.
    ui_.PumpUntilIdle();
    MSG key{};
    // The message is addressed to the button, so the key has to find its way from a control deep
    // in the panel up to the main window's table.
    key.hwnd = ::GetFocus();
    key.message = WM_KEYDOWN;
    key.wParam = 'S';
    // TRUE means the message was used up and must not be dispatched as well.
    const BOOL taken = app_->PreTranslateMessage(&key);
    ui_.PumpUntilIdle();
    ui_.KeyUp(VK_CONTROL);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(taken);
    // Exactly one: a shortcut handled both by the panel and by the frame would count twice.
    EXPECT_EQ(frame_->saves, 1);
}

// ---- Shape and line pages -------------------------------------------------------------------

TEST_F(ToolOptionPagesTest, TheShapeButtonsMakeTheirToolsCurrentAndShowTheirControls)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    auto* page = dynamic_cast<ShapeOptionPage*>(ChooseCell(kShapesCell));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CurrentId(), 4608);
    // The rectangle is current at the start, so it comes last: its row then tests a real switch
    // and leaves 4608 current for the fill buttons below.
    const struct {
        int button;
        int32_t tool;
        bool sides;
        bool square;
        bool circle;
    } cases[] = {{optionitem::kEllipseShape, 4640, false, false, true},
                 {optionitem::kPolygonShape, 4656, true, false, false},
                 {optionitem::kPolylineShape, 4720, false, false, false},
                 {optionitem::kRectangleShape, 4608, false, true, false}};
    for (const auto& c : cases) {
        ClickControl(page, c.button);
        EXPECT_EQ(CurrentId(), c.tool);
        // The variant of the whole cell is kept under the rectangle's id, 4608, whichever shape is
        // current.
        EXPECT_EQ(Grid()->GetVariantToolId(4608), c.tool);
        EXPECT_TRUE(Shown(page->WidthEdit())) << c.tool;
        EXPECT_EQ(Shown(page->SidesEdit()), c.sides) << c.tool;
        EXPECT_EQ(Shown(*page->GetDlgItem(optionitem::kSquareCheck)), c.square) << c.tool;
        EXPECT_EQ(Shown(*page->GetDlgItem(optionitem::kCircleCheck)), c.circle) << c.tool;
        EXPECT_TRUE(Shown(*page->GetDlgItem(optionitem::kFillOnly))) << c.tool;
    }
    // The fill buttons set the style of the current shape.
    const struct {
        int button;
        int32_t style;
    } fills[] = {{optionitem::kFillAndStroke, 1}, {optionitem::kFillOnly, 2}, {optionitem::kStrokeOnly, 0}};
    for (const auto& f : fills) {
        ClickControl(page, f.button);
        // The style goes to the current shape, and the rectangle is the last one chosen above.
        // Fill with outline is 1, fill alone 2 and outline alone 0.
        EXPECT_EQ(Find<ShapeToolBase>(4608)->GetDrawStyle(), f.style);
    }
}

TEST_F(ToolOptionPagesTest, TheConstraintChecksActOnlyForTheirOwnShape)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    auto* page = dynamic_cast<ShapeOptionPage*>(ChooseCell(kShapesCell));
    ASSERT_NE(page, nullptr);
    ShapeToolBase* rectangle = Find<ShapeToolBase>(4608);
    ShapeToolBase* ellipse = Find<ShapeToolBase>(4640);
    ASSERT_EQ(rectangle->GetHelperMode(), 0);
    // The first click turns the constraint on and the second one off again, which shows that the
    // check works both ways.
    ClickControl(page, optionitem::kSquareCheck);
    EXPECT_NE(rectangle->GetHelperMode(), 0);
    ClickControl(page, optionitem::kSquareCheck);
    EXPECT_EQ(rectangle->GetHelperMode(), 0);
    // The circle check sent while the rectangle is current changes nothing.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(optionitem::kCircleCheck, BN_CLICKED), 0);
    // The circle check is hidden while the rectangle is current and cannot be clicked, so its
    // message is sent straight to the page. Neither tool may take it.
    EXPECT_EQ(ellipse->GetHelperMode(), 0);
    EXPECT_EQ(rectangle->GetHelperMode(), 0);
    ClickControl(page, optionitem::kEllipseShape);
    ClickControl(page, optionitem::kCircleCheck);
    EXPECT_NE(ellipse->GetHelperMode(), 0);
    // The same the other way round: the ellipse is current, and the square check's message must
    // not reach the rectangle.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(optionitem::kSquareCheck, BN_CLICKED), 0);
    EXPECT_EQ(rectangle->GetHelperMode(), 0);
}

TEST_F(ToolOptionPagesTest, TheWidthEditRefusesValuesOutOfRangeWithTheFrameworkMessage)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    const struct {
        int16_t cell;
        int32_t tool;
    } pages[] = {{kShapesCell, 4608}, {kLineCell, 4672}};
    for (const auto& p : pages) {
        ToolOptionPage* page = ChooseCell(p.cell);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(CurrentId(), p.tool);
        auto* width = Find<ShapeToolAccess>(p.tool);
        // A known width within the range, so that a refused entry can be told from one that was
        // stored.
        width->SetLineWidth(3);
        auto* edit = page->GetDlgItem(optionitem::kWidthEdit);
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->IsWindowVisible());

        app_->boxes.clear();
        // Holds the reply for the message box that the refused entry brings up, so the box closes
        // with OK without a user.
        app_->answers = {IDOK};
        TypeInto(*edit, "12");
        ASSERT_EQ(app_->boxes.size(), 1u) << p.tool;
        EXPECT_NE(app_->boxes[0].text.find("between 1 and 9"), std::string::npos) << app_->boxes[0].text;
        // The refused 12 did not reach the tool; the width is still the 3 set above.
        EXPECT_EQ(width->GetLineWidth(), 3);

        TypeInto(*edit, "5");
        EXPECT_EQ(width->GetLineWidth(), 5);
        // The count is still the one box from the 12, so a valid width is stored without a
        // message.
        EXPECT_EQ(app_->boxes.size(), 1u);
        // An emptied box is checked when the focus leaves it.
        app_->answers = {IDOK};
        TypeInto(*edit, "");
        // An empty text brings no message while it is being typed, so a user can clear the box and
        // type a new number.
        EXPECT_EQ(app_->boxes.size(), 1u);
        frame_->SetFocus();
        ui_.PumpUntilIdle();
        // The second box comes from the loss of the focus, and the tool keeps the last valid
        // width, 5.
        EXPECT_EQ(app_->boxes.size(), 2u);
        EXPECT_EQ(width->GetLineWidth(), 5);
        app_->answers.clear();
        // Leaves a valid number in the box, so that the focus does not leave an empty box when the
        // next cell is chosen.
        TypeInto(*edit, "7");
        EXPECT_EQ(width->GetLineWidth(), 7);
    }
}

TEST_F(ToolOptionPagesTest, TheSidesEditActsOnlyForThePolygonAndTakesThreeToNine)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    auto* page = dynamic_cast<ShapeOptionPage*>(ChooseCell(kShapesCell));
    ASSERT_NE(page, nullptr);
    auto* polygon = Find<PolygonTool>(4656);
    ASSERT_NE(polygon, nullptr);
    // The start value is noted and not assumed; the point is that typing for another shape leaves
    // it alone.
    const int16_t start = polygon->GetSides();
    // The rectangle is current: typing 4 changes nothing.
    TypeInto(page->SidesEdit(), "4");
    EXPECT_EQ(polygon->GetSides(), start);
    EXPECT_TRUE(app_->boxes.empty());

    ClickControl(page, optionitem::kPolygonShape);
    ASSERT_EQ(CurrentId(), 4656);
    // The rows build on one another: sides is the value after the entry and messages the total so
    // far. 10 and 2 are refused and leave the 9 in place, each with one more box; 3 is stored and
    // the total stays at 2.
    const struct {
        const char* text;
        int16_t sides;
        size_t messages;
    } cases[] = {{"4", 4, 0}, {"9", 9, 0}, {"10", 9, 1}, {"2", 9, 2}, {"3", 3, 2}};
    for (const auto& c : cases) {
        app_->answers = {IDOK};
        TypeInto(page->SidesEdit(), c.text);
        EXPECT_EQ(polygon->GetSides(), c.sides) << c.text;
        EXPECT_EQ(app_->boxes.size(), c.messages) << c.text;
    }
    // The tool itself still takes 10 sides; the page shows them.
    polygon->SetSideCount(10);
    EXPECT_EQ(polygon->GetSides(), 10);
    // Loads the edit from the tool. The 10 is beyond what the edit accepts, yet showing it must
    // not bring up a message, so the count below is still 2.
    page->UpdateShapeControls();
    EXPECT_EQ(page->SidesEdit().GetWindowText(), CString("10"));
    EXPECT_EQ(app_->boxes.size(), 2u);
}

// ---- The text page -----------------------------------------------------------------------------

class TextPageTest : public ToolOptionPagesTest {
protected:
    // A selected text object on the window.
    void AddTextObject(ImageWindowRecord* window, const char* face, int16_t points)
    {
        // Text, place and font are set before the style is handed over. An empty face with 0
        // points makes an object without a font, which two of the tests use.
        TextStyle style;
        style.SetText("Velluna");
        style.SetRect(ShortRect(4, 4, 60, 30));
        style.SetFont(DynString(face), points);
        textlayer::StoreEditedText(window, &style);
    }
    static std::string Chosen(const CRemoteControlDropDownList& list)
    {
        CString text;
        return list.GetSelectedText(text) ? std::string(text.c_str()) : std::string("<none>");
    }
    static std::string FirstFace(const CRemoteControlDropDownList& list)
    {
        // Takes whatever face the list offers first, so the tests do not depend on a certain font
        // being installed.
        return list.Items().empty() ? std::string() : list.Items().front();
    }
};

TEST_F(TextPageTest, ThePageShowsTheFaceSizeAlignmentAndStylesOfTheSelectedText)
{
    ImageWindowRecord* window = ActiveWindow();
    ASSERT_NE(window, nullptr);
    ToolOptionPage* page = ChooseCell(kTextCell);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->PageTemplate(), 1655);
    ASSERT_FALSE(page->FontList().Items().empty());
    const std::string face = FirstFace(page->FontList());
    AddTextObject(window, face.c_str(), 24);
    textlayer::SetTextAlignment(window, 2, 0);
    textlayer::SetTextItalic(window, 1, 0);
    // The page picks up changes of the text object on a timer, not at once. The clock is moved on
    // by hand, and the tick is then handled in the pump.
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Chosen(page->FontList()), face);
    EXPECT_EQ(Chosen(page->SizeList()), "24");
    // Alignment 2 is centred, and its button has to be the lit one of the group while the left
    // button goes up.
    EXPECT_EQ(page->CheckButton(optionitem::kAlignCentre)->State(), ButtonState::Selected);
    EXPECT_EQ(page->CheckButton(optionitem::kAlignLeft)->State(), ButtonState::Up);
    EXPECT_EQ(page->ToggleButton(optionitem::kItalic)->State(), ButtonState::Selected);
    EXPECT_EQ(page->ToggleButton(optionitem::kBold)->State(), ButtonState::Up);
    // Following the style applied nothing: no undo step was made by the page.
    EXPECT_EQ(textlayer::GetTextItalic(window), 1);
}

TEST_F(TextPageTest, NoFaceShowsString136AndNoSizeString137)
{
    ImageWindowRecord* window = ActiveWindow();
    ASSERT_NE(window, nullptr);
    ToolOptionPage* page = ChooseCell(kTextCell);
    ASSERT_NE(page, nullptr);
    const std::string face = FirstFace(page->FontList());
    // An object with a font comes first, so that the lists have entries chosen which the object
    // without a font then has to clear.
    AddTextObject(window, face.c_str(), 12);
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    ASSERT_EQ(Chosen(page->FontList()), face);
    AddTextObject(window, "", 0);
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Chosen(page->FontList()), "<none>");
    EXPECT_EQ(Chosen(page->SizeList()), "<none>");
    // The lists draw their prompts: strings 136 and 137.
    EXPECT_EQ(PanelString(kTextPageNoFaceString), CString("(none)"));
    EXPECT_EQ(PanelString(kTextPageNoSizeString), CString("--"));
}

// The default face, Times New Roman, is not installed here: the page shows
// the family it is drawn with and offers its sizes, and a size chosen then
// applies.
TEST_F(TextPageTest, AClassicFaceShowsAsTheFamilyItIsDrawnWithAndTakesASize)
{
    ImageWindowRecord* window = ActiveWindow();
    ASSERT_NE(window, nullptr);
    ToolOptionPage* page = ChooseCell(kTextCell);
    ASSERT_NE(page, nullptr);
    // A reference to the list's own entries, used for the two searches right below.
    const std::vector<std::string>& faces = page->FontList().Items();
    if (std::find(faces.begin(), faces.end(), "Liberation Serif") == faces.end() ||
        std::find(faces.begin(), faces.end(), "Times New Roman") != faces.end())
        GTEST_SKIP() << "needs Liberation Serif without Times New Roman";
    AddTextObject(window, "Times New Roman", 18);
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Chosen(page->FontList()), "Liberation Serif");
    EXPECT_EQ(Chosen(page->SizeList()), "18");
    ASSERT_FALSE(page->SizeList().Items().empty());
    // Choosing the last size offered goes through the list like a choice of the user. The index is
    // the number of entries less one.
    page->SizeList().SelectItem(static_cast<int16_t>(page->SizeList().Items().size() - 1));
    DynString face;
    int16_t points = 0;
    textlayer::GetTextFont(window, &face, &points);
    // The size is applied although the object asked for a face that is not in the list: the face
    // shown in its place is enough.
    EXPECT_EQ(points, std::atoi(page->SizeList().Items().back().c_str()));
    // The next ticks keep the shown face.
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Chosen(page->FontList()), "Liberation Serif");
}

TEST_F(TextPageTest, ChoosingAFaceAppliesItWithTheFirstSizeOfferedAndASizeWithoutAFaceNothing)
{
    ImageWindowRecord* window = ActiveWindow();
    ASSERT_NE(window, nullptr);
    ToolOptionPage* page = ChooseCell(kTextCell);
    ASSERT_NE(page, nullptr);
    AddTextObject(window, "", 0);
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    ASSERT_EQ(Chosen(page->FontList()), "<none>");
    // A size chosen with no face chosen changes nothing.
    page->SizeList().SetSizes({8, 10, 12});
    page->SizeList().SelectItem(2);
    DynString face;
    // -1 is no possible answer, so the 0 expected below must have been written by GetTextFont.
    int16_t points = -1;
    textlayer::GetTextFont(window, &face, &points);
    EXPECT_EQ(points, 0);
    EXPECT_TRUE(face.IsEmpty());

    // Takes the choice and the sizes away again, so that sizes found after a face is chosen were
    // filled in by the page.
    page->SizeList().SelectItem(-1);
    page->SizeList().SetSizes({});
    const std::string first = FirstFace(page->FontList());
    // No size is chosen at this moment, so the page has to fill the size list for the face first
    // and then apply the first size in it.
    page->FontList().SelectItem(0);
    ASSERT_FALSE(page->SizeList().Items().empty());
    textlayer::GetTextFont(window, &face, &points);
    ASSERT_NE(face.Text(), nullptr);
    EXPECT_EQ(std::string(face.Text()), first);
    EXPECT_EQ(points, std::atoi(page->SizeList().Items().front().c_str()));

    // Then a size chosen applies with that face.
    page->SizeList().SelectItem(static_cast<int16_t>(page->SizeList().Items().size() - 1));
    // The face is already chosen, so this time the size alone is enough to change the text.
    textlayer::GetTextFont(window, &face, &points);
    EXPECT_EQ(points, std::atoi(page->SizeList().Items().back().c_str()));
}

TEST_F(TextPageTest, StyleAndAlignmentButtonsChangeTheSelectedObjectUnderUndo)
{
    ImageWindowRecord* window = ActiveWindow();
    ASSERT_NE(window, nullptr);
    ToolOptionPage* page = ChooseCell(kTextCell);
    ASSERT_NE(page, nullptr);
    AddTextObject(window, FirstFace(page->FontList()).c_str(), 12);
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    // The rows run in order on one object: bold is clicked twice, so it goes on and then off
    // again. Alignment is 3 for right, 2 for centre and 1 for left, and ends on left.
    const struct {
        int button;
        int (*read)(ImageWindowRecord*);
        int expected;
    } cases[] = {{optionitem::kBold, textlayer::GetTextBold, 1},
                 {optionitem::kItalic, textlayer::GetTextItalic, 1},
                 {optionitem::kUnderline, textlayer::GetTextUnderline, 1},
                 {optionitem::kBold, textlayer::GetTextBold, 0},
                 {optionitem::kAlignRight, textlayer::GetTextAlignment, 3},
                 {optionitem::kAlignCentre, textlayer::GetTextAlignment, 2},
                 {optionitem::kAlignLeft, textlayer::GetTextAlignment, 1}};
    for (const auto& c : cases) {
        ClickControl(page, c.button);
        // Read from the text object and not from the button, so the change itself is checked
        // before the page has followed it.
        EXPECT_EQ(c.read(window), c.expected) << c.button;
        EXPECT_TRUE(CanUndo(window->image)) << c.button;
    }
    // The toggles follow the style after the next tick.
    ui_.MoveMouse(frame_->m_hWnd, 5, 5);
    // The pointer has been moved away from the buttons, so that the states below show the style
    // and not a button under the mouse.
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    EXPECT_EQ(page->ToggleButton(optionitem::kItalic)->State(), ButtonState::Selected);
    // Bold is up again after its second click, while italic, clicked once, stays lit.
    EXPECT_EQ(page->ToggleButton(optionitem::kBold)->State(), ButtonState::Up);
    EXPECT_EQ(page->CheckButton(optionitem::kAlignLeft)->State(), ButtonState::Selected);
}

TEST_F(TextPageTest, AnIdlePageRedrawsNothing)
{
    ImageWindowRecord* window = ActiveWindow();
    ASSERT_NE(window, nullptr);
    ToolOptionPage* page = ChooseCell(kTextCell);
    ASSERT_NE(page, nullptr);
    AddTextObject(window, FirstFace(page->FontList()).c_str(), 12);
    ui_.MoveMouse(frame_->m_hWnd, 5, 5);
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    // Paints what is still waiting from the set-up, so that a dirty area found in the loop was
    // made by a tick.
    page->UpdateWindow();
    // A second of ticks with nothing changed leaves every control valid.
    for (int tick = 0; tick < 100; ++tick) {
        ui_.AdvanceClock(10);
        ui_.PumpUntilIdle();
        RECT dirty{};
        // GetUpdateRect answers nonzero while part of a control waits to be painted, and FALSE
        // keeps the query from erasing the background. It is asked after each tick of 10 ms, so
        // the failure message names the tick that caused a redraw.
        for (CWnd* control : std::initializer_list<CWnd*>{&page->FontList(), &page->SizeList(),
                                                          page->ToggleButton(optionitem::kBold),
                                                          page->CheckButton(optionitem::kAlignLeft)})
            ASSERT_FALSE(::GetUpdateRect(control->m_hWnd, &dirty, FALSE)) << tick;
    }
}

// ---- The zoom page -----------------------------------------------------------------------------

TEST(ZoomRatioEntries, EntriesOfRatiosAndPresetsOfEntries)
{
    // The eight listed ratios run from 1:8 at entry 0 to 8:1 at entry 7. Ratios that are not
    // listed, such as 3:1, 2:3 or the empty 0:0, give entry 4, which is 1:1.
    const struct {
        int numerator;
        int denominator;
        int entry;
    } ratios[] = {{1, 8, 0}, {1, 4, 1}, {1, 3, 2}, {1, 2, 3}, {1, 1, 4}, {2, 1, 5}, {4, 1, 6},
                  {8, 1, 7}, {3, 1, 4}, {1, 16, 4}, {6, 1, 4}, {2, 3, 4}, {0, 0, 4}};
    for (const auto& r : ratios)
        EXPECT_EQ(ZoomRatioIndex(r.numerator, r.denominator), r.entry) << r.numerator << ":" << r.denominator;
    // The presets are not a plain offset of the entries: entry 5 is preset 8, but entry 6 is
    // preset 10, because preset 9 is 3:1 and has no entry.
    const int presets[] = {3, 4, 5, 6, 7, 8, 10, 12};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ZoomPresetOfEntry(i), presets[i]);
    // An entry outside 0 to 7, such as the -1 of an empty choice, gives preset 7, the one for 1:1.
    EXPECT_EQ(ZoomPresetOfEntry(-1), 7);
    EXPECT_EQ(ZoomPresetOfEntry(8), 7);
}

TEST_F(ToolOptionPagesTest, TheZoomListFollowsTheWindowAndSetsItsRatio)
{
    ImageWindowRecord* window = ActiveWindow(40, 30);
    ASSERT_NE(window, nullptr);
    auto* page = dynamic_cast<ZoomOptionPage*>(ChooseCell(kZoomCell));
    ASSERT_NE(page, nullptr);
    CZoomDropDownList& list = page->ZoomList();
    ASSERT_EQ(list.Items().size(), 8u);
    EXPECT_EQ(list.Items()[6], "4:1");
    EXPECT_EQ(list.SelectedItem(), 4);

    // 3:1 is not listed: the list shows 1:1.
    ASSERT_NE(SetZoomPreset(window, 9), 0);
    // The list follows the window on a timer, so half a second is let pass before it is read.
    ui_.AdvanceClock(500);
    ui_.PumpUntilIdle();
    EXPECT_EQ(list.SelectedItem(), 4);
    ASSERT_NE(SetZoomPreset(window, 6), 0);
    ui_.AdvanceClock(500);
    ui_.PumpUntilIdle();
    // Preset 6 is 1:2, which stands at entry 3.
    EXPECT_EQ(list.SelectedItem(), 3);

    // Entry 6 is 4:1. The window takes the ratio at once, without waiting for a tick.
    list.SelectItem(6);
    EXPECT_EQ(window->zoomNumerator, 4);
    EXPECT_EQ(window->zoomDenominator, 1);
    EXPECT_EQ(list.SelectedItem(), 6);
    // The entry shown chosen again changes nothing.
    ASSERT_NE(SetZoomPreset(window, 7), 0);
    // The window was set back to 1:1 without a tick, so the list still shows entry 6. Choosing it
    // again is no change for the list, and the window stays at 1:1.
    list.SelectItem(6);
    EXPECT_EQ(window->zoomNumerator, 1);
    EXPECT_EQ(window->zoomDenominator, 1);

    // Without an active window the list keeps its entry and zooms nothing.
    SetActiveImageWindow(nullptr);
    ui_.AdvanceClock(500);
    ui_.PumpUntilIdle();
    EXPECT_EQ(list.SelectedItem(), 6);
    // Entry 1 would set 1:4. The window that was active before must stay at 1:1.
    list.SelectItem(1);
    EXPECT_EQ(window->zoomNumerator, 1);
    EXPECT_EQ(window->zoomDenominator, 1);
}

// At namespace scope, so that the lambda without captures in the next test can read it and the
// test can change the answer while the page is open.
int g_zoomTestViewKind = 1;

TEST_F(ToolOptionPagesTest, TheZoomListLeavesThePictureBehindAContactSheetAlone)
{
    ImageWindowRecord* window = ActiveWindow(40, 30);
    ASSERT_NE(window, nullptr);
    // Set again here because the value outlives the test and may be left over from an earlier run.
    g_zoomTestViewKind = 1;
    // Replaces the calls made in SetUp before the zoom page is opened, so the page asks this
    // variable from the start.
    SetPanelShellCalls({nullptr, nullptr, nullptr, [] { return g_zoomTestViewKind; }, [](bool) {}, [] {}});
    auto* page = dynamic_cast<ZoomOptionPage*>(ChooseCell(kZoomCell));
    ASSERT_NE(page, nullptr);
    CZoomDropDownList& list = page->ZoomList();
    EXPECT_EQ(list.SelectedItem(), 4);

    // A contact sheet comes to the front; the picture's window stays the
    // engine's last one, but it is not the one the user looks at.
    g_zoomTestViewKind = 6;
    ASSERT_NE(SetZoomPreset(window, 6), 0);
    ui_.AdvanceClock(500);
    ui_.PumpUntilIdle();
    EXPECT_EQ(list.SelectedItem(), 4) << "the list does not follow a picture behind the sheet";
    list.SelectItem(6);
    // The ratio is still the 1:2 set behind the sheet; entry 6 would have made it 4:1.
    EXPECT_EQ(window->zoomNumerator, 1);
    EXPECT_EQ(window->zoomDenominator, 2);

    // The picture in front again: the list follows it and sets its ratio.
    g_zoomTestViewKind = 1;
    ui_.AdvanceClock(500);
    ui_.PumpUntilIdle();
    // After the next tick the list catches up with the 1:2 that it passed over while the sheet was
    // in front.
    EXPECT_EQ(list.SelectedItem(), 3);
    list.SelectItem(5);
    EXPECT_EQ(window->zoomNumerator, 2);
    EXPECT_EQ(window->zoomDenominator, 1);
}

TEST_F(ToolOptionPagesTest, TheZoomButtonsSwitchTheZoomToolInAndOut)
{
    ASSERT_NE(ActiveWindow(), nullptr);
    auto* page = dynamic_cast<ZoomOptionPage*>(ChooseCell(kZoomCell));
    ASSERT_NE(page, nullptr);
    auto* zoom = Find<ZoomTool>(0x3100);
    ASSERT_NE(zoom, nullptr);
    ASSERT_EQ(CurrentId(), 0x3100);
    EXPECT_EQ(page->GetDlgItem(optionitem::kZoomIn) != nullptr, true);
    ClickControl(page, optionitem::kZoomOut);
    // The buttons change the direction and the code of the one zoom tool, 27 for out and 18 for
    // in; the current tool id stays 0x3100.
    EXPECT_EQ(zoom->IsZoomOut(), 1);
    EXPECT_EQ(zoom->ToolCode, 27);
    ClickControl(page, optionitem::kZoomIn);
    EXPECT_EQ(zoom->IsZoomOut(), 0);
    EXPECT_EQ(zoom->ToolCode, 18);
    // Another tool current: the buttons leave the zoom tool alone.
    page_->SelectPanelTool(4353);
    ClickControl(page, optionitem::kZoomOut);
    // The zoom tool was left zooming in, so a 1 here would mean that the button had reached it
    // while the brush was current.
    EXPECT_EQ(zoom->IsZoomOut(), 0);
    // Built again with the tool zooming out, "zoomo" is the chosen button.
    page_->SelectPanelTool(0x3100);
    zoom->SetZoomOut(1);
    // The direction was set on the tool and not through a button, so the page has to read it from
    // the tool when it is built.
    page->BuildControls();
    EXPECT_EQ(dynamic_cast<CFiveStateButton*>(page->GetDlgItem(optionitem::kZoomOut))->State(),
              ButtonState::Selected);
}

} // namespace option_pages_test
