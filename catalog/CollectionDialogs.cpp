#include "catalog/CollectionDialogs.h"

namespace {

NewCollectionDialogCall g_newCollectionDialog = nullptr;

} // namespace

int RunNewCollectionDialog(CollectionQuery* query)
{
    if (query == nullptr)
        return 0;
    return g_newCollectionDialog != nullptr ? g_newCollectionDialog(query) : 0;
}

void SetNewCollectionDialogForTests(NewCollectionDialogCall call) { g_newCollectionDialog = call; }
