#include "formats/codec/TiffReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "formats/codec/FormatOptionBits.h"
#include "formats/codec/TiffDirectory.h"
#include "formats/coders/Ccitt.h"
#include "formats/coders/HorizontalDifferencing.h"
#include "formats/coders/LzwDecoder.h"
#include "formats/coders/PackBits.h"
#include "formats/streams/BufferedCodecFile.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageRegistry.h"
#include "model/ReductionPalette.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "services/ByteOrder.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

// Single-strip CCITT and PackBits files keep the position of every 32nd
// row, so a band read after a seek decodes at most 31 rows in vain.
constexpr int32_t kSequentialStep = 32;
// One call of the strip reader moves less than this.
constexpr uint64_t kMaxStripRowsBytes = 65536;

constexpr uint16_t kCompressionNone = 1;
constexpr uint16_t kCompressionCcitt = 2;
constexpr uint16_t kCompressionCcittEol = 3;
constexpr uint16_t kCompressionLzw = 5;
constexpr uint16_t kCompressionJpeg = 6;
constexpr uint16_t kCompressionPackBits = 32773;

// ---- Reader state ---------------------------------------------------------------

struct TiffReadState {
    uint32_t kind = kTiffKindMain;
    int16_t key = 0;
    bool pageChosen = false;
    int16_t page = 0;
    int realBits = 0;        // bits per pixel as the file stores them
    int fileBitsPerSample = 0;
    bool whiteIsZero = false;
    int16_t pageKeys[kCodecMaxPages] = {}; // the plane key each extra page reads
    std::vector<uint8_t> rowBuffer;        // rows of more than 24 bits
    std::vector<uint8_t> sideBlock;
};

TiffReadState g_read;

int16_t RefuseJpegRows(ImageCodecContext*) { return kStatusNotSupported; }
CodecCallback g_jpegRows = RefuseJpegRows;

// ---- Strip reader state ---------------------------------------------------------------

struct StripReader {
    HFILE file = HFILE_ERROR; // none after CloseTiffReader
    uint16_t compression = kCompressionNone;
    uint16_t predictor = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samples = 1;
    uint16_t bits[3] = {1, 1, 1};
    uint32_t rowsPerStrip = 0;
    uint32_t rowBytes = 0;
    uint32_t stripCount = 0;
    std::vector<uint32_t> offsets;    // per strip; sequential mode: per 32 rows
    std::vector<uint32_t> byteCounts; // per strip
    std::unique_ptr<uint8_t[]> stripBuffer; // CCITT strips, decoded whole
    int64_t cachedStrip = -1;
    // LZW and PackBits strips are decoded as their rows are asked for, so a
    // strip of any size needs no more memory than the rows: the strip being
    // decoded (-1 none), its next row, whether the LZW decoder is open for it.
    int64_t streamStrip = -1;
    uint32_t streamRow = 0;
    bool lzwOpen = false;
    std::vector<uint8_t> skippedRow;
    bool sequential = false;
    uint32_t sequentialRow = 0; // the next row the byte buffer holds
    uint64_t bufferBase = 0;    // where the byte buffer started reading
    bool reverseBits = false;
};

StripReader g_strips;

// ---- Small helpers ---------------------------------------------------------------------

// A numeric tag of the subfile (SHORT or LONG); false when absent.
bool TagNumber(HFILE file, uint32_t kind, uint16_t tag, int16_t key, uint32_t* out)
{
    // A SHORT comes with zeros above it, so both read as 32 bits.
    uint8_t value[4] = {};
    if (FindTiffTagValue(file, kind, tag, value, 4, key) == 0)
        return false;
    *out = Le32(value);
    return true;
}

uint32_t TagNumberOr(HFILE file, uint32_t kind, uint16_t tag, int16_t key, uint32_t fallback)
{
    uint32_t v = 0;
    return TagNumber(file, kind, tag, key, &v) ? v : fallback;
}

// A resolution tag in dots per inch: numerator / denominator, `fallback`
// when missing or with a zero denominator. A resolution the file gives per
// centimetre (ResolutionUnit 3) is taken to dots per inch, as the JPEG and
// BMP readers do.
uint32_t Resolution(HFILE file, uint32_t kind, uint16_t tag, int16_t key, uint32_t fallback)
{
    uint8_t value[8] = {};
    if (FindTiffTagValue(file, kind, tag, value, 8, key) != 8)
        return fallback;
    const uint32_t numerator = Le32(value);
    const uint32_t denominator = Le32(value + 4);
    if (denominator == 0)
        return fallback;
    constexpr uint32_t kPerCentimetre = 3;
    uint32_t unit = 0;
    if (TagNumber(file, kind, kTiffTagResolutionUnit, key, &unit) && unit == kPerCentimetre)
        return static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{numerator} * 254 / (uint64_t{denominator} * 100), UINT32_MAX));
    return numerator / denominator;
}

uint16_t ClampResolution(uint32_t dpi)
{
    return static_cast<uint16_t>(std::clamp<uint32_t>(dpi, 72, 0xFFFF));
}

uint32_t EntryNumber(const TiffEntry& entry)
{
    return entry.type == kTiffShort ? entry.ShortAt(0) : entry.Value();
}

const TiffEntry* FindEntry(const std::vector<TiffEntry>& entries, uint16_t tag)
{
    for (const TiffEntry& entry : entries)
        if (entry.tag == tag)
            return &entry;
    return nullptr;
}

// The sides the engine holds: 32767 for 1-bit images, 12288 for others.
bool SidesFit(uint32_t width, uint32_t height, int depth)
{
    return ImageSideFits(width, depth) && ImageSideFits(height, depth);
}

// Reads a strip table (offsets or byte counts) of `wanted` entries; SHORT
// tables are widened. False for a missing tag, an empty or short table.
bool ReadStripTable(HFILE file, const TiffEntry& entry, uint32_t wanted, std::vector<uint32_t>* table)
{
    if (entry.count == 0 || entry.count < wanted || (entry.type != kTiffShort && entry.type != kTiffLong))
        return false;
    try {
        table->assign(wanted, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (entry.ByteCount() <= 4) {
        (*table)[0] = EntryNumber(entry);
        if (wanted > 1)
            (*table)[1] = entry.ShortAt(1);
        return true;
    }
    // Only the entries the image has are read, however many the file lists.
    const int typeSize = TiffFieldTypeSize(entry.type);
    const uint32_t size = wanted * static_cast<uint32_t>(typeSize);
    std::vector<uint8_t> raw;
    try {
        raw.resize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (SeekFile64(file, entry.Value(), FILE_BEGIN) != static_cast<int64_t>(entry.Value()) ||
        _lread(file, raw.data(), size) != size)
        return false;
    for (uint32_t i = 0; i < size; i += static_cast<uint32_t>(typeSize))
        SwapTiffBytes(raw.data() + i, typeSize);
    for (uint32_t i = 0; i < wanted; ++i)
        (*table)[i] = entry.type == kTiffShort ? Le16(raw.data() + 2 * i) : Le32(raw.data() + 4 * i);
    return true;
}

} // namespace

// ---- Strip reader -------------------------------------------------------------------

namespace {

void StopStripStream()
{
    if (g_strips.lzwOpen)
        EndLzwDecoder();
    g_strips.lzwOpen = false;
    g_strips.streamStrip = -1;
}

} // namespace

void CloseTiffReader(HFILE file)
{
    StopStripStream();
    EndCodecBuffer();
    g_codecFile.translate = 0;
    if (file != g_strips.file)
        return;
    g_strips = StripReader{};
}

int16_t FindTiffSubfile(HFILE file, uint32_t kind, int16_t key)
{
    std::vector<TiffEntry> entries;
    bool chosen = false;
    int64_t offset = GetNextTiffIfdOffset(file, 0);
    std::vector<uint32_t> seen;
    // Pages are counted as the directory layer counts them (every main
    // image or page directory in the chain, from 1), so that the strips
    // come from the directory the tags were read from, whatever page
    // numbers the file's writer gave (0-based ones, for instance).
    int16_t pagesSeen = 0;
    while (!chosen) {
        // The chain ends at 0, at a directory seen before, or after as many
        // directories as the walk allows.
        if (offset <= 0 || seen.size() >= static_cast<size_t>(kMaxTiffDirectories) ||
            std::find(seen.begin(), seen.end(), static_cast<uint32_t>(offset)) != seen.end())
            return 0;
        seen.push_back(static_cast<uint32_t>(offset));
        if (ReadTiffIfd(file, static_cast<uint32_t>(offset), &entries) == 0)
            return 0;
        const TiffEntry* newType = FindEntry(entries, kTiffTagNewSubfileType);
        if (newType == nullptr) {
            const bool oldType = FindEntry(entries, kTiffTagSubfileType) != nullptr;
            if (!oldType)
                ++pagesSeen;
            if (kind == kTiffKindMain || (kind == kTiffKindPage && !oldType && pagesSeen == key))
                chosen = true;
            else if (!oldType && kind != kTiffKindPage)
                return 0;
        } else {
            const uint32_t v = EntryNumber(*newType);
            if (v == kTiffKindMain || v == kTiffKindPage)
                ++pagesSeen;
            if (kind == kTiffKindPage) {
                // Our own files number their pages as they count; the
                // first of a two-plane bilevel pair keeps its record's
                // number, which starts at 0.
                const TiffEntry* page = FindEntry(entries, kTiffTagPageNumber);
                const bool numbered = page != nullptr && page->ShortAt(0) == static_cast<uint16_t>(key);
                chosen = (v == kTiffKindMain || v == kTiffKindPage) && (pagesSeen == key || numbered);
            } else if (kind == kTiffKindPlane || kind == kTiffKindSecondPlane) {
                const TiffEntry* page = FindEntry(entries, kTiffTagPageNumber);
                const bool keyed = page != nullptr && page->ShortAt(0) == static_cast<uint16_t>(key);
                chosen = (v == kTiffKindMain && key == 1 && kind != kTiffKindPlane) || (v == kind && keyed);
            } else {
                chosen = v == kind || (v == kTiffKindPage && kind == kTiffKindMain && key == 1);
            }
        }
        if (!chosen)
            offset = GetNextTiffIfdOffset(file, static_cast<uint32_t>(offset));
    }

    StripReader s;
    s.file = file;
    auto number = [&entries](uint16_t tag, uint32_t fallback) {
        const TiffEntry* e = FindEntry(entries, tag);
        return e != nullptr ? EntryNumber(*e) : fallback;
    };
    s.compression = static_cast<uint16_t>(number(kTiffTagCompression, kCompressionNone));
    const TiffEntry* width = FindEntry(entries, kTiffTagImageWidth);
    const TiffEntry* height = FindEntry(entries, kTiffTagImageLength);
    if (width == nullptr || height == nullptr)
        return 0;
    s.width = EntryNumber(*width);
    s.height = EntryNumber(*height);
    if (s.compression == kCompressionLzw) {
        s.predictor = static_cast<uint16_t>(number(kTiffTagPredictor, 1));
        if (s.predictor != 1 && s.predictor != 2)
            return 0;
    }
    s.samples = static_cast<uint16_t>(number(kTiffTagSamplesPerPixel, 1));
    if (const TiffEntry* bits = FindEntry(entries, kTiffTagBitsPerSample)) {
        uint16_t values[4] = {};
        if (bits->type != kTiffShort || bits->count <= 2) {
            values[0] = static_cast<uint16_t>(EntryNumber(*bits));
            values[1] = bits->ShortAt(1);
        } else if (bits->count <= 4) {
            if (!ReadTiffEntryArray(file, *bits, values, sizeof values))
                return 0;
        } else {
            // Only the first value counts then.
            TiffEntry first = *bits;
            first.count = 3;
            if (!ReadTiffEntryArray(file, first, values, sizeof values))
                return 0;
        }
        for (int i = 0; i < 3; ++i)
            s.bits[i] = bits->count == s.samples ? values[i] : values[0];
    }
    // Sizes from the file are checked before anything is sized from them.
    const int depth = uint32_t{s.samples} * s.bits[0] == 1 ? 1 : 8;
    if (s.width == 0 || s.height == 0 || s.samples == 0 || s.bits[0] == 0 || !SidesFit(s.width, s.height, depth))
        return 0;
    // A row longer than one call of the strip reader may move is of no use.
    const uint64_t rowBytes = (static_cast<uint64_t>(s.samples) * s.bits[0] * s.width + 7) / 8;
    if (rowBytes >= kMaxStripRowsBytes)
        return 0;
    s.rowBytes = static_cast<uint32_t>(rowBytes);
    s.rowsPerStrip = number(kTiffTagRowsPerStrip, s.height);
    if (s.rowsPerStrip == 0)
        return 0;
    if (s.rowsPerStrip > s.height)
        s.rowsPerStrip = s.height;
    if (s.rowsPerStrip == s.height)
        s.sequential = s.compression != kCompressionNone && s.compression != kCompressionLzw;
    if (s.samples > 1 && number(kTiffTagPlanarConfig, 1) != 1)
        return 0;
    s.reverseBits = number(kTiffTagFillOrder, 1) == 2;

    s.stripCount = (s.height + s.rowsPerStrip - 1) / s.rowsPerStrip;
    const TiffEntry* offsets = FindEntry(entries, kTiffTagStripOffsets);
    if (offsets == nullptr)
        return 0;
    if (s.sequential) {
        if (!ReadStripTable(file, *offsets, 1, &s.offsets))
            return 0;
        try {
            s.offsets.resize((s.height + kSequentialStep - 1) / kSequentialStep, 0);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    } else if (!ReadStripTable(file, *offsets, s.stripCount, &s.offsets)) {
        return 0;
    }
    if (s.compression != kCompressionNone && !s.sequential) {
        const TiffEntry* counts = FindEntry(entries, kTiffTagStripByteCounts);
        if (counts == nullptr) {
            if (s.stripCount != 1)
                return 0;
            s.byteCounts.assign(1, s.rowBytes * s.rowsPerStrip);
        } else if (!ReadStripTable(file, *counts, s.stripCount, &s.byteCounts)) {
            return 0;
        }
    }
    if ((s.compression == kCompressionCcitt || s.compression == kCompressionCcittEol) && !s.sequential) {
        uint64_t stripBytes = 0;
        if (!CheckedMul(static_cast<uint64_t>(s.rowBytes), static_cast<uint64_t>(s.rowsPerStrip), &stripBytes) ||
            stripBytes > UINT32_MAX)
            return 0;
        s.stripBuffer.reset(new (std::nothrow) uint8_t[stripBytes]);
        if (!s.stripBuffer)
            return 0;
    }
    g_strips = std::move(s);
    return 1;
}

namespace {

// Decodes `n` bytes of rows from the byte buffer into `destination`: the
// rows decoded, 0 unless exactly n bytes came out.
int32_t DecodeTiffData(uint8_t* destination, uint32_t n)
{
    const StripReader& s = g_strips;
    const int32_t rows = static_cast<int32_t>(n / s.rowBytes);
    switch (s.compression) {
    case kCompressionCcitt:
    case kCompressionCcittEol:
        if (DecodeCcittRows(destination, static_cast<int32_t>(s.rowBytes), static_cast<int32_t>(n),
                            s.compression == kCompressionCcittEol, static_cast<int32_t>(s.width)) != 0)
            return 0;
        return rows;
    case kCompressionLzw: {
        if (BeginLzwDecoder(8, LzwVariant::Tiff) != 0)
            return 0;
        const int32_t got = LzwDecodeBytes(destination, static_cast<int32_t>(n));
        EndLzwDecoder();
        if (got != static_cast<int32_t>(n))
            return 0;
        if (s.predictor == 2)
            UndoHorizontalDifferencing(destination, static_cast<int32_t>(s.rowBytes), rows, s.samples);
        return rows;
    }
    case kCompressionPackBits:
        return UnpackBitsRows(destination, static_cast<int32_t>(s.rowBytes), rows) == static_cast<int32_t>(n) ? rows
                                                                                                                : 0;
    default:
        return 0;
    }
}

// Starts the byte buffer at a file position.
bool StartBufferAt(uint64_t position)
{
    if (SeekFile64(g_strips.file, static_cast<int64_t>(position), FILE_BEGIN) != static_cast<int64_t>(position))
        return false;
    StartCodecRead(g_strips.file);
    g_codecFile.translate = g_strips.reverseBits ? 1 : 0;
    g_strips.bufferBase = position;
    return true;
}

// The file position of the next byte the buffer hands out.
uint64_t BufferPosition()
{
    return g_strips.bufferBase + g_codecFile.byteCounter - static_cast<uint32_t>(std::max<int16_t>(g_codecFile.count, 0));
}

// Puts the file back where the byte buffer's next refill expects it, for
// a decode that goes on after other reads of the file may have moved it.
bool ResumeBuffer()
{
    const uint64_t at = g_strips.bufferBase + g_codecFile.byteCounter;
    return SeekFile64(g_strips.file, static_cast<int64_t>(at), FILE_BEGIN) == static_cast<int64_t>(at);
}

// Starts decoding an LZW or PackBits strip from its first row.
bool StartStripStream(uint32_t strip)
{
    StripReader& s = g_strips;
    StopStripStream();
    if (!StartBufferAt(s.offsets[strip]))
        return false;
    if (s.compression == kCompressionLzw) {
        if (BeginLzwDecoder(8, LzwVariant::Tiff) != 0)
            return false;
        s.lzwOpen = true;
    }
    s.streamStrip = strip;
    s.streamRow = 0;
    return true;
}

// The next `rows` rows of the strip being decoded into `destination`.
bool StreamRows(uint8_t* destination, uint32_t rows)
{
    StripReader& s = g_strips;
    const uint32_t n = rows * s.rowBytes;
    bool done = false;
    if (s.compression == kCompressionLzw) {
        done = LzwDecodeBytes(destination, static_cast<int32_t>(n)) == static_cast<int32_t>(n);
        if (done && s.predictor == 2)
            UndoHorizontalDifferencing(destination, static_cast<int32_t>(s.rowBytes), static_cast<int32_t>(rows),
                                       s.samples);
    } else {
        done = UnpackBitsRows(destination, static_cast<int32_t>(s.rowBytes), static_cast<int32_t>(rows)) ==
               static_cast<int32_t>(n);
    }
    if (!done) {
        StopStripStream();
        return false;
    }
    s.streamRow += rows;
    return true;
}

// Rows `inStrip` onwards of LZW or PackBits strip `strip` into
// `destination`: the decode goes on where it stopped, or starts the strip
// again for a row it has passed.
bool ReadStreamedRows(uint32_t strip, uint32_t inStrip, uint32_t rows, uint8_t* destination)
{
    StripReader& s = g_strips;
    if (s.streamStrip != static_cast<int64_t>(strip) || s.streamRow > inStrip) {
        if (!StartStripStream(strip))
            return false;
    } else if (!ResumeBuffer()) {
        return false;
    }
    if (s.streamRow < inStrip) {
        try {
            s.skippedRow.resize(s.rowBytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        while (s.streamRow < inStrip)
            if (!StreamRows(s.skippedRow.data(), 1))
                return false;
    }
    return StreamRows(destination, rows);
}

// One row of a single-strip CCITT or PackBits image into `destination`.
bool ReadSequentialRow(uint32_t row, uint8_t* destination)
{
    StripReader& s = g_strips;
    if (s.sequentialRow < s.height && row >= s.sequentialRow && !ResumeBuffer())
        s.sequentialRow = s.height;
    if (row < s.sequentialRow || s.sequentialRow >= s.height) {
        uint32_t k = row / kSequentialStep;
        while (k > 0 && s.offsets[k] == 0)
            --k;
        if (!StartBufferAt(s.offsets[k]))
            return false;
        s.sequentialRow = k * kSequentialStep;
        if (s.sequentialRow == 0 && s.compression == kCompressionCcittEol && SkipToFirstEol() != 0)
            return false;
    }
    std::vector<uint8_t> dropped;
    while (s.sequentialRow <= row) {
        const uint32_t r = s.sequentialRow;
        if (r % kSequentialStep == 0 && r > 0 && s.offsets[r / kSequentialStep] == 0)
            s.offsets[r / kSequentialStep] = static_cast<uint32_t>(BufferPosition());
        uint8_t* out = destination;
        if (r < row) {
            if (dropped.empty())
                dropped.resize(s.rowBytes);
            out = dropped.data();
        }
        if (DecodeTiffData(out, s.rowBytes) != 1) {
            s.sequentialRow = s.height; // start over on the next call
            return false;
        }
        ++s.sequentialRow;
    }
    return true;
}

} // namespace

int16_t ReadTiffStripRows(HFILE file, uint32_t kind, int flag, int32_t first, int32_t count, uint8_t* destination,
                          uint32_t size, int16_t key)
{
    if (flag != 0 || destination == nullptr || first < 0 || count <= 0)
        return 0;
    if (file != g_strips.file) {
        CloseTiffReader(g_strips.file);
        if (!FindTiffSubfile(file, kind, key) || BeginCodecBuffer() != 0) {
            CloseTiffReader(file);
            return 0;
        }
        StartCodecRead(file);
        g_codecFile.translate = g_strips.reverseBits ? 1 : 0;
        g_strips.cachedStrip = -1;
        g_strips.sequentialRow = g_strips.height;
    }
    StripReader& s = g_strips;
    if (static_cast<uint32_t>(first) >= s.height)
        return 0;
    const uint32_t rows = std::min<uint32_t>(static_cast<uint32_t>(count), s.height - static_cast<uint32_t>(first));
    const uint64_t bytes = static_cast<uint64_t>(rows) * s.rowBytes;
    if (bytes > size || bytes >= kMaxStripRowsBytes)
        return 0;

    uint32_t row = static_cast<uint32_t>(first);
    uint8_t* out = destination;
    const uint32_t last = row + rows;
    while (row < last) {
        if (s.sequential) {
            if (!ReadSequentialRow(row, out))
                return 0;
            out += s.rowBytes;
            ++row;
            continue;
        }
        const uint32_t strip = row / s.rowsPerStrip;
        const uint32_t inStrip = row % s.rowsPerStrip;
        const uint32_t stripRows = strip + 1 == s.stripCount && s.height % s.rowsPerStrip != 0
                                       ? s.height % s.rowsPerStrip
                                       : s.rowsPerStrip;
        const uint32_t take = std::min(last - row, stripRows - inStrip);
        const uint32_t takeBytes = take * s.rowBytes;
        if (s.compression == kCompressionNone) {
            const uint64_t at = static_cast<uint64_t>(s.offsets[strip]) + static_cast<uint64_t>(inStrip) * s.rowBytes;
            if (SeekFile64(file, static_cast<int64_t>(at), FILE_BEGIN) != static_cast<int64_t>(at) ||
                _lread(file, out, takeBytes) != takeBytes)
                return 0;
            // Bits stored least significant first come back in their order.
            if (s.reverseBits)
                for (uint32_t i = 0; i < takeBytes; ++i)
                    out[i] = kReverseBitsTable[out[i]];
        } else if (s.compression == kCompressionLzw || s.compression == kCompressionPackBits) {
            if (!ReadStreamedRows(strip, inStrip, take, out))
                return 0;
        } else {
            if (s.cachedStrip != static_cast<int64_t>(strip)) {
                s.cachedStrip = -1;
                if (!StartBufferAt(s.offsets[strip]) ||
                    DecodeTiffData(s.stripBuffer.get(), stripRows * s.rowBytes) != static_cast<int32_t>(stripRows))
                    return 0;
                s.cachedStrip = strip;
            }
            std::memcpy(out, s.stripBuffer.get() + static_cast<size_t>(inStrip) * s.rowBytes, takeBytes);
        }
        out += takeBytes;
        row += take;
    }
    return static_cast<int16_t>(rows);
}

// ---- Reader callbacks ------------------------------------------------------------------

void SetTiffPage(int flag, int16_t page)
{
    g_read.pageChosen = flag != 0;
    g_read.page = page;
}

bool GetTiffPageChoice(int16_t* page)
{
    if (page != nullptr)
        *page = g_read.page;
    return g_read.pageChosen;
}

void GetTiffReadSubfile(uint32_t* kind, int16_t* key)
{
    *kind = g_read.kind;
    *key = g_read.key;
}

void SetTiffJpegRowsReader(CodecCallback reader) { g_jpegRows = reader != nullptr ? reader : RefuseJpegRows; }

const uint8_t* GetTiffSideBlock(uint16_t* size)
{
    if (size != nullptr)
        *size = static_cast<uint16_t>(g_read.sideBlock.size());
    return g_read.sideBlock.empty() ? nullptr : g_read.sideBlock.data();
}

namespace {

int16_t PageLayoutOfDepth(int depth)
{
    return depth == 24 ? kPageLayoutRgb : (depth == 32 ? kPageLayoutFourChannel : kPageLayoutOneByte);
}

// Tag 333 of a two-plane image: a 16-bit length and that many bytes, which
// must lie inside the tag's own value.
void ReadSideBlock(HFILE file, uint32_t kind, int16_t key)
{
    g_read.sideBlock.clear();
    TiffEntry entry;
    if (IsTiffBigEndian() || !FindTiffTagInDirectory(file, kind, kTiffTagSideBlock, &entry, key) ||
        entry.type != kTiffAscii || entry.count < 2 || entry.count > 0xFFFF + 2)
        return;
    std::vector<uint8_t> bytes(entry.count);
    if (FindTiffTagValue(file, kind, kTiffTagSideBlock, bytes.data(), static_cast<int32_t>(bytes.size()), key) !=
        static_cast<int32_t>(bytes.size()))
        return;
    const uint16_t length = Le16(bytes.data());
    if (length > bytes.size() - 2)
        return;
    g_read.sideBlock.assign(bytes.begin() + 2, bytes.begin() + 2 + length);
}

} // namespace

int16_t TiffReaderOpen(ImageCodecContext* c)
{
    // Tag after tag from the same directories, none written meanwhile.
    const TiffDirectoryCache directories(c->file);
    const HFILE file = c->file;
    TiffReadState& r = g_read;
    r.rowBuffer.clear();
    r.kind = r.pageChosen ? kTiffKindPage : kTiffKindMain;
    r.key = r.pageChosen ? r.page : 0;

    uint32_t width = 0;
    uint32_t height = 0;
    if (!TagNumber(file, r.kind, kTiffTagImageWidth, r.key, &width)) {
        // A file whose first image is a page.
        r.kind = kTiffKindPage;
        r.key = 1;
        if (!TagNumber(file, r.kind, kTiffTagImageWidth, r.key, &width))
            return kStatusNotSupported;
    }
    if (!TagNumber(file, r.kind, kTiffTagImageLength, r.key, &height))
        return kStatusNotSupported;
    const uint16_t xResolution = ClampResolution(Resolution(file, r.kind, kTiffTagXResolution, r.key, 300));
    const uint16_t yResolution = ClampResolution(Resolution(file, r.kind, kTiffTagYResolution, r.key, 300));

    const uint32_t samples = TagNumberOr(file, r.kind, kTiffTagSamplesPerPixel, r.key, 1);
    if (samples == 0 || samples > 4)
        return kStatusNotSupported;
    uint32_t bits = 1;
    {
        uint8_t value[8] = {};
        if (FindTiffTagValue(file, r.kind, kTiffTagBitsPerSample, value, 8, r.key) >= 2)
            bits = Le16(value);
    }
    int16_t type = kImageTypeBitmap;
    if (bits == 4) {
        if (samples == 1)
            type = 8;
        bits = 8;
        r.fileBitsPerSample = 4;
    } else {
        r.fileBitsPerSample = static_cast<int>(bits);
    }
    if (bits != 1 && bits != 8)
        return kStatusNotSupported;
    int depth = static_cast<int>(samples * bits);
    r.realBits = static_cast<int>(samples) * r.fileBitsPerSample;
    const uint32_t photometric = TagNumberOr(file, r.kind, kTiffTagPhotometric, r.key, 0);
    r.whiteIsZero = photometric == 0;
    // A 1-bit picture with a colour map is read as indexed colour, one index
    // a byte, so that its two colours are kept.
    if (depth == 1 && photometric == 3)
        depth = 8;
    if (depth >= 32 && photometric == 2)
        depth = 24;
    // Only the layouts the frame stores are accepted: bilevel, one byte,
    // RGB and four channels.
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32)
        return kStatusNotSupported;
    // Sides are checked before anything is sized from them.
    if (width == 0 || height == 0 || !SidesFit(width, height, depth))
        return kStatusNotSupported;

    c->image = ImagePlaneDescriptor{};
    if (depth != 32 && photometric == 3) {
        const int entries = r.fileBitsPerSample == 1 ? 2 : (r.fileBitsPerSample == 4 ? 16 : 256);
        uint8_t map[256 * 3 * 2] = {};
        const int32_t wanted = entries * 3 * 2;
        if (FindTiffTagValue(file, r.kind, kTiffTagColorMap, map, wanted, r.key) != wanted)
            return kStatusNotSupported;
        if (ImageDescriptorRecord* record = c->record) {
            ImagePalette& palette = record->palette;
            palette = ImagePalette{};
            for (int i = 0; i < entries; ++i)
                for (int k = 0; k < 3; ++k)
                    palette.entries[i][k] = map[(k * entries + i) * 2 + 1];
            palette.count = static_cast<uint16_t>(entries);
            palette.tag = IsWebPalette(&palette) ? 1 : NewPaletteTag();
            record->type = kImageTypeIndexed;
        }
        type = kImageTypeIndexed;
    }

    uint32_t rowsPerStrip = TagNumberOr(file, r.kind, kTiffTagRowsPerStrip, r.key, height);
    if (rowsPerStrip > height)
        rowsPerStrip = height;
    const uint32_t compression = TagNumberOr(file, r.kind, kTiffTagCompression, r.key, kCompressionNone);
    switch (compression) {
    case kCompressionNone:
        c->options |= kTiffOptionUncompressed;
        break;
    case kCompressionCcitt:
        c->options |= kTiffOptionCcittHuffman;
        break;
    case kCompressionPackBits:
        c->options |= kTiffOptionPackBits;
        break;
    case kCompressionLzw:
        c->options |= kTiffOptionLzw | (TagNumberOr(file, r.kind, kTiffTagPredictor, r.key, 1) == 2
                                            ? kTiffOptionLzwPredictor
                                            : kTiffOptionLzwPlain);
        break;
    case kCompressionJpeg:
        c->options |= kTiffOptionJpeg;
        break;
    default:
        return kStatusNotSupported;
    }

    ImagePlaneDescriptor& image = c->image;
    image.reserved = 0;
    if (depth == 24)
        type = kImageTypeRgb;
    else if (depth == 32)
        type = kImageTypeFourChannel;
    else if (depth == 8)
        type = type == kImageTypeIndexed || type == 8 ? type : static_cast<int16_t>(kImageTypeGrey);
    else
        type = kImageTypeBitmap;
    image.type = type;
    image.depth = static_cast<int16_t>(depth);
    image.width = static_cast<int16_t>(width);
    image.height = static_cast<int16_t>(height);
    image.xResolution = xResolution;
    image.yResolution = yResolution;
    image.rowBytes = static_cast<int32_t>((static_cast<int64_t>(depth) * width + 7) / 8);

    c->pageCount = 1;
    c->pages[0].Assign(image);
    c->pageLayouts[0] = PageLayoutOfDepth(depth);
    c->pageTransferOptions[0] = 0;
    std::fill(std::begin(r.pageKeys), std::end(r.pageKeys), int16_t{0});

    // A two-plane bilevel image keeps its second plane in a subfile of its own.
    uint32_t secondWidth = 0;
    if (TagNumber(file, kTiffKindSecondPlane, kTiffTagImageWidth, r.key, &secondWidth) && secondWidth == width) {
        image.type = kImageTypeBitmapPair;
        c->pageCount = 2;
        c->pages[0].Assign(image);
        c->pages[1].Assign(image);
        c->pageLayouts[1] = 2;
        c->pageTransferOptions[1] = 0;
    }
    // Same-size extra planes: the colour channels and the selection mask.
    constexpr int16_t kPlaneLayouts[4] = {kPageLayoutChannel1, kPageLayoutChannel2, kPageLayoutChannel3,
                                          kPageLayoutMask};
    for (int16_t key = 1; key <= 4 && c->pageCount < kCodecMaxPages; ++key) {
        uint32_t w = 0;
        uint32_t h = 0;
        if (!TagNumber(file, kTiffKindPlane, kTiffTagImageWidth, key, &w) || w != width ||
            !TagNumber(file, kTiffKindPlane, kTiffTagImageLength, key, &h) || h != height)
            continue;
        uint8_t value[8] = {};
        const uint32_t planeBits =
            FindTiffTagValue(file, kTiffKindPlane, kTiffTagBitsPerSample, value, 8, key) >= 2 ? Le16(value) : 1;
        if (TagNumberOr(file, kTiffKindPlane, kTiffTagSamplesPerPixel, key, 1) != 1 ||
            planeBits != (depth == 1 ? 1u : 8u))
            continue;
        const int page = c->pageCount++;
        ImagePlaneDescriptor& extra = c->pages[page];
        extra.Assign(image);
        if (depth > 23)
            extra.depth = 8;
        extra.rowBytes = static_cast<int32_t>((static_cast<int64_t>(extra.depth) * width + 7) / 8);
        c->pageLayouts[page] = kPlaneLayouts[key - 1];
        c->pageTransferOptions[page] = 0;
        r.pageKeys[page] = key;
    }
    uint32_t thumbWidth = 0;
    uint32_t thumbHeight = 0;
    if (TagNumber(file, kTiffKindReduced, kTiffTagImageWidth, 1, &thumbWidth) &&
        TagNumber(file, kTiffKindReduced, kTiffTagImageLength, 1, &thumbHeight))
        c->options |= kTiffOptionThumbnail;
    if (image.type == kImageTypeBitmapPair || image.type == kImageTypeSingle) {
        ReadSideBlock(file, r.kind, r.key);
        if (c->record != nullptr && !g_read.sideBlock.empty() &&
            !StoreImageSideBlock(c->record, g_read.sideBlock.data(), static_cast<uint16_t>(g_read.sideBlock.size())))
            return kStatusOutOfMemory;
    }
    return 0;
}

int16_t TiffReaderBeginPage(ImageCodecContext* c)
{
    TiffReadState& r = g_read;
    const int page = c->currentPage;
    if (c->pages[page].type == kImageTypeBitmapPair) {
        // The writer's key for both planes: the record's number field.
        r.kind = page == 0 ? kTiffKindPage : kTiffKindSecondPlane;
        r.key = c->record != nullptr ? c->record->untitledNumber : 0;
    } else if (page > 0) {
        r.kind = kTiffKindPlane;
        r.key = r.pageKeys[page];
    }
    if (page > 0 && (c->options & kTiffOptionJpeg))
        c->options = (c->options & ~kTiffOptionJpeg) | kTiffOptionLzw | kTiffOptionLzwPlain;
    r.rowBuffer.clear();
    if (r.realBits >= 32 && c->pages[page].depth == 24) {
        try {
            r.rowBuffer.resize(static_cast<size_t>(c->image.width) * static_cast<size_t>(r.realBits) / 8);
        } catch (const std::bad_alloc&) {
            return -2;
        }
    }
    return 0;
}

int16_t TiffReaderReadRows(ImageCodecContext* c)
{
    // Tag after tag from the same directories, none written meanwhile.
    const TiffDirectoryCache directories(c->file);
    if (c->options & kTiffOptionJpeg)
        return g_jpegRows(c);
    TiffReadState& r = g_read;
    const ImagePlaneDescriptor& page = c->pages[c->currentPage];
    const uint32_t rowBytes = static_cast<uint32_t>(page.rowBytes);
    const bool wide = !r.rowBuffer.empty();
    const bool nibbles = c->currentPage == 0 && r.fileBitsPerSample == 4;
    const bool bits = c->currentPage == 0 && r.fileBitsPerSample == 1 && page.depth == 8;
    const bool indices = c->record != nullptr && c->record->type == kImageTypeIndexed;
    for (int i = 0; i < c->bandRows; ++i) {
        uint8_t* out = c->rows + static_cast<size_t>(i) * rowBytes;
        uint8_t* in = wide ? r.rowBuffer.data() : out;
        const uint32_t size = wide ? static_cast<uint32_t>(r.rowBuffer.size()) : rowBytes;
        if (ReadTiffStripRows(c->file, r.kind, 0, c->bandStart + i, 1, in, size, r.key) != 1)
            return kStatusNotSupported;
        if (wide) {
            const size_t step = static_cast<size_t>(r.realBits) / 8;
            for (int x = 0; x < page.width; ++x)
                std::memcpy(out + 3 * x, in + step * x, 3);
        } else if (nibbles) {
            // From the end, so the packed bytes are read before they are
            // written over.
            const size_t samples = rowBytes;
            for (size_t k = samples; k-- > 0;) {
                const uint8_t byte = out[k / 2];
                const uint8_t value = (k & 1) ? (byte & 0x0F) : (byte >> 4);
                out[k] = indices ? value : static_cast<uint8_t>(value * 17);
            }
        } else if (bits) {
            for (size_t k = rowBytes; k-- > 0;)
                out[k] = static_cast<uint8_t>((out[k / 8] >> (7 - k % 8)) & 1);
        }
        if (r.whiteIsZero)
            for (uint32_t k = 0; k < rowBytes; ++k)
                out[k] = static_cast<uint8_t>(~out[k]);
    }
    return 0;
}

int16_t TiffReaderEndPage(ImageCodecContext* c)
{
    g_read.pageChosen = false;
    // The planes of a JPEG file are LZW strips (their pages have the JPEG
    // bit replaced), so only a JPEG page itself has no strip reader to end.
    if (!(c->options & kTiffOptionJpeg))
        CloseTiffReader(c->file);
    g_read.rowBuffer.clear();
    return 0;
}

int16_t TiffReaderClose(ImageCodecContext* c)
{
    CloseTiffReader(c->file);
    g_read.rowBuffer.clear();
    return 0;
}

// ---- Information, thumbnail and pages -------------------------------------------------------

int ReadTiffImageInfo(HFILE file, ImagePlaneDescriptor* out)
{
    // Tag after tag from the same directories, none written meanwhile.
    const TiffDirectoryCache directories(file);
    auto context = std::unique_ptr<ImageCodecContext>(new (std::nothrow) ImageCodecContext);
    if (!context)
        return 0;
    context->file = file;
    if (TiffReaderOpen(context.get()) < 0)
        return 0;
    ImagePlaneDescriptor& image = context->image;
    int16_t pages = 1;
    if (image.type == kImageTypeBitmapPair) {
        pages = 0;
        uint32_t ignored = 0;
        while (pages < kMaxTiffDirectories &&
               TagNumber(file, g_read.kind, kTiffTagImageWidth, static_cast<int16_t>(pages + 1), &ignored))
            ++pages;
    }
    image.number = pages;
    if (out != nullptr)
        out->Assign(image);
    return 1;
}

int16_t CountTiffPages(HFILE file)
{
    // Tag after tag from the same directories, none written meanwhile.
    const TiffDirectoryCache directories(file);
    uint16_t count = 0;
    uint32_t link = 0;
    if (FindTiffDirectory(file, kTiffKindMain, &count, &link, 0))
        return 1;
    int16_t pages = 0;
    while (pages < kMaxTiffDirectories &&
           FindTiffDirectory(file, kTiffKindPage, &count, &link, static_cast<int16_t>(pages + 1)))
        ++pages;
    return pages;
}

int ReadTiffThumbnail(HFILE file, ImagePlaneDescriptor* out, HGLOBAL* block)
{
    // Tag after tag from the same directories, none written meanwhile.
    const TiffDirectoryCache directories(file);
    if (block != nullptr)
        *block = nullptr;
    const int16_t key = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TagNumber(file, kTiffKindReduced, kTiffTagImageWidth, key, &width) ||
        !TagNumber(file, kTiffKindReduced, kTiffTagImageLength, key, &height))
        return 0;
    const uint32_t samples = TagNumberOr(file, kTiffKindReduced, kTiffTagSamplesPerPixel, key, 1);
    uint32_t bits = 1;
    {
        uint8_t value[8] = {};
        if (FindTiffTagValue(file, kTiffKindReduced, kTiffTagBitsPerSample, value, 8, key) >= 2)
            bits = Le16(value);
    }
    const bool whiteIsZero = TagNumberOr(file, kTiffKindReduced, kTiffTagPhotometric, key, 0) == 0;
    const uint64_t depth = static_cast<uint64_t>(samples) * bits;
    if (width == 0 || height == 0 || depth == 0 || depth > 32 || !SidesFit(width, height, depth == 1 ? 1 : 8))
        return 0;
    ImagePlaneDescriptor image;
    image.width = static_cast<int16_t>(width);
    image.height = static_cast<int16_t>(height);
    image.depth = static_cast<int16_t>(depth);
    image.type = depth == 24 ? kImageTypeRgb : (depth == 32 ? kImageTypeFourChannel : (depth == 8 ? kImageTypeGrey : 0));
    image.xResolution = static_cast<uint16_t>(std::min<uint32_t>(Resolution(file, kTiffKindReduced, kTiffTagXResolution, key, 75), 0xFFFF));
    image.yResolution = static_cast<uint16_t>(std::min<uint32_t>(Resolution(file, kTiffKindReduced, kTiffTagYResolution, key, 75), 0xFFFF));
    image.rowBytes = static_cast<int32_t>((depth * width + 7) / 8);
    const uint64_t bytes = depth == 8    ? static_cast<uint64_t>(width) * height
                           : depth == 24 ? 3ull * width * height
                                         : (static_cast<uint64_t>(width) + 1) * 16;
    // Every row must fit the block.
    if (static_cast<uint64_t>(image.rowBytes) * height > bytes)
        return 0;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(bytes));
    if (memory == nullptr)
        return 0;
    auto* rows = static_cast<uint8_t*>(GlobalLock(memory));
    const int16_t read = rows == nullptr ? 0
                                         : ReadTiffStripRows(file, kTiffKindReduced, 0, 0, static_cast<int32_t>(height),
                                                             rows, static_cast<uint32_t>(bytes), key);
    if (read == static_cast<int16_t>(height) && whiteIsZero)
        for (uint64_t i = 0; i < bytes; ++i)
            rows[i] = static_cast<uint8_t>(~rows[i]);
    if (rows != nullptr)
        GlobalUnlock(memory);
    CloseTiffReader(file);
    if (read != static_cast<int16_t>(height)) {
        GlobalFree(memory);
        return 0;
    }
    if (out != nullptr)
        out->Assign(image);
    if (block != nullptr)
        *block = memory;
    else
        GlobalFree(memory);
    return 1;
}

const CodecCallbackSet kTiffReaderCallbacks{TiffReaderOpen, TiffReaderBeginPage, TiffReaderReadRows,
                                            TiffReaderEndPage, TiffReaderClose};
