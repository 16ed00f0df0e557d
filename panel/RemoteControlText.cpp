/*
 * Paints a text plate from a stored copy of the window's text. InitializeText has to run once the
 * window is attached: it takes the text, picks the font strings and sets the width. DrawItem later
 * draws that text over what OnEraseBkgnd filled or left alone. The font exists only while
 * measuring or drawing, and each of the two makes it and deletes it again.
 */
#include "panel/RemoteControlText.h"

#include "platform/win/Rect.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"

CRemoteControlText::CRemoteControlText() = default;

CRemoteControlText::~CRemoteControlText() = default;

void CRemoteControlText::SetTransparent(bool on)
{
    if (on)
        flags_ |= kTransparent;
    else
        flags_ &= static_cast<uint16_t>(~kTransparent);
}

void CRemoteControlText::CreateTextFont()
{
    CFiveStateButton::CreatePanelFont(PanelString(fontStrings_.face), PanelString(fontStrings_.size), &textFont_);
}

void CRemoteControlText::DetachFromControl()
{
    textFont_.DeleteObject();
    UnsubclassWindow();
}

void CRemoteControlText::InitializeText()
{
    if (m_hWnd == nullptr)
        return;
    // Later changes of the window text do not show until this runs again.
    text_ = GetWindowText();
    fontStrings_ = ButtonFontStrings();
    CreateTextFont();
    RECT measured{0, 0, 0, 0};
    HDC dc = ::GetDC(m_hWnd);
    if (dc != nullptr) {
        HGDIOBJ oldFont = textFont_.GetSafeHandle() != nullptr ? SelectObject(dc, textFont_.GetSafeHandle()) : nullptr;
        DrawText(dc, text_, -1, &measured, static_cast<UINT>(textFormat_) | DT_CALCRECT);
        if (oldFont != nullptr)
            SelectObject(dc, oldFont);
        ::ReleaseDC(m_hWnd, dc);
    }
    textFont_.DeleteObject();
    RECT client{};
    GetClientRect(&client);
    SetWindowPos(nullptr, 0, 0, measured.right - measured.left, client.bottom - client.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE);
}

void CRemoteControlText::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item == nullptr || IsUnderDropDown(m_hWnd))
        return;
    CreateTextFont();
    HDC dc = item->hDC;
    SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, textColor_);
    // Without its font the plate draws in the context's current one.
    HGDIOBJ oldFont = textFont_.GetSafeHandle() != nullptr ? SelectObject(dc, textFont_.GetSafeHandle()) : nullptr;
    RECT client{};
    GetClientRect(&client);
    DrawText(dc, text_, -1, &client, static_cast<UINT>(textFormat_));
    // The font must be out of the context before it is deleted, so the old one goes back first.
    if (oldFont != nullptr)
        SelectObject(dc, oldFont);
    textFont_.DeleteObject();
}

BOOL CRemoteControlText::OnEraseBkgnd(CDC* dc)
{
    // A transparent plate reports the erase as done, so what lies behind it stays.
    if (Transparent() || dc == nullptr)
        return TRUE;
    RECT area{};
    GetClientRect(&area);
    const RECT& overlap = PanelControls().dropDownOverlapRect;
    if (!IsRectEmpty(&overlap)) {
        // Only what the open list leaves uncovered (the whole plate when
        // that is not one rectangle).
        RECT placed{};
        GetWindowRect(&placed);
        // Both rectangles are in screen coordinates here. A plate from x 100 to 200 under a list
        // that covers x 160 to 300 over its full height leaves 100 to 160.
        if (!SubtractRect(&area, &placed, &overlap))
            area = RECT{0, 0, 0, 0};
        ScreenToClient(&area);
    }
    FillPanelColour(dc->GetSafeHdc(), area, backgroundColor_);
    return TRUE;
}
