// Local and moveable global memory wrappers (declared in MemoryFunctions.h).
#include "services/MemoryFunctions.h"

#include "platform/win/Memory.h"

#include <cstring>

UINT CompactLocalHeap()
{
    // The cast gives the largest UINT, so the request is for as much room as possible.
    return LocalCompact(static_cast<UINT>(-1));
}

HLOCAL LocalAllocFixed(uint16_t n)
{
    return LocalAlloc(LMEM_FIXED, n);
}

HLOCAL FreeLocalFixed(HLOCAL block)
{
    return LocalFree(block);
}

HLOCAL LocalAllocMoveable(uint32_t n)
{
    return LocalAlloc(LMEM_MOVEABLE, n);
}

void* LockLocalBlock(HLOCAL block)
{
    return LocalLock(block);
}

BOOL UnlockLocalBlock(HLOCAL block)
{
    return LocalUnlock(block);
}

HLOCAL FreeLocalBlock(HLOCAL block)
{
    return LocalFree(block);
}

HLOCAL ReallocLocalBlock(HLOCAL block, uint16_t n)
{
    // LMEM_MOVEABLE lets the block move to grow, so callers go on with the returned handle; on
    // null the old block is still theirs.
    return LocalReAlloc(block, n, LMEM_MOVEABLE);
}

HGLOBAL ReallocMovableBlock(HGLOBAL handle, uint32_t n)
{
    return GlobalReAlloc(handle, n, GMEM_MOVEABLE);
}

HGLOBAL AppendToMovableBlock(const void* data, HGLOBAL handle, uint16_t count, uint16_t offset)
{
    // The sum is made in size_t, as 65535 + 65535 = 131070 would not fit 16 bits. The new size is
    // exact: old bytes past offset + count are cut off.
    HGLOBAL grown = GlobalReAlloc(handle, static_cast<size_t>(offset) + count, GMEM_MOVEABLE);
    if (grown == nullptr)
        return nullptr;
    auto* bytes = static_cast<BYTE*>(GlobalLock(grown));
    if (bytes == nullptr)
        return nullptr;
    if (count > 0)
        std::memcpy(bytes + offset, data, count);
    GlobalUnlock(grown);
    return grown;
}
