// The product's application object: the class of the program's one
// application object. It registers the product's command objects, starts the
// program through the imaging layer's start-up and adds the product's own
// steps before the message loop and at exit.
#pragma once

#include <string>

#include "app/Downloads.h"
#include "app/ImagingAppBase.h"

class CVellunaRemoteControl;
class DynString;
class SplashWindow;

// The splash stays up at least this long unless something forces it down.
constexpr DWORD kSplashLeastMs = 5000;

// Context requests that keep their own context; the general context that
// gives way to the one below it on the help-context stack.
constexpr DWORD_PTR kHelpKeepsContextA = 0x20002;
constexpr DWORD_PTR kHelpKeepsContextB = 0x20003;
constexpr uint32_t kGeneralHelpContext = 322;

// The interface sounds: string 32874 names their folder under the program
// folder, the others their files.
constexpr UINT kSoundFolderString = 32874;
constexpr UINT kButtonSoundString = 32875;
constexpr UINT kStartSoundString = 32876;
constexpr UINT kExitSoundString = 32877;

// "Direct Catalog" / "Download Option": 100 to 103.
constexpr int32_t kDefaultDownloadOption = 100;

// The device names of the settings ("User Interface" / "TWAIN Device Name"
// and "Dovrix Device Name", empty by default): the scanner acquisition and
// the side panel's acquire page read and change them; the application reads
// them at start-up and writes them at exit.
std::string GetTwainDeviceName();
void SetTwainDeviceName(const std::string& name);
std::string GetDovrixDeviceName();
void SetDovrixDeviceName(const std::string& name);

// The floating overlay over the side panel: shown at the top-left corner of
// control 1649 of the main frame's child window 550, hidden off the screen
// at (-1000, -1000). Nothing makes the window yet, so the operations keep
// only the shown flag until one is set.
constexpr int kOverlayPanelWindow = 550;
constexpr int kOverlayAnchorControl = 1649;
void SetOverlayWindow(HWND window);
HWND GetOverlayWindow();
int32_t IsOverlayShown();

class CProductApp : public CImagingAppBase {
public:
    CProductApp();
    ~CProductApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    void RegisterCommandObjects() override;
    void SetActiveViewKind(int kind) override;
    // The product's main frame, with the side panel.
    CFrameWnd* CreateMainFrame() override;
    // Movies and sounds play in the desktop's own player: the absolute path
    // goes to it as one argument, and no document is made. Other kinds open
    // as the imaging layer opens them.
    CDocument* OpenFileByKind(const char* path, int kind) override;
    // Images and photo pages print through the product's own Print dialog.
    int HasOwnPrintDialog(int kind) override;
    int RunProductPrintDialog(int kind, PrintRequest* job, PRINTDLG* pd) override;
    // Keeps a saved main-window rectangle that runs past the right or
    // bottom edge of the screen on it, shifting it left or up (never past
    // 0); one that starts off the top or left edge stays as saved.
    void ClampWindowPlacement(WINDOWPLACEMENT* placement) override;
    // File New makes images only: a fresh record through the New Image
    // dialog becomes the pending new image (1), or is given back (0).
    int PrepareNewDocument(int16_t* kind) override;

    // Plays an interface sound (one of the strings above); nothing when the
    // resource library names no sound folder. A synchronous sound returns
    // when it has played.
    void PlayInterfaceSound(UINT soundString, bool asynchronous);

    // The splash: shown at start-up with its sound, taken down by idle
    // processing once it has been up 5,000 ms (at once when forced). While
    // it is up every call clears the preferences' window-switch bits 0, 1
    // and 5; its removal runs the actions kept for after the splash.
    void ShowSplash() override;
    void RemoveSplash(int force) override;
    // Help: with no engine box or modal dialog up, the help finder (except
    // for the two context requests 131074 and 131075); otherwise the
    // context on top of the help-context stack, or the one below it when
    // the top is the general context 322.
    void WinHelp(DWORD_PTR data, UINT command = HELP_CONTEXT) override;
    // The About box: the product picture above the text, modal.
    void ShowAboutBox() override;
    // The product's image windows: its own document, frame and view.
    int CreateImageTemplate() override;
    int CreateContactSheetTemplate() override;
    int CreatePhotoPageTemplate() override;
    // Only the preferences' colours become the current ones; the floating
    // colour windows are not made here.
    void ResetToolState() override;
    // The base's folder settings and settings at exit, with the two device
    // names.
    void ReadFolderSettings() override;
    void WriteSettings() override;
    // Moves the overlay where its flag says (see above).
    void PositionOverlayWindow() override;
    // Shows or hides the overlay; nothing when the flag is already so.
    void ShowOverlayWindow(int32_t show);

    // The side panel, which the main frame makes and owns.
    void SetControlPanel(CVellunaRemoteControl* panel) { controlPanel_ = panel; }
    CVellunaRemoteControl* GetControlPanel() const { return controlPanel_; }
    // The splash window while it is up, else none; the main frame repaints
    // it when the system palette changes.
    virtual SplashWindow* GetSplashWindow() { return splash_; }
    bool IsSplashUp() const { return SplashUp() != 0; }

    // ---- Downloads (Downloads.h) ----------------------------------------------------
    // Names and makes the next empty download file in the image folder (an
    // unusable one gives way to the data folder's downloads folder) and
    // holds its path: 0 made, 1 no image folder, 2 every number of the day
    // taken (the counter starts again), 3 the file cannot be made. `out`
    // gets the held path (empty when none).
    int PrepareDownloadFile(FilePath* out) override;
    // Every acquired image arrives here. Without saving into collections it
    // opens as a new image document. Otherwise it is saved as a download
    // file (or, without a record, the file a source wrote is taken) and
    // filed into a collection: with choice 102 the download collection,
    // else the collection activated last; with 103 and none open the user
    // is asked to open one. None found makes a new dated collection. 1 when
    // the picture was filed; 0 when it could not be saved or no collection
    // was opened (the saved file is kept then).
    int OpenNewImageDocument(ImageDescriptorRecord* image, int32_t ignored) override;
    // The product's Direct Catalog dialog: file type, folders and automatic
    // thumbnails; whether downloads go into collections is the download
    // option's business.
    int RunDirectCatalogDialog() override;
    // The download choice of the acquire command, then the acquire module
    // named by the menu item (with the plug-in flag) or the TWAIN source of
    // that name.
    virtual void AcquireWithDownloadChoice(int pluginFlag, const char* itemName);
    void ResetDownloadCounter() { downloads_.downloadCounter = 0; }
    DownloadState& Downloads() { return downloads_; }

    // ---- Collections and picture disks -------------------------------------------
    // Command 33210: a collection chosen in the catalog-open dialog opens on
    // the contact-sheet template; its New button runs the new-collection
    // dialog instead.
    void OnOpenCollection();
    // Command 33272: the folder chooser with the new-collection template
    // decides between a collection of a folder's pictures, the
    // new-collection dialog and an empty collection.
    void OnNewCollection();
    // The Open dialog for collections, with the selected collection's
    // description and sound: an entry of kind 6 (the caller's), or none;
    // `newRequested` is set when the dialog ended through its New button.
    virtual MediaFile* RunCatalogOpenDialog(int32_t* newRequested);
    // The folder of the picture disk the side panel acquires from.
    void SetPictureDiskFolder(const DynString& folder);
    const std::string& GetPictureDiskFolder() const { return pictureDiskFolder_; }
    // Where a picture from a picture disk is found when its own path does
    // not open: the picture-disk folder, or its "LORES/" folder. 1 when the
    // path was changed to a file that opens, 0 when it is kept.
    int LocateLowResolutionImage(FilePath* path) override;
    // The high-resolution copy: "HIRES/" beside the program, then on each
    // removable or CD mount, asking for the disk until Cancel. Mode 0 first
    // tries the "LORES/" copy beside the path.
    int LocateHighResolutionImage(FilePath* path, int mode) override;

    int32_t DownloadOption() const { return downloadOption_; }
    // The download commands choose 100 to 103.
    void SetDownloadOption(int32_t option) { downloadOption_ = option; }
    // Whether InitInstance got through: only then is the download option in
    // memory the stored one, and worth writing back at exit.
    bool Started() const { return started_; }
    int32_t ActiveViewKind() const { return activeViewKind_; }

protected:
    const CommandMap* GetCommandMap() const override;
    // The four download commands and their check marks.
    void OnDownloadOption(UINT id);
    void OnUpdateDownloadOption(CCmdUI* ui);
    void OnAcquire();
    void OnUpdateEnabled(CCmdUI* ui);

private:
    // The open collection downloads go to, by the download choice; none
    // when none qualifies.
    CDocument* FindDownloadCollection();
    // Files the saved download into a collection (steps after saving).
    int FileDownloadIntoCollection(const std::string& path);
    // The download choice of an acquisition: false when the user cancelled.
    bool SettleDownloadChoice();

    int32_t downloadOption_ = kDefaultDownloadOption;
    DownloadState downloads_;
    std::string pictureDiskFolder_;
    int32_t activeViewKind_ = 0;
    bool started_ = false;
    SplashWindow* splash_ = nullptr;
    DWORD splashStart_ = 0;
    CVellunaRemoteControl* controlPanel_ = nullptr;
};
