#include "model/EntryThumbnail.h"

#include <algorithm>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "model/MediaFile.h"

void FittedThumbnailSize(int width, int height, int* fittedWidth, int* fittedHeight)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    const double scale = std::min(double(kEntryThumbnailSide) / width, double(kEntryThumbnailSide) / height);
    *fittedWidth = std::max(1, static_cast<int>(width * scale));
    *fittedHeight = std::max(1, static_cast<int>(height * scale));
}

int FitThumbnailInBox(int width, int rows, RECT* box)
{
    const int boxWidth = std::max<LONG>(box->right - box->left, 1);
    const int boxHeight = std::max<LONG>(box->bottom - box->top, 1);
    int step = 256;
    if (width > boxWidth || rows > boxHeight)
        step = std::max(width * 256 / boxWidth, rows * 256 / boxHeight);
    const int fittedWidth = std::max(1, std::min(width * 256 / step, boxWidth));
    const int fittedHeight = std::max(1, std::min(rows * 256 / step, boxHeight));
    box->left += (boxWidth - fittedWidth) / 2;
    box->top += (boxHeight - fittedHeight) / 2;
    box->right = box->left + fittedWidth;
    box->bottom = box->top + fittedHeight;
    return step;
}

namespace {

// A new registered 24-bit image of the size with its pixels, or null.
ImageDescriptorRecord* NewRgbImage(int width, int height, uint16_t resolution)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return nullptr;
    image->depth = 24;
    image->type = kImageTypeRgb;
    image->width = static_cast<int16_t>(width);
    image->height = static_cast<int16_t>(height);
    image->xResolution = image->yResolution = resolution;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = 24;
    plane.type = kImageTypeRgb;
    plane.width = image->width;
    plane.height = image->height;
    plane.rowBytes = 3 * width;
    plane.xResolution = plane.yResolution = resolution;
    plane.selection = ShortRect(0, 0, plane.width, plane.height);
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0) {
        FreeImageDescriptor(image);
        return nullptr;
    }
    return image;
}

// Averages blocks of fx x fy source pixels into a new image of the source
// size divided by the factors: the exact first step of a large reduction,
// read a band of rows at a time.
ImageDescriptorRecord* BoxReduce(const ImagePlaneDescriptor& source, int fx, int fy, uint16_t resolution)
{
    const int width = source.width / fx;
    const int height = source.height / fy;
    ImageDescriptorRecord* reduced = NewRgbImage(width, height, resolution);
    if (reduced == nullptr)
        return nullptr;
    std::vector<uint8_t> band(static_cast<size_t>(source.width) * 3 * fy);
    std::vector<uint32_t> sums(static_cast<size_t>(width) * 3);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    const uint32_t area = static_cast<uint32_t>(fx * fy);
    for (int y = 0; y < height; ++y) {
        if (TmmSelectImage(source.tmmImage) < 0 ||
            TmmGetPixelRect(band.data(), static_cast<int16_t>(y * fy), 0, static_cast<int16_t>(fy), source.width,
                            0x07) < 0) {
            FreeImage(reduced);
            return nullptr;
        }
        std::fill(sums.begin(), sums.end(), 0u);
        for (int r = 0; r < fy; ++r) {
            const uint8_t* from = band.data() + static_cast<size_t>(r) * source.width * 3;
            uint32_t* to = sums.data();
            for (int x = 0; x < width; ++x, to += 3)
                for (int k = 0; k < fx; ++k, from += 3) {
                    to[0] += from[0];
                    to[1] += from[1];
                    to[2] += from[2];
                }
        }
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>((sums[i] + area / 2) / area);
        if (TmmSelectImage(reduced->planes[0].tmmImage) < 0 ||
            TmmPutPixelRect(row.data(), static_cast<int16_t>(y), 0, 1, static_cast<int16_t>(width), 0x07) < 0) {
            FreeImage(reduced);
            return nullptr;
        }
    }
    return reduced;
}

} // namespace

ImageDescriptorRecord* FitImageInThumbnail(ImageDescriptorRecord* image)
{
    if (image == nullptr)
        return nullptr;
    const ImagePlaneDescriptor& plane = image->planes[0];
    if (plane.depth != 24 || plane.width <= 0 || plane.height <= 0 || plane.tmmImage <= 0)
        return nullptr;
    int width = 0, height = 0;
    FittedThumbnailSize(plane.width, plane.height, &width, &height);
    const uint16_t resolution = plane.xResolution != 0 ? plane.xResolution : 72;
    ImageDescriptorRecord* thumbnail = NewRgbImage(width, height, resolution);
    if (thumbnail == nullptr)
        return nullptr;

    // The region transform takes its scales in 8.8 fixed point, which is
    // exact enough only for factors between one half and one: a larger
    // reduction first averages whole blocks of pixels.
    const int fx = std::max(1, plane.width / width);
    const int fy = std::max(1, plane.height / height);
    ImageDescriptorRecord* reduced = nullptr;
    ImagePlaneDescriptor source = plane;
    if (fx > 1 || fy > 1) {
        reduced = BoxReduce(plane, fx, fy, resolution);
        if (reduced == nullptr) {
            FreeImage(thumbnail);
            return nullptr;
        }
        source = reduced->planes[0];
    }
    // Scales rounded up, so that the thumbnail is covered to its last row
    // and column; what that leaves of the source is less than a pixel.
    const int xScale = std::min(256, (width * 256 + source.width - 1) / source.width);
    const int yScale = std::min(256, (height * 256 + source.height - 1) / source.height);
    const ShortRect from(0, 0, source.width, source.height);
    const ShortRect to(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
    const EighthsPoint centre(static_cast<int16_t>(width * 4), static_cast<int16_t>(height * 4));
    int16_t status = 0;
    if (xScale == 256 && yScale == 256 && source.width == width && source.height == height) {
        std::vector<uint8_t> rows(static_cast<size_t>(width) * 3 * height);
        status = TmmSelectImage(source.tmmImage) >= 0 &&
                         TmmGetPixelRect(rows.data(), 0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width),
                                         0x07) >= 0 &&
                         TmmSelectImage(thumbnail->planes[0].tmmImage) >= 0 &&
                         TmmPutPixelRect(rows.data(), 0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width),
                                         0x07) >= 0
                     ? 0
                     : -1;
    } else {
        status = TransformTmmRegion(source.tmmImage, 135, thumbnail->planes[0].tmmImage, 135, 0, &from, &to, &to,
                                    centre, xScale, yScale, 0, 0);
    }
    if (reduced != nullptr)
        FreeImage(reduced);
    if (status < 0) {
        FreeImage(thumbnail);
        return nullptr;
    }
    return thumbnail;
}

int MakeEntryThumbnail(MediaFile* entry, ImageDescriptorRecord* image)
{
    if (entry == nullptr || image == nullptr)
        return 0;
    const ImagePlaneDescriptor& plane = image->planes[0];
    if (plane.depth != 24 || plane.width <= 0 || plane.height <= 0 || plane.tmmImage <= 0)
        return 0;
    // A picture that fits already is taken as it is.
    ImageDescriptorRecord* fitted = nullptr;
    const bool small = plane.width <= kEntryThumbnailSide && plane.height <= kEntryThumbnailSide;
    if (!small) {
        fitted = FitImageInThumbnail(image);
        if (fitted == nullptr)
            return 0;
    }
    const ImagePlaneDescriptor& source = small ? plane : fitted->planes[0];
    const int rowBytes = source.width * 3;
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * source.height);
    const bool read = TmmSelectImage(source.tmmImage) >= 0 &&
                      TmmGetPixelRect(bits.data(), 0, 0, source.height, source.width, 0x07) >= 0;
    const int16_t width = source.width, height = source.height;
    if (fitted != nullptr)
        FreeImage(fitted);
    if (!read)
        return 0;
    entry->SetThumbnailBits(bits.data(), width, static_cast<int16_t>(rowBytes), height, 24);
    return entry->HasThumbnail();
}
