// The selection and fill tools in the program on a private X display: the
// panel's "rectsel" cell drags a rectangle (the ants show), Edit > Clear
// and Ctrl+S leave exactly that rectangle in the background colour; a
// lasso triangle cleared matches ImageMagick's polygon of the same points;
// a wand click and a bucket click on flat regions match its flood fill.
#include "app/tests/ProgramDriver.h"

#include "panel/VellunaRemoteControl.h"
#include "platform/testsupport/TempFolder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vl::test::LibraryPicture;
using vl::test::ProgramDriver;
using vl::test::ScreenImage;
using vl::test::ScreenPoint;

// Both sizes are repeated as "200x150" in the convert command that makes the picture, and every
// pixel index below is built from them, so they must change together.
constexpr int kSelPicW = 200;
constexpr int kSelPicH = 150;
constexpr long kSelPictureColour = 0x25A1DB; // region A
// The second corner is exclusive: the patch covers columns 120 to 179 and rows 90 to 139, which is
// why the draw command names 179,139.
constexpr long kSelPatchColour = 0xC83C28;   // region B: (120, 90) - (180, 140)

// Polls for the art for about 10 s or longer and gives the cell's centre, ready to be clicked. The
// art is that of one exact state, so a cell drawn in another state is not found by this name.
ScreenPoint SelWaitForCell(const ProgramDriver& program, const char* art)
{
    const LibraryPicture picture = vl::test::LoadLibraryPicture(art);
    for (int i = 0; i < 50; ++i) {
        const ScreenPoint at = FindPictureOnScreen(program.Screenshot(), picture);
        if (at.x >= 0)
            return ScreenPoint{at.x + picture.width / 2, at.y + picture.height / 2};
        usleep(200000);
    }
    return ScreenPoint{-1, -1};
}

using SelPixels = std::vector<long>;

// Reads a file through ImageMagick's text listing, one line per pixel, into rows from the top.
// Pixels that were not listed stay -1, which equals no real colour.
SelPixels SelFilePixels(ProgramDriver& program, const fs::path& file)
{
    const vl::test::ToolResult dump =
        program.Display().Run({"convert", file.string(), "-depth", "8", "txt:-"}, {}, 60000);
    SelPixels pixels(static_cast<size_t>(kSelPicW) * kSelPicH, -1);
    std::istringstream lines(dump.output);
    std::string line;
    while (std::getline(lines, line)) {
        int x = 0, y = 0;
        unsigned r = 0, g = 0, b = 0;
        // A line such as "10,20: (37,161,219)" sets the pixel at column 10, row 20 to 0x25A1DB.
        // The listing's header line does not yield five numbers and is skipped, and the range test
        // keeps a picture of another size from writing outside the vector.
        if (std::sscanf(line.c_str(), "%d,%d: (%u,%u,%u", &x, &y, &r, &g, &b) == 5 && x >= 0 && y >= 0 &&
            x < kSelPicW && y < kSelPicH)
            pixels[static_cast<size_t>(y) * kSelPicW + x] = static_cast<long>(r << 16 | g << 8 | b);
    }
    return pixels;
}

// There is no range check, so callers must keep x and y inside the picture.
long SelAt(const SelPixels& p, int x, int y) { return p[static_cast<size_t>(y) * kSelPicW + x]; }

// Turns a packed colour into ImageMagick's notation: 0x25A1DB becomes "rgb(37,161,219)".
std::string SelRgb(long c)
{
    return "rgb(" + std::to_string((c >> 16) & 255) + "," + std::to_string((c >> 8) & 255) + "," +
           std::to_string(c & 255) + ")";
}

// Ctrl+S and the file rewritten (its size or time changed), at most 20 s.
bool SelSave(ProgramDriver& program, const fs::path& file)
{
    // Taken before the keys are sent, or a quick save could go unnoticed. The file must already
    // exist, since this form of the call throws when it does not.
    const auto before = fs::last_write_time(file);
    if (!program.Save())
        return false;
    for (int i = 0; i < 100; ++i) {
        usleep(200000);
        std::error_code error;
        // The form with an error code does not throw if the file is briefly absent while it is
        // being replaced. In that case the returned time also differs from the old one, so the
        // error has to be ruled out before the save counts as done.
        if (fs::last_write_time(file, error) != before && !error) {
            // The time can change as soon as writing starts; the pause gives the program time to
            // finish the file before it is read.
            usleep(500000);
            return true;
        }
    }
    return false;
}

// Waits (at most 20 s) until the screen pixel is no longer the colour.
bool SelWaitForChange(const ProgramDriver& program, ScreenPoint at, long colour)
{
    for (int i = 0; i < 100; ++i) {
        const ScreenImage screen = program.Screenshot();
        // A failed screenshot has no pixels and would answer -1 for every point, which would pass
        // for a change, so it is ignored and the loop tries again.
        if (!screen.Empty() && screen.At(at.x, at.y) != colour)
            return true;
        usleep(200000);
    }
    return false;
}

// Distance from a point to the segment a-b.
double SelSegmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double len = dx * dx + dy * dy;
    // The share of the way from a to b at which the point projects onto the line; a segment of no
    // length uses a itself.
    double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
    // Held to the segment, so that points past an end are measured to that end. For (100, 10) to
    // (190, 10), the point (200, 10) gives t = 1.11, held to 1, and the distance 10.
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

class SelectionToolsOnDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ProgramDriver::Usable())
            GTEST_SKIP() << "Xvfb, xdotool or ImageMagick is missing (scripts/deps.sh installs them)";
        ASSERT_TRUE(temp_.Made());
    }
    // Writes the picture (a patch on a plain ground), starts the program on
    // it and shows the Fix tab's tools; `origin` is the picture's top-left
    // on the screen.
    void StartOnPatchPicture(ProgramDriver& program, const fs::path& picture, ScreenPoint* origin)
    {
        // The picture has just two flat colours and no alpha, so that later checks can compare
        // pixels exactly.
        ASSERT_EQ(program.Display()
                      .Run({"convert", "-size", "200x150", "xc:" + SelRgb(kSelPictureColour), "-fill",
                            SelRgb(kSelPatchColour), "-draw", "rectangle 120,90 179,139", "-alpha", "off", "-type",
                            "TrueColor", picture.string()})
                      .status,
                  0);
        // A failed ASSERT here leaves only this helper, so tests call it inside
        // ASSERT_NO_FATAL_FAILURE to stop as well. The panel must be found before one of its
        // controls is clicked, because the click position is worked out from the panel's place on
        // the screen.
        ASSERT_TRUE(program.Start(folder_ / "home", {picture.string()})) << program.Errors();
        ASSERT_TRUE(program.FindPanel()) << "the panel's art is nowhere on the screen";
        *origin = program.WaitForColour(kSelPictureColour);
        // The search runs in rows from the top, and the picture's corner has the ground colour, so
        // the first hit is the top-left pixel.
        ASSERT_GE(origin->x, 0) << "the picture is not shown";
        ASSERT_TRUE(program.ClickPanelControl(kEnhanceTab));
    }

    // Must stay declared before folder_, which is initialised from it.
    vl::test::TempFolder temp_{"vlselect."};
    const fs::path folder_ = temp_.Root();
};

// The four steps share one picture and build on each other: each saves its result, and from the
// second on ImageMagick repeats the step on the file as it was before that save. Reordering or
// dropping a step changes what the later ones start from.
TEST_F(SelectionToolsOnDesktop, RectangleLassoWandAndBucketChangeExactlyTheirRegions)
{
    ProgramDriver program(1280, 1024);
    const fs::path picture = folder_ / "pic.bmp";
    ScreenPoint origin;
    ASSERT_NO_FATAL_FAILURE(StartOnPatchPicture(program, picture, &origin));
    // Turns picture coordinates into screen coordinates. It counts on the picture being shown at
    // one screen pixel per picture pixel and its window staying where it was found.
    auto on = [&](int x, int y) { return ScreenPoint{origin.x + x, origin.y + y}; };

    // 1. The rectangle selection, its ants, Clear and Save.
    const ScreenPoint rectsel = SelWaitForCell(program, "rectselU");
    ASSERT_GE(rectsel.x, 0) << "no rectsel cell";
    ASSERT_TRUE(program.Click(rectsel));
    usleep(300000);
    ASSERT_TRUE(program.Drag(on(20, 20), on(80, 60)));
    EXPECT_TRUE(SelWaitForChange(program, on(50, 20), kSelPictureColour)) << "no ants";
    usleep(300000);
    {
        const ScreenImage screen = program.Screenshot();
        int ants = 0;
        // The outline is dashed, so some of these 50 pixels may keep the picture's colour; more
        // than 10 changed ones are enough. The middle of the rectangle must still look untouched.
        for (int x = 25; x < 75; ++x)
            ants += screen.At(origin.x + x, origin.y + 20) != kSelPictureColour;
        EXPECT_GT(ants, 10) << "no marching ants along the top edge";
        EXPECT_EQ(screen.At(origin.x + 50, origin.y + 40), kSelPictureColour);
    }
    ASSERT_TRUE(program.MoveMouse(on(100, 75)));
    ASSERT_TRUE(program.Keys({"alt+e", "e"}));
    ASSERT_TRUE(SelWaitForChange(program, on(50, 40), kSelPictureColour)) << "nothing cleared";
    ASSERT_TRUE(SelSave(program, picture)) << program.Errors();
    const SelPixels first = SelFilePixels(program, picture);
    // The background colour is learned from a pixel that must have been cleared, not assumed. The
    // reference pictures of the lasso and wand steps are filled with this same value.
    const long background = SelAt(first, 50, 40);
    EXPECT_NE(background, kSelPictureColour);
    // The bounds start outside the picture, so the first changed pixel replaces them, and if
    // nothing changed the checks against 20, 80 and 60 fail.
    int changedLeft = 999, changedTop = 999, changedRight = -1, changedBottom = -1, stray = 0;
    for (int y = 0; y < kSelPicH; ++y)
        for (int x = 0; x < kSelPicW; ++x) {
            const long p = SelAt(first, x, y);
            const bool patch = x >= 120 && x < 180 && y >= 90 && y < 140;
            if (p == (patch ? kSelPatchColour : kSelPictureColour))
                continue;
            stray += p != background;
            changedLeft = std::min(changedLeft, x);
            changedTop = std::min(changedTop, y);
            changedRight = std::max(changedRight, x);
            changedBottom = std::max(changedBottom, y);
        }
    EXPECT_EQ(stray, 0);
    // One pixel of slack on each side allows the drag's end points to be counted as inside or
    // outside the selection.
    EXPECT_NEAR(changedLeft, 20, 1);
    EXPECT_NEAR(changedTop, 20, 1);
    EXPECT_NEAR(changedRight, 80, 1);
    EXPECT_NEAR(changedBottom, 60, 1);
    // Every pixel inside is cleared (a whole rectangle).
    int holes = 0;
    for (int y = changedTop; y <= changedBottom; ++y)
        for (int x = changedLeft; x <= changedRight; ++x)
            holes += SelAt(first, x, y) != background;
    EXPECT_EQ(holes, 0);

    // 2. A lasso triangle, cleared, against ImageMagick's polygon.
    const ScreenPoint lasso = SelWaitForCell(program, "lassoU");
    ASSERT_GE(lasso.x, 0) << "no lasso cell";
    ASSERT_TRUE(program.Click(lasso));
    usleep(300000);
    // The triangle lies wholly on the plain ground, right of the cleared rectangle and above the
    // patch, so it touches neither.
    const int tri[3][2] = {{100, 10}, {190, 10}, {145, 70}};
    ASSERT_TRUE(program.MoveMouse(on(tri[0][0], tri[0][1])));
    ASSERT_EQ(program.Display().Run({"xdotool", "mousedown", "1"}).status, 0);
    // The outline is walked with the button held, 12 moves to an edge, and the third edge ends on
    // the starting point. Division drops fractions: the first move of the second edge goes to
    // (187, 15), although the exact column is 186.25.
    for (int edge = 0; edge < 3; ++edge) {
        const int* a = tri[edge];
        const int* b = tri[(edge + 1) % 3];
        for (int i = 1; i <= 12; ++i)
            ASSERT_TRUE(program.MoveMouse(on(a[0] + (b[0] - a[0]) * i / 12, a[1] + (b[1] - a[1]) * i / 12)));
    }
    ASSERT_EQ(program.Display().Run({"xdotool", "mouseup", "1"}).status, 0);
    usleep(800000);
    ASSERT_TRUE(program.MoveMouse(on(100, 80)));
    ASSERT_TRUE(program.Keys({"alt+e", "e"}));
    ASSERT_TRUE(SelWaitForChange(program, on(145, 30), kSelPictureColour)) << "the triangle is not cleared";
    const fs::path before2 = folder_ / "before2.bmp";
    // Copied after the clear shows on the screen but before the save, so the file still holds the
    // previous step's result. After the save it would already contain the triangle and be no use
    // as the reference's input.
    fs::copy_file(picture, before2);
    ASSERT_TRUE(SelSave(program, picture)) << program.Errors();
    const SelPixels second = SelFilePixels(program, picture);
    const fs::path reference2 = folder_ / "reference2.bmp";
    const std::string polygon = "polygon 100,10 190,10 145,70";
    // Smoothing is turned off for this polygon, so its edge pixels are either the fill colour or
    // unchanged.
    ASSERT_EQ(program.Display()
                  .Run({"convert", before2.string(), "+antialias", "-fill", SelRgb(background), "-draw", polygon,
                        "-type", "TrueColor", reference2.string()})
                  .status,
              0);
    const SelPixels expected2 = SelFilePixels(program, reference2);
    int far = 0, cleared = 0;
    for (int y = 0; y < kSelPicH; ++y)
        for (int x = 0; x < kSelPicW; ++x) {
            cleared += SelAt(second, x, y) == background && SelAt(expected2, x, y) == background;
            if (SelAt(second, x, y) == SelAt(expected2, x, y))
                continue;
            double d = 1e9;
            for (int edge = 0; edge < 3; ++edge)
                d = std::min(d, SelSegmentDistance(x, y, tri[edge][0], tri[edge][1], tri[(edge + 1) % 3][0],
                                                   tri[(edge + 1) % 3][1]));
            // Two ways of rasterising a slanted edge may disagree beside it, so only differences
            // more than 1.5 pixels from all three edges count.
            far += d > 1.5;
        }
    EXPECT_EQ(far, 0) << "pixels differ from ImageMagick's polygon away from its edges";
    EXPECT_GT(cleared, 2000);

    // 3. A wand click in the patch, cleared, against a flood fill.
    const ScreenPoint wand = SelWaitForCell(program, "wandU");
    ASSERT_GE(wand.x, 0) << "no wand cell";
    ASSERT_TRUE(program.Click(wand));
    usleep(300000);
    ASSERT_TRUE(program.Click(on(150, 115)));
    usleep(1000000);
    ASSERT_TRUE(program.MoveMouse(on(100, 80)));
    ASSERT_TRUE(program.Keys({"alt+e", "e"}));
    ASSERT_TRUE(SelWaitForChange(program, on(150, 115), kSelPatchColour)) << "the patch is not cleared";
    const fs::path before3 = folder_ / "before3.bmp";
    fs::copy_file(picture, before3);
    ASSERT_TRUE(SelSave(program, picture)) << program.Errors();
    const SelPixels third = SelFilePixels(program, picture);
    const fs::path reference3 = folder_ / "reference3.bmp";
    // With no fuzz the fill spreads only through connected pixels of exactly the colour at (150,
    // 115), which is the whole patch.
    ASSERT_EQ(program.Display()
                  .Run({"convert", before3.string(), "-fuzz", "0", "-fill", SelRgb(background), "-draw",
                        "color 150,115 floodfill", "-type", "TrueColor", reference3.string()})
                  .status,
              0);
    const SelPixels expected3 = SelFilePixels(program, reference3);
    // The wand's selection has a smoothed edge: only the patch's border
    // pixels (its outer ring, and the ring just outside) may differ.
    int wandDiffers = 0, wandEdge = 0;
    for (int y = 0; y < kSelPicH; ++y)
        for (int x = 0; x < kSelPicW; ++x) {
            if (SelAt(third, x, y) == SelAt(expected3, x, y))
                continue;
            // The larger box less the smaller one leaves a frame two pixels wide: columns 119,
            // 120, 179 and 180, and rows 89, 90, 139 and 140. A difference at (120, 100) is put
            // down to the edge, while one at (121, 100) fails the test.
            const bool nearEdge = x >= 119 && x <= 180 && y >= 89 && y <= 140 &&
                                  !(x >= 121 && x <= 178 && y >= 91 && y <= 138);
            (nearEdge ? wandEdge : wandDiffers) += 1;
        }
    EXPECT_EQ(wandDiffers, 0) << "the wand's region is not the flood fill's (" << wandEdge << " on its edge)";
    EXPECT_EQ(SelAt(third, 150, 115), background);

    // 4. Select All, then a bucket click on the picture's colour.
    ASSERT_TRUE(program.Keys({"ctrl+a"}));
    usleep(500000);
    const ScreenPoint bucket = SelWaitForCell(program, "bucketU");
    ASSERT_GE(bucket.x, 0) << "no bucket cell";
    ASSERT_TRUE(program.Click(bucket));
    usleep(300000);
    ASSERT_TRUE(program.Click(on(10, 140)));
    ASSERT_TRUE(SelWaitForChange(program, on(10, 140), kSelPictureColour)) << "the bucket filled nothing";
    usleep(300000);
    const fs::path before4 = folder_ / "before4.bmp";
    fs::copy_file(picture, before4);
    ASSERT_TRUE(SelSave(program, picture)) << program.Errors();
    const SelPixels fourth = SelFilePixels(program, picture);
    // The fill colour is read back from the clicked pixel, so the test needs no knowledge of the
    // program's current paint colour, only that it differs from the ground.
    const long paint = SelAt(fourth, 10, 140);
    EXPECT_NE(paint, kSelPictureColour);
    const fs::path reference4 = folder_ / "reference4.bmp";
    ASSERT_EQ(program.Display()
                  .Run({"convert", before4.string(), "-fuzz", "0", "-fill", SelRgb(paint), "-draw",
                        "color 10,140 floodfill", "-type", "TrueColor", reference4.string()})
                  .status,
              0);
    const SelPixels expected4 = SelFilePixels(program, reference4);
    int bucketDiffers = 0;
    // Unlike the wand, the bucket gets no allowance at the edges: every pixel must match. Both
    // vectors have the same fixed length, so one index serves both.
    for (size_t i = 0; i < fourth.size(); ++i)
        bucketDiffers += fourth[i] != expected4[i];
    EXPECT_EQ(bucketDiffers, 0) << "the bucket's region is not the flood fill's";

    EXPECT_EQ(program.Quit(), 0);
}

// The paint brush is the tools page's tool when a picture is pasted: the
// panel then shows the rectangle selection, and a drag moves the pasted
// piece instead of painting over it; Ctrl+Z puts the piece back.
TEST_F(SelectionToolsOnDesktop, PasteWithTheBrushChosenLetsADragMoveThePastedPiece)
{
    ProgramDriver program(1280, 1024);
    const fs::path picture = folder_ / "pic.bmp";
    ScreenPoint origin;
    ASSERT_NO_FATAL_FAILURE(StartOnPatchPicture(program, picture, &origin));
    auto on = [&](int x, int y) { return ScreenPoint{origin.x + x, origin.y + y}; };
    // The test only means something if the brush is chosen before the paste, so this is checked
    // first.
    ASSERT_GE(SelWaitForCell(program, "paintF").x, 0) << "the paint brush is not the chosen tool";

    // Select All, Copy, Paste: the piece floats where it was copied from.
    ASSERT_TRUE(program.Keys({"ctrl+a"}));
    usleep(300000);
    ASSERT_TRUE(program.Keys({"ctrl+c"}));
    usleep(300000);
    ASSERT_TRUE(program.Keys({"ctrl+v"}));
    EXPECT_GE(SelWaitForCell(program, "rectselF").x, 0) << "the panel does not show the rectangle selection";
    // One look is enough here, because the wait above has normally seen the panel already
    // switched.
    EXPECT_LT(FindPictureOnScreen(program.Screenshot(), vl::test::LoadLibraryPicture("paintF")).x, 0)
        << "the panel still shows the paint brush chosen";

    // A drag from the patch moves the piece 40 left and 30 up: the patch
    // now starts at (80, 60), and nothing is painted along the way.
    ASSERT_TRUE(program.Drag(on(150, 115), on(110, 85)));
    // The point (90, 70) is ground before the move and lies inside the moved patch, columns 80 to
    // 139 and rows 60 to 109, after it.
    EXPECT_TRUE(SelWaitForChange(program, on(90, 70), kSelPictureColour)) << "the pasted piece did not move";
    {
        const ScreenImage screen = program.Screenshot();
        EXPECT_EQ(screen.At(origin.x + 90, origin.y + 70), kSelPatchColour);
        EXPECT_EQ(screen.At(origin.x + 135, origin.y + 105), kSelPatchColour);
        // The midpoint of the drag from (150, 115) to (110, 85), where a brush stroke would have
        // left paint.
        EXPECT_EQ(screen.At(origin.x + 130, origin.y + 100), kSelPatchColour) << "painted along the drag";
        EXPECT_EQ(screen.At(origin.x + 70, origin.y + 50), kSelPictureColour);
    }

    // Ctrl+Z puts the piece back where it was pasted.
    ASSERT_TRUE(program.Keys({"ctrl+z"}));
    EXPECT_TRUE(SelWaitForChange(program, on(90, 70), kSelPatchColour)) << "undo did not move the piece back";
    {
        const ScreenImage screen = program.Screenshot();
        EXPECT_EQ(screen.At(origin.x + 90, origin.y + 70), kSelPictureColour);
        // While the piece was moved, this point showed the piece's pixel from (190, 145), which is
        // ground; the patch colour here means the piece is back in place.
        EXPECT_EQ(screen.At(origin.x + 150, origin.y + 115), kSelPatchColour);
    }
    // The paste was never saved, so the save question on the way out is answered with No.
    EXPECT_EQ(program.QuitAnswering("alt+n"), 0);
}

} // namespace
