/*
 * Runs the acquire page of the remote panel, where an item list selects one of four forms. A form
 * is built the first time its mode is shown, then hidden and shown again rather than rebuilt. Show
 * records the old and new mode and hands over to OnModeChanged, which swaps the forms. Run acts on
 * the current mode: it reads the chosen row, device or link from that mode's form and starts the
 * matching command. The forms hold a pointer back to the page, so a click in the disk list can
 * reach Run.
 */
#include "panel/AcquirePage.h"

#include "acquire/PluginList.h"
#include "acquire/TwainSession.h"
#include "output/WebLinks.h"
#include "panel/PanelPageCalls.h"
#include "panel/PanelShellCalls.h"
#include "panel/VellunaRemoteControl.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Presenter.h"
#include "services/HelpContext.h"

#include <iterator>
#include <new>

namespace {

// The links the acquire page offers: cameras, printers, scanners and film.
constexpr int32_t kAcquireLinkCategory = 15;

} // namespace

// Sources come first and plug-ins after them, told apart by the last value, 0 or 1. With two
// sources and one plug-in, records 0 and 1 are sources and record 2 is the plug-in. The order
// counts because the device form looks a record up by its row in the drop-down.
std::vector<AcquireDeviceRecord> BuildAcquireDeviceList()
{
    std::vector<AcquireDeviceRecord> records;
    std::vector<std::string> sources;
    EnumerateTwainSources(&sources);
    for (const std::string& name : sources)
        records.push_back({name, std::string(), 0});
    std::vector<std::string> plugIns;
    ListAcquirePlugins(&plugIns);
    for (const std::string& name : plugIns)
        records.push_back({name, std::string(), 1});
    return records;
}

// ---- The item list ----------------------------------------------------------------------

CRemoteAcquireListBox::CRemoteAcquireListBox(AcquirePage* page)
    : CPageItemListBox(page, {std::begin(kAcquireItemLabels), std::end(kAcquireItemLabels)}, kAcquireDiskMode)
{
}

// ---- The disk form ----------------------------------------------------------------------

CRemoteAquireDiskListBox::CRemoteAquireDiskListBox(AcquirePage* page) : page_(page) { SetDrawBitmaps(true); }

void CRemoteAquireDiskListBox::InitializeList()
{
    SetWindowPos(nullptr, kAcquireDiskListRect.left, kAcquireDiskListRect.top,
                 kAcquireDiskListRect.right - kAcquireDiskListRect.left,
                 kAcquireDiskListRect.bottom - kAcquireDiskListRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    CRemoteControlListBox::InitializeList();
}

// The order of the labels fixes what a click does: Run maps row 0 to opening a file, row 1 to
// opening a collection and row 2 to a new collection. A change to the label table must be matched
// in that switch, and in the icon table, which is filled separately.
void CRemoteAquireDiskListBox::FillLabels()
{
    NewLabels();
    for (UINT id : kAcquireDiskLabels)
        labels_->push_back(PanelString(id).c_str());
}

void CRemoteAquireDiskListBox::FillIconNames()
{
    if (iconNames_ != nullptr)
        for (const char* name : kAcquireDiskIcons)
            iconNames_->push_back(name);
}

void CRemoteAquireDiskListBox::OnLButtonUp(UINT flags, CPoint point)
{
    // The base class handles the release first, because Run takes the row from GetCurSel and has
    // to see the selection this click leaves.
    CRemoteControlListBox::OnLButtonUp(flags, point);
    if (page_ != nullptr)
        page_->Run();
}

AcquireDiskSubPage::AcquireDiskSubPage(AcquirePage* page)
    : PanelArtForm(kAcquireFormTemplates[0], kAcquireListArt, kAcquireListDeepArt, page), list_(page)
{
}

void AcquireDiskSubPage::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    // An existing list window means the form is already set up, so a repeated call does not create
    // the list twice.
    if (list_.m_hWnd != nullptr)
        return;
    if (list_.Create(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VISIBLE, kAcquireDiskListRect, this,
                     kAcquireDiskList)) {
        list_.InitializeList();
        // Its final place, a pixel narrower than the list's own.
        list_.SetWindowPos(nullptr, 22, 7, 129, 152, SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// ---- The device forms -------------------------------------------------------------------

void CAcquireDeviceDropDownList::SelectItem(int16_t index)
{
    // A release on no device (an empty list, the row above the first) is no
    // choice: Acquire stays as it is.
    if (index < 0 || static_cast<size_t>(index) >= Items().size())
        return;
    // The base class must take the new row before the form is told, since OnAcquireDeviceChosen
    // reads the selected text back from this list.
    CLabeledStringDropDownList::SelectItem(index);
    Invalidate();
    if (subPage_ != nullptr)
        subPage_->OnAcquireDeviceChosen();
}

// Both device modes share this class, the template and the art. The variant changes only the
// picture and the prompt: 0 takes the first of each, any other value the second.
AcquireDeviceSubPage::AcquireDeviceSubPage(AcquirePage* page, int variant)
    : PanelArtForm(kAcquireFormTemplates[1], kAcquireDeviceArt, kAcquireDeviceDeepArt, page), devices_(this),
      ok_(page), pictureId_(kAcquirePictures[variant != 0 ? 1 : 0]),
      prompt_(kAcquireDevicePrompts[variant != 0 ? 1 : 0])
{
}

void AcquireDeviceSubPage::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    if (picture_ != nullptr)
        return;
    PlacePanelItem(this, kAcquireDeviceOk, kAcquireOkRect.left, kAcquireOkRect.top,
                   kAcquireOkRect.right - kAcquireOkRect.left, kAcquireOkRect.bottom - kAcquireOkRect.top);
    ok_.AutoLoad(kAcquireDeviceOk, this);
    // Nothing to acquire from while the devices are looked for.
    ok_.SetState(ButtonState::Disabled);
    ok_.EnableWindow(FALSE);
    PlacePanelItem(this, kAcquireDeviceList, kAcquireDeviceListRect.left, kAcquireDeviceListRect.top,
                   kAcquireDeviceListRect.right - kAcquireDeviceListRect.left,
                   kAcquireDeviceListRect.bottom - kAcquireDeviceListRect.top);
    devices_.AutoLoadWithPrompt(kAcquireDeviceList, this, prompt_);

    // A static control with SS_BITMAP takes its text as the name of a bitmap resource, and "#"
    // followed by digits names one by number: id 1200 would become "#1200". The resource is looked
    // up in the module passed to CreateWindowEx.
    const std::string pictureText = "#" + std::to_string(pictureId_);
    picture_ = ::CreateWindowEx(0, "STATIC", pictureText.c_str(), WS_CHILD | WS_VISIBLE | SS_BITMAP,
                                kAcquirePictureRect.left, kAcquirePictureRect.top,
                                kAcquirePictureRect.right - kAcquirePictureRect.left,
                                kAcquirePictureRect.bottom - kAcquirePictureRect.top, m_hWnd, nullptr,
                                AfxGetResourceHandle(), nullptr);

    // Looking for scanners on the network takes the source manager seconds.
    // The form goes on the screen first, so that the click on its item shows
    // it at once and the wait cursor tells why its list is not there yet.
    ShowWindow(SW_SHOWNA);
    BeginWaitCursor();
    vl::platform::PresentDuringWork(0);
    records_ = BuildAcquireDeviceList();
    EndWaitCursor();
    names_.clear();
    iconNames_.clear();
    // names_ is filled in the order of records_, one entry for each, so a row in the drop-down is
    // also an index into records_. Sorting or filtering one without the other would make
    // GetChosenAcquireDevice return the wrong device.
    for (const AcquireDeviceRecord& record : records_) {
        names_.push_back(record.name);
        iconNames_.push_back(kAcquireDeviceIcon);
    }
    devices_.SetItems(names_);
    devices_.SetItemLabels(iconNames_);

    // The device name kept from before is selected again. With no such name, OnAcquireDeviceChosen
    // is called directly, and that enables OK, so the disabling below has to come after this
    // branch.
    const std::string current = GetPanelTwainDeviceName();
    if (!current.empty())
        devices_.SelectString(current.c_str());
    else
        OnAcquireDeviceChosen();
    // OK waits for the user's choice.
    ok_.SetState(ButtonState::Disabled);
    ok_.EnableWindow(FALSE);
}

void AcquireDeviceSubPage::OnAcquireDeviceChosen()
{
    if (picture_ != nullptr) {
        const std::string pictureText = "#" + std::to_string(pictureId_);
        ::SetWindowText(picture_, pictureText.c_str());
        ::InvalidateRect(picture_, nullptr, TRUE);
    }
    if (ok_.m_hWnd != nullptr) {
        ok_.SetState(ButtonState::Up);
        ok_.EnableWindow(TRUE);
    }
    CString chosen;
    // The stored name is replaced only if the list has a selected text, so the call made during
    // set-up with nothing selected keeps the old one.
    if (devices_.GetSelectedText(chosen) != 0)
        SetPanelTwainDeviceName(chosen.c_str());
}

// Gives null when the selected row has no record: with three records, rows 0 to 2 are valid, while
// -1 and 3 are not. The pointer leads into records_, so it must not be kept once the list is
// rebuilt or the form is gone.
const AcquireDeviceRecord* AcquireDeviceSubPage::GetChosenAcquireDevice() const
{
    const int16_t chosen = devices_.SelectedItem();
    if (chosen < 0 || static_cast<size_t>(chosen) >= records_.size())
        return nullptr;
    return &records_[static_cast<size_t>(chosen)];
}

// ---- The links form ---------------------------------------------------------------------

AcquireLinksSubPage::AcquireLinksSubPage(AcquirePage* page)
    : PanelArtForm(kAcquireFormTemplates[3], kAcquireListArt, kAcquireListDeepArt, page),
      links_(page, kAcquireLinkCategory)
{
}

void AcquireLinksSubPage::OnInitialUpdate()
{
    CFormView::OnInitialUpdate();
    if (links_.m_hWnd != nullptr)
        return;
    if (links_.Create(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_NOTIFY | WS_VISIBLE, kLinkListRect, this,
                      kWebLinksListId))
        links_.InitializeList();
}

// ---- The page ---------------------------------------------------------------------------

AcquirePage::AcquirePage(CVellunaRemoteControl* panel) : RemotePanelPage(panel), panel_(panel), itemList_(this)
{
    // Mode 0 stands for no form, so the first Show with another mode counts as a change and builds
    // its form.
    savedMode_ = kAcquireDiskMode;
    mode_ = 0;
}

AcquirePage::~AcquirePage()
{
    // The forms and their lists point back to this page, so they are destroyed here, while its
    // members still exist.
    itemList_.HideFromPanel();
    for (PanelArtForm*& form : subPages_)
        DestroyPanelForm(form);
}

// Modes 1 to 4 use slots 0 to 3; any other mode, 0 included, has no form and gives null.
PanelArtForm* AcquirePage::SubPage(int32_t mode) const
{
    return mode >= 1 && mode <= 4 ? subPages_[mode - 1] : nullptr;
}

// Only forgets the pointer and deletes nothing. An emptied slot keeps Run off a dead form and lets
// OnModeChanged build a new one when the mode is next entered.
void AcquirePage::FormGone(PanelArtForm* form)
{
    for (PanelArtForm*& slot : subPages_)
        if (slot == form)
            slot = nullptr;
}

void AcquirePage::Show(int32_t mode)
{
    if (mode != 0) {
        itemList_.ShowInPanel(panel_, mode);
    } else {
        ReleaseHelpScope();
        itemList_.HideFromPanel();
    }
    // The item list has been updated by now even if the mode is the same; only the help context
    // and the forms are left alone.
    if (mode == mode_)
        return;
    const int32_t help = mode >= 1 && mode <= 4 ? kAcquireHelpContexts[mode - 1] : 1658;
    HoldHelpScope(new (std::nothrow) HelpContextScope(help));
    // OnModeChanged finds the form to hide through savedMode_, so both values are set before the
    // call. Going from mode 1 to 3 hides slot 0 and shows slot 2.
    savedMode_ = mode_;
    mode_ = mode;
    OnModeChanged(mode);
}

// Returns null for an unknown mode or a failed creation. The window is created without WS_VISIBLE,
// so OnModeChanged has to show it.
PanelArtForm* AcquirePage::MakeSubPage(int32_t mode)
{
    PanelArtForm* form = nullptr;
    switch (mode) {
    case kAcquireDiskMode: form = new (std::nothrow) AcquireDiskSubPage(this); break;
    case kAcquireFirstDeviceMode: form = new (std::nothrow) AcquireDeviceSubPage(this, 0); break;
    case kAcquireSecondDeviceMode: form = new (std::nothrow) AcquireDeviceSubPage(this, 1); break;
    case kAcquireLinksMode: form = new (std::nothrow) AcquireLinksSubPage(this); break;
    default: return nullptr;
    }
    // The links form is made as the panel makes its own controls.
    const Ctl3dSuspendScope suspended;
    // A failed creation has deleted the form.
    if (form == nullptr || !form->Create(nullptr, nullptr, WS_CHILD, kPanelSubPageRect, panel_, 0))
        return nullptr;
    // The form is created directly instead of through a frame, which would normally trigger this
    // call, so it is made here to build the form's controls.
    form->OnInitialUpdate();
    return form;
}

void AcquirePage::OnModeChanged(int32_t mode)
{
    if (PanelArtForm* old = SubPage(savedMode_); old != nullptr && old->m_hWnd != nullptr)
        old->ShowWindow(SW_HIDE);
    if (mode < 1 || mode > 4)
        return;
    // A form that could not be made leaves its slot null, so another try follows the next time the
    // mode is entered.
    if (subPages_[mode - 1] == nullptr && panel_ != nullptr && panel_->m_hWnd != nullptr)
        subPages_[mode - 1] = MakeSubPage(mode);
    if (PanelArtForm* shown = subPages_[mode - 1]; shown != nullptr && shown->m_hWnd != nullptr)
        shown->ShowWindow(SW_SHOWNA);
}

void AcquirePage::Run()
{
    switch (mode_) {
    case kAcquireDiskMode: {
        // The casts in Run are unchecked and rely on MakeSubPage's result being stored at mode -
        // 1, with the disk form in slot 0 and the links form in slot 3. Renumbering the modes
        // means changing these indexes too.
        auto* disk = static_cast<AcquireDiskSubPage*>(subPages_[0]);
        if (disk == nullptr || disk->DiskList().m_hWnd == nullptr)
            return;
        // With no row selected GetCurSel returns -1, which falls to the default and does nothing.
        switch (disk->DiskList().GetCurSel()) {
        case 0: RunFileOpenCommand(); break;
        case 1: RunOpenCollectionCommand(); break;
        case 2: RunNewCollectionCommand(); break;
        default: break;
        }
        break;
    }
    case kAcquireFirstDeviceMode:
    case kAcquireSecondDeviceMode: {
        auto* devices = static_cast<AcquireDeviceSubPage*>(subPages_[mode_ - 1]);
        const AcquireDeviceRecord* chosen = devices != nullptr ? devices->GetChosenAcquireDevice() : nullptr;
        if (chosen == nullptr)
            return;
        // The record may go while the acquisition runs.
        const std::string name = chosen->name;
        AcquireFromPanelDevice(chosen->plugIn, name.c_str());
        break;
    }
    case kAcquireLinksMode: {
        auto* links = static_cast<AcquireLinksSubPage*>(subPages_[3]);
        std::string link;
        if (links != nullptr && links->LinkList().GetChosenLink(&link) != 0)
            vl::output::OpenWebAddress(link.c_str());
        break;
    }
    default: break;
    }
}
