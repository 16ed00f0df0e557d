/*
 * Converts an image to 24-bit RGB by filling a complete second base plane and swapping it in only
 * after the pixel transfer has succeeded, so a failure leaves the image as it was. Calls go
 * through a replaceable function pointer; the built-in converter checks the request first. The
 * transfer hands its bands to a callback that finds the target plane in a file-level variable, so
 * conversions must not overlap.
 */
#include "operations/ImageModeConversion.h"

#include "imaging/convert/PixelTransfer.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/RegionBuffer.h"
#include "services/EngineServices.h"
#include "services/Status.h"

namespace {

ImageModeConverter g_converter = DefaultConvertImageMode;

// The plane the bands of the running conversion go to.
int16_t g_targetImage = 0;

int WriteBandToTarget(TmmRegionBuffer* buffer)
{
    // The buffer is lent to the target for this one write and then bound back, also after a failed
    // write, so the transfer gets it back as it handed it over.
    const int16_t source = buffer->image;
    if (RebindTmmRegionBuffer(buffer, g_targetImage) < 0)
        return -1;
    const int16_t written = WriteTmmRegion(buffer);
    RebindTmmRegionBuffer(buffer, source);
    return written < 0 ? written : 1;
}

int16_t Refuse(int16_t status)
{
    ReportErrorCode(status, 0);
    // The code was reported above; answering the already-reported status keeps the caller from
    // reporting it again.
    return kStatusAlreadyReported;
}

int16_t ConvertToRgb(ImageDescriptorRecord* image)
{
    if (image->depth == 24)
        return 0;
    const ImagePlaneDescriptor old = image->planes[0];
    if (old.tmmImage <= 0 || old.width <= 0 || old.height <= 0)
        return Refuse(kStatusCannotActOnImage);

    ImagePlaneDescriptor plane = old;
    plane.depth = 24;
    plane.type = kImageTypeRgb;
    // Rows carry no padding: a plane 100 pixels wide gets rows of 300 bytes.
    plane.rowBytes = 3 * plane.width;
    plane.tmmImage = 0;
    // The new plane is reserved under a serial of its own while the old one
    // still holds the image's reservation; the image takes it afterwards.
    const uint16_t serial = NextImageSerial();
    if (AllocateImagePixels(&plane, 0, serial) <= 0) {
        FreeImagePixels(&plane, 0, serial);
        return kStatusAlreadyReported; // the allocation reported itself
    }
    uint8_t palette[1024] = {};
    // The transfer takes four bytes per colour: entry 2 fills bytes 8 to 10, and byte 11 stays
    // zero.
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            palette[i * 4 + k] = image->palette.entries[i][k];
    const ShortRect whole(0, 0, old.width, old.height);
    g_targetImage = plane.tmmImage;
    const int16_t status =
        TransferPixels(&old, &whole, &plane, 0, 0x07, 0, WriteBandToTarget, nullptr, palette, nullptr);
    g_targetImage = 0;
    if (status < 0) {
        FreeImagePixels(&plane, 0, serial);
        return status == kStatusAlreadyReported ? status : Refuse(status);
    }
    plane.selection = old.selection;
    ImagePlaneDescriptor gone = old;
    // The old plane is released under the old serial, so this has to come before image->serial is
    // overwritten.
    FreeImagePixels(&gone, 0, image->serial);
    image->planes[0] = plane;
    image->serial = serial;
    image->depth = 24;
    image->type = kImageTypeRgb;
    return 0;
}

} // namespace

int16_t DefaultConvertImageMode(ImageWindowRecord*, ImageDescriptorRecord* image, int16_t code)
{
    if (image == nullptr)
        return Refuse(kStatusCannotActOnImage);
    if (code != kConvertToRgb)
        return Refuse(kStatusNotSupported);
    // Only planes[0] is converted, so an image working on its floating plane is turned away.
    if (image->currentPlane > 1)
        return Refuse(kStatusCannotActOnImage);
    return ConvertToRgb(image);
}

int16_t ConvertImageMode(ImageWindowRecord* window, ImageDescriptorRecord* image, int16_t code)
{
    return g_converter(window, image, code);
}

void SetImageModeConverter(ImageModeConverter converter)
{
    g_converter = converter ? converter : DefaultConvertImageMode;
}
