// The progress service on the manual clock: when the window comes and goes,
// Cancel and Escape, the stage arithmetic, the texts, the text and bar in a
// frame's status bar (whose size handler reports its area as the main
// frame's will), and where windows are centred.
#include "services/ProgressWindow.h"

#include "platform/framework/Frame.h"
#include "platform/framework/StatusBar.h"
#include "platform/win/Clock.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiDraw.h"
#include "platform/win/gdi/GdiText.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "services/tests/EngineLibrary.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using vl::platform::test::UiDriver;

namespace {

// The main frame's status bar as the progress service sees it: it reports
// its area whenever it is sized.
class ProgressStatusBar : public CStatusBar {
protected:
    void OnSize(UINT type, int cx, int cy) override
    {
        CStatusBar::OnSize(type, cx, cy);
        SetStatusProgressArea(m_hWnd, ShortRect(0, 0, static_cast<int16_t>(cx), static_cast<int16_t>(cy)));
    }
};

class ProgressFrame : public CFrameWnd {
public:
    ProgressStatusBar statusBar;

    int OnCreate(CREATESTRUCT* cs) override
    {
        if (CFrameWnd::OnCreate(cs) == -1)
            return -1;
        static const UINT panes[] = {ID_SEPARATOR};
        if (!statusBar.Create(this) || !statusBar.SetIndicators(panes, 1))
            return -1;
        return 0;
    }
    // The test owns the object.
    void PostNcDestroy() override {}
};

std::vector<int16_t> g_replaced;
std::vector<int16_t> g_shapeDuring;
std::vector<HWND> g_placed;
int g_postedSeen = 0;

constexpr UINT kPing = WM_USER + 7;

LRESULT CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == kPing)
        ++g_postedSeen;
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tick 0 means "no start" to the service: begin well after it.
        ui_.AdvanceClock(10000);
        ASSERT_NE(library_, nullptr);
        ResetProgress();

        frame_ = std::make_unique<ProgressFrame>();
        ASSERT_TRUE(frame_->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW, CRect(100, 100, 700, 500)));
        frame_->ShowWindow(SW_SHOW);
        frame_->UpdateWindow();
        SetEngineOwnerWindow(frame_->m_hWnd);
        SetFocus(frame_->m_hWnd);
        ui_.PumpUntilIdle();
        g_replaced.clear();
        g_shapeDuring.clear();
        g_placed.clear();
        g_postedSeen = 0;
    }
    void TearDown() override
    {
        ResetProgress();
        SetEngineOwnerWindow(nullptr);
        if (frame_ && frame_->m_hWnd != nullptr)
            frame_->DestroyWindow();
        frame_.reset();
        EXPECT_TRUE(ui_.Failures().empty());
    }

    CStatusBar& Bar() { return frame_->statusBar; }
    void HideStatusBar() { frame_->ShowControlBar(&Bar(), FALSE, FALSE); }
    void ShowStatusBar() { frame_->ShowControlBar(&Bar(), TRUE, FALSE); }
    // Time passes inside an operation: nothing is pumped but by the service.
    void Later(uint64_t ms) { vl::platform::AdvanceClock(ms); }

    // Starts an operation whose window shows at once (hidden status bar,
    // three seconds gone).
    HWND OperationWithWindow()
    {
        HideStatusBar();
        UpdateProgress(kProgressBegin, 0);
        Later(kProgressWindowDelayMs + 1);
        UpdateProgress(kProgressUpdate, 0);
        return GetProgressWindow();
    }

    std::string ItemText(HWND dialog, int id) const
    {
        char text[256] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    std::string String(UINT id) const
    {
        char text[256] = "";
        LoadString(library_, id, text, sizeof text);
        return text;
    }
    // A child's rectangle in its parent's client coordinates.
    static RECT ChildRect(HWND child)
    {
        RECT r{};
        GetWindowRect(child, &r);
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        ScreenToClient(GetParent(child), &corners[0]);
        ScreenToClient(GetParent(child), &corners[1]);
        return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }
    // The width of a status text as the service measures it.
    int ShownWidth(const std::string& text)
    {
        const std::string shown = " " + text + " ";
        HDC dc = GetDC(Bar().m_hWnd);
        HFONT font = CreateProgressFont();
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
        SelectObject(dc, old);
        DeleteObject(font);
        ReleaseDC(Bar().m_hWnd, dc);
        return static_cast<int>(size.cx);
    }

    UiDriver ui_;
    EngineLibrary engine_;
    HMODULE library_ = engine_.Get();
    std::unique_ptr<ProgressFrame> frame_;
};

TEST_F(ProgressWindowTest, WindowComesOnlyWhenTheStatusBarCannotShowALongOperation)
{
    // Status bar shown, no nested stage: never, however long it runs.
    UpdateProgress(kProgressBegin, 0);
    Later(60000);
    EXPECT_EQ(UpdateProgress(kProgressUpdate, 40), 0);
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 50), 0);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    UpdateProgress(kProgressEnd, 0);

    // Hidden status bar: at the first update after three seconds.
    HideStatusBar();
    UpdateProgress(kProgressBegin, 0);
    Later(kProgressWindowDelayMs);
    UpdateProgress(kProgressUpdate, 10);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    Later(1);
    UpdateProgress(kProgressUpdate, 20);
    HWND window = GetProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetWindow(window, GW_OWNER), frame_->m_hWnd);
    // One window for the whole operation, gone at its end.
    Later(5000);
    UpdateProgress(kProgressUpdateCancellable, 30);
    EXPECT_EQ(GetProgressWindow(), window);
    UpdateProgress(kProgressEnd, 0);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    EXPECT_FALSE(IsWindow(window));

    // A short operation shows none even with the bar hidden.
    UpdateProgress(kProgressBegin, 0);
    Later(2000);
    UpdateProgress(kProgressUpdate, 90);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    UpdateProgress(kProgressEnd, 0);

    // A nested stage shows it with the bar shown.
    ShowStatusBar();
    const int16_t outer = PushProgressStage(2);
    UpdateProgress(kProgressBegin, 0);
    Later(kProgressWindowDelayMs + 1);
    UpdateProgress(kProgressUpdate, 0);
    EXPECT_NE(GetProgressWindow(), nullptr);
    SetProgressDepth(outer);
    UpdateProgress(kProgressEnd, 0);
    EXPECT_EQ(GetProgressWindow(), nullptr);

    // Forbidden windows never come.
    SetProgressWindowAllowed(0);
    HideStatusBar();
    UpdateProgress(kProgressBegin, 0);
    Later(10000);
    UpdateProgress(kProgressUpdate, 50);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    UpdateProgress(kProgressEnd, 0);
}

// A job of many short loads, as when a collection's thumbnails are made: the
// job begins, opens a stage of one part per picture, and each picture's load
// begins and ends an operation of its own inside it.
TEST_F(ProgressWindowTest, ManyShortInnerOperationsShowTheWindowThreeSecondsIntoTheJob)
{
    constexpr int kLoads = 40;
    constexpr uint64_t kLoadMs = 400;
    auto job = [&](int* loadsBeforeWindow, bool cancel) -> int16_t {
        UpdateProgress(kProgressBegin, 0);
        const int16_t stage = PushProgressStage(kLoads);
        int16_t status = 0;
        HWND window = nullptr;
        for (int i = 0; i < kLoads && status == 0; ++i) {
            SetProgressStageDone(stage, static_cast<int16_t>(i));
            UpdateProgress(kProgressBegin, 0);
            Later(kLoadMs / 2);
            status = UpdateProgress(kProgressUpdateCancellable, 50);
            Later(kLoadMs / 2);
            UpdateProgress(kProgressEnd, 0);
            if (status == 0)
                status = UpdateProgress(kProgressUpdateCancellable, 100);
            if (window == nullptr && (window = GetProgressWindow()) != nullptr) {
                *loadsBeforeWindow = i + 1;
                // The inner ends leave it up, with the job's overall share.
                EXPECT_EQ(SendDlgItemMessage(window, kProgressBarItem, PBM_GETPOS, 0, 0), 100 * (i + 1) / kLoads);
                if (cancel) {
                    EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDCANCEL)));
                    ui_.Click(GetDlgItem(window, IDCANCEL), 5, 5);
                }
            }
            if (window != nullptr) {
                EXPECT_EQ(GetProgressWindow(), window) << i;
            }
        }
        SetProgressDepth(stage);
        UpdateProgress(kProgressEnd, 0);
        EXPECT_EQ(GetProgressWindow(), nullptr);
        EXPECT_FALSE(window != nullptr && IsWindow(window));
        return status;
    };

    // With the status bar shown, the open stage brings the window at the
    // first update more than three seconds after the job began (eight loads
    // of 400 ms are 3.2 s).
    int loads = 0;
    EXPECT_EQ(job(&loads, false), 0);
    EXPECT_EQ(loads, 8);
    // Cancel in that window stops the job at its next cancellable update.
    loads = 0;
    EXPECT_EQ(job(&loads, true), kStatusAlreadyReported);
    EXPECT_EQ(loads, 8);
    EXPECT_EQ(IsProgressCancelled(), 0);

    // A stage opened before anything began counts from its first operation,
    // not from an earlier job or from the wait before it.
    const int16_t stage = PushProgressStage(2);
    Later(10000);
    UpdateProgress(kProgressBegin, 0);
    UpdateProgress(kProgressUpdate, 10);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    UpdateProgress(kProgressEnd, 0);
    Later(kProgressWindowDelayMs);
    UpdateProgress(kProgressBegin, 0);
    UpdateProgress(kProgressUpdate, 10);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    Later(1);
    UpdateProgress(kProgressUpdate, 20);
    EXPECT_NE(GetProgressWindow(), nullptr);
    UpdateProgress(kProgressEnd, 0);
    SetProgressDepth(stage);
    UpdateProgress(kProgressEnd, 0);
    EXPECT_EQ(GetProgressWindow(), nullptr);

    // Short jobs of short loads never show it, one after the other.
    for (int round = 0; round < 3; ++round) {
        UpdateProgress(kProgressBegin, 0);
        const int16_t inner = PushProgressStage(4);
        for (int i = 0; i < 4; ++i) {
            UpdateProgress(kProgressBegin, 0);
            Later(kLoadMs);
            UpdateProgress(kProgressUpdateCancellable, 100);
            UpdateProgress(kProgressEnd, 0);
            UpdateProgress(kProgressUpdateCancellable, 100);
        }
        SetProgressDepth(inner);
        UpdateProgress(kProgressEnd, 0);
        Later(kProgressWindowDelayMs);
        EXPECT_EQ(GetProgressWindow(), nullptr) << round;
    }
}

TEST_F(ProgressWindowTest, TitledWindowStaysUntilTheTitleEnds)
{
    SetProgressTitle("Saving");
    HWND window = GetProgressWindow();
    ASSERT_NE(window, nullptr); // at once, no three seconds
    EXPECT_EQ(ItemText(window, kProgressTitleItem), "Saving");
    DestroyProgressWindow();
    EXPECT_EQ(GetProgressWindow(), window);
    // Inner operations come and go under the title.
    const int16_t outer = PushProgressStage(3);
    UpdateProgress(kProgressBegin, 0);
    UpdateProgress(kProgressUpdate, 50);
    UpdateProgress(kProgressEnd, 0);
    EXPECT_EQ(GetProgressWindow(), window);
    SetProgressDepth(outer);
    SetProgressTitleText("Saving the copy");
    EXPECT_EQ(ItemText(window, kProgressTitleItem), "Saving the copy");
    EndProgressTitle();
    EXPECT_EQ(GetProgressWindow(), nullptr);
    EXPECT_FALSE(IsWindow(window));

    // The outermost end lets a titled window go too.
    BeginProgress(0, 7001);
    window = GetProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ItemText(window, kProgressTitleItem), String(7001));
    EXPECT_EQ(ItemText(window, kProgressStatusItem), "");
    UpdateProgress(kProgressEnd, 0);
    EXPECT_EQ(GetProgressWindow(), nullptr);
}

TEST_F(ProgressWindowTest, CancelStopsEveryLaterCancellableUpdateUntilTheOutermostEnd)
{
    HWND window = OperationWithWindow();
    ASSERT_NE(window, nullptr);
    HWND cancel = GetDlgItem(window, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    // Cancel shows once an update lets messages through.
    EXPECT_FALSE(IsWindowVisible(cancel));
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 10), 0);
    EXPECT_TRUE(IsWindowVisible(cancel));
    SetProgressCancelText("Stop");
    EXPECT_EQ(ItemText(window, IDCANCEL), "Stop");

    ui_.Click(cancel, 5, 5);
    EXPECT_EQ(UpdateProgress(kProgressUpdate, 20), 0); // plain updates never stop
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 30), kStatusAlreadyReported);
    EXPECT_EQ(IsProgressCancelled(), 1);
    EXPECT_EQ(UpdateProgress(kProgressUpdate, 40), 0);
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 50), kStatusAlreadyReported);
    // Suppressed updates answer 0 whatever happened.
    SetProgressSuppressed(1);
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 55), 0);
    SetProgressSuppressed(0);
    // An inner operation's end keeps the cancel.
    const int16_t outer = PushProgressStage(2);
    UpdateProgress(kProgressBegin, 0);
    UpdateProgress(kProgressEnd, 0);
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 60), kStatusAlreadyReported);
    SetProgressDepth(outer);
    UpdateProgress(kProgressEnd, 0);
    // The next operation starts afresh.
    UpdateProgress(kProgressBegin, 0);
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 0), 0);
    UpdateProgress(kProgressEnd, 0);
}

TEST_F(ProgressWindowTest, EscapeWithoutWindowIsSeenAtTheNextPoll)
{
    UpdateProgress(kProgressBegin, 0);
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 0), 0); // looks at the keyboard now
    ui_.Press(VK_ESCAPE);
    Later(kProgressEscapePollMs - 1);
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 10), 0); // too soon to look again
    Later(1);
    EXPECT_EQ(UpdateProgress(kProgressUpdate, 15), 0);
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 20), kStatusAlreadyReported);
    EXPECT_EQ(UpdateProgress(kProgressUpdate, 30), 0);
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 40), kStatusAlreadyReported);
    UpdateProgress(kProgressEnd, 0);

    // The release of that Escape, still waiting, does not cancel the next
    // operation; it and other keys are taken and dropped, one per look.
    UpdateProgress(kProgressBegin, 0);
    ui_.Press('A');
    for (int look = 0; look < 4; ++look) {
        Later(kProgressEscapePollMs);
        EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 0), 0) << look;
    }
    UpdateProgress(kProgressEnd, 0);
    EXPECT_EQ(IsProgressCancelled(), 0);
    EXPECT_EQ(GetQueueStatus(QS_KEY) & QS_KEY, 0u);
}

// A quit signal (the system shutting down) cancels an operation that can be
// cancelled, at its next cancellable update, whether or not its window is
// up; the main window then closes from the outermost loop.
TEST_F(ProgressWindowTest, AQuitSignalCancelsTheOperationAsItsCancelButtonWould)
{
    vl::platform::SetMainWindow(frame_->m_hWnd);
    for (bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow ? "with its window" : "in the status bar");
        if (withWindow) {
            ASSERT_NE(OperationWithWindow(), nullptr);
        } else {
            UpdateProgress(kProgressBegin, 0);
            ASSERT_EQ(GetProgressWindow(), nullptr);
        }
        EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 10), 0);
        vl::platform::RequestQuitCancellingModalWindows();
        EXPECT_EQ(UpdateProgress(kProgressUpdate, 20), 0); // plain updates never stop
        Later(kProgressEscapePollMs);
        EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 30), kStatusAlreadyReported);
        EXPECT_EQ(IsProgressCancelled(), 1);
        UpdateProgress(kProgressEnd, 0);
        EXPECT_TRUE(vl::platform::QuitRequestHeld());
        // A request that does not cancel (the display's close button) lets
        // the operation run to its end.
        vl::platform::SetMainWindow(nullptr);
        vl::platform::SetMainWindow(frame_->m_hWnd);
        UpdateProgress(kProgressBegin, 0);
        vl::platform::RequestQuit();
        Later(kProgressEscapePollMs);
        EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 40), 0);
        UpdateProgress(kProgressEnd, 0);
        vl::platform::SetMainWindow(nullptr);
        vl::platform::SetMainWindow(frame_->m_hWnd);
        ShowStatusBar();
    }
    vl::platform::SetMainWindow(nullptr);
}

// A question or a message box raised while an operation is under way (a
// missing file while opening, a full disk while saving) is the only thing
// the user can act on: the progress window, which nothing moves while the
// box waits, is out of sight meanwhile, the box is owned by the window the
// progress window belongs to, and the operation's window is back once the
// box is answered.
TEST_F(ProgressWindowTest, NoProgressWindowStandsBehindAMessageBox)
{
    struct Seen {
        HWND box = nullptr;
        HWND owner = nullptr;
        bool frameEnabled = true;
        std::vector<HWND> visible;
    };
    std::vector<Seen> seen;
    std::function<void()> whileUp;
    ui_.SetResponder([&](HWND box) {
        if (!seen.empty() && seen.back().box == box)
            return false; // answered already; the press is on its way
        Seen s;
        s.box = box;
        s.owner = GetWindow(box, GW_OWNER);
        s.frameEnabled = IsWindowEnabled(frame_->m_hWnd) != FALSE;
        if (whileUp)
            whileUp();
        for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
            if (IsWindowVisible(w))
                s.visible.push_back(w);
        seen.push_back(s);
        HWND no = GetDlgItem(box, IDNO);
        EXPECT_NE(no, nullptr);
        ui_.Click(no, 3, 3);
        return true;
    });
    auto visibleWindowsAreOnly = [&](const Seen& s, std::vector<HWND> expected) {
        std::vector<HWND> visible = s.visible;
        std::sort(visible.begin(), visible.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(visible, expected);
    };
    auto topmostVisible = [] {
        for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
            if (IsWindowVisible(w))
                return w;
        return HWND{};
    };
    const char* const kQuestion = "The file cannot be found. Look for it again?";
    // The engine's own boxes are owned by the engine owner window; the
    // application's by the last active pop-up of its main window, which is
    // the progress window while one is up.
    auto askForTheEngine = [&] { return MessageBox(GetEngineOwnerWindow(), kQuestion, "Velluna", MB_YESNO); };
    auto askForTheApplication = [&] {
        return MessageBox(GetLastActivePopup(frame_->m_hWnd), kQuestion, "Velluna", MB_YESNO);
    };

    struct Case {
        const char* what;
        std::function<void()> begin;
        std::function<int()> question;
    };
    const Case cases[] = {
        {"titled, the engine's box", [] { BeginProgress(0, 7001); }, askForTheEngine},
        {"titled, the application's box", [] { BeginProgress(0, 7001); }, askForTheApplication},
        {"long operation, hidden status bar", [&] { ASSERT_NE(OperationWithWindow(), nullptr); },
         askForTheApplication},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        c.begin();
        HWND window = GetProgressWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(IsWindowVisible(window));
        const HWND activeBefore = GetActiveWindow();
        ASSERT_EQ(c.question(), IDNO);
        ASSERT_EQ(seen.size(), 1u);
        // Only the frame and the box are on the screen while it asks, and
        // the box holds the frame.
        visibleWindowsAreOnly(seen[0], {frame_->m_hWnd, seen[0].box});
        EXPECT_EQ(seen[0].owner, frame_->m_hWnd);
        EXPECT_FALSE(seen[0].frameEnabled);
        // The operation goes on: its window is back, above the frame.
        EXPECT_EQ(GetProgressWindow(), window);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(topmostVisible(), window);
        EXPECT_TRUE(IsWindowEnabled(frame_->m_hWnd));
        UpdateProgress(kProgressUpdate, 50);
        EXPECT_EQ(GetProgressWindow(), window);
        EXPECT_TRUE(IsWindowVisible(window));
        // It has the keys again as it had them before: Escape cancels.
        EXPECT_EQ(GetActiveWindow(), activeBefore);
        if (activeBefore == window) {
            ui_.Press(VK_ESCAPE);
            EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 60), kStatusAlreadyReported);
        }
        SetProgressText("");
        EndProgressTitle();
        UpdateProgress(kProgressEnd, 0);
        EXPECT_EQ(GetProgressWindow(), nullptr);
        EXPECT_FALSE(IsWindow(window));
        ShowStatusBar();
    }

    // A window that would come while a box is up waits for it to go.
    seen.clear();
    HideStatusBar();
    UpdateProgress(kProgressBegin, 0);
    Later(kProgressWindowDelayMs + 1);
    whileUp = [] { UpdateProgress(kProgressUpdate, 10); };
    ASSERT_EQ(askForTheApplication(), IDNO);
    whileUp = nullptr;
    ASSERT_EQ(seen.size(), 1u);
    HWND late = GetProgressWindow();
    ASSERT_NE(late, nullptr);
    visibleWindowsAreOnly(seen[0], {frame_->m_hWnd, seen[0].box});
    EXPECT_TRUE(IsWindowVisible(late));
    EXPECT_EQ(topmostVisible(), late);
    EXPECT_EQ(GetActiveWindow(), late);
    UpdateProgress(kProgressEnd, 0);
    EXPECT_EQ(GetProgressWindow(), nullptr);

    // A box while no window is shown leaves none behind it or after it; an
    // operation that ends while its box is up leaves none either.
    seen.clear();
    UpdateProgress(kProgressBegin, 0);
    ASSERT_EQ(askForTheApplication(), IDNO);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    UpdateProgress(kProgressEnd, 0);
    BeginProgress(0, 7001);
    whileUp = [] {
        EndProgressTitle();
        UpdateProgress(kProgressEnd, 0);
    };
    ASSERT_EQ(askForTheApplication(), IDNO);
    whileUp = nullptr;
    EXPECT_EQ(GetProgressWindow(), nullptr);
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen)
        visibleWindowsAreOnly(s, {frame_->m_hWnd, s.box});
    ShowStatusBar();
}

TEST_F(ProgressWindowTest, StagesDivideTheWindowsBar)
{
    struct Stage {
        int16_t parts;
        int16_t done;
    };
    struct Case {
        std::vector<Stage> stages;
        int16_t inner;
        int16_t percent;
    };
    const Case cases[] = {
        {{}, 50, 50},
        {{}, 150, 100},
        {{}, -5, 0},
        {{{4, 1}, {2, 1}}, 50, 43}, // 25 + 12.5 + 6.25
        {{{4, 1}, {2, 1}}, 0, 37},
        {{{4, 3}}, 100, 100},
        {{{4, 6}}, 0, 100},  // more done than parts: held to 100
        {{{2, -3}}, 10, 0},  // below 0: held to 0
        {{{0, 0}}, 50, 50},  // a stage of no parts counts one part
        {{{-4, 0}, {2, 1}}, 0, 50},
    };
    for (const Case& c : cases) {
        SetProgressDepth(0);
        for (const Stage& s : c.stages) {
            const int16_t index = PushProgressStage(s.parts);
            SetProgressStageDone(index, s.done);
        }
        EXPECT_EQ(OverallProgressPercent(c.inner), c.percent) << c.stages.size() << " stages, inner " << c.inner;
    }
    SetProgressDepth(0);

    // The window shows the overall percentage, the status bar the inner one.
    ShowStatusBar();
    SetProgressText("Reading");
    SetProgressStageDone(PushProgressStage(4), 1);
    SetProgressStageDone(PushProgressStage(2), 1);
    UpdateProgress(kProgressBegin, 0);
    Later(kProgressWindowDelayMs + 1);
    UpdateProgress(kProgressUpdate, 50);
    HWND window = GetProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendDlgItemMessage(window, kProgressBarItem, PBM_GETPOS, 0, 0), 43);
    ASSERT_NE(GetStatusProgressControl(), nullptr);
    EXPECT_EQ(SendMessage(GetStatusProgressControl(), PBM_GETPOS, 0, 0), 50);
    SetProgressDepth(0);
    UpdateProgress(kProgressEnd, 0);
}

TEST_F(ProgressWindowTest, StageTableNeverOverflows)
{
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(PushProgressStage(2), std::min(i, kProgressStageLimit)) << i;
    EXPECT_EQ(GetProgressDepth(), kProgressStageLimit);
    // Handing back what a push beyond the table answered keeps the count.
    const int16_t beyond = PushProgressStage(5);
    SetProgressDepth(beyond);
    EXPECT_EQ(GetProgressDepth(), kProgressStageLimit);
    // Every open stage half done (1 of 2 parts): the bar is almost full.
    for (int16_t i = 0; i < kProgressStageLimit + 5; ++i)
        SetProgressStageDone(i, 1);
    EXPECT_EQ(OverallProgressPercent(0), 99);
    EXPECT_EQ(OverallProgressPercent(100), 100);
    SetProgressDepth(40);
    EXPECT_EQ(GetProgressDepth(), kProgressStageLimit);
    SetProgressDepth(-3);
    EXPECT_EQ(GetProgressDepth(), 0);
    SetProgressStageDone(0, 1); // no stage open: ignored
    EXPECT_EQ(OverallProgressPercent(20), 20);
}

TEST_F(ProgressWindowTest, StatusTextsAndTheirDefault)
{
    const std::string fallback = String(kProgressDefaultTextString);
    ASSERT_FALSE(fallback.empty());
    struct Case {
        const char* text; // null: by id
        unsigned id;
        std::string expected;
    };
    const Case cases[] = {
        {"Reading", 0, "Reading"}, {"", 0, fallback},         {nullptr, 7001, String(7001)},
        {nullptr, 0, fallback},    {nullptr, 9999, fallback},
    };
    for (const Case& c : cases) {
        if (c.text != nullptr)
            SetProgressText(c.text);
        else
            SetProgressTextById(c.id);
        EXPECT_EQ(GetProgressStatusText(), c.expected) << (c.text ? c.text : "id") << " " << c.id;
        EXPECT_EQ(std::string(Bar().GetPaneText(0)), " " + c.expected + " ");
    }

    // Under a title an empty status line stays empty.
    SetProgressTitle("Printing");
    HWND window = GetProgressWindow();
    ASSERT_NE(window, nullptr);
    SetProgressText("Page 1");
    EXPECT_EQ(ItemText(window, kProgressStatusItem), "Page 1");
    SetProgressText("");
    EXPECT_STREQ(GetProgressStatusText(), "");
    EXPECT_EQ(ItemText(window, kProgressStatusItem), "");
    EXPECT_EQ(std::string(Bar().GetPaneText(0)), "");
    EndProgressTitle();

    // Only the outermost level titles the window.
    SetProgressText("Kept");
    BeginProgress(1, 7001);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    EXPECT_STREQ(GetProgressStatusText(), "Kept");
    EXPECT_STREQ(GetProgressTitle(), "Printing");
    BeginProgress(0, 0);
    EXPECT_EQ(GetProgressTitle(), fallback);
    EXPECT_STREQ(GetProgressStatusText(), "");
    EndProgressTitle();

    // A window made for an untitled operation shows the default line.
    SetProgressText("");
    EXPECT_EQ(ItemText(OperationWithWindow(), kProgressStatusItem), fallback);
    UpdateProgress(kProgressEnd, 0);

    // Without the resource library's text, the built-in one.
    InitEngineServices(nullptr, "", "");
    SetProgressText("");
    EXPECT_STREQ(GetProgressStatusText(), kProgressDefaultText);
}

TEST_F(ProgressWindowTest, StatusBarControlSitsRightOfTheTextAndGoesAtEveryEnd)
{
    SetProgressText("Reading");
    UpdateProgress(kProgressBegin, 0);
    HWND control = GetStatusProgressControl();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(GetParent(control), Bar().m_hWnd);
    RECT pane{};
    Bar().GetItemRect(0, &pane);
    const int w = ShownWidth("Reading");
    RECT r = ChildRect(control);
    EXPECT_EQ(r.left, pane.left + w + 5);
    EXPECT_EQ(r.right, std::min<int>(pane.left + w + 155, pane.right));
    EXPECT_EQ(r.top, pane.top);
    EXPECT_EQ(r.bottom, pane.bottom);
    EXPECT_EQ(std::string(Bar().GetPaneText(0)), " Reading ");
    UpdateProgress(kProgressUpdate, 37);
    EXPECT_EQ(SendMessage(control, PBM_GETPOS, 0, 0), 37);

    // A narrow pane: the bar stops at the pane's edge.
    frame_->MoveWindow(100, 100, w + 90, 300, TRUE);
    ui_.PumpUntilIdle();
    Bar().GetItemRect(0, &pane);
    SetProgressText("Reading");
    control = GetStatusProgressControl();
    ASSERT_NE(control, nullptr);
    r = ChildRect(control);
    EXPECT_EQ(r.left, pane.left + w + 5);
    EXPECT_EQ(r.right, pane.right);

    // An inner end takes the bar away too (the next drawing makes another).
    const int16_t outer = PushProgressStage(2);
    UpdateProgress(kProgressBegin, 0);
    HWND inner = GetStatusProgressControl();
    UpdateProgress(kProgressEnd, 0);
    EXPECT_FALSE(IsWindow(inner));
    SetProgressDepth(outer);
    HWND last = GetStatusProgressControl();
    UpdateProgress(kProgressEnd, 0);
    EXPECT_FALSE(IsWindow(last));
    EXPECT_EQ(GetStatusProgressControl(), nullptr);
    EXPECT_EQ(std::string(Bar().GetPaneText(0)), "");
}

TEST_F(ProgressWindowTest, WithoutAControlThePartDoneIsDrawnInverted)
{
    SetStatusProgressControlRefused(1);
    SetProgressText("Reading the files");
    UpdateProgress(kProgressBegin, 0);
    EXPECT_EQ(GetStatusProgressControl(), nullptr);
    RECT pane{};
    Bar().GetItemRect(0, &pane);
    const int w = ShownWidth("Reading the files");
    const COLORREF face = GetSysColor(COLOR_BTNFACE);

    // The share of black pixels in each part of the text box.
    auto blackShare = [&](int from, int to) {
        HDC dc = GetDC(Bar().m_hWnd);
        int black = 0, all = 0;
        for (int x = from; x < to; ++x) {
            for (int y = pane.top + 1; y < pane.bottom - 1; ++y) {
                const COLORREF c = GetPixel(dc, x, y);
                black += c == RGB(0, 0, 0);
                ++all;
            }
        }
        ReleaseDC(Bar().m_hWnd, dc);
        return all > 0 ? static_cast<double>(black) / all : 0.0;
    };
    const int left = pane.left + 1;
    UpdateProgress(kProgressUpdate, 50);
    EXPECT_GT(blackShare(left, left + w / 2), 0.6);
    EXPECT_LT(blackShare(left + w / 2 + 1, left + w), 0.4);
    // The etched line right of the text.
    HDC dc = GetDC(Bar().m_hWnd);
    EXPECT_EQ(GetPixel(dc, pane.left + w + 2, pane.top + 3), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, pane.left + w + 3, pane.top + 3), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, pane.left + w + 20, pane.top + 3), face);
    ReleaseDC(Bar().m_hWnd, dc);
    UpdateProgress(kProgressUpdate, 100);
    EXPECT_GT(blackShare(left, left + w), 0.6);
    UpdateProgress(kProgressUpdate, 0);
    EXPECT_LT(blackShare(left, left + w), 0.4);
    UpdateProgress(kProgressEnd, 0);
}

TEST_F(ProgressWindowTest, FrameOfTheStatusAreaIsSunken)
{
    RECT client{};
    GetClientRect(Bar().m_hWnd, &client);
    EXPECT_EQ(GetStatusProgressWindow(), Bar().m_hWnd);
    HDC dc = GetDC(Bar().m_hWnd);
    DrawStatusProgressFrame(dc);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    const int mid = client.bottom / 2;
    EXPECT_EQ(GetPixel(dc, 1, 1), face);
    EXPECT_EQ(GetPixel(dc, 40, 3), shadow);                   // top edge
    EXPECT_EQ(GetPixel(dc, 3, mid), shadow);                  // left edge
    EXPECT_EQ(GetPixel(dc, 40, client.bottom - 4), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, client.right - 4, mid), RGB(255, 255, 255));
    // The separator just inside the right end of the inner area.
    EXPECT_EQ(GetPixel(dc, client.right - 6, mid), shadow);
    EXPECT_EQ(GetPixel(dc, client.right - 5, mid), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 40, mid), face);
    ReleaseDC(Bar().m_hWnd, dc);
}

TEST_F(ProgressWindowTest, WindowsAreCentredOverTheOwnerAndKeptOnTheScreen)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN);
    const int sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        RECT owner; // left, top, right, bottom
        int width, height;
        POINT expected;
    };
    const Case cases[] = {
        {{100, 100, 500, 400}, 200, 100, {200, 200}},
        {{-300, -200, 100, 100}, 200, 100, {0, 0}},                  // pushed right and down
        {{800, 600, 1200, 900}, 200, 100, {sw - 200, sh - 100}},     // pushed left and up
        {{100, 100, 500, 400}, 1200, 900, {sw - 1200, sh - 900}},    // larger than the screen: flush right and bottom
    };
    HWND box = vl::test::MakeOwnerWindow("Box", 0, 0, 10, 10, DefWindowProc, WS_POPUP | WS_VISIBLE);
    for (const Case& c : cases) {
        frame_->MoveWindow(c.owner.left, c.owner.top, c.owner.right - c.owner.left, c.owner.bottom - c.owner.top,
                           TRUE);
        MoveWindow(box, 0, 0, c.width, c.height, TRUE);
        CenterOverMainWindow(box);
        RECT r{};
        GetWindowRect(box, &r);
        EXPECT_EQ(r.left, c.expected.x) << c.owner.left << "," << c.owner.top << " " << c.width;
        EXPECT_EQ(r.top, c.expected.y) << c.owner.left << "," << c.owner.top << " " << c.width;
        EXPECT_EQ(r.right - r.left, c.width);
    }

    // No owner window: centred on the screen.
    SetEngineOwnerWindow(nullptr);
    ASSERT_EQ(GetEngineOwnerWindow(), nullptr);
    MoveWindow(box, 0, 0, 200, 100, TRUE);
    CenterOverMainWindow(box);
    RECT r{};
    GetWindowRect(box, &r);
    EXPECT_EQ(r.left, sw / 2 - 100);
    EXPECT_EQ(r.top, sh / 2 - 50);

    // A placement hook places instead.
    SetProgressPlacementHook([](HWND w) { g_placed.push_back(w); });
    MoveWindow(box, 7, 9, 200, 100, TRUE);
    CenterOverMainWindow(box);
    GetWindowRect(box, &r);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.top, 9);
    ASSERT_EQ(g_placed.size(), 1u);
    EXPECT_EQ(g_placed[0], box);
    SetEngineOwnerWindow(frame_->m_hWnd);
    HWND window = OperationWithWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(g_placed.back(), window);
    SetProgressPlacementHook(nullptr);
    UpdateProgress(kProgressEnd, 0);
    DestroyWindow(box);
}

TEST_F(ProgressWindowTest, AnOwnerInsideAFrameCentresOverTheFrame)
{
    // The image dialogs run with the focused picture view as the owner: a
    // small window deep inside the frame. A large dialog must still come up
    // centred over the frame, not pulled into the screen's corner; owners
    // that are top-level windows keep their own centre.
    //
    //   frame (0,0 1024x768)          tool (owned by the frame, top-level)
    //    +- document (child)           +- tool pane (child)
    //        +- view (child, 120x90)
    frame_->MoveWindow(0, 0, 1024, 768, TRUE);
    const char* cls = vl::test::TestWindowClass();
    HWND document = CreateWindow(cls, "Doc", WS_CHILD | WS_VISIBLE, 0, 0, 160, 130, frame_->m_hWnd, nullptr,
                                 nullptr, nullptr);
    HWND view = CreateWindow(cls, "View", WS_CHILD | WS_VISIBLE, 10, 20, 120, 90, document, nullptr, nullptr,
                             nullptr);
    HWND tool = vl::test::MakeOwnerWindow("Tool", 800, 600, 100, 100, DefWindowProc, WS_POPUP | WS_VISIBLE);
    SetWindowLong(tool, GWL_HWNDPARENT, reinterpret_cast<LONG_PTR>(frame_->m_hWnd));
    HWND pane = CreateWindow(cls, "Pane", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, tool, nullptr, nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(GetWindow(tool, GW_OWNER), frame_->m_hWnd);
    struct Case {
        const char* name;
        HWND owner;
        int width, height;
        POINT expected;
    };
    const Case cases[] = {
        {"frame, edit dialog", frame_->m_hWnd, 666, 669, {512 - 333, 384 - 334}},
        {"view, edit dialog", view, 666, 669, {512 - 333, 384 - 334}},
        {"document, edit dialog", document, 666, 669, {512 - 333, 384 - 334}},
        {"view, small box", view, 200, 100, {412, 334}},
        {"tool, small box", tool, 200, 100, {750, 600}},
        {"tool pane, small box", pane, 200, 100, {412, 334}},
    };
    HWND box = vl::test::MakeOwnerWindow("Box", 0, 0, 10, 10, DefWindowProc, WS_POPUP | WS_VISIBLE);
    for (const Case& c : cases) {
        SetEngineOwnerWindow(c.owner);
        MoveWindow(box, 3, 3, c.width, c.height, TRUE);
        CenterOverMainWindow(box);
        RECT r{};
        GetWindowRect(box, &r);
        EXPECT_EQ(r.left, c.expected.x) << c.name;
        EXPECT_EQ(r.top, c.expected.y) << c.name;
        EXPECT_EQ(r.right - r.left, c.width) << c.name;
        EXPECT_EQ(r.bottom - r.top, c.height) << c.name;
    }
    SetEngineOwnerWindow(frame_->m_hWnd);
    DestroyWindow(box);
    DestroyWindow(tool);
    DestroyWindow(document);
}

TEST_F(ProgressWindowTest, CursorWaitsExceptOverCancel)
{
    HWND window = OperationWithWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetCursorShape(), kCursorWait);
    UpdateProgress(kProgressUpdateCancellable, 5);
    HWND cancel = GetDlgItem(window, IDCANCEL);
    ui_.MoveMouse(cancel, 4, 4);
    UpdateProgress(kProgressUpdate, 10);
    EXPECT_EQ(GetCursorShape(), kCursorArrow);
    ui_.MoveMouse(window, 2, 2);
    UpdateProgress(kProgressUpdate, 20);
    EXPECT_EQ(GetCursorShape(), kCursorWait);
    UpdateProgress(kProgressEnd, 0);
    EXPECT_EQ(GetCursorShape(), kCursorArrow);
}

TEST_F(ProgressWindowTest, ReplacementTakesEveryUpdate)
{
    SetProgressCallback([](int16_t value) {
        g_replaced.push_back(value);
        g_shapeDuring.push_back(GetCursorShape());
    });
    HideStatusBar();
    SetProgressText("Reading");
    EXPECT_EQ(UpdateProgress(kProgressBegin, 0), 0);
    Later(10000);
    EXPECT_EQ(UpdateProgress(kProgressUpdateCancellable, 42), 0);
    EXPECT_EQ(UpdateProgress(kProgressEnd, 7), 0);
    EXPECT_EQ(g_replaced, (std::vector<int16_t>{0, 42, 7}));
    EXPECT_EQ(g_shapeDuring, (std::vector<int16_t>{kCursorWait, kCursorWait, kCursorArrow}));
    EXPECT_EQ(GetProgressWindow(), nullptr);
    EXPECT_STREQ(GetProgressStatusText(), "Reading"); // the service's own end did not run
    SetProgressCallback(nullptr);
}

TEST_F(ProgressWindowTest, PumpLetsOtherWindowsThroughOnlyWhenAskedTo)
{
    HWND other = vl::test::MakeOwnerWindow("Other", 20, 20, 100, 80, CountingProc);
    ui_.PumpUntilIdle();
    HWND window = OperationWithWindow();
    ASSERT_NE(window, nullptr);
    PostMessage(other, kPing, 0, 0);
    UpdateProgress(kProgressUpdateCancellable, 10);
    EXPECT_EQ(g_postedSeen, 0);
    SetProgressPassAllMessages(1);
    UpdateProgress(kProgressUpdateCancellable, 20);
    EXPECT_EQ(g_postedSeen, 1);

    // Task switching is held back unless everything is let through.
    struct Case {
        WPARAM command;
        int32_t passAll;
        INT_PTR swallowed;
    };
    const Case cases[] = {{SC_TASKLIST, 0, TRUE}, {SC_NEXTWINDOW, 0, TRUE}, {SC_PREVWINDOW, 0, TRUE},
                          {SC_HOTKEY, 0, TRUE},   {SC_CLOSE, 0, FALSE},     {SC_TASKLIST, 1, FALSE},
                          {SC_NEXTWINDOW, 1, FALSE}};
    for (const Case& c : cases) {
        SetProgressPassAllMessages(c.passAll);
        EXPECT_EQ(ProgressDialogProc(window, WM_SYSCOMMAND, c.command, 0), c.swallowed) << c.command;
    }
    SetProgressPassAllMessages(0);
    UpdateProgress(kProgressEnd, 0);
    DestroyWindow(other);
}

} // namespace
