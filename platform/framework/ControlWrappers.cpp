/*
 * The longer methods behind the control objects: owner-draw dispatch, text retrieval, creation of
 * the common controls, tool registration and image list ownership. Owner-draw messages arrive in
 * OnChildNotify, which unpacks the structure, calls the virtual method for it and sets the result;
 * FALSE means the message was not taken. The base versions of those methods do nothing, so an
 * owner-drawn control needs a derived class.
 */
#include "platform/framework/ControlWrappers.h"

#include "platform/framework/Module.h"

namespace {

// A template because list and combo boxes share no base class that declares DrawItem and
// MeasureItem. The calls are still virtual, so overrides are reached.
template <class T>
BOOL ReflectOwnerDraw(T* control, UINT msg, LPARAM lParam, LRESULT* result)
{
    switch (msg) {
    case WM_DRAWITEM: control->DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)); *result = TRUE; return TRUE;
    case WM_MEASUREITEM:
        control->MeasureItem(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam));
        *result = TRUE;
        return TRUE;
    default: return FALSE;
    }
}

} // namespace

// ---- CButton -----------------------------------------------------------------------------

void CButton::DrawItem(DRAWITEMSTRUCT*) {}

// Buttons take WM_DRAWITEM only; measuring requests are reported as not handled.
BOOL CButton::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* result)
{
    if (msg != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
    *result = TRUE;
    return TRUE;
}

// ---- CEdit --------------------------------------------------------------------------------

void CEdit::SetSel(int start, int end, BOOL noScroll)
{
    SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
    // Setting the selection does not scroll by itself; this brings the caret into view.
    if (!noScroll)
        SendMessage(EM_SCROLLCARET);
}

void CEdit::GetSel(int& start, int& end) const
{
    // Received through pointers because the message's return value has only 16 bits for each
    // position, too few for long texts.
    DWORD s = 0;
    DWORD e = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

// ---- CListBox -----------------------------------------------------------------------------

void CListBox::GetText(int index, CString& text) const
{
    int length = GetTextLen(index);
    // A bad index gives a negative length; `text` is then emptied rather than left with its old
    // contents.
    if (length < 0) {
        text.Empty();
        return;
    }
    // One more than the length, for the terminator. ReleaseBuffer must follow before the string is
    // used again, so that it takes up its new length.
    GetText(index, text.GetBuffer(length + 1));
    text.ReleaseBuffer();
}

void CListBox::DrawItem(DRAWITEMSTRUCT*) {}
void CListBox::MeasureItem(MEASUREITEMSTRUCT*) {}
// Treats all items as equal; a sorted owner-drawn list without strings needs an override to get an
// order.
int CListBox::CompareItem(COMPAREITEMSTRUCT*) { return 0; }
void CListBox::DeleteItem(DELETEITEMSTRUCT*) {}

// Drawing and measuring go through the shared helper; comparing and deleting are handled for list
// boxes alone.
BOOL CListBox::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* result)
{
    if (ReflectOwnerDraw(this, msg, lParam, result))
        return TRUE;
    // Here the result is the ordering itself, not a handled flag.
    if (msg == WM_COMPAREITEM) {
        *result = CompareItem(reinterpret_cast<COMPAREITEMSTRUCT*>(lParam));
        return TRUE;
    }
    if (msg == WM_DELETEITEM) {
        DeleteItem(reinterpret_cast<DELETEITEMSTRUCT*>(lParam));
        *result = TRUE;
        return TRUE;
    }
    return FALSE;
}

// ---- CComboBox ----------------------------------------------------------------------------

void CComboBox::GetLBText(int index, CString& text) const
{
    int length = static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index)));
    // As in CListBox::GetText, a bad index yields empty text.
    if (length < 0) {
        text.Empty();
        return;
    }
    SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.GetBuffer(length + 1)));
    text.ReleaseBuffer();
}

void CComboBox::DrawItem(DRAWITEMSTRUCT*) {}
void CComboBox::MeasureItem(MEASUREITEMSTRUCT*) {}

BOOL CComboBox::OnChildNotify(UINT msg, WPARAM, LPARAM lParam, LRESULT* result)
{
    return ReflectOwnerDraw(this, msg, lParam, result);
}

// ---- Common controls ------------------------------------------------------------------------

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // The window class must be registered before CreateEx can find it; the other common controls
    // below do the same.
    vl::platform::RegisterCommonControlClasses();
    return CreateEx(0, TRACKBAR_CLASS, "", style | WS_CHILD, rect, parent, id);
}

BOOL CProgressCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    vl::platform::RegisterCommonControlClasses();
    return CreateEx(0, PROGRESS_CLASS, "", style | WS_CHILD, rect, parent, id);
}

BOOL CSpinButtonCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    vl::platform::RegisterCommonControlClasses();
    return CreateEx(0, UPDOWN_CLASS, "", style | WS_CHILD, rect, parent, id);
}

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style)
{
    vl::platform::RegisterCommonControlClasses();
    return CreateEx(0, TOOLTIPS_CLASS, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                    parent != nullptr ? parent->m_hWnd : nullptr, nullptr);
}

// With a rectangle the tool is an area known by `id`; without one it is the whole window, known by
// its handle, and `id` is ignored.
BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect, UINT_PTR id)
{
    if (wnd == nullptr)
        return FALSE;
    TOOLINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = wnd->m_hWnd;
    if (rect != nullptr) {
        info.rect = *rect;
        info.uId = id;
    } else {
        info.uFlags = TTF_IDISHWND;
        info.uId = reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
    }
    info.uFlags |= TTF_SUBCLASS;
    // A string id needs the module to load it from. LPSTR_TEXTCALLBACK is not a resource id, so it
    // passes through unchanged.
    if (text != nullptr && IS_INTRESOURCE(text))
        info.hinst = AfxGetResourceHandle();
    info.lpszText = const_cast<LPSTR>(text);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR id)
{
    if (wnd == nullptr)
        return;
    TOOLINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = wnd->m_hWnd;
    // Must rebuild the key AddTool used: id 0 means the whole-window tool. A rectangle tool can
    // therefore be removed or updated only if it was added with a nonzero id.
    info.uId = id != 0 ? id : reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
    SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR id)
{
    if (wnd == nullptr)
        return;
    TOOLINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = wnd->m_hWnd;
    info.uId = id != 0 ? id : reinterpret_cast<UINT_PTR>(wnd->m_hWnd);
    if (text != nullptr && IS_INTRESOURCE(text))
        info.hinst = AfxGetResourceHandle();
    info.lpszText = const_cast<LPSTR>(text);
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&info));
}

// ---- CImageList ------------------------------------------------------------------------------

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    // Frees the list held so far; if creation then fails, the object is empty.
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

BOOL CImageList::Create(UINT bitmapId, int cx, int grow, COLORREF maskColor)
{
    DeleteImageList();
    m_hImageList = ImageList_LoadBitmap(AfxGetResourceHandle(), MAKEINTRESOURCE(bitmapId), cx, grow, maskColor);
    return m_hImageList != nullptr;
}

BOOL CImageList::DeleteImageList()
{
    if (m_hImageList == nullptr)
        return FALSE;
    ImageList_Destroy(m_hImageList);
    // Makes a second call, or the destructor after an explicit call, do nothing.
    m_hImageList = nullptr;
    return TRUE;
}
