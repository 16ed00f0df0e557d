// The engine command dispatcher: the mouse mode every command sets, the
// overlay colour and its menu check, channel views, mode conversions, the
// fit modes with their limits, and commands without a window.
#include "tools/ImageCommandDispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/ImageCommands.h"
#include "model/ImageModeConversion.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/Menu.h"
#include "platform/testsupport/TempFolder.h"
#include "prefs/PreferencesBlock.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "model/DisplayToolCalls.h"
#include "tools/EditToolCalls.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ImageMouseModes.h"

namespace {

std::vector<int16_t> g_dispatchExecuted;
std::vector<int16_t> g_dispatchConverted;

// Takes the place of the real command runner: a command the dispatcher passes on is noted and
// reported as successful, but nothing is carried out.
int16_t DispatchRecordCommand(ImageWindowRecord*, int16_t code)
{
    g_dispatchExecuted.push_back(code);
    return 0;
}
// Notes the conversion without touching the image, so a test sees that the converter was asked and
// with which code.
int16_t DispatchRecordConversion(ImageWindowRecord*, ImageDescriptorRecord*, int16_t code)
{
    g_dispatchConverted.push_back(code);
    return 0;
}
void DispatchIgnoreReport(int16_t, int16_t) {}

// Gives a test one window record and replaces the dispatcher's outlets with recorders. Tests
// either attach a real image with Show or link a bare descriptor by hand; in the second case they
// must unlink it before it goes out of scope.
class ImageCommandDispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(DispatchIgnoreReport);
        g_dispatchExecuted.clear();
        g_dispatchConverted.clear();
        SetImageCommandRunner(DispatchRecordCommand);
        SetImageModeConverter(DispatchRecordConversion);
        // The remembered colour command, the tool state and the mouse modes outlive a test, so
        // they are brought back to their starting point before the mouse modes are installed.
        ResetOverlayColorCommand();
        ResetEngineToolState();
        ResetImageMouseModes();
        InstallImageMouseModes();
        // The display flags and overlay colour are preferences shared by the process; they are
        // saved here and put back in TearDown.
        flags_ = GetSelectionDisplayFlags();
        color_ = GetPreferredOverlayColor();
        record_ = AllocateImageWindowRecord();
        ASSERT_NE(record_, nullptr);
        // View 0x87 is the all-channel view of an RGB image; the zoom starts at 1:1 in a client
        // area of 500 x 400.
        record_->viewMask = 0x87;
        record_->zoomNumerator = record_->zoomDenominator = 1;
        record_->clientRect = ShortRect(0, 0, 500, 400);
    }
    void TearDown() override
    {
        // The mode is ended first, while the window, its image and the recorders are still there
        // for whatever that sets off.
        SetImageMouseMode(0);
        ResetImageMouseModes();
        SetEditToolCalls(nullptr);
        SetViewDispatchCalls(nullptr);
        SetDisplayToolCalls(nullptr);
        // The engine must let go of the active window before its image and record are freed.
        SetActiveImageWindow(nullptr);
        for (ImageDescriptorRecord* image : images_)
            FreeImage(image);
        FreeImageWindowRecord(record_);
        SetSelectionDisplayFlags(flags_);
        SetPreferredOverlayColor(color_);
        SetImageCommandRunner(nullptr);
        SetImageModeConverter(nullptr);
        ResetOverlayColorCommand();
        ResetEngineToolState();
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
    }
    // May be called repeatedly: the record is pointed at the new image while the earlier ones wait
    // in images_ for TearDown.
    ImageDescriptorRecord* Show(int depth, int type, int width, int height)
    {
        ImageDescriptorRecord* image = MakeFilledImage(depth, type, width, height, 9);
        images_.push_back(image);
        record_->image = image;
        SetActiveImageWindow(record_);
        return image;
    }

    vl::test::TempFolder folder_;
    std::unique_ptr<ScopedEngineMemory> memory_;
    ImageWindowRecord* record_ = nullptr;
    std::vector<ImageDescriptorRecord*> images_;
    int flags_ = 0;
    uint32_t color_ = 0;
};

TEST_F(ImageCommandDispatchTest, OverlayColourCommandsAndTheMenuCheck)
{
    Show(24, kImageTypeRgb, 40, 30);
    HWND owner = vl::test::MakeOwnerWindow("Main", 0, 0, 300, 200);
    SetEngineOwnerWindow(owner);
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    for (UINT id = 5081; id <= 5086; ++id)
        AppendMenu(popup, MF_STRING, id, "Colour");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "View");
    SetMenu(owner, bar);
    // The menu starts out agreeing with the remembered command, so the later checks can show the
    // mark moving from 5086 to 5081.
    CheckMenuItem(bar, 5086, MF_BYCOMMAND | MF_CHECKED);

    // 5086 is already the remembered command: the preferences keep theirs.
    SetPreferredOverlayColor(0x00123456);
    DispatchImageCommand(record_, 5086);
    EXPECT_EQ(GetPreferredOverlayColor(), 0x00123456u);
    EXPECT_EQ(GetOverlayColorCommand(), 5086);

    // The colour holds red in its lowest byte, so 0x000080 is red at 128. The comparison leaves
    // out the top byte. The preference, the window's own colour and the menu mark must all follow
    // the command.
    DispatchImageCommand(record_, 5081);
    EXPECT_EQ(GetPreferredOverlayColor() & 0xFFFFFF, 0x000080u); // red 128
    EXPECT_EQ(record_->color & 0xFFFFFF, 0x000080u);
    EXPECT_EQ(GetOverlayColorCommand(), 5081);
    EXPECT_NE(GetMenuState(bar, 5081, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_EQ(GetMenuState(bar, 5086, MF_BYCOMMAND) & MF_CHECKED, 0u);
    DispatchImageCommand(record_, 5084);
    EXPECT_EQ(GetPreferredOverlayColor() & 0xFFFFFF, 0x808000u); // green and blue 128

    // DestroyWindow would also destroy a menu still attached, so the bar is detached and destroyed
    // by itself, taking its popup along.
    SetMenu(owner, nullptr);
    DestroyMenu(bar);
    // The engine forgets the owner before the window is destroyed, so it never holds a dead
    // handle.
    SetEngineOwnerWindow(nullptr);
    DestroyWindow(owner);
}

TEST_F(ImageCommandDispatchTest, ChannelViewsByDepthAndOverlay)
{
    struct Case {
        int depth, type;
        int flags;
        int16_t command;
        uint16_t view;
    };
    // Command 5240 shows all channels of the depth: 0x81 for 8 bits, 0x87 for 24, 0x8F for 32,
    // plus the overlay bit 0x200 when display flag 1 is set. 5241 gives 0x80 whatever the flag,
    // while 5249 adds 0x200 even with the flag off. Single channels drop 0x80: 5243 with the flag
    // gives 0x202.
    for (const Case& c : {Case{24, kImageTypeRgb, 1, 5240, 0x287}, Case{8, kImageTypeGrey, 1, 5240, 0x281},
                          Case{32, 4, 0, 5240, 0x8F}, Case{24, kImageTypeRgb, 1, 5241, 0x80},
                          Case{24, kImageTypeRgb, 0, 5241, 0x80}, Case{24, kImageTypeRgb, 0, 5249, 0x280},
                          Case{24, kImageTypeRgb, 1, 5243, 0x202}, Case{32, 4, 0, 5248, 0x08},
                          Case{24, kImageTypeRgb, 0, 5270, 0x40}}) {
        Show(c.depth, c.type, 20, 10);
        // No row expects the view 0x01, so the first dispatch is bound to be a change and must
        // send the activation notice.
        record_->viewMask = 0x01;
        SetSelectionDisplayFlags(c.flags);
        g_dispatchExecuted.clear();
        DispatchImageCommand(record_, c.command);
        EXPECT_EQ(record_->viewMask, c.view) << c.command << " at " << c.depth;
        // The window is activated again to rebuild its palettes.
        EXPECT_EQ(g_dispatchExecuted, std::vector<int16_t>{kNoticeWindowActivated});
        // The same view again changes nothing.
        g_dispatchExecuted.clear();
        DispatchImageCommand(record_, c.command);
        EXPECT_TRUE(g_dispatchExecuted.empty());
    }
}

TEST_F(ImageCommandDispatchTest, ModeConversionsDropTheSelectionFirst)
{
    // Converting to the kind the image already has still drops the selection, but the converter is
    // not called.
    ImageDescriptorRecord* grey = Show(8, kImageTypeGrey, 20, 10);
    DispatchImageCommand(record_, 5251); // to grey: nothing more to do
    EXPECT_EQ(g_dispatchExecuted, std::vector<int16_t>{kCommandSelectNone});
    EXPECT_TRUE(g_dispatchConverted.empty());
    EXPECT_EQ(grey->type, kImageTypeGrey);
    g_dispatchExecuted.clear();
    DispatchImageCommand(record_, 5252); // grey to RGB goes to the converter
    EXPECT_EQ(g_dispatchExecuted, std::vector<int16_t>{kCommandSelectNone});
    EXPECT_EQ(g_dispatchConverted, std::vector<int16_t>{5252});
}

TEST_F(ImageCommandDispatchTest, EveryOtherCommandEndsTheMouseModeAndTheCropFrame)
{
    // A frame is drawn with the mouse before every command, so the check after it shows that the
    // command itself removed the frame.
    Show(24, kImageTypeRgb, 300, 200);
    record_->visible = LongRect(0, 0, 300, 200);
    struct Case {
        int16_t command, mode;
    };
    // Commands that start a mouse mode set their own: 5167 gives 257, 5168 gives 258, 8072 gives
    // 64 and 8077 gives 69. The remaining ones have no mode and must leave 0 rather than the 29
    // set before.
    for (const Case& c : {Case{5167, 257}, Case{5168, 258}, Case{8072, 64}, Case{8077, 69}, Case{5430, 0},
                          Case{5040, 0}, Case{5343, 0}, Case{5500, 0}, Case{5341, 0}}) {
        SetImageMouseMode(29);
        // The three calls are a left button press, a move and a release, by their Windows message
        // numbers; together they drag a frame from (10, 10) to (60, 60).
        TrackImageMouse(record_, 0x201, 10, 10);
        TrackImageMouse(record_, 0x200, 60, 60);
        TrackImageMouse(record_, 0x202, 60, 60);
        ASSERT_TRUE(GetImageFrameSnapshot().exists);
        DispatchImageCommand(record_, c.command);
        EXPECT_EQ(GetImageMouseMode(), c.mode) << c.command;
        EXPECT_FALSE(GetImageFrameSnapshot().exists) << c.command;
        // Some of these commands alter the zoom or the view, for instance 5343 with its smoothing
        // bit, so both are put back for the next row.
        record_->zoomNumerator = record_->zoomDenominator = 1;
        record_->viewMask = 0x87;
    }
}

TEST_F(ImageCommandDispatchTest, FitModesInThirtyTwoBits)
{
    struct Case {
        int width, height;
        int16_t clientW, clientH;
        int16_t command;
        int16_t n, d;
        int32_t zoomedW, zoomedH;
        uint16_t fitBits;
    };
    // The tighter side decides: 1000 x 500 in 500 x 400 compares 0.5 with 0.8 and takes 500/1000,
    // giving 500 x 250, with the fraction left unreduced. A width of 20000 would need 1/40 but
    // stops at 1/16, giving 1250 x 6. 5341 shrinks yet never enlarges, so 300 x 200 stays 1:1 with
    // no fit bit set.
    for (const Case& c : {Case{1000, 500, 500, 400, 5342, 500, 1000, 500, 250, 0x4000},
                          Case{500, 1000, 500, 400, 5342, 400, 1000, 200, 400, 0x4000},
                          Case{20000, 100, 500, 400, 5342, 1, 16, 1250, 6, 0x4000},
                          Case{300, 200, 500, 400, 5341, 1, 1, 300, 200, 0},
                          Case{1000, 500, 500, 400, 5341, 500, 1000, 500, 250, 0x2000},
                          Case{1000, 500, 500, 400, 5340, 1, 1, 1000, 500, 0}}) {
        // Only the sizes matter: a record without pixels.
        ImageDescriptorRecord image;
        image.width = static_cast<int16_t>(c.width);
        image.height = static_cast<int16_t>(c.height);
        image.depth = 8;
        image.planes[0].width = image.width;
        image.planes[0].height = image.height;
        // The record points at a local descriptor, which is why the link is cleared at the end of
        // every pass.
        record_->image = &image;
        record_->zoomNumerator = record_->zoomDenominator = 1;
        record_->viewMask = 0x81;
        record_->clientRect = ShortRect(0, 0, c.clientW, c.clientH);
        // An impossible leftover, so a visible rectangle starting at 0 must have been worked out
        // anew.
        record_->visible = LongRect(7, 7, 9, 9);
        DispatchImageCommand(record_, c.command);
        EXPECT_EQ(record_->zoomNumerator, c.n) << c.width << "x" << c.height << " " << c.command;
        EXPECT_EQ(record_->zoomDenominator, c.d);
        EXPECT_EQ(record_->zoomedWidth, c.zoomedW);
        EXPECT_EQ(record_->zoomedHeight, c.zoomedH);
        // The bits under 0x6000 tell which fit is in force: 0x4000 for 5342, 0x2000 for 5341 when
        // it had to shrink, none for 5340.
        EXPECT_EQ(record_->viewMask & 0x6000, c.fitBits);
        if (c.command != 5340) {
            EXPECT_EQ(record_->visible.left, 0);
            // What is visible cannot exceed the client area: the 1250 wide result is cut to 500,
            // while a zoomed width of 200 is kept.
            EXPECT_EQ(record_->visible.right, std::min<int32_t>(c.zoomedW, c.clientW));
            EXPECT_EQ(record_->visible.bottom, std::min<int32_t>(c.zoomedH, c.clientH));
        }
        record_->image = nullptr;
    }
}

TEST_F(ImageCommandDispatchTest, AnEmptyClientOrNoWindowChangesNothing)
{
    ImageDescriptorRecord image;
    image.width = 1000;
    image.height = 500;
    image.planes[0].width = 1000;
    image.planes[0].height = 500;
    record_->image = &image;
    record_->clientRect = ShortRect(0, 0, 0, 0); // minimised
    record_->zoomNumerator = 2;
    // A zoom of 2/3 with width 666 matches 1000 pixels and differs from what a fit would give, so
    // any recalculation would show. Fitting to an empty client area would lead to a zoom of zero.
    record_->zoomDenominator = 3;
    record_->zoomedWidth = 666;
    DispatchImageCommand(record_, 5342);
    EXPECT_EQ(record_->zoomNumerator, 2);
    EXPECT_EQ(record_->zoomDenominator, 3);
    EXPECT_EQ(record_->zoomedWidth, 666);
    record_->image = nullptr;

    // Only the outline toggle works without a window.
    for (int16_t command : {5342, 5240, 5251, 5343, 5073, 5430})
        EXPECT_EQ(DispatchImageCommand(nullptr, command), 0) << command;
    EXPECT_TRUE(g_dispatchExecuted.empty());
    SetSelectionDisplayFlags(0);
    // The outline toggle is bit 2 of the shared display flags, not part of a window, so it
    // switches on and off without one and sends no command.
    DispatchImageCommand(nullptr, 5079);
    EXPECT_EQ(GetSelectionDisplayFlags() & 2, 2);
    DispatchImageCommand(nullptr, 5079);
    EXPECT_EQ(GetSelectionDisplayFlags() & 2, 0);
    EXPECT_TRUE(g_dispatchExecuted.empty());
}

TEST_F(ImageCommandDispatchTest, MaskOverlayAndSmoothingToggles)
{
    Show(24, kImageTypeRgb, 20, 10);
    SetSelectionDisplayFlags(0);
    // A colour other than the one a fresh record would hold by chance, so the window's colour
    // after the toggle must have come from the preference.
    SetPreferredOverlayColor(0x00008000);
    DispatchImageCommand(record_, 5073);
    EXPECT_EQ(GetSelectionDisplayFlags() & 1, 1);
    // The toggle changes two places together: flag 1 in the shared preferences and the overlay bit
    // 0x200 in this window's view. The second dispatch must clear both.
    EXPECT_EQ(record_->viewMask & 0x200, 0x200);
    EXPECT_EQ(record_->color, 0x00008000u);
    DispatchImageCommand(record_, 5073);
    EXPECT_EQ(GetSelectionDisplayFlags() & 1, 0);
    EXPECT_EQ(record_->viewMask & 0x200, 0);
    // Smoothing lives in the window's view alone, as bit 0x1000, and the same command flips it
    // back.
    DispatchImageCommand(record_, 5343);
    EXPECT_EQ(record_->viewMask & 0x1000, 0x1000);
    DispatchImageCommand(record_, 5343);
    EXPECT_EQ(record_->viewMask & 0x1000, 0);
}

} // namespace
