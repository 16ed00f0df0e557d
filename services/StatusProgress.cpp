// The progress text and bar in the first pane of the main status bar.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/framework/ControlWrappers.h"
#include "platform/framework/StatusBar.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Locale.h"
#include "platform/win/Rect.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiDraw.h"
#include "platform/win/gdi/GdiObjects.h"
#include "platform/win/gdi/GdiText.h"
#include "services/ProgressState.h"
#include "services/ProgressWindow.h"

namespace {

// The child id of the bar in the status bar.
constexpr UINT kStatusProgressControlId = 1002;
// The bar begins 5 pixels right of the text and is at most 150 wide.
constexpr int kControlGap = 5;
constexpr int kControlMaxWidth = 150;

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// The font is made once; the width of the last text is kept with it, since
// most updates show the same text again.
struct TextCache {
    // Made on first use and owned by the cache until ForgetProgressFont deletes it.
    HFONT font = nullptr;
    std::string shown;
    // Negative while nothing has been measured.
    int width = -1;
};

TextCache& Cache()
{
    static TextCache cache;
    return cache;
}

HFONT ProgressFont()
{
    TextCache& c = Cache();
    // A failed creation leaves null here, so the next call tries again.
    if (c.font == nullptr)
        c.font = CreateProgressFont();
    return c.font;
}

CStatusBar* StatusBar()
{
    const ProgressState& p = Progress();
    if (p.statusWindow == nullptr || !IsWindow(p.statusWindow))
        return nullptr;
    // Only a window that already has a permanent status bar object is accepted, and it must have a
    // pane to draw in.
    CStatusBar* bar = DynamicDowncast<CStatusBar>(CWnd::FromHandlePermanent(p.statusWindow));
    return bar != nullptr && bar->GetCount() > 0 ? bar : nullptr;
}

// The width of the shown text; the last one is kept, since most updates
// show the same text again and need no drawing context then.
int ShownWidth(HDC dc, const std::string& shown)
{
    if (shown.empty())
        return 0;
    TextCache& c = Cache();
    // A hit returns before the context is touched, which lets DrawStatusProgress pass null when
    // WidthKnown says yes.
    if (c.width >= 0 && c.shown == shown)
        return c.width;
    SIZE size{};
    GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    c.shown = shown;
    c.width = static_cast<int>(size.cx);
    return c.width;
}

// This must mirror the early returns of ShownWidth: true promises that no context is needed.
bool WidthKnown(const std::string& shown)
{
    const TextCache& c = Cache();
    return shown.empty() || (c.width >= 0 && c.shown == shown);
}

// The status bar's drawing context with the progress font, taken only
// when something is measured or drawn.
class StatusDc {
public:
    explicit StatusDc(HWND window) : window_(window) {}
    ~StatusDc()
    {
        // The old font goes back before the release. The progress font itself stays alive in the
        // cache.
        if (dc_ != nullptr) {
            SelectObject(dc_, oldFont_);
            ReleaseDC(window_, dc_);
        }
    }
    StatusDc(const StatusDc&) = delete;
    StatusDc& operator=(const StatusDc&) = delete;
    HDC Get()
    {
        // The context is taken on the first call, and later calls return the same one.
        if (dc_ == nullptr) {
            dc_ = GetDC(window_);
            oldFont_ = SelectObject(dc_, ProgressFont());
        }
        return dc_;
    }

private:
    HWND window_;
    HDC dc_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
};

int PointsToHeight(int points)
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // Adding 36, half of 72, rounds to the nearest pixel: 8 points at 96 dpi is 804 / 72, so 11.
    // The minus sign asks for character height rather than cell height.
    return -((points * dpi + 36) / 72);
}

int UserCountryCode()
{
    char country[16] = "";
    // Without an answer the code is 1, which leads CreateProgressFont to its default face.
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, country, sizeof country) <= 0)
        return 1;
    return std::atoi(country);
}

void DrawLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    // LineTo leaves out the end point, and the callers' coordinates count on that.
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Without a bar control: the text is drawn straight into the pane, the part
// done shown by inverting the first `percent` of the text box.
void DrawWithoutControl(HDC dc, const RECT& pane, const std::string& shown, int width, int relayout,
                        int16_t percent)
{
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // Only a new layout clears the pane and redraws the separator. Otherwise just the text box is
    // painted over, opaquely, which avoids flicker.
    if (relayout) {
        HBRUSH brush = CreateSolidBrush(face);
        FillRect(dc, &pane, brush);
        DeleteObject(brush);
        if (pane.left + width + 3 < pane.right) {
            DrawLine(dc, pane.left + width + 2, pane.top, pane.left + width + 2, pane.bottom,
                     GetSysColor(COLOR_BTNHIGHLIGHT));
            DrawLine(dc, pane.left + width + 3, pane.top, pane.left + width + 3, pane.bottom,
                     GetSysColor(COLOR_BTNSHADOW));
        }
    }
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const RECT box{pane.left + 1, pane.top, pane.left + 1 + width, pane.bottom};
    const int y = box.top + (box.bottom - box.top - static_cast<int>(tm.tmHeight)) / 2;
    // With the box at 1, a width of 80 and 25 percent, the split is at 21. The clamp keeps it
    // inside the box for any percentage.
    const int split = box.left + width * std::clamp<int>(percent, 0, 100) / 100;
    const UINT length = static_cast<UINT>(shown.size());
    const int oldMode = SetBkMode(dc, OPAQUE);
    const RECT done{box.left, box.top, split, box.bottom};
    SetBkColor(dc, kBlack);
    SetTextColor(dc, face);
    // The whole text is drawn from the same origin in both passes and clipped to each part, so a
    // letter across the split changes colour in its middle.
    ExtTextOut(dc, box.left, y, ETO_OPAQUE | ETO_CLIPPED, &done, shown.c_str(), length, nullptr);
    const RECT rest{split + 1, box.top, box.right, box.bottom};
    SetBkColor(dc, face);
    SetTextColor(dc, kBlack);
    // At 100 percent the split reaches the right edge and nothing is left to draw.
    if (rest.left < rest.right)
        ExtTextOut(dc, box.left, y, ETO_OPAQUE | ETO_CLIPPED, &rest, shown.c_str(), length, nullptr);
    SetBkMode(dc, oldMode);
}

} // namespace

void DestroyStatusProgressControl()
{
    ProgressState& p = Progress();
    CProgressCtrl* control = p.statusControl;
    if (control == nullptr)
        return;
    // Cleared first, so that code running during DestroyWindow finds no control.
    p.statusControl = nullptr;
    if (control->m_hWnd != nullptr)
        control->DestroyWindow();
    delete control;
}

bool StatusProgressBarVisible()
{
    const ProgressState& p = Progress();
    return p.statusWindow != nullptr && IsWindow(p.statusWindow) && IsWindowVisible(p.statusWindow);
}

void SetStatusProgressArea(HWND window, const ShortRect& area)
{
    ProgressState& p = Progress();
    // The control is a child of the old status bar and cannot serve another, so this test must
    // come before the new window is stored.
    if (window != p.statusWindow)
        DestroyStatusProgressControl();
    p.statusWindow = window;
    p.statusArea = area;
    // An area from (0, 0) to (200, 20) has the inner area (7, 1) to (196, 19).
    p.statusInner = ShortRect(static_cast<int16_t>(area.left + 7), static_cast<int16_t>(area.top + 1),
                              static_cast<int16_t>(area.right - 4), static_cast<int16_t>(area.bottom - 1));
}

HWND GetStatusProgressWindow() { return Progress().statusWindow; }

HWND GetStatusProgressControl()
{
    const CProgressCtrl* control = Progress().statusControl;
    return control != nullptr ? control->m_hWnd : nullptr;
}

// A nonzero flag only stops new controls from being created; one that exists stays in use.
void SetStatusProgressControlRefused(int32_t flag) { Progress().controlRefused = flag; }

void DrawStatusProgress(const char* text, int relayout, int16_t percent)
{
    CStatusBar* bar = StatusBar();
    if (bar == nullptr)
        return;
    ProgressState& p = Progress();
    CRect pane;
    bar->GetItemRect(0, &pane);
    // A null or empty text gives an empty string without the blanks, and so a width of 0.
    const std::string shown = text != nullptr && text[0] != '\0' ? std::string(" ") + text + " " : std::string();

    StatusDc dc(bar->m_hWnd);
    const int width = WidthKnown(shown) ? ShownWidth(nullptr, shown) : ShownWidth(dc.Get(), shown);
    // In a pane from 0 to 400 with a text 80 wide the bar runs from 85 to 235; if the pane ends at
    // 200, the bar ends there too.
    const RECT controlRect{pane.left + width + kControlGap, pane.top,
                           std::min<int>(pane.left + width + kControlGap + kControlMaxWidth, pane.right), pane.bottom};
    // The control is never moved: on a new layout it is destroyed here and made again below at its
    // new place. Without one it stays put even if the text's width changed.
    if (relayout && p.statusControl != nullptr && !EqualRect(&controlRect, &p.statusControlRect))
        DestroyStatusProgressControl();
    if (width > 0 && p.statusControl == nullptr && !p.controlRefused) {
        auto* control = new CProgressCtrl;
        if (control->Create(WS_CHILD | WS_VISIBLE | WS_BORDER, controlRect, bar, kStatusProgressControlId)) {
            control->SetRange(0, 100);
            p.statusControl = control;
            p.statusControlRect = controlRect;
            // A new bar stands at 0, so SetPos below is called only for another value.
            p.statusPercent = 0;
        } else {
            // The pointer stays null, so this call draws without a control and the next one tries
            // again.
            delete control;
        }
    }
    // An empty text without a control goes on instead, so that the pane's old text is cleared.
    if (p.statusControl == nullptr && width > 0) {
        DrawWithoutControl(dc.Get(), pane, shown, width, relayout, percent);
        return;
    }
    // The pane is only repainted when its text changed.
    if (bar->GetPaneText(0) != shown.c_str())
        bar->SetPaneText(0, shown.c_str(), TRUE);
    // Paints at once, without waiting for the message loop.
    bar->UpdateWindow();
    if (p.statusControl != nullptr && percent != p.statusPercent) {
        p.statusControl->SetPos(percent);
        p.statusPercent = percent;
    }
}

// The percentage is not kept across this call: the bar returns to 0 until the next update.
void RedrawStatusProgress() { DrawStatusProgress(Progress().statusText, 1, 0); }

void DrawStatusProgressFrame(HDC dc)
{
    const ProgressState& p = Progress();
    const RECT area{p.statusArea.left, p.statusArea.top, p.statusArea.right, p.statusArea.bottom};
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &area, face);
    DeleteObject(face);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    // A sunken frame 3 pixels inside the area.
    const RECT f{area.left + 3, area.top + 3, area.right - 3, area.bottom - 3};
    // An area of 6 pixels or less in either direction has no room for the frame.
    if (f.right > f.left && f.bottom > f.top) {
        // The shadow lines stop short of the last column and row, which the white lines below
        // take.
        DrawLine(dc, f.left, f.top, f.right - 1, f.top, shadow);
        DrawLine(dc, f.left, f.top, f.left, f.bottom - 1, shadow);
        DrawLine(dc, f.left, f.bottom - 1, f.right, f.bottom - 1, kWhite);
        DrawLine(dc, f.right - 1, f.top, f.right - 1, f.bottom, kWhite);
        // The separator before the right edge of the inner area.
        const int x = p.statusInner.right;
        // For an area ending at 200, x is 196: the separator takes columns 194 and 195, beside the
        // frame's white edge at 196.
        if (x - 2 > f.left && x < f.right) {
            DrawLine(dc, x - 2, f.top + 1, x - 2, f.bottom - 1, shadow);
            DrawLine(dc, x - 1, f.top + 1, x - 1, f.bottom - 1, kWhite);
        }
    }
    DrawStatusProgress(p.statusText, 0, 0);
}

// The caller owns the font; ProgressFont puts it into the cache.
HFONT CreateProgressFont()
{
    // This system is never the first shell generation, so the status font
    // is not the system's but a fixed small face.
    if (UserCountryCode() == 81)
        return CreateFont(PointsToHeight(9), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, 0, 0, 0, 0,
                          "System");
    return CreateFont(PointsToHeight(8), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0,
                      VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
}

void ForgetProgressFont()
{
    TextCache& c = Cache();
    if (c.font != nullptr)
        DeleteObject(c.font);
    // The width goes too, since it was measured with the deleted font.
    c = TextCache{};
}
