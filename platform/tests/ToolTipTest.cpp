// Tool tips shown after their delay with the owner's text (or a fixed text,
// or a string of a resource module) and taken away again on the hand-driven
// clock.
#include "CommonControlsFixture.h"

#include "platform/win/Folders.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Resources.h"

#include <cstring>
#include <string>
#include <vector>

using namespace vl::platform::testing;

namespace {

class ToolTipTest : public CommonControlsTest {
protected:
    void SetUp() override
    {
        CommonControlsTest::SetUp();
        g_answer = [this](HWND, UINT msg, WPARAM, LPARAM lParam, bool* handled) -> LRESULT {
            if (msg != WM_NOTIFY)
                return 0;
            auto* ttt = reinterpret_cast<TOOLTIPTEXT*>(lParam);
            if (ttt->hdr.code != TTN_NEEDTEXT)
                return 0;
            asked_.push_back(ttt->hdr.idFrom);
            *handled = true;
            if (ttt->hdr.idFrom == 7) {
                std::strcpy(ttt->szText, "Crop the picture");
            } else if (ttt->hdr.idFrom == 8) {
                ttt->lpszText = const_cast<LPSTR>("Rotate");
            } else if (module_ != nullptr) {
                // A string of a resource module, as panel buttons answer.
                ttt->hinst = module_;
                ttt->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(2));
            }
            return 1;
        };
        tip_ = CreateWindowEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, owner_,
                              nullptr, nullptr, nullptr);
        ASSERT_NE(tip_, nullptr);
        AddTool(7, RECT{10, 10, 60, 40});
        AddTool(8, RECT{100, 10, 150, 40});
    }
    void TearDown() override
    {
        CommonControlsTest::TearDown();
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    void AddTool(UINT_PTR id, RECT r, UINT flags = TTF_SUBCLASS)
    {
        TOOLINFO ti{};
        ti.cbSize = sizeof ti;
        ti.uFlags = flags;
        ti.hwnd = owner_;
        ti.uId = id;
        ti.rect = r;
        ti.lpszText = LPSTR_TEXTCALLBACK;
        ASSERT_TRUE(SendMessage(tip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    }
    bool Shown() { return IsWindowVisible(tip_) != FALSE; }
    std::string TipText()
    {
        char text[128] = {};
        GetWindowText(tip_, text, sizeof text);
        return text;
    }
    HWND tip_ = nullptr;
    HMODULE module_ = nullptr;
    std::vector<UINT_PTR> asked_;
};

TEST_F(ToolTipTest, ShowsTheOwnersTextAfterTheInitialDelayAndGoesAfterTheAutoPop)
{
    ui.MoveMouse(owner_, 20, 20);
    ui.PumpUntilIdle();
    ui.MoveMouse(owner_, 25, 22);  // moving within the tool does not restart the wait
    ui.AdvanceClock(499);
    EXPECT_FALSE(Shown());
    EXPECT_TRUE(asked_.empty());
    ui.AdvanceClock(1);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(TipText(), "Crop the picture");
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], 7u);
    // The popup sits below the pointer, painted in the info colours.
    RECT r{};
    GetWindowRect(tip_, &r);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_GT(r.top, cursor.y);
    EXPECT_GT(r.right - r.left, 40);
    HDC dc = GetDC(tip_);
    EXPECT_EQ(GetPixel(dc, 2, 1), GetSysColor(COLOR_INFOBK));
    ReleaseDC(tip_, dc);
    // Gone after the auto-pop delay, and not back while the pointer stays.
    ui.AdvanceClock(4999);
    EXPECT_TRUE(Shown());
    ui.AdvanceClock(1);
    EXPECT_FALSE(Shown());
    ui.MoveMouse(owner_, 30, 22);
    ui.AdvanceClock(2000);
    EXPECT_FALSE(Shown());
    // Leaving and coming back starts it over.
    ui.MoveMouse(owner_, 80, 80);
    ui.PumpUntilIdle();
    ui.MoveMouse(owner_, 20, 20);
    ui.AdvanceClock(500);
    EXPECT_TRUE(Shown());
}

TEST_F(ToolTipTest, LeavingClickingAndMovingOnToAnotherTool)
{
    ui.MoveMouse(owner_, 20, 20);
    ui.AdvanceClock(500);
    ASSERT_TRUE(Shown());
    // The next tool's tip follows after the short reshow delay.
    ui.MoveMouse(owner_, 120, 20);
    ui.PumpUntilIdle();
    EXPECT_FALSE(Shown());
    ui.AdvanceClock(100);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(TipText(), "Rotate");
    // A click takes it away.
    ui.Click(owner_, 120, 20);
    ui.PumpUntilIdle();
    EXPECT_FALSE(Shown());
    ui.AdvanceClock(1000);
    EXPECT_FALSE(Shown());
    // Off every tool nothing shows; a pending tip is forgotten.
    ui.MoveMouse(owner_, 20, 20);
    ui.AdvanceClock(300);
    ui.MoveMouse(owner_, 300, 300);
    ui.AdvanceClock(1000);
    EXPECT_FALSE(Shown());
}

TEST_F(ToolTipTest, DelaysActivationHitTestRelayAndResourceText)
{
    SendMessage(tip_, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELONG(200, 0));
    EXPECT_EQ(SendMessage(tip_, TTM_GETDELAYTIME, TTDT_INITIAL, 0), 200);
    ui.MoveMouse(owner_, 20, 20);
    ui.AdvanceClock(200);
    EXPECT_TRUE(Shown());
    SendMessage(tip_, TTM_ACTIVATE, FALSE, 0);
    EXPECT_FALSE(Shown());
    ui.MoveMouse(owner_, 120, 20);
    ui.AdvanceClock(1000);
    EXPECT_FALSE(Shown());
    SendMessage(tip_, TTM_ACTIVATE, TRUE, 0);

    TTHITTESTINFO hit{};
    hit.hwnd = owner_;
    hit.pt = POINT{120, 30};
    hit.ti.cbSize = sizeof(TOOLINFO);
    ASSERT_TRUE(SendMessage(tip_, TTM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    EXPECT_EQ(hit.ti.uId, 8u);
    EXPECT_EQ(hit.ti.lpszText, LPSTR_TEXTCALLBACK);
    hit.pt = POINT{80, 30};
    EXPECT_FALSE(SendMessage(tip_, TTM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));

    // Without subclassed tools the window is given back its own procedure.
    for (UINT_PTR id : {7, 8}) {
        TOOLINFO gone{};
        gone.cbSize = sizeof gone;
        gone.hwnd = owner_;
        gone.uId = id;
        SendMessage(tip_, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&gone));
    }
    EXPECT_EQ(GetWindowLong(owner_, GWL_WNDPROC), reinterpret_cast<LONG_PTR>(OwnerProc));

    // A tool fed by TTM_RELAYEVENT whose owner answers with a string resource.
    module_ = LoadLibrary((vl::platform::ProgramFolder() + "vl_test_resources.so").c_str());
    ASSERT_NE(module_, nullptr);
    AddTool(9, RECT{10, 100, 60, 140}, 0);
    EXPECT_EQ(SendMessage(tip_, TTM_GETTOOLCOUNT, 0, 0), 1);
    ui.MoveMouse(owner_, 20, 110);
    ui.AdvanceClock(1000);
    EXPECT_FALSE(Shown()) << "nothing relayed, nothing shown";
    POINT p{20, 110};
    ClientToScreen(owner_, &p);
    MSG relayed{owner_, WM_MOUSEMOVE, 0, MAKELPARAM(20, 110), 0, p};
    SendMessage(tip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
    ui.AdvanceClock(200);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(TipText(), "Velluna test");
    // Removing the tool that shows takes its tip away.
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = owner_;
    ti.uId = 9;
    SendMessage(tip_, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_FALSE(Shown());
    EXPECT_EQ(SendMessage(tip_, TTM_GETTOOLCOUNT, 0, 0), 0);
}

TEST_F(ToolTipTest, ToolsThatAreWindowsAndFixedTexts)
{
    HWND button = Child("BUTTON", BS_PUSHBUTTON, 200, 100, 80, 24, 42, "Go");
    TOOLINFO ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = owner_;
    ti.uId = reinterpret_cast<UINT_PTR>(button);
    ti.lpszText = const_cast<LPSTR>("Start the show");
    ASSERT_TRUE(SendMessage(tip_, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
    ui.MoveMouse(button, 10, 10);
    ui.AdvanceClock(500);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(TipText(), "Start the show");
    EXPECT_TRUE(asked_.empty());
    // A new text shows at once on the tip that is up.
    ti.lpszText = const_cast<LPSTR>("Stop the show");
    SendMessage(tip_, TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
    EXPECT_EQ(TipText(), "Stop the show");
    // Moving the pointer off the button hides the tip.
    ui.MoveMouse(owner_, 400, 300);
    ui.AdvanceClock(200);
    EXPECT_FALSE(Shown());
    // The subclassed button still works as a button.
    g_answer = nullptr;
    ui.Click(button, 10, 10);
    ui.PumpUntilIdle();
    EXPECT_EQ(GetFocus(), button);
}

} // namespace
