// The program's one table of noise bytes. Every dithered rounding in the
// program (1-bit error diffusion, colour reduction, paint brushes, filters,
// slide transitions) draws from it through one shared cursor, so the noise a
// caller sees depends on every earlier draw anywhere in the program. Used
// from the user-interface thread only.
#pragma once

#include <cstdint>

struct NoiseTable {
    static constexpr uint16_t kSize = 257;

    // The 257 fixed bytes, position 0 first.
    static const uint8_t* Bytes();

    // Answers the byte at the cursor and advances the cursor, which returns
    // to 0 after position 256.
    uint8_t NextByte();
    // Places the cursor (taken modulo 257); only the brush textures reseed it.
    void SetCursor(uint16_t position);

    uint16_t cursor = 0; // 0 at program start
};

extern NoiseTable g_noiseTable;

// Two draws: the first byte is the high byte, the second the low byte.
uint16_t NextNoiseWord();
