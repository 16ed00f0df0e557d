/*
 * Creates and runs a small captioned child window whose contents are drawn and clicked through
 * callbacks. The handle, the icon bitmap and the two callbacks are file-level state, so the code
 * tracks one box at a time. ToolBoxWndProc routes painting and the mouse through Paint and Mouse
 * to the installed callbacks, or to the palette's functions when none are set. It sends keys to
 * the main window and leaves caption work to SmallCaptionNonClientProc. DrawToolButton loads the
 * icons on first use and keeps them until ResetToolBoxWindow.
 */
#include "tools/ToolBoxWindow.h"

#include "platform/win/Menu.h"
#include "platform/win/Resources.h"
#include "platform/win/MainWindow.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "prefs/PreferencesBlock.h"
#include "services/DibResources.h"
#include "services/EngineServices.h"
#include "services/SmallCaption.h"
#include "tools/CurrentEngineTool.h"

namespace {

constexpr int kButtonWidth = 27;
constexpr int kButtonHeight = 25;

constexpr COLORREF kFrame = RGB(0, 0, 0);
constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kHighlight = RGB(255, 255, 255);

HWND g_toolBox = nullptr;
bool g_classRegistered = false;
HGLOBAL g_icons = nullptr;
ToolBoxPainter g_painter = nullptr;
ToolBoxMouseHandler g_mouse = nullptr;

void Paint(HWND window, const RECT* area)
{
    if (g_painter != nullptr)
        g_painter(window, area);
    else
        PaintToolBoxButtons(window, area);
}

int16_t Mouse(HWND window, uint16_t message, LPARAM lParam)
{
    const auto x = static_cast<int16_t>(GET_X_LPARAM(lParam));
    const auto y = static_cast<int16_t>(GET_Y_LPARAM(lParam));
    return g_mouse != nullptr ? g_mouse(window, message, x, y) : HandleToolBoxMouse(window, message, x, y);
}

// Keys typed in the box act on the main window.
LRESULT ForwardToMain(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // With no box recorded GetParent gives null, and the program's main window is used instead.
    HWND main = GetParent(g_toolBox);
    if (main == nullptr || !IsWindow(main))
        main = vl::platform::GetMainWindow();
    if (main == nullptr)
        return 0;
    // Focus moves first, so the keys that follow go straight to the main window without passing
    // through here.
    SetFocus(main);
    SendMessage(main, msg, wParam, lParam);
    return 0;
}

// Only Move and Close stay in the box's system menu.
void TrimSystemMenu(HWND window)
{
    HMENU menu = GetSystemMenu(window, FALSE);
    if (menu == nullptr)
        return;
    // Deleting an item shifts the later ones down, so going from last to first keeps the positions
    // still to be visited valid.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
        // Separators and submenus match neither id and are deleted too. A second run on a trimmed
        // menu finds nothing to delete.
        const UINT id = GetMenuItemID(menu, i);
        if (id != SC_MOVE && id != SC_CLOSE)
            DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
    }
}

// A line from the first point up to, not including, the second.
void Line(HDC dc, int x1, int y1, int x2, int y2)
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

} // namespace

HWND CreateToolBoxWindow(int32_t withSystemMenu)
{
    HINSTANCE instance = GetEngineResourceInstance();
    // The flag is set only after RegisterClass succeeds, so a failed registration is tried again
    // at the next call.
    if (!g_classRegistered) {
        WNDCLASS wc{};
        // Without CS_DBLCLKS Windows would send a second WM_LBUTTONDOWN, and the WM_LBUTTONDBLCLK
        // case would never run.
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = ToolBoxWndProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
        wc.lpszClassName = kToolBoxClass;
        if (RegisterClass(&wc) == 0)
            return nullptr;
        g_classRegistered = true;
    }
    // A WS_CHILD window cannot be created without a parent, hence the second choice.
    HWND parent = vl::platform::GetMainWindow();
    if (parent == nullptr)
        parent = GetEngineOwnerWindow();
    DWORD style = WS_CHILD | WS_BORDER | static_cast<DWORD>(kSmallCaptionStyle);
    if (withSystemMenu != 0)
        style |= WS_SYSMENU;
    HWND window = CreateWindow(kToolBoxClass, "", style, 0, 0, 5, 5, parent, nullptr, instance, nullptr);
    // WM_CREATE has already stored the handle by now; this assignment also leaves null after a
    // failed creation.
    g_toolBox = window;
    return window;
}

// The IsWindow test keeps a handle whose window is gone from reaching callers.
HWND GetToolBoxWindow() { return g_toolBox != nullptr && IsWindow(g_toolBox) ? g_toolBox : nullptr; }

void SizeToolBoxWindow(HWND window, int16_t clientWidth, int16_t clientHeight)
{
    if (window == nullptr)
        return;
    // Two side borders are added to the width, but only one border and the caption to the height.
    // With 1-pixel borders, a client area of 54 x 75 gives a window 56 wide and 76 plus the
    // caption high.
    const int width = clientWidth + 2 * GetSystemMetrics(SM_CXBORDER);
    const int height = clientHeight + GetSystemMetrics(SM_CYBORDER) + GetSmallCaptionSize(window);
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
}

void MoveToolBoxWindow(HWND window, int32_t screenPoint)
{
    if (window == nullptr)
        return;
    // The halves are cast to signed 16 bits so that points left of or above the primary screen
    // survive: a low word of 0xFFF6 means -10, not 65526.
    POINT corner{static_cast<int16_t>(LOWORD(screenPoint)), static_cast<int16_t>(HIWORD(screenPoint))};
    // A child is placed in its parent's client coordinates.
    if (HWND parent = GetParent(window))
        ScreenToClient(parent, &corner);
    SetWindowPos(window, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
}

void ShowToolBoxWindow(HWND window, int32_t show)
{
    if (window != nullptr)
        ShowWindow(window, show != 0 ? SW_SHOW : SW_HIDE);
}

LRESULT ToolBoxWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_CREATE:
        // Stored here because messages can arrive before CreateWindow returns to its caller.
        g_toolBox = window;
        RegisterModelessWindow(window);
        return 0;
    case WM_DESTROY:
        UnregisterModelessWindow(window);
        // Destroying an older box must not make the file forget a newer one.
        if (g_toolBox == window)
            g_toolBox = nullptr;
        return 0;
    case WM_MOVE: {
        RECT rect{};
        // These are screen coordinates, the kind MoveToolBoxWindow takes, so a saved position can
        // be handed back to it unchanged.
        GetWindowRect(window, &rect);
        if (PreferencesBlock* prefs = GetPreferences()) {
            prefs->toolBoxX = rect.left;
            prefs->toolBoxY = rect.top;
        }
        return 0;
    }
    case WM_SIZE: return 0;
    case WM_ACTIVATE: {
        HWND parent = GetParent(window);
        if (parent != nullptr && IsIconic(parent))
            return ForwardToMain(msg, wParam, lParam);
        return DefWindowProc(window, msg, wParam, lParam);
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return ForwardToMain(msg, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        BeginPaint(window, &ps);
        // BeginPaint has already emptied the update region, so the painter has to be told the
        // area; it gets no device context.
        Paint(window, &ps.rcPaint);
        EndPaint(window, &ps);
        return 0;
    }
    case WM_CLOSE:
        // Returning 0 without default processing keeps the window alive, so ShowToolBoxWindow can
        // bring the same box back.
        ShowWindow(window, SW_HIDE);
        SelectTool(-1);
        return 0;
    // TRUE replaces wParam, so the caption code is told the box is active even when it is losing
    // activation.
    case WM_NCACTIVATE: return SmallCaptionNonClientProc(window, msg, TRUE, lParam, 1);
    case WM_INITMENU:
        TrimSystemMenu(window);
        return 0;
    case WM_MOUSEMOVE:
        Mouse(window, 0x200, lParam);
        return 0;
    case WM_LBUTTONDOWN:
        Mouse(window, 0x201, lParam);
        // A Ctrl click counts as a press followed by a double click. The second press of a real
        // double click arrives as WM_LBUTTONDBLCLK, so a Ctrl double click gives the handler
        // 0x201, 0x203, 0x203, 0x203.
        if ((wParam & MK_CONTROL) != 0)
            Mouse(window, 0x203, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
        Mouse(window, 0x203, lParam);
        if ((wParam & MK_CONTROL) != 0)
            Mouse(window, 0x203, lParam);
        return 0;
    default: return SmallCaptionNonClientProc(window, msg, wParam, lParam, 1);
    }
}

// ---- Buttons ------------------------------------------------------------------------

int16_t ToolButtonWidth() { return kButtonWidth; }
int16_t ToolButtonHeight() { return kButtonHeight; }

void ToolIconCell(int16_t icon, int16_t* x, int16_t* y)
{
    // The bitmap has two icons per row. Icon 4 becomes index 3, column 1 and row 1, so its cell
    // starts at (23, 21); icon 5 starts at (0, 42).
    const int i = icon - 1;
    *x = static_cast<int16_t>((i % 2) * kToolIconWidth);
    *y = static_cast<int16_t>((i / 2) * kToolIconHeight);
}

int16_t DrawToolButton(HWND window, HDC dc, int16_t icon, int16_t x, int16_t y, int16_t state)
{
    if (g_icons == nullptr)
        g_icons = LoadBitmapResource(kToolIconsBitmap);
    // Tested before a context or pen is acquired, so this exit has nothing to release.
    if (g_icons == nullptr || icon < 1)
        return 0;
    HDC target = dc;
    if (target == nullptr) {
        if (window == nullptr || (target = GetDC(window)) == nullptr)
            return 0;
    }
    const int w = kButtonWidth, h = kButtonHeight;
    HPEN frame = CreatePen(PS_SOLID, 1, kFrame);
    HPEN shadow = CreatePen(PS_SOLID, 1, kShadow);
    HPEN light = CreatePen(PS_SOLID, 1, kFace);
    HPEN white = CreatePen(PS_SOLID, 1, kHighlight);
    HGDIOBJ previous = SelectObject(target, frame);
    // The outline leaves out its four corner pixels. It reaches column x + 27 and row y + 25, so
    // buttons placed one width or height apart share an edge.
    Line(target, x + 1, y, x + w, y);
    Line(target, x + w, y + 1, x + w, y + h);
    Line(target, x, y + 1, x, y + h);
    Line(target, x + 1, y + h, x + w, y + h);

    // FillRect excludes the right and bottom edges: from (0, 0) it fills columns 1 to 25 and rows
    // 1 to 23. A raised button's shadow lines cover column 26 and row 24.
    RECT face{x + 1, y + 1, x + w - 1, y + h - 1};
    HBRUSH faceBrush = CreateSolidBrush(kFace);
    FillRect(target, &face, faceBrush);
    DeleteObject(faceBrush);

    const bool pressed = state == kToolButtonPressed;
    if (pressed) {
        SelectObject(target, shadow);
        Line(target, x + 1, y + 1, x + w, y + 1);
        Line(target, x + 1, y + 1, x + 1, y + h);
        SelectObject(target, light);
        Line(target, x + 2, y + h - 2, x + w, y + h - 2);
        Line(target, x + 2, y + h - 3, x + w, y + h - 3);
        Line(target, x + w - 1, y + 2, x + w - 1, y + h - 3);
        Line(target, x + w - 2, y + 2, x + w - 2, y + h - 3);
        Line(target, x + w - 3, y + 2, x + w - 3, y + h - 3);
    } else {
        // White goes first; the shadow drawn after it takes over the top-right and bottom-left
        // pixels where the two meet.
        SelectObject(target, white);
        Line(target, x + 1, y + 1, x + w, y + 1);
        Line(target, x + 1, y + 1, x + 1, y + h);
        SelectObject(target, shadow);
        Line(target, x + 1, y + h - 1, x + w, y + h - 1);
        Line(target, x + 2, y + h - 2, x + w, y + h - 2);
        Line(target, x + w - 1, y + 1, x + w - 1, y + h - 2);
        Line(target, x + w - 2, y + 2, x + w - 2, y + h - 2);
        SelectObject(target, light);
        Line(target, x + w - 3, y + 2, x + w - 3, y + h - 3);
    }

    int16_t cellX = 0, cellY = 0;
    ToolIconCell(icon, &cellX, &cellY);
    // Pressing shifts the icon one pixel right and down. Raised, it covers columns 2 to 24 and
    // rows 2 to 22, ending just short of the two-pixel shadow.
    const int offset = pressed ? 3 : 2;
    SetDirectDibDrawing(1);
    DrawDibResource(target, g_icons, x + offset, y + offset, kToolIconWidth, kToolIconHeight, cellX, cellY);
    SetDirectDibDrawing(0);

    // A pen must not be deleted while selected, and a caller's context must get its own pen back.
    SelectObject(target, previous);
    DeleteObject(frame);
    DeleteObject(shadow);
    DeleteObject(light);
    DeleteObject(white);
    // Only a context taken by this call is released; one passed in stays the caller's.
    if (dc == nullptr)
        ReleaseDC(window, target);
    return 1;
}

void SetToolBoxPaletteCalls(ToolBoxPainter painter, ToolBoxMouseHandler mouse)
{
    g_painter = painter;
    g_mouse = mouse;
}

void ResetToolBoxWindow()
{
    // The class registration and the palette calls are kept, so a new box can be created at once.
    // The next button drawn loads the icons again.
    g_toolBox = nullptr;
    if (g_icons != nullptr)
        FreeResource(g_icons);
    g_icons = nullptr;
}
