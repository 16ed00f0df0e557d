// The application object's start-up steps and shut-down: the resource
// library, the saved window placement, locale and version, the single
// instance with its hand-over, the clipboard holder and the release order.
#include "app/ImagingAppBase.h"

#include "app/EngineStart.h"
#include "catalog/ContactSheetLabels.h"
#include "app/ProductCommandObjects.h"
#include "app/tests/ProgramFolderApp.h"
#include "imagedoc/ClipboardContent.h"
#include "imaging/display/ScreenPalettes.h"
#include "model/CommandRegistry.h"
#include "operations/ImageOperation.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Locale.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Resources.h"
#include "platform/win/TestDriver.h"
#include "services/DialogKit.h"
#include "services/EngineServices.h"
#include "services/FilePath.h"
#include "tools/ToolRegistry.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vl::platform::test::UiDriver;

using vl::test::BinFolder;

// Takes CImagingAppBase objects through single steps of their life and checks the state they leave
// in the process. RecordedContent and CountedController report to globals, which outlive the
// application object, so a test can still read what was freed after the object is gone. The
// fixture clears those globals before each test and afterwards resets the engine state that the
// tests share. For the hand-over, several application objects live in one process and meet through
// the same runtime folder: the later one fails in TakeSingleInstance, and the first then picks up
// its message in AnswerLaterCopies.
HWND MakeWindow(const char* title) { return vl::test::MakeOwnerWindow(title, 20, 20, 300, 200); }

// Counts the deletions and releases of clipboard contents.
std::vector<std::string> g_events;
class RecordedContent : public ClipboardContent {
public:
    explicit RecordedContent(std::string name) : name_(std::move(name)) {}
    ~RecordedContent() override { g_events.push_back("delete " + name_); }
    // Only notes the call and frees nothing, so a "delete" event can come only from the holder
    // deleting the object itself.
    void Release() override { g_events.push_back("release " + name_); }

private:
    std::string name_;
};

int g_controllersDeleted = 0;
class CountedController : public EffectController {
public:
    ~CountedController() override { ++g_controllersDeleted; }
};

TEST(WindowPlacementText, NeedsAllTenNumbers)
{
    struct Case {
        const char* text;
        bool valid;
    };
    // The parser is all or nothing: nine numbers fail, and so does a tenth field that is no
    // number.
    const Case cases[] = {
        {"*", false},
        {"", false},
        {"0 1 -1 -1 -4 -4 10 20 610 420", true},
        {"0 1 -1 -1 -4 -4 10 20 610", false},
        {"0 1 -1 -1 -4 -4 10 20 610 x", false},
        {"2 3 0 0 -1 -1 -5 -6 700 500 99", true}, // more than ten: the first ten count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WINDOWPLACEMENT placement {};
        EXPECT_EQ(ParseWindowPlacement(c.text, &placement), c.valid);
    }
    WINDOWPLACEMENT placement {};
    // The order is flags, show command, minimised x and y, maximised x and y, then left, top,
    // right and bottom. The ten values all differ, so two swapped fields would show.
    ASSERT_TRUE(ParseWindowPlacement("2 3 -1 -2 -4 -5 10 20 610 420", &placement));
    EXPECT_EQ(placement.flags, 2u);
    EXPECT_EQ(placement.showCmd, 3u);
    EXPECT_EQ(placement.ptMinPosition.x, -1);
    EXPECT_EQ(placement.ptMinPosition.y, -2);
    EXPECT_EQ(placement.ptMaxPosition.x, -4);
    EXPECT_EQ(placement.ptMaxPosition.y, -5);
    EXPECT_EQ(placement.rcNormalPosition.left, 10);
    EXPECT_EQ(placement.rcNormalPosition.top, 20);
    EXPECT_EQ(placement.rcNormalPosition.right, 610);
    EXPECT_EQ(placement.rcNormalPosition.bottom, 420);
}

TEST(StartUpFacts, VersionHasTheMajorInTheHighByte)
{
    // The platform reports Windows NT 4.0.
    EXPECT_EQ(OperatingSystemVersion(), 0x0400);
}

TEST(StartUpFacts, CountryCodeFromTheLocale)
{
    struct Case {
        LCID id;
        const char* name;
        int32_t country;
    };
    // The expected values are the international dialling codes, such as 49 for Germany.
    const Case cases[] = {{0x0409, "en-US", 1}, {0x0407, "de-DE", 49}, {0x0411, "ja-JP", 81}};
    for (const Case& c : cases) {
        vl::platform::SetLocaleOverride(c.id, vl::platform::LocaleItemsFor(c.name));
        EXPECT_EQ(ReadCountryCode(), c.country) << c.name;
    }
    // The override holds for the whole process. The loop uses EXPECT and not ASSERT, so a wrong
    // code does not skip this line and leave a foreign locale to later tests.
    vl::platform::ClearLocaleOverride();
}

class ImagingAppBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_events.clear();
        g_controllersDeleted = 0;
        // Both copies live in this process: a later one cannot wait for the
        // first's answer, which comes when the test reads.
        vl::platform::SetHandOverAnswerWait(0);
    }
    void TearDown() override
    {
        // Puts a wait back in place of the zero from SetUp, since the setting is not tied to one
        // test.
        vl::platform::SetHandOverAnswerWait(5000);
        SetEngineStarted(0);
        SetResourceInstance(nullptr);
        SetEngineOwnerWindow(nullptr);
        InitEngineServices(nullptr, "", "");
    }

    vl::test::SettingsHome home_;
    UiDriver ui_;
};

TEST_F(ImagingAppBaseTest, ConstructionMakesTheServicesAndStartsClean)
{
    // This address is no object. The constructor has to overwrite the pointer without following or
    // deleting it, or the test would crash.
    CurrentEffectController = reinterpret_cast<EffectController*>(0x10);
    CImagingAppBase app;
    EXPECT_EQ(GetAppServices(), &app);
    EXPECT_EQ(CurrentEffectController, nullptr);
    EXPECT_EQ(EffectPreviewImage, nullptr);
    EXPECT_EQ(app.CountryCode(), 1);
    EXPECT_EQ(app.SplashUp(), 0);
    EXPECT_EQ(app.GetClipboardContent(), nullptr);
    EXPECT_NE(app.GetCollectionQuery(), nullptr);
    // Two calls give the same pointer, so callers share one query object and do not get a fresh
    // one each time.
    EXPECT_EQ(app.GetCollectionQuery(), app.GetCollectionQuery());
}

TEST_F(ImagingAppBaseTest, ResourceLibraryComesFromTheProgramFolder)
{
    ASSERT_FALSE(BinFolder().empty());
    CImagingAppBase app;
    EXPECT_FALSE(app.LoadResourceLibrary("/nonexistent/"));
    EXPECT_EQ(app.ResourceLibrary(), nullptr);
    // 300 characters are more than MAX_PATH (260), so the over-long folder must be refused and not
    // cut short or written past a buffer.
    EXPECT_FALSE(app.LoadResourceLibrary(std::string(300, 'a') + "/"));

    // An ASSERT, because the title, the engine texts and the application name below are all read
    // from this library.
    ASSERT_TRUE(app.LoadResourceLibrary(BinFolder()));
    EXPECT_NE(app.ResourceLibrary(), nullptr);
    EXPECT_EQ(GetResourceInstance(), app.ResourceLibrary());
    char title[32];
    EXPECT_GT(LoadString(app.ResourceLibrary(), kApplicationTitleString, title, sizeof title), 0);
    EXPECT_STREQ(title, "Velluna");

    // The engine reads its texts from the library and captions its boxes
    // with the application name.
    app.InitEngineLayerAndLocale();
    EXPECT_EQ(GetEngineResourceInstance(), app.ResourceLibrary());
    EXPECT_STREQ(GetApplicationName(), "Velluna");
    char text[256];
    EXPECT_GT(LoadResourceString(7001, text, sizeof text), 0);
    EXPECT_EQ(app.StoredOperatingSystemVersion(), 0x0400);
}

TEST_F(ImagingAppBaseTest, MonochromeSettingIsRead)
{
    CImagingAppBase app;
    // The key and the name decide where the profile is kept, so both are set before the value is
    // written and before InitEngineLayerAndLocale reads it back.
    app.Profile().SetRegistryKey(kCompanyKey);
    app.Profile().SetApplicationName("Velluna");
    app.Profile().WriteProfileInt("User Interface", "MonochromeUI", 1);
    app.InitEngineLayerAndLocale();
    EXPECT_EQ(app.MonochromeUi(), 1);
    // The dialog kit hears of it, and the display is prepared for the screen.
    EXPECT_EQ(GetDialogKitMonochrome(), 1);
    EXPECT_EQ(GetScreenDepth(), 32);
}

TEST_F(ImagingAppBaseTest, SecondCopyHandsOverToTheFirst)
{
    // A private runtime folder for the single-instance lock.
    vl::test::TempFolder runtime("vlrun.");
    ASSERT_TRUE(runtime.Made());
    HWND mainWindow = MakeWindow("Main");
    HWND other = MakeWindow("Other");

    CImagingAppBase first;
    ASSERT_TRUE(first.TakeSingleInstance(runtime.Folder()));
    EXPECT_EQ(GetEngineOwnerWindow(), nullptr);
    // The platform has to know the main window before ConnectMainWindow runs, because that call
    // takes no handle and yet makes this window the engine's owner.
    vl::platform::SetMainWindow(mainWindow);
    first.ConnectMainWindow();
    EXPECT_EQ(GetEngineOwnerWindow(), mainWindow);
    // Puts the main window behind another one and minimises it, so that coming forward and being
    // restored can each be seen after the answer.
    SetForegroundWindow(other);
    ShowWindow(mainWindow, SW_MINIMIZE);
    // Zero, as no later copy has started yet; the call returns how many it answered.
    EXPECT_EQ(first.AnswerLaterCopies(), 0);

    {
        // The second copy is destroyed before the first one answers, so the message must outlast
        // its sender, and a copy that failed to take the instance must not give up the first one's
        // hold when it goes.
        CImagingAppBase second;
        EXPECT_FALSE(second.TakeSingleInstance(runtime.Folder()));
        EXPECT_FALSE(second.HoldsSingleInstance());
    }
    EXPECT_EQ(first.AnswerLaterCopies(), 1);
    EXPECT_EQ(GetForegroundWindow(), mainWindow);
    EXPECT_FALSE(IsIconic(mainWindow));

    // Shut-down gives the instance up, so the next start is a first copy.
    SetEngineStarted(1);
    // ShutdownEngine gives the instance up only when the engine counts as started, hence the flag
    // set just before.
    EXPECT_EQ(first.ShutdownEngine(), 0);
    EXPECT_FALSE(first.HoldsSingleInstance());
    EXPECT_EQ(vl::platform::GetMainWindow(), nullptr);
    EXPECT_EQ(GetEngineOwnerWindow(), nullptr);
    CImagingAppBase next;
    EXPECT_TRUE(next.TakeSingleInstance(runtime.Folder()));
}

namespace {

// An application that notes the documents it is asked to open.
class OpeningApp : public CImagingAppBase {
public:
    // Answers null because no document is made; the path alone shows what the first copy was asked
    // to open.
    CDocument* OpenDocumentFile(LPCSTR path) override
    {
        opened.emplace_back(path);
        return nullptr;
    }
    std::vector<std::string> opened;
};

} // namespace

// A later start hands over its working folder and arguments; the first copy
// opens the document they name as a start would, a relative name from the
// later start's folder.
TEST_F(ImagingAppBaseTest, SecondCopyForwardsItsWorkingFolderAndDocument)
{
    vl::test::TempFolder runtime("vlrun.");
    ASSERT_TRUE(runtime.Made());
    HWND mainWindow = MakeWindow("Main");
    OpeningApp first;
    ASSERT_TRUE(first.TakeSingleInstance(runtime.Folder()));
    vl::platform::SetMainWindow(mainWindow);
    first.ConnectMainWindow();

    // A relative name is joined to the later start's folder and an absolute one stays as it is. A
    // start without arguments, or with only a switch such as -Embedding, opens nothing.
    const struct {
        std::vector<const char*> argv;
        std::vector<std::string> opened;
    } starts[] = {
        {{"velluna", "photo one.jpg"}, {std::filesystem::current_path().string() + "/photo one.jpg"}},
        {{"velluna", "/pictures/absolute.tif"}, {"/pictures/absolute.tif"}},
        {{"velluna"}, {}},
        {{"velluna", "-Embedding"}, {}},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.argv.back());
        CImagingAppBase second;
        // The command line has to be in place before TakeSingleInstance, which is the call that
        // hands it over.
        second.SetCommandLine(static_cast<int>(start.argv.size()), start.argv.data());
        EXPECT_FALSE(second.TakeSingleInstance(runtime.Folder()));
        first.opened.clear();
        // One for each row, even where no document is named: the start itself is answered, and
        // opening a document is a separate result.
        EXPECT_EQ(first.AnswerLaterCopies(), 1);
        EXPECT_EQ(first.opened, start.opened);
    }
    SetEngineStarted(1);
    first.ShutdownEngine();
}

TEST_F(ImagingAppBaseTest, SavedPlacementOrTheShowCommand)
{
    CImagingAppBase app;
    app.Profile().SetRegistryKey(kCompanyKey);
    app.Profile().SetApplicationName("Velluna");
    HWND window = MakeWindow("Main");
    ShowWindow(window, SW_HIDE);

    // Nothing is saved yet, so the show command passed in decides.
    app.ShowMainWindowPlacement(window, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(window));

    // Show command 1 is SW_SHOWNORMAL, so the saved text must win over the SW_SHOWMAXIMIZED passed
    // in and give a window of 400 by 300 at (40, 50).
    app.Profile().WriteProfileString("Settings", "WindowPos", "0 1 -1 -1 -1 -1 40 50 440 350");
    app.ShowMainWindowPlacement(window, SW_SHOWMAXIMIZED);
    EXPECT_FALSE(IsZoomed(window));
    RECT r {};
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 40);
    EXPECT_EQ(r.top, 50);
    EXPECT_EQ(r.right, 440);
    EXPECT_EQ(r.bottom, 350);

    // Fewer than ten numbers: the show command holds.
    app.Profile().WriteProfileString("Settings", "WindowPos", "0 1 -1 -1 -1 -1 40 50 440");
    app.ShowMainWindowPlacement(window, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(window));

    // A saved show command that would leave the program without a window
    // on the screen (hidden, or no show command at all) is not taken
    // either.
    for (const char* saved : {"0 0 -1 -1 -1 -1 40 50 440 350", "0 99999 -1 -1 -1 -1 40 50 440 350",
                              "99999 4294967295 99999 99999 -99999 -99999 40 50 440 350"}) {
        SCOPED_TRACE(saved);
        // Hidden again in each round, because a window still visible from the round before would
        // let the check pass without the call doing anything.
        ShowWindow(window, SW_HIDE);
        app.Profile().WriteProfileString("Settings", "WindowPos", saved);
        app.ShowMainWindowPlacement(window, SW_SHOWMAXIMIZED);
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_TRUE(IsZoomed(window));
    }
}

TEST_F(ImagingAppBaseTest, ClipboardHolderReleasesTheContentItReplaces)
{
    CImagingAppBase app;
    app.SetClipboardContent(new RecordedContent("a"));
    // The first content replaces nothing, so no event may appear yet.
    EXPECT_TRUE(g_events.empty());
    auto* b = new RecordedContent("b");
    app.SetClipboardContent(b);
    EXPECT_EQ(app.GetClipboardContent(), b);
    // Setting null empties the holder and frees the content it held, so b must not be used after
    // this line.
    app.SetClipboardContent(nullptr);
    EXPECT_EQ(app.GetClipboardContent(), nullptr);
    // Release comes before delete for each content, and the old one is finished before the next is
    // touched.
    const std::vector<std::string> expected {"release a", "delete a", "release b", "delete b"};
    EXPECT_EQ(g_events, expected);
}

TEST_F(ImagingAppBaseTest, ShutDownRunsOnlyOnceTheEngineStarted)
{
    CImagingAppBase app;
    // The pointer is not kept here: the new registry makes itself the one GetToolRegistry returns,
    // and the shut-down below has to remove it.
    new ToolRegistry();
    app.SetClipboardContent(new RecordedContent("held"));
    // The answer is 0 with or without a started engine, so only the registry and the event list
    // show whether the shut-down ran.
    EXPECT_EQ(app.ShutdownEngine(), 0);
    EXPECT_NE(GetToolRegistry(), nullptr);
    EXPECT_TRUE(g_events.empty());

    SetEngineStarted(1);
    EXPECT_EQ(app.ShutdownEngine(), 0);
    EXPECT_EQ(GetToolRegistry(), nullptr);
    const std::vector<std::string> expected {"release held", "delete held"};
    EXPECT_EQ(g_events, expected);
}

TEST_F(ImagingAppBaseTest, DestructionReleasesWhatIsLeft)
{
    {
        class RegisteringApp : public CImagingAppBase {
        public:
            void RegisterCommandObjects() override
            {
                // The destructor of the application has to free this registry, as nothing in the
                // test does.
                commandRegistry_ = new CommandRegistry();
                RegisterProductCommandObjects(*commandRegistry_);
            }
        };
        RegisteringApp app;
        ASSERT_TRUE(app.LoadResourceLibrary(BinFolder()));
        app.RegisterCommandObjects();
        CurrentEffectController = new CountedController();
        app.SetClipboardContent(new RecordedContent("left"));
        // The folder and the file type give the destructor more to free; they have no check of
        // their own below.
        app.SetCatalogFolder(FilePath("/data/catalogs/"));
        app.AddFileType("jpg", "a", "b");
    }
    EXPECT_EQ(g_controllersDeleted, 1);
    EXPECT_EQ(CurrentEffectController, nullptr);
    EXPECT_EQ(GetAppServices(), nullptr);
    // Everything else shows in the leak checker's report.
    const std::vector<std::string> expected {"delete left"};
    // Destruction deletes the content without calling Release first, unlike SetClipboardContent
    // and ShutdownEngine, which do both.
    EXPECT_EQ(g_events, expected);
}

} // namespace

namespace {

// The contact-sheet label options go out with the other settings at exit and
// come back at the next start.
TEST_F(ImagingAppBaseTest, LabelSettingsGoOutAndComeBackWithTheOtherSettings)
{
    CImagingAppBase app;
    app.Profile().SetRegistryKey(kCompanyKey);
    app.Profile().SetApplicationName("Velluna");
    SetContactSheetLabelSettings(1, 1, 0, RGB(0, 0, 255));
    app.Settings().WriteSettings();
    // "Size" is stored the other way round from the first argument: small labels on (1) are
    // written as 0. The default of -1 keeps a missing entry from passing for a stored 0.
    EXPECT_EQ(app.GetProfileInt("Contact Sheet", "Size", -1), 0u);
    EXPECT_EQ(app.GetProfileInt("Contact Sheet", "Number", -1), 1u);
    EXPECT_EQ(app.GetProfileInt("Contact Sheet", "Filename", -1), 0u);
    EXPECT_STREQ(app.GetProfileString("Contact Sheet", "Highlight", "").c_str(), "0 0 255");

    // Every option is turned to its opposite, so the values checked below can only have come from
    // the stored settings.
    SetContactSheetLabelSettings(0, 0, 1, RGB(255, 0, 0));
    app.Settings().ReadFolderSettings();
    int32_t small = -1, number = -1, name = -1;
    COLORREF colour = 0;
    GetContactSheetLabelSettings(&small, &number, &name, &colour);
    EXPECT_EQ(small, 1);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(name, 0);
    EXPECT_EQ(colour, RGB(0, 0, 255));
    // The label options are kept outside the application object, so they are set away from this
    // test's values before the next test runs.
    SetContactSheetLabelSettings(0, 0, 1, RGB(255, 0, 0));
}

} // namespace
