// What a new collection or a find looks for. The application keeps the
// current query; every contact-sheet content copies it when it is built.
#pragma once

#include <cstdint>

#include "services/DynString.h"
#include "services/FilePath.h"

struct CollectionQuery {
    int32_t scope = 0;      // 1 files in folders, 2 entries of collection files; 0 an empty collection
    int32_t criterion = 0;  // 0 name, 2 file type, 3..5 dates, 6 size, 7 entry text, 8..10 its fields
    int32_t comparison = 0; // contains, equals, before, larger than, ... by criterion
    DynString* text = nullptr; // name pattern or text; shared by copies, owned by the maker
    int16_t fileType = -1;  // file-type code; -3 any picture, movie or sound, -2 any image or document, -1 none
    int16_t drive = -1;     // drive whose root is searched; -1 the root folder below
    int32_t date = 0;       // seconds, local midnight
    int32_t size = 0;       // kilobytes
    DynString rootFolder;
    int32_t subfolders = 0;
};

// Copies every field; the text pointer is shared, the root folder copied.
void CopyCollectionQuery(CollectionQuery& to, const CollectionQuery& from);

// One match of a search, newest first. Matches found inside a collection
// also name the collection, the entry's index in it and the entry's change
// time; matches in folders have no collection.
struct CollectionResultNode {
    CollectionResultNode() = default;
    ~CollectionResultNode();
    CollectionResultNode(const CollectionResultNode&) = delete;
    CollectionResultNode& operator=(const CollectionResultNode&) = delete;

    CollectionResultNode* next = nullptr;
    FilePath* path = nullptr;       // owned
    FilePath* collection = nullptr; // owned; null for a file found in a folder
    int16_t entryIndex = -1;
    int32_t changeTime = 0;
};

// Puts a match at the head of the list. A file found in a collection whose
// path is listed already from another collection is kept once: the entry
// with the later change time wins (the older match is dropped or the new one
// is not added). Paths compare exactly. 1 when the list holds the match, 0
// when memory ran out or the older match was kept.
int AddCollectionResult(CollectionResultNode** head, const char* path, const char* collection, int16_t entryIndex,
                        int32_t changeTime);
// The node whose path equals `path` exactly, or null.
CollectionResultNode* FindCollectionResult(CollectionResultNode* head, const char* path);
int CountCollectionResults(const CollectionResultNode* head);
// Frees every node and sets the head to null.
void FreeCollectionResults(CollectionResultNode** head);
