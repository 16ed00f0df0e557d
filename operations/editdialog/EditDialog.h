// The edit dialog (template 322): the user edits one image with one
// operation at a time. A list of operations runs down one side; a before
// pane shows the image as it was when the dialog opened and an after pane
// the image as it is now, with the square the cells preview; the panel of
// the chosen operation shows its variation cells. Applying a cell changes
// the image at once; OK keeps everything as a single undo step, Cancel
// takes it all back, Revert goes back to the start with the dialog open.
//
// EditDialog holds the edit state (panes, panel, starting version) and is
// the base the control panel's hosts derive from; OperationListEditDialog
// adds the operation list and is the class of dialog 322.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/image/ImagePlaneDescriptor.h"
#include "operations/panels/OperationPanel.h"
#include "operations/panels/PreviewPane.h"
#include "services/DialogKitTable.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;
class OperationListControl;

// Dialog 322 and its items.
constexpr int16_t kEditDialogTemplate = 322;
constexpr int16_t kEditRevertItem = 16707;
constexpr int16_t kEditApplyItem = 16708;
constexpr int16_t kEditListItem = 16709;
constexpr int16_t kEditPanelItem = 16717;
constexpr int16_t kEditLabelItem = 16718;
constexpr int16_t kEditIncreaseItem = 16719;
constexpr int16_t kEditDecreaseItem = 16720;
constexpr int16_t kEditBeforePaneItem = 16730;
constexpr int16_t kEditAfterPaneItem = 16732;
constexpr int16_t kEditScrollItem = 16737;
constexpr int16_t kEditExtraItem = 16738;
constexpr int16_t kEditOptionItem = 16739;
constexpr int16_t kEditSpareItem = 16740;

// Strings of the dialog.
constexpr uint16_t kEditNotAllowedString = 16020;
constexpr uint16_t kEditApplyPendingString = 20114;
constexpr uint16_t kEditFirstTitleString = 20063; // modes 0, 2, 3, 1: 20063 .. 20066
constexpr uint16_t kEditPaperButtonString = 20097;
constexpr uint16_t kEditLongerString = 20098;
constexpr uint16_t kEditShorterString = 20099;
constexpr uint16_t kEditMoreString = 20100;
constexpr uint16_t kEditLessString = 20101;
constexpr uint16_t kEditTextureButtonString = 20102;
constexpr uint16_t kEditWindowButtonString = 20108;

// Whether the effect may run on the image: effect 32 on every image, 36
// also on indexed images, every other on images of 24 bits and more and on
// 8-bit grey.
bool IsOperationAllowed(const ImageDescriptorRecord* image, int32_t effectId);

class EditDialog : public OperationPanelOwner, public PreviewPaneOwner {
public:
    EditDialog(ImageDescriptorRecord* image, WindowRef dialog, int16_t increaseItem, int16_t decreaseItem);
    ~EditDialog() override;
    EditDialog(const EditDialog&) = delete;
    EditDialog& operator=(const EditDialog&) = delete;

    virtual void Initialize();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnRevert();
    virtual void OnApply();
    virtual void Redraw();
    virtual void OnIncrease();
    virtual void OnDecrease();
    virtual void RunExtraActionOnWindow();
    virtual void PrintPanelVariations();
    virtual void SetPanelStep(int16_t level);
    virtual void OnExtraButton();
    virtual void OnOptionButton();
    void OnImageChanged(int mirrorH, int mirrorV, int degrees) override;
    virtual void OnSampleMoved();
    virtual void ShowOperationPanel(int32_t effectId, int erase);
    virtual void CreatePreviewPanes();

    // Settles the base plane's versions after editing: everything between
    // the starting and the current version goes, and so does a redo
    // version of the current one, so that one undo step leads back to the
    // start. With `backToStart` the caller is about to make the starting
    // version current again, so the version before it stays the step back
    // and is not offered for purging.
    void CommitImageVersions(bool backToStart = false);
    bool IsOperationAllowed(int32_t effectId) const { return ::IsOperationAllowed(image, effectId); }
    static bool AcceptsEffect(const ImageDescriptorRecord* image, int32_t effectId)
    {
        return ::IsOperationAllowed(image, effectId);
    }

    // The after pane's sample moved (a drag, or a reorientation).
    void OnPreviewSampleChanged() override;

    PreviewPane* beforePane = nullptr;
    PreviewPane* afterPane = nullptr;
    OperationPanel* panel = nullptr;
    WindowRef dialog;
    int32_t initialized = 0;
    int32_t cellsValid = 0;
    int32_t effectId = -1;
    ImageDescriptorRecord* image;
    ImagePlaneDescriptor startPlane{};
    ImagePlaneDescriptor* basePlane;
    ImageWindowRecord* attachedWindow = nullptr;
    int16_t mirroredH = 0;
    int16_t mirroredV = 0;
    int16_t rotation = 0;
    uint16_t reservationId = 0;
    int16_t increaseItem;
    int16_t decreaseItem;

protected:
    // The image record's size and physical size from the base plane.
    void TakeSizeFromBasePlane();
    // The base plane is the starting version again: the version before it
    // is once more the one step back, which the tiled memory must keep.
    void ReturnToStartingVersion();
    // The after pane shows the base plane as it is now.
    void RefreshAfterPane();
    // The texture file chooser of effect 27: true when a picture was chosen.
    bool ChooseTexturePicture();

    bool IsRedrawing() const;

    bool orienting_ = false;
    bool redrawing_ = false;
    int32_t startChanged_ = 0;
};

class OperationListEditDialog : public EditDialog {
public:
    OperationListEditDialog(ImageDescriptorRecord* image, int mode, WindowRef dialog, int32_t effectId);
    ~OperationListEditDialog() override;
    void Redraw() override;

    int32_t mode;
    OperationListControl* operationList = nullptr;
};

// Runs dialog 322 on the image in the mode (0, 1 or 2 from the image
// document) starting with the effect of the command id; command id 0 starts
// on the first row of the mode's list. 0 after the dialog ran, or the
// non-zero status of placing a floating selection first (no dialog then).
int16_t RunOperationEditDialog(ImageDescriptorRecord* image, int mode, int commandId);

// The dialog running now, null when none.
EditDialog* GetRunningEditDialog();
// True while an action of the dialog runs (a press arriving meanwhile is
// dropped).
bool EditDialogBusy();
// 1 when a cell was chosen and not applied.
int32_t& EditDialogSelectionPending();

// Places a floating selection: the image documents' float command runner,
// installed at engine start (without one a floating selection cannot be
// placed and the dialog does not open).
using EditFloatPlacer = int16_t (*)(ImageDescriptorRecord* image, uint16_t viewCode, int16_t command,
                                    ShortPoint point);
void SetEditDialogFloatPlacer(EditFloatPlacer placer);
// Places the image's floating selection (if any) with the placer, the
// command 5060 at the floating plane's origin: 0 when nothing floats or it
// was placed, else the placer's status (-1 without a placer).
int16_t PlaceFloatingSelectionForEdit(ImageDescriptorRecord* image);

// The texturize picture chosen in the dialog (empty until one is chosen)
// and the folder its chooser starts in (the textures folder at first).
std::string& EditDialogTexturePicture();
std::string& EditDialogTextureFolder();
