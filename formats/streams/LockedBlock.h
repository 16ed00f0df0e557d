// Moveable memory blocks that a codec or coder keeps locked from its start
// to its end (its buffers, tables and stacks).
#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>

// Allocates and locks a block: its address, or null (and a null handle)
// when memory fails.
void* NewLockedGlobal(size_t bytes, HGLOBAL* handle);
void* NewLockedLocal(size_t bytes, HLOCAL* handle);

// Unlocks and frees the block when there is one; the handle becomes null.
void FreeLockedGlobal(HGLOBAL* handle);
void FreeLockedLocal(HLOCAL* handle);
