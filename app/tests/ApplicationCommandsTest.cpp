// The application's part in the message loop and its own menu commands:
// idle time for the document frames, system keys typed in floating palettes,
// commands offered to the plug-in host first, units, switches and their
// check marks, updating images from their sources and finding images.
#include "app/tests/OpeningTestSupport.h"

#include <filesystem>
#include <vector>

#include "acquire/TwainSession.h"
#include "app/ApplicationCommands.h"
#include "catalog/CollectionQuery.h"
#include "catalog/FindDialog.h"
#include "imagedoc/ImageDocumentData.h"
#include "imagedoc/OvToolbarFrameWnd.h"
#include "model/PluginHostCalls.h"
#include "platform/win/Controls.h"
#include "platform/win/MainWindow.h"
#include "prefs/PreferencesBlock.h"
#include "tools/ToolWindows.h"

namespace {

using opening_test::OpeningTest;

// Records what an update handler did.
struct CommandsUiRecorder : CCmdUI {
    int enabled = -1;
    int checked = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
};

// A document frame that counts its idle calls.
class IdleCountingFrame : public OvToolbarFrameWnd {
    VL_RUNTIME_CLASS(IdleCountingFrame, OvToolbarFrameWnd)
public:
    void FrameIdle(LONG) override { ++idleCalls; }
    int idleCalls = 0;
};

// An image document whose image can be read again from its source.
class CommandsUpdatableDoc : public CDocument, public ImageDocumentData {
    VL_RUNTIME_CLASS(CommandsUpdatableDoc, CDocument)
public:
    int CanUpdateFromSource() override { return updatable; }
    void UpdateFromSource() override { ++updates; }
    void RefreshViewCores() override {}
    ImageWindowRecord* GetImageWindow() override { return nullptr; }
    void UpdateAllViews(LPARAM) override {}
    int ReservedE() override { return 0; }
    int updatable = 0;
    int updates = 0;
};

// The plug-in host's answers, noted.
std::vector<UINT> g_commandsPluginAsked;
UINT g_commandsPluginOwns = 0;

int CommandsPluginRun(UINT id, const PluginCommandContext*)
{
    g_commandsPluginAsked.push_back(id);
    return id == g_commandsPluginOwns ? 1 : 0;
}

int CommandsPluginUpdate(UINT id, CCmdUI* ui, const PluginCommandContext*)
{
    g_commandsPluginAsked.push_back(id);
    if (id != g_commandsPluginOwns)
        return 0;
    ui->Enable(FALSE);
    return 1;
}

int g_commandsFindAnswer = 0;
int g_commandsFindCalls = 0;
int CommandsFind(CollectionQuery*)
{
    ++g_commandsFindCalls;
    return g_commandsFindAnswer;
}

int g_commandsTwainInstalled = 0;
int g_commandsTwainBusy = 0;
std::vector<int> g_commandsTwainFlags;

class ApplicationCommandsTest : public OpeningTest {
protected:
    void TearDown() override
    {
        SetPluginHostCalls(nullptr);
        SetCatalogFindDialogForTests(nullptr);
        SetTwainCallsForTests(nullptr);
        SetBrushPaletteWindows(nullptr, nullptr);
        SetColorPaletteWindow(nullptr);
        SetColorReadoutWindow(nullptr);
        SetColorReadoutSwitch(0);
        OpeningTest::TearDown();
    }

    CommandsUiRecorder Update(UINT id)
    {
        CommandsUiRecorder ui;
        ui.m_nID = id;
        EXPECT_TRUE(app_->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << "update " << id;
        return ui;
    }

    // Messages go through the application's pre-translation, as its message
    // loop takes them; those it lets through are noted.
    void PumpThroughApp()
    {
        MSG msg;
        for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
                    if (!app_->PreTranslateMessage(&msg)) {
                dispatched_.push_back(msg);
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
        }
    }

    std::vector<MSG> dispatched_;

    // A floating palette owned by the main window, with an edit field in it.
    HWND MakePalette(HWND* field)
    {
        vl::platform::RegisterControlClasses();
        HWND palette = CreateWindowEx(WS_EX_TOOLWINDOW, "STATIC", "palette", WS_POPUP | WS_VISIBLE | WS_CAPTION,
                                      700, 500, 120, 90, main_->m_hWnd, nullptr, nullptr, nullptr);
        *field = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 4, 4, 60, 20, palette, nullptr, nullptr, nullptr);
        return palette;
    }
};

TEST_F(ApplicationCommandsTest, IdleReachesTheActiveFrameOnceAndEveryFrameOncePerView)
{
    auto* framed = new CMultiDocTemplate(3, RUNTIME_CLASS(opening_test::OpeningImageDoc),
                                         RUNTIME_CLASS(IdleCountingFrame), RUNTIME_CLASS(opening_test::OpeningView));
    app_->AddDocTemplate(framed);
    GetDocumentTemplates().image = framed;

    // Without documents the framework's idle work is all; it asks for more
    // only on the first call.
    EXPECT_TRUE(app_->OnIdle(0));
    EXPECT_FALSE(app_->OnIdle(5));

    CDocument* first = framed->OpenDocumentFile(nullptr, TRUE);
    CDocument* second = framed->OpenDocumentFile(nullptr, TRUE);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto* firstFrame = DynamicDowncast<IdleCountingFrame>(FrameOf(first));
    auto* secondFrame = DynamicDowncast<IdleCountingFrame>(FrameOf(second));
    ASSERT_NE(firstFrame, nullptr);
    ASSERT_NE(secondFrame, nullptr);
    ASSERT_EQ(main_->MDIGetActive(), secondFrame);

    // A second view of the first document in the same frame.
    auto* extra = new opening_test::OpeningView();
    first->AddView(extra);
    ASSERT_TRUE(extra->Create(nullptr, nullptr, WS_CHILD, RECT{0, 0, 20, 20}, firstFrame, 0x7F00, nullptr));
    ASSERT_EQ(extra->GetParentFrame(), firstFrame);

    app_->OnIdle(0);
    EXPECT_EQ(secondFrame->idleCalls, 1) << "the active frame is served once";
    EXPECT_EQ(firstFrame->idleCalls, 2) << "once for each of its two views";
    framed->CloseAllDocuments(FALSE);
    ui_.PumpUntilIdle();
}

TEST_F(ApplicationCommandsTest, SystemKeysInAFloatingPaletteReachTheMainWindow)
{
    HWND field = nullptr;
    HWND palette = MakePalette(&field);
    ASSERT_NE(field, nullptr);
    SetColorPaletteWindow(palette);
    HWND main = main_->m_hWnd;
    auto inMain = [main](HWND hwnd) { return hwnd == main || IsChild(main, hwnd); };

    SetFocus(field);
    ui_.Press('Q', {VK_MENU});
    PumpThroughApp();

    // The palette's Alt went to the main window with the focus, and every
    // key after it is the main window's to translate into its menu's
    // character.
    bool altMoved = false, keyDown = false, character = false;
    for (const MSG& msg : dispatched_) {
        if (msg.message != WM_SYSKEYDOWN && msg.message != WM_SYSKEYUP && msg.message != WM_SYSCHAR)
            continue;
        EXPECT_TRUE(inMain(msg.hwnd)) << "a system key stayed with the palette: " << msg.message;
        altMoved = altMoved || (msg.message == WM_SYSKEYDOWN && msg.wParam == VK_MENU && msg.hwnd == main);
        keyDown = keyDown || (msg.message == WM_SYSKEYDOWN && msg.wParam == 'Q');
        character = character || (msg.message == WM_SYSCHAR && (msg.wParam == 'q' || msg.wParam == 'Q'));
    }
    EXPECT_TRUE(altMoved);
    EXPECT_TRUE(keyDown);
    EXPECT_TRUE(character);
    EXPECT_TRUE(inMain(GetFocus()));

    // Plain keys in the palette stay there.
    dispatched_.clear();
    SetFocus(field);
    ui_.Press('Q');
    PumpThroughApp();
    ASSERT_FALSE(dispatched_.empty());
    EXPECT_EQ(dispatched_.front().hwnd, field);
    EXPECT_EQ(GetFocus(), field);
    DestroyWindow(palette);
}

TEST_F(ApplicationCommandsTest, ThePlugInHostIsOfferedCommandsFirstOnlyWithAMainWindow)
{
    PluginHostCalls host;
    host.run = CommandsPluginRun;
    host.updateUi = CommandsPluginUpdate;
    SetPluginHostCalls(&host);
    g_commandsPluginAsked.clear();

    // A command the plug-in host owns never reaches the application's own
    // handler; one it does not own does.
    g_commandsPluginOwns = kCommandWindowSwitch4;
    GetPreferences()->windowSwitches = 0;
    EXPECT_TRUE(app_->OnCmdMsg(kCommandWindowSwitch4, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(GetPreferences()->windowSwitches, 0u);
    EXPECT_EQ(Update(kCommandWindowSwitch4).enabled, 0);
    EXPECT_TRUE(app_->OnCmdMsg(kCommandWindowSwitch0, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(GetPreferences()->windowSwitches, 1u);
    EXPECT_EQ(g_commandsPluginAsked,
              (std::vector<UINT>{kCommandWindowSwitch4, kCommandWindowSwitch4, kCommandWindowSwitch0}));

    // A caller asking only whether a handler exists is not sent there.
    AFX_CMDHANDLERINFO info;
    g_commandsPluginAsked.clear();
    app_->OnCmdMsg(kCommandWindowSwitch4, CN_COMMAND, nullptr, &info);
    EXPECT_TRUE(g_commandsPluginAsked.empty());

    // No main window: the application's handler runs at once.
    vl::platform::SetMainWindow(nullptr);
    EXPECT_TRUE(app_->OnCmdMsg(kCommandWindowSwitch4, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(g_commandsPluginAsked.empty());
    EXPECT_EQ(GetPreferences()->windowSwitches, 1u | (1u << 4));
    vl::platform::SetMainWindow(main_->m_hWnd);
    GetPreferences()->windowSwitches = 0;
}

TEST_F(ApplicationCommandsTest, UnitsChosenTwiceKeepOneCheck)
{
    const UINT units[] = {kCommandUnitsInches, kCommandUnitsCentimetres, kCommandUnitsPoints, kCommandUnitsPicas,
                          kCommandUnitsPixels};
    const int codes[] = {2, 3, 1, 4, 7};
    for (int round = 0; round < 2; ++round) {
        Command(kCommandUnitsPicas);
        Command(kCommandUnitsCentimetres);
    }
    EXPECT_EQ(app_->GetUnits(), 3);
    for (size_t i = 0; i < std::size(units); ++i) {
        SCOPED_TRACE(units[i]);
        EXPECT_EQ(Update(units[i]).checked, codes[i] == 3 ? 1 : 0);
    }
}

TEST_F(ApplicationCommandsTest, SwitchCommandsToggleAndCheck)
{
    struct Case {
        UINT id;
        bool (*on)();
    };
    static ImagingAppServices* services;
    services = app_.get();
    const Case cases[] = {
        {kCommandColorPalette, [] { return (GetPreferences()->windowSwitches & (1u << 3)) != 0; }},
        {kCommandWindowSwitch0, [] { return (GetPreferences()->windowSwitches & 1u) != 0; }},
        {kCommandWindowSwitch4, [] { return (GetPreferences()->windowSwitches & (1u << 4)) != 0; }},
        {kCommandColorReadout, [] { return GetColorReadoutSwitch() != 0; }},
        {kCommandOwnCheckSwitch, nullptr},
        {kCommandAutoThumbnail, [] { return services->GetAutoThumbnail() != 0; }},
        {kCommandSaveThumbnails, [] { return services->GetSaveThumbnails() != 0; }},
    };
    GetPreferences()->windowSwitches = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const int before = Update(c.id).checked;
        ASSERT_GE(before, 0);
        if (c.on != nullptr) {
            EXPECT_EQ(c.on(), before == 1);
        }
        Command(c.id);
        const CommandsUiRecorder after = Update(c.id);
        EXPECT_EQ(after.checked, before == 1 ? 0 : 1);
        if (c.on != nullptr) {
            EXPECT_EQ(c.on(), after.checked == 1);
        }
        Command(c.id);
        EXPECT_EQ(Update(c.id).checked, before);
    }
    // Only the other switch bits were touched, and each went back.
    EXPECT_EQ(GetPreferences()->windowSwitches, 0u);
}

TEST_F(ApplicationCommandsTest, TheColourPaletteAndReadOutFollowTheirSwitches)
{
    HWND field = nullptr;
    HWND palette = MakePalette(&field);
    HWND readout = MakePalette(&field);
    SetColorPaletteWindow(palette);
    SetColorReadoutWindow(readout);
    GetPreferences()->windowSwitches = 0;
    Command(kCommandColorPalette);
    EXPECT_TRUE(IsWindowVisible(palette));
    Command(kCommandColorPalette);
    EXPECT_FALSE(IsWindowVisible(palette));
    Command(kCommandColorReadout);
    EXPECT_TRUE(IsWindowVisible(readout));
    Command(kCommandColorReadout);
    EXPECT_FALSE(IsWindowVisible(readout));

    // Bringing the floating windows back: one that hangs past the main
    // window's client area moves inside it; one inside stays.
    ShowWindow(palette, SW_SHOWNA);
    RECT area{};
    GetClientRect(main_->m_hWnd, &area);
    MapWindowPoints(main_->m_hWnd, nullptr, reinterpret_cast<POINT*>(&area), 2);
    SetWindowPos(palette, nullptr, area.right - 30, area.bottom + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(readout, nullptr, area.left + 10, area.top + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    Command(kCommandPlaceFloatingWindows);
    RECT placed{}, kept{};
    GetWindowRect(palette, &placed);
    GetWindowRect(readout, &kept);
    EXPECT_EQ(placed.right, area.right);
    EXPECT_EQ(placed.bottom, area.bottom);
    EXPECT_EQ(kept.left, area.left + 10);
    EXPECT_EQ(kept.top, area.top + 10);
    DestroyWindow(palette);
    DestroyWindow(readout);
}

TEST_F(ApplicationCommandsTest, ResolutionChoicesCheckTheOneInForce)
{
    struct Case {
        UINT chosen;
        std::vector<UINT> group;
    };
    const Case cases[] = {
        {kCommandResolutionMode1, {kCommandResolutionMode0, kCommandResolutionMode1}},
        {kCommandResolutionMode0, {kCommandResolutionMode0, kCommandResolutionMode1}},
        {32876, {32874, 32875, 32876}},
        {32874, {32874, 32875, 32876}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        Command(c.chosen);
        for (UINT id : c.group)
            EXPECT_EQ(Update(id).checked, id == c.chosen ? 1 : 0) << id;
    }
    EXPECT_EQ(app_->Settings().PcdResolution(), kPcdResolutionLow);
    EXPECT_EQ(app_->Settings().ImageResolutionMode(), 0);
}

TEST_F(ApplicationCommandsTest, ImagesAreUpdatedFromTheirSourcesOnlyWhereTheyCan)
{
    CommandsUpdatableDoc stale, current;
    stale.updatable = 1;
    images_->AddDocument(&stale);
    images_->AddDocument(&current);
    EXPECT_EQ(Update(kCommandUpdateFromSource).enabled, 1);
    Command(kCommandUpdateFromSource);
    EXPECT_EQ(stale.updates, 1);
    EXPECT_EQ(current.updates, 0);
    stale.updatable = 0;
    EXPECT_EQ(Update(kCommandUpdateFromSource).enabled, 0);
    images_->RemoveDocument(&stale);
    images_->RemoveDocument(&current);
}

TEST_F(ApplicationCommandsTest, AnAcceptedFindOpensAContactSheet)
{
    SetCatalogFindDialogForTests(CommandsFind);
    g_commandsFindCalls = 0;
    g_commandsFindAnswer = 0;
    Command(kCommandFindImages);
    EXPECT_EQ(g_commandsFindCalls, 1);
    EXPECT_TRUE(Documents(sheets_).empty());
    g_commandsFindAnswer = 1;
    Command(kCommandFindImages);
    EXPECT_EQ(g_commandsFindCalls, 2);
    EXPECT_EQ(Documents(sheets_).size(), 1u);
}

TEST_F(ApplicationCommandsTest, TwainCommandsNeedAnIdleInstalledSourceManager)
{
    TwainCalls calls;
    calls.isInstalled = [] { return g_commandsTwainInstalled; };
    calls.isBusy = [] { return g_commandsTwainBusy; };
    calls.acquire = [](int flag, const char*) { g_commandsTwainFlags.push_back(flag); };
    calls.selectSource = [] { g_commandsTwainFlags.push_back(-1); };
    SetTwainCallsForTests(&calls);
    struct Case {
        int installed, busy, enabled;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{1, 0, 1}}) {
        g_commandsTwainInstalled = c.installed;
        g_commandsTwainBusy = c.busy;
        EXPECT_EQ(Update(kCommandTwainAcquire).enabled, c.enabled);
        EXPECT_EQ(Update(kCommandAcquire).enabled, c.enabled);
    }
    g_commandsTwainFlags.clear();
    Command(kCommandTwainAcquire);
    Command(kCommandAcquire);
    // Select Source runs the source selection; Acquire acquires.
    EXPECT_EQ(g_commandsTwainFlags, (std::vector<int>{-1, 0}));
}

TEST_F(ApplicationCommandsTest, AboutRunsTheProductTemplateAndAnUpdateThatChangesNothing)
{
    script_.Add([this](HWND about) {
        char title[64] = "";
        GetWindowText(about, title, sizeof title);
        EXPECT_STREQ(title, "About Velluna");
        script_.Press(about, IDOK);
    });
    Command(ID_APP_ABOUT);
    const CommandsUiRecorder ui = Update(kCmdViewNothing);
    EXPECT_EQ(ui.enabled, -1);
    EXPECT_EQ(ui.checked, -1);
}

TEST_F(ApplicationCommandsTest, ThePlugInFolderIsChosenForTheNextStart)
{
    const std::string folder = temp_.Path("plugins/");
    std::filesystem::create_directories(folder);
    const std::string workingBefore = app_->GetWorkingFolder();
    // The chooser is the plug-in folder's: its title, and the module files
    // listed by the type row it shows first.
    script_.Add([this, folder](HWND chooser) {
        char text[128] = "";
        GetWindowText(chooser, text, sizeof text);
        EXPECT_STREQ(text, "Choose the plug-in folder");
        HWND types = GetDlgItem(chooser, cmb1);
        ASSERT_NE(types, nullptr);
        EXPECT_EQ(SendMessage(types, CB_GETCOUNT, 0, 0), 2);
        const LRESULT row = SendMessage(types, CB_GETCURSEL, 0, 0);
        GetWindowText(types, text, sizeof text);
        EXPECT_EQ(row, 1);
        EXPECT_STREQ(text, "Plug-in modules (*.8b?)");
        ChooseFolderTurn(folder)(chooser);
    });
    Command(kCommandPlugInFolder);
    EXPECT_EQ(app_->Profile().GetProfileString("Plugins", "PlugInPath", "?"), folder);
    // Choosing where the plug-ins live leaves the working folder alone.
    EXPECT_EQ(app_->GetWorkingFolder(), workingBefore);
    // The box says it takes effect at the next start.
    ASSERT_EQ(script_.Boxes().size(), 1u);
}

TEST_F(ApplicationCommandsTest, OnlyAChosenPlugInFolderIsWrittenAndAnnounced)
{
    // The program runs with the plug-in folder of its settings; the chooser
    // starts there. The framework's profile calls name the application as
    // the program does.
    app_->SetRegistryKey("Lumivane");
    const std::string current = temp_.Path("current/");
    const std::string other = temp_.Path("other/");
    std::filesystem::create_directories(current);
    std::filesystem::create_directories(other);
    const std::string nextStart = "The new settings take effect the next time Velluna starts.";

    struct Case {
        const char* what;
        bool cancel;
        std::string folder; // gone to before OK; empty: OK at the start folder
        std::string stored; // the setting afterwards
        size_t boxes;
    };
    const Case cases[] = {
        {"cancelled", true, "", current, 0},
        {"the same folder again", false, "", current, 1},
        {"another folder", false, other, other, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app_->Profile().WriteProfileString("Plugins", "PlugInPath", current.c_str());
        app_->ReadFolderSettings();
        ASSERT_EQ(app_->GetPluginFolder(), current);
        // A marker under the same key shows whether the command wrote it.
        app_->Profile().WriteProfileString("Plugins", "PlugInPath", "marker");
        script_.ClearBoxes();
        script_.Add([this, c](HWND chooser) {
            if (c.cancel)
                script_.Press(chooser, IDCANCEL);
            else if (c.folder.empty())
                script_.Press(chooser, IDOK);
            else
                ChooseFolderTurn(c.folder)(chooser);
        });
        Command(kCommandPlugInFolder);
        EXPECT_TRUE(script_.Done());
        EXPECT_EQ(app_->Profile().GetProfileString("Plugins", "PlugInPath", "?"), c.cancel ? "marker" : c.stored);
        ASSERT_EQ(script_.Boxes().size(), c.boxes);
        if (c.boxes != 0) {
            EXPECT_EQ(script_.Boxes()[0], nextStart);
        }
        // The running program keeps its folder until the next start.
        EXPECT_EQ(app_->GetPluginFolder(), current);
    }
}

TEST_F(ApplicationCommandsTest, PrintSetupIsOnWithThePrintLayersDefaultPrinter)
{
    // The file printer is the default when CUPS names none, whatever WIN.INI
    // holds.
    for (const char* device : {"", "Office,cups,lp"}) {
        WriteProfileString("windows", "device", device);
        EXPECT_EQ(Update(ID_FILE_PRINT_SETUP).enabled, 1) << device;
    }
    WriteProfileString("windows", "device", "");
}

TEST_F(ApplicationCommandsTest, AMessageTwainTakesIsNotDispatched)
{
    TwainCalls calls;
    calls.processMessage = [](const MSG* msg) { return msg->message == WM_USER + 7 ? 1 : 0; };
    SetTwainCallsForTests(&calls);
    PostMessage(main_->m_hWnd, WM_USER + 7, 0, 0);
    PostMessage(main_->m_hWnd, WM_USER + 8, 0, 0);
    PumpThroughApp();
    ASSERT_EQ(dispatched_.size(), 1u);
    EXPECT_EQ(dispatched_[0].message, static_cast<UINT>(WM_USER + 8));
}

} // namespace
