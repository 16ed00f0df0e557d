// Reaching a dialog's controls by id: texts, numbers, check states, and the
// conversion of dialog units.
#include "platform/win/controls/ControlUtil.h"

#include <cctype>
#include <cstdlib>
#include <string>

// Works on a dialog's controls by id: the helpers find a control with GetDlgItem, or walk the
// dialog's children for a range of ids, and then use ordinary window messages and text calls on
// it. No state is kept between calls. A missing control gives 0 or FALSE. Numbers travel as
// decimal text, so GetDlgItemInt has to parse and range-check what SetDlgItemInt or the user put
// there.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SendMessage(item, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text)
{
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SetWindowText(item, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size)
{
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        if (buffer != nullptr && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowText(item, buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // The same bits read two ways: 0xFFFFFFFF becomes "-1" when signed and "4294967295" when not.
    std::string text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return SetDlgItemText(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* ok, BOOL isSigned)
{
    // Failure is assumed first, so each early return reports it; this flag alone tells a failed 0
    // from a real one.
    if (ok != nullptr)
        *ok = FALSE;
    char text[64];
    HWND item = GetDlgItem(dialog, id);
    // A text too long for the buffer is refused, since a shortened number would parse as a wrong
    // value.
    if (item == nullptr || GetWindowTextLength(item) >= static_cast<int>(sizeof text))
        return 0;
    GetWindowText(item, text, sizeof text);
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' && isSigned) {
        negative = true;
        ++p;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return 0;
    unsigned long long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        value = value * 10 + static_cast<unsigned>(*p - '0');
        // Checked after each digit, so the 64-bit sum cannot wrap however many digits follow.
        if (value > 0xFFFFFFFFull)
            return 0;
        ++p;
    }
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p != '\0')
        return 0;
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
    if (isSigned && value > (negative ? 0x80000000ull : 0x7FFFFFFFull))
        return 0;
    if (ok != nullptr)
        *ok = TRUE;
    return negative ? static_cast<UINT>(0u - static_cast<UINT>(value)) : static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr)
        return FALSE;
    SendMessage(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    bool any = false;
    for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        int id = GetDlgCtrlID(c);
        if (id < firstId || id > lastId)
            continue;
        SendMessage(c, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
        any = true;
    }
    return any ? TRUE : FALSE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect)
{
    if (rect == nullptr || !IsWindow(dialog))
        return FALSE;
    // The scale is fixed, whatever the dialog's font: 50 units across or down give 100 pixels.
    rect->left = MulDiv(rect->left, 8, 4);
    rect->right = MulDiv(rect->right, 8, 4);
    rect->top = MulDiv(rect->top, 16, 8);
    rect->bottom = MulDiv(rect->bottom, 16, 8);
    return TRUE;
}
