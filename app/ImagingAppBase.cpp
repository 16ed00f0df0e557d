#include "app/ImagingAppBase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>

#include "acquire/AcquireDeviceOperation.h"
#include "acquire/PluginHost.h"
#include "acquire/PluginList.h"
#include "acquire/TwainSession.h"
#include "app/ApplicationCommands.h"
#include "app/EngineStart.h"
#include "app/MainFrame.h"
#include "app/StatusTexts.h"
#include "catalog/CatalogFile.h"
#include "catalog/ContactSheetDocument.h"
#include "catalog/ContactSheetFrame.h"
#include "catalog/ContactSheetViews.h"
#include "formats/FolderChooser.h"
#include "formats/MediaEntryFactory.h"
#include "imagedoc/ClipboardContent.h"
#include "imagedoc/OvImageFrameWnd.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imagedoc/OvImageMFCView.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageRegistry.h"
#include "model/DocumentTemplates.h"
#include "operations/ImageOperation.h"
#include "output/PrintJob.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/Module.h"
#include "platform/framework/RecentFileList.h"
#include "platform/win/Clock.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "platform/win/Folders.h"
#include "platform/win/Locale.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Menu.h"
#include "platform/win/Modal.h"
#include "platform/win/Presenter.h"
#include "platform/win/ReplacingFile.h"
#include "platform/win/Resources.h"
#include "platform/win/System.h"
#include "prefs/PreferencesBlock.h"
#include "services/DialogKit.h"
#include "services/DibResources.h"
#include "services/DynString.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "services/SystemEnvironment.h"
#include "slideshow/AviFileLibrary.h"
#include "slideshow/MovieDocument.h"
#include "slideshow/MovieFrame.h"
#include "slideshow/SlideShowContent.h"
#include "slideshow/SlideShowDocument.h"
#include "templates/OvPhotoPageMFCDoc.h"
#include "templates/OvPhotoPageMFCView.h"
#include "templates/TemplateLibrary.h"
#include "tools/ColorPaletteWindow.h"
#include "tools/ColorReadoutWindow.h"
#include "tools/CurrentColors.h"
#include "tools/ToolRegistry.h"
#include "tools/ToolWindows.h"

namespace {

// The timer of the main window on which the first copy looks for later
// copies; its callback does the work, so the window never sees it.
constexpr UINT_PTR kHandOverTimer = 0x5649;
constexpr UINT kHandOverPollMs = 200;

CImagingAppBase* g_listeningApp = nullptr;

// The entry factory asks the application first whether it has an entry of
// its own for a path.
MediaFile* ServicesEntryForPath(const char* path)
{
    ImagingAppServices* services = GetAppServices();
    return services != nullptr ? services->MediaEntryForPath(FilePath(path)) : nullptr;
}

// The folder choosers and the Open dialog start in the running
// application's working and plug-in folders, and a chosen folder of
// pictures becomes its working folder.
CImagingAppBase* FolderHostApp() { return dynamic_cast<CImagingAppBase*>(GetAppServices()); }

const char* FolderHostWorkingFolder()
{
    CImagingAppBase* app = FolderHostApp();
    return app != nullptr && !app->GetWorkingFolder().empty() ? app->GetWorkingFolder().c_str() : nullptr;
}

void FolderHostSetWorkingFolder(const char* folder)
{
    // The application takes the folder part of a path.
    if (CImagingAppBase* app = FolderHostApp(); app != nullptr && folder != nullptr && *folder != '\0')
        app->SetWorkingFolder((std::string(folder) + "/").c_str());
}

const char* FolderHostPlugInFolder()
{
    CImagingAppBase* app = FolderHostApp();
    return app != nullptr && !app->GetPluginFolder().empty() ? app->GetPluginFolder().c_str() : nullptr;
}

// The class under which the image documents would be served to other
// programs; nothing registers it with the system here.
constexpr CLSID kImageDocumentClass = {0x5649454c, 0x4c55, 0x4e41, {0x49, 0x4d, 0x41, 0x47, 0x45, 0x44, 0x4f, 0x43}};

// The command line with every file it names, not only the first: the
// framework carries out the first as its shell command, and start-up opens
// the others after it.
class ShellCommandLine : public CCommandLineInfo {
public:
    void ParseParam(const char* param, BOOL flag, BOOL last) override
    {
        if (!flag && !m_strFileName.IsEmpty() && (m_nShellCommand == FileNew || m_nShellCommand == FileOpen))
            furtherFiles.emplace_back(param);
        CCommandLineInfo::ParseParam(param, flag, last);
    }

    // Relative names are the user's, typed in `folder`: they are made full
    // before anything (the recent-file list, an opened file) moves the
    // program's working folder.
    void MakeNamesFull(const std::string& folder)
    {
        if (!m_strFileName.IsEmpty())
            m_strFileName = InFolder(folder, m_strFileName.str()).c_str();
        for (std::string& name : furtherFiles)
            name = InFolder(folder, name);
    }

    std::vector<std::string> furtherFiles;

private:
    static std::string InFolder(const std::string& folder, const std::string& name)
    {
        if (name.empty() || name.front() == '/' || folder.empty())
            return name;
        return folder + (folder.back() == '/' ? "" : "/") + name;
    }
};

// The menu and accelerators a template's frames share; none for a template
// without them.
CMultiDocTemplate* SharingTemplate(CDocTemplate* docTemplate) { return DynamicDowncast<CMultiDocTemplate>(docTemplate); }

void HandOverTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    if (g_listeningApp != nullptr)
        g_listeningApp->AnswerLaterCopies();
}

} // namespace

CMainFrame* GetMainFrame()
{
    return DynamicDowncast<CMainFrame>(CWnd::FromHandlePermanent(vl::platform::GetMainWindow()));
}

bool ParseWindowPlacement(const std::string& text, WINDOWPLACEMENT* placement)
{
    if (text == "*" || placement == nullptr)
        return false;
    unsigned flags = 0, show = 0;
    int minX = 0, minY = 0, maxX = 0, maxY = 0, left = 0, top = 0, right = 0, bottom = 0;
    if (std::sscanf(text.c_str(), "%u %u %d %d %d %d %d %d %d %d", &flags, &show, &minX, &minY, &maxX, &maxY,
                    &left, &top, &right, &bottom) != 10)
        return false;
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = flags;
    placement->showCmd = show;
    placement->ptMinPosition = POINT{minX, minY};
    placement->ptMaxPosition = POINT{maxX, maxY};
    placement->rcNormalPosition = RECT{left, top, right, bottom};
    return true;
}

std::string FormatWindowPlacement(const WINDOWPLACEMENT& placement)
{
    char text[160] = "";
    std::snprintf(text, sizeof text, "%u %u %d %d %d %d %d %d %d %d", static_cast<unsigned>(placement.flags),
                  static_cast<unsigned>(placement.showCmd), static_cast<int>(placement.ptMinPosition.x),
                  static_cast<int>(placement.ptMinPosition.y), static_cast<int>(placement.ptMaxPosition.x),
                  static_cast<int>(placement.ptMaxPosition.y), static_cast<int>(placement.rcNormalPosition.left),
                  static_cast<int>(placement.rcNormalPosition.top), static_cast<int>(placement.rcNormalPosition.right),
                  static_cast<int>(placement.rcNormalPosition.bottom));
    return text;
}

uint16_t OperatingSystemVersion()
{
    const DWORD version = GetVersion();
    const uint16_t low = static_cast<uint16_t>(version & 0xFFFF);
    return static_cast<uint16_t>((low << 8) | (low >> 8));
}

int32_t ReadCountryCode()
{
    char text[16] = "";
    if (GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, sizeof text) <= 0)
        return 1;
    return static_cast<int32_t>(std::atoi(text));
}

// ---- Construction and destruction -------------------------------------------

CImagingAppBase::CImagingAppBase(LPCSTR applicationName)
    : CWinApp(applicationName), settingsHost_(*this), engineShell_(*this), settings_(m_profile, settingsHost_)
{
    CurrentEffectController = nullptr;
    EffectPreviewImage = nullptr;
    SetMediaEntryLookup(ServicesEntryForPath);
    SetApplicationInternalDrag(&internalDrag_);
    FolderChooserHost host;
    host.workingFolder = FolderHostWorkingFolder;
    host.setWorkingFolder = FolderHostSetWorkingFolder;
    host.plugInFolder = FolderHostPlugInFolder;
    SetFolderChooserHost(host);
}

CImagingAppBase::~CImagingAppBase()
{
    SetApplicationInternalDrag(nullptr);
    if (resourceLibrary_ != nullptr) {
        FreeLibrary(resourceLibrary_);
        resourceLibrary_ = nullptr;
    }
    delete CurrentEffectController;
    CurrentEffectController = nullptr;
    if (EffectPreviewImage != nullptr) {
        FreeImage(EffectPreviewImage);
        EffectPreviewImage = nullptr;
    }
    // A content still held at exit (ShutdownEngine not reached) goes too.
    delete clipboardContent_;
    clipboardContent_ = nullptr;
    if (GetEngineShell() == &engineShell_)
        SetEngineShell(nullptr);
    if (GetAppServices() == this) {
        SetMediaEntryLookup(nullptr);
        SetFolderChooserHost({});
    }
    if (g_listeningApp == this)
        g_listeningApp = nullptr;
    // The framework deletes the templates registered with it; their slots
    // must not outlive them.
    DocumentTemplates& templates = GetDocumentTemplates();
    for (CDocTemplate** slot : {&templates.image, &templates.movie, &templates.contactSheet, &templates.photoPage,
                                &templates.fifth}) {
        if (std::find(m_templates.begin(), m_templates.end(), *slot) != m_templates.end())
            *slot = nullptr;
    }
}

// ---- Start-up -------------------------------------------------------------------

bool CImagingAppBase::TakeSingleInstance(const std::string& runtimeFolder)
{
    auto instance = std::make_unique<vl::platform::SingleInstance>(kSingleInstanceName, runtimeFolder,
                                                                   vl::platform::ConfigFolder());
    const auto role = instance->Acquire();
    if (role == vl::platform::SingleInstance::Role::Second) {
        // The first copy comes to the front and opens what this start was
        // asked to open, from this start's working folder.
        std::vector<const char*> argv;
        for (const std::string& arg : m_argv)
            argv.push_back(arg.c_str());
        using vl::platform::HandOverResult;
        size_t leftOut = 0;
        const HandOverResult result = instance->SendHandOver(
            vl::platform::HandOver::FromCommandLine(static_cast<int>(argv.size()), argv.data()), &leftOut);
        if (result == HandOverResult::Taken || result == HandOverResult::Unanswered) {
            // Unanswered: the message waits in the first copy's socket and is
            // read when that copy next looks.
            handedOver_ = true;
            if (leftOut > 0) {
                std::fprintf(stderr,
                             "velluna: the copy already running took the first %zu files; "
                             "the last %zu were too many to hand over\n",
                             argv.size() - 1 - leftOut, leftOut);
                std::fflush(stderr);
            }
            return false;
        }
        if (result == HandOverResult::Refused) {
            // A first copy runs for this settings home but did not take the
            // files: this start ends saying so, rather than running a second
            // copy over the same settings and image memory.
            std::fprintf(stderr, "velluna: the copy already running for %s did not take the hand-over\n",
                         vl::platform::ConfigFolder().c_str());
            std::fflush(stderr);
            return false;
        }
        // Nobody listens (a lock left without a listener): this copy runs
        // itself rather than not at all, holding no instance.
        return true;
    }
    singleInstance_ = std::move(instance);
    return true;
}

bool CImagingAppBase::LoadResourceLibrary(const std::string& programFolder)
{
    SetResourceInstance(nullptr);
    const std::string path = programFolder + kResourceLibraryName;
    if (path.size() >= MAX_PATH)
        return false;
    HINSTANCE library = LoadLibrary(path.c_str());
    if (library == nullptr)
        return false;
    // Another shared object under the library's name carries none of our
    // strings, menus or dialogs.
    if (!vl::platform::ModuleHasResources(library)) {
        FreeLibrary(library);
        return false;
    }
    resourceLibrary_ = library;
    SetResourceInstance(library);
    return true;
}

void CImagingAppBase::InitEngineLayerAndLocale()
{
    InitEngineServices(resourceLibrary_, applicationName_.c_str(), programFolder_.c_str());
    SetEngineShell(&engineShell_);
    InitEngineLayer(applicationName_.c_str(), programFolder_.c_str());
    monochromeUi_ = static_cast<int32_t>(m_profile.GetProfileInt("User Interface", "MonochromeUI", 0));
    countryCode_ = ReadCountryCode();
    // The printer the settings name: print destination 4.
    vl::output::SetSettingsPrinter(m_profile.GetProfileString("Printer", "Device", ""),
                                   m_profile.GetProfileString("Printer", "Driver", ""),
                                   m_profile.GetProfileString("Printer", "Port", ""));
    SetDialogKitMonochrome(monochromeUi_);
    PrepareEngineDisplay();
    osVersion_ = OperatingSystemVersion();
}

bool CImagingAppBase::StartEngineMemory()
{
    return SetUpWorkingMemory(settings_) >= 0;
}

void CImagingAppBase::ConnectMainWindow()
{
    if (singleInstance_ != nullptr && singleInstance_->role() == vl::platform::SingleInstance::Role::First) {
        g_listeningApp = this;
        SetTimer(vl::platform::GetMainWindow(), kHandOverTimer, kHandOverPollMs, HandOverTimerProc);
    }
}

int CImagingAppBase::AnswerLaterCopies()
{
    if (singleInstance_ == nullptr)
        return 0;
    // Read (and answered) at once, so the later copy can end; opened only
    // from the outermost message loop: never under a message box or inside
    // a command that is running (the timer also ticks in their loops).
    auto handOvers = singleInstance_->ReadPending();
    const int asked = static_cast<int>(handOvers.size());
    for (vl::platform::HandOver& handOver : handOvers)
        waitingHandOvers_.push_back(std::move(handOver));
    if (waitingHandOvers_.empty() || !vl::platform::AtOutermostLoop())
        return asked;
    const HWND mainWindow = vl::platform::GetMainWindow();
    if (mainWindow != nullptr && IsWindow(mainWindow)) {
        if (IsIconic(mainWindow))
            ShowWindow(mainWindow, SW_RESTORE);
        SetForegroundWindow(mainWindow);
    }
    std::vector<vl::platform::HandOver> opening;
    opening.swap(waitingHandOvers_);
    for (const vl::platform::HandOver& handOver : opening)
        OpenHandedOverDocument(handOver);
    return asked;
}

void CImagingAppBase::OpenHandedOverDocument(const vl::platform::HandOver& handOver)
{
    ShellCommandLine commandLine;
    ParseCommandLine(commandLine, handOver.arguments);
    if (commandLine.m_nShellCommand != CCommandLineInfo::FileOpen || commandLine.m_strFileName.IsEmpty())
        return;
    // A relative name is one from the later copy's working folder.
    commandLine.MakeNamesFull(handOver.workingFolder);
    OpenDocumentFile(commandLine.m_strFileName);
    for (const std::string& name : commandLine.furtherFiles)
        OpenDocumentFile(name.c_str());
}

namespace {

// A saved place smaller than the window lets itself be sized (as its
// WM_GETMINMAXINFO answers) grows to that least size from its top-left
// corner, so that what the frame keeps room for when dragged is whole from
// the start too.
void KeepLeastTrackSize(HWND window, RECT* normal)
{
    MINMAXINFO info {};
    if ((GetWindowLong(window, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
        info.ptMinTrackSize = POINT {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    info.ptMaxTrackSize = POINT {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    // In 64 bits, as the edges of a damaged setting may lie further apart
    // than an int holds; a corner too near the end of the range to keep the
    // least size after it gives way to it.
    const auto grow = [](LONG* low, LONG* high, LONG least) {
        if (int64_t {*high} - *low >= least)
            return;
        *low = static_cast<LONG>(std::min<int64_t>(*low, int64_t {INT32_MAX} - least));
        *high = *low + least;
    };
    grow(&normal->left, &normal->right, info.ptMinTrackSize.x);
    grow(&normal->top, &normal->bottom, info.ptMinTrackSize.y);
}

} // namespace

void CImagingAppBase::ShowMainWindowPlacement(HWND mainWindow, int showCommand)
{
    const std::string saved = m_profile.GetProfileString("Settings", "WindowPos", "*");
    WINDOWPLACEMENT placement {};
    // A show command that hides the window, or is none at all (a damaged
    // setting), would leave the program running with nothing on the
    // screen: such a placement is not taken.
    const auto shows = [](UINT show) { return show >= SW_SHOWNORMAL && show <= SW_FORCEMINIMIZE; };
    if (!ParseWindowPlacement(saved, &placement) || !shows(placement.showCmd)) {
        // On a display the program's window is its desktop: the first time,
        // the main frame fills it rather than showing a desktop around a
        // smaller window. Restored, it takes the framework's place.
        const bool plainShow = showCommand == SW_SHOWNORMAL || showCommand == SW_SHOW || showCommand == SW_SHOWDEFAULT;
        ShowWindow(mainWindow,
                   plainShow && vl::platform::CurrentPresenter().IsInteractive() ? SW_SHOWMAXIMIZED : showCommand);
        return;
    }
    KeepLeastTrackSize(mainWindow, &placement.rcNormalPosition);
    ClampWindowPlacement(&placement);
    SetWindowPlacement(mainWindow, &placement);
    ShowWindow(mainWindow, static_cast<int>(placement.showCmd));
}

std::string CImagingAppBase::ExecutableFolder() { return vl::platform::ProgramFolder(); }

void CImagingAppBase::ShowStartupMessage(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    // A headless run has nobody to answer a box; tests answer it.
    if (vl::platform::ModalWindowsCanBeAnswered())
        AfxMessageBox(text, MB_OK);
}

CFrameWnd* CImagingAppBase::CreateMainFrame() { return LoadMainFrame(new (std::nothrow) CMainFrame()); }

CFrameWnd* LoadMainFrame(CMainFrame* frame)
{
    // A frame that cannot be made deletes itself.
    if (frame == nullptr || !frame->LoadFrame(kMainFrameResource, WS_OVERLAPPEDWINDOW))
        return nullptr;
    return frame;
}

int CImagingAppBase::InitializeApplication()
{
    RegisterCommandObjects();
    // A later copy hands over to the first and ends; nothing else is made.
    if (!TakeSingleInstance())
        return 0;

    ShellCommandLine commandLine;
    ParseCommandLine(commandLine);
    // No objects are served to other programs here.
    if (commandLine.m_bRunEmbedded || commandLine.m_bRunAutomated) {
        ShowStartupMessage(kNoOleServerText);
        return 0;
    }

    SetRegistryKey(kCompanyKey);
    // What saves ended by a crash left: temporary files go, files written in
    // place get their old contents back.
    vl::platform::RecoverInterruptedSaves();
    char folder[MAX_PATH] = "";
    GetCurrentDirectory(sizeof folder, folder);
    workingFolder_ = folder;
    commandLine.MakeNamesFull(workingFolder_);
    applicationName_ = m_pszAppName.str();
    programFolder_ = ExecutableFolder();
    AfxSetResourceHandle(m_hInstance);

    if (!LoadResourceLibrary(programFolder_)) {
        ShowStartupMessage(kNoResourceLibraryText);
        return 0;
    }
    AfxSetResourceHandle(resourceLibrary_);
    // The settings and (with $VELLUNA_HOME) the image memory live in the
    // settings folder: one that cannot be written is named, rather than
    // left to fail later as a lack of free space.
    const std::string home = vl::platform::ConfigFolder();
    if (::access(home.c_str(), W_OK | X_OK) != 0) {
        char format[256] = "";
        LoadString(resourceLibrary_, kSettingsFolderUnwritableString, format, sizeof format);
        char text[MAX_PATH + 256] = "";
        std::snprintf(text, sizeof text, format[0] != '\0' ? format : "%s", home.c_str());
        ShowStartupMessage(text);
        return 0;
    }
    ApplyLayoutDefaults();
    if (!AfxOleInit()) {
        char text[256] = "";
        LoadString(resourceLibrary_, kOleInitFailedString, text, sizeof text);
        ShowStartupMessage(text);
        return 0;
    }
    InitEngineLayerAndLocale();

    if (!StartEngineMemory()) {
        RemoveSplash(1);
        return 0;
    }

    if (monochromeUi_ == 0)
        Enable3dControls();

    // The splash shows unless the program was asked to start hidden or
    // minimised.
    BOOL showSplash = commandLine.m_bShowSplash;
    if (m_nCmdShow == SW_HIDE || m_nCmdShow == SW_SHOWMINIMIZED || m_nCmdShow == SW_MINIMIZE ||
        m_nCmdShow == SW_SHOWMINNOACTIVE)
        showSplash = FALSE;
    if (showSplash)
        ShowSplash();

    ReadFolderSettings();
    // Slide-show temporary files a crashed run left go, unless another copy
    // over the same settings may still be using them.
    if (singleInstance_ != nullptr && singleInstance_->role() == vl::platform::SingleInstance::Role::First)
        RemoveLeftoverSlideTempFiles();
    SetEngineStarted(1);
    CFrameWnd* frame = CreateMainFrame();
    if (frame == nullptr) {
        RemoveSplash(1);
        return 0;
    }
    // The window system keeps the one record of the main window; the engine's
    // owner window, the drawing interrupt test and the hand-over read it.
    m_pMainWnd = frame;
    HWND mainWindow = frame->GetSafeHwnd();

    RegisterDocumentTemplates();
    // The image documents' server class, in-process only: nothing is
    // offered to other programs.
    templateServer_.ConnectTemplate(kImageDocumentClass, GetDocumentTemplates().image, FALSE);
    COleTemplateServer::RegisterAll();

    // Documents open from the desktop's file managers through the program's
    // command line and, while it runs, through the hand-over of later copies.
    EnableShellOpen();
    const bool windows95 = GetWindowsPlatform() == 1;
    RegisterShellFileTypes(windows95 ? TRUE : FALSE);
    if (windows95) {
        DocumentTemplates& templates = GetDocumentTemplates();
        for (CDocTemplate* docTemplate : {templates.image, templates.movie, templates.contactSheet, templates.photoPage})
            RemoveShellNewEntry(docTemplate);
    }

    ConnectMainWindow();
    ResetToolState();
    AfterMainWindow();

    templateServer_.UpdateRegistry(OAT_INPLACE_SERVER);
    LoadAviFileLibrary();
    // A plain start opens no document.
    if (commandLine.m_nShellCommand == CCommandLineInfo::FileNew)
        commandLine.m_nShellCommand = CCommandLineInfo::FileNothing;
    const int showCommand = m_nCmdShow;
    // A document named on the command line that cannot be opened has been
    // reported; the program runs on without it.
    const int jobsBefore = vl::output::PrintJobsTaken();
    if (!ProcessShellCommand(commandLine) && commandLine.m_nShellCommand != CCommandLineInfo::FileOpen) {
        // "/p" and "/pt" end the program once the picture has printed: a
        // print the printer took is no failure.
        const bool printing = commandLine.m_nShellCommand == CCommandLineInfo::FilePrint ||
                              commandLine.m_nShellCommand == CCommandLineInfo::FilePrintTo;
        printedCommandLine_ = printing && vl::output::PrintJobsTaken() > jobsBefore;
        return 0;
    }
    if (m_pMainWnd == nullptr)
        return 0;
    // Every further file named opens after the first, each on its own: one
    // that cannot be opened is reported and the others still open.
    for (const std::string& name : commandLine.furtherFiles)
        OpenDocumentFile(name.c_str());
    frame->DragAcceptFiles(TRUE);
    if (m_nCmdShow != showCommand || m_nCmdShow == SW_SHOWMINNOACTIVE)
        frame->ShowWindow(m_nCmdShow);
    else
        ShowMainWindowPlacement(mainWindow, m_nCmdShow);
    frame->UpdateWindow();
    PositionOverlayWindow();
    if (postSplashActionsWaiting_)
        RunPostSplashActionsOnceShown();

    InstallPluginHost(GetWorkingMemoryBudget);
    ScanPluginFolder(settings_.PlugInFolder());
    InsertPluginMenus(::GetMenu(mainWindow));
    if (CMultiDocTemplate* images = SharingTemplate(GetDocumentTemplates().image))
        InsertPluginMenus(images->m_hMenuShared);
    // The image menu's device list, with ids below the plug-ins'.
    int secondId = 0;
    if (auto* devices = dynamic_cast<AcquireDeviceOperation*>(FindCommandObject(33340, &secondId)))
        if (CMultiDocTemplate* images = SharingTemplate(GetDocumentTemplates().image))
            devices->BuildDeviceMenu(images->m_hMenuShared);

    char title[256] = "";
    LoadString(resourceLibrary_, kApplicationTitleString, title, sizeof title);
    InitTwainIdentity(mainWindow, title);
    RemoveSplash(0);
    return 1;
}

// ---- Shut-down ---------------------------------------------------------------------

int CImagingAppBase::ShutdownEngine()
{
    if (GetEngineStarted() == 0)
        return 0;
    WriteSettings();
    CloseTwainSession();
    SavePalettePosition();
    CloseBrushPaletteDialogs();
    DestroyColorReadoutWindow();
    FreeScreenPalettes();
    SetDibDisplayPath(nullptr);
    EndDisplayBlit();
    ReleaseNamedColorPicker();
    ShutdownDialogKit();
    delete GetToolRegistry();
    StopImagingEngine();
    FreePluginList();
    UnloadAviFileLibrary();
    if (EffectPreviewImage != nullptr) {
        FreeImage(EffectPreviewImage);
        EffectPreviewImage = nullptr;
    }
    FreeImageRegistry();
    pendingAcquiredImage_ = nullptr;
    SetClipboardContent(nullptr);
    const HWND mainWindow = vl::platform::GetMainWindow();
    if (g_listeningApp == this) {
        if (mainWindow != nullptr && IsWindow(mainWindow))
            KillTimer(mainWindow, kHandOverTimer);
        g_listeningApp = nullptr;
    }
    // Nothing reaches the main window after shut-down.
    vl::platform::SetMainWindow(nullptr);
    singleInstance_.reset();
    return 0;
}

// ---- Commands --------------------------------------------------------------------------

const CommandMap* CImagingAppBase::GetCommandMap() const
{
    static const CommandMap map = CommandMapBuilder<CImagingAppBase>(ApplicationCommandMap(CWinApp::GetCommandMap()))
                                      .OnCommand(ID_FILE_NEW, &CImagingAppBase::OnFileNew)
                                      .OnCommand(ID_FILE_OPEN, &CImagingAppBase::OnFileOpen)
                                      .OnCommand(kCommandVirtualMemory, &CImagingAppBase::OnVirtualMemory)
                                      .OnCommand(kCommandOpenFolderAsSheet, &CImagingAppBase::OnOpenFolderAsContactSheet)
                                      .OnCommand(kCommandLabelOptions, &CImagingAppBase::OnLabelOptions)
                                      .OnCommand(kCommandStartupOptions, &CImagingAppBase::OnStartupOptions)
                                      .OnCommand(kCommandAcquireThroughHook, &CImagingAppBase::OnAcquireThroughHook)
                                      .OnCommand(kCommandDirectCatalog, &CImagingAppBase::OnDirectCatalog)
                                      .OnCommand(kCommandCloseAllDocuments, &CImagingAppBase::OnCloseAllDocuments)
                                      .OnCommand(kCommandNewSlideShow, &CImagingAppBase::OnNewSlideShow)
                                      .OnCommand(kCommandNewPhotoPage, &CImagingAppBase::OnNewPhotoPage)
                                      .OnUpdate(kCommandCloseAllDocuments, &CImagingAppBase::OnUpdateCloseAllDocuments)
                                      .OnUpdate(kCommandsAlwaysDisabled[0], &CImagingAppBase::OnUpdateAlwaysDisabled)
                                      .OnUpdate(kCommandsAlwaysDisabled[1], &CImagingAppBase::OnUpdateAlwaysDisabled)
                                      .OnUpdate(kCommandsAlwaysDisabled[2], &CImagingAppBase::OnUpdateAlwaysDisabled)
                                      .OnUpdate(kCommandsAlwaysDisabled[3], &CImagingAppBase::OnUpdateAlwaysDisabled)
                                      .Build();
    return &map;
}

void CImagingAppBase::OnUpdateAlwaysDisabled(CCmdUI* ui) { ui->Enable(FALSE); }

void CImagingAppBase::OnCloseAllDocuments() { CloseAllDocuments(); }

void CImagingAppBase::OnUpdateCloseAllDocuments(CCmdUI* ui) { AnyDocumentOpen(ui); }

// ---- Document templates ------------------------------------------------------------

int CImagingAppBase::CreateImageTemplate()
{
    auto* images = new (std::nothrow) CMultiDocTemplate(kDocumentTemplateResource, RUNTIME_CLASS(OvImageMFCDoc),
                                                        RUNTIME_CLASS(OvImageFrameWnd), RUNTIME_CLASS(OvImageMFCView));
    GetDocumentTemplates().image = images;
    return images != nullptr ? 1 : 0;
}

int CImagingAppBase::CreateMovieTemplate()
{
    CMultiDocTemplate* movies = CreateMediaTemplate(kMovieTemplateResource);
    GetDocumentTemplates().movie = movies;
    // A new movie or sound document's frame asks the application which it is.
    SetMediaSoundFlagQuery([]() -> int32_t {
        auto* app = dynamic_cast<CImagingAppBase*>(AfxGetApp());
        return app != nullptr ? app->SoundDocumentFlag() : 0;
    });
    return movies != nullptr ? 1 : 0;
}

int CImagingAppBase::CreateContactSheetTemplate()
{
    auto* sheets =
        new (std::nothrow) CMultiDocTemplate(kDocumentTemplateResource, RUNTIME_CLASS(OvContactSheetMFCDoc),
                                             RUNTIME_CLASS(OvContactSheetFrameWnd), RUNTIME_CLASS(OvContactSheetMFCView));
    GetDocumentTemplates().contactSheet = sheets;
    return sheets != nullptr ? 1 : 0;
}

int CImagingAppBase::CreateSpareTemplate() { return 0; }

int CImagingAppBase::CreatePhotoPageTemplate()
{
    auto* pages = new (std::nothrow) CMultiDocTemplate(kDocumentTemplateResource, RUNTIME_CLASS(OvPhotoPageMFCDoc),
                                                       RUNTIME_CLASS(OvPhotoPageFrameWnd),
                                                       RUNTIME_CLASS(OvPhotoPageMFCView));
    GetDocumentTemplates().photoPage = pages;
    return pages != nullptr ? 1 : 0;
}

void CImagingAppBase::RegisterDocumentTemplates()
{
    DocumentTemplates& templates = GetDocumentTemplates();
    CreateImageTemplate();
    if (templates.image != nullptr) {
        templates.image->SetServerInfo(kImageEmbeddingResource);
        AddDocTemplate(templates.image);
    }

    // The menu the later templates share, with its accelerators.
    HMENU sharedMenu = nullptr;
    HACCEL sharedAccelerators = nullptr;
    CreateMovieTemplate();
    if (templates.movie != nullptr)
        AddDocTemplate(templates.movie);
    if (CMultiDocTemplate* movie = SharingTemplate(templates.movie)) {
        sharedMenu = movie->m_hMenuShared;
        sharedAccelerators = movie->m_hAccelTable;
    }

    CreateContactSheetTemplate();
    if (templates.contactSheet != nullptr)
        AddDocTemplate(templates.contactSheet);
    if (CMultiDocTemplate* sheet = SharingTemplate(templates.contactSheet)) {
        if (sharedMenu != nullptr) {
            if (sheet->m_hMenuShared != nullptr && sheet->m_hMenuShared != sharedMenu)
                ::DestroyMenu(sheet->m_hMenuShared);
            sheet->m_hMenuShared = sharedMenu;
            sheet->m_hAccelTable = sharedAccelerators;
        } else {
            sharedMenu = sheet->m_hMenuShared;
            sharedAccelerators = sheet->m_hAccelTable;
        }
    }

    CreatePhotoPageTemplate();
    if (templates.photoPage != nullptr)
        AddDocTemplate(templates.photoPage);
    if (CMultiDocTemplate* page = SharingTemplate(templates.photoPage); page != nullptr && sharedMenu != nullptr) {
        if (page->m_hMenuShared != nullptr && page->m_hMenuShared != sharedMenu)
            ::DestroyMenu(page->m_hMenuShared);
        page->m_hMenuShared = sharedMenu;
        page->m_hAccelTable = sharedAccelerators;
    }

    // Slide shows share the document windows' menu.
    CreateSlideShowDocumentTemplate();
    if (templates.fifth != nullptr)
        AddDocTemplate(templates.fifth);
    if (CMultiDocTemplate* shows = SharingTemplate(templates.fifth); shows != nullptr && sharedMenu != nullptr) {
        if (shows->m_hMenuShared != nullptr && shows->m_hMenuShared != sharedMenu)
            ::DestroyMenu(shows->m_hMenuShared);
        shows->m_hMenuShared = sharedMenu;
        shows->m_hAccelTable = sharedAccelerators;
    }
}

int CImagingAppBase::CreateSlideShowDocumentTemplate()
{
    GetDocumentTemplates().fifth = CreateSlideShowTemplate(kDocumentTemplateResource);
    return GetDocumentTemplates().fifth != nullptr ? 1 : 0;
}

void CImagingAppBase::OnNewPhotoPage()
{
    RemoveSplash(1);
    RunTemplateChooser();
}

void CImagingAppBase::OnNewSlideShow()
{
    RemoveSplash(1);
    if (CDocTemplate* shows = GetDocumentTemplates().fifth)
        shows->OpenDocumentFile(nullptr, TRUE);
}

// ---- All documents ------------------------------------------------------------------

void CImagingAppBase::CloseAllDocuments()
{
    DocumentTemplates& templates = GetDocumentTemplates();
    for (CDocTemplate* docTemplate :
         {templates.image, templates.movie, templates.contactSheet, templates.photoPage, templates.fifth}) {
        if (docTemplate == nullptr)
            continue;
        // Each document is looked up afresh: closing one changes the list.
        for (POSITION pos = docTemplate->GetFirstDocPosition(); pos != nullptr;) {
            CDocument* document = docTemplate->GetNextDoc(pos);
            if (document == nullptr)
                continue;
            if (!document->SaveModified())
                break;
            document->OnCloseDocument();
            pos = docTemplate->GetFirstDocPosition();
        }
    }
}

void CImagingAppBase::AnyDocumentOpen(CCmdUI* ui)
{
    DocumentTemplates& templates = GetDocumentTemplates();
    bool any = false;
    for (CDocTemplate* docTemplate :
         {templates.image, templates.movie, templates.contactSheet, templates.photoPage, templates.fifth})
        any = any || (docTemplate != nullptr && docTemplate->GetFirstDocPosition() != nullptr);
    ui->Enable(any ? TRUE : FALSE);
}

// ---- Shell registration -------------------------------------------------------------

int CImagingAppBase::RemoveShellNewEntry(CDocTemplate* docTemplate)
{
    CString fileType, extension;
    if (docTemplate != nullptr) {
        docTemplate->GetDocString(fileType, CDocTemplate::regFileTypeId);
        docTemplate->GetDocString(extension, CDocTemplate::filterExt);
    }
    shellRequests_.push_back("RemoveShellNew " + fileType.str() + " " + extension.str());
    return 1;
}

int CImagingAppBase::SetClassesRootValue(LPCSTR key, LPCSTR value, LPCSTR valueName)
{
    shellRequests_.push_back(std::string("SetValue ") + (key != nullptr ? key : "") + " " +
                             (valueName != nullptr ? valueName : "") + "=" + (value != nullptr ? value : ""));
    return 1;
}

int CImagingAppBase::SetClassesRootValueIfFree(LPCSTR key, LPCSTR value, BOOL force)
{
    shellRequests_.push_back(std::string("SetValueIfFree ") + (key != nullptr ? key : "") + "=" +
                             (value != nullptr ? value : "") + (force ? " forced" : ""));
    return 1;
}

// ---- Tool state and windows ----------------------------------------------------------

void CImagingAppBase::ResetToolState()
{
    // The floating colour palette and the colour read-out window come with
    // the editing tools' windows; the colours are stored again now. Both
    // are made hidden; their commands show them.
    ResetColorSwatchWindows();
    CreateColorPaletteWindow(0);
    CreateColorReadoutWindow();
    BYTE foreground[4], background[4];
    std::memcpy(foreground, GetForegroundColor(), sizeof foreground);
    std::memcpy(background, GetBackgroundColor(), sizeof background);
    SetForegroundColor(foreground);
    SetBackgroundColor(background);
}

void CImagingAppBase::AfterMainWindow() {}


// ---- Services ------------------------------------------------------------------------

void CImagingAppBase::ShowStatusMessage(UINT stringId) { ::ShowStatusMessage(stringId); }

void CImagingAppBase::ShowStatusString(const DynString* text)
{
    ::ShowStatusString(text != nullptr ? text->Text() : nullptr);
}

void CImagingAppBase::ShowPointerPosition(const ImageWindowRecord* view, POINT point)
{
    ::ShowPointerPosition(view, point);
}

void CImagingAppBase::ShowPointerColour(const ImageWindowRecord* view, POINT point) { ::ShowPointerColour(view, point); }

void CImagingAppBase::ShowRectangleStatus(const ImageWindowRecord* view, POINT first, POINT second, SIZE size)
{
    ::ShowRectangleStatus(view, first, second, size);
}

void CImagingAppBase::ShowLineStatus(const ImageWindowRecord* view, POINT first, POINT second, double length,
                                     double angle)
{
    ::ShowLineStatus(view, first, second, length, angle);
}

void CImagingAppBase::RestoreStatusText() { ::RestoreStatusText(); }
void CImagingAppBase::ShowModifierIndicator(int flag) { ::ShowModifierIndicator(flag); }
void CImagingAppBase::ShowToolStatus(int number) { ::ShowToolStatus(number); }
void CImagingAppBase::ShowStatusIcon(int index) { ::ShowStatusIcon(index); }
void CImagingAppBase::ClearStatusText() { ::ClearStatusText(); }

void CImagingAppBase::SetClipboardContent(ClipboardContent* content)
{
    if (clipboardContent_ != nullptr) {
        clipboardContent_->Release();
        delete clipboardContent_;
    } else {
        EmptyAppClipboard();
    }
    clipboardContent_ = content;
}

ClipboardContent* CImagingAppBase::GetClipboardContent() { return clipboardContent_; }

CollectionQuery* CImagingAppBase::GetCollectionQuery() { return &collectionQuery_; }

int CImagingAppBase::HasDefaultPrinter() { return ::HasDefaultPrinter(); }

int CImagingAppBase::GetDefaultUnits() { return ::GetDefaultUnits(); }

std::string CImagingAppBase::GetTexturesFolder() { return Settings().TexturesFolder(); }
std::string CImagingAppBase::GetPapersFolder() { return Settings().PapersFolder(); }

void CImagingAppBase::ReadFolderSettings()
{
    settings_.ReadFolderSettings();
    // The template folder must be writable (Save Template As, new
    // categories): it lives in the data folder and starts with the
    // categories shipped beside the program.
    ::PrepareTemplateFolder(settings_.TemplateFolder(), vl::platform::ProgramFolder() + "TEMPLATE/");
    // Temporary catalogs go to the contact sheets' temporary folder.
    SetCatalogTempFolder(settings_.ContactSheetTempFolder());
}

// The label options of the contact sheets are kept by the catalog views.
void CImagingAppBase::SettingsBridge::ReadContactSheetDisplaySettings() { ::ReadContactSheetDisplaySettings(); }

void CImagingAppBase::SettingsBridge::WriteContactSheetDisplaySettings() { ::WriteContactSheetDisplaySettings(); }

void CImagingAppBase::SettingsBridge::LoadStdProfileSettings(UINT recentFileCount)
{
    app_.LoadStdProfileSettings(recentFileCount);
}

void CImagingAppBase::ShowStatusText(const std::string& text)
{
    if (CMainFrame* frame = GetMainFrame())
        frame->ShowStatusText(text.c_str());
}

void CImagingAppBase::WriteSettings() { settings_.WriteSettings(); }

void CImagingAppBase::ClampWindowPlacement(WINDOWPLACEMENT*) {}

// ---- Bridges ----------------------------------------------------------------------------

void CImagingAppBase::SettingsBridge::SetCatalogFolder(const std::string& folder)
{
    app_.SetCatalogFolder(FilePath(folder.c_str()));
}

std::optional<std::string> CImagingAppBase::SettingsBridge::GetCatalogFolder()
{
    std::unique_ptr<FilePath> folder(app_.GetCatalogFolder());
    if (folder == nullptr)
        return std::nullopt;
    return std::string(folder->GetPath() != nullptr ? folder->GetPath() : "");
}

void CImagingAppBase::SettingsBridge::SetImageFolder(const std::string& folder)
{
    app_.SetImageFolder(FilePath(folder.c_str()));
}

std::optional<std::string> CImagingAppBase::SettingsBridge::GetImageFolder()
{
    std::unique_ptr<FilePath> folder(app_.GetImageFolder());
    if (folder == nullptr)
        return std::nullopt;
    return std::string(folder->GetPath() != nullptr ? folder->GetPath() : "");
}

std::string CImagingAppBase::SettingsBridge::LoadResourceString(UINT id)
{
    char text[1024] = "";
    LoadString(app_.resourceLibrary_, id, text, sizeof text);
    return text;
}

void CImagingAppBase::SettingsBridge::ShowMessage(UINT stringId)
{
    MessageBox(GetEngineOwnerWindow(), LoadResourceString(stringId).c_str(), app_.applicationName_.c_str(), MB_OK);
}

void CImagingAppBase::ShellBridge::ShowStatusString(const std::string& text)
{
    if (CMainFrame* frame = GetMainFrame())
        frame->ShowStatusString(text.c_str());
}

// The status bar's colour is the pixel under the pointer as the view shows
// it, the colour read-out's reading.
bool CImagingAppBase::ShellBridge::ReadPointerColour(const ImageWindowRecord* view, POINT point, BYTE rgb[3])
{
    return ReadPixelRgb(view, static_cast<int16_t>(point.x), static_cast<int16_t>(point.y), &rgb[0], &rgb[1],
                        &rgb[2]) != 0;
}

void CImagingAppBase::ShellBridge::RestoreStatusText()
{
    if (CMainFrame* frame = GetMainFrame())
        frame->RestoreStatusText();
}

void CImagingAppBase::ShellBridge::ShowModifierIndicator(int flag)
{
    if (CMainFrame* frame = GetMainFrame())
        frame->ShowModifierIndicator(flag);
}

void CImagingAppBase::ShellBridge::ShowStatusIcon(int index)
{
    if (CMainFrame* frame = GetMainFrame())
        frame->ShowStatusIcon(index);
}

void CImagingAppBase::ShellBridge::ShowToolStatus(int number)
{
    if (CMainFrame* frame = GetMainFrame())
        frame->ShowToolStatus(number);
}

std::string CImagingAppBase::ShellBridge::LoadResourceString(UINT id)
{
    char text[1024] = "";
    LoadString(app_.resourceLibrary_, id, text, sizeof text);
    return text;
}
