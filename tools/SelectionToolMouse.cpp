/*
 * Turns mouse messages over an image window into selection points for the polygon, freehand and
 * drag tools, with feedback that is inverted onto the window and taken off by drawing it again.
 * SelectionToolWindowProc locks and empties the point list when a press finds no gesture running,
 * passes the message to the handler for the current tool, and records the finished gesture so that
 * its feedback can be erased later. The handlers share one gesture record, whose window
 * coordinates must match what is on the screen at that moment. Its box includes its right and
 * bottom pixels until the gesture completes.
 */
#include "tools/SelectionToolMouse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "model/ImagingAppServices.h"
#include "services/EngineServices.h"
#include "services/FeedbackDrawing.h"
#include "tools/CurrentEngineTool.h"
#include "tools/SelectionPointList.h"
#include "tools/ToolTypeOptions.h"

namespace {

constexpr int16_t kStatusPointListFull = -7035;
constexpr int16_t kStatusNoMemory = -7001;
constexpr int16_t kDetailNoPointList = -6010;

// Drag styles of the drag tools' option record (word 0).
constexpr int16_t kDragFree = 0;
constexpr int16_t kDragFixedRatio = 1;
constexpr int16_t kDragFixedSize = 2;

// The state of the one gesture in progress, and what the last completed
// one left on the window.
struct Gesture {
    bool segment = false; // the button is held and points are collected
    bool polygon = false; // a polygon is built, from its first click to its double click
    int16_t tool = 0;     // the tool that runs the gesture
    // The window position of the first point, to which the closing line is drawn.
    ShortPoint firstWin;
    ShortPoint firstImg;
    ShortPoint lastWin;    // last polygon vertex
    ShortPoint currentEnd; // where the feedback ends now
    ShortRect box;         // image pixels, inclusive while running
    ShortPoint anchor;     // drag tools: the corner that stays
    ShortPoint dragStart;  // drag tools: the press in window coordinates
    ShortRect feedback;    // drag tools: the rectangle drawn, window coordinates
    int16_t scrolledRight = 0;
    int16_t scrolledBottom = 0;
    int16_t scrolledLeft = 0;
    int16_t scrolledTop = 0;
    int sides = 0;         // 1 the pointer is left of the anchor, 2 above it
    int moveCount = 0;     // freehand: window pixels moved, counted up to past 3
    ShortRect clamp;       // the pointer is held inside, inclusive
    int16_t lastKind = 0;  // the tool of the last completed gesture; 0 none to erase
    // Tells the erasing whether the closing line is on the window; inverting one that was not
    // drawn would put it there.
    bool closingDrawn = false;
    ToolTypeOptionRecord dragOptions;
    // Lets LetListGo be called from several ends of a gesture and still unlock once for the lock
    // taken at the press.
    bool listLocked = false;
};

Gesture g;

// Stands in until another scroller is set. It only shifts the visible rectangle; the limits of the
// image are already applied to the step by AutoScrollSteps.
int DefaultScroller(ImageWindowRecord* window, int16_t dx, int16_t dy)
{
    if (window == nullptr)
        return 0;
    window->visible.Offset(dx, dy);
    return 1;
}

ImageWindowScroller g_scroller = DefaultScroller;

bool IsPress(uint16_t m) { return m == kSelLeftDown || m == kSelRightDown; }
bool IsRelease(uint16_t m) { return m == kSelLeftUp || m == kSelRightUp; }
bool IsDoubleClick(uint16_t m) { return m == kSelLeftDoubleClick || m == kSelRightDoubleClick; }

bool operator==(ShortPoint a, ShortPoint b) { return a.x == b.x && a.y == b.y; }
bool operator!=(ShortPoint a, ShortPoint b) { return !(a == b); }

// Rounds toward minus infinity for a positive b, where plain division would round toward zero. For
// -7 / 2 it computes -((7 + 1) / 2) = -4, not -3, so pixels left of or above the origin are as
// wide as the others.
long FloorDiv(long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The window's zoom as numerator / denominator and its scroll position.
struct Mapping {
    long num = 1;
    long den = 1;
    long sx = 0;
    long sy = 0;

    explicit Mapping(const ImageWindowRecord* w)
    {
        // Without a positive numerator and denominator the zoom stays 1 : 1, which also keeps the
        // divisions below from dividing by zero.
        if (w->zoomNumerator > 0 && w->zoomDenominator > 0) {
            num = w->zoomNumerator;
            den = w->zoomDenominator;
        }
        // The scroll position is copied here, so a mapping is out of date once the window scrolls;
        // DragMouse builds a second one for that reason.
        sx = w->visible.left;
        sy = w->visible.top;
    }
    // Holds a result to the ends of the 16-bit range, so that a far coordinate does not wrap round
    // to the opposite sign.
    int16_t Narrow(long v) const { return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767)); }
    // Window to image: rounded up (point tools) or down (drag tools).
    ShortPoint ToImageUp(ShortPoint p) const
    {
        // Adding num - 1 before the floor division rounds up. At zoom 4 : 1 without scroll, window
        // x 5 gives (5 + 3) / 4 = 2, while ToImageDown gives 5 / 4 = 1.
        return ShortPoint(Narrow(FloorDiv((p.x + sx) * den + num - 1, num)),
                          Narrow(FloorDiv((p.y + sy) * den + num - 1, num)));
    }
    ShortPoint ToImageDown(ShortPoint p) const
    {
        return ShortPoint(Narrow(FloorDiv((p.x + sx) * den, num)), Narrow(FloorDiv((p.y + sy) * den, num)));
    }
    // The scroll position is in zoomed pixels, so it is taken off after the scaling. At 4 : 1 with
    // the view scrolled by 6, image x 2 lands at 8 - 6 = 2.
    int16_t WindowX(long x) const { return Narrow(FloorDiv(x * num, den) - sx); }
    int16_t WindowY(long y) const { return Narrow(FloorDiv(y * num, den) - sy); }
    ShortPoint ToWindow(ShortPoint p) const { return ShortPoint(WindowX(p.x), WindowY(p.y)); }
};

bool InsideImage(const ImageWindowRecord* window, ShortPoint pixel)
{
    // A window without an image fails this test, so code that runs after it may read the image's
    // size.
    const ImageDescriptorRecord* image = window->image;
    return image != nullptr && pixel.x >= 0 && pixel.y >= 0 && pixel.x < image->width && pixel.y < image->height;
}

int16_t PointCount()
{
    // A list that cannot be made counts as empty, so callers need no null test of their own.
    SelectionPointList* list = LockSelectionPointList();
    return list != nullptr ? list->count : 0;
}

void Widen(ShortPoint pixel)
{
    // Works on an inclusive box that the first point of the gesture has already set;
    // SelectionToolWindowProc adds the one to right and bottom at the end.
    g.box.left = std::min(g.box.left, pixel.x);
    g.box.top = std::min(g.box.top, pixel.y);
    g.box.right = std::max(g.box.right, pixel.x);
    g.box.bottom = std::max(g.box.bottom, pixel.y);
}

void InvertLine(const ImageWindowRecord* window, ShortPoint a, ShortPoint b)
{
    // A line is removed by a second call with the same two ends, so callers must keep the ends
    // they drew with until they have erased it.
    DrawFeedbackLine(window, a.x, a.y, b.x, b.y, 2, 1);
}

void ShowPosition(const ImageWindowRecord* window, ShortPoint pixel)
{
    if (ImagingAppServices* services = GetAppServices())
        services->ShowPointerPosition(window, POINT{pixel.x, pixel.y});
}

void ShowBox(const ImageWindowRecord* window)
{
    // The box is inclusive here, hence the + 1 in the size: columns 10 to 19 are shown as a width
    // of 10.
    if (ImagingAppServices* services = GetAppServices())
        services->ShowRectangleStatus(window, POINT{g.box.left, g.box.top}, POINT{g.box.right, g.box.bottom},
                                      SIZE{g.box.right - g.box.left + 1, g.box.bottom - g.box.top + 1});
}

ShortPoint ClampTo(const ShortRect& r, int16_t x, int16_t y)
{
    // std::clamp needs its low bound not to exceed its high one; the inner max collapses an
    // inverted rectangle to its left or top edge.
    return ShortPoint(std::clamp(x, r.left, std::max(r.left, r.right)), std::clamp(y, r.top, std::max(r.top, r.bottom)));
}

// ---- Polygon and point tools ------------------------------------------------------------------

} // namespace

// Moves p onto the nearest of the eight directions from last, each owning a sector of 45 degrees.
// With last (100, 100) and p (110, 92) the angle is about 38.7 degrees, so the rising diagonal
// applies and the result is (110, 90).
ShortPoint SnapToEightDirections(ShortPoint last, ShortPoint p)
{
    const int dx = p.x - last.x;
    const int dy = p.y - last.y;
    // Window y grows downward, so the angle is negated to make 90 degrees point up. fmod then
    // folds values of 360 and more back, and two equal points give angle 0.
    double angle = 360.0 - std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / M_PI;
    angle = std::fmod(angle, 360.0);
    if (angle < 0)
        angle += 360.0;
    ShortPoint s = p;
    auto horizontal = [&] { s.y = last.y; };
    auto vertical = [&] { s.x = last.x; };
    // One formula serves both ends of a diagonal: here dx keeps its sign, so up-right and
    // down-left both come out. The rising diagonal keeps x and derives y; the falling one keeps y
    // and derives x.
    auto rising = [&] { s.y = static_cast<int16_t>(last.y - dx); };
    auto falling = [&] { s.x = static_cast<int16_t>(last.x + dy); };
    if (angle < 22.5)
        horizontal();
    else if (angle < 67.5)
        rising();
    else if (angle < 112.5)
        vertical();
    else if (angle < 157.5)
        falling();
    else if (angle < 202.5)
        horizontal();
    else if (angle < 247.5)
        rising();
    else if (angle < 292.5)
        vertical();
    else if (angle < 337.5)
        falling();
    else
        horizontal();
    return s;
}

namespace {

// Ends a running polygon and returns 0, or returns 1 when there is none to end. PolygonMouse also
// comes here when the list is full, so a polygon that cannot grow ends like one the user finished.
int16_t PolygonDoubleClick(ImageWindowRecord* window, ShortPoint p, ShortPoint pixel, int16_t tool)
{
    if (g.polygon) {
        // A rubber band still out from the last vertex goes first.
        if (g.currentEnd != g.lastWin)
            InvertLine(window, g.lastWin, g.currentEnd);
        g.currentEnd = g.lastWin;
        // With two points the closing line would lie on the only edge and invert it away again, so
        // at least three are needed.
        if (tool != 1 && PointCount() > 2) {
            InvertLine(window, g.lastWin, g.firstWin);
            g.closingDrawn = true;
        }
        g.polygon = false;
        g.segment = false;
        return 0;
    }
    // For this tool a double click without a polygon adds one point, and the box is set to just
    // that pixel.
    if (tool == 1) {
        if (AppendSelectionPoint(pixel) == 0) {
            g.box = ShortRect(pixel.x, pixel.y, pixel.x, pixel.y);
            g.lastWin = g.currentEnd = p;
        }
        return 0;
    }
    return 1;
}

// Adds a point of a held stroke with its line; false when the list is full
// (reported) and the gesture ends.
bool AddHeldPoint(ImageWindowRecord* window, ShortPoint p, ShortPoint pixel)
{
    if (PointCount() >= kSelectionPointLimit || AppendSelectionPoint(pixel) != 0) {
        ReportErrorCode(kStatusPointListFull, kStatusPointListFull);
        return false;
    }
    // Box, line and current end change only after the point is stored, so the feedback never shows
    // a point the list does not hold.
    Widen(pixel);
    InvertLine(window, g.currentEnd, p);
    g.currentEnd = p;
    return true;
}

// Handles the clicks, held strokes and rubber band of a polygon. The position is constrained,
// mapped to an image pixel and back, and then handled by message. The message is a reference
// because a full list turns it into a double click, which is how SelectionToolWindowProc learns
// that the gesture is over.
int16_t PolygonMouse(ImageWindowRecord* window, uint16_t& message, int16_t x, int16_t y, int16_t tool)
{
    ToolTypeOptionRecord options;
    GetToolTypeOptions(&options, tool);
    const bool constrained = options.words[0] == 1;
    const bool vertical = options.words[1] == 1;
    ShortPoint p(x, y);
    if (message == kSelMouseMove && constrained) {
        // While the button is held, a move keeps the x or the y where the stroke last ended;
        // between clicks the rubber band snaps to eight directions from the last vertex.
        if (g.segment) {
            if (vertical)
                p.x = g.currentEnd.x;
            else
                p.y = g.currentEnd.y;
        } else if (g.polygon) {
            p = SnapToEightDirections(g.lastWin, p);
        }
    }
    const Mapping map(window);
    const ShortPoint pixel = map.ToImageUp(p);
    // Other messages off the image are ignored, so the polygon goes on when the pointer comes
    // back.
    if (!InsideImage(window, pixel)) {
        if (!IsDoubleClick(message))
            return 0;
        // A double click outside the image ends the polygon without a
        // shape; its lines stay for the erasing of the feedback.
        if (g.polygon) {
            if (g.currentEnd != g.lastWin)
                InvertLine(window, g.lastWin, g.currentEnd);
            g.currentEnd = g.lastWin;
            g.polygon = false;
            g.segment = false;
        }
        return 1;
    }
    ShowPosition(window, pixel);
    // Mapping back puts the feedback on the pixel that is stored and makes p comparable by pixel.
    // At 4 : 1 without scroll, window x 5 and 7 both become image x 2 and then window x 8, so
    // moving between them adds nothing.
    p = map.ToWindow(pixel);

    if (IsPress(message)) {
        // A second button pressed during a held stroke must not start another one.
        if (g.segment)
            return 0;
        if (g.polygon) {
            SelectionPointList* list = LockSelectionPointList();
            // A press on the last stored pixel is dropped, which avoids an edge of no length.
            if (list != nullptr && list->count > 0 && list->points[list->count - 1] == pixel)
                return 0;
            if (PointCount() >= kSelectionPointLimit) {
                ReportErrorCode(kStatusPointListFull, kStatusPointListFull);
                message = kSelLeftDoubleClick;
                return PolygonDoubleClick(window, p, pixel, tool);
            }
            Widen(pixel);
            // The edge runs to where the button went down, wherever the
            // rubber band was last drawn.
            if (p != g.currentEnd) {
                // The old band is inverted off before the new edge goes on. When the press is
                // where the band already ends, the band simply stays as the edge.
                InvertLine(window, g.lastWin, g.currentEnd);
                InvertLine(window, g.lastWin, p);
            }
        } else {
            g.polygon = true;
            g.tool = tool;
            g.firstWin = p;
            g.firstImg = pixel;
            g.box = ShortRect(pixel.x, pixel.y, pixel.x, pixel.y);
        }
        AppendSelectionPoint(pixel);
        // Every vertex press also opens a held stroke: moves now add points until the release, so
        // one outline can mix straight edges and traced parts.
        g.segment = true;
        g.lastWin = g.currentEnd = p;
        return 0;
    }
    if (message == kSelMouseMove) {
        if (!g.segment) {
            if (g.polygon && p != g.currentEnd) {
                // No point is stored here; the band is only taken off its old end and drawn to the
                // new one, always starting from the last vertex.
                InvertLine(window, g.lastWin, g.currentEnd);
                InvertLine(window, g.lastWin, p);
                g.currentEnd = p;
            }
            return 0;
        }
        if (p == g.currentEnd)
            return 0;
        if (!AddHeldPoint(window, p, pixel)) {
            message = kSelLeftDoubleClick;
            return PolygonDoubleClick(window, p, pixel, tool);
        }
        return 0;
    }
    if (IsRelease(message)) {
        if (!g.segment)
            return 0;
        // A release away from the last point ends the held stroke there.
        if (p != g.currentEnd && !AddHeldPoint(window, p, pixel)) {
            message = kSelLeftDoubleClick;
            return PolygonDoubleClick(window, p, pixel, tool);
        }
        // Only the stroke ends. The polygon flag stays set, and the next rubber band starts from
        // this point.
        g.segment = false;
        g.lastWin = g.currentEnd = p;
        return 0;
    }
    if (IsDoubleClick(message))
        return PolygonDoubleClick(window, p, pixel, tool);
    return 0;
}

// ---- Freehand tools ---------------------------------------------------------------------------

int16_t FreehandRelease(ImageWindowRecord* window, int16_t tool)
{
    int16_t result = 0;
    // The wand is content with its one seed point; the other freehand tools need at least two. A
    // result of 1 means the gesture ended without a shape.
    if (tool != kToolTypeWand && PointCount() < 2) {
        result = 1;
    } else {
        if (g.currentEnd != g.firstWin) {
            InvertLine(window, g.currentEnd, g.firstWin);
            g.closingDrawn = true;
        }
        // A lasso that hardly moved is a click; the wand's click is its
        // seed, a shape of its own.
        if (tool != kToolTypeWand && g.moveCount <= 3)
            result = 1;
    }
    g.segment = false;
    return result;
}

// Collects the points of a traced outline from press to release. When the list is full it rewrites
// the message to a button release, so the caller treats the stroke as finished with the points it
// has.
int16_t FreehandMouse(ImageWindowRecord* window, uint16_t& message, int16_t x, int16_t y, int16_t tool)
{
    if (IsPress(message) && !g.segment) {
        // The pointer stays inside the client area and the image shown.
        ShortRect c = window->clientRect;
        // Right and bottom become the last usable pixel, then shrink to the part of the view that
        // shows image. A client area 400 wide from 0 with a visible part 250 wide gives min(399,
        // 249) = 249.
        c.right = static_cast<int16_t>(c.right - 1);
        c.bottom = static_cast<int16_t>(c.bottom - 1);
        const long visibleWidth = window->visible.right - window->visible.left;
        const long visibleHeight = window->visible.bottom - window->visible.top;
        c.right = static_cast<int16_t>(std::min<long>(c.right, c.left + visibleWidth - 1));
        c.bottom = static_cast<int16_t>(std::min<long>(c.bottom, c.top + visibleHeight - 1));
        g.clamp = c;
    }
    ShortPoint p = ClampTo(g.clamp, x, y);
    if (tool == kToolTypeLasso && g.segment) {
        ToolTypeOptionRecord options;
        GetToolTypeOptions(&options, tool);
        // The lasso can be locked to one axis while held; words[1] chooses whether x or y keeps
        // its last value.
        if (options.words[0] == 1) {
            if (options.words[1] == 1)
                p.x = g.currentEnd.x;
            else
                p.y = g.currentEnd.y;
        }
    }
    const Mapping map(window);
    // Traced points lie on pixel corners, so they round up; the wand's seed
    // is the pixel under the pointer itself, also when zoomed in.
    const ShortPoint pixel = tool == kToolTypeWand ? map.ToImageDown(p) : map.ToImageUp(p);
    if (!InsideImage(window, pixel))
        return IsRelease(message) ? 1 : 0;
    ShowPosition(window, pixel);
    p = map.ToWindow(pixel);

    if (IsPress(message)) {
        if (g.segment)
            return 0;
        AppendSelectionPoint(pixel);
        g.segment = true;
        g.tool = tool;
        g.moveCount = 0;
        g.firstWin = g.currentEnd = p;
        g.firstImg = pixel;
        g.box = ShortRect(pixel.x, pixel.y, pixel.x, pixel.y);
        return 0;
    }
    if (!g.segment)
        return IsRelease(message) ? 1 : 0;
    if (message == kSelMouseMove) {
        if (p == g.currentEnd)
            return 0;
        // Measured before AddHeldPoint, which sets the current end to p and would leave a distance
        // of zero.
        const int moved = std::abs(p.x - g.currentEnd.x) + std::abs(p.y - g.currentEnd.y);
        if (!AddHeldPoint(window, p, pixel)) {
            message = kSelLeftUp;
            return FreehandRelease(window, tool);
        }
        // Only passing 3 matters, so counting stops there and the total cannot overflow on a long
        // stroke. Steps of 1, 1 and 2 add up to 4 and make a shape.
        if (g.moveCount <= 3)
            g.moveCount += moved;
        return 0;
    }
    if (IsRelease(message))
        return FreehandRelease(window, tool);
    return 0;
}

// ---- Drag tools -------------------------------------------------------------------------------

void DrawDragShapeFeedback(const ImageWindowRecord* window, const ShortRect& r, int16_t tool)
{
    if (tool == kToolTypeEllipse)
        DrawFeedbackEllipse(window, r.left, r.top, r.right, r.bottom, kFeedbackInvert, 1);
    else
        DrawFeedbackRect(window, r.left, r.top, r.right, r.bottom, kFeedbackInvert, 1);
}

// The box's window rectangle, right and bottom exclusive.
ShortRect FeedbackOf(const ImageWindowRecord* window, const ShortRect& box, bool inclusive)
{
    const Mapping map(window);
    // An inclusive box needs one more pixel before zooming, so that its last pixel is covered in
    // full. Columns 2 to 4 at 4 : 1 without scroll give window x 8 to 20.
    const int more = inclusive ? 1 : 0;
    return ShortRect(map.WindowX(box.left), map.WindowY(box.top), map.WindowX(box.right + more),
                     map.WindowY(box.bottom + more));
}

// Takes the anchor and the pixel as opposite corners in whichever order they lie. It also replaces
// the stored feedback rectangle, so the old shape must be erased before this is called.
void SetDragRectangle(const ImageWindowRecord* window, ShortPoint pixel)
{
    g.box = ShortRect(std::min(g.anchor.x, pixel.x), std::min(g.anchor.y, pixel.y), std::max(g.anchor.x, pixel.x),
                      std::max(g.anchor.y, pixel.y));
    g.feedback = FeedbackOf(window, g.box, true);
}

// Puts the top-left corner at the pointer and pushes the rectangle back when it would leave the
// image. In an image 100 wide, a width of 30 at x 90 becomes columns 70 to 99, and a width of 150
// becomes 0 to 99.
void SetFixedSizeRectangle(const ImageWindowRecord* window, ShortPoint pixel)
{
    const int width = window->image->width;
    const int height = window->image->height;
    const int fixedWidth = std::max<int>(1, g.dragOptions.words[3]);
    const int fixedHeight = std::max<int>(1, g.dragOptions.words[4]);
    int left = pixel.x;
    int right = left + fixedWidth - 1;
    if (right >= width) {
        right = width - 1;
        left = std::max(0, width - fixedWidth);
    }
    int top = pixel.y;
    int bottom = top + fixedHeight - 1;
    if (bottom >= height) {
        bottom = height - 1;
        top = std::max(0, height - fixedHeight);
    }
    // In this style the anchor travels with the pointer; SetDragRectangle then builds the box from
    // it as usual.
    g.anchor = ShortPoint(static_cast<int16_t>(left), static_cast<int16_t>(top));
    SetDragRectangle(window, ShortPoint(static_cast<int16_t>(right), static_cast<int16_t>(bottom)));
}

// The pointer's rectangle held to the ratio words 1 : 2 (width : height):
// the shorter side follows the longer, and when that would leave the image
// the longer side gives back in proportion.
void SetFixedRatioRectangle(const ImageWindowRecord* window, ShortPoint pixel)
{
    const int r1 = g.dragOptions.words[1];
    const int r2 = g.dragOptions.words[2];
    // A ratio without two positive words falls back to a free rectangle, which also keeps zero out
    // of the divisions below.
    if (r1 <= 0 || r2 <= 0) {
        SetDragRectangle(window, pixel);
        return;
    }
    const int width = window->image->width;
    const int height = window->image->height;
    int x = pixel.x;
    int y = pixel.y;
    const int ax = g.anchor.x;
    const int ay = g.anchor.y;
    if (r1 < r2) {
        // With ratio 1 : 2, anchor (90, 10), pointer (95, 50) and an image 100 wide, reach is 20
        // and x is wanted at 110. It is held to 99, so y gives back 2 * 11 = 22 and ends at 28: 9
        // across, 18 down.
        const int reach = std::abs(r1 * (y - ay) / r2);
        const int wanted = x >= ax ? ax + reach : ax - reach;
        x = std::clamp(wanted, 0, width - 1);
        const int back = r2 * std::abs(wanted - x) / r1;
        // The max and min stop the side at the anchor, so giving back can shrink the rectangle but
        // not flip it over.
        y = y > ay ? std::max(ay, y - back) : std::min(ay, y + back);
    } else {
        // The same steps with the axes exchanged; a ratio of 1 : 1 comes here too, so x leads.
        const int reach = std::abs(r2 * (x - ax) / r1);
        const int wanted = y >= ay ? ay + reach : ay - reach;
        y = std::clamp(wanted, 0, height - 1);
        const int back = r1 * std::abs(wanted - y) / r2;
        x = x > ax ? std::max(ax, x - back) : std::min(ax, x + back);
    }
    SetDragRectangle(window, ShortPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)));
}

void TrackDragSide(ShortPoint pixel)
{
    g.sides = (pixel.x < g.anchor.x ? 1 : 0) | (pixel.y < g.anchor.y ? 2 : 0);
}

// How far the view would scroll for the pointer: toward the side it left
// the visible part by, while the image goes on there.
void AutoScrollSteps(const ImageWindowRecord* window, ShortPoint p, int16_t* dx, int16_t* dy)
{
    // The visible rectangle and the zoomed size are both in zoomed pixels, so no mapping is
    // needed. Each step is cut to what is left of the image: with 5 pixels beyond the right edge
    // it is at most 5.
    const LongRect& v = window->visible;
    const long px = p.x - window->clientRect.left;
    const long py = p.y - window->clientRect.top;
    *dx = 0;
    *dy = 0;
    if (px >= v.right - v.left && window->zoomedWidth > v.right)
        *dx = static_cast<int16_t>(std::min<long>(kSelectionAutoScrollStep, window->zoomedWidth - v.right));
    else if (px < 0 && v.left > 0)
        *dx = static_cast<int16_t>(-std::min<long>(kSelectionAutoScrollStep, v.left));
    if (py >= v.bottom - v.top && window->zoomedHeight > v.bottom)
        *dy = static_cast<int16_t>(std::min<long>(kSelectionAutoScrollStep, window->zoomedHeight - v.bottom));
    else if (py < 0 && v.top > 0)
        *dy = static_cast<int16_t>(-std::min<long>(kSelectionAutoScrollStep, v.top));
}

bool NeedsAutoScroll(const ImageWindowRecord* window, ShortPoint p)
{
    int16_t dx = 0;
    int16_t dy = 0;
    AutoScrollSteps(window, p, &dx, &dy);
    return dx != 0 || dy != 0;
}

void AutoScrollDrag(ImageWindowRecord* window, ShortPoint p)
{
    int16_t dx = 0;
    int16_t dy = 0;
    AutoScrollSteps(window, p, &dx, &dy);
    if (dx == 0 && dy == 0)
        return;
    g_scroller(window, dx, dy);
    // In the else branch dx is zero or negative, so subtracting it makes the left total grow or
    // leaves it alone; the vertical totals work the same way.
    if (dx > 0)
        g.scrolledRight = static_cast<int16_t>(g.scrolledRight + dx);
    else
        g.scrolledLeft = static_cast<int16_t>(g.scrolledLeft - dx);
    if (dy > 0)
        g.scrolledBottom = static_cast<int16_t>(g.scrolledBottom + dy);
    else
        g.scrolledTop = static_cast<int16_t>(g.scrolledTop - dy);
}

// The finished shape into the point list: the rectangle's corners, or an
// ellipse inscribed in the box, traced from the top of its left half down
// to the middle and mirrored.
void MakeShapePoints(int16_t tool)
{
    // Needs the box still inclusive, as DragMouse has it at the release. The corners are therefore
    // selected pixels themselves.
    const ShortRect b = g.box;
    if (tool == kToolTypeRectangle) {
        AppendSelectionPoint(ShortPoint(b.left, b.top));
        AppendSelectionPoint(ShortPoint(b.right, b.top));
        AppendSelectionPoint(ShortPoint(b.right, b.bottom));
        AppendSelectionPoint(ShortPoint(b.left, b.bottom));
        return;
    }
    SelectionPointList* list = LockSelectionPointList();
    if (list == nullptr)
        return;
    const int64_t w = b.right + 1 - b.left;
    const int64_t h = b.bottom - b.top + 1;
    const int64_t halfW = w / 2;
    const int64_t halfH = h / 2;
    // The ellipse test (2x / w)² + (2y / h)² <= 1, multiplied by w²h² to stay in whole numbers.
    // The product of four lengths needs 64 bits.
    const int64_t whole = w * w * h * h;
    const int start = list->count;
    // The top-left quarter, a point for each row where the edge moves.
    std::vector<ShortPoint> quarter;
    quarter.reserve(static_cast<size_t>(halfH) + 1);
    int64_t previous = -1;
    for (int64_t i = 0; i <= halfH; ++i) {
        const int64_t rowTerm = 4 * w * w * (i - halfH) * (i - halfH);
        // k starts at the left edge and moves toward the centre until it is inside the ellipse. In
        // a 10 by 10 box whole is 10000; row 1 has a row term of 6400, so 400 * k² may be 3600, k
        // stops at -3 and the offset is 2.
        int64_t k = -halfW;
        while (k < 0 && whole < rowTerm + 4 * h * h * k * k)
            ++k;
        const int64_t j = k + halfW;
        // Rows with the same offset as the one before add nothing. That 10 by 10 box gives the
        // quarter (5, 0), (2, 1), (1, 2), (0, 5) relative to its corner.
        if (j != previous)
            quarter.emplace_back(static_cast<int16_t>(b.left + j), static_cast<int16_t>(b.top + i));
        previous = j;
    }
    // An ellipse taller than the list holds four quarters of keeps every
    // stride-th point and the quarter's last, so the outline still goes all
    // the way round.
    const int64_t room = kSelectionPointLimit - start;
    const int64_t n = static_cast<int64_t>(quarter.size());
    // The + 2 below allows for the first point and an extra last one. With 3001 points and room
    // for 8192, stride 1 would need 4 * 3002 = 12008 and stride 2 needs 4 * 1502 = 6008, so 2 is
    // taken. Room for at least 8 makes sure the loop ends.
    int64_t stride = 1;
    while (n > 1 && room >= 8 && 4 * ((n - 1) / stride + 2) > room)
        ++stride;
    for (int64_t q = 0; q < n && list->count < kSelectionPointLimit; q += stride)
        AppendSelectionPoint(quarter[static_cast<size_t>(q)]);
    // Added only when the stride stepped over the last point, which would otherwise be stored
    // twice.
    if (stride > 1 && (n - 1) % stride != 0 && list->count < kSelectionPointLimit)
        AppendSelectionPoint(quarter.back());
    // The ends are fixed before each mirroring because the list grows meanwhile. Walking backward
    // continues the outline from where it stopped: down the lower left, then from the bottom up
    // the right side. With top 0 and bottom 9, y 2 mirrors to 7.
    const int quarterEnd = list->count;
    for (int n = quarterEnd - 1; n >= start && list->count < kSelectionPointLimit; --n) {
        const ShortPoint q = list->points[n];
        AppendSelectionPoint(ShortPoint(q.x, static_cast<int16_t>(b.top + b.bottom - q.y)));
    }
    const int halfEnd = list->count;
    for (int n = halfEnd - 1; n >= start && list->count < kSelectionPointLimit; --n) {
        const ShortPoint q = list->points[n];
        AppendSelectionPoint(ShortPoint(static_cast<int16_t>(b.right + b.left - q.x), q.y));
    }
}

// Runs a drag from press to release, holding only a box and its feedback; the points are made at
// the release. Returns 1 when the release leaves no shape.
int16_t DragMouse(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y, int16_t tool)
{
    if (IsPress(message) && !g.segment) {
        const ShortRect& c = window->clientRect;
        // The pointer may lie one pixel beyond each side of the client area, unlike with the
        // freehand tools, so that AutoScrollSteps can see that it has left the view.
        g.clamp = ShortRect(static_cast<int16_t>(c.left - 1), static_cast<int16_t>(c.top - 1), c.right, c.bottom);
    }
    const ShortPoint p = ClampTo(g.clamp, x, y);
    ShortPoint pixel = Mapping(window).ToImageDown(p);

    if (IsPress(message)) {
        if (!InsideImage(window, pixel) || g.segment)
            return 0;
        ShowPosition(window, pixel);
        g.segment = true;
        g.tool = tool;
        g.currentEnd = g.dragStart = p;
        g.scrolledRight = g.scrolledBottom = g.scrolledLeft = g.scrolledTop = 0;
        // The options are read once at the press, so the drag keeps its style and sizes until the
        // release.
        g.dragOptions = ToolTypeOptionRecord{};
        GetToolTypeOptions(&g.dragOptions, tool);
        if (g.dragOptions.words[0] == kDragFixedSize) {
            SetFixedSizeRectangle(window, pixel);
        } else {
            g.anchor = pixel;
            SetDragRectangle(window, pixel);
        }
        DrawDragShapeFeedback(window, g.feedback, tool);
        ShowBox(window);
        return 0;
    }
    if (!g.segment)
        return IsRelease(message) ? 1 : 0;
    if (message == kSelMouseMove) {
        // A pointer resting past the edge still gets through, so repeated move messages keep the
        // view scrolling.
        if (p == g.currentEnd && !NeedsAutoScroll(window, p))
            return 0;
        // The old shape must go before the scroll, while its window coordinates still match the
        // picture. Only then are the view moved, the box rebuilt and the new shape drawn.
        DrawDragShapeFeedback(window, g.feedback, tool);
        g.currentEnd = p;
        AutoScrollDrag(window, p);
        // The rectangle follows the view's new scroll position.
        pixel = Mapping(window).ToImageDown(p);
        // The pointer can be off the image here, for instance beyond an image smaller than the
        // window; the box must not follow it there.
        pixel.x = std::clamp<int16_t>(pixel.x, 0, static_cast<int16_t>(window->image->width - 1));
        pixel.y = std::clamp<int16_t>(pixel.y, 0, static_cast<int16_t>(window->image->height - 1));
        ShowPosition(window, pixel);
        switch (g.dragOptions.words[0]) {
        case kDragFixedSize: SetFixedSizeRectangle(window, pixel); break;
        case kDragFixedRatio: SetFixedRatioRectangle(window, pixel); break;
        default: SetDragRectangle(window, pixel); break;
        }
        TrackDragSide(pixel);
        DrawDragShapeFeedback(window, g.feedback, tool);
        ShowBox(window);
        return 0;
    }
    if (IsRelease(message)) {
        int16_t result = 0;
        // A fixed size is a shape even from a plain click. Otherwise a release within 3 window
        // pixels of the press both ways is a click: from (50, 50), (53, 47) is one and (54, 50) is
        // not. At high zoom a longer move can still stay in one pixel.
        if (g.dragOptions.words[0] != kDragFixedSize) {
            const bool onePixel = g.box.left == g.box.right && g.box.top == g.box.bottom;
            const bool stayed = std::abs(p.x - g.dragStart.x) <= 3 && std::abs(p.y - g.dragStart.y) <= 3;
            if (onePixel || stayed)
                result = 1;
        }
        if (result == 0)
            MakeShapePoints(tool);
        g.segment = false;
        return result;
    }
    return 0;
}

bool IsDragTool(int16_t tool)
{
    // Picks both the mouse handler and the way a cancelled gesture is erased;
    // EraseSelectionToolFeedback lists the same tools in its own cases, so the two must agree.
    return tool == kToolTypeRectangle || tool == kToolTypeEllipse || tool == 40;
}

// Draws again the lines between the points as the window shows them (and
// the closing line when one was drawn), which takes them off.
void InvertPointLines(const ImageWindowRecord* window, bool closing)
{
    SelectionPointList* list = LockSelectionPointList();
    if (list == nullptr || list->count <= 0)
        return;
    // The handlers drew at the mapped positions of the stored pixels, so mapping those again finds
    // the same lines while zoom and scroll are unchanged.
    const Mapping map(window);
    const int count = std::min<int>(list->count, kSelectionPointLimit);
    for (int n = 1; n < count; ++n)
        InvertLine(window, map.ToWindow(list->points[n - 1]), map.ToWindow(list->points[n]));
    if (closing)
        InvertLine(window, map.ToWindow(list->points[count - 1]), map.ToWindow(list->points[0]));
}

void LetListGo()
{
    if (g.listLocked) {
        UnlockSelectionPointList();
        g.listLocked = false;
    }
}

} // namespace

// The handler may rewrite the message, but here only this function's copy changes; the caller sees
// just the result.
int16_t PolygonToolMouse(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y, int16_t tool)
{
    return window != nullptr ? PolygonMouse(window, message, x, y, tool) : 0;
}

int16_t FreehandToolMouse(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y, int16_t tool)
{
    return window != nullptr ? FreehandMouse(window, message, x, y, tool) : 0;
}

int16_t DragShapeToolMouse(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y, int16_t tool)
{
    return window != nullptr ? DragMouse(window, message, x, y, tool) : 0;
}

// Runs one message through the current tool. Returns -1 when the list cannot be made, 1 when a
// gesture or a stray release leaves no shape, and otherwise 0.
int16_t SelectionToolWindowProc(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    if (window == nullptr)
        return 0;
    // Later clicks of a polygon find the tool busy and skip this, which keeps the points collected
    // so far.
    if (IsPress(message) && !IsSelectionToolBusy()) {
        if (LockSelectionPointList() == nullptr) {
            ReportErrorCode(kStatusNoMemory, kDetailNoPointList);
            return -1;
        }
        g.listLocked = true;
        ClearSelectionPointList();
        g.closingDrawn = false;
    }
    // Taken before the handler runs, because it clears these flags when it ends the gesture.
    const bool wasSegment = g.segment;
    const bool wasPolygon = g.polygon;
    const int16_t tool = GetEffectiveToolId();
    uint16_t handled = message;
    int16_t result = 0;
    if (tool == 1) {
        if (message == kSelLeftDown || message == kSelLeftUp)
            result = PolygonMouse(window, handled, x, y, tool);
        // PolygonMouse sets this flag at a press; clearing it makes each press and release of this
        // tool a gesture of its own.
        g.polygon = false;
    } else if (IsDragTool(tool)) {
        result = DragMouse(window, handled, x, y, tool);
    } else if (tool == kToolTypePolygon) {
        result = PolygonMouse(window, handled, x, y, tool);
    } else {
        result = FreehandMouse(window, handled, x, y, tool);
    }

    // A completed gesture leaves its kind for the erasing of its feedback,
    // and its bounds become right- and bottom-exclusive. A release that
    // ended nothing leaves nothing to erase.
    bool completes = false;
    bool ran = false;
    if (tool == kToolTypePolygon) {
        // A polygon's release only ends a held stroke, so the double click decides; the handler
        // may have put one in place of the real message.
        completes = IsDoubleClick(handled);
        ran = wasPolygon;
    } else {
        completes = IsRelease(handled);
        ran = wasSegment;
    }
    if (completes) {
        if (ran) {
            // Set even when the result is 1, because a gesture without a shape can still have left
            // feedback on the window.
            g.lastKind = tool;
            g.box.right = static_cast<int16_t>(g.box.right + 1);
            g.box.bottom = static_cast<int16_t>(g.box.bottom + 1);
        } else {
            g.lastKind = 0;
        }
    }
    // Between the clicks of a polygon the tool stays busy, so the list stays locked until the last
    // one.
    if (!IsSelectionToolBusy())
        LetListGo();
    return result;
}

// A polygon waiting for its next click counts as busy although no button is held.
bool IsSelectionToolBusy() { return g.segment || g.polygon; }

void EraseSelectionToolFeedback(ImageWindowRecord* window)
{
    const int16_t kind = g.lastKind;
    if (window == nullptr || kind == 0)
        return;
    // Cleared before drawing, so a second call does nothing; inverting twice would bring the
    // feedback back.
    g.lastKind = 0;
    switch (kind) {
    case 1:
    case kToolTypePolygon:
    case kToolTypeTrimmedShape:
    case kToolTypeWand:
    case kToolTypeLasso:
        InvertPointLines(window, g.closingDrawn);
        break;
    case kToolTypeRectangle:
    case kToolTypeEllipse:
    case 40:
        // The completed box is already exclusive, so no further pixel is added.
        DrawDragShapeFeedback(window, FeedbackOf(window, g.box, false), kind);
        break;
    default:
        break;
    }
}

void CancelPendingSelectionShape(ImageWindowRecord* window)
{
    if (window != nullptr && IsSelectionToolBusy()) {
        if (IsDragTool(g.tool)) {
            DrawDragShapeFeedback(window, g.feedback, g.tool);
        } else {
            // The closing line is drawn only as a gesture ends, so a running one has none. A
            // polygon's rubber band is not in the list and is taken off separately.
            InvertPointLines(window, false);
            if (g.polygon && !g.segment && g.currentEnd != g.lastWin)
                InvertLine(window, g.lastWin, g.currentEnd);
        }
    }
    // The state is dropped even without a window, when nothing can be erased. The points stay in
    // the list until the next gesture clears it.
    g.segment = false;
    g.polygon = false;
    g.lastKind = 0;
    LetListGo();
}

// Right and bottom are inclusive while a gesture runs and exclusive once it has completed.
ShortRect GetSelectionGestureBounds() { return g.box; }

int16_t GetLastSelectionGestureKind() { return g.lastKind; }

void SetImageWindowScroller(ImageWindowScroller scroller)
{
    // Null brings the default back, so AutoScrollDrag can call the scroller without a test.
    g_scroller = scroller != nullptr ? scroller : DefaultScroller;
}

void ResetSelectionToolMouse()
{
    // Must come before the reset, which clears the flag that says the list is locked. Nothing is
    // erased from the window.
    LetListGo();
    g = Gesture{};
}

bool SelectionDragNeedsAutoScroll(const ImageWindowRecord* window, ShortPoint point)
{
    return window != nullptr && NeedsAutoScroll(window, point);
}

// Scrolls and adds to the totals but draws nothing; shape feedback on the window has to be taken
// off before and redrawn after, as DragMouse does.
void SelectionDragAutoScroll(ImageWindowRecord* window, ShortPoint point)
{
    if (window != nullptr)
        AutoScrollDrag(window, point);
}
