#include "formats/streams/MemoryStream.h"

#include "platform/win/Memory.h"

#include <algorithm>
#include <cstring>

MemoryStream g_memoryStream;

namespace {

// Blocks grow to at least this, so small bitmaps need one allocation.
constexpr uint32_t kSmallestGrowth = 4096;

// Drops the block after a failed growth: it stays allocated under the
// caller's handle, but the stream no longer holds it.
void LoseBlock()
{
    MemoryStream& s = g_memoryStream;
    if (s.block)
        GlobalUnlock(s.block);
    s = MemoryStream{};
}

// Makes the logical size `newSize`, growing the block geometrically when it
// is too small and zeroing the bytes between the old and the new size.
bool GrowTo(uint32_t newSize)
{
    MemoryStream& s = g_memoryStream;
    if (!s.block || newSize > kMemoryStreamMaxSize) {
        LoseBlock();
        return false;
    }
    if (newSize > s.capacity) {
        uint64_t capacity = std::max<uint64_t>({uint64_t(s.capacity) * 2, newSize, kSmallestGrowth});
        capacity = std::min<uint64_t>(capacity, kMemoryStreamMaxSize);
        GlobalUnlock(s.block);
        HGLOBAL grown = GlobalReAlloc(s.block, static_cast<size_t>(capacity), GMEM_MOVEABLE);
        if (!grown) {
            s.base = nullptr;
            s.block = nullptr;
            LoseBlock();
            return false;
        }
        s.block = grown;
        s.base = static_cast<BYTE*>(GlobalLock(grown));
        if (!s.base) {
            LoseBlock();
            return false;
        }
        s.capacity = static_cast<uint32_t>(capacity);
    }
    if (newSize > s.size) {
        std::memset(s.base + s.size, 0, newSize - s.size);
        s.size = newSize;
    }
    return true;
}

} // namespace

BYTE* AttachMemoryStream(HGLOBAL block, uint32_t size)
{
    MemoryStream& s = g_memoryStream;
    s = MemoryStream{};
    BYTE* base = static_cast<BYTE*>(GlobalLock(block));
    if (!base)
        return nullptr;
    const size_t blockSize = GlobalSize(block);
    s.block = block;
    s.base = base;
    s.capacity = static_cast<uint32_t>(std::min<size_t>(blockSize, kMemoryStreamMaxSize));
    s.size = std::min(size, s.capacity);
    s.position = 0;
    return base;
}

HGLOBAL DetachMemoryStream()
{
    MemoryStream& s = g_memoryStream;
    HGLOBAL block = s.block;
    if (block) {
        // Shrinking in place keeps the block where it is; flags 0 never move it.
        if (s.capacity > s.size) {
            HGLOBAL trimmed = GlobalReAlloc(block, s.size, 0);
            if (trimmed)
                block = trimmed;
        }
        GlobalUnlock(block);
    }
    s = MemoryStream{};
    return block;
}

int32_t MemoryStreamRead(uint32_t, void* destination, uint32_t n)
{
    MemoryStream& s = g_memoryStream;
    if (!s.block || s.position >= s.size)
        return 0;
    const uint32_t take = std::min(n, s.size - s.position);
    if (take == 0)
        return 0;
    std::memcpy(destination, s.base + s.position, take);
    s.position += take;
    return static_cast<int32_t>(take);
}

int32_t MemoryStreamWrite(uint32_t, const void* source, uint32_t n)
{
    MemoryStream& s = g_memoryStream;
    if (!s.block || n > kMemoryStreamMaxSize - s.position) {
        LoseBlock();
        return -1;
    }
    const uint32_t end = s.position + n;
    if (end > s.size && !GrowTo(end))
        return -1;
    if (n > 0)
        std::memcpy(s.base + s.position, source, n);
    s.position = end;
    return static_cast<int32_t>(n);
}

int32_t MemoryStreamSeek(uint32_t, int32_t offset, int origin)
{
    MemoryStream& s = g_memoryStream;
    if (!s.block)
        return -1;
    int64_t base = 0;
    if (origin == 1)
        base = s.position;
    else if (origin == 2)
        base = s.size;
    else if (origin != 0)
        return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > kMemoryStreamMaxSize)
        return -1;
    if (target > s.size && !GrowTo(static_cast<uint32_t>(target)))
        return -1;
    s.position = static_cast<uint32_t>(target);
    return static_cast<int32_t>(target);
}
