/*
 * Reads and writes Photoshop images (bitmap, grey, indexed and RGB) through the codec frame's
 * callbacks. Opening parses or writes everything ahead of the pixel data and leaves a PsdState in
 * the context's codecArea; the row calls work from the sizes and offsets stored there, and closing
 * frees it. The file keeps each channel as a separate plane while the frame hands over bands of
 * whole rows, so a row call visits one place in the file per channel and interleaves or splits the
 * samples. Raw and packed rows can be read; only raw rows are written.
 */
#include "formats/codec/PsdCodec.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "imaging/display/ScreenPalettes.h"
#include "model/ReductionPalette.h"
#include "platform/win/BoundedReader.h"
#include "platform/win/Files.h"
#include "services/ByteOrder.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

constexpr uint32_t kHeaderBytes = 26;
constexpr uint32_t kPaletteBytes = 768;
constexpr uint16_t kResolutionResource = 1005;
constexpr uint32_t kResolutionBytes = 16;
// Pixels per inch reported when the file has no resolution block or the block holds a zero.
constexpr uint16_t kDefaultResolution = 72;
constexpr uint16_t kModeBitmap = 0;
constexpr uint16_t kModeGrey = 1;
constexpr uint16_t kModeIndexed = 2;
constexpr uint16_t kModeRgb = 3;
constexpr uint16_t kMaxChannels = 56;
constexpr uint32_t kSignature = 0x38425053u; // "8BPS"
constexpr uint32_t kResourceSignature = 0x3842494Du; // "8BIM"

// Created by the open calls and freed by DropState. The writer leaves compression, fileChannels,
// lengths, offsets and packed alone, as it stores raw rows.
struct PsdState {
    int channels = 1;       // channels read or written (3 for RGB, else 1)
    int fileChannels = 1;   // channels the file holds
    int depth = 8;          // handed to the frame: 1, 8 or 24
    uint16_t mode = kModeGrey;
    uint16_t compression = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t channelRow = 0; // one channel row in the file
    uint32_t rowBytes = 0;   // a row as the frame hands it
    // Absolute file position of the first pixel byte; row positions are computed from it.
    int64_t dataStart = 0;
    // Packed data: the length and offset from dataStart of every row of the
    // channels read, channel after channel.
    std::vector<uint16_t> lengths;
    // 64-bit because the sum of many 16-bit row lengths can outgrow 32 bits.
    std::vector<int64_t> offsets;
    std::vector<uint8_t> packed;  // one packed row, 2 x width bytes
    // Grows to the largest band seen and is then reused.
    std::vector<uint8_t> channel; // rows of one channel for one band
};

// codecArea holds only the pointer, not the state itself. It is copied out bytewise, so the area
// needs no particular type or alignment.
PsdState* StateOf(ImageCodecContext* c)
{
    PsdState* state = nullptr;
    std::memcpy(&state, c->codecArea, sizeof state);
    return state;
}

void SetState(ImageCodecContext* c, PsdState* state) { std::memcpy(c->codecArea, &state, sizeof state); }

// Clearing the pointer after the delete makes a second call harmless: it deletes null and still
// returns 0.
int16_t DropState(ImageCodecContext* c)
{
    delete StateOf(c);
    SetState(c, nullptr);
    return 0;
}

// Used by the open calls once the state is stored, so a failed open leaves no state behind and a
// later StateOf gives null.
int16_t Refuse(ImageCodecContext* c, int16_t status = kStatusNotSupported)
{
    DropState(c);
    return status;
}

// Success means the file landed exactly on the requested position; a negative position fails
// without touching the file.
bool SeekTo(HFILE file, int64_t position)
{
    return position >= 0 && SeekFile64(file, position, FILE_BEGIN) == position;
}

// Moves by zero bytes to learn where the file stands; callers take a negative result as failure.
int64_t Position(HFILE file) { return SeekFile64(file, 0, FILE_CURRENT); }

bool ReadBe32(HFILE file, uint32_t* value)
{
    uint8_t bytes[4];
    if (!ReadExact(file, bytes, 4))
        return false;
    *value = Be32(bytes);
    return true;
}

// Appends the low `bytes` bytes of the value, highest first: 28 in 4 bytes becomes 00 00 00 1C.
void PutBe(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Walks the image resources of `length` bytes from where the file stands
// and takes the resolution from block 1005. False when a block reaches
// past the section or the file ends first.
bool ReadResources(HFILE file, uint32_t length, ImagePlaneDescriptor* image)
{
    const int64_t start = Position(file);
    // The arithmetic is 64-bit, so a 32-bit length read from the file cannot wrap the end of the
    // section or of a block.
    const int64_t end = start + length;
    int64_t at = start;
    while (end - at >= 12) { // signature, id, empty name, data length
        // Signature (4), id (2) and the name's length byte (1), enough to work out where the data
        // length stands.
        uint8_t head[7];
        if (!SeekTo(file, at) || !ReadExact(file, head, sizeof head))
            return false;
        const uint32_t signature = Be32(head);
        const uint16_t id = Be16(head + 4);
        // The name's length byte and the name, padded to an even count.
        const int64_t nameBytes = (1 + static_cast<int64_t>(head[6]) + 1) & ~int64_t{1};
        uint32_t dataLength = 0;
        // Seeks again because the name has a variable size: an empty name takes 2 bytes with its
        // pad, a 3-letter name 4, a 4-letter name 6.
        if (!SeekTo(file, at + 6 + nameBytes) || !ReadBe32(file, &dataLength))
            return false;
        const int64_t data = at + 6 + nameBytes + 4;
        // Block data is padded to an even count too: 17 bytes of data move the next block on by
        // 18.
        const int64_t next = data + ((static_cast<int64_t>(dataLength) + 1) & ~int64_t{1});
        if (next > end)
            return false;
        // Other blocks, including ones with a different signature, are not refused; they are
        // stepped over by their length.
        if (signature == kResourceSignature && id == kResolutionResource && dataLength >= kResolutionBytes) {
            uint8_t resolution[kResolutionBytes];
            if (!ReadExact(file, resolution, kResolutionBytes))
                return false;
            // The integer parts of the 16.16 values; the unit words only
            // say how the resolution was shown, the values are per inch.
            const uint16_t x = Be16(resolution);
            const uint16_t y = Be16(resolution + 8);
            image->xResolution = x != 0 ? x : kDefaultResolution;
            image->yResolution = y != 0 ? y : kDefaultResolution;
        }
        at = next;
    }
    // Fewer than 12 bytes may remain, too few for a block. The seek passes over them, so the
    // caller finds the next section's length here.
    return SeekTo(file, end);
}

// Reads the table of packed row lengths (every channel's rows in the file)
// and keeps the lengths and running offsets of the channels read.
bool ReadRowLengths(HFILE file, PsdState& s)
{
    // The channels read come first in the table. An RGB file with 4 channels and 10 rows has 40
    // entries, of which the first 30 are kept.
    const size_t kept = static_cast<size_t>(s.channels) * static_cast<size_t>(s.height);
    const size_t total = static_cast<size_t>(s.fileChannels) * static_cast<size_t>(s.height);
    s.lengths.resize(kept);
    s.offsets.resize(kept);
    // The caller must size s.packed beforehand, since its size is the longest packed row accepted.
    const uint32_t limit = static_cast<uint32_t>(s.packed.size());
    uint8_t chunk[4096];
    size_t index = 0;
    int64_t offset = 0;
    while (index < total) {
        const size_t count = total - index < sizeof chunk / 2 ? total - index : sizeof chunk / 2;
        if (!ReadExact(file, chunk, static_cast<uint32_t>(count * 2)))
            return false;
        for (size_t k = 0; k < count; ++k, ++index) {
            // Entries of unused channels are still read, because the file must end up just past
            // the table, where the pixel data starts.
            if (index >= kept)
                continue;
            const uint16_t length = Be16(chunk + 2 * k);
            // This check lets PsdReaderReadRows read a packed row into s.packed without testing
            // its length again.
            if (length > limit)
                return false;
            s.lengths[index] = length;
            // Rows are packed back to back, so each offset is the sum of the lengths before it:
            // lengths 5, 7 and 4 give offsets 0, 5 and 12.
            s.offsets[index] = offset;
            offset += length;
        }
    }
    return true;
}

// Places one channel row of the file into the frame's row.
void PlaceChannelRow(const PsdState& s, int channel, const uint8_t* from, uint8_t* row)
{
    // The file and the frame give bitmap bits opposite meanings, so each byte is inverted, 0xF0
    // becoming 0x0F. Unused bits at the end of a row are inverted as well.
    if (s.mode == kModeBitmap) {
        for (uint32_t x = 0; x < s.channelRow; ++x)
            row[x] = static_cast<uint8_t>(~from[x]);
    } else if (s.channels == 3) {
        // Samples of one channel land three bytes apart: channel 1 of pixel 2 goes to row[7]. The
        // row is complete only after all three channels have been placed.
        uint8_t* to = row + channel;
        for (int32_t x = 0; x < s.width; ++x, to += 3)
            *to = from[x];
    } else {
        std::memcpy(row, from, s.channelRow);
    }
}

} // namespace

// Expands one PackBits row and succeeds only when exactly rowBytes bytes come out. Input left over
// after that is ignored; input that ends early, or a run that would overshoot the row, fails.
bool UnpackPsdRow(const uint8_t* packed, size_t packedBytes, uint8_t* row, size_t rowBytes)
{
    size_t in = 0;
    size_t out = 0;
    while (out < rowBytes) {
        if (in >= packedBytes)
            return false;
        // The count byte is signed. 2 means the next 3 bytes are copied as they are; 0xFE is -2
        // and means the next byte is repeated 3 times.
        const int n = static_cast<int8_t>(packed[in++]);
        if (n >= 0) {
            const size_t count = static_cast<size_t>(n) + 1;
            // Both tests subtract from the space left instead of adding to the position, so they
            // cannot overflow.
            if (count > packedBytes - in || count > rowBytes - out)
                return false;
            std::memcpy(row + out, packed + in, count);
            in += count;
            out += count;
        } else {
            const size_t count = static_cast<size_t>(1 - n);
            if (in >= packedBytes || count > rowBytes - out)
                return false;
            std::memset(row + out, packed[in++], count);
            out += count;
        }
    }
    return true;
}

// ---- Reader ----------------------------------------------------------------

int16_t PsdReaderOpen(ImageCodecContext* c)
{
    auto* state = new (std::nothrow) PsdState;
    if (state == nullptr)
        return kStatusOutOfMemory;
    SetState(c, state);
    PsdState& s = *state;
    const HFILE file = c->file;

    uint8_t header[kHeaderBytes];
    if (!ReadExact(file, header, kHeaderBytes))
        return Refuse(c);
    const uint32_t signature = Be32(header);
    const uint16_t version = Be16(header + 4);
    const uint16_t channels = Be16(header + 12);
    const uint32_t height = Be32(header + 14);
    const uint32_t width = Be32(header + 18);
    const uint16_t depth = Be16(header + 22);
    s.mode = Be16(header + 24);
    if (signature != kSignature || version != 1 || s.mode > kModeRgb)
        return Refuse(c);
    // A bitmap has one bit a pixel, the other modes eight a channel.
    if (depth != (s.mode == kModeBitmap ? 1 : 8))
        return Refuse(c);
    s.channels = s.mode == kModeRgb ? 3 : 1;
    s.fileChannels = channels;
    // RGB needs at least three channels and the other modes one. Extra channels, such as alpha,
    // are allowed but never decoded.
    if (channels < s.channels || channels > kMaxChannels)
        return Refuse(c);
    s.depth = s.mode == kModeBitmap ? 1 : (s.mode == kModeRgb ? 24 : 8);
    // The limits are exclusive: a side equal to the limit is refused.
    const uint32_t limit = static_cast<uint32_t>(s.depth == 1 ? kMaxBilevelImageSide : kMaxImageSide);
    if (width == 0 || height == 0 || width >= limit || height >= limit)
        return Refuse(c);
    s.width = static_cast<int32_t>(width);
    s.height = static_cast<int32_t>(height);
    // One channel's row in the file, rounded up to whole bytes: 10 pixels take 2 bytes as a bitmap
    // and 10 otherwise. The frame's row below is 30 bytes for 10 RGB pixels.
    s.channelRow = (static_cast<uint32_t>(depth) * width + 7) / 8;
    s.rowBytes = (static_cast<uint32_t>(s.depth) * width + 7) / 8;

    ImagePlaneDescriptor& image = c->image;
    image = ImagePlaneDescriptor{};
    image.width = static_cast<int16_t>(s.width);
    image.height = static_cast<int16_t>(s.height);
    image.depth = static_cast<int16_t>(s.depth);
    image.rowBytes = static_cast<int32_t>(s.rowBytes);
    image.xResolution = image.yResolution = kDefaultResolution;
    image.type = s.mode == kModeBitmap ? kImageTypeBitmap
                 : s.mode == kModeGrey ? kImageTypeGrey
                 : s.mode == kModeIndexed ? kImageTypeIndexed
                                          : kImageTypeRgb;

    // Colour mode data: the palette of an indexed image; anything else is
    // passed over by its length.
    uint32_t colourBytes = 0;
    if (!ReadBe32(file, &colourBytes))
        return Refuse(c);
    // Indexed colour data of another length is skipped like that of the other modes, and the
    // record's palette is then left as it was.
    if (s.mode == kModeIndexed && colourBytes == kPaletteBytes) {
        uint8_t table[kPaletteBytes];
        if (!ReadExact(file, table, kPaletteBytes))
            return Refuse(c);
        // The table has been read by now even when there is no record to fill, so the file
        // position is right either way.
        if (ImageDescriptorRecord* record = c->record) {
            ImagePalette& palette = record->palette;
            palette = ImagePalette{};
            // The table is stored as planes, 256 reds, then the greens, then the blues: the green
            // of entry 5 is table[261].
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 3; ++k)
                    palette.entries[i][k] = table[k * 256 + i];
            palette.count = 256;
            palette.tag = IsWebPalette(&palette) ? 1 : NewPaletteTag();
        }
    } else {
        const int64_t at = Position(file);
        if (at < 0 || !SeekTo(file, at + colourBytes))
            return Refuse(c);
    }

    uint32_t resourceBytes = 0;
    if (!ReadBe32(file, &resourceBytes) || !ReadResources(file, resourceBytes, &image))
        return Refuse(c);

    uint32_t layerBytes = 0;
    if (!ReadBe32(file, &layerBytes))
        return Refuse(c);
    const int64_t layersAt = Position(file);
    uint8_t word[2];
    // The layer section is skipped whole; the compression word of the merged image follows it
    // directly.
    if (layersAt < 0 || !SeekTo(file, layersAt + layerBytes) || !ReadExact(file, word, 2))
        return Refuse(c);
    s.compression = Be16(word);
    if (s.compression > 1)
        return Refuse(c);
    if (s.compression == 1) {
        try {
            // One buffer serves all packed rows. It must exist before ReadRowLengths runs, which
            // takes its limit from the size.
            s.packed.resize(2 * static_cast<size_t>(s.width));
        } catch (const std::bad_alloc&) {
            return Refuse(c, kStatusOutOfMemory);
        }
        if (!ReadRowLengths(file, s))
            return Refuse(c);
    }
    // For packed data this is the position after the length table, for raw data the one after the
    // compression word.
    s.dataStart = Position(file);
    if (s.dataStart < 0)
        return Refuse(c);

    // The page is published only after all checks have passed, so a refused file never reaches
    // this point.
    c->pageCount = 1;
    c->pages[0].Assign(image);
    c->pageLayouts[0] = s.depth == 24 ? kPageLayoutRgb : kPageLayoutOneByte;
    return 0;
}

// Decodes one band and returns its row count. Every read seeks to a position computed from the
// band, so bands do not depend on one another's order. A failure keeps the state, which is left
// for PsdReaderClose to free.
int16_t PsdReaderReadRows(ImageCodecContext* c)
{
    PsdState* state = StateOf(c);
    if (state == nullptr || c->rows == nullptr)
        return kStatusNotSupported;
    PsdState& s = *state;
    const int32_t top = c->bandStart;
    const int32_t rows = c->bandRows;
    if (top < 0 || rows < 0 || top + rows > s.height)
        return kStatusNotSupported;
    const size_t bandBytes = static_cast<size_t>(rows) * s.channelRow;
    if (s.channel.size() < bandBytes) {
        try {
            s.channel.resize(bandBytes);
        } catch (const std::bad_alloc&) {
            return kStatusOutOfMemory;
        }
    }
    for (int ch = 0; ch < s.channels; ++ch) {
        // Index of the band's first row, counted through the planes: with 100 rows a channel,
        // channel 2 and top 16 give row 216. It serves both the raw position and the length and
        // offset tables.
        const size_t first = static_cast<size_t>(ch) * static_cast<size_t>(s.height) + static_cast<size_t>(top);
        if (s.compression == 0) {
            // The band's rows lie together in the channel's plane.
            const int64_t at = s.dataStart + static_cast<int64_t>(first) * s.channelRow;
            if (!SeekTo(c->file, at) || !ReadExact(c->file, s.channel.data(), static_cast<uint32_t>(bandBytes)))
                return kStatusNotSupported;
        } else {
            for (int32_t k = 0; k < rows; ++k) {
                const size_t i = first + static_cast<size_t>(k);
                const uint16_t length = s.lengths[i];
                if (!SeekTo(c->file, s.dataStart + s.offsets[i]) || !ReadExact(c->file, s.packed.data(), length) ||
                    !UnpackPsdRow(s.packed.data(), length, s.channel.data() + static_cast<size_t>(k) * s.channelRow,
                                  s.channelRow))
                    return kStatusNotSupported;
            }
        }
        // Runs once per channel, so each pass fills in its own samples of the same output rows.
        for (int32_t k = 0; k < rows; ++k)
            PlaceChannelRow(s, ch, s.channel.data() + static_cast<size_t>(k) * s.channelRow,
                            c->rows + static_cast<size_t>(k) * s.rowBytes);
    }
    return c->bandRows;
}

int16_t PsdReaderClose(ImageCodecContext* c) { return DropState(c); }

// Identification uses the same open call as decoding, so it applies the same checks, down to the
// row length table.
int ReadPsdImageInfo(HFILE file, ImagePlaneDescriptor* out)
{
    return ReadImageInfoThrough(file, out, PsdReaderOpen, PsdReaderClose);
}

// ---- Writer ----------------------------------------------------------------

int16_t PsdWriterOpen(ImageCodecContext* c)
{
    auto* state = new (std::nothrow) PsdState;
    if (state == nullptr)
        return kStatusOutOfMemory;
    SetState(c, state);
    PsdState& s = *state;

    ImagePlaneDescriptor& page = c->pages[0];
    page.Assign(c->image);
    c->pageCount = 1;
    c->pageLayouts[0] = kPageLayoutOneByte;
    c->pageTransferOptions[0] = 0;
    // Deeper images go out as 24-bit RGB, so a 32-bit image gets a page depth of 24. Only depths 1
    // and 8 are accepted below that.
    if (c->image.depth > 23) {
        page.depth = 24;
        page.type = kImageTypeRgb;
        c->pageLayouts[0] = kPageLayoutRgb;
        s.mode = kModeRgb;
        s.channels = 3;
    } else if (c->image.depth == 1) {
        s.mode = kModeBitmap;
    } else if (c->image.depth == 8) {
        s.mode = c->image.type == kImageTypeIndexed ? kModeIndexed : kModeGrey;
    } else {
        return Refuse(c);
    }
    s.depth = page.depth;
    s.width = page.width;
    s.height = page.height;
    if (s.width <= 0 || s.height <= 0)
        return Refuse(c);
    // Rows are rounded up to whole bytes with no further padding: 100 pixels make 13 bytes at 1
    // bit and 300 at 24 bits.
    page.rowBytes = static_cast<int32_t>((static_cast<int64_t>(s.depth) * s.width + 7) / 8);
    s.rowBytes = static_cast<uint32_t>(page.rowBytes);
    s.channelRow = s.channels == 3 ? static_cast<uint32_t>(s.width) : s.rowBytes;

    // Collected in memory first, so its size also gives the start of the pixel data: 68 bytes, or
    // 836 with a palette.
    std::vector<uint8_t> head;
    PutBe(head, kSignature, 4);
    PutBe(head, 1, 2);
    PutBe(head, 0, 4); // reserved
    PutBe(head, 0, 2);
    PutBe(head, static_cast<uint32_t>(s.channels), 2);
    PutBe(head, static_cast<uint32_t>(s.height), 4);
    PutBe(head, static_cast<uint32_t>(s.width), 4);
    PutBe(head, s.mode == kModeBitmap ? 1 : 8, 2);
    PutBe(head, s.mode, 2);
    if (s.mode == kModeIndexed) {
        PutBe(head, kPaletteBytes, 4);
        ImageDescriptorRecord* record = c->record;
        const uint8_t* reduction = GetReductionPalette();
        // Written plane by plane, the layout PsdReaderOpen expects. A reduction palette, with 4
        // bytes an entry, comes before the record's own palette; with neither, the table is a grey
        // ramp.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 256; ++i) {
                uint8_t v = static_cast<uint8_t>(i);
                if (reduction != nullptr)
                    v = reduction[i * 4 + k];
                else if (record != nullptr)
                    v = record->palette.entries[i][k];
                head.push_back(v);
            }
        if (record != nullptr) {
            record->palette.count = 256;
            record->palette.tag = IsWebPalette(&record->palette) ? 1 : NewPaletteTag();
        }
    } else {
        PutBe(head, 0, 4);
    }
    // Length of the single resource block that follows: signature 4, id 2, name 2, data length 4
    // and data 16 make 28.
    PutBe(head, 28, 4);
    PutBe(head, kResourceSignature, 4);
    PutBe(head, kResolutionResource, 2);
    PutBe(head, 0, 2); // an empty name and its pad byte
    PutBe(head, kResolutionBytes, 4);
    for (const uint32_t resolution :
         {static_cast<uint32_t>(c->image.xResolution), static_cast<uint32_t>(c->image.yResolution)}) {
        // A 16.16 fixed-point value with no fraction: 72 becomes 0x00480000.
        PutBe(head, (resolution & 0xFFFF) << 16, 4);
        PutBe(head, 1, 2); // pixels per inch
        PutBe(head, 1, 2); // sizes shown in inches
    }
    PutBe(head, 0, 4); // no layers
    PutBe(head, 0, 2); // raw data
    const int64_t start = Position(c->file);
    if (start < 0 ||
        _lwrite(c->file, reinterpret_cast<LPCSTR>(head.data()), static_cast<UINT>(head.size())) != head.size())
        return Refuse(c, kStatusWriteFailed);
    // Measured from where the file stood at the start, so the image need not begin at position 0.
    s.dataStart = start + static_cast<int64_t>(head.size());
    return 0;
}

// Splits a band into channels and writes each to its place in the file. The bands together must
// cover every row, since nothing else fills the planes.
int16_t PsdWriterWriteRows(ImageCodecContext* c)
{
    PsdState* state = StateOf(c);
    if (state == nullptr || c->rows == nullptr)
        return kStatusOutOfMemory;
    PsdState& s = *state;
    const int32_t top = c->bandStart;
    const int32_t rows = c->bandRows;
    if (top < 0 || rows < 0 || top + rows > s.height)
        return kStatusWriteFailed;
    const size_t bandBytes = static_cast<size_t>(rows) * s.channelRow;
    if (s.channel.size() < bandBytes) {
        try {
            s.channel.resize(bandBytes);
        } catch (const std::bad_alloc&) {
            return kStatusOutOfMemory;
        }
    }
    // Each channel's rows of the band go together into its plane.
    for (int ch = 0; ch < s.channels; ++ch) {
        for (int32_t k = 0; k < rows; ++k) {
            const uint8_t* row = c->rows + static_cast<size_t>(k) * s.rowBytes;
            uint8_t* to = s.channel.data() + static_cast<size_t>(k) * s.channelRow;
            // The same inversion as in PlaceChannelRow, so a bitmap written here reads back
            // unchanged.
            if (s.mode == kModeBitmap) {
                for (uint32_t x = 0; x < s.channelRow; ++x)
                    to[x] = static_cast<uint8_t>(~row[x]);
            } else if (s.channels == 3) {
                const uint8_t* from = row + ch;
                for (int32_t x = 0; x < s.width; ++x, from += 3)
                    to[x] = *from;
            } else {
                std::memcpy(to, row, s.channelRow);
            }
        }
        // With 100 rows of 10 pixels in RGB, channel 1 at top 16 goes to dataStart + 1160. Later
        // planes are thus written ahead of the earlier ones' remaining rows, and the following
        // bands fill the gaps.
        const int64_t at =
            s.dataStart + (static_cast<int64_t>(ch) * s.height + static_cast<int64_t>(top)) * s.channelRow;
        if (!SeekTo(c->file, at) ||
            _lwrite(c->file, reinterpret_cast<LPCSTR>(s.channel.data()), static_cast<UINT>(bandBytes)) != bandBytes)
            return kStatusWriteFailed;
    }
    return c->bandRows;
}

// Reports a failed write when no state exists, as after a refused open or an earlier close. Only
// the state is freed; the file handle is left alone.
int16_t PsdWriterClose(ImageCodecContext* c)
{
    if (StateOf(c) == nullptr)
        return kStatusWriteFailed;
    return DropState(c);
}

// ---- The sets ----------------------------------------------------------------

namespace {
// Fills the two set entries around the row call, in reader and writer alike, because open already
// does all the work ahead of the rows.
int16_t PsdPageNeedsNothing(ImageCodecContext*) { return 0; }
} // namespace

const CodecCallbackSet kPsdReaderCallbacks{PsdReaderOpen, PsdPageNeedsNothing, PsdReaderReadRows, PsdPageNeedsNothing,
                                           PsdReaderClose};
const CodecCallbackSet kPsdWriterCallbacks{PsdWriterOpen, PsdPageNeedsNothing, PsdWriterWriteRows,
                                           PsdPageNeedsNothing, PsdWriterClose};
