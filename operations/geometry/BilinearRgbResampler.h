// Scaling RGB pixels from a source image to a frame of another size, block by
// block: a resampler is made for one pair of sizes and keeps, for every
// destination column and row, the source column and row it falls on and a
// 7-bit weight of that pixel against its right (lower) neighbour. The caller
// reads the source block SourceSpan names and asks for any block of
// destination pixels. All arithmetic is integer; the products of weights and
// byte values come from a table.
//
// Each destination pixel blends the source pixel it falls on with its right
// and lower neighbours, so a source block holds one column and one row more
// than the destination block maps to, at the image's right and bottom edge
// too (with a weight of 0 there); the caller fills them.
#pragma once

#include <cstddef>
#include <cstdint>

// The nearest-pixel interface every resampler has.
class NearestImageResampler {
public:
    virtual ~NearestImageResampler() = default;
    // The source block needed for the destination block (x, y, width, height):
    // the columns and rows it maps to and the neighbours right of and below
    // the last of them.
    virtual void SourceSpan(uint32_t* firstColumn, uint32_t* columnCount, uint32_t* firstRow, uint32_t* rowCount,
                            uint32_t x, uint32_t width, uint32_t y, uint32_t height) const = 0;
    // The source rows of the destination rows y to y + height - 1.
    virtual void SourceRows(uint32_t* firstRow, uint32_t* rowCount, uint32_t y, uint32_t height) const = 0;
    // Fills height rows of width pixels, destination columns x.. and rows y..,
    // rows outputStride bytes apart; `source` is the pixel at (sourceLeft,
    // sourceTop) of a block of rows sourceStride bytes apart.
    virtual void Resample(uint8_t* output, uint32_t x, uint32_t width, uint32_t y, uint32_t height,
                          size_t outputStride, const uint8_t* source, uint32_t sourceLeft, uint32_t sourceTop,
                          size_t sourceStride) const = 0;
    // Resample over the full destination width from a block starting at column 0.
    virtual void ResampleRows(uint8_t* output, uint32_t y, uint32_t height, size_t outputStride,
                              const uint8_t* source, uint32_t sourceTop, size_t sourceStride) const = 0;
    virtual int Reserved() const { return 0; }
};

class BilinearResampler : public NearestImageResampler {};

class BilinearRgbResampler : public BilinearResampler {
public:
    BilinearRgbResampler(uint32_t destinationWidth, uint32_t destinationHeight, uint32_t sourceWidth,
                         uint32_t sourceHeight);
    ~BilinearRgbResampler() override;
    BilinearRgbResampler(const BilinearRgbResampler&) = delete;
    BilinearRgbResampler& operator=(const BilinearRgbResampler&) = delete;

    void SourceSpan(uint32_t* firstColumn, uint32_t* columnCount, uint32_t* firstRow, uint32_t* rowCount, uint32_t x,
                    uint32_t width, uint32_t y, uint32_t height) const override;
    void SourceRows(uint32_t* firstRow, uint32_t* rowCount, uint32_t y, uint32_t height) const override;
    void Resample(uint8_t* output, uint32_t x, uint32_t width, uint32_t y, uint32_t height, size_t outputStride,
                  const uint8_t* source, uint32_t sourceLeft, uint32_t sourceTop,
                  size_t sourceStride) const override;
    void ResampleRows(uint8_t* output, uint32_t y, uint32_t height, size_t outputStride, const uint8_t* source,
                      uint32_t sourceTop, size_t sourceStride) const override;

    // The tables, for looking at: byte offset of the left source pixel of
    // destination column i (3 x its column), the source row of row j, and
    // the weights (1 to 128) of the left and upper source pixels. Entries
    // run to the destination width and height inclusive.
    uint32_t ColumnOffset(uint32_t i) const;
    uint32_t RowIndex(uint32_t j) const;
    uint8_t ColumnWeight(uint32_t i) const;
    uint8_t RowWeight(uint32_t j) const;
    bool HasTables() const { return columns_ && rows_ && columnWeights_ && rowWeights_ && products_; }

private:
    uint32_t destinationWidth_, destinationHeight_;
    uint32_t sourceWidth_, sourceHeight_;
    uint32_t* columns_ = nullptr;
    uint32_t* rows_ = nullptr;
    uint8_t* columnWeights_ = nullptr;
    uint8_t* rowWeights_ = nullptr;
    uint16_t* products_ = nullptr; // 129 x 256: weight x value
};
