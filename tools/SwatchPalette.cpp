/*
 * Keeps palette entries in a movable global block and paints them as a grid of square cells
 * through image display sessions. Attaching comes first: it locks the block, copies the entries in
 * and works out the cell size and grid rectangle that drawing, hit-testing and highlighting all
 * read. Until then the pixel pointer is null, so entry reads and writes return 0 and drawing does
 * nothing. Edits go to the copy alone, and the screen follows only when a cell or the whole grid
 * is redrawn. Selection frames are painted over the finished cells, so each redraw puts them back
 * last.
 */
#include "tools/SwatchPalette.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageWindows.h"
#include "platform/win/Memory.h"
#include "services/FeedbackDrawing.h"

namespace {

// Writes one 32-bit pixel: a first byte of 255, then the three colour bytes in the order the entry
// holds them.
void PutPixel(uint8_t* row, int x, const uint8_t* colour)
{
    uint8_t* p = row + static_cast<size_t>(x) * 4;
    p[0] = 255;
    p[1] = colour[0];
    p[2] = colour[1];
    p[3] = colour[2];
}

const uint8_t kBlack[3] = {0, 0, 0};

} // namespace

SwatchPalette::SwatchPalette(int32_t bytes)
{
    if (bytes > 0) {
        block_ = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(bytes));
        if (block_ != nullptr)
            bytes_ = bytes;
    }
}

SwatchPalette::~SwatchPalette()
{
    if (block_ == nullptr)
        return;
    // The lock taken by the first attach is held until here, because pixels_ points into the block
    // the whole time.
    if (pixels_ != nullptr)
        GlobalUnlock(block_);
    GlobalFree(block_);
}

int32_t SwatchPalette::IsValid() const { return block_ != nullptr ? 1 : 0; }

// Both attach forms end here; byteEntries sets the entry size and how ColorOf reads it. Every test
// comes before the fields change, so a refused call leaves an earlier grid as it was.
void SwatchPalette::Attach(ImageWindowRecord* display, int16_t rows, int16_t columns, int32_t order, int16_t count,
                           const uint8_t* entries, int32_t byteEntries)
{
    if (display == nullptr || entries == nullptr || count <= 0 || block_ == nullptr || rows <= 0 || columns <= 0)
        return;
    // The entries must fit the block made at construction.
    const int32_t size = static_cast<int32_t>(count) * (byteEntries != 0 ? 1 : 4);
    if (size > bytes_)
        return;
    // Locked only once: a later attach reuses the pointer, which keeps the single unlock in the
    // destructor in balance.
    if (pixels_ == nullptr)
        pixels_ = static_cast<uint8_t*>(GlobalLock(block_));
    if (pixels_ == nullptr)
        return;
    std::memcpy(pixels_, entries, static_cast<size_t>(size));
    display_ = display;
    count_ = count;
    rows_ = rows;
    columns_ = columns;
    order_ = order;
    byteEntries_ = byteEntries;
    const ShortRect& area = display->clientRect;
    const int width = area.right - area.left, height = area.bottom - area.top;
    // The tighter direction sets the size, so cells stay square. An area of 200 x 100 with 8 rows
    // and 32 columns gives min(200 / 32, 100 / 8) = min(6, 12) = 6. An area with fewer pixels than
    // columns or rows gives 0, which the drawing and hit-testing code takes as no grid.
    const int cell = std::max(0, std::min(width / columns, height / rows));
    cellWidth_ = cellHeight_ = static_cast<int16_t>(cell);
    const int gridWidth = cell * columns, gridHeight = cell * rows;
    // The leftover pixels are split to centre the grid: in the 200 x 100 example the grid is 192 x
    // 48 and starts 4 pixels in and 26 down.
    grid_.left = static_cast<int16_t>(area.left + (width - gridWidth) / 2);
    grid_.top = static_cast<int16_t>(area.top + (height - gridHeight) / 2);
    // The extra pixel here and at the bottom takes in the closing grid line, so right and bottom
    // are exclusive edges.
    grid_.right = static_cast<int16_t>(grid_.left + gridWidth + 1);
    grid_.bottom = static_cast<int16_t>(grid_.top + gridHeight + 1);
}

void SwatchPalette::AttachByteEntries(ImageWindowRecord* display, int16_t rows, int16_t columns, int32_t order,
                                      int16_t count, const uint8_t* entries)
{
    Attach(display, rows, columns, order, count, entries, 1);
}

void SwatchPalette::AttachEntries(ImageWindowRecord* display, int16_t rows, int16_t columns, int32_t order,
                                  int16_t count, const uint8_t* entries)
{
    Attach(display, rows, columns, order, count, entries, 0);
}

// Indices outside the count come out white, which lets DrawAll fill the unused cells without a
// case of its own. The fourth byte of a four-byte entry is never drawn.
void SwatchPalette::ColorOf(int index, uint8_t out[3]) const
{
    if (index < 0 || index >= count_) {
        out[0] = out[1] = out[2] = 255;
        return;
    }
    if (byteEntries_ != 0) {
        out[0] = out[1] = out[2] = pixels_[index];
        return;
    }
    std::memcpy(out, pixels_ + static_cast<size_t>(index) * 4, 3);
}

// Shows a tightly packed block of rows with its top left at (x, y), opening a session for each
// call. If the session fails to open, the screen is left alone.
void SwatchPalette::DrawRows(const uint8_t* pixels, int width, int height, int depth, int x, int y)
{
    DisplayRows rows;
    rows.width = static_cast<uint16_t>(width);
    rows.rows = static_cast<uint16_t>(height);
    rows.rowBytes = width * depth / 8;
    rows.depth = static_cast<int16_t>(depth);
    rows.pixels = const_cast<uint8_t*>(pixels);
    ImageDisplaySession session(display_, &rows, 0);
    if (session.Status() == 0)
        session.Draw(&rows, x, y);
}

// With order 0 and 8 columns, index 5 is row 0, column 5; with another order and 4 rows it is row
// 1, column 1. Rows and columns must not be 0, since both are divisors.
void SwatchPalette::CellCorner(int16_t index, int* x, int* y) const
{
    const int row = order_ == 0 ? index / columns_ : index % rows_;
    const int column = order_ == 0 ? index % columns_ : index / rows_;
    *x = grid_.left + column * cellWidth_;
    *y = grid_.top + row * cellHeight_;
}

void SwatchPalette::DrawAll()
{
    if (!Laid() || cellWidth_ <= 0)
        return;
    const int cell = cellWidth_;
    const int width = columns_ * cell + 1;
    std::vector<uint8_t> band;
    try {
        band.assign(static_cast<size_t>(width) * cell * 4, 255);
    } catch (const std::bad_alloc&) {
        return;
    }
    const int32_t rowBytes = width * 4;
    for (int x = 0; x < width; ++x)
        PutPixel(band.data(), x, kBlack);
    for (int r = 0; r < rows_; ++r) {
        for (int line = 1; line < cell; ++line) {
            uint8_t* row = band.data() + static_cast<size_t>(line) * rowBytes;
            int index = order_ == 0 ? r * columns_ : r;
            for (int x = 0; x < width; ++x) {
                // A multiple of the cell size is a grid line and also the step to the next cell:
                // by 1 along a row, or by the row count when cells run down the columns. The last
                // step, at the right edge, leads to no cell because only the closing line is drawn
                // there.
                if (x % cell == 0) {
                    if (x != 0)
                        index += order_ == 0 ? 1 : rows_;
                    PutPixel(row, x, kBlack);
                    continue;
                }
                uint8_t colour[3];
                ColorOf(index, colour);
                PutPixel(row, x, colour);
            }
        }
        DrawRows(band.data(), width, cell, 32, grid_.left, grid_.top + r * cell);
    }
    // The band's black first line is used again to close the grid at the bottom.
    DrawRows(band.data(), width, 1, 32, grid_.left, grid_.top + rows_ * cell);
    // Cells past the count were painted white above; two diagonals now cross them out.
    for (int index = count_; index < rows_ * columns_; ++index) {
        int x0, y0;
        CellCorner(static_cast<int16_t>(index), &x0, &y0);
        DrawColorLine(display_, static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x0 + cell),
                      static_cast<int16_t>(y0 + cell), 0, 0, 0);
        DrawColorLine(display_, static_cast<int16_t>(x0 + cell), static_cast<int16_t>(y0), static_cast<int16_t>(x0),
                      static_cast<int16_t>(y0 + cell), 0, 0, 0);
    }
    // The bands have painted over any frames, so these must come last. An index of -1 draws
    // nothing.
    HighlightCell(selectionEnd_, 1);
    HighlightCell(selectionStart_, 1);
}

void SwatchPalette::DrawCell(int16_t index)
{
    if (!Laid() || cellWidth_ <= 0 || index < 0 || index >= rows_ * columns_)
        return;
    const int cell = cellWidth_;
    std::vector<uint8_t> block(static_cast<size_t>(cell) * cell * 4, 255);
    uint8_t colour[3];
    ColorOf(index, colour);
    for (int y = 0; y < cell; ++y)
        for (int x = 0; x < cell; ++x)
            PutPixel(block.data() + static_cast<size_t>(y) * cell * 4, x, y == 0 || x == 0 ? kBlack : colour);
    int x0, y0;
    CellCorner(index, &x0, &y0);
    DrawRows(block.data(), cell, cell, 32, x0, y0);
    // The block has only its own top and left lines, so the line below the cell is drawn again
    // from the block's black first row.
    DrawRows(block.data(), cell, 1, 32, x0, y0 + cell);
    HighlightCell(selectionEnd_, 1);
    HighlightCell(selectionStart_, 1);
}

int32_t SwatchPalette::ContainsPoint(ShortPoint point) const
{
    return point.x >= grid_.left && point.x < grid_.right && point.y >= grid_.top && point.y < grid_.bottom ? 1 : 0;
}

int16_t SwatchPalette::GetByteEntries(uint8_t* destination, int16_t n) const
{
    if (destination == nullptr || pixels_ == nullptr || n <= 0)
        return 0;
    const int16_t copied = std::min(n, count_);
    std::memcpy(destination, pixels_, static_cast<size_t>(copied));
    std::memset(destination + copied, 255, static_cast<size_t>(n - copied));
    return copied;
}

int16_t SwatchPalette::GetEntries(uint8_t* destination, int16_t n) const
{
    if (destination == nullptr || pixels_ == nullptr || n <= 0)
        return 0;
    const int16_t copied = std::min(n, count_);
    std::memcpy(destination, pixels_, static_cast<size_t>(copied) * 4);
    // Only the three colour bytes are whitened; the fourth byte of each extra entry keeps what the
    // caller had there.
    for (int i = copied; i < n; ++i)
        std::memset(destination + static_cast<size_t>(i) * 4, 255, 3);
    return copied;
}

int16_t SwatchPalette::SetByteEntries(const uint8_t* source, int16_t n)
{
    if (source == nullptr || pixels_ == nullptr || n <= 0)
        return 0;
    const int16_t copied = std::min(n, count_);
    std::memcpy(pixels_, source, static_cast<size_t>(copied));
    // With a count of 16 and n of 10, entries 10 to 15 become 255. When n reaches the count or
    // passes it, the length here is 0.
    std::memset(pixels_ + copied, 255, static_cast<size_t>(count_ - copied));
    return copied;
}

int16_t SwatchPalette::SetEntries(const uint8_t* source, int16_t n)
{
    if (source == nullptr || pixels_ == nullptr || n <= 0)
        return 0;
    const int16_t copied = std::min(n, count_);
    std::memcpy(pixels_, source, static_cast<size_t>(copied) * 4);
    for (int i = copied; i < count_; ++i)
        std::memset(pixels_ + static_cast<size_t>(i) * 4, 255, 3);
    return copied;
}

int16_t SwatchPalette::CellFromPoint(ShortPoint point) const
{
    if (cellWidth_ <= 0 || cellHeight_ <= 0)
        return -1;
    // The clamp gives the closing line to the last cell: with 32 columns of 6 pixels, an offset of
    // 192 divides to 32 and is brought back to 31.
    const int row = std::min<int>((point.y - grid_.top) / cellHeight_, rows_ - 1);
    const int column = std::min<int>((point.x - grid_.left) / cellWidth_, columns_ - 1);
    const int index = order_ == 0 ? row * columns_ + column : column * rows_ + row;
    return index >= count_ ? -1 : static_cast<int16_t>(index);
}

int32_t SwatchPalette::SetByteEntry(const uint8_t* entry, int16_t index, int32_t redraw)
{
    if (entry == nullptr || pixels_ == nullptr || index < 0 || index >= count_)
        return 0;
    pixels_[index] = *entry;
    // The entry is stored first because DrawCell reads its colour back from the block.
    if (redraw != 0)
        DrawCell(index);
    return 1;
}

int32_t SwatchPalette::SetEntry(const uint8_t* entry, int16_t index, int32_t redraw)
{
    if (entry == nullptr || pixels_ == nullptr || index < 0 || index >= count_)
        return 0;
    std::memcpy(pixels_ + static_cast<size_t>(index) * 4, entry, 4);
    if (redraw != 0)
        DrawCell(index);
    return 1;
}

int32_t SwatchPalette::GetByteEntry(uint8_t* out, int16_t index) const
{
    if (out == nullptr || pixels_ == nullptr || index < 0 || index >= count_)
        return 0;
    *out = pixels_[index];
    return 1;
}

int32_t SwatchPalette::GetEntry(uint8_t* out, int16_t index) const
{
    if (out == nullptr || pixels_ == nullptr || index < 0 || index >= count_)
        return 0;
    std::memcpy(out, pixels_ + static_cast<size_t>(index) * 4, 4);
    return 1;
}

void SwatchPalette::ClearSelection()
{
    // The frames are blackened while the old indices are still known; after the reset there would
    // be nothing to say where they were.
    HighlightCell(selectionStart_, 0);
    HighlightCell(selectionEnd_, 0);
    selectionStart_ = selectionEnd_ = -1;
}

void SwatchPalette::SelectRange(int16_t start, int16_t end)
{
    ClearSelection();
    selectionStart_ = start;
    selectionEnd_ = end;
    HighlightCell(selectionEnd_, 1);
    HighlightCell(selectionStart_, 1);
}

void SwatchPalette::SelectCell(int16_t index)
{
    ClearSelection();
    selectionStart_ = selectionEnd_ = index;
    HighlightCell(index, 1);
}

void SwatchPalette::SetSelectionStart(int16_t index)
{
    HighlightCell(selectionStart_, 0);
    selectionStart_ = index;
    // Start and end may share a cell, in which case blackening the old start also removed the
    // end's frame, so both are drawn again.
    HighlightCell(selectionEnd_, 1);
    HighlightCell(selectionStart_, 1);
}

void SwatchPalette::SetSelectionEnd(int16_t index)
{
    // Must run before the index changes, so that the old end cell gets its black lines back.
    HighlightCell(selectionEnd_, 0);
    selectionEnd_ = index;
    HighlightCell(selectionEnd_, 1);
    HighlightCell(selectionStart_, 1);
}

void SwatchPalette::HighlightCell(int16_t index, int32_t on)
{
    // An index of -1 means no selection and is passed in freely by the selection code. The row and
    // column tests protect the divisions in CellCorner.
    if (index < 0 || display_ == nullptr || cellWidth_ <= 0 || rows_ <= 0 || columns_ <= 0)
        return;
    int x0, y0;
    CellCorner(index, &x0, &y0);
    const uint8_t v = on != 0 ? 255 : 0;
    DrawColorFrame(display_, static_cast<int16_t>(x0), static_cast<int16_t>(y0), static_cast<int16_t>(x0 + cellWidth_),
                   static_cast<int16_t>(y0 + cellHeight_), v, v, v);
}

void SwatchPalette::GetGridRect(ShortRect* out) const
{
    if (out != nullptr)
        *out = grid_;
}
