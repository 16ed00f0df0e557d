// The STATIC class: text, filled rectangles and frames, the system icons and
// bitmaps. Without SS_NOTIFY it lets the mouse through to what lies below.
#include "platform/win/Resources.h"
#include "platform/win/controls/ControlUtil.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vl::platform::controls {

namespace {

// Paints a label window from its own style bits and handles the few messages that change its look.
// The style picks the branch in Paint, and the window text is the caption or, for icons and
// bitmaps, a resource number such as "#12". The one thing kept per window is the font, in a state
// that lives from WM_NCCREATE to WM_NCDESTROY. StaticProc claims the background erase as done, so
// Paint has to fill whatever background its branch needs. Changes of text, font or enabled state
// only invalidate the window and leave the drawing to the next WM_PAINT.
struct StaticState {
    HFONT font = nullptr;
};

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// The system icons, drawn in the theme: a red disc with a cross (hand), a
// yellow triangle with "!" (exclamation), a blue disc with "i" (asterisk) or
// "?" (question).
void DrawSystemIcon(HDC dc, const RECT& client, int id)
{
    // The icon is 32 by 32 pixels at the top left of the client area and is not scaled to it.
    RECT r{client.left, client.top, client.left + 32, client.top + 32};
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HBRUSH fill = nullptr;
    const char* glyph = nullptr;
    switch (id) {
    case 32513: fill = CreateSolidBrush(RGB(255, 0, 0)); glyph = "X"; break;
    case 32514: fill = CreateSolidBrush(RGB(0, 0, 255)); glyph = "?"; break;
    case 32515: fill = CreateSolidBrush(RGB(255, 255, 0)); glyph = "!"; break;
    case 32516: fill = CreateSolidBrush(RGB(0, 0, 255)); glyph = "i"; break;
    default: fill = CreateSolidBrush(RGB(255, 255, 255)); glyph = ""; break;
    }
    HGDIOBJ oldBrush = SelectObject(dc, fill);
    if (id == 32515) {
        POINT tri[3] = {{r.left + 16, r.top + 1}, {r.left + 31, r.top + 30}, {r.left + 1, r.top + 30}};
        Polygon(dc, tri, 3);
    } else {
        Ellipse(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, id == 32515 ? RGB(0, 0, 0) : RGB(255, 255, 255));
    // The triangle is wide at the bottom, so its glyph is centred between 6 and 32, at 19 instead
    // of 16.
    RECT t{r.left, r.top + (id == 32515 ? 6 : 0), r.right, r.bottom};
    ::DrawText(dc, glyph, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The old brush goes back first, because a brush must not be deleted while it is selected in a
    // dc.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(fill);
}

// Reads the number after "#": "#32515" gives 32515. Empty text or text without "#" gives 0, which
// draws a blank white disc for SS_ICON and nothing for SS_BITMAP.
int ResourceIdOf(HWND hwnd)
{
    char text[16];
    GetWindowText(hwnd, text, sizeof text);
    return text[0] == '#' ? std::atoi(text + 1) : 0;
}

void Paint(HWND hwnd, HDC dc)
{
    StaticState* s = StateOf<StaticState>(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    DWORD style = StyleOf(hwnd);
    DWORD type = style & SS_TYPEMASK;
    // The plain shapes return from here, before ControlBrush is called, and need neither font nor
    // text.
    switch (type) {
    case SS_BLACKRECT: Fill(dc, client, COLOR_WINDOWFRAME); return;
    case SS_GRAYRECT: Fill(dc, client, COLOR_BTNSHADOW); return;
    case SS_WHITERECT: Fill(dc, client, COLOR_WINDOW); return;
    case SS_BLACKFRAME: Frame(dc, client, COLOR_WINDOWFRAME); return;
    case SS_GRAYFRAME: Frame(dc, client, COLOR_BTNSHADOW); return;
    case SS_WHITEFRAME: Frame(dc, client, COLOR_WINDOW); return;
    case SS_ETCHEDHORZ:
        Fill(dc, RECT{client.left, client.top, client.right, client.top + 1}, COLOR_BTNSHADOW);
        Fill(dc, RECT{client.left, client.top + 1, client.right, client.top + 2}, COLOR_BTNHIGHLIGHT);
        return;
    case SS_ETCHEDVERT:
        Fill(dc, RECT{client.left, client.top, client.left + 1, client.bottom}, COLOR_BTNSHADOW);
        Fill(dc, RECT{client.left + 1, client.top, client.left + 2, client.bottom}, COLOR_BTNHIGHLIGHT);
        return;
    case SS_ETCHEDFRAME:
        // Two frames one pixel apart make the groove. The shadow comes second, so it wins where
        // they cross.
        Frame(dc, RECT{client.left + 1, client.top + 1, client.right, client.bottom}, COLOR_BTNHIGHLIGHT);
        Frame(dc, RECT{client.left, client.top, client.right - 1, client.bottom - 1}, COLOR_BTNSHADOW);
        return;
    default: break;
    }
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORSTATIC);
    FillRect(dc, &client, brush);
    if (type == SS_ICON) {
        DrawSystemIcon(dc, client, ResourceIdOf(hwnd));
        return;
    }
    if (type == SS_BITMAP) {
        int id = ResourceIdOf(hwnd);
        DibView dib;
        HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLong(hwnd, GWL_HINSTANCE));
        if (id > 0 && ReadBitmapResource(instance, MAKEINTRESOURCE(id), &dib)) {
            // A header in the long form, then the colours or the masks.
            std::vector<BYTE> head(sizeof(BITMAPINFOHEADER) + (dib.colors.size() + 3) * sizeof(RGBQUAD));
            // The three spare entries leave room for the masks when there are no colours. With 16
            // colours the buffer has 40 + 19 * 4 = 116 bytes.
            std::memcpy(head.data(), &dib.header, sizeof dib.header);
            if (dib.header.biCompression == BI_BITFIELDS)
                std::memcpy(head.data() + sizeof dib.header, dib.masks, sizeof dib.masks);
            else if (!dib.colors.empty())
                std::memcpy(head.data() + sizeof dib.header, dib.colors.data(), dib.colors.size() * sizeof(RGBQUAD));
            const auto* info = reinterpret_cast<const BITMAPINFO*>(head.data());
            // A negative biHeight marks a top-down bitmap. The sizes need its absolute value,
            // while the header keeps the sign that tells the row order.
            StretchDIBits(dc, 0, 0, dib.header.biWidth, std::abs(dib.header.biHeight), 0, 0, dib.header.biWidth,
                          std::abs(dib.header.biHeight), dib.bits, info, DIB_RGB_COLORS, SRCCOPY);
        }
        return;
    }
    if (type == SS_OWNERDRAW) {
        // The struct can live on the stack, since SendMessage returns only after the parent has
        // drawn.
        DRAWITEMSTRUCT dis{ODT_STATIC, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, 0, hwnd, dc, client, 0};
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // Captions longer than 1023 characters are cut here.
    char text[1024];
    int n = GetWindowText(hwnd, text, sizeof text);
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(s != nullptr ? s->font : nullptr));
    UINT format = DT_EXPANDTABS;
    // Left, centred and right text wraps at the client width. The remaining text types stay on one
    // line.
    if (type == SS_CENTER)
        format |= DT_CENTER | DT_WORDBREAK;
    else if (type == SS_RIGHT)
        format |= DT_RIGHT | DT_WORDBREAK;
    else if (type == SS_LEFT)
        format |= DT_WORDBREAK;
    else
        format |= DT_SINGLELINE;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;
    // This comes after ControlBrush, which is handed the dc, so that grey replaces a text colour
    // set there.
    if (!IsWindowEnabled(hwnd))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    ::DrawText(dc, text, n, &client, format);
    SelectObject(dc, oldFont);
}

} // namespace

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_NCCREATE:
        CreateState<StaticState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        DestroyState<StaticState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCHITTEST: return (StyleOf(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr)
            Paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    // The font handle is borrowed: it is stored but not deleted here. A repaint follows only if
    // lParam asks for it.
    case WM_SETFONT:
        if (StaticState* s = StateOf<StaticState>(hwnd))
            s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: {
        StaticState* s = StateOf<StaticState>(hwnd);
        return reinterpret_cast<LRESULT>(s != nullptr ? s->font : nullptr);
    }
    case WM_SETTEXT:
    case WM_ENABLE: {
        // The default handling runs first, so the new text or state is in place before the repaint
        // is requested.
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_LBUTTONDOWN:
        // The style is tested again because a click message can also be sent straight to the
        // window, without a hit test.
        if (StyleOf(hwnd) & SS_NOTIFY)
            Notify(hwnd, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (StyleOf(hwnd) & SS_NOTIFY)
            Notify(hwnd, STN_DBLCLK);
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls
