/*
 * Smooths moire patterns in a rectangle of an image, tile by tile and one channel at a time.
 * RemoveMoire copies the base plane's descriptor, saves an undo version, smooths from that copy
 * into the current plane and then journals the change. For each tile the run reads the source with
 * a margin, lets the passes work on three byte buffers (pixels, result, flags) and writes back
 * just the interior. The flags carry each pass's decisions to the next, so they start cleared for
 * each channel. Failed or cancelled smoothing reaches the command as -1, which rolls back if a
 * version was saved.
 */
#include "operations/filters/MoireRemoval.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/JournalOperationRecord.h"
#include "model/UndoStore.h"
#include "services/Geometry.h"
#include "services/ProgressWindow.h"

namespace {

// Pass k marks bit 0x80 >> k, so pass 7 takes 0x01, the last bit of a flag byte; an eighth pass
// would have no bit of its own.
constexpr int kMoirePadLimit = 7; // margins never exceed this
constexpr int16_t kNoTableMemory = -15;
constexpr int16_t kNoWorkMemory = -20;
constexpr int16_t kNoRegionBuffer = -11;
// Serves both as the layout of the undo version and as the channel code of the journal record, so
// a change here alters both.
constexpr uint8_t kUndoLayoutWithMask = 135;

// Shared by all runs; null means no calls.
MoireTileObserver g_tileObserver = nullptr;

// The limit a table holds: its entries are 1 exactly for |d| <= limit.
int TableLimit(const uint8_t* t)
{
    // Stays -1 when even entry 0 is 0, which the passes take as "nothing may be smoothed".
    int limit = -1;
    while (limit < 127 && t[limit + 1] != 0)
        ++limit;
    return limit;
}

// 0xFF when |a - b|, as a signed byte difference, is at most the limit;
// 0 otherwise. Branch-free, so the row loops vectorise.
inline uint8_t Near(uint8_t a, uint8_t b, uint8_t limit)
{
    // Both differences wrap modulo 256 and the smaller is the distance: 10 and 13 give 253 and 3,
    // so 3. Values at opposite ends wrap too: 250 and 5 give 245 and 11, so 11, the same answer
    // the signed tables give.
    const uint8_t d = static_cast<uint8_t>(a - b);
    const uint8_t e = static_cast<uint8_t>(b - a);
    const uint8_t magnitude = d < e ? d : e; // 128 for -128
    return static_cast<uint8_t>(-(magnitude <= limit ? 1 : 0));
}

// Two cycles of: average each 2 x 2 block into the pixel at its top-left,
// then keep the average only where the averages around the pixel are flat.
// A negative limit keeps nothing.
void MoireFirstPass(uint8_t* __restrict d, uint8_t* __restrict o, uint8_t* __restrict f, int w, int h, int limit)
{
    const size_t n = static_cast<size_t>(w) * h;
    if (limit < 0) {
        // The result is expected in O on every path, so the untouched pixels are copied there; the
        // flags stay clear.
        std::memcpy(o, d, n);
        return;
    }
    const auto lim = static_cast<uint8_t>(limit);
    // The second cycle averages what the first one left in D. Flags are only added, so a pixel
    // smoothed in either cycle counts as changed by pass 1.
    for (int cycle = 0; cycle < 2; ++cycle) {
        // O: the averages, the border keeping the tile's own values.
        std::memcpy(o, d, n);
        // The outermost ring is left out because the block and the neighbour tests reach one pixel
        // further. Averages go to O while D stays unchanged, so no average feeds into another.
        for (int y = 1; y < h - 1; ++y) {
            const uint8_t* __restrict row = d + static_cast<size_t>(y) * w;
            const uint8_t* __restrict below = row + w;
            uint8_t* __restrict out = o + static_cast<size_t>(y) * w;
            for (int x = 1; x < w - 1; ++x)
                out[x] = static_cast<uint8_t>((row[x] + row[x + 1] + below[x] + below[x + 1] + 2) >> 2);
        }
        // D: the average where the averages around are flat, else as it was.
        for (int y = 1; y < h - 1; ++y) {
            const size_t base = static_cast<size_t>(y) * w;
            const uint8_t* __restrict a = o + base;
            const uint8_t* __restrict up = a - w;
            const uint8_t* __restrict down = a + w;
            uint8_t* __restrict keep = d + base;
            uint8_t* __restrict flags = f + base;
            for (int x = 1; x < w - 1; ++x) {
                const uint8_t p = a[x];
                // The test compares averages with averages, not with the original pixels: a fine
                // alternating pattern averages out flat and is smoothed, while an edge still shows
                // in the averages and keeps its pixels.
                const uint8_t m = Near(p, a[x + 1], lim) & Near(p, a[x - 1], lim) & Near(p, down[x], lim) &
                                  Near(p, up[x], lim);
                keep[x] = static_cast<uint8_t>((p & m) | (keep[x] & ~m));
                // 0xC0 is kMoireChanged together with 0x40, the bit of pass 1 that pass 2 looks
                // for.
                flags[x] = static_cast<uint8_t>(flags[x] | (m & 0xC0));
            }
        }
    }
    std::memcpy(o, d, n);
}

} // namespace

void BuildMoireTables(int amount, int passes, uint8_t* tables)
{
    for (int k = 1; k <= passes; ++k) {
        // Each pass is one step stricter: amount 3 gives limits 3, 2 and 1, so a difference of -3
        // (entry 253) passes in the first table only. A negative limit leaves the table all 0.
        const int limit = amount - k + 1;
        uint8_t* table = tables + static_cast<size_t>(k - 1) * 256;
        for (int e = 0; e < 256; ++e) {
            const int d = e < 128 ? e : e - 256;
            table[e] = (d < 0 ? -d : d) <= limit ? 1 : 0;
        }
    }
}

void MoireSmoothPasses(uint8_t* d, uint8_t* o, uint8_t* f, int w, int h, int passes, const uint8_t* tables)
{
    // Runs whatever the pass count, so at least one table must be present.
    MoireFirstPass(d, o, f, w, h, TableLimit(tables));
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<uint8_t> decisions(passes > 1 ? static_cast<size_t>(w) : 0);
    for (int k = 2; k <= passes; ++k) {
        const int limit = TableLimit(tables + static_cast<size_t>(k - 1) * 256);
        if (limit < 0)
            break; // nothing can pass this or a later limit
        // D becomes a snapshot of the pass before, since O is rewritten row by row; reading
        // neighbours from O would mix in values this pass has already smoothed.
        std::memcpy(d, o, n);
        const auto lim = static_cast<uint8_t>(limit);
        // Pass 2 needs 0x40 and marks 0x20 with 0x80; pass 3 needs 0x20 and marks 0x10 with 0x80.
        // The needed bit is never among those set, so the row above, already marked by this pass,
        // still answers for the pass before.
        const uint8_t need = static_cast<uint8_t>(0x80 >> (k - 1));
        const uint8_t mark = static_cast<uint8_t>((0x80 >> k) | kMoireChanged);
        // Pass k stays k pixels away from the buffer's edge, so its neighbours lie within the area
        // the previous pass could flag.
        for (int y = k; y <= h - k - 1; ++y) {
            const size_t base = static_cast<size_t>(y) * w;
            const uint8_t* __restrict row = d + base;
            const uint8_t* __restrict up = row - w;
            const uint8_t* __restrict down = row + w;
            const uint8_t* __restrict fr = f + base;
            const uint8_t* __restrict fu = fr - w;
            const uint8_t* __restrict fd = fr + w;
            uint8_t* __restrict out = o + base;
            // The row's decisions first: the flags read here (the bit of
            // the pass before) and the bits this pass sets share bytes.
            uint8_t* __restrict chosen = decisions.data();
            for (int x = k; x <= w - k - 1; ++x) {
                const uint8_t p = row[x], a = row[x + 1], b = row[x - 1], c = down[x], e = up[x];
                // The needed bit survives only if the pixel and its four neighbours were all
                // smoothed by the pass before; one unflagged neighbour stops it.
                const uint8_t all = static_cast<uint8_t>(fr[x] & fr[x + 1] & fr[x - 1] & fd[x] & fu[x] & need);
                const uint8_t flagged = static_cast<uint8_t>(-(all == need ? 1 : 0));
                const uint8_t m = flagged & Near(p, a, lim) & Near(p, b, lim) & Near(p, c, lim) & Near(p, e, lim);
                // The mean of the four neighbours without the pixel itself, rounded: 10, 12, 11
                // and 12 sum to 45, and (45 + 2) >> 2 is 11.
                const uint8_t mean = static_cast<uint8_t>((a + b + c + e + 2) >> 2);
                out[x] = static_cast<uint8_t>((mean & m) | (out[x] & ~m));
                chosen[x] = m;
            }
            uint8_t* flags = f + base;
            for (int x = k; x <= w - k - 1; ++x)
                flags[x] = static_cast<uint8_t>(flags[x] | (chosen[x] & mark));
        }
    }
}

int16_t RunMoireSmoothing(int16_t source, int16_t destination, int channels, const ShortRect* rect, int passLimit,
                          int amount)
{
    // Limiting the passes to the amount keeps the last limit at 1 or more: amount 3 with five
    // passes allowed runs three. An amount of 0 or less succeeds without touching a pixel.
    const int n = std::min({passLimit, kMoirePadLimit, amount});
    if (n <= 0)
        return 0;
    const TmmImageRecord* record = TmmGetImageRecord(static_cast<int16_t>(source & ~7));
    if (record == nullptr)
        return kNoRegionBuffer;
    const int width = record->columns, height = record->rows;
    ShortRect area = rect != nullptr ? *rect : ShortRect(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    // Clipped to the source image. An empty result returns early, which also keeps the progress
    // total above 0 for the division below.
    const int left = std::max<int>(area.left, 0), top = std::max<int>(area.top, 0);
    const int right = std::min<int>(area.right, width), bottom = std::min<int>(area.bottom, height);
    if (right <= left || bottom <= top)
        return 0;

    std::unique_ptr<uint8_t[]> tables(new (std::nothrow) uint8_t[static_cast<size_t>(n) * 256]);
    if (!tables)
        return kNoTableMemory;
    // Five passes give a margin of 8 and a side of 96 + 16 = 112, so each work area takes 12544
    // bytes.
    const int margin = n + kMoireMarginBeyondPasses;
    const size_t side = static_cast<size_t>(kMoireTileSide + 2 * margin);
    const size_t workBytes = side * side;
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[2 * workBytes]);
    if (!work)
        return kNoWorkMemory;
    uint8_t* o = work.get();
    uint8_t* f = o + workBytes;
    ScopedTmmRegionBuffer region(static_cast<int16_t>(source & ~7), static_cast<uint32_t>(workBytes),
                                 kRegionStoredLayout);
    if (!region)
        return kNoRegionBuffer;
    // The smoothed interiors go back through the destination's selection
    // mask, as every change of a selection does: pixels outside an oval or
    // freehand selection keep their values, partly selected ones are partly
    // smoothed.
    ScopedTmmRegionBuffer result(static_cast<int16_t>(destination & ~7),
                                 static_cast<uint32_t>(kMoireTileSide * kMoireTileSide),
                                 static_cast<uint8_t>(kRegionStoredLayout | kRegionMaskBlend));
    if (!result)
        return kNoRegionBuffer;
    BuildMoireTables(amount, n, tables.get());

    const int64_t total = int64_t{right - left} * (bottom - top);
    int64_t done = 0;
    int16_t status = 0;
    for (int ty = top; ty < bottom; ty += kMoireTileSide) {
        const int th = std::min(kMoireTileSide, bottom - ty);
        for (int tx = left; tx < right; tx += kMoireTileSide) {
            const int tw = std::min(kMoireTileSide, right - tx);
            // Cancelling leaves the tiles already written in the destination; undoing them is up
            // to the caller.
            status = UpdateProgress(kProgressUpdateCancellable, static_cast<int16_t>(done * 100 / total));
            if (status != 0)
                return status;
            // Margins stop at the image's edge, not at the rectangle's, so pixels outside the
            // selection still influence those inside. In an image 200 wide with margin 8, the tile
            // at 192 is 8 wide with 8 columns on its left and none on its right.
            const int pl = std::min(margin, tx), pt = std::min(margin, ty);
            const int pr = std::min(margin, width - tx - tw), pb = std::min(margin, height - ty - th);
            const int w = tw + pl + pr, h = th + pt + pb;
            for (int c = 0; c < channels; ++c) {
                std::memset(f, 0, static_cast<size_t>(w) * h);
                TmmRegionBuffer* buffer = region.get();
                buffer->requestedPlanes = static_cast<uint8_t>(1u << c);
                SetTmmRegionRect(buffer, tx - pl, ty - pt, tx + tw + pr, ty + th + pb);
                status = ReadTmmRegion(buffer);
                if (status < 0)
                    return status;
                // The passes overwrite the region's own data, so it must be read afresh for each
                // channel and tile.
                uint8_t* d = buffer->data;
                MoireSmoothPasses(d, o, f, w, h, n, tables.get());
                // The interior rows packed together.
                TmmRegionBuffer* out = result.get();
                out->requestedPlanes = static_cast<uint8_t>(1u << c);
                SetTmmRegionRect(out, tx, ty, tx + tw, ty + th);
                for (int y = 0; y < th; ++y)
                    std::memcpy(out->data + static_cast<size_t>(y) * tw, o + static_cast<size_t>(y + pt) * w + pl,
                                static_cast<size_t>(tw));
                status = WriteTmmRegion(out);
                if (status < 0)
                    return status;
                // Only a negative status is a failure; any other is reset, because SmoothMoireArea
                // takes every nonzero return as one.
                status = 0;
            }
            if (g_tileObserver != nullptr)
                g_tileObserver(ShortRect(static_cast<int16_t>(tx), static_cast<int16_t>(ty),
                                         static_cast<int16_t>(tx + tw), static_cast<int16_t>(ty + th)));
            done += int64_t{tw} * th;
        }
    }
    return status;
}

int16_t SmoothMoireArea(const ImagePlaneDescriptor& source, const ImagePlaneDescriptor& destination, int amount,
                        const ShortRect* rect)
{
    const TmmImageRecord* record = TmmGetImageRecord(static_cast<int16_t>(destination.tmmImage & ~7));
    if (record == nullptr)
        return -1;
    // The run visits planes 0 up to this count less one, so three channel bits mean planes 0, 1
    // and 2.
    const int channels = std::popcount(static_cast<unsigned>(record->planeBits & kTmmChannelBits));
    return RunMoireSmoothing(source.tmmImage, destination.tmmImage, channels, rect, kMoireMaxPasses, amount) == 0
               ? 0
               : -1;
}

int16_t RecordRegionOperation(ImageDescriptorRecord* image, uint16_t channelCode, int16_t regionType,
                              const int16_t* values, const ShortRect& rect)
{
    auto* journal = image != nullptr ? static_cast<JournalOperationRecord*>(image->journal) : nullptr;
    if (journal == nullptr || !journal->IsRecording())
        return 0;
    int valueCount = 0;
    uint16_t operation = 0;
    switch (regionType) {
    case 17: valueCount = 1; operation = 1; break;
    case 18: valueCount = 2; operation = 2; break;
    case kRegionOperationMoire: valueCount = 1; operation = kCleanupMoireOperation; break;
    default: return 0;
    }
    ShortRect units = rect;
    journal->RectToJournalUnits(&units);
    // Room for the largest record, two values and four coordinates, which fills the 12 payload
    // bytes; a moire record uses 10.
    int16_t words[6] = {};
    for (int i = 0; i < valueCount; ++i)
        words[i] = values[i];
    words[valueCount] = units.left;
    words[valueCount + 1] = units.top;
    words[valueCount + 2] = units.right;
    words[valueCount + 3] = units.bottom;
    uint8_t payload[12] = {};
    const int size = (valueCount + 4) * 2;
    for (int i = 0; i < valueCount + 4; ++i) {
        // Low byte first, whatever the machine's byte order: 300 is stored as 0x2C, 0x01.
        payload[2 * i] = static_cast<uint8_t>(words[i] & 0xFF);
        payload[2 * i + 1] = static_cast<uint8_t>((words[i] >> 8) & 0xFF);
    }
    return journal->AddOperation(channelCode, kJournalCleanup, operation, static_cast<uint16_t>(size), payload);
}

int16_t JournalMoireRemoval(ImageDescriptorRecord* image, int amount, const ShortRect& rect)
{
    const int16_t value = static_cast<int16_t>(amount);
    return RecordRegionOperation(image, kUndoLayoutWithMask, kRegionOperationMoire, &value, rect);
}

int16_t RemoveMoire(ImageDescriptorRecord* image, int amount, const ShortRect* rect)
{
    if (image == nullptr)
        return -1;
    // The copy keeps naming the version before the change: every tile reads
    // unsmoothed pixels, even where a neighbouring tile is already written.
    const ImagePlaneDescriptor before = image->planes[0];
    // Must follow the descriptor copy above. A negative result stops before any pixel changes; 0
    // means there is a version to roll back to.
    const int16_t saved = SaveUndoRegion(image, kMoireCommand, kUndoLayoutWithMask, 1);
    if (saved < 0)
        return -1;
    const ShortRect area = rect != nullptr ? *rect : image->planes[0].selection;
    if (SmoothMoireArea(before, image->planes[0], amount, &area) != 0) {
        // Back to the version saved above, and the half-smoothed one is
        // dropped so that Redo cannot bring it back. Without a saved
        // version there is nothing to go back to: the user's last change
        // stays where it is.
        if (saved == 0)
            RollBackToSavedVersion(image);
        return -1;
    }
    JournalMoireRemoval(image, amount, area);
    return 0;
}

void SetMoireTileObserver(MoireTileObserver observer) { g_tileObserver = observer; }
