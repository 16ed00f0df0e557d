/*
 * Backs copied catalog entries with a temporary catalog that the object keeps only once it has
 * opened. Release and the destructor meet in RemoveCatalog, which clears the pointer, so whichever
 * comes second finds nothing left.
 */
#include "catalog/CatalogClipboardContent.h"

#include <new>

CatalogClipboardContent::CatalogClipboardContent() : ClipboardContent(kClipboardCatalogEntries)
{
    std::unique_ptr<CatalogFile> catalog(new (std::nothrow) CatalogFile);
    if (catalog == nullptr)
        return;
    if (!catalog->OpenCatalog(nullptr, 0)) {
        // A file that was made before the load failed goes too.
        const char* path = catalog->GetPathText();
        if (path != nullptr && path[0] != '\0')
            catalog->CloseCatalog(1);
        return;
    }
    catalog_ = std::move(catalog);
}

CatalogClipboardContent::~CatalogClipboardContent() { RemoveCatalog(); }

void CatalogClipboardContent::Release()
{
    ClipboardContent::Release();
    RemoveCatalog();
}

std::string CatalogClipboardContent::GetCatalogPath() const
{
    const char* path = catalog_ != nullptr ? catalog_->GetPathText() : nullptr;
    return path != nullptr ? path : "";
}

void CatalogClipboardContent::RemoveCatalog()
{
    if (catalog_ == nullptr)
        return;
    // With 1 the file itself goes; 0 would leave it on disk.
    catalog_->CloseCatalog(1);
    catalog_.reset();
}
