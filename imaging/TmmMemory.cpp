/*
 * Heap blocks whose lock is simply their own pointer, with a countdown that makes allocations fail
 * on demand.
 */
#include "imaging/TmmMemory.h"

#include <cstdlib>

namespace {
// Negative means no limit; at 0 every further allocation returns null.
int g_allocationsAllowed = -1;
}

void* TmmAllocBlock(size_t bytes)
{
    if (g_allocationsAllowed == 0)
        return nullptr;
    if (g_allocationsAllowed > 0)
        --g_allocationsAllowed;
    return std::malloc(bytes == 0 ? 1 : bytes);
}

void* TmmLockBlock(void* block) { return block; }

void TmmUnlockBlock(void*) {}

void TmmFreeBlock(void* block) { std::free(block); }

void TmmFailAllocationsAfter(int allowed) { g_allocationsAllowed = allowed; }
