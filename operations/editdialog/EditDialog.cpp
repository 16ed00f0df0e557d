/*
 * Runs the modal dialog in which operations are tried on an image and applied to it, with a before
 * and an after pane and a panel of variation cells. RunOperationEditDialog fills g_run and opens
 * the window, InitEditDialog builds the dialog object, and the kit's callbacks, which carry no
 * object, find it through g_run. The dialog keeps a copy of the starting plane while basePlane
 * points into the image, and comparing the two handles tells whether an edit was made. OK shortens
 * the chain of versions to start and result; Cancel and Revert put the starting plane back. A
 * moved sample or a changed image passes through the after pane to the panel and ends in Redraw.
 */
#include "operations/editdialog/EditDialog.h"

#include <algorithm>
#include <memory>

#include "formats/FolderChooser.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "imaging/tmm/TmmReservations.h"
#include "model/FileFormatCalls.h"
#include "model/ImagingAppServices.h"
#include "model/JournalOperationRecord.h"
#include "model/MediaFile.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "operations/editdialog/EffectTable.h"
#include "operations/editdialog/OperationListControl.h"
#include "operations/filters/PaperTextureDialog.h"
#include "operations/panels/EffectPanels.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Folders.h"
#include "platform/win/User.h"
#include "services/DialogItems.h"
#include "services/DialogRunner.h"
#include "services/DrawingWrappers.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/WindowHelpers.h"

namespace {

// The one edit dialog that runs at a time.
struct EditDialogRun {
    // Non-null while a dialog runs: RunOperationEditDialog refuses a second run by this field, not
    // by `dialog`.
    ImageDescriptorRecord* image = nullptr;
    // Made in InitEditDialog and deleted by RunOperationEditDialog once the modal loop is over, so
    // it outlives the OnOK or OnCancel that closes the window.
    EditDialog* dialog = nullptr;
    int mode = 0;
    int32_t startEffect = 0;
    WindowRef ref = kNoWindowRef;
};
EditDialogRun g_run;
// 1 while a cell is chosen but not yet applied, which makes OnOK ask. A new panel, a press on a
// cell or a moved sample sets it; applying clears it.
int32_t g_selectionPending = 0;
EditFloatPlacer g_floatPlacer = nullptr;

// Bounds the walk along the clone sources, so that a chain leading back into itself still ends.
constexpr int kVersionWalkLimit = 4096;

// Clears the low three bits, so that handles differing only there compare as the same image: 43
// and 40 both give 40. Handles 0 to 7 give 0, which the callers treat as no image.
int16_t Slot(int16_t handle) { return static_cast<int16_t>(handle & ~7); }

std::string TextureFolderDefault()
{
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->GetTexturesFolder() : vl::platform::ProgramFolder() + "TEXTURES/";
}

HWND DialogWindow(WindowRef ref)
{
    DialogRecord* record = GetDialogRecord(ref);
    return record != nullptr ? record->window : nullptr;
}

void InvalidateItem(WindowRef ref, int16_t item, bool erase)
{
    HWND window = DialogWindow(ref);
    ShortRect r;
    if (window == nullptr || GetDialogItemRect(ref, item, &r) == 0)
        return;
    RECT area{r.left, r.top, r.right, r.bottom};
    InvalidateRect(window, &area, erase ? TRUE : FALSE);
}

// ---- The kit's callbacks: they reach the dialog through the run record ----

// Operations let messages through while they run (progress, Escape), so a
// second press of OK, Apply or a cell could arrive in the middle of the
// first and run the same operation object inside itself. One action at a
// time: what arrives meanwhile is dropped.
bool g_acting = false;

template <typename Action>
void Act(Action action)
{
    if (g_run.dialog == nullptr || g_acting)
        return;
    g_acting = true;
    action(g_run.dialog);
    // The action may have closed the window, but the dialog object still exists here, as it is
    // deleted only after the modal loop.
    g_acting = false;
}

void EditOk() { Act([](EditDialog* d) { d->OnOK(); }); }
// Also the close hook, so closing the window is dropped, like a button press, while another action
// runs.
void EditCancel() { Act([](EditDialog* d) { d->OnCancel(); }); }
void EditRevert() { Act([](EditDialog* d) { d->OnRevert(); }); }
void EditApply() { Act([](EditDialog* d) { d->OnApply(); }); }
void EditIncrease() { Act([](EditDialog* d) { d->OnIncrease(); }); }
void EditDecrease() { Act([](EditDialog* d) { d->OnDecrease(); }); }
void EditExtra() { Act([](EditDialog* d) { d->OnExtraButton(); }); }
void EditOption() { Act([](EditDialog* d) { d->OnOptionButton(); }); }
// Does not go through Act, as paints also arrive in the middle of an action; Redraw has its own
// guards against running inside an apply or another redraw.
void EditPaint()
{
    if (g_run.dialog != nullptr)
        g_run.dialog->Redraw();
}
void EditMouseMove(uint32_t, ShortPoint point)
{
    // With no dialog running the cast of the null pointer gives null, so the one test below covers
    // that case too.
    auto* dialog = dynamic_cast<OperationListEditDialog*>(g_run.dialog);
    if (dialog != nullptr && dialog->operationList != nullptr)
        dialog->operationList->OnMouseMove(point);
}
void EditPanelPress(uint32_t, ShortPoint point)
{
    Act([point](EditDialog* dialog) {
        if (dialog->panel != nullptr && dialog->panel->SelectCellAt(point) != 0)
            g_selectionPending = 1;
    });
}
void EditPanelDoubleClick(uint32_t, ShortPoint point)
{
    Act([point](EditDialog* dialog) {
        if (dialog->panel == nullptr)
            return;
        dialog->panel->ActivateCellAt(point);
        // The cell is applied: OK has nothing left to ask about, and must
        // not apply the cell a second time.
        g_selectionPending = 0;
    });
}

// Takes no arguments, so image, mode and starting effect come from g_run, which has to be filled
// before the dialog is opened. Without a record it builds nothing, g_run.dialog stays null and the
// callbacks do nothing.
void InitEditDialog()
{
    const WindowRef ref = MakeDialogRef(GetCurrentDialogIndex());
    g_run.ref = ref;
    DialogRecord* record = GetDialogRecord(ref);
    if (record == nullptr)
        return;
    record->paintHook = EditPaint;
    record->mouseMoveHook = EditMouseMove;
    record->closeHook = EditCancel;
    BindPushButton(ref, IDOK, EditOk);
    BindPushButton(ref, IDCANCEL, EditCancel);
    BindPushButton(ref, kEditRevertItem, EditRevert);
    BindPushButton(ref, kEditIncreaseItem, EditIncrease);
    BindPushButton(ref, kEditDecreaseItem, EditDecrease);
    BindPushButton(ref, kEditApplyItem, EditApply);
    BindPushButton(ref, kEditExtraItem, EditExtra);
    BindPushButton(ref, kEditOptionItem, EditOption);
    BindUserItem(ref, kEditPanelItem, nullptr, nullptr, nullptr, EditPanelPress, EditPanelDoubleClick, nullptr);
    BindUserItem(ref, kEditSpareItem, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);

    auto* dialog = new OperationListEditDialog(g_run.image, g_run.mode, ref, g_run.startEffect);
    // From here on the callbacks can reach the dialog. Redraw holds back until `initialized` is
    // set, which Initialize does last, after the panes exist.
    g_run.dialog = dialog;
    dialog->Initialize();
    dialog->ShowOperationPanel(g_run.startEffect, 0);

    // The titles lie in the order of modes 0, 2, 3 and then the rest, so mode 1 takes the fourth
    // string.
    const uint16_t title = g_run.mode == 0 ? kEditFirstTitleString
                           : g_run.mode == 2 ? kEditFirstTitleString + 1
                           : g_run.mode == 3 ? kEditFirstTitleString + 2
                                             : kEditFirstTitleString + 3;
    if (record->window != nullptr) {
        SetWindowText(record->window, LoadResourceText(title).c_str());
        RegisterPaletteWindow(record->window);
    }
}

// The busy state without the progress window, around drawing.
struct QuietBusy {
    QuietBusy()
    {
        UpdateProgress(1, 0);
        SetProgressSuppressed(1);
    }
    ~QuietBusy()
    {
        SetProgressSuppressed(0);
        UpdateProgress(0, 0);
    }
};

} // namespace

// Effect 32 runs on any image and effect 36 also on 8-bit indexed ones. The others need at least
// 24 bits or 8-bit grey, so a 1-bit image is left with effect 32 alone.
bool IsOperationAllowed(const ImageDescriptorRecord* image, int32_t effectId)
{
    if (image == nullptr)
        return false;
    if (effectId == 32)
        return true;
    const bool deep = image->depth >= 24;
    const bool grey = image->depth == 8 && image->type == kImageTypeGrey;
    if (effectId == 36)
        return deep || grey || (image->depth == 8 && image->type == kImageTypeIndexed);
    return deep || grey;
}

EditDialog* GetRunningEditDialog() { return g_run.dialog; }

// Two signs of work are needed: g_acting covers what comes through Act, while the panel's own flag
// also covers an apply started by another way.
bool EditDialogBusy()
{
    return g_acting || (g_run.dialog != nullptr && g_run.dialog->panel != nullptr && g_run.dialog->panel->applying != 0);
}
int32_t& EditDialogSelectionPending() { return g_selectionPending; }
void SetEditDialogFloatPlacer(EditFloatPlacer placer) { g_floatPlacer = placer; }

// Static, so the picture chosen in one run of the dialog is still there in the next. Empty means
// none has been chosen, and ShowOperationPanel then asks for one.
std::string& EditDialogTexturePicture()
{
    static std::string path;
    return path;
}

std::string& EditDialogTextureFolder()
{
    static std::string folder;
    return folder;
}

// ---- EditDialog ----------------------------------------------------------------

EditDialog::EditDialog(ImageDescriptorRecord* editImage, WindowRef editDialog, int16_t increase, int16_t decrease)
    : dialog(editDialog), image(editImage), basePlane(&editImage->planes[0]), increaseItem(increase),
      decreaseItem(decrease)
{
    // A copy, whereas basePlane points at the live plane: edits change the one and leave the
    // other, which is what Cancel and Revert copy back.
    startPlane = image->planes[0];
    startChanged_ = image->changed;
    reservationId = ReserveSpaceForNewOwner(basePlane);
}

EditDialog::~EditDialog()
{
    // A dialog ended without OK or Cancel (its window destroyed) leaves no
    // version pinned.
    if (initialized != 0 && GetPinnedUndoImage() == startPlane.tmmImage)
        SetPinnedUndoImage(0);
    delete panel;
    delete beforePane;
    delete afterPane;
    if (reservationId != 0)
        ClearTmmReservation(reservationId);
}

void EditDialog::Initialize()
{
    CreatePreviewPanes();
    // The pin lasts until OnOK or OnCancel sets it to 0, or the destructor does when neither has
    // run.
    SetPinnedUndoImage(startPlane.tmmImage);
    attachedWindow = nullptr;
    mirroredH = mirroredV = rotation = 0;
    initialized = 1;
}

// The before pane is given the starting plane once and keeps it; only the after pane is handed a
// new plane later on.
void EditDialog::CreatePreviewPanes()
{
    QuietBusy busy;
    beforePane = new PreviewPane(this, dialog, kEditBeforePaneItem, startPlane, false);
    afterPane = new PreviewPane(this, dialog, kEditAfterPaneItem, *basePlane, true);
    beforePane->RebuildPreviewBuffer();
    afterPane->RebuildPreviewBuffer();
}

void EditDialog::RefreshAfterPane()
{
    if (afterPane == nullptr)
        return;
    afterPane->SetPlane(*basePlane);
    afterPane->RebuildPreviewBuffer();
}

// Replaces the panel by one for the requested effect. A refused effect returns before anything is
// touched, so the old panel stays. Past that point the old panel is gone, and effectId changes
// only once the new one exists; on the ways out in between `panel` is null, which the other
// methods test for.
void EditDialog::ShowOperationPanel(int32_t requested, int erase)
{
    const int32_t previous = effectId;
    const bool hadExtra = previous == 27 || previous == 33 || previous == 41;
    const bool hadOption = previous == 27 || previous == 33;
    if (!IsOperationAllowed(requested)) {
        AfxMessageBox(kEditNotAllowedString, MB_OK);
        return;
    }
    // Set before the user has clicked anything: OK asks about the new panel's chosen cell as well.
    g_selectionPending = 1;
    SetDialogHelpContext(dialog, EffectIdToCommandId(requested));
    delete panel;
    panel = nullptr;
    cellsValid = 0;
    ShortRect sample = afterPane != nullptr ? afterPane->SampleRect() : basePlane->selection;

    int32_t shown = requested;
    if (shown == 27 && EditDialogTexturePicture().empty()) {
        ChooseTexturePicture();
        // Without a picture the effect shown before comes back. When the dialog has only just
        // opened that is -1, and the method ends below with no panel.
        if (EditDialogTexturePicture().empty())
            shown = previous;
    }
    if (shown < 0)
        return;

    const bool extra = shown == 27 || shown == 33 || shown == 41;
    const bool option = shown == 27 || shown == 33;
    if (extra) {
        const uint16_t text = shown == 27 ? kEditTextureButtonString
                              : shown == 33 ? kEditPaperButtonString
                                            : kEditWindowButtonString;
        SetDialogItemText(dialog, kEditExtraItem, LoadResourceText(text).c_str());
    }
    EnableDialogItem(dialog, kEditExtraItem, extra ? 1 : 0);
    ShowDialogItem(dialog, kEditExtraItem, extra ? 1 : 0);
    EnableDialogItem(dialog, kEditOptionItem, option ? 1 : 0);
    ShowDialogItem(dialog, kEditOptionItem, option ? 1 : 0);
    bool stepTexts = false;
    if (shown == 40) {
        SetDialogItemText(dialog, increaseItem, LoadResourceText(kEditLongerString).c_str());
        SetDialogItemText(dialog, decreaseItem, LoadResourceText(kEditShorterString).c_str());
        stepTexts = true;
    } else if (previous == 40) {
        SetDialogItemText(dialog, increaseItem, LoadResourceText(kEditMoreString).c_str());
        SetDialogItemText(dialog, decreaseItem, LoadResourceText(kEditLessString).c_str());
        stepTexts = true;
    }

    panel = CreateEffectPanel(shown, this, dialog, kEditPanelItem, image, sample);
    if (panel == nullptr)
        return;
    if (shown == 27)
        static_cast<TexturizePanel*>(panel)->LoadTexture(EditDialogTexturePicture());
    panel->effectId = shown;
    effectId = shown;
    EnableDialogItem(dialog, increaseItem, panel->CanIncrease() ? 1 : 0);
    EnableDialogItem(dialog, decreaseItem, panel->CanDecrease() ? 1 : 0);
    panel->IsRemapPanel();
    panel->IsReady();

    cellsValid = 1;
    if (IsSlowEffect(shown)) {
        // The slow operations render only once the user shows them where:
        // the selection when there is one, else a square dragged in the
        // after pane.
        if (afterPane != nullptr && afterPane->HasPartialSelection()) {
            afterPane->UseSelectionRect();
            panel->SetSampleRect(afterPane->SampleRect());
        } else {
            // Redraw then leaves the cells out until OnSampleMoved sets this to 1 again.
            cellsValid = 0;
        }
    }
    if (erase != 0) {
        ShortRect r;
        if (GetDialogItemRect(dialog, kEditPanelItem, &r) != 0) {
            BeginDialogDrawing(dialog);
            EraseToFaceColor(dialog, static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1),
                             static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.bottom - 1));
            EndDialogDrawing(dialog);
        }
        // The repaint this asks for comes back through EditPaint, and Redraw then renders the new
        // panel's cells.
        InvalidateItem(dialog, kEditPanelItem, true);
    }
    // The buttons' area is repainted only when one of them appears, disappears or changes its
    // text.
    if (extra != hadExtra || option != hadOption || stepTexts) {
        InvalidateItem(dialog, kEditSpareItem, true);
        InvalidateItem(dialog, kEditOptionItem, true);
    }
    FocusDialogItem(dialog, kEditApplyItem);
}

void EditDialog::Redraw()
{
    // Operations pump messages while they run (progress, Escape): a paint
    // that arrives while a cell is applied, or while the cells are being
    // rendered, must not run the panel's registered operation a second
    // time inside the first. The apply redraws everything when it is done.
    if (initialized == 0 || redrawing_ || (panel != nullptr && panel->applying != 0))
        return;
    redrawing_ = true;
    {
        QuietBusy busy;
        if (beforePane != nullptr)
            beforePane->Draw();
        if (afterPane != nullptr)
            afterPane->Draw();
        if (cellsValid != 0 && panel != nullptr) {
            ShortRect r;
            GetDialogItemRect(dialog, kEditPanelItem, &r);
            auto erase = [this, &r] {
                BeginDialogDrawing(dialog);
                EraseToFaceColor(dialog, static_cast<int16_t>(r.left + 1), static_cast<int16_t>(r.top + 1),
                                 static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.bottom - 1));
                EndDialogDrawing(dialog);
            };
            erase();
            // A failed rendering may have left some cells drawn, so the area is erased again. With
            // cellsValid at 0 later paints do not repeat the attempt; a moved sample or a new
            // panel allows it again.
            if (panel->RenderCells() == 0) {
                cellsValid = 0;
                erase();
            }
        }
        // Clicks made while a long redraw ran must not act afterwards.
        DrainDialogMessages(dialog);
    }
    redrawing_ = false;
}

bool EditDialog::IsRedrawing() const { return redrawing_; }

// Answering No leaves out only the cell still pending; edits applied earlier are kept. The window
// is looked up through the dialog's record, so the palette registration is undone before the
// record is closed, and the pin is released last, when the chain of versions is settled.
void EditDialog::OnOK()
{
    if (g_selectionPending != 0 && panel != nullptr) {
        if (AfxMessageBox(kEditApplyPendingString, MB_YESNO) == IDYES)
            panel->ApplySelected();
    }
    g_selectionPending = 0;
    CommitImageVersions();
    if (HWND window = DialogWindow(dialog))
        UnregisterPaletteWindow(window);
    CloseDialogRecord(dialog);
    SetPinnedUndoImage(0);
}

// Recomputes the physical size in twips, 1440 to the inch: 600 pixels at 300 per inch give 2880,
// fractions dropped. A plane without a resolution falls back on the image's; if that is not
// positive either, the old physical size stays.
void EditDialog::TakeSizeFromBasePlane()
{
    image->width = basePlane->width;
    image->height = basePlane->height;
    const int xResolution = basePlane->xResolution != 0 ? basePlane->xResolution : image->xResolution;
    const int yResolution = basePlane->yResolution != 0 ? basePlane->yResolution : image->yResolution;
    if (xResolution > 0)
        image->widthTwips = static_cast<int32_t>(image->width) * 1440 / xResolution;
    if (yResolution > 0)
        image->heightTwips = static_cast<int32_t>(image->height) * 1440 / yResolution;
}

void EditDialog::ReturnToStartingVersion()
{
    *basePlane = startPlane;
    TakeSizeFromBasePlane();
    const int16_t start = Slot(startPlane.tmmImage);
    if (start <= 0)
        return;
    // With the start current again, the version before it is the next undo step, so a purgeable
    // mark on it is taken back.
    const int16_t older = TmmGetCloneSource(start);
    if (older > 0)
        TmmUnmarkPurgeable(older);
}

void EditDialog::OnCancel()
{
    if (HWND window = DialogWindow(dialog))
        UnregisterPaletteWindow(window);
    CloseDialogRecord(dialog);
    // Drops the journal entries made since RunOperationEditDialog set the mark.
    if (image->journal != nullptr)
        static_cast<JournalOperationRecord*>(image->journal)->DeleteAfterMark();
    CommitImageVersions(true);
    // After the commit only the last edit stands beside the start. It is deleted while basePlane
    // still holds its handle, since ReturnToStartingVersion overwrites that, and the start's link
    // to it is cleared.
    if (Slot(basePlane->tmmImage) != Slot(startPlane.tmmImage)) {
        TmmDeleteImage(basePlane->tmmImage);
        TmmSetClone(startPlane.tmmImage, 0);
    }
    ReturnToStartingVersion();
    // Nothing done in the dialog is left: the image is as changed as it was.
    image->changed = startChanged_;
    g_selectionPending = 0;
    SetPinnedUndoImage(0);
}

// Goes back to the start but keeps the dialog open. Unlike OnCancel it does not delete the last
// edit: the commit has linked it as the start's clone, and a later commit with the start still
// current finds it there as the redo version and deletes it.
void EditDialog::OnRevert()
{
    if (image->journal != nullptr)
        static_cast<JournalOperationRecord*>(image->journal)->DeleteAfterMark();
    CommitImageVersions(true);
    ReturnToStartingVersion();
    // The picture is back as it came: as changed as it was then.
    image->changed = startChanged_;
    if (afterPane != nullptr) {
        afterPane->SetPlane(*basePlane);
        afterPane->RebuildPreviewBuffer();
        afterPane->ResetSampleRect();
        if (IsSlowEffect(effectId) && afterPane->HasPartialSelection())
            afterPane->UseSelectionRect();
    }
    // Hands the reset sample to the panel, marks the cells valid and redraws, so the cells show
    // the starting picture.
    OnSampleMoved();
    RefreshImageArea(nullptr);
}

void EditDialog::OnApply()
{
    if (panel != nullptr) {
        panel->ApplySelected();
        panel->NotifyOwner();
    }
    // Cleared last, because a call to OnSampleMoved during the apply would set it again.
    g_selectionPending = 0;
}

// After a step both buttons are set anew from the panel, since a step away from one end of the
// range can free one button and reach the end for the other. OnDecrease and SetPanelStep do the
// same.
void EditDialog::OnIncrease()
{
    if (panel == nullptr)
        return;
    panel->Increase();
    EnableDialogItem(dialog, increaseItem, panel->CanIncrease() ? 1 : 0);
    EnableDialogItem(dialog, decreaseItem, panel->CanDecrease() ? 1 : 0);
    Redraw();
}

void EditDialog::OnDecrease()
{
    if (panel == nullptr)
        return;
    panel->Decrease();
    EnableDialogItem(dialog, increaseItem, panel->CanIncrease() ? 1 : 0);
    EnableDialogItem(dialog, decreaseItem, panel->CanDecrease() ? 1 : 0);
    Redraw();
}

void EditDialog::SetPanelStep(int16_t level)
{
    if (panel == nullptr)
        return;
    panel->SetStep(level);
    EnableDialogItem(dialog, increaseItem, panel->CanIncrease() ? 1 : 0);
    EnableDialogItem(dialog, decreaseItem, panel->CanDecrease() ? 1 : 0);
    Redraw();
}

// Does nothing until attachedWindow is set, as Initialize clears it. The owner window is enabled
// before the dialog hides, because Windows does not activate a disabled window and could bring
// another program to the front; on the way back it is disabled before the dialog shows again.
void EditDialog::RunExtraActionOnWindow()
{
    if (attachedWindow == nullptr || panel == nullptr)
        return;
    HWND window = DialogWindow(dialog);
    EnableWindow(GetEngineOwnerWindow(), TRUE);
    if (window != nullptr)
        ShowWindow(window, SW_HIDE);
    panel->RunExtraAction(attachedWindow);
    EnableWindow(GetEngineOwnerWindow(), FALSE);
    if (window != nullptr)
        ShowWindow(window, SW_SHOW);
    OnImageChanged(0, 0, 0);
}

void EditDialog::PrintPanelVariations()
{
    if (attachedWindow == nullptr || panel == nullptr)
        return;
    panel->PrintVariations(attachedWindow->image);
    if (HWND window = DialogWindow(dialog))
        SetFocus(window);
}

// Answers false when no picture was chosen; the remembered picture and folder then stay as they
// were.
bool EditDialog::ChooseTexturePicture()
{
    std::string& folder = EditDialogTextureFolder();
    if (folder.empty())
        folder = TextureFolderDefault();
    // The chooser starts in the texture folder: the working folder is
    // lent to it for the while and given back.
    const FolderChooserHost& host = GetFolderChooserHost();
    // Held as a copy, as the pointer the host answers need not stay good once another folder is
    // set.
    std::string working;
    if (host.workingFolder != nullptr && host.workingFolder() != nullptr)
        working = host.workingFolder();
    if (host.setWorkingFolder != nullptr)
        host.setWorkingFolder(folder.c_str());
    EnableDialogWindow(dialog, 0);
    std::unique_ptr<MediaFile> chosen(ChooseImageFile());
    DisableEngineWindows();
    EnableDialogWindow(dialog, 1);
    FocusDialogWindow(dialog);
    if (host.setWorkingFolder != nullptr)
        host.setWorkingFolder(working.c_str());
    const char* path = chosen != nullptr ? chosen->GetPathText() : nullptr;
    if (path == nullptr || *path == '\0')
        return false;
    const std::string chosenPath = path;
    EditDialogTexturePicture() = chosenPath;
    // The next choice starts where this one was made: /a/b/c.bmp leaves /a/b/, slash included. A
    // path without a slash leaves the folder unchanged.
    const size_t slash = chosenPath.find_last_of('/');
    if (slash != std::string::npos)
        folder = chosenPath.substr(0, slash + 1);
    return true;
}

// Serves the three effects for which ShowOperationPanel shows the button. Effect 41 acts on the
// active image window, not on attachedWindow as RunExtraActionOnWindow does.
void EditDialog::OnExtraButton()
{
    if (effectId == 27) {
        if (!ChooseTexturePicture())
            return;
        if (auto* texturize = dynamic_cast<TexturizePanel*>(panel)) {
            texturize->LoadTexture(EditDialogTexturePicture());
            texturize->SetSampleRect(texturize->sampleRect);
            Redraw();
        }
    } else if (effectId == 33) {
        HWND window = DialogWindow(dialog);
        EnableWindow(GetEngineOwnerWindow(), TRUE);
        if (window != nullptr)
            ShowWindow(window, SW_HIDE);
        RunPaperTextureDialog();
        EnableWindow(GetEngineOwnerWindow(), FALSE);
        if (window != nullptr)
            ShowWindow(window, SW_SHOW);
        if (auto* embossed = dynamic_cast<EmbossedTexturePanel*>(panel)) {
            embossed->PrepareTexture();
            embossed->SetSampleRect(embossed->sampleRect);
        }
    } else if (effectId == 41 && panel != nullptr) {
        panel->RunExtraAction(GetActiveImageWindow());
    }
}

void EditDialog::OnOptionButton()
{
    if ((effectId == 27 || effectId == 33) && panel != nullptr)
        panel->ToggleOption();
    OnImageChanged(0, 0, 0);
}

// Three zeros mean that the pixels changed but not the orientation. That way leaves cellsValid
// alone, so a slow effect still waiting for its sample does not start rendering.
void EditDialog::OnImageChanged(int mirrorH, int mirrorV, int degrees)
{
    if (mirrorH == 0 && mirrorV == 0 && degrees == 0) {
        RefreshAfterPane();
        if (panel != nullptr && afterPane != nullptr)
            panel->SetSampleRect(afterPane->SampleRect());
        Redraw();
    } else if (afterPane != nullptr) {
        // The sample follows the picture through the turn: the pane takes
        // the turned plane first, as the rectangle is mapped by the plane
        // the turn left.
        RefreshAfterPane();
        // While this is set OnPreviewSampleChanged does nothing, so changes the pane reports
        // during the turn do not each render the cells; one OnSampleMoved follows when the
        // rectangle is final.
        orienting_ = true;
        afterPane->ApplyOrientation(mirrorH != 0, mirrorV != 0, degrees);
        orienting_ = false;
        OnSampleMoved();
    }
    // Kept as the net result: two mirrorings cancel out, and the angle stays within 0 to 359, so
    // 90 followed by -180 gives -90 and is stored as 270.
    mirroredH = static_cast<int16_t>((mirroredH + mirrorH) & 1);
    mirroredV = static_cast<int16_t>((mirroredV + mirrorV) & 1);
    rotation = static_cast<int16_t>(((rotation + degrees) % 360 + 360) % 360);
}

// The one place that turns the cells of a slow effect on after they were held back for want of a
// sample.
void EditDialog::OnSampleMoved()
{
    cellsValid = 1;
    g_selectionPending = 1;
    if (panel != nullptr && afterPane != nullptr)
        panel->SetSampleRect(afterPane->SampleRect());
    Redraw();
}

void EditDialog::OnPreviewSampleChanged()
{
    if (!orienting_)
        OnSampleMoved();
}

// Reduces the versions made in the dialog to a single undo step. With start 40 and edits 48 and
// then 56, the walk from 56 finds 48 and then 40, 48 is deleted, and 56 and 40 are linked to each
// other. An older version 32 behind the start is marked purgeable unless backToStart is set.
void EditDialog::CommitImageVersions(bool backToStart)
{
    const int16_t start = Slot(startPlane.tmmImage);
    const int16_t current = Slot(basePlane->tmmImage);
    if (start <= 0 || current <= 0)
        return;
    // The version before the start becomes two steps back, and so may be
    // purged, only when an edit is kept; with the start current it is still
    // the one undo step there is.
    const int16_t older = TmmGetCloneSource(start);
    if (older > 0 && current != start && !backToStart)
        TmmMarkPurgeable(older);
    if (current != start) {
        // Only a chain that really leads back to the start is cut: a broken
        // chain must never cost the versions older than the start.
        bool reachesStart = false;
        int16_t v = TmmGetCloneSource(current);
        // This pass only looks; deleting waits until the start has been found.
        for (int steps = 0; v > 0 && steps < kVersionWalkLimit; ++steps, v = TmmGetCloneSource(v)) {
            if (Slot(v) == start) {
                reachesStart = true;
                break;
            }
        }
        if (reachesStart) {
            v = TmmGetCloneSource(current);
            while (v > 0 && Slot(v) != start) {
                // Read before the delete, as the link belongs to the version being deleted.
                const int16_t next = TmmGetCloneSource(v);
                TmmDeleteImage(v);
                v = next;
            }
        }
    }
    // Applies also when the start itself is current: its clone, such as an edit that OnRevert
    // left, goes here.
    const int16_t redo = TmmGetClone(current);
    if (redo > 0) {
        TmmDeleteImage(redo);
        TmmSetClone(current, 0);
    }
    if (current != start) {
        // Done even when the walk did not reach the start, so the two are linked directly in
        // either case.
        TmmSetCloneSource(current, start);
        TmmSetClone(start, current);
    }
}

// ---- OperationListEditDialog ---------------------------------------------------

OperationListEditDialog::OperationListEditDialog(ImageDescriptorRecord* editImage, int listMode,
                                                 WindowRef editDialog, int32_t startEffect)
    : EditDialog(editImage, editDialog, kEditIncreaseItem, kEditDecreaseItem), mode(listMode)
{
    // No effect shown yet: ShowOperationPanel reads it as the previous effect and takes a negative
    // one as nothing to fall back on.
    effectId = -1;
    operationList = new OperationListControl(this, editDialog, kEditListItem, kEditScrollItem, kEditLabelItem,
                                             listMode, startEffect);
}

OperationListEditDialog::~OperationListEditDialog() { delete operationList; }

// A paint that arrives during a redraw is dropped whole, list included. While a cell is being
// applied the base draws nothing, but the rows are still drawn.
void OperationListEditDialog::Redraw()
{
    if (IsRedrawing())
        return;
    EditDialog::Redraw();
    if (initialized == 0 || operationList == nullptr)
        return;
    BeginDialogDrawing(dialog);
    operationList->DrawRows();
    EndDialogDrawing(dialog);
}

// ---- Running the dialog ----------------------------------------------------------

int16_t PlaceFloatingSelectionForEdit(ImageDescriptorRecord* image)
{
    // 0 means there is nothing to place and the dialog may open. A non-zero answer, including the
    // -1 for no installed placer, becomes the result of RunOperationEditDialog, and no dialog
    // appears.
    if (image == nullptr || image->currentPlane <= 1)
        return 0;
    const uint16_t code = image->depth == 32 ? 143 : image->depth == 24 ? 135 : 129;
    const ShortRect& floating = image->planes[1].selection;
    return g_floatPlacer != nullptr ? g_floatPlacer(image, code, 5060, ShortPoint{floating.left, floating.top}) : -1;
}

int16_t RunOperationEditDialog(ImageDescriptorRecord* image, int mode, int commandId)
{
    if (image == nullptr || g_run.image != nullptr)
        return 0;
    if (const int16_t placed = PlaceFloatingSelectionForEdit(image); placed != 0)
        return placed;
    g_run = EditDialogRun{};
    g_run.image = image;
    g_run.mode = mode;
    const std::vector<int32_t> rows = OperationListRows(mode);
    // A command without an effect starts on the first row, so the list for the mode must not be
    // empty.
    g_run.startEffect = commandId != 0 && CommandHasEffect(commandId) ? CommandIdToEffectId(commandId) : rows.front();
    // Cancel and Revert remove the journal entries that come after this mark, so it is set before
    // any edit can be made.
    if (image->journal != nullptr)
        static_cast<JournalOperationRecord*>(image->journal)->MarkCurrentEntry();
    g_selectionPending = 0;
    const WindowRef ref = OpenDialogRecord(0, kEditDialogTemplate, InitEditDialog);
    if (ref != kNoWindowRef) {
        g_run.ref = ref;
        // OnOK and OnCancel close the record themselves; this catches a loop that answered 0 with
        // the record still open.
        if (RunModalDialog(ref, kEditDialogTemplate) == 0 && GetDialogRecord(ref) != nullptr)
            CloseDialogRecord(ref);
    }
    delete g_run.dialog;
    // Clearing the image is what allows the next run; g_acting is reset as well, so that run does
    // not start with its actions blocked.
    g_run = EditDialogRun{};
    g_acting = false;
    return 0;
}
