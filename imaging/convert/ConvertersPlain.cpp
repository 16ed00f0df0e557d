// Converters that need no dithering: copies, channel swaps, grey and RGB,
// palette look-up and 1-bit unpacking.
#include "imaging/convert/Converters.h"
#include "imaging/convert/DitherStages.h"
#include "imaging/convert/PixelTypes.h"
#include "imaging/convert/RowKernels.h"

// The stage is ended before it is deleted. The diffusion stages call End again from their own
// destructors, which then finds a null handle and frees nothing twice.
StagedConverter::~StagedConverter()
{
    if (stage_ != nullptr) {
        stage_->End();
        delete stage_;
    }
}

// Leaves every argument unnamed and writes nothing, so a caller can run such a pair like the
// others without a special case.
void IdleConverter::ConvertRows(const BYTE*, BYTE*, int16_t, int16_t, int16_t, int16_t, int32_t, int32_t, uint16_t,
                                uint16_t)
{
}

void PackedCopyConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                      int16_t, int16_t, int32_t sourceRowStep, int32_t destinationRowStep,
                                      uint16_t, uint16_t)
{
    // Tested before the byte count of a packed row is worked out from it.
    if (columns <= 0)
        return;
    // Bits are copied as whole bytes: the width passed on is the byte count of a packed row, and
    // both steps are 1, in place of the caller's pixel steps.
    CopyRows(source, destination, rows, BilevelRowBytes(columns), sourceRowStep, destinationRowStep, 1, 1);
}

// Needs neither palette, stage nor scratch; one kernel does the work with the caller's steps for
// both sides.
void SwapRedBlueConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                       int16_t, int16_t, int32_t sourceRowStep, int32_t destinationRowStep,
                                       uint16_t sourcePixelStep, uint16_t destinationPixelStep)
{
    SwapRedBlueRows(source, destination, rows, columns, sourceRowStep, destinationRowStep, sourcePixelStep,
                    destinationPixelStep);
}

void GreyFromRgbConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                       int16_t, int16_t, int32_t sourceRowStep, int32_t destinationRowStep,
                                       uint16_t sourcePixelStep, uint16_t destinationPixelStep)
{
    RgbToGreyRows(source, destination, rows, columns, sourceRowStep, destinationRowStep, sourcePixelStep,
                  destinationPixelStep);
}

void RgbFromGreyConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                       int16_t, int16_t, int32_t sourceRowStep, int32_t destinationRowStep,
                                       uint16_t sourcePixelStep, uint16_t destinationPixelStep)
{
    GreyToRgbRows(source, destination, rows, columns, sourceRowStep, destinationRowStep, sourcePixelStep,
                  destinationPixelStep);
}

// Depends on the borrowed source palette, which must therefore still exist at every call, not just
// when the converter is made.
void RgbFromPaletteConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                          int16_t, int16_t, int32_t sourceRowStep, int32_t destinationRowStep,
                                          uint16_t sourcePixelStep, uint16_t destinationPixelStep)
{
    PaletteToRgbRows(source, destination, rows, columns, sourceRowStep, destinationRowStep, sourcePixelStep,
                     destinationPixelStep, sourcePalette_);
}

// The source pixel step is ignored, since several 1-bit pixels share a byte; only the grey side
// has a step between pixels.
void GreyFromBilevelConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                           int16_t, int16_t, int32_t sourceRowStep, int32_t destinationRowStep,
                                           uint16_t, uint16_t destinationPixelStep)
{
    UnpackBilevelRows(source, destination, rows, columns, sourceRowStep, destinationRowStep, destinationPixelStep);
}

void GreyFromPaletteConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                           int16_t, int16_t, int32_t sourceRowStep, int32_t destinationRowStep,
                                           uint16_t sourcePixelStep, uint16_t destinationPixelStep)
{
    // Unlike the converters that make a single kernel call, this one sizes a buffer from the
    // counts and so has to test them first.
    if (rows <= 0 || columns <= 0)
        return;
    // One triple a pixel without padding, for example 300 bytes for 100 columns.
    const int32_t scratchRow = 3 * columns;
    BYTE* scratch = GetScratch(rows, scratchRow);
    // Without a scratch the destination keeps its old contents.
    if (scratch == nullptr)
        return;
    PaletteToRgbRows(source, scratch, rows, columns, sourceRowStep, scratchRow, sourcePixelStep, 3, sourcePalette_);
    // The caller's destination steps come in only with this last pass, so the grey bytes may be
    // spaced as the caller likes while the triples stay tight.
    RgbToGreyRows(scratch, destination, rows, columns, scratchRow, destinationRowStep, 3, destinationPixelStep);
}

void RgbFromBilevelConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns,
                                          int16_t, int16_t, int32_t sourceRowStep, int32_t destinationRowStep,
                                          uint16_t, uint16_t destinationPixelStep)
{
    if (rows <= 0 || columns <= 0)
        return;
    // A byte a pixel is enough, because only the grey rows are held here; the triples are written
    // directly to the destination.
    BYTE* scratch = GetScratch(rows, columns);
    if (scratch == nullptr)
        return;
    UnpackBilevelRows(source, scratch, rows, columns, sourceRowStep, columns, 1);
    // Reads the scratch with the steps it was just written with: `columns` from row to row and 1
    // from pixel to pixel.
    GreyToRgbRows(scratch, destination, rows, columns, columns, destinationRowStep, 1, destinationPixelStep);
}
