// Objects for the standard controls: thin calls over the controls'
// messages, and for owner-drawn buttons, lists and combo boxes the drawing
// and measuring the parent hands back to the control's object.
#pragma once

#include "platform/framework/Wnd.h"
#include "platform/win/CommonControls.h"
#include "platform/win/Controls.h"
#include "platform/win/ScrollBars.h"

// Each class wraps one kind of control: its methods send the control's message to the window and
// cast the answer, so the state lives in the window, not in the object. Create must succeed before
// the other calls mean anything, and it adds WS_CHILD to the caller's style except for tool tips,
// which are popups. Owner-drawn buttons, lists and combo boxes get their parent's requests back
// through OnChildNotify, which calls the virtual methods a derived class overrides. CImageList is
// the exception: no window, but a handle that it owns and destroys.
class CButton : public CWnd {
    VL_RUNTIME_CLASS(CButton, CWnd)
public:
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CreateEx(0, "BUTTON", text, style | WS_CHILD, rect, parent, id);
    }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(highlight)); }
    // The button kind sits in the low bits of the window style; the mask drops the general window
    // bits.
    UINT GetButtonStyle() const { return GetStyle() & 0xFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
    // Owner-drawn buttons draw here.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Wraps the edit control. Positions are zero-based character offsets, with `end` just past the
// selection.
class CEdit : public CWnd {
    VL_RUNTIME_CLASS(CEdit, CWnd)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CreateEx(0, "EDIT", "", style | WS_CHILD, rect, parent, id);
    }
    // SetSel(0, -1) selects the whole text; a start of -1 removes the selection. The caret is
    // scrolled into view unless `noScroll` is set.
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    // TRUE lets the user undo the replacement. With nothing selected the text is inserted at the
    // caret.
    void ReplaceSel(LPCSTR text) { SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text)); }
    // 0 asks for the control's largest limit, not for an empty field. The limit applies to typing
    // and pasting, not to text set by the program.
    void LimitText(int count = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(count)); }
    // The control sets this flag when the user edits; clear it with SetModify(FALSE) after loading
    // or saving.
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, static_cast<WPARAM>(modified)); }
    BOOL SetReadOnly(BOOL readOnly = TRUE) { return static_cast<BOOL>(SendMessage(EM_SETREADONLY, readOnly)); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
};

// Wraps the list box. Indices are zero-based, and the int results are negative on failure, so
// check them before using one as an index.
class CListBox : public CWnd {
    VL_RUNTIME_CLASS(CListBox, CWnd)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CreateEx(0, "LISTBOX", "", style | WS_CHILD, rect, parent, id);
    }
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    // Returns where the item landed, which in a sorted list need not be the end. Use that index
    // for SetItemData.
    int AddString(LPCSTR text) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    // Index -1 appends. The item goes exactly where asked, even in a list with the sort style.
    int InsertString(int index, LPCSTR text)
    {
        return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    // Returns the number of items left. Items behind the deleted one move down by one, so delete
    // several from the highest index to the lowest.
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    // For single-selection lists, -1 when nothing is selected; lists with multiple selection use
    // GetSel and SetSel.
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    // -1 clears the selection, and the control returns -1 for that as well as for an error.
    int SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index))); }
    int GetSel(int index) const { return static_cast<int>(SendMessage(LB_GETSEL, static_cast<WPARAM>(index))); }
    // For multiple-selection lists; index -1 applies to all items. The message takes the flag
    // first and the index second, the reverse of this signature.
    int SetSel(int index, BOOL select = TRUE)
    {
        return static_cast<int>(SendMessage(LB_SETSEL, static_cast<WPARAM>(select), index));
    }
    // The buffer must hold GetTextLen(index) + 1 characters, as the control does not check its
    // size. The CString overload sizes it itself.
    int GetText(int index, LPSTR buffer) const
    {
        return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
    }
    void GetText(int index, CString& text) const;
    int GetTextLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index))); }
    // A stored value of -1 cannot be told from the error result.
    DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, static_cast<WPARAM>(index))); }
    int SetItemData(int index, DWORD_PTR data)
    {
        return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<WPARAM>(index))); }
    // The rectangle is in the list box's client coordinates.
    int GetItemRect(int index, LPRECT rect) const
    {
        return static_cast<int>(SendMessage(LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    // The index counts only in lists whose items vary in height; otherwise pass 0 to set the
    // height of all.
    int SetItemHeight(int index, UINT height)
    {
        return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height)));
    }
    int GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<WPARAM>(index))); }
    // The search begins after `start` and wraps round to the top; -1 searches from the first item.
    // The whole text must match, ignoring case.
    int FindStringExact(int start, LPCSTR text) const
    {
        return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    // Unlike FindStringExact, this matches the beginning of an item, and selects it.
    int SelectString(int start, LPCSTR text)
    {
        return static_cast<int>(SendMessage(LB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    // Owner-drawn lists draw, measure and compare their items here.
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    // A list with fixed item height asks once, while it is being created; one with variable height
    // asks for each item.
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    // Negative, zero or positive as the first item sorts before, with or after the second.
    virtual int CompareItem(COMPAREITEMSTRUCT* item);
    // The place to free what an item's data points to.
    virtual void DeleteItem(DELETEITEMSTRUCT* item);
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Wraps the combo box with the same index and error rules as the list box. Only drawing and
// measuring are handed back to the object; comparing is not.
class CComboBox : public CWnd {
    VL_RUNTIME_CLASS(CComboBox, CWnd)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CreateEx(0, "COMBOBOX", "", style | WS_CHILD, rect, parent, id);
    }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int AddString(LPCSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
    int InsertString(int index, LPCSTR text)
    {
        return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
    }
    int DeleteString(UINT index) { return static_cast<int>(SendMessage(CB_DELETESTRING, index)); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
    // The text of a list entry, emptied for a bad index. What the user typed in the edit part is
    // the window's own text instead.
    void GetLBText(int index, CString& text) const;
    DWORD_PTR GetItemData(int index) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index))); }
    // The data belongs to the caller: the control stores the value and does not free what it may
    // point to.
    int SetItemData(int index, DWORD_PTR data)
    {
        return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
    // Matches the beginning of an entry from after `start`, wrapping round; -1 starts at the top.
    // A match also changes the text shown.
    int SelectString(int start, LPCSTR text)
    {
        return static_cast<int>(SendMessage(CB_SELECTSTRING, static_cast<WPARAM>(start), reinterpret_cast<LPARAM>(text)));
    }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(show)); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
    virtual void DrawItem(DRAWITEMSTRUCT* item);
    virtual void MeasureItem(MEASUREITEMSTRUCT* item);
    BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

class CStatic : public CWnd {
    VL_RUNTIME_CLASS(CStatic, CWnd)
public:
    // The default id suits labels that are never looked up; give one that needs finding an id of
    // its own.
    BOOL Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF)
    {
        return CreateEx(0, "STATIC", text, style | WS_CHILD, rect, parent, id);
    }
};

// A scroll bar that is a window of its own: SB_CTL makes the calls act on this control rather than
// on the bars at a window's edges. The `::` is needed because the methods hide the global
// functions of the same name.
class CScrollBar : public CWnd {
    VL_RUNTIME_CLASS(CScrollBar, CWnd)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
    {
        return CreateEx(0, "SCROLLBAR", "", style | WS_CHILD, rect, parent, id);
    }
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    // Returns the previous position. A scroll bar does not move its thumb by itself, so the
    // handler of the scroll message calls this.
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    void SetScrollRange(int low, int high, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, low, high, redraw); }
    void GetScrollRange(int* low, int* high) const { ::GetScrollRange(m_hWnd, SB_CTL, low, high); }
};

// Wraps the track bar. SetPos redraws at once, while the range setters leave redrawing to the
// caller by default.
class CSliderCtrl : public CWnd {
    VL_RUNTIME_CLASS(CSliderCtrl, CWnd)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetPos() const { return static_cast<int>(SendMessage(TBM_GETPOS)); }
    void SetPos(int pos) { SendMessage(TBM_SETPOS, TRUE, pos); }
    int GetRangeMin() const { return static_cast<int>(SendMessage(TBM_GETRANGEMIN)); }
    int GetRangeMax() const { return static_cast<int>(SendMessage(TBM_GETRANGEMAX)); }
    // Both ends are packed into 16 bits each; for larger values use SetRangeMin and SetRangeMax,
    // which pass full integers.
    void SetRange(int low, int high, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGE, redraw, MAKELPARAM(low, high)); }
    void SetRangeMin(int low, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMIN, redraw, low); }
    void SetRangeMax(int high, BOOL redraw = FALSE) { SendMessage(TBM_SETRANGEMAX, redraw, high); }
    // The step for Page Up, Page Down and clicks on the channel; SetLineSize sets the one for the
    // arrow keys. Both return the old value.
    int SetPageSize(int size) { return static_cast<int>(SendMessage(TBM_SETPAGESIZE, 0, size)); }
    int SetLineSize(int size) { return static_cast<int>(SendMessage(TBM_SETLINESIZE, 0, size)); }
    // Has an effect only on sliders created with automatic ticks.
    void SetTicFreq(int frequency) { SendMessage(TBM_SETTICFREQ, static_cast<WPARAM>(frequency)); }
};

class CProgressCtrl : public CWnd {
    VL_RUNTIME_CLASS(CProgressCtrl, CWnd)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Takes 16-bit limits; SetRange32 takes full integers.
    void SetRange(short low, short high) { SendMessage(PBM_SETRANGE, 0, MAKELPARAM(low, high)); }
    void SetRange32(int low, int high) { SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(low), high); }
    // Returns the previous position, as OffsetPos and StepIt do.
    int SetPos(int pos) { return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos))); }
    int GetPos() const { return static_cast<int>(SendMessage(PBM_GETPOS)); }
    int OffsetPos(int delta) { return static_cast<int>(SendMessage(PBM_DELTAPOS, static_cast<WPARAM>(delta))); }
    int SetStep(int step) { return static_cast<int>(SendMessage(PBM_SETSTEP, static_cast<WPARAM>(step))); }
    // Advances by the amount given to SetStep and starts over from the low end after passing the
    // high one, so it suits work of unknown length.
    int StepIt() { return static_cast<int>(SendMessage(PBM_STEPIT)); }
};

// Wraps the up-down control, a pair of arrows that usually changes the number in a neighbouring
// "buddy" window.
class CSpinButtonCtrl : public CWnd {
    VL_RUNTIME_CLASS(CSpinButtonCtrl, CWnd)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS)); }
    int SetPos(int pos) { return static_cast<int>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(pos, 0))); }
    // `low` may be greater than `high`; the up arrow then lowers the value.
    void SetRange(int low, int high) { SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(low), high); }
    // Returns the previous buddy, if there was one. Null detaches the current one.
    CWnd* SetBuddy(CWnd* buddy)
    {
        return CWnd::FromHandle(reinterpret_cast<HWND>(
            SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy != nullptr ? buddy->m_hWnd : nullptr))));
    }
};

// Wraps a tool-tip window that serves many tools. A tool is known by its window plus an id, so
// DelTool and UpdateTipText need the pair given to AddTool.
class CToolTipCtrl : public CWnd {
    VL_RUNTIME_CLASS(CToolTipCtrl, CWnd)
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool over a rectangle of `wnd` (or its whole window when rect is
    // null) with a text, a string id (MAKEINTRESOURCE) or LPSTR_TEXTCALLBACK.
    BOOL AddTool(CWnd* wnd, LPCSTR text, LPCRECT rect = nullptr, UINT_PTR id = 0);
    // Leave `id` at 0 for a tool that covers the whole window.
    void DelTool(CWnd* wnd, UINT_PTR id = 0);
    void Activate(BOOL activate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(activate)); }
    // Not needed for tools from AddTool, which have the control watch their window's messages
    // itself.
    void RelayEvent(MSG* msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg)); }
    void UpdateTipText(LPCSTR text, CWnd* wnd, UINT_PTR id = 0);
    void Pop() { SendMessage(TTM_POP); }
    int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }
};

// An image list object owning its list.
class CImageList : public CObject {
    VL_RUNTIME_CLASS(CImageList, CObject)
public:
    CImageList() = default;
    ~CImageList() override { DeleteImageList(); }
    // Copying is ruled out because two objects would destroy the same handle.
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Whatever handle is stored here is destroyed with the object or by the next Create, so do not
    // store one that somebody else owns.
    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // A bitmap resource cut into images `cx` wide (see ImageList_LoadBitmap).
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF maskColor);
    BOOL DeleteImageList();
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    // The images are copied into the list, so the caller still owns and deletes the bitmaps.
    // Returns the index of the first new image, or -1.
    int Add(HBITMAP image, HBITMAP mask) { return ImageList_Add(m_hImageList, image, mask); }
    // Pixels of `maskColor` become transparent, in place of a separate mask bitmap.
    int Add(HBITMAP image, COLORREF maskColor) { return ImageList_AddMasked(m_hImageList, image, maskColor); }
    // Later images move down by one; index -1 removes them all.
    BOOL Remove(int index) { return ImageList_Remove(m_hImageList, index); }
    COLORREF SetBkColor(COLORREF color) { return ImageList_SetBkColor(m_hImageList, color); }
    BOOL Draw(HDC dc, int index, POINT at, UINT style) { return ImageList_Draw(m_hImageList, index, dc, at.x, at.y, style); }
};
