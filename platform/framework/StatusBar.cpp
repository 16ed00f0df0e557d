/*
 * Draws a row of text panes and keeps them current through command updates. SetIndicators fills
 * m_panes and measures each string once; LayoutPanes then works out the rectangles from those
 * widths and the present client size whenever they are needed. Painting and GetItemRect both use
 * it, so the area that is invalidated matches the area that is drawn. The setters change m_panes
 * and invalidate, leaving the drawing to OnPaint, while OnUpdateCmdUI presents the panes one by
 * one to the command handlers through a CStatusCmdUI.
 */
#include "platform/framework/StatusBar.h"

#include "platform/framework/Dc.h"
#include "platform/win/gdi/Gdi.h"

#include <algorithm>
#include <cstring>

namespace {

// The command-update object of a status pane: enabling shows the text,
// checking pops the pane out, SetText replaces the text.
class CStatusCmdUI : public CCmdUI {
public:
    // Must be set before any of the methods below runs, since they use it without a check.
    CStatusBar* bar = nullptr;
    void Enable(BOOL on) override
    {
        // Set even when the style stays the same, because it records that Enable was called, not
        // that the pane changed.
        m_bEnableChanged = TRUE;
        UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        UINT updated = on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED);
        if (updated != style)
            bar->SetPaneStyle(static_cast<int>(m_nIndex), updated);
    }
    void SetCheck(int check) override
    {
        UINT style = bar->GetPaneStyle(static_cast<int>(m_nIndex));
        UINT updated = check != 0 ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT);
        if (updated != style)
            bar->SetPaneStyle(static_cast<int>(m_nIndex), updated);
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(const char* text) override
    {
        // Updates come again and again, so unchanged text is not stored anew; that spares a
        // repaint and the flicker with it. A null text compares equal to an empty one.
        if (bar->GetPaneText(static_cast<int>(m_nIndex)) != text)
            bar->SetPaneText(static_cast<int>(m_nIndex), text);
    }
};

// Returns 0 for an id that is not a lock-key indicator, which OnUpdateCmdUI takes as having no
// default state.
int ToggleKeyOf(UINT id)
{
    switch (id) {
    case ID_INDICATOR_CAPS: return VK_CAPITAL;
    case ID_INDICATOR_NUM: return VK_NUMLOCK;
    case ID_INDICATOR_SCRL: return VK_SCROLL;
    default: return 0;
    }
}

} // namespace

CStatusBar::CStatusBar()
{
    m_cxLeftBorder = 2;
    m_cxRightBorder = 2;
    m_cyTopBorder = 2;
    m_cyBottomBorder = 2;
}

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateBar(nullptr, style, parent, id);
}

// A stock font, so nobody has to delete it. Measuring and painting both take it from here; if they
// differed, the pane widths would not fit the text.
HFONT CStatusBar::Font() const
{
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
}

int CStatusBar::TextWidth(const char* text) const
{
    // The screen's context serves for measuring, so this works before the bar has a window, as
    // when SetIndicators is called first.
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, Font());
    SIZE size{0, 0};
    ::GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return size.cx;
}

int CStatusBar::TextHeight() const
{
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(dc, Font());
    TEXTMETRIC tm{};
    ::GetTextMetrics(dc, &tm);
    ::SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    return tm.tmHeight;
}

BOOL CStatusBar::SetIndicators(const UINT* ids, int count)
{
    // Bad arguments are refused before the old panes are cleared, so they leave the bar as it was.
    if (count < 0 || (count > 0 && ids == nullptr))
        return FALSE;
    m_panes.clear();
    BOOL ok = TRUE;
    for (int i = 0; i < count; i++) {
        Pane pane;
        pane.nID = ids[i];
        if (pane.nID != ID_SEPARATOR) {
            // A missing string does not stop the loop: the pane is added with empty text, the
            // indexes still match `ids`, and the result is FALSE.
            if (!pane.strText.LoadString(pane.nID))
                ok = FALSE;
            pane.cxText = TextWidth(pane.strText);
        }
        m_panes.push_back(pane);
    }
    // Just the first pane gets this treatment; a separator further on stays an ordinary framed
    // pane with no text width.
    if (!m_panes.empty() && m_panes[0].nID == ID_SEPARATOR)
        m_panes[0].nStyle = SBPS_NOBORDERS | SBPS_STRETCH;
    if (m_hWnd != nullptr)
        Invalidate();
    return ok;
}

// With duplicate ids, as with several separators, the first one is found.
int CStatusBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_panes.size(); i++)
        if (m_panes[i].nID == id)
            return static_cast<int>(i);
    return -1;
}

UINT CStatusBar::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].nID : 0;
}

// Each pane takes its text width plus 3 pixels on either side, with gaps of 2 between panes. For
// text widths 0 (stretching), 30 and 30, the widths 6, 36, 36 and two gaps use 82; in an inside
// width of 200 the first pane gets the other 118, and the panes lie at 0..124, 126..162 and
// 164..200.
std::vector<CRect> CStatusBar::LayoutPanes() const
{
    CRect inside;
    GetClientRect(&inside);
    CalcInsideRect(inside, TRUE);
    const int frame = kStatusPaneBorder + kStatusPaneMargin;
    int used = 0;
    int stretch = -1;
    for (size_t i = 0; i < m_panes.size(); i++) {
        used += m_panes[i].cxText + 2 * frame + (i > 0 ? kStatusPaneGap : 0);
        // The first stretching pane takes all the spare width; a later one keeps its own width.
        if (stretch < 0 && (m_panes[i].nStyle & SBPS_STRETCH))
            stretch = static_cast<int>(i);
    }
    // When the bar is too narrow nothing shrinks, and the panes on the right run past the edge.
    int extra = std::max(0, inside.Width() - used);
    std::vector<CRect> rects;
    int x = inside.left;
    for (size_t i = 0; i < m_panes.size(); i++) {
        int width = m_panes[i].cxText + 2 * frame + (static_cast<int>(i) == stretch ? extra : 0);
        rects.emplace_back(x, inside.top, x + width, inside.bottom);
        x += width + kStatusPaneGap;
    }
    return rects;
}

void CStatusBar::GetItemRect(int index, LPRECT rect) const
{
    if (index < 0 || index >= GetCount()) {
        ::SetRectEmpty(rect);
        return;
    }
    *rect = LayoutPanes()[static_cast<size_t>(index)];
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const
{
    if (index < 0 || index >= GetCount()) {
        id = 0;
        style = 0;
        width = 0;
        return;
    }
    const Pane& pane = m_panes[static_cast<size_t>(index)];
    id = pane.nID;
    style = pane.nStyle;
    // The text width alone, without the frame and margin that GetItemRect includes.
    width = pane.cxText;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    if (index < 0 || index >= GetCount())
        return;
    Pane& pane = m_panes[static_cast<size_t>(index)];
    pane.nID = id;
    pane.nStyle = style;
    pane.cxText = std::max(0, width);
    // A new width moves the panes after this one and resizes the stretching pane, so the whole bar
    // is repainted.
    if (m_hWnd != nullptr)
        Invalidate();
}

UINT CStatusBar::GetPaneStyle(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].nStyle : 0;
}

void CStatusBar::SetPaneStyle(int index, UINT style)
{
    if (index < 0 || index >= GetCount() || m_panes[static_cast<size_t>(index)].nStyle == style)
        return;
    m_panes[static_cast<size_t>(index)].nStyle = style;
    if (m_hWnd != nullptr) {
        CRect rect;
        GetItemRect(index, &rect);
        InvalidateRect(&rect);
    }
}

CString CStatusBar::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<size_t>(index)].strText : CString();
}

// The pane keeps its width whatever the text's length, so longer text is clipped when drawn. With
// `update` FALSE the text is stored and appears at the next repaint.
BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL update)
{
    if (index < 0 || index >= GetCount())
        return FALSE;
    m_panes[static_cast<size_t>(index)].strText = text != nullptr ? text : "";
    if (update && m_hWnd != nullptr) {
        CRect rect;
        GetItemRect(index, &rect);
        InvalidateRect(&rect);
    }
    return TRUE;
}

CSize CStatusBar::CalcFixedLayout(BOOL stretch, BOOL horz)
{
    CSize size = CControlBar::CalcFixedLayout(stretch, horz);
    // Text height plus the two frame lines and 2 spare pixels: a 13-pixel font adds 17.
    size.cy += TextHeight() + 2 * kStatusPaneBorder + 2;
    // Without stretching, the width is the sum LayoutPanes uses, so no pane is cut off.
    if (!stretch) {
        for (size_t i = 0; i < m_panes.size(); i++)
            size.cx += m_panes[i].cxText + 2 * (kStatusPaneBorder + kStatusPaneMargin) + (i > 0 ? kStatusPaneGap : 0);
    }
    return size;
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL)
{
    CStatusCmdUI state;
    state.bar = this;
    state.m_pOther = this;
    state.m_nIndexMax = static_cast<UINT>(m_panes.size());
    for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; state.m_nIndex++) {
        state.m_nID = m_panes[state.m_nIndex].nID;
        // A separator stands for no command, so its text is left to direct calls such as
        // SetPaneText.
        if (state.m_nID == ID_SEPARATOR)
            continue;
        // Panes keep their state unless a handler says otherwise; the
        // lock keys show their own state by default.
        if (!state.DoUpdate(target, FALSE)) {
            // The low bit of GetKeyState is the toggle state, not whether the key is held down.
            // Disabling a pane hides its text, so the indicator shows while the lock is on.
            int key = ToggleKeyOf(state.m_nID);
            if (key != 0)
                state.Enable((::GetKeyState(key) & 1) != 0);
        }
    }
}

LRESULT CStatusBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The bar's window text is the text of its first pane.
    switch (msg) {
    case WM_SETTEXT:
        // These text messages are answered here and do not reach the base class, even when there
        // is no pane to hold the text.
        if (m_panes.empty())
            return FALSE;
        return SetPaneText(0, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXTLENGTH: return m_panes.empty() ? 0 : m_panes[0].strText.GetLength();
    case WM_GETTEXT: {
        auto* buffer = reinterpret_cast<char*>(lParam);
        int size = static_cast<int>(wParam);
        if (buffer == nullptr || size <= 0)
            return 0;
        CString text = m_panes.empty() ? CString() : m_panes[0].strText;
        // The size counts the terminator: a buffer of 5 receives "Read" from "Ready" and the
        // result is 4.
        int n = std::min(size - 1, text.GetLength());
        std::memcpy(buffer, text.c_str(), static_cast<size_t>(n));
        buffer[n] = '\0';
        return n;
    }
    default: break;
    }
    return CControlBar::WindowProc(msg, wParam, lParam);
}

void CStatusBar::OnSize(UINT, int, int)
{
    // A new width changes the stretching pane and shifts those after it, so the old picture is of
    // no use.
    Invalidate();
}

void CStatusBar::OnPaint()
{
    CPaintDC dc(this);
    HDC h = dc.GetSafeHdc();
    HGDIOBJ oldFont = ::SelectObject(h, Font());
    ::SetBkMode(h, TRANSPARENT);
    ::SetTextColor(h, ::GetSysColor(COLOR_BTNTEXT));
    std::vector<CRect> rects = LayoutPanes();
    for (size_t i = 0; i < m_panes.size(); i++) {
        const Pane& pane = m_panes[i];
        CRect r = rects[i];
        if (!(pane.nStyle & SBPS_NOBORDERS)) {
            // Sunken: dark above and left; popped out: the other way round.
            bool out = (pane.nStyle & SBPS_POPOUT) != 0;
            HBRUSH dark = ::GetSysColorBrush(COLOR_BTNSHADOW);
            HBRUSH light = ::GetSysColorBrush(COLOR_BTNHIGHLIGHT);
            RECT top{r.left, r.top, r.right, r.top + 1};
            RECT left{r.left, r.top, r.left + 1, r.bottom};
            RECT bottom{r.left, r.bottom - 1, r.right, r.bottom};
            RECT right{r.right - 1, r.top, r.right, r.bottom};
            ::FillRect(h, &top, out ? light : dark);
            ::FillRect(h, &left, out ? light : dark);
            ::FillRect(h, &bottom, out ? dark : light);
            ::FillRect(h, &right, out ? dark : light);
        }
        // Checked after the frame is drawn, so a disabled pane remains visible as an empty box.
        if (pane.nStyle & SBPS_DISABLED)
            continue;
        CRect text = r;
        // Takes off what LayoutPanes added: a pane at 126..162 leaves 129..159 for the text, its
        // 30 measured pixels.
        text.DeflateRect(kStatusPaneBorder + kStatusPaneMargin, kStatusPaneBorder);
        ::DrawText(h, pane.strText, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    ::SelectObject(h, oldFont);
}
