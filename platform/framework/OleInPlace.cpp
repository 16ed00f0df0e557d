/*
 * Passes the building of an in-place frame's bars on to an overridable hook, and draws a one-pixel
 * border in a child window laid over its parent's client area.
 */
#include "platform/framework/OleInPlace.h"

#include "platform/framework/Dc.h"

BOOL COleIPFrameWnd::OnCreateControlBars(CFrameWnd*, CFrameWnd*) { return TRUE; }

BOOL COleIPFrameWnd::BuildControlBars(CFrameWnd* frameWnd, CFrameWnd* docWnd)
{
    return OnCreateControlBars(frameWnd, docWnd);
}

BOOL COleResizeBar::Create(CWnd* parent, DWORD style, UINT id)
{
    // The parent's window must already exist, because its client area, measured once here, sets
    // the bar's size.
    if (parent == nullptr || parent->m_hWnd == nullptr)
        return FALSE;
    RECT area{};
    parent->GetClientRect(&area);
    return CWnd::Create(nullptr, nullptr, style, area, parent, id);
}

void COleResizeBar::OnPaint()
{
    CPaintDC paint(this);
    RECT area{};
    GetClientRect(&area);
    // A frame of the shadow colour, one pixel wide.
    HBRUSH shadow = ::CreateSolidBrush(::GetSysColor(COLOR_BTNSHADOW));
    ::FrameRect(paint.m_hDC, &area, shadow);
    ::DeleteObject(shadow);
}
