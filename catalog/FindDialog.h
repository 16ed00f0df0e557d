// The catalog Find dialog: what to look for in which folders or collections,
// filled into a collection query.
#pragma once

struct CollectionQuery;

// Runs the dialog over the query: 1 when the search was accepted (the query
// filled), 0 when cancelled. The dialog belongs to the catalogs, which show
// none yet: the search is never accepted.
int RunFindDialog(CollectionQuery* query);

// Tests stand in for the dialog; null goes back to it.
using FindDialogCall = int (*)(CollectionQuery* query);
void SetFindDialogForTests(FindDialogCall call);
