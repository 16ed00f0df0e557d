// The document-frame base: the view centred below the strip, the least
// window size from the content bounds, the first window rectangle, and the
// strip drag through the application's drop services.
#include "imagedoc/OvToolbarFrameWnd.h"

#include "app/VellunaFrame.h"
#include "app/tests/FrameTestSupport.h"

#include <functional>
#include <optional>
#include <gtest/gtest.h>

namespace {

using vl::test::FrameTest;

// A document frame with a strip, a view window, a view wider than the
// frame when asked, a first rectangle when given one and a picture to drop.
class StripFrame : public OvToolbarFrameWnd {
public:
    StripFrame(bool strip, int32_t mode)
    {
        SetStripPresent(strip);
        SetStripMode(mode);
    }

    void AdjustViewRect(RECT* rect) override
    {
        if (extraWidth != 0)
            rect->right = rect->left + innerWidth + extraWidth;
    }
    int GetInitialWindowRect(RECT* rect) override
    {
        if (!initial)
            return 0;
        *rect = *initial;
        return 1;
    }
    void WindowRectChanged(const RECT& rect) override { changes.push_back(rect); }
    int FillStripDragRecord(DragRecord* record) override
    {
        ++fills;
        record->sourceImage = nullptr;
        return picture ? 1 : 0;
    }
    void StripClicked() override
    {
        ++clicks;
        if (whileClicked)
            whileClicked();
    }

    int innerWidth = 0;
    int extraWidth = 0;
    std::optional<RECT> initial;
    std::vector<RECT> changes;
    bool picture = true;
    int fills = 0;
    int clicks = 0;
    // Runs inside the click, as the frame's own drag loop would.
    std::function<void()> whileClicked;
};

class OvToolbarFrameWndTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        main_ = Open(new CVellunaFrame());
    }

    StripFrame* Make(bool strip, int32_t mode = 0, std::optional<RECT> initial = std::nullopt)
    {
        auto* frame = new StripFrame(strip, mode);
        frame->initial = initial;
        EXPECT_TRUE(frame->Create(nullptr, "Picture", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                                  CRect(10, 10, 410, 330), main_));
        // The view the layout moves.
        view_ = std::make_unique<CWnd>();
        EXPECT_TRUE(view_->Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 1, 1), frame, AFX_IDW_PANE_FIRST));
        frame->RecalcLayout();
        ui_.PumpUntilIdle();
        return frame;
    }

    // Presses at `from`, moves through the points (each move delivered on
    // its own) and lets go at the last one. Later presses come after the
    // double-click time.
    void Drag(HWND window, POINT from, std::initializer_list<POINT> moves)
    {
        ui_.AdvanceClock(1000);
        ui_.MouseDown(window, from.x, from.y);
        ui_.PumpUntilIdle();
        POINT at = from;
        for (POINT p : moves) {
            ui_.MoveMouse(window, p.x, p.y);
            ui_.PumpUntilIdle();
            at = p;
        }
        ui_.MouseUp(window, at.x, at.y);
        ui_.PumpUntilIdle();
    }

    RECT ViewRect(StripFrame* frame) const
    {
        RECT r{};
        view_->GetWindowRect(&r);
        frame->ScreenToClient(&r);
        return r;
    }

    CVellunaFrame* main_ = nullptr;
    std::unique_ptr<CWnd> view_;
};

TEST_F(OvToolbarFrameWndTest, StripAndCentredView)
{
    StripFrame* frame = Make(true);
    ASSERT_TRUE(frame->LaidOut());
    RECT client{};
    frame->GetClientRect(&client);
    // The strip is as high as its bitmap (20), across the top.
    EXPECT_EQ(frame->StripHeight(), 20);
    EXPECT_EQ(frame->StripRect().top, 0);
    EXPECT_EQ(frame->StripRect().bottom, 20);
    EXPECT_EQ(frame->StripRect().right, client.right);
    // The view takes the area below, grown by the 2-pixel border.
    RECT view = ViewRect(frame);
    EXPECT_EQ(view.left, -2);
    EXPECT_EQ(view.top, 18);
    EXPECT_EQ(view.right, client.right + 2);
    EXPECT_EQ(view.bottom, client.bottom + 2);

    // A view wider than the inner area is centred too: its left edge moves
    // out by half the excess.
    frame->innerWidth = client.right - 4;
    frame->extraWidth = 40;
    frame->RecalcLayout();
    view = ViewRect(frame);
    EXPECT_EQ(view.left, 2 - 20 - 2);
    EXPECT_EQ(view.right - view.left, client.right - 4 + 40 + 4);

    // The strip is painted grey with its caption.
    frame->Invalidate();
    ui_.PumpUntilIdle();
    HDC dc = GetDC(frame->m_hWnd);
    EXPECT_EQ(GetPixel(dc, 3, 10), RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(dc, 0, 10), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, client.right - 1, 10), RGB(128, 128, 128));
    bool text = false;
    for (int x = 0; x < client.right && !text; ++x)
        text = GetPixel(dc, x, 10) == RGB(0, 0, 0);
    EXPECT_TRUE(text);
    ReleaseDC(frame->m_hWnd, dc);
}

TEST_F(OvToolbarFrameWndTest, LeastSizeFollowsTheContentBounds)
{
    // 128 x 128 content: strip 20, frame 4, the strip again, the scroll bar.
    StripFrame* frame = Make(true);
    MINMAXINFO info{};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 128 + 8 + 16);
    EXPECT_EQ(info.ptMinTrackSize.y, 20 + 8 + 20 + 128 + 16);

    // Without a strip the caption height counts once.
    StripFrame* plain = Make(false);
    MINMAXINFO plainInfo{};
    plain->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&plainInfo));
    EXPECT_EQ(plainInfo.ptMinTrackSize.y, 18 + 8 + 128 + 16);
}

TEST_F(OvToolbarFrameWndTest, FirstSizeTakesTheFramesFirstRectangleInsideTheParent)
{
    RECT parent{};
    GetClientRect(main_->m_hWndMDIClient, &parent);
    StripFrame* frame = Make(true, 0, RECT{30, 20, 5000, 4000});
    RECT placed{};
    frame->GetWindowRect(&placed);
    MapWindowPoints(nullptr, main_->m_hWndMDIClient, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 30);
    EXPECT_EQ(placed.top, 20);
    EXPECT_EQ(placed.right, parent.right);
    EXPECT_EQ(placed.bottom, parent.bottom);

    // Later sizes report the window rectangle, in screen coordinates.
    frame->changes.clear();
    frame->MoveWindow(40, 30, 300, 250);
    ASSERT_FALSE(frame->changes.empty());
    RECT screen{};
    frame->GetWindowRect(&screen);
    EXPECT_EQ(frame->changes.back().left, screen.left);
    EXPECT_EQ(frame->changes.back().bottom, screen.bottom);
}

TEST_F(OvToolbarFrameWndTest, StripDragAsksOnEveryMoveAndDropsOnlyWhenAccepted)
{
    StripFrame* frame = Make(true, 7);
    // Refused at the press, accepted over the target at the release.
    app_->dropAnswers = {0, 0, 1};
    app_->restores = 0;
    ui_.MouseDown(frame->m_hWnd, 50, 10);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(frame->Dragging());
    EXPECT_EQ(GetCapture(), frame->m_hWnd);
    EXPECT_EQ(app_->askedImageFlag, 7);  // the strip mode goes into the record
    ui_.MoveMouse(frame->m_hWnd, 120, 200);
    ui_.PumpUntilIdle();
    ui_.MoveMouse(frame->m_hWnd, 300, 250);
    ui_.PumpUntilIdle();
    ui_.MouseUp(frame->m_hWnd, 300, 250);
    ui_.PumpUntilIdle();
    ASSERT_EQ(app_->dropAsks.size(), 3u);
    // The points are asked in screen coordinates.
    POINT last{300, 250};
    ClientToScreen(frame->m_hWnd, &last);
    EXPECT_EQ(app_->dropAsks.back().x, last.x);
    EXPECT_EQ(app_->dropAsks.back().y, last.y);
    EXPECT_FALSE(frame->Dragging());
    EXPECT_EQ(GetCapture(), nullptr);
    ASSERT_EQ(app_->drops.size(), 1u);
    EXPECT_EQ(app_->drops[0].placementFlag, 1);
    EXPECT_EQ(app_->drops[0].imageValue, 1);
    EXPECT_EQ(app_->drops[0].pageItem, nullptr);
    EXPECT_GE(app_->restores, 1);

    // Accepted on the way, refused at the end: nothing is dropped.
    app_->dropAsks.clear();
    app_->dropAnswers = {1, 1, 0};
    const int restores = app_->restores;
    Drag(frame->m_hWnd, POINT{50, 10}, {POINT{60, 100}, POINT{80, 150}});
    EXPECT_EQ(app_->dropAsks.size(), 3u);
    EXPECT_EQ(app_->drops.size(), 1u);
    EXPECT_GT(app_->restores, restores);

    // Accepted, but the frame has no picture to give: nothing is dropped.
    frame->picture = false;
    app_->dropAnswers = {1};
    Drag(frame->m_hWnd, POINT{50, 10}, {});
    EXPECT_EQ(app_->drops.size(), 1u);
    EXPECT_EQ(frame->fills, 2);
}

TEST_F(OvToolbarFrameWndTest, PointingAtTheStripShowsItsMessage)
{
    StripFrame* frame = Make(true);
    // Without a view, the frame sees the pointer below the strip too.
    view_->DestroyWindow();
    app_->messages.clear();
    app_->restores = 0;
    ui_.MoveMouse(frame->m_hWnd, 50, 10);
    ui_.PumpUntilIdle();
    EXPECT_EQ(app_->messages, std::vector<UINT>{9201});
    ui_.MoveMouse(frame->m_hWnd, 50, 100);
    ui_.PumpUntilIdle();
    EXPECT_EQ(app_->restores, 1);
    EXPECT_TRUE(app_->dropAsks.empty());
}

TEST_F(OvToolbarFrameWndTest, TheStripsTextGoesWhenThePointerLeavesForTheView)
{
    // The view takes the moves below the strip, so the frame never sees
    // the pointer leave: the strip's timer takes the text away.
    StripFrame* frame = Make(true);
    ui_.MoveMouse(frame->m_hWnd, 50, 10);
    ui_.PumpUntilIdle();
    ASSERT_EQ(app_->messages, std::vector<UINT>{9201});
    app_->restores = 0;
    // Still over the strip: the text stays.
    ui_.AdvanceClock(1000);
    ui_.PumpUntilIdle();
    EXPECT_EQ(app_->restores, 0);
    const RECT view = ViewRect(frame);
    ASSERT_GT(view.bottom, view.top + 20);
    ui_.MoveMouse(view_->m_hWnd, 20, 20);
    ui_.PumpUntilIdle();
    EXPECT_EQ(app_->restores, 0);
    ui_.AdvanceClock(1000);
    ui_.PumpUntilIdle();
    EXPECT_EQ(app_->restores, 1);
    // Once gone, the status bar is the view's: the timer has stopped.
    ui_.AdvanceClock(1000);
    ui_.PumpUntilIdle();
    EXPECT_EQ(app_->restores, 1);
}

TEST_F(OvToolbarFrameWndTest, TheStripsTimerLeavesTheTextsOfTheFramesOwnDragAlone)
{
    StripFrame* frame = Make(true, kStripClickMode);
    ui_.MoveMouse(frame->m_hWnd, 50, 10);
    ui_.PumpUntilIdle();
    int restoresInDrag = -1;
    frame->whileClicked = [&] {
        // The drag leaves the strip and shows its own texts for a while.
        app_->restores = 0;
        ui_.MoveMouse(view_->m_hWnd, 20, 20);
        ui_.AdvanceClock(1000);
        ui_.PumpUntilIdle();
        restoresInDrag = app_->restores;
    };
    ui_.MouseDown(frame->m_hWnd, 50, 10);
    ui_.PumpUntilIdle();
    EXPECT_EQ(frame->clicks, 1);
    EXPECT_EQ(restoresInDrag, 0);
    // Over, the strip's text goes once.
    EXPECT_EQ(app_->restores, 1);
}

// In click mode the frame's own drag takes the button's release (its drag
// loop does); the strip's text still leaves the status bar once it is over.
TEST_F(OvToolbarFrameWndTest, AClickInTheStripRestoresTheStatusTextWithoutARelease)
{
    StripFrame* clicker = Make(true, kStripClickMode);
    view_->DestroyWindow();
    ui_.MoveMouse(clicker->m_hWnd, 50, 10);
    ui_.PumpUntilIdle();
    app_->restores = 0;
    ui_.MouseDown(clicker->m_hWnd, 50, 10);
    ui_.PumpUntilIdle();
    EXPECT_EQ(clicker->clicks, 1);
    EXPECT_EQ(app_->restores, 1);
}

TEST_F(OvToolbarFrameWndTest, ClickModeAndFramesWithoutAStrip)
{
    // Strip mode 1: a press in the strip is a click, not a drag.
    StripFrame* clicker = Make(true, kStripClickMode);
    ui_.Click(clicker->m_hWnd, 50, 10);
    ui_.PumpUntilIdle();
    EXPECT_EQ(clicker->clicks, 1);
    EXPECT_FALSE(clicker->Dragging());
    EXPECT_TRUE(app_->dropAsks.empty());

    // Without a strip, a press where a strip would be is nothing special.
    StripFrame* plain = Make(false);
    ui_.Click(plain->m_hWnd, 50, 10);
    ui_.PumpUntilIdle();
    EXPECT_FALSE(plain->Dragging());
    EXPECT_EQ(plain->clicks, 0);
    EXPECT_TRUE(app_->dropAsks.empty());
}

} // namespace
