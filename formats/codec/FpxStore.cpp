#include "formats/codec/FpxStore.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "formats/storage/CompoundFile.h"
#include "formats/storage/PropertySet.h"
#include "platform/win/Files.h"
#include "services/ByteOrder.h"
#include "services/Limits.h"

namespace {

constexpr int32_t kTile = 64;
constexpr uint32_t kPrefixBytes = 28;
constexpr uint32_t kTileEntryBytes = 16;
constexpr uint32_t kHeaderFields = 36;
constexpr int kTileQuality = 95;
// No tile of 64 x 64 RGB pixels needs more than this, however coded.
constexpr uint32_t kMaxTileBytes = 1u << 20;
constexpr size_t kMaxPropertyBytes = 1u << 20;
constexpr uint32_t kMaxThumbnailSide = 96;

constexpr uint32_t kPropLevels = 0x01000000;
constexpr uint32_t kPropWidth = 0x01000002;
constexpr uint32_t kPropHeight = 0x01000003;
constexpr uint32_t kPropLevelWidth = 0x02000000;
constexpr uint32_t kPropLevelHeight = 0x02000001;
constexpr uint32_t kPropLevelColour = 0x02000002;
constexpr uint32_t kPropThumbnail = 17;
constexpr uint32_t kNifRgb = 0x00030000;

constexpr uint8_t kRootClass[16] = {0x00, 0x67, 0x61, 0x56, 0x54, 0xC1, 0xCE, 0x11,
                                    0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B};
constexpr uint8_t kImageContentsFormat[16] = {0x00, 0x60, 0x61, 0x56, 0x54, 0xC1, 0xCE, 0x11,
                                              0x85, 0x53, 0x00, 0xAA, 0x00, 0xA1, 0xF9, 0x5B};
constexpr uint8_t kSummaryFormat[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                        0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};

const char* const kStoreName = "Data Object Store 000001";
const char* const kContentsName = "\005Image Contents";
const char* const kSummaryName = "\005SummaryInformation";

bool g_started = false;
uint32_t g_openImages = 0;
uint32_t g_lastError = 0;
uint32_t g_memoryValue = 0;

std::string LevelName(uint32_t level)
{
    char name[32];
    std::snprintf(name, sizeof name, "Resolution %04u", level);
    return name;
}

// ---- JPEG tiles, coded as RGB without colour conversion --------------------------------

struct TileJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void TileJpegErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<TileJpegError*>(info->err)->jump, 1);
}

void TileJpegQuiet(j_common_ptr, int) {}
void TileJpegNoMessage(j_common_ptr) {}

// The rows (width x height x 3, tight) as one JPEG stream into *out.
bool EncodeTileJpeg(const uint8_t* pixels, int width, int height, std::vector<uint8_t>* out)
{
    jpeg_compress_struct info{};
    TileJpegError error{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = TileJpegErrorExit;
    error.manager.emit_message = TileJpegQuiet;
    error.manager.output_message = TileJpegNoMessage;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, JCS_RGB);
    jpeg_set_quality(&info, kTileQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels) + static_cast<size_t>(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    bool ok = true;
    try {
        out->assign(buffer, buffer + size);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    std::free(buffer);
    return ok;
}

// Decodes a tile stream of at least width x height RGB pixels into
// `pixels` (width x height x 3, tight); what lies beyond is dropped.
bool DecodeTileJpeg(const uint8_t* data, size_t bytes, int width, int height, uint8_t* pixels, uint8_t* scratch)
{
    jpeg_decompress_struct info{};
    TileJpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = TileJpegErrorExit;
    error.manager.emit_message = TileJpegQuiet;
    error.manager.output_message = TileJpegNoMessage;
    if (setjmp(error.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(bytes));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != 3 ||
        info.image_width < static_cast<JDIMENSION>(width) || info.image_height < static_cast<JDIMENSION>(height) ||
        info.image_width > kTile || info.image_height > kTile) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.jpeg_color_space = JCS_RGB;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        JSAMPROW row = scratch;
        jpeg_read_scanlines(&info, &row, 1);
        if (y < static_cast<JDIMENSION>(height))
            std::memcpy(pixels + static_cast<size_t>(y) * width * 3, scratch, static_cast<size_t>(width) * 3);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

struct LevelSize {
    int32_t width;
    int32_t height;
};

std::vector<LevelSize> LevelSizes(int32_t width, int32_t height)
{
    // Smallest first.
    std::vector<LevelSize> sizes{{width, height}};
    while (sizes.back().width > kTile || sizes.back().height > kTile)
        sizes.push_back({(sizes.back().width + 1) / 2, (sizes.back().height + 1) / 2});
    std::reverse(sizes.begin(), sizes.end());
    return sizes;
}

int32_t Fail()
{
    g_lastError = kFpxError;
    return kFpxError;
}

} // namespace

// ---- The image -----------------------------------------------------------------------------

struct FpxImage {
    struct Level {
        int32_t width = 0;
        int32_t height = 0;
        int32_t across = 0;
        int32_t down = 0;
        // Writing: the row of tiles being filled and the row waiting for
        // its pair on the way to the next level.
        std::vector<uint8_t> band;
        int32_t bandRows = 0;
        int32_t rowsDone = 0;
        std::vector<uint8_t> pairRow;
        bool pairWaiting = false;
        std::vector<uint8_t> entries; // the tile table
        uint32_t dataStream = kCompoundNoEntry;
        uint32_t headerStream = kCompoundNoEntry;
        uint64_t dataBytes = 0;
        // Reading.
        uint32_t dataEntry = kCompoundNoEntry;
        bool headerRead = false;
        int32_t cachedTileRow = -1;
    };

    bool writing = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t compression = kFpxCompressionJpeg;
    std::vector<Level> levels; // smallest first
    int32_t thumbnailLevel = -1;
    std::vector<uint8_t> thumbnailPixels;
    CompoundFileWriter writer;
    uint32_t storeEntry = kCompoundNoEntry;
    bool failed = false;

    HFILE file = HFILE_ERROR;
    CompoundFileReader reader;
    std::vector<uint8_t> thumbnail; // the stored bitmap
    bool hasThumbnail = false;
    std::vector<uint8_t> tileBytes;
    std::vector<uint8_t> tilePixels;
    std::vector<uint8_t> scratch;

    ~FpxImage()
    {
        if (file != HFILE_ERROR)
            _lclose(file);
    }

    // ---- Writing ----
    bool PutTileRow(uint32_t index);
    bool PushRow(uint32_t index, const uint8_t* row);
    // ---- Reading ----
    bool ReadHeader(uint32_t index);
    bool DecodeTileRow(uint32_t index, int32_t tileRow);
};

bool FpxImage::PutTileRow(uint32_t index)
{
    Level& level = levels[index];
    const int32_t rows = level.bandRows;
    std::vector<uint8_t> tile(static_cast<size_t>(kTile) * kTile * 3);
    std::vector<uint8_t> coded;
    for (int32_t tx = 0; tx < level.across; ++tx) {
        const int32_t x = tx * kTile;
        const int32_t tileWidth = std::min(kTile, level.width - x);
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(tile.data() + static_cast<size_t>(r) * tileWidth * 3,
                        level.band.data() + (static_cast<size_t>(r) * level.width + x) * 3,
                        static_cast<size_t>(tileWidth) * 3);
        const size_t raw = static_cast<size_t>(tileWidth) * rows * 3;
        uint8_t entry[kTileEntryBytes] = {};
        PutLe32(entry, static_cast<uint32_t>(level.dataBytes));
        if (compression == kFpxCompressionJpeg) {
            if (!EncodeTileJpeg(tile.data(), tileWidth, rows, &coded))
                return false;
            PutLe32(entry + 8, 2);
            entry[12] = 0;    // pixels interleaved
            entry[13] = 0x11; // no chroma subsampling
            entry[14] = 0;    // no colour conversion: the components are RGB
            entry[15] = 0;    // the tables are in the tile
        } else {
            coded.assign(tile.begin(), tile.begin() + static_cast<long>(raw));
        }
        PutLe32(entry + 4, static_cast<uint32_t>(coded.size()));
        if (!writer.Append(level.dataStream, coded.data(), coded.size()))
            return false;
        level.dataBytes += coded.size();
        level.entries.insert(level.entries.end(), entry, entry + kTileEntryBytes);
    }
    level.bandRows = 0;
    return true;
}

bool FpxImage::PushRow(uint32_t index, const uint8_t* row)
{
    Level& level = levels[index];
    const size_t rowBytes = static_cast<size_t>(level.width) * 3;
    std::memcpy(level.band.data() + static_cast<size_t>(level.bandRows) * rowBytes, row, rowBytes);
    if (static_cast<int32_t>(index) == thumbnailLevel)
        std::memcpy(thumbnailPixels.data() + static_cast<size_t>(level.rowsDone) * rowBytes, row, rowBytes);
    ++level.bandRows;
    ++level.rowsDone;
    const bool last = level.rowsDone == level.height;
    if ((level.bandRows == kTile || last) && !PutTileRow(index))
        return false;
    if (index == 0)
        return true;
    // The next smaller level takes the 2 x 2 average of every pair of rows;
    // an odd last row or column stands alone.
    if (!level.pairWaiting && !last) {
        std::memcpy(level.pairRow.data(), row, rowBytes);
        level.pairWaiting = true;
        return true;
    }
    const uint8_t* upper = level.pairWaiting ? level.pairRow.data() : row;
    const Level& smaller = levels[index - 1];
    std::vector<uint8_t> half(static_cast<size_t>(smaller.width) * 3);
    for (int32_t x = 0; x < smaller.width; ++x) {
        const int32_t left = 2 * x;
        const int32_t right = std::min(2 * x + 1, level.width - 1);
        for (int c = 0; c < 3; ++c) {
            const int sum = upper[left * 3 + c] + upper[right * 3 + c] + row[left * 3 + c] + row[right * 3 + c];
            half[static_cast<size_t>(x) * 3 + c] = static_cast<uint8_t>((sum + 2) / 4);
        }
    }
    level.pairWaiting = false;
    return PushRow(index - 1, half.data());
}

// ---- Reading -------------------------------------------------------------------------------

bool FpxImage::ReadHeader(uint32_t index)
{
    Level& level = levels[index];
    if (level.headerRead)
        return true;
    const std::string name = LevelName(index);
    const uint32_t header = reader.FindPath({kStoreName, name, "Subimage 0000 Header"});
    level.dataEntry = reader.FindPath({kStoreName, name, "Subimage 0000 Data"});
    if (!reader.IsStream(header) || !reader.IsStream(level.dataEntry))
        return false;
    uint8_t fields[kHeaderFields];
    if (!reader.Read(header, kPrefixBytes, fields, sizeof fields))
        return false;
    const uint32_t tiles = static_cast<uint32_t>(level.across) * static_cast<uint32_t>(level.down);
    if (Le32(fields + 4) != static_cast<uint32_t>(level.width) || Le32(fields + 8) != static_cast<uint32_t>(level.height) ||
        Le32(fields + 12) != tiles || Le32(fields + 16) != kTile || Le32(fields + 20) != kTile ||
        Le32(fields + 24) != 3 || Le32(fields + 32) < kTileEntryBytes || Le32(fields + 32) > 1024)
        return false;
    const uint32_t entryBytes = Le32(fields + 32);
    const uint64_t tableAt = static_cast<uint64_t>(kPrefixBytes) + Le32(fields + 28);
    std::vector<uint8_t> table;
    try {
        table.resize(static_cast<size_t>(tiles) * entryBytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!reader.Read(header, tableAt, table.data(), table.size()))
        return false;
    level.entries.clear();
    for (uint32_t t = 0; t < tiles; ++t)
        level.entries.insert(level.entries.end(), table.begin() + static_cast<long>(t) * entryBytes,
                             table.begin() + static_cast<long>(t) * entryBytes + kTileEntryBytes);
    level.headerRead = true;
    return true;
}

bool FpxImage::DecodeTileRow(uint32_t index, int32_t tileRow)
{
    Level& level = levels[index];
    if (level.cachedTileRow == tileRow)
        return true;
    level.cachedTileRow = -1;
    const int32_t rows = std::min(kTile, level.height - tileRow * kTile);
    const uint64_t dataSize = reader.StreamSize(level.dataEntry);
    for (int32_t tx = 0; tx < level.across; ++tx) {
        const int32_t x = tx * kTile;
        const int32_t tileWidth = std::min(kTile, level.width - x);
        const uint8_t* entry = level.entries.data() + (static_cast<size_t>(tileRow) * level.across + tx) * kTileEntryBytes;
        const uint64_t at = static_cast<uint64_t>(kPrefixBytes) + Le32(entry);
        const uint32_t bytes = Le32(entry + 4);
        const uint32_t kind = Le32(entry + 8);
        const size_t raw = static_cast<size_t>(tileWidth) * rows * 3;
        uint8_t* pixels = tilePixels.data();
        if (kind == 1) {
            for (size_t i = 0; i < raw; i += 3)
                std::memcpy(pixels + i, entry + 12, 3);
        } else if (kind == 0 || kind == 2) {
            if (bytes > kMaxTileBytes || !RangeFits(at, bytes, dataSize) || (kind == 0 && bytes < raw))
                return false;
            tileBytes.resize(bytes);
            if (!reader.Read(level.dataEntry, at, tileBytes.data(), bytes))
                return false;
            if (kind == 0) {
                std::memcpy(pixels, tileBytes.data(), raw);
            } else if (entry[14] != 0 || entry[15] != 0 ||
                       !DecodeTileJpeg(tileBytes.data(), bytes, tileWidth, rows, pixels, scratch.data())) {
                return false;
            }
        } else {
            return false;
        }
        for (int32_t r = 0; r < rows; ++r)
            std::memcpy(level.band.data() + (static_cast<size_t>(r) * level.width + x) * 3,
                        pixels + static_cast<size_t>(r) * tileWidth * 3, static_cast<size_t>(tileWidth) * 3);
    }
    level.cachedTileRow = tileRow;
    return true;
}

// ---- The calls -----------------------------------------------------------------------------

uint32_t FpxLevelCount(int32_t width, int32_t height)
{
    uint32_t count = 1;
    while (width > kTile || height > kTile) {
        width = (width + 1) / 2;
        height = (height + 1) / 2;
        ++count;
    }
    return count;
}

int32_t FpxStartLibrary()
{
    g_started = true;
    g_lastError = 0;
    return kFpxOk;
}

int32_t FpxEndLibrary()
{
    g_started = false;
    return kFpxOk;
}

int32_t FpxSetMemoryValue(const uint32_t* bytes)
{
    if (!g_started || bytes == nullptr)
        return kFpxNotStarted;
    g_memoryValue = *bytes;
    return kFpxOk;
}

int32_t FpxSetModeValue(int32_t) { return g_started ? kFpxOk : kFpxNotStarted; }

namespace {

bool PrepareLevels(FpxImage* image, bool writing)
{
    try {
        for (const LevelSize& size : LevelSizes(image->width, image->height)) {
            FpxImage::Level level;
            level.width = size.width;
            level.height = size.height;
            level.across = (size.width + kTile - 1) / kTile;
            level.down = (size.height + kTile - 1) / kTile;
            image->levels.push_back(std::move(level));
        }
        image->scratch.resize(static_cast<size_t>(kTile) * 3);
        image->tilePixels.resize(static_cast<size_t>(kTile) * kTile * 3);
        if (writing)
            for (FpxImage::Level& level : image->levels) {
                level.band.resize(static_cast<size_t>(level.width) * kTile * 3);
                level.pairRow.resize(static_cast<size_t>(level.width) * 3);
            }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool SidesAllowed(int64_t width, int64_t height) { return width >= 1 && height >= 1 && width <= 32767 && height <= 32767; }

} // namespace

namespace {

int32_t CreateImage(const char* path, HFILE file, int32_t width, int32_t height, int32_t tileWidth,
                    int32_t tileHeight, int32_t compression, FpxImage** handle)
{
    if (handle == nullptr)
        return Fail();
    *handle = nullptr;
    if (!g_started)
        return kFpxNotStarted;
    if ((path == nullptr && file == HFILE_ERROR) || !SidesAllowed(width, height) || tileWidth != kTile ||
        tileHeight != kTile || (compression != kFpxCompressionJpeg && compression != kFpxCompressionNone))
        return Fail();
    auto image = std::unique_ptr<FpxImage>(new (std::nothrow) FpxImage);
    if (image == nullptr)
        return Fail();
    image->writing = true;
    image->width = width;
    image->height = height;
    image->compression = compression;
    if (!PrepareLevels(image.get(), true) ||
        !(path != nullptr ? image->writer.Create(path) : image->writer.Adopt(file)))
        return Fail();
    image->writer.SetClassId(0, kRootClass);
    // The largest level within the thumbnail size is kept for the summary.
    for (size_t n = image->levels.size(); n-- > 0;) {
        const FpxImage::Level& level = image->levels[n];
        if (level.width <= static_cast<int32_t>(kMaxThumbnailSide) && level.height <= static_cast<int32_t>(kMaxThumbnailSide)) {
            image->thumbnailLevel = static_cast<int32_t>(n);
            image->thumbnailPixels.assign(static_cast<size_t>(level.width) * level.height * 3, 0);
            break;
        }
    }
    const uint32_t store = image->writer.AddStorage(0, kStoreName);
    image->storeEntry = store;
    for (uint32_t n = 0; n < image->levels.size(); ++n) {
        const uint32_t storage = image->writer.AddStorage(store, LevelName(n));
        image->levels[n].headerStream = image->writer.AddStream(storage, "Subimage 0000 Header");
        image->levels[n].dataStream = image->writer.AddStream(storage, "Subimage 0000 Data");
        uint8_t prefix[kPrefixBytes] = {};
        PutLe16(prefix, 0xFFFE);
        if (!image->writer.Append(image->levels[n].dataStream, prefix, sizeof prefix))
            return Fail();
        image->levels[n].dataBytes = 0;
    }
    ++g_openImages;
    *handle = image.release();
    return kFpxOk;
}

} // namespace

int32_t FpxCreateImage(const char* path, int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight,
                       int32_t compression, FpxImage** handle)
{
    if (path == nullptr) {
        if (handle != nullptr)
            *handle = nullptr;
        return Fail();
    }
    return CreateImage(path, HFILE_ERROR, width, height, tileWidth, tileHeight, compression, handle);
}

int32_t FpxCreateImageInFile(HFILE file, int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight,
                             int32_t compression, FpxImage** handle)
{
    return CreateImage(nullptr, file, width, height, tileWidth, tileHeight, compression, handle);
}

int32_t FpxWriteRectangle(FpxImage* image, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          const FpxRowDescription* rows)
{
    if (image == nullptr || !image->writing || image->failed || rows == nullptr || rows->base == nullptr)
        return Fail();
    FpxImage::Level& full = image->levels.back();
    if (left != 0 || right != image->width - 1 || top != full.rowsDone || bottom < top || bottom >= image->height ||
        rows->columnStride < 3)
        return Fail();
    std::vector<uint8_t> row(static_cast<size_t>(image->width) * 3);
    for (int32_t y = top; y <= bottom; ++y) {
        const uint8_t* source = rows->base + static_cast<ptrdiff_t>(y - top) * rows->lineStride;
        for (int32_t x = 0; x < image->width; ++x)
            std::memcpy(row.data() + static_cast<size_t>(x) * 3, source + static_cast<ptrdiff_t>(x) * rows->columnStride, 3);
        if (!image->PushRow(static_cast<uint32_t>(image->levels.size() - 1), row.data())) {
            image->failed = true;
            return Fail();
        }
    }
    return kFpxOk;
}

int32_t FpxFinishIncomplete(FpxImage* image)
{
    if (image == nullptr || !image->writing || image->failed)
        return Fail();
    std::vector<uint8_t> black(static_cast<size_t>(image->width) * 3, 0);
    FpxRowDescription rows;
    rows.base = black.data();
    rows.lineStride = 0;
    while (image->levels.back().rowsDone < image->height) {
        const int32_t y = image->levels.back().rowsDone;
        if (FpxWriteRectangle(image, 0, y, image->width - 1, y, &rows) != kFpxOk)
            return Fail();
    }
    return kFpxOk;
}

int32_t FpxCloseImage(FpxImage* image)
{
    if (image == nullptr)
        return Fail();
    std::unique_ptr<FpxImage> owned(image);
    if (g_openImages > 0)
        --g_openImages;
    if (!image->writing)
        return kFpxOk;
    bool ok = !image->failed && image->levels.back().rowsDone == image->height;
    if (ok) {
        PropertySetWriter contents;
        const auto count = static_cast<uint32_t>(image->levels.size());
        contents.AddUi4(kPropLevels, count);
        contents.AddUi4(kPropWidth, static_cast<uint32_t>(image->width));
        contents.AddUi4(kPropHeight, static_cast<uint32_t>(image->height));
        for (uint32_t n = 0; n < count && ok; ++n) {
            FpxImage::Level& level = image->levels[n];
            contents.AddUi4(kPropLevelWidth | n << 16, static_cast<uint32_t>(level.width));
            contents.AddUi4(kPropLevelHeight | n << 16, static_cast<uint32_t>(level.height));
            std::vector<uint8_t> colour(20, 0);
            PutLe32(colour.data(), 1);
            PutLe32(colour.data() + 4, 3);
            for (uint32_t c = 0; c < 3; ++c)
                PutLe32(colour.data() + 8 + 4 * c, kNifRgb + c);
            contents.AddBlob(kPropLevelColour | n << 16, colour);

            std::vector<uint8_t> header(kPrefixBytes + kHeaderFields, 0);
            PutLe16(header.data(), 0xFFFE);
            uint8_t* h = header.data() + kPrefixBytes;
            PutLe32(h, kHeaderFields);
            PutLe32(h + 4, static_cast<uint32_t>(level.width));
            PutLe32(h + 8, static_cast<uint32_t>(level.height));
            PutLe32(h + 12, static_cast<uint32_t>(level.across * level.down));
            PutLe32(h + 16, kTile);
            PutLe32(h + 20, kTile);
            PutLe32(h + 24, 3);
            PutLe32(h + 28, kHeaderFields);
            PutLe32(h + 32, kTileEntryBytes);
            header.insert(header.end(), level.entries.begin(), level.entries.end());
            ok = image->writer.Append(level.headerStream, header.data(), header.size());
        }
        const uint32_t store = image->storeEntry;
        const uint32_t contentsStream = image->writer.AddStream(store, kContentsName);
        const std::vector<uint8_t> contentBytes = contents.Bytes(kImageContentsFormat);
        ok = ok && image->writer.Append(contentsStream, contentBytes.data(), contentBytes.size());

        // The summary's thumbnail: the kept level as a bottom-up 24-bit bitmap.
        if (ok && image->thumbnailLevel >= 0) {
            const FpxImage::Level& level = image->levels[static_cast<size_t>(image->thumbnailLevel)];
            const uint32_t stride = (static_cast<uint32_t>(level.width) * 3 + 3) & ~3u;
            std::vector<uint8_t> dib(40 + static_cast<size_t>(stride) * level.height, 0);
            PutLe32(dib.data(), 40);
            PutLe32(dib.data() + 4, static_cast<uint32_t>(level.width));
            PutLe32(dib.data() + 8, static_cast<uint32_t>(level.height));
            PutLe16(dib.data() + 12, 1);
            PutLe16(dib.data() + 14, 24);
            PutLe32(dib.data() + 20, stride * static_cast<uint32_t>(level.height));
            for (int32_t y = 0; y < level.height; ++y) {
                uint8_t* target = dib.data() + 40 + static_cast<size_t>(level.height - 1 - y) * stride;
                const uint8_t* source = image->thumbnailPixels.data() + static_cast<size_t>(y) * level.width * 3;
                for (int32_t x = 0; x < level.width; ++x) {
                    target[3 * x] = source[3 * x + 2];
                    target[3 * x + 1] = source[3 * x + 1];
                    target[3 * x + 2] = source[3 * x];
                }
            }
            PropertySetWriter summary;
            summary.AddDib(kPropThumbnail, dib);
            const uint32_t summaryStream = image->writer.AddStream(0, kSummaryName);
            const std::vector<uint8_t> summaryBytes = summary.Bytes(kSummaryFormat);
            ok = image->writer.Append(summaryStream, summaryBytes.data(), summaryBytes.size());
        }
    }
    if (!ok) {
        image->writer.Abandon();
        return Fail();
    }
    return image->writer.Close() ? kFpxOk : Fail();
}

int32_t FpxOpenImage(const char* path, int32_t* width, int32_t* height, FpxImage** handle)
{
    if (handle == nullptr)
        return Fail();
    *handle = nullptr;
    if (!g_started)
        return kFpxNotStarted;
    if (path == nullptr)
        return Fail();
    auto image = std::unique_ptr<FpxImage>(new (std::nothrow) FpxImage);
    if (image == nullptr)
        return Fail();
    image->file = _lopen(path, OF_READ);
    if (image->file == HFILE_ERROR || image->reader.Open(image->file) != 0 ||
        std::memcmp(image->reader.ClassId(0), kRootClass, 16) != 0)
        return Fail();
    std::vector<uint8_t> bytes;
    std::map<uint32_t, PropertyValue> contents;
    const uint32_t contentsEntry = image->reader.FindPath({kStoreName, kContentsName});
    if (!image->reader.ReadAll(contentsEntry, &bytes, kMaxPropertyBytes) || !ReadPropertySet(bytes, &contents))
        return Fail();
    auto number = [&](uint32_t id, uint32_t* value) {
        auto found = contents.find(id);
        if (found == contents.end() || found->second.type != kPropertyTypeUi4)
            return false;
        *value = found->second.number;
        return true;
    };
    uint32_t levels = 0, fullWidth = 0, fullHeight = 0;
    if (!number(kPropLevels, &levels) || !number(kPropWidth, &fullWidth) || !number(kPropHeight, &fullHeight) ||
        !SidesAllowed(fullWidth, fullHeight))
        return Fail();
    image->width = static_cast<int32_t>(fullWidth);
    image->height = static_cast<int32_t>(fullHeight);
    if (levels != FpxLevelCount(image->width, image->height) || !PrepareLevels(image.get(), false))
        return Fail();
    for (uint32_t n = 0; n < levels; ++n) {
        // Every level is RGB of the size its place gives.
        uint32_t w = 0, h = 0;
        auto colour = contents.find(kPropLevelColour | n << 16);
        if (!number(kPropLevelWidth | n << 16, &w) || !number(kPropLevelHeight | n << 16, &h) ||
            w != static_cast<uint32_t>(image->levels[n].width) || h != static_cast<uint32_t>(image->levels[n].height) ||
            colour == contents.end() || colour->second.type != kPropertyTypeBlob || colour->second.data.size() < 20 ||
            Le32(colour->second.data.data() + 4) != 3)
            return Fail();
        for (uint32_t c = 0; c < 3; ++c)
            if ((Le32(colour->second.data.data() + 8 + 4 * c) & 0x7FFFFFFFu) != kNifRgb + c)
                return Fail();
    }
    // The summary's thumbnail, when there is one.
    std::map<uint32_t, PropertyValue> summary;
    const uint32_t summaryEntry = image->reader.Find(0, kSummaryName);
    if (image->reader.ReadAll(summaryEntry, &bytes, kMaxPropertyBytes) && ReadPropertySet(bytes, &summary)) {
        auto found = summary.find(kPropThumbnail);
        if (found != summary.end() && found->second.type == kPropertyTypeClipboard && found->second.data.size() > 8 &&
            Le32(found->second.data.data()) == 0xFFFFFFFFu && Le32(found->second.data.data() + 4) == 8) {
            image->thumbnail.assign(found->second.data.begin() + 8, found->second.data.end());
            image->hasThumbnail = true;
        }
    }
    if (width != nullptr)
        *width = image->width;
    if (height != nullptr)
        *height = image->height;
    ++g_openImages;
    *handle = image.release();
    return kFpxOk;
}

int32_t FpxGetImageInfo(FpxImage* image, FpxImageInfo* info)
{
    if (image == nullptr || info == nullptr)
        return Fail();
    info->levels = static_cast<uint32_t>(image->levels.size());
    info->width = image->width;
    info->height = image->height;
    return kFpxOk;
}

int32_t FpxGetProperties(FpxImage* image, FpxProperties* properties)
{
    if (image == nullptr || properties == nullptr)
        return Fail();
    *properties = FpxProperties{};
    if (image->hasThumbnail) {
        properties->hasThumbnail = true;
        properties->thumbnail = image->thumbnail.data();
        properties->thumbnailBytes = static_cast<uint32_t>(image->thumbnail.size());
    }
    return kFpxOk;
}

int32_t FpxGetLevelSize(FpxImage* image, uint32_t level, int32_t* width, int32_t* height)
{
    if (image == nullptr || level >= image->levels.size())
        return Fail();
    if (width != nullptr)
        *width = image->levels[level].width;
    if (height != nullptr)
        *height = image->levels[level].height;
    return kFpxOk;
}

int32_t FpxGetMemoryInUse(uint32_t* bytes)
{
    if (bytes != nullptr)
        *bytes = g_memoryValue;
    return kFpxOk;
}

int32_t FpxGetOpenImages(uint32_t* count)
{
    if (count != nullptr)
        *count = g_openImages;
    return kFpxOk;
}

int32_t FpxGetLastError(uint32_t* error)
{
    if (error != nullptr)
        *error = g_lastError;
    return kFpxOk;
}

int32_t FpxReadRectangle(FpxImage* image, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t level,
                         const FpxRowDescription* rows)
{
    if (image == nullptr || image->writing || rows == nullptr || rows->base == nullptr || level >= image->levels.size())
        return Fail();
    FpxImage::Level& l = image->levels[level];
    if (left < 0 || top < 0 || right < left || bottom < top || right >= l.width || bottom >= l.height ||
        rows->columnStride < 3)
        return Fail();
    if (l.band.empty()) {
        try {
            l.band.resize(static_cast<size_t>(l.width) * kTile * 3);
        } catch (const std::bad_alloc&) {
            return Fail();
        }
    }
    if (!image->ReadHeader(level))
        return Fail();
    for (int32_t y = top; y <= bottom; ++y) {
        if (!image->DecodeTileRow(level, y / kTile))
            return Fail();
        const uint8_t* source = l.band.data() + (static_cast<size_t>(y % kTile) * l.width + left) * 3;
        uint8_t* target = rows->base + static_cast<ptrdiff_t>(y - top) * rows->lineStride;
        for (int32_t x = 0; x <= right - left; ++x)
            std::memcpy(target + static_cast<ptrdiff_t>(x) * rows->columnStride, source + static_cast<size_t>(x) * 3, 3);
    }
    return kFpxOk;
}
