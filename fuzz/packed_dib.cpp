// Packed DIBs as resources and files hold them: header, masks, colour table
// and rows from the input. Whatever is accepted must lie inside the input,
// so the last byte of every row and every table entry is touched.
#include "platform/win/gdi/DibLayout.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A heap copy of exactly the input's size, aligned for the header.
    std::vector<uint8_t> bytes(data, data + size);
    vl::platform::DibLayout dib;
    if (!vl::platform::ReadPackedDib(bytes.data(), bytes.size(), dib))
        return 0;
    unsigned sum = 0;
    for (int i = 0; i < dib.colorCount; ++i)
        sum += dib.Colors()[i].rgbRed;
    for (int r = 0; r < dib.height; ++r)
        if (dib.stride > 0)
            sum += dib.Row(r)[dib.stride - 1];
    return static_cast<int>(sum & 0);
}
