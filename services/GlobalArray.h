// A stack of fixed-size elements in one moveable global memory block. The
// application keeps its help-context stack in one; the top of the stack is
// the last element.
#pragma once

#include "platform/win/WinTypes.h"

#include <cstdint>

class GlobalArray {
public:
    GlobalArray() = default;
    ~GlobalArray();
    GlobalArray(const GlobalArray&) = delete;
    GlobalArray& operator=(const GlobalArray&) = delete;

    // Frees the block; the array is empty afterwards.
    void Release();

    // Copies the element in after the last one; 0 when the array could not grow.
    int Push(const void* element);
    // Makes room for ten more elements; 0 (and nothing changed) when the
    // block cannot be had.
    int Grow();
    // Copies the element `depth` places below the top (0 = the top); 0 when
    // there is no such element.
    int Peek(void* out, int16_t depth) const;
    // Peek (out, 0), then removes the top when there was one.
    int Pop(void* out);

    int PushValue(uint32_t value) { return Push(&value); }
    int PopValue(uint32_t* out) { return Pop(out); }
    int PeekValue(uint32_t* out, int16_t depth) const { return Peek(out, depth); }

    int16_t GetCount() const { return count_; }
    int16_t GetCapacity() const { return capacity_; }

private:
    HGLOBAL block_ = nullptr;
    BYTE* pointer_ = nullptr;
    uint32_t elementSize_ = 4;
    int16_t capacity_ = 0;
    int16_t count_ = 0;
};
