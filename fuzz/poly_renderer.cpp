// Random paths through the polygon filler. Every span handed out must lie in
// the renderer's box, and every opacity byte must be readable; the sanitizer
// watches the coverage buffer and the edge tables.
//
// Input: a mode byte (bits 0-1 sample grid, bit 2 winding fill, bit 3 two
// groups through a path set, bit 4 a box of the input's choosing, bits 5-7
// flatness and the box's reach, at most 127 pixels), then commands: a
// command byte (bits 0-1 move, line, curve, line; bit 2 raw float
// coordinates) followed by its coordinates, each a 16-bit value / 16 or,
// when raw, a 32-bit float.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/raster/PolyRenderer.h"

namespace {

constexpr size_t kMaxCommands = 96;
// The renderer visits every pixel of its box on every row, so the work of
// an input grows with the box's area. Inputs whose box holds more pixels
// than this are passed over, which keeps a campaign fast enough to mean
// something; large coordinates still reach the renderer through small
// boxes and through the values it refuses.
constexpr double kMaxBoxPixels = 64.0 * 1024;
// The largest reach of a box of the input's choosing: (2 * 127 + 1)^2 pixels
// stay within the limit above.
constexpr int32_t kMaxReach = 127;
// Coordinates beyond this the renderer refuses before doing any work.
constexpr double kLargestCoordinate = 1.0e8;

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool Byte(uint8_t* out)
    {
        if (at >= size)
            return false;
        *out = data[at++];
        return true;
    }

    bool Coordinate(bool raw, float* out)
    {
        if (raw) {
            if (size - at < 4)
                return false;
            std::memcpy(out, data + at, 4);
            at += 4;
            return true;
        }
        if (size - at < 2)
            return false;
        int16_t v = static_cast<int16_t>(data[at] | (data[at + 1] << 8));
        at += 2;
        *out = v / 16.0f;
        return true;
    }
};

// The pixels of the box around the points the renderer will use.
double BoxPixels(const float* values, size_t count)
{
    double low[2] = {0, 0}, high[2] = {0, 0};
    bool any = false;
    for (size_t i = 0; i + 1 < count; i += 2) {
        const double x = values[i], y = values[i + 1];
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > kLargestCoordinate ||
            std::fabs(y) > kLargestCoordinate)
            continue;
        low[0] = any ? std::min(low[0], x) : x;
        high[0] = any ? std::max(high[0], x) : x;
        low[1] = any ? std::min(low[1], y) : y;
        high[1] = any ? std::max(high[1], y) : y;
        any = true;
    }
    return any ? (std::floor(high[0]) - std::floor(low[0]) + 1) * (std::floor(high[1]) - std::floor(low[1]) + 1) : 0;
}

struct Check {
    const PolyRenderer* renderer = nullptr;
    uint32_t sum = 0;
};

int CheckSpan(int32_t x0, int32_t y, int32_t x1, void* params, const uint8_t* opacity)
{
    auto* check = static_cast<Check*>(params);
    const PolyBoundingBox& box = check->renderer->BoundingBox();
    if (x0 > x1 || x0 < box.left || x1 > box.right || y < box.top || y > box.bottom)
        std::abort();
    if (opacity) {
        for (int32_t x = x0; x <= x1; ++x)
            check->sum += opacity[x - x0];
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in {data, size};
    uint8_t mode = 0;
    if (!in.Byte(&mode))
        return 0;
    static const int kGrids[4][2] = {{1, 1}, {4, 4}, {2, 3}, {16, 16}};
    const int xs = kGrids[mode & 3][0];
    const int ys = kGrids[mode & 3][1];
    const bool winding = (mode & 4) != 0;
    const bool pathSet = (mode & 8) != 0;
    const bool givenBox = (mode & 16) != 0;
    const float flatness = 0.05f * float(mode >> 5);

    // The path as subpaths of points; curves are kept as their control
    // points for the renderer built by calls, and as a polyline otherwise.
    struct Command {
        uint8_t kind;
        float p[6];
    };
    std::vector<Command> commands;
    uint8_t op = 0;
    while (commands.size() < kMaxCommands && in.Byte(&op)) {
        Command c {};
        c.kind = op & 3;
        const int count = c.kind == 2 ? 6 : 2;
        bool ok = true;
        for (int i = 0; i < count && ok; ++i)
            ok = in.Coordinate((op & 4) != 0, &c.p[i]);
        if (!ok)
            break;
        commands.push_back(c);
    }

    std::vector<float> values;
    for (const Command& c : commands)
        values.insert(values.end(), c.p, c.p + (c.kind == 2 ? 6 : 2));
    if (!givenBox && BoxPixels(values.data(), values.size()) > kMaxBoxPixels)
        return 0;

    Check check;
    if (!pathSet && !givenBox) {
        PolyRenderer renderer(CheckSpan, (mode & 0x20) ? nullptr : CheckSpan, nullptr, xs, ys, &check);
        check.renderer = &renderer;
        renderer.SetFlatness(flatness);
        for (const Command& c : commands) {
            if (c.kind == 0)
                renderer.MoveTo(c.p[0], c.p[1]);
            else if (c.kind == 2)
                renderer.CurveTo(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5]);
            else
                renderer.LineTo(c.p[0], c.p[1]);
        }
        winding ? renderer.FillWinding() : renderer.FillOddEven();
        return 0;
    }

    // Path set: each move starts a subpath; subpaths alternate between the
    // groups when there are two.
    std::vector<std::vector<PolyPoint>> subpaths;
    for (const Command& c : commands) {
        if (c.kind == 0 || subpaths.empty())
            subpaths.emplace_back();
        subpaths.back().push_back({c.p[0], c.p[1]});
        if (c.kind == 2) {
            subpaths.back().push_back({c.p[2], c.p[3]});
            subpaths.back().push_back({c.p[4], c.p[5]});
        }
    }
    std::vector<Subpath> records[2];
    for (size_t i = 0; i < subpaths.size(); ++i)
        records[pathSet ? i % 2 : 0].push_back({subpaths[i].data(), int32_t(subpaths[i].size())});
    PathGroup groups[2];
    for (int g = 0; g < 2; ++g)
        groups[g] = PathGroup {records[g].data(), int32_t(records[g].size()), CheckSpan, CheckSpan, &check};
    PathSet set {groups, pathSet ? 2 : 1};

    PolyBoundingBox box;
    if (givenBox && !commands.empty()) {
        // A box around the first point, of a size taken from the mode.
        const float x = commands[0].p[0], y = commands[0].p[1];
        const int32_t reach = std::min(8 << (mode >> 5), kMaxReach);
        if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e6f && std::fabs(y) < 1e6f) {
            box = PolyBoundingBox {int32_t(x) - reach, int32_t(x) + reach, int32_t(y) - reach, int32_t(y) + reach};
        }
    }
    PolyRenderer renderer(givenBox ? &box : nullptr, set, nullptr, xs, ys);
    check.renderer = &renderer;
    winding ? renderer.FillWinding() : renderer.FillOddEven();
    return 0;
}
