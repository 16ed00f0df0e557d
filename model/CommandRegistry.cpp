/*
 * Keeps a linked list of nodes, each in its own global memory block, and finds command objects by
 * id. A block stays locked from Add until FreeNodes, which keeps the plain `next` pointers valid.
 * DeleteObjects must run before the registry goes, since the destructor frees nodes but destroys
 * no object.
 */
#include "model/CommandRegistry.h"

#include <new>

#include "platform/win/Memory.h"

CommandRegistry::~CommandRegistry()
{
    // The owner releases the objects first (DeleteObjects); whatever nodes
    // are left go with the registry.
    FreeNodes();
}

int CommandRegistry::Add(ImageOperation* object, int32_t firstId, int32_t secondId,
                         void (*destroy)(ImageOperation*))
{
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, sizeof(CommandRegistryNode));
    if (handle == nullptr)
        return 0;
    auto* node = static_cast<CommandRegistryNode*>(GlobalLock(handle));
    if (node == nullptr) {
        GlobalFree(handle);
        return 0;
    }
    node->ownHandle = handle;
    node->firstId = firstId;
    node->secondId = secondId;
    node->object = object;
    node->destroy = destroy;
    node->next = nullptr;

    // Walking the links rather than the nodes lets an empty list take the same path.
    CommandRegistryNode** tail = &first_;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return 1;
}

ImageOperation* CommandRegistry::Find(int32_t id, int* secondIdFlag) const
{
    if (secondIdFlag != nullptr)
        *secondIdFlag = 0;
    for (const CommandRegistryNode* node = first_; node != nullptr; node = node->next) {
        // The object may be null, so a null answer can also mean an entry without one.
        if (node->firstId == id)
            return node->object;
        if (node->secondId == id) {
            if (secondIdFlag != nullptr)
                *secondIdFlag = 1;
            return node->object;
        }
    }
    return nullptr;
}

void CommandRegistry::ClearLaterReferences(CommandRegistryNode* node)
{
    for (CommandRegistryNode* later = node->next; later != nullptr; later = later->next) {
        if (later->object == node->object)
            later->object = nullptr;
    }
}

void CommandRegistry::DeleteObjects()
{
    for (CommandRegistryNode* node = first_; node != nullptr; node = node->next) {
        // Must come before the destroy: with objects A, B, A, the third entry is nulled first and
        // A is destroyed once.
        ClearLaterReferences(node);
        if (node->object != nullptr && node->destroy != nullptr)
            node->destroy(node->object);
        // Makes a second call harmless and keeps Find from answering a deleted object.
        node->object = nullptr;
    }
}

void CommandRegistry::FreeNodes()
{
    CommandRegistryNode* node = first_;
    first_ = nullptr;
    while (node != nullptr) {
        // Both values live inside the block, so they are read before it is freed.
        CommandRegistryNode* next = node->next;
        HGLOBAL handle = node->ownHandle;
        GlobalUnlock(handle);
        GlobalFree(handle);
        node = next;
    }
}
