/*
 * Base behaviour of control bars, the frame's side of managing them, and the saving of their
 * layout. CreateBar enters a bar in its frame's list; each layout pass then sends WM_SIZEPARENT,
 * and the bar cuts its strip from a rectangle it shares with the other bars, so the order in which
 * they are asked decides who gets the outer edge. Prompts travel from SetFlyBy or OnMenuSelect as
 * string ids to OnSetMessageString, which writes them into the status bar. Saved layouts pass
 * through CDockState, matched to live bars by control id.
 */
#include "platform/framework/ControlBar.h"

#include "platform/framework/Dc.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/win/CommonControls.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/Menu.h"
#include "platform/win/Registry.h"

#include <algorithm>
#include <cstring>

namespace {

// The timer that notices the mouse leaving a bar after a fly-by prompt.
constexpr UINT_PTR kFlyByTimer = 0xE000;
// Bounds how long a prompt can linger after the mouse has left the bar: about one period.
constexpr UINT kFlyByCheckMs = 200;
// Saved bar layouts beyond these counts are damaged settings.
constexpr UINT kMaxSavedBars = 256;

// System colour brushes belong to the system, so the brush is not deleted here.
void FillWith(HDC dc, const RECT& rect, int colorIndex)
{
    ::FillRect(dc, &rect, ::GetSysColorBrush(colorIndex));
}

} // namespace

CString AfxIdleMessage()
{
    CString text;
    if (!text.LoadString(AFX_IDS_IDLEMESSAGE))
        text = "Ready";
    return text;
}

// A string without '\n' is all prompt. Id 0 (a separator) and a missing string give empty text,
// which blanks the status bar rather than showing the idle message.
CString AfxCommandPrompt(UINT id)
{
    CString full;
    if (id == 0 || !full.LoadString(id))
        return CString();
    int nl = full.Find('\n');
    return nl >= 0 ? full.Left(nl) : full;
}

// For "Open a file\nOpen\nmore" the first '\n' is at 11, so Mid(12) leaves "Open\nmore", and the
// second cut gives "Open". Without a '\n' there is no tip at all; the prompt does not stand in for
// it.
CString AfxCommandTip(UINT id)
{
    CString full;
    if (id == 0 || !full.LoadString(id))
        return CString();
    int nl = full.Find('\n');
    if (nl < 0)
        return CString();
    CString tip = full.Mid(nl + 1);
    int end = tip.Find('\n');
    return end >= 0 ? tip.Left(end) : tip;
}

// ---- CControlBar ------------------------------------------------------------------

CControlBar::~CControlBar()
{
    // Still set only when OnDestroy has not run, since that clears it. Without this the frame's
    // list would keep a pointer to a dead bar.
    if (m_pDockSite != nullptr)
        m_pDockSite->RemoveControlBar(this);
}

// A set owner wins over the frame; null when the bar has neither.
CWnd* CControlBar::GetCommandTarget() const
{
    if (m_pOwner != nullptr)
        return m_pOwner;
    return m_pDockSite;
}

BOOL CControlBar::CreateBar(LPCSTR className, DWORD style, CWnd* parent, UINT id)
{
    // Stored before the window exists, so handlers running during creation already see the bar's
    // style. The same bits are masked out of the window style below, where they would mean
    // something else to Windows.
    m_dwStyle = style & CBRS_ALL;
    // Bars hold windows of their own (a progress bar in a pane, a label
    // on a tool bar): painting the bar leaves them alone.
    DWORD windowStyle = (style & ~CBRS_ALL) | WS_CHILD | WS_CLIPCHILDREN;
    if (className == nullptr) {
        if (!AfxDeferRegisterClass(AFX_WND))
            return FALSE;
        className = AFX_WND;
    }
    // Created empty: the layout pass gives the bar its real size and place.
    RECT none{0, 0, 0, 0};
    if (!CreateEx(0, className, nullptr, windowStyle, none, parent, id))
        return FALSE;
    // A parent that is no frame (a view or a dialog, say) still leads to the frame around it, so
    // the bar gets its updates and prompts from there.
    m_pDockSite = DynamicDowncast<CFrameWnd>(parent);
    if (m_pDockSite == nullptr && parent != nullptr)
        m_pDockSite = parent->GetParentFrame();
    if (m_pDockSite != nullptr) {
        // The frame makes room for the new bar at once.
        m_pDockSite->AddControlBar(this);
        m_pDockSite->RecalcLayout();
    }
    return TRUE;
}

// Repaints but does not lay out: a new edge or border width changes the space the bar takes only
// at the next layout, so callers follow up with RecalcLayout when that matters.
void CControlBar::SetBarStyle(DWORD style)
{
    if (m_dwStyle == (style & CBRS_ALL))
        return;
    m_dwStyle = style & CBRS_ALL;
    if (m_hWnd != nullptr)
        Invalidate();
}

// Shrinks the rectangle in place: 2 pixels for each border edge in the style, then the extra
// margins. The result may be inverted when the input is too small, which CalcFixedLayout makes use
// of.
void CControlBar::CalcInsideRect(CRect& rect, BOOL) const
{
    if (m_dwStyle & CBRS_BORDER_LEFT)
        rect.left += kBarBorderEdge;
    if (m_dwStyle & CBRS_BORDER_TOP)
        rect.top += kBarBorderEdge;
    if (m_dwStyle & CBRS_BORDER_RIGHT)
        rect.right -= kBarBorderEdge;
    if (m_dwStyle & CBRS_BORDER_BOTTOM)
        rect.bottom -= kBarBorderEdge;
    rect.left += m_cxLeftBorder;
    rect.top += m_cyTopBorder;
    rect.right -= m_cxRightBorder;
    rect.bottom -= m_cyBottomBorder;
}

CSize CControlBar::CalcFixedLayout(BOOL stretch, BOOL horz)
{
    // The borders alone; the kinds of bar add their contents.
    CRect inside(0, 0, 0, 0);
    // Shrinking an empty rectangle turns it inside out by exactly the borders' size. With CBRS_TOP
    // the bottom edge moves to -2, so the height is 0 - (-2) = 2.
    CalcInsideRect(inside, horz);
    CSize size(inside.left - inside.right, inside.top - inside.bottom);
    // Stands for "as long as there is room": the layout code uses only the other dimension and
    // takes the length from the free rectangle.
    if (stretch) {
        if (horz)
            size.cx = 32767;
        else
            size.cy = 32767;
    }
    return size;
}

// On entry `rect` is the whole client area; on return it is the part inside the borders, ready for
// the contents. The left and right edges are drawn last and so own the corners.
void CControlBar::DrawBorders(CDC* dc, CRect& rect) const
{
    HDC h = dc->GetSafeHdc();
    FillWith(h, rect, COLOR_BTNFACE);
    // Each border is an etched line: shadow outside, light inside.
    auto line = [h](int l, int t, int r, int b, int color) {
        RECT edge{l, t, r, b};
        FillWith(h, edge, color);
    };
    if (m_dwStyle & CBRS_BORDER_TOP) {
        line(rect.left, rect.top, rect.right, rect.top + 1, COLOR_BTNSHADOW);
        line(rect.left, rect.top + 1, rect.right, rect.top + 2, COLOR_BTNHIGHLIGHT);
    }
    if (m_dwStyle & CBRS_BORDER_BOTTOM) {
        line(rect.left, rect.bottom - 2, rect.right, rect.bottom - 1, COLOR_BTNSHADOW);
        line(rect.left, rect.bottom - 1, rect.right, rect.bottom, COLOR_BTNHIGHLIGHT);
    }
    if (m_dwStyle & CBRS_BORDER_LEFT) {
        line(rect.left, rect.top, rect.left + 1, rect.bottom, COLOR_BTNSHADOW);
        line(rect.left + 1, rect.top, rect.left + 2, rect.bottom, COLOR_BTNHIGHLIGHT);
    }
    if (m_dwStyle & CBRS_BORDER_RIGHT) {
        line(rect.right - 2, rect.top, rect.right - 1, rect.bottom, COLOR_BTNSHADOW);
        line(rect.right - 1, rect.top, rect.right, rect.bottom, COLOR_BTNHIGHLIGHT);
    }
    CalcInsideRect(rect, (m_dwStyle & CBRS_ORIENT_HORZ) != 0);
}

BOOL CControlBar::OnEraseBkgnd(CDC* dc)
{
    CRect rect;
    GetClientRect(&rect);
    DrawBorders(dc, rect);
    // Reports the background as erased, so default erasing does not paint over the borders.
    return TRUE;
}

void CControlBar::OnDestroy()
{
    if (m_hToolTips != nullptr) {
        ::DestroyWindow(m_hToolTips);
        // Cleared so that ToolTips() would make a new control instead of using a dead handle.
        m_hToolTips = nullptr;
    }
    m_tools.clear();
    if (m_pDockSite != nullptr) {
        m_pDockSite->RemoveControlBar(this);
        // Cleared after unregistering, so the destructor does not remove the bar a second time.
        m_pDockSite = nullptr;
    }
    CWnd::OnDestroy();
}

LRESULT CControlBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_SIZEPARENT: {
        auto* layout = reinterpret_cast<AFX_SIZEPARENTPARAMS*>(lParam);
        // Tests the bar's own visible bit, not whether it can be seen on screen: a bar in a frame
        // that is still hidden must get its room too.
        if (layout == nullptr || !(GetStyle() & WS_VISIBLE))
            return 0;
        DWORD align = m_dwStyle & CBRS_ALIGN_ANY;
        // A bar with no alignment is treated as a top bar, here and in the last branch below.
        BOOL horz = (align & CBRS_ORIENT_HORZ) != 0 || align == 0;
        CSize size = CalcFixedLayout(layout->bStretch, horz);
        CRect free(layout->rect);
        CRect mine(free);
        // With free space 0..600 and a bar 20 high, the bar gets 580..600 and the next bar sees
        // 0..580. The max and min calls in these branches keep a bar from reaching past the free
        // space when less is left than it wants.
        if (align & CBRS_ALIGN_BOTTOM) {
            mine.top = std::max(free.top, free.bottom - size.cy);
            layout->rect.bottom = mine.top;
        } else if (align & CBRS_ALIGN_LEFT) {
            mine.right = std::min(free.right, free.left + size.cx);
            layout->rect.left = mine.right;
        } else if (align & CBRS_ALIGN_RIGHT) {
            mine.left = std::max(free.left, free.right - size.cx);
            layout->rect.right = mine.left;
        } else {
            mine.bottom = std::min(free.bottom, free.top + size.cy);
            layout->rect.top = mine.bottom;
        }
        layout->sizeTotal.cx += mine.Width();
        layout->sizeTotal.cy += mine.Height();
        // A query wants only the remaining rectangle and the totals, both updated by now; no
        // window may move.
        if (layout->bQuery)
            return 0;
        // `mine` is in the parent's client coordinates, so the screen rectangle is converted
        // before comparing. A bar already in place is left alone, which avoids needless repainting
        // on each layout.
        CRect now;
        GetWindowRect(&now);
        GetParent()->ScreenToClient(&now);
        if (now != mine) {
            MoveWindow(&mine, TRUE);
            Invalidate();
        }
        return 0;
    }
    // Hidden bars skip the work; wParam says whether items without a handler are to be disabled.
    case WM_IDLEUPDATECMDUI:
        if ((GetStyle() & WS_VISIBLE) && m_pDockSite != nullptr)
            OnUpdateCmdUI(m_pDockSite, static_cast<BOOL>(wParam));
        return 0;
    case WM_TIMER:
        if (wParam == kFlyByTimer) {
            POINT cursor{};
            ::GetCursorPos(&cursor);
            CRect rect;
            GetWindowRect(&rect);
            // Polling the cursor catches the mouse leaving even when the bar gets no further mouse
            // message. The timer stops here, not in SetFlyBy(0), so it runs on while the mouse
            // rests between items.
            if (!rect.PtInRect(cursor)) {
                KillTimer(kFlyByTimer);
                SetFlyBy(0);
            }
            return 0;
        }
        break;
    default: break;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
}

// Ignoring repeats matters because this can be called on each mouse move: otherwise the status bar
// would be rewritten every time. The text goes to the top-level frame, even when the bar sits in
// an inner one.
void CControlBar::SetFlyBy(UINT id)
{
    if (!(m_dwStyle & CBRS_FLYBY) || id == m_nFlyBy)
        return;
    m_nFlyBy = id;
    if (id != 0)
        SetTimer(kFlyByTimer, kFlyByCheckMs);
    CFrameWnd* frame = m_pDockSite != nullptr ? m_pDockSite->GetTopLevelFrame() : nullptr;
    if (frame != nullptr && frame->m_hWnd != nullptr)
        frame->SendMessage(WM_SETMESSAGESTRING, id != 0 ? id : AFX_IDS_IDLEMESSAGE);
}

// The base class gets the first chance. A forwarded WM_COMMAND that returns 0 counts as handled,
// hence the comparison.
BOOL CControlBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    // What the bar does not handle itself is the frame's business.
    if (m_pDockSite != nullptr && m_pDockSite->m_hWnd != nullptr)
        return static_cast<BOOL>(m_pDockSite->SendMessage(WM_COMMAND, wParam, lParam) == 0);
    return FALSE;
}

// Null without CBRS_TOOLTIPS, so callers must check. The control classes have to be registered
// before the first window of that class is created, and the bar's own window must exist to own it.
HWND CControlBar::ToolTips()
{
    if (!(m_dwStyle & CBRS_TOOLTIPS))
        return nullptr;
    if (m_hToolTips == nullptr) {
        vl::platform::RegisterCommonControlClasses();
        m_hToolTips = ::CreateWindowEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, m_hWnd,
                                       nullptr, AfxGetInstanceHandle(), nullptr);
    }
    return m_hToolTips;
}

// `rect` is in the bar's client coordinates and is not tracked: when items move, call ClearTools
// and add them again. TTF_SUBCLASS lets the control watch the bar's mouse messages itself. The
// text is asked for on showing, through TTN_NEEDTEXT, which brings `id` back as idFrom.
void CControlBar::AddTool(UINT id, const RECT& rect)
{
    HWND tips = ToolTips();
    if (tips == nullptr)
        return;
    TOOLINFO info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_SUBCLASS;
    info.hwnd = m_hWnd;
    info.uId = id;
    info.rect = rect;
    info.lpszText = LPSTR_TEXTCALLBACK;
    ::SendMessage(tips, TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info));
    m_tools.push_back(id);
}

void CControlBar::ClearTools()
{
    // Window and id together identify a tool, so nothing else needs filling in to delete it.
    if (m_hToolTips != nullptr)
        for (UINT id : m_tools) {
            TOOLINFO info{};
            info.cbSize = sizeof info;
            info.hwnd = m_hWnd;
            info.uId = id;
            ::SendMessage(m_hToolTips, TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
        }
    m_tools.clear();
}

BOOL CControlBar::OnToolTipText(NMHDR* header, LRESULT* result)
{
    auto* tip = reinterpret_cast<TOOLTIPTEXT*>(header);
    // Tools that are windows (the controls of dialog bars) are named by
    // their window; their control id is the command.
    UINT id = static_cast<UINT>(header->idFrom);
    if (tip->uFlags & TTF_IDISHWND)
        id = static_cast<UINT>(::GetDlgCtrlID(reinterpret_cast<HWND>(header->idFrom)));
    CString text = AfxCommandTip(id);
    // strncpy leaves no terminator when it cuts a long tip, so the last byte is set by hand.
    std::strncpy(tip->szText, text, sizeof tip->szText - 1);
    tip->szText[sizeof tip->szText - 1] = '\0';
    // Points into the notification itself, because `text` is gone once this returns.
    tip->lpszText = tip->szText;
    *result = 0;
    return TRUE;
}

// Tip requests are answered here first, even with empty text, so they never reach the frame. Other
// notifications go to the base class and then to the frame, whose answer is passed back and
// counted as handled whatever it is.
BOOL CControlBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header != nullptr && header->code == TTN_NEEDTEXT && (m_dwStyle & CBRS_TOOLTIPS))
        return OnToolTipText(header, result);
    if (CWnd::OnNotify(wParam, lParam, result))
        return TRUE;
    if (m_pDockSite != nullptr && m_pDockSite->m_hWnd != nullptr) {
        *result = m_pDockSite->SendMessage(WM_NOTIFY, wParam, lParam);
        return TRUE;
    }
    return FALSE;
}

// ---- The bars of a frame ------------------------------------------------------------

CControlBar* CFrameWnd::GetControlBar(UINT id) const
{
    // Bars whose window is gone or not yet made have no control id to compare and are skipped. The
    // first match ends the search.
    for (CWnd* wnd : m_listControlBars)
        if (wnd->m_hWnd != nullptr && static_cast<UINT>(wnd->GetDlgCtrlID()) == id)
            return DynamicDowncast<CControlBar>(wnd);
    return nullptr;
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay)
{
    if (bar == nullptr || bar->m_hWnd == nullptr)
        return;
    // Shown without taking the activation from the user's window. The visible bit changed here is
    // what the layout pass tests.
    bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    // Lets a caller switch several bars and pay for one layout.
    if (delay)
        m_bDelayedLayout = TRUE;
    else
        RecalcLayout();
}

void CFrameWnd::GetDockState(CDockState& state) const
{
    state.Clear();
    for (CWnd* wnd : m_listControlBars) {
        if (wnd->m_hWnd == nullptr)
            continue;
        CControlBarInfo info;
        info.m_nBarID = static_cast<UINT>(wnd->GetDlgCtrlID());
        // The bar's own bit again, so bars of a hidden frame are still recorded as shown.
        info.m_bVisible = (wnd->GetStyle() & WS_VISIBLE) != 0;
        state.m_arrBarInfo.push_back(info);
    }
}

// Saved ids with no live bar are ignored, and live bars not in the state stay as they are. One
// layout at the end serves all changes.
void CFrameWnd::SetDockState(const CDockState& state)
{
    for (const CControlBarInfo& info : state.m_arrBarInfo) {
        CControlBar* bar = GetControlBar(info.m_nBarID);
        if (bar != nullptr)
            bar->ShowWindow(info.m_bVisible ? SW_SHOWNA : SW_HIDE);
    }
    RecalcLayout();
}

void CFrameWnd::SaveBarState(LPCSTR section) const
{
    CDockState state;
    GetDockState(state);
    state.SaveState(section);
}

// Call after the bars are created, since they are looked up by id. With nothing saved the state is
// empty and no bar changes.
void CFrameWnd::LoadBarState(LPCSTR section)
{
    CDockState state;
    state.LoadState(section);
    SetDockState(state);
}

CWnd* CFrameWnd::GetMessageBar()
{
    return GetDescendantWindow(static_cast<int>(AFX_IDW_STATUS_BAR), TRUE);
}

void CFrameWnd::SetMessageText(LPCSTR text)
{
    CWnd* bar = GetMessageBar();
    if (bar == nullptr)
        return;
    bar->SetWindowText(text);
    // Paints at once, so the message shows even if the caller now works for a long time without
    // handling messages.
    bar->UpdateWindow();
}

// Unlike the text overload, this records the id, which OnSetMessageString hands back as the
// previous message. Id 0 clears the text.
void CFrameWnd::SetMessageText(UINT id)
{
    if (id == AFX_IDS_IDLEMESSAGE)
        SetMessageText(AfxIdleMessage());
    else {
        CString text;
        GetMessageString(id, text);
        SetMessageText(text);
    }
    m_nIDLastMessage = id;
}

void CFrameWnd::GetMessageString(UINT id, CString& text) const { text = AfxCommandPrompt(id); }

// Literal text in lParam wins over a string id in wParam, and is remembered as id 0. The return
// value is the id shown before, so a sender can restore it later.
LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    UINT last = m_nIDLastMessage;
    if (lParam != 0) {
        SetMessageText(reinterpret_cast<LPCSTR>(lParam));
        m_nIDLastMessage = 0;
    } else {
        SetMessageText(static_cast<UINT>(wParam));
    }
    return static_cast<LRESULT>(last);
}

void CFrameWnd::OnMenuSelect(UINT item, UINT flags, HMENU menu)
{
    // For a popup `item` is a position in the menu, not a command, so it must not be looked up as
    // a string id; it clears the text, as a separator does.
    if (flags == 0xFFFF && menu == nullptr)
        m_nIDTracking = AFX_IDS_IDLEMESSAGE; // the menu closed
    else if (item == 0 || (flags & (MF_SEPARATOR | MF_POPUP)))
        m_nIDTracking = 0;
    else
        m_nIDTracking = item;
    OnSetMessageString(m_nIDTracking, 0);
}

// ---- Saved layouts ------------------------------------------------------------------

void CDockState::SaveState(LPCSTR section) const
{
    CWinApp* app = AfxGetApp();
    if (app == nullptr || section == nullptr)
        return;
    // A value or more a bar: the settings are written once, at the end.
    const vl::platform::DeferredRegistryWrites oneWrite;
    // Section "Main" gives "Main-Summary", "Main-Bar0", "Main-Bar1" and so on. Sections left by an
    // earlier, longer save are not read back, because the count bounds the loop in LoadState.
    CString summary = CString(section) + "-Summary";
    app->WriteProfileInt(summary, "Bars", static_cast<int>(m_arrBarInfo.size()));
    for (size_t i = 0; i < m_arrBarInfo.size(); i++) {
        const CControlBarInfo& info = m_arrBarInfo[i];
        CString bar;
        bar.Format("%s-Bar%u", section, static_cast<unsigned>(i));
        app->WriteProfileInt(bar, "BarID", static_cast<int>(info.m_nBarID));
        app->WriteProfileInt(bar, "Visible", info.m_bVisible ? 1 : 0);
        app->WriteProfileInt(bar, "MRUDockID", static_cast<int>(info.m_uMRUDockID));
        // The key used for the bar count in the summary; here it counts the ids this bar holds.
        app->WriteProfileInt(bar, "Bars", static_cast<int>(info.m_arrBarID.size()));
        for (size_t k = 0; k < info.m_arrBarID.size(); k++) {
            CString entry;
            entry.Format("Bar#%u", static_cast<unsigned>(k));
            app->WriteProfileInt(bar, entry, static_cast<int>(info.m_arrBarID[k]));
        }
    }
}

// Clears first, so each early return leaves an empty state, which SetDockState applies as "change
// nothing".
void CDockState::LoadState(LPCSTR section)
{
    Clear();
    CWinApp* app = AfxGetApp();
    if (app == nullptr || section == nullptr)
        return;
    CString summary = CString(section) + "-Summary";
    UINT count = app->GetProfileInt(summary, "Bars", 0);
    // The count is unsigned, so a stored negative number also lands above the limit.
    if (count > kMaxSavedBars)
        return; // damaged settings: keep the bars as they are
    for (UINT i = 0; i < count; i++) {
        CString bar;
        bar.Format("%s-Bar%u", section, i);
        CControlBarInfo info;
        info.m_nBarID = app->GetProfileInt(bar, "BarID", 0);
        // 0 is the default for a missing entry, so the bar is dropped and the rest still load.
        if (info.m_nBarID == 0)
            continue;
        info.m_bVisible = app->GetProfileInt(bar, "Visible", 1) != 0;
        info.m_uMRUDockID = app->GetProfileInt(bar, "MRUDockID", 0);
        UINT held = app->GetProfileInt(bar, "Bars", 0);
        // Only the list of held ids is given up; the bar itself is kept.
        if (held > kMaxSavedBars)
            held = 0;
        for (UINT k = 0; k < held; k++) {
            CString entry;
            entry.Format("Bar#%u", k);
            info.m_arrBarID.push_back(app->GetProfileInt(bar, entry, 0));
        }
        m_arrBarInfo.push_back(info);
    }
}
