// Converters to indexed and 1-bit rows: every indexed target is reached
// through RGB triples and every 1-bit target through grey bytes, with the
// converter's own dithering stage.
#include "imaging/convert/Converters.h"
#include "imaging/convert/DitherStages.h"
#include "imaging/convert/PixelTypes.h"
#include "imaging/convert/RowKernels.h"
#include "platform/win/Memory.h"

// The source already holds triples, so no scratch buffer is needed and the caller's steps go
// straight to the dithering. The starting row y goes along with them.
void PaletteFromRgbConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                          int16_t, int16_t y, int32_t sourceRowStep, int32_t destinationRowStep,
                                          uint16_t sourcePixelStep, uint16_t destinationPixelStep)
{
    if (stage_ == nullptr)
        return;
    DitherRowsToPalette(source, destination, rows, columns, sourceRowStep, destinationRowStep, stage_,
                        targetPalette_, sourcePixelStep, destinationPixelStep, y);
}

void PaletteFromGreyConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                           int16_t, int16_t y, int32_t sourceRowStep, int32_t destinationRowStep,
                                           uint16_t sourcePixelStep, uint16_t destinationPixelStep)
{
    // The counts are tested before the scratch is sized from them; an empty or negative area
    // leaves the destination as it was.
    if (stage_ == nullptr || rows <= 0 || columns <= 0)
        return;
    // Three bytes a pixel with no padding. The product is kept in 32 bits because 3 * 32767 =
    // 98301 does not fit the 16-bit type of the counts.
    const int32_t scratchRow = 3 * columns;
    BYTE* scratch = GetScratch(rows, scratchRow);
    if (scratch == nullptr)
        return;
    // The source is read with the caller's steps, the scratch written tightly with a pixel step of
    // 3. The dithering call must be given the same scratch steps.
    GreyToRgbRows(source, scratch, rows, columns, sourceRowStep, scratchRow, sourcePixelStep, 3);
    DitherRowsToPalette(scratch, destination, rows, columns, scratchRow, destinationRowStep, stage_,
                        targetPalette_, 3, destinationPixelStep, y);
}

void PaletteFromPaletteConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows,
                                              int16_t columns, int16_t, int16_t y, int32_t sourceRowStep,
                                              int32_t destinationRowStep, uint16_t sourcePixelStep,
                                              uint16_t destinationPixelStep)
{
    if (stage_ == nullptr || rows <= 0 || columns <= 0)
        return;
    const int32_t scratchRow = 3 * columns;
    BYTE* scratch = GetScratch(rows, scratchRow);
    if (scratch == nullptr)
        return;
    // The source palette is used only here, to turn indexes into triples; from then on only the
    // target palette counts.
    PaletteToRgbRows(source, scratch, rows, columns, sourceRowStep, scratchRow, sourcePixelStep, 3, sourcePalette_);
    DitherRowsToPalette(scratch, destination, rows, columns, scratchRow, destinationRowStep, stage_,
                        targetPalette_, 3, destinationPixelStep, y);
}

void PaletteFromBilevelConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows,
                                              int16_t columns, int16_t, int16_t y, int32_t sourceRowStep,
                                              int32_t destinationRowStep, uint16_t, uint16_t destinationPixelStep)
{
    // The tests must come before the size below: a negative count cast to size_t would ask for an
    // enormous block.
    if (stage_ == nullptr || rows <= 0 || columns <= 0)
        return;
    // The unpacked grey rows live only for this call.
    const size_t unpackedBytes = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    // A second buffer is needed because the scratch will hold the triples while the grey bytes are
    // still being read.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, unpackedBytes);
    if (block == nullptr)
        return;
    BYTE* unpacked = static_cast<BYTE*>(GlobalLock(block));
    const int32_t scratchRow = 3 * columns;
    // The scratch is asked for only once the block is locked, so the single test below covers both
    // buffers. If either is missing, nothing is written and the block is still released.
    BYTE* scratch = unpacked != nullptr ? GetScratch(rows, scratchRow) : nullptr;
    if (scratch != nullptr) {
        // One grey byte a pixel, then three: with 10 columns the unpacked rows are 10 bytes apart
        // and the scratch rows 30.
        UnpackBilevelRows(source, unpacked, rows, columns, sourceRowStep, columns, 1);
        GreyToRgbRows(unpacked, scratch, rows, columns, columns, scratchRow, 1, 3);
        DitherRowsToPalette(scratch, destination, rows, columns, scratchRow, destinationRowStep, stage_,
                            targetPalette_, 3, destinationPixelStep, y);
    }
    // Unlocking is tied to a successful lock, while the block itself is freed on both paths.
    if (unpacked != nullptr)
        GlobalUnlock(block);
    GlobalFree(block);
}

// Works in three passes over one scratch of a byte a pixel: grey, dithered, then packed into bits.
// The destination pixel step is ignored because packed pixels have no byte distance between them.
void BilevelFromRgbConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                          int16_t, int16_t y, int32_t sourceRowStep, int32_t destinationRowStep,
                                          uint16_t sourcePixelStep, uint16_t)
{
    if (stage_ == nullptr || rows <= 0 || columns <= 0)
        return;
    BYTE* scratch = GetScratch(rows, columns);
    if (scratch == nullptr)
        return;
    RgbToGreyRows(source, scratch, rows, columns, sourceRowStep, columns, sourcePixelStep, 1);
    // Source and destination are the same tight rows with the same steps, so no second buffer is
    // used.
    DitherRowsToBilevel(scratch, scratch, rows, columns, columns, columns, stage_, 1, y);
    PackBilevelRows(scratch, destination, rows, columns, columns, destinationRowStep);
}

void BilevelFromGreyConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                           int16_t, int16_t y, int32_t sourceRowStep, int32_t destinationRowStep,
                                           uint16_t sourcePixelStep, uint16_t)
{
    if (stage_ == nullptr || rows <= 0 || columns <= 0)
        return;
    BYTE* scratch = GetScratch(rows, columns);
    if (scratch == nullptr)
        return;
    // Grey input needs no conversion first: the dithering reads the caller's rows with their own
    // steps and puts its result in the tight scratch rows that the packing expects.
    DitherRowsToBilevel(source, scratch, rows, columns, sourceRowStep, columns, stage_, sourcePixelStep, y);
    PackBilevelRows(scratch, destination, rows, columns, columns, destinationRowStep);
}

void BilevelFromPaletteConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows,
                                              int16_t columns, int16_t, int16_t y, int32_t sourceRowStep,
                                              int32_t destinationRowStep, uint16_t sourcePixelStep, uint16_t)
{
    if (stage_ == nullptr || rows <= 0 || columns <= 0)
        return;
    // Sized for the triples, the larger of the two uses; the grey rows later reuse the front of
    // the same buffer.
    const int32_t scratchRow = 3 * columns;
    BYTE* scratch = GetScratch(rows, scratchRow);
    if (scratch == nullptr)
        return;
    PaletteToRgbRows(source, scratch, rows, columns, sourceRowStep, scratchRow, sourcePixelStep, 3, sourcePalette_);
    // Grey rows of `columns` bytes from the scratch's start: each grey byte
    // lands at or before the triple it comes from.
    RgbToGreyRows(scratch, scratch, rows, columns, scratchRow, columns, 3, 1);
    // From here on the rows lie `columns` bytes apart, no longer scratchRow. With 4 columns, the
    // first triple of row 1 began at byte 12 and its grey byte is now at byte 4.
    DitherRowsToBilevel(scratch, scratch, rows, columns, columns, columns, stage_, 1, y);
    PackBilevelRows(scratch, destination, rows, columns, columns, destinationRowStep);
}
