// Drop-down lists: where and how tall the list opens, what closes it and
// what it chooses, the middle-cut text, and the font and size lists.
#include "panel/PanelDropDown.h"

#include "panel/tests/PanelButtonTestSupport.h"
#include "services/EngineServices.h"

#include <string>
#include <vector>

namespace {

using vl::test::PanelButtonTest;
using vl::test::ShellRecord;

std::vector<std::string> Names(int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back("item " + std::to_string(i));
    return names;
}

class PanelDropDownTest : public PanelButtonTest {
protected:
    void SetUp() override
    {
        PanelButtonTest::SetUp();
        app_->m_pMainWnd = frame_.get(); // lists open in the main window
    }
    // A drop-down on the "rmbutt" art at (x, y) of the frame's client area.
    void Make(CRemoteControlDropDownList& drop, int x, int y, int count)
    {
        MakeItem("rmbutt", 300, x, y);
        ASSERT_TRUE(drop.AutoLoad(300, frame_.get()));
        drop.SetItems(Names(count));
        ui.PumpUntilIdle();
    }
    static RECT WindowRect(HWND hwnd)
    {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
};

TEST_F(PanelDropDownTest, ListsOpenBelowAtMostEightRowsTallOrAboveNearTheBottom)
{
    struct Case {
        int count;
        int y;        // the button's top in the frame's client area
        int rows;
        bool strip;
        bool upward;
    };
    const Case cases[] = {{5, 10, 5, false, false}, {20, 10, 8, true, false}, {5, 240, 5, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        CRemoteControlDropDownList drop;
        Make(drop, 10, c.y, c.count);
        ui.MouseDown(drop.m_hWnd, 5, 5);
        ui.PumpUntilIdle();
        CRemoteControlDropDownListBox* list = drop.OpenList();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->m_hWnd, nullptr);
        EXPECT_TRUE(list->IsWindowVisible());
        EXPECT_EQ(list->GetCount(), c.count);
        RECT client{};
        list->GetClientRect(&client);
        EXPECT_EQ(client.bottom / list->ItemHeight(), c.rows);
        EXPECT_EQ(list->ScrollerShown(), c.strip);
        const RECT button = WindowRect(drop.m_hWnd);
        const RECT opened = WindowRect(list->m_hWnd);
        if (c.upward)
            EXPECT_EQ(opened.bottom - 2 * GetSystemMetrics(SM_CYBORDER), button.top);
        else
            EXPECT_EQ(opened.top, button.bottom + 1);
        EXPECT_EQ(GetFocus(), list->m_hWnd);
        ui.MouseUp(drop.m_hWnd, 5, 5);
        ui.PumpUntilIdle();
        EXPECT_NE(drop.OpenList()->m_hWnd, nullptr); // the opening release leaves it open
        drop.OpenList()->CloseList();
        drop.DestroyWindow();
        ui.AdvanceClock(600);
    }
}

TEST_F(PanelDropDownTest, AReleaseOverAnItemChoosesItAndAClickOutsideChoosesNothing)
{
    CRemoteControlDropDownList drop;
    Make(drop, 10, 10, 6);
    ui.MouseDown(drop.m_hWnd, 5, 5);
    ui.MouseUp(drop.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    CRemoteControlDropDownListBox* list = drop.OpenList();
    ASSERT_NE(list->m_hWnd, nullptr);
    const int h = list->ItemHeight();
    ui.AdvanceClock(600);
    ui.Click(list->m_hWnd, 20, 3 * h - 2); // item 2
    ui.PumpUntilIdle();
    EXPECT_EQ(drop.SelectedItem(), 2);
    EXPECT_EQ(drop.OpenList()->m_hWnd, nullptr);
    CString text;
    EXPECT_EQ(drop.GetSelectedText(text), 1);
    EXPECT_EQ(text, CString("item 2"));

    // Open again: the choice is the list's selection; a click outside
    // closes it and keeps the choice.
    ui.AdvanceClock(600);
    ui.MouseDown(drop.m_hWnd, 5, 5);
    ui.MouseUp(drop.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    ASSERT_NE(drop.OpenList()->m_hWnd, nullptr);
    EXPECT_EQ(drop.OpenList()->PressedItem(), 2);
    ui.AdvanceClock(600);
    ui.Click(drop.OpenList()->m_hWnd, 300, 250);
    ui.PumpUntilIdle();
    EXPECT_EQ(drop.OpenList()->m_hWnd, nullptr);
    EXPECT_EQ(drop.SelectedItem(), 2);
    EXPECT_TRUE(IsRectEmpty(&PanelControls().dropDownOverlapRect));

    // Losing the focus closes it, once.
    ui.AdvanceClock(600);
    ui.MouseDown(drop.m_hWnd, 5, 5);
    ui.MouseUp(drop.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    ASSERT_NE(drop.OpenList()->m_hWnd, nullptr);
    ::SetFocus(frame_->m_hWnd);
    ui.PumpUntilIdle();
    EXPECT_EQ(drop.OpenList()->m_hWnd, nullptr);
    EXPECT_EQ(drop.OpenList()->CloseList(), 0);
}

TEST_F(PanelDropDownTest, AChoiceBeyondTheFirstPageShowsWithArrowsToMatchAndAnInactiveProgramMarksNothing)
{
    CRemoteControlDropDownList drop;
    MakeItem("drop", 300, 10, 10);
    ASSERT_TRUE(drop.AutoLoad(300, frame_.get()));
    drop.SetItems(Names(20));
    drop.SelectItem(15);
    ui.PumpUntilIdle();
    ui.MouseDown(drop.m_hWnd, 5, 5);
    ui.MouseUp(drop.m_hWnd, 5, 5);
    ui.PumpUntilIdle();
    CRemoteControlDropDownListBox* list = drop.OpenList();
    ASSERT_NE(list->m_hWnd, nullptr);
    const int top = list->GetTopIndex();
    EXPECT_LE(top, 15);
    EXPECT_GT(top + kDropDownMostRows, 15);
    ASSERT_NE(list->Scroller(), nullptr);
    EXPECT_EQ(list->Scroller()->UpArrow().State(), ButtonState::Up);
    EXPECT_EQ(list->Scroller()->DownArrow().State(),
              top >= list->LastTopIndex() ? ButtonState::Disabled : ButtonState::Up);

    ShellRecord().active = 0;
    ui.MoveMouse(list->m_hWnd, 20, 2 * list->ItemHeight() + 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(list->HoverItem(), -1);
    ShellRecord().active = 1;
    ui.MoveMouse(list->m_hWnd, 21, 2 * list->ItemHeight() + 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(list->HoverItem(), top + 2);
    list->CloseList();
}

TEST_F(PanelDropDownTest, ChoicesByTextAndIndexAndAnEmptyListChoosesNothing)
{
    CRemoteControlDropDownList drop;
    Make(drop, 10, 10, 3);
    EXPECT_EQ(drop.SelectString("item 1"), 1);
    EXPECT_EQ(drop.SelectString("missing"), -1);
    EXPECT_EQ(drop.SelectedItem(), 1);
    drop.SelectItem(9); // beyond the items: the last one's text
    CString text;
    ASSERT_EQ(drop.GetSelectedText(text), 1);
    EXPECT_EQ(text, CString("item 2"));
    drop.SetItems({});
    EXPECT_EQ(drop.GetSelectedText(text), 0);

    CLabeledStringDropDownList labelled;
    MakeItem("rmbutt", 301, 100, 10);
    ASSERT_TRUE(labelled.AutoLoad(301, frame_.get()));
    labelled.SetItems({"Small", "Large"});
    labelled.SetItemLabels({"s", "l"});
    EXPECT_EQ(labelled.GetSelectedLabel(text), 0);
    labelled.SelectString("Large");
    ASSERT_EQ(labelled.GetSelectedLabel(text), 1);
    EXPECT_EQ(text, CString("l"));
}

TEST_F(PanelDropDownTest, LongTextsAreCutInTheirMiddleAndEveryWidthEnds)
{
    HDC dc = GetDC(frame_->m_hWnd);
    CFont font;
    ASSERT_TRUE(CFiveStateButton::CreatePanelFont("Arial", "12", &font));
    const HFONT f = static_cast<HFONT>(font.GetSafeHandle());
    CString text = "A rather long family name";
    EXPECT_EQ(FitTextToWidth(text, RECT{0, 0, 60, 14}, dc, f), 1);
    EXPECT_NE(text.Find("..."), -1);
    EXPECT_EQ(text.Left(1), CString("A"));
    EXPECT_EQ(text.Right(1), CString("e"));
    // A text that fits, and one of a single character, stay as they are.
    CString fits = "Arial";
    EXPECT_EQ(FitTextToWidth(fits, RECT{0, 0, 200, 14}, dc, f), 1);
    EXPECT_EQ(fits, CString("Arial"));
    CString one = "W";
    EXPECT_EQ(FitTextToWidth(one, RECT{0, 0, 2, 14}, dc, f), 0);
    EXPECT_EQ(one, CString("W"));
    // Every width from 0 to 25 ends, with a text no wider than the room.
    for (int width = 0; width <= 25; ++width) {
        CString cut = "An extremely long name of a font family";
        FitTextToWidth(cut, RECT{0, 0, width, 14}, dc, f);
        HGDIOBJ old = SelectObject(dc, f);
        RECT measured{};
        DrawText(dc, cut, -1, &measured, DT_CALCRECT | DT_SINGLELINE);
        SelectObject(dc, old);
        EXPECT_LE(measured.right - measured.left, std::max(width, 0)) << width << " " << cut;
    }
    ReleaseDC(frame_->m_hWnd, dc);
}

TEST_F(PanelDropDownTest, FontFamiliesAreSortedAndAScalableFaceOffersSeventeenSizes)
{
    CFontDropDown fonts;
    MakeItem("rmbutt", 310, 10, 10);
    ASSERT_TRUE(fonts.AutoLoad(310, frame_.get()));
    ASSERT_FALSE(fonts.Items().empty());
    for (size_t i = 1; i < fonts.Items().size(); ++i)
        EXPECT_LE(SystemStringOrder(fonts.Items()[i - 1].c_str(), fonts.Items()[i].c_str()), 0);

    CFontSizeDropDown sizes;
    MakeItem("rmbutt", 311, 100, 10);
    ASSERT_TRUE(sizes.AutoLoad(311, frame_.get()));
    fonts.SetSizeList(&sizes);
    ASSERT_GE(fonts.SelectString(fonts.Items().front().c_str()), 0);
    std::vector<std::string> expected;
    for (int size : ScalableFontSizes())
        expected.push_back(std::to_string(size));
    EXPECT_EQ(sizes.Items(), expected);
    EXPECT_EQ(sizes.GetSelectedSize(), 8); // nothing was chosen: the first
    // A chosen size stays chosen, or the nearest, the smaller of two.
    sizes.SelectString("36");
    sizes.SetSizes({10, 30, 42, 40000});
    EXPECT_EQ(sizes.Items(), (std::vector<std::string>{"10", "30", "42"}));
    EXPECT_EQ(sizes.GetSelectedSize(), 30);
}

} // namespace

// A window that redraws at length may throw away the mouse input that came
// meanwhile, the release of the press that opened a list among it. The list
// never sees that release; the next click outside it still closes it.
TEST_F(PanelDropDownTest, AClickOutsideClosesTheListEvenWhenTheOpeningReleaseWasLost)
{
    struct Case {
        bool modal;       // opened while a modal window is up
        bool arrowFirst;  // the down arrow clicked before the click outside
    };
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(c.modal);
        SCOPED_TRACE(c.arrowFirst);
        if (c.modal)
            BeginModalUi();
        CRemoteControlDropDownList drop;
        Make(drop, 10, 10, 20);
        ui.AdvanceClock(600);
        ui.MouseDown(drop.m_hWnd, 5, 5);
        ui.PumpUntilIdle();
        CRemoteControlDropDownListBox* list = drop.OpenList();
        ASSERT_NE(list->m_hWnd, nullptr);
        ASSERT_EQ(GetCapture(), list->m_hWnd);
        ui.MouseUp(drop.m_hWnd, 5, 5);
        MSG lost{};
        ASSERT_TRUE(PeekMessage(&lost, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE));
        EXPECT_EQ(lost.hwnd, list->m_hWnd);
        ui.PumpUntilIdle();
        ui.AdvanceClock(600);
        if (c.arrowFirst) {
            // A click on the arrow strip scrolls and keeps the list open.
            ASSERT_TRUE(list->ScrollerShown());
            RECT down{};
            list->Scroller()->DownArrow().GetWindowRect(&down);
            POINT onDown{down.left + 2, down.top + 2};
            ::ScreenToClient(frame_->m_hWnd, &onDown);
            ui.Click(frame_->m_hWnd, onDown.x, onDown.y);
            ui.PumpUntilIdle();
            ASSERT_NE(drop.OpenList()->m_hWnd, nullptr);
            EXPECT_EQ(list->GetTopIndex(), 1);
            ui.AdvanceClock(600);
        }
        // One click away from list and strip closes it without a choice.
        ui.Click(frame_->m_hWnd, 300, 250);
        ui.PumpUntilIdle();
        EXPECT_EQ(drop.OpenList()->m_hWnd, nullptr);
        EXPECT_EQ(drop.SelectedItem(), -1);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_TRUE(IsRectEmpty(&PanelControls().dropDownOverlapRect));
        drop.DestroyWindow();
        if (c.modal)
            EndModalUi();
    }
}
