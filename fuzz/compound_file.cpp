// Compound files as the structured-storage reader opens them (every
// stream of the directory read whole), then as FlashPix images: the
// header-only reader, the thumbnail and the image through the codec frame
// into tiled memory. The FlashPix store opens files by name, so the input
// is named through /proc/self/fd.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/codec/CodecFrame.h"
#include "formats/codec/FlashPixCodec.h"
#include "formats/storage/CompoundFile.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/CurrentFilePath.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileTypeCodes.h"
#include "platform/win/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("compound");
    if (!engine.started)
        return 0;
    const vl::fuzz::FuzzInputFile file("compound", data, size);
    if (!file.ok())
        return 0;
    CompoundFileReader reader;
    if (reader.Open(file.Rewind()) == 0) {
        // Kept from input to input: fresh memory for every stream costs the
        // sanitizer more than the reading itself.
        static std::vector<uint8_t> bytes;
        for (uint32_t entry = 0; entry < reader.EntryCount() && entry < 256; ++entry)
            if (reader.IsStream(entry))
                reader.ReadAll(entry, &bytes, 1u << 20);
    }

    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", file.get());
    SetCurrentFilePath(path);
    ImagePlaneDescriptor info;
    ReadFpxImageInfo(&info);
    HGLOBAL thumbnail = nullptr;
    if (ReadFpxThumbnail(&info, &thumbnail) == 1 && thumbnail != nullptr)
        GlobalFree(thumbnail);
    if (ImageDescriptorRecord* image = AllocateImageDescriptor()) {
        image->fileType = kFileTypeFlashPix;
        image->codecHandle = file.Rewind();
        vl::fuzz::ReadImageAndFree(image);
    }
    return 0;
}
