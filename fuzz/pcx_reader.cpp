// PCX and DCX files through the codec frame into tiled memory, as the
// program opens them, and through the information reader. The first input
// byte chooses the DCX page (0 to 7, in the image record's number field);
// the rest is the file. Whatever opens is read to the end and freed again.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "formats/FileTypeCodes.h"
#include "formats/codec/CodecFrame.h"
#include "formats/codec/PcxCodec.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imagedoc/ImageWindowSetup.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("pcx");
    if (!engine.started || size < 1)
        return 0;
    const int file = memfd_create("pcx", 0);
    if (file < 0)
        return 0;
    if (write(file, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
        close(file);
        return 0;
    }
    lseek(file, 0, SEEK_SET);
    ImagePlaneDescriptor info;
    ReadPcxImageInfo(file, &info);
    lseek(file, 0, SEEK_SET);
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image != nullptr) {
        image->fileType = kFileTypePcx;
        image->codecHandle = file;
        image->untitledNumber = static_cast<int16_t>(data[0] & 7);
        if (OpenImageAndAllocate(image) >= 0)
            ReadOpenedImage(image);
        if (image->planes[0].tmmImage > 0)
            FreeImagePixels(&image->planes[0], 0, image->serial);
        FreeImageDescriptor(image);
    }
    close(file);
    return 0;
}
