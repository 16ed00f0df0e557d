/*
 * Hands out 257 fixed bytes one at a time through a cursor that wraps to the start after the last.
 * Draws made through g_noiseTable share this cursor, so the same starting position and the same
 * order of draws give the same noise again.
 */
#include "imaging/convert/NoiseTable.h"

namespace {

// The fixed noise bytes. Values repeat on purpose: the table is not a
// permutation, only a cheap, repeatable source of spread.
constexpr uint8_t kNoiseBytes[NoiseTable::kSize] = {
    0, 143, 49, 206, 149, 122, 89, 228, 209, 190, 44, 219, 181, 130, 77, 3,
    23, 92, 37, 42, 252, 113, 30, 1, 2, 96, 135, 145, 153, 154, 42, 169,
    114, 89, 14, 154, 199, 204, 132, 76, 223, 185, 243, 236, 137, 36, 117, 60,
    219, 53, 198, 215, 254, 254, 155, 100, 67, 75, 214, 6, 95, 23, 172, 14,
    2, 234, 70, 69, 149, 176, 213, 185, 123, 52, 189, 119, 116, 242, 189, 27,
    152, 98, 187, 155, 145, 92, 38, 57, 108, 204, 131, 252, 191, 88, 43, 167,
    125, 16, 178, 128, 37, 242, 36, 230, 176, 77, 108, 17, 246, 174, 39, 223,
    209, 148, 48, 45, 208, 121, 39, 128, 186, 103, 71, 145, 173, 192, 184, 121,
    31, 93, 212, 8, 131, 169, 108, 26, 242, 234, 140, 88, 120, 95, 215, 80,
    116, 69, 250, 75, 188, 144, 49, 194, 214, 101, 127, 226, 7, 253, 146, 12,
    135, 49, 214, 159, 167, 50, 214, 31, 28, 189, 80, 239, 72, 85, 35, 186,
    212, 180, 153, 190, 64, 36, 0, 15, 205, 217, 53, 29, 141, 3, 29, 115,
    191, 174, 138, 18, 111, 51, 177, 74, 111, 59, 147, 135, 160, 40, 128, 245,
    177, 235, 48, 85, 45, 253, 116, 254, 24, 159, 24, 111, 237, 12, 228, 73,
    57, 196, 104, 51, 160, 154, 115, 118, 152, 161, 217, 211, 159, 183, 144, 95,
    46, 188, 141, 230, 61, 48, 154, 178, 149, 89, 126, 20, 188, 156, 158, 176,
    205,
};

} // namespace

NoiseTable g_noiseTable;

const uint8_t* NoiseTable::Bytes()
{
    return kNoiseBytes;
}

uint8_t NoiseTable::NextByte()
{
    const uint8_t value = kNoiseBytes[cursor];
    // At position 256 the last byte is returned and the cursor goes back to 0, so it is a valid
    // index before the next read.
    if (++cursor >= kSize)
        cursor = 0;
    return value;
}

void NoiseTable::SetCursor(uint16_t position)
{
    cursor = static_cast<uint16_t>(position % kSize);
}

uint16_t NextNoiseWord()
{
    // Two statements fix which draw is the high byte; within one expression the order would be
    // open. From cursor 0 the bytes 0 and 143 give the word 143.
    const uint16_t high = g_noiseTable.NextByte();
    const uint16_t low = g_noiseTable.NextByte();
    return static_cast<uint16_t>(high << 8 | low);
}
