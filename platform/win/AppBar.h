// The desktop's application bars: here only the question where the taskbar
// lies, which window placement asks so that nothing opens under it.
//
// The taskbar is the part of the display that the desktop keeps for its
// panels and docks, as the presenter reports it (the display's usable
// bounds): a bar along the edge that loses most, as thick as that loss and
// running past the screen by a few pixels on its three outer sides, as a
// real taskbar does. A headless screen has no taskbar and the question
// fails. Tests put a taskbar of their own in place.
//
//   APPBARDATA data{sizeof data};
//   if (SHAppBarMessage(ABM_GETTASKBARPOS, &data))
//       ... data.rc, data.uEdge
#pragma once

#include "platform/win/WinTypes.h"

struct APPBARDATA {
    DWORD cbSize;
    HWND hWnd;
    UINT uCallbackMessage;
    UINT uEdge;
    RECT rc;
    LPARAM lParam;
};

constexpr DWORD ABM_GETTASKBARPOS = 0x00000005;

constexpr UINT ABE_LEFT = 0;
constexpr UINT ABE_TOP = 1;
constexpr UINT ABE_RIGHT = 2;
constexpr UINT ABE_BOTTOM = 3;

// ABM_GETTASKBARPOS: the taskbar's screen rectangle and edge into `data`,
// TRUE when there is one. Every other message answers 0.
UINT_PTR SHAppBarMessage(DWORD message, APPBARDATA* data);

namespace vl::platform {

// A taskbar for tests, in screen coordinates, answered in place of the
// presenter's; null takes it away. Resetting the window system clears it.
void SetTestTaskbar(const RECT* bar);

// The bar along the edge where the usable bounds fall shortest of the
// display (both in screen pixels), for a screen of the given size; false
// when the usable bounds take the whole display.
bool TaskbarFromUsableBounds(const RECT& display, const RECT& usable, int screenWidth, int screenHeight, RECT* bar,
                             UINT* edge);

} // namespace vl::platform
