// Inside the drawing layer: checking a BITMAPINFO and describing its rows.
#pragma once

#include "platform/win/gdi/GdiBlitCore.h"

namespace vl::platform::gdi {

struct DibLayout {
    int width = 0;
    int height = 0; // always positive
    bool bottomUp = true;
    int bits = 0;
    int stride = 0;
    bool bitfields565 = false;
    int colorCount = 0;          // entries in the colour table
    const BYTE* table = nullptr; // RGBQUADs or WORD palette indices
};

// False for headers this layer cannot or will not read (bad sizes, depths,
// compressions, overflowing geometry).
bool ReadDibLayout(const BITMAPINFO* info, DibLayout& out);
// The source description of DIB rows for a destination DC.
SourceFormat DibSourceFormat(const DibLayout& dib, UINT usage, DcObject& dst);
BitmapObject* NewBitmap(int width, int height, int bits);
void FillStandardTable(Surface& s);

} // namespace vl::platform::gdi
