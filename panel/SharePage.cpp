/*
 * Prints the open picture or photo page, sends the open picture, or opens a photo-page template,
 * depending on the mode the page is in. Show records the mode being left and the new one;
 * OnModeChanged then hides the old mode's form and creates the new one's at its first use. The
 * send mode has no form and runs at once. Run leads to RunControlPanelItem, which checks that a
 * picture is open where one is needed and acts by mode_. The print form supplies size and layout,
 * while the photo-page form lists template folders and the files of the chosen one.
 */
#include "panel/SharePage.h"

#include "imagedoc/ImageFileCommands.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/OvImageMFCView.h"
#include "imaging/image/ImageWindows.h"
#include "model/MediaFile.h"
#include "model/PrintingCalls.h"
#include "output/OutputServices.h"
#include "output/Sharing.h"
#include "formats/ImageEntry.h"
#include "panel/PanelPageCalls.h"
#include "panel/PanelShellCalls.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/Frame.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/System.h"
#include "services/HelpContext.h"
#include "templates/OvPhotoPageMFCView.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateLibrary.h"

#include <iterator>
#include <new>

namespace {

// Indexed by the chosen size less one: size 1 is 1.5 by 2.25, size 4 is 5 by 7. The form's fifth
// radio has no entry here and means fitting to the page.
constexpr SharePrintSize kSharePrintSizes[4] = {{1.5, 2.25}, {3, 5}, {4, 6}, {5, 7}};

// The print form's controls: left, top, width, height in the form.
struct SharePlace {
    UINT id;
    // The right and bottom members hold a width and a height, not edges: {22, 7, 129, 17} reaches
    // to x 151 and y 24. RECT functions that expect edges would misread it.
    RECT rect;
};
constexpr SharePlace kSharePrintPlaces[] = {
    {kPrintSizeHeading, {22, 7, 129, 17}},      {1690, {22, 26, 129, 17}},  {1692, {22, 45, 129, 17}},
    {1691, {22, 64, 129, 17}},                  {1693, {22, 83, 129, 17}},  {1699, {22, 102, 129, 17}},
    {kPrintRule, {27, 131, 114, 1}},            {kPrintLayoutPicture, {121, 135, 25, 43}},
    {1694, {22, 135, 91, 17}},                  {1695, {22, 152, 91, 17}},  {kPrintButton, {20, 187, 134, 17}},
    {kPrintPlacementButton, {20, 206, 134, 17}}, {kPageSetupButton, {20, 225, 134, 17}},
};

// GetVersion keeps the major version in the lowest byte and the minor in the next, so a low word
// of 0x0206 gives 6.
int SystemMajorVersion() { return static_cast<int>(GetVersion() & 0xFF); }

// The index of the radio that shows as chosen; -1 with none.
template <size_t N>
int ChosenIndex(const std::unique_ptr<CCustomCheckButton> (&buttons)[N])
{
    // Buttons that are missing or have no window yet are passed over, so this can be asked before
    // the form is bound and then gives -1.
    for (size_t i = 0; i < N; ++i)
        if (buttons[i] != nullptr && buttons[i]->m_hWnd != nullptr && buttons[i]->State() == ButtonState::Selected)
            return static_cast<int>(i);
    return -1;
}

bool HasFolderSeparator(const std::string& path)
{
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

} // namespace

// Sizes count from 1. A number outside 1 to 4 gives zero by zero, so callers need no range check
// of their own.
SharePrintSize SharePrintSizeOf(int size)
{
    if (size < 1 || size > 4)
        return {0, 0};
    return kSharePrintSizes[size - 1];
}

void FillSharePrintRequest(int size, bool secondLayout, PrintRequest* request)
{
    if (request == nullptr)
        return;
    *request = PrintRequest{};
    // Size 3 asks for a fixed 4 by 6. Anything outside 1 to 4 fits to the page, which covers the
    // fifth radio as well as 0 for no choice. The reset above clears whatever a reused request
    // held.
    if (size >= 1 && size <= 4) {
        request->fixedSize = 1;
        request->printWidth = kSharePrintSizes[size - 1].width;
        request->printHeight = kSharePrintSizes[size - 1].height;
    } else {
        request->fitToPage = 1;
    }
    request->fillPage = secondLayout ? 1 : 0;
}

// Finds the active view and says what it is: 1 for a picture, 5 for a photo page, 0 for anything
// else or no view. A view of another class is returned as null, so a non-zero kind promises a
// non-null view of the matching class.
CView* FindActiveDocumentView(int* kind)
{
    if (kind != nullptr)
        *kind = 0;
    auto* main = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    CFrameWnd* frame = main != nullptr ? main->GetActiveFrame() : nullptr;
    CView* view = frame != nullptr ? frame->GetActiveView() : nullptr;
    int found = 0;
    if (dynamic_cast<CVellunaMFCView*>(view) != nullptr)
        found = 1;
    else if (dynamic_cast<OvPhotoPageMFCView*>(view) != nullptr)
        found = 5;
    if (kind != nullptr)
        *kind = found;
    return found != 0 ? view : nullptr;
}

void RunPrintPlacementFromPanel()
{
    int kind = 0;
    CView* view = FindActiveDocumentView(&kind);
    ImageWindowRecord* window = nullptr;
    if (kind == 1) {
        // The kind comes from a dynamic_cast to this very class, so the static_cast needs no
        // further test.
        ImageViewCore* core = static_cast<CVellunaMFCView*>(view)->GetViewCore();
        window = core != nullptr ? core->GetImageWindow() : nullptr;
    } else if (kind == 5) {
        window = static_cast<OvPhotoPageMFCView*>(view)->GetCurrentImageWindow();
    }
    // With no picture or photo page active, or an image window without an image, the command does
    // nothing.
    if (window != nullptr && window->image != nullptr)
        RunPrintLookDialog(window->image);
}

// ---- The item list ----------------------------------------------------------------------

CRemoteShareListBox::CRemoteShareListBox(SharePage* page)
    : CPageItemListBox(page, {std::begin(kShareItemLabels), std::end(kShareItemLabels)}, kSharePrintMode)
{
}

// ---- The print form's buttons -----------------------------------------------------------

void CHalvornButton::OnLButtonUp(UINT flags, CPoint point)
{
    // The base class finishes the click first, so the button has handled the release before the
    // placement dialog runs.
    CRemoteControlTextButton::OnLButtonUp(flags, point);
    if (controller_ != nullptr)
        controller_->RunPrintPlacement();
}

void CPageSetupButton::OnLButtonUp(UINT flags, CPoint point)
{
    CRemoteControlTextButton::OnLButtonUp(flags, point);
    // The controller only decides whether the click does anything; the dialog's owner is the main
    // window, or none if there is no main window.
    if (controller_ != nullptr) {
        CWnd* main = AfxGetMainWnd();
        RunPrintSetupDialog(main != nullptr ? main->m_hWnd : nullptr);
    }
}

// ---- The print form ---------------------------------------------------------------------

SharePrintSubPage::SharePrintSubPage(SharePage* page)
    : PanelArtForm(kSharePrintTemplate, kSharePrintArt, kSharePrintDeepArt, page), printButton_(page),
      placementButton_(page), setupButton_(page)
{
    // The buttons exist from here on but have no windows until OnInitialUpdate loads them, which
    // is why the choosing methods test m_hWnd.
    for (auto& radio : sizeRadios_)
        radio = std::make_unique<CCustomCheckButton>(kSizeRadioArt, &sizeGroup_);
    for (auto& choice : layoutChoices_)
        choice = std::make_unique<CCustomCheckButton>(kLayoutChoiceArt, &layoutGroup_);
}

SharePrintSubPage::~SharePrintSubPage()
{
    // This body runs before the members are destroyed, so the groups are emptied while their
    // buttons still exist.
    sizeGroup_.RemoveAll();
    layoutGroup_.RemoveAll();
}

void SharePrintSubPage::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    // The binding may happen only once, but this method can be called again; later calls stop here
    // and keep the user's choices.
    if (bound_)
        return;
    bound_ = true;
    for (const SharePlace& place : kSharePrintPlaces)
        PlacePanelItem(this, place.id, place.rect.left, place.rect.top, place.rect.right, place.rect.bottom);
    if (heading_.SubclassDlgItem(kPrintSizeHeading, this)) {
        heading_.SetBackgroundColor(RGB(17, 17, 17));
        heading_.InitializeText();
    }
    for (int i = 0; i < 5; ++i)
        sizeRadios_[i]->AutoLoad(kPrintSizeRadios[i], this);
    for (int i = 0; i < 2; ++i)
        layoutChoices_[i]->AutoLoad(kPrintLayoutChoices[i], this);
    printButton_.AutoLoad(kPrintButton, this);
    placementButton_.AutoLoad(kPrintPlacementButton, this);
    setupButton_.AutoLoad(kPageSetupButton, this);
    // The defaults come last because ChooseSize and ChooseLayout ignore buttons without a window.
    // The form starts with 1.5 by 2.25 and the first layout.
    ChooseSize(1);
    ChooseLayout(0);
}

// With no radio chosen, -1 becomes 0, which FillSharePrintRequest turns into fitting to the page.
int SharePrintSubPage::ChosenSize() const { return ChosenIndex(sizeRadios_) + 1; }

bool SharePrintSubPage::SecondLayoutChosen() const { return ChosenIndex(layoutChoices_) == 1; }

void SharePrintSubPage::ChooseSize(int size)
{
    if (size >= 1 && size <= 5 && sizeRadios_[size - 1]->m_hWnd != nullptr)
        sizeRadios_[size - 1]->SetState(ButtonState::Selected);
}

void SharePrintSubPage::ChooseLayout(int layout)
{
    if (layout >= 0 && layout <= 1 && layoutChoices_[layout]->m_hWnd != nullptr)
        layoutChoices_[layout]->SetState(ButtonState::Selected);
}

// ---- The photo-page form ----------------------------------------------------------------

void CPhotoPageGroupDropDownList::SelectItem(int16_t index)
{
    // The base class takes the choice first, then the form refills the template list.
    // FillPhotoPageGroups relies on this route too when it selects the first group.
    CLabeledStringDropDownList::SelectItem(index);
    Invalidate();
    if (subPage_ != nullptr)
        subPage_->OnGroupChosen(index);
}

CRemoteSharePhotoPageListBox::CRemoteSharePhotoPageListBox(SharePage* page) : page_(page)
{
    SetDrawBitmaps(true);
    SetDrawLabels(false);
}

// The list owns its entries: they are deleted here or in ClearEntries, and no one else may delete
// them.
CRemoteSharePhotoPageListBox::~CRemoteSharePhotoPageListBox()
{
    for (MediaFile* entry : entries_)
        delete entry;
}

void CRemoteSharePhotoPageListBox::InitializeList()
{
    CRemoteControlListBox::InitializeList();
    SetWindowPos(nullptr, kPhotoPageTemplateListRect.left, kPhotoPageTemplateListRect.top,
                 kPhotoPageTemplateListRect.right - kPhotoPageTemplateListRect.left,
                 kPhotoPageTemplateListRect.bottom - kPhotoPageTemplateListRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CRemoteSharePhotoPageListBox::FillLabels() { NewLabels(); }

void CRemoteSharePhotoPageListBox::FillIconNames()
{
    if (iconNames_ != nullptr)
        iconNames_->push_back(kListArt);
}

// Entries, icon names and rows go together, because a row's number serves as the index into
// entries_. Pointers handed out by ChosenEntry are dead after this call.
void CRemoteSharePhotoPageListBox::ClearEntries()
{
    for (MediaFile* entry : entries_)
        delete entry;
    entries_.clear();
    if (iconNames_ != nullptr)
        iconNames_->clear();
    if (m_hWnd != nullptr)
        CListBox::ResetContent();
}

// Takes ownership of the entry. It adds one icon name and one blank row beside it to keep the
// numbering in step; the picture is drawn by DrawItem, so the row needs no text.
void CRemoteSharePhotoPageListBox::AppendEntry(MediaFile* entry)
{
    if (entry == nullptr)
        return;
    entries_.push_back(entry);
    if (iconNames_ == nullptr)
        iconNames_ = std::make_unique<std::vector<std::string>>();
    iconNames_->push_back(kListArt);
    if (m_hWnd != nullptr)
        AddString("");
}

// The entry stays the list's property. GetCurSel gives a negative number when nothing is selected,
// and the result is then null.
MediaFile* CRemoteSharePhotoPageListBox::ChosenEntry() const
{
    if (m_hWnd == nullptr)
        return nullptr;
    const int selected = GetCurSel();
    if (selected < 0 || static_cast<size_t>(selected) >= entries_.size())
        return nullptr;
    return entries_[static_cast<size_t>(selected)];
}

void CRemoteSharePhotoPageListBox::DrawItem(DRAWITEMSTRUCT* item)
{
    if (item == nullptr)
        return;
    // Windows sends an itemID of -1 for an empty list; as an int it is negative and goes to the
    // base class below.
    const int index = static_cast<int>(item->itemID);
    if (entries_.empty() || index < 0 || static_cast<size_t>(index) >= entries_.size()) {
        CRemoteControlListBox::DrawItem(item);
        return;
    }
    CRemoteControlListBox::DrawItem(item);
    // The thumbnail over the item's art, 2 pixels inside it.
    RECT area = item->rcItem;
    // With art 80 wide and 60 high in a row from (0, 0) that is 70 high, the area moves down by 5
    // to run from y 5 to 65. After the inset it spans x 2 to 78 and y 7 to 63.
    area.right = area.left + artWidth_;
    if (artHeight_ < area.bottom - area.top) {
        area.top += (area.bottom - area.top - artHeight_) / 2;
        area.bottom = area.top + artHeight_;
    }
    InflateRect(&area, -2, -2);
    // Very small art leaves nothing inside the inset, and no thumbnail is drawn.
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    // This record lends the row's device context to DrawThumbnail and lives for this one drawing.
    ImageWindowRecord display;
    display.window = m_hWnd;
    display.dc = item->hDC;
    display.clientRect = ShortRect(0, 0, 6000, 6000);
    entries_[static_cast<size_t>(index)]->DrawThumbnail(&display, &area);
}

void CRemoteSharePhotoPageListBox::OnLButtonUp(UINT flags, CPoint point)
{
    // The base class handles the release before the page runs, since Run reads the list's
    // selection to find the template to open.
    CRemoteControlListBox::OnLButtonUp(flags, point);
    if (page_ != nullptr)
        page_->Run();
}

SharePhotoPageSubPage::SharePhotoPageSubPage(SharePage* page)
    : PanelArtForm(kSharePhotoPageTemplate, kSharePhotoPageArt, kSharePhotoPageDeepArt, page), groups_(this),
      templates_(page)
{
}

SharePhotoPageSubPage::~SharePhotoPageSubPage() = default;

void SharePhotoPageSubPage::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    // The list's window marks the first call; a repeated one would otherwise create it a second
    // time.
    if (templates_.m_hWnd != nullptr)
        return;
    groups_.AutoLoad(kPhotoPageGroupList, this);
    if (templates_.Create(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VISIBLE, kPhotoPageTemplateListRect,
                          this, kPhotoPageTemplateList))
        templates_.InitializeList();
}

void SharePhotoPageSubPage::FillPhotoPageGroups()
{
    // A template folder new at this start holds no group yet: it gets the
    // blank layouts here as File New Photo Page would give them.
    ProvideStarterTemplates();
    // The folder is joined to the pattern and to group names as it stands, so it has to end in a
    // separator.
    const std::string folder = GetTemplateFolder();
    std::vector<std::string> names;
    WIN32_FIND_DATA found{};
    HANDLE find = FindFirstFile((folder + "*.*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Each subfolder is a group. Names beginning with a dot are skipped, which leaves out
            // the entries for the folder itself and its parent.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && found.cFileName[0] != '.')
                names.emplace_back(found.cFileName);
        } while (FindNextFile(find, &found));
        FindClose(find);
    }
    groups_.SetItems(names);
    groups_.SetItemLabels(names);
    // Without groups nothing can be selected, so the template list is emptied and hidden through
    // an empty folder name.
    if (names.empty()) {
        FillPhotoPageTemplates(std::string());
        return;
    }
    // Selecting the first group calls OnGroupChosen through the list's override, and that fills
    // the templates.
    groups_.SelectItem(0);
}

void SharePhotoPageSubPage::OnGroupChosen(int16_t index)
{
    const std::vector<std::string>& items = groups_.Items();
    if (index < 0 || static_cast<size_t>(index) >= items.size())
        return;
    // The closing separator is needed because FillPhotoPageTemplates appends the file pattern
    // directly: a folder "layouts/" with the group "Cards" gives "layouts/Cards/".
    FillPhotoPageTemplates(GetTemplateFolder() + items[static_cast<size_t>(index)] + "/");
}

void SharePhotoPageSubPage::FillPhotoPageTemplates(const std::string& folder)
{
    templates_.ClearEntries();
    if (!folder.empty()) {
        const std::string extension = PanelString(kTemplateFileExtensionString).c_str();
        WIN32_FIND_DATA found{};
        // An empty resource string falls back to SST, so the pattern never ends in a bare dot.
        HANDLE find = FindFirstFile((folder + "*." + (extension.empty() ? "SST" : extension)).c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (found.cFileName[0] == '.' || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                    continue;
                auto* entry = new (std::nothrow) ImageFileEntry((folder + found.cFileName).c_str());
                if (entry == nullptr)
                    continue;
                entry->SetKind(5);
                // A file that cannot be identified is freed here, because the list takes ownership
                // only in AppendEntry.
                if (entry->IdentifyFile() == 0) {
                    delete entry;
                    continue;
                }
                templates_.AppendEntry(entry);
            } while (FindNextFile(find, &found));
            FindClose(find);
        }
    }
    // The entries are kept even without a window; just the showing and scrolling below need one.
    if (templates_.m_hWnd == nullptr)
        return;
    if (templates_.Entries().empty()) {
        templates_.UpdateScroller();
        templates_.ShowWindow(SW_HIDE);
        return;
    }
    templates_.ShowWindow(SW_SHOWNA);
    // A group of more templates than the list shows gets the arrow strip.
    templates_.UpdateScroller();
    // The new group starts at its first row, whatever position the former group was scrolled to.
    templates_.SetTopIndex(0);
    templates_.Invalidate();
}

// ---- The page ---------------------------------------------------------------------------

SharePage::SharePage(CVellunaRemoteControl* panel) : RemotePanelPage(panel), panel_(panel), itemList_(this)
{
    // mode_ 0 means that nothing is shown. savedMode_ names the print mode from the start, so it
    // is the saved mode before any other has been left.
    savedMode_ = kSharePrintMode;
    mode_ = 0;
}

SharePage::~SharePage()
{
    itemList_.HideFromPanel();
    // The members are cleared before the forms are destroyed, so a call back into the page
    // meanwhile, such as FormGone, finds no form that is half gone.
    PanelArtForm* print = printPage_;
    PanelArtForm* photo = photoPage_;
    printPage_ = nullptr;
    photoPage_ = nullptr;
    DestroyPanelForm(print);
    DestroyPanelForm(photo);
}

// Just forgets the form and deletes nothing. The next change to its mode then creates a new one.
void SharePage::FormGone(PanelArtForm* form)
{
    if (form == printPage_)
        printPage_ = nullptr;
    if (form == photoPage_)
        photoPage_ = nullptr;
}

void SharePage::Show(int32_t mode)
{
    if (mode != 0) {
        itemList_.ShowInPanel(panel_, mode);
    } else {
        ReleaseHelpScope();
        itemList_.HideFromPanel();
    }
    if (mode != mode_) {
        // The mode being left has to be stored before OnModeChanged runs, since that method hides
        // the old form by savedMode_.
        savedMode_ = mode_;
        mode_ = mode;
        const int32_t help =
            mode == kSharePrintMode ? kSharePrintHelp : mode == kShareSendMode ? kShareSendHelp : kSharePhotoPageHelp;
        HoldHelpScope(new (std::nothrow) HelpContextScope(help));
        // Sending is an action rather than a form to look at, so choosing the send mode again
        // repeats it. Choosing another mode again changes nothing here.
        OnModeChanged(mode);
    } else if (mode == kShareSendMode) {
        Run();
    }
}

void SharePage::Activate()
{
    // If the send mode was the last one saved, activation runs with kSuppressRun set, so returning
    // to the page does not by itself send the picture. The flag covers this one call.
    if (savedMode_ == kShareSendMode) {
        flags_ |= kSuppressRun;
        RemotePanelPage::Activate();
        flags_ &= static_cast<uint16_t>(~kSuppressRun);
        return;
    }
    RemotePanelPage::Activate();
}

void SharePage::ShowSubPage(CWnd* subPage, bool show)
{
    if (subPage != nullptr && subPage->m_hWnd != nullptr)
        subPage->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

void SharePage::OnModeChanged(int32_t mode)
{
    if (savedMode_ == kSharePhotoPageMode)
        ShowSubPage(photoPage_, false);
    else if (savedMode_ == kSharePrintMode)
        ShowSubPage(printPage_, false);
    // The forms are children of the panel window, so none can be created before that window
    // exists. A later mode change tries again.
    const bool canMake = panel_ != nullptr && panel_->m_hWnd != nullptr;
    if (mode == kSharePhotoPageMode) {
        if (photoPage_ == nullptr && canMake) {
            auto* form = new (std::nothrow) SharePhotoPageSubPage(this);
            // A failed creation has deleted the form.
            if (form != nullptr && form->Create(nullptr, nullptr, WS_CHILD, kPanelSubPageRect, panel_, 0)) {
                photoPage_ = form;
                // The page calls this itself after creating the form; the form's controls are
                // bound there, before they are filled.
                photoPage_->OnInitialUpdate();
            }
        }
        if (photoPage_ != nullptr) {
            // The groups are read from disk each time this mode is entered, so folders added since
            // then appear. The print form is just shown again and keeps its settings.
            photoPage_->FillPhotoPageGroups();
            ShowSubPage(photoPage_, true);
        }
    } else if (mode == kSharePrintMode) {
        if (printPage_ == nullptr && canMake) {
            auto* form = new (std::nothrow) SharePrintSubPage(this);
            if (form != nullptr && form->Create(nullptr, nullptr, WS_CHILD, kPanelSubPageRect, panel_, 0)) {
                printPage_ = form;
                printPage_->OnInitialUpdate();
            }
        }
        ShowSubPage(printPage_, true);
    } else if (mode == kShareSendMode) {
        Run();
    }
}

void SharePage::Run() { RunControlPanelItem(); }

void SharePage::RunPrintPlacement() { RunPrintPlacementFromPanel(); }

void SharePage::Send() { vl::output::SendImageToBrisolet(); }

void SharePage::RunControlPanelItem()
{
    // Tested before anything else, so a suppressed run shows neither a message nor a question.
    if ((flags_ & kSuppressRun) != 0)
        return;
    if (mode_ == kShareSendMode && SystemMajorVersion() < 4) {
        AfxMessageBox(kNeedsNewerSystemMessage, MB_OK);
        return;
    }
    // Opening a template needs no picture, so the photo-page mode skips this question.
    if (mode_ == kSharePrintMode || mode_ == kShareSendMode) {
        if (GetActiveImage() == nullptr) {
            if (AfxMessageBox(kNoPictureOpenQuestion, MB_YESNO) == IDYES)
                RunFileOpenCommand();
            // Asked again because the user may have declined or the opening may have brought no
            // picture; the page then gives up quietly.
            if (GetActiveImage() == nullptr)
                return;
        }
    }
    switch (mode_) {
    case kSharePrintMode: PrintActiveView(); break;
    case kShareSendMode: Send(); break;
    case kSharePhotoPageMode: OpenChosenTemplate(); break;
    default: break;
    }
}

void SharePage::PrintActiveView()
{
    PrintRequest request;
    // Without a print form the size is 0 and the layout the first, so the print is fitted to the
    // page.
    FillSharePrintRequest(printPage_ != nullptr ? printPage_->ChosenSize() : 0,
                          printPage_ != nullptr && printPage_->SecondLayoutChosen(), &request);
    int kind = 0;
    CView* view = FindActiveDocumentView(&kind);
    // A picture prints through its document and a photo page through its content. With neither
    // active, nothing is printed.
    if (kind == 1) {
        if (auto* document = dynamic_cast<OvImageMFCDoc*>(view->GetDocument()))
            PrintImageDocument(*document, 0, &request);
    } else if (kind == 5) {
        if (TemplateContent* content = static_cast<OvPhotoPageMFCView*>(view)->GetContent())
            content->Print(&request);
    }
}

void SharePage::OpenChosenTemplate()
{
    MediaFile* entry = photoPage_ != nullptr ? photoPage_->Templates().ChosenEntry() : nullptr;
    if (entry == nullptr)
        return;
    // The opening may refill the list: the path is kept apart.
    const std::string path = entry->GetPathText() != nullptr ? entry->GetPathText() : "";
    if (path.empty())
        return;
    // The opening below may change the panel's working folder, so it is remembered here and put
    // back at the end.
    const std::string saved = GetPanelWorkingFolder();
    // This mark and the picture folder hold for the one opening and are both reset right after it;
    // a return added in between would leave them set.
    SetTemplateOpenFromPanel(1);
    SetPanelPictureDiskFolder(path.c_str());
    OpenPanelFileByKind(path.c_str(), 5);
    SetPanelPictureDiskFolder("");
    SetTemplateOpenFromPanel(0);
    if (!saved.empty())
        SetPanelWorkingFolder((saved + (HasFolderSeparator(saved) ? "" : "/") + "*.*").c_str());
}
