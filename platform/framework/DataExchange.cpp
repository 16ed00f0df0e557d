/*
 * Runs a dialog's data exchange in both directions through one DoDataExchange. UpdateData builds a
 * CDataExchange on the stack and passes it to DoDataExchange, which calls the DDX_ and DDV_
 * functions in turn. PrepareCtrl and PrepareEditCtrl record the id of the control they find, and
 * Fail and DDV_MaxChars read it later, so a DDV_ call belongs right after the DDX_ call of the
 * same control. Refused input goes through Refuse to Fail, whose exception unwinds back to
 * UpdateData.
 */
#include "platform/framework/DataExchange.h"

#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ScrollBars.h"

#include <cerrno>
#include <cfloat>
#include <cstdlib>
#include <limits>

namespace {

// A resource string wins; the switch serves only when LoadString fails. The markers are filled in
// afterwards, so a resource string may put %1 and %2 in either order.
CString Prompt(UINT id, const char* arg1 = nullptr, const char* arg2 = nullptr)
{
    CString text;
    if (!text.LoadString(id)) {
        switch (id) {
        case AFX_IDP_PARSE_INT: text = "Please enter an integer."; break;
        case AFX_IDP_PARSE_REAL: text = "Please enter a number."; break;
        case AFX_IDP_PARSE_INT_RANGE: text = "Please enter an integer between %1 and %2."; break;
        case AFX_IDP_PARSE_REAL_RANGE: text = "Please enter a number between %1 and %2."; break;
        case AFX_IDP_PARSE_STRING_SIZE: text = "Please enter no more than %1 characters."; break;
        case AFX_IDP_PARSE_UINT: text = "Please enter a positive integer."; break;
        default: break;
        }
    }
    if (arg1 != nullptr)
        text.Replace("%1", arg1);
    if (arg2 != nullptr)
        text.Replace("%2", arg2);
    return text;
}

// The box comes first, so the focus moves only after the user has closed it. Because Fail throws,
// the code after a call to this is skipped, assignments included.
[[noreturn]] void Refuse(CDataExchange* dx, const CString& message)
{
    AfxMessageBox(message, MB_ICONEXCLAMATION);
    dx->Fail();
}

CString ControlText(HWND control)
{
    int n = ::GetWindowTextLength(control);
    CString text;
    ::GetWindowText(control, text.GetBuffer(n + 1), n + 1);
    text.ReleaseBuffer();
    return text;
}

// Reads a whole decimal number (blanks around it allowed) within the limits.
bool ParseInteger(const CString& text, bool isSigned, long long low, long long high, long long* out)
{
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t')
        s++;
    // strtoll would read "-0" as 0, which passes an unsigned type's lower limit, so the minus is
    // refused here.
    if (*s == '\0' || (!isSigned && *s == '-'))
        return false;
    // strtoll does not clear errno on success, so a stale ERANGE would refuse good input.
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    // Text left over refuses the whole input: "12 " passes, "12a" stops at the a and fails. The
    // limits are inclusive.
    if (*end != '\0' || value < low || value > high)
        return false;
    *out = value;
    return true;
}

bool ParseReal(const CString& text, double* out)
{
    const char* s = text.c_str();
    while (*s == ' ' || *s == '\t')
        s++;
    if (*s == '\0')
        return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(s, &end);
    // Text without a number leaves end at s; one too large for a double, such as 1e400, reports
    // ERANGE.
    if (end == s || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        end++;
    if (*end != '\0')
        return false;
    *out = value;
    return true;
}

// T's own limits bound the parse, so T must be an integer type whose whole range fits in long
// long.
template <class T>
void IntegerText(CDataExchange* dx, int id, T& value, bool isSigned)
{
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        long long parsed = 0;
        if (!ParseInteger(ControlText(control), isSigned, static_cast<long long>(std::numeric_limits<T>::min()),
                          static_cast<long long>(std::numeric_limits<T>::max()), &parsed))
            Refuse(dx, Prompt(isSigned ? AFX_IDP_PARSE_INT : AFX_IDP_PARSE_UINT));
        // Reached only after a successful parse, so refused input leaves the member as it was and
        // the cast loses nothing.
        value = static_cast<T>(parsed);
    } else {
        CString text;
        if (isSigned)
            text.Format("%lld", static_cast<long long>(value));
        else
            text.Format("%llu", static_cast<unsigned long long>(value));
        ::SetWindowText(control, text);
    }
}

template <class T>
void RealText(CDataExchange* dx, int id, T& value, int digits)
{
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        double parsed = 0;
        if (!ParseReal(ControlText(control), &parsed))
            Refuse(dx, Prompt(AFX_IDP_PARSE_REAL));
        value = static_cast<T>(parsed);
    } else {
        CString text;
        // Limiting the digits hides binary noise: the float 0.1 widens to 0.100000001490116 but
        // prints as 0.1 with six digits.
        text.Format("%.*g", digits, static_cast<double>(value));
        ::SetWindowText(control, text);
    }
}

} // namespace

// ---- CWnd's part ------------------------------------------------------------------------

void CWnd::DoDataExchange(CDataExchange*) {}

// FALSE can come from loading as well as saving. Nothing is rolled back: members or controls
// handled before the failure keep their new values, and later ones are not reached.
BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CDataExchange::Failure&) {
        return FALSE;
    }
    return TRUE;
}

// ---- CDataExchange ------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd)
{
}

// A missing control throws before its id is recorded, with no message or focus change. Clearing
// the edit flag keeps it from carrying over from an earlier edit.
HWND CDataExchange::PrepareCtrl(int id)
{
    HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    if (control == nullptr)
        throw Failure{}; // a control the template does not have
    m_idLastControl = static_cast<UINT>(id);
    m_bEditLastControl = FALSE;
    return control;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    HWND control = PrepareCtrl(id);
    // Must follow PrepareCtrl, which resets the flag.
    m_bEditLastControl = TRUE;
    return control;
}

void CDataExchange::Fail()
{
    // The focus moves only when saving; id 0 means no control has been prepared yet.
    if (m_bSaveAndValidate && m_idLastControl != 0) {
        HWND control = ::GetDlgItem(m_pDlgWnd->m_hWnd, static_cast<int>(m_idLastControl));
        if (control != nullptr) {
            ::SetFocus(control);
            if (m_bEditLastControl)
                ::SendMessage(control, EM_SETSEL, 0, -1);
        }
    }
    throw Failure{};
}

// ---- DDX ------------------------------------------------------------------------------------

void DDX_Text(CDataExchange* dx, int id, int& value) { IntegerText(dx, id, value, true); }
void DDX_Text(CDataExchange* dx, int id, UINT& value) { IntegerText(dx, id, value, false); }
void DDX_Text(CDataExchange* dx, int id, long& value) { IntegerText(dx, id, value, true); }
void DDX_Text(CDataExchange* dx, int id, double& value) { RealText(dx, id, value, DBL_DIG); }
void DDX_Text(CDataExchange* dx, int id, float& value) { RealText(dx, id, value, FLT_DIG); }

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = ControlText(control);
    else
        ::SetWindowText(control, value);
}

// Loading a value outside 0 to 2 shows the box unchecked; the member keeps its value.
void DDX_Check(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(control, BM_GETCHECK, 0, 0));
    else
        ::SendMessage(control, BM_SETCHECK, static_cast<WPARAM>(value >= 0 && value <= 2 ? value : 0), 0);
}

// Counts each sibling window in the group whatever its kind, so a label between the buttons would
// shift the index. With the second of three buttons checked, saving starts at -1, passes index 0
// and stores 1. Loading -1 unchecks them all.
void DDX_Radio(CDataExchange* dx, int id, int& value)
{
    HWND first = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = -1;
    int index = 0;
    for (HWND control = first; control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
        // The first control carries WS_GROUP itself, so it is exempt from the test.
        if (control != first && (::GetWindowLong(control, GWL_STYLE) & WS_GROUP))
            break;
        if (dx->m_bSaveAndValidate) {
            if (::SendMessage(control, BM_GETCHECK, 0, 0) != 0 && value < 0)
                value = index;
        } else {
            ::SendMessage(control, BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        index++;
    }
}

// CB_GETCURSEL answers -1 for no selection, and loading -1 clears the selection, so -1 survives
// the round trip.
void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(control, CB_GETCURSEL, 0, 0));
    else
        ::SendMessage(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Loading searches from -1, that is from the first item, and takes an item that begins with the
// value, ignoring case. With no match the value is set as window text, which reaches the edit
// field of a combo that has one.
void DDX_CBString(CDataExchange* dx, int id, CString& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        value = ControlText(control);
    } else if (::SendMessage(control, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(value.c_str())) == CB_ERR) {
        ::SetWindowText(control, value);
    }
}

void DDX_LBIndex(CDataExchange* dx, int id, int& index)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessage(control, LB_GETCURSEL, 0, 0));
    else
        ::SendMessage(control, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        int index = static_cast<int>(::SendMessage(control, LB_GETCURSEL, 0, 0));
        // LB_GETTEXTLEN also answers -1 on failure, so one test covers that and a missing
        // selection.
        int length = index >= 0 ? static_cast<int>(::SendMessage(control, LB_GETTEXTLEN, index, 0)) : -1;
        if (length < 0) {
            value.Empty();
            return;
        }
        ::SendMessage(control, LB_GETTEXT, index, reinterpret_cast<LPARAM>(value.GetBuffer(length + 1)));
        value.ReleaseBuffer();
    } else {
        ::SendMessage(control, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(value.c_str()));
    }
}

void DDX_Slider(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = static_cast<int>(::SendMessage(control, TBM_GETPOS, 0, 0));
    else
        ::SendMessage(control, TBM_SETPOS, TRUE, value);
}

void DDX_Scroll(CDataExchange* dx, int id, int& value)
{
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate)
        value = ::GetScrollPos(control, SB_CTL);
    else
        ::SetScrollPos(control, SB_CTL, value, TRUE);
}

// Works the same in both directions. Once bound, later exchanges return early and leave
// m_idLastControl at the control before. A failed subclassing stops the exchange without a
// message.
void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    if (control.m_hWnd != nullptr)
        return;
    HWND item = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(item))
        throw CDataExchange::Failure{};
}

// ---- DDV ------------------------------------------------------------------------------------

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue)
{
    DDV_MinMaxLong(dx, value, minValue, maxValue);
}

// Checks only when saving, limits included. For 12 with limits 1 and 10 the built-in prompt
// becomes "Please enter an integer between 1 and 10."
void DDV_MinMaxLong(CDataExchange* dx, long value, long minValue, long maxValue)
{
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue))
        return;
    CString low;
    CString high;
    low.Format("%ld", minValue);
    high.Format("%ld", maxValue);
    Refuse(dx, Prompt(AFX_IDP_PARSE_INT_RANGE, low, high));
}

// Separate from the long version because a UINT above 2147483647 does not fit a 32-bit long.
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue)
{
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue))
        return;
    CString low;
    CString high;
    low.Format("%u", minValue);
    high.Format("%u", maxValue);
    Refuse(dx, Prompt(AFX_IDP_PARSE_INT_RANGE, low, high));
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minValue, double maxValue)
{
    // A NaN fails both comparisons and is therefore refused.
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue))
        return;
    CString low;
    CString high;
    low.Format("%.*g", DBL_DIG, minValue);
    high.Format("%.*g", DBL_DIG, maxValue);
    Refuse(dx, Prompt(AFX_IDP_PARSE_REAL_RANGE, low, high));
}

// The saving check is needed besides the limit, because EM_LIMITTEXT restricts typing, not text
// set by the program. With a count of 8, 8 characters pass and 9 are refused.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count)
{
    HWND control = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, static_cast<int>(dx->m_idLastControl));
    if (!dx->m_bSaveAndValidate) {
        if (control != nullptr)
            ::SendMessage(control, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
        return;
    }
    if (value.GetLength() > count) {
        CString limit;
        limit.Format("%d", count);
        Refuse(dx, Prompt(AFX_IDP_PARSE_STRING_SIZE, limit));
    }
}
