// A photo page printed through a private CUPS server: a folded card of two
// panels arrives in the queue's device file as one page of the queue's
// paper, Ghostscript's rendering of it is the recorded page raster, and the
// card's front (turned on the sheet) is printed upside down.
#include "PrintTestFixture.h"

#include <filesystem>
#include <memory>

#include "formats/ImageEntry.h"
#include "formats/codec/CodecFrame.h"
#include "formats/tests/CodecFrameTestSupport.h"
#include "imagedoc/JournalDocument.h"
#include "templates/PictureFrameShape.h"
#include "templates/TemplateContent.h"
#include "templates/TemplateDatabase.h"
#include "templates/TmplImage.h"

namespace printjob_test {
namespace {

class PhotoPagePrintTest : public PrintFixture {
protected:
    void SetUp() override
    {
        if (!cups_.Running())
            GTEST_SKIP() << cups_.Why();
        PrintFixture::SetUp();
        ASSERT_TRUE(cups_.AddQueue({"cards", true, false, "A4", 595, 842, 300, true}));
        vl::platform::ReloadPrinterDevices();
        vl::output::ForgetCurrentPrinter();
        InstallCodecFrame();
    }
    void TearDown() override
    {
        if (cups_.Running())
            PrintFixture::TearDown();
        SetNewPageLayoutIndex(0);
    }
    vl::test::CupsServer cups_;
};

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    void Add(int x, int y)
    {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
    }
};

TEST_F(PhotoPagePrintTest, AFoldedCardArrivesAsOnePageWithItsFrontUpsideDown)
{
    // Layout 1: panel 0 (inside) in the bottom half, panel 1 (front) in the
    // top half, turned by 180 degrees.
    SetNewPageLayoutIndex(1);
    SetNewPageSize(432, 576);
    TemplateContent content;
    ASSERT_EQ(content.NewPage(), 1);
    ASSERT_EQ(content.GetPanelCount(), 2);
    const uint8_t grey[3] = {200, 200, 200};
    for (int16_t i = 0; i < 2; ++i)
        content.GetPanelDatabase(i)->SetPageColours(grey, grey);
    // A red picture in the top-left corner of the front.
    vl::test::BmpFields f;
    f.width = 8;
    f.height = -6;
    for (int i = 0; i < 48; ++i) {
        f.rows.push_back(0);
        f.rows.push_back(0);
        f.rows.push_back(230);
    }
    const std::string path = vl::test::WriteBytes(temp_.Folder() + "red.bmp", vl::test::MakeBmp(f));
    ImageEntry entry(path.c_str());
    ASSERT_EQ(entry.IdentifyFile(), 1);
    std::unique_ptr<JournalDocument> journal(JournalDocument::ConstructFromEntry(&entry));
    ASSERT_NE(journal, nullptr);
    ASSERT_EQ(journal->LoadImageAndReplay(nullptr, 0, nullptr), 0);
    TemplateDatabase* front = content.GetPanelDatabase(1);
    const int16_t w = front->GetPageWidth(), h = front->GetPageHeight();
    auto* frame = new RectFilledShape();
    frame->SetRect(ShortRect(static_cast<int16_t>(w / 10), static_cast<int16_t>(h / 10),
                             static_cast<int16_t>(w * 3 / 10), static_cast<int16_t>(h * 3 / 10)));
    ASSERT_EQ(front->AddItem(frame), 1);
    frame->SetPicture(new ITmplImage(journal.get(), 72, 72), 0);

    ui_.SetResponder([&](HWND) {
        ui_.Press(VK_RETURN);
        return true;
    });
    content.Print(nullptr);
    ui_.SetResponder(nullptr);
    ASSERT_TRUE(cups_.WaitForJobs());
    const std::string file = cups_.DeviceFile("cards");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(vl::test::RunTool({"qpdf", "--check", file}), 0);
    const printtest::PdfFacts facts = printtest::PdfInfo(file);
    EXPECT_EQ(facts.pages, 1);
    EXPECT_NE(facts.pageSize.find("(A4)"), std::string::npos) << facts.pageSize;
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    EXPECT_LE(printtest::LargestChannelDifference(printtest::Render(file, 1, 300, temp_.Folder()), page), 1);

    // Where the sheet and the red picture landed on the page.
    Box sheet, red;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const COLORREF c = PagePixel(page, x, y);
            if (c == RGB(255, 255, 255))
                continue;
            sheet.Add(x, y);
            if (GetRValue(c) > 150 && GetGValue(c) < 80)
                red.Add(x, y);
        }
    ASSERT_GE(red.right, 0);
    const int sheetWidth = sheet.right - sheet.left, sheetHeight = sheet.bottom - sheet.top;
    // Turned: the picture sits in the bottom-right of the top half.
    const double cx = ((red.left + red.right) / 2.0 - sheet.left) / sheetWidth;
    const double cy = ((red.top + red.bottom) / 2.0 - sheet.top) / sheetHeight;
    EXPECT_NEAR(cx, 0.8, 0.03);
    EXPECT_NEAR(cy, 0.4, 0.03);
}

} // namespace
} // namespace printjob_test
