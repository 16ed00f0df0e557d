// The new-collection dialog (371), which sets up a collection query, and the
// collection file as the Open Collection dialog previews it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct CollectionQuery;

// Runs the dialog over the query: 1 when the user confirmed it and the query
// was filled, 0 when cancelled. The dialog belongs to the catalogs, which
// show none yet: it is never confirmed.
int RunNewCollectionDialog(CollectionQuery* query);

// Tests stand in for the dialog; null goes back to it.
using NewCollectionDialogCall = int (*)(CollectionQuery* query);
void SetNewCollectionDialogForTests(NewCollectionDialogCall call);

// A collection file opened for a look at its description and its sound
// annotation, then thrown away.
class CatalogFile {
public:
    CatalogFile() = default;
    virtual ~CatalogFile() = default;
    CatalogFile(const CatalogFile&) = delete;
    CatalogFile& operator=(const CatalogFile&) = delete;

    // 1 when the file at the path opened as a collection. The catalogs read
    // no collection files yet: nothing opens.
    virtual int SetPathAndOpen(const char* path);
    // The collection's description.
    virtual std::string GetDescription();
    // 1 when a sound annotation is stored.
    virtual int HasSoundAnnotation();
    // Plays the stored sound and returns when it has played; 0 when there
    // is no sound or no device.
    virtual int PlaySoundAnnotation();
};

// A new collection file object; tests install a maker of their own (null
// goes back to the catalogs' own).
std::unique_ptr<CatalogFile> MakeCatalogFile();
using CatalogFileMaker = std::unique_ptr<CatalogFile> (*)();
void SetCatalogFileMakerForTests(CatalogFileMaker maker);
