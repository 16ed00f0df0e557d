// The image view core without a window: mouse input reaching the current
// tool or the engine's procedure with the right message and key words,
// status hints, idle steps of the outline, activation, the display, zoom,
// channel and tool commands with their update bodies, and the fit layout.
#include "imagedoc/ImageViewCore.h"

#include <memory>
#include <string>
#include <vector>

#include "imagedoc/ImageCommandExecutor.h"
#include "imagedoc/ImageViewCommands.h"
#include "imagedoc/ImageZoom.h"
#include "imagedoc/tests/DisplayToolRecorder.h"
#include "imagedoc/tests/ViewToolRecorder.h"
#include "imagedoc/testsupport/ImageDocTestSupport.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/TmmManager.h"
#include "model/CommandUiState.h"
#include "model/SelectionOutline.h"
#include "model/UndoStore.h"
#include "platform/win/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Memory.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/Status.h"
#include "tools/CurrentEngineTool.h"
#include "tools/ImageCommandDispatch.h"
#include "tools/EngineToolHooks.h"

namespace {

using imagedoc_test::RecordingViewTool;
using imagedoc_test::ScopedDisplayToolRecorder;
using imagedoc_test::ScopedViewToolRecorder;
using imagedoc_test::Seen;
using imagedoc_test::ToolEvent;

// A core that counts what its scrolling subclass would do.
class CountingViewCore : public ImageViewCore {
public:
    void Invalidate(const ShortRect*) override { ++invalidates; }
    void ImageSizeChanged(int32_t width, int32_t height, int32_t) override { sizes.push_back({width, height}); }
    void Relayout() override { ++relayouts; }

    int invalidates = 0;
    int relayouts = 0;
    std::vector<std::pair<int32_t, int32_t>> sizes;
};

std::vector<ImageWindowRecord*> g_coreFinishedWindows;

class ImageViewCoreTest : public imagedoc_test::ImageDocTest {
protected:
    void SetUp() override
    {
        ImageDocTest::SetUp();
        ApplyLayoutDefaults();
        ResetEngineToolState();
        ResetEngineToolHooks();
        SetViewTrackingFlag(0);
        vl::platform::UseManualClock(0);
        views_ = std::make_unique<ScopedViewToolRecorder>();
        display_ = std::make_unique<ScopedDisplayToolRecorder>();
        core_ = std::make_unique<CountingViewCore>();
        ASSERT_NE(core_->GetImageWindow(), nullptr);
        g_coreFinishedWindows.clear();
    }
    void TearDown() override
    {
        core_.reset();
        delete registry_;
        registry_ = nullptr;
        SetActiveImageWindow(nullptr);
        SetViewTrackingFlag(0);
        ResetEngineToolState();
        ResetEngineToolHooks();
        display_.reset();
        views_.reset();
        vl::platform::UseRealClock();
        ImageDocTest::TearDown();
    }

    // A registry whose current tool records its events.
    RecordingViewTool* UseRecordingTool()
    {
        registry_ = new ToolRegistry;
        auto* tool = new RecordingViewTool;
        registry_->AddTool(tool);
        registry_->SetCurrentTool(tool);
        return tool;
    }

    // The core's window shows a new image of the depth and type at n:d.
    ImageDescriptorRecord* Show(int depth, int type, int n = 1, int d = 1, int width = 64, int height = 48)
    {
        ImageDescriptorRecord* image = MakeImage(depth, type, width, height, 0);
        ImageWindowRecord* window = core_->GetImageWindow();
        window->image = image;
        window->viewMask = AllChannelsFor(depth);
        window->zoomNumerator = static_cast<int16_t>(n);
        window->zoomDenominator = static_cast<int16_t>(d);
        window->zoomedWidth = width * n / d;
        window->zoomedHeight = height * n / d;
        window->clientRect = ShortRect(0, 0, 40, 30);
        window->visible = LongRect(0, 0, std::min(40, width * n / d), std::min(30, height * n / d));
        return image;
    }

    // Makes the image again with the three selection stores beside its
    // channels, as a picture made here has them.
    static void GiveStorePlanes(ImageDescriptorRecord* image)
    {
        ImagePlaneDescriptor& base = image->planes[0];
        const uint8_t channels = base.planeMask;
        FreeImagePixels(&base, 0, image->serial);
        base.planeMask = static_cast<uint8_t>(channels | 0x70);
        ASSERT_GT(CreatePlaneImage(&base), 0);
    }

    static ViewMouseMessage Message(uint16_t word, int16_t x = 5, int16_t y = 6)
    {
        ViewMouseMessage m;
        m.point = ShortPoint(x, y);
        m.message = word;
        return m;
    }

    int CommandsSeen(int16_t code) const
    {
        int n = 0;
        for (const auto& command : Seen().commands)
            if (command.second == code)
                ++n;
        return n;
    }

    std::unique_ptr<ScopedViewToolRecorder> views_;
    std::unique_ptr<ScopedDisplayToolRecorder> display_;
    std::unique_ptr<CountingViewCore> core_;
    ToolRegistry* registry_ = nullptr;
};

// ---- Mouse dispatch ------------------------------------------------------------------------

struct CoreClickCase {
    const char* name;
    uint16_t down, up;
    uint16_t downKeys, upKeys;
};

TEST_F(ImageViewCoreTest, ClicksReachTheToolWithTheirKeyWords)
{
    const CoreClickCase cases[] = {
        {"left click", kViewLeftDown, kViewLeftUp, 0, 0},
        {"Control-click", kViewControlDown, kViewControlUp, 0x1000, 0x1000},
        {"Shift-click", kViewLeftDown | kViewShiftBit, kViewLeftUp | kViewShiftBit, 0x0400, 0},
        {"Control-Shift-click", kViewControlDown | kViewShiftBit, kViewControlUp | kViewShiftBit, 0x1400, 0x1000},
    };
    RecordingViewTool* tool = UseRecordingTool();
    Show(24, kImageTypeRgb);
    for (const CoreClickCase& c : cases) {
        tool->events.clear();
        EXPECT_EQ(core_->OnLButtonDown(Message(c.down)), 1) << c.name;
        EXPECT_EQ(GetViewTrackingFlag(), 1) << c.name;
        EXPECT_EQ(GetCurrentViewCore(), core_.get()) << c.name;
        core_->OnLButtonUp(Message(c.up, 7, 8));
        EXPECT_EQ(GetViewTrackingFlag(), 0) << c.name;
        ASSERT_EQ(tool->events.size(), 2u) << c.name;
        EXPECT_EQ(tool->events[0].kind, "down") << c.name;
        EXPECT_EQ(tool->events[0].keys, c.downKeys) << c.name;
        EXPECT_EQ(tool->events[0].point.x, 5) << c.name;
        EXPECT_EQ(tool->events[0].view, core_.get()) << c.name;
        EXPECT_EQ(tool->events[1].kind, "up") << c.name;
        EXPECT_EQ(tool->events[1].keys, c.upKeys) << c.name;
        EXPECT_EQ(tool->events[1].point.y, 8) << c.name;
    }
    EXPECT_TRUE(views_->log().dispatches.empty());
}

TEST_F(ImageViewCoreTest, WithoutAToolTheEngineProcedureGetsTheMessageWords)
{
    Show(24, kImageTypeRgb);
    core_->OnLButtonDown(Message(kViewControlDown | kViewShiftBit, 3, 4));
    core_->OnLButtonUp(Message(kViewControlUp));
    core_->OnMouseMove(Message(kViewControlKey));
    core_->OnLButtonDblClk(Message(kViewLeftDoubleClick));
    // Without a registry a tick goes to the engine as 0x300.
    ViewMouseMessage tick = Message(0, 9, 9);
    tick.flags = 0x0400;
    core_->OnTimerTick(tick);
    const auto& d = views_->log().dispatches;
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].message, 1540 | 0x1400);
    EXPECT_EQ(d[0].x, 3);
    EXPECT_EQ(d[0].window, core_->GetImageWindow());
    EXPECT_EQ(d[1].message, 517 | 0x1000);
    EXPECT_EQ(d[2].message, 0x200 | 0x1000);
    EXPECT_EQ(d[3].message, 515);
    EXPECT_EQ(d[4].message, 0x300 | 0x0400);

    // With a registry but no current tool a tick does nothing.
    registry_ = new ToolRegistry;
    core_->OnTimerTick(tick);
    EXPECT_EQ(views_->log().dispatches.size(), 5u);
}

TEST_F(ImageViewCoreTest, ReleasesAndPressesOnlyCountWhileAPressIsAccepted)
{
    RecordingViewTool* tool = UseRecordingTool();
    ImageDescriptorRecord* image = Show(24, kImageTypeRgb);
    ASSERT_TRUE(AllocateSelectionOutline(image));
    ShowSelectionOutline(image, 0);

    // A release without an accepted press does nothing.
    core_->OnLButtonUp(Message(kViewLeftUp));
    EXPECT_TRUE(tool->events.empty());
    // A refused press leaves no tracking and the outline hidden.
    tool->downAnswer = 0;
    EXPECT_EQ(core_->OnLButtonDown(Message(kViewLeftDown)), 0);
    EXPECT_EQ(GetViewTrackingFlag(), 0);
    EXPECT_EQ(ShowSelectionOutline(image, 0), 0);
    core_->OnLButtonUp(Message(kViewLeftUp));
    EXPECT_EQ(tool->events.size(), 1u);
    // An accepted press shows the outline again; a second press while it
    // is held is ignored.
    tool->downAnswer = 1;
    EXPECT_EQ(core_->OnLButtonDown(Message(kViewLeftDown)), 1);
    EXPECT_EQ(ShowSelectionOutline(image, 0), 1);
    EXPECT_EQ(core_->OnLButtonDown(Message(kViewLeftDown)), 0);
    EXPECT_EQ(tool->events.size(), 2u);
    core_->OnLButtonUp(Message(kViewLeftUp));
    EXPECT_EQ(ShowSelectionOutline(image, 1), 1);
    EXPECT_EQ(tool->events.size(), 3u);
    FreeSelectionOutline(image);
}

TEST_F(ImageViewCoreTest, MovesTicksAndDoubleClicksReachTheTool)
{
    RecordingViewTool* tool = UseRecordingTool();
    Show(24, kImageTypeRgb);
    EXPECT_EQ(core_->OnMouseMove(Message(kViewControlKey | kViewShiftBit, 11, 12)), 77);
    ViewMouseMessage tick = Message(0, 13, 14);
    tick.flags = kViewControlKey;
    core_->OnTimerTick(tick);
    core_->OnLButtonDblClk(Message(kViewLeftDoubleClick));
    ASSERT_EQ(tool->events.size(), 4u);
    EXPECT_EQ(tool->events[0].kind, "move");
    EXPECT_EQ(tool->events[0].keys, 0x1400);
    EXPECT_EQ(tool->events[1].kind, "cursor");
    EXPECT_EQ(tool->events[1].keys, 0x1400);
    EXPECT_EQ(tool->events[2].kind, "tick");
    EXPECT_EQ(tool->events[2].keys, 0x1000);
    EXPECT_EQ(tool->events[2].point.x, 13);
    EXPECT_EQ(tool->events[3].kind, "double");
}

TEST_F(ImageViewCoreTest, AnOpenTextBoxIsCommittedUnlessTheTextToolPresses)
{
    Show(24, kImageTypeRgb);
    display_->log().textEditOpen = 1;
    core_->OnLButtonDown(Message(kViewLeftDown));
    core_->OnLButtonUp(Message(kViewLeftUp));
    EXPECT_EQ(views_->log().commits, 1);
    SetImageMouseMode(54);
    core_->OnLButtonDown(Message(kViewLeftDown));
    core_->OnLButtonUp(Message(kViewLeftUp));
    EXPECT_EQ(views_->log().commits, 1);
    SetImageMouseMode(0);
    SelectTool(54);
    core_->OnLButtonDown(Message(kViewLeftDown));
    EXPECT_EQ(views_->log().commits, 1);
}

TEST_F(ImageViewCoreTest, SelectionReleasesRepaintTheImageWhenNoColourShows)
{
    struct Case {
        int16_t mode;
        uint16_t planes;
        bool repaint;
    };
    const Case cases[] = {
        {2, 0x87, false}, {2, 0x80, true},  {3, 0x10, true},  {13, 0x287, true},
        {14, 0x81, false}, {15, 0x280, true}, {4, 0x80, false}, {18, 0x80, false},
    };
    Show(24, kImageTypeRgb);
    for (const Case& c : cases) {
        views_->log().refreshedWhole.clear();
        SetImageMouseMode(c.mode);
        core_->GetImageWindow()->viewMask = c.planes;
        core_->OnLButtonDown(Message(kViewLeftDown));
        core_->OnLButtonUp(Message(kViewLeftUp));
        EXPECT_EQ(views_->log().refreshedWhole, c.repaint ? std::vector<bool>{true} : std::vector<bool>{})
            << "mode " << c.mode << " planes " << c.planes;
    }
}

// ---- Status hints ---------------------------------------------------------------------------

TEST_F(ImageViewCoreTest, EachMouseModeShowsItsHint)
{
    struct Hint {
        int16_t code;
        UINT string;   // with the tool-state test failing
        UINT whenSet;  // with it passing
    };
    const Hint hints[] = {
        {1, 1912, 1912},   {2, 1908, 1908},   {3, 1910, 1910},   {4, 1913, 1913},   {5, 1934, 1934},
        {6, 1933, 1933},   {7, 1917, 1917},   {8, 1920, 1920},   {9, 1921, 1921},   {10, 1923, 1923},
        {11, 1925, 1936},  {12, 1931, 1931},  {13, 1907, 1907},  {14, 1909, 1909},  {15, 1911, 1911},
        {16, 1916, 1916},  {17, 1935, 1935},  {18, 1905, 1905},  {19, 1918, 1918},  {20, 1919, 1919},
        {21, 1922, 1922},  {22, 1924, 1924},  {23, 1929, 1929},  {24, 1927, 1928},  {25, 1937, 1937},
        {26, 1932, 1932},  {27, 1906, 1906},  {29, 1902, 1902},  {30, 1904, 1904},  {31, 1903, 1903},
        {33, 1933, 1933},  {34, 1926, 1926},  {35, 1938, 1938},  {48, 1915, 1915},  {52, 1930, 1930},
        {53, 1914, 1914},  {257, 1900, 1900}, {258, 1901, 1901}, {28, 0, 0},        {32, 0, 0},
        {54, 0, 0},        {-1, 0, 0},
    };
    Show(24, kImageTypeRgb);
    for (bool byMode : {true, false})
        for (int state : {0, 1})
            for (const Hint& h : hints) {
                ResetEngineToolState();
                if (byMode)
                    SetImageMouseMode(h.code);
                else
                    SelectTool(h.code);
                views_->log().hintState = state;
                app_->statusMessages.clear();
                core_->OnMouseMove(Message(0));
                const UINT expected = state ? h.whenSet : h.string;
                EXPECT_EQ(app_->statusMessages, expected != 0 ? std::vector<UINT>{expected} : std::vector<UINT>{})
                    << (byMode ? "mode " : "tool ") << h.code << " test " << state;
            }
    // The mouse mode wins over the engine tool.
    SelectTool(5);
    SetImageMouseMode(29);
    app_->statusMessages.clear();
    core_->OnMouseMove(Message(0));
    EXPECT_EQ(app_->statusMessages, std::vector<UINT>{1902});
}

TEST_F(ImageViewCoreTest, NoHintChangesWhileAPressIsTracked)
{
    Show(24, kImageTypeRgb);
    SelectTool(18);
    core_->OnLButtonDown(Message(kViewLeftDown));
    app_->statusMessages.clear();
    core_->OnMouseMove(Message(0));
    EXPECT_TRUE(app_->statusMessages.empty());
    core_->OnLButtonUp(Message(kViewLeftUp));
    core_->OnMouseMove(Message(0));
    EXPECT_EQ(app_->statusMessages, std::vector<UINT>{1905});
}

TEST_F(ImageViewCoreTest, AWhollySelectedImageShowsCursorSevenOnly)
{
    RecordingViewTool* tool = UseRecordingTool();
    ImageDescriptorRecord* image = MakeImage(24, kImageTypeRgb, 30, 20, 0);
    CVellunaMFCDoc* document = OpenPreparedDocument(image);
    ASSERT_NE(document, nullptr);
    core_->SetDocumentData(document);
    core_->GetImageWindow()->image = image;
    SelectTool(18);
    SetCursorShape(kCursorArrow);

    // Selected, built, the base plane current and all of it selected.
    ASSERT_TRUE(AllocateSelectionOutline(image));
    image->outlineShown = 1;
    image->currentPlane = 1;
    image->planes[0].selection = ShortRect(0, 0, 30, 20);
    LockSelectionOutline(image).SetBuilt(1);
    UnlockSelectionOutline();
    app_->statusMessages.clear();
    core_->OnMouseMove(Message(0));
    EXPECT_EQ(GetCursorShape(), kCursorWholeSelection);
    EXPECT_TRUE(tool->events.empty());
    EXPECT_TRUE(app_->statusMessages.empty());

    // A press the tool took gets its moves all the same (a brush stroke
    // goes on past its first dab), and the release ends that.
    core_->OnLButtonDown(Message(kViewLeftDown));
    tool->events.clear();
    core_->OnMouseMove(Message(0));
    EXPECT_EQ(tool->events.size(), 2u);
    EXPECT_TRUE(!tool->events.empty() && tool->events[0].kind == "move");
    core_->OnLButtonUp(Message(kViewLeftUp));
    tool->events.clear();
    core_->OnMouseMove(Message(0));
    EXPECT_TRUE(tool->events.empty());

    // A part of it: the tool again.
    image->planes[0].selection = ShortRect(0, 0, 29, 20);
    core_->OnMouseMove(Message(0));
    EXPECT_EQ(tool->events.size(), 2u);
    core_->SetDocumentData(nullptr);
    FreeSelectionOutline(image);
    Close(document);
}

// ---- Idle time and activation ----------------------------------------------------------------

TEST_F(ImageViewCoreTest, IdleStepsTheOutlineOnTheActiveWindowEvery250Ms)
{
    Show(24, kImageTypeRgb);
    CountingViewCore other;
    other.GetImageWindow()->image = core_->GetImageWindow()->image;
    SetActiveImageWindow(core_->GetImageWindow());
    const int& outlines = display_->log().outlines;

    core_->OnIdle(0);
    other.OnIdle(0);
    EXPECT_EQ(outlines, 0);
    vl::platform::AdvanceClock(249);
    core_->OnIdle(0);
    EXPECT_EQ(outlines, 0);
    vl::platform::AdvanceClock(1);
    core_->OnIdle(0);
    other.OnIdle(0); // not the active window
    EXPECT_EQ(outlines, 1);
    vl::platform::AdvanceClock(200);
    core_->OnIdle(0);
    EXPECT_EQ(outlines, 1);
    vl::platform::AdvanceClock(50);
    // Nothing at all while a press is tracked.
    SetViewTrackingFlag(1);
    core_->OnIdle(0);
    EXPECT_EQ(outlines, 1);
    SetViewTrackingFlag(0);
    core_->OnIdle(0);
    EXPECT_EQ(outlines, 2);

    // The outline timer's tick takes the same step, which it shares with
    // the idle call: a tick just after an idle step draws nothing.
    vl::platform::AdvanceClock(250);
    core_->StepSelectionOutline();
    EXPECT_EQ(outlines, 3);
    core_->OnIdle(0);
    vl::platform::AdvanceClock(100);
    core_->StepSelectionOutline();
    EXPECT_EQ(outlines, 3);
    other.StepSelectionOutline(); // not the active window
    EXPECT_EQ(outlines, 3);
}

TEST_F(ImageViewCoreTest, ActivationTellsTheEngineAndTheTools)
{
    RecordingViewTool* tool = UseRecordingTool();
    ImageDescriptorRecord* image = Show(24, kImageTypeRgb);
    CountingViewCore other;
    other.GetImageWindow()->image = image;
    SetActiveImageWindow(other.GetImageWindow());

    core_->Activate();
    ASSERT_EQ(Seen().commands.size(), 2u);
    EXPECT_EQ(Seen().commands[0], std::make_pair(other.GetImageWindow(), kNoticeWindowDeactivated));
    EXPECT_EQ(Seen().commands[1], std::make_pair(core_->GetImageWindow(), kNoticeWindowActivated));
    EXPECT_EQ(GetCurrentViewCore(), core_.get());
    EXPECT_EQ(registry_->GetTargetView(), core_.get());
    EXPECT_EQ(tool->GetTargetView(), core_.get());
    EXPECT_EQ(core_->IsEnabled(), 1);

    // The crop frame's pending work ends; the outline goes with its block.
    SetToolFinishCallback29([](ImageWindowRecord* window) { g_coreFinishedWindows.push_back(window); });
    SelectTool(29);
    ASSERT_TRUE(AllocateSelectionOutline(image));
    core_->Deactivate();
    EXPECT_EQ(g_coreFinishedWindows, std::vector<ImageWindowRecord*>{core_->GetImageWindow()});
    EXPECT_EQ(views_->log().erases, 1);
    EXPECT_EQ(image->outline, nullptr);
    ASSERT_FALSE(tool->events.empty());
    EXPECT_EQ(tool->events.back().kind, "view off");
    EXPECT_EQ(core_->IsEnabled(), 0);
}

// ---- Commands and their update bodies ------------------------------------------------------

// Enabled and checked per image kind: 1-bit, 8-bit indexed, 24-bit, 32-bit.
struct CoreCommandCase {
    UINT command;
    uint16_t planes;   // the window's viewed planes
    int enabled[4];    // -1: left as it is
    int checked[4];
};

TEST_F(ImageViewCoreTest, ChannelAndOverlayCommandsCheckAndEnableByImageKind)
{
    const CoreCommandCase cases[] = {
        // All channels: checked when the low byte is the image's all value.
        {32936, 0x81, {1, 1, 1, 1}, {1, 1, 0, 0}},
        {32936, 0x287, {1, 1, 1, 1}, {0, 0, 1, 0}},
        {32936, 0x8F, {1, 1, 1, 1}, {0, 0, 0, 1}},
        // Red, green, blue of an RGB image.
        {32937, 0x01, {0, 0, 1, 0}, {1, 1, 1, 1}},
        {32939, 0x04, {0, 0, 1, 0}, {1, 1, 1, 1}},
        {32938, 0x04, {0, 0, 1, 0}, {0, 0, 0, 0}},
        // The four channels of a 32-bit image.
        {32940, 0x01, {0, 0, 0, 1}, {1, 1, 1, 1}},
        {32943, 0x08, {0, 0, 0, 1}, {1, 1, 1, 1}},
        // Separate planes and the mask: not for 1-bit or indexed images.
        {32944, 0x10, {0, 0, 1, 1}, {1, 1, 1, 1}},
        {32946, 0x40, {0, 0, 1, 1}, {1, 1, 1, 1}},
        {32947, 0x80, {0, 0, 1, 1}, {1, 1, 1, 1}},
        {32947, 0x280, {0, 0, 1, 1}, {0, 0, 0, 0}},
        {32948, 0x280, {0, 0, 1, 1}, {1, 1, 1, 1}},
        {32948, 0x80, {0, 0, 1, 1}, {0, 0, 0, 0}},
        // Mask overlay: never for an indexed image.
        {kCmdToggleMaskOverlay, 0x81, {1, 0, 1, 1}, {1, 0, 1, 1}},
        // Overlay colours: the window's colour is red; enabled left alone
        // but for indexed images.
        {kCmdOverlayRed, 0x81, {-1, 0, -1, -1}, {1, 0, 1, 1}},
        {kCmdOverlayRed + 3, 0x81, {-1, 0, -1, -1}, {0, 0, 0, 0}},
        // The outline toggle: always enabled, checked by flag bit 1 (off).
        {kCmdToggleSelectionOutline, 0x81, {1, 1, 1, 1}, {0, 0, 0, 0}},
    };
    const int depths[4] = {1, 8, 24, 32};
    const int types[4] = {kImageTypeBitmap, kImageTypeIndexed, kImageTypeRgb, kImageTypeFourChannel};
    SetSelectionDisplayFlags(kDisplayFlagOverlay);
    for (int kind = 0; kind < 4; ++kind) {
        GiveStorePlanes(Show(depths[kind], types[kind]));
        core_->GetImageWindow()->color = 0x80; // dark red
        for (const CoreCommandCase& c : cases) {
            core_->GetImageWindow()->viewMask = c.planes;
            CommandUiState state;
            state.checkState = -5;
            if (c.command == kCmdToggleMaskOverlay)
                core_->UpdateToggleMaskOverlay(&state);
            else if (c.command == kCmdToggleSelectionOutline)
                core_->UpdateToggleSelectionOutline(&state);
            else if (c.command >= kCmdOverlayRed && c.command <= kCmdOverlayYellow)
                core_->UpdateOverlayColor(c.command, &state);
            else
                core_->UpdateShowChannel(c.command, &state);
            EXPECT_EQ(state.enabled, c.enabled[kind]) << c.command << " on " << depths[kind] << " bits";
            EXPECT_EQ(state.checkState, c.checked[kind]) << c.command << " on " << depths[kind] << " bits";
        }
    }
}

// An opened picture has no selection stores: showing one would draw a plane
// that is not there (the window kept whatever the screen held), so the three
// store views are greyed while the mask views stay.
TEST_F(ImageViewCoreTest, TheStoreViewsAreGreyedForAPictureWithoutStores)
{
    for (int depth : {24, 32}) {
        Show(depth, depth == 24 ? kImageTypeRgb : kImageTypeFourChannel);
        const struct {
            UINT command;
            int enabled;
        } cases[] = {{32944, 0}, {32945, 0}, {32946, 0}, {32947, 1}, {32948, 1}};
        for (const auto& c : cases) {
            CommandUiState state;
            core_->UpdateShowChannel(c.command, &state);
            EXPECT_EQ(state.enabled, c.enabled) << c.command << " on " << depth << " bits";
        }
    }
}

// Fit in Window on a window that already shows the whole picture keeps 1:1
// as one to one, so that Zoom In is still offered (it steps to 2:1).
TEST_F(ImageViewCoreTest, FittingAPictureThatFillsItsWindowExactlyLeavesZoomInOffered)
{
    Show(24, kImageTypeRgb, 1, 1, 320, 240);
    ImageWindowRecord* window = core_->GetImageWindow();
    window->clientRect = ShortRect(0, 0, 320, 240);
    window->viewMask |= kViewFitInWindow;
    ApplyViewFitMode(window);
    EXPECT_EQ(window->zoomNumerator, 1);
    EXPECT_EQ(window->zoomDenominator, 1);
    EXPECT_NE(window->viewMask & kViewFitInWindow, 0);
    CommandUiState in, actual;
    core_->UpdateZoomIn(&in);
    core_->UpdateActualPixels(&actual);
    EXPECT_EQ(in.enabled, 1);
    EXPECT_EQ(actual.enabled, 0);
}

TEST_F(ImageViewCoreTest, ZoomAndToolCommandsCheckAndEnable)
{
    struct ZoomCase {
        int n, d;
        int in, out, actual;
    };
    // 64 x 48 image: 8:1 is the limit of zoom in, 1:8 of zoom out.
    const ZoomCase zooms[] = {
        {1, 1, 1, 1, 0}, {8, 1, 0, 1, 1}, {7, 1, 1, 1, 1}, {1, 8, 1, 0, 1}, {2, 8, 1, 1, 1}, {1, 7, 1, 1, 1},
    };
    for (const ZoomCase& z : zooms) {
        Show(24, kImageTypeRgb, z.n, z.d);
        CommandUiState in, out, actual, fit;
        core_->UpdateZoomIn(&in);
        core_->UpdateZoomOut(&out);
        core_->UpdateActualPixels(&actual);
        core_->UpdateFitInWindow(&fit);
        EXPECT_EQ(in.enabled, z.in) << z.n << ":" << z.d;
        EXPECT_EQ(out.enabled, z.out) << z.n << ":" << z.d;
        EXPECT_EQ(actual.enabled, z.actual) << z.n << ":" << z.d;
        EXPECT_EQ(fit.enabled, 1);
        EXPECT_EQ(fit.checkState, 0);
    }
    // An enlargement out of range: 3:1 of a 12000-pixel-wide image would
    // pass 32767 screen pixels.
    Show(8, kImageTypeGrey, 2, 1, 12000, 10);
    CommandUiState in;
    core_->UpdateZoomIn(&in);
    EXPECT_EQ(in.enabled, 0);

    Show(24, kImageTypeRgb);
    core_->GetImageWindow()->viewMask |= kViewFitInWindow;
    CommandUiState fit;
    core_->UpdateFitInWindow(&fit);
    EXPECT_EQ(fit.checkState, 1);

    // Tool shortcuts: the radio choice follows the mouse mode.
    core_->SelectToolShortcut(18);
    EXPECT_EQ(GetEffectiveToolId(), 18);
    EXPECT_EQ(GetImageMouseMode(), 18);
    CommandUiState zoomTool, zoomOutTool;
    core_->UpdateSelectToolShortcut(18, &zoomTool);
    core_->UpdateSelectToolShortcut(27, &zoomOutTool);
    EXPECT_EQ(zoomTool.checkState, 1);
    EXPECT_EQ(zoomOutTool.checkState, 0);
    EXPECT_EQ(zoomOutTool.enabled, 1);

    // While a text box is edited all of them are disabled.
    display_->log().textEditOpen = 1;
    CommandUiState states[6];
    core_->UpdateZoomIn(&states[0]);
    core_->UpdateZoomOut(&states[1]);
    core_->UpdateFitInWindow(&states[2]);
    core_->UpdateActualPixels(&states[3]);
    core_->UpdateSelectToolShortcut(18, &states[4]);
    core_->UpdateEnabledUnlessTextEdit(&states[5]);
    for (const CommandUiState& state : states)
        EXPECT_EQ(state.enabled, 0);
}

// The zoom commands are offered exactly when they change the ratio: a fit
// below 1:8 (any ratio down to 1:16) cannot be zoomed out but is zoomed in
// (to 1:8); 1:16 and 1:32 are never reached.
TEST_F(ImageViewCoreTest, ZoomCommandsAreOfferedExactlyWhenTheyChangeTheRatio)
{
    struct ZoomCase {
        int n, d;
        int in, out;
    };
    // A 64 x 48 image; the fits 300:4000, 300:2800, 300:2500 and 300:2000
    // step from 1:13, 1:9, 1:8 and 1:6.
    const ZoomCase zooms[] = {
        {1, 1, 1, 1},       {8, 1, 0, 1},       {1, 8, 1, 0},       {1, 9, 1, 0},
        {1, 10, 1, 0},      {1, 16, 1, 0},      {300, 4000, 1, 0},  {300, 2800, 1, 0},
        {300, 2500, 1, 0},  {300, 2000, 1, 1},  {480, 1024, 1, 1},
    };
    for (const ZoomCase& z : zooms) {
        SCOPED_TRACE(std::to_string(z.n) + ":" + std::to_string(z.d));
        ImageWindowRecord* window = core_->GetImageWindow();
        const auto changes = [&](void (ImageViewCore::*command)()) {
            Show(24, kImageTypeRgb, z.n, z.d);
            (core_.get()->*command)();
            return window->zoomNumerator != z.n || window->zoomDenominator != z.d ? 1 : 0;
        };
        Show(24, kImageTypeRgb, z.n, z.d);
        CommandUiState in, out;
        core_->UpdateZoomIn(&in);
        core_->UpdateZoomOut(&out);
        EXPECT_EQ(in.enabled, z.in);
        EXPECT_EQ(out.enabled, z.out);
        EXPECT_EQ(changes(&ImageViewCore::ZoomIn), z.in);
        EXPECT_EQ(changes(&ImageViewCore::ZoomOut), z.out);

        // Every preset other than the ratio shown is offered exactly when
        // choosing it zooms.
        for (int index = 1; index <= kZoomPresetCount; ++index) {
            int16_t pn = 0, pd = 0;
            ASSERT_TRUE(GetZoomPreset(index, &pn, &pd));
            if (pn * z.d == pd * z.n)
                continue;
            Show(24, kImageTypeRgb, z.n, z.d);
            CommandUiState preset;
            core_->UpdateZoomPreset(index, &preset);
            EXPECT_EQ(preset.enabled, ::SetZoomPreset(window, index)) << pn << ":" << pd;
        }
    }
}

TEST_F(ImageViewCoreTest, AColourAlreadySetWritesNoPreference)
{
    Show(24, kImageTypeRgb);
    ImageWindowRecord* window = core_->GetImageWindow();
    EXPECT_EQ(window->color, 0x000080u); // the preferred colour at construction
    SetPreferredOverlayColor(0x123456);
    core_->SetOverlayColor(kCmdOverlayRed);
    EXPECT_EQ(GetPreferredOverlayColor(), 0x123456u);
    EXPECT_EQ(core_->invalidates, 0);
    core_->SetOverlayColor(kCmdOverlayRed + 3); // cyan
    EXPECT_EQ(window->color, 0x808000u);
    EXPECT_EQ(GetPreferredOverlayColor(), 0x808000u);
    EXPECT_EQ(core_->invalidates, 1);
}

TEST_F(ImageViewCoreTest, ViewedPlanesAlreadyShownChangeNothing)
{
    ImageDescriptorRecord* image = Show(24, kImageTypeRgb);
    ImageWindowRecord* window = core_->GetImageWindow();
    core_->SetViewedPlanes(0x87);
    EXPECT_TRUE(Seen().commands.empty());
    EXPECT_TRUE(core_->sizes.empty());
    // Also when the flags add the overlay bit to the value given.
    SetSelectionDisplayFlags(kDisplayFlagOverlay);
    window->viewMask = 0x287;
    core_->SetViewedPlanes(0x87);
    EXPECT_TRUE(Seen().commands.empty());

    core_->ShowChannel(32937); // red
    EXPECT_EQ(window->viewMask, 0x201);
    EXPECT_EQ(CommandsSeen(kNoticeWindowActivated), 1);
    ASSERT_EQ(core_->sizes.size(), 1u);
    EXPECT_EQ(core_->sizes[0], std::make_pair(int32_t{64}, int32_t{48}));

    // A floating plane of other channels is settled first.
    image->currentPlane = 2;
    image->layerFlags = 0x81;
    core_->ShowAllChannels();
    EXPECT_EQ(window->viewMask, 0x287);
    ASSERT_EQ(Seen().commands.size(), 3u);
    EXPECT_EQ(Seen().commands[1].second, kCommandSettleFloatingPlane);
    image->currentPlane = 1;
}

TEST_F(ImageViewCoreTest, DisplayToggles)
{
    ImageDescriptorRecord* image = Show(24, kImageTypeRgb);
    CountingViewCore other;
    other.GetImageWindow()->image = image;
    other.GetImageWindow()->color = 0;
    SetPreferredOverlayColor(0x8000);
    image->outlineShown = 1; // a selection in the image
    ASSERT_TRUE(AllocateSelectionOutline(image));

    core_->ToggleMaskOverlay();
    EXPECT_EQ(GetSelectionDisplayFlags() & kDisplayFlagOverlay, kDisplayFlagOverlay);
    EXPECT_EQ(core_->GetImageWindow()->viewMask, 0x287);
    EXPECT_EQ(other.GetImageWindow()->viewMask & kViewMaskOverlay, kViewMaskOverlay);
    EXPECT_EQ(other.GetImageWindow()->color, 0x8000u);
    // Once for the toggle, once for each window whose image has a selection.
    EXPECT_EQ(core_->invalidates, 3);
    core_->ToggleMaskOverlay();
    EXPECT_EQ(GetSelectionDisplayFlags() & kDisplayFlagOverlay, 0);
    EXPECT_EQ(other.GetImageWindow()->viewMask & kViewMaskOverlay, 0);

    SetSelectionDisplayFlags(0);
    core_->ToggleSelectionOutline();
    EXPECT_EQ(GetSelectionDisplayFlags() & kDisplayFlagOutline, kDisplayFlagOutline);
    EXPECT_TRUE(Seen().commands.empty());
    core_->ToggleSelectionOutline();
    EXPECT_EQ(GetSelectionDisplayFlags() & kDisplayFlagOutline, 0);
    EXPECT_EQ(CommandsSeen(kCommandRepaintSelectionBounds), 1);
    image->outlineShown = 0;
    FreeSelectionOutline(image);
}

TEST_F(ImageViewCoreTest, ZoomCommandsAndPresets)
{
    Show(24, kImageTypeRgb);
    ImageWindowRecord* window = core_->GetImageWindow();
    const int beeps = vl::platform::BeepCount();
    core_->SetZoomPreset(7); // 1:1 at 1:1: refused
    EXPECT_EQ(vl::platform::BeepCount(), beeps + 1);
    core_->SetZoomPreset(8); // 2:1
    EXPECT_EQ(vl::platform::BeepCount(), beeps + 1);
    EXPECT_EQ(window->zoomNumerator, 2);

    core_->ZoomIn();
    EXPECT_EQ(window->zoomNumerator, 3);
    core_->ZoomOut();
    core_->ZoomOut();
    EXPECT_EQ(window->zoomNumerator, 1);
    EXPECT_EQ(window->zoomDenominator, 1);
    core_->ZoomOut();
    EXPECT_EQ(window->zoomDenominator, 2);
    core_->ActualPixels();
    EXPECT_EQ(window->zoomDenominator, 1);
    // Each told the geometry (the refused preset did not): the zoomed size,
    // the image size for 1:1.
    ASSERT_EQ(core_->sizes.size(), 6u);
    EXPECT_EQ(core_->sizes[0], std::make_pair(int32_t{128}, int32_t{96}));
    EXPECT_EQ(core_->sizes[1], std::make_pair(int32_t{192}, int32_t{144}));
    EXPECT_EQ(core_->sizes[4], std::make_pair(int32_t{32}, int32_t{24}));
    EXPECT_EQ(core_->sizes[5], std::make_pair(int32_t{64}, int32_t{48}));

    core_->FitInWindow();
    EXPECT_EQ(window->viewMask & kViewFitInWindow, kViewFitInWindow);
    EXPECT_EQ(core_->relayouts, 1);
}

// ---- Fit layout --------------------------------------------------------------------------------

struct CoreFitCase {
    const char* name;
    int width, height;   // the image
    ShortRect area;      // what the view may take
    int n, d;
    int zoomedWidth, zoomedHeight;
    bool fitKept;
    ShortRect taken;
};

//   the area 200 x 100          a 400 x 100 image: 1:2 by width
//   +------------+              +------------+
//   |            |              |############|  200 x 50
//   |            |              +------------+
//   +------------+
TEST_F(ImageViewCoreTest, FitLayoutNeverEnlargesNorGoesBelowOneSixteenth)
{
    const CoreFitCase cases[] = {
        {"wide image", 400, 100, ShortRect(0, 0, 200, 100), 200, 400, 200, 50, true, ShortRect(0, 0, 200, 50)},
        {"tall image", 100, 400, ShortRect(10, 20, 210, 120), 100, 400, 25, 100, true, ShortRect(0, 0, 25, 100)},
        {"smaller image", 50, 40, ShortRect(0, 0, 200, 100), 1, 1, 50, 40, false, ShortRect(0, 0, 50, 40)},
        {"huge image", 8000, 8000, ShortRect(0, 0, 100, 100), 1, 16, 500, 500, true, ShortRect(0, 0, 100, 100)},
        // 300 x 256 passes 16 bits: kept in 16 bits it would fit by height
        // and show the picture 100 x 100, out of shape.
        {"32-bit ratio", 300, 200, ShortRect(0, 0, 100, 100), 100, 300, 100, 66, true, ShortRect(0, 0, 100, 66)},
        // An empty area fits nothing.
        {"no width", 100, 100, ShortRect(0, 0, 0, 50), 1, 1, 100, 100, true, ShortRect(0, 0, 0, 50)},
        {"no height", 100, 100, ShortRect(5, 5, 60, 5), 1, 1, 100, 100, true, ShortRect(0, 0, 55, 0)},
    };
    for (const CoreFitCase& c : cases) {
        Show(8, kImageTypeGrey, 1, 1, c.width, c.height);
        ImageWindowRecord* window = core_->GetImageWindow();
        window->viewMask |= kViewFitInWindow;
        ShortRect rect = c.area;
        core_->FitLayout(&rect);
        EXPECT_EQ(window->zoomNumerator, c.n) << c.name;
        EXPECT_EQ(window->zoomDenominator, c.d) << c.name;
        EXPECT_EQ(window->zoomedWidth, c.zoomedWidth) << c.name;
        EXPECT_EQ(window->zoomedHeight, c.zoomedHeight) << c.name;
        EXPECT_EQ((window->viewMask & kViewFitInWindow) != 0, c.fitKept) << c.name;
        EXPECT_TRUE(rect.Equals(c.taken)) << c.name << ": " << rect.left << "," << rect.top << "," << rect.right
                                          << "," << rect.bottom;
        if (c.area.right > c.area.left && c.area.bottom > c.area.top) {
            EXPECT_EQ(window->visible.left, c.area.left) << c.name;
            EXPECT_EQ(window->visible.top, c.area.top) << c.name;
            EXPECT_LE(window->zoomNumerator, window->zoomDenominator) << c.name;
        }
    }
    // Without the fit bit only the rectangle is cut to the zoomed image.
    Show(8, kImageTypeGrey, 1, 1, 30, 20);
    ShortRect rect(0, 0, 100, 100);
    core_->FitLayout(&rect);
    EXPECT_TRUE(rect.Equals(ShortRect(0, 0, 30, 20)));
    EXPECT_EQ(core_->GetImageWindow()->zoomNumerator, 1);
}

// ---- Window notices --------------------------------------------------------------------------

TEST_F(ImageViewCoreTest, WindowNoticesActivateDeactivateAndClose)
{
    SetImageCommandRunner(nullptr);
    ImageDescriptorRecord* image = Show(8, kImageTypeIndexed);
    ImageWindowRecord* window = core_->GetImageWindow();
    EXPECT_EQ(ExecuteImageCommand(nullptr, kNoticeWindowActivated), 0);
    EXPECT_EQ(ExecuteImageCommand(window, 5048), 0); // outside the table: nothing
    EXPECT_EQ(GetCommandWindow(), window);

    SetSmoothMaskBlend(1);
    image->outlineShown = 0;
    EXPECT_EQ(ExecuteImageCommand(window, kNoticeWindowActivated), 0);
    EXPECT_EQ(GetActiveImageWindow(), window);
    EXPECT_EQ(GetSmoothMaskBlend(), 0); // an indexed base plane takes thresholded writes
    EXPECT_NE(image->outline, nullptr);

    EXPECT_EQ(ExecuteImageCommand(window, kNoticeWindowDeactivated), 0);
    EXPECT_EQ(image->outline, nullptr);
    EXPECT_EQ(views_->log().erases, 1);
    EXPECT_EQ(GetActiveImageWindow(), window);

    image->type = kImageTypeGrey;
    image->planes[0].type = kImageTypeGrey;
    ExecuteImageCommand(window, kNoticeWindowActivated);
    EXPECT_EQ(GetSmoothMaskBlend(), 1);
    EXPECT_EQ(ExecuteImageCommand(window, kNoticeWindowClosed), 0);
    EXPECT_EQ(GetActiveImageWindow(), nullptr);
    EXPECT_EQ(GetCommandWindow(), nullptr);
    FreeSelectionOutline(image);

    // The default window keeps no outline block of its own.
    ASSERT_EQ(PrepareDefaultImageWindow(), 0);
    ImageWindowRecord* defaultWindow = GetDefaultImageWindow();
    ImageDescriptorRecord* previous = defaultWindow->image;
    defaultWindow->image = image;
    ExecuteImageCommand(defaultWindow, kNoticeWindowActivated);
    EXPECT_EQ(image->outline, nullptr);
    defaultWindow->image = previous;
    SetActiveImageWindow(nullptr);
    SetImageCommandRunner([](ImageWindowRecord* w, int16_t code) -> int16_t {
        Seen().commands.push_back({w, code});
        return 0;
    });
}

TEST_F(ImageViewCoreTest, ADeactivatedWindowsVersionsGoBehindTheOthersOnThePurgeableList)
{
    SetImageCommandRunner(nullptr);
    ImageDescriptorRecord* image = Show(8, kImageTypeGrey);
    // The window's image: an older and a newer version around the current.
    ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
    ASSERT_EQ(SaveUndoRegion(image, 0, 129, 1), 0);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image, &area, kCommandUndo), 0);
    const int16_t current = image->planes[0].tmmImage;
    const int16_t older = TmmGetCloneSource(current);
    const int16_t newer = TmmGetClone(current);
    ASSERT_GT(older, 0);
    ASSERT_GT(newer, 0);
    // Another image, put on the list after them.
    ImageDescriptorRecord* other = MakeImage(8, kImageTypeGrey, 32, 32, 0);
    const int16_t others = other->planes[0].tmmImage;
    ASSERT_EQ(TmmMarkPurgeable(others), 0);
    // A third image is the current one of the tiled memory, so that none
    // above is kept by being current.
    ImageDescriptorRecord* third = MakeImage(8, kImageTypeGrey, 8, 8, 0);
    ASSERT_GE(TmmSelectImage(third->planes[0].tmmImage), 0);
    EXPECT_EQ(TmmOldestFreePurgeable(), TmmValidateHandle(older));

    ExecuteImageCommand(core_->GetImageWindow(), kNoticeWindowDeactivated);
    ASSERT_GE(TmmSelectImage(third->planes[0].tmmImage), 0);
    EXPECT_EQ(TmmOldestFreePurgeable(), TmmValidateHandle(others));
    TmmUnmarkPurgeable(others);
    SetActiveImageWindow(nullptr);
}

} // namespace
