// Dragging between the program's windows: the acceptance tests over real
// photo-page and contact-sheet views in the main window (whose page items
// and grids record what they are asked and given), the drops, and the record
// of the drag under way.
#include "app/InternalDrag.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/FrameTestSupport.h"
#include "catalog/ThumbnailGrid.h"
#include "formats/codec/CodecFrame.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imagedoc/ImageDocumentCalls.h"
#include "imagedoc/ImageFileCommands.h"
#include "imagedoc/JournalDocument.h"
#include "imagedoc/OvImageMFCDoc.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "imaging/tests/EngineTestSupport.h"
#include "platform/testsupport/TempFolder.h"
#include "model/DocumentTemplates.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/Document.h"
#include "platform/framework/Mdi.h"
#include "platform/framework/View.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Files.h"
#include "services/CursorShape.h"
#include "templates/PhotoPageView.h"
#include "templates/PictureFrameShape.h"
#include "templates/TemplateDatabase.h"
#include "templates/TmplImage.h"
#include "templates/TmplRenderView.h"

namespace {

// A page whose picture frames lie in the given rectangles and whose other
// items in others; it notes the pictures and items dropped on it.
class DragTestPage : public TemplateDatabase {
public:
    int HasItemAtPoint(POINT point) override { return In(frames, point) || In(items, point) ? 1 : 0; }
    int CanDropPictureAt(POINT point) override { return In(frames, point) ? 1 : 0; }
    void DropPicture(ITmplImage* picture, POINT point) override
    {
        pictureResolutions.push_back(picture->XResolution() * 1000 + picture->YResolution());
        pictureImages.push_back(picture->Image());
        dropPoints.push_back(point);
        picture->Release();
    }
    void DropItemOnItem(void* item, POINT point) override
    {
        droppedItems.push_back(item);
        dropPoints.push_back(point);
    }

    std::vector<RECT> frames;
    std::vector<RECT> items;
    std::vector<int> pictureResolutions;
    std::vector<ImageDescriptorRecord*> pictureImages;
    std::vector<void*> droppedItems;
    std::vector<POINT> dropPoints;

private:
    static bool In(const std::vector<RECT>& rects, POINT point)
    {
        for (const RECT& r : rects)
            if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
                return true;
        return false;
    }
};

class DragTestGrid : public ThumbnailGrid {
public:
    int TakeInternalDrop(DragRecord* drag) override
    {
        taken.push_back(*drag);
        return answer;
    }
    int answer = 0;
    std::vector<DragRecord> taken;
};

class DragTestDoc : public CDocument {
    VL_RUNTIME_CLASS(DragTestDoc, CDocument)
};

class DragTestPageView : public CView, public PhotoPageView, public PhotoPageViewCore {
    VL_RUNTIME_CLASS(DragTestPageView, CView)
public:
    void OnDraw(CDC*) override {}
    PhotoPageViewCore* GetPhotoPageViewCore() override { return this; }
    TemplateDatabase* GetTemplateDatabase() override { return &page; }
    DragTestPage page;
};

// A photo-page view over a real page of 200 x 150 pixels drawn into a work
// image, with one picture frame.
class RealPageView : public CView, public PhotoPageView, public PhotoPageViewCore {
    VL_RUNTIME_CLASS(RealPageView, CView)
public:
    RealPageView()
    {
        render.SetTemplateDatabase(&page);
        render.SetOwnsDatabase(0);
        frame = new RectFilledShape();
        frame->SetRect(ShortRect(10, 10, 60, 60));
        page.AddItem(frame);
    }
    void OnDraw(CDC*) override {}
    PhotoPageViewCore* GetPhotoPageViewCore() override { return this; }
    TemplateDatabase* GetTemplateDatabase() override { return &page; }
    ITmplRenderView render{72, 72};
    TemplateDatabase page{&render, 200, 150};
    RectFilledShape* frame = nullptr; // the page's
};

class DragTestSheetView : public CView, public ThumbnailGridView {
    VL_RUNTIME_CLASS(DragTestSheetView, CView)
public:
    void OnDraw(CDC*) override {}
    ThumbnailGrid* GetThumbnailGrid() override { return &grid; }
    DragTestGrid grid;
};

// A plain view of another kind of document.
class DragTestOtherView : public CView {
    VL_RUNTIME_CLASS(DragTestOtherView, CView)
public:
    void OnDraw(CDC*) override {}
};

template <class View>
View* DragTestViewOf(CDocument* document)
{
    POSITION pos = document->GetFirstViewPosition();
    return dynamic_cast<View*>(document->GetNextView(pos));
}

class InternalDragTest : public vl::test::FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        main_ = Open(new CMainFrame());
        auto make = [this](const CRuntimeClass* view) {
            auto* t = new CMultiDocTemplate(3, RUNTIME_CLASS(DragTestDoc), RUNTIME_CLASS(CMDIChildWnd), view);
            app_->AddDocTemplate(t);
            return t;
        };
        pages_ = make(RUNTIME_CLASS(DragTestPageView));
        sheets_ = make(RUNTIME_CLASS(DragTestSheetView));
        others_ = make(RUNTIME_CLASS(DragTestOtherView));
        GetDocumentTemplates().photoPage = pages_;
        GetDocumentTemplates().contactSheet = sheets_;
        GetDocumentTemplates().image = others_;
        SetCursorShape(kCursorArrow);
    }
    void TearDown() override
    {
        for (CMultiDocTemplate* t : {pages_, sheets_, others_})
            t->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
        GetDocumentTemplates() = DocumentTemplates{};
        SetCursorShape(kCursorArrow);
        FrameTest::TearDown();
    }

    template <class View>
    View* OpenView(CMultiDocTemplate* docTemplate)
    {
        CDocument* document = docTemplate->OpenDocumentFile(nullptr);
        EXPECT_NE(document, nullptr);
        ui_.PumpUntilIdle();
        return document != nullptr ? DragTestViewOf<View>(document) : nullptr;
    }

    // The screen point of a client point of the view, its frame on top.
    POINT OnScreen(CView* view, POINT client)
    {
        main_->MDIActivate(view->GetParentFrame());
        ui_.PumpUntilIdle();
        view->ClientToScreen(&client);
        return client;
    }

    // The application's own acceptance tests, past the frame tests' stand-ins.
    int Over(POINT screen, DragRecord* drag) { return app_->CImagingAppBase::DropOnPageOrSheet(screen, drag); }
    int Drop(DragRecord* drag) { return app_->CImagingAppBase::PerformDrop(drag); }

    static DragRecord PictureDrag(ImageDescriptorRecord* image)
    {
        DragRecord drag;
        drag.sourceImage = image;
        drag.imageFlag = 1;
        drag.placementFlag = 1;
        return drag;
    }

    // A picture document opened from the file, as File > Open makes it.
    static CVellunaMFCDoc* OpenPictureDocument(const std::string& path)
    {
        auto* document = new CVellunaMFCDoc;
        if (document->PrepareOpenFromPath(path.c_str()) != 1 || !document->OnOpenDocument(path.c_str()))
            return nullptr;
        document->SetPathName(path.c_str(), FALSE);
        return document;
    }
    // Fills the document's picture with one grey and marks it changed.
    static void ChangeToGrey(CVellunaMFCDoc* document, uint8_t grey)
    {
        ImageDescriptorRecord* image = document->GetImage();
        ASSERT_GE(TmmSelectImage(image->planes[0].tmmImage), 0);
        ASSERT_EQ(TmmFillPixelRect(grey * 0x010101u, 0, 0, image->height, image->width, 0x07), kTmmOk);
        document->SetModified(1);
    }
    // Answers every message box with the command, noting its text.
    void AnswerBoxes(int answer, std::vector<std::string>* boxes)
    {
        ui_.SetResponder([answer, boxes](HWND box) {
            char text[512] = "";
            GetDlgItemText(box, kMessageBoxTextId, text, sizeof text);
            boxes->emplace_back(text);
            SendMessage(box, WM_COMMAND, answer, 0);
            return true;
        });
    }

    CMainFrame* main_ = nullptr;
    CMultiDocTemplate* pages_ = nullptr;
    CMultiDocTemplate* sheets_ = nullptr;
    CMultiDocTemplate* others_ = nullptr;
};

TEST_F(InternalDragTest, APhotoPageTakesAPictureOnlyWhereAFrameLies)
{
    auto* view = OpenView<DragTestPageView>(pages_);
    ASSERT_NE(view, nullptr);
    view->page.frames.push_back(RECT{10, 10, 60, 60});
    view->page.items.push_back(RECT{100, 10, 150, 60}); // a text item: no picture goes there

    struct Case {
        POINT client;
        int answer;
        int16_t cursor;
        UINT status;
    } cases[] = {
        {{20, 30}, 1, kCursorDragAllowed, kDropOnPageStatus},
        {{120, 30}, 0, kCursorDragRefused, kDragRefusedStatus},
        {{200, 100}, 0, kCursorDragRefused, kDragRefusedStatus},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord image;
        DragRecord drag = PictureDrag(&image);
        app_->messages.clear();
        EXPECT_EQ(Over(OnScreen(view, c.client), &drag), c.answer) << c.client.x;
        EXPECT_EQ(GetCursorShape(), c.cursor) << c.client.x;
        EXPECT_EQ(app_->messages, std::vector<UINT>{c.status}) << c.client.x;
        if (c.answer == 1) {
            EXPECT_EQ(drag.dropKind, kDropOnPhotoPage);
            EXPECT_EQ(drag.target, static_cast<PhotoPageViewCore*>(view));
            EXPECT_EQ(drag.dropX, c.client.x);
            EXPECT_EQ(drag.dropY, c.client.y);
        } else {
            EXPECT_EQ(drag.dropKind, 0);
            EXPECT_EQ(drag.target, nullptr);
        }
    }

    // An image that may not go into a frame is refused even over one; a
    // page item is taken over any item.
    ImageDescriptorRecord image;
    DragRecord loose = PictureDrag(&image);
    loose.placementFlag = 0;
    EXPECT_EQ(Over(OnScreen(view, {20, 30}), &loose), 0);
    int item = 0;
    DragRecord itemDrag;
    itemDrag.pageItem = &item;
    EXPECT_EQ(Over(OnScreen(view, {120, 30}), &itemDrag), 1);
    EXPECT_EQ(itemDrag.dropKind, kDropOnPhotoPage);
}

TEST_F(InternalDragTest, AnyContactSheetTakesTheDropAndOtherWindowsNone)
{
    auto* sheet = OpenView<DragTestSheetView>(sheets_);
    auto* other = OpenView<DragTestOtherView>(others_);
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(other, nullptr);

    DragRecord drag;
    EXPECT_EQ(Over(OnScreen(sheet, {5, 7}), &drag), 1);
    EXPECT_EQ(GetCursorShape(), kCursorDragAllowed);
    EXPECT_EQ(app_->messages, std::vector<UINT>{kDropOnSheetStatus});
    EXPECT_EQ(drag.dropKind, kDropOnContactSheet);
    EXPECT_EQ(drag.target, static_cast<ThumbnailGrid*>(&sheet->grid));
    EXPECT_EQ(drag.dropX, 5);
    EXPECT_EQ(drag.dropY, 7);

    // An image window, and the main window's own area outside every view.
    for (POINT screen : {OnScreen(other, {5, 7}), POINT{1020, 760}}) {
        app_->messages.clear();
        DragRecord refused;
        EXPECT_EQ(Over(screen, &refused), 0);
        EXPECT_EQ(GetCursorShape(), kCursorDragRefused);
        EXPECT_EQ(app_->messages, std::vector<UINT>{kDragRefusedStatus});
        EXPECT_EQ(refused.dropKind, 0);
    }

    // Outside every target at all.
    app_->messages.clear();
    SetCursorShape(kCursorArrow);
    DragRecord outside;
    EXPECT_EQ(app_->CImagingAppBase::DropOutsideTargets(POINT{1, 1}, &outside), 0);
    EXPECT_EQ(GetCursorShape(), kCursorDragRefused);
    EXPECT_EQ(app_->messages, std::vector<UINT>{kDragRefusedStatus});
}

TEST_F(InternalDragTest, ThePhotoPageOnlyTestAsksForAnItemAndStaysQuietOverPages)
{
    auto* view = OpenView<DragTestPageView>(pages_);
    auto* sheet = OpenView<DragTestSheetView>(sheets_);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(sheet, nullptr);
    view->page.items.push_back(RECT{100, 10, 150, 60});

    ImageDescriptorRecord image;
    DragRecord drag = PictureDrag(&image);
    drag.placementFlag = 0;
    app_->messages.clear();
    EXPECT_EQ(app_->CImagingAppBase::DropOnPhotoPage(OnScreen(view, {120, 20}), &drag), 1);
    EXPECT_EQ(drag.dropKind, kDropOnPhotoPage);
    EXPECT_EQ(GetCursorShape(), kCursorDragAllowed);
    DragRecord bare = PictureDrag(&image);
    EXPECT_EQ(app_->CImagingAppBase::DropOnPhotoPage(OnScreen(view, {20, 20}), &bare), 0);
    EXPECT_EQ(GetCursorShape(), kCursorDragRefused);
    EXPECT_TRUE(app_->messages.empty());

    // A contact sheet is no target here.
    DragRecord overSheet = PictureDrag(&image);
    EXPECT_EQ(app_->CImagingAppBase::DropOnPhotoPage(OnScreen(sheet, {20, 20}), &overSheet), 0);
    EXPECT_EQ(app_->messages, std::vector<UINT>{kDragRefusedStatus});
}

TEST_F(InternalDragTest, ADropOnAPageHandsOverA72DpiPictureAndBringsThePageForward)
{
    vl::test::TempFolder folder("vl-drag.");
    ScopedEngineMemory engine(folder.Path("spill"), 64);
    auto* first = OpenView<DragTestPageView>(pages_);
    auto* second = OpenView<DragTestPageView>(pages_);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->page.frames.push_back(RECT{0, 0, 80, 80});

    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 40, 30, 77);
    DragRecord drag = PictureDrag(image);
    ASSERT_EQ(Over(OnScreen(first, {30, 40}), &drag), 1);
    main_->MDIActivate(second->GetParentFrame());
    ui_.PumpUntilIdle();
    ASSERT_EQ(main_->MDIGetActive(), second->GetParentFrame());

    EXPECT_EQ(Drop(&drag), 1);
    ui_.PumpUntilIdle();
    EXPECT_EQ(first->page.pictureResolutions, std::vector<int>{72 * 1000 + 72});
    // The page is handed a private copy of the image.
    ASSERT_EQ(first->page.pictureImages.size(), 1u);
    EXPECT_NE(first->page.pictureImages[0], image);
    ASSERT_EQ(first->page.dropPoints.size(), 1u);
    EXPECT_EQ(first->page.dropPoints[0].x, 30);
    EXPECT_EQ(first->page.dropPoints[0].y, 40);
    EXPECT_EQ(main_->MDIGetActive(), first->GetParentFrame());

    // No picture can be made of an image without pixels: it is released
    // (the sanitiser build sees a leak otherwise) and nothing is dropped.
    ImageDescriptorRecord empty;
    DragRecord failing = drag;
    failing.sourceImage = &empty;
    main_->MDIActivate(second->GetParentFrame());
    ui_.PumpUntilIdle();
    EXPECT_EQ(Drop(&failing), 0);
    EXPECT_EQ(first->page.pictureImages.size(), 1u);
    EXPECT_EQ(main_->MDIGetActive(), second->GetParentFrame());

    // A page item goes to the page through the layer drop.
    int item = 0;
    drag.pageItem = &item;
    app_->CImagingAppBase::PerformLayerDrop(&drag);
    EXPECT_EQ(first->page.droppedItems, std::vector<void*>{&item});
    FreeImage(image);
}

TEST_F(InternalDragTest, OnARealPageAPictureDroppedOnAFrameShowsInItAndElsewhereIsRefused)
{
    vl::test::TempFolder folder("vl-drag.");
    ScopedEngineMemory engine(folder.Path("spill"), 64);
    auto* real = new CMultiDocTemplate(3, RUNTIME_CLASS(DragTestDoc), RUNTIME_CLASS(CMDIChildWnd),
                                       RUNTIME_CLASS(RealPageView));
    app_->AddDocTemplate(real);
    GetDocumentTemplates().photoPage = real;
    auto* view = OpenView<RealPageView>(real);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->render.GetStatus(), 0);
    ImageDescriptorRecord* image = MakeFilledImage(24, kImageTypeRgb, 40, 30, 77);

    // Outside the frame the page refuses the picture.
    DragRecord outside = PictureDrag(image);
    EXPECT_EQ(Over(OnScreen(view, {150, 100}), &outside), 0);
    EXPECT_EQ(GetCursorShape(), kCursorDragRefused);
    EXPECT_EQ(view->frame->Picture(), nullptr);

    DragRecord drag = PictureDrag(image);
    ASSERT_EQ(Over(OnScreen(view, {30, 40}), &drag), 1);
    EXPECT_EQ(Drop(&drag), 1);
    ui_.PumpUntilIdle();
    ASSERT_NE(view->frame->Picture(), nullptr);
    EXPECT_NE(view->frame->Picture()->Image(), image);
    EXPECT_EQ(view->page.IsModified(), 1);
    // Drawn, the frame shows the picture.
    const uint8_t white[3] = {255, 255, 255};
    view->render.FillRectColour(ShortRect(0, 0, 200, 150), white, 0);
    EXPECT_EQ(view->page.DrawItems(nullptr), 1);
    const std::vector<uint8_t> pixels = ReadPlanePixels(view->render.GetWorkImage()->planes[0], 0x07);
    auto at = [&](int x, int y) { return pixels[(static_cast<size_t>(y) * 200 + x) * 3]; };
    EXPECT_EQ(at(35, 35), 77);
    EXPECT_EQ(at(150, 100), 255);

    real->CloseAllDocuments(FALSE);
    ui_.PumpUntilIdle();
    GetDocumentTemplates().photoPage = pages_;
    FreeImage(image);
}

// A picture changed in its window and dropped on a page frame: the page
// keeps the picture's file, not its pixels, so the changes are saved first
// when the user agrees; the page saved and read again, on the screen and in
// a print render, then shows them. No leaves the picture off the page and
// its file as it was.
TEST_F(InternalDragTest, AChangedPictureIsSavedBeforeItGoesOnAPageSoTheReadPageShowsItsChanges)
{
    vl::test::TempFolder folder("vl-drag.");
    ScopedEngineMemory engine(folder.Path("spill"), 64);
    // The picture opens and saves through the codec frame, as in the program.
    InstallCodecFrame();
    InstallImageDocumentCalls();
    auto* real = new CMultiDocTemplate(3, RUNTIME_CLASS(DragTestDoc), RUNTIME_CLASS(CMDIChildWnd),
                                       RUNTIME_CLASS(RealPageView));
    app_->AddDocTemplate(real);
    GetDocumentTemplates().photoPage = real;

    // 40 x 30: the left half red, the right half blue (rows top to bottom,
    // blue, green, red); the change fills it grey.
    vl::test::BmpFields bmp;
    bmp.width = 40;
    bmp.height = 30;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint8_t bgr[2][3] = {{40, 30, 200}, {200, 40, 30}};
            bmp.rows.insert(bmp.rows.end(), bgr[x >= 20], bgr[x >= 20] + 3);
        }
    constexpr uint8_t kGrey = 0x50;

    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "yes" : "no");
        const std::string path = vl::test::WriteBytes(folder.Path("halves.bmp"), vl::test::MakeBmp(bmp));
        const vl::test::CodecBytes stored = vl::test::ReadBytes(path);
        auto* view = OpenView<RealPageView>(real);
        ASSERT_NE(view, nullptr);
        CVellunaMFCDoc* document = OpenPictureDocument(path);
        ASSERT_NE(document, nullptr);
        ImageDescriptorRecord* image = document->GetImage();
        ASSERT_NE(image, nullptr);
        ASSERT_NO_FATAL_FAILURE(ChangeToGrey(document, kGrey));

        DragRecord drag = PictureDrag(image);
        drag.loadedDocument = document->GetJournalDocument();
        ASSERT_EQ(Over(OnScreen(view, {30, 40}), &drag), 1);
        std::vector<std::string> boxes;
        AnswerBoxes(answer, &boxes);
        EXPECT_EQ(Drop(&drag), answer == IDYES ? 1 : 0);
        ui_.PumpUntilIdle();
        ui_.SetResponder(nullptr);
        EXPECT_EQ(boxes.size(), 1u);
        if (!boxes.empty()) {
            EXPECT_NE(boxes[0].find("changes that are not saved"), std::string::npos) << boxes[0];
        }

        if (answer == IDNO) {
            EXPECT_EQ(view->frame->Picture(), nullptr);
            EXPECT_TRUE(vl::test::ReadBytes(path) == stored);
            EXPECT_EQ(document->ImageDocumentData::IsModified(), 1);
        } else {
            ASSERT_NE(view->frame->Picture(), nullptr);
            EXPECT_EQ(document->ImageDocumentData::IsModified(), 0);
            EXPECT_FALSE(vl::test::ReadBytes(path) == stored);
            // The page into a file, read again as the screen reads it, and
            // by a 72-dpi preview and a 150-dpi print render, which load the
            // picture from its file when they draw it.
            const std::string pagePath = folder.Path("page.pg");
            HFILE file = _lcreat(pagePath.c_str(), 0);
            ASSERT_NE(file, HFILE_ERROR);
            EXPECT_EQ(view->page.WriteRecords(file, 0), 0);
            _lclose(file);
            const struct {
                int16_t resolution;
                int32_t owns;
            } reads[] = {{72, 0}, {72, 1}, {150, 1}};
            for (const auto& [resolution, owns] : reads) {
                SCOPED_TRACE(resolution * 10 + owns);
                // A render that owns its page deletes it.
                ITmplRenderView render(resolution, resolution);
                auto* owned = new TemplateDatabase(&render, 200, 150);
                std::unique_ptr<TemplateDatabase> kept(owns != 0 ? nullptr : owned);
                render.SetTemplateDatabase(owned);
                render.SetOwnsDatabase(owns);
                TemplateDatabase& page = *owned;
                file = _lopen(pagePath.c_str(), OF_READ);
                ASSERT_NE(file, HFILE_ERROR);
                ASSERT_EQ(page.ReadRecords(&render, file), 1);
                _lclose(file);
                const uint8_t white[3] = {255, 255, 255};
                const int width = render.GetWorkImage()->width;
                render.FillRectColour(ShortRect(0, 0, static_cast<int16_t>(width),
                                                static_cast<int16_t>(render.GetWorkImage()->height)),
                                      white, 0);
                EXPECT_EQ(page.DrawItems(nullptr), 1);
                const std::vector<uint8_t> pixels = ReadPlanePixels(render.GetWorkImage()->planes[0], 0x07);
                // Both halves of the frame (10, 10, 60, 60 at 72 dpi).
                for (const int x : {20, 50}) {
                    const size_t at = (static_cast<size_t>(35 * resolution / 72) * width + x * resolution / 72) * 3;
                    ASSERT_LT(at + 2, pixels.size());
                    EXPECT_EQ(pixels[at], kGrey) << x;
                    EXPECT_EQ(pixels[at + 1], kGrey) << x;
                    EXPECT_EQ(pixels[at + 2], kGrey) << x;
                }
            }
        }
        document->SetModified(0);
        delete document;
        real->CloseAllDocuments(FALSE);
        ui_.PumpUntilIdle();
    }
    GetDocumentTemplates().photoPage = pages_;
}

TEST_F(InternalDragTest, ADropOnASheetAnswersWhatTheGridAnswers)
{
    auto* sheet = OpenView<DragTestSheetView>(sheets_);
    ASSERT_NE(sheet, nullptr);
    DragRecord drag;
    drag.handedCount = 3;
    ASSERT_EQ(Over(OnScreen(sheet, {12, 14}), &drag), 1);
    for (int answer : {0, 1}) {
        sheet->grid.answer = answer;
        EXPECT_EQ(Drop(&drag), answer);
    }
    ASSERT_EQ(sheet->grid.taken.size(), 2u);
    EXPECT_EQ(sheet->grid.taken[0].handedCount, 3);
    EXPECT_EQ(sheet->grid.taken[0].dropX, 12);

    DragRecord elsewhere;
    elsewhere.dropKind = 7;
    EXPECT_EQ(Drop(&elsewhere), 1);
}

// A collection keeps the file of a picture dragged onto it, and its
// thumbnail is made from the picture's pixels: changes the file does not hold
// yet are saved first, or the picture stays out of the collection. A picture
// without changes goes in without a question.
TEST_F(InternalDragTest, AChangedPictureIsSavedBeforeACollectionTakesIt)
{
    vl::test::TempFolder folder("vl-drag.");
    ScopedEngineMemory engine(folder.Path("spill"), 64);
    InstallCodecFrame();
    InstallImageDocumentCalls();
    auto* sheet = OpenView<DragTestSheetView>(sheets_);
    ASSERT_NE(sheet, nullptr);
    sheet->grid.answer = 1;

    vl::test::BmpFields bmp;
    bmp.width = 16;
    bmp.height = 12;
    for (int i = 0; i < 16 * 12; ++i)
        bmp.rows.insert(bmp.rows.end(), {200, 40, 30});
    constexpr uint8_t kGrey = 0x50;

    struct Case {
        const char* name;
        bool changed;
        int answer;
        int dropped; // what the drop answers
        size_t boxes;
        bool saved;
    };
    const Case cases[] = {
        {"unchanged", false, 0, 1, 0, false},
        {"changed, not saved", true, IDNO, 0, 1, false},
        {"changed, saved", true, IDYES, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = vl::test::WriteBytes(folder.Path("blue.bmp"), vl::test::MakeBmp(bmp));
        const vl::test::CodecBytes stored = vl::test::ReadBytes(path);
        CVellunaMFCDoc* document = OpenPictureDocument(path);
        ASSERT_NE(document, nullptr);
        ImageDescriptorRecord* image = document->GetImage();
        ASSERT_NE(image, nullptr);
        if (c.changed) {
            ASSERT_NO_FATAL_FAILURE(ChangeToGrey(document, kGrey));
        }
        sheet->grid.taken.clear();
        DragRecord drag = PictureDrag(image);
        drag.loadedDocument = document->GetJournalDocument();
        ASSERT_EQ(Over(OnScreen(sheet, {20, 20}), &drag), 1);
        std::vector<std::string> boxes;
        AnswerBoxes(c.answer, &boxes);
        EXPECT_EQ(Drop(&drag), c.dropped);
        ui_.PumpUntilIdle();
        ui_.SetResponder(nullptr);
        ASSERT_EQ(boxes.size(), c.boxes);
        if (!boxes.empty()) {
            EXPECT_NE(boxes[0].find("collection"), std::string::npos) << boxes[0];
        }
        ASSERT_EQ(sheet->grid.taken.size(), c.dropped == 1 ? 1u : 0u);
        EXPECT_EQ(vl::test::ReadBytes(path) == stored, !c.saved);
        if (c.dropped == 1) {
            // The grid is given the document's picture as its file now holds it.
            EXPECT_EQ(sheet->grid.taken[0].sourceImage, document->GetImage());
            EXPECT_EQ(document->ImageDocumentData::IsModified(), 0);
        }
        if (c.saved) {
            int16_t status = 0;
            vl::test::TestImage read = vl::test::ReadImageFile(path, &status);
            ASSERT_NE(read, nullptr) << status;
            const vl::test::CodecBytes pixels = vl::test::PlanePixels(read->planes[0]);
            ASSERT_EQ(pixels.size(), 16u * 12u * 3u);
            for (uint8_t value : pixels)
                ASSERT_EQ(value, kGrey);
        }
        document->SetModified(0);
        delete document;
    }
}

TEST_F(InternalDragTest, TheApplicationKeepsACopyOfTheRecordWhileTheDragRuns)
{
    EXPECT_EQ(app_->IsInternalDragActive(), 0);
    int sourceWord = 0;
    DragRecord drag;
    drag.firstKind = 1;
    drag.leftCount = 4;
    drag.target = &sourceWord;
    EXPECT_EQ(app_->BeginInternalDrag(&drag), 1);
    drag.leftCount = 0; // the source's own record moves on; the copy does not
    EXPECT_NE(app_->IsInternalDragActive(), 0);
    EXPECT_EQ(app_->GetInternalDragInfo()->leftCount, 4);
    EXPECT_EQ(app_->GetInternalDragInfo()->target, &sourceWord);
    app_->EndInternalDrag();
    EXPECT_EQ(app_->IsInternalDragActive(), 0);
    // The record stays until the next drag overwrites it.
    EXPECT_EQ(app_->GetInternalDragInfo()->firstKind, 1);
    // The windows of other folders find it through the running application.
    EXPECT_EQ(GetApplicationInternalDrag(), app_->GetInternalDrag());
}

} // namespace
