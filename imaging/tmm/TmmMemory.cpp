// Tiled-memory blocks are moveable global memory of the platform layer.
#include "imaging/tmm/TmmMemory.h"

#include "platform/win/Memory.h"

void* TmmAllocBlock(size_t bytes) { return GlobalAlloc(GMEM_MOVEABLE, bytes == 0 ? 1 : bytes); }

void* TmmLockBlock(void* block) { return GlobalLock(block); }

void TmmUnlockBlock(void* block) { GlobalUnlock(block); }

void TmmFreeBlock(void* block) { GlobalFree(block); }

void TmmFailAllocationsAfter(int allowed) { vl::platform::FailAllocationsAfter(allowed); }
