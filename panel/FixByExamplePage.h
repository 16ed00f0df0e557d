// The fix-by-example page: the edit dialog (template 322) dressed as a
// panel page over the main window. A grid of variation cells shows the
// chosen effect on the sample area; a click on a cell applies it to the
// picture. Beside the grid the before pane (the picture when the page
// opened, where the sample area is picked), the after pane (the picture
// now) and the detail pane (the sample area now); on the art at the right
// the list of effects and the page's Reset, Cancel and OK buttons.
//
//   OpenFixByExamplePage(image, 33354);   // the adjustments face
//   OpenFixByExamplePage(image, 33187);   // the effects face
#pragma once

#include <cstdint>
#include <string>

#include "panel/EditPageDialog.h"

class CFixByExampleListBox;

// The command of the adjustments face; its effect id.
constexpr int32_t kFixAdjustmentsCommandId = 33354;
constexpr int32_t kAdjustmentFaceEffect = 44;
// The art of the two faces: palette screens and deeper ones.
constexpr UINT kAdjustmentFaceArt = 656;
constexpr UINT kAdjustmentFaceDeepArt = 583;
constexpr UINT kEffectsFaceArt = 665;
constexpr UINT kEffectsFaceDeepArt = 586;

// Whether the page offers a panel for the effect: not for 15, 16, 22, 23
// and 24, nor outside 0 .. 47.
bool FixByExampleHasPanel(int32_t effectId);

class FixByExamplePage : public EditPageDialog {
public:
    FixByExamplePage(ImageDescriptorRecord* image, WindowRef dialog, int32_t effectId);
    ~FixByExamplePage() override;

    void OnOK() override;
    void CancelPage() override { OnCancel(); }
    void Redraw() override;
    void OnSampleMoved() override;
    void ShowOperationPanel(int32_t effectId, int redraw) override { ShowFixByExamplePanel(effectId, redraw); }
    void CreatePreviewPanes() override;
    void LayOut() override;
    UINT PageArt() const override { return face == 0 ? kAdjustmentFaceArt : kEffectsFaceArt; }
    UINT DeepPageArt() const override { return face == 0 ? kAdjustmentFaceDeepArt : kEffectsFaceDeepArt; }

    // Shows the effect's panel in the grid: an effect the picture refuses
    // brings message 16020 and leaves the panel shown before.
    void ShowFixByExamplePanel(int32_t effectId, int redraw);
    // A click in the grid: the cell under the point is applied, and OK and
    // Reset become usable. Nothing happens while no panel is shown.
    void OnGridClick(ShortPoint point);
    // The texture picture the texturize panel of this page uses ("" for
    // the panel's own first picture).
    void SetTexturePicture(const std::string& path) { texturePicture_ = path; }
    const std::string& TexturePicture() const { return texturePicture_; }

    CFixByExampleListBox* listBox = nullptr;
    // 0 the adjustments face, 1 the effects face.
    int16_t face;
    bool panelShown = false;

private:
    std::string texturePicture_;
};

// Opens the page modally on the image for the command's effect (effect 0
// for commands without one) and returns when it is closed. A floating
// selection is placed first; when it cannot be, the page does not open.
// 0, or the placing's status.
int OpenFixByExamplePage(ImageDescriptorRecord* image, int commandId);
// The page open now, null when none.
FixByExamplePage* GetOpenFixByExamplePage();
