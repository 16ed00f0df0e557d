// The effect panels given by values: the distortions, the panel of command
// 33353, the six-variant panels, motion blur and the value-list panels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "operations/panels/EffectPanelBlocks.h"
#include "operations/panels/OperationPanel.h"

// ---- Value panels -------------------------------------------------------------------

class DistortionPanel : public OperationPanel {
public:
    DistortionPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                    const ShortRect& sample, int32_t command);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    // The steps move between levels 1, 2, 5 and 10. Comparing with the ends, not with those
    // values, lets the starting level 3 go either way.
    bool CanIncrease() override { return level < 10; }
    bool CanDecrease() override { return level > 1; }
    void Increase() override;
    void Decrease() override;
    void SetStep(int16_t position) override;
    // Neighbouring cells differ by one level. With level 3 and centre 30, cell 0 gives 18, cell 4
    // gives 30 and cell 8 gives 42.
    int16_t Amount(int index) const { return static_cast<int16_t>(level * (index - 4) + centre); }

    int32_t command;
    // The starting value is not one the steps return to: the first Increase goes from 3 to 10, the
    // first Decrease from 3 to 1.
    int16_t level = 3;
    int16_t centre = 30;

private:
    // Has to come last in a step, once both level and centre are new, since its range test uses
    // the two together.
    void Recentre();
};

// Has two settings only, which shift the whole run of cell values by one.
class Command33353Panel : public OperationPanel {
public:
    Command33353Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                      const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    // Option 1 is the upper end here and option 2 the lower, so each guard is true only when its
    // step would change something.
    bool CanIncrease() override { return option == 2; }
    bool CanDecrease() override { return option == 1; }
    void Increase() override { option = 1; }
    void Decrease() override { option = 2; }
    // Maps any position to one of the two options: 1 and below give 1, everything above gives 2.
    void SetStep(int16_t position) override { option = position <= 1 ? 1 : 2; }
    // Cell 0 gives 1 under option 1 and 2 under option 2; cell 8 gives 9 or 10.
    int16_t Value(int index) const { return static_cast<int16_t>(index + 1 + (option == 2 ? 1 : 0)); }

    int16_t option = 1;
};

// The six cells choose the variant, while option is a second setting shared by all of them; both
// go into the block.
class SixVariantPanel : public OperationPanel {
public:
    SixVariantPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                    const ShortRect& sample, int32_t command);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    bool CanIncrease() override { return option < 6; }
    bool CanDecrease() override { return option > 1; }
    // Does not check the range itself; callers must ask CanIncrease first to keep option within 1
    // to 6. Decrease relies on CanDecrease in the same way.
    void Increase() override { option = static_cast<int16_t>(option + 1); }
    void Decrease() override { option = static_cast<int16_t>(option - 1); }

    int32_t command;
    int16_t option = 3;
};

// The cell picks the direction of the smear and level is common to all eight cells.
class MotionBlurPanel : public OperationPanel {
public:
    MotionBlurPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                    const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    // The level counts downwards: Increase moves it towards 1 and Decrease towards 10, so the
    // guards are mirrored too. Change a guard and its step together, or level can leave 1 to 10.
    bool CanIncrease() override { return level > 1; }
    bool CanDecrease() override { return level < 10; }
    void Increase() override { level = static_cast<int16_t>(level - 1); }
    void Decrease() override { level = static_cast<int16_t>(level + 1); }
    void SetStep(int16_t position) override;

    int16_t level = 1;
};

// Panels of commands given by a value list or the cell number.
class ValueListPanel : public OperationPanel {
public:
    ValueListPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                   const ShortRect& sample, int32_t command, int cells, std::vector<int16_t> values);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;

    int32_t command;
    std::vector<int16_t> values; // cell i's block starts at entry i
};
