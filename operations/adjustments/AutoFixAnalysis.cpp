#include "operations/adjustments/AutoFixAnalysis.h"

#include <algorithm>
#include <cstring>

#include "imaging/convert/ColorModelRows.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImagePlaneDescriptor.h"
#include "imaging/tmm/RegionBuffer.h"
#include "operations/CallbackTileOperation.h"
#include "services/Status.h"

namespace {

constexpr int kLevels = 256;
constexpr int kLightFirst = 193;
constexpr int kLightLast = 254;
constexpr int kWhite = 255;
constexpr int16_t kThresholdBelowLevel = 32;
constexpr int kScanBlock = 16;
constexpr uint32_t kScanBufferBytes = 4096;

AutoFixAnalyser g_analyser = nullptr;

MarkedPixelVisitor g_visitor = nullptr;
void* g_visitorContext = nullptr;

// The colour each value of a one-channel plane shows, and its luminance:
// the palette entry of an indexed picture, else the value itself as grey.
struct ShownColours {
    uint8_t rgb[kLevels][3];
    uint8_t luminance[kLevels];
};
// The colours of the picture under analysis while its pixel function runs.
const ShownColours* g_shown = nullptr;

void FillShownColours(const ImageDescriptorRecord& image, ShownColours* out)
{
    for (int v = 0; v < kLevels; ++v) {
        const auto grey = static_cast<uint8_t>(v);
        uint8_t* rgb = out->rgb[v];
        rgb[0] = rgb[1] = rgb[2] = grey;
        if (image.type == kImageTypeIndexed && v < image.palette.count)
            std::memcpy(rgb, image.palette.entries[v], 3);
        out->luminance[v] = static_cast<uint8_t>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) >> 8);
    }
}

// The histogram the counting pass adds to, and the bytes of its pixels
// (the mask byte first); with `shown` a one-channel value counts at the
// luminance of the colour it shows.
struct CountingPass {
    uint32_t* counts = nullptr;
    int bytesPerPixel = 2;
    const ShownColours* shown = nullptr;
};
CountingPass* g_counting = nullptr;

void CountSelectedLuminance(uint8_t* pixels, const ShortRect& tile, const uint8_t*)
{
    const int count = (tile.right - tile.left) * (tile.bottom - tile.top);
    uint32_t* counts = g_counting->counts;
    const int bpp = g_counting->bytesPerPixel;
    if (bpp == 5) {
        // The four inks of a CMYK pixel count at the luminance of the colour
        // they print: paper without ink is white, and a tone table built from
        // the counts (which the look-up-table operation applies to inks in
        // the sense of light) stretches the picture as it looks.
        uint8_t rgb[3];
        for (int i = 0; i < count; ++i, pixels += bpp)
            if (pixels[0] != 0) {
                ConvertCmykPixelsToRgb(pixels + 1, 4, rgb, 3, 1);
                ++counts[(77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) >> 8];
            }
    } else if (bpp >= 4) {
        for (int i = 0; i < count; ++i, pixels += bpp)
            if (pixels[0] != 0)
                ++counts[(77 * pixels[1] + 150 * pixels[2] + 29 * pixels[3]) >> 8];
    } else if (const ShownColours* shown = g_counting->shown) {
        for (int i = 0; i < count; ++i, pixels += bpp)
            if (pixels[0] != 0)
                ++counts[shown->luminance[pixels[1]]];
    } else {
        for (int i = 0; i < count; ++i, pixels += bpp)
            if (pixels[0] != 0)
                ++counts[pixels[1]];
    }
}

// Counts the selected pixels of the base plane's selection rectangle.
int16_t CountSelection(ImageDescriptorRecord* image, uint32_t counts[kLevels], const ShownColours* shown)
{
    std::memset(counts, 0, sizeof(uint32_t) * kLevels);
    if (image == nullptr || image->planes[0].tmmImage <= 0 || image->planes[0].depth < 8)
        return kStatusOutOfMemory;
    const ImagePlaneDescriptor* plane = &image->planes[0];
    CountingPass pass;
    pass.counts = counts;
    pass.bytesPerPixel = 1 + (plane->depth == 24 ? 3 : (plane->depth == 32 ? 4 : 1));
    pass.shown = shown;
    CountingPass* outer = g_counting;
    g_counting = &pass;
    CallbackTileOperation counting(true, true, CountSelectedLuminance, false, true, true);
    const int16_t status = counting.RunOnPlanes(plane, nullptr, plane, nullptr);
    g_counting = outer;
    return status;
}

int16_t AnalyseWithBackground(ImageDescriptorRecord* image, AutoFixPixelFunction function)
{
    // The paper is found, and the picture told from it, by the colours the
    // values of an indexed picture stand for.
    ShownColours shown;
    if (image != nullptr)
        FillShownColours(*image, &shown);
    uint32_t counts[kLevels];
    const int16_t status = CountSelection(image, counts, &shown);
    if (status != 0)
        return status;
    const int16_t level = FindBackgroundLevel(counts);
    const int16_t threshold = level < 64 ? kThresholdBelowLevel : static_cast<int16_t>(level - kThresholdBelowLevel);
    const ShownColours* outer = g_shown;
    g_shown = &shown;
    const int16_t result = function(&image->planes[0], threshold);
    g_shown = outer;
    return result;
}

bool StandsOut(const uint8_t* channels, int count, int level)
{
    for (int c = 0; c < count; ++c) {
        const int d = channels[c] - level;
        if (d > kBackgroundTolerance || d < -kBackgroundTolerance)
            return true;
    }
    return false;
}

} // namespace

int16_t AnalyseAutoFixImage(ImageDescriptorRecord* image, AutoFixPixelFunction function)
{
    if (function == nullptr)
        return kStatusOutOfMemory;
    return g_analyser != nullptr ? g_analyser(image, function) : AnalyseWithBackground(image, function);
}

void SetAutoFixAnalyser(AutoFixAnalyser analyser) { g_analyser = analyser; }

int ComputeSelectionHistogram(ImageDescriptorRecord* image, uint32_t counts[256])
{
    return CountSelection(image, counts, nullptr) == 0 ? 1 : 0;
}

int16_t FindBackgroundLevel(const uint32_t counts[256])
{
    uint64_t light = 0;
    int mode = kLightFirst;
    for (int level = kLightFirst; level <= kLightLast; ++level) {
        light += counts[level];
        if (counts[level] >= counts[mode])
            mode = level;
    }
    const uint64_t white = counts[kWhite];
    if (white > light)
        return kWhite;
    return static_cast<int16_t>(counts[mode] >= white ? mode : kWhite);
}

MarkedPixelScan::MarkedPixelScan(MarkedPixelVisitor visitor, void* context)
    : previousVisitor_(g_visitor), previousContext_(g_visitorContext)
{
    g_visitor = visitor;
    g_visitorContext = context;
}

MarkedPixelScan::~MarkedPixelScan()
{
    g_visitor = previousVisitor_;
    g_visitorContext = previousContext_;
}

int16_t ScanMarkedPixels(const ImagePlaneDescriptor* plane, int16_t threshold)
{
    if (plane == nullptr || plane->tmmImage <= 0)
        return kStatusOutOfMemory;
    // Bilevel planes have no levels to tell paper from picture.
    if (plane->depth < 8 || g_visitor == nullptr)
        return 0;
    const int channels = plane->depth == 24 ? 3 : (plane->depth == 32 ? 4 : 1);
    const int bpp = channels + 1;
    const int level = threshold + kThresholdBelowLevel;
    ScopedTmmRegionBuffer buffer(plane->tmmImage, kScanBufferBytes, RegionLayoutForDepth(plane->depth));
    if (!buffer)
        return kStatusOutOfMemory;
    buffer->requestedPlanes = static_cast<uint8_t>(0x80 | (plane->planeMask & 0x0F));
    if (buffer->requestedPlanes == 0x80)
        buffer->requestedPlanes = static_cast<uint8_t>(0x80 | ((1u << channels) - 1));
    // The pixels of a block that stand out, marked in a scratch mask of the
    // block before they are visited. The inks of a CMYK block are compared
    // as the colours they print, as the background level was found.
    uint8_t marked[kScanBlock * kScanBlock];
    uint8_t printed[kScanBlock * kScanBlock * 3];
    const bool inks = channels == 4;
    for (int top = 0; top < plane->height; top += kScanBlock) {
        const int bottom = std::min<int>(top + kScanBlock, plane->height);
        for (int left = 0; left < plane->width; left += kScanBlock) {
            const int right = std::min<int>(left + kScanBlock, plane->width);
            SetTmmRegionRect(buffer.get(), left, top, right, bottom);
            if (ReadTmmRegion(buffer.get()) < 0)
                return kStatusOutOfMemory;
            const int columns = right - left;
            const int count = columns * (bottom - top);
            const uint8_t* pixel = buffer->data;
            if (inks)
                ConvertCmykPixelsToRgb(pixel + 1, bpp, printed, 3, count);
            bool any = false;
            for (int i = 0; i < count; ++i, pixel += bpp) {
                const bool out = inks                              ? StandsOut(printed + 3 * i, 3, level)
                                 : channels == 1 && g_shown != nullptr ? StandsOut(g_shown->rgb[pixel[1]], 3, level)
                                                                       : StandsOut(pixel + 1, channels, level);
                marked[i] = pixel[0] != 0 && out ? 1 : 0;
                any = any || marked[i] != 0;
            }
            if (!any)
                continue;
            for (int i = 0; i < count; ++i)
                if (marked[i] != 0)
                    g_visitor(g_visitorContext, left + i % columns, top + i / columns);
        }
    }
    return 0;
}
