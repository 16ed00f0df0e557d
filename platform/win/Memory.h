// Moveable global and local memory: blocks are reached through handles and
// locked to get a pointer; a lock count is kept per block. Local memory is the
// same heap under the local names.
#pragma once

#include "platform/win/WinTypes.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF
#define LMEM_INVALID_HANDLE 0x8000
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, UINT flags);
LPVOID GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);
size_t GlobalSize(HGLOBAL mem);
UINT GlobalFlags(HGLOBAL mem);              // GMEM_INVALID_HANDLE for a bad handle
HGLOBAL GlobalFree(HGLOBAL mem);            // null on success, the handle on failure
HGLOBAL GlobalHandle(LPCVOID pointer);
HGLOBAL GlobalDiscard(HGLOBAL mem);

HLOCAL LocalAlloc(UINT flags, size_t bytes);
HLOCAL LocalReAlloc(HLOCAL mem, size_t bytes, UINT flags);
LPVOID LocalLock(HLOCAL mem);
BOOL LocalUnlock(HLOCAL mem);
size_t LocalSize(HLOCAL mem);
UINT LocalFlags(HLOCAL mem);
HLOCAL LocalFree(HLOCAL mem);
UINT LocalCompact(UINT minFree);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    size_t dwTotalPhys;
    size_t dwAvailPhys;
    size_t dwTotalPageFile;
    size_t dwAvailPageFile;
    size_t dwTotalVirtual;
    size_t dwAvailVirtual;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

namespace vl::platform {

// For tests of out-of-memory paths: the next `successes` allocations of the
// global and local heap succeed (new blocks, growing and bringing back
// discarded blocks), every later one fails, until this is called with -1.
void FailAllocationsAfter(long successes);

// For allocators of their own beside the heap: whether one allocation of
// `bytes` may be made, counted as the heap counts its own.
bool PermitAllocation(size_t bytes);

} // namespace vl::platform
