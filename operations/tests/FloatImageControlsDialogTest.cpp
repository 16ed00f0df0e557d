// The blend controls dialog on real windows with the program's template:
// linked channel sliders, Cancel back to the opened defaults, the compact
// and expanded states by layer depth, the remembered position, and the
// controls journaled on OK.
#include "operations/panels/FloatImageControlsDialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/tests/CodecFrameTestSupport.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImageToolCalls.h"
#include "model/JournalOperationRecord.h"
#include "model/ViewToolCalls.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "platform/win/TestDriver.h"
#include "services/DialogItems.h"
#include "services/DibResources.h"
#include "services/DialogKit.h"
#include "services/SliderItems.h"
#include "services/tests/ProgramDialogHost.h"

namespace {

// Fixture for tests that drive the modal dialog from inside. A test queues one handler for each
// dialog it expects, then calls RunFloatImageControlsDialog, which returns once the handler has
// pressed OK (result 1) or Cancel (result 0). The handlers and the test body share
// GetFloatImageControls(), one program-wide record, so SetUp and TearDown both reset it and no
// settings pass from one test to the next.
class FloatImageControlsDialogTest : public vl::test::CodecEngineTest {
protected:
    void SetUp() override
    {
        CodecEngineTest::SetUp();
        host_ = std::make_unique<vl::test::ProgramDialogHost>(600, 400);
        ASSERT_NE(host_->Resources(), nullptr);
        // The responder is called with the modal window while the dialog runs and passes it to the
        // next queued handler, so handlers answer dialogs in the order they were pushed.
        ui_.SetResponder([this](HWND modal) {
            turns_.AnswerNext(modal);
            return true;
        });
        SetFloatImageControlsDialogRunner(nullptr);
        ResetFloatImageControls();
    }
    void TearDown() override
    {
        EXPECT_TRUE(ui_.Failures().empty());
        // A handler left in the queue means an expected dialog did not open. Without this check
        // the expectations inside that handler would be skipped and the test would still pass.
        EXPECT_TRUE(turns_.Empty());
        // Freed from the inside out, because the journal is reached through the image and the
        // image through the window record. The cast gives delete the type that Window() allocated.
        for (ImageWindowRecord* window : windows_) {
            delete static_cast<JournalOperationRecord*>(window->image->journal);
            delete window->image;
            FreeImageWindowRecord(window);
        }
        host_.reset();
        ResetFloatImageControls();
        CodecEngineTest::TearDown();
    }

    // A window on an image whose floating layer has the depth; its journal
    // records.
    ImageWindowRecord* Window(int layerDepth)
    {
        ImageWindowRecord* window = AllocateImageWindowRecord();
        auto* image = new ImageDescriptorRecord;
        // The picture is 24 bits deep whatever layerDepth is, so a difference between two depths
        // comes from the layer and not from the picture under it.
        image->depth = 24;
        image->type = 3;
        image->width = image->height = 20;
        // currentPlane counts from one: 2 selects planes[1], the floating layer that gets its
        // depth and its size of 8 x 8 just below.
        image->currentPlane = 2;
        image->planes[1].depth = static_cast<int16_t>(layerDepth);
        image->planes[1].width = image->planes[1].height = 8;
        auto* journal = new JournalOperationRecord;
        // Attaching is what links the image to its journal. Nothing else here sets image->journal,
        // which the tests read and TearDown deletes.
        journal->AttachImage(image);
        window->image = image;
        window->viewMask = 0x87;
        // The fixture keeps ownership. Tests use the returned pointer but must not free it, and
        // may ask for several windows.
        windows_.push_back(window);
        return window;
    }
    // Lets the dialog take its place, as it has before anyone can move it.
    void Settle()
    {
        ui_.AdvanceClock(50);
        ui_.PumpUntilIdle();
    }
    // Sends the dialog the command a click would cause and returns when it has been handled. The
    // control itself gets no message, so the mark of a check box does not change this way.
    static void Press(HWND dialog, int id)
    {
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }
    static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
    static std::string Text(HWND dialog, int id)
    {
        // Starts as an empty string, so an item that yields no text compares as empty instead of
        // as stray bytes. Longer text is cut to 31 characters.
        char text[32] = "";
        GetDlgItemText(dialog, id, text, sizeof text);
        return text;
    }
    // Drags the low thumb of a kit-drawn range slider from one level to
    // another (one pixel per level).
    void DragLowThumb(HWND dialog, int16_t slider, int from, int to)
    {
        // `from` has to be the level the low thumb stands at now, since the press must land on it.
        // Dragging from 0 to 40 presses at the track's start and releases 40 pixels to its right.
        const WindowRef ref = FindDialogByWindow(dialog);
        ShortRect rect;
        // A failed assertion here leaves this helper only; the calling handler goes on.
        ASSERT_NE(GetDialogItemRect(ref, slider, &rect), 0);
        const int left = rect.left + kSliderTrackInset;
        const int y = (rect.top + rect.bottom) / 2;
        ui_.MouseDown(dialog, left + from, y);
        // The queue is emptied after the press, the move and the release, so the slider handles
        // the three as separate steps of one drag.
        ui_.PumpUntilIdle();
        ui_.MoveMouse(dialog, left + to, y);
        ui_.PumpUntilIdle();
        ui_.MouseUp(dialog, left + to, y);
        ui_.PumpUntilIdle();
    }

    vl::platform::test::UiDriver ui_;
    vl::test::DialogTurns turns_;
    std::unique_ptr<vl::test::ProgramDialogHost> host_;
    std::vector<ImageWindowRecord*> windows_;
};

TEST_F(FloatImageControlsDialogTest, TheLinkBoxMovesTheThreeChannelSlidersTogetherAndOkJournalsTheControls)
{
    ImageWindowRecord* window = Window(24);
    // A value that differs from the default of 100, so the check of the opacity inside the handler
    // shows that opening replaced it.
    GetFloatImageControls().opacity = 30; // an opening starts from the defaults
    std::vector<int> lows;
    turns_.Push([&](HWND dialog) {
        const WindowRef ref = FindDialogByWindow(dialog);
        EXPECT_EQ(GetFloatImageControls().opacity, 100);
        // The dialog opens compact with its range items disabled, so it has to be expanded before
        // the link box and the sliders can be used.
        Press(dialog, 20495);
        // BM_CLICK goes to the box itself and switches its mark as well as notifying the dialog.
        // Press would send the command alone and leave the box unmarked.
        SendMessage(GetDlgItem(dialog, 20496), BM_CLICK, 0, 0);
        ui_.PumpUntilIdle();
        DragLowThumb(dialog, 20500, 0, 40);
        // Sliders 20500, 20506 and 20512 belong to firstRanges 1 to 3 and follow one another.
        // 20503 belongs to secondRanges[1] and must stay at 0: linking joins channels, not the two
        // sets of ranges.
        for (int16_t slider : {20500, 20506, 20512, 20503})
            lows.push_back(GetSliderValue(ref, slider, kSliderLowThumb));
        EXPECT_EQ(Text(dialog, 20498), "40");
        EXPECT_EQ(Text(dialog, 20504), "40");
        EXPECT_EQ(Text(dialog, 20510), "40");
        EXPECT_EQ(Text(dialog, 20511), "255");
        Press(dialog, IDOK);
    });
    EXPECT_EQ(RunFloatImageControlsDialog(window), 1);
    EXPECT_EQ(lows, (std::vector<int>{40, 40, 40, 0}));
    const FloatImageControls& controls = GetFloatImageControls();
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(controls.firstRanges[k].low, 40) << k;
        EXPECT_EQ(controls.firstRanges[k].high, 255) << k;
        EXPECT_EQ(controls.secondRanges[k].low, 0) << k;
    }
    // Entry 0 lies outside the link, which covers entries 1 to 3, so its low end is still 0.
    EXPECT_EQ(controls.firstRanges[0].low, 0);
    EXPECT_EQ(controls.isColourLayer, 1);

    const auto* journal = static_cast<JournalOperationRecord*>(window->image->journal);
    ASSERT_EQ(journal->GetCount(), 1);
    const JournalItemInfo item = journal->GetItem(0);
    EXPECT_EQ(item.category, kJournalFloatImage);
    EXPECT_EQ(item.operation, 8);
    // Asserted before the payload is read, because the copy below takes item.size as its length.
    ASSERT_EQ(item.size, kFloatImageControlsBytes);
    uint8_t expected[kFloatImageControlsBytes];
    // The expected bytes are written from the controls as the dialog left them. The test thus ties
    // the journal entry to the current settings and does not fix the byte layout itself.
    WriteFloatImageControls(controls, expected);
    EXPECT_EQ(std::vector<uint8_t>(item.payload, item.payload + item.size),
              std::vector<uint8_t>(expected, expected + kFloatImageControlsBytes));
}

// The picture beside the opacity is the program's bitmap, drawn from the
// item's corner: its black frame there, the solid layer colour at its
// right edge.
TEST_F(FloatImageControlsDialogTest, ThePictureBesideTheOpacityShowsItsBitmap)
{
    ImageWindowRecord* window = Window(24);
    SetBitmapResourceInstance(host_->Resources()); // as the program's start does
    turns_.Push([&](HWND dialog) {
        const WindowRef ref = FindDialogByWindow(dialog);
        const DialogItem* item = FindDialogItem(ref, 20486);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->kind, kItemPicture);
        EXPECT_EQ(reinterpret_cast<const PictureItem*>(item)->bitmapId, 4130);
        // Asks for a full repaint and lets it finish, so the pixels read next come from the
        // dialog's own drawing.
        InvalidateRect(dialog, nullptr, TRUE);
        ui_.PumpUntilIdle();
        HDC dc = GetDC(dialog);
        EXPECT_EQ(GetPixel(dc, item->rect.left, item->rect.top), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, item->rect.left + 22, item->rect.top + 8), RGB(0, 64, 160));
        ReleaseDC(dialog, dc);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunFloatImageControlsDialog(window), 0);
    // The instance is a program-wide setting, so it is cleared before TearDown lets go of the host
    // that supplied it.
    SetBitmapResourceInstance(nullptr);
}

TEST_F(FloatImageControlsDialogTest, CancelLeavesTheDefaultsItOpenedWithAndJournalsNothing)
{
    ImageWindowRecord* window = Window(24);
    // These two values are gone once the dialog opens. Cancel therefore ends at the defaults and
    // not at 30 and 2.
    GetFloatImageControls().opacity = 30;
    GetFloatImageControls().blendMode = 2;
    turns_.Push([&](HWND dialog) {
        Press(dialog, 20495);
        DragLowThumb(dialog, 20503, 0, 90);
        // Dragging writes to the shared controls at once, while the dialog is still open. That is
        // why Cancel has something to put back.
        EXPECT_EQ(GetFloatImageControls().secondRanges[1].low, 90);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunFloatImageControlsDialog(window), 0);
    FloatImageControls defaults;
    // The one field that differs from a fresh record: it follows the 24-bit layer, and Cancel does
    // not clear it.
    defaults.isColourLayer = 1;
    uint8_t want[kFloatImageControlsBytes], got[kFloatImageControlsBytes];
    WriteFloatImageControls(defaults, want);
    WriteFloatImageControls(GetFloatImageControls(), got);
    EXPECT_EQ(std::vector<uint8_t>(got, got + 44), std::vector<uint8_t>(want, want + 44));
    EXPECT_EQ(static_cast<JournalOperationRecord*>(window->image->journal)->GetCount(), 0);
}

TEST_F(FloatImageControlsDialogTest, ExpandingEnablesTheRangesTheLayerHas)
{
    struct Case {
        int depth;
        std::vector<int> enabled;
    };
    // The items watched in both states: 20496 to 20515 without 20497, then 20520 to 20527, 27 in
    // total.
    std::vector<int> all;
    for (int id = 20496; id <= 20515; ++id)
        if (id != 20497)
            all.push_back(id);
    for (int id = 20520; id <= 20527; ++id)
        all.push_back(id);
    // An 8-bit layer has a single channel, so six items become usable and the link box 20496 stays
    // disabled. A 24-bit layer enables the full list.
    for (const Case& c : {Case{8, {20498, 20499, 20500, 20501, 20502, 20503}}, Case{24, all}}) {
        SCOPED_TRACE(c.depth);
        ImageWindowRecord* window = Window(c.depth);
        std::vector<int> before, after;
        int compactHeight = 0, expandedHeight = 0;
        turns_.Push([&](HWND dialog) {
            RECT client;
            GetClientRect(dialog, &client);
            compactHeight = client.bottom;
            for (int id : all)
                if (Enabled(dialog, id))
                    before.push_back(id);
            Press(dialog, 20495);
            ui_.PumpUntilIdle();
            GetClientRect(dialog, &client);
            expandedHeight = client.bottom;
            for (int id : all)
                if (Enabled(dialog, id))
                    after.push_back(id);
            // The expand button disappears once used; these tests have no way back to the compact
            // state within one opening.
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 20495)));
            Press(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunFloatImageControlsDialog(window), 0);
        EXPECT_TRUE(before.empty());
        EXPECT_EQ(after, c.enabled);
        EXPECT_GT(expandedHeight, compactHeight);
        EXPECT_EQ(GetFloatImageControls().isColourLayer, c.depth >= 24 ? 1 : 0);
    }
}

TEST_F(FloatImageControlsDialogTest, TheDialogReopensWhereItWasLastMoved)
{
    ImageWindowRecord* window = Window(24);
    RECT first{}, second{};
    turns_.Push([&](HWND dialog) {
        // The dialog's own placement has to be over first, or it could undo the move made below.
        Settle();
        RECT r;
        GetWindowRect(dialog, &r);
        // Shifts the window by 37 and 21 pixels and keeps its size, so the second opening can
        // match only by remembering the position.
        MoveWindow(dialog, r.left + 37, r.top + 21, r.right - r.left, r.bottom - r.top, TRUE);
        ui_.PumpUntilIdle();
        GetWindowRect(dialog, &first);
        Press(dialog, IDCANCEL);
    });
    turns_.Push([&](HWND dialog) {
        Settle();
        GetWindowRect(dialog, &second);
        Press(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunFloatImageControlsDialog(window), 0);
    EXPECT_EQ(RunFloatImageControlsDialog(window), 0);
    EXPECT_EQ(second.left, first.left);
    EXPECT_EQ(second.top, first.top);
}

// Repaints asked for while the dialog runs: the area and the controls the
// compositor would draw the layer with at that moment.
struct ControlsRepaint {
    ShortRect area;
    // A copy, so the record keeps the settings of that moment even after the shared controls
    // change.
    FloatImageControls controls;
};
// Global because the recorder is installed as a plain function and has no object to write to.
std::vector<ControlsRepaint> g_controlsRepaints;
void RecordControlsRepaint(const ShortRect* area)
{
    g_controlsRepaints.push_back({area != nullptr ? *area : ShortRect(), GetFloatImageControls()});
}

// A layer shown with other settings than the defaults the dialog opens with
// (pasted at 25 percent, a mode, a range) is repainted at the opening with
// the defaults, so the image shows what the dialog says and what putting the
// layer down gives; a layer already at the defaults is not repainted.
TEST_F(FloatImageControlsDialogTest, OpeningRepaintsALayerShownWithOtherSettingsAtTheDefaults)
{
    struct Case {
        const char* name;
        void (*set)(FloatImageControls&);
        bool repainted;
    };
    const Case cases[] = {
        {"pasted at 25 percent", [](FloatImageControls& c) { c.opacity = 25; }, true},
        {"darken", [](FloatImageControls& c) { c.blendMode = kFloatBlendDarken; }, true},
        {"a range of the image", [](FloatImageControls& c) { c.secondRanges[2].low = 60; }, true},
        {"defaults", [](FloatImageControls&) {}, false},
    };
    ViewToolCalls calls = DefaultViewToolCalls();
    // The other entries keep their default behaviour; just the repaint request is diverted to the
    // recorder.
    calls.refreshImageArea = RecordControlsRepaint;
    SetViewToolCalls(&calls);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageWindowRecord* window = Window(24);
        window->image->planes[1].origin = ShortPoint(5, 3);
        // Resetting before the case's change keeps the previous case's setting out. The list is
        // cleared after the change, so it holds repaints from this run alone.
        ResetFloatImageControls();
        c.set(GetFloatImageControls());
        g_controlsRepaints.clear();
        std::vector<ControlsRepaint> atOpening;
        turns_.Push([&](HWND dialog) {
            // Copied on the handler's first line, before OK can ask for more repaints.
            atOpening = g_controlsRepaints;
            Press(dialog, IDOK);
        });
        EXPECT_EQ(RunFloatImageControlsDialog(window), 1);
        if (!c.repainted) {
            EXPECT_TRUE(atOpening.empty());
            continue;
        }
        ASSERT_EQ(atOpening.size(), 1u);
        const ShortRect& area = atOpening[0].area;
        // The layer's 8 x 8 pixels moved to its origin (5, 3): right is 5 + 8 = 13 and bottom 3 +
        // 8 = 11.
        EXPECT_EQ(area.left, 5);
        EXPECT_EQ(area.top, 3);
        EXPECT_EQ(area.right, 13);
        EXPECT_EQ(area.bottom, 11);
        uint8_t shown[kFloatImageControlsBytes], defaults[kFloatImageControlsBytes];
        FloatImageControls reset;
        // This field follows the layer's depth and is no blend setting, so it is taken over from
        // the recorded controls to keep it out of the comparison.
        reset.isColourLayer = atOpening[0].controls.isColourLayer;
        WriteFloatImageControls(atOpening[0].controls, shown);
        WriteFloatImageControls(reset, defaults);
        EXPECT_EQ(std::vector<uint8_t>(shown, shown + 44), std::vector<uint8_t>(defaults, defaults + 44));
    }
    // `calls` is a local table, so it is uninstalled before the test returns.
    SetViewToolCalls(nullptr);
    g_controlsRepaints.clear();
}

} // namespace

