/*
 * Checks a stack of 32-bit values that grows in fixed steps, and the helpers that allocate, grow,
 * lock and free Windows memory blocks. The stack tests follow count, capacity and the value handed
 * back through successful and failing calls. The block tests write bytes, enlarge the block and
 * read them back, taking a new lock after each change of size.
 */
#include "services/GlobalArray.h"
#include "services/MemoryFunctions.h"

#include "platform/win/Memory.h"

#include <gtest/gtest.h>

TEST(GlobalArray, GrowsByTenAndPeeksFromTheTop)
{
    GlobalArray stack;
    EXPECT_EQ(stack.GetCapacity(), 0);
    std::vector<int> capacities;
    for (uint32_t v = 100; v < 125; ++v) {
        ASSERT_EQ(stack.PushValue(v), 1);
        // Only changes are recorded, so 25 pushes leave three entries.
        if (capacities.empty() || capacities.back() != stack.GetCapacity())
            capacities.push_back(stack.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(stack.GetCount(), 25);

    uint32_t out = 0;
    // The index counts down from the top: with 25 values, 24 is the oldest and 0 the newest.
    EXPECT_EQ(stack.PeekValue(&out, 24), 1);
    EXPECT_EQ(out, 100u); // the first value pushed
    EXPECT_EQ(stack.PeekValue(&out, 0), 1);
    EXPECT_EQ(out, 124u);
    // A marker value shows that a failed peek leaves the output alone.
    out = 7;
    EXPECT_EQ(stack.PeekValue(&out, 25), 0);
    EXPECT_EQ(stack.PeekValue(&out, -1), 0);
    EXPECT_EQ(out, 7u);

    EXPECT_EQ(stack.PopValue(&out), 1);
    EXPECT_EQ(out, 124u);
    EXPECT_EQ(stack.GetCount(), 24);
    // Popping lowers the count but keeps the room already allocated.
    EXPECT_EQ(stack.GetCapacity(), 30);
}

TEST(GlobalArray, PopOnAnEmptyStackFails)
{
    GlobalArray stack;
    uint32_t out = 5;
    EXPECT_EQ(stack.PopValue(&out), 0);
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_EQ(out, 5u);

    stack.PushValue(322);
    stack.PushValue(17);
    stack.Release();
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_EQ(stack.PopValue(&out), 0);
    EXPECT_EQ(stack.PushValue(9), 1); // usable again after a release
    EXPECT_EQ(stack.PeekValue(&out, 0), 1);
    EXPECT_EQ(out, 9u);
}

TEST(MemoryBlocks, AppendGrowsTheBlockAndCopiesAtTheOffset)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<BYTE*>(GlobalLock(block));
    MemCopy(bytes, "abcd", 4);
    GlobalUnlock(block);

    // Three bytes go in at offset 4, so the block must hold at least 7. From here on only the
    // returned handle is used.
    HGLOBAL grown = AppendToMovableBlock("XYZ", block, 3, 4);
    ASSERT_NE(grown, nullptr);
    // The system may round a block's size up, so this is a lower limit.
    EXPECT_GE(GlobalSize(grown), 7u);
    bytes = static_cast<BYTE*>(GlobalLock(grown));
    EXPECT_EQ(MemCompare(bytes, "abcdXYZ", 7), 0);
    GlobalUnlock(grown);
    GlobalFree(grown);

    HLOCAL local = LocalAllocMoveable(16);
    ASSERT_NE(local, nullptr);
    void* pointer = LockLocalBlock(local);
    ASSERT_NE(pointer, nullptr);
    MemFill(pointer, 0x5A, 16);
    UnlockLocalBlock(local);
    HLOCAL bigger = ReallocLocalBlock(local, 64);
    ASSERT_NE(bigger, nullptr);
    // Byte 15 is the last one filled before the block grew.
    EXPECT_EQ(static_cast<BYTE*>(LockLocalBlock(bigger))[15], 0x5A);
    UnlockLocalBlock(bigger);
    // Null means that the block was freed.
    EXPECT_EQ(FreeLocalBlock(bigger), nullptr);

    HLOCAL fixed = LocalAllocFixed(8);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(FreeLocalFixed(fixed), nullptr);
}
