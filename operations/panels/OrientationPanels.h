// The panels of the edit dialog's orientation set: quarter and half turns,
// the two mirrors, moire cleanup, and two value choosers whose operations
// the program does not carry out. All of them render their cells through
// the image itself, because their results change size or need the image's
// own pixels.
#pragma once

#include <cstdint>

#include "operations/panels/EffectPanelBlocks.h"
#include "operations/panels/OperationPanel.h"

// Turns the image by 90, 180 or 270 degrees with the orientation command
// objects; a quarter turn gives the image the turned size.
class RotatePanel : public OperationPanel {
public:
    RotatePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                const ShortRect& sample);
    void ApplySelected() override;
    // The owner hears the angle, so that its after pane turns its sample.
    void NotifyOwner() override;
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;
    // The orientation code of a cell: 25, 26 or 27.
    int16_t CellCode(int index) const;

    int16_t values[kPanelMaxCells] = {90, 180, 270};
    int16_t lastAngle = 0; // the angle of the last applied turn
};

// Mirrors the image left to right (`horizontal`) or top to bottom.
class FlipPanel : public OperationPanel {
public:
    FlipPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
              const ShortRect& sample, bool horizontal);
    void ApplySelected() override;
    void NotifyOwner() override;
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;
    int16_t Code() const;

    bool horizontal;
};

class FlipHorizontalPanel : public FlipPanel {
public:
    FlipHorizontalPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                        const ShortRect& sample)
        : FlipPanel(owner, dialog, item, image, sample, true)
    {
    }
};

class FlipVerticalPanel : public FlipPanel {
public:
    FlipVerticalPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                      const ShortRect& sample)
        : FlipPanel(owner, dialog, item, image, sample, false)
    {
    }
};

// Smooths moire patterns at three strengths; an applied cell is journaled
// with the panel's sample rectangle.
class MoireCleanupPanel : public OperationPanel {
public:
    MoireCleanupPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                      const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;

    int16_t values[kPanelMaxCells] = {3, 5, 9};
};

// Nine values around 160 in steps of 5 or 10 for an operation (command
// 32834) the program does not have: its cells show nothing and applying
// changes nothing.
class Command32834Panel : public OperationPanel {
public:
    Command32834Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                      const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    bool CanIncrease() override { return stepSize == 5; }
    bool CanDecrease() override { return stepSize == 10; }
    void Increase() override;
    void Decrease() override;
    void RebuildValues();

    int16_t stepSize = 5;
    int16_t values[kPanelMaxCells] = {};
};

// Six value pairs for an operation (command 32865) the program does not
// have.
class Command32865Panel : public OperationPanel {
public:
    Command32865Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                      const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;

    int16_t values[kPanelMaxCells][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 2}, {1, 3}};
};
