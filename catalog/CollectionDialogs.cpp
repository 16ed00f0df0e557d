#include "catalog/CollectionDialogs.h"

namespace {

NewCollectionDialogCall g_newCollectionDialog = nullptr;
CatalogFileMaker g_catalogFileMaker = nullptr;

} // namespace

int RunNewCollectionDialog(CollectionQuery* query)
{
    if (query == nullptr)
        return 0;
    return g_newCollectionDialog != nullptr ? g_newCollectionDialog(query) : 0;
}

void SetNewCollectionDialogForTests(NewCollectionDialogCall call) { g_newCollectionDialog = call; }

int CatalogFile::SetPathAndOpen(const char*) { return 0; }

std::string CatalogFile::GetDescription() { return std::string(); }

int CatalogFile::HasSoundAnnotation() { return 0; }

int CatalogFile::PlaySoundAnnotation() { return 0; }

std::unique_ptr<CatalogFile> MakeCatalogFile()
{
    if (g_catalogFileMaker != nullptr)
        return g_catalogFileMaker();
    return std::make_unique<CatalogFile>();
}

void SetCatalogFileMakerForTests(CatalogFileMaker maker) { g_catalogFileMaker = maker; }
