// The colour-replace operation: a tiled operation over the target image's
// plane with a 16-bit tolerance (0 to 255) as its parameter block. Its
// replacement pass comes with the colour adjustments; until they install a
// maker here the operation is the plain tiled one, which changes nothing.
#pragma once

#include <cstdint>

#include "operations/ImageOperation.h"

class ColorReplaceOperation : public TiledOperation {
public:
    // Keeps the 16-bit tolerance the block points to, and runs without the
    // options dialog; null asks for the dialog at the next run.
    void SetParameters(const void* block) override;
    int16_t Tolerance() const { return tolerance_; }

private:
    int16_t tolerance_ = 0;
};

// A new colour-replace operation, the caller's to delete; null when memory
// runs out.
ImageOperation* MakeColorReplaceOperation();
// Another maker (the colour adjustments' or a test's); null goes back to
// the plain one.
using ColorReplaceMaker = ImageOperation* (*)();
void SetColorReplaceMaker(ColorReplaceMaker maker);
