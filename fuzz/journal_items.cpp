// Journal items as a journal file holds them, read into an operation list
// and replayed on a small RGB image. The first two input bytes are the item
// count the file's header would give (little-endian); the rest is the item
// data. Whatever reads is replayed (look-up tables, filters, transforms,
// clean-up, fills and orientation; strokes are refused without a paint
// engine) and everything is freed again.
// Transforms whose result would pass 64 Ki pixels are passed over, so that
// one input costs milliseconds rather than seconds of resampling.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "model/JournalOperationRecord.h"
#include "model/JournalReplay.h"
#include "operations/OperationCalls.h"
#include "platform/win/Files.h"
#include "services/ProgressWindow.h"
#include "tools/FillTools.h"

namespace {

ImageDescriptorRecord* SmallImage()
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return nullptr;
    image->depth = 24;
    image->type = 3;
    image->width = 24;
    image->height = 16;
    image->xResolution = image->yResolution = 72;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = 24;
    plane.type = 3;
    plane.width = 24;
    plane.height = 16;
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0) {
        FreeImageDescriptor(image);
        return nullptr;
    }
    if (TmmSelectImage(plane.tmmImage) >= 0)
        TmmFillPixelRectForDepth(0x00804020, 0, 0, 16, 24, 0x07);
    return image;
}

void FreeSmallImage(ImageDescriptorRecord* image)
{
    for (int i = 1; i >= 0; --i)
        if (image->planes[i].tmmImage > 0)
            FreeImagePixels(&image->planes[i], i, image->serial);
    FreeImageDescriptor(image);
}

int32_t Long(const uint8_t* at)
{
    return static_cast<int32_t>(at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24));
}

int16_t ReplaySmallTransforms(ImageDescriptorRecord* image, uint16_t target, uint16_t category, uint16_t operation,
                              uint16_t size, const uint8_t* payload)
{
    if (operation == 3 && size == 46 && payload != nullptr) {
        // The destination's right and bottom, back from journal units.
        const int64_t width = int64_t{Long(payload + 20)} * image->width / kJournalFullScale;
        const int64_t height = int64_t{Long(payload + 24)} * image->height / kJournalFullScale;
        if (width * height > 65536)
            return 0;
    }
    SetJournalReplayHandler(kJournalTransform, nullptr);
    const int16_t status = ReplayJournalItem(image, target, category, operation, size, payload);
    SetJournalReplayHandler(kJournalTransform, ReplaySmallTransforms);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("journal");
    if (!engine.started || size < 2)
        return 0;
    SetProgressWindowAllowed(0);
    static const bool installed = [] {
        InstallOperationCalls();
        InstallFillJournalReplays();
        return true;
    }();
    (void)installed;
    SetJournalReplayHandler(kJournalTransform, ReplaySmallTransforms);
    const uint16_t count = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const std::string path = engine.folder + "/items.bin";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return 0;
    std::fwrite(data + 2, 1, size - 2, out);
    std::fclose(out);

    const HFILE file = _lopen(path.c_str(), OF_READ);
    if (file == HFILE_ERROR)
        return 0;
    JournalOperationRecord list;
    list.ReadOperations(file, count);
    _lclose(file);
    ImageDescriptorRecord* image = SmallImage();
    if (image != nullptr) {
        list.AttachImage(image);
        list.ReplayOperations();
        list.AttachImage(nullptr);
        FreeSmallImage(image);
    }
    unlink(path.c_str());
    return 0;
}
