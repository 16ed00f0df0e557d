// Base of the pixel converters, and the two passes that drive a dithering
// stage over a block of rows. A converter converts any block of rows from
// its source layout to its target layout in one ConvertRows call; it either
// converts the whole block or leaves the destination as it was.
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"

class ColorTripleArray;
class DitherStage;

class PixelConverter {
public:
    PixelConverter() = default;
    virtual ~PixelConverter();
    PixelConverter(const PixelConverter&) = delete;
    PixelConverter& operator=(const PixelConverter&) = delete;

    // x is the block's left column (unused); y its top row, where the
    // ordered dithers start their row counter. Pixel steps are not used for
    // packed 1-bit rows. The base copies (same layout on both sides).
    virtual void ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns, int16_t x,
                             int16_t y, int32_t sourceRowStep, int32_t destinationRowStep,
                             uint16_t sourcePixelStep, uint16_t destinationPixelStep);

    // A working area of at least rows x bytesPerRow bytes, grown (contents
    // not kept) and never shrunk; null when it cannot be had. A failed growth
    // leaves no area, so a later, smaller request still succeeds.
    BYTE* GetScratch(int32_t rows, int32_t bytesPerRow);
    int32_t ScratchCapacity() const { return scratchCapacity_; }

    // The stage and palettes of the converter, for inspection; none in the
    // base.
    virtual DitherStage* Stage() const { return nullptr; }
    virtual const ColorTripleArray* SourcePalette() const { return nullptr; }
    virtual const ColorTripleArray* TargetPalette() const { return nullptr; }

private:
    void FreeScratch();

    int32_t scratchCapacity_ = 0;
    HGLOBAL scratchBlock_ = nullptr;
    BYTE* scratch_ = nullptr;
};

// 1-bit pass: restarts the stage for `columns`, gathers each row's grey bytes
// (one every source pixel step) into consecutive bytes at the destination
// row and lets the stage turn them into 0 or 255 in place.
void DitherRowsToBilevel(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                         int32_t destinationRowStep, DitherStage* stage, int sourcePixelStep, int16_t y);

// Palette pass: builds the palette's lookup table when it has none, restarts
// the stage with it, and dithers row by row through a row buffer, writing
// one index every destination pixel step. When the stage is not ready (no
// lookup table could be had) or no row buffer can be had, the destination
// is left as it was. Answers whether the rows were converted.
bool DitherRowsToPalette(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                         int32_t destinationRowStep, DitherStage* stage, ColorTripleArray* palette,
                         int sourcePixelStep, int destinationPixelStep, int16_t y);
