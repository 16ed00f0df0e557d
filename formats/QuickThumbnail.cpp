#include "formats/QuickThumbnail.h"

#include <cstring>

#include "formats/codec/FlashPixCodec.h"
#include "formats/codec/JpegCodec.h"
#include "formats/codec/TiffReader.h"
#include "imaging/image/CurrentFilePath.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/FileTypeCodes.h"
#include "model/PhotoCdReader.h"
#include "platform/win/Memory.h"
#include "services/DibResources.h"
#include "services/Status.h"

HGLOBAL ReadQuickThumbnail(ImageDescriptorRecord* image, ImagePlaneDescriptor* out, int, MediaFile*)
{
    if (image == nullptr || out == nullptr)
        return nullptr;
    const auto file = static_cast<HFILE>(image->codecHandle);
    HGLOBAL block = nullptr;
    int read = 0;
    switch (image->fileType) {
    case kFileTypeTiff:
        read = ReadTiffThumbnail(file, out, &block);
        break;
    case kFileTypeJpeg:
        read = ReadJpegThumbnail(file, out, &block);
        break;
    case kFileTypePhotoCd:
        // The disc's overview is found by the pack's name.
        if (image->path[0] != '\0')
            SetCurrentFilePath(image->path);
        read = ReadPhotoCdThumbnail(file, out, &block);
        break;
    case kFileTypeFlashPix:
        // Read by name.
        if (image->path[0] != '\0')
            SetCurrentFilePath(image->path);
        read = ReadFpxThumbnail(out, &block);
        break;
    default:
        break;
    }
    // A block left by a reader that did not report success is freed here, so the caller has
    // nothing to clean up when it gets null.
    if (read != 1 && block != nullptr) {
        GlobalFree(block);
        block = nullptr;
    }
    return block;
}

// ---- The thumbnail picture reader --------------------------------------------

namespace {

// One read of code 13 at a time: the preview's rows and their pixel stride
// (4 for the built-in picture, whose first byte of a pixel is skipped).
HGLOBAL g_pictureBlock = nullptr;
int g_pictureStride = 0;
int g_pictureWidth = 0;
int g_pictureHeight = 0;

// Clearing the handle lets open and close both call this without freeing a block twice.
void FreePictureBlock()
{
    if (g_pictureBlock != nullptr)
        GlobalFree(g_pictureBlock);
    g_pictureBlock = nullptr;
}

} // namespace

int16_t ThumbnailPictureOpen(ImageCodecContext* c)
{
    FreePictureBlock();
    ImagePlaneDescriptor& image = c->image;
    image = ImagePlaneDescriptor{};
    HGLOBAL block = nullptr;
    // Depths 8 and 24 give whole bytes per pixel, strides 1 and 3, which the row copy relies on.
    const bool preview = ReadTiffThumbnail(c->file, &image, &block) == 1 && (image.depth == 8 || image.depth == 24);
    if (preview) {
        g_pictureBlock = block;
        g_pictureStride = image.depth / 8;
        image.type = image.depth == 24 ? kImageTypeRgb : kImageTypeGrey;
    } else {
        // Previews of other depths are shown as missing too.
        if (block != nullptr)
            GlobalFree(block);
        int32_t width = 0;
        int32_t height = 0;
        g_pictureBlock = LoadDibResourceAsRgb(kNoPreviewBitmap, &width, &height);
        // The sides are stored as int16_t below, so a larger bitmap would be cut by the casts.
        if (g_pictureBlock == nullptr || width <= 0 || height <= 0 || width > INT16_MAX || height > INT16_MAX) {
            FreePictureBlock();
            return kStatusNotSupported;
        }
        // The preview attempt worked on this same descriptor and may have left values in it.
        image = ImagePlaneDescriptor{};
        image.width = static_cast<int16_t>(width);
        image.height = static_cast<int16_t>(height);
        image.depth = 24;
        image.type = kImageTypeRgb;
        g_pictureStride = 4;
    }
    image.xResolution = image.yResolution = 72;
    // Rounded up to whole bytes with no further padding: 100 RGB pixels give (2400 + 7) / 8 = 300.
    // It has to be set before the page takes over the descriptor.
    image.rowBytes = (image.depth * image.width + 7) / 8;
    g_pictureWidth = image.width;
    g_pictureHeight = image.height;
    c->pageCount = 1;
    c->pages[0].Assign(image);
    c->pageLayouts[0] = image.depth == 24 ? kPageLayoutRgb : kPageLayoutOneByte;
    return 0;
}

int16_t ThumbnailPictureRows(ImageCodecContext* c)
{
    // The band must lie inside the picture: with a height of 60, start 50 with 10 rows passes and
    // with 11 does not. An empty band passes and copies nothing.
    if (g_pictureBlock == nullptr || c->rows == nullptr || c->bandStart < 0 || c->bandRows < 0 ||
        c->bandStart + c->bandRows > g_pictureHeight)
        return kStatusNotSupported;
    const auto* pixels = static_cast<const uint8_t*>(GlobalLock(g_pictureBlock));
    if (pixels == nullptr)
        return kStatusNotSupported;
    // Source rows are taken as packed, while target rows step by the page's row bytes. For the
    // built-in picture at 100 pixels wide that is 400 bytes in and 300 out.
    const size_t sourceRow = static_cast<size_t>(g_pictureWidth) * static_cast<size_t>(g_pictureStride);
    const auto rowBytes = static_cast<size_t>(c->pages[0].rowBytes);
    for (int r = 0; r < c->bandRows; ++r) {
        const uint8_t* source = pixels + sourceRow * static_cast<size_t>(c->bandStart + r);
        uint8_t* target = c->rows + rowBytes * static_cast<size_t>(r);
        if (g_pictureStride == 4) {
            // Pixel 2 is taken from source bytes 9 to 11 and lands at target bytes 6 to 8.
            for (int x = 0; x < g_pictureWidth; ++x)
                std::memcpy(target + 3 * x, source + 4 * x + 1, 3);
        } else {
            std::memcpy(target, source, sourceRow);
        }
    }
    GlobalUnlock(g_pictureBlock);
    return 0;
}

int16_t ThumbnailPictureClose(ImageCodecContext*)
{
    FreePictureBlock();
    return 0;
}

namespace {
// Fills the second and fourth slots of the set, where this reader has nothing to do and reports
// success.
int16_t ThumbnailPictureNothing(ImageCodecContext*) { return 0; }
} // namespace

const CodecCallbackSet kThumbnailPictureCallbacks{ThumbnailPictureOpen, ThumbnailPictureNothing, ThumbnailPictureRows,
                                                  ThumbnailPictureNothing, ThumbnailPictureClose};
