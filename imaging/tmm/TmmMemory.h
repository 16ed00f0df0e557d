// Memory blocks of the tiled memory: the record block, the pages and the
// work blocks. A block is reached through its handle and locked to get its
// address, as moveable global memory is.
#pragma once

#include <cstddef>

void* TmmAllocBlock(size_t bytes);       // null when memory cannot be had
void* TmmLockBlock(void* block);         // the block's address, null on failure
void TmmUnlockBlock(void* block);
void TmmFreeBlock(void* block);

// Test hook: after `allowed` further successful allocations every allocation
// fails, until called again with a negative count.
void TmmFailAllocationsAfter(int allowed);
