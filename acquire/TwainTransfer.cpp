/*
 * Brings scanned pictures from an open TWAIN source into the program, either as memory blocks
 * stored row by row in tiled image memory or as files the source writes to a prepared path. A
 * memory transfer runs BeginTwainMemoryTransfer, then ReadTwainMemoryBlock until it stops
 * answering 0, then FinishTwainMemoryTransfer and the delivery to the application services. The
 * file-level state t carries buffer, image and row position between these calls, so one transfer
 * runs at a time. Each picture is closed towards the source by EndTwainTransfer, which tells
 * whether another waits, or by EndAndResetTwainTransfers, which drops the rest after a failure.
 */
#include "acquire/TwainTransfer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "acquire/TwainSession.h"
#include "imagedoc/ImageDocumentData.h"
#include "imaging/convert/PixelTransfer.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImagingAppServices.h"
#include "platform/win/Memory.h"
#include "services/FilePath.h"
#include "services/Limits.h"

namespace {

// Upper bound of the block buffer in bytes. A picture whose single row is longer gets a buffer
// size of 0, and its transfer fails at the beginning.
constexpr uint32_t kTransferBufferLimit = 65536;
// Divisor that turns the buffer's bytes into budget pages, rounded up: a full 65536-byte buffer
// counts as 2 pages.
constexpr uint32_t kTmmPageBytes = 49152;
constexpr uint16_t kLowestResidentLimit = 2;

// How the rows of a block are stored.
enum class RowKind { Planar, Bilevel, Palette8, PaletteCmy, Chunky };

// All that one memory transfer holds between calls. The handles are owned here, so they must be
// released before the structure is overwritten.
struct MemoryTransfer {
    TW_IMAGEINFO info{};
    TW_UINT32 flavor = 0;
    TW_IMAGEMEMXFER block{};
    HGLOBAL buffer = nullptr;
    uint8_t* bufferBits = nullptr;
    uint32_t bufferSize = 0;
    HLOCAL paletteBlock = nullptr;
    TW_PALETTE8* palette = nullptr;
    // Owned here until DeliverTwainImage hands it over and clears the pointer; ReleaseTwainImage
    // frees it in the other cases.
    ImageDescriptorRecord* image = nullptr;
    // Stays null for 1-bit pictures, whose rows go straight to the tiled memory.
    TmmRegionBuffer* writer = nullptr;
    // The next row still lacking in the image, counted from the top. In a planar transfer it
    // starts again at 0 for each further plane.
    int16_t rowsStored = 0;
    int16_t planeIndex = 0;
    // 0 while blocks may still come, 1 once the source has reported the last block, -2 after a
    // failed read or an abort.
    int ended = 0;
    // The page limit to put back; it means something only while lowered is true.
    uint16_t savedLimit = 0;
    bool lowered = false;
    // Worked out when the transfer begins.
    RowKind kind = RowKind::Chunky;
    int bits = 0;
    int planes = 1;
    uint32_t sourceRowBytes = 0; // the least a block row must hold
    // Grey or RGB of 16-bit samples, kept as 8-bit ones (the high byte of
    // each sample, which comes in this machine's byte order).
    bool wideSamples = false;
};

MemoryTransfer t;

// Converts the resident kilobytes to whole pages. A page size below 1 KB answers 0 instead of
// dividing by zero, which also ends the freeing loop of the caller.
uint16_t ResidentPages()
{
    uint32_t residentKB = 0;
    GetTiledMemoryUsage(&residentKB, nullptr, nullptr);
    const uint32_t pageKB = TmmGetStatusBlock()->pageSize / 1024;
    return static_cast<uint16_t>(pageKB != 0 ? residentKB / pageKB : 0);
}

// Makes room for the transfer buffer in the tiled memory's page budget.
void ReserveTwainTransferMemory(uint32_t bytes)
{
    // Lowers the resident page limit by the pages the buffer takes and then pushes pages out until
    // the new limit is met. The old limit is kept for ReleaseTwainTransferBuffers, which must run
    // to give the pages back.
    TmmStatusBlock* status = TmmGetStatusBlock();
    const uint32_t pages = (bytes + kTmmPageBytes - 1) / kTmmPageBytes;
    t.savedLimit = status->residentPageLimit;
    t.lowered = true;
    uint32_t limit = status->residentPageLimit > pages ? status->residentPageLimit - pages : 0;
    // The limit does not go below 2 pages, yet a limit that was lower already is not raised. With
    // a 2-page buffer, 10 becomes 8, 3 becomes 2 and 1 stays 1.
    if (limit < kLowestResidentLimit)
        limit = std::min<uint32_t>(kLowestResidentLimit, status->residentPageLimit);
    status->residentPageLimit = static_cast<uint16_t>(limit);
    TmmApplyMemoryLimit();
    // Stops early when no further page can be freed; the counter bounds the loop in case freeing
    // succeeds without the resident count falling.
    for (int guard = 0; guard < 65536 && ResidentPages() > limit; ++guard) {
        if (TmmFreeOneMemoryPage() != kTmmOk)
            break;
    }
}

// Gives back the buffer, the writer, the palette and the page budget, but not the image, which is
// still to be delivered. Each handle is cleared after its release, so a second call finds nothing
// to do.
void ReleaseTwainTransferBuffers()
{
    if (t.buffer != nullptr) {
        GlobalUnlock(t.buffer);
        GlobalFree(t.buffer);
    }
    t.buffer = nullptr;
    t.bufferBits = nullptr;
    t.bufferSize = 0;
    if (t.writer != nullptr)
        CloseTmmRegionBuffer(t.writer);
    t.writer = nullptr;
    if (t.paletteBlock != nullptr) {
        LocalUnlock(t.paletteBlock);
        LocalFree(t.paletteBlock);
    }
    t.paletteBlock = nullptr;
    t.palette = nullptr;
    // Without this flag a failure before the reservation would write a saved limit of 0 into the
    // tiled memory's status.
    if (t.lowered) {
        TmmGetStatusBlock()->residentPageLimit = t.savedLimit;
        TmmApplyMemoryLimit();
        t.lowered = false;
    }
}

void ReleaseTwainImage()
{
    if (t.image == nullptr)
        return;
    // A record the document layer was offered and refused is not left
    // waiting there once it is gone.
    if (GetPendingNewImage() == t.image)
        SetPendingNewImage(nullptr);
    FreeImage(t.image);
    t.image = nullptr;
}

// The default stands for 32 bits, since CreateTwainImageRecord refuses other depths first. A
// palette picture gets the grey type here and is changed to indexed once its palette is copied.
int16_t ImageTypeForBits(int bits)
{
    switch (bits) {
    case 1: return kImageTypeBitmap;
    case 8: return kImageTypeGrey;
    case 24: return kImageTypeRgb;
    default: return kImageTypeFourChannel;
    }
}

// One bit for each channel to be written: three for RGB, four for a four-channel image, one for
// the single-plane types.
uint8_t ChannelMask(int16_t type)
{
    switch (type) {
    case kImageTypeRgb: return 0x07;
    case kImageTypeFourChannel: return 0x0F;
    default: return 0x01;
    }
}

// The new image for the transfer, with its planes; null when it cannot be
// had (a side the engine does not hold, a depth it has no planes for).
ImageDescriptorRecord* CreateTwainImageRecord(int bits)
{
    const TW_IMAGEINFO& info = t.info;
    if (bits != 1 && bits != 8 && bits != 24 && bits != 32)
        return nullptr;
    // The sides are checked while still 32-bit values; the casts to 16 bits below would silently
    // cut larger ones.
    if (info.ImageWidth <= 0 || info.ImageLength <= 0 || !ImageSideFits(info.ImageWidth, bits) ||
        !ImageSideFits(info.ImageLength, bits))
        return nullptr;
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return nullptr;
    const uint16_t width = static_cast<uint16_t>(info.ImageWidth);
    const uint16_t height = static_cast<uint16_t>(info.ImageLength);
    const uint16_t xResolution = static_cast<uint16_t>(info.XResolution.Whole);
    const uint16_t yResolution = static_cast<uint16_t>(info.YResolution.Whole);
    image->type = ImageTypeForBits(bits);
    image->depth = static_cast<int16_t>(bits);
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->xResolution = xResolution;
    image->yResolution = yResolution;
    // Twips are 1440 to the inch: 2550 pixels at 300 dots per inch give 12240. The product is
    // formed in 32 unsigned bits, which hold even 65535 x 1440, and a resolution with a whole part
    // of 0 gives 0 instead of a division by zero.
    image->widthTwips = xResolution != 0 ? static_cast<int32_t>(uint32_t{width} * 1440u / xResolution) : 0;
    image->heightTwips = yResolution != 0 ? static_cast<int32_t>(uint32_t{height} * 1440u / yResolution) : 0;
    image->changed = 1;
    image->fileType = 0;
    image->formatOptions = 0;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.type = image->type;
    plane.depth = image->depth;
    plane.width = image->width;
    plane.height = image->height;
    plane.xResolution = xResolution;
    plane.yResolution = yResolution;
    plane.widthTwips = image->widthTwips;
    plane.heightTwips = image->heightTwips;
    // Rounded up to whole bytes but not to a 4-byte boundary, unlike TwainRowBytes: 2550 pixels of
    // 1 bit give 319 here and 320 there.
    plane.rowBytes = static_cast<int32_t>((static_cast<uint32_t>(bits) * width + 7) / 8);
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0) {
        FreeImageDescriptor(image);
        return nullptr;
    }
    return image;
}

// Fails the beginning: releases what was had.
int FailBegin(int status)
{
    // Passes the status through, so that a failing step can release everything and return in one
    // statement.
    ReleaseTwainTransferBuffers();
    ReleaseTwainImage();
    return status;
}

// Writes row `row` of the image from the writer's bytes.
int16_t WriteRow(int row)
{
    // Describes a region one row high over the full width, with the bottom edge exclusive. The
    // caller must have put the row into the writer's data beforehand.
    TmmRegionBuffer* w = t.writer;
    w->left = 0;
    w->right = t.image->width;
    w->top = static_cast<int16_t>(row);
    w->bottom = static_cast<int16_t>(row + 1);
    w->rows = 1;
    w->columns = t.image->width;
    w->requestedPlanes = ChannelMask(t.image->type);
    return WriteTmmRegion(w);
}

// The palette index of pixel x of a row of 8- or 4-bit samples (4-bit:
// high nibble first).
uint8_t IndexAt(const uint8_t* row, int x, int bitsPerSample)
{
    // A byte 0xA3 holds index 10 for the even pixel and index 3 for the odd one after it.
    if (bitsPerSample == 4)
        return (x & 1) == 0 ? static_cast<uint8_t>(row[x / 2] >> 4) : static_cast<uint8_t>(row[x / 2] & 0x0F);
    return row[x];
}

// Stores the rows of the block just read: 0, or a failure status.
int StoreTwainMemoryBlock()
{
    // Cuts the block down to the rows that are complete, inside the image and not yet stored, then
    // converts and writes them one by one in the way t.kind asks for. Blocks that add nothing
    // count as success, so the reading goes on.
    const TW_IMAGEMEMXFER& b = t.block;
    if (b.Compression != TWCP_NONE)
        return -1;
    if (b.BytesWritten == 0 || b.Rows == 0)
        return 0;
    // A row narrower than the image's would be read past its end.
    if (b.BytesPerRow == 0 || b.BytesPerRow < t.sourceRowBytes)
        return -1;
    const uint32_t bytesPerRow = b.BytesPerRow;
    const uint32_t bytesWritten = b.BytesWritten;
    const uint32_t blockRows = b.Rows;
    // The source's own byte count is not taken beyond the buffer, and the division below drops a
    // last row that is incomplete.
    const uint32_t written = std::min(bytesWritten, t.bufferSize);
    uint32_t rows = std::min(blockRows, written / bytesPerRow);
    const int32_t height = t.image->height;
    const int32_t width = t.image->width;
    if (b.YOffset >= static_cast<TW_UINT32>(height))
        return 0;
    // With 40 rows stored, a block of 16 rows at offset 32 starts at row 40: 8 rows are skipped
    // and the other 8 bring the count to 48.
    const int32_t first = std::max<int32_t>(static_cast<int32_t>(b.YOffset), t.rowsStored);
    if (first >= height)
        return 0;
    // Rows stored already are not written again: the block's rows start
    // where the image still lacks them.
    const uint32_t skip = static_cast<uint32_t>(first - static_cast<int32_t>(b.YOffset));
    if (skip >= rows)
        return 0;
    rows -= skip;
    // Rows past the bottom edge are dropped, so a block that reaches beyond the image cannot write
    // outside it.
    rows = std::min<uint32_t>(rows, static_cast<uint32_t>(height - first));
    uint32_t step = b.BytesPerRow;
    if (t.kind == RowKind::Chunky && t.info.PixelType == TWPT_RGB && b.BytesPerRow == 4u * static_cast<uint32_t>(width))
        step = 3u * static_cast<uint32_t>(width);
    const uint8_t* source = t.bufferBits + static_cast<size_t>(skip) * step;
    t.rowsStored = static_cast<int16_t>(first + static_cast<int32_t>(rows));

    int16_t status = 0;
    switch (t.kind) {
    case RowKind::Planar: {
        // Once the last plane is full the index equals the plane count, and further blocks are
        // ignored.
        if (t.planeIndex >= t.planes)
            return 0;
        const ImagePlaneDescriptor& plane = t.image->planes[0];
        // The planes lie in consecutive tiled images, the first being the one recorded in the
        // plane descriptor.
        status = TmmSelectImage(static_cast<int16_t>(plane.tmmImage + t.planeIndex));
        for (uint32_t r = 0; r < rows && status >= 0; ++r)
            status = TmmPutPlaneRect8(source + static_cast<size_t>(r) * step, first + static_cast<int>(r), 0, 1,
                                      width, 1);
        // A full plane moves the index on and restarts the row count. After the last plane the
        // count stays at the image height, which is what the progress then shows.
        if (status >= 0 && t.rowsStored >= height) {
            ++t.planeIndex;
            if (t.planeIndex < t.planes)
                t.rowsStored = 0;
        }
        break;
    }
    case RowKind::Bilevel: {
        const int rowBytes = (width + 7) / 8;
        status = TmmSelectImage(t.image->planes[0].tmmImage);
        for (uint32_t r = 0; r < rows && status >= 0; ++r) {
            // Taken from the buffer itself because the inversion works in place. That is harmless
            // to later rows, as each row is visited once and the next read fills the buffer anew.
            uint8_t* row = t.bufferBits + static_cast<size_t>(skip + r) * step;
            // White is 0 in a vanilla row and 1 in the engine's.
            if (t.flavor == TWPF_VANILLA)
                InvertRow(row, rowBytes);
            status = TmmPutPlaneRect8(row, first + static_cast<int>(r), 0, 1, rowBytes, 1);
        }
        break;
    }
    case RowKind::Palette8:
    case RowKind::PaletteCmy: {
        // The rows are first spread into the writer's buffer, one byte per pixel for an indexed
        // image and four for a CMY palette, because the tiled image does not store 4-bit indexes.
        const int sampleBits = t.info.BitsPerPixel == 4 ? 4 : 8;
        uint8_t* out = t.writer->data;
        for (uint32_t r = 0; r < rows && status >= 0; ++r) {
            const uint8_t* row = source + static_cast<size_t>(r) * step;
            if (t.kind == RowKind::Palette8) {
                if (sampleBits == 8)
                    std::memcpy(out, row, static_cast<size_t>(width));
                else
                    for (int x = 0; x < width; ++x)
                        out[x] = IndexAt(row, x, 4);
            } else {
                for (int x = 0; x < width; ++x) {
                    const TW_ELEMENT8& e = t.palette->Colors[IndexAt(row, x, sampleBits)];
                    uint8_t* p = out + static_cast<size_t>(x) * 4;
                    p[0] = e.Channel1;
                    p[1] = e.Channel2;
                    p[2] = e.Channel3;
                    // The palette gives three channels only, so the fourth is stored as 0.
                    p[3] = 0;
                }
            }
            status = WriteRow(first + static_cast<int>(r));
        }
        break;
    }
    case RowKind::Chunky: {
        // Three-byte CMY pixels are widened to four bytes with the last one 0, to fit the
        // four-channel image that BeginTwainMemoryTransfer chose.
        const bool cmyToFour = t.info.PixelType == TWPT_CMY && t.info.BitsPerPixel == 24;
        // Counted in stored bytes, not in the source's. For 16-bit RGB 100 pixels wide this is 300
        // samples, read from 600 bytes of the block row.
        const size_t rowBytes = (static_cast<size_t>(t.bits) * static_cast<size_t>(width) + 7) / 8;
        uint8_t* out = t.writer->data;
        for (uint32_t r = 0; r < rows && status >= 0; ++r) {
            const uint8_t* row = source + static_cast<size_t>(r) * step;
            if (t.wideSamples) {
                for (size_t k = 0; k < rowBytes; ++k) {
                    uint16_t sample = 0;
                    std::memcpy(&sample, row + 2 * k, sizeof sample);
                    out[k] = static_cast<uint8_t>(sample >> 8);
                }
            } else if (cmyToFour) {
                for (int x = 0; x < width; ++x) {
                    std::memcpy(out + static_cast<size_t>(x) * 4, row + static_cast<size_t>(x) * 3, 3);
                    out[static_cast<size_t>(x) * 4 + 3] = 0;
                }
            } else {
                std::memcpy(out, row, rowBytes);
            }
            status = WriteRow(first + static_cast<int>(r));
        }
        break;
    }
    }
    return status < 0 ? status : 0;
}

ImagingAppServices* Services() { return GetAppServices(); }

// Hands the finished image to the application: true when it was taken. An
// image the document layer did not adopt (filed as a download) is freed.
bool DeliverTwainImage()
{
    ImagingAppServices* services = Services();
    ImageDescriptorRecord* image = t.image;
    // On a refusal the image stays in t, and the caller has to release it.
    if (services == nullptr || image == nullptr || services->OpenNewImageDocument(image, 0) == 0)
        return false;
    // Cleared before anything else, so that a later release cannot free an image the document now
    // holds.
    t.image = nullptr;
    if (image->documentData == nullptr && GetPendingNewImage() != image)
        FreeImage(image);
    return true;
}

// Deletes only a regular file of length 0, so a file the source has begun to write is kept. The
// error-code overloads keep file system failures from throwing.
void RemoveIfEmpty(const std::string& path)
{
    std::error_code error;
    if (!path.empty() && std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 &&
        !error)
        std::filesystem::remove(path, error);
}

} // namespace

// Rows are padded to 4 bytes: 101 pixels of 24 bits need 303 bytes and give 304. The sum is done
// in 64 bits, and a result too large for 32 is capped at a value that TwainTransferBufferSize
// refuses.
uint32_t TwainRowBytes(int bitsPerPixel, int32_t width)
{
    if (bitsPerPixel <= 0 || width <= 0)
        return 0;
    const uint64_t bytes = (static_cast<uint64_t>(bitsPerPixel) * static_cast<uint64_t>(width) + 7) / 8;
    const uint64_t aligned = (bytes + 3) & ~uint64_t{3};
    return aligned > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(aligned);
}

// The size is a whole number of rows. For rows of 7652 bytes the limit allows 8, or 61216 bytes; a
// preferred size of 20000 lowers that to 2 rows, 15304 bytes, and one of 5000 still gives a full
// row. 0 means no buffer is possible.
uint32_t TwainTransferBufferSize(uint32_t rowBytes, uint32_t preferred)
{
    if (rowBytes == 0 || rowBytes > kTransferBufferLimit)
        return 0;
    uint32_t size = kTransferBufferLimit / rowBytes * rowBytes;
    if (preferred != 0 && preferred < size)
        size = std::max(rowBytes, preferred / rowBytes * rowBytes);
    return size;
}

// Asks the source for the picture's layout, chooses how its rows are stored, and prepares buffer,
// image and writer. Answers 0, -3 when the source does not give its setup or image information, or
// -1 for a layout or a resource that cannot be had; nothing stays held after a failure.
int BeginTwainMemoryTransfer()
{
    // Must come before the reset of t, which would otherwise lose the handles and the saved page
    // limit of an earlier transfer.
    ReleaseTwainTransferBuffers();
    ReleaseTwainImage();
    t = MemoryTransfer{};
    if (GetTwainCapability(ICAP_PIXELFLAVOR, MSG_GET, &t.flavor) != TWRC_SUCCESS)
        t.flavor = 0;
    TW_SETUPMEMXFER setup{};
    if (CallTwainSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS ||
        CallTwainSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &t.info) != TWRC_SUCCESS)
        return -3;
    TW_IMAGEINFO& info = t.info;
    // A source that gives no resolution is taken as 64 dots per inch, so the image still gets a
    // size in twips.
    if (info.XResolution.Whole == 0 && info.XResolution.Frac == 0)
        info.XResolution = TW_FIX32{64, 0};
    if (info.YResolution.Whole == 0 && info.YResolution.Frac == 0)
        info.YResolution = TW_FIX32{64, 0};

    // What the rows hold and how they are stored.
    const int32_t imageWidth = info.ImageWidth;
    // With a single sample per pixel there is nothing to separate, so such a picture goes through
    // the ordinary branches.
    const bool planar = info.Planar != 0 && info.SamplesPerPixel > 1;
    int bits = info.BitsPerPixel;
    if (info.PixelType == TWPT_PALETTE) {
        t.paletteBlock = LocalAlloc(LHND, sizeof(TW_PALETTE8));
        t.palette = t.paletteBlock != nullptr ? static_cast<TW_PALETTE8*>(LocalLock(t.paletteBlock)) : nullptr;
        if (t.palette == nullptr)
            return FailBegin(-1);
        if (CallTwainSource(DG_IMAGE, DAT_PALETTE8, MSG_GET, t.palette) != TWRC_SUCCESS)
            return FailBegin(-1);
        // A CMY palette is resolved into four-channel pixels while storing; other palettes keep
        // their indexes in an 8-bit image with a palette.
        bits = t.palette->PaletteType == TWPA_CMY ? 32 : 8;
        if (info.BitsPerPixel != 8 && info.BitsPerPixel != 4)
            return FailBegin(-1);
        t.kind = bits == 32 ? RowKind::PaletteCmy : RowKind::Palette8;
        // Two 4-bit pixels share a byte, and an odd width needs one more: 5 pixels take 3 bytes.
        t.sourceRowBytes = info.BitsPerPixel == 4 ? (static_cast<uint32_t>(info.ImageWidth) + 1) / 2
                                                  : static_cast<uint32_t>(info.ImageWidth);
    } else if (info.PixelType == TWPT_CMY) {
        bits = 32;
        if (planar || (info.BitsPerPixel != 24 && info.BitsPerPixel != 32))
            return FailBegin(-1);
        t.kind = RowKind::Chunky;
        t.sourceRowBytes = static_cast<uint32_t>(info.BitsPerPixel / 8) * static_cast<uint32_t>(std::max(imageWidth, 0));
    } else if (planar) {
        // One plane of 8-bit samples after the other.
        if ((info.SamplesPerPixel != 3 && info.SamplesPerPixel != 4) || info.BitsPerSample[0] != 8)
            return FailBegin(-1);
        t.planes = info.SamplesPerPixel;
        bits = 8 * info.SamplesPerPixel;
        t.kind = RowKind::Planar;
        t.sourceRowBytes = static_cast<uint32_t>(std::max(imageWidth, 0));
    } else if ((info.PixelType == TWPT_GRAY || info.PixelType == TWPT_RGB) && info.BitsPerSample[0] == 16 &&
               info.BitsPerPixel == 16 * info.SamplesPerPixel &&
               info.SamplesPerPixel == (info.PixelType == TWPT_RGB ? 3 : 1)) {
        // For RGB this means 48 bits per pixel from the source and 24 in the image.
        t.wideSamples = true;
        bits = 8 * info.SamplesPerPixel;
        t.kind = RowKind::Chunky;
        t.sourceRowBytes = 2u * static_cast<uint32_t>(info.SamplesPerPixel) *
                           static_cast<uint32_t>(std::max(imageWidth, 0));
    } else if (bits == 1) {
        t.kind = RowKind::Bilevel;
        t.sourceRowBytes = (static_cast<uint32_t>(std::max(imageWidth, 0)) + 7) / 8;
    } else {
        // Depths other than 8, 24 and 32 reach this branch too and are refused when the image
        // record is made.
        t.kind = RowKind::Chunky;
        t.sourceRowBytes = (static_cast<uint32_t>(std::max(bits, 0)) * static_cast<uint32_t>(std::max(imageWidth, 0)) + 7) / 8;
    }
    t.bits = bits;
    if (info.ImageWidth <= 0 || info.ImageLength <= 0)
        return FailBegin(-1);

    const uint32_t rowBytes = TwainRowBytes(bits, info.ImageWidth);
    // The buffer holds whole rows as the source sends them.
    const uint32_t size =
        TwainTransferBufferSize(t.wideSamples ? TwainRowBytes(2 * bits, info.ImageWidth) : rowBytes, setup.Preferred);
    if (size == 0)
        return FailBegin(-1);
    // Done before the allocation so that the tiled memory has made way for the buffer. From here
    // on a failure has to restore the page limit, which FailBegin does.
    ReserveTwainTransferMemory(size);
    t.buffer = GlobalAlloc(GMEM_MOVEABLE, size);
    t.bufferBits = t.buffer != nullptr ? static_cast<uint8_t*>(GlobalLock(t.buffer)) : nullptr;
    if (t.bufferBits == nullptr)
        return FailBegin(-1);
    t.bufferSize = size;
    t.block = TW_IMAGEMEMXFER{};
    t.block.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, size, t.bufferBits};

    t.image = CreateTwainImageRecord(bits);
    if (t.image == nullptr)
        return FailBegin(-1);
    if (bits != 1) {
        if (t.kind == RowKind::Palette8) {
            ImagePalette& palette = t.image->palette;
            // The image's palette is filled with at most 256 colours, whatever number the source
            // reports.
            palette.count = static_cast<uint16_t>(t.palette->NumColors > 256 ? 256 : t.palette->NumColors);
            palette.tag = NewPaletteTag();
            for (int i = 0; i < palette.count; ++i) {
                palette.entries[i][0] = t.palette->Colors[i].Channel1;
                palette.entries[i][1] = t.palette->Colors[i].Channel2;
                palette.entries[i][2] = t.palette->Colors[i].Channel3;
            }
            // The type changes only now, after the pixels were allocated as an 8-bit grey image,
            // and both the image and its plane must carry it.
            t.image->type = kImageTypeIndexed;
            t.image->planes[0].type = kImageTypeIndexed;
        }
        t.writer = OpenTmmRegionBuffer(t.image->planes[0].tmmImage, rowBytes, kRegionStoredLayout);
        if (t.writer == nullptr)
            return FailBegin(-1);
        t.writer->requestedPlanes = ChannelMask(t.image->type);
    }
    t.rowsStored = 0;
    t.planeIndex = 0;
    t.ended = 0;
    return 0;
}

// Fetches one block and stores it. Answers 0 when more blocks are to come, 1 after the last one
// and -2 on a failure, also when no transfer was begun.
int ReadTwainMemoryBlock()
{
    if (t.image == nullptr || t.bufferBits == nullptr) {
        t.ended = -2;
        return -2;
    }
    // The source overwrites this record with what it delivered, so the buffer's address and size
    // are set afresh before each request.
    t.block = TW_IMAGEMEMXFER{};
    t.block.Memory = TW_MEMORY{TWMF_APPOWNS | TWMF_POINTER, t.bufferSize, t.bufferBits};
    const TW_UINT16 rc = CallTwainSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &t.block);
    if (rc == TWRC_SUCCESS)
        return StoreTwainMemoryBlock() < 0 ? -2 : 0;
    // The last block arrives together with this code, so its rows are stored before the transfer
    // is marked as ended.
    if (rc == TWRC_XFERDONE) {
        const int stored = StoreTwainMemoryBlock();
        t.ended = 1;
        return stored < 0 ? -2 : 1;
    }
    t.ended = -2;
    return -2;
}

// Reads whatever blocks are left and then releases the buffers. After a loop that has already seen
// the last block it only releases; the image and the ended state remain for the caller.
void FinishTwainMemoryTransfer()
{
    while (t.ended == 0 && t.image != nullptr) {
        if (ReadTwainMemoryBlock() < 0)
            break;
    }
    ReleaseTwainTransferBuffers();
}

ImageDescriptorRecord* GetTwainImage() { return t.image; }

void GetTwainTransferProgress(TwainTransferProgress* progress)
{
    if (progress == nullptr)
        return;
    *progress = TwainTransferProgress{};
    progress->width = t.image != nullptr ? t.image->width : 0;
    const bool planar = t.kind == RowKind::Planar;
    // Rows of a planar picture count only while its last plane arrives, since until then no pixel
    // has all its channels. With three planes the first two report 0 rows.
    progress->rows = planar && t.planeIndex < t.planes - 1 ? 0 : t.rowsStored;
}

void FreeTwainImage() { ReleaseTwainImage(); }

// Drops the buffers and the image and ends the source's remaining transfers. A transfer that had
// already ended keeps its state; one still running is marked as failed.
void AbortTwainTransfers()
{
    if (t.ended == 0)
        t.ended = -2;
    ReleaseTwainTransferBuffers();
    ReleaseTwainImage();
    EndAndResetTwainTransfers();
}

// A failed call answers false, which ends the callers' loops. The count is compared with 0 only,
// because TWAIN uses the value -1 for more pictures of unknown number.
bool EndTwainTransfer()
{
    TW_PENDINGXFERS pending{};
    if (CallTwainSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending) != TWRC_SUCCESS)
        return false;
    return pending.Count != 0;
}

// The order matters: the current transfer has to be ended before the source accepts the reset that
// discards the pending ones.
void EndAndResetTwainTransfers()
{
    TW_PENDINGXFERS pending{};
    CallTwainSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    pending = TW_PENDINGXFERS{};
    CallTwainSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
}

int TwainTransferEnded() { return t.ended; }
bool TwainMemoryLimitLowered() { return t.lowered; }

// Transfers and delivers pictures until the source has no more. The first failure stops the whole
// run, and a picture the application refuses also cancels those still waiting. Answers 0 or the
// failing step's negative status.
int RunTwainMemoryTransfers()
{
    int status = 0;
    do {
        status = BeginTwainMemoryTransfer();
        if (status < 0) {
            // The source would wait in its transfer state for good.
            EndAndResetTwainTransfers();
            return status;
        }
        int read = 0;
        do
            read = ReadTwainMemoryBlock();
        while (read == 0);
        if (read != 1) {
            AbortTwainTransfers();
            return read;
        }
        FinishTwainMemoryTransfer();
        if (!DeliverTwainImage()) {
            AbortTwainTransfers();
            return -1;
        }
        status = 0;
    } while (EndTwainTransfer());
    return status;
}

// Has the source write one picture into a file prepared by the application services. Answers 0
// when written, -7 when cancelled and another negative code otherwise; ending the transfer is left
// to the caller.
int TransferTwainFile()
{
    TW_UINT32 flavor = 0;
    GetTwainCapability(ICAP_PIXELFLAVOR, MSG_GET, &flavor);
    // Starts at zero because GetTwainCapability may fill only 1 or 2 of its bytes, depending on
    // the item type.
    TW_UINT32 mechanism = 0;
    if (GetTwainCapability(ICAP_XFERMECH, MSG_GET, &mechanism) != TWRC_SUCCESS || mechanism != TWSX_FILE)
        return -3;
    ImagingAppServices* services = Services();
    if (services == nullptr)
        return -5;
    FilePath made;
    const int prepared = services->PrepareDownloadFile(&made);
    const std::string path = made.GetPath() != nullptr ? made.GetPath() : "";
    if (prepared == 3)
        return -6;
    TW_SETUPFILEXFER setup{};
    // A path as long as the field is refused too, since a terminating zero must fit; the zeroed
    // structure supplies it after the copy.
    if (prepared != 0 || path.empty() || path.size() >= sizeof setup.FileName) {
        RemoveIfEmpty(path);
        return -5;
    }
    std::memcpy(setup.FileName, path.c_str(), path.size());
    TW_UINT32 format = 0;
    GetTwainCapability(ICAP_IMAGEFILEFORMAT, MSG_GET, &format);
    setup.Format = static_cast<TW_UINT16>(format);
    if (CallTwainSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) != TWRC_SUCCESS) {
        RemoveIfEmpty(path);
        return -3;
    }
    const TW_UINT16 rc = CallTwainSource(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
    if (rc == TWRC_XFERDONE)
        return 0;
    // The empty file made for the scan would only take a name.
    RemoveIfEmpty(path);
    return rc == TWRC_CANCEL ? -7 : -2;
}

// Repeats TransferTwainFile and announces each written file with a null image. Any failure or
// refusal resets the source and ends the loop; a cancel (-7) is returned without a message.
int RunTwainFileTransfers()
{
    int result = 0;
    for (;;) {
        result = TransferTwainFile();
        if (result == 0) {
            ImagingAppServices* services = Services();
            result = services != nullptr && services->OpenNewImageDocument(nullptr, 0) != 0 ? 0 : -1;
        }
        if (result == 0) {
            if (EndTwainTransfer())
                continue;
            break;
        }
        EndAndResetTwainTransfers();
        break;
    }
    if (result != 0 && result != 1 && result != -7)
        ReportTwainError(result);
    return result;
}

// Tries the source's pictures one after another and answers 1 at the first that the application
// takes. Incomplete or refused ones are freed and the next is tried; 0 means none was taken, -1
// that a transfer could not begin.
int RunTwainMemoryTransfersUntilAccepted()
{
    bool more = true;
    while (more) {
        if (BeginTwainMemoryTransfer() < 0) {
            ReportTwainError(kTwainDeliveryRefused);
            EndAndResetTwainTransfers();
            return -1;
        }
        FinishTwainMemoryTransfer();
        // Noted before the next round begins, because BeginTwainMemoryTransfer resets the state.
        const bool done = t.ended == 1;
        more = EndTwainTransfer();
        if (done && DeliverTwainImage())
            return 1;
        ReleaseTwainImage();
    }
    return 0;
}

// Transfers files like RunTwainFileTransfers but reports each failure at the step where it occurs,
// under the named codes. Answers 0 without a message when the source is not set to file transfer
// or there are no services.
int RunTwainFileTransfersReporting()
{
    TW_UINT32 mechanism = 0;
    if (GetTwainCapability(ICAP_XFERMECH, MSG_GET, &mechanism) != TWRC_SUCCESS || mechanism != TWSX_FILE)
        return 0;
    ImagingAppServices* services = Services();
    if (services == nullptr)
        return 0;
    bool more = true;
    while (more) {
        FilePath made;
        const int prepared = services->PrepareDownloadFile(&made);
        const std::string path = made.GetPath() != nullptr ? made.GetPath() : "";
        TW_SETUPFILEXFER setup{};
        int code = 0;
        if (prepared == 1 || prepared == 2)
            code = kTwainNoDownloadName;
        else if (prepared == 3)
            code = kTwainDownloadNotCreated;
        else if (path.empty() || path.size() >= sizeof setup.FileName)
            code = kTwainNoDownloadName;
        // The source is reset here as well, although nothing was requested from it yet, because it
        // is already waiting with a picture ready.
        if (code != 0) {
            RemoveIfEmpty(path);
            ReportTwainError(code);
            EndAndResetTwainTransfers();
            return code;
        }
        std::memcpy(setup.FileName, path.c_str(), path.size());
        TW_UINT32 format = 0;
        GetTwainCapability(ICAP_IMAGEFILEFORMAT, MSG_GET, &format);
        setup.Format = static_cast<TW_UINT16>(format);
        if (CallTwainSource(DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET, &setup) != TWRC_SUCCESS) {
            RemoveIfEmpty(path);
            ReportTwainError(kTwainFileSetupRefused);
            EndAndResetTwainTransfers();
            return kTwainFileSetupRefused;
        }
        const TW_UINT16 rc = CallTwainSource(DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET, nullptr);
        if (rc == TWRC_XFERDONE) {
            services->OpenNewImageDocument(nullptr, 0);
        } else {
            RemoveIfEmpty(path);
            // A cancel drops only this picture; the pending count below then decides whether
            // another is fetched.
            if (rc != TWRC_CANCEL) {
                ReportTwainError(kTwainFileNotDone);
                EndAndResetTwainTransfers();
                return kTwainFileNotDone;
            }
        }
        more = EndTwainTransfer();
    }
    return 0;
}
