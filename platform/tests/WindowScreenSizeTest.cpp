// The screen changing size under the windows, as it does when the display
// window is resized: the metrics and the work area answer the new size, a
// maximised window fills it, the other top-level windows stay within reach.
#include "WindowTestSupport.h"

#include "platform/win/Display.h"

#include <gtest/gtest.h>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

class WindowScreenSizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().Clear();
        SetHandler(nullptr);
    }
    void TearDown() override { EXPECT_TRUE(ui.Failures().empty()); }
    static RECT WindowRect(HWND w)
    {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    }
    UiDriver ui;
};

TEST_F(WindowScreenSizeTest, MetricsWorkAreaAndMaximisedWindowFollowTheScreen)
{
    HWND main = MakeTopLevel("Main", 128, 128, 600, 400);
    ShowWindow(main, SW_SHOWMAXIMIZED);
    ui.PumpUntilIdle();

    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{1400, 900}, Case{1920, 1040}, Case{1024, 768}}) {
        SCOPED_TRACE(c.width);
        Log().Clear();
        ASSERT_TRUE(vl::platform::ResizeScreen(c.width, c.height));
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.width);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.height);
        RECT work{};
        ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
        EXPECT_EQ(work.right, c.width);
        EXPECT_EQ(work.bottom, c.height);

        const LoggedMessage* change = Log().Last(WM_DISPLAYCHANGE);
        ASSERT_NE(change, nullptr);
        EXPECT_EQ(change->hwnd, main);
        EXPECT_EQ(change->wParam, 24u);
        EXPECT_EQ(LOWORD(change->lParam), c.width);
        EXPECT_EQ(HIWORD(change->lParam), c.height);

        // The maximised frame's borders hang just outside the screen, so its
        // client area and caption span the whole width.
        EXPECT_TRUE(IsZoomed(main));
        RECT r = WindowRect(main);
        const int frame = GetSystemMetrics(SM_CXFRAME);
        EXPECT_EQ(r.left, -frame);
        EXPECT_EQ(r.top, -frame);
        EXPECT_EQ(r.right, c.width + frame);
        EXPECT_EQ(r.bottom, c.height + frame);
        const LoggedMessage* size = Log().Last(WM_SIZE);
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(size->hwnd, main);
        EXPECT_EQ(LOWORD(size->lParam), c.width);
    }

    // Restored, it goes back to the place it had before it was maximised.
    ShowWindow(main, SW_RESTORE);
    RECT r = WindowRect(main);
    EXPECT_EQ(r.left, 128);
    EXPECT_EQ(r.top, 128);
    EXPECT_EQ(r.right - r.left, 600);
}

TEST_F(WindowScreenSizeTest, ShrinkingKeepsWindowsWithinReach)
{
    ASSERT_TRUE(vl::platform::ResizeScreen(1400, 900));
    struct Case {
        const char* name;
        RECT before;    // on the 1400 x 900 screen
        RECT after;     // on the 1024 x 768 screen
    };
    const Case cases[] = {
        {"inside", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"over the right edge", {1200, 100, 1350, 200}, {874, 100, 1024, 200}},
        {"over the bottom edge", {100, 700, 300, 880}, {100, 588, 300, 768}},
        {"beyond both", {1280, 850, 1400, 900}, {904, 718, 1024, 768}},
        {"wider than the screen", {200, 0, 1300, 100}, {0, 0, 1100, 100}},
        {"left of the screen on purpose", {-40, 10, 1100, 110}, {-40, 10, 1100, 110}},
    };
    std::vector<HWND> windows;
    for (const Case& c : cases)
        windows.push_back(MakeTopLevel(c.name, c.before.left, c.before.top, c.before.right - c.before.left,
                                       c.before.bottom - c.before.top));
    // A maximised window remembers where it was; that place is kept on the
    // screen as well, so restoring shows it.
    HWND zoomed = MakeTopLevel("Zoomed", 1100, 600, 250, 250);
    ShowWindow(zoomed, SW_SHOWMAXIMIZED);
    ui.PumpUntilIdle();

    ASSERT_TRUE(vl::platform::ResizeScreen(1024, 768));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        RECT r = WindowRect(windows[i]);
        EXPECT_EQ(r.left, cases[i].after.left);
        EXPECT_EQ(r.top, cases[i].after.top);
        EXPECT_EQ(r.right, cases[i].after.right);
        EXPECT_EQ(r.bottom, cases[i].after.bottom);
    }
    ShowWindow(zoomed, SW_RESTORE);
    RECT r = WindowRect(zoomed);
    EXPECT_EQ(r.left, 1024 - 250);
    EXPECT_EQ(r.top, 768 - 250);
    EXPECT_EQ(r.right, 1024);
}

} // namespace
