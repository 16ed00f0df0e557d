// The whole start-up of the product's application object in-process, on
// the hand-driven clock: resource library, engine, main frame, command
// registry; File Exit ends the loop and shut-down takes the engine down.
// Start-up failures show their message box.
#include "app/ProductApp.h"

#include "app/EngineStart.h"
#include "app/VellunaFrame.h"
#include "imaging/image/ImageRegistry.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/TestDriver.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::platform::test::UiDriver;

std::string ProductBinFolder()
{
    const char* bin = std::getenv("VL_BIN_DIR");
    return bin != nullptr ? std::string(bin) + "/" : std::string();
}

// The application as the program makes it, with its program folder where
// the build put the resource library (or where a test wants it).
class TestProductApp : public CProductApp {
public:
    explicit TestProductApp(std::string folder) : folder_(std::move(folder)) {}

protected:
    std::string ExecutableFolder() override { return folder_; }

private:
    std::string folder_;
};

class ProductAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runtime_ = home_.Folder() + "run/";
        fs::create_directory(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
        runtimeEnv_.Set("XDG_RUNTIME_DIR", runtime_.c_str());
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

    vl::test::SettingsHome home_;
    UiDriver ui_;
    std::string runtime_;
    vl::test::ScopedEnv runtimeEnv_;
    std::vector<std::string> boxes_;
};

TEST_F(ProductAppTest, StartsShowsTheMainWindowAndEndsOnFileExit)
{
    ASSERT_FALSE(ProductBinFolder().empty());
    const std::string spill = home_.Folder() + "cache/velluna.spl";
    {
        TestProductApp app(ProductBinFolder());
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
        EXPECT_EQ(app.ProgramFolder(), ProductBinFolder());
        EXPECT_EQ(app.DownloadOption(), 100);
        EXPECT_EQ(GetForegroundColor()[0], 255);
        EXPECT_EQ(GetForegroundColor()[1], 0);
        // The product's command objects are registered.
        int flag = 0;
        EXPECT_NE(app.FindCommandObject(33191, &flag), nullptr);
        EXPECT_EQ(flag, 1);
        // A plain start opens no document.
        EXPECT_EQ(app.GetOpenDocumentCount(), 0);

        PostMessage(mainWindow, WM_COMMAND, ID_APP_EXIT, 0);
        EXPECT_EQ(app.Run(), 0);
        EXPECT_FALSE(IsWindow(mainWindow));
        EXPECT_FALSE(fs::exists(spill));
        EXPECT_FALSE(app.HoldsSingleInstance());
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
        TestProductApp app(ProductBinFolder());
        EXPECT_FALSE(Start(app, {flag}));
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0], kNoOleServerText);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_EQ(app.StartupExitCode(), 1);
        app.ExitInstance();
    }
}

} // namespace
