// Rubber-band trackers of the shape tools. A tracker works on one image
// window: its owner (a shape tool, or the engine's shape dispatch for codes
// 80 to 86) hands it the window's mouse events as (constrain, alternate,
// view x, view y), it draws an inverting feedback of the shape being dragged
// (drawn twice, the feedback is gone) and, when the shape is complete,
// rasterises it into the image under undo.
//
// The shape settings live in the preferences block and are read at each
// use: LineShapeSettings (toolOption1), BoxShapeSettings (toolOption3),
// EllipsePolylineSettings (toolOption4), PolygonShapeSettings (toolOption5)
// and ShapeFillValue (fillPaintValue).
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/raster/ShapeRasterizer.h"
#include "services/Geometry.h"

struct ImageDescriptorRecord;
struct ImageWindowRecord;

// The cursor every tracker shows while it works.
constexpr int16_t kShapeTrackerCursor = 21;
// Status hint of the line tracker while the button is up.
constexpr unsigned kLineTrackerHint = 1692;

// A pointer position as a view point and the image point under it.
struct TrackerPoint {
    ShortPoint view;
    ShortPoint image;
};

class ToolHelperRoot {
public:
    explicit ToolHelperRoot(ImageWindowRecord* window = nullptr) : window_(window) {}
    // Concrete trackers take their feedback off in their own destructors
    // (the table of the base is gone by the time this one runs).
    virtual ~ToolHelperRoot() = default;
    ToolHelperRoot(const ToolHelperRoot&) = delete;
    ToolHelperRoot& operator=(const ToolHelperRoot&) = delete;

    // Non-zero from TrackUp and TrackDoubleClick: the tracker is finished.
    virtual int TrackDown(int constrain, int alternate, int16_t x, int16_t y);
    virtual int TrackUp(int constrain, int alternate, int16_t x, int16_t y);
    virtual int TrackDoubleClick(int constrain, int alternate, int16_t x, int16_t y);
    virtual int TrackMove(int constrain, int alternate, int16_t x, int16_t y);
    // Draws the feedback once more when it is shown (which removes it).
    virtual void HideFeedback();
    virtual void DrawFeedback() {}
    virtual void MarkFeedbackShown() { feedbackShown_ = 1; }
    virtual void MarkFeedbackHidden() { feedbackShown_ = 0; }
    virtual void SetWindow(ImageWindowRecord* window) { window_ = window; }
    virtual void SetPoint(int16_t x, int16_t y);
    virtual void ConstrainPoint() {}
    // Drops a shape begun and not finished (the points of a polyline) and
    // takes its feedback off the window, which still exists. The owning
    // tool calls it when the tool changes or the tracker is handed another
    // picture's window.
    virtual void DropPending();
    // The same for a window that is gone: nothing is drawn on it, and the
    // tracker keeps no window.
    void ForgetWindow();

    ImageWindowRecord* GetWindow() const { return window_; }
    int IsHeld() const { return held_; }
    int IsFeedbackShown() const { return feedbackShown_; }
    const TrackerPoint& Current() const { return current_; }

protected:
    // Removes a shown feedback; for the destructors of concrete trackers.
    void TakeFeedbackOff();
    // The image point under a view point of the window.
    ShortPoint ImagePointOf(ShortPoint view) const;

    ImageWindowRecord* window_ = nullptr;
    int32_t held_ = 0;
    int32_t feedbackShown_ = 0;
    ShortPoint pen_{1, 1};
    TrackerPoint current_{};
    TrackerPoint last_{};
};

// The colours a shape is drawn in on the window's image: the current
// foreground and background for an RGB image, their separations for a
// four-channel image, else their index bytes repeated.
void ShapeColours(const ImageWindowRecord* window, uint8_t pen[4], uint8_t back[4]);
// The image type a shape target of the picture takes: the colour type for
// every 24-bit picture, else the picture's own.
int16_t ShapeTargetType(const ImageDescriptorRecord* image);
// Pen width in tenths of a pixel for a width in pixels (rounded).
int16_t ShapePenTenths(int width);
// Saves undo for the window's viewed planes, rasterises the shape into the
// image, marks it changed and repaints its bounds grown by `grow`. 0, or
// the undo save's non-zero status (nothing is drawn then). A pattern fill
// without a current pattern tile says so (string 20107), draws nothing and
// answers -20107.
int16_t RasterizeShapeInWindow(ImageWindowRecord* window, const ShapeDescription& shape, int16_t grow);
// The normalised rectangle of two points.
ShortRect NormalisedRect(ShortPoint a, ShortPoint b);
// The angle readout of a drag: 360 - atan2(dy, dx) in degrees, above 360
// reduced by 360 and below 0 raised by 360 (right 360, up 90, left 180,
// down 270).
double DragAngle(int dx, int dy);

// Rectangles (tool 4608, code 85); the rounded-rectangle helper of code 80
// derives from it.
class RectangleShapeHelper : public ToolHelperRoot {
public:
    using ToolHelperRoot::ToolHelperRoot;
    ~RectangleShapeHelper() override { TakeFeedbackOff(); }
    int TrackDown(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackUp(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackMove(int constrain, int alternate, int16_t x, int16_t y) override;
    void DrawFeedback() override;
    // Square: the larger distance from the anchor is cut to the smaller.
    void ConstrainPoint() override;

    const TrackerPoint& Anchor() const { return anchor_; }

protected:
    TrackerPoint anchor_{};
    TrackerPoint lastEnd_{};
};
// The name the engine's helper table gives the same tracker.
using PaintHelperEngine = RectangleShapeHelper;

// Ellipses from the centre (tool 4640, code 86).
class EllipseShapeHelper : public ToolHelperRoot {
public:
    using ToolHelperRoot::ToolHelperRoot;
    ~EllipseShapeHelper() override { TakeFeedbackOff(); }
    int TrackDown(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackUp(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackMove(int constrain, int alternate, int16_t x, int16_t y) override;
    void DrawFeedback() override;
    void ConstrainPoint() override;

private:
    int32_t started_ = 0;
    TrackerPoint anchor_{};
    TrackerPoint lastEnd_{};
};

// Straight lines (tool 4672, code 83): a chain with the alternate press, a
// fan from the first point in fan mode.
class LineShapeHelper : public ToolHelperRoot {
public:
    using ToolHelperRoot::ToolHelperRoot;
    ~LineShapeHelper() override { TakeFeedbackOff(); }
    int TrackDown(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackUp(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackMove(int constrain, int alternate, int16_t x, int16_t y) override;
    void DrawFeedback() override;
    // 45-degree steps.
    void ConstrainPoint() override;

protected:
    int32_t started_ = 0;
    int32_t fanMode_ = 0;
    TrackerPoint anchor_{};
    TrackerPoint lastEnd_{};
};

// Polylines (tool 4720, code 82): each press adds a segment, a double click
// draws them.
class PolylineShapeHelper : public LineShapeHelper {
public:
    using LineShapeHelper::LineShapeHelper;
    ~PolylineShapeHelper() override { TakeFeedbackOff(); }
    int TrackDown(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackUp(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackDoubleClick(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackMove(int constrain, int alternate, int16_t x, int16_t y) override;
    void DrawFeedback() override;
    void DropPending() override;
    void DrawRubberSegment();
    // 0 when the array cannot grow (nothing changes then).
    int AddPoint(ShortPoint view);

    int Count() const { return static_cast<int>(points_.size()); }
    int Capacity() const { return capacity_; }

private:
    std::vector<ShortPoint> points_;
    int capacity_ = 50;
    int32_t inProgress_ = 0;
};

// Regular polygons from the centre (tool 4656, code 81), 3 to 10 sides.
class RegularPolygonShapeHelper : public ToolHelperRoot {
public:
    using ToolHelperRoot::ToolHelperRoot;
    ~RegularPolygonShapeHelper() override { TakeFeedbackOff(); }
    int TrackDown(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackUp(int constrain, int alternate, int16_t x, int16_t y) override;
    int TrackMove(int constrain, int alternate, int16_t x, int16_t y) override;
    void DrawFeedback() override;
    void ConstrainPoint() override;
    void ComputeVertices();

    int Sides() const { return sides_; }
    const ShortPoint* Vertices() const { return vertices_; }

private:
    int32_t started_ = 0;
    int16_t sides_ = 0;
    TrackerPoint anchor_{};
    TrackerPoint lastEnd_{};
    ShortPoint vertices_[10]{};
};
