// Renders of photo pages: panels rendered for printing (at most 1536 pixels
// on a side), sheets printed panel by panel into their layout's cells, a
// panel that fails to render, and previews of page and template files.
#include <memory>
#include <string>
#include <vector>

#include "catalog/ContactSheetCalls.h"
#include "formats/save/SaveAsDialog.h"
#include "imaging/image/ImageCopies.h"
#include "imaging/image/ImageDescriptor.h"
#include "model/PrintingCalls.h"
#include "platform/win/Files.h"
#include "templates/PageRender.h"
#include "templates/TemplateContent.h"
#include "templates/tests/PageTestSupport.h"
#include "tools/TextLayer.h"

namespace template_test {
namespace {

// What a print job was asked to do, from a print engine that only records.
struct RenderPrintLog {
    // A test sets this and the fixed width before it prints; the fields after them are filled by
    // the callbacks.
    int printDpi = 300;
    int fixedWidthPixels = 0; // a print of a fixed size this wide
    int prepares = 0;
    int kind = 0;
    // The size of the sheet as announced when the job is prepared, not of the panel images printed
    // later.
    int16_t sheetWidth = 0, sheetHeight = 0;
    struct Printed {
        int16_t width, height;
        uint16_t resolution;
        // Kept to compare identities only, since a rendered image may be gone once the job is
        // over.
        const ImageDescriptorRecord* image;
        LayoutCell cell;
        int endPage;
        Rgb topLeft;
    };
    std::vector<Printed> printed;
    // -1 until the job is ended, then the abort flag: 0 for a normal end, 1 for an aborted job.
    int ended = -1;
};
// The callbacks are plain function pointers and cannot capture, so they find the log through this.
RenderPrintLog* g_renderPrint = nullptr;

// Installs the recording print engine for its own lifetime, so a test creates it before Print and
// reads its log afterwards.
class RenderPrinter {
public:
    RenderPrinter()
    {
        g_renderPrint = &log;
        PrintingCalls calls;
        calls.preparePrintLayout = [](PrintRequest* request, int kind, const void*, ImageDescriptorRecord* image, int) {
            RenderPrintLog& p = *g_renderPrint;
            ++p.prepares;
            p.kind = kind;
            p.sheetWidth = image->width;
            p.sheetHeight = image->height;
            // Printer and sending resolutions are all set alike, so a single number decides how
            // finely a panel is wanted.
            request->printerDpiX = request->printerDpiY = static_cast<int16_t>(p.printDpi);
            request->sendDpiX = request->sendDpiY = static_cast<int16_t>(p.printDpi);
            request->photoSendDpi = static_cast<int16_t>(p.printDpi);
            // Without a fixed width the request keeps its own size settings and the resolution
            // alone counts.
            if (p.fixedWidthPixels > 0) {
                request->fixedSize = 1;
                request->pageWidthPixels = static_cast<int16_t>(p.fixedWidthPixels);
            }
            return 1;
        };
        calls.printImageInLayoutCell = [](ImageDescriptorRecord* image, const LayoutCell* cell, int endPage,
                                          int) -> int16_t {
            // The pixels are read during the call, while the image is certain to exist.
            const std::vector<uint8_t> pixels = ReadPlanePixels(image->planes[0], 0x07);
            g_renderPrint->printed.push_back({image->width, image->height, image->xResolution, image, *cell, endPage,
                                              Rgb{pixels[0], pixels[1], pixels[2]}});
            return 1;
        };
        calls.endPrintJob = [](int abort) { g_renderPrint->ended = abort; };
        SetPrintingCalls(nullptr);
        SetPrintingCalls(&calls);
    }
    // The callbacks are removed before the pointer they use is cleared.
    ~RenderPrinter()
    {
        SetPrintingCalls(nullptr);
        g_renderPrint = nullptr;
    }
    // The global pointer refers to this object's log, and a copy's destructor would end the
    // recording early.
    RenderPrinter(const RenderPrinter&) = delete;
    RenderPrinter& operator=(const RenderPrinter&) = delete;
    RenderPrintLog log;
};

const Rgb kRenderRed{220, 20, 20};
const Rgb kRenderBlue{20, 20, 220};

class PageRenderTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        InstallTemplateContent();
        SetPanelViewFactory(nullptr);
        // In points of 1/72 inch: 6 by 4 inches.
        SetNewPageSize(432, 288);
        SetNewPageLayoutIndex(0);
    }
    void TearDown() override
    {
        // The undo state goes first, then the page size and layout are put back, as they outlast
        // the test.
        ClearTemplateUndo();
        SetNewPageSize(432, 288);
        SetNewPageLayoutIndex(0);
        PageTest::TearDown();
    }
    // The layout index has to be set before NewPage, which builds the panels from it.
    std::unique_ptr<TemplateContent> NewContent(int layout)
    {
        SetNewPageLayoutIndex(static_cast<int16_t>(layout));
        auto content = std::make_unique<TemplateContent>();
        EXPECT_EQ(content->NewPage(), 1);
        return content;
    }
    // A frame holding a picture of one colour.
    RectFilledShape* FrameWithPicture(TemplateDatabase* page, const ShortRect& rect, Rgb colour, const char* name)
    {
        // The returned pointer is for use only; the tests do not delete it.
        auto* frame = new RectFilledShape();
        frame->SetRect(rect);
        EXPECT_EQ(page->AddItem(frame), 1);
        // The picture goes through a real file and is loaded as a journal, the form from which the
        // template image is built.
        std::unique_ptr<JournalDocument> journal = LoadJournal(WritePicture(name, 40, 30, Halves(colour, colour, 40)));
        frame->SetPicture(new ITmplImage(journal.get(), 72, 72), 0);
        return frame;
    }
};

// The page is 510 pixels wide at 85 dpi, since 432 x 85 / 72 = 510. At 300 dpi it would be 1800
// wide, so it is held to 1536, which is 1536 x 72 / 432 = 256 dpi and 1024 high. A fixed width of
// 2040 asks for 340 dpi and meets the same limit. At 85 dpi or less nothing is gained by
// rendering, and the panel's own image is printed.
TEST_F(PageRenderTest, PanelsRenderForPrintingOnlyBelowThePrintingResolutionAndNeverPast1536)
{
    struct Case {
        int printDpi;
        int fixedWidthPixels;
        bool rendered;
        int16_t width, height;
        uint16_t resolution;
    };
    // A 432 x 288-point page shows at 85 dpi (510 x 340).
    const Case cases[] = {
        {300, 0, true, 1536, 1024, 256},
        {100, 0, true, 600, 400, 100},
        {85, 0, false, 510, 340, 85},
        {72, 0, false, 510, 340, 85},
        {300, 1020, true, 1020, 680, 170}, // 1020 pixels wide: 85 x 1020 / 510
        {300, 2040, true, 1536, 1024, 256},
    };
    for (const Case& c : cases) {
        // Packs both inputs into one number: 300 dpi with 1020 pixels shows as 3001020.
        SCOPED_TRACE(c.printDpi * 10000 + c.fixedWidthPixels);
        std::unique_ptr<TemplateContent> content = NewContent(0);
        RenderPrinter printer;
        printer.log.printDpi = c.printDpi;
        printer.log.fixedWidthPixels = c.fixedWidthPixels;
        content->Print(nullptr);
        EXPECT_EQ(printer.log.kind, 5);
        EXPECT_EQ(printer.log.sheetWidth, 510);
        EXPECT_EQ(printer.log.sheetHeight, 340);
        ASSERT_EQ(printer.log.printed.size(), 1u);
        const RenderPrintLog::Printed& p = printer.log.printed[0];
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.resolution, c.resolution);
        // The same pointer means that the screen image went to the printer; a render has to be a
        // different image.
        EXPECT_EQ(p.image == content->GetPanelImage(0), !c.rendered);
        // The single panel is also the last, so it ends the page.
        EXPECT_EQ(p.endPage, 1);
        EXPECT_EQ(printer.log.ended, 0);
    }
}

TEST_F(PageRenderTest, ARenderDrawsThePanelsItemsScaledWithTheirPictures)
{
    std::unique_ptr<TemplateContent> content = NewContent(0);
    TemplateDatabase* page = content->GetPanelDatabase(0);
    // In pixels at 85 dpi, so the frame reaches from 1 to 2 inches both ways.
    FrameWithPicture(page, ShortRect(85, 85, 170, 170), kRenderRed, "red.bmp");
    content->GetPanelView(0)->RedrawAll();
    content->GetPanelView(0)->Update(nullptr);
    // The caller owns the render, which works on its own copy of the page: twice the resolution
    // gives 1020 x 680 pixels.
    std::unique_ptr<ITmplRenderView> render(content->RenderPanelAtResolution(170));
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(render->GetWorkImage()->width, 1020);
    EXPECT_EQ(render->GetWorkImage()->height, 680);
    EXPECT_EQ(render->GetOwnsDatabase(), 1);
    EXPECT_EQ(render->GetTemplateDatabase()->GetItemCount(), 1);
    // Building the copy must not count as an edit.
    EXPECT_EQ(render->GetTemplateDatabase()->IsModified(), 0);
    // The frame (1 to 2 inches) now lies at 170 to 340 pixels.
    EXPECT_EQ(PixelAt(*render, 255, 255), kRenderRed);
    // These two points lie left and right of the scaled frame in the same row, so red at the
    // centre cannot come from a page filled with red.
    EXPECT_NE(PixelAt(*render, 100, 255), kRenderRed);
    EXPECT_NE(PixelAt(*render, 360, 255), kRenderRed);
    // The screen page is left as it was.
    EXPECT_EQ(page->GetRenderView(), content->GetPanelView(0));
}

TEST_F(PageRenderTest, ARenderTakesThePanelsTextObjectsScaled)
{
    textlayer::InstallTextLayer();
    std::unique_ptr<TemplateContent> content = NewContent(0);
    TextStyle style;
    style.SetText("Hello");
    style.SetRect(ShortRect(10, 10, 110, 40));
    // The text is stored through the view's work window and belongs to the panel's image, not to
    // the page's items, so a render has to take it over separately.
    textlayer::StoreEditedText(content->GetPanelView(0)->GetWorkWindow(), &style);
    ASSERT_TRUE(textlayer::HasTextObjects(content->GetPanelImage(0)));
    // From 85 to 170 dpi each coordinate doubles: 10, 10, 110, 40 becomes 20, 20, 220, 80.
    std::unique_ptr<ITmplRenderView> render(content->RenderPanelAtResolution(170));
    ASSERT_NE(render, nullptr);
    textlayer::LockedLayer layer(render->GetWorkImage(), false);
    ASSERT_TRUE(layer);
    // Stops here if the count is wrong, as the first entry is read next.
    ASSERT_EQ(layer->Count(), 1);
    EXPECT_STREQ(layer->entries[0].GetText(), "Hello");
    const ShortRect box = layer->entries[0].box.Get();
    EXPECT_EQ(RectText(box), RectText(ShortRect(20, 20, 220, 80)));
}

TEST_F(PageRenderTest, PreviewsLoadTheFirstPanelsTextObjects)
{
    textlayer::InstallTextLayer();
    std::unique_ptr<TemplateContent> content = NewContent(0); // 85 dpi
    TextStyle style;
    style.SetText("Greetings");
    style.SetRect(ShortRect(85, 170, 170, 255)); // 1 to 2 inches, 2 to 3 inches
    textlayer::StoreEditedText(content->GetPanelView(0)->GetWorkWindow(), &style);
    // Writing returns 0 on success. The preview is then made from the file alone.
    ASSERT_EQ(content->WriteTemplateFile(temp_.Path("text.sst").c_str(), 0), 0);
    std::unique_ptr<ITmplRenderView> preview(RenderTemplatePreview(temp_.Path("text.sst").c_str(), 144));
    ASSERT_NE(preview, nullptr);
    textlayer::LockedLayer layer(preview->GetWorkImage(), false);
    ASSERT_TRUE(layer);
    ASSERT_EQ(layer->Count(), 1);
    EXPECT_STREQ(layer->entries[0].GetText(), "Greetings");
    // 85 pixels at 85 dpi are one inch, so the box of 1 to 2 by 2 to 3 inches becomes 144 to 288
    // by 288 to 432 at 144 dpi.
    EXPECT_EQ(RectText(layer->entries[0].box.Get()), RectText(ShortRect(144, 288, 288, 432)));
}

TEST_F(PageRenderTest, ACardsPanelsGoToTheirCellsWithTheirFlips)
{
    // Layout 1: a card folded top and bottom whose front (panel 1) is upside
    // down on the sheet.
    std::unique_ptr<TemplateContent> content = NewContent(1);
    ASSERT_EQ(content->GetPanelCount(), 2);
    RenderPrinter printer;
    content->Print(nullptr);
    ASSERT_EQ(printer.log.printed.size(), 2u);
    // The first panel takes the lower cell as it is. The second takes the upper cell with mirror
    // and flip both set, which together turn it by 180 degrees, and as the last panel it ends the
    // page.
    struct Want {
        int16_t column, row;
        int32_t mirror, flip;
        int endPage;
    } want[] = {{0, 1, 0, 0, 0}, {0, 0, 1, 1, 1}};
    for (int i = 0; i < 2; ++i) {
        const LayoutCell& cell = printer.log.printed[i].cell;
        EXPECT_EQ(cell.columns, 1);
        EXPECT_EQ(cell.rows, 2);
        EXPECT_EQ(cell.column, want[i].column) << i;
        EXPECT_EQ(cell.row, want[i].row) << i;
        EXPECT_EQ(cell.mirror, want[i].mirror) << i;
        EXPECT_EQ(cell.flip, want[i].flip) << i;
        EXPECT_EQ(printer.log.printed[i].endPage, want[i].endPage) << i;
    }
    // Two rows, so the sheet is twice as high as one panel.
    EXPECT_EQ(printer.log.sheetHeight, 2 * content->GetPanelImage(0)->height);
    EXPECT_EQ(printer.log.ended, 0);
}

TEST_F(PageRenderTest, APanelThatFailsToRenderIsLeftEmptyAndNamedAfterTheJob)
{
    // Layout 1 has two panels and one of them fails, so one is printed in both cases. What differs
    // is the end: the last panel is the one that closes the page, and without it the job is
    // aborted.
    struct Case {
        int failing;
        int printed;
        int ended;
        bool told;
    } cases[] = {
        {0, 1, 0, true},  // an earlier panel: the job goes on, the user is told
        {1, 1, 1, false}, // the last panel: the job is aborted
    };
    // The message and the panel names come from the resource library.
    StartDialogHost();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        std::unique_ptr<TemplateContent> content = NewContent(1);
        // A background item without a picture cannot be copied for a render.
        content->GetPanelDatabase(static_cast<int16_t>(c.failing))->SetBackgroundItem(new RectFilledShape());
        // Printing at the default 300 dpi is above the screen's 85, so each panel has to be
        // rendered and the broken one cannot avoid the copy.
        RenderPrinter printer;
        // Boxes from the case before must not be counted again.
        app_->boxes.clear();
        // An answer is queued only where a message is expected.
        if (c.told)
            app_->answers.push_back(IDOK);
        content->Print(nullptr);
        EXPECT_EQ(static_cast<int>(printer.log.printed.size()), c.printed);
        EXPECT_EQ(printer.log.ended, c.ended);
        ASSERT_EQ(app_->boxes.size(), c.told ? 1u : 0u);
        if (c.told) {
            // Panel 0 is the inside of the card and panel 1 its front; the message has to name the
            // failed one alone.
            EXPECT_NE(app_->boxes[0].text.find("Inside"), std::string::npos) << app_->boxes[0].text;
            EXPECT_EQ(app_->boxes[0].text.find("Front"), std::string::npos) << app_->boxes[0].text;
        }
    }
    StopDialogHost();
}

TEST_F(PageRenderTest, PreviewsOfTemplatesShowEmptyFramesButTheBackgroundPicture)
{
    std::unique_ptr<TemplateContent> content = NewContent(0);
    TemplateDatabase* page = content->GetPanelDatabase(0);
    std::unique_ptr<JournalDocument> back = LoadJournal(WritePicture("back.bmp", 30, 20, Halves(kRenderBlue, kRenderBlue, 30)));
    page->SetBackgroundPicture(new ITmplImage(back.get(), 72, 72));
    // The frame lies from 1 to 2 inches, which is 72 to 144 pixels in a preview at 72 dpi.
    FrameWithPicture(page, ShortRect(85, 85, 170, 170), kRenderRed, "red.bmp");
    struct Case {
        const char* name;
        int32_t templateFlag;
        bool framePicture;
    } cases[] = {{"page.sst", 0, true}, {"template.sst", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same content is written twice. With the template flag set, the frame's picture is
        // missing from the preview but the background picture stays.
        ASSERT_EQ(content->WriteTemplateFile(temp_.Path(c.name).c_str(), c.templateFlag), 0);
        std::unique_ptr<ITmplRenderView> preview(RenderTemplatePreview(temp_.Path(c.name).c_str(), 72));
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->GetWorkImage()->width, 432);
        EXPECT_EQ(preview->GetWorkImage()->height, 288);
        // Outside the frame, so this is the background.
        EXPECT_EQ(PixelAt(*preview, 10, 10), kRenderBlue);
        // The centre of the frame, 1.5 x 72 = 108.
        EXPECT_EQ(PixelAt(*preview, 108, 108) == kRenderRed, c.framePicture);
    }
}

TEST_F(PageRenderTest, FilePreviewsTakeTheirSizeFromTheLongerSide)
{
    std::unique_ptr<TemplateContent> content = NewContent(0);
    ASSERT_EQ(content->WriteTemplateFile(temp_.Path("size.sst").c_str(), 0), 0);
    ImageFileEntry entry(temp_.Path("size.sst").c_str());
    struct Case {
        int sizeFlag;
        int16_t askedWidth, askedHeight;
    } cases[] = {
        {0, 0, 0},     // 512 x 72 / 432 = 85 dpi: 510 x 340
        {1, 256, 100}, // the longer side asked, 256 x 72 / 432 = 42 dpi: 252 x 168
    };
    for (const Case& c : cases) {
        ImageSizeRequest request;
        request.width = c.askedWidth;
        request.height = c.askedHeight;
        std::unique_ptr<ITmplRenderView> preview(RenderTemplateFileAtSize(&entry, c.sizeFlag, &request));
        ASSERT_NE(preview, nullptr);
        const int16_t resolution = preview->GetXResolution();
        // Whole-number division drops the fraction: 512 x 72 / 432 = 85.3 gives 85. The height of
        // 100 asked for in the second case has no effect.
        EXPECT_EQ(resolution, (c.sizeFlag ? c.askedWidth : 512) * 72 / 432);
        // The width is then rounded from that resolution: (432 x 42 + 36) / 72 gives 252, a little
        // under the 256 asked for.
        EXPECT_EQ(preview->GetWorkImage()->width, (432 * resolution + 36) / 72);
    }
    // Files that are no page files give no preview.
    Put("broken.sst", std::string(".ITMPLATE\0\2\0", 12));
    EXPECT_EQ(RenderTemplatePreview(temp_.Path("broken.sst").c_str(), 72), nullptr);
    EXPECT_EQ(RenderTemplatePreview(temp_.Path("missing.sst").c_str(), 72), nullptr);
}

TEST_F(PageRenderTest, ContactSheetsAndBatchSavesGetPhotoPagesFromTheirFiles)
{
    std::unique_ptr<TemplateContent> content = NewContent(0);
    const uint8_t green[3] = {10, 200, 30};
    // Both colours are the same green, so the page has this colour whatever its gradient.
    content->GetPanelDatabase(0)->SetPageColours(green, green);
    ASSERT_EQ(content->WriteTemplateFile(temp_.Path("card.sst").c_str(), 0), 0);
    ImageFileEntry entry(temp_.Path("card.sst").c_str());
    ImageFileEntry missing(temp_.Path("none.sst").c_str());
    // Fills in the calls through which contact sheets and batch saves reach the page renderer;
    // both are taken out again at the end so that they do not carry over into other tests.
    InstallPageRenders();

    const ContactSheetPageCalls& pages = GetContactSheetPageCalls();
    ASSERT_NE(pages.renderPage, nullptr);
    ImageDescriptorRecord* sheetPage = pages.renderPage(&entry, 72);
    ASSERT_NE(sheetPage, nullptr);
    EXPECT_EQ(sheetPage->width, 432);
    EXPECT_EQ(sheetPage->height, 288);
    EXPECT_EQ(sheetPage->xResolution, 72);
    const std::vector<uint8_t> pixels = ReadPlanePixels(sheetPage->planes[0], 0x07);
    EXPECT_EQ((Rgb{pixels[0], pixels[1], pixels[2]}), (Rgb{10, 200, 30}));
    // The caller gets the descriptor as its own and has to free it.
    FreeImage(sheetPage);
    EXPECT_EQ(pages.renderPage(&missing, 72), nullptr);

    // A batch save asks for 768 pixels on the longer side.
    ImageSizeRequest request;
    request.mode = 2;
    request.resolution = 128;
    // 768 x 72 / 432 = 128 dpi exactly, so nothing is lost to rounding and the height is 288 x 128
    // / 72 = 512.
    request.width = 768;
    ITmplRenderView* rendered = RenderTemplateFileAtSize(&entry, 1, &request);
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(rendered->GetWorkImage()->width, 768);
    EXPECT_EQ(rendered->GetWorkImage()->height, 512);
    delete rendered;
    SetContactSheetPageCalls(nullptr);
    SetPhotoPageEntryRenderer(nullptr);
}

} // namespace
} // namespace template_test
