/*
 * Copies, fills, moves and compares raw byte blocks, holding no state. Counts are in bytes, and
 * with a count of zero no pointer is read through.
 */
#include "services/MemoryFunctions.h"

#include <cstring>

void* MemCopy(void* destination, const void* source, uint32_t n)
{
    auto* d = static_cast<BYTE*>(destination);
    const auto* s = static_cast<const BYTE*>(source);
    // Each word passes through memcpy, so neither pointer needs four-byte alignment. For n = 10,
    // two words go here and two bytes below.
    for (; n >= 4; n -= 4, d += 4, s += 4) {
        uint32_t word;
        std::memcpy(&word, s, 4);
        std::memcpy(d, &word, 4);
    }
    for (; n > 0; --n)
        *d++ = *s++;
    return destination;
}

void* MemFill(void* destination, BYTE value, uint32_t n)
{
    if (n > 0)
        std::memset(destination, value, n);
    return destination;
}

void* MemMove(void* destination, const void* source, uint32_t n)
{
    if (n > 0)
        std::memmove(destination, source, n);
    return destination;
}

int MemCompare(const void* a, const void* b, uint32_t n)
{
    const auto* pa = static_cast<const BYTE*>(a);
    const auto* pb = static_cast<const BYTE*>(b);
    for (uint32_t i = 0; i < n; ++i) {
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    }
    return 0;
}
