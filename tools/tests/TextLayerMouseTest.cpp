// The text tool's mouse over a view at 2:1, driven through the registered
// text tool as a view drives it: new boxes from a click or a drag, typing
// and ending the edit with a click elsewhere, resizing by the corners,
// moving by the edges, deleting a box moved off the image, locked objects,
// which object a press finds, the cursors and status hints, and the Choose
// Font command on the selected object under undo.
#include "tools/TextLayerMouse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/ImageViewCoreWindow.h"
#include "model/DisplayToolCalls.h"
#include "model/ImagingAppServices.h"
#include "model/UndoStore.h"
#include "model/ViewToolCalls.h"
#include "platform/framework/Frame.h"
#include "platform/framework/Module.h"
#include "platform/framework/WinApp.h"
#include "platform/testsupport/DibSurface.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/Controls.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditToolCalls.h"
#include "tools/EditingTool.h"
#include "tools/ImageMouseModes.h"
#include "tools/ProductToolRegistry.h"
#include "tools/TextEditBox.h"
#include "tools/TextLayer.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

// The fixture builds an engine, a frame with a child view and one 200 x 150 image, then makes the
// registered text tool current, so each fixture test sends its presses, moves and releases through
// that tool. Results are read back from the drag snapshot, the text layer in the image, the cursor
// shape and the recorders for error codes, message boxes and status hints. Two plain tests check
// the hit-test and clamping arithmetic without the fixture. The view is an address only: the
// installed reader turns it into the window record, which must be set before the tool becomes
// current.
ImageWindowRecord* g_tlmWindow = nullptr;
// A made-up address that serves as an identity. The reader set in SetUp compares it and hands out
// the window record; nothing here dereferences it.
ImageViewCore* const kTlmView = reinterpret_cast<ImageViewCore*>(uintptr_t{0x7100});
std::vector<int16_t> g_tlmReports;
// Keeps the first code of each report in order, so a test can check both that an error came and
// that no other did.
void TlmRecordReport(int16_t code, int16_t) { g_tlmReports.push_back(code); }

class TlmApp : public CWinApp {
public:
    TlmApp() : CWinApp("TextMouse") {}
    // Answers IDOK at once and keeps the prompt. A modal box would otherwise wait for input and
    // stall the test; a null prompt is stored as an empty string.
    int DoMessageBox(LPCSTR prompt, UINT, UINT) override
    {
        boxes.emplace_back(prompt != nullptr ? prompt : "");
        return IDOK;
    }
    std::vector<std::string> boxes;
};

class TlmServices : public ImagingAppServices {
public:
    void ShowStatusMessage(UINT id) override { shown.push_back(id); }
    std::vector<UINT> shown;
};

class TlmFrame : public CFrameWnd {
public:
    // The framework's CFrameWnd deletes itself here once its window is gone. The fixture holds the
    // frame in a unique_ptr, so the empty override prevents a second delete.
    void PostNcDestroy() override {}
};

// Sends the command as the control itself would, with its handle in the LPARAM. SendMessage
// returns only after the dialog has handled it, so successive commands take effect in order.
void TlmCommand(HWND dialog, int id, int code = BN_CLICKED)
{
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

class TextLayerMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resources come first, because the windows, dialogs and messages used later load from
        // this module. The fatal assertion ends SetUp at once if it is absent.
        library_ = vl::test::LoadProgramResources();
        ASSERT_NE(library_, nullptr);
        AfxSetResourceHandle(library_);
        memory_ = std::make_unique<ScopedEngineMemory>(folder_.Path("spill/"), 256);
        ASSERT_TRUE(memory_->Started());
        SetReportErrorCodeHandler(TlmRecordReport);
        g_tlmReports.clear();
        app_ = std::make_unique<TlmApp>();
        services_ = std::make_unique<TlmServices>();
        vl::platform::RegisterControlClasses();
        frame_ = std::make_unique<TlmFrame>();
        ASSERT_TRUE(frame_->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 480)));
        app_->m_pMainWnd = frame_.get();
        view_ = std::make_unique<CWnd>();
        ASSERT_TRUE(view_->CreateEx(0, "STATIC", "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), frame_.get(), 100));

        // State from an earlier test is cleared before the handlers are installed, so no drag,
        // mouse mode or dispatch carries over.
        ResetEngineToolState();
        ResetImageMouseModes();
        ResetViewMouseDispatch();
        ResetTextLayerDrag();
        SetViewDispatchCalls(nullptr);
        InstallViewToolMouseDispatch();
        InstallTextLayerMouse();
        textlayer::InstallTextLayer();

        // 200 x 150 at 2:1 in a 300 x 200 client: the view scrolls.
        image_ = MakeFilledImage(24, kImageTypeRgb, 200, 150, 255);
        image_->currentPlane = 1;
        image_->planes[0].selection = ShortRect(0, 0, 200, 150);
        window_ = AllocateImageWindowRecord();
        window_->image = image_;
        window_->window = view_->m_hWnd;
        window_->viewMask = 0x87;
        window_->zoomNumerator = 2;
        window_->zoomDenominator = 1;
        window_->zoomCode = 1;
        // The zoomed size is the image size times two. The visible rectangle starts at (0,0), so a
        // window coordinate is exactly twice its image coordinate: image (20,20) shows at (40,40).
        // The expected numbers in the tests depend on this.
        window_->zoomedWidth = 400;
        window_->zoomedHeight = 300;
        window_->clientRect = ShortRect(0, 0, 300, 200);
        window_->visible = LongRect(0, 0, 300, 200);
        SetActiveImageWindow(window_);
        g_tlmWindow = window_;
        // The lambda captures nothing and so reads the record from the global, which must be set
        // first. Any view other than the made-up one gets null.
        SetViewCoreWindowReader([](const ImageViewCore* view) { return view == kTlmView ? g_tlmWindow : nullptr; });

        textlayer::DefaultTextStyle() = TextStyle();
        // A negative height asks the font mapper for a character height instead of a cell height.
        // UpdateMetrics must follow the change, since MinWidth and MinHeight work from the stored
        // metrics.
        textlayer::DefaultTextStyle().logFont.height.Set(-8);
        textlayer::DefaultTextStyle().UpdateMetrics();
        textlayer::SetEditCommitFlag(0);

        registry_ = std::make_unique<ProductToolRegistry>();
        registry_->PopulateToolRegistry();
        // The target view is set before the tool is chosen, so the tool finds its view when it
        // becomes current. The assertions below stop the test if the lookup gives no tool or a
        // different effective tool.
        registry_->SetTargetView(kTlmView);
        registry_->SetCurrentTool(registry_->FindTool(0x3301));
        tool_ = registry_->GetCurrentTool();
        ASSERT_NE(tool_, nullptr);
        ASSERT_EQ(GetEffectiveToolId(), 54);
        // Clears the messages left by creating the windows, so they do not mix with the input of
        // the test.
        ui_.PumpUntilIdle();
    }
    // An edit still open is committed first, while its window record and image exist. The registry
    // goes before the callbacks are cleared, the record before its image, the child window before
    // the frame, and the engine memory only after the image has been freed. The resource module is
    // unloaded last.
    void TearDown() override
    {
        textlayer::CommitTextEdit(window_);
        textlayer::DestroyEditBoxes();
        ResetTextLayerDrag();
        registry_.reset();
        SetViewCoreWindowReader(nullptr);
        SetViewToolCalls(nullptr);
        SetViewDispatchCalls(nullptr);
        SetDisplayToolCalls(nullptr);
        SetEditToolCalls(nullptr);
        SetUndoChangeCallback(nullptr);
        SetImageMouseMode(0);
        ResetImageMouseModes();
        SetActiveImageWindow(nullptr);
        FreeImageWindowRecord(window_);
        FreeImage(image_);
        view_->DestroyWindow();
        frame_->DestroyWindow();
        app_->m_pMainWnd = nullptr;
        view_.reset();
        frame_.reset();
        vl::platform::test::ResetWindowSystem();
        services_.reset();
        app_.reset();
        ResetEngineToolState();
        memory_.reset();
        SetReportErrorCodeHandler(nullptr);
        AfxSetResourceHandle(nullptr);
        FreeLibrary(library_);
    }

    // Drains the queue and returns when it is empty, without waiting. TranslateMessage posts
    // character messages for key presses, and the same loop picks those up as well.
    void Pump()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    // In these tests the result is 1 when the press starts a drag, be it a new box, a corner, an
    // edge or a locked object's handle. It is 0 when the press only selects, deselects or ends an
    // edit. Coordinates are window pixels and must fit in 16 bits.
    int Press(int x, int y) { return tool_->OnButtonDown(kTlmView, ShortPoint(int16_t(x), int16_t(y)), 0); }
    void Move(int x, int y) { tool_->OnMouseMove(kTlmView, ShortPoint(int16_t(x), int16_t(y)), 0); }
    void Release(int x, int y) { tool_->OnButtonUp(kTlmView, ShortPoint(int16_t(x), int16_t(y)), 0); }
    void Click(int x, int y)
    {
        Press(x, y);
        Release(x, y);
    }

    // An object straight into the layer (image pixels).
    void Add(const ShortRect& box, const char* text, int locked = 0)
    {
        textlayer::LockedLayer layer(image_, true);
        ASSERT_TRUE(layer);
        // The new entry is filled completely before the count is raised, and it starts as a copy
        // of the default style. Nothing here checks for room, so callers keep to eight objects.
        const int n = layer->Count();
        layer->entries[n] = textlayer::DefaultTextStyle();
        layer->entries[n].SetText(text);
        layer->entries[n].SetRect(box);
        layer->entries[n].locked.Set(locked);
        layer->count.Set(n + 1);
    }
    void SelectObject(int index)
    {
        textlayer::LockedLayer layer(image_, true);
        layer->selected.Set(index);
    }
    // A missing layer or an index past the count gives a rectangle of -1s, which no expected box
    // uses. The drag test relies on it to show that an object has been deleted.
    ShortRect Box(int index)
    {
        textlayer::LockedLayer layer(image_, false);
        return layer && index < layer->Count() ? layer->entries[index].box.Get() : ShortRect(-1, -1, -1, -1);
    }
    int Count()
    {
        textlayer::LockedLayer layer(image_, false);
        return layer ? layer->Count() : 0;
    }
    // With no layer the answer is -1, the same value the layer gives when nothing is selected.
    int Selected()
    {
        textlayer::LockedLayer layer(image_, false);
        return layer ? layer->Selected() : -1;
    }
    // Reads the client area row by row, so pixel (x, y) is at index y * 300 + x. Two snapshots can
    // be compared as a whole to show that a frame left no trace.
    std::vector<uint32_t> Screen()
    {
        std::vector<uint32_t> px;
        HDC dc = GetDC(view_->m_hWnd);
        for (int y = 0; y < 200; y += 1)
            for (int x = 0; x < 300; x += 1)
                px.push_back(GetPixel(dc, x, y));
        ReleaseDC(view_->m_hWnd, dc);
        return px;
    }
    // The box of the default style's minimum size in window pixels at 2:1.
    static int MinWidth() { return 2 * 24 * textlayer::DefaultTextStyle().metrics.aveCharWidth.Get(); }
    // One factor of two is the zoom and the other stands for two lines of text, each as high as
    // the font plus its external leading. A height of 10 with no leading would give 40 window
    // pixels.
    static int MinHeight()
    {
        const TextStyle& s = textlayer::DefaultTextStyle();
        return 2 * 2 * (s.metrics.height.Get() + s.metrics.externalLeading.Get());
    }

    vl::test::SettingsHome home_;
    // Declared before memory_, whose spill path lies in this folder, so the folder is destroyed
    // after it.
    vl::test::TempFolder folder_;
    HMODULE library_ = nullptr;
    std::unique_ptr<ScopedEngineMemory> memory_;
    std::unique_ptr<TlmApp> app_;
    std::unique_ptr<TlmServices> services_;
    std::unique_ptr<TlmFrame> frame_;
    std::unique_ptr<CWnd> view_;
    ImageDescriptorRecord* image_ = nullptr;
    ImageWindowRecord* window_ = nullptr;
    std::unique_ptr<ProductToolRegistry> registry_;
    // Borrowed from registry_, and not to be used once the registry has been reset.
    EditingTool* tool_ = nullptr;
    vl::platform::test::UiDriver ui_;
};

TEST(TextLayerHitTest, HandleCodesAroundAWindowRectangle)
{
    const ShortRect w(40, 40, 160, 120);
    // The codes are 0 for a miss, 1 for inside, 2 to 5 for the corners clockwise from the
    // top-left, and 6 for an edge. The right side is exclusive, so its margin runs from 160 to
    // 165, while the left one runs from 34 to 39. A corner needs both coordinates in the margin:
    // (165,40) is already level with the box and counts as an edge.
    struct Case {
        int x, y, code;
    } const cases[] = {
        {100, 80, 1}, {40, 40, 1},   {159, 119, 1}, // inside, right and bottom exclusive
        {33, 80, 0},  {100, 126, 0}, {200, 10, 0},  // beyond the 6-pixel margin
        {34, 34, 2},  {39, 39, 2},                  // top-left
        {160, 34, 3}, {165, 39, 3},                 // top-right
        {160, 120, 4}, {165, 125, 4},               // bottom-right
        {34, 120, 5}, {39, 125, 5},                 // bottom-left
        {34, 80, 6},  {165, 40, 6}, {100, 34, 6}, {100, 125, 6}, {40, 39, 6}, // edges
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitTestTextHandles(ShortPoint(int16_t(c.x), int16_t(c.y)), w), c.code) << c.x << "," << c.y;
}

TEST(TextLayerClampTest, CentreIntoTheImageAndEdgesToItsSize)
{
    ImageDescriptorRecord image;
    image.width = 200;
    image.height = 150;
    // The box keeps its size and is shifted until its centre lies in the image. From -100 to -20
    // the centre is -60, so it moves 60 to the right and becomes -40 to 40. From 180 to 260 the
    // centre is 220, so it moves back 20 to 160 to 240.
    struct Case {
        ShortRect in, centred;
        int moved;
    } const cases[] = {
        {{10, 10, 50, 50}, {10, 10, 50, 50}, 0},
        {{-100, 10, -20, 50}, {-40, 10, 40, 50}, 1},
        {{180, 140, 260, 200}, {160, 120, 240, 180}, 1},
        {{0, -30, 40, -10}, {0, -10, 40, 10}, 1},
    };
    for (const Case& c : cases) {
        ShortRect r = c.in;
        EXPECT_EQ(ClampTextRectToImage(&image, &r), c.moved);
        EXPECT_TRUE(r.Equals(c.centred)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    ShortRect r(150, 100, 260, 200);
    // This clamp cuts instead of shifting: right 260 becomes 200 and bottom 200 becomes 150, while
    // left and top stay. A second call finds nothing to cut and returns 0.
    EXPECT_EQ(ClampRectToImageEdges(&image, &r), 1);
    EXPECT_TRUE(r.Equals(ShortRect(150, 100, 200, 150)));
    EXPECT_EQ(ClampRectToImageEdges(&image, &r), 0);
}

TEST_F(TextLayerMouseTest, AClickOnEmptyImageOpensABoxOfTheMinimumSizeThere)
{
    // These bounds keep the case meaningful: a box starting at 40 and narrower than 250 ends
    // before 290, so the view's right edge at 300 does not affect it.
    ASSERT_GT(MinWidth(), 12);
    ASSERT_LT(MinWidth(), 250);
    EXPECT_EQ(Press(40, 40), 1);
    EXPECT_EQ(GetTextLayerDragState().rubberBand, 1);
    Move(42, 43); // under 6 x 6: still a click
    Release(42, 43);
    const TextLayerDragSnapshot s = GetTextLayerDragState();
    EXPECT_EQ(s.editingNew, 1);
    EXPECT_EQ(s.tracking, 0);
    EXPECT_EQ(textlayer::IsTextEditOpen(window_), 1);
    // The saved box is in image pixels and is converted back for comparison. The tolerance of one
    // window pixel allows for rounding on the way.
    const ShortRect w = ImageToWindowRect(window_, s.saved);
    EXPECT_EQ(w.left, 40);
    EXPECT_EQ(w.top, 40);
    EXPECT_NEAR(w.right - w.left, MinWidth(), 1);
    EXPECT_NEAR(w.bottom - w.top, MinHeight(), 1);
    EXPECT_TRUE(g_tlmReports.empty());
}

TEST_F(TextLayerMouseTest, ANewBoxDraggedPastTheRightEdgeEndsThere)
{
    EXPECT_EQ(Press(200, 50), 1);
    Move(250, 60);
    Move(290, 62); // narrower than the minimum: it grows past the edge
    EXPECT_EQ(GetCursorShape(), kTextCursorDrawing);
    EXPECT_EQ(services_->shown.back(), kTextStatusEmpty);
    Release(290, 62);
    const ShortRect w = ImageToWindowRect(window_, GetTextLayerDragState().saved);
    // The box keeps its minimum width and slides left until it ends at the edge, instead of being
    // cut. With a minimum of 144, for instance, it would run from 156 to 300.
    EXPECT_EQ(w.right, 300);
    EXPECT_NEAR(w.right - w.left, MinWidth(), 1);
    EXPECT_EQ(w.top, 50);
    EXPECT_EQ(textlayer::IsTextEditOpen(window_), 1);
}

TEST_F(TextLayerMouseTest, TheNewBoxsFrameIsInvertedAndTakenOffAgain)
{
    // Pending paints must be finished before the reference snapshot, or they would show up later
    // as differences.
    Pump();
    const std::vector<uint32_t> before = Screen();
    auto pixel = [](const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * 300 + x]; };
    Press(200, 50);
    Move(250, 90);
    const std::vector<uint32_t> first = Screen();
    // Inverting flips all the colour bits, so doing it again restores the pixel. The frame follows
    // the pointer during the drag, and its right and bottom are exclusive: a move to (250,90) puts
    // the lines at x 249 and y 89.
    EXPECT_EQ(pixel(first, 230, 50), pixel(before, 230, 50) ^ 0xFFFFFFu);
    EXPECT_EQ(pixel(first, 249, 70), pixel(before, 249, 70) ^ 0xFFFFFFu);
    EXPECT_EQ(pixel(first, 230, 70), pixel(before, 230, 70)); // inside: untouched
    Move(270, 120);
    const std::vector<uint32_t> second = Screen();
    EXPECT_EQ(pixel(second, 240, 89), pixel(before, 240, 89)); // the old bottom edge is gone
    EXPECT_EQ(pixel(second, 240, 119), pixel(before, 240, 119) ^ 0xFFFFFFu);
    // The button was never released, so the unfinished drag is dropped here before the fixture is
    // torn down.
    ResetTextLayerDrag();
}

TEST_F(TextLayerMouseTest, TypedTextIsStoredAndSelectedByAClickElsewhere)
{
    Click(40, 40);
    ASSERT_EQ(textlayer::IsTextEditOpen(window_), 1);
    ui_.Type("Hello");
    Pump();
    // This press is used up by ending the edit: it starts no new box, and the object just stored
    // stays selected.
    EXPECT_EQ(Press(250, 180), 0);
    Release(250, 180);
    EXPECT_EQ(textlayer::IsTextEditOpen(window_), 0);
    ASSERT_EQ(Count(), 1);
    textlayer::LockedLayer layer(image_, false);
    EXPECT_STREQ(layer->entries[0].GetText(), "Hello");
    EXPECT_EQ(layer->Selected(), 0);
    EXPECT_EQ(GetTextLayerDragState().editingNew, 0);
    EXPECT_EQ(image_->changed, 1);
}

TEST_F(TextLayerMouseTest, CornerAndEdgeDrags)
{
    // Object (20,20)-(80,60) shows at (40,40)-(160,120).
    struct Case {
        const char* what;
        // Each press lands a few pixels outside the box, within the margin. A dragged corner goes
        // to the pointer itself and not by the distance moved: pressed at (37,37) and moved to
        // (20,30), it ends at (20,30).
        int pressX, pressY;
        std::vector<std::pair<int, int>> moves;
        // In the first case the left stops at 160 - 12 = 148 and the top at 120 - 12 = 108. That
        // leaves 12 window pixels, or 6 image pixels, of height, so the top rises to 96 to make 12
        // image pixels.
        ShortRect feedback; // window pixels after the last move
        ShortRect box;      // image pixels after the release
        int count;
    } const cases[] = {
        // The top-left corner stops 12 window pixels before the opposite
        // one; the 6-pixel-high box grows to 12 image pixels upwards.
        {"top-left past the corner", 37, 37, {{120, 100}, {300, 190}}, {148, 96, 160, 120}, {74, 48, 80, 60}, 1},
        {"top-left", 37, 37, {{20, 30}}, {20, 30, 160, 120}, {10, 15, 80, 60}, 1},
        // Lower than 12 image pixels: the bottom grows down to 12.
        {"bottom-right low", 162, 122, {{100, 55}}, {40, 40, 100, 64}, {20, 20, 50, 32}, 1},
        {"top-right", 162, 37, {{200, 60}}, {40, 60, 200, 120}, {20, 30, 100, 60}, 1},
        {"bottom-left", 37, 122, {{0, 140}}, {0, 40, 160, 140}, {0, 20, 80, 70}, 1},
        // An edge moves the whole box by the drag in image pixels.
        {"edge", 100, 37, {{115, 45}, {130, 57}}, {70, 60, 190, 140}, {35, 30, 95, 70}, 1},
        // Wholly left of the image: the object goes.
        {"edge off the left", 100, 37, {{-100, 37}}, {0, 0, 0, 0}, {-1, -1, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with a single fresh object. The changed mark is cleared after the
        // deletion, so a mark found at the end comes from the drag.
        textlayer::DeleteAllTextObjects(image_);
        image_->changed = 0;
        Add(ShortRect(20, 20, 80, 60), "Box");
        SelectObject(0);
        EXPECT_EQ(Press(c.pressX, c.pressY), 1);
        for (auto [x, y] : c.moves)
            Move(x, y);
        const TextLayerDragSnapshot s = GetTextLayerDragState();
        // An object about to be deleted has no meaningful feedback box, so only the surviving
        // cases compare it.
        if (c.count != 0) {
            EXPECT_TRUE(s.feedback.Equals(c.feedback))
                << s.feedback.left << "," << s.feedback.top << "," << s.feedback.right << "," << s.feedback.bottom;
        }
        const auto [rx, ry] = c.moves.back();
        Release(rx, ry);
        EXPECT_EQ(Count(), c.count);
        const ShortRect b = Box(0);
        EXPECT_TRUE(b.Equals(c.box)) << b.left << "," << b.top << "," << b.right << "," << b.bottom;
        EXPECT_EQ(image_->changed, 1);
        EXPECT_TRUE(CanUndo(image_));
        EXPECT_EQ(GetTextLayerDragState().tracking, 0);
    }
}

TEST_F(TextLayerMouseTest, AMoveIsUndoneWithTheImage)
{
    Add(ShortRect(20, 20, 80, 60), "Box");
    SelectObject(0);
    Press(100, 37);
    // The pointer moves (40,20) in the window, which is (20,10) in the image, so the box goes from
    // (20,20) to (40,30).
    Move(140, 57);
    Release(140, 57);
    ASSERT_TRUE(Box(0).Equals(ShortRect(40, 30, 100, 70)));
    ShortRect area;
    // Stepping to the older version must bring back the text layer along with the picture, because
    // the box is stored in the layer.
    ASSERT_EQ(SwitchUndoVersion(image_, &area, kUndoToOlder), 0);
    EXPECT_TRUE(Box(0).Equals(ShortRect(20, 20, 80, 60)));
}

TEST_F(TextLayerMouseTest, ALockedObjectStaysAndOnlyADragShowsTheMessage)
{
    Add(ShortRect(20, 20, 80, 60), "Locked", 1);
    SelectObject(0);
    Pump();
    const std::vector<uint32_t> before = Screen();
    // A locked object still accepts the press and shows its frame, but the snapshot marks the drag
    // as locked. Releasing on the same spot stays silent.
    EXPECT_EQ(Press(37, 37), 1);
    EXPECT_EQ(GetTextLayerDragState().lockedDrag, 1);
    Release(37, 37);
    EXPECT_TRUE(app_->boxes.empty());
    EXPECT_TRUE(Box(0).Equals(ShortRect(20, 20, 80, 60)));
    EXPECT_EQ(Screen(), before); // the frame came off again

    EXPECT_EQ(Press(37, 37), 1);
    Move(60, 70);
    Release(60, 70);
    ASSERT_EQ(app_->boxes.size(), 1u);
    // The expected text is loaded from the same resource id, so the check holds whatever wording
    // the module has.
    char text[256] = "";
    LoadString(library_, kTextStatusLocked, text, sizeof text);
    EXPECT_EQ(app_->boxes[0], text);
    EXPECT_TRUE(Box(0).Equals(ShortRect(20, 20, 80, 60)));
    EXPECT_EQ(image_->changed, 0);
    EXPECT_EQ(GetTextLayerDragState().lockedDrag, 0);
}

// The selected object has to be tried first because its margin lies outside its box. Where another
// object covers that margin, its edge could not be grabbed otherwise.
TEST_F(TextLayerMouseTest, APressPrefersTheSelectedObjectThenTheLowestIndex)
{
    Add(ShortRect(20, 20, 80, 60), "Zero");
    Add(ShortRect(64, 20, 140, 60), "One"); // shows at (128,40)-(280,120)
    // Nothing selected: image point (70,40) lies in both; the lower index wins.
    EXPECT_EQ(Press(140, 80), 0);
    Release(140, 80);
    EXPECT_EQ(Selected(), 0);
    // Object 1 selected: (124,80) is in object 0's box but within 1's margin.
    SelectObject(1);
    EXPECT_EQ(Press(124, 80), 1);
    EXPECT_EQ(GetTextLayerDragState().moving, 1);
    Release(124, 80);
    EXPECT_EQ(Selected(), 1);
}

TEST_F(TextLayerMouseTest, AClickSelectsAnObjectAndASecondOnItsEdgeMovesIt)
{
    Add(ShortRect(20, 20, 80, 60), "Box");
    // The first click only selects: it starts no drag and opens no edit box. An edge can be
    // grabbed, and the text opened, once the object is selected.
    EXPECT_EQ(Press(100, 80), 0);
    EXPECT_EQ(GetTextLayerDragState().tracking, 0);
    Release(100, 80);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(textlayer::IsTextEditOpen(window_), 0);
    EXPECT_EQ(Press(100, 37), 1);
    EXPECT_EQ(GetTextLayerDragState().moving, 1);
    Release(100, 37);
    // A click inside the selected object opens its edit box.
    EXPECT_EQ(Press(100, 80), 0);
    Release(100, 80);
    EXPECT_EQ(textlayer::IsTextEditOpen(window_), 1);
    EXPECT_EQ(GetTextLayerDragState().editingExisting, 1);
    EXPECT_EQ(GetTextLayerDragState().editingIndex, 0);
}

TEST_F(TextLayerMouseTest, CursorsAndStatusHintsPerZone)
{
    Add(ShortRect(20, 20, 80, 60), "Selected");
    Add(ShortRect(100, 70, 140, 90), "Other"); // shows at (200,140)-(280,180)
    SelectObject(0);
    struct Case {
        int x, y;
        int16_t cursor;
        UINT status;
    } const cases[] = {
        {250, 100, kTextCursorEmpty, kTextStatusEmpty}, {100, 80, kTextCursorInside, kTextStatusInside},
        {37, 37, 32, kTextStatusCorner},                 {162, 122, 32, kTextStatusCorner},
        {162, 37, 30, kTextStatusCorner},                {37, 122, 30, kTextStatusCorner},
        {100, 37, kTextCursorEdge, kTextStatusEdge},     {240, 160, kCursorArrow, kTextStatusOther},
    };
    for (const Case& c : cases) {
        services_->shown.clear();
        Move(c.x, c.y);
        EXPECT_EQ(GetCursorShape(), c.cursor) << c.x << "," << c.y;
        ASSERT_FALSE(services_->shown.empty()) << c.x << "," << c.y;
        EXPECT_EQ(services_->shown.back(), c.status) << c.x << "," << c.y;
        EXPECT_EQ(SetTextLayerCursor(window_, ShortPoint(int16_t(c.x), int16_t(c.y))), 1);
        EXPECT_EQ(GetCursorShape(), c.cursor) << c.x << "," << c.y;
    }
    // Drawing a new box shows the cross.
    textlayer::DeselectTextObject(window_);
    Press(250, 20);
    Move(270, 60);
    EXPECT_EQ(GetCursorShape(), kTextCursorDrawing);
    EXPECT_EQ(services_->shown.back(), kTextStatusEmpty);
    Release(270, 60);
    // Another tool's code: the caller chooses the cursor.
    registry_->SetCurrentTool(registry_->FindTool(0x3101));
    EXPECT_EQ(SetTextLayerCursor(window_, ShortPoint(100, 80)), 0);
}

TEST_F(TextLayerMouseTest, DeactivatingTheViewCommitsAndADoubleClickEndsTheMouseMode)
{
    Click(40, 40);
    ui_.Type("Hi");
    Pump();
    registry_->OnViewDeactivated(kTlmView);
    EXPECT_EQ(textlayer::IsTextEditOpen(window_), 0);
    ASSERT_EQ(Count(), 1);
    // The edit ended elsewhere: the next press is an ordinary one.
    EXPECT_EQ(Press(250, 180), 0);
    Release(250, 180);
    EXPECT_EQ(Selected(), -1);

    SetImageMouseMode(48);
    tool_->OnDoubleClick(kTlmView, ShortPoint(250, 180), 0);
    EXPECT_EQ(GetImageMouseMode(), 0);
}

// An edit that ends without a press (the view going inactive) leaves no
// object without its handles: the next object selected shows them.
TEST_F(TextLayerMouseTest, HandlesComeBackAfterAnEditTheViewEnded)
{
    Add(ShortRect(20, 20, 80, 60), "Box");
    Add(ShortRect(100, 70, 140, 90), "Other"); // shows at (200,140)-(280,180)
    Click(100, 80);
    ASSERT_EQ(Selected(), 0);
    Click(100, 80);
    ASSERT_EQ(textlayer::IsTextEditOpen(window_), 1);
    registry_->OnViewDeactivated(kTlmView);
    ASSERT_EQ(textlayer::IsTextEditOpen(window_), 0);
    Click(240, 160);
    ASSERT_EQ(Selected(), 1);

    vl::test::DibSurface surface(300, 200);
    surface.Fill(0xFFFFFFu);
    HDC keep = window_->dc;
    window_->dc = surface.Dc();
    const ShortRect whole(0, 0, 300, 200);
    textlayer::DrawTextObjects(window_, &whole, 0, 0, 1);
    window_->dc = keep;
    EXPECT_EQ(surface.Count(194, 134, 200, 140, 0), 36) << "top-left corner handle";
    EXPECT_EQ(surface.Count(280, 180, 286, 186, 0), 36) << "bottom-right corner handle";
}

TEST_F(TextLayerMouseTest, AFullLayerRefusesANewBox)
{
    for (int i = 0; i < 8; ++i)
        Add(ShortRect(int16_t(i * 20), 120, int16_t(i * 20 + 10), 130), "x");
    Click(40, 40);
    EXPECT_EQ(g_tlmReports, (std::vector<int16_t>{-7068}));
    EXPECT_EQ(textlayer::IsTextEditOpen(window_), 0);
}

int g_tlmTemplateUndos = 0;

// In a photo page's window the page keeps the undo: selecting an object
// makes the page's record, and a move takes no image undo step.
TEST_F(TextLayerMouseTest, InATemplateWindowThePageKeepsTheUndo)
{
    static const textlayer::TextLayerTemplateCalls calls{
        [](const ImageWindowRecord*) { return 1; }, [](ImageWindowRecord*) { ++g_tlmTemplateUndos; }};
    textlayer::SetTextLayerTemplateCalls(&calls);
    g_tlmTemplateUndos = 0;
    Add(ShortRect(20, 20, 80, 60), "Box");
    EXPECT_EQ(Press(100, 80), 0);
    Release(100, 80);
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(g_tlmTemplateUndos, 1);
    EXPECT_EQ(Press(100, 37), 1);
    Move(120, 37);
    Release(120, 37);
    EXPECT_TRUE(Box(0).Equals(ShortRect(30, 20, 90, 60)));
    EXPECT_FALSE(CanUndo(image_));
    EXPECT_EQ(image_->changed, 1);
    textlayer::SetTextLayerTemplateCalls(nullptr);
}

TEST_F(TextLayerMouseTest, ChooseFontGivesTheSelectedObjectItsFaceUnderUndo)
{
    Add(ShortRect(20, 20, 80, 60), "Face");
    SelectObject(0);
    // The dialog belongs to the engine's owner window.
    struct EngineOwner {
        explicit EngineOwner(HMODULE resources, HWND owner)
        {
            InitEngineServices(resources, "Velluna", "");
            SetEngineOwnerWindow(owner);
        }
        ~EngineOwner()
        {
            SetEngineOwnerWindow(nullptr);
            InitEngineServices(nullptr, "Velluna", "");
        }
    } engineOwner(library_, frame_->m_hWnd);
    ui_.SetResponder([](HWND dialog) {
        HWND box = GetDlgItem(dialog, 1136);
        const LRESULT at = SendMessage(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>("DejaVu Sans"));
        EXPECT_GE(at, 0);
        SendMessage(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        TlmCommand(dialog, 1136, CBN_SELCHANGE);
        TlmCommand(dialog, IDOK);
        return true;
    });
    image_->changed = 0;
    EXPECT_NE(textlayer::ChooseTextFont(window_, 1), 0);
    {
        textlayer::LockedLayer layer(image_, false);
        EXPECT_STREQ(layer->entries[0].logFont.faceName, "DejaVu Sans");
    }
    // A change of the picture its document offers to save.
    EXPECT_EQ(image_->changed, 1);
    ShortRect area;
    ASSERT_EQ(SwitchUndoVersion(image_, &area, kUndoToOlder), 0);
    textlayer::LockedLayer layer(image_, false);
    EXPECT_STRNE(layer->entries[0].logFont.faceName, "DejaVu Sans");
    EXPECT_TRUE(ui_.Failures().empty());
}

// The dialog's "locked" box locks the selected object and unlocks it again.
TEST_F(TextLayerMouseTest, ChooseFontLocksAndUnlocksTheSelectedObject)
{
    Add(ShortRect(20, 20, 80, 60), "Lock");
    SelectObject(0);
    InitEngineServices(library_, "Velluna", "");
    SetEngineOwnerWindow(frame_->m_hWnd);
    for (const int lock : {1, 0}) {
        SCOPED_TRACE(lock);
        ui_.SetResponder([lock](HWND dialog) {
            CheckDlgButton(dialog, 1178, lock != 0 ? BST_CHECKED : BST_UNCHECKED);
            TlmCommand(dialog, IDOK);
            return true;
        });
        EXPECT_NE(textlayer::ChooseTextFont(window_, 1), 0);
        textlayer::LockedLayer layer(image_, false);
        EXPECT_EQ(layer->entries[0].locked.Get(), lock);
    }
    SetEngineOwnerWindow(nullptr);
    InitEngineServices(nullptr, "Velluna", "");
    EXPECT_TRUE(ui_.Failures().empty());
}

} // namespace
