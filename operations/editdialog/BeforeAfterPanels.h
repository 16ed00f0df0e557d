// Two panels of the control panel's pages: two large cells side by side,
// the image as it was when the panel was made and the image after a
// correction. DeviceCorrectionPanel previews the camera corrections ticked
// in the correction options; AutoContrastPanel applies the automatic
// contrast and shows the start beside the current image.
#pragma once

#include <cstdint>

#include "operations/editdialog/DeviceCorrections.h"
#include "operations/panels/OperationPanel.h"

class DeviceCorrectionPanel : public OperationPanel {
public:
    DeviceCorrectionPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                          const ShortRect& sample);
    // Both cells show their picture: cell 0 the start as it is.
    int RenderCells() override;
    // The work image always shows the starting version.
    int CreateWorkImage(ImagePlaneDescriptor* out) override;
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;

    DeviceCorrectionRecord correctionRecord;
    int16_t startHandle;
};

class AutoContrastPanel : public OperationPanel {
public:
    AutoContrastPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                      const ShortRect& sample);
    // Cell 0 from the starting version, cell 1 from the current image.
    int RenderCells() override;
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;

    ImagePlaneDescriptor startPlane;
    int16_t startHandle;
};

// Both lay their cells out 168 pixels apart and draw 160-pixel thumbnails.
constexpr int16_t kBeforeAfterLayoutSize = 168;
constexpr int16_t kBeforeAfterCellSize = 160;
constexpr int32_t kAutoContrastCommand = 33037;
