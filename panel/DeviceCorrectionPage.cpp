/*
 * Runs the device correction page from opening to closing. While the dialog opens,
 * InitDeviceCorrectionPage makes the page, ties it to the dialog, attaches and lays out its
 * controls and then builds the two-cell panel. A click on a mode or a box comes back through
 * DeviceChoiceChanged, which returns the picture to its opening state and has the cells drawn for
 * the new choices. Pressing OK applies the corrected cell, and releasing it closes the page. The
 * page object is reached through OpenPage(), since the callbacks carry no pointer to it.
 */
#include "panel/DeviceCorrectionPage.h"

#include <iterator>
#include <new>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/ImagingAppServices.h"
#include "model/JournalOperationRecord.h"
#include "model/UndoStore.h"
#include "operations/editdialog/BeforeAfterPanels.h"
#include "operations/editdialog/DeviceCorrections.h"
#include "operations/editdialog/EffectPreviewPane.h"
#include "panel/FixByExamplePage.h"
#include "panel/PanelDropDown.h"
#include "panel/RemoteControlText.h"
#include "platform/framework/Wnd.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogRunner.h"
#include "services/ProgressWindow.h"

namespace {

DeviceCorrectionRunner g_runner = nullptr;

// The picture the page is opened on, for its initialisation.
ImageDescriptorRecord* g_deviceImage = nullptr;

// The boxes of each mode, top to bottom.
constexpr int16_t kModeBBoxes[] = {1807, 1806, 1808, 1809, 1814};
// LayOut puts both lists on the same rows, starting at the same top, so only one mode's boxes may
// show at a time.
constexpr int16_t kModeABoxes[] = {1811, 1812, 1813, 1810};
constexpr int kBoxStep = 20;

void DeviceChoiceChanged()
{
    if (DeviceCorrectionPage* page = GetOpenDeviceCorrectionPage())
        page->OnChoiceChanged();
}

void InitDeviceCorrectionPage()
{
    const WindowRef ref = MakeDialogRef(GetCurrentDialogIndex());
    DialogRecord* record = GetDialogRecord(ref);
    if (record == nullptr || record->window == nullptr)
        return;
    HWND window = record->window;
    auto* page = new (std::nothrow) DeviceCorrectionPage(g_deviceImage, ref);
    if (page == nullptr)
        return;
    // From here on the page is the open page: the callbacks find it there, and RunPageDialog
    // deletes it after the dialog ends.
    CWnd* object = InstallOpenPage(page, record);

    PreparePageWindow(window, nullptr, 0);
    BindPageButton(ref, kPageCancelIndex);
    BindPageButton(ref, kPageOkIndex);
    // The mode radios and the boxes are panel buttons on the kit's items:
    // the kit tells of a click, the buttons hold the state.
    BindRadioGroup(ref, 0, kCorrectionModeA, kCorrectionModeB, kCorrectionModeA, DeviceChoiceChanged);
    for (int id = kFirstCorrectionBox; id < kFirstCorrectionBox + kCorrectionBoxCount; ++id)
        BindCheckBox(ref, static_cast<int16_t>(id), 0, DeviceChoiceChanged);
    BindPageLabel(ref, 3);
    BindPageLabel(ref, 4);
    // Labels 5 and 7 belong to the same dialog item; binding 7 gives it string 15 instead of
    // 16758.
    BindPageLabel(ref, 7);
    BindPageLabel(ref, 6);
    BindUserItem(ref, kEditPanelItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    page->AttachControls(object);

    // LayOut comes after AttachControls because it shows the boxes by the state of the mode
    // buttons, and CreatePanel comes last because it takes its sample from the before pane.
    page->LayOut();
    page->Initialize();
    page->CreatePanel();
    // The constructor left OK disabled, and a disabled button ignores presses and releases; it is
    // let go only now that there is a panel to apply.
    page->SetPageButtonState(kPageOkIndex, PageButtonState::Up);

    RegisterPaletteWindow(window);
    SetProgressPlacementHook(PlacePageOverMainWindow);
}

int OpenDeviceCorrectionPage(ImageDescriptorRecord* image)
{
    // The init function takes no arguments, so the image reaches it through this global, which
    // must be set before the dialog opens.
    g_deviceImage = image;
    RunPageDialog(image, kDeviceCorrectionTemplate, InitDeviceCorrectionPage);
    return 0;
}

} // namespace

// ---- The correction pages' base ------------------------------------------------------------

CorrectionPageBase::CorrectionPageBase(ImageDescriptorRecord* image, WindowRef ref)
    : EditPageDialog(image, ref, kCorrectionPageBreadth)
{
    buttonStates[kPageOkIndex] = PageButtonState::Disabled;
    buttonStates[kPageCancelIndex] = PageButtonState::Up;
    buttonStates[kPageResetIndex] = PageButtonState::Up;
}

void CorrectionPageBase::CreatePreviewPanes()
{
    // Progress display is held back while the preview buffer is built, and must be let go again
    // afterwards.
    SetProgressSuppressed(1);
    beforePane = new EffectPreviewPane(this, dialog, kEditBeforePaneItem, startPlane, false, true);
    beforePane->RebuildPreviewBuffer();
    SetProgressSuppressed(0);
}

void CorrectionPageBase::LayOut()
{
    EditPageDialog::LayOut();
    PlaceItem(kEditPanelItem, ContentRect(0, 85, 344, 294));
    PlaceItem(kPageSeparatorItem, ContentRect(366, 0, 370, 406));
    PlaceItem(kEditBeforePaneItem, ContentRect(370, 152, 465, 222));
    PlaceItem(kPageBeforeLabelItem, ContentRect(370, 235, 465, 255));
    PlaceItem(kPageDetailLabelItem, ContentRect(186, 272, 306, 292));
    PlaceItem(kPageCorrectionLabelItem, ContentRect(26, 272, 146, 292));
    // Cancel comes first in the list and so stands above OK in the column.
    static constexpr int16_t kButtons[] = {IDCANCEL, IDOK};
    PlaceButtonColumn(kButtons, 2);
}

void CorrectionPageBase::DrawLabelsOnGrid()
{
    DrawPageItem(kPageCellBeforeLabelIndex);
    DrawPageItem(kPageCellAfterLabelIndex);
}

// ---- The device correction page ----------------------------------------------------------------

DeviceCorrectionPage::DeviceCorrectionPage(ImageDescriptorRecord* image, WindowRef ref)
    : CorrectionPageBase(image, ref)
{
}

DeviceCorrectionPage::~DeviceCorrectionPage()
{
    // The controls are let go here, while the button and text objects still exist. Only those that
    // still have a window are unsubclassed, which also leaves out the second text plate, as it
    // never gets one.
    modeGroup.RemoveAll();
    for (CCustomCheckButton* button : {&modeA, &modeB})
        if (button->m_hWnd != nullptr)
            button->UnsubclassWindow();
    for (CCustomCheckButton& box : boxes)
        if (box.m_hWnd != nullptr)
            box.UnsubclassWindow();
    if (deviceList != nullptr && deviceList->m_hWnd != nullptr)
        deviceList->UnsubclassWindow();
    for (CRemoteControlText* text : {caption.get(), secondText.get()})
        if (text != nullptr && text->m_hWnd != nullptr)
            text->UnsubclassWindow();
}

void DeviceCorrectionPage::AttachControls(CWnd* parent)
{
    modeA.AutoLoad(kCorrectionModeA, parent);
    modeB.AutoLoad(kCorrectionModeB, parent);
    for (int i = 0; i < kCorrectionBoxCount; ++i)
        boxes[i].AutoLoad(static_cast<UINT>(kFirstCorrectionBox + i), parent);
    caption = std::make_unique<CRemoteControlText>();
    caption->SubclassDlgItem(kCorrectionTextItem, parent);
    // The plate shows the item's text; without this it drew nothing.
    caption->InitializeText();
    secondText = std::make_unique<CRemoteControlText>();
    // The device list only when the device operation is there to use it.
    ImagingAppServices* services = GetAppServices();
    int second = 0;
    // Without the command object there is no list at all: deviceList stays null, the template's
    // control is hidden, and GetSelectedCorrectionDevice falls back to string 143.
    hasDeviceList = services != nullptr && services->FindCommandObject(kDeviceCorrectionCommand, &second) != nullptr;
    if (hasDeviceList) {
        deviceList = std::make_unique<CRemoteControlDropDownList>();
        deviceList->AutoLoad(kCorrectionDeviceList, parent);
        std::vector<std::string> names;
        const DeviceCorrectionNameCalls& calls = GetDeviceCorrectionNameCalls();
        if (calls.listDeviceDescriptionNames != nullptr)
            calls.listDeviceDescriptionNames(&names);
        else
            names.push_back(PanelString(kAnyDeviceString).c_str());
        deviceList->SetItems(names);
        // With no current device nothing is chosen: the list shows an empty
        // line and the corrections use string 143's device.
        const std::string current = calls.getDeviceName != nullptr ? calls.getDeviceName() : std::string();
        if (!current.empty())
            deviceList->SelectString(current.c_str());
    } else if (HWND window = GetDialogWindow(dialog)) {
        ShowWindow(GetDlgItem(window, kCorrectionDeviceList), SW_HIDE);
    }
    // The page starts in mode A. This must be set before LayOut, which picks the boxes to show
    // from it.
    modeA.SetState(ButtonState::Selected);
}

void DeviceCorrectionPage::LayOut()
{
    // The base goes first because it works out the art's origin, on which each ArtRect below
    // depends.
    CorrectionPageBase::LayOut();
    HWND window = GetDialogWindow(dialog);
    auto place = [&](int16_t id, int left, int top, int right, int bottom) {
        const ShortRect r = ArtRect(left, top, right, bottom);
        if (window != nullptr)
            MoveWindow(GetDlgItem(window, id), r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
    };
    place(kCorrectionTextItem, 22, 174, 150, 194);
    place(kCorrectionModeA, 22, 194, 86, 214);
    place(kCorrectionModeB, 87, 194, 150, 214);
    // Row i starts at 214 + 20 * i, so the third box of either mode spans 254 to 274, measured
    // from the art's origin.
    for (int i = 0; i < static_cast<int>(std::size(kModeBBoxes)); ++i)
        place(kModeBBoxes[i], 22, 214 + i * kBoxStep, 150, 234 + i * kBoxStep);
    for (int i = 0; i < static_cast<int>(std::size(kModeABoxes)); ++i)
        place(kModeABoxes[i], 22, 214 + i * kBoxStep, 150, 234 + i * kBoxStep);
    place(kCorrectionDeviceList, 21, 153, 152, 170);
    ShowModeBoxes();
}

void DeviceCorrectionPage::ShowModeBoxes()
{
    HWND window = GetDialogWindow(dialog);
    if (window == nullptr)
        return;
    const bool a = Choices().modeA;
    for (int16_t id : kModeBBoxes)
        ShowWindow(GetDlgItem(window, id), a ? SW_HIDE : SW_SHOW);
    for (int16_t id : kModeABoxes)
        ShowWindow(GetDlgItem(window, id), a ? SW_SHOW : SW_HIDE);
}

DeviceCorrectionChoices DeviceCorrectionPage::Choices() const
{
    DeviceCorrectionChoices c;
    // Exactly one mode comes out true: mode A is whatever is not mode B, so it also holds when
    // neither button is selected. The hidden boxes are read too; DeviceCorrectionFlags leaves out
    // those of the other mode.
    c.modeB = modeB.State() == ButtonState::Selected;
    c.modeA = !c.modeB;
    for (int i = 0; i < kCorrectionBoxCount; ++i)
        c.boxes[i] = boxes[i].Checked();
    return c;
}

std::string DeviceCorrectionPage::GetSelectedCorrectionDevice() const
{
    CString chosen;
    const std::string any = PanelString(kAnyDeviceString).c_str();
    // A missing list, an empty choice and the entry of string 142 all lead to the same device,
    // string 143's.
    if (deviceList == nullptr || deviceList->GetSelectedText(chosen) == 0 || any == chosen.c_str())
        return PanelString(kDefaultDeviceString).c_str();
    return chosen.c_str();
}

void DeviceCorrectionPage::CreatePanel()
{
    // The old panel is dropped first, so the call can be repeated. The sample comes from the
    // before pane, or from the base plane's selection without one; cellsValid then lets RedrawPage
    // render the cells.
    delete panel;
    const ShortRect sample = beforePane != nullptr ? beforePane->SampleRect() : basePlane->selection;
    panel = new DeviceCorrectionPanel(this, dialog, kEditPanelItem, image, sample);
    cellsValid = 1;
}

void DeviceCorrectionPage::OnChoiceChanged()
{
    // The boxes are switched first, then the picture is taken back, and only then is the page
    // redrawn, so that the cells are rendered from the opening state and not on top of an earlier
    // correction.
    ShowModeBoxes();
    // The picture goes back to its state at opening; the cells follow.
    CommitImageVersions(true);
    ReturnToStartingVersion();
    OnSampleMoved();
}

void DeviceCorrectionPage::OnPageButtonPressed(int index)
{
    // The work is done on the press of OK; the release that follows goes to OnOK, which keeps the
    // result and closes. Cell 1 is the second of the two, the corrected picture.
    if (index != kPageOkIndex || panel == nullptr)
        return;
    // The apply shows its progress, over the page, like any long job; a
    // cancel through it takes the whole apply back.
    panel->selectedCell = 1;
    panel->ApplySelected();
}

void DeviceCorrectionPage::OnOK()
{
    CommitImageVersions();
    CString chosen;
    const DeviceCorrectionNameCalls& calls = GetDeviceCorrectionNameCalls();
    // The current device name changes only when the list has a choice. The text is passed on as it
    // stands, so string 142's entry is stored as itself and not as string 143.
    if (deviceList != nullptr && deviceList->GetSelectedText(chosen) != 0 && calls.setDeviceName != nullptr)
        calls.setDeviceName(chosen.c_str());
    // The window is looked up through the dialog record, so it must leave the palette list before
    // the record is closed.
    if (HWND window = GetDialogWindow(dialog))
        UnregisterPaletteWindow(window);
    CloseDialogRecord(dialog);
    SetPinnedUndoImage(0);
}

void DeviceCorrectionPage::Redraw()
{
    PreviewPane* const panes[] = {beforePane};
    RedrawPage(panes, 1);
}

void DeviceCorrectionPage::OnSampleMoved()
{
    // The panel needs the new sample area before the redraw, or its cells would show the old one.
    if (panel != nullptr && beforePane != nullptr)
        panel->SetSampleRect(beforePane->SampleRect());
    Redraw();
}

void DeviceCorrectionPage::OnImageChanged(int, int, int) { Redraw(); }

// ---- Opening ----------------------------------------------------------------------------------

int RunDeviceCorrectionPage(ImageDescriptorRecord* image)
{
    if (g_runner != nullptr)
        return g_runner(image);
    return OpenDeviceCorrectionPage(image);
}

void SetDeviceCorrectionRunner(DeviceCorrectionRunner runner) { g_runner = runner; }

// The cast gives null both when no page is open and when the open page is of another kind, so
// callers need only the one test.
DeviceCorrectionPage* GetOpenDeviceCorrectionPage() { return dynamic_cast<DeviceCorrectionPage*>(OpenPage().page); }
