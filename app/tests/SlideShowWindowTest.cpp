// The slide-show window headless: the grid's layout and hit cases, moving a
// slide by dragging it, the insertion marker and the selection frames on
// the screen, idle painting, paste positions, drops between shows, and the
// document's title, commands, closing and the frame's fit.
#include "app/tests/OpeningTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "catalog/CatalogFile.h"
#include "catalog/tests/FakePrinter.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/DocumentTemplates.h"
#include "model/InternalDragHolder.h"
#include "model/MediaFile.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageRegistry.h"
#include "platform/framework/CmdTarget.h"
#include "platform/win/Surface.h"
#include "platform/win/User.h"
#include "platform/win/UserConstants.h"
#include "formats/codec/CodecFrame.h"
#include "platform/win/Locale.h"
#include "formats/save/NewFolderDialog.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/Files.h"
#include "slideshow/PortfolioDialogs.h"
#include "slideshow/PortfolioScript.h"
#include "slideshow/SlideShowDocument.h"
#include "slideshow/tests/SlideShowFileSupport.h"

namespace {

namespace fs = std::filesystem;

// The four colours lie far apart, so one pixel of a flat slide tells which slide it is. In a file
// from WriteShow slide n has colour (n - 1) % 4: slide 5 looks like slide 1 again, so order can be
// told by colour for up to four slides.
constexpr COLORREF kSlideTestColours[4] = {RGB(208, 48, 32), RGB(32, 176, 64), RGB(48, 80, 224), RGB(240, 200, 40)};

// Asks a command's state without a menu: a test sets m_nID, calls DoUpdate on the show's frame,
// and the command's update handler answers through Enable, whose last value stays readable in
// enabled.
class SlideStateUI : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        // BOOL is an int, so anything but FALSE counts as on. The base still gets the call, which
        // keeps its own record of the answer intact.
        enabled = on != FALSE;
        CCmdUI::Enable(on);
    }
    // Starts as on, so a command that nobody calls Enable for reads as enabled; a test that
    // expects false therefore proves that something turned the command off.
    bool enabled = true;
};

// The frame of the tests records the selection notifications it gets.
class RecordingSlideFrame : public OvSlideShowFrameWnd {
    // Gives the class the run-time record that RUNTIME_CLASS names in SetUp, through which the
    // document template creates this frame instead of the plain one.
    VL_RUNTIME_CLASS(RecordingSlideFrame, OvSlideShowFrameWnd)
public:
    // Sees each message before the real frame does and passes it on unchanged, so the recording
    // does not alter how the frame behaves.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // The number noted is the wParam: the drag test finds 1 last in the list while a slide is
        // selected and 0 after Select None.
        if (msg == kSlideSelectionMessage)
            notes.push_back(static_cast<int>(wParam));
        return OvSlideShowFrameWnd::WindowProc(msg, wParam, lParam);
    }
    // In order of arrival. The list grows from the frame's creation on, so a test clears it before
    // the step it wants to look at.
    std::vector<int> notes;
};

// Builds rows in the form the show files and RenderInto use: three bytes a pixel in the order red,
// green, blue, with no padding at a row's end. A 96 x 72 thumbnail is 20736 bytes, a 512 x 384
// picture 589824.
std::vector<uint8_t> SlideSolid(int w, int h, COLORREF c)
{
    // The cast comes first so that the whole product is computed as size_t and not as int.
    std::vector<uint8_t> bits(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < bits.size(); i += 3) {
        bits[i] = GetRValue(c);
        bits[i + 1] = GetGValue(c);
        bits[i + 2] = GetBValue(c);
    }
    return bits;
}

// Fixture for the tests that need real windows. On top of the opening tests' application,
// temporary folder, dialog script and simulated mouse it adds the engine's memory, a catalog
// folder and a slide-show template whose frames record their notices. The helpers below write a
// show, open it, and read the result back from the screen.
class SlideShowWindowTest : public opening_test::OpeningTest {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below use what it holds: the temporary folder and
        // the application.
        OpeningTest::SetUp();
        memory_ = std::make_unique<ScopedEngineMemory>(temp_.Path("spill/"), 64);
        ASSERT_TRUE(memory_->Started());
        fs::create_directories(temp_.Path("catalogs/"));
        // A setting outside the fixture, so TearDown has to set it again; otherwise the next test
        // would inherit a folder of this one.
        SetCatalogTempFolder(temp_.Path("catalogs/"));
        // The frame class is the recording one. The drag test's cast of the parent frame to
        // RecordingSlideFrame succeeds because of this line.
        shows_ = new CMultiDocTemplate(3, RUNTIME_CLASS(OvSlideShowMFCDoc), RUNTIME_CLASS(RecordingSlideFrame),
                                       RUNTIME_CLASS(OvSlideShowMFCView));
        app_->AddDocTemplate(shows_);
        // The program finds the slide-show template through this shared slot as well as through
        // the application's list. TearDown empties it so that no pointer of this test is left
        // there.
        GetDocumentTemplates().fifth = shows_;
    }
    void TearDown() override
    {
        // Closing comes before anything is taken away: documents and views go, and the messages
        // their closing leaves are pumped, while the template slot and the engine memory still
        // stand. FALSE is the framework's flag for a close that is not the end of the session.
        shows_->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
        GetDocumentTemplates().fifth = nullptr;
        SetCatalogTempFolder("");
        // Released by hand, since a member would otherwise live until the fixture's destructor,
        // after the base's TearDown has run.
        memory_.reset();
        OpeningTest::TearDown();
    }
    // A show file of `count` flat slides of the size.
    std::string WriteShow(const std::string& name, int count, int width = 512, int height = 384)
    {
        // One record for each slide, filled below; fields not set here, such as the seconds, keep
        // the defaults of LayoutSlide.
        std::vector<shw_test::LayoutSlide> slides(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            // The thumbnail stays 96 x 72 whatever size the picture has. Both get the same colour,
            // so a cell on the screen and a rendered picture can be compared with the same table.
            slides[i].thumbnail = SlideSolid(96, 72, kSlideTestColours[i % 4]);
            slides[i].picture = SlideSolid(width, height, kSlideTestColours[i % 4]);
        }
        const std::string path = temp_.Path(name);
        shw_test::WriteAll(path, shw_test::WriteLayout(width, height, 96, 72, slides));
        return path;
    }
    // Opens through the template, as the program does, so document, frame and view are all made.
    // The result is null when the open fails or gives another kind of document; callers test for
    // that before they use it.
    OvSlideShowMFCDoc* Open(const std::string& path)
    {
        auto* document = dynamic_cast<OvSlideShowMFCDoc*>(shows_->OpenDocumentFile(path.c_str()));
        // Runs the messages that the opening left, so that the frame has its fitted size and the
        // cells have places before a test asks for them.
        ui_.PumpUntilIdle();
        return document;
    }
    static OvSlideShowMFCView* ViewOf(CDocument* document)
    {
        // GetNextView moves the position it is given on to the next view, which is why it needs a
        // variable. A show has one view in these tests, so the first is the one wanted.
        POSITION pos = document->GetFirstViewPosition();
        return dynamic_cast<OvSlideShowMFCView*>(document->GetNextView(pos));
    }
    // A show of three slides whose first slide was copied and then pasted
    // with nothing selected: in front of the last, four slides in all.
    OvSlideShowMFCDoc* OpenWithTheFirstSlidePasted(const char* name)
    {
        OvSlideShowMFCDoc* document = Open(WriteShow(name, 3));
        if (document == nullptr)
            return nullptr;
        OvSlideShowMFCView* view = ViewOf(document);
        SlideShowViewCore* core = view->GetCore();
        // Copy works on the selection, so slide 1 is selected for it. The selection is then
        // cleared because Paste looks at it too: with none, the copy goes in front of the last
        // slide and slides 1, 2, 3 become 1, 2, 1, 3.
        core->SelectSlide(1);
        // SendMessage returns after the command has run, so the copy is complete before the
        // selection is cleared.
        view->SendMessage(WM_COMMAND, kCommandSlideCopy, 0);
        core->ClearSelection();
        view->SendMessage(WM_COMMAND, kCommandSlidePaste, 0);
        ui_.PumpUntilIdle();
        return document;
    }
    // Paints every pending cell; how many idle calls painted one.
    static int PaintAll(SlideShowViewCore* core)
    {
        // PaintOnePendingCell paints at most one cell and tells whether it did. The call that
        // finds nothing ends the loop and is not counted, so the result equals the number of cells
        // painted.
        int calls = 0;
        while (core->PaintOnePendingCell())
            ++calls;
        return calls;
    }
    // Reads what the user would see and not what the view believes it drew: the client point is
    // turned into screen coordinates and looked up in the composed screen. The point must lie on
    // the screen and not under another window.
    static COLORREF ScreenPixel(HWND window, int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(window, &p);
        const vl::platform::Surface& screen = vl::platform::ScreenSurface();
        // The surface has four bytes a pixel, stored blue, green, red, which is why the indices
        // run backwards in the RGB below.
        const BYTE* px = screen.Row(p.y) + static_cast<size_t>(p.x) * 4;
        return RGB(px[2], px[1], px[0]);
    }
    // The colour in the middle of slide n's thumbnail.
    static COLORREF CellColour(OvSlideShowMFCView* view, int n)
    {
        RECT cell{};
        // CLR_INVALID has a set top byte, which no RGB value has, so a cell without a place can't
        // pass for one of the test colours.
        if (!view->GetCore()->CellRect(n, &cell))
            return CLR_INVALID;
        // The thumbnail sits in the middle of its cell, so the middle of the cell is inside the
        // picture and away from frame and number. Slide 1's cell of 10..132 by 16..138 is read at
        // 71, 77.
        return ScreenPixel(view->GetSafeHwnd(), (cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    }
    // Reads the whole show's order off the screen. Cells are painted one by one in idle time, so
    // the view is first invalidated, its paint messages run, and the cells still pending painted;
    // reading earlier could find an old picture or an empty cell.
    std::vector<COLORREF> Colours(OvSlideShowMFCView* view)
    {
        view->Invalidate(TRUE);
        ui_.PumpUntilIdle();
        PaintAll(view->GetCore());
        std::vector<COLORREF> colours;
        // Goes by the model's count, so slides scrolled out of sight are asked for too. A test
        // that compares the full list first makes the window large enough.
        for (int n = 1; n <= view->GetCore()->GetModel()->GetCount(); ++n)
            colours.push_back(CellColour(view, n));
        return colours;
    }

    // The template through which the tests open, list and close shows. It is set in SetUp and
    // handed to the application there; TearDown does not delete it.
    CMultiDocTemplate* shows_ = nullptr;
    // Held by pointer so that it can be started after the base's SetUp and released before the
    // base's TearDown.
    std::unique_ptr<ScopedEngineMemory> memory_;
};

} // namespace

// Checks the grid's arithmetic without a window. A cell takes 132 x 138 pixels with its gap, after
// a margin of 10 at the left and 16 at the top, so c columns need 10 + 132c and r rows 16 + 138r.
TEST(SlideShowGrid, LayoutTable)
{
    struct Case {
        int width, height, slides;
        int columns, visible, total;
        int outWidth, outHeight, allVisible;
    };
    // For 500 x 300 and 10 slides, (500 - 10) / 132 gives 3 columns and (300 - 16) / 138 gives 2
    // rows; 10 slides need 4 rows, so not all are visible, and the fitted size is 406 x 292. The
    // other rows take the limits: fewer slides than would fit, no slide at all, an area smaller
    // than one cell, which still counts as one, and an exact fit.
    const Case cases[] = {
        {500, 300, 10, 3, 2, 4, 406, 292, 0},
        {1000, 300, 2, 2, 1, 1, 274, 154, 1},
        {500, 300, 0, 1, 1, 1, 142, 154, 1},
        {100, 100, 3, 1, 1, 3, 142, 154, 0},
        {406, 292, 6, 3, 2, 2, 406, 292, 1},
    };
    for (const Case& c : cases) {
        // The model is declared before the core, so the core, which holds a pointer to it, is
        // destroyed first.
        SlideShowModel model;
        model.ChangeSlideCount(c.slides);
        SlideShowViewCore core;
        core.SetModel(&model);
        // LayoutGrid reads the offered size through these two and writes the fitted size back, so
        // each case needs fresh copies.
        int16_t w = static_cast<int16_t>(c.width), h = static_cast<int16_t>(c.height);
        EXPECT_EQ(core.LayoutGrid(&w, &h), c.allVisible) << c.width << "x" << c.height << " " << c.slides;
        EXPECT_EQ(core.GetColumns(), c.columns) << c.slides;
        EXPECT_EQ(core.GetVisibleRows(), c.visible) << c.slides;
        EXPECT_EQ(core.GetTotalRows(), c.total) << c.slides;
        EXPECT_EQ(w, c.outWidth) << c.slides;
        EXPECT_EQ(h, c.outHeight) << c.slides;
        // Takes the added count back, so the model ends each case with no slides, as it began.
        model.ChangeSlideCount(-c.slides);
    }
}

// Checks which cell a point belongs to and where a slide dropped there would go. A position p
// means in front of slide p, count + 1 means behind the last, and 0 means that the drop changes
// nothing.
TEST(SlideShowGrid, NearestCellAndInsertionPositions)
{
    SlideShowModel model;
    model.ChangeSlideCount(2);
    SlideShowViewCore core;
    core.SetModel(&model);
    core.OnSize(1000, 300); // two cells: 10..132 and 142..264, 16..138
    struct Case {
        POINT point;
        int current;
        int nearest;
        int insertion;
    };
    // In the gap between 132 and 142 the distance to each edge decides: 137 is 5 from both and
    // goes to slide 1, 139 is 7 from the first and 3 from the second. The current slide is the one
    // being dragged, with 0 for none.
    const Case cases[] = {
        {{50, 50}, 0, 1, 1},   // inside slide 1
        {{200, 60}, 0, 2, 2},  // inside slide 2
        {{5, 50}, 0, 1, 1},    // left of slide 1
        {{137, 50}, 0, 1, 1},  // in the gap, nearer slide 1's edge (5 against 5: the first wins)
        {{139, 50}, 0, 2, 2},  // in the gap, nearer slide 2
        {{300, 60}, 0, 2, 3},  // right of the last slide: behind it
        {{300, 60}, 2, 2, 0},  // ... unless the last slide is the one dragged
        {{200, 60}, 1, 2, 3},  // onto the slide right after the dragged one: behind it
        {{50, 60}, 1, 1, 1},   // onto the dragged slide itself
    };
    for (const Case& c : cases) {
        // Set before both questions, as the insertion position depends on it: the point 300, 60
        // gives 3 with nothing dragged and 0 when slide 2 is. The nearest cell stays 2 in both.
        core.SetCurrentSlide(c.current);
        EXPECT_EQ(core.NearestCell(c.point), c.nearest) << c.point.x << "," << c.point.y;
        EXPECT_EQ(core.InsertionPosition(c.point), c.insertion) << c.point.x << "," << c.point.y << " c" << c.current;
    }
    // No slide is left current before the count goes back to zero, so the core does not name a
    // slide that the model no longer has.
    core.SetCurrentSlide(0);
    model.ChangeSlideCount(-2);
}

TEST_F(SlideShowWindowTest, ANewShowIsTitledAndEmptyAndClosesWithNothingToKeep)
{
    // A null path asks the template for a new, untitled document instead of opening a file.
    auto* document = dynamic_cast<OvSlideShowMFCDoc*>(shows_->OpenDocumentFile(nullptr));
    ASSERT_NE(document, nullptr);
    ui_.PumpUntilIdle();
    // The number is read from the document, because it depends on how many untitled shows were
    // made before in the same process.
    EXPECT_EQ(std::string(document->GetTitle()), "SHOW" + std::to_string(document->GetUntitledNumber()));
    struct Case {
        UINT id;
        bool enabled;
    };
    // Each of these needs a slide, a change or something to undo, and a new show has none of them,
    // so all five are expected off.
    for (const Case& c : {Case{kCommandPlaySlideShow, false}, Case{ID_FILE_SAVE, false}, Case{ID_EDIT_UNDO, false},
                          Case{kCommandSlideDelete, false}, Case{kCommandPrintSlideGrid, false}}) {
        SlideStateUI ui;
        ui.m_nID = c.id;
        CFrameWnd* frame = FrameOf(document);
        ASSERT_NE(frame, nullptr);
        // The frame passes the question on to its view and document. TRUE asks, as in MFC, that a
        // command without a handler be turned off as well.
        ui.DoUpdate(frame, TRUE);
        EXPECT_EQ(ui.enabled, c.enabled) << c.id;
    }
    // Marked changed with no slide to keep, it closes without a question.
    document->SlideShowModel::SetModified(1);
    // The changed flag alone does not bring the question up: with no slides SaveModified agrees at
    // once, and the empty list of boxes below proves that nothing was asked.
    EXPECT_TRUE(document->SaveModified());
    document->OnCloseDocument();
    ui_.PumpUntilIdle();
    EXPECT_TRUE(script_.Boxes().empty());
    EXPECT_TRUE(Documents(shows_).empty());
}

// A show with changes asks before it closes; Yes writes it to its file.
TEST_F(SlideShowWindowTest, ClosingAChangedShowAsksAndYesSavesIt)
{
    const std::string path = WriteShow("kept.shw", 2);
    OvSlideShowMFCDoc* document = Open(path);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->SaveModified()) << "unchanged: no question";
    EXPECT_TRUE(script_.Boxes().empty());

    // The file's time is set back by an hour so that a new write shows as a later time even on a
    // file system with coarse time stamps. The test then needs no waiting.
    const auto old = std::filesystem::last_write_time(path) - std::chrono::hours(1);
    std::filesystem::last_write_time(path, old);
    // The qualified name picks the show model's own flag; the framework's document, which the
    // class is too, has a method of the same name.
    document->SlideShowModel::SetModified(1);
    EXPECT_TRUE(document->SaveModified());
    ASSERT_EQ(script_.Boxes().size(), 1u);
    EXPECT_NE(script_.Boxes()[0].find("kept.shw"), std::string::npos) << script_.Boxes()[0];
    // A successful save clears the flag, so closing the document afterwards does not ask a second
    // time.
    EXPECT_EQ(document->SlideShowModel::IsModified(), 0);
    EXPECT_GT(std::filesystem::last_write_time(path), old) << "the show was written again";
    document->OnCloseDocument();
    ui_.PumpUntilIdle();
    // A later file time alone would not prove a good file. Opening it again shows that what was
    // written is a readable show with both slides.
    OvSlideShowMFCDoc* again = Open(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetCount(), 2);
    again->OnCloseDocument();
    ui_.PumpUntilIdle();
}

TEST_F(SlideShowWindowTest, TheFrameFitsWholeCellsAndTheSlidesArePaintedOneCellPerIdleCall)
{
    OvSlideShowMFCDoc* document = Open(WriteShow("four.shw", 4));
    ASSERT_NE(document, nullptr) << (script_.Boxes().empty() ? "" : script_.Boxes().front());
    OvSlideShowMFCView* view = ViewOf(document);
    ASSERT_NE(view, nullptr);
    auto* frame = dynamic_cast<OvSlideShowFrameWnd*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    // The size asked for is not the size received: the frame gives up what does not make a whole
    // cell, which the next expectations measure.
    frame->SetWindowPos(nullptr, 0, 0, 500, 360, SWP_NOMOVE | SWP_NOZORDER);
    ui_.PumpUntilIdle();
    SlideShowViewCore* core = view->GetCore();
    // With 3 columns the width inside the edges is 10 + 3 * 132 + 16 = 422, the last 16 being the
    // scroll bar, so the client area is 426 wide.
    RECT client{};
    view->GetClientRect(&client);
    // The grid and the scroll bar, inside the view's light edge of 2 pixels.
    EXPECT_EQ(client.right - 2 * 2, 10 + 132 * core->GetColumns() + 16);
    EXPECT_EQ(client.bottom - 2 * 2, 16 + 138 * core->GetVisibleRows());
    EXPECT_EQ(core->GetColumns(), 3);

    // Marks the visible cells as pending again, so that the count below starts from a known state
    // whatever the pump has already painted.
    core->RedrawAll();
    // Both ends are slide numbers and both are included, hence the + 1.
    const int visible = core->LastVisibleSlide() - core->FirstVisibleSlide() + 1;
    EXPECT_EQ(PaintAll(core), visible);
    EXPECT_FALSE(core->HasPendingCells());
    const std::vector<COLORREF> colours = Colours(view);
    // Limited by both numbers: the loop reads cells in sight and slides that exist.
    for (int n = 1; n <= std::min(visible, 4); ++n)
        EXPECT_EQ(colours[n - 1], kSlideTestColours[n - 1]) << n;
}

// A show's frame fits its view as soon as the view has its show, so the
// window the user sees is the grid: a drop anywhere inside the frame lands
// on the view. An unfitted frame left a wide empty margin around a small
// centred view that looked the same and refused every drop.
TEST_F(SlideShowWindowTest, AFreshShowWindowIsItsGridSoADropAnywhereInsideItIsTaken)
{
    // The two smallest cases: an empty show, whose grid still has room for one cell, and a show of
    // two. The name of the empty one only labels messages, since that show is made without a file.
    struct Case {
        const char* name;
        int slides;
    };
    for (const Case& c : {Case{"new", 0}, Case{"two.shw", 2}}) {
        auto* document = c.slides == 0 ? dynamic_cast<OvSlideShowMFCDoc*>(shows_->OpenDocumentFile(nullptr))
                                       : Open(WriteShow(c.name, c.slides));
        ASSERT_NE(document, nullptr) << c.name;
        ui_.PumpUntilIdle();
        OvSlideShowMFCView* view = ViewOf(document);
        ASSERT_NE(view, nullptr) << c.name;
        CFrameWnd* frame = view->GetParentFrame();
        SlideShowViewCore* core = view->GetCore();
        RECT client{};
        frame->GetClientRect(&client);
        RECT viewRect{};
        // GetWindowRect answers in screen coordinates, so the rectangle is mapped into the frame's
        // client area before the two are compared.
        view->GetWindowRect(&viewRect);
        ::MapWindowPoints(nullptr, frame->GetSafeHwnd(), reinterpret_cast<POINT*>(&viewRect), 2);
        // The view covers the frame's client area but for the light edge.
        EXPECT_LE(viewRect.left, client.left + 2) << c.name;
        EXPECT_LE(viewRect.top, client.top + 2) << c.name;
        EXPECT_GE(viewRect.right, client.right - 2) << c.name;
        EXPECT_GE(viewRect.bottom, client.bottom - 2) << c.name;
        // Near every corner of the frame's inside, catalog pictures are taken.
        const POINT corners[4] = {{client.left + 3, client.top + 3},
                                  {client.right - 4, client.top + 3},
                                  {client.left + 3, client.bottom - 4},
                                  {client.right - 4, client.bottom - 4}};
        // The loop takes a copy of each point because ClientToScreen overwrites it. The points lie
        // 3 pixels in, just past the light edge of 2; right and bottom are exclusive, so there it
        // is - 4.
        for (POINT at : corners) {
            ::ClientToScreen(frame->GetSafeHwnd(), &at);
            // A new record for each corner, so a target found at the corner before can't make this
            // one pass.
            DragRecord drag;
            drag.catalogEntries = 1;
            drag.firstKind = kEntryKindImage;
            // The qualified call runs the base's hit test itself, past any override in the test
            // application. It answers 1 and enters the view core that will take the drop as the
            // target.
            EXPECT_EQ(app_->CImagingAppBase::DropOnPageOrSheet(at, &drag), 1) << c.name << " " << at.x << "," << at.y;
            EXPECT_EQ(drag.target, static_cast<void*>(core)) << c.name;
        }
        document->OnCloseDocument();
        ui_.PumpUntilIdle();
    }
}

TEST_F(SlideShowWindowTest, DraggingSlideTwoOntoSlideThreeMovesItBehindAndUndoPutsItBack)
{
    OvSlideShowMFCDoc* document = Open(WriteShow("move.shw", 3));
    ASSERT_NE(document, nullptr);
    OvSlideShowMFCView* view = ViewOf(document);
    auto* frame = dynamic_cast<RecordingSlideFrame*>(view->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    // Wide enough for three columns, so the three slides stand in one row and the drag goes
    // straight to the right.
    frame->SetWindowPos(nullptr, 0, 0, 600, 260, SWP_NOMOVE | SWP_NOZORDER);
    ui_.PumpUntilIdle();
    SlideShowViewCore* core = view->GetCore();
    ASSERT_EQ(core->GetColumns(), 3);
    EXPECT_EQ(Colours(view), (std::vector<COLORREF>{kSlideTestColours[0], kSlideTestColours[1], kSlideTestColours[2]}));

    RECT two{}, three{};
    ASSERT_TRUE(core->CellRect(2, &two));
    ASSERT_TRUE(core->CellRect(3, &three));
    const HWND window = view->GetSafeHwnd();
    // Drops the notices from opening and resizing; what is read later comes from the drag and the
    // commands after it.
    frame->notes.clear();
    // The button going down already selects the slide, before any movement. The frame of a
    // selected slide is drawn 3 pixels outside its cell, which is where the red pixel is looked
    // for.
    ui_.MouseDown(window, two.left + 40, two.top + 40);
    ui_.PumpUntilIdle();
    EXPECT_EQ(core->GetSelection(), (std::vector<int16_t>{2}));
    EXPECT_EQ(ScreenPixel(window, two.left - 3, two.top + 20), RGB(255, 0, 0)) << "the selected slide's frame";
    // Slide 2 is the dragged one and slide 3 comes right after it, so the drop goes behind slide
    // 3. In front of slide 3 would be the place it already has. The position is therefore 4, one
    // more than the count.
    ui_.MoveMouse(window, three.left + 40, three.top + 40);
    ui_.PumpUntilIdle();
    // The marker stands in front of the slide after slide 3 (behind slide 3).
    EXPECT_EQ(core->GetMarker(), 4);
    // The marker stands in the gap to the right of the third cell. That cell is 274..396, so the
    // pixel read is at x 399.
    const int markerX = three.right + 3;
    EXPECT_EQ(ScreenPixel(window, markerX, three.top + 60), RGB(255, 0, 0));
    // The release does the move. The marker must go with it, which is seen twice: in the core's
    // value and in the gap being back to the face colour on the screen.
    ui_.MouseUp(window, three.left + 40, three.top + 40);
    ui_.PumpUntilIdle();
    EXPECT_EQ(core->GetMarker(), 0);
    EXPECT_EQ(ScreenPixel(window, markerX, three.top + 60), SlideShowViewCore::FaceColour()) << "the marker erased";
    // The selection goes with the moved slide and not with the place: slide 2 was taken and is now
    // number 3.
    EXPECT_EQ(core->GetSelection(), (std::vector<int16_t>{3}));
    EXPECT_EQ(Colours(view), (std::vector<COLORREF>{kSlideTestColours[0], kSlideTestColours[2], kSlideTestColours[1]}));
    EXPECT_EQ(document->SlideShowModel::IsModified(), 1);
    ASSERT_FALSE(frame->notes.empty());
    EXPECT_EQ(frame->notes.back(), 1);

    // Select None tells the frame 0; Undo puts the slide back.
    view->SendMessage(WM_COMMAND, kCommandSlideSelectNone, 0);
    // Selecting and clearing are told apart by the notice's value, so the frame can follow the
    // selection without asking the view.
    EXPECT_EQ(frame->notes.back(), 0);
    EXPECT_FALSE(core->HasSelection());
    // Undo works without a selection: the move is remembered by the show and not by what is
    // selected at the time.
    view->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    ui_.PumpUntilIdle();
    EXPECT_EQ(Colours(view), (std::vector<COLORREF>{kSlideTestColours[0], kSlideTestColours[1], kSlideTestColours[2]}));
}

// Saving a show over the file of another open show is refused: that show
// reads its slides' pictures from its file, and would show and save the
// pictures of the show written over it. The dialog asks again.
TEST_F(SlideShowWindowTest, SaveAsOverAnotherOpenShowsFileIsRefusedAndAsksAgain)
{
    OvSlideShowMFCDoc* first = Open(WriteShow("first.shw", 2));
    ASSERT_NE(first, nullptr);
    const std::string secondPath = WriteShow("second.shw", 3);
    OvSlideShowMFCDoc* second = Open(secondPath);
    ASSERT_NE(second, nullptr);
    // The whole file is kept, so the later comparison finds a change of even one byte and not just
    // of the size.
    const std::vector<uint8_t> secondBytes = shw_test::ReadAll(secondPath);
    const std::string elsewhere = temp_.Path("elsewhere.shw");
    std::string proposedAgain;
    // The steps of the script run in the order they were added, one for each dialog that opens.
    // This one answers the first dialog with the path of the other open show.
    script_.Add([&](HWND dialog) {
        SetWindowText(GetDlgItem(dialog, edt1), secondPath.c_str());
        script_.Press(dialog, IDOK);
    });
    // Runs when the dialog comes back after the refusal. The proposed name is read before it is
    // overwritten, to show that the user gets the typed name again and need not start anew.
    script_.Add([&](HWND dialog) {
        char text[1024] = "";
        GetWindowText(GetDlgItem(dialog, edt1), text, sizeof text);
        proposedAgain = text;
        SetWindowText(GetDlgItem(dialog, edt1), elsewhere.c_str());
        script_.Press(dialog, IDOK);
    });
    // The command returns after the dialogs have closed, so both steps have run within this call
    // and the strings they filled can be read next.
    ViewOf(first)->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(script_.Done()) << "the dialog came back";
    EXPECT_EQ(shw_test::ReadAll(secondPath), secondBytes) << "the other show's file is untouched";
    // Only the start of the message is compared: rfind with position 0 succeeds just when the box
    // begins with this text.
    const std::string refusal = secondPath + " is open in another window.";
    EXPECT_TRUE(std::any_of(script_.Boxes().begin(), script_.Boxes().end(),
                            [&](const std::string& box) { return box.rfind(refusal, 0) == 0; }))
        << (script_.Boxes().empty() ? std::string("no box") : script_.Boxes().back());
    EXPECT_NE(proposedAgain.find("second.shw"), std::string::npos) << proposedAgain;
    // The first show takes over the new path, while the second keeps its own path and its three
    // slides.
    EXPECT_EQ(std::string(first->GetPathName()), elsewhere);
    EXPECT_EQ(std::string(second->GetPathName()), secondPath);
    EXPECT_EQ(second->GetCount(), 3);
    ASSERT_TRUE(fs::exists(elsewhere));
    // A show file is a header of 26 bytes, 92 bytes for each slide, then each slide's thumbnail
    // and picture. For two slides of 512 x 384 that is 26 + 184 + 2 * (20736 + 589824) = 1221330
    // bytes.
    EXPECT_EQ(shw_test::ReadAll(elsewhere).size(), 26u + 2 * 92 + 2 * (96 * 72 * 3 + 512 * 384 * 3));
}

TEST_F(SlideShowWindowTest, PasteGoesInFrontOfTheLastSlideOrIsTheOnlySlideOfAnEmptyShow)
{
    OvSlideShowMFCDoc* document = OpenWithTheFirstSlidePasted("paste.shw");
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetCount(), 4);
    // Renders the slide in full and takes its first pixel, which stands for a flat picture. The
    // buffer has room for 512 x 384 and so fits the shows of this test; a missing slide or a
    // failed rendering gives a value that no colour equals.
    auto firstPixel = [](SlideShowModel* model, int n) {
        std::vector<uint8_t> bits(512 * 384 * 3);
        SlideItem* slide = model->SlideAt(n);
        return slide != nullptr && slide->RenderInto(bits.data()) ? RGB(bits[0], bits[1], bits[2]) : CLR_INVALID;
    };
    EXPECT_EQ(firstPixel(document, 3), kSlideTestColours[0]) << "in front of the last slide";
    EXPECT_EQ(firstPixel(document, 4), kSlideTestColours[2]);

    // A new show of the same size takes it as its only slide.
    auto* empty = dynamic_cast<OvSlideShowMFCDoc*>(shows_->OpenDocumentFile(nullptr));
    ASSERT_NE(empty, nullptr);
    ui_.PumpUntilIdle();
    // The slide copied in the first show is still there to paste, so it can go from one document
    // into another. With no last slide to go in front of, it becomes number 1.
    ViewOf(empty)->SendMessage(WM_COMMAND, kCommandSlidePaste, 0);
    ui_.PumpUntilIdle();
    ASSERT_EQ(empty->GetCount(), 1);
    EXPECT_EQ(firstPixel(empty, 1), kSlideTestColours[0]);
}

TEST_F(SlideShowWindowTest, UndoingAnAdditionLeavesNoSelectionOnASlideThatIsGone)
{
    OvSlideShowMFCDoc* document = OpenWithTheFirstSlidePasted("undo.shw");
    ASSERT_NE(document, nullptr);
    OvSlideShowMFCView* view = ViewOf(document);
    SlideShowViewCore* core = view->GetCore();
    ASSERT_EQ(document->GetCount(), 4);
    // Selects the last slide on purpose: undoing the paste leaves three slides, and number 4 would
    // then point past the end.
    core->SelectSlide(4);
    view->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    ui_.PumpUntilIdle();
    ASSERT_EQ(document->GetCount(), 3);
    // Slide 4 is gone: nothing names it, and the commands of a selected
    // slide are off rather than asking about it.
    EXPECT_TRUE(core->GetSelection().empty());
    EXPECT_LE(core->GetCurrentSlide(), 3);
    // These three act on a selected slide, so they show whether the selection is really gone for
    // the command handlers too.
    for (UINT id : {kCommandSlideDelete, kCommandSlideCopy, kCommandSlideOptions}) {
        SlideStateUI ui;
        ui.m_nID = id;
        ui.DoUpdate(FrameOf(document), TRUE);
        EXPECT_FALSE(ui.enabled) << id;
    }
    // A message sent directly reaches the view even when the menu item would be grey. The handler
    // itself must therefore do nothing without a selection: no question, no slide removed.
    view->SendMessage(WM_COMMAND, kCommandSlideDelete, 0);
    ui_.PumpUntilIdle();
    EXPECT_TRUE(script_.Boxes().empty());
    EXPECT_EQ(document->GetCount(), 3);
    // A selection that is still there stays.
    core->SelectSlide(2);
    // Redo puts the copy back as slide 3. Slide 2 lies before that place, so its number still
    // means the same slide and the selection may stay.
    view->SendMessage(WM_COMMAND, ID_EDIT_REDO, 0);
    ui_.PumpUntilIdle();
    ASSERT_EQ(document->GetCount(), 4);
    EXPECT_EQ(core->GetSelection(), (std::vector<int16_t>{2}));
}

TEST_F(SlideShowWindowTest, SlidesDragBetweenShowsOfOneSizeOnly)
{
    struct Case {
        int width, height;
        bool added;
    };
    // The source is 512 x 384 in both rounds and the target's size changes, so the resolution
    // alone decides between a refusal and a copy.
    for (const Case& c : {Case{640, 480, false}, Case{512, 384, true}}) {
        // The first round leaves its refusal in the list, while the second expects an empty one.
        script_.ClearBoxes();
        OvSlideShowMFCDoc* source = Open(WriteShow("from.shw", 2));
        OvSlideShowMFCDoc* target = Open(WriteShow("to" + std::to_string(c.width) + ".shw", 1, c.width, c.height));
        ASSERT_NE(source, nullptr);
        ASSERT_NE(target, nullptr);
        OvSlideShowMFCView* from = ViewOf(source);
        OvSlideShowMFCView* to = ViewOf(target);
        // The two frames are placed apart, the first ending at 320, 220 and the second starting at
        // 400, 300, so that the release point belongs to the target alone.
        FrameOf(source)->SetWindowPos(nullptr, 0, 0, 320, 220, SWP_NOZORDER);
        FrameOf(target)->SetWindowPos(nullptr, 400, 300, 320, 220, SWP_NOZORDER);
        ui_.PumpUntilIdle();
        RECT cell{};
        ASSERT_TRUE(from->GetCore()->CellRect(1, &cell));
        POINT into{40, 40};
        ::ClientToScreen(to->GetSafeHwnd(), &into);
        // The mouse messages keep going to the window where the button went down. The target's
        // point is therefore expressed in the source's client coordinates, where it lies outside
        // the source.
        POINT fromOrigin{0, 0};
        ::ClientToScreen(from->GetSafeHwnd(), &fromOrigin);
        ui_.MouseDown(from->GetSafeHwnd(), cell.left + 30, cell.top + 30);
        ui_.MoveMouse(from->GetSafeHwnd(), into.x - fromOrigin.x, into.y - fromOrigin.y);
        ui_.PumpUntilIdle();
        // The drag between windows runs while the pointer is outside.
        InternalDrag* drag = GetApplicationInternalDrag();
        ASSERT_NE(drag, nullptr);
        EXPECT_TRUE(drag->IsActive());
        // The target offers a copy even in the round with the other resolution. The sizes are
        // compared when the slide is dropped, which is why that case ends in a message.
        EXPECT_EQ(to->OnDragEnter(nullptr, 0, CPoint(40, 40)), DROPEFFECT_COPY);
        ui_.MouseUp(from->GetSafeHwnd(), into.x - fromOrigin.x, into.y - fromOrigin.y);
        ui_.PumpUntilIdle();
        // The release ends the drag whether or not a slide was taken, and the same question to the
        // target now gets no effect.
        EXPECT_FALSE(drag->IsActive());
        EXPECT_EQ(to->OnDragEnter(nullptr, 0, CPoint(40, 40)), DROPEFFECT_NONE) << "no drag, no copy";
        EXPECT_EQ(target->GetCount(), c.added ? 2 : 1) << c.width;
        // A drag between shows copies, so the source keeps both slides in either round.
        EXPECT_EQ(source->GetCount(), 2);
        if (c.added)
            EXPECT_TRUE(script_.Boxes().empty());
        else
            EXPECT_EQ(script_.Boxes(),
                      (std::vector<std::string>{"You can only drag/drop between slide shows of the same resolution."}));
        source->OnCloseDocument();
        target->OnCloseDocument();
        ui_.PumpUntilIdle();
    }
}

namespace {

// The script of the three-slide example (5, 10 and 0 seconds), from its
// fixed texts; the date line is left out.
std::string TripScript()
{
    std::string s = "#\n# Document Name:\tTrip.SCR\n#\nDIRECTIVES\n    VERSION 1.0\nEND\n"
                    "#---------------------Mount Volumes\n#\nMOUNT LOCAL L00\n"
                    "    LOC \".\"                  # All files in script directory\nEND\n"
                    "#\n#---------------------Graphic & Audio Declarations\n#\n";
    for (int n = 1; n <= 3; ++n)
        s += "PACKIT _trip00" + std::to_string(n) + "P\n    USE    L00 \"trip.00" + std::to_string(n) +
             "\"    # Orig. file name: img" + std::to_string(n) + ".tif\n    TYPE   TIFF\nEND\n\n";
    s += "#\n#---------------------Start Session\n#\nOUTPUT_PCD_SESSION\n#\nDEST NEW\n"
         "#---------------------Start IPACK Declarations\n#\n";
    for (int n = 1; n <= 3; ++n)
        s += "IPACK _trip00" + std::to_string(n) + "PI\n    USE    _trip00" + std::to_string(n) + "P\nEND\n\n";
    s += "#\n#---------------------Start PSS\n#\nPSS\n    #-----------------Node <1>\n    SEL N_1\n"
         "        PREV \t\tN_1\t\t\t\t# To: <1>\n        NEXT \t\tN_2\t\t\t\t# To: <2>\n"
         "        ERR  \t\tN_1\t\t\t\t# To: <1>\n        TIME \t\tN_2\t\t\t\t# To: <1>\n";
    // The delays are written as seconds with one decimal, and a slide without a time still gets
    // its 0.0.
    const char* delays[3] = {"5.0", "10.0", "0.0"};
    for (int n = 1; n <= 3; ++n) {
        s += std::string("        IMG\n            USE_ATTRS PSS_IMG\n                 DELAY ") + delays[n - 1] +
             " TRNS TBWIPE RESC Y RES BASE\n            END\n            USE  _trip00" + std::to_string(n) +
             "PI\n        END\n";
        // The first slide alone stands in node 1. Its end and the head of node 2 come right after
        // it, so slides 2 and 3 both fall into node 2, which is closed by the last texts.
        if (n == 1)
            s += "        N_2\t\t25 12 58 44\t\t# To:   <2>\n    END\n    #-----------------Node <2>\n"
                 "    PLAY N_2\n        BACK    N_1\n        FORW    N_1\n";
    }
    s += "    END # of N_1\nEND # of PSS\nEND # of OUTPUT_SESSION\n";
    return s;
}

// The date changes from day to day, so its line is cut out, from its label through its line end,
// before scripts are compared. A text without that label comes back whole.
std::string WithoutDateLine(const std::string& text)
{
    const size_t at = text.find("# Creation Date:\t");
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + text.substr(text.find('\n', at) + 1);
}

// Takes the bytes as they are, with no change of line ends, so a comparison also checks which line
// ends were written.
std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = shw_test::ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

// Collects what a shell command prints to its standard output. If the command can't be started the
// result is empty, and its exit status is not reported, so callers judge by the text and add 2>&1
// where they want the error messages as well.
std::string CommandOutput(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        // Appends by length and not as a C string, since the raw pixels read this way may contain
        // zero bytes.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

} // namespace

TEST(SlidePortfolio, NeededSizesAndTheirTexts)
{
    // Two slides add 1180984 bytes to the 779 of an empty show, 590492 each: the 589824 bytes of a
    // 512 x 384 picture at three bytes a pixel, and 668 more.
    EXPECT_EQ(EstimatePortfolioSize(2), 1181763u);
    EXPECT_EQ(EstimatePortfolioSize(0), 779u);
    struct Case {
        uint64_t bytes;
        bool up;
        char separator;
        const char* text;
    };
    // 1181763 bytes are 1.127 Mb, so rounding up gives 1.2 and down 1.1, while 2621440 is exactly
    // 2.5 and stays so when rounded up. 500000 bytes are 488.3 Kb. Smaller sizes are whole Kb, and
    // the last case lies beyond 32 bits.
    const Case cases[] = {
        {1181763, true, '.', "1.2 Mb"}, {1181763, true, ',', "1,2 Mb"}, {1181763, false, '.', "1.1 Mb"},
        {2621440, true, '.', "2.5 Mb"}, {500000, true, '.', "489 Kb"},  {500000, false, '.', "488 Kb"},
        {779, true, '.', "1 Kb"},       {0, false, '.', "0 Kb"},        {41943040000ull, false, '.', "40000.0 Mb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPortfolioSize(c.bytes, c.up, c.separator), c.text) << c.bytes;
    // The user's separator.
    vl::platform::SetLocaleOverride(0x0407, {{LOCALE_SDECIMAL, ","}});
    EXPECT_EQ(PortfolioDecimalSeparator(), ',');
    vl::platform::SetLocaleOverride(0x0409, {{LOCALE_SDECIMAL, "."}});
    EXPECT_EQ(PortfolioDecimalSeparator(), '.');
    // The override holds for the whole process, so it is removed before other tests format
    // numbers.
    vl::platform::ClearLocaleOverride();
}

TEST(SlidePortfolio, PathParts)
{
    PortfolioPathParts parts;
    // The base name ends at the first dot, not the last, so "Trip.Show.SCR" gives "Trip". The
    // pictures take that name in lower case with the slide number in three digits as extension.
    ASSERT_TRUE(SplitPortfolioPath("/data/Shows/PCD/Trip.Show.SCR", &parts));
    EXPECT_EQ(parts.fileName, "Trip.Show.SCR");
    EXPECT_EQ(parts.baseName, "Trip");
    EXPECT_EQ(parts.folder, "/data/Shows/PCD/");
    EXPECT_EQ(PortfolioPicturePath(parts, 7), "/data/Shows/PCD/trip.007") << "the folder keeps its case";
    // A name with no folder before it is refused, so a caller gets no parts from it.
    EXPECT_FALSE(SplitPortfolioPath("Trip.SCR", &parts));
}

// The script's date has two digits of year, in this century as in the last.
TEST(SlidePortfolio, DateHasTwoDigitsOfYear)
{
    // The year is taken modulo 100 with its leading zero kept: 2000 gives 00 and 2105 gives 05.
    const struct {
        int year, month, day;
        const char* text;
    } cases[] = {{2026, 12, 16, "12/16/26"}, {1998, 3, 5, "03/05/98"}, {2000, 1, 31, "01/31/00"}, {2105, 7, 4, "07/04/05"}};
    for (const auto& c : cases) {
        std::tm day{};
        // std::tm counts years from 1900 and months from 0, which these two lines allow for.
        day.tm_year = c.year - 1900;
        day.tm_mon = c.month - 1;
        day.tm_mday = c.day;
        EXPECT_EQ(PortfolioDateOf(day), c.text) << c.year;
    }
}

namespace {

std::string PortfolioItemText(HWND dialog, int id)
{
    // The buffer starts empty so that a control that is not there gives an empty text instead of
    // whatever the memory held.
    char text[1024] = "";
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

} // namespace

// The portfolio's save dialog: the space two slides need, the free space of
// the shown folder, and New Folder proposing the typed folder, which the
// dialog then shows with the typed name kept.
TEST_F(SlideShowWindowTest, ThePortfolioDialogShowsTheSpaceAndMakesTheTypedFolder)
{
    OvSlideShowMFCDoc* document = Open(WriteShow("two.shw", 2));
    ASSERT_NE(document, nullptr);
    const std::string base = temp_.Path("export");
    // One folder exists beforehand and the other, PCD, does not. The New Folder button has to
    // treat the two differently.
    fs::create_directories(base + "/kept");
    // The dialog opens in the current folder, so this decides what its folder line shows first.
    SetCurrentDirectory(base.c_str());
    // Filled inside the dialog's steps and compared after it has closed, when the whole sequence
    // is over.
    std::string needed, free, line, proposed, shownAfter, nameAfter, existingShown;
    // This step stays active while the two below run: each press of New Folder opens a dialog of
    // its own inside SendMessage, and that dialog takes the next step of the script. The order of
    // the three Add calls is therefore the order in which the dialogs open.
    script_.Add([&](HWND dialog) {
        needed = PortfolioItemText(dialog, kPortfolioNeededText);
        free = PortfolioItemText(dialog, kPortfolioFreeText);
        line = PortfolioItemText(dialog, stc1);
        // A folder that exists is shown from its parent, and nothing is
        // proposed.
        SetDlgItemText(dialog, edt1, "kept/Trip.scr");
        SendMessage(dialog, WM_COMMAND, kPortfolioNewFolderButton, 0);
        existingShown = PortfolioItemText(dialog, stc1);
        // A new one is proposed, made, shown, and the name stays.
        SetDlgItemText(dialog, edt1, "PCD/Trip.scr");
        // Returns when the inner dialog has closed, so the folder has been made and the outer
        // dialog has moved there by the time its texts are read.
        SendMessage(dialog, WM_COMMAND, kPortfolioNewFolderButton, 0);
        shownAfter = PortfolioItemText(dialog, stc1);
        nameAfter = PortfolioItemText(dialog, edt1);
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    // Belongs to the first press, for the folder that exists: its name field is empty, and
    // cancelling leaves the outer dialog where it was.
    script_.Add([&](HWND folderDialog) {
        EXPECT_EQ(PortfolioItemText(folderDialog, kNewFolderNameField), "");
        SendMessage(folderDialog, WM_COMMAND, IDCANCEL, 0);
    });
    // Belongs to the second press: the folder part of the typed "PCD/Trip.scr" is proposed, and OK
    // makes it.
    script_.Add([&](HWND folderDialog) {
        proposed = PortfolioItemText(folderDialog, kNewFolderNameField);
        SendMessage(folderDialog, WM_COMMAND, IDOK, 0);
    });
    std::string path;
    ASSERT_EQ(document->ChoosePortfolioScriptPath(&path), 1);
    EXPECT_TRUE(script_.Done());
    // The estimate for two slides, 1181763 bytes, rounded up, so the dialog does not ask for less
    // space than is needed.
    EXPECT_EQ(needed, "1.2 Mb");
    // Other writers move the free space while the test runs: its form only.
    EXPECT_TRUE(std::regex_match(free, std::regex("[0-9]+(\\.[0-9])? [MK]b"))) << free;
    EXPECT_EQ(line, base);
    EXPECT_EQ(existingShown, base);
    EXPECT_EQ(proposed, "PCD");
    EXPECT_TRUE(fs::is_directory(base + "/PCD"));
    EXPECT_EQ(shownAfter, base + "/PCD");
    EXPECT_EQ(nameAfter, "Trip.scr");
    // The chosen path joins the folder shown at the end with the name that was kept.
    EXPECT_EQ(path, base + "/PCD/Trip.scr");
    // A file system that tells no free space, and no folder at all.
    EXPECT_EQ(PortfolioExportDialog::FreeSpaceText("/proc", '.'), "Unknown");
    EXPECT_EQ(PortfolioExportDialog::FreeSpaceText("", '.'), "Unknown");
}

// The free space is that of the file system the dialog shows: moving to
// another one, by a typed folder or through the Look-in box, measures it
// again (/proc tells no free space).
TEST_F(SlideShowWindowTest, ThePortfolioDialogsFreeSpaceFollowsTheFolderToAnotherFileSystem)
{
    OvSlideShowMFCDoc* document = Open(WriteShow("two.shw", 2));
    ASSERT_NE(document, nullptr);
    SetCurrentDirectory(temp_.Path("").c_str());
    std::string atStart, inProc, atRoot, rootLine;
    script_.Add([&](HWND dialog) {
        atStart = PortfolioItemText(dialog, kPortfolioFreeText);
        // A typed name that is a folder makes OK go into it instead of closing the dialog, so the
        // step can go on reading the same dialog.
        SetDlgItemText(dialog, edt1, "/proc");
        SendMessage(dialog, WM_COMMAND, IDOK, 0);
        inProc = PortfolioItemText(dialog, kPortfolioFreeText);
        // The Look-in box's first folder is the root.
        HWND box = GetDlgItem(dialog, cmb2);
        // CB_SETCURSEL changes the box without telling its parent, so the notice that a user's
        // choice would cause is sent by hand in the next line.
        SendMessage(box, CB_SETCURSEL, 0, 0);
        SendMessage(dialog, WM_COMMAND, MAKEWPARAM(cmb2, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
        atRoot = PortfolioItemText(dialog, kPortfolioFreeText);
        rootLine = PortfolioItemText(dialog, stc1);
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    std::string path;
    EXPECT_EQ(document->ChoosePortfolioScriptPath(&path), 0);
    EXPECT_TRUE(script_.Done());
    // The amount can't be known beforehand, so the form is checked: digits, at most one decimal,
    // and the unit.
    const std::regex size("[0-9]+(\\.[0-9])? [MK]b");
    EXPECT_TRUE(std::regex_match(atStart, size)) << atStart;
    EXPECT_EQ(inProc, "Unknown");
    EXPECT_EQ(rootLine, "/");
    EXPECT_TRUE(std::regex_match(atRoot, size)) << atRoot;
}

TEST_F(SlideShowWindowTest, ThePortfolioTransitionChoiceNamesTheSlidesTransition)
{
    OvSlideShowMFCDoc* document = Open(WriteShow("three.shw", 3));
    ASSERT_NE(document, nullptr);
    // Changes slide 2 alone, so the name in the question proves that the right slide was looked
    // at.
    document->SlideAt(2)->SetTransition(9);
    std::string question;
    script_.Add([&](HWND dialog) {
        question = PortfolioItemText(dialog, kPortfolioTransitionText);
        // The third button, as the ids count from the first. The choice that comes back counts
        // from 1 and is 3.
        ui_.Click(ui_.FindById(dialog, kPortfolioFirstTransition + 2), 2, 2);
        // Lets the click take effect before OK reads which button is set.
        ui_.PumpUntilIdle();
        script_.Press(dialog, IDOK);
    });
    int choice = 0;
    // The slide is given by an index from 0, while the question shows its number from 1: index 1
    // asks about slide 2.
    ASSERT_EQ(ChoosePortfolioTransition(*document, 1, &choice), 1);
    EXPECT_EQ(choice, 3);
    EXPECT_EQ(question, "The box in transition of slide 2 cannot be shown on a Photo CD. Show the slide with:");
    // OK on the preselected button, then Cancel.
    script_.Add([&](HWND dialog) { script_.Press(dialog, IDOK); });
    ASSERT_EQ(ChoosePortfolioTransition(*document, 0, &choice), 1);
    EXPECT_EQ(choice, 1);
    // A value that no button gives, so that it can be seen that Cancel leaves the caller's choice
    // alone.
    choice = 7;
    script_.Add([&](HWND dialog) { script_.Press(dialog, IDCANCEL); });
    EXPECT_EQ(ChoosePortfolioTransition(*document, 0, &choice), 0);
    EXPECT_EQ(choice, 7);
    // Three slides have the indices 0 to 2. Index 3 is turned down before any dialog opens, and no
    // step is added for one.
    EXPECT_EQ(ChoosePortfolioTransition(*document, 3, &choice), 0) << "no fourth slide";
    EXPECT_TRUE(script_.Done());
}

TEST_F(SlideShowWindowTest, ThePortfolioOfTheTripExampleWritesItsScriptAndOneTiffPerSlide)
{
    // The pictures are written by the registered codecs, which the fixture does not install; the
    // loop at the end of the test takes them out again.
    InstallCodecFrame();
    std::vector<shw_test::LayoutSlide> slides(3);
    // These are the delays that TripScript expects, as 5.0, 10.0 and 0.0.
    const int seconds[3] = {5, 10, 0};
    for (int i = 0; i < 3; ++i) {
        slides[i].seconds = static_cast<int16_t>(seconds[i]);
        slides[i].thumbnail = SlideSolid(96, 72, kSlideTestColours[i]);
        // Rows that differ with the number passed in, in place of flat colours, so that swapped,
        // shifted or mixed-up pictures would fail the pixel comparison.
        slides[i].picture = shw_test::SlideRows(512, 384, i + 1);
    }
    const std::string showPath = temp_.Path("Trip.shw");
    shw_test::WriteAll(showPath, shw_test::WriteLayout(512, 384, 96, 72, slides));
    OvSlideShowMFCDoc* document = Open(showPath);
    ASSERT_NE(document, nullptr);
    const std::string folder = temp_.Path("PCD/");
    fs::create_directories(folder);
    ASSERT_EQ(WritePortfolio(*document, folder + "Trip.SCR"), 1);
    EXPECT_TRUE(script_.Boxes().empty());
    const std::string text = ReadText(folder + "Trip.SCR");
    EXPECT_EQ(WithoutDateLine(text), TripScript());
    // The date line was cut out of the comparison above, so it is checked here by itself.
    EXPECT_NE(text.find("# Creation Date:\t" + PortfolioDate() + "\n"), std::string::npos);
    for (int n = 1; n <= 3; ++n) {
        const std::string picture = folder + "trip.00" + std::to_string(n);
        ASSERT_TRUE(fs::exists(picture)) << picture;
        // The files are judged by the TIFF library's own tools and not by the program's reader, so
        // a mistake shared by its writer and reader would still show.
        const std::string info = CommandOutput("tiffinfo '" + picture + "' 2>&1");
        EXPECT_NE(info.find("Image Width: 512 Image Length: 384"), std::string::npos) << info;
        EXPECT_NE(info.find("Bits/Sample: 8"), std::string::npos) << info;
        EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
        EXPECT_NE(info.find("Resolution: 72, 72 pixels/inch"), std::string::npos) << info;
        // The pixels are the rendered slide's.
        const std::string rgba = temp_.Path("rgba.tif");
        // Expands the picture to plain RGBA first; the next command drops the alpha and gives
        // three bytes a pixel, the same layout as RenderInto.
        ASSERT_EQ(std::system(("tiff2rgba '" + picture + "' '" + rgba + "'").c_str()), 0);
        const std::string raw = CommandOutput("convert '" + rgba + "' -alpha off rgb:- 2>/dev/null");
        std::vector<uint8_t> rendered(512 * 384 * 3);
        ASSERT_TRUE(document->SlideAt(n)->RenderInto(rendered.data()));
        // Sizes come first because std::equal below reads as many bytes from raw as the rendered
        // slide has. If the conversion failed, the start of its output is printed as a hint.
        ASSERT_EQ(raw.size(), rendered.size()) << raw.substr(0, 400);
        EXPECT_TRUE(std::equal(rendered.begin(), rendered.end(), reinterpret_cast<const uint8_t*>(raw.data())))
            << "slide " << n;
    }
    EXPECT_FALSE(fs::exists(folder + "trip.004"));

    // A show without slides: the fixed texts and no picture.
    auto* empty = dynamic_cast<OvSlideShowMFCDoc*>(shows_->OpenDocumentFile(nullptr));
    ASSERT_NE(empty, nullptr);
    const std::string emptyFolder = temp_.Path("EMPTY/");
    fs::create_directories(emptyFolder);
    ASSERT_EQ(WritePortfolio(*empty, emptyFolder + "None.scr"), 1);
    const std::string none = WithoutDateLine(ReadText(emptyFolder + "None.scr"));
    EXPECT_EQ(none.find("PACKIT"), std::string::npos);
    // Searched with the blank and underscore that begin an identifier, because the fixed heading
    // "Start IPACK Declarations" contains the bare word.
    EXPECT_EQ(none.find("IPACK _"), std::string::npos);
    EXPECT_EQ(none.find("IMG\n"), std::string::npos);
    EXPECT_NE(none.find("END # of OUTPUT_SESSION\n"), std::string::npos);
    // The script is the single entry in the folder, so not even an empty picture file was made.
    EXPECT_EQ(std::distance(fs::directory_iterator(emptyFolder), fs::directory_iterator()), 1);
    // A script that cannot be made ends silently.
    EXPECT_EQ(WritePortfolio(*empty, temp_.Path("missing/x.scr")), 0);
    EXPECT_TRUE(script_.Boxes().empty());

    // A picture that cannot be made (a folder holds its name) ends in the
    // export's message alone; the pictures before it stay.
    const std::string blocked = temp_.Path("BLOCKED/");
    // A folder can't be opened for writing as a file, so slide 2 fails while slide 1 has already
    // been written. The export stops there and does not try slide 3.
    fs::create_directories(blocked + "trip.002");
    EXPECT_EQ(WritePortfolio(*document, blocked + "Trip.SCR"), -1);
    EXPECT_EQ(script_.Boxes(), (std::vector<std::string>{"The Photo CD portfolio could not be written."}));
    EXPECT_TRUE(fs::exists(blocked + "trip.001"));
    EXPECT_FALSE(fs::exists(blocked + "trip.003"));
    // The next case compares the whole list of boxes, so the message from this one has to go
    // first.
    script_.ClearBoxes();

    // Escape cancels: 16004, and what was written stays.
    const std::string stopped = temp_.Path("STOPPED/");
    fs::create_directories(stopped);
    HWND view = ViewOf(document)->GetSafeHwnd();
    // Keyboard messages go to the window with the focus, and the key is posted to that window
    // below.
    SetFocus(view);
    // The keyboard is looked at for Escape once the layer clock has moved.
    ui_.AdvanceClock(200);
    // Posted and not sent: the key waits in the queue until the export looks at the keyboard. It
    // is seen before the first picture, so the script exists and no picture does.
    PostMessage(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(WritePortfolio(*document, stopped + "Trip.SCR"), -1);
    EXPECT_EQ(script_.Boxes(), (std::vector<std::string>{"The Photo CD portfolio could not be written."}));
    EXPECT_TRUE(fs::exists(stopped + "Trip.SCR"));
    EXPECT_FALSE(fs::exists(stopped + "trip.001"));
    // Takes the installed readers and writers out of the process-wide table again, so later tests
    // do not find codecs they did not install.
    for (int16_t type = 0; type < 64; ++type) {
        SetCodecReader(type, nullptr);
        SetCodecWriter(type, nullptr);
    }
}

namespace {

// The script a show of these delays gets under a script file name and the
// name its identifiers and pictures are made from.
std::string PortfolioScriptFor(const std::string& fileName, const std::string& base, const std::vector<int>& delays)
{
    std::string s = "#\n# Document Name:\t" + fileName + "\n#\nDIRECTIVES\n    VERSION 1.0\nEND\n"
                    "#---------------------Mount Volumes\n#\nMOUNT LOCAL L00\n"
                    "    LOC \".\"                  # All files in script directory\nEND\n"
                    "#\n#---------------------Graphic & Audio Declarations\n#\n";
    char n3[16];
    const int count = static_cast<int>(delays.size());
    for (int n = 1; n <= count; ++n) {
        // Three digits with leading zeros, as in the picture files' extensions: slide 2 of base
        // "trip" is _trip002P in trip.002.
        std::snprintf(n3, sizeof n3, "%03d", n);
        s += "PACKIT _" + base + n3 + "P\n    USE    L00 \"" + base + "." + n3 + "\"    # Orig. file name: img" +
             std::to_string(n) + ".tif\n    TYPE   TIFF\nEND\n\n";
    }
    s += "#\n#---------------------Start Session\n#\nOUTPUT_PCD_SESSION\n#\nDEST NEW\n"
         "#---------------------Start IPACK Declarations\n#\n";
    for (int n = 1; n <= count; ++n) {
        std::snprintf(n3, sizeof n3, "%03d", n);
        s += "IPACK _" + base + n3 + "PI\n    USE    _" + base + n3 + "P\nEND\n\n";
    }
    s += "#\n#---------------------Start PSS\n#\nPSS\n    #-----------------Node <1>\n    SEL N_1\n"
         "        PREV \t\tN_1\t\t\t\t# To: <1>\n        NEXT \t\tN_2\t\t\t\t# To: <2>\n"
         "        ERR  \t\tN_1\t\t\t\t# To: <1>\n        TIME \t\tN_2\t\t\t\t# To: <1>\n";
    for (int n = 1; n <= count; ++n) {
        std::snprintf(n3, sizeof n3, "%03d", n);
        // The delays are whole seconds here, so the decimal is added as fixed text.
        s += "        IMG\n            USE_ATTRS PSS_IMG\n                 DELAY " + std::to_string(delays[n - 1]) +
             ".0 TRNS TBWIPE RESC Y RES BASE\n            END\n            USE  _" + base + n3 + "PI\n        END\n";
        if (n == 1)
            s += "        N_2\t\t25 12 58 44\t\t# To:   <2>\n    END\n    #-----------------Node <2>\n"
                 "    PLAY N_2\n        BACK    N_1\n        FORW    N_1\n";
    }
    s += "    END # of N_1\nEND # of PSS\nEND # of OUTPUT_SESSION\n";
    return s;
}

} // namespace

// A script name the user may type with blanks, quotes, a comment sign or a
// line break still gives a script whose lines stand as they should: the
// identifiers and the quoted picture names are one word each, and each names
// a picture that was written. The name line keeps the name on its one line.
TEST_F(SlideShowWindowTest, OddScriptNamesKeepTheScriptsLinesAndNameTheWrittenPictures)
{
    InstallCodecFrame();
    // Small pictures keep the nine exports quick; the script's text does not depend on their size.
    OvSlideShowMFCDoc* document = Open(WriteShow("odd.shw", 2, 64, 48));
    ASSERT_NE(document, nullptr);
    // Read from the document, because WriteShow sets no times and the script must carry whatever
    // the slides have.
    const std::vector<int> delays = {document->SlideAt(1)->GetSeconds(), document->SlideAt(2)->GetSeconds()};
    const std::string longName(200, 'L');
    // In the name line a tab or line break becomes an underscore and the rest stays. In the base,
    // blanks, quotes and the comment sign are replaced too and letters A to Z made small: My
    // "Trip" #2 gives my__trip___2, one underscore for each replaced character. Bytes above ASCII
    // pass through unchanged.
    const struct {
        std::string typed, documentName, base;
    } cases[] = {
        {"Trip.SCR", "Trip.SCR", "trip"},
        {"My \"Trip\" #2.scr", "My \"Trip\" #2.scr", "my__trip___2"},
        {"tab\there.scr", "tab_here.scr", "tab_here"},
        {"two\nlines\r.scr", "two_lines_.scr", "two_lines_"},
        {"caf\xc3\xa9 Z.scr", "caf\xc3\xa9 Z.scr", "caf\xc3\xa9_z"},
        {longName + ".scr", longName + ".scr", std::string(200, 'l')},
        // A colon or backslash is part of a name here, not a folder's end:
        // the pictures are written beside the script under the name the
        // script gives them.
        {"Trip 12:30.scr", "Trip 12:30.scr", "trip_12_30"},
        {"back\\slash.scr", "back\\slash.scr", "back_slash"},
    };
    // Each name gets its own numbered folder, so the files counted at the end of a round come from
    // that round alone.
    int folderNumber = 0;
    for (const auto& c : cases) {
        const std::string folder = temp_.Path("ODD" + std::to_string(++folderNumber) + "/");
        fs::create_directories(folder);
        ASSERT_EQ(WritePortfolio(*document, folder + c.typed), 1) << c.typed;
        // The script is read under the typed name, odd characters included: the file keeps the
        // user's name and just the texts inside it are changed.
        EXPECT_EQ(WithoutDateLine(ReadText(folder + c.typed)), PortfolioScriptFor(c.documentName, c.base, delays))
            << c.typed;
        for (const char* n : {".001", ".002"})
            EXPECT_TRUE(fs::exists(folder + c.base + n)) << c.typed << n;
        // The script and two pictures. A picture written under a different name from the one in
        // the script would show here as well as in the checks above.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3) << c.typed;
    }
    EXPECT_TRUE(script_.Boxes().empty());
    for (int16_t type = 0; type < 64; ++type) {
        SetCodecReader(type, nullptr);
        SetCodecWriter(type, nullptr);
    }
    // A path of the older form still splits at its backslashes and drive.
    PortfolioPathParts parts;
    // These paths contain no forward slash, and there a backslash or a drive's colon ends the
    // folder. In the cases above the folder is given with slashes, and the same characters count
    // as part of the name.
    ASSERT_TRUE(SplitPortfolioPath("C:\\PCD\\Trip.SCR", &parts));
    EXPECT_EQ(parts.folder, "C:\\PCD\\");
    EXPECT_EQ(parts.fileName, "Trip.SCR");
    ASSERT_TRUE(SplitPortfolioPath("C:Trip.SCR", &parts));
    EXPECT_EQ(parts.folder, "C:");
    EXPECT_EQ(parts.baseName, "Trip");
}

TEST_F(SlideShowWindowTest, TheGridPrintsPageByPageWithSlideNumbersAndCancelStops)
{
    OvSlideShowMFCDoc* document = Open(WriteShow("print.shw", 7));
    ASSERT_NE(document, nullptr);
    SlideShowViewCore* core = ViewOf(document)->GetCore();
    // Printing lays the same grid out for the page, so the screen's numbers are kept to see that
    // they are put back, after a cancelled job too.
    const int columns = core->GetColumns(), visible = core->GetVisibleRows();
    struct Case {
        int pageWidth, pageHeight;
        int cancelAt;
        int pages;
        std::vector<std::string> labels;
        int abort;
    };
    // A page of 3 x 2 cells (406 x 292 points): 7 slides take 2 pages, the
    // second one partly filled; a cancel at the third slide stops the job.
    const Case cases[] = {
        {406, 292, -1, 2, {"1", "2", "3", "4", "5", "6", "7"}, 0},
        {1000, 1000, -1, 1, {"1", "2", "3", "4", "5", "6", "7"}, 0},
        {406, 292, 3, 1, {"1", "2", "3"}, 1},
    };
    for (const Case& c : cases) {
        // A new printer for each case, so pages and labels start from nothing. It stands in for
        // the real one from here on and is set up before PrintGrid runs.
        catalog_print_test::FakePrinter printer;
        printer.pageWidth = c.pageWidth;
        printer.pageHeight = c.pageHeight;
        // Here -1 is a job without a cancel; with 3 the job stops after label 3, so page 1 is
        // begun and page 2 is not.
        printer.cancelAtUpdate = c.cancelAt;
        // PrintGrid answers 0 for a cancelled job and 1 for a complete one. Its argument comes
        // back below as the printer's destination.
        EXPECT_EQ(core->PrintGrid(4), c.abort ? 0 : 1);
        EXPECT_EQ(printer.kind, 7);
        EXPECT_EQ(printer.destination, 4);
        EXPECT_EQ(printer.pages, c.pages) << c.pageWidth;
        EXPECT_EQ(printer.labels, c.labels) << c.pageWidth;
        EXPECT_EQ(printer.ended, c.abort);
        EXPECT_EQ(printer.documentName, "print.shw");
        // The screen layout is back.
        EXPECT_EQ(core->GetColumns(), columns);
        EXPECT_EQ(core->GetVisibleRows(), visible);
    }
}

TEST_F(SlideShowWindowTest, CatalogPicturesDroppedOnAShowBecomeSlidesOneAfterAnotherInSelectionOrder)
{
    OvSlideShowMFCDoc* document = Open(WriteShow("drop.shw", 2));
    ASSERT_NE(document, nullptr);
    OvSlideShowMFCView* view = ViewOf(document);
    view->GetParentFrame()->SetWindowPos(nullptr, 0, 0, 760, 420, SWP_NOMOVE | SWP_NOZORDER);
    ui_.PumpUntilIdle();
    SlideShowViewCore* core = view->GetCore();
    RECT one{};
    ASSERT_TRUE(core->CellRect(1, &one));
    // A point inside slide 1's cell, so what is dropped goes in front of slide 1.
    POINT screen{one.left + 40, one.top + 40};
    ::ClientToScreen(view->GetSafeHwnd(), &screen);

    // Entries are taken when they are pictures or pages; the pictures come
    // with the delivery.
    struct Case {
        int16_t firstKind;
        int answer;
    };
    for (const Case& c : {Case{kEntryKindMovie, 0}, Case{kEntryKindSound, 0}, Case{kEntryKindPhotoPage, 1}}) {
        DragRecord entries;
        // The record holds no picture yet: whether the drop is taken is decided from the kind of
        // the first entry.
        entries.catalogEntries = 1;
        entries.firstKind = c.firstKind;
        EXPECT_EQ(app_->CImagingAppBase::DropOnPageOrSheet(screen, &entries), c.answer) << c.firstKind;
    }
    DragRecord drag;
    drag.catalogEntries = 1;
    drag.firstKind = kEntryKindImage;
    drag.leftCount = 3;
    // Besides answering 1, this fills in the drop kind and the target, and PerformDrop below works
    // with the same record. The hit test must therefore come first.
    ASSERT_EQ(app_->CImagingAppBase::DropOnPageOrSheet(screen, &drag), 1);
    EXPECT_EQ(drag.dropKind, kDropOnSlideShow);
    EXPECT_EQ(drag.target, static_cast<void*>(core));

    const uint8_t greys[3] = {40, 120, 200};
    for (int i = 0; i < 3; ++i) {
        ImageDescriptorRecord* picture = MakeFilledImage(24, kImageTypeRgb, 512, 384, greys[i]);
        drag.sourceImage = picture;
        // The pictures come one at a time through the same record: the number handed over goes 1,
        // 2, 3 while the number left goes 3, 2, 1. Each new slide has to go behind the one before
        // it, or the three would end up in reverse order.
        drag.handedCount = static_cast<int16_t>(i + 1);
        EXPECT_EQ(app_->CImagingAppBase::PerformDrop(&drag), 1);
        --drag.leftCount;
        // Freed right after the drop, while the slides are read from the screen later, so the show
        // can't depend on the caller's picture.
        FreeImage(picture);
    }
    ASSERT_EQ(document->GetCount(), 5);
    // The frame fits whole cells of the slides it has: room for five.
    view->GetParentFrame()->SetWindowPos(nullptr, 0, 0, 760, 420, SWP_NOMOVE | SWP_NOZORDER);
    ui_.PumpUntilIdle();
    // The three greys stand in the order they were handed over, followed by the two slides that
    // the show had before.
    EXPECT_EQ(Colours(view), (std::vector<COLORREF>{RGB(40, 40, 40), RGB(120, 120, 120), RGB(200, 200, 200),
                                                    kSlideTestColours[0], kSlideTestColours[1]}));
    EXPECT_TRUE(script_.Boxes().empty());
}
