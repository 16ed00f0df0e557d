// Copy, fill and compare functions that engine code calls instead of the C
// runtime's, and the thin wrappers over local and moveable global memory
// blocks (MemoryBlocks.cpp).
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

// Copies forward, four bytes at a time and then the rest; the blocks must not
// overlap (use MemMove for that).
void* MemCopy(void* destination, const void* source, uint32_t n);
void* MemFill(void* destination, BYTE value, uint32_t n);
void* MemMove(void* destination, const void* source, uint32_t n);
// 0 when equal, else -1 or 1 by the first differing byte taken as unsigned.
int MemCompare(const void* a, const void* b, uint32_t n);

UINT CompactLocalHeap();
HLOCAL LocalAllocFixed(uint16_t n);
HLOCAL FreeLocalFixed(HLOCAL block);
HLOCAL LocalAllocMoveable(uint32_t n);
void* LockLocalBlock(HLOCAL block);
BOOL UnlockLocalBlock(HLOCAL block);
HLOCAL FreeLocalBlock(HLOCAL block);
HLOCAL ReallocLocalBlock(HLOCAL block, uint16_t n);
HGLOBAL ReallocMovableBlock(HGLOBAL handle, uint32_t n);
// Grows the block to offset + count bytes and copies the data in at the
// offset; the new handle, or null when the block cannot grow.
HGLOBAL AppendToMovableBlock(const void* data, HGLOBAL handle, uint16_t count, uint16_t offset);
