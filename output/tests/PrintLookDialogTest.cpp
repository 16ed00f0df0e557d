// The print look dialog answered through the test driver: the cell it opens
// on, the levels a chosen cell stores, the sample frame's place and drag,
// its drawing, the test sheet and a sample whose variations cannot be made.
#include "PrintTestFixture.h"

#include "imaging/image/ImagePlanes.h"
#include "imaging/tmm/Tmm.h"
#include "model/ImageToolCalls.h"
#include "model/TextObjectLayer.h"
#include "operations/panels/PreviewCellImage.h"
#include "output/PrintLookDialog.h"
#include "platform/testsupport/DialogTurns.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/win/gdi/GdiDraw.h"
#include "services/DialogKit.h"
#include "services/DialogKitTable.h"
#include "services/EngineServices.h"
#include "tools/FloatingLayer.h"
#include "tools/TextLayer.h"
#include "tools/TextLayerRender.h"
#include "tools/TextMask.h"
#include "tools/TextStyle.h"

#include <filesystem>

namespace printjob_test {
namespace {

using vl::output::GetPrintLookState;

class PrintLookDialogTest : public PrintDialogFixture {
protected:
    void TearDown() override
    {
        vl::output::SetPrintOutputFile("");
        PrintDialogFixture::TearDown();
    }
    ImageDescriptorRecord* Picture(int width, int height, int dpi)
    {
        return RgbImage(width, height, dpi, [](int x, int y) { return RGB(x & 255, y & 255, (x ^ y) & 255); });
    }
    static COLORREF Pixel(HWND dialog, int x, int y)
    {
        HDC dc = GetDC(dialog);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(dialog, dc);
        return c;
    }
    static std::string Label(HWND dialog)
    {
        char text[128] = "";
        GetDlgItemText(dialog, kPrintLookLabel, text, sizeof text);
        return text;
    }
    // The picture printed alone on one page of the current printer.
    void PrintAlone(ImageDescriptorRecord* image, vl::platform::Surface* page)
    {
        recording_.pages.clear();
        PrintRequest request;
        ASSERT_EQ(PrepareJobLayout(&request, kPrintKindImage, nullptr, image, kPrintToCurrentPrinter), 1);
        ASSERT_EQ(PrintImageOnPage(image, 1), 1);
        EndJob(0);
        ASSERT_EQ(recording_.pages.size(), 1u);
        *page = recording_.pages[0];
    }
};

TEST(PrintLookLayoutTest, TheSampleIsAnInchOfTheImageAtMost128PixelsOrTheWholeSmallImage)
{
    struct Case {
        int width, height, dpi;
        ShortRect image, frame;
    };
    const ShortRect item(234, 0, 362, 140);
    const Case cases[] = {
        // 600 x 400 at 100 dpi: the image 128 x 85, an inch 21 pixels square.
        {600, 400, 100, ShortRect(234, 27, 362, 112), ShortRect(287, 59, 308, 80)},
        // At 300 dpi an inch is more than 128 pixels: 128 image pixels.
        {600, 400, 300, ShortRect(234, 27, 362, 112), ShortRect(284, 56, 311, 83)},
        // Under 128 pixels: the whole image, whatever its resolution.
        {100, 60, 72, ShortRect(234, 32, 362, 108), ShortRect(234, 32, 362, 108)},
        {40, 120, 300, ShortRect(277, 6, 319, 134), ShortRect(277, 6, 319, 134)},
    };
    for (const Case& c : cases) {
        ShortRect preview, image, frame;
        vl::output::LayOutPrintLookPreview(item, c.width, c.height, c.dpi, &preview, &image, &frame);
        EXPECT_TRUE(preview.Equals(ShortRect(234, 6, 362, 134)));
        EXPECT_TRUE(image.Equals(c.image)) << c.width << "x" << c.height << ": " << image.left << "," << image.top
                                           << "," << image.right << "," << image.bottom;
        EXPECT_TRUE(frame.Equals(c.frame)) << c.width << "x" << c.height << ": " << frame.left << "," << frame.top
                                           << "," << frame.right << "," << frame.bottom;
    }
    // The frame stops at the image's edges.
    const ShortRect image(234, 27, 362, 112), frame(288, 59, 309, 80);
    EXPECT_TRUE(vl::output::MoveSampleFrame(frame, 500, 500, image).Equals(ShortRect(341, 91, 362, 112)));
    EXPECT_TRUE(vl::output::MoveSampleFrame(frame, -500, -3, image).Equals(ShortRect(234, 56, 255, 77)));
    const ShortRect sample = vl::output::SampleOfFrame(ShortRect(341, 91, 362, 112), image, 600, 400);
    EXPECT_EQ(sample.right, 600);
    EXPECT_EQ(sample.bottom, 400);
}

TEST_F(PrintLookDialogTest, OpensOnTheStoredCellAndStoresTheChosenOne)
{
    OutputSettings& out = *GetOutputSettings();
    out.printToneLevel = 1;
    out.printSharpenLevel = 1;
    ImageDescriptorRecord* image = Picture(300, 200, 100);
    turns_.Push([&](HWND dialog) {
        const PrintLookState& state = GetPrintLookState();
        EXPECT_EQ(state.chosenCell, 5);
        EXPECT_TRUE(state.cellsBuilt);
        EXPECT_EQ(Label(dialog), LoadResourceText(421) + "  " + LoadResourceText(424));
        // Blue around the chosen cell, grey around the others; the cells
        // and the preview show pixels.
        const ShortPoint centre = state.cellOrigin[4], corner = state.cellOrigin[0];

        EXPECT_EQ(Pixel(dialog, centre.x - 3, centre.y - 3), RGB(0, 0, 255));
        EXPECT_EQ(Pixel(dialog, corner.x - 3, corner.y - 3), RGB(192, 192, 192));
        EXPECT_NE(Pixel(dialog, centre.x + 20, centre.y + 20), RGB(192, 192, 192));
        // The chosen outline is whole: on every side, in the gap it shares
        // with a neighbour's grey outline, it is two pixels of blue.
        auto blueIn = [&](int x, int y, int dx, int dy) {
            int blue = 0;
            for (int i = 0; i < 4; ++i)
                blue += Pixel(dialog, x + i * dx, y + i * dy) == RGB(0, 0, 255);
            return blue;
        };
        EXPECT_EQ(blueIn(centre.x - 4, centre.y + 32, 1, 0), 2);
        EXPECT_EQ(blueIn(centre.x + 32, centre.y - 4, 0, 1), 2);
        EXPECT_EQ(blueIn(centre.x + 64, centre.y + 32, 1, 0), 2);
        EXPECT_EQ(blueIn(centre.x + 32, centre.y + 64, 0, 1), 2);
        const ShortRect& frame = state.sampleFrame;
        EXPECT_EQ(Pixel(dialog, frame.left, (frame.top + frame.bottom) / 2), RGB(0, 0, 255));
        // Bottom left: no toning, no sharpening.
        const ShortPoint pick = state.cellOrigin[6];
        ui_.Click(dialog, pick.x + 10, pick.y + 10);
        ui_.PumpUntilIdle();
        EXPECT_EQ(GetPrintLookState().chosenCell, 7);
        EXPECT_EQ(Pixel(dialog, pick.x - 3, pick.y - 3), RGB(0, 0, 255));
        EXPECT_EQ(Pixel(dialog, centre.x - 3, centre.y - 3), RGB(192, 192, 192));
        EXPECT_EQ(Label(dialog), LoadResourceText(420) + "  " + LoadResourceText(425));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintLookDialogFor(image), IDOK);
    EXPECT_EQ(out.printLookChosen, 1);
    EXPECT_EQ(out.printToneLevel, 0);
    EXPECT_EQ(out.printSharpenLevel, 0);
    EXPECT_EQ(GetPreviewCellImage(), nullptr);

    // A double click on the top right confirms at once; Cancel keeps all.
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(GetPrintLookState().chosenCell, 7);
        const ShortPoint pick = GetPrintLookState().cellOrigin[2];
        ui_.DoubleClick(dialog, pick.x + 5, pick.y + 5);
        ui_.PumpUntilIdle();
    });
    EXPECT_EQ(RunPrintLookDialogFor(image), IDOK);
    EXPECT_EQ(out.printToneLevel, 3);
    EXPECT_EQ(out.printSharpenLevel, 2);
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(GetPrintLookState().chosenCell, 3);
        const ShortPoint pick = GetPrintLookState().cellOrigin[4];
        ui_.Click(dialog, pick.x + 5, pick.y + 5);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunPrintLookDialogFor(image), IDCANCEL);
    EXPECT_EQ(out.printToneLevel, 3);
    EXPECT_EQ(out.printSharpenLevel, 2);
}

// Every cell keeps its black frame on all four sides, one pixel outside
// it: the outlines of its neighbours, grey or blue, share the gap between
// the frames and cover neither. Sampled whole (90 x 50, drawn 64 x 35) and
// as an inch (300 x 200 at 100 dpi, drawn 64 x 64).
TEST_F(PrintLookDialogTest, EveryCellKeepsItsBlackFrameOnAllSides)
{
    struct Case {
        int width, height, dpi;
        int16_t tone, sharpen; // the stored look: the chosen cell
    } cases[] = {{300, 200, 100, 1, 1}, {300, 200, 100, 0, 0}, {90, 50, 72, 3, 2}};
    for (const Case& c : cases) {
        GetOutputSettings()->printToneLevel = c.tone;
        GetOutputSettings()->printSharpenLevel = c.sharpen;
        ImageDescriptorRecord* image = Picture(c.width, c.height, c.dpi);
        turns_.Push([&](HWND dialog) {
            const PrintLookState& state = GetPrintLookState();
            ASSERT_TRUE(state.cellsBuilt);
            // What a cell shows: the sample in its proportions, at most 64
            // pixels on its longer side (90 x 50 shows 64 x 35).
            const int sw = state.sample.right - state.sample.left, sh = state.sample.bottom - state.sample.top;
            const int longer = std::max(sw, sh);
            const int w = longer <= 64 ? sw : sw * 64 / longer, h = longer <= 64 ? sh : sh * 64 / longer;
            for (int cell = 0; cell < 9; ++cell) {
                const ShortPoint o = state.cellOrigin[cell];
                const int midX = o.x + w / 2, midY = o.y + h / 2;
                EXPECT_EQ(Pixel(dialog, o.x - 1, midY), RGB(0, 0, 0)) << c.width << ", cell " << cell << " left";
                EXPECT_EQ(Pixel(dialog, o.x + w, midY), RGB(0, 0, 0)) << c.width << ", cell " << cell << " right";
                EXPECT_EQ(Pixel(dialog, midX, o.y - 1), RGB(0, 0, 0)) << c.width << ", cell " << cell << " top";
                EXPECT_EQ(Pixel(dialog, midX, o.y + h), RGB(0, 0, 0)) << c.width << ", cell " << cell << " bottom";
            }
            // The chosen outline: two pixels of blue, two pixels out, on
            // every side, right beside its own frame and the frames of its
            // neighbours.
            const int chosen = state.chosenCell - 1;
            const ShortPoint o = state.cellOrigin[chosen];
            const int midX = o.x + 32, midY = o.y + 32;
            const COLORREF kBlue = RGB(0, 0, 255), kBlack = RGB(0, 0, 0), kFace = RGB(192, 192, 192);
            for (int d : {2, 3}) {
                EXPECT_EQ(Pixel(dialog, o.x - d, midY), kBlue) << c.width << " left " << d;
                EXPECT_EQ(Pixel(dialog, o.x + 64 + d - 1, midY), kBlue) << c.width << " right " << d;
                EXPECT_EQ(Pixel(dialog, midX, o.y - d), kBlue) << c.width << " top " << d;
                EXPECT_EQ(Pixel(dialog, midX, o.y + 64 + d - 1), kBlue) << c.width << " bottom " << d;
            }
            EXPECT_EQ(Pixel(dialog, o.x - 4, midY), chosen % 3 > 0 ? kBlack : kFace) << c.width;
            EXPECT_EQ(Pixel(dialog, o.x + 67, midY), chosen % 3 < 2 ? kBlack : kFace) << c.width;
            EXPECT_EQ(Pixel(dialog, midX, o.y - 4), chosen / 3 > 0 ? kBlack : kFace) << c.width;
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunPrintLookDialogFor(image), IDCANCEL);
    }
}

// The keyboard confirms as OK does: the dialog opens with OK as its default
// button, so Return stores the chosen cell and prints nothing; the test
// sheet button is only pressed on purpose (and it clears the stored look).
TEST_F(PrintLookDialogTest, ReturnConfirmsTheChosenCellAndPrintsNoTestSheet)
{
    OutputSettings& out = *GetOutputSettings();
    out.printLookChosen = 0;
    out.printToneLevel = 0;
    out.printSharpenLevel = 0;
    ImageDescriptorRecord* image = Picture(300, 200, 100);
    turns_.Push([&](HWND dialog) {
        const PrintLookState& state = GetPrintLookState();
        ui_.Click(dialog, state.cellOrigin[4].x + 10, state.cellOrigin[4].y + 10);
        ui_.PumpUntilIdle();
        EXPECT_EQ(state.chosenCell, 5);
        EXPECT_NE(GetFocus(), GetDlgItem(dialog, kPrintLookTestSheet));
        // The dialog's own loop takes the key.
        ui_.Press(VK_RETURN);
    });
    // Were the test sheet pressed, its Print dialog would be the next turn.
    EXPECT_EQ(RunPrintLookDialogFor(image), IDOK);
    EXPECT_TRUE(recording_.pages.empty());
    EXPECT_EQ(out.printLookChosen, 1);
    EXPECT_EQ(out.printToneLevel, 1);
    EXPECT_EQ(out.printSharpenLevel, 1);
}

TEST_F(PrintLookDialogTest, TheSampleFrameDragsWithinTheImageAndRebuildsTheCells)
{
    ImageDescriptorRecord* image = Picture(600, 400, 100);
    turns_.Push([&](HWND dialog) {
        const PrintLookState& state = GetPrintLookState();
        const ShortRect start = state.sampleFrame, imageRect = state.imageRect;
        const ShortRect firstSample = state.sample;
        EXPECT_EQ(firstSample.right - firstSample.left, 98);
        const POINT from{(start.left + start.right) / 2, (start.top + start.bottom) / 2};
        ui_.Drag(dialog, from, POINT{from.x + 400, from.y + 400}, 6);
        ui_.PumpUntilIdle();
        EXPECT_EQ(state.sampleFrame.right, imageRect.right);
        EXPECT_EQ(state.sampleFrame.bottom, imageRect.bottom);
        EXPECT_EQ(state.sample.right, 600);
        EXPECT_EQ(state.sample.bottom, 400);
        EXPECT_TRUE(state.cellsBuilt);
        EXPECT_FALSE(state.dragging);
        // The bottom-left cell is the sample itself: the image's pixel at
        // the sample's corner (scaled cells: compare the corner only).
        const ShortPoint cell = state.cellOrigin[6];
        const COLORREF shown = Pixel(dialog, cell.x, cell.y);
        EXPECT_NE(shown, RGB(192, 192, 192));
        // A press outside the frame moves nothing.
        ui_.Drag(dialog, POINT{imageRect.left + 1, imageRect.top + 1}, POINT{imageRect.left + 30, imageRect.top + 30});
        ui_.PumpUntilIdle();
        EXPECT_EQ(state.sampleFrame.right, imageRect.right);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunPrintLookDialogFor(image), IDCANCEL);
}

TEST_F(PrintLookDialogTest, ASmallImageIsSampledWhole)
{
    ImageDescriptorRecord* image = Picture(90, 50, 72);
    turns_.Push([&](HWND dialog) {
        const PrintLookState& state = GetPrintLookState();
        EXPECT_TRUE(state.sampleFrame.Equals(state.imageRect));
        EXPECT_TRUE(state.sample.Equals(ShortRect(0, 0, 90, 50)));
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintLookDialogFor(image), IDOK);
}

// A cell shows its sample in the sample's proportions, at most 64 pixels on
// its longer side and never enlarged, from the cell's corner; the rest of the
// cell's square stays face-coloured. A 128 x 64 sample shows 64 x 32, not
// squeezed into 64 x 64. Every point of the untouched bottom-left cell that
// lies inside a block of the picture shows that block's colour; every cell
// is framed black around what it shows. The test sheet keeps the sample's
// own size, pixel for pixel.
TEST_F(PrintLookDialogTest, ACellKeepsTheSampleProportions)
{
    // Blocks of 8 x 8 pixels, neighbours differing.
    auto colour = [](int x, int y) {
        return RGB(20 + (x / 8 % 8) * 30, 20 + (y / 8 % 8) * 30, 100 + ((x / 8 + y / 8) % 5) * 30);
    };
    struct Case {
        int width, height, dpi;
        ShortRect sample;
        int shownWidth, shownHeight;
    } cases[] = {
        {128, 64, 300, ShortRect(0, 0, 128, 64), 64, 32},       // wide, sampled whole
        {64, 128, 300, ShortRect(0, 0, 64, 128), 32, 64},       // tall, sampled whole
        {400, 400, 100, ShortRect(150, 150, 250, 250), 64, 64}, // an inch, square
        {90, 50, 72, ShortRect(0, 0, 90, 50), 64, 35},          // small, wide
        {24, 12, 72, ShortRect(0, 0, 24, 12), 24, 12},          // tiny: not enlarged
        {1, 1, 72, ShortRect(0, 0, 1, 1), 1, 1},
        {600, 100, 300, ShortRect(234, 0, 360, 100), 64, 50},   // an inch cut off by the image's edges
    };
    const COLORREF kFace = RGB(192, 192, 192), kBlack = RGB(0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ImageDescriptorRecord* image = RgbImage(c.width, c.height, c.dpi, colour);
        ASSERT_NE(image, nullptr);
        turns_.Push([&](HWND dialog) {
            const PrintLookState& state = GetPrintLookState();
            ASSERT_TRUE(state.cellsBuilt);
            const ShortRect& s = state.sample;
            EXPECT_TRUE(s.Equals(c.sample)) << s.left << "," << s.top << "," << s.right << "," << s.bottom;
            const int sw = s.right - s.left, sh = s.bottom - s.top;
            const int w = c.shownWidth, h = c.shownHeight;
            // The bottom-left cell: the sample scaled by w / sw and h / sh.
            const ShortPoint o = state.cellOrigin[6];
            const int reach = std::max(sw / w, sh / h) + 1;
            int checked = 0, differing = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int ix = s.left + (2 * x + 1) * sw / (2 * w), iy = s.top + (2 * y + 1) * sh / (2 * h);
                    bool inside = true;
                    for (int dy = -reach; dy <= reach && inside; ++dy)
                        for (int dx = -reach; dx <= reach && inside; ++dx) {
                            const int nx = std::clamp(ix + dx, 0, c.width - 1);
                            const int ny = std::clamp(iy + dy, 0, c.height - 1);
                            inside = colour(nx, ny) == colour(ix, iy);
                        }
                    if (!inside)
                        continue;
                    ++checked;
                    differing += Pixel(dialog, o.x + x, o.y + y) != colour(ix, iy);
                }
            EXPECT_GT(checked, w * h / 20);
            EXPECT_EQ(differing, 0) << "of " << checked;
            // Below and beside what the cell shows, its square is empty.
            int filled = 0;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    if (x > w || y > h)
                        filled += Pixel(dialog, o.x + x, o.y + y) != kFace;
            EXPECT_EQ(filled, 0);
            // Every cell framed black around what it shows.
            for (int cell = 0; cell < 9; ++cell) {
                const ShortPoint p = state.cellOrigin[cell];
                EXPECT_EQ(Pixel(dialog, p.x + w, p.y + h / 2), kBlack) << "cell " << cell;
                EXPECT_EQ(Pixel(dialog, p.x + w / 2, p.y + h), kBlack) << "cell " << cell;
                EXPECT_EQ(Pixel(dialog, p.x - 1, p.y + h / 2), kBlack) << "cell " << cell;
                EXPECT_EQ(Pixel(dialog, p.x + w / 2, p.y - 1), kBlack) << "cell " << cell;
            }
            // The test sheet's cells are the sample at its own size.
            const PreviewCellImage* sheet = GetPreviewCellImage();
            ASSERT_NE(sheet, nullptr);
            for (int cell = 0; cell < 9; ++cell) {
                EXPECT_EQ(sheet->cells[cell].right - sheet->cells[cell].left, sw) << "cell " << cell;
                EXPECT_EQ(sheet->cells[cell].bottom - sheet->cells[cell].top, sh) << "cell " << cell;
            }
            std::vector<uint8_t> sheetCell(static_cast<size_t>(sw) * sh * 3);
            ASSERT_EQ(LoadCellPixels(sheetCell.data(), 15, 6), 0);
            int sheetDiffering = 0;
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) {
                    const uint8_t* p = &sheetCell[(static_cast<size_t>(y) * sw + x) * 3];
                    sheetDiffering += RGB(p[0], p[1], p[2]) != colour(s.left + x, s.top + y);
                }
            EXPECT_EQ(sheetDiffering, 0);
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunPrintLookDialogFor(image), IDCANCEL);
    }
}

// A picture of a few pixels fills its preview enlarged: a 1 x 1 image asks
// for 128 times, the largest enlargement there is. Inside the sample
// frame's outline every pixel of the image rectangle is the picture's.
TEST_F(PrintLookDialogTest, ATinyPictureFillsItsPreviewEnlarged)
{
    const COLORREF colour = RGB(200, 40, 90);
    struct Case {
        int width, height;
        int shownWidth, shownHeight;
    } cases[] = {{1, 1, 128, 128}, {2, 2, 128, 128}, {3, 2, 128, 85}, {1, 2, 64, 128}, {5, 1, 128, 25}};
    for (const Case& c : cases) {
        ImageDescriptorRecord* image = FlatImage(c.width, c.height, 72, colour);
        ASSERT_NE(image, nullptr);
        turns_.Push([&](HWND dialog) {
            const PrintLookState& state = GetPrintLookState();
            const ShortRect& shown = state.imageRect;
            EXPECT_EQ(shown.right - shown.left, c.shownWidth) << c.width << " x " << c.height;
            EXPECT_EQ(shown.bottom - shown.top, c.shownHeight) << c.width << " x " << c.height;
            int differing = 0;
            for (int y = shown.top + 2; y < shown.bottom - 2; ++y)
                for (int x = shown.left + 2; x < shown.right - 2; ++x)
                    differing += Pixel(dialog, x, y) != colour;
            EXPECT_EQ(differing, 0) << c.width << " x " << c.height;
            // The untouched bottom-left cell shows the sample itself.
            const ShortPoint cell = state.cellOrigin[6];
            EXPECT_EQ(Pixel(dialog, cell.x, cell.y), colour) << c.width << " x " << c.height;
            Click(dialog, IDCANCEL);
        });
        EXPECT_EQ(RunPrintLookDialogFor(image), IDCANCEL);
    }
}

TEST_F(PrintLookDialogTest, TheTestSheetPrintsTheNineCellsOnOnePageAndClearsTheLook)
{
    OutputSettings& out = *GetOutputSettings();
    out.printLookChosen = 1;
    out.printToneLevel = 3;
    out.printSharpenLevel = 2;
    out.copiesValue = 4;
    const std::string file = temp_.Folder() + "sheet.pdf";
    vl::output::SetPrintOutputFile(file);
    ImageDescriptorRecord* image = Picture(300, 200, 100);
    turns_.Push([&](HWND dialog) { Click(dialog, kPrintLookTestSheet); });
    turns_.Push([&](HWND printDialog) { ui_.Click(GetDlgItem(printDialog, IDOK), 3, 3); });
    turns_.Push([&](HWND dialog) {
        EXPECT_EQ(GetWindowTextLength(dialog) > 0, true);
        EXPECT_EQ(out.printLookChosen, 0);
        // Back in the print look, the main window still waits for it.
        EXPECT_FALSE(IsWindowEnabled(owner_));
        EXPECT_TRUE(IsModalUiActive());
        EXPECT_EQ(GetActiveWindow(), dialog);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunPrintLookDialogFor(image), IDCANCEL);
    EXPECT_EQ(out.printLookChosen, 0);
    EXPECT_EQ(out.printToneLevel, 0);
    EXPECT_EQ(out.printSharpenLevel, 0);
    EXPECT_EQ(out.copiesValue, 1);
    ASSERT_EQ(recording_.pages.size(), 1u);
    EXPECT_EQ(Count("Written " + file), 1);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(printtest::PdfInfo(file).pages, 1);
    // The sheet: three rows of three cells with white between them.
    const vl::platform::Surface& page = recording_.pages[0];
    int coloured = 0;
    for (int y = 0; y < page.height; y += 4)
        for (int x = 0; x < page.width; x += 4)
            coloured += PagePixel(page, x, y) != RGB(255, 255, 255);
    EXPECT_GT(coloured, 100);
}

// With a selection floating, the dialog shows the picture as it prints: the
// moved piece where it lies, on the preview and in the sample cells, pixel
// for pixel as on the printed page; the document keeps it floating.
TEST_F(PrintLookDialogTest, AFloatingSelectionShowsAsItPrints)
{
    InstallFloatingLayer();
    FinishJobsInAFile();
    // 64 x 32 in blocks of 8 x 8, each of its own colour; at 300 dpi on a
    // 300 dpi printer one image pixel is one page pixel.
    auto colour = [](int x, int y) { return RGB(10 + (x / 8) * 30, 20 + (y / 8) * 60, 200 - (x / 8) * 20); };
    ImageDescriptorRecord* image = RgbImage(64, 32, 300, colour);
    ASSERT_NE(image, nullptr);
    image->currentPlane = 1;
    const std::vector<uint8_t> all(64 * 32, 255);
    ASSERT_GE(TmmSelectImage(MaskPlaneHandle(&image->planes[0])), 0);
    ASSERT_GE(TmmPutPlaneRect(all.data(), 0, 0, 32, 64), 0);
    // The top-left 16 x 8 pixels lifted and moved to (40, 16).
    image->planes[0].selection = ShortRect(0, 0, 16, 8);
    ASSERT_EQ(LiftFloatLayer(image, 0x87, kFloatSelectionCopy, 0), 0);
    ASSERT_EQ(image->currentPlane, 2);
    image->planes[1].origin = ShortPoint(40, 16);
    image->changed = 0;
    const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);

    vl::platform::Surface page;
    ASSERT_NO_FATAL_FAILURE(PrintAlone(image, &page));
    const int left = (2550 - 64) / 2, top = (3300 - 32) / 2;
    // The page itself shows the piece moved.
    ASSERT_EQ(PagePixel(page, left + 44, top + 20), colour(4, 4));

    turns_.Push([&](HWND dialog) {
        const PrintLookState& state = GetPrintLookState();
        ASSERT_TRUE(state.cellsBuilt);
        ASSERT_TRUE(state.sample.Equals(ShortRect(0, 0, 64, 32)));
        const ShortRect& shown = state.imageRect;
        const int shownW = shown.right - shown.left, shownH = shown.bottom - shown.top;
        // The centre of every block: on the preview (scaled) and in the
        // untouched bottom-left cell (the sample as it is, 1:1).
        const ShortPoint cell = state.cellOrigin[6];
        for (int y = 4; y < 32; y += 8)
            for (int x = 4; x < 64; x += 8) {
                const COLORREF printed = PagePixel(page, left + x, top + y);
                EXPECT_EQ(Pixel(dialog, shown.left + x * shownW / 64, shown.top + y * shownH / 32), printed)
                    << "preview at " << x << ", " << y;
                EXPECT_EQ(Pixel(dialog, cell.x + x, cell.y + y), printed) << "cell at " << x << ", " << y;
            }
        // Every pixel of the cell, edges of the moved piece too.
        int differing = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                differing += Pixel(dialog, cell.x + x, cell.y + y) != PagePixel(page, left + x, top + y);
        EXPECT_EQ(differing, 0);
        Click(dialog, IDCANCEL);
    });
    EXPECT_EQ(RunPrintLookDialogFor(image), IDCANCEL);
    // The document keeps its selection floating and its pixels as they were.
    EXPECT_EQ(image->currentPlane, 2);
    EXPECT_EQ(image->changed, 0);
    EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
    DiscardFloatLayer(image);
}

// Text objects not yet merged print over the picture; the dialog shows them
// the same way, on the preview and in the sample cells, pixel for pixel as
// on the printed page, and on the test sheet. The document keeps its text
// as objects, its pixels and its changed mark.
TEST_F(PrintLookDialogTest, TextObjectsShowAsTheyPrint)
{
    textlayer::InstallTextLayer();
    textlayer::InstallTextLayerRender();
    FinishJobsInAFile();
    // At 300 dpi on a 300 dpi printer one image pixel is one page pixel.
    // 128 x 64 shows 1:1 on the preview; 64 x 64 is sampled whole and shows
    // 1:1 in the cells.
    struct Case {
        int width, height;
        bool preview, cell; // compared pixel for pixel
    } cases[] = {{128, 64, true, false}, {64, 64, false, true}};
    auto colour = [](int x, int y) { return RGB(40 + x, 60 + (y / 8) * 20, 220 - x); };
    auto isText = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        ImageDescriptorRecord* image = RgbImage(c.width, c.height, 300, colour);
        ASSERT_NE(image, nullptr);
        {
            textlayer::LockedLayer layer(image, true);
            ASSERT_TRUE(layer);
            // Red text of the height in the rectangle, centred.
            auto redText = [&](int index, int height, const char* words, ShortRect rect) -> TextStyle& {
                TextStyle& text = layer->entries[index];
                text.SetDefaultFont();
                text.logFont.height.Set(-height);
                text.SetText(words);
                text.SetRect(rect);
                text.alignment.Set(1);
                text.textColor[0] = 255, text.textColor[1] = 0, text.textColor[2] = 0;
                return text;
            };
            redText(0, 30, "Wk", ShortRect(4, 6, 62, 58));
            // A second one outlined and shadowed, in bold.
            TextStyle& fancy = redText(1, 20, "ok", ShortRect(30, 30, 64, 62));
            fancy.bold.Set(1);
            fancy.outline.Set(1);
            fancy.shadow.Set(1);
            fancy.outlineColor[0] = 0, fancy.outlineColor[1] = 0, fancy.outlineColor[2] = 255;
            fancy.shadowColor[0] = 0, fancy.shadowColor[1] = 0, fancy.shadowColor[2] = 0;
            layer->count.Set(2);
            layer->selected.Set(0);
        }
        image->changed = 0;
        const std::vector<uint8_t> before = ReadPlanePixels(image->planes[0]);
        vl::platform::Surface page;
        ASSERT_NO_FATAL_FAILURE(PrintAlone(image, &page));
        const int left = (2550 - c.width) / 2, top = (3300 - c.height) / 2;
        int printedText = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                printedText += isText(PagePixel(page, left + x, top + y));
        ASSERT_GT(printedText, 60); // the page has the text over the picture
        // Drawing brings an object's font bytes up to its styles; from here
        // on the layer is what the dialog must leave alone.
        std::vector<uint8_t> layerBefore(image->textLayerSize);
        ASSERT_TRUE(CopyTextLayerOut(image, layerBefore.data()));

        turns_.Push([&](HWND dialog) {
            const PrintLookState& state = GetPrintLookState();
            ASSERT_TRUE(state.cellsBuilt);
            ASSERT_TRUE(state.sample.Equals(ShortRect(0, 0, static_cast<int16_t>(c.width), static_cast<int16_t>(c.height))));
            const ShortRect& shown = state.imageRect;
            if (c.preview) {
                // Inside the sample frame's 2-pixel outline.
                ASSERT_EQ(shown.right - shown.left, c.width);
                ASSERT_EQ(shown.bottom - shown.top, c.height);
                int differing = 0;
                for (int y = 2; y < c.height - 2; ++y)
                    for (int x = 2; x < c.width - 2; ++x)
                        differing += Pixel(dialog, shown.left + x, shown.top + y) != PagePixel(page, left + x, top + y);
                EXPECT_EQ(differing, 0);
            }
            if (c.cell) {
                // The untouched bottom-left cell.
                const ShortPoint cell = state.cellOrigin[6];
                int differing = 0;
                for (int y = 0; y < c.height; ++y)
                    for (int x = 0; x < c.width; ++x)
                        differing += Pixel(dialog, cell.x + x, cell.y + y) != PagePixel(page, left + x, top + y);
                EXPECT_EQ(differing, 0);
            }
            // Every cell shows the text, toned and sharpened or not.
            for (int n = 0; n < 9; ++n) {
                int reddish = 0;
                const ShortPoint o = state.cellOrigin[n];
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x) {
                        const COLORREF p = Pixel(dialog, o.x + x, o.y + y);
                        reddish += GetRValue(p) > 150 && GetGValue(p) < 90 && GetBValue(p) < 90;
                    }
                EXPECT_GT(reddish, 20) << "cell " << n;
            }
            Click(dialog, kPrintLookTestSheet);
        });
        turns_.Push([&](HWND printDialog) { ui_.Click(GetDlgItem(printDialog, IDOK), 3, 3); });
        turns_.Push([&](HWND dialog) { Click(dialog, IDCANCEL); });
        EXPECT_EQ(RunPrintLookDialogFor(image), IDCANCEL);
        // The test sheet shows the text in its cells.
        ASSERT_EQ(recording_.pages.size(), 2u);
        const vl::platform::Surface& sheet = recording_.pages[1];
        int sheetText = 0;
        for (int y = 0; y < sheet.height; y += 2)
            for (int x = 0; x < sheet.width; x += 2)
                sheetText += isText(PagePixel(sheet, x, y));
        EXPECT_GT(sheetText, 100);
        // The document is as it was: its text an object, its pixels, its mark.
        EXPECT_EQ(image->changed, 0);
        EXPECT_EQ(ReadPlanePixels(image->planes[0]), before);
        std::vector<uint8_t> layerAfter(image->textLayerSize);
        ASSERT_TRUE(CopyTextLayerOut(image, layerAfter.data()));
        EXPECT_EQ(layerAfter, layerBefore);
        textlayer::DeleteAllTextObjects(image);
    }
    textlayer::SetRenderTextToSelection(nullptr);
}

TEST_F(PrintLookDialogTest, CellsThatCannotBeMadeLeaveTheGridEmptyAndOkStillStores)
{
    ImageDescriptorRecord* image = Picture(200, 150, 100);
    // The pixels are gone: no variation can be read.
    ImageDescriptorRecord broken = *image;
    broken.planes[0].tmmImage = 0;
    turns_.Push([&](HWND dialog) {
        const PrintLookState& state = GetPrintLookState();
        EXPECT_FALSE(state.cellsBuilt);
        const ShortPoint cell = state.cellOrigin[4];
        EXPECT_EQ(Pixel(dialog, cell.x + 20, cell.y + 20), RGB(192, 192, 192));
        ui_.Click(dialog, state.cellOrigin[8].x + 5, state.cellOrigin[8].y + 5);
        Click(dialog, IDOK);
    });
    EXPECT_EQ(RunPrintLookDialogFor(&broken), IDOK);
    EXPECT_EQ(GetOutputSettings()->printLookChosen, 1);
    EXPECT_EQ(GetOutputSettings()->printSharpenLevel, 2);
    EXPECT_EQ(GetOutputSettings()->printToneLevel, 0);
    EXPECT_EQ(Reports(), std::vector<int>{-7001});
}

} // namespace
} // namespace printjob_test
