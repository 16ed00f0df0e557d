// The image registry: hands out the image descriptor records, numbers them
// with serial numbers, lets callers walk them in slot order and takes them
// back. Each record is its own moveable memory block, kept locked for the
// record's whole life. One user-interface thread; no locking.
#pragma once

#include <cstdint>

#include "imaging/image/ImageDescriptor.h"

constexpr int kImageDescriptorLimit = 1200;

// Clears the descriptor table and the image-window table (no records, no
// current window). AllocateImageDescriptor calls it on first use.
void InitImageRegistry();
// Releases the tables at engine shut-down. Records still registered are
// left to their owners; the tables start empty again on the next use.
void FreeImageRegistry();

// A new zero-filled record with an empty path and a fresh serial, in the
// lowest empty slot; null when 1200 records exist or memory is out.
ImageDescriptorRecord* AllocateImageDescriptor();
// Frees the record's text-layer and side blocks, then the record itself
// when it is registered. The caller frees the record's pixels first.
void FreeImageDescriptor(ImageDescriptorRecord* record);
// Puts `size` bytes into the record's side block, reusing the block when it
// is large enough; size 0 frees it. False when memory is out (the record's
// block is then as it was).
bool StoreImageSideBlock(ImageDescriptorRecord* record, const uint8_t* bytes, uint16_t size);
// A moveable copy of `size` bytes of a block; null for none or no memory.
HGLOBAL CopyMoveableBlock(HGLOBAL block, size_t size);

int16_t CountImageDescriptors();
int16_t GetImageDescriptorLimit();
// The n-th registered record in slot order (n from 0), null when fewer exist.
ImageDescriptorRecord* GetImageDescriptorByIndex(int n);
