// Images and page primitives on the recording printer's page raster: strips,
// layout cells with mirror and flip, grey for a 1-bit printer, unchanged
// pixels, captions, thumbnails and bitmap frames.
#include "PrintTestFixture.h"

#include <cstring>

#include "imaging/convert/PixelTransfer.h"
#include "model/MediaFile.h"
#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageToolCalls.h"
#include "tools/FloatingLayer.h"
#include "tools/TextLayer.h"
#include "tools/TextLayerRender.h"
#include "tools/TextMask.h"
#include "tools/TextStyle.h"

namespace printjob_test {
namespace {

// Prints small images, captions and thumbnails through the print job calls, then reads device
// pixels of the recorded page to see where things landed and in what colour. The usual path is to
// open a job with Start or PrepareJobLayout, print, end the job and look at recording_.pages.
// Expected places are worked out for a letter page of 2550 x 3300 device pixels, with pictures
// centred by integer halves. Pages pile up from job to job, so a loop either empties the list
// first or picks a page by its position. Tests that draw single items on a contact sheet end the
// page themselves before the job.
class PrintPageTest : public PrintFixture {
protected:
    // A job for the image on the current printer, its first page started.
    bool Start(ImageDescriptorRecord* image, int kind = kPrintKindImage)
    {
        // This request is gone when the function returns, while the caller goes on printing. A
        // test that has to change a request field after the layout does so through
        // GetPrintJob().request.
        PrintRequest request;
        return PrepareJobLayout(&request, kind, nullptr, image, kPrintToCurrentPrinter) == 1;
    }
};

// The strip hook receives the rectangle and no context pointer, so the record has to live outside
// the test. It is emptied before each job, or strips of the previous size would be counted too.
std::vector<RECT> g_strips;
// Returning 0 lets the job go on; a hook that returns 1 cancels it, as the last strip test shows.
int RecordStrip(const RECT* strip)
{
    g_strips.push_back(*strip);
    return 0;
}

// Rows per strip are 64468 divided by the row bytes, rounded down, but not less than 1. A width of
// 100 gives 300-byte rows and 214 of them a strip, so 300 rows need a second strip for the
// remaining 86.
TEST_F(PrintPageTest, StripsHoldAtMost64468PixelBytesAndAtLeastOneRow)
{
    struct Case {
        int width, height, dpi;
        size_t strips;
        // Zero leaves the check out. Other values are scaled by perRow, which is 1 in the two
        // cases that use them, as both are at 300 dpi.
        int firstStripRows; // device rows of the first strip
    } cases[] = {
        {12288, 20, 1500, 20, 0}, // 36,864-byte rows: one a strip
        {100, 300, 300, 2, 214},  // 300-byte rows: 214 a strip
        {10, 10, 300, 1, 10},
    };
    const PrintStripHooks hooks{RecordStrip, nullptr};
    SetPrintStripHooks(&hooks);
    for (const Case& c : cases) {
        g_strips.clear();
        // Two flat halves of different red let the checks below tell the start of a row from its
        // end, so a row cut short would show.
        const int half = c.width / 2;
        ImageDescriptorRecord* image = RgbImage(c.width, c.height, c.dpi, [half](int x, int) {
            return x < half ? RGB(10, 0, 90) : RGB(250, 0, 90);
        });
        ASSERT_TRUE(Start(image));
        EXPECT_EQ(PrintImageOnPage(image, 1), 1);
        EndJob(0);
        ASSERT_EQ(g_strips.size(), c.strips) << c.width;
        // Device pixels to one image pixel. At 1500 dpi this is 0.2, so the 20 one-row strips
        // together cover 4 device rows.
        const double perRow = 300.0 / c.dpi;
        if (c.firstStripRows > 0) {
            // A strip edge is rounded to whole device pixels, hence the tolerance of one.
            EXPECT_NEAR(g_strips[0].bottom - g_strips[0].top, c.firstStripRows * perRow, 1.0) << c.width;
        }
        // Measured from the top of the first strip to the bottom of the last, the heights are 4,
        // 300 and 10 device rows.
        EXPECT_EQ(g_strips.back().bottom - g_strips.front().top, static_cast<int>(c.height * perRow + 0.5));
    }
    // The widest rows come through whole: the last pixel of the row too.
    const vl::platform::Surface& page = recording_.pages[0];
    // The width 2457.6 rounds to 2458, which puts the left edge at 46. The picture is 4 rows high,
    // so row 1648 is its top row. The page list was not emptied between cases, so page 0 belongs
    // to the widest image.
    const int left = (2550 - static_cast<int>(12288 * 0.2 + 0.5)) / 2;
    EXPECT_EQ(PagePixel(page, left, 1648), RGB(10, 0, 90));
    // This is 46 + 2457 = 2503, the last column covered; two columns further on there must be bare
    // paper.
    const int lastX = left + static_cast<int>(12287 * 0.2);
    EXPECT_EQ(PagePixel(page, lastX, 1648), RGB(250, 0, 90));
    EXPECT_EQ(PagePixel(page, lastX + 2, 1648), RGB(255, 255, 255));
}

// The grid is centred as a whole, even when one cell of it is printed. Three columns of 600 start
// at (2550 - 1800) / 2 = 375, so the middle one lies at 975; two columns start at 675 and 1275.
TEST_F(PrintPageTest, LayoutCellsCentreTheGridAndMirrorOrFlip)
{
    // A 2 x 2 picture at 1 dpi: 600 x 600 device pixels, centred at
    // (975, 1350) on letter at 300 dpi.
    const COLORREF kTopLeft = RGB(200, 0, 0), kTopRight = RGB(0, 0, 200), kBottomLeft = RGB(0, 160, 0),
                   kBottomRight = RGB(90, 90, 0);
    struct Case {
        const char* what;
        // The first number is the columns of the grid, the third the column printed, and the last
        // two are mirror and flip.
        LayoutCell cell;
        int left; // where the cell lands
        // Three corners are enough to tell the cases apart: mirroring swaps left and right,
        // flipping swaps top and bottom.
        COLORREF topLeft, topRight, bottomLeft;
    } cases[] = {
        {"middle of 3", {3, 1, 1, 0, 0, 0}, 975, kTopLeft, kTopRight, kBottomLeft},
        {"left of 3", {3, 1, 0, 0, 0, 0}, 375, kTopLeft, kTopRight, kBottomLeft},
        {"left of 2", {2, 1, 0, 0, 0, 0}, 675, kTopLeft, kTopRight, kBottomLeft},
        {"right of 2", {2, 1, 1, 0, 0, 0}, 1275, kTopLeft, kTopRight, kBottomLeft},
        {"mirrored", {3, 1, 1, 0, 1, 0}, 975, kTopRight, kTopLeft, kBottomRight},
        {"flipped", {3, 1, 1, 0, 0, 1}, 975, kBottomLeft, kBottomRight, kTopLeft},
    };
    for (const Case& c : cases) {
        // Without this the size check below would count earlier rounds, and page 0 would be the
        // first round's.
        recording_.pages.clear();
        ImageDescriptorRecord* image = RgbImage(2, 2, 1, [&](int x, int y) {
            return y == 0 ? (x == 0 ? kTopLeft : kTopRight) : (x == 0 ? kBottomLeft : kBottomRight);
        });
        ASSERT_TRUE(Start(image));
        EXPECT_EQ(PrintImageInLayoutCell(image, &c.cell, 1, 1), 1) << c.what;
        EndJob(0);
        ASSERT_EQ(recording_.pages.size(), 1u) << c.what;
        const vl::platform::Surface& page = recording_.pages[0];
        // An image pixel is 300 device pixels wide and high here, so offsets of 150 and 450 hit
        // the pixel centres, away from any rounding at the edges.
        EXPECT_EQ(PagePixel(page, c.left + 150, 1500), c.topLeft) << c.what;
        EXPECT_EQ(PagePixel(page, c.left + 450, 1500), c.topRight) << c.what;
        EXPECT_EQ(PagePixel(page, c.left + 150, 1800), c.bottomLeft) << c.what;
        // Three pixels beyond either side must be paper: the picture does not spill over and the
        // neighbouring cells stay empty.
        EXPECT_EQ(PagePixel(page, c.left - 3, 1500), RGB(255, 255, 255)) << c.what;
        EXPECT_EQ(PagePixel(page, c.left + 603, 1500), RGB(255, 255, 255)) << c.what;
    }
}

// The last two greys, 128 and 127, pin the cut between white and black. Pure green weighs 150 *
// 255 >> 8 = 149 and turns white, while pure red falls below the cut and turns black.
TEST_F(PrintPageTest, AOneBitPrinterGetsGreyThroughABlackAndWhiteTable)
{
    vl::platform::PrinterDevice mono = RecordingPrinter();
    mono.bitsPerPixel = 1;
    mono.color = false;
    // The job is prepared for the current printer, so the 1-bit one has to be in place before
    // Start. The bitsPerPixel check further down confirms that the job took it.
    UsePrinter(mono);
    // Grey (77 R + 150 G + 29 B) >> 8: 200, 100, 77, 149, 128, 127.
    const COLORREF colours[] = {RGB(200, 200, 200), RGB(100, 100, 100), RGB(255, 0, 0),
                                RGB(0, 255, 0),     RGB(128, 128, 128), RGB(127, 127, 127)};
    const bool white[] = {true, false, false, true, true, false};
    ImageDescriptorRecord* image = RgbImage(6, 1, 100, [&](int x, int) { return colours[x]; });
    ASSERT_TRUE(Start(image));
    EXPECT_EQ(GetPrinterInformation().bitsPerPixel, 1);
    EXPECT_EQ(PrintImageOnPage(image, 1), 1);
    EndJob(0);
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    // At 100 dpi an image pixel covers 3 x 3 device pixels, so the strip of six is 18 wide and
    // starts at (1266, 1648). The + 1 in the loop reads the middle of each block.
    const int left = (2550 - 18) / 2, top = (3300 - 3) / 2;
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(PagePixel(page, left + x * 3 + 1, top + 1), white[x] ? RGB(255, 255, 255) : RGB(0, 0, 0))
            << "pixel " << x;
}

// At 300 dpi one image pixel is one device pixel, so no scaling blurs the comparison and a changed
// pixel can come from tone or sharpening.
TEST_F(PrintPageTest, WithoutSharpeningOrToneThePrintedPixelsAreTheImages)
{
    struct Case {
        int16_t tone, sharpen;
        bool equal;
    } cases[] = {{0, 0, true}, {2, 0, false}, {0, 1, false}, {0, 2, false}};
    for (const Case& c : cases) {
        recording_.pages.clear();
        GetOutputSettings()->printToneLevel = c.tone;
        GetOutputSettings()->printSharpenLevel = c.sharpen;
        // Neighbouring pixels differ strongly, which gives sharpening edges to work on; a flat
        // image could come out equal with sharpening on. The mask wraps sums above 255.
        auto colour = [](int x, int y) { return RGB((x * 53 + y * 11) & 255, (x * 17 + 200) & 255, (y * 71) & 255); };
        ImageDescriptorRecord* image = RgbImage(7, 5, 300, colour);
        ASSERT_TRUE(Start(image));
        EXPECT_EQ(PrintImageOnPage(image, 1), 1);
        EndJob(0);
        ASSERT_EQ(recording_.pages.size(), 1u);
        const vl::platform::Surface& page = recording_.pages[0];
        const int left = (2550 - 7) / 2, top = (3300 - 5) / 2;
        // Counts matches over the 7 x 5 image. Plain printing must reach all 35; with tone or
        // sharpening a single changed pixel is enough.
        int same = 0;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                same += PagePixel(page, left + x, top + y) == colour(x, y);
        if (c.equal)
            EXPECT_EQ(same, 35) << "tone " << c.tone << ", sharpen " << c.sharpen;
        else
            EXPECT_LT(same, 35) << "tone " << c.tone << ", sharpen " << c.sharpen;
        // The document's own pixels stay as they were.
        std::vector<uint8_t> pixels = ReadPlanePixels(image->planes[0]);
        // Byte 24 is the red of pixel (1, 1): one row of 7 pixels plus one, times 3 bytes. Its
        // value is 53 + 11 = 64, and it would differ if the processing for print had been written
        // back to the image.
        EXPECT_EQ(pixels[3 * 8], GetRValue(colour(1, 1))) << "sharpen " << c.sharpen;
    }
}

TEST_F(PrintPageTest, ACmykImagePrintsInTheColoursItShows)
{
    // Cyan, magenta, yellow and black bytes of four pixels: the colours the
    // window shows them in go on paper, not the inks read as red, green, blue.
    const std::vector<uint8_t> inks = {0, 255, 244, 0, 255, 0, 255, 0, 254, 251, 0, 0, 40, 30, 20, 200};
    // Four pixels of four bytes, which is why inks holds 16 values and the converted row 12.
    ImageDescriptorRecord* image = MakeFilledImage(32, kImageTypeFourChannel, 4, 1, 0);
    ASSERT_NE(image, nullptr);
    images_.push_back(image);
    WritePlanePixels(image->planes[0], inks);
    image->xResolution = image->yResolution = 300;
    uint8_t shown[12];
    // The expected colours come from the converter itself, not from constants. The test therefore
    // ties printing to that conversion and follows it if its formula changes.
    ConvertCmykRowToRgb(shown, inks.data(), 4);
    ASSERT_TRUE(Start(image));
    EXPECT_EQ(PrintImageOnPage(image, 1), 1);
    EndJob(0);
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    const int left = (2550 - 4) / 2, top = (3300 - 1) / 2;
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(PagePixel(page, left + x, top), RGB(shown[x * 3], shown[x * 3 + 1], shown[x * 3 + 2]))
            << "pixel " << x;
}

int TenPerCharacter(const std::string& text, void*)
{
    int characters = 0;
    for (unsigned char ch : text)
        characters += (ch & 0xC0) != 0x80;
    return characters * 10;
}

// The ellipsis counts towards the width. Eleven characters measure 110 against 100, so nine stay
// and the ellipsis brings the result back to 100. A text exactly as wide as the box is left whole,
// a cut falls between UTF-8 characters, and a width of 0 gives an empty string because not even
// the ellipsis fits.
TEST_F(PrintPageTest, CaptionsWiderThanTheirBoxEndInAnEllipsis)
{
    struct Case {
        const char* text;
        int width;
        const char* shown;
    } cases[] = {
        {"short", 100, "short"},
        {"exactly10c", 100, "exactly10c"},
        {"eleven char", 100, "eleven ch\xE2\x80\xA6"}, // one character less each round
        {"much longer caption", 60, "much \xE2\x80\xA6"},
        {"\xC3\xA9t\xC3\xA9 \xC3\xA0 Paris", 50, "\xC3\xA9t\xC3\xA9 \xE2\x80\xA6"},
        {"abc", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitCaption(c.text, c.width, TenPerCharacter, nullptr), c.shown) << c.text;

    // On paper the caption stays inside its box.
    ASSERT_TRUE(Start(nullptr, kPrintKindContactSheet));
    // The box is in points, 72 to the inch, so a value times 300 / 72 gives device pixels.
    const RECT box{72, 72, 144, 84}; // 300..600 x 300..350 device pixels
    PrintTextInBox("A caption much too long for its little box", &box, 0, 10);
    EndPrintPage();
    EndJob(0);
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    int inside = 0, outside = 0;
    // The scan goes beyond the box to catch overflow. Pixels are sorted by column alone, so ink in
    // the right columns but just above or below the box counts as inside.
    for (int y = 280; y < 380; ++y)
        for (int x = 250; x < 800; ++x) {
            const bool dark = PagePixel(page, x, y) != RGB(255, 255, 255);
            if (x >= 300 && x < 600)
                inside += dark;
            else
                outside += dark;
        }
    // A lower bound proves that something was drawn; without it a blank page would pass the check
    // for overflow.
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

// Four depths of the same 2 x 2 layout go on one page side by side, followed by a bitmap below
// them, so all are checked from a single job.
TEST_F(PrintPageTest, ThumbnailsOfEveryDepthAndBitmapFrames)
{
    // 2 x 2 thumbnails: top-left, top-right, bottom-left, bottom-right.
    const uint8_t bits1[] = {0x80, 0x40};                       // white black / black white
    const uint8_t grey8[] = {0, 127, 50, 100};                  // stored 0..127, printed doubled
    const uint8_t rgb24[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    // The first byte of each pixel is padding. It is set to 7 so that reading it as a colour would
    // spoil the result.
    const uint8_t xrgb32[] = {7, 255, 0, 0, 7, 0, 255, 0, 7, 0, 0, 255, 7, 9, 9, 9};
    struct Case {
        int16_t depth;
        const uint8_t* pixels;
        int rowBytes;
        COLORREF expected[4];
    } cases[] = {
        {1, bits1, 1, {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255)}},
        {8, grey8, 2, {RGB(0, 0, 0), RGB(254, 254, 254), RGB(100, 100, 100), RGB(200, 200, 200)}},
        {24, rgb24, 6, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(9, 9, 9)}},
        {32, xrgb32, 8, {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(9, 9, 9)}},
    };
    ASSERT_TRUE(Start(nullptr, kPrintKindContactSheet));
    for (size_t i = 0; i < std::size(cases); ++i) {
        PrintThumbnailRecord thumbnail;
        thumbnail.width = thumbnail.height = 2;
        thumbnail.depth = cases[i].depth;
        thumbnail.rowBytes = cases[i].rowBytes;
        thumbnail.pixels = cases[i].pixels;
        const int left = 72 + static_cast<int>(i) * 108; // 300 + 450 i device pixels
        // A box of 72 points is 300 device pixels, and a step of 108 points is 450, which leaves
        // 150 pixels of paper between thumbnails.
        const RECT points{left, 72, left + 72, 144};
        EXPECT_EQ(PrintThumbnail(&thumbnail, &points), 0) << "depth " << cases[i].depth;
    }
    // A 64 x 64 bitmap at a divisor of 2 takes 32 points, framed.
    PrintBitmapResource(999, 72, 216, 2);
    EndPrintPage();
    EndJob(0);
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int x = 300 + static_cast<int>(i) * 450;
        // A thumbnail pixel fills 150 x 150 device pixels, so 75 and 225 from the box corner are
        // the centres of the four.
        EXPECT_EQ(PagePixel(page, x + 75, 375), cases[i].expected[0]) << "depth " << cases[i].depth;
        EXPECT_EQ(PagePixel(page, x + 225, 375), cases[i].expected[1]) << "depth " << cases[i].depth;
        EXPECT_EQ(PagePixel(page, x + 75, 525), cases[i].expected[2]) << "depth " << cases[i].depth;
        EXPECT_EQ(PagePixel(page, x + 225, 525), cases[i].expected[3]) << "depth " << cases[i].depth;
        // The frame lies within the box, on its first and last columns, 0 and 299, and covers the
        // picture there.
        EXPECT_EQ(PagePixel(page, x, 375), RGB(0, 0, 0)) << "frame, depth " << cases[i].depth;
        EXPECT_EQ(PagePixel(page, x + 299, 375), RGB(0, 0, 0)) << "frame, depth " << cases[i].depth;
    }
    // 32 points at 300 dpi: 133 device pixels from (300, 900).
    EXPECT_EQ(PagePixel(page, 300, 960), RGB(0, 0, 0));
    // The last column is 300 + 132 = 432 and the last row 900 + 132 = 1032; four pixels past the
    // start of either edge the paper is white again.
    EXPECT_EQ(PagePixel(page, 432, 960), RGB(0, 0, 0));
    EXPECT_EQ(PagePixel(page, 436, 960), RGB(255, 255, 255));
    EXPECT_EQ(PagePixel(page, 360, 1032), RGB(0, 0, 0));
    EXPECT_EQ(PagePixel(page, 360, 1036), RGB(255, 255, 255));
}

// A non-zero answer before a strip makes PrintImageOnPage return 0 and marks the job cancelled.
// Ending the job then has to go through AbortDoc and not EndDoc, even though EndJob gets the same
// argument as after a good print.
TEST_F(PrintPageTest, ABeforeStripHookCancelsTheJob)
{
    const PrintStripHooks hooks{[](const RECT*) { return 1; }, nullptr};
    SetPrintStripHooks(&hooks);
    ImageDescriptorRecord* image = FlatImage(50, 50, 100);
    ASSERT_TRUE(Start(image));
    EXPECT_EQ(PrintImageOnPage(image, 1), 0);
    EXPECT_EQ(GetPrintJob().cancelled, 1);
    EndJob(0);
    EXPECT_EQ(Count("AbortDoc"), 1);
    EXPECT_EQ(Count("EndDoc"), 0);
}

// A selection moved but not yet put down is on paper where the window
// shows it, whichever way the pixels go to the printer; the document keeps
// it floating and unchanged.
TEST_F(PrintPageTest, AFloatingSelectionPrintsWhereItLies)
{
    InstallFloatingLayer();
    struct Case {
        const char* name;
        bool grey;
        int16_t sharpen;
    } cases[] = {{"colour", false, 0}, {"grey", true, 0}, {"colour sharpened", false, 1}};
    // Over the 6 x 4 image no channel leaves 0..255, and the same holds for the grey levels, which
    // reach 230 at (5, 3). The expected values can thus be compared without wrapping.
    auto colour = [](int x, int y) { return RGB(x * 40, y * 60, 200 - x * 20); };
    auto level = [](int x, int y) { return static_cast<uint8_t>(x * 40 + y * 10); };
    auto expected = [&](bool grey, int x, int y) {
        return grey ? RGB(level(x, y), level(x, y), level(x, y)) : colour(x, y);
    };
    for (const Case& c : cases) {
        recording_.pages.clear();
        GetOutputSettings()->printSharpenLevel = c.sharpen;
        ImageDescriptorRecord* image = nullptr;
        if (c.grey) {
            image = MakeFilledImage(8, kImageTypeGrey, 6, 4, 0);
            ASSERT_NE(image, nullptr);
            images_.push_back(image);
            std::vector<uint8_t> pixels;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x)
                    pixels.push_back(level(x, y));
            WritePlanePixels(image->planes[0], pixels);
            image->xResolution = image->yResolution = 300;
        } else {
            image = RgbImage(6, 4, 300, colour);
        }
        ASSERT_NE(image, nullptr);
        image->currentPlane = 1;
        // A mask of 24 full bytes, one for each pixel, so that the lift takes the pixels of its
        // rectangle completely.
        const std::vector<uint8_t> all(24, 255);
        // TmmPutPlaneRect names no image; it writes to the plane selected here, so the order of
        // the two calls matters. Its bounds give the bottom, 4, before the right, 6.
        ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
        ASSERT_GE(TmmPutPlaneRect(all.data(), 0, 0, 4, 6), 0);
        // The top-left 2 x 2 pixels lifted and moved to (4, 2).
        image->planes[0].selection = ShortRect(0, 0, 2, 2);
        // The lift is a copy: the pixels at the old place stay, which is why the loop below still
        // expects them at the top left. The floating piece becomes plane 2, and its origin is then
        // set through planes[1].
        ASSERT_EQ(LiftFloatLayer(image, c.grey ? 0x81 : 0x87, kFloatSelectionCopy, 0), 0);
        ASSERT_EQ(image->currentPlane, 2);
        image->planes[1].origin = ShortPoint(4, 2);
        // Cleared after the lift, and the pixels are saved after it too, so the checks at the end
        // see what printing does and not what lifting did.
        image->changed = 0;
        const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);

        ASSERT_TRUE(Start(image));
        EXPECT_EQ(PrintImageOnPage(image, 1), 1);
        EndJob(0);
        ASSERT_EQ(recording_.pages.size(), 1u);
        const vl::platform::Surface& page = recording_.pages[0];
        const int left = (2550 - 6) / 2, top = (3300 - 4) / 2;
        if (c.sharpen == 0) {
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) {
                    // The piece covers columns 4 and 5 of rows 2 and 3, the bottom right corner.
                    // Page pixel (5, 3) must show image pixel (1, 1).
                    const bool moved = x >= 4 && y >= 2;
                    EXPECT_EQ(PagePixel(page, left + x, top + y),
                              moved ? expected(c.grey, x - 4, y - 2) : expected(c.grey, x, y))
                        << c.name << " pixel " << x << ", " << y;
                }
        } else {
            // Sharpening changes pixels; the moved piece still shows: its
            // corner is far from what lies under it.
            const COLORREF corner = PagePixel(page, left + 5, top + 3);
            // The moved pixel is (40, 60, 180) and the one beneath it (200, 180, 100). Those
            // differ by 160 in red and 120 in green, so a limit of 60 leaves room for sharpening
            // and still tells them apart.
            EXPECT_LT(std::abs(GetRValue(corner) - GetRValue(colour(1, 1))), 60) << c.name;
            EXPECT_LT(std::abs(GetGValue(corner) - GetGValue(colour(1, 1))), 60) << c.name;
        }
        // The document keeps its selection floating and its pixels as they were.
        EXPECT_EQ(image->currentPlane, 2) << c.name;
        EXPECT_EQ(image->changed, 0) << c.name;
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before) << c.name;
        DiscardFloatLayer(image);
    }
}

// Text objects go over the printed image where they sit on the image,
// scaled with it; rendered into the pixels instead, they print the same and
// the document keeps them as objects.
TEST_F(PrintPageTest, TextObjectsPrintOverTheImageOrRenderedIntoIt)
{
    FinishJobsInAFile();
    textlayer::InstallTextLayer();
    textlayer::InstallTextLayerRender();
    // At 150 dpi an image pixel is two device pixels, so the 300 x 150 image prints 600 x 300.
    // White paper and white pixels leave red as the mark of the text.
    ImageDescriptorRecord* image = FlatImage(300, 150, 150, RGB(255, 255, 255));
    ASSERT_NE(image, nullptr);
    {
        // The surrounding braces end the lock before the text is asked for and printed.
        textlayer::LockedLayer layer(image, true);
        ASSERT_TRUE(layer);
        TextStyle& text = layer->entries[0];
        text.SetDefaultFont();
        text.logFont.height.Set(-40);
        text.SetText("HELLO");
        text.SetRect(ShortRect(10, 10, 290, 80));
        text.alignment.Set(1);
        text.textColor[0] = 255;
        layer->count.Set(1);
        layer->selected.Set(-1);
    }
    ASSERT_TRUE(textlayer::HasTextObjects(image));
    // The 2 x 1 inch print lands at (975, 1500) at 300 dpi: the box at
    // (995, 1520) to (1555, 1660).
    auto redIn = [](const vl::platform::Surface& page, int left, int top, int right, int bottom) {
        int red = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const COLORREF c = PagePixel(page, x, y);
                // The limits accept strong red and leave out the pale pixels at the smoothed edges
                // of letters, so the counts are lower bounds for the ink.
                red += GetRValue(c) > 200 && GetGValue(c) < 100 && GetBValue(c) < 100;
            }
        return red;
    };
    // The value doubles as the page position: the list is not emptied, so the first round expects
    // one page and the second two.
    for (int32_t into : {0, 1}) {
        PrintRequest request;
        ASSERT_TRUE(PrepareJobLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter) == 1);
        // Set on the request the job holds, after the layout; the local request has already been
        // handed over.
        GetPrintJob().request.textIntoImage = into;
        EXPECT_EQ(PrintImageOnPage(image, 1), 1);
        EndJob(0);
        ASSERT_EQ(recording_.pages.size(), static_cast<size_t>(into + 1));
        const vl::platform::Surface& page = recording_.pages.back();
        EXPECT_GT(redIn(page, 995, 1520, 1555, 1660), 500) << into;
        EXPECT_EQ(redIn(page, 975, 1670, 1575, 1800), 0) << into; // below the box
        EXPECT_EQ(redIn(page, 0, 0, 2550, 1500), 0) << into;      // above the print
    }
    // In the left cell of two, mirrored: the left-aligned text ends at the
    // cell's right edge, turned with the pixels (cell 675 to 1275).
    {
        PrintRequest request;
        ASSERT_TRUE(PrepareJobLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter) == 1);
        // Two columns, the left one, mirrored. The text box starts 20 device pixels from the
        // cell's left edge, so after mirroring the text ends at 1275 - 20 = 1255.
        const LayoutCell cell{2, 1, 0, 0, 1, 0};
        EXPECT_EQ(PrintImageInJobCell(image, &cell, 1, 1), 1);
        EndJob(0);
        ASSERT_EQ(recording_.pages.size(), 3u);
        const vl::platform::Surface& page = recording_.pages.back();
        // The cell is split at its middle, 975. Text that was placed in the cell but not turned
        // would put its ink in the left half and fail both counts.
        EXPECT_GT(redIn(page, 975, 1520, 1275, 1660), 500);
        EXPECT_LT(redIn(page, 675, 1520, 975, 1660), 50);
        // The loop left the flag at 1. A new layout with a fresh request brings it back to 0, so
        // this page shows text drawn over the image.
        EXPECT_EQ(GetPrintJob().request.textIntoImage, 0);
    }
    // The document's pixels stay white and its text stays an object.
    EXPECT_TRUE(textlayer::HasTextObjects(image));
    std::vector<uint8_t> pixels = ReadPlanePixels(image->planes[0]);
    // White is 255 in all three channels, so red text written into the document would lower the
    // count through its green and blue bytes.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 255), static_cast<long>(pixels.size()));
    EXPECT_TRUE(Reports().empty());
    textlayer::DeleteAllTextObjects(image);
    textlayer::SetRenderTextToSelection(nullptr);
}

TEST_F(PrintPageTest, AnEntryPrintsItsThumbnailThroughThePrintCalls)
{
    // 2 x 2: red, green / blue, white, one pixel a point.
    const uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    MediaFile entry;
    // Rows are 6 bytes, two pixels of three bytes, at 24 bits a pixel.
    entry.SetThumbnailBits(rgb, 2, 6, 2, 24);
    ASSERT_TRUE(Start(nullptr, kPrintKindContactSheet));
    entry.PrintEntryThumbnail(POINT{72, 144}, 0);
    EndPrintPage();
    EndJob(0);
    ASSERT_EQ(recording_.pages.size(), 1u);
    const vl::platform::Surface& page = recording_.pages[0];
    // (72, 144) points: (300, 600) device pixels; a pixel is 4 1/6 wide.
    EXPECT_EQ(PagePixel(page, 302, 602), RGB(255, 0, 0));
    EXPECT_EQ(PagePixel(page, 306, 602), RGB(0, 255, 0));
    EXPECT_EQ(PagePixel(page, 302, 606), RGB(0, 0, 255));
    EXPECT_EQ(PagePixel(page, 300, 600), RGB(0, 0, 0)); // the frame

    // Installing some calls keeps the others.
    PrintingCalls some;
    // One call is replaced and the others are left unset. The progress call must still answer 1,
    // which shows that unset entries do not wipe out the calls in place.
    some.endPrintJob = [](int) {};
    SetPrintingCalls(&some);
    ASSERT_TRUE(Start(nullptr, kPrintKindContactSheet));
    EXPECT_EQ(UpdatePrintProgress(5), 1);
    // The replacement does nothing, so the printer DC must still be there afterwards, and the job
    // has to be ended separately below.
    EndPrintJob(0); // the replacement: the job stays open
    EXPECT_NE(GetPrinterDC(), nullptr);
    EndJob(1);
}

} // namespace
} // namespace printjob_test
