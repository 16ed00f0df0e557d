// A brush stroke's journal item (the 30-byte head, the point count and the
// points) replayed onto a small RGB and a small grey image, with settings
// in force taken from the input as well. Byte 0 picks the engine tool code,
// bytes 1 to 6 the settings the item does not carry (paint mode, stroke
// flags, scatter, colour pickup, tip); the rest is the item. The item is
// replayed as given (its size checked against its count) and once more
// with its count made to fit, so that random heads and points paint.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/CodecFuzzEngine.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/Tmm.h"
#include "services/ProgressWindow.h"
#include "tools/BrushEngine.h"
#include "tools/CapturedPattern.h"
#include "tools/PaintEngine.h"
#include "tools/PaintStrokePoints.h"

namespace {

constexpr int16_t kCodes[] = {7, 8, 9, 10, 11, 12, 19, 20, 21, 22, 23, 24, 25, 26, 52, 34};

ImageDescriptorRecord* SmallImage(int depth)
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return nullptr;
    image->depth = static_cast<int16_t>(depth);
    image->type = depth == 24 ? 3 : 1;
    image->width = 24;
    image->height = 16;
    image->xResolution = image->yResolution = 72;
    image->currentPlane = 1;
    ImagePlaneDescriptor& plane = image->planes[0];
    plane.depth = image->depth;
    plane.type = image->type;
    plane.width = 24;
    plane.height = 16;
    plane.selection = ShortRect(0, 0, 24, 16);
    if (AllocateImagePixels(&plane, 0, image->serial) <= 0) {
        FreeImageDescriptor(image);
        return nullptr;
    }
    if (TmmSelectImage(plane.tmmImage) >= 0)
        TmmFillPixelRectForDepth(0x00804020, 0, 0, 16, 24, depth == 24 ? 0x07 : 0x01);
    return image;
}

void FreeSmallImage(ImageDescriptorRecord* image)
{
    if (image->planes[0].tmmImage > 0)
        FreeImagePixels(&image->planes[0], 0, image->serial);
    FreeImageDescriptor(image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static vl::fuzz::CodecFuzzEngine engine("paintstroke");
    if (!engine.started || size < 7)
        return 0;
    SetProgressWindowAllowed(0);
    const int16_t code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
    static const BrushStrokeSettings zero;
    BrushStrokeSettings& s = GetPaintEngineState().settings;
    s = zero;
    s.PaintMode = data[1] % 8;
    s.StrokeFlags = static_cast<uint16_t>(data[2] | (data[3] << 8));
    s.Scatter = data[4] % 120;
    s.ColorPickup = data[5] % 101;
    s.PickupBias = data[5] / 3 % 101;
    s.Tip = static_cast<int16_t>(data[6] % 11);
    const uint8_t* item = data + 7;
    const size_t itemSize = std::min<size_t>(size - 7, 65535);

    std::vector<uint8_t> fitted(item, item + itemSize);
    if (fitted.size() < kPaintStrokePayloadHead)
        fitted.resize(kPaintStrokePayloadHead, 0);
    const size_t count = std::min<size_t>((fitted.size() - kPaintStrokePayloadHead) / 4, 64);
    fitted.resize(kPaintStrokePayloadHead + 4 * count);
    fitted[30] = static_cast<uint8_t>(count);
    fitted[31] = 0;

    for (int depth : {24, 8}) {
        ImageDescriptorRecord* image = SmallImage(depth);
        if (image == nullptr)
            continue;
        const uint8_t channel = depth == 24 ? 0x87 : 0x81;
        ReplayPaintStrokePayload(image, channel, code, item, static_cast<uint16_t>(itemSize));
        ReplayPaintStrokePayload(image, channel, code, fitted.data(), static_cast<uint16_t>(fitted.size()));
        FreeSmallImage(image);
    }
    ResetPaintEngine();
    FreeBrushEngine();
    FreeCapturedPatterns();
    FreePaintPointList();
    return 0;
}
