// Printer DCs without a print server: the page they answer for, drawing on
// the page raster, jobs written to files as PDF (or PostScript after
// PASSTHROUGH), cancelled and aborted jobs, and the printer calls over the
// printer list.
#include "PrintTestSupport.h"

#include "platform/testsupport/FileAccess.h"
#include "platform/testsupport/ScopedEnv.h"
#include "platform/testsupport/SettingsHome.h"
#include "platform/win/Folders.h"
#include "platform/win/Locale.h"
#include "platform/win/Profile.h"
#include "platform/win/print/Cups.h"
#include "platform/win/print/PrintJobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace printtest;
using vl::platform::PrinterDevice;

namespace {

// Fixture for tests that put printers of their own into the process-wide printer list. A test
// usually gets its DC through DcFor, which replaces that list, and writes its output under temp_.
// TearDown runs while home_ and temp_ still exist, so the reload happens before either folder goes
// away.
class PrinterDcTest : public ::testing::Test {
protected:
    // Without the reload the printers set by one test would still be listed when the next one
    // starts.
    void TearDown() override { vl::platform::ReloadPrinterDevices(); }

    // A DC for a printer listed alone (besides the file printer).
    HDC DcFor(const PrinterDevice& printer, bool landscape = false)
    {
        // The list has to be set before CreateDC, which finds the printer by its name. The second
        // argument makes the same printer the default.
        vl::platform::SetPrinterDevices({printer}, printer.device);
        DEVMODE mode = Mode(printer, landscape);
        return CreateDC("CUPS", printer.device.c_str(), nullptr, &mode);
    }

    // Its own cache folder: tests running beside it spool there too.
    vl::test::SettingsHome home_;
    vl::test::TempFolder temp_{"vlprint."};
};

// Queue facts give paper in hundredths of a millimetre and the device keeps tenths, so 21590
// becomes 2159. Resolutions are held to 72 to 2400 dpi and paper sides to 100 to 20000 tenths:
// 100000 dpi becomes 2400, and a side of 5 becomes 100. A missing vertical resolution takes the
// horizontal one, as in the 300 and 0 case. A copy limit of zero or less gives 9999, which is also
// the upper bound.
TEST_F(PrinterDcTest, QueueFactsAreHeldToSaneRanges)
{
    // The measurement system "1" means U.S. units. It decides whether a queue that tells no paper
    // size gets Letter or A4, so the first case expects whichever fits the locale the test runs
    // in.
    char measure[8] = {};
    GetLocaleInfo(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, measure, sizeof measure);
    const bool letter = std::string(measure) == "1";
    struct Case {
        const char* what;
        vl::platform::print::QueueFacts facts;
        int dpiX, dpiY, widthMm10, heightMm10;
        SHORT paper;
        // Only the colour fact 1 makes a monochrome printer in these cases; 0 (not told) counts as
        // colour, just as 2 does.
        bool color;
        int copies;
    } cases[] = {
        {"nothing told", {"q", false, 0, 0, 0, 0, "", 0, 0}, 300, 300, letter ? 2159 : 2100, letter ? 2794 : 2970,
         letter ? DMPAPER_LETTER : DMPAPER_A4, true, 9999},
        {"letter at 600", {"q", false, 600, 600, 21590, 27940, "na_letter_8.5x11in", 2, 99}, 600, 600, 2159, 2794,
         DMPAPER_LETTER, true, 99},
        {"A4, monochrome", {"q", false, 599, 599, 21000, 29700, "iso_a4_210x297mm", 1, 0}, 599, 599, 2100, 2970,
         DMPAPER_A4, false, 9999},
        {"absurdly fine and huge", {"q", false, 100000, 50, 900000, 700000, "custom", 2, 1000000}, 2400, 72, 20000,
         20000, 256, true, 9999},
        {"absurdly small", {"q", false, 1, 1, 5, 5, "custom", 0, -4}, 72, 72, 100, 100, 256, true, 9999},
        {"a custom size", {"q", false, 300, 0, 10000, 15000, "custom_100x150mm", 0, 0}, 300, 300, 1000, 1500, 256,
         true, 9999},
    };
    for (const Case& c : cases) {
        PrinterDevice p = vl::platform::print::PrinterOfQueue(c.facts);
        EXPECT_EQ(p.dpiX, c.dpiX) << c.what;
        EXPECT_EQ(p.dpiY, c.dpiY) << c.what;
        EXPECT_EQ(p.paperWidthMm10, c.widthMm10) << c.what;
        EXPECT_EQ(p.paperHeightMm10, c.heightMm10) << c.what;
        EXPECT_EQ(p.paperSize, c.paper) << c.what;
        EXPECT_EQ(p.color, c.color) << c.what;
        EXPECT_EQ(p.maxCopies, c.copies) << c.what;
        EXPECT_EQ(p.queue, "q") << c.what;
    }
}

TEST_F(PrinterDcTest, PrinterDcAnswersThePageOfPrinterPaperAndOrientation)
{
    struct Case {
        const char* what;
        PrinterDevice printer;
        bool landscape;
        int dpi, width, height, widthMm, heightMm;
    } cases[] = {
        {"letter at 300", Printer("office", 300, 2159, 2794), false, 300, 2550, 3300, 215, 279},
        {"letter landscape", Printer("office", 300, 2159, 2794), true, 300, 3300, 2550, 279, 215},
        {"A4 at 600 is rastered at 300", Printer("photo", 600, 2100, 2970), false, 300, 2480, 3508, 210, 297},
        {"150 dpi stays", Printer("draft", 150, 2159, 2794), false, 150, 1275, 1650, 215, 279},
        {"2 m square paper lowers the raster", Printer("poster", 300, 20000, 20000), false, 76, 5984, 5984, 2000, 2000},
    };
    for (const Case& c : cases) {
        HDC dc = DcFor(c.printer, c.landscape);
        ASSERT_NE(dc, nullptr) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.width) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.height) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), c.widthMm) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), c.heightMm) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24) << c.what;
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER) << c.what;
        EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_DIBTODEV, 0) << c.what;
        // Checks the table's own numbers against the limit; together with the HORZRES and VERTRES
        // checks above, this bounds the real page.
        EXPECT_LE(static_cast<long long>(c.width) * c.height, vl::platform::kMaxPagePixels) << c.what;
        DeleteDC(dc);
    }
}

// Runs DrawSampleContent twice, once through a print job and once on a plain memory bitmap, and
// compares the two byte by byte. A difference means that printing draws by other rules than the
// ordinary GDI surface does.
TEST_F(PrinterDcTest, DrawingOnThePageGivesThePixelsOfAMemorySurface)
{
    // 4 x 2 inches at 300 dpi.
    HDC dc = DcFor(Printer("office", 300, 1016, 508));
    ASSERT_NE(dc, nullptr);
    // The recorder must be in place before the job runs, because it receives the page raster as
    // the job goes along. Its destructor takes it out again.
    Recording rec;
    const std::string out = temp_.Path("drawing.pdf");
    // An ASSERT inside a helper only leaves the helper, so this wrapper is needed to stop the test
    // too. The helper also deletes the DC, which must not be used after this.
    ASSERT_NO_FATAL_FAILURE(PrintOneSamplePage(dc, "Drawing", out));
    ASSERT_EQ(rec.pages.size(), 1u);
    const vl::platform::Surface& page = rec.pages[0];
    ASSERT_EQ(page.width, 1200);
    ASSERT_EQ(page.height, 600);
    ASSERT_EQ(page.bitsPerPixel, 24);

    // The same drawing on a white 24-bit memory surface of the page's size.
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = page.width;
    // A negative height makes the bitmap top-down.
    bi.bmiHeader.biHeight = -page.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    HDC memory = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, page.width, page.height};
    // A new DIB section starts out as zeros, which is black, while the page raster starts as white
    // paper. Without this fill every undrawn pixel would differ.
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DrawSampleContent(memory);
    const vl::platform::Surface* expected = vl::platform::SurfaceOfDC(memory);
    ASSERT_NE(expected, nullptr);
    // Two blank surfaces would also be equal, so the bytes that are not white are counted as well.
    long differing = 0, inked = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width * 3; ++x) {
            differing += page.Row(y)[x] != expected->Row(y)[x];
            inked += page.Row(y)[x] != 0xFF;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 20000); // the drawing really landed
    // A bitmap still selected into a DC can't be deleted, so the old one goes back first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// Follows a two-page job from the calls to the finished file: the recorder's call order, the
// structure and page facts of the PDF, and its pixels when rendered again.
TEST_F(PrinterDcTest, JobToAFileIsAPdfOfTheRecordedPages)
{
    // 4 x 3 inches at 300 dpi: 288 x 216 points.
    HDC dc = DcFor(Printer("office", 300, 1016, 762));
    ASSERT_NE(dc, nullptr);
    Recording rec;
    std::string out = temp_.Path("job.pdf");
    DOCINFO info{sizeof(DOCINFO), "Two pages", out.c_str(), nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    for (int page = 0; page < 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        DrawSampleContent(dc);
        // Page one gets a red mark and page two a blue one, so pages that were swapped or written
        // twice would show up in the pixel comparison.
        HBRUSH brush = CreateSolidBrush(page == 0 ? RGB(255, 0, 0) : RGB(0, 0, 255));
        RECT mark{600, 400, 1100, 850};
        FillRect(dc, &mark, brush);
        DeleteObject(brush);
        ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    // The file is reported as written after the last page and before EndDoc is recorded, so the
    // output appears only once the job is complete.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"StartDoc Two pages", "StartPage", "EndPage", "StartPage", "EndPage",
                                                    "Written " + out, "EndDoc"}));
    ASSERT_EQ(rec.pages.size(), 2u);
    EXPECT_EQ(vl::test::RunTool({"qpdf", "--check", out}), 0);
    PdfFacts facts = PdfInfo(out);
    EXPECT_EQ(facts.pages, 2);
    EXPECT_EQ(facts.pageSize, "288 x 216 pts");
    for (int page = 1; page <= 2; ++page) {
        // Rendering at 300 dpi, the raster's own resolution, gives one rendered pixel for each
        // recorded one, so an exact match can be asked for. A failed rendering has no size and
        // makes DifferingBytes return -1, which fails here too.
        Rgb rendered = Render(out, page, 300, temp_.Folder());
        EXPECT_EQ(DifferingBytes(rendered, rec.pages[static_cast<size_t>(page - 1)]), 0) << "page " << page;
    }
    // No spool file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(vl::platform::CacheFolder()))
        EXPECT_EQ(entry.path().filename().string().rfind("vlprint-", 0), std::string::npos) << entry.path();
}

TEST_F(PrinterDcTest, AFilePrintedToHasThePermissionsOfTheFilesWeMake)
{
    // A new file: read and write for its owner, read for the others (the
    // umask 022 taken off 0666), as every saved picture; a file printed over
    // keeps its own permissions.
    struct Case {
        const char* name;
        int existing; // -1: no file there yet
        int expected;
    } cases[] = {{"new.pdf", -1, 0644}, {"kept.pdf", 0640, 0640}, {"shared.pdf", 0664, 0664}};
    // The umask belongs to the whole process, so it is fixed for the cases and put back after
    // them. With 022 a new file gets 0666 less 022, which is 0644. The 0664 case would also come
    // out as 0644 if the mask were wrongly applied to a file that is printed over.
    const mode_t mask = umask(022);
    for (const Case& c : cases) {
        const std::string out = temp_.Path(c.name);
        if (c.existing >= 0) {
            vl::test::WriteAll(out, "old");
            // The mode is set by chmod, which the umask does not affect, rather than left to the
            // creation of the file.
            ASSERT_EQ(chmod(out.c_str(), static_cast<mode_t>(c.existing)), 0);
        }
        HDC dc = DcFor(Printer("office", 100, 1016, 762));
        ASSERT_NE(dc, nullptr);
        ASSERT_NO_FATAL_FAILURE(PrintOneSamplePage(dc, "Permissions", out)) << c.name;
        struct stat written {};
        ASSERT_EQ(stat(out.c_str(), &written), 0) << c.name;
        // st_mode also holds the file type; the mask keeps just the permission bits.
        EXPECT_EQ(written.st_mode & 07777, static_cast<mode_t>(c.expected)) << c.name;
        EXPECT_EQ(PdfInfo(out).pages, 1) << c.name;
    }
    umask(mask);
}

// The names a folder holds, sorted.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no set order, so the names are sorted to compare them with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

// A job written to another file system than the spool's (a memory stick,
// a network folder) arrives whole with the permissions of the file it
// replaces; when the disk fills up on the way, the file printed over keeps
// its old contents and no part of the new one is left anywhere.
TEST_F(PrinterDcTest, AFileOnAnotherFileSystemIsReplacedWholeOrNotAtAll)
{
    struct stat here {}, there {};
    // A rename can't cross file systems, so this test needs a target whose device number differs
    // from that of the spool's cache folder. Where /dev/shm is absent or on the same device, the
    // copying path would not be reached and the test is skipped.
    if (stat("/dev/shm", &there) != 0 || stat(vl::platform::CacheFolder().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to print to";
    vl::test::TempFolder shm("vlprint.", "/dev/shm/");
    ASSERT_TRUE(shm.Made());

    // A whole job over a file of its own permissions.
    const std::string out = shm.Path("kept.pdf");
    vl::test::WriteAll(out, "old");
    ASSERT_EQ(chmod(out.c_str(), 0640), 0);
    HDC dc = DcFor(Printer("office", 100, 1016, 762));
    ASSERT_NE(dc, nullptr);
    ASSERT_NO_FATAL_FAILURE(PrintOneSamplePage(dc, "Elsewhere", out));
    EXPECT_EQ(PdfInfo(out).pages, 1);
    struct stat written {};
    ASSERT_EQ(stat(out.c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0640u);
    // The target must be the only name in the folder, so a helper file left beside it would fail
    // here.
    EXPECT_EQ(NamesIn(shm.Folder()), std::vector<std::string>{"kept.pdf"});
    for (const auto& entry : std::filesystem::directory_iterator(vl::platform::CacheFolder()))
        EXPECT_EQ(entry.path().filename().string().rfind("vlprint-", 0), std::string::npos) << entry.path();

    // The disk fills up after 16 KiB of a 96 KiB job: over an old file, and
    // where there was none.
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an old file" : "a new file");
        const std::string spool = temp_.Write("spool.pdf", std::string(96 * 1024, 'x'));
        const std::string target = shm.Path(existing ? "old.pdf" : "new.pdf");
        if (existing)
            vl::test::WriteAll(target, "old contents");
        bool moved = true;
        {
            // The limit stands only for this block, so the 96 KiB spool file and the old target
            // are written before it applies. MoveJobFile is called directly, so the failure falls
            // in the move and not in making the PDF.
            vl::test::FileSizeLimit full(16 * 1024);
            ASSERT_TRUE(full.Active());
            moved = vl::platform::print::MoveJobFile(spool, target);
        }
        EXPECT_FALSE(moved);
        if (existing) {
            const std::string kept = vl::test::ReadAll(target);
            // Compared inside EXPECT_TRUE so that a failure prints a length and not up to 96 KiB
            // of file contents.
            EXPECT_TRUE(kept == "old contents") << kept.size() << " bytes of the new file";
        }
        else
            EXPECT_FALSE(std::filesystem::exists(target));
        // Nothing but the files that were there before.
        EXPECT_EQ(NamesIn(shm.Folder()), (std::vector<std::string>{"kept.pdf", "old.pdf"}));
    }
}

// An abort procedure gets no pointer to data of the caller's, so the count of its calls has to be
// a global. Each case sets it back to 0.
int g_abortAsked = 0;
BOOL KeepPrinting(HDC, int)
{
    ++g_abortAsked;
    return TRUE;
}
// Answering FALSE cancels the job the first time it is asked.
BOOL StopPrinting(HDC, int)
{
    ++g_abortAsked;
    return FALSE;
}

// Ends a job in four ways and checks the return values, the recorded calls and whether a file
// appears. Only the job finished by EndDoc leaves a file; deleting the DC with a job open counts
// as AbortDoc.
TEST_F(PrinterDcTest, CancelledAndAbortedJobsWriteNothing)
{
    enum class End { EndDoc, AbortDoc, DeleteDC };
    struct Case {
        const char* what;
        ABORTPROC abort;
        End end;
        // Expected results, where 1 stands for any success and an error code is compared as it is.
        // endDoc is 0 for the cases that never call EndDoc.
        int startPage, endDoc;
        std::vector<std::string> calls;
    } cases[] = {
        {"finished", KeepPrinting, End::EndDoc, 1, 1, {"StartDoc job", "StartPage", "EndPage", "Written", "EndDoc"}},
        {"AbortDoc after a page", KeepPrinting, End::AbortDoc, 1, 0, {"StartDoc job", "StartPage", "EndPage", "AbortDoc"}},
        {"DeleteDC before EndDoc", KeepPrinting, End::DeleteDC, 1, 0, {"StartDoc job", "StartPage", "EndPage", "AbortDoc"}},
        {"abort procedure answers 0", StopPrinting, End::EndDoc, SP_APPABORT, SP_APPABORT,
         {"StartDoc job", "Cancelled", "AbortDoc"}},
    };
    for (const Case& c : cases) {
        HDC dc = DcFor(Printer("office", 300, 508, 508));
        ASSERT_NE(dc, nullptr);
        Recording rec;
        g_abortAsked = 0;
        std::string out = temp_.Path(std::string(c.what) + ".pdf");
        // Set before StartDoc, so that the procedure is already there when StartPage asks it. For
        // StopPrinting, StartPage then returns SP_APPABORT and no page begins.
        ASSERT_GT(SetAbortProc(dc, c.abort), 0);
        DOCINFO info{sizeof(DOCINFO), "job", out.c_str(), nullptr, 0};
        ASSERT_GT(StartDoc(dc, &info), 0) << c.what;
        int started = StartPage(dc);
        EXPECT_EQ(started > 0 ? 1 : started, c.startPage) << c.what;
        if (started > 0) {
            // Drawing calls ask the abort procedure between them.
            int asked = g_abortAsked;
            DrawSampleContent(dc);
            EXPECT_GT(g_abortAsked, asked) << c.what;
            EXPECT_GT(EndPage(dc), 0) << c.what;
        }
        int ended = 0;
        if (c.end == End::EndDoc) {
            ended = EndDoc(dc);
        } else if (c.end == End::AbortDoc) {
            EXPECT_GT(AbortDoc(dc), 0) << c.what;
        }
        EXPECT_EQ(ended > 0 ? 1 : ended, c.endDoc) << c.what;
        EXPECT_GT(g_abortAsked, 0) << c.what;
        // In the DeleteDC case this call is what ends the job, so the recorded calls and the file
        // can be checked only after it.
        DeleteDC(dc);
        // The recorded call ends in the output path, which differs for each case; it is cut off to
        // match the table.
        for (std::string& call : rec.calls)
            if (call.rfind("Written ", 0) == 0)
                call = "Written";
        EXPECT_EQ(rec.calls, c.calls) << c.what;
        // SP_APPABORT is negative, so the cancelled job expects no file, just like the cases with
        // 0.
        EXPECT_EQ(std::filesystem::exists(out), c.endDoc > 0) << c.what;
    }
}

// Sends a PostScript program through the escapes in place of drawing calls, and expects the output
// file to hold exactly those bytes instead of a PDF.
TEST_F(PrinterDcTest, PassthroughEscapesMakeAPostScriptJob)
{
    HDC dc = DcFor(Printer("office", 300, 1016, 762));
    ASSERT_NE(dc, nullptr);
    int asked = STARTDOC;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), nullptr), 1);
    asked = PASSTHROUGH;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), nullptr), 1);
    asked = 4242;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), nullptr), 0);

    Recording rec;
    std::string out = temp_.Path("job.ps");
    // The escape path takes its output name from DOCINFO only; the queue
    // printer asks nothing, so the test sends it to a file by StartDoc.
    DOCINFO info{sizeof(DOCINFO), "PostScript", out.c_str(), nullptr, 0};
    ASSERT_GT(StartDoc(dc, &info), 0);
    // Starts with values that NEXTBAND must overwrite. The first call answers the whole page, 4 x
    // 3 inches at 300 dpi or 1200 x 900, as a single band; the next one answers an empty
    // rectangle, which says that no bands remain.
    RECT band{-1, -1, -1, -1};
    ASSERT_GT(Escape(dc, NEXTBAND, 0, nullptr, &band), 0);
    EXPECT_EQ(band.right, 1200);
    EXPECT_EQ(band.bottom, 900);
    const std::string program =
        "%!PS-Adobe-3.0\n<< /PageSize [288 216] >> setpagedevice\n0 0 1 setrgbcolor\n72 72 144 72 rectfill\nshowpage\n";
    // Sent as the escape wants it: at most 128 bytes, a 16-bit count first.
    for (size_t at = 0; at < program.size(); at += 128) {
        std::string piece = program.substr(at, 128);
        std::string packet(2, '\0');
        // The count goes low byte first and leaves out its own two bytes. This program is 104
        // bytes long, so it goes as one packet of 106 bytes starting with 104 and 0, and Escape
        // answers 104.
        packet[0] = static_cast<char>(piece.size() & 0xFF);
        packet[1] = static_cast<char>(piece.size() >> 8);
        packet += piece;
        EXPECT_EQ(Escape(dc, PASSTHROUGH, static_cast<int>(packet.size()), packet.data(), nullptr),
                  static_cast<int>(piece.size()));
    }
    // A count past the bytes given is refused.
    const char lying[4] = {static_cast<char>(200), 0, '%', '!'};
    EXPECT_LT(Escape(dc, PASSTHROUGH, 4, lying, nullptr), 0);
    ASSERT_GT(Escape(dc, NEXTBAND, 0, nullptr, &band), 0);
    EXPECT_TRUE(IsRectEmpty(&band));
    ASSERT_GT(Escape(dc, ENDDOC, 0, nullptr, nullptr), 0);
    DeleteDC(dc);
    EXPECT_EQ(vl::test::ReadAll(out), program);
    // 288 x 216 points at 100 dpi come to 400 x 300 pixels. The lambda below counts on that width,
    // so the size is asserted first.
    Rgb rendered = Render(out, 1, 100, temp_.Folder());
    ASSERT_EQ(rendered.width, 400);
    ASSERT_EQ(rendered.height, 300);
    auto at = [&rendered](int x, int y) {
        const unsigned char* p = rendered.bytes.data() + (static_cast<size_t>(y) * 400 + static_cast<size_t>(x)) * 3;
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    // The rectangle covers 72 to 216 points across and 72 to 144 points up from the bottom, which
    // is x 100 to 300 and y 100 to 200 in the top-down rendering. This pixel is its middle, and
    // the next one lies on bare paper.
    EXPECT_EQ(at(200, 150), 0x0000FF); // inside the rectangle (PostScript's y runs up)
    EXPECT_EQ(at(20, 20), 0xFFFFFF);
}

TEST_F(PrinterDcTest, WithoutAServerTheFilePrinterIsAloneAndTheDefault)
{
    // Names a socket that does not exist. It has to be set before the reload, which is when the
    // printers are looked up again.
    vl::test::ScopedEnv env("CUPS_SERVER", temp_.Path("no-such-server.sock").c_str());
    vl::platform::ReloadPrinterDevices();
    std::vector<PrinterDevice> printers = vl::platform::PrinterDevices();
    ASSERT_EQ(printers.size(), 1u);
    EXPECT_EQ(printers[0].device, vl::platform::kFilePrinterName);
    EXPECT_EQ(vl::platform::DefaultPrinterDevice().device, vl::platform::kFilePrinterName);
    EXPECT_TRUE(vl::platform::HasDefaultPrinterDevice());
}

// A printer can be named by its list entry, in any letter case, or by an entry in the "devices"
// section of win.ini. Each known name must lead to the same printer in all the calls, and an
// unknown one must fail in each.
TEST_F(PrinterDcTest, PrinterCallsWorkOverTheListAndWinIniDestinations)
{
    vl::test::SettingsHome home;
    PrinterDevice office = Printer("office", 600, 2100, 2970);
    office.maxCopies = 50;
    vl::platform::SetPrinterDevices({office}, "office");
    // Makes WinFax another name for the office queue, which is why it answers with that printer's
    // 50 copies and A4 page.
    WriteProfileString("devices", "WinFax", "CUPS,office");

    struct Case {
        const char* name;
        bool known;
    } names[] = {{"office", true}, {"OFFICE", true}, {"WinFax", true}, {"PaperMaster File Cabinet", false}, {"nobody", false}};
    for (const Case& c : names) {
        HANDLE printer = nullptr;
        EXPECT_EQ(OpenPrinter(c.name, &printer, nullptr) != 0, c.known) << c.name;
        EXPECT_EQ(DeviceCapabilities(c.name, "", DC_COPIES, nullptr, nullptr), c.known ? 50 : -1) << c.name;
        HDC dc = CreateDC("CUPS", c.name, "", nullptr);
        EXPECT_EQ(dc != nullptr, c.known) << c.name;
        if (dc != nullptr) {
            // With no DEVMODE the printer's defaults apply: upright A4, whose 600 dpi is rastered
            // at 300, so 210 mm gives 2480 pixels.
            EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2480) << c.name;
            DeleteDC(dc);
        }
        if (printer != nullptr) {
            // With no mode flags the call only answers how large a DEVMODE buffer the caller must
            // provide.
            EXPECT_EQ(DocumentProperties(nullptr, printer, c.name, nullptr, nullptr, 0), static_cast<LONG>(sizeof(DEVMODE)));
            DEVMODE in{};
            in.dmSize = sizeof in;
            // dmFields says which members of the input count. The paper width is not among them,
            // so the output keeps the printer's own 2100.
            in.dmFields = DM_ORIENTATION | DM_COPIES | DM_PRINTQUALITY;
            in.dmOrientation = DMORIENT_LANDSCAPE;
            in.dmCopies = 400;       // more than the printer makes
            in.dmPrintQuality = -3;  // a draft-quality code, not dots per inch
            DEVMODE out{};
            EXPECT_EQ(DocumentProperties(nullptr, printer, c.name, &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
            EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE) << c.name;
            EXPECT_EQ(out.dmCopies, 50) << c.name;
            // A negative quality is a code and not a resolution, so the printer's own 600 dpi is
            // filled in.
            EXPECT_EQ(out.dmPrintQuality, 600) << c.name;
            EXPECT_EQ(out.dmPaperWidth, 2100) << c.name;
            HDC landscape = CreateDC("CUPS", c.name, "", &out);
            ASSERT_NE(landscape, nullptr);
            // The merged DEVMODE turns the page, so the long side of A4 is now the width. The DC
            // still works at 300 dpi although the DEVMODE says 600.
            EXPECT_EQ(GetDeviceCaps(landscape, HORZRES), 3508) << c.name;
            EXPECT_EQ(GetDeviceCaps(landscape, LOGPIXELSX), 300) << c.name;
            DeleteDC(landscape);
            EXPECT_TRUE(ClosePrinter(printer));
            // The first close ends the handle, so closing it again must report failure.
            EXPECT_FALSE(ClosePrinter(printer));
        }
    }
    // Display DCs are unchanged.
    HDC screen = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 1024);
    DeleteDC(screen);
}

} // namespace
