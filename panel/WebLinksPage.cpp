/*
 * Offers a short list of categories and, below it, the named links of the chosen one, and opens
 * the address of a link that is clicked. A release on a category calls the page's Show, which
 * records the category, makes the windows it lacks and refills the link list; a release on a link
 * calls Run, which asks that list for the selected address. The page's saved category ties the two
 * lists together: the link list reads it at every fill, so it must be set before a refill.
 */
#include "panel/WebLinksPage.h"

#include "output/WebLinks.h"
#include "panel/FiveStateButton.h"
#include "panel/VellunaRemoteControl.h"
#include "services/DibResources.h"
#include "services/HelpContext.h"

#include <new>

namespace {

// The help context the page holds while it is shown.
constexpr int32_t kWebLinksHelpContext = 1657;

// Both ends are included: StringRun(102, 106) gives the five ids 102 to 106.
std::vector<UINT> StringRun(UINT first, UINT last)
{
    std::vector<UINT> ids;
    for (UINT id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// The three lists of a row run in parallel and must stay equally long, because FillLabels uses one
// index for both name and address. The table is static, so the pointers FindWebLinkCategory
// returns stay valid between calls.
const std::vector<WebLinkCategory>& WebLinkCategories()
{
    static const std::vector<WebLinkCategory> categories = {
        {13, {840, 841, 842}, {845, 846, 847}, {"WLHOME", "WLPRODUCTS", "WLCONTACT"}},
        {14, StringRun(102, 106), StringRun(107, 111), {"WLSCHOOL", "WLACADEMY", "WLEXHIBIT", "WLGALLERY", "WLGUIDE"}},
        {16, StringRun(112, 116), StringRun(117, 121), {"WLMAGAZINE", "WLJOURNAL", "WLNEWS", "WLFORUM", "WLREVIEWS"}},
        {15,
         {38, 39, 40, 41, 42, 43, 48, 49, 37},
         {56, 57, 58, 59, 64, 87, 92, 93, 101},
         {"WLCAMERA1", "WLCAMERA2", "WLCAMERA3", "WLCAMERA4", "WLPRINTER1", "WLPRINTER2", "WLSCANNER", "WLFILM",
          "WLLENSES"}},
        {4,
         StringRun(122, 128),
         StringRun(129, 135),
         {"WLSEARCH1", "WLSEARCH2", "WLSEARCH3", "WLLIBRARY", "WLDIRECT1", "WLDIRECT2", "WLDIRECT3"}},
    };
    return categories;
}

} // namespace

const WebLinkCategory* FindWebLinkCategory(int32_t category)
{
    for (const WebLinkCategory& entry : WebLinkCategories())
        if (entry.category == category)
            return &entry;
    return nullptr;
}

// ---- The category list ------------------------------------------------------------------

void CRemoteInternetListBox::FillLabels()
{
    NewLabels();
    for (UINT id : kCategoryListLabels)
        labels_->push_back(PanelString(id).c_str());
}

void CRemoteInternetListBox::OnLButtonUp(UINT flags, CPoint point)
{
    CRemoteControlListBox::OnLButtonUp(flags, point);
    // The range test keeps the index inside the three-entry category table, and the release counts
    // only on the entry that is selected: a release on selected item 2 shows category 16.
    const int item = ItemFromPoint(point.x, point.y, nullptr);
    if (page_ == nullptr || item < 0 || item >= 3 || item != GetCurSel())
        return;
    page_->Show(kCategoryListCategories[item]);
}

// ---- The link list ----------------------------------------------------------------------

CRemoteInternetURLListBox::CRemoteInternetURLListBox(RemotePanelPage* owner, int32_t category)
    : owner_(owner), category_(category)
{
    SetDrawBitmaps(true);
}

int32_t CRemoteInternetURLListBox::Category() const
{
    // A web links page overrides the fixed category. With another kind of owner, or none, the cast
    // gives null and category_ is used.
    if (const auto* links = dynamic_cast<const WebLinksPage*>(owner_))
        return links->Category();
    return category_;
}

int CRemoteInternetURLListBox::GetChosenLink(std::string* link) const
{
    if (m_hWnd == nullptr)
        return 0;
    // An empty address means no link here, whether nothing is selected or the string itself is
    // empty.
    const std::string address = AddressAt(GetCurSel());
    if (address.empty())
        return 0;
    if (link != nullptr)
        *link = address;
    return 1;
}

void CRemoteInternetURLListBox::FillLabels()
{
    NewLabels();
    // Cleared before the category is looked up, so an unknown category leaves no old addresses
    // behind. Below, labels and addresses grow together, which makes item i open address i.
    addresses_.clear();
    const WebLinkCategory* category = FindWebLinkCategory(Category());
    if (category == nullptr)
        return;
    for (size_t i = 0; i < category->names.size(); ++i) {
        labels_->push_back(PanelString(category->names[i]).c_str());
        addresses_.push_back(PanelString(category->addresses[i]).c_str());
    }
}

void CRemoteInternetURLListBox::FillIconNames()
{
    const WebLinkCategory* category = FindWebLinkCategory(Category());
    if (category == nullptr || iconNames_ == nullptr)
        return;
    for (const char* name : category->pictures)
        iconNames_->push_back(name);
}

void CRemoteInternetURLListBox::Refill()
{
    if (m_hWnd == nullptr)
        return;
    // As ResetContent, but the list is a window of its own: it stays ours.
    listFont_.DeleteObject();
    labels_.reset();
    iconNames_.reset();
    addresses_.clear();
    if (scrollerShown_)
        RemoveStrip();
    CListBox::ResetContent();
    // The old index would refer to an item that is gone.
    pressedItem_ = -1;
    InitializeList();
    Invalidate();
}

std::string CRemoteInternetURLListBox::AddressAt(int index) const
{
    // With no selection GetCurSel gives -1; the sign is tested first because the cast would turn
    // it into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= addresses_.size())
        return {};
    return addresses_[static_cast<size_t>(index)];
}

void CRemoteInternetURLListBox::OnLButtonUp(UINT flags, CPoint point)
{
    CRemoteControlListBox::OnLButtonUp(flags, point);
    if (owner_ != nullptr)
        owner_->Run();
}

// ---- The form ---------------------------------------------------------------------------

WebLinksForm::WebLinksForm(WebLinksPage* page)
    : PanelArtForm(kWebLinksFormTemplate, kWebLinksArt, kWebLinksDeepArt, page), linkList_(page)
{
}

void WebLinksForm::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    // A repeated call keeps the list already made.
    if (linkList_.m_hWnd != nullptr)
        return;
    if (linkList_.Create(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VISIBLE, kLinkListRect, this,
                         kWebLinksListId))
        linkList_.InitializeList();
}

// ---- The page ---------------------------------------------------------------------------

WebLinksPage::WebLinksPage(CVellunaRemoteControl* panel) : RemotePanelPage(panel), panel_(panel), categoryList_(this)
{
    savedMode_ = kFirstLinkCategory;
    mode_ = 0;
}

WebLinksPage::~WebLinksPage()
{
    if (categoryList_.m_hWnd != nullptr)
        categoryList_.ResetContent();
    // form_ is cleared before the form is destroyed, so a FormGone call during that finds nothing
    // to match and LinkList gives null.
    PanelArtForm* form = form_;
    form_ = nullptr;
    DestroyPanelForm(form);
}

void WebLinksPage::FormGone(PanelArtForm* form)
{
    if (form_ == form)
        form_ = nullptr;
}

void WebLinksPage::Show(int32_t category)
{
    if (category == 0) {
        if (categoryList_.m_hWnd != nullptr) {
            categoryList_.ShowWindow(SW_HIDE);
            // The list window is the panel's; it goes back to the panel.
            categoryList_.ResetContent();
        }
        // Unlike the category list, the form is only hidden and is used again at the next Show.
        // savedMode_ also stays, so the category is remembered.
        if (form_ != nullptr && form_->m_hWnd != nullptr)
            form_->ShowWindow(SW_HIDE);
        ReleaseHelpScope();
        mode_ = 0;
        return;
    }
    // The page's help context while it is shown.
    if (mode_ == 0)
        HoldHelpScope(new (std::nothrow) HelpContextScope(kWebLinksHelpContext));
    // Showing the same category again keeps the previous one: after 13, then 14, then 14 again, it
    // is still 13.
    if (category != savedMode_)
        previousCategory_ = savedMode_;
    savedMode_ = category;
    mode_ = category;
    if (panel_ == nullptr || panel_->m_hWnd == nullptr)
        return;
    if (categoryList_.m_hWnd == nullptr && categoryList_.SubclassDlgItem(kSharedListItem, panel_)) {
        // SetWindowPos wants a size, not a far corner: 152 - 24 gives width 128 and 145 - 80 gives
        // height 65.
        categoryList_.SetWindowPos(nullptr, kCategoryListRect.left, kCategoryListRect.top,
                                   kCategoryListRect.right - kCategoryListRect.left,
                                   kCategoryListRect.bottom - kCategoryListRect.top,
                                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        categoryList_.InitializeList();
    }
    if (categoryList_.m_hWnd != nullptr) {
        // A category outside the three, such as 15 or 4, leaves the selection as it was.
        for (int i = 0; i < 3; ++i)
            if (kCategoryListCategories[i] == category)
                categoryList_.SetCurSel(static_cast<int16_t>(i));
        categoryList_.ShowWindow(SW_SHOWNA);
    }
    if (form_ == nullptr) {
        // Kept in a local until Create succeeds, so form_ never points to a deleted form.
        auto* form = new (std::nothrow) WebLinksForm(this);
        // A failed creation has deleted the form.
        if (form != nullptr && form->Create(nullptr, nullptr, WS_CHILD, kWebLinksFormRect, panel_, 0)) {
            form_ = form;
            form_->OnInitialUpdate();
        }
    }
    if (form_ != nullptr)
        form_->ShowWindow(SW_SHOWNA);
    OnModeChanged(category);
}

void WebLinksPage::OnModeChanged(int32_t)
{
    // The argument is not needed, as the refill reads the page's saved category. Without a form or
    // list window there is nothing to refill.
    if (CRemoteInternetURLListBox* list = LinkList())
        list->Refill();
}

void WebLinksPage::Run()
{
    CRemoteInternetURLListBox* list = LinkList();
    if (list == nullptr)
        return;
    std::string address;
    if (list->GetChosenLink(&address) != 0)
        vl::output::OpenWebAddress(address.c_str());
}
