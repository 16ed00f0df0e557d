// The fix tab's page as the panel makes it: the list of enhancements over
// the tools area, the grid of tools that makes a tool current and picks the
// colours, the brush presets, and the slider values passed to the current
// tool. The tools are fakes that keep what they are given.
#include "panel/EnhancePageController.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imagedoc/ImageViewCore.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/image/ImageWindows.h"
#include "model/ColorPaletteSync.h"
#include "model/UndoStore.h"
#include "operations/ImageOperation.h"
#include "operations/adjustments/AutoContrastOperation.h"
#include "panel/DeviceCorrectionPage.h"
#include "panel/FiveStateButton.h"
#include "panel/PanelShellCalls.h"
#include "panel/ToolGridPane.h"
#include "panel/ToolOptionPage.h"
#include "panel/tests/SidePanelTestSupport.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/Frame.h"
#include "platform/win/Controls.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/DibResources.h"
#include "services/HelpContext.h"
#include "tools/ColorPaletteWindow.h"
#include "tools/ColorPicker.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditingTool.h"
#include "tools/ToolOptionAccess.h"
#include "tools/ToolRegistry.h"
#include "tools/ToolTypeOptions.h"
#include "tools/ViewDispatchTool.h"

namespace tools_page_test {

using imagedoc_test::ImageDocTest;

// A tool that keeps its colours.
class FakeTool : public EditingTool {
public:
    // The id is the whole identity of a fake: the fixture registers it under this number and the
    // tests find it again with FindTool(id).
    explicit FakeTool(int32_t id) { toolId_ = id; }
    // No option record: the size is 0, nothing is copied out, and copying in answers 1 without
    // reading the block it is given.
    int16_t GetOptionRecordSize() override { return 0; }
    int16_t CopyOptionsOut(void*) override { return 0; }
    int16_t CopyOptionsIn(const void*) override { return 1; }
    // Copies all four bytes, so the caller's array need not outlive the call. Tests then read
    // single channels, such as foreground[0] == 255 after red was current.
    int SetForegroundColor(const uint8_t color[4]) override
    {
        std::memcpy(foreground, color, 4);
        return 1;
    }
    int SetBackgroundColor(const uint8_t color[4]) override
    {
        std::memcpy(background, color, 4);
        return 1;
    }
    int OnButtonDown(ImageViewCore*, ShortPoint, uint16_t) override { return 0; }
    void OnButtonUp(ImageViewCore*, ShortPoint, uint16_t) override {}
    void OnDoubleClick(ImageViewCore*, ShortPoint, uint16_t) override {}
    void OnMouseMove(ImageViewCore*, ShortPoint, uint16_t) override {}
    void OnTimerTick(ImageViewCore*, ShortPoint, uint16_t) override {}
    // Both colours start at zero, so a test that finds 255 in a channel knows that the setter was
    // really called.
    uint8_t foreground[4] = {};
    uint8_t background[4] = {};
};

// One object is both the tool the registry knows and the brush access that presets and sliders
// work through. A test can therefore set a value through the page and read it back from the plain
// fields.
class FakeBrushTool : public FakeTool, public BrushToolAccess {
public:
    using FakeTool::FakeTool;
    int16_t GetBrushSize() override { return size; }
    void SetBrushSize(int16_t value) override { size = value; }
    int16_t GetBrushTip() override { return tip; }
    void SetBrushTip(int16_t value) override { tip = value; }
    int16_t GetStrength() override { return strength; }
    void SetStrength(int16_t value) override { strength = value; }
    int16_t GetOpacity() override { return opacity; }
    void SetOpacity(int16_t value) override { opacity = value; }
    // Size 9 is on purpose not one of the preset sizes 2, 4, 7, 12 and 15: opening the brush's
    // option page has to move it to 7, which the preset tests check.
    int16_t size = 9;
    int16_t tip = 6;
    int16_t strength = 50;
    int16_t opacity = 100;
};

// The setter for all tolerances and the getter share one field, so a value sent by the slider is
// what the slider reads back. The starting 32 also serves as the sign of a tool that no tolerance
// has reached.
class FakeSelectionTool : public FakeTool, public SelectionToolAccess {
public:
    using FakeTool::FakeTool;
    int16_t GetFeather() override { return feather; }
    void SetFeather(int16_t value) override { feather = value; }
    void SetAllTolerances(int16_t value) override { tolerance = value; }
    int16_t GetTolerance() override { return tolerance; }
    int16_t feather = 0;
    int16_t tolerance = 32;
};

class FakeShapeTool : public FakeTool, public ShapeToolAccess {
public:
    using FakeTool::FakeTool;
    int16_t GetLineWidth() override { return width; }
    void SetLineWidth(int16_t value) override { width = value; }
    int16_t width = 1;
};

// The automatic adjustment's stand-in: records what it was given and run on.
class RecordingAdjustment : public ImageOperation {
public:
    // Copies the full 770 bytes (2 + 3 * 256), so the block passed in must be at least that long.
    void SetParameters(const void* block) override
    {
        std::memcpy(parameters, block, sizeof parameters);
        ++parameterBlocks;
    }
    // Flags and image are copied at the moment of the run, because the caller may change them on
    // the object before the test gets to look. The rectangle is kept just as present or absent, as
    // its pointer may not outlive the call.
    int16_t RunOnView(ImageViewCore* view, const ShortRect* rect) override
    {
        ++runs;
        ranOnView = view;
        ranWithRect = rect != nullptr;
        flagsAtRun = flags;
        imageAtRun = destImage;
        return 0;
    }
    // Two leading bytes, then three tables of 256 bytes: table k starts at 2 + k * 256, that is at
    // 2, 258 and 514.
    uint8_t parameters[2 + 3 * 256] = {};
    int parameterBlocks = 0;
    int runs = 0;
    ImageViewCore* ranOnView = nullptr;
    bool ranWithRect = false;
    uint16_t flagsAtRun = 0;
    ImageDescriptorRecord* imageAtRun = nullptr;
};

// What the panel's shell calls answer and record. A viewKind of 6 plays the contact sheet;
// cursorLocks keeps the calls in order, so back() is the state now in force.
struct ShellState {
    int viewKind = 1;
    std::vector<bool> cursorLocks;
    int fileOpens = 0;
    std::function<void()> onFileOpen;
};

// The shell call lambdas capture nothing and reach their state through this one static object. It
// outlives a test, so SetUp puts a fresh one in its place.
ShellState& Shell()
{
    static ShellState state;
    return state;
}

// An MFC frame window deletes itself in PostNcDestroy. Here frame_ holds the frame in a
// unique_ptr, so that deletion has to be switched off or the frame would be freed twice.
class PanelFrame : public CFrameWnd {
public:
    void PostNcDestroy() override {}
};

// The colour picker's stand-in: answers the colour set here for the side it
// was asked for.
struct PickerState {
    // The two lists grow together, one entry for each call of the picker, cancelled calls
    // included: asked[i] and startCmyk[i] belong to the same call.
    std::vector<int32_t> asked;
    std::vector<std::vector<uint8_t>> startCmyk;
    uint8_t answer[4] = {10, 200, 30, 0};
    bool accept = true;
};

PickerState& Picker()
{
    static PickerState state;
    return state;
}

// Stands where the real picker dialog would open. A pick is reported through the callback, after
// the answer has been written to rgb; a cancel returns the same 1 but never calls back, so the
// missing callback is what tells the two apart.
int16_t StandInPicker(uint8_t* rgb, uint8_t* cmyk, ColorPickerCallback callback, int32_t isForeground, HWND)
{
    Picker().asked.push_back(isForeground);
    // Copied before the callback runs, so the list holds the colour the picker was opened on and
    // not what the pick made of it.
    Picker().startCmyk.emplace_back(cmyk, cmyk + 4);
    if (!Picker().accept)
        return 1;
    std::memcpy(rgb, Picker().answer, 4);
    callback(rgb, cmyk);
    return 1;
}

// Integer division rounds the middle down: a cell from 0 to 24 gives 12. For a rectangle of at
// least one pixel each way the point lies inside it.
POINT Centre(const RECT& rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

class ToolsPageTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        SetBitmapResourceInstance(library_);
        vl::platform::RegisterControlClasses();
        // These settings live outside any one test. Without the resets a tool, an option or a cell
        // variant chosen by an earlier test would still be there in the next one.
        ResetPanelControls();
        ResetEngineToolState();
        ResetToolTypeOptions();
        MainToolGrid::ResetVariantToolIds();
        Shell() = ShellState{};
        Picker() = PickerState{};
        SetColorPickerForTests(&StandInPicker);
        // The calls are positional: three left null, then the kind of the active view, the frame's
        // cursor lock and the opening of a file.
        SetPanelShellCalls({nullptr, nullptr, nullptr, [] { return Shell().viewKind; },
                            [](bool locked) { Shell().cursorLocks.push_back(locked); },
                            [] {
                                // Counted before the hook runs, so the count also holds when no
                                // hook is set. The check below is needed because calling an empty
                                // std::function throws.
                                ++Shell().fileOpens;
                                if (Shell().onFileOpen)
                                    Shell().onFileOpen();
                            }});
        const BYTE white[4] = {255, 255, 255, 0};
        const BYTE black[4] = {0, 0, 0, 0};
        // Black over white is the known start. Tests lean on it: a tool's background[1] == 255 is
        // this white, and an untouched foreground has 0 in each channel.
        SetForegroundColor(black);
        SetBackgroundColor(white);
        registry_ = std::make_unique<ToolRegistry>();
        // The three loops sort the ids by the access their fake offers: brush, selection or shape.
        // That decides which slider values a tool can take in the tests below.
        for (int32_t id : {4353, 4609, 7169, 6913, 7170, 7171})
            registry_->AddTool(new FakeBrushTool(id));
        for (int32_t id : {8193, 8194, 8195, 8196, 8197})
            registry_->AddTool(new FakeSelectionTool(id));
        for (int32_t id : {4608, 4640, 4656, 4720, 4672})
            registry_->AddTool(new FakeShapeTool(id));
        // The real zoom tool, registered under 0x3100, since the zoom tests look at its direction
        // and at the engine tool it sets.
        registry_->AddTool(new ZoomTool());
        // Plain fakes with none of the three access interfaces: they can become current and take
        // colours, but have no size, feather or width to set.
        for (int32_t id : {0x3000, 0x3001, 12800, 13057, 7172})
            registry_->AddTool(new FakeTool(id));
        // If this fails, googletest skips the test body but still runs TearDown.
        ASSERT_TRUE(vl::test::MakePanelWindows(frame_, panel_));
        ui_.PumpUntilIdle();
    }
    // The panel's windows go first, while the registry is still alive, because the page keeps a
    // pointer to its current tool. The shell calls also stay in place until the windows are gone.
    void TearDown() override
    {
        vl::test::DestroyPanelWindows(frame_, panel_);
        registry_.reset();
        vl::platform::test::ResetWindowSystem();
        SetPanelShellCalls({});
        SetColorPickerForTests(nullptr);
        // Set by the test of the list entries; cleared here for every test, so that it is also
        // gone when that test stops early on a failed ASSERT.
        SetDeviceCorrectionRunner(nullptr);
        ResetPanelControls();
        ResetEngineToolState();
        SetBitmapResourceInstance(nullptr);
        ImageDocTest::TearDown();
    }

    // The fix tab chosen: the page shows the tools.
    EnhancePageController* OpenTools()
    {
        // Pumped before the page is fetched, so that work queued by the tab change is done. The
        // cast gives null if the tab holds some other kind of page.
        panel_->SelectPage(kEnhanceTab);
        ui_.PumpUntilIdle();
        return dynamic_cast<EnhancePageController*>(panel_->PageOf(kEnhanceTab));
    }
    // The tools page opened with red as the foreground colour.
    EnhancePageController* OpenToolsInRed()
    {
        const BYTE red[4] = {255, 0, 0, 0};
        // Set before the tab opens and without a CurrentColorsChanged notice: the grid does not
        // exist yet and shows the colour from its first painting.
        SetForegroundColor(red);
        return OpenTools();
    }
    MainToolGrid* Grid(EnhancePageController* page)
    {
        // A missing page or host gives null instead of a crash, so a test needs just one ASSERT on
        // the result. The host itself has no grid while the tools are closed.
        return page != nullptr && page->Host() != nullptr ? page->Host()->Grid() : nullptr;
    }
    // The tools page opened, and the rectangle of its grid's colour cell.
    MainToolGrid* OpenColourCell(RECT* cell)
    {
        // When no grid comes up, *cell is left as it was: check the returned pointer before using
        // the rectangle.
        MainToolGrid* grid = Grid(OpenTools());
        if (grid != nullptr)
            *cell = grid->GetCellRect(MainToolGrid::kColorCell);
        return grid;
    }
    // A press and release in the middle of a cell of the tools grid.
    void ClickCell(MainToolGrid* grid, int16_t cell)
    {
        // The pointer is moved onto the cell before the press, as a real mouse would do. The clock
        // is not advanced here, so a second press on the same cell soon after can count as a
        // double click; tests that come back to a cell put AdvanceClock(1000) in between.
        const POINT at = Centre(grid->GetCellRect(cell));
        ui_.MoveMouse(grid->m_hWnd, at.x, at.y);
        ui_.Click(grid->m_hWnd, at.x, at.y);
        ui_.PumpUntilIdle();
    }
    // An open RGB (or other) picture with a view, made the active picture.
    CVellunaMFCDoc* ActivePicture(int depth = 24, int type = 3)
    {
        // The picture is always 16 by 12 pixels; the tests that write pixels size their buffers by
        // that. Depth and type vary, for example 8 and 1 for a picture that the automatic
        // adjustment skips.
        CVellunaMFCDoc* document = Keep(OpenPreparedDocument(MakeImage(depth, type, 16, 12, 90)));
        if (document == nullptr)
            return nullptr;
        // The view has to be attached first, since the window made active is the one that belongs
        // to the view's core.
        imagedoc_test::TestImageView* view = AttachView(document);
        SetActiveImageWindow(view->core.GetImageWindow());
        return document;
    }
    // Every pixel of the named art equals what the window shows in `rect`.
    static std::string ArtDifference(HWND hwnd, const char* name, const RECT& rect)
    {
        // Returns an empty string when all pixels match, otherwise a message with the first
        // difference found. Art that cannot be loaded is reported the same way, so a misspelt name
        // fails the test instead of passing unseen.
        HBITMAP art = AfxLoadResourceBitmap(name);
        if (art == nullptr)
            return std::string("no art ") + name;
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, art);
        HDC shown = GetDC(hwnd);
        std::string difference;
        // Art is read from its own corner and the window from the corner of `rect`: for a cell at
        // left 96, art pixel 3 is compared with window pixel 99. The size of `rect` sets the
        // range, and both loops stop at the first mismatch.
        for (int y = 0; y < rect.bottom - rect.top && difference.empty(); ++y)
            for (int x = 0; x < rect.right - rect.left && difference.empty(); ++x)
                if (GetPixel(memory, x, y) != GetPixel(shown, rect.left + x, rect.top + y))
                    difference = std::string(name) + " differs at " + std::to_string(x) + "," + std::to_string(y);
        ReleaseDC(hwnd, shown);
        // GDI does not delete a bitmap that is still selected into a device context, so the old
        // object goes back in before the context and the art are deleted.
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        DeleteObject(art);
        return difference;
    }
    // Reads what has been painted already. After a change that merely invalidates the window, call
    // UpdateWindow or pump first, or the old colour comes back.
    static COLORREF ShownAt(HWND hwnd, POINT point)
    {
        HDC dc = GetDC(hwnd);
        const COLORREF colour = GetPixel(dc, point.x, point.y);
        ReleaseDC(hwnd, dc);
        return colour;
    }
    template <class Tool>
    Tool* FindTool(int32_t id)
    {
        // The cast gives null for a tool of another class. It also accepts a base class:
        // FindTool<FakeTool> finds brushes, selections and shapes alike.
        return dynamic_cast<Tool*>(registry_->FindTool(id));
    }

    std::unique_ptr<ToolRegistry> registry_;
    std::unique_ptr<PanelFrame> frame_;
    std::unique_ptr<CVellunaRemoteControl> panel_;
    vl::platform::test::UiDriver ui_;
};

// Later tests take this starting state for granted: entry 4 of the list chosen, cell 5 selected
// and tool 4353 current with option page 617.
TEST_F(ToolsPageTest, OpeningTheTabShowsTheListAndTheGridWithThePaintBrushCurrent)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenTools();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Mode(), kEnhanceTools);
    ASSERT_NE(page->ListBox(), nullptr);
    ASSERT_NE(page->ListBox()->m_hWnd, nullptr);
    // Five entries numbered from 0, so 4 is the last one, the Tools entry. The adjustment pages
    // come back to it when they are done.
    EXPECT_EQ(page->ListBox()->GetCount(), 5);
    EXPECT_EQ(page->ListBox()->GetCurSel(), 4);
    ASSERT_NE(page->Host(), nullptr);
    RECT placed{};
    page->Host()->GetWindowRect(&placed);
    // Turned from screen to panel coordinates, so the numbers below hold wherever the frame
    // stands: 162 wide and 252 high, directly from the panel's left edge.
    panel_->ScreenToClient(&placed);
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.top, 147);
    EXPECT_EQ(placed.right, 162);
    EXPECT_EQ(placed.bottom, 399);

    MainToolGrid* grid = Grid(page);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->SelectedCell(), 5);
    ASSERT_NE(registry_->GetCurrentTool(), nullptr);
    EXPECT_EQ(registry_->GetCurrentTool()->GetToolId(), 4353);
    EXPECT_EQ(page->Host()->OptionTemplate(), 617);
    // The cells show their art: the paint brush Selected, the others Up.
    grid->UpdateWindow();
    // The last letter of an art name is the state: F for Selected and U for Up; the hover test
    // also uses O.
    EXPECT_EQ(ArtDifference(grid->m_hWnd, "paintF", grid->GetCellRect(5)), "");
    EXPECT_EQ(ArtDifference(grid->m_hWnd, "zoomU", grid->GetCellRect(0)), "");
    EXPECT_EQ(ArtDifference(grid->m_hWnd, "dustU", grid->GetCellRect(16)), "");
}

TEST_F(ToolsPageTest, APressOnACellMakesItsToolCurrentWithTheColoursAndShowsItsOptionPage)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenToolsInRed();
    MainToolGrid* grid = Grid(page);
    ASSERT_NE(grid, nullptr);

    ClickCell(grid, 13); // line
    ASSERT_NE(registry_->GetCurrentTool(), nullptr);
    EXPECT_EQ(registry_->GetCurrentTool()->GetToolId(), 4672);
    EXPECT_EQ(page->Host()->OptionTemplate(), 1659);
    EXPECT_EQ(page->CurrentCell(), 13);
    // Red and white differ from the fake's zeroed colours in these channels, so both checks fail
    // unless the press handed the tool its foreground and its background.
    EXPECT_EQ(FindTool<FakeTool>(4672)->foreground[0], 255);
    EXPECT_EQ(FindTool<FakeTool>(4672)->background[1], 255);

    ClickCell(grid, 5); // paint
    EXPECT_EQ(registry_->GetCurrentTool()->GetToolId(), 4353);
    ASSERT_NE(page->Host()->OptionPage(), nullptr);
    EXPECT_EQ(page->Host()->OptionPage()->PageTemplate(), 617);
    EXPECT_TRUE(page->Host()->OptionPage()->IsWindowVisible());
    // Choosing a cell must also let the former one go, so both ends of the change are checked.
    EXPECT_EQ(grid->Cell(5)->state, kCellSelected);
    EXPECT_EQ(grid->Cell(13)->state, kCellUp);
    // Presses on the panel's views leave the frame's active view alone.
    ui_.Click(page->Host()->OptionPage()->m_hWnd, 60, 80);
    ui_.Click(page->Host()->m_hWnd, 5, 240);
    ui_.PumpUntilIdle();
    // In MFC a press inside a view normally makes it the frame's active view. Null here means that
    // the panel's presses did not take that place.
    EXPECT_EQ(frame_->GetActiveView(), nullptr);

    ClickCell(grid, 4); // crop: no option page
    // -1 is the answer for a tool without an option page, and the page window of the former tool
    // must be gone with it.
    EXPECT_EQ(page->Host()->OptionTemplate(), -1);
    EXPECT_EQ(page->Host()->OptionPage(), nullptr);
}

TEST_F(ToolsPageTest, OverAContactSheetTheGridShowsCursor48IgnoresPressesAndLocksTheFrameCursor)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenTools();
    MainToolGrid* grid = Grid(page);
    ASSERT_NE(grid, nullptr);
    Shell().viewKind = 6;
    // A known shape to start from, so that the end of the test can tell that the cursor was given
    // back.
    SetCursorShape(0);
    const POINT zoom = Centre(grid->GetCellRect(0));
    ui_.MoveMouse(grid->m_hWnd, zoom.x, zoom.y);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(page->CursorBlocked());
    EXPECT_EQ(GetCursorShape(), kBlockedPanelCursor);
    ASSERT_FALSE(Shell().cursorLocks.empty());
    EXPECT_TRUE(Shell().cursorLocks.back());

    // The press lands on the zoom cell, yet the brush must stay current and cell 5 selected.
    ui_.Click(grid->m_hWnd, zoom.x, zoom.y);
    ui_.PumpUntilIdle();
    EXPECT_EQ(registry_->GetCurrentTool()->GetToolId(), 4353);
    EXPECT_EQ(grid->SelectedCell(), 5);

    // The pointer leaves: the next pointer check gives the cursor back.
    ui_.MoveMouse(frame_->m_hWnd, 5, 5);
    // Moving the pointer onto the frame is not enough: the grid learns of it in a timed check, so
    // the test clock has to move before the pump.
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    EXPECT_FALSE(page->CursorBlocked());
    EXPECT_FALSE(Shell().cursorLocks.back());
    EXPECT_EQ(GetCursorShape(), 0);
}

TEST_F(ToolsPageTest, OverAContactSheetTheListIgnoresPresses)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenTools();
    // The view kind changes after the page is open, so the block has to come from asking the shell
    // anew and not from something remembered at opening.
    Shell().viewKind = 6;
    CRemoteEnhanceListBox* list = page->ListBox();
    ASSERT_NE(list, nullptr);
    RECT first{};
    list->GetItemRect(0, &first);
    const POINT at = Centre(first);
    ui_.MoveMouse(list->m_hWnd, at.x, at.y);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(page->CursorBlocked());
    ui_.Click(list->m_hWnd, at.x, at.y);
    ui_.PumpUntilIdle();
    // Entry 0 was pressed; the page's mode and the chosen entry must both still be those of the
    // tools.
    EXPECT_EQ(page->Mode(), kEnhanceTools);
    EXPECT_EQ(list->ChosenEntry(), 4);
}

TEST_F(ToolsPageTest, TheColourCellPicksTheBackgroundAtItsLowerRightAndTheForegroundElsewhere)
{
    ASSERT_NE(ActivePicture(), nullptr);
    RECT cell{};
    MainToolGrid* grid = OpenColourCell(&cell);
    ASSERT_NE(grid, nullptr);
    const struct {
        int dx, dy;
        int foreground;
    } cases[] = {
        {30, 27, 0}, {40, 40, 0}, {45, 30, 0}, // lower right: background
        {5, 5, 1},   {20, 40, 1}, {40, 17, 1}, {29, 26, 1}, {29, 40, 0},
    };
    // The background needs the point to be far enough right and far enough down. (40,17) is right
    // but too high and (20,40) is low but too far left, so both give the foreground. (29,26) and
    // (29,40) differ in height alone and fall on different sides.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        // Emptied for each point, so that the size of 1 below speaks of this press alone.
        Picker().asked.clear();
        ui_.MoveMouse(grid->m_hWnd, cell.left + c.dx, cell.top + c.dy);
        ui_.Click(grid->m_hWnd, cell.left + c.dx, cell.top + c.dy);
        ui_.PumpUntilIdle();
        ASSERT_EQ(Picker().asked.size(), 1u);
        // The picker is told the side as a number: 1 for the foreground, 0 for the background.
        EXPECT_EQ(Picker().asked[0], c.foreground);
        // The tool's cell stays chosen.
        EXPECT_EQ(grid->SelectedCell(), 5);
        EXPECT_EQ(registry_->GetCurrentTool()->GetToolId(), 4353);
    }
}

TEST_F(ToolsPageTest, APickedColourGoesToTheToolBecomesCurrentAndShowsInTheSwatches)
{
    ASSERT_NE(ActivePicture(), nullptr);
    RECT cell{};
    MainToolGrid* grid = OpenColourCell(&cell);
    ASSERT_NE(grid, nullptr);

    ui_.Click(grid->m_hWnd, cell.left + 5, cell.top + 5);
    ui_.PumpUntilIdle();
    grid->UpdateWindow();
    // The second channel is checked because it is 0 in the starting black and 200 in the answer.
    EXPECT_EQ(GetForegroundColor()[1], 200);
    EXPECT_EQ(FindTool<FakeBrushTool>(4353)->foreground[1], 200);
    EXPECT_EQ(ShownAt(grid->m_hWnd, Centre(grid->ForegroundSwatch())), RGB(10, 200, 30));
    // The background shows in two rectangles, numbered 0 and 1. The first is looked at here, while
    // the background is still white, and the second after its own pick.
    EXPECT_EQ(ShownAt(grid->m_hWnd, Centre(grid->BackgroundSwatch(0))), RGB(255, 255, 255));

    // Changing one byte makes the next answer (90,200,30), so that a pick landing on the wrong
    // side would show in the swatches.
    Picker().answer[0] = 90;
    ui_.Click(grid->m_hWnd, cell.left + 40, cell.top + 40);
    ui_.PumpUntilIdle();
    grid->UpdateWindow();
    EXPECT_EQ(GetBackgroundColor()[0], 90);
    EXPECT_EQ(FindTool<FakeBrushTool>(4353)->background[0], 90);
    EXPECT_EQ(ShownAt(grid->m_hWnd, Centre(grid->BackgroundSwatch(1))), RGB(90, 200, 30));
    EXPECT_EQ(ShownAt(grid->m_hWnd, Centre(grid->ForegroundSwatch())), RGB(10, 200, 30));

    // A pick the user cancels changes nothing.
    Picker().accept = false;
    // The answer still starts with 90, so a cancelled pick that leaked through would change the
    // foreground's first channel from 10 to 90.
    ui_.Click(grid->m_hWnd, cell.left + 5, cell.top + 5);
    ui_.PumpUntilIdle();
    EXPECT_EQ(GetForegroundColor()[0], 10);
}

// The picker opens on the colour's CMYK form as well (the form a CMYK
// picture starts it from), and a pick brings the grey level that grey
// pictures paint with.
TEST_F(ToolsPageTest, ThePickerStartsOnTheCurrentCmykAndAPickSetsItsGreyLevel)
{
    ASSERT_NE(ActivePicture(), nullptr);
    RECT cell{};
    MainToolGrid* grid = OpenColourCell(&cell);
    ASSERT_NE(grid, nullptr);
    const BYTE foregroundCmyk[4] = {11, 22, 33, 44}, backgroundCmyk[4] = {55, 66, 77, 88};
    SetForegroundCmyk(foregroundCmyk);
    SetBackgroundCmyk(backgroundCmyk);
    // A known level to start from, so that the value checked after the pick must have come from
    // the pick.
    SetForegroundIndex(0);

    ui_.Click(grid->m_hWnd, cell.left + 5, cell.top + 5);
    ui_.PumpUntilIdle();
    ASSERT_EQ(Picker().startCmyk.size(), 1u);
    EXPECT_EQ(Picker().startCmyk[0], (std::vector<uint8_t>{11, 22, 33, 44}));
    // The weights add up to 256. For (10,200,30) the sum is 770 + 30000 + 870 = 31640, and 31640 /
    // 256 gives 123 in whole numbers.
    EXPECT_EQ(GetForegroundIndex(), (77 * 10 + 150 * 200 + 29 * 30) / 256);

    Picker().answer[0] = 90;
    ui_.Click(grid->m_hWnd, cell.left + 40, cell.top + 40);
    ui_.PumpUntilIdle();
    ASSERT_EQ(Picker().startCmyk.size(), 2u);
    EXPECT_EQ(Picker().startCmyk[1], (std::vector<uint8_t>{55, 66, 77, 88}));
    // With 90 as red the sum is 6930 + 30000 + 870 = 37800, which gives 147.
    EXPECT_EQ(GetBackgroundIndex(), (77 * 90 + 150 * 200 + 29 * 30) / 256);
}

TEST_F(ToolsPageTest, AColourChangedElsewhereShowsInTheColourCellAtOnce)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenTools();
    MainToolGrid* grid = Grid(page);
    ASSERT_NE(grid, nullptr);
    // Paints the old colour first, so that the new one seen below cannot come from the grid's
    // first painting.
    grid->UpdateWindow();
    // As the floating colour palette does on a pick: the colour, then the
    // notice to everything that shows current colours.
    const BYTE colour[4] = {12, 34, 240, 0};
    SetForegroundColor(colour);
    CurrentColorsChanged();
    // No UpdateWindow and no pump stand between the notice and this reading: the notice itself has
    // to bring the cell up to date on the screen.
    EXPECT_EQ(ShownAt(grid->m_hWnd, Centre(grid->ForegroundSwatch())), RGB(12, 34, 240));
}

// An indexed picture made active moves the current colours to the nearest
// entries of its palette, the colours its tools will lay: the colour cell
// shows them at once, not the colours it showed before.
TEST_F(ToolsPageTest, ColoursSnappedToAnIndexedPictureShowInTheColourCellAtOnce)
{
    ASSERT_NE(ActivePicture(), nullptr);
    // The palette window needs the dialog host running; both are taken down in the opposite order
    // at the end of the test.
    StartDialogHost();
    CreateColorPaletteWindow(0);
    ASSERT_TRUE(ColorPaletteExists());
    MainToolGrid* grid = Grid(OpenToolsInRed());
    ASSERT_NE(grid, nullptr);
    grid->UpdateWindow();
    // Makes sure that the cell really showed red before the picture came, otherwise the change
    // checked below would prove little.
    ASSERT_EQ(ShownAt(grid->m_hWnd, Centre(grid->ForegroundSwatch())), RGB(255, 0, 0));

    ImageDescriptorRecord* image = MakeImage(8, kImageTypeIndexed, 16, 12, 1);
    ASSERT_NE(image, nullptr);
    // The two-entry palette is written before the document is opened on the image, so the document
    // has it from the start.
    image->palette.count = 2;
    const uint8_t entries[2][3] = {{10, 20, 30}, {200, 40, 50}};
    std::memcpy(image->palette.entries[0], entries[0], 3);
    std::memcpy(image->palette.entries[1], entries[1], 3);
    CVellunaMFCDoc* indexed = Keep(OpenPreparedDocument(image));
    ASSERT_NE(indexed, nullptr);
    ImageWindowRecord* window = AttachView(indexed)->core.GetImageWindow();
    SetActiveImageWindow(window);
    // This call moves the current colours to the palette. By squared distance red is 61325 from
    // (10,20,30) but 7125 from (200,40,50); white is 165875 from the first and 91275 from the
    // second. Both colours therefore end on the second entry.
    SyncColorPalettesWithImage(window);
    ui_.PumpUntilIdle();
    grid->UpdateWindow();
    // The first three bytes are compared; the fourth is not a colour channel of the palette entry.
    EXPECT_EQ(std::vector<uint8_t>(GetForegroundColor(), GetForegroundColor() + 3),
              (std::vector<uint8_t>{200, 40, 50}));
    EXPECT_EQ(ShownAt(grid->m_hWnd, Centre(grid->ForegroundSwatch())), RGB(200, 40, 50));
    EXPECT_EQ(ShownAt(grid->m_hWnd, Centre(grid->BackgroundSwatch(0))), RGB(200, 40, 50));
    DestroyColorPaletteForTests();
    StopDialogHost();
}

TEST_F(ToolsPageTest, BrushPresetsSetSizeTipAndStrength)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenTools();
    auto* brush = FindTool<FakeBrushTool>(4353);
    // Both rows run through the sizes 2, 4, 7, 12 and 15. The first has tip 6 and strength 10, the
    // second tip 3 and strength 80, except for 1675, which alone has tip 7 and strength 100.
    const struct {
        int32_t id;
        int16_t size, tip, strength;
    } presets[] = {
        {1670, 2, 6, 10},  {1671, 4, 6, 10},  {1672, 7, 6, 10}, {1673, 12, 6, 10}, {1674, 15, 6, 10},
        {1675, 2, 7, 100}, {1676, 4, 3, 80},  {1677, 7, 3, 80}, {1678, 12, 3, 80}, {1679, 15, 3, 80},
    };
    for (const auto& p : presets) {
        SCOPED_TRACE(p.id);
        page->ApplyBrushPreset(p.id);
        EXPECT_EQ(brush->size, p.size);
        EXPECT_EQ(brush->tip, p.tip);
        EXPECT_EQ(brush->strength, p.strength);
    }
    // 1680 and 1669 lie just outside the ids 1670 to 1679. They must be ignored, so the brush
    // keeps the size 15 and tip 3 of the last preset applied.
    page->ApplyBrushPreset(1680);
    page->ApplyBrushPreset(1669);
    EXPECT_EQ(brush->size, 15);
    EXPECT_EQ(brush->tip, 3);
}

TEST_F(ToolsPageTest, ABrushPageBringsTheBrushToAPresetAndLightsIt)
{
    ASSERT_NE(ActivePicture(), nullptr);
    auto* brush = FindTool<FakeBrushTool>(4353);
    // Set before the tab opens, because it is the opening of the option page that brings the brush
    // into line.
    brush->size = 9;
    brush->tip = 6;
    EnhancePageController* page = OpenTools();
    ASSERT_NE(page->Host()->OptionPage(), nullptr);
    BrushPresetGrid* presets = page->Host()->OptionPage()->BrushGrid();
    ASSERT_NE(presets, nullptr);
    // Size 9 has no preset and becomes 7; with the tip 6 kept, that is preset 1672, the cell with
    // index 2 (1670 + 2).
    EXPECT_EQ(brush->size, 7);
    EXPECT_EQ(presets->Cell(2)->id, 1672);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(presets->Cell(i)->state, i == 2 ? kCellSelected : kCellUp) << i;

    // A press on a preset applies it and moves the light.
    const POINT at = Centre(presets->GetCellRect(8));
    ui_.Click(presets->m_hWnd, at.x, at.y);
    ui_.PumpUntilIdle();
    // Cell 8 is preset 1678, so size, tip and strength all change with one press.
    EXPECT_EQ(brush->size, 12);
    EXPECT_EQ(brush->tip, 3);
    EXPECT_EQ(brush->strength, 80);
    EXPECT_EQ(presets->Cell(8)->state, kCellSelected);
    EXPECT_EQ(presets->Cell(2)->state, kCellUp);
    presets->UpdateWindow();
    // The art is numbered from 1 and the cells from 0, so cell 8 shows brush9.
    EXPECT_EQ(ArtDifference(presets->m_hWnd, "brush9F", presets->GetCellRect(8)), "");
}

TEST_F(ToolsPageTest, SyncFixesSizeAndTipOutsideThePresets)
{
    ASSERT_NE(ActivePicture(), nullptr);
    auto* brush = FindTool<FakeBrushTool>(4353);
    // Size 9 or 0 becomes 7, and tip 5 or 0 becomes 6, while known values stay. Thus 4/5 turns
    // into 4/6 and lights cell 1. For 7/7 size and tip are each known but no preset joins them, so
    // the brush is left alone and no cell lights, written as -1.
    const struct {
        int16_t size, tip;
        int16_t wantSize, wantTip, lit;
    } cases[] = {
        {9, 6, 7, 6, 2}, {12, 3, 12, 3, 8}, {2, 7, 2, 7, 5}, {4, 5, 4, 6, 1}, {7, 7, 7, 7, -1}, {0, 0, 7, 6, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.tip));
        brush->size = c.size;
        brush->tip = c.tip;
        // The brush is changed while the tools are closed; opening them is what runs the
        // correction under test.
        EnhancePageController* page = OpenTools();
        ASSERT_NE(page->Host()->OptionPage(), nullptr);
        BrushPresetGrid* presets = page->Host()->OptionPage()->BrushGrid();
        ASSERT_NE(presets, nullptr);
        EXPECT_EQ(brush->size, c.wantSize);
        EXPECT_EQ(brush->tip, c.wantTip);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(presets->Cell(i)->state == kCellSelected, i == c.lit) << i;
        // Leaving the tab closes the option page, so the next round opens a new one and corrects
        // the brush again.
        panel_->SelectPage(kShareTab);
        ui_.PumpUntilIdle();
    }
}

TEST_F(ToolsPageTest, VariantCellsSurviveClosingAndReopeningTheTools)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenTools();
    MainToolGrid* grid = Grid(page);
    ASSERT_NE(grid, nullptr);
    // Asked with the id of any tool in a group, the grid answers with the one its cell now holds.
    // At the start these two cells hold the very ids asked for.
    EXPECT_EQ(grid->GetVariantToolId(8196), 8196);
    EXPECT_EQ(grid->GetVariantToolId(12289), 12289);
    grid->SetVariantToolId(8195);
    grid->SetVariantToolId(8194);
    grid->SetVariantToolId(0x3001);
    grid->SetVariantToolId(4720);
    grid->SetVariantToolId(4353); // not a group's: ignored
    panel_->SelectPage(kShareTab);
    ui_.PumpUntilIdle();
    // The host survives the change of tab but its grid does not, so the old `grid` pointer must
    // not be used any more; it is fetched again after the reopening.
    EXPECT_EQ(page->Host()->Grid(), nullptr);
    EXPECT_FALSE(page->Host()->IsWindowVisible());

    page = OpenTools();
    grid = Grid(page);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Cell(1)->id, 8195);
    EXPECT_EQ(grid->Cell(2)->id, 8194);
    EXPECT_EQ(grid->Cell(7)->id, 0x3001);
    EXPECT_EQ(grid->Cell(12)->id, 4720);
    EXPECT_EQ(grid->Cell(5)->id, 4353);
    // 8196 was asked for and 8195 comes back, as both share the lasso cell. The brush belongs to
    // no group, for which the answer is 0.
    EXPECT_EQ(grid->GetVariantToolId(8196), 8195);
    EXPECT_EQ(grid->GetVariantToolId(4353), 0);
    // A press on the lasso cell makes the variant current.
    ClickCell(grid, 1);
    // The press must follow the id now in the cell and not the one the cell started with.
    EXPECT_EQ(registry_->GetCurrentTool()->GetToolId(), 8195);
    EXPECT_EQ(page->Host()->OptionTemplate(), 8535);
}

TEST_F(ToolsPageTest, SlidersReachTheCurrentToolOfTheirFamily)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenTools();
    MainToolGrid* grid = Grid(page);
    ASSERT_NE(grid, nullptr);
    // One control means different things by tool: 1117 is the size of a brush, the feather of a
    // selection and the line width of a shape. A read-back of 0 marks a control that the tool has
    // no use for, such as the tolerance 1142 with the brush, or an id that no tool knows, 1200.
    const struct {
        int16_t cell;
        int32_t control;
        int32_t value;
        int16_t readBack;
    } cases[] = {
        {5, 1117, 12, 12}, {5, 1096, 40, 40}, {5, 1103, 70, 70}, {5, 1142, 9, 0}, {5, 1200, 5, 0},
        {3, 1117, 4, 4},   {3, 1142, 60, 60}, {3, 1096, 5, 0},   {2, 1117, 6, 6}, {2, 1142, 7, 0},
        {13, 1117, 3, 3},  {13, 1103, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell) + ":" + std::to_string(c.control));
        ClickCell(grid, c.cell);
        // Mind the order of the arguments: the value comes first and the control's id second.
        page->OnControlValue(c.value, c.control);
        EXPECT_EQ(page->GetControlValue(c.control), c.readBack);
    }
    // Still 12 although 1117 was later sent as 4, 6 and 3 with other tools chosen: a value goes to
    // the current tool alone.
    EXPECT_EQ(FindTool<FakeBrushTool>(4353)->size, 12);
    EXPECT_EQ(FindTool<FakeBrushTool>(4353)->opacity, 70);
    EXPECT_EQ(FindTool<FakeSelectionTool>(8197)->tolerance, 60);
    // 8193 was sent a 7 through 1142 but keeps its starting 32, while 8197 took its 60.
    EXPECT_EQ(FindTool<FakeSelectionTool>(8193)->tolerance, 32);
    EXPECT_EQ(FindTool<FakeShapeTool>(4672)->width, 3);
}

TEST_F(ToolsPageTest, ToleranceWithTheBucketChangesNothingAndReadsZero)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenTools();
    // A copy of the options before anything is sent. The whole record is compared later, so a
    // change in any of its words would be noticed.
    ToolTypeOptionRecord before{};
    GetToolTypeOptions(&before, 13);
    page->SelectPanelTool(0x3000);
    ASSERT_EQ(page->CurrentTool()->GetToolId(), 0x3000);
    page->OnControlValue(77, 1142);
    EXPECT_EQ(page->GetControlValue(1142), 0);
    ToolTypeOptionRecord after{};
    GetToolTypeOptions(&after, 13);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // The colour fill takes the tolerance for every channel.
    page->SetFillSource(0);
    // The fill source decides the tool: source 0 switches to 0x3001, and source 2 further down
    // switches back to 0x3000.
    EXPECT_EQ(page->CurrentTool()->GetToolId(), 0x3001);
    EXPECT_EQ(page->GetFillSource(), 0);
    // Its slider shows the tolerance at work (before, it read 0 while the
    // fills took 32).
    EXPECT_EQ(page->GetControlValue(1142), before.words[0]);
    // Without this check, the comparison above would also pass if both sides were 0.
    EXPECT_NE(before.words[0], 0);
    page->OnControlValue(77, 1142);
    EXPECT_EQ(page->GetControlValue(1142), 77);
    GetToolTypeOptions(&after, 13);
    EXPECT_NE(std::memcmp(&before, &after, sizeof before), 0);
    // Only the four source bits change.
    GetPreferences()->fillPaintBits = 0xA1;
    page->SetFillSource(2);
    EXPECT_EQ(page->CurrentTool()->GetToolId(), 0x3000);
    // The low four bits change from 1 to 2 and the upper 0xA stays: 0xA1 becomes 0xA2.
    EXPECT_EQ(GetPreferences()->fillPaintBits, 0xA2u);
}

TEST_F(ToolsPageTest, WithoutAToolSlidersDoNothingAndReadZero)
{
    // A page made directly on the panel and never shown, so it has not yet taken any tool.
    EnhancePageController page(panel_.get());
    page.OnControlValue(5, 1117);
    EXPECT_EQ(page.GetControlValue(1117), 0);
    // No tool is registered under 9999, so the page must stay without one instead of failing.
    page.SelectPanelTool(9999);
    EXPECT_EQ(page.CurrentTool(), nullptr);
    const uint8_t green[4] = {0, 255, 0, 0};
    page.SetToolColor(green, 1);
    // Without a tool the green is dropped: the foreground is still the black from SetUp, with 0 in
    // this channel.
    EXPECT_EQ(GetForegroundColor()[1], 0);
}

TEST_F(ToolsPageTest, OnceTheCropFrameIsGoneTheGridClearsAndNoToolIsCurrent)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenTools();
    MainToolGrid* grid = Grid(page);
    ASSERT_NE(grid, nullptr);
    ClickCell(grid, 4);
    ASSERT_EQ(registry_->GetCurrentTool()->GetToolId(), 12800);
    // 29 is the engine's tool while a crop frame is up. The first wait shows that the grid keeps
    // its cell during that time; the second, after the engine has let the tool go, shows that it
    // clears.
    SelectTool(29);
    ui_.AdvanceClock(30);
    ui_.PumpUntilIdle();
    EXPECT_EQ(grid->SelectedCell(), 4);
    EXPECT_NE(registry_->GetCurrentTool(), nullptr);
    DeselectEngineTool();
    ui_.AdvanceClock(30);
    ui_.PumpUntilIdle();
    // -1 means that no cell is selected. The registry must lose its current tool as well, or the
    // grid and the tool taking the mouse would disagree.
    EXPECT_EQ(grid->SelectedCell(), -1);
    EXPECT_EQ(grid->Cell(4)->state, kCellUp);
    EXPECT_EQ(registry_->GetCurrentTool(), nullptr);
}

// A command made another tool current (Paste: the rectangle selection,
// which drags the pasted piece): the grid shows its cell, the page takes
// the tool with its option page and colours, and the ellipse that the
// rectangle cell held gives way to the rectangle. A tool that no cell
// shows leaves the grid as it was.
TEST_F(ToolsPageTest, AToolMadeCurrentElsewhereIsShownByTheGrid)
{
    ASSERT_NE(ActivePicture(), nullptr);
    EnhancePageController* page = OpenToolsInRed();
    MainToolGrid* grid = Grid(page);
    ASSERT_NE(grid, nullptr);
    // Puts the ellipse into cell 2, so that the grid has to change the cell's variant as well as
    // its selection when the rectangle becomes current.
    grid->SetVariantToolId(8194);
    ClickCell(grid, 5); // paint
    ASSERT_EQ(registry_->GetCurrentTool()->GetToolId(), 4353);

    // Goes straight to the registry, past the page and the grid. They notice the change in a timed
    // check, hence the clock and the pump that follow.
    registry_->SetCurrentTool(registry_->FindTool(8193));
    ui_.AdvanceClock(30);
    ui_.PumpUntilIdle();
    EXPECT_EQ(grid->SelectedCell(), 2);
    EXPECT_EQ(grid->Cell(2)->id, 8193);
    EXPECT_EQ(grid->Cell(2)->state, kCellSelected);
    EXPECT_EQ(grid->Cell(5)->state, kCellUp);
    EXPECT_EQ(page->CurrentTool(), registry_->FindTool(8193));
    EXPECT_EQ(page->CurrentCell(), 2);
    EXPECT_EQ(page->Host()->OptionTemplate(), 1654);
    // The fake had no colour until now, so the red shows that the page passed its colours on when
    // it took over the tool.
    EXPECT_EQ(FindTool<FakeTool>(8193)->foreground[0], 255);
    EXPECT_EQ(registry_->GetCurrentTool()->GetToolId(), 8193);
    // Sliders now reach the selection tool.
    page->OnControlValue(7, 1117);
    EXPECT_EQ(FindTool<FakeSelectionTool>(8193)->feather, 7);

    // The paint cell chosen again makes the brush current once more (not
    // so soon that the press would count as a double click).
    ui_.AdvanceClock(1000);
    ClickCell(grid, 5);
    EXPECT_EQ(registry_->GetCurrentTool()->GetToolId(), 4353);
    EXPECT_EQ(grid->Cell(2)->state, kCellUp);

    // A tool without a cell: the grid and the page stay as they are.
    registry_->AddTool(new FakeTool(12801));
    registry_->SetCurrentTool(registry_->FindTool(12801));
    ui_.AdvanceClock(30);
    ui_.PumpUntilIdle();
    EXPECT_EQ(grid->SelectedCell(), 5);
    EXPECT_EQ(grid->Cell(5)->state, kCellSelected);
    // The page and the registry differ here on purpose: the registry's current tool is 12801,
    // while the page keeps the brush whose cell is still lit.
    EXPECT_EQ(page->CurrentTool(), registry_->FindTool(4353));
}

// Edit > Crop Tool with the paint brush chosen on the page: the crop tool
// becomes the current tool, and the grid shows the crop cell chosen and
// the paint cell let go (it kept showing the brush, which no longer took
// the mouse). Once the engine's tool is no longer the crop frame, the
// grid lets the crop cell go as for the crop cell chosen by hand.
TEST_F(ToolsPageTest, TheCropToolChosenFromTheMenuIsShownByTheGrid)
{
    CVellunaMFCDoc* picture = ActivePicture();
    ASSERT_NE(picture, nullptr);
    EnhancePageController* page = OpenTools();
    MainToolGrid* grid = Grid(page);
    ASSERT_NE(grid, nullptr);
    ClickCell(grid, 5); // paint
    ASSERT_EQ(registry_->GetCurrentTool()->GetToolId(), 4353);

    // The command is sent to the document the way the menu would route it. A true result says that
    // the document handled it.
    ASSERT_TRUE(picture->OnCmdMsg(33208, CN_COMMAND, nullptr, nullptr));
    ui_.AdvanceClock(30);
    ui_.PumpUntilIdle();
    ASSERT_NE(registry_->GetCurrentTool(), nullptr);
    EXPECT_EQ(registry_->GetCurrentTool()->GetToolId(), 12800);
    // Two numbers for one tool: 12800 in the registry and 29 in the engine. Both must be set for
    // the crop to be at work.
    EXPECT_EQ(GetEffectiveToolId(), 29);
    EXPECT_EQ(grid->SelectedCell(), 4);
    EXPECT_EQ(grid->Cell(4)->state, kCellSelected);
    EXPECT_EQ(grid->Cell(5)->state, kCellUp);
    EXPECT_EQ(page->CurrentTool(), registry_->FindTool(12800));
    EXPECT_EQ(ArtDifference(grid->m_hWnd, "cropF", grid->GetCellRect(4)), "");
    EXPECT_EQ(ArtDifference(grid->m_hWnd, "paintU", grid->GetCellRect(5)), "");

    // The frame applied or cancelled: no tool, no cell chosen.
    SetImageMouseMode(0);
    // Clears the engine's tool after the mouse mode; the next timed check then finds no crop frame
    // and lets the cell go.
    SelectTool(0);
    ui_.AdvanceClock(30);
    ui_.PumpUntilIdle();
    EXPECT_EQ(registry_->GetCurrentTool(), nullptr);
    EXPECT_EQ(grid->SelectedCell(), -1);
    EXPECT_EQ(grid->Cell(4)->state, kCellUp);
}

// View > Zoom Out Tool and View > Zoom Tool with the paint brush chosen on
// the page: the zoom tool becomes the current tool zooming the way the
// command asks, and the grid shows the zoom cell chosen and the paint cell
// let go (it kept showing the brush); the zoom page shows the direction.
// The zoom cell chosen by hand afterwards still takes the zoom tool's
// direction, from the page's buttons as from the menu.
TEST_F(ToolsPageTest, TheZoomToolsChosenFromTheMenuAreShownByTheGrid)
{
    ASSERT_NE(ActivePicture(), nullptr);
    ImageWindowRecord* window = GetActiveImageWindow();
    ASSERT_NE(window, nullptr);
    // Done in two steps: the owner is taken as the base class first, and the dynamic_cast then
    // checks that it really is an image view. Null stops the test at the next line.
    auto* view = dynamic_cast<ImageViewCore*>(static_cast<ViewCoreBase*>(window->owner));
    ASSERT_NE(view, nullptr);
    EnhancePageController* page = OpenTools();
    MainToolGrid* grid = Grid(page);
    ASSERT_NE(grid, nullptr);
    auto* zoom = FindTool<ZoomTool>(0x3100);
    ASSERT_NE(zoom, nullptr);
    // Looks the page up afresh on each call, because choosing another tool replaces it. Disabled
    // stands for a missing page or button, so a comparison with Selected fails instead of
    // crashing.
    auto direction = [&](int id) {
        ToolOptionPage* options = page->Host()->OptionPage();
        auto* button = options != nullptr ? dynamic_cast<CFiveStateButton*>(options->GetDlgItem(id)) : nullptr;
        return button != nullptr ? button->State() : ButtonState::Disabled;
    };
    // The code serves three times: as the shortcut sent to the view, as the engine's tool and as
    // the image's mouse mode. 27 zooms out and 18 zooms in.
    const struct {
        const char* what;
        int16_t code;
        int32_t zoomOut;
        int shownButton;
    } cases[] = {{"zoom out tool", 27, 1, optionitem::kZoomOut}, {"zoom tool", 18, 0, optionitem::kZoomIn}};
    for (const auto& c : cases) {
        // Far enough from the last press on the paint cell that this one does not count as a
        // double click.
        ui_.AdvanceClock(1000);
        ClickCell(grid, 5); // paint
        ASSERT_EQ(registry_->GetCurrentTool()->GetToolId(), 4353) << c.what;

        view->SelectToolShortcut(c.code);
        ui_.AdvanceClock(30);
        ui_.PumpUntilIdle();
        ASSERT_NE(registry_->GetCurrentTool(), nullptr) << c.what;
        EXPECT_EQ(registry_->GetCurrentTool()->GetToolId(), 0x3100) << c.what;
        EXPECT_EQ(zoom->IsZoomOut(), c.zoomOut) << c.what;
        EXPECT_EQ(GetEffectiveToolId(), c.code) << c.what;
        EXPECT_EQ(GetImageMouseMode(), c.code) << c.what;
        EXPECT_EQ(grid->SelectedCell(), 0) << c.what;
        EXPECT_EQ(grid->Cell(0)->state, kCellSelected) << c.what;
        EXPECT_EQ(grid->Cell(5)->state, kCellUp) << c.what;
        EXPECT_EQ(page->CurrentTool(), zoom) << c.what;
        EXPECT_EQ(page->Host()->OptionTemplate(), 1652) << c.what;
        EXPECT_EQ(direction(c.shownButton), ButtonState::Selected) << c.what;
        EXPECT_EQ(ArtDifference(grid->m_hWnd, "zoomF", grid->GetCellRect(0)), "") << c.what;
        EXPECT_EQ(ArtDifference(grid->m_hWnd, "paintU", grid->GetCellRect(5)), "") << c.what;
    }

    // By hand: zoom out chosen on the page, the brush, then the zoom cell.
    ClickCell(grid, 5);
    ui_.AdvanceClock(1000);
    ClickCell(grid, 0);
    ASSERT_EQ(registry_->GetCurrentTool(), zoom);
    // The last case left the tool zooming in, so finding 1 after going to the brush and back shows
    // that the cell kept the tool's own direction.
    zoom->SetZoomOut(1);
    ui_.AdvanceClock(1000);
    ClickCell(grid, 5);
    ui_.AdvanceClock(1000);
    ClickCell(grid, 0);
    EXPECT_EQ(registry_->GetCurrentTool(), zoom);
    EXPECT_EQ(zoom->IsZoomOut(), 1);
    EXPECT_EQ(GetEffectiveToolId(), 27);
    // Here the cell was pressed, and the mouse mode is 0; from the menu it was the code itself.
    // The engine's tool is 27 either way.
    EXPECT_EQ(GetImageMouseMode(), 0);
    EXPECT_EQ(direction(optionitem::kZoomOut), ButtonState::Selected);
}

TEST_F(ToolsPageTest, GridGeometryAndHitTesting)
{
    ASSERT_NE(ActivePicture(), nullptr);
    MainToolGrid* grid = Grid(OpenTools());
    ASSERT_NE(grid, nullptr);
    const int w = grid->CellWidth();
    const int h = grid->CellHeight();
    ASSERT_EQ(w, 24);
    ASSERT_EQ(h, 24);
    RECT client{};
    grid->GetClientRect(&client);
    // Five columns of 24 make 120. Four rows of 25, less the line that would follow the last row,
    // make 99.
    EXPECT_EQ(client.right, 5 * w);
    EXPECT_EQ(client.bottom, 4 * (h + 1) - 1);
    // Cells by position: rows of five with a pixel row between rows.
    const struct {
        int16_t cell;
        RECT rect;
    } rects[] = {
        {0, {0, 0, w, h}},
        {4, {4 * w, 0, 5 * w, h}},
        {7, {2 * w, h + 1, 3 * w, 2 * h + 1}},
        {10, {0, 2 * h + 2, 2 * w, 4 * h + 3}},
        {11, {2 * w, 2 * (h + 1), 3 * w, 2 * (h + 1) + h}},
        {13, {4 * w, 2 * (h + 1), 5 * w, 2 * (h + 1) + h}},
        {14, {2 * w, 3 * (h + 1), 3 * w, 3 * (h + 1) + h}},
        {16, {4 * w, 3 * (h + 1), 5 * w, 3 * (h + 1) + h}},
    };
    // Cell 10, the colour cell, covers two columns and two rows with the line between them: from 0
    // to 48 across and from 50 to 99 down, thus 49 high.
    for (const auto& r : rects) {
        SCOPED_TRACE(r.cell);
        const RECT got = grid->GetCellRect(r.cell);
        EXPECT_EQ(got.left, r.rect.left);
        EXPECT_EQ(got.top, r.rect.top);
        EXPECT_EQ(got.right, r.rect.right);
        EXPECT_EQ(got.bottom, r.rect.bottom);
    }
    // Grid positions 0 to 19 back to cells.
    const int16_t cellOfPosition[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 11, 12, 13, 10, 10, 14, 15, 16};
    // Positions count a plain grid of five by four. 10, 11, 15 and 16 all lie in the colour cell,
    // so the numbers after it lag behind: position 17 is column 2 of row 3, its middle is (60,87),
    // and the cell there is 14.
    for (int position = 0; position < 20; ++position) {
        const int x = (position % 5) * w + w / 2;
        const int y = (position / 5) * (h + 1) + h / 2;
        EXPECT_EQ(grid->HitTestCell(x, y), cellOfPosition[position]) << position;
    }
    // Past the right and lower edges, at (123,103), the point is drawn back to the last cell. To
    // the left of the grid there is no cell, and the answer is -1.
    EXPECT_EQ(grid->HitTestCell(5 * w + 3, 4 * (h + 1) + 3), 16);
    EXPECT_EQ(grid->HitTestCell(-1, 3), -1);
}

TEST_F(ToolsPageTest, HoveringACellLightsItsArtAndNamesItsHelpAndTip)
{
    ASSERT_NE(ActivePicture(), nullptr);
    MainToolGrid* grid = Grid(OpenTools());
    ASSERT_NE(grid, nullptr);
    const POINT at = Centre(grid->GetCellRect(6));
    ui_.MoveMouse(grid->m_hWnd, at.x, at.y);
    ui_.PumpUntilIdle();
    grid->UpdateWindow();
    EXPECT_EQ(grid->HoverCell(), 6);
    EXPECT_EQ(ArtDifference(grid->m_hWnd, "sprayO", grid->GetCellRect(6)), "");
    GlobalArray& help = GetHelpContextStack();
    // Checked before the peek, so that the value read below is a real entry of the stack. Index 0
    // is its top.
    ASSERT_GT(help.GetCount(), 0);
    uint32_t top = 0;
    help.PeekValue(&top, 0);
    EXPECT_EQ(top, 55558u);
    TOOLINFO info{};
    // The hit test gives the id twice, as its result and in the record. The same number names the
    // string that holds the tip's text.
    EXPECT_EQ(grid->OnToolHitTest(CPoint(at), &info), 21008);
    EXPECT_EQ(info.uId, 21008u);
    char tip[80] = {};
    LoadString(AfxGetResourceHandle(), 21008, tip, sizeof tip);
    EXPECT_STREQ(tip, "Spray can");
    // Leaving the grid puts the cell back.
    ui_.MoveMouse(frame_->m_hWnd, 5, 5);
    // As with the blocked cursor, leaving is found by a timed check, so the clock has to move
    // before the cell can go back to Up.
    ui_.AdvanceClock(20);
    ui_.PumpUntilIdle();
    EXPECT_EQ(grid->HoverCell(), -1);
    EXPECT_EQ(grid->Cell(6)->state, kCellUp);
    EXPECT_FALSE(grid->Tracking());
}

TEST_F(ToolsPageTest, TheHelpIdsOfTheTools)
{
    const struct {
        int32_t tool;
        int32_t help;
    } cases[] = {{0x3100, 55552}, {8195, 55553}, {8194, 55554}, {8197, 55555}, {12800, 55556}, {4353, 55557},
                 {4609, 55558},   {0x3001, 55559}, {6913, 55560}, {7169, 55561}, {13057, 55562}, {4656, 55563},
                 {4672, 55564},   {7172, 55565}, {7170, 55566}, {7171, 55567}, {-100, 55570}, {1234, 0}};
    // A tool without a help page of its own, such as 1234, gives 0. The id -100 is not a
    // registered tool but still has an entry.
    for (const auto& c : cases)
        EXPECT_EQ(MainToolGrid::HelpIdForTool(c.tool), c.help) << c.tool;
}

TEST_F(ToolsPageTest, AutomaticAdjustmentRunsOnRgbWithIdentityTablesAndMarksTheImageChanged)
{
    CVellunaMFCDoc* document = ActivePicture();
    ASSERT_NE(document, nullptr);
    auto* adjustment = new RecordingAdjustment;
    // The list holds a plain pointer, so the test deletes the object itself and empties the list
    // at the end.
    app_->registered.push_back({adjustment, kAutoAdjustCommand, -1});
    EnhancePageController* page = OpenTools();
    // Cleared just before the run, so that the 1 found later must come from the adjustment.
    document->GetImage()->changed = 0;
    page->Show(kEnhanceAutoAdjust);
    ui_.PumpUntilIdle();

    EXPECT_EQ(adjustment->runs, 1);
    // The block starts with 3 and 0, then holds three tables in which entry i is i: tables that
    // leave each channel value as it is.
    EXPECT_EQ(adjustment->parameters[0], 3);
    EXPECT_EQ(adjustment->parameters[1], 0);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(adjustment->parameters[2 + k * 256 + i], i) << k;
    // The three bits of 0x0281 must all be set at the time of the run; other bits are not looked
    // at.
    EXPECT_EQ(adjustment->flagsAtRun & 0x0281, 0x0281);
    EXPECT_EQ(adjustment->imageAtRun, document->GetImage());
    EXPECT_FALSE(adjustment->ranWithRect);
    EXPECT_EQ(adjustment->ranOnView, GetActiveImageWindow() != nullptr ? views_.back()->GetViewCore() : nullptr);
    EXPECT_EQ(document->GetImage()->changed, 1);
    // Back to the tools with Tools chosen.
    EXPECT_EQ(page->Mode(), kEnhanceTools);
    EXPECT_EQ(page->ListBox()->GetCurSel(), 4);
    EXPECT_NE(Grid(page), nullptr);

    // Coming back to the tab shows the tools; nothing runs again.
    panel_->SelectPage(kShareTab);
    ui_.PumpUntilIdle();
    OpenTools();
    // The page went back to its tools mode after the run. That is why opening the tab again does
    // not start the adjustment a second time.
    EXPECT_EQ(adjustment->runs, 1);
    EXPECT_EQ(page->Mode(), kEnhanceTools);
    EXPECT_NE(Grid(page), nullptr);
    delete adjustment;
    app_->registered.clear();
}

TEST_F(ToolsPageTest, AutomaticAdjustmentChangesThePixelsAsTheCommandObjectDoes)
{
    // A low-contrast picture: channel values 100 to 139.
    CVellunaMFCDoc* document = ActivePicture();
    ASSERT_NE(document, nullptr);
    const ImagePlaneDescriptor& plane = document->GetImage()->planes[0];
    std::vector<uint8_t> bytes(16 * 12 * 3);
    // 7 and 40 share no factor, so the pattern goes through all forty values; byte 6, for example,
    // is 100 + 42 % 40 = 102. In each channel, too, every value turns up among the 192 pixels.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(100 + (i * 7) % 40);
    // The call that writes pixels takes no image, it works on the one selected last, so this has
    // to come first. The rectangle is given as top, left, bottom, right: 12 rows of 16 pixels.
    TmmSelectImage(plane.tmmImage);
    TmmPutPixelRect(bytes.data(), 0, 0, 12, 16, 0x07);
    // What the object makes of the same pixels when run on its own.
    ImageDescriptorRecord* alone = MakeImage(24, 3, 16, 12, 0);
    // A second image with the same bytes, so that the reference run does not touch the picture on
    // the page.
    TmmSelectImage(alone->planes[0].tmmImage);
    TmmPutPixelRect(bytes.data(), 0, 0, 12, 16, 0x07);
    {
        AutoContrastOperation reference;
        // The same block that the page is expected to build: 3 and 0, followed by three identity
        // tables.
        uint8_t block[2 + 3 * 256] = {3, 0};
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 256; ++i)
                block[2 + k * 256 + i] = static_cast<uint8_t>(i);
        reference.SetParameters(block);
        reference.flags = static_cast<uint16_t>(reference.flags & ~1u); // no progress window
        ASSERT_EQ(reference.RunOnPlane(&alone->planes[0], nullptr), 0);
    }
    auto* adjustment = new AutoContrastOperation;
    app_->registered.push_back({adjustment, kAutoAdjustCommand, -1});
    EnhancePageController* page = OpenTools();
    page->Show(kEnhanceAutoAdjust);
    ui_.PumpUntilIdle();
    const std::vector<uint8_t> shown = Pixels(plane, 0x07);
    const std::vector<uint8_t> expected = Pixels(alone->planes[0], 0x07);
    EXPECT_EQ(shown, expected);
    // Guards against an empty success: if neither run changed anything, the comparison above would
    // pass as well.
    EXPECT_NE(shown, bytes);
    EXPECT_EQ(document->GetImage()->changed, 1);
    delete adjustment;
    app_->registered.clear();
    // No document was opened on this image, so the test has to free it itself.
    FreeImage(alone);
}

// A picture whose channels already run from 0 to 255 comes back from the
// automatic contrast as it was: not marked changed, no step to undo.
TEST_F(ToolsPageTest, AutomaticAdjustmentOfAPictureWithNothingToStretchLeavesNoMarkAndNoUndoStep)
{
    CVellunaMFCDoc* document = ActivePicture();
    ASSERT_NE(document, nullptr);
    ImageDescriptorRecord* image = document->GetImage();
    std::vector<uint8_t> bytes(16 * 12 * 3);
    static constexpr uint8_t kLevels[4] = {0, 255, 100, 160};
    // The level moves on by one with each pixel and each channel: pixel 0 is 0, 255, 100 and pixel
    // 1 is 255, 100, 160. Within four pixels each channel has met both 0 and 255, which leaves
    // nothing to stretch.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = kLevels[(i / 3 + i % 3) % 4];
    TmmSelectImage(image->planes[0].tmmImage);
    TmmPutPixelRect(bytes.data(), 0, 0, 12, 16, 0x07);
    image->changed = 0;
    // Taken before the run and compared afterwards, so the test does not depend on whether a new
    // picture already has a step to undo.
    const bool couldUndo = CanUndo(image);
    auto* adjustment = new AutoContrastOperation;
    app_->registered.push_back({adjustment, kAutoAdjustCommand, -1});
    EnhancePageController* page = OpenTools();
    page->Show(kEnhanceAutoAdjust);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Pixels(document->GetImage()->planes[0], 0x07), bytes);
    EXPECT_EQ(document->GetImage()->changed, 0);
    EXPECT_EQ(CanUndo(document->GetImage()), couldUndo);
    // Taking the saved step back must not leave it behind as something to redo.
    EXPECT_FALSE(CanRedo(document->GetImage()));
    EXPECT_EQ(page->Mode(), kEnhanceTools);
    delete adjustment;
    app_->registered.clear();
}

// An adjustment run for real (undo saved, tiles written) that the user
// cancels after its first tile: every tile it reaches is made grey.
class ToolsPageCancelledAdjustment : public TiledOperation {
public:
    ToolsPageCancelledAdjustment()
    {
        // Small against the 16 by 12 picture, so that further tiles remain after the first and a
        // run that ignored the cancel would count more than one.
        tileSize = 4;
        // Lets the adjustment run straight away, without a dialog of its own.
        flags = static_cast<uint16_t>(flags & ~kOperationHasDialog);
    }
    // Returns 0 even though it cancels: the flag alone tells the run to stop, and the tile has
    // been overwritten by then. The caller therefore has to restore the picture and not merely
    // leave off.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t*) override
    {
        std::memset(destination, 0x80, static_cast<size_t>(tile.right - tile.left) * (tile.bottom - tile.top));
        flags |= kOperationCancelled; // Cancel pressed in the progress window
        ++tiles;
        return 0;
    }
    int tiles = 0;
};

TEST_F(ToolsPageTest, AutomaticAdjustmentCancelledPartWayLeavesThePictureAsItWas)
{
    CVellunaMFCDoc* document = ActivePicture();
    ASSERT_NE(document, nullptr);
    ImageDescriptorRecord* image = document->GetImage();
    std::vector<uint8_t> bytes(16 * 12 * 3);
    // The cast keeps the low byte, so the pattern wraps: byte 20 is 260 - 256 = 4. A varied
    // pattern shows a grey tile left behind wherever it lies.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13);
    TmmSelectImage(image->planes[0].tmmImage);
    TmmPutPixelRect(bytes.data(), 0, 0, 12, 16, 0x07);
    image->changed = 0;
    const bool couldUndo = CanUndo(image);
    auto* adjustment = new ToolsPageCancelledAdjustment;
    app_->registered.push_back({adjustment, kAutoAdjustCommand, -1});
    EnhancePageController* page = OpenTools();
    page->Show(kEnhanceAutoAdjust);
    ui_.PumpUntilIdle();

    // Exactly one tile shows both that the adjustment really started and that the cancel stopped
    // it. The pixel check that follows then proves that this tile was put back.
    EXPECT_EQ(adjustment->tiles, 1);
    EXPECT_EQ(Pixels(document->GetImage()->planes[0], 0x07), bytes);
    EXPECT_EQ(document->GetImage()->changed, 0);
    EXPECT_EQ(CanUndo(document->GetImage()), couldUndo);
    EXPECT_FALSE(CanRedo(document->GetImage()));
    EXPECT_EQ(page->Mode(), kEnhanceTools);
    delete adjustment;
    app_->registered.clear();
}

TEST_F(ToolsPageTest, AutomaticAdjustmentSkipsPicturesOfEightBitsAndAMissingObjectChangesNothing)
{
    const struct {
        int depth, type;
        bool registered;
    } cases[] = {{8, 1, true}, {8, 2, true}, {24, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + (c.registered ? " registered" : " missing"));
        CVellunaMFCDoc* document = ActivePicture(c.depth, c.type);
        ASSERT_NE(document, nullptr);
        // Lives on the stack for one round, so the list that points to it is emptied before the
        // round ends.
        RecordingAdjustment adjustment;
        if (c.registered)
            app_->registered.push_back({&adjustment, kAutoAdjustCommand, -1});
        EnhancePageController* page = OpenTools();
        document->GetImage()->changed = 0;
        ASSERT_EQ(GetActiveImage(), document->GetImage());
        EXPECT_EQ(GetActiveImage()->depth, c.depth);
        page->Show(kEnhanceAutoAdjust);
        ui_.PumpUntilIdle();
        EXPECT_EQ(adjustment.runs, 0);
        EXPECT_EQ(document->GetImage()->changed, 0);
        // An 8-bit picture leaves the page in the mode; a missing object
        // still returns to the tools.
        EXPECT_EQ(page->Mode(), c.registered ? kEnhanceAutoAdjust : kEnhanceTools);
        app_->registered.clear();
        // The 8-bit cases leave the page in the adjustment mode; this puts it back to the tools
        // before the next picture is opened.
        page->Show(kEnhanceTools);
        CloseKeptDocuments();
    }
}

TEST_F(ToolsPageTest, WithoutAPictureTheQuestionComesAndNoRunsNothing)
{
    RecordingAdjustment adjustment;
    app_->registered.push_back({&adjustment, kAutoAdjustCommand, -1});
    EnhancePageController* page = OpenTools();
    ASSERT_NE(page, nullptr);
    // The answer is laid ready before the page is shown, because the question comes up inside the
    // calls that follow.
    app_->answers = {IDNO};
    page->Show(kEnhanceAutoAdjust);
    ui_.PumpUntilIdle();
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, ResourceString(kOpenPictureQuestion));
    EXPECT_EQ(app_->boxes[0].type & MB_YESNO, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(Shell().fileOpens, 0);
    // After No the page stays in the mode that was asked for. That is why coming back to the tab
    // below asks again.
    EXPECT_EQ(page->Mode(), kEnhanceAutoAdjust);
    EXPECT_EQ(adjustment.runs, 0);

    // Back on the tab the question comes again; Yes opens a picture, which
    // the coming back does not adjust.
    panel_->SelectPage(kShareTab);
    ui_.PumpUntilIdle();
    app_->answers = {IDYES};
    // Plays the user's choice of a file: the picture becomes active while the shell call is still
    // running, so the page finds it there on return.
    Shell().onFileOpen = [&] { ActivePicture(); };
    OpenTools();
    // The boxes add up over the whole test: one from the first showing and one from the return to
    // the tab.
    EXPECT_EQ(app_->boxes.size(), 2u);
    EXPECT_EQ(Shell().fileOpens, 1);
    EXPECT_EQ(adjustment.runs, 0);
    EXPECT_EQ(page->Mode(), kEnhanceAutoAdjust);

    // Choosing the entry again runs it on the picture now open.
    page->Show(kEnhanceAutoAdjust);
    ui_.PumpUntilIdle();
    EXPECT_EQ(adjustment.runs, 1);
    EXPECT_EQ(page->Mode(), kEnhanceTools);
    // The adjustment is a local object, so the list must let go of it before the test ends.
    app_->registered.clear();
}

TEST_F(ToolsPageTest, TheListEntriesRunTheirPagesAndReturnToTheTools)
{
    ASSERT_NE(ActivePicture(), nullptr);
    // Static because the runner below captures nothing and could not reach an ordinary local. It
    // is emptied at once, as it keeps its content if the test runs again in the same process.
    static std::vector<ImageDescriptorRecord*> corrected;
    corrected.clear();
    SetDeviceCorrectionRunner([](ImageDescriptorRecord* image) {
        corrected.push_back(image);
        return 0;
    });
    EnhancePageController* page = OpenTools();
    CRemoteEnhanceListBox* list = page->ListBox();
    ASSERT_NE(list, nullptr);
    // The counts are running totals: entry 1 adds a device correction, while entries 2 and 3 each
    // add a fix by example with a command of their own. The 0 of the first row is never compared.
    const struct {
        int entry;
        size_t corrections, examples;
        int command;
    } cases[] = {{1, 1, 0, 0}, {2, 1, 1, 33354}, {3, 1, 2, 33187}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        RECT item{};
        list->GetItemRect(c.entry, &item);
        const POINT at = Centre(item);
        ui_.MoveMouse(list->m_hWnd, at.x, at.y);
        ui_.Click(list->m_hWnd, at.x, at.y);
        ui_.PumpUntilIdle();
        EXPECT_EQ(corrected.size(), c.corrections);
        // An ASSERT, as back() on an empty list just below would be undefined.
        ASSERT_EQ(imagedoc_test::Seen().fixByExample.size(), c.examples);
        if (c.examples > 0) {
            EXPECT_EQ(imagedoc_test::Seen().fixByExample.back().second, c.command);
        }
        EXPECT_EQ(page->Mode(), kEnhanceTools);
        EXPECT_EQ(list->GetCurSel(), 4);
        EXPECT_NE(Grid(page), nullptr);
    }
    // A release away from the entry pressed chooses nothing.
    RECT first{};
    RECT second{};
    list->GetItemRect(1, &first);
    list->GetItemRect(3, &second);
    // Pressed on entry 1 and released over entry 3. Neither may run, so both totals stay at what
    // the three clicks left: 1 and 2.
    ui_.MouseDown(list->m_hWnd, Centre(first).x, Centre(first).y);
    ui_.MoveMouse(list->m_hWnd, Centre(second).x, Centre(second).y);
    ui_.MouseUp(list->m_hWnd, Centre(second).x, Centre(second).y);
    ui_.PumpUntilIdle();
    EXPECT_EQ(corrected.size(), 1u);
    EXPECT_EQ(imagedoc_test::Seen().fixByExample.size(), 2u);
}

TEST_F(ToolsPageTest, OptionTemplatesOfTheTools)
{
    const struct {
        int32_t tool;
        int32_t page;
    } cases[] = {{4353, 617},  {4609, 617},  {7169, 617},  {4608, 1656}, {4640, 1656}, {4656, 1656},
                 {4720, 1656}, {4672, 1659}, {6913, 8534}, {7170, 1184}, {7171, 1184}, {8193, 1654},
                 {8194, 1654}, {8195, 8535}, {8196, 8535}, {8197, 641},  {0x3000, 1651}, {0x3001, 1651},
                 {0x3100, 1652}, {13057, 1655}, {12800, -1}, {7172, -1}, {0, -1}};
    // Tools of one family share a page, as the three brushes do with 617, though the line tool
    // 4672 has its own apart from the other shapes. -1 stands for no page, also for the id 0.
    for (const auto& c : cases)
        EXPECT_EQ(OptionTemplateForTool(c.tool), c.page) << c.tool;
}

} // namespace tools_page_test
