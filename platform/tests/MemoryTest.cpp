/*
 * Checks the Global and Local memory calls through their public results alone: handles, lock
 * counts, sizes, flags and contents. Moveable blocks are reached by locking a handle, while fixed
 * blocks are their own address, and the tests follow both through growing, shrinking and freeing.
 * Refusals matter as much as successes: each call has its own failure value, and a failed call
 * must leave the block unchanged. Unlocks have to balance locks, and a pointer from an earlier
 * lock is not used again after a reallocation. The injected allocation failures are switched off
 * again by the test that sets them.
 */
#include "platform/win/Memory.h"

#include <cstring>
#include <gtest/gtest.h>
#include <sys/sysinfo.h>

namespace {

// Byte i is i * 7 + 3 modulo 256, so it starts 3, 10, 17. As 7 is odd, no value comes twice within
// 256 bytes, and a shifted or partial copy shows up.
std::vector<unsigned char> Pattern(size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

} // namespace

TEST(Memory, MoveableBlockCountsLocksAndStartsZeroed)
{
    HGLOBAL block = GlobalAlloc(GHND, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 100u);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);

    auto* first = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(static_cast<void*>(first), block); // the handle is not the pointer
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(first[i], 0) << i;
    // A second lock adds to the count but must give the same address, since the first pointer is
    // still in use.
    EXPECT_EQ(GlobalLock(block), first);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
    EXPECT_EQ(GlobalHandle(first), block);

    EXPECT_TRUE(GlobalUnlock(block));  // still locked once
    EXPECT_FALSE(GlobalUnlock(block)); // now unlocked
    EXPECT_FALSE(GlobalUnlock(block)); // was not locked
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    // The free calls answer null on success and the handle itself on failure.
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(Memory, ReAllocKeepsContentsEvenWhileLocked)
{
    const auto bytes = Pattern(40);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 40);
    ASSERT_NE(block, nullptr);
    // This lock is held on purpose until the last unlock of the test, so both reallocations below
    // happen with a count of 1.
    std::memcpy(GlobalLock(block), bytes.data(), 40);

    // Grown while locked, as a growing array does: same handle, same bytes,
    // the new tail zeroed on request, and the lock count kept.
    HGLOBAL grown = GlobalReAlloc(block, 100000, GMEM_MOVEABLE | GMEM_ZEROINIT);
    ASSERT_EQ(grown, block);
    EXPECT_EQ(GlobalSize(block), 100000u);
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 1u);
    // Growing may have moved the bytes, so the address is asked for again instead of reusing the
    // first one. The count is 2 until the unlock below.
    auto* data = static_cast<unsigned char*>(GlobalLock(block));
    EXPECT_EQ(std::memcmp(data, bytes.data(), 40), 0);
    // The first and the last of the added bytes, 40 and 99999, stand for the whole zeroed tail.
    EXPECT_EQ(data[40], 0);
    EXPECT_EQ(data[99999], 0);
    GlobalUnlock(block);

    ASSERT_EQ(GlobalReAlloc(block, 10, GMEM_MOVEABLE), block);
    EXPECT_EQ(GlobalSize(block), 10u);
    EXPECT_EQ(std::memcmp(GlobalLock(block), bytes.data(), 10), 0);
    GlobalUnlock(block);
    // The second unlock pairs with the lock taken before the block was grown; the first pairs with
    // the comparison just above.
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(Memory, BadHandlesFailWithoutHarm)
{
    HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 16);
    void* moveableData = GlobalLock(moveable);
    // Freed at once and followed by another allocation, so that the stale handle may point at a
    // slot in use again. It must still be refused.
    HGLOBAL freed = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_EQ(GlobalFree(freed), nullptr);
    HGLOBAL reused = GlobalAlloc(GMEM_MOVEABLE, 16); // may take the freed slot
    int onStack = 0;

    struct Case {
        const char* what;
        HGLOBAL handle;
    } cases[] = {
        {"freed handle", freed},
        {"address of a stack variable", &onStack},
        {"data pointer of a moveable block", moveableData},
        {"made-up handle value", reinterpret_cast<HGLOBAL>(uintptr_t(0x123456))},
        {"made-up tagged value", reinterpret_cast<HGLOBAL>(uintptr_t(0x7FFF0006))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // If the stale value were equal to the live handle, the calls below would work on that
        // block and free it, so the case stops here.
        ASSERT_NE(c.handle, reused);
        EXPECT_EQ(GlobalLock(c.handle), nullptr);
        EXPECT_FALSE(GlobalUnlock(c.handle));
        EXPECT_EQ(GlobalSize(c.handle), 0u);
        EXPECT_EQ(GlobalFlags(c.handle), static_cast<UINT>(GMEM_INVALID_HANDLE));
        EXPECT_EQ(GlobalReAlloc(c.handle, 64, GMEM_MOVEABLE), nullptr);
        EXPECT_EQ(GlobalDiscard(c.handle), nullptr);
        // Handing the same value back is how a free reports failure; null would mean it had
        // worked.
        EXPECT_EQ(GlobalFree(c.handle), c.handle);
        EXPECT_EQ(LocalFree(c.handle), c.handle);
    }
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);

    GlobalUnlock(moveable);
    EXPECT_EQ(GlobalFree(moveable), nullptr);
    EXPECT_EQ(GlobalFree(moveable), moveable); // a second free is refused
    EXPECT_EQ(GlobalFree(reused), nullptr);
}

TEST(Memory, DiscardableBlocksAreDiscardedAndBroughtBack)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 256);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(GlobalFlags(block) & GMEM_DISCARDABLE);

    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalDiscard(block), nullptr); // a locked block stays
    GlobalUnlock(block);

    // Discarding gives up the contents but keeps the handle: the size drops to 0 and locking
    // yields null until a reallocation gives the block memory again.
    ASSERT_EQ(GlobalDiscard(block), block);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_TRUE(GlobalFlags(block) & GMEM_DISCARDED);
    EXPECT_EQ(GlobalLock(block), nullptr);

    ASSERT_EQ(GlobalReAlloc(block, 64, GMEM_MOVEABLE | GMEM_ZEROINIT), block);
    EXPECT_FALSE(GlobalFlags(block) & GMEM_DISCARDED);
    EXPECT_EQ(GlobalSize(block), 64u);
    auto* data = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[63], 0);
    GlobalUnlock(block);

    // Only discardable blocks can be discarded; the flag can be changed.
    HGLOBAL plain = GlobalAlloc(GMEM_MOVEABLE, 8);
    EXPECT_EQ(GlobalDiscard(plain), nullptr);
    EXPECT_EQ(GlobalSize(plain), 8u);
    // With GMEM_MODIFY the call changes attributes only, so the size of 0 does not empty the
    // block.
    ASSERT_EQ(GlobalReAlloc(plain, 0, GMEM_MODIFY | GMEM_DISCARDABLE), plain);
    EXPECT_EQ(GlobalDiscard(plain), plain);

    // A moveable block of no bytes starts out discarded.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(GlobalFlags(empty) & GMEM_DISCARDED);

    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalFree(plain), nullptr);
    EXPECT_EQ(GlobalFree(empty), nullptr);
}

TEST(Memory, FixedBlocksAreTheirOwnPointers)
{
    HGLOBAL block = GlobalAlloc(GPTR, 32);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(block);
    EXPECT_EQ(bytes[31], 0);
    bytes[0] = 42;
    EXPECT_EQ(GlobalLock(block), block);
    EXPECT_EQ(GlobalHandle(block), block);
    // Locking a fixed block returns its address and counts nothing, so no unlock is needed.
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);

    // A fixed block grows only when it may move; it then has a new address.
    EXPECT_EQ(GlobalReAlloc(block, 1 << 20, 0), nullptr);
    HGLOBAL moved = GlobalReAlloc(block, 1 << 20, GMEM_MOVEABLE);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(moved)[0], 42);
    EXPECT_EQ(GlobalSize(moved), size_t(1) << 20);
    // The allocator may have grown the block in place. Only when the address changed must the old
    // one be unknown, with size 0.
    if (moved != block) {
        EXPECT_EQ(GlobalSize(block), 0u);
    }
    EXPECT_EQ(GlobalFree(moved), nullptr);

    HLOCAL local = LocalAlloc(LPTR, 10);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(LocalSize(local), 10u);
    EXPECT_EQ(LocalFree(local), nullptr);
}

TEST(Memory, LocalBlocksReportLocalFlags)
{
    HLOCAL block = LocalAlloc(LMEM_MOVEABLE | LMEM_DISCARDABLE, 4096);
    ASSERT_NE(block, nullptr);
    auto* data = static_cast<char*>(LocalLock(block));
    ASSERT_NE(data, nullptr);
    std::strcpy(data, "table");
    // The low byte of the flags is the lock count, here 1. Comparing for equality also shows that
    // no other flag is set.
    EXPECT_EQ(LocalFlags(block), static_cast<UINT>(LMEM_DISCARDABLE | 1));
    // False means here that the count has reached 0, not that the call failed.
    EXPECT_FALSE(LocalUnlock(block));
    ASSERT_EQ(LocalReAlloc(block, 8192, LMEM_MOVEABLE), block);
    EXPECT_STREQ(static_cast<char*>(LocalLock(block)), "table");
    LocalUnlock(block);
    EXPECT_GT(LocalCompact(0xFFFFFFFFu), 0u);
    EXPECT_EQ(LocalFree(block), nullptr);
}

TEST(Memory, InjectedAndImpossibleAllocationsFailCleanly)
{
    HGLOBAL kept = GlobalAlloc(GMEM_MOVEABLE, 16);
    // Fifteen characters and the terminator fill the 16 bytes exactly.
    std::memcpy(GlobalLock(kept), "sixteen bytes..", 16);
    GlobalUnlock(kept);

    // One more allocation succeeds and those after it fail, for Global and Local calls alike,
    // until -1 is set.
    vl::platform::FailAllocationsAfter(1);
    HGLOBAL one = GlobalAlloc(GMEM_MOVEABLE, 8);
    EXPECT_NE(one, nullptr);
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 8), nullptr);
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, 8), nullptr);
    // A failed growth leaves the block as it was.
    EXPECT_EQ(GlobalReAlloc(kept, 4096, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(kept), 16u);
    EXPECT_STREQ(static_cast<char*>(GlobalLock(kept)), "sixteen bytes..");
    GlobalUnlock(kept);
    EXPECT_EQ(GlobalReAlloc(kept, 8, GMEM_MOVEABLE), kept); // shrinking needs nothing new
    vl::platform::FailAllocationsAfter(-1);

    // With the injection off, these two are refused for their size alone.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, SIZE_MAX / 2), nullptr);
    EXPECT_EQ(GlobalReAlloc(kept, SIZE_MAX / 2, GMEM_MOVEABLE), nullptr);
    EXPECT_EQ(GlobalSize(kept), 8u);
    EXPECT_EQ(GlobalFree(one), nullptr);
    EXPECT_EQ(GlobalFree(kept), nullptr);
}

TEST(Memory, MemoryStatusReportsPhysicalMemory)
{
    MEMORYSTATUS status {};
    GlobalMemoryStatus(&status);
    struct sysinfo info {};
    ASSERT_EQ(sysinfo(&info), 0);
    EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
    // Linux gives the total in units of mem_unit bytes, so the two must be multiplied to compare
    // with bytes.
    EXPECT_EQ(status.dwTotalPhys, static_cast<size_t>(info.totalram) * info.mem_unit);
    // Free memory changes from moment to moment, so it is checked against bounds and not against a
    // second reading.
    EXPECT_GT(status.dwAvailPhys, 0u);
    EXPECT_LE(status.dwAvailPhys, status.dwTotalPhys);
    EXPECT_LE(status.dwMemoryLoad, 100u);
    EXPECT_GE(status.dwTotalPageFile, status.dwTotalPhys);
    EXPECT_LE(status.dwAvailVirtual, status.dwTotalVirtual);
}
