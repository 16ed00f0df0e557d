/*
 * Reads PCX files and single DCX pages and writes PCX files, through two callback sets that share
 * one PcxState attached to the codec context. A read finds the page, checks the header and builds
 * the palette in Open, starts the shared codec buffer in BeginPage, decodes bands of rows and
 * frees everything in Close. A write sends the header straight to the file in Open, run-length
 * codes its rows through the same buffer, then adds any palette and flushes in Close. DropState
 * ends both paths as well as refused opens, so it has to cope with a half-built state.
 */
#include "formats/codec/PcxCodec.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/streams/BufferedCodecFile.h"
#include "imaging/display/ScreenPalettes.h"
#include "model/ReductionPalette.h"
#include "platform/win/BoundedReader.h"
#include "platform/win/Files.h"
#include "services/ByteOrder.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

constexpr uint32_t kHeaderBytes = 128;
constexpr uint8_t kManufacturer = 10;
constexpr uint8_t kRunLength = 1;
constexpr uint8_t kPaletteMarker = 12;
constexpr uint32_t kPaletteBytes = 769; // the marker and 256 entries
constexpr uint16_t kPaletteKindGrey = 2;
// Page numbers count from 0, so the largest one FindPage accepts is 1022.
constexpr int kDcxMaxPages = 1023;
constexpr uint16_t kDefaultResolution = 72;

// Made by Open and owned by the context until DropState. The writer relies on the default of one
// plane and sets 3 for colour alone.
struct PcxState {
    int bits = 8;        // bits per pixel per plane in the file
    int planes = 1;
    int depth = 8;       // handed to the frame: 1, 8 or 24
    int32_t width = 0;
    int32_t height = 0;
    uint32_t lineBytes = 0; // bytes per plane line in the file
    uint32_t rowBytes = 0;  // a row as the frame hands it
    // File position of the first coded byte, kept because reading the end palette moves the file.
    int64_t pixelStart = 0;
    // Set once BeginCodecBuffer has succeeded. The buffer is shared, so DropState may end it just
    // when this state began it.
    bool bufferStarted = false;
    // Remembers a failed row write, so that PcxWriterClose adds no palette and reports the
    // failure.
    bool failed = false;
    // Writing.
    uint32_t sampleBytes = 0; // a plane line before its fill byte
    // Owned by the state; stays null while reading.
    uint8_t* coded = nullptr; // one coded plane line
    // Reading: a row's plane lines as decoded.
    std::vector<uint8_t> lines;
};

PcxState* StateOf(ImageCodecContext* c) { return CodecStateOf<PcxState>(c); }

void SetState(ImageCodecContext* c, PcxState* state) { SetCodecState(c, state); }

// Clears the context's pointer at the end, so a second call finds no state and does nothing.
int16_t DropState(ImageCodecContext* c)
{
    PcxState* state = StateOf(c);
    if (state != nullptr) {
        if (state->bufferStarted)
            EndCodecBuffer();
        delete[] state->coded;
        delete state;
    }
    SetState(c, nullptr);
    return 0;
}

// Frees what Open has set up and passes the status on. References to the state are dead
// afterwards, so callers return at once.
int16_t Refuse(ImageCodecContext* c, int16_t status = kStatusNotSupported)
{
    DropState(c);
    return status;
}

bool SeekTo(HFILE file, int64_t position) { return SeekFile64(file, position, FILE_BEGIN) == position; }

// The page's offset and where the page ends: a plain PCX file from where
// the file stands to its end; a DCX page from its table entry to the next
// page's offset (or the end of the file). False for a broken table.
bool FindPage(HFILE file, int page, int64_t fileSize, int64_t* offset, int64_t* end)
{
    // The position at entry is where a plain PCX image starts, whereas the offsets in a DCX table
    // count from the start of the file. The reads below move the position, so the caller has to
    // seek to *offset.
    const int64_t start = SeekFile64(file, 0, FILE_CURRENT);
    uint8_t magic[4];
    if (start < 0 || !ReadExact(file, magic, sizeof magic))
        return false;
    vl::platform::BoundedReader in(magic, sizeof magic);
    if (in.U32() != kDcxMagic) {
        *offset = start;
        *end = fileSize;
        return true;
    }
    if (page < 0 || page >= kDcxMaxPages)
        return false;
    uint32_t at = 0;
    // A 0 before the wanted entry ends the table, so for page 2 the entries 0, 1 and 2 must all be
    // non-zero.
    for (int i = 0; i <= page; ++i) {
        uint8_t word[4];
        if (!ReadExact(file, word, sizeof word))
            return false;
        vl::platform::BoundedReader w(word, sizeof word);
        at = w.U32();
        if (at == 0)
            return false;
    }
    *offset = at;
    *end = fileSize;
    // The following entry bounds the page. With offsets 4100, 9000 and 0, page 0 ends at 9000 and
    // page 1 at the end of the file. A following entry that is not above this offset, or not
    // inside the file, is ignored.
    uint8_t word[4];
    if (ReadExact(file, word, sizeof word)) {
        vl::platform::BoundedReader w(word, sizeof word);
        const uint32_t next = w.U32();
        if (next > at && next < fileSize)
            *end = next;
    }
    return *offset < fileSize;
}

// Reads the 769-byte palette that ends at `end` into the record's table.
bool ReadEndPalette(HFILE file, int64_t offset, int64_t end, uint8_t* table)
{
    // The page must have room for a header and a whole palette, 128 + 769 = 897 bytes, so the
    // palette cannot overlap the header.
    if (end - offset < static_cast<int64_t>(kHeaderBytes + kPaletteBytes) || !SeekTo(file, end - kPaletteBytes))
        return false;
    uint8_t bytes[kPaletteBytes];
    if (!ReadExact(file, bytes, kPaletteBytes) || bytes[0] != kPaletteMarker)
        return false;
    std::memcpy(table, bytes + 1, 768);
    return true;
}

// Decodes the n bytes of a row's plane lines (every plane, padding
// included) into `out`: a run carries on into the next plane of the same
// row, and what is left of one at the row's end is dropped. False when the
// input ends first. The bytes held in the buffer are walked directly; only
// a code that straddles a refill goes through Get.
bool DecodeRowLines(HeldCodecInput& in, uint8_t* out, uint32_t n)
{
    uint8_t* const end = out + n;
    while (out != end) {
        uint32_t held = 0;
        const uint8_t* const first = in.Span(&held);
        const uint8_t* p = first;
        // With 10 bytes held, `last` is first + 9 and p[1] can be read for each p below it. With 0
        // or 1 byte held the inner loop is skipped.
        const uint8_t* const last = held >= 2 ? first + held - 1 : first; // a code's two bytes fit before it
        // A run code moves p by two and can carry it one past `last`, so the test has to be "less
        // than" and not "not equal".
        while (out != end && p < last) {
            const uint8_t b = *p;
            if (b < 0xC0) {
                *out++ = b;
                ++p;
                continue;
            }
            const uint8_t value = p[1];
            p += 2;
            // Clipping to the room left drops a run's excess: with 5 bytes to go, the code 0xCA
            // (count 10) writes 5. A count of 0 writes nothing but still uses up both bytes.
            const uint32_t room = static_cast<uint32_t>(end - out);
            uint32_t count = b & 0x3Fu;
            count = count < room ? count : room;
            if (count <= 8) {
                for (uint32_t k = 0; k < count; ++k)
                    out[k] = value;
            } else {
                std::memset(out, value, count);
            }
            out += count;
        }
        // The bytes taken directly must be accounted for before Get is used, or Get would return
        // them again.
        in.Advance(static_cast<uint32_t>(p - first));
        if (out == end)
            break;
        // At most one byte of the span is left here. Get takes the next byte, a second Get fetches
        // the value if it was a run code, and the outer loop then returns to walking the span.
        const int b = in.Get();
        if (b < 0)
            return false;
        if (b < 0xC0) {
            *out++ = static_cast<uint8_t>(b);
            continue;
        }
        const int value = in.Get();
        if (value < 0)
            return false;
        const uint32_t room = static_cast<uint32_t>(end - out);
        const uint32_t count = (b & 0x3Fu) < room ? (b & 0x3Fu) : room;
        std::memset(out, value, count);
        out += count;
    }
    return true;
}

} // namespace

// ---- Reader ----------------------------------------------------------------

int16_t PcxReaderOpen(ImageCodecContext* c)
{
    // The state is attached before anything is checked, so that Refuse can free it on each way out
    // below.
    auto* state = new (std::nothrow) PcxState;
    if (state == nullptr)
        return kStatusOutOfMemory;
    SetState(c, state);
    PcxState& s = *state;
    const HFILE file = c->file;

    // The size is found by seeking to the end and back, as FindPage needs the file where it stood
    // at entry.
    const int64_t here = SeekFile64(file, 0, FILE_CURRENT);
    const int64_t fileSize = SeekFile64(file, 0, FILE_END);
    if (here < 0 || fileSize < 0 || !SeekTo(file, here))
        return Refuse(c);
    const int page = c->record != nullptr ? c->record->untitledNumber : 0;
    int64_t offset = 0;
    int64_t end = 0;
    if (!FindPage(file, page, fileSize, &offset, &end) || !SeekTo(file, offset))
        return Refuse(c);

    uint8_t header[kHeaderBytes];
    if (!ReadExact(file, header, kHeaderBytes))
        return Refuse(c);
    vl::platform::BoundedReader in(header, kHeaderBytes);
    const uint8_t manufacturer = in.U8();
    const uint8_t version = in.U8();
    const uint8_t encoding = in.U8();
    s.bits = in.U8();
    const int32_t xmin = in.U16();
    const int32_t ymin = in.U16();
    const int32_t xmax = in.U16();
    const int32_t ymax = in.U16();
    const uint16_t xResolution = in.U16();
    const uint16_t yResolution = in.U16();
    const uint8_t* colourMap = header + 16;
    s.planes = header[65];
    // The colour map and the plane count come before these two fields, so they get a reader of
    // their own that starts at byte 66.
    vl::platform::BoundedReader tail(header + 66, 4);
    s.lineBytes = tail.U16();
    const uint16_t paletteKind = tail.U16();

    if (manufacturer != kManufacturer || encoding != kRunLength ||
        (version != 0 && version != 2 && version != 3 && version != 5))
        return Refuse(c);
    // 1 bit in three planes would be three interleaved bitmaps in one, 4
    // bits in three a colour image the frame has no layout for.
    const bool known = (s.planes == 1 && (s.bits == 1 || s.bits == 4 || s.bits == 8)) || (s.planes == 3 && s.bits == 8);
    if (!known)
        return Refuse(c);
    // The corners are inclusive: xmin 0 and xmax 639 make 640 columns. Corners in reverse order
    // give a size of 0 or less, which is refused below.
    s.width = xmax - xmin + 1;
    s.height = ymax - ymin + 1;
    s.depth = s.bits == 1 ? 1 : (s.planes == 3 ? 24 : 8);
    const int32_t limit = s.depth == 1 ? kMaxBilevelImageSide : kMaxImageSide;
    if (s.width <= 0 || s.height <= 0 || s.width >= limit || s.height >= limit)
        return Refuse(c);
    // Rounded up to whole bytes: 5 pixels of 4 bits need (20 + 7) / 8 = 3. Longer lines carry
    // padding. Shorter ones must be refused here, because PcxReaderReadRows takes this much from
    // each line without another check.
    const uint32_t needed = static_cast<uint32_t>((static_cast<int64_t>(s.bits) * s.width + 7) / 8);
    if (s.lineBytes < needed)
        return Refuse(c);
    // Uses the depth handed out and not the bits in the file, so the same 5 pixels make a row of 5
    // bytes.
    s.rowBytes = static_cast<uint32_t>((static_cast<int64_t>(s.depth) * s.width + 7) / 8);

    ImagePlaneDescriptor& image = c->image;
    image = ImagePlaneDescriptor{};
    image.width = static_cast<int16_t>(s.width);
    image.height = static_cast<int16_t>(s.height);
    image.depth = static_cast<int16_t>(s.depth);
    image.rowBytes = static_cast<int32_t>(s.rowBytes);
    // A pair equal to the picture's size says nothing about density, so the default replaces it.
    // Otherwise each axis falls back by itself: 300 x 0 becomes 300 x 72.
    if (xResolution == s.width && yResolution == s.height) {
        image.xResolution = image.yResolution = kDefaultResolution;
    } else {
        image.xResolution = xResolution != 0 ? xResolution : kDefaultResolution;
        image.yResolution = yResolution != 0 ? yResolution : kDefaultResolution;
    }
    image.type = s.depth == 1 ? kImageTypeBitmap : (s.depth == 24 ? kImageTypeRgb : kImageTypeGrey);

    if (s.depth == 8) {
        uint8_t table[768] = {};
        int entries = 256;
        int16_t type = kImageTypeGrey;
        // The grey kind needs no table from the file: index i becomes grey level i.
        if (s.bits == 8 && paletteKind == kPaletteKindGrey) {
            for (int i = 0; i < 256; ++i)
                table[i * 3] = table[i * 3 + 1] = table[i * 3 + 2] = static_cast<uint8_t>(i);
        } else if (s.bits == 4) {
            // Sixteen colours come from the header's map. For the grey kind they are spread by 17
            // instead, so 1 becomes 17 and 15 becomes 255. The image stays indexed because its
            // pixel values run from 0 to 15.
            entries = 16;
            type = kImageTypeIndexed;
            for (int i = 0; i < 16; ++i)
                for (int k = 0; k < 3; ++k)
                    table[i * 3 + k] = paletteKind == kPaletteKindGrey ? static_cast<uint8_t>(i * 17) : colourMap[i * 3 + k];
        } else {
            // Other 8-bit pages depend on the palette at their end and are refused without it.
            if (!ReadEndPalette(file, offset, end, table))
                return Refuse(c);
            // One entry with unequal red, green and blue makes the image indexed. A table of pure
            // greys leaves it grey, but still goes to the record.
            for (int i = 0; i < 256; ++i)
                if (table[i * 3] != table[i * 3 + 1] || table[i * 3 + 1] != table[i * 3 + 2])
                    type = kImageTypeIndexed;
        }
        image.type = type;
        if (ImageDescriptorRecord* record = c->record) {
            ImagePalette& palette = record->palette;
            palette = ImagePalette{};
            for (int i = 0; i < entries; ++i)
                for (int k = 0; k < 3; ++k)
                    palette.entries[i][k] = table[i * 3 + k];
            palette.count = static_cast<uint16_t>(entries);
            palette.tag = IsWebPalette(&palette) ? 1 : NewPaletteTag();
            record->type = type;
        }
    }
    s.pixelStart = offset + kHeaderBytes;
    c->pageCount = 1;
    // Comes last, so that page 0 gets the type chosen from the palette.
    c->pages[0].Assign(image);
    c->pageLayouts[0] = s.depth == 24 ? kPageLayoutRgb : kPageLayoutOneByte;
    return 0;
}

// The line buffer is allocated before the codec buffer is begun, so running out of memory there
// leaves nothing shared to undo. After a failure the state stays with the context until DropState.
int16_t PcxReaderBeginPage(ImageCodecContext* c)
{
    PcxState* state = StateOf(c);
    if (state == nullptr)
        return kStatusOutOfMemory;
    // A repeated call must not seek again, as that would rewind a running read to its first row.
    if (state->bufferStarted)
        return 0;
    if (!SeekTo(c->file, state->pixelStart))
        return kStatusNotSupported;
    try {
        state->lines.resize(static_cast<size_t>(state->lineBytes) * static_cast<size_t>(state->planes));
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }
    if (BeginCodecBuffer() != 0)
        return kStatusOutOfMemory;
    state->bufferStarted = true;
    StartCodecRead(c->file);
    return 0;
}

// Returns the number of rows, or -1 when no page was begun or the input ends inside the band.
int16_t PcxReaderReadRows(ImageCodecContext* c)
{
    PcxState* state = StateOf(c);
    if (state == nullptr || c->rows == nullptr || !state->bufferStarted)
        return -1;
    PcxState& s = *state;
    const uint32_t width = static_cast<uint32_t>(s.width);
    const uint32_t lineBytes = s.lineBytes;
    uint8_t* const lines = s.lines.data();
    HeldCodecInput in;
    for (int i = 0; i < c->bandRows; ++i) {
        uint8_t* row = c->rows + static_cast<size_t>(i) * s.rowBytes;
        if (!DecodeRowLines(in, lines, lineBytes * static_cast<uint32_t>(s.planes))) {
            // Store runs on both ways out, since the next band makes its own HeldCodecInput and
            // has to go on where this one stopped.
            in.Store();
            return -1;
        }
        if (s.planes == 3) {
            // A file row holds its reds, then its greens, then its blues. The planes lie lineBytes
            // apart, padding included, while `width` samples are taken from each.
            const uint8_t* red = lines;
            const uint8_t* green = lines + lineBytes;
            const uint8_t* blue = lines + 2 * static_cast<size_t>(lineBytes);
            for (uint32_t x = 0; x < width; ++x, row += 3) {
                row[0] = red[x];
                row[1] = green[x];
                row[2] = blue[x];
            }
        } else if (s.bits == 4) {
            // The high nibble is the left pixel. At width 5 the third byte gives row[4] alone;
            // without the test its low nibble would land in the next row or past the band.
            for (uint32_t x = 0; x < width; x += 2) {
                const uint8_t v = lines[x / 2];
                row[x] = static_cast<uint8_t>(v >> 4);
                if (x + 1 < width)
                    row[x + 1] = static_cast<uint8_t>(v & 0x0F);
            }
        } else {
            std::memcpy(row, lines, s.rowBytes); // 8 bits, or a bilevel row's bytes
        }
    }
    in.Store();
    return c->bandRows;
}

int16_t PcxReaderClose(ImageCodecContext* c) { return DropState(c); }

int CountDcxPages(HFILE file)
{
    uint8_t magic[4];
    if (!SeekTo(file, 0) || !ReadExact(file, magic, sizeof magic))
        return 0;
    vl::platform::BoundedReader in(magic, sizeof magic);
    if (in.U32() != kDcxMagic)
        return 1;
    int pages = 0;
    uint8_t word[4];
    // The table ends at a 0, at the page limit or with the file; pages counted by then still
    // count.
    while (pages < kDcxMaxPages && ReadExact(file, word, sizeof word)) {
        vl::platform::BoundedReader w(word, sizeof word);
        if (w.U32() == 0)
            break;
        ++pages;
    }
    return pages;
}

// Runs Open and Close without BeginPage, so bufferStarted stays false and Close does not end a
// buffer that another read or write may be using.
int ReadPcxImageInfo(HFILE file, ImagePlaneDescriptor* out)
{
    return ReadImageInfoThrough(file, out, PcxReaderOpen, PcxReaderClose);
}

// ---- Writer ----------------------------------------------------------------

size_t EncodePcxLine(const uint8_t* line, size_t n, size_t step, uint8_t* out)
{
    uint8_t* o = out;
    const bool fill = (n & 1) != 0;
    size_t i = 0;
    while (i < n) {
        const uint8_t v = line[i * step];
        size_t run = 1;
        // A count has six bits, so a run stops at 63: 100 equal bytes become runs of 63 and 37.
        while (i + run < n && run < 63 && line[(i + run) * step] == v)
            ++run;
        i += run;
        // The fill byte joins a last run of 0xFF that has room for it.
        if (fill && i == n && v == 0xFF && run < 63) {
            *o++ = static_cast<uint8_t>(0xC0 + run + 1);
            *o++ = 0xFF;
            // Three bytes of 0xFF go out as C4 FF, a run of four with the fill byte. A run of 63
            // cannot grow and is followed by C1 FF instead.
            return static_cast<size_t>(o - out);
        }
        // From 0xC0 up a byte would read as a run code, so a single 0xC5 goes out as C1 C5.
        if (run == 1 && v < 0xC0) {
            *o++ = v;
        } else {
            *o++ = static_cast<uint8_t>(0xC0 + run);
            *o++ = v;
        }
    }
    // The fill byte has not joined a run, so it becomes a run of one. At worst each byte and the
    // fill take two, hence the 2 x (n + 1) asked of `out`.
    if (fill) {
        *o++ = 0xC1;
        *o++ = 0xFF;
    }
    return static_cast<size_t>(o - out);
}

int16_t PcxWriterOpen(ImageCodecContext* c)
{
    auto* state = new (std::nothrow) PcxState;
    if (state == nullptr)
        return kStatusOutOfMemory;
    SetState(c, state);
    PcxState& s = *state;

    ImagePlaneDescriptor& page = c->pages[0];
    page.Assign(c->image);
    c->pageCount = 1;
    c->pageLayouts[0] = kPageLayoutOneByte;
    // Deeper pages, such as 32 bits, are written as three 8-bit planes too.
    if (c->image.depth >= 24) {
        page.depth = 24;
        c->pageLayouts[0] = kPageLayoutRgb;
        s.planes = 3;
        // The file keeps every colour: no reduction bit that the options
        // word may carry from another format reaches the transfer.
        c->pageTransferOptions[0] = 0;
    } else if (c->image.depth != 1 && c->image.depth != 8) {
        return Refuse(c);
    }
    s.depth = page.depth;
    s.bits = s.depth == 1 ? 1 : 8;
    s.width = page.width;
    s.height = page.height;
    if (s.width <= 0 || s.height <= 0)
        return Refuse(c);
    page.rowBytes = static_cast<int32_t>((static_cast<int64_t>(s.depth) * s.width + 7) / 8);
    s.rowBytes = static_cast<uint32_t>(page.rowBytes);
    // A colour page 5 pixels wide has rows of 15 bytes, 5 samples per plane and plane lines of 6
    // with the fill byte.
    s.sampleBytes = s.rowBytes / static_cast<uint32_t>(s.planes);
    s.lineBytes = s.sampleBytes + (s.sampleBytes & 1);

    uint8_t header[kHeaderBytes] = {};
    header[0] = kManufacturer;
    header[1] = s.depth == 1 ? 3 : 5;
    header[2] = kRunLength;
    header[3] = static_cast<uint8_t>(s.bits);
    // xmin and ymin stay 0, so the inclusive far corner is the size less one.
    PutLe16(header + 8, static_cast<uint32_t>(s.width - 1));
    PutLe16(header + 10, static_cast<uint32_t>(s.height - 1));
    PutLe16(header + 12, c->image.xResolution);
    PutLe16(header + 14, c->image.yResolution);
    // Some readers colour bilevel files from the header's map: black, white.
    if (s.depth == 1)
        std::memset(header + 19, 255, 3);
    header[65] = static_cast<uint8_t>(s.planes);
    PutLe16(header + 66, s.lineBytes);
    // For 8-bit pages a kind other than grey makes PcxReaderOpen look for the palette that
    // PcxWriterClose puts at the end.
    PutLe16(header + 68, 1);
    // Written directly, before StartCodecWrite, so the header lies in front of the buffered data.
    if (_lwrite(c->file, reinterpret_cast<LPCSTR>(header), kHeaderBytes) != kHeaderBytes)
        return Refuse(c, kStatusWriteFailed);
    s.coded = new (std::nothrow) uint8_t[2 * (static_cast<size_t>(s.lineBytes) + 1)];
    if (s.coded == nullptr || BeginCodecBuffer() != 0)
        return Refuse(c, kStatusOutOfMemory);
    s.bufferStarted = true;
    StartCodecWrite(c->file);
    return 0;
}

int16_t PcxWriterWriteRows(ImageCodecContext* c)
{
    PcxState* state = StateOf(c);
    if (state == nullptr || c->rows == nullptr)
        return kStatusOutOfMemory;
    PcxState& s = *state;
    for (int i = 0; i < c->bandRows; ++i) {
        const uint8_t* row = c->rows + static_cast<size_t>(i) * s.rowBytes;
        for (int plane = 0; plane < s.planes; ++plane) {
            // Starting at row + plane and stepping by the plane count picks one colour out of
            // packed RGB: plane 1 takes bytes 1, 4, 7. Coding each plane by itself keeps runs from
            // crossing into the next.
            const size_t n = EncodePcxLine(row + plane, s.sampleBytes, static_cast<size_t>(s.planes), s.coded);
            if (WriteCodecBytes(s.coded, static_cast<uint32_t>(n)) != 0) {
                s.failed = true;
                return kStatusWriteFailed;
            }
        }
    }
    return c->bandRows;
}

int16_t PcxWriterClose(ImageCodecContext* c)
{
    PcxState* state = StateOf(c);
    if (state == nullptr)
        return kStatusWriteFailed;
    PcxState& s = *state;
    // A local copy, because DropState deletes the state before the result is returned.
    bool failed = s.failed || !s.bufferStarted;
    // bits is 8 for colour pages as well, so they also get the marker, followed by a grey ramp.
    if (!failed && s.bits == 8) {
        uint8_t palette[kPaletteBytes];
        palette[0] = kPaletteMarker;
        // An indexed page takes its colours from the reduction palette when there is one (4 bytes
        // an entry, the first 3 used), else from the record, else a grey ramp.
        const uint8_t* reduction = GetReductionPalette();
        for (int i = 0; i < 256; ++i) {
            uint8_t* e = palette + 1 + i * 3;
            if (c->image.type == kImageTypeIndexed && c->image.depth == 8) {
                if (reduction != nullptr)
                    std::memcpy(e, reduction + i * 4, 3);
                else if (c->record != nullptr)
                    std::memcpy(e, c->record->palette.entries[i], 3);
                else
                    e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
            } else {
                e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
            }
        }
        failed = WriteCodecBytes(palette, kPaletteBytes) != 0;
    }
    // FlushCodecBuffer reports failure with 0, the reverse of WriteCodecBytes. It has to come
    // before DropState, which ends the buffer.
    if (!failed && FlushCodecBuffer() == 0)
        failed = true;
    DropState(c);
    return failed ? kStatusWriteFailed : 0;
}

// ---- The sets ----------------------------------------------------------------

namespace {
int16_t PcxPageNeedsNothing(ImageCodecContext*) { return 0; }
} // namespace

const CodecCallbackSet kPcxReaderCallbacks{PcxReaderOpen, PcxReaderBeginPage, PcxReaderReadRows, PcxPageNeedsNothing,
                                           PcxReaderClose};
// The writer needs no begin step, as PcxWriterOpen has already started the buffer.
const CodecCallbackSet kPcxWriterCallbacks{PcxWriterOpen, PcxPageNeedsNothing, PcxWriterWriteRows,
                                           PcxPageNeedsNothing, PcxWriterClose};
