#include "model/EntryThumbnail.h"

#include <algorithm>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/tmm/Tmm.h"
#include "model/MediaFile.h"

int MakeEntryThumbnail(MediaFile* entry, ImageDescriptorRecord* image)
{
    if (entry == nullptr || image == nullptr)
        return 0;
    const ImagePlaneDescriptor& plane = image->planes[0];
    if (plane.depth != 24 || plane.width <= 0 || plane.height <= 0 || plane.tmmImage <= 0)
        return 0;
    const int longer = std::max(plane.width, plane.height);
    const int width = std::max(1, plane.width * kEntryThumbnailSide / std::max(longer, kEntryThumbnailSide));
    const int height = std::max(1, plane.height * kEntryThumbnailSide / std::max(longer, kEntryThumbnailSide));
    const int rowBytes = width * 3;
    std::vector<uint8_t> source(static_cast<size_t>(plane.width) * 3);
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * height);
    if (TmmSelectImage(plane.tmmImage) < 0)
        return 0;
    // Nearest pixels, one source row at a time.
    for (int y = 0; y < height; ++y) {
        const int row = static_cast<int>(static_cast<int64_t>(y) * plane.height / height);
        if (TmmGetPixelRect(source.data(), row, 0, 1, plane.width, 0x07) < 0)
            return 0;
        uint8_t* to = bits.data() + static_cast<size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const int column = static_cast<int>(static_cast<int64_t>(x) * plane.width / width);
            std::copy_n(source.data() + column * 3, 3, to + x * 3);
        }
    }
    entry->SetThumbnailBits(bits.data(), static_cast<int16_t>(width), static_cast<int16_t>(rowBytes),
                            static_cast<int16_t>(height), 24);
    return entry->HasThumbnail();
}
