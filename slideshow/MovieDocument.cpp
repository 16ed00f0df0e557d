/*
 * Shows one movie or sound file in a document window and plays it through MCI. The template flags
 * the kind before the frame is made, the document checks that the file opens and remembers its
 * path, and the view then opens an MCI device on that path. Menu commands reach the view's
 * handlers through OnCmdMsg, and the end of playback comes back as a notification in WindowProc.
 * One playing flag is shared by all these windows. A document marked untitled works on a temporary
 * file, which Save As copies to a chosen name and the destructor deletes.
 */
#include "slideshow/MovieDocument.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "formats/FolderChooser.h"
#include "model/ImagingAppServices.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/FileDialog.h"
#include "platform/framework/Frame.h"
#include "platform/framework/FrameworkCommandIds.h"
#include "platform/framework/Module.h"
#include "platform/framework/String.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/Mci.h"
#include "platform/win/Menu.h"
#include "platform/win/ReplacingFile.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "services/EngineServices.h"
#include "services/ProgressWindow.h"
#include "slideshow/AviFileLibrary.h"
#include "slideshow/MovieFrame.h"

namespace {

// Shared by every movie and sound window.
int32_t g_mediaPlaying = 0;
// Movies and sounds draw on the same counter, so MOVIE1 can be followed by SOUND2.
int16_t g_untitledCounter = 1;
// A request for one document: the next successful OnOpenDocument takes it and clears it.
int32_t g_markNextUntitled = 0;

// Keeps the closing separator, so that a name can be appended directly; a path without a separator
// gives an empty string.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The dot must come after the last slash: "a.wav/clip" has no extension.
bool HasWaveExtension(const char* path)
{
    const char* dot = path != nullptr ? std::strrchr(path, '.') : nullptr;
    const char* slash = path != nullptr ? std::strrchr(path, '/') : nullptr;
    return dot != nullptr && (slash == nullptr || dot > slash) && strcasecmp(dot, ".WAV") == 0;
}

void EnableUi(CCmdUI* ui, bool on)
{
    if (ui != nullptr)
        ui->Enable(on ? TRUE : FALSE);
}

void ShowCopyFailed() { AfxMessageBox(kStringMediaCopyFailed, MB_OK | MB_ICONEXCLAMATION); }

// A template whose opens tell the frame it makes whether it holds a sound:
// a file's name says so (the document takes its kind from it too); a new
// document follows the application's open-as-sound flag.
class MediaDocTemplate : public CMultiDocTemplate {
public:
    using CMultiDocTemplate::CMultiDocTemplate;
    CDocument* OpenDocumentFile(LPCSTR path, BOOL makeVisible = TRUE) override
    {
        const MediaSoundFlagQuery query = GetMediaSoundFlagQuery();
        // The flag has to be up before the base class runs, since the frame is created inside that
        // call. It is taken down afterwards so that it does not reach other opens.
        SetOpenMediaAsSound(path != nullptr ? HasWaveExtension(path) : query != nullptr && query() != 0);
        CDocument* document = CMultiDocTemplate::OpenDocumentFile(path, makeVisible);
        SetOpenMediaAsSound(false);
        return document;
    }
};

} // namespace

int32_t MediaPlayingFlag() { return g_mediaPlaying; }
void SetMediaPlayingFlag(int32_t flag) { g_mediaPlaying = flag; }

// ---- Document --------------------------------------------------------------------------

OvAviMFCDoc::OvAviMFCDoc() = default;

OvAviMFCDoc::~OvAviMFCDoc()
{
    // Saving clears untitledNumber_ but leaves untitled_ and mediaPath_ alone, so the temporary
    // file is deleted here even after its contents were saved under another name.
    if (untitled_ != 0 && !mediaPath_.IsEmpty())
        ::DeleteFile(mediaPath_.Text());
}

void OvAviMFCDoc::MarkNextMediaDocumentUntitled() { g_markNextUntitled = 1; }

BOOL OvAviMFCDoc::OnOpenDocument(LPCSTR path)
{
    if (path == nullptr || !IsAviFileLibraryLoaded())
        return FALSE;
    const bool sound = HasWaveExtension(path);
    PAVIFILE file = nullptr;
    // The file is opened only to prove that it can be, and is released at once; the view's MCI
    // device opens it again by path.
    if (AviCalls().fileOpen(&file, path, 0, nullptr) != AVIERR_OK) {
        AfxMessageBox(sound ? kStringSoundNotOpened : kStringMovieNotOpened, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    AviCalls().fileRelease(file);
    kind_ = sound ? kSoundDocumentKind : kMovieDocumentKind;
    untitledNumber_ = 0;
    if (g_markNextUntitled != 0)
        untitledNumber_ = g_untitledCounter++;
    g_markNextUntitled = 0;
    untitled_ = untitledNumber_ != 0 ? 1 : 0;
    // Kept apart from the document's path name, which Save As changes while the view goes on
    // playing this file.
    mediaPath_ = DynString(path);
    // The document holds nothing of the file: playing reads it.
    (void)CDocument::OnOpenDocument(path);
    return TRUE;
}

// While the document is untitled its temporary path stays out of the recent-file list. The title
// is set after the base call, which would otherwise replace it with one made from the path.
void OvAviMFCDoc::SetPathName(LPCSTR path, BOOL addToMRU)
{
    if (untitledNumber_ == 0) {
        CDocument::SetPathName(path, addToMRU);
        return;
    }
    CDocument::SetPathName(path, FALSE);
    char name[32];
    std::snprintf(name, sizeof name, IsSound() ? "SOUND%d" : "MOVIE%d", untitledNumber_);
    SetTitle(name);
}

BOOL OvAviMFCDoc::SaveModified()
{
    if (untitledNumber_ == 0)
        return TRUE;
    const CString prompt = AfxFrameworkString(AFX_IDP_ASK_TO_SAVE, static_cast<LPCSTR>(GetTitle()));
    switch (AfxMessageBox(prompt, MB_YESNOCANCEL, AFX_IDP_ASK_TO_SAVE)) {
    case IDCANCEL: return FALSE;
    case IDNO: return TRUE;
    default:
        OnFileSaveAs();
        // OnFileSaveAs returns nothing, so success is read from the number: it is zero only after
        // a finished copy. A cancelled dialog or a failed copy gives FALSE and the document stays
        // open.
        return untitledNumber_ == 0 ? TRUE : FALSE;
    }
}

BOOL OvAviMFCDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A null pHandlerInfo means the command is really being sent, not just looked up. Save is
    // taken here too but does nothing and is shown disabled; only Save As works.
    if (pHandlerInfo == nullptr && (nID == ID_FILE_SAVE_AS || nID == ID_FILE_SAVE)) {
        if (nCode == CN_COMMAND) {
            if (nID == ID_FILE_SAVE_AS)
                OnFileSaveAs();
            return TRUE;
        }
        if (nCode == CN_UPDATE_COMMAND_UI) {
            EnableUi(static_cast<CCmdUI*>(pExtra), nID == ID_FILE_SAVE_AS);
            return TRUE;
        }
    }
    return CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Copies the media file block by block with a progress display. True means that the target has
// been replaced by a full copy.
bool OvAviMFCDoc::CopyMediaFile(const char* target)
{
    const HFILE source = _lopen(GetMediaPath(), OF_READ);
    if (source == HFILE_ERROR) {
        ShowCopyFailed();
        return false;
    }
    // The copy goes to a temporary file beside the target, which replaces
    // the target only when every byte is in it.
    vl::platform::ReplacingFile copy;
    if (!copy.Begin(target)) {
        _lclose(source);
        return false;
    }
    // Seeking to the end yields the size; the second seek returns to the start for reading.
    const LONG size = _llseek(source, 0, 2);
    _llseek(source, 0, 0);
    const LONG totalBlocks = size >= static_cast<LONG>(kMediaCopyBlock) ? size / static_cast<LONG>(kMediaCopyBlock) : 0;
    std::vector<BYTE> buffer;
    try {
        buffer.resize(kMediaCopyBlock);
    } catch (const std::bad_alloc&) {
        _lclose(source);
        copy.Abandon();
        return false;
    }
    UpdateProgress(kProgressBegin, 0);
    SetProgressTextById(kStringMediaCopyProgress);
    bool complete = false;
    bool failed = false;
    LONG blocks = 0;
    for (;;) {
        const UINT got = _lread(source, buffer.data(), kMediaCopyBlock);
        // This test must come before the others: as a UINT the error value is a huge number, which
        // WriteAll would take for a length.
        if (got == static_cast<UINT>(HFILE_ERROR)) {
            failed = true;
            break;
        }
        if (got > 0 && !copy.WriteAll(buffer.data(), got)) {
            failed = true;
            break;
        }
        ++blocks;
        // A short block marks the end. A file of exactly two blocks needs a third read, which
        // returns 0 bytes and ends the loop here.
        if (got < kMediaCopyBlock) {
            complete = true;
            break;
        }
        // Counts whole blocks only: with two and a half blocks the display shows 50, then 100, and
        // the short last read ends the loop before another update.
        if (totalBlocks > 1)
            UpdateProgress(kProgressUpdate, static_cast<int16_t>(blocks * 100 / totalBlocks));
    }
    // The source is closed before Commit, so it is not held open while the target is being
    // replaced.
    _lclose(source);
    if (complete && !copy.Commit())
        failed = true;
    if (failed) {
        copy.Abandon();
        ShowCopyFailed();
    }
    // Reached after success and failure alike, so a progress display that was begun is also ended.
    UpdateProgress(kProgressEnd, 100);
    return complete && !failed;
}

// Asks for a name, copies the file there and renames the document. Cancelling, choosing the
// current path or a failed copy leaves the document as it was.
void OvAviMFCDoc::OnFileSaveAs()
{
    const bool sound = IsSound();
    // The dialog is given its folder; the process's folder stays as it is.
    std::string folder;
    std::string proposed;
    if (untitledNumber_ != 0) {
        char name[32];
        std::snprintf(name, sizeof name, sound ? "SOUND%d.WAV" : "MOVIE%d.AVI", untitledNumber_);
        // The program folder is read-only: proposals go to the data folder.
        folder = vl::platform::DataFolder() + (sound ? "WAV/" : "AVI/");
        // The folder is made before the dialog opens, since the dialog is told to start in it.
        // Movie number 3 is proposed there as MOVIE3.AVI.
        vl::platform::MakeFolders(folder);
        proposed = name;
    } else {
        const std::string full = vl::platform::AbsolutePath(static_cast<LPCSTR>(GetPathName()));
        folder = WorkingFolderForSaving();
        const std::string own = FolderOf(full);
        // A file already in the working folder is proposed by its bare name, any other by its full
        // path.
        proposed = strcasecmp(own.c_str(), folder.c_str()) == 0 ? FileNameOf(full) : full;
    }
    const std::string filter =
        LoadResourceText(sound ? kStringSoundFilter : kStringMovieFilter) + (sound ? " | *.WAV||" : " | *.AVI||");
    CFileDialog dialog(FALSE, sound ? "WAV" : "AVI", proposed.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST, filter.c_str());
    // The dialog keeps a pointer into this string, so the string has to live until DoModal
    // returns.
    dialog.m_ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    if (HWND owner = GetEngineOwnerWindow())
        dialog.m_ofn.hwndOwner = owner;
    if (dialog.DoModal() != IDOK)
        return;
    const std::string chosen = static_cast<LPCSTR>(dialog.GetPathName());
    if (chosen.empty() || chosen == static_cast<LPCSTR>(GetPathName()))
        return;
    if (const FolderChooserHost& host = GetFolderChooserHost(); host.setWorkingFolder != nullptr)
        host.setWorkingFolder(chosen.c_str());
    if (!CopyMediaFile(chosen.c_str()))
        return;
    // Must be cleared before SetPathName, which would otherwise treat the document as untitled,
    // restore its numbered title and keep the new path out of the recent files.
    untitledNumber_ = 0;
    SetPathName(chosen.c_str(), TRUE);
}

// ---- View --------------------------------------------------------------------------

OvAviMFCView::OvAviMFCView() = default;

OvAviMFCDoc* OvAviMFCView::MediaDocument() const { return dynamic_cast<OvAviMFCDoc*>(GetDocument()); }

// Opens the MCI device for the document and passes length and picture size to the frame. A sound
// starts playing at once; a movie waits for the play command. If the device does not open, the
// frame gets neither value.
void OvAviMFCView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    OvAviMFCDoc* document = MediaDocument();
    auto* frame = dynamic_cast<OvAviFrameWnd*>(GetParentFrame());
    if (document == nullptr)
        return;
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_LENGTH;
    if (document->IsSound()) {
        mode_ = kMediaPlaybackSound;
        MCI_OPEN_PARMS open{};
        open.lpstrElementName = document->GetMediaPath();
        if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&open)) != 0)
            return;
        device_ = static_cast<uint16_t>(open.wDeviceID);
        mciSendCommand(device_, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status));
        length_ = static_cast<uint32_t>(status.dwReturn);
        if (frame != nullptr) {
            // The length is in milliseconds and the frame wants whole seconds: 4500 is passed as
            // 4.
            frame->SetLengthText(static_cast<int>(length_ / 1000));
            frame->SetMediaSize(200, 1);
        }
        OnPlay();
        return;
    }
    mode_ = kMediaPlaybackMovie;
    MCI_DGV_OPEN_PARMS open{};
    open.lpstrElementName = document->GetMediaPath();
    // As a child of the view, the video window lies inside it and moves with it.
    open.dwStyle = WS_CHILD;
    open.hWndParent = GetSafeHwnd();
    if (mciSendCommand(0, MCI_OPEN, MCI_OPEN_ELEMENT | MCI_DGV_OPEN_PARENT | MCI_DGV_OPEN_WS,
                       reinterpret_cast<DWORD_PTR>(&open)) != 0)
        return;
    device_ = static_cast<uint16_t>(open.wDeviceID);
    MCI_DGV_WINDOW_PARMS window{};
    window.nCmdShow = SW_SHOW;
    mciSendCommand(device_, MCI_WINDOW, MCI_DGV_WINDOW_STATE, reinterpret_cast<DWORD_PTR>(&window));
    MCI_STATUS_PARMS hwnd{};
    hwnd.dwItem = MCI_DGV_STATUS_HWND;
    // The handle is kept for FitVideoWindow and for the palette messages; if the query fails, both
    // leave the video alone.
    if (mciSendCommand(device_, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&hwnd)) == 0)
        video_ = reinterpret_cast<HWND>(hwnd.dwReturn);
    MCI_SET_PARMS set{};
    set.dwTimeFormat = MCI_FORMAT_MILLISECONDS;
    // The unit is set before the length is read, because the stepping and the division by 1000
    // both count in milliseconds.
    mciSendCommand(device_, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
    mciSendCommand(device_, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status));
    length_ = static_cast<uint32_t>(status.dwReturn);
    MCI_DGV_RECT_PARMS where{};
    mciSendCommand(device_, MCI_WHERE, MCI_DGV_WHERE_SOURCE, reinterpret_cast<DWORD_PTR>(&where));
    if (frame != nullptr) {
        frame->SetLengthText(static_cast<int>(length_ / 1000));
        frame->SetMediaSize(where.rc.right - where.rc.left, where.rc.bottom - where.rc.top);
    }
}

uint32_t OvAviMFCView::GetMediaPosition() const
{
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_POSITION;
    if (mciSendCommand(device_, MCI_STATUS, MCI_STATUS_ITEM, reinterpret_cast<DWORD_PTR>(&status)) != 0)
        return 0;
    return static_cast<uint32_t>(status.dwReturn);
}

void OvAviMFCView::OnPlay()
{
    MCI_PLAY_PARMS play{};
    // Names this window as the receiver of MM_MCINOTIFY, through which WindowProc learns that
    // playing has ended.
    play.dwCallback = reinterpret_cast<DWORD_PTR>(GetSafeHwnd());
    mciSendCommand(device_, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    g_mediaPlaying = 1;
}

void OvAviMFCView::OnPause()
{
    // With nothing playing no pause is sent, so the seek handlers can call this every time.
    if (g_mediaPlaying == 0)
        return;
    MCI_GENERIC_PARMS pause{};
    mciSendCommand(device_, MCI_PAUSE, 0, reinterpret_cast<DWORD_PTR>(&pause));
    g_mediaPlaying = 0;
}

void OvAviMFCView::OnSeekStart()
{
    OnPause();
    MCI_SEEK_PARMS seek{};
    mciSendCommand(device_, MCI_SEEK, MCI_SEEK_TO_START, reinterpret_cast<DWORD_PTR>(&seek));
}

void OvAviMFCView::OnSeekEnd()
{
    OnPause();
    MCI_SEEK_PARMS seek{};
    mciSendCommand(device_, MCI_SEEK, MCI_SEEK_TO_END, reinterpret_cast<DWORD_PTR>(&seek));
}

void OvAviMFCView::OnStepBack() { MediaStepSeek(false); }
void OvAviMFCView::OnStepForward() { MediaStepSeek(true); }

// A movie moves by one second, a sound by a tenth of its length, both kept between 0 and the end.
// A movie at 400 stepped back goes to 0; a sound of 25000 at 24000 stepped forward goes to 25000,
// not 26500. The sums are signed 64-bit so that a step back can go below zero before it is
// limited.
void OvAviMFCView::MediaStepSeek(bool forward)
{
    OnPause();
    const int64_t position = GetMediaPosition();
    const int64_t length = length_;
    int64_t to = position;
    if (mode_ == kMediaPlaybackMovie) {
        to = forward ? std::min<int64_t>(position + 1000, length) : std::max<int64_t>(position - 1000, 0);
    } else {
        const int64_t step = length / 10;
        to = std::clamp<int64_t>(forward ? position + step : position - step, 0, length);
    }
    MCI_SEEK_PARMS seek{};
    seek.dwTo = static_cast<DWORD>(to);
    mciSendCommand(device_, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek));
}

void OvAviMFCView::OnSeekToPosition()
{
    // Ignored during playback. Otherwise a position of 4750 goes back to 4000.
    if (g_mediaPlaying != 0)
        return;
    OnPause();
    // Back to the start of the second being shown.
    const uint32_t position = GetMediaPosition();
    MCI_SEEK_PARMS seek{};
    seek.dwTo = position - position % 1000;
    mciSendCommand(device_, MCI_SEEK, MCI_TO, reinterpret_cast<DWORD_PTR>(&seek));
}

void OvAviMFCView::FitVideoWindow()
{
    // The device owns the video window and may have destroyed it, so the handle is checked before
    // it is used.
    if (device_ == 0 || video_ == nullptr || !::IsWindow(video_))
        return;
    RECT client{};
    GetClientRect(&client);
    ::MoveWindow(video_, 0, 0, client.right, client.bottom, TRUE);
}

void OvAviMFCView::ShowPopupMenu(POINT point, UINT menuId)
{
    HMENU menu = ::LoadMenu(GetEngineResourceInstance(), MAKEINTRESOURCE(menuId));
    if (menu == nullptr)
        return;
    ClientToScreen(&point);
    CWnd* main = AfxGetMainWnd();
    // The popup is the first submenu of the loaded menu and is destroyed along with it. Its
    // commands go to the main window, not to this view.
    if (HMENU popup = ::GetSubMenu(menu, 0); popup != nullptr && main != nullptr)
        ::TrackPopupMenu(popup, TPM_LEFTALIGN | TPM_RIGHTBUTTON, point.x, point.y, 0, main->GetSafeHwnd(), nullptr);
    ::DestroyMenu(menu);
}

void OvAviMFCView::OnActivateView(BOOL activate, CView*, CView*)
{
    // The framework's own activation (focus) is left out: the frame keeps it.
    if (ImagingAppServices* services = GetAppServices()) {
        if (activate)
            services->SetActiveViewKind(kMovieDocumentKind);
        else if (active_ != 0)
            services->SetActiveViewKind(0);
    }
    if (auto* frame = dynamic_cast<OvAviFrameWnd*>(GetParentFrame()))
        if (frame->PopUp().GetSafeHwnd() != nullptr)
            frame->PopUp().ShowWindow(activate ? SW_SHOWNA : SW_HIDE);
    active_ = activate ? 1 : 0;
}

// One table serves both running a command and enabling its menu item, so a command added to the
// switch gets both. Commands not listed go on to the base class.
BOOL OvAviMFCView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (pHandlerInfo == nullptr && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI)) {
        auto* ui = static_cast<CCmdUI*>(pExtra);
        void (OvAviMFCView::*handler)() = nullptr;
        switch (nID) {
        case kCommandMediaPlay: handler = &OvAviMFCView::OnPlay; break;
        case kCommandMediaPause: handler = &OvAviMFCView::OnPause; break;
        case kCommandMediaSeekStart: handler = &OvAviMFCView::OnSeekStart; break;
        case kCommandMediaStepBack: handler = &OvAviMFCView::OnStepBack; break;
        case kCommandMediaStepForward: handler = &OvAviMFCView::OnStepForward; break;
        case kCommandMediaSeekEnd: handler = &OvAviMFCView::OnSeekEnd; break;
        case kCommandMediaSeekToPosition: handler = &OvAviMFCView::OnSeekToPosition; break;
        // Taken here in both cases: the item is disabled and the command does nothing, so the base
        // class never sees it.
        case ID_WINDOW_NEW:
            if (nCode == CN_UPDATE_COMMAND_UI)
                EnableUi(ui, false);
            return TRUE;
        default: break;
        }
        if (handler != nullptr) {
            if (nCode == CN_COMMAND)
                (this->*handler)();
            else
                EnableUi(ui, true);
            return TRUE;
        }
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

LRESULT OvAviMFCView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == MM_MCINOTIFY) {
        // Superseded means that a newer play request took over the notification, so playing goes
        // on and the flag stays up. Every other result, such as finished or aborted, clears it.
        if (wParam != MCI_NOTIFY_SUPERSEDED)
            g_mediaPlaying = 0;
        return 0;
    }
    return CView::WindowProc(msg, wParam, lParam);
}

void OvAviMFCView::OnDestroy()
{
    // The device is closed while the view's window still exists, since that window is the parent
    // of the video. Clearing both fields then makes later calls to FitVideoWindow and the palette
    // handlers do nothing.
    if (device_ != 0) {
        MCI_GENERIC_PARMS close{};
        mciSendCommand(device_, MCI_CLOSE, 0, reinterpret_cast<DWORD_PTR>(&close));
    }
    device_ = 0;
    video_ = nullptr;
    CView::OnDestroy();
}

// Windows sends palette messages to top-level windows, so the video child gets them only if they
// are passed on. The result is the child's own answer.
BOOL OvAviMFCView::OnQueryNewPalette()
{
    if (video_ == nullptr)
        return FALSE;
    return static_cast<BOOL>(::SendMessage(video_, WM_QUERYNEWPALETTE, 0, 0));
}

void OvAviMFCView::OnPaletteChanged(CWnd* focusWnd)
{
    if (video_ != nullptr)
        ::SendMessage(video_, WM_PALETTECHANGED,
                      reinterpret_cast<WPARAM>(focusWnd != nullptr ? focusWnd->GetSafeHwnd() : nullptr), 0);
}

// Ties document, frame and view together for one resource id. Returns null when memory is short.
CMultiDocTemplate* CreateMediaTemplate(UINT resourceId)
{
    return new (std::nothrow) MediaDocTemplate(resourceId, RUNTIME_CLASS(OvAviMFCDoc), RUNTIME_CLASS(OvAviFrameWnd),
                                               RUNTIME_CLASS(OvAviMFCView));
}
