#include "catalog/FindDialog.h"

namespace {

FindDialogCall g_findDialog = nullptr;

} // namespace

int RunFindDialog(CollectionQuery* query)
{
    if (query == nullptr)
        return 0;
    return g_findDialog != nullptr ? g_findDialog(query) : 0;
}

void SetFindDialogForTests(FindDialogCall call) { g_findDialog = call; }
