// The page of the panel's "fix" tab: a list of four one-shot enhancements
// of the active picture and "Tools", which shows the tool area below the
// list: the grid of tools and the option page of the chosen tool. The page
// is the go-between of those controls and the tools: it makes tools
// current, gives them the colours, applies brush presets and passes slider
// values to the current tool and back.
//
//   modes:  0 hidden   5 automatic adjustment   6 device correction
//           7 fix by example (adjustments)   8 fix by example (effects)
//           9 tools
//
// Modes 5 to 8 are actions; once an action ran the page shows the tools.
#pragma once

#include <cstdint>

#include "panel/PanelListBox.h"
#include "panel/RemotePanelPage.h"
#include "panel/PanelArtForm.h"
#include "panel/ToolOptionPage.h"
#include "platform/framework/FormView.h"

class BrushPresetGrid;
class CVellunaRemoteControl;
class EditingTool;
class EnhancePageController;
class MainToolGrid;

// The page's dialog template and its place in the panel.
constexpr UINT kToolHostTemplate = 569;
constexpr RECT kToolHostRect = {0, 147, 162, 399};
// The host's background: 564 on palette screens, 590 on deeper ones.
constexpr UINT kToolHostArt = 564;
constexpr UINT kToolHostDeepArt = 590;
// Strings: the question when no picture is open, the list's five labels.
constexpr UINT kOpenPictureQuestion = 138;
constexpr UINT kFirstEnhanceLabel = 824;
// The automatic adjustment command.
constexpr int32_t kAutoAdjustCommand = 33037;

enum EnhanceMode : int32_t {
    kEnhanceHidden = 0,
    kEnhanceAutoAdjust = 5,
    kEnhanceDeviceCorrection = 6,
    kEnhanceFixAdjustments = 7,
    kEnhanceFixEffects = 8,
    kEnhanceTools = 9,
};

// The option page template of a tool id; -1 for tools without one.
int32_t OptionTemplateForTool(int32_t toolId);

// The list of the page: entries 0 to 4 choose modes 5 to 9.
class CRemoteEnhanceListBox : public CRemoteControlListBox {
    VL_RUNTIME_CLASS(CRemoteEnhanceListBox, CRemoteControlListBox)
public:
    explicit CRemoteEnhanceListBox(EnhancePageController* page = nullptr);

    void FillLabels() override;
    BOOL BeginHover() override;
    void EndHover() override;

    int16_t ChosenEntry() const { return pressedItem_; }

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    EnhancePageController* page_;
};

// The tool area: the grid at (22, 7) and the option page at (22, 107).
class ToolHostView : public PanelArtForm {
    VL_RUNTIME_CLASS(ToolHostView, PanelArtForm)
public:
    static constexpr POINT kGridOrigin = {22, 7};
    static constexpr POINT kOptionOrigin = {22, 107};
    static constexpr SIZE kOptionSize = {129, 91};

    // A visible child of the panel at `rect`, sized to its template.
    ToolHostView(EnhancePageController* page, CVellunaRemoteControl* panel);

    void ShowToolGrid(int show);
    void ShowOptionPage(int32_t toolId);
    void SelectGridCell(int16_t index);

    MainToolGrid* Grid() const { return grid_; }
    ToolOptionPage* OptionPage() const { return optionPage_; }
    int32_t OptionTemplate() const { return optionTemplate_; }
    // The page goes before the view: the view no longer reports to it.
    void DetachPage() { page_ = nullptr; }

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    // The grid and the page are the host's children and go with it.
    void OnDestroy() override;

private:
    void DropOptionPage();

    EnhancePageController* page_;
    CVellunaRemoteControl* panel_;
    MainToolGrid* grid_ = nullptr;
    ToolOptionPage* optionPage_ = nullptr;
    int32_t optionTemplate_ = -1;
};

class EnhancePageController : public RemotePanelPage {
public:
    // Makes the tool area as a visible child of the panel.
    explicit EnhancePageController(CVellunaRemoteControl* panel);
    ~EnhancePageController() override;

    void Show(int32_t mode) override;
    void Activate() override;
    void Run() override;
    void OnControlValue(int32_t value, int32_t controlId) override;
    int16_t GetControlValue(int32_t controlId) override;
    void OnModeChanged(int32_t mode) override;

    // Makes the registry's tool of that id current; unknown ids change
    // nothing.
    void SelectPanelTool(int32_t toolId);
    // The grid's choice: with an image view active, the tool of the cell
    // becomes current with the current colours and its option page shows.
    void SelectToolFromCell(int16_t cellIndex, int32_t toolId);
    // A command made a tool current elsewhere (Paste makes the rectangle
    // selection current): the page takes it as its own, with the cell that
    // shows it and its option page, without making it current again.
    void FollowToolFromCell(int16_t cellIndex, EditingTool* tool);
    void ApplyBrushPreset(int32_t presetId);
    // Runs the colour picker on the foreground (1) or background (0)
    // colour; a picked colour goes to the current tool and becomes current.
    void PickToolColor(int foreground);
    void SetToolColor(const uint8_t color[4], int foreground);
    // The current foreground (1) or background (0) colour as RGB.
    COLORREF GetCurrentColor(int foreground) const;
    void SetFillSource(int source);
    int GetFillSource() const;
    // Over views that are not image views the panel shows cursor 48 and the
    // frame keeps it while the pointer moves; Unblock gives the old cursor
    // back.
    void BlockPanelCursor();
    void UnblockPanelCursor();

    // The tool area's window went (with the panel's).
    void HostGone(ToolHostView* host);

    bool ReactivationPass() const { return (pageFlags_ & kReactivationPass) != 0; }
    bool CursorBlocked() const { return (pageFlags_ & kCursorBlocked) != 0; }
    int16_t CurrentCell() const { return currentCell_; }
    int16_t SavedCursor() const { return savedCursor_; }
    EditingTool* CurrentTool() const { return currentTool_; }
    ToolHostView* Host() const { return host_; }
    CRemoteEnhanceListBox* ListBox() const { return listBox_; }

private:
    // Back to the tools after an action, with Tools chosen in the list.
    void ReturnToTools();
    // A slider of the option page tells the current tool its value when it
    // loses the focus; before another tool becomes current it is made to
    // lose it, so that the value reaches the tool it was moved for.
    void HandOverSliderValue();
    // The action of modes 5 to 8 on the active picture.
    void RunEnhancement();

    static constexpr uint16_t kReactivationPass = 0x0001;
    static constexpr uint16_t kCursorBlocked = 0x0002;

    CVellunaRemoteControl* panel_;
    CRemoteEnhanceListBox* listBox_ = nullptr;
    EditingTool* currentTool_ = nullptr;
    ToolHostView* host_ = nullptr;
    int16_t currentCell_ = 5;
    int16_t savedCursor_ = -1;
    uint16_t pageFlags_ = 0;
};
