/*
 * Turns mouse messages on an image window into a crop, a free resize, a free rotation or a
 * straightening. TrackImageMouse picks a handler by the mouse mode; the handler keeps the drag in
 * the shared g_frame from press to release, then hands the geometry to the crop or transform
 * operations. The frame is drawn by inversion and taken off by drawing it again at the corners
 * kept from the first time. Resize and rotate are begun and ended by their stage functions.
 * InstallImageMouseModes has to run before messages can arrive through the tool tables.
 */
#include "tools/ImageMouseModes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "imaging/image/ImageWindows.h"
#include "model/DisplayToolCalls.h"
#include "model/ImageCommands.h"
#include "model/ImageDocumentCalls.h"
#include "model/ImageToolCalls.h"
#include "model/ImagingAppServices.h"
#include "model/MaskBounds.h"
#include "model/SelectionOutline.h"
#include "model/TextObjectLayer.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "operations/geometry/ImageTransforms.h"
#include "services/CursorShape.h"
#include "services/FeedbackDrawing.h"
#include "services/ProgressWindow.h"
#include "tools/CurrentEngineTool.h"
#include "tools/EditToolCalls.h"
#include "tools/EngineToolHooks.h"
#include "tools/FloatDrag.h"
#include "tools/ViewDispatchCalls.h"
#include "tools/ViewMouseDispatch.h"

namespace {

constexpr int16_t kModeCrop = 29;
constexpr int16_t kModeResize = 30;
constexpr int16_t kModeRotate = 31;
constexpr int16_t kModeStraighten = 257;
constexpr int16_t kModeStraightenIdle = 258;
constexpr uint16_t kKeyBits = kEngineShiftBit | kEngineControlBit;
// The handlers keep just these low ten bits of a message, so a button or move code compares equal
// whatever is set above them.
constexpr uint16_t kMessageBits = 0x3FF;
constexpr unsigned kResizeProgressText = 5202;
constexpr unsigned kRotateProgressText = 5203;
// This is 1800 / 3.14159 and the next constant 3.14159 / 1800. With pi taken slightly short the
// product comes out slightly high, so a slope of exactly 45 degrees gives 450.0004 and truncates
// to 450, not 449.
constexpr double kTenthsPerRadian = 572.9582790879778;
constexpr double kRadiansPerTenth = 0.0017453277777777778;
// Measured in image pixels, not window pixels: at 4:1 a corner answers up to 20 window pixels
// away.
constexpr int kHandleReach = 5;
constexpr int16_t kCursorResizeDiagonalA = 30;
constexpr int16_t kCursorResizeDiagonalB = 32;
constexpr int16_t kCursorMoveSelection = 17;
constexpr int16_t kCursorResizeInside = 49;

// The state of one interaction, used by all the modes in turn. Points are in image pixels unless
// noted; a flag set by a press has to be cleared on the path that ends the drag, or the next press
// is taken for part of the old one.
struct FrameState {
    // Clockwise on the screen from the top left while the frame is upright, so the corner opposite
    // i is (i + 2) % 4. IsPointInFrame depends on this direction.
    ShortPoint corners[4];
    bool pressed = false;
    // A finished crop frame stands on the image. It is false while the frame is being drawn or
    // reshaped.
    bool exists = false;
    bool handleDrag = false;
    bool moving = false;
    // A resize or turn has already been applied, so the next one must first undo it.
    bool transformed = false;
    bool movedSince = false;
    bool outlineDrawn = false; // the crop outline may be shown (set at the first crop press)
    bool wholeImage = false;
    bool resizeActive = false;
    bool rotateActive = false;
    // The next start of a rotation takes its frame anew from the plane; cleared once that is done.
    bool rotateFresh = true;
    // What of the feedback is on the window now, so that a removal never
    // draws something that is not there.
    bool outlineOn = false;
    bool handlesOn = false;
    bool lineOn = false;
    // Where the outline and the handles on the window were drawn: the frame
    // moves under the handles while a corner is dragged.
    ShortPoint outlineCorners[4];
    ShortPoint handleCorners[4];
    // The window the frame was drawn on: a removal without a window (the
    // mode ending) takes it from there while that window still exists.
    const ImageWindowRecord* drawnOn = nullptr;
    // Index of the dragged corner in corners, or -1 before the first drag.
    int handle = -1;
    // The end of the drag that stays put: the press point, or the corner opposite the one grabbed.
    // It is held in image pixels and, below, in window pixels.
    ShortPoint anchorImage;
    ShortPoint anchorWindow;
    // The last pointer position in window pixels. Crop, resize and straighten store it clamped;
    // rotate stores the raw position.
    ShortPoint lastPoint;
    // The total turn in tenths of a degree, between -3599 and 3599, counted from the unturned
    // frame and not from the last step.
    int16_t accumulated = 0;
    int16_t startAngle = 0;
    // In window pixels, unlike rotatePoints, which hold the unturned frame's top left and bottom
    // right in image pixels.
    ShortPoint rotateCentre;
    ShortPoint rotatePoints[2];
    int32_t savedScrollLeft = 0;
    int32_t savedScrollTop = 0;
    ShortRect resizeSource;
    ShortPoint resizeCentre;
    // Holds where the previous result lies, so that the next repaint also covers what a smaller
    // result uncovers.
    ShortRect repaintRect; // window pixels, kept from resize step to step
    ShortRect rotateSource;
    ShortPoint rotateSourceCentre;
    ShortRect startingArea;
    // The size in window pixels that the resize factors are measured against; kept at 1 or more
    // because it is a divisor.
    int32_t startWidth = 1;
    int32_t startHeight = 1;
    double aspect = 1.0;
};

// There is one state for all image windows, so a single interaction can be under way at a time.
FrameState g_frame;

// Both zoom terms end up as divisors in one direction of the conversion, so a zero or negative
// value is read as 1.
int32_t ScreenUnits(const ImageWindowRecord* w) { return w->zoomNumerator > 0 ? w->zoomNumerator : 1; }
int32_t ImageUnits(const ImageWindowRecord* w) { return w->zoomDenominator > 0 ? w->zoomDenominator : 1; }

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
// throw a point to the other side of the window.
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

ImagePlaneDescriptor* CurrentPlane(ImageDescriptorRecord* image)
{
    // Only the value 2 selects the second plane; every other value, 0 included, falls back to the
    // first.
    return &image->planes[image->currentPlane == 2 ? 1 : 0];
}

// The plane's operation rectangle in image pixels.
ShortRect PlaneRectInImage(ImageDescriptorRecord* image)
{
    const ImagePlaneDescriptor* plane = CurrentPlane(image);
    // The selection is stored relative to the plane's origin. With the origin at (40, 10), a
    // selection of (0, 0, 20, 20) becomes (40, 10, 60, 30) in the image.
    ShortRect r = plane->selection;
    r.Offset(plane->origin.x, plane->origin.y);
    return r;
}

// The window point, clamped to the image, and its image point.
void ClampedPoints(const ImageWindowRecord* window, int16_t x, int16_t y, ShortPoint* image, ShortPoint* wp)
{
    ShortPoint ip = ModeWindowToImage(window, x, y);
    const ImagePlaneDescriptor& base = window->image->planes[0];
    // The limit is the width itself, not width - 1, because a right or bottom edge lies one past
    // the last pixel; otherwise a frame could not take in the last column. The window point is
    // then computed back from the image point, so it snaps to the pixel grid: unscrolled at 4:1,
    // window x 7 gives image 1 and window 4.
    ip.x = std::clamp<int16_t>(ip.x, 0, std::max<int16_t>(0, base.width));
    ip.y = std::clamp<int16_t>(ip.y, 0, std::max<int16_t>(0, base.height));
    *image = ip;
    *wp = ModeImageToWindow(window, ip);
}

bool IsPress(uint16_t m) { return m == kEngineButtonDown || m == kEngineAltButtonDown; }
bool IsRelease(uint16_t m) { return m == kEngineButtonUp || m == kEngineAltButtonUp; }

// ---- Drawing ---------------------------------------------------------------------------------

void DrawOutlineRaw(const ImageWindowRecord* window, const ShortPoint corners[4])
{
    if (window == nullptr)
        return;
    ShortPoint w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = ModeImageToWindow(window, corners[i]);
    // An upright frame is drawn as one rectangle. A turned one fails this test and needs its four
    // sides drawn one by one.
    if (w[1].y == w[0].y && w[3].x == w[0].x) {
        DrawFeedbackRect(window, w[0].x, w[0].y, w[2].x, w[2].y, kFeedbackInvert, 1);
        return;
    }
    for (int i = 0; i < 4; ++i) {
        const ShortPoint a = w[i], b = w[(i + 1) % 4];
        DrawFeedbackLine(window, a.x, a.y, b.x, b.y, 2, 1);
    }
}

void DrawHandlesRaw(const ImageWindowRecord* window, const ShortPoint corners[4])
{
    if (window == nullptr)
        return;
    for (int i = 0; i < 4; ++i) {
        const ShortPoint& corner = corners[i];
        const ShortRect r = FrameHandleRect(window, corner);
        DrawFeedbackRect(window, r.left, r.top, r.right, r.bottom, kFeedbackInvert, 1);
    }
}

const ImageWindowRecord* FeedbackWindow(const ImageWindowRecord* window)
{
    if (window != nullptr)
        return window;
    // The remembered pointer may belong to a window closed since, so it is only compared with the
    // windows now open and is not followed until it is found among them.
    const int count = CountImageWindows();
    for (int i = 0; i < count; ++i)
        if (GetImageWindowByIndex(i) == g_frame.drawnOn && g_frame.drawnOn != nullptr)
            return g_frame.drawnOn;
    return nullptr;
}

// In crop mode nothing may be shown before the first press, since corners would still hold those
// of an earlier interaction.
bool DrawingAllowed() { return GetImageMouseMode() != kModeCrop || g_frame.outlineDrawn; }

void ShowOutline(const ImageWindowRecord* window)
{
    if (window == nullptr || g_frame.outlineOn || !DrawingAllowed())
        return;
    // The corners are copied before drawing, so that HideOutline can invert the very same pixels
    // after SetFrame has moved the frame on. The flag makes a second call harmless: another
    // inversion would erase the outline.
    std::copy(g_frame.corners, g_frame.corners + 4, g_frame.outlineCorners);
    DrawOutlineRaw(window, g_frame.outlineCorners);
    g_frame.outlineOn = true;
    g_frame.drawnOn = window;
}
void HideOutline(const ImageWindowRecord* window)
{
    // A null window is allowed here, unlike in ShowOutline: it stands for the window last drawn
    // on. When that one is gone, nothing is drawn and the flag stays as it is.
    window = FeedbackWindow(window);
    if (window == nullptr || !g_frame.outlineOn)
        return;
    DrawOutlineRaw(window, g_frame.outlineCorners);
    g_frame.outlineOn = false;
}
void ShowHandles(const ImageWindowRecord* window)
{
    if (window == nullptr || g_frame.handlesOn || !DrawingAllowed())
        return;
    // The handles keep their own copy of the corners because the outline is moved on its own
    // during a drag.
    std::copy(g_frame.corners, g_frame.corners + 4, g_frame.handleCorners);
    DrawHandlesRaw(window, g_frame.handleCorners);
    g_frame.handlesOn = true;
    g_frame.drawnOn = window;
}
void HideHandles(const ImageWindowRecord* window)
{
    window = FeedbackWindow(window);
    if (window == nullptr || !g_frame.handlesOn)
        return;
    DrawHandlesRaw(window, g_frame.handleCorners);
    g_frame.handlesOn = false;
}
void HideAll(const ImageWindowRecord* window)
{
    HideHandles(window);
    HideOutline(window);
}
// Feedback that a repaint of the whole image wipes.
void ForgetFeedback()
{
    g_frame.outlineOn = false;
    g_frame.handlesOn = false;
    g_frame.lineOn = false;
}

void SetFrame(ShortPoint a, ShortPoint b) { FrameFromPoints(a, b, g_frame.corners); }

void SetFrameFromPlane(ImageWindowRecord* window)
{
    const ShortRect r = PlaneRectInImage(window->image);
    // ShowHandles does nothing while handles are up, so the old ones must come off first or they
    // would stay at the old corners. The outline is not touched; callers that need it moved do so
    // themselves.
    HideHandles(window);
    SetFrame(ShortPoint(r.left, r.top), ShortPoint(r.right, r.bottom));
    ShowHandles(window);
}

void SetRotateFrameFromPlane(ImageWindowRecord* window)
{
    const ShortRect r = PlaneRectInImage(window->image);
    // The unturned frame is kept apart from corners, so that every turn is computed from it with
    // the total angle and rounding does not add up from step to step.
    g_frame.rotatePoints[0] = ShortPoint(r.left, r.top);
    g_frame.rotatePoints[1] = ShortPoint(r.right, r.bottom);
    SetFrame(g_frame.rotatePoints[0], g_frame.rotatePoints[1]);
    g_frame.rotateFresh = false;
}

ShortRect FrameBounds()
{
    int16_t l = g_frame.corners[0].x, t = g_frame.corners[0].y, r = l, b = t;
    for (const ShortPoint& p : g_frame.corners) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    return ShortRect(l, t, r, b);
}

ShortRect WindowRectToImage(const ImageWindowRecord* window, const ShortRect& r)
{
    // Integer division may round both corners down, so at a reduced zoom the result can fall a few
    // pixels short of the rectangle first converted to the window.
    const ShortPoint a = ModeWindowToImage(window, r.left, r.top);
    const ShortPoint b = ModeWindowToImage(window, r.right, r.bottom);
    return ShortRect(a.x, a.y, b.x, b.y);
}

ShortRect Normalised(ShortPoint a, ShortPoint b)
{
    // The dragged corner can lie on either side of the anchor, while a rectangle needs its smaller
    // coordinates at left and top.
    return ShortRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

TransformRequest MakeRequest(const ShortRect& source, ShortPoint centre, const ShortRect& bounds, int16_t sx,
                             int16_t sy, int16_t angle)
{
    TransformRequest request;
    request.source = source;
    request.centre = centre;
    const int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
    // The destination always starts at 0, 0; only the size of bounds is used here. Its place in
    // the image is left to the caller.
    request.destination = ShortRect(0, 0, Clamp16(w), Clamp16(h));
    // The middle of the destination in eighths of a pixel, (w - 1) / 2 * 8. For a width of 10 this
    // is 36, or 4.5 pixels, the middle of pixels 0 to 9.
    request.centreEighths = EighthsPoint(4 * w - 4, 4 * h - 4);
    // A scale of 256 means unchanged size, and the angle is in tenths of a degree.
    request.xScale = sx;
    request.yScale = sy;
    request.angle = angle;
    return request;
}

void UndoPreviousStep(ImageDescriptorRecord* image)
{
    ShortRect scratch(0, 0, 0, 0);
    // Goes one version back, so that the transform to follow works on the pixels from before the
    // last step and not on an already resampled result.
    SwitchUndoVersion(image, &scratch, kCommandUndo);
}

// ---- Crop frame ------------------------------------------------------------------------------

void CropToFrame(ImageWindowRecord* window)
{
    ImageDescriptorRecord* image = window->image;
    const ShortRect rect(g_frame.corners[0].x, g_frame.corners[0].y, g_frame.corners[2].x, g_frame.corners[2].y);
    // The frame comes off while the zoom, scroll and pixels are still those it was drawn with;
    // after the crop a second inversion would no longer match.
    HideAll(window);
    SetImageMouseMode(0);
    const int16_t status = CropImageToSelection(image, GetOperationChannelCode(image, window->viewMask), &rect);
    // A negative status is a failed crop: the text objects and the zoomed size stay as they were,
    // but the frame and the mode below end all the same.
    if (status >= 0) {
        ClipTextObjectsToRect(image, rect);
        // The image is now smaller at the same zoom, so the window's zoomed size has to follow
        // before the views are updated: an image cut to 300 pixels wide is 150 at 1:2.
        window->zoomedWidth = image->width * ScreenUnits(window) / ImageUnits(window);
        window->zoomedHeight = image->height * ScreenUnits(window) / ImageUnits(window);
        UpdateAllImageViews(window);
    }
    SetImageMouseMode(0);
    DeselectEngineTool();
    g_frame.pressed = false;
    g_frame.exists = false;
    g_frame.outlineDrawn = false;
    ForgetFeedback();
    SetCursorShape(0);
}

void StartCropOutline(ImageWindowRecord* window, ShortPoint ip, ShortPoint wp)
{
    SetCursorShape(kCursorCropHandle);
    g_frame.anchorImage = ip;
    g_frame.anchorWindow = wp;
    // Has to be set before ShowOutline, which draws nothing in crop mode without it. The outline
    // starts with no size, at the press point.
    g_frame.outlineDrawn = true;
    SetFrame(ip, ip);
    ShowOutline(window);
}

// ---- Free rotate -------------------------------------------------------------------------------

void CommitFreeRotate(ImageWindowRecord* window)
{
    ImageDescriptorRecord* image = window->image;
    if (image == nullptr)
        return;
    // Reached through the dispatch table. The current plane is looked up after this call, not
    // before, so the bounds are computed for the plane that is current then.
    GetViewDispatchCalls().placeFloatImage(image, GetOperationChannelCode(image, window->viewMask));
    ImagePlaneDescriptor* plane = CurrentPlane(image);
    ComputeMaskBounds(plane, plane->selection);
}

void FinishRotateInteraction(ImageWindowRecord* window)
{
    HideAll(window);
    // Only a turn that was applied needs placing; the test must come before transformed is cleared
    // below.
    if (g_frame.transformed)
        CommitFreeRotate(window);
    // Makes the next start measure a new frame and reset the total angle to 0.
    g_frame.rotateFresh = true;
    SetImageMouseMode(0);
    DeselectEngineTool();
    SetCursorShape(0);
    g_frame.pressed = g_frame.handleDrag = g_frame.transformed = g_frame.moving = false;
    g_frame.rotateActive = false;
}

} // namespace

// ---- Geometry ------------------------------------------------------------------------------------

ShortPoint ModeImageToWindow(const ImageWindowRecord* window, ShortPoint p)
{
    const int32_t n = ScreenUnits(window), d = ImageUnits(window);
    // The scroll is subtracted after scaling, as visible is in zoomed pixels: at 2:1 and scrolled
    // by 100, image x 60 is window 120 - 100 = 20, and ModeWindowToImage gives (100 + 20) / 2 = 60
    // back. At reduced zooms the way back is not exact: at 1:3 unscrolled, image 10 is window 3,
    // which is image 9.
    return ShortPoint(Clamp16(p.x * n / d - window->visible.left), Clamp16(p.y * n / d - window->visible.top));
}

ShortPoint ModeWindowToImage(const ImageWindowRecord* window, int32_t x, int32_t y)
{
    const int32_t n = ScreenUnits(window), d = ImageUnits(window);
    return ShortPoint(Clamp16((window->visible.left + x) * d / n), Clamp16((window->visible.top + y) * d / n));
}

int16_t FrameAngle(const ImageWindowRecord* window, ShortPoint p, ShortPoint q)
{
    const int32_t n = ScreenUnits(window), d = ImageUnits(window);
    // The answer runs from 0 down to -3600 and falls as q moves clockwise round p on the screen,
    // where y grows downward: right of p is 0, below it -900, left -1800, above -2700.
    const int32_t dx = (q.x - p.x) * d / n, dy = (q.y - p.y) * d / n;
    if (dy == 0)
        return dx >= 0 ? 0 : -1800;
    if (dx == 0)
        return dy > 0 ? -900 : -2700;
    // The arctangent alone covers half a circle, so the quadrant is added by the signs. For dx 10
    // and dy -10 it gives -450, and the last return makes that -(-450 + 3600) = -3150.
    const int32_t t = static_cast<int32_t>(std::atan(static_cast<double>(dy) / dx) * kTenthsPerRadian);
    if (dx < 0)
        return static_cast<int16_t>(-(t + 1800));
    if (dy > 0)
        return static_cast<int16_t>(-t);
    return static_cast<int16_t>(-(t + 3600));
}

int16_t StraightenAngle(int32_t dx, int32_t dy)
{
    // The sign tells a falling line from a rising one, with y downward. The product is taken in 64
    // bits so that large distances cannot overflow.
    const int s = static_cast<int64_t>(dx) * dy > 0 ? 1 : -1;
    const int32_t ax = std::abs(dx), ay = std::abs(dy);
    const int32_t larger = std::max(ax, ay);
    if (larger == 0)
        return 0;
    // Dividing the smaller side by the larger measures the line against its nearer axis, so the
    // turn never exceeds 45 degrees.
    const double ratio = static_cast<double>(std::min(ax, ay)) / larger;
    int32_t t = static_cast<int32_t>(std::atan(ratio) * kTenthsPerRadian);
    // The turn brings the line back to that axis. For dx 100 and dy 10 the line falls by 57 tenths
    // and the answer is -57, anticlockwise; for dx 10 and dy 100 it is +57, which turns the line
    // upright.
    if ((s == 1 && ay <= ax) || (s == -1 && ay > ax))
        t = -t;
    return static_cast<int16_t>(t);
}

int16_t AccumulateRotation(int16_t accumulated, int32_t step)
{
    // Two values within a full turn add up to less than two, so one correction is enough: 3500 +
    // 200 gives 100, and -3600 gives 0.
    int32_t a = accumulated + step;
    if (a >= 3600)
        a -= 3600;
    else if (a < -3599)
        a += 3600;
    return static_cast<int16_t>(a);
}

int32_t ResizeFactor(int32_t extent, int32_t startingSize)
{
    if (startingSize == 0)
        startingSize = 1;
    // In 256ths: 150 against a starting size of 100 gives 384, one and a half times. The product
    // is taken in 64 bits.
    int32_t f = static_cast<int32_t>(static_cast<int64_t>(extent) * 256 / startingSize);
    // A factor near zero would shrink the image to nothing, so it is held at 10 or -10. The sign
    // comes from the operands, since a small quotient may have been cut to 0 and lost it.
    if (std::abs(f) < 10)
        f = (extent < 0) != (startingSize < 0) ? -10 : 10;
    return f;
}

void FrameFromPoints(ShortPoint a, ShortPoint b, ShortPoint corners[4])
{
    const int16_t l = std::min(a.x, b.x), r = std::max(a.x, b.x);
    const int16_t t = std::min(a.y, b.y), btm = std::max(a.y, b.y);
    corners[0] = ShortPoint(l, t);
    corners[1] = ShortPoint(r, t);
    corners[2] = ShortPoint(r, btm);
    corners[3] = ShortPoint(l, btm);
}

void RotateFrameCorners(ShortPoint p0, ShortPoint p1, int16_t angle, ShortPoint corners[4])
{
    // A positive angle turns clockwise on the screen. For the points (0, 0) and (20, 10) and an
    // angle of 300 the centre is (10, 5), and the top right corner (20, 0) goes to (21, 5).
    const double theta = angle * kRadiansPerTenth;
    const double c = std::cos(theta), s = std::sin(theta);
    const int32_t cx = (p0.x + p1.x) / 2, cy = (p0.y + p1.y) / 2;
    const ShortPoint in[4] = {ShortPoint(p0.x, p0.y), ShortPoint(p1.x, p0.y), ShortPoint(p1.x, p1.y),
                              ShortPoint(p0.x, p1.y)};
    for (int i = 0; i < 4; ++i) {
        const double dx = in[i].x - cx, dy = in[i].y - cy;
        // The cast cuts the offset toward zero, so turned corners lean toward the centre by less
        // than a pixel.
        corners[i] = ShortPoint(Clamp16(cx + static_cast<int32_t>(dx * c - dy * s)),
                                Clamp16(cy + static_cast<int32_t>(dx * s + dy * c)));
    }
}

bool IsPointInFrame(const ShortPoint corners[4], ShortPoint p)
{
    for (int i = 0; i < 4; ++i) {
        const ShortPoint a = corners[i], b = corners[(i + 1) % 4];
        // The cross product is positive when p lies on the inner side of an edge of a clockwise
        // frame; this works for turned frames too. A point on an edge gives 0 and counts as
        // outside, so a frame without area has no inside.
        const int64_t v = int64_t{p.y - a.y} * (b.x - a.x) - int64_t{b.y - a.y} * (p.x - a.x);
        if (v <= 0)
            return false;
    }
    return true;
}

int HitFrameCorner(const ShortPoint corners[4], ShortPoint p)
{
    // Corners are tried in order, so in a frame smaller than the reach the lowest index wins.
    for (int i = 0; i < 4; ++i)
        if (std::abs(p.x - corners[i].x) <= kHandleReach && std::abs(p.y - corners[i].y) <= kHandleReach)
            return i;
    return -1;
}

ShortRect FrameHandleRect(const ImageWindowRecord* window, ShortPoint imagePoint)
{
    const ShortPoint w = ModeImageToWindow(window, imagePoint);
    const int32_t n = ScreenUnits(window), d = ImageUnits(window);
    // When enlarged, the handle grows with whole zoom steps to match the reach of HitFrameCorner;
    // when reduced, it stays 11 window pixels wide so that it can still be seen. At 3:1 it runs
    // from w - 15 to w + 18.
    const int32_t k = n < d ? 1 : n / d;
    return ShortRect(Clamp16(w.x - 5 * k), Clamp16(w.y - 5 * k), Clamp16(w.x + 6 * k), Clamp16(w.y + 6 * k));
}

// ---- Mode handlers ---------------------------------------------------------------------------

int16_t TrackImageMouse(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    switch (GetImageMouseMode()) {
    case kModeCrop: return TrackCropFrame(window, message, x, y);
    case kModeResize:
        // Only the resize handler needs the keys, for Shift, so they are split off here before its
        // mask drops the upper bits.
        return TrackFreeResize(window, static_cast<uint16_t>(message & ~kKeyBits),
                               static_cast<uint16_t>(message & kKeyBits), x, y);
    case kModeRotate: return TrackFreeRotate(window, message, x, y);
    case kModeStraighten: return TrackStraighten(window, message, x, y);
    default: return 0;
    }
}

int16_t TrackCropFrame(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    message &= kMessageBits;
    ShortPoint ip, wp;
    ClampedPoints(window, x, y, &ip, &wp);
    if (message == kEngineButtonDown) {
        // A second button press during a drag is ignored, which keeps the anchor of the first.
        if (g_frame.pressed)
            return 0;
        g_frame.pressed = true;
        g_frame.lastPoint = wp;
        if (!g_frame.exists) {
            StartCropOutline(window, ip, wp);
            return 1;
        }
        const int corner = HitFrameCorner(g_frame.corners, ip);
        if (corner >= 0) {
            // The frame counts as unfinished again while a corner is dragged, so that the release
            // goes through the same test as a new frame. The drag is then an ordinary one from the
            // opposite corner: grabbing corner 1 anchors corner 3.
            g_frame.exists = false;
            HideAll(window);
            g_frame.anchorImage = g_frame.corners[(corner + 2) % 4];
            g_frame.anchorWindow = ModeImageToWindow(window, g_frame.anchorImage);
            SetFrame(g_frame.anchorImage, ip);
            ShowOutline(window);
            return 1;
        }
        // The corners were tested before this, so a press near a corner reshapes the frame even
        // when it lies inside. A press farther in carries out the crop.
        if (IsPointInFrame(g_frame.corners, ip)) {
            CropToFrame(window);
            return 1;
        }
        g_frame.exists = false;
        HideAll(window);
        StartCropOutline(window, ip, wp);
        return 1;
    }
    if (message == kEngineMouseMove) {
        if (g_frame.pressed) {
            // Redrawn only when the snapped point changes; at enlarged zooms many moves stay
            // within one image pixel and would only make the outline flicker.
            if (wp.x != g_frame.lastPoint.x || wp.y != g_frame.lastPoint.y) {
                HideOutline(window);
                SetFrame(g_frame.anchorImage, ip);
                ShowOutline(window);
                g_frame.lastPoint = wp;
            }
            return 0;
        }
        if (g_frame.exists) {
            if (HitFrameCorner(g_frame.corners, ip) >= 0)
                SetCursorShape(kCursorCropHandle);
            else if (IsPointInFrame(g_frame.corners, ip))
                SetCursorShape(kCursorCropInside);
            else
                SetCursorShape(kCursorCropOutside);
        } else {
            SetCursorShape(kCursorCropHandle);
        }
        return 0;
    }
    if (IsRelease(message) && g_frame.pressed) {
        if (HasSelectionOutline(window->image))
            ExecuteImageCommand(window, kCommandSelectNone);
        // The frame needs both a width and a height. A click without a drag, even one outside an
        // existing frame, therefore leaves no frame at all.
        if (wp.x != g_frame.anchorWindow.x && wp.y != g_frame.anchorWindow.y && !g_frame.exists) {
            HideOutline(window);
            SetFrame(g_frame.anchorImage, ip);
            g_frame.exists = true;
            ShowOutline(window);
            ShowHandles(window);
        } else if (!g_frame.exists) {
            // A release on the press row or column makes no frame: its
            // line comes off the window.
            HideOutline(window);
        }
        g_frame.pressed = false;
        SetCursorShape(0);
        return 0;
    }
    return 0;
}

int16_t TrackFreeResize(ImageWindowRecord* window, uint16_t message, uint16_t keys, int16_t x, int16_t y)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    ImageDescriptorRecord* image = window->image;
    message &= kMessageBits;
    ShortPoint ip, wp;
    ClampedPoints(window, x, y, &ip, &wp);
    // Corners are not tested during a handle drag: the dragged corner follows the pointer, so the
    // test would tell nothing.
    int hit = -1;
    if (!g_frame.handleDrag)
        hit = HitFrameCorner(g_frame.corners, ip);

    if (message == kEngineMouseMove && !g_frame.pressed) {
        if (hit == 1 || hit == 3)
            SetCursorShape(kCursorResizeDiagonalA);
        else if (hit == 0 || hit == 2)
            SetCursorShape(kCursorResizeDiagonalB);
        else if (IsPointInFrame(g_frame.corners, ip))
            SetCursorShape(g_frame.transformed ? kCursorMoveSelection : kCursorResizeInside);
        else
            SetCursorShape(0);
        return 0;
    }
    if (IsPress(message)) {
        g_frame.pressed = true;
        if (hit >= 0) {
            g_frame.handleDrag = true;
            g_frame.handle = hit;
            // The frame is taken from the plane again, as the selection may have been moved since
            // it was last shown.
            SetFrameFromPlane(window);
            // The starting size stays that of the original through a series of resizes, because
            // each one undoes the last. A frame of 100 drawn to 150 and then to 200 gives 384 and
            // then 512 of the original, not 200 / 150 of the first result.
            if (!g_frame.transformed || g_frame.movedSince) {
                const ShortRect r = PlaneRectInImage(image);
                const ShortPoint a = ModeImageToWindow(window, ShortPoint(r.left, r.top));
                const ShortPoint b = ModeImageToWindow(window, ShortPoint(r.right, r.bottom));
                g_frame.startWidth = std::max(1, b.x - a.x);
                g_frame.startHeight = std::max(1, b.y - a.y);
                g_frame.aspect = static_cast<double>(g_frame.startWidth) / g_frame.startHeight;
            }
            g_frame.anchorImage = g_frame.corners[(hit + 2) % 4];
            g_frame.anchorWindow = ModeImageToWindow(window, g_frame.anchorImage);
            g_frame.lastPoint = wp;
            return 1;
        }
        if (IsPointInFrame(g_frame.corners, ip)) {
            // A press inside an already resized frame accepts the result and ends the interaction.
            // The flags are cleared before the tool is deselected, and the same press goes on to
            // the selection tool.
            if (g_frame.transformed) {
                HideAll(window);
                g_frame.transformed = false;
                g_frame.resizeActive = false;
                SetImageMouseMode(0);
                DeselectEngineTool();
                SetCursorShape(0);
            }
            g_frame.moving = true;
            const int16_t result = TrackSelectionTool(window, kEngineButtonDown, x, y);
            if (!g_frame.resizeActive) {
                // With the interaction over, this press's moves and release
                // no longer come here: a drag begun now could never end.
                CancelSelectionDrag();
                g_frame.moving = g_frame.pressed = false;
            }
            return result;
        }
        g_frame.pressed = false;
        return 0;
    }
    if (message == kEngineMouseMove && g_frame.pressed) {
        if (g_frame.moving)
            return TrackSelectionTool(window, static_cast<uint16_t>(message & ~kEngineControlBit), x, y);
        if (!g_frame.handleDrag)
            return 0;
        SetCursorShape(0);
        HideOutline(window);
        // The dragged corner is kept at least one window pixel away from the anchor on its own
        // side, so the frame can neither collapse nor turn inside out in mid-drag.
        const ShortPoint an = g_frame.anchorWindow;
        int32_t cx = wp.x, cy = wp.y;
        switch (g_frame.handle) {
        case 0: cx = std::min<int32_t>(cx, an.x - 1); cy = std::min<int32_t>(cy, an.y - 1); break;
        case 1: cx = std::max<int32_t>(cx, an.x + 1); cy = std::min<int32_t>(cy, an.y - 1); break;
        case 2: cx = std::max<int32_t>(cx, an.x + 1); cy = std::max<int32_t>(cy, an.y + 1); break;
        default: cx = std::min<int32_t>(cx, an.x - 1); cy = std::max<int32_t>(cy, an.y + 1); break;
        }
        // With Shift the height follows from the width and the pointer's own y is ignored. For a
        // frame of 200 by 100 the aspect is 2; with the anchor at (10, 10) and corner 2 at x 110,
        // the offset is 50 and y becomes 60. Corners 1 and 3 lie on the other diagonal, so there
        // the offset is subtracted.
        if ((keys & kEngineShiftBit) != 0 && g_frame.aspect > 0) {
            const int32_t off = static_cast<int32_t>((cx - an.x) / g_frame.aspect);
            cy = (g_frame.handle == 0 || g_frame.handle == 2) ? an.y + off : an.y - off;
        }
        const ShortPoint corner(Clamp16(cx), Clamp16(cy));
        const ShortPoint cornerImage = ModeWindowToImage(window, corner.x, corner.y);
        SetFrame(g_frame.anchorImage, cornerImage);
        ShowOutline(window);
        if (ImagingAppServices* services = GetAppServices())
            services->ShowRectangleStatus(window, POINT{cornerImage.x, cornerImage.y},
                                          POINT{g_frame.anchorImage.x, g_frame.anchorImage.y},
                                          SIZE{std::abs(cornerImage.x - g_frame.anchorImage.x),
                                               std::abs(cornerImage.y - g_frame.anchorImage.y)});
        // The corner as held and shaped above, not the pointer, is what the release measures, so
        // the result matches the outline last seen.
        g_frame.lastPoint = corner;
        return 0;
    }
    if (IsRelease(message) && g_frame.pressed) {
        if (g_frame.moving) {
            TrackSelectionTool(window, message, x, y);
            g_frame.movedSince = true;
        } else if (g_frame.handleDrag) {
            int32_t sx = ResizeFactor(g_frame.lastPoint.x - g_frame.anchorWindow.x, g_frame.startWidth);
            int32_t sy = ResizeFactor(g_frame.lastPoint.y - g_frame.anchorWindow.y, g_frame.startHeight);
            // The distances are negative on the sides where the corner lies left of or above the
            // anchor. Corner 0 dragged to 150 left of it over a starting width of 100 gives -384,
            // and the change of sign makes it 384, an enlargement and not a mirroring.
            if (g_frame.handle == 0) {
                sx = -sx;
                sy = -sy;
            } else if (g_frame.handle == 1) {
                sy = -sy;
            } else if (g_frame.handle == 3) {
                sx = -sx;
            }
            if (!g_frame.transformed || g_frame.movedSince) {
                const ImagePlaneDescriptor* plane = CurrentPlane(image);
                g_frame.resizeSource = plane->selection;
                g_frame.resizeCentre =
                    ShortPoint(Clamp16(plane->origin.x + (plane->selection.left + plane->selection.right) / 2),
                               Clamp16(plane->origin.y + (plane->selection.top + plane->selection.bottom) / 2));
                ShortRect src = g_frame.resizeSource;
                if (src.left == 0 && plane->origin.x > 0)
                    src.Offset(plane->origin.x, plane->origin.y);
                const ShortPoint a = ModeImageToWindow(window, ShortPoint(src.left, src.top));
                const ShortPoint b = ModeImageToWindow(window, ShortPoint(src.right, src.bottom));
                g_frame.repaintRect = ShortRect(a.x, a.y, b.x, b.y);
            } else {
                UndoPreviousStep(image);
            }
            UpdateProgress(1, 0);
            SetProgressTextById(kResizeProgressText);
            const ShortRect bounds = FrameBounds();
            const TransformRequest request =
                MakeRequest(g_frame.resizeSource, g_frame.resizeCentre, bounds, Clamp16(sx), Clamp16(sy), 0);
            TransformImagePlane(image, GetOperationChannelCode(image, window->viewMask), request,
                                GetPaintColorForImage(image, window->viewMask, 0));
            const ShortRect frameWindow = Normalised(g_frame.anchorWindow, g_frame.lastPoint);
            // Joins the place of the previous result with the new frame, so a shrinking resize
            // also repaints the strip it leaves.
            ShortRect repaint = g_frame.repaintRect;
            repaint.UnionWith(frameWindow);
            const ShortRect area = WindowRectToImage(window, repaint);
            // Taken off before the repaint, so that a call of RedrawModeFrame in between finds
            // nothing to invert; shown again once the new pixels are on the window.
            HideAll(window);
            RefreshImageArea(&area);
            ForgetFeedback();
            g_frame.repaintRect = frameWindow;
            ShowOutline(window);
            ShowHandles(window);
            // The request's destination starts at 0, 0, so the plane's origin is what places the
            // result at the frame. The next SetFrameFromPlane reads it from here.
            CurrentPlane(image)->origin = ShortPoint(bounds.left, bounds.top);
            g_frame.transformed = true;
            g_frame.movedSince = false;
            UpdateProgress(0, 0);
        }
        g_frame.pressed = g_frame.handleDrag = g_frame.moving = false;
        return 1;
    }
    return 0;
}

int16_t TrackFreeRotate(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    ImageDescriptorRecord* image = window->image;
    message &= kMessageBits;
    ShortPoint ip, wp;
    ClampedPoints(window, x, y, &ip, &wp);
    // Angles are taken from the unclamped pointer. Clamped to the image, a pointer outside it
    // would slide along the edge and give a false angle.
    const ShortPoint raw(x, y);
    if (message == kEngineMouseMove && !g_frame.handleDrag) {
        if (HitFrameCorner(g_frame.corners, ip) >= 0)
            SetCursorShape(kCursorRotateHandle);
        else if (IsPointInFrame(g_frame.corners, ip))
            SetCursorShape(g_frame.transformed ? kCursorMoveSelection : 0);
        else
            SetCursorShape(0);
        return 0;
    }
    if (IsPress(message)) {
        g_frame.pressed = true;
        if (HitFrameCorner(g_frame.corners, ip) >= 0) {
            g_frame.handleDrag = true;
            HideHandles(window);
            const ShortRect r = PlaneRectInImage(image);
            const ShortPoint a = ModeImageToWindow(window, ShortPoint(r.left, r.top));
            const ShortPoint b = ModeImageToWindow(window, ShortPoint(r.right, r.bottom));
            // The centre is in window pixels, like the raw pointer, because FrameAngle compares
            // the two directly.
            g_frame.rotateCentre = ShortPoint(Clamp16((a.x + b.x) / 2), Clamp16((a.y + b.y) / 2));
            g_frame.startAngle = FrameAngle(window, g_frame.rotateCentre, raw);
            return 1;
        }
        // A press inside the frame accepts the turn made so far; before any turn it does nothing.
        if (IsPointInFrame(g_frame.corners, ip) && g_frame.transformed) {
            FinishRotateInteraction(window);
            return 1;
        }
        g_frame.pressed = false;
        return 0;
    }
    if (message == kEngineMouseMove && g_frame.handleDrag) {
        HideOutline(window);
        const int16_t a = FrameAngle(window, g_frame.rotateCentre, raw);
        g_frame.savedScrollLeft = window->visible.left;
        g_frame.savedScrollTop = window->visible.top;
        // The start angle less the present one is positive for a clockwise drag: grabbed right of
        // the centre (0) and pulled below it (-900), it gives 900. The stored total is not changed
        // yet, so each move is computed afresh from the unturned frame.
        RotateFrameCorners(g_frame.rotatePoints[0], g_frame.rotatePoints[1],
                           AccumulateRotation(g_frame.accumulated, g_frame.startAngle - a), g_frame.corners);
        ShowOutline(window);
        g_frame.lastPoint = raw;
        return 0;
    }
    if (IsRelease(message) && g_frame.handleDrag) {
        HideAll(window);
        const int16_t a = FrameAngle(window, g_frame.rotateCentre, raw);
        if (!g_frame.transformed) {
            const ImagePlaneDescriptor* plane = CurrentPlane(image);
            // Saved once, before the first turn; all later turns use the same source and centre.
            g_frame.rotateSource = plane->selection;
            g_frame.startingArea = PlaneRectInImage(image);
            g_frame.rotateSourceCentre =
                ShortPoint(Clamp16(plane->origin.x + (plane->selection.left + plane->selection.right) / 2),
                           Clamp16(plane->origin.y + (plane->selection.top + plane->selection.bottom) / 2));
        } else {
            // With the earlier turn undone, the total angle is applied to the original pixels in
            // one go: 300 followed by 200 becomes a single turn of 500, so the image is resampled
            // once.
            UndoPreviousStep(image);
        }
        g_frame.accumulated = AccumulateRotation(g_frame.accumulated, g_frame.startAngle - a);
        ShortPoint turned[4];
        RotateFrameCorners(g_frame.rotatePoints[0], g_frame.rotatePoints[1], g_frame.accumulated, turned);
        ShortRect bounds = g_frame.rotateSource;
        // Each corner is added as a rectangle of one pixel, since right and bottom lie one past
        // the last pixel and the corner itself has to be covered.
        for (const ShortPoint& p : turned)
            bounds.UnionWith(ShortRect(p.x, p.y, Clamp16(p.x + 1), Clamp16(p.y + 1)));
        // Grows over the whole series of turns, so the repaint also covers the corners that an
        // earlier, wider result left behind.
        g_frame.startingArea.UnionWith(bounds);
        const bool whole = g_frame.wholeImage;
        // A turn of the whole image ends the interaction at once. Stage 0 leaves the total angle,
        // the source and the centre alone, so the request below can still be built from them.
        if (whole)
            RunFreeRotateStage(window, 0);
        SetProgressSuppressed(0);
        UpdateProgress(1, 0);
        SetProgressTextById(kRotateProgressText);
        const TransformRequest request =
            MakeRequest(g_frame.rotateSource, g_frame.rotateSourceCentre, bounds, 256, 256, g_frame.accumulated);
        TransformImagePlane(image, GetOperationChannelCode(image, window->viewMask), request,
                            GetPaintColorForImage(image, window->viewMask, 0));
        if (whole) {
            // Turning the whole image can change its size, so the zoomed size is computed again
            // before the views are updated.
            window->zoomedWidth = image->width * ScreenUnits(window) / ImageUnits(window);
            window->zoomedHeight = image->height * ScreenUnits(window) / ImageUnits(window);
            UpdateAllImageViews(window);
            RunFreeRotateStage(window, 0);
        }
        const ShortRect area = g_frame.startingArea;
        RefreshImageArea(&area);
        ForgetFeedback();
        if (!whole) {
            // Set only for a turned selection, which can be turned further or accepted. A whole
            // image is finished already, and no later stage 0 will try to place it.
            g_frame.transformed = true;
            // The turned frame with its corners, where the next turn is
            // grabbed.
            ShowOutline(window);
            ShowHandles(window);
        }
        UpdateProgress(0, 0);
        g_frame.pressed = g_frame.handleDrag = false;
        return 0;
    }
    return 0;
}

int16_t TrackStraighten(ImageWindowRecord* window, uint16_t message, int16_t x, int16_t y)
{
    if (window == nullptr || window->image == nullptr)
        return 0;
    message &= kMessageBits;
    ShortPoint ip, wp;
    ClampedPoints(window, x, y, &ip, &wp);
    if (IsPress(message)) {
        if (g_frame.pressed)
            return 0;
        g_frame.anchorWindow = wp;
        g_frame.anchorImage = ip;
        g_frame.lastPoint = wp;
        g_frame.pressed = true;
        return 1;
    }
    if (message == kEngineMouseMove && g_frame.pressed) {
        const ShortPoint an = g_frame.anchorWindow;
        // Takes off the line of the previous move. On the first move none has been drawn, and
        // inverting it here would leave one behind.
        if (g_frame.lineOn)
            DrawFeedbackLine(window, an.x, an.y, g_frame.lastPoint.x, g_frame.lastPoint.y, 2, 1);
        DrawFeedbackLine(window, an.x, an.y, wp.x, wp.y, 2, 1);
        g_frame.lineOn = true;
        g_frame.lastPoint = wp;
        return 0;
    }
    if (IsRelease(message) && g_frame.pressed) {
        const ShortPoint an = g_frame.anchorWindow;
        if (g_frame.lineOn)
            DrawFeedbackLine(window, an.x, an.y, g_frame.lastPoint.x, g_frame.lastPoint.y, 2, 1);
        g_frame.lineOn = false;
        // A line along a row or column is already straight and turns nothing; a plain click ends
        // here too.
        if (wp.x != an.x && wp.y != an.y) {
            const int16_t angle = StraightenAngle(ip.x - g_frame.anchorImage.x, ip.y - g_frame.anchorImage.y);
            ImagePlaneDescriptor* plane = CurrentPlane(window->image);
            const ShortRect rect = plane->selection;
            TransformRequest request =
                MakeRequest(rect, ShortPoint(Clamp16((rect.left + rect.right) / 2), Clamp16((rect.top + rect.bottom) / 2)),
                            rect, 256, 256, angle);
            if (angle != 0) {
                TransformImageArea(window, request);
                // The plane is fetched again, so that the bounds are computed for the one current
                // after the transform.
                plane = CurrentPlane(window->image);
                ComputeMaskBounds(plane, plane->selection);
            }
        }
        // Straightening is a single stroke: the mode ends on release whether or not anything was
        // turned.
        SetImageMouseMode(0);
        DeselectEngineTool();
        g_frame.pressed = false;
        return 0;
    }
    return 0;
}

// ---- Frame life ------------------------------------------------------------------------------------

void RemoveCropFrame(ImageWindowRecord* window)
{
    // Only a finished frame is removed here. The window serves just for taking off the feedback,
    // so null is allowed and means the window last drawn on.
    if (!g_frame.exists)
        return;
    g_frame.exists = false;
    HideAll(window);
    g_frame.pressed = false;
    g_frame.outlineDrawn = false;
    g_frame.handleDrag = false;
    RefreshImageArea(nullptr);
    ForgetFeedback();
}

int RunFreeResizeStage(ImageWindowRecord* window, int stage)
{
    // Without an image the question of stage 2 is answered no, while starting and ending count as
    // done.
    if (window == nullptr || window->image == nullptr)
        return stage == 2 ? 0 : 1;
    // Stage 2 only asks whether a resize can begin, and beeps if nothing is selected. Stage 0 ends
    // the interaction, and any other stage starts it.
    if (stage == 2) {
        if (HasSelectionOutline(window->image))
            return 1;
        PlayAlertBeep();
        return 0;
    }
    if (stage == 0) {
        // Ending keeps the last result: it takes off the frame and does not undo the resize.
        HideAll(window);
        SetImageMouseMode(0);
        g_frame.resizeActive = false;
        return 1;
    }
    // A start during a running interaction closes that one first, so its frame is off the window
    // before the new one is measured.
    if (g_frame.resizeActive)
        RunFreeResizeStage(window, 0);
    SetFrameFromPlane(window);
    ShowOutline(window);
    // With transformed cleared, the next drag measures its source anew and does not undo a step
    // from before this start.
    g_frame.handleDrag = g_frame.pressed = g_frame.transformed = false;
    g_frame.movedSince = false;
    g_frame.resizeActive = true;
    return 1;
}

int RunFreeRotateStage(ImageWindowRecord* window, int stage)
{
    if (window == nullptr || window->image == nullptr)
        return stage == 2 ? 0 : 1;
    if (stage == 2) {
        if (HasSelectionOutline(window->image))
            return 1;
        PlayAlertBeep();
        return 0;
    }
    if (stage == 0) {
        // The frame goes before the commit, which may change the pixels under it. Clearing
        // transformed afterwards keeps a second stage 0 from placing the same turn again.
        HideAll(window);
        if (g_frame.transformed)
            CommitFreeRotate(window);
        SetImageMouseMode(0);
        g_frame.rotateFresh = true;
        g_frame.transformed = false;
        g_frame.rotateActive = false;
        return 1;
    }
    if (g_frame.rotateActive)
        RunFreeRotateStage(window, 0);
    // Decided at the start and kept for the drag: with no selection the whole image is turned,
    // which also finishes the interaction at the first release.
    g_frame.wholeImage = !HasSelectionOutline(window->image);
    // Stage 0 sets this flag again, so a restart of a running rotation also begins with a new
    // frame and a total of 0.
    if (g_frame.rotateFresh) {
        SetRotateFrameFromPlane(window);
        ShowOutline(window);
        ShowHandles(window);
        g_frame.savedScrollLeft = window->visible.left;
        g_frame.savedScrollTop = window->visible.top;
        g_frame.accumulated = 0;
        g_frame.pressed = g_frame.handleDrag = g_frame.transformed = false;
    }
    g_frame.rotateActive = true;
    return 1;
}

// Inverts the figures that are up, at the corners they were drawn with, and leaves their flags as
// they are. One call takes them off and the next puts them back, so calls have to come in pairs
// round a repaint.
void RedrawModeFrame(ImageWindowRecord* window, int phase)
{
    if (window == nullptr || window != GetActiveImageWindow() || window->image == nullptr)
        return;
    // Until the first mouse event sets the mode, a registered tool's
    // engine code says which frame is up (as in the view mouse dispatch).
    int16_t mode = GetImageMouseMode();
    if (mode == 0)
        mode = GetEffectiveToolId();
    if (mode != kModeCrop && mode != kModeResize && mode != kModeRotate)
        return;
    // The frame is kept in image pixels, so a scrolled window needs no
    // shift of its corners; the scroll is noted for the rotate drag.
    if (mode == kModeRotate && phase == 1) {
        g_frame.savedScrollLeft = window->visible.left;
        g_frame.savedScrollTop = window->visible.top;
    }
    // Take off before the area is drawn and put back after, only what is on
    // the window.
    if (g_frame.outlineOn)
        DrawOutlineRaw(window, g_frame.outlineCorners);
    if (g_frame.handlesOn)
        DrawHandlesRaw(window, g_frame.handleCorners);
}

void ResetImageMouseModeCallback(ImageWindowRecord*) { SetImageMouseMode(0); }

// Hands out a copy, so a caller can read the state of a drag without being able to change it.
ImageFrameSnapshot GetImageFrameSnapshot()
{
    ImageFrameSnapshot s;
    for (int i = 0; i < 4; ++i)
        s.corners[i] = g_frame.corners[i];
    s.pressed = g_frame.pressed;
    s.exists = g_frame.exists;
    s.handleDrag = g_frame.handleDrag;
    s.transformed = g_frame.transformed;
    s.resizeActive = g_frame.resizeActive;
    s.rotateActive = g_frame.rotateActive;
    s.wholeImage = g_frame.wholeImage;
    s.accumulated = g_frame.accumulated;
    return s;
}

// Clears the state without drawing and without changing the mouse mode. Feedback still on a window
// is forgotten, so it has to be hidden beforehand or repainted.
void ResetImageMouseModes() { g_frame = FrameState{}; }

namespace {

// The tool's finish callbacks pass a second argument that is not needed: finishing is stage 0 in
// both cases.
int FinishResize(ImageWindowRecord* window, int) { return RunFreeResizeStage(window, 0); }
int FinishRotate(ImageWindowRecord* window, int) { return RunFreeRotateStage(window, 0); }

} // namespace

void InstallImageMouseModes()
{
    static DisplayToolCalls display;
    // Each table is copied from the one in force and only one slot is replaced, so handlers
    // installed earlier by others stay connected. The copies are static so that the addresses
    // handed over remain valid after this function returns.
    display = GetDisplayToolCalls();
    display.redrawFrameForRepaint = RedrawModeFrame;
    SetDisplayToolCalls(&display);
    static EditToolCalls edit;
    edit = GetEditToolCalls();
    edit.cancelCropFrame = RemoveCropFrame;
    SetEditToolCalls(&edit);
    static ViewDispatchCalls view;
    view = GetViewDispatchCalls();
    view.trackImageMouse = TrackImageMouse;
    SetViewDispatchCalls(&view);
    // The numbers match the mode codes: 29 crop, 30 resize, 31 rotate and 257 straighten. Leaving
    // one of the first three tools thus runs the cleanup of its own mode, while the action for 257
    // just sets the mode to 0.
    SetToolFinishCallback29(RemoveCropFrame);
    SetToolFinishCallback30(FinishResize);
    SetToolFinishCallback31(FinishRotate);
    SetToolAction257(ResetImageMouseModeCallback);
}
