/*
 * Maps destination columns and rows to source positions with 7-bit weights, then blends four
 * neighbouring RGB pixels into each output pixel. The constructor fills the lookup tables; where a
 * table could not be allocated its values are computed on demand, so a shortage of memory changes
 * the speed but not the result. A caller asks SourceSpan which block to load, then passes that
 * block's origin to Resample.
 */
#include "operations/geometry/BilinearRgbResampler.h"

#include <new>

namespace {

// Positions and weights in 64 bits: a 3000-pixel frame from a 12000-pixel
// picture already needs i x 12000 x 128 > 2^32.
// The entry after the last repeats the one before it.
inline uint64_t Clamped(uint32_t i, uint32_t count) { return count == 0 ? 0 : (i < count ? i : count - 1); }

inline uint32_t SourceIndex(uint32_t i, uint32_t destination, uint32_t source)
{
    return destination == 0 ? 0 : static_cast<uint32_t>(Clamped(i, destination) * source / destination);
}

// 128 minus the fraction in 1/128: the weight of the left (upper) source pixel, 1 to 128.
inline uint8_t SourceWeight(uint32_t i, uint32_t destination, uint32_t source)
{
    if (destination == 0)
        return 128;
    const uint64_t at = Clamped(i, destination);
    // q is the whole source index, and the last term below is the position in 1/128 steps. For i =
    // 1 from 2 source columns to 3, q = 0 and the position is 256 / 3 = 85, so the weight is 128 -
    // 85 = 43; a whole position gives 128.
    const uint64_t q = at * source / destination;
    return static_cast<uint8_t>((q + 1) * 128 - at * source * 128 / destination);
}

template <typename T>
T* NewTable(size_t count)
{
    return new (std::nothrow) T[count];
}

} // namespace

BilinearRgbResampler::BilinearRgbResampler(uint32_t destinationWidth, uint32_t destinationHeight,
                                           uint32_t sourceWidth, uint32_t sourceHeight)
    : destinationWidth_(destinationWidth), destinationHeight_(destinationHeight), sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight)
{
    const size_t columns = static_cast<size_t>(destinationWidth) + 1;
    // The extra entry keeps the index y + height, which SourceRows asks for, inside the table when
    // the block ends at the frame's last row.
    const size_t rows = static_cast<size_t>(destinationHeight) + 1;
    columns_ = NewTable<uint32_t>(columns);
    rows_ = NewTable<uint32_t>(rows);
    columnWeights_ = NewTable<uint8_t>(columns);
    rowWeights_ = NewTable<uint8_t>(rows);
    // Weights run from 0 to 128, since the right neighbour gets 128 - w, hence 129 rows; the
    // largest product, 128 x 255 = 32640, fits 16 bits.
    products_ = NewTable<uint16_t>(129 * 256);
    for (size_t i = 0; i < columns; ++i) {
        // Each table is tested by itself, so one failed allocation doesn't stop the others from
        // being filled.
        if (columns_)
            columns_[i] = 3 * SourceIndex(static_cast<uint32_t>(i), destinationWidth, sourceWidth);
        if (columnWeights_)
            columnWeights_[i] = SourceWeight(static_cast<uint32_t>(i), destinationWidth, sourceWidth);
    }
    for (size_t j = 0; j < rows; ++j) {
        if (rows_)
            rows_[j] = SourceIndex(static_cast<uint32_t>(j), destinationHeight, sourceHeight);
        if (rowWeights_)
            rowWeights_[j] = SourceWeight(static_cast<uint32_t>(j), destinationHeight, sourceHeight);
    }
    if (products_)
        for (int w = 0; w <= 128; ++w)
            for (int v = 0; v < 256; ++v)
                products_[w * 256 + v] = static_cast<uint16_t>(w * v);
}

BilinearRgbResampler::~BilinearRgbResampler()
{
    delete[] products_;
    delete[] rowWeights_;
    delete[] columnWeights_;
    delete[] rows_;
    delete[] columns_;
}

uint32_t BilinearRgbResampler::ColumnOffset(uint32_t i) const
{
    return columns_ && i <= destinationWidth_ ? columns_[i] : 3 * SourceIndex(i, destinationWidth_, sourceWidth_);
}

uint32_t BilinearRgbResampler::RowIndex(uint32_t j) const
{
    return rows_ && j <= destinationHeight_ ? rows_[j] : SourceIndex(j, destinationHeight_, sourceHeight_);
}

uint8_t BilinearRgbResampler::ColumnWeight(uint32_t i) const
{
    return columnWeights_ && i <= destinationWidth_ ? columnWeights_[i]
                                                    : SourceWeight(i, destinationWidth_, sourceWidth_);
}

uint8_t BilinearRgbResampler::RowWeight(uint32_t j) const
{
    return rowWeights_ && j <= destinationHeight_ ? rowWeights_[j]
                                                  : SourceWeight(j, destinationHeight_, sourceHeight_);
}

void BilinearRgbResampler::SourceSpan(uint32_t* firstColumn, uint32_t* columnCount, uint32_t* firstRow,
                                      uint32_t* rowCount, uint32_t x, uint32_t width, uint32_t y,
                                      uint32_t height) const
{
    // Through the right and lower neighbours of the block's last column and
    // row, which Resample reads (with weight 0 where the position is whole):
    // the next column's entry would miss them at the frame's last block and
    // wherever the frame enlarges.
    const uint32_t lastColumn = width > 0 ? x + width - 1 : x;
    // From 4 source to 8 destination columns, the block of columns 6 and 7 maps to source column 3
    // and spans two columns, 3 and 4. Column 4 lies past the source, yet destination column 7
    // gives it a weight of 64, so what the caller puts there shows in the output.
    const uint32_t lastRow = height > 0 ? y + height - 1 : y;
    *firstColumn = ColumnOffset(x) / 3;
    *columnCount = ColumnOffset(lastColumn) / 3 - *firstColumn + 2;
    *firstRow = RowIndex(y);
    *rowCount = RowIndex(lastRow) - *firstRow + 2;
}

void BilinearRgbResampler::SourceRows(uint32_t* firstRow, uint32_t* rowCount, uint32_t y, uint32_t height) const
{
    *firstRow = RowIndex(y);
    *rowCount = RowIndex(y + height) - *firstRow;
}

void BilinearRgbResampler::Resample(uint8_t* output, uint32_t x, uint32_t width, uint32_t y, uint32_t height,
                                    size_t outputStride, const uint8_t* source, uint32_t sourceLeft,
                                    uint32_t sourceTop, size_t sourceStride) const
{
    // The offsets are unsigned differences, so sourceLeft must not lie right of the first mapped
    // column, nor sourceTop below the first mapped row.
    const size_t leftBytes = static_cast<size_t>(sourceLeft) * 3;
    const uint16_t* products = products_;
    for (uint32_t j = 0; j < height; ++j) {
        const uint32_t row = RowIndex(y + j);
        const uint32_t v = RowWeight(y + j);
        const uint8_t* upper = source + static_cast<size_t>(row - sourceTop) * sourceStride;
        // The lower row is read even where its weight is 0, so it must exist in the source block.
        const uint8_t* lower = upper + sourceStride;
        uint8_t* out = output + static_cast<size_t>(j) * outputStride;
        for (uint32_t i = 0; i < width; ++i, out += 3) {
            const size_t c = ColumnOffset(x + i) - leftBytes;
            const uint32_t w = ColumnWeight(x + i);
            const uint8_t* U = upper + c;
            const uint8_t* L = lower + c;
            for (int k = 0; k < 3; ++k) {
                uint32_t top, bottom, value;
                if (products) {
                    const uint16_t* left = products + w * 256;
                    const uint16_t* right = products + (128 - w) * 256;
                    // The two weights sum to 128, so the shift by 7 returns to the byte range and
                    // top can index the table below: w = 96 with 200 and 100 gives (19200 + 3200)
                    // >> 7 = 175.
                    top = (left[U[k]] + right[U[3 + k]]) >> 7;
                    bottom = (left[L[k]] + right[L[3 + k]]) >> 7;
                    value = (products[v * 256 + top] + products[(128 - v) * 256 + bottom]) >> 7;
                } else {
                    // The same integer steps and truncations as with the table, so both branches
                    // yield identical bytes.
                    top = (w * U[k] + (128 - w) * U[3 + k]) >> 7;
                    bottom = (w * L[k] + (128 - w) * L[3 + k]) >> 7;
                    value = (v * top + (128 - v) * bottom) >> 7;
                }
                out[k] = static_cast<uint8_t>(value);
            }
        }
    }
}

void BilinearRgbResampler::ResampleRows(uint8_t* output, uint32_t y, uint32_t height, size_t outputStride,
                                        const uint8_t* source, uint32_t sourceTop, size_t sourceStride) const
{
    Resample(output, 0, destinationWidth_, y, height, outputStride, source, 0, sourceTop, sourceStride);
}
