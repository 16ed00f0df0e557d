// PICT files through the codec frame into tiled memory, as the program opens
// them, and through the information reader; then the same bytes as an
// embedded picture, read from the file's position and from a block in
// memory. Whatever opens is read to the end and freed again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/FormatOptionBits.h"
#include "formats/codec/PictCodec.h"
#include "formats/streams/MemoryStream.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileTypeCodes.h"
#include "platform/win/Memory.h"

namespace {

void ReadPict(intptr_t handle, uint32_t options)
{
    if (ImageDescriptorRecord* image = AllocateImageDescriptor()) {
        image->fileType = kFileTypePict;
        image->formatOptions = static_cast<int32_t>(options);
        image->codecHandle = handle;
        vl::fuzz::ReadImageAndFree(image);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("pict");
    if (!engine.started)
        return 0;
    const vl::fuzz::FuzzInputFile file("pict", data, size);
    if (!file.ok())
        return 0;
    ImagePlaneDescriptor info;
    ReadPictImageInfo(file.Rewind(), &info);
    ReadPict(file.Rewind(), 0);
    ReadPict(file.Rewind(), kPictOptionEmbedded);

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size == 0 ? 1 : size);
    if (block == nullptr)
        return 0;
    if (size > 0) {
        std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
    }
    if (AttachMemoryStream(block, static_cast<uint32_t>(size)) != nullptr) {
        ReadPict(HFILE_ERROR, kPictOptionEmbedded);
        block = DetachMemoryStream();
    }
    if (block != nullptr)
        GlobalFree(block);
    return 0;
}
