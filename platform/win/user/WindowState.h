// Internal state of the window manager, shared by the files of this folder
// and nothing else.
#pragma once

#include "platform/win/User.h"
#include "platform/win/user/UpdateArea.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vl::platform::user {

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    LPCSTR menuName = nullptr;      // integer resource or points into menuNameText
    std::string menuNameText;
    std::map<int, LONG_PTR> extra;  // class extra bytes, one pointer-sized slot per offset
    int windows = 0;                // live windows of the class; it cannot be unregistered while > 0
};

struct Window {
    HWND handle = nullptr;
    WindowClass* cls = nullptr;
    WNDPROC proc = nullptr;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    Window* parent = nullptr;  // the desktop for top-level windows
    Window* owner = nullptr;   // top-level windows only
    UINT_PTR id = 0;           // child id, or the menu of a top-level window
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    std::map<int, LONG_PTR> extra;  // window extra bytes, one pointer-sized slot per offset
    RECT rect{};                    // window rectangle in the parent's client coordinates
    RECT client{};                  // client rectangle relative to the window's top-left corner
    std::vector<Window*> children;  // top of the z-order first
    std::vector<std::pair<std::string, HANDLE>> props;

    UpdateArea update;        // client coordinates
    bool erasePending = false;
    bool framePending = false;
    bool internalPaint = false;
    bool ncActive = false;    // the frame is drawn in the active colours
    bool hiddenWithOwner = false;  // hidden because its owner was minimised

    RECT normalRect{};        // restored position, parent client coordinates
    POINT minPos{-1, -1};
    POINT maxPos{-1, -1};
    bool restoreToMaximized = false;

    HICON iconBig = nullptr;    // WM_SETICON
    HICON iconSmall = nullptr;

    bool alive = true;        // false from WM_NCDESTROY on
    bool destroying = false;
    bool desktop = false;
};

struct WindowManager {
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Window>> graveyard;  // freed when no call is running
    uintptr_t nextHandle = 0x00010020;
    Window* desktop = nullptr;
    std::vector<std::unique_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    Window* active = nullptr;
    Window* focus = nullptr;
    Window* capture = nullptr;
    bool appActive = false;
    int callDepth = 0;  // window procedures currently running
    // A disabled owner whose modal window went while it could not take the
    // activation (a box run between DisableWindow and EnableWindow): it is
    // activated when it is enabled again, unless another window was
    // activated meanwhile.
    HWND activateWhenEnabled = nullptr;
};

WindowManager& Wm();
Window* Get(HWND hwnd);  // live windows only, the desktop included
Window* Desktop();

bool IsTopLevel(const Window* w);
Window* TopLevelOf(Window* w);
bool IsDescendant(const Window* ancestor, const Window* w);
bool IsReallyVisible(const Window* w);  // itself and every ancestor shown
bool IsReallyEnabled(const Window* w);
// The top-level window of the modal loop running now (a box or a dialog)
// when it can take the activation and the keys: alive, shown and enabled;
// null otherwise.
Window* ModalWindowTakingKeys();

// Geometry in screen coordinates.
POINT ClientOriginOf(const Window* w);  // screen position of the client area's top-left
RECT ScreenRectOf(const Window* w);     // window rectangle on the screen
RECT ScreenClientOf(const Window* w);   // client rectangle on the screen
int Width(const RECT& r);
int Height(const RECT& r);
bool RectEmpty(const RECT& r);
RECT Intersect(const RECT& a, const RECT& b);
RECT Offset(RECT r, int dx, int dy);
bool Contains(const RECT& r, POINT p);

// Sends a message straight to a window procedure (with the WH_CALLWNDPROC hooks).
LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);

// Z-order: moves `w` within its parent's list to the given place.
void PlaceInZOrder(Window* w, HWND insertAfter);
void BringOwnedAbove(Window* owner);

// Activation and focus, as the input and positioning code needs them.
void ActivateWindow(Window* w, UINT how);
// Sends WM_PALETTECHANGED (wParam: the window that changed the system
// palette, or null) to every top-level window.
void BroadcastPaletteChanged(HWND changer);
void ActivateOtherThan(Window* leaving);
void FocusLeavesWindow(Window* w);  // the window is hidden or disabled

// Painting bookkeeping.
void InvalidateWindowArea(Window* w, const RECT* screenRect, bool erase, bool frame, bool children);
void InvalidateScreenArea(const RECT& screenRect);  // everything shown under a rectangle of the screen
void DropPaintState(Window* w);
Window* FindWindowToPaint(Window* root);
bool AnyPaintPending();

// Timers of destroyed windows are removed.
void KillWindowTimers(HWND hwnd);
// Posted messages of destroyed windows are removed.
void DropPostedMessages(HWND hwnd);
// Queue-status bits that became true since the last look.
void NoteQueueChange(UINT bits);

// Frame metrics of a window with the given styles.
struct FrameMetrics {
    int borderX = 0;   // frame thickness left and right
    int borderY = 0;   // frame thickness top and bottom
    int caption = 0;   // caption band height, 0 without a caption
    bool smallCaption = false;
    int menu = 0;      // menu bar height
    int edgeX = 0;     // client edge thickness
    int edgeY = 0;
    int vscroll = 0;   // scroll bar widths
    int hscroll = 0;
};
FrameMetrics FrameOf(DWORD style, DWORD exStyle, bool hasMenu);
RECT ClientFromWindow(const RECT& windowRect, const FrameMetrics& m);

// Minimise, maximise and restore.
void MinMaximize(Window* w, int cmd, RECT* newRect);
void GetMinMaxInfo(Window* w, MINMAXINFO* info);

} // namespace vl::platform::user
