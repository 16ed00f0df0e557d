// TIFF files through the TIFF reader on a memory file: the information
// reader, the page count, the thumbnail, and the main image and every page
// read through the codec frame into tiled memory. Images larger than 64 Ki
// pixels are only opened, not read, so that one input stays quick
// (the rows of a larger image take the same decoding paths).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/TiffReader.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileTypeCodes.h"
#include "model/ImageWindowSetup.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"

namespace {

constexpr size_t kMaxInputBytes = 1 << 20;
constexpr int64_t kMaxPixelsRead = 1 << 16;
constexpr int kMaxPagesRead = 8;

// Opens the file into a new image and reads it when it is small enough.
void ReadAndFree(int file)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return;
    image->fileType = kFileTypeTiff;
    image->codecHandle = file;
    lseek(file, 0, SEEK_SET);
    if (OpenImageByType(image) >= 0) {
        const ImagePlaneDescriptor& plane = image->planes[0];
        if (static_cast<int64_t>(plane.width) * plane.height <= kMaxPixelsRead) {
            AbandonOpenedImage();
            if (OpenImageAndAllocate(image) >= 0)
                ReadOpenedImage(image);
        } else {
            AbandonOpenedImage();
        }
    }
    if (image->planes[0].tmmImage > 0)
        FreeImagePixels(&image->planes[0], 0, image->serial);
    FreeImageDescriptor(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("tiff");
    if (!engine.started || size > kMaxInputBytes)
        return 0;
    const int file = memfd_create("tiff", 0);
    if (file < 0)
        return 0;
    if (write(file, data, size) != static_cast<ssize_t>(size)) {
        close(file);
        return 0;
    }
    ImagePlaneDescriptor info;
    ReadTiffImageInfo(file, &info);
    HGLOBAL thumbnail = nullptr;
    if (ReadTiffThumbnail(file, &info, &thumbnail) && thumbnail != nullptr)
        GlobalFree(thumbnail);
    const int16_t pages = CountTiffPages(file);
    ReadAndFree(file);
    for (int16_t page = 1; page <= pages && page <= kMaxPagesRead; ++page) {
        SetTiffPage(1, page);
        ReadAndFree(file);
    }
    SetTiffPage(0, 0);
    close(file);
    return 0;
}
