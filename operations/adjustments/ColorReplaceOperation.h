// The colour-replace operation: a tiled operation over the target image's
// plane with a 16-bit tolerance (0 to 255) as its parameter block. Every
// pixel of the selection whose colour bytes all lie within the tolerance of
// the foreground colour takes the background colour, through the mask.
#pragma once

#include <cstdint>

#include "operations/ImageOperation.h"

class ColorReplaceOperation : public TiledOperation {
public:
    ColorReplaceOperation();

    // Keeps the 16-bit tolerance the block points to, and runs without the
    // options dialog; null asks for the dialog at the next run.
    void SetParameters(const void* block) override;
    // The placeholder box "Color Replace Dialog Goes Here"; 1.
    int16_t OptionsDialog() override;
    // 1 for a tolerance outside 0 to 255; tiles of 66, or 33 on a
    // four-channel plane; then the tiled preparation.
    int16_t Prepare() override;
    // The pixel layout is the tile's own (three or four colour bytes, with
    // the mask byte in front when the request holds it); one-byte tiles
    // (grey, indexed) test and take the colours as the image's pixel values.
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;
    int16_t Tolerance() const { return tolerance_; }

private:
    int16_t tolerance_ = 0;
};

// A new colour-replace operation, the caller's to delete; null when memory
// runs out.
ImageOperation* MakeColorReplaceOperation();
// Another maker (a test's); null goes back to the plain one.
using ColorReplaceMaker = ImageOperation* (*)();
void SetColorReplaceMaker(ColorReplaceMaker maker);
