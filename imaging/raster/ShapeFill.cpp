#include "imaging/raster/ShapeFill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/image/EngineMessages.h"
#include "imaging/raster/PatternTile.h"
#include "imaging/raster/ShapeMask.h"
#include "imaging/raster/ShapeRasterizer.h"

namespace {

struct FillPoint {
    int x = 0;
    int y = 0;
};

// Draws the outline into the fill mask through a window of it: the pieces
// of its sides that lie in the image. Nothing is drawn along the border; an
// outline that leaves the image is closed by the exterior clearing, which
// then asks how the outline winds round the pixels it reaches on the border.
class OutlineClipper {
public:
    OutlineClipper(ShapeMaskWindow& window, int width, int height) : window_(window), width_(width), height_(height)
    {
    }

    void Segment(FillPoint p, FillPoint q)
    {
        if (Inside(p) && Inside(q)) {
            Draw(p, q);
            return;
        }
        if ((p.x < 0 && q.x < 0) || (p.y < 0 && q.y < 0) || (p.x >= width_ && q.x >= width_) ||
            (p.y >= height_ && q.y >= height_))
            return;
        FillPoint a = p, b = q;
        if (!MoveOntoImage(a, p, q) || !MoveOntoImage(b, q, p))
            return;
        Draw(a, b);
    }

    // Whether any piece of the outline reached the image.
    bool DrewAny() const { return drewAny_; }

    void Finish() { window_.Flush(); }

private:
    bool Inside(FillPoint p) const { return p.x >= 0 && p.x < width_ && p.y >= 0 && p.y < height_; }

    // Moves `point` (an end of the segment from `point` to `other`) along the
    // segment onto each border line it lies beyond; false when the segment
    // does not reach the image.
    bool MoveOntoImage(FillPoint& point, FillPoint from, FillPoint other) const
    {
        auto atX = [&](int x) {
            if (other.x == from.x)
                return;
            int64_t y = from.y + static_cast<int64_t>(other.y - from.y) * (x - from.x) / (other.x - from.x);
            point = FillPoint{x, static_cast<int>(y)};
        };
        auto atY = [&](int y) {
            if (other.y == from.y)
                return;
            int64_t x = from.x + static_cast<int64_t>(other.x - from.x) * (y - from.y) / (other.y - from.y);
            point = FillPoint{static_cast<int>(x), y};
        };
        if (point.x < 0)
            atX(0);
        if (point.y < 0)
            atY(0);
        if (point.x > width_ - 1)
            atX(width_ - 1);
        if (point.y > height_ - 1)
            atY(height_ - 1);
        return Inside(point);
    }

    void Plot(int x, int y)
    {
        if (x < 0 || x >= width_ || y < 0 || y >= height_)
            return;
        if (!window_.Contains(x, y))
            window_.MoveAround(x, y);
        window_.Set(x, y, kFillOutline);
    }

    void Draw(FillPoint a, FillPoint b)
    {
        drewAny_ = true;
        int x = a.x, y = a.y;
        int dx = b.x - a.x, dy = b.y - a.y;
        int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
        int ax = std::abs(dx), ay = std::abs(dy);
        bool xMajor = 2 * ay < 2 * ax;
        int major = xMajor ? ax : ay, minor = xMajor ? ay : ax;
        int error = 2 * minor - major;
        for (int i = 0; i <= major; ++i) {
            Plot(x, y);
            if (error >= 0) {
                if (xMajor)
                    y += sy;
                else
                    x += sx;
                error -= 2 * major;
            }
            error += 2 * minor;
            if (xMajor)
                x += sx;
            else
                y += sy;
        }
    }

    ShapeMaskWindow& window_;
    int width_;
    int height_;
    bool drewAny_ = false;
};

// Rows of the fill area worked on at once: as many as fit in 32767 bytes.
int BandRows(int width) { return std::max(1, 32767 / std::max(width, 1)); }

// The runs of inside-marked pixels of a row, left to right: [first, end).
void InsideRuns(const uint8_t* row, int width, std::vector<std::pair<int, int>>& runs)
{
    runs.clear();
    int x = 0;
    while (x < width) {
        while (x < width && row[x] != kFillInside)
            ++x;
        const int first = x;
        while (x < width && row[x] == kFillInside)
            ++x;
        if (x > first)
            runs.emplace_back(first, x);
    }
}

// Whether the outline (pixels, closed) winds round the point: a shape whose
// outline stays outside the image either holds all of the image or none.
bool OutlineWindsRound(const std::vector<EighthsPoint>& outline, double px, double py)
{
    int winding = 0;
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        const double ax = outline[i].x >> 3, ay = outline[i].y >> 3;
        const double bx = outline[(i + 1) % n].x >> 3, by = outline[(i + 1) % n].y >> 3;
        const double cross = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
        if (ay <= py && by > py && cross > 0)
            ++winding;
        else if (by <= py && ay > py && cross < 0)
            --winding;
    }
    return winding != 0;
}

// Union-find over the runs of inside pixels, run 0 standing for the area's
// border.
struct RunSets {
    std::vector<int32_t> parent{0};

    int32_t Add()
    {
        parent.push_back(static_cast<int32_t>(parent.size()));
        return parent.back();
    }
    int32_t Find(int32_t i)
    {
        while (parent[static_cast<size_t>(i)] != i) {
            int32_t& p = parent[static_cast<size_t>(i)];
            p = parent[static_cast<size_t>(p)]; // halve the path
            i = p;
        }
        return i;
    }
    void Join(int32_t a, int32_t b)
    {
        a = Find(a);
        b = Find(b);
        if (a != b)
            parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
};

} // namespace

namespace {

// A run of inside pixels: the pixel that stands for it (its middle) and its
// weight (its length) in the vote of its set.
struct RunSample {
    int32_t id;
    int x;
    int y;
    int weight;
};

// The exterior is everything connected across edges to the area's border
// without crossing a pixel that is not inside-marked. The area is read twice
// in bands of rows: the first pass joins each run of inside pixels with the
// runs it touches in the row above and with the border, the second clears
// the runs that ended up joined to the border. Memory grows with the number
// of runs (the outline's crossings), never with the area, and pockets at any
// depth are reached.
// With an outline that leaves the image (`outline` given) the border is not
// all outside: a set of runs that reaches it is the outside only when the
// outline does not wind round most of it, its runs' middles weighed by the
// runs' lengths.
void ClearExterior(ShapeMaskImage& mask, const ShortRect& wanted, const std::vector<EighthsPoint>* outline)
{
    const ShortRect area(std::max<int16_t>(wanted.left, 0), std::max<int16_t>(wanted.top, 0),
                         static_cast<int16_t>(std::min<int>(wanted.right, mask.Width())),
                         static_cast<int16_t>(std::min<int>(wanted.bottom, mask.Height())));
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0)
        return;
    // No taller than the area: a small shape needs no band of 32 KB.
    const int bandRows = std::min(BandRows(w), h);
    std::vector<uint8_t> band(static_cast<size_t>(bandRows) * w);
    std::vector<std::pair<int, int>> above, runs;
    std::vector<int32_t> aboveIds, ids;
    std::vector<int32_t> firstRun(static_cast<size_t>(h) + 1);
    RunSets sets;
    std::vector<RunSample> samples;
    std::vector<int32_t> borderRuns;

    for (int y0 = 0; y0 < h; y0 += bandRows) {
        const int rows = std::min(bandRows, h - y0);
        if (mask.Get(band.data(), area.top + y0, area.left, rows, w) != 0)
            std::fill(band.begin(), band.end(), kFillOutline); // unreadable rows stay as they are
        for (int r = 0; r < rows; ++r) {
            const int y = y0 + r;
            InsideRuns(band.data() + static_cast<size_t>(r) * w, w, runs);
            firstRun[static_cast<size_t>(y)] = static_cast<int32_t>(sets.parent.size());
            ids.resize(runs.size());
            size_t k = 0;
            for (size_t i = 0; i < runs.size(); ++i) {
                ids[i] = sets.Add();
                const auto [first, end] = runs[i];
                const bool border = y == 0 || y == h - 1 || first == 0 || end == w;
                if (outline == nullptr) {
                    if (border)
                        sets.Join(ids[i], 0);
                } else {
                    samples.push_back(RunSample{ids[i], area.left + (first + end) / 2, area.top + y, end - first});
                    if (border)
                        borderRuns.push_back(ids[i]);
                }
                // Runs of the row above that share a column with this one.
                while (k < above.size() && above[k].second <= first)
                    ++k;
                for (size_t j = k; j < above.size() && above[j].first < end; ++j)
                    sets.Join(ids[i], aboveIds[j]);
            }
            above.swap(runs);
            aboveIds.swap(ids);
        }
    }
    firstRun[static_cast<size_t>(h)] = static_cast<int32_t>(sets.parent.size());
    if (outline != nullptr && !borderRuns.empty()) {
        // The runs of each set that reaches the border vote, by their
        // lengths, whether the outline winds round their middles (long runs,
        // whose middles lie far from the outline, weigh most); a set without
        // a majority inside is the outside. Only a set's longest runs vote,
        // so that an outline of many points costs no more than a few.
        std::vector<uint8_t> reaches(sets.parent.size(), 0);
        for (const int32_t id : borderRuns)
            reaches[static_cast<size_t>(sets.Find(id))] = 1;
        for (RunSample& sample : samples)
            sample.id = sets.Find(sample.id);
        std::sort(samples.begin(), samples.end(), [](const RunSample& a, const RunSample& b) {
            return a.id != b.id ? a.id < b.id : a.weight > b.weight;
        });
        constexpr int kVotesPerSet = 64;
        std::vector<int64_t> votes(sets.parent.size(), 0);
        int counted = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const RunSample& sample = samples[i];
            counted = i > 0 && samples[i - 1].id == sample.id ? counted + 1 : 0;
            const size_t root = static_cast<size_t>(sample.id);
            if (reaches[root] && counted < kVotesPerSet)
                votes[root] += OutlineWindsRound(*outline, sample.x + 0.25, sample.y + 0.25) ? sample.weight
                                                                                            : -sample.weight;
        }
        for (size_t root = 1; root < reaches.size(); ++root)
            if (reaches[root] && votes[root] <= 0)
                sets.Join(static_cast<int32_t>(root), 0);
    }

    // Clear the runs of the exterior; only the pieces of 256 columns (the
    // tile grid) that changed go back, so that a large shape's inside stays
    // unwritten.
    const int pieceStart = area.left - area.left % 256;
    std::vector<bool> changed(static_cast<size_t>((area.right - pieceStart + 255) / 256));
    std::vector<uint8_t> piece(static_cast<size_t>(bandRows) * 256);
    for (int y0 = 0; y0 < h; y0 += bandRows) {
        const int rows = std::min(bandRows, h - y0);
        if (mask.Get(band.data(), area.top + y0, area.left, rows, w) != 0)
            continue;
        std::fill(changed.begin(), changed.end(), false);
        for (int r = 0; r < rows; ++r) {
            const int y = y0 + r;
            uint8_t* row = band.data() + static_cast<size_t>(r) * w;
            InsideRuns(row, w, runs);
            int32_t id = firstRun[static_cast<size_t>(y)];
            if (static_cast<int32_t>(runs.size()) != firstRun[static_cast<size_t>(y) + 1] - id)
                continue; // the row read otherwise the first time: leave it
            for (const auto& [first, end] : runs) {
                if (sets.Find(id++) != 0)
                    continue;
                std::fill(row + first, row + end, kFillOutside);
                for (int p = (area.left + first - pieceStart) / 256; p <= (area.left + end - 1 - pieceStart) / 256; ++p)
                    changed[static_cast<size_t>(p)] = true;
            }
        }
        for (size_t p = 0; p < changed.size(); ++p) {
            if (!changed[p])
                continue;
            const int left = std::max<int>(pieceStart + static_cast<int>(p) * 256, area.left);
            const int right = std::min<int>(pieceStart + static_cast<int>(p + 1) * 256, area.right);
            // The piece's rows, each taken from the band's row at its offset.
            for (int r = 0; r < rows; ++r)
                std::copy_n(band.data() + static_cast<size_t>(r) * w + (left - area.left), right - left,
                            piece.data() + static_cast<size_t>(r) * (right - left));
            mask.Put(piece.data(), area.top + y0, left, rows, right - left);
        }
    }
}

// The image border closes an outline that leaves the image: its inside
// pixels on the border within the area become outline pixels.
void MarkBorderOutline(ShapeMaskImage& mask, const ShortRect& area)
{
    const int width = mask.Width(), height = mask.Height();
    const int w = area.right - area.left, h = area.bottom - area.top;
    std::vector<uint8_t> line(static_cast<size_t>(std::max(w, h)));
    auto mark = [&](size_t count) {
        bool any = false;
        for (size_t i = 0; i < count; ++i)
            if (line[i] == kFillInside) {
                line[i] = kFillOutline;
                any = true;
            }
        return any;
    };
    for (const int y : {0, height - 1})
        if (area.top <= y && y < area.bottom && mask.Get(line.data(), y, area.left, 1, w) == 0 && mark(w))
            mask.Put(line.data(), y, area.left, 1, w);
    for (const int x : {0, width - 1})
        if (area.left <= x && x < area.right && mask.Get(line.data(), area.top, x, h, 1) == 0 && mark(h))
            mask.Put(line.data(), area.top, x, h, 1);
}

} // namespace

void ClearShapeFillExterior(ShapeMaskImage& mask, const ShortRect& area) { ClearExterior(mask, area, nullptr); }

namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

} // namespace

ShortRect BuildShapeFillMask(ShapeMaskImage& mask, const std::vector<EighthsPoint>& outline,
                             const EighthsRect& bounds)
{
    const int width = mask.Width(), height = mask.Height();
    // Pixel bounds of the shape, limited to the image.
    const int imageRight = width * 8 - 7, imageBottom = height * 8 - 7;
    const int L = Clamp(bounds.left, 0, imageRight), T = Clamp(bounds.top, 0, imageBottom);
    const int R = Clamp(bounds.right, 0, imageRight), B = Clamp(bounds.bottom, 0, imageBottom);
    const int left = L >> 3, top = T >> 3, right = ((R - 1) >> 3) + 1, bottom = ((B - 1) >> 3) + 1;

    // An outline that leaves the image is not closed along the border: what
    // it holds there is told by how it winds round the border's pixels, which
    // also serves outlines that cross themselves outside.
    const bool leaves = std::any_of(outline.begin(), outline.end(), [&](const EighthsPoint& p) {
        return (p.x >> 3) < 0 || (p.y >> 3) < 0 || (p.x >> 3) >= width || (p.y >> 3) >= height;
    });
    bool reached = false;
    {
        ShapeMaskWindow window(mask);
        OutlineClipper clipper(window, width, height);
        for (size_t i = 0; i + 1 < outline.size(); ++i)
            clipper.Segment(FillPoint{outline[i].x >> 3, outline[i].y >> 3},
                            FillPoint{outline[i + 1].x >> 3, outline[i + 1].y >> 3});
        if (!outline.empty())
            clipper.Segment(FillPoint{outline.back().x >> 3, outline.back().y >> 3},
                            FillPoint{outline.front().x >> 3, outline.front().y >> 3});
        clipper.Finish();
        reached = clipper.DrewAny();
    }

    // The searched area: the pixel bounds widened by 2, inside the image.
    ShortRect a(static_cast<int16_t>(std::max(left - 2, 0)), static_cast<int16_t>(std::max(top - 2, 0)),
                static_cast<int16_t>(std::min(right + 2, width)), static_cast<int16_t>(std::min(bottom + 2, height)));
    // An outline that runs all round the image without touching it leaves
    // nothing to clear: the whole area is inside. (Clearing from the area's
    // border would take all of it.)
    if (!reached && !outline.empty() && OutlineWindsRound(outline, width / 2.0 + 0.25, height / 2.0 + 0.25))
        return a;
    if (a.right > a.left && a.bottom > a.top) {
        ClearExterior(mask, a, leaves ? &outline : nullptr);
        if (leaves)
            MarkBorderOutline(mask, a);
    }
    return a;
}

ShortRect BuildShapeFillMask(ShapeMaskImage& mask, const std::vector<ShortPoint>& outline, const EighthsRect& bounds)
{
    return BuildShapeFillMask(mask, std::vector<EighthsPoint>(outline.begin(), outline.end()), bounds);
}

std::vector<uint8_t> ShapeBlendRamp(int a, int b, int length, int midpoint)
{
    std::vector<uint8_t> ramp(static_cast<size_t>(std::max(length, 0)));
    const int f = midpoint * length / 100;
    double v = a;
    const double first = (b - a) / static_cast<double>(std::max(f, 1)) * 0.5;
    const double second = (b - a) / static_cast<double>(std::max(length - f, 1)) * 0.5;
    for (int i = 0; i < length; ++i) {
        ramp[static_cast<size_t>(i)] = static_cast<uint8_t>(Clamp(static_cast<int>(std::floor(v + 0.5)), 0, 255));
        v += i <= f ? first : second;
        v = std::clamp(v, 0.0, 255.0);
    }
    return ramp;
}

namespace {

bool AllOutside(const uint8_t* mask, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (mask[i] != kFillOutside)
            return false;
    return true;
}

// The blends go a row at a time: the fill mask's row, then each channel's.
void PaintBlend(ShapeTarget& target, const ShapeMaskImage& mask, const ShortRect& area,
                const ShapeFillParameters& fill)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    std::vector<uint8_t> row(static_cast<size_t>(w));
    std::vector<uint8_t> inside(static_cast<size_t>(w));
    const int m = std::min((w + 1) / 2, (h + 1) / 2);
    std::vector<uint8_t> ramps[4];
    for (int c = 0; c < fill.channels; ++c) {
        const int A = fill.colourA[c], B = fill.colourB[c];
        if (fill.style == 1)
            ramps[c] = ShapeBlendRamp(A, B, h, fill.midpoint);
        else if (fill.style == 2)
            ramps[c] = ShapeBlendRamp(A, B, w, fill.midpoint);
        else
            ramps[c] = ShapeBlendRamp(A, B, m, fill.midpoint);
    }
    for (int y = area.top; y < area.bottom; ++y) {
        if (mask.Get(inside.data(), y, area.left, 1, w) != 0 || AllOutside(inside.data(), inside.size()))
            continue;
        for (int c = 0; c < fill.channels; ++c) {
            const int channel = fill.intoMask ? kShapeMaskChannel : c;
            const std::vector<uint8_t>& ramp = ramps[c];
            if (target.GetChannelRect(channel, row.data(), y, area.left, 1, w) != 0)
                continue;
            for (int x = area.left; x < area.right; ++x) {
                if (inside[static_cast<size_t>(x - area.left)] == kFillOutside)
                    continue;
                int value;
                if (fill.style == 1) {
                    value = ramp[static_cast<size_t>(y - area.top)];
                } else if (fill.style == 2) {
                    value = ramp[static_cast<size_t>(x - area.left)];
                } else {
                    int d = std::min(std::min(x - area.left, area.right - 1 - x),
                                     std::min(y - area.top, area.bottom - 1 - y));
                    value = d < m ? ramp[static_cast<size_t>(d)] : fill.colourB[c];
                }
                row[static_cast<size_t>(x - area.left)] = static_cast<uint8_t>(value);
            }
            target.PutChannelRect(channel, row.data(), y, area.left, 1, w);
        }
    }
}

// The solid fill goes in pieces of the tile grid (rows ending at multiples
// of 64, columns at multiples of 256). Each piece of the fill mask serves
// every channel; a piece wholly outside is skipped and one wholly inside is
// written without reading the target first.
void PaintSolid(ShapeTarget& target, const ShapeMaskImage& mask, const ShortRect& area,
                const ShapeFillParameters& fill)
{
    std::vector<uint8_t> inside(64 * 256);
    std::vector<uint8_t> piece(64 * 256);
    for (int row = area.top; row < area.bottom;) {
        const int rows = std::min((row / 64 + 1) * 64, static_cast<int>(area.bottom)) - row;
        for (int column = area.left; column < area.right;) {
            const int columns = std::min((column / 256 + 1) * 256, static_cast<int>(area.right)) - column;
            const size_t count = static_cast<size_t>(rows) * columns;
            if (mask.Get(inside.data(), row, column, rows, columns) == 0 && !AllOutside(inside.data(), count)) {
                const bool whole = std::find(inside.begin(), inside.begin() + static_cast<ptrdiff_t>(count),
                                             kFillOutside) == inside.begin() + static_cast<ptrdiff_t>(count);
                for (int c = 0; c < fill.channels; ++c) {
                    const int channel = fill.intoMask ? kShapeMaskChannel : c;
                    if (whole) {
                        std::fill_n(piece.begin(), count, fill.colourA[c]);
                    } else {
                        if (target.GetChannelRect(channel, piece.data(), row, column, rows, columns) != 0)
                            continue;
                        for (size_t i = 0; i < count; ++i)
                            if (inside[i] != kFillOutside)
                                piece[i] = fill.colourA[c];
                    }
                    target.PutChannelRect(channel, piece.data(), row, column, rows, columns);
                }
            }
            column += columns;
        }
        row += rows;
    }
}

void PaintPattern(ShapeTarget& target, const ShapeMaskImage& mask, const ShortRect& area)
{
    if (target.ImageType() != kShapeColourImageType)
        return;
    PatternTile* tile = GetCurrentPatternTile();
    if (!tile) {
        ReportErrorCode(static_cast<int16_t>(-kNoPatternTileString), 0); // shows string 20107
        return;
    }
    const int w = area.right - area.left;
    std::vector<uint8_t> inside(static_cast<size_t>(w));
    for (int y = area.top; y < area.bottom; ++y) {
        if (mask.Get(inside.data(), y, area.left, 1, w) != 0)
            continue;
        int x = 0;
        while (x < w) {
            while (x < w && inside[static_cast<size_t>(x)] == kFillOutside)
                ++x;
            const int first = x;
            while (x < w && inside[static_cast<size_t>(x)] != kFillOutside)
                ++x;
            if (x > first)
                tile->FillRect(target,
                               ShortRect(static_cast<int16_t>(area.left + first), static_cast<int16_t>(y),
                                         static_cast<int16_t>(area.left + x), static_cast<int16_t>(y + 1)),
                               0);
        }
    }
}

} // namespace

void FillShapeOutline(ShapeTarget& target, const std::vector<EighthsPoint>& outline,
                      const ShapeFillParameters& fill)
{
    const int width = target.Width(), height = target.Height();
    if (width <= 0 || height <= 0 || fill.kind == 0)
        return;
    ShapeMaskImage mask(width, height, kFillInside);
    if (!mask.Made())
        return; // no fill mask: no fill
    const ShortRect area = BuildShapeFillMask(mask, outline, fill.bounds);
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    if (fill.style >= 1 && fill.style <= 3)
        PaintBlend(target, mask, area, fill);
    else if (fill.kind == 1)
        PaintSolid(target, mask, area, fill);
    else if (fill.kind == 3)
        PaintPattern(target, mask, area);
}

void FillShapeOutline(ShapeTarget& target, const std::vector<ShortPoint>& outline, const ShapeFillParameters& fill)
{
    FillShapeOutline(target, std::vector<EighthsPoint>(outline.begin(), outline.end()), fill);
}
