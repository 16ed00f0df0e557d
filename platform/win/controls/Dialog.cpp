// Dialogs: creation from templates, the modal loop, EndDialog and the
// default handling of the dialog class.
#include "platform/win/Display.h"
#include "platform/win/Modal.h"
#include "platform/win/Resources.h"
#include "platform/win/controls/ControlUtil.h"
#include "platform/win/controls/DialogInternal.h"

#include <algorithm>
#include <unordered_map>

namespace vl::platform::controls {

namespace {

// Builds dialogs from templates, runs the modal ones and routes their messages. Each dialog has a
// DialogInfo in one shared map, from its creation until ForgetDialog. A modal call disables the
// owner, creates the window and its controls, sends WM_INITDIALOG and loops until EndDialog marks
// the entry ended; then the owner is enabled again and the window destroyed. Messages go to the
// dialog procedure first and to DialogDefault if it declines. Procedures can destroy their dialog,
// so entries are looked up again after calls that may run them.
std::unordered_map<HWND, DialogInfo>& Infos()
{
    static std::unordered_map<HWND, DialogInfo> infos;
    return infos;
}

// The base unit is fixed at 8 by 16 pixels whatever the dialog's font: 50 units across are 100
// pixels, 14 units down are 28.
int DluToPixelsX(int dlu) { return MulDiv(dlu, 8, 4); }
int DluToPixelsY(int dlu) { return MulDiv(dlu, 16, 8); }

// Messages whose answer is the dialog procedure's return value itself.
bool AnswersDirectly(UINT msg)
{
    switch (msg) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_INITDIALOG:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON: return true;
    default: return false;
    }
}

HWND FirstTabStop(HWND dialog)
{
    // Only direct children are searched, in z-order, which Create makes the same as template
    // order.
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        DWORD style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
        if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED))
            return c;
    }
    return nullptr;
}

HWND Create(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param, bool modal)
{
    RegisterControlClasses();
    DWORD style = t.style;
    bool child = (style & WS_CHILD) != 0;
    // The template gives the size of the client area; AdjustWindowRectEx adds the border and
    // caption around it.
    RECT rect{0, 0, DluToPixelsX(t.cx), DluToPixelsY(t.cy)};
    AdjustWindowRectEx(&rect, style, FALSE, t.exStyle);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    POINT pos{DluToPixelsX(t.x), DluToPixelsY(t.y)};
    if (style & DS_CENTER) {
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        if (owner != nullptr && !child)
            GetWindowRect(owner, &area);
        // Centred on the owner's window, or on the screen without one: a width of 200 in an area
        // from 0 to 800 starts at 300.
        pos = POINT{area.left + (area.right - area.left - width) / 2, area.top + (area.bottom - area.top - height) / 2};
    } else if (!child && owner != nullptr) {
        ClientToScreen(owner, &pos);
    }
    // The lower limit of 0 is applied last, so a dialog larger than the screen keeps its top left
    // corner visible and runs off the right or bottom.
    if (!child) {
        // Kept on the screen.
        pos.x = std::max<LONG>(0, std::min<LONG>(pos.x, GetSystemMetrics(SM_CXSCREEN) - width));
        pos.y = std::max<LONG>(0, std::min<LONG>(pos.y, GetSystemMetrics(SM_CYSCREEN) - height));
    }
    const char* cls = t.className.empty() ? kDialogClassName : t.className.c_str();
    // Created hidden, so that it appears only after WM_INITDIALOG has prepared it. Messages sent
    // during this call find no dialog procedure stored yet, and DefDlgProc hands them to
    // DialogDefault.
    HWND dialog = CreateWindowEx(t.exStyle, cls, t.caption.c_str(), style & ~WS_VISIBLE, pos.x, pos.y, width, height,
                                 owner, nullptr, instance, nullptr);
    if (dialog == nullptr)
        return nullptr;
    DialogInfo& info = Infos()[dialog];
    info.modal = modal;
    SetWindowLong(dialog, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
    if (t.pointSize != 0) {
        // A negative height asks for the character height in pixels at 96 dpi: 8 points become
        // -11.
        info.font = CreateFont(-MulDiv(t.pointSize, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                               t.faceName.c_str());
        // Marks the font for deletion in ForgetDialog; the stock font used as a fallback is never
        // marked.
        info.ownsFont = info.font != nullptr;
    }
    HFONT font = FontOrDefault(info.font);
    SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (const DialogItemTemplate& item : t.items) {
        // Text given as a resource id is passed on as "#" and the number, such as "#5".
        std::string text = item.text.isId ? "#" + std::to_string(item.text.id) : item.text.name;
        HWND c = CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(), text.c_str(),
                                (item.style | WS_CHILD) & ~WS_POPUP, DluToPixelsX(item.x), DluToPixelsY(item.y),
                                DluToPixelsX(item.cx), DluToPixelsY(item.cy), dialog,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), instance, nullptr);
        if (c == nullptr) {
            // With DS_NOFAILCREATE a control that can't be created is left out; otherwise the
            // whole dialog is given up.
            if (style & DS_NOFAILCREATE)
                continue;
            DestroyWindow(dialog);
            return nullptr;
        }
        // Template order is tab order: each control goes below the ones before it.
        SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND first = FirstTabStop(dialog);
    // Sent once all controls exist. A nonzero answer leaves the focus to this code; zero means the
    // procedure has set it.
    LRESULT setFocus = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
    if (!IsWindow(dialog))
        return nullptr;
    // The procedure may have destroyed the dialog, so its entry is fetched anew.
    DialogInfo* live = Find(dialog);
    if (live == nullptr)
        return nullptr;
    if (setFocus != 0) {
        // The procedure may have disabled or hidden controls while it
        // started: the focus goes to the first tab stop still usable.
        first = FirstTabStop(dialog);
        // Remembered even if the dialog isn't shown yet, because RunModal reads it when it shows
        // the window.
        live->focusTarget = first;
    } else {
        // The dialog procedure placed the focus itself.
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(dialog, focus))
            live->focusTarget = focus;
    }
    if (style & WS_VISIBLE) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        // Showing the window sends messages that can end its life, hence another lookup before the
        // focus is set.
        live = Find(dialog);
        if (live != nullptr && setFocus != 0 && first != nullptr && IsWindow(first))
            SetDialogFocus(dialog, first);
    }
    return dialog;
}

} // namespace

DialogInfo* Find(HWND dialog)
{
    auto it = Infos().find(dialog);
    return it == Infos().end() ? nullptr : &it->second;
}

void SetDialogFocus(HWND dialog, HWND control)
{
    if (control == nullptr)
        return;
    // A control that supports selection, such as an edit field, gets all its text selected, so
    // typing replaces it.
    if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessage(control, EM_SETSEL, 0, -1);
    SetFocus(control);
    DialogFocusChanged(dialog, control);
}

INT_PTR RunModal(HWND dialog, HWND owner)
{
    DialogInfo* info = Find(dialog);
    if (info == nullptr)
        return -1;
    // A modal dialog is shown even if its template lacks WS_VISIBLE, unless EndDialog was already
    // called during WM_INITDIALOG.
    if (!info->ended && !IsWindowVisible(dialog)) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        info = Find(dialog);
        if (info != nullptr && info->focusTarget != nullptr && IsWindow(info->focusTarget))
            SetDialogFocus(dialog, info->focusTarget);
    }
    // The end test looks the dialog up each time instead of keeping `info`, which would dangle
    // once the entry is erased.
    RunModalLoop(
        dialog, owner, MSGF_DIALOGBOX,
        [dialog] {
            DialogInfo* i = Find(dialog);
            return i == nullptr || i->ended;
        },
        [dialog](MSG& msg) { return IsDialogMessage(dialog, &msg) != FALSE; });
    info = Find(dialog);
    // A dialog destroyed without EndDialog has no result and answers -1.
    INT_PTR result = (info != nullptr && info->ended) ? info->result : -1;
    return result;
}

INT_PTR DialogBoxFrom(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param)
{
    // The owner may be a control deep inside a window; its top-level window is the one to disable.
    HWND top = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
    bool disabled = false;
    // An owner that was already disabled, for example by another modal dialog, is left alone here
    // and isn't enabled afterwards.
    if (top != nullptr && IsWindowEnabled(top)) {
        // Disabling the owner takes the keyboard focus from it before it is
        // told it is inactive: an owning dialog notes its focused control
        // first, to give it the focus back when it is active again.
        HWND focus = GetFocus();
        if (DialogInfo* held = Find(top); held != nullptr && focus != nullptr && IsChild(top, focus)) {
            // Climbs to the direct child of the owner: focus in the edit field of a combo box is
            // noted as the combo box. IsChild guarantees that the climb reaches `top`.
            while (GetParent(focus) != top)
                focus = GetParent(focus);
            held->focusTarget = focus;
        }
        EnableWindow(top, FALSE);
        disabled = true;
    }
    HWND dialog = Create(instance, t, top, proc, param, true);
    // Set only after Create returns, so an EndDialog during WM_INITDIALOG finds no owner to
    // enable; the code below does it then.
    if (DialogInfo* info = dialog != nullptr ? Find(dialog) : nullptr)
        info->ownerToEnable = disabled ? top : nullptr;
    INT_PTR result = dialog != nullptr ? RunModal(dialog, top) : -1;
    // The owner comes back before the dialog goes, so it is the one activated.
    if (disabled && IsWindow(top))
        EnableWindow(top, TRUE);
    if (dialog != nullptr && IsWindow(dialog))
        DestroyWindow(dialog);
    if (dialog != nullptr)
        PaintUncoveredByModal();
    return result;
}

HWND CreateDialogFrom(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param)
{
    return Create(instance, t, owner, proc, param, false);
}

void ForgetDialog(HWND dialog)
{
    // Windows without an entry are ignored, so a second call does nothing.
    auto it = Infos().find(dialog);
    if (it == Infos().end())
        return;
    if (it->second.ownsFont)
        DeleteObject(it->second.font);
    Infos().erase(it);
}

} // namespace vl::platform::controls

using namespace vl::platform::controls;

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const vl::platform::DialogTemplate* t, HWND owner, DLGPROC proc,
                               LPARAM param)
{
    return t == nullptr ? -1 : DialogBoxFrom(instance, *t, owner, proc, param);
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const vl::platform::DialogTemplate* t, HWND owner, DLGPROC proc,
                               LPARAM param)
{
    return t == nullptr ? nullptr : CreateDialogFrom(instance, *t, owner, proc, param);
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    vl::platform::DialogTemplate t;
    if (!vl::platform::ReadDialogResource(instance, name, &t))
        return -1;
    return DialogBoxFrom(instance, t, owner, proc, param);
}

HWND CreateDialogParam(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param)
{
    vl::platform::DialogTemplate t;
    if (!vl::platform::ReadDialogResource(instance, name, &t))
        return nullptr;
    return CreateDialogFrom(instance, t, owner, proc, param);
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DialogInfo* info = Find(dialog);
    if (info == nullptr)
        return FALSE;
    info->ended = true;
    info->result = result;
    // A modeless dialog only has its result recorded; hiding or destroying it is left to its
    // creator.
    if (info->modal) {
        // Hidden now; destroyed when its loop returns.
        if (info->ownerToEnable != nullptr && IsWindow(info->ownerToEnable))
            EnableWindow(info->ownerToEnable, TRUE);
        // Hidden after the owner is enabled, so that the owner can take over the activation.
        ShowWindow(dialog, SW_HIDE);
    }
    return TRUE;
}

LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto proc = reinterpret_cast<DLGPROC>(GetWindowLong(dialog, DWLP_DLGPROC));
    if (proc != nullptr) {
        // Cleared before each call, so a procedure that sets no result answers 0 and not the value
        // of an earlier message.
        SetWindowLong(dialog, DWLP_MSGRESULT, 0);
        INT_PTR handled = proc(dialog, msg, wParam, lParam);
        // The procedure may have destroyed the window, whose extra slots can then no longer be
        // read.
        if (!IsWindow(dialog))
            return 0;
        // For WM_CTLCOLORBTN the returned value is the brush itself; for WM_COMMAND it only means
        // "handled", and the answer comes from DWLP_MSGRESULT.
        if (handled != 0)
            return AnswersDirectly(msg) ? handled : GetWindowLong(dialog, DWLP_MSGRESULT);
        // Zero is a real answer to messages such as WM_COMPAREITEM, where it means equal. For
        // WM_INITDIALOG and the colour messages it means no answer, and they go on to
        // DialogDefault.
        if (AnswersDirectly(msg) && msg != WM_INITDIALOG && !(msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC))
            return 0;
    }
    return DialogDefault(dialog, msg, wParam, lParam);
}
