// Scan and print from SANE's test device to a recording printer that makes
// one copy at a time: two copies of the colour pattern at 75 dpi are two
// pages, each holding exactly the picture scanimage gives.
#include "TwainTestEnvironment.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "acquire/ScanAndPrint.h"
#include "acquire/TwainSession.h"
#include "output/PrintJob.h"
#include "platform/testsupport/ProgramResources.h"
#include "platform/testsupport/SaneTestConfig.h"
#include "platform/win/Controls.h"
#include "platform/win/Dialogs.h"
#include "services/DialogKit.h"
#include "platform/tests/PrintTestSupport.h"
#include "platform/win/TwainSourceManager.h"

using namespace vl::test;

namespace {

class ScanAndPrintTest : public TwainTest {
protected:
    ScanAndPrintTest() : TwainTest({}) {}
    void TearDown() override
    {
        vl::output::SetPrintOutputFile("");
        SetPrintingCalls(nullptr);
        vl::output::ForgetCurrentPrinter();
        vl::platform::ReloadPrinterDevices();
        TwainTest::TearDown();
    }
    // The only printer: colour at 75 dpi on letter, one scanned pixel a dot.
    // Its queue is not there: the finished jobs go into a file.
    void UseScanPrinter(int maxCopies)
    {
        vl::platform::PrinterDevice printer = printtest::Printer("scan", 75, 2159, 2794);
        printer.maxCopies = maxCopies;
        vl::platform::SetPrinterDevices({printer}, "scan");
        vl::output::ForgetCurrentPrinter();
        vl::output::SetPrintOutputFile(printed_.Path("scanned.pdf"));
        InstallPrintingCalls();
    }
    vl::test::TempFolder printed_{"vlscanprint."};
    // The pixels of the page at the job's placement that differ from the
    // scanimage picture.
    static long DifferingFromPicture(const vl::platform::Surface& page, const ScanimagePnm& expected)
    {
        const RECT placed = GetPrintJob().placement;
        long differing = 0;
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x) {
                const BYTE* p = page.Row(placed.top + y) + (placed.left + x) * 3;
                const auto* e = reinterpret_cast<const uint8_t*>(expected.data.data()) +
                                (static_cast<size_t>(y) * expected.width + x) * 3;
                differing += p[2] != e[0] || p[1] != e[1] || p[0] != e[2];
            }
        return differing;
    }
};

TEST_F(ScanAndPrintTest, TwoCopiesOfTheColourPatternAreTwoPagesOfScanimagesPicture)
{
    SaneTestConfig sane({{"test-picture", "\"Color pattern\""}, {"mode", "Color"}, {"resolution", "75.0"}});
    if (const std::string missing = ScanimageComparisonMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    ScanimagePnm expected;
    ASSERT_TRUE(ScanimagePicture("--mode Color --resolution 75", &expected));
    vl::platform::twain::SetSourceProvidersForTests(nullptr);
    ASSERT_EQ(CheckTwainInstalled(), 1);

    // The printer makes one copy at a time.
    UseScanPrinter(1);
    printtest::Recording recording;

    SetOptions(0, 0, 0);
    ScanAndPrintSettings settings;
    settings.copies = 2;
    TwainImageSettings before;
    QueryTwainImageSettings(&before, 0);
    ASSERT_EQ(StartScanAndPrint(settings, nullptr), 1);
    Pump();
    // The scanner's settings are as they were.
    TwainImageSettings after;
    QueryTwainImageSettings(&after, 0);
    EXPECT_EQ(after.pixelType, before.pixelType);
    EXPECT_EQ(after.xResolution, before.xResolution);
    EXPECT_EQ(after.yResolution, before.yResolution);
    EXPECT_TRUE(TwainReports().empty());
    EXPECT_EQ(ScanAndPrintPagesPrinted(), 2);
    ASSERT_EQ(recording.pages.size(), 2u);
    const RECT placed = GetPrintJob().placement;
    ASSERT_EQ(placed.right - placed.left, expected.width);
    ASSERT_EQ(placed.bottom - placed.top, expected.height);
    for (const vl::platform::Surface& page : recording.pages)
        EXPECT_EQ(DifferingFromPicture(page, expected), 0);
    // The page went out strip by strip while the scanner still delivered.
    EXPECT_GT(ScanAndPrintRowsAtFirstStrip(), 0);
    EXPECT_LT(ScanAndPrintRowsAtFirstStrip(), expected.height);
    EXPECT_EQ(IsTwainManagerOpen(), 0);
    EXPECT_EQ(GetPrinterDC(), nullptr);
}

// The rows a strip needs: its device bottom mapped back to image rows,
// outward, never past the image.
TEST(ScanAndPrintRows, AStripWaitsForTheRowsDownToItsBottom)
{
    struct Case {
        int stripBottom, placementTop, imageDpi, printerDpi, height, rows;
    } cases[] = {
        {190, 100, 75, 75, 500, 90},  // one dot a row
        {400, 100, 75, 300, 500, 75}, // four dots a row
        {401, 100, 75, 300, 500, 76}, // a part row counts whole
        {9000, 0, 75, 75, 500, 500},  // never past the image
        {100, 100, 75, 75, 500, 0},
        {190, 100, 0, 75, 500, 500},  // no resolution: the whole image
    };
    for (const Case& c : cases) {
        const RECT strip{0, c.placementTop, 10, c.stripBottom};
        EXPECT_EQ(ScanRowsForStrip(strip, c.placementTop, c.imageDpi, c.printerDpi, c.height), c.rows)
            << c.stripBottom << " " << c.printerDpi;
    }
}

// The offsets move the scanned area over the bed, in hundredths of an
// inch: moved left past the bed's start, the area ends 0.64 inch earlier
// and prints as scanimage's picture of the narrower area (63.744 mm, 188
// pixels, as scanimage's 64 mm give); moved right and down, the scanner
// holds the moved corner.
TEST_F(ScanAndPrintTest, TheOffsetsMoveTheScannedArea)
{
    SaneTestConfig sane({{"test-picture", "\"Color pattern\""}, {"mode", "Color"}, {"resolution", "75.0"}});
    if (const std::string missing = ScanimageComparisonMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    ScanimagePnm expected;
    ASSERT_TRUE(ScanimagePicture("--mode Color --resolution 75 -x 64", &expected));
    ScanimagePnm whole;
    ASSERT_TRUE(ScanimagePicture("--mode Color --resolution 75", &whole));
    ASSERT_LT(expected.width, whole.width);
    vl::platform::twain::SetSourceProvidersForTests(nullptr);
    ASSERT_EQ(CheckTwainInstalled(), 1);

    // The corner the scanner holds after a move right and down.
    ASSERT_EQ(OpenTwainSourceManager(), 1);
    ASSERT_EQ(OpenTwainSource(), 1);
    EXPECT_EQ(MoveTwainScanArea(0, 0), 0);
    ASSERT_EQ(MoveTwainScanArea(50, 25), 1);
    TW_IMAGELAYOUT layout{};
    ASSERT_EQ(CallTwainSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, &layout), TWRC_SUCCESS);
    EXPECT_NEAR(Fix32ToFloat(layout.Frame.Left) * 25.4, 12.7, 0.01);
    EXPECT_NEAR(Fix32ToFloat(layout.Frame.Top) * 25.4, 6.35, 0.01);
    EXPECT_NEAR((Fix32ToFloat(layout.Frame.Right) - Fix32ToFloat(layout.Frame.Left)) * 25.4, 80.0, 0.01);
    EXPECT_NEAR((Fix32ToFloat(layout.Frame.Bottom) - Fix32ToFloat(layout.Frame.Top)) * 25.4, 100.0, 0.01);
    CloseTwainSession();

    // Without and with the option that sets a page-sized area (8.5 x 11
    // inches) before scanning: the offsets move that area too, 0.63 inch
    // left and 0.02 inch up (199.898 x 278.892 mm, 590 x 823 pixels, as
    // scanimage's 200 x 279 mm give).
    ScanimagePnm page;
    ASSERT_TRUE(ScanimagePicture("--mode Color --resolution 75 -x 200 -y 279", &page));
    UseScanPrinter(0);
    struct Case {
        int32_t setArea;
        int16_t offsetX, offsetY;
        const ScanimagePnm* picture;
    } cases[] = {{0, -64, 0, &expected}, {1, -63, -2, &page}};
    for (const Case& c : cases) {
        printtest::Recording recording;
        SetOptions(0, 0, c.setArea);
        ScanAndPrintSettings settings;
        settings.offsetX = c.offsetX;
        settings.offsetY = c.offsetY;
        ASSERT_EQ(StartScanAndPrint(settings, nullptr), 1);
        Pump();
        EXPECT_TRUE(TwainReports().empty());
        ASSERT_EQ(recording.pages.size(), 1u);
        const RECT placed = GetPrintJob().placement;
        ASSERT_EQ(placed.right - placed.left, c.picture->width) << c.setArea;
        ASSERT_EQ(placed.bottom - placed.top, c.picture->height) << c.setArea;
        EXPECT_EQ(DifferingFromPicture(recording.pages[0], *c.picture), 0);
        TwainAcquireOptions options;
        GetTwainAcquireOptions(&options);
        EXPECT_EQ(options.setScanArea, c.setArea);
    }
}

TEST_F(ScanAndPrintTest, TheSettingsDialogMirrorsEditsAndScrollBarsAndKeepsTheSettings)
{
    HMODULE library = LoadProgramResources();
    ASSERT_NE(library, nullptr);
    InitDialogKit(library, "Velluna");
    auto text = [](HWND dialog, int id) {
        char buffer[32] = "";
        GetDlgItemText(dialog, id, buffer, sizeof buffer);
        return std::string(buffer);
    };
    int turns = 0;
    ui.SetResponder([&](HWND dialog) {
        ++turns;
        EXPECT_EQ(text(dialog, kScanCopiesField), "1");
        EXPECT_EQ(text(dialog, kScanScaleField), "100");
        EXPECT_EQ(text(dialog, kScanOffsetXField), "0");
        EXPECT_EQ(IsDlgButtonChecked(dialog, kScanSendResolution), BST_CHECKED);
        EXPECT_EQ(IsDlgButtonChecked(dialog, kScanShowOptions), BST_CHECKED);
        SetDlgItemText(dialog, kScanCopiesField, "25");
        EXPECT_EQ(GetScrollPos(GetDlgItem(dialog, kScanCopiesField + 1), SB_CTL), 25);
        HWND scale = GetDlgItem(dialog, kScanScaleField + 1);
        SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(scale));
        SendMessage(dialog, WM_HSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(scale));
        EXPECT_EQ(text(dialog, kScanScaleField), "101");
        ui.Click(GetDlgItem(dialog, kScanPrinterBlackWhite), 3, 3);
        ui.Click(GetDlgItem(dialog, kScanShowOptions), 3, 3);
        ui.Click(GetDlgItem(dialog, IDOK), 3, 3);
        return true;
    });
    EXPECT_EQ(RunScanAndPrintSettingsDialog(), IDOK);
    ui.SetResponder(nullptr);
    EXPECT_EQ(turns, 1);
    EXPECT_EQ(GetScanAndPrintSettings().copies, 25);
    EXPECT_EQ(GetScanAndPrintSettings().scale, 101);
    EXPECT_EQ(GetScanAndPrintSettings().printerBlackWhite, 1);
    EXPECT_EQ(ScanAndPrintOptionsShown(), 0);
    GetScanAndPrintSettings() = ScanAndPrintSettings{};
    ScanAndPrintOptionsShown() = 1;
    InitDialogKit(nullptr, "");
    FreeLibrary(library);
}

} // namespace
