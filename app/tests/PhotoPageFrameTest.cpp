// The product's photo-page window: its strip of tools and text controls,
// the page view fitted and centred below it, its least size, the moving
// rule, the twice-a-second refresh of the text controls and its end.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/PhotoPageFrame.h"
#include "app/tests/FrameTestSupport.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Mdi.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/User.h"
#include "platform/win/gdi/Gdi.h"
#include "platform/win/gdi/GdiDraw.h"
#include "services/DibResources.h"
#include "templates/OvPhotoPageMFCDoc.h"
#include "templates/OvPhotoPageMFCView.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateScreenView.h"
#include "tools/TextLayer.h"

namespace {

// Opens real photo-page frames inside the test process and checks their layout, sizing messages,
// refresh and closing. SetUp builds the main frame and registers a document template; each test
// then gets its frame from OpenPage, which runs the template's normal new-document path. The tests
// mostly call Tick, RunStripCommand or ApplyFontName directly, or send the window message
// themselves, so nothing waits for the timer or the mouse. New-page settings and the switch that
// leaves out the zoom-in button are process-wide, so SetUp sets the former and TearDown resets the
// latter.
class PhotoPageFrameTest : public vl::test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        InstallTemplateContent();
        InstallPhotoPageScreenViews();
        InstallPhotoPageViews();
        // A fixed page size and layout give every test the same new page, whatever an earlier test
        // set.
        SetNewPageSize(432, 288);
        SetNewPageLayoutIndex(0);
        main_ = Open(new CMainFrame());
        pages_ = new CMultiDocTemplate(3, RUNTIME_CLASS(OvPhotoPageMFCDoc), RUNTIME_CLASS(VLPhotoPageFrame),
                                       RUNTIME_CLASS(OvPhotoPageMFCView));
        app_->AddDocTemplate(pages_);
    }
    void TearDown() override
    {
        // The switch is static and would outlive the test that set it; resetting it here also
        // covers a test that an ASSERT ended early.
        VLPhotoPageFrame::SetBuildWithoutZoomInForTests(false);
        // Pages close and their pending messages run while the main frame and the engine memory
        // still exist; the base class takes its part down last.
        pages_->CloseAllDocuments(TRUE);
        ui_.PumpUntilIdle();
        SetPanelViewFactory(nullptr);
        FrameTest::TearDown();
    }
    // Returns nullptr when no document opens, or when the view's parent is another kind of frame.
    // EXPECT does not leave the function, hence the explicit return; callers assert on the result
    // before using it.
    VLPhotoPageFrame* OpenPage()
    {
        // A null path asks the template for a new, empty document instead of loading a file.
        CDocument* document = pages_->OpenDocumentFile(nullptr);
        EXPECT_NE(document, nullptr);
        ui_.PumpUntilIdle();
        if (document == nullptr)
            return nullptr;
        POSITION pos = document->GetFirstViewPosition();
        CView* view = document->GetNextView(pos);
        return view != nullptr ? dynamic_cast<VLPhotoPageFrame*>(view->GetParentFrame()) : nullptr;
    }
    // The child's window rectangle in the parent's client coordinates. The RECT is mapped as two
    // points: with the parent's client origin at screen (100, 50), a child at (110, 60)-(134, 80)
    // becomes (10, 10)-(34, 30).
    static RECT ChildRect(CWnd* parent, CWnd* child)
    {
        RECT r{};
        child->GetWindowRect(&r);
        ::MapWindowPoints(nullptr, parent->GetSafeHwnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    vl::test::TempFolder folder_{"vl-pageframe."};
    // Declared after folder_ because its spill path lies inside that folder: members are built in
    // order and destroyed in reverse, so the engine goes before the folder does.
    ScopedEngineMemory engine_{folder_.Path("spill"), 64};
    CMainFrame* main_ = nullptr;
    CMultiDocTemplate* pages_ = nullptr;
};

TEST_F(PhotoPageFrameTest, TheStripFollowsItsAdvancesAndTheViewSitsCentredBelowIt)
{
    VLPhotoPageFrame* frame = OpenPage();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->StripHeightNow(), kPageStripHeight);
    // Row 1: the four tools, the alignments, colour, size and font lists.
    struct Step {
        UINT id;
        // Pixels between this control's right edge and the left edge of the next one in the row.
        int gap;
    };
    const Step row1[] = {{kPageZoomInButton, 1}, {kPageZoomOutButton, 1}, {kPageHandButton, 12},
                         {kPageTextButton, 2},   {kPageAlignLeftButton, 1}, {kPageAlignCentreButton, 1},
                         {kPageAlignRightButton, 2}, {kPageColourButton, 2}, {kPageSizeList, 2},
                         {kPageFontList, 0}};
    // Each expected left edge comes from the measured right edge before it, so the gaps are
    // checked without fixing the widths: a first button 24 wide spans 2 to 26, and the next must
    // start at 27.
    int x = 2;
    int row2x = 0;
    for (const Step& s : row1) {
        SCOPED_TRACE(s.id);
        CFiveStateButton* control = frame->Control(s.id);
        ASSERT_NE(control, nullptr);
        const RECT r = ChildRect(frame, control);
        EXPECT_EQ(r.left, x);
        EXPECT_EQ(r.top, 2);
        x = r.right + s.gap;
        // The second row starts under the first alignment button, which is where x stands just
        // after the text button.
        if (s.id == kPageTextButton)
            row2x = x;
    }
    const RECT right = ChildRect(frame, frame->Control(kPageAlignRightButton));
    const Step row2[] = {{kPageBoldButton, 1}, {kPageItalicButton, 1}, {kPageUnderlineButton, 4}};
    x = row2x;
    for (const Step& s : row2) {
        const RECT r = ChildRect(frame, frame->Control(s.id));
        EXPECT_EQ(r.left, x);
        // The rows touch: the second begins exactly one alignment button's height below the first.
        EXPECT_EQ(r.top, 2 + (right.bottom - right.top));
        x = r.right + s.gap;
    }
    // The view: below the strip, centred in what is left.
    CView* view = frame->GetActiveView();
    ASSERT_NE(view, nullptr);
    RECT client{};
    frame->GetClientRect(&client);
    const RECT v = ChildRect(frame, view);
    EXPECT_GE(v.top, kPageStripHeight);
    // Halving whole pixels can round either way, so the centres may differ by one.
    EXPECT_NEAR((v.left + v.right) / 2, client.right / 2, 1);
    // The middle of the space between the strip's bottom and the client's bottom, not of the whole
    // client area.
    EXPECT_NEAR((v.top + v.bottom) / 2, (kPageStripHeight + client.bottom) / 2, 1);

    // The least tracking width, and a move kept inside the parent's right edge.
    MINMAXINFO info{};
    frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x,
              kPageLeastClientWidth + 2 * ::GetSystemMetrics(SM_CXFRAME) + ::GetSystemMetrics(SM_CXVSCROLL));
    // WM_MOVING carries screen coordinates, so the MDI client area is mapped to the screen before
    // the two are compared.
    RECT mdi{};
    ::GetClientRect(main_->m_hWndMDIClient, &mdi);
    ::MapWindowPoints(main_->m_hWndMDIClient, nullptr, reinterpret_cast<POINT*>(&mdi), 2);
    // A window 400 wide that sticks out 300 past the right edge. The frame must shift it, not
    // shrink it: its left goes from mdi.right - 100 to mdi.right - 400.
    RECT moving{mdi.right - 100, mdi.top + 10, mdi.right + 300, mdi.top + 300};
    frame->SendMessage(WM_MOVING, 0, reinterpret_cast<LPARAM>(&moving));
    EXPECT_EQ(moving.right, mdi.right);
    EXPECT_EQ(moving.right - moving.left, 400);
}

TEST_F(PhotoPageFrameTest, WithoutItsZoomInButtonTheFrameHasNoStrip)
{
    // Set before OpenPage, so that it is in force while the frame is created.
    VLPhotoPageFrame::SetBuildWithoutZoomInForTests(true);
    VLPhotoPageFrame* frame = OpenPage();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->StripHeightNow(), 0);
    RECT client{};
    frame->GetClientRect(&client);
    const RECT v = ChildRect(frame, frame->GetActiveView());
    // With no strip height to subtract, the view is centred in the whole client area.
    EXPECT_NEAR((v.top + v.bottom) / 2, client.bottom / 2, 1);
}

TEST_F(PhotoPageFrameTest, TicksShowTheTextStyleAndSetTheHandModeOnce)
{
    VLPhotoPageFrame* frame = OpenPage();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->TimerId(), 0u);
    auto* view = dynamic_cast<OvPhotoPageMFCView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    TemplateDatabase* page = view->GetCurrentDatabase();
    ASSERT_NE(page, nullptr);
    frame->Tick();
    EXPECT_TRUE(frame->DefaultModeSet());
    EXPECT_EQ(page->GetToolMode(), 9);
    // Stands for a mode chosen after the default was set; a tick that put 9 back each time would
    // undo the user's choice.
    page->SetToolMode(11);
    frame->Tick();
    EXPECT_EQ(page->GetToolMode(), 11);  // only the first tick

    ImageWindowRecord* window = view->GetCurrentImageWindow();
    ASSERT_NE(window, nullptr);
    // The default style of the panel's text, shown by the controls.
    textlayer::SetTextBold(window, 1, 0);
    textlayer::SetTextItalic(window, 0, 0);
    textlayer::SetTextAlignment(window, 2, 0);
    frame->Tick();
    EXPECT_EQ(frame->Control(kPageBoldButton)->State(), ButtonState::Selected);
    EXPECT_EQ(frame->Control(kPageItalicButton)->State(), ButtonState::Up);
    EXPECT_EQ(frame->Control(kPageAlignCentreButton)->State(), ButtonState::Selected);
    EXPECT_NE(frame->Control(kPageAlignLeftButton)->State(), ButtonState::Selected);
    DynString face;
    int16_t points = 0;
    if (textlayer::GetTextFont(window, &face, &points) != 0 && face.Text() != nullptr && points > 0) {
        const auto& sizes = frame->SizeList().Items();
        // The size is compared only if the list offers it, since a size missing from the list
        // could not be shown as selected.
        if (std::find(sizes.begin(), sizes.end(), std::to_string(points)) != sizes.end()) {
            CString shown;
            ASSERT_EQ(frame->SizeList().GetSelectedText(shown), 1);
            EXPECT_EQ(std::string(shown.c_str()), std::to_string(points));
        }
    }

    // The strip's buttons set the panel's tool modes.
    struct Case {
        UINT id;
        int32_t mode;
    };
    // Starting from mode 11, each case asks for a mode other than the current one (7, 8, 11, 9),
    // so a command that did nothing would be noticed.
    for (const Case& c : {Case{kPageZoomInButton, 7}, Case{kPageZoomOutButton, 8}, Case{kPageTextButton, 11},
                          Case{kPageHandButton, 9}}) {
        frame->RunStripCommand(c.id);
        EXPECT_EQ(page->GetToolMode(), c.mode);
    }
}

// The strip shows the face and size of the page's text as the side panel
// does: a classic face the screen lacks (the default Times New Roman) as the
// family it is drawn with, with the size its lists then offer.
TEST_F(PhotoPageFrameTest, TheTextListsShowTheFaceItIsDrawnWithAndItsSize)
{
    VLPhotoPageFrame* frame = OpenPage();
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<OvPhotoPageMFCView*>(frame->GetActiveView());
    ImageWindowRecord* window = view->GetCurrentImageWindow();
    ASSERT_NE(window, nullptr);
    const std::vector<std::string>& faces = frame->FontList().Items();
    // The substitution shows only where Liberation Serif is installed and Times New Roman is not;
    // with the real face present, the list would have no reason to name another.
    if (std::find(faces.begin(), faces.end(), "Liberation Serif") == faces.end() ||
        std::find(faces.begin(), faces.end(), "Times New Roman") != faces.end())
        GTEST_SKIP() << "needs Liberation Serif without Times New Roman";
    const struct {
        const char* face;
        int16_t points;
        const char* shownFace;
        const char* shownSize;
    } cases[] = {
        {"Times New Roman", 18, "Liberation Serif", "18"},
        {"Times New Roman", 12, "Liberation Serif", "12"},
        {"DejaVu Serif", 24, "DejaVu Serif", "24"},
    };
    for (const auto& c : cases) {
        // The font is changed on the page, not in the lists, so only the tick can bring the new
        // face and size into them. The first two cases keep the face and change the size alone.
        textlayer::SetTextFont(window, DynString(c.face), c.points, 0);
        frame->Tick();
        CString face, size;
        EXPECT_EQ(frame->FontList().GetSelectedText(face), 1) << c.face;
        EXPECT_STREQ(face.c_str(), c.shownFace) << c.face;
        EXPECT_EQ(frame->SizeList().GetSelectedText(size), 1) << c.face;
        EXPECT_STREQ(size.c_str(), c.shownSize) << c.face;
    }
}

TEST_F(PhotoPageFrameTest, AFontChosenWithoutASizeChangesNothing)
{
    VLPhotoPageFrame* frame = OpenPage();
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<OvPhotoPageMFCView*>(frame->GetActiveView());
    ImageWindowRecord* window = view->GetCurrentImageWindow();
    ASSERT_NE(window, nullptr);
    DynString before;
    int16_t beforePoints = 0;
    textlayer::GetTextFont(window, &before, &beforePoints);
    // An empty list leaves no size to go with the face picked below.
    frame->SizeList().SetItems({});
    ASSERT_FALSE(frame->FontList().Items().empty());
    // The qualified call runs the base class's SelectItem even if the list overrides it; the
    // choice is then applied by the explicit ApplyFontName call.
    frame->FontList().CRemoteControlDropDownList::SelectItem(0);
    frame->ApplyFontName();
    DynString after;
    int16_t afterPoints = 0;
    textlayer::GetTextFont(window, &after, &afterPoints);
    EXPECT_EQ(afterPoints, beforePoints);
    // EXPECT_STREQ tells a null pointer from an empty string, so a null text is compared as "" on
    // both sides.
    EXPECT_STREQ(after.Text() != nullptr ? after.Text() : "", before.Text() != nullptr ? before.Text() : "");
}

// The bold button shows a B: beside its stem the right side of each bowl
// carries ink, which an E has not.
TEST_F(PhotoPageFrameTest, TheBoldButtonShowsABNotAnE)
{
    HBITMAP art = LoadBitmapFromLibrary("pptxblU");
    ASSERT_NE(art, nullptr);
    HDC dc = ::CreateCompatibleDC(nullptr);
    // The previous bitmap is kept so it can be selected back: a bitmap cannot be deleted while a
    // DC holds it.
    HGDIOBJ old = ::SelectObject(dc, art);
    const COLORREF face = ::GetPixel(dc, 3, 9);
    const COLORREF ink = ::GetPixel(dc, 8, 9); // the stem
    // Both colours are sampled from the art itself; were they equal, the pixel checks below would
    // prove nothing.
    EXPECT_NE(face, ink);
    EXPECT_EQ(::GetPixel(dc, 14, 6), ink);  // the upper bowl's right side
    EXPECT_EQ(::GetPixel(dc, 15, 11), ink); // the lower bowl's right side
    EXPECT_EQ(::GetPixel(dc, 11, 7), face); // the upper bowl's hollow
    ::SelectObject(dc, old);
    ::DeleteDC(dc);
    ::DeleteObject(art);
}

TEST_F(PhotoPageFrameTest, ClosingWithTheTimerPendingStopsItFirst)
{
    VLPhotoPageFrame* frame = OpenPage();
    ASSERT_NE(frame, nullptr);
    // The handle is kept because the frame must not be touched once closed, while IsWindow needs
    // only the handle.
    const HWND window = frame->GetSafeHwnd();
    auto* document = dynamic_cast<OvPhotoPageMFCDoc*>(frame->GetActiveView()->GetDocument());
    ASSERT_NE(document, nullptr);
    // Marked unmodified, so the close does not meet a changed page.
    document->GetPanelDatabase(0)->SetModified(0);
    ::SetTimer(window, frame->TimerId(), 1, nullptr);
    // The timer has just been set again under its own id, which replaces its interval with the
    // shortest one, so a tick is likely to be due while the window closes.
    frame->SendMessage(WM_CLOSE);
    ui_.PumpUntilIdle();
    EXPECT_FALSE(::IsWindow(window));
    // A second pass gives a tick still queued for the destroyed window the chance to turn up
    // inside this test.
    ui_.PumpUntilIdle();
}

} // namespace
