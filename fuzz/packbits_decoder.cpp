// PackBits rows. The first two bytes give the row bytes, the third the
// rows; they are unpacked into a heap block of exactly their size.
#include "formats/coders/PackBits.h"
#include "formats/streams/BufferedCodecFile.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int32_t rowBytes = 1 + ((data[0] | (data[1] << 8)) % 1024);
    const int32_t rows = 1 + data[2] % 64;
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes) * rows);
    BeginCodecBuffer();
    StartCodecRead(-1);
    SetCodecMemorySource(data + 3, static_cast<uint32_t>(size - 3));
    UnpackBitsRows(out.data(), rowBytes, rows);
    EndCodecBuffer();
    return 0;
}
