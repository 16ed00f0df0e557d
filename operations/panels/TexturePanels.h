// The effect panels of textures and relief: texturize, the texture pictures
// and the embossed texture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "operations/filters/EmbossKernel.h"
#include "operations/panels/EffectPanelBlocks.h"
#include "operations/panels/OperationPanel.h"

// ---- Texture and relief panels -----------------------------------------------------

// Reads a texture picture (its file type from the extension); null when it
// cannot be opened or read.
ImageDescriptorRecord* LoadTexturePicture(const std::string& path);

// The path of the texturize panel's first texture picture, in the folder of
// the texture pictures.
std::string FirstTexturizePicture();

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
