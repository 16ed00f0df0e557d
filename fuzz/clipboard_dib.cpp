// A CF_DIB another program put on the clipboard, as a paste takes it in: the
// input is the clipboard's memory block, read through the BMP reader into a
// new image record, whose pixels are then freed again.
#include <cstdint>
#include <cstring>

#include "fuzz/CodecFuzzEngine.h"
#include "imagedoc/EngineClipboard.h"
#include "imaging/image/ImageRegistry.h"
#include "platform/win/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("clipdib");
    if (!engine.started || size == 0)
        return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr)
        return 0;
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image != nullptr) {
        if (LoadClipboardDib(image, block) == 0 && image->planes[0].tmmImage > 0)
            FreeImagePixels(&image->planes[0], 0, image->serial);
        FreeImageDescriptor(image);
    }
    GlobalFree(block);
    return 0;
}
