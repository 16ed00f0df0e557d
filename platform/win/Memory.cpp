// Moveable global and local memory over the C heap.
//
// Every block lives in one slot of a table. A fixed block is reached through
// its own data pointer, as callers use fixed blocks as plain pointers. A
// moveable block gets a handle that encodes its slot index and a generation
// count; its low bits are a tag that no heap pointer has (heap pointers are at
// least 8-byte aligned), so a handle is never mistaken for a pointer and a
// stale or made-up handle is recognised instead of being followed.
#include "platform/win/Memory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr uintptr_t kHandleTag = 0x6;     // low 4 bits of every moveable handle
constexpr uintptr_t kTagMask = 0xF;
constexpr unsigned kIndexBits = 28;
constexpr uintptr_t kIndexMask = (uintptr_t(1) << kIndexBits) - 1;
constexpr uintptr_t kGenerationMask = 0xFFFFF; // 20 bits, so handles stay below 2^52
// Larger requests fail at once, as no machine this runs on could give them;
// it keeps a hostile size from reaching the C heap.
constexpr size_t kLargestBlock = size_t(1) << 40;

struct Block {
    void* data = nullptr;
    size_t size = 0;
    unsigned lockCount = 0;
    uintptr_t generation = 1;
    bool live = false;
    bool fixed = false;
    bool discardable = false;
    bool discarded = false;
    bool shared = false;
};

class BlockTable {
public:
    std::mutex mutex;
    long allocationsLeft = -1; // -1: no failures are injected

    // Whether one more allocation may be made; counts it when failures are
    // being injected.
    bool Permit(size_t bytes)
    {
        if (bytes > kLargestBlock)
            return false;
        if (allocationsLeft < 0)
            return true;
        if (allocationsLeft == 0)
            return false;
        --allocationsLeft;
        return true;
    }

    // Answers the slot of a handle or fixed pointer, or null when it names
    // no live block.
    Block* Find(HANDLE handle, size_t* indexOut = nullptr)
    {
        auto value = reinterpret_cast<uintptr_t>(handle);
        if (value == 0)
            return nullptr;
        if ((value & kTagMask) == kHandleTag) {
            size_t index = (value >> 4) & kIndexMask;
            uintptr_t generation = (value >> (4 + kIndexBits)) & kGenerationMask;
            if (index >= blocks_.size())
                return nullptr;
            Block& block = blocks_[index];
            if (!block.live || block.fixed || block.generation != generation)
                return nullptr;
            if (indexOut)
                *indexOut = index;
            return &block;
        }
        auto it = byPointer_.find(handle);
        if (it == byPointer_.end())
            return nullptr;
        Block& block = blocks_[it->second];
        if (!block.fixed)
            return nullptr; // a moveable block's data pointer is not its handle
        if (indexOut)
            *indexOut = it->second;
        return &block;
    }

    HANDLE HandleOf(size_t index) const
    {
        const Block& block = blocks_[index];
        if (block.fixed)
            return block.data;
        uintptr_t value = ((block.generation & kGenerationMask) << (4 + kIndexBits)) | (uintptr_t(index) << 4) | kHandleTag;
        return reinterpret_cast<HANDLE>(value);
    }

    // Takes a free slot; null when the table is full.
    Block* NewSlot(size_t* indexOut)
    {
        size_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (blocks_.size() > kIndexMask)
                return nullptr;
            index = blocks_.size();
            blocks_.emplace_back();
        }
        Block& block = blocks_[index];
        uintptr_t generation = block.generation;
        block = Block{};
        block.generation = generation;
        block.live = true;
        *indexOut = index;
        return &block;
    }

    void Release(size_t index)
    {
        Block& block = blocks_[index];
        SetData(index, nullptr);
        block.live = false;
        block.generation = (block.generation + 1) & kGenerationMask;
        if (block.generation == 0)
            block.generation = 1;
        free_.push_back(index);
    }

    // Replaces the data pointer of a slot, keeping the pointer index current.
    void SetData(size_t index, void* data)
    {
        Block& block = blocks_[index];
        if (block.data)
            byPointer_.erase(block.data);
        block.data = data;
        if (data)
            byPointer_[data] = index;
    }

    bool IndexOfPointer(LPCVOID pointer, size_t* indexOut) const
    {
        auto it = byPointer_.find(const_cast<void*>(pointer));
        if (it == byPointer_.end())
            return false;
        *indexOut = it->second;
        return true;
    }

private:
    std::vector<Block> blocks_;
    std::vector<size_t> free_;
    std::unordered_map<void*, size_t> byPointer_;
};

BlockTable& Table()
{
    static BlockTable* table = new BlockTable; // lives as long as the process
    return *table;
}

// Never asks the heap for 0 bytes, so every block has a distinct pointer.
void* HeapAlloc(size_t bytes, bool zero)
{
    size_t real = std::max<size_t>(bytes, 1);
    return zero ? std::calloc(1, real) : std::malloc(real);
}

HANDLE Alloc(UINT flags, size_t bytes, bool local)
{
    bool discardable = local ? (flags & LMEM_DISCARDABLE) != 0 : (flags & GMEM_DISCARDABLE) != 0;
    bool moveable = (flags & GMEM_MOVEABLE) != 0;
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    void* data = nullptr;
    // A moveable block of 0 bytes starts out discarded: a handle with no memory.
    if (!(moveable && bytes == 0)) {
        if (!table.Permit(bytes))
            return nullptr;
        data = HeapAlloc(bytes, (flags & GMEM_ZEROINIT) != 0);
        if (!data)
            return nullptr;
    }
    size_t index;
    Block* block = table.NewSlot(&index);
    if (!block) {
        std::free(data);
        return nullptr;
    }
    block->size = data ? bytes : 0;
    block->fixed = !moveable;
    block->discardable = moveable && discardable;
    block->discarded = moveable && !data;
    block->shared = (flags & GMEM_SHARE) != 0 && !local;
    table.SetData(index, data);
    return table.HandleOf(index);
}

HANDLE ReAlloc(HANDLE mem, size_t bytes, UINT flags, bool local)
{
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    size_t index;
    Block* block = table.Find(mem, &index);
    if (!block)
        return nullptr;

    if (flags & GMEM_MODIFY) {
        // Only the attributes change. A fixed block may become moveable, which
        // gives it a handle of its own.
        if (block->fixed) {
            if (flags & GMEM_MOVEABLE) {
                block->fixed = false;
                block->lockCount = 0;
            }
        }
        if (!block->fixed)
            block->discardable = local ? (flags & LMEM_DISCARDABLE) != 0 : (flags & GMEM_DISCARDABLE) != 0;
        return table.HandleOf(index);
    }

    bool mayMove = (flags & GMEM_MOVEABLE) != 0;
    if (bytes == 0 && !block->fixed && mayMove) {
        // Size 0 with the moveable flag discards the block; only unlocked
        // discardable blocks can be discarded.
        if (block->lockCount != 0 || !block->discardable)
            return nullptr;
        std::free(block->data);
        table.SetData(index, nullptr);
        block->size = 0;
        block->discarded = true;
        return table.HandleOf(index);
    }

    if (block->discarded || !block->data) {
        if (!table.Permit(bytes))
            return nullptr;
        void* data = HeapAlloc(bytes, (flags & GMEM_ZEROINIT) != 0);
        if (!data)
            return nullptr;
        table.SetData(index, data);
        block->size = bytes;
        block->discarded = false;
        return table.HandleOf(index);
    }

    size_t oldSize = block->size;
    if (bytes <= oldSize) {
        // Shrinking never moves the block, so locked pointers stay good.
        block->size = bytes;
        return table.HandleOf(index);
    }
    // Growing may move the data. A moveable block may move even while locked
    // (its handle stays); a fixed block moves only when the caller allows it,
    // and then its pointer, which is its handle, changes.
    if (block->fixed && !mayMove)
        return nullptr;
    if (!block->fixed && block->lockCount != 0 && !mayMove)
        return nullptr;
    if (!table.Permit(bytes))
        return nullptr;
    void* data = std::realloc(block->data, bytes);
    if (!data)
        return nullptr;
    if (flags & GMEM_ZEROINIT)
        std::memset(static_cast<char*>(data) + oldSize, 0, bytes - oldSize);
    // realloc may have freed the old pointer; SetData only drops it from the
    // index by value and never reads through it.
    table.SetData(index, data);
    block->size = bytes;
    return table.HandleOf(index);
}

LPVOID Lock(HANDLE mem)
{
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    Block* block = table.Find(mem);
    if (!block || !block->data)
        return nullptr;
    if (!block->fixed)
        ++block->lockCount;
    return block->data;
}

BOOL Unlock(HANDLE mem)
{
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    Block* block = table.Find(mem);
    if (!block || block->fixed || block->lockCount == 0)
        return FALSE;
    --block->lockCount;
    return block->lockCount != 0 ? TRUE : FALSE;
}

size_t Size(HANDLE mem)
{
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    Block* block = table.Find(mem);
    return block ? block->size : 0;
}

UINT Flags(HANDLE mem, bool local)
{
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    Block* block = table.Find(mem);
    if (!block)
        return GMEM_INVALID_HANDLE;
    UINT flags = std::min<unsigned>(block->lockCount, GMEM_LOCKCOUNT);
    if (block->discardable)
        flags |= local ? LMEM_DISCARDABLE : GMEM_DISCARDABLE;
    if (block->discarded)
        flags |= GMEM_DISCARDED;
    if (block->shared)
        flags |= GMEM_DDESHARE;
    return flags;
}

HANDLE Free(HANDLE mem)
{
    if (mem == nullptr)
        return nullptr;
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    size_t index;
    Block* block = table.Find(mem, &index);
    if (!block)
        return mem;
    void* data = block->data;
    table.Release(index);
    std::free(data);
    return nullptr;
}

} // namespace

namespace vl::platform {

void FailAllocationsAfter(long successes)
{
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    table.allocationsLeft = successes < 0 ? -1 : successes;
}

bool PermitAllocation(size_t bytes)
{
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    return table.Permit(bytes);
}

} // namespace vl::platform

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) { return Alloc(flags, bytes, false); }
HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, UINT flags) { return ReAlloc(mem, bytes, flags, false); }
LPVOID GlobalLock(HGLOBAL mem) { return Lock(mem); }
BOOL GlobalUnlock(HGLOBAL mem) { return Unlock(mem); }
size_t GlobalSize(HGLOBAL mem) { return Size(mem); }
UINT GlobalFlags(HGLOBAL mem) { return Flags(mem, false); }
HGLOBAL GlobalFree(HGLOBAL mem) { return Free(mem); }

HGLOBAL GlobalHandle(LPCVOID pointer)
{
    if (pointer == nullptr)
        return nullptr;
    BlockTable& table = Table();
    std::lock_guard lock(table.mutex);
    size_t index;
    if (!table.IndexOfPointer(pointer, &index))
        return nullptr;
    return table.HandleOf(index);
}

HGLOBAL GlobalDiscard(HGLOBAL mem) { return ReAlloc(mem, 0, GMEM_MOVEABLE, false); }

HLOCAL LocalAlloc(UINT flags, size_t bytes) { return Alloc(flags, bytes, true); }
HLOCAL LocalReAlloc(HLOCAL mem, size_t bytes, UINT flags) { return ReAlloc(mem, bytes, flags, true); }
LPVOID LocalLock(HLOCAL mem) { return Lock(mem); }
BOOL LocalUnlock(HLOCAL mem) { return Unlock(mem); }
size_t LocalSize(HLOCAL mem) { return Size(mem); }
UINT LocalFlags(HLOCAL mem) { return Flags(mem, true); }
HLOCAL LocalFree(HLOCAL mem) { return Free(mem); }

namespace {

// Reads one "Name:   value kB" line of /proc/meminfo, in bytes; 0 when absent.
uint64_t MemInfoBytes(const char* name)
{
    FILE* file = std::fopen("/proc/meminfo", "re");
    if (!file)
        return 0;
    char line[256];
    uint64_t result = 0;
    size_t nameLength = std::strlen(name);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, name, nameLength) == 0 && line[nameLength] == ':') {
            unsigned long long kb = 0;
            if (std::sscanf(line + nameLength + 1, "%llu", &kb) == 1)
                result = static_cast<uint64_t>(kb) * 1024;
            break;
        }
    }
    std::fclose(file);
    return result;
}

size_t ClampToSize(uint64_t value)
{
    return value > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(value);
}

} // namespace

// The heap has no fixed size here; the answer is the largest block that could
// be had, which is the memory still available, held within the UINT range.
UINT LocalCompact(UINT /*minFree*/)
{
    uint64_t available = MemInfoBytes("MemAvailable");
    if (available == 0) {
        struct sysinfo info {};
        if (::sysinfo(&info) == 0)
            available = static_cast<uint64_t>(info.freeram) * info.mem_unit;
    }
    return available > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<UINT>(available);
}

void GlobalMemoryStatus(MEMORYSTATUS* status)
{
    if (!status)
        return;
    MEMORYSTATUS result {};
    result.dwLength = sizeof(MEMORYSTATUS);
    struct sysinfo info {};
    uint64_t totalPhys = 0;
    uint64_t availPhys = 0;
    uint64_t totalSwap = 0;
    uint64_t freeSwap = 0;
    if (::sysinfo(&info) == 0) {
        totalPhys = static_cast<uint64_t>(info.totalram) * info.mem_unit;
        availPhys = static_cast<uint64_t>(info.freeram) * info.mem_unit;
        totalSwap = static_cast<uint64_t>(info.totalswap) * info.mem_unit;
        freeSwap = static_cast<uint64_t>(info.freeswap) * info.mem_unit;
    }
    // MemAvailable counts reclaimable caches too, which is what "available"
    // means to a program deciding how much to take.
    if (uint64_t available = MemInfoBytes("MemAvailable"); available != 0)
        availPhys = available;
    if (availPhys > totalPhys)
        availPhys = totalPhys;
    result.dwTotalPhys = ClampToSize(totalPhys);
    result.dwAvailPhys = ClampToSize(availPhys);
    result.dwTotalPageFile = ClampToSize(totalPhys + totalSwap);
    result.dwAvailPageFile = ClampToSize(availPhys + freeSwap);
    result.dwMemoryLoad = totalPhys == 0 ? 0 : static_cast<DWORD>(100 - availPhys * 100 / totalPhys);

    uint64_t totalVirtual = uint64_t(1) << 47; // the user address space of x86-64
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        totalVirtual = limit.rlim_cur;
    uint64_t usedVirtual = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "re")) {
        unsigned long long pages = 0;
        if (std::fscanf(file, "%llu", &pages) == 1)
            usedVirtual = pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        std::fclose(file);
    }
    result.dwTotalVirtual = ClampToSize(totalVirtual);
    result.dwAvailVirtual = ClampToSize(usedVirtual < totalVirtual ? totalVirtual - usedVirtual : 0);
    *status = result;
}
