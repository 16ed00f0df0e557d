/*
 * Each allocator gets a moveable block and locks it at once, and its counterpart unlocks before it
 * frees; global and local handles must each go back through their own pair.
 */
#include "formats/streams/LockedBlock.h"

#include "platform/win/Memory.h"

void* NewLockedGlobal(size_t bytes, HGLOBAL* handle)
{
    *handle = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* address = *handle ? GlobalLock(*handle) : nullptr;
    // A block that cannot be locked is given back here, as the caller gets no handle to free it
    // by.
    if (!address && *handle) {
        GlobalFree(*handle);
        *handle = nullptr;
    }
    return address;
}

void* NewLockedLocal(size_t bytes, HLOCAL* handle)
{
    *handle = LocalAlloc(LMEM_MOVEABLE, bytes);
    void* address = *handle ? LocalLock(*handle) : nullptr;
    if (!address && *handle) {
        LocalFree(*handle);
        *handle = nullptr;
    }
    return address;
}

void FreeLockedGlobal(HGLOBAL* handle)
{
    if (*handle) {
        GlobalUnlock(*handle);
        GlobalFree(*handle);
        *handle = nullptr;
    }
}

void FreeLockedLocal(HLOCAL* handle)
{
    if (*handle) {
        LocalUnlock(*handle);
        LocalFree(*handle);
        *handle = nullptr;
    }
}
