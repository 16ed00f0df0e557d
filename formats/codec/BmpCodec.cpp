/*
 * Reads and writes uncompressed Windows bitmaps as callbacks that a codec frame drives: open, then
 * bands of rows, then close. Opening parses or writes everything before the pixels and fills a
 * state object hung on the context; the row callbacks depend on its sizes and offsets, and closing
 * frees it. The same code serves a file and the global memory stream, which carries no file
 * header, so offsets differ by 14 bytes between them. Image rows are counted from the top, and
 * each is sought in its stored place, bottom row first unless the file says otherwise. A failed
 * open frees its own state.
 */
#include "formats/codec/BmpCodec.h"

#include <cstring>
#include <memory>
#include <new>

#include "formats/codec/CodecFrame.h"
#include "formats/streams/MemoryStream.h"
#include "imaging/display/ScreenPalettes.h"
#include "model/ReductionPalette.h"
#include "platform/win/BoundedReader.h"
#include "platform/win/Files.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kDeviceBitmapHeaderBytes = 24;

// What one read or write keeps between its callbacks. It hangs on the
// context (its first codec-area words), so the information reader can run
// while a file is open for reading.
struct BmpState {
    bool memory = false;
    // Set by the writer only: a short header, no colour table, and rows written one after another
    // from the top.
    bool deviceBitmap = false;
    int fileBits = 0;     // bits per pixel in the file
    int depth = 0;        // bits per pixel handed to the frame: 1, 8 or 24
    int32_t width = 0;
    int32_t height = 0;
    // Set by the reader from a negative height in the file. The writer stores a positive height
    // and so leaves this false.
    bool topDown = false;
    uint32_t stride = 0;   // a stored row, padded to four bytes
    uint32_t rowBytes = 0; // a row as the frame hands it: (depth x width + 7) / 8
    // Counted from the start of the file or memory stream, so for a stream it does not include the
    // 14 bytes of file header.
    uint32_t pixelOffset = 0;
    bool invert = false;   // a bilevel file whose palette is white, then black
    bool expandBits = false; // a 1-bit file of two colours, read as one index a byte
    uint8_t* row = nullptr; // one stored row
    uint8_t table[256] = {}; // the writer's output table
};

BmpState* StateOf(ImageCodecContext* c) { return CodecStateOf<BmpState>(c); }

void SetState(ImageCodecContext* c, BmpState* state) { SetCodecState(c, state); }

// Takes the state off the context and frees it; 0.
int16_t DropState(ImageCodecContext* c)
{
    // The slot is cleared after freeing, so a second call finds no state and frees nothing. The
    // row buffer belongs to the state and may still be null when an open fails early.
    BmpState* state = StateOf(c);
    if (state != nullptr) {
        delete[] state->row;
        delete state;
    }
    SetState(c, nullptr);
    return 0;
}

// ---- Input and output through the file or the memory stream -----------------

bool ReadExact(const ImageCodecContext* c, bool memory, void* buffer, uint32_t count)
{
    // A short read counts as failure: callers get all the bytes or false, with no partial count.
    if (memory)
        return MemoryStreamRead(c->streamArgument, buffer, count) == static_cast<int32_t>(count);
    return _lread(c->file, buffer, count) == count;
}

bool WriteExact(const ImageCodecContext* c, bool memory, const void* buffer, uint32_t count)
{
    if (memory)
        return MemoryStreamWrite(c->streamArgument, buffer, count) == static_cast<int32_t>(count);
    return _lwrite(c->file, static_cast<LPCSTR>(buffer), count) == count;
}

bool SeekTo(const ImageCodecContext* c, bool memory, uint64_t position)
{
    // The stream takes a 32-bit position, so the limit is tested before the cast; otherwise a
    // large offset could wrap into a valid one.
    if (memory)
        return position <= kMemoryStreamMaxSize &&
               MemoryStreamSeek(c->streamArgument, static_cast<int32_t>(position), 0) == static_cast<int32_t>(position);
    return SeekFile64(c->file, static_cast<int64_t>(position), FILE_BEGIN) == static_cast<int64_t>(position);
}

// The bytes there are to read: the file's size, or the memory stream's.
// Negative when the file cannot tell.
int64_t SourceSize(const ImageCodecContext* c, bool memory)
{
    if (memory)
        return g_memoryStream.block != nullptr ? g_memoryStream.size : -1;
    // Measuring moves the position to the end, so it is put back. The header reader relies on
    // this, as it starts reading from where the file stood.
    const int64_t here = SeekFile64(c->file, 0, FILE_CURRENT);
    const int64_t size = SeekFile64(c->file, 0, FILE_END);
    if (here < 0 || size < 0 || SeekFile64(c->file, here, FILE_BEGIN) != here)
        return -1;
    return size;
}

void PutU16(uint8_t* p, uint16_t v)
{
    // Bytes are placed one by one, lowest first, so the stored form does not depend on the
    // machine's byte order or on alignment.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// ---- Reading ---------------------------------------------------------------

struct InfoHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
    int32_t xPixelsPerMetre = 0;
    int32_t yPixelsPerMetre = 0;
    uint32_t coloursUsed = 0;
};

InfoHeader ParseInfoHeader(const uint8_t* bytes)
{
    // The reads follow the header's field order, and each moves the reader on. The unused image
    // size must still be read, or the fields after it would come from the wrong bytes.
    vl::platform::BoundedReader in(bytes, kInfoHeaderBytes);
    InfoHeader h;
    h.size = in.U32();
    h.width = in.I32();
    h.height = in.I32();
    h.planes = in.U16();
    h.bits = in.U16();
    h.compression = in.U32();
    in.U32(); // image size: the stride and height say it
    h.xPixelsPerMetre = in.I32();
    h.yPixelsPerMetre = in.I32();
    h.coloursUsed = in.U32();
    return h;
}

// Colour-table entries before the pixels: the count the header gives, else
// a full table for the depth (none for 24 bits). -1 for a count the depth
// cannot index.
int64_t TableEntries(const InfoHeader& h)
{
    // A 4-bit file may name up to 16 colours, so 17 gives -1 and 0 means all 16. A 24-bit file may
    // carry an optional table, limited to 256 entries because that is what the buffer in
    // ReadColourTable holds.
    const int64_t most = h.bits == 24 ? 256 : (int64_t{1} << h.bits);
    if (h.coloursUsed > most)
        return -1;
    if (h.coloursUsed != 0)
        return h.coloursUsed;
    return h.bits == 24 ? 0 : most;
}

int16_t Refuse(ImageCodecContext* c)
{
    // The state goes before the status is returned, so a refused open leaves nothing on the
    // context for a later close.
    DropState(c);
    return kStatusNotSupported;
}

// Reads the colour table, gives the image its palette and type.
int16_t ReadColourTable(ImageCodecContext* c, BmpState& s, const InfoHeader& h, int64_t entries)
{
    // Room for 256 entries of four bytes. The count passed in comes from TableEntries, which keeps
    // it within this.
    uint8_t bytes[256 * 4];
    if (entries > 0 && !ReadExact(c, s.memory, bytes, static_cast<uint32_t>(entries * 4)))
        return kStatusNotSupported;
    auto colour = [&bytes](int i, int component) { return bytes[i * 4 + 2 - component]; }; // red, green, blue
    if (s.depth == 1) {
        auto is = [&colour](int i, uint8_t level) {
            return colour(i, 0) == level && colour(i, 1) == level && colour(i, 2) == level;
        };
        // The count is tested first here and below, because with fewer than two entries the second
        // colour was not read and must not be looked at.
        s.invert = entries == 2 && is(0, 255) && is(1, 0);
        // Two colours other than black and white would be lost as a bilevel
        // image: such a file is read as an indexed image of its two
        // colours, one index a byte, when its sides fit one.
        const bool blackAndWhite = entries < 2 || (is(0, 0) && is(1, 255)) || s.invert;
        if (blackAndWhite || s.width >= kMaxImageSide || s.height >= kMaxImageSide)
            return 0;
        // From here on the image counts as 8-bit although the file stays 1-bit. The caller must
        // therefore set the image depth again and work out rowBytes only after this function
        // returns.
        s.depth = 8;
        s.expandBits = true;
    }
    if (s.depth != 8)
        return 0;
    int16_t type = kImageTypeIndexed;
    // Only an 8-bit file can be typed grey, and one entry with unequal components makes it
    // indexed. 4-bit files and expanded two-colour files stay indexed even when their colours are
    // greys.
    if (h.bits == 8) {
        type = kImageTypeGrey;
        for (int i = 0; i < entries; ++i)
            if (colour(i, 0) != colour(i, 1) || colour(i, 1) != colour(i, 2))
                type = kImageTypeIndexed;
    }
    c->image.type = type;
    // Without a record the palette is dropped and only the image type is kept. With one, the old
    // palette is cleared first, so entries beyond the new count do not survive from an earlier
    // image.
    if (ImageDescriptorRecord* record = c->record) {
        ImagePalette& palette = record->palette;
        palette = ImagePalette{};
        for (int i = 0; i < entries; ++i)
            for (int k = 0; k < 3; ++k)
                palette.entries[i][k] = colour(i, k);
        palette.count = static_cast<uint16_t>(entries);
        palette.tag = IsWebPalette(&palette) ? 1 : NewPaletteTag();
        record->type = type;
    }
    return 0;
}

} // namespace

// ---- Resolution --------------------------------------------------------------

int32_t BmpPixelsPerMetre(uint16_t dotsPerInch) { return (static_cast<int32_t>(dotsPerInch) * 3937 + 1968) / 100; }

uint16_t BmpDotsPerInch(int32_t pixelsPerMetre)
{
    // The writer's added 1968 is about half of 3937, so the truncating division here returns the
    // value it started from: 72 dots per inch are stored as 2854, and (285400 + 50) / 3937 gives
    // 72 again. Zero, negative and oversized values become 72.
    const int64_t dpi = (static_cast<int64_t>(pixelsPerMetre) * 100 + 50) / 3937;
    return dpi <= 0 || dpi > 0xFFFF ? 72 : static_cast<uint16_t>(dpi);
}

// ---- Reader ----------------------------------------------------------------

int16_t ReadBmpHeader(ImageCodecContext* c)
{
    auto* state = new (std::nothrow) BmpState;
    if (state == nullptr)
        return kStatusOutOfMemory;
    // Attached before any check, so that Refuse and DropState can free it on each failure below.
    SetState(c, state);
    BmpState& s = *state;
    s.memory = (c->options & kCodecOptionMemory) != 0;

    const int64_t size = SourceSize(c, s.memory);
    if (size < 0)
        return Refuse(c);
    uint32_t dataOffset = 0;
    // A memory stream begins at the information header. It has no signature to check and no stored
    // pixel offset, which is computed further down instead.
    if (!s.memory) {
        uint8_t fileHeader[kFileHeaderBytes];
        if (!ReadExact(c, false, fileHeader, kFileHeaderBytes) || fileHeader[0] != 'B' || fileHeader[1] != 'M')
            return Refuse(c);
        vl::platform::BoundedReader in(fileHeader + 10, 4);
        dataOffset = in.U32();
    }
    uint8_t infoBytes[kInfoHeaderBytes];
    if (!ReadExact(c, s.memory, infoBytes, kInfoHeaderBytes))
        return Refuse(c);
    const InfoHeader h = ParseInfoHeader(infoBytes);
    // A plane count of 0 is let through along with 1. A longer information header is accepted, but
    // only its first 40 bytes are used.
    if (h.planes > 1 || h.compression != 0 || h.size < kInfoHeaderBytes)
        return Refuse(c);
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24)
        return Refuse(c);
    s.fileBits = h.bits;
    s.depth = h.bits == 1 ? 1 : (h.bits == 24 ? 24 : 8);
    // Sides of 0 and sides the engine cannot hold are refused before
    // anything is allocated for them.
    const int64_t height = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
    // A 1-bit file is held to the bilevel limit here. If its two colours later call for one byte a
    // pixel, ReadColourTable tests the other limit before it expands.
    const int64_t limit = s.depth == 1 ? kMaxBilevelImageSide : kMaxImageSide;
    if (h.width <= 0 || height == 0 || h.width >= limit || height >= limit)
        return Refuse(c);
    s.width = h.width;
    s.height = static_cast<int32_t>(height);
    s.topDown = h.height < 0;

    size_t stride = 0;
    if (!CheckedRowBytes(s.width, s.fileBits, 4, &stride))
        return Refuse(c);
    s.stride = static_cast<uint32_t>(stride);

    const int64_t entries = TableEntries(h);
    if (entries < 0)
        return Refuse(c);
    // The colour table follows the information header, however long the
    // header says it is.
    const uint64_t headerStart = s.memory ? 0 : kFileHeaderBytes;
    const uint64_t tableStart = headerStart + h.size;
    // The table's place is checked against the real size before it is read. For an 8-bit file with
    // a 40-byte header and a full table, that means bytes 54 to 1078 must exist.
    if (!RangeFits(tableStart, static_cast<uint64_t>(entries) * 4, static_cast<uint64_t>(size)))
        return Refuse(c);
    // With a 40-byte header the position is already at the table; a longer one leaves bytes to
    // skip.
    if (h.size != kInfoHeaderBytes && !SeekTo(c, s.memory, tableStart))
        return Refuse(c);

    // The depth is set before the table is read and again after it, since the table may turn a
    // 1-bit image into an 8-bit one. The type chosen here is provisional for the same reason.
    c->image = ImagePlaneDescriptor{};
    c->image.depth = static_cast<int16_t>(s.depth);
    c->image.type = s.depth == 1 ? kImageTypeBitmap : (s.depth == 24 ? kImageTypeRgb : kImageTypeGrey);
    if (ReadColourTable(c, s, h, entries) < 0)
        return Refuse(c);
    c->image.depth = static_cast<int16_t>(s.depth); // a two-colour file now reads with 8
    // Stored and delivered rows differ in size: a 4-bit row 5 pixels wide takes 3 bytes, padded to
    // a stride of 4, but is handed over as 5 bytes, one for each index.
    s.rowBytes = static_cast<uint32_t>((static_cast<int64_t>(s.depth) * s.width + 7) / 8);

    // In a stream the pixels follow the table directly, at 40 + 1024 = 1064 for a full 8-bit
    // table; a file names its own offset.
    s.pixelOffset = s.memory ? static_cast<uint32_t>(tableStart + entries * 4) : dataOffset;
    uint64_t pixelBytes = 0;
    // All the rows must lie inside the source, so a truncated bitmap is refused at opening instead
    // of failing part-way through its rows. The product is checked for overflow before it is
    // compared.
    if (!CheckedMul(static_cast<uint64_t>(s.stride), static_cast<uint64_t>(s.height), &pixelBytes) ||
        !RangeFits(s.pixelOffset, pixelBytes, static_cast<uint64_t>(size)))
        return Refuse(c);

    ImagePlaneDescriptor& image = c->image;
    image.width = static_cast<int16_t>(s.width);
    image.height = static_cast<int16_t>(s.height);
    image.rowBytes = static_cast<int32_t>(s.rowBytes);
    image.xResolution = BmpDotsPerInch(h.xPixelsPerMetre);
    image.yResolution = BmpDotsPerInch(h.yPixelsPerMetre);
    c->pageCount = 1;
    c->pages[0].Assign(image);
    c->pageLayouts[0] = s.depth == 24 ? kPageLayoutRgb : kPageLayoutOneByte;

    // Allocated last, once the stride has been checked against the source. ReadBmpRows fills it
    // with one stored row at a time.
    s.row = new (std::nothrow) uint8_t[s.stride];
    if (s.row == nullptr) {
        DropState(c);
        return kStatusOutOfMemory;
    }
    return 0;
}

int16_t ReadBmpRows(ImageCodecContext* c)
{
    BmpState* state = StateOf(c);
    // The status for a missing state or band buffer is the out-of-memory one; a bad row number or
    // a failed read below gives kStatusWriteFailed, although this is the reading side.
    if (state == nullptr || c->rows == nullptr)
        return kStatusOutOfMemory;
    const BmpState& s = *state;
    const int32_t width = s.width;
    for (int i = 0; i < c->bandRows; ++i) {
        const int32_t r = c->bandStart + i;
        if (r < 0 || r >= s.height)
            return kStatusWriteFailed;
        // In a bottom-up file of 10 rows, image row 0 is stored row 9. Each row is sought
        // separately, so bands may be asked for in whatever order suits the caller.
        const int64_t stored = s.topDown ? r : s.height - r - 1;
        if (!SeekTo(c, s.memory, s.pixelOffset + static_cast<uint64_t>(stored) * s.stride) ||
            !ReadExact(c, s.memory, s.row, s.stride))
            return kStatusWriteFailed;
        uint8_t* out = c->rows + static_cast<size_t>(i) * s.rowBytes;
        const uint8_t* in = s.row;
        switch (s.fileBits) {
        case 24:
            // Bitmaps store blue, green, red, and the frame takes red first. The stride's padding
            // is read into the row buffer but not copied.
            for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
            break;
        case 1:
            // The leftmost pixel is the highest bit: for x = 10 the byte is in[1] and the shift is
            // 5. The resulting 0 or 1 indexes the two-colour palette.
            if (s.expandBits)
                for (int32_t x = 0; x < width; ++x)
                    out[x] = static_cast<uint8_t>((in[x >> 3] >> (7 - (x & 7))) & 1);
            else if (s.invert)
                for (uint32_t k = 0; k < s.rowBytes; ++k)
                    out[k] = static_cast<uint8_t>(~in[k]);
            else
                std::memcpy(out, in, s.rowBytes);
            break;
        case 4:
            // The left pixel of each pair is in the high four bits, so x = 0 takes the high half
            // of the first byte and x = 1 the low half.
            for (int32_t x = 0; x < width; ++x)
                out[x] = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
            break;
        default:
            std::memcpy(out, in, static_cast<size_t>(width));
            break;
        }
    }
    return c->bandRows;
}

int16_t BmpReaderClose(ImageCodecContext* c) { return DropState(c); }

// ---- Writer ----------------------------------------------------------------

int16_t BmpWriterOpen(ImageCodecContext* c)
{
    auto* state = new (std::nothrow) BmpState;
    if (state == nullptr)
        return kStatusOutOfMemory;
    SetState(c, state);
    BmpState& s = *state;
    s.memory = (c->options & kCodecOptionMemory) != 0;
    s.deviceBitmap = (c->options & kCodecOptionDeviceBitmap) != 0;

    // The page describes the rows the frame will hand over, which need not match the file's depth:
    // a 4-bit file is packed here from rows of one index a byte.
    ImagePlaneDescriptor& page = c->pages[0];
    page.Assign(c->image);
    c->pageCount = 1;
    c->pageLayouts[0] = kPageLayoutOneByte;
    if (c->image.depth >= 24) {
        page.depth = 24;
        c->pageLayouts[0] = kPageLayoutRgb;
    }
    int entries = 0;
    const uint32_t plainOptions = kCodecOptionCompositeMask | kCodecOptionMemory;
    // Composite and memory options do not change how the pixels are stored. With other options
    // set, a 24-bit image falls to the last branch and is written through an 8-bit page.
    if (c->image.depth >= 24 && (c->options & ~plainOptions) == 0) {
        s.fileBits = 24;
    } else if (c->image.depth == 1) {
        s.fileBits = 1;
        entries = 2;
    } else if (c->image.type == kImageTypeIndexed && c->record != nullptr && c->record->palette.count == 16) {
        s.fileBits = 4;
        entries = 16;
    } else {
        s.fileBits = 8;
        entries = 256;
        if (c->image.depth >= 24) {
            // The low 16 option bits are passed on with the page, which asks the frame for 8-bit
            // rows in place of the image's 24-bit ones.
            page.depth = 8;
            c->pageTransferOptions[0] = static_cast<int32_t>(c->options & 0xFFFF);
        }
    }
    s.depth = page.depth;
    s.width = page.width;
    s.height = page.height;
    size_t stride = 0;
    uint64_t pixelBytes = 0;
    // Pixel data is held to 2147483647 bytes, so adding at most 1078 bytes of headers still fits
    // the 32-bit file size.
    if (s.width <= 0 || s.height <= 0 || !CheckedRowBytes(s.width, s.fileBits, 4, &stride) ||
        !CheckedMul(static_cast<uint64_t>(stride), static_cast<uint64_t>(s.height), &pixelBytes) ||
        pixelBytes > 0x7FFFFFFF) {
        DropState(c);
        return kStatusNotSupported;
    }
    s.stride = static_cast<uint32_t>(stride);
    page.rowBytes = static_cast<int32_t>((static_cast<int64_t>(page.depth) * s.width + 7) / 8);
    s.rowBytes = static_cast<uint32_t>(page.rowBytes);

    // An 8-bit file gives 14 + 40 + 1024 = 1078; a 1-bit image in memory gives 40 + 8 = 48. Rows
    // are later sought from this offset.
    const uint32_t headers = (s.memory ? 0 : kFileHeaderBytes) + kInfoHeaderBytes + 4u * entries;
    s.pixelOffset = headers;
    const uint32_t fileSize = headers + static_cast<uint32_t>(pixelBytes);

    if (s.deviceBitmap) {
        uint8_t header[kDeviceBitmapHeaderBytes] = {};
        PutU32(header + 4, static_cast<uint32_t>(s.width));
        PutU32(header + 8, static_cast<uint32_t>(s.height));
        PutU32(header + 12, static_cast<uint32_t>((static_cast<int64_t>(s.fileBits) * s.width + 7) / 8));
        PutU16(header + 16, 1);
        PutU16(header + 18, static_cast<uint16_t>(s.fileBits));
        if (!WriteExact(c, s.memory, header, sizeof header)) {
            DropState(c);
            return kStatusWriteFailed;
        }
    } else {
        // Both headers are built in one buffer, so the memory form simply starts 14 bytes in.
        // Fields not set, compression among them, stay 0.
        uint8_t header[kFileHeaderBytes + kInfoHeaderBytes] = {};
        uint8_t* file = header;
        uint8_t* info = header + kFileHeaderBytes;
        file[0] = 'B';
        file[1] = 'M';
        PutU32(file + 2, fileSize);
        PutU32(file + 10, headers);
        PutU32(info, kInfoHeaderBytes);
        PutU32(info + 4, static_cast<uint32_t>(s.width));
        PutU32(info + 8, static_cast<uint32_t>(s.height));
        PutU16(info + 12, 1);
        PutU16(info + 14, static_cast<uint16_t>(s.fileBits));
        PutU32(info + 20, static_cast<uint32_t>(pixelBytes));
        PutU32(info + 24, static_cast<uint32_t>(BmpPixelsPerMetre(c->image.xResolution)));
        PutU32(info + 28, static_cast<uint32_t>(BmpPixelsPerMetre(c->image.yResolution)));
        PutU32(info + 32, static_cast<uint32_t>(entries));
        const uint8_t* start = s.memory ? info : file;
        const uint32_t count = s.memory ? kInfoHeaderBytes : kFileHeaderBytes + kInfoHeaderBytes;
        if (!WriteExact(c, s.memory, start, count)) {
            DropState(c);
            return kStatusWriteFailed;
        }
    }

    // Colours go out through the display gamma only for an image copied
    // out to memory whose record asks for it.
    CopyDisplayGammaTable(s.table);
    // In the other cases the gamma just copied is replaced by an identity table, so the row loop
    // and the palette can use the table without asking which case holds.
    if (!(s.memory && c->record != nullptr && c->record->noDisplayGamma == 0))
        for (int i = 0; i < 256; ++i)
            s.table[i] = static_cast<uint8_t>(i);

    if (!s.deviceBitmap && entries > 0) {
        uint8_t table[256 * 4] = {};
        // The palette is fetched while opening, so the reduction must already have one by then.
        // Later changes to it do not reach the table written here.
        const uint8_t* reduction = GetReductionPalette();
        const bool fromReduction = s.fileBits != 1 && reduction != nullptr &&
                                   (c->image.type == kImageTypeIndexed || c->image.depth >= 24);
        for (int i = 0; i < entries; ++i) {
            uint8_t rgb[3];
            // Bilevel files get black, then white, with no gamma, which matches the reader's plain
            // case where the bits are copied unchanged.
            if (s.fileBits == 1) {
                rgb[0] = rgb[1] = rgb[2] = i == 0 ? 0 : 255;
            } else if (fromReduction) {
                for (int k = 0; k < 3; ++k)
                    rgb[k] = s.table[reduction[i * 4 + k]];
            } else {
                rgb[0] = rgb[1] = rgb[2] = s.table[i];
            }
            // Turned to the stored order of blue, green, red; the fourth byte keeps its 0.
            table[i * 4] = rgb[2];
            table[i * 4 + 1] = rgb[1];
            table[i * 4 + 2] = rgb[0];
        }
        if (!WriteExact(c, s.memory, table, static_cast<uint32_t>(entries) * 4)) {
            DropState(c);
            return kStatusWriteFailed;
        }
    }
    // A file gets its full length at once, so the rows can go to their
    // places from the bottom up.
    if (!s.deviceBitmap && !s.memory && !SeekTo(c, false, fileSize)) {
        DropState(c);
        return kStatusWriteFailed;
    }
    // Zeroed on purpose: the row loop fills only the pixel bytes, so the padding up to the stride
    // is written as zeros and not as leftover memory.
    s.row = new (std::nothrow) uint8_t[s.stride]();
    if (s.row == nullptr) {
        DropState(c);
        return kStatusOutOfMemory;
    }
    return 0;
}

int16_t BmpWriterWriteRows(ImageCodecContext* c)
{
    BmpState* state = StateOf(c);
    if (state == nullptr || c->rows == nullptr)
        return kStatusOutOfMemory;
    BmpState& s = *state;
    const int32_t width = s.width;
    for (int i = 0; i < c->bandRows; ++i) {
        const int32_t r = c->bandStart + i;
        if (r < 0 || r >= s.height)
            return kStatusWriteFailed;
        const uint8_t* in = c->rows + static_cast<size_t>(i) * s.rowBytes;
        uint8_t* out = s.row;
        switch (s.fileBits) {
        case 24:
            // Swaps red and blue and passes each component through the output table. Palette
            // images had that table applied to their colours at opening, so their indices are
            // written untouched.
            for (int32_t x = 0; x < width; ++x, in += 3, out += 3) {
                out[0] = s.table[in[2]];
                out[1] = s.table[in[1]];
                out[2] = s.table[in[0]];
            }
            break;
        case 4:
            // Two indices share a byte, the left one high. With a width of 5, the last step at x =
            // 4 has no partner and leaves the low half 0.
            for (int32_t x = 0; x < width; x += 2) {
                const uint8_t high = static_cast<uint8_t>(in[x] << 4);
                out[x >> 1] = x + 1 < width ? static_cast<uint8_t>(high | (in[x + 1] & 0x0F)) : high;
            }
            break;
        default:
            std::memcpy(out, in, s.rowBytes);
            break;
        }
        // The first image row goes to the last stored place: with 10 rows, row 0 lands 9 strides
        // past the offset. A device bitmap is not sought, so its bands must arrive in order from
        // the top.
        if (!s.deviceBitmap && !SeekTo(c, s.memory, s.pixelOffset + static_cast<uint64_t>(s.height - r - 1) * s.stride))
            return kStatusWriteFailed;
        // The full stride is written, padding included, so the next row of a device bitmap starts
        // on a four-byte boundary from this one.
        if (!WriteExact(c, s.memory, s.row, s.stride))
            return kStatusWriteFailed;
    }
    return c->bandRows;
}

int16_t BmpWriterClose(ImageCodecContext* c) { return DropState(c); }

// ---- Identification ----------------------------------------------------------

int ReadBmpImageInfo(HFILE file, ImagePlaneDescriptor* out)
{
    // Identification is given the reader's own open and close functions, so the header checks
    // above apply to it too and a later change to them affects both.
    return ReadImageInfoThrough(file, out, ReadBmpHeader, BmpReaderClose);
}

// ---- The sets ----------------------------------------------------------------

namespace {
// Pages need nothing before or after their rows.
int16_t BmpPageNeedsNothing(ImageCodecContext*) { return 0; }
} // namespace

// The functions are matched by position: open, before a page, rows, after a page, close. They
// share one signature, so a swapped pair would still compile.
const CodecCallbackSet kBmpReaderCallbacks{ReadBmpHeader, BmpPageNeedsNothing, ReadBmpRows, BmpPageNeedsNothing,
                                           BmpReaderClose};
const CodecCallbackSet kBmpWriterCallbacks{BmpWriterOpen, BmpPageNeedsNothing, BmpWriterWriteRows,
                                           BmpPageNeedsNothing, BmpWriterClose};
