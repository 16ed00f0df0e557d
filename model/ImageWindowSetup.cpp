/*
 * Takes an image record from opening or creation, through its use in windows, to the freeing of
 * its pixels. For an opened file the format reader describes the plane and the record is filled
 * from it; for a new image the record comes first and the plane is filled from it. InitWindowZoom
 * and ReleaseWindowImage must be paired, because the use count they share decides when the pixels
 * go. The title counter is shared too: allocation reads it and attaching moves it on.
 */
#include "model/ImageWindowSetup.h"

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageWindows.h"
#include "model/ColorPaletteSync.h"
#include "model/FileFormatCalls.h"
#include "model/SelectionOutline.h"
#include "services/EngineServices.h"
#include "services/Limits.h"
#include "services/Status.h"

namespace {

// The title number of the next new image. The image documents number their
// untitled images with a counter of their own.
uint16_t g_titleCounter = 1;

bool IsSecondPlaneImage(const ImageDescriptorRecord* image) { return image->type == kImageTypeRgbPlane2; }

// The type alone decides the plane, so a record's type must not change between allocating its
// pixels and freeing them through this function.
ImagePlaneDescriptor* PlaneOf(ImageDescriptorRecord* image)
{
    return IsSecondPlaneImage(image) ? &image->planes[1] : &image->planes[0];
}

// A width or height in twips at a resolution; a resolution of 0 counts as
// 72 dots per inch rather than dividing by it.
int32_t Twips(int16_t pixels, uint16_t resolution)
{
    // There are 1440 twips to an inch: 300 pixels are 1440 twips at 300 dots per inch and 6000 at
    // 72.
    return static_cast<int32_t>(static_cast<int64_t>(pixels) * 1440 / (resolution != 0 ? resolution : 72));
}

// The window-changed notice after an attach; nothing listens to it.
void NotifyWindowChanged(ImageWindowRecord*) {}

} // namespace

int16_t OpenImageAndAllocate(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return kStatusOutOfMemory;
    const FileFormatCalls& calls = GetFileFormatCalls();
    if (calls.openImageByType == nullptr)
        return kStatusNotSupported;
    // The reader has to leave size, depth, type and resolution in the plane, because the
    // allocation and the record fields below are taken from there.
    int16_t status = calls.openImageByType(image);
    if (status < 0)
        return status;

    ImagePlaneDescriptor* plane = PlaneOf(image);
    const int16_t handle = AllocateImagePixels(plane, IsSecondPlaneImage(image) ? 1 : 0, image->serial);
    if (handle < 0) {
        // The reader keeps its file state until its close runs; without
        // pixels to read into, that is now.
        if (calls.abandonOpenedImage != nullptr)
            calls.abandonOpenedImage();
        return handle;
    }
    // The image starts unmoved and wholly selected.
    plane->origin = ShortPoint();
    plane->referencePoint = ShortPoint();
    plane->selection = ShortRect(0, 0, plane->width, plane->height);
    image->depth = plane->depth;
    image->xResolution = plane->xResolution;
    image->yResolution = plane->yResolution;
    plane->planeValueX = plane->planeValueY = static_cast<int16_t>(100 * plane->xResolution);
    image->width = plane->width;
    image->height = plane->height;
    image->widthTwips = plane->widthTwips = Twips(plane->width, plane->xResolution);
    image->heightTwips = plane->heightTwips = Twips(plane->height, plane->yResolution);

    image->currentPlane = 1;
    image->modeWord = 0;
    image->untitledNumber = 0;
    image->useCount = 0;
    // A second-plane image keeps its type, or PlaneOf would choose the base plane from now on.
    if (!IsSecondPlaneImage(image))
        image->type = plane->type;
    // A fresh record holds no outline block; one left from an earlier image
    // is freed rather than dropped.
    FreeSelectionOutline(image);
    image->outlineShown = 0;
    image->sourceKept = 0;
    return 0;
}

int16_t ReadOpenedImage(ImageDescriptorRecord* image)
{
    const FileFormatCalls& calls = GetFileFormatCalls();
    if (image == nullptr || calls.readImageBands == nullptr)
        return kStatusNotSupported;
    // Positive results of the reader are reduced to 0, so callers see only success or an error.
    const int16_t status = calls.readImageBands(image);
    return status < 0 ? status : 0;
}

int16_t AllocateNewImagePlanes(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return -1;
    ImagePlaneDescriptor* plane = &image->planes[0];
    if (IsSecondPlaneImage(image)) {
        image->type = kImageTypeRgb;
        plane = &image->planes[1];
    }
    image->currentPlane = 1;
    image->modeWord = 0;
    // The counter is only read here and moves in InitWindowZoom, so an image that is never shown
    // uses up no number.
    image->untitledNumber = static_cast<int16_t>(g_titleCounter);
    FreeSelectionOutline(image);
    image->outlineShown = 0;
    image->sourceKept = 0;
    image->useCount = 0;

    plane->xResolution = image->xResolution;
    plane->yResolution = image->yResolution;
    plane->planeValueX = static_cast<int16_t>(image->xResolution);
    plane->widthTwips = image->widthTwips;
    plane->heightTwips = image->heightTwips;
    plane->width = image->width;
    plane->height = image->height;
    plane->type = image->type;

    // Types not named in the switch keep 32 bits per pixel.
    int16_t depth = 32;
    switch (image->type) {
    case kImageTypeBitmap:
    case kImageTypeBitmapPair:
        depth = 1;
        break;
    case kImageTypeGrey:
    case kImageTypeIndexed:
    case kImageTypeSingle:
        depth = 8;
        break;
    case kImageTypeRgb:
        depth = 24;
        break;
    default:
        break;
    }
    image->depth = plane->depth = depth;
    // Rows are rounded up to whole bytes: 10 pixels at 1 bit take 2 bytes, 100 pixels at 24 bits
    // take 300.
    plane->rowBytes = (static_cast<int32_t>(depth) * image->width + 7) / 8;
    plane->selection = ShortRect(0, 0, image->width, image->height);
    plane->origin = ShortPoint();
    plane->referencePoint = ShortPoint();

    // A side equal to the limit is already too large. The check runs before the allocation, so a
    // refusal leaves no pixels to free, though the record's fields are filled in by then.
    const int32_t limit = depth == 1 ? kMaxBilevelImageSide : kMaxImageSide;
    if (image->width >= limit || image->height >= limit) {
        ReportErrorCode(kStatusImageSideTooLarge, kStatusImageSideTooLarge);
        return -1;
    }
    const int16_t handle = AllocateImagePixels(plane, 0, image->serial);
    // The allocation answers with a handle; callers get 0 in place of any that is not negative.
    return handle < 0 ? handle : 0;
}

void InitWindowZoom(ImageWindowRecord* window)
{
    if (window == nullptr || window->image == nullptr)
        return;
    ImageDescriptorRecord* image = window->image;
    // Each call adds a use, so attaching the same window twice needs two releases.
    ++image->useCount;
    window->zoomCode = 0; // 1:1
    window->zoomNumerator = 1;
    window->zoomDenominator = 1;
    // At 1:1 the zoomed size is the image's own size in pixels.
    window->zoomedWidth = image->width;
    window->zoomedHeight = image->height;
    window->visible.left = 0;
    window->visible.top = 0;
    window->viewValue = 0;
    if (image->untitledNumber != 0)
        ++g_titleCounter;
    SetActiveImageWindow(window);
    SyncColorPalettesWithImage(window);
    if (!IsSecondPlaneImage(image))
        NotifyWindowChanged(window);
}

int ReleaseWindowImage(ImageWindowRecord* window)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    ImageDescriptorRecord* image = window->image;
    // The count stops at 0, so releasing an image that was never attached goes on to free its
    // pixels.
    if (image->useCount > 0)
        --image->useCount;
    if (image->useCount > 0)
        return 0;
    // The kept source has pixels of its own under its own serial, so they are freed with
    // sourceSerial and not with the image's serial. Clearing the flag keeps a later release from
    // freeing them again.
    if (image->sourceKept != 0) {
        FreeImagePixels(&image->sourcePlane, 1, image->sourceSerial);
        image->sourcePlane.tmmImage = 0;
        image->sourceKept = 0;
    }
    const bool second = IsSecondPlaneImage(image);
    ImagePlaneDescriptor* plane = PlaneOf(image);
    FreeImagePixels(plane, second ? 1 : 0, image->serial);
    // The record outlives its pixels and must not go on naming them.
    plane->tmmImage = 0;
    if (window != GetDefaultImageWindow())
        FreeSelectionOutline(image);
    return 1;
}

uint16_t GetImageTitleCounter() { return g_titleCounter; }
void SetImageTitleCounter(uint16_t value) { g_titleCounter = value; }
