// The effect panels of the filters rendered through the image: blur,
// sharpen and soften.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "operations/panels/EffectPanelBlocks.h"
#include "operations/panels/OperationPanel.h"

// ---- Filters rendered through the image -----------------------------------------

class BlurPanel : public OperationPanel {
public:
    BlurPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
              const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;
    bool IsRemapPanel() override { return true; }
};

// The sharpen, soften and fine-soften panels: one amount per cell.
class SharpenPanel : public OperationPanel {
public:
    SharpenPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                 const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;
    bool IsRemapPanel() override { return true; }
    // Returns the block with the rendering mode in it; OnApplied overwrites that field with
    // commitMode before journaling.
    SharpenSoftenBlock CellBlock(int index, const ImagePlaneDescriptor& plane) const;

    // Steps of 10 up to 70, then 85 and 100. Both derived constructors overwrite the nine values,
    // and CellBlock reads them by cell index.
    int16_t amounts[kPanelMaxCells] = {10, 20, 30, 40, 50, 60, 70, 85, 100};
    // The mode used when a cell is rendered, while commitMode goes into the journal. The pair is 0
    // and 0 here, 2 and 3 in SoftenPanel, 1 and 1 in SoftenFinePanel.
    int32_t mode = 0;
    int32_t commitMode = 0;
    // Both soften panels clear this, which gives them kind 3 whatever the depth.
    bool kindByPlane = true; // kind 3 only for 24-bit or one-channel planes
};

// Inherits rendering and journaling unchanged and gets its effect from negative amounts and its
// own pair of modes.
class SoftenPanel : public SharpenPanel {
public:
    SoftenPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                const ShortRect& sample);
    bool IsRemapPanel() override { return false; }
};

// Works like SoftenPanel with smaller steps, and answers that it can be increased and decreased
// whatever its amounts are.
class SoftenFinePanel : public SharpenPanel {
public:
    SoftenFinePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                    const ShortRect& sample);
    bool IsRemapPanel() override { return false; }
    bool CanIncrease() override { return true; }
    bool CanDecrease() override { return true; }
};
