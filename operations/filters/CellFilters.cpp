/*
 * Cuts each tile into cells and rewrites them in place, one channel at a time. Prepare sizes the
 * tiles to hold whole cells, ApplyToTile walks the grid and hands ProcessCell the first sample of
 * each cell, and the subclasses override just that last step. ApplyToTile must set samplesApart_
 * before the first cell, because ProcessCell steps along a row by it.
 */
#include "operations/filters/CellFilters.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "imaging/image/ImageDescriptor.h"
#include "services/EngineServices.h"
#include "services/RuntimeRandom.h"

MosaicFilter::MosaicFilter()
{
    progressTextId = 5223;
    flags = static_cast<uint16_t>(flags & ~kOperationAllChannelsAtOnce);
}

void MosaicFilter::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    int16_t value;
    std::memcpy(&value, block, sizeof value);
    // Just the upper limit is applied here; a size below 2, negative ones included, is stored and
    // makes Prepare refuse the run.
    cellSize = std::min(value, kMaximumCellSize);
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
}

int16_t MosaicFilter::OptionsDialog()
{
    ShowEngineMessage("Mosaic Dialog Goes Here");
    return kOperationNotRun;
}

int16_t MosaicFilter::Prepare()
{
    if (cellSize < kMinimumCellSize || destPlane == nullptr)
        return kOperationNotRun;
    const int cell = cellSize;
    const int reach = ProcessedImageType(destPlane->type) == kImageTypeFourChannel ? 31 : 63;
    // Rounds 64, or 32 for four channels, up to a multiple of the cell: cell 10 gives 10 x (73 /
    // 10) = 70, and cell 255 gives a tile of one cell.
    tileSize = static_cast<int16_t>(cell * ((cell + reach) / cell));
    return TiledOperation::Prepare();
}

int16_t MosaicFilter::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source)
{
    // Each channel of the tile's pixels is a cell grid of its own; the
    // passes of colour images hand one channel at a time.
    const int channels = std::max(std::popcount(static_cast<unsigned>(destRegion.channelMask)), 1);
    const bool maskByte = (destRegion.channelMask & 0x80) != 0;
    const int width = tile.right - tile.left;
    const int rowStride = width * channels;
    const int cell = cellSize;
    samplesApart_ = channels;
    auto* sourceBytes = const_cast<uint8_t*>(source);
    // With bit 0x80 set, the first byte of each pixel is skipped and stays as it is, though it
    // still counts in the stride.
    for (int c = maskByte ? 1 : 0; c < channels; ++c) {
        for (int top = tile.top; top < tile.bottom; top += cell) {
            const int bottom = std::min(top + cell, static_cast<int>(tile.bottom));
            for (int left = tile.left; left < tile.right; left += cell) {
                const int right = std::min(left + cell, static_cast<int>(tile.right));
                // Channels are interleaved: with 3 channels and a tile 64 wide, a cell 8 rows down
                // and 16 columns across starts, for c = 1, at 8 x 192 + 16 x 3 + 1 = 1585.
                const size_t offset =
                    static_cast<size_t>(top - tile.top) * rowStride + static_cast<size_t>(left - tile.left) * channels + c;
                const ShortRect cellRect(static_cast<int16_t>(left), static_cast<int16_t>(top),
                                         static_cast<int16_t>(right), static_cast<int16_t>(bottom));
                if (const int16_t status = ProcessCell(destination + offset, cellRect, rowStride, sourceBytes + offset);
                    status != 0)
                    return status;
            }
        }
    }
    return 0;
}

int16_t MosaicFilter::ProcessCell(uint8_t* destCell, const ShortRect& cellRect, int rowStride, uint8_t*)
{
    const int columns = cellRect.right - cellRect.left, rows = cellRect.bottom - cellRect.top;
    const int step = samplesApart_;
    uint32_t sum = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = destCell + static_cast<size_t>(y) * rowStride;
        for (int x = 0; x < columns; ++x)
            sum += row[x * step];
    }
    // ApplyToTile passes no empty cell, so the divisor is at least 1, and the largest sum of a 255
    // x 255 cell, 255 x 255 x 255, fits in 32 bits. Samples 10, 11, 11 and 11 give 43 / 4 = 10.
    const auto mean = static_cast<uint8_t>(sum / static_cast<uint32_t>(columns * rows));
    for (int y = 0; y < rows; ++y) {
        uint8_t* row = destCell + static_cast<size_t>(y) * rowStride;
        for (int x = 0; x < columns; ++x)
            row[x * step] = mean;
    }
    return 0;
}

CellRotateFilter::CellRotateFilter() { progressTextId = 5325; }

int16_t CellRotateFilter::ProcessCell(uint8_t* destCell, const ShortRect& cellRect, int rowStride, uint8_t*)
{
    const int n = cellRect.right - cellRect.left;
    // A cell trimmed equally at the right and bottom edges is still square and is turned like the
    // others.
    if (n != cellRect.bottom - cellRect.top || n <= 0)
        return 0;
    const int step = samplesApart_;
    // The turn goes through a packed n x n copy, since writing straight into the cell would
    // overwrite samples not yet read.
    std::unique_ptr<uint8_t[]> turned(new (std::nothrow) uint8_t[static_cast<size_t>(n) * n]);
    if (!turned)
        return 0; // no memory: this cell stays as it is
    // Sample (i, j) goes to (j, n - 1 - i): a quarter turn clockwise.
    for (int i = 0; i < n; ++i) {
        const uint8_t* row = destCell + static_cast<size_t>(i) * rowStride;
        for (int j = 0; j < n; ++j)
            turned[static_cast<size_t>(j) * n + (n - 1 - i)] = row[j * step];
    }
    for (int i = 0; i < n; ++i) {
        uint8_t* row = destCell + static_cast<size_t>(i) * rowStride;
        for (int j = 0; j < n; ++j)
            row[j * step] = turned[static_cast<size_t>(i) * n + j];
    }
    return 0;
}

CellShuffleFilter::CellShuffleFilter() { progressTextId = 5324; }

int16_t CellShuffleFilter::ProcessCell(uint8_t* destCell, const ShortRect& cellRect, int rowStride, uint8_t*)
{
    const int n = cellRect.right - cellRect.left;
    if (n != cellRect.bottom - cellRect.top || n <= 0)
        return 0;
    const int step = samplesApart_;
    const int count = n * n;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // One number picks both row c / n and column c % n: with n = 4, 6 means row 1, column
            // 2. Swapping keeps the cell's set of values; a sample may move several times or be
            // swapped with itself.
            const int c = RuntimeRand() % count;
            uint8_t& visited = destCell[static_cast<size_t>(i) * rowStride + static_cast<size_t>(j) * step];
            uint8_t& picked = destCell[static_cast<size_t>(c / n) * rowStride + static_cast<size_t>(c % n) * step];
            std::swap(visited, picked);
        }
    }
    return 0;
}
