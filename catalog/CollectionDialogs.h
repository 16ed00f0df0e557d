// The new-collection dialog (371), which sets up a collection query.
#pragma once

struct CollectionQuery;

// Runs the dialog over the query: 1 when the user confirmed it and the query
// was filled, 0 when cancelled. The dialog belongs to the catalogs, which
// show none yet: it is never confirmed.
int RunNewCollectionDialog(CollectionQuery* query);

// Tests stand in for the dialog; null goes back to it.
using NewCollectionDialogCall = int (*)(CollectionQuery* query);
void SetNewCollectionDialogForTests(NewCollectionDialogCall call);
