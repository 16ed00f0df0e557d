// The imaging layer's application object: the start-up of the program up to
// its message loop (InitializeApplication), the single-instance hand-over,
// and the engine's shut-down (ShutdownEngine) and the object's destruction
// in their fixed orders. Exactly one instance exists in the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/AppSettings.h"
#include "app/EngineShell.h"
#include "app/InternalDrag.h"
#include "app/StartupOptionsDialog.h"
#include "catalog/CollectionQuery.h"
#include "model/ImagingAppServices.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Ole.h"
#include "platform/framework/WinApp.h"
#include "platform/win/Profile.h"
#include "platform/win/SingleInstance.h"
#include "platform/win/User.h"
#include "resources/CommandIds.h"

// The company key of the settings.
constexpr const char* kCompanyKey = "Lumivane";
// The resource library, in the program folder.
constexpr const char* kResourceLibraryName = "KESTROVA.DLL";
constexpr const char* kNoResourceLibraryText = "Unable to load resource DLL for application.";
// What a start for embedding or automation says: no OLE server exists here.
constexpr const char* kNoOleServerText =
    "Velluna cannot be started for embedding or automation: it serves no objects to other programs.";
// The name of the single-instance lock and hand-over socket.
constexpr const char* kSingleInstanceName = "velluna";

// The main frame's resources (menu, title string, accelerators).
constexpr UINT kMainFrameResource = 2;
// Strings of the resource library used by start-up.
constexpr UINT kApplicationTitleString = 2;
constexpr UINT kOleInitFailedString = 100;
// "The settings folder %s cannot be written ...": a start-up message.
constexpr UINT kSettingsFolderUnwritableString = 6004;

// "Settings" / "WindowPos": flags, show command, minimised position,
// maximised position, normal rectangle. False unless all ten numbers are
// there (the value "*" means none was saved).
bool ParseWindowPlacement(const std::string& text, WINDOWPLACEMENT* placement);
// The same ten numbers as the main frame writes them when it closes.
std::string FormatWindowPlacement(const WINDOWPLACEMENT& placement);

// The operating-system version as start-up stores it: the low word of
// GetVersion with its bytes swapped, major version in the high byte.
uint16_t OperatingSystemVersion();

// The user locale's country code; 1 when the locale gives none.
int32_t ReadCountryCode();

class CDocTemplate;
class CDocument;
class CMainFrame;
class DocumentContentBase;
class FilePath;
class MediaFile;

// Strings of the resource library used when files are opened.
constexpr UINT kCannotOpenFileString = 1184; // with the path
constexpr UINT kNoMediaEntryString = 7031;

// The resources of the document templates (menu, accelerators, document
// string) and the image documents' embedding resource.
constexpr UINT kDocumentTemplateResource = 3;
// The movie and sound template shares the document windows' resources.
constexpr UINT kMovieTemplateResource = kDocumentTemplateResource;
constexpr UINT kImageEmbeddingResource = 5;
// The recent-file list has four entries.
constexpr UINT kRecentFileCount = 4;
// Menu commands that stay on the menus but never run.
constexpr UINT kCommandsAlwaysDisabled[] = {kCommandDisabled32867, kCommandDisabled32868, kCommandDisabled33211,
                                            kCommandDisabled33306};

// The document template of a media kind: images and journals (1, 8) the
// image template, photo pages (5), contact sheets and catalogs (6), movies
// and sounds (12, 13); null for any other kind and for a template not made.
CDocTemplate* TemplateForMediaKind(int kind);
// Free bytes on the file system that holds the path; 0 for an empty path
// or when it cannot be asked.
uint64_t GetFreeDiskSpaceOfPath(const char* path);

// The main window as the imaging layer's main frame; null before it is made,
// after it is gone, or when the main window is another kind of window.
CMainFrame* GetMainFrame();
// Loads the frame from resource id 2 as the program's main frame; deletes it
// and answers null when it cannot be made.
CFrameWnd* LoadMainFrame(CMainFrame* frame);

class CImagingAppBase : public CWinApp, public ImagingAppServices {
public:
    explicit CImagingAppBase(LPCSTR applicationName = nullptr);
    // Frees the resource library, the effect controller and preview image
    // left by the edit dialog and the collection query; the services part
    // then releases what it owns (the command registry among it).
    ~CImagingAppBase() override;

    // ---- Services the application answers itself ------------------------
    int InitializeApplication() override;
    int ShutdownEngine() override;
    void ShowStatusMessage(UINT stringId) override;
    void ShowStatusString(const DynString* text) override;
    void ShowPointerPosition(const ImageWindowRecord* view, POINT point) override;
    void ShowPointerColour(const ImageWindowRecord* view, POINT point) override;
    void ShowRectangleStatus(const ImageWindowRecord* view, POINT first, POINT second, SIZE size) override;
    void ShowLineStatus(const ImageWindowRecord* view, POINT first, POINT second, double length,
                        double angle) override;
    void RestoreStatusText() override;
    void ShowModifierIndicator(int flag) override;
    void ShowToolStatus(int number) override;
    void ShowStatusIcon(int index) override;
    void ClearStatusText() override;
    // Releases and deletes the held content (or, with none held, empties the
    // clipboard), then holds the new one.
    void SetClipboardContent(ClipboardContent* content) override;
    ClipboardContent* GetClipboardContent() override;
    CollectionQuery* GetCollectionQuery() override;
    int HasDefaultPrinter() override;
    int GetDefaultUnits() override;
    // The "Bitmaps" / "Textures" setting.
    std::string GetTexturesFolder() override;
    // The "Bitmaps" / "Papers" setting.
    std::string GetPapersFolder() override;
    int32_t GetCountryCode() override { return countryCode_; }
    // OpenFileByKind with the path's text; answers 0.
    int OpenPathAsDocument(const FilePath* path, int16_t kind) override;
    // The New Image dialog in the program's units; with a record, fills it
    // as the new image (see NewImageDialog.h).
    int NewImageDialog(ImageDescriptorRecord* image) override;
    // Opens "Journal <n>" (n from 0 for the run) as an image document that
    // takes the pending journal document; nothing when none is pending.
    void NewJournalDocument() override;
    // The record becomes the pending new image and the image template opens
    // a new document on it: 1 when one was made.
    int OpenNewImageDocument(ImageDescriptorRecord* image, int32_t ignored) override;
    int RunDirectCatalogDialog() override;
    int FormatChooserDialog(const int16_t* codes, int count) override;

    // ---- Dragging between windows (InternalDrag.h) ------------------------------
    // Whether the window under the screen point is a photo page with a
    // picture frame (or, for a page item, any item) at the point, or a
    // contact sheet. An accepting test stores the point (in the view's
    // client coordinates), the view's core and the kind in the record and
    // shows the allowed cursor; a refusing one shows the other cursor. Both
    // show their status text.
    int DropOnPageOrSheet(POINT screenPoint, DragRecord* drag) override;
    // The same for photo pages only, asking only whether an item lies at the
    // point, and only for a dragged image; a status text only when the
    // window under the point is no photo page.
    int DropOnPhotoPage(POINT screenPoint, DragRecord* drag) override;
    // Nothing takes a drop there.
    int DropOutsideTargets(POINT screenPoint, DragRecord* drag) override;
    // A photo page gets the dragged image as the picture of the frame at the
    // drop point (made at 72 dpi) and comes to the front: 1, or 0 when no
    // picture could be made of the image. A contact sheet's grid takes the
    // drop and its answer is given. Other kinds answer 1.
    int PerformDrop(DragRecord* drag) override;
    // A photo page gets the dragged page item at the drop point.
    void PerformLayerDrop(DragRecord* drag) override;
    // Cursor 41 (allowed) or 40.
    void SetDragCursor(int allowed) override;
    // The record of the drag under way: copied when the drag starts (1),
    // kept until the next one.
    int BeginInternalDrag(const DragRecord* record);
    void EndInternalDrag();
    int32_t IsInternalDragActive() const;
    DragRecord* GetInternalDragInfo();
    InternalDrag* GetInternalDrag() { return &internalDrag_; }

    // ---- Opening files and creating documents --------------------------------
    // Opens the file in the document of its media kind's template, or
    // brings forward the document that already shows exactly this path
    // (and the main window). A path not starting with '/' is taken in the
    // working folder. A document made makes the file's folder the working
    // folder. Null for a kind without a template and when nothing opened.
    virtual CDocument* OpenFileByKind(const char* path, int kind);
    // The content of the open document that shows the entry's path (the
    // image data for images and journals, the content for photo pages and
    // contact sheets); null when none does, and for movies and sounds.
    DocumentContentBase* FindOpenDocumentForEntry(MediaFile* entry, int kind);
    // The framework's open (shell, recent files): nothing for an empty name
    // or one that begins with a blank; a file that does not open for
    // reading, or makes no media entry, is reported and opens nothing.
    CDocument* OpenDocumentFile(LPCSTR path) override;
    // The Open dialog in the working folder: a new entry, the caller's; null
    // when nothing was chosen.
    virtual MediaFile* ChooseMediaEntry();
    // The folder chooser in the working folder: 1 with the chosen folder
    // (ending with '/') in `path`, 0 when cancelled.
    virtual int BrowseFolderInto(FilePath* path);
    // Makes the folder of the path (the path itself when it ends with '/')
    // the working folder of the program and of the layer; an empty path
    // changes nothing.
    void SetWorkingFolder(const char* path);
    const std::string& GetWorkingFolder() const { return workingFolder_; }
    // The plug-in folder of the settings, ending with '/'.
    const std::string& GetPluginFolder() const { return settings_.PlugInFolder(); }
    // What the user chose to happen once the splash goes: options 1, 2 and
    // 4 (folder as contact sheet, template chooser, Open dialog) in that
    // order, option 3 when the spare template exists.
    virtual void RunPostSplashActions();
    // Runs them when the main window is on the screen; while start-up has
    // not shown it yet (a file named on the command line takes the splash
    // down early), they wait until it has.
    void RunPostSplashActionsOnceShown();

    // ---- Idle processing, message pre-translation, command routing ----------
    // Gives the splash its chance to go, then the active document frame and
    // every other document frame (not in-place ones) their idle work, then
    // the framework's, whose answer it gives.
    BOOL OnIdle(LONG count) override;
    // TWAIN's messages first; system keys typed in a floating palette go to
    // the main window.
    BOOL PreTranslateMessage(MSG* msg) override;
    // With a main window, commands and their updates go to the plug-in host
    // first.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    // The About box: template 106 as a plain dialog.
    virtual void ShowAboutBox();
    // Moves the product's floating tool box into place; none here.
    virtual void PositionOverlayWindow();
    // The five start-up options (index 0 is option 1); they live for the
    // run only.
    int16_t GetStartupOption(int index) const;
    void SetStartupOption(int index, int16_t value);
    void ClearStartupOptions();
    // The record handed to the acquisition hook last, until it is opened.
    ImageDescriptorRecord* PendingAcquiredImage() const { return pendingAcquiredImage_; }

    // ---- Operations the application adds ----------------------------------
    // The framework's recent-file list (four entries, "Recent File List"),
    // the folders and preferences of the settings, and the working folder
    // from the newest recent file.
    virtual void ReadFolderSettings();
    // The main frame's status-text operation (the product's tool pane).
    virtual void ShowStatusText(const std::string& text);
    virtual void WriteSettings();
    // Clamps a saved window placement to the screen; the default keeps it.
    virtual void ClampWindowPlacement(WINDOWPLACEMENT* placement);
    // The main frame (a CMainFrame), loaded from resource id 2; null when it
    // cannot be made.
    virtual CFrameWnd* CreateMainFrame();
    // Runs after the main window is made and the tool state reset; nothing
    // by default.
    virtual void AfterMainWindow();
    // The floating colour windows of the editing tools, then the
    // preferences' foreground and background colours stored again through
    // their setters, so that everything that follows them sees them.
    virtual void ResetToolState();

    // ---- Document templates ----------------------------------------------------
    // Each makes its template, stores it in the program's template slots
    // (DocumentTemplates.h) and answers 1, or 0 when it cannot be made. The
    // image template is made of the image document, frame and view with
    // resource id 3; the movie, contact-sheet and photo-page templates come
    // with their documents and answer 0 until then, as does the spare one.
    virtual int CreateContactSheetTemplate();
    virtual int CreateImageTemplate();
    virtual int CreateMovieTemplate();
    virtual int CreateSpareTemplate();
    // The slide-show documents' template (the fifth slot).
    int CreateSlideShowDocumentTemplate();
    virtual int CreatePhotoPageTemplate();
    // Makes the templates in the order image, movie, contact sheet, photo
    // page and registers each that was made with the framework. The image
    // template gets its embedding resource (5). The contact-sheet and
    // photo-page templates share the movie template's menu and
    // accelerators, or the contact sheet's when the movie has none.
    void RegisterDocumentTemplates();

    // ---- Shell registration ----------------------------------------------------
    // The desktop keeps no per-program registry of file types here: these
    // record what was asked (ShellRequests) and change nothing.
    virtual int RemoveShellNewEntry(CDocTemplate* docTemplate);
    virtual int SetClassesRootValue(LPCSTR key, LPCSTR value, LPCSTR valueName);
    virtual int SetClassesRootValueIfFree(LPCSTR key, LPCSTR value, BOOL force);
    const std::vector<std::string>& ShellRequests() const { return shellRequests_; }

    // ---- All documents -----------------------------------------------------------
    // Command 32870: the documents of the image, movie, contact-sheet and
    // photo-page templates in turn are asked to save their changes and
    // closed; a cancelled question stops that template only.
    using CWinApp::CloseAllDocuments;
    virtual void CloseAllDocuments();
    // Enables the command when any of the four templates has a document.
    virtual void AnyDocumentOpen(CCmdUI* ui);

    // Start-up failures before the main window: the text goes to standard
    // error, and into a message box when someone can see it.
    virtual void ShowStartupMessage(const char* text);
    // What the program answers when start-up ended it: 0 after handing over
    // to a first copy or printing what the command line named, 1 for a
    // failure (a file that cannot be opened, a print that was not taken).
    int StartupExitCode() const { return handedOver_ || printedCommandLine_ ? 0 : 1; }
    bool HandedOver() const { return handedOver_; }

    // ---- Start-up steps ----------------------------------------------------
    // Single-instance test, keyed on the settings home: true for the first
    // copy (or one that cannot tell); a later copy hands its working folder
    // and arguments to the first and answers false (HandedOver), answers
    // false after a message when the first refused them, or answers true and
    // runs itself when no first copy listens.
    bool TakeSingleInstance(const std::string& runtimeFolder = std::string());
    // Loads the resource library from the program folder and makes it the
    // engine's resource instance; false when it cannot be loaded.
    bool LoadResourceLibrary(const std::string& programFolder);
    // The engine layer with the resource library, the application name and
    // the program folder; reads the user-interface settings and the locale.
    void InitEngineLayerAndLocale();
    // The working memory and the spill drives; false after the -6001 box.
    bool StartEngineMemory();
    // The first copy starts listening for later copies on the main window
    // (vl::platform::GetMainWindow, named by assigning m_pMainWnd), which
    // is also the engine's owner window from then on.
    void ConnectMainWindow();
    // Shows the main window with the placement saved at the last exit, or
    // with `showCommand` when none (or a broken one) was saved.
    void ShowMainWindowPlacement(HWND mainWindow, int showCommand);
    // First copy: the later copies that asked since the last call bring the
    // main window to the front, and the document each was started for is
    // opened, once no box or command is running. Answers how many asked.
    int AnswerLaterCopies();
    // Opens the document a later copy's arguments name (a relative name from
    // its working folder), as the start-up opens one named on the command
    // line.
    void OpenHandedOverDocument(const vl::platform::HandOver& handOver);

    // ---- State --------------------------------------------------------------
    vl::platform::AppProfile& Profile() { return m_profile; }
    AppSettings& Settings() { return settings_; }
    const std::string& ApplicationName() const { return applicationName_; }
    const std::string& ProgramFolder() const { return programFolder_; }
    HINSTANCE ResourceLibrary() const { return resourceLibrary_; }
    int32_t CountryCode() const { return countryCode_; }
    int32_t MonochromeUi() const { return monochromeUi_; }
    uint16_t StoredOperatingSystemVersion() const { return osVersion_; }
    int32_t SplashUp() const { return splashUp_; }
    void SetSplashUp(int32_t up) { splashUp_ = up; }
    int32_t SoundDocumentFlag() const { return soundDocument_; }
    void SetSoundDocumentFlag(int32_t flag) { soundDocument_ = flag; }
    bool HoldsSingleInstance() const { return singleInstance_ != nullptr; }

protected:
    // The folder of the program file, with a trailing '/'.
    virtual std::string ExecutableFolder();
    // The services and settings as the application's dialogs reach them.
    SettingsHost& DialogSettingsHost() { return settingsHost_; }

    const CommandMap* GetCommandMap() const override;
    // File New (57600): the services say which kind of document.
    void OnFileNew();
    // File Open (57601): the Open dialog, then the chosen file.
    void OnFileOpen();
    void OnOpenFolderAsContactSheet();
    void OnStartupOptions();
    void OnLabelOptions();
    // Hands a new image record to the acquisition hook.
    void OnAcquireThroughHook();
    void OnVirtualMemory();
    void OnDirectCatalog();
    void OnUpdateAlwaysDisabled(CCmdUI* ui);
    void OnCloseAllDocuments();
    void OnNewSlideShow();
    void OnNewPhotoPage();
    void OnUpdateCloseAllDocuments(CCmdUI* ui);

private:
    // What the settings and the engine ask of the application, answered by
    // the services and the resource library.
    class SettingsBridge : public SettingsHost {
    public:
        explicit SettingsBridge(CImagingAppBase& app) : app_(app) {}
        void SetCatalogFolder(const std::string& folder) override;
        std::optional<std::string> GetCatalogFolder() override;
        void SetImageFolder(const std::string& folder) override;
        std::optional<std::string> GetImageFolder() override;
        int16_t SetFileFormat(int16_t code) override { return app_.SetFileFormat(code); }
        int16_t GetFileFormat() override { return app_.GetFileFormat(); }
        int32_t SetSaveToCatalog(int32_t flag) override { return app_.SetSaveToCatalog(flag); }
        int32_t GetSaveToCatalog() override { return app_.GetSaveToCatalog(); }
        int32_t SetAutoThumbnail(int32_t flag) override { return app_.SetAutoThumbnail(flag); }
        int32_t GetAutoThumbnail() override { return app_.GetAutoThumbnail(); }
        void SetSaveThumbnails(int16_t flag) override { app_.SetSaveThumbnails(flag); }
        int32_t GetSaveThumbnails() override { return app_.GetSaveThumbnails(); }
        int GetUnits() override { return app_.GetUnits(); }
        void SetUnits(int code) override { app_.SetUnits(code); }
        void SetWorkingFolder(const std::string& folder) override { app_.SetWorkingFolder(folder.c_str()); }
        void ClearStartupOptions() override { app_.ClearStartupOptions(); }
        int16_t GetStartupOption(int index) override { return app_.GetStartupOption(index); }
        void SetStartupOption(int index, int16_t value) override { app_.SetStartupOption(index, value); }
        void LoadStdProfileSettings(UINT recentFileCount) override;
        void ReadContactSheetDisplaySettings() override;
        void WriteContactSheetDisplaySettings() override;
        std::string LoadResourceString(UINT id) override;
        // The application's folder chooser.
        std::optional<std::string> BrowseForFolder() override;
        void ShowMessage(UINT stringId) override;

    private:
        CImagingAppBase& app_;
    };

    class ShellBridge : public EngineShell {
    public:
        explicit ShellBridge(CImagingAppBase& app) : app_(app) {}
        void RemoveSplash(int force) override { app_.RemoveSplash(force); }
        void WriteSettings() override { app_.WriteSettings(); }
        std::string LoadResourceString(UINT id) override;
        // The status panes are the main frame's; none is shown while there
        // is no main frame.
        void ShowStatusString(const std::string& text) override;
        void RestoreStatusText() override;
        void ShowStatusText(const std::string& text) override { app_.ShowStatusText(text); }
        void ShowModifierIndicator(int flag) override;
        void ShowStatusIcon(int index) override;
        void ShowToolStatus(int number) override;
        bool ReadPointerColour(const ImageWindowRecord* view, POINT point, BYTE rgb[3]) override;

    private:
        CImagingAppBase& app_;
    };

    // The bodies of the commands, without removing the splash.
    void OpenFolderAsContactSheet();
    void RunTemplateChooser();
    void OpenChosenFile();
    // The entry becomes the pending open entry (with the resolution mode at
    // 72 and the whole image) for kinds 1 and 8, which become 1; other
    // entries are deleted, and kinds that have no document become 0.
    int HandOverEntry(MediaFile* entry);
    // The completion of the acquisition hook: the acquired image opens as
    // a new document.
    static void OpenAcquiredImage(ImageDescriptorRecord* image);

    SettingsBridge settingsHost_;
    ShellBridge engineShell_;
    AppSettings settings_;
    COleTemplateServer templateServer_;
    CollectionQuery collectionQuery_;
    InternalDrag internalDrag_;
    ClipboardContent* clipboardContent_ = nullptr;
    std::unique_ptr<vl::platform::SingleInstance> singleInstance_;
    // Hand-overs read while a box or a command was running, opened later.
    std::vector<vl::platform::HandOver> waitingHandOvers_;
    HINSTANCE resourceLibrary_ = nullptr;
    std::string applicationName_ = "Velluna";
    std::string programFolder_;
    std::string workingFolder_;
    int32_t splashUp_ = 0;
    int32_t countryCode_ = 1;
    int32_t soundDocument_ = 0;
    int16_t startupOptions_[kStartupOptionCount] = {};
    bool postSplashActionsWaiting_ = false;
    int32_t journalNumber_ = 0;
    ImageDescriptorRecord* pendingAcquiredImage_ = nullptr;
    int32_t monochromeUi_ = 0;
    uint16_t osVersion_ = 0;
    bool handedOver_ = false;
    bool printedCommandLine_ = false;
    std::vector<std::string> shellRequests_;
};
