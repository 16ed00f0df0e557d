/*
 * Copies a rectangle from one Tmm image to another while flipping it or turning it by a quarter.
 * The walk goes through the source in blocks of at most 64 x 64 pixels: each is read into one
 * buffer, rearranged into a second, trimmed to the clip and written to its mirrored or transposed
 * place. Reading and writing each change the current Tmm image, so the one selected at the start
 * is selected again at the end. A negative status from any step stops the walk and is returned.
 */
#include "imaging/image/FlipRotateRegion.h"

#include <bit>
#include <cstring>
#include <new>

#include "imaging/tmm/Tmm.h"
#include "services/ProgressWindow.h"
#include "services/Status.h"

namespace {

constexpr int kGrid = 64;

// A layout has one bit for each plane, and each plane adds one byte to a pixel: 0x07 means three
// bytes.
int BytesPerPixel(uint8_t layout) { return std::popcount(static_cast<unsigned>(layout)); }

// The rectangle calls take no handle and work on the current image, so the image is selected
// before each transfer. Source and destination alternate, and a selection made once would not
// hold.
int16_t ReadBlock(int16_t handle, uint8_t layout, uint8_t* block, int row, int column, int rows, int columns)
{
    int16_t status = TmmSelectImage(handle);
    if (status < 0)
        return status;
    return BytesPerPixel(layout) == 1 ? TmmGetPlaneRect(block, row, column, rows, columns)
                                      : TmmGetPixelRect(block, row, column, rows, columns, layout);
}

int16_t WriteBlock(int16_t handle, uint8_t layout, const uint8_t* block, int row, int column, int rows, int columns)
{
    int16_t status = TmmSelectImage(handle);
    if (status < 0)
        return status;
    return BytesPerPixel(layout) == 1 ? TmmPutPlaneRect(block, row, column, rows, columns)
                                      : TmmPutPixelRect(block, row, column, rows, columns, layout);
}

// Rearranges a block of R x C pixels of N bytes into `out` as the flags
// say. The output is R x C without the transpose bit, C x R with it. The
// loops run along the output rows so that writes stay sequential; the
// fixed-size copies compile to plain moves.
template <int N>
void Rearrange(const uint8_t* in, uint8_t* out, int R, int C, int flags)
{
    // The flags describe the output: reversed rows turn it upside down, reversed columns mirror it
    // left to right. With the transpose they apply after it.
    const bool reverseRows = (flags & kFlipRows) != 0;
    const bool reverseColumns = (flags & kFlipColumns) != 0;
    const size_t rowBytes = static_cast<size_t>(C) * N;
    if ((flags & kFlipTranspose) == 0) {
        for (int y = 0; y < R; ++y) {
            const uint8_t* from = in + static_cast<size_t>(reverseRows ? R - 1 - y : y) * rowBytes;
            uint8_t* to = out + static_cast<size_t>(y) * rowBytes;
            if (!reverseColumns) {
                std::memcpy(to, from, rowBytes);
            } else {
                for (int x = 0; x < C; ++x)
                    std::memcpy(to + static_cast<size_t>(x) * N, from + static_cast<size_t>(C - 1 - x) * N, N);
            }
        }
        return;
    }
    // Output row r takes source column (reverseRows ? C - 1 - r : r); output
    // column c takes source row (reverseColumns ? R - 1 - c : c).
    for (int r = 0; r < C; ++r) {
        const uint8_t* column = in + static_cast<size_t>(reverseRows ? C - 1 - r : r) * N;
        uint8_t* to = out + static_cast<size_t>(r) * R * N;
        if (!reverseColumns) {
            for (int c = 0; c < R; ++c)
                std::memcpy(to + static_cast<size_t>(c) * N, column + static_cast<size_t>(c) * rowBytes, N);
        } else {
            for (int c = 0; c < R; ++c)
                std::memcpy(to + static_cast<size_t>(c) * N, column + static_cast<size_t>(R - 1 - c) * rowBytes, N);
        }
    }
}

using RearrangeFunction = void (*)(const uint8_t*, uint8_t*, int, int, int);

// Returns null for pixel sizes outside 1 to 5 bytes, which FlipRotateRegion refuses.
RearrangeFunction RearrangeFor(int bytes)
{
    switch (bytes) {
    case 1:
        return Rearrange<1>;
    case 2:
        return Rearrange<2>;
    case 3:
        return Rearrange<3>;
    case 4:
        return Rearrange<4>;
    case 5:
        return Rearrange<5>;
    default:
        return nullptr;
    }
}

// Frees the two work buffers however the walk ends.
struct WorkBuffers {
    uint8_t* in = nullptr;
    uint8_t* out = nullptr;
    ~WorkBuffers()
    {
        delete[] in;
        delete[] out;
    }
};

} // namespace

// Checks a layout against the image and returns the image's size in pixels. At depth 1 the record
// counts columns in bytes, hence the factor of 8. The size is written only on success.
bool LayoutCoversImage(int16_t handle, uint8_t layout, int* width, int* height)
{
    const TmmImageRecord* record = TmmGetImageRecord(handle);
    if (record == nullptr)
        return false;
    if (BytesPerPixel(layout) == 1) {
        // A single plane must exist in the image, and the low three bits of the handle must name
        // that same plane: layout 0x04 needs the value 2 there.
        if ((layout & record->planeBits) != layout || (handle & 7) != std::countr_zero(static_cast<unsigned>(layout)))
            return false;
    } else if ((layout & record->planeBits) != record->planeBits) {
        // A layout of several planes must include every plane the image has; it may name more.
        return false;
    }
    *width = record->depth == 1 ? record->columns * 8 : record->columns;
    *height = record->rows;
    return true;
}

// Trims a block in place to the part inside `rect`. Position and size are updated to the kept
// part, and `start` receives its first byte, which need not be the start of the block. If nothing
// is left, the values stay as they were.
int16_t ClipBlockToRect(uint8_t* block, uint8_t layout, int* row, int* column, int* rows, int* columns,
                        const ShortRect& rect, uint8_t** start)
{
    const int bytes = BytesPerPixel(layout);
    const int top = *row > rect.top ? *row : rect.top;
    const int left = *column > rect.left ? *column : rect.left;
    const int bottom = *row + *rows < rect.bottom ? *row + *rows : rect.bottom;
    const int right = *column + *columns < rect.right ? *column + *columns : rect.right;
    if (bottom <= top || right <= left)
        return kTmmOutOfBounds;
    const size_t pitch = static_cast<size_t>(*columns) * bytes;
    uint8_t* first = block + static_cast<size_t>(top - *row) * pitch + static_cast<size_t>(left - *column) * bytes;
    const int keptRows = bottom - top;
    const int keptColumns = right - left;
    // Rows must be contiguous for the write, so cutting columns closes the gaps. A block at column
    // 60, 10 wide, cut at 64 keeps 6 columns from its fifth pixel on. Going from the top down
    // moves each row before it can be overwritten. Cutting only rows needs no move.
    if (keptColumns != *columns) {
        // The kept part of each row moves up against the previous one.
        const size_t keptPitch = static_cast<size_t>(keptColumns) * bytes;
        for (int y = 0; y < keptRows; ++y)
            std::memmove(first + y * keptPitch, first + y * pitch, keptPitch);
    }
    *row = top;
    *column = left;
    *rows = keptRows;
    *columns = keptColumns;
    if (start != nullptr)
        *start = first;
    return kTmmOk;
}

int16_t FlipRotateRegion(int16_t sourceHandle, uint8_t sourceLayout, int16_t destinationHandle,
                         uint8_t destinationLayout, const ShortRect& sourceRect, const ShortRect& destinationClip,
                         ShortPoint origin, int flags, int progressBase, int progressScale)
{
    // A transpose without a flip is refused, as are values outside 0 to 6.
    if (flags < 0 || flags > 6 || flags == kFlipTranspose)
        return kFlipRotateBadLayout;
    int sourceWidth = 0, sourceHeight = 0, destinationWidth = 0, destinationHeight = 0;
    // Both layouts need the same number of bytes per pixel, because pixels pass through the
    // buffers without conversion.
    if (!LayoutCoversImage(sourceHandle, sourceLayout, &sourceWidth, &sourceHeight) ||
        !LayoutCoversImage(destinationHandle, destinationLayout, &destinationWidth, &destinationHeight) ||
        BytesPerPixel(sourceLayout) != BytesPerPixel(destinationLayout))
        return kFlipRotateBadLayout;
    const int bytes = BytesPerPixel(sourceLayout);
    const RearrangeFunction rearrange = RearrangeFor(bytes);
    if (rearrange == nullptr)
        return kFlipRotateBadLayout;

    // The rectangle as it lies inside the source image; the placement below
    // works on the rectangle after the cut.
    const int left = sourceRect.left < 1 ? 0 : sourceRect.left;
    const int top = sourceRect.top < 1 ? 0 : sourceRect.top;
    const int right = sourceRect.right > sourceWidth ? sourceWidth : sourceRect.right;
    const int bottom = sourceRect.bottom > sourceHeight ? sourceHeight : sourceRect.bottom;
    // An empty rectangle counts as success and touches neither image.
    if (right <= left || bottom <= top)
        return kTmmOk;
    const int W = right - left;
    const int H = bottom - top;
    // Nothing outside the destination image is ever written.
    ShortRect clip = destinationClip;
    clip.IntersectWith(ShortRect(0, 0, static_cast<int16_t>(destinationWidth), static_cast<int16_t>(destinationHeight)));

    WorkBuffers buffers;
    const size_t bufferBytes = static_cast<size_t>(bytes) * kGrid * kGrid;
    buffers.in = new (std::nothrow) uint8_t[bufferBytes];
    buffers.out = new (std::nothrow) uint8_t[bufferBytes];
    if (buffers.in == nullptr || buffers.out == nullptr)
        return kFlipRotateNoBuffers;

    const int16_t saved = TmmGetCurrentImage();
    const bool transpose = (flags & kFlipTranspose) != 0;
    const bool reverseRows = (flags & kFlipRows) != 0;
    const bool reverseColumns = (flags & kFlipColumns) != 0;
    int16_t status = kTmmOk;
    for (int blockTop = top; blockTop < bottom && status >= 0;) {
        // Blocks end at multiples of 64 in source coordinates, not at 64 from the rectangle's
        // edge. Rows 10 to 200 are taken as 10 to 64, 64 to 128, 128 to 192 and 192 to 200.
        const int blockBottom = ((blockTop / kGrid) + 1) * kGrid < bottom ? ((blockTop / kGrid) + 1) * kGrid : bottom;
        const int R = blockBottom - blockTop;
        const int rowOffset = blockTop - top;
        for (int blockLeft = left; blockLeft < right && status >= 0;) {
            const int blockRight =
                ((blockLeft / kGrid) + 1) * kGrid < right ? ((blockLeft / kGrid) + 1) * kGrid : right;
            const int C = blockRight - blockLeft;
            const int columnOffset = blockLeft - left;
            int row = 0, column = 0, rows = 0, columns = 0;
            if (!transpose) {
                // A reversed block is placed from the far end. In those 190 rows, the first block
                // of 54 goes to row 136 of the result and the last one of 8 to row 0.
                row = origin.y + (reverseRows ? H - rowOffset - R : rowOffset);
                column = origin.x + (reverseColumns ? W - columnOffset - C : columnOffset);
                rows = R;
                columns = C;
            } else {
                // With the transpose, source rows become destination columns, so the row offset
                // and H decide the column, and the block's sides are swapped.
                column = origin.x + (reverseColumns ? H - rowOffset - R : rowOffset);
                row = origin.y + (reverseRows ? W - columnOffset - C : columnOffset);
                rows = C;
                columns = R;
            }
            // Blocks that land wholly outside the clip are neither read nor written.
            const bool visible = row < clip.bottom && row + rows > clip.top && column < clip.right &&
                                 column + columns > clip.left;
            if (visible) {
                status = ReadBlock(sourceHandle, sourceLayout, buffers.in, blockTop, blockLeft, R, C);
                // Leaves only the inner loop; the outer one ends through its own status test.
                if (status < 0)
                    break;
                rearrange(buffers.in, buffers.out, R, C, flags);
                uint8_t* start = buffers.out;
                // The source layout serves here only for its byte count, which equals that of the
                // destination.
                if (ClipBlockToRect(buffers.out, sourceLayout, &row, &column, &rows, &columns, clip, &start) ==
                    kTmmOk)
                    status = WriteBlock(destinationHandle, destinationLayout, start, row, column, rows, columns);
            }
            blockLeft = blockRight;
        }
        blockTop = blockBottom;
        if (status >= 0) {
            const int percent = static_cast<int>(static_cast<int64_t>(blockTop - top) * 100 / H);
            // The scale is in 256ths: 256 adds the full 0 to 100, and 128 adds 0 to 50, so an
            // operation in two passes can share one bar.
            const int shown = progressBase + percent * progressScale / 256;
            // A cancelled update replaces the status, which both loops test before they go on.
            if (UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(shown)) == kStatusAlreadyReported)
                status = kStatusAlreadyReported;
        }
    }
    // Sent after a failed walk as well, so that the progress display is ended in either case.
    UpdateProgress(kProgressEnd, 0);
    if (saved > 0)
        TmmSelectImage(saved);
    // Positive statuses count as success and are returned as kTmmOk.
    return status < 0 ? status : kTmmOk;
}
