// The framework's pointer list: a doubly linked list of untyped pointers,
// walked through positions (a position names a node until it is removed).
#pragma once

#include "platform/framework/Object.h"

using POSITION = struct PositionTag*;

class CPtrList : public CObject {
    VL_RUNTIME_CLASS(CPtrList, CObject)
public:
    // Nodes were once allocated in blocks of this many; kept for callers
    // that pass it.
    explicit CPtrList(int blockSize = 10);
    ~CPtrList() override;
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;

    int GetCount() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    // The first and last items; an empty list throws std::out_of_range.
    void*& GetHead();
    void*& GetTail();
    POSITION AddHead(void* item);
    POSITION AddTail(void* item);
    void* RemoveHead();
    void* RemoveTail();
    void RemoveAll();

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // The item at pos; pos moves to the next (previous) node, null past the end.
    void*& GetNext(POSITION& pos) const;
    void*& GetPrev(POSITION& pos) const;
    void*& GetAt(POSITION pos) const;
    void SetAt(POSITION pos, void* item);
    void RemoveAt(POSITION pos);
    POSITION InsertBefore(POSITION pos, void* item);
    POSITION InsertAfter(POSITION pos, void* item);
    // The first node holding the item after `startAfter` (from the head
    // when null); null when none does.
    POSITION Find(void* item, POSITION startAfter = nullptr) const;
    // The node at a zero-based index; null when the index is out of range.
    POSITION FindIndex(int index) const;

private:
    struct Node {
        Node* next;
        Node* prev;
        void* data;
    };
    static Node* N(POSITION pos) { return reinterpret_cast<Node*>(pos); }
    static POSITION P(Node* node) { return reinterpret_cast<POSITION>(node); }

    Node* m_pNodeHead = nullptr;
    Node* m_pNodeTail = nullptr;
    int m_nCount = 0;
    int m_nBlockSize;
};
