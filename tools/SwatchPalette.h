// A palette shown as a grid of square colour cells inside an area of a
// dialog or window: drawn through the image display path, hit-tested, with
// a selection of two cell indices whose end cells are framed in white. It
// owns a copy of the entries; its owner reads the edited entries back.
//
//   SwatchPalette grid(256 * 4);
//   if (grid.IsValid()) {
//       grid.AttachEntries(&display, 8, 32, 0, 256, entries);   // display.clientRect: the area
//       grid.DrawAll();
//       if (grid.ContainsPoint(p)) cell = grid.CellFromPoint(p); // -1 past the count
//       grid.GetEntries(entries, 256);
//   }
//
// Cells are laid out row by row (order 0) or column by column; each cell is
// cell x cell pixels with black grid lines on its top and left, the grid
// closed by one more line on the right and at the bottom:
//
//   +--+--+--+
//   |  |  |\/|   cells past the count: white with a black cross
//   +--+--+--+
#pragma once

#include <cstdint>

#include "platform/win/WinTypes.h"
#include "services/Geometry.h"

struct ImageWindowRecord;

class SwatchPalette {
public:
    // A block of `bytes` (entries x 4, or entries for grey entries).
    explicit SwatchPalette(int32_t bytes);
    virtual ~SwatchPalette();
    SwatchPalette(const SwatchPalette&) = delete;
    SwatchPalette& operator=(const SwatchPalette&) = delete;

    virtual int32_t IsValid() const;
    // Copies the entries in and lays the grid out in the display record's
    // rectangle. Nothing for a null record or entries, a count of 0 or
    // less, no block, or entries larger than the block.
    virtual void AttachByteEntries(ImageWindowRecord* display, int16_t rows, int16_t columns, int32_t order,
                                   int16_t count, const uint8_t* entries);
    virtual void AttachEntries(ImageWindowRecord* display, int16_t rows, int16_t columns, int32_t order,
                               int16_t count, const uint8_t* entries);
    virtual void DrawAll();
    virtual void DrawCell(int16_t index);
    virtual int32_t ContainsPoint(ShortPoint point) const;
    virtual int16_t GetThirdIndex() const { return third_; }
    // Entry copies: min(n, count) entries; the number copied, 0 for a null
    // pointer. Reading past the count gives white (255 for grey entries);
    // writing fewer than the count whitens the rest.
    virtual int16_t GetByteEntries(uint8_t* destination, int16_t n) const;
    virtual int16_t GetEntries(uint8_t* destination, int16_t n) const;
    virtual int16_t SetByteEntries(const uint8_t* source, int16_t n);
    virtual int16_t SetEntries(const uint8_t* source, int16_t n);
    // -1 past the count; callers test ContainsPoint first.
    virtual int16_t CellFromPoint(ShortPoint point) const;
    // One entry: 1, or 0 without effect for a null pointer or an index
    // outside 0..count - 1.
    virtual int32_t SetByteEntry(const uint8_t* entry, int16_t index, int32_t redraw);
    virtual int32_t SetEntry(const uint8_t* entry, int16_t index, int32_t redraw);
    virtual int32_t GetByteEntry(uint8_t* out, int16_t index) const;
    virtual int32_t GetEntry(uint8_t* out, int16_t index) const;
    virtual void ClearSelection();
    virtual void SelectRange(int16_t start, int16_t end);
    virtual void SelectCell(int16_t index);
    virtual void SetSelectionStart(int16_t index);
    virtual void SetSelectionEnd(int16_t index);
    virtual int16_t GetSelectionStart() const { return selectionStart_; }
    virtual int16_t GetSelectionEnd() const { return selectionEnd_; }
    // Frames the cell in white (on) or black, the plain grid line.
    virtual void HighlightCell(int16_t index, int32_t on);
    virtual void GetGridRect(ShortRect* out) const;

    int16_t GetCellSize() const { return cellWidth_; }
    int16_t GetCount() const { return count_; }

private:
    void Attach(ImageWindowRecord* display, int16_t rows, int16_t columns, int32_t order, int16_t count,
                const uint8_t* entries, int32_t byteEntries);
    bool Laid() const { return display_ != nullptr && pixels_ != nullptr && count_ > 0; }
    void CellCorner(int16_t index, int* x, int* y) const;
    void ColorOf(int index, uint8_t out[3]) const;
    void DrawRows(const uint8_t* pixels, int width, int height, int depth, int x, int y);

    int32_t order_ = 0;
    int32_t byteEntries_ = 0;
    int16_t count_ = 0;
    int16_t rows_ = 0;
    int16_t columns_ = 0;
    int16_t cellWidth_ = 0;
    int16_t cellHeight_ = 0;
    int16_t selectionStart_ = -1;
    int16_t selectionEnd_ = -1;
    int16_t third_ = -1;
    ImageWindowRecord* display_ = nullptr;
    ShortRect grid_;
    int32_t bytes_ = 0;
    HGLOBAL block_ = nullptr;
    uint8_t* pixels_ = nullptr;
};
