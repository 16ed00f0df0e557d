// LZW code streams of either variant. The first byte chooses the variant
// (bit 7 set: GIF sub-blocks) and the data size (its low four bits, so that
// sizes the decoder must refuse come up too); the second how many symbols
// each call asks for. Every call writes into a heap block of exactly the
// bytes it may fill.
#include "formats/coders/LzwDecoder.h"
#include "formats/streams/BufferedCodecFile.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const LzwVariant variant = (data[0] & 0x80) ? LzwVariant::Gif : LzwVariant::Tiff;
    const int16_t dataSize = static_cast<int16_t>(data[0] & 0x0F);
    const int32_t symbols = 1 + data[1] * 37;
    BeginCodecBuffer();
    StartCodecRead(-1);
    SetCodecMemorySource(data + 2, static_cast<uint32_t>(size - 2));
    const size_t bytes = dataSize == 1 ? (static_cast<size_t>(symbols) + 7) / 8 : static_cast<size_t>(symbols);
    if (BeginLzwDecoder(dataSize, variant) == 0) {
        for (int call = 0; call < 64; ++call) {
            std::vector<uint8_t> out(bytes);
            if (LzwDecodeBytes(out.data(), symbols) < symbols)
                break;
        }
        EndLzwDecoder();
    }
    EndCodecBuffer();
    return 0;
}
