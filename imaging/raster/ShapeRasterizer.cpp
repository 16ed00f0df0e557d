/*
 * Draws one shape by turning it into a chain of eighth-pixel points, filling that chain if it
 * closes, and then laying the pen over it. The pen is stamped along the chain into a coverage mask
 * through a movable band, and the finished mask is blended into the target once. RasterizeShape
 * drives these steps in that order and holds their shared state, which g_state exposes to
 * AppendOutlineSegment while the outline is built. Calls must therefore not overlap. A
 * plain-memory target and the pen-tip builder are here as well.
 */
#include "imaging/raster/ShapeRasterizer.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "imaging/raster/CurveOutline.h"
#include "imaging/raster/PatternTile.h"
#include "imaging/raster/ShapeFill.h"
#include "imaging/raster/ShapeMask.h"

// ---- Plain-memory target ---------------------------------------------------

PlainShapeTarget::PlainShapeTarget(int16_t width, int16_t height, int16_t imageType, uint8_t fill,
                                   uint16_t xResolution)
    : width_(std::max<int16_t>(width, 0)), height_(std::max<int16_t>(height, 0)), type_(imageType),
      xResolution_(xResolution), channels_(imageType == kShapeColourImageType ? 3 : (imageType == kShapeFourChannelImageType ? 4 : 1)),
      pixels_(static_cast<size_t>(width_) * height_ * channels_, fill),
      mask_(static_cast<size_t>(width_) * height_, 0)
{
}

// Channels lie interleaved while the mask has its own plane. With width 10 and 3 channels, channel
// 1 of (2, 1) is byte (10 + 2) * 3 + 1 = 37. Coordinates are not checked here; the rectangle calls
// check theirs beforehand.
uint8_t* PlainShapeTarget::Sample(int channel, int x, int y)
{
    if (channel == kShapeMaskChannel)
        return &mask_[static_cast<size_t>(y) * width_ + x];
    return &pixels_[(static_cast<size_t>(y) * width_ + x) * channels_ + channel];
}

uint8_t& PlainShapeTarget::At(int x, int y, int channel) { return *Sample(channel, x, y); }
uint8_t& PlainShapeTarget::MaskAt(int x, int y) { return *Sample(kShapeMaskChannel, x, y); }

namespace {

bool RectInside(int row, int column, int rows, int columns, int width, int height)
{
    // A rectangle of no rows or no columns passes, so such a transfer succeeds and moves nothing.
    return row >= 0 && column >= 0 && rows >= 0 && columns >= 0 && row + rows <= height &&
           column + columns <= width;
}

} // namespace

int16_t PlainShapeTarget::GetChannelRect(int channel, uint8_t* buffer, int row, int column, int rows,
                                         int columns)
{
    // The whole request is refused before the first pixel moves, so a -1 leaves the buffer as it
    // was.
    if (!RectInside(row, column, rows, columns, width_, height_) ||
        (channel != kShapeMaskChannel && (channel < 0 || channel >= channels_)))
        return -1;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            *buffer++ = *Sample(channel, column + x, row + y);
    return 0;
}

int16_t PlainShapeTarget::PutChannelRect(int channel, const uint8_t* buffer, int row, int column, int rows,
                                         int columns)
{
    if (!RectInside(row, column, rows, columns, width_, height_) ||
        (channel != kShapeMaskChannel && (channel < 0 || channel >= channels_)))
        return -1;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            *Sample(channel, column + x, row + y) = *buffer++;
    return 0;
}

// ---- Pattern tile provider ---------------------------------------------------

namespace {
// Null until a provider is set, and the current tile is then null too.
CurrentPatternTileProvider g_patternProvider = nullptr;
}

void SetCurrentPatternTileProvider(CurrentPatternTileProvider provider) { g_patternProvider = provider; }
PatternTile* GetCurrentPatternTile() { return g_patternProvider ? g_patternProvider() : nullptr; }

// ---- Pen tip -----------------------------------------------------------------

ShapePenTip BuildShapePenTip(int penWidth, int tipShape)
{
    // Just the low byte counts: 256 becomes 0 and is then raised to 1.
    int width = penWidth & 0xFF;
    if (width == 0)
        width = 1;
    ShapePenTip tip;
    // Width 30 gives a tip of 4 pixels; 255 would give 26 and is held at 21.
    tip.size = std::min(width / 10 + 1, 21);
    const int n = tip.size;
    // The shape is sampled at 8 x 8 points per pixel on a square one pixel smaller than the tip.
    // That spare pixel takes the shift of up to 7 samples below: with n = 4, S is 24 and the last
    // sample reaches (23 + 7) / 8 = 3, still inside the tip.
    const int S = 8 * n - 8;
    const int C = S / 2;
    std::vector<uint8_t> samples(static_cast<size_t>(S) * S, 0);
    auto set = [&](int r, int c0, int c1) { // inclusive columns
        c0 = std::max(c0, 0);
        c1 = std::min(c1, S - 1);
        for (int c = c0; c <= c1; ++c)
            samples[static_cast<size_t>(r) * S + c] = 1;
    };
    switch (tipShape) {
    case 1:
        for (int r = 0; r < S; ++r)
            set(r, 0, S - 1);
        break;
    case 2: {
        // A diamond: the half-open span h..o starts empty and widens by one sample on both sides
        // down to the middle row, then narrows again. With S = 24, row 5 covers columns 7 to 16.
        int h = C, o = C;
        for (int r = 0; r < S; ++r) {
            set(r, h, o - 1);
            if (r < C) {
                h = std::max(h - 1, 0);
                o = std::min(o + 1, S - 1);
            } else {
                ++h;
                --o;
            }
        }
        break;
    }
    case 3:
        // A horizontal bar across the middle; with S = 24 it covers rows 9 to 15. The next case is
        // the same bar turned upright.
        for (int r = std::max(C - S / 10 - 1, 0); r <= std::min(C + S / 10 + 1, S - 1); ++r)
            set(r, 0, S - 1);
        break;
    case 4:
        for (int r = 0; r < S; ++r)
            set(r, C - S / 10 - 1, C + S / 10 + 1);
        break;
    case 5:
        // A diagonal band falling to the right, S / 4 + 2 samples wide until the right edge cuts
        // it. The next case is its mirror image.
        for (int r = 0; r < S; ++r)
            set(r, std::min(r, S - 1), std::min(r + S / 4 + 1, S - 1));
        break;
    case 6:
        for (int r = 0; r < S; ++r)
            set(r, std::max(S - S / 4 - 2 - r, 0), std::max(S - 1 - r, 0));
        break;
    default: // 0, 7 and anything else: the disc
        for (int r = 0; r < S; ++r)
            for (int c = 0; c < S; ++c)
                if ((r - C) * (r - C) + (c - C) * (c - C) <= C * C)
                    samples[static_cast<size_t>(r) * S + c] = 1;
        break;
    }
    tip.masks.assign(static_cast<size_t>(64) * n * n, 0);
    // One mask for each of the 8 x 8 positions the pen's centre can take within a pixel, so that
    // stamping needs no resampling.
    for (int py = 0; py < 8; ++py)
        for (int px = 0; px < 8; ++px) {
            uint8_t* mask = tip.masks.data() + (py * 8 + px) * n * n;
            std::vector<int> counts(static_cast<size_t>(n) * n, 0);
            for (int r = 0; r < S; ++r)
                for (int c = 0; c < S; ++c)
                    if (samples[static_cast<size_t>(r) * S + c])
                        ++counts[static_cast<size_t>((r + py) / 8) * n + (c + px) / 8];
            // A cell holds at most 64 samples. A full one gives (64 * 255 + 31) / 64 = 255, and 16
            // samples give 64.
            for (int i = 0; i < n * n; ++i)
                mask[i] = static_cast<uint8_t>((counts[i] * 255 + 31) / 64);
        }
    return tip;
}

// ---- One call's state --------------------------------------------------------

namespace {

// The pointers are borrowed from RasterizeShape, which keeps what they point at alive for the
// length of the call.
struct ShapeState {
    ShapeTarget* target = nullptr;
    bool intoMask = false;
    // Palette entries cannot be mixed: partly covered pixels take the pen's
    // value from half coverage on and otherwise keep their own.
    bool wholeValues = false;
    int channels = 1;
    int width = 0;
    int height = 0;
    ShapeGeometryBlock block;
    // Chosen by RasterizeShape: 1 polyline, 3 curve, 6 polygon, 8 rectangle with or without
    // rounded corners, 9 styled ellipse and unknown kinds, 10 plain ellipse.
    int kindCode = 0;
    bool stroke = false;
    int penWidth = 0;
    int penTip = 0;
    uint8_t penColour[4] = {0, 0, 0, 0};
    ShapeFillParameters fill;
    // A connected chain: each point after the first ends a segment that starts at the point before
    // it.
    std::vector<EighthsPoint> outline;
    ShapePenTip tip;
    // The stroke mask (a tiled image of the target's size) and the band of
    // it that the pen is stamped into.
    ShapeMaskImage* strokeMask = nullptr;
    ShapeMaskWindow* band = nullptr;
    // Dirty rectangle of the stroke mask in eighth pixels. Empty at first:
    // left and top start beyond any stamp (a picture may be 98304 eighths
    // across), right and bottom at 0.
    int dirtyLeft = std::numeric_limits<int>::max(), dirtyTop = std::numeric_limits<int>::max();
    int dirtyRight = 0, dirtyBottom = 0;
    // The centres of stamps that fit inside the band; empty at first.
    int centreLeft = 0, centreTop = 0, centreRight = 0, centreBottom = 0;
};

// AppendOutlineSegment is installed as a bare routine without a context argument, so it finds the
// current call through this pointer.
ShapeState* g_state = nullptr;


// Rounds downwards for negative positions too: -1 lies in pixel -1 at offset 7. Plain division
// would put -7 to 7 all in pixel 0 and shift stamps that reach over the left or top edge.
int FloorDiv8(int v) { return v >= 0 ? v / 8 : -((-v + 7) / 8); }
int FloorMod8(int v) { return v - FloorDiv8(v) * 8; }

// Makes the band take a stamp centred at (x, y): true when it can. A stamp
// that reaches beyond the picture is clipped to it rather than dropped, so a
// stroke runs right up to the picture's edge: the band then lies against
// that edge and the window keeps the part of the stamp inside it.
bool KeepStrokeBand(ShapeState& s, int x, int y)
{
    const int n = s.tip.size;
    // Stamps whose cells all miss the picture take nothing.
    const int stampLeft = FloorDiv8(x) - n / 2, stampTop = FloorDiv8(y) - n / 2;
    if (stampLeft + n <= 0 || stampTop + n <= 0 || stampLeft >= s.width || stampTop >= s.height)
        return false;
    // Neighbouring stamps on a segment lie an eighth pixel apart, so this test usually spares
    // moving the band and its round trip to the mask.
    if (x >= s.centreLeft && x < s.centreRight && y >= s.centreTop && y < s.centreBottom)
        return true;
    // The centre itself may lie outside the picture while part of its stamp is inside; the band is
    // placed around the nearest pixel that exists.
    const int cx = std::clamp(FloorDiv8(x), 0, s.width - 1);
    const int cy = std::clamp(FloorDiv8(y), 0, s.height - 1);
    int left = cx <= 32 ? 0 : cx - 32;
    int top = cy <= 32 ? 0 : cy - 32;
    int width = std::min(s.width - left, 64);
    int height = std::min(s.height - top, 64);
    if (width <= 0 || height <= 0)
        return false;
    // Centres whose stamps fit in the band; on a side where the band meets
    // the picture's edge, every centre beyond it fits as well.
    constexpr int kOpen = std::numeric_limits<int>::max();
    // Half a tip is 4 * n eighths, so the limits are the band's edges moved inwards by that much.
    // With n = 4 and a band over columns 68 to 131, centres from 561 up to but not including 1040
    // are taken.
    int cl = left == 0 ? -kOpen : (2 * left + n) * 4 + 1;
    int ct = top == 0 ? -kOpen : (2 * top + n) * 4 + 1;
    int cr = left + width == s.width ? kOpen : (2 * (left + width) - n) * 4;
    int cb = top + height == s.height ? kOpen : (2 * (top + height) - n) * 4;
    // Tested before the band moves, so that a refusal leaves the band and its stored limits in
    // agreement.
    if (!(x >= cl && x < cr && y >= ct && y < cb))
        return false;
    s.band->MoveTo(left, top, width, height);
    s.centreLeft = cl;
    s.centreTop = ct;
    s.centreRight = cr;
    s.centreBottom = cb;
    return true;
}

void StampPen(ShapeState& s, int x, int y)
{
    if (!KeepStrokeBand(s, x, y))
        return;
    // Stamps are raised into the mask, not added: where they overlap the larger coverage stays, so
    // a stroke that crosses itself gets no darker there.
    const int n = s.tip.size;
    const int left = FloorDiv8(x) - n / 2;
    const int top = FloorDiv8(y) - n / 2;
    // The band holds every cell of the stamp that lies inside the picture;
    // the window drops the rest.
    s.band->RaiseStamp(left, top, n, s.tip.Mask(FloorMod8(x), FloorMod8(y)));
    // The extent is taken unclipped and may run past the picture; CompositeStroke cuts it. A
    // centre at 800 with n = 4 marks 784 to 816.
    s.dirtyLeft = std::min(s.dirtyLeft, x - 4 * n);
    s.dirtyTop = std::min(s.dirtyTop, y - 4 * n);
    s.dirtyRight = std::max(s.dirtyRight, x + 4 * n);
    s.dirtyBottom = std::max(s.dirtyBottom, y + 4 * n);
}

// Stamps every eighth-pixel position of the segment before its end point.
void StrokeSegment(ShapeState& s, EighthsPoint a, EighthsPoint b)
{
    // The end point is left out because the next segment starts on it, and RasterizeShape stamps
    // the very last one. Two equal points stamp nothing here.
    int x = a.x, y = a.y;
    int dx = b.x - a.x, dy = b.y - a.y;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int ax = std::abs(dx), ay = std::abs(dy);
    bool xMajor = 2 * ay < 2 * ax;
    int major = xMajor ? ax : ay;
    int minor = xMajor ? ay : ax;
    // Steps along the longer axis and moves sideways whenever the error is not negative. From (0,
    // 0) to (4, 2) the error starts at 0 and the stamps fall on (0, 0), (1, 1), (2, 1) and (3, 2).
    int error = (2 * minor - major) / 2;
    for (int i = 0; i < major; ++i) {
        StampPen(s, x, y);
        if (error >= 0) {
            if (xMajor)
                y += sy;
            else
                x += sx;
            error -= major;
        }
        error += minor;
        if (xMajor)
            x += sx;
        else
            y += sy;
    }
}

uint8_t StrokeColour(const ShapeState& s, int channel, int x, int y, int left, int top)
{
    uint8_t pen = s.penColour[channel];
    if (s.kindCode != 9)
        return pen;
    // For kind 9 the pen runs from its own colour at the top left to the first fill colour at the
    // bottom right, measured by columns plus rows. With a span of 100, a pixel 50 steps in has t =
    // 127, which turns pen 0 and fill 200 into 99. The dirty rectangle must already be cut to the
    // picture when this is called.
    int span = (s.dirtyRight - s.dirtyLeft) / 8 + (s.dirtyBottom - s.dirtyTop) / 8;
    if (span <= 0)
        return pen;
    int t = std::clamp(((x - left) + (y - top)) * 255 / span, 0, 255);
    return static_cast<uint8_t>(((256 - t) * pen + t * s.fill.colourA[channel]) / 256);
}

bool AnyNonZero(const uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0)
            return true;
    return false;
}

// Blends the pen through the stroke mask into the target. The area is
// walked in pieces of at most 64 rows and 256 columns that follow the tile
// grid; pieces the stroke does not reach are never read. Each piece of the
// mask serves every channel before the next is read, so that a large image
// works through its tiles once.
void CompositeStroke(ShapeState& s)
{
    // Without a single stamp the left side still holds its huge start value, so a shape without a
    // stroke ends here.
    if (s.dirtyLeft > s.dirtyRight || s.dirtyTop > s.dirtyBottom)
        return;
    s.dirtyRight += 1;
    s.dirtyBottom += 1;
    // One eighth into the last pixel: a width of 100 gives 793, and 793 / 8 is column 99, so the
    // clamped sides stay on pixels that exist.
    const int imageRight = s.width * 8 - 7, imageBottom = s.height * 8 - 7;
    s.dirtyLeft = std::clamp(s.dirtyLeft, 0, imageRight);
    s.dirtyTop = std::clamp(s.dirtyTop, 0, imageBottom);
    s.dirtyRight = std::clamp(s.dirtyRight, 0, imageRight);
    s.dirtyBottom = std::clamp(s.dirtyBottom, 0, imageBottom);
    // The latest stamps may exist only in the band; without this the mask read below would miss
    // them.
    s.band->Flush();
    const int left = std::max(s.dirtyLeft / 8, 0);
    const int top = std::max(s.dirtyTop / 8, 0);
    const int width = std::min(s.dirtyRight / 8 - left + 1, s.width - left);
    const int height = std::min(s.dirtyBottom / 8 - top + 1, s.height - top);
    if (width <= 0 || height <= 0)
        return;
    std::vector<uint8_t> coverage(64 * 256);
    std::vector<uint8_t> piece(64 * 256);
    std::vector<uint8_t> runCoverage(64 * 256);
    std::vector<uint8_t> used(256);
    int row = top;
    // From row 150 the first piece takes 42 rows and ends where the tile does, at 192; the
    // following pieces of 64 then go three to a tile.
    int rows = std::min(std::min(64, 192 - top % 192), height);
    while (row < top + height) {
        rows = std::min(rows, top + height - row);
        int column = left;
        // From column 300 the first piece takes 212 columns up to 512, and the later ones start on
        // a tile's edge.
        int columns = std::min((left / 256 + 1) * 256, left + width) - left;
        while (column < left + width) {
            columns = std::min(columns, left + width - column);
            const size_t count = static_cast<size_t>(rows) * columns;
            // A piece whose mask cannot be read is passed over like an empty one, and the walk
            // goes on.
            if (s.strokeMask->Get(coverage.data(), row, column, rows, columns) == 0 &&
                AnyNonZero(coverage.data(), count)) {
                // Only the columns the stroke reaches are read and written:
                // across a ring they are two short runs at its sides.
                std::fill(used.begin(), used.begin() + columns, 0);
                for (int y = 0; y < rows; ++y) {
                    const uint8_t* line = coverage.data() + static_cast<size_t>(y) * columns;
                    for (int x = 0; x < columns; ++x)
                        used[x] |= line[x] != 0 ? 1 : 0;
                }
                for (int first = 0; first < columns;) {
                    if (!used[first]) {
                        ++first;
                        continue;
                    }
                    // A run ends where the stroke leaves off for 16 columns.
                    int end = first + 1, gap = 0;
                    for (int x = first + 1; x < columns && gap < 16; ++x) {
                        if (used[x]) {
                            end = x + 1;
                            gap = 0;
                        } else {
                            ++gap;
                        }
                    }
                    const int runColumns = end - first;
                    // The target's rectangles are packed row after row without padding, so the
                    // run's coverage is packed alike and one index serves both buffers.
                    for (int y = 0; y < rows; ++y)
                        std::copy_n(coverage.data() + static_cast<size_t>(y) * columns + first, runColumns,
                                    runCoverage.data() + static_cast<size_t>(y) * runColumns);
                    const int runColumn = column + first;
                    for (int c = 0; c < s.channels; ++c) {
                        // When drawing into the mask there is one channel, and it takes the pen's
                        // first colour value.
                        const int channel = s.intoMask ? kShapeMaskChannel : c;
                        // A channel that cannot be read is left alone while the others are still
                        // drawn.
                        if (s.target->GetChannelRect(channel, piece.data(), row, runColumn, rows, runColumns) != 0)
                            continue;
                        for (int y = 0; y < rows; ++y)
                            for (int x = 0; x < runColumns; ++x) {
                                const size_t at = static_cast<size_t>(y) * runColumns + x;
                                const uint8_t m = runCoverage[at];
                                if (m == 0)
                                    continue;
                                uint8_t& v = piece[at];
                                int colour = StrokeColour(s, c, runColumn + x, row + y, left, top);
                                if (s.wholeValues)
                                    v = m >= 128 ? static_cast<uint8_t>(colour) : v;
                                else
                                    v = m == 255 ? static_cast<uint8_t>(colour)
                                                 : static_cast<uint8_t>(((256 - m) * v + m * colour) >> 8);
                            }
                        s.target->PutChannelRect(channel, piece.data(), row, runColumn, rows, runColumns);
                    }
                    first = end;
                }
            }
            column += columns;
            columns = 256;
        }
        row += rows;
        rows = 64;
    }
}

void BuildOutline(ShapeState& s, const ShapeDescription& shape)
{
    // The curve, rounded-rectangle and ellipse operations return no points here; their segments
    // reach the outline through this routine, which is taken out again at the end.
    SetOutlineSegmentRoutine(AppendOutlineSegment);
    switch (s.kindCode) {
    case 1:
    case 6: {
        if (shape.pointCount < 2 || !shape.points)
            break;
        const ShortPoint* p = shape.points;
        auto eighth = [](ShortPoint q) { return EighthsPoint(q.x * 8, q.y * 8); };
        for (int i = 0; i + 1 < shape.pointCount; ++i)
            AppendOutlineSegment(eighth(p[i]), eighth(p[i + 1]));
        const ShortPoint first = p[0], last = p[shape.pointCount - 1];
        // The closing segment is added just when the caller has not repeated the first point. It
        // makes the chain end where it began, which RasterizeShape requires before it fills.
        if (s.kindCode == 6 && (first.x != last.x || first.y != last.y))
            AppendOutlineSegment(eighth(last), eighth(first));
        break;
    }
    case 3: {
        if (!shape.points)
            break;
        // The four control points replace the corners that RasterizeShape put into the block, so a
        // curve's array must hold four points.
        EighthsPoint* corners[4] = {&s.block.P0, &s.block.P1, &s.block.P2, &s.block.P3};
        for (int i = 0; i < 4; ++i)
            *corners[i] = EighthsPoint(shape.points[i].x * 8, shape.points[i].y * 8);
        CurveOperation(s.block, kCurveModeDraw, 4);
        break;
    }
    case 8:
        // RasterizeShape leaves the unit at 0 for a plain rectangle and sets 1 or 2 for a rounded
        // one.
        if (s.block.cornerUnit != 0) {
            RoundedRectOperation(s.block, kCurveModeDraw, 4);
        } else {
            AppendOutlineSegment(s.block.P0, s.block.P1);
            AppendOutlineSegment(s.block.P1, s.block.P2);
            AppendOutlineSegment(s.block.P2, s.block.P3);
            AppendOutlineSegment(s.block.P3, s.block.P0);
        }
        break;
    case 9:
    case 10:
        EllipseOperation(s.block, kCurveModeDraw, 4);
        break;
    default:
        break;
    }
    SetOutlineSegmentRoutine(nullptr);
}

} // namespace

void AppendOutlineSegment(EighthsPoint start, EighthsPoint end)
{
    // Segments that arrive while no shape is being drawn are dropped.
    if (!g_state)
        return;
    std::vector<EighthsPoint>& list = g_state->outline;
    // Only the first segment's start is stored; later ones are taken to begin at the previous end,
    // so segments must arrive in order around the outline.
    if (list.empty())
        list.push_back(start);
    // Once the list is full further points are dropped, and an outline cut short of its starting
    // point is then stroked but not filled.
    if (list.size() < static_cast<size_t>(kShapeMaxOutlinePoints))
        list.push_back(end);
}

void RasterizeShape(ShapeTarget& target, const ShapeDescription& shape, bool intoMask)
{
    if (target.Width() <= 0 || target.Height() <= 0)
        return;
    ShapeState s;
    s.target = &target;
    s.intoMask = intoMask;
    s.width = target.Width();
    s.height = target.Height();
    s.channels = intoMask                                                 ? 1
                 : target.ImageType() == kShapeColourImageType      ? 3
                 : target.ImageType() == kShapeFourChannelImageType ? 4
                                                                    : 1;
    s.wholeValues = !intoMask && target.ImageType() == kShapeIndexedImageType;

    // Pixels become eighths: a right side of 20 is 160.
    const int32_t L = shape.bounds.left * 8, T = shape.bounds.top * 8;
    const int32_t R = shape.bounds.right * 8, B = shape.bounds.bottom * 8;
    s.block.bounds = EighthsRect(L, T, R, B);
    s.block.xResolution = target.XResolution();
    // Kinds outside the known range count as styled because the switch below draws them as styled
    // ellipses.
    const bool styled = shape.kind == kShapeRectangle || shape.kind == kShapeStyledEllipse ||
                        shape.kind < 0 || shape.kind > kShapePolygon;
    switch (shape.kind) {
    case kShapeRectangle: s.kindCode = 8; break;
    case kShapeEllipse: s.kindCode = 10; break;
    case kShapePolyline: s.kindCode = 1; break;
    case kShapeCurve: s.kindCode = 3; break;
    case kShapeRoundedRectangle:
        s.kindCode = 8;
        // Moved up by one because 0 in the block means square corners.
        s.block.cornerUnit = shape.cornerUnit == 0 ? 1 : 2;
        s.block.cornerSize = shape.cornerSize;
        break;
    case kShapePolygon: s.kindCode = 6; break;
    default: s.kindCode = 9; break;
    }
    if (s.kindCode != 1) {
        s.block.P0 = EighthsPoint(L, T);
        s.block.P1 = EighthsPoint(R, T);
        s.block.P2 = EighthsPoint(R, B);
        s.block.P3 = EighthsPoint(L, B);
    }
    // A solid fill wins when a pattern is asked for as well.
    s.fill.kind = shape.solidFill ? 1 : (shape.patternFill ? 3 : 0);
    std::copy(shape.fillColour, shape.fillColour + 4, s.fill.colourA);
    s.penTip = shape.penTip;
    if (shape.outlined) {
        s.stroke = true;
        s.penWidth = shape.penWidth;
        std::copy(shape.penColour, shape.penColour + 4, s.penColour);
    } else if (shape.solidFill) {
        // A solid shape without an outline is stroked in its own fill colour. Width 30 makes a tip
        // of 4 pixels.
        s.stroke = true;
        s.penWidth = 30;
        std::copy(shape.fillColour, shape.fillColour + 4, s.penColour);
        if (s.kindCode != 1) {
            // The corners move inwards by a quarter pixel: sides at 0 and 160 become 2 and 158.
            // The block's bounds stay as they were, and the fill searches those.
            s.block.P0.x += 2, s.block.P0.y += 2;
            s.block.P1.x -= 2, s.block.P1.y += 2;
            s.block.P2.x -= 2, s.block.P2.y -= 2;
            s.block.P3.x += 2, s.block.P3.y -= 2;
        }
    }
    // Fill styles belong to plain rectangles and styled ellipses.
    if (styled && (s.kindCode == 8 || s.kindCode == 9) && shape.fillStyle >= kShapeFillVertical &&
        shape.fillStyle <= kShapeFillFromEdges) {
        s.fill.style = shape.fillStyle;
        std::copy(shape.secondColour, shape.secondColour + 4, s.fill.colourB);
        s.fill.midpoint = shape.midpoint;
        if (!shape.outlined)
            s.stroke = false;
    }
    s.fill.bounds = s.block.bounds;
    s.fill.intoMask = intoMask;
    s.fill.channels = s.channels;

    try {
        // Room for the greatest number of points is taken now, so appending does not reallocate
        // and a shortage shows before anything is painted.
        s.outline.reserve(kShapeMaxOutlinePoints);
    } catch (const std::bad_alloc&) {
        return; // no outline list: nothing is drawn
    }
    ShapeMaskImage strokeMask(s.width, s.height, 0);
    if (!strokeMask.Made())
        return; // no stroke mask: nothing is drawn
    // Declared after the mask on purpose: the band is destroyed first, and its destructor may
    // still write into the mask.
    ShapeMaskWindow band(strokeMask);
    s.strokeMask = &strokeMask;
    s.band = &band;
    // Pages draw many shapes with the same pen: the tip's 64 masks are made
    // once per width and shape.
    static ShapePenTip lastTip;
    static int lastWidth = -1, lastShape = -1;
    if (s.penWidth != lastWidth || s.penTip != lastShape) {
        lastTip = BuildShapePenTip(s.penWidth, s.penTip);
        // The key is stored after the tip is built, so if building throws, the old tip and the old
        // key still belong together.
        lastWidth = s.penWidth;
        lastShape = s.penTip;
    }
    s.tip = lastTip;
    // Must be set before the outline is built, or its segments would be dropped.
    g_state = &s;
    BuildOutline(s, shape);

    const std::vector<EighthsPoint>& o = s.outline;
    // Filling needs a chain that returns to its exact starting point, with more than two points.
    // It comes before the stroke is blended, so the pen lies on top of the fill.
    if (o.size() > 2 && o.front().x == o.back().x && o.front().y == o.back().y && s.fill.kind != 0)
        FillShapeOutline(target, o, s.fill);
    if (s.stroke && !o.empty()) {
        for (size_t i = 0; i + 1 < o.size(); ++i)
            StrokeSegment(s, o[i], o[i + 1]);
        // Supplies the end point that the segments leave out. It also makes a polyline of two
        // equal points show as a single dot.
        StampPen(s, o.back().x, o.back().y);
    }
    // Blending waits until every stamp is in the mask; a partly covered pixel touched by many
    // stamps is thus mixed with the target once.
    CompositeStroke(s);
    // The state lives on this call's stack, so the pointer must not outlast it.
    g_state = nullptr;
}
