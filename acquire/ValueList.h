// A small owning doubly linked list of pointer-sized values, with a walker
// that can go either way and drop the node it stands on, and the queue and
// stack variants built on it. The list owns its nodes, never what the values
// point to.
#pragma once

#include <cstdint>

using ListValue = intptr_t;

struct ValueListNode {
    ValueListNode* previous = nullptr;
    ValueListNode* next = nullptr;
    ListValue value = 0;
};

class ValueList {
public:
    ValueList() = default;
    virtual ~ValueList();
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;

    ValueListNode* Prepend(ListValue value);
    ValueListNode* Append(ListValue value);
    // After `node`; at the front when the node is null.
    ValueListNode* InsertAfter(ValueListNode* node, ListValue value);
    // Removes the first node holding the value: the value that followed it,
    // 0 when it was the last or the value is not held.
    ListValue Remove(ListValue value);
    void RemoveNode(ValueListNode* node);
    ValueListNode* Find(ListValue value) const;
    bool Contains(ListValue value) const { return Find(value) != nullptr; }
    // 0 when empty.
    ListValue First() const { return head_ != nullptr ? head_->value : 0; }
    int32_t Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    // Moves `value` to just after (or before) `anchor`; false when either is
    // not held or both are the same.
    bool MoveAfter(ListValue value, ListValue anchor);
    bool MoveBefore(ListValue value, ListValue anchor);
    // Moves every node of `other` in front of (or behind) this list's; the
    // other list is left empty.
    void SpliceFront(ValueList* other);
    void SpliceBack(ValueList* other);
    void ForEach(void (*function)(ListValue value, void* context), void* context) const;
    // Deletes the nodes, not what the values point to.
    void Clear();

    ValueListNode* Head() const { return head_; }
    ValueListNode* Tail() const { return tail_; }

private:
    void Unlink(ValueListNode* node);
    void LinkAfter(ValueListNode* node, ValueListNode* anchor);

    ValueListNode* head_ = nullptr;
    ValueListNode* tail_ = nullptr;
    int32_t count_ = 0;
};

class ValueListIterator {
public:
    explicit ValueListIterator(ValueList* list, bool backwards = false);
    // The next value in the walk's direction into `value`; false at the end.
    bool Next(ListValue* value);
    // Removes the node last answered by Next; the walk goes on after it.
    void RemoveCurrent();
    void Restart();

private:
    ValueList* list_;
    bool backwards_;
    ValueListNode* current_ = nullptr;
    ValueListNode* following_ = nullptr;
    bool started_ = false;
};

class ValueQueue : public ValueList {
public:
    void Put(ListValue value) { Append(value); }
    // The first value, removed; 0 when empty.
    ListValue Take();
};

class ValueStack : public ValueList {
public:
    void Put(ListValue value) { Prepend(value); }
    ListValue Take();
};
