// Movie and sound windows: the document of an AVI movie or a WAV sound and
// the view that plays it through the multimedia devices ("avivideo" with a
// video window over the view, "waveaudio" for a sound, which starts playing
// as soon as its window opens). The frame around them is in MovieFrame.h.
//
// Nothing in the program opens documents of this kind (movies and sounds
// go to the desktop's program); the template exists at start-up so that
// the loops over templates see it, and its documents open through it.
//
// Save As copies the file in 16 KB blocks under a progress window, into a
// temporary file beside the target that replaces the target only when the
// copy is complete.
#pragma once

#include <cstdint>

#include "platform/framework/Document.h"
#include "platform/framework/View.h"
#include "services/DynString.h"

class CMultiDocTemplate;

// Document kinds, which are also the active-view kind of both.
constexpr int32_t kMovieDocumentKind = 12;
constexpr int32_t kSoundDocumentKind = 13;

// Transport commands of the view (tool bars of the frame and the pop-up).
constexpr UINT kCommandMediaPlay = 33153;
constexpr UINT kCommandMediaPause = 33154;
constexpr UINT kCommandMediaSeekStart = 33156;
constexpr UINT kCommandMediaStepBack = 33157;
constexpr UINT kCommandMediaStepForward = 33158;
constexpr UINT kCommandMediaSeekEnd = 33159;
constexpr UINT kCommandMediaSeekToPosition = 33314;

// Resource library texts.
constexpr UINT kStringMovieFilter = 1612;
constexpr UINT kStringSoundFilter = 1613;
constexpr UINT kStringMovieNotOpened = 1616;
constexpr UINT kStringSoundNotOpened = 1617;
constexpr UINT kStringMediaCopyProgress = 5001;
constexpr UINT kStringMediaCopyFailed = 7073;
// Save As copies this many bytes at a time.
constexpr uint32_t kMediaCopyBlock = 16384;

// Playback modes of the view.
constexpr int32_t kMediaPlaybackMovie = 1;
constexpr int32_t kMediaPlaybackSound = 2;

// Set by a play, cleared by a pause or the end of a play: shared by every
// movie and sound window.
int32_t MediaPlayingFlag();
void SetMediaPlayingFlag(int32_t flag);

class OvAviMFCDoc : public CDocument {
    VL_RUNTIME_CLASS(OvAviMFCDoc, CDocument)
public:
    OvAviMFCDoc();
    // An untitled document's file goes with it.
    ~OvAviMFCDoc() override;

    // Checks the file with the movie-file library (string 1616 or 1617 and
    // no document when it is refused) and takes its kind and path.
    BOOL OnOpenDocument(LPCSTR path) override;
    // An untitled document is "MOVIE<n>" or "SOUND<n>", not on the recent-file list.
    void SetPathName(LPCSTR path, BOOL addToMRU = TRUE) override;
    // Only an untitled document asks before it closes.
    BOOL SaveModified() override;
    void Serialize(CArchive&) override {}
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    // Save As: the copy under a new name (see the file comment).
    void OnFileSaveAs();
    // The next document opened is untitled ("MOVIE<n>", its file deleted with it).
    static void MarkNextMediaDocumentUntitled();

    int32_t GetKind() const { return kind_; }
    bool IsSound() const { return kind_ == kSoundDocumentKind; }
    int16_t GetUntitledNumber() const { return untitledNumber_; }
    bool IsUntitled() const { return untitled_ != 0; }
    const char* GetMediaPath() const { return mediaPath_.Text() != nullptr ? mediaPath_.Text() : ""; }

    // The copy of Save As from the document's file to `target`; true when
    // the target holds the whole file. Shows string 7073 on a failed read
    // or write.
    bool CopyMediaFile(const char* target);

private:
    DynString nameBuffer_;
    int32_t reserved_ = 0;
    int32_t kind_ = kMovieDocumentKind;
    int16_t untitledNumber_ = 0;
    int32_t untitled_ = 0;
    DynString mediaPath_;
};

class OvAviMFCView : public CView {
    VL_RUNTIME_CLASS(OvAviMFCView, CView)
public:
    OvAviMFCView();

    void OnDraw(CDC*) override {}
    void OnInitialUpdate() override;
    void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    void OnPlay();
    void OnPause();
    void OnSeekStart();
    void OnStepBack();
    void OnStepForward();
    void OnSeekEnd();
    void OnSeekToPosition();
    // Pauses, then seeks a second (a movie) or a tenth of the length (a
    // sound) forwards or backwards, within the media.
    void MediaStepSeek(bool forward);
    // Moves the video window over the whole client area.
    void FitVideoWindow();
    // Tracks the first submenu of menu `menuId` at a client point for the
    // main window.
    void ShowPopupMenu(POINT point, UINT menuId);

    uint32_t GetMediaLength() const { return length_; }
    HWND GetVideoWindow() const { return video_; }
    UINT GetDeviceId() const { return device_; }
    int32_t GetPlaybackMode() const { return mode_; }
    // The device's position (its time format: milliseconds).
    uint32_t GetMediaPosition() const;

protected:
    void OnDestroy() override;
    BOOL OnQueryNewPalette() override;
    void OnPaletteChanged(CWnd* focusWnd) override;

private:
    OvAviMFCDoc* MediaDocument() const;

    int32_t active_ = 0;
    uint32_t length_ = 0;
    HWND video_ = nullptr;
    uint16_t device_ = 0;
    int32_t mode_ = kMediaPlaybackMovie;
};

// The template of movie and sound documents (resource `resourceId`). Its
// opens set the frame's sound flag from the file's extension.
CMultiDocTemplate* CreateMediaTemplate(UINT resourceId);
