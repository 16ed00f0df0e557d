/*
 * Puts text into panes 1 and 2 of the status bar and lays a tool icon over pane 2. Text is pushed
 * out at once, while a new icon index waits for the next WM_PAINT, when the base class paints
 * first and the icon follows.
 */
#include "app/VellunaStatusBar.h"

#include <string>

#include "platform/framework/String.h"

CVellunaStatusBar::CVellunaStatusBar()
{
    icons_.Create(kStatusIconsBitmap, kStatusIconWidth, 0, RGB(192, 192, 192));
}

void CVellunaStatusBar::ShowPaneText(int pane, LPCSTR text)
{
    SetPaneText(pane, text);
    // Handles a pending WM_PAINT now, so the text appears even while a long operation holds up the
    // message loop.
    if (m_hWnd != nullptr)
        UpdateWindow();
}

void CVellunaStatusBar::ShowModifierIndicator(int flags)
{
    modifierFlags_ = static_cast<int16_t>(flags);
    CString indicator = " ";
    if (flags & 1)
        indicator.LoadString(kModifierIndicatorString);
    ShowPaneText(2, (std::string(7, ' ') + indicator.c_str()).c_str());
}

void CVellunaStatusBar::ShowToolStatus(int number)
{
    // Number 3 gives string 7222; a later ShowStatusText replaces the pane's text but not this id.
    toolTextId_ = kToolStatusFirstString + static_cast<UINT>(number);
    CString text;
    text.LoadString(toolTextId_);
    ShowPaneText(1, (std::string(5, ' ') + text.c_str()).c_str());
}

void CVellunaStatusBar::ShowStatusIcon(int index)
{
    iconIndex_ = index;
    if (m_hWnd != nullptr)
        Invalidate();
}

void CVellunaStatusBar::ShowStatusText(LPCSTR text) { ShowPaneText(1, text); }

void CVellunaStatusBar::DrawStatusIcon()
{
    CRect pane;
    GetItemRect(2, &pane);
    if (pane.IsRectEmpty() || m_hWnd == nullptr)
        return;
    // Takes its own DC, as the base class has already handled WM_PAINT.
    HDC dc = ::GetDC(m_hWnd);
    if (dc == nullptr)
        return;
    icons_.Draw(dc, iconIndex_, POINT{pane.left + 2, pane.top + 2}, ILD_TRANSPARENT);
    ::ReleaseDC(m_hWnd, dc);
}

LRESULT CVellunaStatusBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = CCustomStatusBar::WindowProc(msg, wParam, lParam);
    // The icon goes over the painted panes.
    if (msg == WM_PAINT)
        DrawStatusIcon();
    return result;
}
