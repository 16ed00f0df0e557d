// Filters that process the selection one row at a time: each row is read,
// computed in place and written back before the next is read, optionally
// keeping the previous result row. Colour images are processed one channel
// at a time in horizontal strips of `span` rows, unless the class asks for
// all channels at once.
//
//   ZigzagFilter zigzag;
//   int16_t span = 8;
//   zigzag.SetParameters(&span);            // no dialog then
//   zigzag.RunOnPlane(&image->planes[0], nullptr);
#pragma once

#include <cstdint>
#include <memory>

#include "operations/ImageOperation.h"

struct ImageDescriptorRecord;

// areaFlags.
constexpr uint16_t kAreaTopDown = 0x0001;         // rows from the top; else from the bottom
constexpr uint16_t kAreaOwnRowBuffer = 0x0002;    // the previous result row is kept
constexpr uint16_t kAreaFirstRowPending = 0x0004; // set by Prepare, cleared after the first row

// The options dialog of the row filters: one integer edit, the span.
constexpr int16_t kAreaFilterDialog = 257;
constexpr int16_t kAreaFilterSpanItem = 8196;
constexpr int16_t kAreaFilterMaxSpan = 15;

class AreaFilterOperation : public ImageOperation {
public:
    // Rows (execute mode 1), read and rewritten in place.
    AreaFilterOperation();
    ~AreaFilterOperation() override;

    // span = the block's first 16-bit value; no dialog at the next run.
    // Null asks for the dialog.
    void SetParameters(const void* block) override;
    // Dialog 257: the span, 1 to 15. 0 after OK (the span taken); 1 after
    // Cancel, and when the dialog cannot be shown (nothing runs then).
    int16_t OptionsDialog() override;
    // Work and region rectangles for one row, the row's byte count and the
    // row buffer when the class keeps one, then the root's preparation.
    // 1 before anything is opened for a span below 1 or wider than the
    // rectangle, or when the row buffer cannot be had.
    int16_t Prepare() override;
    // Frees the row buffer, then the root's ending.
    void Finish() override;
    // ProcessRows once, or once per channel and strip of span rows for
    // colour images processed one channel at a time. A cancel becomes
    // -12345 (the rows written stay, nothing is reported).
    int16_t ExecuteMode1() override;
    // Every row of the work rectangle through ApplyToTile: 0, 2 when
    // cancelled, or the first failure.
    virtual int16_t ProcessRows();

    int16_t bytesPerPixel = 1;
    int16_t span = 0;
    int32_t rowBytes = 0;      // 32 bits: a wide row of colour pixels passes 32767 bytes
    uint8_t* rowBuffer = nullptr;
    uint16_t areaFlags = 0;

protected:
    // Bytes per pixel of a destination row as the region buffer delivers
    // it: the colour channels when they are processed together, else one.
    int16_t RowBytesPerPixel() const;

private:
    std::unique_ptr<uint8_t[]> rowMemory_;
};

// Rows shifted sideways in a triangle wave of period `span`: row r of the
// image moves right by |r mod span - span / 2| pixels, the left end
// repeating the row's first pixel.
class ZigzagFilter : public AreaFilterOperation {
public:
    ZigzagFilter();
    // 1 for a span below 2 (nothing opened), else the rows' preparation.
    int16_t Prepare() override;
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;

    int16_t rowWidth = 0;
};

// A recursive smear in one of eight directions: each sample is blended with
// a neighbour already blended, in this row or the previous one.
class MotionBlurFilter : public AreaFilterOperation {
public:
    MotionBlurFilter();
    // A MotionBlurBlock (operations/panels/EffectPanelBlocks.h): the amount
    // (held to 0 .. 26) and the direction.
    void SetParameters(const void* block) override;
    // The placeholder box "Motion Blur Dialog Goes Here"; 1.
    int16_t OptionsDialog() override;
    // 1 for a direction outside 0 .. 7; else the row buffer, the order of
    // the rows by direction, and the rows' preparation.
    int16_t Prepare() override;
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;

    int16_t amount = 0;
    int16_t direction = 0;
};

// Offsets looked up by a tiled texture picture's values, added to the
// image: the texture's top-left pixel lies on image row 0 and on the
// rectangle's left edge.
class TexturizeFilter : public AreaFilterOperation {
public:
    TexturizeFilter();
    ~TexturizeFilter() override;
    // A TexturizeBlock: the texture picture, the progress text and an
    // offset per texture value.
    void SetParameters(const void* block) override;
    // The placeholder box "Texturize Dialog Goes Here"; 1.
    int16_t OptionsDialog() override;
    // 1 without a texture, for an empty texture, or when the texture or
    // its converted row cannot be opened; else the rows' preparation.
    int16_t Prepare() override;
    // Closes the texture's buffer, then the rows' ending.
    void Finish() override;
    int16_t ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source) override;

    int16_t rowWidth = 0;
    int16_t textureLayout = 0;      // 0 grey, 1 RGB, 4 CMYK
    uint8_t textureChannelMask = 1; // 1, 7 or 15
    int16_t textureWidth = 0;
    int16_t textureHeight = 0;
    TmmRegionBuffer* textureBuffer = nullptr;
    ImageDescriptorRecord* texture = nullptr;
    int16_t offsets[256] = {};

private:
    std::unique_ptr<uint8_t[]> convertedRow_; // one texture row in the image's layout
};
