// The BUTTON class: push buttons, check boxes, radio buttons, group boxes and
// owner-drawn buttons. A press captures the mouse and clicks only when it is
// released over the button; Space does the same from the keyboard.
#include "platform/win/controls/ControlUtil.h"

#include <algorithm>

namespace vl::platform::controls {

namespace {

// Implements the button window procedure over a ButtonState kept for each window from WM_NCCREATE
// to WM_NCDESTROY. Mouse and keyboard messages change the state through SetPushed and SetCheck,
// which redraw at once when something really changed, and a completed press ends in Click, which
// updates the automatic types and then notifies the parent. Paint draws every type from the state
// and the window style, both for WM_PAINT and for Redraw. Notifications run the parent's code
// synchronously and may destroy the button, so the state must not be touched after one without
// checking the window.
struct ButtonState {
    UINT check = BST_UNCHECKED;
    bool pushed = false;     // drawn pressed
    bool tracking = false;   // the mouse button went down on it
    bool spaceDown = false;
    bool focus = false;
    HFONT font = nullptr;
};

DWORD TypeOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & BS_TYPEMASK; }

bool IsCheckType(DWORD type)
{
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
           type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

UINT StateBits(const ButtonState& s)
{
    return s.check | (s.pushed ? BST_PUSHED : 0) | (s.focus ? BST_FOCUS : 0);
}

// Hides the API function of the same name within this namespace; calls that measure text use
// ::DrawText. The caller sets the text colour beforehand, and it is replaced here only for a
// disabled button.
void DrawText(HWND hwnd, HDC dc, RECT r, UINT format)
{
    char text[512];
    int n = GetWindowText(hwnd, text, sizeof text);
    if (!IsWindowEnabled(hwnd))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    ::DrawText(dc, text, n, &r, format);
}

void DrawCheckMark(HDC dc, RECT box, UINT check)
{
    if (check == BST_UNCHECKED)
        return;
    int color = check == BST_INDETERMINATE ? COLOR_BTNSHADOW : COLOR_WINDOWTEXT;
    // A tick of three-pixel-thick strokes.
    int x = box.left + 3;
    int y = box.top + 5;
    for (int i = 0; i < 7; ++i) {
        // Three columns go down and four go up: the tops for i = 0 to 6 are y, y+1, y+2, y+1, y,
        // y-1, y-2.
        int top = i < 3 ? y + i : y + 2 - (i - 2);
        Fill(dc, RECT{x + i, top, x + i + 1, top + 3}, color);
    }
}

// Draws the whole button into dc, whether that comes from BeginPaint or GetDC. The action matters
// only to an owner-drawn button, whose parent is told why it has to draw.
void Paint(HWND hwnd, HDC dc, UINT action)
{
    ButtonState* s = StateOf<ButtonState>(hwnd);
    if (s == nullptr)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    DWORD type = TypeOf(hwnd);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    if (type == BS_OWNERDRAW) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemAction = action;
        dis.itemState = (s->pushed ? ODS_SELECTED : 0) | (s->focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = client;
        // The structure lives on the stack and is valid only during this call, so the message has
        // to be sent, not posted.
        SendMessage(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    HBRUSH brush = ControlBrush(hwnd, dc, WM_CTLCOLORBTN);
    HGDIOBJ oldFont = SelectObject(dc, FontOrDefault(s->font));
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        RECT r = client;
        if (type == BS_DEFPUSHBUTTON) {
            Frame(dc, r, COLOR_WINDOWFRAME);
            r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        }
        RECT inner = s->pushed ? PressedEdge(dc, r) : RaisedEdge(dc, r);
        Fill(dc, inner, COLOR_BTNFACE);
        RECT textRect = inner;
        // The caption moves one pixel right and down with the pressed face.
        if (s->pushed)
            OffsetRect(&textRect, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        DrawText(hwnd, dc, textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        if (s->focus) {
            RECT f{inner.left + 2, inner.top + 2, inner.right - 2, inner.bottom - 2};
            DrawFocusRect(dc, &f);
        }
    } else if (type == BS_GROUPBOX) {
        // Only the frame and the caption: the controls inside the box are
        // its siblings and draw themselves.
        SIZE size{0, 16};
        GetTextExtentPoint32(dc, "X", 1, &size);
        int mid = client.top + size.cy / 2;
        RECT frame{client.left, mid, client.right, client.bottom};
        Frame(dc, frame, COLOR_BTNSHADOW);
        // The highlight frame lies one pixel right of and below the shadow frame, which makes the
        // line look engraved.
        Frame(dc, RECT{frame.left + 1, frame.top + 1, frame.right + 1, frame.bottom + 1}, COLOR_BTNHIGHLIGHT);
        char text[256];
        int n = GetWindowText(hwnd, text, sizeof text);
        if (n > 0) {
            RECT t{client.left + 8, client.top, client.right - 8, client.top + size.cy};
            RECT measure = t;
            ::DrawText(dc, text, n, &measure, DT_SINGLELINE | DT_CALCRECT);
            // The frame is drawn first and then wiped behind the caption with the parent's brush;
            // the gap ends with the text or at the caption's right limit, whichever comes first.
            RECT gap{t.left - 2, t.top, std::min(measure.right + 2, t.right), t.bottom};
            FillRect(dc, &gap, brush);
            DrawText(hwnd, dc, t, DT_LEFT | DT_SINGLELINE);
        }
    } else if (IsCheckType(type)) {
        FillRect(dc, &client, brush);
        constexpr int kBox = 13;
        // Centres the box: in a client area 20 high, (20 - 13) / 2 puts its top at 3.
        int top = client.top + (client.bottom - client.top - kBox) / 2;
        bool leftText = (GetWindowLong(hwnd, GWL_STYLE) & BS_LEFTTEXT) != 0;
        int boxLeft = leftText ? client.right - kBox : client.left;
        RECT box{boxLeft, top, boxLeft + kBox, top + kBox};
        int face = s->pushed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW;
        if (IsRadio(type)) {
            // The ring is made of filled ellipses without an outline: shadow, then highlight
            // shifted down and right, then the face over both, so a dark rim remains at the upper
            // left and a light one at the lower right.
            HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            HGDIOBJ oldBrush = SelectObject(dc, GetSysColorBrush(COLOR_BTNSHADOW));
            Ellipse(dc, box.left, box.top, box.right - 1, box.bottom - 1);
            SelectObject(dc, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
            Ellipse(dc, box.left + 1, box.top + 1, box.right, box.bottom);
            SelectObject(dc, GetSysColorBrush(face));
            Ellipse(dc, box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
            if (s->check == BST_CHECKED) {
                SelectObject(dc, GetSysColorBrush(COLOR_WINDOWTEXT));
                Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
            }
            // The first brush and pen go back into the DC, which belongs to the caller.
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
        } else {
            RECT inner = SunkenEdge(dc, box);
            Fill(dc, inner, face);
            DrawCheckMark(dc, inner, s->check);
        }
        RECT t = client;
        if (leftText)
            t.right = box.left - 4;
        else
            t.left = box.right + 4;
        DrawText(hwnd, dc, t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        if (s->focus) {
            char text[256];
            int n = GetWindowText(hwnd, text, sizeof text);
            RECT m = t;
            ::DrawText(dc, text, n, &m, DT_SINGLELINE | DT_CALCRECT);
            int h = m.bottom - m.top;
            // Follows the vertically centred text with a pixel of margin: text 16 high in a client
            // area of 20 gives a top of 1 and a bottom of 19.
            RECT f{t.left - 1, client.top + (client.bottom - client.top - h) / 2 - 1, std::min(m.right + 1, t.right),
                   0};
            f.bottom = f.top + h + 2;
            DrawFocusRect(dc, &f);
        }
    }
    SelectObject(dc, oldFont);
}

// Paints at once rather than invalidating, so a pressed or released look shows even while messages
// keep WM_PAINT waiting.
void Redraw(HWND hwnd, UINT action)
{
    if (!IsWindowVisible(hwnd))
        return;
    HDC dc = GetDC(hwnd);
    if (dc == nullptr)
        return;
    Paint(hwnd, dc, action);
    ReleaseDC(hwnd, dc);
}

// The early return keeps repeated mouse moves and key repeats from redrawing, and an owner-drawn
// button from being asked again for the same look.
void SetPushed(HWND hwnd, ButtonState* s, bool pushed)
{
    if (s->pushed == pushed)
        return;
    s->pushed = pushed;
    Redraw(hwnd, ODA_SELECT);
}

void SetCheck(HWND hwnd, ButtonState* s, UINT check)
{
    DWORD type = TypeOf(hwnd);
    if (!IsCheckType(type))
        return;
    // Values beyond the known states count as checked, and so does the indeterminate state on a
    // type with two states.
    if (check > BST_INDETERMINATE)
        check = BST_CHECKED;
    if (check == BST_INDETERMINATE && type != BS_3STATE && type != BS_AUTO3STATE)
        check = BST_CHECKED;
    if (s->check == check)
        return;
    s->check = check;
    Redraw(hwnd, ODA_DRAWENTIRE);
}

// Unchecks the other automatic radio buttons of the group.
void UncheckGroup(HWND hwnd)
{
    HWND parent = GetParent(hwnd);
    if (parent == nullptr)
        return;
    // The group walk is circular, so coming back to hwnd ends it.
    for (HWND c = GetNextDlgGroupItem(parent, hwnd, FALSE); c != nullptr && c != hwnd;
         c = GetNextDlgGroupItem(parent, c, FALSE)) {
        // Asked first because another window class may use the same low style bits for something
        // else.
        if (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
            if ((GetWindowLong(c, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SendMessage(c, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

// The check state changes before BN_CLICKED is sent, so the parent's handler reads the new one. A
// radio button that is already checked still notifies. The notification is the last step because
// the window may be gone after it.
void Click(HWND hwnd, ButtonState* s)
{
    switch (TypeOf(hwnd)) {
    case BS_AUTOCHECKBOX: SetCheck(hwnd, s, s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    // Runs through unchecked (0), checked (1), indeterminate (2) and back to 0.
    case BS_AUTO3STATE: SetCheck(hwnd, s, (s->check + 1) % 3); break;
    case BS_AUTORADIOBUTTON:
        SetCheck(hwnd, s, BST_CHECKED);
        UncheckGroup(hwnd);
        break;
    default: break;
    }
    Notify(hwnd, BN_CLICKED);
}

bool Inside(HWND hwnd, LPARAM lParam)
{
    RECT r;
    GetClientRect(hwnd, &r);
    // With the mouse captured the pointer may be above or left of the button, so the high word
    // must be read as signed: 0xFFFF is -1, not 65535.
    POINT p{GET_X_LPARAM(lParam), static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(lParam)))};
    return PtInRect(&r, p) != FALSE;
}

} // namespace

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Still null at WM_NCCREATE, which creates the state, and for messages outside its lifetime;
    // those go to DefWindowProc below.
    ButtonState* s = StateOf<ButtonState>(hwnd);
    switch (msg) {
    case WM_NCCREATE:
        CreateState<ButtonState>(hwnd);
        // A group box stands around other controls, usually above them in
        // the z-order: it must not hide them.
        if (TypeOf(hwnd) == BS_GROUPBOX)
            SetWindowLong(hwnd, GWL_EXSTYLE, GetWindowLong(hwnd, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_NCDESTROY:
        DestroyState<ButtonState>(hwnd);
        return DefWindowProc(hwnd, msg, wParam, lParam);
    default: break;
    }
    if (s == nullptr)
        return DefWindowProc(hwnd, msg, wParam, lParam);
    DWORD type = TypeOf(hwnd);
    switch (msg) {
    case WM_GETDLGCODE:
        switch (type) {
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
        }
    case WM_NCHITTEST:
        // Lets the mouse reach the sibling controls beneath the box.
        if (type == BS_GROUPBOX)
            return HTTRANSPARENT;
        break;
    // Paint fills what a type needs, so erasing first would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr)
            Paint(hwnd, dc, ODA_DRAWENTIRE);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_SETFONT:
        // The handle is kept, not copied, so the font must outlive its use here.
        s->font = reinterpret_cast<HFONT>(wParam);
        if (lParam)
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
    case WM_SETTEXT:
    case WM_ENABLE: {
        // Default handling comes first so that the repaint finds the new text or enabled state.
        LRESULT r = DefWindowProc(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_LBUTTONDBLCLK:
        if (type == BS_OWNERDRAW || (GetWindowLong(hwnd, GWL_STYLE) & BS_NOTIFY)) {
            Notify(hwnd, BN_DOUBLECLICKED);
            return 0;
        }
        // Without double-click notifications the second press counts as a normal one, so two quick
        // clicks toggle a check box twice.
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX)
            return 0;
        if (GetFocus() != hwnd)
            SetFocus(hwnd);
        // SetFocus notifies the parent and the window losing the focus, and either may destroy
        // this button and its state.
        if (!IsWindow(hwnd))
            return 0;
        SetCapture(hwnd);
        s->tracking = true;
        SetPushed(hwnd, s, true);
        return 0;
    case WM_MOUSEMOVE:
        // While captured, the button looks pressed only with the pointer over it, so dragging off
        // and back is shown.
        if (s->tracking && GetCapture() == hwnd)
            SetPushed(hwnd, s, Inside(hwnd, lParam));
        return 0;
    case WM_LBUTTONUP:
        if (s->tracking) {
            // Decided before SetPushed clears the flag it depends on.
            bool click = s->pushed && Inside(hwnd, lParam);
            // Cleared before the capture is released, so that the WM_CAPTURECHANGED this causes
            // finds nothing to cancel.
            s->tracking = false;
            SetPushed(hwnd, s, false);
            if (GetCapture() == hwnd)
                ReleaseCapture();
            if (click)
                Click(hwnd, s);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Losing the capture to another window ends the press without a click.
        if (s->tracking) {
            s->tracking = false;
            SetPushed(hwnd, s, false);
        }
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && type != BS_GROUPBOX) {
            s->spaceDown = true;
            SetPushed(hwnd, s, true);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wParam == VK_SPACE && s->spaceDown) {
            s->spaceDown = false;
            // If the pressed state was taken away while Space was down, its release does not
            // click.
            bool click = s->pushed;
            SetPushed(hwnd, s, false);
            if (click)
                Click(hwnd, s);
            return 0;
        }
        break;
    case WM_SETFOCUS:
        s->focus = true;
        Redraw(hwnd, ODA_FOCUS);
        DialogFocusChanged(GetParent(hwnd), hwnd);
        if (GetWindowLong(hwnd, GWL_STYLE) & BS_NOTIFY)
            Notify(hwnd, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focus = false;
        // Space released after the focus has left must not click. A mouse press stays, as it ends
        // with its capture.
        s->spaceDown = false;
        if (s->pushed && !s->tracking)
            s->pushed = false;
        Redraw(hwnd, ODA_FOCUS);
        if (GetWindowLong(hwnd, GWL_STYLE) & BS_NOTIFY)
            Notify(hwnd, BN_KILLFOCUS);
        return 0;
    case BM_GETCHECK: return IsCheckType(type) ? s->check : 0;
    // Neither notifies the parent nor unchecks the rest of a radio group; Click does that.
    case BM_SETCHECK: SetCheck(hwnd, s, static_cast<UINT>(wParam)); return 0;
    case BM_GETSTATE: return StateBits(*s);
    case BM_SETSTATE: SetPushed(hwnd, s, wParam != 0); return 0;
    case BM_SETSTYLE: {
        DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
        // Replaces only the low 16 bits, where the button styles are, so that window styles such
        // as WS_VISIBLE and WS_CHILD survive.
        SetWindowLong(hwnd, GWL_STYLE, (style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFFu));
        if (LOWORD(lParam))
            Redraw(hwnd, ODA_DRAWENTIRE);
        return 0;
    }
    case BM_CLICK:
        // Clicks without a pressed phase, and not at all while the button is disabled.
        if (IsWindowEnabled(hwnd))
            Click(hwnd, s);
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

} // namespace vl::platform::controls
