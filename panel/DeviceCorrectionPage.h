// The control panel's device correction page (template 1653): the
// corrections that a camera's device description offers, run on one image.
// The user picks the device, mode A or B and the corrections of that mode;
// a two-cell panel shows the picture before and after them and OK applies
// them. Laid over the main window like the fix-by-example page, with the
// panel's OK and Cancel buttons.
#pragma once

#include <memory>
#include <string>

#include "panel/DeviceCorrectionOptions.h"
#include "panel/EditPageDialog.h"
#include "panel/PanelButtons.h"

class CRemoteControlDropDownList;
class CRemoteControlText;
struct ImageDescriptorRecord;

constexpr int16_t kDeviceCorrectionTemplate = 1653;
constexpr int16_t kCorrectionTextItem = 1800;
constexpr int16_t kCorrectionDeviceList = 1803;
// The device list's last entry, and the device it stands for.
constexpr uint16_t kAnyDeviceString = 142;
constexpr uint16_t kDefaultDeviceString = 143;
constexpr UINT kDeviceCorrectionArt = 658;
constexpr UINT kDeviceCorrectionDeepArt = 585;

// The common base of the correction pages: OK starts disabled, one before
// pane for picking the sample area, the grid, separator and labels laid out
// for a content 639 pixels wide.
class CorrectionPageBase : public EditPageDialog {
public:
    CorrectionPageBase(ImageDescriptorRecord* image, WindowRef dialog);
    void CreatePreviewPanes() override;
    void LayOut() override;

protected:
    // The cells' labels (1664 and 56) stand inside the grid, below the cells.
    void DrawLabelsOnGrid() override;
};

class DeviceCorrectionPage : public CorrectionPageBase {
public:
    DeviceCorrectionPage(ImageDescriptorRecord* image, WindowRef dialog);
    ~DeviceCorrectionPage() override;

    void OnOK() override;
    void CancelPage() override { OnCancel(); }
    void OnPageButtonPressed(int index) override;
    void Redraw() override;
    void OnSampleMoved() override;
    void OnImageChanged(int mirrorH, int mirrorV, int degrees) override;
    void LayOut() override;
    UINT PageArt() const override { return kDeviceCorrectionArt; }
    UINT DeepPageArt() const override { return kDeviceCorrectionDeepArt; }

    // Attaches the panel controls to the template's items.
    void AttachControls(CWnd* parent);
    // The two-cell panel over the before pane's sample area.
    void CreatePanel();
    // The mode or a box changed: the check boxes of the mode show, the
    // picture goes back to its state at opening and the cells are made
    // again.
    void OnChoiceChanged();

    // What the controls show now.
    DeviceCorrectionChoices Choices() const;
    // The device chosen in the list; string 143's when none is chosen or
    // the chosen entry is string 142's.
    std::string GetSelectedCorrectionDevice() const;

    CheckButtonGroup modeGroup;
    CCustomCheckButton modeA{"radblk", &modeGroup};
    CCustomCheckButton modeB{"radblk", &modeGroup};
    // 1806 .. 1814.
    CCustomCheckButton boxes[kCorrectionBoxCount] = {
        CCustomCheckButton{"check"}, CCustomCheckButton{"check"}, CCustomCheckButton{"check"},
        CCustomCheckButton{"check"}, CCustomCheckButton{"check"}, CCustomCheckButton{"check"},
        CCustomCheckButton{"check"}, CCustomCheckButton{"check"}, CCustomCheckButton{"check"},
    };
    std::unique_ptr<CRemoteControlDropDownList> deviceList;
    std::unique_ptr<CRemoteControlText> caption;
    // The page's second text plate: the template gives it no item, so it
    // stays without a window and shows nothing.
    std::unique_ptr<CRemoteControlText> secondText;
    bool hasDeviceList = false;

private:
    void ShowModeBoxes();
};

// Opens the page on the image (a test's runner instead, when one is set).
// 0 in every case.
int RunDeviceCorrectionPage(ImageDescriptorRecord* image);

// Another page runner (a test's); null goes back to the built-in one.
using DeviceCorrectionRunner = int (*)(ImageDescriptorRecord* image);
void SetDeviceCorrectionRunner(DeviceCorrectionRunner runner);

// The page open now, null when none.
DeviceCorrectionPage* GetOpenDeviceCorrectionPage();
