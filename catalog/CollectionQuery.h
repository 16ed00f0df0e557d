// What a new collection or a find looks for. The application keeps the
// current query; every contact-sheet content copies it when it is built.
#pragma once

#include <cstdint>

#include "services/DynString.h"

struct CollectionQuery {
    int32_t scope = 0;      // 1 files in folders, 2 entries of collection files; 0 an empty collection
    int32_t criterion = 0;  // 0 name, 2 file type, 3..5 dates, 6 size, 7 entry text, 8..10 its fields
    int32_t comparison = 0; // contains, equals, before, larger than, ... by criterion
    DynString* text = nullptr; // name pattern or text; shared by copies, owned by the maker
    int16_t fileType = -1;  // file-type code; -3 any image, -2 any image or document, -1 none
    int16_t drive = -1;     // drive whose root is searched; -1 the root folder below
    int32_t date = 0;       // seconds, local midnight
    int32_t size = 0;
    DynString rootFolder;
    int32_t subfolders = 0;
};
