// The product's downloads (Downloads.h): the download commands, the acquire
// command with its choice, naming and making download files, and filing
// each acquired picture into a collection.
#include "app/ProductApp.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "acquire/TwainSession.h"
#include "app/Collections.h"
#include "app/DirectCatalogDialog.h"
#include "app/MessageText.h"
#include "catalog/CollectionDocument.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/DocumentTemplates.h"
#include "model/MediaFile.h"
#include "model/PluginHostCalls.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/win/Files.h"
#include "services/CFileStream.h"
#include "services/CursorShape.h"
#include "services/FilePath.h"

namespace {

// Folders have attributes too, so a name held by a folder also counts as taken.
bool FileExists(const std::string& path) { return GetFileAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A folder downloads can be written into: it exists as a folder.
bool UsableFolder(const std::string& folder)
{
    // With the error code, a path that cannot be examined reads as no folder instead of throwing.
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error);
}

// Makes the file empty; false when it cannot be made.
bool CreateEmptyFile(const std::string& path)
{
    // modeCreate empties a file that already exists, so callers must first make sure the name is
    // free.
    CFileStream file;
    file.SetPath(FilePath(path.c_str()));
    if (!file.Open(CFile::modeCreate | CFile::modeWrite))
        return false;
    file.Close();
    return true;
}

// A null object and a null text both become the empty string, so callers have one case to test.
std::string TextOf(const FilePath* path)
{
    return path != nullptr && path->GetPath() != nullptr ? std::string(path->GetPath()) : std::string();
}

// Null for a null document as well as for one of another class.
CollectionDocument* CollectionOf(CDocument* document) { return dynamic_cast<CollectionDocument*>(document); }

// The folder download files are made in: the image folder, or the data
// folder's downloads when the image folder cannot be used.
std::string DownloadFolderOf(const FilePath* imageFolder)
{
    // The fallback is returned without a test of its own; if it cannot be written either, making
    // the file fails later.
    const std::string folder = WithFolderSeparator(TextOf(imageFolder));
    return UsableFolder(folder) ? folder : FallbackDownloadFolder();
}

// Removes a download file that is still the empty file made for it.
void RemoveEmptyDownloadFile(const std::string& path)
{
    // A file with any content is kept, and so is one whose size cannot be read.
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) == 0 && !error)
        DeleteFile(path.c_str());
}

} // namespace

// ---- Commands --------------------------------------------------------------------------

const CommandMap* CProductApp::GetCommandMap() const
{
    // The ranges cover every id from the first download command to the last, so the four ids must
    // stay consecutive. The map is built once and passes other commands on to the base's map.
    static const CommandMap map =
        CommandMapBuilder<CProductApp>(CImagingAppBase::GetCommandMap())
            .OnCommandRange(kCommandDownloadAsk, kCommandDownloadIntoCurrent, &CProductApp::OnDownloadOption)
            .OnUpdateRange(kCommandDownloadAsk, kCommandDownloadIntoCurrent, &CProductApp::OnUpdateDownloadOption)
            .OnCommand(kCommandAcquire, &CProductApp::OnAcquire)
            .OnUpdate(kCommandAcquire, &CProductApp::OnUpdateEnabled)
            .OnUpdate(kCommandsDownloadEnabledOnly[0], &CProductApp::OnUpdateEnabled)
            .OnUpdate(kCommandsDownloadEnabledOnly[1], &CProductApp::OnUpdateEnabled)
            .OnUpdate(kCommandsDownloadEnabledOnly[2], &CProductApp::OnUpdateEnabled)
            .OnUpdate(kCommandsDownloadEnabledOnly[3], &CProductApp::OnUpdateEnabled)
            .OnCommand(kCommandOpenCollection, &CProductApp::OnOpenCollection)
            .OnUpdate(kCommandOpenCollection, &CProductApp::OnUpdateEnabled)
            .OnCommand(kCommandNewCollection, &CProductApp::OnNewCollection)
            .OnUpdate(kCommandNewCollection, &CProductApp::OnUpdateEnabled)
            .Build();
    return &map;
}

namespace {

// The option each download command chooses.
int32_t OptionOfCommand(UINT id)
{
    // The default stands for the command that files into the current collection, the last of the
    // range.
    switch (id) {
    case kCommandDownloadAsk: return kDownloadAsk;
    case kCommandDownloadOpen: return kDownloadOpen;
    case kCommandDownloadIntoOpened: return kDownloadIntoOpened;
    default: return kDownloadIntoCurrent;
    }
}

} // namespace

// Stores the choice and brings the save-to-catalog flag in line with it. Asking clears the flag
// for now, since SettleDownloadChoice sets it from the user's answer at each acquisition. The
// dialog's result is not used: the option stands however the dialog ends.
void CProductApp::OnDownloadOption(UINT id)
{
    const int32_t option = OptionOfCommand(id);
    downloadOption_ = option;
    const bool intoCollections = option == kDownloadIntoCurrent || option == kDownloadIntoOpened;
    SetSaveToCatalog(intoCollections ? 1 : 0);
    if (intoCollections)
        RunDirectCatalogDialog();
}

void CProductApp::OnUpdateDownloadOption(CCmdUI* ui)
{
    ui->Enable(TRUE);
    // Both sides are option codes, so a check mark appears on the chosen command alone.
    ui->SetCheck(downloadOption_ == OptionOfCommand(ui->m_nID) ? 1 : 0);
}

// Enables without conditions; what a command needs is tested when it runs, as OnAcquire does with
// its sources.
void CProductApp::OnUpdateEnabled(CCmdUI* ui) { ui->Enable(TRUE); }

// Works out the choice for one acquisition. The stored option stays at "ask", so the next
// acquisition asks again; a fixed option passes straight through, its flag having been set when it
// was chosen.
bool CProductApp::SettleDownloadChoice()
{
    downloads_.choice = downloadOption_;
    if (downloadOption_ != kDownloadAsk)
        return true;
    const int choice = RunDownloadChoiceDialog(static_cast<CWnd*>(m_pMainWnd));
    // On Cancel the save-to-catalog flag is left as it was, and the callers start nothing.
    if (choice == IDCANCEL)
        return false;
    // The dialog ends with the option code itself. Those codes start at 100 and so cannot be
    // mistaken for IDCANCEL, which is 2.
    downloads_.choice = choice;
    SetSaveToCatalog(choice == kDownloadOpen ? 0 : 1);
    return true;
}

void CProductApp::OnAcquire()
{
    // A scanner whose dialog is up is still acquiring into the choice made
    // for it; there is nothing to ask or start.
    if (IsTwainSourceEnabled() != 0)
        return;
    // Tested before the choice, so the user is not asked about an acquisition that cannot start.
    if (CountTwainSources() == 0) {
        AfxMessageBox(kNoTwainSourceString, MB_OK);
        return;
    }
    if (!SettleDownloadChoice())
        return;
    RunTwainAcquire(0, nullptr);
}

void CProductApp::AcquireWithDownloadChoice(int pluginFlag, const char* itemName)
{
    // A running scanner holds back only another TWAIN acquisition; the plug-in modules do not go
    // through that source.
    if (pluginFlag == 0 && IsTwainSourceEnabled() != 0)
        return;
    if (!SettleDownloadChoice())
        return;
    // The two routes treat a lacking name differently: the plug-in route turns null into an empty
    // text, while the TWAIN route turns an empty text into null.
    if (pluginFlag != 0)
        RunAcquirePluginByName(itemName != nullptr ? itemName : "");
    else
        RunTwainAcquire(0, itemName != nullptr && itemName[0] != '\0' ? itemName : nullptr);
}

int CProductApp::RunDirectCatalogDialog()
{
    // The leading :: is needed, because the member of the same name hides the free function.
    return ::RunDirectCatalogDialog(DialogSettingsHost(), DirectCatalogForm::Product);
}

// ---- Download files --------------------------------------------------------------------

int CProductApp::PrepareDownloadFile(FilePath* out)
{
    std::unique_ptr<FilePath> imageFolder(GetImageFolder());
    // The path held from the last download goes first, so after any failure below no old file can
    // be taken for the new one.
    delete downloadFile_;
    downloadFile_ = nullptr;
    int status = kDownloadNoImageFolder;
    if (imageFolder != nullptr) {
        // Every way out of the loop is a break, so the cursor is always put back after it.
        const int16_t previousCursor = SetCursorShape(kCursorWait);
        const std::string folder = DownloadFolderOf(imageFolder.get());
        SYSTEMTIME now{};
        GetLocalTime(&now);
        const int16_t fileType = GetFileFormat();
        // Tries one number after another until a name is free. The number is used up before the
        // test: with the counter at 4 and files 4 and 5 present, file 6 is made and the counter
        // stands at 7.
        for (;;) {
            const std::string name = DownloadFileName(folder, now, downloads_.downloadCounter, fileType);
            ++downloads_.downloadCounter;
            if (!FileExists(name)) {
                // Making the empty file at once reserves the name, as the next search will find it
                // taken.
                if (CreateEmptyFile(name)) {
                    status = kDownloadFileMade;
                    downloadFile_ = new FilePath(name.c_str());
                } else {
                    status = kDownloadCannotCreate;
                }
                break;
            }
            // Reached only when the name was taken. It bounds the loop, and the next call begins
            // again at the first number.
            if (downloads_.downloadCounter >= kDownloadNamesPerDay) {
                downloads_.downloadCounter = 0;
                status = kDownloadNamesUsedUp;
                break;
            }
        }
        SetCursorShape(previousCursor);
    }
    // The caller gets an empty path for every status but success, which OpenNewImageDocument uses
    // as its test.
    if (out != nullptr)
        *out = downloadFile_ != nullptr ? *downloadFile_ : FilePath();
    return status;
}

// Finds the path in one of three ways: a record without a path gets a fresh download file, a
// record with one keeps it, and without a record the held download file is taken as already
// written. Only records are converted and saved; then all three are filed in the same way.
int CProductApp::OpenNewImageDocument(ImageDescriptorRecord* image, int32_t ignored)
{
    if (GetSaveToCatalog() == 0)
        return CImagingAppBase::OpenNewImageDocument(image, ignored);

    std::string path;
    bool prepared = false;
    if (image != nullptr && image->path[0] == '\0') {
        // A picture of another kind than the one saved last starts the
        // numbers of the day again, from its own first name on.
        const int16_t fileType = GetFileFormat();
        // This has to come before the name is made. The remembered kind is not updated yet,
        // because the comparison further down needs the old values to see that new format options
        // are due.
        if (fileType != downloads_.lastFileType || image->depth != downloads_.lastDepth
            || image->type != downloads_.lastType)
            downloads_.downloadCounter = 0;
        FilePath made;
        const int status = PrepareDownloadFile(&made);
        path = TextOf(&made);
        if (path.empty()) {
            // The picture is dropped: the user is told why rather than
            // seeing the scan come to nothing.
            if (status == kDownloadNamesUsedUp || status == kDownloadCannotCreate) {
                // The folder is worked out again the way PrepareDownloadFile did it, so the
                // message names the folder really tried, fallback included.
                std::unique_ptr<FilePath> imageFolder(GetImageFolder());
                const std::string text = FormatMessageText(
                    LoadMessageText(kNoDownloadFileString).c_str(), {DownloadFolderOf(imageFolder.get())});
                AfxMessageBox(text.c_str(), MB_OK | MB_ICONEXCLAMATION);
            }
            return 0;
        }
        prepared = true;
    } else if (image != nullptr) {
        // This file was not made here, so prepared stays false and a failed save does not remove
        // it.
        path = image->path;
    } else {
        std::unique_ptr<FilePath> written(GetDownloadFile());
        path = TextOf(written.get());
        if (path.empty())
            return 0;
    }

    if (image != nullptr) {
        // strncpy writes no terminator when the path fills the field, hence the explicit one. The
        // text comes from a separate string, so source and target do not overlap even when the
        // path was the record's own.
        std::strncpy(image->path, path.c_str(), sizeof image->path - 1);
        image->path[sizeof image->path - 1] = '\0';
        image->fileType = GetFileFormat();
        if (image->fileType == downloads_.lastFileType && image->depth == downloads_.lastDepth
            && image->type == downloads_.lastType) {
            // Pictures of the same kind in a row share the options chosen for the first of them.
            image->formatOptions = downloads_.lastOptions;
        } else {
            image->formatOptions = NewKindDownloadOptions(image->fileType);
            // The counter goes back to 0 although the first file may already exist. The next
            // picture of this kind then finds number 0 taken and moves on to 1.
            downloads_.downloadCounter = 0;
            downloads_.lastFileType = image->fileType;
            downloads_.lastDepth = image->depth;
            downloads_.lastType = image->type;
            downloads_.lastOptions = image->formatOptions;
        }
        // Conversion must come first, and its failure skips the save, since || stops at the first
        // true side.
        const DownloadFileCalls& calls = GetDownloadFileCalls();
        if (calls.convertForFileType(image) == 0
            || calls.saveImageAs(image, image->fileType, image->path, kDownloadSaveCommand) == 0) {
            // The empty file made for the download would only be in the way
            // of later names.
            if (prepared)
                RemoveEmptyDownloadFile(path);
            return 0;
        }
    }
    return FileDownloadIntoCollection(path);
}

// Looks through the open contact-sheet documents. For the current-collection choice the first one
// with the download flag wins; for other choices the one with the highest activation stamp does,
// so stamps 3, 0 and 7 give the third.
CDocument* CProductApp::FindDownloadCollection()
{
    CDocTemplate* sheets = GetDocumentTemplates().contactSheet;
    if (sheets == nullptr)
        return nullptr;
    CDocument* found = nullptr;
    int32_t newestStamp = 0;
    for (POSITION pos = sheets->GetFirstDocPosition(); pos != nullptr;) {
        CDocument* document = sheets->GetNextDoc(pos);
        CollectionDocument* collection = CollectionOf(document);
        if (collection == nullptr)
            continue;
        if (downloads_.choice == kDownloadIntoCurrent) {
            if (collection->GetDownloadFlag() != 0)
                return document;
            continue;
        }
        // A collection never activated since it opened is never chosen.
        const int32_t stamp = collection->GetActivationStamp();
        // Equal stamps keep the document found first.
        if (stamp != 0 && stamp > newestStamp) {
            newestStamp = stamp;
            found = document;
        }
    }
    return found;
}

int CProductApp::FileDownloadIntoCollection(const std::string& path)
{
    CDocument* document = FindDownloadCollection();
    // Only this choice lets the user open a collection; the search is then repeated, because the
    // dialog may have been cancelled or have made a new collection instead.
    if (document == nullptr && downloads_.choice == kDownloadIntoOpened) {
        OnOpenCollection();
        document = FindDownloadCollection();
        // The saved download may be the only copy of a scan: it stays where
        // it was saved.
        if (document == nullptr)
            return 0;
    }

    // Stays empty unless a new collection gets a free name below, and so also decides whether the
    // collection is saved at the end.
    std::string datedName;
    if (document == nullptr) {
        CDocTemplate* sheets = GetDocumentTemplates().contactSheet;
        // The query is shared with the collection commands; without this reset the new document
        // could start from the search left there.
        if (CollectionQuery* query = GetCollectionQuery())
            query->scope = 0;
        document = sheets != nullptr ? sheets->OpenDocumentFile(nullptr, TRUE) : nullptr;
        if (document != nullptr) {
            std::unique_ptr<FilePath> catalogFolder(GetCatalogFolder());
            const std::string folder = TextOf(catalogFolder.get());
            if (!folder.empty()) {
                SYSTEMTIME now{};
                GetLocalTime(&now);
                // The counter moves only past taken names. After a name is used it stays, and the
                // next search steps over the file by finding it there. When the numbers run out
                // the collection remains without a dated name.
                while (downloads_.collectionCounter <= kLastDatedCollectionNumber) {
                    const std::string name = DatedCollectionName(folder, now, downloads_.collectionCounter);
                    if (!FileExists(name)) {
                        datedName = name;
                        break;
                    }
                    ++downloads_.collectionCounter;
                }
            }
            if (!datedName.empty())
                document->SetTitle(FilePath(datedName.c_str()).GetBaseName());
            // Marks the new collection so that FindDownloadCollection gives it for later pictures
            // under the current-collection choice.
            if (CollectionDocument* collection = CollectionOf(document))
                collection->SetDownloadFlag(1);
        }
    }

    CollectionDocument* collection = CollectionOf(document);
    MediaFile* entry = GetDownloadFileCalls().makeEntry(path.c_str());
    if (entry != nullptr) {
        if (collection != nullptr) {
            // The collection takes the entry over here; without a collection it is deleted below.
            // Saving comes after adding, so that the new collection's file already holds its first
            // picture.
            collection->AddEntry(entry);
            if (!datedName.empty())
                collection->SaveUnderPath(datedName.c_str());
        } else {
            delete entry;
        }
    }
    return 1;
}
