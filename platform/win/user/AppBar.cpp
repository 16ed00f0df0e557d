// The taskbar's position, from the presenter's display bounds or a test's.
#include "platform/win/AppBar.h"

#include "platform/win/Presenter.h"
#include "platform/win/User.h"

#include <algorithm>
#include <optional>

namespace {

// A real taskbar reaches a little past the screen on its outer sides.
constexpr int kTaskbarSpill = 2;

std::optional<RECT>& TestTaskbar()
{
    static std::optional<RECT> bar;
    return bar;
}

// The edge a rectangle lies along on a screen: a bar as wide as the screen
// is at the top or the bottom, any other at the left or the right.
UINT EdgeOf(const RECT& bar, int screenWidth, int screenHeight)
{
    if (bar.left <= 0 && bar.right >= screenWidth)
        return bar.top <= 0 && bar.bottom < screenHeight ? ABE_TOP : ABE_BOTTOM;
    return bar.left <= 0 ? ABE_LEFT : ABE_RIGHT;
}

} // namespace

namespace vl::platform {

void SetTestTaskbar(const RECT* bar)
{
    if (bar != nullptr)
        TestTaskbar() = *bar;
    else
        TestTaskbar().reset();
}

bool TaskbarFromUsableBounds(const RECT& display, const RECT& usable, int screenWidth, int screenHeight, RECT* bar,
                             UINT* edge)
{
    if (bar == nullptr || edge == nullptr || screenWidth <= 1 || screenHeight <= 1)
        return false;
    const int losses[4] = {usable.left - display.left, usable.top - display.top, display.right - usable.right,
                           display.bottom - usable.bottom};
    const UINT edges[4] = {ABE_LEFT, ABE_TOP, ABE_RIGHT, ABE_BOTTOM};
    int chosen = -1;
    for (int i = 0; i < 4; ++i)
        if (losses[i] > 0 && (chosen < 0 || losses[i] > losses[chosen]))
            chosen = i;
    if (chosen < 0)
        return false;
    const bool across = edges[chosen] == ABE_LEFT || edges[chosen] == ABE_RIGHT;
    const int thickness = std::min(losses[chosen], (across ? screenWidth : screenHeight) - 1);
    const int s = kTaskbarSpill;
    switch (edges[chosen]) {
    case ABE_LEFT: *bar = RECT{-s, -s, thickness, screenHeight + s}; break;
    case ABE_TOP: *bar = RECT{-s, -s, screenWidth + s, thickness}; break;
    case ABE_RIGHT: *bar = RECT{screenWidth - thickness, -s, screenWidth + s, screenHeight + s}; break;
    default: *bar = RECT{-s, screenHeight - thickness, screenWidth + s, screenHeight + s}; break;
    }
    *edge = edges[chosen];
    return true;
}

} // namespace vl::platform

UINT_PTR SHAppBarMessage(DWORD message, APPBARDATA* data)
{
    if (message != ABM_GETTASKBARPOS || data == nullptr)
        return 0;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (const std::optional<RECT>& test = TestTaskbar()) {
        data->rc = *test;
        data->uEdge = EdgeOf(*test, width, height);
        return TRUE;
    }
    RECT display{};
    RECT usable{};
    if (!vl::platform::CurrentPresenter().UsableDisplayBounds(&display, &usable))
        return FALSE;
    RECT bar{};
    UINT edge = ABE_BOTTOM;
    if (!vl::platform::TaskbarFromUsableBounds(display, usable, width, height, &bar, &edge))
        return FALSE;
    data->rc = bar;
    data->uEdge = edge;
    return TRUE;
}
