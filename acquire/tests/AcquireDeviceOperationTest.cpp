// The device menu's command object: a device-menu id handed to the
// registered object through the device menu makes that device the chosen
// one; the correction commands apply their group of the chosen device's
// description to the document's image; the device names and the device menu
// come from the description files of the device folder.
#include "acquire/AcquireDeviceOperation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "acquire/PluginHost.h"
#include "acquire/PluginList.h"
#include "imaging/tmm/Tmm.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "model/DeviceMenu.h"
#include "operations/adjustments/AdjustmentTables.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/UndoStore.h"
#include "platform/win/Clock.h"
#include "platform/win/Menu.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "services/ProgressWindow.h"

TEST(AcquireDeviceOperation, ADeviceMenuIdMakesItsDeviceTheChosenOne)
{
    AcquireDeviceOperation device;
    EXPECT_EQ(device.GetSelectedDevice(), 0);
    SelectMenuDevice(&device, 27995);
    EXPECT_EQ(device.GetSelectedDevice(), 27995);

    ImageOperation other;
    SelectMenuDevice(&other, 27990);
    EXPECT_EQ(device.GetSelectedDevice(), 27995);
    SetMenuDeviceSelector(nullptr);
}

TEST(AcquireDeviceOperation, CommandsMapToTheirGroups)
{
    const int groups[] = {0, 1, 3, 2, 4, 5, 6, 7, 9, 8};
    for (UINT id = 33341; id <= 33350; ++id)
        EXPECT_EQ(DeviceGroupForCommand(id), groups[id - 33341]) << id;
    EXPECT_EQ(DeviceGroupForCommand(33340), -1);
    EXPECT_EQ(DeviceGroupForCommand(33351), -1);
}

namespace imagedoc_test {
namespace {

std::vector<int> g_acqApplied;

class AcqGroupProbe : public DeviceParameter {
public:
    explicit AcqGroupProbe(int group) : DeviceParameter(kDevicePlain), group_(group) {}
    int16_t Apply(ImageDescriptorRecord*) override
    {
        g_acqApplied.push_back(group_);
        return 0;
    }

private:
    int group_;
};

// A description file of the name with, in group 2, a brightness parameter.
void AcqWriteDevice(const std::string& path, const char* name, int16_t brightness)
{
    DeviceDescription d;
    d.SetName(name);
    auto* bright = new BrightnessContrastDeviceParameter;
    bright->SetValue(0, brightness);
    d.GetGroup(2)->Add(bright);
    ASSERT_EQ(d.Save(path.c_str()), 0);
}

class AcquireDeviceDocumentTest : public ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        SetDeviceFolderForTesting(devices_.Folder());
        app_->registered.push_back({&remap_, -1, 33351});
        app_->registered.push_back({&device_, 33340, -1});
    }
    void TearDown() override
    {
        SetDeviceFolderForTesting("");
        SetDeviceMenuIdRange(0, 0);
        SetMenuDeviceSelector(nullptr);
        ImageDocTest::TearDown();
    }
    static BOOL Command(OvImageMFCDoc* document, UINT id) { return document->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    static bool Enabled(OvImageMFCDoc* document, UINT id)
    {
        RecordingCmdUI update(id);
        document->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &update, nullptr);
        return update.enabled == TRUE;
    }

    // A picture of the pattern in a document with a view, unmarked, and
    // what a correction that comes to nothing must leave as it was.
    struct Picture {
        CVellunaMFCDoc* document = nullptr;
        ImageDescriptorRecord* image = nullptr;
        std::vector<uint8_t> start;
        int16_t startVersion = 0;
        bool couldUndo = false;
    };
    Picture OpenPicture(int width, int height, uint8_t (*pattern)(int x, int y, int c))
    {
        Picture p;
        p.document = OpenPreparedDocument(MakePatternImage(width, height, pattern));
        if (p.document == nullptr)
            return p;
        TestImageView* view = AttachView(p.document);
        p.document->SetViewCore(&view->core);
        p.image = p.document->GetImage();
        p.image->changed = 0;
        p.start = Pixels(p.image->planes[0], 7);
        p.startVersion = p.image->planes[0].tmmImage;
        p.couldUndo = CanUndo(p.image);
        return p;
    }
    static void ExpectAsBefore(const Picture& p)
    {
        EXPECT_EQ(Pixels(p.image->planes[0], 7), p.start);
        EXPECT_EQ(p.image->changed, 0);
        EXPECT_EQ(p.image->planes[0].tmmImage, p.startVersion);
        EXPECT_EQ(CanUndo(p.image), p.couldUndo);
        EXPECT_FALSE(CanRedo(p.image));
    }
    // Writes a device of the name whose group 4 (correction 5, the one the
    // device page runs in its first mode) holds the steps, reads it and
    // chooses it. False when any of that failed.
    bool UseDevice(const char* name, std::initializer_list<DeviceParameter*> steps)
    {
        DeviceDescription d;
        d.SetName(name);
        for (DeviceParameter* step : steps)
            d.GetGroup(4)->Add(step);
        if (d.Save(devices_.Path(std::string(name) + ".dvk").c_str()) != 0 || device_.LoadDeviceByName(name) != 1)
            return false;
        device_.SelectDevice(28000);
        return true;
    }
    static DeviceParameter* Brightness(int16_t value)
    {
        auto* bright = new BrightnessContrastDeviceParameter;
        bright->SetValue(0, value);
        return bright;
    }
    static uint8_t SmallPattern(int x, int y, int c) { return static_cast<uint8_t>((x * 9 + y * 5 + c * 60) % 220 + 10); }

    vl::test::TempFolder devices_{"vl-devices."};
    RemapOperation remap_;
    AcquireDeviceOperation device_;
};

TEST_F(AcquireDeviceDocumentTest, CorrectionsApplyTheChosenDevicesGroup)
{
    AcqWriteDevice(devices_.Path("Other.DVK"), "Other Cam", 10);
    AcqWriteDevice(devices_.Path("testcam.dvk"), "Test Cam", 40);
    CVellunaMFCDoc* document = NewImageDocument(24, 3);
    ASSERT_NE(document, nullptr);
    TestImageView* view = AttachView(document);
    document->SetViewCore(&view->core);
    // No device chosen: the corrections are off.
    EXPECT_FALSE(Enabled(document, 33344));
    EXPECT_EQ(device_.ApplySelectedDevice(), 1);

    EXPECT_EQ(device_.LoadDeviceByName("Nobody"), 0);
    EXPECT_EQ(device_.LoadDeviceByName("test cam"), 0); // names compare exactly
    ASSERT_EQ(device_.LoadDeviceByName("Test Cam"), 1);
    device_.SelectDevice(28000);
    EXPECT_TRUE(Enabled(document, 33344));

    const std::vector<uint8_t> before = Pixels(document->GetImage()->planes[0], 7);
    EXPECT_TRUE(Command(document, 33343)); // group 3: empty
    EXPECT_EQ(Pixels(document->GetImage()->planes[0], 7), before);
    EXPECT_TRUE(Command(document, 33344)); // group 2: brightness
    const std::vector<uint8_t> after = Pixels(document->GetImage()->planes[0], 7);
    ASSERT_EQ(after.size(), before.size());
    uint8_t table[256];
    FillIdentityRamp(table, 0, 255);
    BuildBrightnessContrastTable(table, 40, 0);
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], table[before[i]]) << i;
    EXPECT_EQ(document->GetImage()->changed, 1);

    // Every correction command reaches its group, 33343/33344 and
    // 33349/33350 crossed.
    for (int g = 0; g < kDeviceGroupCount; ++g) {
        device_.GetDescription()->GetGroup(g)->Clear();
        device_.GetDescription()->GetGroup(g)->Add(new AcqGroupProbe(g));
    }
    g_acqApplied.clear();
    for (UINT id = 33341; id <= 33350; ++id)
        EXPECT_TRUE(Command(document, id));
    EXPECT_EQ(g_acqApplied, (std::vector<int>{0, 1, 3, 2, 4, 5, 6, 7, 9, 8}));
    Close(document);
}

// A search that finds no name leaves the last file read; when that file was
// damaged (empty, or without a name record), the description keeps the name
// of the file before it but not its groups. Asking for that device by name
// afterwards must read its own file again.
TEST_F(AcquireDeviceDocumentTest, ADeviceAskedForAfterAFailedSearchIsReadAgain)
{
    AcqWriteDevice(devices_.Path("a.dvk"), "Cam A", 40);
    // Words in this machine's order after the mark.
    auto words = [](std::initializer_list<uint16_t> list) {
        std::string bytes;
        const uint32_t mark = 0x1234ABCD;
        bytes.append(reinterpret_cast<const char*>(&mark), 4);
        for (uint16_t w : list)
            bytes.append(reinterpret_cast<const char*>(&w), 2);
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"the mark alone", words({})},
        {"no name record", words({2, 2, 4, 5, 22, 7})},
    };
    for (const auto& c : cases) {
        devices_.Write("b.dvk", c.bytes);
        AcquireDeviceOperation device;
        EXPECT_EQ(device.LoadDeviceByName("Unnamed Device"), 0) << c.what;
        DeviceCorrectionRecord record;
        std::memcpy(record.data, "Cam A", 6);
        device.SetDeviceCorrectionRecord(record);
        DeviceDescription* description = device.GetDescription();
        ASSERT_NE(description, nullptr);
        EXPECT_STREQ(description->Name(), "Cam A") << c.what;
        ASSERT_EQ(description->GetGroup(2)->Count(), 1) << c.what;
        EXPECT_EQ(description->GetGroup(2)->At(0)->GetValue(0), 40) << c.what;
    }
}

TEST_F(AcquireDeviceDocumentTest, APlaneAloneIsCorrectedWithoutUndo)
{
    AcqWriteDevice(devices_.Path("testcam.dvk"), "Test Cam", 40);
    ASSERT_EQ(device_.LoadDeviceByName("Test Cam"), 1);
    ImageDescriptorRecord* image = MakeImage(24, 3, 16, 12, 90);
    ASSERT_NE(image, nullptr);
    const uint16_t command = 33344;
    device_.SetParameters(&command);
    device_.destImage = nullptr;
    EXPECT_EQ(device_.RunOnPlane(&image->planes[0], nullptr), 0);
    uint8_t table[256];
    FillIdentityRamp(table, 0, 255);
    BuildBrightnessContrastTable(table, 40, 0);
    for (uint8_t value : Pixels(image->planes[0], 7))
        ASSERT_EQ(value, table[90]);
    FreeImage(image);
}

// A plane of 16 x 12 with edges for the unsharp mask to work on.
void AcqPutPattern(const ImagePlaneDescriptor& plane)
{
    std::vector<uint8_t> rgb(16 * 12 * 3);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            for (int k = 0; k < 3; ++k)
                rgb[(y * 16 + x) * 3 + k] = static_cast<uint8_t>(((x / 4 + y / 3) % 2 != 0 ? 200 : 60) + k * 10);
    ASSERT_GE(TmmSelectImage(plane.tmmImage), 0);
    ASSERT_EQ(TmmPutPixelRect(rgb.data(), 0, 0, 12, 16, 0x07), 0);
}

TEST_F(AcquireDeviceDocumentTest, APreviewCellIsSharpenedAsTheImageItselfWouldBe)
{
    // Group 4 (correction 5, the one the device page runs in its first
    // mode): a brightness step, then the unsharp mask over its result.
    auto* unsharp = new UnsharpDeviceParameter;
    unsharp->SetValue(0, 100);
    unsharp->SetValue(1, 2);
    unsharp->SetValue(2, 0);
    ASSERT_TRUE(UseDevice("Sharp Cam", {Brightness(5), unsharp}));

    // The image itself, under undo.
    CVellunaMFCDoc* document = NewImageDocument(24, 3);
    ASSERT_NE(document, nullptr);
    TestImageView* view = AttachView(document);
    document->SetViewCore(&view->core);
    AcqPutPattern(document->GetImage()->planes[0]);
    const std::vector<uint8_t> start = Pixels(document->GetImage()->planes[0], 7);
    EXPECT_TRUE(Command(document, 33345));
    const std::vector<uint8_t> corrected = Pixels(document->GetImage()->planes[0], 7);
    ASSERT_NE(corrected, start);

    // A preview cell: a clone of the panel's work image, corrected alone.
    ImageDescriptorRecord* work = MakeImage(24, 3, 16, 12, 90);
    ASSERT_NE(work, nullptr);
    AcqPutPattern(work->planes[0]);
    ImagePlaneDescriptor cell = work->planes[0];
    const int16_t clone = TmmCloneImage(work->planes[0].tmmImage);
    ASSERT_GT(clone, 0);
    cell.tmmImage = static_cast<int16_t>(clone + (work->planes[0].tmmImage & 7));
    cell.selection = ShortRect(0, 0, 16, 12);
    const uint16_t command = 33345;
    device_.SetParameters(&command);
    device_.destImage = nullptr;
    EXPECT_EQ(device_.RunOnPlane(&cell, nullptr), 0);
    EXPECT_EQ(Pixels(cell, 7), corrected);
    EXPECT_EQ(Pixels(work->planes[0], 7), start) << "the work image stays as it was";
    TmmDeleteImage(clone);
    FreeImage(work);
    Close(document);
}

// Escape is pressed at the first progress update that finds the picture
// changed from `from` once it has been seen as `from`: inside the step that
// first writes over that picture.
struct AcqCancel {
    const ImagePlaneDescriptor* plane = nullptr;
    std::vector<uint8_t> from;
    bool pressed = false;
    bool reached = false;
};
AcqCancel g_acqCancel;

void AcqPressEscapeOnceChanged(int16_t)
{
    AcqCancel& c = g_acqCancel;
    if (c.pressed || c.plane == nullptr)
        return;
    const bool same = ReadPlanePixels(*c.plane, 7) == c.from;
    c.reached = c.reached || same;
    if (same || !c.reached)
        return;
    c.pressed = true;
    SetProgressCallback(nullptr);
    PostThreadMessage(GetCurrentThreadId(), WM_KEYDOWN, VK_ESCAPE, 0);
    vl::platform::AdvanceClock(kProgressEscapePollMs);
}

// A correction of several steps (brightness through the look-up-table
// object, the sharpening kernel, then a step that records it ran) is
// cancelled inside its first or its second step: the picture is as it was,
// not marked changed, with no undo or redo step of its own, no message, and
// no later step run.
TEST_F(AcquireDeviceDocumentTest, ACorrectionCancelledPartWayLeavesThePictureAsItWas)
{
    ASSERT_TRUE(UseDevice("Steps Cam", {Brightness(40), new SharpenDeviceParameter}));
    device_.GetDescription()->GetGroup(4)->Add(new AcqGroupProbe(4));

    for (const bool inSecondStep : {false, true}) {
        SCOPED_TRACE(inSecondStep ? "cancelled while sharpening" : "cancelled while brightening");
        const Picture picture = OpenPicture(
            200, 150, [](int x, int y, int c) { return static_cast<uint8_t>((x * 7 + y * 3 + c * 50) % 200 + 20); });
        ASSERT_NE(picture.document, nullptr);
        CVellunaMFCDoc* document = picture.document;
        ImageDescriptorRecord* image = picture.image;
        const std::vector<uint8_t>& start = picture.start;
        // The sharpening starts from the brightened picture.
        std::vector<uint8_t> brightened = start;
        uint8_t table[256];
        FillIdentityRamp(table, 0, 255);
        BuildBrightnessContrastTable(table, 40, 0);
        for (uint8_t& v : brightened)
            v = table[v];

        g_acqApplied.clear();
        reported_.clear();
        g_acqCancel = AcqCancel{&image->planes[0], inSecondStep ? brightened : start, false, !inSecondStep};
        vl::platform::UseManualClock(100000);
        SetProgressCallback(AcqPressEscapeOnceChanged);
        EXPECT_TRUE(Command(document, 33345));
        SetProgressCallback(nullptr);
        vl::platform::UseRealClock();
        ASSERT_TRUE(g_acqCancel.pressed);
        g_acqCancel = AcqCancel{};

        ExpectAsBefore(picture);
        EXPECT_TRUE(g_acqApplied.empty()) << "a step after the cancelled one ran";
        EXPECT_TRUE(reported_.empty()) << "a cancel shows no message";
        Close(document);
    }
}

// A step that takes the clock past the wait after which a long job shows
// its progress window, and does nothing else.
class AcqWaitStep : public DeviceParameter {
public:
    AcqWaitStep() : DeviceParameter(kDevicePlain) {}
    int16_t Apply(ImageDescriptorRecord*) override
    {
        vl::platform::AdvanceClock(kProgressWindowDelayMs + 100);
        return 0;
    }
};

// The device page's OK starts its corrections on the press, as one job
// with a stage of its own, and acts on the release; the release is still
// waiting while the job runs. The owner window plays that button here.
struct AcqStarter {
    CVellunaMFCDoc* document = nullptr;
    vl::platform::test::UiDriver* ui = nullptr;
    bool running = false;
    int releases = 0;
    int releasesDuringJob = 0;
    bool cancelClicked = false;
};
AcqStarter g_acqStarter;

LRESULT AcqStarterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    AcqStarter& s = g_acqStarter;
    if (msg == WM_LBUTTONDOWN && s.document != nullptr && !s.running) {
        s.running = true;
        const int16_t level = PushProgressStage(1);
        SetProgressStageDone(level, 0);
        s.document->OnCmdMsg(33345, CN_COMMAND, nullptr, nullptr);
        SetProgressDepth(level);
        UpdateProgress(kProgressEnd, 0);
        s.running = false;
        return 0;
    }
    if (msg == WM_LBUTTONUP) {
        ++s.releases;
        if (s.running)
            ++s.releasesDuringJob;
        return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

// The progress window comes up beside the starter, and the user clicks
// its Cancel as soon as it shows.
void AcqPlaceAndClickCancel(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    MoveWindow(window, 560, 300, r.right - r.left, r.bottom - r.top, TRUE);
    if (g_acqStarter.ui != nullptr && !g_acqStarter.cancelClicked) {
        g_acqStarter.cancelClicked = true;
        g_acqStarter.ui->Click(GetDlgItem(window, IDCANCEL), 5, 5);
    }
}

class AcquireDeviceClickTest : public AcquireDeviceDocumentTest {
protected:
    vl::platform::test::UiDriver ui_;
};

// A correction of several steps started by a press whose release is still
// queued: part way through it (in a look-up-table step) its progress window
// comes up and a click on its Cancel, queued as the user makes it, stops
// it at once. The picture is as it was, not marked changed, with no undo
// or redo step of its own; no later step runs; no message shows; and the
// release of the press that started the job reaches its window once the
// job has ended.
TEST_F(AcquireDeviceClickTest, ACancelClickedInTheProgressWindowStopsTheCorrectionAtOnce)
{
    ui_.AdvanceClock(100000);
    // Brightness, a wait, brightness again (where Cancel is clicked), a
    // step that records it ran, then the sharpening kernel.
    ASSERT_TRUE(UseDevice("Steps Cam", {Brightness(40)}));
    for (DeviceParameter* step : {static_cast<DeviceParameter*>(new AcqWaitStep), Brightness(-10),
                                  static_cast<DeviceParameter*>(new AcqGroupProbe(4)),
                                  static_cast<DeviceParameter*>(new SharpenDeviceParameter)})
        device_.GetDescription()->GetGroup(4)->Add(step);
    const Picture picture = OpenPicture(200, 150, SmallPattern);
    ASSERT_NE(picture.document, nullptr);
    StartDialogHost(AcqStarterProc);
    g_acqApplied.clear();
    reported_.clear();
    g_acqStarter = AcqStarter{picture.document, &ui_};
    SetProgressPlacementHook(AcqPlaceAndClickCancel);

    ui_.Click(dialogOwner_, 100, 100);
    ui_.PumpUntilIdle();
    SetProgressPlacementHook(nullptr);
    const AcqStarter seen = g_acqStarter;
    g_acqStarter = AcqStarter{};

    StopDialogHost();
    EXPECT_TRUE(seen.cancelClicked) << "the progress window never came up";
    ExpectAsBefore(picture);
    EXPECT_TRUE(g_acqApplied.empty()) << "the step Cancel was clicked in ran to its end, or a later one ran";
    EXPECT_TRUE(reported_.empty()) << "a cancel shows no message";
    EXPECT_EQ(seen.releases, 1) << "the release of the press that started the job was lost";
    EXPECT_EQ(seen.releasesDuringJob, 0);
    EXPECT_EQ(GetProgressWindow(), nullptr);
    EXPECT_EQ(IsProgressCancelled(), 0);
    EXPECT_TRUE(ui_.Failures().empty());
    Close(picture.document);
}

// A look-up-table step that saves its version, writes half of its rows and
// then fails, as a run that cannot read a tile would.
class AcqFailingTable : public ImageOperation {
public:
    int16_t RunOnPlanes(const ImagePlaneDescriptor*, const ShortRect*, const ImagePlaneDescriptor* destination,
                        const ShortRect*) override
    {
        ++runs;
        if (destImage != nullptr && SaveUndoRegion(destImage, 0, 0x87, 1) != 0)
            return -1;
        TmmSelectImage(destination->tmmImage);
        TmmFillPixelRectForDepth(0x505050u, 0, 0, static_cast<int16_t>(destination->height / 2), destination->width,
                                 0x07);
        return -5;
    }
    int runs = 0;
};

// A step that fails after the sharpening has been applied ends the
// correction, and the correction is taken back whole.
TEST_F(AcquireDeviceDocumentTest, ACorrectionWhoseTableStepFailsLeavesThePictureAsItWas)
{
    AcqFailingTable failing;
    app_->registered.insert(app_->registered.begin(), {&failing, -1, 33351});
    ASSERT_TRUE(UseDevice("Failing Cam", {new SharpenDeviceParameter, new BrightnessContrastDeviceParameter}));
    device_.GetDescription()->GetGroup(4)->Add(new AcqGroupProbe(4));
    const Picture picture = OpenPicture(64, 48, SmallPattern);
    ASSERT_NE(picture.document, nullptr);
    g_acqApplied.clear();

    EXPECT_TRUE(Command(picture.document, 33345));
    EXPECT_EQ(failing.runs, 1);
    EXPECT_TRUE(g_acqApplied.empty()) << "a step after the failed one ran";
    ExpectAsBefore(picture);
    Close(picture.document);
}

// A look-up-table step that fails in its run proper, after saving its
// version and writing half of its rows: like every operation, its run
// reports the failure itself.
class AcqReportingFailingTable : public ImageOperation {
public:
    AcqReportingFailingTable() { executeMode = 4; }
    void SetParameters(const void*) override { flags = static_cast<uint16_t>(flags & ~kOperationShowDialogNow); }
    int16_t Prepare() override { return PrepareBinding(); }
    int16_t ExecuteMode4() override
    {
        ++runs;
        TmmSelectImage(destPlane->tmmImage);
        TmmFillPixelRectForDepth(0x505050u, 0, 0, static_cast<int16_t>(destPlane->height / 2), destPlane->width,
                                 0x07);
        lastStatus = -5;
        return -5;
    }
    int runs = 0;
};

// A step that fails is reported once, by its own run: the correction it
// ends adds no second message, whether it corrects the picture or a plane
// alone (a preview cell). The picture is as it was.
TEST_F(AcquireDeviceDocumentTest, AStepThatFailsIsReportedOnce)
{
    AcqReportingFailingTable failing;
    app_->registered.insert(app_->registered.begin(), {&failing, -1, 33351});
    ASSERT_TRUE(UseDevice("Failing Cam", {new BrightnessContrastDeviceParameter}));
    CVellunaMFCDoc* document = OpenPreparedDocument(
        MakePatternImage(64, 48, [](int x, int y, int c) { return static_cast<uint8_t>((x * 9 + y * 5 + c * 60) % 220 + 10); }));
    ASSERT_NE(document, nullptr);
    TestImageView* view = AttachView(document);
    document->SetViewCore(&view->core);
    ImageDescriptorRecord* image = document->GetImage();
    image->changed = 0;
    const std::vector<uint8_t> start = Pixels(image->planes[0], 7);
    const bool couldUndo = CanUndo(image);

    reported_.clear();
    EXPECT_TRUE(Command(document, 33345));
    EXPECT_EQ(failing.runs, 1);
    EXPECT_EQ(reported_.size(), 1u) << "the failure was reported " << reported_.size() << " times";
    EXPECT_EQ(Pixels(image->planes[0], 7), start);
    EXPECT_EQ(image->changed, 0);
    EXPECT_EQ(CanUndo(image), couldUndo);

    // The same correction on a plane of its own.
    reported_.clear();
    const uint16_t value = 33345;
    device_.SetParameters(&value);
    device_.destImage = nullptr;
    ImageDescriptorRecord* cell = MakeImage(24, 3, 16, 12, 90);
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(device_.RunOnPlane(&cell->planes[0], nullptr), 0);
    EXPECT_EQ(failing.runs, 2);
    EXPECT_EQ(reported_.size(), 1u) << "the failure was reported " << reported_.size() << " times";
    FreeImage(cell);
    Close(document);
}

// A correction of several steps is one change of the picture: one undo
// step takes all of it back, and redo brings all of it again.
TEST_F(AcquireDeviceDocumentTest, ACorrectionOfSeveralStepsIsOneUndoStep)
{
    ASSERT_TRUE(UseDevice("Steps Cam", {Brightness(40), new SharpenDeviceParameter, Brightness(-10)}));
    const Picture picture = OpenPicture(64, 48, SmallPattern);
    ASSERT_NE(picture.document, nullptr);
    CVellunaMFCDoc* document = picture.document;
    ImageDescriptorRecord* image = picture.image;
    const std::vector<uint8_t>& start = picture.start;
    const int16_t startVersion = picture.startVersion;
    const bool couldUndo = picture.couldUndo;

    EXPECT_TRUE(Command(document, 33345));
    const std::vector<uint8_t> corrected = Pixels(image->planes[0], 7);
    ASSERT_NE(corrected, start);
    EXPECT_EQ(image->changed, 1);
    EXPECT_EQ(TmmGetCloneSource(image->planes[0].tmmImage), startVersion);
    // Versions of another image are never joined to this one's.
    ImageDescriptorRecord* other = MakeImage(24, 3, 8, 8, 5);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(JoinVersionsSince(image, other->planes[0].tmmImage));
    EXPECT_EQ(TmmGetCloneSource(image->planes[0].tmmImage), startVersion);
    FreeImage(other);

    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kUndoToOlder), 0);
    EXPECT_EQ(Pixels(image->planes[0], 7), start);
    EXPECT_EQ(CanUndo(image), couldUndo);
    ASSERT_EQ(SwitchUndoVersion(image, &area, kRedoToNewer), 0);
    EXPECT_EQ(Pixels(image->planes[0], 7), corrected);
    EXPECT_FALSE(CanRedo(image));
    Close(document);
}

TEST_F(AcquireDeviceDocumentTest, DeviceNamesListTheFolderThenTheClosingEntry)
{
    StartDialogHost(); // the strings of the resource library
    ASSERT_EQ(ResourceString(kStringDeviceListEnd), "Other Device");
    std::vector<std::string> names;
    device_.ListDeviceNames(&names);
    EXPECT_EQ(names, (std::vector<std::string>{"No Device", ResourceString(kStringDeviceListEnd)}));

    AcqWriteDevice(devices_.Path("b.dvk"), "Beta", 0);
    AcqWriteDevice(devices_.Path("A.DVK"), "Alpha", 0);
    devices_.Write("notes.txt", "not a device");
    devices_.Write("broken.dvk", "");
    names.clear();
    device_.ListDeviceNames(&names);
    // The unreadable file keeps the name the reused description held.
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Beta", ResourceString(kStringDeviceListEnd)}));
    // A description named like string 143 is left out.
    AcqWriteDevice(devices_.Path("c.dvk"), ResourceString(kStringDeviceListSkipped).c_str(), 0);
    names.clear();
    device_.ListDeviceNames(&names);
    EXPECT_EQ(names.size(), 4u);
    StopDialogHost();
}

TEST_F(AcquireDeviceDocumentTest, TheDeviceMenuListsTheDevicesAndChecksTheChosenOne)
{
    HMENU bar = CreateMenu();
    HMENU image = CreatePopupMenu();
    HMENU devices = CreatePopupMenu();
    AppendMenu(devices, MF_STRING, kDeviceMenuMarker, "(no devices)");
    AppendMenu(image, MF_STRING, 100, "Other");
    AppendMenu(image, MF_POPUP, reinterpret_cast<UINT_PTR>(devices), "Device");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(image), "Image");

    device_.BuildDeviceMenu(bar); // an empty folder leaves the menu empty
    EXPECT_EQ(device_.GetDeviceMenu(), devices);
    EXPECT_EQ(GetMenuItemCount(devices), 0);
    UINT first = 0, last = 0;
    GetDeviceMenuIdRange(&first, &last);
    EXPECT_EQ(first, 0u);

    AppendMenu(devices, MF_STRING, kDeviceMenuMarker, "(no devices)");
    AcqWriteDevice(devices_.Path("one.dvk"), "Camera One", 0);
    AcqWriteDevice(devices_.Path("two.dvk"), "Camera Two", 30);
    device_.BuildDeviceMenu(bar);
    ASSERT_EQ(GetMenuItemCount(devices), 2);
    GetDeviceMenuIdRange(&first, &last);
    // Below the plug-ins' ids: one below their first, unless plug-ins hold it.
    EXPECT_EQ(first, static_cast<UINT>(std::min(GetPluginFirstCommandId() - 1, GetPluginLowestCommandId())));
    EXPECT_EQ(last, first - 1);
    EXPECT_EQ(GetMenuItemID(devices, 0), first);
    char text[40] = {};
    GetMenuString(devices, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Camera Two");

    SelectMenuDevice(&device_, last);
    EXPECT_EQ(device_.GetSelectedDevice(), last);
    EXPECT_STREQ(device_.GetDescription()->Name(), "Camera Two");
    EXPECT_EQ(GetMenuState(devices, 1, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(devices, 0, MF_BYPOSITION) & MF_CHECKED, 0u);
    SelectMenuDevice(&device_, first);
    EXPECT_STREQ(device_.GetDescription()->Name(), "Camera One");
    EXPECT_EQ(GetMenuState(devices, 0, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(devices, 1, MF_BYPOSITION) & MF_CHECKED, 0u);

    // With plug-ins registered the devices take the ids below theirs: the
    // plug-ins' commands are dispatched first.
    ASSERT_LT(ScanPluginFolder(VL_PLUGIN_SAMPLES), GetPluginFirstCommandId());
    AppendMenu(devices, MF_STRING, kDeviceMenuMarker, "(no devices)"); // the menu is found by it
    device_.BuildDeviceMenu(bar);
    ASSERT_EQ(GetMenuItemCount(devices), 2);
    GetDeviceMenuIdRange(&first, &last);
    EXPECT_EQ(first, static_cast<UINT>(GetPluginLowestCommandId()));
    for (UINT id = last; id <= first; ++id)
        EXPECT_EQ(FindPluginModule(id), nullptr) << id;
    EXPECT_NE(FindPluginModule(static_cast<UINT>(GetPluginFirstCommandId() - 1)), nullptr);
    ResetPluginCommandIds();
    DestroyMenu(bar);
}

} // namespace
} // namespace imagedoc_test
