// The clipboard content of copied catalog entries (kind 3): a temporary
// catalog file that holds a copy of each entry (record and thumbnail), so
// that the entries can be pasted into any collection while the originals
// change or go away. The file is removed when the content is released by
// the application and, should the content be deleted without that (a copy
// that failed half-way), by the destructor.
#pragma once

#include <memory>
#include <string>

#include "catalog/CatalogContentBase.h"
#include "imagedoc/ClipboardContent.h"

class CatalogClipboardContent : public ClipboardContent, public CatalogClipboardSource {
public:
    // Makes the temporary catalog; Valid() tells whether that worked.
    CatalogClipboardContent();
    ~CatalogClipboardContent() override;

    int Valid() const { return catalog_ != nullptr; }
    CatalogFile* GetClipboardCatalog() override { return catalog_.get(); }
    // Empties the system clipboard and removes the temporary file.
    void Release() override;
    // The temporary file's path (empty once removed).
    std::string GetCatalogPath() const;

private:
    // Closes and deletes the file once; later calls do nothing.
    void RemoveCatalog();

    std::unique_ptr<CatalogFile> catalog_;
};
