/*
 * Converts rectangles of pixels between layouts, one kernel per pair of layouts, working row after
 * row from the given start pointers. Row steps and pixel steps are byte distances; a row step is
 * simply added to the pointer after each row, so a negative one walks the rows bottom-up. The
 * kernels keep no state between calls and do nothing when rows or columns are zero or negative.
 * Pixels are handled left to right, which decides when source and destination may share memory: a
 * destination pixel no wider than the source one never overtakes unread input, a wider one does.
 */
#include "imaging/convert/RowKernels.h"

#include <cstring>

#include "imaging/convert/ColorModelRows.h"
#include "services/ColorTripleArray.h"

namespace {

// The common fixed steps get their own instances so that the compiler can
// unroll and vectorise the inner loops; other steps take the general loop.
template <int SourceStep, int DestinationStep>
void GreyRow(const BYTE* source, BYTE* destination, int columns, int sourceStep, int destinationStep)
{
    // A template step of 0 means that the step is only known at run time and comes from the
    // argument.
    const int ss = SourceStep > 0 ? SourceStep : sourceStep;
    const int ds = DestinationStep > 0 ? DestinationStep : destinationStep;
    for (int i = 0; i < columns; ++i) {
        const BYTE* p = source + static_cast<ptrdiff_t>(i) * ss;
        // The weights add up to 256, so the shift divides by their sum and white stays 255. The
        // result is truncated: pure red 255 gives 77 * 255 = 19635, and 19635 >> 8 is 76.
        destination[static_cast<ptrdiff_t>(i) * ds] =
            static_cast<BYTE>((77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8);
    }
}

// Writes one grey value to three channels. With steps 1 and 3 the rows must not overlap: the first
// pixel fills bytes 0 to 2, which in place would destroy source pixels 1 and 2 before they are
// read.
template <int SourceStep, int DestinationStep>
void ExpandRow(const BYTE* source, BYTE* destination, int columns, int sourceStep, int destinationStep)
{
    const int ss = SourceStep > 0 ? SourceStep : sourceStep;
    const int ds = DestinationStep > 0 ? DestinationStep : destinationStep;
    for (int i = 0; i < columns; ++i) {
        const BYTE v = source[static_cast<ptrdiff_t>(i) * ss];
        BYTE* q = destination + static_cast<ptrdiff_t>(i) * ds;
        q[0] = v;
        q[1] = v;
        q[2] = v;
    }
}

} // namespace

// Copies whole pixels, so the source pixel step also sets the destination spacing and the last
// argument is ignored. memmove tolerates overlap within a row, but a row written over a later
// source row still spoils it.
void CopyRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
              int32_t destinationRowStep, int sourcePixelStep, int)
{
    if (source == destination || rows <= 0 || columns <= 0)
        return;
    const size_t bytes = static_cast<size_t>(columns) * static_cast<size_t>(sourcePixelStep);
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep)
        std::memmove(destination, source, bytes);
}

void RgbToGreyRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                   int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep)
{
    if (rows <= 0 || columns <= 0)
        return;
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        // A source step of 4 skips the fourth byte of each pixel; it does not affect the grey
        // value.
        if (sourcePixelStep == 3 && destinationPixelStep == 1)
            GreyRow<3, 1>(source, destination, columns, 3, 1);
        else if (sourcePixelStep == 4 && destinationPixelStep == 1)
            GreyRow<4, 1>(source, destination, columns, 4, 1);
        else
            GreyRow<0, 0>(source, destination, columns, sourcePixelStep, destinationPixelStep);
    }
}

void GreyToRgbRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                   int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep)
{
    if (rows <= 0 || columns <= 0)
        return;
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        if (sourcePixelStep == 1 && destinationPixelStep == 3)
            ExpandRow<1, 3>(source, destination, columns, 1, 3);
        else
            ExpandRow<0, 0>(source, destination, columns, sourcePixelStep, destinationPixelStep);
    }
}

// Exchanges the first and third channel, so the same kernel serves RGB to BGR and back: 10, 20, 30
// becomes 30, 20, 10.
void SwapRedBlueRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                     int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep)
{
    if (rows <= 0 || columns <= 0)
        return;
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        const BYTE* p = source;
        BYTE* q = destination;
        // In place only two bytes move; the middle channel and any byte past the third keep their
        // values.
        if (p == q && sourcePixelStep == destinationPixelStep) {
            for (int i = 0; i < columns; ++i, q += destinationPixelStep) {
                const BYTE first = q[0];
                q[0] = q[2];
                q[2] = first;
            }
        } else {
            for (int i = 0; i < columns; ++i, p += sourcePixelStep, q += destinationPixelStep) {
                // All three channels are read before the first write, since q may point into the
                // same pixel as p when the steps differ.
                const BYTE a = p[0];
                const BYTE b = p[1];
                const BYTE c = p[2];
                q[0] = c;
                q[1] = b;
                q[2] = a;
            }
        }
    }
}

void PaletteToRgbRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                      int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep,
                      const ColorTripleArray* palette)
{
    if (rows <= 0 || columns <= 0)
        return;
    // A full 256-entry table, black past the palette's colours, so that no
    // index byte can read outside the palette.
    BYTE table[256 * 3] = {};
    if (palette != nullptr && palette->GetColors() != nullptr) {
        // The copy is limited to the table's 256 entries. With 16 colours 48 bytes are copied, and
        // without a palette every pixel comes out black.
        const int count = palette->GetCount() < 256 ? palette->GetCount() : 256;
        if (count > 0)
            std::memcpy(table, palette->GetColors(), static_cast<size_t>(count) * 3);
    }
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        const BYTE* p = source;
        BYTE* q = destination;
        for (int i = 0; i < columns; ++i, p += sourcePixelStep, q += destinationPixelStep) {
            const BYTE* c = table + 3 * *p;
            q[0] = c[0];
            q[1] = c[1];
            q[2] = c[2];
        }
    }
}

void UnpackBilevelRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                       int32_t destinationRowStep, int destinationPixelStep)
{
    if (rows <= 0 || columns <= 0)
        return;
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        BYTE* q = destination;
        // The top bit is the leftmost pixel: column 10 is read from byte 1 with mask 0x80 >> 2 =
        // 0x20.
        for (int i = 0; i < columns; ++i, q += destinationPixelStep)
            *q = (source[i >> 3] & (0x80 >> (i & 7))) != 0 ? 255 : 0;
    }
}

// Source pixels must lie one byte apart, as there is no pixel step. Values above 128 set the bit,
// so 128 itself becomes black and 129 white.
void PackBilevelRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                     int32_t destinationRowStep)
{
    if (rows <= 0 || columns <= 0)
        return;
    // 20 columns give 2 whole bytes and a rest of 4 pixels, so 3 bytes are written per row.
    const int whole = columns / 8;
    const int rest = columns % 8;
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        const BYTE* p = source;
        BYTE* q = destination;
        for (int k = 0; k < whole; ++k, p += 8) {
            unsigned bits = 0;
            for (int b = 0; b < 8; ++b)
                bits = bits << 1 | (p[b] > 128 ? 1u : 0u);
            *q++ = static_cast<BYTE>(bits);
        }
        // Without this test a width divisible by 8 would write one byte past the packed row.
        if (rest != 0) {
            unsigned bits = 0;
            for (int b = 0; b < rest; ++b)
                bits = bits << 1 | (p[b] > 128 ? 1u : 0u);
            *q = static_cast<BYTE>(bits << (8 - rest));
        }
    }
}

// The colour-model formulas are those of the region buffers' HSV view, so
// that a pixel converted here and one seen through a view agree.
void RgbToHsvRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                  int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep)
{
    if (rows <= 0 || columns <= 0)
        return;
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        const BYTE* p = source;
        BYTE* q = destination;
        for (int i = 0; i < columns; ++i, p += sourcePixelStep, q += destinationPixelStep) {
            // The results go through locals, so that writing q cannot disturb p when both are the
            // same pixel.
            uint8_t h, s, v;
            RgbToHsvPixel(p[0], p[1], p[2], &h, &s, &v);
            q[0] = h;
            q[1] = s;
            q[2] = v;
        }
    }
}

void HsvToRgbRows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                  int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep)
{
    if (rows <= 0 || columns <= 0)
        return;
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        const BYTE* p = source;
        BYTE* q = destination;
        for (int i = 0; i < columns; ++i, p += sourcePixelStep, q += destinationPixelStep) {
            uint8_t red, green, blue;
            HsvToRgbPixel(p[0], p[1], p[2], &red, &green, &blue);
            q[0] = red;
            q[1] = green;
            q[2] = blue;
        }
    }
}

void RgbTo555Rows(const BYTE* source, BYTE* destination, int rows, int columns, int32_t sourceRowStep,
                  int32_t destinationRowStep, int sourcePixelStep, int destinationPixelStep)
{
    if (rows <= 0 || columns <= 0)
        return;
    for (int r = 0; r < rows; ++r, source += sourceRowStep, destination += destinationRowStep) {
        const BYTE* p = source;
        BYTE* q = destination;
        for (int i = 0; i < columns; ++i, p += sourcePixelStep, q += destinationPixelStep) {
            // Keeps the top five bits of each channel, with the first in bits 10 to 14 and bit 15
            // clear: 255, 128, 8 gives 31 * 1024 + 16 * 32 + 1 = 0x7E01.
            const uint16_t word = static_cast<uint16_t>((p[0] >> 3) * 1024 + (p[1] >> 3) * 32 + (p[2] >> 3));
            // Copied bytewise because q may be at an odd address; the word is stored in the
            // machine's own byte order and needs a destination step of at least 2.
            std::memcpy(q, &word, sizeof word);
        }
    }
}
