/*
 * Builds, stores, draws and edits one slide of a show. A picture is scaled into a black work
 * image, reduced to a thumbnail, and both are written to a slot of a SlideStore; the work images
 * are then freed, and later drawing reads the stored pixels. A slide made from a MediaFile has no
 * slot and is rendered from its source each time. Slides form a doubly linked list whose ends the
 * owner keeps. Property setters write through to the slot, and edits keep a record that UndoEdit
 * swaps with the current state, so the same call also redoes.
 */
#include "slideshow/SlideItem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "formats/ImageEntry.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageModeConversion.h"
#include "model/MediaFile.h"
#include "model/PrintingCalls.h"
#include "model/TextObjectLayer.h"
#include "platform/win/Clock.h"
#include "platform/win/Memory.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "slideshow/SlideTransition.h"

namespace {

// The 24-bit layout with the selection mask, on both sides of a transform.
constexpr uint8_t kSlideLayout = 135;
constexpr uint8_t kRgbChannels = 0x07;
// Rows read at a time when a slide is copied out of its work image.
constexpr int kReadBufferBytes = 0xC000;

// A registered 24-bit RGB image of the size with its pixels, all black; null
// when any part cannot be had.
ImageDescriptorRecord* NewBlackImage(int16_t width, int16_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return nullptr;
    image->depth = 24;
    image->type = kImageTypeRgb;
    image->width = width;
    image->height = height;
    image->xResolution = image->yResolution = 72;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = 24;
    plane.type = kImageTypeRgb;
    plane.width = width;
    plane.height = height;
    plane.rowBytes = width * 3;
    // Selecting and filling act on the current image, so the pixels are allocated first, then
    // selected, then filled. A failure at any of the three frees the half-made image.
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0 || TmmSelectImage(plane.tmmImage) < 0 ||
        TmmFillPixelRectForDepth(0, 0, 0, height, width, kRgbChannels) != kTmmOk) {
        FreeImage(image);
        return nullptr;
    }
    return image;
}

// Copies the whole image into rows of width x 3 bytes, a band at a time.
bool ReadImageRows(const ImageDescriptorRecord* image, uint8_t* bits)
{
    const ImagePlaneDescriptor& plane = image->planes[0];
    const int rowBytes = plane.width * 3;
    // A slide 640 pixels wide has rows of 1920 bytes, so 49152 / 1920 gives bands of 25 rows, and
    // 480 rows take 20 bands with 5 rows in the last. A row longer than the buffer size would give
    // 0 and an endless loop, hence at least 1.
    const int band = std::max(1, kReadBufferBytes / rowBytes);
    if (TmmSelectImage(plane.tmmImage) < 0)
        return false;
    for (int top = 0; top < plane.height; top += band) {
        const int rows = std::min(band, plane.height - top);
        if (TmmGetPixelRect(bits + static_cast<size_t>(top) * rowBytes, top, 0, rows, plane.width, kRgbChannels) !=
            kTmmOk)
            return false;
    }
    return true;
}

// A 24-bit copy of the picture with its text objects drawn in, which the
// slide may change freely: the caller's picture and its text objects stay as
// they are. Null on failure.
ImageDescriptorRecord* PreparedCopy(ImageDescriptorRecord* picture)
{
    ImageDescriptorRecord* copy = DuplicateImage(picture);
    if (copy == nullptr)
        return nullptr;
    std::vector<uint8_t> layer(kTextObjectBlockBytes);
    // A picture without a text layer to copy is no failure: the copy then simply goes on without
    // one.
    if (CopyTextLayerOut(picture, layer.data()))
        CopyTextLayerIn(copy, layer.data());
    // The text is drawn before the mode is changed. The depth is tested again at the end, so a
    // conversion that reports success but leaves another depth is still refused: the scaling and
    // reading that follow count on 3 bytes a pixel.
    if (RenderTextObjectsIntoImage(copy, kSlideLayout, 0) != 0 ||
        (copy->planes[0].depth != 24 && ConvertImageMode(nullptr, copy, kConvertToRgb) != 0) ||
        copy->planes[0].depth != 24) {
        FreeImage(copy);
        return nullptr;
    }
    return copy;
}

// The factor in 1/256 steps, rounded. Either transform covers its target to
// the last row and column whichever way it rounds: the program's takes the
// factor a step up, the imaging layer's repeats the picture's last pixels.
int FixedScale(double scale)
{
    // Fitting 1000 pixels into 640 gives 0.64 * 256 = 163.84, so 164. A very small factor would
    // round to 0 and leave no picture, hence at least 1.
    return std::max(1, static_cast<int>(std::lround(scale * 256.0)));
}

// Scales the whole plane by `fixed` (256 is 1:1) into the box of `to` at
// (left, top), fitWidth x fitHeight pixels, centre on centre. The factor is
// rounded to a 1/256 step, and the program's transform takes a request a
// step up so that its last pixels are covered, so the scaled picture can be
// a few pixels larger than the box: it is made in an image
// with room around the box, placed there by its centre, and the box is cut
// out of its middle, so that both sides lose the same few pixels. (The
// imaging layer's own transform fills the target rectangle from its corner,
// which here is the box.)
int16_t ScaleIntoBox(const ImagePlaneDescriptor& from, int fixed, ImageDescriptorRecord* to, int left, int top,
                     int fitWidth, int fitHeight)
{
    // One step of the factor changes the scaled size by 1/256 of the picture's size, so the margin
    // grows with the picture. For 1000 x 600 fitted to 640 x 384 the margins are 5 and 4, and the
    // room is 650 x 392.
    const int marginX = from.width / 256 + 2, marginY = from.height / 256 + 2;
    const int roomWidth = fitWidth + 2 * marginX, roomHeight = fitHeight + 2 * marginY;
    // Image sizes and rectangles are 16-bit, so a larger room would not survive the casts below.
    if (roomWidth > 32767 || roomHeight > 32767)
        return -1;
    ImageDescriptorRecord* room = NewBlackImage(static_cast<int16_t>(roomWidth), static_cast<int16_t>(roomHeight));
    if (room == nullptr)
        return -1;
    const ShortRect source(0, 0, from.width, from.height);
    const ShortRect box(static_cast<int16_t>(marginX), static_cast<int16_t>(marginY),
                        static_cast<int16_t>(marginX + fitWidth), static_cast<int16_t>(marginY + fitHeight));
    const ShortRect bounds(0, 0, static_cast<int16_t>(roomWidth), static_cast<int16_t>(roomHeight));
    // The centre is given in eighths of a pixel: half the room's width is 4 * roomWidth eighths,
    // so 650 gives 2600, which is pixel 325. The box has the same margin on both sides, so its
    // centre is the same point.
    int16_t status = TransformTmmRegion(from.tmmImage, kSlideLayout, room->planes[0].tmmImage, kSlideLayout, 0,
                                        &source, &box, &bounds, EighthsPoint(4 * roomWidth, 4 * roomHeight), fixed,
                                        fixed, 0, 0);
    if (status == 0) {
        std::vector<uint8_t> rows(static_cast<size_t>(roomWidth) * roomHeight * 3);
        std::vector<uint8_t> kept(static_cast<size_t>(fitWidth) * fitHeight * 3);
        status = ReadImageRows(room, rows.data()) ? 0 : -1;
        // Row y of the box starts marginY + y rows down and marginX pixels in. With a room 650
        // wide and margins 5 and 4, the first row starts at pixel 4 * 650 + 5 = 2605, byte 7815.
        for (int y = 0; status == 0 && y < fitHeight; ++y)
            std::memcpy(kept.data() + static_cast<size_t>(y) * fitWidth * 3,
                        rows.data() + (static_cast<size_t>(marginY + y) * roomWidth + marginX) * 3,
                        static_cast<size_t>(fitWidth) * 3);
        // Reading the room left it selected, so the target has to be selected before the put. The
        // target is first written here, and a failure before this point leaves it as it was.
        if (status == 0 && (TmmSelectImage(to->planes[0].tmmImage) < 0 ||
                            TmmPutPixelRect(kept.data(), top, left, fitHeight, fitWidth, kRgbChannels) != kTmmOk))
            status = -1;
    }
    FreeImage(room);
    return status;
}

} // namespace

double SlideFitScale(int pictureWidth, int pictureHeight, int slideWidth, int slideHeight)
{
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return 0.0;
    // The smaller ratio lets both sides fit. A picture of 1000 x 600 on a slide of 640 x 480 gives
    // 0.64 and 0.8, so 0.64 is taken; one of 320 x 240 gives 2.0 and is enlarged.
    return std::min(static_cast<double>(slideWidth) / pictureWidth, static_cast<double>(slideHeight) / pictureHeight);
}

// ---- Construction
// -----------------------------------------------------------------

void SlideItem::InitFields()
{
    // Slot 0 is a real slot, so -1 stands for none. Every constructor calls this before anything
    // that can fail, because the destructor frees whatever these pointers and the slot name, also
    // for a slide that turned out invalid.
    fileSlot_ = -1;
    ownerValue_ = 0;
    thumbnailBits_ = nullptr;
    workImage_ = thumbImage_ = nullptr;
    previous_ = next_ = nullptr;
    owner_ = nullptr;
    content_ = nullptr;
    source_ = nullptr;
    editKind_ = 0;
    editRecord_ = nullptr;
    visited_ = 0;
    autoAdvance_ = 0;
    seconds_ = 0;
    property2_ = property3_ = property4_ = 0;
    shown_ = 0;
    status_ = 0;
    transition_ = 1;
    property1_ = 51;
    property5_ = 1;
    caption_[0] = 0;
    width_ = kDefaultSlideWidth;
    height_ = kDefaultSlideHeight;
}

SlideItem::SlideItem()
{
    InitFields();
}

SlideItem::SlideItem(MediaFile* source, int16_t width, int16_t height)
{
    InitFields();
    // The source is only borrowed: the destructor does not free it, so it has to outlive the
    // slide. With no owner the given size stays, since CreateWorkImages replaces it only when
    // there is one.
    source_ = source;
    width_ = width;
    height_ = height;
    valid_ = 1;
}

SlideItem::SlideItem(SlideOwner* owner, SlideStore* store, int16_t slot)
{
    InitFields();
    owner_ = owner;
    // The images are not drawn into here. Making them takes the slide's size from the owner and
    // shows whether there is memory for a slide; they are freed again at the end.
    valid_ = CreateWorkImages();
    if (!valid_)
        return;
    // From here on the slide holds the slot, and its destructor gives it back. If the properties
    // cannot be read, the slide stays valid with the values of InitFields.
    BindToContent(store, slot);
    SlideProperties stored;
    if (store != nullptr && store->ReadProperties(slot, &stored)) {
        seconds_ = stored.seconds;
        autoAdvance_ = stored.autoAdvance;
        transition_ = stored.transition;
        property2_ = stored.property2;
        property1_ = stored.property1;
        std::memcpy(caption_, stored.caption, sizeof caption_);
        // The stored caption may fill its field to the last byte, so the end is set here.
        caption_[sizeof caption_ - 1] = 0;
        property3_ = stored.property3;
        property4_ = stored.property4;
        property5_ = stored.property5;
    }
    FreeWorkPixels();
}

SlideItem::SlideItem(SlideOwner* owner, SlideItem* other)
{
    InitFields();
    owner_ = owner;
    valid_ = CreateWorkImages();
    if (!valid_ || other == nullptr)
        return;
    // The new slide gets a slot of its own in the owner's temporary store. The answer is not
    // looked at, because the last line tests content_ itself.
    EnsureContent();
    seconds_ = other->seconds_;
    autoAdvance_ = other->autoAdvance_;
    transition_ = other->transition_;
    property3_ = other->property3_;
    property4_ = other->property4_;
    property5_ = other->property5_;
    FreeWorkPixels();
    // The pictures are copied from slot to slot without rendering them again. Without a store for
    // the copy, or when the other slide has no stored pictures, as one played from a source has
    // not, the slide is invalid.
    valid_ = content_ != nullptr ? other->CopyPicturesTo(content_, fileSlot_) : 0;
}

SlideItem::SlideItem(SlideOwner* owner, ImageDescriptorRecord* image)
{
    InitFields();
    owner_ = owner;
    valid_ = image != nullptr ? CreateWorkImages() : 0;
    const DWORD start = GetTickCount();
    if (!IsValid())
        return;
    // The text is drawn into a copy, so the caller's image stays unchanged. The copy is freed as
    // soon as it has been scaled, before the buffers for storing are made.
    ImageDescriptorRecord* picture = PreparedCopy(image);
    const int16_t fitted = picture != nullptr ? FitIntoWorkImage(picture) : -1;
    if (picture != nullptr)
        FreeImage(picture);
    if (fitted != 0)
        valid_ = 0;
    // The thumbnail is the slide reduced, nearest pixel.
    if (valid_) {
        const int16_t tw = thumbImage_->planes[0].width, th = thumbImage_->planes[0].height;
        // The width alone sets the factor: 640 pixels reduced to 80 give 0.125 * 256 = 32. The
        // result is centred in the thumbnail, and what reaches past its edges is cut off.
        const int scale = FixedScale(static_cast<double>(tw) / std::max<int>(1, width_));
        SetTransformInterpolation(1);
        if (ScaleIntoBox(workImage_->planes[0], scale, thumbImage_, 0, 0, tw, th) != 0)
            valid_ = 0;
        // The mode outlasts the call, so it is set to 2 again whether or not the scaling worked.
        SetTransformInterpolation(2);
    }
    const DWORD scaled = GetTickCount();
    GetSlideBuildTimes().scale += scaled - start;
    // A cancel is only noted in status_: the slide is still stored and stays valid, and the caller
    // has to look at the status. A failed write below replaces this value.
    status_ = UpdateProgress(kProgressUpdateCancellable, 0) == kStatusAlreadyReported ? kStatusAlreadyReported : 0;
    if (IsValid() && EnsureContent() && content_ != nullptr) {
        SetProgressSuppressed(1);
        const int16_t tw = thumbImage_->planes[0].width, th = thumbImage_->planes[0].height;
        std::vector<uint8_t> thumb(static_cast<size_t>(tw) * th * 3);
        std::vector<uint8_t> slide(static_cast<size_t>(width_) * height_ * 3);
        // Both images are read before anything is written, and the first failure stops the rest.
        // The properties are written last, so they reach the slot only when both of its pictures
        // did.
        int16_t result =
            ReadImageRows(thumbImage_, thumb.data()) && ReadImageRows(workImage_, slide.data()) ? 0 : 13004;
        if (result == 0)
            result = content_->WriteThumbnail(fileSlot_, thumb.data(), tw, th);
        if (result == 0)
            result = content_->WritePicture(fileSlot_, slide.data(), width_, height_);
        SetProgressSuppressed(0);
        if (result != 0) {
            valid_ = 0;
            status_ = result;
        } else {
            content_->WriteProperties(fileSlot_, CurrentProperties());
        }
    }
    GetSlideBuildTimes().write += GetTickCount() - scaled;
    FreeWorkPixels();
}

SlideItem::~SlideItem()
{
    // The slot is given back through content_, so the store has to outlive the slide. The
    // neighbours' links are not changed: a slide leaving a list that lives on needs Unlink first.
    ReleaseImages();
    ReleaseFileSlot();
    FreeEditRecord();
}

// ---- Work images
// ------------------------------------------------------------------

int SlideItem::CreateWorkImages()
{
    if (owner_ != nullptr) {
        width_ = owner_->GetSlideWidth();
        height_ = owner_->GetSlideHeight();
    }
    // Images left from an earlier call are freed first, so the method may be called repeatedly on
    // one slide.
    FreeWorkPixels();
    workImage_ = NewBlackImage(width_, height_);
    // The thumbnail image is made only when the work image was, so the one test below covers both.
    // On failure neither is kept.
    thumbImage_ = workImage_ != nullptr ? NewBlackImage(GetThumbnailWidth(), GetThumbnailHeight()) : nullptr;
    if (thumbImage_ == nullptr) {
        FreeWorkPixels();
        return 0;
    }
    return 1;
}

void SlideItem::FreeWorkPixels()
{
    // Either pointer may be null here, as on a slide that has no images yet. Both are cleared
    // afterwards, so calling this again frees nothing twice.
    FreeImage(workImage_);
    FreeImage(thumbImage_);
    workImage_ = thumbImage_ = nullptr;
}

int16_t SlideItem::GetThumbnailWidth() const
{
    return owner_ != nullptr ? owner_->GetThumbnailWidth() : kOwnerlessThumbnailWidth;
}

int16_t SlideItem::GetThumbnailHeight() const
{
    return owner_ != nullptr ? owner_->GetThumbnailHeight() : kOwnerlessThumbnailHeight;
}

// The fitted size is known before any pixel moves: the picture goes into a
// box of that size in the middle of the black slide, whatever the transform
// does at the edges of its target.
int16_t SlideItem::FitIntoWorkImage(ImageDescriptorRecord* picture)
{
    const ImagePlaneDescriptor& plane = picture->planes[0];
    const double scale = SlideFitScale(plane.width, plane.height, width_, height_);
    if (scale <= 0.0 || workImage_ == nullptr)
        return -1;
    // A picture of 1000 x 600 on 640 x 480 becomes 640 x 384 at left 0, top 48. A strip of 5000 x
    // 2 would be 0.256 rows high and round to 0, so each side is kept at 1 pixel or more; the
    // upper bound keeps rounding from passing the slide's edge.
    const int fitWidth = std::clamp(static_cast<int>(std::lround(plane.width * scale)), 1, static_cast<int>(width_));
    const int fitHeight = std::clamp(static_cast<int>(std::lround(plane.height * scale)), 1, static_cast<int>(height_));
    const int left = (width_ - fitWidth) / 2, top = (height_ - fitHeight) / 2;
    return ScaleIntoBox(plane, FixedScale(scale), workImage_, left, top, fitWidth, fitHeight);
}

void SlideItem::ReleaseImages()
{
    FreeWorkPixels();
    ReleaseThumbnail();
}

void SlideItem::ReleaseThumbnail()
{
    if (thumbnailBits_ != nullptr)
        GlobalFree(thumbnailBits_);
    thumbnailBits_ = nullptr;
}

// ---- Rendering
// ---------------------------------------------------------------------

int SlideItem::RenderFromSource(MediaFile* entry, uint8_t* bits)
{
    if (entry == nullptr || bits == nullptr)
        return 0;
    // The player renders while the show covers the screen and holds the
    // mouse, and reports a picture it cannot show once the show is over: the
    // picture is read without a box of its own. A picture the entry knows to
    // be deeper than 24 bits (a CMYK file) is not read at all, since reading
    // it would say so in a box.
    if (ImageEntry* image = entry->AsImageEntry(); image != nullptr && image->GetBitsPerPixel() > 24)
        return 0;
    ImageDescriptorRecord* picture = AllocateImageDescriptor();
    if (picture == nullptr)
        return 0;
    // Progress stays suppressed until it is set back by hand, so every way out below this line
    // must do so. The message box guard ends with its scope.
    SetProgressSuppressed(1);
    const ScopedNoMessageBoxes quiet;
    // An open that reports success but leaves no pixels counts as failed too.
    int ok = entry->OpenIntoImage(picture, nullptr, kResolutionNormal, nullptr) == 0 && picture->planes[0].tmmImage > 0;
    if (!ok) {
        FreeImage(picture);
        SetProgressSuppressed(0);
        return 0;
    }
    // Each step runs only if the ones before it worked, and the clean-up at the end is common to
    // all of them. The picture was read for this call alone, so text and conversion may change it
    // directly, without a copy.
    ok = CreateWorkImages();
    if (ok && picture->planes[0].depth != 24)
        ok = ConvertImageMode(nullptr, picture, kConvertToRgb) == 0 && picture->planes[0].depth == 24;
    if (ok)
        ok = RenderTextObjectsIntoImage(picture, kSlideLayout, 1) == 0;
    if (ok)
        ok = FitIntoWorkImage(picture) == 0;
    if (ok)
        ok = ReadImageRows(workImage_, bits);
    FreeImage(picture);
    FreeWorkPixels();
    SetProgressSuppressed(0);
    return ok ? 1 : 0;
}

int SlideItem::RenderInto(uint8_t* bits)
{
    // A source goes before stored pixels. The buffer must hold width x height x 3 bytes in both
    // cases. The answer is 0 for a slide with neither a source nor a slot.
    if (source_ != nullptr)
        return RenderFromSource(source_, bits);
    if (content_ == nullptr || bits == nullptr || fileSlot_ < 0)
        return 0;
    return content_->ReadPicture(fileSlot_, bits, width_, height_);
}

void SlideItem::DrawBands(ImageWindowRecord* display, POINT origin, const uint8_t* bits, SlideTransition* transition)
{
    DrawBands(display, origin, bits, transition, 0, nullptr);
}

void SlideItem::DrawBands(ImageWindowRecord* display, POINT origin, const uint8_t* bits, SlideTransition* transition,
                          int bandsPerFrame, void (*frame)())
{
    if (display == nullptr || bits == nullptr || width_ <= 0 || height_ <= 0)
        return;
    display->clientRect = ShortRect(0, 0, 6000, 6000);
    display->image = nullptr;
    const int rowBytes = width_ * 3;
    // The display is opened for the whole slide, while draw() below sends it one rectangle at a
    // time. If it cannot be opened, nothing is drawn and no frame is reported.
    DisplayRows whole;
    whole.width = static_cast<uint16_t>(width_);
    whole.rows = static_cast<uint16_t>(height_);
    whole.rowBytes = rowBytes;
    whole.depth = 24;
    whole.pixels = const_cast<uint8_t*>(bits);
    if (BeginImageDisplay(display, &whole, 0) != 0)
        return;
    ShortRect band(0, 0, width_, std::min(kPlainBandRows, height_));
    // The transition gets the whole slide in `band` and puts its first rectangle there; Next()
    // then replaces it with the following one. Without a transition the slide goes down in plain
    // bands of full width.
    if (transition != nullptr) {
        band = ShortRect(0, 0, width_, height_);
        transition->Begin(&band);
    }
    std::vector<uint8_t> scratch;
    // Copies one rectangle of the slide to the screen; false when no memory
    // was found for it.
    auto draw = [&](const ShortRect& clipped) {
        const int w = clipped.right - clipped.left, h = clipped.bottom - clipped.top;
        // A rectangle that clipping left empty counts as drawn, so the loop goes on to the next
        // one.
        if (w <= 0 || h <= 0)
            return true;
        const size_t need = static_cast<size_t>(w) * 3 * h;
        // The buffer only grows and serves all rectangles of the call. When memory runs out the
        // exception is caught here, so the display is still closed below.
        if (scratch.size() < need) {
            try {
                scratch.resize(need);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        // In the slide the rectangle's rows lie a whole slide row apart; here they are packed
        // without gaps. On a slide 640 wide, a rectangle at left 16, top 8 starts at byte 8 * 1920
        // + 48 = 15408.
        for (int y = 0; y < h; ++y)
            std::memcpy(scratch.data() + static_cast<size_t>(y) * w * 3,
                        bits + static_cast<size_t>(clipped.top + y) * rowBytes + clipped.left * 3,
                        static_cast<size_t>(w) * 3);
        DisplayRows rows;
        rows.width = static_cast<uint16_t>(w);
        rows.rows = static_cast<uint16_t>(h);
        rows.rowBytes = w * 3;
        rows.depth = 24;
        rows.pixels = scratch.data();
        DisplayImageRows(display, &rows, origin.x + clipped.left, origin.y + clipped.top);
        return true;
    };
    int inFrame = 0;
    // How far right and down the bands reached: a dissolve or checkerboard
    // hands out whole cells only.
    int16_t reachedRight = 0, reachedBottom = 0;
    bool ended = false;
    for (;;) {
        // A transition's rectangle may reach past the slide's edges. Without this cut, draw()
        // would read outside the pixels.
        const ShortRect clipped(std::max<int16_t>(band.left, 0), std::max<int16_t>(band.top, 0),
                                std::min(band.right, width_), std::min(band.bottom, height_));
        if (!draw(clipped))
            break;
        if (clipped.right > clipped.left && clipped.bottom > clipped.top) {
            reachedRight = std::max(reachedRight, clipped.right);
            reachedBottom = std::max(reachedBottom, clipped.bottom);
        }
        // With 4 bands a frame and 10 bands, this calls frame after the 4th and the 8th; the 2
        // left over get their call after the loop, so the last bands are not missed.
        if (frame != nullptr && bandsPerFrame > 0 && ++inFrame >= bandsPerFrame) {
            inFrame = 0;
            frame();
        }
        if (transition != nullptr) {
            if (!transition->Next(&band)) {
                ended = true;
                break;
            }
        } else {
            if (band.bottom >= height_)
                break;
            // The next band starts at the row where this one ended, and the last is cut at the
            // slide's height. That cut is also what makes the test above end the loop.
            band.top = static_cast<int16_t>(band.top + kPlainBandRows);
            band.bottom = std::min<int16_t>(static_cast<int16_t>(band.bottom + kPlainBandRows), height_);
        }
    }
    // A slide whose size is not a multiple of the transition's cell still
    // ends whole on the screen: the strips at its right and bottom edges
    // that no band reached are drawn last, or the previous slide would stay
    // there beside it.
    if (ended) {
        // If the rectangles reached to 640 x 480 on a slide of 650 x 490, the first strip is 10 x
        // 490 and the second 640 x 10, so the corner is drawn once. When everything was reached,
        // both strips are empty. A drawing broken off for want of memory does not come here.
        draw(ShortRect(reachedRight, 0, width_, height_));
        draw(ShortRect(0, reachedBottom, reachedRight, height_));
    }
    EndImageDisplay(display);
    if (frame != nullptr && inFrame > 0)
        frame();
    if (owner_ != nullptr)
        owner_->SetDrawnTick(GetTickCount());
}

const uint8_t* SlideItem::LockThumbnailBits()
{
    const int16_t tw = GetThumbnailWidth(), th = GetThumbnailHeight();
    // The thumbnail is read from the slot on the first call and kept until ReleaseThumbnail. After
    // a failed read the block is freed, so the next call tries again and does not hand out unread
    // pixels.
    if (thumbnailBits_ == nullptr) {
        if (content_ == nullptr || fileSlot_ < 0)
            return nullptr;
        thumbnailBits_ = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(tw) * th * 3);
        if (thumbnailBits_ == nullptr)
            return nullptr;
        auto* bits = static_cast<uint8_t*>(GlobalLock(thumbnailBits_));
        const int read = bits != nullptr && content_->ReadThumbnail(fileSlot_, bits, tw, th);
        GlobalUnlock(thumbnailBits_);
        if (!read) {
            ReleaseThumbnail();
            return nullptr;
        }
    }
    const auto* bits = static_cast<const uint8_t*>(GlobalLock(thumbnailBits_));
    GlobalUnlock(thumbnailBits_);
    return bits;
}

void SlideItem::DrawThumbnail(ImageWindowRecord* display, POINT point)
{
    const uint8_t* bits = LockThumbnailBits();
    if (display == nullptr || bits == nullptr)
        return;
    // The display works on a copy of the record, so the caller's client rectangle stays as it was.
    // DrawBands, in contrast, changes the record it is given.
    ImageWindowRecord record = *display;
    record.clientRect = ShortRect(0, 0, 6000, 6000);
    DisplayRows rows;
    rows.width = static_cast<uint16_t>(GetThumbnailWidth());
    rows.rows = static_cast<uint16_t>(GetThumbnailHeight());
    rows.rowBytes = rows.width * 3;
    rows.depth = 24;
    rows.pixels = const_cast<uint8_t*>(bits);
    if (BeginImageDisplay(&record, &rows, 0) == 0) {
        DisplayImageRows(&record, &rows, point.x, point.y);
        EndImageDisplay(&record);
    }
}

// The same pixels on the page of the print job, one pixel a point.
void SlideItem::PrintThumbnailAt(POINT point)
{
    const uint8_t* bits = LockThumbnailBits();
    if (bits == nullptr)
        return;
    PrintThumbnailRecord thumbnail;
    thumbnail.width = static_cast<uint16_t>(GetThumbnailWidth());
    thumbnail.height = static_cast<uint16_t>(GetThumbnailHeight());
    thumbnail.depth = 24;
    thumbnail.rowBytes = thumbnail.width * 3;
    thumbnail.pixels = bits;
    const RECT points{point.x, point.y, point.x + thumbnail.width, point.y + thumbnail.height};
    PrintThumbnail(&thumbnail, &points);
}

namespace {

void DrawLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    // The old pen is put back first, because GDI does not delete an object while it is selected
    // into a device context.
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Light on the top and left, dark on the right and bottom (raised), or the
// other way round (sunken); the right and bottom lines lie one pixel inside.
void DrawEdgeFrame(ImageWindowRecord* display, const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    if (display == nullptr)
        return;
    HDC dc = display->dc;
    // A record that carries a device context has it used and left alone; one fetched here must be
    // released here.
    const bool own = dc == nullptr;
    if (own)
        dc = GetDC(display->window);
    if (dc == nullptr)
        return;
    DrawLine(dc, r.left, r.top, r.right, r.top, topLeft);
    DrawLine(dc, r.left, r.top, r.left, r.bottom, topLeft);
    DrawLine(dc, r.right - 1, r.top, r.right - 1, r.bottom, bottomRight);
    DrawLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1, bottomRight);
    if (own)
        ReleaseDC(display->window, dc);
}

} // namespace

void SlideItem::DrawFrame(ImageWindowRecord* display, const RECT& rect)
{
    DrawEdgeFrame(display, rect, RGB(255, 255, 255), RGB(128, 128, 128));
}

void SlideItem::DrawCell(int x, ImageWindowRecord* display, const RECT& rect)
{
    // The order matters: each step draws over the one before, so the badge ends on top. Without a
    // display the frame draws nothing and the thumbnail goes to the printer.
    DrawFrame(display, rect);
    DrawCellThumbnail(display, rect);
    DrawCellHook(x, display, rect);
    DrawBadge(rect);
}

void SlideItem::DrawBadge(const RECT& rect)
{
    // A square of 16 x 16 pixels, 2 pixels in from the cell's right and bottom edges.
    DrawBadgeHook(RECT{rect.right - 18, rect.bottom - 18, rect.right - 2, rect.bottom - 2});
}

void SlideItem::DrawCellThumbnail(ImageWindowRecord* display, const RECT& rect)
{
    const int tw = GetThumbnailWidth(), th = GetThumbnailHeight();
    // A thumbnail 80 wide in a cell 100 wide starts 10 pixels in. One larger than the cell would
    // give a negative offset and starts at the cell's edge instead.
    const POINT at{rect.left + std::max<LONG>(0, (rect.right - tw - rect.left) / 2),
                   rect.top + std::max<LONG>(0, (rect.bottom - th - rect.top) / 2)};
    if (display == nullptr) {
        PrintThumbnailAt(at);
        return;
    }
    DrawThumbnail(display, at);
    // One pixel outside the thumbnail all round, with the two colours the other way round than in
    // DrawFrame, so that the picture looks sunken into the raised cell.
    DrawEdgeFrame(display, RECT{at.x - 1, at.y - 1, at.x + tw + 1, at.y + th + 1}, RGB(128, 128, 128),
                  RGB(255, 255, 255));
}

// ---- List
// ----------------------------------------------------------------------------

void SlideItem::InsertBefore(SlideItem* slide)
{
    if (slide == nullptr || slide == this)
        return;
    // The slide's old neighbours are not told, so a slide already in a list must be unlinked
    // first. The owner's first and last slide are not updated here either; the caller does that,
    // as UndoEdit shows.
    previous_ = slide->previous_;
    next_ = slide;
    if (previous_ != nullptr)
        previous_->next_ = this;
    slide->previous_ = this;
}

void SlideItem::InsertAfter(SlideItem* slide)
{
    if (slide == nullptr || slide == this)
        return;
    // The old follower is picked up before slide->next_ is overwritten, or the rest of the list
    // would be lost.
    next_ = slide->next_;
    previous_ = slide;
    if (next_ != nullptr)
        next_->previous_ = this;
    slide->next_ = this;
}

void SlideItem::Unlink()
{
    if (previous_ != nullptr)
        previous_->next_ = next_;
    if (next_ != nullptr)
        next_->previous_ = previous_;
    // Cleared so that the slide can be inserted anew. Code that still needs the neighbours has to
    // read them before the call.
    previous_ = next_ = nullptr;
}

SlideItem* SlideItem::NextShown() const
{
    SlideItem* slide = next_;
    // A hidden slide stays linked so that an undo can bring it back in its place; walks over the
    // visible show have to step over it.
    while (slide != nullptr && slide->editKind_ == kSlideEditHidden)
        slide = slide->next_;
    return slide;
}

SlideItem* SlideItem::PreviousShown() const
{
    SlideItem* slide = previous_;
    while (slide != nullptr && slide->editKind_ == kSlideEditHidden)
        slide = slide->previous_;
    return slide;
}

int SlideItem::GetPosition()
{
    return owner_ != nullptr ? owner_->GetSlidePosition(this) : 0;
}

// ---- Edits
// -------------------------------------------------------------------------------

void SlideItem::FreeEditRecord()
{
    delete editRecord_;
    editRecord_ = nullptr;
}

int SlideItem::SaveEditRecord(int32_t kind, const SlideEditState& record)
{
    FreeEditRecord();
    // The kind is set even when there is no memory for the record. UndoEdit therefore tests the
    // record before using it, and the answer 0 tells the caller.
    editRecord_ = new (std::nothrow) SlideEditState(record);
    editKind_ = kind;
    return editRecord_ != nullptr ? 1 : 0;
}

int SlideItem::SaveEdit(int32_t kind, int32_t value)
{
    SlideEditState record;
    // The value travels in the record's transition field. For a moved slide it is a position
    // counted from 1, which UndoEdit reads from the same field.
    record.transition = value;
    return SaveEditRecord(kind, record);
}

int SlideItem::DiscardEdit()
{
    const int32_t kind = editKind_;
    if (kind == kSlideEditTiming || kind == kSlideEditMoved)
        FreeEditRecord();
    editKind_ = kSlideEditNone;
    // The answer 1 marks a slide that was hidden when its edit was given up: with the kind
    // cleared, UndoEdit can no longer turn it back.
    return kind == kSlideEditHidden ? 1 : 0;
}

int SlideItem::UndoEdit(int first)
{
    // The answer is 1 when the list as shown has changed, by a slide coming, going or moving, and
    // 0 when only properties did.
    int answer = 0;
    switch (editKind_) {
    case kSlideEditTiming:
        if (editRecord_ != nullptr) {
            // Values are exchanged, not just restored, so the record then holds what was undone
            // and the next call puts it back.
            std::swap(transition_, editRecord_->transition);
            std::swap(seconds_, editRecord_->seconds);
            int32_t advance = autoAdvance_;
            autoAdvance_ = static_cast<int16_t>(editRecord_->autoAdvance);
            editRecord_->autoAdvance = advance;
            // The loop setting belongs to the whole show. It is exchanged for one slide of the
            // edit only; doing it for each would flip it back and forth.
            if (first && owner_ != nullptr) {
                const int32_t loop = owner_->GetLoop();
                owner_->SetLoop(editRecord_->loop);
                editRecord_->loop = loop;
            }
            StoreProperties();
        }
        break;
    // Undoing an added slide hides it and redoing shows it again, so the two kinds turn into each
    // other. The slide stays in the list, and only the owner's count changes.
    case kSlideEditAdded:
        if (owner_ != nullptr)
            owner_->ChangeSlideCount(-1);
        editKind_ = kSlideEditHidden;
        answer = 1;
        break;
    case kSlideEditHidden:
        if (owner_ != nullptr)
            owner_->ChangeSlideCount(1);
        editKind_ = kSlideEditAdded;
        answer = 1;
        break;
    case kSlideEditMoved: {
        if (editRecord_ == nullptr || owner_ == nullptr)
            break;
        // The present position is counted before the links are cut, because it becomes the
        // record's target for the next call.
        int before = 0;
        for (SlideItem* s = previous_; s != nullptr; s = s->previous_)
            ++before;
        SlideItem* first_ = owner_->GetFirstSlide();
        SlideItem* last = owner_->GetLastSlide();
        // If this slide is at an end, the end moves to its neighbour. This must come before
        // Unlink, which clears both links.
        if (first_ == this)
            first_ = next_;
        if (last == this)
            last = previous_;
        Unlink();
        // With A B C D, D selected and a stored position of 2, the walk over A B C stops at B, and
        // D goes before it: A D B C. The record then holds 4. The next call walks past C, finds
        // nothing and puts D after the last slide: A B C D.
        SlideItem* at = first_;
        for (int position = 1; at != nullptr && position < editRecord_->transition; ++position)
            at = at->next_;
        if (at != nullptr) {
            InsertBefore(at);
            if (at == first_)
                first_ = this;
        } else if (last != nullptr) {
            InsertAfter(last);
            last = this;
        } else {
            first_ = last = this;
        }
        if (first_ == nullptr)
            first_ = this;
        if (last == nullptr)
            last = this;
        editRecord_->transition = before + 1;
        owner_->SetFirstSlide(first_);
        owner_->SetLastSlide(last);
        answer = 1;
        break;
    }
    default: break;
    }
    // Set for every kind, also when there was nothing to undo.
    visited_ = 1;
    return answer;
}

// ---- Properties
// --------------------------------------------------------------------------

SlideProperties SlideItem::CurrentProperties() const
{
    SlideProperties p;
    p.seconds = seconds_;
    p.autoAdvance = autoAdvance_;
    p.transition = transition_;
    p.property1 = property1_;
    p.property2 = property2_;
    std::memcpy(p.caption, caption_, sizeof p.caption);
    p.property3 = property3_;
    p.property4 = property4_;
    p.property5 = property5_;
    return p;
}

void SlideItem::StoreProperties()
{
    // Without a slot only the owner is told of the change, and without an owner as well the call
    // does nothing. That is why the setters also work on a slide played from a source.
    if (content_ != nullptr && fileSlot_ >= 0)
        content_->WriteProperties(fileSlot_, CurrentProperties());
    NotifyChanged(1);
}

void SlideItem::NotifyChanged(int32_t flag)
{
    if (owner_ != nullptr)
        owner_->SetModified(flag);
}

void SlideItem::SetAutoAdvance(int16_t flag)
{
    // Like the other setters, this writes the whole property record to the slot and marks the show
    // modified, even when the value is the same as before.
    autoAdvance_ = flag;
    StoreProperties();
}

void SlideItem::SetTransition(int32_t id)
{
    transition_ = id;
    StoreProperties();
}

void SlideItem::SetSeconds(int16_t seconds)
{
    seconds_ = seconds;
    StoreProperties();
}

void SlideItem::SetProperty1(int32_t value)
{
    property1_ = value;
    StoreProperties();
}

void SlideItem::SetProperty2(int32_t value)
{
    property2_ = value;
    StoreProperties();
}

void SlideItem::SetProperty3(int32_t value)
{
    property3_ = value;
    StoreProperties();
}

void SlideItem::SetProperty4(int32_t value)
{
    property4_ = value;
    StoreProperties();
}

void SlideItem::SetProperty5(int32_t value)
{
    property5_ = value;
    StoreProperties();
}

void SlideItem::SetCaption(const char* text)
{
    // The whole field is cleared first, since all its bytes go into the stored record and the rest
    // of a longer old caption would go along. The last byte stays 0, so a long text is cut and
    // still ends; null gives an empty caption.
    std::memset(caption_, 0, sizeof caption_);
    if (text != nullptr)
        std::strncpy(caption_, text, sizeof caption_ - 1);
    StoreProperties();
}

// ---- Store
// ---------------------------------------------------------------------------------

void SlideItem::BindToContent(SlideStore* store, int16_t slot)
{
    // Only the binding changes: a slot held before is not given back here, so a caller that
    // replaces one has to keep and free it itself.
    content_ = store;
    fileSlot_ = slot;
}

void SlideItem::ReleaseFileSlot()
{
    if (content_ != nullptr && fileSlot_ >= 0)
        content_->FreeSlot(fileSlot_);
    // Marks the slot as given back, so a second call does not free it again. The store itself
    // stays bound.
    fileSlot_ = -1;
}

int SlideItem::EnsureContent()
{
    // A slide that already has a store keeps its slot; otherwise one is taken from the owner's
    // temporary store. The answer is 0 without an owner, without a store or when no slot is free,
    // and the slide then stays unbound.
    if (content_ != nullptr)
        return 1;
    SlideStore* store = owner_ != nullptr ? owner_->GetTemporaryStore() : nullptr;
    if (store == nullptr)
        return 0;
    const int16_t slot = store->AllocateSlot();
    if (slot < 0)
        return 0;
    BindToContent(store, slot);
    return 1;
}

int SlideItem::CopyPicturesTo(SlideStore* store, int16_t slot)
{
    if (content_ == nullptr || store == nullptr || fileSlot_ < 0 || slot < 0)
        return 0;
    return content_->CopyStoredPictures(fileSlot_, store, slot);
}

int SlideItem::CopyToContentAt(SlideStore* store, int16_t slot)
{
    // The slide is bound to the new slot only after its pictures have arrived there, so a failed
    // copy leaves it on the old one.
    if (!CopyPicturesTo(store, slot))
        return 0;
    store->WriteProperties(slot, CurrentProperties());
    BindToContent(store, slot);
    return 1;
}

int SlideItem::CopyIntoSlot(SlideStore* store, int16_t slot)
{
    if (!CopyPicturesTo(store, slot))
        return 0;
    // The slide itself stays bound to its own slot; the other slot only receives a copy. In
    // CopyToContentAt the slide goes along.
    return store->WriteProperties(slot, CurrentProperties());
}

int SlideItem::CopyToContent(SlideStore* store)
{
    if (store == nullptr)
        return 0;
    const int16_t slot = store->AllocateSlot();
    if (slot < 0)
        return 0;
    // Noted before the copy, which overwrites both. The old slot is freed only after the copy
    // worked; if it fails, the new slot goes back and the slide still has its pictures.
    SlideStore* oldStore = content_;
    const int16_t oldSlot = fileSlot_;
    if (!CopyToContentAt(store, slot)) {
        store->FreeSlot(slot);
        return 0;
    }
    if (oldStore != nullptr && oldSlot >= 0)
        oldStore->FreeSlot(oldSlot);
    return 1;
}

void SlideItem::MoveToContent(SlideStore* store)
{
    // A slide already in this store stays where it is; going on would only copy it to another slot
    // there.
    if (store == content_)
        return;
    CopyToContent(store);
}

void SlideItem::CopyFrom(SlideOwner* owner, SlideItem* other)
{
    if (other == nullptr)
        return;
    owner_ = owner;
    content_ = other->content_;
    fileSlot_ = other->fileSlot_;
    previous_ = other->previous_;
    next_ = other->next_;
    seconds_ = other->seconds_;
    autoAdvance_ = other->autoAdvance_;
    transition_ = other->transition_;
    property1_ = other->property1_;
    property2_ = other->property2_;
    std::memcpy(caption_, other->GetCaption(), sizeof caption_);
    property3_ = other->property3_;
    property4_ = other->property4_;
    property5_ = other->property5_;
    width_ = other->width_;
    height_ = other->height_;
    FreeWorkPixels();
}
