/*
 * Keeps a balloon's rectangle, tail point and two flips in step while it is drawn, resized or
 * moved. During a drag, OnMouseMove has TrackTo update the tracking rectangle, tail and flips,
 * then draws the scaled outline as feedback. OnButtonUp lets the base class finish the drag and
 * then settles the tail against the final rectangle. Draw paints just the ellipse, so the tail
 * appears in the feedback alone.
 */
#include "templates/BalloonShape.h"

#include "templates/RenderViewBase.h"
#include "templates/TemplateDatabase.h"

namespace {

int16_t S16(int value) { return static_cast<int16_t>(value); }

// The balloon in a box of 0..3634 by 0..5117: the tail tip, the body
// clockwise from the tail's right root, and the tip again.
constexpr int16_t kOutline[BalloonShape::kOutlinePoints][2] = {
    {0, 5117},    {3100, 2250}, {3297, 2030}, {3385, 1935}, {3460, 1834}, {3522, 1729}, {3571, 1621},
    {3607, 1510}, {3628, 1398}, {3634, 1284}, {3627, 1170}, {3606, 1058}, {3570, 947},  {3521, 839},
    {3459, 734},  {3384, 633},  {3296, 538},  {3197, 448},  {3087, 365},  {2967, 290},  {2839, 222},
    {2702, 162},  {2558, 111},  {2408, 69},   {2254, 37},   {2096, 14},   {1937, 2},    {1776, 0},
    {1615, 8},    {1456, 25},   {1300, 53},   {1148, 90},   {1001, 136},  {861, 192},   {728, 256},
    {604, 328},   {489, 407},   {384, 493},   {291, 586},   {209, 684},   {140, 787},   {85, 893},
    {42, 1003},   {14, 1115},   {0, 1228},    {1, 1342},    {15, 1455},   {43, 1567},   {86, 1677},
    {141, 1783},  {210, 1886},  {292, 1984},  {385, 2077},  {490, 2163},  {605, 2242},  {729, 2314},
    {862, 2378},  {1002, 2434}, {1149, 2480}, {1301, 2517}, {1457, 2545}, {1616, 2562}, {1777, 2568},
    {1938, 2566}, {0, 5117},
};

} // namespace

BalloonShape::BalloonShape() = default;

BalloonShape::BalloonShape(const BalloonShape& source) : TemplateShape(source) {}

BalloonShape::BalloonShape(ShortPoint point) : TemplateShape(point), tailPoint_(point)
{
    // Line widths count 256 to the pixel, so 512 is 2 pixels.
    style_.lineWidth = 512;
    style_.lineColour[0] = 255;
    style_.lineColour[1] = 0;
    style_.lineColour[2] = 0;
    style_.fillMode = kFillNone;
}

BalloonShape::BalloonShape(TemplateDatabase* database) : TemplateShape(database, kBalloonTag) {}

// Scales the outline's own extent to the rectangle and mirrors a point by taking it from the
// maximum. In a rectangle 1817 wide at left 0 the scale is 0.5: x 3100 maps to 1550, or flipped to
// 3634 - 3100 = 534, which maps to 267. Fractions are cut off, not rounded.
void BalloonShape::MapOutline(const ShortRect& rect, int horizontalFlip, int verticalFlip,
                              ShortPoint out[kOutlinePoints])
{
    int minX = kOutline[0][0], maxX = minX, minY = kOutline[0][1], maxY = minY;
    for (const auto& p : kOutline) {
        minX = p[0] < minX ? p[0] : minX;
        maxX = p[0] > maxX ? p[0] : maxX;
        minY = p[1] < minY ? p[1] : minY;
        maxY = p[1] > maxY ? p[1] : maxY;
    }
    const double sx = static_cast<double>(rect.right - rect.left) / (maxX - minX);
    const double sy = static_cast<double>(rect.bottom - rect.top) / (maxY - minY);
    for (int i = 0; i < kOutlinePoints; ++i) {
        const int x = horizontalFlip != 0 ? maxX - kOutline[i][0] : kOutline[i][0];
        const int y = verticalFlip != 0 ? maxY - kOutline[i][1] : kOutline[i][1];
        out[i] = ShortPoint(S16(rect.left + static_cast<int>((x - minX) * sx)),
                            S16(rect.top + static_cast<int>((y - minY) * sy)));
    }
}

int BalloonShape::Draw(const ShortRect*)
{
    RenderViewBase* view = View();
    if (view == nullptr)
        return 0;
    view->DrawEllipse(rect_, kDrawNormal, &style_);
    if (selected_ != 0 && view->GetHandlesShown() != 0)
        ShowHandles();
    return 1;
}

int BalloonShape::TrackTo(ShortPoint point)
{
    const int changed = TemplateShape::TrackTo(point);
    if (tracking_ == 0 || style_.locked != 0)
        return changed;
    const ShortRect& t = trackingRect_;
    // A new balloon's tail stays at the starting point, and the flips follow from where the box
    // lies around it. A tail at (100, 100) with a box of 40..100 by 100..160 is right of the left
    // edge and above the bottom, so both flips are 1.
    if (new_ != 0) {
        horizontalFlip_ = tailPoint_.x > t.left ? 1 : 0;
        verticalFlip_ = tailPoint_.y < t.bottom ? 1 : 0;
        return changed;
    }
    if (grabMode_ > kGrabBottomRight)
        return changed;
    const bool grabLeft = grabMode_ == kGrabTopLeft || grabMode_ == kGrabBottomLeft;
    const bool tailLeft = tailCorner_ == kTailTopLeft || tailCorner_ == kTailBottomLeft;
    // The axes are handled separately: the tail follows the dragged corner on an axis where both
    // are on the same side, and otherwise keeps its coordinate. The dragged edge is the one that
    // is not the anchor's, so with anchor x 50 and a box of 50..120 the tail goes to 120. This
    // still holds after the drag crosses the anchor.
    if (grabLeft == tailLeft)
        tailPoint_.x = anchor_.x == t.left ? t.right : t.left;
    const bool grabTop = grabMode_ == kGrabTopLeft || grabMode_ == kGrabTopRight;
    const bool tailTop = tailCorner_ == kTailTopLeft || tailCorner_ == kTailTopRight;
    if (grabTop == tailTop)
        tailPoint_.y = anchor_.y == t.top ? t.bottom : t.top;
    horizontalFlip_ = tailPoint_.x == t.right ? 1 : 0;
    verticalFlip_ = tailPoint_.y == t.top ? 1 : 0;
    return changed;
}

void BalloonShape::OnMouseMove(ShortPoint point)
{
    if (tracking_ == 0)
        return;
    // TrackTo overwrites the rectangle and the flips, so both are saved first; the old outline can
    // be taken away only by drawing it with exactly the values it was drawn with.
    const ShortRect previous = trackingRect_;
    const int previousH = horizontalFlip_, previousV = verticalFlip_;
    if (TrackTo(point) == 0)
        return;
    // The first move of a new balloon has no outline to take away yet.
    if (!(new_ != 0 && creating_ != 0)) {
        DrawOutlineFeedback(previous, previousH, previousV);
        if (new_ == 0)
            ShowHandles();
    }
    DrawOutlineFeedback(trackingRect_, horizontalFlip_, verticalFlip_);
    if (new_ == 0)
        ShowHandles();
    // Cleared only after an outline was drawn. A move that changed nothing returns earlier and
    // leaves the flag set for the next one.
    creating_ = 0;
}

void BalloonShape::DrawOutlineFeedback(const ShortRect& rect, int horizontalFlip, int verticalFlip)
{
    RenderViewBase* view = View();
    if (view == nullptr)
        return;
    ShortPoint points[kOutlinePoints];
    MapOutline(rect, horizontalFlip, verticalFlip, points);
    view->DrawPolygon(points, kOutlinePoints, kDrawFeedback, &style_);
}

void BalloonShape::OnButtonUp(ShortPoint point)
{
    // Taken before the base handler runs, because that ends the drag and may change the tracking
    // state and the rectangle.
    const bool dragged = tracking_ != 0 && style_.locked == 0;
    const bool moved = grabMode_ == kGrabMove;
    const ShortRect before = rect_;
    TemplateShape::OnButtonUp(point);
    if (!dragged)
        return;
    // A move shifts the tail by the same offset as the rectangle: a left edge going from 40 to 55
    // adds 15 to the tail's x. Corner and flips stay as they were.
    if (moved) {
        tailPoint_.x = S16(tailPoint_.x + (rect_.left - before.left));
        tailPoint_.y = S16(tailPoint_.y + (rect_.top - before.top));
        return;
    }
    // The corner is found again from the final rectangle, since a resize may have turned the
    // balloon over. Matching is exact, and a tail that is not on the left or top edge counts as
    // right or bottom.
    const bool left = tailPoint_.x == rect_.left;
    const bool top = tailPoint_.y == rect_.top;
    if (left && top) {
        tailCorner_ = kTailTopLeft;
        horizontalFlip_ = 0;
        verticalFlip_ = 1;
    } else if (left) {
        tailCorner_ = kTailBottomLeft;
        horizontalFlip_ = 0;
        verticalFlip_ = 0;
    } else if (top) {
        tailCorner_ = kTailTopRight;
        horizontalFlip_ = 1;
        verticalFlip_ = 1;
    } else {
        tailCorner_ = kTailBottomRight;
        horizontalFlip_ = 1;
        verticalFlip_ = 0;
    }
}

// The resolutions play no part; the caller receives a newly allocated balloon.
TemplateShape* BalloonShape::Clone(int16_t, int16_t) { return new BalloonShape(*this); }

// Uses the same tag that the database constructor passes for reading.
int16_t BalloonShape::Write(int32_t) { return WriteShapeRecord(kBalloonTag); }

void BalloonShape::InvalidateItem()
{
    if (database_ == nullptr)
        return;
    ShortRect area;
    GetDisplayBounds(&area);
    database_->Refresh(&area);
}

void BalloonShape::GetDisplayBounds(ShortRect* out)
{
    *out = rect_;
    if (selected_ != 0)
        out->Inflate(3, 3);
}
