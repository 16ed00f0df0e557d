// The side panel as the main frame makes it: a dialog bar on template 550 of
// the resource library, docked at the right edge of its frame, as wide as
// its art, with four page tabs that show one page at a time.
#include "panel/VellunaRemoteControl.h"

#include "imaging/display/ScreenPalettes.h"
#include "imaging/tests/EngineScreen.h"
#include "panel/PanelShellCalls.h"
#include "panel/RemotePanelPage.h"
#include "platform/framework/BitmapButton.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Controls.h"
#include "platform/win/Folders.h"
#include "platform/win/Memory.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/DibResources.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// Builds a live side panel inside a real frame window and judges it from outside: window
// rectangles, tab states, pixels read back from the screen and a log of page calls. A test makes
// its panel through the fixture's Make, then pumps messages until the first paint has laid the
// panel out, because tabs, title plate and first page do not stand until then. RecordingPanel
// swaps the real pages for ones that log their calls, so a switch can be checked as an ordered
// list of events. The log and the flag that disables the share tab are globals, which SetUp resets
// before each test.
constexpr COLORREF kBackdrop = RGB(0, 160, 0);
// PanelFrame's command map must have no handler for this id; the update pass test rests on that.
constexpr UINT kPageButtonId = 1700;

// What the pages were asked to do, in order: "make 1637", "show 1651 0".
std::vector<std::string>& PageLog()
{
    // One log serves every page of a panel, so calls to different pages keep their order among
    // themselves. It outlives a single test and has to be cleared between them.
    static std::vector<std::string> log;
    return log;
}

// Builds one log entry. A negative mode means the event has none: ("make", 1637) gives "make
// 1637", while ("show", 1651, 0) gives "show 1651 0".
std::string Event(const char* what, int id, int mode = -1)
{
    char text[64];
    if (mode < 0)
        std::snprintf(text, sizeof text, "%s %d", what, id);
    else
        std::snprintf(text, sizeof text, "%s %d %d", what, id, mode);
    return text;
}

// A page without controls: it notes what it was asked and keeps the two mode fields, so the panel
// sees a working page while nothing covers its art.
class RecordingPage : public RemotePanelPage {
public:
    RecordingPage(CVellunaRemoteControl* owner, int id) : RemotePanelPage(owner), id_(id) { savedMode_ = 1; }
    // Does not call the base class, so showing a page changes nothing but the log and the modes.
    // The old mode is saved before it is overwritten, and hiding then sets the saved mode back to
    // 1: after Show(2) and Show(0), mode_ is 0 and savedMode_ is 1, not 2.
    void Show(int32_t mode) override
    {
        PageLog().push_back(Event("show", id_, mode));
        savedMode_ = mode_;
        mode_ = mode;
        if (mode == 0)
            savedMode_ = 1;
    }

private:
    int id_;
};

class RecordingPanel : public CVellunaRemoteControl {
protected:
    // Logs before it constructs, so "make" stands ahead of the page's first "show". The tests do
    // not delete the page returned here; it is handed to the panel that asked for it.
    RemotePanelPage* CreatePage(int tabId) override
    {
        PageLog().push_back(Event("make", tabId));
        return new RecordingPage(this, tabId);
    }
};

// Read by PanelFrame's update handler at each update pass, so a test can flip it while the panel
// is up.
bool g_disableShareTab = false;

// The frame the panel docks in, which also answers the panel's command updates for a single id,
// the share tab's.
class PanelFrame : public CFrameWnd {
public:
    // An MFC frame deletes itself at this point. This one belongs to the fixture's unique_ptr, so
    // the empty body prevents a second delete.
    void PostNcDestroy() override {}
    const CommandMap* GetCommandMap() const override
    {
        // Built once and chained to the map of CFrameWnd, so the frame's standard commands still
        // reach their handlers.
        static const CommandMap map = CommandMapBuilder<PanelFrame>(CFrameWnd::GetCommandMap())
                                          .OnUpdate(kShareTab, &PanelFrame::OnUpdateShareTab)
                                          .Build();
        return &map;
    }
    void OnUpdateShareTab(CCmdUI* ui) { ui->Enable(g_disableShareTab ? FALSE : TRUE); }
};

// Stands in for the main frame's backdrop painter. It fills just the clip rectangle with one flat
// colour, so a single pixel is enough to tell backdrop from art.
int PaintTestBackdrop(HWND, HDC dc, const RECT* clip)
{
    HBRUSH brush = CreateSolidBrush(kBackdrop);
    FillRect(dc, clip, brush);
    DeleteObject(brush);
    return 1;
}

// The colour the current screen can really show. On an 8-bit screen a requested colour may come
// back as a different one, so probes compare with this result and not with the constant.
COLORREF ScreenNearest(COLORREF colour)
{
    HDC screen = GetDC(nullptr);
    const COLORREF nearest = GetNearestColor(screen, colour);
    ReleaseDC(nullptr, screen);
    return nearest;
}

// Takes client coordinates. A point that the window's DC cannot reach, such as one under a
// sibling, gives CLR_INVALID and not a colour.
COLORREF ShownAt(HWND hwnd, int x, int y)
{
    HDC dc = GetDC(hwnd);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return colour;
}

// Gives the child's outer rectangle in the parent's client coordinates. The RECT is passed as two
// points, its top left and bottom right corners, hence the count of 2; the null source window
// means screen coordinates.
RECT PlaceIn(HWND child, HWND parent)
{
    RECT placed{};
    GetWindowRect(child, &placed);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
    return placed;
}

class VellunaRemoteControlTest : public ::testing::Test {
protected:
    // The order matters: the resource library is loaded and selected first, the application object
    // and the control classes follow, and the frame window comes last, with the backdrop painter
    // already in place for its first erase.
    void SetUp() override
    {
        library_ = vl::test::LoadProgramResources();
        ASSERT_NE(library_, nullptr);
        UseLibrary(library_);
        app_ = std::make_unique<CWinApp>("Panel");
        vl::platform::RegisterControlClasses();
        ResetPanelControls();
        PageLog().clear();
        g_disableShareTab = false;
        SetPanelShellCalls({nullptr, nullptr, &PaintTestBackdrop});
        frame_ = std::make_unique<PanelFrame>();
        ASSERT_TRUE(frame_->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 800, 600)));
    }
    // Runs even when an assertion stopped SetUp half way, hence the null checks. Windows go before
    // the application object, and the resource handles are cleared before the libraries they point
    // to are unloaded.
    void TearDown() override
    {
        if (frame_ != nullptr && frame_->m_hWnd != nullptr)
            frame_->DestroyWindow();
        frame_.reset();
        vl::platform::test::ResetWindowSystem();
        SetPanelShellCalls({});
        ResetPanelControls();
        app_.reset();
        UseLibrary(nullptr);
        if (library_ != nullptr)
            FreeLibrary(library_);
        if (testLibrary_ != nullptr)
            FreeLibrary(testLibrary_);
    }
    // The framework and the DIB loader each keep their own module handle. Both have to change
    // together, or a test would read bitmaps from one library and templates from another.
    static void UseLibrary(HMODULE library)
    {
        AfxSetResourceHandle(library);
        SetBitmapResourceInstance(library);
    }
    // Switches to a library without the panel's art. The normal one stays loaded under its own
    // handle, and TearDown frees both.
    void UseTestLibrary()
    {
        // The file name is appended without a separator, so ProgramFolder has to end in one.
        testLibrary_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_panel_test_resources.so").c_str());
        ASSERT_NE(testLibrary_, nullptr);
        UseLibrary(testLibrary_);
    }
    // Creates the panel docked at the right edge. The Ctl3d suspension lasts until Create has
    // returned and ends with this function.
    bool Make(CVellunaRemoteControl& panel)
    {
        Ctl3dSuspendScope plainControls;
        return panel.Create(frame_.get(), kSidePanelTemplate,
                            WS_VISIBLE | CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS,
                            kSidePanelId) != FALSE;
    }
    RECT Placed(CWnd& panel) { return PlaceIn(panel.m_hWnd, frame_->m_hWnd); }

    // Every pixel of bitmap `id` from row `top` down, as the screen would
    // show it, equals the window's client area; the first difference otherwise.
    static std::string ArtDifference(HWND hwnd, UINT id, int top)
    {
        int32_t width = 0;
        int32_t height = 0;
        // The loader hands over a movable memory block, which must be locked for reading and is
        // unlocked and freed by this function at the end.
        HGLOBAL pixels = LoadDibResourceAsRgb(static_cast<int>(id), &width, &height);
        if (pixels == nullptr)
            return "no art";
        const auto* rgb = static_cast<const uint8_t*>(GlobalLock(pixels));
        HDC screen = GetDC(nullptr);
        HDC shown = GetDC(hwnd);
        std::string difference;
        // Both loops also test the result string, so the scan stops at the first differing pixel.
        // A start row at or beyond the art's height compares nothing and returns an empty string.
        for (int y = top; y < height && difference.empty(); ++y)
            for (int x = 0; x < width && difference.empty(); ++x) {
                // Four bytes make a pixel and the colour sits in bytes 1 to 3. In art 176 wide,
                // pixel (2, 80) starts at byte (80 * 176 + 2) * 4 = 56328.
                const uint8_t* p = rgb + (static_cast<size_t>(y) * width + x) * 4;
                // Without an engine palette the art's colour is first rounded to what the screen
                // can show, which lets the comparison be exact. With a palette the raw colour is
                // kept and the slack below takes up the difference.
                const COLORREF want = GetEnginePalette() != nullptr ? RGB(p[1], p[2], p[3])
                                                                    : GetNearestColor(screen, RGB(p[1], p[2], p[3]));
                const COLORREF got = GetPixel(shown, x, y);
                // Palette screens show the art in the palette's colours, near
                // the art's own; deeper screens show it exactly.
                const int slack = GetEnginePalette() != nullptr ? 48 : 0;
                if (std::abs(GetRValue(want) - GetRValue(got)) > slack ||
                    std::abs(GetGValue(want) - GetGValue(got)) > slack ||
                    std::abs(GetBValue(want) - GetBValue(got)) > slack) {
                    char text[128];
                    // A COLORREF prints as blue, green, red, so pure red appears as 0000ff in the
                    // message.
                    std::snprintf(text, sizeof text, "at (%d, %d): %06lx shown, %06lx drawn", x, y,
                                  static_cast<unsigned long>(got), static_cast<unsigned long>(want));
                    difference = text;
                }
            }
        ReleaseDC(hwnd, shown);
        ReleaseDC(nullptr, screen);
        GlobalUnlock(pixels);
        GlobalFree(pixels);
        return difference;
    }

    // The named art shown from the window's top-left corner (deep screens).
    static std::string NamedArtDifference(HWND hwnd, const char* name)
    {
        // Returns a bitmap that this function owns and must delete. A missing name is reported as
        // text, so the caller's comparison with an empty string fails with a readable reason.
        HBITMAP art = AfxLoadResourceBitmap(name);
        if (art == nullptr)
            return std::string("no art ") + name;
        BITMAP info{};
        GetObject(art, sizeof info, &info);
        HDC screen = GetDC(nullptr);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, art);
        std::string difference;
        // The art's size sets the area compared, not the window's. Points the window's DC cannot
        // read are skipped, so an empty result speaks for the visible pixels alone.
        for (int y = 0; y < info.bmHeight && difference.empty(); ++y)
            for (int x = 0; x < info.bmWidth && difference.empty(); ++x)
                // Pixels under an overlapping sibling are not the window's.
                if (ShownAt(hwnd, x, y) != CLR_INVALID && GetPixel(memory, x, y) != ShownAt(hwnd, x, y)) {
                    char text[96];
                    std::snprintf(text, sizeof text, "at (%d, %d): %06lx shown, %06lx drawn", x, y,
                                  static_cast<unsigned long>(ShownAt(hwnd, x, y)),
                                  static_cast<unsigned long>(GetPixel(memory, x, y)));
                    difference = text;
                }
        // The art has to leave the memory DC before DeleteObject, since GDI does not delete a
        // bitmap that is still selected.
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        DeleteObject(art);
        return difference;
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    vl::test::SettingsHome home_;
    vl::platform::test::UiDriver ui_;
    // The handles start null so that TearDown can tell which libraries were really loaded.
    HINSTANCE library_ = nullptr;
    HINSTANCE testLibrary_ = nullptr;
    // Held by pointer because both objects can be made only after SetUp has loaded the resource
    // library.
    std::unique_ptr<CWinApp> app_;
    std::unique_ptr<PanelFrame> frame_;
};

TEST_F(VellunaRemoteControlTest, DocksAtTheRightEdgeAsWideAsItsArtWhateverTheFrameDoes)
{
    SIZE art{};
    ASSERT_TRUE(CVellunaRemoteControl::GetPanelBitmapSize(&art));
    ASSERT_EQ(art.cx, 176);
    CVellunaRemoteControl panel;
    // The width is known before any window exists, straight from the art.
    EXPECT_EQ(panel.PanelWidth(), art.cx);
    ASSERT_TRUE(Make(panel));
    EXPECT_EQ(panel.GetDlgCtrlID(), 550);
    EXPECT_EQ(panel.GetDockingFrame(), frame_.get());
    ui_.PumpUntilIdle();
    struct Case {
        int frameWidth, frameHeight;
    };
    // The sizes grow the frame, shrink it well below its first size and grow it again, so a width
    // or position left over from an earlier layout would show up.
    for (const Case c : {Case{800, 600}, Case{1000, 700}, Case{400, 300}, Case{640, 520}}) {
        frame_->MoveWindow(0, 0, c.frameWidth, c.frameHeight, TRUE);
        ui_.PumpUntilIdle();
        RECT client{};
        frame_->GetClientRect(&client);
        const RECT placed = Placed(panel);
        EXPECT_EQ(placed.right - placed.left, art.cx) << c.frameWidth;
        EXPECT_EQ(placed.right, client.right) << c.frameWidth;
        EXPECT_EQ(placed.top, 0);
        EXPECT_EQ(placed.bottom, client.bottom);
        // The client area is the whole window: no border is taken off.
        RECT inside{};
        panel.GetClientRect(&inside);
        EXPECT_EQ(inside.right, art.cx);
    }
    // Asked directly for another width, the panel keeps its own.
    panel.SetWindowPos(nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The request was for 300 by 200: the width comes back as the art's 176, the height is taken
    // as asked.
    const RECT placed = Placed(panel);
    EXPECT_EQ(placed.right - placed.left, art.cx);
    EXPECT_EQ(placed.bottom - placed.top, 200);
    // The panel is a local object, so its window is destroyed here, while object and frame both
    // still exist.
    panel.DestroyWindow();
}

TEST_F(VellunaRemoteControlTest, WithoutItsTemplateThePanelIsNotMade)
{
    // With no resource module selected, the dialog template cannot be found and Create has to
    // report failure without leaving a window behind.
    UseLibrary(nullptr);
    // On the heap because the unique_ptr below deletes it, through a pointer to the base class.
    auto* panel = new CVellunaRemoteControl();
    EXPECT_FALSE(panel->Create(frame_.get(), kSidePanelTemplate, WS_VISIBLE | CBRS_ALIGN_RIGHT, kSidePanelId));
    EXPECT_EQ(panel->m_hWnd, nullptr);
    // Deleted through its base, as the frame that owns it does.
    std::unique_ptr<CDialogBar> owner(panel);
}

TEST_F(VellunaRemoteControlTest, TheFirstPaintPlacesTabsAndPlateAndShowsTheAcquirePage)
{
    RecordingPanel panel;
    ASSERT_TRUE(Make(panel));
    // Creating the panel does not paint it. Until messages are pumped there is no page, which the
    // empty log confirms.
    EXPECT_TRUE(panel.FirstPaintPending());
    EXPECT_TRUE(PageLog().empty());
    ui_.PumpUntilIdle();
    EXPECT_FALSE(panel.FirstPaintPending());
    for (int i = 0; i < 4; ++i) {
        CRemoteStateButton& tab = panel.Tab(i);
        ASSERT_NE(tab.m_hWnd, nullptr) << i;
        EXPECT_EQ(tab.GetDlgCtrlID(), kPanelTabIds[i]);
        const RECT placed = PlaceIn(tab.m_hWnd, panel.m_hWnd);
        EXPECT_EQ(placed.left, kPanelTabPlaces[i].x) << kPanelTabIds[i];
        EXPECT_EQ(placed.top, kPanelTabPlaces[i].y) << kPanelTabIds[i];
        // The size of its art (33 x 22), not the template's.
        EXPECT_EQ(placed.right - placed.left, 33);
        EXPECT_EQ(placed.bottom - placed.top, 22);
        // Exactly one tab, the acquire tab, may be selected after the first paint.
        EXPECT_EQ(tab.State(), kPanelTabIds[i] == kAcquireTab ? ButtonState::Selected : ButtonState::Up);
        // Its art shows, over the panel's.
        static const char* const kUpArt[4] = {"tget24", "tfix24", "tshr24", "tnet24"};
        // The letter at the end picks the picture of a state: F for the selected tab, U for one
        // that is up. The acquire tab is compared with "tget24F", the share tab with "tshr24U".
        const CString art = CString(kUpArt[i]) + (kPanelTabIds[i] == kAcquireTab ? "F" : "U");
        EXPECT_EQ(NamedArtDifference(tab.m_hWnd, art), "") << art.c_str();
    }
    const RECT plate = PlaceIn(panel.TitlePlate().m_hWnd, panel.m_hWnd);
    EXPECT_EQ(plate.left, kTitlePlateRect.left);
    EXPECT_EQ(plate.top, kTitlePlateRect.top);
    EXPECT_EQ(plate.right, kTitlePlateRect.right);
    EXPECT_EQ(plate.bottom, kTitlePlateRect.bottom);
    EXPECT_EQ(panel.TitlePlate().TitleName(), CString("gett24"));
    EXPECT_EQ(panel.CurrentPageId(), kAcquireTab);
    ASSERT_NE(panel.PageOf(kAcquireTab), nullptr);
    EXPECT_EQ(panel.CurrentPage(), panel.PageOf(kAcquireTab));
    // The page is made before it is shown, and its first mode is the 1 that RecordingPage starts
    // with.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"make 1651", "show 1651 1"}));
    // Later paints lay nothing out and select nothing again.
    panel.Invalidate();
    ui_.PumpUntilIdle();
    // Still the same two entries: a second page selection would have added to them.
    EXPECT_EQ(PageLog().size(), 2u);
    panel.DestroyWindow();
}

TEST_F(VellunaRemoteControlTest, TabsSwitchPagesMadeOnFirstUseAndKeptAfterwards)
{
    RecordingPanel panel;
    ASSERT_TRUE(Make(panel));
    ui_.PumpUntilIdle();
    PageLog().clear();
    // One action with everything it should leave behind: the calls made to pages, the current id
    // and the title on the plate.
    struct Step {
        const char* action;
        int tab; // for "select"
        std::vector<std::string> events;
        int currentAfter;
        const char* plateAfter;
    };
    // The steps run on one panel and each starts where the one before ended, so their order is
    // part of the test. "show 1637 0" in the fourth step, for example, is right only because the
    // share page was current.
    const Step steps[] = {
        {"select", kShareTab, {"show 1651 0", "make 1637", "show 1637 1"}, kShareTab, "shart24"},
        // The page already shown: nothing happens.
        {"select", kShareTab, {}, kShareTab, "shart24"},
        // Released outside its tab: the current page is hidden and shown again.
        {"reselect", 0, {"show 1637 0", "show 1637 1"}, kShareTab, "shart24"},
        {"select", kEnhanceTab, {"show 1637 0", "make 1636", "show 1636 1"}, kEnhanceTab, "fixt24"},
        // Back to a page made before: it is not made again.
        {"select", kAcquireTab, {"show 1636 0", "show 1651 1"}, kAcquireTab, "gett24"},
        {"select", kWebLinksTab, {"show 1651 0", "make 1638", "show 1638 1"}, kWebLinksTab, "nett24"},
        // An id that is no tab hides the page and shows none.
        {"select", 999, {"show 1638 0"}, 999, "nett24"},
    };
    for (const Step& step : steps) {
        PageLog().clear();
        if (std::string(step.action) == "select")
            panel.SelectPage(step.tab);
        else
            panel.ReselectCurrentPage();
        EXPECT_EQ(PageLog(), step.events) << step.action << " " << step.tab;
        EXPECT_EQ(panel.CurrentPageId(), step.currentAfter);
        EXPECT_EQ(panel.TitlePlate().TitleName(), CString(step.plateAfter)) << step.tab;
        // For id 999 no tab matches the current id, so this loop then expects all four to be up.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(panel.Tab(i).State(),
                      kPanelTabIds[i] == step.currentAfter ? ButtonState::Selected : ButtonState::Up)
                << step.tab << " tab " << kPanelTabIds[i];
    }
    // After the last step the panel keeps 999 as its current id but has no page for it, and the
    // plate still carries the web page's title.
    EXPECT_EQ(panel.CurrentPage(), nullptr);
    panel.DestroyWindow();
}

TEST_F(VellunaRemoteControlTest, ClickingATabSelectsItsPageAndReleasingOutsideReselectsTheCurrentOne)
{
    RecordingPanel panel;
    ASSERT_TRUE(Make(panel));
    ui_.PumpUntilIdle();
    PageLog().clear();
    // Tabs are addressed by index in the order of kPanelTabIds: 0 is the acquire tab, 2 the share
    // tab, 3 the web tab.
    HWND share = panel.Tab(2).m_hWnd;
    ui_.Click(share, 10, 10);
    ui_.PumpUntilIdle();
    EXPECT_EQ(panel.CurrentPageId(), kShareTab);
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"show 1651 0", "make 1637", "show 1637 1"}));
    EXPECT_EQ(panel.Tab(2).State(), ButtonState::Selected);
    EXPECT_EQ(panel.Tab(0).State(), ButtonState::Up);

    // Pressed on the web tab, released away from it: the share page stays,
    // hidden and activated again, and the tab states are drawn again.
    PageLog().clear();
    HWND web = panel.Tab(3).m_hWnd;
    // Only the press goes through the driver. The release is sent straight to the tab at y = 300,
    // far below its height of 22, so the tab must treat it as outside.
    ui_.MouseDown(web, 10, 10);
    ui_.PumpUntilIdle();
    // The release as the tab sees it while it holds the mouse.
    SendMessage(web, WM_LBUTTONUP, 0, MAKELPARAM(10, 300));
    ui_.PumpUntilIdle();
    EXPECT_EQ(panel.CurrentPageId(), kShareTab);
    // Hidden and shown without a "make": reselecting uses the page that already exists.
    EXPECT_EQ(PageLog(), (std::vector<std::string>{"show 1637 0", "show 1637 1"}));
    EXPECT_EQ(panel.Tab(3).State(), ButtonState::Up);
    EXPECT_EQ(panel.Tab(2).State(), ButtonState::Selected);
    panel.DestroyWindow();
}

TEST_F(VellunaRemoteControlTest, ATabPressedAndDraggedOffGivesTheTitleBackToTheShownPage)
{
    RecordingPanel panel;
    ASSERT_TRUE(Make(panel));
    ui_.PumpUntilIdle();
    PageLog().clear();
    CControlStateText& plate = panel.TitlePlate();
    struct Case {
        int tab; // index of the tab pressed
        int releaseX, releaseY; // where the button goes up, in frame coordinates
    };
    // Let go over the picture area, and over the panel below the tabs.
    const RECT bar = Placed(panel);
    // The first two cases let go left of the panel, the third over the panel itself, so the title
    // has to return wherever the button goes up.
    for (const Case c : {Case{2, 200, 300}, Case{3, 200, 300}, Case{1, bar.left + 20, bar.top + 400}}) {
        HWND tab = panel.Tab(c.tab).m_hWnd;
        // Hovering alone already puts the tab's own title on the plate. The checks below prove
        // this first, since otherwise there would be nothing to give back.
        ui_.MoveMouse(tab, 10, 10);
        ui_.PumpUntilIdle();
        ASSERT_EQ(panel.Tab(c.tab).State(), ButtonState::Hover);
        EXPECT_NE(plate.TitleName(), CString("gett24"));
        ui_.MouseDown(tab, 10, 10);
        ui_.PumpUntilIdle();
        // The pointer leaves the tab before the button goes up, so the release does not count as a
        // click on it.
        ui_.MoveMouse(frame_->m_hWnd, c.releaseX, c.releaseY);
        ui_.PumpUntilIdle();
        ui_.MouseUp(frame_->m_hWnd, c.releaseX, c.releaseY);
        ui_.PumpUntilIdle();
        // Moves the test clock on and pumps once more, so that work waiting on time is done before
        // the checks.
        ui_.AdvanceClock(10);
        ui_.PumpUntilIdle();
        // No page changed, and the plate shows the shown page's title again.
        EXPECT_EQ(panel.CurrentPageId(), kAcquireTab) << c.tab;
        EXPECT_EQ(panel.Tab(c.tab).State(), ButtonState::Up) << c.tab;
        EXPECT_EQ(plate.TitleName(), CString("gett24")) << c.tab;
        EXPECT_EQ(plate.State(), ButtonState::Selected) << c.tab;
        // Forces any pending paint now; the pixels compared next would otherwise be those of the
        // previous title.
        plate.UpdateWindow();
        EXPECT_EQ(NamedArtDifference(plate.m_hWnd, "gett24F"), "") << c.tab;
        // Parks the pointer off the panel so the next case starts with no tab hovered.
        ui_.MoveMouse(frame_->m_hWnd, 200, 300);
        ui_.AdvanceClock(10);
        ui_.PumpUntilIdle();
    }
    // Checked once for the three cases together: none of them hid, made or showed a page.
    EXPECT_TRUE(PageLog().empty());
    panel.DestroyWindow();
}

TEST_F(VellunaRemoteControlTest, BackdropOnlyBeforeTheFirstPaintThenTheArtOverIt)
{
    for (int depth : {32, 8}) {
        // Declared ahead of the panel, so the screen of this depth outlasts the panel's window in
        // each round.
        vl::test::EngineScreen screen;
        ASSERT_TRUE(screen.Open(depth));
        if (depth == 8) {
            SelectScreenPaletteForImage(nullptr); // the engine palette the program installs
            ASSERT_NE(GetEnginePalette(), nullptr);
        }
        frame_->Invalidate();
        CVellunaRemoteControl panel;
        ASSERT_TRUE(Make(panel));
        RECT client{};
        panel.GetClientRect(&client);
        // The backdrop probes at row 480 and at the last row need panel area below the art.
        ASSERT_GT(client.bottom, 480) << "the frame is taller than the art";
        // Erased before the first paint: the frame's backdrop everywhere.
        HDC dc = GetDC(panel.m_hWnd);
        // The erase message is sent by hand, with no pumping since Make, so the panel is still
        // waiting for its first paint when it answers.
        panel.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
        ReleaseDC(panel.m_hWnd, dc);
        // Worked out anew for each depth, because the nearest colour depends on the screen that is
        // open.
        const COLORREF backdrop = ScreenNearest(kBackdrop);
        for (POINT at : {POINT{5, 5}, POINT{100, 300}, POINT{170, client.bottom - 1}})
            EXPECT_EQ(ShownAt(panel.m_hWnd, at.x, at.y), backdrop) << depth << " " << at.x << "," << at.y;

        ui_.PumpUntilIdle();
        ASSERT_FALSE(panel.FirstPaintPending());
        // The first paint showed the acquire page; with its controls hidden
        // the art lies bare behind them.
        ASSERT_NE(panel.CurrentPage(), nullptr);
        // Mode 0 hides the page's controls, which would otherwise cover the pixels compared below.
        panel.CurrentPage()->Show(0);
        panel.Invalidate();
        ui_.PumpUntilIdle();
        // The art from below the plate to its end (no control stands there),
        // 581 on deep screens, 551 through the palette on palette screens;
        // the backdrop below it.
        EXPECT_EQ(ArtDifference(panel.m_hWnd, depth == 8 ? kPanelArtBitmap : kPanelDeepArtBitmap, 80), "")
            << depth;
        EXPECT_EQ(ShownAt(panel.m_hWnd, 100, 480), backdrop) << depth;
        EXPECT_EQ(ShownAt(panel.m_hWnd, 5, client.bottom - 1), backdrop) << depth;
        // Erased again after the first paint: art on top, backdrop below.
        dc = GetDC(panel.m_hWnd);
        RECT all = client;
        // Black wipes what the earlier paint left, so art and backdrop found afterwards must come
        // from this erase.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        panel.SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc));
        ReleaseDC(panel.m_hWnd, dc);
        EXPECT_EQ(ArtDifference(panel.m_hWnd, depth == 8 ? kPanelArtBitmap : kPanelDeepArtBitmap, 80), "")
            << depth;
        EXPECT_EQ(ShownAt(panel.m_hWnd, 100, 480), backdrop) << depth;
        panel.DestroyWindow();
    }
}

TEST_F(VellunaRemoteControlTest, WithoutItsArtThePanelIsAsWideAsItsPagesAndShowsTheBackdrop)
{
    UseTestLibrary();
    // Marker values: a failed size query must leave the caller's SIZE as it was.
    SIZE unchanged{7, 7};
    EXPECT_FALSE(CVellunaRemoteControl::GetPanelBitmapSize(&unchanged));
    EXPECT_EQ(unchanged.cx, 7);
    RecordingPanel panel;
    // With no art to measure, the panel falls back to this fixed width instead of the art's 176.
    EXPECT_EQ(panel.PanelWidth(), 162);
    ASSERT_TRUE(Make(panel));
    ui_.PumpUntilIdle();
    const RECT placed = Placed(panel);
    EXPECT_EQ(placed.right - placed.left, 162);
    EXPECT_EQ(panel.CurrentPageId(), kAcquireTab);
    const COLORREF backdrop = ScreenNearest(kBackdrop);
    // The points lie within the 162 wide panel, two of them where the art would otherwise be.
    for (POINT at : {POINT{5, 5}, POINT{100, 100}, POINT{160, 300}})
        EXPECT_EQ(ShownAt(panel.m_hWnd, at.x, at.y), backdrop) << at.x << "," << at.y;
    panel.DestroyWindow();
}

TEST_F(VellunaRemoteControlTest, TheUpdatePassTouchesOnlyItemsWithAnUpdateHandler)
{
    CVellunaRemoteControl panel;
    ASSERT_TRUE(Make(panel));
    ui_.PumpUntilIdle();
    // A page's own owner-drawn button, enabled by its page; nobody handles its id.
    HWND pageButton = CreateWindow("BUTTON", "rmbutt", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 20, 200, 72, 20,
                                   panel.m_hWnd, reinterpret_cast<HMENU>(static_cast<intptr_t>(kPageButtonId)),
                                   nullptr, nullptr);
    ASSERT_NE(pageButton, nullptr);
    g_disableShareTab = true;
    // TRUE asks for items without a handler to be disabled, as a frame does for its bars when
    // idle. The panel must not pass this on, or page buttons would go grey at the first idle pass.
    panel.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_TRUE(IsWindowEnabled(pageButton));
    EXPECT_FALSE(IsWindowEnabled(panel.Tab(2).m_hWnd)); // its handler disables it
    EXPECT_TRUE(IsWindowEnabled(panel.Tab(1).m_hWnd));  // no handler: left alone
    // The second pass shows that the handler's answer works in both directions and is asked for
    // again each time.
    g_disableShareTab = false;
    panel.SendMessage(WM_IDLEUPDATECMDUI, TRUE);
    EXPECT_TRUE(IsWindowEnabled(panel.Tab(2).m_hWnd));
    panel.DestroyWindow();
}

TEST_F(VellunaRemoteControlTest, DrawBitmapResourceCopiesTheBitmapInItsOwnSize)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 40, 40);
    HGDIOBJ old = SelectObject(memory, target);
    RECT all{0, 0, 40, 40};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Drawn at (5, 6), 10 by 14 pixels cover x 5 to 14 and y 6 to 19. So (14, 19) is the last
    // pixel inside, while (15, 6) and (5, 20) are the first ones outside and must stay black.
    DrawBitmapResource(memory, 553, 5, 6); // the slider thumb, 10 x 14
    HBITMAP thumb = AfxLoadResourceBitmap(MAKEINTRESOURCE(553));
    ASSERT_NE(thumb, nullptr);
    HDC art = CreateCompatibleDC(screen);
    HGDIOBJ oldArt = SelectObject(art, thumb);
    EXPECT_EQ(GetPixel(memory, 5, 6), GetPixel(art, 0, 0));
    EXPECT_EQ(GetPixel(memory, 14, 19), GetPixel(art, 9, 13));
    EXPECT_EQ(GetPixel(memory, 15, 6), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(memory, 5, 20), RGB(0, 0, 0));
    // A missing bitmap draws nothing.
    DrawBitmapResource(memory, 4242, 20, 20);
    // This point would lie inside a bitmap drawn at (20, 20), even one as small as the thumb.
    EXPECT_EQ(GetPixel(memory, 25, 25), RGB(0, 0, 0));
    // Each DC gets its old bitmap back before the DC and the bitmap are deleted.
    SelectObject(art, oldArt);
    DeleteDC(art);
    DeleteObject(thumb);
    SelectObject(memory, old);
    DeleteObject(target);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

} // namespace
