/*
 * Puts a low caption on a window by taking a strip out of its client area and answering the
 * non-client messages for that strip: sizing, hit tests, presses, double clicks and repainting.
 * SmallCaptionNonClientProc is the centre. A window calls it as its default procedure, or
 * AttachSmallCaption puts SmallCaptionSubclassProc in front of an existing dialog to share the
 * messages out between it and the dialog's own procedure. Hit testing, button tracking and sizing
 * take their geometry from GetSmallCaptionParts. The strip's size and the popup flag live in
 * window properties, which WM_NCCREATE has to set before the caption is measured.
 */
#include "services/SmallCaption.h"

#include <cstdint>

#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Menu.h"
#include "platform/win/Modal.h"
#include "platform/win/Rect.h"
#include "platform/win/System.h"
#include "services/EngineServices.h"
#include "services/SystemEnvironment.h"

namespace {

constexpr LONG_PTR kAnySmallCaption = kSmallCaptionStyle | kSmallCaptionVerticalStyle;
// Commands chosen in the system popup arrive as WM_COMMAND above this.
constexpr WORD kLastApplicationCommand = 0xEFFF;

// Set by every call of the non-client procedure to its last argument.
int g_passToDefault = 0;
// Whether captions show their title; 1 wherever the platform is known.
int g_showText = 1;
// The procedure of the kit's small-caption dialogs that the subclass hands
// the rest to: one for all such dialogs, as all are made alike.
WNDPROC g_dialogProc = nullptr;

LONG_PTR StyleOf(HWND window) { return GetWindowLongPtr(window, GWL_STYLE); }

bool HasSmallCaption(HWND window) { return (StyleOf(window) & kAnySmallCaption) != 0; }

// A property not yet set, or already removed, reads as null and so as size 0, which takes no strip
// from the client area.
int CaptionSizeProperty(HWND window)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(GetProp(window, kSmallCaptionSizeProperty)));
}

// The number itself is stored in place of a handle, so nothing is allocated and removing the
// property leaves nothing to free.
void SetProperty(HWND window, const char* name, int value)
{
    SetProp(window, name, reinterpret_cast<HANDLE>(static_cast<intptr_t>(value)));
}

int FlagProperty(HWND window)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(GetProp(window, kSmallCaptionFlagProperty)));
}

// The frame a caption sits inside, by the window's style.
POINT FrameWidths(LONG_PTR style)
{
    // The first style that matches wins, so a window with both WS_THICKFRAME and WS_BORDER gets
    // the sizing frame's widths and no border on top.
    if ((style & WS_THICKFRAME) != 0)
        return POINT{GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYFRAME)};
    if ((style & DS_MODALFRAME) != 0)
        return POINT{GetSystemMetrics(SM_CXBORDER) + GetSystemMetrics(SM_CXDLGFRAME),
                     GetSystemMetrics(SM_CYBORDER) + GetSystemMetrics(SM_CYDLGFRAME)};
    if ((style & WS_BORDER) != 0)
        return POINT{GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER)};
    return POINT{0, 0};
}

// "Default" of the table: DefWindowProc when the caller passes messages on
// (0 answered), else 1 so that the caller does its own default.
LRESULT Default(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (g_passToDefault == 1) {
        // The result is dropped here; messages whose answer matters to the system, such as
        // WM_NCCREATE and WM_NCCALCSIZE, call DefWindowProc themselves.
        DefWindowProc(window, msg, wParam, lParam);
        return 0;
    }
    return 1;
}

// DefWindowProc with the system box taken away for the call, so that the
// default key handling does not open the system menu of its own.
LRESULT DefaultWithoutSystemMenu(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    const LONG_PTR style = StyleOf(window);
    SetWindowLongPtr(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_SYSMENU));
    DefWindowProc(window, msg, wParam, lParam);
    // The default handling can destroy the window (Alt+F4 closes it). The style is read afresh so
    // that other bits changed during the call survive; only WS_SYSMENU comes from the saved value.
    if (IsWindow(window))
        SetWindowLongPtr(window, GWL_STYLE, (StyleOf(window) & ~static_cast<LONG_PTR>(WS_SYSMENU)) |
                                                (style & static_cast<LONG_PTR>(WS_SYSMENU)));
    return 0;
}

void SetMenuEntry(HMENU menu, UINT command, bool enabled)
{
    EnableMenuItem(menu, command, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
}

// The window's own system menu follows its state, as the system would
// keep it.
void UpdateSystemMenu(HWND window)
{
    // FALSE asks for the window's own copy of the menu, the one whose entries may be changed; TRUE
    // would reset it.
    HMENU menu = GetSystemMenu(window, FALSE);
    if (menu == nullptr)
        return;
    const LONG_PTR style = StyleOf(window);
    const bool minimised = IsIconic(window) != FALSE;
    const bool maximised = IsZoomed(window) != FALSE;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be present. A small-caption
    // window needs the separate test because WM_NCCREATE takes WS_DLGFRAME away from it.
    const bool caption = (style & kAnySmallCaption) != 0 || (style & WS_CAPTION) == WS_CAPTION;
    const bool thick = (style & WS_THICKFRAME) != 0;
    SetMenuEntry(menu, SC_MOVE, !maximised && !minimised && caption);
    SetMenuEntry(menu, SC_SIZE, thick && !minimised && !maximised);
    SetMenuEntry(menu, SC_MINIMIZE, (style & WS_MINIMIZEBOX) != 0);
    SetMenuEntry(menu, SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) != 0 || minimised);
    SetMenuEntry(menu, SC_RESTORE, maximised);
}

// The two-entry popup of the system box, under the box; the choice comes
// back as WM_COMMAND. 0 for a window without a system box.
int ShowSystemPopup(HWND window)
{
    if ((StyleOf(window) & WS_SYSMENU) == 0)
        return 0;
    DrawSmallCaptionSystemBox(window, true);
    UpdateSystemMenu(window);
    HMENU popup = CreatePopupMenu();
    // The entries carry system command numbers, which lie above kLastApplicationCommand; that is
    // how the WM_COMMAND case tells them from a control's command and turns them into
    // WM_SYSCOMMAND.
    AppendMenu(popup, MF_STRING, SC_MOVE, "Move");
    AppendMenu(popup, MF_STRING, SC_CLOSE, "Close");
    // One pixel outside the client origin, on the side where the strip lies, so the popup opens at
    // the inner edge of the caption.
    POINT at = GetSmallCaptionParts(window).vertical ? POINT{-1, 0} : POINT{0, -1};
    ClientToScreen(window, &at);
    // Returns once the popup has closed, with any choice posted as a message, so the menu can be
    // destroyed straight after.
    TrackPopupMenu(popup, TPM_LEFTBUTTON, at.x, at.y, 0, window, nullptr);
    DestroyMenu(popup);
    if (IsWindow(window))
        DrawSmallCaptionSystemBox(window, false);
    return 1;
}

// The box is in screen coordinates and the point in client ones. The caption lies outside the
// client area, so points on it have a negative coordinate; the signed GET_X_LPARAM and
// GET_Y_LPARAM keep that intact.
bool InsideBox(HWND window, const RECT& box, LPARAM clientPoint)
{
    POINT point{GET_X_LPARAM(clientPoint), GET_Y_LPARAM(clientPoint)};
    ClientToScreen(window, &point);
    return PtInRect(&box, point) != FALSE;
}

// Takes one message that is not input, for the waiting loop of a tracked
// button: paints and posted messages go on while the button is held.
bool TakeOtherMessage(MSG* msg)
{
    // The three ranges go round the keyboard and mouse messages. Keys pressed meanwhile stay in
    // the queue until the button is let go.
    return PeekMessage(msg, nullptr, 0, WM_KEYFIRST - 1, PM_REMOVE) ||
           PeekMessage(msg, nullptr, WM_KEYLAST + 1, WM_MOUSEFIRST - 1, PM_REMOVE) ||
           PeekMessage(msg, nullptr, WM_MOUSELAST + 1, 0xFFFFFFFF, PM_REMOVE);
}

// A pressed caption button: drawn pressed while the pointer is on it, chosen
// when released on it. A lost capture ends it as a release outside.
bool TrackCaptionButton(HWND window, int hit)
{
    const SmallCaptionParts parts = GetSmallCaptionParts(window);
    const RECT box = hit == HTMINBUTTON ? parts.minimizeBox : parts.maximizeBox;
    bool pressed = true;
    DrawSmallCaptionButton(window, hit, true);
    // With the capture, moves and the release reach this window even when the pointer has left it.
    SetCapture(window);
    vl::platform::EnterModalLoop(window);
    bool chosen = false;
    for (;;) {
        // A message dispatched below may have destroyed the window or moved the capture elsewhere.
        if (!IsWindow(window) || GetCapture() != window)
            break;
        // A quit signal lets go of the button, choosing nothing.
        if (vl::platform::QuitCancelsModalWindows())
            break;
        MSG msg{};
        if (PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MBUTTONDBLCLK, PM_REMOVE)) {
            const bool inside = InsideBox(window, box, msg.lParam);
            if (msg.message == WM_MOUSEMOVE) {
                // Redraws only when the pointer crosses the edge of the box, not on every move.
                if (inside != pressed) {
                    pressed = inside;
                    DrawSmallCaptionButton(window, hit, pressed);
                }
            } else if (msg.message == WM_LBUTTONUP) {
                // The release point decides, not the last drawn state, as the release may come
                // without a move before it.
                chosen = inside;
                break;
            }
            continue;
        }
        if (TakeOtherMessage(&msg)) {
            if (msg.message == WM_QUIT) {
                // Taking the quit message removed it from the queue, so it is posted again with
                // its exit code for the outer loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            continue;
        }
        // Sleeps until something new arrives, instead of spinning on an empty queue.
        WaitMessage();
    }
    // Each way out of the loop is a break, so this call pairs with EnterModalLoop even when the
    // window is gone.
    vl::platform::LeaveModalLoop(window);
    if (!IsWindow(window))
        return false;
    // Still drawn pressed after a release inside or an early end; after a release outside that
    // followed a move, the button is already drawn raised.
    if (pressed)
        DrawSmallCaptionButton(window, hit, false);
    if (GetCapture() == window)
        ReleaseCapture();
    return chosen;
}

LRESULT ButtonDown(HWND window, WPARAM hit, LPARAM lParam)
{
    if (!HasSmallCaption(window) || IsIconic(window))
        return Default(window, WM_NCLBUTTONDOWN, hit, lParam);
    switch (hit) {
    case HTSYSMENU:
        // The flag makes clicks on the box alternate. The first finds 0, shows the popup and
        // leaves 1; the next finds 1 and only clears it; a third opens the popup again. HitTest
        // also clears it as soon as the pointer is anywhere but on the box.
        if (FlagProperty(window) != 0 || (StyleOf(window) & WS_SYSMENU) == 0) {
            SetProperty(window, kSmallCaptionFlagProperty, 0);
        } else {
            ShowSystemPopup(window);
            if (IsWindow(window))
                SetProperty(window, kSmallCaptionFlagProperty, 1);
        }
        return 0;
    case HTMINBUTTON:
        // The command is sent only after tracking has ended and the capture is released, and only
        // for a release on the box.
        if (TrackCaptionButton(window, HTMINBUTTON))
            SendMessage(window, WM_SYSCOMMAND, SC_MINIMIZE, lParam);
        return 0;
    case HTMAXBUTTON:
        if (TrackCaptionButton(window, HTMAXBUTTON))
            SendMessage(window, WM_SYSCOMMAND, IsZoomed(window) ? SC_RESTORE : SC_MAXIMIZE, lParam);
        return 0;
    default: return Default(window, WM_NCLBUTTONDOWN, hit, lParam);
    }
}

LRESULT HitTest(HWND window, WPARAM wParam, LPARAM lParam)
{
    LRESULT hit = DefWindowProc(window, WM_NCHITTEST, wParam, lParam);
    // The system does not know the strip cut out of the client area and reports HTNOWHERE there.
    // Its other answers, such as the sizing borders, are kept.
    if (hit == HTNOWHERE && HasSmallCaption(window) && !IsIconic(window)) {
        const SmallCaptionParts parts = GetSmallCaptionParts(window);
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PtInRect(&parts.caption, point)) {
            // A box the window lacks is an empty rectangle, which contains no point, so its place
            // falls through to HTCAPTION and can be used to drag the window.
            if (PtInRect(&parts.minimizeBox, point))
                hit = HTMINBUTTON;
            else if (PtInRect(&parts.maximizeBox, point))
                hit = HTMAXBUTTON;
            else if (PtInRect(&parts.systemBox, point))
                hit = HTSYSMENU;
            else
                hit = HTCAPTION;
        }
    }
    if (hit != HTSYSMENU)
        SetProperty(window, kSmallCaptionFlagProperty, 0);
    return hit;
}

void MinimumTrackSize(HWND window, MINMAXINFO* info)
{
    const LONG_PTR style = StyleOf(window);
    if (info == nullptr || (style & kAnySmallCaption) == 0 || (style & WS_THICKFRAME) == 0)
        return;
    const SmallCaptionParts parts = GetSmallCaptionParts(window);
    const bool vertical = parts.vertical;
    auto along = [vertical](const RECT& r) { return vertical ? r.bottom - r.top : r.right - r.left; };
    const int frame = vertical ? GetSystemMetrics(SM_CXFRAME) : GetSystemMetrics(SM_CYFRAME);
    // Room for the boxes plus two caption sizes of free strip. With size 12 and all three boxes,
    // each 11 long, this is 22 + 11 + 24 = 57; across, with a frame of 4, it is 12 + 8 - 1 = 19.
    const int lengthwise = 2 * along(parts.minimizeBox) + along(parts.systemBox) + 2 * parts.size;
    const int across = parts.size + 2 * frame - 1;
    info->ptMinTrackSize.x = vertical ? across : lengthwise;
    info->ptMinTrackSize.y = vertical ? lengthwise : across;
}

// WM_NCCALCSIZE passes a NCCALCSIZE_PARAMS when wParam is nonzero, its first rectangle being the
// one to shrink, and a bare RECT otherwise.
RECT* CalcSizeRect(WPARAM wParam, LPARAM lParam)
{
    if (lParam == 0)
        return nullptr;
    return wParam != 0 ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
}

} // namespace

SmallCaptionParts GetSmallCaptionParts(HWND window)
{
    SmallCaptionParts parts;
    const LONG_PTR style = StyleOf(window);
    if ((style & kAnySmallCaption) == 0)
        return parts;
    // The horizontal bit wins when both are set.
    parts.vertical = (style & kSmallCaptionStyle) == 0;
    const int size = CaptionSizeProperty(window);
    parts.size = size;
    RECT rect{};
    GetWindowRect(window, &rect);
    const POINT frame = FrameWidths(style);
    RECT caption{rect.left + frame.x, rect.top + frame.y, rect.right - frame.x, rect.bottom - frame.y};
    if (parts.vertical)
        caption.right = caption.left + size;
    else
        caption.bottom = caption.top + size;
    parts.caption = caption;
    // One pixel short of the caption size in both directions, which leaves the separator line.
    if ((style & WS_SYSMENU) != 0)
        parts.systemBox = RECT{caption.left, caption.top, caption.left + size - 1, caption.top + size - 1};
    // Button n is the n-th piece of the caption's length from its end.
    auto button = [&](int n) {
        if (parts.vertical) {
            const LONG end = caption.bottom;
            return RECT{caption.left, end - n * size + 1, caption.right - 1, end + (1 - n) * size};
        }
        // With end 200 and size 12, button 1 spans 189 to 200 and button 2 spans 177 to 188. The
        // right edge is exclusive, so column 188 between them stays free for the separator.
        const LONG end = caption.right;
        return RECT{end - n * size + 1, caption.top, end + (1 - n) * size, caption.bottom - 1};
    };
    const bool maximise = (style & WS_MAXIMIZEBOX) != 0;
    if (maximise)
        parts.maximizeBox = button(1);
    // Without a maximise box the minimise box moves up to the end of the caption.
    if ((style & WS_MINIMIZEBOX) != 0)
        parts.minimizeBox = button(maximise ? 2 : 1);
    return parts;
}

LRESULT SmallCaptionNonClientProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, int passToDefault)
{
    // Default reads this, so it has to be set before any case below runs.
    g_passToDefault = passToDefault;
    switch (msg) {
    case WM_NCCREATE: {
        // A system caption of 22 gives 22 / 2 + 1 = 12, the thickness of the strip taken from the
        // client area.
        SetProperty(window, kSmallCaptionSizeProperty, GetSystemMetrics(SM_CYCAPTION) / 2 + 1);
        SetProperty(window, kSmallCaptionFlagProperty, 0);
        g_showText = GetWindowsPlatform() >= 0 ? 1 : (LOWORD(GetVersion()) > 777 ? 1 : 0);
        const LONG_PTR style = StyleOf(window);
        // WS_DLGFRAME together with WS_BORDER would make a full WS_CAPTION, and the system would
        // add its own caption to the small one.
        if ((style & kAnySmallCaption) != 0 && (style & WS_DLGFRAME) != 0)
            SetWindowLongPtr(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_DLGFRAME));
        // Zero from WM_NCCREATE makes window creation fail, so this cannot go through Default,
        // which answers 0 after passing a message on.
        return passToDefault == 1 ? DefWindowProc(window, msg, wParam, lParam) : 1;
    }
    case WM_NCDESTROY:
        RemoveProp(window, kSmallCaptionSizeProperty);
        RemoveProp(window, kSmallCaptionFlagProperty);
        return Default(window, msg, wParam, lParam);
    case WM_GETMINMAXINFO:
        MinimumTrackSize(window, reinterpret_cast<MINMAXINFO*>(lParam));
        return Default(window, msg, wParam, lParam);
    case WM_NCCALCSIZE: {
        // The default goes first and takes off the frame; the strip then comes off what remains.
        // With size 12 a top of 104 becomes 116. This call is made whatever passToDefault says, as
        // the strip needs its result.
        const LRESULT result = DefWindowProc(window, msg, wParam, lParam);
        RECT* rect = CalcSizeRect(wParam, lParam);
        if (rect != nullptr && HasSmallCaption(window) && !IsIconic(window)) {
            const int size = CaptionSizeProperty(window);
            if (GetSmallCaptionParts(window).vertical)
                rect->left += size;
            else
                rect->top += size;
        }
        return result;
    }
    case WM_NCHITTEST: return HitTest(window, wParam, lParam);
    case WM_NCPAINT:
        if (!IsIconic(window)) {
            // The system paints the frame first and the caption goes over it; the other way round
            // the default painting could cover the caption.
            DefWindowProc(window, msg, wParam, lParam);
            DrawSmallCaption(window, true);
        } else if (passToDefault == 1) {
            DefWindowProc(window, msg, wParam, lParam);
        }
        return 0;
    case WM_NCACTIVATE: {
        if (IsIconic(window))
            return passToDefault == 1 ? DefWindowProc(window, msg, wParam, lParam) : 0;
        // A palette's caption keeps the active colours whichever window is
        // active, like the main window it works for.
        const LRESULT result = DefWindowProc(window, msg, wParam, lParam);
        DrawSmallCaption(window, true);
        return result;
    }
    case WM_NCLBUTTONDOWN: return ButtonDown(window, wParam, lParam);
    case WM_NCLBUTTONDBLCLK:
        if (wParam == HTSYSMENU && HasSmallCaption(window) && !IsIconic(window)) {
            // Sent as WM_CLOSE, so the window's own procedure still decides whether it closes.
            SendMessage(window, WM_CLOSE, 0, 0);
            return 0;
        }
        Default(window, msg, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return DefaultWithoutSystemMenu(window, msg, wParam, lParam);
    case WM_SYSCHAR:
        // Alt+Space opens the kit's popup in place of the system menu. The key is used up even
        // when the window has no system box and no popup appears.
        if (wParam == ' ' && HasSmallCaption(window)) {
            ShowSystemPopup(window);
            return 0;
        }
        return DefaultWithoutSystemMenu(window, msg, wParam, lParam);
    case WM_COMMAND:
        if (LOWORD(wParam) > kLastApplicationCommand) {
            POINT at{};
            GetCursorPos(&at);
            // Posted, so the command runs after this message is finished. It carries the pointer
            // position in lParam, as WM_SYSCOMMAND does for mouse choices.
            PostMessage(window, WM_SYSCOMMAND, LOWORD(wParam),
                        MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
            return Default(window, msg, wParam, lParam);
        }
        return Default(window, msg, wParam, lParam);
    default:
        // Messages the caption has no part in keep the default answer (a
        // title's length, a cursor set, an activation), so that a window
        // using this as its default procedure works like any other.
        return passToDefault == 1 ? DefWindowProc(window, msg, wParam, lParam) : 1;
    }
}

int SmallCaptionShowsText() { return g_showText; }

int GetSmallCaptionSize(HWND window) { return CaptionSizeProperty(window) + 1; }

int SetSmallCaptionSize(HWND window, int size)
{
    if (size == 0)
        return 0;
    // Stored one less, to match GetSmallCaptionSize, which adds one: a size of 13 is kept as 12
    // and read back as 13.
    SetProperty(window, kSmallCaptionSizeProperty, size - 1);
    // SWP_FRAMECHANGED makes the system send WM_NCCALCSIZE; without it the client area would keep
    // the old strip. The other flags leave position, size, order and activation alone.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

void SmallCaptionAdjustRect(HWND window, RECT* rect)
{
    if (rect == nullptr)
        return;
    const LONG_PTR style = StyleOf(window);
    const POINT frame = FrameWidths(style);
    // The reverse of the WM_NCCALCSIZE step. A client of 0, 0, 100, 80 with a frame of 4 and a
    // stored size of 12 becomes -4, -16, 104, 84.
    InflateRect(rect, frame.x, frame.y);
    if ((style & kAnySmallCaption) == 0)
        return;
    const int size = CaptionSizeProperty(window);
    if ((style & kSmallCaptionStyle) == 0)
        rect->left -= size;
    else
        rect->top -= size;
}

LRESULT SmallCaptionSubclassProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_GETMINMAXINFO:
    case WM_NCCREATE:
    case WM_NCDESTROY:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        // Both procedures see these messages. The caption acts first and its answer is dropped;
        // the 0 keeps it from running the default as well, and the dialog's procedure gives the
        // result.
        SmallCaptionNonClientProc(window, msg, wParam, lParam, 0);
        return CallWindowProc(g_dialogProc, window, msg, wParam, lParam);
    case WM_NCCALCSIZE:
    case WM_NCPAINT:
    case WM_NCACTIVATE:
    case WM_NCLBUTTONDOWN:
    // The caption answers these alone, default handling included; the dialog's own procedure does
    // not get them.
    case WM_NCLBUTTONDBLCLK: return SmallCaptionNonClientProc(window, msg, wParam, lParam, 1);
    case WM_NCHITTEST: {
        const LRESULT hit = SmallCaptionNonClientProc(window, msg, wParam, lParam, 0);
        // Only hits on the caption are taken; for any other place the dialog's procedure does its
        // own hit test.
        if (hit == HTCAPTION || hit == HTSYSMENU || hit == HTMINBUTTON || hit == HTMAXBUTTON)
            return hit;
        return CallWindowProc(g_dialogProc, window, msg, wParam, lParam);
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: {
        // A palette keeps no keys: they work the main window.
        HWND owner = GetEngineOwnerWindow();
        // Later keys then go straight to the owner; the one already addressed to the palette is
        // handed over by the SendMessage below.
        SetFocus(owner);
        SendMessage(owner, msg, wParam, lParam);
        return 1;
    }
    default: return g_dialogProc != nullptr ? CallWindowProc(g_dialogProc, window, msg, wParam, lParam) : 0;
    }
}

// The order of steps matters: the style bit comes first because WM_NCCREATE handling tests it, and
// the old procedure is saved before it is replaced. Call it once per dialog, since a second call
// would save the subclass procedure as the one to pass messages on to.
void AttachSmallCaption(HWND dialog)
{
    if (dialog == nullptr)
        return;
    SetWindowLongPtr(dialog, GWL_STYLE, StyleOf(dialog) | kSmallCaptionStyle);
    g_dialogProc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(dialog, GWLP_WNDPROC));
    SetWindowLongPtr(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SmallCaptionSubclassProc));
    // The dialog already exists and its real WM_NCCREATE has passed, so the properties are set by
    // a direct call. It must come before the resize, whose WM_NCCALCSIZE reads the stored size.
    SmallCaptionNonClientProc(dialog, WM_NCCREATE, 0, 0, 0);
    RECT rect{};
    GetWindowRect(dialog, &rect);
    // Negative when the small caption is lower than the system's: with a system caption of 22 it
    // is 13 - 22 = -9, so a dialog 200 high becomes 191.
    const int change = GetSmallCaptionSize(dialog) - GetSystemMetrics(SM_CYCAPTION);
    SetWindowPos(dialog, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top + change,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
