// PICT files through the codec frame into tiled memory, as the program opens
// them, and through the information reader. Whatever opens is read to the
// end and freed again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "formats/FileTypeCodes.h"
#include "formats/codec/CodecFrame.h"
#include "formats/codec/PictCodec.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imagedoc/ImageWindowSetup.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("pict");
    if (!engine.started)
        return 0;
    const int file = memfd_create("pict", 0);
    if (file < 0)
        return 0;
    if (write(file, data, size) != static_cast<ssize_t>(size)) {
        close(file);
        return 0;
    }
    lseek(file, 0, SEEK_SET);
    ImagePlaneDescriptor info;
    ReadPictImageInfo(file, &info);
    lseek(file, 0, SEEK_SET);
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image != nullptr) {
        image->fileType = kFileTypePict;
        image->codecHandle = file;
        if (OpenImageAndAllocate(image) >= 0)
            ReadOpenedImage(image);
        if (image->planes[0].tmmImage > 0)
            FreeImagePixels(&image->planes[0], 0, image->serial);
        FreeImageDescriptor(image);
    }
    close(file);
    return 0;
}
