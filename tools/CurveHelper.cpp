/*
 * Turns presses, moves and releases of the button into a four-point curve. One drag lays a
 * straight line, later drags move a handle, and a press away from the handles commits the curve
 * and starts another line. `state_` carries this from call to call: it picks what a move changes
 * and whether DrawFeedback draws the line or the curve. Geometry changes follow one order: old
 * feedback off, points or state changed, new feedback drawn. Handles stay in window points until
 * Commit converts them to image points and hands the shape to the rasteriser.
 */
#include "tools/CurveHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/FeedbackDrawing.h"

namespace {

// Flatness of a leaf of the feedback's subdivision, in 1/256 pixel.
constexpr int32_t kCurveFlatness = 5000;
// DrawCurve starts at depth 1 and splits only below this depth, so a curve is halved at most three
// times over: 8 leaves of 3 segments each.
constexpr int kCurveMaxDepth = 4;

int32_t Manhattan(int32_t ax, int32_t ay, int32_t bx, int32_t by) { return std::abs(ax - bx) + std::abs(ay - by); }

// Rounds 1/256 pixel to the nearest pixel, an exact half going down: 128 gives 0, 129 gives 1.
int16_t Pixel(int32_t v) { return static_cast<int16_t>((v + 127) >> 8); }

} // namespace

CurveHelper::~CurveHelper()
{
    // The feedback comes off before the curve is drawn into the image. Virtual dispatch in a
    // destructor stops at this class, so a derived class's Commit is not reached from here.
    TakeFeedbackOff();
    if (state_ == kHandlesShown)
        Commit();
}

void CurveHelper::ShowIdleStatus()
{
    ImagingAppServices* services = GetAppServices();
    if (services == nullptr)
        return;
    services->ShowPointerPosition(window_, POINT{current_.image.x, current_.image.y});
    if (state_ == kIdle)
        services->ShowStatusMessage(kCurveHintDrawLine);
    else if (state_ == kHandlesShown)
        services->ShowStatusMessage(kCurveHintBend);
}

void CurveHelper::StartLine(int chain)
{
    // The option bit is read afresh for each line, so a changed setting takes effect at the next
    // press.
    fanMode_ = static_cast<int32_t>((GetPreferences()->toolOption3 >> 11) & 1);
    // Nothing in the class clears `started_`, so the first press sets the start whatever the chain
    // flag says, and fan lines keep returning to that point.
    if (!started_) {
        started_ = 1;
        lineStart_ = current_;
    } else if (fanMode_) {
        // Every line of a fan starts at the first point.
    } else if (chain) {
        // TrackUp refreshes `lineEnd_` from handle 2, so a chained line starts where that handle
        // was left, not where the first drag ended.
        lineStart_ = lineEnd_;
    } else {
        lineStart_ = current_;
    }
    // The line's feedback runs to `last_`, which moves only once the old
    // feedback is off the window: the pointer is stored before that.
    last_ = current_;
    MarkFeedbackShown();
    DrawFeedback();
}

int CurveHelper::TrackDown(int constrain, int alternate, int16_t x, int16_t y)
{
    if (held_)
        return 0;
    ToolHelperRoot::TrackDown(constrain, alternate, x, y);
    SetCursorShape(kShapeTrackerCursor);
    if (state_ == kIdle) {
        state_ = kDraggingLine;
        StartLine(alternate);
    } else if (state_ == kHandlesShown) {
        // The handles are tried in order, so the lower number wins where two overlap. Handle 1
        // gives state 3 and handle 4 gives state 6.
        for (int k = 1; k <= 4; ++k) {
            const ShortPoint h = handles_[k - 1];
            // The box is 8 pixels wide and half open: a handle at 100 is caught from 96 to 103.
            if (x >= h.x - 4 && x < h.x + 4 && y >= h.y - 4 && y < h.y + 4) {
                state_ = kDraggingLine + k;
                // Keeping the offset stops the handle from jumping to the pointer: a handle at 100
                // pressed at 103 sits at 107 once the pointer reaches 110.
                grab_ = ShortPoint(static_cast<int16_t>(x - h.x), static_cast<int16_t>(y - h.y));
                return 0;
            }
        }
        // The press missed all four handles, so the curve is finished. Its feedback must go while
        // `state_` still selects the curve, and Commit must run before StartLine overwrites the
        // line's points.
        HideFeedback();
        MarkFeedbackHidden();
        Commit();
        state_ = kDraggingLine;
        StartLine(alternate);
    }
    return 0;
}

int CurveHelper::TrackMove(int constrain, int alternate, int16_t x, int16_t y)
{
    ToolHelperRoot::TrackMove(constrain, alternate, x, y);
    SetCursorShape(kShapeTrackerCursor);
    if (!held_) {
        ShowIdleStatus();
        return 0;
    }
    HideFeedback();
    last_ = current_;
    if (state_ == kIdle || state_ == kHandlesShown) {
        ShowIdleStatus();
    } else if (state_ == kDraggingLine) {
        // Length and angle are measured between image points, not window points: 30 across and 40
        // down shows 50.
        const int dx = current_.image.x - lineStart_.image.x, dy = current_.image.y - lineStart_.image.y;
        if (ImagingAppServices* services = GetAppServices())
            services->ShowLineStatus(window_, POINT{lineStart_.image.x, lineStart_.image.y},
                                     POINT{current_.image.x, current_.image.y},
                                     std::sqrt(double(dx) * dx + double(dy) * dy), DragAngle(dx, dy));
    } else {
        // States 3 to 6 map to array entries 0 to 3.
        ShortPoint& h = handles_[state_ - kDraggingHandle1];
        h = ShortPoint(static_cast<int16_t>(x - grab_.x), static_cast<int16_t>(y - grab_.y));
        if (ImagingAppServices* services = GetAppServices())
            services->ShowPointerPosition(window_, POINT{current_.image.x, current_.image.y});
    }
    if (feedbackShown_)
        DrawFeedback();
    return 0;
}

int CurveHelper::TrackUp(int constrain, int alternate, int16_t x, int16_t y)
{
    if (!held_)
        return 0;
    ToolHelperRoot::TrackUp(constrain, alternate, x, y);
    SetCursorShape(kShapeTrackerCursor);
    if (state_ == kDraggingLine) {
        HideFeedback();
        last_ = current_;
        const int dx = current_.view.x - lineStart_.view.x, dy = current_.view.y - lineStart_.view.y;
        // A drag counts as a line once either axis exceeds 4 window pixels: (5, 0) makes one, (4,
        // 4) goes back to idle.
        if (std::abs(dx) > 4 || std::abs(dy) > 4) {
            lineEnd_ = current_;
            const ShortPoint s = lineStart_.view, e = lineEnd_.view;
            handles_[0] = s;
            handles_[1] = e;
            // The control points start on the line itself, so the curve is straight until a handle
            // moves. From x 10 to 110 they fall at 43 and 76, the divisions truncating.
            handles_[2] = ShortPoint(static_cast<int16_t>(s.x + (e.x - s.x) / 3),
                                     static_cast<int16_t>(s.y + (e.y - s.y) / 3));
            handles_[3] = ShortPoint(static_cast<int16_t>(s.x + 2 * (e.x - s.x) / 3),
                                     static_cast<int16_t>(s.y + 2 * (e.y - s.y) / 3));
            state_ = kHandlesShown;
            MarkFeedbackShown();
            DrawFeedback();
        } else {
            state_ = kIdle;
            MarkFeedbackHidden();
        }
    } else if (state_ >= kDraggingHandle1) {
        state_ = kHandlesShown;
    }
    if (state_ != kIdle) {
        lineEnd_.view = handles_[1];
        lineEnd_.image = ImagePointOf(handles_[1]);
    }
    return 0;
}

// Draws a cubic Bezier by halving it. `p` holds start, two controls and end as x, y pairs in 1/256
// pixel, and a piece that is short or deep enough is drawn as its three control segments.
void CurveHelper::DrawCurve(const int32_t p[8], int depth)
{
    const int32_t length = Manhattan(p[0], p[1], p[2], p[3]) + Manhattan(p[2], p[3], p[4], p[5]) +
                           Manhattan(p[4], p[5], p[6], p[7]);
    // The measure is the length of the control polygon; 5000 is about 19.5 pixels.
    if (depth < kCurveMaxDepth && length >= kCurveFlatness) {
        int32_t left[8], right[8];
        for (int axis = 0; axis < 2; ++axis) {
            const int32_t p0 = p[axis], p1 = p[2 + axis], p2 = p[4 + axis], p3 = p[6 + axis];
            const int32_t m01 = (p0 + p1) >> 1, m12 = (p1 + p2) >> 1, m23 = (p2 + p3) >> 1;
            // Both halves take `mid`, so they join without a gap. For 0, 256, 512, 768 the values
            // are a = 256, b = 512 and mid = 384.
            const int32_t a = (m01 + m12) >> 1, b = (m12 + m23) >> 1, mid = (a + b) >> 1;
            left[axis] = p0;
            left[2 + axis] = m01;
            left[4 + axis] = a;
            left[6 + axis] = mid;
            right[axis] = mid;
            right[2 + axis] = b;
            right[4 + axis] = m23;
            right[6 + axis] = p3;
        }
        DrawCurve(left, depth + 1);
        DrawCurve(right, depth + 1);
        return;
    }
    for (int i = 0; i < 3; ++i)
        DrawFeedbackLine(window_, Pixel(p[2 * i]), Pixel(p[2 * i + 1]), Pixel(p[2 * i + 2]), Pixel(p[2 * i + 3]),
                         kFeedbackInvert, pen_.x);
}

void CurveHelper::DrawFeedback()
{
    if (state_ == kDraggingLine) {
        DrawFeedbackLine(window_, lineStart_.view.x, lineStart_.view.y, last_.view.x, last_.view.y,
                         kFeedbackInvert, pen_.x);
        return;
    }
    // Handles are stored with both ends first, while DrawCurve wants the controls between the
    // ends.
    const ShortPoint order[4] = {handles_[0], handles_[2], handles_[3], handles_[1]};
    int32_t p[8];
    for (int i = 0; i < 4; ++i) {
        p[2 * i] = int32_t(order[i].x) * 256;
        p[2 * i + 1] = int32_t(order[i].y) * 256;
    }
    DrawCurve(p, 1);
    for (int k = 0; k < 4; ++k) {
        const ShortPoint h = handles_[k];
        const auto l = static_cast<int16_t>(h.x - 4), t = static_cast<int16_t>(h.y - 4);
        const auto r = static_cast<int16_t>(h.x + 4), b = static_cast<int16_t>(h.y + 4);
        // Squares mark the ends and circles the control points, in the same 4-pixel reach
        // TrackDown tests.
        if (k < 2)
            DrawFeedbackRect(window_, l, t, r, b, kFeedbackInvert, pen_.x);
        else
            DrawFeedbackEllipse(window_, l, t, r, b, kFeedbackInvert, pen_.x);
    }
}

int16_t CurveHelper::Commit()
{
    // Bits 0 to 7 hold the pen width and bits 8 to 10 the line end, where 7 is taken as 0.
    const uint32_t word = GetPreferences()->toolOption3;
    const int width = static_cast<int>(word & 0xFF);
    int ends = static_cast<int>((word >> 8) & 7);
    if (ends == 7)
        ends = 0;
    // The rasteriser takes the curve as start, end, first control, second
    // control: handles 1, 2, 3 and 4.
    ShortPoint points[4];
    for (int k = 0; k < 4; ++k)
        points[k] = ImagePointOf(handles_[k]);
    // A Bezier curve stays within the hull of its points, so the box round all four encloses it,
    // pen width not counted.
    ShortRect bounds(points[0].x, points[0].y, points[0].x, points[0].y);
    for (const ShortPoint& p : points) {
        bounds.left = std::min(bounds.left, p.x);
        bounds.top = std::min(bounds.top, p.y);
        bounds.right = std::max(bounds.right, p.x);
        bounds.bottom = std::max(bounds.bottom, p.y);
    }
    ShapeDescription shape;
    shape.kind = kShapeCurve;
    shape.bounds = bounds;
    shape.outlined = 1;
    shape.solidFill = 0;
    shape.penWidth = ShapePenTenths(width);
    shape.penTip = ends;
    ShapeColours(window_, shape.penColour, shape.fillColour);
    shape.pointCount = 4;
    shape.points = points;
    return RasterizeShapeInWindow(window_, shape, static_cast<int16_t>(width));
}
