// The print job layer on the recording printer: request defaults, page
// layout (fixed size, fit to page, copies per page, the size warnings, the
// small-page reduction), Cancel, the fixed fax destination and a document
// that cannot start.
#include "PrintTestFixture.h"

#include "platform/win/CommonDialogs.h"
#include "platform/win/Folders.h"
#include "platform/win/Locale.h"
#include "platform/win/Profile.h"
#include "platform/win/UserConstants.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace printjob_test {
namespace {

std::string WithoutSlash(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

class PrintJobTest : public PrintFixture {};

TEST_F(PrintJobTest, RequestDefaultsFollowThePrinterDepthAndColours)
{
    struct Case {
        int16_t bits, colors, dpi;
        int16_t depth, send;
    } cases[] = {
        {1, 2, 300, 8, 75},       // 1 bit, 2 colours: resolution / 4
        {1, 2, 1200, 8, 150},     // ... held to 150
        {1, 16, 200, 24, 100},    // 1 bit, more colours: resolution / 2
        {24, 2, 200, 8, 100},     // more bits, 2 colours
        {24, 8, 200, 24, 100},    // more bits, 3 to 8 colours
        {24, 32767, 120, 24, 120}, // more bits, more colours: the resolution
        {24, 32767, 300, 24, 150},
    };
    for (const Case& c : cases) {
        PrinterInformation printer;
        printer.bitsPerPixel = c.bits;
        printer.colors = c.colors;
        printer.dpiX = c.dpi;
        printer.dpiY = static_cast<int16_t>(c.dpi * 2); // only the horizontal value counts
        printer.pageWidth = 850;
        printer.pageHeight = 1100;
        PrintRequest request;
        request.textIntoImage = 1;
        SetPrinterResolutionDefaults(&request, printer);
        EXPECT_EQ(request.sendDepth, c.depth) << c.bits << " bits, " << c.colors << " colours";
        EXPECT_EQ(request.sendDpiX, c.send) << c.bits << " bits, " << c.colors << " colours";
        EXPECT_EQ(request.sendDpiY, c.send);
        EXPECT_EQ(request.printerDpiY, c.dpi * 2);
        EXPECT_EQ(request.pageWidthPixels, 850);
        EXPECT_EQ(request.textIntoImage, 0);
    }
}

TEST_F(PrintJobTest, FixedSizeKeepsTheImageOrientationAndAspect)
{
    struct Case {
        int width, height;   // pixels at 100 dpi
        double askW, askH;   // requested inches
        double printW, printH;
    } cases[] = {
        {600, 400, 4, 6, 6, 4},     // landscape image, portrait request: 6 in wide
        {400, 600, 6, 4, 4, 6},     // portrait image, landscape request
        {300, 300, 4, 6, 4, 4},     // square: the smaller side
        {800, 400, 6, 4, 6, 3},     // 2:1 keeps its ratio
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = FlatImage(c.width, c.height, 100);
        PrintRequest request;
        request.fixedSize = 1;
        request.printWidth = c.askW;
        request.printHeight = c.askH;
        if (c.printW * 100 > c.width)
            app_.answers = {IDOK}; // printing larger than the pixels allow asks first
        ASSERT_EQ(PrepareJobLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 1);
        EXPECT_NEAR(GetPrintJob().printWidth, c.printW, 1e-9) << c.width << "x" << c.height;
        EXPECT_NEAR(GetPrintJob().printHeight, c.printH, 1e-9);
        EXPECT_EQ(GetPrintJob().landscape, c.printW > c.printH ? 1 : 0);
        EXPECT_EQ(request.pageWidthPixels, static_cast<int>(c.printW * 300));
        EXPECT_EQ(PrintImageOnPage(image, 1), 1);
        EndJob(0);
        // On paper: the page follows the orientation and the image spans
        // the print size, centred.
        ASSERT_FALSE(recording_.pages.empty());
        const vl::platform::Surface& page = recording_.pages.back();
        EXPECT_EQ(page.width > page.height, c.printW > c.printH);
        const int cx = page.width / 2, cy = page.height / 2;
        const int halfW = static_cast<int>(c.printW * 150), halfH = static_cast<int>(c.printH * 150);
        EXPECT_EQ(PagePixel(page, cx - halfW + 2, cy), RGB(20, 120, 220));
        EXPECT_EQ(PagePixel(page, cx + halfW - 3, cy), RGB(20, 120, 220));
        EXPECT_EQ(PagePixel(page, cx - halfW - 3, cy), RGB(255, 255, 255));
        EXPECT_EQ(PagePixel(page, cx, cy + halfH + 3), RGB(255, 255, 255));
        app_.answers.clear();
    }
}

TEST_F(PrintJobTest, FitToPageFillsOneSideOfTheTurnedPage)
{
    ImageDescriptorRecord* image = FlatImage(300, 200, 100); // 3 x 2 in, landscape
    PrintRequest request;
    request.fitToPage = 1;
    request.fillPage = 1; // fit to page clears it
    app_.answers = {IDOK};
    ASSERT_EQ(PrepareJobLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 1);
    EXPECT_EQ(request.fillPage, 0);
    EXPECT_EQ(GetPrintJob().copyCells, 1);
    // Letter turned: 11 x 8.5 in; the width fills, the height follows.
    EXPECT_EQ(request.pageWidthPixels, 3300);
    EXPECT_NEAR(GetPrintJob().printWidth, 11.0, 1e-9);
    EXPECT_NEAR(GetPrintJob().printHeight, 11.0 * 2 / 3, 1e-9);
    // The warning names the largest size the pixels fill (3 x 2 in).
    ASSERT_EQ(app_.boxes.size(), 1u);
    EXPECT_NE(app_.boxes[0].find("3.00 x 2.00 inches"), std::string::npos) << "[" << app_.boxes[0] << "]";
    EXPECT_EQ(app_.types[0], static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(PrintImageOnPage(image, 1), 1);
    EndJob(0);
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    EXPECT_EQ(PagePixel(page, 1, page.height / 2), RGB(20, 120, 220));
    EXPECT_EQ(PagePixel(page, page.width - 2, page.height / 2), RGB(20, 120, 220));
    EXPECT_EQ(PagePixel(page, page.width / 2, 5), RGB(255, 255, 255));
}

TEST_F(PrintJobTest, FillPagePutsAsManyCopiesAsFitPortraitOnATie)
{
    // 3 x 5 in cells of 3.25 x 5.25 in on letter at 300 dpi: portrait holds
    // 2 rows x 2 columns, turned it would hold 1 row x 3 columns.
    ImageDescriptorRecord* image = FlatImage(300, 500, 100);
    PrintRequest request;
    request.fixedSize = 1;
    request.printWidth = 3;
    request.printHeight = 5;
    request.fillPage = 1;
    ASSERT_EQ(PrepareJobLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 1);
    const PrintJobRecord& job = GetPrintJob();
    EXPECT_EQ(job.rows, 2);
    EXPECT_EQ(job.columns, 2);
    EXPECT_EQ(job.landscape, 0);
    EXPECT_EQ(request.copiesPerPage, 4);
    RECT cell;
    GetCopyCellRect(3, &cell);
    EXPECT_EQ(cell.left, 1275);
    EXPECT_EQ(cell.top, 1650);
    EXPECT_EQ(PrintImageOnPage(image, 1), 1);
    EndJob(0);
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    for (int n = 0; n < 4; ++n) {
        GetCopyCellRect(n, &cell);
        const int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
        EXPECT_EQ(PagePixel(page, cx, cy), RGB(20, 120, 220)) << "cell " << n;
        EXPECT_EQ(PagePixel(page, cx - 450 + 2, cy - 750 + 2), RGB(20, 120, 220)) << "cell " << n;
        EXPECT_EQ(PagePixel(page, cx - 450 - 8, cy), RGB(255, 255, 255)) << "cell " << n;
    }
}

TEST_F(PrintJobTest, FillPageLaysTheCopiesOnThePaperOfThePrinterChosenInTheDialog)
{
    // 2.25 x 1.5 in copies (cells of 2.5 x 1.75 in): letter paper, where the
    // grid is first worked out, holds 6 rows x 3 columns; the 4 x 6 in paper
    // of the printer chosen in the Print dialog holds 3 rows x 1 column.
    vl::platform::PrinterDevice photo = printtest::Printer("photo", 300, 1016, 1524);
    vl::platform::SetPrinterDevices({RecordingPrinter(), photo}, "rec");
    vl::output::ForgetCurrentPrinter();
    ImageDescriptorRecord* image = FlatImage(300, 200, 100);
    PrintRequest request;
    request.fixedSize = 1;
    request.printWidth = 2.25;
    request.printHeight = 1.5;
    request.fillPage = 1;
    ui_.SetResponder([&](HWND modal) {
        HWND list = GetDlgItem(modal, cmb4);
        const LRESULT at = SendMessage(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("photo"));
        SendMessage(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        SendMessage(modal, WM_COMMAND, MAKEWPARAM(cmb4, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
        ui_.Press(VK_RETURN);
        return true;
    });
    const int prepared = PrepareJobLayout(&request, kPrintKindImage, nullptr, image, 0);
    ui_.SetResponder(nullptr);
    ASSERT_EQ(prepared, 1);
    ASSERT_EQ(GetPrinterInformation().pageWidth, 1200);
    ASSERT_EQ(GetPrinterInformation().pageHeight, 1800);
    const PrintJobRecord& job = GetPrintJob();
    EXPECT_EQ(job.rows, 3);
    EXPECT_EQ(job.columns, 1);
    EXPECT_EQ(request.copiesPerPage, 3);
    EXPECT_EQ(PrintImageOnPage(image, 1), 1);
    EndJob(0);
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    // Three whole copies of 675 x 450 pixels, one above the other across
    // the middle of the page, and nothing beside them.
    for (int n = 0; n < 3; ++n) {
        const int cy = 300 + n * 600;
        EXPECT_EQ(PagePixel(page, 600, cy), RGB(20, 120, 220)) << "copy " << n;
        EXPECT_EQ(PagePixel(page, 600 - 337 + 2, cy - 225 + 2), RGB(20, 120, 220)) << "copy " << n;
        EXPECT_EQ(PagePixel(page, 600 + 337 - 2, cy + 225 - 2), RGB(20, 120, 220)) << "copy " << n;
        EXPECT_EQ(PagePixel(page, 600 - 337 - 8, cy), RGB(255, 255, 255)) << "copy " << n;
        EXPECT_EQ(PagePixel(page, 600 + 337 + 8, cy), RGB(255, 255, 255)) << "copy " << n;
    }
}

TEST_F(PrintJobTest, SizeWarningsLetTheUserStopBeforeAnythingIsSpooled)
{
    struct Case {
        const char* what;
        const char* locale;
        int width, height, dpi;
        int fit;
        UINT expected; // the box shown
        const char* limits;
    } cases[] = {
        {"too large for the page", "en-US", 1800, 1800, 100, 0, kStringPrintTooLarge, nullptr},
        {"too few pixels, inches", "en-US", 200, 100, 100, 1, kStringPrintResolutionLow, "2.00 x 1.00 inches"},
        {"too few pixels, metric", "de-DE", 200, 100, 100, 1, kStringPrintResolutionLow, "5.08 x 2.54 cm"},
    };
    for (const Case& c : cases) {
        vl::platform::SetLocaleOverride(0x0409, vl::platform::LocaleItemsFor(c.locale));
        recording_.calls.clear();
        app_.boxes.clear();
        ImageDescriptorRecord* image = FlatImage(c.width, c.height, c.dpi);
        PrintRequest request;
        request.fitToPage = c.fit;
        app_.answers = {IDCANCEL};
        EXPECT_EQ(PrepareJobLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 0) << c.what;
        ASSERT_EQ(app_.boxes.size(), 1u) << c.what;
        if (c.limits == nullptr)
            EXPECT_EQ(app_.boxes[0], LoadResourceText(c.expected)) << c.what;
        else
            EXPECT_NE(app_.boxes[0].find(c.limits), std::string::npos) << app_.boxes[0];
        EXPECT_EQ(GetPrinterDC(), nullptr) << c.what;
        EXPECT_TRUE(recording_.calls.empty()) << c.what;
        EXPECT_TRUE(recording_.pages.empty()) << c.what;
    }
    vl::platform::ClearLocaleOverride();
    // OK prints the image clipped to the page.
    ImageDescriptorRecord* image = FlatImage(1800, 1800, 100);
    PrintRequest request;
    app_.answers = {IDOK};
    ASSERT_EQ(PrepareJobLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 1);
    EXPECT_EQ(PrintImageOnPage(image, 1), 1);
    EndJob(0);
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    EXPECT_EQ(PagePixel(page, 0, 0), RGB(20, 120, 220));
    EXPECT_EQ(PagePixel(page, page.width - 1, page.height - 1), RGB(20, 120, 220));
}

TEST_F(PrintJobTest, SheetAndSlidePagesShrinkOnSmallPaperButImagesDoNot)
{
    // 4 x 6 in paper: the longer side is under 7 in.
    UsePrinter(RecordingPrinter(300, 1016, 1524));
    struct Case {
        int kind;
        bool image;
        double factor;
    } cases[] = {
        {kPrintKindContactSheet, false, 6.0 / 7},
        {kPrintKindSlideShow, false, 6.0 / 7},
        {kPrintKindImage, true, 1.0},
    };
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = c.image ? FlatImage(100, 100, 100) : nullptr;
        PrintRequest request;
        ASSERT_EQ(PrepareJobLayout(&request, c.kind, nullptr, image, kPrintToCurrentPrinter), 1);
        EXPECT_NEAR(GetPrintJob().pointsToDeviceX, 300.0 / 72 * c.factor, 1e-9) << "kind " << c.kind;
        EXPECT_NEAR(GetPrintJob().pointsToDeviceY, 300.0 / 72 * c.factor, 1e-9) << "kind " << c.kind;
        EXPECT_EQ(request.printerDpiX, static_cast<int>(300 * c.factor)) << "kind " << c.kind;
        EndJob(1);
    }
}

TEST_F(PrintJobTest, ImageResolutionZeroCountsAsSeventyTwo)
{
    ImageDescriptorRecord* image = FlatImage(144, 72, 72);
    image->xResolution = image->yResolution = 0;
    PrintRequest request;
    ASSERT_EQ(PrepareJobLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 1);
    EXPECT_NEAR(GetPrintJob().printWidth, 2.0, 1e-9);
    EXPECT_NEAR(GetPrintJob().printHeight, 1.0, 1e-9);
    EXPECT_EQ(request.sendDpiX, 72);
    EXPECT_EQ(PrintImageOnPage(image, 1), 1);
    EXPECT_EQ(image->xResolution, 0);
    EndJob(0);
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    // 2 in = 600 device pixels, centred.
    EXPECT_EQ(PagePixel(page, 975 + 2, 1650), RGB(20, 120, 220));
    EXPECT_EQ(PagePixel(page, 975 + 597, 1650), RGB(20, 120, 220));
    EXPECT_EQ(PagePixel(page, 975 - 3, 1650), RGB(255, 255, 255));
    EXPECT_EQ(PagePixel(page, 975 + 603, 1650), RGB(255, 255, 255));
}

TEST_F(PrintJobTest, CancelInTheProgressWindowAbortsAlsoAfterPagesWereDone)
{
    PrintRequest request;
    request.documentName = "Sheet";
    ASSERT_EQ(PrepareJobLayout(&request, kPrintKindContactSheet, nullptr, nullptr, kPrintToCurrentPrinter), 1);
    EXPECT_EQ(UpdatePrintProgress(10), 1);
    EndPrintPage();
    ASSERT_EQ(GetNextPrintBand(&request), 1); // the second page
    EXPECT_EQ(request.bandRect.right, 2550);
    EXPECT_EQ(UpdatePrintProgress(20), 1);
    HWND progress = GetProgressWindow();
    ASSERT_NE(progress, nullptr);
    HWND cancel = GetDlgItem(progress, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    ui_.Click(cancel, 5, 5);
    EXPECT_EQ(UpdatePrintProgress(30), 0);
    EXPECT_EQ(UpdatePrintProgress(40), 0); // remembered for the job
    EndPrintPage();
    EndJob(0);
    EXPECT_EQ(Count("StartDoc Sheet"), 1);
    EXPECT_EQ(Count("AbortDoc"), 1);
    EXPECT_EQ(Count("EndDoc"), 0);
    EXPECT_EQ(GetProgressWindow(), nullptr);
}

TEST_F(PrintJobTest, BandsComeOnePagePerCall)
{
    PrintRequest request;
    ASSERT_EQ(PrepareJobLayout(&request, kPrintKindContactSheet, nullptr, nullptr, kPrintToCurrentPrinter), 1);
    EXPECT_EQ(request.bandRect.bottom, 3300);
    EXPECT_EQ(GetNextPrintBand(&request), 0); // the first page's only band is done
    EXPECT_EQ(request.bandRect.right, 0);
    EndPrintPage();
    EXPECT_EQ(GetNextPrintBand(&request), 1);
    EXPECT_EQ(GetNextPrintBand(&request), 0);
    EndPrintPage();
    EndJob(0);
    EXPECT_EQ(Count("StartPage"), 2);
    EXPECT_EQ(Count("EndPage"), 2);
    EXPECT_EQ(Count("EndDoc"), 1);
}

TEST_F(PrintJobTest, TheFaxDestinationLeavesTheCurrentPrinterAsItWas)
{
    vl::platform::PrinterDevice fax = RecordingPrinter(200);
    fax.device = "faxline";
    fax.queue = "faxline";
    fax.bitsPerPixel = 1;
    fax.color = false;
    vl::platform::SetPrinterDevices({RecordingPrinter(), fax}, "rec");
    WriteProfileString("devices", "WinFax", "CUPS,faxline");
    // The user's printer is chosen by a first job.
    PrintRequest first;
    ASSERT_EQ(PrepareJobLayout(&first, kPrintKindContactSheet, nullptr, nullptr, kPrintToCurrentPrinter), 1);
    EndJob(1);
    auto currentDevice = [] {
        const PRINTDLG& pd = GetPrintDialogRecord();
        const char* names = static_cast<const char*>(GlobalLock(pd.hDevNames));
        DEVNAMES offsets;
        std::memcpy(&offsets, names, sizeof offsets);
        std::string device = names + offsets.wDeviceOffset;
        GlobalUnlock(pd.hDevNames);
        return device;
    };
    ASSERT_EQ(currentDevice(), "rec");
    int dialogs = 0;
    ui_.SetResponder([&](HWND) {
        ++dialogs;
        ui_.Press(VK_RETURN);
        return true;
    });
    for (int round = 0; round < 2; ++round) {
        PrintRequest request;
        ASSERT_EQ(PrepareJobLayout(&request, kPrintKindContactSheet, nullptr, nullptr, kPrintToFax), 1);
        EXPECT_EQ(request.printerBitsPerPixel, 1);
        EXPECT_EQ(request.printerDpiX, 200);
        EXPECT_EQ(request.sendDepth, 8);
        EndPrintPage();
        EndJob(1);
        EXPECT_EQ(currentDevice(), "rec") << "round " << round;
        EXPECT_EQ(GetPrinterInformation().dpiX, 300);
        EXPECT_EQ(GetPrinterInformation().bitsPerPixel, 24);
    }
    EXPECT_EQ(dialogs, 2);
    ui_.SetResponder(nullptr);
}

// Destination 4 prints on the printer the settings name, with its own
// resolution, and leaves the current printer alone; a name that is not a
// printer reports 7005 and spools nothing; settings that name no printer
// print on the current one, without a dialog (Quick Print).
TEST_F(PrintJobTest, TheSettingsDestinationPrintsOnTheNamedPrinter)
{
    vl::platform::PrinterDevice named = RecordingPrinter(150);
    named.device = "office";
    named.queue = "office";
    vl::platform::SetPrinterDevices({RecordingPrinter(), named}, "rec");
    FinishJobsInAFile();
    struct Case {
        const char* name;
        int prepared;
        int dpi;
    } cases[] = {{"office", 1, 150}, {"nowhere", 0, 0}, {"", 1, 300}};
    for (const Case& c : cases) {
        vl::output::SetSettingsPrinter(c.name, c.name[0] != '\0' ? "CUPS" : "", c.name[0] != '\0' ? "CUPS:" : "");
        Reports().clear();
        app_.answers = {IDOK};
        PrintRequest request;
        EXPECT_EQ(PrepareJobLayout(&request, kPrintKindContactSheet, nullptr, nullptr, kPrintToSettingsPrinter),
                  c.prepared)
            << c.name;
        if (c.prepared) {
            EXPECT_EQ(request.printerDpiX, c.dpi);
            EXPECT_EQ(GetPrinterInformation().dpiX, c.dpi);
            EndPrintPage();
            EndJob(0);
            EXPECT_TRUE(Reports().empty());
        } else {
            EXPECT_EQ(app_.boxes.size(), 1u);
            EXPECT_EQ(GetPrinterDC(), nullptr);
        }
    }
    ASSERT_EQ(recording_.pages.size(), 2u);
    EXPECT_EQ(recording_.dpis[0], 150);
    EXPECT_EQ(recording_.dpis[1], 300);
    EXPECT_EQ(Count("StartPage"), 2);
    // The current printer is still the default one.
    PrintRequest request;
    ASSERT_EQ(PrepareJobLayout(&request, kPrintKindContactSheet, nullptr, nullptr, kPrintToCurrentPrinter), 1);
    EXPECT_EQ(request.printerDpiX, 300);
    EndJob(1);
    vl::output::SetSettingsPrinter("", "", "");
}

// A print-to command line ("/pt picture printer") prints at once on the
// printer it names, ahead of the settings' printer; a name that is not a
// printer reports 7005 and spools nothing; a plain print ("/p") stays on the
// current printer.
TEST_F(PrintJobTest, APrintToCommandLinePrintsOnThePrinterItNames)
{
    vl::platform::PrinterDevice named = RecordingPrinter(150);
    named.device = "office";
    named.queue = "office";
    vl::platform::PrinterDevice settings = RecordingPrinter(200);
    settings.device = "lab";
    settings.queue = "lab";
    vl::platform::SetPrinterDevices({RecordingPrinter(), named, settings}, "rec");
    FinishJobsInAFile();
    struct Case {
        int command;
        const char* printer;
        const char* settingsPrinter;
        int prepared;
        int dpi;
    } cases[] = {
        {CCommandLineInfo::FilePrintTo, "office", "", 1, 150},
        {CCommandLineInfo::FilePrintTo, "office", "lab", 1, 150},
        {CCommandLineInfo::FilePrintTo, "nowhere", "", 0, 0},
        {CCommandLineInfo::FilePrint, "", "", 1, 300},
    };
    std::vector<int> dpis;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        vl::output::SetSettingsPrinter(c.settingsPrinter, c.settingsPrinter[0] != '\0' ? "CUPS" : "",
                                       c.settingsPrinter[0] != '\0' ? "CUPS:" : "");
        CCommandLineInfo info;
        info.m_nShellCommand = c.command;
        info.m_strFileName = "picture.bmp";
        info.m_strPrinterName = c.printer;
        app_.m_pCmdInfo = &info;
        Reports().clear();
        app_.answers = {IDOK};
        PrintRequest request;
        EXPECT_EQ(PrepareJobLayout(&request, kPrintKindContactSheet, nullptr, nullptr, kPrintToSettingsPrinter),
                  c.prepared);
        app_.m_pCmdInfo = nullptr;
        if (c.prepared) {
            EXPECT_EQ(request.printerDpiX, c.dpi);
            EndPrintPage();
            EndJob(0);
            EXPECT_TRUE(Reports().empty());
            dpis.push_back(c.dpi);
        } else {
            EXPECT_EQ(app_.boxes.size(), 1u);
            EXPECT_EQ(GetPrinterDC(), nullptr);
        }
        app_.boxes.clear();
    }
    EXPECT_EQ(recording_.dpis, dpis);
    vl::output::SetSettingsPrinter("", "", "");
}

TEST_F(PrintJobTest, AFinishedJobThatIsNotTakenIsReportedOnce)
{
    // The file a job goes to cannot be made (its folder is not there), as
    // when a queue refuses jobs: the user hears of it once; a job that is
    // taken reports nothing.
    struct Case {
        std::string file;
        std::vector<int> reports;
    } cases[] = {{temp_.Path("no folder/job.pdf"), {-7005}}, {temp_.Path("job.pdf"), {}}};
    for (const Case& c : cases) {
        Reports().clear();
        vl::output::SetPrintOutputFile(c.file);
        ImageDescriptorRecord* image = FlatImage(30, 20, 100);
        PrintRequest request;
        ASSERT_EQ(PrepareJobLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 1);
        EXPECT_EQ(PrintImageOnPage(image, 1), 1);
        EndJob(0);
        EXPECT_EQ(Reports(), c.reports) << c.file;
        EXPECT_EQ(GetPrinterDC(), nullptr);
        EXPECT_EQ(GetProgressWindow(), nullptr);
    }
    EXPECT_TRUE(std::filesystem::exists(temp_.Path("job.pdf")));
}

// The file printer asks where the file goes. Cancel there is the user's
// choice: the print ends without a word and nothing is written. A file in a
// folder that cannot be written is a failure, and so is a document that
// cannot start (no room for its spool file): the user hears of each.
TEST_F(PrintJobTest, CancelInTheFilePrintersDialogEndsThePrintSilently)
{
    vl::platform::SetPrinterDevices({}, "");
    vl::output::ForgetCurrentPrinter();
    // A folder this user cannot write in; one may write anywhere as root,
    // but never into /proc.
    std::string locked = temp_.Path("locked");
    std::filesystem::create_directories(locked);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (FILE* probe = std::fopen((locked + "/probe").c_str(), "wb")) {
        std::fclose(probe);
        locked = "/proc";
    }
    const std::string unwritable = locked + "/sheet.pdf";
    const std::string writable = temp_.Path("sheet.pdf");
    struct Case {
        const char* what;
        const char* answer; // the file's name, or none for Cancel
        int prepared;
        std::vector<int> reports;
        bool noSpool = false;
    } cases[] = {
        {"cancelled", nullptr, 0, {}},
        {"an unwritable folder", unwritable.c_str(), 1, {-7005}},
        {"no spool file", writable.c_str(), 0, {-7005}, true},
    };
    const std::string cache = vl::platform::CacheFolder();
    const std::string cacheAside = temp_.Path("cache aside");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.noSpool) {
            // A file where the spool folder should be.
            std::filesystem::rename(cache, cacheAside);
            std::ofstream(WithoutSlash(cache)) << "in the way";
        }
        Reports().clear();
        recording_.calls.clear();
        ui_.SetResponder([&](HWND modal) {
            if (c.answer == nullptr) {
                ui_.Press(VK_ESCAPE);
                return true;
            }
            SetWindowText(GetDlgItem(modal, edt1), c.answer);
            ui_.Click(GetDlgItem(modal, IDOK), 4, 4);
            return true;
        });
        PrintRequest request;
        EXPECT_EQ(PrepareJobLayout(&request, kPrintKindContactSheet, nullptr, nullptr, kPrintToCurrentPrinter),
                  c.prepared);
        ui_.SetResponder(nullptr);
        if (c.prepared == 0) {
            EXPECT_EQ(Count("StartPage"), 0);
        }
        EndJob(0);
        EXPECT_EQ(Reports(), c.reports);
        EXPECT_TRUE(app_.boxes.empty());
        EXPECT_EQ(GetPrinterDC(), nullptr);
        EXPECT_EQ(GetProgressWindow(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(unwritable));
        EXPECT_FALSE(std::filesystem::exists(writable));
        if (c.noSpool) {
            std::filesystem::remove(WithoutSlash(cache));
            std::filesystem::rename(cacheAside, cache);
        }
        // No spool file is left behind either.
        for (const auto& item : std::filesystem::directory_iterator(cache))
            EXPECT_EQ(item.path().filename().string().rfind("vlprint-", 0), std::string::npos) << item.path();
    }
}

} // namespace
} // namespace printjob_test
