// The converter factory: one converter object for a pair of pixel layouts,
// with the dithering stage chosen by the dithering kind when the target is
// indexed or 1-bit.
#pragma once

#include "imaging/convert/PixelConverter.h"
#include "imaging/convert/PixelTypes.h"

class ColorTripleArray;

// A new converter from `sourceType` to `targetType`, which the caller
// deletes; null for a layout outside 0 .. 10 or 6, or when memory runs out.
// The palettes (needed on an indexed side, ignored elsewhere) are borrowed:
// the caller keeps them alive while the converter lives. Pairs without a
// defined conversion answer a converter that leaves the destination as it
// was.
PixelConverter* CreatePixelConverter(PixelType sourceType, ColorTripleArray* sourcePalette, PixelType targetType,
                                     ColorTripleArray* targetPalette, DitherKind kind);

// The stage a target layout gets for a dithering kind (null for targets
// other than indexed and 1-bit, or without memory).
DitherStage* CreateDitherStage(PixelType targetType, DitherKind kind);
