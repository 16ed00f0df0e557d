// The polygon filler's coverage beside cairo's for the same paths.
//
// The filler puts pixel centres on whole coordinates (its pixel c spans
// c - 0.5 .. c + 0.5); cairo's pixel c spans c .. c + 1, so the paths are
// moved by (0.5, 0.5) for cairo. The filler samples each pixel on a grid
// and counts a run's end sub-column in full, so edge pixels differ by up to
// a third; areas and the pixels wholly inside or outside agree closely.
#include <cairo.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/raster/PolyRenderer.h"
#include "imaging/tests/RasterTestCanvas.h"

namespace {

// A path as the filler and cairo both build it.
struct PathStep {
    enum Kind { Move, Line, Curve } kind;
    float p[6];
};
using Path = std::vector<PathStep>;

Path Ellipse(float cx, float cy, float rx, float ry)
{
    const float k = 0.5522847f;
    return {
        {PathStep::Move, {cx + rx, cy}},
        {PathStep::Curve, {cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry}},
        {PathStep::Curve, {cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy}},
        {PathStep::Curve, {cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry}},
        {PathStep::Curve, {cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy}},
    };
}

Path Star(float cx, float cy, float radius)
{
    Path path;
    for (int i = 0; i < 5; ++i) {
        double angle = -M_PI / 2 + i * 4 * M_PI / 5 + 0.1;
        path.push_back({i == 0 ? PathStep::Move : PathStep::Line,
                        {float(cx + radius * std::cos(angle)), float(cy + radius * std::sin(angle))}});
    }
    return path;
}

Path Polyline(std::initializer_list<std::pair<float, float>> points)
{
    Path path;
    for (auto [x, y] : points)
        path.push_back({path.empty() ? PathStep::Move : PathStep::Line, {x, y}});
    return path;
}

constexpr int kSize = 64;

std::vector<uint8_t> FillWithRenderer(const Path& path, bool winding, int samples)
{
    RasterTestCanvas canvas(kSize, kSize);
    {
        PolyRenderer renderer(RasterTestCanvas::Solid, RasterTestCanvas::Partial, nullptr, samples, samples, &canvas);
        renderer.SetFlatness(0.1f);
        for (const PathStep& step : path) {
            if (step.kind == PathStep::Move)
                renderer.MoveTo(step.p[0], step.p[1]);
            else if (step.kind == PathStep::Line)
                renderer.LineTo(step.p[0], step.p[1]);
            else
                renderer.CurveTo(step.p[0], step.p[1], step.p[2], step.p[3], step.p[4], step.p[5]);
        }
        winding ? renderer.FillWinding() : renderer.FillOddEven();
        EXPECT_EQ(0, renderer.State());
    }
    EXPECT_EQ(0, canvas.outside);
    return canvas.pixels;
}

std::vector<uint8_t> FillWithCairo(const Path& path, bool winding, double dx, double dy)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_tolerance(cr, 0.01);
    cairo_translate(cr, dx, dy);
    for (const PathStep& step : path) {
        if (step.kind == PathStep::Move)
            cairo_move_to(cr, step.p[0], step.p[1]);
        else if (step.kind == PathStep::Line)
            cairo_line_to(cr, step.p[0], step.p[1]);
        else
            cairo_curve_to(cr, step.p[0], step.p[1], step.p[2], step.p[3], step.p[4], step.p[5]);
    }
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    std::vector<uint8_t> out(size_t(kSize) * kSize);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            out[size_t(y) * kSize + x] = data[y * stride + x];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return out;
}

struct NamedPath {
    const char* name;
    Path path;
    bool winding;
};

std::vector<NamedPath> Paths()
{
    return {
        {"ellipse", Ellipse(31.3f, 30.6f, 25.2f, 17.7f), false},
        {"small ellipse", Ellipse(12.1f, 40.2f, 6.3f, 9.8f), true},
        {"star odd-even", Star(32, 32, 28), false},
        {"star winding", Star(32, 32, 28), true},
        {"thin wedge", Polyline({{3.2f, 4.1f}, {60.7f, 20.3f}, {5.5f, 9.9f}}), true},
        {"tilted square", Polyline({{32, 4.5f}, {59.5f, 32}, {32, 59.5f}, {4.5f, 32}}), false},
    };
}

TEST(PolyRendererCairoTest, AntiAliasedCoverageMatchesCairo)
{
    for (const NamedPath& named : Paths()) {
        SCOPED_TRACE(named.name);
        std::vector<uint8_t> ours = FillWithRenderer(named.path, named.winding, 4);
        std::vector<uint8_t> theirs = FillWithCairo(named.path, named.winding, 0.5, 0.5);
        double areaOurs = 0, areaTheirs = 0, edgeDiff = 0;
        int worst = 0, edgePixels = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const int diff = std::abs(int(ours[i]) - int(theirs[i]));
            worst = std::max(worst, diff);
            areaOurs += ours[i] / 255.0;
            areaTheirs += theirs[i] / 255.0;
            if (diff != 0 || (theirs[i] != 0 && theirs[i] != 255)) {
                edgeDiff += diff;
                ++edgePixels;
            }
            // Wholly inside and wholly outside agree closely.
            if (theirs[i] == 255) {
                EXPECT_GE(ours[i], 176) << "pixel " << i % kSize << "," << i / kSize;
            }
            if (theirs[i] == 0) {
                EXPECT_LE(ours[i], 80) << "pixel " << i % kSize << "," << i / kSize;
            }
        }
        // A 4 x 4 grid against exact area: an edge pixel may be off by
        // about a third, and by much less on average.
        EXPECT_LE(worst, 80);
        EXPECT_LE(edgeDiff / std::max(1, edgePixels), 24.0);
        EXPECT_NEAR(areaTheirs, areaOurs, 0.04 * areaTheirs);
    }
}

TEST(PolyRendererCairoTest, UnsmoothedFillAgreesWithCairoAwayFromTheEdges)
{
    // Without anti-aliasing every point is rounded to the pixel grid and a
    // row is sampled once, so the two fills may differ next to the outline;
    // everywhere else they agree exactly.
    for (const NamedPath& named : Paths()) {
        SCOPED_TRACE(named.name);
        std::vector<uint8_t> ours = FillWithRenderer(named.path, named.winding, 1);
        std::vector<uint8_t> theirs = FillWithCairo(named.path, named.winding, 0.5, 0.5);
        auto boundary = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= kSize || y >= kSize)
                return false;
            uint8_t v = theirs[size_t(y) * kSize + x];
            return v != 0 && v != 255;
        };
        int wrong = 0, inside = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const size_t i = size_t(y) * kSize + x;
                EXPECT_TRUE(ours[i] == 0 || ours[i] == 255);
                inside += ours[i] == 255;
                if (boundary(x, y) || boundary(x - 1, y) || boundary(x + 1, y) || boundary(x, y - 1) ||
                    boundary(x, y + 1))
                    continue;
                if (ours[i] != theirs[i]) {
                    ++wrong;
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(ours[i]) << " against " << int(theirs[i]);
                }
            }
        }
        EXPECT_GT(inside, 50);
        EXPECT_EQ(0, wrong);
    }
}

} // namespace
