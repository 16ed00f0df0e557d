// The side panel's acquire page (the first tab): a list of four items, and
// below it the form of the item chosen.
//
//   item   mode   form   what it offers
//   0      1      560    open pictures, open a collection, a collection from a folder
//   1      2      565    a device (TWAIN sources, then acquire plug-ins), picture 567, OK
//   2      3      565    the same devices, picture 568, OK
//   3      4      1658   web links
//
// A device form's OK stays disabled until a device is chosen in its
// drop-down; the chosen name becomes the current TWAIN device name, for
// plug-ins too. Forms are kept, so a page switch and back shows the last
// item's form as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/PanelArtForm.h"
#include "panel/PanelButtons.h"
#include "panel/PanelDropDown.h"
#include "panel/PageItemList.h"
#include "panel/PanelListBox.h"
#include "panel/RemotePanelPage.h"
#include "panel/WebLinksPage.h"

class AcquirePage;
class AcquireDeviceSubPage;
class CVellunaRemoteControl;

constexpr int32_t kAcquireDiskMode = 1;
constexpr int32_t kAcquireFirstDeviceMode = 2;
constexpr int32_t kAcquireSecondDeviceMode = 3;
constexpr int32_t kAcquireLinksMode = 4;
constexpr UINT kAcquireItemLabels[4] = {820, 821, 822, 823};
// Form templates and help contexts of the modes 1 to 4 (mode 0 has 1658).
constexpr UINT kAcquireFormTemplates[4] = {560, 565, 565, 1658};
constexpr int32_t kAcquireHelpContexts[4] = {1651, 565, 566, 1658};
// Backgrounds: disk and links forms, device forms (palette, deeper screens).
constexpr UINT kAcquireListArt = 562;
constexpr UINT kAcquireListDeepArt = 589;
constexpr UINT kAcquireDeviceArt = 559;
constexpr UINT kAcquireDeviceDeepArt = 587;
// The disk list: strings and pictures of its three items.
constexpr UINT kAcquireDiskLabels[3] = {5, 9, 10};
constexpr const char* kAcquireDiskIcons[3] = {"openpix", "opencoll", "prevfold"};
constexpr UINT kAcquireDiskList = 1652;
constexpr RECT kAcquireDiskListRect = {22, 7, 22 + 128, 7 + 172};
// A device form: the drop-down, the picture and OK.
constexpr UINT kAcquireDeviceList = 1681;
constexpr UINT kAcquireDeviceOk = 1139;
constexpr RECT kAcquireDeviceListRect = {20, 5, 20 + 134, 5 + 17};
constexpr RECT kAcquirePictureRect = {22, 27, 150, 119};
constexpr RECT kAcquireOkRect = {20, 126, 20 + 134, 126 + 17};
constexpr UINT kAcquirePictures[2] = {567, 568};
constexpr int16_t kAcquireDevicePrompts[2] = {140, 141};
constexpr const char* kAcquireDeviceIcon = "mycam";

// One device of a device form.
struct AcquireDeviceRecord {
    std::string name;
    std::string second;
    // 0 a TWAIN source, 1 an acquire plug-in.
    int32_t plugIn = 0;
};
// The TWAIN sources, then the acquire plug-ins.
std::vector<AcquireDeviceRecord> BuildAcquireDeviceList();

// The page's item list: disk, two devices, links.
class CRemoteAcquireListBox : public CPageItemListBox {
    VL_RUNTIME_CLASS(CRemoteAcquireListBox, CPageItemListBox)
public:
    explicit CRemoteAcquireListBox(AcquirePage* page = nullptr);
};

// The disk form's list: pictures, collections, a collection from a folder.
class CRemoteAquireDiskListBox : public CRemoteControlListBox {
    VL_RUNTIME_CLASS(CRemoteAquireDiskListBox, CRemoteControlListBox)
public:
    explicit CRemoteAquireDiskListBox(AcquirePage* page = nullptr);
    void InitializeList() override;
    void FillLabels() override;
    void FillIconNames() override;

protected:
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    AcquirePage* page_;
};

class AcquireDiskSubPage : public PanelArtForm {
    VL_RUNTIME_CLASS(AcquireDiskSubPage, PanelArtForm)
public:
    explicit AcquireDiskSubPage(AcquirePage* page = nullptr);
    void OnInitialUpdate() override;
    CRemoteAquireDiskListBox& DiskList() { return list_; }

private:
    CRemoteAquireDiskListBox list_;
};

class CAcquireDeviceDropDownList : public CLabeledStringDropDownList {
    VL_RUNTIME_CLASS(CAcquireDeviceDropDownList, CLabeledStringDropDownList)
public:
    explicit CAcquireDeviceDropDownList(AcquireDeviceSubPage* subPage = nullptr) : subPage_(subPage) {}
    void SelectItem(int16_t index) override;

private:
    AcquireDeviceSubPage* subPage_;
};

class AcquireDeviceSubPage : public PanelArtForm {
    VL_RUNTIME_CLASS(AcquireDeviceSubPage, PanelArtForm)
public:
    // `variant` 0 or 1: picture 567 or 568, prompt 140 or 141.
    AcquireDeviceSubPage(AcquirePage* page = nullptr, int variant = 0);
    void OnInitialUpdate() override;
    // The picture again, OK enabled, and the chosen name as the current
    // TWAIN device name.
    void OnAcquireDeviceChosen();
    // The record at the drop-down's chosen position; null with none.
    const AcquireDeviceRecord* GetChosenAcquireDevice() const;

    CAcquireDeviceDropDownList& Devices() { return devices_; }
    CRemoteStateControllerOKButton& OkButton() { return ok_; }
    HWND Picture() const { return picture_; }
    UINT PictureId() const { return pictureId_; }
    const std::vector<AcquireDeviceRecord>& Records() const { return records_; }
    const std::vector<std::string>& IconNames() const { return iconNames_; }

private:
    CAcquireDeviceDropDownList devices_;
    CRemoteStateControllerOKButton ok_;
    HWND picture_ = nullptr;
    UINT pictureId_;
    int16_t prompt_;
    std::vector<std::string> names_;
    std::vector<std::string> iconNames_;
    std::vector<AcquireDeviceRecord> records_;
};

class AcquireLinksSubPage : public PanelArtForm {
    VL_RUNTIME_CLASS(AcquireLinksSubPage, PanelArtForm)
public:
    explicit AcquireLinksSubPage(AcquirePage* page = nullptr);
    void OnInitialUpdate() override;
    CRemoteInternetURLListBox& LinkList() { return links_; }

private:
    CRemoteInternetURLListBox links_;
};

class AcquirePage : public RemotePanelPage, public PanelFormOwner {
public:
    explicit AcquirePage(CVellunaRemoteControl* panel);
    ~AcquirePage() override;

    void Show(int32_t mode) override;
    void Run() override;
    void OnModeChanged(int32_t mode) override;

    CRemoteAcquireListBox* ItemList() { return itemList_.m_hWnd != nullptr ? &itemList_ : nullptr; }
    // The form of a mode (1 to 4); null before its first showing.
    PanelArtForm* SubPage(int32_t mode) const;
    void FormGone(PanelArtForm* form) override;
    // The category of links the links form lists.
    int32_t LinkCategory() const { return kFirstLinkCategory; }

private:
    PanelArtForm* MakeSubPage(int32_t mode);

    CVellunaRemoteControl* panel_;
    CRemoteAcquireListBox itemList_;
    PanelArtForm* subPages_[4] = {};
};
