/*
 * Squeezes a catalog thumbnail into a JPEG of limited size in memory, and turns a stored JPEG back
 * into pixels. For encoding, the rows are first copied into a temporary engine image, which a
 * region buffer then serves to the codec; the coding is repeated at falling quality until the
 * result fits the block. Decoding takes the codec's input from a file handle and lets it write
 * straight into the caller's pixels. In both directions the codec's progress calls are replaced
 * while it runs and put back by a destructor.
 */
#include "catalog/CatalogThumbnail.h"

#include <memory>
#include <new>

#include "catalog/CatalogRecords.h"
#include "formats/codec/CodecFrame.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/codec/ImageCodecContext.h"
#include "formats/codec/JpegCodec.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "services/ProgressWindow.h"

namespace {

// The region buffer holds the largest thumbnail whole: 96 x 96 RGB pixels.
constexpr uint32_t kRegionBytes = static_cast<uint32_t>(kCatalogThumbnailPixels) * 3;

// An engine image holding the thumbnail's rows, freed with the object.
class ThumbnailImage {
public:
    // A failure at any step just leaves filled_ false; the destructor still frees what was
    // allocated up to then.
    ThumbnailImage(const uint8_t* bits, int width, int rowBytes, int rows, int depth)
    {
        image_ = AllocateImageDescriptor();
        if (image_ == nullptr)
            return;
        ImagePlaneDescriptor& plane = image_->planes[0];
        image_->depth = plane.depth = static_cast<int16_t>(depth);
        image_->type = plane.type = static_cast<int16_t>(depth == 24 ? 3 : 1);
        image_->width = plane.width = static_cast<int16_t>(width);
        image_->height = plane.height = static_cast<int16_t>(rows);
        image_->xResolution = image_->yResolution = plane.xResolution = plane.yResolution = 72;
        image_->currentPlane = 1;
        // The engine image holds packed rows, whatever row length the caller's pixels have.
        plane.rowBytes = width * (depth / 8);
        if (AllocateImagePixels(&plane, 0, image_->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0)
            return;
        // One bit for each channel: three for RGB, one for 8-bit pixels.
        const uint8_t channels = depth == 24 ? 0x07 : 0x01;
        // Packed rows go over in one call. Padded ones go row by row to skip the padding: 10 RGB
        // pixels are 30 bytes, so rows of 32 take the loop below.
        if (rowBytes == plane.rowBytes) {
            filled_ = TmmPutPixelRect(bits, 0, 0, rows, width, channels) >= 0;
            return;
        }
        filled_ = true;
        for (int row = 0; row < rows && filled_; ++row)
            filled_ = TmmPutPixelRect(bits + static_cast<size_t>(row) * rowBytes, row, 0, 1, width, channels) >= 0;
    }
    ~ThumbnailImage()
    {
        if (image_ == nullptr)
            return;
        // There are no pixels to free if their allocation failed. They must go before the
        // descriptor that refers to them.
        if (image_->planes[0].tmmImage > 0)
            FreeImagePixels(&image_->planes[0], 0, image_->serial);
        FreeImageDescriptor(image_);
    }
    // A copy would free the same image twice.
    ThumbnailImage(const ThumbnailImage&) = delete;
    ThumbnailImage& operator=(const ThumbnailImage&) = delete;

    bool Ready() const { return filled_; }
    // May be called only after Ready() has answered true, as image_ can be null before that.
    const ImagePlaneDescriptor& Plane() const { return image_->planes[0]; }

private:
    ImageDescriptorRecord* image_ = nullptr;
    bool filled_ = false;
};

int ThumbnailCodingGoesOn() { return 0; }
void ThumbnailCodingShowsNothing(int) {}

// Keeps the progress display quiet while the codec runs. The codec's own
// checks for Cancel are left out too: a thumbnail is coded whole, and a job
// being cancelled stops at its next check instead of losing the entry it is
// writing.
class QuietProgress {
public:
    // The current calls are saved by the initializer, before the body replaces them.
    QuietProgress() : saved_(GetCodecFrameProgress())
    {
        SetProgressSuppressed(1);
        const CodecFrameProgress quiet{ThumbnailCodingGoesOn, ThumbnailCodingShowsNothing};
        SetCodecFrameProgress(&quiet);
    }
    ~QuietProgress()
    {
        SetCodecFrameProgress(&saved_);
        SetProgressSuppressed(0);
    }
    QuietProgress(const QuietProgress&) = delete;
    QuietProgress& operator=(const QuietProgress&) = delete;

private:
    CodecFrameProgress saved_;
};

// Overflow is worth another round at lower quality; Failed ends the encoding.
enum class Coded { Fits, Overflow, Failed };

// Codes the image once, with a new context so that nothing carries over from the round before.
// `length` is set only when the answer is Fits.
Coded CodeOnce(const ImagePlaneDescriptor& plane, TmmRegionBuffer* region, int quality, uint8_t* block,
               uint32_t capacity, int32_t* length)
{
    auto context = std::make_unique<ImageCodecContext>();
    context->image.Assign(plane);
    context->options = JpegQualityBits(quality) | kJpegOptionMemory;
    context->region = region;
    SetJpegMemoryBlock(context.get(), block, capacity);
    QuietProgress quiet;
    int16_t status = JpegWriterOpen(context.get());
    if (status == 0) {
        status = JpegWriterWriteRows(context.get());
        // Closed before the result is asked for, so bytes written while closing are counted as
        // well. A writer that failed to open is not closed.
        JpegWriterClose(context.get());
    }
    const JpegMemoryResult result = GetJpegMemoryResult(context.get());
    // Tested before the overflow: what a failed run has written says nothing about the size.
    if (status != kCodecRowsDone)
        return Coded::Failed;
    if (result.overflow || result.used > capacity)
        return Coded::Overflow;
    *length = static_cast<int32_t>(result.used);
    return Coded::Fits;
}

} // namespace

CatalogJpegResult EncodeCatalogThumbnail(const uint8_t* bits, int width, int rowBytes, int rows, int depth,
                                         uint8_t* block, uint32_t capacity)
{
    CatalogJpegResult result;
    const int packed = width * (depth / 8);
    // The shape is checked with the packed row length, so the caller's rows may be longer than
    // their pixels but not shorter.
    if (bits == nullptr || block == nullptr || !IsCatalogThumbnailShape(width, packed, rows, depth) ||
        rowBytes < packed)
        return result;
    ThumbnailImage image(bits, width, rowBytes, rows, depth);
    if (!image.Ready())
        return result;
    // Declared after the image, so it is released first, while the image it refers to still
    // exists.
    ScopedTmmRegionBuffer region(image.Plane().tmmImage, kRegionBytes, kRegionStoredLayout);
    if (!region)
        return result;
    // Only an overflow leads to the next round, so the first quality that fits is the highest of
    // those tried.
    for (int quality = kCatalogJpegFirstQuality; quality >= kCatalogJpegLowestQuality;
         quality -= kCatalogJpegQualityStep) {
        ++result.rounds;
        int32_t length = 0;
        const Coded coded = CodeOnce(image.Plane(), region.get(), quality, block, capacity, &length);
        if (coded == Coded::Failed)
            return result;
        if (coded == Coded::Fits) {
            result.status = CatalogJpegStatus::Encoded;
            result.length = length;
            result.quality = quality;
            return result;
        }
    }
    // Even the lowest quality was too large; length and quality stay unset, and the block holds no
    // usable JPEG.
    result.status = CatalogJpegStatus::TooLarge;
    return result;
}

// `pixels` must have room for rowBytes x rows, at most 288 x 96 = 27,648 bytes for a 96 x 96 RGB
// thumbnail. Here the rows must be packed, unlike in EncodeCatalogThumbnail.
bool DecodeCatalogThumbnail(HFILE file, int width, int rowBytes, int rows, int depth, uint8_t* pixels)
{
    if (pixels == nullptr || !IsCatalogThumbnailShape(width, rowBytes, rows, depth))
        return false;
    auto context = std::make_unique<ImageCodecContext>();
    context->file = file;
    context->options = kJpegOptionMemory;
    SetJpegMemoryBlock(context.get(), pixels, static_cast<uint32_t>(rowBytes) * static_cast<uint32_t>(rows));
    QuietProgress quiet;
    if (JpegReaderOpen(context.get()) != 0)
        return false;
    const ImagePlaneDescriptor& image = context->image;
    // The JPEG's own sizes must equal the expected ones before any row is decoded, because the
    // block was measured from the caller's figures.
    bool decoded = image.width == width && image.height == rows && image.depth == depth;
    if (decoded)
        decoded = JpegReaderReadRows(context.get()) == kCodecRowsDone;
    // Reached after a mismatch or a failed read too, so a reader that was opened is closed on each
    // path.
    JpegReaderClose(context.get());
    return decoded;
}
