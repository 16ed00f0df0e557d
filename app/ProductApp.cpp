/*
 * Steers the image program from start-up to exit: it wires the side panel's callbacks, starts the
 * engine, registers the document templates, shows and removes the splash, and saves settings on
 * the way out. InitInstance installs the callbacks before the engine starts and sets started_ as
 * its last step, and ExitInstance uses that flag to decide what it may write. The splash runs on a
 * start tick and a wake-up timer, which RemoveSplash checks and clears. Scanner device names and
 * the overlay's handle and shown state live in file-level variables, reached through free
 * functions as well as the application's methods. Much of the rest extends a base-class method,
 * adding product behaviour around the base call.
 */
#include "app/ProductApp.h"
#include "app/PanelPageWiring.h"

#include "app/MessageText.h"
#include "app/NewImageDialog.h"
#include "app/OvVellunaImageFrameWnd.h"
#include "app/ProductCommandObjects.h"
#include "app/SplashWindow.h"
#include "app/VellunaFrame.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/OvImageMFCView.h"
#include "imaging/image/ImageRegistry.h"
#include "model/CommandRegistry.h"
#include "app/CatalogFrame.h"
#include "app/PhotoPageFrame.h"
#include "templates/OvPhotoPageMFCDoc.h"
#include "templates/OvPhotoPageMFCView.h"
#include "catalog/CatalogDocument.h"
#include "model/DocumentTemplates.h"
#include "model/MediaFile.h"
#include "output/OutputServices.h"
#include "output/PrintDialogs.h"
#include "panel/PanelShellCalls.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/FrameworkCommandIds.h"
#include "platform/win/Clock.h"
#include "platform/win/Files.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Registry.h"
#include "platform/win/Sound.h"
#include "platform/win/System.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "services/HelpContext.h"
#include "tools/ColorPaletteWindow.h"
#include "tools/ColorReadoutWindow.h"
#include "tools/CurrentColors.h"
#include "tools/ProductToolRegistry.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// Both device names are held in memory only: ReadFolderSettings fills them, the setters change
// them, and nothing reaches the settings until WriteSettings runs.
std::string g_twainDeviceName;
std::string g_dovrixDeviceName;
// Only a borrowed handle: it is never destroyed here, and its users test it with IsWindow because
// the window may be gone already.
HWND g_overlayWindow = nullptr;
int32_t g_overlayShown = 0;

constexpr const char* kUserInterfaceSection = "User Interface";
constexpr const char* kTwainDeviceKey = "TWAIN Device Name";
constexpr const char* kDovrixDeviceKey = "Dovrix Device Name";
// Where the hidden overlay waits.
constexpr int kOverlayAway = -1000;

} // namespace

std::string GetTwainDeviceName() { return g_twainDeviceName; }
void SetTwainDeviceName(const std::string& name) { g_twainDeviceName = name; }
std::string GetDovrixDeviceName() { return g_dovrixDeviceName; }
void SetDovrixDeviceName(const std::string& name) { g_dovrixDeviceName = name; }

void SetOverlayWindow(HWND window) { g_overlayWindow = window; }
HWND GetOverlayWindow() { return g_overlayWindow; }
int32_t IsOverlayShown() { return g_overlayShown; }

CProductApp::CProductApp() : CImagingAppBase("Velluna") {}

// Covers an exit while the splash is still up. RemoveSplash sets splash_ to null after deleting
// it, so the window is not deleted twice.
CProductApp::~CProductApp()
{
    if (splash_ != nullptr) {
        splash_->Close();
        delete splash_;
    }
}

namespace {

// The side panel's controls ignore the mouse while another program is in
// front, and its tabs click.
int MainFrameIsActive()
{
    // When the main window is missing or of another type the answer is 1, so the panel keeps
    // responding to the mouse.
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    return frame == nullptr || frame->ApplicationActive() ? 1 : 0;
}

void PlayPanelSoundThroughApp(UINT soundString, bool asynchronous)
{
    if (auto* app = dynamic_cast<CProductApp*>(AfxGetApp()))
        app->PlayInterfaceSound(soundString, asynchronous);
}

int ActiveViewKindOfApp()
{
    auto* app = dynamic_cast<CProductApp*>(AfxGetApp());
    return app != nullptr ? app->ActiveViewKind() : 0;
}

void SetFrameCursorLock(bool locked)
{
    if (auto* frame = dynamic_cast<CVellunaFrame*>(AfxGetMainWnd()))
        frame->SetKeepCursor(locked);
}

// The File Open command through the main window's routing, as its menu
// item sends it.
void RunFileOpenOfApp()
{
    // SendMessage returns only after the command has been handled, so the caller resumes once the
    // whole open operation is over.
    if (CWnd* main = AfxGetMainWnd())
        main->SendMessage(WM_COMMAND, ID_FILE_OPEN, 0);
}

} // namespace

BOOL CProductApp::InitInstance()
{
    // The list is matched to the fields of the call table by position, so its order must follow
    // that type. It is installed ahead of InitializeApplication so that panel code running during
    // start-up already finds its callbacks.
    SetPanelShellCalls({&MainFrameIsActive, &PlayPanelSoundThroughApp, &PaintFrameBackdrop, &ActiveViewKindOfApp,
                        &SetFrameCursorLock, &RunFileOpenOfApp});
    InstallPanelPageCalls();
    // Start-up sets many values (a fresh settings folder gets dozens): the
    // settings file is written once when start-up ends, not once per value.
    const vl::platform::DeferredRegistryWrites oneWrite;
    if (InitializeApplication() == 0)
        return FALSE;
    // The RGB and CMYK foregrounds are set separately, so both are derived from these same bytes.
    // The grey is taken from the current colour, which is why it comes after them.
    const BYTE red[4] = {255, 0, 0, 0};
    SetForegroundColor(red);
    BYTE cmyk[4] = {};
    ConvertRgbPixelToCmyk(cmyk, red);
    SetForegroundCmyk(cmyk);
    // Grey pictures paint with red's grey, not with a level from before.
    SetCurrentGreyFromColor(1);
    // The registry becomes the program's; shut-down deletes it.
    if (auto* registry = new (std::nothrow) ProductToolRegistry())
        registry->PopulateToolRegistry();
    downloadOption_ = kDefaultDownloadOption;
    downloadOption_ = static_cast<int32_t>(GetProfileInt("Direct Catalog", "Download Option", kDefaultDownloadOption));
    // The kind stays as start-up left it: a picture named on the command
    // line is the active image view by now.
    started_ = true;
    return TRUE;
}

int CProductApp::ExitInstance()
{
    // The same for the settings written on the way out.
    const vl::platform::DeferredRegistryWrites oneWrite;
    // Played synchronously: the call returns when the sound has ended, so shut-down does not cut
    // it off.
    PlayInterfaceSound(kExitSoundString, false);
    // After a start that failed the option in memory is the constructor's,
    // not the user's: writing it would overwrite the stored choice.
    if (started_)
        WriteProfileInt("Direct Catalog", "Download Option", downloadOption_);
    ShutdownEngine();
    return CImagingAppBase::ExitInstance();
}

void CProductApp::RegisterCommandObjects()
{
    commandRegistry_ = new (std::nothrow) CommandRegistry();
    if (commandRegistry_ != nullptr)
        RegisterProductCommandObjects(*commandRegistry_);
}

void CProductApp::SetActiveViewKind(int kind)
{
    // Stored before the base call, so code which that call runs already finds the new kind here.
    activeViewKind_ = kind;
    CImagingAppBase::SetActiveViewKind(kind);
}

CFrameWnd* CProductApp::CreateMainFrame() { return LoadMainFrame(new (std::nothrow) CVellunaFrame()); }

int CProductApp::CreateContactSheetTemplate()
{
    // Ties together the document, frame and view classes that the template creates for each new
    // window. The pointer is recorded even when the allocation failed, so the shared record then
    // holds null and the result is 0. The photo-page and image templates follow the same pattern
    // with the same resource.
    auto* catalogs = new (std::nothrow)
        CMultiDocTemplate(kDocumentTemplateResource, RUNTIME_CLASS(OvMerrilarkContactSheetMFCDoc),
                          RUNTIME_CLASS(VLCatalogFrame), RUNTIME_CLASS(VLContactSheetMFCView));
    GetDocumentTemplates().contactSheet = catalogs;
    return catalogs != nullptr ? 1 : 0;
}

int CProductApp::CreatePhotoPageTemplate()
{
    auto* pages = new (std::nothrow) CMultiDocTemplate(kDocumentTemplateResource, RUNTIME_CLASS(OvPhotoPageMFCDoc),
                                                       RUNTIME_CLASS(VLPhotoPageFrame),
                                                       RUNTIME_CLASS(OvPhotoPageMFCView));
    GetDocumentTemplates().photoPage = pages;
    return pages != nullptr ? 1 : 0;
}

int CProductApp::CreateImageTemplate()
{
    auto* images = new (std::nothrow) CMultiDocTemplate(kDocumentTemplateResource, RUNTIME_CLASS(CVellunaMFCDoc),
                                                        RUNTIME_CLASS(OvVellunaImageFrameWnd),
                                                        RUNTIME_CLASS(CVellunaMFCView));
    GetDocumentTemplates().image = images;
    return images != nullptr ? 1 : 0;
}

void CProductApp::ResetToolState()
{
    // The floating colour palette and the colour read-out are made hidden,
    // for the View menu's commands to show.
    ResetColorSwatchWindows();
    CreateColorPaletteWindow(0);
    CreateColorReadoutWindow();
    SetForegroundColor(GetPreferences()->foreground);
    SetBackgroundColor(GetPreferences()->background);
}


// The leading :: is needed here and in RunProductPrintDialog: without it the name would find the
// method itself and recurse without end.
int CProductApp::HasOwnPrintDialog(int kind) { return ::HasOwnPrintDialog(kind); }

int CProductApp::RunProductPrintDialog(int kind, PrintRequest* job, PRINTDLG* pd)
{
    return ::RunProductPrintDialog(kind, job, pd);
}

// Films and sounds go to the system's default program and never become documents, so null is also
// the result of a successful launch. Callers cannot read it as a failure for these two kinds.
CDocument* CProductApp::OpenFileByKind(const char* path, int kind)
{
    if (kind != kEntryKindMovie && kind != kEntryKindSound)
        return CImagingAppBase::OpenFileByKind(path, kind);
    std::string full = path != nullptr ? path : "";
    if (full.empty())
        return nullptr;
    // A relative name is completed from the current directory: "clips/a.mov" in "/home/u" becomes
    // "/home/u/clips/a.mov". If the directory comes back empty, the name stays relative.
    if (full[0] != '/') {
        char folder[MAX_PATH + 1] = "";
        GetCurrentDirectory(sizeof folder, folder);
        std::string base = folder;
        if (!base.empty() && base.back() != '/')
            base += '/';
        full = base + full;
    }
    // Launched directly with the path as its own argument: no shell ever
    // reads the name, whatever characters it holds.
    vl::platform::OpenWithDefaultProgram(full);
    return nullptr;
}

void CProductApp::ClampWindowPlacement(WINDOWPLACEMENT* placement)
{
    if (placement == nullptr)
        return;
    RECT& r = placement->rcNormalPosition;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The sizes are taken in 64 bits: a damaged setting may hold edges whose
    // distance does not fit an int.
    if (r.right > screenWidth) {
        // The window is moved back by its overhang and keeps its width: on a screen 1920 wide,
        // left 1500 and right 2300 become 1120 and 1920. One wider than the screen is cut to fit,
        // because left stops at 0. The height is treated the same way.
        const int64_t width = int64_t {r.right} - r.left;
        r.right = screenWidth;
        r.left = static_cast<LONG>(std::max<int64_t>(0, screenWidth - width));
    }
    if (r.bottom > screenHeight) {
        const int64_t height = int64_t {r.bottom} - r.top;
        r.bottom = screenHeight;
        r.top = static_cast<LONG>(std::max<int64_t>(0, screenHeight - height));
    }
}

int CProductApp::PrepareNewDocument(int16_t* kind)
{
    // Written before anything can fail, so the caller gets the kind even when the result is 0.
    if (kind != nullptr)
        *kind = static_cast<int16_t>(kEntryKindImage);
    ImageDescriptorRecord* image = AllocateImageDescriptor();
    if (image == nullptr) {
        AfxMessageBox(LoadMessageText(kNoMemoryString).c_str(), MB_OK);
        return 0;
    }
    // The descriptor belongs to this method until the dialog is accepted. Cancelling frees it;
    // accepting hands it on as the pending image, after which it must not be freed here.
    if (NewImageDialog(image) == 0) {
        FreeImageDescriptor(image);
        return 0;
    }
    SetPendingNewImage(image);
    return 1;
}

void CProductApp::PlayInterfaceSound(UINT soundString, bool asynchronous)
{
    const std::string folder = LoadMessageText(kSoundFolderString);
    if (folder.empty())
        return;
    // No separator is added between the program folder and the sound folder, so one of the two
    // strings must supply it.
    const std::string path = ProgramFolder() + folder + "/" + LoadMessageText(soundString);
    DWORD flags = SND_FILENAME | SND_NOWAIT;
    if (asynchronous)
        flags |= SND_ASYNC;
    PlaySound(path.c_str(), nullptr, flags);
}

namespace {

UINT_PTR g_splashWakeTimer = 0;

// Idle processing stops once it has nothing left to do; when the splash's
// time is up this wakes it, so that it takes the splash down.
void SplashWake(HWND, UINT, UINT_PTR, DWORD)
{
    // A Win32 timer repeats until it is killed, so this makes it fire once. Zeroing the id lets
    // ShowSplash start a new one and keeps RemoveSplash from killing a stale one. The empty
    // message then makes the waiting message loop turn again.
    if (g_splashWakeTimer != 0)
        ::KillTimer(nullptr, g_splashWakeTimer);
    g_splashWakeTimer = 0;
    ::PostMessage(nullptr, WM_NULL, 0, 0);
}

} // namespace

void CProductApp::ShowSplash()
{
    splash_ = new (std::nothrow) SplashWindow();
    if (splash_ == nullptr)
        return;
    splash_->Create(nullptr);
    // Taken after the window is created, so the least display time does not include the time spent
    // creating it.
    splashStart_ = GetTickCount();
    SetSplashUp(1);
    if (g_splashWakeTimer == 0)
        g_splashWakeTimer = ::SetTimer(nullptr, 0, kSplashLeastMs, SplashWake);
    PlayInterfaceSound(kStartSoundString, true);
}

void CProductApp::RemoveSplash(int force)
{
    if (SplashUp() == 0)
        return;
    // These three bits are cleared ahead of the time check, so they go off even on a call that
    // leaves the splash up.
    if (PreferencesBlock* prefs = GetPreferences())
        prefs->windowSwitches &= ~((1u << 0) | (1u << 1) | (1u << 5));
    // Unsigned, so that the tick count wrapping does not hold it up.
    if (GetTickCount() - splashStart_ < kSplashLeastMs && force == 0)
        return;
    if (splash_ != nullptr) {
        splash_->Close();
        delete splash_;
        splash_ = nullptr;
    }
    // The splash counts as down before the postponed actions run, so a nested call to RemoveSplash
    // from them returns at once.
    SetSplashUp(0);
    if (g_splashWakeTimer != 0)
        ::KillTimer(nullptr, g_splashWakeTimer);
    g_splashWakeTimer = 0;
    RunPostSplashActionsOnceShown();
}

void CProductApp::ShowAboutBox()
{
    // Uses the splash's window class as a modal dialog. It is a local object, independent of
    // splash_ and its timer.
    SplashWindow about(nullptr);
    about.DoModal();
}

void CProductApp::WinHelp(DWORD_PTR data, UINT command)
{
    // Outside modal UI a request opens the help finder, except for the two contexts kept as they
    // are. Otherwise the context stack's top entry replaces the caller's data, and when that entry
    // is the general context the one below it is preferred. With an empty stack the caller's data
    // goes through unchanged.
    const bool keepsContext = command == HELP_CONTEXT && (data == kHelpKeepsContextA || data == kHelpKeepsContextB);
    if (IsModalUiActive() == 0 && !keepsContext) {
        command = HELP_FINDER;
    } else {
        GlobalArray& stack = GetHelpContextStack();
        uint32_t top = 0;
        if (stack.PeekValue(&top, 0) != 0) {
            data = top;
            uint32_t below = 0;
            if (top == kGeneralHelpContext && stack.PeekValue(&below, 1) != 0)
                data = below;
        }
    }
    CImagingAppBase::WinHelp(data, command);
}

void CProductApp::ReadFolderSettings()
{
    CImagingAppBase::ReadFolderSettings();
    g_twainDeviceName = GetProfileString(kUserInterfaceSection, kTwainDeviceKey, "").c_str();
    g_dovrixDeviceName = GetProfileString(kUserInterfaceSection, kDovrixDeviceKey, "").c_str();
}

void CProductApp::WriteSettings()
{
    CImagingAppBase::WriteSettings();
    WriteProfileString(kUserInterfaceSection, kTwainDeviceKey, g_twainDeviceName.c_str());
    WriteProfileString(kUserInterfaceSection, kDovrixDeviceKey, g_dovrixDeviceName.c_str());
}

void CProductApp::PositionOverlayWindow()
{
    HWND overlay = g_overlayWindow;
    if (overlay == nullptr || !IsWindow(overlay))
        return;
    // A hidden overlay is parked at -1000, -1000. A shown one takes the anchor control's top left
    // corner, and if the anchor cannot be found it stays where it is.
    POINT corner{kOverlayAway, kOverlayAway};
    if (g_overlayShown != 0) {
        HWND main = vl::platform::GetMainWindow();
        HWND panel = main != nullptr ? GetDlgItem(main, kOverlayPanelWindow) : nullptr;
        HWND anchor = panel != nullptr ? GetDlgItem(panel, kOverlayAnchorControl) : nullptr;
        if (anchor == nullptr)
            return;
        RECT rect{};
        GetWindowRect(anchor, &rect);
        corner = POINT{rect.left, rect.top};
        // SetWindowPos reads a child window's position relative to its parent's client area, so
        // the anchor's screen corner is converted to the panel's coordinates first.
        ScreenToClient(panel, &corner);
    }
    SetWindowPos(overlay, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CProductApp::ShowOverlayWindow(int32_t show)
{
    if (show == g_overlayShown)
        return;
    // The state is stored first because PositionOverlayWindow reads it, and the move comes before
    // ShowWindow so that the overlay does not appear at its parked position. It is kept even when
    // no overlay window is set.
    g_overlayShown = show;
    PositionOverlayWindow();
    if (g_overlayWindow != nullptr && IsWindow(g_overlayWindow))
        ShowWindow(g_overlayWindow, show != 0 ? SW_SHOW : SW_HIDE);
}
