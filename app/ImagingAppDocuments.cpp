// Opening files and creating documents: which template a file or a new
// document belongs to, the pending values the image documents take, the
// working folder, and the commands that open and make documents.
#include "app/ImagingAppBase.h"

#include <cstring>
#include <memory>
#include <string>

#include "acquire/AcquisitionHook.h"
#include "app/DirectCatalogDialog.h"
#include "app/EngineStart.h"
#include "app/FolderChoice.h"
#include "app/LabelOptionsDialog.h"
#include "app/MainFrame.h"
#include "app/MessageText.h"
#include "app/NewImageDialog.h"
#include "app/VirtualMemoryDialog.h"
#include "formats/RefusedFile.h"
#include "formats/ImageEntry.h"
#include "formats/MediaEntryFactory.h"
#include "imagedoc/DocumentContentBase.h"
#include "imagedoc/ImageDocumentData.h"
#include "imaging/image/ImageRegistry.h"
#include "model/DocumentTemplates.h"
#include "model/FileFormatCalls.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/File.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/View.h"
#include "platform/win/Files.h"
#include "services/FilePath.h"
#include "templates/NewPageChoices.h"
#include "templates/TemplateLibrary.h"

namespace {

// The working folder keeps at most 260 characters.
constexpr size_t kWorkingFolderLimit = 259;
// The text of 1184 is at most 80 characters.
constexpr size_t kMessageLimit = 80;
// Every image opened from a file is read at 72 dots per inch, in the
// resolution mode of the settings.
constexpr int16_t kOpenResolution = 72;

// HandOverEntry folds both kinds into kEntryKindImage, so a journal taken from a file opens
// through the same template and the same pending entry as a picture.
bool IsImageKind(int kind) { return kind == kEntryKindImage || kind == kEntryKindJournal; }

// Kinds that have a document of their own besides the images.
bool IsOtherDocumentKind(int kind)
{
    return kind == kEntryKindPhotoPage || kind == kEntryKindCatalog || kind == 7 || kind == kEntryKindMovie ||
           kind == kEntryKindSound;
}

} // namespace

// Null means either a kind with no template here or a template that has not been set, so callers
// have to test the result. Movies and sounds share one template; soundDocument_ is what tells them
// apart, and it must be set before that template makes a document.
CDocTemplate* TemplateForMediaKind(int kind)
{
    DocumentTemplates& templates = GetDocumentTemplates();
    switch (kind) {
    case kEntryKindImage:
    case kEntryKindJournal: return templates.image;
    case kEntryKindPhotoPage: return templates.photoPage;
    case kEntryKindCatalog: return templates.contactSheet;
    case kEntryKindMovie:
    case kEntryKindSound: return templates.movie;
    case kEntryKindSlideShow: return templates.fifth;
    default: return nullptr;
    }
}

// Gives the bytes available to the calling user. A missing path and a failed query both give 0, so
// a caller cannot tell them from a full disk.
uint64_t GetFreeDiskSpaceOfPath(const char* path)
{
    if (path == nullptr || *path == '\0')
        return 0;
    ULONGLONG freeBytes = 0;
    if (!GetDiskFreeSpaceEx(path, &freeBytes, nullptr, nullptr))
        return 0;
    return freeBytes;
}

// ---- Opening ---------------------------------------------------------------------

CDocument* CImagingAppBase::OpenFileByKind(const char* path, int kind)
{
    RemoveSplash(1);
    // Kind 0, which HandOverEntry returns for an entry without a document, finds no template and
    // ends the call here.
    CDocTemplate* docTemplate = TemplateForMediaKind(kind);
    if (docTemplate == nullptr)
        return nullptr;
    // The movie frame reads the flag when it is made.
    if (kind == kEntryKindMovie)
        soundDocument_ = 0;
    else if (kind == kEntryKindSound)
        soundDocument_ = 1;
    const std::string given = path != nullptr ? path : "";
    // A document keeps its path in its full, plain form; the same file named
    // relative to the working folder, or with "." and ".." steps or doubled
    // slashes in it, is the same document.
    const std::string plain = vl::platform::AbsolutePath(given.c_str());

    // GetNextDoc moves pos on before the body runs, so each continue below goes to the next
    // document. A match is brought to the front and returned without a second load, and the
    // working folder stays as it was.
    for (POSITION pos = docTemplate->GetFirstDocPosition(); pos != nullptr;) {
        CDocument* document = docTemplate->GetNextDoc(pos);
        if (document == nullptr)
            continue;
        const char* open = document->GetPathName().c_str();
        // The document matches on the name as given or on its plain form. An empty plain form is
        // left out of the test, because it would equal the empty path of a document that has none.
        if (std::strcmp(open, given.c_str()) != 0 && (plain.empty() || plain != open))
            continue;
        POSITION views = document->GetFirstViewPosition();
        CView* view = document->GetNextView(views);
        CFrameWnd* frame = view != nullptr ? view->GetParentFrame() : nullptr;
        if (frame != nullptr)
            frame->ActivateFrame();
        auto* mainFrame = DynamicDowncast<CFrameWnd>(static_cast<CWnd*>(m_pMainWnd));
        // The main window is raised separately only when it is not itself the frame just
        // activated.
        if (mainFrame != nullptr && mainFrame != frame) {
            mainFrame->ActivateFrame();
            SetForegroundWindow(mainFrame->m_hWnd);
        }
        return document;
    }

    std::string full = given;
    // A relative name is put behind the current directory: "a.jpg" in "/pics" becomes
    // "/pics/a.jpg". Journal titles, which are not files, pass through here as well and get a path
    // in that directory.
    if (full.empty() || full[0] != '/') {
        char folder[MAX_PATH + 1] = "";
        GetCurrentDirectory(sizeof folder, folder);
        std::string base = folder;
        // The root already ends in a slash, so "/" and "a.jpg" give "/a.jpg" and not "//a.jpg".
        if (!base.empty() && base.back() != '/')
            base += '/';
        full = base + full;
    }
    // An MDI child made while the active one is maximized comes up maximized too. Restoring the
    // active child first lets the movie window open at its own size; sounds do not go through this
    // step.
    if (kind == kEntryKindMovie) {
        if (auto* mainFrame = DynamicDowncast<CMDIFrameWnd>(static_cast<CWnd*>(m_pMainWnd))) {
            BOOL maximized = FALSE;
            CMDIChildWnd* child = mainFrame->MDIGetActive(&maximized);
            if (child != nullptr && maximized)
                mainFrame->MDIRestore(child);
        }
    }
    CDocument* document = docTemplate->OpenDocumentFile(full.c_str(), TRUE);
    // A failed opening leaves the working folder alone. After a successful one, later relative
    // names are resolved against the folder of this document.
    if (document != nullptr)
        SetWorkingFolder(full.c_str());
    return document;
}

// Compares the path text exactly, without the plain form OpenFileByKind also tries, so another
// spelling of the same file is not found. The entry is only read and stays with the caller.
DocumentContentBase* CImagingAppBase::FindOpenDocumentForEntry(MediaFile* entry, int kind)
{
    CDocTemplate* docTemplate = TemplateForMediaKind(kind);
    if (docTemplate == nullptr || entry == nullptr || entry->GetPathText() == nullptr)
        return nullptr;
    const std::string path = entry->GetPathText();
    for (POSITION pos = docTemplate->GetFirstDocPosition(); pos != nullptr;) {
        CDocument* document = docTemplate->GetNextDoc(pos);
        if (document == nullptr || path != document->GetPathName().c_str())
            continue;
        // An open movie or sound is reported as not found, since the result is meant for documents
        // with a DocumentContentBase. For other kinds the cast gives null when the document is not
        // one.
        if (kind == kEntryKindMovie || kind == kEntryKindSound)
            return nullptr;
        return dynamic_cast<DocumentContentBase*>(document);
    }
    return nullptr;
}

// Takes ownership of the entry, which must not be null. An image entry is left pending for the
// document OpenFileByKind makes next; another one is deleted here, so callers copy the path out
// before the call. The result is the kind to open, or 0 when there is no document for it.
int CImagingAppBase::HandOverEntry(MediaFile* entry)
{
    const int kind = entry->GetKind();
    if (IsImageKind(kind)) {
        SetPendingOpenEntry(entry);
        SetPendingOpenResolution(settings_.ImageResolutionMode(), kOpenResolution);
        SetPendingOpenArea(nullptr);
        return kEntryKindImage;
    }
    // Nobody else takes the entry, whatever its kind.
    delete entry;
    return IsOtherDocumentKind(kind) ? kind : 0;
}

CDocument* CImagingAppBase::OpenDocumentFile(LPCSTR path)
{
    RemoveSplash(1);
    if (path == nullptr || *path == '\0' || *path == ' ')
        return nullptr;
    CFile file;
    // The file is opened only to test that it can be read, and is closed again before the entry is
    // made. This keeps a file that cannot be opened apart from one whose format is refused, each
    // with its own message.
    if (!file.Open(path, CFile::modeRead)) {
        const std::string text = FormatMessageText(LoadMessageText(kCannotOpenFileString, kMessageLimit).c_str(), {path});
        AfxMessageBox(text.c_str(), MB_OK);
        return nullptr;
    }
    file.Close();
    MediaFile* entry = CreateMediaEntryForPath(path);
    if (entry == nullptr) {
        // One box, with the reason.
        AfxMessageBox(RefusedFileMessage(path).c_str(), MB_OK, 0);
        return nullptr;
    }
    const std::string name = path;
    const int kind = HandOverEntry(entry);
    return OpenFileByKind(name.c_str(), kind);
}

MediaFile* CImagingAppBase::ChooseMediaEntry() { return ChooseImageFile(); }

// Returns 0 when no folder was chosen and leaves the caller's path untouched. The dialog starts in
// the working folder but does not change it, and path may be null when only the answer matters.
int CImagingAppBase::BrowseFolderInto(FilePath* path)
{
    const FilePath start(workingFolder_.c_str());
    std::unique_ptr<FilePath> chosen(BrowseForFolderPath(0, &start));
    if (chosen == nullptr)
        return 0;
    if (path != nullptr)
        *path = *chosen;
    return 1;
}

// Expects the path of a document, not of a folder, as the last component is dropped. It also moves
// the current directory of the process, which OpenFileByKind reads to complete relative names.
void CImagingAppBase::SetWorkingFolder(const char* path)
{
    if (path == nullptr || *path == '\0')
        return;
    // A longer path is refused whole: cut short it would name another folder.
    const size_t length = strnlen(path, kWorkingFolderLimit + 1);
    // The count stops at 260, so a path of 259 characters passes and a longer one is refused. The
    // limit is applied to the whole path, including the file name.
    if (length > kWorkingFolderLimit)
        return;
    std::string text(path, length);
    // "/pics/a.jpg" gives "/pics", "/a.jpg" gives "/", and a bare "a.jpg" gives an empty folder,
    // which changes nothing.
    const size_t cut = text.find_last_of("/\\");
    // The folder part without its separator; the root keeps it.
    std::string folder = cut == std::string::npos ? std::string() : text.substr(0, cut == 0 ? 1 : cut);
    if (folder.empty())
        return;
    workingFolder_ = folder;
    SetCurrentDirectory(folder.c_str());
}

int CImagingAppBase::OpenPathAsDocument(const FilePath* path, int16_t kind)
{
    // The outcome is not passed on: the method answers 0 whether or not a document was opened.
    OpenFileByKind(path != nullptr && path->GetPath() != nullptr ? path->GetPath() : "", kind);
    return 0;
}

// ---- New documents ------------------------------------------------------------------

int CImagingAppBase::NewImageDialog(ImageDescriptorRecord* image)
{
    return RunNewImageDialog(image, static_cast<int16_t>(GetUnits()));
}

int CImagingAppBase::OpenNewImageDocument(ImageDescriptorRecord* image, int32_t)
{
    // The record has to be pending before the template is called, since the new document is given
    // no path and takes its image from there.
    SetPendingNewImage(image);
    CDocTemplate* images = GetDocumentTemplates().image;
    return images != nullptr && images->OpenDocumentFile(nullptr, TRUE) != nullptr ? 1 : 0;
}

void CImagingAppBase::NewJournalDocument()
{
    // Only a journal handed over for it makes a journal document; the image
    // document would otherwise take whatever entry is left pending.
    if (GetPendingJournalDocument() == nullptr)
        return;
    // The title serves as the path, so it must differ each time: with a repeated one
    // OpenFileByKind would activate the earlier journal and make no new document. The number moves
    // on even if the opening fails.
    const std::string title = "Journal " + std::to_string(journalNumber_++);
    OpenFileByKind(title.c_str(), kEntryKindImage);
}

void CImagingAppBase::OnFileNew()
{
    RemoveSplash(1);
    int16_t kind = 0;
    if (PrepareNewDocument(&kind) == 0)
        return;
    DocumentTemplates& templates = GetDocumentTemplates();
    switch (kind) {
    case kEntryKindPhotoPage: RunTemplateChooser(); break;
    case kEntryKindCatalog:
        if (templates.contactSheet != nullptr)
            templates.contactSheet->OpenDocumentFile(nullptr, TRUE);
        break;
    case kEntryKindImage:
        if (templates.image != nullptr)
            templates.image->OpenDocumentFile(nullptr, TRUE);
        break;
    case kEntryKindMovie:
    case kEntryKindSound:
        // Set before the document is made, as in OpenFileByKind, because the shared movie template
        // does not carry the difference.
        soundDocument_ = kind == kEntryKindSound ? 1 : 0;
        if (templates.movie != nullptr)
            templates.movie->OpenDocumentFile(nullptr, TRUE);
        break;
    default: break;
    }
}

void CImagingAppBase::RunTemplateChooser()
{
    // A template folder made at this start that received no category gets
    // the blank layouts, so that a first page can be made.
    ProvideStarterTemplates();
    std::string path;
    int32_t blank = 0;
    if (ChooseTemplateForNewPage(&path, &blank) == 0)
        return;
    // A blank page wins over a path: a template is opened only when blank is 0. With no path and
    // blank 0, nothing is made.
    if (!path.empty() && blank == 0) {
        OpenFileByKind(path.c_str(), kEntryKindPhotoPage);
        return;
    }
    CDocTemplate* pages = GetDocumentTemplates().photoPage;
    if (blank != 0 && pages != nullptr && RunNewPageOptionsDialog() != 0)
        pages->OpenDocumentFile(nullptr, TRUE);
}

void CImagingAppBase::OnFileOpen()
{
    RemoveSplash(1);
    OpenChosenFile();
}

void CImagingAppBase::OpenChosenFile()
{
    SetPendingOpenResolution(settings_.ImageResolutionMode(), kOpenResolution);
    MediaFile* entry = ChooseMediaEntry();
    if (entry == nullptr)
        return;
    // The path is copied first because HandOverEntry may delete the entry that owns the text.
    const std::string path = entry->GetPathText() != nullptr ? entry->GetPathText() : "";
    const int kind = HandOverEntry(entry);
    OpenFileByKind(path.c_str(), kind);
}

void CImagingAppBase::OnOpenFolderAsContactSheet()
{
    RemoveSplash(1);
    OpenFolderAsContactSheet();
}

void CImagingAppBase::OpenFolderAsContactSheet()
{
    FilePath folder;
    // The folder is opened like a file, so SetWorkingFolder cuts its last component: choosing
    // "/pics/trip" makes "/pics" the working folder.
    if (BrowseFolderInto(&folder) != 0 && folder.GetPath() != nullptr)
        OpenFileByKind(folder.GetPath(), kEntryKindCatalog);
}

void CImagingAppBase::RunPostSplashActions()
{
    // The options are independent and run in this order, so several can act in one start. They are
    // not cleared afterwards.
    if (startupOptions_[0] != 0)
        OpenFolderAsContactSheet();
    if (startupOptions_[1] != 0)
        RunTemplateChooser();
    if (startupOptions_[2] != 0 && GetDocumentTemplates().fifth != nullptr)
        GetDocumentTemplates().fifth->OpenDocumentFile(nullptr, TRUE);
    if (startupOptions_[3] != 0)
        OpenChosenFile();
}

void CImagingAppBase::RunPostSplashActionsOnceShown()
{
    if (m_pMainWnd == nullptr || !::IsWindowVisible(m_pMainWnd->GetSafeHwnd())) {
        postSplashActionsWaiting_ = true;
        return;
    }
    // Cleared before the actions run, so that the flag does not still read as waiting while their
    // dialogs are open.
    postSplashActionsWaiting_ = false;
    RunPostSplashActions();
}

int16_t CImagingAppBase::GetStartupOption(int index) const
{
    // An index out of range reads as 0, the same as an option that is off.
    return index >= 0 && index < kStartupOptionCount ? startupOptions_[index] : 0;
}

void CImagingAppBase::SetStartupOption(int index, int16_t value)
{
    if (index >= 0 && index < kStartupOptionCount)
        startupOptions_[index] = value;
}

void CImagingAppBase::ClearStartupOptions()
{
    for (int16_t& option : startupOptions_)
        option = 0;
}

// ---- Option dialogs and the acquisition hook ----------------------------------------------

void CImagingAppBase::OnStartupOptions() { RunStartupOptionsDialog(startupOptions_); }

void CImagingAppBase::OnLabelOptions() { RunLabelOptionsDialog(); }

void CImagingAppBase::OnAcquireThroughHook()
{
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr)
        return;
    // A record handed over before and never opened is not needed any more.
    if (pendingAcquiredImage_ != nullptr)
        FreeImageDescriptor(pendingAcquiredImage_);
    // Stored before the hook is called, so that OpenAcquiredImage finds the record even if it is
    // called back before the hook returns.
    pendingAcquiredImage_ = image;
    AcquisitionHook(image, OpenAcquiredImage, 0);
}

void CImagingAppBase::OpenAcquiredImage(ImageDescriptorRecord* image)
{
    // The callback receives only the record, so the application object is looked up again. Without
    // one, the record is not opened.
    auto* app = dynamic_cast<CImagingAppBase*>(GetAppServices());
    if (app == nullptr)
        return;
    // The document made takes the record over.
    if (app->pendingAcquiredImage_ == image)
        app->pendingAcquiredImage_ = nullptr;
    // The pending pointer was dropped before this call; otherwise the next acquisition would free
    // a record the document now holds.
    app->OpenNewImageDocument(image, 0);
}

void CImagingAppBase::OnVirtualMemory() { RunVirtualMemoryDialog(settings_, GetWorkingMemoryBudget()); }

void CImagingAppBase::OnDirectCatalog() { RunDirectCatalogDialog(); }

// The leading :: is needed: without it the name would find this member, which takes no arguments.
int CImagingAppBase::RunDirectCatalogDialog() { return ::RunDirectCatalogDialog(settingsHost_); }

int CImagingAppBase::FormatChooserDialog(const int16_t* codes, int count)
{
    return RunFormatChooserDialog(settingsHost_, codes, count);
}
