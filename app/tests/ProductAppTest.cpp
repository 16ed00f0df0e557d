// The whole start-up of the product's application object in-process, on
// the hand-driven clock: resource library, engine, main frame, command
// registry; File Exit ends the loop and shut-down takes the engine down.
// Start-up failures show their message box.
#include "app/ProductApp.h"
#include "app/tests/ProgramFolderApp.h"

#include "app/EngineStart.h"
#include "platform/win/Printing.h"
#include "app/NewImageDialog.h"
#include "app/SplashWindow.h"
#include "app/VellunaFrame.h"
#include "imagedoc/ImageDocumentData.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageRegistry.h"
#include "model/MediaFile.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Display.h"
#include "platform/win/Files.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Profile.h"
#include "platform/win/Sound.h"
#include "platform/win/TestDriver.h"
#include "prefs/PreferencesBlock.h"
#include "resources/CommandIds.h"
#include "services/EngineServices.h"
#include "services/HelpContext.h"
#include "slideshow/SlideShowContent.h"

#include <array>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::platform::test::UiDriver;

// The application as the program makes it, with its program folder where
// the build put the resource library (or where a test wants it).
class TestProductApp : public vl::test::ProgramFolderApp {
public:
    using ProgramFolderApp::ProgramFolderApp;
};

// One whose main frame cannot be made: start-up stops after the engine and
// the resource library came up.
class NoFrameProductApp : public TestProductApp {
public:
    using TestProductApp::TestProductApp;
    CFrameWnd* CreateMainFrame() override { return nullptr; }
};

// Counts the actions run once the splash has gone.
class SplashCountingApp : public TestProductApp {
public:
    using TestProductApp::TestProductApp;
    void RunPostSplashActions() override
    {
        ++afterSplash;
        mainWindowShownAtActions = m_pMainWnd != nullptr && IsWindowVisible(m_pMainWnd->GetSafeHwnd());
        TestProductApp::RunPostSplashActions();
    }
    int afterSplash = 0;
    bool mainWindowShownAtActions = false;
};

class ProductAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::platform::ClearSilentSoundRequests();
        vl::test::UsePrivateRuntimeFolder(home_.Folder(), runtimeEnv_);
        ui_.SetResponder([this](HWND modal) {
            char text[512] = "";
            GetDlgItemText(modal, kMessageBoxTextId, text, sizeof text);
            boxes_.push_back(text);
            HWND ok = ui_.FindByText("OK", modal);
            if (ok == nullptr)
                return false;
            ui_.Click(ok, 5, 5);
            return true;
        });
    }
    void TearDown() override
    {
        vl::platform::ClearSilentSoundRequests();
        SetEngineStarted(0);
        SetResourceInstance(nullptr);
        SetEngineOwnerWindow(nullptr);
        InitEngineServices(nullptr, "", "");
    }

    static bool Start(CProductApp& app, std::vector<const char*> arguments)
    {
        arguments.insert(arguments.begin(), "velluna");
        app.SetCommandLine(static_cast<int>(arguments.size()), arguments.data());
        return app.InitInstance() != FALSE;
    }

    // Waits the splash out as a user would, so that it covers nothing a
    // later click aims at (where a dialog opens depends on the main
    // window's place, which an earlier run may have stored).
    void WaitOutSplash(CProductApp& app)
    {
        ui_.AdvanceClock(5000);
        PostMessage(nullptr, WM_NULL, 0, 0);
        ui_.PumpUntilIdle();
        app.OnIdle(0);
        ASSERT_FALSE(app.IsSplashUp());
    }

    vl::test::SettingsHome home_;
    UiDriver ui_;
    vl::test::ScopedEnv runtimeEnv_;
    std::vector<std::string> boxes_;
};

TEST_F(ProductAppTest, StartsShowsTheMainWindowAndEndsOnFileExit)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    const std::string spill = home_.Folder() + "cache/velluna.spl";
    const bool cupsLoadedBefore = vl::platform::CupsLibraryLoaded();
    {
        TestProductApp app(vl::test::BinFolder());
        ASSERT_TRUE(Start(app, {}));
        EXPECT_TRUE(boxes_.empty());
        ASSERT_NE(app.m_pMainWnd, nullptr);
        HWND mainWindow = app.m_pMainWnd->GetSafeHwnd();
        EXPECT_TRUE(IsWindowVisible(mainWindow));
        char title[64] = "";
        GetWindowText(mainWindow, title, sizeof title);
        EXPECT_STREQ(title, "Velluna");
        EXPECT_EQ(GetEngineOwnerWindow(), mainWindow);
        // The product's frame, with its side panel.
        auto* frame = DynamicDowncast<CVellunaFrame>(static_cast<CWnd*>(app.m_pMainWnd));
        ASSERT_NE(frame, nullptr);
        EXPECT_NE(app.GetControlPanel(), nullptr);
        EXPECT_EQ(GetMainFrame(), frame);
        EXPECT_EQ(vl::platform::GetMainWindow(), mainWindow);
        EXPECT_EQ(GetEngineStarted(), 1);
        EXPECT_TRUE(fs::exists(spill));
        EXPECT_STREQ(GetApplicationName(), "Velluna");
        EXPECT_EQ(app.ProgramFolder(), vl::test::BinFolder());
        EXPECT_EQ(app.DownloadOption(), 100);
        EXPECT_EQ(GetForegroundColor()[0], 255);
        EXPECT_EQ(GetForegroundColor()[1], 0);
        // with the grey that grey pictures paint with: (77 x 255) / 256
        EXPECT_EQ(GetForegroundIndex(), 76);
        // The product's command objects are registered.
        int flag = 0;
        EXPECT_NE(app.FindCommandObject(33191, &flag), nullptr);
        EXPECT_EQ(flag, 1);
        // A plain start opens no document.
        EXPECT_EQ(app.GetOpenDocumentCount(), 0);

        vl::platform::ClearSilentSoundRequests();
        PostMessage(mainWindow, WM_COMMAND, ID_APP_EXIT, 0);
        EXPECT_EQ(app.Run(), 0);
        // The shut-down sound, played to its end.
        ASSERT_EQ(vl::platform::SilentSoundRequests().size(), 1u);
        EXPECT_EQ(vl::platform::SilentSoundRequests()[0].path, vl::test::BinFolder() + "Sounds/Goodbye.wav");
        EXPECT_FALSE(vl::platform::SilentSoundRequests()[0].asynchronous);
        EXPECT_EQ(vl::platform::SilentSoundRequests()[0].lengthMs, 200u);
        EXPECT_FALSE(IsWindow(mainWindow));
        EXPECT_FALSE(fs::exists(spill));
        EXPECT_FALSE(app.HoldsSingleInstance());
        // Start-up and the command states asked nothing of the printing
        // system: libcups is loaded only when a printer is wanted (an
        // earlier test in the same process may have wanted one).
        if (!cupsLoadedBefore) {
            EXPECT_FALSE(vl::platform::CupsLibraryLoaded());
        }
    }
    // The settings were written under the company key at exit.
    EXPECT_NE(vl::test::SettingsHome::ReadFile(home_.Folder() + "registry.ini").find("Download Option"),
              std::string::npos);
}

TEST_F(ProductAppTest, WithoutResourceLibraryStartUpStops)
{
    TestProductApp app(home_.Folder());
    EXPECT_FALSE(Start(app, {}));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], kNoResourceLibraryText);
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(app.StartupExitCode(), 1);
    app.ExitInstance();
    EXPECT_EQ(GetEngineStarted(), 0);
}

TEST_F(ProductAppTest, EmbeddingAndAutomationAreRefused)
{
    for (const char* flag : {"-Embedding", "/automation"}) {
        SCOPED_TRACE(flag);
        boxes_.clear();
        TestProductApp app(vl::test::BinFolder());
        EXPECT_FALSE(Start(app, {flag}));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], kNoOleServerText);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_EQ(app.StartupExitCode(), 1);
        app.ExitInstance();
    }
}

TEST_F(ProductAppTest, TheStoredDownloadOptionSurvivesAFailedStart)
{
    {
        TestProductApp app(vl::test::BinFolder());
        ASSERT_TRUE(Start(app, {}));
        app.SetDownloadOption(102);
        EXPECT_EQ(app.ExitInstance(), 0);
    }
    struct Case {
        const char* what;
        bool withLibrary;
    };
    // The settings are open in both; only the second got the library.
    for (const Case& c : {Case{"no resource library", false}, Case{"no main frame", true}}) {
        SCOPED_TRACE(c.what);
        vl::test::SettingsHome::Reload();
        vl::platform::ClearSilentSoundRequests();
        SetForegroundColor(std::array<BYTE, 4>{0, 0, 255, 0}.data());
        NoFrameProductApp app(c.withLibrary ? vl::test::BinFolder() : home_.Folder());
        EXPECT_FALSE(Start(app, {}));
        EXPECT_FALSE(app.Started());
        // Nothing of the product's own start-up was done (with the
        // library, the preferences it read set the colours).
        if (!c.withLibrary) {
            EXPECT_EQ(GetForegroundColor()[2], 255);
        }
        EXPECT_EQ(app.DownloadOption(), kDefaultDownloadOption);
        app.ExitInstance();
        // The shut-down sound plays whenever the library names it, and
        // holds the exit until it has played.
        const auto& sounds = vl::platform::SilentSoundRequests();
        if (c.withLibrary) {
            // The splash's, while start-up went on, then the shut-down's.
            ASSERT_EQ(sounds.size(), 2u);
            EXPECT_EQ(sounds[0].path, vl::test::BinFolder() + "Sounds/Welcome.wav");
            EXPECT_TRUE(sounds[0].asynchronous);
            EXPECT_EQ(sounds[1].path, vl::test::BinFolder() + "Sounds/Goodbye.wav");
            EXPECT_FALSE(sounds[1].asynchronous);
        } else {
            EXPECT_TRUE(sounds.empty());
        }
        SetEngineStarted(0);
        SetResourceInstance(nullptr);
    }
    vl::test::SettingsHome::Reload();
    {
        TestProductApp app(vl::test::BinFolder());
        ASSERT_TRUE(Start(app, {}));
        EXPECT_TRUE(app.Started());
        EXPECT_EQ(app.DownloadOption(), 102);
        EXPECT_EQ(app.ActiveViewKind(), 0);
        app.ExitInstance();
    }
}

TEST_F(ProductAppTest, SlideTemporaryFilesACrashLeftGoAtTheNextStart)
{
    // What a run killed with a slide show open leaves: its temporary
    // slide-show files, named in the profile. Beside them, entries that
    // name what is no such file of ours.
    const std::string cache = home_.Folder() + "cache/";
    fs::create_directories(cache);
    const std::string left1 = cache + "SHWa1b2c3", left2 = cache + "SHWz9y8x7";
    const std::string other = home_.Folder() + "keep.txt", link = cache + "SHWlink00";
    for (const std::string& path : {left1, left2, other})
        vl::test::SettingsHome::WriteFile(path, std::string(4096, 'x'));
    fs::create_symlink(other, link);
    vl::platform::AppProfile profile;
    profile.SetRegistryKey(kCompanyKey);
    profile.SetApplicationName("Velluna");
    const std::vector<std::string> recorded = {left1, cache + "SHWgone00", left2, other, link};
    for (size_t i = 0; i < recorded.size(); ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "Temp%05zu", i + 1);
        ASSERT_TRUE(profile.WriteProfileString(kSlideTempSection, key, recorded[i].c_str()));
    }
    ASSERT_TRUE(profile.WriteProfileInt(kSlideTempSection, "TempMax", 5));

    TestProductApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {}));
    EXPECT_FALSE(fs::exists(left1));
    EXPECT_FALSE(fs::exists(left2));
    EXPECT_TRUE(fs::exists(other)) << "not a slide-show temporary file";
    EXPECT_TRUE(fs::is_symlink(link)) << "a link is not the program's file";
    for (const char* key : {"Temp00001", "Temp00002", "Temp00004", "Temp00005"})
        EXPECT_EQ(app.GetProfileString(kSlideTempSection, key, "none"), CString("none")) << key;
    EXPECT_EQ(app.GetProfileInt(kSlideTempSection, "TempMax", 0), 0u);

    // A show of this run records its own file from the first number on, and
    // the file lives until the run ends.
    HWND mainWindow = app.m_pMainWnd->GetSafeHwnd();
    SendMessage(mainWindow, WM_COMMAND, kCommandNewSlideShow, 0);
    const std::string own = static_cast<LPCSTR>(app.GetProfileString(kSlideTempSection, "Temp00001", ""));
    ASSERT_EQ(own.rfind(cache + "SHW", 0), 0u) << own;
    EXPECT_TRUE(fs::is_regular_file(own));
    EXPECT_EQ(app.GetProfileInt(kSlideTempSection, "TempMax", 0), 1u);
    PostMessage(mainWindow, WM_COMMAND, ID_APP_EXIT, 0);
    EXPECT_EQ(app.Run(), 0);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(ProductAppTest, SavedPlacementIsKeptOnTheScreen)
{
    const int oldWidth = GetSystemMetrics(SM_CXSCREEN);
    const int oldHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_TRUE(vl::platform::ResizeScreen(1024, 768));
    struct Case {
        RECT saved;
        RECT kept;
    };
    const Case cases[] = {
        {{0, 0, 2000, 1500}, {0, 0, 1024, 768}},
        {{500, 300, 1200, 900}, {324, 168, 1024, 768}},
        {{-50, 10, 300, 200}, {-50, 10, 300, 200}},
        {{100, 100, 600, 500}, {100, 100, 600, 500}},
        // Edges further apart than an int holds (a damaged setting).
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 1024, 768}},
        {{-2000000000, 10, 2000000000, 300}, {0, 10, 1024, 300}},
    };
    TestProductApp app(vl::test::BinFolder());
    for (const Case& c : cases) {
        WINDOWPLACEMENT placement{};
        placement.rcNormalPosition = c.saved;
        placement.ptMinPosition = {-1, -1};
        app.ClampWindowPlacement(&placement);
        const RECT& r = placement.rcNormalPosition;
        EXPECT_EQ(r.left, c.kept.left) << c.saved.left << "," << c.saved.top;
        EXPECT_EQ(r.top, c.kept.top) << c.saved.left << "," << c.saved.top;
        EXPECT_EQ(r.right, c.kept.right) << c.saved.left << "," << c.saved.top;
        EXPECT_EQ(r.bottom, c.kept.bottom) << c.saved.left << "," << c.saved.top;
        EXPECT_EQ(placement.ptMinPosition.x, -1);
    }
    app.ClampWindowPlacement(nullptr);
    ASSERT_TRUE(vl::platform::ResizeScreen(oldWidth, oldHeight));
}

TEST_F(ProductAppTest, ADamagedSavedPlaceStillShowsTheMainWindowOnTheScreen)
{
    const int oldWidth = GetSystemMetrics(SM_CXSCREEN);
    const int oldHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_TRUE(vl::platform::ResizeScreen(1024, 768));
    TestProductApp app(vl::test::BinFolder());
    app.Profile().SetRegistryKey(kCompanyKey);
    app.Profile().SetApplicationName("Velluna");
    HWND window = vl::test::MakeOwnerWindow("Main", 20, 20, 300, 200);
    // Places no run of the program saved: edges further apart than an int
    // holds, or a window wholly beside or above the screen. Each would
    // leave the program running with no window a user can reach, at every
    // later start too, since the place is saved again at exit.
    for (const char* saved : {"0 1 -1 -1 -1 -1 -2147483648 -2147483648 2147483647 2147483647",
                              "0 1 -1 -1 -1 -1 -2000000000 0 2000000000 500",
                              "0 1 -1 -1 -1 -1 -2000000000 -2000000000 2000000000 2000000000",
                              "0 1 -1 -1 -1 -1 -5000 -5000 -4000 -4000",
                              "0 1 -1 -1 -1 -1 -2147483648 100 -2147483000 400",
                              "0 1 -1 -1 -1 -1 100 -2147483648 500 -2147483000"}) {
        SCOPED_TRACE(saved);
        ShowWindow(window, SW_HIDE);
        app.Profile().WriteProfileString("Settings", "WindowPos", saved);
        app.ShowMainWindowPlacement(window, SW_SHOWMAXIMIZED);
        EXPECT_TRUE(IsWindowVisible(window));
        RECT r {};
        GetWindowRect(window, &r);
        // Its caption, where it is moved and its menus open, is on the screen.
        EXPECT_LT(r.left, r.right);
        EXPECT_LT(r.top, r.bottom);
        EXPECT_GT(r.right, 0);
        EXPECT_LT(r.left, 1024);
        EXPECT_GE(r.top, 0);
        EXPECT_LT(r.top, 768 - GetSystemMetrics(SM_CYCAPTION));
        WINDOWPLACEMENT placement {};
        placement.length = sizeof placement;
        ASSERT_TRUE(GetWindowPlacement(window, &placement));
        EXPECT_EQ(placement.rcNormalPosition.left, r.left);
        EXPECT_EQ(placement.rcNormalPosition.top, r.top);
    }
    DestroyWindow(window);
    ASSERT_TRUE(vl::platform::ResizeScreen(oldWidth, oldHeight));
}

TEST_F(ProductAppTest, MoviesAndSoundsGoToTheDesktopPlayerAsOneAbsoluteArgument)
{
    // A stand-in desktop opener that records each argument on its own line.
    const std::string bin = home_.Folder() + "bin";
    fs::create_directory(bin);
    const std::string log = home_.Folder() + "opened";
    vl::test::SettingsHome::WriteFile(bin + "/xdg-open",
                                      "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\" >> '" + log + "'; done\n");
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    vl::test::ScopedEnv path;
    path.Set("PATH", (bin + ":" + (oldPath != nullptr ? oldPath : "")).c_str());
    const std::string work = home_.Folder() + "media";
    fs::create_directory(work);
    char oldFolder[MAX_PATH + 1] = "";
    GetCurrentDirectory(sizeof oldFolder, oldFolder);
    ASSERT_TRUE(SetCurrentDirectory(work.c_str()));

    TestProductApp app(vl::test::BinFolder());
    EXPECT_EQ(app.OpenFileByKind("-clip $(touch hit).avi", kEntryKindMovie), nullptr);
    EXPECT_EQ(app.OpenFileByKind((work + "/tone;ls.wav").c_str(), kEntryKindSound), nullptr);
    EXPECT_EQ(app.GetOpenDocumentCount(), 0);
    SetCurrentDirectory(oldFolder);

    // The opener runs on its own; wait (bounded) for both lines.
    const std::string expected = "[" + work + "/-clip $(touch hit).avi]\n[" + work + "/tone;ls.wav]\n";
    std::string seen;
    for (int i = 0; i < 500; ++i) {
        seen = fs::exists(log) ? vl::test::SettingsHome::ReadFile(log) : std::string();
        if (seen.size() >= expected.size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Order between the two launches is not fixed.
    EXPECT_EQ(seen.size(), expected.size()) << seen;
    EXPECT_NE(seen.find("[" + work + "/-clip $(touch hit).avi]\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("[" + work + "/tone;ls.wav]\n"), std::string::npos) << seen;
    EXPECT_FALSE(fs::exists(work + "/hit"));
}

TEST_F(ProductAppTest, FileNewMakesAnImageThroughTheNewImageDialog)
{
    ResetNewImageValues();
    TestProductApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {}));
    WaitOutSplash(app);
    const int16_t before = CountImageDescriptors();

    // Cancelled: the record goes back, kind image all the same.
    int dialogs = 0;
    ui_.SetResponder([this, &dialogs](HWND modal) {
        if (GetDlgItem(modal, kNewImageUnitsItem) != nullptr)
            ++dialogs;
        HWND cancel = ui_.FindByText("Cancel", modal);
        if (cancel == nullptr)
            return false;
        ui_.Click(cancel, 5, 5);
        return true;
    });
    int16_t kind = 0;
    EXPECT_EQ(app.PrepareNewDocument(&kind), 0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(kind, kEntryKindImage);
    EXPECT_EQ(CountImageDescriptors(), before);
    EXPECT_EQ(GetPendingNewImage(), nullptr);

    // Confirmed in pixels: the filled record waits as the pending new image.
    ui_.SetResponder([this](HWND modal) {
        if (HWND units = GetDlgItem(modal, kNewImageUnitsItem)) {
            SendMessage(units, CB_SETCURSEL, 0, 0);
            SendMessage(modal, WM_COMMAND, MAKEWPARAM(kNewImageUnitsItem, CBN_SELCHANGE), reinterpret_cast<LPARAM>(units));
        } else {
            char text[512] = "";
            GetDlgItemText(modal, kMessageBoxTextId, text, sizeof text);
            boxes_.push_back(text);
        }
        HWND ok = ui_.FindByText("OK", modal);
        if (ok == nullptr)
            return false;
        ui_.Click(ok, 5, 5);
        return true;
    });
    kind = 0;
    EXPECT_EQ(app.PrepareNewDocument(&kind), 1);
    EXPECT_TRUE(boxes_.empty()) << boxes_.front();
    EXPECT_EQ(kind, kEntryKindImage);
    ImageDescriptorRecord* image = GetPendingNewImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);
    EXPECT_GT(image->planes[0].tmmImage, 0);
    EXPECT_EQ(CountImageDescriptors(), before + 1);
    SetPendingNewImage(nullptr);
    FreeImage(image);
    EXPECT_EQ(CountImageDescriptors(), before);
    app.ExitInstance();
}

TEST_F(ProductAppTest, TheSplashStaysFiveSecondsUnlessForcedOrClicked)
{
    SplashCountingApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {}));
    ASSERT_TRUE(app.IsSplashUp());
    SplashWindow* splash = app.GetSplashWindow();
    ASSERT_NE(splash, nullptr);
    HWND window = splash->m_hWnd;
    ASSERT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_NE(GetWindowLong(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_EQ(GetWindowLong(window, GWL_STYLE) & (WS_DLGFRAME | WS_SYSMENU | DS_MODALFRAME), 0);
    // The client is the deep-colour picture's size.
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 240);
    EXPECT_EQ(client.bottom, 150);
    // The start-up sound plays without holding start-up.
    ASSERT_FALSE(vl::platform::SilentSoundRequests().empty());
    EXPECT_EQ(vl::platform::SilentSoundRequests()[0].path, vl::test::BinFolder() + "Sounds/Welcome.wav");
    EXPECT_TRUE(vl::platform::SilentSoundRequests()[0].asynchronous);

    // Every call while it is up clears window switches 0, 1 and 5.
    GetPreferences()->windowSwitches = 0xFF;
    app.OnIdle(0);
    EXPECT_EQ(GetPreferences()->windowSwitches, 0xFFu & ~0x23u);
    EXPECT_TRUE(app.IsSplashUp());
    ui_.AdvanceClock(4000);
    app.OnIdle(0);
    EXPECT_TRUE(app.IsSplashUp());
    EXPECT_EQ(app.afterSplash, 0);
    // Its wake-up at five seconds brings idle processing back, which
    // takes it down.
    ui_.AdvanceClock(1000);
    PostMessage(nullptr, WM_NULL, 0, 0);
    ui_.PumpUntilIdle();
    app.OnIdle(0);
    EXPECT_FALSE(app.IsSplashUp());
    EXPECT_EQ(app.GetSplashWindow(), nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(app.afterSplash, 1);
    app.OnIdle(0);
    EXPECT_EQ(app.afterSplash, 1);

    // Forced: at once.
    app.ShowSplash();
    ASSERT_TRUE(app.IsSplashUp());
    app.RemoveSplash(1);
    EXPECT_FALSE(app.IsSplashUp());
    EXPECT_EQ(app.afterSplash, 2);

    // Clicked: the window goes at once; the object waits for the removal.
    app.ShowSplash();
    window = app.GetSplashWindow()->m_hWnd;
    ui_.Click(window, 10, 10);
    ui_.PumpUntilIdle();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(app.IsSplashUp());
    app.RemoveSplash(1);
    EXPECT_EQ(app.GetSplashWindow(), nullptr);
    app.ExitInstance();
}

// A file named on the command line takes the splash down at once, before
// start-up has shown the main window; the actions chosen for after the
// splash (an Open dialog, a folder to browse) wait for the main window
// instead of coming up on an empty screen.
TEST_F(ProductAppTest, ActionsAfterTheSplashWaitForTheMainWindow)
{
    const std::string missing = home_.Folder() + "gone.tif";
    SplashCountingApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {missing.c_str()}));
    EXPECT_FALSE(app.IsSplashUp());
    EXPECT_EQ(boxes_.size(), 1u); // the file that cannot be opened
    EXPECT_EQ(app.afterSplash, 1);
    EXPECT_TRUE(app.mainWindowShownAtActions);
    app.OnIdle(0);
    EXPECT_EQ(app.afterSplash, 1);
    app.ExitInstance();
}

TEST_F(ProductAppTest, NoSplashWhenStartedHidden)
{
    TestProductApp app(vl::test::BinFolder());
    app.m_nCmdShow = SW_HIDE;
    ASSERT_TRUE(Start(app, {}));
    EXPECT_FALSE(app.IsSplashUp());
    EXPECT_EQ(app.GetSplashWindow(), nullptr);
    app.ExitInstance();
}

TEST_F(ProductAppTest, TheSplashPictureFollowsTheScreenDepth)
{
    const int oldWidth = GetSystemMetrics(SM_CXSCREEN);
    const int oldHeight = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int bits;
        POINT probe;
        COLORREF expected;
    };
    // 113's sky at (30, 25); 852 is 200 x 120, centred at (20, 15), its
    // flat blue sky there.
    const Case cases[] = {
        {32, {30, 25}, RGB(20 + 40 * 25 / 149, 40 + 80 * 25 / 149, 140 + 100 * 25 / 149)},
        {8, {30, 25}, RGB(0, 0, 255)},
    };
    TestProductApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {}));
    app.RemoveSplash(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        ASSERT_TRUE(vl::platform::ResizeScreen(1024, 768, c.bits));
        SplashWindow splash;
        ASSERT_TRUE(splash.Create(nullptr) != FALSE);
        splash.ShowWindow(SW_SHOW);
        ui_.PumpUntilIdle();
        RECT client{};
        GetClientRect(splash.m_hWnd, &client);
        EXPECT_EQ(client.right, 240);
        EXPECT_EQ(client.bottom, 150);
        InvalidateRect(splash.m_hWnd, nullptr, TRUE);
        UpdateWindow(splash.m_hWnd);
        HDC dc = GetDC(splash.m_hWnd);
        const COLORREF seen = GetPixel(dc, c.probe.x, c.probe.y);
        // The picture alone: no line of text across its bottom.
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(splash.m_hWnd, kSplashTextItem)));
        if (c.bits == 32) {
            EXPECT_NE(GetPixel(dc, 100, 138), GetSysColor(COLOR_BTNFACE));
        }
        ReleaseDC(splash.m_hWnd, dc);
        EXPECT_NEAR(GetRValue(seen), GetRValue(c.expected), 2);
        EXPECT_NEAR(GetGValue(seen), GetGValue(c.expected), 2);
        EXPECT_NEAR(GetBValue(seen), GetBValue(c.expected), 2);
        splash.Close();
    }
    ASSERT_TRUE(vl::platform::ResizeScreen(oldWidth, oldHeight, 32));
    app.ExitInstance();
}

TEST_F(ProductAppTest, TheAboutBoxGrowsByThePicture)
{
    TestProductApp app(vl::test::BinFolder());
    ASSERT_TRUE(Start(app, {}));
    app.RemoveSplash(1);
    RECT okBefore{}, okAfter{}, frame{}, client{};
    int runs = 0;
    ui_.SetResponder([&](HWND modal) {
        ++runs;
        HWND ok = GetDlgItem(modal, IDOK);
        HWND picture = GetDlgItem(modal, kSplashPictureItem);
        if (ok == nullptr || picture == nullptr)
            return false;
        GetWindowRect(ok, &okAfter);
        MapWindowPoints(nullptr, modal, reinterpret_cast<POINT*>(&okAfter), 2);
        GetWindowRect(picture, &frame);
        MapWindowPoints(nullptr, modal, reinterpret_cast<POINT*>(&frame), 2);
        GetClientRect(modal, &client);
        EXPECT_TRUE(IsWindowVisible(ok));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(modal, kSplashExtraItem)));
        ui_.Click(ok, 5, 5);
        return true;
    });
    // The OK button's place in the template, for comparison.
    {
        CDialog plain(kSplashTemplate);
        ASSERT_TRUE(plain.Create(kSplashTemplate, nullptr) != FALSE);
        GetWindowRect(GetDlgItem(plain.m_hWnd, IDOK), &okBefore);
        MapWindowPoints(nullptr, plain.m_hWnd, reinterpret_cast<POINT*>(&okBefore), 2);
        RECT frameBefore{};
        GetWindowRect(GetDlgItem(plain.m_hWnd, kSplashPictureItem), &frameBefore);
        const int drop = 150 - (frameBefore.bottom - frameBefore.top);
        app.ShowAboutBox();
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(frame.right - frame.left, 240);
        EXPECT_EQ(frame.bottom - frame.top, 150);
        EXPECT_EQ(okAfter.top, okBefore.top + drop);
        EXPECT_EQ(okAfter.left, okBefore.left);
        // The picture and the button stand in the middle of the box.
        EXPECT_NEAR(frame.left - client.left, client.right - frame.right, 1);
        EXPECT_NEAR(okAfter.left - client.left, client.right - okAfter.right, 1);
        plain.DestroyWindow();
    }
    app.ExitInstance();
}

TEST_F(ProductAppTest, HelpGoesToTheFinderOrTheContextOnTopOfTheStack)
{
    TestProductApp app(vl::test::BinFolder());
    struct Case {
        const char* what;
        bool modalUp;
        std::vector<uint32_t> stack; // bottom first
        DWORD_PTR data;
        UINT command;
        DWORD expectedData;
        UINT expectedCommand;
    };
    const Case cases[] = {
        {"no modal: finder", false, {500}, 77, HELP_CONTEXT, 77, HELP_FINDER},
        {"no modal, kept context A", false, {500}, 131074, HELP_CONTEXT, 500, HELP_CONTEXT},
        {"no modal, kept context B", false, {500}, 131075, HELP_CONTEXT, 500, HELP_CONTEXT},
        {"no modal, A as another command", false, {500}, 131074, HELP_FINDER, 131074, HELP_FINDER},
        {"modal: the top", true, {400, 500}, 77, HELP_CONTEXT, 500, HELP_CONTEXT},
        {"modal: 322 gives way", true, {400, 322}, 77, HELP_CONTEXT, 400, HELP_CONTEXT},
        {"modal: 322 alone", true, {322}, 77, HELP_CONTEXT, 322, HELP_CONTEXT},
        {"modal: empty stack", true, {}, 77, HELP_CONTEXT, 77, HELP_CONTEXT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t id : c.stack)
            HelpContextScope scope(static_cast<int32_t>(id));
        if (c.modalUp)
            BeginModalUi();
        const int before = LastHelpRequest().count;
        app.WinHelp(c.data, c.command);
        EndModalUi();
        for (size_t i = 0; i < c.stack.size(); ++i)
            PopHelpContext();
        const auto& request = LastHelpRequest();
        EXPECT_EQ(request.count, before + 1);
        EXPECT_EQ(request.data, c.expectedData);
        EXPECT_EQ(request.command, c.expectedCommand);
    }
}

TEST_F(ProductAppTest, CommandsWithoutAnActionAreAlwaysDisabled)
{
    TestProductApp app(vl::test::BinFolder());
    struct AppCommandRecorder : CCmdUI {
        int enabled = -1;
        void Enable(BOOL on) override { enabled = on; }
    };
    for (UINT id : {32867u, 32868u, 33211u, 33306u}) {
        SCOPED_TRACE(id);
        AppCommandRecorder ui;
        ui.m_nID = id;
        EXPECT_TRUE(app.OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        EXPECT_EQ(ui.enabled, 0);
    }
}

// The settings file written whole, counted as it happens by the temporary
// file each write makes beside it ("registry.ini.XXXXXX", renamed over the
// file): events for those have names of their own, so none is folded into
// another.
class SettingsWriteCounter {
public:
    explicit SettingsWriteCounter(const std::string& folder)
        : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (fd_ >= 0)
            inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
    }
    ~SettingsWriteCounter()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool Watching() const { return fd_ >= 0; }
    // Writes of registry.ini since the last call.
    int Take()
    {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return count;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).rfind("registry.ini.", 0) == 0)
                    ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

// A suite of its own, run after the others: a further start of the whole
// program among them leaves the File New test a dialog to answer twice.
class ProductSettingsWritesTest : public ProductAppTest {};

// A fresh settings folder gets dozens of values at start-up (file types,
// defaults): the file is written once for all of them, and once more for
// what shut-down stores. (Started hidden: no splash is left for the tests
// after this one.)
TEST_F(ProductSettingsWritesTest, AFreshSettingsFolderIsWrittenOnceByStartUp)
{
    ASSERT_FALSE(vl::test::BinFolder().empty());
    SettingsWriteCounter writes(home_.Folder());
    ASSERT_TRUE(writes.Watching());
    TestProductApp app(vl::test::BinFolder());
    app.m_nCmdShow = SW_HIDE;
    ASSERT_TRUE(Start(app, {}));
    const int atStart = writes.Take();
    EXPECT_GE(atStart, 1);
    EXPECT_LE(atStart, 2);
    const std::string written = vl::test::SettingsHome::ReadFile(home_.Folder() + "registry.ini");
    EXPECT_NE(written.find("[HKEY_CLASSES_ROOT"), std::string::npos);
    app.ExitInstance();
    EXPECT_LE(writes.Take(), 1);
}

} // namespace
