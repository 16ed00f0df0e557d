// Memory blocks of the tiled memory: the record block, the pages and the
// work blocks. A block is reached through its handle and locked to get its
// address, as moveable global memory is.
#pragma once

#include <cstddef>
#include <cstdint>

void* TmmAllocBlock(size_t bytes);       // null when memory cannot be had
// A block whose bytes read as 0. Fresh memory from the system is zero
// already, so a large block costs no writes until it is used.
void* TmmAllocZeroedBlock(size_t bytes);
void* TmmLockBlock(void* block);         // the block's address, null on failure
void TmmUnlockBlock(void* block);
void TmmFreeBlock(void* block);
// Has the kernel put in, in one call, the memory of `bytes` bytes at
// `address` that are about to be written (a band buffer): fresh memory
// otherwise costs a fault at the first write of each 4 KB page, and faults
// are slow on these machines. Nothing happens where the kernel cannot.
void TmmPrefaultBytes(void* address, size_t bytes);

// One block of a page's size (kTmmPageSize) from the page pool: whatever a
// page held before, not cleared. Locked, unlocked and freed as any block.
// The pool takes its memory in huge pages where the kernel offers them, so
// that a fresh page costs one fault per 2 MB rather than one per 4 KB.
void* TmmAllocPage();

struct TmmPagePoolState {
    uint32_t pagesInUse = 0;
    uint32_t chunksHeld = 0;   // chunks of the pool holding memory
    uint32_t chunkPages = 0;   // pages of one chunk
    bool hugePages = false;    // the kernel took the pool's huge-page advice
    uint32_t chunksFilling = 0; // chunks queued for or being filled in ahead
};
TmmPagePoolState TmmGetPagePoolState();

// Has the pool fill in, in the background, fresh memory for `pages` pages
// that are about to be written (a picture being read), so that writing them
// meets no first-touch faults. The pages handed out are the same either way.
void TmmFillPoolAhead(uint32_t pages);

// Test hook: after `allowed` further successful allocations every allocation
// fails, until called again with a negative count.
void TmmFailAllocationsAfter(int allowed);
