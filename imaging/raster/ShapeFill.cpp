#include "imaging/raster/ShapeFill.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "imaging/image/EngineMessages.h"
#include "imaging/raster/PatternTile.h"
#include "imaging/raster/ShapeRasterizer.h"

namespace {

constexpr int kNoPoint = -32768;

struct FillPoint {
    int x = kNoPoint;
    int y = kNoPoint;
    bool Set() const { return x != kNoPoint; }
};

// Draws the outline into the fill mask, closing it along the image border
// where it runs outside.
class OutlineClipper {
public:
    OutlineClipper(std::vector<uint8_t>& mask, int width, int height) : mask_(mask), width_(width), height_(height)
    {
    }

    void Segment(FillPoint p, FillPoint q)
    {
        if (!outside_ && Inside(p) && Inside(q)) {
            Draw(p, q);
            exit_ = q;
            return;
        }
        if ((p.x < 0 && q.x < 0) || (p.y < 0 && q.y < 0) || (p.x >= width_ && q.x >= width_) ||
            (p.y >= height_ && q.y >= height_)) {
            outside_ = true;
            return;
        }
        const bool startMoved = !Inside(p);
        FillPoint a = p, b = q;
        if (!MoveOntoImage(a, p, q) || !MoveOntoImage(b, q, p)) {
            outside_ = true;
            return;
        }
        if (startMoved) {
            outside_ = false;
            if (exit_.Set())
                Join(exit_, a);
            else if (!firstEntry_.Set())
                firstEntry_ = a;
        }
        Draw(a, b);
        exit_ = b;
        if (!Inside(q))
            outside_ = true;
    }

    void Finish()
    {
        if (exit_.Set() && firstEntry_.Set())
            Join(exit_, firstEntry_);
        exit_ = FillPoint{};
        firstEntry_ = FillPoint{};
    }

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

    void Join(FillPoint p, FillPoint q)
    {
        if (p.x == q.x || p.y == q.y) {
            Draw(p, q);
            return;
        }
        FillPoint k;
        if (p.x == 0)
            k = FillPoint{0, q.y};
        else if (p.y == 0)
            k = FillPoint{q.x, 0};
        else if (p.x == width_ - 1)
            k = FillPoint{width_ - 1, q.y};
        else
            k = FillPoint{q.x, height_ - 1};
        Draw(p, k);
        Draw(k, q);
    }

    void Plot(int x, int y)
    {
        if (x >= 0 && x < width_ && y >= 0 && y < height_)
            mask_[static_cast<size_t>(y) * width_ + x] = kFillOutline;
    }

    void Draw(FillPoint a, FillPoint b)
    {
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

    std::vector<uint8_t>& mask_;
    int width_;
    int height_;
    bool outside_ = false;
    FillPoint exit_;
    FillPoint firstEntry_;
};

} // namespace

// The fill keeps its own stack, so pockets at any depth are reached.
void ClearShapeFillExterior(std::vector<uint8_t>& mask, int width, const ShortRect& wanted)
{
    if (width <= 0)
        return;
    const int height = static_cast<int>(mask.size() / static_cast<size_t>(width));
    const ShortRect area(std::max<int16_t>(wanted.left, 0), std::max<int16_t>(wanted.top, 0),
                         static_cast<int16_t>(std::min<int>(wanted.right, width)),
                         static_cast<int16_t>(std::min<int>(wanted.bottom, height)));
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    std::vector<std::pair<int, int>> stack;
    auto seed = [&](int x, int y) {
        uint8_t& v = mask[static_cast<size_t>(y) * width + x];
        if (v == kFillInside) {
            v = kFillOutside;
            stack.emplace_back(x, y);
        }
    };
    for (int x = area.left; x < area.right; ++x) {
        seed(x, area.top);
        seed(x, area.bottom - 1);
    }
    for (int y = area.top; y < area.bottom; ++y) {
        seed(area.left, y);
        seed(area.right - 1, y);
    }
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        if (x > area.left)
            seed(x - 1, y);
        if (x + 1 < area.right)
            seed(x + 1, y);
        if (y > area.top)
            seed(x, y - 1);
        if (y + 1 < area.bottom)
            seed(x, y + 1);
    }
}

namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

} // namespace

std::vector<uint8_t> BuildShapeFillMask(int width, int height, const std::vector<ShortPoint>& outline,
                                        const ShortRect& bounds, ShortRect* area)
{
    std::vector<uint8_t> mask(static_cast<size_t>(width) * height, kFillInside);
    // Pixel bounds of the shape, limited to the image.
    const int imageRight = width * 8 - 7, imageBottom = height * 8 - 7;
    const int L = Clamp(bounds.left, 0, imageRight), T = Clamp(bounds.top, 0, imageBottom);
    const int R = Clamp(bounds.right, 0, imageRight), B = Clamp(bounds.bottom, 0, imageBottom);
    const int left = L >> 3, top = T >> 3, right = ((R - 1) >> 3) + 1, bottom = ((B - 1) >> 3) + 1;

    OutlineClipper clipper(mask, width, height);
    for (size_t i = 0; i + 1 < outline.size(); ++i)
        clipper.Segment(FillPoint{outline[i].x >> 3, outline[i].y >> 3},
                        FillPoint{outline[i + 1].x >> 3, outline[i + 1].y >> 3});
    if (!outline.empty())
        clipper.Segment(FillPoint{outline.back().x >> 3, outline.back().y >> 3},
                        FillPoint{outline.front().x >> 3, outline.front().y >> 3});
    clipper.Finish();

    // The searched area: the pixel bounds widened by 2, inside the image.
    ShortRect a(static_cast<int16_t>(std::max(left - 2, 0)), static_cast<int16_t>(std::max(top - 2, 0)),
                static_cast<int16_t>(std::min(right + 2, width)), static_cast<int16_t>(std::min(bottom + 2, height)));
    if (a.right > a.left && a.bottom > a.top)
        ClearShapeFillExterior(mask, width, a);
    if (area)
        *area = a;
    return mask;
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

void PaintBlend(ShapeTarget& target, const std::vector<uint8_t>& mask, int width, const ShortRect& area,
                const ShapeFillParameters& fill)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    std::vector<uint8_t> row(static_cast<size_t>(w));
    const int m = std::min((w + 1) / 2, (h + 1) / 2);
    for (int c = 0; c < fill.channels; ++c) {
        const int channel = fill.intoMask ? kShapeMaskChannel : c;
        const int A = fill.colourA[c], B = fill.colourB[c];
        std::vector<uint8_t> ramp;
        if (fill.style == 1)
            ramp = ShapeBlendRamp(A, B, h, fill.midpoint);
        else if (fill.style == 2)
            ramp = ShapeBlendRamp(A, B, w, fill.midpoint);
        else
            ramp = ShapeBlendRamp(A, B, m, fill.midpoint);
        for (int y = area.top; y < area.bottom; ++y) {
            if (target.GetChannelRect(channel, row.data(), y, area.left, 1, w) != 0)
                continue;
            for (int x = area.left; x < area.right; ++x) {
                if (mask[static_cast<size_t>(y) * width + x] == kFillOutside)
                    continue;
                int value;
                if (fill.style == 1) {
                    value = ramp[static_cast<size_t>(y - area.top)];
                } else if (fill.style == 2) {
                    value = ramp[static_cast<size_t>(x - area.left)];
                } else {
                    int d = std::min(std::min(x - area.left, area.right - 1 - x),
                                     std::min(y - area.top, area.bottom - 1 - y));
                    value = d < m ? ramp[static_cast<size_t>(d)] : B;
                }
                row[static_cast<size_t>(x - area.left)] = static_cast<uint8_t>(value);
            }
            target.PutChannelRect(channel, row.data(), y, area.left, 1, w);
        }
    }
}

void PaintSolid(ShapeTarget& target, const std::vector<uint8_t>& mask, int width, const ShortRect& area,
                const ShapeFillParameters& fill)
{
    std::vector<uint8_t> piece(64 * 256);
    for (int c = 0; c < fill.channels; ++c) {
        const int channel = fill.intoMask ? kShapeMaskChannel : c;
        for (int row = area.top; row < area.bottom;) {
            const int rows = std::min((row / 64 + 1) * 64, static_cast<int>(area.bottom)) - row;
            for (int column = area.left; column < area.right;) {
                const int columns = std::min((column / 256 + 1) * 256, static_cast<int>(area.right)) - column;
                if (target.GetChannelRect(channel, piece.data(), row, column, rows, columns) == 0) {
                    for (int y = 0; y < rows; ++y)
                        for (int x = 0; x < columns; ++x)
                            if (mask[static_cast<size_t>(row + y) * width + column + x] != kFillOutside)
                                piece[static_cast<size_t>(y) * columns + x] = fill.colourA[c];
                    target.PutChannelRect(channel, piece.data(), row, column, rows, columns);
                }
                column += columns;
            }
            row += rows;
        }
    }
}

void PaintPattern(ShapeTarget& target, const std::vector<uint8_t>& mask, int width, const ShortRect& area)
{
    if (target.ImageType() != kShapeColourImageType)
        return;
    PatternTile* tile = GetCurrentPatternTile();
    if (!tile) {
        ReportErrorCode(kNoPatternTileString, 0);
        return;
    }
    for (int y = area.top; y < area.bottom; ++y) {
        int x = area.left;
        while (x < area.right) {
            while (x < area.right && mask[static_cast<size_t>(y) * width + x] == kFillOutside)
                ++x;
            const int first = x;
            while (x < area.right && mask[static_cast<size_t>(y) * width + x] != kFillOutside)
                ++x;
            if (x > first)
                tile->FillRect(target, ShortRect(static_cast<int16_t>(first), static_cast<int16_t>(y),
                                                 static_cast<int16_t>(x), static_cast<int16_t>(y + 1)),
                               0);
        }
    }
}

} // namespace

void FillShapeOutline(ShapeTarget& target, const std::vector<ShortPoint>& outline, const ShapeFillParameters& fill)
{
    const int width = target.Width(), height = target.Height();
    if (width <= 0 || height <= 0 || fill.kind == 0)
        return;
    std::vector<uint8_t> mask;
    ShortRect area;
    try {
        mask = BuildShapeFillMask(width, height, outline, fill.bounds, &area);
    } catch (const std::bad_alloc&) {
        return; // no fill mask: no fill
    }
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    if (fill.style >= 1 && fill.style <= 3)
        PaintBlend(target, mask, width, area, fill);
    else if (fill.kind == 1)
        PaintSolid(target, mask, width, area, fill);
    else if (fill.kind == 3)
        PaintPattern(target, mask, width, area);
}
