// The quick-fix panels: one registered operation each, turned into a row of
// ready variations (a negative, a tent curve, posterize levels, brown tone,
// nine emboss light directions and nine strengths of the cell and edge
// filters).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "operations/panels/EffectPanelBlocks.h"
#include "operations/panels/OperationPanel.h"

// Command ids the quick fixes run.
constexpr int32_t kBrownToneCommand = 33224;
constexpr int32_t kMosaicCommand = 33204;
constexpr int32_t kCommand32813 = 32813; // not an operation of this program
constexpr int32_t kZigzagCommand = 33188;
constexpr int32_t kSobelEdgesCommand = 33196;
constexpr int32_t kCommand33190 = 33190; // not an operation of this program
constexpr int32_t kCellRotateCommand = 33198;
constexpr int32_t kCellShuffleCommand = 33179;

// Room for the largest cell block (a look-up-table block).
constexpr size_t kQuickFixBlockBytes = 1024;

// The four 16-bit values the edge panels hand their operation.
struct EdgeValuesBlock {
    int16_t first = 8;
    int16_t second = 1;
    int16_t value = 1;
    int16_t last = 1;
};

// The base of the family: a command, a cell count, a rendering mode and a
// table of nine values. A cell's block is made by the subclass.
class QuickFixPanel : public OperationPanel {
public:
    QuickFixPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                  const ShortRect& sample, int32_t command, int cells, int onCopy,
                  std::initializer_list<int16_t> cellValues);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    // Journals the command with the cell's block (unscaled): the journal
    // keeps no command ids, so nothing is recorded.
    void OnApplied(int index) override;
    // The block of cell i into `out` (kQuickFixBlockBytes): its size, 0 for
    // none. `scaled` gives values that grow with the image's size.
    virtual size_t CellBlock(int index, bool scaled, uint8_t* out) const = 0;

    int32_t command;
    int16_t values[kPanelMaxCells] = {};
};

// Look-up-table panels: one table for every channel.
class InvertPanel : public QuickFixPanel {
public:
    InvertPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                const ShortRect& sample);
    size_t CellBlock(int index, bool scaled, uint8_t* out) const override;
};

class TentCurvePanel : public QuickFixPanel {
public:
    TentCurvePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                   const ShortRect& sample);
    size_t CellBlock(int index, bool scaled, uint8_t* out) const override;
};

class PosterizePanel : public QuickFixPanel {
public:
    PosterizePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                   const ShortRect& sample);
    size_t CellBlock(int index, bool scaled, uint8_t* out) const override;
};

class BrownTonePanel : public QuickFixPanel {
public:
    BrownTonePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                   const ShortRect& sample);
    size_t CellBlock(int index, bool scaled, uint8_t* out) const override;
};

class EmbossAnglePanel : public QuickFixPanel {
public:
    EmbossAnglePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                     const ShortRect& sample);
    size_t CellBlock(int index, bool scaled, uint8_t* out) const override;
};

// The cell filters and the zigzag: one amount that grows with the image.
class ScaledAmountPanel : public QuickFixPanel {
public:
    using QuickFixPanel::QuickFixPanel;
    size_t CellBlock(int index, bool scaled, uint8_t* out) const override;
};

class MosaicPanel : public ScaledAmountPanel {
public:
    MosaicPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                const ShortRect& sample);
};

class Command32813Panel : public ScaledAmountPanel {
public:
    Command32813Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                      const ShortRect& sample);
};

class ZigzagPanel : public ScaledAmountPanel {
public:
    ZigzagPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                const ShortRect& sample);
};

class CellRotatePanel : public ScaledAmountPanel {
public:
    CellRotatePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                    const ShortRect& sample);
};

class CellShufflePanel : public ScaledAmountPanel {
public:
    CellShufflePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                     const ShortRect& sample);
};

class EdgesPanel : public QuickFixPanel {
public:
    EdgesPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
               const ShortRect& sample);
    size_t CellBlock(int index, bool scaled, uint8_t* out) const override;
};

class Command33190Panel : public QuickFixPanel {
public:
    Command33190Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                      const ShortRect& sample);
    size_t CellBlock(int index, bool scaled, uint8_t* out) const override;
};
