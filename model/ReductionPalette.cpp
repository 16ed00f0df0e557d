#include "model/ReductionPalette.h"

#include <cstring>
#include <new>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageOperationServices.h"
#include "services/Status.h"

namespace {

constexpr int kPaletteBytes = 1024;
constexpr int kInverseMapBytes = 32768;
constexpr int kCubeLevels = 6;
constexpr int kCubeColours = kCubeLevels * kCubeLevels * kCubeLevels;

uint8_t* g_palette = nullptr;
uint8_t* g_inverseMap = nullptr;
uint16_t g_paletteCount = 0;

bool AllocatePalette()
{
    if (g_palette == nullptr)
        g_palette = new (std::nothrow) uint8_t[kPaletteBytes];
    if (g_palette != nullptr)
        std::memset(g_palette, 0, kPaletteBytes);
    return g_palette != nullptr;
}

// The web cube, red changing slowest, and the nearest-colour map to it.
int16_t BuildCubePalette()
{
    if (!AllocatePalette())
        return kStatusOutOfMemory;
    if (g_inverseMap == nullptr)
        g_inverseMap = new (std::nothrow) uint8_t[kInverseMapBytes];
    if (g_inverseMap == nullptr)
        return kStatusOutOfMemory;
    uint8_t triples[kCubeColours * 3];
    int index = 0;
    for (int red = 0; red < kCubeLevels; ++red)
        for (int green = 0; green < kCubeLevels; ++green)
            for (int blue = 0; blue < kCubeLevels; ++blue, ++index) {
                const uint8_t rgb[3] = {static_cast<uint8_t>(red * 51), static_cast<uint8_t>(green * 51),
                                        static_cast<uint8_t>(blue * 51)};
                std::memcpy(g_palette + index * 4, rgb, 3);
                std::memcpy(triples + index * 3, rgb, 3);
            }
    BuildInverseColorMap(g_inverseMap, 5, triples, kCubeColours);
    g_paletteCount = kCubeColours;
    return 0;
}

bool IsWebComponent(uint8_t value) { return value % 51 == 0; }

bool EntryIs(const ImagePalette& palette, int index, int red, int green, int blue)
{
    const uint8_t* e = palette.entries[index];
    return e[0] == red && e[1] == green && e[2] == blue;
}

} // namespace

int16_t ChooseReductionPalette(const ImagePlaneDescriptor*, uint32_t) { return BuildCubePalette(); }

int16_t PrepareReductionPalette(const ImageDescriptorRecord* image, int, uint32_t)
{
    if (image == nullptr)
        return kStatusOutOfMemory;
    switch (image->type) {
    case kImageTypeBitmap:
    case kImageTypeFourChannel:
        return 0;
    case kImageTypeGrey:
        if (!AllocatePalette())
            return kStatusOutOfMemory;
        for (int i = 0; i < 256; ++i)
            g_palette[i * 4] = g_palette[i * 4 + 1] = g_palette[i * 4 + 2] = static_cast<uint8_t>(i);
        g_paletteCount = 256;
        return 0;
    case kImageTypeIndexed:
        if (!AllocatePalette())
            return kStatusOutOfMemory;
        for (int i = 0; i < 256; ++i)
            std::memcpy(g_palette + i * 4, image->palette.entries[i], 3);
        g_paletteCount = image->palette.count > 256 ? 256 : image->palette.count;
        return 0;
    default:
        return ChooseReductionPalette(&image->planes[0], 0);
    }
}

const uint8_t* GetReductionPalette() { return g_palette; }
const uint8_t* GetReductionInverseMap() { return g_inverseMap; }
uint16_t GetReductionPaletteSize() { return g_paletteCount; }

int16_t FreeReductionPalette()
{
    delete[] g_palette;
    delete[] g_inverseMap;
    g_palette = nullptr;
    g_inverseMap = nullptr;
    g_paletteCount = 0;
    return 0;
}

int IsWebPalette(const ImagePalette* palette)
{
    if (palette == nullptr)
        return 0;
    // The first eight entries of the cube with blue changing fastest.
    static constexpr int kSteps[8][3] = {{0, 0, 0},   {0, 0, 51},   {0, 51, 0},   {0, 51, 51},
                                         {0, 102, 0}, {0, 102, 51}, {0, 153, 0}, {0, 153, 51}};
    static constexpr int kForward[8] = {0, 1, 6, 7, 12, 13, 18, 19};
    static constexpr int kBackward[8] = {255, 254, 249, 248, 243, 242, 237, 236};
    bool forward = true, backward = true;
    for (int i = 0; i < 8; ++i) {
        forward = forward && EntryIs(*palette, kForward[i], kSteps[i][0], kSteps[i][1], kSteps[i][2]);
        backward = backward && EntryIs(*palette, kBackward[i], kSteps[i][0], kSteps[i][1], kSteps[i][2]);
    }
    if (forward || backward)
        return 1;
    static constexpr int kSamples[11] = {0, 1, 10, 15, 21, 31, 41, 51, 61, 71, 81};
    for (int index : kSamples)
        for (int c = 0; c < 3; ++c)
            if (!IsWebComponent(palette->entries[index][c]))
                return 0;
    return 1;
}
