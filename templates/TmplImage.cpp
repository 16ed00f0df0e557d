/*
 * Holds the picture of a template item and draws it, loading pixels from a journal in the page's
 * file, from another picture or from an image record. Loading converts to 24-bit RGB, draws the
 * text objects into the pixels and, for full reads, shrinks large pictures to screen size.
 * DisplayImage loads on demand, scales the plane into a cache of the placed size and sends the
 * visible part to the view in bands. When journal_ is set, image_ belongs to it; otherwise this
 * object frees image_ itself. The width, height, plane handle and serial mirror image_, so they
 * are taken again whenever its pixels change.
 */
#include "templates/TmplImage.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/PictureFrameBase.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageModeConversion.h"
#include "model/ImageRecordClone.h"
#include "model/ImagingAppServices.h"
#include "model/TextObjectLayer.h"
#include "operations/geometry/BilinearRgbResampler.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "services/ByteOrder.h"
#include "services/ProgressWindow.h"
#include "templates/RenderViewBase.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateShape.h"

namespace {

// The names of the picture's operations go to a trace sink that keeps
// nothing; the calls stay so that a sink can be put behind them.
void Trace(const char*) {}

// Keeps the low 16 bits, which turns an unsigned word from the file back into a signed coordinate:
// 0xFFFF becomes -1.
int16_t S16(int64_t value) { return static_cast<int16_t>(value); }

constexpr uint8_t kRgbChannels = 0x07;
// Text goes into the colour planes through the mask the renderer draws in.
constexpr uint8_t kTextPlanes = 0x87;

// While these are null, scaling uses the Tmm functions. They stand in only for the transfers of
// ScaleIntoCache; DisplayImage reads its bands with ReadTmmRegion directly.
PictureRegionTransfer g_readRegion = nullptr;
PictureRegionTransfer g_writeRegion = nullptr;

int16_t ReadBlock(TmmRegionBuffer* buffer) { return g_readRegion ? g_readRegion(buffer) : ReadTmmRegion(buffer); }
int16_t WriteBlock(TmmRegionBuffer* buffer)
{
    return g_writeRegion ? g_writeRegion(buffer) : WriteTmmRegion(buffer);
}

bool ReadExactly(HFILE file, uint8_t* buffer, UINT bytes)
{
    // A short read counts as a failure too, so callers can decode the whole buffer after a true
    // result.
    const UINT got = _lread(file, buffer, bytes);
    return got != static_cast<UINT>(HFILE_ERROR) && got == bytes;
}

bool IsRgb24(const ImageDescriptorRecord* image)
{
    return image->depth == 24 && image->type == kImageTypeRgb;
}

// The requested size of one side for a resolution, from the side stored at
// the stored resolution; 0 when it does not fit a side.
int16_t RequestedSide(int16_t resolution, int16_t side, int16_t storedResolution, bool rounded)
{
    // The product is formed in 64 bits so it cannot overflow. Side 100 stored at 72 and wanted at
    // 300 gives 30000 / 72 = 416, or 30036 / 72 = 417 when rounded. Callers check beforehand that
    // storedResolution is positive.
    const int64_t value = (static_cast<int64_t>(resolution) * side + (rounded ? storedResolution / 2 : 0)) /
                          storedResolution;
    return value > 0 && value <= INT16_MAX ? S16(value) : 0;
}

} // namespace

int16_t PictureScalingBlockSize(double ratio)
{
    // The stronger the reduction, the smaller the target block, so that up to a ratio of 32 a
    // block covers about 64 source columns at most. A ratio of exactly 8 gives 8 target pixels,
    // and 8 * 8 = 64. Above 32 the span is no longer bounded here.
    if (ratio > 32)
        return 1;
    if (ratio > 16)
        return 2;
    if (ratio > 8)
        return 4;
    if (ratio > 4)
        return 8;
    if (ratio > 2)
        return 16;
    return 32;
}

void SetPictureRegionTransfers(PictureRegionTransfer read, PictureRegionTransfer write)
{
    g_readRegion = read;
    g_writeRegion = write;
}

// ---- Construction ----------------------------------------------------------------------

ITmplImage::ITmplImage() = default;

// Reads from the file's current position, so the database must stand at the start of this
// picture's record. status_ becomes 0 only at the end, so each early return leaves the picture not
// marked as good.
ITmplImage::ITmplImage(TemplateDatabase* database, int16_t xResolution, int16_t yResolution, TemplateShape*)
{
    Trace("ITmplImage::ITmplImage(db)");
    if (database == nullptr)
        return;
    const HFILE file = database->GetFileHandle();
    uint8_t block[kPictureRecordBytes];
    if (!ReadExactly(file, block, kPictureRecordBytes))
        return;
    // A leading zero word marks the fixed record: two resolutions and then left, top, right and
    // bottom, each a little-endian word. Anything else is taken as the start of a journal, and the
    // file is set back so that the journal reader sees those bytes.
    if (Le16(block) == 0) {
        displayXResolution_ = S16(Le16(block + 2));
        displayYResolution_ = S16(Le16(block + 4));
        displayRect_ = ShortRect(S16(Le16(block + 6)), S16(Le16(block + 8)), S16(Le16(block + 10)),
                                 S16(Le16(block + 12)));
    } else if (_llseek(file, -kPictureRecordBytes, FILE_CURRENT) < 0) {
        // An older file: the journal starts where the record would.
        return;
    }
    JournalDocument* journal = JournalDocument::ConstructFromFileHandle(file);
    if (journal == nullptr)
        return;
    if (journal->GetStatus() != 0) {
        delete journal;
        return;
    }
    // The journal is taken over only after its status is good; from here the destructor deletes
    // it, whatever happens below.
    journal_ = journal;
    image_ = journal->GetImage();

    RenderViewBase* view = database->GetRenderView();
    if (view != nullptr && view->GetOwnsDatabase() != 0) {
        // Print and preview renders load the picture when they draw it, at
        // the size it is drawn at.
        readMode_ = kPictureReadReduced;
        depth_ = 24;
        xResolution_ = yResolution_ = xResolution;
        width_ = S16(displayRect_.right - displayRect_.left);
        height_ = S16(displayRect_.bottom - displayRect_.top);
        // Called after width_ and height_ are set from the rectangle, because it replaces them
        // with the size at the render resolution when it can work one out.
        RequestDisplaySize(xResolution, yResolution);
    } else {
        readMode_ = kPictureReadFull;
        if (ReadFromJournal() == 0)
            return;
    }
    status_ = 0;
}

ITmplImage::ITmplImage(JournalDocument* journal, int16_t, int16_t)
{
    Trace("ITmplImage::ITmplImage(journal)");
    // The journal's pixels must be loaded, since this constructor clones them and does not read
    // from a file.
    if (journal == nullptr || !journal->ArePixelsLoaded())
        return;
    JournalDocument* copy = journal->Clone();
    if (copy == nullptr)
        return;
    // Stored before the checks, so that a clone which fails them is still deleted by the
    // destructor.
    journal_ = copy;
    image_ = copy->GetImage();
    if (copy->GetStatus() != 0 || image_ == nullptr || image_->planes[0].tmmImage <= 0)
        return;
    // Conversion comes first because the text is then drawn into the colour planes of the RGB
    // picture. A failed conversion ends construction with status_ not set to 0.
    if (!IsRgb24(image_) && ConvertImageMode(nullptr, image_, kConvertToRgb) != 0)
        return;
    RenderTextObjectsIntoImage(image_, kTextPlanes, 0);
    // The order matters: GetScreenResImage works from the size and handle taken here and does
    // nothing unless loaded_ and the full read mode are set.
    TakeImageFacts();
    loaded_ = 1;
    readMode_ = kPictureReadFull;
    GetScreenResImage();
    status_ = 0;
}

// Copies by what the source has: a journal is cloned whole, a lone image goes through
// LoadFromPicture, and otherwise the sizes and the bare plane are copied.
ITmplImage::ITmplImage(const ITmplImage& source, int16_t xResolution, int16_t, TemplateShape*)
{
    Trace("ITmplImage::ITmplImage(copy)");
    displayXResolution_ = source.displayXResolution_;
    displayYResolution_ = source.displayYResolution_;
    displayRect_ = source.displayRect_;
    if (source.journal_ != nullptr) {
        JournalDocument* copy = source.journal_->Clone();
        if (copy == nullptr)
            return;
        journal_ = copy;
        image_ = copy->GetImage();
        if (copy->GetStatus() != 0 || image_ == nullptr)
            return;
        width_ = source.width_;
        height_ = source.height_;
        depth_ = source.depth_;
        xResolution_ = source.xResolution_;
        yResolution_ = source.yResolution_;
        // A copy made at 72 keeps the pixels of a loaded source, while one at 300 drops them and
        // leaves loaded_ at 0, so DisplayImage reads the journal again.
        if (xResolution >= 100 || source.loaded_ == 0) {
            // Print copies load at the size they are drawn at; the copy of
            // the screen picture is not kept.
            FreeLoadedPlane();
        } else {
            loaded_ = source.loaded_;
            // The handle comes from the cloned image and not from the source, as each picture
            // frees its own plane.
            planeHandle_ = image_->planes[0].tmmImage;
            serial_ = image_->serial;
        }
        status_ = 0;
        return;
    }
    if (source.image_ != nullptr) {
        if (LoadFromPicture(source.image_) == 0)
            return;
        status_ = 0;
        return;
    }
    width_ = source.width_;
    height_ = source.height_;
    depth_ = source.depth_;
    xResolution_ = source.xResolution_;
    yResolution_ = source.yResolution_;
    serial_ = source.serial_;
    if (source.planeHandle_ > 0) {
        // The plane is cloned so that source and copy each delete a handle of their own.
        const int16_t clone = TmmCloneImage(source.planeHandle_);
        if (clone > 0) {
            planeHandle_ = clone;
            loaded_ = source.loaded_;
        }
    }
    status_ = 0;
}

// Records sizes and resolutions only; no pixels are allocated or loaded here.
ITmplImage::ITmplImage(int16_t width, int16_t height, int16_t depth, int16_t xResolution, int16_t yResolution)
    : width_(width), height_(height), xResolution_(xResolution), yResolution_(yResolution), depth_(depth)
{
    Trace("ITmplImage::ITmplImage(width)");
    status_ = 0;
}

ITmplImage::ITmplImage(ImageDescriptorRecord* image, int16_t xResolution, int16_t yResolution, int32_t)
{
    Trace("ITmplImage::ITmplImage(srcPicture)");
    if (xResolution <= 0 || yResolution <= 0 || LoadFromPicture(image) == 0)
        return;
    readMode_ = kPictureReadFull;
    GetScreenResImage();
    // Set after loading, because TakeImageFacts has just filled these fields from the image and
    // would otherwise overwrite the caller's values.
    xResolution_ = xResolution;
    yResolution_ = yResolution;
    status_ = 0;
}

ITmplImage::~ITmplImage()
{
    Trace("ITmplImage::~ITmplImage()");
    // Must come before the journal or image is freed, because it reaches the plane through image_.
    // After that just one of the two is freed, as a journal owns its image.
    FreeLoadedPlane();
    FreeCache();
    if (journal_ != nullptr)
        delete journal_;
    else if (image_ != nullptr)
        FreeImage(image_);
}

// There is no reference count: one call ends the object, so it must live on the heap and have a
// single owner.
void ITmplImage::Release() { delete this; }

// ---- Loading ---------------------------------------------------------------------------

void ITmplImage::TakeImageFacts()
{
    // Needs a non-null image_. The display cache is dropped at the end, since it was scaled from
    // the pixels held before.
    width_ = image_->width;
    height_ = image_->height;
    depth_ = image_->depth;
    xResolution_ = S16(image_->xResolution);
    yResolution_ = S16(image_->yResolution);
    planeHandle_ = image_->planes[0].tmmImage;
    serial_ = image_->serial;
    FreeCache();
}

void ITmplImage::FreeLoadedPlane()
{
    // With an image, planeHandle_ is only a second name for its plane and is not deleted
    // separately. The plane's handle is set to 0 so that freeing the image or journal later does
    // not meet a freed handle. A bare handle is deleted only while Tmm is running.
    if (image_ != nullptr) {
        if (image_->planes[0].tmmImage > 0)
            FreeImagePixels(&image_->planes[0], 0, image_->serial);
        image_->planes[0].tmmImage = 0;
    } else if (planeHandle_ > 0 && TmmIsRunning()) {
        TmmDeleteImage(planeHandle_);
    }
    planeHandle_ = 0;
    loaded_ = 0;
}

void ITmplImage::FreeCache()
{
    // Clearing cacheRect_ along with the plane makes the next DisplayImage scale again, and a
    // second call finds nothing to free.
    if (cachePlane_.tmmImage > 0)
        FreeImagePixels(&cachePlane_, 0, cacheSerial_);
    cachePlane_ = ImagePlaneDescriptor();
    cacheSerial_ = 0;
    cacheWidth_ = cacheHeight_ = 0;
    cacheRect_ = ShortRect();
}

void ITmplImage::RequestDisplaySize(int16_t xResolution, int16_t yResolution)
{
    // Starts from an empty request, which ReadFromJournal passes on as null. A rectangle 144 wide
    // stored at 72 asks for 600 pixels at 300. If either side does not fit, no size is requested
    // and width_ and height_ stay unchanged.
    request_ = ImageSizeRequest();
    const int16_t width = S16(displayRect_.right - displayRect_.left);
    const int16_t height = S16(displayRect_.bottom - displayRect_.top);
    // Without a stored resolution the picture loads at its full size.
    if (displayXResolution_ <= 0 || displayYResolution_ <= 0 || width <= 0 || height <= 0 || xResolution <= 0 ||
        yResolution <= 0)
        return;
    const int16_t w = RequestedSide(xResolution, width, displayXResolution_, true);
    const int16_t h = RequestedSide(yResolution, height, displayYResolution_, true);
    if (w == 0 || h == 0)
        return;
    request_.mode = 1;
    request_.resolution = static_cast<uint16_t>(xResolution);
    request_.width = w;
    request_.height = h;
    width_ = w;
    height_ = h;
}

// Needs readMode_ and request_ to be set beforehand. Returns 1 with an RGB picture in image_, or 0
// with loaded_ untouched.
int ITmplImage::ReadFromJournal()
{
    Trace("ITmplImage::ReadFromJournal()");
    if (journal_ == nullptr)
        return 0;
    int16_t depth = -1;
    if (readMode_ != kPictureReadReduced) {
        depth = PushProgressStage(2);
        SetProgressStageDone(depth, 0);
    }
    // Every return after this point goes through finish, so the progress depth pushed for a full
    // read is put back on failure as well. A reduced read pushes none, and depth stays -1.
    auto finish = [&](int result) {
        if (depth >= 0)
            SetProgressDepth(depth);
        return result;
    };
    const ImageSizeRequest* request = request_.mode != 0 ? &request_ : nullptr;
    const int kind = readMode_ == kPictureReadReduced ? kResolutionRequested : kResolutionNormal;
    if (journal_->LoadImageAndReplay(nullptr, kind, request) != 0)
        return finish(0);
    image_ = journal_->GetImage();
    if (image_ == nullptr || image_->planes[0].tmmImage <= 0)
        return finish(0);
    if (!IsRgb24(image_) && ConvertImageMode(nullptr, image_, kConvertToRgb) != 0)
        return finish(0);
    RenderTextObjectsIntoImage(image_, kTextPlanes, 0);
    TakeImageFacts();
    loaded_ = 1;
    if (depth >= 0)
        SetProgressStageDone(depth, 1);
    // Returns at once for a reduced read, which already has the size it is drawn at.
    GetScreenResImage();
    return finish(1);
}

int ITmplImage::LoadFromPicture(const ImageDescriptorRecord* image)
{
    Trace("ITmplImage::LoadFromPicture()");
    if (image == nullptr || image->width <= 0 || image->height <= 0 || image->planes[0].tmmImage <= 0)
        return 0;
    // The new picture is cloned and converted before the old one is freed, so a failure leaves the
    // present picture as it was.
    ImageDescriptorRecord* copy = CloneImageRecord(image);
    if (copy == nullptr)
        return 0;
    if (!IsRgb24(copy) && ConvertImageMode(nullptr, copy, kConvertToRgb) != 0) {
        FreeImage(copy);
        return 0;
    }
    // With a journal the old image is the journal's and must not be freed here.
    if (journal_ == nullptr && image_ != nullptr) {
        FreeLoadedPlane();
        FreeImage(image_);
    }
    image_ = copy;
    TakeImageFacts();
    loaded_ = 1;
    return 1;
}

void ITmplImage::GetScreenResImage()
{
    Trace("ITmplImage::GetScreenResImage()");
    // Works only on a fully read picture with pixels. One that fits the screen side in both
    // directions is left alone, so this never enlarges.
    if (readMode_ != kPictureReadFull || image_ == nullptr || loaded_ == 0 || planeHandle_ <= 0)
        return;
    if (width_ <= kScreenPictureSide && height_ <= kScreenPictureSide)
        return;
    int16_t width, height;
    // The longer side becomes kScreenPictureSide and the other follows in proportion: a picture
    // twice as wide as high gets half that value as its height. The minimum of 1 keeps a very
    // narrow picture from losing a side altogether.
    if (width_ >= height_) {
        width = kScreenPictureSide;
        height = S16(std::max<int64_t>(1, static_cast<int64_t>(height_) * kScreenPictureSide / width_));
    } else {
        height = kScreenPictureSide;
        width = S16(std::max<int64_t>(1, static_cast<int64_t>(width_) * kScreenPictureSide / height_));
    }
    // If scaling fails, the full-size plane stays in use.
    if (ScaleIntoCache(width, height) == 0)
        return;
    // The reduced plane replaces the full-size one.
    FreeImagePixels(&image_->planes[0], 0, image_->serial);
    ImagePlaneDescriptor& plane = image_->planes[0];
    const ImagePlaneDescriptor scaled = cachePlane_;
    plane.tmmImage = scaled.tmmImage;
    plane.number = scaled.number;
    plane.width = width;
    plane.height = height;
    plane.depth = 24;
    plane.type = kImageTypeRgb;
    plane.rowBytes = (24 * width + 7) / 8;
    plane.selection = ShortRect(0, 0, width, height);
    image_->width = width;
    image_->height = height;
    image_->depth = 24;
    image_->type = kImageTypeRgb;
    // The new plane was allocated under this serial, and FreeLoadedPlane later frees it with the
    // image's serial, so the two must move together.
    image_->serial = cacheSerial_;
    // A twip is 1/1440 inch: 600 pixels at 300 per inch give 600 * 1440 / 300 = 2880, or two
    // inches. The resolution stays as it is, so the image's size in twips shrinks with its pixels.
    if (image_->xResolution > 0)
        image_->widthTwips = static_cast<int32_t>(width) * 1440 / image_->xResolution;
    if (image_->yResolution > 0)
        image_->heightTwips = static_cast<int32_t>(height) * 1440 / image_->yResolution;
    width_ = width;
    height_ = height;
    depth_ = 24;
    planeHandle_ = scaled.tmmImage;
    serial_ = cacheSerial_;
    // The plane now belongs to the picture, not to the display copy.
    cachePlane_ = ImagePlaneDescriptor();
    // Cleared by hand rather than with FreeCache, which would free the plane that image_ now uses.
    cacheSerial_ = 0;
    cacheWidth_ = cacheHeight_ = 0;
    cacheRect_ = ShortRect();
}

// ---- Scaling ---------------------------------------------------------------------------

int ITmplImage::ScaleIntoCache(int16_t width, int16_t height)
{
    // The old cache goes first, so after a return of 0 there is none, and callers can test
    // cachePlane_.tmmImage. The source is the plane in planeHandle_, with width_ and height_ as
    // its size.
    FreeCache();
    if (width <= 0 || height <= 0 || width_ <= 0 || height_ <= 0 || planeHandle_ <= 0)
        return 0;
    ImagePlaneDescriptor plane;
    plane.type = kImageTypeRgb;
    plane.depth = 24;
    plane.width = width;
    plane.height = height;
    plane.rowBytes = static_cast<int32_t>(width) * 3;
    plane.xResolution = static_cast<uint16_t>(xResolution_);
    plane.yResolution = static_cast<uint16_t>(yResolution_);
    plane.selection = ShortRect(0, 0, width, height);
    // The serial under which the plane is allocated is needed again to free it, so it travels with
    // the plane into cacheSerial_.
    const uint16_t serial = NextImageSerial();
    if (AllocateImagePixels(&plane, 0, serial) <= 0)
        return 0;
    auto fail = [&] {
        FreeImagePixels(&plane, 0, serial);
        return 0;
    };

    const BilinearRgbResampler resampler(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                         static_cast<uint32_t>(width_), static_cast<uint32_t>(height_));
    if (!resampler.HasTables())
        return fail();
    // The block size follows the horizontal ratio alone; the same size is used for rows.
    const int16_t block = PictureScalingBlockSize(static_cast<double>(width_) / width);
    // A block's source holds its mapped columns and rows and their right and
    // lower neighbours; very strong reductions need more than the usual size.
    const uint64_t spanColumns = static_cast<uint64_t>(block) * width_ / width + 3;
    // Rows may shrink far more than columns. For 500 by 5000 scaled to 500 by 50, the block is 32,
    // spanning 35 columns and 32 * 5000 / 50 + 3 = 3203 rows, or 336315 bytes.
    const uint64_t spanRows = static_cast<uint64_t>(block) * height_ / height + 3;
    const uint64_t needed = spanColumns * spanRows * 3;
    // The limit of 64 MiB bounds the buffer and also makes the narrowing to 32 bits below
    // lossless.
    if (needed > (1u << 26))
        return fail();
    const uint32_t sourceBytes = std::max<uint32_t>(kPictureRegionBytes, static_cast<uint32_t>(needed));

    // Counted so that only the first failed read and the first failed write show a message; the
    // loop goes on with the remaining blocks.
    int16_t readFailures = 0, writeFailures = 0;
    {
        ScopedTmmRegionBuffer source(planeHandle_, sourceBytes, kRegionStoredLayout);
        ScopedTmmRegionBuffer target(plane.tmmImage, kPictureRegionBytes, kRegionStoredLayout);
        if (!source || !target) {
            // Both buffers are closed before fail() frees the plane that target works on. On the
            // normal path the enclosing braces close them before the plane passes to the cache.
            source.Close();
            target.Close();
            return fail();
        }
        source->requestedPlanes = kRgbChannels;
        target->requestedPlanes = kRgbChannels;
        SetProgressTextById(kScalingProgressString);
        // Rounded up to count a partial last block: width 70 with blocks of 32 gives 3, the last
        // one 6 columns wide.
        const int blocksAcross = (width + block - 1) / block;
        const int blocksDown = (height + block - 1) / block;
        const int64_t blocks = static_cast<int64_t>(blocksAcross) * blocksDown;
        int64_t done = 0;
        std::vector<uint8_t> staging;
        for (int y = 0; y < height; y += block) {
            const int rows = std::min<int>(block, height - y);
            for (int x = 0; x < width; x += block) {
                const int columns = std::min<int>(block, width - x);
                uint32_t firstColumn, columnCount, firstRow, rowCount;
                resampler.SourceSpan(&firstColumn, &columnCount, &firstRow, &rowCount, static_cast<uint32_t>(x),
                                     static_cast<uint32_t>(columns), static_cast<uint32_t>(y),
                                     static_cast<uint32_t>(rows));
                // The neighbours past the picture's edge repeat its last
                // column and row (their weight is 0).
                const uint32_t readColumns =
                    std::min<uint32_t>(columnCount, static_cast<uint32_t>(width_) - std::min<uint32_t>(firstColumn, width_));
                // Only rows inside the picture are read. With height 100, firstRow 90 and rowCount
                // 12, ten rows are read and the last two are filled in below. The inner minimum
                // keeps the unsigned subtraction from wrapping when firstRow lies past the end.
                const uint32_t readRows =
                    std::min<uint32_t>(rowCount, static_cast<uint32_t>(height_) - std::min<uint32_t>(firstRow, height_));
                // The read must also fit the buffer that was really allocated, since the size
                // above was an estimate made for the whole picture.
                bool read = readColumns > 0 && readRows > 0 &&
                            static_cast<uint64_t>(readColumns) * readRows * 3 <= source->size;
                if (read) {
                    SetTmmRegionRect(source.get(), static_cast<int>(firstColumn), static_cast<int>(firstRow),
                                     static_cast<int>(firstColumn + readColumns),
                                     static_cast<int>(firstRow + readRows));
                    read = ReadBlock(source.get()) >= 0;
                }
                if (!read) {
                    if (readFailures++ == 0)
                        AfxMessageBox("Scaling read error", MB_OK);
                } else {
                    // The buffer's rows are packed to readColumns, while the resampler is given
                    // rows of columnCount, so each row is copied to a new stride. Without this,
                    // blocks at the right edge would come out skewed.
                    const size_t stride = static_cast<size_t>(columnCount) * 3;
                    staging.resize(stride * rowCount);
                    for (uint32_t r = 0; r < rowCount; ++r) {
                        // Past the last row read, the index stays at readRows - 1, which repeats
                        // that row.
                        const uint8_t* in = source->data + static_cast<size_t>(std::min(r, readRows - 1)) *
                                                               readColumns * 3;
                        uint8_t* out = staging.data() + r * stride;
                        std::memcpy(out, in, static_cast<size_t>(readColumns) * 3);
                        for (uint32_t c = readColumns; c < columnCount; ++c)
                            std::memcpy(out + c * 3, in + (readColumns - 1) * 3, 3);
                    }
                    SetTmmRegionRect(target.get(), x, y, x + columns, y + rows);
                    // firstColumn and firstRow tell the resampler which source pixel the staging
                    // data begins with, as it works in coordinates of the whole picture.
                    resampler.Resample(target->data, static_cast<uint32_t>(x), static_cast<uint32_t>(columns),
                                       static_cast<uint32_t>(y), static_cast<uint32_t>(rows),
                                       static_cast<size_t>(columns) * 3, staging.data(), firstColumn, firstRow,
                                       stride);
                    if (WriteBlock(target.get()) < 0 && writeFailures++ == 0)
                        AfxMessageBox("Scaling write error", MB_OK);
                }
                ++done;
                // Failed blocks count as well, so the progress reaches 100. The 64-bit count keeps
                // the multiplication from overflowing.
                UpdateProgress(kProgressUpdate, static_cast<int16_t>(done * 100 / blocks));
            }
        }
    }
    // The plane is handed to the cache only now, when both buffers are closed. cacheRect_ stays
    // empty until DisplayImage fills it in; GetScreenResImage takes the plane away instead.
    cachePlane_ = plane;
    cacheSerial_ = serial;
    cacheWidth_ = width;
    cacheHeight_ = height;
    return 1;
}

// ---- Drawing ---------------------------------------------------------------------------

int ITmplImage::DisplayImage(RenderViewBase* view, TemplateShape* item, const ShortRect& placed,
                             const ShortRect& visible)
{
    // placed is relative to the item's rectangle, and visible is relative to the top left corner
    // of placed. Returns 0 when there is nothing to draw or the load fails, and 1 once the cached
    // plane could be opened for drawing.
    Trace("ITmplImage::DisplayImage()");
    if (visible.IsEmpty() || view == nullptr)
        return 0;
    const bool owning = view->GetOwnsDatabase() != 0;
    if (loaded_ == 0) {
        if (owning) {
            readMode_ = kPictureReadReduced;
            // Built afresh for the view's resolution, cutting off fractions where
            // RequestDisplaySize rounds. Without usable sizes the request stays empty and the
            // picture loads in full.
            request_ = ImageSizeRequest();
            const int16_t width = S16(displayRect_.right - displayRect_.left);
            const int16_t height = S16(displayRect_.bottom - displayRect_.top);
            if (displayXResolution_ > 0 && displayYResolution_ > 0 && width > 0 && height > 0) {
                const int16_t w = RequestedSide(view->GetXResolution(), width, displayXResolution_, false);
                const int16_t h = RequestedSide(view->GetYResolution(), height, displayYResolution_, false);
                if (w > 0 && h > 0) {
                    request_.mode = 1;
                    request_.resolution = static_cast<uint16_t>(view->GetXResolution());
                    request_.width = w;
                    request_.height = h;
                }
            }
        } else {
            readMode_ = kPictureReadFull;
        }
        const int16_t depth = PushProgressStage(1);
        const int read = ReadFromJournal();
        // The depth is put back before the result is tested, so a failed load leaves the progress
        // display as it was.
        SetProgressDepth(depth);
        if (read == 0)
            return 0;
    }
    const int16_t placedWidth = S16(placed.right - placed.left);
    const int16_t placedHeight = S16(placed.bottom - placed.top);
    // Only the size is compared, so a picture that was merely moved is drawn from the existing
    // cache, while any change of width or height scales it again.
    if (cachePlane_.tmmImage <= 0 || placedWidth != cacheRect_.right - cacheRect_.left ||
        placedHeight != cacheRect_.bottom - cacheRect_.top) {
        if (ScaleIntoCache(placedWidth, placedHeight) != 0)
            cacheRect_ = placed;
        // Remembers the size and resolution of this drawing, which WritePictureRecord stores and
        // later reduced loads start from.
        displayRect_ = placed;
        displayXResolution_ = displayYResolution_ = view->GetXResolution();
    }
    int result = 0;
    ShortRect part = visible;
    // Clipping to the cache keeps the reads below inside the plane, and a non-empty result keeps
    // rowBytes above 0 for the division.
    if (cachePlane_.tmmImage > 0 && part.IntersectWith(ShortRect(0, 0, cacheWidth_, cacheHeight_)) != 0) {
        ShortRect frame;
        if (item != nullptr)
            item->GetRect(&frame);
        const int partWidth = part.right - part.left;
        const uint32_t rowBytes = static_cast<uint32_t>(partWidth) * 3;
        // The buffer holds at least one full row, so band is at least 1 even for a very wide part.
        // At 200 pixels a row takes 600 bytes, and band is bytes / 600.
        const uint32_t bytes = std::max(kPictureRegionBytes, rowBytes);
        ScopedTmmRegionBuffer in(cachePlane_.tmmImage, bytes, kRegionStoredLayout);
        if (in) {
            in->requestedPlanes = kRgbChannels;
            const int band = std::max<int>(1, static_cast<int>(bytes / rowBytes));
            for (int y = part.top; y < part.bottom; y += band) {
                const int rows = std::min(band, part.bottom - y);
                SetTmmRegionRect(in.get(), part.left, y, part.right, y + rows);
                // A band that cannot be read is left undrawn and the next one is tried.
                if (ReadTmmRegion(in.get()) < 0)
                    continue;
                ImageRows pixels;
                pixels.width = static_cast<uint16_t>(partWidth);
                pixels.height = S16(rows);
                pixels.rowBytes = static_cast<int32_t>(rowBytes);
                pixels.bitsPerPixel = 24;
                pixels.firstRow = in->data;
                view->DrawImageRows(pixels, ShortPoint(S16(frame.left + placed.left + part.left),
                                                       S16(frame.top + placed.top + y)));
            }
            result = 1;
        }
    }
    if (owning) {
        // Print and preview renders hold one picture at a time.
        FreeLoadedPlane();
        FreeCache();
    }
    Trace("ITmplImage::DisplayImage() end");
    return result;
}

// ---- Records ---------------------------------------------------------------------------

int16_t ITmplImage::WritePictureRecord(TemplateDatabase* database)
{
    if (database == nullptr)
        return -1;
    const HFILE file = database->GetFileHandle();
    // The zeroed block leaves the first word 0, the mark by which the reading constructor tells
    // this record from a bare journal. The journal must follow directly behind it, as it is read
    // from there.
    uint8_t block[kPictureRecordBytes] = {};
    PutLe16(block + 2, static_cast<uint16_t>(displayXResolution_));
    PutLe16(block + 4, static_cast<uint16_t>(displayXResolution_));
    PutLe16(block + 6, static_cast<uint16_t>(displayRect_.left));
    PutLe16(block + 8, static_cast<uint16_t>(displayRect_.top));
    PutLe16(block + 10, static_cast<uint16_t>(displayRect_.right));
    PutLe16(block + 12, static_cast<uint16_t>(displayRect_.bottom));
    if (_lwrite(file, reinterpret_cast<const char*>(block), kPictureRecordBytes) != kPictureRecordBytes)
        return -1;
    if (journal_ == nullptr)
        return -1;
    return journal_->WriteJournalFile(file, 0) == 0 ? 0 : -1;
}

// ---- Editing as an image document --------------------------------------------------------

void ITmplImage::OpenForEditing(PictureFrameBase* frame)
{
    if (journal_ == nullptr)
        return;
    // Editing works on a clone, so this picture can still be drawn unchanged until
    // TakeEditedJournal brings the result back.
    JournalDocument* copy = journal_->Clone();
    if (copy == nullptr)
        return;
    if (copy->GetStatus() != 0) {
        delete copy;
        return;
    }
    // The copy and the pending slots are set before NewJournalDocument is called, so they are in
    // place while the document is being made.
    editJournal_ = copy;
    SetPendingPictureEdit(frame);
    SetPendingJournalDocument(copy);
    SetPendingOpenResolution(1, 72);
    if (ImagingAppServices* services = GetAppServices())
        services->NewJournalDocument();
    // A document that did not take the copy leaves it to the pending slot.
    if (GetPendingJournalDocument() == copy)
        editJournal_ = nullptr;
    // The pending frame is cleared whether or not a document took the copy, so that a document
    // opened later is not tied to this frame.
    SetPendingPictureEdit(nullptr);
}

void ITmplImage::TakeEditedJournal(JournalDocument* edited)
{
    // A null argument means the copy handed out by OpenForEditing. That pointer is forgotten in
    // any case, even when there turns out to be nothing to take.
    if (edited == nullptr)
        edited = editJournal_;
    editJournal_ = nullptr;
    // The journal already held must be turned away here, because the code below deletes journal_
    // before it stores edited.
    if (edited == nullptr || edited == journal_)
        return;
    // Plane and cache are freed while image_ still points to the old image; after the journal is
    // deleted that pointer would be stale.
    FreeLoadedPlane();
    FreeCache();
    if (journal_ != nullptr)
        delete journal_;
    else if (image_ != nullptr)
        FreeImage(image_);
    // From here this picture owns the edited journal and deletes it in its destructor.
    journal_ = edited;
    image_ = edited->GetImage();
    if (image_ == nullptr) {
        status_ = -1;
        return;
    }
    // The links back to the editing session are cut, as the image now belongs to this picture.
    image_->pictureEdit = nullptr;
    image_->documentData = nullptr;
    // The text objects are drawn into the pixels again for the new image, and the size, handle and
    // serial are then taken from it.
    RenderTextObjectsIntoImage(image_, kTextPlanes, 0);
    TakeImageFacts();
    loaded_ = image_->planes[0].tmmImage > 0 ? 1 : 0;
}

void ITmplImage::ForgetEditingDocument()
{
    // Only the links are cut and the journal is not deleted. After this a TakeEditedJournal call
    // with null does nothing.
    if (editJournal_ != nullptr && editJournal_->GetImage() != nullptr)
        editJournal_->GetImage()->pictureEdit = nullptr;
    editJournal_ = nullptr;
}
