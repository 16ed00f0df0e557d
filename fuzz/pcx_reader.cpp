// PCX and DCX files through the codec frame into tiled memory, as the
// program opens them, and through the information reader. The first input
// byte chooses the DCX page (0 to 7, in the image record's number field);
// the rest is the file. Whatever opens is read to the end and freed again.
#include <cstdint>
#include <cstdlib>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/PcxCodec.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileTypeCodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("pcx");
    if (!engine.started || size < 1)
        return 0;
    const vl::fuzz::FuzzInputFile file("pcx", data + 1, size - 1);
    if (!file.ok())
        return 0;
    ImagePlaneDescriptor info;
    ReadPcxImageInfo(file.Rewind(), &info);
    if (ImageDescriptorRecord* image = AllocateImageDescriptor()) {
        image->fileType = kFileTypePcx;
        image->codecHandle = file.Rewind();
        image->untitledNumber = static_cast<int16_t>(data[0] & 7);
        vl::fuzz::ReadImageAndFree(image);
    }
    return 0;
}
