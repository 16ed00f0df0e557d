// Shared pieces of the standard controls and the registration of their classes.
#include "platform/win/controls/ControlUtil.h"

#include "platform/win/CommonControls.h"
#include "platform/win/TextEncoding.h"

#include <algorithm>

namespace vl::platform::controls {

// Small helpers that controls share, followed by the registration of the standard control and
// dialog classes. The painting helpers build on one another: the edges are made of one-pixel
// strips that all end in Fill, and each edge returns the rectangle left for the content. Colour
// requests go to the parent first and fall back to the theme. Registration can be repeated, since
// names already known are skipped.
std::string TypedCharacterText(WPARAM ch)
{
    // Surrogate halves and values above 0x10FFFF are not characters and have no UTF-8 form.
    if (ch <= 0x20 || ch == 0x7F || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF)
        return {};
    return EncodeUtf8(std::u32string(1, static_cast<char32_t>(ch)));
}

void Notify(HWND control, WORD code)
{
    HWND parent = GetParent(control);
    // The message is sent, not posted, so the parent's handler has finished when this returns and
    // may have changed or destroyed the control.
    if (parent != nullptr)
        SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
                    reinterpret_cast<LPARAM>(control));
}

HBRUSH DefaultControlBrush(HDC dc, UINT msg)
{
    bool white = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    SetTextColor(dc, GetSysColor(white ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
    SetBkColor(dc, GetSysColor(white ? COLOR_WINDOW : COLOR_BTNFACE));
    return GetSysColorBrush(white ? COLOR_WINDOW : COLOR_BTNFACE);
}

HBRUSH ControlBrush(HWND control, HDC dc, UINT msg)
{
    // The theme's colours go into the DC before the parent is asked, so a parent that returns only
    // a brush still leaves usable text and background colours.
    HBRUSH fallback = DefaultControlBrush(dc, msg);
    HWND parent = GetParent(control);
    if (parent == nullptr)
        return fallback;
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessage(parent, msg, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    return brush != nullptr ? brush : fallback;
}

HFONT FontOrDefault(HFONT font)
{
    return font != nullptr ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void Fill(HDC dc, const RECT& r, int sysColor)
{
    // Empty and inverted rectangles paint nothing, which lets Frame and Edge pass the strips of
    // very small boxes unchecked.
    if (r.right > r.left && r.bottom > r.top)
        FillRect(dc, &r, GetSysColorBrush(sysColor));
}

void Frame(HDC dc, RECT r, int sysColor)
{
    Fill(dc, RECT{r.left, r.top, r.right, r.top + 1}, sysColor);
    Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, sysColor);
    Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, sysColor);
    Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, sysColor);
}

namespace {

// `colors` holds top-left and bottom-right for the outer ring, then the same pair for the inner
// one. The top and left strips stop a pixel short, so the bottom-right colour owns the two shared
// corners. For 0,0,10,10 the top strip covers x 0 to 8, the right one x 9, and the result is
// 2,2,8,8.
RECT Edge(HDC dc, RECT r, const int (&colors)[4])
{
    for (int pass = 0; pass < 2; ++pass) {
        int tl = colors[pass * 2];
        int br = colors[pass * 2 + 1];
        Fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, tl);
        Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, tl);
        Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
        Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    return r;
}

} // namespace

RECT RaisedEdge(HDC dc, RECT r)
{
    return Edge(dc, r, {COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_BTNSHADOW});
}

RECT SunkenEdge(HDC dc, RECT r)
{
    return Edge(dc, r, {COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT});
}

RECT PressedEdge(HDC dc, RECT r)
{
    // Each ring has one colour on all four sides, so the button looks flat instead of lit from the
    // top left.
    Frame(dc, r, COLOR_3DDKSHADOW);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    Frame(dc, r, COLOR_BTNSHADOW);
    return RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
}

int ScrolledTop(HWND hwnd, int code, int top, int page, int last)
{
    switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= page; break;
    case SB_PAGEDOWN: top += page; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = last; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        // The scroll message carries only 16 bits of position, so the full value is read from the
        // scroll bar. If that fails, `top` stays as it was.
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_TRACKPOS;
        if (GetScrollInfo(hwnd, SB_VERT, &info))
            top = info.nTrackPos;
        break;
    }
    default: break;
    }
    // The upper limit is applied first, so a negative `last` still gives 0. With top 5 and page
    // 10, a page up reaches -5 and is answered as 0.
    return std::max(0, std::min(top, last));
}

} // namespace vl::platform::controls

namespace vl::platform {

void RegisterControlClasses()
{
    using namespace controls;
    struct Entry {
        const char* name;
        WNDPROC proc;
        int extra;
        LPCSTR cursor;
        UINT style;
    };
    const Entry entries[] = {
        {"BUTTON", ButtonProc, static_cast<int>(sizeof(void*)), IDC_ARROW, CS_DBLCLKS},
        {"STATIC", StaticProc, static_cast<int>(sizeof(void*)), IDC_ARROW, CS_DBLCLKS},
        {"EDIT", EditProc, static_cast<int>(sizeof(void*)), IDC_IBEAM, CS_DBLCLKS},
        {"LISTBOX", ListBoxProc, static_cast<int>(sizeof(void*)), IDC_ARROW, CS_DBLCLKS},
        {"COMBOBOX", ComboBoxProc, static_cast<int>(sizeof(void*)), IDC_ARROW, CS_DBLCLKS},
        {"ComboLBox", ListBoxProc, static_cast<int>(sizeof(void*)), IDC_ARROW, CS_DBLCLKS | CS_SAVEBITS},
        {kDialogClassName, DefDlgProc, DLGWINDOWEXTRA, IDC_ARROW, CS_DBLCLKS | CS_SAVEBITS},
    };
    for (const Entry& e : entries) {
        WNDCLASS probe{};
        if (GetClassInfo(nullptr, e.name, &probe))
            continue;
        WNDCLASS wc{};
        wc.style = e.style | CS_GLOBALCLASS;
        wc.lpfnWndProc = e.proc;
        // The dialog class needs DLGWINDOWEXTRA bytes for its DWLP_ slots; the others get one
        // pointer, the slot StateOf reads.
        wc.cbWndExtra = e.extra;
        wc.hCursor = LoadCursor(nullptr, e.cursor);
        wc.lpszClassName = e.name;
        RegisterClass(&wc);
    }
    // Dialog templates may name common controls too, and Create relies on this one call for its
    // classes.
    RegisterCommonControlClasses();
}

} // namespace vl::platform
