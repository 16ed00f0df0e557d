// A palette of 3-byte colours with an optional nearest-colour table of 32768
// cells, one for each cell of the 5-5-5 colour cube, addressed by
// (b0 >> 3) x 1024 + (b1 >> 3) x 32 + (b2 >> 3) where b0, b1 and b2 are the
// three bytes of a colour in their order (red, green, blue in the engine).
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

struct ColorTriple {
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
};
static_assert(sizeof(ColorTriple) == 3);

// Fills a 32768-byte table with the index of the colour nearest to each cell
// (`bits` per channel, always 5) from `count` triples. The image operations
// install their fast builder; until then an exact full search is used.
using InverseColorMapBuilder = void (*)(BYTE* table, int bits, const BYTE* triples, int16_t count);
void SetInverseColorMapBuilder(InverseColorMapBuilder builder); // null restores the full search

class ColorTripleArray {
public:
    static constexpr int kTableSize = 32768;
    static constexpr int kMaxMappedColors = 256;

    explicit ColorTripleArray(int16_t count);
    ColorTripleArray(int16_t count, const BYTE* bytes);
    ColorTripleArray(const ColorTripleArray& other);
    ColorTripleArray& operator=(const ColorTripleArray& other);
    virtual ~ColorTripleArray();

    // 1 when the counts are equal and every triple is equal byte for byte.
    int Equals(const ColorTripleArray& other) const;
    int NotEquals(const ColorTripleArray& other) const { return Equals(other) ? 0 : 1; }

    // Builds the nearest-colour table (allocated on first use) from the first
    // 256 colours at most; 0 when the table cannot be had.
    int BuildInverseMap();

    int16_t GetCount() const { return count_; }
    ColorTriple* GetColors() { return colors_; }
    const ColorTriple* GetColors() const { return colors_; }
    // Null until BuildInverseMap succeeded.
    const BYTE* GetInverseMap() const { return table_; }

private:
    void CopyFrom(int16_t count, const ColorTriple* colors);

    int16_t count_ = 0;
    ColorTriple* colors_ = nullptr;
    BYTE* table_ = nullptr;
};
