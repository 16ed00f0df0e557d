/*
 * Keeps untyped pointers in a linked list, without owning what they point to, along with a single
 * cursor that Reset and Next move. List nodes stay put when others are added or removed, so the
 * list can change during a walk.
 */
#include "services/CursorPtrList.h"

#include <algorithm>

CursorPtrList& CursorPtrList::operator=(const CursorPtrList& other)
{
    if (this == &other)
        return *this;
    RemoveAll();
    for (void* item : other.items_)
        AddTail(item);
    return *this;
}

void CursorPtrList::AddTail(void* item)
{
    items_.push_back(item);
}

void CursorPtrList::Insert(void* item)
{
    Add(item);
}

void CursorPtrList::Add(void* item)
{
    AddTail(item);
}

void* CursorPtrList::Next()
{
    if (cursor_ == items_.end())
        return nullptr;
    void* item = *cursor_;
    ++cursor_;
    return item;
}

void* CursorPtrList::GetAt(int16_t index)
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    auto node = items_.begin();
    std::advance(node, index);
    return *node;
}

void CursorPtrList::RemoveAll()
{
    items_.clear();
    // Clearing invalidates the old cursor, so it must be set again.
    cursor_ = items_.end();
}

void CursorPtrList::Remove(void* item)
{
    auto node = std::find(items_.begin(), items_.end(), item);
    if (node == items_.end())
        return;
    // An observer may leave the list while it is being walked: the cursor
    // then moves on to the node after the one removed.
    if (node == cursor_)
        ++cursor_;
    items_.erase(node);
}

void CursorPtrList::Reset()
{
    cursor_ = items_.begin();
}

void CursorPtrList::EndIteration() {}

int16_t CursorPtrList::GetCount()
{
    return static_cast<int16_t>(items_.size());
}
