// One growable byte stream in a moveable memory block, read and written like
// a file. The BMP codec uses it in place of its file for the clipboard's
// device-independent bitmaps.
//
// The block grows in steps that at least double it, so writing a large
// bitmap piece by piece costs a few reallocations, not one per write; the
// stream keeps its logical size apart from the block's capacity and trims
// the block to the logical size when it is detached, so the caller sees a
// block of exactly the bytes written.
//
// There is one stream per process. The stream argument of the read, write
// and seek calls is the value the codec context carries for it; the stream
// ignores it.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

struct MemoryStream {
    HGLOBAL block = nullptr;
    uint32_t size = 0;     // the logical size: the bytes written or seeked over
    uint32_t capacity = 0; // the block's size
    BYTE* base = nullptr;  // locked while attached
    uint32_t position = 0;
};

extern MemoryStream g_memoryStream;

// Streams are at most this long, so that every size and position is also a
// non-negative 32-bit result.
constexpr uint32_t kMemoryStreamMaxSize = 0x7FFFFFFF;

// Takes the block and its first `size` bytes as the stream (a size beyond
// the block is cut to it), locks it and sets the position to 0. Answers the
// base pointer, null when the block cannot be locked.
BYTE* AttachMemoryStream(HGLOBAL block, uint32_t size);
// Trims the block to the logical size, unlocks it and hands it back; the
// handle may differ from the one attached when the block had to move. Null
// after a failed growth, when the stream holds no block.
HGLOBAL DetachMemoryStream();

// Copies up to n bytes from the position: the count copied, 0 at the end.
int32_t MemoryStreamRead(uint32_t stream, void* destination, uint32_t n);
// Copies n bytes to the position, growing the stream when they reach past
// its end: n, or -1 when the block cannot grow (the stream then holds no
// block and must be attached again).
int32_t MemoryStreamWrite(uint32_t stream, const void* source, uint32_t n);
// Moves the position: origin 0 from the start, 1 from the position, 2 from
// the end. A target past the end grows the stream to it, with zero bytes.
// The new position, or -1 for a target before the start, beyond the largest
// size, or when the block cannot grow.
int32_t MemoryStreamSeek(uint32_t stream, int32_t offset, int origin);
