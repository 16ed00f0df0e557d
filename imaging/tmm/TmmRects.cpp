// Reading, writing and filling rectangles of the current image plane by
// plane or by whole pixels, and the linear data attached to an image. Every
// copy runs row by row over the page memory of one tile at a time.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/tmm/TmmManager.h"
#include "imaging/tmm/TmmMemory.h"
#include "imaging/tmm/TmmTileWalk.h"

// True only when the last plane read or fill query found no page under its rectangle and one fill
// byte throughout. TmmGetPlaneRect8 and TmmPlaneRectFillByte set it, and ReadInterleavedRect
// clears it. A page whose bytes happen to be equal still counts as not uniform, since nobody
// compares its contents.
bool g_tmmUniformFill = false;
// Means something only while g_tmmUniformFill is true; after a mixed read it still holds the fill
// byte met first, or 0.
uint8_t g_tmmUniformByte = 0;

bool TmmLastReadWasUniform() { return g_tmmUniformFill; }
uint8_t TmmLastUniformFillByte() { return g_tmmUniformByte; }

// Source and destination must not overlap. The vector path takes 16 to 2048 bytes: below 16 the
// overlapping tail would start before the buffers, and longer runs are left to memcpy. Loads and
// stores are the unaligned kind because a row piece can start at any column.
void CopyTileRowBytes(uint8_t* destination, const uint8_t* source, size_t count)
{
#if defined(__SSE2__)
    // The rows of a rectangle in a tile are short (a brush dab's are a few
    // hundred bytes) and many: copied inline, sixteen bytes at a time, the
    // last sixteen overlapping what came before, rather than a call a row.
    if (count >= 16 && count <= 2048) {
        // For 100 bytes, one round of 64 leaves i at 64, two rounds of 16 bring it to 96, and the
        // tail copies bytes 84 to 99. Bytes 84 to 95 are written twice with the same values, which
        // does no harm.
        size_t i = 0;
        for (; i + 64 <= count; i += 64) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 16));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 32));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + 48));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i + 16), b);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i + 32), c);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i + 48), d);
        }
        for (; i + 16 <= count; i += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i)));
        if (i < count)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + count - 16),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + count - 16)));
        return;
    }
#endif
    std::memcpy(destination, source, count);
}

// Copies `count` single bytes, each side moving by its own step, so one channel can go between a
// page (step = bytes per pixel) and a caller's buffer (step chosen by the caller). Bytes between
// the steps are not touched.
void StridedCopy(uint8_t* destination, const uint8_t* source, size_t count, size_t destinationStep,
                 size_t sourceStep)
{
    // Both sides contiguous means the samples form a plain row, which the block copy handles.
    if (destinationStep == 1 && sourceStep == 1) {
        CopyTileRowBytes(destination, source, count);
        return;
    }
    // Here i only counts; the pointers themselves move on, so the tail loop continues from where
    // they stand. With count 19, two rounds of eight are done and three samples remain.
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        destination[0] = source[0];
        destination[destinationStep] = source[sourceStep];
        destination[2 * destinationStep] = source[2 * sourceStep];
        destination[3 * destinationStep] = source[3 * sourceStep];
        destination[4 * destinationStep] = source[4 * sourceStep];
        destination[5 * destinationStep] = source[5 * sourceStep];
        destination[6 * destinationStep] = source[6 * sourceStep];
        destination[7 * destinationStep] = source[7 * sourceStep];
        destination += 8 * destinationStep;
        source += 8 * sourceStep;
    }
    for (; i < count; ++i) {
        *destination = *source;
        destination += destinationStep;
        source += sourceStep;
    }
}

// Writes one byte in every `step`, leaving the others as they were, so one channel of interleaved
// pixels can be filled without touching its neighbours.
void StridedFill(uint8_t* destination, uint8_t value, size_t count, size_t step)
{
    if (step == 1) {
        std::memset(destination, value, count);
        return;
    }
    for (size_t i = 0; i < count; ++i)
        destination[i * step] = value;
}

// The record is looked up anew at each call. Making a page can move records, so a pointer obtained
// before TmmMakeTileWritable must not be used after it; fetch it here again.
TmmImageRecord* TmmCurrentRecord() { return TmmRecordOfHandle(g_tmm.current); }

// Resolves the current handle to a record and a byte position within its pixels. `plane` is
// written only on success, so callers test the status before reading it.
int16_t TmmCurrentPlane(TmmPlane* plane)
{
    TmmImageRecord* record = TmmCurrentRecord();
    if (!record)
        return kTmmInvalidHandle;
    // The low three bits of the handle select the plane. Values 0 to 3 are taken as the channel
    // byte, while 4 to 7 read channel 0 of their record. Low bits of 2 give channel 2 in a
    // three-byte pixel but are refused on a one-byte one.
    const int index = g_tmm.current & 7;
    const int bytes = record->BytesPerPixel();
    const int channel = index < 4 ? index : 0;
    if (channel >= bytes)
        return kTmmInvalidHandle;
    plane->record = record;
    plane->bytesPerPixel = bytes;
    plane->channel = channel;
    return kTmmOk;
}

namespace {

// The part of tile `index` outside the image, in a page that was not filled.
void FillTileOutsideImage(const TmmImageRecord* record, int index, uint8_t* page, uint8_t fill)
{
    if (index >= record->TileCount())
        return; // attached pages are written whole
    // A page made without clearing holds leftover bytes. The caller overwrites the pixels inside
    // the image, so the rest must get a definite value here.
    const int n = record->BytesPerPixel();
    const size_t tileRow = static_cast<size_t>(record->tileWidth) * n;
    // With 3 tiles per row of 256 by 256 pixels, tile 5 starts at row 256 and column 512. In an
    // image 600 columns wide, 88 of its columns lie inside and the remaining 168 are filled.
    const int top = index / record->tilesPerRow * record->tileHeight;
    const int left = index % record->tilesPerRow * record->tileWidth;
    const int rowsIn = record->rows - top < record->tileHeight ? record->rows - top : record->tileHeight;
    const int columnsIn = record->columns - left < record->tileWidth ? record->columns - left : record->tileWidth;
    // Only rows inside the image need their right end filled, since the rows below are covered
    // whole by the last memset.
    if (columnsIn < record->tileWidth) {
        for (int r = 0; r < rowsIn; ++r)
            std::memset(page + r * tileRow + static_cast<size_t>(columnsIn) * n, fill,
                        static_cast<size_t>(record->tileWidth - columnsIn) * n);
    }
    // Runs to the end of the page and not just of the tile, so bytes past the last tile row are
    // set as well.
    std::memset(page + rowsIn * tileRow, fill, kTmmPageSize - rowsIn * tileRow);
}

} // namespace

// Gives tile `index` of the current image a page of its own, loaded in access slot 0 and marked
// dirty, and returns the page number or a negative status. With `writtenWhole` the caller promises
// to overwrite each pixel of the tile that lies inside the image; a false promise would leave
// stray bytes there.
int16_t TmmMakeTileWritable(int index, bool writtenWhole)
{
    int16_t entry = TmmCurrentRecord()->Entries()[index];
    // An entry of 0 or below is no page but a coded fill byte. A positive one with a share count
    // other than 1 is also used elsewhere, so writing into it would change the other user's
    // pixels; both cases need a new page.
    if (entry <= 0 || g_tmm.pages[static_cast<size_t>(entry)].shareCount != 1) {
        // Skipping the initial contents is limited to depth 8, where FillTileOutsideImage can work
        // out the part left over in whole bytes.
        const bool uncleared = writtenWhole && TmmCurrentRecord()->depth == 8;
        int16_t made = NewPage(entry, uncleared);
        if (made < 0)
            return made;
        // Making a page may purge images and move records.
        TmmCurrentRecord()->Entries()[index] = made;
        // The border takes over the old fill byte if the tile had no page, and 0 if it was shared.
        // This relies on the new page being addressable through slot 0 at this point.
        if (uncleared)
            FillTileOutsideImage(TmmCurrentRecord(), index, g_tmm.slots[0].address,
                                 entry <= 0 ? TmmFillByteOf(entry) : 0);
        entry = made;
    }
    // Callers write through g_tmm.slots[0].address right after this returns, so the page must be
    // in slot 0 even when it already existed.
    int16_t status = LoadPage(entry, 0);
    if (status < 0)
        return status;
    // Marked before the caller has written anything, so callers need not do it themselves.
    g_tmm.pages[static_cast<size_t>(entry)].flags |= kTmmPageDirty;
    return entry;
}

// Takes a real page number, so callers deal with entries of 0 or below first. The address belongs
// to slot 0 and is good only until that slot is loaded again or unlocked.
uint8_t* TmmLoadForReading(int16_t page, int16_t* status)
{
    *status = LoadPage(page, 0);
    return *status < 0 ? nullptr : g_tmm.slots[0].address;
}

namespace {

int16_t CheckRect(const TmmImageRecord* record, int row, int column, int rows, int columns)
{
    // Empty rectangles pass, even on the far edge: in an image of 100 rows, row 100 with 0 rows is
    // accepted, while row 100 with 1 row is not.
    if (row < 0 || column < 0 || rows < 0 || columns < 0 || row + rows > record->rows ||
        column + columns > record->columns)
        return kTmmOutOfBounds;
    return kTmmOk;
}

// Runs `piece` for the part of the rectangle in each tile, then unlocks the access slots whether
// or not the walk succeeded. Page addresses taken from the slots inside `piece` are therefore dead
// once this returns.
template <typename PieceFn>
int16_t Walk(const TmmImageRecord* record, int row, int column, int rows, int columns, PieceFn piece)
{
    int16_t status = TmmWalkTiles(record->tileHeight, record->tileWidth, record->tilesPerRow, row, column, rows,
                                  columns, piece);
    UnlockAccessSlots();
    return status;
}

// True when the piece takes in everything of its tile that lies inside the image, so nothing
// stored there has to survive. With 256-row tiles and 600 image rows, the last tile starts at row
// 512, and a piece of 88 rows from its top qualifies because 512 + 88 = 600.
bool CoversTilePart(const TmmImageRecord* record, const TmmPiece& p)
{
    return p.rowInTile == 0 && p.columnInTile == 0 &&
           (p.rows == record->tileHeight || p.tileTop + p.rows == record->rows) &&
           (p.columns == record->tileWidth || p.tileLeft + p.columns == record->columns);
}

// Copies `count` pixels of n bytes from a tile row; with the mask slot the
// destination pixel has one more byte in front, which is skipped.
inline void CopyPixelsWithMaskSlot(uint8_t* destination, const uint8_t* source, int count, int n, bool maskSlot)
{
    if (!maskSlot) {
        CopyTileRowBytes(destination, source, static_cast<size_t>(count) * n);
        return;
    }
    // For n = 3 each output pixel is 4 bytes wide: pixel 2 lands in bytes 9 to 11 and byte 8 is
    // left for its mask. The skipped byte keeps its value until TmmGetPixelRect8 reads the mask
    // plane into it.
    const int out = n + 1;
    switch (n) {
    case 1:
        for (int i = 0; i < count; ++i)
            destination[i * out + 1] = source[i];
        break;
    case 2:
        for (int i = 0; i < count; ++i) {
            destination[i * out + 1] = source[i * 2];
            destination[i * out + 2] = source[i * 2 + 1];
        }
        break;
    case 3:
        for (int i = 0; i < count; ++i) {
            destination[i * out + 1] = source[i * 3];
            destination[i * out + 2] = source[i * 3 + 1];
            destination[i * out + 3] = source[i * 3 + 2];
        }
        break;
    // Handles four-byte pixels: the 4 here is fixed, so a BytesPerPixel above 4 would need a case
    // of its own.
    default:
        for (int i = 0; i < count; ++i)
            std::memcpy(destination + i * out + 1, source + i * 4, 4);
        break;
    }
}

// The counterpart of CopyPixelsWithMaskSlot for tiles without a page: each channel byte gets the
// same value and the leading mask byte, if there is one, stays untouched.
inline void FillPixelsWithMaskSlot(uint8_t* destination, uint8_t value, int count, int n, bool maskSlot)
{
    if (!maskSlot) {
        std::memset(destination, value, static_cast<size_t>(count) * n);
        return;
    }
    for (int i = 0; i < count; ++i)
        std::memset(destination + i * (n + 1) + 1, value, static_cast<size_t>(n));
}

// The reverse of CopyPixelsWithMaskSlot: into a tile row from a buffer whose
// pixels may carry a leading mask byte.
inline void StorePixelsWithMaskSlot(uint8_t* destination, const uint8_t* source, int count, int n, bool maskSlot)
{
    if (!maskSlot) {
        CopyTileRowBytes(destination, source, static_cast<size_t>(count) * n);
        return;
    }
    // The mask byte in front of each source pixel is stepped over here; TmmPutPixelRect8 stores it
    // in a second pass on the mask plane.
    const int in = n + 1;
    switch (n) {
    case 1:
        for (int i = 0; i < count; ++i)
            destination[i] = source[i * in + 1];
        break;
    case 2:
        for (int i = 0; i < count; ++i) {
            destination[i * 2] = source[i * in + 1];
            destination[i * 2 + 1] = source[i * in + 2];
        }
        break;
    case 3:
        for (int i = 0; i < count; ++i) {
            destination[i * 3] = source[i * in + 1];
            destination[i * 3 + 1] = source[i * in + 2];
            destination[i * 3 + 2] = source[i * in + 3];
        }
        break;
    default:
        for (int i = 0; i < count; ++i)
            std::memcpy(destination + i * 4, source + i * in + 1, 4);
        break;
    }
}

// Expects a rectangle already checked against the record. Rows in `buffer` follow each other
// without padding, each `columns` pixels of n bytes, or n + 1 with the mask slot.
int16_t ReadInterleavedRect(uint8_t* buffer, int row, int column, int rows, int columns, bool maskSlot)
{
    // Whole-pixel reads do not track uniformity, so the flag is cleared lest it describe an
    // earlier plane read.
    g_tmmUniformFill = false;
    const TmmImageRecord* record = TmmCurrentRecord();
    const int n = record->BytesPerPixel();
    const int tileWidth = record->tileWidth;
    const size_t outPixel = static_cast<size_t>(n + (maskSlot ? 1 : 0));
    const size_t outRow = static_cast<size_t>(columns) * outPixel;
    return Walk(record, row, column, rows, columns, [&](const TmmPiece& p) -> int16_t {
        uint8_t* out = buffer + static_cast<size_t>(p.bufferRow) * outRow + p.bufferColumn * outPixel;
        // Fetched again for each piece rather than kept across the walk, because page work can
        // move the record.
        const int16_t entry = TmmCurrentRecord()->Entries()[p.entry];
        // A tile never given a page is read without loading anything: its fill byte stands for
        // each channel of each pixel.
        if (entry <= 0) {
            for (int r = 0; r < p.rows; ++r)
                FillPixelsWithMaskSlot(out + r * outRow, TmmFillByteOf(entry), p.columns, n, maskSlot);
            return kTmmOk;
        }
        int16_t status;
        const uint8_t* page = TmmLoadForReading(entry, &status);
        if (!page)
            return status;
        // Row 2, column 5 of a 256-wide tile with three-byte pixels starts at byte (2 * 256 + 5) *
        // 3 = 1551 of the page.
        const uint8_t* in = page + (static_cast<size_t>(p.rowInTile) * tileWidth + p.columnInTile) * n;
        const size_t tileRow = static_cast<size_t>(tileWidth) * n;
        for (int r = 0; r < p.rows; ++r)
            CopyPixelsWithMaskSlot(out + r * outRow, in + static_cast<size_t>(r) * tileRow, p.columns, n, maskSlot);
        return kTmmOk;
    });
}

// The mirror of ReadInterleavedRect, with the same packed buffer layout and the same need for a
// checked rectangle. A failure part way leaves the tiles already handled with their new pixels.
int16_t WriteInterleavedRect(const uint8_t* buffer, int row, int column, int rows, int columns, bool maskSlot)
{
    const TmmImageRecord* record = TmmCurrentRecord();
    // Pixel size and tile width are copied out before the walk, since the record may have moved by
    // the time a later piece needs them.
    const int n = record->BytesPerPixel();
    const int tileWidth = record->tileWidth;
    const size_t inPixel = static_cast<size_t>(n + (maskSlot ? 1 : 0));
    const size_t inRow = static_cast<size_t>(columns) * inPixel;
    return Walk(record, row, column, rows, columns, [&](const TmmPiece& p) -> int16_t {
        // A piece that replaces all the image pixels of its tile lets the page be made without
        // bringing over the old ones; other pieces need them kept.
        int16_t status = TmmMakeTileWritable(p.entry, CoversTilePart(TmmCurrentRecord(), p));
        if (status < 0)
            return status;
        uint8_t* out = g_tmm.slots[0].address + (static_cast<size_t>(p.rowInTile) * tileWidth + p.columnInTile) * n;
        const uint8_t* in = buffer + static_cast<size_t>(p.bufferRow) * inRow + p.bufferColumn * inPixel;
        for (int r = 0; r < p.rows; ++r)
            StorePixelsWithMaskSlot(out + static_cast<size_t>(r) * tileWidth * n, in + r * inRow, p.columns, n,
                                    maskSlot);
        return kTmmOk;
    });
}

// Which of the two pixel layouts a plane mask names: 0 plain, 1 mask first,
// -1 refused.
int PixelLayout(const TmmImageRecord* record, uint8_t planeMask)
{
    // An image without channel bits has no whole pixels to move. Otherwise the mask must name
    // exactly the channels the image has, with or without the mask plane; a subset of them is
    // refused.
    const uint8_t channels = record->planeBits & kTmmChannelBits;
    if (channels == 0)
        return -1;
    if (planeMask == channels)
        return 0;
    if (planeMask == (channels | kTmmMaskPlaneBit))
        return 1;
    return -1;
}

// Runs `call` on the mask plane of the current image, then makes the
// previously current handle current again.
template <typename Call>
int16_t OnMaskPlane(Call call)
{
    // Clearing the low three bits keeps the image and swaps only the plane: 42 becomes 40 plus
    // kTmmMaskPlaneIndex.
    const int16_t saved = g_tmm.current;
    int16_t status = TmmSelectImage(static_cast<int16_t>((saved & ~7) + kTmmMaskPlaneIndex));
    if (status < 0)
        return status;
    status = call();
    // The old handle is selected again even when `call` failed, and the status returned is that of
    // `call`.
    TmmSelectImage(saved);
    return status;
}

} // namespace

// Copies one channel of the current image into `buffer`, samples `step` bytes apart and rows
// `columns` * `step` apart. The bytes between samples are left alone, which is how
// TmmGetPixelRect8 drops mask bytes into pixels it has already read. It also records whether the
// rectangle was uniform.
int16_t TmmGetPlaneRect8(uint8_t* buffer, int row, int column, int rows, int columns, int step)
{
    TmmPlane plane{};
    int16_t status = TmmCurrentPlane(&plane);
    if (status < 0)
        return status;
    // A bounds failure is reported ahead of a bad step. A step below 1 has no meaning as a
    // distance and gets the same out-of-bounds status.
    if ((status = CheckRect(plane.record, row, column, rows, columns)) < 0 || step < 1)
        return status < 0 ? status : kTmmOutOfBounds;
    const int bpp = plane.bytesPerPixel;
    const int tileWidth = plane.record->tileWidth;
    const size_t outRow = static_cast<size_t>(columns) * step;
    int uniform = 0; // 0 no tile yet, 1 uniform so far, 2 not uniform
    uint8_t uniformByte = 0;
    status = Walk(plane.record, row, column, rows, columns, [&](const TmmPiece& p) -> int16_t {
        uint8_t* out = buffer + static_cast<size_t>(p.bufferRow) * outRow + static_cast<size_t>(p.bufferColumn) * step;
        const int16_t entry = TmmCurrentRecord()->Entries()[p.entry];
        if (entry <= 0) {
            const uint8_t fill = TmmFillByteOf(entry);
            // The first tile without a page sets the byte to match, and a later one with another
            // byte ends uniformity for good. Tiles filled with 255, 255 and 0 take the state from
            // 1 to 2 at the third.
            if (uniform == 0) {
                uniform = 1;
                uniformByte = fill;
            } else if (uniform == 1 && fill != uniformByte) {
                uniform = 2;
            }
            for (int r = 0; r < p.rows; ++r)
                StridedFill(out + r * outRow, fill, static_cast<size_t>(p.columns), static_cast<size_t>(step));
            return kTmmOk;
        }
        // A real page ends uniformity at once; scanning its bytes would cost more than the answer
        // is worth to a plain read.
        uniform = 2;
        int16_t loaded;
        const uint8_t* page = TmmLoadForReading(entry, &loaded);
        if (!page)
            return loaded;
        // Adding the channel puts the pointer on this plane's byte of the first pixel; steps of
        // bpp then stay on that channel.
        const uint8_t* in =
            page + (static_cast<size_t>(p.rowInTile) * tileWidth + p.columnInTile) * bpp + plane.channel;
        for (int r = 0; r < p.rows; ++r)
            StridedCopy(out + r * outRow, in + static_cast<size_t>(r) * tileWidth * bpp,
                        static_cast<size_t>(p.columns), static_cast<size_t>(step), static_cast<size_t>(bpp));
        return kTmmOk;
    });
    // An empty rectangle meets no tile, leaves the state at 0 and so is reported as not uniform.
    g_tmmUniformFill = uniform == 1;
    g_tmmUniformByte = uniformByte;
    return status;
}

// Answers from the tile entries alone whether the rectangle reads as one byte, and returns that
// byte or -1. No page is loaded, so it costs little to ask before reading. It is limited to depth
// 8 and to rectangles that are not empty.
int TmmPlaneRectFillByte(int row, int column, int rows, int columns)
{
    TmmPlane plane{};
    if (TmmCurrentPlane(&plane) < 0 || plane.record->depth != 8 ||
        CheckRect(plane.record, row, column, rows, columns) < 0 || rows == 0 || columns == 0)
        return -1;
    // The pointer can be held through the walk because nothing in it makes or loads a page. For
    // the same reason TmmWalkTiles is called directly: there are no access slots to unlock.
    const int16_t* entries = plane.record->Entries();
    int fill = -1;
    const int16_t status = TmmWalkTiles(plane.record->tileHeight, plane.record->tileWidth, plane.record->tilesPerRow,
                                        row, column, rows, columns, [&](const TmmPiece& p) -> int16_t {
                                            const int16_t entry = entries[p.entry];
                                            // The status serves just to stop the walk at the first
                                            // tile that has a page or another fill byte; callers
                                            // see -1. At the first tile `fill` is still -1, so
                                            // there is nothing to compare yet.
                                            if (entry > 0 || (fill >= 0 && TmmFillByteOf(entry) != fill))
                                                return kTmmLayoutNotSupported;
                                            fill = TmmFillByteOf(entry);
                                            return kTmmOk;
                                        });
    if (status < 0)
        return -1;
    // As a read of the rectangle would have told.
    g_tmmUniformFill = true;
    g_tmmUniformByte = static_cast<uint8_t>(fill);
    return fill;
}

// Stores one channel, taking samples `step` bytes apart from `buffer`, and leaves the other
// channels of each pixel as they are.
int16_t TmmPutPlaneRect8(const uint8_t* buffer, int row, int column, int rows, int columns, int step)
{
    TmmPlane plane{};
    int16_t status = TmmCurrentPlane(&plane);
    if (status < 0)
        return status;
    if ((status = CheckRect(plane.record, row, column, rows, columns)) < 0 || step < 1)
        return status < 0 ? status : kTmmOutOfBounds;
    const int bpp = plane.bytesPerPixel;
    const int tileWidth = plane.record->tileWidth;
    const size_t inRow = static_cast<size_t>(columns) * step;
    return Walk(plane.record, row, column, rows, columns, [&](const TmmPiece& p) -> int16_t {
        // Covering the tile is not enough when pixels have several bytes: the other channels in
        // the page must survive, so only one-byte pixels count as written whole.
        int16_t made = TmmMakeTileWritable(p.entry, bpp == 1 && CoversTilePart(TmmCurrentRecord(), p));
        if (made < 0)
            return made;
        uint8_t* out = g_tmm.slots[0].address +
                       (static_cast<size_t>(p.rowInTile) * tileWidth + p.columnInTile) * bpp + plane.channel;
        const uint8_t* in = buffer + static_cast<size_t>(p.bufferRow) * inRow + static_cast<size_t>(p.bufferColumn) * step;
        for (int r = 0; r < p.rows; ++r)
            StridedCopy(out + static_cast<size_t>(r) * tileWidth * bpp, in + r * inRow, static_cast<size_t>(p.columns),
                        static_cast<size_t>(bpp), static_cast<size_t>(step));
        return kTmmOk;
    });
}

// Sets one channel of the rectangle to `value`. Where possible a tile is turned back into a fill
// entry, which gives up its page instead of writing to it.
int16_t TmmFillPlaneRect(uint8_t value, int row, int column, int rows, int columns)
{
    TmmPlane plane{};
    int16_t status = TmmCurrentPlane(&plane);
    if (status < 0)
        return status;
    // Bilevel images go to their own routine before the bounds check here, as the byte arithmetic
    // below does not fit them.
    if (plane.record->depth == 1)
        return BilevelFillRect(value, row, column, rows, columns);
    if ((status = CheckRect(plane.record, row, column, rows, columns)) < 0)
        return status;
    const int bpp = plane.bytesPerPixel;
    const int tileWidth = plane.record->tileWidth;
    return Walk(plane.record, row, column, rows, columns, [&](const TmmPiece& p) -> int16_t {
        TmmImageRecord* record = TmmCurrentRecord();
        // A fill entry holds one byte for the whole tile, so with several channels it would
        // overwrite the others too; those tiles are filled in their page.
        if (bpp == 1 && CoversTilePart(record, p)) {
            // A whole tile of one value needs no page at all.
            ReleasePage(record->Entries()[p.entry]);
            // The old entry has to be released before this line, since the assignment drops its
            // page number. A later partial write finds an entry without a page and has
            // TmmMakeTileWritable make one from the fill.
            record->Entries()[p.entry] = TmmFillEntry(value);
            return kTmmOk;
        }
        int16_t made = TmmMakeTileWritable(p.entry);
        if (made < 0)
            return made;
        uint8_t* out = g_tmm.slots[0].address +
                       (static_cast<size_t>(p.rowInTile) * tileWidth + p.columnInTile) * bpp + plane.channel;
        for (int r = 0; r < p.rows; ++r)
            StridedFill(out + static_cast<size_t>(r) * tileWidth * bpp, value, static_cast<size_t>(p.columns),
                        static_cast<size_t>(bpp));
        return kTmmOk;
    });
}

// Reads whole pixels and, when the mask plane is asked for, puts its byte in front of each. That
// takes two passes over the same buffer: the channels first with a gap left, then the mask plane
// into the gaps.
int16_t TmmGetPixelRect8(uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask)
{
    TmmImageRecord* record = TmmCurrentRecord();
    if (!record)
        return kTmmInvalidHandle;
    const int layout = PixelLayout(record, planeMask);
    if (layout < 0)
        return kTmmInvalidHandle;
    int16_t status = CheckRect(record, row, column, rows, columns);
    if (status < 0)
        return status;
    // Read before the mask plane is selected, because it must be the pixel size of this image and
    // not of the mask plane.
    const int n = record->BytesPerPixel();
    status = ReadInterleavedRect(buffer, row, column, rows, columns, layout == 1);
    if (status < 0 || layout == 0)
        return status;
    // A step of n + 1 from the start of the buffer hits the gap of each pixel: for n = 3 the mask
    // goes to bytes 0, 4, 8 and so on. Row lengths agree too, as both passes count `columns` * (n
    // + 1) bytes.
    return OnMaskPlane([&] { return TmmGetPlaneRect8(buffer, row, column, rows, columns, n + 1); });
}

// Stores the channels first and the mask plane second, out of the same buffer. If the second pass
// fails, the channels have already been changed.
int16_t TmmPutPixelRect8(const uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask)
{
    TmmImageRecord* record = TmmCurrentRecord();
    if (!record)
        return kTmmInvalidHandle;
    const int layout = PixelLayout(record, planeMask);
    if (layout < 0)
        return kTmmInvalidHandle;
    int16_t status = CheckRect(record, row, column, rows, columns);
    if (status < 0)
        return status;
    const int n = record->BytesPerPixel();
    status = WriteInterleavedRect(buffer, row, column, rows, columns, layout == 1);
    if (status < 0 || layout == 0)
        return status;
    // The mask bytes sit at offset 0 of each n + 1 byte group, so the plane write starts at the
    // buffer itself and steps over the channel bytes.
    return OnMaskPlane([&] { return TmmPutPlaneRect8(buffer, row, column, rows, columns, n + 1); });
}

namespace {

// The current image, of 8-bit whole pixels, for a call that works a
// rectangle of it in place; null with the status when it cannot be.
TmmImageRecord* InPlaceRecord(int row, int column, int rows, int columns, bool callback, int16_t* status)
{
    TmmImageRecord* record = TmmCurrentRecord();
    // A missing callback is reported like an unusable image, so a caller cannot tell the two apart
    // by the status.
    if (!record || record->depth == 1 || (record->planeBits & kTmmChannelBits) == 0 || !callback) {
        *status = kTmmInvalidHandle;
        return nullptr;
    }
    *status = CheckRect(record, row, column, rows, columns);
    return *status < 0 ? nullptr : record;
}

} // namespace

// Hands the stored pixels to `merge` row by row for changing in place. A row that crosses a tile
// edge comes in several calls: with 256-wide tiles, columns 250 to 269 arrive as 6 pixels at
// buffer column 0 and 14 at buffer column 6.
int16_t TmmMergePixelRect(int row, int column, int rows, int columns, TmmRowMerge merge, void* user)
{
    int16_t status = kTmmOk;
    TmmImageRecord* record = InPlaceRecord(row, column, rows, columns, merge != nullptr, &status);
    if (!record)
        return status;
    const int n = record->BytesPerPixel();
    const size_t tileRow = static_cast<size_t>(record->tileWidth) * n;
    return Walk(record, row, column, rows, columns, [&](const TmmPiece& p) -> int16_t {
        // The stored pixels take part: never a page written whole.
        int16_t made = TmmMakeTileWritable(p.entry, false);
        if (made < 0)
            return made;
        // The pointer given to `merge` lies in the page in slot 0, so the callback must neither
        // keep it nor do page work that would load that slot again.
        uint8_t* at = g_tmm.slots[0].address + static_cast<size_t>(p.rowInTile) * tileRow +
                      static_cast<size_t>(p.columnInTile) * n;
        for (int r = 0; r < p.rows; ++r, at += tileRow)
            merge(at, p.bufferRow + r, p.bufferColumn, p.columns, user);
        return kTmmOk;
    });
}

namespace {

// The rows of a piece are short and a tile row apart, more than the
// processor guesses ahead: every line is asked for at once, so that the
// misses overlap rather than come one row at a time.
// `Locality` 3 asks into every cache level, 1 into the outer ones only.
template <int ForWriting, int Locality = 3>
void PrefetchRows(const uint8_t* first, size_t rowBytes, int rows, size_t bytes)
{
    // The extra request for the last byte covers rows that do not start on a cache line. A row of
    // 100 bytes beginning 60 bytes into a line touches three lines; steps of 64 reach the first
    // two and the last byte lies in the third.
    for (int r = 0; r < rows; ++r) {
        const uint8_t* line = first + static_cast<size_t>(r) * rowBytes;
        for (size_t k = 0; k < bytes; k += 64)
            __builtin_prefetch(line + k, ForWriting, Locality);
        __builtin_prefetch(line + bytes - 1, ForWriting, Locality);
    }
}

} // namespace

// A hint with no result: it changes no pixels, reports no failure, and accepts rectangles hanging
// over the image edge, which it clips. It takes its own handle, so the current image stays
// selected.
void TmmPrefetchPixelRect(int16_t image, int row, int column, int rows, int columns)
{
    const TmmImageRecord* record = TmmRecordOfHandle(image);
    if (!record || record->depth != 8 || (record->planeBits & kTmmChannelBits) == 0)
        return;
    // What hangs over the top or left is cut off the size as well: row -3 with 10 rows becomes row
    // 0 with 7.
    if (row < 0) {
        rows += row;
        row = 0;
    }
    if (column < 0) {
        columns += column;
        column = 0;
    }
    // A rectangle starting beyond the far edge gets a negative size here, which the next test
    // drops along with empty ones.
    rows = row + rows > record->rows ? record->rows - row : rows;
    columns = column + columns > record->columns ? record->columns - column : columns;
    if (rows <= 0 || columns <= 0)
        return;
    const int n = record->BytesPerPixel();
    const size_t tileRow = static_cast<size_t>(record->tileWidth) * n;
    // Nothing in this walk makes a page, so the entries stay where they are.
    const int16_t* entries = record->Entries();
    TmmWalkTiles(record->tileHeight, record->tileWidth, record->tilesPerRow, row, column, rows, columns,
                 [&](const TmmPiece& p) -> int16_t {
                     // Only a page in memory: a hint never brings a page in.
                     const int16_t entry = entries[p.entry];
                     // Returning kTmmOk for a tile that cannot be hinted lets the walk go on to
                     // the next one.
                     if (entry <= 0)
                         return kTmmOk;
                     void* memory = g_tmm.pages[static_cast<size_t>(entry)].memory;
                     if (!(g_tmm.pages[static_cast<size_t>(entry)].flags & kTmmPageResident) || memory == nullptr)
                         return kTmmOk;
                     // The block is locked to get an address that holds while the lines are asked
                     // for, and unlocked before the next tile. The access slots are left out of
                     // it.
                     const auto* base = static_cast<const uint8_t*>(TmmLockBlock(memory));
                     if (base == nullptr)
                         return kTmmOk;
                     const uint8_t* at = base + static_cast<size_t>(p.rowInTile) * tileRow +
                                         static_cast<size_t>(p.columnInTile) * n;
                     // Into the outer caches only: asked into the first level,
                     // the lines gain nothing (a stamp's rows are a tile row
                     // apart, and the hint is dropped or crowds out the lines
                     // the stamp being painted uses).
                     PrefetchRows<0, 1>(at, tileRow, p.rows, static_cast<size_t>(p.columns) * n);
                     TmmUnlockBlock(memory);
                     return kTmmOk;
                 });
}

// Lets `paint` work on the page memory of several tiles at once, one call per band of tiles side
// by side. It goes in three steps: make the pages writable, check that they are still in memory,
// then lock and paint. A failure in the first two steps leaves the pixels unpainted.
int16_t TmmPaintPixelRectInPlace(int row, int column, int rows, int columns, TmmBandPaint paint, void* user)
{
    int16_t status = kTmmOk;
    TmmImageRecord* record = InPlaceRecord(row, column, rows, columns, paint != nullptr, &status);
    if (!record)
        return status;
    const int n = record->BytesPerPixel();
    const size_t tileRow = static_cast<size_t>(record->tileWidth) * n;
    // Every tile of the rectangle is made writable before any band is
    // painted, so that the painting needs no page work between pieces.
    constexpr int kMostPieces = 16;
    TmmPiece pieces[kMostPieces];
    int16_t pages[kMostPieces];
    int count = 0;
    status = Walk(record, row, column, rows, columns, [&](const TmmPiece& p) -> int16_t {
        // A rectangle over more than 16 tiles is refused before painting starts, which keeps the
        // piece arrays at a fixed size on the stack.
        if (count == kMostPieces)
            return kTmmLayoutNotSupported;
        const int16_t made = TmmMakeTileWritable(p.entry, false);
        if (made < 0)
            return made;
        // The pieces are kept because the walk is over, and its slots unlocked, by the time the
        // painting needs their positions.
        pieces[count] = p;
        pages[count] = made;
        ++count;
        return kTmmOk;
    });
    if (status < 0)
        return status;
    // Making a later tile's page may have taken an earlier one's memory (it
    // went out to a spill file): then nothing has been painted yet, and the
    // caller goes the long way.
    const int16_t* entries = TmmCurrentRecord()->Entries();
    for (int i = 0; i < count; ++i) {
        const TmmPageRecord& page = g_tmm.pages[static_cast<size_t>(pages[i])];
        // The entry must still name the page made for it, and that page must still have memory;
        // otherwise the addresses taken below would not be this tile's pixels.
        if (entries[pieces[i].entry] != pages[i] || !(page.flags & kTmmPageResident) || page.memory == nullptr)
            return kTmmCannotFree;
    }
    uint8_t* at[kMostPieces];
    int widths[kMostPieces];
    for (int i = 0; i < count; ++i) {
        // Each page is locked in its own right, since the access slots cannot hold up to 16 pages.
        // The locks stay until the painting is done.
        auto* base = static_cast<uint8_t*>(TmmLockBlock(g_tmm.pages[static_cast<size_t>(pages[i])].memory));
        at[i] = base + static_cast<size_t>(pieces[i].rowInTile) * tileRow +
                static_cast<size_t>(pieces[i].columnInTile) * n;
        widths[i] = pieces[i].columns;
        PrefetchRows<1>(at[i], tileRow, pieces[i].rows, static_cast<size_t>(pieces[i].columns) * n);
    }
    // Pieces with the same buffer row form one band. For a rectangle over two by two tiles with
    // buffer rows 0, 0, 40, 40, `paint` is called twice with two pieces each, first from index 0
    // and then from index 2.
    for (int first = 0; first < count;) {
        int last = first + 1;
        while (last < count && pieces[last].bufferRow == pieces[first].bufferRow)
            ++last;
        // Pieces of one band come from the same row of tiles, so the row count of the first holds
        // for the others, and one row step serves them all.
        paint(TmmBandPieces{pieces[first].bufferRow, pieces[first].rows, last - first, at + first, widths + first,
                            tileRow},
              user);
        first = last;
    }
    for (int i = 0; i < count; ++i)
        TmmUnlockBlock(g_tmm.pages[static_cast<size_t>(pages[i])].memory);
    return kTmmOk;
}

namespace {

// Images that match here place the same pixel under the same tile index and page offset, so one
// walk can serve three of them. A handle without a record gives null and counts as a mismatch.
bool SameTiles(const TmmImageRecord* a, const TmmImageRecord* b)
{
    return a != nullptr && b != nullptr && a->depth == b->depth && a->planeBits == b->planeBits &&
           a->rows == b->rows && a->columns == b->columns && a->tileWidth == b->tileWidth &&
           a->tileHeight == b->tileHeight && a->tilesPerRow == b->tilesPerRow;
}

// The rows of a tile piece of image `handle` (tile `index`): in its page,
// loaded in access slot 1, or, for a tile never written, its fill byte
// spread over `fill`, whose rows are then 0 bytes apart.
const uint8_t* PieceOfImage(int16_t handle, int index, size_t offset, uint8_t* fill, size_t fillBytes,
                            size_t* rowStep, int16_t* status)
{
    const TmmImageRecord* record = TmmRecordOfHandle(handle);
    const int16_t entry = record->Entries()[index];
    // A row step of 0 makes each row read the same `fillBytes` bytes, so `fill` needs room for
    // only one row. `status` is not written on this path, so the caller sets it beforehand.
    if (entry <= 0) {
        std::memset(fill, TmmFillByteOf(entry), fillBytes);
        *rowStep = 0;
        return fill;
    }
    *status = LoadPage(entry, 1);
    if (*status < 0)
        return nullptr;
    *rowStep = static_cast<size_t>(record->tileWidth) * record->BytesPerPixel();
    // The address lasts only while the page keeps its memory: the next call loads slot 1 anew, and
    // the earlier page may then be moved out.
    return g_tmm.slots[1].address + offset;
}

} // namespace

// Calls `combine` for each row with the destination row in the current image, the matching rows of
// `a` and `b`, and the byte count. The three images must have the same depth, planes, size and
// tiling. Only two access slots serve three pages, hence the order of loading inside.
int16_t TmmCombinePixelRectInPlace(int16_t a, int16_t b, int row, int column, int rows, int columns,
                                   TmmRowCombine combine, void* user)
{
    int16_t status = kTmmOk;
    TmmImageRecord* record = InPlaceRecord(row, column, rows, columns, combine != nullptr, &status);
    if (!record)
        return status;
    if (!SameTiles(record, TmmRecordOfHandle(a)) || !SameTiles(record, TmmRecordOfHandle(b)))
        return kTmmLayoutNotSupported;
    const int16_t current = g_tmm.current;
    const int n = record->BytesPerPixel();
    const size_t tileRow = static_cast<size_t>(record->tileWidth) * n;
    // The piece of `b` (access slot 1), then the page made writable (slot
    // 0), then the piece of `a` (slot 1): while `a` comes in, the page made
    // writable cannot give its memory, but `b`'s could; then `a`'s rows are
    // set aside and `b`'s brought back.
    constexpr size_t kMostPieceBytes = 49152;
    // The buffers are static to stay off the stack, so they are shared between calls: one call has
    // to finish before another begins, and `combine` must not call back into this function.
    static uint8_t copy[kMostPieceBytes];
    static uint8_t fillA[4 * 256], fillB[4 * 256];
    return Walk(record, row, column, rows, columns, [&](const TmmPiece& p) -> int16_t {
        const size_t bytes = static_cast<size_t>(p.columns) * n;
        const size_t offset = static_cast<size_t>(p.rowInTile) * tileRow + static_cast<size_t>(p.columnInTile) * n;
        // The limits are those of the buffers: a row of at most 1024 bytes, which is 256 pixels of
        // four bytes, and a piece of at most 49152 bytes, for example 64 rows of 768.
        if (bytes * p.rows > kMostPieceBytes || bytes > sizeof fillA)
            return kTmmLayoutNotSupported;
        int16_t failed = kTmmOk;
        size_t stepB = 0, stepA = 0;
        const uint8_t* from = PieceOfImage(b, p.entry, offset, fillB, bytes, &stepB, &failed);
        if (from == nullptr)
            return failed;
        // The page of `b` and its memory address are noted now, so that it can be told later
        // whether `from` still points at them. A fill has no page to lose, so null means no check
        // is needed.
        const int16_t pageB = TmmRecordOfHandle(b)->Entries()[p.entry];
        void* memoryB = pageB > 0 ? g_tmm.pages[static_cast<size_t>(pageB)].memory : nullptr;
        if (stepB != 0)
            PrefetchRows<0>(from, stepB, p.rows, bytes);
        // TmmMakeTileWritable works on whatever image is current, so the destination is put back
        // as current before it is called.
        g_tmm.current = current;
        const int16_t made = TmmMakeTileWritable(p.entry, false);
        if (made < 0)
            return made;
        uint8_t* to = g_tmm.slots[0].address + offset;
        PrefetchRows<1>(to, tileRow, p.rows, bytes);
        // This takes over slot 1 from `b`. From here on `from` is good only if the page of `b`
        // kept its memory, which the next test finds out.
        const uint8_t* other = PieceOfImage(a, p.entry, offset, fillA, bytes, &stepA, &failed);
        if (other == nullptr)
            return failed;
        if (memoryB != nullptr && (g_tmm.pages[static_cast<size_t>(pageB)].memory != memoryB ||
                                   !(g_tmm.pages[static_cast<size_t>(pageB)].flags & kTmmPageResident))) {
            // The rows of `a` are packed without gaps, because loading `b` again reuses slot 1 and
            // may push the page of `a` out. If `a` is a fill its step is 0, and the one row is
            // copied repeatedly.
            for (int r = 0; r < p.rows; ++r)
                CopyTileRowBytes(copy + static_cast<size_t>(r) * bytes, other + static_cast<size_t>(r) * stepA, bytes);
            other = copy;
            stepA = bytes;
            from = PieceOfImage(b, p.entry, offset, fillB, bytes, &stepB, &failed);
            if (from == nullptr)
                return failed;
        }
        // Source steps may be 0 for a fill, a tile row for a page, or `bytes` for the copy set
        // aside; the loop treats them alike.
        for (int r = 0; r < p.rows; ++r)
            combine(to + static_cast<size_t>(r) * tileRow, other + static_cast<size_t>(r) * stepA,
                    from + static_cast<size_t>(r) * stepB, bytes, user);
        return kTmmOk;
    });
}

// Sets whole pixels to one packed value whose lowest byte is channel 0. Only the plain layout is
// accepted: a mask that includes the mask plane is refused for 8-bit images.
int16_t TmmFillPixelRect(uint32_t packedValue, int row, int column, int rows, int columns, uint8_t planeMask)
{
    TmmImageRecord* record = TmmCurrentRecord();
    if (!record)
        return kTmmInvalidHandle;
    if (record->depth == 1)
        return BilevelFillPixelRect(static_cast<uint8_t>(packedValue & 0xFF), row, column, rows, columns, planeMask);
    // This also refuses layout 1, as the packed value has no byte set apart for the mask plane.
    if (PixelLayout(record, planeMask) != 0)
        return kTmmInvalidHandle;
    int16_t status = CheckRect(record, row, column, rows, columns);
    if (status < 0)
        return status;
    const int n = record->BytesPerPixel();
    const int tileWidth = record->tileWidth;
    // One tile row of the packed pixel, copied into every row of a piece.
    uint8_t pattern[4 * 256];
    // With n = 3 the value 0x00332211 is laid down as 0x11, 0x22, 0x33 per pixel. The buffer has
    // room for 256 pixels of four bytes, so tiles must not be wider than that.
    for (int i = 0; i < tileWidth; ++i)
        for (int k = 0; k < n; ++k)
            pattern[i * n + k] = static_cast<uint8_t>(packedValue >> (8 * k));
    return Walk(record, row, column, rows, columns, [&](const TmmPiece& p) -> int16_t {
        int16_t made = TmmMakeTileWritable(p.entry, CoversTilePart(TmmCurrentRecord(), p));
        if (made < 0)
            return made;
        uint8_t* out = g_tmm.slots[0].address + (static_cast<size_t>(p.rowInTile) * tileWidth + p.columnInTile) * n;
        // Each row can start at the beginning of the pattern whatever its column, because the copy
        // begins on a pixel boundary and the pixels are alike.
        for (int r = 0; r < p.rows; ++r)
            std::memcpy(out + static_cast<size_t>(r) * tileWidth * n, pattern, static_cast<size_t>(p.columns) * n);
        return kTmmOk;
    });
}

// ---- Attached data -------------------------------------------------------

namespace {

// Where the linear data of the current image lies. Its pages use the same entry table as the tiles
// and follow directly after them.
struct AttachedArea {
    // Index of the first attached page in the entry table, equal to the tile count.
    int firstEntry;
    // Capacity in bytes, a whole number of pages; kept in 64 bits so that the range check cannot
    // wrap.
    uint64_t size;
};

int16_t FindAttachedArea(uint32_t offset, uint32_t length, AttachedArea* area)
{
    TmmImageRecord* record = TmmCurrentRecord();
    if (!record)
        return kTmmInvalidHandle;
    area->firstEntry = record->TileCount();
    area->size = static_cast<uint64_t>(record->attachedPages) * kTmmPageSize;
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits
    // and pass. A length of 0 is accepted up to the very end.
    if (static_cast<uint64_t>(offset) + length > area->size)
        return kTmmOutOfBounds;
    return kTmmOk;
}

// Calls piece(entry index, offset in page, length, bytes done) for each page
// piece of the byte range.
template <typename PieceFn>
int16_t WalkAttached(const AttachedArea& area, uint32_t offset, uint32_t length, PieceFn piece)
{
    // A range starting 10 bytes before a page end and 30 bytes long gives two pieces: 10 bytes at
    // the end of the first page with `done` 0, then 20 at the start of the next with `done` 10. A
    // length of 0 calls nothing.
    uint32_t done = 0;
    while (done < length) {
        const uint32_t at = offset + done;
        const uint32_t inPage = at % kTmmPageSize;
        const uint32_t size = length - done < kTmmPageSize - inPage ? length - done : kTmmPageSize - inPage;
        int16_t status = piece(area.firstEntry + static_cast<int>(at / kTmmPageSize), inPage, size, done);
        if (status < 0) {
            // The slots are unlocked on the way out after a failure too; pieces before the failing
            // one have already taken effect.
            UnlockAccessSlots();
            return status;
        }
        done += size;
    }
    UnlockAccessSlots();
    return kTmmOk;
}

} // namespace

// Copies a byte range out of the attached pages. The range must lie wholly within them; nothing is
// shortened to fit.
int16_t TmmReadAttachedData(void* destination, uint32_t offset, uint32_t length)
{
    AttachedArea area{};
    int16_t status = FindAttachedArea(offset, length, &area);
    if (status < 0)
        return status;
    auto* out = static_cast<uint8_t*>(destination);
    return WalkAttached(area, offset, length, [&](int index, uint32_t inPage, uint32_t size, uint32_t done) -> int16_t {
        const int16_t entry = TmmCurrentRecord()->Entries()[index];
        // Pages never written are read as their fill byte without being made.
        if (entry <= 0) {
            std::memset(out + done, TmmFillByteOf(entry), size);
            return kTmmOk;
        }
        int16_t loaded;
        // A failed load comes back as kTmmInconsistent here, not with the status of the load as in
        // the rectangle reads.
        const uint8_t* page = TmmLoadForReading(entry, &loaded);
        if (!page)
            return kTmmInconsistent;
        std::memcpy(out + done, page + inPage, size);
        return kTmmOk;
    });
}

// Copies bytes into the attached pages, giving a page of its own to each one that was a fill or
// shared with another user.
int16_t TmmWriteAttachedData(const void* source, uint32_t offset, uint32_t length)
{
    AttachedArea area{};
    int16_t status = FindAttachedArea(offset, length, &area);
    if (status < 0)
        return status;
    const auto* in = static_cast<const uint8_t*>(source);
    return WalkAttached(area, offset, length, [&](int index, uint32_t inPage, uint32_t size, uint32_t done) -> int16_t {
        // A piece of full page size leaves nothing of the old contents, so they need not be
        // brought over. A shorter one must keep the bytes around it.
        int16_t made = TmmMakeTileWritable(index, size == kTmmPageSize);
        if (made < 0)
            return made;
        std::memcpy(g_tmm.slots[0].address + inPage, in + done, size);
        return kTmmOk;
    });
}

// Pages covered whole become fill entries and give up their memory; only the partly covered ones
// at the ends of the range are written byte by byte.
int16_t TmmFillAttachedData(uint8_t value, uint32_t offset, uint32_t length)
{
    AttachedArea area{};
    int16_t status = FindAttachedArea(offset, length, &area);
    if (status < 0)
        return status;
    return WalkAttached(area, offset, length, [&](int index, uint32_t inPage, uint32_t size, uint32_t) -> int16_t {
        if (size == kTmmPageSize) {
            TmmImageRecord* record = TmmCurrentRecord();
            // Released while its number is still in the table, as the next line overwrites it.
            ReleasePage(record->Entries()[index]);
            record->Entries()[index] = TmmFillEntry(value);
            return kTmmOk;
        }
        int16_t made = TmmMakeTileWritable(index);
        if (made < 0)
            return made;
        std::memset(g_tmm.slots[0].address + inPage, value, size);
        return kTmmOk;
    });
}

// Looks at the first attached page alone. The result is its share count, 0 if it is only a fill
// entry, or a negative status when there is no image or no attached page.
int16_t GetAttachedPageShareCount()
{
    TmmImageRecord* record = TmmCurrentRecord();
    if (!record)
        return kTmmInvalidHandle;
    if (record->attachedPages == 0)
        return kTmmOutOfBounds;
    const int16_t entry = record->Entries()[record->TileCount()];
    return entry <= 0 ? 0 : g_tmm.pages[static_cast<size_t>(entry)].shareCount;
}

// ---- Depth dispatchers ---------------------------------------------------

namespace {

// Answers false both for deeper images and for no image at all, so the dispatchers check `status`
// after a false answer before going on to the 8-bit routine.
bool CurrentIsBilevel(int16_t* status)
{
    TmmImageRecord* record = TmmCurrentRecord();
    *status = record ? kTmmOk : kTmmInvalidHandle;
    return record && record->depth == 1;
}

} // namespace

// Chooses the bilevel or the 8-bit reader by the depth of the current image; the step of 1 gives a
// packed buffer with one byte per sample in the 8-bit case.
int16_t TmmGetPlaneRect(uint8_t* buffer, int row, int column, int rows, int columns)
{
    int16_t status;
    if (CurrentIsBilevel(&status))
        return BilevelGetRect(buffer, row, column, rows, columns, 1);
    return status < 0 ? status : TmmGetPlaneRect8(buffer, row, column, rows, columns, 1);
}

// The writing side of TmmGetPlaneRect, with the same choice and the same packed buffer.
int16_t TmmPutPlaneRect(const uint8_t* buffer, int row, int column, int rows, int columns)
{
    int16_t status;
    if (CurrentIsBilevel(&status))
        return BilevelPutRect(buffer, row, column, rows, columns, 1);
    return status < 0 ? status : TmmPutPlaneRect8(buffer, row, column, rows, columns, 1);
}

int16_t TmmFillPlaneRectForDepth(uint8_t value, int row, int column, int rows, int columns)
{
    int16_t status;
    if (CurrentIsBilevel(&status))
        return BilevelFillRect(value, row, column, rows, columns);
    return status < 0 ? status : TmmFillPlaneRect(value, row, column, rows, columns);
}

// The plane mask is passed on unchecked, as each depth's routine decides for itself which masks it
// accepts.
int16_t TmmGetPixelRect(uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask)
{
    int16_t status;
    if (CurrentIsBilevel(&status))
        return BilevelGetPixelRect(buffer, row, column, rows, columns, planeMask);
    return status < 0 ? status : TmmGetPixelRect8(buffer, row, column, rows, columns, planeMask);
}

int16_t TmmPutPixelRect(const uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask)
{
    int16_t status;
    if (CurrentIsBilevel(&status))
        return BilevelPutPixelRect(buffer, row, column, rows, columns, planeMask);
    return status < 0 ? status : TmmPutPixelRect8(buffer, row, column, rows, columns, planeMask);
}

int16_t TmmFillPixelRectForDepth(uint32_t packedValue, int row, int column, int rows, int columns,
                                 uint8_t planeMask)
{
    int16_t status;
    // A bilevel image takes just the lowest byte of the packed value; the higher bytes are
    // ignored.
    if (CurrentIsBilevel(&status))
        return BilevelFillPixelRect(static_cast<uint8_t>(packedValue & 0xFF), row, column, rows, columns,
                                    planeMask);
    return status < 0 ? status : TmmFillPixelRect(packedValue, row, column, rows, columns, planeMask);
}
