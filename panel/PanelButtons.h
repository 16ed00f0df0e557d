// The side panel's buttons, all drawn through CFiveStateButton: icon-text
// buttons, check buttons (radio buttons when grouped), toggle buttons, text
// buttons on the common "rmbutt" art, the text button that runs its page,
// the four page tabs and the title plate above the page. Clicks reach the
// parent as BN_CLICKED; owners read a group's choice from the buttons'
// states (Selected).
//
//   CheckButtonGroup sizes;
//   CCustomCheckButton small("small", &sizes), large("large", &sizes);
//   small.AutoLoad(IDC_SMALL, page);
//   large.AutoLoad(IDC_LARGE, page);
#pragma once

#include <vector>

#include "panel/FiveStateButton.h"

class HelpContextScope;
class RemotePanelPage;
class CRemoteStateButton;

// Text-drawing formats of the buttons that draw text (DrawText flags).
constexpr int16_t kIconTextFormat = 36; // single line, vertically centred, left
constexpr int16_t kTextButtonFormat = 37; // the same, centred
// The sound a page tab plays when pressed (a string of the resource library).
constexpr UINT kPanelTabSoundString = 32875;
// The art of every text button.
constexpr const char* kTextButtonArt = "rmbutt";

// What a page tab asks of the panel bar that owns it.
class PanelTabOwner {
public:
    virtual ~PanelTabOwner() = default;
    virtual void SelectPage(int tabId) = 0;
    virtual void ReselectCurrentPage() = 0;
    virtual void ShowTabTitle(CRemoteStateButton* tab) = 0;
    virtual void RestoreTabTitle() = 0;
};

// A panel button: draws nothing while a drop-down list overlaps it and never
// erases its background (the panel's art stays behind it).
class CRemoteControlButton : public CFiveStateButton {
    VL_RUNTIME_CLASS(CRemoteControlButton, CFiveStateButton)
public:
    void DrawItem(DRAWITEMSTRUCT* item) override;
    int16_t TextFormat() const { return textFormat_; }

protected:
    BOOL OnEraseBkgnd(CDC* dc) override;
    int16_t textFormat_ = 0;
};

// An icon from the art named by `iconName` with the window text as a label
// two pixels right of it, in white.
class CIconTextButton : public CRemoteControlButton {
    VL_RUNTIME_CLASS(CIconTextButton, CRemoteControlButton)
public:
    explicit CIconTextButton(const char* iconName = "");

    // Loads the icon's Up art (for its size) and takes the label from the
    // window text and the font strings from the screen.
    virtual void LoadIconBitmap();
    // Binds the item; without a label the button takes the icon's size.
    BOOL AutoLoad(UINT id, CWnd* parent) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;

    void CreateLabelFont();
    // Gives the window back to its dialog item (pages switching option sets
    // bind the same object to another item).
    void DetachFromControl();

    const CString& Label() const { return label_; }
    const CString& IconName() const { return iconName_; }
    int IconWidth() const { return iconWidth_; }
    int IconHeight() const { return iconHeight_; }
    void SetTextColor(COLORREF colour) { textColor_ = colour; }

protected:
    CFont labelFont_;
    CString label_;
    CString iconName_;
    int iconWidth_ = 0;
    int iconHeight_ = 0;
    PanelFontStrings fontStrings_{836, 8138};
    COLORREF textColor_ = RGB(255, 255, 255);
};

// Buttons it knows (not owned); destroying the group leaves them be.
class CheckButtonGroup {
public:
    void Add(CFiveStateButton* button);
    // Every other member that is not under the pointer goes back to Up.
    void ReleaseOthers(CFiveStateButton* button);
    void RemoveAll();
    const std::vector<CFiveStateButton*>& Buttons() const { return buttons_; }

private:
    std::vector<CFiveStateButton*> buttons_;
};

// A check button: in a group it acts as a radio button (a click selects it
// and releases the others); alone, a click turns it on or off.
class CCustomCheckButton : public CIconTextButton {
    VL_RUNTIME_CLASS(CCustomCheckButton, CIconTextButton)
public:
    explicit CCustomCheckButton(const char* iconName = "", CheckButtonGroup* group = nullptr);

    void SetState(ButtonState state) override;
    void SetGroup(CheckButtonGroup* group);
    CheckButtonGroup* Group() const { return group_; }
    bool Checked() const { return checked_; }

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    CheckButtonGroup* group_ = nullptr;
    bool checked_ = false;
};

// On and off by clicks; a press dragged off the button leaves it off.
class CCustomToggleButton : public CRemoteControlButton {
    VL_RUNTIME_CLASS(CCustomToggleButton, CRemoteControlButton)
public:
    void SetState(ButtonState state) override;
    bool ToggledOn() const { return toggledOn_; }

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    bool toggledOn_ = false;
};

// Its window text centred on the "rmbutt" art: white, grey when disabled.
class CRemoteControlTextButton : public CRemoteControlButton {
    VL_RUNTIME_CLASS(CRemoteControlTextButton, CRemoteControlButton)
public:
    CRemoteControlTextButton();
    BOOL AutoLoad(UINT id, CWnd* parent) override;
    void DrawItem(DRAWITEMSTRUCT* item) override;
    void CreateCaptionFont();

protected:
    CFont captionFont_;
    PanelFontStrings fontStrings_{836, 8138};
};

// The text button that has its page carry out its action when released over
// it.
class CRemoteStateControllerOKButton : public CRemoteControlTextButton {
    VL_RUNTIME_CLASS(CRemoteStateControllerOKButton, CRemoteControlTextButton)
public:
    explicit CRemoteStateControllerOKButton(RemotePanelPage* controller = nullptr) : controller_(controller) {}
    void SetController(RemotePanelPage* controller) { controller_ = controller; }

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    RemotePanelPage* controller_;
};

// The page tabs: ids, help contexts and title art.
struct PanelTabFacts {
    UINT controlId;
    UINT helpContext;
    const char* deepTitle;    // screens of 16 bits and more
    const char* paletteTitle; // fewer
};
// The row of a tab id; null for other ids.
const PanelTabFacts* FindPanelTab(int tabId);

// A page tab of the panel bar: its art is kept, "24" art on deep screens;
// while under the pointer its page's title shows on the plate and its help
// context is the current one.
class CRemoteStateButton : public CRemoteControlButton {
    VL_RUNTIME_CLASS(CRemoteStateButton, CRemoteControlButton)
public:
    CRemoteStateButton();
    ~CRemoteStateButton() override;

    void SetOwner(PanelTabOwner* owner) { owner_ = owner; }
    UINT HelpContextId() const { return helpContextId_; }
    bool HoldsHelpContext() const { return hoverHelpScope_ != nullptr; }

    void SetState(ButtonState state) override;
    BOOL AutoLoad(UINT id, CWnd* parent) override;
    BOOL BeginHover() override;
    void EndHover() override;

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    void DropHelpScope();

    HelpContextScope* hoverHelpScope_ = nullptr;
    UINT helpContextId_ = 0;
    PanelTabOwner* owner_ = nullptr;
};

// The title plate above the page: the shown page's title (Selected), or the
// title of the tab under the pointer (Hover).
class CControlStateText : public CRemoteControlButton {
    VL_RUNTIME_CLASS(CControlStateText, CRemoteControlButton)
public:
    void SetPageTitle(int tabId, int hover);
    int PageId() const { return pageId_; }
    const CString& TitleName() const { return titleName_; }

private:
    int pageId_ = -1;
    CString titleName_;
};
