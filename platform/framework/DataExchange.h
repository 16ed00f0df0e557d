// Dialog data exchange: DDX_ functions move a value between a member and a
// control (into the control when loading, out of it when saving), DDV_
// functions check a saved value. A value that cannot be read or fails its
// check shows a message box, puts the focus back on the control and stops
// the exchange (UpdateData answers FALSE).
#pragma once

#include "platform/framework/Wnd.h"

// The framework's prompts for refused values; a string of the same id in
// the resource module replaces the built-in text.
constexpr UINT AFX_IDP_PARSE_INT = 0xF110;         // "Please enter an integer."
constexpr UINT AFX_IDP_PARSE_REAL = 0xF111;        // "Please enter a number."
constexpr UINT AFX_IDP_PARSE_INT_RANGE = 0xF112;   // "Please enter an integer between %1 and %2."
constexpr UINT AFX_IDP_PARSE_REAL_RANGE = 0xF113;  // "Please enter a number between %1 and %2."
constexpr UINT AFX_IDP_PARSE_STRING_SIZE = 0xF114; // "Please enter no more than %1 characters."
constexpr UINT AFX_IDP_PARSE_UINT = 0xF117;        // "Please enter a positive integer."

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // The control the last DDX_ call handled (the DDV_ calls check it).
    UINT m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;

    // The control's window; the exchange stops when there is none.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Stops the exchange: the last control gets the focus (an edit's text
    // is selected). Does not return.
    [[noreturn]] void Fail();

    // What Fail throws; UpdateData catches it.
    struct Failure {};
};

void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Text(CDataExchange* dx, int id, float& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Check boxes: 0, 1 or 2 (indeterminate).
void DDX_Check(CDataExchange* dx, int id, int& value);
// A group of radio buttons from `id` (the first, WS_GROUP) to the next
// control with WS_GROUP: the index of the checked one, -1 for none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_Slider(CDataExchange* dx, int id, int& value);
void DDX_Scroll(CDataExchange* dx, int id, int& value);
// Binds a control object to the control (once).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minValue, UINT maxValue);
void DDV_MinMaxLong(CDataExchange* dx, long value, long minValue, long maxValue);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minValue, double maxValue);
// Limits the edit when loading; refuses longer texts when saving.
void DDV_MaxChars(CDataExchange* dx, const CString& value, int count);
