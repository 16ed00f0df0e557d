// The side panel's share page (the third tab): a list of three items, and
// below it the form of the item chosen.
//
//   item   mode   what it does                       form
//   0      10     print at a snapshot size            580: size and layout choices,
//                                                         Print, placement, page setup
//   1      11     hand the picture to the companion   none (runs at once)
//   2      12     open a photo page from a template   570: template group and thumbnails
//
// The print sizes, by the radios' positions from the top:
//
//   radio    1690       1692    1691    1693    1699
//   inches   1.5x2.25   3x5     4x6     5x7     no fixed size
//
// Returning to the page with the send item as its last one shows it
// without sending again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "panel/PanelArtForm.h"
#include "panel/PanelButtons.h"
#include "panel/PanelDropDown.h"
#include "panel/PageItemList.h"
#include "panel/PanelListBox.h"
#include "panel/RemoteControlText.h"
#include "panel/RemotePanelPage.h"

class CVellunaRemoteControl;
class CView;
class MediaFile;
class SharePage;
class SharePhotoPageSubPage;
struct PrintRequest;

constexpr int32_t kSharePrintMode = 10;
constexpr int32_t kShareSendMode = 11;
constexpr int32_t kSharePhotoPageMode = 12;
constexpr UINT kShareItemLabels[3] = {829, 830, 831};
constexpr UINT kSharePrintTemplate = 580;
constexpr UINT kSharePhotoPageTemplate = 570;
// The help contexts of the modes: print, send, photo pages (and none).
constexpr int32_t kSharePrintHelp = 580;
constexpr int32_t kShareSendHelp = 571;
constexpr int32_t kSharePhotoPageHelp = 570;
// Backgrounds of the forms: palette screens, deeper screens.
constexpr UINT kSharePhotoPageArt = 561;
constexpr UINT kSharePhotoPageDeepArt = 588;
constexpr UINT kSharePrintArt = 562;
constexpr UINT kSharePrintDeepArt = 589;
// Messages and texts of the resource library.
constexpr UINT kNoPictureOpenQuestion = 138;
constexpr UINT kNeedsNewerSystemMessage = 7024;
constexpr UINT kTemplateFileExtensionString = 32879;

// The print form's controls.
constexpr UINT kPrintSizeHeading = 1139;
constexpr UINT kPrintSizeRadios[5] = {1690, 1692, 1691, 1693, 1699};
constexpr UINT kPrintLayoutChoices[2] = {1694, 1695};
constexpr UINT kPrintRule = 1608;
constexpr UINT kPrintLayoutPicture = 1722;
constexpr UINT kPrintButton = 1696;
constexpr UINT kPrintPlacementButton = 1697;
constexpr UINT kPageSetupButton = 1698;
constexpr const char* kSizeRadioArt = "radblk";
constexpr const char* kLayoutChoiceArt = "radblu";
// The photo-page form's controls.
constexpr UINT kPhotoPageGroupList = 1689;
constexpr UINT kPhotoPageTemplateList = 1652;
constexpr RECT kPhotoPageTemplateListRect = {22, 27, 22 + 128, 27 + 153};

// A print size in inches; both 0 for "no fixed size".
struct SharePrintSize {
    double width;
    double height;
};
// Sizes 1 to 4; anything else has no fixed size.
SharePrintSize SharePrintSizeOf(int size);
// The request of the print item: every field cleared, then sizes 1 to 4
// set the fixed-size flag and the size's inches, size 5 (or 0, none
// chosen) the no-fixed-size flag; the second layout choice sets its flag.
void FillSharePrintRequest(int size, bool secondLayout, PrintRequest* request);

// The active view of the main window's active frame: kind 1 for an image
// view, 5 for a photo-page view, and 0 (with null) for any other.
CView* FindActiveDocumentView(int* kind);
// The print placement dialog for the image of the active image or
// photo-page view; nothing without one.
void RunPrintPlacementFromPanel();

// The page's item list: print, send, photo pages.
class CRemoteShareListBox : public CPageItemListBox {
    VL_RUNTIME_CLASS(CRemoteShareListBox, CPageItemListBox)
public:
    explicit CRemoteShareListBox(SharePage* page = nullptr);
};

// The placement button: the page's print placement on any release.
class CHalvornButton : public CRemoteControlTextButton {
    VL_RUNTIME_CLASS(CHalvornButton, CRemoteControlTextButton)
public:
    explicit CHalvornButton(SharePage* controller = nullptr) : controller_(controller) {}

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    SharePage* controller_;
};

// The page setup button: the Print Setup dialog on any release.
class CPageSetupButton : public CRemoteControlTextButton {
    VL_RUNTIME_CLASS(CPageSetupButton, CRemoteControlTextButton)
public:
    explicit CPageSetupButton(SharePage* controller = nullptr) : controller_(controller) {}

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    SharePage* controller_;
};

// The print form: the size radios, the layout choices and three buttons.
class SharePrintSubPage : public PanelArtForm {
    VL_RUNTIME_CLASS(SharePrintSubPage, PanelArtForm)
public:
    explicit SharePrintSubPage(SharePage* page = nullptr);
    ~SharePrintSubPage() override;
    // Binds and places the controls; the first size and the first layout
    // start chosen.
    void OnInitialUpdate() override;

    // 1 to 5 by the chosen radio's position from the top; 0 with none.
    int ChosenSize() const;
    bool SecondLayoutChosen() const;
    // Chooses the radio of a size (1 to 5) or a layout (0 or 1) as a click
    // would.
    void ChooseSize(int size);
    void ChooseLayout(int layout);
    CCustomCheckButton& SizeRadio(int index) { return *sizeRadios_[index]; }
    CCustomCheckButton& LayoutChoice(int index) { return *layoutChoices_[index]; }
    CRemoteStateControllerOKButton& PrintButton() { return printButton_; }
    CHalvornButton& PlacementButton() { return placementButton_; }
    CPageSetupButton& SetupButton() { return setupButton_; }

private:
    CheckButtonGroup sizeGroup_;
    CheckButtonGroup layoutGroup_;
    CRemoteControlText heading_;
    std::unique_ptr<CCustomCheckButton> sizeRadios_[5];
    std::unique_ptr<CCustomCheckButton> layoutChoices_[2];
    CRemoteStateControllerOKButton printButton_;
    CHalvornButton placementButton_;
    CPageSetupButton setupButton_;
    bool bound_ = false;
};

// The template groups: choosing one fills the template list.
class CPhotoPageGroupDropDownList : public CLabeledStringDropDownList {
    VL_RUNTIME_CLASS(CPhotoPageGroupDropDownList, CLabeledStringDropDownList)
public:
    explicit CPhotoPageGroupDropDownList(SharePhotoPageSubPage* subPage = nullptr) : subPage_(subPage) {}
    void SelectItem(int16_t index) override;

private:
    SharePhotoPageSubPage* subPage_;
};

// The templates of a group as thumbnails; a release opens the chosen one.
class CRemoteSharePhotoPageListBox : public CRemoteControlListBox {
    VL_RUNTIME_CLASS(CRemoteSharePhotoPageListBox, CRemoteControlListBox)
public:
    explicit CRemoteSharePhotoPageListBox(SharePage* page = nullptr);
    ~CRemoteSharePhotoPageListBox() override;

    void InitializeList() override;
    void FillLabels() override;
    void FillIconNames() override;
    void DrawItem(DRAWITEMSTRUCT* item) override;

    // Deletes the entries and empties the list and its picture names.
    void ClearEntries();
    void AppendEntry(MediaFile* entry);
    const std::vector<MediaFile*>& Entries() const { return entries_; }
    // The entry of the list's selection; null with none.
    MediaFile* ChosenEntry() const;

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    SharePage* page_;
    std::vector<MediaFile*> entries_;
};

// The photo-page form: the group drop-down and the template list.
class SharePhotoPageSubPage : public PanelArtForm {
    VL_RUNTIME_CLASS(SharePhotoPageSubPage, PanelArtForm)
public:
    explicit SharePhotoPageSubPage(SharePage* page = nullptr);
    ~SharePhotoPageSubPage() override;
    void OnInitialUpdate() override;

    // The groups: every folder of the template folder whose name does not
    // begin with "."; the first is chosen, which fills the templates.
    void FillPhotoPageGroups();
    // The templates of a folder (ending in a separator): its files of the
    // template extension whose names do not begin with "." and that check
    // out as photo pages. An empty list is hidden.
    void FillPhotoPageTemplates(const std::string& folder);
    void OnGroupChosen(int16_t index);

    CPhotoPageGroupDropDownList& Groups() { return groups_; }
    CRemoteSharePhotoPageListBox& Templates() { return templates_; }

private:
    CPhotoPageGroupDropDownList groups_;
    CRemoteSharePhotoPageListBox templates_;
};

class SharePage : public RemotePanelPage, public PanelFormOwner {
public:
    explicit SharePage(CVellunaRemoteControl* panel);
    ~SharePage() override;

    void Show(int32_t mode) override;
    // Shows the saved mode; a saved send is shown without sending.
    void Activate() override;
    void Run() override;
    void OnModeChanged(int32_t mode) override;
    // The print placement dialog of the active view's image.
    virtual void RunPrintPlacement();
    // Hands the active picture to the companion program.
    virtual void Send();

    void RunControlPanelItem();

    CRemoteShareListBox* ItemList() { return itemList_.m_hWnd != nullptr ? &itemList_ : nullptr; }
    SharePrintSubPage* PrintSubPage() const { return printPage_; }
    SharePhotoPageSubPage* PhotoPageSubPage() const { return photoPage_; }
    uint16_t Flags() const { return flags_; }
    void FormGone(PanelArtForm* form) override;

private:
    void PrintActiveView();
    void OpenChosenTemplate();
    void ShowSubPage(CWnd* subPage, bool show);

    static constexpr uint16_t kSuppressRun = 0x0001;

    CVellunaRemoteControl* panel_;
    CRemoteShareListBox itemList_;
    SharePrintSubPage* printPage_ = nullptr;
    SharePhotoPageSubPage* photoPage_ = nullptr;
    uint16_t flags_ = 0;
};
