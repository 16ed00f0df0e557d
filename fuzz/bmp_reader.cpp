// BMP data through the codec frame into tiled memory, as the program opens
// files and the clipboard's packed bitmaps. The first input byte chooses
// the way in: bit 0 clear a file (the rest of the input is the file), set
// the memory stream (the rest is a packed bitmap). Whatever opens is read
// to the end and freed again; the information reader runs on files too.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/codec/BmpCodec.h"
#include "formats/codec/CodecFrame.h"
#include "formats/streams/MemoryStream.h"
#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "model/FileTypeCodes.h"
#include "model/ImageWindowSetup.h"
#include "platform/win/Files.h"
#include "platform/win/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("bmp");
    if (!engine.started || size < 1)
        return 0;
    const bool memory = (data[0] & 1) != 0;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return 0;
    image->fileType = kFileTypeBmp;
    if (memory) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, count == 0 ? 1 : count);
        if (block == nullptr) {
            FreeImageDescriptor(image);
            return 0;
        }
        std::memcpy(GlobalLock(block), bytes, count);
        GlobalUnlock(block);
        AttachMemoryStream(block, static_cast<uint32_t>(count));
        image->formatOptions = static_cast<int32_t>(kCodecOptionMemory);
        vl::fuzz::ReadImageAndFree(image);
        HGLOBAL back = DetachMemoryStream();
        GlobalFree(back != nullptr ? back : block);
        return 0;
    }
    const int file = memfd_create("bmp", 0);
    if (file < 0 || write(file, bytes, count) != static_cast<ssize_t>(count)) {
        if (file >= 0)
            close(file);
        FreeImageDescriptor(image);
        return 0;
    }
    lseek(file, 0, SEEK_SET);
    ImagePlaneDescriptor info;
    ReadBmpImageInfo(file, &info);
    lseek(file, 0, SEEK_SET);
    image->codecHandle = file;
    vl::fuzz::ReadImageAndFree(image);
    close(file);
    return 0;
}
