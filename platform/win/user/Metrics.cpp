// System metrics and colours: the fixed answers of the layer's one plain
// theme, so that sizes computed from them are the same on every machine.
#include "platform/win/user/WindowState.h"

namespace vl::platform::user {
namespace {

// Answers callers' questions about sizes and colours without consulting the host system. Most
// metrics are constants in a switch; those tied to the screen are worked out from the desktop
// window's rectangle at each call, so they follow it if it changes. Colours come from a table
// indexed directly by the COLOR_ constant. Requests outside the covered set get 0 or FALSE rather
// than an error.
int ScreenWidth() { return Width(Desktop()->rect); }
int ScreenHeight() { return Height(Desktop()->rect); }

// Position is the key: entry n must be the colour whose COLOR_ constant equals n, here 0 to 24.
// Inserting or dropping an entry shifts every later colour, so new ones go at the end.
constexpr COLORREF kSysColors[] = {
    RGB(192, 192, 192),  // COLOR_SCROLLBAR
    RGB(0, 128, 128),    // COLOR_BACKGROUND
    RGB(0, 0, 128),      // COLOR_ACTIVECAPTION
    RGB(128, 128, 128),  // COLOR_INACTIVECAPTION
    RGB(192, 192, 192),  // COLOR_MENU
    RGB(255, 255, 255),  // COLOR_WINDOW
    RGB(0, 0, 0),        // COLOR_WINDOWFRAME
    RGB(0, 0, 0),        // COLOR_MENUTEXT
    RGB(0, 0, 0),        // COLOR_WINDOWTEXT
    RGB(255, 255, 255),  // COLOR_CAPTIONTEXT
    RGB(192, 192, 192),  // COLOR_ACTIVEBORDER
    RGB(192, 192, 192),  // COLOR_INACTIVEBORDER
    RGB(128, 128, 128),  // COLOR_APPWORKSPACE
    RGB(0, 0, 128),      // COLOR_HIGHLIGHT
    RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
    RGB(192, 192, 192),  // COLOR_BTNFACE
    RGB(128, 128, 128),  // COLOR_BTNSHADOW
    RGB(128, 128, 128),  // COLOR_GRAYTEXT
    RGB(0, 0, 0),        // COLOR_BTNTEXT
    RGB(192, 192, 192),  // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
    RGB(0, 0, 0),        // COLOR_3DDKSHADOW
    RGB(223, 223, 223),  // COLOR_3DLIGHT
    RGB(0, 0, 0),        // COLOR_INFOTEXT
    RGB(255, 255, 225),  // COLOR_INFOBK
};

} // namespace
} // namespace vl::platform::user

using namespace vl::platform::user;

int GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return ScreenWidth();
    case SM_CYSCREEN: return ScreenHeight();
    // The screen less the 18 pixels of SM_CYCAPTION: a 480 high desktop gives 462. Keep the two
    // numbers in step.
    case SM_CYFULLSCREEN: return ScreenHeight() - 18;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return 16;
    case SM_CYCAPTION: return 18;
    case SM_CYSMCAPTION: return 15;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 19;
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE: return 18;
    case SM_CXSIZE:
    case SM_CYSIZE: return 18;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE: return 15;
    case SM_CXMIN: return 112;
    case SM_CYMIN: return 27;
    case SM_CXMINTRACK: return 112;
    case SM_CYMINTRACK: return 27;
    case SM_CXMAXTRACK: return ScreenWidth() + 12;
    case SM_CYMAXTRACK: return ScreenHeight() + 12;
    // A maximized window hangs its 4 pixel sizing frame (SM_CXFRAME) over each side, hence 8 more:
    // 640 becomes 648.
    case SM_CXMAXIMIZED: return ScreenWidth() + 8;
    case SM_CYMAXIMIZED: return ScreenHeight() + 8;
    case SM_CXMINIMIZED: return 160;
    case SM_CYMINIMIZED: return 24;
    case SM_CXMINSPACING: return 160;
    case SM_CYMINSPACING: return 24;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK: return 4;
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_MOUSEPRESENT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_MOUSEWHEELPRESENT: return 1;
    case SM_SWAPBUTTON: return 0;
    case SM_DBCSENABLED: return 0;
    case SM_MIDEASTENABLED: return 0;
    case SM_NETWORK: return 1;
    case SM_CLEANBOOT: return 0;
    case SM_SHOWSOUNDS: return 0;
    case SM_SLOWMACHINE: return 0;
    case SM_DEBUG: return 0;
    case SM_MENUDROPALIGNMENT: return 0;
    case SM_ARRANGE: return 8;  // bottom left, going right
    // An unlisted index looks the same as a metric whose real value is 0.
    default: return 0;
    }
}

DWORD GetSysColor(int index)
{
    // The size is cast to int so that the comparison stays signed. Index 25 is the first one past
    // the table; the 0 returned for it is also plain black.
    if (index < 0 || index >= static_cast<int>(sizeof kSysColors / sizeof kSysColors[0]))
        return 0;
    return kSysColors[index];
}

BOOL SystemParametersInfo(UINT action, UINT, LPVOID pvParam, UINT)
{
    // The work area is the whole desktop, with nothing taken off for a taskbar. Other actions
    // return FALSE and leave the caller's buffer untouched.
    if (action == SPI_GETWORKAREA && pvParam != nullptr) {
        *static_cast<RECT*>(pvParam) = Desktop()->rect;
        return TRUE;
    }
    return FALSE;
}

// Low word 8 is the horizontal unit, high word 16 the vertical one.
LONG GetDialogBaseUnits() { return MAKELONG(8, 16); }
