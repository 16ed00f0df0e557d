// The effect panels of the look-up-table adjustments: brightness and
// contrast, colour balance, tint and the tone curve.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "operations/panels/EffectPanelBlocks.h"
#include "operations/panels/OperationPanel.h"

// ---- Look-up-table panels ------------------------------------------------------

class BrightnessContrastPanel : public OperationPanel {
public:
    // Leaves both arrays at zero, so every cell is neutral until RecomputeCells runs, directly or
    // through Increase, Decrease or SetStep. Called from this constructor, the virtual recompute
    // would not reach a derived panel's version.
    BrightnessContrastPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                            const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;
    // The limits here and below match the tests in Increase and Decrease, which leave the level
    // alone once it is reached.
    bool CanIncrease() override { return level < 75; }
    bool CanDecrease() override { return level > 15; }
    void Increase() override;
    void Decrease() override;
    bool IsRemapPanel() override { return true; }
    void RunExtraAction(ImageWindowRecord* window) override;
    void SetStep(int16_t position) override;
    // Refills brightness and contrast from the level. It has to follow every change of level,
    // since CellBlock reads only the arrays.
    virtual void RecomputeCells();
    // The block of a cell: an identity table turned by its brightness and contrast.
    LookupTableBlock CellBlock(int index) const;

    // Strength of the variations, moved in steps of 15 between 15 and 75.
    int16_t level = 15;
    // Shifts by cell number, derived from the level like those in contrast; zero in both arrays
    // leaves a cell neutral.
    int16_t brightness[kPanelMaxCells] = {};
    int16_t contrast[kPanelMaxCells] = {};
};

// Varies contrast alone by replacing the formula that fills the arrays; building, running and
// journaling the block are inherited.
class ContrastPanel : public BrightnessContrastPanel {
public:
    using BrightnessContrastPanel::BrightnessContrastPanel;
    void RecomputeCells() override;
    void RunExtraAction(ImageWindowRecord* window) override;
};

// Varies brightness alone over nine cells, in finer steps than the combined panel: at level 75 its
// outermost shift is 12, not 24.
class BrightnessPanel : public BrightnessContrastPanel {
public:
    using BrightnessContrastPanel::BrightnessContrastPanel;
    void RecomputeCells() override;
};

// Offers seven cells of channel shifts scaled by the level, with one table for each channel.
class ColorBalancePanel : public OperationPanel {
public:
    ColorBalancePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                      const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;
    bool CanIncrease() override { return level < 50; }
    bool CanDecrease() override { return level > 10; }
    void Increase() override;
    void Decrease() override;
    bool IsRemapPanel() override { return true; }
    void RunExtraAction(ImageWindowRecord* window) override;
    void SetStep(int16_t position) override;
    // Red, green and blue shifts of a cell.
    void CellShifts(int index, int shifts[3]) const;
    LookupTableBlock CellBlock(int index) const;

    int16_t level = 13;
};

// Offers seven fixed tints. It has no level, so the stepping methods keep their base versions,
// which refuse and do nothing.
class TintPanel : public OperationPanel {
public:
    TintPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
              const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;
    LookupTableBlock CellBlock(int index) const;
};

// Varies the two ends of the tone range over three columns and three rows, leaving the middle
// range alone.
class ToneCurvePanel : public OperationPanel {
public:
    ToneCurvePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                   const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;
    bool CanIncrease() override { return level < 50; }
    bool CanDecrease() override { return level > 10; }
    void Increase() override;
    void Decrease() override;
    bool IsRemapPanel() override { return true; }
    void RunExtraAction(ImageWindowRecord* window) override;
    void SetStep(int16_t position) override;
    LookupTableBlock CellBlock(int index) const;

    // Size of the shift at either end, moved in steps of 10 between 10 and 50; 30 is also what
    // SetStep(0) gives.
    int16_t level = 30;
};
