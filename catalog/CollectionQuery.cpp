/*
 * Keeps the matches of a collection search as a singly linked list whose nodes own their paths,
 * and copies the query that drives the search. AddCollectionResult puts new matches at the head
 * and settles duplicates between collections; FreeCollectionResults ends the list.
 */
#include "catalog/CollectionQuery.h"

#include <cstring>
#include <new>

// A field added to CollectionQuery must be added here too, or contents will work with its default
// value.
void CopyCollectionQuery(CollectionQuery& to, const CollectionQuery& from)
{
    to.scope = from.scope;
    to.criterion = from.criterion;
    to.comparison = from.comparison;
    to.text = from.text;
    to.fileType = from.fileType;
    to.drive = from.drive;
    to.date = from.date;
    to.size = from.size;
    to.rootFolder = from.rootFolder;
    to.subfolders = from.subfolders;
}

CollectionResultNode::~CollectionResultNode()
{
    delete path;
    delete collection;
}

namespace {

bool SamePath(const FilePath* path, const char* text)
{
    // A missing path equals nothing, not even another missing one.
    const char* own = path != nullptr ? path->GetPath() : nullptr;
    return own != nullptr && text != nullptr && std::strcmp(own, text) == 0;
}

} // namespace

CollectionResultNode* FindCollectionResult(CollectionResultNode* head, const char* path)
{
    for (CollectionResultNode* node = head; node != nullptr; node = node->next)
        if (SamePath(node->path, path))
            return node;
    return nullptr;
}

int AddCollectionResult(CollectionResultNode** head, const char* path, const char* collection, int16_t entryIndex,
                        int32_t changeTime)
{
    if (head == nullptr || path == nullptr)
        return 0;
    // Folder matches skip this check, and listed nodes without a collection are passed over.
    if (collection != nullptr) {
        // One node per file: the later change stands for it.
        for (CollectionResultNode** link = head; *link != nullptr; link = &(*link)->next) {
            CollectionResultNode* node = *link;
            if (node->collection == nullptr || !SamePath(node->path, path))
                continue;
            // On equal times the listed match stays. With 100 listed, a new 100 is refused and a
            // new 200 replaces it.
            if (node->changeTime >= changeTime)
                return 0;
            *link = node->next;
            node->next = nullptr;
            delete node;
            break;
        }
    }
    auto* node = new (std::nothrow) CollectionResultNode;
    if (node == nullptr)
        return 0;
    node->path = new (std::nothrow) FilePath(path);
    if (collection != nullptr)
        node->collection = new (std::nothrow) FilePath(collection);
    // The destructor frees whichever of the two paths was made.
    if (node->path == nullptr || (collection != nullptr && node->collection == nullptr)) {
        delete node;
        return 0;
    }
    node->entryIndex = entryIndex;
    node->changeTime = changeTime;
    node->next = *head;
    *head = node;
    return 1;
}

int CountCollectionResults(const CollectionResultNode* head)
{
    int count = 0;
    for (; head != nullptr; head = head->next)
        ++count;
    return count;
}

void FreeCollectionResults(CollectionResultNode** head)
{
    if (head == nullptr)
        return;
    CollectionResultNode* node = *head;
    while (node != nullptr) {
        // The link must be read before its node is deleted.
        CollectionResultNode* next = node->next;
        delete node;
        node = next;
    }
    *head = nullptr;
}
