// 1-bit images keep eight pixels per byte, the leftmost pixel in the most
// significant bit. Callers see one byte per pixel: reading expands bits to
// 0 or 255, writing packs bytes of 128 and more to set bits.
#include <array>
#include <cstring>

#include "imaging/tmm/TmmManager.h"
#include "imaging/tmm/TmmMemory.h"

namespace {

using Expansion = std::array<std::array<uint8_t, 8>, 256>;

// Lists, for every byte value, its eight pixels from left to right, so a whole byte expands with
// one 8-byte copy. Byte 0xA0, binary 10100000, becomes 255, 0, 255, 0, 0, 0, 0, 0.
constexpr Expansion MakeExpansion()
{
    Expansion table{};
    for (int b = 0; b < 256; ++b)
        for (int j = 0; j < 8; ++j)
            table[b][j] = (b & (0x80 >> j)) ? 255 : 0;
    return table;
}

// Worked out at compile time, so no start-up call has to come before the first read.
constexpr Expansion kExpansion = MakeExpansion();

// Expands one row in three steps: the rest of a partly used first byte, whole bytes through the
// table, then the start of a last byte. With firstBit 6 and count 12 these give 2, 8 and 2 pixels.
void ExpandRow(uint8_t* destination, const uint8_t* source, int firstBit, int count)
{
    int i = 0;
    // Leading bits of a partly used first byte.
    if (firstBit != 0) {
        const uint8_t b = *source++;
        // The count also ends this loop, since a narrow piece can begin and end inside one byte:
        // firstBit 3 and count 2 give two pixels, and both later steps then find nothing left.
        for (int bit = firstBit; bit < 8 && i < count; ++bit, ++i)
            destination[i] = (b & (0x80 >> bit)) ? 255 : 0;
    }
    for (; i + 8 <= count; i += 8)
        std::memcpy(destination + i, kExpansion[*source++].data(), 8);
    // Copies just the pixels still wanted; a full 8-byte copy would run past the end of the piece
    // in the destination.
    if (i < count)
        std::memcpy(destination + i, kExpansion[*source].data(), static_cast<size_t>(count - i));
}

} // namespace

// Each row starts at the same bit of its own first byte. The destination pitch counts expanded
// pixels' bytes, the source pitch packed bytes.
void ExpandBits(uint8_t* destination, const uint8_t* source, int firstBit, int count, int rows,
                size_t destinationPitch, size_t sourcePitch)
{
    for (int r = 0; r < rows; ++r)
        ExpandRow(destination + r * destinationPitch, source + r * sourcePitch, firstBit, count);
}

// Gives what ExpandBits would give for a tile filled with this byte, without needing such a tile
// in memory. Only the first row is worked out; the others are copies of it.
void ExpandFillBits(uint8_t* destination, uint8_t fillByte, int firstBit, int count, int rows,
                    size_t destinationPitch)
{
    // The first row is written outside the row loop, so an empty piece has to leave before it.
    if (rows <= 0 || count <= 0)
        return;
    // The pattern keeps its place within the byte and wraps after bit 7. Fill byte 0xF0 from
    // firstBit 6 gives 0, 0, 255, 255, 255, 255, 0, 0.
    for (int i = 0; i < count; ++i)
        destination[i] = (fillByte & (0x80 >> ((firstBit + i) & 7))) ? 255 : 0;
    for (int r = 1; r < rows; ++r)
        std::memcpy(destination + r * destinationPitch, destination, static_cast<size_t>(count));
}

// Bytes covered in part are read, changed and written back, so pixels beside the run keep their
// values; bytes covered in full are overwritten without being read.
void PackBits(uint8_t* destination, const uint8_t* source, int firstBit, int count)
{
    int i = 0;
    if (firstBit != 0) {
        uint8_t b = *destination;
        for (int bit = firstBit; bit < 8 && i < count; ++bit, ++i) {
            const uint8_t mask = static_cast<uint8_t>(0x80 >> bit);
            b = source[i] >= 128 ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
        }
        *destination++ = b;
    }
    for (; i + 8 <= count; i += 8) {
        // The top bit of a sample is set exactly from 128 up, so this matches the comparison used
        // for the partial bytes. Samples 200, 10, 128, 0, 0, 0, 0, 255 pack to 0xA1.
        const uint8_t* s = source + i;
        *destination++ = static_cast<uint8_t>(((s[0] >> 7) << 7) | ((s[1] >> 7) << 6) | ((s[2] >> 7) << 5) |
                                              ((s[3] >> 7) << 4) | ((s[4] >> 7) << 3) | ((s[5] >> 7) << 2) |
                                              ((s[6] >> 7) << 1) | (s[7] >> 7));
    }
    // The run stands at a byte boundary here, so the tail starts at bit 0. A run that ended inside
    // its first byte does not come in, and the byte after it stays untouched.
    if (i < count) {
        uint8_t b = *destination;
        for (int bit = 0; i < count; ++bit, ++i) {
            const uint8_t mask = static_cast<uint8_t>(0x80 >> bit);
            b = source[i] >= 128 ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask);
        }
        *destination = b;
    }
}

// Sets or clears a run of bits through masks at both ends and a memset between. With firstBit 5
// and count 14 the masks are 0x07 and 0xE0, with one whole byte between them.
void SetBits(uint8_t* destination, uint8_t value, int firstBit, int count)
{
    const bool set = value >= 128;
    auto apply = [set](uint8_t& b, uint8_t mask) { b = set ? static_cast<uint8_t>(b | mask) : static_cast<uint8_t>(b & ~mask); };
    int i = 0;
    if (firstBit != 0) {
        uint8_t mask = 0;
        for (int bit = firstBit; bit < 8 && i < count; ++bit, ++i)
            mask = static_cast<uint8_t>(mask | (0x80 >> bit));
        apply(*destination++, mask);
    }
    // This is 0 when the run ended in its first byte, and the memset then writes nothing.
    const int whole = (count - i) / 8;
    std::memset(destination, set ? 0xFF : 0x00, static_cast<size_t>(whole));
    destination += whole;
    i += whole * 8;
    if (i < count) {
        uint8_t mask = 0;
        for (int bit = 0; i < count; ++bit, ++i)
            mask = static_cast<uint8_t>(mask | (0x80 >> bit));
        apply(*destination, mask);
    }
}

namespace {

// The part of a rectangle that falls in one tile. Tile top and left are image positions in pixels;
// the buffer row and column count pixels from the rectangle's corner and are not yet scaled by the
// caller's step.
struct BitPiece {
    int entry;
    int tileTop;
    int tileLeftPixel;
    int rowInTile;
    int byteInTile; // first byte column of the piece in the tile
    int firstBit;   // first bit of that byte
    int rows;
    int pixels;
    int bufferRow;
    int bufferColumn;
};

// The tile walk with columns in pixels: tile width counts bytes of 8 pixels.
template <typename PieceFn>
int16_t WalkBits(const TmmImageRecord* record, int row, int column, int rows, int columns, PieceFn piece)
{
    // Calls the piece function for each touched tile, left to right and then top to bottom. An
    // empty rectangle makes no call and answers kTmmOk.
    const int tileHeight = record->tileHeight;
    const int tileWidth = record->tileWidth;
    int bufferRow = 0;
    int tileRow = row / tileHeight;
    int rowInTile = row % tileHeight;
    int16_t status = kTmmOk;
    while (bufferRow < rows && status >= 0) {
        // The band ends at the tile's bottom or the rectangle's, whichever comes first, and is
        // shared by all pieces across that row of tiles.
        const int band = tileHeight - rowInTile < rows - bufferRow ? tileHeight - rowInTile : rows - bufferRow;
        const int byteColumn = column / 8;
        int tileColumn = byteColumn / tileWidth;
        int byteInTile = byteColumn % tileWidth;
        int firstBit = column % 8;
        int bufferColumn = 0;
        while (bufferColumn < columns) {
            // Pixels from the start position to the tile's right edge. In a tile 4 bytes wide,
            // column 13 is byte 1, bit 5, which leaves (4 - 1) * 8 - 5 = 19 pixels.
            const int room = (tileWidth - byteInTile) * 8 - firstBit;
            const int pixels = room < columns - bufferColumn ? room : columns - bufferColumn;
            BitPiece p{record->tilesPerRow * tileRow + tileColumn, tileRow * tileHeight, tileColumn * tileWidth * 8,
                       rowInTile, byteInTile, firstBit, band, pixels, bufferRow, bufferColumn};
            // A negative status ends both loops. Pieces already handled are not undone, so a
            // failed write can leave part of the rectangle changed.
            status = piece(p);
            if (status < 0)
                break;
            bufferColumn += pixels;
            ++tileColumn;
            // Only the first piece of a row of tiles can start inside a tile; those to its right
            // start at byte 0, bit 0.
            byteInTile = 0;
            firstBit = 0;
        }
        bufferRow += band;
        ++tileRow;
        rowInTile = 0;
    }
    // Both the finished and the failed walk come through here, so piece functions need not unlock
    // the slots themselves.
    UnlockAccessSlots();
    return status;
}

// The record counts columns in bytes while the rectangle counts pixels, hence the factor 8. An
// empty rectangle passes, even one starting right at the far edge.
int16_t CheckBitRect(const TmmImageRecord* record, int row, int column, int rows, int columns)
{
    if (row < 0 || column < 0 || rows < 0 || columns < 0 || row + rows > record->rows ||
        column + columns > 8 * record->columns)
        return kTmmOutOfBounds;
    return kTmmOk;
}

// Offset of byte (row, byte column) of a channel inside a 1-bit tile: the
// channels are stacked, each tile height rows of tile width bytes.
size_t TileByte(const TmmImageRecord* record, int channel, int row, int byteColumn)
{
    // With tiles 100 bytes wide and 50 rows high, row 2, byte 3 of channel 1 lies at 100 * (50 +
    // 2) + 3 = 5203.
    return static_cast<size_t>(record->tileWidth) * (static_cast<size_t>(channel) * record->tileHeight + row) +
           byteColumn;
}

// The staging block every read and write takes for the expanded piece.
struct Staging {
    // The block must stay declared before the address, whose initialiser uses it. Users test the
    // address, which is null when no block was had; the destructor returns the block on every way
    // out.
    void* block = TmmAllocPage();
    uint8_t* address = block ? static_cast<uint8_t*>(TmmLockBlock(block)) : nullptr;
    ~Staging()
    {
        if (block) {
            TmmUnlockBlock(block);
            TmmFreeBlock(block);
        }
    }
};

} // namespace

int16_t BilevelGetRect(uint8_t* buffer, int row, int column, int rows, int columns, int step)
{
    TmmPlane plane{};
    int16_t status = TmmCurrentPlane(&plane);
    if (status < 0)
        return status;
    if ((status = CheckBitRect(plane.record, row, column, rows, columns)) < 0 || step < 1)
        return status < 0 ? status : kTmmOutOfBounds;
    // Taken before the walk whatever the step is, so a shortage is answered before any pixel has
    // been copied.
    Staging staging;
    if (!staging.address)
        return kTmmCannotFree;
    const int channel = plane.channel;
    // Bytes from one buffer row to the next: 100 columns at step 2 take 200.
    const size_t outRow = static_cast<size_t>(columns) * step;
    return WalkBits(plane.record, row, column, rows, columns, [&](const BitPiece& p) -> int16_t {
        const TmmImageRecord* record = TmmCurrentRecord();
        const int16_t entry = record->Entries()[p.entry];
        const uint8_t* source = nullptr;
        // A positive entry names a stored page. Any other entry stands for a fill byte, and the
        // tile is then read without loading a page.
        if (entry > 0) {
            int16_t loaded;
            const uint8_t* page = TmmLoadForReading(entry, &loaded);
            if (!page)
                return loaded;
            source = page + TileByte(record, channel, p.rowInTile, p.byteInTile);
        }
        uint8_t* out = buffer + static_cast<size_t>(p.bufferRow) * outRow + static_cast<size_t>(p.bufferColumn) * step;
        if (step == 1) {
            if (source)
                ExpandBits(out, source, p.firstBit, p.pixels, p.rows, outRow, static_cast<size_t>(record->tileWidth));
            else
                ExpandFillBits(out, TmmFillByteOf(entry), p.firstBit, p.pixels, p.rows, outRow);
            return kTmmOk;
        }
        // Other steps go through the staging block, as many rows at a time
        // as it holds.
        const int chunk = static_cast<int>(kTmmPageSize) / p.pixels;
        // With a 49152-byte page, a piece 2000 pixels wide goes through in chunks of 24 rows.
        for (int r0 = 0; r0 < p.rows; r0 += chunk) {
            const int n = chunk < p.rows - r0 ? chunk : p.rows - r0;
            if (source)
                ExpandBits(staging.address, source + static_cast<size_t>(r0) * record->tileWidth, p.firstBit, p.pixels,
                           n, static_cast<size_t>(p.pixels), static_cast<size_t>(record->tileWidth));
            else
                ExpandFillBits(staging.address, TmmFillByteOf(entry), p.firstBit, p.pixels, n,
                               static_cast<size_t>(p.pixels));
            // The staging rows are packed without gaps, p.pixels apart; this spreads them out to
            // the caller's step.
            for (int r = 0; r < n; ++r)
                StridedCopy(out + (r0 + r) * outRow, staging.address + static_cast<size_t>(r) * p.pixels,
                            static_cast<size_t>(p.pixels), static_cast<size_t>(step), 1);
        }
        return kTmmOk;
    });
}

int16_t BilevelPutRect(const uint8_t* buffer, int row, int column, int rows, int columns, int step)
{
    TmmPlane plane{};
    int16_t status = TmmCurrentPlane(&plane);
    if (status < 0)
        return status;
    if ((status = CheckBitRect(plane.record, row, column, rows, columns)) < 0 || step < 1)
        return status < 0 ? status : kTmmOutOfBounds;
    Staging staging;
    if (!staging.address)
        return kTmmCannotFree;
    const int channel = plane.channel;
    const size_t inRow = static_cast<size_t>(columns) * step;
    return WalkBits(plane.record, row, column, rows, columns, [&](const BitPiece& p) -> int16_t {
        // This must come before the tile address is taken, which is read from access slot 0
        // afterwards.
        int16_t made = TmmMakeTileWritable(p.entry);
        if (made < 0)
            return made;
        const TmmImageRecord* record = TmmCurrentRecord();
        uint8_t* tile = g_tmm.slots[0].address + TileByte(record, channel, p.rowInTile, p.byteInTile);
        const uint8_t* in = buffer + static_cast<size_t>(p.bufferRow) * inRow + static_cast<size_t>(p.bufferColumn) * step;
        for (int r = 0; r < p.rows; ++r) {
            const uint8_t* bytes = in + r * inRow;
            // PackBits wants samples side by side, so for other steps one row at a time is
            // gathered in the staging block. At step 1 the caller's row is packed directly.
            if (step != 1) {
                StridedCopy(staging.address, bytes, static_cast<size_t>(p.pixels), 1, static_cast<size_t>(step));
                bytes = staging.address;
            }
            PackBits(tile + static_cast<size_t>(r) * record->tileWidth, bytes, p.firstBit, p.pixels);
        }
        return kTmmOk;
    });
}

// Tiles covered whole in a one-channel image are turned into fill entries with no page behind
// them; others are made writable and have their bits set.
int16_t BilevelFillRect(uint8_t value, int row, int column, int rows, int columns)
{
    TmmPlane plane{};
    int16_t status = TmmCurrentPlane(&plane);
    if (status < 0)
        return status;
    if ((status = CheckBitRect(plane.record, row, column, rows, columns)) < 0)
        return status;
    const int channel = plane.channel;
    // Channels share a tile, so replacing the entry of a tile with several would fill the other
    // channels too.
    const bool single = plane.bytesPerPixel == 1;
    return WalkBits(plane.record, row, column, rows, columns, [&](const BitPiece& p) -> int16_t {
        TmmImageRecord* record = TmmCurrentRecord();
        // A piece that reaches the image's last row or column also counts as whole, since the rest
        // of the tile lies outside the image. With 100-row tiles and 250 rows, the tile at top 200
        // is whole with 50.
        const bool wholeTile = p.rowInTile == 0 && p.byteInTile == 0 && p.firstBit == 0 &&
                               (p.rows == record->tileHeight || p.tileTop + p.rows == record->rows) &&
                               (p.pixels == 8 * record->tileWidth ||
                                p.tileLeftPixel + p.pixels == 8 * record->columns);
        if (single && wholeTile) {
            // The old entry is released first, because the assignment below overwrites the only
            // copy of it at hand here.
            ReleasePage(record->Entries()[p.entry]);
            record->Entries()[p.entry] = TmmFillEntry(value >= 128 ? 0xFF : 0x00);
            return kTmmOk;
        }
        int16_t made = TmmMakeTileWritable(p.entry);
        if (made < 0)
            return made;
        // The record is fetched again after the tile is made writable, before its geometry is
        // used.
        record = TmmCurrentRecord();
        uint8_t* tile = g_tmm.slots[0].address + TileByte(record, channel, p.rowInTile, p.byteInTile);
        for (int r = 0; r < p.rows; ++r)
            SetBits(tile + static_cast<size_t>(r) * record->tileWidth, value, p.firstBit, p.pixels);
        return kTmmOk;
    });
}

namespace {

// 0 plain (one byte per pixel), 1 mask byte first (two bytes per pixel), -1 refused.
int BilevelLayout(uint8_t planeMask, int16_t* status)
{
    const TmmImageRecord* record = TmmCurrentRecord();
    if (!record) {
        *status = kTmmInvalidHandle;
        return -1;
    }
    *status = kTmmInvalidHandle;
    // The mask must match exactly: a request for some of the image's planes is refused. The status
    // set above matters only for a refusal; callers overwrite it otherwise.
    if (planeMask == record->planeBits)
        return 0;
    if (planeMask == (record->planeBits | kTmmMaskPlaneBit))
        return 1;
    return -1;
}

template <typename Call>
int16_t OnBilevelMaskPlane(int16_t channelStatus, Call call)
{
    // Clearing the low three bits leaves the image slot, to which the mask plane's index is added:
    // handle 19 becomes 16 first.
    const int16_t saved = g_tmm.current;
    // An image whose mask plane cannot be selected is not an error here: the channel's own status
    // is answered and the call is not made.
    if (TmmSelectImage(static_cast<int16_t>((saved & ~7) + kTmmMaskPlaneIndex)) < 0)
        return channelStatus;
    // The result is kept until the earlier plane is current again, so the selection is restored
    // after a failed call too.
    int16_t status = call();
    TmmSelectImage(saved);
    return status;
}

} // namespace

int16_t BilevelGetPixelRect(uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask)
{
    int16_t status;
    const int layout = BilevelLayout(planeMask, &status);
    if (layout < 0)
        return status;
    if (layout == 0)
        return BilevelGetRect(buffer, row, column, rows, columns, 1);
    // Each pixel takes two bytes, mask then channel, so the channel goes to offsets 1, 3, 5 and
    // the mask to 0, 2, 4.
    status = BilevelGetRect(buffer + 1, row, column, rows, columns, 2);
    if (status < 0)
        return status;
    return OnBilevelMaskPlane(status, [&] { return BilevelGetRect(buffer, row, column, rows, columns, 2); });
}

int16_t BilevelPutPixelRect(const uint8_t* buffer, int row, int column, int rows, int columns, uint8_t planeMask)
{
    int16_t status;
    const int layout = BilevelLayout(planeMask, &status);
    if (layout < 0)
        return status;
    if (layout == 0)
        return BilevelPutRect(buffer, row, column, rows, columns, 1);
    // The channel is written before the mask; if the mask write then fails, the new channel pixels
    // stay.
    status = BilevelPutRect(buffer + 1, row, column, rows, columns, 2);
    if (status < 0)
        return status;
    return OnBilevelMaskPlane(status, [&] { return BilevelPutRect(buffer, row, column, rows, columns, 2); });
}

int16_t BilevelFillPixelRect(uint8_t value, int row, int column, int rows, int columns, uint8_t planeMask)
{
    const TmmImageRecord* record = TmmCurrentRecord();
    if (!record)
        return kTmmInvalidHandle;
    // Unlike the two calls above, a fill does not accept the mask plane along with the image's
    // planes.
    if (planeMask != record->planeBits)
        return kTmmInvalidHandle;
    return BilevelFillRect(value, row, column, rows, columns);
}
