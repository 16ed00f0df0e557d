// The application's Find dialog (template 371 with the drive list): one
// criterion of a file (name, type, creation or modification date, size), a
// comparison and a value, and the drive to search with its subfolders. The
// choices of the last OK are kept for the rest of the run.
#pragma once

#include <cstdint>

struct CollectionQuery;

// Runs the dialog over the query: 1 when the search was accepted and the
// query filled (scope 1: the chosen drive's mount point with its
// subfolders), 0 when cancelled (the query is left alone).
int CatalogFindDialog(CollectionQuery* query);
// Forgets the kept choices (a new run).
void ResetCatalogFindMemory();

// Tests stand in for the dialog; null goes back to it.
using FindDialogCall = int (*)(CollectionQuery* query);
void SetCatalogFindDialogForTests(FindDialogCall call);
