// The document of the product's catalog windows: a collection. A new
// collection lives in a temporary catalog and is untitled until the user
// saves it under a name (".col"); saving writes a compacted copy beside the
// target under a fixed temporary name, puts it on the disk and renames it
// over the target in one step, so the old collection stays whole until the
// new one is complete. Files join a collection through a multi-selection
// Open dialog; downloads reach it through CollectionDocument.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/CollectionDocument.h"
#include "catalog/ContactSheetDocument.h"

class OvMerrilarkContactSheetMFCDoc;

// Strings and templates of the resource library.
constexpr UINT kStringCollectionNotSaved = 12052;
constexpr UINT kStringCollectionFilter = 11106;
constexpr UINT kStringAddFilesFilter = 1602;
constexpr UINT kStringAddFilesTitle = 9106;
constexpr UINT kStringAddFilesButton = 1668;
constexpr UINT kStringSaveChangesPrompt = 61699;
// "%s is open in another window. ..."
constexpr UINT kStringFileOpenElsewhere = 7089;
constexpr const char* kAddFilesTemplate = "CX_ADD_FILES";
constexpr const char* kAddFilesOldTemplate = "CX_ADD_FILES2";
constexpr const char* kAddFilesPatterns = "*.bmp;*.tif;*.jpg;*.eps;*.gif;*.pcx;*.psd;*.pct;*.fpx;*.wav;*.avi;*.ssd";
// The name of the compacted copy in the target's folder while it is saved.
constexpr const char* kSafeSaveName = "~cat$cat.~_$";

class CatalogDocContent : public ContactSheetDocContent {
public:
    explicit CatalogDocContent(OvMerrilarkContactSheetMFCDoc* document = nullptr);

    int CanClose() override { return AskToSaveCollection(); }
    // The Save As dialog: 1 with the chosen path, 0 when cancelled.
    int AskSaveCatalogPath(FilePath& path) override;
    void SetDocumentPathFromCatalog() override;
    // The path's folder followed by the fixed temporary name.
    int MakeSafeSavePath(FilePath& path) override;
    void AddItemsFromDialog() override;
    // Asks for a name and saves there; 1 when the collection has a name now.
    int SaveCatalog() override;
    int SaveCatalogToPath(const char* path) override;
    // 1 when the collection now lives in the target file.
    int SaveCatalogSafely(FilePath& target) override;

    // Closing: only an untitled collection is asked about. 0 keeps it open.
    int AskToSaveCollection();
    // The paths the Add Files dialog answered, added as items; what a test
    // or the dialog hands over.
    void AddFiles(const std::vector<std::string>& paths);

private:
    OvMerrilarkContactSheetMFCDoc* CatalogDocument() const;
};

class OvMerrilarkContactSheetMFCDoc : public OvContactSheetMFCDoc, public CollectionDocument {
    VL_RUNTIME_CLASS(OvMerrilarkContactSheetMFCDoc, OvContactSheetMFCDoc)
public:
    OvMerrilarkContactSheetMFCDoc();

    CatalogDocContent* GetCatalogContent() const { return static_cast<CatalogDocContent*>(content_); }

    // The framework's path (with the recent-file list as asked), then the
    // titles from its file name.
    void SetPathName(LPCSTR path, BOOL addToMRU = TRUE) override;
    BOOL SaveModified() override;

    // ---- What downloads ask of a collection ----
    int32_t GetActivationStamp() override { return activationStamp_; }
    void SetActivationStamp(int32_t stamp) { activationStamp_ = stamp; }
    int32_t GetDownloadFlag() override { return content_->GetDownloadFlag(); }
    void SetDownloadFlag(int32_t flag) override { content_->SetDownloadFlag(flag); }
    void AddEntry(MediaFile* entry) override;
    void SaveUnderPath(const char* path) override;

protected:
    // Takes the content (owned from then on).
    explicit OvMerrilarkContactSheetMFCDoc(CatalogDocContent* content);

private:
    int32_t activationStamp_ = 0;
};
