// The dialog manager's default handling and its keyboard interface: Tab and
// Shift+Tab through the tab stops, arrows within a group, Enter for the
// default button, Escape for IDCANCEL.
#include "platform/win/controls/ControlUtil.h"
#include "platform/win/controls/DialogInternal.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace vl::platform::controls {

namespace {

// Gives dialogs their default message handling and their keyboard navigation. IsDialogMessage sees
// a message before it is dispatched, asks the target through WM_GETDLGCODE which keys it wants,
// and turns the others into focus moves, clicks or WM_COMMAND. DialogDefault answers what the
// dialog procedure left over and keeps the focus target and default id in DialogInfo.
// DialogFocusChanged hands the default look from button to button as the focus moves, and
// DefaultId says which button gets it back.
DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// Looks at the control's own style bits alone, so a hidden or disabled parent does not count here.
bool Usable(HWND hwnd)
{
    DWORD s = StyleOf(hwnd);
    return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// A snapshot of the direct children in window order, which is also the order of Tab and of the
// groups. Grandchildren are not in it.
std::vector<HWND> Children(HWND dialog)
{
    std::vector<HWND> out;
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        out.push_back(c);
    return out;
}

// Asks the control itself instead of comparing class names, so a control of another class can act
// as a push button by its answer.
bool IsPushButton(HWND hwnd)
{
    return (SendMessage(hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// Climbs from a window to the direct child of the dialog that contains it, so a focus inside a
// compound control counts as that control. Gives null when the climb ends without meeting the
// dialog.
HWND ChildHolding(HWND dialog, HWND hwnd)
{
    while (hwnd != nullptr && GetParent(hwnd) != dialog)
        hwnd = GetParent(hwnd);
    return hwnd;
}

void PressDefault(HWND dialog, HWND focus)
{
    int id = 0;
    HWND button = nullptr;
    // A focused push button wins over the default id, so Enter presses the button the user is on.
    if (focus != nullptr && IsPushButton(focus)) {
        button = focus;
        id = GetDlgCtrlID(focus);
    } else {
        id = DefaultId(dialog);
        if (id == 0)
            id = IDOK;
        button = GetDlgItem(dialog, id);
    }
    // A disabled button blocks the command, but a missing one does not: the dialog then still gets
    // the id, with a null control handle.
    if (button != nullptr && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void PressCancel(HWND dialog)
{
    // Works without a Cancel button too: IDCANCEL is sent with a null handle, and only a disabled
    // button stops it.
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    if (cancel != nullptr && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
}

// Tab into a radio group lands on its checked button.
HWND CheckedOfGroup(HWND dialog, HWND target)
{
    if (!(SendMessage(target, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) ||
        SendMessage(target, BM_GETCHECK, 0, 0) == BST_CHECKED)
        return target;
    // Goes round the group until it is back at `target`, which must be usable, because the walk
    // skips unusable controls and would not meet it again.
    for (HWND c = GetNextDlgGroupItem(dialog, target, FALSE); c != nullptr && c != target;
         c = GetNextDlgGroupItem(dialog, c, FALSE))
        if ((SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) && SendMessage(c, BM_GETCHECK, 0, 0) == BST_CHECKED)
            return c;
    return target;
}

// Gives the upper-case letter after the first single '&', or 0 when there is none. "Save && E&xit"
// gives 'X', as the doubled '&' is skipped as a literal one.
char MnemonicOf(HWND hwnd)
{
    char text[256];
    GetWindowText(hwnd, text, sizeof text);
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '&')
            continue;
        if (p[1] == '&') {
            ++p;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
    }
    return 0;
}

bool IsNestedDialog(HWND hwnd)
{
    char cls[32] = {};
    GetClassName(hwnd, cls, sizeof cls);
    return std::string(cls) == kDialogClassName && (StyleOf(hwnd) & WS_CHILD) != 0;
}

// The controls in order, those of a child dialog (the extra template of a
// file dialog) at the child's place.
void CollectControls(HWND dialog, std::vector<HWND>* out)
{
    for (HWND c : Children(dialog)) {
        if (IsNestedDialog(c)) {
            // A hidden or disabled child dialog takes its controls out of the list with it, though
            // their own styles may look usable.
            if (Usable(c))
                CollectControls(c, out);
            continue;
        }
        out->push_back(c);
    }
}

// Alt+letter: the control whose text marks the letter with '&'. A label
// passes the focus on to the control after it; a button is pressed.
bool PressMnemonic(HWND dialog, char key)
{
    key = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    std::vector<HWND> all;
    CollectControls(dialog, &all);
    for (size_t i = 0; i < all.size(); ++i) {
        HWND c = all[i];
        if (!Usable(c) || MnemonicOf(c) != key)
            continue;
        UINT code = static_cast<UINT>(SendMessage(c, WM_GETDLGCODE, 0, 0));
        if (code & DLGC_STATIC) {
            // With SS_NOPREFIX the '&' is plain text. The bit is read that way only when the
            // control does not also call itself a button.
            if ((StyleOf(c) & SS_NOPREFIX) && !(code & DLGC_BUTTON))
                continue;
            for (size_t k = i + 1; k < all.size(); ++k)
                if (Usable(all[k]) && !(SendMessage(all[k], WM_GETDLGCODE, 0, 0) & DLGC_STATIC)) {
                    SetDialogFocus(dialog, all[k]);
                    return true;
                }
            // The label's letter counts as handled even when no usable control follows it.
            return true;
        }
        if (code & DLGC_BUTTON) {
            // A push button is clicked where it stands; check boxes and radio buttons take the
            // focus before the click.
            if (!(code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
                SetDialogFocus(dialog, c);
            SendMessage(c, BM_CLICK, 0, 0);
            return true;
        }
        SetDialogFocus(dialog, c);
        return true;
    }
    return false;
}

// Sends BM_SETSTYLE only when the look really changes, so moving the focus does not restyle every
// button.
void SetDefaultLook(HWND button, bool isDefault)
{
    bool now = (SendMessage(button, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0;
    if (now != isDefault)
        SendMessage(button, BM_SETSTYLE, isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

} // namespace

int DefaultId(HWND dialog)
{
    DialogInfo* info = Find(dialog);
    if (info == nullptr)
        return 0;
    // The search result is kept in defId. DialogFocusChanged later gives BS_DEFPUSHBUTTON to
    // whichever push button has the focus, so a second search could find the wrong one.
    if (info->defId == 0) {
        for (HWND c : Children(dialog))
            if ((StyleOf(c) & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
                (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)) {
                info->defId = GetDlgCtrlID(c);
                break;
            }
    }
    return info->defId;
}

void DialogFocusChanged(HWND dialog, HWND newFocus)
{
    if (dialog == nullptr || Find(dialog) == nullptr)
        return;
    // Read before any look changes, because the first call may still have to find the default
    // button by its style.
    int defId = DefaultId(dialog);
    bool focusIsPush = newFocus != nullptr && GetParent(newFocus) == dialog && IsPushButton(newFocus);
    for (HWND c : Children(dialog)) {
        if (!IsPushButton(c))
            continue;
        // With the focus on a push button, that one alone looks default; otherwise the look goes
        // back to the button with the default id.
        SetDefaultLook(c, focusIsPush ? c == newFocus : GetDlgCtrlID(c) == defId);
    }
}

LRESULT DialogDefault(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    DialogInfo* info = Find(dialog);
    switch (msg) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The dialog is asked first, so its procedure can choose the background; a null answer
        // falls back to the standard brush.
        auto brush = reinterpret_cast<HBRUSH>(
            SendMessage(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        if (brush == nullptr)
            brush = DefaultControlBrush(dc, WM_CTLCOLORDLG);
        RECT r;
        GetClientRect(dialog, &r);
        FillRect(dc, &r, brush);
        return 1;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<LRESULT>(DefaultControlBrush(reinterpret_cast<HDC>(wParam), msg));
    case WM_SETFONT:
        // A font the dialog owns stays in place; the message does not replace it.
        if (info != nullptr && !info->ownsFont)
            info->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(FontOrDefault(info != nullptr ? info->font : nullptr));
    case DM_GETDEFID: {
        int id = DefaultId(dialog);
        // The flag in the high word tells a found id from the plain 0 that means no default
        // button.
        return id != 0 ? MAKELONG(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
        if (info != nullptr) {
            info->defId = static_cast<int>(wParam);
            HWND focus = GetFocus();
            // Repaints the looks at once for the new id. A focus that is not on a direct child
            // counts as none.
            DialogFocusChanged(dialog, focus != nullptr && GetParent(focus) == dialog ? focus : nullptr);
        }
        return TRUE;
    case WM_NEXTDLGCTL: {
        // lParam decides what wParam means: a control's handle when nonzero, else the direction,
        // with nonzero for backwards.
        HWND target = lParam != 0 ? reinterpret_cast<HWND>(wParam)
                                  : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        if (target != nullptr)
            SetDialogFocus(dialog, target);
        return 0;
    }
    case WM_CLOSE:
        // Closing is turned into the Cancel command; the window is not destroyed here.
        PressCancel(dialog);
        return 0;
    case WM_ACTIVATE:
        if (info == nullptr)
            break;
        // On losing activation the focused control is remembered, so that activation can give the
        // focus back to it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus != nullptr && IsChild(dialog, focus))
                info->focusTarget = ChildHolding(dialog, focus);
            return 0;
        }
        [[fallthrough]];
    case WM_SETFOCUS: {
        if (info == nullptr)
            break;
        HWND target = info->focusTarget;
        // The remembered control may have been destroyed, hidden or disabled in the meantime; the
        // first tab stop then stands in.
        if (target == nullptr || !IsWindow(target) || !IsChild(dialog, target) || !Usable(target))
            target = GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (target != nullptr) {
            // SetFocus is used rather than SetDialogFocus, which would select all of an edit's
            // text each time the dialog is activated again.
            SetFocus(target);
            DialogFocusChanged(dialog, target);
        } else if (msg == WM_ACTIVATE) {
            return DefWindowProc(dialog, msg, wParam, lParam);
        }
        return 0;
    }
    case WM_NCDESTROY: {
        // ForgetDialog comes after the default handling, and `info` must not be read once it has
        // run.
        LRESULT r = DefWindowProc(dialog, msg, wParam, lParam);
        ForgetDialog(dialog);
        return r;
    }
    default: break;
    }
    return DefWindowProc(dialog, msg, wParam, lParam);
}

} // namespace vl::platform::controls

using namespace vl::platform::controls;

// Gives the next or previous usable tab stop, wrapping at the ends. A null or foreign control
// gives the first or last stop, and a dialog without stops gives null.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> all = Children(dialog);
    std::vector<HWND> stops;
    for (HWND c : all)
        if ((StyleOf(c) & WS_TABSTOP) && Usable(c))
            stops.push_back(c);
    if (stops.empty())
        return nullptr;
    control = ChildHolding(dialog, control);
    // The position of `control` in the whole list decides the neighbours,
    // so a control without a tab stop still has one before and after it.
    auto at = std::find(all.begin(), all.end(), control);
    if (at == all.end())
        return previous ? stops.back() : stops.front();
    size_t n = all.size();
    size_t index = static_cast<size_t>(at - all.begin());
    for (size_t step = 1; step <= n; ++step) {
        // Adding n keeps the unsigned index from going below zero. With n = 5 and index = 1, going
        // back visits 0, 4, 3, 2 and then 1 itself, so a sole stop is its own neighbour.
        HWND c = all[previous ? (index + n - step) % n : (index + step) % n];
        if ((StyleOf(c) & WS_TABSTOP) && Usable(c))
            return c;
    }
    return control;
}

// Finds the next usable control in the same group, wrapping inside it; the control itself comes
// back when there is no other.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> all = Children(dialog);
    control = ChildHolding(dialog, control);
    auto at = std::find(all.begin(), all.end(), control);
    if (at == all.end())
        return nullptr;
    size_t index = static_cast<size_t>(at - all.begin());
    size_t first = index;
    // A group runs from a WS_GROUP control up to the next one. With the style on children 0 and 3
    // of 5, child 4 gives first = 3, last = 5 and n = 2.
    while (first > 0 && !(StyleOf(all[first]) & WS_GROUP))
        --first;
    size_t last = index + 1;
    while (last < all.size() && !(StyleOf(all[last]) & WS_GROUP))
        ++last;
    size_t n = last - first;
    size_t pos = index - first;
    for (size_t step = 1; step < n; ++step) {
        HWND c = all[first + (previous ? (pos + n - step) % n : (pos + step) % n)];
        if (Usable(c))
            return c;
    }
    return control;
}

// TRUE means the message is finished, either used as a dialog key or already dispatched here, so
// the caller must not dispatch it again.
BOOL IsDialogMessage(HWND dialog, MSG* msg)
{
    if (dialog == nullptr || msg == nullptr || !IsWindow(dialog))
        return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    // Alt+Space is left alone, since it opens the system menu.
    if (msg->message == WM_SYSCHAR && msg->wParam != ' ' && PressMnemonic(dialog, static_cast<char>(msg->wParam)))
        return TRUE;
    if (msg->message == WM_KEYDOWN || msg->message == WM_CHAR) {
        // The message goes along with the question, so a control can claim single keys, as a
        // multi-line edit does with Enter.
        auto code = static_cast<UINT>(
            SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg)));
        bool wantsAll = (code & DLGC_WANTMESSAGE) != 0;
        HWND focus = GetFocus();
        if (msg->message == WM_CHAR) {
            // The characters of the keys handled below are not typed.
            if ((msg->wParam == '\t' && !(code & DLGC_WANTTAB) && !wantsAll) ||
                ((msg->wParam == '\r' || msg->wParam == 27) && !wantsAll))
                return TRUE;
            // Where the focus takes no characters (a button, a check box),
            // a letter alone reaches the control it marks, as Alt+letter.
            if (!(code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) && msg->wParam > ' ' && msg->wParam < 0x7F &&
                PressMnemonic(dialog, static_cast<char>(msg->wParam)))
                return TRUE;
        } else {
            switch (msg->wParam) {
            case VK_TAB:
                if (code & (DLGC_WANTTAB | DLGC_WANTMESSAGE))
                    break;
                if (HWND next = GetNextDlgTabItem(dialog, focus, (GetKeyState(VK_SHIFT) & 0x8000) != 0))
                    SetDialogFocus(dialog, CheckedOfGroup(dialog, next));
                return TRUE;
            case VK_LEFT:
            case VK_RIGHT:
            case VK_UP:
            case VK_DOWN:
                if (code & (DLGC_WANTARROWS | DLGC_WANTMESSAGE))
                    break;
                if (HWND next = GetNextDlgGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP)) {
                    // Getting the same control back means there is nowhere to go, so it is not
                    // clicked again.
                    if (next != ChildHolding(dialog, focus)) {
                        SetDialogFocus(dialog, next);
                        // A radio button reached by an arrow is also clicked, so the choice
                        // follows the focus.
                        if (SendMessage(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
                            SendMessage(next, BM_CLICK, 0, 0);
                    }
                }
                return TRUE;
            case VK_RETURN:
                if (wantsAll)
                    break;
                PressDefault(dialog, focus != nullptr && IsChild(dialog, focus) ? focus : nullptr);
                return TRUE;
            case VK_ESCAPE:
                if (wantsAll)
                    break;
                PressCancel(dialog);
                return TRUE;
            default: break;
            }
        }
    }
    // Reached by messages that no dialog key used, including keys the control claimed for itself.
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}
