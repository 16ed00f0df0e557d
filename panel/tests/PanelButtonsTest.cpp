// The panel's buttons over the five-state button: icon and label layout,
// check groups, toggles, text buttons, the OK controller, the page tabs with
// their sound, help context and title plate.
#include "panel/PanelButtons.h"

#include "imaging/tests/EngineScreen.h"
#include "panel/RemotePanelPage.h"
#include "panel/tests/PanelButtonTestSupport.h"
#include "services/HelpContext.h"

#include <memory>
#include <vector>

namespace {

using vl::test::PanelButtonTest;
using vl::test::ShellRecord;

constexpr COLORREF kGreen = RGB(40, 160, 40); // "iconU"
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);

class PanelButtonsTest : public PanelButtonTest {
protected:
    // Whether some pixel of the client rectangle's columns [left, right) has
    // the colour.
    static bool AnyPixel(HWND hwnd, int left, int right, COLORREF colour)
    {
        RECT client{};
        GetClientRect(hwnd, &client);
        for (int y = 0; y < client.bottom; ++y)
            for (int x = left; x < right && x < client.right; ++x)
                if (ScreenPixel(hwnd, x, y) == colour)
                    return true;
        return false;
    }
};

TEST_F(PanelButtonsTest, IconTextButtonsSizeLayOutAndCentreTheirIcons)
{
    // Without a label the button takes its icon's size.
    MakeItem("", 201, 10, 10);
    CIconTextButton bare("icon");
    ASSERT_TRUE(bare.AutoLoad(201, frame_.get()));
    CRect client;
    bare.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 16, 10));

    // With one it keeps its item's size; the 10-pixel icon is centred in 24
    // rows and the label starts two pixels right of it.
    MakeItem("Brush", 202, 10, 40, 80, 24);
    CIconTextButton labelled("icon");
    ASSERT_TRUE(labelled.AutoLoad(202, frame_.get()));
    labelled.SetTextColor(kYellow); // apart from the frame's white
    EXPECT_EQ(labelled.Label(), CString("Brush"));
    labelled.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 80, 24));
    Show(labelled);
    EXPECT_NE(ScreenPixel(labelled.m_hWnd, 3, 6), kGreen);
    EXPECT_EQ(ScreenPixel(labelled.m_hWnd, 3, 7), kGreen);
    EXPECT_EQ(ScreenPixel(labelled.m_hWnd, 3, 16), kGreen);
    EXPECT_NE(ScreenPixel(labelled.m_hWnd, 3, 17), kGreen);
    EXPECT_FALSE(AnyPixel(labelled.m_hWnd, 0, 18, kYellow));
    EXPECT_TRUE(AnyPixel(labelled.m_hWnd, 18, 80, kYellow));
    // The swap of the window text for the icon's name is undone.
    EXPECT_EQ(labelled.GetWindowText(), CString("Brush"));
    EXPECT_FALSE(PanelControls().panelDrawGuard);

    // An icon taller than the button is cut at its bottom.
    MakeItem("Low", 203, 10, 80, 80, 6);
    CIconTextButton low("icon");
    ASSERT_TRUE(low.AutoLoad(203, frame_.get()));
    Show(low);
    EXPECT_EQ(ScreenPixel(low.m_hWnd, 3, 0), kGreen);
    EXPECT_EQ(ScreenPixel(low.m_hWnd, 3, 5), kGreen);
}

TEST_F(PanelButtonsTest, ChecksInAGroupActAsRadioButtonsAndAloneTheyTurnOnAndOff)
{
    CheckButtonGroup group;
    std::vector<std::unique_ptr<CCustomCheckButton>> checks;
    for (int i = 0; i < 3; ++i) {
        MakeItem("", 210 + i, 10 + 20 * i, 10);
        checks.push_back(std::make_unique<CCustomCheckButton>("icon", &group));
        ASSERT_TRUE(checks.back()->AutoLoad(210 + i, frame_.get()));
    }
    EXPECT_EQ(group.Buttons().size(), 3u);
    auto states = [&] {
        std::vector<ButtonState> s;
        for (auto& c : checks)
            s.push_back(c->State());
        return s;
    };
    using S = ButtonState;
    ui.Click(checks[0]->m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(states(), (std::vector<S>{S::Selected, S::Up, S::Up}));
    ui.Click(checks[2]->m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(states(), (std::vector<S>{S::Up, S::Up, S::Selected}));
    ui.AdvanceClock(600); // not a double click
    ui.Click(checks[2]->m_hWnd, 3, 3); // the chosen one stays chosen
    ui.PumpUntilIdle();
    EXPECT_EQ(states(), (std::vector<S>{S::Up, S::Up, S::Selected}));
    EXPECT_EQ(frame_->clicks[212], 2);

    MakeItem("", 220, 10, 60);
    CCustomCheckButton alone("icon");
    ASSERT_TRUE(alone.AutoLoad(220, frame_.get()));
    ui.Click(alone.m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(alone.State(), S::Selected);
    EXPECT_TRUE(alone.Checked());
    ui.AdvanceClock(600);
    ui.Click(alone.m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(alone.State(), S::Up);
    EXPECT_FALSE(alone.Checked());
    // Its Selected art is drawn: blue.
    alone.SetState(S::Selected);
    Show(alone);
    EXPECT_EQ(ScreenPixel(alone.m_hWnd, 3, 3), RGB(40, 40, 200));
}

TEST_F(PanelButtonsTest, AChoiceClickedBeforeTheHoverSlotFreesStaysChosenWhenThePointerLeaves)
{
    // The pointer rests on one choice (it holds the hover slot), then goes
    // straight to another and clicks it before the first one's timer has
    // ticked: the clicked choice waits for the slot while it is chosen.
    CheckButtonGroup group;
    std::vector<std::unique_ptr<CCustomCheckButton>> checks;
    for (int i = 0; i < 2; ++i) {
        MakeItem("", 230 + i, 10 + 20 * i, 10);
        checks.push_back(std::make_unique<CCustomCheckButton>("icon", &group));
        ASSERT_TRUE(checks.back()->AutoLoad(230 + i, frame_.get()));
    }
    ui.MoveMouse(checks[0]->m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    ASSERT_EQ(PanelControls().hoverHolder, checks[0].get());
    ui.Click(checks[1]->m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(checks[1]->State(), ButtonState::Selected);
    // The first one's tick gives the slot up; the chosen one does not take it.
    ui.AdvanceClock(10);
    EXPECT_EQ(checks[1]->State(), ButtonState::Selected);
    EXPECT_EQ(PanelControls().hoverHolder, nullptr);
    EXPECT_EQ(PanelControls().hoverSlotBusy, 0);
    // The pointer leaves: still chosen, and the others can hover again.
    ui.MoveMouse(frame_->m_hWnd, 300, 200);
    ui.AdvanceClock(30);
    EXPECT_EQ(checks[1]->State(), ButtonState::Selected);
    EXPECT_EQ(checks[0]->State(), ButtonState::Up);
    ui.MoveMouse(checks[0]->m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(checks[0]->State(), ButtonState::Hover);
}

TEST_F(PanelButtonsTest, ATogglePressedAndDraggedOffEndsUpAndOff)
{
    MakeItem("rmbutt", 230, 10, 10);
    CCustomToggleButton toggle;
    ASSERT_TRUE(toggle.AutoLoad(230, frame_.get()));
    ui.Click(toggle.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_TRUE(toggle.ToggledOn());
    EXPECT_EQ(toggle.State(), ButtonState::Selected);
    ui.AdvanceClock(600); // clicks, not double clicks
    ui.Click(toggle.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_FALSE(toggle.ToggledOn());

    ui.AdvanceClock(600);
    ui.Click(toggle.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    ASSERT_TRUE(toggle.ToggledOn());
    ui.AdvanceClock(600);
    ui.MouseDown(toggle.m_hWnd, 5, 5);
    ui.MoveMouse(toggle.m_hWnd, 300, 200);
    ui.MouseUp(toggle.m_hWnd, 300, 200);
    ui.PumpUntilIdle();
    EXPECT_EQ(toggle.State(), ButtonState::Up);
    EXPECT_FALSE(toggle.ToggledOn());
}

TEST_F(PanelButtonsTest, TextButtonsDrawTheirCaptionOnTheCommonArt)
{
    MakeItem("Go", 240, 10, 10, 40, 12);
    CRemoteControlTextButton go;
    ASSERT_TRUE(go.AutoLoad(240, frame_.get()));
    CRect client;
    go.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 72, 20)); // the "rmbutt" art's size
    Show(go);
    EXPECT_TRUE(AnyPixel(go.m_hWnd, 0, 72, kWhite));
    EXPECT_FALSE(AnyPixel(go.m_hWnd, 0, 72, kGrey));
    EXPECT_EQ(go.GetWindowText(), CString("Go"));
    go.SetState(ButtonState::Disabled);
    Show(go);
    EXPECT_FALSE(AnyPixel(go.m_hWnd, 0, 72, kWhite));
    EXPECT_TRUE(AnyPixel(go.m_hWnd, 0, 72, kGrey));
    // The art under the text is the state's: its top-left corner is the
    // disabled art's.
    HBITMAP art = AfxLoadResourceBitmap("rmbuttX");
    ASSERT_NE(art, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, art);
    EXPECT_EQ(ScreenPixel(go.m_hWnd, 0, 0), GetPixel(memory, 0, 0));
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(art);
}

class CountingPage : public RemotePanelPage {
public:
    CountingPage() : RemotePanelPage(nullptr) {}
    void Run() override { ++runs; }
    int runs = 0;
};

TEST_F(PanelButtonsTest, TheOkButtonRunsItsPageOnlyWhenReleasedOverIt)
{
    CountingPage page;
    MakeItem("Apply", 250, 10, 10);
    CRemoteStateControllerOKButton ok(&page);
    ASSERT_TRUE(ok.AutoLoad(250, frame_.get()));
    ui.Click(ok.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(page.runs, 1);
    ui.MouseDown(ok.m_hWnd, 5, 5);
    ui.MoveMouse(ok.m_hWnd, 300, 200);
    ui.MouseUp(ok.m_hWnd, 300, 200);
    ui.PumpUntilIdle();
    EXPECT_EQ(page.runs, 1);
    EXPECT_EQ(ok.State(), ButtonState::Up);
}

// The panel bar's side of the tabs: the plate shows the title of the tab
// under the pointer, and the shown page's title otherwise.
class TabBar : public PanelTabOwner {
public:
    explicit TabBar(CControlStateText* plate) : plate_(plate) {}
    void SelectPage(int tabId) override
    {
        selected.push_back(tabId);
        current = tabId;
        plate_->SetPageTitle(tabId, 0);
    }
    void ReselectCurrentPage() override { ++reselections; }
    void ShowTabTitle(CRemoteStateButton* tab) override { plate_->SetPageTitle(tab->GetDlgCtrlID(), 1); }
    void RestoreTabTitle() override { plate_->SetPageTitle(current, 0); }

    std::vector<int> selected;
    int reselections = 0;
    int current = 1651;

private:
    CControlStateText* plate_;
};

TEST_F(PanelButtonsTest, TabsShowTheirTitleWhileHoveredAndSelectTheirPageWithASound)
{
    MakeItem("", 1652, 0, 40, 103, 27);
    CControlStateText plate;
    ASSERT_TRUE(plate.AutoLoad(1652, frame_.get()));
    TabBar bar(&plate);
    plate.SetPageTitle(1651, 0);
    EXPECT_EQ(plate.TitleName(), CString("gett24"));

    MakeItem("tfix08", 1636, 44, 10);
    CRemoteStateButton tab;
    tab.SetOwner(&bar);
    ASSERT_TRUE(tab.AutoLoad(1636, frame_.get()));
    EXPECT_EQ(tab.HelpContextId(), 55572u);
    CRect client;
    tab.GetClientRect(&client);
    EXPECT_EQ(client, CRect(0, 0, 33, 22));

    Show(plate);
    EXPECT_EQ(ArtDifference(plate.m_hWnd, "gett24F"), "");
    ui.MoveMouse(tab.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(tab.State(), ButtonState::Hover);
    uint32_t context = 0;
    EXPECT_EQ(GetHelpContextStack().GetCount(), 1);
    EXPECT_TRUE(GetHelpContextStack().PeekValue(&context, 0));
    EXPECT_EQ(context, 55572u);
    Show(plate);
    Show(tab);
    EXPECT_EQ(ArtDifference(plate.m_hWnd, "fixt24O"), "");
    EXPECT_EQ(ArtDifference(tab.m_hWnd, "tfix24O"), "");
    // Leaving puts the shown page's title back and pops the help context.
    ui.MoveMouse(frame_->m_hWnd, 300, 200);
    ui.AdvanceClock(10);
    Show(plate);
    EXPECT_EQ(ArtDifference(plate.m_hWnd, "gett24F"), "");
    EXPECT_EQ(GetHelpContextStack().GetCount(), 0);

    // A click selects the tab's page and clicks once; outside it reselects.
    ui.Click(tab.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(bar.selected, std::vector<int>{1636});
    EXPECT_EQ(tab.State(), ButtonState::Selected);
    EXPECT_EQ(ShellRecord().sounds, std::vector<UINT>{kPanelTabSoundString});
    Show(tab);
    EXPECT_EQ(ArtDifference(tab.m_hWnd, "tfix24F"), "");
    // Selected, it shows no hover.
    ui.MoveMouse(tab.m_hWnd, 6, 5);
    ui.PumpUntilIdle();
    EXPECT_EQ(tab.State(), ButtonState::Selected);
    tab.SetState(ButtonState::Up);
    ui.AdvanceClock(600);
    // A release that the tab sees outside it (while it holds the mouse)
    // shows the current page again.
    ui.MouseDown(tab.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    tab.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(300, 200));
    ui.PumpUntilIdle();
    EXPECT_EQ(bar.reselections, 1);
    EXPECT_EQ(bar.selected, std::vector<int>{1636});
}

TEST_F(PanelButtonsTest, TabsTakeTheirDeepArtOnDeepScreensAndTheirCaptionOnPaletteScreens)
{
    struct Case {
        int depth;
        const char* caption;
        bool loads;
        const char* plateTitle;
    };
    // "tfix99" names no art of its own: only the "24" art it leads to exists.
    const Case cases[] = {
        {32, "tfix99", true, "fixt24"},
        {8, "tfix99", false, "fixtxt"},
        {8, "tfix08", true, "fixtxt"},
    };
    for (const Case& c : cases) {
        vl::test::EngineScreen screen;
        ASSERT_TRUE(screen.Open(c.depth));
        if (c.depth == 8) {
            SelectScreenPaletteForImage(nullptr); // the engine palette the program installs
            ASSERT_NE(GetEnginePalette(), nullptr);
        }
        MakeItem(c.caption, 1636, 44, 10);
        CRemoteStateButton tab;
        EXPECT_EQ(tab.AutoLoad(1636, frame_.get()) != FALSE, c.loads) << c.depth << " " << c.caption;
        MakeItem("", 1652, 0, 40, 103, 27);
        CControlStateText plate;
        ASSERT_TRUE(plate.AutoLoad(1652, frame_.get()));
        plate.SetPageTitle(1636, 0);
        EXPECT_EQ(plate.TitleName(), CString(c.plateTitle));
        if (c.loads && c.depth == 8) {
            Show(tab);
            EXPECT_EQ(ArtDifference(tab.m_hWnd, "tfix08U"), "");
        }
        tab.DestroyWindow();
        plate.DestroyWindow();
    }
}

TEST_F(PanelButtonsTest, ButtonsUnderAnOpenDropDownListDrawNothing)
{
    MakeItem("Go", 260, 10, 10);
    CRemoteControlTextButton go;
    ASSERT_TRUE(go.AutoLoad(260, frame_.get()));
    Show(go);
    const COLORREF drawn = ScreenPixel(go.m_hWnd, 0, 0);
    RECT placed{};
    go.GetWindowRect(&placed);
    PanelControls().dropDownOverlapRect = RECT{placed.left + 5, placed.top + 5, placed.left + 30, placed.top + 15};
    // Paint over the button's place, then ask it to draw: it leaves it be.
    HDC dc = GetDC(go.m_hWnd);
    RECT all{0, 0, 72, 20};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &all, red);
    DeleteObject(red);
    ReleaseDC(go.m_hWnd, dc);
    go.Invalidate();
    Show(go);
    EXPECT_EQ(ScreenPixel(go.m_hWnd, 0, 0), RGB(255, 0, 0));
    PanelControls().dropDownOverlapRect = RECT{};
    go.Invalidate();
    Show(go);
    EXPECT_EQ(ScreenPixel(go.m_hWnd, 0, 0), drawn);
}

} // namespace
