// Message boxes: a modal dialog made on the fly with an icon, the text and
// the buttons of the MB_ type, centred on its owner.
#include "platform/win/controls/ControlUtil.h"

#include "platform/win/Modal.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds a dialog template in memory from the MB_ type and the text, runs it modally and returns
// the id of the button that ended it. The text is measured first, because the rectangles of the
// icon, text and buttons all depend on its size. BoxProc then runs inside the modal call and reads
// the type and default button from a BoxInfo on the caller's stack. When no box can be answered,
// the text goes to stderr and HeadlessAnswer picks the result. The count of boxes asked for and
// the bracket callbacks outlive a single call.
struct BoxButton {
    int id;
    const char* text;
};

// The order is both the order on screen and the one the MB_DEFBUTTON flags count in. Every case
// gives at least one button, so buttons.size() - 1 in MessageBox cannot wrap.
std::vector<BoxButton> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO: return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default: return {{IDOK, "OK"}};
    }
}

// What a box nobody can see answers: the choice that changes nothing
// (Cancel, else No, else Abort), or OK when that is the only one.
int HeadlessAnswer(const std::vector<BoxButton>& buttons)
{
    // Preference outranks button order: MB_YESNOCANCEL answers IDCANCEL although Yes stands first,
    // and MB_YESNO answers IDNO.
    for (int safe : {IDCANCEL, IDNO, IDABORT}) {
        for (const BoxButton& button : buttons) {
            if (button.id == safe)
                return safe;
        }
    }
    return IDOK;
}

// The number becomes the "#" name of the icon item. 0 means no icon, which also drops its column
// from the layout.
int IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return 32513;
    case MB_ICONQUESTION: return 32514;
    case MB_ICONEXCLAMATION: return 32515;
    case MB_ICONASTERISK: return 32516;
    default: return 0;
    }
}

struct BoxInfo {
    UINT type;
    int defaultId;
};

INT_PTR BoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG: {
        // WM_COMMAND carries no pointer of its own, so it is kept here.
        SetWindowLong(box, DWLP_USER, lParam);
        const auto* info = reinterpret_cast<const BoxInfo*>(lParam);
        SendMessage(box, DM_SETDEFID, static_cast<WPARAM>(info->defaultId), 0);
        if (HWND button = GetDlgItem(box, info->defaultId))
            SetFocus(button);
        // FALSE keeps the dialog manager from moving the focus away from the button chosen above.
        return FALSE;
    }
    case WM_COMMAND: {
        const auto* info = reinterpret_cast<const BoxInfo*>(GetWindowLong(box, DWLP_USER));
        int id = LOWORD(wParam);
        if (HIWORD(wParam) != BN_CLICKED || info == nullptr)
            return FALSE;
        // Escape and the close box arrive as IDCANCEL even without such a button. MB_YESNO
        // swallows it, so the user has to choose.
        if (id == IDCANCEL && GetDlgItem(box, IDCANCEL) == nullptr) {
            // Escape and the close box answer OK in a box with only OK.
            if ((info->type & MB_TYPEMASK) == MB_OK)
                EndDialog(box, IDOK);
            return TRUE;
        }
        if (GetDlgItem(box, id) != nullptr)
            EndDialog(box, id);
        return TRUE;
    }
    default: return FALSE;
    }
}

// Pixels to dialog units (base units 8 x 16), rounded up.
SHORT Dx(int px) { return static_cast<SHORT>((px + 1) / 2); }
// Both units come to 2 pixels (8 / 4 and 16 / 8): 33 pixels give 17 units, never less than asked.
SHORT Dy(int px) { return static_cast<SHORT>((px + 1) / 2); }

vl::platform::DialogItemTemplate Item(const char* cls, int id, std::string text, DWORD style, RECT px)
{
    vl::platform::DialogItemTemplate item;
    item.className = cls;
    item.id = id;
    item.text = vl::platform::ResourceName::Named(std::move(text));
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = Dx(px.left);
    item.y = Dy(px.top);
    item.cx = Dx(px.right - px.left);
    item.cy = Dy(px.bottom - px.top);
    return item;
}

} // namespace

namespace {
unsigned g_boxesAsked = 0;
vl::platform::MessageBoxBracket g_bracket;
} // namespace

void vl::platform::SetMessageBoxBracket(const MessageBoxBracket& bracket) { g_bracket = bracket; }

unsigned vl::platform::UserToldCount() { return g_boxesAsked; }
void vl::platform::NoteUserTold() { ++g_boxesAsked; }

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // Counted before the headless exit, so text that only reached stderr counts too.
    ++g_boxesAsked;
    vl::platform::RegisterControlClasses();
    std::string message = text != nullptr ? text : "";
    std::vector<BoxButton> buttons = ButtonsOf(type);
    if (!vl::platform::ModalWindowsCanBeAnswered()) {
        std::fprintf(stderr, "%s\n", message.c_str());
        std::fflush(stderr);
        return HeadlessAnswer(buttons);
    }
    // MB_DEFBUTTON2 is 0x100 and gives index 1. MB_DEFBUTTON3 on a two-button box gives 2 and is
    // held to 1.
    size_t defaultIndex = std::min<size_t>((type & MB_DEFMASK) >> 8, buttons.size() - 1);
    int icon = IconOf(type);

    constexpr int kMargin = 16, kIcon = 32, kButtonW = 100, kButtonH = 28, kGap = 8, kMaxText = 480;
    RECT textRect{0, 0, kMaxText, 0};
    HDC dc = GetDC(nullptr);
    if (dc != nullptr) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        // DT_CALCRECT draws nothing: it wraps at the 480-pixel width and stores the size needed.
        DrawText(dc, message.c_str(), static_cast<int>(message.size()), &textRect,
                 DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
    }
    int textLeft = kMargin + (icon != 0 ? kIcon + kMargin : 0);
    int textW = std::max<int>(textRect.right - textRect.left, 1) + 4;
    int textH = std::max<int>(textRect.bottom - textRect.top, 16);
    int bodyH = std::max(textH, icon != 0 ? kIcon : 0);
    int buttonsW = static_cast<int>(buttons.size()) * kButtonW + static_cast<int>(buttons.size() - 1) * kGap;
    // Three buttons take 3 * 100 + 2 * 8 = 316 pixels, so with margins the client area is at least
    // 348 wide even under a short text.
    int clientW = std::max(textLeft + textW + kMargin, buttonsW + 2 * kMargin);
    int clientH = kMargin + bodyH + kMargin + kButtonH + kMargin;

    vl::platform::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | WS_VISIBLE;
    t.caption = caption != nullptr ? caption : "Error";
    t.cx = Dx(clientW);
    t.cy = Dy(clientH);
    if (icon != 0)
        t.items.push_back(Item("STATIC", IDC_STATIC, "#" + std::to_string(icon), SS_ICON,
                               RECT{kMargin, kMargin, kMargin + kIcon, kMargin + kIcon}));
    // One 16-pixel line beside the 32-pixel icon starts at 16 + 8 = 24.
    int textTop = kMargin + (bodyH - textH) / 2;
    t.items.push_back(Item("STATIC", kMessageBoxTextId, message, SS_LEFT | SS_NOPREFIX,
                           RECT{textLeft, textTop, textLeft + textW, textTop + textH}));
    int x = (clientW - buttonsW) / 2;
    int y = clientH - kMargin - kButtonH;
    for (size_t i = 0; i < buttons.size(); ++i) {
        DWORD style = (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | (i == 0 ? WS_GROUP : 0);
        t.items.push_back(Item("BUTTON", buttons[i].id, buttons[i].text, style, RECT{x, y, x + kButtonW, y + kButtonH}));
        x += kButtonW + kGap;
    }

    // A window taken out of sight for the box cannot own it: the box is
    // then owned (and centred on, and holds) what that window belongs to.
    HWND hidden = g_bracket.before != nullptr ? g_bracket.before() : nullptr;
    if (hidden != nullptr && owner != nullptr && (owner == hidden || IsChild(hidden, owner)))
        owner = GetWindow(hidden, GW_OWNER);
    // A task-modal box without an owner holds every top-level window.
    std::vector<HWND> held;
    if (owner == nullptr && (type & MB_MODEMASK) == MB_TASKMODAL) {
        // Windows already disabled are left out, or they would come back enabled afterwards.
        // Disabling waits for a second pass, so it cannot disturb this walk.
        for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT))
            if (IsWindowEnabled(w))
                held.push_back(w);
        for (HWND w : held)
            EnableWindow(w, FALSE);
    }
    MessageBeep(type & MB_ICONMASK);
    BoxInfo info{type, buttons[defaultIndex].id};
    INT_PTR result = DialogBoxIndirectParam(nullptr, &t, owner, BoxProc, reinterpret_cast<LPARAM>(&info));
    // A held window may have been destroyed while the box was up.
    for (HWND w : held)
        if (IsWindow(w))
            EnableWindow(w, TRUE);
    if (g_bracket.after != nullptr)
        g_bracket.after();
    // The dialog call's failure results, 0 and -1, both become 0.
    return result > 0 ? static_cast<int>(result) : 0;
}
