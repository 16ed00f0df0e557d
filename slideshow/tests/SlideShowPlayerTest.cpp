// The full-screen player on the hand-driven clock: the screen is looked at
// every time the player's loop goes idle (after each timer tick and input),
// and input is queued at set times.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/tests/EngineScreen.h"
#include "platform/win/Clock.h"
#include "platform/win/Cursor.h"
#include "platform/win/Display.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Input.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Modal.h"
#include "platform/win/Presenter.h"
#include "platform/win/User.h"
#include "slideshow/SlideShowPlayer.h"
#include "slideshow/tests/SlideTestSupport.h"

namespace slide_test {
namespace {

// A slide of one colour, or one that fails to render.
class ColourSlide : public SlideItem {
public:
    ColourSlide(COLORREF colour, int16_t seconds, int16_t advance, int32_t transition, int16_t width = 640,
                int16_t height = 480)
        : SlideItem(nullptr, width, height), colour_(colour)
    {
        SetSeconds(seconds);
        SetAutoAdvance(advance);
        SetTransition(transition);
    }
    int RenderInto(uint8_t* bits) override
    {
        ++renders;
        if (waits) {
            // A reader that asks in a box of its own: its loop goes on taking
            // the player's timer and clicks (for a while: a player that takes
            // them would come back here, deeper each time).
            ++depth;
            deepest = std::max(deepest, depth);
            for (int i = 0; i < 4 && depth < 4; ++i) {
                Sleep(kSlideShowTimerMs);
                MSG msg;
                while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&msg);
                    DispatchMessage(&msg);
                }
            }
            --depth;
        }
        if (fails)
            return 0;
        for (size_t i = 0; i < static_cast<size_t>(GetWidth()) * GetHeight(); ++i) {
            bits[i * 3] = GetRValue(colour_);
            bits[i * 3 + 1] = GetGValue(colour_);
            bits[i * 3 + 2] = GetBValue(colour_);
        }
        return 1;
    }
    bool fails = false;
    bool waits = false;
    int renders = 0;
    int depth = 0;
    int deepest = 0;

private:
    COLORREF colour_;
};

COLORREF SlideColour(int index)
{
    return RGB(20 + index * 20, 200 - index * 10, 60 + index * 5);
}

// The player window's client area lies on the screen's pixels exactly.
HWND g_shownIn = nullptr;

COLORREF ScreenAt(int x, int y)
{
    HDC dc = GetDC(g_shownIn);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(g_shownIn, dc);
    return colour;
}

// What the screen showed: the slide index at the centre each time it
// changed, with the tick count.
struct Seen {
    DWORD tick;
    int slide; // -1 black
};

// A headless presenter that looks at every frame shown.
class FrameCapture : public vl::platform::Presenter {
public:
    explicit FrameCapture(std::function<void()> look) : look_(std::move(look)) {}
    void WaitEvents(int) override {}
    void Present() override
    {
        if (g_shownIn != nullptr && IsWindow(g_shownIn))
            look_();
    }
    bool SetFullScreen(bool on) override
    {
        fullScreenCalls.push_back(on);
        return false;
    }
    static inline std::vector<bool> fullScreenCalls;

private:
    std::function<void()> look_;
};

class PlayerTest : public SlideTest {
protected:
    void SetUp() override
    {
        SlideTest::SetUp();
        ASSERT_TRUE(screen_.Open(32, 1024, 768));
        vl::platform::UseManualClock(100000);
        FrameCapture::fullScreenCalls.clear();
        vl::platform::SetPresenter(std::make_unique<FrameCapture>([this] { Look(); }));
    }
    void TearDown() override
    {
        vl::platform::SetPresenter(nullptr);
        g_shownIn = nullptr;
        vl::platform::SetModalResponder(nullptr);
        for (ColourSlide* s : slides_)
            delete s;
        screen_.Close();
        SlideTest::TearDown();
    }

    // Slides of the same timing, linked in order.
    void MakeSlides(int count, int16_t seconds, int16_t advance, int32_t transition = 1, int16_t width = 640,
                    int16_t height = 480)
    {
        for (int i = 0; i < count; ++i) {
            slides_.push_back(new ColourSlide(SlideColour(i), seconds, advance, transition, width, height));
            if (i > 0)
                slides_[i]->InsertAfter(slides_[i - 1]);
        }
    }

    int SlideAtCentre() const
    {
        const COLORREF centre = ScreenAt(512, 384);
        for (int i = 0; i < 12; ++i)
            if (centre == SlideColour(i))
                return i;
        return centre == RGB(0, 0, 0) ? -1 : -2;
    }

    // Plays the slides; at each idle of the loop the screen is looked at and
    // the first action whose time has come (ms after the start) runs. After
    // `limit` ms a key ends a show that would never end.
    struct Action {
        DWORD at;
        std::function<void(HWND)> run;
    };
    void Play(int32_t loop, std::vector<Action> actions, DWORD limit = 120000)
    {
        start_ = GetTickCount();
        size_t next = 0;
        vl::platform::SetModalResponder([&, limit](HWND modal) {
            player_ = modal;
            g_shownIn = modal;
            Look();
            if (next < actions.size() && GetTickCount() - start_ >= actions[next].at) {
                actions[next++].run(modal);
                return true;
            }
            if (GetTickCount() - start_ > limit) {
                timedOut_ = true;
                vl::platform::QueueKey(VK_ESCAPE, true);
                return true;
            }
            return false;
        });
        g_shownIn = nullptr;
        OvSlideShowPlayerWnd player(slides_.empty() ? nullptr : slides_.front());
        player.CreateSlideShowPlayerWindow(loop);
        placement_ = player.GetPlacement();
        vl::platform::SetModalResponder(nullptr);
    }

    // Notes the slide at the centre when it changed.
    void Look()
    {
        const int slide = SlideAtCentre();
        if (seen_.empty() || seen_.back().slide != slide)
            seen_.push_back(Seen{GetTickCount() - start_, slide});
    }

    static void Click(HWND, vl::platform::MouseButton button = vl::platform::MouseButton::Left)
    {
        vl::platform::QueueMouseButton(button, true, POINT{500, 400});
        vl::platform::QueueMouseButton(button, false, POINT{500, 400});
    }

    // The slides shown, in order.
    std::vector<int> Shown() const
    {
        std::vector<int> order;
        for (const Seen& s : seen_)
            if (s.slide >= 0)
                order.push_back(s.slide);
        return order;
    }
    DWORD FirstSeen(int slide) const
    {
        for (const Seen& s : seen_)
            if (s.slide == slide)
                return s.tick;
        return 0;
    }

    vl::test::EngineScreen screen_;
    std::vector<ColourSlide*> slides_;
    std::vector<Seen> seen_;
    DWORD start_ = 0;
    HWND player_ = nullptr;
    bool timedOut_ = false;
    LongRect placement_;
};

TEST_F(PlayerTest, TheFirstSlideAppearsAtTheFirstTickCentredOnBlack)
{
    MakeSlides(2, 5, 0);
    bool checked = false;
    Play(0, {{0,
              [&](HWND modal) {
                  // The window covers the screen and holds the mouse; the
                  // pointer is hidden.
                  RECT client{};
                  GetClientRect(modal, &client);
                  POINT origin{0, 0};
                  ClientToScreen(modal, &origin);
                  EXPECT_EQ(origin.x, 0);
                  EXPECT_EQ(origin.y, 0);
                  EXPECT_EQ(client.right, 1024);
                  EXPECT_EQ(client.bottom, 768);
                  EXPECT_EQ(GetCapture(), modal);
                  EXPECT_LT(vl::platform::CursorShowCount(), 0);
                  EXPECT_EQ(SlideAtCentre(), -1) << "black until the first tick";
              }},
             {600, [&](HWND) {
                  EXPECT_EQ(SlideAtCentre(), 0);
                  EXPECT_EQ(ScreenAt(192, 144), SlideColour(0));
                  EXPECT_EQ(ScreenAt(831, 623), SlideColour(0));
                  for (const POINT p : {POINT{191, 144}, POINT{192, 143}, POINT{832, 623}, POINT{831, 624}})
                      EXPECT_EQ(ScreenAt(p.x, p.y), RGB(0, 0, 0)) << p.x << "," << p.y;
                  checked = true;
                  vl::platform::QueueKey('A', true);
              }}});
    EXPECT_TRUE(checked);
    EXPECT_EQ(placement_.left, 192);
    EXPECT_EQ(placement_.top, 144);
    EXPECT_GE(FirstSeen(0), 500u);
    EXPECT_LT(FirstSeen(0), 1600u);
    EXPECT_FALSE(IsWindow(player_));
    EXPECT_EQ(vl::platform::CursorShowCount(), 0);
    EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(PlayerTest, AClickBeforeTheFirstTickDrawsItAndTheNextTickMovesOn)
{
    MakeSlides(3, 30, 1);
    Play(0, {{0, [](HWND m) { Click(m); }}, {3000, [](HWND) { vl::platform::QueueKey(VK_SPACE, true); }}});
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1}));
    EXPECT_LT(FirstSeen(0), 1100u);
    EXPECT_LT(FirstSeen(1), 2700u);
}

TEST_F(PlayerTest, TimedSlidesEndTheShowOrLoopUntilAKey)
{
    MakeSlides(10, 5, 1);
    Play(0, {});
    EXPECT_FALSE(timedOut_) << "the show ends by itself";
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Each slide stays between its time less a second and its time and a
    // half after its drawing (the drawing itself takes about a second).
    for (int i = 1; i < 10; ++i) {
        const DWORD shownFor = FirstSeen(i) - FirstSeen(i - 1);
        EXPECT_GE(shownFor, 4000u) << i;
        EXPECT_LE(shownFor, 7000u) << i;
    }
    seen_.clear();
    Play(1, {{130000, [](HWND) { vl::platform::QueueKey(VK_ESCAPE, true); }}}, 200000);
    EXPECT_FALSE(timedOut_);
    const std::vector<int> shown = Shown();
    ASSERT_GT(shown.size(), 12u);
    EXPECT_EQ(shown[10], 0);
    EXPECT_EQ(shown[11], 1);
}

TEST_F(PlayerTest, ManualSlidesWaitForALeftClick)
{
    MakeSlides(3, 5, 0);
    Play(0, {{20000, [](HWND m) { Click(m, vl::platform::MouseButton::Right); }},
             {25000,
              [&](HWND m) {
                  EXPECT_EQ(SlideAtCentre(), 0);
                  Click(m);
              }},
             {40000, [](HWND) { vl::platform::QueueKey(VK_F10, true); }}});
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1}));
    EXPECT_GE(FirstSeen(1), 25000u);
}

TEST_F(PlayerTest, SystemKeysEndTheShow)
{
    for (const UINT key : {static_cast<UINT>(VK_MENU), static_cast<UINT>(VK_F10)}) {
        seen_.clear();
        for (ColourSlide* s : slides_)
            delete s;
        slides_.clear();
        MakeSlides(2, 5, 0);
        Play(0, {{2000, [key](HWND) { vl::platform::QueueKey(key, true); }}});
        EXPECT_FALSE(timedOut_) << key;
        EXPECT_EQ(Shown(), (std::vector<int>{0})) << key;
    }
}

// A quit signal (the system shutting down) ends the show as Escape does,
// even one that waits for a click; the main window then closes from the
// outermost loop.
TEST_F(PlayerTest, AQuitSignalEndsTheShow)
{
    MakeSlides(3, 5, 0);
    HWND main = vl::test::MakeOwnerWindow("Main", 0, 0, 200, 100);
    vl::platform::SetMainWindow(main);
    Play(0, {{2000, [](HWND) { vl::platform::RequestQuitCancellingModalWindows(); }}});
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(Shown(), (std::vector<int>{0}));
    EXPECT_TRUE(vl::platform::QuitRequestHeld());
    vl::platform::SetMainWindow(nullptr);
    DestroyWindow(main);
}

TEST_F(PlayerTest, ASlideThatCannotBeRenderedEndsTheShowWithOneMessage)
{
    MakeSlides(4, 5, 1);
    slides_[2]->fails = true;
    Answer({IDOK, IDOK});
    Play(1, {});
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1}));
    // The message speaks of the file, not of a collection it was never to
    // be added to.
    ASSERT_EQ(app_->boxes.size(), 1u);
    EXPECT_EQ(app_->boxes[0].text, "This file cannot be read.");
    EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{kStringSlideCannotBeShown}));
    EXPECT_FALSE(IsWindow(player_));

    // A first slide that fails: the message, and no window at all; the
    // display does not go full screen for it either.
    seen_.clear();
    player_ = nullptr;
    FrameCapture::fullScreenCalls.clear();
    slides_[0]->fails = true;
    Play(0, {});
    EXPECT_EQ(player_, nullptr);
    EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{kStringSlideCannotBeShown}));
    EXPECT_TRUE(FrameCapture::fullScreenCalls.empty());
}

// A display that shows the screen full screen as the desktop's one does:
// while its window moves and grows (or shrinks back) it still shows the
// last frame presented, then the screen takes the display's size.
class GrowingDisplay : public vl::platform::Presenter {
public:
    struct Frame {
        int lit = 0;   // points not black
        int slide = 0; // points of a slide's colour
    };
    void WaitEvents(int) override {}
    void Present() override { shown_ = Look(); }
    bool SetFullScreen(bool on) override
    {
        carried.push_back(shown_);
        vl::platform::ResizeScreen(on ? 1280 : 1024, on ? 1024 : 768);
        return true;
    }
    // What the display showed while it went full screen and back.
    std::vector<Frame> carried;

private:
    static Frame Look()
    {
        Frame frame;
        const vl::platform::Surface& screen = vl::platform::ScreenSurface();
        for (int y = 0; y < screen.height; y += 16)
            for (int x = 0; x < screen.width; x += 16) {
                const BYTE* p = screen.Row(y) + static_cast<size_t>(x) * 4; // B, G, R, X
                const COLORREF c = RGB(p[2], p[1], p[0]);
                frame.lit += c != RGB(0, 0, 0) ? 1 : 0;
                frame.slide += c == SlideColour(0) || c == SlideColour(1) ? 1 : 0;
            }
        return frame;
    }
    Frame shown_;
};

TEST_F(PlayerTest, GoingFullScreenAndBackShowsBlackNotTheDesktopOrTheLastSlideMoved)
{
    // The program's desktop: a window of white over the whole screen.
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = "PlayerTestDesktop";
    RegisterClass(&wc);
    HWND desktop = CreateWindowEx(0, "PlayerTestDesktop", "", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(desktop, nullptr);
    UpdateWindow(desktop);
    auto display = std::make_unique<GrowingDisplay>();
    GrowingDisplay* shown = display.get();
    vl::platform::SetPresenter(std::move(display));
    vl::platform::CurrentPresenter().Present();

    MakeSlides(2, 5, 0);
    Play(0, {{3000, [&](HWND) {
                  EXPECT_EQ(SlideAtCentre(), 0);
                  vl::platform::QueueKey(VK_ESCAPE, true);
              }}});
    ASSERT_EQ(shown->carried.size(), 2u);
    // Going full screen, the display carries black to the corner, not the
    // program's desktop.
    EXPECT_EQ(shown->carried[0].lit, 0);
    // Going back, it carries black to the window's place, not the last
    // slide.
    EXPECT_EQ(shown->carried[1].slide, 0);
    EXPECT_EQ(shown->carried[1].lit, 0);
    // The slide was centred on the grown screen.
    EXPECT_EQ(placement_.left, (1280 - 640) / 2);
    EXPECT_EQ(placement_.top, (1024 - 480) / 2);
    DestroyWindow(desktop);
}

TEST_F(PlayerTest, ASlideWhoseRenderWaitsInALoopOfItsOwnIsRenderedOnce)
{
    // The third slide cannot be read and its reader waits in a loop of its
    // own meanwhile (as a message box does), where the player's timer and a
    // click come: the player renders it once, and the show ends with the
    // one message.
    MakeSlides(4, 5, 1);
    slides_[2]->fails = true;
    slides_[2]->waits = true;
    Answer({IDOK, IDOK});
    Play(0, {{6000, [](HWND m) { Click(m); }}});
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(slides_[2]->deepest, 1) << "a tick came back into the render";
    EXPECT_EQ(slides_[2]->renders, 1);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1}));
    EXPECT_EQ(TakeBoxes(), (std::vector<UINT>{kStringSlideCannotBeShown}));
    EXPECT_FALSE(IsWindow(player_));
}

TEST_F(PlayerTest, TransitionsAreSpreadOverFramesAndEndWithTheWholeSlide)
{
    // A wipe down: in the middle of its drawing the top of the slide is on
    // the screen and the bottom is still black; at its end all of it is.
    MakeSlides(2, 5, 1, 1);
    int partialFrames = 0;
    DWORD firstFrame = 0, lastFrame = 0;
    vl::platform::SetPresenter(std::make_unique<FrameCapture>([&] {
        if (ScreenAt(400, 150) == SlideColour(0) && ScreenAt(400, 620) == RGB(0, 0, 0)) {
            if (partialFrames++ == 0)
                firstFrame = GetTickCount();
            lastFrame = GetTickCount();
        }
    }));
    bool whole = true;
    Play(0, {{3000, [&](HWND) {
                  for (int y = 144; y < 144 + 480; y += 7)
                      whole = whole && ScreenAt(400, y) == SlideColour(0);
                  vl::platform::QueueKey(VK_ESCAPE, true);
              }}});
    EXPECT_TRUE(whole) << "the whole slide is there once its drawing ended";
    EXPECT_GT(partialFrames, 40);
    EXPECT_GT(lastFrame - firstFrame, 700u) << "about a second per transition";
    EXPECT_LT(lastFrame - firstFrame, 1300u);
    // The display went full screen for the show and came back after it.
    EXPECT_EQ(FrameCapture::fullScreenCalls, (std::vector<bool>{true, false}));
}

TEST_F(PlayerTest, ASlideOfOddSizeEndsWholeAfterATransitionOfWholeCells)
{
    // 510 x 382 is no multiple of the dissolves' or the checkerboards'
    // cells: the strips at the right and bottom edges that their cells
    // leave are drawn too, and the first slide shows nowhere under the
    // second.
    for (const int32_t id : {5, 6, 11, 12, 13}) {
        SCOPED_TRACE(id);
        for (ColourSlide* s : slides_)
            delete s;
        slides_.clear();
        MakeSlides(2, 5, 0, id, 510, 382);
        std::vector<int> columns{0, 255, 479, 480, 500, 507, 508, 509};
        std::vector<int> rows{0, 191, 351, 352, 370, 379, 380, 381};
        int stale = 0, checked = 0;
        Play(0, {{1000, [](HWND m) { Click(m); }}, {4000, [&](HWND) {
                                     // Centred on the 1024 x 768 screen.
                                     const int left = (1024 - 510) / 2, top = (768 - 382) / 2;
                                     for (int x : columns)
                                         for (int y = 0; y < 382; ++y, ++checked)
                                             stale += ScreenAt(left + x, top + y) != SlideColour(1);
                                     for (int y : rows)
                                         for (int x = 0; x < 510; ++x, ++checked)
                                             stale += ScreenAt(left + x, top + y) != SlideColour(1);
                                     vl::platform::QueueKey(VK_ESCAPE, true);
                                 }}});
        EXPECT_EQ(placement_.left, 257);
        EXPECT_EQ(placement_.top, 193);
        EXPECT_GT(checked, 0);
        EXPECT_EQ(stale, 0) << "pixels that do not show the second slide";
        EXPECT_EQ(Shown(), (std::vector<int>{0, 1}));
        seen_.clear();
    }
}

// A slide of one colour under a model.
class ModelSlide : public SlideItem {
public:
    ModelSlide(SlideOwner* owner, COLORREF colour)
        : SlideItem(owner, static_cast<SlideStore*>(nullptr), -1), colour_(colour)
    {
    }
    int RenderInto(uint8_t* bits) override
    {
        for (size_t i = 0; i < 640u * 480; ++i) {
            bits[i * 3] = GetRValue(colour_);
            bits[i * 3 + 1] = GetGValue(colour_);
            bits[i * 3 + 2] = GetBValue(colour_);
        }
        return 1;
    }

private:
    COLORREF colour_;
};

TEST_F(PlayerTest, TheDocumentPlayerWaitsOnAdvanceTwoAndMarksSlidesShown)
{
    MemoryOwner model;
    std::vector<std::unique_ptr<ModelSlide>> slides;
    for (int i = 0; i < 3; ++i) {
        slides.push_back(std::make_unique<ModelSlide>(&model, SlideColour(i)));
        slides[i]->SetSeconds(5);
        slides[i]->SetAutoAdvance(i == 0 ? 2 : 1);
        if (i > 0)
            slides[i]->InsertAfter(slides[i - 1].get());
    }
    model.first = slides.front().get();
    model.last = slides.back().get();
    size_t next = 0;
    std::vector<Action> actions = {{20000, [&](HWND) { EXPECT_EQ(SlideAtCentre(), 0) << "advance 2 waits"; }},
                                   {20500, [](HWND m) { Click(m); }}};
    start_ = GetTickCount();
    vl::platform::SetModalResponder([&](HWND modal) {
        g_shownIn = modal;
        player_ = modal;
        Look();
        if (next < actions.size() && GetTickCount() - start_ >= actions[next].at) {
            actions[next++].run(modal);
            return true;
        }
        if (GetTickCount() - start_ > 60000) {
            timedOut_ = true;
            vl::platform::QueueKey(VK_ESCAPE, true);
            return true;
        }
        return false;
    });
    PlaySlideShowDocument(&model);
    vl::platform::SetModalResponder(nullptr);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2}));
    EXPECT_GE(FirstSeen(1), 20500u);
    EXPECT_EQ(slides[1]->GetShown(), 1);
    EXPECT_EQ(slides[2]->GetShown(), 1);
    EXPECT_NE(model.drawnTick, 0u) << "the slides tell the model when their drawing ended";
    EXPECT_FALSE(IsWindow(player_));
}

} // namespace
} // namespace slide_test
