// The shared part of the common dialogs.
#include "platform/win/commdlg/CommonDialogCore.h"

#include "platform/win/Display.h"
#include "platform/win/Files.h"
#include "platform/win/Modal.h"
#include "platform/win/Resources.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {
// Supplies the common dialogs with one shared error value, in-code template building, a modal run
// and helpers for placement, text, name patterns and paths. A dialog is described by a template,
// either built here or read from the caller's module, and then run with its own procedure. During
// the run each message goes first to the dialog's key handler, then to the Tab and Enter handling
// for nested dialogs, and last to the system's dialog handling. The run ends through a flag that
// the dialog procedure sets; the window itself is destroyed here afterwards. The error value is
// process-wide and keeps the last value set, so a dialog has to clear it before it starts.
DWORD g_extendedError = 0;
}

// Reading the value does not clear it, so repeated calls give the same answer until the next
// SetExtendedError.
DWORD CommDlgExtendedError() { return g_extendedError; }

namespace vl::platform::commdlg {

void SetExtendedError(DWORD error) { g_extendedError = error; }

TemplateBuilder::TemplateBuilder(const char* caption, int cx, int cy, DWORD style)
{
    t_.style = style;
    t_.cx = static_cast<SHORT>(cx);
    t_.cy = static_cast<SHORT>(cy);
    t_.pointSize = 8;
    t_.faceName = "MS Sans Serif";
    t_.caption = caption;
    t_.menu = ResourceName::Id(0);
}

void TemplateBuilder::Add(const char* className, int id, const char* text, DWORD style, int x, int y, int cx, int cy)
{
    DialogItemTemplate item;
    item.className = className;
    item.id = id;
    item.text = ResourceName::Named(text);
    // Child and visible are added here, so callers pass only the styles particular to the control.
    // Items keep the order of the Add calls, which is also the order the tab key follows.
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = static_cast<SHORT>(x);
    item.y = static_cast<SHORT>(y);
    item.cx = static_cast<SHORT>(cx);
    item.cy = static_cast<SHORT>(cy);
    t_.items.push_back(std::move(item));
}

void TemplateBuilder::Static(int id, const char* text, int x, int y, int cx, int cy)
{
    Add("STATIC", id, text, SS_LEFT, x, y, cx, cy);
}

void TemplateBuilder::Button(int id, const char* text, DWORD style, int x, int y, int cx, int cy)
{
    // Buttons become tab stops here, while Static adds none. For a control made through Add the
    // caller has to pass WS_TABSTOP itself.
    Add("BUTTON", id, text, style | WS_TABSTOP, x, y, cx, cy);
}

bool LoadCallerTemplate(HINSTANCE instance, LPCSTR name, DialogTemplate* out)
{
    // A null name and a name that cannot be read set different errors, so the caller can tell a
    // forgotten template from a missing resource.
    if (name == nullptr) {
        SetExtendedError(CDERR_NOTEMPLATE);
        return false;
    }
    if (!ReadDialogResource(instance, name, out)) {
        SetExtendedError(CDERR_FINDRESFAILURE);
        return false;
    }
    return true;
}

namespace {

bool IsNestedDialog(HWND hwnd)
{
    char cls[32];
    GetClassName(hwnd, cls, sizeof cls);
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    // Both tests are needed: the class tells a dialog from an ordinary control, and WS_CHILD tells
    // an embedded dialog from a popup one.
    return std::strcmp(cls, kDialogClassName) == 0 && (style & WS_CHILD) != 0;
}

bool HasNestedDialog(HWND dialog)
{
    // Looks at direct children only; deeper levels are reached by the recursion in
    // CollectTabStops.
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        if (IsNestedDialog(c))
            return true;
    return false;
}

bool Usable(HWND hwnd)
{
    DWORD s = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    // Reads the window's own style bits and not those of its parents. A control in a hidden nested
    // dialog would pass, which is why CollectTabStops tests the nested dialog before it goes
    // inside.
    return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

// The tab stops of a dialog in order, a child dialog's own stops at its place.
void CollectTabStops(HWND dialog, std::vector<HWND>* stops)
{
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        if (IsNestedDialog(c)) {
            if (Usable(c))
                CollectTabStops(c, stops);
            // The nested dialog itself is not a stop; its controls stand in for it, or nothing
            // does when it is hidden or disabled.
            continue;
        }
        if ((GetWindowLong(c, GWL_STYLE) & WS_TABSTOP) && Usable(c))
            stops->push_back(c);
    }
}

bool IsPushButton(HWND hwnd)
{
    // Asks the control how it behaves instead of comparing class names. Check boxes and radio
    // buttons report neither flag, so Enter on them is not taken as a press.
    return (SendMessage(hwnd, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

} // namespace

bool NestedDialogKey(HWND dialog, MSG& msg)
{
    // Without a nested dialog the key is left to IsDialogMessage, which handles a flat dialog by
    // itself. Messages for windows outside this dialog are left alone too.
    if (msg.message != WM_KEYDOWN || (msg.hwnd != dialog && !IsChild(dialog, msg.hwnd)) || !HasNestedDialog(dialog))
        return false;
    UINT code = static_cast<UINT>(SendMessage(msg.hwnd, WM_GETDLGCODE, msg.wParam, reinterpret_cast<LPARAM>(&msg)));
    HWND focus = GetFocus();
    // A control that asks for Tab or for the whole message, such as an edit that accepts tabs,
    // keeps the key.
    if (msg.wParam == VK_TAB && !(code & (DLGC_WANTTAB | DLGC_WANTMESSAGE))) {
        std::vector<HWND> stops;
        CollectTabStops(dialog, &stops);
        // With nowhere to go the key counts as handled, so the focus stays where it is.
        if (stops.empty())
            return true;
        bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
        // The stop that holds the focus (a combo box holds its edit).
        size_t at = stops.size();
        for (size_t i = 0; i < stops.size(); ++i)
            if (stops[i] == focus || IsChild(stops[i], focus))
                at = i;
        // With the focus on no stop, Tab starts at the first and Shift+Tab at the last. Otherwise
        // the step wraps round: with 5 stops, back from 0 gives (0 + 4) % 5 = 4 and forward from 4
        // gives 5 % 5 = 0. Adding the size before subtracting keeps the unsigned value from going
        // below zero.
        size_t next = at == stops.size() ? (back ? stops.size() - 1 : 0)
                                         : (back ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size());
        HWND target = stops[next];
        // Text controls get their content selected on arrival, as the system does for Tab in a
        // flat dialog.
        if (SendMessage(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
            SendMessage(target, EM_SETSEL, 0, -1);
        SetFocus(target);
        return true;
    }
    if (msg.wParam == VK_RETURN && !(code & DLGC_WANTMESSAGE) && focus != nullptr) {
        // A push button of the child template is pressed in its own dialog.
        HWND parent = GetParent(focus);
        // Only a button whose parent is a nested dialog is handled here. The command goes to that
        // parent, so the child's procedure sees it; otherwise Enter falls through to the outer
        // dialog's default button.
        if (parent != dialog && parent != nullptr && IsNestedDialog(parent) && IsPushButton(focus)) {
            SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(focus)), BN_CLICKED),
                        reinterpret_cast<LPARAM>(focus));
            return true;
        }
    }
    return false;
}

bool RunCommonDialog(HINSTANCE instance, const DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                     const bool* done, const std::function<bool(MSG&)>& keys)
{
    // The owner may be a control deep inside a window; disabling its top-level window blocks the
    // whole of it.
    HWND top = owner != nullptr ? GetAncestor(owner, GA_ROOT) : nullptr;
    bool disabled = false;
    // An owner that is already disabled, for instance by another modal dialog, is left as it is
    // and is not enabled at the end either.
    if (top != nullptr && IsWindowEnabled(top)) {
        EnableWindow(top, FALSE);
        disabled = true;
    }
    DialogTemplate shown = t;
    // The copy starts hidden, so WM_INITDIALOG can fill and resize the dialog before it is seen.
    // It is made a popup whatever the template says, because a child window could not stand over
    // the disabled owner.
    shown.style &= ~WS_VISIBLE;
    shown.style &= ~WS_CHILD;
    shown.style |= WS_POPUP;
    HWND dialog = CreateDialogIndirectParam(instance, &shown, top, proc, param);
    bool ran = false;
    if (dialog != nullptr && IsWindow(dialog)) {
        // The procedure may set the flag during WM_INITDIALOG already; then the dialog is not
        // shown. When it is shown, the focus chosen during WM_INITDIALOG is put back, since
        // showing and activating a window can move it.
        if (!*done) {
            HWND focus = GetFocus();
            ShowWindow(dialog, SW_SHOWNORMAL);
            if (focus != nullptr && IsWindow(focus) && IsChild(dialog, focus))
                SetFocus(focus);
        }
        ran = RunModalLoop(dialog, top, MSGF_DIALOGBOX, [done] { return *done; },
                           [dialog, &keys](MSG& msg) {
                               // An earlier message may have destroyed the window, so it is
                               // checked before it is handed to the handlers.
                               if (!IsWindow(dialog))
                                   return false;
                               if (keys && keys(msg))
                                   return true;
                               if (NestedDialogKey(dialog, msg))
                                   return true;
                               return IsDialogMessage(dialog, &msg) != FALSE;
                           }) ||
              *done;
    }
    // The owner is enabled before the dialog is destroyed. In the other order the system would
    // find the owner disabled and activate some other window.
    if (disabled && IsWindow(top))
        EnableWindow(top, TRUE);
    if (dialog != nullptr && IsWindow(dialog))
        DestroyWindow(dialog);
    if (dialog != nullptr)
        PaintUncoveredByModal();
    if (dialog == nullptr)
        SetExtendedError(CDERR_DIALOGFAILURE);
    // The answer says only that the dialog ran to its end; whether the user accepted or cancelled
    // is in the dialog's own state.
    return ran && *done;
}

void PlaceOnScreen(HWND dialog)
{
    RECT r;
    GetWindowRect(dialog, &r);
    int w = r.right - r.left;
    int h = r.bottom - r.top;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HWND owner = GetWindow(dialog, GW_OWNER);
    RECT over = area;
    if (owner != nullptr)
        GetWindowRect(owner, &over);
    // With an owner from 100 to 500 and a dialog 300 wide, x is 100 + (400 - 300) / 2 = 150.
    int x = over.left + (over.right - over.left - w) / 2;
    int y = over.top + (over.bottom - over.top - h) / 2;
    // The right edge is applied first and the left edge last, so a dialog wider than the screen
    // starts at 0 and its left part stays visible. The next line does the same for the top.
    x = std::max<int>(area.left, std::min<int>(x, area.right - w));
    y = std::max<int>(area.top, std::min<int>(y, area.bottom - h));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string WindowText(HWND hwnd)
{
    if (hwnd == nullptr)
        return {};
    int length = GetWindowTextLength(hwnd);
    // One more byte is reserved because GetWindowText counts the closing zero in the buffer size.
    // The string is then cut to the length really copied.
    std::string text(static_cast<size_t>(std::max(length, 0)) + 1, '\0');
    int got = GetWindowText(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

std::string ItemText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

LRESULT CopyOut(const std::string& text, WPARAM size, LPARAM buffer)
{
    auto needed = static_cast<LRESULT>(text.size() + 1);
    char* out = reinterpret_cast<char*>(buffer);
    // The copy is all or nothing. A null buffer serves as a question for the size: "abc" answers 4
    // either way.
    if (out != nullptr && size >= static_cast<WPARAM>(needed))
        std::memcpy(out, text.c_str(), text.size() + 1);
    return needed;
}

int Ask(HWND dialog, const std::string& text, UINT type)
{
    std::string title = WindowText(dialog);
    return MessageBox(dialog, text.c_str(), title.c_str(), type);
}

namespace {

bool MatchFrom(const char* name, const char* pattern)
{
    while (*pattern != '\0') {
        if (*pattern == '*') {
            while (*pattern == '*')
                ++pattern;
            // A star at the end takes whatever is left, also nothing. Otherwise the rest of the
            // pattern is tried at each later position: for "a.txt" and "*.txt" it fails at "a" and
            // matches from ".txt".
            if (*pattern == '\0')
                return true;
            for (const char* n = name; *n != '\0'; ++n)
                if (MatchFrom(n, pattern))
                    return true;
            return MatchFrom("", pattern);
        }
        if (*name == '\0')
            return false;
        // The casts matter because tolower is undefined for negative values, which bytes above 127
        // would be where char is signed.
        if (*pattern != '?' &&
            std::tolower(static_cast<unsigned char>(*pattern)) != std::tolower(static_cast<unsigned char>(*name)))
            return false;
        ++pattern;
        ++name;
    }
    return *name == '\0';
}

std::string Trimmed(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    size_t b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

} // namespace

bool MatchPattern(const std::string& name, const std::string& pattern)
{
    std::string p = Trimmed(pattern);
    // An empty pattern matches nothing, so a stray ';' in a list does not let every file through.
    if (p.empty())
        return false;
    if (p == "*.*" || p == "*")
        return true;
    if (MatchFrom(name.c_str(), p.c_str()))
        return true;
    // "name.*" also matches "name" without an extension.
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0 && name.find('.') == std::string::npos)
        return MatchFrom(name.c_str(), p.substr(0, p.size() - 2).c_str());
    return false;
}

bool MatchPatternList(const std::string& name, const std::string& patterns)
{
    size_t start = 0;
    // The comparison includes the end so that the last piece is still read. For "*.c;*.h" the
    // pieces start at 0 and 4, then start becomes 8, past the size of 7, and the loop ends.
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        if (MatchPattern(name, patterns.substr(start, end - start)))
            return true;
        start = end + 1;
    }
    return false;
}

bool FolderExists(const std::string& path)
{
    DWORD a = GetFileAttributes(path.c_str());
    // A path whose attributes cannot be read counts as neither folder nor file, so both tests
    // answer false for it.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path)
{
    DWORD a = GetFileAttributes(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string WithoutSlash(std::string path)
{
    // Stopping at one character keeps the root from becoming an empty string; "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string ParentFolder(const std::string& folder)
{
    std::string f = WithoutSlash(folder);
    size_t cut = f.find_last_of('/');
    // The root is its own parent, so a walk upwards has to stop at "/" itself. "/a/b" gives "/a",
    // "/a" gives "/", and a name without a slash gives "/" too.
    if (cut == std::string::npos || f == "/")
        return "/";
    return cut == 0 ? "/" : f.substr(0, cut);
}

} // namespace vl::platform::commdlg
