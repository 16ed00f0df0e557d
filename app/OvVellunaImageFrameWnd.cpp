/*
 * Paints an image's frame and keeps it from passing the right edge of its parent's client area.
 * OnPaint tiles the strip bitmap and stores its height in paintedStripHeight_, which the cursor
 * and tool tip handlers use to tell whether a point lies over the strip; until a strip has been
 * painted, none does. OnWndMsg corrects the rectangle during a drag and OnMove corrects the window
 * after a move, both through Overshoot.
 */
#include "app/OvVellunaImageFrameWnd.h"

#include <algorithm>
#include <cstdint>

#include "app/VellunaFrame.h"
#include "platform/framework/Dc.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/win/CommonControls.h"
#include "services/CursorShape.h"
#include "services/DibResources.h"
#include "services/SystemEnvironment.h"

void OvVellunaImageFrameWnd::OnPaint()
{
    // The first paint sizes the frame when its first layout could not.
    if (!LaidOut())
        RecalcLayout();
    CPaintDC paint(this);
    HDC dc = paint.GetSafeHdc();
    if (HasStrip()) {
        if (HBITMAP bitmap = LoadBitmapFromLibrary(MAKEINTRESOURCE(kStripBitmap))) {
            BITMAP bm{};
            ::GetObject(bitmap, sizeof bm, &bm);
            HDC memory = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(memory, bitmap);
            // The last copy is cut to fit: a strip from 0 to 250 with a bitmap 100 wide gets 100,
            // 100 and 50. The width test prevents an endless loop on an empty bitmap, and the old
            // object is selected back because a bitmap still selected into a DC cannot be deleted.
            const RECT& strip = StripRect();
            // Copy after copy from the strip's left to its right end.
            for (LONG x = strip.left; bm.bmWidth > 0 && x < strip.right; x += bm.bmWidth)
                ::BitBlt(dc, x, 0, std::min<LONG>(bm.bmWidth, strip.right - x), bm.bmHeight, memory, 0, 0, SRCCOPY);
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
            ::DeleteObject(bitmap);
            paintedStripHeight_ = bm.bmHeight;
        }
    }
    if (IsZoomed()) {
        RECT client{};
        GetClientRect(&client);
        DrawMaximizedEdges(dc, client);
    }
}

BOOL OvVellunaImageFrameWnd::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (hitTest == HTCLIENT && paintedStripHeight_ >= 0) {
        POINT point{};
        ::GetCursorPos(&point);
        ScreenToClient(&point);
        if (point.y < paintedStripHeight_) {
            SetCursorShape(kStripCursorShape);
            return TRUE;
        }
    }
    return OvImageFrameWnd::OnSetCursor(wnd, hitTest, message);
}

INT_PTR OvVellunaImageFrameWnd::OnToolHitTest(CPoint point, TOOLINFO* info) const
{
    if (paintedStripHeight_ < 0 || point.y < 0 || point.y >= paintedStripHeight_)
        return -1;
    if (info != nullptr) {
        info->hwnd = m_hWnd;
        info->uId = kStripToolTip;
        ::GetClientRect(m_hWnd, &info->rect);
        info->rect.bottom = paintedStripHeight_;
        // Makes the tool tip control ask for its text with TTN_NEEDTEXT, which OnNotify answers.
        info->lpszText = LPSTR_TEXTCALLBACK;
        info->uFlags = TTF_SUBCLASS;
    }
    return kStripToolTip;
}

BOOL OvVellunaImageFrameWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->code == TTN_NEEDTEXT && header->idFrom == kStripToolTip) {
        auto* text = reinterpret_cast<TOOLTIPTEXT*>(lParam);
        text->hinst = AfxGetResourceHandle();
        // The text is a string id, which the control loads itself from the module given in hinst.
        text->lpszText = const_cast<LPSTR>(MAKEINTRESOURCE(kStripToolTip));
        if (result != nullptr)
            *result = 0;
        return TRUE;
    }
    return OvImageFrameWnd::OnNotify(wParam, lParam, result);
}

// Maps the parent's client area to the screen before comparing: a right edge at 1040 against an
// area ending at 1000 gives 40.
LONG OvVellunaImageFrameWnd::Overshoot(LONG right) const
{
    HWND parent = ::GetParent(m_hWnd);
    if (parent == nullptr)
        return 0;
    RECT area{};
    ::GetClientRect(parent, &area);
    ::MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&area), 2);
    return std::max<LONG>(0, right - area.right);
}

BOOL OvVellunaImageFrameWnd::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (msg == WM_MOVING && lParam != 0) {
        // The frame may not be dragged past the main window's right edge.
        auto* rect = reinterpret_cast<RECT*>(lParam);
        // Shifting the whole rectangle keeps the frame's width; changing only its right edge would
        // resize it.
        if (const LONG over = Overshoot(rect->right); over > 0)
            ::OffsetRect(rect, -over, 0);
        if (result != nullptr)
            *result = TRUE;
        return TRUE;
    }
    return OvImageFrameWnd::OnWndMsg(msg, wParam, lParam, result);
}

void OvVellunaImageFrameWnd::OnMove(int x, int y)
{
    OvImageFrameWnd::OnMove(x, y);
    // A maximised frame's borders lie outside the area by design, and a
    // minimised one sits where the area keeps its icons.
    if (IsZoomed() || IsIconic())
        return;
    RECT window{};
    GetWindowRect(&window);
    const LONG over = Overshoot(window.right);
    // The MoveWindow below causes another OnMove, which finds nothing left over and stops here.
    if (over <= 0)
        return;
    ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&window), 2);
    // MoveWindow places a child in its parent's client coordinates, hence the mapping from screen
    // coordinates just before.
    MoveWindow(window.left - over, window.top, window.right - window.left, window.bottom - window.top, TRUE);
}

void OvVellunaImageFrameWnd::OnWindowPosChanging(WINDOWPOS* pos)
{
    MdiClientEdgeScope edge(this);
    OvImageFrameWnd::OnWindowPosChanging(pos);
}

void OvVellunaImageFrameWnd::OnMDIActivate(BOOL activate, CWnd* activateWnd, CWnd* deactivateWnd)
{
    {
        // The inner block ends the scope object's life right after the base call, before the tool
        // tips are switched.
        MdiClientEdgeScope edge(this);
        OvImageFrameWnd::OnMDIActivate(activate, activateWnd, deactivateWnd);
    }
    // Tool tips are on only while this frame is the active one.
    EnableToolTips(activate);
}
