/*
 * Connects a window to its document and frame, and adds a view that scrolls over a plane larger
 * than its client area. A view joins the document from the creation context in OnCreate, becomes
 * the frame's active view on a click, and deletes itself after its window is gone. Painting runs
 * OnPrepareDC before OnDraw, which is how the scroll view shifts and scales the drawing. Scroll
 * positions and sizes are kept in device pixels, and bars, wheel and program calls all end in
 * ScrollToDevicePosition, which keeps the position in range.
 */
#include "platform/framework/View.h"

#include "platform/framework/Dc.h"
#include "platform/framework/Document.h"
#include "platform/framework/Frame.h"
#include "platform/framework/PrintInfo.h"

#include <algorithm>
#include <cstdlib>

// Leaves the document, so that it keeps no pointer to a deleted view.
CView::~CView()
{
    if (m_pDocument != nullptr)
        m_pDocument->RemoveView(this);
}

// Supplies the framework's view class when the caller named none, registering it first because
// creation would fail without it. A plain border is exchanged for a sunken client edge.
BOOL CView::PreCreateWindow(CREATESTRUCT& cs)
{
    if (cs.lpszClass == nullptr) {
        if (!AfxDeferRegisterClass(AFX_WNDFRAMEORVIEW))
            return FALSE;
        cs.lpszClass = AFX_WNDFRAMEORVIEW;
    }
    if (cs.style & WS_BORDER) {
        cs.dwExStyle |= WS_EX_CLIENTEDGE;
        cs.style &= ~static_cast<LONG>(WS_BORDER);
    }
    return TRUE;
}

int CView::OnCreate(CREATESTRUCT* cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // The creation parameter is cast unchecked: whoever creates a view must pass a CCreateContext
    // or null. With null the view simply starts without a document.
    auto* context = cs != nullptr ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
    if (context != nullptr && context->m_pCurrentDoc != nullptr)
        context->m_pCurrentDoc->AddView(this);
    return 0;
}

// The frame must forget this view while it still exists, because PostNcDestroy deletes the object
// soon after.
void CView::OnDestroy()
{
    CFrameWnd* frame = GetParentFrame();
    if (frame != nullptr && frame->GetActiveView() == this)
        frame->SetActiveView(nullptr, FALSE);
    CWnd::OnDestroy();
}

// Views must be allocated with new, and no member may be touched after this call.
void CView::PostNcDestroy()
{
    delete this;
}

void CView::OnPaint()
{
    CPaintDC dc(this);
    // Sets the mapping mode and origin first, so OnDraw can draw in the plane's own coordinates
    // without knowing about scrolling.
    OnPrepareDC(&dc);
    OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message)
{
    int result = CWnd::OnMouseActivate(topParent, hitTest, message);
    CFrameWnd* frame = GetParentFrame();
    // The test avoids activating again a view that is active already.
    if (frame != nullptr && frame->GetActiveView() != this)
        frame->SetActiveView(this);
    return result;
}

void CView::OnLButtonDown(UINT flags, CPoint point)
{
    // A click makes the view the active one of its frame even when the
    // frame is active already (no activation message comes then).
    CFrameWnd* frame = GetParentFrame();
    if (frame != nullptr && frame->GetActiveView() != this)
        frame->SetActiveView(this);
    CWnd::OnLButtonDown(flags, point);
}

// The first update comes as a message, and is handled here before the normal dispatch.
LRESULT CView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_INITIALUPDATE) {
        OnInitialUpdate();
        return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

void CView::OnInitialUpdate()
{
    OnUpdate(nullptr, 0, nullptr);
}

// Repaints everything whatever the hint says. A derived view can override this to redraw only what
// the hint names.
void CView::OnUpdate(CView*, LPARAM, CObject*)
{
    Invalidate(TRUE);
}

void CView::OnPrepareDC(CDC*, CPrintInfo*) {}

void CView::OnActivateView(BOOL activate, CView*, CView*)
{
    // Focus stays where it is when the view or one of its children has it; otherwise activation
    // would take it from a control the user is working in.
    if (activate && ::GetFocus() != m_hWnd && !::IsChild(m_hWnd, ::GetFocus()))
        SetFocus();
}

void CView::OnActivateFrame(UINT, CFrameWnd*) {}

BOOL CView::OnPreparePrinting(CPrintInfo*) { return TRUE; }
void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}

// Gets a printer DC into the dialog data, and succeeds only if there is one. Direct printing and
// preview use the default printer without asking, unless a device is already chosen; otherwise the
// dialog is shown, and cancelling it returns FALSE.
BOOL CView::DoPreparePrinting(CPrintInfo* info)
{
    if (info == nullptr)
        return FALSE;
    CPrintDialog& dialog = *info->m_pPD;
    if (info->m_bDirect || info->m_bPreview) {
        if (dialog.m_pd.hDevNames == nullptr && !dialog.GetDefaults())
            return FALSE;
    } else {
        // An owner keeps the dialog modal to the frame. One set by the caller is respected.
        if (dialog.m_pd.hwndOwner == nullptr) {
            CFrameWnd* frame = GetParentFrame();
            dialog.m_pd.hwndOwner = frame != nullptr ? frame->GetSafeHwnd() : m_hWnd;
        }
        if (dialog.DoModal() != IDOK)
            return FALSE;
    }
    // The dialog may already have delivered a DC; a second one is not created then.
    if (dialog.m_pd.hDC == nullptr)
        dialog.m_pd.hDC = dialog.CreatePrinterDC();
    return dialog.m_pd.hDC != nullptr;
}

// The default view is no drop target: effect 0 refuses the drag, and OnDrop reports that nothing
// was taken.
DROPEFFECT CView::OnDragEnter(COleDataObject*, DWORD, CPoint) { return 0; }
DROPEFFECT CView::OnDragOver(COleDataObject*, DWORD, CPoint) { return 0; }
void CView::OnDragLeave() {}
BOOL CView::OnDrop(COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }

// The view gets each command first, and the document only sees what the view did not handle.
BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return m_pDocument != nullptr && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- CScrollView -------------------------------------------------------------

const SIZE CScrollView::sizeDefault{0, 0};

namespace {

// Logical size to device size for a mapping mode at the screen's 96 dpi.
CSize LogicalToDevice(int mapMode, SIZE s)
{
    HDC screen = ::GetDC(nullptr);
    int saved = ::SaveDC(screen);
    ::SetMapMode(screen, mapMode);
    // The origin is converted along with the size, and only the distance counts. Absolute values
    // are needed because in the metric and English modes y grows upwards, which would make heights
    // negative.
    POINT p[2] = {{0, 0}, {s.cx, s.cy}};
    ::LPtoDP(screen, p, 2);
    ::RestoreDC(screen, saved);
    ::ReleaseDC(nullptr, screen);
    return CSize(std::abs(p[1].x - p[0].x), std::abs(p[1].y - p[0].y));
}

} // namespace

// Stores the plane's size and the scroll steps in device pixels. A zero step gets a default per
// direction: a plane 1000 pixels wide pages by 1000 / 10 = 100 and lines by 100 / 10 = 10. Pages
// are filled in first because the line defaults derive from them.
void CScrollView::SetScrollSizes(int mapMode, SIZE sizeTotal, const SIZE& sizePage, const SIZE& sizeLine)
{
    m_nMapMode = mapMode;
    m_totalLog = sizeTotal;
    m_totalDev = LogicalToDevice(mapMode, sizeTotal);
    m_pageDev = LogicalToDevice(mapMode, sizePage);
    m_lineDev = LogicalToDevice(mapMode, sizeLine);
    if (m_pageDev.cx == 0)
        m_pageDev.cx = m_totalDev.cx / 10;
    if (m_pageDev.cy == 0)
        m_pageDev.cy = m_totalDev.cy / 10;
    if (m_lineDev.cx == 0)
        m_lineDev.cx = m_pageDev.cx / 10;
    if (m_lineDev.cy == 0)
        m_lineDev.cy = m_pageDev.cy / 10;
    // Before the window exists only the sizes are kept; OnSize sets up the bars later.
    if (m_hWnd != nullptr) {
        UpdateBars();
        Invalidate(TRUE);
    }
}

CPoint CScrollView::GetScrollPosition() const
{
    // With one pixel per unit, the stored device position is already the logical one.
    if (m_nMapMode == MM_TEXT || m_nMapMode == 0)
        return m_scrollPos;
    // Device to logical through the view's own mapping.
    HDC screen = ::GetDC(nullptr);
    int saved = ::SaveDC(screen);
    ::SetMapMode(screen, m_nMapMode);
    POINT p = m_scrollPos;
    ::DPtoLP(screen, &p, 1);
    ::RestoreDC(screen, saved);
    ::ReleaseDC(nullptr, screen);
    return p;
}

void CScrollView::GetDeviceScrollSizes(int& mapMode, SIZE& sizeTotal, SIZE& sizePage, SIZE& sizeLine) const
{
    mapMode = m_nMapMode;
    sizeTotal = m_totalDev;
    sizePage = m_pageDev;
    sizeLine = m_lineDev;
}

// The largest scroll position in one direction: a plane 1000 high in a client area 300 high can
// scroll to 700. A plane that fits gives 0, never a negative limit.
int CScrollView::GetScrollLimit(int bar) const
{
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    int limit = bar == SB_HORZ ? m_totalDev.cx - client.right : m_totalDev.cy - client.bottom;
    return std::max(limit, 0);
}

void CScrollView::ScrollToPosition(POINT pt)
{
    if (m_nMapMode != MM_TEXT && m_nMapMode != 0) {
        HDC screen = ::GetDC(nullptr);
        int saved = ::SaveDC(screen);
        ::SetMapMode(screen, m_nMapMode);
        ::LPtoDP(screen, &pt, 1);
        ::RestoreDC(screen, saved);
        ::ReleaseDC(nullptr, screen);
        // Where y grows upwards, points down the plane have negative logical y. Dropping the sign
        // accepts either way of naming them.
        pt.y = std::abs(pt.y);
    }
    ScrollToDevicePosition(pt);
}

// All scrolling ends here. The target is clamped to the plane, the existing pixels are shifted,
// and only the strip uncovered by the shift needs painting.
void CScrollView::ScrollToDevicePosition(POINT pt)
{
    CPoint target(std::clamp<LONG>(pt.x, 0, GetScrollLimit(SB_HORZ)),
                  std::clamp<LONG>(pt.y, 0, GetScrollLimit(SB_VERT)));
    CSize delta = target - m_scrollPos;
    if (delta.cx == 0 && delta.cy == 0)
        return;
    // Stored before the window scrolls, so that painting the uncovered strip uses the new origin.
    // The pixels move against the scroll: going down by 40 shifts them up by 40.
    m_scrollPos = target;
    ::ScrollWindow(m_hWnd, -delta.cx, -delta.cy, nullptr, nullptr);
    if (delta.cx != 0)
        ::SetScrollPos(m_hWnd, SB_HORZ, m_scrollPos.x, TRUE);
    if (delta.cy != 0)
        ::SetScrollPos(m_hWnd, SB_VERT, m_scrollPos.y, TRUE);
}

// Changes the frame by the difference between plane and client area. A plane 400 wide in a client
// area 500 wide gives dx = -100, so the frame gets 100 pixels narrower. With shrinkOnly, a
// positive difference becomes 0 and the frame never grows.
void CScrollView::ResizeParentToFit(BOOL shrinkOnly)
{
    CFrameWnd* frame = GetParentFrame();
    if (frame == nullptr)
        return;
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    int dx = m_totalDev.cx - client.right;
    int dy = m_totalDev.cy - client.bottom;
    if (shrinkOnly) {
        dx = std::min(dx, 0);
        dy = std::min(dy, 0);
    }
    RECT frameRect{};
    frame->GetWindowRect(&frameRect);
    frame->SetWindowPos(nullptr, 0, 0, frameRect.right - frameRect.left + dx, frameRect.bottom - frameRect.top + dy,
                        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CScrollView::CalcWindowRect(LPRECT rect, UINT adjustType)
{
    if (rect == nullptr)
        return;
    // Taken before the base class enlarges the rectangle, since the bars depend on the client size
    // that was asked for.
    const CSize client(rect->right - rect->left, rect->bottom - rect->top);
    CWnd::CalcWindowRect(rect, adjustBorder);
    if (adjustType != adjustOutside)
        return;
    // The bars go outside the client area, so each is needed exactly when
    // the plane is larger than the client area in its direction.
    const bool vertical = m_totalDev.cy > client.cy;
    const bool horizontal = m_totalDev.cx > client.cx;
    const int barWidth = ::GetSystemMetrics(SM_CXVSCROLL);
    const int barHeight = ::GetSystemMetrics(SM_CYHSCROLL);
    if (vertical)
        rect->right += barWidth;
    if (horizontal)
        rect->bottom += barHeight;
}

void CScrollView::OnPrepareDC(CDC* dc, CPrintInfo* info)
{
    dc->SetMapMode(m_nMapMode != 0 ? m_nMapMode : MM_TEXT);
    // The viewport origin is in device units like m_scrollPos, so this holds in every mapping
    // mode. At scroll position 40, what lies 40 pixels down the plane appears at the top of the
    // client area.
    dc->SetViewportOrg(-m_scrollPos.x, -m_scrollPos.y);
    CView::OnPrepareDC(dc, info);
}

// Works out a target for both directions from one packed code and hands the difference to
// OnScrollBy. With doScroll FALSE, it only tells whether the position would change.
BOOL CScrollView::OnScroll(UINT scrollCode, UINT pos, BOOL doScroll)
{
    // Low byte: the horizontal code, high byte: the vertical one (0xFF none).
    CPoint target = m_scrollPos;
    auto step = [&](UINT code, LONG& value, int line, int page, int limit) {
        switch (code) {
        case SB_TOP: value = 0; break;
        case SB_BOTTOM: value = limit; break;
        case SB_LINEUP: value -= line; break;
        case SB_LINEDOWN: value += line; break;
        case SB_PAGEUP: value -= page; break;
        case SB_PAGEDOWN: value += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: value = static_cast<LONG>(pos); break;
        default: break;
        }
        // Clamping here makes a step at the end of the plane a zero difference, which OnScrollBy
        // reports as no scroll.
        value = std::clamp<LONG>(value, 0, limit);
    };
    // The thumb's position in full: the message carries only 16 bits of it.
    auto thumb = [&](UINT code, int bar) {
        if (code != SB_THUMBTRACK && code != SB_THUMBPOSITION)
            return;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (::GetScrollInfo(m_hWnd, bar, &info))
            pos = static_cast<UINT>(info.nTrackPos);
    };
    UINT given = pos;
    thumb(LOBYTE(scrollCode), SB_HORZ);
    step(LOBYTE(scrollCode), target.x, m_lineDev.cx, m_pageDev.cx, GetScrollLimit(SB_HORZ));
    // The horizontal thumb query may have overwritten pos, so the vertical direction starts from
    // the caller's value again.
    pos = given;
    thumb(HIBYTE(scrollCode), SB_VERT);
    step(HIBYTE(scrollCode), target.y, m_lineDev.cy, m_pageDev.cy, GetScrollLimit(SB_VERT));
    return OnScrollBy(target - m_scrollPos, doScroll);
}

BOOL CScrollView::OnScrollBy(CSize sizeScroll, BOOL doScroll)
{
    if (sizeScroll.cx == 0 && sizeScroll.cy == 0)
        return FALSE;
    if (doScroll)
        ScrollToDevicePosition(m_scrollPos + sizeScroll);
    return TRUE;
}

BOOL CScrollView::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // A wheel turn that can't scroll anything goes on to the normal handling.
    if (msg == WM_MOUSEWHEEL && DoMouseWheel(static_cast<SHORT>(HIWORD(wParam)))) {
        *result = 0;
        return TRUE;
    }
    return CView::OnWndMsg(msg, wParam, lParam, result);
}

// Scrolls vertically if the plane is higher than the client area, otherwise horizontally. FALSE
// means neither direction can scroll; at the end of a scrollable plane the result is still TRUE.
BOOL CScrollView::DoMouseWheel(int delta)
{
    const bool down = GetScrollLimit(SB_VERT) > 0;
    if (!down && GetScrollLimit(SB_HORZ) == 0)
        return FALSE;
    const int line = down ? m_lineDev.cy : m_lineDev.cx;
    const int page = down ? m_pageDev.cy : m_pageDev.cx;
    // One notch is three lines, but at most a page. A delta of 120 with 20-pixel lines gives -120
    // * 3 / 120 * 20 = -60, so turning the wheel forward scrolls up.
    const int move = std::clamp(-delta * 3 / WHEEL_DELTA * line, -page, page);
    // The scroll stops at the plane's ends.
    OnScrollBy(down ? CSize(0, move) : CSize(move, 0), TRUE);
    return TRUE;
}

void CScrollView::OnSize(UINT type, int cx, int cy)
{
    CView::OnSize(type, cx, cy);
    UpdateBars();
}

void CScrollView::OnHScroll(UINT code, UINT pos, CWnd*)
{
    // 0xFF in the other byte matches no scroll code, so that direction stays put.
    OnScroll(MAKEWORD(static_cast<BYTE>(code), 0xFF), pos);
}

void CScrollView::OnVScroll(UINT code, UINT pos, CWnd*)
{
    OnScroll(MAKEWORD(0xFF, static_cast<BYTE>(code)), pos);
}

void CScrollView::UpdateBars()
{
    // Showing or hiding a bar resizes the client area, which comes back here
    // through OnSize; the second pass settles the bar the first one changed.
    if (m_updatingBars || m_hWnd == nullptr)
        return;
    m_updatingBars = true;
    // A plane that fits the client area without bars needs none, even when
    // the bars shown now leave too little room for it.
    RECT whole{};
    ::GetClientRect(m_hWnd, &whole);
    const DWORD style = GetStyle();
    if (style & WS_VSCROLL)
        whole.right += ::GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL)
        whole.bottom += ::GetSystemMetrics(SM_CYHSCROLL);
    const bool fitsWhole = m_totalDev.cx <= whole.right && m_totalDev.cy <= whole.bottom;
    for (int pass = 0; pass < 2; ++pass) {
        // Measured again in each pass, because the bars set in the previous one may have changed
        // the client area.
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        if (fitsWhole)
            client = whole;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        // The range is inclusive, so a plane of 500 pixels runs from 0 to 499. With a page of 500
        // or more the system hides the bar, as there is nothing left to scroll.
        info.nMax = std::max<LONG>(0, m_totalDev.cx - 1);
        info.nPage = static_cast<UINT>(std::max<LONG>(0, client.right));
        info.nPos = m_scrollPos.x;
        ::SetScrollInfo(m_hWnd, SB_HORZ, &info, TRUE);
        info.nMax = std::max<LONG>(0, m_totalDev.cy - 1);
        info.nPage = static_cast<UINT>(std::max<LONG>(0, client.bottom));
        info.nPos = m_scrollPos.y;
        ::SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    }
    m_updatingBars = false;
    // The position stays inside the plane when the window grows.
    ScrollToDevicePosition(m_scrollPos);
}
