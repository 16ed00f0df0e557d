#include "model/EntryThumbnail.h"

#include <algorithm>
#include <cstdint>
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

// How the source pixels of one axis share out among the fewer (or as many)
// pixels of a reduction: in units of 1 / (dest x source), source pixel j
// covers [j x dest, (j + 1) x dest) and target pixel i [i x source,
// (i + 1) x source), so a source pixel meets one target pixel, or two where
// a boundary runs through it. Each target pixel gathers a weight of exactly
// the source length.
struct AxisShare {
    int first = 0;        // target pixel the source pixel starts in
    uint32_t firstWeight = 0; // its share there; the rest goes to first + 1
};

std::vector<AxisShare> ShareAxis(int source, int target)
{
    std::vector<AxisShare> shares(static_cast<size_t>(source));
    for (int j = 0; j < source; ++j) {
        const int64_t from = static_cast<int64_t>(j) * target;
        const int64_t to = from + target;
        const int first = static_cast<int>(from / source);
        const int64_t boundary = static_cast<int64_t>(first + 1) * source;
        shares[j].first = first;
        shares[j].firstWeight = static_cast<uint32_t>(std::min(to, boundary) - from);
    }
    return shares;
}

// Reduces the 24-bit plane into the thumbnail by averaging, for every
// thumbnail pixel, exactly the source area it stands for (partly covered
// source pixels by the part they give). The result is the same read from
// either side, so a picture's last rows and columns count as much as its
// first. Source rows are read a band at a time.
bool AreaReduce(const ImagePlaneDescriptor& source, const ImagePlaneDescriptor& target)
{
    const int sw = source.width, sh = source.height;
    const int tw = target.width, th = target.height;
    if (tw > sw || th > sh || tw <= 0 || th <= 0)
        return false;
    const std::vector<AxisShare> columns = ShareAxis(sw, tw);
    const std::vector<AxisShare> rows = ShareAxis(sh, th);
    constexpr int kBandRows = 16;
    std::vector<uint8_t> band(static_cast<size_t>(sw) * 3 * kBandRows);
    // One source row spread over the target's columns (at most 255 x sw
    // a value), and the two target rows a source row can reach.
    std::vector<uint32_t> spread(static_cast<size_t>(tw) * 3);
    std::vector<uint64_t> current(static_cast<size_t>(tw) * 3, 0);
    std::vector<uint64_t> next(static_cast<size_t>(tw) * 3, 0);
    std::vector<uint8_t> out(static_cast<size_t>(tw) * 3);
    const uint64_t total = static_cast<uint64_t>(sw) * static_cast<uint64_t>(sh);
    int targetRow = 0;
    auto emit = [&]() {
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<uint8_t>((current[i] + total / 2) / total);
        if (TmmSelectImage(target.tmmImage) < 0 ||
            TmmPutPixelRect(out.data(), static_cast<int16_t>(targetRow), 0, 1, static_cast<int16_t>(tw), 0x07) < 0)
            return false;
        current.swap(next);
        std::fill(next.begin(), next.end(), 0u);
        ++targetRow;
        return true;
    };
    for (int y0 = 0; y0 < sh; y0 += kBandRows) {
        const int count = std::min(kBandRows, sh - y0);
        if (TmmSelectImage(source.tmmImage) < 0 ||
            TmmGetPixelRect(band.data(), static_cast<int16_t>(y0), 0, static_cast<int16_t>(count),
                            static_cast<int16_t>(sw), 0x07) < 0)
            return false;
        for (int r = 0; r < count; ++r) {
            const uint8_t* from = band.data() + static_cast<size_t>(r) * sw * 3;
            std::fill(spread.begin(), spread.end(), 0u);
            for (int x = 0; x < sw; ++x, from += 3) {
                const AxisShare& share = columns[x];
                uint32_t* to = spread.data() + static_cast<size_t>(share.first) * 3;
                const uint32_t rest = static_cast<uint32_t>(tw) - share.firstWeight;
                for (int c = 0; c < 3; ++c)
                    to[c] += from[c] * share.firstWeight;
                if (rest != 0)
                    for (int c = 0; c < 3; ++c)
                        to[3 + c] += from[c] * rest;
            }
            const AxisShare& share = rows[y0 + r];
            const uint64_t rest = static_cast<uint64_t>(th) - share.firstWeight;
            for (size_t i = 0; i < spread.size(); ++i) {
                current[i] += static_cast<uint64_t>(spread[i]) * share.firstWeight;
                next[i] += static_cast<uint64_t>(spread[i]) * rest;
            }
            // A target row is whole once the source row that ends in it
            // has given its share.
            const int64_t end = static_cast<int64_t>(y0 + r + 1) * th;
            if (end >= static_cast<int64_t>(targetRow + 1) * sh && !emit())
                return false;
        }
    }
    return targetRow == th;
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

    // A reduction averages the area each thumbnail pixel stands for. A
    // picture smaller than a thumbnail is enlarged by the region transform
    // to fill it (scaled by no more than one it would sit small in the
    // middle of a white thumbnail).
    int16_t status = 0;
    if (width <= plane.width && height <= plane.height) {
        status = AreaReduce(plane, thumbnail->planes[0]) ? 0 : -1;
    } else {
        const int xScale = (width * 256 + plane.width - 1) / plane.width;
        const int yScale = (height * 256 + plane.height - 1) / plane.height;
        const ShortRect from(0, 0, plane.width, plane.height);
        const ShortRect to(0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height));
        const EighthsPoint centre(static_cast<int16_t>(width * 4), static_cast<int16_t>(height * 4));
        status = TransformTmmRegion(plane.tmmImage, 135, thumbnail->planes[0].tmmImage, 135, 0, &from, &to, &to,
                                    centre, xScale, yScale, 0, 0);
    }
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
