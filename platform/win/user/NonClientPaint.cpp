// Drawing of frames, captions, caption buttons, the menu band and scroll-bar
// areas in the plain grey theme.
#include "platform/win/gdi/Gdi.h"
#include "platform/win/NonClientHooks.h"
#include "platform/win/user/NonClient.h"

#include <algorithm>

namespace vl::platform::user {

// Paints the part of a window that lies outside its client area, working inwards from the frame
// through caption, menu band and client edge to the scroll bars. DrawNonClient drives it all:
// FrameOf supplies the thicknesses, LayoutCaption the button boxes, and the helpers below turn
// them into solid rectangles in system colours. Coordinates are relative to the window's own
// top-left corner. Later steps paint over earlier ones, so the order matters: text and buttons go
// over the caption fill, and the hooks for menu bar and scroll bars draw last on a prepared
// background.
HBRUSH SysColorBrush(int index);

namespace {

void Fill(HDC dc, RECT r, int color)
{
    // Empty rectangles are dropped here, so callers can pass the result of their arithmetic
    // without checking it first.
    if (!RectEmpty(r))
        FillRect(dc, &r, SysColorBrush(color));
}

// A two-pixel 3D edge inside `r`: outer and inner colours for the top-left
// and the bottom-right sides. Returns the rectangle inside it.
RECT Edge(HDC dc, RECT r, int outerTL, int outerBR, int innerTL, int innerBR)
{
    // The first pass draws the outer ring, the second the inner ring on the rectangle shrunk by
    // one pixel.
    for (int pass = 0; pass < 2; ++pass) {
        int tl = pass == 0 ? outerTL : innerTL;
        int br = pass == 0 ? outerBR : innerBR;
        // A negative colour index leaves that side of the ring undrawn.
        if (tl >= 0) {
            // The top and left lines stop one pixel short, which leaves the top-right and
            // bottom-left corners to the other colour. For a 10 by 10 rectangle at 0,0 the top
            // line covers x 0 to 8 and the bottom line x 0 to 9.
            Fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, tl);
            Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, tl);
        }
        if (br >= 0) {
            Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, br);
            Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, br);
        }
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        // With both inner colours negative the edge is one pixel wide, and the returned rectangle
        // is inset by one instead of two.
        if (innerTL < 0 && innerBR < 0)
            break;
    }
    return r;
}

RECT RaisedEdge(HDC dc, RECT r)
{
    return Edge(dc, r, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
}

// Shadow shades at the top left and light ones at the bottom right make the inside look lower than
// its surroundings.
RECT SunkenEdge(HDC dc, RECT r)
{
    return Edge(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
}

void Line(HDC dc, int x0, int y0, int x1, int y1)
{
    // Horizontal, vertical or 45-degree lines, end point included.
    int dx = x1 > x0 ? 1 : x1 < x0 ? -1 : 0;
    int dy = y1 > y0 ? 1 : y1 < y0 ? -1 : 0;
    // The loop ends only on meeting the end point exactly, so the two distances must be equal or
    // one of them zero. Both strokes of the close glyph keep to this, spanning 2s each way.
    for (int x = x0, y = y0;; x += dx, y += dy) {
        Fill(dc, RECT{x, y, x + 1, y + 1}, COLOR_BTNTEXT);
        if (x == x1 && y == y1)
            break;
    }
}

enum class Glyph { Close, Maximize, Restore, Minimize, Up, Down, Left, Right };

void DrawButton(HDC dc, RECT box, Glyph glyph, bool pressed)
{
    // A button the window does not have comes with an empty box and is skipped here, so callers
    // need no test of their own.
    if (RectEmpty(box))
        return;
    RECT inner = pressed ? Edge(dc, box, COLOR_3DDKSHADOW, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW, COLOR_3DLIGHT)
                         : Edge(dc, box, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT, COLOR_BTNSHADOW);
    Fill(dc, inner, COLOR_BTNFACE);
    // The glyph of a pressed button moves one pixel right and down along with the reversed edge.
    int shift = pressed ? 1 : 0;
    int w = Width(box);
    int h = Height(box);
    int cx = box.left + w / 2 + shift;
    int cy = box.top + h / 2 + shift;
    // Only the height counts: a box 14 pixels high gives s = 4, so a glyph spans about 4 pixels to
    // each side of the centre.
    int s = (h - 6) / 2;  // half size of the glyph
    switch (glyph) {
    case Glyph::Close:
        // Two passes one pixel apart make each diagonal two pixels wide. With s = 4 and cx = 10
        // the strokes run over x 5 to 13 and then 6 to 14.
        for (int k = 0; k < 2; ++k) {
            Line(dc, cx - s + k - 1, cy - s, cx + s + k - 1, cy + s);
            Line(dc, cx - s + k - 1, cy + s, cx + s + k - 1, cy - s);
        }
        break;
    case Glyph::Maximize: {
        RECT r{cx - s - 1, cy - s - 1, cx + s + 1, cy + s + 1};
        // The top side is two pixels thick and the others one, so the outline resembles a small
        // window with a caption.
        Fill(dc, RECT{r.left, r.top, r.right, r.top + 2}, COLOR_BTNTEXT);
        Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, COLOR_BTNTEXT);
        Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, COLOR_BTNTEXT);
        Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, COLOR_BTNTEXT);
        break;
    }
    case Glyph::Restore:
        for (int k = 0; k < 2; ++k) {
            // The back window is drawn first, two pixels right and up of the front one. With s = 4
            // both outlines are 7 by 7 pixels.
            int o = k == 0 ? 2 : 0;
            RECT r{cx - s + o - 1, cy - s - o + 1, cx + s + o - 2, cy + s - o};
            Fill(dc, RECT{r.left, r.top, r.right, r.top + 2}, COLOR_BTNTEXT);
            Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, COLOR_BTNTEXT);
            Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, COLOR_BTNTEXT);
            Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, COLOR_BTNTEXT);
        }
        break;
    case Glyph::Minimize:
        Fill(dc, RECT{cx - s - 1, cy + s - 1, cx + s - 1, cy + s + 1}, COLOR_BTNTEXT);
        break;
    case Glyph::Up:
    case Glyph::Down:
        // A small triangle, four rows high.
        for (int k = 0; k < 4; ++k) {
            // Row k is 2k + 1 pixels wide, so the rows measure 1, 3, 5 and 7. Up starts with its
            // tip at cy - 2 and grows downwards; Down starts at cy + 1 and grows upwards.
            int row = glyph == Glyph::Up ? cy - 2 + k : cy + 1 - k;
            Fill(dc, RECT{cx - k - 1, row, cx + k, row + 1}, COLOR_BTNTEXT);
        }
        break;
    case Glyph::Left:
    case Glyph::Right:
        for (int k = 0; k < 4; ++k) {
            // The same triangle with the axes exchanged: the tip is the first column and each
            // further one is two pixels taller.
            int col = glyph == Glyph::Left ? cx - 2 + k : cx + 1 - k;
            Fill(dc, RECT{col, cy - k - 1, col + 1, cy + k}, COLOR_BTNTEXT);
        }
        break;
    }
}

// Each font is created on first use and kept in a static, so callers must not delete what they
// get. A failed creation leaves null and is tried again on the next call.
HFONT CaptionFont(bool small)
{
    // The caption face at 8 points (11 pixels at 96 dpi), bold on full captions.
    static HFONT normal = nullptr;
    static HFONT smallFont = nullptr;
    HFONT& f = small ? smallFont : normal;
    if (f == nullptr)
        f = CreateFont(small ? -10 : -11, 0, 0, 0, small ? FW_NORMAL : FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       0, 0, 0, 0, "MS Sans Serif");
    return f;
}

void DrawCaptionText(HDC dc, const Window* w, const CaptionLayout& l, bool active, bool small)
{
    if (w->text.empty())
        return;
    RECT r = l.caption;
    // The text starts after the system box when there is one: a box 18 pixels wide puts it 21
    // pixels in, otherwise it starts at 2.
    r.left += RectEmpty(l.sysBox) ? 2 : Width(l.sysBox) + 3;
    // Every button present pulls the right limit back to two pixels before it, so the leftmost one
    // decides whatever their order.
    for (const RECT* b : {&l.minBox, &l.maxBox, &l.closeBox})
        if (!RectEmpty(*b))
            r.right = std::min<LONG>(r.right, b->left - 2);
    if (RectEmpty(r))
        return;
    // The previous font is selected back before returning, so the shared font does not stay in a
    // context that is about to be released.
    HGDIOBJ oldFont = SelectObject(dc, CaptionFont(small));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    // A title longer than the caption ends in an ellipsis, not in half a letter.
    DrawText(dc, w->text.c_str(), static_cast<int>(w->text.size()), &r,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT | DT_END_ELLIPSIS);
    SelectObject(dc, oldFont);
}

} // namespace

// `pressedHit` is the hit-test code of the caption button to draw as held down; a value matching
// none of the three leaves them all raised.
void DrawNonClient(Window* w, bool active, int pressedHit)
{
    if (w == nullptr || w->desktop || !IsReallyVisible(w))
        return;
    HWND hwnd = w->handle;
    HDC dc = GetWindowDC(hwnd);
    if (dc == nullptr)
        return;
    RECT r{0, 0, Width(w->rect), Height(w->rect)};
    FrameMetrics m = FrameOf(w->style, w->exStyle, HasMenuBar(w));
    int captionColor = active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION;

    if (w->style & WS_MINIMIZE) {
        RECT inner = RaisedEdge(dc, r);
        Fill(dc, inner, captionColor);
        // The title names the window while it is minimised.
        CaptionLayout title;
        // Only the caption is set; the button boxes stay empty, so the title gets the full width.
        title.caption = inner;
        DrawCaptionText(dc, w, title, active, false);
        ReleaseDC(hwnd, dc);
        return;
    }

    // The frame.
    if (w->style & WS_THICKFRAME) {
        RECT inner = RaisedEdge(dc, r);
        int border = active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER;
        // The raised edge used up the first two pixels, and one-pixel rings fill the rest of the
        // border. A border of 4 gets two rings, for i = 2 and 3.
        for (int i = 2; i < m.borderX; ++i) {
            Edge(dc, inner, border, border, -1, -1);
            inner = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
        }
    } else if (m.borderX >= 3) {
        RECT inner = RaisedEdge(dc, r);
        for (int i = 2; i < m.borderX; ++i) {
            Edge(dc, inner, COLOR_BTNFACE, COLOR_BTNFACE, -1, -1);
            inner = RECT{inner.left + 1, inner.top + 1, inner.right - 1, inner.bottom - 1};
        }
    } else if (m.borderX == 1) {
        Edge(dc, r, COLOR_WINDOWFRAME, COLOR_WINDOWFRAME, -1, -1);
    }

    // The caption band and its buttons.
    if (m.caption > 0) {
        CaptionLayout l = LayoutCaption(w);
        Fill(dc, l.caption, captionColor);
        DrawCaptionText(dc, w, l, active, m.smallCaption);
        Fill(dc, RECT{l.caption.left, l.caption.bottom, l.caption.right, l.caption.bottom + 1}, COLOR_BTNFACE);
        DrawButton(dc, l.closeBox, Glyph::Close, pressedHit == HTCLOSE);
        DrawButton(dc, l.maxBox, (w->style & WS_MAXIMIZE) ? Glyph::Restore : Glyph::Maximize, pressedHit == HTMAXBUTTON);
        DrawButton(dc, l.minBox, Glyph::Minimize, pressedHit == HTMINBUTTON);
    }

    // The menu band; the menu code draws the items over it.
    int y = m.borderY + m.caption;
    if (m.menu > 0) {
        RECT band{m.borderX, y, r.right - m.borderX, y + m.menu};
        Fill(dc, band, COLOR_MENU);
        // The hook runs after the fill, so it finds a clean background; without a hook the band
        // stays plain.
        if (vl::platform::GetNonClientHooks().drawMenuBar != nullptr)
            vl::platform::GetNonClientHooks().drawMenuBar(hwnd, dc, band);
    }
    y += m.menu;

    RECT client = w->client;
    if (m.edgeX > 0) {
        // The scroll bars lie to the right of and below the client area, so the edge is widened to
        // enclose them. A client from x 10 to 110 with a 2-pixel edge and a 16-pixel bar gives an
        // edge from 8 to 128.
        RECT edge{client.left - m.edgeX, client.top - m.edgeY, client.right + m.edgeX + m.vscroll,
                  client.bottom + m.edgeY + m.hscroll};
        if (m.edgeX >= 2)
            SunkenEdge(dc, edge);
        else
            Edge(dc, edge, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT, -1, -1);
    }

    // Scroll-bar areas: track and the two arrow boxes.
    if (m.vscroll > 0) {
        RECT bar{client.right, client.top, client.right + m.vscroll, client.bottom};
        Fill(dc, bar, COLOR_SCROLLBAR);
        // The arrow boxes are squares as long as the bar is wide. The hook comes after them and
        // may draw over both track and arrows; it gets 1 for the vertical bar and 0 for the
        // horizontal one.
        DrawButton(dc, RECT{bar.left, bar.top, bar.right, bar.top + m.vscroll}, Glyph::Up, false);
        DrawButton(dc, RECT{bar.left, bar.bottom - m.vscroll, bar.right, bar.bottom}, Glyph::Down, false);
        if (vl::platform::GetNonClientHooks().drawScrollBar != nullptr)
            vl::platform::GetNonClientHooks().drawScrollBar(hwnd, dc, 1, bar);
    }
    if (m.hscroll > 0) {
        RECT bar{client.left, client.bottom, client.right, client.bottom + m.hscroll};
        Fill(dc, bar, COLOR_SCROLLBAR);
        DrawButton(dc, RECT{bar.left, bar.top, bar.left + m.hscroll, bar.bottom}, Glyph::Left, false);
        DrawButton(dc, RECT{bar.right - m.hscroll, bar.top, bar.right, bar.bottom}, Glyph::Right, false);
        if (vl::platform::GetNonClientHooks().drawScrollBar != nullptr)
            vl::platform::GetNonClientHooks().drawScrollBar(hwnd, dc, 0, bar);
    }
    // The corner where both bars meet belongs to neither, so it is filled separately.
    if (m.vscroll > 0 && m.hscroll > 0)
        Fill(dc, RECT{client.right, client.bottom, client.right + m.vscroll, client.bottom + m.hscroll}, COLOR_BTNFACE);
    ReleaseDC(hwnd, dc);
}

} // namespace vl::platform::user
