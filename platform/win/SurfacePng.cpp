/*
 * Turns a surface of any depth into packed 8-bit RGB in memory and has libpng's simplified API
 * write it out. Rows are fetched through the gdi helpers, which keeps pixel formats and row order
 * out of this code.
 */
#include "platform/win/SurfacePng.h"

#include "platform/win/gdi/GdiInternal.h"

#include <png.h>
#include <vector>

namespace vl::platform {

bool WriteSurfacePng(const Surface& s, const char* path)
{
    if (!path || s.width <= 0 || s.height <= 0)
        return false;
    std::vector<png_byte> rgb(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 3);
    std::vector<uint32_t> row(static_cast<size_t>(s.width));
    for (int y = 0; y < s.height; ++y) {
        gdi::UnpackRow(s, y, 0, s.width, row.data());
        // Rows are packed without padding: at width 5, row 2 starts at byte 2 * 5 * 3 = 30.
        png_byte* out = rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(s.width) * 3;
        for (int x = 0; x < s.width; ++x) {
            COLORREF c = gdi::PixelToColor(s, row[static_cast<size_t>(x)]);
            out[3 * x] = GetRValue(c);
            out[3 * x + 1] = GetGValue(c);
            out[3 * x + 2] = GetBValue(c);
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(s.width);
    image.height = static_cast<png_uint_32>(s.height);
    image.format = PNG_FORMAT_RGB;
    // The stride of 0 tells libpng that rows follow one another without gaps, which matches the
    // buffer above.
    int ok = png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

bool WriteDcPng(HDC dc, const char* path)
{
    Surface* s = SurfaceOfDC(dc);
    return s && WriteSurfacePng(*s, path);
}

} // namespace vl::platform
