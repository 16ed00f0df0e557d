/*
 * Runs the fix-by-example page from opening to commit. OpenFixByExamplePage leaves the image and
 * effect in file variables and runs the dialog, and InitFixByExamplePage builds the page from
 * them, lays it out and shows the first panel. From then on the effect list replaces the panel
 * through ShowFixByExamplePanel, while presses in the grid reach the panel's cells through
 * FixGridPress and OnGridClick. The before pane owns the sample area: the detail pane and the
 * panel take their rectangle from it when they are made and again in OnSampleMoved.
 */
#include "panel/FixByExamplePage.h"

#include <new>

#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/JournalOperationRecord.h"
#include "model/UndoStore.h"
#include "operations/editdialog/EffectPreviewPane.h"
#include "operations/editdialog/EffectTable.h"
#include "operations/panels/EffectPanels.h"
#include "panel/FixByExampleListBox.h"
#include "panel/PanelDropDown.h"
#include "panel/PanelShellCalls.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/Wnd.h"
#include "platform/win/Dialogs.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogRunner.h"
#include "services/ProgressWindow.h"

namespace {

// The items the page adds to the edit dialog's template, and those of the
// template it does not use.
constexpr int16_t kFixPageItems[] = {kPageBeforeLabelItem, kPageAfterLabelItem, kPageDetailLabelItem,
                                     kPageDetailPaneItem, kPageSeparatorItem};
constexpr int16_t kUnusedEditItems[] = {IDOK,           IDCANCEL,          kEditRevertItem,   kEditApplyItem,
                                        kEditListItem,  kEditLabelItem,    kEditIncreaseItem, kEditDecreaseItem,
                                        kEditScrollItem, kEditExtraItem,   kEditOptionItem,   kEditSpareItem};

// What the page is opened on, for its initialisation.
ImageDescriptorRecord* g_fixImage = nullptr;
int32_t g_fixEffect = 0;

// Operations pump messages while they run: a click arriving during the
// apply of the last one is dropped.
bool g_gridBusy = false;

void FixGridPress(uint32_t, ShortPoint point)
{
    FixByExamplePage* page = GetOpenFixByExamplePage();
    if (page == nullptr || g_gridBusy)
        return;
    g_gridBusy = true;
    page->OnGridClick(point);
    g_gridBusy = false;
}

void InitFixByExamplePage()
{
    const WindowRef ref = MakeDialogRef(GetCurrentDialogIndex());
    DialogRecord* record = GetDialogRecord(ref);
    if (record == nullptr || record->window == nullptr)
        return;
    HWND window = record->window;
    auto* page = new (std::nothrow) FixByExamplePage(g_fixImage, ref, g_fixEffect);
    if (page == nullptr)
        return;
    InstallOpenPage(page, record);

    PreparePageWindow(window, kFixPageItems, static_cast<int>(std::size(kFixPageItems)));
    HidePageControls(window, kUnusedEditItems, static_cast<int>(std::size(kUnusedEditItems)));
    BindPageButton(ref, kPageOkIndex);
    BindPageButton(ref, kPageCancelIndex);
    BindPageButton(ref, kPageResetIndex);
    BindPageLabel(ref, 3);
    BindPageLabel(ref, 4);
    BindPageLabel(ref, 5);
    BindUserItem(ref, kEditPanelItem, nullptr, nullptr, nullptr, FixGridPress, nullptr, nullptr);

    page->LayOut();
    page->Initialize();
    page->ShowFixByExamplePanel(g_fixEffect, 0);

    RegisterPaletteWindow(window);
    SetProgressPlacementHook(PlacePageOverMainWindow);
}

} // namespace

bool FixByExampleHasPanel(int32_t effectId)
{
    if (effectId < 0 || effectId > 47)
        return false;
    return !(effectId == 15 || effectId == 16 || effectId == 22 || effectId == 23 || effectId == 24);
}

// Null also when the open page is of another class, because the cast checks the type.
FixByExamplePage* GetOpenFixByExamplePage() { return dynamic_cast<FixByExamplePage*>(OpenPage().page); }

// The opening effect settles the face: 44 gives face 0 with the four adjustments, any other
// effect, 34 for example, gives face 1. effectId stays -1 until ShowFixByExamplePanel accepts a
// request.
FixByExamplePage::FixByExamplePage(ImageDescriptorRecord* image, WindowRef ref, int32_t effect)
    : EditPageDialog(image, ref, kFixPageBreadth), face(effect == kAdjustmentFaceEffect ? 0 : 1)
{
    effectId = -1;
}

FixByExamplePage::~FixByExamplePage()
{
    // The window goes while its object still exists; a list whose Create failed has no window and
    // is only deleted.
    if (listBox != nullptr) {
        if (listBox->m_hWnd != nullptr)
            listBox->DestroyWindow();
        delete listBox;
    }
}

void FixByExamplePage::LayOut()
{
    EditPageDialog::LayOut();
    PlaceItem(kPageSeparatorItem, ContentRect(365, 0, 369, 406));
    PlaceItem(kEditPanelItem, ContentRect(0, 2, 362, 400));
    PlaceItem(kEditBeforePaneItem, ContentRect(370, 39, 465, 109));
    PlaceItem(kPageBeforeLabelItem, ContentRect(370, 127, 465, 147));
    PlaceItem(kEditAfterPaneItem, ContentRect(370, 161, 465, 231));
    PlaceItem(kPageAfterLabelItem, ContentRect(370, 252, 465, 272));
    PlaceItem(kPageDetailPaneItem, ContentRect(370, 272, 465, 366));
    PlaceItem(kPageDetailLabelItem, ContentRect(370, 371, 465, 391));

    // The effect list on the art.
    CWnd* parent = GetPageWindowObject();
    // The list is made once, while the placing above runs on each call. It is handed this page so
    // that the refill can read the face, and the refill sends messages to the list window, so it
    // has to wait until Create has succeeded.
    if (listBox == nullptr && parent != nullptr) {
        listBox = new (std::nothrow) CFixByExampleListBox(this);
        const ShortRect place = ArtRect(23, 155, 152, 324);
        const RECT area{place.left, place.top, place.right, place.bottom};
        if (listBox != nullptr && listBox->Create(kDropDownListStyle & ~WS_BORDER, area, parent, kFixByExampleListId)) {
            listBox->InitializeList();
            listBox->RefillPanelListBox();
        }
    }
    // The buttons below the list.
    static constexpr int16_t kButtons[] = {kEditRevertItem, IDCANCEL, IDOK};
    PlaceButtonColumn(kButtons, 3);
}

void FixByExamplePage::CreatePreviewPanes()
{
    SetProgressSuppressed(1);
    // The before pane works on startPlane, the other two on the current basePlane. It is made
    // first because the detail pane needs its sample rectangle before the buffers are rebuilt.
    auto* before = new EffectPreviewPane(this, dialog, kEditBeforePaneItem, startPlane, false, true);
    beforePane = before;
    afterPane = new EffectPreviewPane(this, dialog, kEditAfterPaneItem, *basePlane, false, false);
    thirdPane = new EffectPreviewPane(this, dialog, kPageDetailPaneItem, *basePlane, true, false);
    thirdPane->SetEffectSample(before->SampleRect());
    beforePane->RebuildPreviewBuffer();
    afterPane->RebuildPreviewBuffer();
    thirdPane->RebuildPreviewBuffer();
    SetProgressSuppressed(0);
}

void FixByExamplePage::ShowFixByExamplePanel(int32_t requested, int redraw)
{
    // Tested before anything is deleted, so a refused effect leaves the old panel, effectId and
    // the grid untouched.
    if (!AcceptsEffect(image, requested)) {
        AfxMessageBox(kEditNotAllowedString, MB_OK);
        return;
    }
    delete panel;
    panel = nullptr;
    cellsValid = 0;
    const ShortRect sample = beforePane != nullptr ? beforePane->SampleRect() : basePlane->selection;
    // An effect that passes the test above but has no panel, such as 15, leaves panel null and
    // cellsValid 0, yet effectId still takes the request.
    if (FixByExampleHasPanel(requested))
        panel = CreateEffectPanel(requested, this, dialog, kEditPanelItem, image, sample);
    effectId = requested;
    if (panel != nullptr) {
        panel->effectId = requested;
        // The cast holds only if CreateEffectPanel makes a TexturizePanel for effect 27. The panel
        // is built anew on each request, so the stored path has to be loaded again each time.
        if (requested == 27 && !texturePicture_.empty())
            static_cast<TexturizePanel*>(panel)->LoadTexture(texturePicture_);
        cellsValid = 1;
    }
    if (redraw != 0) {
        EraseGrid(1);
        ShortRect r;
        HWND window = GetDialogWindow(dialog);
        if (window != nullptr && GetDialogItemRect(dialog, kEditPanelItem, &r) != 0) {
            // One pixel more on each side, so the strip just around the item is repainted with it:
            // 10, 10, 110, 60 becomes 9, 9, 111, 61.
            const RECT grown{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
            InvalidateRect(window, &grown, FALSE);
        }
    }
    panelShown = true;
}

void FixByExamplePage::OnGridClick(ShortPoint point)
{
    // A page opened on an effect the picture refused has no panel: the
    // grid is empty and a click there does nothing.
    if (panel == nullptr)
        return;
    panel->ActivateCellAt(point);
    SetPageButtonState(kPageResetIndex, PageButtonState::Up);
    SetPageButtonState(kPageOkIndex, PageButtonState::Up);
}

void FixByExamplePage::Redraw()
{
    PreviewPane* const panes[] = {beforePane, afterPane, thirdPane};
    RedrawPage(panes, 3);
}

void FixByExamplePage::OnOK()
{
    CommitImageVersions();
    // Undoes the registration made in InitFixByExamplePage. The window is looked up through the
    // dialog record, so this has to come before CloseDialogRecord.
    if (HWND window = GetDialogWindow(dialog))
        UnregisterPaletteWindow(window);
    CloseDialogRecord(dialog);
    SetPinnedUndoImage(0);
}

void FixByExamplePage::OnSampleMoved()
{
    if (beforePane == nullptr)
        return;
    const ShortRect sample = beforePane->SampleRect();
    if (thirdPane != nullptr) {
        thirdPane->SetPlane(*basePlane);
        thirdPane->SetEffectSample(sample);
        thirdPane->RebuildPreviewBuffer();
    }
    if (panel != nullptr) {
        panel->SetSampleRect(sample);
        cellsValid = 1;
    }
    Redraw();
}

int OpenFixByExamplePage(ImageDescriptorRecord* image, int commandId)
{
    // The init callback takes no arguments, so both values must be in place before RunPageDialog
    // is called.
    g_fixImage = image;
    g_fixEffect = CommandIdToEffectId(commandId);
    const int status = RunPageDialog(image, kEditDialogTemplate, InitFixByExamplePage);
    // A flag left set would make FixGridPress drop every press on the next page.
    g_gridBusy = false;
    return status;
}
