/*
 * Turns mouse drags into rectangles, ellipses, lines, polygons drawn point by point and regular
 * polygons. A press fixes anchor_, each move takes the inverted outline off, updates last_ and
 * draws it again, and the release (for the polyline, the double click) reads the settings and
 * builds a ShapeDescription in image coordinates. Undo is saved first, then the pixels change,
 * then the area is repainted. Feedback inverts pixels in window coordinates, so it is removed by
 * drawing the same points twice. Shapes are built from the position last shown, not from the
 * release point.
 */
#include "tools/ShapeHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/image/ImageDescriptor.h"
#include "imaging/image/ImageWindows.h"
#include "imaging/raster/PatternTile.h"
#include "imaging/raster/TmmShapeTarget.h"
#include "model/ImageToolCalls.h"
#include "model/ImagingAppServices.h"
#include "model/ToolRepaint.h"
#include "model/UndoStore.h"
#include "prefs/PreferencesBlock.h"
#include "services/CursorShape.h"
#include "services/EngineServices.h"
#include "services/Status.h"
#include "services/FeedbackDrawing.h"
#include "tools/ViewMouseDispatch.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

uint32_t LineSettings() { return GetPreferences()->toolOption1; }
uint32_t BoxSettings() { return GetPreferences()->toolOption3; }
uint32_t EllipsePolylineSettings() { return GetPreferences()->toolOption4; }
uint32_t PolygonSettings() { return GetPreferences()->toolOption5; }

// Takes `count` bits starting at bit `low`; count must stay below 32 for the shift. Word 0x5000
// with low 12 and count 8 gives 5.
int Bits(uint32_t word, int low, int count) { return static_cast<int>((word >> low) & ((1u << count) - 1)); }

ImagingAppServices* Services() { return GetAppServices(); }

void ShowPosition(const ImageWindowRecord* window, ShortPoint image)
{
    if (ImagingAppServices* services = Services())
        services->ShowPointerPosition(window, POINT{image.x, image.y});
}

void ShowDragRectangle(const ImageWindowRecord* window, ShortPoint current, ShortPoint anchor)
{
    if (ImagingAppServices* services = Services())
        services->ShowRectangleStatus(window, POINT{current.x, current.y}, POINT{anchor.x, anchor.y},
                                      SIZE{current.x - anchor.x, current.y - anchor.y});
}

void ShowDragLine(const ImageWindowRecord* window, ShortPoint current, ShortPoint anchor)
{
    const int dx = current.x - anchor.x, dy = current.y - anchor.y;
    // Squared as doubles: two 16-bit coordinates can lie 60000 apart, and that squared is 3.6
    // billion, too much for a 32-bit int.
    if (ImagingAppServices* services = Services())
        services->ShowLineStatus(window, POINT{current.x, current.y}, POINT{anchor.x, anchor.y},
                                 std::sqrt(double(dx) * dx + double(dy) * dy), DragAngle(dx, dy));
}

void ClearToolStatus()
{
    if (ImagingAppServices* services = Services())
        services->ClearStatusText();
}

// Fill mode bits of the box settings as the rasteriser's fill style.
int32_t FillStyleOf(int bits)
{
    // Mode 4, the pattern fill, gets style 0 here; the release code of each tracker deals with it
    // separately.
    switch (bits) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    default: return 0;
    }
}

// The record fields every tracker fills alike.
ShapeDescription BaseRecord(const ImageWindowRecord* window, int32_t kind, ShortRect bounds, int outline, int fill,
                            int width, int32_t lineEnds)
{
    ShapeDescription shape;
    shape.kind = kind;
    shape.bounds = bounds;
    shape.outlined = outline;
    shape.solidFill = fill;
    shape.penWidth = ShapePenTenths(width);
    shape.penTip = lineEnds;
    // The pen takes the foreground colour and the solid fill the background colour.
    ShapeColours(window, shape.penColour, shape.fillColour);
    return shape;
}

// Fill mode, its colour and value for rectangles and ellipses.
void AddFillMode(const ImageWindowRecord* window, ShapeDescription& shape)
{
    shape.fillStyle = FillStyleOf(Bits(BoxSettings(), 22, 3));
    // ShapeColours fills two buffers at once. Just the background is wanted as the second colour,
    // so the pen goes into a scratch array.
    if (shape.fillStyle != 0) {
        uint8_t pen[4];
        ShapeColours(window, pen, shape.secondColour);
        shape.midpoint = GetPreferences()->fillPaintValue;
    }
}

// The current pattern tile; without one the user is told (string 20107)
// and null is answered.
PatternTile* RequirePatternTile()
{
    PatternTile* tile = GetCurrentPatternTile();
    if (tile == nullptr)
        ReportErrorCode(kStatusNoPatternTile, 0);
    return tile;
}

// Undo for the window's viewed planes: 0, or the save's status (a
// black-and-white picture is refused, and said so).
int16_t SaveShapeUndo(ImageWindowRecord* window)
{
    ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    // Callers stop on any nonzero status before they use window->image, so this test covers them
    // for a null window too.
    if (image == nullptr)
        return -1;
    // Shapes are drawn a byte a pixel: a black-and-white picture, eight
    // pixels a byte, is refused as the menu's shapes refuse it.
    if (image->planes[image->currentPlane == 2 ? 1 : 0].depth < 8) {
        ReportErrorCode(kStatusToolNotForImage, kStatusToolNotForImage);
        return kStatusToolNotForImage;
    }
    // The low byte of the view mask with its top bit set: 0x07 gives 0x87.
    const auto planeCode = static_cast<uint8_t>((window->viewMask & 0xFF) | 0x80);
    return SaveUndoRegion(image, 0, planeCode, 1);
}

// Rasterises into the image's current plane (undo already saved).
void DrawShapeInImage(ImageDescriptorRecord* image, const ShapeDescription& shape)
{
    // currentPlane 2 picks the second plane and any other value the first, the same choice whose
    // depth SaveShapeUndo has tested.
    ImagePlaneDescriptor& plane = image->planes[image->currentPlane == 2 ? 1 : 0];
    TmmShapeTarget target(plane.tmmImage, ShapeTargetType(image), image->xResolution);
    const ShortPoint origin = plane.origin;
    if (origin.x == 0 && origin.y == 0) {
        RasterizeShape(target, shape, false);
        return;
    }
    // A moved selection's layer holds its pixels from its own top-left
    // corner: the shape's picture coordinates are moved onto it.
    ShapeDescription moved = shape;
    // With origin (100, 50), the picture point (120, 60) lands on the layer's pixel (20, 10).
    moved.bounds.Offset(static_cast<int16_t>(-origin.x), static_cast<int16_t>(-origin.y));
    // Declared outside the if, so the shifted points live until RasterizeShape has used them; the
    // caller's points stay unchanged.
    std::vector<ShortPoint> points;
    if (shape.points != nullptr) {
        // A curve has four points whatever pointCount says, and a negative count is taken as none.
        const int count = shape.kind == kShapeCurve ? 4 : std::max<int>(shape.pointCount, 0);
        for (int i = 0; i < count; ++i)
            points.emplace_back(static_cast<int16_t>(shape.points[i].x - origin.x),
                                static_cast<int16_t>(shape.points[i].y - origin.y));
        moved.points = points.data();
    }
    RasterizeShape(target, moved, false);
}

// The changed flag and the repaint of the bounds grown by `grow`.
void MarkShapeDrawn(ImageDescriptorRecord* image, ShortRect area, int16_t grow)
{
    image->changed = 1;
    // `area` is a copy, so the caller's bounds do not grow.
    area.Inflate(grow, grow);
    RefreshImageArea(&area);
}

ShortRect BoundsOf(const ShortPoint* points, int count)
{
    // Starts from the first point, so count must be at least 1. Right and bottom are the largest
    // coordinates themselves, not one past them: (2, 3) and (8, 5) give 2, 3, 8, 5.
    ShortRect r(points[0].x, points[0].y, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) {
        r.left = std::min(r.left, points[i].x);
        r.top = std::min(r.top, points[i].y);
        r.right = std::max(r.right, points[i].x);
        r.bottom = std::max(r.bottom, points[i].y);
    }
    return r;
}

} // namespace

// ---- Shared -------------------------------------------------------------------

int16_t ShapeTargetType(const ImageDescriptorRecord* image)
{
    // Pictures of 24 bits kept to five bits a component, or held in the
    // second plane, are colour pictures all the same.
    return image->depth == 24 ? kShapeColourImageType : image->type;
}

// Puts the foreground into pen and the background into back, in the form the picture needs: three
// components and a zero, four separations, or one index repeated in all four bytes. A null window
// or image gets the plain indexes.
void ShapeColours(const ImageWindowRecord* window, uint8_t pen[4], uint8_t back[4])
{
    const ImageDescriptorRecord* image = window != nullptr ? window->image : nullptr;
    if (image != nullptr && ShapeTargetType(image) == kShapeColourImageType) {
        const BYTE* fg = GetForegroundColor();
        const BYTE* bg = GetBackgroundColor();
        for (int i = 0; i < 3; ++i) {
            pen[i] = fg[i];
            back[i] = bg[i];
        }
        pen[3] = back[3] = 0;
        return;
    }
    // A four-channel picture is drawn in the colours' separations.
    if (image != nullptr && image->type == kShapeFourChannelImageType) {
        std::memcpy(pen, GetForegroundCmyk(), 4);
        std::memcpy(back, GetBackgroundCmyk(), 4);
        return;
    }
    uint8_t fi = GetForegroundIndex(), bi = GetBackgroundIndex();
    // An indexed picture takes the palette entries nearest the current
    // colours, as its fills do: the indexes kept beside the colours are grey
    // levels, not entries of this palette.
    if (image != nullptr && image->type == kImageTypeIndexed) {
        fi = static_cast<uint8_t>(GetPaintColorForImage(image, window->viewMask, 1) & 0xFF);
        bi = static_cast<uint8_t>(GetPaintColorForImage(image, window->viewMask, 0) & 0xFF);
    }
    for (int i = 0; i < 4; ++i) {
        pen[i] = fi;
        back[i] = bi;
    }
}

// Width 2 gives 20. The widths read in the trackers here have eight bits, so the largest result is
// 2550 and fits.
int16_t ShapePenTenths(int width) { return static_cast<int16_t>(width * 10.0 + 0.5); }

ShortRect NormalisedRect(ShortPoint a, ShortPoint b)
{
    return ShortRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

// Degrees run counterclockwise as seen on the screen, where y grows downwards: (0, -10) has atan2
// -90, which gives 450 and then 90. A drag straight to the right gives 360, not 0.
double DragAngle(int dx, int dy)
{
    double angle = 360.0 - std::atan2(double(dy), double(dx)) * 180.0 / kPi;
    if (angle > 360.0)
        angle -= 360.0;
    if (angle < 0.0)
        angle += 360.0;
    return angle;
}

int16_t RasterizeShapeInWindow(ImageWindowRecord* window, const ShapeDescription& shape, int16_t grow)
{
    // A pattern fill without a pattern draws nothing at all.
    if (shape.patternFill && GetCurrentPatternTile() == nullptr) {
        ReportErrorCode(kStatusNoPatternTile, 0);
        return kStatusNoPatternTile;
    }
    // Saved after the pattern check, so that a refused fill adds no undo step, and before any
    // pixel changes.
    if (const int16_t saved = SaveShapeUndo(window); saved != 0)
        return saved;
    DrawShapeInImage(window->image, shape);
    MarkShapeDrawn(window->image, shape.bounds, grow);
    return 0;
}

// ---- Root -----------------------------------------------------------------------

int ToolHelperRoot::TrackDown(int, int, int16_t x, int16_t y)
{
    if (!held_) {
        held_ = 1;
        SetPoint(x, y);
    }
    return 0;
}

// Answers 1 for the end of a held drag. The trackers below call this for its effect on held_ and
// current_ and return an answer of their own.
int ToolHelperRoot::TrackUp(int, int, int16_t x, int16_t y)
{
    if (!held_)
        return 0;
    SetPoint(x, y);
    held_ = 0;
    return 1;
}

// Accepted between drags; while the button is held the point is left alone and 0 is answered.
int ToolHelperRoot::TrackDoubleClick(int, int, int16_t x, int16_t y)
{
    if (held_)
        return 0;
    SetPoint(x, y);
    return 1;
}

int ToolHelperRoot::TrackMove(int, int, int16_t x, int16_t y)
{
    SetPoint(x, y);
    return 0;
}

// Draws over the shown figure once, which inverts it away, and leaves feedbackShown_ set, so that
// a second call brings the figure back. TakeFeedbackOff clears the mark as well.
void ToolHelperRoot::HideFeedback()
{
    if (feedbackShown_)
        DrawFeedback();
}

void ToolHelperRoot::SetPoint(int16_t x, int16_t y)
{
    current_.view = ShortPoint(x, y);
    // The image point is derived from the view point, so whoever moves one must renew the other,
    // as the ConstrainPoint methods do.
    current_.image = ImagePointOf(current_.view);
}

void ToolHelperRoot::DropPending()
{
    TakeFeedbackOff();
    held_ = 0;
}

void ToolHelperRoot::ForgetWindow()
{
    // Clearing the mark first keeps DropPending from drawing into the window that is being
    // forgotten.
    feedbackShown_ = 0;
    DropPending();
    window_ = nullptr;
}

void ToolHelperRoot::TakeFeedbackOff()
{
    HideFeedback();
    feedbackShown_ = 0;
}

ShortPoint ToolHelperRoot::ImagePointOf(ShortPoint view) const
{
    // Without a window there is nothing to convert by, so the view coordinates come back
    // unchanged.
    if (window_ == nullptr)
        return view;
    return WindowToImagePoint(window_, view.x, view.y);
}

// ---- Rectangle ------------------------------------------------------------------

int RectangleShapeHelper::TrackDown(int constrain, int alternate, int16_t x, int16_t y)
{
    SetCursorShape(kShapeTrackerCursor);
    if (held_)
        return 0;
    ToolHelperRoot::TrackDown(constrain, alternate, x, y);
    // Taken before constraining, because ConstrainPoint measures from anchor_.
    anchor_ = current_;
    if (constrain)
        ConstrainPoint();
    // Set before the first draw, because DrawFeedback works from anchor_ and last_ and does not
    // look at current_.
    last_ = current_;
    MarkFeedbackShown();
    DrawFeedback();
    return 0;
}

int RectangleShapeHelper::TrackMove(int constrain, int alternate, int16_t x, int16_t y)
{
    ToolHelperRoot::TrackMove(constrain, alternate, x, y);
    SetCursorShape(kShapeTrackerCursor);
    if (!held_) {
        ShowPosition(window_, current_.image);
        return 0;
    }
    // The old outline is inverted away while last_ still holds its corner; with last_ changed
    // first, it would stay on the screen.
    DrawFeedback();
    if (constrain)
        ConstrainPoint();
    last_ = current_;
    ShowDragRectangle(window_, current_.image, anchor_.image);
    DrawFeedback();
    return 0;
}

void RectangleShapeHelper::DrawFeedback()
{
    const ShortRect r = NormalisedRect(anchor_.view, last_.view);
    DrawFeedbackRect(window_, r.left, r.top, r.right, r.bottom, kFeedbackInvert, pen_.x);
}

void RectangleShapeHelper::ConstrainPoint()
{
    int dx = current_.view.x - anchor_.view.x, dy = current_.view.y - anchor_.view.y;
    // The shorter side decides and the direction of the drag is kept: anchor (10, 10) and pointer
    // (40, -10) give dx 30 and dy -20, so side 20 and the corner (30, -10).
    const int side = std::min(std::abs(dx), std::abs(dy));
    dx = dx < 0 ? -side : side;
    dy = dy < 0 ? -side : side;
    current_.view = ShortPoint(static_cast<int16_t>(anchor_.view.x + dx), static_cast<int16_t>(anchor_.view.y + dy));
    current_.image = ImagePointOf(current_.view);
}

int RectangleShapeHelper::TrackUp(int constrain, int alternate, int16_t x, int16_t y)
{
    SetCursorShape(kShapeTrackerCursor);
    if (!held_)
        return 1;
    ToolHelperRoot::TrackUp(constrain, alternate, x, y);
    ClearToolStatus();
    // The base call has moved current_ to the release point but not last_, so this draw removes
    // exactly the outline on the screen, and the shape then gets those same corners.
    DrawFeedback();
    MarkFeedbackHidden();
    lastEnd_ = last_;
    // The width is in bits 12 to 19, the outline in bit 20, the solid fill in bit 21 and the fill
    // mode in bits 22 to 24.
    const uint32_t box = BoxSettings();
    const int width = Bits(box, 12, 8);
    ShapeDescription shape = BaseRecord(window_, kShapeRectangle, NormalisedRect(anchor_.image, lastEnd_.image),
                                        Bits(box, 20, 1), Bits(box, 21, 1), width, 1);
    AddFillMode(window_, shape);
    // Mode 4 counts only together with the solid fill bit; all other settings take the common
    // route.
    if (Bits(box, 22, 3) != 4 || !shape.solidFill) {
        RasterizeShapeInWindow(window_, shape, static_cast<int16_t>(width));
        return 1;
    }
    // The pattern fill: the tile fills the bounds, the outline follows.
    shape.solidFill = 0;
    // With both fills off, DrawShapeInImage adds just the outline on top of the tile's pixels.
    shape.patternFill = 0;
    PatternTile* tile = RequirePatternTile();
    // One undo step, saved before the tile goes in, covers fill and outline. That is why
    // DrawShapeInImage is called directly below: RasterizeShapeInWindow would save a second time.
    if (tile == nullptr || SaveShapeUndo(window_) != 0)
        return 1;
    ImageDescriptorRecord* image = window_->image;
    // FillRect gets a copy, so the outline and the repaint still use the shape's own bounds.
    ShortRect filled = shape.bounds;
    if (tile->FillRect(image, &filled, 1) != 0 && shape.outlined)
        DrawShapeInImage(image, shape);
    MarkShapeDrawn(image, shape.bounds, static_cast<int16_t>(width));
    // 1 ends the tracker: a rectangle carries nothing over to the next press.
    return 1;
}

// ---- Ellipse --------------------------------------------------------------------

int EllipseShapeHelper::TrackDown(int constrain, int alternate, int16_t x, int16_t y)
{
    SetCursorShape(kShapeTrackerCursor);
    if (held_)
        return 0;
    ToolHelperRoot::TrackDown(constrain, alternate, x, y);
    // anchor_ is the centre. A later press with alternate keeps it, so several ellipses can share
    // one centre; this works because TrackUp answers 0 and the tracker lives on.
    if (!started_ || !alternate) {
        started_ = 1;
        anchor_ = current_;
    }
    if (constrain)
        ConstrainPoint();
    last_ = current_;
    MarkFeedbackShown();
    DrawFeedback();
    return 0;
}

int EllipseShapeHelper::TrackMove(int constrain, int alternate, int16_t x, int16_t y)
{
    ToolHelperRoot::TrackMove(constrain, alternate, x, y);
    SetCursorShape(kShapeTrackerCursor);
    if (!held_) {
        ShowPosition(window_, current_.image);
        return 0;
    }
    DrawFeedback();
    if (constrain)
        ConstrainPoint();
    last_ = current_;
    ShowDragRectangle(window_, current_.image, anchor_.image);
    DrawFeedback();
    return 0;
}

void EllipseShapeHelper::DrawFeedback()
{
    // The pointer's distances from the centre are half the width and half the height: centre (50,
    // 50) and pointer (70, 40) give the box from (30, 40) to (70, 60).
    const int hw = std::abs(last_.view.x - anchor_.view.x), hh = std::abs(last_.view.y - anchor_.view.y);
    DrawFeedbackEllipse(window_, static_cast<int16_t>(anchor_.view.x - hw), static_cast<int16_t>(anchor_.view.y - hh),
                        static_cast<int16_t>(anchor_.view.x + hw), static_cast<int16_t>(anchor_.view.y + hh),
                        kFeedbackInvert, pen_.x);
}

void EllipseShapeHelper::ConstrainPoint()
{
    const double dx = current_.view.x - anchor_.view.x, dy = current_.view.y - anchor_.view.y;
    // The distance becomes both half sizes, so the circle passes through the pointer: centre (10,
    // 10) and pointer (13, 14) give r 5 and the point (15, 15).
    const auto r = static_cast<int16_t>(std::lround(std::sqrt(dx * dx + dy * dy)));
    current_.view = ShortPoint(static_cast<int16_t>(anchor_.view.x + r), static_cast<int16_t>(anchor_.view.y + r));
    current_.image = ImagePointOf(current_.view);
}

int EllipseShapeHelper::TrackUp(int constrain, int alternate, int16_t x, int16_t y)
{
    SetCursorShape(kShapeTrackerCursor);
    if (!held_)
        return 0;
    ToolHelperRoot::TrackUp(constrain, alternate, x, y);
    ClearToolStatus();
    DrawFeedback();
    MarkFeedbackHidden();
    lastEnd_ = last_;
    const uint32_t settings = EllipsePolylineSettings();
    // The fill mode comes from the box settings, while width, outline and solid fill come from the
    // ellipse's own word.
    const int fillBits = Bits(BoxSettings(), 22, 3);
    const int hw = std::abs(lastEnd_.image.x - anchor_.image.x), hh = std::abs(lastEnd_.image.y - anchor_.image.y);
    const ShortRect bounds(static_cast<int16_t>(anchor_.image.x - hw), static_cast<int16_t>(anchor_.image.y - hh),
                           static_cast<int16_t>(anchor_.image.x + hw), static_cast<int16_t>(anchor_.image.y + hh));
    const int width = Bits(settings, 10, 8);
    // Modes 1 to 3 need the styled kind. Mode 4 stays with the plain kind and trades the solid
    // fill for the pattern fill below, which RasterizeShapeInWindow refuses when there is no
    // current tile.
    ShapeDescription shape =
        BaseRecord(window_, fillBits >= 1 && fillBits <= 3 ? kShapeStyledEllipse : kShapeEllipse, bounds,
                   Bits(settings, 18, 1), Bits(settings, 19, 1), width, 0);
    AddFillMode(window_, shape);
    if (fillBits == 4 && shape.solidFill) {
        shape.solidFill = 0;
        shape.patternFill = 1;
    }
    RasterizeShapeInWindow(window_, shape, static_cast<int16_t>(width));
    return 0;
}

// ---- Line -----------------------------------------------------------------------

int LineShapeHelper::TrackDown(int constrain, int alternate, int16_t x, int16_t y)
{
    SetCursorShape(kShapeTrackerCursor);
    if (held_)
        return 0;
    ToolHelperRoot::TrackDown(constrain, alternate, x, y);
    // Read at each press, so a setting changed between two lines holds from the next line on.
    fanMode_ = Bits(LineSettings(), 11, 1);
    // Later presses start at the pointer, or with alternate at the end of the last line, which
    // makes a chain. In fan mode anchor_ stays at the first press, so all lines spread from there.
    if (!started_) {
        started_ = 1;
        anchor_ = current_;
    } else if (!fanMode_) {
        if (alternate)
            anchor_ = lastEnd_;
        else
            anchor_ = current_;
    }
    if (constrain)
        ConstrainPoint();
    last_ = current_;
    MarkFeedbackShown();
    DrawFeedback();
    return 0;
}

int LineShapeHelper::TrackMove(int constrain, int alternate, int16_t x, int16_t y)
{
    ToolHelperRoot::TrackMove(constrain, alternate, x, y);
    SetCursorShape(kShapeTrackerCursor);
    if (!held_) {
        ShowPosition(window_, current_.image);
        if (ImagingAppServices* services = Services())
            services->ShowStatusMessage(kLineTrackerHint);
        return 0;
    }
    DrawFeedback();
    if (constrain)
        ConstrainPoint();
    last_ = current_;
    ShowDragLine(window_, current_.image, anchor_.image);
    DrawFeedback();
    return 0;
}

void LineShapeHelper::DrawFeedback()
{
    DrawFeedbackLine(window_, anchor_.view.x, anchor_.view.y, last_.view.x, last_.view.y, kFeedbackInvert, pen_.x);
}

void LineShapeHelper::ConstrainPoint()
{
    const int dx = current_.view.x - anchor_.view.x, dy = current_.view.y - anchor_.view.y;
    const double angle = DragAngle(dx, dy);
    ShortPoint& c = current_.view;
    const ShortPoint a = anchor_.view;
    // Folding to half a turn lets opposite directions share a case; the limits lie midway between
    // the multiples of 45 degrees. dx 10, dy -8 is 38.7 degrees, so y becomes a.y - 10. On the
    // other diagonal x follows y: dx -10, dy -8 is 141.3 degrees, and x becomes a.x - 8.
    const double step = std::fmod(angle, 180.0);
    if (step < 22.5 || step >= 157.5)
        c.y = a.y;
    else if (step < 67.5)
        c.y = static_cast<int16_t>(a.y - (c.x - a.x));
    else if (step < 112.5)
        c.x = a.x;
    else
        c.x = static_cast<int16_t>(a.x + (c.y - a.y));
    current_.image = ImagePointOf(c);
}

int LineShapeHelper::TrackUp(int constrain, int alternate, int16_t x, int16_t y)
{
    SetCursorShape(kShapeTrackerCursor);
    if (!held_)
        return 0;
    ToolHelperRoot::TrackUp(constrain, alternate, x, y);
    DrawFeedback();
    MarkFeedbackHidden();
    lastEnd_ = last_;
    const uint32_t settings = LineSettings();
    // Three bits hold 0 to 7, and 7 is taken as 0.
    int ends = Bits(settings, 8, 3);
    if (ends == 7)
        ends = 0;
    if (Bits(settings, 12, 1) != 0) {
        // The current pattern stamped along the line.
        PatternTile* tile = RequirePatternTile();
        // Stamping bypasses RasterizeShapeInWindow, so this branch saves the undo, sets the
        // changed flag and asks for the repaint itself.
        if (tile == nullptr || SaveShapeUndo(window_) != 0)
            return 0;
        tile->StampAlongLine(window_->image, anchor_.image, lastEnd_.image,
                             static_cast<int16_t>(GetPreferences()->toolOption2));
        window_->image->changed = 1;
        RefreshImageArea(nullptr);
        return 0;
    }
    const int width = Bits(settings, 0, 8);
    // A line is a polyline of two points, outlined and not filled. The record holds just a pointer
    // to this array, which must therefore live until the rasterising is done.
    const ShortPoint points[2] = {anchor_.image, lastEnd_.image};
    ShapeDescription shape =
        BaseRecord(window_, kShapePolyline, NormalisedRect(points[0], points[1]), 1, 0, width, ends);
    shape.pointCount = 2;
    shape.points = points;
    RasterizeShapeInWindow(window_, shape, static_cast<int16_t>(width));
    return 0;
}

// ---- Polyline -------------------------------------------------------------------

int PolylineShapeHelper::AddPoint(ShortPoint view)
{
    // A repeat of the last point counts as success without being stored, so a press and release on
    // one spot adds one point, not two.
    if (!points_.empty() && points_.back().x == view.x && points_.back().y == view.y)
        return 1;
    if (Count() == capacity_) {
        try {
            // Room is reserved 25 points at a time, so the push_back below has no allocation that
            // could throw: the first point reserves 25, the 26th raises that to 50. 0 tells the
            // caller that memory ran out.
            points_.reserve(static_cast<size_t>(capacity_) + 25);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        capacity_ += 25;
    }
    points_.push_back(view);
    return 1;
}

int PolylineShapeHelper::TrackDown(int constrain, int alternate, int16_t x, int16_t y)
{
    SetCursorShape(kShapeTrackerCursor);
    if (held_)
        return 0;
    ToolHelperRoot::TrackDown(constrain, alternate, x, y);
    // A later press goes on from the last end point. Just the first press stores a point of its
    // own; the others are stored on release.
    if (inProgress_) {
        anchor_ = lastEnd_;
    } else {
        anchor_ = current_;
        if (!AddPoint(anchor_.view)) {
            // Without a stored start there is no polyline, so the hold is given up and the coming
            // moves and release draw nothing.
            held_ = 0;
            return 0;
        }
        inProgress_ = 1;
    }
    if (constrain)
        ConstrainPoint();
    last_ = current_;
    MarkFeedbackShown();
    DrawRubberSegment();
    return 0;
}

int PolylineShapeHelper::TrackMove(int constrain, int alternate, int16_t x, int16_t y)
{
    ToolHelperRoot::TrackMove(constrain, alternate, x, y);
    SetCursorShape(kShapeTrackerCursor);
    if (!held_) {
        ShowPosition(window_, current_.image);
        return 0;
    }
    DrawRubberSegment();
    if (constrain)
        ConstrainPoint();
    last_ = current_;
    ShowDragLine(window_, current_.image, anchor_.image);
    DrawRubberSegment();
    return 0;
}

int PolylineShapeHelper::TrackUp(int constrain, int alternate, int16_t x, int16_t y)
{
    SetCursorShape(kShapeTrackerCursor);
    if (!held_)
        return 0;
    ToolHelperRoot::TrackUp(constrain, alternate, x, y);
    // The rubber segment is not drawn over here: it stays visible as part of the stored polyline,
    // until DrawFeedback takes all segments off together.
    lastEnd_ = last_;
    // A point that cannot be stored answers 1, which makes the dispatcher drop the tracker.
    return AddPoint(lastEnd_.view) ? 0 : 1;
}

int PolylineShapeHelper::TrackDoubleClick(int, int, int16_t x, int16_t y)
{
    if (held_)
        return 1;
    SetPoint(x, y);
    // All stored segments are inverted away before AddPoint can append a point, since a segment to
    // it might not have been on the screen.
    DrawFeedback();
    MarkFeedbackHidden();
    inProgress_ = 0;
    lastEnd_ = last_;
    AddPoint(lastEnd_.view);
    // A filled polygon needs three points; with fewer, nothing is drawn and the tracker just ends.
    if (Count() > 2) {
        // The points are kept in window coordinates for the feedback and converted here. The
        // vector must live until RasterizeShapeInWindow returns, because the record points into
        // it.
        std::vector<ShortPoint> image(points_.size());
        for (size_t i = 0; i < points_.size(); ++i)
            image[i] = ImagePointOf(points_[i]);
        const uint32_t settings = EllipsePolylineSettings();
        const int width = Bits(settings, 20, 8);
        ShapeDescription shape = BaseRecord(window_, kShapePolygon, BoundsOf(image.data(), Count()),
                                            Bits(settings, 28, 1), Bits(settings, 29, 1), width, 0);
        shape.pointCount = static_cast<int16_t>(Count());
        shape.points = image.data();
        RasterizeShapeInWindow(window_, shape, static_cast<int16_t>(width));
    }
    points_.clear();
    points_.shrink_to_fit();
    // Goes back to 0 with the storage; a stale value would make AddPoint skip its reserve.
    capacity_ = 0;
    return 1;
}

void PolylineShapeHelper::DropPending()
{
    // The segments drawn so far come off the window with the feedback; the
    // next press starts a new polyline.
    ToolHelperRoot::DropPending();
    // Cleared after the base call, because DrawFeedback needs the points to take the segments off.
    points_.clear();
    points_.shrink_to_fit();
    capacity_ = 0;
    inProgress_ = 0;
}

// Draws just the segment under the pointer; the stored segments stay on the screen untouched
// during a move.
void PolylineShapeHelper::DrawRubberSegment()
{
    DrawFeedbackLine(window_, anchor_.view.x, anchor_.view.y, last_.view.x, last_.view.y, kFeedbackInvert, pen_.x);
}

void PolylineShapeHelper::DrawFeedback()
{
    // Starting at 1 means that an empty list or a single point draws nothing.
    for (size_t i = 1; i < points_.size(); ++i)
        DrawFeedbackLine(window_, points_[i - 1].x, points_[i - 1].y, points_[i].x, points_[i].y, kFeedbackInvert,
                         pen_.x);
}

// ---- Regular polygon ------------------------------------------------------------

int RegularPolygonShapeHelper::TrackDown(int constrain, int alternate, int16_t x, int16_t y)
{
    SetCursorShape(kShapeTrackerCursor);
    const auto sides = static_cast<int16_t>(Bits(PolygonSettings(), 10, 4));
    // Four bits can hold 0 to 15, but the corner loops allow for 10, and fewer than 3 make no
    // polygon. A refused press leaves held_ at 0, so the moves after it show just the position.
    if (sides < 3 || sides > 10 || held_)
        return 0;
    sides_ = sides;
    ToolHelperRoot::TrackDown(constrain, alternate, x, y);
    if (!started_ || !alternate) {
        started_ = 1;
        anchor_ = current_;
    }
    if (constrain)
        ConstrainPoint();
    last_ = current_;
    // Comes after ConstrainPoint, whose point it starts from, and before DrawFeedback, which reads
    // the corners alone.
    ComputeVertices();
    MarkFeedbackShown();
    DrawFeedback();
    return 0;
}

void RegularPolygonShapeHelper::ComputeVertices()
{
    // The pointer is corner 0, and the others come from turning it round anchor_ by 360 / sides_
    // degrees. With centre (100, 100), pointer (100, 50) and four sides the radius is 50, and the
    // next corners are (150, 100), (100, 150) and (50, 100).
    vertices_[0] = current_.view;
    const double dx = vertices_[0].x - anchor_.view.x, dy = vertices_[0].y - anchor_.view.y;
    const double r = std::sqrt(dx * dx + dy * dy);
    double a = std::atan2(dy, dx);
    for (int i = 1; i < sides_ && i < 10; ++i) {
        a += 2 * kPi / sides_;
        vertices_[i] = ShortPoint(static_cast<int16_t>(std::trunc(anchor_.view.x + std::cos(a) * r + 0.5)),
                                  static_cast<int16_t>(std::trunc(anchor_.view.y + std::sin(a) * r + 0.5)));
    }
}

void RegularPolygonShapeHelper::DrawFeedback()
{
    for (int i = 0; i < sides_; ++i) {
        const ShortPoint& a = vertices_[i];
        // The modulo joins the last corner to the first.
        const ShortPoint& b = vertices_[(i + 1) % sides_];
        DrawFeedbackLine(window_, a.x, a.y, b.x, b.y, kFeedbackInvert, pen_.x);
    }
}

void RegularPolygonShapeHelper::ConstrainPoint()
{
    const double dx = current_.view.x - anchor_.view.x, dy = current_.view.y - anchor_.view.y;
    // Puts corner 0 straight above the centre at the pointer's distance: centre (100, 100) and
    // pointer (130, 140) are 50 apart, which gives (100, 50).
    current_.view = ShortPoint(anchor_.view.x,
                               static_cast<int16_t>(anchor_.view.y - std::lround(std::sqrt(dx * dx + dy * dy))));
    current_.image = ImagePointOf(current_.view);
}

int RegularPolygonShapeHelper::TrackMove(int constrain, int alternate, int16_t x, int16_t y)
{
    ToolHelperRoot::TrackMove(constrain, alternate, x, y);
    SetCursorShape(kShapeTrackerCursor);
    if (!held_) {
        ShowPosition(window_, current_.image);
        return 0;
    }
    DrawFeedback();
    if (constrain)
        ConstrainPoint();
    last_ = current_;
    ShowDragLine(window_, current_.image, anchor_.image);
    // The corners change between the two draws: the first still needs the old ones to remove the
    // old outline.
    ComputeVertices();
    DrawFeedback();
    return 0;
}

int RegularPolygonShapeHelper::TrackUp(int constrain, int alternate, int16_t x, int16_t y)
{
    SetCursorShape(kShapeTrackerCursor);
    if (!held_)
        return 0;
    ToolHelperRoot::TrackUp(constrain, alternate, x, y);
    DrawFeedback();
    MarkFeedbackHidden();
    lastEnd_ = last_;
    if (sides_ < 3)
        return 0;
    ShortPoint image[10];
    // These are the corners of the last feedback, not computed again from the release point, so
    // the shape matches what was shown.
    for (int i = 0; i < sides_; ++i)
        image[i] = ImagePointOf(vertices_[i]);
    const uint32_t settings = PolygonSettings();
    const int width = Bits(settings, 0, 8);
    ShapeDescription shape = BaseRecord(window_, kShapePolygon, BoundsOf(image, sides_), Bits(settings, 8, 1),
                                        Bits(settings, 9, 1), width, 0);
    // Mode 4 is the one box fill mode used here; with any other, the solid fill bit alone decides.
    if (Bits(BoxSettings(), 22, 3) == 4 && shape.solidFill) {
        shape.solidFill = 0;
        shape.patternFill = 1;
    }
    shape.pointCount = sides_;
    shape.points = image;
    RasterizeShapeInWindow(window_, shape, static_cast<int16_t>(width));
    // 0 keeps the tracker alive, so that the next press with alternate can use the same centre.
    return 0;
}
