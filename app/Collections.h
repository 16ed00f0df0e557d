// The product's collection commands and picture disks: Open Collection with
// its catalog-open dialog (the selected collection's description and sound
// annotation beside the file list), New Collection through the folder
// chooser, and where the low- and high-resolution copies of a picture from
// a picture disk are found. The commands themselves are CProductApp's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework/FileDialog.h"
#include "resources/CommandIds.h"

class FilePath;
struct CollectionQuery;

// Strings: the description of the collection files in the file-type list,
// and the request to insert the picture disk (OK and Cancel).
constexpr UINT kCollectionFilterString = 1610;
constexpr UINT kInsertPictureDiskString = 21043;

// The catalog-open dialog's templates and its own controls.
constexpr const char* kCatalogOpenTemplate = "CatalogOpen";
constexpr const char* kCatalogOpenOldTemplate = "CatalogOpen16";
constexpr const char* kCollectionNewTemplate = "CollectionNew";
constexpr int kCatalogDescriptionText = 1718;
constexpr int kCatalogSoundButton = 1724;
constexpr int kCatalogNewButton = 1139;

// The folders of a picture disk.
constexpr const char* kLowResolutionFolder = "LORES/";
constexpr const char* kHighResolutionFolder = "HIRES/";

// The file-type code of a collection filled from a folder, by the pattern's
// extension (".bmp" 7, ".jpg" 11, ... any case); -2 for any other.
int16_t CollectionFileTypeOfExtension(const char* extension);
// Fills the query for a collection of the pictures that the folder
// chooser's answer names ("/photos/*.BMP", or a stored "C:\PHOTOS\*.BMP"):
// the folder before the last separator, the file type of the pattern's
// extension. False when the answer holds no separator.
bool FillFolderCollectionQuery(CollectionQuery* query, const std::string& chosen);

// 1 when the file at the path opens for reading (it is closed at once).
int OpensForReading(const std::string& path);

// The picture-disk look-ups over the folders they search (the product's
// LocateLowResolutionImage and LocateHighResolutionImage): 1 when the path
// was changed to a copy that opens, 0 when the caller keeps its path.
int LocatePictureDiskLowResolution(FilePath* path, const std::string& pictureDiskFolder);
int LocatePictureDiskHighResolution(FilePath* path, int mode, const std::string& programFolder);

// The Open dialog for collection files. While it runs, selecting a file
// shows the collection's description and, when it has a sound annotation
// and a sound device exists, the button that plays it; the New button ends
// the dialog as cancelled with `newRequested` set.
class CatalogOpenDialog : public CFileDialog {
public:
    explicit CatalogOpenDialog(LPCSTR filter, CWnd* parent = nullptr);

    // Replaces the flags and names the template by the dialog style, then
    // runs the dialog.
    INT_PTR DoModal() override;

    int32_t newRequested = 0;
    int32_t oldStyle = 0;

protected:
    BOOL OnInitDialog() override;
    void OnFileNameChange() override;
    void OnFolderChange() override;
    void OnLBSelChangedNotify(UINT idBox, UINT curSel, UINT code) override;
    const CommandMap* GetCommandMap() const override;

    void OnPlaySound();
    void OnNewCollection();

private:
    // The path selected now, in either style.
    std::string SelectedPath();
    void ClearPreview();
    void ShowPreview(const std::string& path);
};

// An Open dialog for picking a folder with the new-collection template
// beside the standard controls; the file-name box and its label are hidden.
class CollectionFolderDialog : public CFileDialog {
public:
    CollectionFolderDialog(LPCSTR defaultExtension, LPCSTR filter, CWnd* parent = nullptr);

    // Adds the explorer style and the template, then runs the dialog.
    INT_PTR DoModal() override;

protected:
    BOOL OnInitDialog() override;
};
