// Slide-show files as the program reads them: the header and table checks
// of Open, then every slide's properties, thumbnail and picture (raw or
// JPEG-decoded) read back into buffers of the file's sizes. Nothing is
// written. The seeds are small shows in the file's layout: slides with raw
// pictures, one with a JPEG picture, and a show without slides.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/CodecFuzzEngine.h"
#include "platform/win/Memory.h"
#include "services/ProgressWindow.h"
#include "slideshow/SlideShowContent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("slideshow");
    if (!engine.started)
        return 0;
    SetProgressWindowAllowed(0);
    static const int file = memfd_create("slideshow", 0);
    if (file < 0 || ftruncate(file, 0) != 0)
        return 0;
    if (size > 0 && pwrite(file, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    const std::string path = "/proc/self/fd/" + std::to_string(file);

    SlideShowContent show;
    int16_t width = 0, height = 0, thumbWidth = 0, thumbHeight = 0;
    if (!show.Open(path.c_str(), &width, &height, &thumbWidth, &thumbHeight))
        return 0;
    std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
    std::vector<uint8_t> thumbnail(static_cast<size_t>(thumbWidth) * thumbHeight * 3);
    for (int16_t slot = 0; slot < show.GetCapacity(); ++slot) {
        if (!show.IsSlotUsed(slot))
            continue;
        SlideProperties properties;
        show.ReadProperties(slot, &properties);
        show.ReadThumbnail(slot, thumbnail.data(), thumbWidth, thumbHeight);
        show.ReadPicture(slot, picture.data(), width, height);
        if (HGLOBAL bits = show.LoadThumbnailBits(slot))
            GlobalFree(bits);
    }
    return 0;
}
