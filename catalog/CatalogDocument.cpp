// The collection document: the save prompt, Save As, the safe save and
// adding files through the Open dialog.
#include "catalog/CatalogDocument.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "formats/FolderChooser.h"
#include "formats/MediaEntryFactory.h"
#include "formats/RefusedFile.h"
#include "formats/save/SaveNaming.h"
#include "imagedoc/UntitledName.h"
#include "model/ImagingAppServices.h"
#include "model/MediaFile.h"
#include "platform/framework/Document.h"
#include "platform/framework/FileDialog.h"
#include "platform/framework/String.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "services/SystemEnvironment.h"

namespace {

std::string TextOf(const FilePath& path) { return path.GetPath() != nullptr ? path.GetPath() : ""; }

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LoadedString(UINT id)
{
    CString text;
    text.LoadString(id);
    return static_cast<LPCSTR>(text);
}

void SetWorkingFolderTo(const std::string& folder)
{
    std::string without = folder;
    while (without.size() > 1 && without.back() == '/')
        without.pop_back();
    const FolderChooserHost& host = GetFolderChooserHost();
    if (host.setWorkingFolder != nullptr)
        host.setWorkingFolder(without.c_str());
    else
        SetCurrentDirectory(without.c_str());
}

// The Add Files dialog: centred, its OK button says what it does.
class AddFilesDialog : public CFileDialog {
public:
    using CFileDialog::CFileDialog;

protected:
    BOOL OnInitDialog() override
    {
        Prepare();
        return TRUE;
    }
    void OnInitDone() override { Prepare(); }

private:
    void Prepare()
    {
        if (prepared_)
            return;
        HWND dialog = ::GetParent(GetSafeHwnd());
        if (dialog == nullptr || (m_ofn.Flags & OFN_EXPLORER) == 0)
            dialog = GetSafeHwnd();
        if (dialog == nullptr)
            return;
        prepared_ = true;
        CenterOverMainWindow(dialog);
        ::SetDlgItemText(dialog, IDOK, LoadedString(kStringAddFilesButton).c_str());
    }
    bool prepared_ = false;
};

} // namespace

// ---- Content ---------------------------------------------------------------------------------

CatalogDocContent::CatalogDocContent(OvMerrilarkContactSheetMFCDoc* document) : ContactSheetDocContent(document) {}

OvMerrilarkContactSheetMFCDoc* CatalogDocContent::CatalogDocument() const
{
    return static_cast<OvMerrilarkContactSheetMFCDoc*>(GetDocument());
}

int CatalogDocContent::AskToSaveCollection()
{
    if (!HasUntitledNumber())
        return 1; // its changes are in its catalog file already
    // An untitled collection holds what the program put into it: nothing,
    // a search's matches or a folder's pictures, which a new collection or
    // the folder opened again gives back. Only once the user has changed it
    // is there work that could be lost.
    if (!HasUserChanges())
        return 1;
    OvMerrilarkContactSheetMFCDoc* document = CatalogDocument();
    std::string name = document != nullptr ? static_cast<LPCSTR>(document->GetPathName()) : "";
    if (name.empty()) {
        if (GetDownloadFlag() && document != nullptr) {
            name = static_cast<LPCSTR>(document->GetTitle());
        } else {
            char text[260] = {};
            FormatUntitledName(text, sizeof text, LoadedString(kStringUntitledCollection).c_str(),
                               GetUntitledNumber());
            name = text;
        }
    }
    CString prompt;
    AfxFormatString1(prompt, kStringSaveChangesPrompt, name.c_str());
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL, kStringSaveChangesPrompt)) {
    case IDCANCEL: return 0;
    case IDYES: return SaveCatalog();
    default: return 1;
    }
}

int CatalogDocContent::AskSaveCatalogPath(FilePath& path)
{
    // 1. The proposed name.
    std::string proposed;
    if (HasUntitledNumber() && GetDownloadFlag()) {
        std::string folder;
        if (ImagingAppServices* services = GetAppServices()) {
            std::unique_ptr<FilePath> catalogs(services->GetCatalogFolder());
            if (catalogs != nullptr)
                folder = TextOf(*catalogs);
        }
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        OvMerrilarkContactSheetMFCDoc* document = CatalogDocument();
        proposed = folder + (document != nullptr ? static_cast<LPCSTR>(document->GetTitle()) : "") + ".COL";
    } else if (HasUntitledNumber()) {
        char name[32] = {};
        std::snprintf(name, sizeof name, "col%d.col", GetUntitledNumber());
        proposed = name;
    } else {
        proposed = TextOf(path);
    }

    // 2. A full path, started in its folder.
    std::string full = vl::platform::AbsolutePath(proposed.c_str());
    if (full.empty() || full.size() >= 260)
        full = proposed;
    const std::string folder = FolderOf(full);
    const std::string working = WorkingFolderForSaving();
    const bool elsewhere = strcasecmp(folder.c_str(), working.c_str()) != 0;
    const std::string initial = elsewhere ? full : FileNameOf(full);

    // 3. The Save As dialog. A file that another window shows is not
    // replaced: that window would go on writing its own entries into the
    // new file. The dialog asks again.
    const std::string filter = LoadedString(kStringCollectionFilter);
    char chosen[4096] = {};
    std::string start = initial;
    for (;;) {
        CFileDialog dialog(FALSE, "COL", start.c_str(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                           filter.empty() ? nullptr : filter.c_str());
        dialog.m_ofn.lpstrInitialDir = working.empty() ? nullptr : working.c_str();
        if (HWND owner = GetEngineOwnerWindow())
            dialog.m_ofn.hwndOwner = owner;
        if (dialog.DoModal() != IDOK)
            return 0;
        std::memset(chosen, 0, sizeof chosen);
        std::strncpy(chosen, static_cast<LPCSTR>(dialog.GetPathName()), sizeof chosen - 1);
        ApplyFileExtension(chosen, "col");
        if (FindOpenDocument(chosen, CatalogDocument()) == nullptr)
            break;
        char message[4096 + 256] = {};
        std::snprintf(message, sizeof message, LoadedString(kStringFileOpenElsewhere).c_str(), chosen);
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION, kStringFileOpenElsewhere);
        start = chosen;
    }
    path = FilePath(chosen);
    SetWorkingFolderTo(FolderOf(chosen));
    return 1;
}

void CatalogDocContent::SetDocumentPathFromCatalog()
{
    OvMerrilarkContactSheetMFCDoc* document = CatalogDocument();
    if (document == nullptr)
        return;
    FilePath path;
    GetCatalogPath(path);
    document->SetPathName(TextOf(path).c_str(), TRUE);
}

int CatalogDocContent::MakeSafeSavePath(FilePath& path)
{
    const std::string target = vl::platform::AbsolutePath(TextOf(path).c_str());
    if (target.empty())
        return 0;
    path = FilePath((FolderOf(target) + kSafeSaveName).c_str());
    return 1;
}

int CatalogDocContent::SaveCatalog()
{
    FilePath path;
    GetCatalogPath(path);
    if (AskSaveCatalogPath(path) == 1 && !SaveCatalogSafely(path))
        AfxMessageBox(kStringCollectionNotSaved);
    return HasUntitledNumber() ? 0 : 1;
}

int CatalogDocContent::SaveCatalogToPath(const char* path)
{
    FilePath target(path != nullptr ? path : "");
    if (path == nullptr || !SaveCatalogSafely(target))
        AfxMessageBox(kStringCollectionNotSaved);
    return HasUntitledNumber() ? 0 : 1;
}

int CatalogDocContent::SaveCatalogSafely(FilePath& target)
{
    const std::string targetPath = vl::platform::AbsolutePath(TextOf(target).c_str());
    if (targetPath.empty())
        return 0;
    // 1. The copy's place beside the target.
    FilePath temporary(targetPath.c_str());
    if (!MakeSafeSavePath(temporary))
        return 0;
    // 2. The compacted copy, on the disk; the catalog goes on with it.
    CatalogFile* catalog = GetCatalogFile();
    const int wasTemporary = catalog->GetDeleteOnClose();
    if (!catalog->SaveCatalogAs(temporary))
        return 0;
    // 3. The copy takes the target's place in one step: the old collection
    // stands until the new one replaces it.
    if (::rename(TextOf(temporary).c_str(), targetPath.c_str()) != 0) {
        // The collection stays what it was; its copy is its catalog now and
        // goes when it closes, as its temporary catalog would have.
        if (wasTemporary || HasUntitledNumber())
            catalog->SetDeleteOnClose(1);
        return 0;
    }
    // 4. The collection is the target file from now on.
    catalog->SetPath(FilePath(targetPath.c_str()));
    catalog->LoadCatalog(0);
    untitledNumber_ = 0;
    SetName(FileNameOf(targetPath).c_str());
    SetDocumentPathFromCatalog();
    LoadItemsFromCatalog();
    SetListChangedFlag(1);
    return 1;
}

void CatalogDocContent::AddFiles(const std::vector<std::string>& paths)
{
    int firstFailure = 0;
    const int32_t build = [] {
        ImagingAppServices* services = GetAppServices();
        return services != nullptr ? services->GetAutoThumbnail() : 0;
    }();
    // The first chosen file of a format the program reads that still gives
    // no entry (damaged, a variant, too large) is told; files of other
    // kinds are left out without a word.
    std::string firstRefused;
    for (const std::string& path : paths) {
        MediaFile* entry = MakeItemEntry(FilePath(path.c_str()));
        if (entry == nullptr) {
            if (firstRefused.empty() && ExplainRefusedFile(path.c_str()).kind != RefusalKind::NotAFormatWeRead)
                firstRefused = path;
            continue;
        }
        const int32_t kind = entry->GetKind();
        if (kind != kEntryKindImage && kind != kEntryKindPhotoPage && kind != kEntryKindMovie &&
            kind != kEntryKindSound) {
            delete entry;
            continue;
        }
        if (!RoomForOneMore()) {
            delete entry;
            break;
        }
        if (!ContactSheetContent::AppendItem(entry))
            break;
        const int last = GetListCount() - 1;
        const int added = GetCatalogFile()->AddFile(entry, "", build);
        indexMap_[last] = static_cast<int16_t>(added < 0 ? -1 : added);
        if (added < 0) {
            DropLastItem();
            if (firstFailure == 0)
                firstFailure = added;
        } else {
            MarkUserChanged();
        }
        SetListChangedFlag(1);
    }
    if (!firstRefused.empty())
        AfxMessageBox(RefusedFileMessage(firstRefused.c_str()).c_str(), MB_OK, 0);
    if (firstFailure != 0)
        ReportCatalogError(firstFailure);
}

void CatalogDocContent::AddItemsFromDialog()
{
    std::string filter = LoadedString(kStringAddFilesFilter);
    if (filter.empty())
        filter = "All known files";
    filter = filter + " (" + kAddFilesPatterns + ")|" + kAddFilesPatterns + "||";
    const bool explorer = UseExplorerDialogs() == 1;
    DWORD flags = OFN_FILEMUSTEXIST | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    if (explorer)
        flags |= OFN_EXPLORER | OFN_ALLOWMULTISELECT;
    AddFilesDialog dialog(TRUE, nullptr, nullptr, flags, filter.c_str());
    const std::string title = LoadedString(kStringAddFilesTitle);
    dialog.m_ofn.lpstrTitle = title.c_str();
    dialog.m_ofn.hwndOwner = GetEngineOwnerWindow();
    dialog.m_ofn.hInstance = GetEngineResourceInstance();
    dialog.m_ofn.lpTemplateName = explorer ? kAddFilesTemplate : kAddFilesOldTemplate;
    const std::string working = WorkingFolderForSaving();
    dialog.m_ofn.lpstrInitialDir = working.empty() ? nullptr : working.c_str();
    if (!explorer)
        dialog.m_ofn.Flags &= ~static_cast<DWORD>(OFN_EXPLORER);
    if (dialog.DoModal() != IDOK)
        return;
    std::vector<std::string> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos != nullptr;)
        paths.emplace_back(static_cast<LPCSTR>(dialog.GetNextPathName(pos)));
    AddFiles(paths);
}

// ---- Document ---------------------------------------------------------------------------------

OvMerrilarkContactSheetMFCDoc::OvMerrilarkContactSheetMFCDoc() : OvMerrilarkContactSheetMFCDoc(new CatalogDocContent) {}

OvMerrilarkContactSheetMFCDoc::OvMerrilarkContactSheetMFCDoc(CatalogDocContent* content)
    : OvContactSheetMFCDoc(content)
{
    content_->SetDocument(this);
}

void OvMerrilarkContactSheetMFCDoc::SetPathName(LPCSTR path, BOOL addToMRU)
{
    // Only a collection file is a recent file: a folder shown as a contact
    // sheet (or its pattern) is no file the recent list could open again.
    struct stat info {};
    const bool file = path != nullptr && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
    CDocument::SetPathName(path, addToMRU && file ? TRUE : FALSE);
    // A folder sheet is titled with its folder and pattern, which the
    // content's name holds: the file-name part alone is the pattern, the
    // same for every folder.
    const DynString name = content_->GetName();
    std::string title = content_->IsFolderSheet() ? std::string() : FileNameOf(path != nullptr ? path : "");
    if (title.empty() && name.Text() != nullptr)
        title = name.Text();
    SetDocumentTitles(title.c_str());
}

BOOL OvMerrilarkContactSheetMFCDoc::SaveModified() { return GetCatalogContent()->AskToSaveCollection() ? TRUE : FALSE; }

void OvMerrilarkContactSheetMFCDoc::AddEntry(MediaFile* entry)
{
    if (entry == nullptr)
        return;
    content_->AppendItem(entry);
    UpdateAllViews(nullptr);
}

void OvMerrilarkContactSheetMFCDoc::SaveUnderPath(const char* path)
{
    content_->SaveCatalogToPath(path);
    UpdateAllViews(nullptr);
}
