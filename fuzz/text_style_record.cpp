// Text objects as templates store them: 1104-byte records from the input
// (cut or zero-padded to that size) are read into a style, described,
// measured and drawn on a small 32-bit surface, upright and turned.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "platform/testsupport/DibSurface.h"
#include "tools/TextStyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TextStyleFileRecord record;
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    std::memset(bytes, 0, sizeof record);
    std::memcpy(bytes, data, std::min(size, sizeof record));
    TextStyle style;
    if (style.ReadFileRecord(&record) != 1)
        std::abort();
    style.UpdateDescription();
    if (std::strlen(style.description) > 79 || std::strlen(style.text) > 511)
        std::abort();
    char shown[512];
    style.GetDisplayText(shown);
    int16_t points = 0;
    style.GetFont(nullptr, &points);
    style.Rescale(static_cast<int16_t>(size > 0 ? data[0] % 5 : 1), 2);

    constexpr int kWidth = 48, kHeight = 32;
    const vl::test::DibSurface surface(kWidth, kHeight);
    ImageDescriptorRecord image;
    image.width = kWidth;
    image.height = kHeight;
    ImageWindowRecord window;
    window.image = &image;
    window.dc = surface.Dc();
    window.zoomNumerator = 1;
    window.zoomDenominator = 1;
    // Fonts a little larger than the surface say all there is to say here:
    // larger ones, high or wide, only cost glyph memory (a width of 2,000
    // makes every glyph a few megabytes).
    if (std::abs(style.DrawingHeight(kHeight, 1, 1)) <= 64 && std::abs(style.logFont.width.Get()) <= 64) {
        const ShortRect extent(0, 0, kWidth, kHeight);
        style.Draw(&window, &extent, 0, 0);
        style.Draw(&window, &extent, 1, 1);
    }
    return 0;
}
