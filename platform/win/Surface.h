// A block of pixels that device contexts draw on: the screen, memory bitmaps
// and DIB sections are all surfaces. Rows run top-down with `stride` bytes
// each. 32-bit pixels are stored B, G, R, X (the byte order of a 32-bit DIB),
// so DIB rows of that depth copy straight across. 1-, 4- and 8-bit surfaces
// hold palette indices (most significant bits first for 1 and 4 bits);
// 16-bit surfaces hold 5-5-5 pixels.
#pragma once

#include "platform/win/WinTypes.h"

#include <vector>

namespace vl::platform {

struct Surface {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    int stride = 0;
    std::vector<BYTE> pixels;
    std::vector<RGBQUAD> colors; // colour table of 1-, 4- and 8-bit surfaces
    // Bottom-up DIB sections keep their rows in file order (last row first)
    // so that the bits handed out read as the caller laid them out; Row()
    // hides the difference.
    bool bottomUp = false;

    Surface() = default;
    Surface(int w, int h, int bits) { Resize(w, h, bits); }

    // Rows are padded to 4 bytes, as DIB rows are.
    static int StrideFor(int w, int bits) { return ((w * bits + 31) / 32) * 4; }

    void Resize(int w, int h, int bits)
    {
        width = w < 0 ? 0 : w;
        height = h < 0 ? 0 : h;
        bitsPerPixel = bits;
        stride = StrideFor(width, bits);
        pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
        colors.assign(bits <= 8 ? (size_t{1} << bits) : 0, RGBQUAD{0, 0, 0, 0});
    }

    size_t RowOffset(int y) const
    {
        return static_cast<size_t>(bottomUp ? height - 1 - y : y) * static_cast<size_t>(stride);
    }
    BYTE* Row(int y) { return pixels.data() + RowOffset(y); }
    const BYTE* Row(int y) const { return pixels.data() + RowOffset(y); }
};

} // namespace vl::platform
