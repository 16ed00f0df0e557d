// A printed image through a private CUPS server: the job arrives in the
// queue's device file as a PDF that qpdf accepts, on the queue's paper, and
// Ghostscript's rendering of it is the recorded page raster.
#include "PrintTestFixture.h"

#include <cstdlib>
#include <filesystem>

namespace printjob_test {
namespace {

class PrintQueueTest : public PrintFixture {
protected:
    void SetUp() override
    {
        if (!cups_.Running())
            GTEST_SKIP() << cups_.Why();
        PrintFixture::SetUp();
        ASSERT_TRUE(cups_.AddQueue({"photo", true, false, "A4", 595, 842, 300, true}));
        vl::platform::ReloadPrinterDevices();
        vl::output::ForgetCurrentPrinter();
    }
    void TearDown() override
    {
        if (cups_.Running())
            PrintFixture::TearDown();
    }
    vl::test::CupsServer cups_;
};

TEST_F(PrintQueueTest, AnImageJobArrivesAsAPdfOnTheQueuesPaper)
{
    ImageDescriptorRecord* image = RgbImage(240, 160, 80, [](int x, int y) {
        return RGB(x, (y * 3) & 255, (x * y) & 255);
    });
    PrintRequest request;
    request.documentName = "holiday.bmp";
    ASSERT_EQ(PreparePrintLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 1);
    EXPECT_EQ(request.pageWidthPixels, 2480); // A4 at 300 dpi
    EXPECT_EQ(PrintImage(image, 1), 1);
    EndPrintJob(0);
    EXPECT_EQ(Count("Sent photo"), 1);
    ASSERT_TRUE(cups_.WaitForJobs());
    const std::string file = cups_.DeviceFile("photo");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(vl::test::RunTool({"qpdf", "--check", file}), 0);
    const printtest::PdfFacts facts = printtest::PdfInfo(file);
    EXPECT_EQ(facts.pages, 1);
    EXPECT_NE(facts.pageSize.find("(A4)"), std::string::npos) << facts.pageSize;
    ASSERT_EQ(recording_.pages.size(), 1u);
    EXPECT_LE(printtest::LargestChannelDifference(printtest::Render(file, 1, 300, temp_.Folder()), recording_.pages[0]), 1);
}

} // namespace
} // namespace printjob_test
