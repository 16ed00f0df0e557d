// The side panel's owner-drawn lists and the arrow strip beside a list that
// holds more items than it shows.
//
// CRemoteControlListBox draws its items as white text on the panel's dark
// colour or, in bitmap mode, as an icon on the "lb" tile with the text
// beside it; it marks the pressed item (F art or a green frame) and the one
// under the resting pointer (O art or a cyan frame). Subclasses supply the
// texts (FillLabels), the icon names (FillIconNames) and what a click does.
//
//   class ActionList : public CRemoteControlListBox {
//       void FillLabels() override { NewLabels(); labels_->push_back("Open"); }
//   };
//   list.SubclassDlgItem(kSharedListItem, panelBar);
//   list.InitializeList();
//
// When the items overflow, the list narrows by the arrow art's width and a
// CRemoteControlListBoxScroller stands at its right: an up and a down
// arrow that scroll the list by one item and repeat while held.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panel/PanelButtons.h"
#include "platform/framework/ControlWrappers.h"
#include "platform/framework/View.h"

class CRemoteControlListBox;

// The system's order of texts for people: letters compare without regard to
// case first; of two texts that differ only in case the lower-case one comes
// first. -1, 0 or 1.
int SystemStringOrder(const char* a, const char* b);

constexpr UINT_PTR kListHoverTimerId = 4433;
constexpr UINT kListScrollerId = 1139;
constexpr UINT kPageUpArrowId = 1680;
constexpr UINT kPageDownArrowId = 1681;
// The pause after the first step of a held arrow.
constexpr DWORD kArrowRepeatPauseMs = 500;
// The list art and the arrows' art.
constexpr const char* kListArt = "lb";
constexpr const char* kPageUpArt = "rmpageu";
constexpr const char* kPageDownArt = "rmpaged";
// DrawText flags the list uses.
constexpr UINT kListTextFormat = 36;   // single line, vertically centred, left
constexpr UINT kSingleLineFlag = 0x20;
constexpr UINT kCalculateOnlyFlag = 0x400;

// An arrow of the strip: draws its art by name ("rmpageu", "rmpaged").
class CRemoteScrollArrowButton : public CRemoteControlButton {
    VL_RUNTIME_CLASS(CRemoteScrollArrowButton, CRemoteControlButton)
public:
    CRemoteScrollArrowButton(CRemoteControlListBox* list, const char* artName, int step)
        : list_(list), artName_(artName), step_(step)
    {
    }

    // Loads the five pictures, for measuring only.
    virtual void LoadArrowArt();
    // Scrolls by the arrow's step while the press lasts: one step, a pause
    // of 500 ms, then steps until the release or the arrow's end.
    virtual void AutoRepeat(int x, int y);

    int16_t GetArtWidth() const;
    int16_t GetArtHeight() const;
    const CString& ArtName() const { return artName_; }
    // Mouse moves the drop-down list window passes on.
    void ForwardMouseMove(UINT flags, int x, int y);

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    CRemoteControlListBox* list_;
    CString artName_;
    int step_;
};

class CRemotePageUpButton : public CRemoteScrollArrowButton {
public:
    explicit CRemotePageUpButton(CRemoteControlListBox* list) : CRemoteScrollArrowButton(list, kPageUpArt, -1) {}
};

class CRemotePageDownButton : public CRemoteScrollArrowButton {
public:
    explicit CRemotePageDownButton(CRemoteControlListBox* list) : CRemoteScrollArrowButton(list, kPageDownArt, 1) {}
};

// The strip with the two arrows, a child of the list's parent.
class CRemoteControlListBoxScroller : public CView {
    VL_RUNTIME_CLASS(CRemoteControlListBoxScroller, CView)
public:
    explicit CRemoteControlListBoxScroller(CRemoteControlListBox* list = nullptr);
    ~CRemoteControlListBoxScroller() override;

    // `rect` in screen coordinates; the strip is ArrowWidth wide.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    // Both Disabled hide the strip; anything else shows it.
    void SetArrowStates(ButtonState up, ButtonState down);

    CRemotePageUpButton& UpArrow() { return *up_; }
    CRemotePageDownButton& DownArrow() { return *down_; }
    int16_t ArrowWidth() const { return arrowWidth_; }
    bool StripVisible() const { return stripVisible_; }

protected:
    void OnDraw(CDC* dc) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT message) override;
    // The strip object goes with its window.
    void PostNcDestroy() override;

private:
    std::unique_ptr<CRemotePageUpButton> up_;
    std::unique_ptr<CRemotePageDownButton> down_;
    COLORREF backgroundColor_ = RGB(17, 17, 17);
    int16_t arrowWidth_ = 0;
    bool stripVisible_ = false;
};

class CRemoteControlListBox : public CListBox {
    VL_RUNTIME_CLASS(CRemoteControlListBox, CListBox)
public:
    CRemoteControlListBox();
    ~CRemoteControlListBox() override;

    void DrawItem(DRAWITEMSTRUCT* item) override;
    void MeasureItem(MEASUREITEMSTRUCT* item) override;
    int CompareItem(COMPAREITEMSTRUCT* item) override;
    virtual void UpdateScroller();
    virtual void InitializeList();
    virtual void SetStrings(const std::vector<std::string>& strings);
    virtual BOOL BeginHover();
    virtual void EndHover();
    // The item texts: every subclass makes them.
    virtual void FillLabels() = 0;
    // Bitmap-mode subclasses add one icon name per item.
    virtual void FillIconNames();

    // Frees the font and both lists, hides the strip, empties the list and
    // gives the window back to its dialog item.
    void ResetContent();
    void SetTopIndex(int index);
    void SetCurSel(int16_t index);
    void ClearMarks();
    void ClearHover();
    // The item under a client point (-1 on the top pixel row at the top);
    // `outside` is set when the point leaves the hover bounds.
    int16_t ItemFromPoint(int x, int y, int* outside) const;
    int LoadItemIcon(const std::string& iconName);
    void SetIconNames(std::unique_ptr<std::vector<std::string>> names);

    // Modes, set by the subclass's constructor.
    void SetDrawBitmaps(bool on) { drawBitmaps_ = on; }
    void SetDrawLabels(bool on) { drawLabels_ = on; }
    void SetNoErase(bool on) { noErase_ = on; }
    void SetTextFormat(UINT format) { textFormat_ = format; }

    int16_t PressedItem() const { return pressedItem_; }
    int16_t HoverItem() const { return hoverItem_; }
    int32_t LastTopIndex() const { return lastTopIndex_; }
    bool HoverTracking() const { return hoverTracking_; }
    bool ScrollerShown() const { return scrollerShown_; }
    CRemoteControlListBoxScroller* Scroller() const { return scroller_; }
    int32_t ItemHeight() const { return itemHeight_; }
    int32_t ArtWidth() const { return artWidth_; }
    HFONT ListFont() const { return static_cast<HFONT>(listFont_.GetSafeHandle()); }
    const std::vector<std::string>* Labels() const { return labels_.get(); }

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;

    // A fresh, empty label list (FillLabels starts with it when there is
    // none).
    void NewLabels();

    std::unique_ptr<std::vector<std::string>> labels_;
    std::unique_ptr<std::vector<std::string>> iconNames_;

protected:
    void InvalidateItem(int index);
    // ItemHeight and Descent from the list font (the system font without one).
    void MeasureListFont();
    // Destroys the strip and gives the list its width back.
    void RemoveStrip();
    const std::string& Entry(const std::vector<std::string>* list, int index) const;
    void LoadArt(CBitmap& art, char suffix, bool fallBackToUp);

    CFont listFont_;
    int16_t pressedItem_ = -1;
    int16_t hoverItem_ = -1;
    int32_t lastTopIndex_ = 0;
    RECT hoverItemRect_{};
    bool hoverTracking_ = false;
    bool drawBitmaps_ = false;
    bool drawLabels_ = true;
    bool scrollerShown_ = false;
    bool noErase_ = false;
    RECT hoverBounds_{};
    int16_t cachedIconItem_ = -1;
    int32_t artWidth_ = 0;
    int32_t artHeight_ = 0;
    int32_t iconWidth_ = 0;
    int32_t iconHeight_ = 0;
    int32_t itemHeight_ = -1;
    int32_t descent_ = 0;
    UINT textFormat_ = kListTextFormat;
    CBitmap selectedArt_;
    CBitmap upArt_;
    CBitmap hoverArt_;
    CBitmap downArt_;
    CBitmap disabledArt_;
    HBITMAP itemIcon_ = nullptr;
    CRemoteControlListBoxScroller* scroller_ = nullptr;
    COLORREF backgroundColor_ = RGB(17, 17, 17);
};
