// The photo-page view in the program's frames: it tells every panel's
// screen view of its window, paints the current panel, shows item tool tips
// and takes dragged pictures only over a frame.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/FrameTestSupport.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/DocumentTemplates.h"
#include "model/InternalDragHolder.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Mdi.h"
#include "platform/testsupport/TempFolder.h"
#include "platform/win/CommonControls.h"
#include "platform/win/User.h"
#include "templates/OvPhotoPageMFCView.h"
#include "templates/PictureFrameShape.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateDatabase.h"
#include "templates/TemplateScreenView.h"

namespace {

// A photo-page document of a new two-panel card.
class PageViewTestDoc : public CDocument, public PhotoPageDocument {
    VL_RUNTIME_CLASS(PageViewTestDoc, CDocument)
public:
    // Runs when the template opens a document with no file name. It fails if the base class fails,
    // or if NewPage returns anything but 1, the count for the first page.
    BOOL OnNewDocument() override
    {
        if (!CDocument::OnNewDocument())
            return FALSE;
        // The index has to be set before NewPage, which builds the page from it: index 1 gives the
        // two panels the first test counts. It lives outside the document, so TearDown puts it
        // back to 0.
        SetNewPageLayoutIndex(1);
        content.reset(new TemplateContent());
        return content->NewPage() == 1;
    }
    TemplateContent* GetTemplateContent() override { return content.get(); }
    // Owned here and lent out as a raw pointer by GetTemplateContent, which gives null until
    // OnNewDocument has run.
    std::unique_ptr<TemplateContent> content;
};

class PhotoPageViewTest : public vl::test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        InstallTemplateContent();
        InstallPhotoPageScreenViews();
        InstallPhotoPageViews();
        main_ = Open(new CMainFrame());
        pages_ = new CMultiDocTemplate(3, RUNTIME_CLASS(PageViewTestDoc), RUNTIME_CLASS(CMDIChildWnd),
                                       RUNTIME_CLASS(OvPhotoPageMFCView));
        app_->AddDocTemplate(pages_);
    }
    void TearDown() override
    {
        // The pages go first, while the frame window and the installed views still exist, and the
        // pump lets their pending messages run out before the shared settings below are reset.
        pages_->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
        SetPanelViewFactory(nullptr);
        SetNewPageLayoutIndex(0);
        // A test that stops at a failed ASSERT between Begin and End leaves its drag running, and
        // the drag belongs to the application, so it is ended here for the next test.
        if (InternalDrag* drag = GetApplicationInternalDrag())
            drag->End();
        FrameTest::TearDown();
    }
    // Opens a new page and returns its first view, or null if no document opened or the view has
    // another type. It uses EXPECT because an ASSERT cannot stand in a function that returns a
    // value, so each test asserts the result itself.
    OvPhotoPageMFCView* OpenPage()
    {
        CDocument* document = pages_->OpenDocumentFile(nullptr);
        EXPECT_NE(document, nullptr);
        ui_.PumpUntilIdle();
        if (document == nullptr)
            return nullptr;
        POSITION pos = document->GetFirstViewPosition();
        return dynamic_cast<OvPhotoPageMFCView*>(document->GetNextView(pos));
    }

    // Declared before engine_, whose initializer takes a path inside it. Members are destroyed in
    // reverse order, so the engine memory is gone before its folder is.
    vl::test::TempFolder folder_{"vl-pageview."};
    ScopedEngineMemory engine_{folder_.Path("spill"), 64};
    CMainFrame* main_ = nullptr;
    CMultiDocTemplate* pages_ = nullptr;
};

TEST_F(PhotoPageViewTest, EveryPanelsScreenViewKnowsTheViewAndThePagePaints)
{
    OvPhotoPageMFCView* view = OpenPage();
    ASSERT_NE(view, nullptr);
    TemplateContent* content = view->GetContent();
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(content->GetPanelCount(), 2);
    RECT client{};
    ::GetClientRect(view->GetSafeHwnd(), &client);
    // Panel 1 is checked as well as the current panel 0: a view that told only the panel it shows
    // about its window would fail here.
    for (int16_t i = 0; i < 2; ++i) {
        auto* screen = dynamic_cast<PhotoPageScreenView*>(content->GetPanelView(i));
        ASSERT_NE(screen, nullptr) << i;
        EXPECT_EQ(screen->GetWindow(), view->GetSafeHwnd()) << i;
        EXPECT_EQ(screen->GetViewCore(), static_cast<PhotoPageViewCore*>(view)) << i;
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
        EXPECT_EQ(screen->GetWindowWidth(), client.right) << i;
        EXPECT_EQ(screen->GetWindowHeight(), client.bottom) << i;
    }
    EXPECT_EQ(content->GetCurrentPanel(), 0);

    const uint8_t green[3] = {0, 160, 0};
    // Both arguments get the same green, so the pixel read below does not depend on which of them
    // colours that spot.
    view->GetCurrentDatabase()->SetPageColours(green, green);
    view->GetCurrentScreenView()->RedrawAll();
    ::InvalidateRect(view->GetSafeHwnd(), nullptr, TRUE);
    ui_.PumpUntilIdle();
    HDC dc = ::GetDC(view->GetSafeHwnd());
    // The pixel comes from the window itself, so the whole path must work: new colours in the
    // database, the redraw in the screen view, and the paint that the pump delivers.
    EXPECT_EQ(::GetPixel(dc, 2, 2), RGB(0, 160, 0));
    ::ReleaseDC(view->GetSafeHwnd(), dc);
}

TEST_F(PhotoPageViewTest, ItemsHaveATipAndOnlyFramesTakeADraggedPicture)
{
    OvPhotoPageMFCView* view = OpenPage();
    ASSERT_NE(view, nullptr);
    TemplateDatabase* page = view->GetCurrentDatabase();
    ASSERT_NE(page, nullptr);
    auto* frame = new RectFilledShape();
    frame->SetRect(ShortRect(20, 20, 80, 80));
    ASSERT_EQ(page->AddItem(frame), 1);
    PhotoPageScreenView* screen = view->GetCurrentScreenView();
    // The frame is placed in page units but the mouse works in device units. Converting with the
    // view's own screen view keeps the points right whatever the scale: edges at 40 and 160 would
    // give a centre of 100.
    const ShortRect shown = screen->RectToDevice(ShortRect(20, 20, 80, 80));
    const CPoint overFrame((shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
    // Lies 20 device units past the frame's lower right corner, where the test has put no item.
    const CPoint overNothing(shown.right + 20, shown.bottom + 20);

    TOOLINFO info{};
    EXPECT_EQ(view->OnToolHitTest(overFrame, &info), static_cast<INT_PTR>(kPageItemToolTip));
    EXPECT_EQ(info.uId, kPageItemToolTip);
    EXPECT_EQ(info.hwnd, view->GetSafeHwnd());
    // A miss is -1, and the call must accept a null info here.
    EXPECT_EQ(view->OnToolHitTest(overNothing, nullptr), -1);
    // The tip tells what a double click on a frame does: it chooses the
    // frame's picture from a file.
    TOOLTIPTEXT asked{};
    // Asks for the text as a tool tip control does, with the id that the hit test gave out above.
    asked.hdr.code = TTN_NEEDTEXT;
    asked.hdr.idFrom = kPageItemToolTip;
    ::SendMessage(view->GetSafeHwnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&asked));
    // The answer is a string resource number stored in the pointer field, not an address. This
    // must hold before the cast below narrows it to a UINT.
    ASSERT_TRUE(IS_INTRESOURCE(asked.lpszText));
    CString tip;
    ASSERT_TRUE(tip.LoadString(static_cast<UINT>(reinterpret_cast<uintptr_t>(asked.lpszText))));
    EXPECT_STREQ(tip.c_str(), "Drop a picture here, or double-click to choose one");

    // Without a drag of the program's own nothing is taken.
    EXPECT_EQ(view->OnDragEnter(nullptr, 0, overFrame), DROPEFFECT_NONE);
    EXPECT_FALSE(view->OnDrop(nullptr, DROPEFFECT_COPY, overFrame));

    InternalDrag* drag = GetApplicationInternalDrag();
    ASSERT_NE(drag, nullptr);
    DragRecord record;
    record.imageFlag = 1;
    record.placementFlag = 1;
    // From here the program has a drag of its own. The OnDragEnter call that gave no effect above
    // is repeated unchanged, so only the record can make it a copy.
    drag->Begin(record);
    EXPECT_EQ(view->OnDragEnter(nullptr, 0, overFrame), DROPEFFECT_COPY);
    EXPECT_EQ(view->OnDragOver(nullptr, 0, overFrame), DROPEFFECT_COPY);
    // The effect is worked out anew for the point of each move, so leaving the frame takes the
    // copy effect away.
    EXPECT_EQ(view->OnDragOver(nullptr, 0, overNothing), DROPEFFECT_NONE);
    EXPECT_TRUE(view->OnDrop(nullptr, DROPEFFECT_COPY, overFrame));
    // The drop hands its result back through the drag's record: what kind of place took it, which
    // view, and where. It is read before End.
    EXPECT_EQ(drag->Info()->dropKind, kDropOnPhotoPage);
    EXPECT_EQ(drag->Info()->target, static_cast<PhotoPageViewCore*>(view));
    EXPECT_EQ(drag->Info()->dropX, overFrame.x);
    drag->End();
}

TEST_F(PhotoPageViewTest, PressingCtrlUpdatesTheCursorWithoutAMouseMove)
{
    OvPhotoPageMFCView* view = OpenPage();
    ASSERT_NE(view, nullptr);
    TemplateDatabase* page = view->GetCurrentDatabase();
    auto* frame = new RectFilledShape();
    frame->SetRect(ShortRect(20, 20, 80, 80));
    ASSERT_EQ(page->AddItem(frame), 1);
    page->Select(frame);
    page->SetToolMode(7); // zoom in: Ctrl shows the zoom-out cursor over the selection
    const ShortRect shown = view->GetCurrentScreenView()->RectToDevice(ShortRect(20, 20, 80, 80));
    // Key messages go to the window with the focus, so the page's frame is activated and its view
    // focused before Ctrl is pressed.
    main_->MDIActivate(view->GetParentFrame());
    ::SetFocus(view->GetSafeHwnd());
    ui_.MoveMouse(view->GetSafeHwnd(), (shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2);
    ui_.PumpUntilIdle();
    EXPECT_EQ(page->GetCursorShape(), 2);
    ui_.KeyDown(VK_CONTROL);
    ui_.PumpUntilIdle();
    // No mouse move lies between the two checks, so the change from shape 2 to 27 must come from
    // the key message alone.
    EXPECT_EQ(page->GetCursorShape(), 27);
    ui_.KeyUp(VK_CONTROL);
    ui_.PumpUntilIdle();
}

TEST_F(PhotoPageViewTest, ActivationTellsTheApplicationAPhotoPageIsActive)
{
    OvPhotoPageMFCView* view = OpenPage();
    ASSERT_NE(view, nullptr);
    main_->MDIActivate(view->GetParentFrame());
    ui_.PumpUntilIdle();
    EXPECT_EQ(view->IsActive(), 1);
    // The application's active image window has to be the very record the view holds, not an equal
    // one.
    EXPECT_EQ(GetActiveImageWindow(), view->GetCurrentImageWindow());
}

} // namespace
