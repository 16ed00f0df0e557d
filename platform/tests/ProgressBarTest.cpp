// Progress bars: positions are held inside the range, whatever is asked.
#include "CommonControlsFixture.h"

#include "platform/win/gdi/Gdi.h"

using namespace vl::platform::testing;

namespace {

TEST_F(CommonControlsTest, ProgressPositionsAreHeldInsideTheRange)
{
    HWND bar = Child(PROGRESS_CLASS, PBS_SMOOTH, 10, 10, 202, 20, 1002);
    // The rows run in order on one bar, and each starts from the position the row before it left.
    // The answer is the old state: the old position for most messages, the old step of 10 for
    // PBM_SETSTEP, and the old limits for PBM_SETRANGE, which also pulls 90 down to 50.
    struct Case {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT answer;
        int pos;
    } cases[] = {
        {PBM_SETPOS, 40, 0, 0, 40},
        {PBM_SETPOS, 150, 0, 40, 100},
        {PBM_SETPOS, static_cast<WPARAM>(-5), 0, 100, 0},
        {PBM_DELTAPOS, 30, 0, 0, 30},
        {PBM_DELTAPOS, static_cast<WPARAM>(-50), 0, 30, 0},
        {PBM_SETSTEP, 40, 0, 10, 0},
        {PBM_STEPIT, 0, 0, 0, 40},
        {PBM_STEPIT, 0, 0, 40, 80},
        {PBM_STEPIT, 0, 0, 80, 0},  // past the end it starts over
        {PBM_SETPOS, 90, 0, 0, 90},
        {PBM_SETRANGE, 0, MAKELPARAM(10, 50), MAKELONG(0, 100), 50},
        {PBM_SETPOS, 5, 0, 50, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendMessage(bar, c.msg, c.wParam, c.lParam), c.answer) << "message " << c.msg;
        EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), c.pos) << "message " << c.msg;
    }
    PBRANGE range{};
    // The message answers the low limit because wParam is TRUE, and fills the structure with both.
    EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 10);
    EXPECT_EQ(range.iHigh, 50);
    // Half way fills half of the well.
    SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendMessage(bar, PBM_SETPOS, 50, 0);
    // The bar must have been painted before its pixels are read. It is 202 wide, so at 50 of 100
    // the fill ends near x = 101, between the two samples.
    ui.PumpUntilIdle();
    HDC dc = GetDC(bar);
    EXPECT_EQ(GetPixel(dc, 50, 10), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, 150, 10), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(bar, dc);
}

} // namespace
