// Layout and drawing of menu bars and pop-up menus in the plain grey theme:
// items with their mnemonics underlined, accelerator texts in a column of
// their own, check and radio marks, grey embossed disabled items,
// separators, sub-menu arrows and column breaks.
#include "platform/win/gdi/Gdi.h"
#include "platform/win/user/MenuState.h"
#include "platform/win/user/NonClient.h"

#include <algorithm>

namespace vl::platform::user {

HBRUSH SysColorBrush(int index);

namespace {

constexpr int kBarPad = 7;         // each side of a bar item's text
constexpr int kPopupBorder = 3;    // raised edge and one pixel of face
constexpr int kSeparatorHeight = 9;
constexpr int kCheckWidth = 18;    // left margin holding check marks
constexpr int kArrowWidth = 16;    // right margin holding sub-menu arrows
constexpr int kAccelGap = 16;      // between an item's text and its accelerator
constexpr int kBarBreakGap = 4;    // between columns split by MF_MENUBARBREAK

void Fill(HDC dc, RECT r, int color)
{
    if (r.right > r.left && r.bottom > r.top)
        FillRect(dc, &r, SysColorBrush(color));
}

std::string LeftText(const std::string& text)
{
    size_t tab = text.find('\t');
    return tab == std::string::npos ? text : text.substr(0, tab);
}

std::string AccelText(const std::string& text)
{
    size_t tab = text.find('\t');
    return tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

int TextWidth(HDC dc, const std::string& text)
{
    if (text.empty())
        return 0;
    RECT r{0, 0, 0, 0};
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_CALCRECT);
    return r.right - r.left;
}

int ItemHeight(const MenuItem& it) { return (it.type & MF_SEPARATOR) ? kSeparatorHeight : GetSystemMetrics(SM_CYMENUSIZE); }

// The classic 7 x 7 check mark, row by row (bit 6 is the left column).
constexpr BYTE kCheckRows[7] = {0x01, 0x03, 0x47, 0x6E, 0x7C, 0x38, 0x10};

void DrawCheck(HDC dc, int cx, int cy, int color, bool radio)
{
    if (radio) {
        // A round dot, six pixels across.
        static const int half[6] = {1, 2, 3, 3, 2, 1};
        for (int row = 0; row < 6; ++row)
            Fill(dc, RECT{cx - half[row], cy - 3 + row, cx + half[row], cy - 2 + row}, color);
        return;
    }
    for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 7; ++col)
            if (kCheckRows[row] & (0x40 >> col))
                Fill(dc, RECT{cx - 3 + col, cy - 3 + row, cx - 2 + col, cy - 2 + row}, color);
}

void DrawArrow(HDC dc, int x, int cy, int color)
{
    // A triangle pointing right, seven pixels high.
    for (int k = 0; k < 4; ++k)
        Fill(dc, RECT{x + k, cy - 3 + k, x + k + 1, cy + 4 - k}, color);
}

void DrawLabel(HDC dc, const std::string& text, RECT r, UINT format, int color)
{
    SetTextColor(dc, GetSysColor(color));
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, format | DT_SINGLELINE | DT_VCENTER);
}

// One item: background, mark, texts and arrow; `r` in the coordinates of `dc`.
void DrawItem(HDC dc, const MenuItem& it, RECT r, bool selected, bool bar)
{
    if (it.type & MF_SEPARATOR) {
        Fill(dc, r, COLOR_MENU);
        int y = r.top + (r.bottom - r.top) / 2 - 1;
        Fill(dc, RECT{r.left + 1, y, r.right - 1, y + 1}, COLOR_BTNSHADOW);
        Fill(dc, RECT{r.left + 1, y + 1, r.right - 1, y + 2}, COLOR_BTNHIGHLIGHT);
        return;
    }
    bool grayed = (it.state & MF_GRAYED) != 0;
    Fill(dc, r, selected ? COLOR_HIGHLIGHT : COLOR_MENU);
    HGDIOBJ oldFont = SelectObject(dc, MenuFont((it.state & MF_DEFAULT) != 0));
    SetBkMode(dc, TRANSPARENT);
    std::string left = LeftText(it.text);
    std::string accel = AccelText(it.text);
    int cy = r.top + (r.bottom - r.top) / 2;

    // Embossed grey: a white copy one pixel down and right under a shadow one.
    struct Pass {
        int dx;
        int color;
    };
    Pass passes[2];
    int count = 0;
    if (grayed && !selected) {
        passes[count++] = {1, COLOR_BTNHIGHLIGHT};
        passes[count++] = {0, COLOR_BTNSHADOW};
    } else {
        passes[count++] = {0, grayed ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT};
    }
    for (int p = 0; p < count; ++p) {
        int d = passes[p].dx;
        int color = passes[p].color;
        RECT t = Offset(r, d, d);
        if (bar) {
            DrawLabel(dc, left, t, DT_CENTER, color);
            continue;
        }
        if (it.state & MF_CHECKED)
            DrawCheck(dc, t.left + kCheckWidth / 2, cy + d, color, (it.type & MFT_RADIOCHECK) != 0);
        RECT textRect{t.left + kCheckWidth, t.top, t.right - kArrowWidth, t.bottom};
        DrawLabel(dc, left, textRect, DT_LEFT, color);
        if (!accel.empty()) {
            RECT a{t.left + it.accelX, t.top, t.right, t.bottom};
            DrawLabel(dc, accel, a, DT_LEFT, color);
        }
        if (it.submenu != nullptr)
            DrawArrow(dc, t.right - kArrowWidth + 5, cy + d, color);
    }
    SelectObject(dc, oldFont);
}

} // namespace

HFONT MenuFont(bool bold)
{
    // The menu face at 8 points (11 pixels at 96 dpi); the default item is bold.
    static HFONT normal = nullptr;
    static HFONT heavy = nullptr;
    HFONT& f = bold ? heavy : normal;
    if (f == nullptr)
        f = CreateFont(-11, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                       "MS Sans Serif");
    return f;
}

RECT MenuBarBand(const Window* w)
{
    if (w == nullptr || (w->style & (WS_CHILD | WS_MINIMIZE)) || !HasMenuBar(w))
        return RECT{};
    FrameMetrics m = FrameOf(w->style, w->exStyle, true);
    int top = m.borderY + m.caption;
    return RECT{m.borderX, top, Width(w->rect) - m.borderX, top + m.menu};
}

void LayoutMenuBar(MenuObject* menu, HDC dc, const RECT& band)
{
    HGDIOBJ old = SelectObject(dc, MenuFont());
    int x = band.left;
    size_t rightFrom = menu->items.size();
    for (size_t i = 0; i < menu->items.size(); ++i) {
        MenuItem& it = menu->items[i];
        if ((it.type & MF_RIGHTJUSTIFY) && rightFrom == menu->items.size())
            rightFrom = i;
        int w = (it.type & MF_SEPARATOR) ? 8 : TextWidth(dc, LeftText(it.text)) + 2 * kBarPad;
        it.rect = RECT{x, band.top, x + w, band.bottom};
        x += w;
    }
    // Items from the first right-justified one on keep to the right edge.
    if (rightFrom < menu->items.size()) {
        int shift = band.right - x;
        if (shift > 0)
            for (size_t i = rightFrom; i < menu->items.size(); ++i)
                menu->items[i].rect = Offset(menu->items[i].rect, shift, 0);
    }
    SelectObject(dc, old);
}

void LayoutPopup(MenuObject* menu)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, MenuFont());
    auto& items = menu->items;
    // A column taller than the screen goes on in a new column beside it, so
    // that every item of a long menu (a window list) stays on the screen.
    const int columnBottom = GetSystemMetrics(SM_CYSCREEN) - kPopupBorder;
    int x = kPopupBorder;
    int height = 0;
    size_t start = 0;
    while (start < items.size()) {
        size_t end = start + 1;
        int columnHeight = kPopupBorder + ItemHeight(items[start]);
        while (end < items.size() && !(items[end].type & (MF_MENUBREAK | MF_MENUBARBREAK)) &&
               columnHeight + ItemHeight(items[end]) <= columnBottom) {
            columnHeight += ItemHeight(items[end]);
            ++end;
        }
        if (start > 0 && (items[start].type & MF_MENUBARBREAK))
            x += kBarBreakGap;
        int textW = 0;
        int accelW = 0;
        for (size_t i = start; i < end; ++i) {
            MenuItem& it = items[i];
            if (it.type & MF_SEPARATOR)
                continue;
            SelectObject(dc, MenuFont((it.state & MF_DEFAULT) != 0));
            textW = std::max(textW, TextWidth(dc, LeftText(it.text)));
            accelW = std::max(accelW, TextWidth(dc, AccelText(it.text)));
        }
        int colW = kCheckWidth + textW + (accelW > 0 ? kAccelGap + accelW : 0) + kArrowWidth;
        int y = kPopupBorder;
        for (size_t i = start; i < end; ++i) {
            MenuItem& it = items[i];
            int h = ItemHeight(it);
            it.rect = RECT{x, y, x + colW, y + h};
            it.accelX = kCheckWidth + textW + kAccelGap;
            y += h;
        }
        height = std::max(height, y);
        x += colW;
        start = end;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (items.empty()) {
        x = kPopupBorder + kCheckWidth + kArrowWidth;
        height = kPopupBorder;
    }
    menu->size = SIZE{x + kPopupBorder, height + kPopupBorder};
}

void DrawMenuBarItems(MenuObject* menu, HDC dc, const RECT& band, int selected)
{
    LayoutMenuBar(menu, dc, band);
    HRGN clip = CreateRectRgn(band.left, band.top, band.right, band.bottom);
    SelectClipRgn(dc, clip);
    Fill(dc, band, COLOR_MENU);
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& it = menu->items[i];
        bool hilite = static_cast<int>(i) == selected || (it.state & MF_HILITE);
        DrawItem(dc, it, it.rect, hilite, true);
    }
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
}

void DrawPopupMenu(MenuObject* menu, HDC dc, int selected)
{
    RECT all{0, 0, menu->size.cx, menu->size.cy};
    Fill(dc, all, COLOR_MENU);
    // Raised edge: light and dark outside, highlight and shadow inside.
    RECT r = all;
    const int colors[2][2] = {{COLOR_3DLIGHT, COLOR_3DDKSHADOW}, {COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW}};
    for (const auto& c : colors) {
        Fill(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, c[0]);
        Fill(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, c[0]);
        Fill(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, c[1]);
        Fill(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, c[1]);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
    for (size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& it = menu->items[i];
        if (i > 0 && (it.type & MF_MENUBARBREAK)) {
            // The bar between two columns: an etched vertical line.
            int lx = it.rect.left - kBarBreakGap / 2 - 1;
            Fill(dc, RECT{lx, kPopupBorder, lx + 1, menu->size.cy - kPopupBorder}, COLOR_BTNSHADOW);
            Fill(dc, RECT{lx + 1, kPopupBorder, lx + 2, menu->size.cy - kPopupBorder}, COLOR_BTNHIGHLIGHT);
        }
        DrawItem(dc, it, it.rect, static_cast<int>(i) == selected, false);
    }
}

void RedrawMenuBar(HWND hwnd, int selected)
{
    Window* w = Get(hwnd);
    RECT band = MenuBarBand(w);
    MenuObject* menu = GetMenuObject(GetMenu(hwnd));
    if (menu == nullptr || RectEmpty(band) || !IsReallyVisible(w))
        return;
    HDC dc = GetWindowDC(hwnd);
    if (dc == nullptr)
        return;
    DrawMenuBarItems(menu, dc, band, selected);
    ReleaseDC(hwnd, dc);
}

} // namespace vl::platform::user
