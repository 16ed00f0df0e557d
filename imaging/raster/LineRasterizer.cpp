#include "imaging/raster/LineRasterizer.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Value of a pixel on an empty side, one step per 1/32 pixel of distance.
constexpr uint8_t kFalloff[32] = {127, 122, 117, 112, 107, 102, 97, 92, 87, 82, 77, 72, 68, 63, 58, 54,
                                  49,  45,  41,  37,  33,  29,  25, 21, 18, 15, 12, 9,  6,  4,  2,  0};
// 255 minus the value of a pixel on a set side.
constexpr uint8_t kInsideComplement[32] = {127, 119, 109, 100, 92, 85, 78, 72, 66, 61, 46, 42, 38, 35, 32, 29,
                                           26,  23,  21,  19,  17, 15, 13, 11, 9,  7,  6,  4,  3,  2,  1,  0};

struct LinePlotters {
    LinePlotRoutine plot = nullptr;
    LineProbeRoutine probe = nullptr;
    uint8_t value = 0;
};

LinePlotters gPlotters;
LinePlotTarget gTarget;

void Plot(int x, int y, uint8_t value)
{
    if (gPlotters.plot)
        gPlotters.plot(x, y, value);
}

bool Probe(int x, int y)
{
    return gPlotters.probe && gPlotters.probe(x, y) != 0;
}

// Distance index of a signed distance in 1/16384 pixel.
int ShadeIndex(int32_t distance)
{
    return (std::abs(distance) >> 9) & 31;
}

} // namespace

uint8_t LineFalloffShade(int index)
{
    return kFalloff[index & 31];
}

uint8_t LineInsideShade(int index)
{
    return static_cast<uint8_t>(255 - kInsideComplement[index & 31]);
}

void SetLinePlotters(LinePlotRoutine plot, LineProbeRoutine probe, uint8_t value)
{
    gPlotters.plot = plot;
    gPlotters.probe = probe;
    gPlotters.value = value;
}

void DrawLineWithCallback(int16_t x0, int16_t y0, int16_t x1, int16_t y1)
{
    const int32_t dx2 = 2 * std::abs(int32_t(x1) - x0);
    const int32_t dy2 = 2 * std::abs(int32_t(y1) - y0);
    const int sx = x1 >= x0 ? 1 : -1;
    const int sy = y1 >= y0 ? 1 : -1;
    const uint8_t value = gPlotters.value;
    int x = x0;
    int y = y0;

    if (dy2 < dx2) {
        int32_t error = dy2 - (dx2 >> 1);
        for (;;) {
            Plot(x, y, value);
            if (x == x1)
                break;
            if (error >= 0) {
                y += sy;
                error -= dx2;
            }
            x += sx;
            error += dy2;
        }
    } else {
        int32_t error = dx2 - (dy2 >> 1);
        for (;;) {
            Plot(x, y, value);
            if (y == y1)
                break;
            if (error >= 0) {
                x += sx;
                error -= dy2;
            }
            y += sy;
            error += dx2;
        }
    }
}

void DrawAntialiasedLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int shade, int edge)
{
    const uint8_t value = gPlotters.value;

    if (y0 == y1) {
        for (int x = x0 < x1 ? x0 : x1, last = x0 < x1 ? x1 : x0; x <= last; ++x)
            Plot(x, y0, value);
        return;
    }
    if (x0 == x1) {
        for (int y = y0 < y1 ? y0 : y1, last = y0 < y1 ? y1 : y0; y <= last; ++y)
            Plot(x0, y, value);
        return;
    }

    int xa = x0, ya = y0, xb = x1, yb = y1;
    if (xb < xa) {
        std::swap(xa, xb);
        std::swap(ya, yb);
    }
    const int32_t dx = xb - xa;
    const int32_t dy = yb - ya;
    const bool xMajor = std::abs(dy) <= dx;
    const int32_t major = xMajor ? dx : std::abs(dy);
    const int32_t minor = xMajor ? std::abs(dy) : dx;
    const bool yGrows = dy > 0;

    // Octants: 0 x major with y growing, 1 y major with y growing, 2 x major
    // with y shrinking, 3 y major with y shrinking.
    const int octant = (xMajor ? 0 : 1) + (yGrows ? 0 : 2);
    // Straight step along the major direction; the diagonal step adds the
    // minor one.
    const int straightX = xMajor ? 1 : 0;
    const int straightY = xMajor ? 0 : (yGrows ? 1 : -1);
    const int minorX = xMajor ? 0 : 1;
    const int minorY = xMajor ? (yGrows ? 1 : -1) : 0;

    // Distance from the ideal line in 1/16384 pixel, carried in integers.
    const double slope = static_cast<double>(minor) / static_cast<double>(major);
    const int32_t cosine = static_cast<int32_t>(16384.0 * std::sqrt(1.0 / (slope * slope + 1.0)));
    const int32_t sine = (static_cast<int32_t>(16384.0 * slope) * cosine) >> 14;

    const bool soft = shade != 0 && edge == 0;
    const bool smooth = shade != 0 && edge != 0;

    int x = xa;
    int y = ya;
    int32_t error = 2 * minor - major;
    int32_t distance = 0;

    if (!smooth) {
        for (int32_t i = 0; i <= major; ++i) {
            Plot(x, y, soft ? kFalloff[ShadeIndex(distance)] : value);
            if (error < 0) {
                error += 2 * minor;
                x += straightX;
                y += straightY;
                distance += sine;
            } else {
                error += 2 * (minor - major);
                x += straightX + minorX;
                y += straightY + minorY;
                distance += sine - cosine;
            }
        }
        return;
    }

    // Neighbours probed for the two sides of a run: offsets from its first
    // pixel for the negative side, from its last pixel for the positive side,
    // each pair being the major-step neighbour and the minor-step neighbour.
    static constexpr int kNegative[4][4] = {{-1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, 1, 0}};
    static constexpr int kPositive[4][4] = {{1, 0, 0, -1}, {0, 1, -1, 0}, {1, 0, 0, 1}, {0, -1, -1, 0}};

    int32_t remaining = major + 1;
    while (remaining > 0) {
        // Find the run: pixels joined by straight steps, ending at a pixel
        // followed by a diagonal step or at the end point.
        const int xs = x, ys = y;
        const int32_t runDistance = distance;
        int32_t runLength = 1;
        int32_t e = error;
        while (runLength < remaining && e < 0) {
            e += 2 * minor;
            ++runLength;
        }
        const int xe = xs + straightX * (runLength - 1);
        const int ye = ys + straightY * (runLength - 1);

        const int* n = kNegative[octant];
        const int* p = kPositive[octant];
        const bool negativeSet = Probe(xs + n[0], ys + n[1]) && Probe(xs + n[2], ys + n[3]);
        const bool positiveSet = Probe(xe + p[0], ye + p[1]) && Probe(xe + p[2], ye + p[3]);

        int32_t d = runDistance;
        for (int32_t k = 0; k < runLength; ++k) {
            const bool setSide = d > 0 ? positiveSet : negativeSet;
            const int index = ShadeIndex(d);
            Plot(xs + straightX * k, ys + straightY * k, setSide ? LineInsideShade(index) : kFalloff[index]);
            if (k + 1 < runLength)
                d += sine;
        }

        // Continue from the run's last pixel: its straight steps are taken,
        // then the diagonal step to the next run.
        remaining -= runLength;
        error = e;
        distance = d;
        x = xe;
        y = ye;
        if (remaining > 0) {
            error += 2 * (minor - major);
            x += straightX + minorX;
            y += straightY + minorY;
            distance += sine - cosine;
        }
    }
}

void SetLinePlotTarget(const LinePlotTarget* target)
{
    gTarget = target ? *target : LinePlotTarget {};
}

int PlotIntoLineTarget(int x, int y, uint8_t value)
{
    if (gTarget.rows == nullptr || x < 0 || y < 0 || x >= gTarget.width || y >= gTarget.height)
        return 0;
    gTarget.rows[y][x] = value;
    return 1;
}

uint8_t ProbeLineTarget(int x, int y)
{
    if (gTarget.rows == nullptr || x < 0 || y < 0 || x >= gTarget.width || y >= gTarget.height)
        return 0;
    return gTarget.rows[y][x];
}
