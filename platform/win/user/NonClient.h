// The non-client area: frame layout, hit testing, painting, the caption
// buttons and move/size tracking.
#pragma once

#include "platform/win/user/WindowState.h"

namespace vl::platform::user {

struct CaptionLayout {
    RECT caption{};  // window coordinates; empty without a caption
    RECT sysBox{};
    RECT minBox{};
    RECT maxBox{};
    RECT closeBox{};
};

bool HasMenuBar(const Window* w);
CaptionLayout LayoutCaption(const Window* w);
int NonClientHitTest(Window* w, POINT screen);
void NonClientCalcSize(Window* w, RECT* windowRectInOut);
void NonClientPaint(Window* w, bool active);
LRESULT NonClientButtonDown(Window* w, int hit, POINT screen);
LRESULT NonClientDoubleClick(Window* w, int hit, POINT screen);
LRESULT SystemCommand(Window* w, WPARAM cmd, LPARAM lParam);
bool IsActiveLooking(const Window* w);

} // namespace vl::platform::user
