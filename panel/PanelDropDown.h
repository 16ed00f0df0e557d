// The side panel's drop-down lists: a five-state button that shows the
// chosen text over its art and, pressed, opens a panel list just below it
// (or above it when there is no room below), at most 8 rows with an arrow
// strip beyond that. The list takes the mouse and the keyboard focus and
// closes on a choice, on a release elsewhere or when it loses the focus; the
// choice reaches the button's SelectItem, which subclasses extend to act on
// it.
//
//   CRemoteControlDropDownList sizes;
//   sizes.AutoLoadWithPrompt(IDC_SIZES, page, kChooseSizePrompt);
//   sizes.SetItems({"Small", "Large"});
//   sizes.SelectString("Large");
//
// Also the labelled variant (a value per item), the font family list and the
// size list of the chosen family, and FitTextToWidth, which shortens a text
// in its middle with an ellipsis.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel/PanelListBox.h"

class CRemoteControlDropDownList;

constexpr DWORD kDropDownListStyle = 0x50800050; // child, visible, border, fixed owner draw, strings
constexpr UINT kDropDownListId = 1652;
constexpr int kDropDownMostRows = 8;
constexpr int kDropDownArrowRoom = 18;   // the art's arrow at the button's right
constexpr UINT kEllipsisString = 144;

// Shortens `text` in its middle, an ellipsis in place of the characters
// taken out, until it fits the rectangle's width; 1 when it (then) fits, 0
// when it was left as it was (a text of one character never shrinks). A
// width of 0 or less, or room too small even for the ellipsis, shows nothing.
int FitTextToWidth(CString& text, const RECT& area, HDC dc, HFONT font);

// The list window a drop-down opens.
class CRemoteControlDropDownListBox : public CRemoteControlListBox {
    VL_RUNTIME_CLASS(CRemoteControlDropDownListBox, CRemoteControlListBox)
public:
    CRemoteControlDropDownListBox(CRemoteControlDropDownList* owner = nullptr,
                                  const std::vector<std::string>& items = {});
    // Empties the drop-down overlap rectangle.
    ~CRemoteControlDropDownListBox() override;

    void UpdateScroller() override;
    void InitializeList() override;
    void SetStrings(const std::vector<std::string>& strings) override;
    BOOL BeginHover() override;
    void FillLabels() override {}

    // Hides and destroys the list (and its strip); 0 when there was nothing
    // to close or a close is under way.
    int CloseList();
    void ShowList();
    bool LaidOut() const { return laidOut_; }

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnKillFocus(CWnd* newWnd) override;

private:
    CWnd* ListParent() const;
    // The arrow under a point of the list's client area, with the point in
    // the arrow's own client coordinates; null over neither.
    CRemoteScrollArrowButton* ArrowAt(CPoint point, CPoint* arrowPoint) const;

    CRemoteControlDropDownList* owner_;
    CRemoteScrollArrowButton* upArrow_ = nullptr;
    CRemoteScrollArrowButton* downArrow_ = nullptr;
    RECT upArrowRect_{};
    RECT downArrowRect_{};
    bool laidOut_ = false;
    bool firstReleaseSeen_ = false;
};

class CRemoteControlDropDownList : public CFiveStateButton {
    VL_RUNTIME_CLASS(CRemoteControlDropDownList, CFiveStateButton)
public:
    CRemoteControlDropDownList();
    ~CRemoteControlDropDownList() override;

    virtual BOOL AutoLoadWithPrompt(UINT id, CWnd* parent, int16_t promptStringId);
    // Stores the choice and draws the button again; subclasses then tell
    // their owner.
    virtual void SelectItem(int16_t index);
    virtual void OnAutoLoaded() {}
    BOOL AutoLoad(UINT id, CWnd* parent) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;

    void SetItems(const std::vector<std::string>& items);
    // 0 with nothing chosen (or no items); else the chosen text (the last
    // item's for an index beyond them) and 1.
    int GetSelectedText(CString& out) const;
    // Chooses the first item equal to the text; its index, or -1 (the
    // choice kept) when none is.
    int SelectString(const char* text);

    const std::vector<std::string>& Items() const { return items_; }
    int16_t SelectedItem() const { return selectedItem_; }
    CRemoteControlDropDownListBox* OpenList() const { return openList_.get(); }
    DWORD ListStyle() const { return listStyle_; }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    // The list window an opening makes.
    virtual std::unique_ptr<CRemoteControlDropDownListBox> MakeList();

    std::vector<std::string> items_;
    int16_t promptStringId_ = -1;
    int16_t selectedItem_ = -1;

private:
    CFont textFont_;
    UINT textFormat_ = kListTextFormat;
    DWORD listStyle_ = kDropDownListStyle;
    std::unique_ptr<CRemoteControlDropDownListBox> openList_;
    COLORREF backgroundColor_ = RGB(35, 43, 59);
};

// The list window of the labelled drop-down: as its base.
class CLabeledStringDropDownListBox : public CRemoteControlDropDownListBox {
public:
    using CRemoteControlDropDownListBox::CRemoteControlDropDownListBox;
};

// A drop-down with a value string per item.
class CLabeledStringDropDownList : public CRemoteControlDropDownList {
    VL_RUNTIME_CLASS(CLabeledStringDropDownList, CRemoteControlDropDownList)
public:
    void SetItemLabels(const std::vector<std::string>& labels) { itemLabels_ = labels; }
    int GetSelectedLabel(CString& out) const;

protected:
    std::unique_ptr<CRemoteControlDropDownListBox> MakeList() override;

private:
    std::vector<std::string> itemLabels_;
};

class CFontSizeDropDown;

// The screen's font families in the system's order; choosing one refills
// the linked size list.
class CFontDropDown : public CRemoteControlDropDownList {
    VL_RUNTIME_CLASS(CFontDropDown, CRemoteControlDropDownList)
public:
    BOOL AutoLoad(UINT id, CWnd* parent) override;
    void SelectItem(int16_t index) override;
    void SetSizeList(CFontSizeDropDown* sizes);

private:
    CFontSizeDropDown* sizeList_ = nullptr;
};

// The sizes of the chosen font, in points.
class CFontSizeDropDown : public CRemoteControlDropDownList {
    VL_RUNTIME_CLASS(CFontSizeDropDown, CRemoteControlDropDownList)
public:
    // The sizes ascending, each once (32767 and more left out); the size
    // chosen before, or the nearest (the smaller of two as near), stays
    // chosen.
    void SetSizes(const std::vector<int>& sizes);
    // The chosen size; 0 with none.
    int GetSelectedSize() const;
};

// The 17 sizes a scalable face offers, in points.
const std::vector<int>& ScalableFontSizes();
