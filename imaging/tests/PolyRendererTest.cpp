// The scan-line polygon filler: fill rules, vertex rules, anti-aliasing,
// failures and the limits that keep every write inside its buffers.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/raster/PolyRenderer.h"
#include "imaging/tests/RasterTestCanvas.h"

namespace {

using Picture = std::vector<std::string>;

void Polygon(PolyRenderer& renderer, std::initializer_list<PolyPoint> points)
{
    bool first = true;
    for (const PolyPoint& p : points) {
        if (first)
            renderer.MoveTo(p.x, p.y);
        else
            renderer.LineTo(p.x, p.y);
        first = false;
    }
}

std::vector<PolyPoint> StarPoints(float cx, float cy, float radius)
{
    // A pentagram drawn point to point, every side turning the same way.
    std::vector<PolyPoint> points;
    for (int i = 0; i < 5; ++i) {
        double angle = -M_PI / 2 + i * 4 * M_PI / 5;
        points.push_back({float(cx + radius * std::cos(angle)), float(cy + radius * std::sin(angle))});
    }
    return points;
}

TEST(PolyRendererTest, EmptyAndFlatPathsDrawNothing)
{
    RasterTestCanvas canvas(8, 8);
    {
        PolyRenderer renderer(RasterTestCanvas::Solid, nullptr, nullptr, 1, 1, &canvas);
        renderer.FillOddEven();
        renderer.LineTo(3, 3); // no subpath open: ignored
        renderer.FillWinding();
    }
    {
        // Every point on the same sub-row.
        PolyRenderer renderer(RasterTestCanvas::Solid, nullptr, nullptr, 4, 4, &canvas);
        Polygon(renderer, {{1, 2.0f}, {6, 2.1f}, {3, 2.2f}});
        renderer.FillWinding();
        EXPECT_EQ(0, renderer.State());
    }
    EXPECT_EQ(0, canvas.solidCalls + canvas.partialCalls);
}

TEST(PolyRendererTest, FlatBottomApexAndVVertexRules)
{
    // A flat-bottomed triangle: the apex row is one pixel, the bottom side's
    // row stays empty because horizontal sides are dropped and edges end
    // before their end row.
    RasterTestCanvas up(9, 6);
    {
        PolyRenderer renderer(RasterTestCanvas::Solid, nullptr, nullptr, 1, 1, &up);
        Polygon(renderer, {{4, 0}, {8, 4}, {0, 4}});
        renderer.FillOddEven();
    }
    EXPECT_EQ((Picture {
                  "....#....",
                  "...###...",
                  "..#####..",
                  ".#######.",
                  ".........",
                  ".........",
              }),
              up.Picture());
    EXPECT_TRUE(up.sawNullOpacity);
    EXPECT_FALSE(up.sawOpacity);

    // A V-shaped lowest vertex: both sides stay through it, so its row gets a
    // one-pixel span; the flat top side is filled.
    RasterTestCanvas down(9, 6);
    {
        PolyRenderer renderer(RasterTestCanvas::Solid, nullptr, nullptr, 1, 1, &down);
        Polygon(renderer, {{0, 0}, {8, 0}, {4, 4}});
        renderer.FillWinding();
    }
    EXPECT_EQ((Picture {
                  "#########",
                  ".#######.",
                  "..#####..",
                  "...###...",
                  "....#....",
                  ".........",
              }),
              down.Picture());
}

TEST(PolyRendererTest, StarOddEvenLeavesTheCentreWindingFillsIt)
{
    std::vector<PolyPoint> star = StarPoints(20, 20, 18);
    for (int32_t type : {PolyRenderer::kOddEvenFill, PolyRenderer::kWindingFill}) {
        RasterTestCanvas canvas(41, 41);
        PolyRenderer renderer(RasterTestCanvas::Solid, nullptr, nullptr, 1, 1, &canvas);
        renderer.MoveTo(star[0].x, star[0].y);
        for (size_t i = 1; i < star.size(); ++i)
            renderer.LineTo(star[i].x, star[i].y);
        if (type == PolyRenderer::kOddEvenFill)
            renderer.FillOddEven();
        else
            renderer.FillWinding();
        EXPECT_EQ(type == PolyRenderer::kWindingFill ? 255 : 0, canvas.At(20, 20));
        // A star point is filled either way.
        EXPECT_EQ(255, canvas.At(20, 5));
        // Spans on one row never overlap.
        for (int w : canvas.writes)
            ASSERT_LE(w, 1);
    }
}

TEST(PolyRendererTest, OverlappingSubpathsByFillRule)
{
    // Two overlapping squares turning the same way: the overlap is a hole
    // with odd-even and filled once with winding.
    for (bool winding : {false, true}) {
        RasterTestCanvas canvas(12, 12);
        PolyRenderer renderer(RasterTestCanvas::Solid, nullptr, nullptr, 1, 1, &canvas);
        Polygon(renderer, {{1, 1}, {7, 1}, {7, 7}, {1, 7}});
        Polygon(renderer, {{4, 4}, {10, 4}, {10, 10}, {4, 10}});
        winding ? renderer.FillWinding() : renderer.FillOddEven();
        EXPECT_EQ(winding ? 255 : 0, canvas.At(5, 5));
        EXPECT_EQ(255, canvas.At(2, 2));
        EXPECT_EQ(255, canvas.At(9, 9));
        for (int w : canvas.writes)
            ASSERT_LE(w, 1);
    }
}

TEST(PolyRendererTest, AntiAliasedFullPixelsGoToTheSolidRoutine)
{
    // A square from 2.5 to 8.5: with the filler's pixel-centre convention
    // pixels 3..8 lie wholly inside.
    RasterTestCanvas canvas(12, 12);
    {
        PolyRenderer renderer(RasterTestCanvas::Solid, RasterTestCanvas::Partial, nullptr, 4, 4, &canvas);
        Polygon(renderer, {{2.5f, 2.5f}, {8.5f, 2.5f}, {8.5f, 8.5f}, {2.5f, 8.5f}});
        renderer.FillOddEven();
        EXPECT_EQ(0, renderer.State());
    }
    for (int y = 3; y < 9; ++y)
        for (int x = 3; x < 8; ++x)
            EXPECT_EQ(255, canvas.At(x, y)) << x << "," << y;
    EXPECT_GT(canvas.solidCalls, 0);
    EXPECT_TRUE(canvas.sawOpacity);
    EXPECT_FALSE(canvas.sawNullOpacity);

    // A half-covered edge: a square from 2 to 8 covers half of pixel 2's
    // columns and rows and two sub-columns beyond 8 on the right
    // (the span end column is inclusive).
    RasterTestCanvas half(12, 12);
    {
        PolyRenderer renderer(RasterTestCanvas::Solid, RasterTestCanvas::Partial, nullptr, 4, 4, &half);
        Polygon(renderer, {{2, 2}, {8, 2}, {8, 8}, {2, 8}});
        renderer.FillOddEven();
    }
    EXPECT_EQ(255, half.At(5, 5));
    EXPECT_EQ(127, half.At(2, 5)); // 2 of 4 sub-columns: 8 x 4095 >> 8
    EXPECT_EQ(127, half.At(5, 2)); // 2 of 4 sub-rows
    EXPECT_EQ(63, half.At(2, 2));  // a quarter
    EXPECT_EQ(191, half.At(8, 5)); // 3 of 4 sub-columns
    EXPECT_EQ(0, half.At(9, 5));
}

TEST(PolyRendererTest, AntiAliasedWithOneRoutineSendsEveryRunToIt)
{
    for (bool solidOnly : {false, true}) {
        RasterTestCanvas canvas(12, 12);
        {
            PolyRenderer renderer(solidOnly ? RasterTestCanvas::Solid : nullptr,
                                  solidOnly ? nullptr : RasterTestCanvas::Partial, nullptr, 4, 4, &canvas);
            Polygon(renderer, {{2, 2}, {8, 2}, {8, 8}, {2, 8}});
            renderer.FillWinding();
            EXPECT_EQ(0, renderer.State());
        }
        EXPECT_EQ(solidOnly ? 0 : 7, canvas.partialCalls);
        EXPECT_EQ(solidOnly ? 7 : 0, canvas.solidCalls);
        EXPECT_EQ(255, canvas.At(5, 5));
        EXPECT_EQ(127, canvas.At(2, 5));
    }
}

TEST(PolyRendererTest, MissingRoutinesAreFillErrors)
{
    for (int samples : {1, 4}) {
        PolyRenderer renderer(nullptr, nullptr, nullptr, samples, samples, nullptr);
        Polygon(renderer, {{0, 0}, {5, 0}, {5, 5}});
        renderer.FillOddEven();
        EXPECT_EQ(PolyRenderer::kStateFillError, renderer.State());
        EXPECT_STREQ(samples == 1 ? "No fill routine!" : "Serious error. No fill function at all!",
                     renderer.ErrorMessage());
        std::ostringstream dump;
        renderer.Dump(dump);
        EXPECT_NE(std::string::npos, dump.str().find(std::string("fErrmessage = ") + renderer.ErrorMessage() + "\n"));
        EXPECT_NE(std::string::npos, dump.str().find("fState = -1\n"));
        EXPECT_NE(std::string::npos, dump.str().find("Render type =  odd even fill\n"));
    }
}

int gStopRow = 0;
std::vector<int32_t> gRowsSeen;

int StopAtRow(int32_t y)
{
    gRowsSeen.push_back(y);
    return y == gStopRow ? 1 : 0;
}

TEST(PolyRendererTest, ScanlineCallbackStopsTheFill)
{
    RasterTestCanvas canvas(10, 10);
    gStopRow = 4;
    gRowsSeen.clear();
    PolyRenderer renderer(RasterTestCanvas::Solid, nullptr, StopAtRow, 1, 1, &canvas);
    Polygon(renderer, {{1, 1}, {8, 1}, {8, 8}, {1, 8}});
    renderer.FillOddEven();
    EXPECT_EQ((std::vector<int32_t> {1, 2, 3, 4}), gRowsSeen);
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(y >= 1 && y < 4 ? 255 : 0, canvas.At(4, y)) << y;
}

TEST(PolyRendererTest, BoxStartsFromTheFirstPointTruncated)
{
    // The rounded points need rows 3..6, but the first point truncates to
    // row 2, so the callback sees row 2 too.
    RasterTestCanvas canvas(10, 10);
    gStopRow = -1;
    gRowsSeen.clear();
    PolyRenderer renderer(RasterTestCanvas::Solid, nullptr, StopAtRow, 1, 1, &canvas);
    Polygon(renderer, {{2.6f, 2.6f}, {6, 3}, {6, 6}});
    renderer.FillOddEven();
    EXPECT_EQ((std::vector<int32_t> {2, 3, 4, 5, 6}), gRowsSeen);
    EXPECT_EQ(2, renderer.BoundingBox().left);
    EXPECT_EQ(6, renderer.BoundingBox().right);
}

TEST(PolyRendererTest, CurvesAreFlattenedIntoTheOpenSubpath)
{
    // An ellipse of four quarter curves, as the page renderer draws them.
    RasterTestCanvas canvas(40, 30);
    PolyRenderer renderer(RasterTestCanvas::Solid, nullptr, nullptr, 1, 1, &canvas);
    renderer.SetFlatness(0.4f);
    EXPECT_FLOAT_EQ(0.4f, renderer.GetFlatness());
    const float k = 0.5523f;
    const float cx = 20, cy = 15, rx = 16, ry = 10;
    renderer.MoveTo(cx + rx, cy);
    renderer.CurveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
    renderer.CurveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
    renderer.CurveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
    renderer.CurveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    renderer.FillOddEven();
    int filled = 0;
    for (uint8_t v : canvas.pixels)
        filled += v != 0;
    // pi x 16 x 10 = 502.7.
    EXPECT_NEAR(503, filled, 25);
    // The top and the bottom of the ellipse are one-pixel spans.
    EXPECT_EQ(255, canvas.At(20, 5));
    EXPECT_EQ(0, canvas.At(19, 5));
    EXPECT_EQ(0, canvas.At(21, 5));
    EXPECT_EQ(255, canvas.At(20, 25));
    EXPECT_EQ(0, canvas.At(19, 25));
    EXPECT_EQ(255, canvas.At(20, 15));
    EXPECT_EQ(0, canvas.At(4, 6));
}

TEST(PolyRendererTest, DepthsAreDrawnDeepestFirstWithTheirOwnRoutines)
{
    RasterTestCanvas back(10, 10);
    RasterTestCanvas front(10, 10);
    PolyPoint square1[] = {{1, 1}, {8, 1}, {8, 8}, {1, 8}};
    PolyPoint square2[] = {{3, 3}, {6, 3}, {6, 6}, {3, 6}};
    Subpath sub1 {square1, 4};
    Subpath sub2 {square2, 4};
    PathGroup groups[2];
    groups[0] = PathGroup {&sub2, 1, RasterTestCanvas::Solid, nullptr, &front};
    groups[1] = PathGroup {&sub1, 1, RasterTestCanvas::Solid, nullptr, &back};
    PathSet set {groups, 2};
    PolyRenderer renderer(nullptr, set, nullptr, 4, 4);
    renderer.FillWinding();
    EXPECT_EQ(0, renderer.State());
    EXPECT_EQ(255, back.At(2, 2));
    EXPECT_EQ(255, back.At(4, 4));
    EXPECT_EQ(255, front.At(4, 4));
    EXPECT_EQ(0, front.At(2, 2));

    std::ostringstream dump;
    renderer.Dump(dump);
    std::string text = dump.str();
    for (const char* line : {"\nPolyRenderer:\n", "number of active edge lists = 2\n", "maximum depth = 1\n",
                             "fNumEdges = 4\n", "Bounding box: left = 1 right = 8 top = 1 bottom = 8\n",
                             "x subpixels = 4\n", "subpix = 16\n", "coverage = 4095\n", "rowCoverage = 16380\n",
                             "Render type =  winding fill\n", "fState = 0\n", "fErrmessage = \n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line << "\nin\n" << text;
}

TEST(PolyRendererTest, DeeperGroupsStartingWhileShallowerOnesEndHaveRoom)
{
    // Depth 1 walks the sub-rows of pixel row 1 before depth 0 does, so it
    // starts its edges on sub-row 6 while depth 0 still holds the edges that
    // end on sub-row 4: four edges are held at once although no sub-row has
    // more than two active.
    RasterTestCanvas canvas(8, 4);
    PolyPoint shallow[] = {{0, -0.5f}, {5, -0.5f}, {5, 0.5f}, {0, 0.5f}};
    PolyPoint deep[] = {{0, 1}, {5, 1}, {5, 3}, {0, 3}};
    Subpath shallowPath {shallow, 4};
    Subpath deepPath {deep, 4};
    PathGroup groups[2];
    groups[0] = PathGroup {&shallowPath, 1, RasterTestCanvas::Solid, RasterTestCanvas::Partial, &canvas};
    groups[1] = PathGroup {&deepPath, 1, RasterTestCanvas::Solid, RasterTestCanvas::Partial, &canvas};
    PathSet set {groups, 2};
    PolyRenderer renderer(nullptr, set, nullptr, 4, 4);
    renderer.FillWinding();
    EXPECT_EQ(0, renderer.State()) << (renderer.ErrorMessage() ? renderer.ErrorMessage() : "");
    EXPECT_EQ(255, canvas.At(2, 0));
    EXPECT_EQ(255, canvas.At(2, 2));
}

TEST(PolyRendererTest, PathSetsThatLeaveTheirBoxAreRefused)
{
    RasterTestCanvas canvas(10, 10);
    PolyPoint square[] = {{1, 1}, {8, 1}, {8, 8}, {1, 8}};
    Subpath sub {square, 4};
    PathGroup group {&sub, 1, RasterTestCanvas::Solid, nullptr, &canvas};
    PathSet set {&group, 1};
    PolyBoundingBox small {1, 8, 1, 5};
    PolyRenderer renderer(&small, set, nullptr, 1, 1);
    renderer.FillOddEven();
    EXPECT_EQ(PolyRenderer::kStateNoMemory, renderer.State());
    EXPECT_EQ(0, canvas.solidCalls);

    PolyBoundingBox enough {0, 9, 0, 9};
    PolyRenderer fits(&enough, set, nullptr, 1, 1);
    fits.FillOddEven();
    EXPECT_EQ(0, fits.State());
    EXPECT_EQ(255, canvas.At(4, 4));
}

TEST(PolyRendererTest, PathsBeyondTheCountLimitsAreRefused)
{
    struct Case {
        const char* what;
        int samples;
        std::vector<PolyPoint> points;
    };
    std::vector<PolyPoint> many;
    for (int i = 0; i < 65536; ++i)
        many.push_back({float(i % 100), float(i % 7)});
    std::vector<Case> cases = {
        {"more than 65535 points", 1, many},
        {"more than 32767 sub-rows", 4, {{0, 0}, {5, 0}, {5, 8200}}},
        {"more than 32767 rows", 1, {{0, 0}, {5, 0}, {5, 40000}}},
        {"coverage wider than 16 bits", 4, {{0, 0}, {16400, 0}, {16400, 5}}},
        {"coordinate not a number", 1, {{0, 0}, {NAN, 0}, {5, 5}}},
        {"infinite coordinate", 1, {{0, 0}, {INFINITY, 0}, {5, 5}}},
        {"coordinate beyond the box range", 1, {{0, 0}, {3e9f, 0}, {5, 5}}},
    };
    for (const Case& c : cases) {
        RasterTestCanvas canvas(4, 4);
        PolyRenderer renderer(RasterTestCanvas::Solid, RasterTestCanvas::Partial, nullptr, c.samples, c.samples,
                              &canvas);
        renderer.MoveTo(c.points[0].x, c.points[0].y);
        for (size_t i = 1; i < c.points.size(); ++i)
            renderer.LineTo(c.points[i].x, c.points[i].y);
        renderer.FillWinding();
        EXPECT_EQ(PolyRenderer::kStateNoMemory, renderer.State()) << c.what;
        EXPECT_EQ(0, canvas.solidCalls + canvas.partialCalls) << c.what;
    }

    // Just inside the limits: 65535 points (the closing point included).
    many.clear();
    for (int i = 0; i < 65534; ++i)
        many.push_back({float(i % 2 ? 0 : 50), float(i) * 0.01f});
    RasterTestCanvas canvas(100, 700);
    PolyRenderer renderer(RasterTestCanvas::Solid, nullptr, nullptr, 1, 1, &canvas);
    renderer.MoveTo(many[0].x, many[0].y);
    for (size_t i = 1; i < many.size(); ++i)
        renderer.LineTo(many[i].x, many[i].y);
    renderer.FillOddEven();
    EXPECT_EQ(0, renderer.State());

    // Sample grids that cannot reach full opacity are refused too.
    for (auto [xs, ys] : {std::pair {0, 4}, {4, -1}, {17, 16}}) {
        PolyRenderer bad(RasterTestCanvas::Solid, nullptr, nullptr, xs, ys, &canvas);
        Polygon(bad, {{0, 0}, {5, 0}, {5, 5}});
        bad.FillOddEven();
        EXPECT_EQ(PolyRenderer::kStateNoMemory, bad.State());
    }
}

struct SpanExtent {
    int32_t minStart = INT32_MAX;
    int32_t maxEnd = INT32_MIN;
    int calls = 0;
};

int RecordExtent(int32_t x0, int32_t, int32_t x1, void* params, const uint8_t*)
{
    auto* extent = static_cast<SpanExtent*>(params);
    extent->minStart = std::min(extent->minStart, x0);
    extent->maxEnd = std::max(extent->maxEnd, x1);
    extent->calls += 1;
    return 0;
}

TEST(PolyRendererTest, LongEdgesStayInsideTheBox)
{
    // A nearly vertical right side far from the box's left edge: its slope
    // is just over half a unit in the last place of its crossing, so every
    // float addition rounds up and the crossing runs ahead of the true side
    // by dozens of columns over the thousands of sub-rows. Spans must still
    // end inside the box (and the sanitizer watches the coverage buffer).
    struct Case {
        int samples;
        float x0, x1, bottom;
    };
    for (Case c : {Case {1, 16400, 16430, 30000}, Case {4, 16000, 16020, 8000}}) {
        SpanExtent extent;
        PolyRenderer renderer(RecordExtent, RecordExtent, nullptr, c.samples, c.samples, &extent);
        // A thin strip along the side, and a small triangle that puts the
        // box's left edge at 0.
        Polygon(renderer, {{c.x0 - 3, 0}, {c.x0, 0}, {c.x1, c.bottom}, {c.x1 - 3, c.bottom}});
        Polygon(renderer, {{0, 0}, {2, 0}, {0, 2}});
        renderer.FillWinding();
        ASSERT_EQ(0, renderer.State());
        const PolyBoundingBox& box = renderer.BoundingBox();
        ASSERT_EQ(int32_t(c.x1), box.right);
        ASSERT_GT(extent.calls, 0);
        EXPECT_GE(extent.minStart, box.left);
        EXPECT_LE(extent.maxEnd, box.right) << "samples " << c.samples;
    }
}

} // namespace

namespace {

// Every call the filler makes, folded into one FNV-1a value: the routine,
// its columns and row, and each opacity byte it is handed.
struct PolyGoldenLog {
    uint64_t hash = 1469598103934665603ull;
    void Mix(int64_t value)
    {
        for (int i = 0; i < 8; ++i) {
            hash ^= static_cast<uint64_t>(value >> (8 * i)) & 255;
            hash *= 1099511628211ull;
        }
    }
    void Call(int kind, int32_t x0, int32_t y, int32_t x1, const uint8_t* opacity)
    {
        Mix(kind);
        Mix(x0);
        Mix(y);
        Mix(x1);
        if (opacity == nullptr)
            Mix(-1);
        else
            for (int32_t x = x0; x <= x1; ++x)
                Mix(opacity[x - x0]);
    }
    static int Solid(int32_t x0, int32_t y, int32_t x1, void* params, const uint8_t* opacity)
    {
        static_cast<PolyGoldenLog*>(params)->Call(1, x0, y, x1, opacity);
        return 0;
    }
    static int Partial(int32_t x0, int32_t y, int32_t x1, void* params, const uint8_t* opacity)
    {
        static_cast<PolyGoldenLog*>(params)->Call(2, x0, y, x1, opacity);
        return 0;
    }
};

struct PolyGoldenCase {
    const char* name;
    int xSamples, ySamples;
    int routines; // 3 both, 1 solid only, 2 partial only
    bool winding;
    uint64_t expected;
};

// The shapes: an ellipse wider than 128 pixels that starts off a multiple
// of 64 (runs crossing words of the change marks), a pentagram, a sliver
// thinner than a sub-row, a rectangle on whole and half pixels, and two
// overlapping subpaths.
void PolyGoldenShape(PolyRenderer& r, const char* name)
{
    const std::string shape = name;
    if (shape.rfind("ellipse", 0) == 0) {
        const float cx = 141.3f, cy = 70.6f, rx = 97.2f, ry = 61.7f, k = 0.5522847f;
        r.MoveTo(cx + rx, cy);
        r.CurveTo(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
        r.CurveTo(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
        r.CurveTo(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
        r.CurveTo(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
    } else if (shape.rfind("star", 0) == 0) {
        for (int i = 0; i < 5; ++i) {
            const double angle = -M_PI / 2 + i * 4 * M_PI / 5 + 0.1;
            const float x = float(70 + 63 * std::cos(angle)), y = float(66 + 63 * std::sin(angle));
            i == 0 ? r.MoveTo(x, y) : r.LineTo(x, y);
        }
    } else if (shape.rfind("sliver", 0) == 0) {
        r.MoveTo(3.2f, 4.1f);
        r.LineTo(190.7f, 7.3f);
        r.LineTo(3.5f, 4.2f);
    } else if (shape.rfind("rectangles", 0) == 0) {
        r.MoveTo(2, 2);
        r.LineTo(71, 2);
        r.LineTo(71, 9);
        r.LineTo(2, 9);
        r.MoveTo(60.5f, 4.5f);
        r.LineTo(140.5f, 4.5f);
        r.LineTo(140.5f, 30.5f);
        r.LineTo(60.5f, 30.5f);
    }
}

const PolyGoldenCase kPolyGoldenCases[] = {
    {"ellipse 4x4", 4, 4, 3, false, 0x34000180e7ad5d06ull},
    {"ellipse 2x2", 2, 2, 3, false, 0x87e26e9377b32f8full},
    {"ellipse 16x16", 16, 16, 3, false, 0x5e63da243876ce00ull},
    {"ellipse 3x5", 3, 5, 3, true, 0x10c262fd4cbe26c9ull},
    {"ellipse 4x4 solid only", 4, 4, 1, false, 0x1da02327ef011cbbull},
    {"ellipse 4x4 partial only", 4, 4, 2, false, 0x46caa7c137aa64fbull},
    {"star 4x4 odd-even", 4, 4, 3, false, 0xc290b74078a445cfull},
    {"star 5x3 winding", 5, 3, 3, true, 0x113fb625f3d76418ull},
    {"sliver 4x4", 4, 4, 3, true, 0x7b210dd8ad973929ull},
    {"sliver 8x1", 8, 1, 3, true, 0xfa49bcc09e18735bull},
    {"rectangles 4x4 odd-even", 4, 4, 3, false, 0xb9a889e11fabc7a5ull},
    {"rectangles 4x4 winding", 4, 4, 3, true, 0x78487c812bc0a267ull},
    {"rectangles 7x2 partial only", 7, 2, 2, true, 0x3ed4c503d869acecull},
};

uint64_t PolyGoldenRun(const PolyGoldenCase& c)
{
    PolyGoldenLog log;
    PolyRenderer r((c.routines & 1) ? PolyGoldenLog::Solid : nullptr, (c.routines & 2) ? PolyGoldenLog::Partial : nullptr,
                   nullptr, c.xSamples, c.ySamples, &log);
    r.SetFlatness(0.1f);
    PolyGoldenShape(r, c.name);
    c.winding ? r.FillWinding() : r.FillOddEven();
    log.Mix(r.State());
    return log.hash;
}

} // namespace

// The anti-aliased coverage is kept as differences and read at its changes;
// these calls are the ones the filler made when it added every sampled run
// into every pixel it covered, so the two ways give the same pixels and the
// same runs to the same routines.
TEST(PolyRendererTest, AntiAliasedCallsAreThoseOfThePixelByPixelCount)
{
    for (const PolyGoldenCase& c : kPolyGoldenCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, PolyGoldenRun(c));
    }
}

namespace {

// One routine call as made.
struct PolyRunCall {
    bool solid;
    int32_t x0, y, x1;
    std::vector<uint8_t> opacity;
};

int PolyRunRecord(bool solid, int32_t x0, int32_t y, int32_t x1, void* params, const uint8_t* opacity)
{
    static_cast<std::vector<PolyRunCall>*>(params)->push_back(
        {solid, x0, y, x1, std::vector<uint8_t>(opacity, opacity + (x1 - x0 + 1))});
    return 0;
}

int PolyRunSolid(int32_t x0, int32_t y, int32_t x1, void* params, const uint8_t* opacity)
{
    return PolyRunRecord(true, x0, y, x1, params, opacity);
}

int PolyRunPartial(int32_t x0, int32_t y, int32_t x1, void* params, const uint8_t* opacity)
{
    return PolyRunRecord(false, x0, y, x1, params, opacity);
}

} // namespace

// Fully covered runs go whole to the solid routine with opacities of 255,
// the others to the partial routine with none of 0 or 255; runs of a row
// come left to right, and two that touch are of different kinds.
TEST(PolyRendererTest, AntiAliasedRunsAreWholeAndOfOneKind)
{
    for (const PolyGoldenCase& c : kPolyGoldenCases) {
        if (c.routines != 3)
            continue;
        SCOPED_TRACE(c.name);
        std::vector<PolyRunCall> calls;
        PolyRenderer r(PolyRunSolid, PolyRunPartial, nullptr, c.xSamples, c.ySamples, &calls);
        r.SetFlatness(0.1f);
        PolyGoldenShape(r, c.name);
        c.winding ? r.FillWinding() : r.FillOddEven();
        ASSERT_FALSE(calls.empty());
        for (size_t i = 0; i < calls.size(); ++i) {
            const PolyRunCall& call = calls[i];
            ASSERT_LE(call.x0, call.x1);
            for (uint8_t value : call.opacity) {
                if (call.solid)
                    EXPECT_EQ(255, value) << "row " << call.y;
                else
                    EXPECT_TRUE(value != 0 && value != 255) << "row " << call.y;
            }
            if (i > 0 && calls[i - 1].y == call.y) {
                EXPECT_GT(call.x0, calls[i - 1].x1) << "row " << call.y;
                if (call.x0 == calls[i - 1].x1 + 1) {
                    EXPECT_NE(call.solid, calls[i - 1].solid) << "row " << call.y;
                }
            }
        }
    }
}
