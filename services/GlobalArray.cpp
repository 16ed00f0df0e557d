/*
 * Keeps a stack in a moveable global block that stays locked between calls, so pointer_ can be
 * used directly. Push calls Grow once count_ reaches capacity_, Peek and Pop copy elements out,
 * and Release, also run by the destructor, returns to the unallocated state from which Push can
 * start again.
 */
#include "services/GlobalArray.h"

#include "platform/win/Memory.h"

#include <cstring>

GlobalArray::~GlobalArray()
{
    Release();
}

void GlobalArray::Release()
{
    if (block_ != nullptr) {
        GlobalUnlock(block_);
        GlobalFree(block_);
    }
    block_ = nullptr;
    pointer_ = nullptr;
    capacity_ = 0;
    count_ = 0;
}

int GlobalArray::Grow()
{
    // The capacity is a 16-bit count: refuse to grow past what it can hold.
    const int newCapacity = capacity_ + 10;
    // Growing in tens, the last capacity reached is 32760, as 32770 would not fit.
    if (newCapacity > INT16_MAX)
        return 0;
    const size_t bytes = static_cast<size_t>(newCapacity) * elementSize_;

    if (block_ == nullptr) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (block == nullptr)
            return 0;
        auto* pointer = static_cast<BYTE*>(GlobalLock(block));
        if (pointer == nullptr) {
            GlobalFree(block);
            return 0;
        }
        block_ = block;
        pointer_ = pointer;
    } else {
        // The lock is dropped so that the block may move when resized; pointer_ is stale until the
        // block is locked again.
        GlobalUnlock(block_);
        HGLOBAL block = GlobalReAlloc(block_, bytes, GMEM_MOVEABLE);
        if (block == nullptr) {
            // The old block and its elements stay as they were.
            pointer_ = static_cast<BYTE*>(GlobalLock(block_));
            return 0;
        }
        block_ = block;
        pointer_ = static_cast<BYTE*>(GlobalLock(block_));
        if (pointer_ == nullptr) {
            // Equal zero counts send the next Push through Grow instead of straight to memcpy with
            // a null pointer.
            count_ = 0;
            capacity_ = 0;
            return 0;
        }
    }
    capacity_ = static_cast<int16_t>(newCapacity);
    return 1;
}

int GlobalArray::Push(const void* element)
{
    if (count_ == capacity_ && Grow() == 0)
        return 0;
    std::memcpy(pointer_ + static_cast<size_t>(count_) * elementSize_, element, elementSize_);
    ++count_;
    return 1;
}

int GlobalArray::Peek(void* out, int16_t depth) const
{
    if (count_ <= 0 || depth < 0 || depth >= count_)
        return 0;
    // With three elements, depth 0 gives index 2 and depth 2 gives index 0.
    const size_t index = static_cast<size_t>(count_ - 1 - depth);
    std::memcpy(out, pointer_ + index * elementSize_, elementSize_);
    return 1;
}

int GlobalArray::Pop(void* out)
{
    const int result = Peek(out, 0);
    if (result != 0)
        --count_;
    return result;
}
