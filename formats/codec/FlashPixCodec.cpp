#include "formats/codec/FlashPixCodec.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/FpxStore.h"
#include "imaging/image/CurrentFilePath.h"
#include "imaging/image/ImageDescriptor.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"
#include "services/ByteOrder.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

constexpr int32_t kFpxTileSide = 64;
constexpr uint32_t kFpxReaderMemory = 6000000;
constexpr int32_t kFpxThumbnailSide = 96;
constexpr uint16_t kFpxResolution = 72;

// One read or one write at a time.
FpxImage* g_fpxImage = nullptr;
bool g_fpxStarted = false;
int32_t g_fpxRows = 0;
uint32_t g_fpxLevel = 0;
struct FpxFileTimes {
    FILETIME creation{};
    FILETIME access{};
    FILETIME write{};
    char path[260] = {};
};
std::unique_ptr<FpxFileTimes> g_fpxTimes;

void EndFpxLibrary()
{
    if (g_fpxStarted)
        FpxEndLibrary();
    g_fpxStarted = false;
}

// The page the frame reads or writes: 24-bit RGB rows.
void DescribeFpxPage(ImageCodecContext* c)
{
    c->pageCount = 1;
    c->pages[0].Assign(c->image);
    c->pages[0].depth = 24;
    c->pages[0].type = kImageTypeRgb;
    c->pageLayouts[0] = kPageLayoutRgb;
    c->pageTransferOptions[0] = 0;
}

FpxRowDescription FpxRowsOf(const ImageCodecContext* c)
{
    FpxRowDescription rows;
    rows.base = c->rows;
    rows.columnStride = 3;
    rows.lineStride = c->image.rowBytes;
    return rows;
}

} // namespace

uint32_t FpxFullLevelIndex(int32_t width, int32_t height)
{
    uint32_t halvings = 0;
    while (width > kFpxTileSide || height > kFpxTileSide) {
        width = (width + 1) / 2;
        height = (height + 1) / 2;
        ++halvings;
    }
    return halvings;
}

uint32_t FpxReaderLevel() { return g_fpxLevel; }

// ---- Writer --------------------------------------------------------------------------------

int16_t FpxWriterOpen(ImageCodecContext* c)
{
    c->image.depth = 24;
    c->image.type = kImageTypeRgb;
    c->image.rowBytes = 3 * c->image.width;
    DescribeFpxPage(c);
    FpxStartLibrary();
    g_fpxStarted = true;
    // The store writes into the frame's handle when it has one (a save's
    // temporary file, which takes the name once whole), else by name.
    g_fpxImage = nullptr;
    const int32_t made =
        c->file != HFILE_ERROR && c->file != 0
            ? FpxCreateImageInFile(c->file, c->image.width, c->image.height, kFpxTileSide, kFpxTileSide,
                                   kFpxCompressionJpeg, &g_fpxImage)
        : c->record != nullptr ? FpxCreateImage(c->record->path, c->image.width, c->image.height, kFpxTileSide,
                                                kFpxTileSide, kFpxCompressionJpeg, &g_fpxImage)
                               : -1;
    if (made != kFpxOk) {
        EndFpxLibrary();
        return -1;
    }
    g_fpxRows = 0;
    return 0;
}

int16_t FpxWriterWriteRows(ImageCodecContext* c)
{
    uint32_t status = 0;
    FpxGetMemoryInUse(&status);
    FpxGetOpenImages(&status);
    FpxGetLastError(&status);
    const FpxRowDescription rows = FpxRowsOf(c);
    if (g_fpxImage == nullptr || c->bandRows <= 0 ||
        FpxWriteRectangle(g_fpxImage, 0, g_fpxRows, c->image.width - 1, g_fpxRows + c->bandRows - 1, &rows) != kFpxOk)
        return kStatusNotSupported;
    g_fpxRows += c->bandRows;
    return c->bandRows;
}

int16_t FpxWriterClose(ImageCodecContext* c)
{
    int16_t status = 0;
    if (g_fpxImage != nullptr) {
        // An interrupted write still leaves a whole file.
        if (g_fpxRows != c->image.height)
            FpxFinishIncomplete(g_fpxImage);
        if (FpxCloseImage(g_fpxImage) != kFpxOk)
            status = kStatusNotSupported;
        g_fpxImage = nullptr;
    }
    EndFpxLibrary();
    return status;
}

// ---- Reader --------------------------------------------------------------------------------

int16_t FpxReaderOpen(ImageCodecContext* c)
{
    const char* path = CurrentFilePath();
    g_fpxTimes.reset(new (std::nothrow) FpxFileTimes);
    if (g_fpxTimes != nullptr) {
        std::strncpy(g_fpxTimes->path, path, sizeof g_fpxTimes->path - 1);
        if (!GetFileTimes(path, &g_fpxTimes->creation, &g_fpxTimes->access, &g_fpxTimes->write))
            g_fpxTimes.reset();
    }
    FpxStartLibrary();
    const uint32_t memory = kFpxReaderMemory;
    FpxSetMemoryValue(&memory);
    FpxSetModeValue(0);
    g_fpxStarted = true;
    int32_t width = 0;
    int32_t height = 0;
    g_fpxImage = nullptr;
    if (FpxOpenImage(path, &width, &height, &g_fpxImage) != kFpxOk) {
        EndFpxLibrary();
        g_fpxTimes.reset();
        return kStatusNotSupported;
    }
    int32_t levelWidth = 0;
    FpxGetLevelSize(g_fpxImage, 0, &levelWidth, nullptr);
    FpxProperties properties;
    FpxGetProperties(g_fpxImage, &properties);

    ImagePlaneDescriptor& image = c->image;
    image = ImagePlaneDescriptor{};
    image.width = static_cast<int16_t>(width);
    image.height = static_cast<int16_t>(height);
    image.xResolution = image.yResolution = kFpxResolution;
    image.depth = 24;
    image.type = kImageTypeRgb;
    image.rowBytes = (24 * width + 7) / 8;
    DescribeFpxPage(c);
    g_fpxLevel = FpxFullLevelIndex(width, height);
    g_fpxRows = 0;
    return 0;
}

int16_t FpxReaderReadRows(ImageCodecContext* c)
{
    const FpxRowDescription rows = FpxRowsOf(c);
    if (g_fpxImage == nullptr || c->bandRows <= 0 ||
        FpxReadRectangle(g_fpxImage, 0, g_fpxRows, c->image.width - 1, g_fpxRows + c->bandRows - 1, g_fpxLevel,
                         &rows) != kFpxOk)
        return kStatusNotSupported;
    g_fpxRows += c->bandRows;
    return c->bandRows;
}

int16_t FpxReaderClose(ImageCodecContext*)
{
    if (g_fpxImage != nullptr)
        FpxCloseImage(g_fpxImage);
    g_fpxImage = nullptr;
    EndFpxLibrary();
    if (g_fpxTimes != nullptr) {
        // Reading leaves the file's times as they were.
        SetFileTimes(g_fpxTimes->path, &g_fpxTimes->access, &g_fpxTimes->write);
        g_fpxTimes.reset();
    }
    return 0;
}

namespace {
int16_t FpxNothing(ImageCodecContext*) { return 0; }
} // namespace

const CodecCallbackSet kFpxReaderCallbacks{FpxReaderOpen, FpxNothing, FpxReaderReadRows, FpxNothing, FpxReaderClose};
const CodecCallbackSet kFpxWriterCallbacks{FpxWriterOpen, FpxNothing, FpxWriterWriteRows, FpxNothing, FpxWriterClose};

// ---- Outside the frame -----------------------------------------------------------------------

int ReadFpxImageInfo(ImagePlaneDescriptor* out)
{
    return ReadImageInfoThrough(HFILE_ERROR, out, FpxReaderOpen, FpxReaderClose);
}

namespace {

// The stored thumbnail as top-down RGB rows, when its header says a
// 24-bit uncompressed bitmap of one plane whose rows lie within the
// property; anything else is not used.
HGLOBAL StoredFpxThumbnail(const FpxProperties& properties, int32_t* width, int32_t* height)
{
    if (!properties.hasThumbnail || properties.thumbnail == nullptr || properties.thumbnailBytes < 40)
        return nullptr;
    const uint8_t* dib = properties.thumbnail;
    const int32_t w = static_cast<int32_t>(Le32(dib + 4));
    const int32_t h = static_cast<int32_t>(Le32(dib + 8));
    if (Le32(dib) != 40 || Le16(dib + 12) != 1 || Le16(dib + 14) != 24 || Le32(dib + 16) != 0)
        return nullptr;
    const int64_t absWidth = w < 0 ? -static_cast<int64_t>(w) : w;
    const int64_t absHeight = h < 0 ? -static_cast<int64_t>(h) : h;
    if (absWidth < 1 || absHeight < 1 || absWidth > kFpxThumbnailSide || absHeight > kFpxThumbnailSide)
        return nullptr;
    const uint64_t stride = (static_cast<uint64_t>(absWidth) * 3 + 3) & ~3ull;
    if (!RangeFits(40, stride * static_cast<uint64_t>(absHeight), properties.thumbnailBytes))
        return nullptr;
    const size_t rowBytes = static_cast<size_t>(absWidth) * 3;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, rowBytes * static_cast<size_t>(absHeight));
    auto* rows = block != nullptr ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (rows == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        return nullptr;
    }
    for (int64_t y = 0; y < absHeight; ++y) {
        const int64_t stored = h > 0 ? absHeight - 1 - y : y;
        const uint8_t* source = dib + 40 + static_cast<size_t>(stored) * stride;
        uint8_t* target = rows + static_cast<size_t>(y) * rowBytes;
        for (int64_t x = 0; x < absWidth; ++x) {
            target[3 * x] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x];
        }
    }
    GlobalUnlock(block);
    *width = static_cast<int32_t>(absWidth);
    *height = static_cast<int32_t>(absHeight);
    return block;
}

} // namespace

int ReadFpxThumbnail(ImagePlaneDescriptor* out, HGLOBAL* block)
{
    if (block != nullptr)
        *block = nullptr;
    FpxStartLibrary();
    FpxImage* image = nullptr;
    HGLOBAL pixels = nullptr;
    bool ok = false;
    int32_t width = 0;
    int32_t height = 0;
    FpxImageInfo info;
    if (FpxOpenImage(CurrentFilePath(), &width, &height, &image) == kFpxOk &&
        FpxGetImageInfo(image, &info) == kFpxOk && info.levels > 0) {
        int64_t level = static_cast<int64_t>(info.levels) - 1;
        while ((width > kFpxThumbnailSide || height > kFpxThumbnailSide) && level >= 0) {
            --level;
            width = (width + 1) / 2;
            height = (height + 1) / 2;
        }
        FpxProperties properties;
        if (level >= 0 && FpxGetProperties(image, &properties) == kFpxOk) {
            int32_t storedWidth = 0;
            int32_t storedHeight = 0;
            pixels = StoredFpxThumbnail(properties, &storedWidth, &storedHeight);
            if (pixels != nullptr) {
                width = storedWidth;
                height = storedHeight;
                ok = true;
            } else {
                const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
                pixels = GlobalAlloc(GMEM_MOVEABLE, bytes);
                auto* rows = pixels != nullptr ? static_cast<uint8_t*>(GlobalLock(pixels)) : nullptr;
                if (rows != nullptr) {
                    FpxRowDescription description;
                    description.base = rows;
                    description.lineStride = 3 * width;
                    ok = FpxReadRectangle(image, 0, 0, width - 1, height - 1, static_cast<uint32_t>(level),
                                          &description) == kFpxOk;
                    GlobalUnlock(pixels);
                }
            }
        }
    }
    if (image != nullptr)
        FpxCloseImage(image);
    FpxEndLibrary();
    if (!ok) {
        if (pixels != nullptr)
            GlobalFree(pixels);
        return 0;
    }
    if (out != nullptr) {
        *out = ImagePlaneDescriptor{};
        out->width = static_cast<int16_t>(width);
        out->height = static_cast<int16_t>(height);
        out->depth = 24;
        out->type = kImageTypeRgb;
        out->rowBytes = 3 * width;
    }
    if (block != nullptr)
        *block = pixels;
    else
        GlobalFree(pixels);
    return 1;
}
