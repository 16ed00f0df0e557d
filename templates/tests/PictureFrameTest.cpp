// Picture frames: fitting and covering, pans, zooms and resizes that keep
// the frame covered, the frame record, and loading a picture from a file.
#include <cstring>
#include <random>

#include "formats/testsupport/CodecTestSupport.h"
#include "imaging/tests/EngineTestSupport.h"
#include "model/FileFormatCalls.h"
#include "model/MediaFile.h"
#include "templates/tests/PageTestSupport.h"

namespace template_test {
namespace {

constexpr Rgb kFrameGreen{30, 180, 60};

// The rectangle from Rect() is in page coordinates, while the one from PlacedRect() is measured
// from the frame's own top-left corner. The expected values in these tests follow from that
// difference.
class PictureFrameTest : public PageTest {
protected:
    // A rectangle frame on the page with a picture of the size (no pixels).
    RectFilledShape* AddFrame(TemplateDatabase* page, const ShortRect& rect, int16_t width, int16_t height,
                              int cover = 1)
    {
        // The page takes the frame over when it is added, so the tests remove a frame through
        // DeleteItem and never delete it themselves.
        auto* frame = new RectFilledShape();
        frame->SetRect(rect);
        // The frame joins the page before it gets its picture, because SetImage fits a picture
        // only in a frame that has a page. The loose frame in the first test shows what happens
        // otherwise.
        EXPECT_EQ(page->AddItem(frame), 1);
        frame->SetImage(new ITmplImage(width, height, 24, 72, 72), cover);
        return frame;
    }
    // Tells whether the picture leaves no gap at any edge. The placed rectangle counts from the
    // frame's corner, so it is held against 0 and the frame's width and height. For a frame (50,
    // 50, 250, 250) the picture must start at or before 0 and end at or after 200 in both
    // directions.
    static bool Covers(const PictureFrameShape& frame)
    {
        const ShortRect& p = frame.PlacedRect();
        const ShortRect& r = frame.Rect();
        return p.left <= 0 && p.top <= 0 && p.right >= r.right - r.left && p.bottom >= r.bottom - r.top;
    }
};

TEST_F(PictureFrameTest, FittingCoversOrFitsTheFrameCentred)
{
    // The expected places come from a target of 204 x 204 for a frame of 200 x 200, two units more
    // on each side. Covering takes the larger ratio: 204/400 = 0.51 and 204/300 = 0.68 give 0.68,
    // so 272 x 204, centred from (200 - 272) / 2 = -36 to 236. Fitting takes the smaller, 0.51, so
    // 204 x 153, and the top at 23.5 is cut to 23.
    struct Case {
        int16_t width, height;
        int cover;
        double scale;
        ShortRect placed;
    } cases[] = {
        {400, 300, 1, 0.68, {-36, -2, 236, 202}},
        {400, 300, 0, 0.51, {-2, 23, 202, 176}},
        {100, 100, 1, 2.04, {-2, -2, 202, 202}},
        {0, 0, 1, 204.0, {-2, -2, 202, 202}}, // a side of 0 counts as 1
    };
    TemplateDatabase page(nullptr, 400, 400);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " cover " + std::to_string(c.cover));
        RectFilledShape* frame = AddFrame(&page, ShortRect(50, 50, 250, 250), c.width, c.height, c.cover);
        EXPECT_NEAR(frame->XScale(), c.scale, 1e-9);
        EXPECT_EQ(frame->YScale(), frame->XScale());
        EXPECT_EQ(RectText(frame->PlacedRect()), RectText(c.placed));
        page.DeleteItem(frame);
    }
    // Without a page the picture keeps its own size.
    RectFilledShape loose;
    // The scale stays at 1 here, but the picture is still centred: (200 - 400) / 2 = -100 across
    // and (200 - 300) / 2 = -50 down.
    loose.SetRect(ShortRect(0, 0, 200, 200));
    loose.SetImage(new ITmplImage(400, 300, 24, 72, 72), 1);
    EXPECT_EQ(loose.XScale(), 1.0);
    EXPECT_EQ(RectText(loose.PlacedRect()), RectText(ShortRect(-100, -50, 300, 250)));
}

// A picture far longer than it is tall (a strip one pixel high on the
// screen) cannot cover a tall frame at its own shape within what page
// coordinates hold: it is held at the largest side they do, still covering
// the frame, and is drawn.
TEST_F(PictureFrameTest, AStripOfAPictureStillCoversAndShowsInATallFrame)
{
    const Rgb red{220, 20, 20}, blue{20, 20, 220}, fill{0, 200, 0};
    ScreenPage screen = MakeScreenPage(300, 300);
    TemplateDatabase* page = screen.page.get();
    // To cover a frame 240 tall, a picture 2 pixels high needs a scale above 120, which makes its
    // 1000 pixels wider than 120000. A 16-bit coordinate ends at 32767, so the shape of the
    // picture has to give way. The second case is the same with the axes exchanged.
    struct Case {
        int width, height;
        ShortRect frame;
    } cases[] = {
        {1000, 2, ShortRect(100, 20, 200, 260)}, // held at 320 x 1
        {2, 1000, ShortRect(20, 100, 260, 200)}, // held at 1 x 320
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto* frame = new RectFilledShape();
        frame->SetRect(c.frame);
        ShapeStyle style = frame->Style();
        // Without an outline, each pixel inside the frame is either fill or picture, which the
        // exact counts below depend on.
        style.lineWidth = 0;
        std::memcpy(style.fillColour, fill.data(), 3);
        frame->SetStyle(style);
        ASSERT_EQ(page->AddItem(frame), 1);
        // The frame takes over the released picture. One half is red and the other blue, so both
        // ends of the strip can be told from the green fill.
        frame->SetImage(MakePicture(c.width, c.height,
                                    [&](int x, int y) { return (c.width > c.height ? x < c.width / 2 : y < c.height / 2) ? red : blue; })
                            .release(),
                        1);
        const ShortRect& p = frame->PlacedRect();
        EXPECT_TRUE(Covers(*frame)) << RectText(p);
        EXPECT_LE(p.right - p.left, kLargestPlacedSide);
        EXPECT_LE(p.bottom - p.top, kLargestPlacedSide);
        // A side of 0 or less would mean that the long shape was squeezed away or that a
        // coordinate wrapped round.
        EXPECT_GT(p.right - p.left, 0);
        EXPECT_GT(p.bottom - p.top, 0);

        screen.view->RedrawAll();
        ASSERT_EQ(screen.view->Update(nullptr), 1);
        int fillPixels = 0, picturePixels = 0;
        for (int y = c.frame.top; y < c.frame.bottom; ++y)
            for (int x = c.frame.left; x < c.frame.right; ++x) {
                const Rgb at = PixelAt(*screen.view, x, y);
                fillPixels += at == fill ? 1 : 0;
                // Red and blue both have a sum of 240 in their first and last parts and 20 in the
                // middle one, and a blend of the two keeps those sums. Pixels where the halves
                // meet therefore count as picture, while the fill, with 0 and 200, does not.
                picturePixels += at[0] + at[2] > 200 && at[1] < 100 ? 1 : 0;
            }
        EXPECT_EQ(fillPixels, 0);
        EXPECT_EQ(picturePixels, (c.frame.right - c.frame.left) * (c.frame.bottom - c.frame.top));
        page->DeleteItem(frame);
        // Each case starts with an empty undo list, so nothing recorded for the deleted frame is
        // carried into the next one.
        ClearTemplateUndo();
    }
}

TEST_F(PictureFrameTest, PansZoomsAndResizesNeverUncoverTheFrame)
{
    TemplateDatabase page(nullptr, 600, 600);
    // The picture starts at a scale of 164/300, about 219 x 164 in a frame of 200 x 160. It has
    // only a few units to spare, so the first long pans and zooms out already run into the limits.
    RectFilledShape* frame = AddFrame(&page, ShortRect(100, 100, 300, 260), 400, 300);
    // The seed is fixed so that a failing step number comes up again when the same build is run
    // once more.
    std::mt19937 random(20260115);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int step = 0; step < 400; ++step) {
        // This is a copy, because the actions below change the frame while the old corners are
        // still needed. Both bounds of pick are included, hence the - 1 that keeps the point
        // inside the right and bottom edges.
        const ShortRect r = frame->Rect();
        const ShortPoint inside(static_cast<int16_t>(pick(r.left, r.right - 1)),
                                static_cast<int16_t>(pick(r.top, r.bottom - 1)));
        switch (pick(0, 2)) {
        case 0:
            // BeginPan notes the starting point and Pan takes the new position, not a distance.
            // Offsets of up to 300 go well past what the picture can spare, so Pan has to hold it
            // at the frame's edges.
            frame->BeginPan(inside);
            frame->Pan(ShortPoint(static_cast<int16_t>(inside.x + pick(-300, 300)),
                                  static_cast<int16_t>(inside.y + pick(-300, 300))));
            break;
        case 1:
            // In about half of the steps Zoom is called without asking whether the picture is
            // larger than the frame. A zoom out of a picture that barely covers is therefore tried
            // too, and Zoom itself has to refuse it.
            if (pick(0, 1) == 0 || frame->IsPictureLargerThanFrame())
                frame->Zoom(inside, pick(0, 1));
            break;
        default: {
            // The resize goes through the mouse handlers, which act by the page's tool, so the
            // select tool is set before the button goes down on a corner.
            page.SetToolMode(kToolSelect);
            const ShortPoint corner = pick(0, 1) == 0 ? ShortPoint(r.left, r.top) : ShortPoint(r.right, r.bottom);
            frame->OnButtonDown(corner);
            frame->OnMouseMove(ShortPoint(static_cast<int16_t>(corner.x + pick(-60, 60)),
                                          static_cast<int16_t>(corner.y + pick(-60, 60))));
            frame->OnButtonUp(ShortPoint(frame->TrackingRect().right, frame->TrackingRect().bottom));
            // A frame squeezed to a sliver is drawn anew.
            const ShortRect now = frame->Rect();
            if (now.right - now.left < 8 || now.bottom - now.top < 8)
            {
                // CoverFrame follows SetRect so that the check after the switch meets a picture
                // placed for the new rectangle and not for the sliver.
                frame->SetRect(ShortRect(100, 100, 300, 260));
                frame->CoverFrame();
            }
            break;
        }
        }
        // The check runs after each step and stops the test at the first failure, so the message
        // names the action that uncovered the frame and not a later one.
        ASSERT_TRUE(Covers(*frame)) << "step " << step << " frame " << RectText(frame->Rect()) << " placed "
                                    << RectText(frame->PlacedRect());
    }
}

TEST_F(PictureFrameTest, ZoomMovesTheClickedPointToTheCentreAndRefusesToUncover)
{
    UndoRecorder undo;
    TemplateDatabase page(nullptr, 600, 600);
    RectFilledShape* frame = AddFrame(&page, ShortRect(100, 100, 300, 300), 1000, 1000);
    // The fit gave the picture a scale of 204/1000 = 0.204. Setting the placed rectangle by hand
    // leaves that scale alone, which is why the zoom below is expected to end near 0.2244 although
    // the picture lies 1000 wide.
    frame->SetPlacedRect(ShortRect(-300, -300, 700, 700));
    // Picture point (360, 380) of the placed picture lies at page (160, 180).
    const ShortPoint clicked(160, 180);
    // The second argument 1 zooms in by a tenth. The clicked point moves from 360 to 396 across
    // and from 380 to 418 down, so the picture must start at 100 - 396 = -296 and 100 - 418 = -318
    // to bring it to the centre.
    frame->Zoom(clicked, 1);
    const ShortRect& p = frame->PlacedRect();
    EXPECT_EQ(p.right - p.left, 1100);
    // The clicked picture point now lies at the frame's centre (200, 200).
    EXPECT_NEAR(100 + p.left + 360 * 1.1, 200, 1.0);
    EXPECT_NEAR(100 + p.top + 380 * 1.1, 200, 1.0);
    EXPECT_NEAR(frame->XScale(), 1.0 * 1.1 * 0.2040, 0.01);
    // Adding the frame, giving it a picture and placing that by hand leave no record, so the
    // zoom's record is the first.
    ASSERT_EQ(undo.records.size(), 1u);
    EXPECT_EQ(undo.records[0]->kind, kUndoPictureZoomed);
    EXPECT_TRUE(undo.records[0]->rectBefore.Equals(ShortRect(-300, -300, 700, 700)));
    EXPECT_TRUE(undo.records[0]->rectAfter.Equals(p));
    EXPECT_NEAR(undo.records[0]->scaleAfter / undo.records[0]->scaleBefore, 1.1, 1e-9);

    // Zooming out through the mouse stops once the picture covers the frame
    // exactly in one direction.
    page.SetToolMode(kToolZoomOut);
    frame->SetPlacedRect(ShortRect(-50, 0, 250, 200)); // as tall as the frame
    // The picture is exactly 200 tall, as the frame is, so any smaller size would leave a gap even
    // though 100 units are spare across. The refused zoom must change nothing and add no undo
    // record.
    frame->OnButtonDown(ShortPoint(200, 200));
    frame->OnButtonUp(ShortPoint(200, 200));
    EXPECT_EQ(RectText(frame->PlacedRect()), RectText(ShortRect(-50, 0, 250, 200)));
    EXPECT_EQ(undo.records.size(), 1u);
    // Now 220 tall, the picture has 20 units to spare, so one step out is carried out and
    // recorded.
    frame->SetPlacedRect(ShortRect(-50, -10, 250, 210));
    frame->OnButtonDown(ShortPoint(200, 200));
    frame->OnButtonUp(ShortPoint(200, 200));
    EXPECT_TRUE(Covers(*frame));
    EXPECT_EQ(undo.records.size(), 2u);
}

TEST_F(PictureFrameTest, PanningRecordsItsUndoAndResizingAtTheTopLeftKeepsThePicturesPlace)
{
    UndoRecorder undo;
    TemplateDatabase page(nullptr, 600, 600);
    RectFilledShape* frame = AddFrame(&page, ShortRect(100, 100, 300, 300), 400, 400);
    frame->SetPlacedRect(ShortRect(-100, -100, 300, 300));

    page.SetToolMode(kToolPan);
    // The pan runs from button down to button up, with IsPanning set in between. However many
    // moves come in the meantime, it leaves one undo record, whose first rectangle is the place
    // before the button went down.
    frame->OnButtonDown(ShortPoint(150, 150));
    EXPECT_EQ(frame->IsPanning(), 1);
    frame->OnMouseMove(ShortPoint(170, 140));
    // From the start at 150 this asks for a shift of 250, which would put the picture's left edge
    // at 150 inside the frame. It is held at 0, the furthest place that still covers.
    frame->OnMouseMove(ShortPoint(400, 400)); // past the picture's edge: held
    frame->OnButtonUp(ShortPoint(400, 400));
    EXPECT_EQ(RectText(frame->PlacedRect()), RectText(ShortRect(0, 0, 400, 400)));
    ASSERT_EQ(undo.records.size(), 1u);
    EXPECT_EQ(undo.records[0]->kind, kUndoPicturePanned);
    EXPECT_TRUE(undo.records[0]->rectBefore.Equals(ShortRect(-100, -100, 300, 300)));
    EXPECT_EQ(frame->IsPanning(), 0);

    // The top-left corner dragged right by 50: the frame narrows, the
    // picture stays where it lay on the page.
    frame->SetPlacedRect(ShortRect(-100, -100, 300, 300));
    page.SetToolMode(kToolSelect);
    frame->OnButtonDown(ShortPoint(100, 100));
    frame->OnMouseMove(ShortPoint(150, 100));
    frame->OnButtonUp(ShortPoint(150, 100));
    EXPECT_EQ(RectText(frame->Rect()), RectText(ShortRect(150, 100, 300, 300)));
    // The frame's left edge moved from 100 to 150, so the placed rectangle moves 50 the other way,
    // from -100 to -150. On the page the picture starts at 100 - 100 = 0 before and 150 - 150 = 0
    // after.
    EXPECT_EQ(RectText(frame->PlacedRect()), RectText(ShortRect(-150, -100, 250, 300)));
    EXPECT_EQ(undo.records.back()->kind, kUndoItemRect);
}

// After a pan the frame is drawn again through its own shape: the corners
// of an ellipse frame show the page, not the picture.
TEST_F(PictureFrameTest, AnEllipseFrameStaysAnEllipseWhenItsPictureWasPanned)
{
    ScreenPage screen = MakeScreenPage(400, 400);
    TemplateDatabase* page = screen.page.get();
    const uint8_t white[3] = {255, 255, 255};
    page->SetPageColor1(white);
    auto* frame = new EllipseFilledShape();
    frame->SetRect(ShortRect(100, 100, 300, 300));
    ShapeStyle style;
    frame->GetStyle(&style);
    style.lineWidth = 0;
    frame->SetStyle(style);
    ASSERT_EQ(page->AddItem(frame), 1);
    frame->SetImage(MakePicture(400, 400, [](int, int) { return kFrameGreen; }).release(), 1);
    // The picture gets 100 units to spare on each side, so the pan of (20, 30) below is carried
    // out in full and not held.
    frame->SetPlacedRect(ShortRect(-100, -100, 300, 300));
    screen.view->RedrawAll();
    ASSERT_EQ(screen.view->Update(nullptr), 1);
    ASSERT_EQ(PixelAt(*screen.view, 200, 200), kFrameGreen);
    // The point (103, 103) lies inside the frame's rectangle but about 137 from the centre,
    // outside the radius of 100. Checking it before the pan shows that the ellipse was drawn
    // properly to begin with. The inner parentheses keep the commas in the braces from splitting
    // the macro's arguments.
    ASSERT_EQ(PixelAt(*screen.view, 103, 103), (Rgb{255, 255, 255}));

    page->SetToolMode(kToolPan);
    frame->OnButtonDown(ShortPoint(200, 200));
    frame->OnMouseMove(ShortPoint(220, 230));
    frame->OnButtonUp(ShortPoint(220, 230));
    // RedrawAll is left out on purpose here: what is drawn is what the pan itself marked as
    // changed, and that is the drawing under test.
    screen.view->Update(nullptr);
    EXPECT_EQ(RectText(frame->PlacedRect()), RectText(ShortRect(-80, -70, 320, 330)));
    EXPECT_EQ(PixelAt(*screen.view, 200, 200), kFrameGreen);
    for (const auto& [x, y] : {std::pair{103, 103}, {296, 103}, {103, 296}, {296, 296}})
        EXPECT_EQ(PixelAt(*screen.view, x, y), (Rgb{255, 255, 255})) << x << "," << y;
}

// Undo of a resize takes the frame back to its size and the picture back
// to where it lay: no part of the frame shows its fill, and Redo gives the
// resized frame its picture again.
TEST_F(PictureFrameTest, UndoingAResizeGivesThePictureBackItsPlace)
{
    const Rgb fill{200, 0, 0};
    ScreenPage screen = MakeScreenPage(300, 300);
    TemplateDatabase* page = screen.page.get();
    auto* frame = new RectFilledShape();
    frame->SetRect(ShortRect(100, 100, 200, 200));
    ShapeStyle style = frame->Style();
    style.lineWidth = 0;
    std::memcpy(style.fillColour, fill.data(), 3);
    frame->SetStyle(style);
    ASSERT_EQ(page->AddItem(frame), 1);
    frame->SetImage(MakePicture(300, 200, [](int, int) { return kFrameGreen; }).release(), 1);
    // This copy of the first place is what Undo must bring back. A 300 x 200 picture in a 100 x
    // 100 frame is scaled by 104/200 = 0.52 to 156 x 104 and lies from (-28, -2) to (128, 102).
    const ShortRect placed = frame->PlacedRect();
    ClearTemplateUndo();
    // Redraws the whole view and counts the pixels in the rectangle that are not the picture's
    // green. A strip of red fill left at an edge shows up as a count above 0.
    auto frameShowsOnlyThePicture = [&](const ShortRect& r) {
        screen.view->RedrawAll();
        EXPECT_EQ(screen.view->Update(nullptr), 1);
        int wrong = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                wrong += PixelAt(*screen.view, x, y) != kFrameGreen ? 1 : 0;
        return wrong;
    };

    struct Drag {
        ShortPoint from, to;
    } drags[] = {
        {{200, 200}, {150, 140}}, // the bottom-right corner in: the picture shrinks with the frame
        {{100, 100}, {160, 130}}, // the top-left corner in: the picture keeps its place on the page
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.from.x);
        page->SetToolMode(kToolSelect);
        // A click in the middle selects the frame first, so that the next button down on its
        // corner starts a resize. The events go through the page here, not straight to the frame.
        page->OnButtonDown(ShortPoint(150, 150));
        page->OnButtonUp(ShortPoint(150, 150));
        page->OnButtonDown(d.from);
        page->OnMouseMove(d.to, 1);
        page->OnButtonUp(d.to);
        const ShortRect resized = frame->Rect();
        const ShortRect resizedPlaced = frame->PlacedRect();
        // Without this check a drag that did nothing would let the undo checks below pass for no
        // reason.
        ASSERT_FALSE(resized.Equals(ShortRect(100, 100, 200, 200)));
        // The selection is dropped before the pixels are counted, since marks drawn for a selected
        // item would count as wrong pixels.
        page->Select(nullptr);
        EXPECT_EQ(frameShowsOnlyThePicture(resized), 0);

        // One call must take back both the frame's rectangle and the picture's place, as the drag
        // changed them together. Restoring the rectangle alone would leave the picture shrunk or
        // shifted in the larger frame.
        UndoTemplateChange();
        EXPECT_EQ(RectText(frame->Rect()), RectText(ShortRect(100, 100, 200, 200)));
        EXPECT_EQ(RectText(frame->PlacedRect()), RectText(placed));
        page->Select(nullptr);
        EXPECT_EQ(frameShowsOnlyThePicture(frame->Rect()), 0);

        RedoTemplateChange();
        EXPECT_EQ(RectText(frame->Rect()), RectText(resized));
        EXPECT_EQ(RectText(frame->PlacedRect()), RectText(resizedPlaced));
        page->Select(nullptr);
        EXPECT_EQ(frameShowsOnlyThePicture(resized), 0);

        // The second undo puts the frame back at (100, 100, 200, 200), where the next drag expects
        // its corners.
        UndoTemplateChange();
        ClearTemplateUndo();
    }
}

// A page file whose frame places its picture where it does not cover the
// frame (turned inside out, short of an edge, or larger than page
// coordinates hold) is read as a frame covered by its picture: the screen
// shows the picture, as a print of the page does, and no placed size from
// the file goes past the largest a zoom reaches.
TEST_F(PictureFrameTest, APlacedRectangleFromAFileIsMadeToCoverTheFrame)
{
    const Rgb fill{0, 200, 0};
    // The journal stays owned by the test, and the images made from it below get a plain pointer.
    // It is declared ahead of the pages so that it outlives the frames that show it.
    std::unique_ptr<JournalDocument> journal =
        LoadJournal(WritePicture("blue.bmp", 60, 40, [](int, int) { return Rgb{20, 20, 220}; }));
    // The frame is 200 x 150, so covering means reaching from 0 or less to at least 200 and 150.
    // In the last case each edge fits in 16 bits, but the width of 60000 does not.
    struct Case {
        const char* name;
        ShortRect placed;
    } cases[] = {
        {"inside out", ShortRect(300, -2, -200, 152)},
        {"short of the right edge", ShortRect(-10, -10, 150, 160)},
        {"empty", ShortRect(0, 0, 0, 0)},
        {"past page coordinates", ShortRect(-30000, -20000, 30000, 20000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file;
        {
            ScreenPage s = MakeScreenPage(300, 200);
            auto* frame = new RectFilledShape();
            frame->SetRect(ShortRect(50, 20, 250, 170));
            ShapeStyle style = frame->Style();
            style.lineWidth = 0;
            std::memcpy(style.fillColour, fill.data(), 3);
            frame->SetStyle(style);
            ASSERT_EQ(s.page->AddItem(frame), 1);
            frame->SetPicture(new ITmplImage(journal.get(), 72, 72), 0);
            frame->SetPlacedRect(c.placed);
            const HFILE out = Create("placed.page");
            ASSERT_EQ(s.page->WriteRecords(out, 0), 0);
            // The file is closed before it is opened again for reading, and the page that wrote it
            // is gone by then, so the frame checked below comes from the file alone.
            _lclose(out);
        }
        ScreenPage s = MakeScreenPage(300, 200);
        const HFILE in = Open("placed.page");
        ASSERT_EQ(s.page->ReadRecords(s.view.get(), in), 1);
        _lclose(in);
        ASSERT_EQ(s.page->GetItemCount(), 1);
        auto* frame = dynamic_cast<PictureFrameShape*>(s.page->GetItemAt(0));
        ASSERT_NE(frame, nullptr);
        const ShortRect& p = frame->PlacedRect();
        EXPECT_TRUE(Covers(*frame)) << RectText(p);
        EXPECT_LE(p.right - p.left, kLargestPlacedSide) << RectText(p);
        EXPECT_LE(p.bottom - p.top, kLargestPlacedSide) << RectText(p);

        s.view->RedrawAll();
        ASSERT_EQ(s.view->Update(nullptr), 1);
        int fillPixels = 0;
        for (int y = 20; y < 170; ++y)
            for (int x = 50; x < 250; ++x)
                fillPixels += PixelAt(*s.view, x, y) == fill ? 1 : 0;
        EXPECT_EQ(fillPixels, 0);
        // The count above only rules out the fill. The centre of the frame, (150, 95), must also
        // be the picture's blue, or a frame left undrawn would pass.
        EXPECT_EQ(PixelAt(*s.view, 150, 95), (Rgb{20, 20, 220}));
        ClearTemplateUndo();
    }

    // A render reading the page at a print resolution keeps a picture that
    // a zoom made larger than the screen's page coordinates.
    {
        ScreenPage s = MakeScreenPage(300, 200);
        auto* frame = new RectFilledShape();
        frame->SetRect(ShortRect(50, 20, 250, 170));
        ASSERT_EQ(s.page->AddItem(frame), 1);
        frame->SetPicture(new ITmplImage(journal.get(), 72, 72), 0);
        // The rectangle is 20000 x 13500 and covers the 200 x 150 frame. The render page must read
        // it back unchanged, without the limit on size that the screen pages above are checked
        // for.
        frame->SetPlacedRect(ShortRect(-9000, -6000, 11000, 7500));
        const HFILE out = Create("zoomed.page");
        ASSERT_EQ(s.page->WriteRecords(out, 0), 0);
        _lclose(out);
        ClearTemplateUndo();
    }
    std::unique_ptr<ITmplRenderView> render = MakePrintPage(72, 300, 200);
    const HFILE in = Open("zoomed.page");
    ASSERT_EQ(render->GetTemplateDatabase()->ReadRecords(render.get(), in), 1);
    _lclose(in);
    auto* zoomed = dynamic_cast<PictureFrameShape*>(render->GetTemplateDatabase()->GetItemAt(0));
    ASSERT_NE(zoomed, nullptr);
    EXPECT_EQ(RectText(zoomed->PlacedRect()), RectText(ShortRect(-9000, -6000, 11000, 7500)));
    ClearTemplateUndo();
}

TEST_F(PictureFrameTest, FrameRecordsRoundTripAndTemplatesLeaveThePictureOut)
{
    ScreenPage s = MakeScreenPage(300, 200);
    auto* frame = new EllipseFilledShape();
    frame->SetRect(ShortRect(20, 10, 220, 160));
    ASSERT_EQ(s.page->AddItem(frame), 1);
    std::unique_ptr<JournalDocument> journal = LoadJournal(WritePicture("frame.bmp", 60, 40, Halves(kFrameGreen, kWhite, 60)));
    frame->SetPicture(new ITmplImage(journal.get(), 72, 72), 0);
    frame->SetPlacedRect(ShortRect(-7, -3, 203, 151));
    ShapeStyle style = frame->Style();
    style.locked = 1;
    frame->SetStyle(style);

    // The value is passed to Write: 0 writes the picture along with the frame, 1 writes a template
    // without it. The template run comes last, so the file left for the cut test below is the
    // short one.
    for (int templ : {0, 1}) {
        SCOPED_TRACE(templ);
        s.page->SetFileHandle(Create("frame.rec"));
        EXPECT_EQ(frame->Write(templ), 0);
        _lclose(s.page->GetFileHandle());
        const std::string bytes = Bytes("frame.rec");
        ASSERT_GE(bytes.size(), 66u);
        // The frame's own 30 bytes follow 36 others, and the picture's data, if any, starts at
        // byte 66.
        const std::string record = bytes.substr(36, 30);
        EXPECT_EQ(record.substr(0, 2), std::string(2, '\0'));
        // The four sides are 16-bit numbers with the low byte first: -7 is f9 ff, -3 is fd ff, 203
        // is cb 00 and 151 is 97 00. The length of 8 is given because the text holds zero bytes,
        // where a plain C string would end.
        EXPECT_EQ(record.substr(18, 8), std::string("\xf9\xff\xfd\xff\xcb\0\x97\0", 8));
        EXPECT_EQ(record[26], templ == 0 ? 1 : 0);
        EXPECT_EQ(record[28], 1);
        EXPECT_EQ(bytes.size() > 66u, templ == 0);

        s.page->SetFileHandle(Open("frame.rec"));
        // This constructor reads the frame from the page's current file handle, so the handle has
        // to be set before it and may be closed right after it.
        EllipseFilledShape back(s.page.get());
        _lclose(s.page->GetFileHandle());
        ASSERT_EQ(back.ErrorFlag(), 0);
        EXPECT_EQ(back.XScale(), frame->XScale());
        EXPECT_TRUE(back.PlacedRect().Equals(frame->PlacedRect()));
        EXPECT_EQ(back.Style().locked, 1);
        EXPECT_EQ(back.Picture() != nullptr, templ == 0);
        // Write finds its file through the page, and reading did not put this frame on one. It is
        // detached again below, before the local object goes out of scope, because the page does
        // not own it.
        back.SetDatabase(s.page.get());
        s.page->SetFileHandle(Create("again.rec"));
        EXPECT_EQ(back.Write(templ), 0);
        _lclose(s.page->GetFileHandle());
        // Writing what was read must give the same bytes, which also covers those that are not
        // checked one by one above.
        EXPECT_EQ(Bytes("again.rec"), bytes);
        back.SetDatabase(nullptr);
    }
    // A cut frame record fails the frame.
    const std::string whole = Bytes("frame.rec");
    // The first 50 bytes hold 14 of the frame record's 30, so the cut comes before the placed
    // rectangle at byte 54.
    Put("cut.rec", whole.substr(0, 50));
    s.page->SetFileHandle(Open("cut.rec"));
    EllipseFilledShape cut(s.page.get());
    _lclose(s.page->GetFileHandle());
    EXPECT_EQ(cut.ErrorFlag(), -1);
}

TEST_F(PictureFrameTest, DoubleClickLoadsAPictureFromAFile)
{
    UndoRecorder undo;
    // The lambda below captures nothing and reaches the name because it is static. A static also
    // outlives the test, so it is cleared at the end.
    static std::string chosen;
    // The current table is copied first, so that the other calls stay as they were and just the
    // file choice is replaced.
    FileFormatCalls calls = GetFileFormatCalls();
    calls.chooseImageFileForEntry = [](MediaFile* entry) {
        // A return of 0 stands for a cancelled dialog: the frame must then show no message and
        // keep what it has. A return of 1 makes it load the named file. The name is set before
        // IdentifyFile, which needs it.
        if (chosen.empty())
            return 0;
        entry->SetFileName(chosen.c_str());
        if (ImageEntry* image = entry->AsImageEntry())
            image->IdentifyFile();
        return 1;
    };
    SetFileFormatCalls(&calls);

    ScreenPage s = MakeScreenPage(300, 200);
    auto* frame = new RectFilledShape();
    frame->SetRect(ShortRect(20, 20, 120, 120));
    ASSERT_EQ(s.page->AddItem(frame), 1);

    // The cases share one frame, so their order matters: the two that load nothing come first,
    // while the frame is still without a picture.
    struct Case {
        std::string file;
        size_t boxes;
        bool picture;
    } cases[] = {
        {"", 0, false},                                   // cancelled
        {temp_.Path("missing.bmp"), 1, false},           // no such file: 10002
        {WritePicture("chosen.bmp", 50, 30, Halves(kFrameGreen, kFrameGreen, 50)), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        chosen = c.file;
        app_->boxes.clear();
        // The answer is queued before the double click, for the message box that a failed load
        // shows while OnDoubleClick is still running.
        app_->answers = {IDOK};
        frame->OnDoubleClick(ShortPoint(50, 50));
        EXPECT_EQ(app_->boxes.size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(app_->boxes[0].text, ResourceString(kPictureLoadFailedMessage));
        }
        EXPECT_EQ(frame->Picture() != nullptr, c.picture);
    }
    // The cancelled and the failed load leave no undo record, so the single record is that of the
    // last case, going from no picture to one 50 wide.
    ASSERT_EQ(undo.records.size(), 1u);
    EXPECT_EQ(undo.records[0]->kind, kUndoItemPicture);
    EXPECT_EQ(undo.records[0]->pictureBefore, nullptr);
    ASSERT_NE(undo.records[0]->pictureAfter, nullptr);
    EXPECT_EQ(undo.records[0]->pictureAfter->Width(), 50);
    EXPECT_EQ(frame->Picture()->Width(), 50);
    EXPECT_EQ(s.page->IsModified(), 1);
    chosen.clear();

    // Drawn, the frame shows the picture over its whole inside.
    frame->Draw(nullptr);
    // The two points lie just inside opposite corners of the frame (20, 20, 120, 120), so the 50 x
    // 30 picture must have been enlarged to cover it and not merely centred at its own size.
    EXPECT_EQ(PixelAt(*s.view, 22, 22), kFrameGreen);
    EXPECT_EQ(PixelAt(*s.view, 117, 117), kFrameGreen);
}

// The BMP files the open path reads load into a frame with the pixels
// ImageMagick reads from them, whatever their depth and header; the files
// the reader does not take (32 bits with an alpha byte) load nothing: the
// frame says it cannot read the file (the Open dialog, stood in for here,
// names the reason before that, as it does for documents).
TEST_F(PictureFrameTest, BmpFilesOfAPeerToolLoadIntoAFrameAsImageMagickReadsThem)
{
    static std::string chosen;
    FileFormatCalls calls = GetFileFormatCalls();
    calls.chooseImageFileForEntry = [](MediaFile* entry) {
        entry->SetFileName(chosen.c_str());
        if (ImageEntry* image = entry->AsImageEntry())
            image->IdentifyFile();
        return 1;
    };
    SetFileFormatCalls(&calls);
    ScreenPage s = MakeScreenPage(300, 200);
    struct Case {
        const char* name;
        const char* convert; // ImageMagick's arguments before the file name
        bool loads;
    } cases[] = {
        {"rgb.bmp", "-size 37x23 gradient:red-blue", true},
        {"v3.bmp", "-size 37x23 gradient:red-blue BMP3:", true},
        {"palette8.bmp", "-size 37x23 plasma:fractal -seed 3 -colors 200 -type palette -compress none BMP3:", true},
        {"palette4.bmp", "-size 37x23 gradient:red-blue -colors 16 -type palette -compress none BMP3:", true},
        {"grey.bmp", "-size 37x23 gradient:black-white -type grayscale -compress none BMP3:", true},
        {"two.bmp", "-size 37x23 pattern:checkerboard -monochrome BMP3:", true},
        {"alpha3.bmp", "-size 37x23 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel "
                       "-define bmp3:alpha=true BMP3:", false},
        {"alpha4.bmp", "-size 37x23 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel "
                       "-define bmp:format=bmp4 BMP4:", false},
    };
    bool converted = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chosen = temp_.Path(c.name);
        std::string args = c.convert;
        std::string prefix;
        // A last word that ends in a colon names the output format and has to stand directly
        // before the file name. "gradient:red-blue BMP3:" is therefore split, and the command ends
        // in 'BMP3:<path>'. Arguments without such a word keep an empty prefix.
        if (const size_t space = args.rfind(' '); space != std::string::npos && args.back() == ':') {
            prefix = args.substr(space + 1);
            args.erase(space);
        }
        // A file that convert cannot write is passed over, and the test is reported as skipped
        // only when none could be made.
        if (!vl::test::RunCommand("convert " + args + " '" + prefix + chosen + "' 2>/dev/null"))
            continue;
        converted = true;
        std::string theirs;
        // The reference is plain RGB without a header, three bytes a pixel: 37 * 23 * 3 = 2553
        // bytes.
        ASSERT_TRUE(vl::test::RunCommand("convert '" + chosen + "' -alpha off -depth 8 rgb:-", &theirs));

        // Each case gets a new frame, so a picture left from an earlier one cannot pass for a
        // load. The frames lie on top of each other, which does no harm because the double click
        // goes straight to the frame.
        auto* frame = new RectFilledShape();
        frame->SetRect(ShortRect(20, 20, 120, 120));
        ASSERT_EQ(s.page->AddItem(frame), 1);
        app_->boxes.clear();
        app_->answers = {IDOK};
        frame->OnDoubleClick(ShortPoint(50, 50));
        if (!c.loads) {
            EXPECT_EQ(frame->Picture(), nullptr);
            ASSERT_EQ(app_->boxes.size(), 1u);
            EXPECT_EQ(app_->boxes[0].text, ResourceString(kPictureLoadFailedMessage));
            continue;
        }
        EXPECT_TRUE(app_->boxes.empty());
        ASSERT_NE(frame->Picture(), nullptr);
        ASSERT_EQ(frame->Picture()->Width(), 37);
        ASSERT_EQ(frame->Picture()->Height(), 23);
        const std::vector<uint8_t> ours = ReadPlanePixels(frame->Picture()->Image()->planes[0], 0x07);
        // The sizes must agree before the comparison, since std::equal is given no end for the
        // second range and would read past a shorter one.
        ASSERT_EQ(ours.size(), theirs.size());
        EXPECT_TRUE(std::equal(ours.begin(), ours.end(), reinterpret_cast<const uint8_t*>(theirs.data())));

        // A document opened from the same file holds the same pixels.
        std::unique_ptr<JournalDocument> opened = LoadJournal(chosen);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(ReadPlanePixels(opened->GetImage()->planes[0], 0x07), ours);
    }
    chosen.clear();
    if (!converted)
        GTEST_SKIP() << "ImageMagick's convert is missing";
}

// An application that opens the pending journal document as a new image
// document, as the program's does.
class EditingApp : public imagedoc_test::TestApp {
public:
    void NewJournalDocument() override
    {
        auto* document = new CVellunaMFCDoc;
        // The qualified name runs the open of ImageDocumentData itself, even if the document class
        // overrides it. A document that fails to open is deleted here, and one that opens is kept
        // in the list for the test to close.
        if (!document->ImageDocumentData::OnOpenDocument(FilePath("")))
            delete document;
        else
            opened.push_back(document);
    }
    std::vector<CVellunaMFCDoc*> opened;
};

TEST_F(PictureFrameTest, APictureEditedAsAnImageDocumentComesBackWhenTheDocumentCloses)
{
    // The fixture's application is replaced before a page exists. app_ has to take the new object,
    // or the fixture would be left with a deleted one, while app keeps the type that gives access
    // to the opened list.
    delete app_;
    auto* app = new EditingApp;
    app_ = app;
    ScreenPage s = MakeScreenPage(300, 200);
    auto* frame = new RectFilledShape();
    frame->SetRect(ShortRect(20, 20, 120, 120));
    ASSERT_EQ(s.page->AddItem(frame), 1);
    std::unique_ptr<JournalDocument> source = LoadJournal(WritePicture("edit.bmp", 60, 40, Halves(kFrameGreen, kWhite, 60)));
    frame->SetPicture(new ITmplImage(source.get(), 72, 72), 0);
    // The flag is cleared after the setup, so that finding it set later shows that closing the
    // edited document changed the page.
    s.page->SetModified(0);

    frame->OpenPictureForEditing();
    ASSERT_EQ(app->opened.size(), 1u);
    EXPECT_EQ(frame->IsPictureEdited(), 1);
    // While the document is open the frame takes no other picture, because the edited one is still
    // to come back to it.
    EXPECT_EQ(frame->CanTakePicture(), 0);
    JournalDocument* edited = frame->Picture()->EditJournal();
    ASSERT_NE(edited, nullptr);
    // Editing works on a journal of its own beside the picture's. On closing, that journal becomes
    // the picture's journal, as the checks after Close show.
    EXPECT_NE(edited, frame->Picture()->Journal());
    // The image points back at the frame through its PictureFrameBase part. The cast picks that
    // base, so that the pointers compared have the same type and address.
    EXPECT_EQ(edited->GetImage()->pictureEdit, static_cast<PictureFrameBase*>(frame));

    Close(app->opened[0]);
    EXPECT_EQ(frame->IsPictureEdited(), 0);
    EXPECT_EQ(frame->CanTakePicture(), 1);
    EXPECT_EQ(frame->Picture()->Journal(), edited);
    EXPECT_EQ(frame->Picture()->IsLoaded(), 1);
    EXPECT_EQ(s.page->IsModified(), 1);

    // A frame deleted while its picture is edited leaves the document to
    // close on its own.
    app->opened.clear();
    frame->OpenPictureForEditing();
    ASSERT_EQ(app->opened.size(), 1u);
    s.page->DeleteItem(frame);
    // Deleting the frame must clear the link from the document's image. Otherwise closing the
    // document would hand the picture back to a frame that no longer exists.
    EXPECT_EQ(app->opened[0]->GetImage()->pictureEdit, nullptr);
    Close(app->opened[0]);
}

} // namespace
} // namespace template_test
