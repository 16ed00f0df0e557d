// The panel's lists: the arrow strip when items overflow, hover and press
// marks, the item under a point, hand-over of the shared dialog item, and
// the arrows' single steps and held repeat on the manual clock.
#include "panel/PanelListBox.h"

#include "panel/tests/PanelButtonTestSupport.h"
#include "platform/win/Clock.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using vl::test::PanelButtonTest;

constexpr int kListItem = 1652;
constexpr COLORREF kPressedFrame = RGB(0, 255, 0);
constexpr COLORREF kHoverFrame = RGB(0, 255, 255);

class NumberList : public CRemoteControlListBox {
public:
    NumberList(int count, const char* prefix) : count_(count), prefix_(prefix) {}
    void FillLabels() override
    {
        NewLabels();
        for (int i = 0; i < count_; ++i)
            labels_->push_back(prefix_ + std::to_string(i));
    }

private:
    int count_;
    std::string prefix_;
};

// Items drawn as an icon on the "lb" tile with the text beside it.
class IconList : public NumberList {
public:
    IconList() : NumberList(4, "b") { SetDrawBitmaps(true); }
    void FillIconNames() override
    {
        for (int i = 0; i < 4; ++i)
            iconNames_->push_back(i == 1 ? "iconF" : "iconU");
    }
};

class PanelListBoxTest : public PanelButtonTest {
protected:
    // The shared list item of a page at (24, 80), `height` tall.
    void MakeListItem(int height)
    {
        HWND item = CreateWindow("LISTBOX", "",
                                 WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY |
                                     LBS_NOINTEGRALHEIGHT,
                                 24, 80, 128, height, frame_->m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(kListItem)), nullptr, nullptr);
        ASSERT_NE(item, nullptr);
    }
    // How many rows of `list` its window shows.
    static int VisibleRows(CRemoteControlListBox& list)
    {
        RECT client{};
        list.GetClientRect(&client);
        return client.bottom / list.GetItemHeight(0);
    }
    static int Width(CWnd& wnd)
    {
        RECT r{};
        wnd.GetWindowRect(&r);
        return r.right - r.left;
    }
    HWND Strip() const { return GetDlgItem(frame_->m_hWnd, kListScrollerId); }
};

TEST_F(PanelListBoxTest, OverflowingListsNarrowForAStripWhoseArrowsFollowTheTopIndex)
{
    MakeListItem(100);
    // How many rows fit, measured with a list that fits.
    NumberList probe(1, "p");
    ASSERT_TRUE(probe.SubclassDlgItem(kListItem, frame_.get()));
    probe.InitializeList();
    const int visible = VisibleRows(probe);
    ASSERT_GE(visible, 3);
    probe.ResetContent();

    NumberList few(visible - 2, "f");
    ASSERT_TRUE(few.SubclassDlgItem(kListItem, frame_.get()));
    few.InitializeList();
    EXPECT_FALSE(few.ScrollerShown());
    EXPECT_EQ(Width(few), 128);
    EXPECT_EQ(Strip(), nullptr);
    few.ResetContent();

    NumberList many(visible + 7, "m");
    ASSERT_TRUE(many.SubclassDlgItem(kListItem, frame_.get()));
    many.InitializeList();
    ui.PumpUntilIdle();
    ASSERT_TRUE(many.ScrollerShown());
    EXPECT_EQ(Width(many), 128 - 12); // the "rmpageu" art's width
    EXPECT_EQ(many.LastTopIndex(), 7);
    ASSERT_NE(Strip(), nullptr);
    EXPECT_TRUE(IsWindowVisible(Strip()));
    RECT strip{}, list{};
    GetWindowRect(Strip(), &strip);
    many.GetWindowRect(&list);
    EXPECT_EQ(strip.left, list.right);
    EXPECT_EQ(strip.right - strip.left, 12);
    CRemoteControlListBoxScroller* scroller = many.Scroller();
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->UpArrow().State(), ButtonState::Disabled);
    EXPECT_EQ(scroller->DownArrow().State(), ButtonState::Up);
    many.SetTopIndex(3);
    EXPECT_EQ(scroller->UpArrow().State(), ButtonState::Up);
    EXPECT_EQ(scroller->DownArrow().State(), ButtonState::Up);
    many.SetTopIndex(7);
    EXPECT_EQ(scroller->DownArrow().State(), ButtonState::Disabled);
    EXPECT_FALSE(scroller->DownArrow().IsWindowEnabled());
    // Both arrows disabled hide the strip; another pair shows it again.
    scroller->SetArrowStates(ButtonState::Disabled, ButtonState::Disabled);
    EXPECT_FALSE(IsWindowVisible(Strip()));
    scroller->SetArrowStates(ButtonState::Up, ButtonState::Up);
    EXPECT_TRUE(IsWindowVisible(Strip()));

    // Handing the item over: the strip goes, the width comes back and the
    // next list shows its own items.
    many.ResetContent();
    EXPECT_EQ(Strip(), nullptr);
    NumberList other(2, "o");
    ASSERT_TRUE(other.SubclassDlgItem(kListItem, frame_.get()));
    other.InitializeList();
    EXPECT_EQ(Width(other), 128);
    EXPECT_EQ(other.GetCount(), 2);
    CString text;
    other.GetText(1, text);
    EXPECT_EQ(text, CString("o1"));
}

TEST_F(PanelListBoxTest, PressedAndHoveredItemsAreFramedAndTheTopRowMeansTheItemAbove)
{
    MakeListItem(100);
    NumberList list(20, "i");
    ASSERT_TRUE(list.SubclassDlgItem(kListItem, frame_.get()));
    list.InitializeList();
    ui.PumpUntilIdle();
    const int h = list.ItemHeight();
    ASSERT_GT(h, 0);
    // Rows 1 to h are item 0; row 0 is the item above the top one.
    EXPECT_EQ(list.ItemFromPoint(5, 0, nullptr), -1);
    EXPECT_EQ(list.ItemFromPoint(5, 1, nullptr), 0);
    EXPECT_EQ(list.ItemFromPoint(5, h, nullptr), 0);
    EXPECT_EQ(list.ItemFromPoint(5, h + 1, nullptr), 1);
    list.SetTopIndex(3);
    EXPECT_EQ(list.ItemFromPoint(5, 0, nullptr), 2);
    list.SetTopIndex(0);
    ui.PumpUntilIdle();

    auto frameColour = [&](int index) {
        RECT item{};
        list.GetItemRect(index, &item);
        list.UpdateWindow();
        return ScreenPixel(list.m_hWnd, item.left, item.top + 2);
    };
    ui.MoveMouse(list.m_hWnd, 20, 2 * h + 2); // item 2
    ui.PumpUntilIdle();
    EXPECT_EQ(list.HoverItem(), 2);
    EXPECT_EQ(frameColour(2), kHoverFrame);
    // Pressing ends the hover and frames the pressed item.
    ui.MouseDown(list.m_hWnd, 20, 2 * h + 2);
    ui.MouseUp(list.m_hWnd, 20, 2 * h + 2);
    ui.PumpUntilIdle();
    EXPECT_EQ(list.PressedItem(), 2);
    EXPECT_EQ(list.HoverItem(), -1);
    EXPECT_EQ(frameColour(2), kPressedFrame);
    // The pressed item never takes the hover mark.
    ui.MoveMouse(list.m_hWnd, 21, 2 * h + 2);
    ui.PumpUntilIdle();
    EXPECT_EQ(list.HoverItem(), -1);
    ui.MoveMouse(list.m_hWnd, 21, 4 * h + 2);
    ui.PumpUntilIdle();
    EXPECT_EQ(list.HoverItem(), 4);
    // Leaving clears the mark within one tick.
    ui.MoveMouse(frame_->m_hWnd, 300, 20);
    ui.AdvanceClock(10);
    EXPECT_EQ(list.HoverItem(), -1);
    EXPECT_FALSE(list.HoverTracking());
    EXPECT_NE(frameColour(4), kHoverFrame);
}

TEST_F(PanelListBoxTest, IconListsCentreEachIconOnTheTileOfItsMark)
{
    MakeListItem(120);
    IconList list;
    ASSERT_TRUE(list.SubclassDlgItem(kListItem, frame_.get()));
    list.InitializeList();
    EXPECT_EQ(list.ItemHeight(), 24); // the tile is taller than the text
    list.SetCurSel(0);
    ui.MoveMouse(list.m_hWnd, 60, 24 * 2 + 5); // item 2
    ui.PumpUntilIdle();
    list.Invalidate();
    list.UpdateWindow();
    auto art = [](const char* name, int x, int y) {
        HBITMAP bitmap = AfxLoadResourceBitmap(name);
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(memory, bitmap);
        const COLORREF colour = GetPixel(memory, x, y);
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(bitmap);
        return colour;
    };
    struct Case {
        int item;
        const char* tile;
        COLORREF icon;
    };
    const Case cases[] = {
        {0, "lbF", RGB(40, 160, 40)}, // pressed
        {1, "lbU", RGB(40, 40, 200)},
        {2, "lbO", RGB(40, 160, 40)}, // under the pointer
        {3, "lbU", RGB(40, 160, 40)},
    };
    for (const Case& c : cases) {
        RECT item{};
        list.GetItemRect(c.item, &item);
        EXPECT_EQ(ScreenPixel(list.m_hWnd, item.left, item.top), art(c.tile, 0, 0)) << c.item;
        // A 16 x 10 icon on the 28 x 24 tile starts at (6, 7).
        EXPECT_NE(ScreenPixel(list.m_hWnd, item.left + 5, item.top + 7), c.icon) << c.item;
        EXPECT_EQ(ScreenPixel(list.m_hWnd, item.left + 6, item.top + 7), c.icon) << c.item;
        EXPECT_EQ(ScreenPixel(list.m_hWnd, item.left + 21, item.top + 16), c.icon) << c.item;
    }
}

TEST_F(PanelListBoxTest, TextStandsOnTheListsColourAndMultiLineTextIsCentred)
{
    // The first row with white (text) pixels beside the tile of item 3, and
    // whether the rest of that area is the list's dark colour.
    struct Seen {
        int firstTextRow = -1;
        bool otherwiseDark = true;
    };
    auto look = [&](UINT format) {
        MakeListItem(120);
        IconList list;
        list.SetTextFormat(format);
        EXPECT_TRUE(list.SubclassDlgItem(kListItem, frame_.get()));
        list.InitializeList();
        ui.PumpUntilIdle();
        list.Invalidate();
        list.UpdateWindow();
        RECT item{};
        list.GetItemRect(3, &item);
        Seen seen;
        for (int y = item.top; y < item.bottom; ++y)
            for (int x = item.left + 31; x < item.right - 2; ++x) {
                const COLORREF pixel = ScreenPixel(list.m_hWnd, x, y);
                if (pixel == RGB(255, 255, 255)) {
                    if (seen.firstTextRow < 0)
                        seen.firstTextRow = y - item.top;
                } else if (pixel != RGB(17, 17, 17) && GetRValue(pixel) == GetBValue(pixel) &&
                           GetRValue(pixel) < 17) {
                    seen.otherwiseDark = false; // darker than the list: not text, not background
                }
            }
        EXPECT_EQ(ScreenPixel(list.m_hWnd, item.right - 3, item.top + 1), RGB(17, 17, 17));
        list.ResetContent();
        DestroyWindow(GetDlgItem(frame_->m_hWnd, kListItem));
        return seen;
    };
    const Seen multi = look(0);                    // top-left, several lines: centred as a block
    const Seen single = look(kSingleLineFlag);     // one line at the top
    ASSERT_GE(multi.firstTextRow, 0);
    ASSERT_GE(single.firstTextRow, 0);
    EXPECT_GT(multi.firstTextRow, single.firstTextRow + 3);
    EXPECT_TRUE(multi.otherwiseDark);
}

TEST_F(PanelListBoxTest, ArrowsStepOnceForAClickAndRunWhileHeld)
{
    MakeListItem(60);
    NumberList list(30, "n");
    ASSERT_TRUE(list.SubclassDlgItem(kListItem, frame_.get()));
    list.InitializeList();
    ui.PumpUntilIdle();
    ASSERT_NE(list.Scroller(), nullptr);
    CRemotePageDownButton& down = list.Scroller()->DownArrow();
    CRemotePageUpButton& up = list.Scroller()->UpArrow();

    // A click whose release is queued before the press is handled still
    // scrolls one item, and only one.
    ui.MouseDown(down.m_hWnd, 3, 3);
    ui.MouseUp(down.m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(list.GetTopIndex(), 1);
    ui.AdvanceClock(600);
    ui.MouseDown(down.m_hWnd, 3, 3);
    ui.MouseUp(down.m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(list.GetTopIndex(), 2);
    EXPECT_EQ(down.State(), ButtonState::Up);

    // Held at top index 3: one step, the pause, then on to 0 where the
    // arrow is disabled; the loop ends there.
    list.SetTopIndex(3);
    ui.AdvanceClock(600);
    const DWORD before = GetTickCount();
    ui.MouseDown(up.m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(list.GetTopIndex(), 0);
    EXPECT_GE(GetTickCount() - before, kArrowRepeatPauseMs);
    EXPECT_EQ(up.State(), ButtonState::Disabled);
    // The disabled arrow keeps its Disabled art after the release.
    ui.MouseUp(up.m_hWnd, 3, 3);
    ui.PumpUntilIdle();
    EXPECT_EQ(up.State(), ButtonState::Disabled);
}

} // namespace
