/*
 * Supplies the base converter's plain copy and reusable scratch area, and the two passes that feed
 * rows to a dithering stage. Both passes end and begin the stage before the first row, then hand
 * it one row at a time with a row counter that starts at y. The 1-bit pass dithers in the
 * destination row itself, while the palette pass works in a separate row buffer because its
 * triples are wider than the indices it delivers.
 */
#include "imaging/convert/PixelConverter.h"

#include <cstring>

#include "imaging/convert/DitherStages.h"
#include "imaging/convert/RowKernels.h"
#include "platform/win/Memory.h"
#include "services/ColorTripleArray.h"

PixelConverter::~PixelConverter() { FreeScratch(); }

void PixelConverter::ConvertRows(const BYTE* source, BYTE* destination, int16_t rows, int16_t columns, int16_t,
                                 int16_t, int32_t sourceRowStep, int32_t destinationRowStep,
                                 uint16_t sourcePixelStep, uint16_t destinationPixelStep)
{
    CopyRows(source, destination, rows, columns, sourceRowStep, destinationRowStep, sourcePixelStep,
             destinationPixelStep);
}

// The three fields are cleared together, so GetScratch cannot mistake a freed block for a usable
// one.
void PixelConverter::FreeScratch()
{
    if (scratchBlock_ != nullptr) {
        GlobalUnlock(scratchBlock_);
        GlobalFree(scratchBlock_);
    }
    scratchBlock_ = nullptr;
    scratch_ = nullptr;
    scratchCapacity_ = 0;
}

BYTE* PixelConverter::GetScratch(int32_t rows, int32_t bytesPerRow)
{
    if (rows < 0 || bytesPerRow < 0)
        return nullptr;
    // The product is formed in 64 bits: 50000 rows of 50000 bytes would overflow 32 bits. Such a
    // request is refused here, before the present area is touched.
    const int64_t wanted = static_cast<int64_t>(rows) * bytesPerRow;
    if (wanted > INT32_MAX)
        return nullptr;
    if (scratch_ != nullptr && wanted <= scratchCapacity_)
        return scratch_;
    // The old block goes before the new one is requested, so pointers from earlier calls are dead
    // once the area has to grow.
    FreeScratch();
    // An empty request still allocates one byte, so the caller gets a real pointer; the recorded
    // capacity stays 0.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(wanted > 0 ? wanted : 1));
    if (block == nullptr)
        return nullptr;
    BYTE* data = static_cast<BYTE*>(GlobalLock(block));
    if (data == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    // The capacity is recorded only now that the area exists.
    scratchBlock_ = block;
    scratch_ = data;
    scratchCapacity_ = static_cast<int32_t>(wanted);
    return scratch_;
}

void DitherRowsToBilevel(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                         int32_t destinationRowStep, DitherStage* stage, int sourcePixelStep, int16_t y)
{
    if (stage == nullptr || rows <= 0 || columns <= 0)
        return;
    // The stage may still hold rows from an earlier block, so it is ended before it is set up for
    // this width.
    stage->End();
    stage->Begin(columns, nullptr, nullptr, 0);
    int16_t rowCounter = y;
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        if (source != destination) {
            if (sourcePixelStep == 1) {
                // memmove, because the destination row may overlap the source row.
                std::memmove(destination, source, static_cast<size_t>(columns));
            } else {
                const BYTE* p = source;
                for (int i = 0; i < columns; ++i, p += sourcePixelStep)
                    destination[i] = *p;
            }
        }
        // The width is narrowed to 16 bits, so columns must not exceed 32767.
        stage->ProcessRows(destination, static_cast<int16_t>(columns), columns, rowCounter, 1);
        ++rowCounter;
    }
}

bool DitherRowsToPalette(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                         int32_t destinationRowStep, DitherStage* stage, ColorTripleArray* palette,
                         int sourcePixelStep, int destinationPixelStep, int16_t y)
{
    if (stage == nullptr || palette == nullptr || rows <= 0 || columns <= 0)
        return false;
    stage->End();
    // The map is built once and stays with the palette for later calls. If it is still null
    // afterwards, Begin decides whether the stage can work without it.
    if (palette->GetInverseMap() == nullptr)
        palette->BuildInverseMap();
    const BYTE* colors = reinterpret_cast<const BYTE*>(palette->GetColors());
    // A stage that cannot dither (no lookup table) would leave the row
    // buffer's triples where indices belong: nothing is written instead.
    if (stage->Begin(columns, palette->GetInverseMap(), colors, palette->GetCount()) == 0)
        return false;
    const size_t rowBytes = static_cast<size_t>(columns) * 3;
    // Room for full triples: the stage reads them here and leaves the indices in the first
    // `columns` bytes of the same buffer.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, rowBytes);
    if (block == nullptr)
        return false;
    BYTE* buffer = static_cast<BYTE*>(GlobalLock(block));
    if (buffer == nullptr) {
        GlobalFree(block);
        return false;
    }
    int16_t rowCounter = y;
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        if (sourcePixelStep == 3) {
            std::memcpy(buffer, source, rowBytes);
        } else {
            const BYTE* p = source;
            BYTE* q = buffer;
            for (int i = 0; i < columns; ++i, p += sourcePixelStep, q += 3) {
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
            }
        }
        stage->ProcessRows(buffer, static_cast<int16_t>(columns), static_cast<int32_t>(rowBytes), rowCounter, 1);
        // The indices lie packed in the buffer; a wider step spreads them out and leaves the bytes
        // between them untouched.
        if (destinationPixelStep == 1) {
            std::memcpy(destination, buffer, static_cast<size_t>(columns));
        } else {
            BYTE* q = destination;
            for (int i = 0; i < columns; ++i, q += destinationPixelStep)
                *q = buffer[i];
        }
        ++rowCounter;
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return true;
}
