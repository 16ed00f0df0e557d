// JPEG files through the codec frame into tiled memory, as the program
// opens them: the header as the image entries read it, then (for images
// of at most a million pixels, so that a header's claim of a huge image
// costs no time) the rows through the frame, then the JFXX thumbnail as
// the quick thumbnails read it. The input is the file, on a memfd.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/JpegCodec.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileTypeCodes.h"
#include "model/ImageWindowSetup.h"
#include "platform/win/Memory.h"

namespace {

constexpr int64_t kMaxFuzzPixels = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("jpeg");
    if (!engine.started)
        return 0;
    const vl::fuzz::FuzzInputFile input("jpeg", data, size);
    if (!input.ok())
        return 0;
    const int file = input.get();
    ImagePlaneDescriptor info;
    const bool small = ReadJpegImageInfo(file, &info) == 1 &&
                       static_cast<int64_t>(info.width) * info.height <= kMaxFuzzPixels;
    if (small) {
        lseek(file, 0, SEEK_SET);
        if (ImageDescriptorRecord* image = AllocateImageDescriptor()) {
            image->fileType = kFileTypeJpeg;
            image->codecHandle = file;
            vl::fuzz::ReadImageAndFree(image);
        }
    }
    lseek(file, 0, SEEK_SET);
    HGLOBAL thumbnail = nullptr;
    if (ReadJpegThumbnail(file, &info, &thumbnail) == 1)
        GlobalFree(thumbnail);
    return 0;
}
