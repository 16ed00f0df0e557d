// Tiled-memory blocks are moveable global memory of the platform layer,
// except the pages, which come from a pool of their own.
//
// The pool reserves address space for every page the manager can index at
// once and hands it out in chunks of 128 pages (6 MB, three whole 2 MB huge
// pages), advised as huge pages. The first write of a fresh 4 KB page costs
// a fault and the kernel clearing it; a picture of 25 megapixels meets
// eighteen thousand of them, against fewer than forty huge ones. Pages that
// are freed stay with their chunk for the next image; a chunk that empties
// is handed back to the system lazily (MADV_FREE: the kernel takes the
// memory when it needs it, and until then the next image writes it without
// faults), except the few most recently emptied, which are kept.
//
// A picture being read takes fresh chunks one after another, and on these
// machines the first touch of fresh memory is the slowest part of reading
// one. So when a fresh chunk is taken, a helper thread has the kernel fill
// it and the next few in (MADV_POPULATE_WRITE) while the reader works: the
// reader then writes memory that is already there. The pages handed out are
// the same either way.
//
// Sanitizer builds keep the pages on the heap, where the sanitizer watches
// every byte.
#include "imaging/tmm/TmmMemory.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>

#include <sys/mman.h>

#include "imaging/tmm/TmmTypes.h"
#include "platform/win/Memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define VL_TMM_HEAP_PAGES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VL_TMM_HEAP_PAGES 1
#endif
#endif

namespace {

constexpr size_t kHugePageBytes = size_t(2) << 20;
constexpr uint32_t kChunkPages = 128;
constexpr size_t kChunkBytes = size_t(kChunkPages) * kTmmPageSize;
static_assert(kChunkBytes % kHugePageBytes == 0);
// Every page index, the scratch page and the bilevel staging blocks.
constexpr uint32_t kChunkCount = (kTmmMaxPageIndex + 2 * kChunkPages) / kChunkPages;
// Emptied chunks that keep their memory for the next image.
constexpr uint32_t kWarmChunks = 2;
// Fresh chunks filled in ahead of the one being taken.
constexpr uint32_t kAheadChunks = 2;

struct Chunk {
    uint64_t used[2] = {0, 0}; // a bit per page
    uint32_t count = 0;
    bool holding = false;      // has memory (was written since it was last given back)
    bool lent = false;         // empty and handed back lazily; the kernel may have taken it
    bool filling = false;      // waiting for the helper thread or being filled by it
};

class PagePool {
public:
    void* Allocate()
    {
        std::lock_guard lock(mutex_);
        if (!Reserve())
            return nullptr;
        // A chunk that holds memory already first: its pages cost no faults.
        int fresh = -1;
        for (uint32_t i = 0; i < kChunkCount; ++i) {
            Chunk& chunk = chunks_[i];
            if (chunk.count == kChunkPages)
                continue;
            if (!chunk.holding) {
                if (fresh < 0)
                    fresh = static_cast<int>(i);
                continue;
            }
            return Take(i);
        }
        if (fresh < 0)
            return nullptr;
        chunks_[fresh].holding = true;
        ++holding_;
        FillAhead(static_cast<uint32_t>(fresh), (1 + kAheadChunks) * kChunkPages);
        return Take(static_cast<uint32_t>(fresh));
    }

    bool Owns(const void* p) const
    {
        auto* byte = static_cast<const uint8_t*>(p);
        return base_ != nullptr && byte >= base_ && byte < base_ + size_t(kChunkCount) * kChunkBytes;
    }

    void Free(void* p)
    {
        std::lock_guard lock(mutex_);
        const size_t offset = static_cast<size_t>(static_cast<uint8_t*>(p) - base_);
        const uint32_t index = static_cast<uint32_t>(offset / kChunkBytes);
        const uint32_t page = static_cast<uint32_t>(offset % kChunkBytes / kTmmPageSize);
        Chunk& chunk = chunks_[index];
        const uint64_t bit = uint64_t(1) << (page % 64);
        if (offset % kTmmPageSize != 0 || !(chunk.used[page / 64] & bit))
            return; // not a page handed out: nothing to give back
        chunk.used[page / 64] &= ~bit;
        --chunk.count;
        --inUse_;
        if (chunk.count == 0) {
            recentlyEmptied_[next_++ % kWarmChunks] = index;
            GiveBackColdChunks();
        }
    }

    TmmPagePoolState State()
    {
        std::lock_guard lock(mutex_);
        TmmPagePoolState state;
        state.pagesInUse = inUse_;
        state.chunksHeld = holding_;
        state.chunkPages = kChunkPages;
        state.hugePages = huge_;
        for (const Chunk& chunk : chunks_)
            state.chunksFilling += chunk.filling ? 1 : 0;
        return state;
    }

private:
    bool Reserve()
    {
        if (base_ != nullptr)
            return true;
        if (failed_)
            return false;
        const size_t bytes = size_t(kChunkCount) * kChunkBytes + kHugePageBytes;
        void* area = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (area == MAP_FAILED) {
            failed_ = true;
            return false;
        }
        const auto start = reinterpret_cast<uintptr_t>(area);
        const uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
        base_ = reinterpret_cast<uint8_t*>(aligned);
#ifdef MADV_HUGEPAGE
        huge_ = madvise(base_, size_t(kChunkCount) * kChunkBytes, MADV_HUGEPAGE) == 0;
#endif
        for (uint32_t& c : recentlyEmptied_)
            c = kChunkCount;
        return true;
    }

    void* Take(uint32_t index)
    {
        Chunk& chunk = chunks_[index];
        if (chunk.lent) {
            chunk.lent = false;
            ++holding_;
        }
        const int word = chunk.used[0] != ~uint64_t(0) ? 0 : 1;
        const int bit = __builtin_ctzll(~chunk.used[word]);
        chunk.used[word] |= uint64_t(1) << bit;
        ++chunk.count;
        ++inUse_;
        return base_ + size_t(index) * kChunkBytes + size_t(word * 64 + bit) * kTmmPageSize;
    }

    // Empty chunks other than the most recently emptied give their memory
    // back to the system.
    void GiveBackColdChunks()
    {
        for (uint32_t i = 0; i < kChunkCount; ++i) {
            Chunk& chunk = chunks_[i];
            if (!chunk.holding || chunk.lent || chunk.count != 0)
                continue;
            bool warm = chunk.filling;
            for (uint32_t c : recentlyEmptied_)
                warm = warm || c == i;
            if (warm)
                continue;
            uint8_t* at = base_ + size_t(i) * kChunkBytes;
#ifdef MADV_FREE
            if (madvise(at, kChunkBytes, MADV_FREE) != 0)
#endif
                madvise(at, kChunkBytes, MADV_DONTNEED);
            chunk.lent = true;
            --holding_;
        }
    }

    // Has the helper threads fill in fresh chunks for `pages` more pages,
    // from chunk `first` on (the order Allocate takes them in): the free
    // pages of chunks already holding memory count, fresh chunks are filled
    // and count as holding from now on. Called with the lock held.
    void FillAhead(uint32_t first, uint32_t pages)
    {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
        if (!fillWorks_ || pages == 0)
            return;
        uint32_t counted = 0;
        for (uint32_t i = first; i < kChunkCount && counted < pages; ++i) {
            Chunk& chunk = chunks_[i];
            if (chunk.count == kChunkPages)
                continue;
            counted += kChunkPages - chunk.count;
            if (chunk.holding && !chunk.lent && i != first)
                continue; // its memory is there already
            if (!chunk.holding || chunk.lent) {
                chunk.lent = false;
                chunk.holding = true;
                ++holding_;
            }
            if (!chunk.filling) {
                chunk.filling = true;
                fillQueue_[(fillFirst_ + fillCount_++) % kFillQueue] = i;
            }
        }
        while (fillers_ < kFillers) {
            try {
                std::thread([this] { FillChunks(); }).detach();
            } catch (...) {
                break;
            }
            ++fillers_;
        }
        if (fillers_ == 0) {
            fillWorks_ = false;
            for (Chunk& chunk : chunks_)
                chunk.filling = false;
            fillCount_ = 0;
            return;
        }
        fillWake_.notify_all();
#else
        (void)first;
        (void)pages;
#endif
    }

public:
    // Has the helper threads fill in fresh chunks for `pages` pages about
    // to be written.
    void Expect(uint32_t pages)
    {
        std::lock_guard lock(mutex_);
        if (!Reserve())
            return;
        FillAhead(0, pages);
    }

private:
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // A helper thread: lives as long as the process, as the pool does.
    void FillChunks()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            fillWake_.wait(lock, [this] { return fillCount_ > 0; });
            const uint32_t index = fillQueue_[fillFirst_];
            fillFirst_ = (fillFirst_ + 1) % kFillQueue;
            --fillCount_;
            uint8_t* at = base_ + size_t(index) * kChunkBytes;
            lock.unlock();
            const bool filled = madvise(at, kChunkBytes, MADV_POPULATE_WRITE) == 0;
            const int failure = errno;
            lock.lock();
            chunks_[index].filling = false;
            if (!filled && failure == EINVAL)
                fillWorks_ = false; // a kernel without it: the reader faults its pages in itself
        }
    }
#endif

    static constexpr uint32_t kFillQueue = kChunkCount; // a chunk is queued at most once
    static constexpr uint32_t kFillers = 2;
    std::mutex mutex_;
    std::condition_variable fillWake_;
    uint32_t fillers_ = 0;
    bool fillWorks_ = true;
    uint32_t fillQueue_[kFillQueue] = {};
    uint32_t fillFirst_ = 0;
    uint32_t fillCount_ = 0;
    uint8_t* base_ = nullptr;
    bool failed_ = false;
    bool huge_ = false;
    Chunk chunks_[kChunkCount];
    uint32_t inUse_ = 0;
    uint32_t holding_ = 0;
    uint32_t recentlyEmptied_[kWarmChunks] = {};
    uint32_t next_ = 0;
};

PagePool& Pool()
{
    static PagePool* pool = new PagePool; // lives as long as the process
    return *pool;
}

} // namespace

void* TmmAllocBlock(size_t bytes) { return GlobalAlloc(GMEM_MOVEABLE, bytes == 0 ? 1 : bytes); }

void* TmmAllocZeroedBlock(size_t bytes)
{
    return GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes == 0 ? 1 : bytes);
}

void* TmmAllocPage()
{
#if VL_TMM_HEAP_PAGES
    return TmmAllocBlock(kTmmPageSize);
#else
    void* page = Pool().Allocate();
    if (page == nullptr)
        return TmmAllocBlock(kTmmPageSize);
    if (!vl::platform::PermitAllocation(kTmmPageSize)) {
        Pool().Free(page);
        return nullptr;
    }
    return page;
#endif
}

void TmmPrefaultBytes(void* address, size_t bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE) && !VL_TMM_HEAP_PAGES
    // Whole pages inside the range only: the bytes around them may belong
    // to other blocks, which the call must not touch (it would not change
    // them, but the range must be page-aligned).
    const uintptr_t page = 4096;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(address) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(address) + bytes) & ~(page - 1);
    if (address != nullptr && end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)address;
    (void)bytes;
#endif
}

void* TmmLockBlock(void* block) { return Pool().Owns(block) ? block : GlobalLock(block); }

void TmmUnlockBlock(void* block)
{
    if (!Pool().Owns(block))
        GlobalUnlock(block);
}

void TmmFreeBlock(void* block)
{
    if (Pool().Owns(block))
        Pool().Free(block);
    else
        GlobalFree(block);
}

TmmPagePoolState TmmGetPagePoolState() { return Pool().State(); }

void TmmFillPoolAhead(uint32_t pages)
{
#if !VL_TMM_HEAP_PAGES
    Pool().Expect(pages);
#else
    (void)pages;
#endif
}

void TmmFailAllocationsAfter(int allowed) { vl::platform::FailAllocationsAfter(allowed); }
