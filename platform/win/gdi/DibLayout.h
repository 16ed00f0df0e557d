// Checking a DIB header and describing its rows: the one reader of DIB
// headers, used by the drawing layer for the headers its callers hand it and
// by the engine for DIBs packed in resources and files.
#pragma once

#include <cstddef>

#include "platform/win/WinTypes.h"
#include "platform/win/gdi/GdiBitmap.h"

namespace vl::platform {

struct DibLayout {
    int width = 0;
    int height = 0; // always positive
    bool bottomUp = true;
    int bits = 0;
    int stride = 0; // bytes of one row, a multiple of 4
    bool bitfields565 = false;
    int colorCount = 0;          // entries in the colour table
    const BYTE* table = nullptr; // RGBQUADs or WORD palette indices
    // Set by ReadPackedDib only: the header and the first stored row.
    const BITMAPINFOHEADER* header = nullptr;
    const BYTE* pixels = nullptr;

    const RGBQUAD* Colors() const { return reinterpret_cast<const RGBQUAD*>(table); }
    // Row r of the picture counted from the top (packed DIBs).
    const BYTE* Row(int r) const
    {
        return pixels + static_cast<size_t>(stride) * static_cast<size_t>(bottomUp ? height - 1 - r : r);
    }
};

// False for headers this layer cannot or will not read (bad sizes, depths,
// compressions, overflowing geometry). The caller vouches that the header,
// its masks and its colour table are all in memory.
bool ReadDibLayout(const BITMAPINFO* info, DibLayout& out);

// The same for a packed DIB of `size` bytes (header, masks, colour table,
// then the rows), which is also refused when any part of it lies beyond the
// end. Deep DIBs may carry a colour table too; it is skipped.
bool ReadPackedDib(const void* data, size_t size, DibLayout& out);

} // namespace vl::platform
