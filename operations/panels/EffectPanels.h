// The effect panels of the edit dialog and the fix-by-example page: one
// OperationPanel subclass per effect, each with its cell values, the
// parameter block it hands its registered operation, and its reactions to
// the host's More, Less, slider, invert and extra controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "operations/filters/EmbossKernel.h"
#include "operations/panels/OperationPanel.h"

struct ImageDescriptorRecord;

// Command ids of the registered operations the panels run.
constexpr int32_t kLookupTableCommand = 33351;
constexpr int32_t kSharpenSoftenCommand = 33226;
constexpr int32_t kTexturizeCommand = 33197;
constexpr int32_t kBlurChoiceCommand = 33178;
constexpr int32_t kEmbossPanelCommand = 33191;
constexpr int32_t kEmbossedTextureCommand = 33186;
constexpr int32_t kMotionBlurCommand = 33195;

// Parameter blocks, laid out as the operations read them.
struct LookupTableBlock {
    int16_t kind = 1; // 1: one table; 3: red, green, blue; 64: hue, saturation, lightness
    uint8_t tables[3][256] = {};
};
struct SharpenSoftenBlock {
    int16_t kind = 3; // 3 for 24-bit or one-channel planes, else 1
    int16_t zero = 0;
    int16_t amount = 0;
    int32_t mode = 0;
};
struct TexturizeBlock {
    ImageDescriptorRecord* texture = nullptr;
    int16_t progressText = 0;
    int16_t relief[256] = {};
};
struct VariantPairBlock {
    int16_t cell = 0; // cell number + 1
    int16_t option = 0;
};
struct AmountWithPlaneBlock {
    const ImagePlaneDescriptor* plane = nullptr;
    int16_t amount = 0;
};
struct MotionBlurBlock {
    int16_t level = 0;
    int32_t cell = 0;
};

// The panel of an effect id (0, 1, 5, 6, 24 to 41, 44 to 47), or null for
// ids whose panels live elsewhere.
OperationPanel* CreateEffectPanel(int effectId, OperationPanelOwner* owner, WindowRef dialog, int16_t item,
                                  ImageDescriptorRecord* image, const ShortRect& sample);

// ---- Look-up-table panels ------------------------------------------------------

class BrightnessContrastPanel : public OperationPanel {
public:
    BrightnessContrastPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                            const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;
    bool CanIncrease() override { return level < 75; }
    bool CanDecrease() override { return level > 15; }
    void Increase() override;
    void Decrease() override;
    bool IsRemapPanel() override { return true; }
    void RunExtraAction(ImageWindowRecord* window) override;
    void SetStep(int16_t position) override;
    virtual void RecomputeCells();
    // The block of a cell: an identity table turned by its brightness and contrast.
    LookupTableBlock CellBlock(int index) const;

    int16_t level = 15;
    int16_t brightness[kPanelMaxCells] = {};
    int16_t contrast[kPanelMaxCells] = {};
};

class ContrastPanel : public BrightnessContrastPanel {
public:
    using BrightnessContrastPanel::BrightnessContrastPanel;
    void RecomputeCells() override;
    void RunExtraAction(ImageWindowRecord* window) override;
};

class BrightnessPanel : public BrightnessContrastPanel {
public:
    using BrightnessContrastPanel::BrightnessContrastPanel;
    void RecomputeCells() override;
};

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

class TintPanel : public OperationPanel {
public:
    TintPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
              const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void OnApplied(int index) override;
    LookupTableBlock CellBlock(int index) const;
};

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

    int16_t level = 30;
};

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
    SharpenSoftenBlock CellBlock(int index, const ImagePlaneDescriptor& plane) const;

    int16_t amounts[kPanelMaxCells] = {10, 20, 30, 40, 50, 60, 70, 85, 100};
    int32_t mode = 0;
    int32_t commitMode = 0;
    bool kindByPlane = true; // kind 3 only for 24-bit or one-channel planes
};

class SoftenPanel : public SharpenPanel {
public:
    SoftenPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                const ShortRect& sample);
    bool IsRemapPanel() override { return false; }
};

class SoftenFinePanel : public SharpenPanel {
public:
    SoftenFinePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                    const ShortRect& sample);
    bool IsRemapPanel() override { return false; }
    bool CanIncrease() override { return true; }
    bool CanDecrease() override { return true; }
};

// ---- Texture and relief panels -----------------------------------------------------

// Reads a texture picture (its file type from the extension); null when it
// cannot be opened or read.
ImageDescriptorRecord* LoadTexturePicture(const std::string& path);

class TexturizePanel : public OperationPanel {
public:
    TexturizePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                   const ShortRect& sample);
    ~TexturizePanel() override;
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    void NotifyOwner() override;
    bool CanIncrease() override { return level < 10; }
    bool CanDecrease() override { return level > 1; }
    void Increase() override;
    void Decrease() override;
    void SetStep(int16_t position) override;
    void ToggleOption() override { invert = invert != 0 ? 0 : 1; }
    // Loads the picture as the panel's texture: true on success, when the
    // previous texture is freed; on failure it stays.
    bool LoadTexture(const std::string& path);
    void RecomputeCells();
    TexturizeBlock CellBlock(int index) const;

    int16_t level = 10;
    int16_t centre = 51;
    int16_t invert = 0;
    int16_t amounts[kPanelMaxCells] = {};
    std::string texturePath; // the current texture entry's file
    ImageDescriptorRecord* texture = nullptr;
};

// Cells of texture pictures of the textures folder, one file a cell.
class TexturePicturePanel : public OperationPanel {
public:
    TexturePicturePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                        const ShortRect& sample, int cells, const uint16_t* nameStrings);
    ~TexturePicturePanel() override;
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    TexturizeBlock CellBlock(int index) const;

    std::string files[kPanelMaxCells];
    bool checked[kPanelMaxCells] = {}; // the file opened when the panel was made
    ImageDescriptorRecord* pictures[kPanelMaxCells] = {};
    bool tried[kPanelMaxCells] = {};
};

// The program-wide texture the embossed-texture panel embosses (null while
// there is none; the panel then makes one from the paper texture). The
// caller keeps ownership of what it sets.
void SetEmbossTextureImage(ImageDescriptorRecord* texture);
ImageDescriptorRecord* GetEmbossTextureImage();

class EmbossedTexturePanel : public OperationPanel {
public:
    EmbossedTexturePanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                         const ShortRect& sample);
    ~EmbossedTexturePanel() override;
    // A copy of the texture centred in a canvas 20 pixels wider and higher
    // whose 10-pixel borders repeat the opposite side, so the texture wraps
    // under the emboss window. The host may ask for it again.
    void PrepareTexture();
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    bool CanIncrease() override { return amount < 100; }
    bool CanDecrease() override { return amount > 10; }
    void Increase() override { amount = static_cast<int16_t>(amount + 10); }
    void Decrease() override { amount = static_cast<int16_t>(amount - 10); }
    void SetStep(int16_t position) override;
    void ToggleOption() override { invert = invert != 0 ? 0 : 1; }
    // The emboss block of a cell: size 3, gain 100, level 50, the cell's angle.
    EmbossParameters CellEmboss(int index) const;

    int16_t amount = 50;
    int16_t invert = 0;
    ImageDescriptorRecord* prepared = nullptr; // the wrapped canvas, null without a texture
    static constexpr int16_t kAngles[8] = {135, 90, 45, 180, 0, -135, -90, -45};
};

// ---- Value panels -------------------------------------------------------------------

class DistortionPanel : public OperationPanel {
public:
    DistortionPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                    const ShortRect& sample, int32_t command);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    bool CanIncrease() override { return level < 10; }
    bool CanDecrease() override { return level > 1; }
    void Increase() override;
    void Decrease() override;
    void SetStep(int16_t position) override;
    int16_t Amount(int index) const { return static_cast<int16_t>(level * (index - 4) + centre); }

    int32_t command;
    int16_t level = 3;
    int16_t centre = 30;

private:
    void Recentre();
};

class Command33353Panel : public OperationPanel {
public:
    Command33353Panel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                      const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    bool CanIncrease() override { return option == 2; }
    bool CanDecrease() override { return option == 1; }
    void Increase() override { option = 1; }
    void Decrease() override { option = 2; }
    void SetStep(int16_t position) override { option = position <= 1 ? 1 : 2; }
    int16_t Value(int index) const { return static_cast<int16_t>(index + 1 + (option == 2 ? 1 : 0)); }

    int16_t option = 1;
};

class SixVariantPanel : public OperationPanel {
public:
    SixVariantPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                    const ShortRect& sample, int32_t command);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
    bool CanIncrease() override { return option < 6; }
    bool CanDecrease() override { return option > 1; }
    void Increase() override { option = static_cast<int16_t>(option + 1); }
    void Decrease() override { option = static_cast<int16_t>(option - 1); }

    int32_t command;
    int16_t option = 3;
};

class MotionBlurPanel : public OperationPanel {
public:
    MotionBlurPanel(OperationPanelOwner* owner, WindowRef dialog, int16_t item, ImageDescriptorRecord* image,
                    const ShortRect& sample);
    int16_t RunVariation(const ImagePlaneDescriptor* destination, const ShortRect* destRect,
                         const ImagePlaneDescriptor* source, const ShortRect* sourceRect, int index) override;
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
