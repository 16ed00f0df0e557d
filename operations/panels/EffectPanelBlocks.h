// What the effect panels and the operations they run share: the command ids
// of the registered operations the panels run, the parameter blocks the
// panels hand them (laid out as the operations read them), and two small
// helpers of the panels.
#pragma once

#include <cstdint>

#include "imaging/image/ImageWindows.h"
#include "platform/win/User.h"

struct ImageDescriptorRecord;
struct ImagePlaneDescriptor;

// Command ids of the registered operations the panels run.
constexpr int32_t kLookupTableCommand = 33351;
constexpr int32_t kSharpenSoftenCommand = 33226;
constexpr int32_t kTexturizeCommand = 33197;
constexpr int32_t kBlurChoiceCommand = 33178;
constexpr int32_t kEmbossPanelCommand = 33191;
constexpr int32_t kEmbossedTextureCommand = 33186;
constexpr int32_t kMotionBlurCommand = 33195;

// Parameter blocks, laid out as the operations read them.
struct LookupTableBlock {
    int16_t kind = 1; // 1: one table; 3: red, green, blue; 64: hue, saturation, lightness
    uint8_t tables[3][256] = {};
};
struct SharpenSoftenBlock {
    int16_t kind = 3; // 3 for 24-bit or one-channel planes, else 1
    int16_t zero = 0;
    int16_t amount = 0;
    int32_t mode = 0;
};
struct TexturizeBlock {
    ImageDescriptorRecord* texture = nullptr;
    int16_t progressText = 0;
    int16_t relief[256] = {};
};
struct VariantPairBlock {
    int16_t cell = 0; // cell number + 1
    int16_t option = 0;
};
struct AmountWithPlaneBlock {
    const ImagePlaneDescriptor* plane = nullptr;
    int16_t amount = 0;
};
struct MotionBlurBlock {
    int16_t level = 0;
    int32_t cell = 0;
};


namespace effectpanels {

inline int16_t S16(int v) { return static_cast<int16_t>(v); }

inline void RepaintWindow(ImageWindowRecord* window)
{
    if (window != nullptr && window->window != nullptr)
        InvalidateRect(window->window, nullptr, TRUE);
}

} // namespace effectpanels
