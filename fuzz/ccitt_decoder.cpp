// CCITT one-dimensional data. The first byte chooses the end-of-line mode
// (bit 0) and whether the first end of line is skipped (bit 1); the next two
// the row bytes, the fourth the rows. The rows go into a heap block of
// exactly their size.
#include "formats/coders/Ccitt.h"
#include "formats/streams/BufferedCodecFile.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    const bool endOfLine = (data[0] & 1) != 0;
    const bool skipFirst = (data[0] & 2) != 0;
    const int32_t rowBytes = 1 + ((data[1] | (data[2] << 8)) % 512);
    const int32_t rows = 1 + data[3] % 64;
    std::vector<uint8_t> out(static_cast<size_t>(rowBytes) * rows);
    BeginCodecBuffer();
    StartCodecRead(-1);
    SetCodecMemorySource(data + 4, static_cast<uint32_t>(size - 4));
    if (!skipFirst || SkipToFirstEol() == 0)
        DecodeCcittRows(out.data(), rowBytes, static_cast<int32_t>(out.size()), endOfLine);
    EndCodecBuffer();
    return 0;
}
