// The product's own services on a started application: the memory
// statistics dialog over the running tiled memory, the colours and tools
// start-up sets, the device names in the settings, and the overlay window.
#include "app/ProductApp.h"
#include "app/tests/ProgramFolderApp.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/EngineStart.h"
#include "app/MemoryStatisticsDialog.h"
#include "imaging/tmm/SpillFolders.h"
#include "imaging/tmm/Tmm.h"
#include "output/SeparationTables.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Sound.h"
#include "platform/win/TestDriver.h"
#include "services/EngineServices.h"
#include "prefs/PreferencesBlock.h"
#include "tools/ProductToolRegistry.h"

namespace {

namespace fs = std::filesystem;

using ServicesProductApp = vl::test::ProgramFolderApp;

// Free space every spill drive reports: past 32 bits, so a figure cut to a
// 32-bit number shows.
constexpr uint64_t kServicesSpillFreeBytes = 5'000'000'123ull;

// The path is ignored, so each drive asked about gives the same figure. Cut to 32 bits,
// 5,000,000,123 would become 705,032,827, which cannot pass for the expected text.
bool ServicesSpillFreeSpace(const char*, uint64_t* freeBytes)
{
    *freeBytes = kServicesSpillFreeBytes;
    return true;
}

class ProductServicesTest : public ::testing::Test {
protected:
    // A fatal failure in here skips the test body but not TearDown, which is why TearDown asks
    // started_ before it shuts the application down.
    void SetUp() override
    {
        ASSERT_FALSE(vl::test::BinFolder().empty());
        vl::platform::ClearSilentSoundRequests();
        vl::test::UsePrivateRuntimeFolder(home_.Folder(), runtimeEnv_);
        SetSpillFreeSpaceQuery(ServicesSpillFreeSpace);
        // The fallback for tests that expect no dialog. It records a failure and still presses
        // Escape, so that the modal loop ends and the run does not hang. A test that opens a
        // dialog puts its own responder in place first.
        ui_.SetResponder([this](HWND) {
            ADD_FAILURE() << "a modal window nobody expected";
            ui_.Press(VK_ESCAPE);
            return true;
        });
    }
    void TearDown() override
    {
        if (started_)
            app_.ExitInstance();
        // The hooks and engine settings from here on are process-wide, so they are put back for
        // the next test, after ExitInstance has had its last use of them.
        SetSpillFreeSpaceQuery(nullptr);
        vl::platform::ClearSilentSoundRequests();
        SetEngineStarted(0);
        SetResourceInstance(nullptr);
        SetEngineOwnerWindow(nullptr);
        InitEngineServices(nullptr, "", "");
        EXPECT_TRUE(ui_.Failures().empty());
    }

    void Start()
    {
        const char* arguments[] = {"velluna"};
        app_.SetCommandLine(1, arguments);
        ASSERT_TRUE(app_.InitInstance());
        // Set only once InitInstance has succeeded, so that TearDown never shuts down an
        // application that did not start.
        started_ = true;
        app_.RemoveSplash(1);
    }

    // Members are destroyed in reverse order, so the settings folder, the UI driver and the
    // environment outlive app_.
    vl::test::SettingsHome home_;
    vl::platform::test::UiDriver ui_;
    vl::test::ScopedEnv runtimeEnv_;
    ServicesProductApp app_;
    bool started_ = false;
};

std::string ServicesItemText(HWND dialog, int id)
{
    // Large enough for any 64-bit figure: 20 digits and the terminator.
    char text[64] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

TEST_F(ProductServicesTest, MemoryStatisticsShowTheTiledMemorysFigures)
{
    Start();
    // An image of three tiles, written so that its pages hold memory.
    const int16_t image = TmmCreateImage(400, 600, 0x55, 0, 8, 1);
    ASSERT_GT(image, 0);
    const std::vector<uint8_t> row(600, 0x77);
    for (int r = 0; r < 400; r += 50)
        ASSERT_GE(TmmPutPlaneRect8(row.data(), r, 0, 1, 600, 1), 0);

    std::vector<std::string> shown;
    bool ownerDisabled = false;
    bool modalFlagged = false;
    // Runs while the dialog is up. Texts and flags are gathered here, before the click on OK ends
    // the dialog, and compared after it has returned.
    ui_.SetResponder([&](HWND modal) {
        for (int i = 0; i < kMemoryStatisticsItemCount; ++i)
            shown.push_back(ServicesItemText(modal, kMemoryStatisticsFirstItem + i));
        ownerDisabled = !IsWindowEnabled(GetEngineOwnerWindow());
        modalFlagged = IsModalUiActive() != 0;
        HWND ok = GetDlgItem(modal, IDOK);
        ui_.Click(ok, 3, 3);
        return true;
    });
    EXPECT_EQ(RunMemoryStatisticsDialog(), IDOK);
    // Checked before the loop below indexes the vector. A responder that ran twice would append a
    // second set of texts and fail here too.
    ASSERT_EQ(shown.size(), static_cast<size_t>(kMemoryStatisticsItemCount));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(modalFlagged);
    EXPECT_TRUE(IsWindowEnabled(GetEngineOwnerWindow()));
    EXPECT_FALSE(IsModalUiActive());

    // A copy taken after the dialog has closed but before the image is deleted, so it still
    // describes the state the dialog showed.
    const TmmStatusBlock status = *TmmGetStatusBlock();
    // In item order. Three of the counts and both spill figures are shown multiplied by 48: a
    // pageRecordCount of 3 must read 144.
    const std::string expected[kMemoryStatisticsItemCount] = {
        std::to_string(status.usedHandleSlots),
        std::to_string(status.unusedHandleSlots),
        std::to_string(status.freeBlockBytes),
        std::to_string(status.pageRecordCount * 48),
        "0",
        std::to_string(status.residentPages * 48),
        "1",
        std::to_string(status.spillSlotsUsed[0] * 48),
        std::to_string(status.spillSlotsUsed[1] * 48),
        std::to_string(kServicesSpillFreeBytes),
        "0",
    };
    for (int i = 0; i < kMemoryStatisticsItemCount; ++i)
        EXPECT_EQ(shown[i], expected[i]) << "item " << kMemoryStatisticsFirstItem + i;
    // The figures are the running memory's, not a blank block's.
    EXPECT_GE(status.usedHandleSlots, 8);
    EXPECT_GT(status.pageRecordCount, 0);
    EXPECT_GT(status.residentPages, 0);
    TmmDeleteImage(image);
}

// The result is IDOK although the command carries 9999, so it does not come from the command's id.
// The command is posted, not sent, and is therefore handled only after the responder has returned.
TEST_F(ProductServicesTest, AnyCommandEndsTheMemoryStatistics)
{
    Start();
    ui_.SetResponder([&](HWND modal) {
        // A command of no button at all.
        PostMessage(modal, WM_COMMAND, MAKEWPARAM(9999, 0), 0);
        return true;
    });
    EXPECT_EQ(RunMemoryStatisticsDialog(), IDOK);
}

TEST_F(ProductServicesTest, StartUpSetsTheRedForegroundWithItsInksAndTheProductsTools)
{
    // Blue goes in before the start, so the red found afterwards must have been set by start-up
    // and cannot be a leftover.
    const BYTE blue[4] = {0, 0, 255, 0};
    SetForegroundColor(blue);
    Start();
    const BYTE* rgb = GetForegroundColor();
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 0);
    EXPECT_EQ(rgb[2], 0);
    // Its inks come from the separation tables the engine start built: no
    // cyan and no black, full magenta, and the yellow that the default ink
    // set's impurities leave (the reference model's figures).
    ASSERT_NE(vl::output::GetSeparationTables(), nullptr);
    const BYTE* cmyk = GetForegroundCmyk();
    EXPECT_EQ(cmyk[0], 0);
    EXPECT_EQ(cmyk[1], 255);
    EXPECT_EQ(cmyk[2], 244);
    EXPECT_EQ(cmyk[3], 0);
    // The cast gives null both for a missing registry and for one of another type, so one check
    // covers both.
    EXPECT_NE(dynamic_cast<ProductToolRegistry*>(GetToolRegistry()), nullptr);
    // Shut down by hand to look at what is left. Clearing started_ keeps TearDown from calling
    // ExitInstance a second time.
    app_.ExitInstance();
    started_ = false;
    // Shut-down takes the registry and the separation tables with it.
    EXPECT_EQ(GetToolRegistry(), nullptr);
    EXPECT_EQ(vl::output::GetSeparationTables(), nullptr);
}

TEST_F(ProductServicesTest, DeviceNamesLiveInTheUserInterfaceSettings)
{
    app_.Profile().SetRegistryKey("Lumivane");
    app_.Profile().SetApplicationName("Velluna");
    app_.Profile().WriteProfileString("User Interface", "TWAIN Device Name", "test:0");
    // No entry is stored for this name, so start-up has to replace the old value with an empty
    // one, not just leave it alone.
    SetDovrixDeviceName("left over");
    Start();
    EXPECT_EQ(GetTwainDeviceName(), "test:0");
    EXPECT_EQ(GetDovrixDeviceName(), "");
    SetTwainDeviceName("test:1");
    SetDovrixDeviceName("camera");
    app_.ExitInstance();
    started_ = false;
    vl::test::SettingsHome::Reload();
    // The default "?" differs from both expected names, so an entry that was never written cannot
    // pass.
    EXPECT_EQ(app_.Profile().GetProfileString("User Interface", "TWAIN Device Name", "?"), "test:1");
    EXPECT_EQ(app_.Profile().GetProfileString("User Interface", "Dovrix Device Name", "?"), "camera");
}

TEST_F(ProductServicesTest, TheOverlayWaitsOffScreenUntilShown)
{
    Start();
    // Nothing makes the overlay: the flag alone changes.
    app_.ShowOverlayWindow(1);
    EXPECT_EQ(IsOverlayShown(), 1);
    app_.ShowOverlayWindow(0);
    EXPECT_EQ(IsOverlayShown(), 0);

    vl::platform::RegisterControlClasses();
    // Created at 50, 60 and without WS_VISIBLE, so the -1000 corner below can only come from
    // PositionOverlayWindow, called while the shown flag is 0.
    HWND overlay = CreateWindowEx(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP, 50, 60, 30, 20, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(overlay, nullptr);
    SetOverlayWindow(overlay);
    app_.PositionOverlayWindow();
    RECT rect{};
    GetWindowRect(overlay, &rect);
    EXPECT_EQ(rect.left, -1000);
    EXPECT_EQ(rect.top, -1000);
    // Hidden again: no change, no showing.
    app_.ShowOverlayWindow(0);
    EXPECT_FALSE(IsWindowVisible(overlay));
    // The application lets go of the handle before the window is destroyed, because TearDown still
    // runs ExitInstance afterwards.
    SetOverlayWindow(nullptr);
    DestroyWindow(overlay);
}

} // namespace
