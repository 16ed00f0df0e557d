/*
 * Convolves a rectangle of an image with a 3 x 3 or 5 x 5 integer kernel, tile by tile. Prepare
 * checks the planes, sets the source offset and may shrink the kernel; ExecuteMode2 then walks the
 * work rectangle through WalkBands and WalkTiles, either for all channels at once or in strips,
 * one channel after another. Each tile is read with a margin of half the kernel's side, convolved,
 * and written. When source and destination are the same image, finished tiles wait in pending_
 * until later reads have passed them, and Finish frees whatever the run still holds.
 */
#include "operations/filters/KernelFilterOperation.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "services/EngineServices.h"
#include "imaging/tmm/RegionBuffer.h"
#include "services/Status.h"

namespace {

constexpr int kTileRows = 32;
constexpr int kTileColumns = 64;
constexpr int kStripRows = 16;

// Right and bottom are exclusive, so a rectangle from 10 to 74 is 64 wide.
int RectWidth(const ShortRect& r) { return r.right - r.left; }
int RectHeight(const ShortRect& r) { return r.bottom - r.top; }

int16_t S16(int v) { return static_cast<int16_t>(v); }

// The convolution of one tile with a kernel of side S. The sums of a row
// are gathered in 32 bits, weight by weight over the whole row (zero weights
// skipped), which the compiler turns into wide multiply-adds. Where every
// sum stays below 2^24 in size the quotient is taken in single precision,
// which holds such integers exactly and whose correctly rounded quotient
// never crosses an integer, so truncating it gives the integer division's
// result; larger weights (from a hand-made record) divide in integers.
template <int S>
void ConvolveTile(uint8_t* destination, int width, int rows, const uint8_t* source, const int16_t* weights,
                  int divisor, int offset)
{
    // Sums are gathered for at most 64 samples at a time, so they fit a small fixed array whatever
    // the width of the tile.
    constexpr int kChunk = 64;
    // Source rows follow one another without padding, each S - 1 samples longer than a destination
    // row: a tile 64 wide has source rows of 68 samples for S = 5.
    const size_t stride = static_cast<size_t>(width) + S - 1;
    // The largest possible size of a sum is the total of the absolute weights times 255.
    // Twenty-five weights of 127 reach 3175 x 255 = 809625, well below 2^24, so they take the
    // single-precision path.
    int64_t reach = 0;
    for (int k = 0; k < S * S; ++k)
        reach += std::abs(weights[k]);
    const bool exactInFloat = reach * 255 < (int64_t{1} << 24);
    const float floatDivisor = static_cast<float>(divisor);
    int32_t sums[kChunk];
    for (int y = 0; y < rows; ++y) {
        uint8_t* out = destination + static_cast<size_t>(y) * width;
        for (int left = 0; left < width; left += kChunk) {
            const int count = std::min(kChunk, width - left);
            std::fill(sums, sums + count, 0);
            for (int i = 0; i < S; ++i) {
                // The source begins S / 2 samples above and to the left of the tile, so row y + i
                // and column j line up with weight (i, j) without negative indexes.
                const uint8_t* row = source + static_cast<size_t>(y + i) * stride + left;
                for (int j = 0; j < S; ++j) {
                    const int32_t w = weights[i * S + j];
                    if (w == 0)
                        continue;
                    const uint8_t* p = row + j;
                    for (int x = 0; x < count; ++x)
                        sums[x] += w * p[x];
                }
            }
            uint8_t* o = out + left;
            if (divisor == 1) {
                for (int x = 0; x < count; ++x)
                    o[x] = static_cast<uint8_t>(std::clamp(sums[x] + offset, 0, 255));
            } else if (exactInFloat) {
                for (int x = 0; x < count; ++x) {
                    // The cast drops the fraction toward zero before the offset is added, as the
                    // integer branch does: a sum of -7 with divisor 2 and offset 10 gives -3 + 10
                    // = 7.
                    const int q = static_cast<int>(static_cast<float>(sums[x]) / floatDivisor) + offset;
                    o[x] = static_cast<uint8_t>(std::clamp(q, 0, 255));
                }
            } else {
                for (int x = 0; x < count; ++x)
                    o[x] = static_cast<uint8_t>(std::clamp(sums[x] / divisor + offset, 0, 255));
            }
        }
    }
}

} // namespace

// A finished tile of a filter whose source is its own destination, held
// until no tile still to be read needs the samples under it.
struct KernelFilterOperation::PendingTile {
    ShortRect rect;
    uint8_t channelMask = 0;
    std::vector<uint8_t> bytes;
};

KernelFilterOperation::KernelFilterOperation()
{
    progressTextId = 5221;
    executeMode = 2;
    flags = static_cast<uint16_t>((flags | kOperationSeparateSource) & ~kOperationReadDestination);
}

KernelFilterOperation::~KernelFilterOperation() { delete pending_; }

// The side is copied first, because the number of bytes in the rest of the block depends on it.
// The block goes through a local record, so it needs no particular alignment. Without a block,
// only the flag asking for the dialog is set.
void KernelFilterOperation::SetParameters(const void* block)
{
    if (block == nullptr) {
        flags |= kOperationShowDialogNow;
        return;
    }
    ConvolutionKernelRecord record;
    std::memcpy(&record.side, block, sizeof record.side);
    std::memcpy(&record, block, ConvolutionRecordBytes(record.side));
    SetKernel(record);
}

// Answers 1 for a refused record and leaves the kernel set before it untouched. An accepted one
// clears all the weights first, so a 3 x 3 kernel leaves nothing of an earlier 5 x 5 kernel behind
// its nine values.
int16_t KernelFilterOperation::SetKernel(const ConvolutionKernelRecord& record)
{
    // A divisor of 0 would divide by zero on every sample, and a side other
    // than 3 or 5 would read beyond the tile's margins or the weights.
    if ((record.side != 3 && record.side != 5) || record.divisor == 0)
        return 1;
    kernelSize = record.side;
    offset = record.offset;
    divisor = record.divisor;
    std::fill(std::begin(weights), std::end(weights), int16_t{0});
    std::copy_n(record.weights, record.side * record.side, weights);
    kernelGiven_ = true;
    flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow);
    return 0;
}

int16_t KernelFilterOperation::OptionsDialog()
{
    ShowEngineMessage("MTF Dialog Goes Here");
    return kOperationNotRun;
}

// The side is looked up for each tile, so a kernel reduced by Prepare takes the 3 x 3 loop.
int16_t KernelFilterOperation::ApplyToTile(uint8_t* destination, const ShortRect& tile, const uint8_t* source)
{
    return kernelSize == 5 ? Apply5x5(destination, tile, source) : Apply3x3(destination, tile, source);
}

int16_t KernelFilterOperation::Apply5x5(uint8_t* destination, const ShortRect& tile, const uint8_t* source)
{
    ConvolveTile<5>(destination, RectWidth(tile), RectHeight(tile), source, weights, divisor, offset);
    return 0;
}

int16_t KernelFilterOperation::Apply3x3(uint8_t* destination, const ShortRect& tile, const uint8_t* source)
{
    ConvolveTile<3>(destination, RectWidth(tile), RectHeight(tile), source, weights, divisor, offset);
    return 0;
}

// Null until the tables are built and for an index outside the kernel. The pointer holds only
// until Finish or the next build, which release or replace the storage.
const int32_t* KernelFilterOperation::ProductTable(int k) const
{
    if (!(tableFlags & kKernelTablesBuilt) || k < 0 || k >= kernelSize * kernelSize)
        return nullptr;
    return productTables_.data() + static_cast<size_t>(k) * 256;
}

// One row of 256 products per weight, in the order of the weights: with weight -1 in place 7,
// entry 200 of row 7 is -200. The flag is set only once every row is filled.
void KernelFilterOperation::BuildProductTables()
{
    const int count = kernelSize * kernelSize;
    try {
        productTables_.assign(static_cast<size_t>(count) * 256, 0);
    } catch (const std::bad_alloc&) {
        productTables_.clear();
        return; // the loops multiply directly, with the same results
    }
    for (int k = 0; k < count; ++k)
        for (int v = 0; v < 256; ++v)
            productTables_[static_cast<size_t>(k) * 256 + v] = v * weights[k];
    tableFlags |= kKernelTablesBuilt;
}

// Must run before ExecuteMode2, which relies on the work rectangle, source offset and in-place
// flag set here. Answers kOperationNotRun for a refused run, or the root's own status if its
// preparation fails.
int16_t KernelFilterOperation::Prepare()
{
    workRect = destRect;
    const int width = RectWidth(destRect), height = RectHeight(destRect);
    // A missing plane gets depth 0 here, so that it can be refused below with the other cases.
    const int depth = destPlane != nullptr ? destPlane->depth : 0;
    // Refused before the root's preparation, so a refused run leaves no
    // empty undo version behind.
    const bool refused = kernelSize < 3 || destPlane == nullptr || destPlane->type == kImageTypeIndexed ||
                         (depth != 8 && depth != 24 && depth != 32) ||
                         (sourcePlane != nullptr && sourcePlane->depth != depth) || width < 1 || height < 1 ||
                         (!anyRectangleSize_ && (width < kernelSize || height < kernelSize));
    if (refused) {
        Finish();
        return kOperationNotRun;
    }
    // Without a source of its own, the filter reads the rectangle it writes.
    if (sourcePlane == nullptr) {
        sourcePlane = destPlane;
        sourceRect = destRect;
    }
    const int margin = kernelSize / 2;
    // Added to a destination position, these give the source position: a source at 10 and a
    // destination at 30 make -20.
    sourceDx_ = S16(sourceRect.left - destRect.left);
    sourceDy_ = S16(sourceRect.top - destRect.top);
    // The first tile is the largest in each direction. A full 64 x 32 tile with a margin of 2
    // needs a source region of 68 x 36, and both regions are set before the root's preparation.
    const ShortRect first(destRect.left, destRect.top, S16(destRect.left + std::min(width, kTileColumns)),
                          S16(destRect.top + std::min(height, kTileRows)));
    destRegion.rect = first;
    sourceRegion.rect = ShortRect(S16(first.left + sourceDx_ - margin), S16(first.top + sourceDy_ - margin),
                                  S16(first.right + sourceDx_ + margin), S16(first.bottom + sourceDy_ + margin));
    if (const int16_t status = ImageOperation::Prepare(); status != 0)
        return status;
    inPlace_ = sourceHandle == destHandle;
    const bool perChannel = imageType >= 3 && imageType <= 6 && (planeMask == 0x87 || planeMask == 0x8F);
    // WalkTiles counts rows once per channel pass, so the total is the height times the number of
    // passes; the condition must agree with the one in ExecuteMode2.
    if (perChannel)
        progressTotal = height * (planeMask == 0x8F && imageType == 4 ? 4 : 3);
    if (kernelGiven_) {
        // A 5 x 5 kernel with an empty border is its inner 3 x 3 kernel,
        // which reads a margin of one sample instead of two.
        if (kernelSize == 5) {
            bool emptyBorder = true;
            for (int i = 0; i < 25; ++i)
                if ((i / 5 == 0 || i / 5 == 4 || i % 5 == 0 || i % 5 == 4) && weights[i] != 0)
                    emptyBorder = false;
            // The inner kernel is copied out first, because its new place overlaps the old one:
            // weights 6, 7 and 8 become 0, 1 and 2, and the centre moves from 12 to 4. Divisor and
            // offset stay. The source region was set for a margin of 2, but WalkTiles works it out
            // again for every tile from the new side.
            if (emptyBorder) {
                int16_t inner[9];
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        inner[r * 3 + c] = weights[(r + 1) * 5 + c + 1];
                std::fill(std::begin(weights), std::end(weights), int16_t{0});
                std::copy_n(inner, 9, weights);
                kernelSize = 3;
            }
        }
        BuildProductTables();
    }
    return 0;
}

// Also called by Prepare for a refused run, when there may be nothing to free. Tiles still held
// are dropped unwritten, so ExecuteMode2 flushes them before it returns.
void KernelFilterOperation::Finish()
{
    productTables_.clear();
    productTables_.shrink_to_fit();
    tableFlags = static_cast<uint16_t>(tableFlags & ~kKernelTablesBuilt);
    delete pending_;
    pending_ = nullptr;
    ImageOperation::Finish();
}

// Narrows workRect, destRect and the channel masks for each strip and pass, and puts them back
// afterwards, whether or not the walk succeeded.
int16_t KernelFilterOperation::ExecuteMode2()
{
    int16_t status = 0;
    const bool perChannel = imageType >= 3 && imageType <= 6 && (planeMask == 0x87 || planeMask == 0x8F);
    if (!perChannel) {
        status = WalkBands();
    } else {
        // Strips of 16 rows, each filtered channel by channel, so that a
        // strip's source is still in memory when its next channel is read.
        const ShortRect work = workRect, dest = destRect;
        const uint8_t sourceMask = sourceRegion.channelMask, destMask = destRegion.channelMask;
        const int passes = planeMask == 0x8F && imageType == 4 ? 4 : 3;
        int top = work.top;
        while (top < work.bottom && status == 0) {
            const int left = work.bottom - top;
            // A strip is split off only if more than kernelSize rows remain after it; otherwise
            // the last strip takes them all. With side 3, 35 rows become strips of 16 and 19,
            // while 40 rows become 16, 16 and 8.
            const int bottom = left > kernelSize + kStripRows ? top + kStripRows : work.bottom;
            workRect.top = S16(top);
            workRect.bottom = S16(bottom);
            destRect.top = S16(dest.top + (top - work.top));
            destRect.bottom = S16(dest.top + (bottom - work.top));
            for (int pass = 0; pass < passes && status == 0; ++pass) {
                // Pass 0, 1, 2 or 3 selects bit 1, 2, 4 or 8; bit 0x80 is carried over from the
                // region's own mask.
                const auto channel = static_cast<uint8_t>(1u << pass);
                sourceRegion.channelMask = static_cast<uint8_t>(channel | (sourceMask & 0x80));
                destRegion.channelMask = static_cast<uint8_t>(channel | (destMask & 0x80));
                status = WalkBands();
            }
            top = bottom;
        }
        workRect = work;
        destRect = dest;
        sourceRegion.channelMask = sourceMask;
        destRegion.channelMask = destMask;
    }
    // Tiles finished before a cancel or a failure stay written.
    if (const int16_t flushed = FlushAll(); status == 0)
        status = flushed;
    // A cancelled walk is turned into the already-reported status, both in lastStatus and in the
    // answer.
    if (status == kOperationUndone) {
        lastStatus = kStatusAlreadyReported;
        return kStatusAlreadyReported;
    }
    if (status != 0)
        lastStatus = status;
    return status;
}

// Splits the rows into a top band and a bottom band, each as high as the margin, and the rows
// between them. Rows 0 to 100 with a margin of 2 give 0-2, 2-98 and 98-100; with only 4 rows the
// middle band is 2-2 and is skipped.
int16_t KernelFilterOperation::WalkBands()
{
    const int margin = kernelSize / 2;
    const int top = workRect.top, bottom = workRect.bottom;
    const int bands[4] = {top, std::min(top + margin, bottom), std::max(bottom - margin, top + margin), bottom};
    int16_t status = 0;
    for (int band = 0; band < 3 && status == 0; ++band)
        if (bands[band] < bands[band + 1])
            status = WalkTiles(bands[band], bands[band + 1]);
    return status;
}

// Handles a band in groups of up to 32 rows, each cut into tiles up to 64 wide. The first status
// other than 0 ends the walk, and tiles already held stay in pending_ for the caller's flush.
int16_t KernelFilterOperation::WalkTiles(int bandTop, int bandBottom)
{
    const int margin = kernelSize / 2;
    for (int top = bandTop; top < bandBottom; top += kTileRows) {
        const int bottom = std::min(top + kTileRows, bandBottom);
        for (int left = workRect.left; left < workRect.right; left += kTileColumns) {
            // Asked before each tile, so a cancel never leaves a tile half done.
            if (IsCancelled())
                return kOperationUndone;
            const ShortRect tile(S16(left), S16(top), S16(std::min<int>(left + kTileColumns, workRect.right)),
                                 S16(bottom));
            destRegion.rect = tile;
            // The source tile grows by the margin on every side: columns 64 to 128 with a margin
            // of 2 and no offset read 62 to 130.
            sourceRegion.rect = ShortRect(S16(tile.left + sourceDx_ - margin), S16(tile.top + sourceDy_ - margin),
                                          S16(tile.right + sourceDx_ + margin), S16(tile.bottom + sourceDy_ + margin));
            if (const int16_t status = ReadRegions(); status != 0)
                return status;
            if (const int16_t status = ApplyToTile(destPixels, tile, sourcePixels); status != 0)
                return status;
            // The result stays in destPixels only; it is neither written nor held, though its rows
            // still count as progress.
            if (flags & kOperationNoWriteBack)
                continue;
            if (!inPlace_) {
                if (const int16_t status = WriteRegion(); status != 0)
                    return status;
                continue;
            }
            // The source is the destination's own image: the tiles beside
            // and below read the samples under this one, so it is held.
            if (pending_ == nullptr)
                pending_ = new std::vector<PendingTile>;
            PendingTile held;
            held.rect = tile;
            held.channelMask = destRegion.channelMask;
            destBuffer->requestedPlanes = destRegion.channelMask;
            // A copy is needed because the next tile is computed into the same destPixels.
            held.bytes.assign(destPixels, destPixels + static_cast<size_t>(RectWidth(tile)) * RectHeight(tile) *
                                                           RegionBytesPerPixel(destBuffer));
            pending_->push_back(std::move(held));
        }
        if (inPlace_) {
            // The next reads of this channel start `margin` rows above the
            // row after this group, in the source's rows.
            if (const int16_t status = FlushPending(destRegion.channelMask, bottom - margin + sourceDy_);
                status != 0)
                return status;
        }
        progressDone += bottom - top;
        StepProgress();
    }
    return 0;
}

// Writes the held tiles of one channel mask that end at or above readTop and keeps the others in
// their order. Other masks wait, since their own reads may not have come this far. It overwrites
// destPixels, so a tile just computed there must already be written or held.
int16_t KernelFilterOperation::FlushPending(uint8_t channelMask, int readTop)
{
    if (pending_ == nullptr)
        return 0;
    // WriteRegion takes its rectangle and mask from destRegion, so the walk's own values are saved
    // here and put back at the end.
    const ShortRect tileNow = destRegion.rect;
    const uint8_t maskNow = destRegion.channelMask;
    int16_t status = 0;
    // Kept tiles are moved down over the written ones in a single pass, and the tail is erased
    // afterwards. After a failed write nothing more is due, so the remaining tiles are all kept.
    auto keep = pending_->begin();
    for (auto it = pending_->begin(); it != pending_->end(); ++it) {
        const bool due = status == 0 && it->channelMask == channelMask && it->rect.bottom <= readTop;
        if (!due) {
            if (keep != it)
                *keep = std::move(*it);
            ++keep;
            continue;
        }
        std::memcpy(destPixels, it->bytes.data(), it->bytes.size());
        destRegion.rect = it->rect;
        destRegion.channelMask = it->channelMask;
        status = WriteRegion();
    }
    pending_->erase(keep, pending_->end());
    destRegion.rect = tileNow;
    destRegion.channelMask = maskNow;
    return status;
}

// With INT_MAX as the limit, every tile sharing the first one's mask is due, so each round removes
// at least that tile and the loop ends. A failed write stops it and leaves the rest for Finish to
// free.
int16_t KernelFilterOperation::FlushAll()
{
    int16_t status = 0;
    while (status == 0 && pending_ != nullptr && !pending_->empty())
        status = FlushPending(pending_->front().channelMask, INT_MAX);
    return status;
}
