#include "formats/codec/TiffWriter.h"

#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

#include "formats/codec/FormatOptionBits.h"
#include "formats/codec/JpegCodec.h"
#include "formats/codec/TiffDirectory.h"
#include "formats/codec/TiffReader.h"
#include "formats/coders/Ccitt.h"
#include "formats/coders/HorizontalDifferencing.h"
#include "formats/coders/LzwEncoder.h"
#include "formats/coders/LzwStripPool.h"
#include "formats/coders/PackBits.h"
#include "formats/streams/BufferedCodecFile.h"
#include "model/SelectionOutline.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "services/ByteOrder.h"
#include "services/EngineServices.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

constexpr uint32_t kTiffCompressionNone = 1;
constexpr uint32_t kTiffCompressionCcitt = 2;
constexpr uint32_t kTiffCompressionLzw = 5;
constexpr uint32_t kTiffCompressionJpeg = 6;
constexpr uint32_t kTiffCompressionPackBits = 32773;
constexpr uint16_t kTiffTagInkSet = 332;
constexpr uint32_t kTiffOptionPlanes = 0x1;
constexpr uint32_t kTiffOptionClearLowBits = 0x40000000u;
constexpr uint32_t kTiffOptionPreview = 0x80000000u;
// A strip holds at most this many bytes of uncompressed rows.
constexpr uint32_t kStripBudget = 32768;
// The 16-bit sizes of the strip writer and its coders.
constexpr uint32_t kStripLimit = 65536;
constexpr int16_t kType4BitGrey = 8;

// ---- Strip writer -----------------------------------------------------------------------

struct StripWriter {
    HFILE file = HFILE_ERROR;
    uint32_t kind = 0;
    int16_t key = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t compression = kTiffCompressionNone;
    uint32_t predictor = 1;
    uint32_t samples = 1;
    uint32_t bits = 1;
    uint32_t rowBytes = 0;
    uint32_t rowsPerStrip = 0;
    uint32_t stripCount = 0;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> byteCounts;
    uint32_t next = 0;    // strips taken
    uint32_t written = 0; // strips in the file, when a pool codes them
    bool failed = false;
    LzwStripEncoder lzw;
    std::vector<uint8_t> differences; // a strip's rows through the predictor
    std::vector<uint8_t> coded;       // a strip's LZW codes
    // Codes the LZW strips of a many-strip page on worker threads; null
    // when they are coded here.
    std::unique_ptr<LzwStripPool> pool;
};
StripWriter g_strips;

// The LZW strip workers: -1 for as many as the machine suits.
int g_lzwWorkers = -1;
// Pages of fewer bytes than this are coded on the saving thread unless a
// number of workers was set.
constexpr uint64_t kPooledPageBytes = uint64_t(2) << 20;

unsigned LzwWorkers()
{
    if (g_lzwWorkers >= 0)
        return static_cast<unsigned>(g_lzwWorkers);
    unsigned threads = std::thread::hardware_concurrency();
#ifdef __linux__
    // A process held to fewer processors (taskset, a container's share)
    // gains nothing from more workers than it may run at once.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const unsigned count = static_cast<unsigned>(CPU_COUNT(&allowed));
        if (count > 0 && (threads == 0 || count < threads))
            threads = count;
    }
#endif
    return LzwStripPool::WorkersFor(threads);
}

void EndTiffStripWriter()
{
    if (g_strips.file != HFILE_ERROR)
        EndCodecBuffer();
    g_strips = StripWriter{};
}

uint32_t TagNumber(HFILE file, uint32_t kind, uint16_t tag, int16_t key, uint32_t fallback)
{
    uint8_t value[8] = {};
    const int32_t got = FindTiffTagValue(file, kind, tag, value, sizeof value, key);
    if (got >= 2 && (got < 4 || TiffTagFieldType(tag) == kTiffShort))
        return static_cast<uint32_t>(value[0] | (value[1] << 8)); // the first SHORT
    if (got >= 4)
        return static_cast<uint32_t>(value[0] | (value[1] << 8) | (value[2] << 16) | (value[3] << 24));
    return fallback;
}

// Reads the page's layout back from its directory, so the strips follow
// what the file says rather than what the caller meant.
bool PrepareTiffStripWriter(HFILE file, uint32_t kind, int16_t key)
{
    StripWriter s;
    s.file = file;
    s.kind = kind;
    s.key = key;
    s.width = TagNumber(file, kind, kTiffTagImageWidth, key, 0);
    s.height = TagNumber(file, kind, kTiffTagImageLength, key, 0);
    s.compression = TagNumber(file, kind, kTiffTagCompression, key, kTiffCompressionNone);
    if (s.compression == kTiffCompressionLzw) {
        s.predictor = TagNumber(file, kind, kTiffTagPredictor, key, 1);
        if (s.predictor != 1 && s.predictor != 2)
            return false;
    }
    s.rowsPerStrip = TagNumber(file, kind, kTiffTagRowsPerStrip, key, s.height);
    if (s.rowsPerStrip == 0xFFFFFFFFu || s.rowsPerStrip > s.height)
        s.rowsPerStrip = s.height;
    s.samples = TagNumber(file, kind, kTiffTagSamplesPerPixel, key, 1);
    s.bits = TagNumber(file, kind, kTiffTagBitsPerSample, key, 1);
    uint64_t bitsPerRow = 0;
    if (s.width == 0 || s.height == 0 || s.rowsPerStrip == 0 ||
        !CheckedMul(static_cast<uint64_t>(s.samples) * s.bits, s.width, &bitsPerRow) || bitsPerRow / 8 >= kStripLimit)
        return false;
    s.rowBytes = static_cast<uint32_t>((bitsPerRow + 7) / 8);
    s.stripCount = (s.height + s.rowsPerStrip - 1) / s.rowsPerStrip;
    try {
        s.offsets.assign(s.stripCount, 0);
        s.byteCounts.assign(s.stripCount, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (BeginCodecBuffer() != 0)
        return false;
    if (_llseek(file, 0, 2) < 0) {
        EndCodecBuffer();
        return false;
    }
    // Strips are coded while the next rows are read; a pool that cannot
    // start leaves them to this thread. A small page is coded here: the
    // workers' dictionaries and slots would cost more than they save.
    const unsigned workers = LzwWorkers();
    const bool large = static_cast<uint64_t>(s.rowBytes) * s.height >= kPooledPageBytes || g_lzwWorkers > 0;
    if (s.compression == kTiffCompressionLzw && s.stripCount > 1 && workers > 0 && large) {
        const uint64_t stripBytes = static_cast<uint64_t>(s.rowsPerStrip) * s.rowBytes;
        s.pool = std::make_unique<LzwStripPool>();
        if (!s.pool->Start(workers, static_cast<uint32_t>(stripBytes < kStripLimit ? stripBytes : kStripLimit),
                           s.predictor == 2 ? static_cast<int>(s.samples) : 0))
            s.pool.reset();
    }
    g_strips = std::move(s);
    return true;
}

bool WriteAll(HFILE file, const void* bytes, uint32_t n);

// The pool's sink: appends the next coded strip to the file.
bool WritePooledStrip(const BYTE* coded, uint32_t bytes, void*)
{
    StripWriter& s = g_strips;
    const LONG position = _llseek(s.file, 0, 2);
    if (position < 0 || s.written >= s.stripCount || !WriteAll(s.file, coded, bytes))
        return false;
    s.offsets[s.written] = static_cast<uint32_t>(position);
    s.byteCounts[s.written] = bytes;
    ++s.written;
    return true;
}

// Codes a strip of bytes through the codec buffer (CCITT, PackBits).
bool EncodeTiffData(const uint8_t* rows, uint32_t bytes)
{
    const StripWriter& s = g_strips;
    switch (s.compression) {
    case 2:
    case 3:
        return EncodeCcittRuns(rows, static_cast<int32_t>(s.rowBytes), static_cast<int32_t>(bytes),
                               s.compression == 3, static_cast<int32_t>(s.width)) == 0;
    case kTiffCompressionPackBits:
        return PackBitsRows(rows, static_cast<int32_t>(s.rowBytes), static_cast<int32_t>(bytes / s.rowBytes)) != 0;
    default:
        return false;
    }
}

// Codes a strip with LZW in memory, through the predictor when the page
// has it: the coded bytes, or nullptr when memory fails.
const uint8_t* EncodeLzwStrip(const uint8_t* rows, uint32_t bytes, uint32_t* codedBytes)
{
    StripWriter& s = g_strips;
    try {
        if (s.coded.size() < LzwStripEncoder::Bound(bytes))
            s.coded.resize(LzwStripEncoder::Bound(bytes));
        if (s.predictor == 2 && s.differences.size() < bytes)
            s.differences.resize(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!s.lzw.Begin())
        return nullptr;
    if (s.predictor == 2) {
        ApplyHorizontalDifferencing(rows, s.differences.data(), static_cast<int32_t>(s.rowBytes),
                                    static_cast<int32_t>(bytes / s.rowBytes), static_cast<int>(s.samples));
        rows = s.differences.data();
    }
    *codedBytes = s.lzw.Encode(rows, bytes, s.coded.data());
    return s.coded.data();
}

bool WriteAll(HFILE file, const void* bytes, uint32_t n)
{
    return n == 0 || _lwrite(file, static_cast<const char*>(bytes), n) == n;
}

// Appends a table of 32-bit values at the end of the file: its offset, or
// -1.
int64_t AppendTable(HFILE file, const std::vector<uint32_t>& values)
{
    const LONG at = _llseek(file, 0, 2);
    if (at < 0)
        return -1;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(values.size() * 4);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (size_t i = 0; i < values.size(); ++i)
        PutLe32(bytes.data() + 4 * i, values[i]);
    if (!WriteAll(file, bytes.data(), static_cast<uint32_t>(bytes.size())))
        return -1;
    return at;
}

// Rewrites the strip entry of the page's directory in place.
bool RewriteStripEntry(HFILE file, uint16_t tag, uint32_t count, uint32_t value)
{
    TiffEntry entry;
    if (!FindTiffTagInDirectory(file, g_strips.kind, tag, &entry, g_strips.key))
        return false;
    const LONG after = _llseek(file, 0, 1);
    if (after < 12 || _llseek(file, after - 12, 0) != after - 12)
        return false;
    uint8_t bytes[12] = {};
    bytes[0] = static_cast<uint8_t>(tag);
    bytes[1] = static_cast<uint8_t>(tag >> 8);
    bytes[2] = static_cast<uint8_t>(kTiffLong);
    PutLe32(bytes + 4, count);
    PutLe32(bytes + 8, value);
    return WriteAll(file, bytes, sizeof bytes);
}

// ---- Page writer -------------------------------------------------------------------------

struct PageWriter {
    HFILE file = HFILE_ERROR;
    uint32_t kind = 0;
    int16_t key = 0;
    uint32_t options = 0; // the options word as this page uses it
    bool jpeg = false;
    bool nibbles = false; // 8-bit rows stored as 4-bit pairs
    uint32_t inRowBytes = 0;  // a row as the frame hands it
    uint32_t outRowBytes = 0; // a row as stored
    uint32_t rowsPerStrip = 0;
    uint32_t height = 0;
    std::vector<uint8_t> buffer;
    uint32_t filled = 0;  // rows in the buffer
    uint32_t written = 0; // rows already written as strips
};
PageWriter g_page;

uint32_t CompressionOf(uint32_t options)
{
    if (options & kTiffOptionCcittHuffman)
        return kTiffCompressionCcitt;
    if (options & kTiffOptionLzw)
        return kTiffCompressionLzw;
    if (options & kTiffOptionPackBits)
        return kTiffCompressionPackBits;
    if (options & kTiffOptionJpeg)
        return kTiffCompressionJpeg;
    return kTiffCompressionNone;
}

int32_t StoredRowBytes(const ImagePlaneDescriptor& page)
{
    if (page.depth == 1)
        return (page.width + 7) / 8;
    return page.width * (page.depth / 8);
}

bool SetTag(HFILE file, uint16_t tag, const void* value, uint32_t bytes)
{
    return SetTiffTag(file, g_page.kind, tag, value, bytes, g_page.key) == 1;
}

bool SetShort(HFILE file, uint16_t tag, uint16_t value) { return SetTag(file, tag, &value, 2); }

bool SetLong(HFILE file, uint16_t tag, uint32_t value) { return SetTag(file, tag, &value, 4); }

bool SetRational(HFILE file, uint16_t tag, uint32_t value)
{
    const uint32_t pair[2] = {value, 1};
    return SetTag(file, tag, pair, 8);
}

void FitThumbnailSize(int16_t width, int16_t height, int16_t* outWidth, int16_t* outHeight)
{
    const int longer = width > height ? width : height;
    if (longer <= 0) {
        *outWidth = *outHeight = 1;
        return;
    }
    int w = width >= height ? 96 : width * 96 / longer;
    int h = height > width ? 96 : height * 96 / longer;
    *outWidth = static_cast<int16_t>(w < 1 ? 1 : w);
    *outHeight = static_cast<int16_t>(h < 1 ? 1 : h);
}

int16_t LayoutOfDepth(int depth)
{
    return depth == 24 ? kPageLayoutRgb : (depth == 32 ? kPageLayoutFourChannel : kPageLayoutOneByte);
}

// Writes `count` rows as the next strip.
bool WriteStrip(HFILE file, const uint8_t* rows, uint32_t count)
{
    if (WriteTiffStripRows(file, g_page.kind, 0, static_cast<int32_t>(g_page.written), static_cast<int32_t>(count),
                           rows, g_page.key) != static_cast<int32_t>(count))
        return false;
    g_page.written += count;
    return true;
}

// Writes the buffered rows as the next strip.
bool FlushStrip(HFILE file)
{
    if (g_page.filled == 0)
        return true;
    if (!WriteStrip(file, g_page.buffer.data(), g_page.filled))
        return false;
    g_page.filled = 0;
    return true;
}

// The JPEG glue's tag calls: the directory being written is the page's,
// the one being read the reader's.
int WriteJpegTag(int, uint16_t tag, const void* value, uint32_t bytes)
{
    return SetTiffTag(g_page.file, g_page.kind, tag, value, bytes, g_page.key) == 1 ? 0 : -1;
}

// Directories made for a JPEG page get no strip entries. The glue's own
// mode flag outlives its page, so it counts only while a JPEG page is
// being written.
int TiffJpegPageMode() { return g_page.jpeg && IsTiffJpegMode() != 0 ? 1 : 0; }

// The file being read: the reader's rows call hands its context to the
// JPEG glue, which reads the tags through this.
HFILE g_jpegReadFile = HFILE_ERROR;

int ReadJpegTag(uint16_t tag, void* value, uint32_t bytes)
{
    uint32_t kind = 0;
    int16_t key = 0;
    GetTiffReadSubfile(&kind, &key);
    if (g_jpegReadFile == HFILE_ERROR || bytes > 0x7FFFFFFFu)
        return -1;
    return FindTiffTagValue(g_jpegReadFile, kind, tag, value, static_cast<int32_t>(bytes), key) > 0 ? 0 : -1;
}

int16_t ReadTiffJpegRows(ImageCodecContext* c)
{
    g_jpegReadFile = c->file;
    const int16_t status = ReadTiffJpegImage(c);
    g_jpegReadFile = HFILE_ERROR;
    return status;
}

} // namespace

// ---- Strips ---------------------------------------------------------------------------------

int32_t WriteTiffStripRows(HFILE file, uint32_t kind, int flag, int32_t first, int32_t count, const uint8_t* rows,
                           int16_t key)
{
    if (flag != 0 || rows == nullptr || first < 0 || count <= 0)
        return 0;
    if (g_strips.file != file || g_strips.kind != kind || g_strips.key != key) {
        EndTiffStripWriter();
        if (!PrepareTiffStripWriter(file, kind, key)) {
            EndTiffStripWriter();
            return 0;
        }
    }
    StripWriter& s = g_strips;
    uint32_t end = 0, bytes = 0;
    if (!CheckedAdd(first, count, &end) || end > s.height || !CheckedMul(count, s.rowBytes, &bytes) ||
        bytes >= kStripLimit) {
        EndTiffStripWriter();
        return 0;
    }
    if (s.pool) {
        // Written in order by the pool's sink, while later strips are coded.
        if (static_cast<uint32_t>(first) % s.rowsPerStrip != 0 || static_cast<uint32_t>(count) > s.rowsPerStrip ||
            s.next >= s.stripCount || !s.pool->Submit(rows, bytes, s.rowBytes, WritePooledStrip, nullptr)) {
            EndTiffStripWriter();
            return 0;
        }
        ++s.next;
        return count;
    }
    const LONG position = _llseek(file, 0, 2);
    if (position < 0) {
        EndTiffStripWriter();
        return 0;
    }
    uint32_t index = 0;
    if (s.stripCount > 1) {
        if (static_cast<uint32_t>(first) % s.rowsPerStrip != 0 || static_cast<uint32_t>(count) > s.rowsPerStrip ||
            s.next >= s.stripCount) {
            EndTiffStripWriter();
            return 0;
        }
        index = s.next;
        s.offsets[index] = static_cast<uint32_t>(position);
    } else if (first == 0) {
        s.offsets[0] = static_cast<uint32_t>(position);
        s.byteCounts[0] = 0;
    }

    uint32_t written = 0;
    if (s.compression == kTiffCompressionNone) {
        if (!WriteAll(file, rows, bytes)) {
            EndTiffStripWriter();
            return 0;
        }
        written = bytes;
    } else if (s.compression == kTiffCompressionLzw) {
        const uint8_t* coded = EncodeLzwStrip(rows, bytes, &written);
        if (coded == nullptr || !WriteAll(file, coded, written)) {
            EndTiffStripWriter();
            return 0;
        }
    } else {
        StartCodecWrite(file);
        if (!EncodeTiffData(rows, bytes) || FlushCodecBuffer() != 1 || g_codecFile.error != 0) {
            EndTiffStripWriter();
            return 0;
        }
        written = g_codecFile.byteCounter;
    }
    if (s.stripCount > 1) {
        s.byteCounts[index] = written;
        ++s.next;
    } else {
        s.byteCounts[0] += written;
    }
    return count;
}

int16_t FinishTiffStrips(HFILE file)
{
    if (file != g_strips.file || file == HFILE_ERROR)
        return 0;
    const StripWriter& s = g_strips;
    // The strips still being coded go to the file before their tables.
    bool ok = !s.pool || (s.pool->Drain(WritePooledStrip, nullptr) && s.written == s.next);
    if (!ok) {
        // nothing more is written
    } else if (s.stripCount > 1) {
        const int64_t offsets = AppendTable(file, s.offsets);
        ok = offsets >= 0 &&
             RewriteStripEntry(file, kTiffTagStripOffsets, s.stripCount, static_cast<uint32_t>(offsets));
        const int64_t counts = ok ? AppendTable(file, s.byteCounts) : -1;
        ok = ok && counts >= 0 &&
             RewriteStripEntry(file, kTiffTagStripByteCounts, s.stripCount, static_cast<uint32_t>(counts));
    } else {
        ok = RewriteStripEntry(file, kTiffTagStripOffsets, 1, s.offsets[0]) &&
             RewriteStripEntry(file, kTiffTagStripByteCounts, 1, s.byteCounts[0]);
    }
    EndTiffStripWriter();
    return ok ? 1 : 0;
}

// ---- Callbacks ------------------------------------------------------------------------------

int16_t TiffWriterOpen(ImageCodecContext* c)
{
    const ImagePlaneDescriptor& image = c->image;
    ImagePlaneDescriptor& main = c->pages[0];
    main.Assign(image);
    c->pageLayouts[0] = LayoutOfDepth(image.depth);
    c->pageTransferOptions[0] = 0;
    c->pageCount = 1;

    if (image.type == kImageTypeBitmapPair) {
        c->pageCount = 2;
        for (int i = 0; i < 2; ++i) {
            c->pages[i].Assign(image);
            c->pages[i].type = kImageTypeBitmap;
            c->pageLayouts[i] = static_cast<int16_t>(i + 1);
            c->pageTransferOptions[i] = 0;
        }
        return 0;
    }

    if ((c->options & kTiffOptionPreview) && image.xResolution > 72 && image.yResolution > 0) {
        const int32_t width = image.width * 72 / image.xResolution;
        const int32_t height = image.height * 72 / image.yResolution;
        main.width = static_cast<int16_t>(width < 1 ? 1 : width);
        main.height = static_cast<int16_t>(height < 1 ? 1 : height);
        main.xResolution = main.yResolution = 72;
        main.rowBytes = StoredRowBytes(main);
    }

    if (c->options & kTiffOptionPlanes) {
        const bool mask = c->record != nullptr && HasSelectionOutline(c->record);
        // The red, green and blue channels, then the selection mask.
        const int16_t layouts[4] = {kPageLayoutChannel1, kPageLayoutChannel2, kPageLayoutChannel3, kPageLayoutMask};
        for (int i = 0; i < (mask ? 4 : 3) && c->pageCount < kCodecMaxPages; ++i) {
            ImagePlaneDescriptor& page = c->pages[c->pageCount];
            page.Assign(image);
            page.type = kImageTypeGrey;
            page.depth = static_cast<int16_t>(image.depth == 1 ? 1 : 8);
            page.rowBytes = StoredRowBytes(page);
            c->pageLayouts[c->pageCount] = layouts[i];
            c->pageTransferOptions[c->pageCount] = 0;
            ++c->pageCount;
        }
    }

    if ((c->options & kTiffOptionThumbnail) && c->pageCount < kCodecMaxPages) {
        ImagePlaneDescriptor& page = c->pages[c->pageCount];
        page.Assign(image);
        FitThumbnailSize(image.width, image.height, &page.width, &page.height);
        if (image.type == kImageTypeIndexed || image.depth >= 24) {
            // A four-channel image's thumbnail is shown as colour too: its
            // first three channels become the RGB of the reduced page.
            page.type = kImageTypeRgb;
            page.depth = 24;
        } else if (image.depth < 8) {
            page.type = kImageTypeGrey;
            page.depth = 8;
        }
        page.rowBytes = StoredRowBytes(page);
        c->pageLayouts[c->pageCount] = LayoutOfDepth(page.depth);
        c->pageTransferOptions[c->pageCount] = 0;
        ++c->pageCount;
    }
    return 0;
}

int16_t TiffWriterBeginPage(ImageCodecContext* c)
{
    const int index = c->currentPage;
    const ImagePlaneDescriptor& page = c->pages[index];
    const ImagePlaneDescriptor& image = c->image;
    const HFILE file = c->file;
    g_page = PageWriter{};
    g_page.file = file;
    g_page.height = static_cast<uint32_t>(page.height);

    // The page's kind and key.
    int16_t chosen = 0;
    if (image.type == kImageTypeBitmapPair) {
        g_page.kind = index == 0 ? kTiffKindPage : kTiffKindSecondPlane;
        g_page.key = image.number;
    } else if (index == 0 && GetTiffPageChoice(&chosen)) {
        g_page.kind = kTiffKindPage;
        g_page.key = chosen;
    } else if (index == 0) {
        g_page.kind = kTiffKindMain;
    } else if (page.width == image.width && page.height == image.height) {
        g_page.kind = kTiffKindPlane;
        g_page.key = static_cast<int16_t>(index);
    } else {
        g_page.kind = kTiffKindReduced;
    }

    // JPEG is for the image itself; the other pages are LZW. CCITT codes
    // bilevel rows only: deeper pages would make files no reader decodes.
    uint32_t options = c->options;
    if (index > 0 && (options & kTiffOptionJpeg))
        options = (options & ~(kTiffOptionJpeg | kTiffOptionLzwPredictor)) | kTiffOptionLzw | kTiffOptionLzwPlain;
    if ((options & kTiffOptionCcittHuffman) && page.depth != 1)
        options = (options & ~(kTiffOptionCcittHuffman | kTiffOptionLzwPredictor)) | kTiffOptionLzw |
                  kTiffOptionLzwPlain;
    // The predictor differences whole 8-bit samples: packed bits and
    // nibbles would be scrambled by it, and readers refuse it there.
    if ((options & kTiffOptionLzwPredictor) && (page.depth == 1 || (index == 0 && image.type == kType4BitGrey)))
        options = (options & ~kTiffOptionLzwPredictor) | kTiffOptionLzwPlain;
    g_page.options = options;
    uint32_t compression = CompressionOf(options);
    if (image.type == kImageTypeSingle)
        compression = kTiffCompressionLzw;
    else if (image.type == kImageTypeBitmapPair)
        compression = kTiffCompressionCcitt;
    g_page.jpeg = compression == kTiffCompressionJpeg;

    if (g_page.jpeg) {
        // The JPEG set-up describes a one-page file; the other pages of
        // this one stay.
        const int16_t pageCount = c->pageCount;
        const int16_t status = TiffJpegWriterOpen(c, index);
        c->pageCount = pageCount;
        if (status != 0)
            return status;
    }

    const int samples = page.depth == 24 ? 3 : (page.depth == 32 ? 4 : 1);
    g_page.nibbles = index == 0 && image.type == kType4BitGrey;
    uint16_t bitsPerSample[4] = {8, 8, 8, 8};
    if (page.depth == 1)
        bitsPerSample[0] = 1;
    else if (g_page.nibbles)
        bitsPerSample[0] = 4;

    // The application name padded with zeros to an even count, at least one.
    const char* name = GetApplicationName();
    std::vector<char> software;
    try {
        software.assign(name, name + std::strlen(name));
        software.resize(software.size() + (software.size() % 2 ? 1 : 2), '\0');
    } catch (const std::bad_alloc&) {
        return kStatusOutOfMemory;
    }

    if (!SetLong(file, kTiffTagImageWidth, static_cast<uint32_t>(page.width)) ||
        !SetLong(file, kTiffTagImageLength, static_cast<uint32_t>(page.height)) ||
        !SetRational(file, kTiffTagXResolution, page.xResolution) ||
        !SetRational(file, kTiffTagYResolution, page.yResolution) || !SetShort(file, kTiffTagResolutionUnit, 2) ||
        !SetShort(file, kTiffTagSamplesPerPixel, static_cast<uint16_t>(samples)) ||
        !SetTag(file, kTiffTagBitsPerSample, bitsPerSample, 2u * static_cast<uint32_t>(samples)) ||
        !SetTag(file, kTiffTagSoftware, software.data(), static_cast<uint32_t>(software.size())) ||
        !SetShort(file, kTiffTagCompression, static_cast<uint16_t>(compression)))
        return kStatusWriteFailed;

    // A single-channel or two-plane image takes its side block along on
    // every page but the second plane: a 16-bit length, then the bytes.
    const ImageDescriptorRecord* record = c->record;
    if (record != nullptr && (record->type == kImageTypeSingle || record->type == kImageTypeBitmapPair) &&
        g_page.kind != kTiffKindSecondPlane && record->sideBlock != nullptr && record->sideBlockSize > 0) {
        std::vector<uint8_t> side;
        try {
            side.resize(2u + record->sideBlockSize);
        } catch (const std::bad_alloc&) {
            return kStatusOutOfMemory;
        }
        PutLe16(side.data(), record->sideBlockSize);
        const void* bytes = GlobalLock(record->sideBlock);
        if (bytes == nullptr)
            return kStatusOutOfMemory;
        std::memcpy(side.data() + 2, bytes, record->sideBlockSize);
        GlobalUnlock(record->sideBlock);
        if (!SetTag(file, kTiffTagSideBlock, side.data(), static_cast<uint32_t>(side.size())))
            return kStatusWriteFailed;
    }
    if (g_page.jpeg)
        return 0;

    const uint16_t photometric =
        page.depth == 24 ? 2 : (page.depth == 32 ? 5 : (page.type == kImageTypeIndexed ? 3 : 1));
    if (!SetShort(file, kTiffTagPhotometric, photometric))
        return kStatusWriteFailed;
    if (page.depth == 32 && !SetShort(file, kTiffTagInkSet, 1))
        return kStatusWriteFailed;
    if (page.type == kImageTypeIndexed) {
        std::vector<uint16_t> map;
        try {
            map.assign(768, 0);
        } catch (const std::bad_alloc&) {
            return kStatusOutOfMemory;
        }
        if (c->record != nullptr)
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 3; ++k)
                    map[256 * k + i] = static_cast<uint16_t>(c->record->palette.entries[i][k] * 257);
        if (!SetTag(file, kTiffTagColorMap, map.data(), 1536))
            return kStatusWriteFailed;
    }

    // Rows as the frame hands them and as stored.
    const int32_t inRowBytes = page.depth == 1 ? (page.width + 7) / 8 : page.width * (page.depth / 8);
    const int32_t outRowBytes = g_page.nibbles ? (page.width + 1) / 2 : inRowBytes;
    if (inRowBytes <= 0 || page.height <= 0)
        return kStatusWriteFailed;
    uint32_t rowsPerStrip = kStripBudget / static_cast<uint32_t>(outRowBytes);
    if (rowsPerStrip < 1)
        rowsPerStrip = 1;
    if (rowsPerStrip > static_cast<uint32_t>(page.height))
        rowsPerStrip = static_cast<uint32_t>(page.height);
    if (!SetLong(file, kTiffTagRowsPerStrip, rowsPerStrip))
        return kStatusWriteFailed;
    if (compression == kTiffCompressionLzw &&
        !SetShort(file, kTiffTagPredictor, (options & kTiffOptionLzwPredictor) ? 2 : 1))
        return kStatusWriteFailed;

    uint32_t bufferBytes = 0;
    if (!CheckedMul(rowsPerStrip, static_cast<uint32_t>(outRowBytes), &bufferBytes))
        return -2;
    try {
        g_page.buffer.assign(bufferBytes, 0);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    g_page.inRowBytes = static_cast<uint32_t>(inRowBytes);
    g_page.outRowBytes = static_cast<uint32_t>(outRowBytes);
    g_page.rowsPerStrip = rowsPerStrip;
    return 0;
}

int16_t TiffWriterWriteRows(ImageCodecContext* c)
{
    if (g_page.jpeg)
        return TiffJpegWriterWriteRows(c, c->currentPage);
    if (c->rows == nullptr || g_page.buffer.empty())
        return kStatusWriteFailed;
    const bool clearLowBits = (g_page.options & kTiffOptionClearLowBits) != 0;
    // Rows stored as the frame hands them go to the strips straight from
    // the band, whole strips at a time.
    const bool asHanded = !g_page.nibbles && !clearLowBits;
    for (int i = 0; i < c->bandRows; ++i) {
        if (g_page.filled == g_page.rowsPerStrip && !FlushStrip(c->file))
            return kStatusWriteFailed;
        const uint8_t* in = c->rows + static_cast<size_t>(i) * g_page.inRowBytes;
        if (asHanded && g_page.filled == 0 && static_cast<uint32_t>(c->bandRows - i) >= g_page.rowsPerStrip) {
            if (!WriteStrip(c->file, in, g_page.rowsPerStrip))
                return kStatusWriteFailed;
            i += static_cast<int>(g_page.rowsPerStrip) - 1;
            continue;
        }
        uint8_t* out = g_page.buffer.data() + static_cast<size_t>(g_page.filled) * g_page.outRowBytes;
        if (g_page.nibbles) {
            const uint32_t width = g_page.inRowBytes;
            for (uint32_t x = 0; x < width; x += 2) {
                // The frame hands 16 grey levels as v x 17, whose two
                // nibbles are equal.
                const uint8_t high = static_cast<uint8_t>(in[x] & 0xF0);
                out[x / 2] = x + 1 < width ? static_cast<uint8_t>(high | (in[x + 1] & 0x0F)) : high;
            }
        } else {
            std::memcpy(out, in, g_page.inRowBytes);
        }
        if (clearLowBits)
            for (uint32_t k = 0; k < g_page.outRowBytes; ++k)
                out[k] &= 0xFC;
        ++g_page.filled;
    }
    return 0;
}

int16_t TiffWriterEndPage(ImageCodecContext* c)
{
    SetTiffPage(0, 0);
    if (g_page.jpeg) {
        g_page = PageWriter{};
        return TiffJpegWriterClose(c);
    }
    const bool flushed = !g_page.buffer.empty() && FlushStrip(c->file);
    const bool complete = flushed && g_page.written == g_page.height;
    g_page = PageWriter{};
    // A page whose strip tables could not be written would leave a file
    // with empty strip entries that every reader refuses: the save fails
    // instead, so the file is removed and the old one kept.
    const int16_t finished = FinishTiffStrips(c->file);
    if (!flushed || !complete)
        return kStatusWriteFailed;
    return finished == 1 ? 0 : kStatusWriteFailed;
}

int16_t TiffWriterClose(ImageCodecContext*)
{
    EndTiffStripWriter();
    return 0;
}

const CodecCallbackSet kTiffWriterCallbacks{TiffWriterOpen, TiffWriterBeginPage, TiffWriterWriteRows,
                                            TiffWriterEndPage, TiffWriterClose};

void InstallTiffJpegHooks()
{
    static const TiffJpegTagCalls calls{WriteJpegTag, ReadJpegTag};
    SetTiffJpegTagCalls(&calls);
    SetTiffJpegModeQuery(TiffJpegPageMode);
    SetTiffJpegRowsReader(ReadTiffJpegRows);
}

void SetTiffLzwWorkers(int workers) { g_lzwWorkers = workers < 0 ? -1 : (workers > 4 ? 4 : workers); }
