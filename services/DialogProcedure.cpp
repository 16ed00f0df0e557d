#include "services/DialogProcedure.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/framework/WinApp.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ScrollBars.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogKitTable.h"
#include "services/DialogProcedureParts.h"
#include "services/EngineServices.h"
#include "services/HelpContext.h"
#include "services/PlaceholderHooks.h"
#include "services/ProgressWindow.h"
#include "services/SliderItems.h"
#include "services/SmallCaption.h"
#include "services/SystemEnvironment.h"
#include "services/Units.h"

using kitproc::CurrentRef;
using kitproc::Handled;
using kitproc::kNotHandled;
using kitproc::Result;

namespace {

bool InList(int16_t templateId, std::initializer_list<int16_t> list)
{
    return std::find(list.begin(), list.end(), templateId) != list.end();
}

// Fills the "%s" of a resource text with the given texts in order. Other
// conversions are copied as they stand, so a damaged text reads nothing it
// was not given.
std::string FormatTexts(const char* format, std::initializer_list<const char*> texts)
{
    std::string out;
    auto next = texts.begin();
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && next != texts.end()) {
            out += *next++;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

int16_t MapEditNotification(WORD code)
{
    switch (code) {
    case EN_KILLFOCUS: return kEditLostFocus;
    case EN_SETFOCUS: return kEditGotFocus;
    case EN_CHANGE:
    case EN_UPDATE: return kEditChanged;
    default: return 0;
    }
}

bool InRange(const EditIntegerItem* item, int32_t value)
{
    return value >= item->head.first && value <= item->head.second;
}

// A field its dialog has greyed or hidden takes neither the focus nor typing,
// so a number left in it could never be corrected; while it is so, its owner
// does not go by it.
bool UserCanReach(HWND control)
{
    return control == nullptr ||
           (IsWindowEnabled(control) && (GetWindowLong(control, GWL_STYLE) & WS_VISIBLE) != 0);
}

// OK first checks every edit integer the user can reach, in bind order. The
// first one out of its range gets the focus with its text selected and the
// range message is shown; OK then does nothing more.
bool AllEditIntegersInRange(HWND dialog, DialogRecord* record)
{
    const WindowRef ref = CurrentRef();
    for (DialogItem* item = FirstDialogItem(record); item != nullptr; item = NextDialogItem(record, item)) {
        if (item->kind != kItemEditInteger || !UserCanReach(GetDlgItem(dialog, item->controlId)))
            continue;
        const auto* value = static_cast<const int32_t*>(GetDialogItemValue(ref, item->controlId));
        const auto* edit = reinterpret_cast<const EditIntegerItem*>(item);
        if (value == nullptr || InRange(edit, *value))
            continue;

        // Everything the message needs is taken before the focus moves,
        // since the edit's notifications run callbacks that may bind.
        char minimum[40];
        char maximum[40];
        FormatDialogNumber(minimum, edit->head.first, edit->divisor, edit->word, edit->storageUnit,
                           edit->displayUnit, edit->resolution);
        FormatDialogNumber(maximum, edit->head.second, edit->divisor, edit->word, edit->storageUnit,
                           edit->displayUnit, edit->resolution);
        HWND control = GetDlgItem(dialog, edit->head.controlId);
        SetFocus(control);
        SendMessage(control, EM_SETSEL, 0, 0x7FFF);
        char entered[kEditIntegerTextLength + 1] = "";
        GetWindowText(control, entered, sizeof entered);
        char format[256] = "";
        LoadResourceString(kRangeMessageString, format, sizeof format);
        MessageBox(dialog, FormatTexts(format, {entered, minimum, maximum}).c_str(), GetApplicationName(), MB_OK);
        return false;
    }
    return true;
}

Handled OnCommand(HWND dialog, DialogRecord* record, WPARAM wParam, LPARAM lParam)
{
    const auto id = static_cast<int16_t>(LOWORD(wParam));
    const WORD code = HIWORD(wParam);
    const WindowRef ref = CurrentRef();
    DialogItem* item = FindDialogItem(ref, id);
    if (item == nullptr)
        return kNotHandled;

    // A callback comes last: it may bind (moving the items) or close the
    // record.
    switch (item->kind) {
    case kItemPushButton: {
        const DialogItemProc callback = item->callback.proc;
        if (id == IDOK && !AllEditIntegersInRange(dialog, record))
            return Result(1);
        record->result = id;
        if (callback != nullptr)
            callback();
        break;
    }
    case kItemCheckBox: {
        auto* box = reinterpret_cast<CheckBoxItem*>(item);
        box->State() = box->State() == 0 ? 1 : 0;
        CheckDlgButton(dialog, id, static_cast<UINT>(box->State()));
        if (box->head.callback.proc != nullptr)
            box->head.callback.proc();
        break;
    }
    case kItemRadioGroup: {
        auto* group = reinterpret_cast<RadioGroupItem*>(item);
        CheckRadioButton(dialog, group->firstId, group->lastId, id);
        group->selectedId = id;
        if (group->head.callback.proc != nullptr)
            group->head.callback.proc();
        break;
    }
    case kItemEditText: {
        const auto callback = reinterpret_cast<EditItemProc>(item->callback.proc);
        if (callback != nullptr)
            callback(MapEditNotification(code));
        break;
    }
    case kItemEditInteger: {
        const int16_t mapped = MapEditNotification(code);
        // The kit's own writing of a value is no change by the user: read
        // back, the text shown (rounded to its decimals) would replace the
        // exact value just set.
        if ((mapped != kEditLostFocus && mapped != kEditChanged) ||
            reinterpret_cast<const EditIntegerItem*>(item)->settingText != 0)
            break;
        const auto* value = static_cast<const int32_t*>(GetDialogItemValue(ref, id));
        const auto* edit = reinterpret_cast<const EditIntegerItem*>(FindDialogItem(ref, id));
        const auto callback = edit != nullptr ? reinterpret_cast<EditItemProc>(edit->head.callback.proc) : nullptr;
        if (value != nullptr && InRange(edit, *value) && callback != nullptr)
            callback(mapped);
        break;
    }
    case kItemComboBox: {
        auto* combo = reinterpret_cast<ComboBoxItem*>(item);
        HWND control = reinterpret_cast<HWND>(lParam);
        if (code == CBN_SELCHANGE) {
            combo->selected = static_cast<int16_t>(SendMessage(control, CB_GETCURSEL, 0, 0));
            if (combo->head.callback.proc != nullptr)
                combo->head.callback.proc();
        } else if (code == CBN_CLOSEUP) {
            UpdateWindow(dialog);
            InvalidateRect(control, nullptr, FALSE);
        }
        break;
    }
    default: break;
    }
    return Result(1);
}

// The new position of a scroll bar for a request; false when the request
// leaves the bar alone (a step at its limit, an unknown code).
bool ScrollTarget(const ScrollBarItem* bar, WORD code, int16_t thumb, int16_t* position)
{
    const int current = bar->position;
    switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
        if (current <= bar->minimum)
            return false;
        *position = static_cast<int16_t>(
            std::max<int>(current - (code == SB_LINEUP ? bar->lineStep : bar->pageStep), bar->minimum));
        return true;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
        if (current >= bar->maximum)
            return false;
        *position = static_cast<int16_t>(
            std::min<int>(current + (code == SB_LINEDOWN ? bar->lineStep : bar->pageStep), bar->maximum));
        return true;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: *position = thumb; return true;
    case SB_TOP: *position = bar->maximum; return true;
    case SB_BOTTOM: *position = bar->minimum; return true;
    case SB_ENDSCROLL: *position = bar->position; return true;
    default: return false;
    }
}

Handled OnScroll(HWND dialog, DialogRecord* record, WPARAM wParam, LPARAM lParam)
{
    HWND control = reinterpret_cast<HWND>(lParam);
    DialogItem* item = FirstDialogItem(record);
    while (item != nullptr && (control == nullptr || GetDlgItem(dialog, item->controlId) != control))
        item = NextDialogItem(record, item);
    if (item == nullptr)
        return kNotHandled;
    if (item->kind == kItemSlider) {
        SliderItemScrolled(reinterpret_cast<const SliderItem*>(item), LOWORD(wParam));
        return Result(0);
    }
    if (item->kind != kItemScrollBar)
        return Result(0);

    auto* bar = reinterpret_cast<ScrollBarItem*>(item);
    const WORD code = LOWORD(wParam);
    int16_t position = 0;
    if (!ScrollTarget(bar, code, static_cast<int16_t>(HIWORD(wParam)), &position))
        return Result(0);
    bar->position = position;
    SetScrollPos(control, SB_CTL, position, TRUE);
    const auto callback = reinterpret_cast<ScrollItemProc>(bar->head.callback.proc);
    if (callback != nullptr)
        callback(0, code == SB_THUMBPOSITION || code == SB_ENDSCROLL ? 1 : 0);
    return Result(0);
}

// A floating palette's caption is a tool window's, and the window loses
// the height the caption gives up, so that its client area stays as
// designed. Keys typed in it go on to the main window. Shells without tool
// windows get the kit's own small caption.
void GiveSmallCaption(HWND dialog)
{
    if (UseNewShellLook() == 0) {
        AttachSmallCaption(dialog);
        return;
    }
    SetWindowLong(dialog, GWL_EXSTYLE,
                  GetWindowLong(dialog, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE));
    RECT rect{};
    GetWindowRect(dialog, &rect);
    const int shrink = GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYSMCAPTION);
    SetWindowPos(dialog, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top - shrink,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InstallKeyForwardingHook();
}

Handled OnInitDialog(HWND dialog)
{
    DialogRecord* record = GetCurrentDialogRecord();
    if (record == nullptr)
        return kNotHandled;
    const int16_t templateId = record->templateId;
    if ((GetWindowLong(dialog, GWL_STYLE) & WS_CAPTION) == WS_CAPTION && HasSmallCaption(templateId))
        GiveSmallCaption(dialog);
    record->window = dialog;
    // The kit and its hooks set the cursor themselves.
    SetClassLongPtr(dialog, GCL_HCURSOR, 0);
    RECT rect{};
    GetWindowRect(dialog, &rect);
    record->placement = ShortRect::FromRect(rect);
    record->result = 0;
    if (record->initHook != nullptr) {
        DialogCallbackHook(CurrentRef());
        record->initHook();
    }
    if (DialogRecord* bound = kitproc::StillOpen(dialog))
        kitproc::SubclassShadowTexts(dialog, bound);
    CenterOverMainWindow(dialog);
    return Result(templateId == kNoDefaultFocusTemplate ? FALSE : TRUE);
}

Handled OnHelp(const DialogRecord* record)
{
    ShowHelpForContext(record->helpContext);
    return Result(1);
}

Handled OnSystemKey(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A floating palette hands its Alt keys to the main window, so that menu
    // keys work while the palette has the focus.
    if ((GetWindowLongPtr(dialog, GWL_STYLE) & kSmallCaptionStyle) != 0) {
        HWND owner = GetEngineOwnerWindow();
        SetFocus(owner);
        SendMessage(owner, msg, wParam, lParam);
    }
    return Result(1);
}

Handled OnArrowKey(const DialogRecord* record, WPARAM key)
{
    int16_t direction = 0;
    switch (key) {
    case VK_UP: direction = 1; break;
    case VK_DOWN: direction = 2; break;
    case VK_LEFT: direction = 3; break;
    case VK_RIGHT: direction = 4; break;
    default: return kNotHandled;
    }
    if (record->keyHook != nullptr)
        record->keyHook(direction);
    return Result(0);
}

Handled OnSystemCommand(const DialogRecord* record, WPARAM command)
{
    if (command == SC_CLOSE && record->closeHook != nullptr) {
        record->closeHook();
        return Result(1);
    }
    if ((command == SC_MINIMIZE || command == SC_MAXIMIZE) && record->sizeHook != nullptr) {
        record->sizeHook();
        return Result(1);
    }
    return Result(0);
}

void CallHook(DialogHook hook)
{
    if (hook == nullptr)
        return;
    DialogCallbackHook(CurrentRef());
    hook();
}

Handled Dispatch(HWND dialog, DialogRecord* record, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_COMMAND: return OnCommand(dialog, record, wParam, lParam);
    case WM_HSCROLL:
    case WM_VSCROLL: return OnScroll(dialog, record, wParam, lParam);
    case WM_HELP: return OnHelp(record);
    case WM_KEYDOWN: return OnArrowKey(record, wParam);
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return OnSystemKey(dialog, msg, wParam, lParam);
    case WM_MOVE: {
        RECT rect{};
        GetWindowRect(dialog, &rect);
        record->placement = ShortRect::FromRect(rect);
        CallHook(record->moveHook);
        return Result(0);
    }
    case WM_ACTIVATE: DialogActivationHook(); return Result(0);
    case WM_CLOSE:
        kitproc::DeleteControlColorBrush();
        CallHook(record->closeHook);
        return Result(0);
    case WM_SYSCOMMAND: return OnSystemCommand(record, wParam);
    case WM_TIMER:
        if (record->timerHook != nullptr)
            record->timerHook();
        return Result(0);
    case WM_PAINT: return kitproc::OnPaint(dialog);
    case WM_ERASEBKGND: return kitproc::OnEraseBackground(dialog, reinterpret_cast<HDC>(wParam));
    case WM_CTLCOLORSTATIC:
        return kitproc::OnControlColorStatic(dialog, reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: return kitproc::OnButtonDown(dialog, msg, wParam, lParam);
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK: return kitproc::OnDoubleClick(dialog, msg, wParam, lParam);
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: return kitproc::OnButtonUp(dialog, msg, wParam, lParam);
    case WM_MOUSEMOVE: return kitproc::OnMouseMove(dialog, wParam, lParam);
    case WM_CAPTURECHANGED: return kitproc::OnCaptureChanged(dialog);
    case WM_DRAWITEM: return kitproc::OnDrawItem(dialog, wParam, lParam);
    case WM_MEASUREITEM: return kitproc::OnMeasureItem(dialog, lParam);
    case WM_QUERYNEWPALETTE: return kitproc::OnQueryNewPalette(dialog);
    case WM_PALETTECHANGED: return kitproc::OnPaletteChanged(dialog, reinterpret_cast<HWND>(wParam));
    default: return kNotHandled;
    }
}

} // namespace

bool HasOwnBackground(int16_t templateId)
{
    return InList(templateId, {212, 213, 232, 234, 249, 259, 260, 261, 262, 263, 275, 280, 283});
}

bool HasSmallCaption(int16_t templateId) { return InList(templateId, {217, 232, 259, 260, 261, 262, 283}); }

INT_PTR DialogKitDialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The current dialog follows whichever kit dialog gets a message, so
    // that hooks and callbacks always run with their own dialog current.
    const int16_t remembered = GetCurrentDialogIndex();
    // A current record still without its window is a dialog being made;
    // it must stay current until its WM_INITDIALOG takes the window, even
    // when its owner (another kit dialog) is sent messages meanwhile.
    const DialogRecord* rememberedRecord = GetCurrentDialogRecord();
    const bool beingMade = rememberedRecord != nullptr && rememberedRecord->window == nullptr;
    if (msg == WM_INITDIALOG) {
        const Handled init = OnInitDialog(dialog);
        return init.result;
    }
    if (msg == WM_NCDESTROY) {
        // Whichever kit dialog goes, the statics' brush goes with it.
        kitproc::DeleteControlColorBrush();
        return 0;
    }
    DialogRecord* current = GetCurrentDialogRecord();
    if (current == nullptr || current->window != dialog) {
        const WindowRef own = FindDialogByWindow(dialog);
        if (own != 0)
            SetCurrentDialogIndex(static_cast<int16_t>(WindowRefIndex(own)));
    }
    DialogRecord* record = GetCurrentDialogRecord();
    if (record == nullptr || record->window != dialog) {
        SetCurrentDialogIndex(remembered);
        return 0;
    }
    const Handled outcome = Dispatch(dialog, record, msg, wParam, lParam);
    if (!outcome.handled || (beingMade && record != rememberedRecord))
        SetCurrentDialogIndex(remembered);
    return outcome.result;
}
