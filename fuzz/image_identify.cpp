// Arbitrary bytes identified as a media file by every information reader
// there is: an image entry under names whose extensions lead to different
// readers first (the fallback order tries the rest), and a photo-page entry
// with its template thumbnail. The first input byte chooses the name;
// whatever is identified is opened into an image (up to 64 Ki pixels)
// and freed again.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/ImageEntry.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImagePlanes.h"
#include "platform/win/Memory.h"

namespace {

constexpr const char* kNames[] = {"input.bmp", "input.gif", "input.jpeg", "input.tif", "input", "input.pcx",
                                  "input.psd", "input.pcd", "input.sst"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("identify");
    if (!engine.started || size < 1)
        return 0;
    const std::string path = engine.folder + "/" + kNames[data[0] % (sizeof kNames / sizeof kNames[0])];
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    const bool written = size == 1 || std::fwrite(data + 1, 1, size - 1, file) == size - 1;
    std::fclose(file);
    if (!written)
        return 0;

    ImageEntry entry(path.c_str());
    // Large images are identified but not read (vl::fuzz::kMaxPixelsRead).
    if (entry.IdentifyFile() && entry.GetFileType() != kFileTypeUnknown &&
        int64_t{entry.GetWidth()} * entry.GetHeight() <= vl::fuzz::kMaxPixelsRead) {
        if (ImageDescriptorRecord* image = AllocateImageDescriptor()) {
            if (entry.OpenIntoImage(image, nullptr, kResolutionNormal, nullptr) == 0 &&
                image->planes[0].tmmImage > 0)
                FreeImagePixels(&image->planes[0], 0, image->serial);
            FreeImageDescriptor(image);
        }
    }
    ImageFileEntry page(path.c_str());
    page.IdentifyFile();
    int16_t width = 0, rowBytes = 0, height = 0, depth = 0;
    if (HGLOBAL bits = page.GetThumbnailBits(&width, &rowBytes, &height, &depth))
        GlobalFree(bits);
    std::remove(path.c_str());
    return 0;
}
