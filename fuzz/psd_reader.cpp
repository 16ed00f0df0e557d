// PSD files through the codec frame into tiled memory, as the program opens
// them, and through the information reader. Whatever opens is read to the
// end and freed again.
#include <cstdint>
#include <cstdlib>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/PsdCodec.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileTypeCodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("psd");
    if (!engine.started)
        return 0;
    const vl::fuzz::FuzzInputFile file("psd", data, size);
    if (!file.ok())
        return 0;
    ImagePlaneDescriptor info;
    ReadPsdImageInfo(file.Rewind(), &info);
    if (ImageDescriptorRecord* image = AllocateImageDescriptor()) {
        image->fileType = kFileTypePsd;
        image->codecHandle = file.Rewind();
        vl::fuzz::ReadImageAndFree(image);
    }
    return 0;
}
