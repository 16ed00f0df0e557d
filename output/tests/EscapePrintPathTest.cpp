// The older escape print path: the output kind chosen for a printer, the
// send resolution, the PostScript choices, and whole jobs on the file
// printer rendered back by Ghostscript.
#include "output/EscapePrintPath.h"

#include "PrintTestFixture.h"

#include "formats/codec/CodecFrame.h"
#include "output/DeviceOutput.h"
#include "platform/win/gdi/GdiDc.h"

#include <cstdlib>

namespace printjob_test {
namespace {

TEST(EscapePrintPath, SendResolutionDividesWhileTheImageIsReached)
{
    // The printer's resolution is divided by the largest whole number that keeps it at or above
    // the image's: for 300 and 72, 300 / 4 is 75 while 300 / 5 is 60, too low. 600 and 160 give
    // 600 / 3, or 200. An image finer than the printer gets the printer's own 300.
    const struct {
        int printer, image, sent;
    } cases[] = {{300, 72, 75}, {300, 100, 100}, {300, 150, 150}, {300, 200, 300}, {600, 150, 150},
                 {600, 160, 200}, {300, 300, 300}, {300, 600, 300}};
    for (const auto& c : cases)
        EXPECT_EQ(SendResolution(c.printer, c.image), c.sent) << c.printer << " " << c.image;
}

TEST(EscapePrintPath, PostScriptChoicesFollowTheImage)
{
    // In these cases the buttons need both a PostScript printer and an image of type 2, 3 or 4.
    // The preselection does not depend on the printer: 24 bits give 1302, 32 bits 1303, and the
    // rest 1301.
    const struct {
        bool postScript;
        int depth, type;
        bool enabled;
        int preselected;
    } cases[] = {{true, 24, 3, true, 1302}, {true, 32, 4, true, 1303}, {true, 8, 2, true, 1301},
                 {true, 8, 1, false, 1301}, {true, 1, 0, false, 1301}, {false, 24, 3, false, 1302}};
    for (const auto& c : cases) {
        const PostScriptChoices choices = PostScriptKindChoices(c.postScript, c.depth, c.type);
        EXPECT_EQ(choices.enabled, c.enabled) << c.depth << "/" << c.type;
        EXPECT_EQ(choices.preselected, c.preselected) << c.depth << "/" << c.type;
    }
    for (int id = 1300; id <= 1304; ++id)
        EXPECT_EQ(PostScriptKindOfChoice(id), 129 + (id - 1300));
    // Ids just outside 1300 to 1304 give 0, which stands for no kind.
    EXPECT_EQ(PostScriptKindOfChoice(1299), 0);
    EXPECT_EQ(PostScriptKindOfChoice(1305), 0);
}

class EscapePrintTest : public PrintFixture {
protected:
    void SetUp() override
    {
        PrintFixture::SetUp();
        InstallCodecFrame();
        InstallDeviceOutputWriters();
    }
    void TearDown() override
    {
        for (int16_t kind : {2, 7, 8})
            SetDeviceOutputWriters(kind, nullptr);
        PrintFixture::TearDown();
    }
    // The caller owns the context and has to call DeleteDC.
    HDC FilePrinterDc() { return CreateDC(nullptr, vl::platform::kFilePrinterName, nullptr, nullptr); }
};

TEST_F(EscapePrintTest, OutputKindsByDriverAndDepth)
{
    HDC dc = FilePrinterDc();
    ASSERT_NE(dc, nullptr);
    // Kinds 7 and 8 are expected here from a context that takes device-independent bitmaps; with a
    // null context the 24-bit image falls back to 2. PSCRIPT gives 128 in upper or lower case, and
    // even without a context.
    ASSERT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_DIBTODEV, 0);
    const struct {
        const char* driver;
        HDC dc;
        int depth;
        int16_t kind;
    } cases[] = {{"PSCRIPT", dc, 24, 128}, {"pscript", nullptr, 1, 128}, {"CUPS", dc, 24, 7}, {"CUPS", dc, 32, 7},
                 {"CUPS", dc, 8, 8},         {"CUPS", dc, 1, 2},         {"CUPS", dc, 4, 2},   {"CUPS", nullptr, 24, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(SelectOutputKindForPrinter(c.driver, c.dc, c.depth), c.kind) << c.driver << " " << c.depth;
    DeleteDC(dc);
}

TEST_F(EscapePrintTest, JobsOnTheFilePrinterRenderAsTheImage)
{
    if (std::system("gs --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Ghostscript is not installed";
    const COLORREF colour = RGB(200, 120, 40);
    ImageDescriptorRecord* image = FlatImage(150, 100, 75, colour);
    ASSERT_NE(image, nullptr);
    image->planes[0].xResolution = image->planes[0].yResolution = 75;
    const struct {
        const char* file;
        int16_t kind;
    } cases[] = {{"job.ps", 131}, {"job.pdf", 7}};
    for (const auto& c : cases) {
        HDC dc = FilePrinterDc();
        ASSERT_NE(dc, nullptr);
        recording_.calls.clear();
        const std::string out = temp_.Path(c.file);
        ASSERT_EQ(PrintImageThroughEscapes(dc, image, c.kind, "Velluna", out.c_str()), 0) << c.file;
        DeleteDC(dc);
        int passthrough = 0;
        for (const std::string& call : recording_.calls)
            if (call.rfind("Passthrough ", 0) == 0) {
                ++passthrough;
                // The word Passthrough and its space are 12 characters, so the packet's byte count
                // starts there.
                EXPECT_LE(std::atoi(call.c_str() + 12), kPassthroughBytes);
            }
        // 131 has the bit 0x80 and goes out as passthrough data; 7 lacks it and must send none.
        EXPECT_EQ(passthrough > 0, (c.kind & 0x80) != 0) << c.file;
        // 150 x 100 pixels at 75 dpi: 2 x 1.33 inches in the middle of a
        // letter page. Rendered at 50 dpi, the page's centre is in the image.
        printtest::Rgb page = printtest::Render(out, 1, 50, temp_.Folder());
        ASSERT_GT(page.width, 0) << c.file;
        // A letter page at 50 dpi is 425 by 550, so this is pixel 212, 275 at three bytes a pixel.
        // The tolerance of 2 leaves room for rounding on the way.
        const unsigned char* p = page.bytes.data() + (static_cast<size_t>(page.height / 2) * page.width + page.width / 2) * 3;
        EXPECT_NEAR(p[0], GetRValue(colour), 2) << c.file;
        EXPECT_NEAR(p[1], GetGValue(colour), 2) << c.file;
        EXPECT_NEAR(p[2], GetBValue(colour), 2) << c.file;
        // Outside the image the page stays white.
        EXPECT_EQ(page.bytes[(static_cast<size_t>(5) * page.width + 5) * 3], 255) << c.file;
    }
}

} // namespace
} // namespace printjob_test
