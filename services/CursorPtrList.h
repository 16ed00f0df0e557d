// A list of pointers with one built-in iteration cursor, used for lists of
// observers: Reset, then Next until it answers null, then EndIteration.
#pragma once

#include <cstdint>
#include <list>

class CursorPtrList {
public:
    // Nodes are kept in the framework's manner, in blocks of this many.
    explicit CursorPtrList(int blockSize = 10) : blockSize_(blockSize) {}
    CursorPtrList(const CursorPtrList& other) : blockSize_(other.blockSize_), items_(other.items_) {}
    virtual ~CursorPtrList() = default;

    // Empties this list, then appends every item of the other list in order.
    CursorPtrList& operator=(const CursorPtrList& other);

    virtual void Insert(void* item);
    virtual void Add(void* item);
    // The item at the cursor, moving the cursor on; null at the end.
    virtual void* Next();
    // The item at that position, null when there is none.
    virtual void* GetAt(int16_t index);
    virtual void RemoveAll();
    // Removes the first node that holds the item; nothing when absent.
    virtual void Remove(void* item);
    virtual void Reset();
    virtual void EndIteration();
    virtual int16_t GetCount();

    // The framework list's own append.
    void AddTail(void* item);
    int GetBlockSize() const { return blockSize_; }

private:
    int blockSize_;
    std::list<void*> items_;
    // Past the end when there is no cursor node.
    std::list<void*>::iterator cursor_ = items_.end();
};
