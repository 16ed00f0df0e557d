// The product's collection commands and picture-disk look-ups
// (Collections.h).
#include "app/Collections.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/MessageText.h"
#include "app/ProductApp.h"
#include "catalog/CatalogFile.h"
#include "catalog/CollectionDialogs.h"
#include "catalog/CollectionQuery.h"
#include "formats/FolderChooser.h"
#include "formats/MediaEntryFactory.h"
#include "model/DocumentTemplates.h"
#include "model/FileTypeCodes.h"
#include "model/MediaFile.h"
#include "platform/framework/CmdTarget.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Module.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Sound.h"
#include "platform/win/User.h"
#include "services/CFileStream.h"
#include "services/Drives.h"
#include "services/DynString.h"
#include "services/FilePath.h"
#include "services/SystemEnvironment.h"

namespace {

// Buffers of the folder chooser and the older dialog's list selection.
constexpr int kPathBufferSize = 260;
// At most one drive per letter of the old drive names.
constexpr size_t kMostDiskDrives = 26;
// Media entry kind of a collection or catalog file.
constexpr int32_t kCollectionEntryKind = 6;

// Pairs an extension, written with its leading dot, with the type code a collection query stores
// for it.
struct ExtensionType {
    const char* extension;
    int16_t code;
};
// Slide-show albums are filed as type 23.
constexpr int16_t kFileTypeAlbum = 23;
// One spelling stands for each format, so ".jpeg" and ".tiff" find nothing here. The look-up needs
// the dot to be part of the text it is given.
constexpr ExtensionType kCollectionExtensions[] = {
    {".tif", kFileTypeTiff}, {".bmp", kFileTypeBmp}, {".eps", kFileTypeEps},      {".gif", kFileTypeGif},
    {".jpg", kFileTypeJpeg}, {".pcx", kFileTypePcx}, {".psd", kFileTypePsd},      {".pct", kFileTypePict},
    {".fpx", kFileTypeFlashPix}, {".ssd", kFileTypeAlbum}};
// The answer for a null, empty or unlisted extension; it goes into the query like a real code
// instead of stopping it.
constexpr int16_t kNoCollectionFileType = -2;

// Walks both texts together until a letter differs or one of them ends. The last comparison is
// true only when both end at once: ".tif" against ".tiff" stops at the terminator against 'f' and
// does not match.
bool SameTextIgnoringCase(const char* a, const char* b)
{
    // The casts matter: std::tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// The folder of a path with its separator, and its file name.
std::string FolderOf(const FilePath& path)
{
    // A path without a folder may answer null here, and a std::string must not be built from null;
    // the empty text lets callers go on joining.
    const char* folder = path.GetFolder(1);
    return folder != nullptr ? folder : "";
}

std::string FileNameOf(const FilePath& path)
{
    const char* name = path.GetFileName();
    return name != nullptr ? name : "";
}

// Tries the candidate; when it opens, the path becomes it.
bool TakeIfItOpens(FilePath* path, const std::string& candidate)
{
    // The open test comes before the assignment, so a candidate that fails leaves the caller's
    // path as it was. The look-ups below rely on this when they try several places in turn.
    if (OpensForReading(candidate) == 0)
        return false;
    *path = FilePath(candidate.c_str());
    return true;
}

// The mount points of the removable and CD drives, in drive order.
std::vector<std::string> DiskDriveRoots()
{
    std::vector<std::string> roots;
    DriveEnumeration walk;
    for (int more = BeginDriveEnumeration(&walk); more != 0 && roots.size() < kMostDiskDrives;
         more = NextDriveEntry(&walk)) {
        // The entry belongs to this pass of the loop and is freed at its end, so the root folder
        // has to be taken from it here.
        std::unique_ptr<DriveEntry> drive(walk.current);
        if (drive->GetTypeCode() == kDriveRemovable || drive->GetTypeCode() == kDriveCdRom)
            roots.push_back(drive->GetRootFolder());
    }
    return roots;
}

} // namespace

// Searches the table without regard to case, so ".JPG" and ".jpg" give the same code.
int16_t CollectionFileTypeOfExtension(const char* extension)
{
    if (extension == nullptr)
        return kNoCollectionFileType;
    for (const ExtensionType& entry : kCollectionExtensions)
        if (SameTextIgnoringCase(extension, entry.extension))
            return entry.code;
    return kNoCollectionFileType;
}

bool FillFolderCollectionQuery(CollectionQuery* query, const std::string& chosen)
{
    // The position also limits the extension below: substr throws when it starts past the end, so
    // a text that stops right after its separator gives an empty extension instead.
    const size_t cut = chosen.find_last_of("/\\:");
    if (query == nullptr || cut == std::string::npos)
        return false;
    // The pattern after the separator is "*" and the extension.
    const std::string extension = cut + 2 <= chosen.size() ? chosen.substr(cut + 2) : std::string();
    // Scope 1 goes with a folder's pictures; the paths that want an empty collection set scope 0
    // on the same shared query before opening the document.
    query->scope = 1;
    query->criterion = 2;
    query->comparison = 1;
    // A pattern outside the table, such as "*.*", does not fail: its extension ".*" gives -2 as
    // the file type and the query is still filled.
    query->fileType = CollectionFileTypeOfExtension(extension.c_str());
    query->drive = -1;
    query->rootFolder = chosen.substr(0, cut).c_str();
    query->subfolders = 0;
    return true;
}

// Tests by really opening the file, so one that exists but cannot be read counts as absent. It
// answers 1 or 0 and keeps nothing open; an empty path is 0 without an attempt.
int OpensForReading(const std::string& path)
{
    if (path.empty())
        return 0;
    CFileStream file;
    file.SetPath(FilePath(path.c_str()));
    if (!file.Open(CFile::modeRead))
        return 0;
    file.Close();
    return 1;
}

// ---- The catalog-open dialog --------------------------------------------------------------

CatalogOpenDialog::CatalogOpenDialog(LPCSTR filter, CWnd* parent)
    : CFileDialog(TRUE, "COL", nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, filter, parent)
{
}

// Picks the dialog style anew on each call and records it in oldStyle, which the handlers read to
// know where the selection comes from and which window is the dialog itself. The flags are
// assigned, not added, so they replace the set given to the constructor.
INT_PTR CatalogOpenDialog::DoModal()
{
    const DWORD common = OFN_FILEMUSTEXIST | OFN_ENABLETEMPLATE | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
    if (UseExplorerDialogs() != 0) {
        m_ofn.Flags = OFN_EXPLORER | common;
        m_ofn.lpTemplateName = kCatalogOpenTemplate;
        oldStyle = 0;
    } else {
        m_ofn.Flags = common;
        m_ofn.lpTemplateName = kCatalogOpenOldTemplate;
        oldStyle = 1;
    }
    // The template name is looked up in this module, so it has to be set before the base dialog
    // runs.
    m_ofn.hInstance = AfxGetResourceHandle();
    // Cleared before each run, so that a press of the New button in an earlier run cannot be taken
    // for one in this run.
    newRequested = 0;
    const INT_PTR answer = CFileDialog::DoModal();
    CommDlgExtendedError();
    return answer;
}

// Only the old style clears the preview here; the explorer style has its own clearing in
// OnFolderChange.
BOOL CatalogOpenDialog::OnInitDialog()
{
    if (oldStyle != 0)
        ClearPreview();
    return CFileDialog::OnInitDialog();
}

// Reached as the selection moves in the explorer style; the old style comes to the same preview
// through its list box notice.
void CatalogOpenDialog::OnFileNameChange() { ShowPreview(SelectedPath()); }

// A preview left from the previous folder would describe a file that is no longer in view.
void CatalogOpenDialog::OnFolderChange() { ClearPreview(); }

// Only the file list, lst1, matters; selections in the dialog's other lists do not name a
// collection.
void CatalogOpenDialog::OnLBSelChangedNotify(UINT idBox, UINT, UINT)
{
    if (oldStyle != 0 && idBox == lst1)
        ShowPreview(SelectedPath());
}

// Built once, on the first call, and chained to the base map so that commands not listed here
// still reach CFileDialog.
const CommandMap* CatalogOpenDialog::GetCommandMap() const
{
    static const CommandMap map = CommandMapBuilder<CatalogOpenDialog>(CFileDialog::GetCommandMap())
                                      .OnCommand(kCatalogSoundButton, &CatalogOpenDialog::OnPlaySound)
                                      .OnCommand(kCatalogNewButton, &CatalogOpenDialog::OnNewCollection)
                                      .Build();
    return &map;
}

// Opens the catalog again for each press, because ShowPreview keeps no open file. The empty path
// is tested first, so OpenCatalog is not called without a selection.
void CatalogOpenDialog::OnPlaySound()
{
    const std::string path = SelectedPath();
    const FilePath name(path.c_str());
    CatalogFile file;
    if (!path.empty() && file.OpenCatalog(&name, 1) != 0)
        file.PlaySoundAnnotation();
}

// Ends the dialog as a cancel; the flag is what lets RunCatalogOpenDialog tell this from a real
// Cancel. The message is posted, not sent, so this handler returns before the dialog starts to
// close.
void CatalogOpenDialog::OnNewCollection()
{
    newRequested = 1;
    // The explorer-style dialog is this window's parent.
    HWND dialog = oldStyle != 0 ? m_hWnd : ::GetParent(m_hWnd);
    ::PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
}

// The explorer style asks the base class for the full path. The old style has only a bare name in
// its list and builds the path from the current directory.
std::string CatalogOpenDialog::SelectedPath()
{
    if (oldStyle == 0)
        return GetPathName().c_str();
    char name[kPathBufferSize] = "";
    if (!DlgDirSelectEx(m_hWnd, name, sizeof name, lst1))
        return std::string();
    char folder[kPathBufferSize] = "";
    GetCurrentDirectory(sizeof folder, folder);
    // The separator is added only where it is lacking: "/albums" becomes "/albums/", while the
    // root "/" stays as it is.
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

void CatalogOpenDialog::ClearPreview()
{
    if (HWND sound = ::GetDlgItem(m_hWnd, kCatalogSoundButton))
        ::ShowWindow(sound, SW_HIDE);
    ::SetDlgItemText(m_hWnd, kCatalogDescriptionText, "");
}

void CatalogOpenDialog::ShowPreview(const std::string& path)
{
    // Clearing comes first, so the early return for an empty or unreadable selection leaves no
    // description or sound button of the file shown before.
    ClearPreview();
    // Only the header is read: the description and the annotation.
    const FilePath name(path.c_str());
    CatalogFile file;
    if (path.empty() || file.OpenCatalog(&name, 1) == 0)
        return;
    // The text stays null when there is no description, and is then shown as empty.
    DynString description;
    file.GetDescription(description);
    ::SetDlgItemText(m_hWnd, kCatalogDescriptionText, description.Text() != nullptr ? description.Text() : "");
    // ClearPreview has hidden the button, so it appears only for a collection that has a sound to
    // play.
    if (file.HasSoundAnnotation() != 0)
        if (HWND sound = ::GetDlgItem(m_hWnd, kCatalogSoundButton))
            ::ShowWindow(sound, SW_SHOW);
}

// ---- The collection folder dialog -------------------------------------------------------

CollectionFolderDialog::CollectionFolderDialog(LPCSTR defaultExtension, LPCSTR filter, CWnd* parent)
    : CFileDialog(TRUE, defaultExtension, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST, filter,
                  parent)
{
}

INT_PTR CollectionFolderDialog::DoModal()
{
    // Unlike the catalog-open dialog, this one adds to the flags, so those given to the
    // constructor stay in force.
    m_ofn.Flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = kCollectionNewTemplate;
    m_ofn.hInstance = AfxGetResourceHandle();
    return CFileDialog::DoModal();
}

BOOL CollectionFolderDialog::OnInitDialog()
{
    // The dialog is this template's parent; a folder needs no file name.
    HWND dialog = ::GetParent(m_hWnd);
    // In the common dialogs edt1 is the file name box and stc3 its label. A control that is not
    // there is passed over.
    for (int id : {edt1, stc3})
        if (HWND control = ::GetDlgItem(dialog, id))
            ::ShowWindow(control, SW_HIDE);
    return CFileDialog::OnInitDialog();
}

// ---- The commands --------------------------------------------------------------------------

MediaFile* CProductApp::RunCatalogOpenDialog(int32_t* newRequested)
{
    // The filter is a description and a pattern divided by a bar, and the double bar closes the
    // list.
    const std::string filter = LoadMessageText(kCollectionFilterString, 255) + "|*.col||";
    CatalogOpenDialog dialog(filter.c_str());
    if (dialog.DoModal() == IDOK) {
        MediaFile* entry = CreateMediaEntryForPath(dialog.GetPathName().c_str());
        if (entry == nullptr)
            return nullptr;
        // The filter does not stop the user from typing the name of another kind of file, so the
        // kind is checked after the dialog. A refused entry is freed here; an accepted one belongs
        // to the caller.
        if (entry->GetKind() != kCollectionEntryKind) {
            delete entry;
            return nullptr;
        }
        return entry;
    }
    // Written only when the New button was pressed, so the caller must set its variable to 0
    // beforehand.
    if (newRequested != nullptr && dialog.newRequested != 0)
        *newRequested = 1;
    return nullptr;
}

void CProductApp::OnOpenCollection()
{
    int32_t newRequested = 0;
    // Nothing keeps the entry once its collection is open.
    std::unique_ptr<MediaFile> entry(RunCatalogOpenDialog(&newRequested));
    CDocTemplate* sheets = GetDocumentTemplates().contactSheet;
    if (entry != nullptr) {
        // A collection already open in a window comes to the front: a second
        // document on the same file would write its own, older idea of the
        // file's chains over what the first one added or removed.
        if (CDocument* open = FindOpenDocument(entry->GetPathText())) {
            BringDocumentToFront(open);
            return;
        }
        if (sheets != nullptr)
            sheets->OpenDocumentFile(entry->GetPathText(), TRUE);
        return;
    }
    // The dialog settles the shared query first; the null path then asks the template for a new
    // document instead of opening a file.
    if (newRequested != 0 && RunNewCollectionDialog(GetCollectionQuery()) != 0 && sheets != nullptr)
        sheets->OpenDocumentFile(nullptr, TRUE);
}

// All the answers that go on meet at the same last step, a new document on the contact-sheet
// template; they differ only in what they leave in the shared query before it.
void CProductApp::OnNewCollection()
{
    char chosen[kPathBufferSize] = "";
    // The template is a setting that outlives the call, so it is put back to null right after the
    // chooser; otherwise a later folder chooser would come up with the new-collection template.
    SetFolderDialogTemplate(kCollectionNewTemplate);
    const int16_t answer = BrowseForFolder(chosen, kFolderKindSearch);
    SetFolderDialogTemplate(nullptr);
    CollectionQuery* query = GetCollectionQuery();
    switch (answer) {
    case kFolderChooserFirstButton:
        if (RunNewCollectionDialog(query) == 0)
            return;
        break;
    case kFolderChooserSecondButton:
        if (query != nullptr)
            query->scope = 0;
        break;
    // Here the chosen text carries the search pattern as well as the folder. When it cannot be
    // split, no document is made.
    case kFolderChosen:
        if (!FillFolderCollectionQuery(query, chosen))
            return;
        break;
    default: return;
    }
    if (CDocTemplate* sheets = GetDocumentTemplates().contactSheet)
        sheets->OpenDocumentFile(nullptr, TRUE);
}

// ---- Picture disks ------------------------------------------------------------------------

void CProductApp::SetPictureDiskFolder(const DynString& folder)
{
    // An empty folder, also the result of a null text, makes the low-resolution look-up skip the
    // disk and try only beside the path.
    pictureDiskFolder_ = folder.Text() != nullptr ? folder.Text() : "";
}

// Answers 0 both when the path already opens and when nothing is found: 0 means unchanged, not
// failed. For "/pics/a.jpg" with the disk folder "/cd" it tries "/cd/a.jpg", "/cd/LORES/a.jpg" and
// last "/pics/LORES/a.jpg".
int LocatePictureDiskLowResolution(FilePath* path, const std::string& pictureDiskFolder)
{
    if (path == nullptr || path->GetPath() == nullptr || OpensForReading(path->GetPath()) != 0)
        return 0;
    const std::string name = FileNameOf(*path);
    if (!pictureDiskFolder.empty()) {
        const std::string disk = WithFolderSeparator(pictureDiskFolder);
        if (TakeIfItOpens(path, disk + name) || TakeIfItOpens(path, disk + kLowResolutionFolder + name))
            return 1;
    }
    return TakeIfItOpens(path, FolderOf(*path) + kLowResolutionFolder + name) ? 1 : 0;
}

// The order of the tests decides the result. Mode 0 takes the low-resolution copy even when the
// path itself would open; in other modes a path that opens is kept and answers 0. Only a path that
// does not open goes on to the program folder and the disks.
int LocatePictureDiskHighResolution(FilePath* path, int mode, const std::string& programFolder)
{
    if (path == nullptr || path->GetPath() == nullptr)
        return 0;
    // Name and low-resolution path are worked out before any attempt, since a successful one
    // replaces the path they come from.
    const std::string name = FileNameOf(*path);
    const std::string lowResolution = FolderOf(*path) + kLowResolutionFolder + name;
    if (mode == 0 && TakeIfItOpens(path, lowResolution))
        return 1;
    if (OpensForReading(path->GetPath()) != 0)
        return 0;
    // Only a picture with a low-resolution copy beside it came from a disk.
    if (OpensForReading(lowResolution) == 0)
        return 0;
    if (TakeIfItOpens(path, WithFolderSeparator(programFolder) + kHighResolutionFolder + name))
        return 1;
    // The mounts are listed once, before the first prompt, and each further round tries the same
    // ones again.
    const std::vector<std::string> roots = DiskDriveRoots();
    for (;;) {
        for (const std::string& root : roots)
            if (TakeIfItOpens(path, WithFolderSeparator(root) + kHighResolutionFolder + name))
                return 1;
        // There is no limit on the rounds: OK searches again, and any other answer gives up with
        // the path unchanged.
        if (AfxMessageBox(kInsertPictureDiskString, MB_OKCANCEL) != IDOK)
            return 0;
    }
}

int CProductApp::LocateLowResolutionImage(FilePath* path)
{
    return LocatePictureDiskLowResolution(path, pictureDiskFolder_);
}

int CProductApp::LocateHighResolutionImage(FilePath* path, int mode)
{
    return LocatePictureDiskHighResolution(path, mode, ExecutableFolder());
}
