// Where the taskbar lies: none on a headless screen, a test's own, or the
// part of the display the presenter says the desktop keeps for its panels.
#include "platform/win/AppBar.h"

#include "platform/win/Presenter.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// A presenter whose display keeps a strip for the desktop's panels.
class PanelPresenter final : public vl::platform::Presenter {
public:
    PanelPresenter(RECT display, RECT usable) : display_(display), usable_(usable) {}
    void WaitEvents(int) override {}
    bool UsableDisplayBounds(RECT* display, RECT* usable) const override
    {
        *display = display_;
        *usable = usable_;
        return true;
    }

private:
    RECT display_;
    RECT usable_;
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(AppBar, HeadlessThereIsNoTaskbarAndOtherQuestionsAnswerNothing)
{
    vl::platform::test::UiDriver ui;
    APPBARDATA data{};
    data.cbSize = sizeof data;
    EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &data), 0u);
    EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, nullptr), 0u);
    const RECT bar{-2, 740, 1026, 770};
    vl::platform::SetTestTaskbar(&bar);
    EXPECT_EQ(SHAppBarMessage(1, &data), 0u); // only the taskbar's position is known
}

TEST(AppBar, ATestsTaskbarIsAnsweredWithItsEdge)
{
    vl::platform::test::UiDriver ui;
    struct Case {
        RECT bar;
        UINT edge;
    };
    const Case cases[] = {
        {RECT{-2, 740, 1026, 770}, ABE_BOTTOM},
        {RECT{-2, -2, 1026, 28}, ABE_TOP},
        {RECT{-2, -2, 60, 770}, ABE_LEFT},
        {RECT{964, -2, 1026, 770}, ABE_RIGHT},
    };
    for (const Case& c : cases) {
        vl::platform::SetTestTaskbar(&c.bar);
        APPBARDATA data{};
        data.cbSize = sizeof data;
        ASSERT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &data), static_cast<UINT_PTR>(TRUE));
        EXPECT_TRUE(SameRect(data.rc, c.bar));
        EXPECT_EQ(data.uEdge, c.edge);
    }
    // Resetting the window system takes it away.
    vl::platform::test::ResetWindowSystem();
    APPBARDATA data{};
    EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &data), 0u);
}

TEST(AppBar, ThePanelsOfTheDisplayBecomeABarAlongTheirEdge)
{
    const RECT display{0, 0, 1920, 1080};
    struct Case {
        RECT usable;
        RECT bar;
        UINT edge;
    };
    // The bar is as thick as what the panels take and reaches two pixels
    // past a 1024 x 768 screen on its three outer sides.
    const Case cases[] = {
        {RECT{0, 0, 1920, 1040}, RECT{-2, 728, 1026, 770}, ABE_BOTTOM},
        {RECT{0, 27, 1920, 1080}, RECT{-2, -2, 1026, 27}, ABE_TOP},
        {RECT{64, 0, 1920, 1080}, RECT{-2, -2, 64, 770}, ABE_LEFT},
        {RECT{0, 0, 1870, 1080}, RECT{974, -2, 1026, 770}, ABE_RIGHT},
        // Panels on two sides: the larger one is the taskbar.
        {RECT{0, 24, 1920, 1032}, RECT{-2, 720, 1026, 770}, ABE_BOTTOM},
        // A panel wider than the screen leaves a pixel.
        {RECT{0, 0, 1920, 200}, RECT{-2, 1, 1026, 770}, ABE_BOTTOM},
    };
    for (const Case& c : cases) {
        RECT bar{};
        UINT edge = 99;
        ASSERT_TRUE(vl::platform::TaskbarFromUsableBounds(display, c.usable, 1024, 768, &bar, &edge));
        EXPECT_TRUE(SameRect(bar, c.bar)) << bar.left << "," << bar.top << "," << bar.right << "," << bar.bottom;
        EXPECT_EQ(edge, c.edge);
    }
    RECT bar{};
    UINT edge = 0;
    EXPECT_FALSE(vl::platform::TaskbarFromUsableBounds(display, display, 1024, 768, &bar, &edge));

    // Through the presenter.
    vl::platform::test::UiDriver ui;
    vl::platform::SetPresenter(std::make_unique<PanelPresenter>(display, RECT{0, 0, 1920, 1040}));
    APPBARDATA data{};
    data.cbSize = sizeof data;
    EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &data), static_cast<UINT_PTR>(TRUE));
    EXPECT_TRUE(SameRect(data.rc, RECT{-2, 728, 1026, 770}));
    EXPECT_EQ(data.uEdge, ABE_BOTTOM);
    vl::platform::SetPresenter(std::make_unique<PanelPresenter>(display, display));
    EXPECT_EQ(SHAppBarMessage(ABM_GETTASKBARPOS, &data), 0u);
    vl::platform::SetPresenter(nullptr);
}

} // namespace
