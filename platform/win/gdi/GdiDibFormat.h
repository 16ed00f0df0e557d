// Inside the drawing layer: what the DIB calls share.
#pragma once

#include "platform/win/gdi/DibLayout.h"
#include "platform/win/gdi/GdiBlitCore.h"

namespace vl::platform::gdi {

// The source description of DIB rows for a destination DC.
SourceFormat DibSourceFormat(const DibLayout& dib, UINT usage, DcObject& dst);
BitmapObject* NewBitmap(int width, int height, int bits);
void FillStandardTable(Surface& s);

} // namespace vl::platform::gdi
