/*
 * Drives the memory stream over movable global blocks and checks its answers, the bytes left
 * behind and who owns the block. The stream keeps its state in the single g_memoryStream, so a
 * test attaches a block, reads, writes or seeks, then detaches before it ends. A good detach hands
 * back the handle to free; after a failed growth there is nothing to detach, and the test frees
 * the block it made.
 */
#include "formats/streams/MemoryStream.h"
#include "platform/win/Memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kStream = 0; // the codec context's value, ignored

HGLOBAL BlockOf(const std::vector<BYTE>& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!bytes.empty()) {
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    return block;
}

std::vector<BYTE> BytesOf(HGLOBAL block)
{
    // The length comes from GlobalSize and not from the stream, so comparing the result also shows
    // whether a detach trimmed the block.
    const size_t size = GlobalSize(block);
    std::vector<BYTE> bytes(size);
    if (size) {
        std::memcpy(bytes.data(), GlobalLock(block), size);
        GlobalUnlock(block);
    }
    return bytes;
}

TEST(MemoryStreamTest, ReadsAreCutToTheBytesLeftAndAnswerZeroAtTheEnd)
{
    HGLOBAL block = BlockOf({1, 2, 3, 4, 5});
    ASSERT_NE(AttachMemoryStream(block, 5), nullptr);
    BYTE got[8] = {};
    EXPECT_EQ(MemoryStreamRead(kStream, got, 3), 3);
    // Three of the five bytes are gone, so 4 and 5 land in got[0] and got[1] and the answer is 2,
    // not the 8 asked for.
    EXPECT_EQ(MemoryStreamRead(kStream, got, 8), 2);
    EXPECT_EQ(got[1], 5);
    EXPECT_EQ(MemoryStreamRead(kStream, got, 8), 0);
    EXPECT_EQ(DetachMemoryStream(), block);
    GlobalFree(block);
}

TEST(MemoryStreamTest, SeeksFromEachOriginAndGrowsWithZerosPastTheEnd)
{
    HGLOBAL block = BlockOf({9, 9, 9, 9});
    AttachMemoryStream(block, 4);
    EXPECT_EQ(MemoryStreamSeek(kStream, 1, 0), 1);
    EXPECT_EQ(MemoryStreamSeek(kStream, 2, 1), 3);
    EXPECT_EQ(MemoryStreamSeek(kStream, -1, 2), 3);
    EXPECT_EQ(MemoryStreamSeek(kStream, -5, 1), -1) << "before the start";
    EXPECT_EQ(MemoryStreamSeek(kStream, 0, 3), -1) << "no such origin";
    EXPECT_EQ(g_memoryStream.size, 4u);
    EXPECT_EQ(MemoryStreamSeek(kStream, 10, 2), 14);
    EXPECT_EQ(g_memoryStream.size, 14u) << "a seek 10 bytes past the end grows the stream by 10";
    const BYTE tail[2] = {7, 8};
    // Written at position 14, the two bytes end the stream at 16.
    EXPECT_EQ(MemoryStreamWrite(kStream, tail, 2), 2);
    HGLOBAL detached = DetachMemoryStream();
    const std::vector<BYTE> expected = {9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 8};
    EXPECT_EQ(BytesOf(detached), expected);
    GlobalFree(detached);
}

// Writing a large bitmap a few bytes at a time reallocates a few times, not
// once per write, and the caller still gets a block of exactly the bytes
// written under the handle it attached.
TEST(MemoryStreamTest, WritesGrowTheBlockGeometricallyAndDetachTrimsIt)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(AttachMemoryStream(block, 0), nullptr);
    std::vector<BYTE> expected;
    std::set<uint32_t> capacities;
    for (int i = 0; i < 200000; ++i) {
        // The counter is spelled low byte first, so no two pieces match and a lost or misplaced
        // write shows in the final comparison.
        const BYTE piece[3] = {static_cast<BYTE>(i), static_cast<BYTE>(i >> 8), static_cast<BYTE>(i >> 16)};
        ASSERT_EQ(MemoryStreamWrite(kStream, piece, 3), 3);
        expected.insert(expected.end(), piece, piece + 3);
        capacities.insert(g_memoryStream.capacity);
        ASSERT_LE(g_memoryStream.size, g_memoryStream.capacity);
    }
    EXPECT_EQ(g_memoryStream.size, expected.size());
    // Plain doubling from 16 up to 600000 bytes would pass through more than 12 capacities, so the
    // bound also needs the early steps to be larger.
    EXPECT_LE(capacities.size(), 12u) << "one reallocation per doubling";
    EXPECT_LE(g_memoryStream.capacity, 2 * expected.size());
    HGLOBAL detached = DetachMemoryStream();
    EXPECT_EQ(detached, block);
    EXPECT_EQ(GlobalSize(detached), expected.size());
    EXPECT_EQ(BytesOf(detached), expected);
    EXPECT_EQ(GlobalFlags(detached) & GMEM_LOCKCOUNT, 0u) << "detached unlocked";
    GlobalFree(detached);
}

TEST(MemoryStreamTest, AStreamAttachedToALargerBlockKeepsItsOwnSize)
{
    HGLOBAL block = BlockOf(std::vector<BYTE>(100, 0x11));
    AttachMemoryStream(block, 10);
    EXPECT_EQ(MemoryStreamSeek(kStream, 0, 2), 10);
    const BYTE more[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(MemoryStreamWrite(kStream, more, 5), 5);
    HGLOBAL detached = DetachMemoryStream();
    // 10 attached plus 5 written; the other 85 bytes of the old block are cut off.
    EXPECT_EQ(GlobalSize(detached), 15u);
    GlobalFree(detached);
}

TEST(MemoryStreamTest, AFailedGrowthLeavesTheStreamWithoutABlock)
{
    HGLOBAL block = BlockOf({1, 2, 3});
    AttachMemoryStream(block, 3);
    const std::vector<BYTE> big(10000, 0x42);
    vl::platform::FailAllocationsAfter(0);
    EXPECT_EQ(MemoryStreamWrite(kStream, big.data(), static_cast<uint32_t>(big.size())), -1);
    // -1 lets allocations work again, so the failures below come from the lost block and not from
    // the allocator.
    vl::platform::FailAllocationsAfter(-1);
    EXPECT_EQ(MemoryStreamWrite(kStream, big.data(), 1), -1) << "must be attached again";
    EXPECT_EQ(MemoryStreamSeek(kStream, 0, 0), -1);
    EXPECT_EQ(DetachMemoryStream(), nullptr);
    // The caller's block is untouched, unlocked and still its to free.
    EXPECT_EQ(BytesOf(block), (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(MemoryStreamTest, WritesAndSeeksBeyondTheLargestSizeFail)
{
    HGLOBAL block = BlockOf({1});
    AttachMemoryStream(block, 1);
    EXPECT_EQ(MemoryStreamSeek(kStream, 1, 0), 1);
    // 1 + 0x7FFFFFFF does not fit a signed 32-bit position. The refused seek keeps the stream
    // attached, as the next seek shows.
    EXPECT_EQ(MemoryStreamSeek(kStream, 0x7FFFFFFF, 1), -1);
    EXPECT_EQ(g_memoryStream.size, 1u);
    EXPECT_EQ(MemoryStreamSeek(kStream, 0, 2), 1);
    BYTE byte = 0;
    // From position 1 this length ends one byte past the limit. One byte stands behind the
    // pointer, so the refusal must come before anything is copied, and it gives up the block as a
    // failed growth does.
    EXPECT_EQ(MemoryStreamWrite(kStream, &byte, kMemoryStreamMaxSize), -1);
    EXPECT_EQ(DetachMemoryStream(), nullptr);
    GlobalFree(block);
}

} // namespace
