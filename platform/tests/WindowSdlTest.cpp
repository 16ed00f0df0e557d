// The SDL2 presenter on SDL's offscreen (or dummy) video driver: a window
// appears and a mouse event from SDL reaches a window procedure.
#include "WindowTestSupport.h"

#include "platform/present/SdlPresenter.h"
#include "platform/win/MainWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vl::platform::testing;
using vl::platform::test::UiDriver;

namespace {

std::unique_ptr<vl::platform::Presenter> OpenOffscreen()
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    auto p = vl::platform::CreateSdlPresenter("Velluna test");
    if (p == nullptr) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        p = vl::platform::CreateSdlPresenter("Velluna test");
    }
    return p;
}

TEST(WindowSdlTest, WindowAppearsAndSdlMouseInputReachesTheWindowProcedure)
{
    UiDriver ui;
    Log().Clear();
    SetHandler(nullptr);
    auto presenter = OpenOffscreen();
    ASSERT_NE(presenter, nullptr) << "no SDL video driver could be opened";
    EXPECT_TRUE(presenter->IsInteractive());
    vl::platform::SetPresenter(std::move(presenter));

    HWND w = MakeTopLevel("Shown", 100, 100, 300, 200);
    ui.PumpUntilIdle();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(vl::platform::SdlDisplayWindowSize(&width, &height));
    EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(height, GetSystemMetrics(SM_CYSCREEN));
    vl::platform::CurrentPresenter().Present();

    // A press and release in the client area, 20 pixels in, through SDL's event queue.
    POINT p{20, 30};
    ClientToScreen(w, &p);
    ASSERT_TRUE(vl::platform::SdlInjectMouseButton(p.x, p.y, true));
    ASSERT_TRUE(vl::platform::SdlInjectMouseButton(p.x, p.y, false));
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_LBUTTONDOWN, w), 1);
    EXPECT_EQ(Log().Count(WM_LBUTTONUP, w), 1);
    const LoggedMessage* down = Log().Last(WM_LBUTTONDOWN);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(GET_X_LPARAM(down->lParam), 20);
    EXPECT_EQ(GET_Y_LPARAM(down->lParam), 30);

    // The display's quit request closes the main window.
    vl::platform::SetMainWindow(w);
    ASSERT_TRUE(vl::platform::SdlInjectQuit());
    ui.PumpUntilIdle();
    EXPECT_EQ(Log().Count(WM_CLOSE, w), 1);
    EXPECT_FALSE(IsWindow(w));

    vl::platform::SetPresenter(nullptr);
    EXPECT_FALSE(vl::platform::SdlDisplayWindowSize(&width, &height));
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace
