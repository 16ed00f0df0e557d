// The photo-page view core: where the mouse goes in each tool mode (the
// page, the text-object layer with capture, a picture drag), the tool-mode
// and panel commands with their marks, and the panel menu.
#include <memory>
#include <string>
#include <vector>

#include "platform/win/Menu.h"
#include "services/CursorShape.h"
#include "tools/TextLayer.h"
#include "tools/CurrentEngineTool.h"
#include "tools/ViewDispatchCalls.h"
#include "templates/PhotoPageViewCore.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateScreenView.h"
#include "templates/tests/PageTestSupport.h"

namespace template_test {
namespace {

using imagedoc_test::RecordingCmdUI;

// One message as the recording layer procedure got it. The mouse mode is stored along with it
// because it is set only around the call: the tests expect 0 again once the handler has returned.
struct LayerCall {
    uint16_t message;
    int16_t x, y;
    int16_t mouseMode;
};
std::vector<LayerCall> g_layerCalls;
// What the recording procedure returns. In text mode a press answered with 1 gives the core text
// capture, and one answered with 0 does not.
int16_t g_layerAnswer = 0;

int16_t CoreTestLayerProc(ImageWindowRecord*, uint16_t message, int16_t x, int16_t y)
{
    g_layerCalls.push_back({message, x, y, GetImageMouseMode()});
    return g_layerAnswer;
}

// A core that counts its repaint requests.
class CountingCore : public PhotoPageViewCore {
public:
    // Counts only, ignoring the rectangle and not calling the base class, so the core needs no
    // window to repaint.
    void Invalidate(const ShortRect*) override { ++repaints; }
    int repaints = 0;
};

// Runs a core on real page content with the text layer's window procedure swapped for the
// recorder. A test calls Open before it uses Page(), content_ or frame_; until then the core has
// no content.
class PhotoPageViewCoreTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        InstallTemplateContent();
        InstallPhotoPageScreenViews();
        // Starting from the defaults leaves the text layer's procedure as the only call replaced.
        // The table is a member, so the address handed over stays valid until TearDown takes it
        // back.
        calls_ = DefaultViewDispatchCalls();
        calls_.textLayerWndProc = CoreTestLayerProc;
        SetViewDispatchCalls(&calls_);
        g_layerCalls.clear();
        g_layerAnswer = 0;
        // The drag state is shared through a returned reference, so assigning a fresh one keeps a
        // drag of an earlier test out of this one.
        GetPhotoPageDragState() = PhotoPageDragState();
    }
    void TearDown() override
    {
        // The core was given a plain pointer to the content, so it lets go of it before the
        // content is destroyed.
        core_.SetContent(nullptr);
        content_.reset();
        SetViewDispatchCalls(nullptr);
        SetPanelViewFactory(nullptr);
        ClearTemplateUndo();
        SetNewPageLayoutIndex(0);
        GetPhotoPageDragState() = PhotoPageDragState();
        PageTest::TearDown();
    }
    // A page of the layout whose first panel holds one frame.
    void Open(int layout)
    {
        // The layout and size are settings for the next new page, so both have to be in place
        // before NewPage.
        SetNewPageLayoutIndex(static_cast<int16_t>(layout));
        SetNewPageSize(432, 288);
        content_ = std::make_unique<TemplateContent>();
        ASSERT_EQ(content_->NewPage(), 1);
        core_.SetContent(content_.get());
        frame_ = new RectFilledShape();
        // The frame spans 20 to 80 both ways, so the tests hit it at (40, 40) and miss it at (150,
        // 150).
        frame_->SetRect(ShortRect(20, 20, 80, 80));
        ASSERT_EQ(core_.GetCurrentDatabase()->AddItem(frame_), 1);
    }
    TemplateDatabase* Page() { return core_.GetCurrentDatabase(); }

    ViewDispatchCalls calls_;
    std::unique_ptr<TemplateContent> content_;
    CountingCore core_;
    // Not deleted by the fixture: Open hands the frame to the page, so the pointer is good only
    // while content_ lives.
    RectFilledShape* frame_ = nullptr;
};

TEST_F(PhotoPageViewCoreTest, TheMouseGoesToTheLayerOrThePageByToolMode)
{
    Open(0);
    ASSERT_NE(core_.GetCurrentScreenView(), nullptr);
    ASSERT_NE(core_.GetCurrentImageWindow(), nullptr);
    // One row is a press, move and release at a single point, or one double click. In the first
    // row the layer answers 1, so the core captures and the layer gets all three messages; in the
    // second it answers 0, and only the press is expected there.
    struct Case {
        const char* what;
        int32_t mode;
        int16_t layerAnswer;
        ShortPoint point;
        bool doubleClick;
        std::vector<uint16_t> layerMessages; // after the press (and the release)
        int16_t layerMode;
        int32_t captureAfterPress;
        bool frameSelected;
        int32_t dragging;
    } cases[] = {
        {"text, the layer takes the press", 11, 1, {40, 40}, false,
         {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}, kPageTextMouseMode, 1, false, 0},
        {"text, the layer leaves it", 11, 0, {150, 150}, false,
         {WM_LBUTTONDOWN}, kPageTextMouseMode, 0, false, 0},
        {"select", 3, 1, {40, 40}, false, {}, 0, 0, true, 0},
        {"picture drag over a frame", 10, 0, {40, 40}, false, {}, 0, 0, false, 1},
        {"picture drag over no item", 10, 0, {150, 150}, false, {}, 0, 0, false, 0},
        {"double click, the layer first", 3, 1, {150, 150}, true, {WM_LBUTTONDBLCLK}, kPageLayerMouseMode, 0, false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one page, so selection, recorded calls and drag state are reset each
        // time. Without this the frame selected by the "select" row would still be selected in the
        // picture drag row, which expects no selection.
        Page()->Deselect(Page()->GetSelectedItem());
        Page()->SetToolMode(c.mode);
        g_layerCalls.clear();
        g_layerAnswer = c.layerAnswer;
        GetPhotoPageDragState() = PhotoPageDragState();
        if (c.doubleClick) {
            core_.OnLButtonDblClk(c.point);
            // The layer answers 1 here too, yet a double click leaves no capture behind, unlike a
            // press in text mode.
            EXPECT_EQ(core_.HasTextCapture(), 0);
        } else {
            core_.OnLButtonDown(c.point);
            EXPECT_EQ(core_.HasTextCapture(), c.captureAfterPress);
            EXPECT_EQ(GetPhotoPageDragState().dragging, c.dragging);
            if (c.dragging != 0) {
                EXPECT_EQ(GetPhotoPageDragState().item, frame_);
            }
            EXPECT_EQ(Page()->GetSelectedItem() == frame_, c.frameSelected);
            core_.OnMouseMove(c.point);
            core_.OnLButtonUp(c.point);
            EXPECT_EQ(core_.HasTextCapture(), 0);
            EXPECT_EQ(GetPhotoPageDragState().dragging, 0);
        }
        std::vector<uint16_t> messages;
        for (const LayerCall& call : g_layerCalls) {
            // A release after the press goes to the page, not the layer.
            if (c.captureAfterPress == 0 && call.message == WM_LBUTTONUP)
                continue;
            messages.push_back(call.message);
            // Compares the mode seen during the call; text mode and the double click each have
            // their own. The check after the loop shows that it was put back to 0.
            EXPECT_EQ(call.mouseMode, c.layerMode);
            EXPECT_EQ(call.x, c.point.x);
        }
        EXPECT_EQ(messages, c.layerMessages);
        EXPECT_EQ(GetImageMouseMode(), 0);
    }
}

// In text mode the pointer over a text object shows the text layer's cursor
// for the point: inside the selected object its own, over another the arrow.
TEST_F(PhotoPageViewCoreTest, OverATextObjectTheTextLayersCursorShows)
{
    Open(0);
    ImageWindowRecord* window = core_.GetCurrentImageWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(window->image, nullptr);
    {
        // The inner block ends this object's life before the layer is opened again below and
        // before the core handles the mouse.
        textlayer::LockedLayer layer(window->image, true);
        ASSERT_TRUE(layer);
        for (int i = 0; i < 2; ++i) {
            layer->entries[i] = TextStyle();
            layer->entries[i].SetText("Page text");
            // The objects span 0 to 40 and 60 to 100 across, so a gap of 20 keeps them apart and a
            // point in one is never in the other.
            layer->entries[i].SetRect(ShortRect(static_cast<int16_t>(i * 60), 0, static_cast<int16_t>(i * 60 + 40), 30));
        }
        layer->count.Set(2);
        layer->selected.Set(0);
    }
    ShortRect selected, other;
    {
        textlayer::LockedLayer layer(window->image, false);
        // The mouse handlers take window coordinates, so the object rectangles are converted
        // before their middles are used as pointer positions.
        layer->entries[0].ToWindowRect(window, &selected);
        layer->entries[1].ToWindowRect(window, &other);
    }
    // A width above 4 puts the middle at least 2 units in from the left and right edges, clear of
    // the border.
    ASSERT_GT(selected.right - selected.left, 4);
    Page()->SetToolMode(11);
    // Shape 1 is neither of the two expected results, 23 and 0, so a move that set no cursor would
    // fail the check. It is set again before the second move for the same reason.
    SetCursorShape(1);
    core_.OnMouseMove(ShortPoint(static_cast<int16_t>((selected.left + selected.right) / 2),
                                 static_cast<int16_t>((selected.top + selected.bottom) / 2)));
    EXPECT_EQ(GetCursorShape(), 23);
    SetCursorShape(1);
    core_.OnMouseMove(ShortPoint(static_cast<int16_t>((other.left + other.right) / 2),
                                 static_cast<int16_t>((other.top + other.bottom) / 2)));
    EXPECT_EQ(GetCursorShape(), 0);
    EXPECT_EQ(GetImageMouseMode(), 0);
    textlayer::DeleteAllTextObjects(window->image);
}

TEST_F(PhotoPageViewCoreTest, APictureDragAsksWhereItIsAndDropsOnlyWhenItMoved)
{
    Open(0);
    // First the target refuses, then it accepts. With 0 the drag does not count as moved and the
    // release drops nothing; with 1 it counts as moved and the release makes one drop carrying the
    // frame.
    for (const int accepted : {0, 1}) {
        SCOPED_TRACE(accepted);
        // The page goes back to selecting after each drag.
        Page()->SetToolMode(10);
        app_->drops.clear();
        std::vector<POINT> asked;
        // The callback refers to asked, which lives for one pass only, so it is replaced in the
        // next pass and cleared after the loop.
        app_->onFindTarget = [&](POINT screen, DragRecord* drag) {
            asked.push_back(screen);
            EXPECT_EQ(drag->pageItem, frame_);
            return accepted;
        };
        core_.OnLButtonDown(ShortPoint(40, 40));
        // Set before the move and far from the window point (45, 45), so the 300 checked below can
        // only come from the stored screen point.
        core_.SetLastScreenPoint(ShortPoint(300, 200));
        core_.OnMouseMove(ShortPoint(45, 45));
        EXPECT_EQ(GetPhotoPageDragState().moved, accepted);
        core_.OnLButtonUp(ShortPoint(45, 45));
        // One question for the whole gesture: the move asks, while the press and the release do
        // not.
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].x, 300);
        ASSERT_EQ(app_->drops.size(), static_cast<size_t>(accepted));
        if (accepted != 0) {
            EXPECT_EQ(app_->drops[0].pageItem, frame_);
        }
    }
    app_->onFindTarget = nullptr;
}

TEST_F(PhotoPageViewCoreTest, ToolModeCommandsSetTheModeAndCarryRadioMarks)
{
    Open(0);
    struct Case {
        UINT id;
        int32_t mode; // 0: disabled, the mode stays
    } cases[] = {
        {kPageToolSelect, 3}, {kPageToolPan, 9},       {kPageToolText, 11},    {kPageToolRectFrame, 4},
        {kPageToolEllipseFrame, 5}, {kPageToolBalloon, 0}, {kPageToolTextOff, 0}, {kPageToolZoomIn, 0},
        {kPageToolZoomOut, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each command starts from mode 3, so a disabled one such as kPageToolZoomIn must leave 3
        // behind, though RunCommand still reports it as handled.
        Page()->SetToolMode(3);
        EXPECT_TRUE(core_.RunCommand(c.id));
        EXPECT_EQ(Page()->GetToolMode(), c.mode != 0 ? c.mode : 3);
        for (const Case& other : cases) {
            RecordingCmdUI ui(other.id);
            CommandUiState state;
            state.commandUi = &ui;
            EXPECT_TRUE(core_.UpdateCommand(other.id, &state));
            EXPECT_EQ(ui.enabled, other.mode != 0 ? TRUE : FALSE) << other.id;
            // Marks are compared only between tools that have a mode. After a disabled command the
            // mode is still 3, which the 0 in its row would not match. After kPageToolPan, mode 9,
            // only Pan is checked.
            if (other.mode != 0 && c.mode != 0) {
                EXPECT_EQ(ui.checked, other.mode == c.mode ? 1 : 0) << other.id;
            }
        }
    }
    // An id the core does not know returns false, unlike the disabled tools above.
    EXPECT_FALSE(core_.RunCommand(57600));
}

TEST_F(PhotoPageViewCoreTest, PanelsAreListedNumberedAndOnlyThoseThatExistAreEnabled)
{
    StartDialogHost();
    Open(3); // three panels stacked: top, middle, bottom
    HMENU bar = CreateMenu();
    HMENU popup = CreatePopupMenu();
    // The menu starts with two items for a page of three panels, so the rebuild has to rename the
    // old ones and add a third.
    AppendMenu(popup, MF_STRING, kPageFirstPanel, "&1 Panel\tCtrl+1");
    AppendMenu(popup, MF_STRING, kPageFirstPanel + 1, "&2 Panel\tCtrl+2");
    AppendMenu(bar, MF_STRING, 100, "&File");
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "&Panels");
    core_.RebuildPanelMenu(bar);
    ASSERT_EQ(GetMenuItemCount(popup), 3);
    const char* want[] = {"&1 Top\tCtrl+1", "&2 Middle\tCtrl+2", "&3 Bottom\tCtrl+3"};
    for (int i = 0; i < 3; ++i) {
        char text[80] = "";
        GetMenuString(popup, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_EQ(std::string(text), want[i]);
        EXPECT_EQ(GetMenuItemID(popup, i), kPageFirstPanel + static_cast<UINT>(i));
    }
    // Destroying the bar also destroys the popup attached to it, so popup is not destroyed
    // separately.
    DestroyMenu(bar);

    core_.SelectPanel(1);
    EXPECT_EQ(content_->GetCurrentPanel(), 1);
    EXPECT_EQ(core_.repaints, 1);
    // Panels count from 0, so 3 is one past the last of three. The call is ignored and panel 1
    // stays current.
    core_.SelectPanel(3);
    EXPECT_EQ(content_->GetCurrentPanel(), 1);
    // The last id of the range has no panel on this page and is disabled. The check mark is on the
    // second id because panel 1 is current.
    for (UINT id = kPageFirstPanel; id <= kPageLastPanel; ++id) {
        RecordingCmdUI ui(id);
        CommandUiState state;
        state.commandUi = &ui;
        EXPECT_TRUE(core_.UpdateCommand(id, &state));
        EXPECT_EQ(ui.enabled, id < kPageLastPanel ? TRUE : FALSE) << id;
        EXPECT_EQ(ui.checked, id == kPageFirstPanel + 1 ? 1 : 0) << id;
    }
    RecordingCmdUI windowNew(kPageWindowNew);
    CommandUiState state;
    state.commandUi = &windowNew;
    EXPECT_TRUE(core_.UpdateCommand(kPageWindowNew, &state));
    EXPECT_EQ(windowNew.enabled, FALSE);
    StopDialogHost();
}

// This core is never given content, so each handler has to return before it reaches for a page or
// image window, and the getters answer null.
TEST_F(PhotoPageViewCoreTest, WithoutContentEveryHandlerDoesNothing)
{
    CountingCore bare;
    bare.OnLButtonDown(ShortPoint(1, 1));
    bare.OnMouseMove(ShortPoint(1, 1));
    bare.OnLButtonUp(ShortPoint(1, 1));
    bare.OnLButtonDblClk(ShortPoint(1, 1));
    bare.SelectPanel(0);
    bare.ChooseTextFont();
    EXPECT_EQ(bare.GetCurrentScreenView(), nullptr);
    EXPECT_EQ(bare.GetTemplateDatabase(), nullptr);
    EXPECT_TRUE(g_layerCalls.empty());
}

} // namespace
} // namespace template_test
