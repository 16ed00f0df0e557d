/*
 * Keeps untyped pointers in a doubly linked list whose positions stand for nodes. Each insertion
 * and removal relinks the neighbours, or moves the head or tail where there is no neighbour, and
 * adjusts m_nCount, which FindIndex relies on. The list owns its nodes but not the items they
 * point to.
 */
#include "platform/framework/Collections.h"

#include <stdexcept>

CPtrList::CPtrList(int blockSize) : m_nBlockSize(blockSize > 0 ? blockSize : 10) {}

CPtrList::~CPtrList()
{
    RemoveAll();
}

void*& CPtrList::GetHead()
{
    if (m_pNodeHead == nullptr)
        throw std::out_of_range("empty list");
    // Returned by reference, so the caller can replace the stored pointer in place.
    return m_pNodeHead->data;
}

void*& CPtrList::GetTail()
{
    if (m_pNodeTail == nullptr)
        throw std::out_of_range("empty list");
    return m_pNodeTail->data;
}

POSITION CPtrList::AddHead(void* item)
{
    // The initializers are next, prev and data, in that order.
    Node* node = new Node{m_pNodeHead, nullptr, item};
    if (m_pNodeHead != nullptr)
        m_pNodeHead->prev = node;
    else
        m_pNodeTail = node;
    m_pNodeHead = node;
    m_nCount++;
    return P(node);
}

POSITION CPtrList::AddTail(void* item)
{
    Node* node = new Node{nullptr, m_pNodeTail, item};
    if (m_pNodeTail != nullptr)
        m_pNodeTail->next = node;
    else
        m_pNodeHead = node;
    m_pNodeTail = node;
    m_nCount++;
    return P(node);
}

void* CPtrList::RemoveHead()
{
    // GetHead throws on an empty list, so RemoveAt is not reached without a node.
    void* item = GetHead();
    RemoveAt(P(m_pNodeHead));
    return item;
}

void* CPtrList::RemoveTail()
{
    void* item = GetTail();
    RemoveAt(P(m_pNodeTail));
    return item;
}

void CPtrList::RemoveAll()
{
    for (Node* n = m_pNodeHead; n != nullptr;) {
        // The link must be read before the node is deleted.
        Node* next = n->next;
        delete n;
        n = next;
    }
    m_pNodeHead = m_pNodeTail = nullptr;
    m_nCount = 0;
}

POSITION CPtrList::GetHeadPosition() const { return P(m_pNodeHead); }
POSITION CPtrList::GetTailPosition() const { return P(m_pNodeTail); }

void*& CPtrList::GetNext(POSITION& pos) const
{
    Node* node = N(pos);
    // The position moves on before the item is returned and becomes null after the last node. A
    // caller can therefore keep the old position, call GetNext, and then remove the old node while
    // still iterating.
    pos = P(node->next);
    return node->data;
}

void*& CPtrList::GetPrev(POSITION& pos) const
{
    Node* node = N(pos);
    pos = P(node->prev);
    return node->data;
}

void*& CPtrList::GetAt(POSITION pos) const { return N(pos)->data; }
void CPtrList::SetAt(POSITION pos, void* item) { N(pos)->data = item; }

void CPtrList::RemoveAt(POSITION pos)
{
    // The position must belong to a node still in this list; it and its copies are invalid
    // afterwards.
    Node* node = N(pos);
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        m_pNodeHead = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        m_pNodeTail = node->prev;
    delete node;
    m_nCount--;
}

POSITION CPtrList::InsertBefore(POSITION pos, void* item)
{
    // Without a position the item goes to the front; InsertAfter puts it at the end instead.
    if (pos == nullptr)
        return AddHead(item);
    Node* at = N(pos);
    Node* node = new Node{at, at->prev, item};
    if (at->prev != nullptr)
        at->prev->next = node;
    else
        m_pNodeHead = node;
    at->prev = node;
    m_nCount++;
    return P(node);
}

POSITION CPtrList::InsertAfter(POSITION pos, void* item)
{
    if (pos == nullptr)
        return AddTail(item);
    Node* at = N(pos);
    Node* node = new Node{at->next, at, item};
    if (at->next != nullptr)
        at->next->prev = node;
    else
        m_pNodeTail = node;
    at->next = node;
    m_nCount++;
    return P(node);
}

POSITION CPtrList::Find(void* item, POSITION startAfter) const
{
    // The search starts behind the given node, so passing back the last result finds the next
    // duplicate instead of the same node.
    Node* n = startAfter != nullptr ? N(startAfter)->next : m_pNodeHead;
    for (; n != nullptr; n = n->next)
        if (n->data == item)
            return P(n);
    return nullptr;
}

POSITION CPtrList::FindIndex(int index) const
{
    if (index < 0 || index >= m_nCount)
        return nullptr;
    Node* n = m_pNodeHead;
    // Walks from the head, so the cost grows with the index: index 2 follows two links.
    while (index-- > 0)
        n = n->next;
    return P(n);
}
