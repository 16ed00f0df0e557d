/*
 * Holds a palette in an owned array and, on request, derives a table that maps coarse colour cells
 * to palette indexes. BuildInverseMap packs the colours into a byte buffer and hands it to one
 * builder function shared by all palettes, either the full search here or one installed from
 * outside. Allocations do not throw: a palette that gets no memory is left empty.
 */
#include "services/ColorTripleArray.h"

#include <cstring>
#include <new>

namespace {

// Exact inverse map: every cell takes the colour nearest to its centre
// (8 c + 4 on each axis) by squared distance, the lower index on ties.
void FullSearchInverseMap(BYTE* table, int bits, const BYTE* triples, int16_t count)
{
    if (count <= 0)
        return;
    const int levels = 1 << bits;
    const int shift = 8 - bits;
    // With 5 bits the shift is 3 and half is 4, so level 31 stands for 31 x 8 + 4 = 252.
    const int half = shift > 0 ? 1 << (shift - 1) : 0;
    for (int c0 = 0; c0 < levels; ++c0) {
        const int v0 = (c0 << shift) + half;
        for (int c1 = 0; c1 < levels; ++c1) {
            const int v1 = (c1 << shift) + half;
            for (int c2 = 0; c2 < levels; ++c2) {
                const int v2 = (c2 << shift) + half;
                int best = 0;
                int bestDistance = INT32_MAX;
                for (int i = 0; i < count; ++i) {
                    const int d0 = v0 - triples[3 * i];
                    const int d1 = v1 - triples[3 * i + 1];
                    const int d2 = v2 - triples[3 * i + 2];
                    const int distance = d0 * d0 + d1 * d1 + d2 * d2;
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = i;
                    }
                }
                // With 5 bits, colour (200, 100, 50) lies in cell (25, 12, 6), at 25 x 1024 + 12 x
                // 32 + 6 = 25990.
                table[(c0 << (2 * bits)) + (c1 << bits) + c2] = static_cast<BYTE>(best);
            }
        }
    }
}

InverseColorMapBuilder g_builder = FullSearchInverseMap;

} // namespace

void SetInverseColorMapBuilder(InverseColorMapBuilder builder)
{
    // Affects later builds only; tables already built keep their contents.
    g_builder = builder != nullptr ? builder : FullSearchInverseMap;
}

ColorTripleArray::ColorTripleArray(int16_t count)
{
    if (count > 0) {
        colors_ = new (std::nothrow) ColorTriple[count]();
        count_ = colors_ != nullptr ? count : 0;
    }
}

ColorTripleArray::ColorTripleArray(int16_t count, const BYTE* bytes)
{
    if (count > 0 && bytes != nullptr)
        CopyFrom(count, reinterpret_cast<const ColorTriple*>(bytes));
}

ColorTripleArray::ColorTripleArray(const ColorTripleArray& other)
{
    // The table is not copied, so the copy needs its own BuildInverseMap.
    CopyFrom(other.count_, other.colors_);
}

ColorTripleArray& ColorTripleArray::operator=(const ColorTripleArray& other)
{
    if (this == &other)
        return *this;
    delete[] colors_;
    delete[] table_;
    // Cleared before copying, because CopyFrom returns early on an empty source or failed
    // allocation and would otherwise leave freed pointers behind.
    colors_ = nullptr;
    table_ = nullptr;
    count_ = 0;
    CopyFrom(other.count_, other.colors_);
    return *this;
}

ColorTripleArray::~ColorTripleArray()
{
    delete[] colors_;
    delete[] table_;
}

void ColorTripleArray::CopyFrom(int16_t count, const ColorTriple* colors)
{
    if (count <= 0 || colors == nullptr)
        return;
    colors_ = new (std::nothrow) ColorTriple[count];
    if (colors_ == nullptr)
        return;
    std::memcpy(colors_, colors, static_cast<size_t>(count) * sizeof(ColorTriple));
    // Set last, so a nonzero count implies that the colours exist.
    count_ = count;
}

int ColorTripleArray::Equals(const ColorTripleArray& other) const
{
    if (count_ != other.count_)
        return 0;
    if (count_ <= 0)
        return 1;
    return std::memcmp(colors_, other.colors_, static_cast<size_t>(count_) * sizeof(ColorTriple)) == 0 ? 1 : 0;
}

int ColorTripleArray::BuildInverseMap()
{
    if (table_ == nullptr) {
        table_ = new (std::nothrow) BYTE[kTableSize];
        if (table_ == nullptr)
            return 0;
    }
    // A table entry is one byte, so only the first 256 colours can be named.
    const int16_t mapped = count_ > kMaxMappedColors ? static_cast<int16_t>(kMaxMappedColors) : count_;
    BYTE buffer[kMaxMappedColors * 3] = {};
    if (mapped > 0)
        std::memcpy(buffer, colors_, static_cast<size_t>(mapped) * sizeof(ColorTriple));
    // The table is a snapshot: colours changed later through GetColors show up only after another
    // build.
    g_builder(table_, 5, buffer, mapped);
    return 1;
}
