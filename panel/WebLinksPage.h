// The side panel's page of web links (the fourth tab): a list of three link
// categories at the top and, on a form below it, the links of the chosen
// category. Releasing the button on a link opens its address in the
// browser.
//
//   category list item   0    1    2
//   category            13   14   16
//
// The page keeps the panel page slots: `Show` with a category shows it (0
// hides both lists), `Run` opens the selected link, `OnModeChanged` refills
// the links; `Activate` shows the category last shown (13 at first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel/PanelListBox.h"
#include "panel/RemotePanelPage.h"
#include "panel/PanelArtForm.h"

class CVellunaRemoteControl;
class WebLinksPage;

// The form's template and the place of the lists.
constexpr UINT kWebLinksFormTemplate = 1657;
constexpr RECT kWebLinksFormRect = {0, 147, 252, 392};
constexpr RECT kCategoryListRect = {24, 80, 24 + 128, 80 + 65};
constexpr RECT kLinkListRect = {22, 7, 22 + 128, 7 + 172};
constexpr UINT kWebLinksListId = 1652;
// The form's background: 562 on screens with fewer than 16 bits per pixel,
// else 589.
constexpr UINT kWebLinksArt = 562;
constexpr UINT kWebLinksDeepArt = 589;
// The first category and the three the category list offers.
constexpr int32_t kFirstLinkCategory = 13;
constexpr int32_t kCategoryListCategories[3] = {13, 14, 16};
constexpr UINT kCategoryListLabels[3] = {832, 834, 835};

// The links of a category: the string ids of their names and addresses and
// their picture names, in order.
struct WebLinkCategory {
    int32_t category;
    std::vector<UINT> names;
    std::vector<UINT> addresses;
    std::vector<const char*> pictures;
};
// The category's links; null for a category that has none.
const WebLinkCategory* FindWebLinkCategory(int32_t category);

// The category list: three entries for the categories 13, 14 and 16.
class CRemoteInternetListBox : public CRemoteControlListBox {
    VL_RUNTIME_CLASS(CRemoteInternetListBox, CRemoteControlListBox)
public:
    explicit CRemoteInternetListBox(WebLinksPage* page = nullptr) : page_(page) {}
    void FillLabels() override;

protected:
    // A release on the selected entry switches to its category.
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    WebLinksPage* page_;
};

// The link list: names (the items), addresses and picture names of a
// category: the web links page's current one, or the fixed category given
// to a list owned by another page. A release runs the owner page.
class CRemoteInternetURLListBox : public CRemoteControlListBox {
    VL_RUNTIME_CLASS(CRemoteInternetURLListBox, CRemoteControlListBox)
public:
    explicit CRemoteInternetURLListBox(RemotePanelPage* owner = nullptr, int32_t category = kFirstLinkCategory);
    void FillLabels() override;
    void FillIconNames() override;
    // Empties the three lists and the items and fills them again for the
    // page's category.
    void Refill();
    // The address of an entry; "" outside the list.
    std::string AddressAt(int index) const;
    const std::vector<std::string>& Addresses() const { return addresses_; }
    // The address of the selected link: 0 (and `link` unchanged) with no
    // selection.
    int GetChosenLink(std::string* link) const;
    int32_t Category() const;

protected:
    // A release runs the owner page.
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    RemotePanelPage* owner_;
    int32_t category_;
    std::vector<std::string> addresses_;
};

// The form below the category list: the link list on the background art.
class WebLinksForm : public PanelArtForm {
    VL_RUNTIME_CLASS(WebLinksForm, PanelArtForm)
public:
    explicit WebLinksForm(WebLinksPage* page = nullptr);
    // Makes the link list as control 1652 of the form.
    void OnInitialUpdate() override;
    CRemoteInternetURLListBox* LinkList() { return linkList_.m_hWnd != nullptr ? &linkList_ : nullptr; }

private:
    CRemoteInternetURLListBox linkList_;
};

class WebLinksPage : public RemotePanelPage, public PanelFormOwner {
public:
    explicit WebLinksPage(CVellunaRemoteControl* panel);
    ~WebLinksPage() override;

    // 0 hides both lists; a category becomes the current one: the lists are
    // made when needed, shown, and the links refilled.
    void Show(int32_t category) override;
    // Opens the address of the selected link; nothing without a selection.
    void Run() override;
    // Refills the link list for the current category.
    void OnModeChanged(int32_t mode) override;

    int32_t Category() const { return savedMode_; }
    int32_t PreviousCategory() const { return previousCategory_; }
    CRemoteInternetListBox* CategoryList()
    {
        return categoryList_.m_hWnd != nullptr ? &categoryList_ : nullptr;
    }
    WebLinksForm* Form() const { return form_; }
    CRemoteInternetURLListBox* LinkList() const { return form_ != nullptr ? form_->LinkList() : nullptr; }
    void FormGone(PanelArtForm* form) override;

private:
    CVellunaRemoteControl* panel_;
    int32_t previousCategory_ = 0;
    CRemoteInternetListBox categoryList_;
    WebLinksForm* form_ = nullptr;
};
