/*
 * Reads and writes GIF images through two sets of frame callbacks that share one heap-allocated
 * GifState, kept in the context's codec area. The reader's open parses the headers through the
 * file handle and remembers where the image data begins. Its later callbacks seek back there and
 * decode through the global codec buffer and the LZW decoder, and close may seek there again to
 * note what follows the image. The writer's open only works out the layout; begin page writes the
 * headers, the rows callback encodes, and close adds the terminator and trailer. The buffer and
 * coders are started without a context, so the state's flags record which of them must be ended.
 */
#include "formats/codec/GifCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "formats/codec/CodecFrame.h"
#include "formats/coders/LzwDecoder.h"
#include "formats/coders/LzwEncoder.h"
#include "formats/streams/BufferedCodecFile.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/tmm/Tmm.h"
#include "model/ReductionPalette.h"
#include "platform/win/Files.h"
#include "prefs/PreferencesBlock.h"
#include "services/ByteOrder.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

// The rows callback sets it so that closing scans the rest of the file; it
// never leaves the codec.
constexpr uint32_t kGifRowsRead = 0x40000000u;

constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kTrailer = 0x3B;
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kPlainTextLabel = 0x01;
constexpr uint8_t kApplicationLabel = 0xFF;
constexpr uint8_t kCommentLabel = 0xFE;

// Given to each image read, because a GIF file states no resolution of its own.
constexpr uint16_t kGifResolution = 75;

// The four passes of an interlaced image: first row and step.
constexpr int kPassStart[4] = {0, 4, 2, 1};
// With 10 rows the passes give 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9: each row exactly once.
constexpr int kPassStep[4] = {8, 8, 4, 2};

// Holds one open file's working data for either direction; a reader leaves the writing fields at
// their defaults. The three Started flags, together with scratch and row, tell DropState what to
// undo, so each flag must be set as soon as its start call has succeeded.
struct GifState {
    // Reading.
    uint8_t table[256 * 3] = {};
    // 0 means no colour table has been read yet, which the reader's open refuses once the image
    // descriptor is past.
    int entries = 0;
    bool invert = false;    // a bilevel table of white, then black
    int depth = 8;          // 1 or 8
    int dataSize = 8;       // the LZW decoder's symbol size
    int32_t width = 0;
    int32_t height = 0;
    uint32_t rowBytes = 0;
    bool interlaced = false;
    int64_t dataStart = 0;  // the image data's first sub-block
    // Counts in file order, not page order, and includes a row whose decoding failed.
    int32_t rowsDecoded = 0;
    bool bufferStarted = false;
    bool decoderStarted = false;
    bool encoderStarted = false;
    // Reading: the last row came up short. Writing: a row could not be encoded, which makes close
    // report a write failure.
    bool failed = false;

    // Writing.
    int bits = 8;              // symbol size handed to the encoder
    // Counts pixels, whereas rowBytes counts storage: a bilevel row 13 pixels wide has 13 symbols
    // in 2 bytes.
    uint32_t symbolsPerRow = 0;
    int16_t scratch = 0;       // interlaced: the rows kept until the last arrives
    // Owned buffer of rowBytes bytes into which the interlaced passes fetch each row from the
    // scratch image.
    uint8_t* row = nullptr;
};

GifState* StateOf(ImageCodecContext* c) { return CodecStateOf<GifState>(c); }

void SetState(ImageCodecContext* c, GifState* state) { SetCodecState(c, state); }

// Ends what the state started and frees it; 0. Safe to run twice.
int16_t DropState(ImageCodecContext* c)
{
    GifState* state = StateOf(c);
    if (state != nullptr) {
        // The coders end before the codec buffer they work through. After a normal save the
        // encoder's flag is already clear, because GifWriterClose ends the encoder itself to learn
        // whether that succeeded.
        if (state->decoderStarted)
            EndLzwDecoder();
        if (state->encoderStarted)
            EndLzwEncoder();
        if (state->bufferStarted)
            EndCodecBuffer();
        if (state->scratch > 0)
            TmmDeleteImage(state->scratch);
        delete[] state->row;
        delete state;
    }
    // Clearing the stored pointer lets a later callback find null instead of freed memory;
    // GifReaderReadRows relies on this when it drops the state and close still follows.
    SetState(c, nullptr);
    return 0;
}

// For failures inside an open callback. The frame calls close only after a successful open, so the
// state has to be released here.
int16_t Refuse(ImageCodecContext* c, int16_t status = kStatusNotSupported)
{
    DropState(c);
    return status;
}

// Answers in an int so that the end of the file, -1, stays distinct from the byte 0xFF, which is
// also the application extension's label.
int ReadByte(HFILE file)
{
    uint8_t b = 0;
    return ReadExact(file, &b, 1) ? b : -1;
}

// Skips sub-blocks up to and including the terminator. `firstSize`, when
// not negative, is the size the first sub-block must have.
bool SkipSubBlocks(HFILE file, int firstSize = -1)
{
    // A sub-block's size is a single byte, so 255 bytes hold the largest one.
    uint8_t bytes[255];
    for (bool first = true;; first = false) {
        const int size = ReadByte(file);
        if (size < 0)
            return false;
        // This test comes before the terminator test, so an extension that must start with a block
        // of 12 bytes is refused when it is empty.
        if (first && firstSize >= 0 && size != firstSize)
            return false;
        if (size == 0)
            return true;
        if (!ReadExact(file, bytes, static_cast<uint32_t>(size)))
            return false;
    }
}

// The low three bits hold the size exponent less one: 0 gives 2 entries and 7 gives 256, the most
// that GifState's table can take.
uint32_t TableEntries(uint8_t packed) { return 2u << (packed & 7); }

// Accepts exactly two entries, pure black and pure white in either order. A four-entry table that
// starts with black and white does not qualify, and neither does a near-white such as 254, 255,
// 255.
bool IsBlackAndWhite(const uint8_t* table, int entries)
{
    if (entries != 2)
        return false;
    const bool firstBlack = table[0] == 0 && table[1] == 0 && table[2] == 0;
    const bool firstWhite = table[0] == 255 && table[1] == 255 && table[2] == 255;
    const bool secondBlack = table[3] == 0 && table[4] == 0 && table[5] == 0;
    const bool secondWhite = table[3] == 255 && table[4] == 255 && table[5] == 255;
    return (firstBlack && secondWhite) || (firstWhite && secondBlack);
}

// Reads the graphic control extension after its label into the options.
bool ReadGraphicControl(HFILE file, uint32_t* options)
{
    // The six bytes are the size (4), the packed flags, the delay in two bytes, the transparent
    // index and the terminator (0).
    uint8_t block[6];
    if (!ReadExact(file, block, sizeof block) || block[0] != 4 || block[5] != 0)
        return false;
    const uint8_t packed = block[1];
    if (packed & 0x0C)
        *options |= kGifFoundDisposal;
    if (packed & 0x02)
        *options |= kGifFoundUserInput;
    if (Le16(block + 2) != 0)
        *options |= kGifFoundDelay;
    // The old index is cleared before the new one goes in, since a file may hold several of these
    // blocks before its image: index 4 followed by 3 must give 3, not 4 | 3 = 7.
    if (packed & 0x01)
        *options = (*options & ~kGifOptionTransparentIndexMask) | kGifOptionTransparent | block[4];
    return true;
}

// Reads an extension after its introducer; false for a malformed one.
bool ReadExtension(HFILE file, uint32_t* options)
{
    const int label = ReadByte(file);
    switch (label) {
    case -1:
        return false;
    case kGraphicControlLabel:
        return ReadGraphicControl(file, options);
    case kPlainTextLabel:
        *options |= kGifFoundPlainText;
        return SkipSubBlocks(file, 12);
    case kApplicationLabel:
        *options |= kGifFoundApplication;
        return SkipSubBlocks(file, 11);
    case kCommentLabel:
        *options |= kGifFoundComment;
        return SkipSubBlocks(file);
    default:
        *options |= kGifFoundOtherExtension;
        return SkipSubBlocks(file);
    }
}

// ---- Scanning the rest of the file through the codec buffer -------------------

bool SkipCodecBytes(uint32_t n)
{
    // Moves through the buffer without copying, keeping position and count in step.
    BufferedCodecFile& f = g_codecFile;
    while (n > 0) {
        if (f.count <= 0) {
            if (FillCodecBuffer() < 0)
                return false;
            // A successful refill has already taken one byte out of the new buffer, so that byte
            // counts towards n.
            --n;
            continue;
        }
        const uint32_t take = std::min<uint32_t>(n, static_cast<uint32_t>(f.count));
        f.position += take;
        f.count = static_cast<int16_t>(f.count - take);
        n -= take;
    }
    return true;
}

bool SkipCodecSubBlocks(int firstSize = -1)
{
    for (bool first = true;; first = false) {
        const int size = GetCodecByte();
        if (size < 0 || (first && firstSize >= 0 && size != firstSize))
            return false;
        if (size == 0)
            return true;
        if (!SkipCodecBytes(static_cast<uint32_t>(size)))
            return false;
    }
}

// After the rows: notes what follows the image in the file. Any deviation
// ends the scan.
void ScanRestOfFile(ImageCodecContext* c, const GifState& s)
{
    // Decoding may have stopped anywhere inside the image data, so the scan starts again at its
    // first sub-block and steps over the whole of it.
    if (SeekFile64(c->file, s.dataStart, FILE_BEGIN) != s.dataStart)
        return;
    StartCodecRead(c->file);
    if (!SkipCodecSubBlocks())
        return;
    for (;;) {
        const int block = GetCodecByte();
        if (block == kImageSeparator) {
            uint8_t descriptor[9];
            if (ReadCodecBytes(descriptor, sizeof descriptor) < 0)
                return;
            // The first image's own table was read at the open; a further image's table is only
            // stepped over. Packed bits of 7 mean 3 * 256 = 768 bytes.
            if ((descriptor[8] & 0x80) && !SkipCodecBytes(3 * TableEntries(descriptor[8])))
                return;
            // Passes the code size byte, then the image data. The further image is noted only when
            // its data reaches a terminator.
            if (GetCodecByte() < 0 || !SkipCodecSubBlocks())
                return;
            c->options |= kGifFoundFurtherImage;
        } else if (block == kExtensionIntroducer) {
            const int label = GetCodecByte();
            bool ok = true;
            switch (label) {
            case kGraphicControlLabel: {
                uint8_t gce[6];
                // Checked for shape only: a graphic control block found here belongs to a later
                // image, so it must not change the first image's transparent index.
                ok = ReadCodecBytes(gce, sizeof gce) == 0 && gce[0] == 4 && gce[5] == 0;
                break;
            }
            case kPlainTextLabel:
                c->options |= kGifFoundPlainText;
                ok = SkipCodecSubBlocks(12);
                break;
            case kApplicationLabel:
                c->options |= kGifFoundApplication;
                ok = SkipCodecSubBlocks(11);
                break;
            case kCommentLabel:
                c->options |= kGifFoundComment;
                ok = SkipCodecSubBlocks();
                break;
            case -1:
                ok = false;
                break;
            default:
                c->options |= kGifFoundOtherExtension;
                ok = SkipCodecSubBlocks();
                break;
            }
            if (!ok)
                return;
        } else {
            return; // the trailer, the end of the file or anything else
        }
    }
}

// ---- Reading rows --------------------------------------------------------------

// Starts the codec buffer at the image data and the decoder; 0 or -7001.
int16_t StartDecoding(ImageCodecContext* c, GifState& s)
{
    // Both begin page and the rows callback come through here; once the decoder runs, a repeat
    // call must not seek back to the start of the data.
    if (s.decoderStarted)
        return 0;
    if (SeekFile64(c->file, s.dataStart, FILE_BEGIN) != s.dataStart)
        return kStatusNotSupported;
    if (BeginCodecBuffer() != 0)
        return kStatusOutOfMemory;
    // Flagged before the decoder is tried, so that the buffer is still released if the decoder
    // cannot start.
    s.bufferStarted = true;
    StartCodecRead(c->file);
    if (BeginLzwDecoder(static_cast<int16_t>(s.dataSize), LzwVariant::Gif) != 0)
        return kStatusOutOfMemory;
    s.decoderStarted = true;
    return 0;
}

// Decodes the next row of the file into `out`. A short row is accepted only
// as the last row of the image (the rest is left 0): a file cut off there
// still shows everything but its end.
bool DecodeRow(GifState& s, uint8_t* out)
{
    // The decoder counts symbols: pixels for a bilevel row, which it packs eight to a byte, and
    // bytes otherwise.
    const int32_t wanted = s.depth == 1 ? s.width : static_cast<int32_t>(s.rowBytes);
    const int32_t got = s.failed ? -1 : LzwDecodeBytes(out, wanted);
    ++s.rowsDecoded;
    if (got != wanted) {
        // The last row means the last in file order. With 9 interlaced rows that is row 7, the end
        // of the fourth pass, not row 8.
        if (s.rowsDecoded != s.height)
            return false;
        s.failed = true;
        // Turns decoded pixels into whole bytes: 24 of 40 bilevel pixels keep 3 bytes, and the
        // other 2 of the row's 5 are cleared.
        const int32_t kept = got < 0 ? 0 : (s.depth == 1 ? got / 8 : got);
        std::memset(out + kept, 0, s.rowBytes - static_cast<uint32_t>(kept));
        if (s.depth == 1 && got > 0 && got % 8 != 0)
            out[kept] = static_cast<uint8_t>(out[kept] & (0xFF00 >> (got % 8)));
    }
    // Gives bilevel rows one meaning, 0 for black and 1 for white, whichever order the table had.
    // It runs after the clearing above, so missing pixels still show the table's entry 0, here
    // white.
    if (s.invert)
        for (uint32_t k = 0; k < s.rowBytes; ++k)
            out[k] = static_cast<uint8_t>(~out[k]);
    return true;
}

// The writer's transparent index for kGifOptionTransparentBackground.
uint8_t BackgroundIndex(const ImageCodecContext* c, const uint8_t* table, int entries)
{
    // A bilevel index is the top bit of the background's 8-bit index: 200 gives 1 and 100 gives 0.
    if (c->pages[0].depth == 1)
        return static_cast<uint8_t>((GetBackgroundIndex() >> 7) & 1);
    if (c->image.type == kImageTypeGrey)
        return GetBackgroundIndex();
    // Other images take the table entry with the smallest sum of squared channel differences. The
    // comparison is strict, so the lowest index wins among equal entries.
    const BYTE* colour = GetBackgroundColor();
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < entries; ++i) {
        int64_t distance = 0;
        for (int k = 0; k < 3; ++k) {
            const int d = static_cast<int>(table[i * 3 + k]) - colour[k];
            distance += static_cast<int64_t>(d) * d;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<uint8_t>(best);
}

} // namespace

// ---- Reader ----------------------------------------------------------------

int16_t GifReaderOpen(ImageCodecContext* c)
{
    auto* state = new (std::nothrow) GifState;
    if (state == nullptr)
        return kStatusOutOfMemory;
    SetState(c, state);
    GifState& s = *state;
    const HFILE file = c->file;
    c->options = 0;

    uint8_t signature[6];
    if (!ReadExact(file, signature, sizeof signature) || std::memcmp(signature, "GIF", 3) != 0)
        return Refuse(c);
    // Other versions pass when they have the same form, two digits and a small letter: 90b is
    // accepted and noted, 8xa is refused.
    if (std::memcmp(signature + 3, "87a", 3) != 0 && std::memcmp(signature + 3, "89a", 3) != 0) {
        const auto digit = [](uint8_t b) { return b >= '0' && b <= '9'; };
        if (!digit(signature[3]) || !digit(signature[4]) || signature[5] < 'a' || signature[5] > 'z')
            return Refuse(c);
        c->options |= kGifFoundOtherVersion;
    }
    uint8_t screen[7];
    if (!ReadExact(file, screen, sizeof screen))
        return Refuse(c);
    if (screen[4] & 0x80) {
        s.entries = static_cast<int>(TableEntries(screen[4]));
        if (!ReadExact(file, s.table, static_cast<uint32_t>(s.entries) * 3))
            return Refuse(c);
    }

    uint8_t descriptor[9];
    // Steps over extensions until the first image separator. A trailer met here means a file
    // without an image and is refused like any unknown block.
    for (;;) {
        const int block = ReadByte(file);
        if (block == kImageSeparator) {
            if (!ReadExact(file, descriptor, sizeof descriptor))
                return Refuse(c);
            break;
        }
        if (block != kExtensionIntroducer || !ReadExtension(file, &c->options))
            return Refuse(c);
    }
    // The first image's own table is the one its pixels index.
    if (descriptor[8] & 0x80) {
        c->options |= kGifFoundLocalTable;
        s.entries = static_cast<int>(TableEntries(descriptor[8]));
        if (!ReadExact(file, s.table, static_cast<uint32_t>(s.entries) * 3))
            return Refuse(c);
    }
    if (s.entries == 0)
        return Refuse(c);
    const int codeSize = ReadByte(file);
    if (codeSize < 1 || codeSize > 8)
        return Refuse(c);
    // The current position, just past the code size byte, is where StartDecoding and
    // ScanRestOfFile return to.
    s.dataStart = SeekFile64(file, 0, FILE_CURRENT);
    if (s.dataStart < 0)
        return Refuse(c);

    s.width = Le16(descriptor + 4);
    s.height = Le16(descriptor + 6);
    // Both conditions count. A black and white table with code size 2 gives depth 1 and symbol
    // size 1; a red and blue one with code size 1 gives depth 8 and symbol size 2.
    const bool bilevel = codeSize <= 2 && IsBlackAndWhite(s.table, s.entries);
    s.depth = bilevel ? 1 : 8;
    s.dataSize = bilevel ? 1 : std::max(codeSize, 2);
    s.invert = bilevel && s.table[0] == 255;
    const int32_t limit = bilevel ? kMaxBilevelImageSide : kMaxImageSide;
    // A side equal to the limit is refused too. The test uses the 32-bit values, before they are
    // narrowed to 16 bits for the descriptor.
    if (s.width <= 0 || s.height <= 0 || s.width >= limit || s.height >= limit)
        return Refuse(c);
    // Rounds up to whole bytes: 13 bilevel pixels need 2 bytes, 13 8-bit pixels need 13.
    s.rowBytes = static_cast<uint32_t>((s.depth * s.width + 7) / 8);
    s.interlaced = (descriptor[8] & 0x40) != 0;
    if (s.interlaced)
        c->options |= kGifOptionInterlaced;

    ImagePlaneDescriptor& image = c->image;
    image = ImagePlaneDescriptor{};
    image.width = static_cast<int16_t>(s.width);
    image.height = static_cast<int16_t>(s.height);
    image.depth = static_cast<int16_t>(s.depth);
    image.rowBytes = static_cast<int32_t>(s.rowBytes);
    image.xResolution = image.yResolution = kGifResolution;
    image.type = kImageTypeBitmap;
    if (!bilevel) {
        // Starts as grey, and a single entry with unequal channels makes the image indexed.
        int16_t type = kImageTypeGrey;
        for (int i = 0; i < s.entries; ++i)
            if (s.table[i * 3] != s.table[i * 3 + 1] || s.table[i * 3 + 1] != s.table[i * 3 + 2])
                type = kImageTypeIndexed;
        image.type = type;
        // An information reader has no record, so only the plane descriptor is filled for it.
        if (ImageDescriptorRecord* record = c->record) {
            ImagePalette& palette = record->palette;
            palette = ImagePalette{};
            for (int i = 0; i < s.entries; ++i)
                for (int k = 0; k < 3; ++k)
                    palette.entries[i][k] = s.table[i * 3 + k];
            // Always the full 256, even for a shorter table, because an 8-bit pixel can hold any
            // index up to 255.
            palette.count = 256;
            palette.tag = IsWebPalette(&palette) ? 1 : NewPaletteTag();
            record->type = type;
        }
    }
    c->pageCount = 1;
    c->pages[0].Assign(image);
    c->pageLayouts[0] = kPageLayoutOneByte;
    return 0;
}

int16_t GifReaderBeginPage(ImageCodecContext* c)
{
    GifState* state = StateOf(c);
    if (state == nullptr)
        return kStatusOutOfMemory;
    return StartDecoding(c, *state);
}

// Bands must be asked for in order, as the decoder only runs forward. A plain image fills the band
// and answers its row count; an interlaced one is finished in a single call.
int16_t GifReaderReadRows(ImageCodecContext* c)
{
    GifState* state = StateOf(c);
    if (state == nullptr || c->rows == nullptr)
        return kStatusOutOfMemory;
    GifState& s = *state;
    c->options |= kGifRowsRead;
    if (StartDecoding(c, s) < 0)
        return -1;
    if (!s.interlaced) {
        for (int i = 0; i < c->bandRows; ++i)
            if (!DecodeRow(s, c->rows + static_cast<size_t>(i) * s.rowBytes)) {
                // With the state gone, close neither scans the rest of the file nor updates the
                // record's options.
                DropState(c);
                return -1;
            }
        return c->bandRows;
    }
    // Interlaced: the whole page now, each row stored where it belongs.
    for (int pass = 0; pass < 4; ++pass)
        for (int32_t r = kPassStart[pass]; r < s.height; r += kPassStep[pass]) {
            // The first row of the band serves as the buffer for each row in turn; StoreCodecRows
            // then puts it at page row r.
            if (!DecodeRow(s, c->rows)) {
                DropState(c);
                return -1;
            }
            // The state is kept when storing fails, so close still releases it.
            const int16_t stored = StoreCodecRows(static_cast<int16_t>(r), 1);
            if (stored < 0)
                return stored;
        }
    return kCodecRowsDone;
}

int16_t GifReaderClose(ImageCodecContext* c)
{
    GifState* state = StateOf(c);
    if (state != nullptr && (c->options & kGifRowsRead)) {
        if (state->decoderStarted) {
            // The decoder is finished before the scan, but the buffer stays because the scan reads
            // through it; DropState ends the buffer afterwards.
            EndLzwDecoder();
            state->decoderStarted = false;
        }
        if (state->bufferStarted)
            ScanRestOfFile(c, *state);
    }
    // The private bit goes before the options are copied to the record.
    c->options &= ~kGifRowsRead;
    if (c->record != nullptr && state != nullptr)
        c->record->formatOptions = static_cast<int32_t>(c->options);
    return DropState(c);
}

// Runs only open and close. Without a rows call the private bit is never set, so close skips its
// scan and just frees the state.
int ReadGifImageInfo(HFILE file, ImagePlaneDescriptor* out)
{
    return ReadImageInfoThrough(file, out, GifReaderOpen, GifReaderClose);
}

// ---- Writer ----------------------------------------------------------------

int16_t WriteGifImage(ImageCodecContext* c)
{
    auto* state = new (std::nothrow) GifState;
    if (state == nullptr)
        return kStatusOutOfMemory;
    SetState(c, state);
    GifState& s = *state;

    ImagePlaneDescriptor& page = c->pages[0];
    page.Assign(c->image);
    c->pageCount = 1;
    c->pageLayouts[0] = kPageLayoutOneByte;
    // True-colour images become 8-bit indexed pages, which the pixel transfer fills through the
    // reduction palette.
    if (c->image.depth >= 24) {
        page.depth = 8;
        page.type = kImageTypeIndexed;
        c->pageLayouts[0] = kPageLayoutIndexed;
        // Only the reduction bits go to the pixel transfer: the GIF bits
        // below them (transparent index, 89a, interlace) mean other things
        // there, and without any reduction bit the transfer would make
        // greys of the colours rather than indices into the palette.
        uint32_t reduction = c->options & kCodecOptionReduceColors;
        if (reduction == 0)
            reduction = kGifOptionTransparentBackground; // the frame's plain reduce-to-palette bit
        c->pageTransferOptions[0] = static_cast<int32_t>(reduction);
    } else if (c->image.depth != 1 && c->image.depth != 8) {
        return Refuse(c);
    }
    s.width = page.width;
    s.height = page.height;
    if (s.width <= 0 || s.height <= 0)
        return Refuse(c);
    s.bits = page.depth == 1 ? 1 : 8;
    // The size of a row in memory: a bilevel width of 13 gives (13 + 7) / 8 = 2 bytes.
    page.rowBytes = s.bits == 1 ? (s.width + 7) / 8 : s.width;
    s.rowBytes = static_cast<uint32_t>(page.rowBytes);
    // A bilevel row is packed in whole bytes; the file holds only its pixels.
    s.symbolsPerRow = s.bits == 1 ? static_cast<uint32_t>(s.width) : s.rowBytes;
    s.interlaced = (c->options & kGifOptionInterlaced) != 0;
    s.row = new (std::nothrow) uint8_t[s.rowBytes];
    if (s.row == nullptr)
        return Refuse(c, kStatusOutOfMemory);
    return 0;
}

// The headers go out here rather than at the open: the frame makes the
// reduction palette of a 24-bit image only after the open has named the
// page's layout, and the colour table is that palette.
int16_t GifWriterBeginPage(ImageCodecContext* c)
{
    GifState* state = StateOf(c);
    if (state == nullptr)
        return kStatusOutOfMemory;
    GifState& s = *state;
    // A running encoder means the headers are already in the file, and they must not be written
    // twice.
    if (s.encoderStarted)
        return 0;
    const bool bilevel = s.bits == 1;
    const uint32_t width = static_cast<uint32_t>(s.width);
    const bool transparent = (c->options & kGifOptionTransparent) != 0;

    const int entries = bilevel ? 2 : 256;
    uint8_t table[256 * 3] = {};
    const uint8_t* reduction = GetReductionPalette();
    // The table comes from one of four sources: black and white, the reduction palette, the
    // record's own palette, or a grey ramp where entry i is grey i.
    for (int i = 0; i < entries; ++i) {
        uint8_t* e = table + i * 3;
        if (bilevel) {
            e[0] = e[1] = e[2] = i == 0 ? 0 : 255;
        } else if (c->image.depth >= 24) {
            if (reduction == nullptr)
                return kStatusOutOfMemory;
            // Palette entries lie four bytes apart, of which the first three are the colour.
            std::memcpy(e, reduction + i * 4, 3);
        } else if (c->image.type == kImageTypeIndexed && c->record != nullptr) {
            std::memcpy(e, c->record->palette.entries[i], 3);
        } else {
            e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
        }
    }
    // Worked out after the table is complete, because BackgroundIndex may search it for the
    // nearest colour.
    uint8_t transparentIndex = static_cast<uint8_t>(c->options & kGifOptionTransparentIndexMask);
    if (c->options & kGifOptionTransparentBackground)
        transparentIndex = BackgroundIndex(c, table, entries);

    // Sized for the longest case: 13 bytes of signature and screen, a 768-byte table, 8 of graphic
    // control, 10 of image descriptor and 1 code size, 800 in all. A plain bilevel file uses 13 +
    // 6 + 10 + 1 = 30.
    uint8_t header[13 + 256 * 3 + 8 + 10 + 1];
    size_t n = 0;
    std::memcpy(header, transparent ? "GIF89a" : "GIF87a", 6);
    n = 6;
    PutLe16(header + n, width);
    PutLe16(header + n + 2, static_cast<uint32_t>(s.height));
    // The top bit announces a global table and the low three bits its size: 0 for 2 entries, 7 for
    // 256.
    header[n + 4] = bilevel ? 0x80 : 0xF7;
    header[n + 5] = 0;
    header[n + 6] = 0;
    n += 7;
    std::memcpy(header + n, table, static_cast<size_t>(entries) * 3);
    n += static_cast<size_t>(entries) * 3;
    if (transparent) {
        const uint8_t gce[8] = {kExtensionIntroducer, kGraphicControlLabel, 4, 1, 0, 0, transparentIndex, 0};
        std::memcpy(header + n, gce, sizeof gce);
        n += sizeof gce;
    }
    header[n] = kImageSeparator;
    PutLe16(header + n + 1, 0);
    PutLe16(header + n + 3, 0);
    PutLe16(header + n + 5, width);
    PutLe16(header + n + 7, static_cast<uint32_t>(s.height));
    header[n + 9] = s.interlaced ? 0x40 : 0;
    n += 10;
    // GIF has no minimum code size below 2, so a bilevel image announces 2 although the encoder is
    // given 1-bit symbols.
    header[n++] = bilevel ? 2 : 8;
    // Goes straight through the handle, so it must come before the codec buffer starts writing the
    // image data.
    if (!WriteExact(c->file, header, static_cast<uint32_t>(n)))
        return kStatusWriteFailed;

    if (BeginCodecBuffer() != 0)
        return kStatusOutOfMemory;
    s.bufferStarted = true;
    StartCodecWrite(c->file);
    if (BeginLzwEncoder(static_cast<int16_t>(s.bits), LzwVariant::Gif) < 0)
        return kStatusOutOfMemory;
    s.encoderStarted = true;
    if (s.interlaced) {
        const int16_t current = TmmGetCurrentImage();
        // One 8-bit column for each byte of a row, so packed bilevel rows are kept as plain bytes:
        // 13 pixels take 2 columns. The image that was current is selected again afterwards.
        s.scratch = TmmCreateImage(static_cast<int16_t>(s.height), static_cast<int16_t>(s.rowBytes), 0, 0, 8, 0x01);
        TmmSelectImage(current);
        if (s.scratch <= 0) {
            s.scratch = 0;
            return kStatusOutOfMemory;
        }
    }
    return 0;
}

namespace {

bool EncodeRow(GifState& s, const uint8_t* row)
{
    // A result of 0 alone is no failure; the buffer's error must be set as well.
    if (LzwEncodeBytes(row, s.symbolsPerRow) == 0 && g_codecFile.error != 0) {
        s.failed = true;
        return false;
    }
    // Each bilevel row is closed separately, after exactly width pixels.
    if (s.bits == 1)
        LzwEndBilevelRow();
    return true;
}

// Interlaced: keeps the band in the scratch image and, with the last band,
// encodes the rows in the four passes.
int16_t KeepAndEncodeInterlaced(ImageCodecContext* c, GifState& s)
{
    const int16_t current = TmmGetCurrentImage();
    int16_t status = TmmSelectImage(s.scratch);
    if (status >= 0)
        status = TmmPutPlaneRect8(c->rows, c->bandStart, 0, c->bandRows, static_cast<int>(s.rowBytes), 1);
    if (status >= 0 && c->bandStart + c->bandRows >= s.height) {
        for (int pass = 0; pass < 4 && status >= 0; ++pass)
            for (int32_t r = kPassStart[pass]; r < s.height && status >= 0; r += kPassStep[pass]) {
                // Selected again for each row, so that the fetch does not depend on what was
                // current after the previous row was encoded.
                status = TmmSelectImage(s.scratch);
                if (status >= 0)
                    status = TmmGetPlaneRect8(s.row, r, 0, 1, static_cast<int>(s.rowBytes), 1);
                if (status >= 0 && !EncodeRow(s, s.row))
                    status = kStatusWriteFailed;
            }
    }
    TmmSelectImage(current);
    // Only a failed write keeps its own status; any failure of the scratch image is answered as
    // out of memory.
    if (status == kStatusWriteFailed)
        return status;
    return status < 0 ? kStatusOutOfMemory : 0;
}

} // namespace

int16_t GifWriterWriteRows(ImageCodecContext* c)
{
    GifState* state = StateOf(c);
    if (state == nullptr || c->rows == nullptr || !state->encoderStarted)
        return kStatusOutOfMemory;
    GifState& s = *state;
    // The band must lie inside the page: with 10 rows, 2 rows starting at row 8 pass and 3 do not.
    if (c->bandStart < 0 || c->bandRows < 0 || c->bandStart + c->bandRows > s.height)
        return kStatusWriteFailed;
    if (s.interlaced) {
        const int16_t status = KeepAndEncodeInterlaced(c, s);
        return status < 0 ? status : c->bandRows;
    }
    for (int i = 0; i < c->bandRows; ++i)
        if (!EncodeRow(s, c->rows + static_cast<size_t>(i) * s.rowBytes))
            return kStatusWriteFailed;
    return c->bandRows;
}

int16_t GifWriterClose(ImageCodecContext* c)
{
    GifState* state = StateOf(c);
    if (state == nullptr)
        return kStatusWriteFailed;
    GifState& s = *state;
    // An encoder that never started means the file has no image data, so the save counts as failed
    // even if no row was refused.
    bool failed = s.failed || !s.encoderStarted;
    if (s.encoderStarted) {
        // Cleared first, so that DropState does not end the encoder a second time.
        s.encoderStarted = false;
        if (EndLzwEncoder() == 0)
            failed = true;
        // The order is fixed: the encoder's last output, the empty sub-block that ends the image
        // data, the trailer, then the flush. The flush has to precede DropState, which ends the
        // buffer.
        PutCodecByte(0x00);
        failed = failed || g_codecFile.error != 0;
        PutCodecByte(kTrailer);
        failed = failed || g_codecFile.error != 0;
        if (FlushCodecBuffer() == 0)
            failed = true;
    }
    DropState(c);
    return failed ? kStatusWriteFailed : 0;
}

// ---- The sets ----------------------------------------------------------------

namespace {
// Serves as the end-page step of both sets; what remains after the rows is done in close.
int16_t GifPageNeedsNothing(ImageCodecContext*) { return 0; }
} // namespace

// The entries are matched by position to open, begin page, rows, end page and close. All five have
// the same type, so a swapped pair would still compile.
const CodecCallbackSet kGifReaderCallbacks{GifReaderOpen, GifReaderBeginPage, GifReaderReadRows, GifPageNeedsNothing,
                                           GifReaderClose};
const CodecCallbackSet kGifWriterCallbacks{WriteGifImage, GifWriterBeginPage, GifWriterWriteRows, GifPageNeedsNothing,
                                           GifWriterClose};
