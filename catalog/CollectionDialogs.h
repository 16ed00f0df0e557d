// The search dialogs of the collections: dialog 371 sets up the search of a
// new collection (in folders or inside collection files), dialog 396 finds
// entries inside the shown collection. Both share one set of handlers; each
// remembers its own last settings for its next opening within the run.
//
//   CollectionQuery query;
//   if (RunNewCollectionDialog(&query))      // scope, criterion, value, folder
//       ... build the collection from the query
//   RunFindDialog(grid);                     // Find selects the next match
#pragma once

#include <cstdint>

struct CollectionQuery;
class ThumbnailGrid;

constexpr int16_t kNewCollectionTemplate = 371;
constexpr int16_t kFindInCollectionTemplate = 396;

// Items of both templates.
constexpr int16_t kQueryScopeCollections = 1592;
constexpr int16_t kQueryScopeFiles = 1593;
constexpr int16_t kQueryScopeGroup = 1586;
constexpr int16_t kQueryFolderCombo = 1591;
constexpr int16_t kQuerySubfolders = 1409;
constexpr int16_t kQueryBrowse = 1139;
constexpr int16_t kQueryCriterionList = 1587;
constexpr int16_t kQueryComparisonList = 1588;
constexpr int16_t kQueryFileTypeList = 1589;
constexpr int16_t kQueryValueEdit = 1590;
constexpr int16_t kQueryFindButton = 1594;
constexpr int16_t kQueryFindNextButton = 1595;

// One entry of a list: the string it shows and the code it stands for.
struct QueryListEntry {
    uint16_t stringId;
    int16_t code;
};

// Runs dialog 371 over the query: 1 when the user confirmed it and the
// query was filled (its text points to a string the dialogs keep), 0 when
// cancelled.
int RunNewCollectionDialog(CollectionQuery* query);
// Runs dialog 396 over the grid: each Find hands the query to the grid and
// selects the next match. 1 when a search ran.
int RunFindDialog(ThumbnailGrid* core);
// Forgets the remembered settings (a new run).
void ResetCollectionDialogMemory();

// Tests stand in for dialog 371; null goes back to it.
using NewCollectionDialogCall = int (*)(CollectionQuery* query);
void SetNewCollectionDialogForTests(NewCollectionDialogCall call);
