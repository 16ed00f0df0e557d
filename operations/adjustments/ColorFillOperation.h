// Two small tiled operations over the selection, all colour channels in one
// tile and written through the selection mask: the fill with one pixel value
// (image fills and the cut of a floating selection), and the brown tone that
// turns an RGB or four-channel selection into a brown monochrome.
#pragma once

#include <cstdint>

#include "operations/ImageOperation.h"

// The parameter block of the fill: 16-bit bytes per pixel (1, 3 or 4), then
// the pixel value, its first byte first.
struct ColorFillParameters {
    int16_t channels = 1;
    uint8_t value[4] = {};
};

class ColorFillOperation : public TiledOperation {
public:
    ColorFillOperation();

    // A block: the value of the next runs, and no dialog. Null: the dialog
    // is wanted again.
    void SetParameters(const void* block) override;
    // The placeholder box "Color Fill Dialog Goes Here"; 1.
    int16_t OptionsDialog() override;
    // Tiles of 64, or 32 for four-byte fills; the value into the field of
    // its width.
    int16_t Prepare() override;
    // Every pixel of the tile takes the value. The bytes written per pixel
    // are the block's count held to the channels the tile holds, so a count
    // larger than the image's never writes past a pixel.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;

    // One colour channel (0x01, 0x02, 0x04, 0x08) of an RGB or four-channel
    // plane to fill alone, or 0 for all of them; kept across runs.
    void RestrictToChannel(uint8_t channel) { onlyChannel_ = channel; }

    int16_t fillChannels = 1;
    uint8_t fillColor[4] = {};
    uint8_t fillByte = 0;
    uint8_t fillRgb[4] = {};
    uint8_t fillCmyk[4] = {};

private:
    uint8_t onlyChannel_ = 0;
};

class BrownToneOperation : public TiledOperation {
public:
    BrownToneOperation();
    // Only RGB (type 3, channels 0x87) and four-channel images (type 4,
    // 0x8F) are toned; any other gives 1 and is left as it is.
    int16_t Prepare() override;
    // g = (R + G + B) / 3 becomes (g, g / 2, g / 4); four-channel tiles go
    // to RGB and back in place around it.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;
};
