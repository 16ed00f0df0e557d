/*
 * Tests how the engine is set up, run and shut down, with fake settings and a fake shell in place
 * of the program around it. In the engine tests the fixture prepares the layer, SetUpWorkingMemory
 * then brings up the spill file, tiled memory and separation tables, and ShutdownEngine or
 * StopImagingEngine takes them down. ShutdownEngine acts only after SetEngineStarted(1), so tests
 * of the exit path set that flag first. Much of the state is global to the process, so hooks,
 * palettes and preferences are put back for the next test. The last tests check which waiting
 * input interrupts drawing.
 */
#include "app/EngineStart.h"

#include <cstring>

#include "acquire/AcquireDeviceOperation.h"
#include "app/AppSettings.h"
#include "app/tests/FakeEngineShell.h"
#include "app/tests/FakeSettingsHost.h"
#include "prefs/PreferencesBlock.h"

#include "imagedoc/ImageDisplayRenderer.h"
#include "imagedoc/ImageFileCommands.h"
#include "imagedoc/ImageModeCommands.h"
#include "imagedoc/ImageRevert.h"
#include "imagedoc/ImageZoom.h"
#include "imaging/convert/ColorModelRows.h"
#include "imaging/display/DisplayPath.h"
#include "imaging/display/ScreenPalettes.h"
#include "imaging/image/EngineMessages.h"
#include "imaging/image/ImageRegistry.h"
#include "imaging/tmm/RegionBuffer.h"
#include "imaging/tmm/SpillFolders.h"
#include "imaging/tmm/Tmm.h"
#include "operations/EngineModuleInstance.h"
#include "operations/editdialog/DeviceCorrections.h"
#include "operations/geometry/ImageSizeCommand.h"
#include "output/OutputServices.h"
#include "output/SeparationTables.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Dialogs.h"
#include "platform/win/MainWindow.h"
#include "platform/win/Memory.h"
#include "platform/win/Profile.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDc.h"
#include "platform/win/gdi/GdiRegion.h"
#include "services/DialogKit.h"
#include "services/DibResources.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EngineToolHooks.h"
#include "tools/ImageCommandDispatch.h"
#include "tools/PaintStrokePoints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Collects each reported pair of code and detail in order. It is global because the report handler
// is a plain function with no place for a fixture pointer; SetUp empties it.
std::vector<std::pair<int, int>> g_reports;
uint64_t g_fakeFreeBytes = 0;

// Stands in for the error message, so a failed start can be checked without a dialog waiting for
// an answer.
void RecordReport(int16_t code, int16_t detail) { g_reports.emplace_back(code, detail); }

// Gives the same figure for whatever folder is asked about, so the spill limits no longer depend
// on the disk the test runs on. The result is in bytes, while the settings and the expected values
// are in kilobytes.
bool FakeFreeSpace(const char*, uint64_t* bytes)
{
    *bytes = g_fakeFreeBytes;
    return true;
}

constexpr const char* kSpillName = "VLSPILL.TMP";

// The order of the members matters: home_ is built first and destroyed last, so its folder
// outlasts the profile and both fakes. The engine holds only a pointer to shell_, which TearDown
// has to take back before the fixture goes.
class EngineStartTest : public ::testing::Test {
protected:
    EngineStartTest()
    {
        profile_.SetRegistryKey("Lumivane");
        profile_.SetApplicationName("Velluna");
        // Both fakes get the same name, but they serve different steps. The settings use the
        // host's copy to test a folder, and the tiled memory takes the shell's copy when it makes
        // its file; TiledMemoryThatCannotStartIsAStartUpFailure changes only the second.
        host_.strings[kSpillFileNameString] = kSpillName;
        shell_.strings[kSpillFileNameString] = kSpillName;
    }
    void SetUp() override
    {
        ApplyLayoutDefaults();
        g_reports.clear();
        g_fakeFreeBytes = 0;
        // The handler and the shell are in place before InitEngineLayer and before any test starts
        // the engine, so reports and string lookups reach the fakes from the beginning.
        SetReportErrorCodeHandler(RecordReport);
        SetEngineShell(&shell_);
        spillFolder_ = home_.Folder() + "spill/";
        // The folder must exist before a start, because an unusable one is replaced by the default
        // cache folder and the tests that look for the spill file here would fail.
        std::filesystem::create_directories(spillFolder_);
        profile_.WriteProfileString("Virtual Memory", "SpillFile1", spillFolder_.c_str());
        InitEngineLayer();
    }
    void TearDown() override
    {
        // Does its work only if the test left the engine marked as started. StopImagingEngine
        // below covers tests that started the engine without setting the mark, or that stopped
        // early at a failed assertion.
        ShutdownEngine();
        SetEngineStarted(0);
        StopImagingEngine();
        SetSpillFreeSpaceQuery(nullptr);
        SetReportErrorCodeHandler(nullptr);
        // shell_ is about to be destroyed, so the engine must not keep its address.
        SetEngineShell(nullptr);
        ApplyLayoutDefaults();
    }
    void UseFakeFreeSpace(uint64_t kb)
    {
        // Converts kilobytes to the bytes the query reports: 1536 becomes 1572864.
        g_fakeFreeBytes = kb * 1024;
        SetSpillFreeSpaceQuery(FakeFreeSpace);
    }

    vl::test::SettingsHome home_;
    vl::platform::AppProfile profile_;
    vl::test::FakeHost host_;
    vl::test::FakeEngineShell shell_;
    std::string spillFolder_;
};

// The argument is in bytes and the result in kilobytes. The expected values fit the memory size
// less 2560 KB, but at least 1024: 3584 KB gives 1024 and 3585 KB gives 1025. Zero is a case of
// its own and gives 2048, not the minimum.
TEST(WorkingMemoryBudget, FromPhysicalMemory)
{
    EXPECT_EQ(WorkingMemoryBudgetFor(0), 2048u);
    EXPECT_EQ(WorkingMemoryBudgetFor(1024ull * 1024), 1024u);
    EXPECT_EQ(WorkingMemoryBudgetFor(3584ull * 1024), 1024u);
    EXPECT_EQ(WorkingMemoryBudgetFor(3585ull * 1024), 1025u);
    // Sixteen gigabytes do not wrap.
    EXPECT_EQ(WorkingMemoryBudgetFor(16ull << 30), 16u * 1024 * 1024 - 2560);
}

TEST_F(EngineStartTest, HeadlessStartMakesTheSpillFileAndExitDeletesIt)
{
    AppSettings settings(profile_, host_);
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    EXPECT_TRUE(g_reports.empty());
    EXPECT_TRUE(shell_.splashRemovals.empty());
    EXPECT_TRUE(TmmIsRunning());
    EXPECT_EQ(GetRegisteredSpillDriveCount(), 1);
    EXPECT_EQ(GetSpillDriveCount(), 1);
    // No fake free space is set here, so the capacity depends on the real disk. Only the lower
    // bound is certain, since a start with less than 1024 KB fails.
    EXPECT_GE(GetSpillDriveCapacityKB(0), 1024u);
    const std::string spillFile = spillFolder_ + kSpillName;
    EXPECT_EQ(GetSpillFilePath(0), spillFile);
    EXPECT_TRUE(std::filesystem::exists(spillFile));
    EXPECT_EQ(GetActiveImageWindow(), nullptr);

    // Nothing happens at exit until the engine counts as started.
    ShutdownEngine();
    EXPECT_TRUE(std::filesystem::exists(spillFile));
    EXPECT_EQ(shell_.settingsWritten, 0);

    ImageDescriptorRecord* record = AllocateImageDescriptor();
    ASSERT_NE(record, nullptr);
    FreeImageDescriptor(record);
    // From here on the same call that did nothing above writes the settings, stops the tiled
    // memory and deletes the spill file. The count of 1 below shows that the settings are written
    // once, by this second call alone.
    SetEngineStarted(1);
    EXPECT_EQ(ShutdownEngine(), 0);
    EXPECT_EQ(shell_.settingsWritten, 1);
    EXPECT_FALSE(TmmIsRunning());
    EXPECT_FALSE(std::filesystem::exists(spillFile));
}

TEST_F(EngineStartTest, StartPreparesTheRegionBuffersWorkArea)
{
    AppSettings settings(profile_, host_);
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    const int16_t image = TmmCreateImage(8, 8, 0, 0, 8, 0x81);
    ASSERT_GT(image, 0);
    // The work area is there already, so a buffer takes a single allocation.
    vl::platform::FailAllocationsAfter(1);
    TmmRegionBuffer* buffer = OpenTmmRegionBuffer(image, 64, kRegionStoredLayout);
    // Lifts the limit before the assertion, which would otherwise leave the test with allocations
    // still failing during the teardown.
    vl::platform::FailAllocationsAfter(-1);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(CloseTmmRegionBuffer(buffer), 0);
}

TEST_F(EngineStartTest, FourChannelViewsSeparateThroughTheTablesUntilTheEngineStops)
{
    // A 50 % grey in inks: cyan 128 alone, then with black.
    const uint8_t cmyk[8] = {128, 0, 0, 0, 100, 90, 80, 60};
    // The plain conversion, taken before the start builds the separation tables. It serves twice:
    // the converted view must differ from it while the engine runs, and the same call must give it
    // again after the stop.
    uint8_t complement[6];
    ConvertCmykPixelsToRgb(cmyk, 4, complement, 3, 2);
    AppSettings settings(profile_, host_);
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    ASSERT_NE(vl::output::GetSeparationTables(), nullptr);
    EXPECT_EQ(vl::output::GetSeparationSettings(), GetOutputSettings());

    // One row of two pixels, matching the eight bytes of cmyk. The size is given as 1, 2 here and
    // in TmmPutPixelRect but as 2, 1 in SetTmmRegionRect, so the order of the two numbers must not
    // be copied from one call to the other.
    const int16_t image = TmmCreateImage(1, 2, 0, 0, 8, 0x8F);
    ASSERT_GT(image, 0);
    ASSERT_EQ(TmmPutPixelRect(cmyk, 0, 0, 1, 2, 0x0F), kTmmOk);
    {
        // The inner block ends the buffer's life before TmmDeleteImage removes the image it reads
        // from.
        ScopedTmmRegionBuffer view(image, 64, kRegionRgbView);
        ASSERT_TRUE(view);
        SetTmmRegionRect(view.get(), 0, 0, 2, 1);
        // Three planes of two pixels make the six bytes compared below; the stored image has four
        // planes, written with the mask 0x0F.
        view->requestedPlanes = 0x07;
        ASSERT_EQ(ReadTmmRegion(view.get()), kTmmOk);
        uint8_t separated[6];
        ConvertCmykPixelsToRgb(2, 4, cmyk, 3, separated, FALSE);
        EXPECT_EQ(std::vector<uint8_t>(view->data, view->data + 6), std::vector<uint8_t>(separated, separated + 6));
        EXPECT_NE(std::vector<uint8_t>(separated, separated + 6), std::vector<uint8_t>(complement, complement + 6));
    }
    TmmDeleteImage(image);

    StopImagingEngine();
    EXPECT_EQ(vl::output::GetSeparationTables(), nullptr);
    uint8_t after[6];
    ConvertCmykPixelsToRgb(cmyk, 4, after, 3, 2);
    EXPECT_EQ(std::vector<uint8_t>(after, after + 6), std::vector<uint8_t>(complement, complement + 6));
}

// The panel's device page hands its record to the device operation before
// each preview: the device it names is loaded, and a name no description
// file has still leaves a description to run, one that changes nothing,
// instead of a failed run and its message box.
TEST_F(EngineStartTest, ThePanelsDeviceCorrectionsLoadTheDeviceTheyName)
{
    AppSettings settings(profile_, host_);
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    AcquireDeviceOperation device;
    // Shows that a new operation has no description, so the one found after
    // SetDeviceCorrectionRecord must come from that call.
    ASSERT_EQ(device.GetDescription(), nullptr);
    DeviceCorrectionRecord record;
    std::memcpy(record.data, "No Such Device", 14);
    record.flags = 1;
    SetDeviceCorrectionRecord(&device, &record);
    EXPECT_EQ(device.GetDeviceCorrectionRecord().flags, 1);
    ASSERT_NE(device.GetDescription(), nullptr);
    StopImagingEngine();
}

TEST_F(EngineStartTest, FirstSpillDriveWithoutRoomStopsStartUp)
{
    // 1536 KB free less the 1024 KB reserve leaves 512 KB usable.
    UseFakeFreeSpace(1536);
    profile_.WriteProfileString("Virtual Memory", "SpillFile1Reserve", "1024");
    profile_.WriteProfileString("Virtual Memory", "SpillFile1Min", "4096");
    AppSettings settings(profile_, host_);
    // The usable 512 KB is below the 1024 KB a start needs, so it fails although the configured
    // minimum, 4096, was merely cut down to what is free. The failure removes the splash once,
    // makes one report and leaves no spill file.
    EXPECT_EQ(SetUpWorkingMemory(settings), -1);
    EXPECT_EQ(shell_.splashRemovals, std::vector<int>{1});
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], std::make_pair(-6001, -6001));
    EXPECT_EQ(GetSpillDriveReserveKB(0), 1024u);
    EXPECT_EQ(GetSpillDriveCapacityKB(0), 512u);
    EXPECT_FALSE(TmmIsRunning());
    EXPECT_FALSE(std::filesystem::exists(spillFolder_ + kSpillName));
}

TEST_F(EngineStartTest, SpillDriveCapacityIsBoundedByFreeSpace)
{
    struct Case {
        uint64_t freeKB;
        const char* reserve;
        const char* minimum;
        uint32_t wantReserve, wantCapacity;
    };
    // Ample room gives the full 4096. With 5000 free, 5000 - 2048 = 2952 remains, still enough to
    // start. With 1500 free, the reserve itself is cut to 1500 and nothing remains, so the start
    // fails.
    const Case cases[] = {
        {100000, "2048", "4096", 2048, 4096},
        {5000, "2048", "4096", 2048, 2952},
        {1500, "2048", "4096", 1500, 0},
    };
    for (const Case& c : cases) {
        UseFakeFreeSpace(c.freeKB);
        profile_.WriteProfileString("Virtual Memory", "SpillFile1Reserve", c.reserve);
        profile_.WriteProfileString("Virtual Memory", "SpillFile1Min", c.minimum);
        AppSettings settings(profile_, host_);
        const int16_t status = SetUpWorkingMemory(settings);
        EXPECT_EQ(GetSpillDriveReserveKB(0), c.wantReserve) << c.freeKB;
        EXPECT_EQ(GetSpillDriveCapacityKB(0), c.wantCapacity) << c.freeKB;
        EXPECT_EQ(status, c.wantCapacity >= 1024 ? 0 : -1) << c.freeKB;
        // Each case starts the engine afresh, so the last one has to be stopped first, even where
        // its start failed.
        StopImagingEngine();
    }
}

TEST_F(EngineStartTest, SecondSpillFolderOnTheSameDriveIsNotRegistered)
{
    // Both folders lie under the same home folder and so on one drive. The second is valid and
    // exists, which leaves the shared drive as the reason it is not taken.
    const std::string second = home_.Folder() + "spill2/";
    std::filesystem::create_directories(second);
    profile_.WriteProfileString("Virtual Memory", "SpillFile2", second.c_str());
    AppSettings settings(profile_, host_);
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    EXPECT_EQ(GetRegisteredSpillDriveCount(), 1);
    EXPECT_FALSE(std::filesystem::exists(second + kSpillName));
}

TEST_F(EngineStartTest, UnusableSpillFolderFallsBackToTheCacheFolder)
{
    profile_.WriteProfileString("Virtual Memory", "SpillFile1", (home_.Folder() + "missing/").c_str());
    AppSettings settings(profile_, host_);
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    // The expected path is built from the default folder and the same file name: only the folder
    // is replaced, and the start still succeeds.
    EXPECT_EQ(GetSpillFilePath(0), MakeSpillFilePath(DefaultSpillFolder(), kSpillName));
    EXPECT_TRUE(std::filesystem::exists(GetSpillFilePath(0)));
}

TEST_F(EngineStartTest, TiledMemoryThatCannotStartIsAStartUpFailure)
{
    // The spill folder passes the settings' test, but the tiled memory
    // cannot make its spill file: the name it is given leads into a folder
    // that does not exist.
    shell_.strings[kSpillFileNameString] = "sub/VL.TMP";
    AppSettings settings(profile_, host_);
    EXPECT_EQ(SetUpWorkingMemory(settings), -1);
    EXPECT_EQ(shell_.splashRemovals, std::vector<int>{1});
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], std::make_pair(-6001, -6001));
    EXPECT_FALSE(TmmIsRunning());
}

TEST_F(EngineStartTest, EngineLayerAndModulesAreWiredInOrder)
{
    // A made-up handle that is only compared by value. It is set before InitEngineLayer, which
    // passes it on to the dialog kit; the later checks follow it to the other modules.
    HINSTANCE library = reinterpret_cast<HINSTANCE>(0x5150);
    SetResourceInstance(library);
    // SetUp has already run InitEngineLayer once. Clearing the hooks makes sure that those found
    // below come from this test's own calls.
    ResetEngineToolHooks();
    // A dialog made before is forgotten by the new start.
    AddModelessDialog(reinterpret_cast<HWND>(0x77));
    InitEngineLayer("Velluna", "/opt/velluna/");
    EXPECT_EQ(GetDialogKitInstance(), library);
    EXPECT_STREQ(GetDialogKitApplicationName(), "Velluna");
    EXPECT_EQ(CountModelessDialogs(), 0);
    ASSERT_NE(GetPaletteOpenedHook(), nullptr);
    ASSERT_NE(GetPaletteWindowTest(), nullptr);
    // Calling the hook shows that it can run with no palette open; the window test must then say
    // no to a handle that is not a palette.
    GetPaletteOpenedHook()();
    EXPECT_EQ(GetPaletteWindowTest()(reinterpret_cast<HWND>(0x77)), 0);

    // The engine's tool records come from the preferences at start, with
    // no engine tool current.
    SelectTool(5);
    // Values the start has to replace: the width 0 must become 32 again and the selected tool must
    // become -1. Without them the checks below could pass on what was there before.
    ToolOptionTable()[26].Width = 0;
    AppSettings settings(profile_, host_);
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    EXPECT_EQ(GetEffectiveToolId(), -1);
    EXPECT_EQ(ToolOptionTable()[26].Width, 32);
    EXPECT_EQ(ToolOptionTable()[13].Color[0], 255);
    EXPECT_EQ(GetEngineModuleInstance(), library);
    EXPECT_EQ(GetEngineInstanceHandle(), library);
    EXPECT_EQ(GetEngineToolHooks().paletteInstance, library);
    EXPECT_EQ(GetEngineToolHooks().optionsInstance, library);
    EXPECT_EQ(GetEngineToolHooks().paletteCellValue, 64);
    // No tool action exists yet: nothing pretends to be one.
    EXPECT_EQ(GetEngineToolHooks().toolOptionDialogsAction, nullptr);
    // Brush strokes repaint the windows of their image and keep their
    // points in the paint engine's own list.
    EXPECT_NE(GetEngineToolHooks().repaint, nullptr);
    EXPECT_EQ(GetEngineToolHooks().pointListAdd, AppendPaintPoint);
    EXPECT_EQ(GetEngineToolHooks().pointListClear, ClearPaintPointList);
    // The tool palette's zoom action is the zoom dialog; image windows stop
    // drawing for waiting input.
    EXPECT_EQ(GetEngineToolHooks().zoomAction, ZoomToolAction);
    // The restore-from-file brush reads the image as its file holds it.
    EXPECT_EQ(GetEngineToolHooks().savedImageLoader, LoadStoredImageIntoAuxiliaryPlane);
    EXPECT_EQ(GetDrawingInterruptCheck(), CheckDrawingInterrupt);
    // The hooks are global and the fixture does not clear them, so the test does, here and for the
    // command calls below.
    SetDrawingInterruptCheck(nullptr);
    // The image document's commands reach the size dialogs, the automatic
    // fixes, the full-screen view, Revert and the file information.
    EXPECT_EQ(GetImageSizeCommandRunner(), RunImageSizeCommand);
    const ImageModeCommandCalls& modeCalls = GetImageModeCommandCalls();
    for (auto call : {modeCalls.autoTrimImage, modeCalls.autoStraightenImage, modeCalls.autoSoftenImage,
                      modeCalls.autoLevelsImage, modeCalls.autoColorImage, modeCalls.autoSharpenImage,
                      modeCalls.runAutoFixAll})
        EXPECT_NE(call, nullptr);
    EXPECT_NE(modeCalls.showFullScreen, nullptr);
    EXPECT_EQ(GetImageFileCommandCalls().showRevertDialog, ShowRevertDialog);
    EXPECT_NE(GetImageFileCommandCalls().fileInfoDialog, nullptr);
    SetImageSizeCommandRunner(nullptr);
    SetImageModeCommandCalls(nullptr);
    SetImageFileCommandCalls(nullptr);

    // Shut-down releases the dialog kit's shared drawing objects.
    HRGN region = CreateRectRgn(0, 0, 4, 4);
    // From here the region belongs to the dialog kit, so the test does not delete it. The type 0
    // after the shut-down shows that the object was really destroyed and not just forgotten.
    SetSharedThumbRegion(region);
    SetEngineStarted(1);
    EXPECT_EQ(ShutdownEngine(), 0);
    EXPECT_EQ(GetSharedThumbRegion(), nullptr);
    EXPECT_EQ(GetObjectType(region), 0u);
    SetResourceInstance(nullptr);
    ResetEngineToolHooks();
}

TEST_F(EngineStartTest, DisplayComesUpWithTheEngineAndGoesWithIt)
{
    HINSTANCE library = reinterpret_cast<HINSTANCE>(0x5150);
    SetResourceInstance(library);
    // The screen must have its 8-bit format before InitEngineLayer, which reads the depth; the
    // palette checks below depend on it.
    ASSERT_TRUE(vl::platform::SetScreenFormat(320, 240, 8));
    InitEngineLayer("Velluna", "/opt/velluna/");
    EXPECT_EQ(GetBitmapResourceInstance(), library);
    EXPECT_EQ(GetScreenDepth(), 8);
    // Runs before SetUpWorkingMemory, so the palette is there for the blank view before the engine
    // itself is up.
    PrepareEngineDisplay();
    // The blank view's palette: the colour cube with its greys.
    EXPECT_EQ(GetScreenPaletteKind(), kPaletteKindCube);
    EXPECT_NE(GetEnginePalette(), nullptr);

    AppSettings settings(profile_, host_);
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    SetEngineStarted(1);
    EXPECT_EQ(ShutdownEngine(), 0);
    EXPECT_EQ(GetEnginePalette(), nullptr);

    // Puts the 32-bit screen back and has the palettes read it again. Otherwise a later test, such
    // as the display gamma one, would find the 8-bit depth.
    vl::platform::SetScreenFormat(1024, 768, 32);
    InitScreenPalettes();
    EXPECT_EQ(GetScreenDepth(), 32);
    SetResourceInstance(nullptr);
}

TEST_F(EngineStartTest, DisplayGammaIsKeptInThePreferencesAndReadBackAtStart)
{
    // The 32-bit screen's default is none, and the preferences say so.
    EXPECT_EQ(GetDisplayGamma(), 0);
    EXPECT_EQ(GetPreferences()->displayGamma, 0);
    SetDisplayGamma(180);
    EXPECT_EQ(GetPreferences()->displayGamma, 180);
    // The start reads the screen again and keeps the gamma that was set.
    AppSettings settings(profile_, host_);
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    EXPECT_EQ(GetDisplayGamma(), 180);
    EXPECT_FALSE(DisplayGammaIsIdentity());
    StopImagingEngine();
    // A value the preferences block brings is the one the start uses.
    GetPreferences()->displayGamma = 160;
    // The preference was changed directly, without SetDisplayGamma, so the gamma in use was still
    // 180. Reading 160 afterwards shows that the start takes it from the preferences.
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    EXPECT_EQ(GetDisplayGamma(), 160);
    // Puts the default back, in the preferences as well, since SetDisplayGamma writes it there.
    SetDisplayGamma(0);
}

TEST_F(EngineStartTest, TiledMemoryInternalErrorsAreShownOnlyWhileSwitchedOn)
{
    vl::platform::test::UiDriver ui;
    std::vector<std::string> boxes;
    // Answers each box while it is open: it notes the text, then presses OK. Without an answer the
    // modal box would hold up the test; a box with no OK button is refused.
    ui.SetResponder([&](HWND modal) {
        char text[256] = "";
        GetDlgItemText(modal, kMessageBoxTextId, text, sizeof text);
        boxes.push_back(text);
        HWND ok = ui.FindByText("OK", modal);
        if (ok == nullptr)
            return false;
        ui.Click(ok, 5, 5);
        return true;
    });
    AppSettings settings(profile_, host_);
    ASSERT_EQ(SetUpWorkingMemory(settings), 0);
    const int16_t image = TmmCreateImage(8, 8, 0, 0, 8, 0x01);
    ASSERT_GT(image, 0);
    TmmImageRecord* record = TmmGetImageRecord(image);
    // The link makes the record inconsistent. The status call on the next line finds the switch
    // off and shows nothing; the same call with the switch on brings up the box.
    record->listLink = image; // on no list, yet linked
    TmmStatusBlock* status = TmmGetStatusBlock();
    EXPECT_TRUE(boxes.empty());
    status->internalErrorSwitch = 1;
    TmmGetStatusBlock();
    // The switch and the record are restored before the assertions, so a failed check cannot leave
    // a damaged record for the teardown to meet.
    status->internalErrorSwitch = 0;
    record->listLink = 0;
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.front(), "Tmm internal error");
    EXPECT_TRUE(ui.Failures().empty());
}

// Sets up a main window with a child view and a separate top-level window, because the check
// treats keys differently depending on whose window they are for.
class DrawingInterruptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::platform::test::ResetWindowSystem();
        main_ = vl::test::MakeOwnerWindow("main", 0, 0, 300, 200);
        view_ = CreateWindowEx(0, vl::test::TestWindowClass(), "view", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, main_,
                               nullptr, nullptr, nullptr);
        other_ = vl::test::MakeOwnerWindow("palette", 400, 0, 100, 100);
        vl::platform::SetMainWindow(main_);
        // Clears the messages that making the windows left behind; any of them still waiting could
        // be taken for input that stops the drawing.
        ui_.PumpUntilIdle();
    }
    void TearDown() override
    {
        vl::platform::SetMainWindow(nullptr);
        vl::platform::test::ResetWindowSystem();
    }

    vl::platform::test::UiDriver ui_;
    HWND main_ = nullptr;
    HWND view_ = nullptr;
    HWND other_ = nullptr;
};

TEST_F(DrawingInterruptTest, KeysForTheMainWindowLetTheDrawingGoOn)
{
    EXPECT_EQ(CheckDrawingInterrupt(), 0);

    // A key typed into the main window (or its view) alone: go on.
    SetFocus(view_);
    // Empties the queue after the focus change, so that the key pressed next is the only thing
    // waiting. The same is done before each of the later steps.
    ui_.PumpUntilIdle();
    ui_.KeyDown('A');
    EXPECT_EQ(CheckDrawingInterrupt(), 0);
    EXPECT_EQ(CheckDrawingInterrupt(), 0); // it was only looked at, not taken
    ui_.PumpUntilIdle();

    // The same key for another window stops the drawing.
    SetFocus(other_);
    ui_.PumpUntilIdle();
    ui_.KeyDown('B');
    EXPECT_EQ(CheckDrawingInterrupt(), 1);
    ui_.PumpUntilIdle();
    EXPECT_EQ(CheckDrawingInterrupt(), 0);
}

TEST_F(DrawingInterruptTest, MouseButtonsAndPostedMessagesStopTheDrawing)
{
    // The button goes down in the main window's own view and still stops the drawing: the
    // exception for the main window holds for keys, not for buttons or for the posted message
    // below.
    ui_.MouseDown(view_, 10, 10);
    EXPECT_EQ(CheckDrawingInterrupt(), 1);
    ui_.PumpUntilIdle();
    PostMessage(main_, WM_USER + 5, 0, 0);
    EXPECT_EQ(CheckDrawingInterrupt(), 1);
    ui_.PumpUntilIdle();
    // Mouse moves alone do not.
    ui_.MoveMouse(view_, 30, 30);
    EXPECT_EQ(CheckDrawingInterrupt(), 0);
    ui_.PumpUntilIdle();
    EXPECT_EQ(CheckDrawingInterrupt(), 0);
}

} // namespace
