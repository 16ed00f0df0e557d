/*
 * Keeps values in a doubly linked list whose nodes the list allocates and deletes itself; the
 * values are only stored and compared. Insertions and moves go through LinkAfter, and removals and
 * moves through Unlink, so the head, tail and count change together there, while splicing and
 * clearing adjust them directly. The iterator walks a list in either direction and removes through
 * the list it was given. The queue and the stack both take from the head, so what sets their order
 * is the end at which values are added.
 */
#include "acquire/ValueList.h"

ValueList::~ValueList() { Clear(); }

// A null anchor means the front, so appending to an empty list, whose tail is null, also lands
// here correctly.
void ValueList::LinkAfter(ValueListNode* node, ValueListNode* anchor)
{
    node->previous = anchor;
    node->next = anchor != nullptr ? anchor->next : head_;
    if (node->next != nullptr)
        node->next->previous = node;
    else
        tail_ = node;
    if (anchor != nullptr)
        anchor->next = node;
    else
        head_ = node;
    ++count_;
}

void ValueList::Unlink(ValueListNode* node)
{
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        head_ = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    else
        tail_ = node->previous;
    // The node stays allocated with clean links, so a move can relink it while RemoveNode deletes
    // it.
    node->previous = node->next = nullptr;
    --count_;
}

ValueListNode* ValueList::Prepend(ListValue value) { return InsertAfter(nullptr, value); }

ValueListNode* ValueList::Append(ListValue value)
{
    auto* node = new ValueListNode;
    node->value = value;
    LinkAfter(node, tail_);
    return node;
}

ValueListNode* ValueList::InsertAfter(ValueListNode* anchor, ListValue value)
{
    auto* node = new ValueListNode;
    node->value = value;
    LinkAfter(node, anchor);
    return node;
}

ListValue ValueList::Remove(ListValue value)
{
    ValueListNode* node = Find(value);
    if (node == nullptr)
        return 0;
    // Read before the node is deleted. A result of 0 can mean not found, last in the list, or a
    // following value that is itself 0.
    const ListValue following = node->next != nullptr ? node->next->value : 0;
    RemoveNode(node);
    return following;
}

void ValueList::RemoveNode(ValueListNode* node)
{
    if (node == nullptr)
        return;
    Unlink(node);
    delete node;
}

ValueListNode* ValueList::Find(ListValue value) const
{
    for (ValueListNode* node = head_; node != nullptr; node = node->next)
        if (node->value == value)
            return node;
    return nullptr;
}

bool ValueList::MoveAfter(ListValue value, ListValue anchor)
{
    ValueListNode* node = Find(value);
    ValueListNode* at = Find(anchor);
    if (node == nullptr || at == nullptr || node == at)
        return false;
    Unlink(node);
    LinkAfter(node, at);
    return true;
}

bool ValueList::MoveBefore(ListValue value, ListValue anchor)
{
    ValueListNode* node = Find(value);
    ValueListNode* at = Find(anchor);
    if (node == nullptr || at == nullptr || node == at)
        return false;
    Unlink(node);
    // The anchor's predecessor must be read after unlinking. In 1, 2, 3, moving 2 before 3 then
    // finds 1 and keeps the order; read earlier, it would be 2 itself and the node would link to
    // itself.
    LinkAfter(node, at->previous);
    return true;
}

void ValueList::SpliceFront(ValueList* other)
{
    if (other == nullptr || other == this || other->head_ == nullptr)
        return;
    other->tail_->next = head_;
    if (head_ != nullptr)
        head_->previous = other->tail_;
    else
        tail_ = other->tail_;
    head_ = other->head_;
    count_ += other->count_;
    // The nodes now belong to this list, so the other must forget them or its destructor would
    // delete them too.
    other->head_ = other->tail_ = nullptr;
    other->count_ = 0;
}

void ValueList::SpliceBack(ValueList* other)
{
    if (other == nullptr || other == this || other->head_ == nullptr)
        return;
    other->head_->previous = tail_;
    if (tail_ != nullptr)
        tail_->next = other->head_;
    else
        head_ = other->head_;
    tail_ = other->tail_;
    count_ += other->count_;
    other->head_ = other->tail_ = nullptr;
    other->count_ = 0;
}

void ValueList::ForEach(void (*function)(ListValue value, void* context), void* context) const
{
    for (ValueListNode* node = head_; node != nullptr;) {
        // Fetched before the call, so the function may remove the node it is handed, but not the
        // one after it.
        ValueListNode* next = node->next;
        function(node->value, context);
        node = next;
    }
}

void ValueList::Clear()
{
    ValueListNode* node = head_;
    while (node != nullptr) {
        ValueListNode* next = node->next;
        delete node;
        node = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

ValueListIterator::ValueListIterator(ValueList* list, bool backwards) : list_(list), backwards_(backwards) {}

void ValueListIterator::Restart()
{
    current_ = following_ = nullptr;
    started_ = false;
}

bool ValueListIterator::Next(ListValue* value)
{
    if (list_ == nullptr)
        return false;
    if (!started_) {
        following_ = backwards_ ? list_->Tail() : list_->Head();
        started_ = true;
    }
    current_ = following_;
    if (current_ == nullptr)
        return false;
    // Stepping ahead now lets RemoveCurrent delete the current node without losing the place. The
    // following node must stay in the list until the next call.
    following_ = backwards_ ? current_->previous : current_->next;
    if (value != nullptr)
        *value = current_->value;
    return true;
}

void ValueListIterator::RemoveCurrent()
{
    if (list_ != nullptr && current_ != nullptr) {
        list_->RemoveNode(current_);
        // A second call before the next step then does nothing.
        current_ = nullptr;
    }
}

ListValue ValueQueue::Take()
{
    const ListValue value = First();
    if (Head() != nullptr)
        RemoveNode(Head());
    return value;
}

ListValue ValueStack::Take()
{
    const ListValue value = First();
    if (Head() != nullptr)
        RemoveNode(Head());
    return value;
}
