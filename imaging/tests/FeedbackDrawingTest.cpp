// Feedback drawing on image-window records: inverted figures undo
// themselves, plain ones draw in black, the hatch and the marching ants
// follow their patterns, and a record without a drawing context borrows its
// window's for the one call.
#include "services/FeedbackDrawing.h"

#include "imaging/image/ImageRegistry.h"
#include "imaging/image/ImageWindows.h"
#include "platform/testsupport/OwnerWindow.h"
#include "platform/tests/GdiTestUtil.h"
#include "platform/win/Display.h"
#include "platform/win/TestDriver.h"
#include "platform/win/User.h"
#include "services/ImageWindowAccess.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Pins down feedback drawing by reading pixels back from a 60 x 60 memory canvas, and in the last
// test from a real window. A fixture hands the canvas's drawing context to a window record, paints
// a known background and takes snapshots that the tests compare before and after a drawing call.
// The feedback pen and the marching ants' phase live outside the record and carry over from call
// to call, so the fixture resets both around each test. The pattern tests also compute the
// expected bits themselves and match them pixel by pixel.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class FeedbackDrawingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitImageRegistry();
        ResetMarchingAnts();
        // Pen and ants state outlasts a test, so it is set here as well as in TearDown; neither a
        // test run earlier nor one run later sees a changed pen or phase.
        SetFeedbackPen(0, 0);
        record_.dc = canvas_.dc;
        Paint();
    }
    void TearDown() override
    {
        SetFeedbackPen(0, 0);
        ResetMarchingAnts();
    }

    // A background of many colours, so that inverting shows everywhere.
    void Paint()
    {
        // The largest channel value is 59 * 4 = 236, so nothing wraps past a byte. Only pixel (0,
        // 0) is black and none is white, so a black or white reading elsewhere must come from a
        // drawing.
        for (int y = 0; y < canvas_.h; ++y)
            for (int x = 0; x < canvas_.w; ++x)
                SetPixel(canvas_.dc, x, y, RGB(x * 4, y * 4, (x + y) * 2));
    }
    std::vector<COLORREF> Pixels() const
    {
        // Rows follow each other from the top, so pixel (x, y) is at index y * w + x: (20, 20) is
        // entry 1220 of 3600.
        std::vector<COLORREF> p;
        for (int y = 0; y < canvas_.h; ++y)
            for (int x = 0; x < canvas_.w; ++x)
                p.push_back(canvas_.At(x, y));
        return p;
    }
    void Clear(COLORREF colour)
    {
        HBRUSH brush = CreateSolidBrush(colour);
        // FillRect leaves out the right and bottom edges, so 60 as the limit covers pixels 0 to
        // 59.
        RECT all{0, 0, canvas_.w, canvas_.h};
        FillRect(canvas_.dc, &all, brush);
        DeleteObject(brush);
    }

    gditest::Canvas canvas_{60, 60};
    // Zeroed apart from the drawing context, which SetUp borrows from the canvas; the canvas is
    // declared first and so outlives the record.
    ImageWindowRecord record_{};
};

TEST_F(FeedbackDrawingTest, InvertedFiguresDrawnTwiceLeaveNoTrace)
{
    const ImageWindowRecord* r = &record_;
    const ShortRect box(8, 10, 41, 37);
    struct Case {
        const char* name;
        std::function<void()> draw;
    };
    const std::vector<Case> cases = {
        {"line", [&] { DrawFeedbackLine(r, 3, 4, 50, 33, 2, 1); }},
        {"wide line", [&] { DrawFeedbackLine(r, 3, 40, 50, 12, 2, 3); }},
        {"line with the feedback pen",
         [&] {
             // The pen is set and cleared inside the lambda because the lambda runs twice: both
             // runs must use the same pen, and the cases after it must not inherit it.
             SetFeedbackPen(PS_DOT, 1);
             DrawFeedbackLine(r, 5, 5, 55, 20, 2, 4);
             SetFeedbackPen(0, 0);
         }},
        {"rectangle", [&] { DrawFeedbackRect(r, 5, 6, 40, 30, kFeedbackInvert, 1); }},
        {"wide rectangle", [&] { DrawFeedbackRect(r, 5, 6, 40, 30, kFeedbackInvert, 3); }},
        {"filled rectangle", [&] { DrawFeedbackRect(r, 5, 6, 40, 30, kFeedbackInvert | kFeedbackFillBlack, 1); }},
        {"rounded rectangle", [&] { DrawFeedbackRoundRect(r, 4, 4, 50, 44, 12, 10, kFeedbackInvert, 1); }},
        {"filled rounded rectangle",
         [&] { DrawFeedbackRoundRect(r, 4, 4, 50, 44, 12, 10, kFeedbackInvert | kFeedbackFillBlack, 2); }},
        {"ellipse", [&] { DrawFeedbackEllipse(r, 6, 9, 52, 40, kFeedbackInvert, 1); }},
        {"filled ellipse", [&] { DrawFeedbackEllipse(r, 6, 9, 52, 40, kFeedbackInvert | kFeedbackFillBlack, 1); }},
        {"shaded black", [&] { DrawShadedRect(r, 3, 3, 30, 50, kFeedbackInvert, kShadeBlack); }},
        {"shaded grey ellipse", [&] { DrawShadedEllipse(r, 3, 3, 30, 50, kFeedbackInvert, kShadeLightGrey); }},
        {"shaded outline", [&] { DrawShadedRect(r, 3, 3, 30, 50, kFeedbackInvert, 1); }},
        {"marquee outline", [&] { DrawMarqueeRect(r, box, 2, kMarqueeOutline); }},
    };
    for (const Case& c : cases) {
        // A fresh background for each case keeps the remains of a failed one out of the next
        // comparison.
        Paint();
        const std::vector<COLORREF> before = Pixels();
        c.draw();
        // Without this check a figure that draws nothing would pass the second one.
        EXPECT_NE(Pixels(), before) << c.name << ": the first drawing shows";
        c.draw();
        EXPECT_EQ(Pixels(), before) << c.name << ": the second drawing takes it away";
    }
}

TEST_F(FeedbackDrawingTest, PlainFiguresDrawInBlackOrTheirShade)
{
    // No pen and no brush: nothing at all.
    std::vector<COLORREF> before = Pixels();
    DrawFeedbackRect(&record_, 5, 5, 40, 40, 0, 0);
    EXPECT_EQ(Pixels(), before);
    // Style 0 outlines only invert; drawn over they leave nothing.
    DrawMarqueeRect(&record_, ShortRect(5, 5, 40, 40), 0, kMarqueeOutline);
    EXPECT_EQ(Pixels(), before);

    // A two-pixel black outline, the inside untouched.
    DrawFeedbackRect(&record_, 10, 10, 30, 30, 0, 2);
    // Counts black across the left edge at x = 10, from 7 to 13. Exactly two must be found and one
    // of them is x = 10, which leaves open whether the other lies outside or inside.
    int edge = 0;
    for (int x = 7; x < 14; ++x)
        edge += canvas_.At(x, 20) == kBlack;
    EXPECT_EQ(edge, 2);
    EXPECT_EQ(canvas_.At(10, 20), kBlack);
    // Row 29, not 30: GDI rectangles stop one short of their bottom coordinate.
    EXPECT_EQ(canvas_.At(20, 29), kBlack);
    EXPECT_EQ(canvas_.At(20, 20), before[20 * canvas_.w + 20]);

    // The edge is listed apart from the inside because a shaded figure is outlined in its own
    // shade; light grey has no black border.
    struct Shade {
        int16_t shade;
        COLORREF inside;
        COLORREF edge;
    };
    const Shade shades[] = {{kShadeBlack, kBlack, kBlack},
                            {kShadeWhite, kWhite, kWhite},
                            {kShadeLightGrey, RGB(192, 192, 192), RGB(192, 192, 192)}};
    for (const Shade& s : shades) {
        Paint();
        // The background at the three points read is (80, 80, 80), (40, 60, 50) and (160, 160,
        // 160), none of them a shade in the table, so a match proves the drawing. The rectangle
        // and the ellipse lie corner to corner and can share one background.
        DrawShadedRect(&record_, 10, 10, 30, 30, 0, s.shade);
        EXPECT_EQ(canvas_.At(20, 20), s.inside) << s.shade;
        EXPECT_EQ(canvas_.At(10, 15), s.edge) << s.shade;
        DrawShadedEllipse(&record_, 30, 30, 50, 50, 0, s.shade);
        EXPECT_EQ(canvas_.At(40, 40), s.inside) << s.shade;
    }
    // Any other shade: a black outline, nothing filled.
    Paint();
    before = Pixels();
    DrawShadedRect(&record_, 10, 10, 30, 30, 0, 7);
    EXPECT_EQ(canvas_.At(10, 15), kBlack);
    EXPECT_EQ(canvas_.At(20, 20), before[20 * canvas_.w + 20]);

    // Colour frames close their corners; a filled triangle is black inside.
    Clear(kWhite);
    DrawColorFrame(&record_, 5, 5, 20, 15, 200, 0, 0);
    // Unlike the rectangles above, the frame includes its right and bottom coordinates: (20, 15)
    // itself is coloured.
    for (POINT p : {POINT{5, 5}, POINT{20, 5}, POINT{20, 15}, POINT{5, 15}, POINT{12, 5}, POINT{5, 10}})
        EXPECT_EQ(canvas_.At(p.x, p.y), RGB(200, 0, 0)) << p.x << "," << p.y;
    const ShortPoint triangle[3] = {ShortPoint(30, 30), ShortPoint(55, 30), ShortPoint(30, 55)};
    DrawFilledTriangle(&record_, triangle);
    // The slanted side runs along x + y = 85; (35, 35) sums to 70 and so is well inside.
    EXPECT_EQ(canvas_.At(35, 35), kBlack);
    EraseShortRect(&record_, ShortRect(0, 0, 60, 60));
    EXPECT_EQ(canvas_.At(35, 35), kWhite);
}

TEST_F(FeedbackDrawingTest, HatchIsDrawnOnWhite)
{
    DrawFeedbackRect(&record_, 8, 8, 48, 48, kFeedbackHatchOnWhite, 0);
    int black = 0;
    int white = 0;
    // Samples 12 to 35 look up to 8 pixels further, to 43, which stays inside the rectangle's 8 to
    // 48.
    for (int y = 12; y < 36; ++y) {
        for (int x = 12; x < 36; ++x) {
            const COLORREF c = canvas_.At(x, y);
            ASSERT_TRUE(c == kBlack || c == kWhite) << x << "," << y;
            (c == kBlack ? black : white)++;
            // An 8 x 8 pattern of diagonal lines.
            EXPECT_EQ(canvas_.At(x + 8, y), c);
            EXPECT_EQ(canvas_.At(x, y + 8), c);
            if (c == kBlack) {
                EXPECT_TRUE(canvas_.At(x + 1, y + 1) == kBlack || canvas_.At(x + 1, y - 1) == kBlack) << x << "," << y;
            }
        }
    }
    // A plain white or plain black area would also repeat every 8 pixels; these two counts rule
    // both out.
    EXPECT_GT(black, 0);
    EXPECT_GT(white, black);
    // The drawing context's own background is left as it was.
    EXPECT_EQ(GetBkMode(canvas_.dc), OPAQUE);
    EXPECT_EQ(GetBkColor(canvas_.dc), kWhite);
    // Values other than the defaults show that the old ones are saved and restored, not just set
    // to OPAQUE and white.
    SetBkMode(canvas_.dc, TRANSPARENT);
    SetBkColor(canvas_.dc, RGB(1, 2, 3));
    DrawFeedbackRect(&record_, 8, 8, 48, 48, kFeedbackHatchOnWhite, 0);
    EXPECT_EQ(GetBkMode(canvas_.dc), TRANSPARENT);
    EXPECT_EQ(GetBkColor(canvas_.dc), RGB(1, 2, 3));
}

TEST_F(FeedbackDrawingTest, MarchingAntsStepThroughEightPhases)
{
    // Each phase is the one before rotated right by one bit within a byte: 0x0F becomes 0x87 as
    // its low bit wraps to the top. The eighth is 0xF0, the phase the pattern below starts from.
    const uint16_t phases[] = {0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1, 0xF0};
    EXPECT_EQ(GetMarchingAntsPhase(), kMarchingAntsStart);
    for (uint16_t phase : phases)
        EXPECT_EQ(AdvanceMarchingAnts(), phase);

    uint16_t rows[8];
    // With 0 the pattern is built from the present phase, each row rotated one bit further than
    // the row above, which makes the diagonal. With 1 the phase moves on first, so row 0 becomes
    // 0x78.
    MakeMarchingAntsPattern(rows, 0);
    const uint16_t still[8] = {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1};
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(rows[r], still[r]) << r;
    MakeMarchingAntsPattern(rows, 1);
    EXPECT_EQ(rows[0], 0x78);
    EXPECT_EQ(rows[7], 0xF0);
    ResetMarchingAnts();

    // Each call moves the ants on; the eighth after the first shows the
    // first picture again.
    const ShortRect box(4, 6, 53, 50);
    DrawMarqueeRect(&record_, box, 0, kMarqueeMarchingAnts);
    const std::vector<COLORREF> first = Pixels();
    DrawMarqueeRect(&record_, box, 0, kMarqueeMarchingAnts);
    EXPECT_NE(Pixels(), first);
    // Seven more calls make eight after the first, a full turn of the phases. The pictures can
    // only match because the ants overwrite what is there instead of inverting it.
    for (int i = 0; i < 7; ++i)
        DrawMarqueeRect(&record_, box, 0, kMarqueeMarchingAnts);
    EXPECT_EQ(Pixels(), first);
    // The frame alone is drawn (the inside keeps the background), in two
    // colours repeating every 8 pixels.
    EXPECT_EQ(canvas_.At(20, 20), RGB(20 * 4, 20 * 4, 40 * 2));
    for (int x = 4; x < 45; ++x)
        EXPECT_EQ(canvas_.At(x, 6), canvas_.At(x + 8, 6)) << x;
    int blackOnTop = 0;
    for (int x = 4; x < 53; ++x) {
        const COLORREF c = canvas_.At(x, 6);
        ASSERT_TRUE(c == kBlack || c == kWhite) << x;
        blackOnTop += c == kBlack;
    }
    // The top edge has 49 pixels; a pattern with four of eight bits set gives 24 or 25 black ones,
    // so the limits are loose.
    EXPECT_GT(blackOnTop, 10);
    EXPECT_LT(blackOnTop, 40);
}

TEST_F(FeedbackDrawingTest, DottedLineFollowsTheAntsPattern)
{
    Clear(RGB(0, 128, 0));
    AdvanceMarchingAnts(); // any phase: the line reads the pattern as it stands
    uint16_t rows[8];
    MakeMarchingAntsPattern(rows, 0);
    // Bit 7 is the leftmost pixel, a set bit is white, and the grid is anchored at the window's
    // origin, not the line's start. One step after the reset row 5 is 0xC3: (2, 5) reads bit 5,
    // clear, so black; (6, 5) reads bit 1, set, so white.
    auto expected = [&](int x, int y) { return ((rows[y & 7] >> (7 - (x & 7))) & 1) != 0 ? kWhite : kBlack; };

    DrawDottedLine(&record_, 2, 5, 50, 5);
    for (int x = 2; x < 50; ++x)
        EXPECT_EQ(canvas_.At(x, 5), expected(x, 5)) << x;
    EXPECT_EQ(canvas_.At(50, 5), RGB(0, 128, 0)); // the end point is not drawn
    // 37 pixels across and 37 down, so pixel i falls exactly on (3 + i, 10 + i) with no rounding.
    DrawDottedLine(&record_, 3, 10, 40, 47);
    for (int i = 0; i < 37; ++i)
        EXPECT_EQ(canvas_.At(3 + i, 10 + i), expected(3 + i, 10 + i)) << i;
    // Starting left of and above the window keeps the same grid.
    DrawDottedLine(&record_, -13, 20, 30, 20);
    // A pattern restarted at the line's own start would be 13 pixels along at x = 0, 5 off the
    // grid, and would fail here.
    for (int x = 0; x < 30; ++x)
        EXPECT_EQ(canvas_.At(x, 20), expected(x, 20)) << x;
    DrawDottedLine(&record_, 25, -9, 25, 30);
    for (int y = 0; y < 30; ++y)
        EXPECT_EQ(canvas_.At(25, y), expected(25, y)) << y;
}

TEST_F(FeedbackDrawingTest, RecordWithoutDrawingContextBorrowsItsWindows)
{
    vl::platform::test::UiDriver ui;
    HWND window = vl::test::MakeOwnerWindow("View", 50, 50, 200, 150);
    ui.PumpUntilIdle();
    ImageWindowRecord view{};
    view.window = window;
    // The baseline for the checks below: a context borrowed and not released would raise the
    // count.
    const int held = vl::platform::HeldWindowDCs();

    DrawFeedbackRect(&view, 10, 10, 60, 50, kFeedbackFillBlack, 1);
    DrawMarqueeRect(&view, ShortRect(5, 5, 80, 70), 0, kMarqueeMarchingAnts);
    DrawDottedLine(&view, 0, 90, 100, 90);
    DrawFeedbackLine(&view, 0, 100, 100, 100, 0, 1);
    EXPECT_EQ(vl::platform::HeldWindowDCs(), held);

    HDC dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, 30, 30), kBlack);
    EXPECT_EQ(GetPixel(dc, 50, 100), kBlack);
    ReleaseDC(window, dc);

    // Without the imaging layer's readers nothing is drawn at all.
    SetImageWindowAccess(nullptr);
    DrawFeedbackRect(&view, 100, 100, 150, 140, kFeedbackFillBlack, 1);
    DrawDottedLine(&view, 0, 120, 100, 120);
    dc = GetDC(window);
    // No earlier figure touched (120, 120), and the dotted line ends before x = 100, so black here
    // could only come from the filled rectangle.
    EXPECT_NE(GetPixel(dc, 120, 120), kBlack);
    ReleaseDC(window, dc);
    // The readers are shared by the whole process, so they are put back for the tests that follow.
    InstallImageWindowAccess();
    EXPECT_EQ(vl::platform::HeldWindowDCs(), held);
    EXPECT_TRUE(ui.Failures().empty());
}

} // namespace
