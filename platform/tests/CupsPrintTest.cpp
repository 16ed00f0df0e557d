// Printing through a private CUPS server: the queues as the printer list and
// its default, what each queue tells of itself, and jobs that arrive in the
// queue's device file as PDF (or PostScript), or not at all when aborted.
#include "CommonDialogFixture.h"
#include "PrintTestSupport.h"

#include "platform/win/Files.h"
#include "platform/win/Memory.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace printtest;
using vl::platform::PrinterDevice;

namespace {

class CupsPrintTest : public vl::platform::testing::CommonDialogTest {
protected:
    void SetUp() override
    {
        if (!cups_.Running())
            GTEST_SKIP() << cups_.Why();
        CommonDialogTest::SetUp();
        ASSERT_TRUE(cups_.AddQueue({"office", true, false, "Letter", 612, 792, 300, true}));
        ASSERT_TRUE(cups_.AddQueue({"photo", false, false, "A4", 595, 842, 600, true}));
        vl::platform::ReloadPrinterDevices();
    }
    void TearDown() override
    {
        vl::platform::ReloadPrinterDevices();
        if (cups_.Running())
            CommonDialogTest::TearDown();
    }

    HDC OfficeDc()
    {
        PrinterDevice office;
        if (!vl::platform::FindPrinterDevice("office", &office))
            return nullptr;
        DEVMODE mode = vl::platform::DefaultDevMode(office);
        return CreateDC("CUPS", "office", nullptr, &mode);
    }

    vl::test::CupsServer cups_;
};

std::string DeviceOf(HGLOBAL names)
{
    const auto* bytes = static_cast<const char*>(GlobalLock(names));
    DEVNAMES header{};
    std::memcpy(&header, bytes, sizeof header);
    std::string device = bytes + header.wDeviceOffset;
    GlobalUnlock(names);
    return device;
}

TEST_F(CupsPrintTest, QueuesAreThePrintersAndCupsNamesTheDefault)
{
    std::vector<std::string> names;
    for (const PrinterDevice& p : vl::platform::PrinterDevices())
        names.push_back(p.device);
    EXPECT_EQ(names, (std::vector<std::string>{"File", "office", "photo"}));

    PRINTDLG pd{};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
    ASSERT_TRUE(PrintDlg(&pd));
    EXPECT_EQ(DeviceOf(pd.hDevNames), "office");
    ASSERT_NE(pd.hDC, nullptr);
    // A 300-dpi letter queue.
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 2550);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), 3300);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZSIZE), 215);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTSIZE), 279);
    DeleteDC(pd.hDC);
    GlobalFree(pd.hDevMode);
    GlobalFree(pd.hDevNames);

    // The 600-dpi A4 queue is rastered at 300 dpi.
    PrinterDevice photo;
    ASSERT_TRUE(vl::platform::FindPrinterDevice("photo", &photo));
    EXPECT_EQ(photo.dpiX, 600);
    EXPECT_EQ(photo.paperSize, DMPAPER_A4);
    EXPECT_TRUE(photo.color);
    HDC dc = CreateIC("CUPS", "photo", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2480);
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 210);
    DeleteDC(dc);

    // Print Setup offers the queues.
    std::vector<std::string> offered;
    ui.SetResponder([&](HWND modal) {
        HWND box = GetDlgItem(modal, cmb1);
        for (LRESULT i = 0; i < SendMessage(box, CB_GETCOUNT, 0, 0); ++i) {
            char text[128] = {};
            SendMessage(box, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            offered.push_back(text);
        }
        ui.Click(GetDlgItem(modal, IDCANCEL), 4, 4);
        return true;
    });
    PRINTDLG setup{};
    setup.lStructSize = sizeof setup;
    setup.hwndOwner = owner_;
    setup.Flags = PD_PRINTSETUP;
    EXPECT_FALSE(PrintDlg(&setup));
    EXPECT_EQ(offered, (std::vector<std::string>{"File", "office", "photo"}));
}

TEST_F(CupsPrintTest, TwoPagesArriveInTheQueuesDeviceFileAsPdf)
{
    HDC dc = OfficeDc();
    ASSERT_NE(dc, nullptr);
    Recording rec;
    DOCINFO info{sizeof(DOCINFO), "Office job", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        DrawSampleContent(dc);
        HBRUSH brush = CreateSolidBrush(page == 0 ? RGB(20, 160, 40) : RGB(200, 0, 120));
        RECT photo{300, 600, 2250, 2900};
        FillRect(dc, &photo, brush);
        DeleteObject(brush);
        ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    EXPECT_EQ(rec.calls.back(), "EndDoc");
    EXPECT_EQ(rec.calls[rec.calls.size() - 2], "Sent office");
    ASSERT_TRUE(cups_.WaitForJobs());
    std::string file = cups_.DeviceFile("office");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(vl::test::RunTool({"qpdf", "--check", file}), 0);
    PdfFacts facts = PdfInfo(file);
    EXPECT_EQ(facts.pages, 2);
    EXPECT_EQ(facts.pageSize.substr(0, 13), "612 x 792 pts");
    ASSERT_EQ(rec.pages.size(), 2u);
    for (int page = 1; page <= 2; ++page)
        EXPECT_EQ(DifferingBytes(Render(file, page, 300, temp_.Folder()), rec.pages[static_cast<size_t>(page - 1)]), 0)
            << "page " << page;
}

// The paper chosen for a job goes to the queue with it: the pages are drawn
// for that paper, and the queue would otherwise print them on its own,
// shrunk or cut to fit.
TEST_F(CupsPrintTest, TheJobAsksTheQueueForThePaperItsPagesWereDrawnFor)
{
    struct Case {
        const char* queue;
        SHORT paper; // 0: the queue's own
        SHORT orientation;
        const char* media;
        const char* pageSize;
    } cases[] = {
        {"office", DMPAPER_LEGAL, DMORIENT_LANDSCAPE, "na_legal_8.5x14in", "1008 x 612 pts"},
        {"office", DMPAPER_A4, DMORIENT_PORTRAIT, "iso_a4_210x297mm", "595.2 x 841.92 pts"},
        {"office", 0, DMORIENT_PORTRAIT, "na_letter_8.5x11in", "612 x 792 pts"},
        {"photo", DMPAPER_LETTER, DMORIENT_PORTRAIT, "na_letter_8.5x11in", "612 x 792 pts"},
    };
    int job = 0;
    for (const Case& c : cases) {
        PrinterDevice printer;
        ASSERT_TRUE(vl::platform::FindPrinterDevice(c.queue, &printer));
        DEVMODE mode = vl::platform::DefaultDevMode(printer);
        if (c.paper != 0) {
            mode.dmFields &= ~(DM_PAPERWIDTH | DM_PAPERLENGTH);
            mode.dmPaperSize = c.paper;
            // What Print Setup answers: the code with its sides.
            DEVMODE asked = mode;
            ASSERT_EQ(DocumentProperties(nullptr, nullptr, c.queue, &mode, &asked, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
        }
        mode.dmOrientation = c.orientation;
        HDC dc = CreateDC("CUPS", c.queue, nullptr, &mode);
        ASSERT_NE(dc, nullptr) << c.media;
        DOCINFO info{sizeof(DOCINFO), "Paper", nullptr, nullptr, 0};
        ASSERT_GT(StartDoc(dc, &info), 0);
        ASSERT_GT(StartPage(dc), 0);
        DrawSampleContent(dc);
        ASSERT_GT(EndPage(dc), 0);
        ASSERT_GT(EndDoc(dc), 0);
        DeleteDC(dc);
        ++job;
        ASSERT_TRUE(cups_.WaitForJobs());
        EXPECT_EQ(cups_.JobAttribute(job, "media"), c.media) << c.queue << " " << c.media;
        EXPECT_EQ(PdfInfo(cups_.DeviceFile(c.queue)).pageSize.substr(0, std::strlen(c.pageSize)), c.pageSize)
            << c.media;
    }
}

// Copies and Collate of the Print dialog reach the queue with the job: a
// document of several pages comes in copies of the whole document, or page
// by page.
TEST_F(CupsPrintTest, CopiesAndCollateOfThePrintDialogGoWithTheJob)
{
    struct Case {
        bool collate;
        const char* asked;
    } cases[] = {{true, "true"}, {false, "false"}};
    int job = 0;
    for (const Case& c : cases) {
        ui.SetResponder([&](HWND modal) {
            SetDlgItemText(modal, edt3, "2");
            CheckDlgButton(modal, chx2, c.collate ? BST_CHECKED : BST_UNCHECKED);
            ui.Click(GetDlgItem(modal, IDOK), 4, 4);
            return true;
        });
        PRINTDLG pd{};
        pd.lStructSize = sizeof pd;
        pd.hwndOwner = owner_;
        pd.Flags = PD_USEDEVMODECOPIES | PD_NOSELECTION | PD_NOPAGENUMS | PD_RETURNDC;
        ASSERT_TRUE(PrintDlg(&pd)) << c.asked;
        ASSERT_NE(pd.hDC, nullptr);
        DOCINFO info{sizeof(DOCINFO), "Sheets", nullptr, nullptr, 0};
        ASSERT_GT(StartDoc(pd.hDC, &info), 0);
        for (int page = 0; page < 2; ++page) {
            ASSERT_GT(StartPage(pd.hDC), 0);
            DrawSampleContent(pd.hDC);
            ASSERT_GT(EndPage(pd.hDC), 0);
        }
        ASSERT_GT(EndDoc(pd.hDC), 0);
        DeleteDC(pd.hDC);
        GlobalFree(pd.hDevMode);
        GlobalFree(pd.hDevNames);
        ++job;
        ASSERT_TRUE(cups_.WaitForJobs());
        EXPECT_EQ(cups_.JobAttribute(job, "copies"), "2") << c.asked;
        EXPECT_EQ(cups_.JobAttribute(job, "collate"), c.asked);
    }
}

TEST_F(CupsPrintTest, AbortedJobsSendNothingAndPassthroughJobsArriveAsPostScript)
{
    // AbortDoc after one page.
    HDC dc = OfficeDc();
    ASSERT_NE(dc, nullptr);
    DOCINFO info{sizeof(DOCINFO), "Aborted", nullptr, nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_GT(AbortDoc(dc), 0);
    // A PostScript job through the escapes.
    const std::string program = "%!PS\n0 1 0 setrgbcolor\n0 0 612 792 rectfill\nshowpage\n";
    ASSERT_GT(Escape(dc, STARTDOC, 11, "PostScript", nullptr), 0);
    RECT band{};
    ASSERT_GT(Escape(dc, NEXTBAND, 0, nullptr, &band), 0);
    std::string packet(2, '\0');
    packet[0] = static_cast<char>(program.size());
    packet += program;
    EXPECT_EQ(Escape(dc, PASSTHROUGH, static_cast<int>(packet.size()), packet.data(), nullptr),
              static_cast<int>(program.size()));
    ASSERT_GT(Escape(dc, NEXTBAND, 0, nullptr, &band), 0);
    ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
    DeleteDC(dc);
    ASSERT_TRUE(cups_.WaitForJobs());
    EXPECT_EQ(cups_.CompletedJobs(), 1); // the aborted job never reached CUPS
    std::string file = cups_.DeviceFile("office");
    EXPECT_EQ(vl::test::ReadAll(file), program);
    Rgb page = Render(file, 1, 20, temp_.Folder());
    ASSERT_GT(page.width, 0);
    const unsigned char* middle =
        page.bytes.data() + (static_cast<size_t>(page.height / 2) * static_cast<size_t>(page.width) + static_cast<size_t>(page.width / 2)) * 3;
    EXPECT_EQ(middle[0], 0);
    EXPECT_EQ(middle[1], 255);
    EXPECT_EQ(middle[2], 0);
}

} // namespace

namespace {

class PrintToFileTest : public vl::platform::testing::CommonDialogTest {
protected:
    void TearDown() override
    {
        vl::platform::ReloadPrinterDevices();
        CommonDialogTest::TearDown();
    }
};

// The file printer without an output name asks for one with Save As,
// suggesting "<document>.pdf" in the working folder; Cancel fails StartDoc.
TEST_F(PrintToFileTest, TheFilePrinterAsksWhereTheFileGoes)
{
    vl::platform::SetPrinterDevices({}, "");
    char previous[MAX_PATH] = {};
    GetCurrentDirectory(sizeof previous, previous);
    ASSERT_TRUE(SetCurrentDirectory(folder_.c_str()));
    struct Case {
        const char* what;
        bool answer;
    } cases[] = {{"saved", true}, {"cancelled", false}};
    for (const Case& c : cases) {
        PRINTDLG pd{};
        pd.lStructSize = sizeof pd;
        pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
        ASSERT_TRUE(PrintDlg(&pd));
        HDC dc = pd.hDC;
        ASSERT_NE(dc, nullptr);
        std::string suggested, shownFolder;
        ui.SetResponder([&](HWND modal) {
            suggested = vl::platform::testing::Text(GetDlgItem(modal, edt1));
            char path[MAX_PATH] = {};
            SendMessage(modal, CDM_GETFOLDERPATH, sizeof path, reinterpret_cast<LPARAM>(path));
            shownFolder = path;
            ui.Click(GetDlgItem(modal, c.answer ? IDOK : IDCANCEL), 4, 4);
            return true;
        });
        Recording rec;
        DOCINFO info{sizeof(DOCINFO), "Holiday.jpg", nullptr, nullptr, 0};
        int started = StartDoc(dc, &info);
        EXPECT_EQ(suggested, "Holiday.pdf") << c.what;
        EXPECT_EQ(shownFolder, folder_) << c.what;
        if (c.answer) {
            ASSERT_GT(started, 0);
            ASSERT_GT(StartPage(dc), 0);
            DrawSampleContent(dc);
            ASSERT_GT(EndPage(dc), 0);
            ASSERT_GT(EndDoc(dc), 0);
            std::string out = folder_ + "/Holiday.pdf";
            EXPECT_EQ(vl::test::RunTool({"qpdf", "--check", out}), 0) << c.what;
            EXPECT_EQ(PdfInfo(out).pages, 1) << c.what;
            EXPECT_EQ(rec.calls.back(), "EndDoc");
            std::remove(out.c_str());
        } else {
            EXPECT_LT(started, 0) << c.what;
            EXPECT_FALSE(std::filesystem::exists(folder_ + "/Holiday.pdf")) << c.what;
            EXPECT_LT(StartPage(dc), 0) << c.what;
        }
        DeleteDC(dc);
        GlobalFree(pd.hDevMode);
        GlobalFree(pd.hDevNames);
    }
    SetCurrentDirectory(previous);
}

} // namespace
